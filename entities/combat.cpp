// Combat (mode 3): keeping track of the target, moving by style (distance band, rush, charge,
// mech band, skirmish), aiming, deciding when to pull the trigger, grenades, and route ends.
#include <cmath>
#include <initializer_list>

#include "core/matrix.h"
#include "core/random.h"
#include "core/timer.h"
#include "core/vector.h"
#include "entities/persona.h"
#include "entities/ai.h"
#include "entities/ai_seams.h"
#include "entities/entity.h"
#include "player_weapons/grenade.h"
#include "entities/entity_class.h"
#include "entities/movemode.h"
#include "gameplay/gameplay.h"
#include "models/character.h"
#include "objects/entity_move.h"
#include "multiplayer/multi.h"
#include "objects/collide.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon.h"

namespace {

// Unset counts as due, so the timers cleared by ai_combat_init do not delay the first use of what
// they guard.
bool due_or_unset(timestamp t) { return !timestamp_valid(t) || timestamp_elapsed(t); }

bool has_class_flag(const entity* e, uint32_t flag) { return (entity_class_flags(e) & flag) != 0; }
bool processed(const entity* e) { return has_class_flag(e, ECF_PROCESSED); }
bool kamikaze(const entity* e) { return has_class_flag(e, ECF_KAMIKAZE); }
// This style holds its place: it is left out of the cover retry, of ai_combat_move and of the
// route step in ai_combat_aim.
bool cautious(const entity* e) { return e->ai.combat_style == COMBAT_STYLE_CAUTIOUS; }
bool anti_personnel(const entity* e) { return e->current_gun != nullptr && e->current_gun->weapon_type == WT_ANTI_PERSONNEL; }

// Takes any game object, so targets that are not entities can be checked too.
bool live(const game_object* o) { return o != nullptr && o->life > 0.0f && !(o->flags & OF_DELETED); }

// Either the position or the eye being visible is enough.
bool target_seen(const entity* e) { return e->ai.target_position_visible || e->ai.target_eye_visible; }

float game_seconds() { return float(Game_time_ms) / 1000.0f; }

void release_triggers(entity* e)
{
    if (gun* g = e->current_gun) {
        g->gun_fire_released(0);
        g->gun_fire_released(1);
    }
}

float distance_to(const entity* e, const game_object* t) { return vector_distance(&e->head.position, &t->position); }

// "processed" rush, and the timed part of the kamikaze charge and the mech band.
void rush_step(entity* e, const game_object* t, bool close_check)
{
    // Within 1.5 units the rush stops in sub-mode 2. The 300 to 700 ms just set then make the
    // timer check below return, so no new route is planned on top.
    if (close_check && vector_distance_squared(&e->head.position, &t->position) < 2.25f) {
        ai_clear_path(e);
        ai_set_submode(e, 2, 0);
        timestamp_set_random(e->ai.submode_timer, 300, 700);
    }
    if (!due_or_unset(e->ai.submode_timer)) return;
    // A reachable target is planned for again every 500 to 600 ms in sub-mode 1, which follows its
    // movement. Without a route the entity falls to sub-mode 8 and waits 2 to 3 seconds before
    // another try.
    if (ai_move_to_point(e, &t->position, e->ai.attack_range_max)) {
        ai_set_submode(e, 1, 0);
        timestamp_set_random(e->ai.submode_timer, 500, 600);
    } else {
        ai_set_submode(e, 8, 0);
        timestamp_set_random(e->ai.submode_timer, 2000, 3000);
    }
}

}  // namespace

void ai_combat_init(entity* e)
{
    entity_ai& a = e->ai;
    a.hearing_range = 1.0f;
    a.squad_leader = OBJ_HANDLE_NONE;
    a.squad_count = 0;
    a.alarm_event = -1;
    a.combat_style = 0;
    // The charge is planned up to 5 units from the target, while others stop at 15. ai_combat_move
    // derives its distance bands from this value.
    a.attack_range_max = kamikaze(e) ? 5.0f : 15.0f;
    a.attack_range_min = 0.0f;
    a.friend_in_line_of_fire = 0;
    for (timestamp* t : {&a.panic_line_timer, &a.grenade_react_timer, &a.squad_chatter_timer, &a.corpse_check_timer,
                         &a.lost_target_timer, &a.cover_retry_timer, &a.grenade_timer, &a.bot_fire_timer,
                         &a.gun_pause_timer})
        timestamp_invalidate(*t);
}

// Kamikaze and camera classes count as armed without a gun. For the rest a carried gun is enough,
// even if it is not in hand.
bool entity_is_armed(const entity* e)
{
    if (e == nullptr) return false;
    if (e->current_gun != nullptr || has_class_flag(e, ECF_KAMIKAZE | ECF_IS_CAMERA)) return true;
    for (gun* g : e->guns)
        if (g != nullptr) return true;
    return false;
}

// An unarmed entity that cannot move takes the range of what it sits on, following hosts upward
// until one is armed or mobile. The limit of eight steps ends the search even if hosts refer to
// each other in a circle.
float ai_effective_range(const entity* e)
{
    for (int32_t depth = 0; e != nullptr && depth < 8; ++depth) {
        if (entity_is_armed(e) || !entity_is_stationary(e)) return e->ai.attack_range_max;
        const entity* host = entity_from_handle(e->head.host);
        if (host == nullptr) return e->ai.attack_range_max;
        e = host;
    }
    return e != nullptr ? e->ai.attack_range_max : 0.0f;
}

// Without a gun the result is the head position with an identity orientation, so both outputs are
// set in either case.
void entity_muzzle(entity* e, vector3* position, matrix3* orientation)
{
    *position = e->head.position;
    matrix_identity(orientation);
    gun* g = e->current_gun;
    if (g == nullptr) return;
    vector3 prop;
    matrix3 prop_orient;
    entity_get_prop_point(e, 0, &prop, &prop_orient);
    vector3 offset{};
    matrix3 local;
    matrix_identity(&local);
    g->gun_get_muzzle_transform(&offset, &local);
    vector3 world;
    // The gun gives the muzzle in its own frame: the offset is turned into the world by the prop's
    // orientation before it is added to the prop point, and the orientations are combined below.
    vector_mul_matrix(&offset, &world, &prop_orient);
    vector_add(position, &prop, &world);
    matrix_multiply(&prop_orient, orientation, &local);
}

// Bends the shot from the eye's direction onto the line from muzzle to target. Players, a missing
// target and a target at the muzzle itself keep the plain eye orientation.
void entity_aim_orientation(const entity* e, const vector3* muzzle, matrix3* out)
{
    *out = e->eye_orientation;
    if (entity_is_player(e)) return;
    const game_object* t = obj_from_handle(e->ai_target);
    if (t == nullptr) return;
    vector3 at = t->position;
    if (const entity* te = entity_from_handle(e->ai_target)) at = te->eye_position;
    vector3 d;
    vector_sub(&d, &at, muzzle);
    if (vector_normalize_safe_get_length(&d) <= 0.0f) return;
    // 0.8 is about 37 degrees. A target farther off the line of sight is not corrected for, so a
    // shot does not leave sideways from where the entity looks.
    if (vector_dot(&d, &e->eye_orientation.forward) < 0.8f) return;
    matrix_from_forward_up(out, &d, &e->eye_orientation.up);
}

// The order matters: cover first, then tracking, then movement and aim, then attacks. Tracking and
// movement can end combat mode, so the mode is tested again before anything is thrown or fired.
void ai_combat_think(entity* e)
{
    if (entity_is_dead(e) || entity_custom_animation_playing(e)) return;
    if (!entity_is_companion(e)) {
        // A run in sub-mode 9 skips tracking, so the sight time is renewed here; otherwise the
        // target could count as long unseen when the run ends.
        if (e->ai_submode == 9) {
            ai_move_step(e);
            e->ai.target_seen_time = game_seconds();
            ai_try_fire(e);
            return;
        }
        // An entity in sub-mode 2 tries for cover every 1 to 2 seconds; failing to find a route
        // still restarts the timer.
        if (e->ai_submode == 2 && !processed(e) && !cautious(e) && due_or_unset(e->ai.cover_retry_timer)) {
            e->ai_flags &= ~AIF_HOLD_BEFORE_COVER;
            if (ai_plan_cover_route(e)) ai_go_to_cover(e);
            timestamp_set_random(e->ai.cover_retry_timer, 1000, 2000);
        }
    }
    // Read before ai_track_target, so the cover check below follows the timer as it stood when the
    // think began.
    const bool sighting_due = due_or_unset(e->ai.visibility_timer);
    if (!ai_track_target(e)) return;
    if (sighting_due && e->ai_submode == 10) {
        ai_cover_check(e);
        if (e->ai_mode != AI_COMBAT) return;
    }
    // Companions are not moved or aimed here, but they still go through the grenade, melee and
    // firing steps below.
    if (!entity_is_companion(e)) {
        ai_combat_move(e);
        ai_combat_aim(e);
    }
    if (e->ai_mode != AI_COMBAT) return;
    ai_combat_grenade(e);
    ai_melee_strike(e);
    const int32_t s = e->ai_submode;
    if (s == 1 || s == 2 || s == 3 || s == 7 || s == 10 || s == 11) ai_try_fire(e);
    if (kamikaze(e)) {
        const game_object* t = obj_from_handle(e->ai_target);
        // Within 2 units of a seen target the charge ends by setting its own life below zero and
        // marking the body.
        if (t != nullptr && vector_distance_squared(&e->head.position, &t->position) < 4.0f && target_seen(e)) {
            e->head.life = -1.0f;
            e->entity_flags |= EF_KAMIKAZE_BODY;
        }
    }
}

// False tells ai_combat_think to stop: combat mode was left or the target was dropped. Otherwise
// the target is held and its visibility is up to date.
bool ai_track_target(entity* e)
{
    if (entity_target_invalid(e)) {
        entity_scan_for_target(e);
    } else {
        // An enemy that comes close takes precedence over one farther away.
        entity* nearest = nullptr;
        // Squared, so 4 units. The limit shrinks with each find: an enemy at 3 units sets it to 9,
        // one at 2 units then replaces it, and the nearest wins.
        float best = 16.0f;
        for (entity* o = entity_ring_first(); o != nullptr; o = entity_ring_next(o)) {
            const float d2 = vector_distance_squared(&o->head.position, &e->head.position);
            if (d2 < best && entity_can_target(e, o)) {
                best = d2;
                nearest = o;
            }
        }
        if (nearest != nullptr) ai_set_target(e, nearest);
    }
    if (e->ai_mode != AI_COMBAT) return false;
    game_object* t = obj_from_handle(e->ai_target);
    if (!live(t)) {
        // Released before the reset, so the gun does not go on firing at a target that no longer
        // exists.
        if (e->current_gun != nullptr && e->current_gun->gun_is_firing(0)) release_triggers(e);
        ai_reset(e, 0);
        return false;
    }
    entity* te = entity_from_handle(e->ai_target);
    if (te != nullptr && !entity_is_turret(te)) {
        // A target riding in a vehicle is replaced by the vehicle, and the checks below then apply
        // to that. A turret stays the target itself.
        if (entity* ride = entity_from_handle(te->head.host); ride != nullptr && entity_is_vehicle(ride)) {
            e->ai_target = ride->head.handle;
            te = ride;
        }
    }
    // An empty, inactive vehicle or turret is no opponent. The test follows the swap above so that
    // it sees the vehicle.
    if (te != nullptr && (entity_is_vehicle(te) || entity_is_turret(te)) && !entity_is_player(te) &&
        !entity_seat_occupied(te, -1) && te->ai_mode == AI_INACTIVE) {
        e->ai_target = -1;
        return false;
    }
    // Targets that are not entities have no sight tracking; being live is enough.
    if (te == nullptr) return true;
    // Taken before the new check, so that losing and regaining sight can be told apart below.
    const bool seen_before = target_seen(e);
    const bool seen_now = entity_check_target_visibility(e, te);
    if (seen_before && !seen_now) {
        // How long sub-mode 8 waits before it goes to the last seen position: up to half a second
        // in multiplayer, no wait for processed and anti-personnel entities, 2 to 5 seconds for
        // others.
        if (multi_game_active()) timestamp_set_random(e->ai.lost_target_timer, 100, 500);
        else if (processed(e) || anti_personnel(e)) timestamp_set(e->ai.lost_target_timer, 0);
        else timestamp_set_random(e->ai.lost_target_timer, 2000, 5000);
        // Has to stand between the timers and the sub-mode change: it throws from sub-mode 2
        // alone, and a throw replaces the lost_target_timer just set.
        ai_lost_target_grenade(e);
        if (entity_is_turret(e)) {
            e->ai_target = -1;
            ai_enter_wait(e);
            return false;
        }
        ai_set_submode(e, 8, 1);
    } else if (!seen_before && seen_now && e->ai_submode != 10 && !processed(e) && !entity_is_mech(e)) {
        // Regained sight makes the entity hold and fight for 1 to 1.5 seconds before
        // ai_combat_move may shift it again.
        ai_set_submode(e, 2, 1);
        timestamp_set_random(e->ai.submode_timer, 1000, 1500);
    }
    if (multi_game_active()) return true;
    // Seconds of pursuit without sight: 1.5 for companions, the class's value for others, 5
    // without a class. Multiplayer returns above and does not use this limit.
    const float blind = entity_is_companion(e) ? 1.5f : e->cls != nullptr ? e->cls->blind_pursuit_time : 5.0f;
    if (!seen_now && game_seconds() - e->ai.target_seen_time > blind && !anti_personnel(e)) {
        e->ai_target = -1;
        ai_reset(e, 0);
        return false;
    }
    return true;
}

void ai_combat_move(entity* e)
{
    if (entity_is_turret(e) || cautious(e)) return;
    game_object* t = obj_from_handle(e->ai_target);
    if (t == nullptr) return;
    const float max = e->ai.attack_range_max, min = e->ai.attack_range_min;
    const float d = distance_to(e, t);
    // Splits the range into bands. With a range of 0 to 15, mid is 7.5 and q is 3.75: below 3.75
    // the entity backs off, above 11.25 it closes in.
    const float mid = (max + min) * 0.5f, q = (max - min) * 0.25f;
    if (processed(e)) {
        e->ai_flags |= AIF_FACE_TARGET;
        rush_step(e, t, true);
        return;
    }
    if (kamikaze(e)) {
        vector3 flat;
        vector_sub(&flat, &t->position, &e->head.position);
        flat.y = 0.0f;
        // The leap goes along the ground toward the target. A target almost straight above or
        // below gives no usable direction, and the length test keeps such a vector from being
        // normalised.
        if (d <= max && vector_length(&flat) > 0.1f) {
            ai_clear_path(e);
            vector_normalize_safe(&flat);
            entity_jump(e, &flat);
        }
        e->ai_flags &= ~AIF_FACE_TARGET;
        // Coming from another sub-mode, the charge must not wait for that one's timer.
        if (e->ai_submode != 1 && e->ai_submode != 8) timestamp_set(e->ai.submode_timer, 0);
        rush_step(e, t, false);
        return;
    }
    if (entity_is_mech(e)) {
        e->ai_flags |= AIF_FACE_TARGET;
        if (!due_or_unset(e->ai.submode_timer) || !live(t) || !target_seen(e)) return;
        // A standing mech holds until the target is beyond 11.25 units in the example of 0 to 15,
        // though it stops its approach below 7.5. The gap keeps it from starting and stopping at
        // one distance.
        if (e->ai_submode == 2 && d < q + mid) return;
        if (d < mid) {
            ai_clear_path(e);
            ai_set_submode(e, 2, 0);
            return;
        }
        rush_step(e, t, false);
        return;
    }
    if (anti_personnel(e)) {
        e->ai_flags |= AIF_FACE_TARGET;
        // Too close and in view: it looks for cover to retreat to, and returns even without a
        // route so that it does not advance instead.
        if (d < min && target_seen(e)) {
            if (ai_plan_cover_route(e)) {
                ai_set_submode(e, 11, 0);
                timestamp_set_random(e->ai.submode_timer, 500, 600);
            }
            return;
        }
        if (!due_or_unset(e->ai.submode_timer)) return;
        if (ai_move_to_point(e, &t->position, 1.0f)) {
            ai_set_submode(e, 1, 0);
            timestamp_set_random(e->ai.submode_timer, 500, 600);
        } else {
            // No route to the target: sub-mode 7 is stepped by ai_combat_aim, and at a route's end
            // ai_combat_arrived gives it a random node route.
            ai_set_submode(e, 7, 0);
            timestamp_set(e->ai.submode_timer, 2000);
        }
        return;
    }
    if (e->ai_submode == 8) {
        // Sight is back: fight where it stands if in range, otherwise approach, and move away if
        // no route leads there.
        if (target_seen(e)) {
            if (d <= max) {
                ai_set_submode(e, 2, 0);
            } else if (ai_move_to_point(e, &t->position, max)) {
                ai_set_submode(e, 1, 0);
                timestamp_set(e->ai.submode_timer, 2000);
            } else {
                ai_flee_from(e, t->handle, 3.0f);
            }
            return;
        }
        // Still unseen: once the wait is over it heads for the last seen position, and tries again
        // after 2 seconds if there is no route.
        if (due_or_unset(e->ai.lost_target_timer)) {
            e->ai_flags &= ~AIF_HOLD_BEFORE_COVER;
            if (ai_move_to_point(e, &e->ai.target_seen_position, max)) {
                ai_set_submode(e, 1, 0);
                timestamp_set(e->ai.submode_timer, 2000);
            } else {
                timestamp_set(e->ai.lost_target_timer, 2000);
            }
        }
        return;
    }
    const int32_t s = e->ai_submode;
    // A weapon change, crouching, sub-modes 9 and 10 and a running timer each hold off a new
    // movement decision.
    if (entity_gun_changing(e) || entity_is_crouching(e) || s == 9 || s == 10 || !due_or_unset(e->ai.submode_timer))
        return;
    entity* te = entity_from_handle(e->ai_target);
    if (d < mid - q) {
        ai_back_off(e, te, false);
    } else if (d > mid + q) {
        ai_close_in(e, d > max);
    } else if ((s == 1 && d < mid && target_seen(e)) || (s == 11 && d > mid)) {
        // In the middle band, movement ends at mid and not at the band's edge: an approach begun
        // above 11.25 runs on until below 7.5, a retreat until above it. This keeps the entity
        // from hovering at the edge.
        ai_stop_and_fight(e);
    }
}

void ai_back_off(entity* e, entity*, bool run)
{
    if (processed(e)) return;
    if (!run) e->ai_flags |= AIF_FACE_TARGET;
    e->speed_mode = run ? SPEED_NORMAL : SPEED_SLOW;
    if (e->ai_submode == 11) {
        if (due_or_unset(e->ai.submode_timer) && !ai_plan_cover_route(e)) ai_set_submode(e, 2, 0);
        timestamp_set_random(e->ai.submode_timer, 300, 400);
    } else if (e->ai_submode != 2) {
        ai_set_submode(e, 2, 0);
        // The first call just holds in sub-mode 2 for 2 to 3 seconds. If the target is still too
        // close after that, the branch below looks for a cover route and the retreat begins.
        timestamp_set_random(e->ai.submode_timer, 2000, 3000);
    } else if (due_or_unset(e->ai.submode_timer)) {
        if (ai_plan_cover_route(e)) ai_set_submode(e, 11, 0);
        else ai_clear_path(e);
        timestamp_set_random(e->ai.submode_timer, 500, 1000);
    }
}

void ai_close_in(entity* e, bool run)
{
    e->speed_mode = run ? SPEED_NORMAL : SPEED_SLOW;
    // An approach already under way keeps its route; the speed above is still adjusted to the
    // distance.
    if (e->ai_submode == 1 || !due_or_unset(e->ai.submode_timer)) return;
    game_object* t = obj_from_handle(e->ai_target);
    if (t != nullptr && ai_move_to_point(e, &t->position, e->ai.attack_range_max)) {
        ai_set_submode(e, 1, 0);
        // A walking entity that does not see its target drops the facing flag; a flying one keeps
        // facing it either way.
        if (entity_is_flying(e) || target_seen(e)) e->ai_flags |= AIF_FACE_TARGET;
        else e->ai_flags &= ~AIF_FACE_TARGET;
        return;
    }
    ai_clear_path(e);
    // Without a route the next try waits half a second to a second, so a failing search is not
    // repeated on each think.
    timestamp_set_random(e->ai.submode_timer, 500, 1000);
}

void ai_stop_and_fight(entity* e)
{
    game_object* t = obj_from_handle(e->ai_target);
    // An anti-personnel user without sight goes on toward the target, since stopping here would
    // leave it nothing to shoot at.
    if (anti_personnel(e) && !target_seen(e) && t != nullptr) {
        if (ai_move_to_point(e, &t->position, ai_effective_range(e))) {
            ai_set_submode(e, 1, 0);
        } else {
            ai_set_submode(e, 8, 0);
            timestamp_set(e->ai.submode_timer, 2000);
        }
        return;
    }
    const int32_t a = 2000 + zq2::rand() % 2000;
    // a is 2000 to 3999, so the next movement decision comes after 500 to 999 ms; fire is held for
    // the first 500 ms of the stop.
    timestamp_set(e->ai.submode_timer, a / 4);
    timestamp_set(e->ai.refire_timer, 500);
    ai_clear_path(e);
    if (live(t)) ai_set_submode(e, 2, 0);
    else ai_enter_wait(e);
}

void ai_combat_aim(entity* e)
{
    if (entity_is_mech(e)) {
        ai_mech_aim(e);
        return;
    }
    vector3 aim;
    entity* te = entity_from_handle(e->ai_target);
    game_object* t = obj_from_handle(e->ai_target);
    const int32_t mm = entity_movemode(e);
    // In sub-mode 8 the target is out of view, so the entity looks at alert_pos and does not
    // follow the target's real place.
    if (e->ai_submode == 8) aim = e->ai.alert_pos;
    else if (t != nullptr && (mm == 7 || mm == 9 || mm == 10 || te == nullptr)) aim = t->position;
    else if (te != nullptr) entity_get_aim_point(e, te, &aim);
    else return;
    entity_turn_body_toward(e, &aim);
    entity_turn_eye_toward(e, &aim, entity_is_turret(e) && e->cls != nullptr ? e->cls->max_rot_vel.current : -1.0f);
    const int32_t s = e->ai_submode;
    // The route step comes after turning, and just in the sub-modes that walk; elsewhere a
    // leftover route is not followed.
    if (!cautious(e) && (s == 1 || s == 7 || s == 11)) ai_move_step(e);
}

// Eye and body turn separately: the eye stays on the target while the body follows the route in
// sub-mode 1, and both face the target otherwise.
void ai_mech_aim(entity* e)
{
    game_object* t = obj_from_handle(e->ai_target);
    vector3 aim = e->ai_submode == 8 || t == nullptr ? e->ai.alert_pos : t->position;
    // Half pi above the class's rate, so the eye can turn faster than the class's own limit.
    const float rate = (e->cls != nullptr ? e->cls->max_rot_vel.current : 0.0f) + 1.5707964f;
    entity_turn_eye_toward(e, &aim, rate);
    if (e->ai_submode != 1) {
        entity_turn_body_toward(e, &aim);
        return;
    }
    ai_move_step(e);
    vector3 steer = e->ai.steer_point;
    vector3 to_steer, ahead = e->eye_orientation.forward;
    vector_sub(&to_steer, &steer, &e->head.position);
    to_steer.y = ahead.y = 0.0f;
    // A negative product means the route leads behind the view. Facing +z with the steer point at
    // z - 10, the new point lies 100 units toward +z, so the body keeps facing forward while the
    // mech backs up.
    if (vector_dot(&to_steer, &ahead) < 0.0f) {
        // Walking backwards while facing the target: turn to a point behind along the line.
        vector_normalize_safe(&to_steer);
        steer = {e->head.position.x - to_steer.x * 100.0f, e->head.position.y, e->head.position.z - to_steer.z * 100.0f};
    }
    entity_turn_body_toward(e, &steer);
}

// Decides whether a shot may start now. It also has side effects: it clears EF4_RAPID_FIRE and,
// while falling, sets a flag and a pause timer.
bool ai_can_fire(entity* e)
{
    gun* g = e->current_gun;
    if (g == nullptr || !(e->ai_flags & AIF_WEAPON_READY) || !due_or_unset(e->ai.refire_timer)) return false;
    if (e->bot != nullptr && !due_or_unset(e->ai.bot_fire_timer)) return false;
    // Cleared after the timer checks on purpose of the order: a wait for refire_timer leaves the
    // flag set, and ai_try_fire then keeps the trigger held between rapid shots. A refusal further
    // down finds it cleared and releases the trigger.
    e->entity_flags4 &= ~EF4_RAPID_FIRE;
    if (entity_is_flinching(e) || entity_is_reloading(e) || e->ai.friend_in_line_of_fire) return false;
    game_object* t = obj_from_handle(e->ai_target);
    if (!live(t)) return false;
    const int32_t state = g->gun_get_state(0);
    if (state != GUN_IDLE && state != GUN_FIRING) return false;
    // Either current sight or AIF_TARGET_SEEN will do.
    if (!target_seen(e) && !(e->ai_flags & AIF_TARGET_SEEN)) return false;
    if (entity_is_falling(e)) {
        e->ai_flags |= AIF_FALLING_FIRE;
        timestamp_set_random(e->ai.gun_pause_timer, 100, 400);
        return false;
    }
    const float d = distance_to(e, t);
    // A maximum range of zero or less means no limit.
    if (g->gun_get_max_range() > 0.0f && d > g->gun_get_max_range()) return false;
    if (!has_class_flag(e, ECF_FIRE_OUTSIDE_RANGE) && cautious(e) && d > e->ai.attack_range_max) return false;
    vector3 aim = t->position;
    if (entity* te = entity_from_handle(e->ai_target)) entity_get_aim_point(e, te, &aim);
    vector3 dir;
    // Turrets and mechs are judged by the eye, as their body may face elsewhere; flyers and
    // swimmers by the body in all directions.
    const matrix3* frame = &e->head.orientation;
    if (entity_is_turret(e) || entity_is_mech(e)) {
        vector_sub(&dir, &aim, &e->eye_position);
        frame = &e->eye_orientation;
    } else if (entity_is_flying(e) || entity_is_swimming(e)) {
        vector_sub(&dir, &aim, &e->head.position);
    } else {
        vector_sub(&dir, &aim, &e->head.position);
        // On foot, height is left out: a target on a ledge does not block the shot as long as the
        // body faces it within about 8 degrees.
        dir.y = 0.0f;
        vector3 f = frame->forward;
        f.y = 0.0f;
        vector_normalize_safe(&f);
        vector_normalize_safe(&dir);
        return vector_dot(&dir, &f) >= 0.99f;
    }
    vector_normalize_safe(&dir);
    return vector_dot(&dir, &frame->forward) >= 0.99f;
}

void ai_try_fire(entity* e)
{
    e->entity_flags4 |= EF4_FIRED_THIS_FRAME;
    // Drawing the gun takes the place of firing in this call; a shot has to wait for a later one.
    if (entity_gun_holstered(e)) {
        entity_draw_gun(e);
        return;
    }
    game_object* t = obj_from_handle(e->ai_target);
    if (t != nullptr && e->current_gun != nullptr) {
        gun* g = e->current_gun;
        const float d2 = vector_distance_squared(&e->head.position, &t->position);
        if (!entity_is_humanoid(e) && d2 > e->ai.attack_range_max * e->ai.attack_range_max) return;
        const float r = g->gun_get_splash_radius();
        // Half the splash radius, squared: with a radius of 6 the entity holds fire within 3
        // units. In single player it changes to its class's default gun and pauses 500 ms; in
        // multiplayer it just does not shoot.
        if (g->gun_class_has_flag(GUN_CLASS_SPLASH) && !multi_is_arena() && d2 < r * r / 4.0f) {
            if (!multi_game_active() && e->cls != nullptr) {
                entity_give_weapon(e, e->cls->default_gun, 0, false);
                entity_select_weapon(e, e->cls->default_gun);
                if (entity_action_playing(e, EA_FIRE_STAND))
                    character_instance_stop(e->head.character, Entity_action_names[EA_FIRE_STAND],
                                            entity_anim_group(e, EA_FIRE_STAND));
                timestamp_set(e->ai.refire_timer, 500);
            }
            return;
        }
        if (r > 0.0f) {
            vector3 muzzle;
            matrix3 mo;
            entity_muzzle(e, &muzzle, &mo);
            vector3 to = t->position;
            if (entity* te = entity_from_handle(e->ai_target)) to = te->eye_position;
            vector3 d;
            vector_sub(&d, &to, &muzzle);
            vector_normalize_safe(&d);
            // Tests the first r units from the muzzle toward the target. An obstacle there would
            // set the round off with the shooter inside its splash, so the shot is dropped.
            const vector3 end = {muzzle.x + d.x * r, muzzle.y + d.y * r, muzzle.z + d.z * r};
            collide_hit hit{};
            hit.fraction = 1.0f;
            if (collide_line(&muzzle, &end, 3, &hit)) return;
        }
    }
    if (ai_can_fire(e)) {
        ai_fire(e, 0, 0);
    } else if (!(e->entity_flags4 & EF4_RAPID_FIRE) && e->current_gun != nullptr &&
               e->current_gun->gun_get_state(0) == GUN_FIRING) {
        // Reached when firing was refused while the gun is still firing and no rapid burst is
        // being held; without this the trigger would stay down.
        release_triggers(e);
    }
}

void ai_fire(entity* e, int32_t, int32_t hand)
{
    gun* g = e->current_gun;
    if (entity_is_dead(e) || g == nullptr || entity_gun_holstered(e)) return;
    e->entity_flags4 |= EF4_FIRED_THIS_FRAME;
    game_object* t = obj_from_handle(e->ai_target);
    const float d = t != nullptr ? distance_to(e, t) : -1.0f;
    const bool mech = entity_is_mech(e);
    // At arm's length a swing replaces the shot: 3.75 units for mechs, 1.5 for processed entities.
    if ((processed(e) || mech) && t != nullptr && d <= (mech ? 3.75f : 1.5f)) {
        ai_melee_swing(e);
        return;
    }
    // Alternate fire by chance: one shot in five with the OICW, one in two with the anti-personnel
    // weapon in multiplayer. It returns with its own longer pause of 1.8 to 2.3 seconds.
    if ((g->weapon_type == WT_OICW && rand_unit() < 0.2f) ||
        (g->weapon_type == WT_ANTI_PERSONNEL && multi_game_active() && rand_unit() < 0.5f)) {
        if (g->gun_get_alt_total_ammo() <= 0) g->gun_add_alt_rounds(g->gun_get_alt_clip_size());
        g->gun_fire_once(1, 1);
        timestamp_set_random(e->ai.idle_timer, 30000, 60000);
        timestamp_set_random(e->ai.refire_timer, 1800, 2300);
        return;
    }
    if (g->gun_class_has_flag(GUN_CLASS_DUAL)) {
        // The old toggle value picks the hand before it flips, so shots alternate 0, 1, 0. This
        // overrides the hand the caller passed.
        const bool previous = (e->entity_flags2 & EF2_HAND_TOGGLE) != 0;
        e->entity_flags2 ^= EF2_HAND_TOGGLE;
        hand = previous ? 1 : 0;
    }
    if (entity_is_humanoid(e)) {
        // The pause grows with distance: 200 to 299 ms up to 6 units, then up to 100 ms more for
        // each further unit. At 9 units span is 300, giving 200 to 598 ms. From 16 units on, or
        // without a target, up to 999 ms are added.
        int32_t delay = 200 + zq2::rand() % 100;
        if (t != nullptr) {
            const float over = d - 6.0f;
            if (over >= 0.0f && over < 10.0f) {
                // Just past 6 units the span can round down to 0, and the test keeps it from being
                // used as a divisor.
                const int32_t span = int32_t(over * 100.0f);
                if (span >= 1) delay += zq2::rand() % span;
            } else if (over >= 10.0f) {
                delay += zq2::rand() % 1000;
            }
        } else {
            delay += zq2::rand() % 1000;
        }
        if (g->gun_class_has_flag(GUN_CLASS_DUAL)) delay -= delay / 4;
        if (processed(e)) delay *= 2;
        // Computed after the dual and processed adjustments: 380 ms with a dual gun becomes 285
        // and counts as rapid, while a processed entity's doubled delay is at least 400 without a
        // dual gun.
        const bool rapid = delay < 300;
        if (rapid) e->entity_flags4 |= EF4_RAPID_FIRE;
        timestamp_set(e->ai.refire_timer, delay);
        if (g->gun_class_has_flag(GUN_CLASS_AI_RAPID)) {
            if (rapid) g->gun_fire_pressed(1);
            else g->gun_fire_once(0, 0);
        } else if (g->gun_class_has_flag(GUN_CLASS_AI_FIRE_ONCE)) {
            g->gun_fire_once(hand, 0);
        } else {
            g->gun_fire_pressed(hand);
        }
    }
    g->gun_fire_once(hand, 1);
    if (e->owner != nullptr) player_auto_switch_weapon(e->owner);
    timestamp_set_random(e->ai.idle_timer, 30000, 60000);
}

void ai_combat_grenade(entity* e)
{
    if (!(e->ai_flags & AIF_GRENADIER) || e->current_gun == nullptr || e->current_gun->gun_class_has_flag(GUN_CLASS_DUAL))
        return;
    game_object* t = obj_from_handle(e->ai_target);
    // The target must be at least 5 units lower than the thrower, so this grenade is one thrown
    // down from above.
    if (t == nullptr || t->position.y + 5.0f > e->head.position.y || !due_or_unset(e->ai.grenade_timer)) return;
    const float dx = e->ai.alert_pos.x - e->head.position.x, dz = e->ai.alert_pos.z - e->head.position.z;
    // Horizontal distance to alert_pos, at most 15 units.
    if (dx * dx + dz * dz > 225.0f) return;
    // About half the throws try for a spoken line; the due check and the note afterwards space
    // these lines out.
    if (zq2::rand() % 2 == 0 && ai_grenade_line_due()) {
        const int32_t row = entity_persona_line(e, LINE_THROW_GRENADE);
        if (row >= 0) entity_say_row(e, row, true);
        ai_grenade_line_said();
    }
    grenade_pick_for_throw(e);
    timestamp_set(e->ai.grenade_react_timer, 1000);
    timestamp_set(e->ai.grenade_timer, 5000);
}

void ai_lost_target_grenade(entity* e)
{
    if (!(e->ai_flags & AIF_GRENADIER) || e->ai_submode != 2 || !due_or_unset(e->ai.grenade_timer)) return;
    // Four equal draws: 0 throws and may speak, 1 throws in silence, 2 and 3 do not throw.
    const int32_t r = zq2::rand() % 4;
    if (r > 1) return;
    const vector3& p = e->ai.alert_pos;
    if (p.y > e->head.position.y + 1.0f) return;
    const float dx = p.x - e->head.position.x, dz = p.z - e->head.position.z;
    const float h2 = dx * dx + dz * dz;
    // No throw nearer than 4 units or beyond 15 measured along the ground; the check above also
    // rules out points more than 1 unit higher.
    if (vector_distance(&p, &e->head.position) < 4.0f || h2 > 225.0f) return;
    if (r == 0) {
        const int32_t row = entity_persona_line(e, LINE_THROW_GRENADE);
        if (row >= 0 && ai_grenade_line_due()) {
            entity_say_row(e, row, true);
            ai_grenade_line_said();
        }
    }
    grenade_pick_for_throw(e);
    // Replaces the wait set by ai_track_target, so the thrower stays back 4 to 6 seconds before it
    // follows to the last seen position.
    timestamp_set_random(e->ai.lost_target_timer, 4000, 6000);
    timestamp_set(e->ai.grenade_react_timer, 1000);
    timestamp_set(e->ai.grenade_timer, 5000);
}

void ai_combat_arrived(entity* e)
{
    game_object* t = obj_from_handle(e->ai_target);
    if (t == nullptr) {
        ai_reset(e, 0);
        return;
    }
    // Makes the next movement decision due at once; branches that need a pause set their own
    // afterwards.
    timestamp_set(e->ai.submode_timer, 0);
    switch (e->ai_submode) {
    case 1:
        // Standing at the target's position without the fight being settled leads to a search;
        // farther away, the approach is simply planned again.
        if (vector_distance(&e->head.position, &t->position) <= 1.0f) {
            ai_start_search(e);
        } else if (!ai_move_to_point(e, &t->position, e->ai.attack_range_max)) {
            ai_enter_wait(e);
        }
        break;
    case 7: ai_random_node_route(e); break;
    case 9: ai_cover_arrived(e); break;
    case 11:
        // The retreat goes on to another cover point while the target is inside the minimum range;
        // otherwise the entity stops and fights from here.
        if (distance_to(e, t) < e->ai.attack_range_min) {
            if (!ai_plan_cover_route(e)) ai_set_submode(e, 2, 0);
        } else {
            ai_stop_and_fight(e);
        }
        break;
    default: break;
    }
}
