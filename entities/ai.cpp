// The AI state machine: who thinks, one think, the mode switch and the rules for changing
// modes, and the waiting and returning-home behaviours every other mode falls back to.
#include "entities/ai.h"

#include <chrono>
#include <cmath>

#include "core/random.h"
#include "core/timer.h"
#include "core/vector.h"
#include "entities/ai_flee.h"
#include "entities/ai_scripted.h"
#include "entities/ai_seams.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/persona.h"
#include "multiplayer/multi.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon.h"
#include "world/room.h"

// Runs one think for an entity: last frame's inputs are cleared, the current mode's code asks for
// movement, and the result is converted and clamped for the rest of the game to use. Waiting and
// going home are handled here, while the other modes go to ai_mode_handler. ai_reset chooses a
// mode from the entity's defaults, ai_set_mode switches to it after cleaning up the old one, and
// ai_path_finished decides what follows when a route ends. Multiplayer takes its own branch in
// each of these three.
int64_t Ai_think_total;

namespace {

bool networked() { return netgame_is_networked(); }

void clamp_unit(float& v) { v = v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v; }

// Undoes what the mode being left may still hold: cover, a navigation node or the looking-around
// flag. It reads ai_submode to recognise cover (combat submode 10), so it has to run before the
// submode is overwritten.
void mode_exit(entity* e, int32_t leaving)
{
    switch (leaving) {
    case AI_WAIT: e->entity_flags2 &= ~EF2_LOOKING_AROUND; break;
    case AI_COMBAT:
        if (e->ai_submode == 10) ai_leave_cover(e);
        break;
    case AI_WAYPOINTS:
        e->ai_flags &= ~AIF_WAYPOINT_WAIT;
        e->entity_flags2 &= ~EF2_LOOKING_AROUND;
        break;
    case AI_FLEE:
        ai_release_nav_node(e);
        entity_release_node(e);
        break;
    default: break;
    }
}

// Modes outside AI_WAIT to AI_BOT, and mode 8 within that range, have no code to run; ai_run_mode
// turns an entity found in one of them inactive.
bool has_handler(int32_t mode) { return mode >= AI_WAIT && mode <= AI_BOT && mode != 8; }

}  // namespace

// Players, player-controlled objects and the dead are ruled out first, so EF2_ALWAYS_SIMULATE
// can't bring them back. For the others that flag replaces the need for a room and the collidable
// flag.
bool ai_entity_thinks(const entity* e)
{
    if ((e->head.flags & OF_PLAYER) || obj_is_player_controlled(&e->head) || entity_is_dead(e)) return false;
    return (e->entity_flags2 & EF2_ALWAYS_SIMULATE) || (e->head.room != nullptr && (e->head.flags & OF_COLLIDABLE));
}

// Returns the nanoseconds this think took and adds them to the running total; a deleted entity
// costs 0 and is left untouched.
int64_t ai_think(entity* e)
{
    if (e->head.flags & OF_DELETED) return 0;
    const auto start = std::chrono::steady_clock::now();
    ai_think_entity(e);
    const int64_t spent =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    Ai_think_total += spent;
    return spent;
}

void ai_think_entity(entity* e)
{
    // The mode must be settled before ai_run_mode, which would otherwise act on an unset one.
    if (e->ai_mode == AI_UNSET) ai_reset(e, 0);
    // Inputs don't carry over: a mode has to ask again on every think, or the entity stops moving
    // and turning.
    e->move_input = {0, 0, 0};
    e->turn_input = {0, 0, 0};
    e->buttons[0] = e->buttons[1] = e->buttons[2] = 0;
    e->ai_move_request = {0, 0, 0};
    e->entity_flags4 &= ~EF4_FIRED_THIS_FRAME;
    ai_run_mode(e);
    // A request longer than about 0.003 is turned by the transposed orientation into the entity's
    // own axes and replaces move_input. A smaller one is ignored, leaving whatever the mode wrote
    // to move_input directly.
    if (vector_length_squared(&e->ai_move_request) > 0.00001f)
        vector_mul_matrix_transpose(&e->ai_move_request, &e->move_input, &e->head.orientation);
    clamp_unit(e->move_input.x);
    clamp_unit(e->move_input.y);
    clamp_unit(e->move_input.z);
    entity_update_posture(e);
    // The flag was cleared before the mode ran, so it is set now only if a shot was made during
    // this think; otherwise the gun is told to stop.
    if (e->current_gun != nullptr && !(e->entity_flags4 & EF4_FIRED_THIS_FRAME)) entity_stop_firing(e);
    ai_corpse_check(e);
    if (e->ai.squad_count > 0) ai_squad_chatter(e);
    if (e->ai_mode == AI_INACTIVE && !obj_is_player_controlled(&e->head)) entity_stop_firing(e);
}

void ai_run_mode(entity* e)
{
    if (e->ai_flags & AIF_RETRY_NAMED_PATH) ai_retry_named_path(e);
    entity_delayed_voice_check(e);
    // Read after the path retry and the voice check, so a mode change made by either takes effect
    // in this same think. Both also run for inactive entities.
    const int32_t mode = e->ai_mode;
    if (mode == AI_INACTIVE) return;
    if (!has_handler(mode)) {
        ai_set_mode(e, AI_INACTIVE);
        return;
    }
    switch (mode) {
    case AI_WAIT: ai_wait_think(e); break;
    case AI_HOME: ai_home_think(e); break;
    default: ai_mode_handler(e, mode); break;
    }
}

// Leaves ai_submode alone, so callers set the mode first and the submode second; the other way
// round, mode_exit would miss an entity in cover. In multiplayer, combat becomes AI_BOT with an
// empty path, and no exit cleanup is done.
void ai_set_mode(entity* e, int32_t mode)
{
    if (multi_game_active()) {
        e->ai_flags &= ~(0x2000u | 0x4000u | 0x8000u);
        if (mode == AI_COMBAT) {
            ai_clear_path(e);
            mode = AI_BOT;
        }
        e->ai_mode = mode;
        return;
    }
    if (mode != AI_WAIT && mode != AI_COMBAT) e->ai_flags &= ~AIF_HOLD_BEFORE_COVER;
    // Has to come before ai_mode is overwritten, since it depends on the mode the entity is coming
    // from.
    if (mode == AI_LOOK_AT && e->ai_mode == AI_INACTIVE) e->entity_flags4 |= EF4_BACK_TO_INACTIVE;
    mode_exit(e, e->ai_mode);
    e->ai_mode = mode;
}

void ai_leave_mode(entity* e) { mode_exit(e, e->ai_mode); }

// With force at 1, an entity in combat cover leaves it properly before the submode changes; with
// any other value the number is simply replaced.
void ai_set_submode(entity* e, int32_t submode, uint8_t force)
{
    if (force == 1 && e->ai_mode == AI_COMBAT && e->ai_submode == 10) ai_leave_cover(e);
    e->ai_submode = submode;
}

// Only stores the choice; the entity changes over when ai_reset next reads it.
void ai_set_default_mode(entity* e, int32_t mode, int32_t submode)
{
    e->ai_default_mode = mode;
    e->ai_default_submode = submode;
}

// The first match wins: multiplayer, companion, waypoints, going home, then the plain default.
// Passing 1 for force skips going home, so an entity that waits by default starts waiting where it
// stands.
void ai_reset(entity* e, int32_t force)
{
    if (e == nullptr) return;
    if (e->ai_mode == AI_UNSET) {
        // A fresh record is zeroed, and a zero deadline reads as due.
        timestamp_invalidate(e->ai.mode_timer);
        timestamp_invalidate(e->ai.submode_timer);
        timestamp_invalidate(e->ai.resume_path_timer);
        timestamp_invalidate(e->ai.scan_timer);
        timestamp_invalidate(e->ai.visibility_timer);
        timestamp_invalidate(e->ai.turret_sweep_timer);
        timestamp_invalidate(e->ai.flinch_timer);
    }
    if (multi_game_active()) {
        ai_reset_for_game_type(e);
        return;
    }
    if (entity_is_companion(e)) {
        ai_set_mode(e, AI_FOLLOW_PLAYER);
        ai_set_submode(e, 8, 0);
        timestamp_set(e->ai.submode_timer, 1000);
        return;
    }
    if (e->ai_default_mode == AI_WAYPOINTS) {
        if (e->ai.named_path >= 0) {
            e->ai.goal_node = -1;
            e->ai.path_flags = e->ai.named_path_flags & (0x1 | 0x2 | 0x4 | 0x80);
            // Set before the attempt, so if the path can't be followed yet, ai_run_mode calls the
            // retry while the entity waits.
            e->ai_flags |= AIF_RETRY_NAMED_PATH;
            if (entity_follow_named_path(e)) {
                ai_start_path_following(e);
                return;
            }
            timestamp_set_random(e->ai.named_path_retry_timer, 1000, 1500);
        }
        ai_enter_wait(e);
        return;
    }
    if (e->ai_default_mode == AI_WAIT && force != 1 && !networked() && entity_is_sentient(e)) {
        ai_go_home(e);
        return;
    }
    ai_set_mode(e, e->ai_default_mode);
    ai_set_submode(e, e->ai_default_submode, 1);
}

// The common fallback when there is nothing else to do. The idle timer starts afresh at 20 to 30
// seconds.
void ai_enter_wait(entity* e)
{
    timestamp_invalidate(e->ai.turret_sweep_timer);
    timestamp_set_random(e->ai.idle_timer, 20000, 30000);
    ai_set_mode(e, AI_WAIT);
    ai_set_submode(e, 0, 0);
}

void entity_make_companion(entity* e)
{
    e->entity_flags2 |= EF2_COMPANION;
    e->entity_flags2 &= ~EF2_LOOKING_AROUND;
    ai_set_mode(e, AI_FOLLOW_PLAYER);
    ai_set_submode(e, 0, 0);
    e->ai_flags |= AIF_WEAPON_READY;
    timestamp_set_random(e->ai.submode_timer, 1000, 1500);
}

void entity_stop_companion(entity* e)
{
    e->entity_flags2 &= ~EF2_COMPANION;
    ai_enter_wait(e);
}

bool entity_is_companion(const entity* e) { return ai_is_companion(e); }

// An index of -1 means no current route point, as 0 would name the first one.
int32_t ai_clear_path(entity* e)
{
    e->ai.route_length = 0;
    e->ai.route_index = -1;
    e->ai.previous_route_index = -1;
    e->ai.path_flags = 0;
    e->ai.waypoint_reverse = 0;
    return 0;
}

int32_t entity_route_length(const entity* e) { return e->ai.route_length; }

// Each mode reads the end of a route in its own way: a waiting entity is reset to its default, a
// searching one pauses for 2 to 4 seconds, and one going home starts turning to its old facing.
void ai_path_finished(entity* e)
{
    e->ai_flags &= ~(0x4000u | AIF_OBLIVIOUS);
    if (multi_game_active()) {
        ai_path_finished_handler(e, AI_BOT);
        return;
    }
    switch (e->ai_mode) {
    case AI_WAIT:
        ai_clear_path(e);
        ai_set_submode(e, 0, 0);
        ai_reset(e, 0);
        break;
    case AI_GOTO_NOISE:
        // The noise has been reached, so the search is centred on where the entity now stands.
        e->ai.alert_pos = e->head.position;
        ai_start_search(e);
        break;
    case AI_FOLLOW_PLAYER:
        ai_clear_path(e);
        ai_set_submode(e, 0, 0);
        timestamp_set_random(e->ai.submode_timer, 1000, 1500);
        break;
    case AI_GOTO_PLAYER: ai_set_submode(e, 0, 0); break;
    case AI_ALARM: ai_set_submode(e, 6, 0); break;
    case AI_SEARCH:
        timestamp_set_random(e->ai.submode_timer, 2000, 4000);
        ai_set_submode(e, 8, 0);
        break;
    case AI_HOME: ai_home_arrived(e); break;
    default: ai_path_finished_handler(e, e->ai_mode); break;
    }
}

void ai_level_init() {}

// Waiting.

void ai_wait_think(entity* e)
{
    if (entity_from_handle(e->ai_target) == nullptr) entity_turret_idle(e);
    const bool room_active = e->head.room != nullptr && (e->head.room->flags & G_ROOM_DRAWN);
    // In a room that isn't drawn, waiting costs almost nothing unless the entity is walking
    // (submode 1). Pushing the idle timer 30 to 60 seconds ahead means it isn't already due when
    // the room comes into view.
    if (!room_active && e->ai_submode != 1) {
        timestamp_set_random(e->ai.idle_timer, 30000, 60000);
        return;
    }
    if (entity_target_invalid(e)) {
        entity_scan_for_target(e);
        // The scan may have switched modes, and the waiting steps below would then work against
        // the new one.
        if (e->ai_mode != AI_WAIT) return;
    }
    entity_idle_fidget(e);
    // Unarmed members of team 1 watch the local player within 5 units (25 squared). Beyond that
    // the target is dropped only if it is that player, so another target is kept.
    if (e->head.team == 1 && e->current_gun == nullptr && Local_player_entity != nullptr) {
        const float d2 = vector_distance_squared(&e->head.position, &Local_player_entity->head.position);
        if (d2 <= 25.0f) e->ai_target = Local_player_entity->head.handle;
        else if (e->ai_target == Local_player_entity->head.handle) e->ai_target = -1;
    }
    if (entity* t = entity_from_handle(e->ai_target)) {
        vector3 aim;
        entity_get_aim_point(e, t, &aim);
        entity_turn_eye_toward(e, &aim, 3.0f);
        entity_turn_body_toward(e, &aim);
    }
    // Submode 8 is a pending walk to goto_pos, and an unset timer counts as due. If no path is
    // found it tries again after a second; if one is, submode 1 takes its first step in this same
    // think.
    if (e->ai_submode == 8 && (!timestamp_valid(e->ai.submode_timer) || timestamp_elapsed(e->ai.submode_timer))) {
        if (ai_move_to_point(e, &e->ai.goto_pos, 0.0f)) {
            ai_set_submode(e, 1, 0);
        } else {
            ai_clear_path(e);
            timestamp_set(e->ai.submode_timer, 1000);
        }
    }
    if (e->ai_submode == 1) ai_move_step(e);
    entity_idle_remark(e);
    if (timestamp_valid(e->ai.resume_path_timer) && timestamp_elapsed(e->ai.resume_path_timer)) {
        ai_set_mode(e, AI_WAYPOINTS);
        timestamp_invalidate(e->ai.resume_path_timer);
    }
}

// Saves position and facing for ai_go_home and ai_home_think. Hidden entities are passed over, as
// are those whose default isn't waiting.
void ai_remember_home(entity* e)
{
    if (e->ai_default_mode != AI_WAIT || networked() || (e->head.flags & OF_HIDDEN) || !entity_is_sentient(e))
        return;
    e->ai_flags |= AIF_HAS_HOME;
    e->ai.home_pos = e->head.position;
    e->ai.home_forward = e->head.orientation.forward;
}

void ai_go_home(entity* e)
{
    e->ai_target = -1;
    if (!entity_is_turret(e)) {
        e->speed_mode = 0;
        e->ai_flags &= ~AIF_FACE_TARGET;
    }
    // Either flag is enough to try the walk. With neither, or with no path, the entity waits where
    // it is.
    if ((e->ai_flags & (AIF_HAS_HOME | AIF_LEFT_HOME)) && ai_move_to_point(e, &e->ai.home_pos, 0.0f)) {
        ai_set_mode(e, AI_HOME);
        ai_set_submode(e, 1, 0);
        return;
    }
    ai_enter_wait(e);
}

void ai_home_think(entity* e)
{
    timestamp_invalidate(e->ai.scan_timer);
    if (entity_target_invalid(e)) {
        entity_scan_for_target(e);
        if (e->ai_mode != AI_HOME) return;
    }
    if (e->ai_submode == 1) {
        entity_turret_idle(e);
        ai_move_step(e);
        return;
    }
    if (e->ai_submode != 8) return;
    vector3 f = e->ai.home_forward;
    vector_normalize_safe(&f);
    // A point 100 units ahead of the eye along the saved facing, so turning toward it restores the
    // original direction.
    const vector3 goal = {e->eye_position.x + f.x * 100.0f, e->eye_position.y + f.y * 100.0f,
                          e->eye_position.z + f.z * 100.0f};
    vector3 d;
    vector_sub(&d, &goal, &e->head.position);
    vector_normalize_safe(&d);
    // A dot product of 0.95 is about 18 degrees. While the entity is further off than that, each
    // think restarts the 2-second timer, so it has to hold the facing that long before it goes
    // back to waiting.
    if (vector_dot(&d, &e->head.orientation.forward) < 0.95f) {
        entity_turn_body_toward(e, &goal);
        entity_turn_eye_toward(e, &goal, 3.0f);
        timestamp_set(e->ai.mode_timer, 2000);
        return;
    }
    if (!timestamp_valid(e->ai.mode_timer) || timestamp_elapsed(e->ai.mode_timer)) {
        e->ai_flags &= ~AIF_LEFT_HOME;
        ai_enter_wait(e);
    }
}

void ai_home_arrived(entity* e)
{
    ai_clear_path(e);
    // The mode stays AI_HOME; submode 8 only moves it from walking to turning.
    ai_set_submode(e, 8, 0);
}

bool ai_move_if_mobile(entity* e, const vector3* point)
{
    // Entities that can't move are refused before any path is looked for.
    if (entity_max_speed(e) <= 0.001f) return false;
    return ai_move_to_point(e, point, 0.0f);
}

// The type frame.

void entity_flinch_end_check(entity* e)
{
    if (!(e->entity_flags2 & EF2_FLINCHING) || !timestamp_elapsed(e->ai.flinch_timer)) return;
    e->ai.flinch_action = -1;
    e->entity_flags2 &= ~EF2_FLINCHING;
    // A turret goes back to waiting after a flinch, while other entities carry on in their current
    // mode.
    if (entity_is_turret(e)) ai_enter_wait(e);
}

void entity_gun_process(entity* e)
{
    if (e->current_gun != nullptr && Fpguns_enabled) gun_process(e->current_gun);
}
