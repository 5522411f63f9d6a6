// The portal traversal on hand-built rooms, seen through a software 3D view (no device).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/matrix.h"
#include "tests/graphics/gr_view_test_support.h"
#include "tools/kit/solid_builder.h"
#include "world/portal.h"
#include "world/room.h"
#include "world/solid.h"

namespace {

// The walk is steered by global switches and leaves its result in module state and in the rooms.
// Set-up therefore turns the switches on, and tear-down puts portals and culling back for the
// tests that follow. A test builds rooms in solid, sets a view, walks from a camera room and reads
// the list with visible().
struct PortalTest : view_test_fixture {
    g_solid* solid = nullptr;
    void SetUp() override {
        view_test_fixture::SetUp();
        solid = g_solid_alloc();
        Portals = true;
        Cull_to_portals = true;
        Draw_sky = true;
    }
    void TearDown() override {
        // Walking with no solid comes before the free, so that the list of the last walk does not
        // go on pointing at freed rooms.
        portal_traverse(nullptr, nullptr, 0);
        g_solid_free(solid);
        Portals = true;
        Cull_to_portals = true;
        view_test_fixture::TearDown();
    }
    g_room* box(vector3 lo, vector3 hi) { return g_room_alloc_box(solid, &lo, &hi); }
    // Callers pass a box 0.1 thick across the shared wall, such as 9.95 to 10.05 for a wall at 10.
    g_portal* join(g_room* a, g_room* b, vector3 lo, vector3 hi) {
        g_portal* p = g_portal_alloc(solid, a, b);
        p->bbox_min = lo;
        p->bbox_max = hi;
        return p;
    }
    // Returns a copy, so the list of one walk can be kept and compared with that of the next.
    std::vector<g_room*> visible() {
        static g_room* rooms[PORTAL_VISIBLE_ROOMS_MAX];
        int32_t n = portal_get_visible_rooms(rooms);
        return {rooms, rooms + n};
    }
    // The newest room comes first, so back() is the first room created.
    std::vector<g_room*> regular_order() {
        std::vector<g_room*> order;
        for (g_room* r = solid->regular_rooms; r != nullptr; r = r->next_regular) order.push_back(r);
        return order;
    }
    static matrix3 facing(vector3 forward) {
        vector_normalize(&forward);
        matrix3 m;
        matrix_from_unit_forward(&m, &forward);
        return m;
    }
};

// The order is left, top, right, bottom, in pixels of a 640 by 480 view.
void expect_whole_screen(const g_room* r) {
    EXPECT_EQ(r->screen_rect[0], 0.0f);
    EXPECT_EQ(r->screen_rect[1], 0.0f);
    EXPECT_EQ(r->screen_rect[2], 640.0f);
    EXPECT_EQ(r->screen_rect[3], 480.0f);
}

}  // namespace

TEST_F(PortalTest, EveryRoomModeListsRegularRoomsInLevelOrderWithTheWholeScreen) {
    kit_room_grid(solid, 2, 10.0f, 4.0f);
    g_room* broken = box({40, 0, 0}, {50, 10, 10});
    broken->flags |= G_ROOM_BROKEN;
    view_test_setup({5, 1, 5});
    // The broken room is on the solid's regular list but must not be listed by the walk, so it is
    // taken out here. The camera room is picked from what remains.
    const std::vector<g_room*> expected = [&] {
        std::vector<g_room*> v = regular_order();
        v.erase(std::remove(v.begin(), v.end(), broken), v.end());
        return v;
    }();
    g_room* camera = expected.back();
    struct mode {
        const char* what;
        bool portals;
        g_room* camera;
    };
    // Either condition alone brings the every-room mode: the first row has a camera room but no
    // portals, the second has portals but no camera room.
    for (const mode& m : {mode{"portals off", false, camera}, mode{"no camera room", true, nullptr}}) {
        Portals = m.portals;
        portal_traverse(solid, m.camera, 0);
        EXPECT_EQ(visible(), expected) << m.what;
        for (g_room* r : visible()) expect_whole_screen(r);
    }
    // One room: every-room mode even with portals on.
    g_solid* single = g_solid_alloc();
    vector3 lo = {0, 0, 0}, hi = {1, 1, 1};
    g_room* only = g_room_alloc_box(single, &lo, &hi);
    Portals = true;
    portal_traverse(single, only, 0);
    EXPECT_EQ(visible(), std::vector<g_room*>{only});
    g_solid_free(single);
}

// d can be reached through b and through c. It must be listed once, behind both rooms that lead to
// it, and its rectangle has to join what each path contributed.
TEST_F(PortalTest, RoomReachedTwiceStandsOnceAtItsLastVisitWithTheUnion) {
    // Rooms a (0,0), b (+x), c (+z), d (+x+z); the camera in a looks at d's corner.
    g_room* a = box({0, 0, 0}, {10, 10, 10});
    g_room* b = box({10, 0, 0}, {20, 10, 10});
    g_room* c = box({0, 0, 10}, {10, 10, 20});
    g_room* d = box({10, 0, 10}, {20, 10, 20});
    join(a, b, {9.95f, 0, 3}, {10.05f, 4, 7});
    join(a, c, {3, 0, 9.95f}, {7, 4, 10.05f});
    g_portal* bd = join(b, d, {13, 0, 9.95f}, {17, 4, 10.05f});
    g_portal* cd = join(c, d, {9.95f, 0, 13}, {10.05f, 4, 17});
    matrix3 m = facing({1, 0, 1});
    view_test_setup({2, 1, 2}, 90.0f, &m);
    portal_traverse(solid, a, 0);
    ASSERT_EQ(visible(), (std::vector<g_room*>{a, b, c, d}));
    // d's rectangle covers what both paths saw of it.
    for (g_portal* p : {bd, cd}) {
        ASSERT_TRUE(p->render_flags & PORTAL_PROJECTED);
        ASSERT_FALSE(p->render_flags & PORTAL_HIDDEN);
    }
    // Intersects two rectangles: the larger left and top, the smaller right and bottom. For x
    // ranges 100 to 300 and 200 to 400 that is 200 to 300.
    auto cut = [](const float* x, const float* y, float* out) {
        out[0] = std::max(x[0], y[0]);
        out[1] = std::max(x[1], y[1]);
        out[2] = std::min(x[2], y[2]);
        out[3] = std::min(x[3], y[3]);
    };
    float via_b[4], via_c[4];
    cut(b->screen_rect, bd->screen_rect, via_b);
    cut(c->screen_rect, cd->screen_rect, via_c);
    // If both cuts had the same left edge, a d that kept only one visit's edge would pass as well.
    // The union below takes the opposite choices, smaller left and top, larger right and bottom.
    ASSERT_NE(via_b[0], via_c[0]);
    EXPECT_EQ(d->screen_rect[0], std::min(via_b[0], via_c[0]));
    EXPECT_EQ(d->screen_rect[1], std::min(via_b[1], via_c[1]));
    EXPECT_EQ(d->screen_rect[2], std::max(via_b[2], via_c[2]));
    EXPECT_EQ(d->screen_rect[3], std::max(via_b[3], via_c[3]));
}

TEST_F(PortalTest, NearAPortalTheRoomBehindGetsTheWholeRectangle) {
    g_room* a = box({0, 0, 0}, {10, 10, 10});
    g_room* b = box({0, 0, 10}, {10, 10, 20});
    join(a, b, {3, 0, 9.95f}, {7, 4, 10.05f});
    // Within 1.0 of the portal and looking away from it: its box is behind the camera.
    matrix3 back = facing({0, 0, -1});
    // The camera at z 9.3 is 0.65 from the portal box at 9.95, so the near rule applies although
    // the portal cannot be seen. At 8.0 the distance is 1.95 and the ordinary test drops it.
    // Without the rule b would vanish while the camera is right at the opening.
    view_test_setup({5, 1, 9.3f}, 90.0f, &back);
    portal_traverse(solid, a, 0);
    ASSERT_EQ(visible(), (std::vector<g_room*>{a, b}));
    expect_whole_screen(b);
    // Farther away the same view does not see it.
    view_test_setup({5, 1, 8.0f}, 90.0f, &back);
    portal_traverse(solid, a, 0);
    EXPECT_EQ(visible(), std::vector<g_room*>{a});
}

TEST_F(PortalTest, AnEmptyIntersectionStopsTheWalk) {
    g_room* a = box({-10, 0, 0}, {10, 10, 10});
    g_room* b = box({-10, 0, 10}, {10, 10, 20});
    g_room* c = box({-10, 0, 20}, {10, 10, 30});
    join(a, b, {-6, 0, 9.95f}, {-1, 4, 10.05f});
    g_portal* bc = join(b, c, {2, 0, 19.95f}, {4, 4, 20.05f});
    // Seen from x 0, z 5, the first portal spans about -6/5 to -1/5 in x over depth, and the
    // second 2/15 to 4/15. They lie on opposite sides of the view, so nothing of c shows through
    // both.
    view_test_setup({0, 1, 5});
    portal_traverse(solid, a, 0);
    EXPECT_EQ(visible(), (std::vector<g_room*>{a, b}));
    // In line with the first portal, the walk goes on.
    bc->bbox_min = {-4, 0, 19.95f};
    bc->bbox_max = {-2, 4, 20.05f};
    portal_traverse(solid, a, 0);
    EXPECT_EQ(visible(), (std::vector<g_room*>{a, b, c}));
}

// The portal to the sky lies in plain view, so an ordinary room behind it would be listed. The sky
// room is handed over through Portal_sky_room instead, with portals on or off, and switching
// Draw_sky off clears that pointer again.
TEST_F(PortalTest, TheSkyRoomIsNeverTraversed) {
    g_room* a = box({0, 0, 0}, {10, 10, 10});
    g_room* sky = box({0, 0, 10}, {10, 10, 20});
    sky->flags |= G_ROOM_SKY;
    join(a, sky, {3, 0, 9.95f}, {7, 4, 10.05f});
    view_test_setup({5, 1, 5});
    portal_traverse(solid, a, 0);
    EXPECT_EQ(visible(), std::vector<g_room*>{a});
    EXPECT_EQ(Portal_sky_room, sky);
    Portals = false;
    portal_traverse(solid, a, 0);
    EXPECT_EQ(visible(), std::vector<g_room*>{a});
    Draw_sky = false;
    portal_traverse(solid, a, 0);
    EXPECT_EQ(Portal_sky_room, nullptr);
    // The sky room is handled with the full frustum.
    view_test_setup({5, 1, 5});
    gr_view_plane full[GR_VIEW_PLANE_COUNT];
    // Copied after the view set-up, which fills the planes, and compared byte for byte later.
    std::memcpy(full, gr_view.planes, sizeof full);
    Draw_sky = true;
    portal_traverse(solid, a, 0);
    // Narrows the rectangle to 10 pixels, 300 to 310. Planes that stay equal show that it is
    // ignored for this room.
    sky->screen_rect[0] = 300;
    sky->screen_rect[2] = 310;
    portal_set_room_clip(sky);
    EXPECT_EQ(std::memcmp(full, gr_view.planes, sizeof full), 0);
}

TEST_F(PortalTest, CullToPortalsOffKeepsTheFrustumAndTheList) {
    kit_room_grid(solid, 3, 10.0f, 4.0f);
    g_room* camera = regular_order().back();  // the first created: x 0..10, z 0..10
    matrix3 m = facing({1, 0, 1});
    view_test_setup({2, 1, 2}, 90.0f, &m);
    portal_traverse(solid, camera, 0);
    const std::vector<g_room*> with_culling = visible();
    ASSERT_GT(with_culling.size(), 3u);
    g_room* narrow = with_culling.back();
    // A room as wide as the screen might leave the planes as they are, and the EXPECT_NE below
    // would then test nothing.
    ASSERT_LT(narrow->screen_rect[2] - narrow->screen_rect[0], 640.0f);
    gr_view_plane full[GR_VIEW_PLANE_COUNT];
    std::memcpy(full, gr_view.planes, sizeof full);

    portal_set_room_clip(narrow);
    EXPECT_NE(std::memcmp(full, gr_view.planes, sizeof full), 0);
    // A null room puts the full frustum back exactly.
    portal_set_room_clip(nullptr);
    EXPECT_EQ(std::memcmp(full, gr_view.planes, sizeof full), 0);

    // The switch acts on the clip and not on the walk: the list stays the same, while the planes
    // now keep the full frustum.
    Cull_to_portals = false;
    portal_traverse(solid, camera, 0);
    EXPECT_EQ(visible(), with_culling);
    portal_set_room_clip(narrow);
    EXPECT_EQ(std::memcmp(full, gr_view.planes, sizeof full), 0);
}

TEST_F(PortalTest, GridTraversalIsBoundedAndEveryRoomIsListedOnce) {
    kit_room_grid(solid, 11, 10.0f, 8.0f);
    g_room* camera = regular_order().back();
    matrix3 m = facing({1, 0, 1});
    view_test_setup({1, 1, 1}, 90.0f, &m);
    portal_traverse(solid, camera, 0);
    std::vector<g_room*> v = visible();
    std::vector<g_room*> sorted = v;
    // std::unique finds only equal neighbours, so a copy is sorted by address first. Getting end()
    // back means that no room was listed twice.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_GT(v.size(), 11u);
    // In a grid many paths lead to the same room, so visits can far outnumber rooms. Portal_visits
    // counts the visits, which is what needs the bound.
    EXPECT_LE(Portal_visits, PORTAL_VISITS_MAX);
}

TEST(PortalConsole, TheSwitchesRegisterWithTheirHelpAndDefaults) {
    struct row {
        const char* name;
        const char* help;
    };
    const row rows[] = {
        {"portals", "Toggles Portals"},
        {"no_reflections", "Toggles Disable_reflections"},
        {"cull_to_portals", "Toggles Cull_to_portals"},
        {"draw_portal_objects", "Toggles Draw_portal_objects"},
        {"show_obj_times", "Set the number of portal objects to show times for"},
        {"show_blocked_rooms", "Toggles Show_blocked_rooms"},
        {"mover_norender", "Toggles Mover_norender"},
        {"lighting", "Toggles Lighting_enabled"},
    };
    for (const row& r : rows) {
        const console_command* found = nullptr;
        for (int32_t i = 0; i < console_command_count(); ++i)
            if (std::strcmp(console_command_at(i)->name, r.name) == 0) found = console_command_at(i);
        ASSERT_NE(found, nullptr) << r.name;
        EXPECT_STREQ(found->help, r.help) << r.name;
    }
    // These are the start values, checked without the fixture, so this relies on earlier tests
    // having restored the switches.
    EXPECT_TRUE(Portals && Draw_sky && Draw_portal_objects && Cull_to_portals);
    EXPECT_FALSE(Transparent_faces || Disable_reflections || Show_portals);
    // The empty hook swallows the console's output and has to be taken out again at the end.
    console_set_output_hook([](const char*) {});
    // The bare name flips the value, here from true to false; with a word it sets it. The second
    // call also leaves Portals on again.
    ASSERT_EQ(console_execute("portals"), 0);
    EXPECT_FALSE(Portals);
    ASSERT_EQ(console_execute("portals true"), 0);
    EXPECT_TRUE(Portals);
    ASSERT_EQ(console_execute("show_obj_times 5"), 0);
    EXPECT_EQ(Show_obj_times, 5);
    console_set_output_hook(nullptr);
    Show_obj_times = 0;
}
