/*
 * Checks how a player's use request ends a ride on a host vehicle, and how the object being viewed
 * is remembered. A rider entity is linked to a vehicle through its host handle, player_try_use
 * runs once, and the return value, host link, flags, view limits and vehicle speed show the
 * outcome. What the vehicle rests on and its physics and entity flags decide that outcome.
 */
#include "entities/entity_class.h"
#include "objects/damage.h"
#include "player_fixture.h"

namespace {

// The entity classes live in the fixture and entities hold plain pointers to them, so each pointer
// is cleared before its entity is destroyed.
struct UseControl : player_fixture {
    entity* e = nullptr;
    player* p = nullptr;
    entity_class rider_class{};
    entity_class vehicle_class{};
    void SetUp() override
    {
        player_fixture::SetUp();
        e = body({0, 0, 0});
        p = main_with(e);
        // These wide limits are what a rider should get back on leaving.
        rider_class.min_eye_angles = {-1.0f, -3.0f, 0};
        rider_class.max_eye_angles = {1.0f, 3.0f, 0};
        e->cls = &rider_class;
        vehicle_class.use_kind = OBJ_USE_VEHICLE;
    }
    void TearDown() override
    {
        e->cls = nullptr;
        player_fixture::TearDown();
    }
};

TEST_F(UseControl, LeavingARideByWhatTheHostRestsOn)
{
    // A ground material of -1 means the vehicle touches nothing. A rigid vehicle can be left on
    // the ground but in the air just records the attempt, while the submarine refuses even with
    // ground beneath it.
    const struct {
        const char* name;
        uint32_t physics_flags;
        int32_t ground_material;
        uint32_t entity_flags;
        bool done, left, tried_exit;
    } cases[] = {
        {"a loose vehicle", 0, -1, 0, true, true, false},
        {"a rigid vehicle on the ground", PF_RIGID, 3, 0, true, true, false},
        {"a rigid vehicle in the air", PF_RIGID, -1, 0, false, false, true},
        {"a submarine", 0, 3, EF_MECH_OR_SUB, false, false, false},
    };
    for (const auto& c : cases) {
        entity* vehicle = body({4, 0, 0});
        vehicle->cls = &vehicle_class;
        vehicle->head.physics.flags = c.physics_flags;
        vehicle->ground_material = c.ground_material;
        vehicle->entity_flags = c.entity_flags;
        vehicle->head.physics.velocity = {1, 2, 3};
        vehicle->view_angles = {0.25f, 1.5f, 0};
        e->head.host = vehicle->head.handle;
        // Zeroed limits make the restored class limit of 3.0 visible after the exit.
        e->min_eye_angles = e->max_eye_angles = {0, 0, 0};
        p->flags = 0;
        EXPECT_EQ(player_try_use(p), c.done) << c.name;
        EXPECT_EQ(e->head.host == -1, c.left) << c.name;
        EXPECT_EQ((p->flags & PF_PLAYER_TRIED_EXIT) != 0, c.tried_exit) << c.name;
        if (c.left) {
            EXPECT_FLOAT_EQ(e->max_eye_angles.y, 3.0f) << c.name;
            // The rider takes over the vehicle's yaw, and the vehicle itself is brought to a stop.
            EXPECT_FLOAT_EQ(e->view_angles.y, 1.5f) << c.name;
            EXPECT_FLOAT_EQ(vehicle->head.physics.velocity.x, 0.0f) << c.name;
        }
        // The rider is unlinked before its host is destroyed, so the next case starts without a
        // stale handle.
        e->head.host = -1;
        vehicle->cls = nullptr;
        obj_destroy(&vehicle->head);
    }
}

TEST_F(UseControl, NothingToUseIsNotDone)
{
    EXPECT_FALSE(player_try_use(p));
    p->entity_handle = -1;
    EXPECT_FALSE(player_try_use(p)) << "no entity";
}

TEST_F(UseControl, TheViewObjectIsKeptByHandle)
{
    entity* monitor = body({0, 0, 5});
    player_set_view_object(p, &monitor->head);
    EXPECT_EQ(p->used_object, monitor->head.handle);
    player_set_view_object(p, nullptr);
    EXPECT_EQ(p->used_object, -1);
}

}  // namespace
