// Bot behaviour of the deathmatch and bag games: roaming between roaming nodes, camping, chasing
// and strafing, shooting explosive clutter, the bag roles; and what the route steps, the damage
// reaction and the game-type reset ask of every bot. Capture the flag is bot_ctf.cpp's.
#include <cmath>

#include "core/random.h"
#include "core/timer.h"
#include "core/vector.h"
#include "entities/ai.h"
#include "entities/ai_path.h"
#include "entities/ai_seams.h"
#include "entities/bot.h"
#include "entities/bot_local.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "multiplayer/combatant.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/multi.h"
#include "objects/clutter.h"
#include "objects/collide.h"
#include "objects/item.h"
#include "player_weapons/grenade.h"
#include "player_weapons/gun.h"
#include "player_weapons/weapon_core.h"
#include "world/path_node.h"

namespace {

// bot_think_start drops a target not seen for longer than this. The strafing part of a roam and
// the clutter shot renew target_seen_time themselves, so the limit does not cut them short.
constexpr float TARGET_FORGET_SECONDS = 2.0f;
// Squared: a visible target closer than 8 units makes bot_chase strafe instead of closing in.
constexpr float STRAFE_RANGE_SQ = 64.0f;

// collide_line returns true on a hit, so the result is inverted; the hit record is needed for the
// call and then thrown away.
bool line_clear(const vector3* from, const vector3* to)
{
    collide_hit hit{};
    hit.fraction = 1.0f;
    return !collide_line(from, to, 3, &hit);
}

// Lets go of both 0 and 1, because ai_fire may have pressed with either one.
void release_triggers(entity* e)
{
    if (gun* g = e->current_gun) {
        g->gun_fire_released(0);
        g->gun_fire_released(1);
    }
}

// Whatever is neither flag nor bag play counts as deathmatch. It decides whether a roam gives up a
// camp node and whether damage breaks a camp.
bool dm_family() { return !multi_is_ctf() && !multi_is_bag_game(); }

// The level's nodes with the flag, leaving out one index; n-th of them by level order.
int32_t count_nodes(uint32_t flag, uint32_t without, int32_t skip)
{
    // One matching bit of each mask is enough for the test. A skip of -1 leaves nothing out, since
    // no index is negative.
    int32_t n = 0;
    for (int32_t i = 0; i < Path_node_table.count; ++i) {
        const g_path_node* p = Path_node_table.nodes[i];
        if ((p->flags & flag) && !(p->flags & without) && i != skip) ++n;
    }
    return n;
}

// The filter must stay the same as in count_nodes, because callers draw k below that count. k
// comes last in the test, so it counts down on matching nodes alone: with matches at 3, 5 and 9, k
// = 2 returns 9. Too large a k gives -1.
int32_t nth_node(uint32_t flag, uint32_t without, int32_t skip, int32_t k)
{
    for (int32_t i = 0; i < Path_node_table.count; ++i) {
        const g_path_node* p = Path_node_table.nodes[i];
        if ((p->flags & flag) && !(p->flags & without) && i != skip && k-- == 0) return i;
    }
    return -1;
}

// Drops the arrived flag and the node claim together, so a camp that is over does not keep its
// node marked as taken.
void leave_camp(entity* e)
{
    e->entity_flags2 &= ~EF2_BOT_CAMPING;
    entity_release_node(e);
}

// A camp has two phases told apart by EF2_BOT_CAMPING: walking to the claimed node until
// camp_arrived sets the flag, then holding it until camp_timer runs out.
void camp_step(entity* e)
{
    bot_look_for_target(e);
    // The look may have switched to BOT_FIGHT. Going on would still walk or hold the camp;
    // bot_dm_think gives the node up at the end of the same think.
    if (e->ai_submode != BOT_CAMP) return;
    if (!(e->entity_flags2 & EF2_BOT_CAMPING)) {
        ai_move_step(e);
        return;
    }
    // The roam is asked for without camping, so the bot has to walk somewhere else before it can
    // settle again.
    if (bot_due(bot_brain_of(e)->camp_timer)) {
        bot_roam(e, false);
        return;
    }
    if (e->ai.cover_node != nullptr && (e->ai.cover_node->flags & NAV_DIRECTIONAL)) {
        entity_turn_body_toward(e, &e->ai.look_point);
        entity_turn_eye_toward(e, &e->ai.look_point, 3.0f);
    }
}

// Reached through bot_path_finished when the walk to the camp node has ended; from here on
// camp_step holds the place.
void camp_arrived(entity* e)
{
    const g_path_node* n = e->ai.cover_node;
    if (n != nullptr && (n->flags & NAV_DIRECTIONAL)) {
        const vector3& f = n->orientation.forward;
        // A point 100 units along the node's forward direction, stored once so that camp_step can
        // turn to it on each think.
        e->ai.look_point = {n->position.x + f.x * 100.0f, n->position.y + f.y * 100.0f, n->position.z + f.z * 100.0f};
    }
    const bot_persona* p = bot_get_persona(e);
    const float camping = p != nullptr ? float(p->camping) : 0.0f;
    // Five seconds plus a tenth of a second per point of camping: 0 or no persona gives 5000 ms,
    // 50 gives 10000 ms.
    timestamp_set(bot_brain_of(e)->camp_timer, int(std::lround((camping * 0.1f + 5.0f) * 1000.0f)));
    e->entity_flags2 |= EF2_BOT_CAMPING;
}

entity* bag_carrier() { return entity_from_handle(bagman_get_carrier()); }

// False as well when either one is no combatant, and bot_bag_role then treats the carrier as an
// opponent to hunt.
bool same_team(const entity* a, const entity* b)
{
    multi_combatant ca, cb;
    if (!multi_combatant_of_entity(a, &ca) || !multi_combatant_of_entity(b, &cb)) return false;
    return ca.team == cb.team;
}

// Null when there is no bag item or it has no node; both callers then fall back to another
// behaviour.
g_path_node* bag_node()
{
    item_object* bag = item_from_handle(bagman_get_bag_item());
    return bag != nullptr ? bag->path_node : nullptr;
}

// Walks to the loose bag. As soon as somebody holds it the role is chosen anew, which turns the
// bot into hunter, escort or roamer.
void bag_free_step(entity* e)
{
    if (!bagman_bag_is_free()) {
        bot_bag_role(e);
        return;
    }
    // A new route is asked for when the old one is used up. goal_node is recorded with it, because
    // continue_to_goal extends long trips toward that node.
    if (e->ai.route_length <= 0) {
        g_path_node* n = bag_node();
        if (n == nullptr || !ai_request_path(e, n, true)) {
            bot_bag_role(e);
            return;
        }
        bot_brain_of(e)->goal_node = nav_node_index(n);
    }
    // Fighting comes before moving, since bot_fight_nearby sets or clears the AIF_FACE_TARGET flag
    // that bot_move reads.
    bot_fight_nearby(e);
    bot_move(e);
}

// Follows an enemy carrier. A carrier that is gone, dead or the bot itself ends the hunt and the
// role is chosen again.
void bag_hunt_step(entity* e)
{
    entity* c = bag_carrier();
    if (c == nullptr || c == e || entity_is_dead(c)) {
        bot_bag_role(e);
        return;
    }
    // The carrier moves, so the route is planned again every 500 to 700 ms; between plans the bot
    // fights and walks on.
    if (bot_due(e->ai.submode_timer)) {
        timestamp_set_random(e->ai.submode_timer, 500, 700);
        // The distance for engaging is drawn anew from 5 to 15 units. With the carrier 10 units
        // away, a draw of 0.6 gives 11 and makes it the target; 0.4 gives 9 and the bot just keeps
        // approaching.
        const float reach = rand_unit() * 10.0f + 5.0f;
        if (vector_distance_squared(&e->head.position, &c->head.position) < reach * reach) {
            ai_set_target(e, c);
            if (!ai_move_to_point(e, &c->head.position, ai_effective_range(e))) {
                bot_roam(e, false);
                return;
            }
        } else {
            ai_move_to_point(e, &c->head.position, -1.0f);
        }
    }
    bot_fight_nearby(e);
    bot_move(e);
}

// Stays between 3 and 5 units from a carrier of the own team, leaving the escort for a fight when
// a target is found.
void bag_escort_step(entity* e)
{
    entity* c = bag_carrier();
    if (c == nullptr || c == e || entity_is_dead(c)) {
        bot_bag_role(e);
        return;
    }
    bot_look_for_target(e);
    // The look may have started a fight, whose movement must not be mixed with the escort's.
    if (e->ai_submode != BOT_BAG_ESCORT) return;
    const float d2 = vector_distance_squared(&e->head.position, &c->head.position);
    if (bot_due(e->ai.submode_timer)) {
        timestamp_set_random(e->ai.submode_timer, 500, 700);
        // Squared limits: beyond 5 units the bot closes up, under 3 it gets out of the carrier's
        // way. In between it stands still, so it does not jitter around one exact distance.
        if (d2 > 25.0f) ai_move_to_point(e, &c->head.position, 5.0f);
        else if (d2 < 9.0f) ai_take_cover_from(e, &c->head.position);
    }
    if (d2 > 25.0f || d2 < 9.0f) bot_move(e);
}

}  // namespace

// Shared steps.

bot_brain* bot_brain_of(entity* e) { return &e->bot->brain; }

// The bot record's team takes precedence over the one on the object head, which serves entities
// without a record.
int32_t bot_team(const entity* e) { return e->bot != nullptr ? e->bot->team : e->head.team; }

// An unset timer counts as due, so a behaviour that never set its timer decides on its first step.
bool bot_due(timestamp t) { return !timestamp_valid(t) || timestamp_elapsed(t); }

float bot_level_seconds() { return float(Game_time_ms) / 1000.0f; }

// Besides dead ones this refuses the bot itself and deleted or hidden entities. Callers take null
// as having nobody to fight, even while ai_target still holds a handle.
entity* bot_live_target(entity* e)
{
    entity* t = entity_from_handle(e->ai_target);
    if (t == nullptr || t == e || entity_is_dead(t) || t->head.life <= 0.0f || (t->head.flags & (OF_DELETED | OF_HIDDEN)))
        return nullptr;
    return t;
}

// Common start of a bot's think. On false the caller must do nothing more: the bot is dead, has no
// bot record, or is falling and has already been moved here.
bool bot_think_start(entity* e)
{
    if (e->bot == nullptr || entity_is_dead(e)) return false;
    if (entity_is_falling(e)) {
        ai_move_step(e);  // the fall's own steering
        return false;
    }
    if (e->ai_target != -1 && bot_level_seconds() - e->ai.target_seen_time > TARGET_FORGET_SECONDS) e->ai_target = -1;
    // Also catches handles whose object no longer exists. The triggers are released here, since
    // without a target nothing later in the think may do it.
    if (obj_from_handle(e->ai_target) == nullptr) {
        e->ai_target = -1;
        if (e->current_gun != nullptr && e->current_gun->gun_is_firing(0)) release_triggers(e);
    }
    return true;
}

// Turning to the target comes after the move step, so the target rather than the route has the
// last word on facing while AIF_FACE_TARGET is set.
void bot_move(entity* e)
{
    ai_move_step(e);
    entity* t = bot_live_target(e);
    if (!(e->ai_flags & AIF_FACE_TARGET) || t == nullptr) return;
    vector3 aim;
    entity_get_aim_point(e, t, &aim);
    entity_turn_body_toward(e, &aim);
    entity_turn_eye_toward(e, &aim, 3.0f);
}

// Needs both: the point must be one the bot can aim at, and nothing may block the line from its
// eye.
bool bot_sees_point(entity* e, const vector3* point)
{
    return entity_can_aim_at(e, point) && line_clear(&e->eye_position, point);
}

// Draws a random untaken node of the kind and sets out for it. Null means no node or no route, and
// then the node held before stays claimed.
g_path_node* bot_claim_guard_node(entity* e, uint32_t kind)
{
    // The held node is left out of count and draw alike, so a successful claim moves the bot to a
    // different node.
    const int32_t held = nav_node_index(e->ai.cover_node);
    const int32_t n = count_nodes(kind, NAV_TAKEN, held);
    if (n == 0) return nullptr;
    g_path_node* node = nav_node_at(nth_node(kind, NAV_TAKEN, held, zq2::rand() % n));
    if (!ai_request_path(e, node, true)) return nullptr;
    // The release is given the entity alone, so it must run while cover_node still names the old
    // node; after the assignment below it would concern the new one.
    entity_release_node(e);
    node->flags |= NAV_TAKEN;
    e->ai.cover_node = node;
    bot_brain_of(e)->goal_node = nav_node_index(node);
    return node;
}

// The point lies 100 units along the node's direction but at eye height, so any slope in that
// direction is ignored and the bot looks level.
void bot_face_node(entity* e, const g_path_node* n)
{
    if (!(n->flags & NAV_DIRECTIONAL)) return;
    const vector3& f = n->orientation.forward;
    const vector3 at = {e->head.position.x + f.x * 100.0f, e->eye_position.y, e->head.position.z + f.z * 100.0f};
    entity_turn_body_toward(e, &at);
    entity_turn_eye_toward(e, &at, 3.0f);
}

// Serves two kinds of roam. With mode_timer set it is the short strafe started by bot_chase, which
// keeps its target and fires; without it, an ordinary walk that looks for targets.
void bot_roam_step(entity* e)
{
    if (timestamp_valid(e->ai.mode_timer)) {
        if (timestamp_elapsed(e->ai.mode_timer)) {
            timestamp_invalidate(e->ai.mode_timer);
            ai_set_submode(e, BOT_FIGHT, 0);
            // A zero timer makes bot_chase decide on its next step instead of waiting out an old
            // interval.
            timestamp_set(e->ai.submode_timer, 0);
            return;
        }
        entity* t = bot_live_target(e);
        if (t == nullptr) {
            ai_reset_for_game_type(e);
            return;
        }
        // Renewed even while the target is out of view, so that bot_think_start does not forget it
        // in the middle of a strafe.
        e->ai.target_seen_time = bot_level_seconds();
    } else {
        // The bag carrier shoots without leaving its roam, because bot_fight_nearby keeps the
        // sub-mode. bot_look_for_target would switch to BOT_FIGHT and stop the walk.
        if (multi_game_type() == MP_GAME_BAGMAN && bagman_is_carrier(e)) bot_fight_nearby(e);
        else bot_look_for_target(e);
        if (e->ai_submode != BOT_ROAM) return;
        // Without a route (none found, or no node at all) the next roam decision is the timer's.
        if (e->ai.route_length <= 0 && bot_due(bot_brain_of(e)->roam_timer)) {
            ai_reset_for_game_type(e);
            return;
        }
    }
    bot_move(e);
    // mode_timer is still valid here in the strafing case alone; an ordinary roam does not fire.
    if (timestamp_valid(e->ai.mode_timer)) ai_try_fire(e);
}

void bot_other_submode(entity* e)
{
    // A sub-mode of another behaviour (an alert's cover run, a fresh spawn): fight the target,
    // else take up the game type's play.
    entity_release_node(e);
    ai_clear_path(e);
    if (bot_live_target(e) != nullptr) {
        ai_set_submode(e, BOT_FIGHT, 0);
        timestamp_set(e->ai.submode_timer, 0);
    } else {
        ai_reset_for_game_type(e);
    }
}

void bot_pickup_keeping_route(entity* e)
{
    // The item search clears the route before it looks; a search that finds nothing must not
    // leave the bot standing where its walk was cut.
    entity_ai& a = e->ai;
    g_path_node* route[4] = {a.route[0], a.route[1], a.route[2], a.route[3]};
    const int32_t length = a.route_length, index = a.route_index, previous = a.previous_route_index;
    const uint8_t moving = a.steer_moving;
    const int32_t submode = e->ai_submode;
    bot_pickup_check(e);
    // Puts the route back when the search left the sub-mode alone and the route empty. A changed
    // sub-mode or a new route means an item was chosen, and the old walk must not overwrite it.
    if (e->ai_submode != submode || a.route_length != 0 || length <= 0) return;
    for (int32_t i = 0; i < 4; ++i) a.route[i] = route[i];
    a.route_length = length;
    a.route_index = index;
    a.previous_route_index = previous;
    a.steer_moving = moving;
}

// The goal check can end the trip to the item; the move is skipped then, as the new sub-mode has
// its own step.
void bot_item_step(entity* e)
{
    bot_pickup_goal_check(e);
    if (e->ai_submode == BOT_ITEM) bot_move(e);
}

// Behaviour.

void bot_roam(entity* e, bool may_camp)
{
    bot_brain* b = bot_brain_of(e);
    // Set before any way out, so a roam that finds no route is tried again by bot_roam_step after
    // 1 to 1.5 seconds and not on every think.
    timestamp_set_random(b->roam_timer, 1000, 1500);
    if (Path_node_table.count == 0) {
        ai_clear_path(e);
        ai_set_submode(e, BOT_ROAM, 0);
        return;
    }
    // A node without neighbours leads nowhere, so the bot's place among the nodes is looked up
    // again before a route is asked for.
    if (const g_path_node* cur = nav_node_at(e->ai.nav_node); cur != nullptr && cur->neighbour_count == 0)
        entity_find_nav_node(e, 2.0f);
    // The old claim goes before bot_try_camp counts the free nodes.
    if (dm_family()) leave_camp(e);
    if (may_camp && bot_try_camp(e)) return;
    // Counted first: with the goal the only roaming node there is nothing to draw from.
    const int32_t n = count_nodes(BOT_NAV_ROAMING, 0, b->goal_node);
    if (n == 0) return;
    // With three candidates and a random 7, 7 % 3 = 1 picks the second in level order.
    const int32_t index = nth_node(BOT_NAV_ROAMING, 0, b->goal_node, zq2::rand() % n);
    b->goal_node = index;
    ai_request_path(e, nav_node_at(index), true);
    ai_set_submode(e, BOT_ROAM, 0);
    // Marks this as an ordinary roam. bot_chase starts its strafe by setting mode_timer after this
    // call, and that order must be kept.
    timestamp_invalidate(e->ai.mode_timer);
}

bool bot_try_camp(entity* e)
{
    if (bot_live_target(e) != nullptr || e->current_gun == nullptr) return false;
    const int32_t place = bot_weapon_preference(e, e->current_gun->weapon_type);
    // The gun must stand in the better half of the persona's preferences: with 9 weapons, places 0
    // to 4 pass. A negative place fails.
    if (place < 0 || place > bot_persona_weapon_count(e) / 2) return false;
    const bot_persona* p = bot_get_persona(e);
    // Camping is the chance in percent, with the limit included: at 30 the draws 0 to 30 go on to
    // camp.
    if (p == nullptr || zq2::rand() % 100 > p->camping) return false;
    e->entity_flags2 &= ~EF2_BOT_CAMPING;
    bot_brain* b = bot_brain_of(e);
    const int32_t n = count_nodes(BOT_NAV_CAMPING, NAV_TAKEN, b->goal_node);
    if (n == 0) return false;
    const int32_t index = nth_node(BOT_NAV_CAMPING, NAV_TAKEN, b->goal_node, zq2::rand() % n);
    g_path_node* node = nav_node_at(index);
    // The route comes first, so a failure leaves every claim as it was and the caller goes on to a
    // plain roam.
    if (!ai_request_path(e, node, true)) return false;
    entity_release_node(e);
    node->flags |= NAV_TAKEN;
    e->ai.cover_node = node;
    b->goal_node = index;
    // The bot is merely on its way now; camp_arrived sets EF2_BOT_CAMPING and starts the stay at
    // the node.
    ai_set_submode(e, BOT_CAMP, 0);
    return true;
}

// Decides on movement every 500 to 700 ms, but faces, moves and fires on each think in between.
void bot_chase(entity* e, entity* target)
{
    const bool seen = entity_check_target_visibility(e, target);
    if (bot_due(e->ai.submode_timer)) {
        timestamp_set_random(e->ai.submode_timer, 500, 700);
        if (seen && vector_distance_squared(&e->head.position, &target->head.position) < STRAFE_RANGE_SQ) {
            // Too close: strafe away along a roam for a moment, firing, then fight again.
            bot_roam(e, true);
            // Between 800 and 1599 ms. Both timers follow the roam call because it clears
            // mode_timer; scan_timer gets the same span so that no new target search falls due
            // during the strafe.
            const int32_t ms = 800 + zq2::rand() % 800;
            timestamp_set(e->ai.mode_timer, ms);
            timestamp_set(e->ai.scan_timer, ms);
        } else if (!ai_move_to_point(e, &target->head.position, ai_effective_range(e))) {
            // Returns at once, because the reset has cleared AIF_FACE_TARGET and chosen another
            // behaviour, which the lines below would disturb.
            ai_reset_for_game_type(e);
            return;
        }
    }
    e->ai_flags |= AIF_FACE_TARGET;
    bot_move(e);
    ai_try_fire(e);
}

// Can switch the bot to BOT_FIGHT, so callers compare the sub-mode before they go on. The timer
// restarts after a vain search too, which keeps the search from running on each think.
void bot_look_for_target(entity* e)
{
    if (!bot_due(e->ai.scan_timer)) return;
    entity* found = entity_find_target(e, 50.0f);
    timestamp_set_random(e->ai.scan_timer, 500, 750);
    if (found == nullptr) return;
    ai_set_target(e, found);
    ai_set_submode(e, BOT_FIGHT, 0);
}

// Lets a bot shoot while it pursues an objective: it may change target and facing but leaves
// sub-mode and route alone.
void bot_fight_nearby(entity* e)
{
    if (bot_due(e->ai.scan_timer)) {
        if (entity* found = entity_find_target(e, 25.0f)) ai_set_target(e, found);
        timestamp_set_random(e->ai.scan_timer, 500, 750);
    }
    entity* t = bot_live_target(e);
    if (t == nullptr) {
        e->ai_flags &= ~AIF_FACE_TARGET;
        return;
    }
    if (entity_check_target_visibility(e, t)) e->ai_flags |= AIF_FACE_TARGET;
    else e->ai_flags &= ~AIF_FACE_TARGET;
    vector3 aim;
    entity_get_aim_point(e, t, &aim);
    entity_turn_body_toward(e, &aim);
    entity_turn_eye_toward(e, &aim, 3.0f);
    const float d2 = vector_distance_squared(&e->head.position, &t->head.position);
    const grenade_throw_state* g = grenade_state(e);
    const bool has_kind = g != nullptr && g->ai_kind >= 0 && g->ai_kind < GRENADE_KIND_COUNT;
    // Grenades are for distances of 6 to 15 units, squared here: at 10 units d2 is 100 and passes.
    // The range check on ai_kind keeps an unset or out-of-range kind from being thrown.
    if (d2 >= 36.0f && d2 <= 225.0f && bot_due(e->ai.refire_timer) && bot_due(e->ai.grenade_timer) && has_kind) {
        timestamp_set(e->ai.grenade_timer, 5000);
        grenade_pick_for_throw(e);
    }
    ai_try_fire(e);
}

// True means the bot now has a clutter object as its target and is in BOT_CLUTTER; the callers
// then skip the item search.
bool bot_check_clutter(entity* e)
{
    bot_brain* b = bot_brain_of(e);
    if (!bot_due(b->clutter_timer)) return false;
    timestamp_set_random(b->clutter_timer, 500, 750);
    gun* g = e->current_gun;
    if (obj_get_player(&e->head) != nullptr || g == nullptr) return false;
    if (g->weapon_type != WT_GRENADE_LAUNCHER && g->weapon_type != WT_STINGER && g->weapon_type != WT_OICW) return false;
    const float r = g->gun_get_splash_radius();
    // The ring starts at the splash radius, so the blast at the clutter does not reach the bot.
    // With a radius of 5, objects between 5 and 20 units away qualify.
    const float near2 = r * r, far2 = (r + 15.0f) * (r + 15.0f);
    for (clutter_object* c = clutter_list_first(); c != nullptr; c = clutter_list_next(c)) {
        // Only what blows up is worth a round.
        if (c->type == nullptr || c->type->explode_damage <= 0.0f || c->head.life <= 0.0f ||
            (c->head.flags & (OF_DELETED | OF_HIDDEN)))
            continue;
        const float d2 = vector_distance_squared(&e->head.position, &c->head.position);
        if (d2 < near2 || d2 > far2 || !line_clear(&e->eye_position, &c->head.position)) continue;
        // ai_target now holds a clutter handle and replaces the enemy held before. The sight time
        // is set with it, or bot_think_start could drop the handle before the shot.
        e->ai_target = c->head.handle;
        e->ai.target_seen_time = bot_level_seconds();
        ai_set_submode(e, BOT_CLUTTER, 0);
        return true;
    }
    return false;
}

// Turns toward the clutter over several thinks, fires once when lined up, and hands the bot back
// to its game type. Clutter destroyed meanwhile or a lost gun ends it without a shot.
void bot_shoot_clutter(entity* e)
{
    const clutter_object* c = clutter_from_handle(e->ai_target);
    gun* g = e->current_gun;
    if (c == nullptr || c->head.life <= 0.0f || g == nullptr) {
        e->ai_target = -1;
        ai_reset_for_game_type(e);
        return;
    }
    e->ai.target_seen_time = bot_level_seconds();
    const vector3 at = c->head.position;
    entity_turn_body_toward(e, &at);
    entity_turn_eye_toward(e, &at, 3.0f);
    vector3 d;
    vector_sub(&d, &at, &e->eye_position);
    vector_normalize_safe(&d);
    // A dot product of 0.99 is about 8 degrees off the eye's forward direction; until then this
    // step just keeps turning.
    if (vector_dot(&d, &e->eye_orientation.forward) < 0.99f) return;
    e->entity_flags4 |= EF4_FIRED_THIS_FRAME;
    if (g->weapon_type == WT_OICW) {
        // An empty alternate fire is given one clip first, so there is a round for the shot.
        if (g->gun_get_alt_total_ammo() <= 0) g->gun_add_alt_rounds(g->gun_get_alt_clip_size());
        g->gun_fire_once(1, 1);
    } else {
        g->gun_fire_once(0, 1);
    }
    // Cleared before the reset, so the next behaviour does not begin with a clutter handle as its
    // target.
    e->ai_target = -1;
    ai_reset_for_game_type(e);
}

void bot_dm_think(entity* e)
{
    if (!bot_think_start(e)) return;
    // Kept because the step may change the sub-mode, and the camp test at the end needs the one
    // the think began with.
    const int32_t before = e->ai_submode;
    switch (before) {
    case BOT_FIGHT:
        if (entity* t = bot_live_target(e)) bot_chase(e, t);
        else bot_roam(e, true);
        break;
    case BOT_ROAM: bot_roam_step(e); break;
    case BOT_ITEM: bot_item_step(e); break;
    case BOT_CAMP: camp_step(e); break;
    case BOT_CLUTTER: bot_shoot_clutter(e); break;
    default: bot_other_submode(e); break;
    }
    // Exploding clutter goes before items: once a clutter target is taken, the item search would
    // replace it.
    if (!bot_check_clutter(e)) bot_pickup_keeping_route(e);
    // Catches each way out of a camp in this think, such as a fight, an item or clutter, and frees
    // the node for other bots.
    if (before == BOT_CAMP && e->ai_submode != BOT_CAMP) leave_camp(e);
}

void bot_bag_think(entity* e)
{
    if (!bot_think_start(e)) return;
    const int32_t s = e->ai_submode;
    switch (s) {
    case BOT_FIGHT:
        if (entity* t = bot_live_target(e)) {
            // A loose bag matters more than the fight, so the bot takes up its bag role although
            // it has a live target.
            if (bagman_bag_is_free()) bot_bag_role(e);
            else bot_chase(e, t);
        } else {
            bot_bag_role(e);
        }
        break;
    case BOT_ROAM: bot_roam_step(e); break;
    case BOT_ITEM: bot_item_step(e); break;
    case BOT_CLUTTER: bot_shoot_clutter(e); break;
    case BOT_BAG_FREE: bag_free_step(e); break;
    case BOT_BAG_HUNT: bag_hunt_step(e); break;
    case BOT_BAG_ESCORT: bag_escort_step(e); break;
    default: bot_other_submode(e); break;
    }
    // The test stops at the first half for a bot walking to the loose bag: it does not turn aside
    // for clutter, but still checks for items.
    if (s == BOT_BAG_FREE || !bot_check_clutter(e)) bot_pickup_keeping_route(e);
}

// Picks the role from who holds the bag: escort for a teammate, hunt for an opponent, roam when
// the bot carries it, and otherwise a walk to the bag's node. A teammate or bag that cannot be
// reached also gives a roam.
void bot_bag_role(entity* e)
{
    entity* c = bag_carrier();
    ai_set_mode(e, AI_BOT);
    if (c != nullptr && c != e) {
        if (multi_is_team_game() && same_team(c, e)) {
            if (ai_move_to_point(e, &c->head.position, 5.0f)) {
                ai_set_submode(e, BOT_BAG_ESCORT, 0);
                timestamp_set_random(e->ai.submode_timer, 500, 700);
            } else {
                bot_roam(e, false);
            }
        } else {
            ai_set_submode(e, BOT_BAG_HUNT, 0);
            // Due at once, so the first hunt step plans the route; none has been asked for here.
            timestamp_set(e->ai.submode_timer, 0);
        }
        return;
    }
    if (c == e) {
        bot_roam(e, false);
        return;
    }
    g_path_node* n = bag_node();
    if (n != nullptr && ai_request_path(e, n, true)) {
        ai_set_submode(e, BOT_BAG_FREE, 0);
        bot_brain_of(e)->goal_node = nav_node_index(n);
        return;
    }
    bot_roam(e, false);
}

// The common way back to a game type's normal play when a behaviour ends or fails. Entities
// without a bot record are left untouched.
void ai_reset_for_game_type(entity* e)
{
    if (e == nullptr || e->bot == nullptr) return;
    e->ai_flags &= ~AIF_FACE_TARGET;
    if (multi_is_ctf()) {
        bot_ctf_role(e, false);
    } else if (multi_is_bag_game()) {
        bot_bag_role(e);
    } else {
        ai_set_mode(e, AI_BOT);
        bot_roam(e, true);
    }
}

// Route steps.

namespace {

// Sub-modes whose goal_node is the end of the current trip. Item, hunt and escort walks are left
// out: their goal_node may be left from an earlier trip, and extending toward it would lead them
// astray.
bool walks_to_goal_node(int32_t submode)
{
    switch (submode) {
    case BOT_ROAM:
    case BOT_CAMP:
    case BOT_CTF_TO_ENEMY_BASE:
    case BOT_CTF_GUARD_AWAY:
    case BOT_CTF_CARRY_HOME:
    case BOT_CTF_CARRY_GUARD:
    case BOT_CTF_GUARD_HOME:
    case BOT_CTF_DEFEND:
    case BOT_BAG_FREE: return true;
    default: return false;
    }
}

// A trip longer than the route's four points goes on from the point reached.
bool continue_to_goal(entity* e)
{
    g_path_node* goal = nav_node_at(bot_brain_of(e)->goal_node);
    if (goal == nullptr || !walks_to_goal_node(e->ai_submode) || e->ai.route_length <= 0) return false;
    // The planned route already ends at the goal, so there is nothing to extend. If four points
    // end at D and the goal is G, a new route is requested instead.
    if (e->ai.route[e->ai.route_length - 1] == goal) return false;
    return ai_request_path(e, goal, true);
}

}  // namespace

void bot_path_finished(entity* e)
{
    if (e->bot == nullptr) {
        ai_clear_path(e);
        return;
    }
    // Must come before the clearing, because continue_to_goal reads the length and last point of
    // the finished route.
    if (continue_to_goal(e)) return;
    ai_clear_path(e);
    switch (e->ai_submode) {
    case BOT_ROAM:
        // A roam ends in the game type's play: another roam in deathmatch, the objective else.
        if (!timestamp_valid(e->ai.mode_timer)) ai_reset_for_game_type(e);
        break;
    case BOT_CAMP: camp_arrived(e); break;
    case BOT_ITEM: ai_reset_for_game_type(e); break;
    default: break;  // held nodes, bases and flags: the sub-mode steps go on from here
    }
}

bool bot_replan_at_node(entity* e)
{
    if (e->bot == nullptr) return true;
    // Replanning waits for the last point: with four points, index 2 returns here and index 3
    // tries to extend. The answer is true whether or not an extension was found.
    if (e->ai.route_index < e->ai.route_length - 1) return true;
    continue_to_goal(e);
    return true;
}

// Damage changes the behaviour of a camping deathmatch bot alone; in other sub-modes a bot keeps
// to its own target search.
void bot_on_damaged(entity* e, entity* attacker)
{
    if (e == nullptr || e->bot == nullptr || attacker == nullptr || attacker == e || !dm_family()) return;
    if (e->ai_submode != BOT_CAMP) return;
    ai_set_target(e, attacker);
    // The node is given up and the route cleared before the switch, so the fight starts without a
    // claim or a leftover walk, and its first movement decision is due at once.
    leave_camp(e);
    ai_clear_path(e);
    ai_set_submode(e, BOT_FIGHT, 0);
    timestamp_set(e->ai.submode_timer, 0);
}
