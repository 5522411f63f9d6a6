// Reading a local player's controls once a frame.
#include "player_weapons/controls.h"

#include "audio_input/bindings.h"
#include "audio_input/joystick.h"
#include "audio_input/keyboard.h"
#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "core/console.h"

// Turns a local player's bindings into movement, look and actions once a frame. player_do_controls
// chooses the record to fill, rewrites some trigger modes, lets read_controls fill the record and
// dispatch actions and triggers, puts the modes back, and hands the result to the entity or its
// vehicle. Held state comes from control_is_down, while control_test_by_mode also weighs the row's
// mode. Both note the device that answered in the used-this-frame flags, from which read_controls
// derives Last_input_was_kbm. The modes must be rewritten before the reading, because movement and
// action dispatch both depend on them.
uint8_t Kbm_used_this_frame;
uint8_t Joy_used_this_frame;
uint8_t Last_input_was_kbm;
// When set, look speed follows stick deflection alone and the timed ramp in player_read_movement
// is not used.
bool Old_style_controls = false;
// Controller index of the player who paused a multiplayer game, or -1. player_pause_keys compares
// against it before unpausing or opening the menu.
int32_t Pause_owner = -1;
CONSOLE_BOOL(Cmd_old_controls, "old_controls", Old_style_controls);

namespace {

bool action_valid(const control_config* config, int action)
{
    return config != nullptr && action >= 0 && action < CONTROL_ACTIONS;
}

void mark_controller(const control_config* config)
{
    // Input from another controller still works but does not count as joystick use, so it cannot
    // change Last_input_was_kbm.
    if (config->controller == Ctrl_player_controller) Joy_used_this_frame = 1;
}
void mark_kbm(const control_config*) { Kbm_used_this_frame = 1; }

// The first bound key that is down, 0 when none.
int first_key_down(const control_config* config, int action, bool* went)
{
    for (int slot = 0; slot < CONTROL_KEYS; ++slot) {
        const int key = binding_key(config, action, slot);
        // Code 0 marks an empty slot, so returning 0 for none cannot be mistaken for a key. The
        // scan stops at the first held key: while that one is down, a fresh press of a later slot
        // goes unseen.
        if (key != 0 && key_is_down(key, went)) return key;
    }
    return 0;
}

// Leaves both outputs untouched when the button is up. Wheel directions are numbered as buttons
// from MOUSE_WHEEL_UP upwards, which is how the source is told apart.
bool mouse_test(const control_config* config, int action, bool* went_down, int* source)
{
    const int button = binding_mouse(config, action);
    if (button < 0 || !mouse_button_down(button)) return false;
    if (went_down) *went_down = mouse_button_pressed(button);
    if (source) *source = button >= MOUSE_WHEEL_UP ? CONTROL_SOURCE_WHEEL : CONTROL_SOURCE_MOUSE;
    mark_kbm(config);
    return true;
}

}  // namespace

// Asks controller, keys and mouse in that order and stops at the first one that is down, so the
// press edge and source belong to that device. A held controller button therefore hides a new key
// press. The source is not written when the result is false.
bool control_is_down(control_config* config, int action, bool* went_down, int* source)
{
    if (went_down) *went_down = false;
    if (!action_valid(config, action)) return false;
    if (config->controller >= 0 && joy_action_down(config->controller, action)) {
        if (went_down) *went_down = joy_action_went_down(config->controller, action);
        if (source) *source = CONTROL_SOURCE_CONTROLLER;
        mark_controller(config);
        return true;
    }
    bool went = false;
    if (first_key_down(config, action, &went) != 0) {
        if (went_down) *went_down = went;
        if (source) *source = CONTROL_SOURCE_KEY;
        mark_kbm(config);
        return true;
    }
    return mouse_test(config, action, went_down, source);
}

// For rows that fire on the press, a hold counts in its first frame; for held rows it counts in
// every frame and went_down marks the first. A controller button that is down but does not count
// falls through to the mouse and then the keys, unlike in control_is_down.
bool control_test_by_mode(control_config* config, int action, bool* went_down, int* source)
{
    if (went_down) *went_down = false;
    if (!action_valid(config, action)) return false;
    const int32_t mode = config->rows[action].mode;
    const int controller = config->controller;
    if (controller >= 0 && joy_action_down(controller, action)) {
        bool counts = true, went = true;
        if (mode == CONTROL_MODE_ON_PRESS) counts = joy_action_went_down(controller, action);
        else if (mode == CONTROL_MODE_HELD) went = joy_action_went_down(controller, action);
        else counts = joy_action_pressed(controller, action);
        if (counts) {
            if (went_down) *went_down = went;
            if (source) *source = CONTROL_SOURCE_CONTROLLER;
            mark_controller(config);
            return true;
        }
    }
    // The mode plays no part for the mouse: a held button reports true each frame, with went_down
    // telling the press from the hold.
    if (mouse_test(config, action, went_down, source)) return true;
    bool went = false;
    if (first_key_down(config, action, &went) != 0 && (mode != CONTROL_MODE_ON_PRESS || went)) {
        if (went_down) *went_down = mode == CONTROL_MODE_HELD ? went : true;
        if (source) *source = CONTROL_SOURCE_KEY;
        mark_kbm(config);
        return true;
    }
    return false;
}

// Leaves absolute_look alone, so a record cleared in mid-frame keeps its way of taking mouse look.
void move_controls_clear(move_controls* record)
{
    if (record == nullptr) return;
    record->rotation = {};
    record->movement = {};
    record->flags = 0;
    record->look_accumulators[0] = record->look_accumulators[1] = 0.0f;
}

// ---- The per-frame reading ----

#include <algorithm>
#include <cmath>

#include "entities/entity.h"
#include "entities/movemode.h"
#include "gameplay/foley.h"
#include "audio_input/game_sound.h"
#include "player_weapons/gun.h"
#include "entities/entity_class.h"
#include "multiplayer/multi.h"
#include "core/game_state.h"
#include "gameplay/cutscene.h"
#include "gameplay/gameplay.h"
#include "gameplay/ingame_frame.h"
#include "world/level_region.h"
#include "gameplay/objective.h"
#include "gameplay/pause.h"
#include "interface/hud.h"
#include "interface/menu_screens.h"
#include "objects/entity_move.h"
#include "objects/item.h"
#include "player_weapons/camera.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/player.h"

namespace {
// Looked up at the first beep and kept; a negative index is looked up again on the next call.
int32_t Negative_beep = -1;
int32_t Negative_beep_instance = -1;
}  // namespace

void player_negative_beep()
{
    if (Negative_beep < 0) Negative_beep = foley_find("Negative Beep");
    // A beep still sounding swallows new ones, so an action refused frame after frame does not
    // stack copies of the sound.
    if (!snd_is_playing(Negative_beep_instance)) Negative_beep_instance = foley_play(Negative_beep, 0);
}

namespace {

constexpr float PI = 3.14159265f;
constexpr float SPIN_RATE = 4.0f;  // of a half turn per second
constexpr float LOOK_RAMP_SECONDS = 0.4f;
constexpr int32_t OBJ_USE_MONITOR = 5;
// The action rows the input layer leaves unnamed.
enum : int {
    CONTROL_MOVE_BACK = 10,
    CONTROL_SLIDE_LEFT = 11,
    CONTROL_SLIDE_RIGHT = 12,
    CONTROL_LOOK_DOWN = 15,
    CONTROL_LOOK_UP = 16,
    CONTROL_TURN_LEFT = 17,
    CONTROL_TURN_RIGHT = 18,
    CONTROL_NEXT_GRENADE = 22,
    CONTROL_PREV_GRENADE = 23,
    CONTROL_GRENADE_THROW = 24,
    CONTROL_NIGHT_VISION = 25,
    CONTROL_QUICK_SPIN = 26,
    // Rows 27 to 40 select weapons by number; player_handle_action treats them as one range in its
    // default case.
    CONTROL_WEAPON_FIRST = 27,
    CONTROL_WEAPON_LAST = 40,
};


// Looks at the held state without regard to the row's mode, and marks the device as used like any
// other read.
bool down(player* p, int action) { return control_is_down(&p->settings.controls, action, nullptr, nullptr); }
int32_t mode_of(player* p, int action) { return p->settings.controls.rows[action].mode; }

float game_seconds() { return static_cast<float>(timestamp_game_clock()) / 1000.0f; }

// Direction i of the stick: 0 right, 1 left, 2 down, 3 up.
float ramp_factor(player* p, int i, bool active, float now)
{
    // The neutral 1 lets the caller multiply opposite directions together without asking which is
    // active.
    if (!active) {
        p->look_ramp_dir_active[i] = 0;
        return 1.0f;
    }
    // The start time is taken once, in the first active frame, so the factor begins at 1 and grows
    // from there. Letting go for a single frame restarts it.
    if (!p->look_ramp_dir_active[i]) {
        p->look_ramp_dir_active[i] = 1;
        p->look_ramp_dir_times[i] = now;
    }
    return controls_look_acceleration(now - p->look_ramp_dir_times[i]);
}

void reset_ramp(player* p)
{
    for (uint8_t& a : p->look_ramp_dir_active) a = 0;
    p->look_ramp_start = 0.0f;
}

}  // namespace

float controls_look_acceleration(float held)
{
    // Rises in a straight line from 1 and stops at 3.25 after 0.4 seconds: 0.2 seconds held gives
    // 1 + 0.5 * 2.25 = 2.125.
    return std::min(1.0f + held / LOOK_RAMP_SECONDS * 2.25f, 3.25f);
}

bool player_is_at_monitor(const player* p)
{
    if (p == nullptr || p->used_object == OBJ_HANDLE_NONE) return false;
    const entity* used = entity_from_handle(p->used_object);
    return used != nullptr && used->cls != nullptr && used->cls->use_kind == OBJ_USE_MONITOR;
}

bool player_can_act(const player* p)
{
    const entity* e = p != nullptr ? player_get_entity(p) : nullptr;
    return e != nullptr && !entity_is_dead(e) && !(p->flags & PF_PLAYER_PAUSED) && !player_is_at_monitor(p);
}

namespace {

// Slow motion (powerup 3) held by another local player or a bot halves a quick spin.
bool multi_slowmo_held_by_other(const player* p)
{
    const entity* own = player_get_entity(p);
    // The player's own entity is left out, so a holder of slow motion spins at full speed unless
    // someone else holds it as well.
    for (const entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e))
        if (e != own && (entity_is_player(e) || e->bot != nullptr) && entity_powerup_active(e, 3)) return true;
    return false;
}

}  // namespace

// Leaves both rates as passed in when there is no gun or it has no first-person part, so callers
// start them at 1.
void player_gun_look_scale(gun* g, float* rate_x, float* rate_y)
{
    if (fpgun* fp = g != nullptr ? g->gun_get_fp_part() : nullptr) fp->gun_scale_look_rates(rate_x, rate_y);
}

namespace {

// The turret view's mouse smoothing: per axis the previous poll's count and output.
struct mouse_smoothing {
    float count = 0.0f;
    float output = 0.0f;
};
// Slot 0 is horizontal and slot 1 vertical. The state lasts between frames and is shared by the
// whole module rather than kept per player.
mouse_smoothing Turret_mouse[2];

float smooth_turret_axis(mouse_smoothing* slot, float count)
{
    const float before = slot->count;
    float out = count;
    if (count == 0.0f) {
        // A still mouse stops the output at once instead of letting it fade.
        out = 0.0f;
    } else if (std::fabs(count) <= 3.0f && std::fabs(before) <= 3.0f) {
        // A reversal drops the built-up output: after a count of 2, a count of -1 gives -0.25.
        if (before != 0.0f && (before > 0.0f) != (count > 0.0f)) {
            out = 0.25f * count;
        } else {
            // Small counts build on the previous output. From rest, 2 gives 0.5 * 2 = 1, another 2
            // keeps 1, and 3 then gives 1 + 0.25 * 3 = 1.75. Counts arrive as whole numbers, so
            // the exact comparisons hold; a falling count passes through unchanged.
            const float growth = std::fabs(count) - std::fabs(before);
            if (growth == 0.0f) out = slot->output;
            else if (growth == 1.0f) out = slot->output + 0.25f * count;
            else if (growth == 2.0f) out = slot->output + 0.5f * count;
            else if (growth == 3.0f) out = slot->output + 0.75f * count;
        }
    }
    slot->count = count;
    slot->output = out;
    return out;
}

// Mouse-style look: counts rather than stick positions.
void mouse_style_look(move_controls* rec, float h, float v, float sens_x, float sens_y, bool on_turret, bool emp)
{
    // The counts themselves are reversed and halved, because the accumulators filled below are not
    // touched by the later scaling of the rotation.
    if (emp) {
        h *= -0.5f;
        v *= -0.5f;
    }
    const float dt = Frametime;
    if (on_turret) {
        // Counts are movement per frame, so dividing by the frame time makes a rate: 1 count in
        // 0.1 seconds gives 0.5 before sensitivity. A frame time of 0 yields 0 instead of a
        // division by zero.
        rec->rotation.y = dt > 0.0f ? std::clamp(h / dt * 0.05f, -1.0f, 1.0f) * sens_x : 0.0f;
        rec->rotation.x = dt > 0.0f ? std::clamp(v / dt * 0.05f, -1.0f, 1.0f) * sens_y : 0.0f;
    } else if (rec->absolute_look) {
        // Absolute look stores angles, so the frame time does not enter: 10 counts at sensitivity
        // 1 add 0.5. Index 0 is vertical, 1 horizontal. The rates are zeroed so that the same
        // movement is not applied a second time.
        rec->look_accumulators[0] += sens_y * 0.05f * v;
        rec->look_accumulators[1] += sens_x * 0.05f * h;
        rec->rotation.x = rec->rotation.y = 0.0f;
    } else {
        constexpr float COUNT_SCALE = 1000.0f / 65536.0f;
        // The scale is about 0.01526, so 1 count at sensitivity 1 in a sixteenth of a second gives
        // 0.244 horizontally and, with the extra half, 0.122 vertically.
        rec->rotation.y = dt > 0.0f ? std::clamp(sens_x * h * COUNT_SCALE / dt, -1.0f, 1.0f) : 0.0f;
        rec->rotation.x = dt > 0.0f ? std::clamp(sens_y * v * COUNT_SCALE / dt * 0.5f, -1.0f, 1.0f) : 0.0f;
    }
}

bool emp_running(const player* p) { return timestamp_valid(p->emp_time) && !timestamp_elapsed(p->emp_time); }

}  // namespace

// Without this, the first small counts on a turret would build on output left over from an earlier
// use.
void controls_reset_turret_smoothing()
{
    for (mouse_smoothing& s : Turret_mouse) s = {};
}

// Builds movement and look in layers: stick values, then keys over them, then one look path out of
// mouse-style look, plain mouse counts or stick rates, and last inversion, the emp effect and the
// quick spin. The player may lack an entity, as with a free camera, but the player and the record
// must exist.
void player_read_movement(player* p, move_controls* rec)
{
    entity* e = player_get_entity(p);
    entity* host = e != nullptr ? entity_from_handle(e->head.host) : nullptr;
    const bool in_submarine = host != nullptr && entity_is_submarine(host);
    control_config* cfg = &p->settings.controls;
    const int controller = cfg->controller;
    const bool on_turret = (p->flags & PF_PLAYER_ON_TURRET) != 0;
    const bool networked = netgame_is_networked();
    float look_h = 0, look_v = 0, move_h = 0, move_v = 0;
    if (controller >= 0) {
        look_h = joy_axis_value_of(controller, JOY_FN_LOOK_H);
        look_v = joy_axis_value_of(controller, JOY_FN_LOOK_V);
        move_h = joy_axis_value_of(controller, JOY_FN_MOVE_H);
        move_v = joy_axis_value_of(controller, JOY_FN_MOVE_V);
    }
    int mouse_dx = 0, mouse_dy = 0, wheel = 0;
    mouse_get_delta(&mouse_dx, &mouse_dy, &wheel);
    // The device's counts as they come: a mouse moved toward the player (down) looks down.
    float count_x = static_cast<float>(mouse_dx), count_y = static_cast<float>(mouse_dy);
    if (on_turret) {
        // The smoothing compares with the previous call, so each axis must be fed exactly once per
        // reading.
        count_x = smooth_turret_axis(&Turret_mouse[0], count_x) * 0.35f;
        count_y = smooth_turret_axis(&Turret_mouse[1], count_y) * 0.35f;
    }
    const bool freelook = p->camera != nullptr && camera_get_mode(p->camera) == CAMERA_FREELOOK;

    // Both keys of a pair down keep the stick value.
    const bool fwd = down(p, CONTROL_MOVE_FORWARD), back = down(p, CONTROL_MOVE_BACK);
    // Forward is negative here, as on the stick, and the sign is flipped when the record is
    // filled: the forward key gives -1 and so a movement z of +1.
    if (fwd != back) move_v = fwd ? -1.0f : 1.0f;
    const bool left = down(p, CONTROL_SLIDE_LEFT), right = down(p, CONTROL_SLIDE_RIGHT);
    if (left != right) move_h = left ? -1.0f : 1.0f;
    rec->movement = {move_h, 0.0f, -move_v};
    // Vertical movement needs the held mode, which rewrite_trigger_modes sets for swimming,
    // climbing, flying and vehicles. In the on-press mode the same key is left to
    // player_handle_action as a jump.
    if (down(p, CONTROL_JUMP) && (mode_of(p, CONTROL_JUMP) == CONTROL_MODE_HELD || freelook)) rec->movement.y += 1.0f;
    const bool underwater = e != nullptr && (e->entity_flags & EF_EYE_UNDER_LIQUID);
    // Crouch and, under water, the grenade key share one condition, so both together still
    // subtract 1. Jump and crouch together cancel to 0.
    if ((down(p, CONTROL_CROUCH) && (mode_of(p, CONTROL_CROUCH) == CONTROL_MODE_HELD || freelook)) ||
        (underwater && down(p, CONTROL_GRENADE_THROW) && (mode_of(p, CONTROL_GRENADE_THROW) == CONTROL_MODE_HELD || freelook)))
        rec->movement.y -= 1.0f;
    const bool emp = emp_running(p);
    if (emp) {
        rec->movement.x *= -0.5f;
        rec->movement.z *= -0.5f;
    }

    // Set by any look key, even when two opposite keys cancel out, and it shuts out both mouse
    // paths for the frame.
    bool key_look = false;
    if (down(p, CONTROL_LOOK_UP)) look_v += 1.0f, key_look = true;
    if (down(p, CONTROL_LOOK_DOWN)) look_v -= 1.0f, key_look = true;
    if (down(p, CONTROL_TURN_RIGHT)) look_h += 1.0f, key_look = true;
    if (down(p, CONTROL_TURN_LEFT)) look_h -= 1.0f, key_look = true;
    float scale_x = 1.0f, scale_y = 1.0f;
    if (e != nullptr && e->current_gun != nullptr) player_gun_look_scale(e->current_gun, &scale_x, &scale_y);
    const float slowdown = p->autoaim_slowdown;
    const float rate_x = cfg->sensitivity[0], rate_y = cfg->sensitivity[1];
    const float mouse_x = cfg->sensitivity[2], mouse_y = cfg->sensitivity[3];

    bool mouse_style = false;
    if (!key_look && (networked || !on_turret)) {
        // Without a controller the stick values are 0, and the mouse counts take their place.
        if (controller < 0) {
            look_h = count_x;
            look_v = count_y;
        }
        if (joy_axis_is_trackball(controller, JOY_FN_LOOK_H) && joy_axis_is_trackball(controller, JOY_FN_LOOK_V)) {
            const float sx = controller < 0 ? mouse_x : joy_get_sensitivity(controller, 0);
            const float sy = controller < 0 ? mouse_y : joy_get_sensitivity(controller, 1);
            float v = look_v;
            // Inversion has to happen before the counts reach the accumulators, since the sign
            // change near the end reaches just the rotation. byte_c is the setting that
            // invert_look_handler writes.
            if (cfg->byte_c && (on_turret || rec->absolute_look)) v = -v;
            mouse_style_look(rec, look_h, v, sx * scale_x * slowdown, sy * scale_y * slowdown, on_turret, emp);
            // The counts are used up. Zeroing them keeps the stick path below from adding rotation
            // and lets its ramps fall back to rest.
            look_h = look_v = 0.0f;
            mouse_style = true;
        }
    }
    // Takes the mouse where the mouse-style path was passed over, such as on a turret outside a
    // networked game. The counts go in without the frame time, the slowdown or the ramps.
    const bool mouse_moved = !mouse_style && !key_look && (count_x != 0.0f || count_y != 0.0f);
    if (mouse_moved) {
        look_h = count_x;
        look_v = count_y;
        rec->rotation.x = scale_y * mouse_y * look_v;
        rec->rotation.y = scale_x * mouse_x * look_h;
    } else {
        look_h = std::clamp(look_h, -1.0f, 1.0f);
        const bool sub_mouse = mouse_style && in_submarine;
        if (!sub_mouse) {
            rec->rotation.x = rate_y * scale_y * look_v * slowdown;
            rec->rotation.y = rate_x * scale_x * look_h * slowdown;
        }
        if (sub_mouse) {
            // Mouse-style look in a submarine keeps its rates unaccelerated.
        } else if (Old_style_controls || slowdown < 1.0f || in_submarine) {
            // Full deflection gives 1.67 and half deflection 1 + 0.67 * 0.25 = 1.1675; the inner
            // limit keeps a diagonal from going beyond 1.67.
            const float f = 1.0f + 0.67f * std::min(look_h * look_h + look_v * look_v, 1.0f);
            rec->rotation.x *= f;
            rec->rotation.y *= f;
            // Leaving the slowdown then starts the ramp from 1 rather than from time that ran
            // before it.
            if (!Old_style_controls && slowdown < 1.0f) reset_ramp(p);
        } else {
            const float now = game_seconds();
            const float magnitude = std::sqrt(look_h * look_h + look_v * look_v);
            const bool strong = magnitude > 0.95f;
            // The four direction clocks are updated before the choice below, so they keep their
            // start times while the stick wavers around full deflection.
            const float right = ramp_factor(p, 0, strong && look_h > 0.6f, now);
            const float left = ramp_factor(p, 1, strong && look_h < -0.6f, now);
            const float lower = ramp_factor(p, 2, strong && look_v < -0.6f, now);
            const float upper = ramp_factor(p, 3, strong && look_v > 0.6f, now);
            // At full deflection both axes share one clock, which keeps a diagonal's direction
            // steady. Just under it, each direction has its own: at 0.97 to the right, held 0.2
            // seconds, the horizontal rate is multiplied by 2.125 and the vertical rate by 1.
            if (magnitude >= 1.0f) {
                if (p->look_ramp_start <= 0.0f) p->look_ramp_start = now;
                const float f = controls_look_acceleration(now - p->look_ramp_start);
                rec->rotation.x *= f;
                rec->rotation.y *= f;
            } else {
                p->look_ramp_start = 0.0f;
                rec->rotation.y *= right * left;
                rec->rotation.x *= lower * upper;
            }
        }
    }
    rec->rotation.z = 0.0f;
    if (cfg->byte_c) rec->rotation.x = -rec->rotation.x;
    if (emp) {
        rec->rotation.x *= -0.5f;
        rec->rotation.y *= -0.5f;
    }

    if (p->spin_remaining > 0.0f && e != nullptr) {
        // spin_remaining counts down from 1, a half turn. A frame of 0.05 seconds takes 0.2 of it,
        // or 36 degrees, so the spin lasts 0.25 seconds, and twice that when halved.
        float step = SPIN_RATE * Frametime;
        if (emp || (Multiplayer_active && multi_slowmo_held_by_other(p))) step *= 0.5f;
        // A float residue left by the steps belongs to this one.
        if (p->spin_remaining - step < 1e-4f) step = p->spin_remaining;
        p->spin_remaining -= step;
        float pitch, bank, heading;
        matrix_get_angles(&e->head.orientation, &pitch, &bank, &heading);
        // The heading is written to the entity's orientation, its physics and its view angles so
        // that the three agree. The player's own turn rate is dropped for the frame, leaving the
        // spin to set the pace.
        heading += (p->spin_right ? 1.0f : -1.0f) * step * PI;
        matrix_from_angles(&e->head.orientation, pitch, bank, heading);
        e->head.physics.orientation = e->head.orientation;
        e->view_angles.y = heading;
        rec->rotation.y = 0.0f;
    }
    // Outside a networked game a turret is turned by the rates alone, so no angles may be left for
    // the body to take up.
    if (!networked && on_turret) rec->look_accumulators[0] = rec->look_accumulators[1] = 0.0f;
    // Last_input_was_kbm is updated after this reading, so it still describes an earlier frame.
    // With keyboard or mouse in use the sway target is left as it was.
    if (!mouse_moved && !Last_input_was_kbm) {
        p->fp_sway_target[0] = look_v * 0.02617994f;
        p->fp_sway_target[1] = look_h * -0.05235988f;
    }
    // Taken last, so these include the emp effect, and a quick spin shows no turning.
    p->strafe_input = rec->movement.x;
    p->turn_input = rec->rotation.y;
}

void player_handle_fire(player* p, int32_t trigger, bool pressed)
{
    if (p == nullptr || trigger < 0 || trigger > 1) return;
    if ((p->flags & PF_PLAYER_ON_TURRET) && p->vehicle_use.turret_kind == 0) return;
    entity* e = player_get_entity(p);
    if (e == nullptr) {
        // Without an entity, a trigger press is a request to respawn and a release means nothing.
        if (!pressed) return;
        if (Multiplayer_active && trigger == 0) {
            const bool waiting = (p->flags & PF_PLAYER_WAIT_RESPAWN) != 0;
            // A player already waiting can ask again only in an arena that is not in intermission.
            if (p->respawn_time > 1.0f && (!waiting || (multi_is_arena() && !arena_in_intermission())))
                multi_request_respawn(p);
        } else if (netgame_is_networked() && p == Main_player) {
            netgame_request_respawn();
        }
        return;
    }
    gun* g = e->current_gun;
    if (g == nullptr) return;
    // read_controls reports a release in every frame the trigger is up, so this drops those for a
    // gun that is not firing.
    if (!pressed && !g->gun_is_firing(trigger)) return;
    if ((e->head.flags & OF_HIDDEN) || entity_is_dead(e) || (entity_weapon_holstered(e) && !entity_is_in_vehicle(e)))
        return;
    // The delay holds back releases as well as presses. Once elapsed, the stamp is cleared so
    // later calls skip the test.
    if (timestamp_valid(p->refire_time)) {
        if (!timestamp_elapsed(p->refire_time)) return;
        timestamp_invalidate(p->refire_time);
    }
    // Just the press is refused, so a gun that was firing when the eye went under can still be
    // told to stop.
    if (pressed && (e->entity_flags & EF_EYE_UNDER_LIQUID) && !g->gun_class_has_flag(GUN_CLASS_UNDERWATER)) {
        player_negative_beep();
        return;
    }
    if (trigger == 1) p->flags |= PF_PLAYER_LAST_FIRE_SECONDARY;
    else p->flags &= ~PF_PLAYER_LAST_FIRE_SECONDARY;
    if (pressed) g->gun_fire_pressed(trigger);
    else g->gun_fire_released(trigger);
}

void player_crouch(player* p)
{
    entity* e = player_get_entity(p);
    if (e == nullptr || entity_is_crouching(e)) return;
    entity_crouch(e);
    p->crouched = 1;
}

// A stand-up by any movement mode ends the held crouch.
void player_clear_crouch_held(player* p)
{
    if (p != nullptr) p->crouched = 0;
}

void player_uncrouch(player* p)
{
    entity* e = player_get_entity(p);
    if (e == nullptr) return;
    // A stand-up can be refused. The player then stays marked as crouched, and crouch_and_climb
    // tries again in later frames while the key is up.
    if (entity_stand_up(e)) p->crouched = 0;
}

// pressed is false for the later frames of a held action, so cases meant to happen once test it,
// while others pass it on. The network hook gets the action before any entity is looked at and can
// consume it.
void player_handle_action(player* p, int32_t action, bool pressed)
{
    if (p == nullptr) return;
    if ((p->flags & PF_PLAYER_ON_TURRET) && p->vehicle_use.turret_kind == 0) return;
    if (netgame_action_hook(p, action)) return;
    entity* e = player_get_entity(p);
    gun* g = e != nullptr ? e->current_gun : nullptr;
    const bool crouch_toggle = p->settings.options[PLAYER_OPTION_CROUCH_TOGGLE] != 0;
    switch (action) {
    case CONTROL_USE:
        if (!pressed || player_try_use(p)) break;
        // In multiplayer the use key falls back to a reload when there was nothing to use; the
        // beep means that neither worked.
        if (Multiplayer_active && g != nullptr && player_can_act(p) && g->gun_reload(2)) break;
        player_negative_beep();
        break;
    case CONTROL_NEXT_WEAPON:
    case CONTROL_PREV_WEAPON:
        if (pressed && g != nullptr && e->head.host == -1 && !down(p, CONTROL_FIRE_PRIMARY) &&
            !down(p, CONTROL_FIRE_SECONDARY) && !entity_weapon_holstered(e) && !g->gun_has_flag(0, 1) &&
            !p->weapon_strip_open && !entity_is_in_vehicle(e) && !player_is_at_monitor(p))
            player_open_weapon_strip(p);
        break;
    case CONTROL_GRENADE_THROW: {
        // Under water and in a submarine this key moves the player down instead, through
        // player_read_movement.
        if (e == nullptr || (e->entity_flags & EF_EYE_UNDER_LIQUID)) break;
        entity* host = entity_from_handle(e->head.host);
        if (host != nullptr && entity_is_submarine(host)) break;
        // In a mech the button goes to the mech's gun. The player's own item is used just on foot,
        // and on the press alone.
        gun* thrower = host != nullptr && entity_is_mech(host) ? host->current_gun : g;
        if (thrower != nullptr) thrower->gun_special_button(1, pressed);
        if (host == nullptr && pressed && !entity_is_dead(e)) player_use_item(p);
        break;
    }
    case CONTROL_NEXT_GRENADE:
    case CONTROL_PREV_GRENADE:
        if (pressed && e != nullptr && e->head.host == -1) player_cycle_item(p, action == CONTROL_PREV_GRENADE);
        break;
    case CONTROL_JUMP:
        if (g != nullptr) g->gun_special_button(0, pressed);
        if (player_can_act(p) && !key_is_down(KEY_GRAVE)) entity_jump(e, nullptr);
        break;
    case CONTROL_CROUCH:
        // This is the toggle variant. Crouching by holding the key is handled in crouch_and_climb,
        // which looks at the key directly.
        if (!crouch_toggle || !pressed || e == nullptr) break;
        if (entity_is_crouching(e)) player_uncrouch(p);
        else player_crouch(p);
        break;
    case CONTROL_RELOAD:
        if (!pressed) break;
        if (g == nullptr || !g->gun_reload(2)) player_negative_beep();
        break;
    case CONTROL_QUICK_SPIN:
        if (!pressed) break;
        if (e != nullptr && entity_is_in_vehicle(e)) player_negative_beep();
        else if (p->spin_remaining <= 0.0f && e != nullptr) {
            p->spin_remaining = 1.0f;
            p->spin_right = e->turn_input.y > 0.0f;
        }
        break;
    case CONTROL_OBJECTIVES:
        if (Multiplayer_active) {
            // Opening belongs to the press, while the hold call runs in each frame the action is
            // reported.
            if (pressed) multi_press_scoreboard(p);
            multi_hold_scoreboard(p);
        } else {
            if (pressed) objective_show_screen(p);
            objective_hold_screen(p);
        }
        break;
    case CONTROL_NIGHT_VISION:
        if (!pressed || e == nullptr || (e->entity_flags & EF_EYE_UNDER_LIQUID) || e->head.host != -1) break;
        if (g == nullptr || !g->gun_has_flag(0, 1)) item_toggle_night_vision(e->head.handle);
        break;
    case CONTROL_UNUSED:
        if (pressed && !Multiplayer_active) gameplay_pause(PAUSE_KIND_KEY);
        break;
    default:
        if (action >= CONTROL_WEAPON_FIRST && action <= CONTROL_WEAPON_LAST && pressed && e != nullptr &&
            e->head.host == -1 && !player_select_weapon_by_number(p, action))
            player_negative_beep();
        break;
    }
}

namespace {

// Actions 2-42 by their trigger modes, then the two triggers.
void read_controls(player* p, entity* e, move_controls* rec)
{
    control_config* cfg = &p->settings.controls;
    if (!gameplay_is_paused()) {
        // Cleared for the main player alone, so devices used by other local players read after it
        // in the same frame add to the flags.
        if (p == Main_player) Kbm_used_this_frame = Joy_used_this_frame = 0;
        if (e != nullptr && !entity_is_dead(e)) {
            entity* host = entity_from_handle(e->head.host);
            // With the primary trigger up, both of the vehicle gun's triggers are released,
            // whatever the secondary is doing.
            if (host != nullptr && host->current_gun != nullptr && !down(p, CONTROL_FIRE_PRIMARY)) {
                host->current_gun->gun_fire_released(0);
                host->current_gun->gun_fire_released(1);
            }
            // Movement is read before the actions, so a quick spin requested below begins turning
            // in the next frame.
            if (rec != nullptr) player_read_movement(p, rec);
        }
        for (int action = CONTROL_USE; action < CONTROL_ACTIONS; ++action) {
            bool went = false;
            if (control_test_by_mode(cfg, action, &went, nullptr)) player_handle_action(p, action, went);
        }
        if (!p->weapon_strip_open && !player_is_at_monitor(p))
            for (int32_t trigger = 0; trigger < 2; ++trigger) {
                // A held trigger is pressed again every frame: the gun's family decides what that
                // means (one shot a press, or automatic fire for as long as it is held).
                if (control_test_by_mode(cfg, trigger, nullptr, nullptr)) {
                    if (!netgame_action_hook(p, trigger)) player_handle_fire(p, trigger, true);
                } else if (!netgame_is_networked()) {
                    player_handle_fire(p, trigger, false);
                }
            }
        // Keyboard and mouse win when both kinds were used; a frame without input keeps the last
        // answer.
        if (Kbm_used_this_frame) Last_input_was_kbm = 1;
        else if (Joy_used_this_frame) Last_input_was_kbm = 0;
    } else if (!Multiplayer_active) {
        // While paused, a single-player game reads just this one row, and a fresh press is needed,
        // so a key still held from pausing does not unpause at once.
        bool went = false;
        if (control_test_by_mode(cfg, CONTROL_UNUSED, &went, nullptr) && went) gameplay_unpause(true);
    }
    if (gamestate_is_playing()) player_pause_keys(p);
}

// The trigger modes some movement modes need for one frame.
void rewrite_trigger_modes(player* p, entity* e, entity* host)
{
    control_config* cfg = &p->settings.controls;
    // These are references into the player's live settings, so the change is seen by each later
    // read of the rows until restore_trigger_modes runs.
    int32_t& jump = cfg->rows[CONTROL_JUMP].mode;
    int32_t& crouch = cfg->rows[CONTROL_CROUCH].mode;
    int32_t& grenade = cfg->rows[CONTROL_GRENADE_THROW].mode;
    if (host != nullptr) {
        jump = crouch = CONTROL_MODE_HELD;
        if (entity_is_submarine(host)) grenade = CONTROL_MODE_HELD;
    } else if (e != nullptr) {
        const bool underwater = (e->entity_flags & EF_EYE_UNDER_LIQUID) != 0;
        if (underwater || entity_is_climbing(e) || entity_is_flying(e)) jump = CONTROL_MODE_HELD;
        if (entity_is_swimming(e) || entity_is_climbing(e)) crouch = CONTROL_MODE_HELD;
        if (underwater) grenade = CONTROL_MODE_HELD;
    }
}

void restore_trigger_modes(player* p)
{
    control_config* cfg = &p->settings.controls;
    // Fixed values are written, not the ones found before the rewrite, so a jump mode set
    // elsewhere does not outlast the frame.
    cfg->rows[CONTROL_JUMP].mode = CONTROL_MODE_ON_PRESS;
    if (p->settings.options[PLAYER_OPTION_CROUCH_TOGGLE]) {
        cfg->rows[CONTROL_CROUCH].mode = CONTROL_MODE_ON_PRESS;
    } else {
        cfg->rows[CONTROL_CROUCH].mode = CONTROL_MODE_HELD;
        cfg->rows[CONTROL_GRENADE_THROW].mode = CONTROL_MODE_ON_PRESS;
    }
}

// Keeps the sign, so that limits below zero still hold.
float wrap_angle(float a) { return std::fmod(a, 2.0f * PI); }

// Stamps, climbing and the held crouch after the record is read.
void crouch_and_climb(player* p, entity* e, const move_controls* rec, bool paused)
{
    const float now = game_seconds();
    // The record is already cleared for a paused player, so input made then does not count as
    // having moved or turned.
    if (rec->movement.x != 0.0f || rec->movement.y != 0.0f || rec->movement.z != 0.0f) entity_mark_moved(e);
    // The accumulators are tested too because absolute mouse look leaves the rotation at 0.
    if (rec->rotation.x != 0.0f || rec->rotation.y != 0.0f || rec->look_accumulators[0] != 0.0f ||
        rec->look_accumulators[1] != 0.0f)
        e->ai.last_turn_time = now;
    // Climbing follows the region under the entity's position: leaving it ends the climb, and
    // entering it starts one from walking, swimming or falling, but not from another mode such as
    // flying.
    const level_climb_region* region = level_find_climbing_region(&e->head.position);
    if (region == nullptr) {
        if (entity_is_climbing(e)) entity_reset_movemode(e);
    } else if (!entity_is_climbing(e) && (entity_is_walking(e) || entity_is_swimming(e) || entity_is_falling(e))) {
        entity_enter_climb(e, region, region->type, &region->orientation);
    }
    const bool crouch_toggle = p->settings.options[PLAYER_OPTION_CROUCH_TOGGLE] != 0;
    // Hold-to-crouch applies while walking. The other modes read the same key as downward
    // movement.
    if (!crouch_toggle && !paused && entity_is_walking(e)) {
        if (down(p, CONTROL_CROUCH) && player_can_act(p) && !entity_is_on_turret(e) && !entity_is_in_vehicle(e))
            player_crouch(p);
        else if (!down(p, CONTROL_CROUCH) && entity_is_crouching(e))
            player_uncrouch(p);
    }
    entity* host = entity_from_handle(e->head.host);
    if (!paused && host != nullptr && host->current_gun != nullptr && !down(p, CONTROL_FIRE_PRIMARY) &&
        obj_is_player_controlled(&host->head)) {
        host->current_gun->gun_fire_released(0);
        host->current_gun->gun_fire_released(1);
    }
}

}  // namespace

void player_pause_keys(player* p)
{
    if (p == nullptr || Gameplay_first_frame) return;
    // A blackout in progress blocks pausing, unless it is running in reverse.
    if (p->blackout_progress > 0.0f && !(p->flags & PF_PLAYER_BLACKOUT_REVERSE)) return;
    const int32_t controller = p->settings.controls.controller;
    // The keyboard's pause and menu keys belong to the main player; other local players need their
    // own controller.
    const bool main = p == Main_player;
    const bool pad = controller >= 0;
    if ((pad && ctrl_button_pressed(controller, MENU_BUTTON_PAUSE, true)) || (main && key_went_down(KEY_PAUSE))) {
        if (!gameplay_is_paused()) {
            if (Multiplayer_active) Pause_owner = controller;
            gameplay_pause(PAUSE_KIND_KEY);
        } else if (!Multiplayer_active || Pause_owner == controller) {
            gameplay_unpause(true);
            Pause_owner = -1;
        }
        // Returning here keeps a menu press in the same frame from also pushing the pause menu.
        return;
    }
    if ((pad && ctrl_button_pressed(controller, MENU_BUTTON_MENU, true)) || (main && key_went_down(KEY_ESCAPE))) {
        const entity* e = player_get_entity(p);
        const bool alive = e != nullptr && !entity_is_dead(e);
        const bool owned_by_other = Pause_owner >= 0 && Pause_owner != controller;
        // A dead player can open the menu in multiplayer but not in single player, and no one can
        // during a cutscene or while another controller holds the pause.
        if ((alive || Multiplayer_active) && !owned_by_other && !cutscene_is_playing()) {
            menu_set_stats_player(p);
            // The menu learns its player here; the state below gets the under-a-menu argument, so
            // that the menu's keys do not also drive the player.
            Menu_pause_player = p->local_index;
            gamestate_push(GS_PAUSE, 1, 1);
        }
    }
}

void player_do_controls(player* p)
{
    if (p == nullptr) return;
    player_camera* cam = p->camera;
    const int32_t camera_mode = camera_get_mode(cam);
    if (camera_mode == CAMERA_FREELOOK) {
        // A freelook camera takes the whole reading: no actions or triggers are dispatched and the
        // entity's inputs are not written.
        player_read_movement(p, &cam->controls);
        if (gamestate_is_playing()) player_pause_keys(p);
        return;
    }
    entity* e = player_get_entity(p);
    entity* host = e != nullptr ? entity_from_handle(e->head.host) : nullptr;
    move_controls body{};
    // The player's body and the vehicles it drives take mouse look as angles, a submarine as rates.
    body.absolute_look = host == nullptr || !entity_is_submarine(host);
    const bool camera_record = camera_mode == CAMERA_FREE;
    // The record is null when there is neither a free camera nor an entity. Actions and triggers
    // are still read then, which is how a dead player's fire press reaches the respawn request.
    move_controls* rec = camera_record ? &cam->controls : (e != nullptr ? &body : nullptr);
    // The camera's record lasts between frames and the accumulators are added to, so old angles
    // would be counted again without this; the body's record starts empty.
    if (camera_record) move_controls_clear(rec);

    rewrite_trigger_modes(p, e, host);
    read_controls(p, e, rec);
    restore_trigger_modes(p);
    const bool paused = (p->flags & PF_PLAYER_PAUSED) != 0;
    // Cleared after the reading, so a paused player's actions are still dispatched but nothing
    // moves or turns.
    if (paused && rec != nullptr) move_controls_clear(rec);

    if ((p->flags & PF_PLAYER_ON_TURRET) && rec != nullptr) {
        // The wrap keeps negative angles negative: with limits of -1 and 1, an angle of -0.5
        // stays, where a wrap into 0 to 6.28 would make it 5.78 and clamp it to 1. From 0.2, a
        // frame of 0.05 seconds at rate 2 and full input gives 0.1.
        p->turret_pitch = std::clamp(wrap_angle(p->turret_pitch - Frametime * p->turret_pitch_rate * rec->rotation.x),
                                     p->turret_pitch_min, p->turret_pitch_max);
        p->turret_yaw = std::clamp(wrap_angle(p->turret_yaw + Frametime * p->turret_yaw_rate * rec->rotation.y),
                                   p->turret_yaw_min, p->turret_yaw_max);
    }
    if (e == nullptr) return;
    e->head.flags &= ~OF_KEEP_ORIENTATION;
    if (p->weapon_strip_open) hud_cycle_weapon_strip(p, !gamestate_is_playing() || gameplay_is_paused());
    if (rec == &body) {
        // A driver's input goes to the vehicle, not to the driver. With the free camera neither
        // gets any, because the record is then not the body's.
        entity* target = host != nullptr ? host : e;
        target->turn_input = body.rotation;
        target->move_input = body.movement;
        entity_motion* m = entity_motion_of(target);
        // Rates replace last frame's, but these are amounts of angle still to be turned, so they
        // are added to what is pending.
        m->pending_turn.x += body.look_accumulators[0];
        m->pending_turn.y += body.look_accumulators[1];
    }
    crouch_and_climb(p, e, rec != nullptr ? rec : &body, paused);
    // Sampling comes after the entity and crouch_and_climb have used the record, since it is
    // emptied straight afterwards.
    if (netgame_is_networked() && rec != nullptr) {
        netgame_sample_move(rec);
        move_controls_clear(rec);
    }
}

namespace {
// The main player's invert-look setting: "invert_look 1" or "0" sets it, no argument toggles it.
// The choice is kept for the spawns to come: the start-up script runs before the controls are set up.
void invert_look_handler()
{
    if (!Console_run) return;
    const bool given = (console_get_arg(CONSOLE_ARG_INT | CONSOLE_ARG_NONE) & CONSOLE_ARG_INT) != 0;
    // Before the main player exists the stored choice stands in, so a toggle works during
    // start-up; a choice below 0 reads as not inverted.
    const bool current = Main_player != nullptr ? Main_player->settings.controls.byte_c != 0 : Player_invert_look_choice > 0;
    const bool invert = given ? Console_arg_int != 0 : !current;
    Player_invert_look_choice = invert ? 1 : 0;
    if (Main_player != nullptr) Main_player->settings.controls.byte_c = invert ? 1 : 0;
    console_printf(invert ? "Look inverted" : "Look not inverted");
}
}  // namespace
CONSOLE_COMMAND(Cmd_invert_look, "invert_look", "Sets or toggles the inverted vertical look", invert_look_handler);

bool binding_action_down(control_config* config, int action, bool* went_down)
{
    if (went_down) *went_down = false;
    // Uses the plain held state, so the row's trigger mode has no effect on the answer.
    return control_is_down(config, action, nullptr, nullptr);
}
