// Bot behaviour of capture the flag: the attack (mode 20) and defence (mode 21) with their
// sub-modes, the role choice and the dropped-flag opportunities.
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
#include "multiplayer/ctf.h"
#include "multiplayer/match_settings.h"
#include "objects/item.h"
#include "world/path_node.h"

namespace {

// Drives a bot through capture the flag. bot_ctf_role picks attack or defence with a starting
// sub-mode, and the two think functions then follow one path: the common start, a look at dropped
// flags, the step of the current sub-mode, and an after-step for clutter and pickups. The steps
// form a state machine: when the flags no longer fit, they change ai_submode or ask bot_ctf_role
// for a new role. They share the slot's bot_brain, where ctf_timers, indexed by the CHECK values,
// and guard_timer pace the decisions and goal_pos keeps the flag position being walked to.
enum : int32_t { CHECK_ENEMY_FLAG = 0, CHECK_OWN_FLAG = 1, CHECK_ENEMY_BASE = 2, CHECK_HOME_BASE = 3 };
constexpr int32_t CHECK_MS = 100;

// A team value other than 1 gets team 0's nodes, and enemy_of likewise answers 1 for it.
uint32_t guard_kind(int32_t team) { return team == 1 ? BOT_NAV_GUARD_TEAM1 : BOT_NAV_GUARD_TEAM0; }
int32_t enemy_of(int32_t team) { return team == 1 ? 0 : 1; }

bool own_flag_home(const entity* e) { return ctf_flag_at_home(bot_team(e)); }

// Leaves out untouched when the handle names no item, so callers must test the result before
// reading the point.
bool flag_position(int32_t item_handle, vector3* out)
{
    const item_object* item = item_from_handle(item_handle);
    if (item == nullptr) return false;
    *out = item->head.position;
    return true;
}

// Mode-20 and mode-21 bots of the team other than e, the live ones.
void count_roles(const entity* e, int32_t* attackers, int32_t* defenders)
{
    *attackers = *defenders = 0;
    const int32_t team = bot_team(e);
    for (int32_t i = 0; i < Multi_bots_in_play && i < MULTI_MAX_BOTS; ++i) {
        const entity* o = entity_from_handle(multi_bot_slots[i].entity_handle);
        // The bot itself is left out because its own role is what the caller is about to choose. A
        // bot in some other mode adds to neither number.
        if (o == nullptr || o == e || entity_is_dead(o) || multi_bot_slots[i].team != team) continue;
        if (o->ai_mode == AI_CTF_ATTACK) ++*attackers;
        else if (o->ai_mode == AI_CTF_DEFEND) ++*defenders;
    }
}

// Walks the combatant list rather than the bot slots that count_roles uses, and tells the bot
// itself apart by its entity pointer.
bool has_team_mate(const entity* e)
{
    const int32_t n = multi_combatant_count();
    for (int32_t i = 0; i < n; ++i) {
        multi_combatant c;
        if (!multi_combatant_at(i, &c) || c.team != bot_team(e)) continue;
        if (multi_combatant_entity(c) != e) return true;
    }
    return false;
}

void attack(entity* e, int32_t submode)
{
    ai_set_mode(e, AI_CTF_ATTACK);
    ai_set_submode(e, submode, 0);
}

// A route to the node unless one is walked already; false when none can be found.
bool head_for(entity* e, g_path_node* node)
{
    if (node == nullptr) return false;
    // A route that already ends at the node is kept, so the steps can call this on every think
    // without planning again each time.
    if (e->ai.route_length > 0 && e->ai.route[e->ai.route_length - 1] == node) return true;
    bot_brain_of(e)->goal_node = nav_node_index(node);
    return ai_request_path(e, node, true);
}

// The node's radius is compared squared with a small margin: for a radius of 2 the limit is 4.3,
// so about 2.07 units away still counts. A null node is never reached.
bool at_node(const entity* e, const g_path_node* node)
{
    return node != nullptr && vector_distance_squared(&e->head.position, &node->position) <=
                                  node->radius * node->radius + 0.3f;
}

// One dropped flag's check: in view with a clear line, then it is gone for.
bool flag_check(entity* e, int32_t which, int32_t submode)
{
    bot_brain* b = bot_brain_of(e);
    if (!bot_due(b->ctf_timers[which])) return false;
    // The timer restarts before the tests, so a flag out of sight costs at most one line check per
    // 100 ms rather than one per think.
    timestamp_set(b->ctf_timers[which], CHECK_MS);
    const int32_t team = bot_team(e);
    vector3 at;
    if (!flag_position(which == CHECK_ENEMY_FLAG ? ctf_get_enemy_flag(team) : ctf_get_own_flag(team), &at)) return false;
    if (!bot_sees_point(e, &at)) return false;
    // A bot already after its own flag turns to the enemy flag only when that one is at least as
    // near. With its own flag 6 units away and the enemy flag 8, 36 < 64 and it stays on course.
    if (which == CHECK_ENEMY_FLAG && e->ai_submode == BOT_CTF_OWN_FLAG) {
        vector3 own;
        if (flag_position(ctf_get_own_flag(team), &own) &&
            vector_distance_squared(&e->head.position, &own) < vector_distance_squared(&e->head.position, &at))
            return false;
    }
    // Dropping the route here makes go_for_flag plan a new one on its first step, since goal_pos
    // alone would look as if nothing had moved.
    b->goal_pos = at;
    ai_clear_path(e);
    entity_release_node(e);
    ai_set_submode(e, submode, 0);
    return true;
}

void flag_opportunities(entity* e)
{
    const int32_t team = bot_team(e);
    const int32_t s = e->ai_submode;
    // The enemy flag goes first, and a hit ends the turn so that the second check cannot overwrite
    // the sub-mode just set.
    if (ctf_enemy_flag_dropped(team) && s != BOT_CTF_ENEMY_FLAG && flag_check(e, CHECK_ENEMY_FLAG, BOT_CTF_ENEMY_FLAG))
        return;
    // Not while going for the enemy flag: the two checks would take turns.
    if (ctf_flag_dropped(team) && s != BOT_CTF_OWN_FLAG && s != BOT_CTF_ENEMY_FLAG)
        flag_check(e, CHECK_OWN_FLAG, BOT_CTF_OWN_FLAG);
}

// Holds a guard node of the kind, choosing again when the timer runs out; without one walks
// toward the point (within range).
void guard_step(entity* e, uint32_t kind, const vector3* fallback, float range, int32_t min_ms, int32_t max_ms)
{
    bot_brain* b = bot_brain_of(e);
    if (bot_due(b->guard_timer)) {
        timestamp_set_random(b->guard_timer, min_ms, max_ms);
        // The walk to the fallback point needs three things: no node newly claimed, none held from
        // before, and the bot outside the range. A range of 5 is tested as 25 against the squared
        // distance.
        if (bot_claim_guard_node(e, kind) == nullptr && e->ai.cover_node == nullptr && fallback != nullptr &&
            vector_distance_squared(&e->head.position, fallback) > range * range)
            ai_move_to_point(e, fallback, range);
    }
    bot_look_for_target(e);
    // The target search may have switched the bot to fighting, and movement then belongs to the
    // BOT_FIGHT step.
    if (e->ai_submode == BOT_FIGHT) return;
    if (e->ai.route_length > 0) bot_move(e);
    else if (e->ai.cover_node != nullptr) bot_face_node(e, e->ai.cover_node);
}

// Walks to the enemy base until the bot holds the flag or sees that the base stands empty; in the
// second case it stays there on guard.
void to_enemy_base(entity* e)
{
    const int32_t team = bot_team(e);
    if (ctf_has_enemy_flag(e)) {
        ai_clear_path(e);
        ai_set_submode(e, BOT_CTF_CARRY_HOME, 0);
        return;
    }
    bot_brain* b = bot_brain_of(e);
    g_path_node* base = ctf_get_enemy_base_node(team);
    if (!ctf_enemy_flag_at_home(team) && bot_due(b->ctf_timers[CHECK_ENEMY_BASE])) {
        timestamp_set(b->ctf_timers[CHECK_ENEMY_BASE], CHECK_MS);
        vector3 at;
        ctf_get_enemy_base_pos(&at, team);
        if (bot_sees_point(e, &at)) {
            ai_clear_path(e);
            // Both values lead to guard_enemy_base in submode_step. They differ in what they
            // record about the bot's own flag, and bot_ctf_defend_think sends only
            // BOT_CTF_GUARD_AWAY back to the role choice.
            ai_set_submode(e, own_flag_home(e) ? BOT_CTF_GUARD_HOME : BOT_CTF_GUARD_AWAY, 0);
            // A delay of zero makes guard_step choose a node on its first step instead of waiting
            // out an older interval.
            timestamp_set(b->guard_timer, 0);
            return;
        }
    }
    if (!at_node(e, base)) head_for(e, base);
    bot_look_for_target(e);
    // Moves only if the target search left the sub-mode alone, so a bot that has just begun a
    // fight does not keep walking its old route.
    if (e->ai_submode == BOT_CTF_TO_ENEMY_BASE) bot_move(e);
}

void guard_enemy_base(entity* e)
{
    const int32_t team = bot_team(e);
    if (ctf_has_enemy_flag(e)) {
        ai_clear_path(e);
        entity_release_node(e);
        ai_set_submode(e, BOT_CTF_CARRY_HOME, 0);
        return;
    }
    // With the enemy flag back on its base there is something to take again, so the guard node is
    // given up and the approach starts over.
    if (ctf_enemy_flag_at_home(team)) {
        ai_clear_path(e);
        entity_release_node(e);
        ai_set_submode(e, BOT_CTF_TO_ENEMY_BASE, 0);
        return;
    }
    vector3 base;
    ctf_get_enemy_base_pos(&base, team);
    // The nodes are those of the other team: a bot of team 0 asks for BOT_NAV_GUARD_TEAM1.
    guard_step(e, guard_kind(enemy_of(team)), &base, 5.0f, 100, 1000);
}

// Brings the flag to the bot's own base without searching for targets on the way. If the flag is
// lost, the role is chosen afresh.
void carry_home(entity* e)
{
    if (!ctf_has_enemy_flag(e)) {
        bot_ctf_role(e, false);
        return;
    }
    const int32_t team = bot_team(e);
    bot_brain* b = bot_brain_of(e);
    // While its own flag is away, a carrier that can see the base stops walking up to it and
    // guards there instead; carry_and_guard sends it on once the flag is home.
    if (!own_flag_home(e) && bot_due(b->ctf_timers[CHECK_HOME_BASE])) {
        timestamp_set(b->ctf_timers[CHECK_HOME_BASE], CHECK_MS);
        vector3 at;
        ctf_get_flag_base_pos(&at, team);
        if (bot_sees_point(e, &at)) {
            ai_clear_path(e);
            ai_set_submode(e, BOT_CTF_CARRY_GUARD, 0);
            timestamp_set(b->guard_timer, 0);
            return;
        }
    }
    g_path_node* base = ctf_get_flag_base_node(team);
    if (!at_node(e, base)) head_for(e, base);
    bot_move(e);
}

void carry_and_guard(entity* e)
{
    if (own_flag_home(e)) {
        ai_clear_path(e);
        entity_release_node(e);
        ai_set_submode(e, BOT_CTF_CARRY_HOME, 0);
        return;
    }
    const int32_t team = bot_team(e);
    vector3 base;
    ctf_get_flag_base_pos(&base, team);
    guard_step(e, guard_kind(team), &base, 5.0f, 100, 1000);
}

void go_for_flag(entity* e, bool enemy)
{
    const int32_t team = bot_team(e);
    if (enemy && ctf_has_enemy_flag(e)) {
        ai_clear_path(e);
        ai_set_submode(e, BOT_CTF_CARRY_HOME, 0);
        return;
    }
    bot_brain* b = bot_brain_of(e);
    const bool dropped = enemy ? ctf_enemy_flag_dropped(team) : ctf_flag_dropped(team);
    vector3 at;
    if (!dropped || !flag_position(enemy ? ctf_get_enemy_flag(team) : ctf_get_own_flag(team), &at)) {
        bot_ctf_role(e, false);
        return;
    }
    // Plans again only without a route or when the flag lies more than 2 units (4 squared) from
    // the point last planned for, so a flag that barely moves does not cost a path search per
    // think.
    if (e->ai.route_length <= 0 || vector_distance_squared(&at, &b->goal_pos) > 4.0f) {
        b->goal_pos = at;
        if (!ai_move_to_point(e, &at, -1.0f)) {
            // No way there: the opportunity is not seen again for a while.
            timestamp_set(b->ctf_timers[enemy ? CHECK_ENEMY_FLAG : CHECK_OWN_FLAG], 2000);
            bot_ctf_role(e, false);
            return;
        }
    }
    bot_move(e);
}

// Looks for enemies on its own timer, every 500 to 750 ms and out to at least 100 units, and
// otherwise holds a guard node near its flag, changing it every 1 to 5 seconds.
void defend(entity* e)
{
    const int32_t team = bot_team(e);
    if (bot_due(e->ai.scan_timer)) {
        float range = ai_effective_range(e);
        if (range < 100.0f) range = 100.0f;
        entity* found = entity_find_target(e, range);
        timestamp_set_random(e->ai.scan_timer, 500, 750);
        if (found != nullptr) {
            ai_set_target(e, found);
            // The node and route are given up before the fight starts, so other bots can claim the
            // node meanwhile.
            entity_release_node(e);
            ai_clear_path(e);
            ai_set_submode(e, BOT_FIGHT, 0);
            timestamp_set(e->ai.submode_timer, 0);
            return;
        }
    }
    bot_brain* b = bot_brain_of(e);
    if (bot_due(b->guard_timer)) {
        timestamp_set_random(b->guard_timer, 1000, 5000);
        if (bot_claim_guard_node(e, guard_kind(team)) == nullptr && e->ai.cover_node == nullptr) {
            vector3 base;
            ctf_get_flag_base_pos(&base, team);
            if (vector_distance_squared(&e->head.position, &base) > 25.0f) ai_move_to_point(e, &base, 5.0f);
        }
    }
    if (e->ai.route_length > 0) bot_move(e);
    else if (e->ai.cover_node != nullptr) bot_face_node(e, e->ai.cover_node);
}

void submode_step(entity* e)
{
    switch (e->ai_submode) {
    case BOT_FIGHT:
        if (entity* t = bot_live_target(e)) bot_chase(e, t);
        else bot_ctf_role(e, false);
        break;
    case BOT_ROAM: bot_roam_step(e); break;
    case BOT_ITEM: bot_item_step(e); break;
    case BOT_CLUTTER: bot_shoot_clutter(e); break;
    case BOT_CTF_TO_ENEMY_BASE: to_enemy_base(e); break;
    case BOT_CTF_GUARD_AWAY:
    case BOT_CTF_GUARD_HOME: guard_enemy_base(e); break;
    case BOT_CTF_CARRY_HOME: carry_home(e); break;
    case BOT_CTF_CARRY_GUARD: carry_and_guard(e); break;
    case BOT_CTF_ENEMY_FLAG: go_for_flag(e, true); break;
    case BOT_CTF_OWN_FLAG: go_for_flag(e, false); break;
    default: bot_other_submode(e); break;
    }
}

// Takes the sub-mode the think began its step with, not the one it ended in. Carriers and bots
// going for a flag skip the clutter check; for the others, pickups are looked at only when no
// clutter was found.
void after_step(entity* e, int32_t s)
{
    if (s == BOT_CTF_CARRY_HOME || s == BOT_CTF_ENEMY_FLAG || s == BOT_CTF_OWN_FLAG || !bot_check_clutter(e))
        bot_pickup_keeping_route(e);
}

}  // namespace

// The old route and node are dropped first, so nothing of the previous role carries over. At spawn
// the roles are only balanced against the other live bots; later calls go by the flags.
void bot_ctf_role(entity* e, bool at_spawn)
{
    if (e == nullptr || e->bot == nullptr) return;
    ai_clear_path(e);
    entity_release_node(e);
    int32_t attackers, defenders;
    count_roles(e, &attackers, &defenders);
    if (at_spawn) {
        // A tie attacks. For three bots joining an empty team this gives 0 < 0 attack, 0 < 1
        // defend, 1 < 1 attack.
        if (defenders < attackers) {
            ai_set_mode(e, AI_CTF_DEFEND);
            ai_set_submode(e, BOT_CTF_DEFEND, 0);
        } else {
            attack(e, BOT_CTF_TO_ENEMY_BASE);
        }
        return;
    }
    const bool home = own_flag_home(e);
    if (ctf_has_enemy_flag(e)) {
        attack(e, home ? BOT_CTF_CARRY_HOME : BOT_CTF_CARRY_GUARD);
    } else if (home && defenders == 0 && has_team_mate(e)) {
        ai_set_mode(e, AI_CTF_DEFEND);
        ai_set_submode(e, BOT_CTF_DEFEND, 0);
    } else {
        attack(e, home ? BOT_CTF_TO_ENEMY_BASE : BOT_CTF_GUARD_AWAY);
    }
}

void bot_ctf_attack_think(entity* e)
{
    if (!bot_think_start(e)) return;
    flag_opportunities(e);
    // Read after flag_opportunities, which may have just changed the sub-mode. Those not named in
    // the test below hold no node, so a leftover claim is released.
    const int32_t s = e->ai_submode;
    if (s != BOT_ROAM && s != BOT_CTF_GUARD_AWAY && s != BOT_CTF_CARRY_GUARD && s != BOT_CTF_GUARD_HOME)
        entity_release_node(e);
    submode_step(e);
    after_step(e, s);
}

void bot_ctf_defend_think(entity* e)
{
    if (!bot_think_start(e)) return;
    flag_opportunities(e);
    const int32_t team = bot_team(e);
    const int32_t s = e->ai_submode;
    if (ctf_has_enemy_flag(e)) {
        ai_clear_path(e);
        entity_release_node(e);
        ai_set_submode(e, BOT_CTF_CARRY_HOME, 0);
    } else if (ctf_enemy_flag_at_home(team)) {
        vector3 flag;
        ctf_get_enemy_base_pos(&flag, team);
        if (vector_distance_squared(&e->head.position, &flag) < 100.0f) {
            // Passing the enemy flag at its base: take it.
            entity_release_node(e);
            ai_clear_path(e);
            // The attack mode is set here, but its walk is left to a later think; this one ends
            // after the pickup check.
            attack(e, BOT_CTF_TO_ENEMY_BASE);
            after_step(e, BOT_CTF_TO_ENEMY_BASE);
            return;
        }
    }
    switch (e->ai_submode) {
    case BOT_CTF_DEFEND: defend(e); break;
    // Guarding the enemy base is attack work, so a defender found in it chooses its role again.
    case BOT_CTF_GUARD_AWAY: bot_ctf_role(e, false); break;
    default: submode_step(e); break;
    }
    after_step(e, s);
}
