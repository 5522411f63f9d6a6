// Match bots: the persona table (bot_personas.tbl), what a bot keeps between thinks, spawning,
// weapon choice, behaviour by game type and pickup seeking. The slots themselves are the match's
// (multi_bot_slots, multiplayer/match_settings.h). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/timer.h"
#include "core/vector.h"

constexpr int32_t BOT_PERSONA_MAX = 100;  // the table holds at most 99
constexpr int32_t BOT_PERSONA_TEXT = 12;
constexpr int32_t BOT_PERSONA_SKIN = 16;
constexpr int32_t BOT_WEAPON_PREFS = 28;
constexpr int32_t BOT_SETUP_WORDS = 22;

// One persona of the table; also the persona copy a bot slot carries and the body of a saved bot.
// The first 312 bytes are the table's record in its order; the two traits after them are the
// saved bots' and the set-up screens'.
struct bot_persona {
    int32_t setup[BOT_SETUP_WORDS];  // left zero by the table reader
    char name[BOT_PERSONA_TEXT];
    char easy_name[BOT_PERSONA_TEXT];
    char medium_name[BOT_PERSONA_TEXT];
    char hard_name[BOT_PERSONA_TEXT];
    char skin[BOT_PERSONA_SKIN];  // "default": the class's own skin
    char fast_skin[BOT_PERSONA_SKIN];
    int32_t weapon_prefs[BOT_WEAPON_PREFS];
    int32_t weapon_pref_count;  // 0..28
    int32_t skill;              // difficulty 0..2
    int32_t entity_class;
    int32_t voice_persona;
    int32_t life;      // 0 in the table: the slot's, else the class's
    int32_t reaction;  // agility, percent: shorter weapon switches, faster running
    int32_t aggression;  // 0..100; also the pickup range
    int32_t camping;     // 0..100
    int32_t accuracy;           // percent
    int32_t damage_multiplier;  // 0..100: damage times 0.75..1.25
};
static_assert(offsetof(bot_persona, accuracy) == 312);

extern bot_persona Bot_personas[BOT_PERSONA_MAX];
extern int32_t Bot_persona_count;

// What a bot keeps between thinks; lives in its slot.
struct bot_brain {
    timestamp weapon_switch_timer;
    timestamp roam_timer;
    timestamp camp_timer;
    timestamp pickup_timer;
    timestamp clutter_timer;
    timestamp ctf_timers[4];  // enemy flag, own flag, enemy base, home base
    timestamp guard_timer;    // the flag defence's
    timestamp lost_target_timer;
    int32_t goal_node;  // -1 none
    vector3 goal_pos;
    int32_t goal_item;  // the item handle a pickup walks to, -1 none
};

struct entity;
struct multi_bot_slot;

// Personas.
// Reads bot_personas.tbl at start-up; a table that breaks a limit stops the program.
void bot_personas_load();
// One persona from the open table parser: 0, or -1 when no further "$Name:" follows.
int32_t bot_persona_parse(bot_persona* out);
int32_t bot_persona_count();
// The first persona of exactly this name, -1 when none.
int32_t bot_persona_find(const char* name);
// What a bot slot of a match takes of persona `index`; false for an index that names none.
bool bot_persona_fill_slot(int32_t index, multi_bot_slot* slot);
// The persona a bot plays: its slot's table pointer, else the slot's own copy; null for a non-bot.
const bot_persona* bot_get_persona(const entity* e);
// The place of the weapon type in the bot's preferences, -1 when it has none; their count.
int32_t bot_weapon_preference(const entity* e, int32_t weapon_type);
int32_t bot_persona_weapon_count(const entity* e);
// The values damage, aim, turning and running read of a bot.
const char* bot_name(const entity* e);
int32_t bot_skill_percent(const entity* e);
int32_t bot_accuracy_percent(const entity* e);
int32_t bot_turn_value(const entity* e);
float entity_bot_speed_value(const entity* e);
// Agility (the persona's reaction), percent: turning, running and weapon-switch delays.
int32_t bot_agility_percent(const entity* e);
// The life a bot starts with: the persona's, else its slot's; 0 leaves the class's.
int32_t bot_start_life(const entity* e);
// The bot's per-level weapon statistics.
struct weapon_stats;
weapon_stats* bot_stats(entity* e);

// Spawning and weapon choice.
void bots_level_init();
// Every configured slot that can play is brought in; bots in play counts those that came.
void bots_spawn_all();
// 0, or -1 when the slot cannot play (six in play, disabled, outside the slots).
int32_t bot_spawn(int32_t slot, bool with_effect);
bool entity_is_bot(const entity* e);
// Switches to the best preferred weapon the bot can use here; true when it switched.
bool bot_choose_weapon(entity* e);
// The AI grenade kind a grenade box gives a bot; -1 none.
void entity_set_grenade_kind(entity* e, int32_t kind);

// Behaviour by game type.
void bot_dm_think(entity* e);
void bot_bag_think(entity* e);
void bot_ctf_attack_think(entity* e);
void bot_ctf_defend_think(entity* e);
void ai_reset_for_game_type(entity* e);
void bot_ctf_role(entity* e, bool at_spawn);
void bot_bag_role(entity* e);
void bot_roam(entity* e, bool may_camp);
bool bot_try_camp(entity* e);
void bot_chase(entity* e, entity* target);
void bot_look_for_target(entity* e);
void bot_fight_nearby(entity* e);
bool bot_check_clutter(entity* e);
void bot_shoot_clutter(entity* e);
void bot_path_finished(entity* e);
// The bots' re-planning at a route point; false ends the movement step.
bool bot_replan_at_node(entity* e);
void bot_on_damaged(entity* e, entity* attacker);

// Pickup seeking.
void bot_pickup_check(entity* e);
void bot_pickup_goal_check(entity* e);
float bot_pickup_radius(const entity* e);
// How far a bot walks for a weapon at place `rank` of its preferences in a search carrying
// `search_value`: r0 x (1 + (search_value - rank) / (n - 1)); 0 with fewer than two preferences.
float bot_weapon_reach(const entity* e, float search_value, int32_t rank);
bool bot_needs_ammo(const entity* e);
