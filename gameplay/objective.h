// Level objectives: 32 named records defined by the level's objectives table, three lists of 8
// (list 0, list 1 and the bonus list), the HUD notice of each change and the objectives screen.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

constexpr int32_t OBJECTIVE_MAX = 32;
constexpr int32_t OBJECTIVE_LIST_MAX = 8;
constexpr int32_t OBJECTIVE_LISTS = 3;
constexpr int32_t OBJECTIVE_BONUS = 2;
constexpr int32_t OBJECTIVE_NAME_SIZE = 24;
constexpr int32_t OBJECTIVE_TEXT_SIZE = 128;

enum : int32_t {
    OBJECTIVE_ACTIVE = 0,
    OBJECTIVE_SUCCEEDED = 1,
    OBJECTIVE_FAILED = 2,
    OBJECTIVE_REDEFINED = 3,  // named again by the level now loading
    OBJECTIVE_LEFT_OVER = 4,  // from the previous level
    OBJECTIVE_FREE = 5,
};

struct level_objective {
    char name[OBJECTIVE_NAME_SIZE];
    char text[OBJECTIVE_TEXT_SIZE];
    int32_t list_kind;
    int32_t state;
};

struct objective_list {
    level_objective* entries[OBJECTIVE_LIST_MAX];
    int32_t count;
};
extern objective_list Objective_lists[OBJECTIVE_LISTS];

void objective_init();
// From the text when given, else the file; a missing table is no error.
void objective_load_table(const char* file_name, const char* text);
void objective_level_reset();
void objective_level_start_fixup();
level_objective* objective_find(const char* name);
void objective_add(level_objective* o, int32_t kind);
void objective_remove(level_objective* o);
void objective_replace(level_objective* old_objective, level_objective* replacement);
void objective_clear_all();
void objective_succeed(level_objective* o);
void objective_fail(level_objective* o);
bool objective_has_succeeded(const level_objective* o);
bool objective_has_failed(const level_objective* o);
bool objective_is_listed(const level_objective* o);
int32_t objective_defined_count();

// The notice on the HUD: its text and bonus mark, and whether one is showing.
const char* objective_notice_text();
bool objective_notice_bonus();

struct player;
// The objectives control: opens the objectives screen (player flag bit 18, 200 ms timer) and
// keeps it open while held (bit 19).
void objective_show_screen(player* p);
void objective_hold_screen(player* p);
// The HUD's objective steps: the notice prompt and the open screen.
void objective_draw_prompt(player* p);
void objective_update_screen(player* p);
// The notice's fade factor this frame (advancing its timers); 0 or less draws nothing.
float objective_notice_factor(player* p);

// The panel of the screen for its entries: tiles of 16 units and each entry's lines.
struct objective_screen_layout {
    int32_t width, height;
    int32_t entry_count;
    level_objective* entries[OBJECTIVE_LISTS * OBJECTIVE_LIST_MAX];
    int32_t lines[OBJECTIVE_LISTS * OBJECTIVE_LIST_MAX];
    bool wrapped;
};
void objective_layout_screen(objective_screen_layout* out, int32_t font);

// The level objective record: per objective entry of the level list, the difficulty at which it
// was completed in this level, -1 when not.
constexpr int32_t OBJECTIVE_RECORD_SIZE = 100;
extern int8_t Level_objective_record[OBJECTIVE_RECORD_SIZE];
// The framed panel of (columns + 2) x (rows + 2) tiles of 16 units at the clip origin, in the HUD
// tint with its alpha scaled by alpha / 255 (the objectives screen and the HUD help box).
void objective_draw_frame(int32_t columns, int32_t rows, int32_t alpha);
