// Entity personas (personas.tbl).
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void personas_load();

struct entity;
// The speed value of a bot's persona (its bot persona, else its bot slot's).
float entity_bot_speed_value(const entity* e);

// Voice persona of the name, -1 when none.
int32_t persona_find(const char* name);
void bot_personas_load();
