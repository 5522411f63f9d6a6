// Players: the person side of a character. Every player (local or remote) is a member of one
// circular ring; up to four local players hold the local slots; the first local player created
// at start-up is the main player and lives until the program ends. Main thread only.
#pragma once

#include <cstdint>

#include "core/memory.h"
#include "core/timer.h"
#include "core/vector.h"
#include "graphics/gr_screen.h"
#include "multiplayer/match_stats.h"
#include "objects/object.h"
#include "player_weapons/cheat.h"
#include "player_weapons/player_settings.h"
#include "player_weapons/statistics.h"

struct player_camera;
struct gun;
struct entity;
struct player_profile;

constexpr int MAX_LOCAL_PLAYERS = 4;
constexpr int32_t PLAYER_MAX_ITEM_TYPES = 50;
constexpr int32_t PLAYER_INVENTORY_SIZE = 44;

// Player flag bits.
enum : uint32_t {
    PF_PLAYER_PAUSED = 0x1,
    PF_PLAYER_LOCAL = 0x2,
    PF_PLAYER_LAST_FIRE_SECONDARY = 0x4,
    PF_PLAYER_BLACKOUT_HOLD = 0x10,
    PF_PLAYER_BLACKOUT_REVERSE = 0x20,
    PF_PLAYER_FADE_DELETE_ENTITY = 0x40,
    PF_PLAYER_ENTERED_VEHICLE = 0x80,
    PF_PLAYER_TRIED_EXIT = 0x100,
    PF_PLAYER_FADE_END_GAME = 0x200,
    PF_PLAYER_WAIT_RESPAWN = 0x400,
    PF_PLAYER_NIGHT_VISION = 0x800,
    PF_PLAYER_HIT_BEHIND = 0x1000,
    PF_PLAYER_HIT_RIGHT = 0x2000,
    PF_PLAYER_HIT_FRONT = 0x4000,
    PF_PLAYER_HIT_LEFT = 0x8000,
    PF_PLAYER_ON_TURRET = 0x20000,
    PF_PLAYER_OBJECTIVES_OPEN = 0x40000,
    PF_PLAYER_OBJECTIVES_HELD = 0x80000,
    PF_PLAYER_SCOREBOARD = 1u << 20,
    PF_PLAYER_SCOREBOARD_HELD = 1u << 21,
    PF_PLAYER_OBJECTIVE_NOTICE = 1u << 22,
    PF_PLAYER_LEAVE_TURRET_ON_LOAD = 1u << 23,
};
constexpr uint32_t PF_PLAYER_HIT_ALL = 0xF000;

struct player_view_kick {
    timestamp end;
    float duration_ms;
    float pitch;
    float yaw;
};

struct player_arm_channel {
    timestamp blend;
    int32_t state;
    int32_t next_state;
    int32_t blend_ms;  // length of the running blend
};

struct player_inventory_item {
    int32_t type;  // -1 free
    int32_t count;
};

struct player;
// One queued HUD message: the expanded text, its colour, display time (ms) and flags.
struct player_hud_message {
    char text[192];
    color colour;
    int32_t duration;
    int32_t flags;
    player* owner;
};
// The HUD's message queue of this player: a ring of eight.
struct player_hud_messages {
    int32_t head;
    int32_t count;
    int32_t index;
    timestamp timer;
    player_hud_message entries[8];
};
// One row of the ammo counter: the clip-change slide from the old count to the new.
struct player_hud_clip_roll {
    timestamp timer;
    int32_t old_count, new_count;
};
// The ammo counter's box: state 0 steady, 1 changing away, 2 clipped band, 3 changing to.
struct player_hud_ammo {
    int32_t box_state;
    int32_t from_type, to_type;
    timestamp timer;
    float box_height;
    player_hud_clip_roll rolls[2];
};

struct player_vehicle_use {
    vector3 position;
    int32_t gun_type;     // -1 none
    int32_t turret_kind;  // 0 none, 1 helicopter turret, 2 tank, 3 first-person turret
};

struct player {
    player* next;
    player* prev;
    char name[32];
    uint32_t flags;
    object_handle entity_handle;
    int32_t character;
    multi_stats match_stats;
    weapon_stats level_stats;
    uint8_t world_collision;
    uint8_t items_collected[PLAYER_MAX_ITEM_TYPES];
    player_inventory_item inventory[PLAYER_INVENTORY_SIZE];
    uint8_t inventory_count;
    int32_t inventory_selected;
    uint8_t jump_anim_request;
    uint8_t crouched;
    object_handle used_object;
    player_camera* camera;
    int32_t view_x, view_y, view_w, view_h;
    float fov;
    int32_t view_layout;
    player_settings settings;
    gun* queued_fp_gun;
    gun* incoming_fp_gun;
    int32_t fp_anim_sound;
    float fp_sway[2];
    float fp_sway_target[2];
    timestamp refire_time;
    int32_t switch_state;
    timestamp switch_time;
    int32_t switch_from_type, switch_to_type;
    player_view_kick view_kicks[2];
    mem_group fp_memory;
    int32_t switch_type;
    object_handle autoaim_target;
    uint8_t autoaim_lock;
    float autoaim_slowdown;
    timestamp autoaim_scan_time;
    color screen_flash_color;
    int32_t screen_flash_alpha;
    player_arm_channel fp_arm_channels[2];
    uint8_t weapon_strip_open;
    int32_t low_health_sound;
    int32_t regen_sound;
    int32_t karma;
    float blackout_progress;
    float blackout_seconds;
    void (*blackout_done)(player* p);
    float hit_indicator_times[4];  // damage-indicator intensities 0..1: front, left, back, right
    player_hud_messages hud_messages;
    player_hud_ammo hud_ammo;
    uint8_t respawn_flash;
    uint8_t respawn_wait;
    float respawn_time;
    int32_t local_index;
    int32_t team;
    timestamp drown_time;
    float turret_pitch, turret_yaw;
    float turret_pitch_min, turret_pitch_max, turret_yaw_min, turret_yaw_max;
    float turret_pitch_rate, turret_yaw_rate;
    float vehicle_gun_param;
    float spin_remaining;
    uint8_t spin_right;
    player_profile* profile;
    timestamp objectives_time, objectives_hold_time;
    float last_damage_time;
    float strafe_input, turn_input;
    player_vehicle_use vehicle_use;
    float night_vision_phase;
    timestamp emp_time;
    float look_ramp_start;
    float look_ramp_dir_times[4];
    uint8_t look_ramp_dir_active[4];
    float fall_start[2];
    int32_t net_id;
    int32_t swim_sound = -1;  // the surface swim sound's instance
    timestamp swim_stop;      // out of the liquid: when the swim sound stops
};

extern player* Local_players[MAX_LOCAL_PLAYERS];  // slots 0-3; null where free
extern int Local_player_count;
extern player* Player_ring_head;  // null when the ring is empty
extern player* Main_player;
// The object the debug commands and cameras aim at; -1 none.
extern int32_t Debug_target;

// Null for a fifth local player; a new local player takes the lowest free slot.
player* player_create(bool local);
player* player_construct(player* p);
void player_destruct(player* p);
void player_delete(player* p);
void player_delete_all_but_main();
// The per-level counters of the match block: kills, deaths, the streaks and the accuracy pair.
void player_clear_match_level_counters(player* p);

// Queries: each takes a null player or a stale entity handle and answers its "none" value.
int32_t player_get_local_index(const player* p);
player* player_from_entity_handle(object_handle handle);
entity* player_get_entity(const player* p);
bool player_has_no_entity(const player* p);
bool player_is_dead(const player* p);
void player_set_paused(player* p);
void player_clear_paused(player* p);
int32_t player_get_team(const player* p);
void player_karma_set(int32_t karma);
bool player_is_on_turret(const player* p);
bool player_night_vision_is_on(const player* p);
// The ring member after p (null for null).
player* player_ring_next(const player* p);
// The entity handle (-1 none), the flag word, and the control configuration (null without a player).
int32_t player_entity_handle(player* p);
uint32_t player_flags(player* p);
control_config* player_get_controls(player* p);
// The option bytes read by the input layer: 0 crouch toggle, 1 rumble group A (types 4-15),
// 2 rumble group B (1-3, 16, 17).
uint8_t player_option_byte(player* p, int which);
// The camera position and orientation of the player's view (the view being drawn when the
// player has no camera).
struct matrix3;
void player_get_view_camera(player* p, vector3* position, matrix3* orientation);

// Start-up, level passes, spawn and the per-frame update.
void player_system_init();
void player_level_begin_all();
void player_level_reset_all();
entity* player_spawn(player* p, int32_t class_index, const vector3* position, const matrix3* orientation);
void player_forget_entity(player* p);
void player_do_frame_all();
void player_update(player* p);
void player_regen_health(player* p);
// Damage landed on the player's entity: regeneration waits from now.
void player_note_hit(player* p);
void player_drown_step(player* p);
void player_restore_after_load(player* p);
void player_use_health_kit(player* p);

// View effects.
// The hit indicator of a hit from direction (towards where it came from, world space).
void player_mark_hit_direction(player* p, const vector3* direction);
void player_add_view_kick(player* p, float duration_ms, float pitch, float yaw, bool second_gun);
void player_add_screen_flash(player* p, int32_t r, int32_t g, int32_t b, int32_t alpha);
// Fills the view with the flash colour while its alpha lasts, then lowers it by frame time x 170.
void player_draw_screen_flash(player* p);
void player_start_blackout(player* p, float seconds, void (*done)(player* p));
void player_blackout_default(player* p);
void player_change_karma(int32_t delta);
bool player_karma_is_good();
constexpr int32_t PLAYER_KARMA_MAX = 8500;
constexpr int32_t PLAYER_KARMA_RESET = 4250;
extern timestamp Karma_good_time, Karma_bad_time;

// View layouts, the viewport and the overlays.
void player_set_view_layout(player* p, int32_t layout);
void player_set_viewport(player* p, int32_t x, int32_t y, int32_t w, int32_t h, float fov);
void player_render_overlays(player* p);
void player_night_vision_on(player* p);
void player_night_vision_off(player* p);
// Set while a local player's night vision is on; the renderer reads it.
extern uint8_t Night_vision_active;
// The sounds of the player module, found by name at start-up (-1 when missing).
enum : int32_t {
    PLAYER_SOUND_BUTTON_PRESSED, PLAYER_SOUND_GRENADE_SELECT, PLAYER_SOUND_EXPOSURE_DAMAGE, PLAYER_SOUND_ALARM,
    PLAYER_SOUND_ALARM_LOOP, PLAYER_SOUND_RECOVER_HEALTH, PLAYER_SOUND_LOW_HEALTH, PLAYER_SOUND_KARMA_GOOD,
    PLAYER_SOUND_KARMA_BAD, PLAYER_SOUND_HEALTH, PLAYER_SOUND_NIGHT_VISION_ON, PLAYER_SOUND_NIGHT_VISION_OFF,
    PLAYER_SOUND_CAMERA_CHANGE, PLAYER_SOUND_COUNT
};
extern int32_t Player_sounds[PLAYER_SOUND_COUNT];
extern int32_t Player_static_bitmap;  // "static.tga"

// Later work the players call; stand-ins until it lands.
// Inventory and weapon selection.
// False without an entity or for type -1.
bool player_give_gun(player* p, int32_t weapon_type, int32_t rounds, int32_t alt_rounds);
// The inventory: at most 44 packed pairs, no type twice; only "is_grenade" items are selected
// and used by the controls.
bool player_add_item(player* p, int32_t item_type, int32_t count, bool quiet);
bool player_remove_item(player* p, int32_t item_type);
void player_clear_inventory(player* p);
int32_t player_item_count(const player* p, int32_t item_type);
inline int32_t player_get_item_count(const player* p, int32_t item_type) { return player_item_count(p, item_type); }
void player_cycle_item(player* p, bool backwards);
void player_use_item(player* p);
void player_give_all(bool print);
int32_t player_current_weapon_type(const player* p);
// Weapon selection and the switch from one gun to the next.
bool player_select_weapon(player* p, int32_t weapon_type, bool holster_now, bool skip_checks, bool load_now,
                          bool may_cancel_reload);
bool player_select_gun(player* p, gun* g);
void player_open_weapon_strip(player* p);
bool player_select_weapon_by_number(player* p, int32_t action);
int32_t player_find_best_weapon(player* p);
bool player_select_best_weapon(player* p);
void player_auto_switch_weapon(player* p);
bool player_host_mover_flag(player* p);
// The use control: true when something was used (or a ride left, or a help message dismissed).
bool player_try_use(player* p);
// The console's set_view: the camera views through the object (null: none).
void player_set_view_object(player* p, game_object* obj);
// "Negative Beep", not restarted while it still plays.
void player_negative_beep();
// Controls and the first-person gun.
void player_switch_progress(player* p);
void player_arm_animation(player* p);
void player_gun_sway(player* p);
void player_play_fp_anim(player* p, const char* anim);
bool player_gun_is_idle(player* p);
void player_show_fp_guns(player* p);
void player_render_fp_gun(player* p);
// The helicopter turret or tank gun the entity mans, when its turret object is not drawn yet.
void player_render_turret_model(player* p);
void player_release_vehicle_fp_models(player* p);
void player_clear_crouch_held(player* p);
void autoaim_do_frame(player* p);
extern bool Fpguns_enabled;

// What a blast and a breaking brush ask of the players: the hit indicator of a hit travelling
// along direction (a blast's push, a shot's path: the indicator lights on the side it came
// from), the turret clutter of the vehicle gun it mans (-1 none), and the statistics of the
// source entity's player (or bot slot) for a destroyed brush.
void player_mark_hit_direction(player* p, float damage, const vector3* direction);
int32_t player_get_vehicle_turret(player* p);
void stats_count_brush_destroyed(int32_t source);

// The local player's controls for this frame (movement, look, fire, use).
void player_do_controls(player* p);
// The best weapon the player holds (weapon type, -1 none).
int32_t player_find_best_weapon(player* p);

// Taking the controls of a mounted weapon: the player, the uid of the vehicle or turret object
// the entity rides, the limits and rates of the turret aim, and the turret kind (1 helicopter
// turret, 2 tank, 3 first-person turret; other kinds seat the player without a gun). An unknown
// uid changes nothing.
struct vehicle_entry {
    player* p;
    int32_t vehicle_uid;
    float pitch_min, yaw_min, pitch_max, yaw_max;
    float pitch_rate, yaw_rate;
    int32_t turret_kind;
};
void player_enter_vehicle(const vehicle_entry* entry);
