// Entity records and classes: the entity ring, entity.tbl and entity_sounds.tbl.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void entity_sounds_load();
void entity_system_init();

struct entity;
// The entity a handle names; null when it does not resolve or is not an entity.
entity* entity_from_handle(int32_t handle);
// The entity whose level uid is the value; null when none.
entity* entity_from_uid(int32_t uid);
