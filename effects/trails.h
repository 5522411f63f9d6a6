// Trails: the smoke and blood streaks behind flying things. An owner starts a trail of a type of
// trails.tbl, moves its head each frame and stops it; the trail drops particles evenly along the
// path, each fading out over the type's lifetime. 16 trails share 1000 particles.
// Main thread only; the table is read once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

#include "core/vector.h"

constexpr int32_t TRAIL_TYPE_MAX = 8;
constexpr int32_t TRAIL_MAX = 16;
constexpr int32_t TRAIL_SEGMENT_MAX = 1000;

enum : uint32_t {
    TRAIL_IN_USE = 0x1,
    TRAIL_STOPPING = 0x2,
    TRAIL_STARTED = 0x4,
};

struct trail_type {
    char name[64];
    float radius;
    int32_t bitmap;
    float particle_lifetime;
    float particles_per_meter;
    bool additive;
};

struct trail {
    vector3 head;
    vector3 last_emission;
    int32_t type;
    int32_t next, prev;        // the ring of running trails
    int32_t first_segment;     // -1 when the trail holds none
    int32_t segment_count;
    uint32_t flags;
};

// A particle is on the free ring or on one trail's ring, each through its own pair of links.
struct trail_segment {
    vector3 position;
    float size;
    float age;
    int32_t free_next, free_prev;
    int32_t trail_next, trail_prev;
};

extern trail_type Trail_types[TRAIL_TYPE_MAX];
extern int32_t Trail_type_count;
extern trail Trails[TRAIL_MAX];
extern trail_segment Trail_segments[TRAIL_SEGMENT_MAX];

// trails.tbl at start-up (fatal when it cannot be read); the same parse of a text (tests, tools).
void trail_tbl_load();
void trail_tbl_load_text(const char* text);
void trail_pool_init();

// Type by name (any case), -1 when none; a trail of the type at the position (slot 0-15, -1 when
// trails are switched off or all slots are taken), its head moved, and its end.
int32_t trail_type_find(const char* name);
int32_t trail_start(int32_t type, const vector3* position);
void trail_set_position(int32_t slot, const vector3* position);
void trail_stop(int32_t slot);

void trail_frame();
void trail_render();

// Read-only views (statistics, tests).
int32_t trail_running_count();
int32_t trail_free_segment_count();
// The alpha a particle of the age is drawn with; below 1 it is not drawn.
int32_t trail_particle_alpha(float age, float lifetime);
