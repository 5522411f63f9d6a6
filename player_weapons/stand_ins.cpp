// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

// Start-up steps of the one-time initialisation.
#include "player_weapons/camera.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/grenade.h"
#include "player_weapons/profile.h"
#include "player_weapons/projectile.h"
#include "player_weapons/weapon.h"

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

#include "player_weapons/projectile.h"
projectile* proj_alloc(int32_t) { return nullptr; }
void proj_free(projectile*) {}
void proj_destroy(projectile*) {}
game_object* proj_head(projectile*) { return nullptr; }
projectile* proj_from_head(game_object*) { return nullptr; }
void proj_support_removed(projectile*) {}

// The ammunition names of materials.tbl.
int32_t ammo_type_from_name(const char*) { return -1; }

#include "core/vector.h"
int32_t proj_kind(const projectile*) { return 0; }
bool proj_is_swept(const projectile*) { return true; }
bool proj_sphere_contact(const projectile*) { return false; }
int32_t proj_state(const projectile*) { return 0; }
void proj_direction(const projectile*, vector3* out) { *out = {0, 0, 1}; }
void proj_frame(projectile*) {}
void proj_late_frame(projectile*) {}
int32_t proj_contact(projectile*) { return 0; }

#include "player_weapons/weapon.h"
int32_t gun_weapon_type(const gun*) { return -1; }
void gun_free(gun*) {}
void gun_set_clip_fraction(gun*, float) {}

// What the players call of the inventory, weapon selection, controls, first-person guns,
// autoaim, cheats and profiles.
#include "player_weapons/player.h"
// Until the guns land, the guns asked for are remembered, nothing is given.
player_gun_request Player_gun_requests[8];
int32_t Player_gun_request_count;
bool player_give_gun(player*, int32_t weapon_type, int32_t rounds, int32_t alt_rounds)
{
    if (Player_gun_request_count < 8) Player_gun_requests[Player_gun_request_count++] = {weapon_type, rounds, alt_rounds};
    return false;
}
// The pairs only: counts, no selection rules and no item use.
void player_add_item(player* p, int32_t item_type, int32_t count, bool)
{
    if (p == nullptr || item_type < 0) return;
    for (int32_t i = 0; i < p->inventory_count; ++i)
        if (p->inventory[i].type == item_type) {
            p->inventory[i].count += count;
            return;
        }
    if (p->inventory_count >= PLAYER_INVENTORY_SIZE) return;
    p->inventory[p->inventory_count++] = {item_type, count};
}
bool player_remove_item(player* p, int32_t item_type)
{
    for (int32_t i = 0; p != nullptr && i < p->inventory_count; ++i)
        if (p->inventory[i].type == item_type && p->inventory[i].count > 0) {
            p->inventory[i].count -= 1;
            return true;
        }
    return false;
}
int32_t player_item_count(const player* p, int32_t item_type)
{
    for (int32_t i = 0; p != nullptr && item_type >= 0 && i < p->inventory_count; ++i)
        if (p->inventory[i].type == item_type) return p->inventory[i].count;
    return 0;
}
void player_select_gun(player*, gun*) {}
bool player_host_mover_flag(player*) { return false; }
void player_switch_progress(player*) {}
void player_arm_animation(player*) {}
void player_gun_sway(player*) {}
void player_play_fp_anim(player*, const char*) {}
bool player_gun_is_idle(player*) { return false; }
void player_show_fp_guns(player*) {}
void player_render_fp_gun(player*) {}
void player_render_turret_model(player*) {}
void player_release_vehicle_fp_models(player*) {}
void player_clear_crouch_held(player*) {}

// What blasts and breaking brushes ask of the players and projectiles.
#include "player_weapons/player.h"
#include "player_weapons/projectile.h"
void player_mark_hit_direction(player*, float, const vector3*) {}
int32_t player_get_vehicle_turret(player*) { return -1; }
void stats_count_brush_destroyed(int32_t) {}
void proj_take_damage(projectile*, float, int32_t, int32_t, const collide_hit*) {}
void autoaim_do_frame(player*) {}
uint8_t Fpguns_enabled = 1;
uint8_t Cheat_stand_in_active[CHEAT_COUNT];
bool cheat_is_active(int32_t cheat) { return cheat >= 0 && cheat < CHEAT_COUNT && Cheat_stand_in_active[cheat]; }
const weapon_stats* profile_lifetime_stats(const player_profile*) { return nullptr; }

// What the AI asks of the gun interface.
#include "player_weapons/weapon.h"
bool gun_class_has_flag(const gun*, uint32_t) { return false; }
void gun_process(gun*) {}
