// Particles: the 800 particle emitters that play the emitter records of effect files. Each
// emitter follows its record's sampled pose, spawns particles at the record's rate, moves, ages
// and kills them, and draws them through the sprite batch as camera-facing quads or streaks.
// Particles live in a fixed block per emitter, taken from a double-buffered static store of
// 4000 (compacted in one pass when it runs out) or from the level arena. Effect objects and the
// gun classes own emitters. Main thread only.
#pragma once

#include "core/matrix.h"
#include "core/vector.h"

#include <cstdint>

struct vfx_data;
struct effect_object;
struct fxtune_record;

constexpr int32_t PARTICLE_EMITTER_COUNT = 800;
constexpr int32_t PARTICLE_STORE_SIZE = 4000;

enum : int32_t { PARTICLE_ALIVE = 0x1 };

enum : uint16_t {
    PARTICLE_EMITTER_IN_USE = 0x1,
    PARTICLE_EMITTER_ARENA = 0x20,     // its particles come from the level arena
    PARTICLE_EMITTER_POSED = 0x8000,   // its pose has been set at least once
};

struct particle {
    vector3 position;          // world space
    int32_t flags;             // PARTICLE_ALIVE
    vector3 velocity;          // units per second
    particle* next;
    particle* prev;
    int32_t random;            // drawn at spawn, not read afterwards
    float age;
    float life;
};

struct particle_emitter {
    const vfx_data* data;
    int32_t index;             // the emitter record in data
    vector3 world_position;
    matrix3 world_orientation;
    vector3 effect_position;
    matrix3 effect_orientation;
    float fraction;
    uint16_t flags;            // PARTICLE_EMITTER_*
    uint16_t capacity;
    uint16_t live_count;
    float spawn_remainder;
    int32_t store_offset;      // -1 for arena particles
    particle* particles;
    particle live;             // sentinels of the two circular lists
    particle free;
    particle_emitter* pool_next;
    particle_emitter* pool_prev;
    int32_t spawn_counter;
};

// Read-only views for statistics and tests: the emitter pool, the store's current buffer and
// used count, and how many emitters are on the free ring.
const particle_emitter* particle_emitter_pool();
int32_t particle_store_buffer();
int32_t particle_store_used();
int32_t particle_emitters_free_count();

void particle_emitters_clear_flags();
void particle_pool_init();
particle_emitter* particle_emitter_create(const vfx_data* data, int32_t index, bool static_particles);
void particle_emitter_free(particle_emitter* emitter);
void particle_store_compact();
void particle_emitter_set_pose(particle_emitter* emitter, const vector3* position, const matrix3* orientation,
                               float fraction);
int32_t particle_emitter_update(const effect_object* effect, particle_emitter* emitter, const vector3* position,
                                const matrix3* orientation, float fraction);
// Draws the emitter's live particles, faded by the tuning record's alpha scale when one is
// given; true when the batch was begun additive.
bool particle_emitter_draw(particle_emitter* emitter, const fxtune_record* tuning);
