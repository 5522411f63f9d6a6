// Debris chunks: rocks thrown out by carves, gibs and shell casings. They are not game objects:
// 64 chunks live in a pool of their own, each on the ring of the room it is in and on the ring
// of all chunks in use (oldest first, recycled first). A chunk flies, bounces, splashes into
// water, may break glass, comes to rest, fades at the end of its life and is drawn with its room.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/timer.h"
#include "core/vector.h"
#include "graphics/gr_screen.h"

struct g_room;
struct g_face;
struct k3d_mesh;

constexpr int32_t DEBRIS_MAX = 64;
constexpr int32_t DEBRIS_ROCK_KINDS = 3;

// Flags of the create information; the chunk keeps the first four under the same bits.
enum : uint8_t {
    DEBRIS_INFO_SPIN = 0x1,
    DEBRIS_INFO_SCATTER = 0x2,
    DEBRIS_INFO_BREAKS_GLASS = 0x4,
    DEBRIS_INFO_SHORT_LIVED = 0x8,
    DEBRIS_INFO_IN_WATER = 0x10,
    DEBRIS_INFO_GIB = 0x20,
};

enum : uint32_t {
    DEBRIS_SPINS = 0x1,
    DEBRIS_SCATTERS = 0x2,
    DEBRIS_BREAKS_GLASS = 0x4,
    DEBRIS_SHORT_LIVED = 0x8,
    DEBRIS_ENTERED_WATER = 0x10,
    DEBRIS_IN_WATER = 0x20,
    DEBRIS_GIB = 0x40,
    DEBRIS_TOUCHED = 0x80,
    DEBRIS_AT_REST = 0x100,
    DEBRIS_TOUCHED_LAST_FRAME = 0x200,
};

struct debris_info {
    float elasticity;
    float friction;
    float impact_sound;   // a sound-set row stored as a float, -1 none
    k3d_mesh* mesh;
    color colour;
    uint8_t flags;        // DEBRIS_INFO_*
};

struct debris_chunk {
    debris_chunk* room_next;
    debris_chunk* room_prev;
    debris_chunk* next;   // the active ring, or the free ring while unused
    debris_chunk* prev;
    g_room* room;
    k3d_mesh* mesh;
    int32_t impact_sound;
    int32_t trail;
    float radius;
    color colour;
    timestamp life;
    timestamp event_time;
    float contact_time;
    vector3 position;
    matrix3 orientation;
    vector3 velocity;
    float elasticity, friction;
    vector3 spin_axis;
    float spin_angle;
    float spin_speed;
    uint32_t flags;
};

// The carve rocks (set by debris_init) and the gib trail types (gib_init).
extern debris_info Carvex_debris_info[DEBRIS_ROCK_KINDS];
extern int32_t Gib_splat_bitmap;
extern int32_t Gib_trail_small, Gib_trail_large;

void debris_info_init(debris_info* info);
void debris_init();
void gib_init();
void debris_level_reset();
void debris_create(const vector3* position, const matrix3* orientation, g_room* room, float vx, float vy, float vz,
                   const debris_info* info);
bool carvex_debris_spawn(const vector3* position, float radius, const vector3* normal, g_room* room, bool underwater);
void debris_do_frame();
void debris_render_room(g_room* room);
void debris_free(debris_chunk* chunk);

// What the chunks did since the level began (statistics, tests).
struct debris_stats {
    int32_t splashes;
    int32_t splats;
    int32_t impact_sounds;
};
extern debris_stats Debris_stats;

// The active ring, oldest first (null at its end), and its count.
debris_chunk* debris_first();
debris_chunk* debris_next(const debris_chunk* chunk);
int32_t debris_count();
// The chunks of a room's ring (null at its end).
debris_chunk* debris_room_first(const g_room* room);
debris_chunk* debris_room_next(const debris_chunk* chunk);

// One move of a chunk over the frame time, and what it hits on the way (fraction 1 for none).
void debris_move(debris_chunk* chunk, float dt);
struct debris_hit {
    float fraction;
    vector3 normal;
    vector3 point;
    g_face* face;
};
debris_hit debris_collide(debris_chunk* chunk, const vector3* target);
// The number of rocks a carve of the radius throws.
int32_t carvex_debris_count(float radius);
// The alpha a chunk is drawn with, by the time left of its life.
int32_t debris_alpha(const debris_chunk* chunk);
