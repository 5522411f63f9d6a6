// Entities for the movement tests: a class and movement modes of the test's own, and an entity
// of them in a 10-unit box room, with one sphere at its origin and a known frame time.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "core/timer.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/movemode.h"
#include "objects/entity_move.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "scene.h"

struct MovingEntity : ::testing::Test {
    static constexpr float DT = 0.1f;
    obj_scene scene;
    g_room* room = nullptr;
    entity_class cls{};
    movemode run = mode(MM_RUN), fall = mode(MM_FALL), swim = mode(MM_SWIM), fly = mode(MM_FIGHTER),
             descent = mode(MM_DESCENT);
    float saved_frametime = Frametime;

    // Moves and turns in the body's own frame.
    static movemode mode(int32_t index) {
        movemode m{};
        m.defined = 1;
        m.index = index;
        for (int32_t i = 0; i < 3; ++i) {
            m.move_ref[i] = MOVE_REF_BODY;
            m.rot_ref[i] = ROT_REF_BODY_OBJ;
        }
        return m;
    }

    void SetUp() override {
        room = scene.box_room({0, 0, 0}, {10, 10, 10});
        Frametime = DT;
        physics_set_gravity(15.0f);
        cls.flags = ECF_WALK | ECF_HUMANOID;
        cls.max_vel.current = 10.0f;
        cls.max_rot_vel.current = 2.0f;
        cls.acceleration.current = 4.0f;
    }
    void TearDown() override { Frametime = saved_frametime; }

    entity* make(const vector3& at, movemode* m, float radius = 0.5f, uint32_t flags = PF_COLLIDE_WORLD) {
        auto* e = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, at, radius, flags, 10.0f, room));
        e->cls = &cls;
        e->mode = m;
        e->max_speed = 10.0f;
        e->speed_factor = 1.0f;
        e->ground_material = -1;
        e->ground_object = OBJ_HANDLE_NONE;
        e->min_eye_angles = {-1, -1, -1};
        e->max_eye_angles = {1, 1, 1};
        matrix_identity(&e->eye_orientation);
        e->head.physics.time_left = DT;
        return e;
    }

    // One sub-step as the object frame runs it for a body that meets nothing.
    static void step(entity* e, float dt = DT) {
        e->head.physics.time_left = dt;
        entity_move_step(e);
        physics_do_frame(e);
    }
};

inline bool finite3(const vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
