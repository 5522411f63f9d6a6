// Value fields of the menus (numbers and choices edited in place): a control that shows nothing
// until clicked, then takes typed digits or the start of a choice; Enter commits, Escape
// restores. At most one is edited at a time; it is committed by a press elsewhere and when its
// screen is left, so no edit is lost with the screen.
#pragma once

#include "interface/ui/text_field.h"
#include "interface/ui/ui_control.h"

#include <cstdint>

struct ui_value_field;
using valuefield_begin_callback = void (*)(ui_value_field* field);
using valuefield_change_callback = void (*)(ui_value_field* field, int32_t value);

struct ui_value_field : ui_control {
    uint8_t editing = 0;
    void* value = nullptr;
    int32_t width = 4;          // 1, 2 or 4 bytes, signed
    int32_t value_before = 0;
    int32_t minimum = 0, maximum = 0;
    text_field text = {};
    int32_t max_chars = 0;
    int32_t box_width = 0;
    const char* const* const* choices = nullptr;  // pointers to text pointers
    int32_t choice_count = 0;                     // 0 for a number field
    valuefield_begin_callback on_begin = nullptr;
    valuefield_change_callback on_change = nullptr;

    bool press(int32_t px, int32_t py) override;
    bool drag(int32_t px, int32_t py) override;
    bool release(int32_t px, int32_t py) override;
    bool input(int32_t controller) override;
    void render(bool selected) override;
};

extern ui_value_field* Valuefield_editing;   // null when none is edited

void valuefield_init(ui_value_field* field, int32_t x, int32_t y, int32_t w, int32_t h, int32_t minimum,
                     int32_t maximum, void* value, int32_t width);
void valuefield_set_choices(ui_value_field* field, const char* const* const* texts, int32_t count);
bool valuefield_press(ui_value_field* field);
void valuefield_begin_edit(ui_value_field* field);
void valuefield_key(int32_t key);
void valuefield_commit(ui_value_field* field);
void valuefield_cancel(ui_value_field* field);
int32_t valuefield_get(const ui_value_field* field);
void valuefield_set(ui_value_field* field, int32_t value);
int32_t valuefield_parse_text(const ui_value_field* field, const char* text);
void textfield_render(ui_value_field* field);
