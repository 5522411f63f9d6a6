// The small object level that the glass tests break panes in: a hall with glass walls standing in
// it, the glass module reset, the clocks and the random sequence at their start.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/random.h"
#include "core/timer.h"
#include "effects/glass_shards.h"
#include "effects/glass_shatter.h"
#include "objects/mover_brush.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "objects/scene.h"
#include "tools/kit/solid_builder.h"
#include "world/carve.h"
#include "world/face.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

struct glass_fixture : ::testing::Test {
    obj_scene scene;
    g_room* hall = nullptr;

    void SetUp() override
    {
        hall = scene.box_room({-20, 0, -20}, {20, 10, 20});
        timestamp_reset_clocks();
        zq2::srand(7);
        Frametime = 1.0f / 60.0f;
        physics_set_gravity(15.0f);
    }
    // A pane standing in the hall: a glass detail room of [lo, hi].
    g_room* pane(const vector3& lo, const vector3& hi, float life = 10.0f)
    {
        g_room* w = scene.wall(hall, lo, hi);
        w->flags |= G_ROOM_GLASS;
        w->life = life;
        return w;
    }
    // The pane's face looking toward -z (toward a shooter standing before it).
    static g_face* front(const g_room* r)
    {
        for (g_face* f = r->faces; f != nullptr; f = f->next)
            if (f->plane.normal.z < -0.9f) return f;
        return nullptr;
    }
    static void advance(int ms)
    {
        for (int t = 0; t < ms; t += 10) {
            timestamp_advance_clocks(10, 10);
            Frametime = 0.01f;
            glass_shard_frame();
        }
    }
    static std::vector<glass_shard*> shards()
    {
        std::vector<glass_shard*> out;
        for (int32_t i = 0; i < Glass_room_list_count; ++i) {
            glass_shard* s = Glass_room_lists[i].first;
            if (s == nullptr) continue;
            do {
                out.push_back(s);
                s = s->next;
            } while (s != Glass_room_lists[i].first);
        }
        return out;
    }
    static int32_t ring_size(const g_room* room)
    {
        int32_t n = 0;
        for (glass_shard* s : shards()) n += s->owner == room;
        return n;
    }
    bool in_level(const g_room* r) const
    {
        for (const g_room* x = scene.level->rooms; x != nullptr; x = x->next)
            if (x == r) return true;
        return false;
    }
    // A shard set up as the cutter does, at the point, owned by the room.
    static glass_shard* shard_at(g_room* room, const vector3& centre)
    {
        glass_shard* s = nullptr;
        glass_shard_alloc(&s, room);
        if (s == nullptr) return nullptr;
        s->centre = centre;
        matrix_identity(&s->orientation);
        s->spin_axis = {0, 1, 0};
        s->owner = room;
        if (!glass_shard_attach(s)) {
            glass_shard_free(s);
            return nullptr;
        }
        return s;
    }
};
