// Entity records and classes: the entity ring, entity.tbl and entity_sounds.tbl.
#pragma once

#include <cstdint>

void entity_sounds_load();
void entity_system_init();

struct entity;
// The entity a handle names; null when it does not resolve or is not an entity.
entity* entity_from_handle(int32_t handle);
