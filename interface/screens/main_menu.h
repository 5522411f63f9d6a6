// The main menu (state 2): its eleven phases, six star buttons, logo, the 3D character of the
// level list's main-menu characters, the restore of the last used profile on the first entry,
// the choices (deferred through the start-up profile prompt while it is armed) and the error
// popup of a failed level. The backdrop every front-end screen shares is in menu_backdrop.h.
// Module state is file-level and survives leaving the state. Main thread only.
#pragma once

#include "core/vector.h"
#include "graphics/gr_screen.h"
#include "interface/popup.h"
#include "interface/ui/menu_widgets.h"

#include <cstdint>

struct player;

constexpr int32_t MENU_MAIN_PHASES = 11;
constexpr int32_t MENU_MAIN_BUTTONS = 6;
constexpr int32_t MENU_RETURN_MESSAGE_SIZE = 128;

enum : int32_t {
    MENU_CHOICE_NONE = -1,
    MENU_CHOICE_NEW_GAME = 0,
    MENU_CHOICE_MULTIPLAYER = 1,
    MENU_CHOICE_PROFILES = 2,
    MENU_CHOICE_OPTIONS = 3,
    MENU_CHOICE_EXTRAS = 4,
    MENU_CHOICE_QUIT = 5,
};

struct menu_main_state {
    int32_t phase = 8;
    float timers[MENU_MAIN_PHASES] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    int32_t choice = 0;
    bool restore_pending = true;
    int32_t deferred_state = 0;
    player* menu_player = nullptr;
    char return_message[MENU_RETURN_MESSAGE_SIZE] = {};
    bool return_message_set = false;
    bool frontend_hold = false;
    bool reset_selection = false;
    int32_t logo = -1;
    int32_t selection = 0;
    // The start-up profile prompt (state 54) is armed: the choices that need a profile go through it.
    bool prompt_armed = false;
    // Flags the restore leaves for the start-up prompt.
    bool restore_failed = false, profile_invalid = false, no_file = false;
    int32_t restore_location = -1, restore_file = -1;
};
extern menu_main_state Menu_main;
extern menu_star_button Menu_main_buttons[MENU_MAIN_BUTTONS];

// The Mainmenu_ console variables of the character's camera and lights.
extern vector3 Mainmenu_cam_dir, Mainmenu_cam_pos, Mainmenu_render_pos, Mainmenu_ambient_color;
extern vector3 Mainmenu_light_1_pos, Mainmenu_light_2_pos;
extern float Mainmenu_cam_fov;
extern color Mainmenu_light_1_color, Mainmenu_light_2_color;

// Handlers of state 2 (its leave does nothing).
void menu_main_enter(int previous);
void menu_main_frame(int argument);

// The menu's input in phase 8: a button index chosen, 5 for back, -1 for nothing.
int32_t menu_main_input(int32_t controller);
// Asks or carries out a choice (-1: only carries out a stored one once phase 10 is reached).
void menu_main_prompts(int32_t choice);
void menu_main_make_buttons();
void menu_main_draw_buttons(float amount);
void menu_main_draw_logo(float amount);
// The logo's left edge for a slide amount (0 centred, 1 just off the left edge).
int32_t menu_main_logo_x(int32_t logo_width, float amount);
void menu_main_render_character();
void menu_main_restore_profile();

// The characters: slot 0 holds the first record, slot 1 the one shown here (the level list's
// main-menu characters by index).
void menu_main_next_character();
void menu_main_load_character(int32_t index, int32_t slot);
void menu_main_unload_characters();
struct base_character;
struct character_instance;
struct menu_main_char_slot {
    base_character* base = nullptr;
    character_instance* instance = nullptr;
    int32_t record = -1;
};
extern menu_main_char_slot Menu_main_chars[2];

// Back to the main menu with a message for its error popup (null: the built-in text).
void menu_go_to_main(const char* message);
void menu_set_player(player* p);

// The popups the front-end screens open, as the popup box offers them; tests put fakes in.
struct front_end_popup_calls {
    void (*show_ok)(const char* title, const char* text, popup_callback done, int32_t controller, int32_t options);
    void (*show_yes_no)(const char* title, const char* text, popup_callback yes, popup_callback no,
                        int32_t controller, int32_t options, int32_t default_focus);
    void (*show_choice2)(const char* title, const char* text, const char* const buttons[2],
                         const popup_callback callbacks[2], int32_t controller, int32_t options, int32_t first_focus);
    void (*close)();
    bool (*query)(int32_t what);
    void (*process)();
};
extern front_end_popup_calls Front_end_popups;
void front_end_popups_reset();


// A localised text: slot id of the string table when it holds more than id strings, else text.
const char* menu_localised(int32_t id, const char* text);
