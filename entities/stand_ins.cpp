// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

// Start-up steps of the one-time initialisation.
#include "entities/entity.h"
#include "entities/movemode.h"
#include "entities/bot.h"
#include "entities/persona.h"


#include "entities/entity.h"


#include "entities/entity_eye.h"

// What the physics, the contact tests and the object frame ask of an entity.
#include "core/matrix.h"


// Bot personas.
float entity_bot_speed_value(const entity*) { return 0.0f; }
void bot_personas_load() {}
// No bot persona is loaded until the bots land.
int32_t bot_persona_find(const char*) { return -1; }
bool bot_persona_fill_slot(int32_t, multi_bot_slot*) { return false; }
int32_t bot_persona_count() { return 0; }
// No bot plays until the bots land.
void bots_level_init() {}
void bots_spawn_all() {}
int32_t bot_spawn(int32_t, bool) { return -1; }
bool entity_sync_allows_spheres(const entity*) { return true; }


// What the movement physics asks of the entity Parts not built yet.
#include "entities/movemode.h"
#include "objects/entity_move.h"

// Creation, destruction, level start and landing: the AI, sound, gore and player sides.
// What the object drawing passes call of entity rendering and prop points.

// The voice, posture, reaction, prop, flee and bot Parts that damage and targeting call.
#include "entities/ai.h"
#include "entities/ai_seams.h"
int32_t bot_skill_percent(const entity*) { return 50; }
// The medium match bot's accuracy.
int32_t bot_accuracy_percent(const entity*) { return 40; }
const char* bot_name(const entity* e) { return e->name; }
weapon_stats* bot_stats(entity*) { return nullptr; }
int32_t bot_turn_value(const entity*) { return 0; }

// Riding, and what a use asks of the AI.

// What the item pickups and item search call of the bot Parts.
#include "entities/ai_seams.h"
bool bot_choose_weapon(entity*) { return false; }
void entity_set_grenade_kind(entity*, int32_t) {}
float bot_pickup_radius(const entity*) { return 10.0f; }
int32_t bot_persona_weapon_count(const entity*) { return 1; }
int32_t bot_weapon_preference(const entity*, int32_t) { return 0; }

// Bot personas, spawning and pickup, until they land.
#include "multiplayer/match_settings.h"
const bot_persona* bot_get_persona(const entity* e)
{
    if (e == nullptr || e->bot == nullptr) return nullptr;
    return e->bot->persona_ptr != nullptr ? e->bot->persona_ptr : &e->bot->persona;
}
void bot_pickup_check(entity*) {}
void bot_pickup_goal_check(entity*) {}
