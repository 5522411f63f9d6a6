// Glares: the table with its optional blocks and its 16-type limit, level types and their cut-back,
// the pool, the corona fades on a fake camera (head-on, hidden, far band, blinding, two views,
// a camera on the glare), beams, sky glares, weapon-flash looks and the player's screen flash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/timer.h"
#include "effects/glare.h"
#include "gameplay/gameplay.h"
#include "graphics/gr_3d.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_view.h"
#include "player_weapons/player.h"
#include "world/level_scripting.h"

namespace {

// The order matters, because the tests refer to the types by index: 0 is "Plain", without any
// optional block, and 1 is "Lamp", with both the corona and the volumetric block.
const char* const Table =
    "#Glares\n"
    "$Name: \"Plain\"\n$Light Color: {255, 0, 0}\n"
    "$Name: \"Lamp\"\n$Light Color: {255, 220, 170}\n"
    "$Corona Bitmap: \"glare_lamp.tga\"\n$Cone Angle: 40\n$Intensity: 1.0\n$Radius Distance Factor: 0.5\n"
    "$Radius Scale Factor: 2.0\n$Diminish Distance: 0.5\n"
    "$Volumetric Bitmap: \"glare_beam.tga\"\n$Volumetric Height: 0.8\n$Volumetric Length: 3\n"
    "#End\n";

struct recorded_sprite {
    vector3 at;
    float size;
    int alpha;
};
// The recorders are lambdas without captures, which cannot reach the fixture's members, so what
// they receive is kept in globals.
std::vector<recorded_sprite> Sprites;
std::vector<uint32_t> Strip_colors;

// The bitmaps are not loaded here: the types get stand-in handles that the recorders take.
void load_table()
{
    // Reading the table again also puts back type values that a test has changed, such as a light
    // colour.
    glare_tbl_load_text(Table);
    Glare_types[1].corona_bitmap = 5;
    Glare_types[1].volumetric_bitmap = 6;
}

struct Glares : ::testing::Test {
    void SetUp() override
    {
        load_table();
        // The table has to be read first, because the reset cuts the types back to the number that
        // came from it.
        glare_level_reset();
        Disable_glares = false;
        gr_detail_set(GR_DETAIL_CORONA_MS, 0);
        float range = 400.0f;  // 20 units, squared
        uint32_t bits;
        // The setting is stored as 32 raw bits. Copying the bits keeps the float intact, whereas a
        // conversion would store the integer 400.
        std::memcpy(&bits, &range, sizeof bits);
        gr_detail_set(GR_DETAIL_CORONA_RANGE, bits);
        // The camera sits at the origin and looks along z, so a lamp's z is also its distance. The
        // last value is the same squared range as the detail setting.
        view = {{0, 0, 0}, {0, 0, 1}, 45.0f, 400.0f};
        Sprites.clear();
        Strip_colors.clear();
        // The real outputs are kept before any is replaced, and TearDown puts the whole set back.
        saved = Gr_3d_outputs;
        Gr_3d_outputs.batch_begin = [](uint32_t, int32_t, int32_t) { return true; };
        Gr_3d_outputs.batch_add_sprite = [](float x, float y, float z, float size, uint8_t alpha, uint8_t, uint8_t,
                                            uint8_t, float, float, const matrix3*, const void*, const void*,
                                            const void*) { Sprites.push_back({{x, y, z}, size, alpha}); };
        Gr_3d_outputs.batch_add_strip = [](const vector3*, const vector3*, float, uint32_t c) { Strip_colors.push_back(c); };
        Gr_3d_outputs.batch_end = [] {};
        Gr_3d_outputs.batch_flush = [] {};
    }
    void TearDown() override
    {
        Gr_3d_outputs = saved;
        glare_level_reset();
    }

    // A lamp glare at z on the view axis, pointing back at the camera.
    glare* lamp_at(float z)
    {
        const vector3 at = {0, 0, z}, back = {0, 0, -1};
        return glare_create(&at, &back, 1, 0, false, true, false, false);
    }
    // Advances the corona by one frame for view v. Visibility is passed in, so no scene is needed
    // to hide a glare. The return value, whether there is something to draw, goes to last_drawn.
    glare_corona step(glare* g, bool visible, int32_t v = 0)
    {
        glare_corona c{};
        last_drawn = glare_corona_step(g, v, &view, &g->position, visible, false, &c);
        return c;
    }

    glare_view view;
    bool last_drawn = false;
    gr_3d_outputs saved;
};

TEST_F(Glares, TheTableReadsItsOptionalBlocksAndFindsTypesInAnyCase)
{
    ASSERT_EQ(Glare_type_count, 2);
    EXPECT_EQ(Glare_table_count, 2);
    EXPECT_EQ(glare_type_find("LAMP"), 1);
    EXPECT_EQ(glare_type_find("none"), -1);
    const glare_type& plain = Glare_types[0];
    // A type without an optional block keeps GLARE_NO_BITMAP.
    EXPECT_EQ(plain.corona_bitmap, GLARE_NO_BITMAP);
    EXPECT_EQ(plain.volumetric_bitmap, GLARE_NO_BITMAP);
    const glare_type& lamp = Glare_types[1];
    // The table gives the full cone angle and the type keeps half of it: 40 becomes 20.
    EXPECT_FLOAT_EQ(lamp.half_cone, 20.0f);
    EXPECT_FLOAT_EQ(lamp.radius_distance, 0.5f);
    EXPECT_FLOAT_EQ(lamp.radius_scale, 2.0f);
    EXPECT_FLOAT_EQ(lamp.volumetric_length, 3.0f);
    // The table text has no alpha scale, so this is the default of 1.
    EXPECT_FLOAT_EQ(lamp.volumetric_alpha_scale, 1.0f);
    // Seventeen entries keep sixteen, and what follows the sixteenth is never read.
    std::string many = "#Glares\n";
    for (int i = 0; i < 17; ++i) many += "$Name: \"g" + std::to_string(i) + "\"\n$Light Color: {1, 2, 3}\n";
    glare_tbl_load_text((many + "garbage").c_str());
    EXPECT_EQ(Glare_type_count, 16);
    EXPECT_EQ(glare_type_find("g16"), -1);
}

TEST_F(Glares, ACoronaBitmapNeedsItsFiveFloats)
{
    // The corona block stops after the cone angle, so the first missing key is the intensity, and
    // the message has to name it.
    EXPECT_DEATH(glare_tbl_load_text("#Glares\n$Name: \"x\"\n$Light Color: {1, 2, 3}\n$Corona Bitmap: \"a.tga\"\n"
                                     "$Cone Angle: 3\n#End\n"),
                 "Intensity");
}

TEST_F(Glares, LevelTypesFillUpTo180AndTheLevelResetCutsThemBack)
{
    level_glare_type t{};
    t.color[0] = 9;
    // The start value differs from both a valid index and the -1 of a failed call, so a loop that
    // did not run would show.
    int32_t last = -2;
    for (int32_t i = Glare_type_count; i < GLARE_TYPE_MAX; ++i) last = glare_type_alloc(&t);
    EXPECT_EQ(last, GLARE_TYPE_MAX - 1);
    EXPECT_EQ(glare_type_alloc(&t), -1);
    EXPECT_EQ(Glare_types[GLARE_TYPE_MAX - 1].light_color.r, 9);
    glare_level_reset();
    EXPECT_EQ(Glare_type_count, 2);
    // After the reset the first free index is 2 again, right behind the two table types.
    EXPECT_EQ(glare_type_alloc(&t), 2);
}

TEST_F(Glares, CreationChecksTheTypeAndThePoolAndSetsTheFlags)
{
    const vector3 at = {0, 0, 5}, axis = {0, 0, -1};
    // Only types 0 and 1 exist. One past the end and -1 both give null, and neither call takes a
    // place in the pool.
    EXPECT_EQ(glare_create(&at, &axis, 2, 0, false, false, false, false), nullptr);
    EXPECT_EQ(glare_create(&at, &axis, -1, 0, false, false, false, false), nullptr);
    glare* g = glare_create(&at, &axis, 1, 0, false, true, true, true);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->flags, GLARE_ON | GLARE_UNOCCLUDED | GLARE_LIT_FACES | GLARE_NO_BLIND);
    EXPECT_EQ(glare_world_first(), g);
    glare* sky = glare_create(&at, &axis, 0, 0, true, false, false, false);
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->flags, GLARE_ON);
    EXPECT_EQ(glare_sky_first(), sky);
    // Sky glares are kept in a list of their own, so the world list still ends at g after the sky
    // glare is made.
    EXPECT_EQ(glare_list_next(g), nullptr);
    // Counting starts at 2 because g and the sky glare already hold two places. Once the pool is
    // full, creation gives null until a glare is freed.
    for (int32_t i = 2; i < GLARE_POOL_SIZE; ++i) ASSERT_NE(lamp_at(3.0f), nullptr);
    EXPECT_EQ(lamp_at(3.0f), nullptr);
    glare_free(g);
    EXPECT_NE(lamp_at(3.0f), nullptr);
    glare_level_reset();
    EXPECT_EQ(glare_pool_in_use(), 0);
    EXPECT_EQ(glare_world_first(), nullptr);
}

TEST_F(Glares, AVisibleCoronaHalvesTowardItsTargetAndAHiddenOneShrinksAway)
{
    glare* g = lamp_at(4.0f);
    const glare_corona first = step(g, true);
    ASSERT_TRUE(last_drawn);
    // Head-on at 4 units the alpha target is 1: 0.5, then 0.75.
    EXPECT_EQ(first.alpha, 127);
    // Half of 255 is 127.5, which is cut to the 127 checked above.
    EXPECT_NEAR(g->corona_alpha[0], 0.5f, 1e-5f);
    // Size target k (sqrt(d) x 0.5 - 0.5) x 2 = 1 with k = 1 on the axis.
    EXPECT_NEAR(first.size, 0.5f, 1e-5f);
    // The second step goes half of the remaining way to the target: from 0.5 toward 1 gives 0.75,
    // for alpha and size alike.
    step(g, true);
    EXPECT_NEAR(g->corona_alpha[0], 0.75f, 1e-5f);
    EXPECT_NEAR(g->corona_size[0], 0.75f, 1e-5f);
    // A hidden corona is still drawn while it fades. One step takes the alpha from 0.75 to 0.6,
    // which is 153 of 255, and the size from 0.75 to 0.45.
    const glare_corona hidden = step(g, false);
    EXPECT_TRUE(last_drawn);
    EXPECT_NEAR(g->corona_alpha[0], 0.6f, 1e-5f);
    EXPECT_NEAR(g->corona_size[0], 0.45f, 1e-5f);
    EXPECT_EQ(hidden.alpha, 153);
    // The frame limit keeps the loop from running forever if the fade does not end. Both values
    // must reach exactly zero, since approaching it would keep the corona drawn.
    int frames = 0;
    while (last_drawn && frames < 20) step(g, false), ++frames;
    EXPECT_EQ(g->corona_alpha[0], 0.0f);
    EXPECT_EQ(g->corona_size[0], 0.0f);
    EXPECT_LT(frames, 10);
    // Once gone it stays gone while hidden.
    step(g, false);
    EXPECT_FALSE(last_drawn);
}

TEST_F(Glares, TheFarBandFadesLinearlyInTheSquaredDistance)
{
    // The band runs from a squared distance of 320 (17.8885 units) to 400 (20 units). At 18.9737
    // units the square is 360, so the fade is (400 - 360) / 80 = 0.5.
    struct band {
        float z;
        float fade;
    } cases[] = {{10.0f, 1.0f}, {17.8885f, 1.0f}, {18.9737f, 0.5f}, {20.0f, 0.0f}, {25.0f, 0.0f}};
    for (const band& c : cases) {
        // Frees the glare of the previous case, so that each distance starts from a new one.
        glare_level_reset();
        glare* g = lamp_at(c.z);
        g->corona_alpha[0] = 1.0f;  // a steady state: the new alpha stays 1
        const glare_corona out = step(g, true);
        EXPECT_NEAR(out.alpha, 255.0f * c.fade, 2.0f) << c.z;
    }
}

TEST_F(Glares, BlindingTintsCloseUpUnlessTheGlareIsFlaggedOrBlack)
{
    struct blind_case {
        bool no_blind;
        uint8_t r, g, b;
        bool blinds;
    } cases[] = {{false, 255, 220, 170, true}, {true, 255, 220, 170, false}, {false, 0, 0, 0, false}};
    for (const blind_case& c : cases) {
        glare_level_reset();
        const vector3 at = {0, 0, 2}, back = {0, 0, -1};
        // The colour is written to the shared type, not to the glare, so it would affect other
        // lamps too. The table is loaded again below before the last check.
        Glare_types[1].light_color = {c.r, c.g, c.b, 255};
        glare* g = glare_create(&at, &back, 1, 0, false, true, false, c.no_blind);
        const glare_corona out = step(g, true);
        EXPECT_EQ(out.blind > 0, c.blinds) << int(c.r) << " " << c.no_blind;
    }
    // Beyond 12 units nothing blinds.
    load_table();
    // At 13 units the lamp is still well inside the range of 20, so the zero comes from the
    // blinding limit and not from the range.
    glare* far = lamp_at(13.0f);
    EXPECT_EQ(step(far, true).blind, 0);
}

TEST_F(Glares, TwoViewsFadeIndependentlyAndACameraOnTheGlareStaysFinite)
{
    // Each view has its own alpha and size in the glare. Two steps in view 0 give 0.75, one step
    // in view 1 gives 0.5, and view 2 stays at 0.
    glare* g = lamp_at(4.0f);
    step(g, true, 0);
    step(g, true, 0);
    step(g, true, 1);
    EXPECT_NEAR(g->corona_alpha[0], 0.75f, 1e-5f);
    EXPECT_NEAR(g->corona_alpha[1], 0.5f, 1e-5f);
    EXPECT_EQ(g->corona_alpha[2], 0.0f);
    // At distance zero the direction to the camera has no length, and dividing by that length
    // would give values that are not finite. Stored in the glare, they would carry over into the
    // following frames.
    glare* on_camera = lamp_at(0.0f);
    const glare_corona c = step(on_camera, true);
    EXPECT_TRUE(std::isfinite(on_camera->corona_alpha[0]));
    EXPECT_TRUE(std::isfinite(on_camera->corona_size[0]));
    EXPECT_GE(c.alpha, 0);
    EXPECT_LE(c.alpha, 255);
}

TEST_F(Glares, OffAxisTheCoronaDimsPastTheHalfCone)
{
    // Seen 30 degrees off the lamp's axis (half cone 20): alpha target x (1 - 10 x 0.1) = 0.
    const vector3 at = {0, 0, 4};
    // 0.5235988 radians is 30 degrees, which is 10 past the half cone. The size target drops from
    // 1 to 0.5, and the first step covers half of that, 0.25.
    const vector3 axis = {std::sin(0.5235988f), 0, -std::cos(0.5235988f)};
    glare* g = glare_create(&at, &axis, 1, 0, false, true, false, false);
    step(g, true);
    EXPECT_NEAR(g->corona_alpha[0], 0.0f, 1e-4f);
    EXPECT_NEAR(g->corona_size[0], 0.25f, 1e-4f);  // size target x (1 - 10 x 0.05)
}

TEST_F(Glares, BeamsShowFromTheSideAndFadeTowardTheAxis)
{
    // The expected values fit (a - 20) / 25, limited to 1 and then moved from -1..1 to 0..1. At 0
    // degrees this is -0.8 and gives 0.1, so a beam seen end-on is faint but not gone.
    glare* g = lamp_at(4.0f);
    const vector3 on_axis = {0, 0, 0}, side = {4, 0, 4}, behind = {0, 0, 8};
    EXPECT_NEAR(glare_beam_alpha(g, &on_axis), 0.1f, 1e-6f);         // a = 0: (-0.8 + 1) / 2
    EXPECT_NEAR(glare_beam_alpha(g, &side), 1.0f, 1e-6f);            // a = 90: clamp(2.8, 1) -> 1
    EXPECT_NEAR(glare_beam_alpha(g, &behind), 1.0f, 1e-6f);          // a clamped at 90
    g->type->volumetric_alpha_scale = 0.5f;
    EXPECT_NEAR(glare_beam_alpha(g, &side), 0.5f, 1e-6f);
    // The scale belongs to the shared type, so it is set back before the next value is checked.
    g->type->volumetric_alpha_scale = 1.0f;
    // On the half cone's edge: (0 + 1) / 2.
    const vector3 near_cone = {4.0f * std::tan(20.0f * 0.01745329f), 0, 0};
    EXPECT_NEAR(glare_beam_alpha(g, &near_cone), 0.5f, 1e-4f);
}

TEST_F(Glares, SkyGlaresKeepTheirPlaceRelativeToTheViewer)
{
    const vector3 at = {1, 2, 10}, back = {0, 0, -1};
    glare* sky = glare_create(&at, &back, 1, 0, true, true, false, false);
    ASSERT_NE(sky, nullptr);
    gr_view.camera_copy = {5, 0, 0};
    matrix_identity(&gr_view.orient_copy);
    // With no planes set, there is nothing to cull the glare against.
    gr_view.plane_count = 0;
    glare_render_all();
    ASSERT_EQ(Sprites.size(), 1u);
    // No sky room: the box centre is the origin, so the sprite sits at camera + position.
    EXPECT_FLOAT_EQ(Sprites[0].at.x, 6.0f);
    EXPECT_FLOAT_EQ(Sprites[0].at.y, 2.0f);
    EXPECT_FLOAT_EQ(Sprites[0].at.z, 10.0f);
    Sprites.clear();
    // The switch stops the drawing but leaves the glare in its list. SetUp turns it off again for
    // the next test.
    Disable_glares = true;
    glare_render_all();
    EXPECT_TRUE(Sprites.empty());
}

TEST_F(Glares, WeaponFlashesFoldTheAngleAndDrawNothingWhilePaused)
{
    const glare_type& lamp = Glare_types[1];
    const vector3 at = {0, 0, 4}, toward = {0, 0, -1}, away = {0, 0, 1};
    glare_flash front{}, back{};
    // A flash look keeps no state from frame to frame, so it is at full alpha at once, where a
    // corona would need several steps.
    glare_flash_look(&lamp, &view, &at, &toward, &front);
    glare_flash_look(&lamp, &view, &at, &away, &back);
    // Facing away folds 180 degrees to 0: the same look.
    EXPECT_EQ(front.alpha, back.alpha);
    EXPECT_FLOAT_EQ(front.size, back.size);
    EXPECT_EQ(front.alpha, 255);
    EXPECT_FLOAT_EQ(front.size, 2.0f);  // k x radius scale, no distance term
    gr_view.camera_copy = {0, 0, 0};
    matrix_identity(&gr_view.orient_copy);
    matrix3 orient;
    matrix_identity(&orient);
    // One call draws both parts of the lamp: a sprite for the corona and a strip for the beam. The
    // identity orientation points away from the camera, and the folded angle still shows it.
    glare_render_one(1, &at, &orient, 0.0f);
    EXPECT_EQ(Sprites.size(), 1u);
    EXPECT_EQ(Strip_colors.size(), 1u);
    Sprites.clear();
    gameplay_pause(0);
    glare_render_one(1, &at, &orient, 0.0f);
    // The pause is global, so it is lifted before the check and cannot reach later tests.
    gameplay_unpause(true);
    EXPECT_TRUE(Sprites.empty());
}

TEST(ScreenFlash, TheHigherAlphaWinsAndTheFlashDecaysWithFrameTime)
{
    player p{};
    player_add_screen_flash(&p, 10, 20, 30, 100);
    // An alpha of 50 is below the current 100, so the whole request is dropped, colour included.
    // The colours are not mixed.
    player_add_screen_flash(&p, 200, 0, 0, 50);
    EXPECT_EQ(p.screen_flash_alpha, 100);
    EXPECT_EQ(p.screen_flash_color.r, 10);
    // 300 beats 100, so its colour takes over, and the alpha is held at 255.
    player_add_screen_flash(&p, 200, 0, 0, 300);
    EXPECT_EQ(p.screen_flash_alpha, 255);
    EXPECT_EQ(p.screen_flash_color.r, 200);
    const float saved = Frametime;
    // The flash loses 170 a second, so half a second takes 85 off. The two seconds after that
    // would take 340 from the remaining 170, and the alpha stops at 0.
    Frametime = 0.5f;
    player_draw_screen_flash(&p);
    EXPECT_EQ(p.screen_flash_alpha, 255 - 85);
    Frametime = 2.0f;
    player_draw_screen_flash(&p);
    EXPECT_EQ(p.screen_flash_alpha, 0);
    // At 500 frames a second a frame's share is 0.34: the flash still fades at 170 a second.
    player* const was = Local_players[0];
    Local_players[0] = &p;
    player_add_screen_flash(&p, 1, 2, 3, 170);
    Frametime = 0.002f;
    // 250 frames of 0.002 seconds make half a second, so 85 of the 170 must go. Rounding each
    // frame's 0.34 to a whole number would lose either nothing or far too much, so the fraction
    // has to carry over.
    for (int frame = 0; frame < 250; ++frame) player_draw_screen_flash(&p);
    EXPECT_NEAR(p.screen_flash_alpha, 85, 1);
    Local_players[0] = was;
    Frametime = saved;
}

}  // namespace

TEST(GlareStatistics, TheOverlayLineSharesTheFrameAndStartsTheCountersAgain)
{
    // The percentage is the glare cycles as a share of the frame's total: 250 of 1000 gives 25%.
    // The last case needs 64-bit arithmetic throughout.
    struct when {
        int32_t count;
        int64_t cycles, total;
        const char* line;
    } cases[] = {
        {3, 250, 1000, "(GLARES: 3x/25%)\n"},
        {0, 0, 0, "(GLARES: 0x/0%)\n"},            // an empty frame divides by 1
        {164, 5000000000LL, 10000000000LL, "(GLARES: 164x/50%)\n"},  // past 32 bits
    };
    for (const when& w : cases) {
        SCOPED_TRACE(w.line);
        Glare_stat_count = w.count;
        Glare_stat_cycles = w.cycles;
        char line[64];
        glare_stats_take(w.total, line, sizeof line);
        EXPECT_STREQ(line, w.line);
        // Taking the line also clears both counters, so every call reports just what was counted
        // since the one before.
        EXPECT_EQ(Glare_stat_count, 0);
        EXPECT_EQ(Glare_stat_cycles, 0);
    }
}
