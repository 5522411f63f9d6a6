// The demo level as the level reader hands it to the movers and destructible brushes: a door
// that swings its leaf about the hinge, a lift that carries its floor up and brings it back, and
// a breakable panel bound to its room.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/timer.h"
#include "objects/dest_brush.h"
#include "objects/mover.h"
#include "objects/mover_brush.h"
#include "objects/object_pool.h"
#include "tests/world/level_test_support.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/level_compiler.h"
#include "world/room.h"

namespace {

void run(mover_object* m, mover_brush_object* brush, int frames) {
    for (int i = 0; i < frames; ++i) {
        timestamp_advance_clocks(100, 100);
        mover_do_frame(m);
        mover_commit_pose(m);
        mover_brush_follow(brush);
        obj_set_position(&brush->head, &brush->head.physics.position);
        brush->head.orientation = brush->head.physics.orientation;
    }
}

}  // namespace

TEST(DemoMovers, ADoorALiftAndABreakablePanel) {
    console_set_output_hook([](const char*) {});
    obj_init();
    mover_init();
    std::vector<uint8_t> text, bytes;
    ASSERT_TRUE(kit_read_file(std::string(ZQ2_SOURCE_DIR) + "/demo/levels/demo.txt", &text));
    std::string error;
    ASSERT_TRUE(kit_level_compile(std::string(text.begin(), text.end()), &bytes, &error)) << error;
    ASSERT_EQ(level_load_memory(bytes, "demo.zql"), 0);

    // The store door and the lift first, then the scripted doors, then the gallery's lift and
    // doors, then the barracks door.
    ASSERT_EQ(mover_count(), 8);
    mover_object* door = mover_list_first();
    mover_object* lift = mover_list_next(door);
    ASSERT_TRUE(mover_is_door(door));
    ASSERT_TRUE(mover_is_auto_return(lift));
    mover_brush_object* leaf = mover_brush_find_by_uid(door->head.uid);
    mover_brush_object* floor = mover_brush_find_by_uid(lift->head.uid);
    ASSERT_NE(leaf, nullptr);
    ASSERT_NE(floor, nullptr);
    EXPECT_EQ(leaf->head.host, door->head.handle);
    EXPECT_EQ(floor->head.host, lift->head.handle);
    EXPECT_EQ(obj_level_link_handle(door->head.uid), leaf->head.handle);  // the brush itself answers first

    // The leaf swings a quarter turn about the hinge at its minimum corner.
    Frametime = 0.1f;
    const vector3 hinge = door->base_position;
    const float reach = vector_distance(&leaf->head.position, &hinge);
    mover_activate(door->head.handle, OBJ_HANDLE_NONE, OBJ_HANDLE_NONE);
    run(door, leaf, 20);
    EXPECT_EQ(door->next_keyframe, -1);
    EXPECT_NEAR(std::fabs(door->angle), 3.14159265f / 2, 1e-4f);
    EXPECT_NEAR(vector_distance(&leaf->head.position, &hinge), reach, 1e-3f);
    // The leaf's centre lay 1.25 along x and 0.1 along z from the hinge; now the other way round.
    EXPECT_NEAR(std::fabs(leaf->head.position.x - hinge.x), 0.1f, 1e-3f);
    EXPECT_NEAR(leaf->head.position.z - hinge.z, 1.25f, 1e-3f);  // toward the back wall
    EXPECT_NEAR(std::fabs(leaf->head.orientation.right.z), 1.0f, 1e-4f);

    // The lift floor rises 2 units, waits and comes back.
    const float low = floor->head.position.y;
    mover_activate(lift->head.handle, OBJ_HANDLE_NONE, OBJ_HANDLE_NONE);
    run(lift, floor, 25);
    EXPECT_NEAR(floor->head.position.y, low + 2.0f, 1e-4f);
    run(lift, floor, 60);
    EXPECT_NEAR(floor->head.position.y, low, 1e-4f);
    EXPECT_EQ(lift->next_keyframe, -1);

    ASSERT_EQ(Dest_brush_count, 1);
    g_room* panel = Dest_brushes[0].room;
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->flags & DEST_ROOM_DESTRUCTIBLE);
    EXPECT_FLOAT_EQ(panel->life, 60.0f);
    EXPECT_EQ(Dest_brushes[0].debris_id, 1);
    EXPECT_FLOAT_EQ(Dest_brushes[0].explosion_radius, 3.0f);
    EXPECT_EQ(dest_brush_room_count(panel->parent_room), 1);

    obj_destroy_level_objects(true);
    dest_brush_reset();
    level_unload_for_test();
    console_set_output_hook(nullptr);
}

// A clutter or an item placed inside a door's or lift's closed brush is named with the mover it
// sits in; the demo places nothing so.
TEST(DemoMovers, NothingStartsInsideAMoversBrush) {
    const std::string level =
        "texture wall \"rck_wall01.tga\" color 100 100 100\n"
        "room hall -8 0 -8 8 4 8 walls=wall floor=wall ceiling=wall\n"
        "door leaf 3 0 2 5.5 2.5 2.2 swing -90 time 1.5 tex=wall\n"
        "lift deck -6 0 -6 -4 0.3 -4 rise 2 time 2 tex=wall\n"
        "clutter \"barrel\" 4 0.6 2\n"
        "clutter \"crate\" 0 0.5 0\n"
        "item \"inven_HealthKit\" -5 0.2 -5\n"
        "start 0 1 -6\n";
    std::vector<uint8_t> bytes, package;
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_TRUE(kit_level_compile_with_package(level, &bytes, &package, &error, &warnings)) << error;
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "clutter \"barrel\" at (4, 0.6, 2) starts inside the brush of door leaf");
    EXPECT_EQ(warnings[1], "item \"inven_HealthKit\" at (-5, 0.2, -5) starts inside the brush of lift deck");

    std::vector<uint8_t> text;
    ASSERT_TRUE(kit_read_file(std::string(ZQ2_SOURCE_DIR) + "/demo/levels/demo.txt", &text));
    warnings.clear();
    ASSERT_TRUE(kit_level_compile_with_package(std::string(text.begin(), text.end()), &bytes, &package, &error,
                                               &warnings))
        << error;
    for (const std::string& w : warnings) ADD_FAILURE() << w;
}
