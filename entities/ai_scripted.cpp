// The scripted and special AI modes: waypoint paths, companions, looking and shooting at things,
// walking to the player, the motion sentry, riding, healing, cameras and alarms.
#include "entities/ai_scripted.h"

#include <cmath>
#include <initializer_list>
#include <strings.h>
#include <cstring>

#include "core/random.h"
#include "core/scalar.h"
#include "core/timer.h"
#include "core/vector.h"
#include "entities/ai.h"
#include "entities/ai_cover.h"
#include "entities/ai_path.h"
#include "entities/ai_seams.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/motion.h"
#include "entities/movemode.h"
#include "entities/perception.h"
#include "entities/persona.h"
#include "gameplay/cutscene.h"
#include "gameplay/event.h"
#include "gameplay/gameplay.h"
#include "multiplayer/multi.h"
#include "player_weapons/grenade.h"
#include "player_weapons/gun.h"
#include "world/level_scripting.h"
#include "world/path_node.h"

namespace {

// An unset timer counts as due, so work guarded by one runs on the first think; running() is its
// exact opposite and is false for an unset timer.
bool due(timestamp t) { return !timestamp_valid(t) || timestamp_elapsed(t); }
bool running(timestamp t) { return timestamp_valid(t) && !timestamp_elapsed(t); }
float now_seconds() { return float(Game_time_ms) / 1000.0f; }

// Lets go of both triggers, 0 and 1, whichever was held; without a gun it does nothing, so callers
// need no check.
void release_triggers(entity* e)
{
    if (gun* g = e->current_gun) {
        g->gun_fire_released(0);
        g->gun_fire_released(1);
    }
}

void set_running(entity* e, bool run) { entity_set_speed_mode(e, run ? SPEED_NORMAL : SPEED_SLOW); }

// Where an object is looked at: an entity's eye, else its position.
vector3 eye_of(const game_object* o)
{
    if (o->type == OBJ_ENTITY) return reinterpret_cast<const entity*>(o)->eye_position;
    return o->position;
}

// Null gives false, so the result of a handle lookup can be passed straight in.
bool live(const game_object* o) { return o != nullptr && o->life > 0.0f && !(o->flags & OF_DELETED); }

// A route that turned out shorter than the trip (routes hold four points) ends short of the
// node: true when its last point is the node itself.
bool route_ends_at(const entity* e, const g_path_node* n)
{
    return e->ai.route_length > 0 && e->ai.route[e->ai.route_length - 1] == n;
}

// Closes the order. AIF_FACE_TARGET is handled first because it drops ai_target; a player target
// asked for at the end is set after that and so survives. Clearing goal_node hands
// ai_current_waypoint back to the named path.
void finish_path(entity* e)
{
    e->ai_flags &= ~AIF_WAYPOINT_WAIT;
    if (e->ai_flags & AIF_FACE_TARGET) {
        e->ai_flags &= ~AIF_FACE_TARGET;
        e->ai_target = OBJ_HANDLE_NONE;
    }
    if ((e->ai_flags & AIF_TARGET_PLAYER_AT_END) && Local_player_entity != nullptr) {
        e->ai_target = Local_player_entity->head.handle;
        e->ai_flags &= ~AIF_TARGET_PLAYER_AT_END;
    }
    e->ai.goal_node = -1;
    ai_enter_wait(e);
}

// With a wait, the path stays open: AIF_WAYPOINT_WAIT marks the wait as the last one and
// ai_path_think calls finish_path when the timer runs out. A wait of 1.5 s sets 1500 ms; zero or
// less finishes at once.
void end_path(entity* e, float wait_seconds)
{
    if (wait_seconds > 0.0f) {
        e->ai_flags |= AIF_WAYPOINT_WAIT;
        timestamp_set(e->ai.waypoint_wait_timer, int32_t(wait_seconds * 1000.0f));
        return;
    }
    finish_path(e);
}

// Null when no named path is set (-1) or the index lies outside the level's table, so callers test
// the pointer and not the index.
const level_named_path* path_of(const entity* e)
{
    const int32_t i = e->ai.named_path;
    return i >= 0 && i < Level_path_count ? &Level_paths[i] : nullptr;
}

// Turns body and eye toward the point; true once the eye faces it within the cosine.
bool face(entity* e, const vector3* point, float cosine)
{
    entity_turn_body_toward(e, point);
    entity_turn_eye_toward(e, point, 3.0f);
    // Height is left out of both directions, so a point far above or below can still count as
    // faced.
    vector3 d = {point->x - e->head.position.x, 0.0f, point->z - e->head.position.z};
    // A point straight above or below has no heading to turn to; reporting it as faced keeps a
    // caller from waiting on it for good.
    if (vector_normalize_safe_get_length(&d) <= 0.0f) return true;
    vector3 f = e->eye_orientation.forward;
    f.y = 0.0f;
    vector_normalize_safe(&f);
    return vector_dot(&d, &f) >= cosine;
}

// Picks the turn by body type: a humanoid turns eye and body together, a turret turns at its
// class's rate (3.0 without a class), and the rest pass MATH_PI. A humanoid with turn_body false
// also lands in that last case, its body left as it is.
void aim_at(entity* e, const vector3* point, bool turn_body)
{
    if (entity_is_humanoid(e) && turn_body) {
        entity_turn_eye_toward(e, point, 3.0f);
        entity_turn_body_toward(e, point);
    } else if (entity_is_turret(e)) {
        entity_turn_eye_toward(e, point, e->cls != nullptr ? e->cls->max_rot_vel.current : 3.0f);
    } else {
        entity_turn_eye_toward(e, point, MATH_PI);
    }
}

bool can_move(const entity* e) { return entity_max_speed(e) > 0.001f && !entity_is_turret(e); }

// One level's companion finds its place on the nav graph again 3 s after it first follows, once
// a run: the level places it where its first node is stale.
timestamp Companion_fixup_timer;
bool Companion_fixup_done;

// The first matching call arms the timer, later calls return false until 3 s have passed, and the
// next one looks up the nav node and returns true. Both statics are shared by every entity, so the
// done flag ends it for the whole run.
bool companion_level_fixup(entity* e)
{
    if (Companion_fixup_done || strcasecmp(e->name, "Krell") != 0 || strcasestr(Level_file_name, "l01s3") == nullptr)
        return false;
    if (!timestamp_valid(Companion_fixup_timer)) {
        timestamp_set(Companion_fixup_timer, 3000);
        return false;
    }
    if (!timestamp_elapsed(Companion_fixup_timer)) return false;
    Companion_fixup_done = true;
    entity_find_nav_node(e);
    return true;
}

// Checks the event's type as well as its index, so an index that leads to some other kind of event
// counts as no alarm.
event_base* alarm_of(const entity* e)
{
    event_base* ev = event_from_index(e->ai.alarm_event);
    return ev != nullptr && e->ai.alarm_event >= 0 && ev->type == EVENT_ALARM ? ev : nullptr;
}

}  // namespace

void ai_scripted_init(entity* e)
{
    entity_ai& a = e->ai;
    a.named_path = -1;
    a.named_path_flags = 0;
    a.waypoint_index = 0;
    a.waypoint_reverse = 0;
    a.goal_node = -1;
    a.look_point = {0, 0, 0};
    // Kept squared to be compared with squared distances: 100 means 10 units.
    a.follow_distance_sq = 100.0f;
    a.look_at_target = -1;
    a.board_vehicle_uid = -1;
    a.camera_owner_uid = -1;
    a.alarm_event_uid = -1;
    a.camera_owner = OBJ_HANDLE_NONE;
    a.heal_pool = 0.0f;
    a.skill = 0;
    // Unset means different things here: the retry and heal timers are then due at once, while the
    // two watch timers are simply not counting yet.
    for (timestamp* t : {&a.named_path_retry_timer, &a.heal_timer, &a.watch_seen_timer, &a.watch_fire_timer})
        timestamp_invalidate(*t);
}

// Turns the uids held by the entity into an event index, a camera handle and a seat. It needs the
// events and entities to exist already, since it looks them up. A uid of zero or less is skipped,
// and one that finds nothing leaves the "none" value.
void ai_scripted_level_start(entity* e)
{
    entity_ai& a = e->ai;
    if (a.alarm_event_uid > 0) {
        event_base* ev = event_find_by_uid(a.alarm_event_uid);
        a.alarm_event = ev != nullptr ? ev->id : -1;
    }
    if (a.camera_owner_uid > 0) {
        const entity* camera = entity_from_uid(a.camera_owner_uid);
        a.camera_owner = camera != nullptr ? camera->head.handle : OBJ_HANDLE_NONE;
    }
    if (a.board_vehicle_uid > 0) ai_board_vehicle(e);
}

// Waypoint paths.

g_path_node* ai_current_waypoint(const entity* e)
{
    // A single goal node takes precedence over the named path, which is why whoever starts a named
    // path must clear goal_node first.
    if (e->ai.goal_node >= 0) return nav_node_at(e->ai.goal_node);
    const level_named_path* p = path_of(e);
    if (p == nullptr || e->ai.waypoint_index < 0 || e->ai.waypoint_index >= p->point_count) return nullptr;
    return nav_node_at(p->points[e->ai.waypoint_index]);
}

// Succeeds when there is somewhere to walk: a route of fewer than two points counts as a failure
// even if the request itself went through.
bool ai_route_to_waypoint(entity* e)
{
    g_path_node* n = ai_current_waypoint(e);
    return n != nullptr && ai_request_path(e, n, false) && e->ai.route_length >= 2;
}

// Stores the order before trying to route, so when no route is found the path, index and flags
// remain and ai_retry_named_path can try them again. It returns false both for an unknown name and
// for a failed route.
bool ai_follow_named_path(entity* e, const char* name, int32_t flags)
{
    // Without the loop bit, a path that has no other turning flag ends at its last point in
    // multiplayer.
    if (multi_game_active()) flags &= ~PATH_LOOP;
    const int32_t path = name != nullptr ? level_find_path(name) : -1;
    if (path < 0) return false;
    e->ai.named_path = path;
    e->ai.waypoint_index = 0;
    e->ai.waypoint_reverse = 0;
    e->ai.goal_node = -1;
    e->ai.path_flags = flags;
    if (!ai_route_to_waypoint(e)) return false;
    ai_set_submode(e, 1, 0);
    set_running(e, flags & PATH_RUN);
    return true;
}

// Starts the stored path over from its first point. The flags are those left in path_flags, so a
// PATH_TURN_BACK_ONCE already used up is not given back.
bool entity_follow_named_path(entity* e)
{
    const level_named_path* p = path_of(e);
    return p != nullptr && ai_follow_named_path(e, p->name, e->ai.path_flags);
}

// Puts the entity into waypoint mode and turns the order's path_flags into AI flags. It goes
// straight to submode 1, the walking one, without asking for a route, so the route must be in
// place beforehand, as ai_retry_named_path sees to.
void ai_start_path_following(entity* e)
{
    e->ai_flags &= ~(AIF_WAYPOINT_WAIT | AIF_RETRY_NAMED_PATH);
    timestamp_invalidate(e->ai.named_path_retry_timer);
    ai_set_mode(e, AI_WAYPOINTS);
    ai_set_submode(e, 1, 0);
    e->ai_target = OBJ_HANDLE_NONE;
    // During a cutscene the current action is left playing.
    if (!cutscene_is_playing()) entity_stop_action(e);
    entity_release_node(e);
    const int32_t f = e->ai.path_flags;
    if ((f & PATH_FACE_PLAYER) && Local_player_entity != nullptr) {
        e->ai_target = Local_player_entity->head.handle;
        e->ai_flags |= AIF_FACE_TARGET;
    } else {
        e->ai_flags &= ~AIF_FACE_TARGET;
    }
    // Both outcomes are written out for each bit, so a flag left over from an earlier order can't
    // leak into this one.
    if (f & PATH_TARGET_PLAYER_AT_END) e->ai_flags |= AIF_TARGET_PLAYER_AT_END;
    else e->ai_flags &= ~AIF_TARGET_PLAYER_AT_END;
    if (f & PATH_OBLIVIOUS) e->ai_flags |= AIF_OBLIVIOUS;
    else e->ai_flags &= ~AIF_OBLIVIOUS;
    set_running(e, f & PATH_RUN);
}

// Tries again to reach the current waypoint and starts the path once that works. The random pause
// of 1 to 1.5 s spreads out the route searches of entities that failed together.
void ai_retry_named_path(entity* e)
{
    if (!due(e->ai.named_path_retry_timer)) return;
    if (ai_route_to_waypoint(e)) {
        ai_start_path_following(e);
        return;
    }
    timestamp_set_random(e->ai.named_path_retry_timer, 1000, 1500);
}

// Runs one frame of path walking: end a final wait, find a route again if there is none, face the
// waypoint's direction, step, then look for targets. The order matters, as a route found here is
// walked in the same frame.
void ai_path_think(entity* e)
{
    // Both conditions are needed: the same timer also runs for waits in mid-path, where
    // AIF_WAYPOINT_WAIT is not set and the path goes on.
    if ((e->ai_flags & AIF_WAYPOINT_WAIT) && timestamp_valid(e->ai.waypoint_wait_timer) &&
        timestamp_elapsed(e->ai.waypoint_wait_timer)) {
        finish_path(e);
        return;
    }
    // Any submode but 1 means the entity has no route to walk. A failed search sets the timer, so
    // the search is repeated once a second and not every frame.
    if (e->ai_submode != 1 && due(e->ai.submode_timer)) {
        if (ai_route_to_waypoint(e)) {
            ai_set_submode(e, 1, 0);
        } else {
            timestamp_set(e->ai.submode_timer, 1000);
            ai_clear_path(e);
        }
    }
    if (entity_is_turret(e)) entity_turret_scan(e);
    // A waypoint's wait: stand facing the node's direction until it is over.
    if (running(e->ai.waypoint_wait_timer)) {
        // A zero look_point stands for "no direction to face".
        if (vector_length_squared(&e->ai.look_point) > 0.0f) face(e, &e->ai.look_point, 1.0f);
    } else {
        // Reset between waits, so that one node's direction isn't still faced during the wait at a
        // later node without one.
        e->ai.look_point = {0, 0, 0};
    }
    if (e->ai_submode == 1) ai_move_step(e);
    // The step can take the entity out of this mode; the remark and the target scan belong to
    // walking a path.
    if (e->ai_mode != AI_WAYPOINTS) return;
    entity_idle_remark(e);
    if (!(e->ai_flags & AIF_OBLIVIOUS) && due(e->ai.scan_timer) && entity_target_invalid(e) &&
        e->current_gun != nullptr)
        entity_scan_for_target(e);
}

// Called at the end of a route. If the route stopped short it asks for the next part. Otherwise it
// takes the node's wait and direction, fires its events, moves waypoint_index on and routes to the
// next point, or ends the path when there is none.
void ai_waypoint_reached(entity* e)
{
    timestamp_set_random(e->ai.idle_timer, 30000, 60000);
    g_path_node* want = ai_current_waypoint(e);
    if (want != nullptr && !route_ends_at(e, want)) {
        // Still on the way: the route held only the first part of the trip.
        if (!ai_route_to_waypoint(e)) ai_set_submode(e, 0, 0);
        return;
    }
    const g_path_node* n = e->ai.route_length > 0 ? e->ai.route[e->ai.route_length - 1] : nullptr;
    float wait = 0.0f;
    if (n != nullptr) {
        wait = n->aux_value > 0.0f ? n->aux_value : 0.0f;
        if (n->flags & NAV_DIRECTIONAL) {
            const vector3& f = n->orientation.forward;
            // The point lies 100 units out along the node's direction, so standing a little off
            // the node hardly changes the heading: half a unit aside is about 0.3 degrees.
            e->ai.look_point = {n->position.x + f.x * 100.0f, n->position.y + f.y * 100.0f,
                                n->position.z + f.z * 100.0f};
        }
        for (int32_t k = 0; k < n->event_count && k < PATH_NODE_MAX_EVENTS; ++k)
            event_activate_by_index(n->events[k], -1, e->head.handle);
        if (e->ai_mode != AI_WAYPOINTS) return;  // an event took the entity elsewhere
    }
    const level_named_path* p = path_of(e);
    // A trip to a single node has no next point, so arriving ends it.
    if (e->ai.goal_node >= 0 || p == nullptr) {
        end_path(e, wait);
        return;
    }
    // i and f are references: stepping the index and clearing a flag below change the entity's
    // stored order.
    int32_t& i = e->ai.waypoint_index;
    int32_t& f = e->ai.path_flags;
    // Ping-pong with four points has last = 3. The index runs 0, 1, 2, 3, then 4 is past the end,
    // so the direction flips and it goes on at 2, 1, 0; then -1 flips it again and it goes on at
    // 1. The end points are not visited twice in a row.
    const int32_t last = p->point_count - 1;
    i += e->ai.waypoint_reverse ? -1 : 1;
    if (i > last) {
        // The flags are tested in order of precedence: loop, then turn back once, then ping-pong.
        if (f & PATH_LOOP) {
            i = 0;
        } else if (f & PATH_TURN_BACK_ONCE) {
            // Starts over from point 0 and uses up the flag, so the next time the end is reached
            // the path stops there, unless ping-pong is set too.
            i = 0;
            f &= ~PATH_TURN_BACK_ONCE;
        } else if (f & PATH_PING_PONG) {
            e->ai.waypoint_reverse = 1;
            i = last - 1 >= 0 ? last - 1 : 0;
        } else {
            // Pulled back into range, so that ai_current_waypoint still finds a node after the
            // path has ended.
            i = last;
            end_path(e, wait);
            return;
        }
    } else if (i < 0) {
        // The same choices for walking backwards. A loop jumps from point 0 to the last point and
        // keeps going down, since waypoint_reverse is left set.
        if (f & PATH_LOOP) {
            i = last;
        } else if (f & PATH_TURN_BACK_ONCE) {
            i = last;
            f &= ~PATH_TURN_BACK_ONCE;
        } else if (f & PATH_PING_PONG) {
            e->ai.waypoint_reverse = 0;
            i = last >= 1 ? 1 : 0;
        } else {
            i = 0;
            end_path(e, wait);
            return;
        }
    }
    if (ai_route_to_waypoint(e)) {
        // This wait is in mid-path: the route to the next point is already in place and
        // AIF_WAYPOINT_WAIT stays clear, so the timer running out doesn't finish the path.
        timestamp_set(e->ai.waypoint_wait_timer, int32_t(wait * 1000.0f));
        if (f & PATH_RUN) set_running(e, true);
        return;
    }
    // No way on from here now: the think retries in a second, keeping the order's flags.
    e->ai.route_length = 0;
    e->ai.route_index = -1;
    ai_set_submode(e, 0, 0);
    timestamp_set(e->ai.submode_timer, 1000);
}

// Companion.

void ai_companion_think(entity* e)
{
    // The frame in which the nav node is found again is given up; following resumes on the next
    // think.
    if (e->ai_mode == AI_FOLLOW_PLAYER && companion_level_fixup(e)) return;
    if (entity_target_invalid(e)) {
        entity_scan_for_target(e);
        // The scan can change the mode. An entity in combat whose target is gone also leaves here,
        // unless the scan put it back to following.
        if (e->ai_mode != AI_FOLLOW_PLAYER) return;
    }
    entity* p = Local_player_entity;
    if (p == nullptr) return;  // stands by until there is a player to follow
    const bool combat = e->ai_mode == AI_COMBAT;
    if (combat) e->ai_flags |= AIF_FACE_TARGET;
    const float d2 = vector_distance_squared(&e->head.position, &p->head.position);
    // Distances here are squared: closer than about 1.2 units it crowds the player and moves off
    // in submode 11, which lasts until it is more than 2 units away. The gap between the two
    // limits keeps it from switching back and forth.
    if (d2 < 1.5f && due(e->ai.submode_timer) && e->ai_submode != 11) {
        if (ai_take_cover_from(e, &p->head.position)) {
            ai_set_submode(e, 11, 0);
            set_running(e, true);
        }
    }
    if (e->ai_submode == 11) {
        if (d2 > 4.0f) {
            ai_set_submode(e, 0, 0);
            timestamp_set(e->ai.submode_timer, 500);
            e->ai_flags &= ~AIF_FACE_TARGET;
        } else {
            ai_move_step(e);
        }
        return;
    }
    // Starts as the player's own position, so the distances below have a defined value even if no
    // reachable point is written.
    vector3 reach = p->head.position;
    g_path_node *na = nullptr, *nb = nullptr;
    const bool reachable = ai_nearest_reachable(e, &p->head.position, &reach, &na, &nb);
    const float reach_d2 = vector_distance_squared(&reach, &p->head.position);
    // Runs when more than 3 units from the reachable point and walks when nearer; in combat the
    // speed is left alone.
    if (!combat) set_running(e, vector_distance_squared(&e->head.position, &reach) > 9.0f);
    entity* target = entity_from_handle(e->ai_target);
    if ((d2 < e->ai.follow_distance_sq && d2 > 1.5f) || (reachable && reach_d2 < 0.25f)) {
        // The half-second timer holds back the next route request, so small moves by the player
        // don't set it walking at once.
        ai_set_submode(e, combat ? 2 : 0, 0);
        timestamp_set(e->ai.submode_timer, 500);
        if (target != nullptr) {
            vector3 aim;
            entity_get_aim_point(e, target, &aim);
            aim_at(e, &aim, true);
        }
        return;
    }
    if (d2 < 1.5f) timestamp_set(e->ai.submode_timer, 0);
    if (e->ai_submode != 1) {
        if (target != nullptr) {
            vector3 aim;
            entity_get_aim_point(e, target, &aim);
            aim_at(e, &aim, true);
        }
        // Once a request fails, the next waits a second; until then the entity stands and keeps
        // aiming at its target, if it has one.
        if (due(e->ai.submode_timer)) {
            if (ai_move_to_point(e, &p->head.position, -1.0f)) {
                ai_set_submode(e, 1, 0);
                e->ai_flags &= ~AIF_FACE_TARGET;
            } else {
                timestamp_set(e->ai.submode_timer, 1000);
                ai_clear_path(e);
            }
        }
        return;
    }
    ai_move_step(e);
}

// Look at, shoot at, walk to the player.

void ai_look_at_think(entity* e)
{
    // An unset mode timer means looking without a time limit; a timer that has run out ends the
    // mode below.
    if (running(e->ai.mode_timer) || !timestamp_valid(e->ai.mode_timer)) {
        vector3 point;
        // look_at_target may hold an object handle or an event index. The object is tried first,
        // and the value is read as an event index when no object answers to it.
        if (game_object* o = obj_from_handle(e->ai.look_at_target); o != nullptr && e->ai.look_at_target != -1) {
            point = eye_of(o);
            e->ai_target = o->handle;
        } else if (event_base* ev = event_from_index(e->ai.look_at_target)) {
            point = ev->position;
        } else {
            return;
        }
        aim_at(e, &point, true);
        return;
    }
    // The flag sends an entity back to being inactive after its look instead of into the wait
    // mode; it is cleared, so it serves for one look.
    if (e->entity_flags4 & EF4_BACK_TO_INACTIVE) {
        e->entity_flags4 &= ~EF4_BACK_TO_INACTIVE;
        ai_set_mode(e, AI_INACTIVE);
        ai_set_submode(e, 0, 0);
        return;
    }
    ai_enter_wait(e);
}

// Serves two orders: with AIF_THROW_PENDING a single grenade throw, otherwise shooting until the
// mode timer runs out. Both first turn toward the target and hold back until the eye is lined up.
void ai_shoot_at_think(entity* e)
{
    const bool throwing = e->ai_flags & AIF_THROW_PENDING;
    if (throwing) {
        if (e->current_gun == nullptr || e->current_gun->gun_class_has_flag(GUN_CLASS_DUAL)) {
            ai_enter_wait(e);
            return;
        }
    } else if (timestamp_valid(e->ai.mode_timer) && timestamp_elapsed(e->ai.mode_timer)) {
        ai_enter_wait(e);
        return;
    }
    const game_object* t = obj_from_handle(e->ai.look_at_target);
    if (t == nullptr || e->ai.look_at_target == -1) return;
    const vector3 point = t->position;
    if (entity_is_humanoid(e)) {
        // The body's aim point is raised or lowered to eye height, so the body turns level while
        // the eye follows the real point.
        vector3 flat = {point.x, e->eye_position.y, point.z};
        entity_turn_eye_toward(e, &point, 3.0f);
        entity_turn_body_toward(e, &flat);
    } else {
        entity_turn_eye_toward(e, &point, MATH_PI);
    }
    // Within about 0.7 units the direction to the target is too unsteady to aim by, so nothing is
    // fired.
    if (vector_distance_squared(&e->eye_position, &point) < 0.5f) return;
    vector3 d;
    vector_sub(&d, &point, &e->eye_position);
    vector_normalize_safe(&d);
    // A cosine of 0.99 is about 8 degrees; until the eye is that close, each think just turns
    // further.
    if (vector_dot(&d, &e->eye_orientation.forward) < 0.99f) return;
    if (throwing) {
        grenade_pick_for_throw(e);
        // From the next think on this counts as a shooting order. The two 1 s timers keep it from
        // firing: refire_timer blocks shots for that second, and then the mode timer, tested
        // first, ends the mode.
        e->ai_flags &= ~AIF_THROW_PENDING;
        timestamp_set(e->ai.mode_timer, 1000);
        timestamp_set(e->ai.refire_timer, 1000);
        if (!multi_game_active() && zq2::rand() % 2 == 0 && ai_grenade_line_due()) {
            const int32_t row = entity_persona_line(e, LINE_THROW_GRENADE);
            if (row >= 0) entity_say_row(e, row, true);
            ai_grenade_line_said();
        }
        timestamp_set(e->ai.grenade_react_timer, 1000);
        timestamp_set(e->ai.grenade_timer, 5000);
        return;
    }
    if (due(e->ai.refire_timer)) {
        // ai_target is swapped for the length of the shot and put back, so the entity's own target
        // survives the order.
        const object_handle kept = e->ai_target;
        e->ai_target = t->handle;
        ai_fire(e, 0, 0);
        e->ai_target = kept;
    }
}

void ai_goto_player_think(entity* e)
{
    entity* p = Local_player_entity;
    if (p == nullptr) {
        ai_reset(e, 0);
        return;
    }
    entity* goal = p;
    // A player riding in a vehicle is reached by going to the vehicle.
    if (entity* vehicle = entity_from_handle(p->head.host); vehicle != nullptr && entity_is_vehicle(vehicle))
        goal = vehicle;
    if (due(e->ai.scan_timer)) {
        timestamp_set(e->ai.scan_timer, 500);
        const bool sees = entity_check_target_visibility(e, goal);
        bool arrived;
        // Out of sight, arriving means being within 2 units. In sight, a clear aim with the eye
        // visible is enough at whatever distance, so the walk can end well short of the player.
        if (!sees) {
            arrived = vector_distance_squared(&e->head.position, &goal->head.position) < 4.0f;
        } else {
            arrived = entity_can_aim_at(e, &goal->head.position) && e->ai.target_eye_visible;
        }
        if (arrived) {
            ai_clear_path(e);
            ai_reset(e, 0);
            return;
        }
    }
    if (e->ai_submode != 1) {
        if (due(e->ai.submode_timer)) {
            if (ai_move_to_point(e, &goal->head.position, -1.0f)) {
                ai_set_submode(e, 1, 0);
            } else {
                timestamp_set(e->ai.submode_timer, 1000);
                ai_clear_path(e);
            }
        }
        return;
    }
    ai_move_step(e);
}

// The motion sentry.

void ai_watch_think(entity* e)
{
    // Submode 4 scans and submode 5 holds a target; an entity coming in with another value starts
    // by scanning.
    if (e->ai_submode != 4 && e->ai_submode != 5) ai_set_submode(e, 4, 0);
    if (e->ai_submode == 4) {
        entity_turret_idle(e);
        entity_scan_for_target(e);
        return;
    }
    game_object* t = obj_from_handle(e->ai_target);
    // A dead or deleted target is treated as none, which leads to the clean-up at the end.
    if (!live(t) || e->ai_target == -1) t = nullptr;
    if (t != nullptr && !(timestamp_valid(e->ai.watch_seen_timer) && timestamp_elapsed(e->ai.watch_seen_timer))) {
        const vector3 eye = eye_of(t);
        const bool in_view = entity_can_aim_at(e, &t->position);
        if (in_view) {
            e->ai.target_seen_time = now_seconds();
            e->ai.target_seen_position = t->position;
        } else {
            e->ai.target_eye_visible = 0;
            // Started once when the target leaves view, not on every frame, or the second would
            // never run out.
            if (!timestamp_valid(e->ai.watch_seen_timer)) timestamp_set(e->ai.watch_seen_timer, 1000);
        }
        const bool moving = t->type == OBJ_ENTITY
                                ? now_seconds() - entity_latest_move_time(reinterpret_cast<entity*>(t)) <= 0.3f
                                : vector_length(&t->physics.velocity) > 0.1f;
        // Each frame of visible motion renews the 1.5 s of fire and calls off the countdown to
        // losing the target. If the target then stands still in view, fire stops after 1.5 s and
        // the target is dropped 3 s later, about 4.5 s in all.
        if (moving && in_view) {
            entity_turn_eye_toward(e, &eye, 3.0f);
            timestamp_set(e->ai.watch_fire_timer, 1500);
            timestamp_invalidate(e->ai.watch_seen_timer);
        }
        if (timestamp_valid(e->ai.watch_fire_timer) && timestamp_elapsed(e->ai.watch_fire_timer)) {
            release_triggers(e);
            timestamp_set(e->ai.watch_seen_timer, in_view ? 3000 : 500);
            // Unset, so that the release above happens once for each burst and doesn't keep
            // restarting watch_seen_timer.
            timestamp_invalidate(e->ai.watch_fire_timer);
        }
        if (running(e->ai.watch_fire_timer)) ai_try_fire(e);
    }
    // Tested after the block above, so a target that is gone and one whose countdown has run out
    // share one clean-up. Both timers are unset so the next target starts afresh.
    if (t == nullptr || (timestamp_valid(e->ai.watch_seen_timer) && timestamp_elapsed(e->ai.watch_seen_timer))) {
        e->ai_target = OBJ_HANDLE_NONE;
        timestamp_invalidate(e->ai.watch_seen_timer);
        timestamp_invalidate(e->ai.watch_fire_timer);
        release_triggers(e);
        ai_set_submode(e, 4, 0);
    }
}

// Riding.

void ai_board_vehicle(entity* e)
{
    entity* vehicle = entity_from_uid(e->ai.board_vehicle_uid);
    // No vehicle, itself, or a host without seats: the entity stays in the mode it had.
    if (vehicle == nullptr || vehicle == e || vehicle->seat_count <= 0) return;
    int32_t seat = 0;
    if (!entity_is_player(e) && vehicle->seat_count >= 2 && !entity_is_vehicle(vehicle)) seat = 1;
    // The mode changes after a successful attach, so a refused rider goes on as before.
    if (!entity_attach_rider(vehicle, e, vehicle->seats[seat].prop_point, false)) return;
    ai_set_mode(e, AI_RIDE);
    if (!entity_is_player_driven(vehicle)) ai_enter_wait(vehicle);
    vehicle->entity_flags |= EF_OCCUPIED;  // no one else takes its seats
}

// Keeps the host as the rider's target for as long as the ride lasts; an entity that finds itself
// without a host turns alert.
void ai_ride_think(entity* e)
{
    entity_stop_idle_action(e);
    if (entity* host = entity_from_handle(e->head.host)) {
        e->ai_target = host->head.handle;
        return;
    }
    ai_become_alert(e);
}

// The host is looked up first, because its handle is cleared on the way and the host is still
// needed at the end, to be made inactive once the rider is off.
void ai_dismount(entity* e)
{
    entity* host = entity_from_handle(e->head.host);
    if (host != nullptr) {
        host->entity_flags &= ~EF_OCCUPIED;
        entity_detach_rider(host, e, true);
    }
    e->head.host = OBJ_HANDLE_NONE;
    // An entity whose default mode is riding waits instead of being reset, as it has no host to
    // ride any more.
    if (e->ai_default_mode == AI_RIDE) ai_enter_wait(e);
    else ai_reset(e, 0);
    if (host != nullptr) {
        ai_set_mode(host, AI_INACTIVE);
        ai_set_submode(host, 0, 0);
    }
}

// Healing.

void ai_heal_think(entity* e)
{
    entity* t = entity_from_handle(e->ai_target);
    if (t == nullptr || entity_is_dead(t)) {
        ai_reset(e, 0);
        return;
    }
    // Measured between centres, so both radii are added: with radii of 0.5 each, the target may be
    // up to 4.5 units away.
    const float reach = t->head.radius + e->head.radius + 3.5f;
    const float max_life = entity_max_life(t);
    if (vector_distance(&e->head.position, &t->head.position) > reach || t->head.life >= max_life) {
        entity_stop_action(e);
        ai_reset(e, 0);
        return;
    }
    aim_at(e, &t->eye_position, true);
    // Until the timer is due the healer just keeps aiming; life is given once, in a single step,
    // and the mode ends.
    if (!due(e->ai.heal_timer)) return;
    // Gives the smaller of what is missing and what is left. With 40 missing and 25 in the pool,
    // the target gains 25 and the pool is empty.
    const float give = std::fmin(max_life - t->head.life, e->ai.heal_pool);
    if (give > 0.0f) {
        t->head.life += give;
        e->ai.heal_pool -= give;
    }
    t->head.life = std::fmax(0.0f, std::fmin(t->head.life, max_life));
    ai_reset(e, 0);
}

// Security cameras.

int32_t ai_camera_scan_ms(int32_t skill)
{
    // The skill comes from data nothing range-checks.
    static constexpr int32_t MS[3] = {600, 450, 300};
    // Out-of-range skills take the nearest end: -4 gives 600 ms and 7 gives 300 ms.
    return MS[skill < 0 ? 0 : skill > 2 ? 2 : skill];
}

// With a living target it follows that target; without one it searches at a pace set by its skill.
// Finding the local player also alerts the linked entities and sets off the camera's alarm.
void ai_camera_think(entity* e)
{
    entity* t = entity_from_handle(e->ai_target);
    if (t != nullptr && !entity_is_dead(t)) {
        entity_check_target_visibility(e, t);
        // Both must hold to lose the target: out of sight and more than 20 units away. A hidden
        // target nearer than that is still followed and its last seen position kept up to date.
        if (!e->ai.target_eye_visible && vector_distance_squared(&e->head.position, &t->head.position) > 400.0f) {
            e->ai_target = OBJ_HANDLE_NONE;
            return;
        }
        aim_at(e, &t->eye_position, false);
        e->ai.target_seen_time = now_seconds();
        e->ai.target_seen_position = t->head.position;
        return;
    }
    if (!due(e->ai.scan_timer) || e->head.team == 1) return;
    timestamp_set(e->ai.scan_timer, ai_camera_scan_ms(e->ai.skill));
    entity* found = entity_find_target(e, 30.0f);
    if (found == nullptr) return;
    ai_set_target(e, found);
    e->ai.target_eye_visible = 1;
    // Other targets are followed too, but without a spoken line, linked alerts or an alarm.
    if (found != Local_player_entity) return;
    if (!(e->entity_flags2 & EF2_MUTE)) {
        const int32_t row = entity_persona_line(e, LINE_ALERT);
        if (row >= 0) entity_say_row(e, row, e->head.character != nullptr);
    }
    ai_camera_alert_linked(e);
    const int32_t alarm = entity_alarm_event(e);
    if (alarm >= 0) event_activate_by_index(alarm, -1, -1);
}

// Passes the camera's target to the entities that name it as their camera_owner. Those in modes
// other than waiting, walking a path or riding are left alone, so a fight already under way isn't
// disturbed.
void ai_camera_alert_linked(entity* camera)
{
    entity* target = entity_from_handle(camera->ai_target);
    for (entity* o = entity_ring_first(); o != nullptr; o = entity_ring_next(o)) {
        if (o == camera || o->ai.camera_owner != camera->head.handle || (o->head.flags & OF_HIDDEN)) continue;
        if (o->ai_mode == AI_WAIT || o->ai_mode == AI_WAYPOINTS) {
            ai_set_target(o, target);
            ai_become_alert(o);
        } else if (o->ai_mode == AI_RIDE && target != nullptr) {
            vector3 d;
            vector_sub(&d, &target->head.position, &o->head.position);
            // The sign alone matters, so the vector needs no normalizing: below zero the target is
            // behind the rider, who gets off to fight; with the target ahead it stays aboard.
            if (vector_dot(&d, &o->head.orientation.forward) < 0.0f) {
                // Getting off comes first because ai_dismount sets a mode of its own, which would
                // undo the alert.
                ai_dismount(o);
                ai_set_target(o, target);
                ai_become_alert(o);
            }
        }
    }
}

// Alarms.

int32_t entity_alarm_event(const entity* e) { return alarm_of(e) != nullptr ? e->ai.alarm_event : -1; }

// True means the entity is on its way, newly or already. False leaves its mode as it was, since
// the route is requested before the mode is changed.
bool ai_run_to_alarm(entity* e)
{
    event_base* ev = alarm_of(e);
    if (ev == nullptr || !can_move(e)) return false;
    if (e->ai_mode == AI_ALARM) return true;  // already on its way
    // One runner for each alarm: another entity already heading for the same event makes this one
    // stay. A dead or hidden runner doesn't count, so its place can be taken.
    for (entity* o = entity_ring_first(); o != nullptr; o = entity_ring_next(o))
        if (o != e && o->ai_mode == AI_ALARM && o->ai.alarm_event == e->ai.alarm_event && !entity_is_dead(o) &&
            !(o->head.flags & OF_HIDDEN))
            return false;
    if (!ai_move_to_point(e, &ev->position, -1.0f)) return false;
    entity_reset_movemode(e);
    e->ai.goto_pos = ev->position;
    ai_set_mode(e, AI_ALARM);
    ai_set_submode(e, 1, 0);
    // Cleared for each run, or a flag left from an earlier one would skip the turn and the action
    // at the alarm.
    e->ai_flags &= ~AIF_ALARM_ACTION_STARTED;
    return true;
}

// Submode 1 is the run and submode 6 the work at the alarm: turn, play the action, then set off
// the event when the action is over. Any other submode gives up and waits.
void ai_alarm_think(entity* e)
{
    event_base* ev = alarm_of(e);
    if (ev == nullptr) {
        ai_enter_wait(e);
        return;
    }
    if (e->ai_submode == 1) {
        ai_move_step(e);
        return;
    }
    if (e->ai_submode != 6) {
        ai_enter_wait(e);
        return;
    }
    if (!(e->ai_flags & AIF_ALARM_ACTION_STARTED)) {
        const vector3& f = ev->orientation.forward;
        // A point 1000 units along the alarm's direction, level with the eye, so the entity takes
        // on the alarm's heading even when it stands a little to one side.
        const vector3 point = {ev->position.x + f.x * 1000.0f, e->eye_position.y, ev->position.z + f.z * 1000.0f};
        // A cosine of 0.95 allows about 18 degrees; until then the turn goes on each think.
        if (!face(e, &point, 0.95f)) return;
        entity_start_action(e, EA_HIT_ALARM, 1.0f, 0, true);
        e->ai_flags |= AIF_ALARM_ACTION_STARTED;
        return;
    }
    if (entity_action_playing(e, EA_HIT_ALARM)) return;
    e->view_cone = -1.0f;  // it sees in every direction from now on
    // Copied because the stored index is cleared before the event is activated; whatever the event
    // sets off then finds no alarm on this entity.
    const int32_t id = e->ai.alarm_event;
    // The alarm rung, the entity fights from here on instead of running back to it.
    e->ai.alarm_event = -1;
    event_activate_by_index(id, -1, -1);
    ai_enter_wait(e);
}
