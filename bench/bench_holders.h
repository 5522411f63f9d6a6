// AI characters holding guns of a weapon type, spread over a level of 32 rooms, for the
// benchmarks of the hand-held families: each has its gun drawn and the reserves given, as many
// as the family's pool holds.
#pragma once

#include <vector>

#include "core/timer.h"
#include "entities/entity.h"
#include "models/static_mesh.h"
#include "objects/object_pool.h"
#include "player_weapons/gun.h"
#include "player_weapons/weapon_core.h"
#include "tests/objects/scene.h"

struct bench_holders {
    obj_scene scene;
    g_room* rooms[32];
    std::vector<gun*> guns;

    // count holders of the type, each with reserve rounds of every ammunition given.
    bench_holders(int32_t type, int32_t count, std::initializer_list<int32_t> ammo)
    {
        for (int i = 0; i < 16; ++i) scene.room_pair({0.0f, 0.0f, static_cast<float>(i) * 12.0f}, &rooms[2 * i]);
        timestamp_reset_clocks();
        Frametime = 0.016f;
        entity_ring_reset();
        weapon_init();
        weapon_level_reset();
        static k3d_mesh hand{};  // a body without tags: rounds start at the holder
        for (int i = 0; i < count; ++i) {
            g_room* room = rooms[i % 32];
            const vector3 at{(i % 64 < 32 ? 5.0f : 15.0f) - 2.0f + static_cast<float>(i / 32) * 4.0f, 0.0f,
                             static_cast<float>((i % 32) / 2) * 12.0f + 5.0f};
            auto* e = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, at, 0.5f, 0, 0.0f, room));
            e->head.mesh = &hand;
            e->head.life = 100.0f;
            e->eye_position = {at.x, at.y + 1.6f, at.z};
            matrix_identity(&e->eye_orientation);
            for (int32_t a : ammo) e->ammo[a] = 1000000;
            gun* g = gun_alloc(type, e->head.handle, -1, false, -1);
            if (g == nullptr) break;  // the family's pool is full: the rest stand unarmed
            e->current_gun = g;
            g->state = GUN_IDLE;
            guns.push_back(g);
        }
    }
    ~bench_holders()
    {
        for (gun* g : guns) gun_free(g);
        entity_ring_reset();
    }
    // One game frame of 16 ms: the clocks, the render-frame counter, then each gun's presses and
    // its update.
    template <typename Press>
    void frame(Press press)
    {
        timestamp_advance_clocks(16, 16);
        ++Render_frame_number;
        for (gun* g : guns) {
            press(g);
            g->gun_process();
        }
    }
};
