// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

// Start-up steps of the one-time initialisation.
#include "entities/entity.h"
#include "entities/movemode.h"
#include "entities/persona.h"

void entity_sounds_load() {}
void entity_system_init() {}
void personas_load() {}
void movemodes_load() {}

#include "entities/entity.h"

entity* entity_from_handle(int32_t) { return nullptr; }
entity* entity_from_uid(int32_t) { return nullptr; }
