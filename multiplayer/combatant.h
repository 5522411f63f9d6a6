// The combatants of a match as the round and flag rules see them: the local players of the
// set-up, then the bots in play, six at most. Each has a number (local player number, or the
// local player count + bot slot), a statistics record, a team and a name.
#pragma once

#include <cstdint>

struct player;
struct entity;
struct multi_stats;

struct multi_combatant {
    int32_t index;     // -1: no combatant
    player* local;     // null for a bot
    int32_t bot_slot;  // -1 for a local player
    multi_stats* stats;
    int32_t team;
};

// How many combatant numbers there are (local players counted as set up, bots in play), and
// the local players among them (the set-up's count, 1 to 4).
int32_t multi_combatant_count();
int32_t multi_combatant_locals();
// False for a number outside the combatants or a local player slot left empty.
bool multi_combatant_at(int32_t index, multi_combatant* out);
// The combatant whose entity e is; false for any other entity (and for null).
bool multi_combatant_of_entity(const entity* e, multi_combatant* out);
// The entity of a combatant, null when it has none.
entity* multi_combatant_entity(const multi_combatant& c);
// A local player's name, a bot's custom bot name or its slot name.
const char* multi_combatant_name(const multi_combatant& c);
