// The shards of broken glass: a pool of 384, each linked into the ring of the room that draws
// it (64 room lists, filled in order of first use and kept until the level starts again). Shards
// hang for their start delay, then fly, tumble and fall without touching anything until their
// life ends. The sprite batch and the effect-mesh renderer draw them room by room.
// Main thread only; glass_init runs at each level start.
#pragma once

#include "core/matrix.h"
#include "core/timer.h"
#include "core/vector.h"

#include <cstdint>

// The shards' bitmap, named at every level start.
inline constexpr const char* GLASS_SHARD_BITMAP = "big_glassblast_A.tga";

struct g_room;
struct entity;

constexpr int32_t GLASS_SHARD_POOL_SIZE = 384;
constexpr int32_t GLASS_ROOM_LIST_SIZE = 64;

struct glass_shard_vertex {
    vector3 offset;  // from the centre, in the shard's frame
    float s, t;
};

struct glass_shard {
    glass_shard* next;
    glass_shard* prev;
    vector3 centre;
    matrix3 orientation;
    vector3 velocity;      // units per second
    vector3 spin_axis;     // unit
    float spin_speed;      // radians per second
    g_room* owner;         // null while it is being set up
    timestamp start_delay; // while set and running the shard hangs still
    timestamp death;       // unset: drawn at full alpha
    int32_t life_ms;
    glass_shard_vertex corners[4];
};

// A room and the ring of shards flying in it (first is null when the ring is empty).
struct glass_room_list {
    g_room* room;
    glass_shard* first;
};
// The room lists: the first Glass_room_list_count slots are in use.
extern glass_room_list Glass_room_lists[GLASS_ROOM_LIST_SIZE];
extern int32_t Glass_room_list_count;
// Console switch fast_glass: shards are drawn only while it is on.
extern bool Glass_use_vfx_renderer;
// "big_glassblast_A.tga", loaded at level start.
extern int32_t Glass_bitmap;

void glass_init();
// A shard for a cut in the room: from the free ring (true), else stolen from the head of the
// first other room's non-empty ring, else from the room's own (false). It comes back with no
// owner and no death time; *out is null when no shard exists anywhere.
bool glass_shard_alloc(glass_shard** out, g_room* room);
// Appends the shard at the tail of its owner's ring; an owner without a list takes the next
// slot, or once all 64 are used a slot whose ring is empty. False when none is left: the shard
// is then not linked and the caller frees it.
bool glass_shard_attach(glass_shard* shard);
void glass_shard_unlink(glass_shard* shard);
void glass_shard_free(glass_shard* shard);
void glass_shard_set_life(glass_shard* shard);
void glass_shard_launch_directed(glass_shard* shard, const vector3* point, const vector3* direction, float damage);
void glass_shard_launch_radial(glass_shard* shard, const vector3* point, float damage);
void glass_shard_frame();
void glass_remove_shards_near(const vector3* position, float radius);
// Shards never come to rest, so nothing crunches under foot.
bool glass_shard_under_foot(const entity* e);

// One shard as a quad of the sprite batch, fading over its last life.
void sprbatch_add_glass_piece(const glass_shard* shard);

// Shards taken from the free ring (stolen ones stay counted).
int32_t glass_shards_in_use();
