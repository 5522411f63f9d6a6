// A small in-memory level for the fighting AI's tests: one open room, entities made by hand with
// a humanoid class, and a gun on the class defaults that remembers how its trigger was pulled.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "core/matrix.h"
#include "core/random.h"
#include "core/timer.h"
#include "entities/ai.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/motion.h"
#include "entities/movemode.h"
#include "entities/perception.h"
#include "multiplayer/multi.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "objects/scene.h"
#include "player_weapons/gun.h"
#include "player_weapons/weapon_core.h"
#include "weapons/hand_held.h"
#include "world/path_node.h"
#include "world/room.h"

namespace combat_scene {

// Two nav nodes linked both ways.
inline void join(g_path_node* a, g_path_node* b)
{
    a->neighbours[a->neighbour_count++] = b;
    b->neighbours[b->neighbour_count++] = a;
}

// A nav node 2 high at (x, 1, z) in the level's table, facing +z; the test resets the table.
inline g_path_node* add_nav_node(float x, float z, uint32_t flags = NAV_TYPE_ALL, float radius = 1.0f)
{
    g_path_node* n = g_path_node_alloc();
    n->position = n->search_position = {x, 1.0f, z};
    n->radius = n->pass_radius = radius;
    n->height = 2.0f;
    n->flags = flags;
    n->object_uid = -1;
    const vector3 fwd = {0, 0, 1};
    matrix_from_forward(&n->orientation, &fwd);
    Path_node_table.nodes[Path_node_table.count++] = n;
    return n;
}

// The body's physics stands in as a walk of 0.1 a frame toward the route's steering point.
inline void walk_toward_steer_point(entity* e)
{
    if (e->ai.route_length <= 0 || !e->ai.steer_moving) return;
    vector3 d = {e->ai.steer_point.x - e->head.position.x, 0.0f, e->ai.steer_point.z - e->head.position.z};
    const float len = vector_length(&d);
    if (len <= 0.0f) return;
    vector_scale_in_place(&d, std::fmin(0.1f, len) / len);
    vector_add_in_place(&e->head.position, &d);
    e->eye_position = {e->head.position.x, e->head.position.y + 0.7f, e->head.position.z};
}

// A gun on the class defaults that remembers how the AI pulled its trigger.
struct trigger_gun : gun {
    int presses = 0, once = 0, releases = 0;
    float range = 0.0f, splash = 0.0f;
    uint32_t mask = 0;
    bool gun_class_has_flag(int32_t bit) const override { return bit >= 0 && bit < 32 && (mask >> bit & 1u); }
    float gun_get_max_range() const override { return range; }
    float gun_get_splash_radius() const override { return splash; }
    bool gun_fire_pressed(int32_t) override { return ++presses, true; }
    bool gun_fire_released(int32_t) override { return ++releases, true; }
    int32_t gun_fire_once(int32_t, int32_t) override { return ++once; }
};

struct Combat : ::testing::Test {
    obj_scene* scene = nullptr;
    g_room* room = nullptr;
    entity_class cls{};

    void SetUp() override
    {
        timestamp_reset_clocks();
        Game_time_ms = 1000;
        Multiplayer_active = 0;
        Frametime = 1.0f / 60.0f;
        zq2::srand(7);
        scene = new obj_scene;
        room = scene->box_room({-50, 0, -50}, {50, 10, 50});
        room->flags |= G_ROOM_DRAWN;
        std::snprintf(cls.name, sizeof cls.name, "guard");
        cls.flags = ECF_WALK | ECF_HUMANOID | ECF_SENTIENT | ECF_HOLDS_WEAPONS;
        cls.max_rot_vel.current = 3.0f;
        cls.max_vel.current = 4.0f;
        cls.blind_pursuit_time = 5.0f;
        cls.default_gun = WT_GLOCK;
        cls.weapon_point_count = 1;
        glock_load();
        shotgun_load();
        assault_load();
        entity_ring_reset();
        ai_alert_statics_reset();
        entity_motion_statics_reset();
    }
    void TearDown() override
    {
        // The tests' own guns live on their stacks: the scene must not free them.
        for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) {
            for (gun*& g : e->guns) g = nullptr;
            e->current_gun = nullptr;
        }
        entity_ring_reset();
        delete scene;
        Multiplayer_active = 0;
    }
    entity* make(const vector3& at, int32_t team = 0)
    {
        auto* e = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, at, 0.4f, PF_COLLIDE, 80.0f, room));
        e->cls = &cls;
        e->head.team = team;
        e->head.flags |= OF_COLLIDABLE;
        e->head.life = 100.0f;
        e->max_speed = 4.0f;
        e->eye_position = {at.x, at.y + 0.7f, at.z};
        const vector3 fwd = {0, 0, 1};
        matrix_from_forward(&e->eye_orientation, &fwd);
        matrix_from_forward(&e->head.orientation, &fwd);
        e->view_cone = 0.5f;
        e->ai_target = -1;
        e->ai.named_path = -1;
        e->ai_mode = AI_WAIT;
        e->ai_default_mode = AI_WAIT;
        entity_motion_init(e);
        ai_combat_init(e);
        return e;
    }
};

}  // namespace combat_scene
