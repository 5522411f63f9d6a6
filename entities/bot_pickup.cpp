// Match bots walking to items: health when hurt, powerups, then weapons, found by the nav graph's
// item search; and whether a bot's gun runs short.
#include <algorithm>

#include "core/timer.h"
#include "entities/ai.h"
#include "entities/ai_path.h"
#include "entities/bot.h"
#include "entities/entity.h"
#include "multiplayer/ctf.h"
#include "multiplayer/match_settings.h"
#include "objects/item.h"
#include "player_weapons/gun.h"
#include "world/path_node.h"

namespace {

// Sends match bots to items they want. bot_pickup_check, paced by a timer in the bot's brain,
// tries health, powerups and weapons in turn; the first search that finds a route switches the bot
// to the item sub-mode and stores the goal in the brain. bot_pickup_goal_check later reads that
// goal and drops it once the bot has arrived or the item no longer counts.
constexpr int32_t SUBMODE_TO_ITEM = 12;
constexpr uint32_t OBJECTIVE_CARRIER_REFUSES = ITEM_TYPE_CATEGORY_WEAPON | ITEM_TYPE_CATEGORY_AMMO;

// These numbers repeat the sub-mode enum of bot_local.h, which is not included here, so a change
// there must be made here too. A bot in one of them is not diverted to an item.
bool busy(int32_t submode)
{
    switch (submode) {
    case SUBMODE_TO_ITEM:
    case 14:
    case 17:
    case 22:
    case 23:
    case 24: return true;
    default: return false;
    }
}

bool carries_objective(const entity* e)
{
    // The test against a negative handle keeps an absent carrier from matching an entity.
    return ctf_has_enemy_flag(e) || (bagman_get_carrier() >= 0 && bagman_get_carrier() == e->head.handle);
}

// The route to the nearest node within radius whose item the search takes; weapon searches carry
// the bot so that its own wants are asked.
bool item_search(entity* e, uint32_t category, float radius, bool weapon)
{
    if (radius <= 0.0f) return false;
    // The old route is gone even when the search then fails; a caller that wants to keep it must
    // save it first.
    ai_clear_path(e);
    path_request r;
    ai_route_request_setup(e, &r);
    r.goal_mode = 7;
    // The search range is given squared, unlike the radius passed in.
    r.goal_range = radius * radius;
    r.target = e->head.position;
    // Shared state that the item search reads, so it must be filled before path_node_find_goal
    // runs.
    Item_path_search = {category, weapon ? e->head.handle : OBJ_HANDLE_NONE, weapon ? -1.0f : 0.0f};
    // A route of fewer than two nodes offers nothing to walk, so it counts as a failure.
    if (!path_node_find_goal(&Path_node_table, &r) || r.goal == nullptr || r.route_count < 2) {
        e->ai.route_length = 0;
        return false;
    }
    ai_leave_mode(e);
    ai_start_route(e, r.route_count);
    e->ai.goto_pos = r.goal->position;
    timestamp_set(e->ai.path_pause_timer, 0);
    e->ai.look_point = e->eye_position;
    ai_set_submode(e, SUBMODE_TO_ITEM, 1);
    bot_brain& brain = e->bot->brain;
    brain.goal_node = nav_node_index(r.goal);
    brain.goal_pos = r.goal->position;
    brain.goal_item = r.goal->item_handle;
    return true;
}

void forget_goal(entity* e)
{
    e->bot->brain.goal_node = -1;
    e->bot->brain.goal_item = -1;
    ai_reset_for_game_type(e);
}

}  // namespace

float bot_pickup_radius(const entity* e)
{
    const bot_persona* p = bot_get_persona(e);
    const int32_t range = p != nullptr ? p->aggression : 0;
    return static_cast<float>(range) / 10.0f + 10.0f;
}

float bot_weapon_reach(const entity* e, float search_value, int32_t rank)
{
    const int32_t n = bot_persona_weapon_count(e);
    // A single preference has nothing to scale by.
    const float factor = n <= 1 ? 1.0f : 1.0f + (search_value - static_cast<float>(rank)) / static_cast<float>(n - 1);
    return bot_pickup_radius(e) * factor;
}

void bot_pickup_check(entity* e)
{
    if (!entity_is_bot(e)) return;
    // An empty gun leads to a weapon change first. Only when no other weapon can be taken is the
    // clip refilled, so the bot is not left without shots.
    if (gun* g = e->current_gun; g != nullptr && g->gun_get_total_ammo() < 1 && !bot_choose_weapon(e))
        g->gun_set_clip_fraction(1.0f);
    bot_brain& brain = e->bot->brain;
    if (timestamp_valid(brain.pickup_timer) && !timestamp_elapsed(brain.pickup_timer)) return;
    timestamp_set_random(brain.pickup_timer, 500, 1000);
    if (busy(e->ai_submode)) return;

    const float r0 = bot_pickup_radius(e);
    const float max_life = entity_max_life(e);
    // The hurt share stretches the search: at a quarter of full life a radius of 15 becomes 60.
    // The floor of 0.1 caps the stretch at ten times.
    const float share = max_life > 0.0f ? e->head.life / max_life : 1.0f;
    if (share < 0.75f && item_search(e, ITEM_TYPE_CATEGORY_HEALTH, r0 / std::max(0.1f, share), false)) return;
    if (item_search(e, ITEM_TYPE_CATEGORY_POWERUP, r0, false)) return;
    // A carrier still goes for health and powerups but not for weapons.
    if (carries_objective(e)) return;
    // Fewer than two preferences leave no distance to walk for a weapon.
    if (bot_persona_weapon_count(e) < 2) return;
    item_search(e, ITEM_TYPE_CATEGORY_WEAPON, bot_weapon_reach(e, -1.0f, 0), true);
}

void bot_pickup_goal_check(entity* e)
{
    if (!entity_is_bot(e)) return;
    const bot_brain& brain = e->bot->brain;
    const bool arrived = e->ai.route_index < 0 || e->ai.route_index >= e->ai.route_length;
    const item_object* item = brain.goal_item >= 0 ? item_from_handle(brain.goal_item) : nullptr;
    // Worked out before the next line, which may then read the item's type without another null
    // test.
    const bool gone = item == nullptr || item->type == nullptr || obj_is_hidden(&item->head);
    const bool refused = !gone && carries_objective(e) && (item->type->flags & OBJECTIVE_CARRIER_REFUSES);
    if (arrived || gone || refused) forget_goal(e);
}

bool bot_needs_ammo(const entity* e)
{
    const gun* g = e != nullptr ? e->current_gun : nullptr;
    if (g == nullptr || multi_settings.unlimited_ammo || multi_settings.instagib) return false;
    // Only the reserve counts, not the clip: with a maximum of 100, a reserve of 20 is short and
    // 40 is not.
    return static_cast<float>(g->gun_get_reserve()) <= 0.3f * static_cast<float>(g->gun_get_max_reserve());
}
