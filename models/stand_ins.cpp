// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

// Start-up steps of the one-time initialisation.
#include "models/character.h"

// The character start-up also starts the static mesh cache, which is real.
void character_init(int32_t) { k3d_cache_init(); }
base_character* character_load(const char*, int32_t, int32_t, int32_t, int32_t, int32_t) { return nullptr; }
