// A flying piece of broken glass, as the sprite batch and the effect-mesh renderer draw it; the
// glass module keeps them in circular lists per room.
#pragma once

#include "core/matrix.h"
#include "core/timer.h"
#include "core/vector.h"

#include <cstdint>

struct glass_shard {
    glass_shard* next;
    glass_shard* prev;
    vector3 centre;
    matrix3 orientation;
    vector3 corners[4];   // offsets from the centre in the shard's frame
    float s[4], t[4];
    timestamp death;      // unset: drawn at full alpha
    int32_t life_ms;
};

// A room and the ring of shards flying in it.
struct glass_room_list {
    struct g_room* room;
    glass_shard* first;
    uint8_t used;
};
constexpr int32_t GLASS_ROOM_LIST_SIZE = 32;
// The glass module's room lists: slots in use carry a room and its ring.
extern glass_room_list Glass_room_lists[GLASS_ROOM_LIST_SIZE];
extern bool Glass_use_vfx_renderer;
extern int32_t Glass_bitmap;
