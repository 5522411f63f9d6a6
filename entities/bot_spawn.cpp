// Bringing match bots in from their slots, and a bot's choice of weapon from its preferences.
#include <cstring>
#include <strings.h>

#include "core/random.h"
#include "core/timer.h"
#include "effects/effect_table.h"
#include "entities/ai.h"
#include "entities/bot.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/movemode.h"
#include "interface/menu_screens.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/match_stats.h"
#include "multiplayer/multi.h"
#include "multiplayer/multi_spawn.h"
#include "multiplayer/respawn_points.h"
#include "objects/item.h"
#include "player_weapons/grenade.h"
#include "player_weapons/gun.h"
#include "player_weapons/player_settings.h"
#include "player_weapons/statistics.h"
#include "player_weapons/weapon_core.h"

namespace {

// Turns configured match slots into live bots and chooses their weapons. bots_level_init must come
// first, as it clears the count that bots_spawn_all raises for each slot that spawned. bot_spawn
// creates the entity, ties it and its slot to each other, fills in persona values, resets the
// brain's timers and goals, then hands over to the game type's role choice and arms the bot.
// bot_choose_weapon works later from the same persona and changes the gun in hand by preference
// and target distance.
constexpr int32_t COMBAT_STYLE_BOT = 3;
constexpr int32_t TEAM_ALL_NODES = 3;

int32_t Bot_respawn_effect = -1;

// Agility shortens the wait by up to 1250 ms. With a base of 750, agility 0 waits about 2000 ms,
// 50 about 1375 and 100 about 750.
int32_t switch_delay_ms(const entity* e, int32_t base_ms)
{
    const float reaction = static_cast<float>(bot_agility_percent(e));
    return static_cast<int32_t>((1.0f - reaction * 0.01f) * 1250.0f) + base_ms;
}

int32_t bot_class(const multi_bot_slot& b, const bot_persona& p)
{
    return b.custom != nullptr ? b.custom->entity_class : p.entity_class;
}

// The skin a bot wears: its team's skin in a team game when the class names one, else the fast
// skin with more than two local views; "default" is the class's own.
const char* bot_skin(const multi_bot_slot& b, const bot_persona& p, int32_t cls)
{
    if (multi_is_team_game() && cls >= 0 && cls < Entity_class_count) {
        const entity_class& c = Entity_classes[cls];
        const char* team = b.team == 0 ? c.red_team_skin : b.team == 1 ? c.blue_team_skin : "";
        if (team[0] != '\0') return team;
    }
    const char* s = b.custom != nullptr ? b.custom->skin : multi_over_two_local_players() ? p.fast_skin : p.skin;
    if (s[0] == '\0' || strcasecmp(s, "default") == 0) return nullptr;
    return s;
}

// Instagib takes precedence over arena, and arena over the start weapon. The first two strip the
// bot before giving their weapon, while the start weapon is added to what it already has.
void arm(entity* e)
{
    if (multi_settings.instagib) {
        entity_free_weapons(e);
        entity_give_weapon(e, WT_INSTAGIB, 1000, true);
        entity_select_weapon(e, WT_INSTAGIB);
    } else if (multi_is_arena()) {
        entity_free_weapons(e);
        const int32_t at = multi_settings.arena_weapon;
        if (at >= 0 && at < PLAYER_WEAPON_ORDER_SIZE) {
            entity_give_weapon(e, Player_default_weapon_order[at], 1000, true);
            entity_select_weapon(e, Player_default_weapon_order[at]);
        }
    } else if (weapon_type_valid(multi_settings.start_weapon)) {
        entity_give_weapon(e, multi_settings.start_weapon, 1000, true);
        entity_select_weapon(e, multi_settings.start_weapon);
    }
    if (e->current_gun != nullptr) e->current_gun->gun_fill_ammo();
}

void start_for_game_type(entity* e, multi_bot_slot& b)
{
    if (multi_is_ctf()) {
        // Random starts within the 100 ms check interval spread the flag checks of bots that spawn
        // together over different frames.
        for (timestamp& t : b.brain.ctf_timers) timestamp_set_random(t, 0, 99);
        bot_ctf_role(e, true);
    } else if (multi_is_bag_game()) {
        bot_bag_role(e);
    } else {
        bot_roam(e, false);
    }
}

}  // namespace

void bots_level_init()
{
    Multi_bots_in_play = 0;
    Bot_respawn_effect = effect_tbl_find("respawn");
}

void bots_spawn_all()
{
    int32_t n = multi_configured_bot_count();
    n = n < 0 ? 0 : n > MULTI_MAX_BOTS ? MULTI_MAX_BOTS : n;
    // All the classes are loaded before the first bot is created, so no spawn in the loop below
    // has to wait for a character.
    for (int32_t i = 0; i < n; ++i) {
        const multi_bot_slot& b = multi_bot_slots[i];
        multi_load_character(bot_class(b, b.persona_ptr != nullptr ? *b.persona_ptr : b.persona));
    }
    // Every configured slot gets its turn: a slot that cannot play takes nobody else's place.
    for (int32_t i = 0; i < n; ++i)
        if (bot_spawn(i, false) == 0) ++Multi_bots_in_play;
}

// Returns 0 when the bot is in and -1 otherwise; counting it is left to the caller. with_effect
// also marks a return to the match: without it the slot's statistics start from zero, with it they
// are kept.
int32_t bot_spawn(int32_t slot, bool with_effect)
{
    if (slot < 0 || slot >= MULTI_MAX_BOTS) return -1;
    multi_bot_slot& b = multi_bot_slots[slot];
    if (Multi_bots_in_play >= MULTI_MAX_BOTS || (b.flags & MULTI_BOT_DISABLED)) return -1;

    vector3 at;
    matrix3 facing;
    multi_find_spawn_point(b.team, &at, &facing, true);
    const bot_persona& p = b.persona_ptr != nullptr ? *b.persona_ptr : b.persona;
    const int32_t cls = bot_class(b, p);
    // A spawn point marks the floor: the body stands on it rather than sinking through it.
    if (cls >= 0 && cls < Entity_class_count) at.y += Entity_classes[cls].box_min.y;
    const char* name = b.custom != nullptr ? b.custom->name : p.name;
    entity* e = entity_create(cls, name, OBJ_HANDLE_NONE, &at, &facing, bot_skin(b, p, cls), 0, nullptr);
    if (e == nullptr) {
        menu_go_to_main("Bot spawned outside the world");
        return -1;
    }
    multi_place_spawned(e, multi_local_player_count() + slot);
    if (with_effect && Bot_respawn_effect >= 0)
        effect_tbl_play(Bot_respawn_effect, e->head.room, &e->head.position, &e->head.orientation, false,
                        OBJ_HANDLE_NONE, -1, OBJ_HANDLE_NONE);

    // Respawn points sit at the floor for players, whose every sphere meets the world; an AI body
    // meets it with its lowest sphere only, which must start above the floor or it falls through.
    if (e->head.physics.sphere_count > 0) {
        const physics_sphere& feet = e->head.physics.spheres[0];
        const float below = at.y - (e->head.position.y + feet.centre.y - feet.radius);
        if (below > 0.0f) {
            vector3 up = e->head.position;
            up.y += below;
            obj_set_position(&e->head, &up);
        }
    }
    // Must come before the calls below: the persona getters, the switch delay and the role choice
    // all read the slot through this pointer. The entity only borrows the slot.
    e->bot = &b;
    e->head.team = TEAM_ALL_NODES;
    e->ai.combat_style = COMBAT_STYLE_BOT;
    e->ai.skill = p.skill;
    // A table persona carries no life: the slot's, else the class's that creation gave.
    if (const int32_t life = bot_start_life(e); life > 0)
        e->head.life = e->max_life[0] = e->max_life[1] = static_cast<float>(life);
    // A persona without a voice borrows the one in the slot's own copy.
    e->persona = p.voice_persona >= 0 ? p.voice_persona : b.persona.voice_persona;
    e->view_cone = -1.0f;
    e->entity_flags2 |= EF2_ALWAYS_SIMULATE;
    e->death_drop = item_health_kit_type();
    ai_set_mode(e, AI_BOT);
    ai_set_default_mode(e, AI_BOT, 0);
    entity_set_speed_mode(e, SPEED_NORMAL);
    timestamp_set(b.brain.weapon_switch_timer, switch_delay_ms(e, 1250));
    timestamp_set(e->ai.bot_fire_timer, 1000);
    // The way back from slot to entity. The role count of other bots resolves this handle to find
    // their team mates.
    b.entity_handle = e->head.handle;
    if (!with_effect) stats_init(&b.level_stats, e);
    timestamp_set_random(b.brain.pickup_timer, 0, 999);
    timestamp_set_random(b.brain.camp_timer, 0, 4999);
    timestamp_set(b.brain.guard_timer, 0);
    timestamp_set(b.brain.lost_target_timer, 0);
    // Negative means no goal. The brain belongs to the slot and outlives the entity, so a goal
    // from an earlier life has to be cleared here.
    b.brain.goal_node = -1;
    b.brain.goal_item = -1;

    entity_find_nav_node(e);
    start_for_game_type(e, b);
    arm(e);
    if (!with_effect) multi_reset_player_stats(&b.stats);
    entity_set_weapon_ready(e);
    entity_draw_gun(e);
    return 0;
}

bool entity_is_bot(const entity* e) { return e != nullptr && e->bot != nullptr; }

// Takes the first preferred weapon that the bot owns, that has ammunition and that suits the
// distance. True means the gun has changed; false also covers the case where the best choice is
// already in hand.
bool bot_choose_weapon(entity* e)
{
    if (!entity_is_bot(e) || !entity_is_humanoid(e) || !multi_game_active() || e->current_gun == nullptr) return false;
    const bot_persona* p = bot_get_persona(e);
    // Without a target the distance is taken as about 31.6 units (1000 squared), so weapons with a
    // small splash stay available.
    float d2 = 1000.0f;
    if (const game_object* t = obj_from_handle(e->ai_target))
        d2 = vector_distance_squared(&e->head.position, &t->position);
    gun* chosen = nullptr;
    const int32_t n = bot_persona_weapon_count(e);
    for (int32_t i = 0; i < n && chosen == nullptr; ++i) {
        gun* g = entity_find_weapon(e, p->weapon_prefs[i]);
        if (g == nullptr || g->gun_get_total_ammo() < 1) continue;
        if (g->gun_class_has_flag(GUN_CLASS_SPLASH)) {
            // A splash weapon is passed over within twice its splash radius: for a radius of 5 the
            // target must be at least 10 units away, or 100 squared.
            const float keep_off = 2.0f * g->gun_get_splash_radius();
            if (d2 < keep_off * keep_off) continue;
        }
        chosen = g;
    }
    if (chosen == nullptr || chosen == e->current_gun) return false;
    // Firing stops while the old gun is still the current one, so that the stop applies to the gun
    // that was shooting.
    entity_stop_firing(e);
    e->current_gun = chosen;
    entity_draw_gun(e);
    timestamp_set(e->bot->brain.weapon_switch_timer, switch_delay_ms(e, 750));
    return true;
}

void entity_set_grenade_kind(entity* e, int32_t kind)
{
    if (e != nullptr) grenade_set_ai_choice(e, kind);
}
