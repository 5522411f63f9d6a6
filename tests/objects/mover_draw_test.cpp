// The demo level's moving parts on a real device, drawn through the portal renderer as the level
// start will set it up: the store's cupboard door shuts its doorway until it swings open, and
// the side room's lift floor shows at eye height once it has risen. No path of zq2 loads a level
// before the game flow exists, so the test process does what that flow will do; probes are
// world points projected to the screen. ZQ2_MOVER_DRAW_DUMP names a PPM file to look at.
#include "e2e/demo_level_scene.h"

#include "core/matrix.h"
#include "core/timer.h"
#include "objects/mover.h"
#include "objects/mover_brush.h"
#include "objects/object_pool.h"
#include "objects/room_draw.h"
#include "world/bsp.h"
#include "world/portal.h"
#include "world/room.h"

#include <string>

namespace {

using namespace e2e;

// The door leaf's brown, lit or in shade.
bool brownish(rgb c) { return c.r > c.g && c.g > c.b + 8 && c.r > c.b + 20; }

struct MoverDrawTest : demo_level_scene {
    MoverDrawTest() : demo_level_scene("moverdraw") {}

    void SetUp() override
    {
        obj_init();
        mover_init();
        demo_level_scene::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(bsp_build(Level_state.static_solid));
    }

    void TearDown() override
    {
        obj_destroy_level_objects(true);
        bsp_build(nullptr);
        demo_level_scene::TearDown();
    }

    void draw(const vector3& eye, const vector3& forward, const std::string& dump)
    {
        matrix3 orient;
        vector3 f = forward;
        vector_normalize(&f);
        matrix_from_unit_forward(&orient, &f);
        begin_frame(orient, eye);
        g_solid* level = Level_state.static_solid;
        g_room* room = g_solid_find_room(level, nullptr, &eye, &eye);
        ASSERT_NE(room, nullptr);
        ++Render_frame_number;
        portal_render_world(level, room, 0, nullptr);
        portal_render_objects(level, 0);
        portal_render_end_frame(level);
        const char* base = std::getenv("ZQ2_MOVER_DRAW_DUMP");
        if (base != nullptr)
            setenv("ZQ2_MOVER_DRAW_FRAME", (std::string(base) + dump + ".ppm").c_str(), 1);
        end_frame("ZQ2_MOVER_DRAW_FRAME");
    }

    // The mover's frames as the object frame runs them, its brush following.
    static void run(mover_object* m, int frames)
    {
        mover_brush_object* brush = mover_brush_find_by_uid(m->head.uid);
        Frametime = 0.1f;
        for (int i = 0; i < frames; ++i) {
            timestamp_advance_clocks(100, 100);
            mover_do_frame(m);
            mover_commit_pose(m);
            mover_brush_follow(brush);
            obj_set_position(&brush->head, &brush->head.physics.position);
            brush->head.orientation = brush->head.physics.orientation;
        }
    }
};

}  // namespace

TEST_F(MoverDrawTest, TheDoorSwingsOpenAndTheLiftRises)
{
    ASSERT_EQ(mover_count(), 8);   // the demo's four, the gallery's three and the barracks door
    mover_object* door = mover_list_first();
    mover_object* lift = mover_list_next(door);

    // From the store's entrance toward the cupboard: the shut leaf, then the wall behind it.
    const vector3 eye = {0.0f, 1.6f, 21.0f};
    const vector3 leaf_shut = {4.25f, 1.25f, 24.0f};
    const vector3 behind = {5.4f, 1.25f, 25.99f};  // hidden by the shut leaf, clear of the open one
    draw(eye, {leaf_shut.x - eye.x, leaf_shut.y - eye.y, leaf_shut.z - eye.z}, "door_shut");
    rgb shut = at(leaf_shut);
    EXPECT_TRUE(brownish(shut)) << text(shut);
    rgb hidden = at(behind);
    EXPECT_TRUE(brownish(hidden)) << text(hidden);
    mover_activate(door->head.handle, OBJ_HANDLE_NONE, OBJ_HANDLE_NONE);
    run(door, 20);
    draw(eye, {leaf_shut.x - eye.x, leaf_shut.y - eye.y, leaf_shut.z - eye.z}, "door_open");
    rgb open = at(behind);
    EXPECT_TRUE(greenish(open)) << text(open);  // the store's back wall, seen past the open leaf
    rgb leaf_open = at({3.0f, 1.25f, 25.0f});   // the leaf, now standing along z from its hinge
    EXPECT_TRUE(brownish(leaf_open)) << text(leaf_open);

    // From the hall's centre facing east into the side room, once its door is open: the deck
    // rises to eye height.
    mover_object* side_door = mover_list_next(mover_list_next(lift));
    ASSERT_TRUE(mover_is_door(side_door));
    mover_activate(side_door->head.handle, OBJ_HANDLE_NONE, OBJ_HANDLE_NONE);
    run(side_door, 20);
    const vector3 hall = {0.0f, 1.6f, 0.0f};
    const vector3 deck_up = {13.5f, 2.3f, 0.0f};
    draw(hall, {1, 0, 0}, "lift_down");
    rgb before = at(deck_up);
    mover_activate(lift->head.handle, OBJ_HANDLE_NONE, OBJ_HANDLE_NONE);
    run(lift, 22);
    draw(hall, {1, 0, 0}, "lift_up");
    rgb after = at(deck_up);
    EXPECT_FALSE(greenish(after) || reddish(after)) << text(after);
    EXPECT_NE(text(before), text(after));
}
