// The cheat entry screen (state 50): codes typed with X, Y, W and Z (the pad letters x, s, t and
// c), two columns of on/off switches for the listed cheats the profile has unlocked, and on
// leaving the save question (with new cheats and a named profile) and the profile's switches
// applied to the game. Over the game it reads the pausing player's controller. Main thread only.
#pragma once

#include "interface/save_location.h"
#include "interface/ui/menu_controls.h"
#include "interface/ui/screen_pattern.h"

#include <cstdint>

constexpr int32_t CODE_ENTRY_MAX = 8;
constexpr int32_t CHEATS_LISTED_MAX = 12;

// Keyboard codes of the letters and Backspace.
constexpr int KEY_CODE_W = 17, KEY_CODE_Y = 21, KEY_CODE_Z = 44, KEY_CODE_X = 45, KEY_CODE_BACKSPACE = 14;

struct ui_code_entry : ui_control {
    char symbols[CODE_ENTRY_MAX + 1] = {};
    int32_t length = 0;
    int32_t max_length = CODE_ENTRY_MAX;
    char display[CODE_ENTRY_MAX + 1] = {};
    uint8_t focused = 0;
    bool press(int32_t px, int32_t py) override;
    bool drag(int32_t px, int32_t py) override;
    bool release(int32_t px, int32_t py) override;
    bool input(int32_t controller) override;
    void render(bool selected) override;
};
void ui_code_entry_clear(ui_code_entry* entry);

struct cheats_screen {
    int32_t count;          // listed cheats: 12, or 7 with reduced gore
    int32_t rows;           // cheat rows and the code row
    int32_t focus_row, focus_column;
    bool new_cheats;
    screen_pattern pattern;
    ui_check_box boxes[CHEATS_LISTED_MAX];
    ui_code_entry code;
    ui_text_button done;
};
extern cheats_screen Cheats_screen;

using cheats_save_fn = void (*)(int32_t location, int32_t controller, saveloc_callback on_success,
                                saveloc_callback on_failure, const char* profile_name, bool check);
extern cheats_save_fn Cheats_save_start;

// Compares the typed symbols with the listed cheats' codes, then the unlisted actions' codes;
// true on a match (see the input).
bool menu_cheats_accept_code();
void menu_cheats_input(int32_t controller);
