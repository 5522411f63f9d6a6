// Physics bodies: set-up from the creation record, integration, the advance to contact, bounce
// and rest, push regions, the floor snap and the probe below, and the matrix order.
#include <gtest/gtest.h>

#include <cmath>

#include "core/timer.h"
#include "world/level_region.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "scene.h"
#include "world/material.h"

namespace {

constexpr float DT = 0.1f;

bool finite(const vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

struct Physics : ::testing::Test {
    obj_scene scene;
    g_room* room = nullptr;
    float saved_frametime = Frametime;
    void SetUp() override {
        room = scene.box_room({0, 0, 0}, {10, 10, 10});
        Frametime = DT;
        physics_set_gravity(15.0f);
    }
    void TearDown() override { Frametime = saved_frametime; }
    game_object* item(const vector3& at, float radius = 0.5f, uint32_t flags = PF_COLLIDE_WORLD, float mass = 0.0f) {
        return obj_scene::body(OBJ_ITEM, at, radius, flags, mass);
    }
    obj_create_info info_at(const vector3& at, float radius) {
        obj_create_info info;
        obj_create_info_init(&info);
        info.position = at;
        info.radius = radius;
        return info;
    }
};

}  // namespace

TEST_F(Physics, BodySetUpFromTheCreationRecord) {
    const float density = material_get_density(0);
    ASSERT_GT(density, 0.0f);

    // Spheres: Σ 4/3 π ρ r³, point-mass inertia of the centres, inverted.
    obj_create_info info = info_at({5, 5, 5}, 1.0f);
    info.physics_flags = PF_COLLIDE_WORLD;
    info.sphere_count = 2;
    info.spheres[0] = {{1, 0, 0}, 0.5f, 0.0f, 0};
    info.spheres[1] = {{0, 2, 0}, 0.25f, 2.0f, 0};
    game_object* a = obj_create(OBJ_ITEM, 0, OBJ_HANDLE_NONE, &info, 0, nullptr);
    ASSERT_NE(a, nullptr);
    const float m0 = density * 0.125f * 4.1887903f, m1 = density * 0.015625f * 4.1887903f;
    EXPECT_FLOAT_EQ(a->physics.mass, m0 + m1);
    // The tensor: diag(m1·4, m0, m0 + m1·4), no products (the centres lie on the axes).
    EXPECT_NEAR(info.inertia.right.x, 1.0f / (m1 * 4), 1e-3f);
    EXPECT_NEAR(info.inertia.up.y, 1.0f / m0, 1e-3f);
    EXPECT_NEAR(info.inertia.forward.z, 1.0f / (m0 + m1 * 4), 1e-3f);
    EXPECT_EQ(a->physics.sphere_count, 2);
    EXPECT_TRUE(a->physics.flags & PF_SUSPENSION);  // the second sphere has a spring
    EXPECT_FLOAT_EQ(a->physics.collision_radius, 2.25f);  // |(0,2,0)| + 0.25
    EXPECT_FLOAT_EQ(a->physics.box_max.y, 7.25f);

    // No spheres: ρ r², one default sphere, identity inertia.
    obj_create_info plain = info_at({5, 5, 5}, 0.5f);
    plain.physics_flags = PF_COLLIDE;
    game_object* b = obj_create(OBJ_ITEM, 0, OBJ_HANDLE_NONE, &plain, 0, nullptr);
    EXPECT_FLOAT_EQ(b->physics.mass, density * 0.25f);
    ASSERT_EQ(b->physics.sphere_count, 1);
    EXPECT_FLOAT_EQ(b->physics.spheres[0].radius, 0.5f);
    EXPECT_FLOAT_EQ(b->physics.spheres[0].spring, -1.0f);
    EXPECT_FALSE(b->physics.flags & PF_SUSPENSION);
    EXPECT_FLOAT_EQ(plain.inertia.up.y, 1.0f);
    EXPECT_FLOAT_EQ(b->physics.contact.fraction, 1.0f);
    EXPECT_EQ(b->physics.contact.object, OBJ_HANDLE_NONE);
    EXPECT_FLOAT_EQ(b->physics.friction, material_get_friction(0));
    EXPECT_FLOAT_EQ(b->physics.elasticity, material_get_elasticity(0));

    // A given mass is kept; a body without a shape keeps mass 0 and no spheres.
    EXPECT_FLOAT_EQ(item({5, 5, 5}, 0.5f, PF_COLLIDE, 7.0f)->physics.mass, 7.0f);
    game_object* c = item({5, 5, 5}, 0.5f, PF_GRAVITY);
    EXPECT_FLOAT_EQ(c->physics.mass, 0.0f);
    EXPECT_EQ(c->physics.sphere_count, 0);

    // One centred sphere gives a singular tensor: it stays zero, never NaN.
    obj_create_info centred = info_at({5, 5, 5}, 0.5f);
    centred.physics_flags = PF_COLLIDE;
    centred.sphere_count = 1;
    centred.spheres[0] = {{0, 0, 0}, 0.5f, 0.0f, 0};
    obj_create(OBJ_ITEM, 0, OBJ_HANDLE_NONE, &centred, 0, nullptr);
    EXPECT_FLOAT_EQ(centred.inertia.up.y, 0.0f);
}

TEST_F(Physics, MasslessBodiesNeverProduceNaN) {
    game_object* obj = item({5, 5, 5}, 0.5f, PF_GRAVITY | PF_DRAG | PF_PUSHABLE);
    ASSERT_FLOAT_EQ(obj->physics.mass, 0.0f);
    obj->flags |= OF_IN_LIQUID;
    obj->physics.drag = 2.0f;
    obj->physics.velocity = {3, 0, 0};
    obj->physics.time_left = DT;
    physics_integrate(obj);
    EXPECT_TRUE(finite(obj->physics.velocity));
    EXPECT_FLOAT_EQ(obj->physics.velocity.x, 3.0f);  // no drag without mass
    level_region region = push_region(0x1, {5, 5, 5}, {1, 0, 0}, 4.0f, 10.0f);
    obj_push_region_apply(obj, &region, false);
    EXPECT_FLOAT_EQ(obj->physics.velocity.x, 3.0f);  // nor a push
    obj->physics.contact.fraction = 0.5f;
    physics_advance_to_contact(obj);
    physics_update_velocity(obj);
    EXPECT_TRUE(finite(obj->position));
    EXPECT_TRUE(finite(obj->physics.velocity));
}

TEST_F(Physics, IntegrationSteps) {
    struct Case {
        uint32_t flags;
        bool in_liquid;
        vector3 expected_v;
    };
    const vector3 v0 = {2, 0, 0};
    const float k = 0.5f, m = 0.25f;
    // Half-step drag: a1 = -2k|v|v/m, vh = v + a1 dt/2, v' = v + a(vh) dt.
    const float a1 = -2 * k * 2 * 2 / m;
    const float vh = 2 + a1 * DT / 2;
    const float drag_v = 2 + (-2 * k * vh * vh / m) * DT;
    const Case cases[] = {
        {0, false, {2, 0, 0}},
        {PF_DRAG, false, {2, 0, 0}},  // drag only in liquid
        {PF_DRAG, true, {drag_v, 0, 0}},
        {PF_GRAVITY, false, {2, -15 * DT, 0}},
    };
    for (const Case& c : cases) {
        game_object* obj = item({5, 5, 5}, 0.5f, c.flags | PF_COLLIDE, m);
        if (c.in_liquid) obj->flags |= OF_IN_LIQUID;
        obj->physics.drag = k;
        obj->physics.velocity = v0;
        obj->physics.time_left = DT;
        physics_integrate(obj);
        EXPECT_NEAR(obj->physics.velocity.x, c.expected_v.x, 1e-5f) << c.flags;
        EXPECT_NEAR(obj->physics.velocity.y, c.expected_v.y, 1e-5f) << c.flags;
        EXPECT_TRUE(obj->physics.flags & PF_INTEGRATED);
        EXPECT_FLOAT_EQ(obj->physics.contact.fraction, 1.0f);
        if (c.flags == PF_GRAVITY) {
            // The constant-acceleration path: p + v0 dt + g dt²/2.
            EXPECT_NEAR(obj->physics.position.y, 5 - 7.5f * DT * DT, 1e-5f);
            EXPECT_NEAR(obj->physics.position.x, 5 + 2 * DT, 1e-5f);
            EXPECT_LE(obj->physics.box_min.y, obj->physics.position.y - 0.5f);
            // A later sub-step keeps v and uses this body's own acceleration.
            obj->position = {5, 4, 5};
            obj->physics.time_left = 0.05f;
            physics_integrate(obj);
            EXPECT_NEAR(obj->physics.velocity.y, -15 * DT, 1e-5f);
            EXPECT_NEAR(obj->physics.position.y, 4 + (-1.5f) * 0.05f + 7.5f * 0.05f * 0.05f, 1e-5f);
        }
    }
}

TEST_F(Physics, AdvanceToContact) {
    // No contact: the body takes its physics pose and uses up its time.
    game_object* free_body = item({5, 5, 5});
    free_body->physics.time_left = DT;
    free_body->physics.position = {5, 4, 5};
    physics_advance_to_contact(free_body);
    EXPECT_FLOAT_EQ(free_body->position.y, 4.0f);
    EXPECT_FLOAT_EQ(free_body->physics.time_left, 0.0f);

    // Pull-back: L = 1, f = 0.5 stops at 0.45; the time advanced is t·f.
    game_object* obj = item({5, 5, 5});
    obj->physics.time_left = DT;
    obj->physics.position = {5, 4, 5};
    obj->physics.contact.fraction = 0.5f;
    obj->physics.contact.normal = {0, 1, 0};
    physics_advance_to_contact(obj);
    EXPECT_NEAR(obj->position.y, 4.55f, 1e-5f);
    EXPECT_NEAR(obj->physics.contact.fraction, 0.45f, 1e-5f);
    EXPECT_NEAR(obj->physics.time_left, DT * 0.5f, 1e-6f);
    EXPECT_TRUE(obj->physics.flags & PF_IN_CONTACT);

    // Fraction 0 and a zero-length motion never move a body backwards or give NaN.
    for (vector3 target : {vector3{5, 4, 5}, vector3{5, 5, 5}}) {
        game_object* o = item({5, 5, 5});
        o->physics.time_left = DT;
        o->physics.position = target;
        o->physics.contact.fraction = 0.0f;
        physics_advance_to_contact(o);
        EXPECT_FLOAT_EQ(o->position.y, 5.0f);
        EXPECT_FLOAT_EQ(o->physics.contact.fraction, 0.0f);
    }

    // PF_IGNORE_CONTACT is used once: no response, the flag is gone.
    game_object* ig = item({5, 5, 5});
    ig->physics.time_left = DT;
    ig->physics.position = {5, 4, 5};
    ig->physics.velocity = {0, -10, 0};
    ig->physics.contact.fraction = 0.5f;
    ig->physics.flags |= PF_IGNORE_CONTACT;
    physics_advance_to_contact(ig);
    EXPECT_FALSE(ig->physics.flags & PF_IGNORE_CONTACT);
    EXPECT_FALSE(ig->physics.flags & PF_IN_CONTACT);
    EXPECT_FLOAT_EQ(ig->physics.velocity.y, -10.0f);
    EXPECT_NEAR(ig->physics.time_left, DT * 0.5f, 1e-6f);

    // Response 0 (a trigger) stops the body for the frame.
    game_object* trig = obj_scene::body(OBJ_TRIGGER, {5, 5, 5}, 0.5f, PF_COLLIDE);
    trig->physics.time_left = DT;
    trig->physics.position = {5, 4, 5};
    trig->physics.contact.fraction = 0.5f;
    physics_advance_to_contact(trig);
    EXPECT_FLOAT_EQ(trig->physics.time_left, 0.0f);
}

TEST_F(Physics, TurnsByItsRotationalVelocity) {
    game_object* obj = item({5, 5, 5});
    obj->physics.time_left = 0.5f;
    obj->physics.rot_velocity = {0, 6.2831853f, 0};  // half a turn in the half second
    obj->physics.position = {5, 4, 5};
    obj->physics.contact.fraction = 0.5f;
    physics_advance_to_contact(obj);
    EXPECT_NEAR(obj->orientation.forward.z, -1.0f, 1e-4f);
    EXPECT_NEAR(obj->orientation.up.y, 1.0f, 1e-4f);
}

TEST_F(Physics, BounceAndRest) {
    struct Case {
        vector3 v, n;
        bool rests;
    };
    const float e = 0.3f, mu = 0.2f;
    const Case cases[] = {
        {{3, -4, 0}, {0, 1, 0}, false},   // v = (1-μ)vt - e·vn
        {{0.2f, -0.5f, 0}, {0, 1, 0}, true},
        {{-0.5f, 0, 0.1f}, {1, 0, 0}, false},  // a wall never rests a body, however slow
        {{0.1f, -0.3f, 0}, {0, 0.05f, 0.9987f}, false},  // a surface facing up too little
    };
    for (const Case& c : cases) {
        game_object* obj = item({5, 5, 5});
        obj->physics.elasticity = e;
        obj->physics.friction = mu;
        obj->physics.velocity = c.v;
        obj->physics.contact.normal = c.n;
        obj->physics.time_left = 0.0f;  // nothing left to take back
        physics_update_velocity(obj);
        float vn = c.v.x * c.n.x + c.v.y * c.n.y + c.v.z * c.n.z;
        vector3 vt = {c.v.x - c.n.x * vn, c.v.y - c.n.y * vn, c.v.z - c.n.z * vn};
        if (c.rests) {
            EXPECT_FALSE(physics_is_active(obj));
            EXPECT_TRUE(obj->physics.flags & PF_IN_CONTACT);
            EXPECT_TRUE(obj->physics.flags & PF_WAS_IN_CONTACT);
            EXPECT_FLOAT_EQ(obj->physics.velocity.y, 0.0f);
        } else {
            EXPECT_TRUE(physics_is_active(obj));
            EXPECT_NEAR(obj->physics.velocity.x, (1 - mu) * vt.x - e * c.n.x * vn, 1e-5f);
            EXPECT_NEAR(obj->physics.velocity.y, (1 - mu) * vt.y - e * c.n.y * vn, 1e-5f);
        }
    }
    // The unused part of the frame's gravity is taken back before the split: r = t - t·f.
    game_object* g = item({5, 5, 5}, 0.5f, PF_GRAVITY | PF_COLLIDE);
    g->physics.elasticity = 0.5f;
    g->physics.friction = 0.0f;
    g->physics.velocity = {0, -10, 0};
    g->physics.contact.normal = {0, 1, 0};
    g->physics.contact.fraction = 0.5f;
    g->physics.time_left = 0.2f;
    physics_update_velocity(g);
    EXPECT_NEAR(g->physics.velocity.y, 0.5f * (10 - 15 * 0.1f), 1e-5f);
}

TEST_F(Physics, WakeStopAndGravity) {
    game_object* obj = item({5, 5, 5});
    physics_stop(obj);
    EXPECT_FALSE(physics_is_active(obj));
    obj->flags &= ~(OF_MOVED | OF_FORCE_MOVED);
    physics_wake(obj);
    EXPECT_TRUE(physics_is_active(obj));
    EXPECT_TRUE(obj->flags & OF_MOVED);
    EXPECT_TRUE(obj->flags & OF_FORCE_MOVED);
    physics_set_gravity(5.0f);
    EXPECT_FLOAT_EQ(physics_get_gravity(), 5.0f);
    game_object* g = item({5, 5, 5}, 0.5f, PF_GRAVITY | PF_COLLIDE);
    g->physics.time_left = 1.0f;
    physics_integrate(g);
    EXPECT_FLOAT_EQ(g->physics.velocity.y, -5.0f);
}

TEST_F(Physics, PushRegions) {
    struct Case {
        const char* name;
        uint32_t region_flags;
        vector3 at;
        uint32_t body_flags;  // physics flags added
        bool player;
        float expected_dvx;   // velocity change along x
        float expected_dvy;
    };
    // Region at (5,5,5), size 4 (radius 2), strength 10, direction +x. Body radius 0.5, mass 1:
    // the light-body factor c = 0.25.
    const float s = 10 * DT;
    const Case cases[] = {
        {"plain, light", 0, {5, 5, 5}, 0, false, s * 0.25f, 0},
        {"heavy flag 0x1", 0x1, {5, 5, 5}, 0, false, s, 0},
        {"fade out", 0x1 | 0x4, {6, 5, 5}, 0, false, s * (1 - 1.0f / 4), 0},
        {"fade in", 0x1 | 0x8, {6, 5, 5}, 0, false, s * (1.0f / 4), 0},
        {"radial", 0x1 | 0x10, {5, 6, 5}, 0, false, 0, s},
        {"not players", 0x1 | 0x20, {5, 5, 5}, 0, true, 0, 0},
        {"players only", 0x1 | 0x40, {5, 5, 5}, 0, false, 0, 0},
        {"ground, flying", 0x2, {5, 5, 5}, 0, false, 0, 0},
        {"ground, resting", 0x2, {5, 5, 5}, PF_WAS_IN_CONTACT, false, s, 0},
    };
    for (const Case& c : cases) {
        game_object* obj = item(c.at, 0.5f, PF_COLLIDE | PF_PUSHABLE | c.body_flags, 1.0f);
        if (c.player) obj->flags |= OF_PLAYER;
        obj->physics.flags &= ~PF_ACTIVE;
        level_region region = push_region(c.region_flags, {5, 5, 5}, {1, 0, 0}, 4.0f, 10.0f);
        obj_push_region_apply(obj, &region, false);
        EXPECT_NEAR(obj->physics.velocity.x, c.expected_dvx, 1e-5f) << c.name;
        EXPECT_NEAR(obj->physics.velocity.y, c.expected_dvy, 1e-5f) << c.name;
        const bool pushed = c.expected_dvx != 0 || c.expected_dvy != 0;
        EXPECT_EQ(physics_is_active(obj), pushed) << c.name;
    }
    // A fading region of no size pushes nothing.
    for (uint32_t fade : {0x4u, 0x8u}) {
        game_object* obj = item({5, 5, 5}, 0.5f, PF_COLLIDE | PF_PUSHABLE, 1.0f);
        level_region region = push_region(0x1 | fade, {5, 5, 5}, {1, 0, 0}, 0.0f, 10.0f);
        obj_push_region_apply(obj, &region, false);
        EXPECT_FLOAT_EQ(obj->physics.velocity.x, 0.0f);
        EXPECT_TRUE(finite(obj->physics.velocity));
    }
    // A launch pad launches a player's entity: its velocity is set, PF_LAUNCHED.
    game_object* e = obj_scene::body(OBJ_ENTITY, {5, 5, 5}, 0.5f, PF_COLLIDE | PF_PUSHABLE, 1.0f);
    e->flags |= OF_PLAYER;
    e->physics.velocity = {0, -3, 0};
    level_region pad = push_region(0x1 | 0x40, {5, 5, 5}, {0, 1, 0}, 4.0f, 12.0f);
    obj_push_region_apply(e, &pad, false);
    EXPECT_FLOAT_EQ(e->physics.velocity.y, 12.0f);
    EXPECT_TRUE(e->physics.flags & PF_LAUNCHED);
    // Turbulence turns the direction within its cone, never to NaN.
    game_object* t = item({5, 5, 5}, 0.5f, PF_COLLIDE | PF_PUSHABLE, 1.0f);
    level_region rough = push_region(0x1 | (15u << 16), {5, 5, 5}, {1, 0, 0}, 4.0f, 10.0f);
    obj_push_region_apply(t, &rough, false);
    EXPECT_TRUE(finite(t->physics.velocity));
    EXPECT_NEAR(vector_length(&t->physics.velocity), s, 1e-4f);
}

TEST_F(Physics, SnapToFloorAndProbeBelow) {
    game_object* near_floor = item({5, 1.2f, 5});
    EXPECT_TRUE(obj_snap_to_floor(near_floor));
    EXPECT_NEAR(near_floor->position.y, 0.55f, 1e-3f);
    vector3 hit[2];
    ASSERT_TRUE(collide_probe_below(hit, near_floor, 1.0f));
    EXPECT_NEAR(hit[0].y, 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(hit[1].y, 1.0f);

    // Over a gap deeper than 2 the object stays where it was.
    game_object* high = item({5, 5, 5});
    EXPECT_FALSE(obj_snap_to_floor(high));
    EXPECT_FLOAT_EQ(high->position.y, 5.0f);
    EXPECT_FALSE(collide_probe_below(hit, high, 1.0f));
}

TEST_F(Physics, LiquidSplashKinds) {
    game_object* obj = item({5, 5, 5});
    vector3 p = {5, 5, 5};
    obj_liquid_splash(obj, &p, 1);
    EXPECT_TRUE(obj->flags & OF_IN_LIQUID);
    obj_liquid_splash(obj, &p, 2);
    EXPECT_FALSE(obj->flags & OF_IN_LIQUID);
}

TEST(PhysicsMaths, MatrixMultiplyIsBTimesA) {
    // Non-commuting: a turn about y and one about x.
    matrix3 a, b, out;
    matrix_from_angles(&a, 0.0f, 0.0f, 0.5f);
    matrix_from_angles(&b, 0.7f, 0.0f, 0.0f);
    matrix_multiply(&a, &out, &b);
    const vector3* brows[3] = {&b.right, &b.up, &b.forward};
    const vector3* orows[3] = {&out.right, &out.up, &out.forward};
    for (int i = 0; i < 3; ++i) {
        vector3 row;  // row i of b times a
        vector_mul_matrix(brows[i], &row, &a);
        EXPECT_NEAR(orows[i]->x, row.x, 1e-6f);
        EXPECT_NEAR(orows[i]->y, row.y, 1e-6f);
        EXPECT_NEAR(orows[i]->z, row.z, 1e-6f);
    }
    matrix3 swapped;
    matrix_multiply(&b, &swapped, &a);
    EXPECT_GT(std::fabs(swapped.right.y - out.right.y) + std::fabs(swapped.up.x - out.up.x), 1e-3f);
    EXPECT_FLOAT_EQ(Physics_identity_orientation.up.y, 1.0f);
    vector3 v = {1, 2, 3};
    vector_add_scalar(&v, 1.0f);
    vector_sub_scalar(&v, 0.5f);
    EXPECT_FLOAT_EQ(v.z, 3.5f);
}
