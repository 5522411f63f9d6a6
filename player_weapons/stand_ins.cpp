// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

#include "player_weapons/player.h"

player* Local_player;
player* Local_player_list[MAX_LOCAL_PLAYERS];
int Local_player_count;
bool player_is_dead(player*) { return false; }
bool player_has_no_entity(player* p) { return p == nullptr; }
void player_delete(player*) {}

// Start-up steps of the one-time initialisation.
#include "player_weapons/camera.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/grenade.h"
#include "player_weapons/profile.h"
#include "player_weapons/projectile.h"
#include "player_weapons/weapon.h"

void player_system_init() {}
control_config* player_get_controls(player*) { return nullptr; }
void camera_init_all() {}
void weapon_init() {}
void proj_init() {}
void grenade_init() {}
void profile_system_init() {}
void fpgun_preload_all() {}

#include "audio_input/bindings.h"
#include "audio_input/joystick.h"
#include "audio_input/keyboard.h"
#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "player_weapons/player_controls.h"

int32_t player_entity_handle(player*) { return -1; }
uint8_t player_option_byte(player*, int) { return 0; }

uint8_t controls_last_input_was_kbm;
bool control_is_down(control_config* config, int action, bool* went_down, int* source)
{
    if (went_down) *went_down = false;
    if (!config || action < 0 || action >= CONTROL_ACTIONS) return false;
    if (config->controller >= 0 && joy_action_down(config->controller, action)) {
        if (went_down) *went_down = joy_action_went_down(config->controller, action);
        if (source) *source = 99;
        if (config->controller == Ctrl_player_controller) controls_last_input_was_kbm = 0;
        return true;
    }
    for (int slot = 0; slot < CONTROL_KEYS; ++slot) {
        int key = binding_key(config, action, slot);
        bool went = false;
        if (key && key_is_down(key, &went)) {
            if (went_down) *went_down = went;
            if (source) *source = 100;
            controls_last_input_was_kbm = 1;
            return true;
        }
    }
    int button = binding_mouse(config, action);
    if (button >= 0 && mouse_button_down(button)) {
        if (went_down) *went_down = mouse_button_pressed(button);
        if (source) *source = button >= MOUSE_WHEEL_UP ? 102 : 101;
        controls_last_input_was_kbm = 1;
        return true;
    }
    return false;
}

void player_night_vision_off() {}

#include "player_weapons/projectile.h"
projectile* proj_alloc(int32_t) { return nullptr; }
void proj_free(projectile*) {}
void proj_destroy(projectile*) {}
game_object* proj_head(projectile*) { return nullptr; }
projectile* proj_from_head(game_object*) { return nullptr; }
void proj_support_removed(projectile*) {}

player* Player_ring_head;
player* player_ring_next(player*) { return nullptr; }
bool player_host_mover_flag(player*) { return false; }
int32_t Debug_target = -1;
// The ammunition names of materials.tbl.
int32_t ammo_type_from_name(const char*) { return -1; }

#include "player_weapons/camera.h"
uint32_t player_flags(player*) { return 0; }
bool camera_main_position(vector3*) { return false; }
void camera_shake(float, float) {}
#include "core/vector.h"
int32_t proj_kind(const projectile*) { return 0; }
bool proj_is_swept(const projectile*) { return true; }
bool proj_sphere_contact(const projectile*) { return false; }
int32_t proj_state(const projectile*) { return 0; }
void proj_direction(const projectile*, vector3* out) { *out = {0, 0, 1}; }
void proj_frame(projectile*) {}
void proj_late_frame(projectile*) {}
int32_t proj_contact(projectile*) { return 0; }
// Until players have cameras, the view being drawn stands for the player's camera.
#include "graphics/gr_view.h"
void player_get_view_camera(player*, vector3* position, matrix3* orientation) { gr_get_view(position, orientation); }

#include "player_weapons/weapon.h"
int32_t gun_weapon_type(const gun*) { return -1; }
void gun_free(gun*) {}
void gun_set_clip_fraction(gun*, float) {}
void player_clear_crouch_held(player*) {}

// What blasts and breaking brushes ask of the players and projectiles.
#include "player_weapons/player.h"
#include "player_weapons/projectile.h"
void player_mark_hit_direction(player*, float, const vector3*) {}
int32_t player_get_vehicle_turret(player*) { return -1; }
void stats_count_brush_destroyed(int32_t) {}
void proj_take_damage(projectile*, float, int32_t, int32_t, const collide_hit*) {}
