// Player controls: whether a bound action is down, the per-frame reading of a local player's
// movement and look into a movement record, and the fire and action handlers.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/vector.h"

struct control_config;
struct player;

// Sources that answered a control test.
enum : int32_t {
    CONTROL_SOURCE_CONTROLLER = 99,
    CONTROL_SOURCE_KEY = 100,
    CONTROL_SOURCE_MOUSE = 101,
    CONTROL_SOURCE_WHEEL = 102,
};

// Reset each frame for the main player; set by the control tests of its configuration.
extern uint8_t Kbm_used_this_frame;
extern uint8_t Joy_used_this_frame;
// 1 when keyboard or mouse answered the main player last, 0 when its controller did.
extern uint8_t Last_input_was_kbm;
// Console old_controls: no look acceleration.
extern bool Old_style_controls;
// Controller that paused a multiplayer game, -1 none.
extern int32_t Pause_owner;

// Controller binding (source 99), then the four keys (100), then the mouse button (101, or
// 102 for the wheel). False for an action outside 0-42 or with nothing bound down.
bool control_is_down(control_config* config, int action, bool* went_down, int* source);
// Whether the action is down, without the went-down report (always false) of control_is_down.
bool binding_action_down(control_config* config, int action, bool* went_down);
// The same by the row's trigger mode: -1 only in the poll it went down, 0 while held, any
// other mode by the controller's repeat timing; a mouse button counts while held in every mode.
bool control_test_by_mode(control_config* config, int action, bool* went_down, int* source);

// The movement input of one frame, consumed by an entity, the vehicle it rides or a free camera.
struct move_controls {
    vector3 rotation;  // look rates in -1..1: x pitch, y turn, z bank
    vector3 movement;  // x strafe (right positive), y up, z forward
    int32_t flags;
    int32_t absolute_look;  // 1: mouse look adds to the accumulators instead of setting rates
    float look_accumulators[2];
};
void move_controls_clear(move_controls* record);

// Per-frame controls of a local player: movement and look into its entity's input, then every
// other bound action to the action and fire handlers.
void player_do_controls(player* p);
// Movement and look of one frame into the record (the entity's heading takes the quick spin).
void player_read_movement(player* p, move_controls* record);
// Trigger 0 primary, 1 secondary.
void player_handle_fire(player* p, int32_t trigger, bool pressed);
void player_handle_action(player* p, int32_t action, bool pressed);
void player_crouch(player* p);
void player_uncrouch(player* p);
bool player_is_at_monitor(const player* p);
// Alive, not paused, not at a monitor.
bool player_can_act(const player* p);
// The look-rate factor of a stick direction held for the seconds.
float controls_look_acceleration(float held_seconds);

// The pause keys of a local player (the Pause key and Escape for the main player, a pad's
// pause and menu buttons): pause or unpause, or the pause menu.
void player_pause_keys(player* p);
struct gun;
// The current gun's scaling of the two look rates (scoped guns while zoomed).
void player_gun_look_scale(gun* g, float* rate_x, float* rate_y);
// Forgets the turret view's mouse smoothing (tests).
void controls_reset_turret_smoothing();

// Moves the first-person gun's sway toward its target (back to rest for a gun that does not sway).
void player_gun_sway_step(player* p);

// The first-person arm channels: one loop channel per hand ({blend timer, current, pending}),
// played on the current gun's view model (hand 0) and second model (hand 1), and the one-shots.
enum : int32_t { FP_LOOP_IDLE = 0, FP_LOOP_RUN = 1, FP_LOOP_FIRE = 2 };
constexpr int32_t FP_ARM_BLEND_MS = 200;
constexpr int32_t FP_ONESHOT_COUNT = 15;
extern const char* const Fp_loop_names[3];
extern const char* const Fp_oneshot_names[FP_ONESHOT_COUNT];
void player_fp_arm_frame(player* p);
void player_fp_set_loop(player* p, int32_t state, int32_t hand);
bool player_fp_channel_is(const player* p, int32_t state, int32_t hand);
void player_fp_arm_update(player* p);
void player_fp_play_oneshot(player* p, int32_t index);
