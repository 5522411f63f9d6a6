// The options menu (state 15): four star buttons leading to the settings screens (states 24,
// 27, 25, 26, pushed as overlays), the working copy of the current local player's settings that
// those screens edit, and on Back the write-back into the profile with the question whether to
// save it. Module state is file-level and lives across the settings screens. Main thread only.
#pragma once

#include "interface/save_location.h"
#include "interface/ui/menu_controls.h"
#include "interface/ui/menu_widgets.h"
#include "player_weapons/player_settings.h"

#include <cstdint>

constexpr int32_t OPTIONS_BUTTONS = 4;
constexpr int32_t OPTIONS_BACK_INDEX = 4;  // the Back button among the mouse's controls

enum : int32_t {
    OPTIONS_GAME_SETTINGS = 0,
    OPTIONS_AUDIO_VIDEO = 1,
    OPTIONS_CONTROLS = 2,
    OPTIONS_ADV_CONTROLS = 3,
    OPTIONS_CHOICE_BACK = 5,
};

struct options_menu_state {
    player_settings working;    // the settings screens edit this copy
    bool changed;               // set by the settings screens when the copy changes
    bool from_player_setup;
    int32_t phase;              // 0 slide in, 1 active, 2 slide out, 3 leave
    float timers[4];
    int32_t choice;
    int32_t selection;
    bool acted;                 // phase 3 has made its request
};
extern options_menu_state Options_menu;
extern menu_star_button Options_buttons[OPTIONS_BUTTONS];
extern ui_text_button Options_back;

void menu_options_input(int32_t controller);
// The controller the menu reads in phase 1.
int32_t menu_options_controller();

// What Yes to the save question calls; tests put recorders in.
struct options_save_calls {
    void (*start)(int32_t location, int32_t controller, saveloc_callback on_success, saveloc_callback on_failure,
                  const char* profile_name, bool check);
    void (*controller_config)(int controller, const char* name);
};
extern options_save_calls Options_save;
void options_save_calls_reset();
