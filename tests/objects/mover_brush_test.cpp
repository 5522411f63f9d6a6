// Mover brushes: creation, the list and ring, following a mover, and destruction after glass.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/timer.h"
#include "multiplayer/multi.h"
#include "objects/collide.h"
#include "objects/item.h"
#include "objects/object_pool.h"
#include "scene.h"
#include "tools/kit/solid_builder.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

namespace {

// Builds brushes and items in a room 20 by 10 by 10 and checks the bookkeeping left behind by
// creating, moving, following and destroying them. A brush is linked in several places at once: a
// global list, a ring of its room (static or moving) and, for some, a breakable list, so the tests
// look at these separately after a change. SetUp makes the room first because the brushes are
// placed in it. Following tests drive a mover and call mover_brush_follow to carry its state to
// the brush. The item clean-up test builds its own scene and switches a global multiplayer flag on
// and off again.
struct MoverBrushScene : ::testing::Test {
    obj_scene scene;
    g_room* room = nullptr;
    void SetUp() override { room = scene.box_room({0, 0, 0}, {20, 10, 10}); }
};

}  // namespace

TEST_F(MoverBrushScene, RadiusReachesFromTheOriginAroundTheSolid) {
    // A unit cube whose centre lies at (2, 1, 1) in the brush's own space.
    g_solid* s = obj_scene::box_solid({1, 1, 1});
    // Moving the vertices puts the solid off its origin. Left centred, the first term of the
    // radius would be zero and a radius measured about the centre alone would pass too.
    for (g_vertex* v = s->vertices; v != nullptr; v = v->next) v->position = {v->position.x + 2, v->position.y + 1,
                                                                               v->position.z + 1};
    matrix3 identity;
    matrix_identity(&identity);
    vector3 at = {5, 5, 5};
    mover_brush_object* b = mover_brush_create(42, s, &at, &identity, 0.0f);
    ASSERT_NE(b, nullptr);
    EXPECT_NEAR(b->head.radius, std::sqrt(6.0f) + std::sqrt(3.0f), 1e-4f);
    EXPECT_EQ(b->head.uid, 42);
    EXPECT_EQ(b->head.type, OBJ_MOVER_BRUSH);
    EXPECT_EQ(b->head.physics.flags, static_cast<uint32_t>(PF_SHAPE));
    EXPECT_FLOAT_EQ(b->head.physics.mass, 1.0f);
    EXPECT_FLOAT_EQ(b->head.physics.position.x, 5.0f);
    // No room was handed to mover_brush_create, so this shows that creation itself assigned one.
    EXPECT_EQ(b->head.room, room);
    obj_room_rings* rings = obj_room_rings_of(room);
    ASSERT_NE(rings, nullptr);
    EXPECT_EQ(rings->static_brushes, b);
    EXPECT_EQ(rings->object_count, 0) << "brushes keep rings of their own";
    // Changing rings is a move, not a copy: the static count drops to 0, the brush heads the
    // moving ring, and its flag records which ring it is in.
    obj_move_brush_to_moving(b);
    EXPECT_EQ(rings->static_brush_count, 0);
    EXPECT_EQ(rings->moving_brushes, b);
    EXPECT_TRUE(b->head.flags & OF_MOVING_BRUSH);
}

// The list keeps creation order. Only the doors given a non-zero last argument (11 and 12) join
// the breakable list, hence a count of 2 headed by b; destroying b must repair both lists, leaving
// c after a and c as breakable head.
TEST_F(MoverBrushScene, ListRingAndLookUps) {
    mover_brush_object* a = scene.door(10, {5, 5, 5}, {0.5f, 2, 2});
    mover_brush_object* b = scene.door(11, {8, 5, 5}, {0.5f, 2, 2}, 50.0f);
    mover_brush_object* c = scene.door(12, {11, 5, 5}, {0.5f, 2, 2}, 10.0f);
    EXPECT_EQ(mover_brush_list_first(), a);
    EXPECT_EQ(mover_brush_list_next(a), b);
    EXPECT_EQ(mover_brush_list_next(b), c);
    EXPECT_EQ(mover_brush_breakable_count(), 2);
    EXPECT_EQ(mover_brush_breakable_head(), b);
    EXPECT_EQ(mover_brush_find_by_uid(11), b);
    EXPECT_EQ(mover_brush_find_by_uid(99), nullptr);
    EXPECT_EQ(mover_brush_from_handle(c->head.handle), c);
    obj_create_info info;
    obj_create_info_init(&info);
    info.position = {3, 3, 3};
    game_object* other = obj_create(OBJ_CLUTTER, 0, -1, &info, 0, nullptr);
    // The handle is valid but belongs to clutter, so the look-up has to check the object's type
    // before returning it as a brush.
    EXPECT_EQ(mover_brush_from_handle(other->handle), nullptr);
    obj_destroy(&b->head);
    EXPECT_EQ(mover_brush_list_next(a), c);
    EXPECT_EQ(mover_brush_breakable_count(), 1);
    EXPECT_EQ(mover_brush_breakable_head(), c);
}

TEST_F(MoverBrushScene, ALiftMoving2UnitsIn0_1sReports20UnitsPerSecond) {
    mover_object* mover = nullptr;
    // The lift rises 2 units from y 2 in a 0.1 s frame: velocity 2 / 0.1 = 20, new height 4.
    mover_brush_object* b = scene.lift(20, {10, 2, 5}, {2, 0.5f, 2}, {0, 2, 0}, 0.1f, &mover);
    EXPECT_NEAR(b->head.physics.velocity.y, 20.0f, 1e-3f);
    EXPECT_NEAR(b->head.physics.velocity.x, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(b->head.physics.position.y, 4.0f);
    EXPECT_FALSE(b->head.physics.flags & PF_SKIP_FRAME);

    // A mover whose brushes are not solid while it moves.
    mover->mover_flags |= MOVER_NON_SOLID_WHILE_MOVING;
    Frametime = 0.1f;
    mover_brush_follow(b);
    EXPECT_TRUE(b->head.physics.flags & PF_SKIP_FRAME);
    // MOVER_NON_SOLID_WHILE_MOVING stays set here, so the brush's skip flag depends on both that
    // setting and OF_MOVED, and is worked out afresh at each follow.
    mover->head.flags &= ~static_cast<uint32_t>(OF_MOVED);
    mover_brush_follow(b);
    EXPECT_FALSE(b->head.physics.flags & PF_SKIP_FRAME) << "cleared once the mover stands";

    // The host offset is turned by the mover's physics orientation: a quarter turn about y.
    b->head.host_offset_position = {1, 0, 0};
    matrix_from_angles(&mover->head.physics.orientation, 0.0f, 0.0f, 1.5707963f);
    mover_brush_follow(b);
    vector3 expect;
    // The expected offset is computed with the same matrix routine, so the test pins the frame the
    // offset is turned in without fixing the sign of the turn. The lift moved only in y, which is
    // why x and z still start from 10 and 5.
    vector_mul_matrix(&b->head.host_offset_position, &expect, &mover->head.physics.orientation);
    EXPECT_NEAR(b->head.physics.position.x, 10.0f + expect.x, 1e-5f);
    EXPECT_NEAR(b->head.physics.position.z, 5.0f + expect.z, 1e-5f);
    EXPECT_NEAR(b->head.physics.orientation.forward.x, mover->head.physics.orientation.forward.x, 1e-5f);
}

TEST_F(MoverBrushScene, HostOrientationComposesAsOffsetThenMover) {
    mover_object* mover = nullptr;
    mover_brush_object* b = scene.lift(21, {10, 2, 5}, {1, 1, 1}, {0, 0, 0}, 0.1f, &mover);
    // The two turns are about different axes and so do not commute; swapping the order of the
    // product would give another orientation. The zero displacement keeps the lift in place.
    matrix_from_angles(&b->head.host_offset_orientation, 0.3f, 0.0f, 0.0f);
    matrix_from_angles(&mover->head.physics.orientation, 0.0f, 0.0f, 0.7f);
    mover_brush_follow(b);
    // Row i of the result is row i of the offset turned by the mover: the local-to-world order.
    vector3 fwd;
    vector_mul_matrix(&b->head.host_offset_orientation.forward, &fwd, &mover->head.physics.orientation);
    EXPECT_NEAR(b->head.physics.orientation.forward.x, fwd.x, 1e-5f);
    EXPECT_NEAR(b->head.physics.orientation.forward.y, fwd.y, 1e-5f);
    EXPECT_NEAR(b->head.physics.orientation.forward.z, fwd.z, 1e-5f);
}

TEST_F(MoverBrushScene, DestroyAfterAGlassShatterFreesTheSolidOnce) {
    // Counting from the pool's present use keeps the checks independent of solids the scene
    // already holds.
    const int32_t solids = g_solid_pool_in_use();
    mover_brush_object* a = scene.door(30, {5, 5, 5}, {0.5f, 2, 2}, 20.0f);
    mover_brush_object* b = scene.door(31, {8, 5, 5}, {0.5f, 2, 2}, 20.0f);
    ASSERT_EQ(g_solid_pool_in_use(), solids + 2);
    // What the glass code does when it shatters a brush.
    g_solid_free(a->world.solid);
    // The null pointer tells the later obj_destroy that the solid is gone. A second free would
    // show as a count of solids + 0 instead of solids + 1.
    a->world.solid = nullptr;
    mover_brush_list_unlink(a);
    mover_brush_breakable_unlink(a);
    obj_delete(&a->head);
    EXPECT_EQ(mover_brush_list_first(), b);
    // The object frame destroys it later: no second free, no second unlink.
    obj_destroy(&a->head);
    EXPECT_EQ(g_solid_pool_in_use(), solids + 1);
    EXPECT_EQ(mover_brush_list_first(), b);
    EXPECT_EQ(mover_brush_list_next(b), nullptr);
    EXPECT_EQ(mover_brush_breakable_count(), 1);
    // The line runs along x through both doorways and would meet a at x 5 first, so a hit on b at
    // x 8 shows that a no longer answers collisions.
    vector3 from = {2, 5, 5}, to = {18, 5, 5};
    collide_hit hit = {};
    ASSERT_TRUE(collide_line(&from, &to, 0, &hit));
    EXPECT_EQ(hit.object, b->head.handle);
}

TEST(ObjCarveCleanup, ItemsThatLostTheirFloorOrLieInTheBoxesAreDeleted) {
    obj_scene scene;
    scene.box_room({0, 0, 0}, {20, 10, 10});
    auto item = [](vector3 p, uint32_t item_flags) {
        obj_create_info info;
        obj_create_info_init(&info);
        info.position = p;
        info.radius = 0.5f;
        info.physics_flags = PF_SHAPE;
        auto* it = reinterpret_cast<item_object*>(obj_create(OBJ_ITEM, 0, -1, &info, 0, nullptr));
        it->item_flags = item_flags;
        return it;
    };
    item_object* floating = item({5, 5, 5}, ITEM_DROPPED);
    item_object* on_floor = item({6, 0.15f, 5}, ITEM_DROPPED);
    item_object* no_flag = item({7, 5, 5}, 0);
    // This item lies 12 from the centre, against a reach of 2 + 0.5 = 2.5; floating is only 1
    // away.
    item_object* far = item({18, 5, 5}, ITEM_DROPPED);
    vector3 centre = {6, 5, 5};
    obj_carve_cleanup(&centre, 2.0f, nullptr, 0);
    EXPECT_TRUE(floating->head.flags & OF_DELETED);
    EXPECT_FALSE(on_floor->head.flags & OF_DELETED);
    EXPECT_FALSE(no_flag->head.flags & OF_DELETED);
    EXPECT_FALSE(far->head.flags & OF_DELETED) << "beyond radius + collision radius";

    // Multiplayer keeps them.
    floating->head.flags &= ~static_cast<uint32_t>(OF_DELETED);
    Multiplayer_active = 1;
    obj_carve_cleanup(&centre, 2.0f, nullptr, 0);
    // This box spans the whole room, and with radius 0 the second call exercises the box path, so
    // both ways of deleting are tried in multiplayer.
    obj_box all = {{0, 0, 0}, {20, 10, 10}};
    obj_carve_cleanup(&centre, 0.0f, &all, 1);
    // The flag is global; left at 1 it would keep the items in the rows below from being deleted.
    Multiplayer_active = 0;
    EXPECT_FALSE(floating->head.flags & OF_DELETED);

    // Box overlap is strict on every axis: touching boxes keep the item (its box is ±0.5).
    const struct {
        obj_box box;
        bool deleted;
    } rows[] = {
        {{{7.5f, 4, 4}, {9, 6, 6}}, false},   // touches at x = 7.5
        {{{7.4f, 4, 4}, {9, 6, 6}}, true},
        {{{6, 5.5f, 4}, {8, 7, 6}}, false},   // touches at y = 5.5
        {{{6, 4, 5.49f}, {8, 6, 7}}, true},
        {{{6, 4, 6}, {8, 6, 7}}, false},      // apart in z
    };
    for (const auto& r : rows) {
        // Cleared before each row so that a deletion in one row cannot pass for a result of the
        // next.
        no_flag->head.flags &= ~static_cast<uint32_t>(OF_DELETED);
        obj_carve_cleanup(&centre, 0.0f, &r.box, 1);
        EXPECT_EQ((no_flag->head.flags & OF_DELETED) != 0, r.deleted) << r.box.min.x << " " << r.box.min.y;
    }
}

TEST_F(MoverBrushScene, RoomWalkGivesMovingThenStaticBrushes) {
    mover_brush_object* a = scene.door(40, {5, 5, 5}, {0.5f, 2, 2});
    mover_brush_object* b = scene.door(41, {8, 5, 5}, {0.5f, 2, 2});
    mover_brush_object* c = scene.door(42, {11, 5, 5}, {0.5f, 2, 2});
    obj_move_brush_to_moving(c);
    std::vector<mover_brush_object*> seen;
    mover_brush_for_each_in_room(room, [&](mover_brush_object* x) { seen.push_back(x); });
    // c was created last but comes first because it sits in the moving ring; a and b follow in
    // creation order from the static ring.
    EXPECT_EQ(seen, (std::vector<mover_brush_object*>{c, a, b}));
    obj_destroy(&a->head);
    seen.clear();
    mover_brush_for_each_in_room(room, [&](mover_brush_object* x) { seen.push_back(x); });
    EXPECT_EQ(seen, (std::vector<mover_brush_object*>{c, b}));
}
