// Particles: the 800 particle emitters, whose in-use words the platform start clears so
// that no emitter survives from an earlier run of the effect code.
#pragma once

void particle_emitters_clear();
