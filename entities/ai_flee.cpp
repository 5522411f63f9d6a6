// Flight, search and berserk.
#include "entities/ai_flee.h"

#include "core/random.h"
#include "core/timer.h"
#include "entities/ai.h"
#include "entities/ai_cover.h"
#include "entities/ai_path.h"
#include "entities/ai_seams.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/entity_death.h"
#include "entities/motion.h"
#include "entities/movemode.h"
#include "entities/perception.h"
#include "multiplayer/multi.h"
#include "player_weapons/gun.h"
#include "world/path_node.h"

namespace {

// Three ways out of the normal fight share this code: flight, search and berserk. Each start
// function drops the current actions or pace, sets mode and sub-mode, and asks for a route; the
// think functions then walk it with ai_move_step and watch the timers. A flight ends on
// flee_timer, a search on search_end_timer, and berserk has no end of its own here. Flight routes
// from ai_flee_route reserve their goal in cover_node, the same slot that cover uses. Since a
// movement step or a target scan can change the mode, the think functions test ai_mode again
// before going on.
bool has_flag(const entity* e, uint32_t f) { return (entity_class_flags(e) & f) != 0; }

bool player_related(const entity* e) { return entity_is_player(e) || e == Local_player_entity; }

void release_triggers(entity* e)
{
    if (gun* g = e->current_gun) {
        g->gun_fire_released(0);
        g->gun_fire_released(1);
    }
}

// What every flight and a berserk run drop first: actions, triggers, the forced state and stance.
void drop_everything(entity* e)
{
    entity_stop_idle_action(e);
    // A flinch in progress is left to play out.
    if (!(e->entity_flags2 & EF2_FLINCHING)) entity_stop_action(e);
    timestamp_set_random(e->ai.idle_timer, 30000, 60000);
    release_triggers(e);
    e->ai.forced_motion_state = -1;
    e->entity_flags4 &= ~EF4_CUSTOM_STANCE;
}

bool live(const game_object* o) { return o != nullptr && o->life > 0.0f; }

// Needs at least one route point; the callers have already turned down routes shorter than two.
void take_route_goal(entity* e, const path_request& r)
{
    ai_start_route(e, r.route_count);
    e->ai.goto_pos = r.route[r.route_count - 1]->position;
}

}  // namespace

bool ai_flee_route(entity* e, const vector3* point)
{
    ai_clear_path(e);
    path_request r;
    ai_route_request_setup(e, &r);
    r.goal_mode = 1;
    r.target = *point;
    // The minimum range is set only while the current target handle still resolves to an object.
    if (obj_from_handle(e->ai_target) != nullptr) r.goal_range_min = 4.0f;
    if (!path_node_find_goal(&Path_node_table, &r) || r.route_count < 2 || r.goal == nullptr) return false;
    ai_start_route(e, r.route_count);
    // The old node is given up only after a new route is certain, and before the new mark is set,
    // so that fleeing to the same node keeps it marked.
    entity_release_node(e);
    e->ai.cover_node = r.goal;
    r.goal->flags |= NAV_TAKEN;
    return true;
}

// Armed entities step away node by node, unarmed ones run a whole route to a reserved node. If
// neither works the entity still enters flight, but faces the threat or cowers.
void ai_flee_from(entity* e, object_handle threat, float seconds)
{
    game_object* t = obj_from_handle(threat);
    if (t == nullptr || player_related(e) || entity_is_dead(e)) return;
    if (multi_game_active()) {
        ai_reset(e, 0);
        return;
    }
    e->ai_flags &= ~AIF_FACE_TARGET;
    const bool armed = entity_is_armed(e);
    // The order matters: ai_run_to_alarm acts as well as answers, so the tests before it must
    // first rule out entities that may not flee. When it returns true, the alarm run replaces the
    // flight.
    if ((e->entity_flags & EF_NO_FLEE) || has_flag(e, ECF_PROCESSED) || (e->ai_flags & AIF_OBLIVIOUS) ||
        e->ai_mode == AI_BERSERK || ai_run_to_alarm(e) || (armed && e->ai.combat_style == COMBAT_STYLE_CAUTIOUS))
        return;
    drop_everything(e);
    const int32_t ms = static_cast<int32_t>(seconds * 1000.0f);
    // A flight under way is only ever lengthened. With 6 s left, a new threat worth 4 s changes
    // nothing, while one worth 8 s sets the timer to 8000 ms and becomes the target.
    if (e->ai_mode == AI_FLEE) {
        const int32_t left = timestamp_valid(e->ai.flee_timer) ? timestamp_time_left(e->ai.flee_timer) : 0;
        if (threat == e->ai_target) {
            if (ms > left) timestamp_set(e->ai.flee_timer, ms);
        } else if (ms > left) {
            timestamp_set(e->ai.flee_timer, ms);
            e->ai_target = threat;
        }
        return;
    }
    timestamp_set(e->ai.flee_timer, ms);
    ai_set_mode(e, AI_FLEE);
    ai_set_submode(e, 1, 0);
    e->ai_target = threat;
    const bool routed = armed ? ai_take_cover_from(e, &t->position) : ai_flee_route(e, &t->position);
    if (!routed) ai_face_threat_or_cower(e);
}

// False means either that the entity refused or that it is in flight mode without a route; the
// mode is set before the route is tried.
bool ai_flee_from_point(entity* e, const vector3* point, float seconds)
{
    if (player_related(e) || entity_is_dead(e) || (e->entity_flags & EF_NO_FLEE)) return false;
    drop_everything(e);
    timestamp_set(e->ai.flee_timer, static_cast<int32_t>(seconds * 1000.0f));
    ai_set_mode(e, AI_FLEE);
    ai_set_submode(e, 1, 0);
    return ai_flee_route(e, point);
}

void ai_panic_flee(entity* e)
{
    if (entity_is_dead(e) || player_related(e) || (e->entity_flags4 & EF4_PANICKED_FLIGHT) ||
        e->ai_mode == AI_BERSERK || (e->entity_flags & EF_NO_FLEE) || has_flag(e, ECF_PROCESSED) ||
        (e->ai_flags & AIF_OBLIVIOUS))
        return;
    drop_everything(e);
    ai_set_mode(e, AI_FLEE);
    ai_set_submode(e, 1, 0);
    // There is no particular threat, so the entity runs from where it stands.
    const vector3 here = e->head.position;
    if (ai_flee_route(e, &here)) {
        // Both flags are set only with a route in hand. The 100 s timer is a stopgap that
        // ai_flee_arrived replaces with the goal node's wait.
        e->ai_flags |= AIF_OBLIVIOUS;
        e->entity_flags4 |= EF4_PANICKED_FLIGHT;
        timestamp_set(e->ai.flee_timer, 100000);
    } else {
        ai_face_threat_or_cower(e);
    }
}

void ai_flee_think(entity* e)
{
    if (entity_is_stunned(e)) return;
    entity* threat = entity_from_handle(e->ai_target);
    if (e->entity_flags4 & EF4_PANICKED_FLIGHT) {
        e->speed_mode = SPEED_NORMAL;
        ai_move_step(e);
        // At the end of a panicked run the entity turns on its threat, if it has one, for the rest
        // of the wait.
        if (e->ai.route_length <= 0 && threat != nullptr) {
            entity_check_target_visibility(e, threat);
            e->ai_flags |= AIF_FACE_TARGET;
            ai_try_fire(e);
        }
    } else {
        if (!live(obj_from_handle(e->ai_target))) {
            ai_reset(e, 0);
            return;
        }
        if (has_flag(e, ECF_WALK) && !entity_is_falling(e)) e->speed_mode = SPEED_NORMAL;
        ai_move_step(e);
        // The step may have finished the route or reset the entity, and then the timer below
        // belongs to a flight that is over.
        if (e->ai_mode != AI_FLEE) return;
        // An unarmed entity that has stopped but still sees its threat keeps renewing the flight
        // by 10 to 15 s.
        if (e->ai.route_length <= 0 && threat != nullptr && entity_check_target_visibility(e, threat) &&
            !entity_is_armed(e))
            timestamp_set(e->ai.flee_timer, 10000 + zq2::rand() % 5000);
    }
    if (timestamp_valid(e->ai.flee_timer) && timestamp_elapsed(e->ai.flee_timer)) {
        // Both panic flags must go together: a left-over AIF_OBLIVIOUS would make later calls to
        // ai_flee_from do nothing.
        e->entity_flags4 &= ~EF4_PANICKED_FLIGHT;
        e->ai_flags &= ~AIF_OBLIVIOUS;
        if (entity_is_armed(e) && threat != nullptr) {
            e->ai_target = threat->head.handle;
            ai_become_alert(e);
        } else {
            ai_reset(e, 0);
        }
        return;
    }
    ai_panic_lines(e);
}

void ai_flee_arrived(entity* e)
{
    ai_clear_path(e);
    if (e->entity_flags4 & EF4_PANICKED_FLIGHT) {
        // aux_value is in seconds, so 2.5 holds the entity for 2500 ms. Without a node the wait is
        // zero.
        const float wait = e->ai.cover_node != nullptr ? e->ai.cover_node->aux_value : 0.0f;
        timestamp_set(e->ai.flee_timer, static_cast<int32_t>(wait * 1000.0f));
        return;
    }
    game_object* t = obj_from_handle(e->ai_target);
    // Each arrival of an armed entity tries one more step away, so its flight is a chain of short
    // routes until no step is possible.
    if (entity_is_armed(e) && live(t) && ai_take_cover_from(e, &t->position)) return;
    ai_face_threat_or_cower(e);
}

// Sub-mode 8 is the pause before setting out; ai_search_think plans the route once submode_timer
// runs out.
void ai_start_search(entity* e)
{
    ai_set_mode(e, AI_SEARCH);
    ai_set_submode(e, 8, 0);
    e->speed_mode = SPEED_SLOW;
    e->ai_flags &= ~AIF_FACE_TARGET;
    ai_clear_path(e);
    timestamp_set_random(e->ai.submode_timer, 2000, 4000);
    timestamp_set_random(e->ai.search_end_timer, 20000, 40000);
    // An entity without a home takes the spot where the search begins, so that it has a place to
    // return to.
    if (!(e->ai_flags & AIF_HAS_HOME)) {
        e->ai_flags |= AIF_LEFT_HOME;
        e->ai.home_pos = e->head.position;
        e->ai.home_forward = e->head.orientation.forward;
    }
}

bool ai_search_route(entity* e)
{
    path_request r;
    ai_route_request_setup(e, &r);
    r.goal_mode = 2;
    r.target = e->ai.alert_pos;
    r.goal_range = 4.0f;
    // Avoiding the last node passed keeps the search from turning straight back.
    r.avoid = nav_node_at(e->ai.nav_last_node);
    if (!path_node_find_goal_avoiding(&Path_node_table, &r) || r.route_count < 2) return false;
    take_route_goal(e, r);
    return true;
}

// Runs at the end of a route and also when a re-plan at a node fails. The end timer drops from its
// first 20 to 40 s to a short last look.
void ai_search_route_done(entity* e)
{
    timestamp_set_random(e->ai.search_end_timer, 2000, 4000);
    ai_set_submode(e, 8, 0);
}

void ai_search_think(entity* e)
{
    if (timestamp_valid(e->ai.search_end_timer) && timestamp_elapsed(e->ai.search_end_timer)) {
        e->ai_flags |= AIF_SEARCH_DONE;
        ai_reset(e, 0);
        return;
    }
    if (entity_is_turret(e)) entity_turret_scan(e);
    timestamp_set(e->ai.scan_timer, 0);
    if (entity_target_invalid(e)) {
        entity_scan_for_target(e);
        // The scan can find a target and switch the mode, and the search must not then plan over
        // it.
        if (e->ai_mode != AI_SEARCH) return;
    }
    if (timestamp_valid(e->ai.submode_timer) && timestamp_elapsed(e->ai.submode_timer)) {
        timestamp_invalidate(e->ai.submode_timer);
        if (!ai_search_route(e)) {
            ai_reset(e, 0);
            return;
        }
        ai_set_submode(e, 1, 0);
        if (!(e->ai_flags & AIF_HAS_HOME)) {
            const g_path_node* a = nav_node_at(e->ai.nav_node);
            const g_path_node* b = nav_node_at(e->ai.nav_node2);
            const vector3 from = a != nullptr ? a->position : e->head.position;
            // The heading aims at the second node of the entity's link, else the third route
            // point, else the last. Routes hold at least two points here, so the index is valid.
            const vector3 to = b != nullptr ? b->position
                               : e->ai.route_length > 2 ? e->ai.route[2]->position
                                                        : e->ai.route[e->ai.route_length - 1]->position;
            vector3 d = {to.x - from.x, 0.0f, to.z - from.z};
            // A zero-length heading keeps the previous home_forward.
            if (vector_normalize_safe_get_length(&d) > 0.0f) e->ai.home_forward = d;
        }
    }
    if (e->ai_submode == 1) ai_move_step(e);
}

bool ai_wander_route(entity* e)
{
    path_request r;
    ai_route_request_setup(e, &r);
    // Wandering starts from a graph node, so an entity that is on none gets no route.
    if (r.start_link_a == nullptr) return false;
    r.goal = &e->ai.route_goal;
    if (!path_node_find_wander_route(&Path_node_table, &r) || r.route_count < 2) return false;
    take_route_goal(e, r);
    return true;
}

void ai_go_berserk(entity* e, float, int32_t force, int32_t value)
{
    if (multi_game_active() || has_flag(e, ECF_NO_BERSERK)) return;
    const entity* host = entity_from_handle(e->head.host);
    if (host != nullptr && entity_is_turret(host)) ai_dismount(e);
    // A nonzero force restarts a run already under way.
    if (force == 0 && e->ai_mode == AI_BERSERK) return;
    e->ai_flags &= ~AIF_FACE_TARGET;
    drop_everything(e);
    entity_drop_weapon(e, false);
    e->speed_mode = SPEED_NORMAL;
    entity_stop_idle_action(e);
    entity_stop_action(e);
    e->ai.berserk_value = value;
    ai_set_mode(e, AI_BERSERK);
    ai_set_submode(e, 1, 0);
    // ai_path_finished_handler asks for another wander route at each end, which keeps the run
    // going.
    ai_wander_route(e);
}

void ai_berserk_think(entity* e)
{
    ai_move_step(e);
    ai_panic_lines(e);
}
