// The demo's crate drawn through the mesh queue: the graphics come up on the kit-built demo
// folder as the platform start brings them up, the crate loads as the permanent preload loads
// it, and one frame draws it under the light rig at the screen centre, read back from the window.
#include "demo_level_scene.h"

#include "core/memory.h"
#include "models/animation.h"
#include "models/character.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "models/static_mesh.h"
#include "world/light.h"

#include <cmath>

namespace {

using namespace e2e;

constexpr uint32_t CLEAR = 0xFF102030u;

struct MeshDrawTest : demo_graphics {
    MeshDrawTest() : demo_graphics("meshdraw") {}
    k3d_mesh* crate = nullptr;

    void SetUp() override
    {
        demo_graphics::SetUp();
        if (HasFatalFailure())
            return;
        mem_heaps_init();
        anim_init();
        character_init();   // which starts the mesh cache afresh
        crate = k3d_load("crate", MEM_TYPE_ARENA_1, nullptr, 0, 1);
        ASSERT_NE(crate, nullptr);
        Level_far_clip = 400.0f;
        light_set_ambient(0.0f, 0.0f, 0.0f, 1);   // a level with a black ambient: the rig alone lights
    }

    void TearDown() override
    {
        light_set_ambient(1.0f, 1.0f, 1.0f, 1);
        for (int32_t type = MEM_TYPE_ARENA_1; type <= MEM_TYPE_ARENA_3; ++type)
            mem_release_arena_callbacks(type);
        k3d_cache_init();
        demo_graphics::TearDown();
    }

    // One frame with the crate at `distance` straight ahead, the view looking along +z.
    void draw(float distance, int32_t flags = MESH_RENDER_LIGHT_RIG)
    {
        gr_d3d_begin_scene();
        gr_reset_clip();
        d3d8_device_clear(gr_d3d_device.device, 0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, CLEAR, 1.0f, 0);
        matrix3 orient;
        matrix_identity(&orient);
        vector3 eye = {0.0f, 0.0f, 0.0f};
        gr_setup_3d(&orient, &eye, 90.0f, true, 1, false, false);
        mesh_render_params params;
        mesh_render_params_init(&params);
        params.flags = flags;
        params.rig_color[0] = params.rig_color[1] = params.rig_color[2] = 255;
        vector3 at = {0.0f, 0.0f, distance};
        matrix3 turned;
        matrix_from_angles(&turned, 0.3f, 0.0f, 0.6f);   // three faces toward the eye
        mesh_queue_begin();
        k3d_queue_render(crate, &at, &turned, &params, -1);
        mesh_queue_draw();
        d3d8_test_capture_window(gr_d3d_device.device, true);
        gr_d3d_present();
        if (const char* path = std::getenv("ZQ2_MESH_DRAW_DUMP"))
            dump(path);
    }

    void dump(const char* path)
    {
        FILE* f = std::fopen(path, "wb");
        if (f == nullptr)
            return;
        std::fprintf(f, "P6 640 480 255\n");
        for (uint32_t y = 0; y < 480; ++y)
            for (uint32_t x = 0; x < 640; ++x) {
                rgb c = pixel(x, y);
                unsigned char px[3] = {static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g),
                                       static_cast<unsigned char>(c.b)};
                std::fwrite(px, 1, 3, f);
            }
        std::fclose(f);
    }

    // The fan at the origin seen from 1.2 units in front of its hub, which sits at the screen centre.
    void draw_fan(character_instance* fan, int32_t flags)
    {
        gr_d3d_begin_scene();
        gr_reset_clip();
        d3d8_device_clear(gr_d3d_device.device, 0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, CLEAR, 1.0f, 0);
        matrix3 orient;
        matrix_identity(&orient);
        vector3 eye = {0.0f, 1.0f, -1.04f};
        gr_setup_3d(&orient, &eye, 90.0f, true, 1, false, false);
        mesh_render_params params;
        mesh_render_params_init(&params);
        params.flags = flags | MESH_RENDER_KEEP_POSITION;
        params.rig_color[0] = params.rig_color[1] = params.rig_color[2] = 255;
        vector3 at = {0.0f, 0.0f, 0.0f};
        mesh_queue_begin();
        character_instance_queue_render(fan, &at, &orient, &params);
        mesh_queue_draw();
        d3d8_test_capture_window(gr_d3d_device.device, true);
        gr_d3d_present();
        if (const char* path = std::getenv("ZQ2_MESH_DRAW_DUMP"))
            dump((std::string(path) + std::to_string(frames++)).c_str());
    }
    int frames = 0;

    rgb at(vector3 world)
    {
        float sx = -1, sy = -1;
        EXPECT_TRUE(gr_d3d_project_point(&world, &sx, &sy));
        return pixel(static_cast<uint32_t>(sx), static_cast<uint32_t>(sy));
    }

    character_instance* fan()
    {
        peg_load("fan_kcm.peg", nullptr, 0, -1, 0, MEM_TYPE_ARENA_2);
        base_character* b = character_load("fan.zqc", 1, -1, MEM_TYPE_ARENA_1);
        EXPECT_NE(b, nullptr);
        if (b == nullptr)
            return nullptr;
        character_load("fan_b.zqc", 1, -1, MEM_TYPE_ARENA_1);
        character_set_skeleton(b, "fan");
        character_instance* ci = character_instance_alloc(b);
        // Standing as the game shows it: "idle" at its start.
        anim_load("fan_spin.mvf", nullptr);
        if (ci != nullptr)
            character_instance_set_weight(ci, "idle", 1.0f, nullptr);
        return ci;
    }

    rgb pixel(uint32_t x, uint32_t y) { return split(d3d8_test_read_window(gr_d3d_device.device, x, y)); }
};

bool is_clear(rgb c) { return c.r == 0x10 && c.g == 0x20 && c.b == 0x30; }
// The crate's wood (150, 105, 55 in its texture) under light: red over green over blue.
bool woody(rgb c) { return c.r > 60 && c.r > c.g + 15 && c.g > c.b + 15; }


}  // namespace

TEST_F(MeshDrawTest, TheCrateShowsItsWoodLitUnderTheRig)
{
    draw(3.0f);
    rgb centre = pixel(320, 240);
    EXPECT_TRUE(woody(centre)) << text(centre);
    // The corners of the view lie beyond the crate.
    for (auto [x, y] : {std::pair{5u, 5u}, {634u, 5u}, {5u, 474u}, {634u, 474u}})
        EXPECT_TRUE(is_clear(pixel(x, y))) << x << "," << y << " " << text(pixel(x, y));
    // Lit, not flat: the three faces toward the eye differ in brightness.
    int lo = 255 * 3, hi = 0;
    for (auto [x, y] : {std::pair{320u, 200u}, {290u, 260u}, {350u, 260u}, {320u, 240u}}) {
        rgb c = pixel(x, y);
        if (!woody(c))
            continue;
        lo = std::min(lo, c.r + c.g + c.b);
        hi = std::max(hi, c.r + c.g + c.b);
    }
    EXPECT_GT(hi - lo, 10) << lo << " " << hi;
}

TEST_F(MeshDrawTest, BeyondTheFarClipTheFrameStaysClear)
{
    draw(450.0f);
    for (auto [x, y] : {std::pair{320u, 240u}, {319u, 239u}, {321u, 241u}})
        EXPECT_TRUE(is_clear(pixel(x, y))) << text(pixel(x, y));
}

TEST_F(MeshDrawTest, UnlitShowsTheTextureAsItIs)
{
    draw(3.0f, MESH_RENDER_UNLIT);
    rgb centre = pixel(320, 240);
    EXPECT_TRUE(woody(centre)) << text(centre);
    // The texture's own colour, give or take its shading pattern.
    EXPECT_NEAR(centre.r, 150 * 0.9, 25) << text(centre);
    EXPECT_NEAR(centre.g, 105 * 0.9, 20) << text(centre);
}

TEST_F(MeshDrawTest, ASilhouetteIsDrawnWithoutItsTexture)
{
    // Lighting on with no lights: every face in the device's ambient grey, no wood, no shading.
    draw(3.0f, MESH_RENDER_SILHOUETTE);
    for (auto [x, y] : {std::pair{320u, 200u}, {290u, 260u}, {350u, 260u}, {320u, 240u}}) {
        rgb c = pixel(x, y);
        EXPECT_EQ(c.r, 0x54) << x << "," << y << " " << text(c);
        EXPECT_EQ(c.g, 0x54) << text(c);
        EXPECT_EQ(c.b, 0x54) << text(c);
    }
    EXPECT_TRUE(is_clear(pixel(5, 5)));
}

// The blade colour (210, 210, 220 in its texture) under the rig: bright, a little blue.
bool bladish(rgb c) { return c.r > 60 && std::abs(c.r - c.g) < 12 && c.b > c.r; }

TEST_F(MeshDrawTest, TheFanDrawsItsBladesAndTurnsThem)
{
    character_instance* ci = fan();
    ASSERT_NE(ci, nullptr);
    draw_fan(ci, MESH_RENDER_LIGHT_RIG);
    // Blade one lies along +x from the hub; above it, right of the hub, there is no blade.
    const vector3 along_x = {0.42f, 1.0f, 0.16f}, above = {0.25f, 1.15f, 0.16f};
    rgb blade = at(along_x);
    EXPECT_TRUE(bladish(blade)) << text(blade);
    EXPECT_TRUE(is_clear(at(above))) << text(at(above));

    // A quarter second of "idle" turns the blades a quarter about the hub, clockwise as seen:
    // blade one goes behind the stand and the blade from the upper left comes to the upper right.
    for (int frame = 0; frame < 15; ++frame)
        character_instance_process_anims(ci, 1.0f / 60);
    draw_fan(ci, MESH_RENDER_LIGHT_RIG);
    EXPECT_TRUE(is_clear(at(along_x))) << text(at(along_x));
    rgb turned = at(above);
    EXPECT_TRUE(bladish(turned)) << text(turned);
}

TEST_F(MeshDrawTest, ACloakedFanShowsAThirdOfItself)
{
    character_instance* ci = fan();
    ASSERT_NE(ci, nullptr);
    const vector3 along_x = {0.42f, 1.0f, 0.16f};
    draw_fan(ci, MESH_RENDER_LIGHT_RIG);
    rgb solid = at(along_x);
    ci->base->flags |= BASE_CHARACTER_CLOAKED;
    draw_fan(ci, MESH_RENDER_LIGHT_RIG);
    ci->base->flags &= ~BASE_CHARACTER_CLOAKED;
    rgb cloaked = at(along_x);
    // One third of the blade over two thirds of the background (the cloak map adds its own).
    const rgb bg = {0x10, 0x20, 0x30};
    EXPECT_FALSE(is_clear(cloaked));
    EXPECT_LT(cloaked.r, solid.r) << text(cloaked) << " " << text(solid);
    EXPECT_NEAR(cloaked.r, (solid.r + 2 * bg.r) / 3, 30) << text(cloaked) << " " << text(solid);
}
