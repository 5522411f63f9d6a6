// Particles: the 800 particle emitters, whose in-use words the platform start clears so
// that no emitter survives from an earlier run of the effect code.
#pragma once

void particle_emitters_clear();

struct particle_emitter;
struct fxtune_record;
// Draws an emitter's live particles, thinned and faded by the tuning record when one is given.
void particle_emitter_draw(particle_emitter* emitter, const fxtune_record* tuning);
