// The demo level drawn through its portals: loaded as the level draw test loads it, the BSP
// built as the level start builds it, and each frame drawn through the portal renderer's three
// calls from the room the eye stands in. No path of zq2 loads a level before the game flow
// exists, so the test process does what that flow will do. Probes are world points projected
// to the screen; each must show its texture's colour.
#include "demo_level_scene.h"

#include "core/matrix.h"
#include "core/timer.h"
#include "world/bsp.h"
#include "objects/room_draw.h"
#include "world/portal.h"
#include "world/room.h"

#include <algorithm>
#include <vector>

namespace {

using namespace e2e;

struct PortalDrawTest : demo_level_scene {
    PortalDrawTest() : demo_level_scene("portaldraw") {}

    void SetUp() override
    {
        demo_level_scene::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(bsp_build(Level_state.static_solid));
    }

    void TearDown() override
    {
        Portals = true;
        bsp_build(nullptr);
        demo_level_scene::TearDown();
    }

    // One frame from the eye along forward through the portal renderer's three calls; the
    // visible rooms. The frame number moves on by itself, or by the game's frame step.
    std::vector<g_room*> draw(const vector3& eye, const vector3& forward, bool frame_step = false)
    {
        matrix3 orient;
        matrix_from_unit_forward(&orient, &forward);
        begin_frame(orient, eye);
        g_solid* level = Level_state.static_solid;
        g_room* room = g_solid_find_room(level, nullptr, &eye, &eye);
        EXPECT_NE(room, nullptr);
        if (frame_step) frametime_update();
        else ++Render_frame_number;
        portal_render_world(level, room, 0, nullptr);
        portal_render_objects(level, 0);
        portal_render_end_frame(level);
        end_frame("ZQ2_PORTAL_DRAW_DUMP");
        static g_room* rooms[PORTAL_VISIBLE_ROOMS_MAX];
        int32_t n = portal_get_visible_rooms(rooms);
        return {rooms, rooms + n};
    }

    // The demo's rooms by a point inside each.
    g_room* room_at(const vector3& p) { return g_solid_find_room(Level_state.static_solid, nullptr, &p, &p); }
    g_room* hall() { return room_at({0, 1, 0}); }
    g_room* side() { return room_at({12, 1, 0}); }
    g_room* corridor() { return room_at({0, 1, 14}); }
    g_room* store() { return room_at({0, 1, 23}); }
};

bool contains(const std::vector<g_room*>& v, const g_room* r) { return std::find(v.begin(), v.end(), r) != v.end(); }

}  // namespace

TEST_F(PortalDrawTest, FromTheStartTheHallCorridorAndStoreAreSeenNotTheSideRoom)
{
    ASSERT_NE(side(), nullptr);
    std::vector<g_room*> seen = draw({0.0f, 1.6f, -6.0f}, {0.0f, 0.0f, 1.0f});
    EXPECT_TRUE(contains(seen, hall()));
    EXPECT_TRUE(contains(seen, corridor()));
    EXPECT_TRUE(contains(seen, store()));
    EXPECT_FALSE(contains(seen, side()));
    EXPECT_EQ(seen.size(), 3u);
    // The level draw test's probes beside the corridor portal, where the scripted corridor door
    // stands shut at the start: the hall's north wall, the floor, and the carvable slab.
    rgb wall = at({4.0f, 1.6f, 7.99f});
    EXPECT_TRUE(reddish(wall)) << text(wall);
    rgb floor = at({4.0f, 0.01f, 6.0f});
    EXPECT_TRUE(blueish(floor)) << text(floor);
    rgb slab = at({-4.5f, 1.5f, 3.99f});
    EXPECT_TRUE(yellowish(slab)) << text(slab);
}

TEST_F(PortalDrawTest, FromTheHallCentreFacingEastTheSideRoomIsSeenBehindItsDoor)
{
    std::vector<g_room*> seen = draw({0.0f, 1.6f, 0.0f}, {1.0f, 0.0f, 0.0f});
    EXPECT_TRUE(contains(seen, hall()));
    EXPECT_TRUE(contains(seen, side()));
    EXPECT_FALSE(contains(seen, store()));
    // The side door, shut when the level starts, fills the side portal at the centre.
    rgb centre = split(d3d8_test_read_window(gr_d3d_device.device, 320, 240));
    EXPECT_TRUE(door_brown(centre)) << text(centre);
}

TEST_F(PortalDrawTest, PortalsOffListsEveryRoomAndDrawsTheSamePicture)
{
    const vector3 eye = {0.0f, 1.6f, -6.0f}, forward = {0.0f, 0.0f, 1.0f};
    const std::vector<vector3> probes = {{0.0f, 1.6f, 25.99f}, {4.0f, 1.6f, 7.99f}, {4.0f, 0.01f, 6.0f},
                                         {-4.5f, 1.5f, 3.99f}, {-5.0f, 3.0f, 7.99f}};
    draw(eye, forward);
    std::vector<rgb> with_portals;
    for (const vector3& p : probes) with_portals.push_back(at(p));
    Portals = false;
    std::vector<g_room*> seen = draw(eye, forward);
    EXPECT_EQ(seen.size(), 6u);   // the four, the gallery and the barracks
    for (g_room* r : {hall(), side(), corridor(), store(), room_at({-11, 1, 23}), room_at({6, 1, 12})})
        EXPECT_TRUE(contains(seen, r));
    for (size_t i = 0; i < probes.size(); ++i) {
        rgb c = at(probes[i]);
        EXPECT_NEAR(c.r, with_portals[i].r, 8) << i;
        EXPECT_NEAR(c.g, with_portals[i].g, 8) << i;
        EXPECT_NEAR(c.b, with_portals[i].b, 8) << i;
    }
}

// Driven by the game's own frame step, the hall claims its carvable slab in every frame: the
// slab is drawn, and carries the mark of the frame.
struct FrameCounter : PortalDrawTest {};
TEST_F(FrameCounter, AChildRoomSeenThroughItsParentIsDrawnEveryFrame)
{
    g_room* h = hall();
    ASSERT_NE(h, nullptr);
    ASSERT_GT(g_room_list_count(&h->child_rooms), 0);
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        draw({0.0f, 1.6f, -6.0f}, {0.0f, 0.0f, 1.0f}, true);
        rgb slab = at({-4.5f, 1.5f, 3.99f});
        EXPECT_TRUE(yellowish(slab)) << text(slab);
        int32_t claimed = 0;
        for (int32_t i = 0; i < g_room_list_count(&h->child_rooms); ++i) {
            const g_room* child = g_room_list_get(&h->child_rooms, i);
            claimed += child->parent_room == h && child->frame_stamp == Render_frame_number;
        }
        EXPECT_GT(claimed, 0);
    }
}
