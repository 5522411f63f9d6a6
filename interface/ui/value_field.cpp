// Value fields: a number or a choice typed straight into a screen.
#include "interface/value_field.h"

#include "audio_input/keyboard.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "interface/ui/menu_widgets.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

// Edits a number or a choice in place and stores it through an untyped pointer to 1, 2 or 4 bytes.
// A press opens the edit, the text field collects the typing, and valuefield_key sends Enter to
// the commit and Escape to the cancel; both end in finish. The key callback receives just a key
// code, so it finds its field through this shared pointer, which is set once an edit has its
// buffer and cleared when that edit ends.
ui_value_field* Valuefield_editing;

namespace {

constexpr int32_t VALUEFIELD_TEXT_MAX = 15;

// An entry points to a text pointer, so the text is looked up anew at each call. A bad index or a
// null at either level gives an empty string, which lets callers measure and compare without
// checks.
const char* choice_text(const ui_value_field* field, int32_t i)
{
    if (!field->choices || i < 0 || i >= field->choice_count || !field->choices[i] || !*field->choices[i])
        return "";
    return *field->choices[i];
}

int32_t text_width(const char* text) { return menu_text_width(text, -1); }

// Ends the edit: the change callback gets the stored value, the buffer goes.
void finish(ui_value_field* field)
{
    // Runs while the field still counts as edited. The value is read back from storage, so the
    // callback sees what the width kept: 300 set on a 1-byte field arrives as 44.
    if (field->on_change)
        field->on_change(field, valuefield_get(field));
    textfield_release(&field->text);
    field->editing = 0;
    if (Valuefield_editing == field)
        Valuefield_editing = nullptr;
}

} // namespace

// Makes a number field. It clears the choices and both callbacks, so those must be set after this
// call.
void valuefield_init(ui_value_field* field, int32_t x, int32_t y, int32_t w, int32_t h, int32_t minimum,
                     int32_t maximum, void* value, int32_t width)
{
    field->x = x;
    field->y = y;
    field->w = w;
    field->h = h;
    field->disabled = 0;
    field->editing = 0;
    field->minimum = minimum;
    field->maximum = maximum;
    field->value = value;
    field->width = width;
    field->choices = nullptr;
    field->choice_count = 0;
    field->on_begin = nullptr;
    field->on_change = nullptr;
    textfield_construct(&field->text);
    char a[24], b[24];
    // The longer of the two limits decides how much can be typed: -100 to 50 gives 4 and 2
    // characters, so 4.
    int32_t la = std::snprintf(a, sizeof a, "%d", minimum), lb = std::snprintf(b, sizeof b, "%d", maximum);
    int32_t n = la > lb ? la : lb;
    field->max_chars = n > VALUEFIELD_TEXT_MAX ? VALUEFIELD_TEXT_MAX : n;
}

// Turns the field into a choice field. The array is kept by pointer and must outlive the field; a
// null array or a count of zero or less leaves no choices.
void valuefield_set_choices(ui_value_field* field, const char* const* const* texts, int32_t count)
{
    field->choices = texts;
    field->choice_count = texts && count > 0 ? count : 0;
    int32_t longest = 0;
    for (int32_t i = 0; i < field->choice_count; ++i) {
        int32_t n = static_cast<int32_t>(std::strlen(choice_text(field, i)));
        longest = n > longest ? n : longest;
    }
    field->max_chars = longest;
}

// Reads by memcpy because the pointer carries no type or alignment. Narrow values are
// sign-extended, so a byte 0xFF reads as -1; a null pointer or another width reads as 0.
int32_t valuefield_get(const ui_value_field* field)
{
    if (!field->value)
        return 0;
    switch (field->width) {
    case 1: { int8_t v; std::memcpy(&v, field->value, 1); return v; }
    case 2: { int16_t v; std::memcpy(&v, field->value, 2); return v; }
    case 4: { int32_t v; std::memcpy(&v, field->value, 4); return v; }
    default: return 0;
    }
}

// Stores the low bytes without applying minimum and maximum; for typed numbers
// valuefield_parse_text has done that already.
void valuefield_set(ui_value_field* field, int32_t value)
{
    if (!field->value)
        return;
    switch (field->width) {
    case 1: { int8_t v = static_cast<int8_t>(value); std::memcpy(field->value, &v, 1); break; }
    case 2: { int16_t v = static_cast<int16_t>(value); std::memcpy(field->value, &v, 2); break; }
    case 4: std::memcpy(field->value, &value, 4); break;
    default: break;
    }
}

int32_t valuefield_parse_text(const ui_value_field* field, const char* text)
{
    // The typed text is compared as a prefix without regard to case, and the first match wins:
    // with Off and On, "o" gives 0 and "on" gives 1. No match also gives 0.
    if (field->choice_count > 0) {
        size_t n = std::strlen(text);
        for (int32_t i = 0; i < field->choice_count; ++i)
            if (strncasecmp(choice_text(field, i), text, n) == 0)
                return i;
        return 0;
    }
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    int64_t v = 0;
    // Once v reaches ten billion, further digits are skipped. It then stays below 10^11, which
    // cannot overflow 64 bits yet still lies beyond any 32-bit limit, so the clamp below works.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v < 10000000000LL)
            v = v * 10 + (*p - '0');
    if (negative)
        v = -v;
    // Clamped while still 64 bits wide, before the cast. In a range of 0 to 100, "250" gives 100
    // and "-3" gives 0; text without digits counts as 0 and is clamped too.
    if (v > field->maximum)
        v = field->maximum;
    if (v < field->minimum)
        v = field->minimum;
    return static_cast<int32_t>(v);
}

void valuefield_begin_edit(ui_value_field* field)
{
    if (field->editing)
        return;
    // An Enter or Escape still queued from before would otherwise end the new edit at once.
    key_queue_remove(KEY_ENTER);
    key_queue_remove(KEY_ESCAPE);
    // The other field must be committed before Valuefield_editing moves on, because keys reach a
    // field through that pointer alone.
    if (Valuefield_editing && Valuefield_editing != field)
        valuefield_commit(Valuefield_editing);
    // Comes before the value is measured and saved, so a value changed by the callback is the one
    // a cancel restores.
    if (field->on_begin)
        field->on_begin(field);
    int32_t box = 0;
    if (field->choice_count > 0) {
        for (int32_t i = 0; i < field->choice_count; ++i) {
            int32_t w = text_width(choice_text(field, i));
            box = w > box ? w : box;
        }
    } else {
        char digits[24];
        std::snprintf(digits, sizeof digits, "%d", valuefield_get(field));
        box = text_width(digits);
    }
    // Leaves 4 units on each side of the text, as textfield_render places it. A text 30 wide gives
    // a box of 38, limited to the field's width.
    box += 8;
    field->box_width = box < field->w ? box : field->w;
    field->value_before = valuefield_get(field);
    textfield_alloc(&field->text, field->max_chars + 1);
    textfield_set_callback(&field->text, valuefield_key);
    // No buffer means no edit: the field stays as it was.
    if (!textfield_begin_edit(&field->text, true)) {
        textfield_release(&field->text);
        return;
    }
    // Set last: commit and cancel test this flag, so a begin that failed above leaves them nothing
    // to do.
    field->editing = 1;
    Valuefield_editing = field;
}

// Callback of the text field. Codes are compared under KEY_MASK, and keys other than Enter and
// Escape cause nothing here.
void valuefield_key(int32_t key)
{
    ui_value_field* field = Valuefield_editing;
    if (!field)
        return;
    if ((key & KEY_MASK) == KEY_ESCAPE)
        valuefield_cancel(field);
    else if ((key & KEY_MASK) == KEY_ENTER)
        valuefield_commit(field);
}

// Does nothing for null or a field that is not being edited, so callers need not check first.
void valuefield_commit(ui_value_field* field)
{
    if (!field || !field->editing)
        return;
    char typed[VALUEFIELD_TEXT_MAX + 1] = {};
    textfield_get_text(&field->text, typed, sizeof typed);
    // Empty text keeps the old value; parsing it would give 0 or the nearest limit, or the first
    // choice in a choice field.
    valuefield_set(field, typed[0] ? valuefield_parse_text(field, typed) : field->value_before);
    finish(field);
}

void valuefield_cancel(ui_value_field* field)
{
    if (!field || !field->editing)
        return;
    // Puts the saved value back; finish still calls on_change, with the restored value.
    valuefield_set(field, field->value_before);
    finish(field);
}

bool valuefield_press(ui_value_field* field)
{
    // A choice field steps to the next choice and closes again within the same press, running both
    // callbacks. After the last choice it wraps: with 3 choices, 2 goes to 0.
    if (field->choice_count > 0) {
        valuefield_begin_edit(field);
        int32_t next = valuefield_get(field) + 1;
        if (next >= field->choice_count || next < 0)
            next = 0;
        valuefield_set(field, next);
        // With nothing typed, the commit stores value_before, so without this line the step would
        // be undone.
        field->value_before = next;
        valuefield_commit(field);
    } else if (!field->editing) {
        valuefield_begin_edit(field);
    }
    return true;
}

bool ui_value_field::press(int32_t, int32_t) { return valuefield_press(this); }
bool ui_value_field::drag(int32_t px, int32_t py) { return ui_false(this, px, py); }
bool ui_value_field::release(int32_t px, int32_t py) { return ui_release_hit(this, px, py); }
bool ui_value_field::input(int32_t controller) { return ui_query_false(this, controller); }
void ui_value_field::render(bool) { textfield_render(this); }

void textfield_render(ui_value_field* f)
{
    if (f->disabled || !f->editing)
        return;
    char typed[VALUEFIELD_TEXT_MAX + 1] = {};
    textfield_get_text(&f->text, typed, sizeof typed);
    int32_t tw = 0, th = 0;
    gr_get_string_size(&tw, &th, typed, -1, -1);
    // The box grows with the text while its right edge stays at x + w: with box_width 38, a text
    // 40 wide gives 48.
    int32_t d = tw + 8 > f->box_width ? tw + 8 : f->box_width;
    gr_set_color(100, 90, 80, 255);
    gr_rect(f->x + f->w - d, f->y + 1, d, f->h - 1, GR_MODE_2D_FLAT, true);
    gr_set_color(255, 255, 127, 127);
    const int32_t left = f->x + f->w - d, top = f->y;
    gr_rect(left, top, d, 1, GR_MODE_2D_FLAT, true);
    gr_rect(left, top + f->h - 1, d, 1, GR_MODE_2D_FLAT, true);
    gr_rect(left, top, 1, f->h, GR_MODE_2D_FLAT, true);
    gr_rect(left + d - 1, top, 1, f->h, GR_MODE_2D_FLAT, true);
    const int32_t text_x = f->x + f->w - 4 - tw, text_y = f->y + f->h + 1 - th;
    gr_set_color(255, 255, 255, 255);
    gr_string(text_x, text_y, typed, -1, GR_MODE_2D_BITMAP, true);
    // Measures just the text before the cursor, which gives the cursor bar's distance from text_x.
    int32_t cw = 0, ch = 0;
    gr_get_string_size(&cw, &ch, typed, textfield_get_cursor(&f->text), -1);
    gr_set_color(0, 0, 0, 255);
    gr_rect(text_x + cw, f->y + 1, 1, f->h - 2, GR_MODE_2D_FLAT, true);
}
