// The demo level's clutter on a real device: clutter.tbl read as the one-time start-up reads
// it, demo.zql's clutter section creating the crates, barrels, fan and switch, and one frame as
// the in-game frame runs it: the rooms through the portal renderer, the visibility pass, the
// object frame with its drawing passes, then the sorted pass; read back from the window.
#include "demo_level_scene.h"

#include "core/memory.h"
#include "core/timer.h"
#include "gameplay/gameplay.h"
#include "models/animation.h"
#include "models/character.h"
#include "models/static_mesh.h"
#include "objects/clutter.h"
#include "objects/object_frame.h"
#include "objects/object_pool.h"
#include "world/bsp.h"
#include "world/light.h"
#include "world/portal.h"
#include "world/room.h"

namespace {

using namespace e2e;

struct ClutterDrawTest : demo_level_scene {
    ClutterDrawTest() : demo_level_scene("clutterdraw") {}

    void before_level() override
    {
        mem_heaps_init();
        anim_init();
        character_init();
        anim_load("fan_spin.mvf", nullptr);   // the level load's animation preload
        clutter_init();
        clutter_level_reset();
        Level_far_clip = 400.0f;
    }

    void SetUp() override
    {
        demo_level_scene::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(bsp_build(Level_state.static_solid));
        Frametime = Frametime_unscaled = 1.0f / 60.0f;
    }

    void TearDown() override
    {
        Gameplay_skip_draw = false;
        obj_destroy_level_objects(true);
        bsp_build(nullptr);
        for (int32_t type = MEM_TYPE_ARENA_1; type <= MEM_TYPE_ARENA_3; ++type)
            mem_release_arena_callbacks(type);
        k3d_cache_init();
        demo_level_scene::TearDown();
    }

    // One frame from the player start, looking north along the hall.
    void frame()
    {
        matrix3 orient;
        matrix_identity(&orient);
        begin_frame(orient, eye);
        g_solid* level = Level_state.static_solid;
        g_room* room = g_solid_find_room(level, nullptr, &eye, &eye);
        ASSERT_NE(room, nullptr);
        ++Render_frame_number;
        portal_render_world(level, room, 0, nullptr);
        gameplay_render_queue_clear();
        gameplay_update_visibility();
        obj_do_frame();
        portal_render_end_frame(level);
        end_frame("ZQ2_CLUTTER_DRAW_DUMP");
    }

    vector3 eye = {0.0f, 1.6f, -6.0f};
};

// The crate's wood (150, 105, 55), the barrel's red (170, 40, 30), the fan's blades (210, 210, 220).
bool woody(rgb c) { return c.r > 60 && c.r > c.g + 15 && c.g > c.b + 15; }
// Redder than the hall's walls (190, 70, 50), whatever its shading band.
bool barrel_red(rgb c) { return c.r > 40 && c.r > 3 * c.g && c.r > 3 * c.b; }

int count_of(const std::vector<int32_t>& types, int32_t type)
{
    return static_cast<int>(std::count(types.begin(), types.end(), type));
}

}  // namespace

TEST_F(ClutterDrawTest, TheLevelPlacesItsClutterFromTheTable)
{
    ASSERT_EQ(clutter_count(), 8);
    std::vector<int32_t> types;
    for (clutter_object* c = clutter_list_first(); c != nullptr; c = clutter_list_next(c))
        types.push_back(c->type_index);
    EXPECT_EQ(count_of(types, clutter_find_type("crate")), 2);
    EXPECT_EQ(count_of(types, clutter_find_type("barrel")), 3);  // the side room's arc ends at one
    EXPECT_EQ(count_of(types, clutter_find_type("turret_mount")), 1);
    clutter_object* fan = clutter_find_by_type(clutter_find_type("fan"));
    ASSERT_NE(fan, nullptr);
    EXPECT_NE(fan->head.character, nullptr);
    EXPECT_TRUE(fan->head.flags & OF_INVULNERABLE);
    clutter_object* lever = clutter_find_by_type(clutter_find_type("switch"));
    ASSERT_NE(lever, nullptr);
    EXPECT_TRUE(clutter_is_switch(lever));
    EXPECT_EQ(lever->skin_override_on, 1);   // placed with its "off" skin
    EXPECT_GE(lever->head.uid, 3000);
    // Standing on the hall's floor: the floor's baked colour, brightened.
    EXPECT_GT(lever->floor_color[0] + lever->floor_color[1] + lever->floor_color[2], 3 * 128);
}

TEST_F(ClutterDrawTest, CratesAndABarrelStandLitInTheHallThroughTheDrawingPasses)
{
    const vector3 crate = {2.5f, 0.5f, -1.0f}, barrel = {-2.5f, 0.6f, -1.5f};
    // The frame after a load draws no objects: the hall behind them shows.
    Gameplay_skip_draw = true;
    frame();
    rgb crate_hidden = at(crate), barrel_hidden = at(barrel);
    EXPECT_FALSE(woody(crate_hidden)) << text(crate_hidden);
    EXPECT_FALSE(barrel_red(barrel_hidden)) << text(barrel_hidden);

    Gameplay_skip_draw = false;
    frame();
    rgb c = at(crate), b = at(barrel);
    EXPECT_TRUE(woody(c)) << text(c);
    EXPECT_TRUE(barrel_red(b)) << text(b);
    // Lit by the light rig in the floor's colour, not flat: the crate's top and front differ.
    rgb top = at({2.5f, 0.98f, -1.2f}), front = at({2.5f, 0.3f, -1.49f});
    EXPECT_TRUE(woody(top) && woody(front)) << text(top) << " " << text(front);
    EXPECT_NE(top.r + top.g + top.b, front.r + front.g + front.b) << text(top) << " " << text(front);
}

TEST_F(ClutterDrawTest, TheFanTurnsFromFrameToFrame)
{
    // The fan's blade disc, as its heading turns it toward the eye.
    std::vector<rgb> first, later;
    const vector3 probes[] = {{0.75f, 1.0f, 1.83f}, {0.25f, 1.0f, 1.83f}, {0.5f, 1.25f, 1.83f}, {0.5f, 0.75f, 1.83f}};
    frame();
    for (const vector3& p : probes)
        first.push_back(at(p));
    for (int i = 0; i < 7; ++i)
        frame();
    int changed = 0;
    for (size_t i = 0; i < std::size(probes); ++i) {
        rgb now = at(probes[i]);
        changed += now.r != first[i].r || now.g != first[i].g || now.b != first[i].b;
    }
    EXPECT_GT(changed, 0);
}
