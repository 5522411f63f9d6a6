// Particles: the 800 particle emitters, whose in-use words the platform start clears so
// that no emitter survives from an earlier run of the effect code.
#pragma once

#include <cstdint>

void particle_emitters_clear();

struct particle_emitter;
struct fxtune_record;
// Draws an emitter's live particles, thinned and faded by the tuning record when one is given.
void particle_emitter_draw(particle_emitter* emitter, const fxtune_record* tuning);
struct vfx_entry;
// An emitter of the file's emitter at that index, from the pool of 800 (null when none is free),
// and its return (null is ignored).
particle_emitter* particle_emitter_create(vfx_entry* file, int32_t index, bool static_particles);
void particle_emitter_free(particle_emitter* emitter);
