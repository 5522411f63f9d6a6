// Colour cycles: color_cycle.tbl's ranges and limits, and an instance's palette cycle as the
// character renderer drives it: the phase, pulse and palette kept on the instance, no part taken
// without the base character's cycling flag, and a cycled batch drawn only while the instance
// cycles or flashes.
#include "tests/models/character_fixture.h"

#include "core/timer.h"
#include "graphics/color_cycle.h"
#include "models/gr_color_cycle.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_view.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "world/fast_renderer.h"

namespace {

// One bone, one batch of each texture: "glow.tga" cycles, "plain.tga" does not.
kit_mesh glowing_character()
{
    // The four vertices form a unit square at z 0: (0,0), (1,0), (0,1) and (1,1), all fully
    // weighted to the single bone.
    kit_mesh m;
    m.character = true;
    m.bones = {{"root", -1}};
    kit_mesh_lod lod;
    lod.name = "lod0";
    lod.textures = {"plain.tga", "glow.tga"};
    for (int i = 0; i < 4; ++i) {
        kit_mesh_vertex v;
        v.position = {static_cast<float>(i % 2), static_cast<float>(i / 2), 0};
        v.normal = {0, 0, -1};
        v.bone[0] = 0;
        v.weight[0] = 1.0f;
        lod.vertices.push_back(v);
    }
    // The batches differ in size so that a triangle count tells which were drawn: 1 is the plain
    // batch alone, 3 is both.
    kit_mesh_batch a, b;
    a.triangles = {{{0, 1, 2}, {0, 1, 0}, {0, 0, 1}}};
    b.triangles = {{{1, 3, 2}, {0, 1, 0}, {0, 0, 1}}, {{0, 3, 2}, {0, 1, 0}, {0, 0, 1}}};
    // An index into lod.textures, so the order of the names there decides which batch cycles.
    b.texture = 1;
    lod.batches = {a, b};
    kit_mesh_fit_bounds(&lod);
    m.lods.push_back(lod);
    return m;
}

// Sets up one character whose glow texture cycles, and puts back the globals the tests change. A
// test calls glowing() for an instance, sets its cycling or flash fields, then advances it with
// gr_color_cycle_update or draw().
struct ColorCycle : character_fixture {
    uint32_t saved_option = 0;
    float saved_frametime = Frametime;
    gr_view_state saved_view;

    void SetUp() override
    {
        // Saved before the base SetUp and restored after the base TearDown, so changes the base
        // fixture makes to the view are undone too.
        saved_view = gr_view;
        character_fixture::SetUp();
        saved_option = gr_detail_get(GR_DETAIL_COLOR_CYCLING);
        gr_detail_set(GR_DETAIL_COLOR_CYCLING, 1);
        // The camera sits at the origin and draw() places the character at z 5, far inside the
        // clip distance of 400.
        gr_view.camera_copy = {0, 0, 0};
        gr_view.x_scale = gr_view.z_scale = 1.0f;
        Level_far_clip = 400.0f;
    }
    void TearDown() override
    {
        gr_detail_set(GR_DETAIL_COLOR_CYCLING, saved_option);
        Frametime = saved_frametime;
        // Loading an empty table drops this test's entries so that they do not reach later tests.
        // It comes before the base TearDown because write_table goes through that fixture.
        write_table("#Color_cycles\n#End\n");
        color_cycle_load();
        character_fixture::TearDown();
        gr_view = saved_view;
    }
    // Only puts the text in place; color_cycle_load has to follow before the entries can be found.
    void write_table(const std::string& text) { add_loose("color_cycle.tbl", std::vector<uint8_t>(text.begin(), text.end())); }

    // One table entry at 2 shifts and 0.5 fades a second, the rates the phase sums in the tests
    // rest on. The optional range lines go in through extra; without them the entry covers the
    // whole palette.
    static std::string entry(const std::string& name, const std::string& extra = "")
    {
        return "$Character: \"" + name + "\"\n$Texture filename: \"glow.tga\"\n$Color shifts per second: 2\n"
               "$Alpha fades per second: 0.5\n" + extra;
    }

    character_instance* glowing()
    {
        // The table is loaded before the character, and the entry's name is the mesh file's name
        // without its extension. Entries 0 to 3 make a run of 4, so the shift phase wraps at 4.
        write_table("#Color_cycles\n" + entry("glower", "$First entry: 0\n$Last entry: 3\n") + "#End\n");
        color_cycle_load();
        add_loose("glower.zqc", kit_mesh_bytes(glowing_character()));
        base_character* b = character_load("glower.zqc", 1, -1, MEM_TYPE_ARENA_2);
        if (b == nullptr)
            return nullptr;
        // Without this flag gr_color_cycle_update leaves the instance alone. It is on the base
        // character, so it holds for every instance of that base.
        b->flags |= BASE_CHARACTER_COLOR_CYCLING;   // its palette taken, as the level start takes it
        return character_instance_alloc(b);
    }

    // Draws one frame and returns its triangle count. The counter is cleared first and read only
    // after mesh_queue_draw. Drawing also advances the cycle by Frametime, so a call to this
    // counts as an update in tests that follow the phase.
    int32_t draw(character_instance* ci)
    {
        mesh_render_params params;
        mesh_render_params_init(&params);
        matrix3 identity;
        matrix_identity(&identity);
        vector3 at{0, 0, 5};
        Character_triangles_drawn = 0;
        mesh_queue_begin();
        character_instance_queue_render(ci, &at, &identity, &params);
        mesh_queue_draw();
        return Character_triangles_drawn;
    }
};

}  // namespace

TEST_F(ColorCycle, TheTableKeepsRangesCountedFromTheTopAndAtMost24Entries)
{
    // Table entries count down from 255: entries 16 to 31 become 255 - 31 = 224 to 255 - 16 = 239.
    // The third entry names three textures, of which two are kept.
    std::string text = "#Color_cycles\n" + entry("whole") +
                       entry("run", "$First entry: 16\n$Last entry: 31\n") +
                       "$Character: \"three\"\n$Texture filename: \"a.tga\"\n$Texture filename: \"b.tga\"\n"
                       "$Texture filename: \"c.tga\"\n$Color shifts per second: 1\n$Alpha fades per second: 1\n"
                       "$Reflecting texture: \"r.tga\"\n+Chrome map: \"chrome.tga\"\n";
    // Adds e3 to e25, 23 entries after the three above, so the table holds 26, two more than are
    // kept. As "three" is the third entry, the number in each name is one less than its place: e23
    // is the 24th.
    for (int i = 3; i < 26; ++i)
        text += entry("e" + std::to_string(i));
    write_table(text + "#End\n");
    color_cycle_load();
    // The lookup ignores case. A failed find gives -1, for which color_cycle_get returns null, so
    // the two calls can be nested and only the result checked.
    const color_cycle_entry* whole = color_cycle_get(color_cycle_find("WHOLE"));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->range_start, 0);
    EXPECT_EQ(whole->range_end, 255);
    EXPECT_EQ(whole->entry_count, 256);
    EXPECT_FLOAT_EQ(whole->rates[0], 2.0f);
    EXPECT_FLOAT_EQ(whole->rates[1], 0.5f);
    EXPECT_EQ(whole->reflecting_texture, -1);
    const color_cycle_entry* run = color_cycle_get(color_cycle_find("run"));
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->range_start, 224);
    EXPECT_EQ(run->range_end, 239);
    EXPECT_EQ(run->entry_count, 16);
    const color_cycle_entry* three = color_cycle_get(color_cycle_find("three"));
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->texture_count, 2);
    EXPECT_EQ(bitmap_name(three->textures[1]), "b.tga");
    EXPECT_EQ(bitmap_name(three->chrome_map), "chrome.tga");
    EXPECT_GE(color_cycle_find("e23"), 0);   // the 24th entry
    EXPECT_EQ(color_cycle_find("e24"), -1);
    EXPECT_EQ(color_cycle_get(24), nullptr);
    EXPECT_EQ(color_cycle_get(-1), nullptr);
}

TEST_F(ColorCycle, RunsOutsideThePaletteAreCutToItAndReversedRunsTurnedRound)
{
    // Limits are cut to 0..255 and put in order. First 900 and last -3 become 255 and 0, which
    // turned round are the whole palette. A missing first counts as 0 and a missing last as 255,
    // so first 300 alone is 255 to 255, which counted from the top is index 0 alone.
    const struct {
        const char* first_last;
        int range_start, range_end, count;
    } cases[] = {
        {"$First entry: 31\n$Last entry: 16\n", 224, 239, 16},
        {"$First entry: -40\n$Last entry: 300\n", 0, 255, 256},
        {"$First entry: 900\n$Last entry: -3\n", 0, 255, 256},
        {"$First entry: 300\n", 0, 0, 1},
        {"$Last entry: -1\n", 255, 255, 1},
        {"$First entry: 7\n$Last entry: 7\n", 248, 248, 1},
    };
    std::string text = "#Color_cycles\n";
    // The case's index is its entry name, so the loop below can find each entry again.
    for (size_t i = 0; i < std::size(cases); ++i) text += entry("c" + std::to_string(i), cases[i].first_last);
    write_table(text + "#End\n");
    color_cycle_load();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].first_last);
        const color_cycle_entry* e = color_cycle_get(color_cycle_find(("c" + std::to_string(i)).c_str()));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->range_start, cases[i].range_start);
        EXPECT_EQ(e->range_end, cases[i].range_end);
        EXPECT_EQ(e->entry_count, cases[i].count);
    }
}

TEST_F(ColorCycle, AnInstanceKeepsItsPhasePulsesAndPalette)
{
    character_instance* ci = glowing();
    ASSERT_NE(ci, nullptr);
    ci->color_cycling = 1;
    // Two pulses, so that using one up can be told from ending the flash.
    ci->hit_flash = 2;
    Frametime = 0.75f;   // 1.5 shifts of a 4-entry run, and 0.75 pi of the pulse
    gr_color_cycle_update(ci);
    // 0.75 s at 2 shifts a second. The pulse angle grows by 2 pi per fade: 0.75 * 0.5 * 2 pi =
    // 0.75 pi, short of 3 pi, so both pulses are still there.
    EXPECT_NEAR(ci->cc_phase[0], 1.5f, 1e-5f);
    EXPECT_NEAR(ci->cc_phase[1], 0.75f * 0.5f * 2.0f * CHAR_PI, 1e-4f);
    EXPECT_GE(ci->palette_texture, 0);
    EXPECT_EQ(ci->hit_flash, 2);
    Frametime = 3.0f;   // the pulse angle passes 3 pi: one pulse used, the phase wraps within the run
    gr_color_cycle_update(ci);
    EXPECT_EQ(ci->hit_flash, 1);
    // The phase reaches 1.5 + 6 = 7.5 and wraps to 3.5 in the run of 4. The angle would reach 0.75
    // pi + 3 pi = 3.75 pi, so it has to be brought back below 3 pi as the pulse is used.
    EXPECT_NEAR(ci->cc_phase[0], std::fmod(1.5f + 6.0f, 4.0f), 1e-4f);
    EXPECT_LT(ci->cc_phase[1], 3.0f * CHAR_PI);

    // Without the base character's cycling flag the instance takes no part.
    const float phase = ci->cc_phase[0];
    // Cycling and one pulse are still set on the instance and Frametime is still 3 s, so the
    // cleared flag alone is what holds the phase.
    ci->base->flags &= ~BASE_CHARACTER_COLOR_CYCLING;
    gr_color_cycle_update(ci);
    EXPECT_FLOAT_EQ(ci->cc_phase[0], phase);
}

// The viewer's nano effect: one pulse from pi is one flash: it lasts until the angle passes 3 pi
// (2 pi at half a pulse a second: 2 s), then the pulse is used up.
TEST_F(ColorCycle, ANanoShimmerFromPiFlashesOnceAndEnds)
{
    character_instance* ci = glowing();
    ASSERT_NE(ci, nullptr);
    character_nano_shimmer(ci, 1, 0.0f, CHAR_PI);
    EXPECT_EQ(ci->hit_flash, 1);
    EXPECT_FLOAT_EQ(ci->cc_phase[1], CHAR_PI);
    // Each frame adds 2 pi * 0.5 / 60 = pi / 60 to the angle, so the 2 pi from pi to 3 pi take 120
    // frames.
    Frametime = 1.0f / 60.0f;
    EXPECT_EQ(draw(ci), 3) << "the cycled batch shows while it flashes";
    // Starts at 1 because the draw above has already advanced the cycle once.
    int frames = 1;
    // The cap makes a flash that never ends fail the check below instead of hanging the test.
    while (ci->hit_flash != 0 && frames < 600) {
        gr_color_cycle_update(ci);
        ++frames;
    }
    EXPECT_EQ(ci->hit_flash, 0);
    // The margin of 2 allows for rounding in the summed angle around the frame where it passes 3
    // pi.
    EXPECT_NEAR(frames, 120, 2) << "2 pi at 0.5 fades a second";
    character_nano_shimmer(nullptr, 1, 0.0f, CHAR_PI);  // no instance: nothing
}

TEST_F(ColorCycle, ACycledBatchShowsOnlyWhileCyclingOrFlashing)
{
    character_instance* ci = glowing();
    ASSERT_NE(ci, nullptr);
    Frametime = 0.01f;
    EXPECT_EQ(draw(ci), 1);   // the plain batch alone
    // With neither cycling nor a flash, the draw gives the instance no palette.
    EXPECT_EQ(ci->palette_texture, -1);
    ci->hit_flash = 1;
    EXPECT_EQ(draw(ci), 3);
    EXPECT_GE(ci->palette_texture, 0);   // the draw advanced the cycle
    // 0.01 s at 2 shifts a second is one step of 0.02, so the first draw, with nothing active, did
    // not move the phase.
    EXPECT_NEAR(ci->cc_phase[0], 0.02f, 1e-5f);
    ci->hit_flash = 0;
    // The flash is cleared first, to show that cycling alone is enough to bring the batch back.
    ci->color_cycling = 1;
    EXPECT_EQ(draw(ci), 3);
}
