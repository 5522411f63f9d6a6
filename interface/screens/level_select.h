// The level select screen (state 47): the chapters of the level list whose first level the
// current profile has available, then the available levels of the chosen chapter, shown as a
// framed strip of pictures that scrolls one entry at a time beside a text panel, then a
// difficulty popup; the choice starts the level load. Module state is file-level and reset on
// every entry. Main thread only.
#pragma once

#include "interface/levels_table.h"
#include "interface/ui/menu_controls.h"

#include <cstdint>

constexpr int32_t LEVEL_SELECT_PHASES = 8;
constexpr int32_t LEVEL_SELECT_CONTROLS = 8;
constexpr int32_t LEVEL_SELECT_STREAM_FADE_MS = static_cast<int32_t>((0.25f + 0.5f) * 1000);

enum : int32_t {
    LEVEL_SELECT_LEAVE_START = 0,
    LEVEL_SELECT_LEAVE_BACK = 1,
};

struct level_select_state {
    int32_t chapters[LEVELS_MAX_LEVELS];  // levels_level indexes
    int32_t chapter_bitmaps[LEVELS_MAX_LEVELS];
    int32_t chapter_count;
    int32_t levels[LEVELS_MAX_LEVEL_SECTIONS];  // levels_section indexes
    int32_t level_bitmaps[LEVELS_MAX_LEVEL_SECTIONS];
    int32_t level_count;
    int32_t current_chapter;
    int32_t current;
    bool chapter_mode;
    bool scrolling;
    bool scroll_forward;
    float scroll_progress;
    int32_t phase;
    float timers[LEVEL_SELECT_PHASES];
    int32_t leave_kind;
    int32_t difficulty;
    int32_t frames[4];  // left, top, right, bottom frame pieces
    int32_t star;
    ui_menu_item_area controls[LEVEL_SELECT_CONTROLS - 1];  // the seven rectangles, Back apart
    ui_text_button back;
};
extern level_select_state Level_select;

void menu_level_select_enter(int previous);
void menu_level_select_frame();

void menu_level_select_input(int32_t controller);
// The mouse over the eight controls: the index activated, or -1.
int32_t menu_level_select_mouse();
// The index one step on in the shown list, clamped at both ends.
int32_t menu_level_select_step(bool forward);
void menu_level_select_open_chapter();
// The difficulty limit offered for a section of the level list (0 easy only .. 2 all three).
int32_t menu_level_select_difficulty_limit(int32_t section);
void menu_level_select_draw_strip(float s);
void menu_level_select_draw_info(float p);
void menu_level_select_draw_title(float p);

void menu_level_select_pick_easy();
void menu_level_select_pick_medium();
void menu_level_select_pick_hard();
