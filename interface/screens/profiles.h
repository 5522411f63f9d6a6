// The profiles screen (state 45): the profiles of the save location, one shown at a time as the
// menu character holding the profile's most used weapon, and five rows acting on it (choose,
// statistics, create, delete, copy) with their prompts; damaged files are offered for deletion
// and a location holds at most eight profiles. Module state is file-level; the shown profile and
// the selection survive a visit to the statistics screen. Main thread only.
#pragma once

#include "interface/ui/menu_controls.h"
#include "interface/ui/menu_widgets.h"
#include "player_weapons/profile.h"

#include <cstdint>

struct k3d_mesh;

constexpr int32_t PROFILES_ROWS = 5;
constexpr int32_t PROFILES_PHASES = 5;
constexpr int32_t PROFILES_SWITCH_STEPS = 4;
constexpr int32_t PROFILES_FADE_MS = 900;

enum : int32_t {
    PROFILES_CHOOSE = 0,
    PROFILES_STATS = 1,
    PROFILES_CREATE = 2,
    PROFILES_DELETE = 3,
    PROFILES_COPY = 4,
    PROFILES_BACK = 6,
};

struct menu_profiles_weapon_slot {
    char package[64];
    k3d_mesh* mesh;
    int32_t grip;  // the mesh's "grip_1" tag, -1 none
};
extern menu_profiles_weapon_slot Menu_profiles_weapons[PROFILE_WEAPON_TYPES];

struct profiles_state {
    int32_t device;  // the store's index of the save location
    int32_t shown;
    char remembered[PROFILE_NAME_SIZE + 1];
    char entered[PROFILE_NAME_SIZE + 1];
    bool select_after_rescan;
    menu_star_button rows[PROFILES_ROWS];
    const char* row_text[PROFILES_ROWS];
    bool greyed[PROFILES_ROWS];
    int32_t selection;
    int32_t action;
    int32_t phase;
    float timers[PROFILES_PHASES];
    bool waiting_rescan;
    bool delete_pending;
    bool usable, usable_before;
    bool switching;
    bool switch_next;
    int32_t switch_step;
    float switch_timers[PROFILES_SWITCH_STEPS];
    int32_t weapon;  // shown weapon type, -1 none
    int32_t tags[2];  // "primary_weapon_1" and "primary_weapon_2" on the character
    ui_text_button back;
    ui_arrow_button arrows[2];
    int32_t text_bg, starrow;
};
extern profiles_state Menu_profiles;

// The nine console variables of the character's camera and lights.
extern vector3 Profile_menu_cam_dir, Profile_menu_cam_pos, Profile_menu_render_pos, Profile_menu_ambient_color;
extern vector3 Profile_menu_light_1_pos, Profile_menu_light_2_pos;
extern float Profile_menu_cam_fov;
extern color Profile_menu_light_1_color, Profile_menu_light_2_color;

void menu_profiles_load_resources();
void menu_profiles_unload_resources();
void menu_profiles_enter(int previous);
void menu_profiles_frame();

// The rows' availability for n profiles at the location.
void menu_profiles_update_rows();
void menu_profiles_update_rows_for(int32_t count);
void menu_profiles_rescan();
void menu_profiles_scan_done(bool status);
void menu_profiles_input(int32_t controller);
int32_t menu_profiles_mouse();
void menu_profiles_confirm_create();
void menu_profiles_confirm_copy();
void menu_profiles_create();
void menu_profiles_copy();
void menu_profiles_retry_name();
void menu_profiles_retry_copy_name();
void menu_profiles_saved();
void menu_profiles_save_failed();
void menu_profiles_delete();
void menu_profiles_delete_failed();
void menu_profiles_after_delete();
void menu_profiles_set_pose();
// The animation set a weapon type poses the character in (null: the default set).
const char* menu_profiles_pose_set(int32_t weapon_type);
void menu_profiles_draw_character(float a);
void menu_profiles_draw_rows(float b);
// Runs the switch between profiles by one frame.
void menu_profiles_step_switch(float frame_time);
// The character's alpha for the slide value a.
float menu_profiles_character_alpha(float a);
// The foot of the profile-driven screens, moved by offset: the current profile's line ("No
// Profile Selected" or "Selected Profile: NAME"), the accept bar on the right and the Back button.
void menu_draw_profile_footer(int32_t offset, ui_text_button* back);
