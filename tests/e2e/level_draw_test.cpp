// The demo level drawn: the graphics come up on the kit-built demo folder as the platform start
// brings them up, demo.zql is read by the level reader, and the fast renderer draws the view
// from the hall's south end looking north (+z). No path of zq2 loads a level before the game
// flow exists, so the test process does what that flow will do. Probes are world points
// projected to the screen; each must show its texture's colour.
#include "demo_level_scene.h"

#include "world/portal.h"

namespace {

using namespace e2e;

struct LevelDrawTest : demo_level_scene {
    LevelDrawTest() : demo_level_scene("leveldraw") {}

    // One frame of the view at (0, 1.6, -6) looking along +z.
    bool draw()
    {
        matrix3 orient;
        matrix_identity(&orient);
        begin_frame(orient, {0.0f, 1.6f, -6.0f});
        // Every room visible, as the portal renderer gives them with no camera room.
        portal_traverse(Level_state.static_solid, nullptr, 0);
        bool drawn = fast_renderer_draw(0);
        end_frame("ZQ2_LEVEL_DRAW_DUMP");
        return drawn;
    }
};

}  // namespace

TEST_F(LevelDrawTest, TheDemoLevelShowsItsRoomsAndTheSlab)
{
    ASSERT_TRUE(draw());
    // Straight ahead, in the corridor portal: the corridor door, shut when the level starts.
    rgb centre = at({0.0f, 1.6f, 25.99f});
    EXPECT_TRUE(door_brown(centre)) << text(centre);
    // Beside the corridor portal the hall's north wall, below it the floor.
    rgb wall = at({4.0f, 1.6f, 7.99f});
    EXPECT_TRUE(reddish(wall)) << text(wall);
    rgb floor = at({4.0f, 0.01f, 6.0f});
    EXPECT_TRUE(blueish(floor)) << text(floor);
    // The carvable slab, drawn from its dynamic chunk.
    rgb slab = at({-4.5f, 1.5f, 3.99f});
    EXPECT_TRUE(yellowish(slab)) << text(slab);
}

TEST_F(LevelDrawTest, NoFastRendererLeavesTheClearColour)
{
    No_fast_renderer = true;
    ASSERT_TRUE(draw());
    for (const vector3& p : {vector3{0.0f, 1.6f, 25.99f}, vector3{4.0f, 1.6f, 7.99f}, vector3{-4.5f, 1.5f, 3.99f}}) {
        rgb c = at(p);
        EXPECT_EQ(c.r, 0x10);
        EXPECT_EQ(c.g, 0x20);
        EXPECT_EQ(c.b, 0x30);
    }
}
