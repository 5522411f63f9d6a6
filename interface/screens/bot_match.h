// The bot match menu (state 28): the carousel of the eight game types, the two entries (set up
// a match, manage the bots) and Back. The chosen type lives in the match settings record; the
// regime type stays locked until the current profile has passed its single-player level.
// Main thread only.
#pragma once

#include "interface/screens/settings_frame.h"
#include "interface/ui/menu_controls.h"
#include "interface/ui/menu_widgets.h"

#include <cstdint>

enum : int32_t { BOT_MATCH_SET_UP = 0, BOT_MATCH_MANAGE_BOTS = 1, BOT_MATCH_BACK = 5 };

struct bot_match_state {
    settings_frame frame;
    int32_t entry = 0;       // bot_match_entry: the selected list entry
    int32_t action = -1;
    bool regime_unlocked = false;
    bool set_up = false;
    int32_t pictures[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t padlock = -1;
    menu_star_button entries[2];
    ui_control previous_area, next_area, current_area;
    ui_arrow_button left_arrow, right_arrow;
    ui_text_button back;
};
extern bot_match_state Bot_match;

// The game type's name; "?????" for regime while it is locked.
const char* multi_game_type_name(int32_t type);
