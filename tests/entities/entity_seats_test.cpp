// Vehicle seats: taking and leaving seats, the occupied mark, and the four spots to leave by.
#include <gtest/gtest.h>

#include "entities/entity.h"
#include "entities/entity_class.h"
#include "objects/entity_move.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "objects/scene.h"

namespace {

// Builds a bare box room and places bodies in it by hand, so that a test can seat a rider and read
// the link back from both sides: the rider's host and the vehicle's seats. Bodies are made in the
// current room and point at the fixture's two classes, so whoever replaces the scene must refill
// room before making more.
struct VehicleSeats : ::testing::Test {
    obj_scene* scene = nullptr;
    g_room* room = nullptr;
    entity_class vehicle_cls{}, rider_cls{};

    void SetUp() override
    {
        scene = new obj_scene;
        room = scene->box_room({-10, 0, -10}, {10, 4, 10});
        vehicle_cls.use_kind = ENTITY_USE_VEHICLE;
        // The class starts zeroed, and 0 could name a real sound; -1 names none.
        vehicle_cls.attach_sound = vehicle_cls.detach_sound = -1;
        rider_cls.flags = ECF_WALK | ECF_HUMANOID;
        entity_ring_reset();
    }
    void TearDown() override { delete scene; }
    entity* make(entity_class* c, const vector3& at, float radius)
    {
        auto* e = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, at, radius, PF_COLLIDE, 80.0f, room));
        e->cls = c;
        e->head.host = OBJ_HANDLE_NONE;
        e->head.life = 100.0f;
        return e;
    }
    entity* vehicle(const vector3& at = {0, 1.5f, 0})
    {
        entity* v = make(&vehicle_cls, at, 1.5f);
        v->seat_count = 2;
        // Seats are looked up by this point number, not by index: seats[0] answers to 3 and
        // seats[1] to 5, so asking for 4 fails.
        v->seats[0] = {3, OBJ_HANDLE_NONE};
        v->seats[1] = {5, OBJ_HANDLE_NONE};
        return v;
    }
};

TEST_F(VehicleSeats, AMissingOrTakenSeatRefusesAndChangesNothing)
{
    entity* v = vehicle();
    entity* a = make(&rider_cls, {4, 1, 0}, 0.4f);
    entity* b = make(&rider_cls, {-4, 1, 0}, 0.4f);
    EXPECT_FALSE(entity_attach_rider(v, a, 4, false));  // no seat at point 4
    EXPECT_EQ(a->head.host, OBJ_HANDLE_NONE);
    EXPECT_EQ(entity_first_rider(v), OBJ_HANDLE_NONE);
    ASSERT_TRUE(entity_attach_rider(v, a, 5, false));
    EXPECT_EQ(a->head.host, v->head.handle);
    EXPECT_EQ(a->head.host_tag, 5);
    EXPECT_TRUE(entity_seat_occupied(v, 5));
    EXPECT_FALSE(entity_seat_occupied(v, 3));
    // -1 asks about the vehicle as a whole, and a rider in seat 5 alone does not make that true.
    EXPECT_FALSE(entity_seat_occupied(v, -1));
    EXPECT_EQ(entity_first_rider(v), a->head.handle);
    EXPECT_TRUE(entity_is_in_vehicle(a));
    EXPECT_FALSE(entity_attach_rider(v, b, 5, false));
    EXPECT_EQ(b->head.host, OBJ_HANDLE_NONE);
    // The occupied mark counts whatever the seats hold.
    v->entity_flags |= EF_OCCUPIED;
    EXPECT_TRUE(entity_seat_occupied(v, -1));
    EXPECT_TRUE(entity_seat_occupied(v, 3));
}

TEST_F(VehicleSeats, LeavingTakesTheFirstFreeSpotInOrder)
{
    struct row {
        const char* name;
        bool walls[4];  // in front, right, left, behind
        bool leaves;
        // Compared only when leaves is true, and only in x and z.
        vector3 spot;
    };
    const row rows[] = {
        {"front free", {false, false, false, false}, true, {0, 0, 1.5f}},
        {"front walled", {true, false, false, false}, true, {1.5f, 0, 0}},
        {"only behind", {true, true, true, false}, true, {0, 0, -1.5f}},
        {"all walled", {true, true, true, true}, false, {0, 0, 0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new scene for each row keeps the last row's walls and bodies out; TearDown deletes the
        // final one.
        delete scene;
        scene = new obj_scene;
        room = scene->box_room({-10, 0, -10}, {10, 4, 10});
        entity_ring_reset();
        // Each wall's near face is 1.8 - 0.3 = 1.5 from the centre, right on the exit spot, so a
        // rider of radius 0.4 cannot fit there. The front wall starts at z = 1.5, clear of the
        // right spot, where the rider reaches only z = 0.4.
        const vector3 wall_at[4] = {{0, 2, 1.8f}, {1.8f, 2, 0}, {-1.8f, 2, 0}, {0, 2, -1.8f}};
        const vector3 wall_half[4] = {{3, 2, 0.3f}, {0.3f, 2, 3}, {0.3f, 2, 3}, {3, 2, 0.3f}};
        for (int32_t i = 0; i < 4; ++i)
            if (r.walls[i]) {
                const vector3 lo = {wall_at[i].x - wall_half[i].x, 0, wall_at[i].z - wall_half[i].z};
                const vector3 hi = {wall_at[i].x + wall_half[i].x, 4, wall_at[i].z + wall_half[i].z};
                scene->wall(room, lo, hi);
            }
        entity* v = vehicle({0, 1.5f, 0});
        entity* a = make(&rider_cls, {0, 1.5f, 0}, 0.4f);
        ASSERT_TRUE(entity_attach_rider(v, a, 3, false));
        // Set by hand, so that the check after the exit shows the mark being cleared.
        v->entity_flags |= EF_OCCUPIED;
        EXPECT_EQ(entity_exit_vehicle(a), r.leaves);
        if (r.leaves) {
            EXPECT_EQ(a->head.host, OBJ_HANDLE_NONE);
            EXPECT_FALSE(entity_seat_occupied(v, 3));
            EXPECT_FALSE(v->entity_flags & EF_OCCUPIED);
            EXPECT_NEAR(a->head.position.x, r.spot.x, 1e-3f);
            EXPECT_NEAR(a->head.position.z, r.spot.z, 1e-3f);
        } else {
            // A refused exit must leave the rider seated, with both sides of the link intact.
            EXPECT_EQ(a->head.host, v->head.handle);
            EXPECT_TRUE(entity_seat_occupied(v, 3));
        }
    }
}

}  // namespace
