// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

#include "effects/effect_pool.h"
#include "effects/particle.h"

void vfx_pool_init() {}
void particle_emitters_clear() {}

// Start-up steps of the one-time initialisation.
#include "effects/bolt.h"
#include "effects/carvex_effect.h"
#include "effects/color_cycle.h"
#include "effects/debris.h"
#include "effects/effect.h"
#include "effects/glare.h"
#include "effects/screen_wave.h"
#include "effects/trail.h"

void carvex_hole_load() {}
void bolt_init_sound() {}
void sky_lightning_init() {}
void glare_lists_init() {}
void effect_tbl_init() {}
void effect_system_reset() {}
void trail_tbl_load() {}
void gib_init() {}
void debris_init() {}
void color_cycle_load() {}
void screenwave_clear_all() {}
vfx_file* vfx_load_file(const char*, int32_t, int32_t, uint32_t) { return nullptr; }

// The device set-up and its reset reach the shadow target and the sprite batch.
#include "effects/shadow.h"
#include "effects/sprite_batch.h"

void shadow_create_target() {}
void shadow_release_target() {}
bool shadow_target_exists() { return false; }
void sprbatch_flush() {}
void sprbatch_point_states() {}
