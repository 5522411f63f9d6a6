// The match settings with their defaults, the running match flags and the queries over them,
// and the item rules the level reader asks while a match's level is read.
#include "multiplayer/match_settings.h"

#include <cstdio>

#include "core/localize.h"
#include "entities/entity.h"
#include "multiplayer/game_rules.h"
#include "multiplayer/multi.h"
#include "multiplayer/multi_table.h"
#include "multiplayer/respawn_points.h"
#include "objects/item.h"
#include "player_weapons/player.h"
#include "player_weapons/profile.h"
#include "world/level_objects.h"

namespace {

// Holds the choices made for the next match, the state of the running one, and the questions other
// code asks about both. Queries on multi_settings answer for the set-up, while those on
// Multi_game_type answer for the match that was started, and the two types can differ. Several of
// the latter also require a match to be active or pending, so a leftover type does not count
// outside a match. The level reader gets its rules through function pointers, which must be
// installed before it reads a match's level. Saved bots are reached through their slot's custom
// record, straight into the profile table.
multi_settings_record default_settings()
{
    multi_settings_record s{};
    s.num_players = 1;
    s.num_bots = 4;
    s.kill_limit = 30;
    s.score_limit = 100;
    s.time_limit = 15;
    s.flag_88 = 1;
    s.reloads = 1;
    s.difficulty = 1;
    s.grenades = 1;
    s.capture_limit = 5;
    s.num_rounds = 7;
    s.arena_weapon = 19;
    return s;
}

bool is_team_type(int32_t type)
{
    return type == MP_GAME_TDM || type == MP_GAME_CTF || type == MP_GAME_TEAM_BAGMAN || type == MP_GAME_TEAM_ARENA;
}

// Pending counts as well, because the level and its items are read before the match becomes
// active.
bool match_running_or_starting() { return Multiplayer_active != 0 || Multi_start_pending != 0; }

}  // namespace

multi_settings_record multi_settings = default_settings();
multi_player_setup multi_player_setups[MULTI_LOCAL_PLAYERS] = {
    {-1, "PLR 1", 0, 0}, {-1, "PLR 2", 0, 0}, {-1, "PLR 3", 0, 0}, {-1, "PLR 4", 0, 0}};
// Only the first Multi_bots_in_play slots take part in the match; the others may hold set-up
// values.
multi_bot_slot multi_bot_slots[MULTI_MAX_BOTS];
int32_t Multi_bots_in_play;

uint8_t Multiplayer_active;
int32_t Multi_game_type;
uint8_t Multi_start_pending;
uint8_t Multi_match_over;
int32_t Bagman_carrier = -1;
int32_t Bagman_bag_item = -1;

// The set-up records keep their controller and team; only the name and character are reset. Names
// count from 1, so record 0 becomes "PLR 1".
void multi_settings_defaults()
{
    multi_settings = default_settings();
    for (player* p : Local_players)
        if (p != nullptr) p->team = 0;
    // The text is used as a format with one integer, so multi_text_format falls back to the
    // built-in one if a translation has other conversions.
    const char* format = multi_text_format(549, "PLR %d");
    for (int32_t i = 0; i < MULTI_LOCAL_PLAYERS; ++i) {
        std::snprintf(multi_player_setups[i].name, sizeof multi_player_setups[i].name, format, i + 1);
        multi_player_setups[i].character = 0;
    }
}

int32_t multi_game_type() { return Multi_game_type; }
bool multi_game_active() { return match_running_or_starting(); }
// Looks at the type alone, without asking whether a match is running.
bool multi_is_team_game() { return is_team_type(Multi_game_type); }
bool multi_is_bag_game()
{
    // Relies on the three bag types, 3 to 5, being consecutive in the enum; a type inserted
    // between them would count as a bag game.
    return match_running_or_starting() && Multi_game_type >= MP_GAME_BAGMAN && Multi_game_type <= MP_GAME_REGIME;
}
bool multi_is_ctf() { return match_running_or_starting() && Multi_game_type == MP_GAME_CTF; }
bool multi_is_arena()
{
    return match_running_or_starting() && (Multi_game_type == MP_GAME_ARENA || Multi_game_type == MP_GAME_TEAM_ARENA);
}
bool multi_is_deathmatch()
{
    return match_running_or_starting() && (Multi_game_type == MP_GAME_DM || Multi_game_type == MP_GAME_TDM);
}
// Answers for the type chosen in the settings, which need not be the running type.
bool multi_setup_is_team_game() { return is_team_type(multi_settings.game_type); }
bool multi_over_two_local_players() { return Multiplayer_active != 0 && multi_settings.num_players > 2; }
int multi_local_player_count() { return multi_settings.num_players; }
bool multi_match_over() { return Multi_match_over != 0; }
int32_t multi_configured_bot_count() { return multi_settings.num_bots; }
bool multi_friendly_fire() { return multi_settings.team_damage != 0; }
bool multi_instagib_on() { return multi_settings.instagib != 0; }
bool multi_full_stacks() { return multi_settings.unlimited_ammo != 0; }

int32_t bagman_get_carrier() { return Bagman_carrier; }
int32_t bagman_get_bag_item() { return Bagman_bag_item; }
bool bagman_bag_is_free() { return Bagman_carrier == -1; }
bool bagman_is_carrier(const entity* e) { return e != nullptr && e->head.handle == Bagman_carrier; }

// A number outside the weapon table is reported as not disabled.
bool multi_weapon_is_disabled(int32_t weapon)
{
    return weapon >= 0 && weapon < MULTI_WEAPON_TYPES && multi_settings.weapon_disabled[weapon] != 0;
}

// The tests run in order and the first that applies decides. The settings can only remove items;
// after them come the objective items, and last the arena rule.
bool multi_item_allowed_in_match(int32_t type_index, int32_t game_type)
{
    if (type_index < 0) return false;
    const bool powerup = item_type_is_powerup(type_index);
    const item_type* t = item_type_of(type_index);
    if (multi_settings.instagib && t != nullptr && t->weapon_type >= 0) return false;
    if (multi_settings.no_powerups && powerup) return false;
    if (!multi_settings.grenades && (item_type_flags(type_index) & ITEM_TYPE_IS_GRENADE)) return false;
    // The flags and the bag are settled by game type before the arena rule, which would otherwise
    // let them through as powerups.
    if (type_index == item_find_type("powerup_FlagRed") ||
        type_index == item_find_type("powerup_FlagBlue"))
        return game_type == MP_GAME_CTF;
    if (type_index == item_find_type("powerup_BagmanBag"))
        return game_type >= MP_GAME_BAGMAN && game_type <= MP_GAME_REGIME;
    // Arena matches keep only powerups and the health kit, so no weapons or ammunition lie in the
    // level.
    if (game_type == MP_GAME_ARENA || game_type == MP_GAME_TEAM_ARENA)
        return powerup || type_index == item_health_kit_type();
    return true;
}

namespace {
void add_respawn_point_from_level(const char* name, int32_t team, const vector3* position, const matrix3* orientation,
                                  bool red, bool blue, bool bots)
{
    multi_add_respawn_point(name, team, position, orientation, red, blue, bots);
}
}  // namespace

// Must run before a match's level is read, since the reader asks for respawn points, items and
// weapons through these pointers.
void multi_level_calls_install()
{
    Level_object_calls.multi_add_respawn_point = add_respawn_point_from_level;
    Level_object_calls.multi_game_active = multi_game_active;
    Level_object_calls.multi_game_type = multi_game_type;
    Level_object_calls.item_allowed_in_match = multi_item_allowed_in_match;
    Level_object_calls.item_type_in_match = bagman_level_item_type;
    Level_object_calls.weapon_is_disabled = multi_weapon_is_disabled;
}

namespace {
// The profile's saved bot a slot plays, null for a slot of a persona.
profile_bot* saved_bot_of(int32_t slot)
{
    if (slot < 0 || slot >= MULTI_MAX_BOTS) return nullptr;
    const multi_custom_bot* c = multi_bot_slots[slot].custom;
    // A custom bot that was never saved keeps -1 in both fields and is rejected here, before they
    // index the profile table.
    if (c == nullptr || c->profile < 0 || c->profile >= PROFILE_SLOTS || c->saved_slot < 0 ||
        c->saved_slot >= PROFILE_BOTS)
        return nullptr;
    profile_bot* b = &Profile_slots[c->profile].bots[c->saved_slot];
    // A bot slot in the profile that is no longer in use counts as no saved bot, so stale data is
    // neither read nor overwritten.
    return profile_bot_in_use(b) ? b : nullptr;
}
}  // namespace

// On false the two outputs are left untouched, so the caller must test the result before using
// them.
bool multi_bot_saved_record(int32_t slot, bot_persona* record, int32_t* points)
{
    const profile_bot* b = saved_bot_of(slot);
    if (b == nullptr) return false;
    *record = b->persona;
    *points = b->points;
    return true;
}

// Does nothing for a slot that plays no saved bot, so it can be called for every slot.
void multi_bot_store_saved_record(int32_t slot, const bot_persona* record, int32_t points)
{
    profile_bot* b = saved_bot_of(slot);
    if (b == nullptr) return;
    b->persona = *record;
    b->points = points;
}
