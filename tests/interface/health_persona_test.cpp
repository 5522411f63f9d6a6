// The health display (indicators, panel, kit bar) and the talking heads of hud_personas.tbl.
#include "tests/support/cutscene_playing.h"
#include "multiplayer/match_settings.h"
#include "tests/interface/hud_fixture.h"

#include "entities/entity.h"
#include "gameplay/game_table.h"
#include "gameplay/ingame_frame.h"
#include "graphics/gr_d3d_texture.h"
#include "graphics/gr_view.h"
#include "models/animation.h"
#include "objects/item.h"
#include "platform/d3d8/d3d8_test.h"
#include "tests/models/models_fixture.h"
#include "world/fast_renderer.h"

namespace {

using HealthDisplay = hud_fixture;

// The flag bits are the input and the four times the state: a step sets the time of each flagged
// side to 1 and takes Frametime off the others, so at 0.25 s a frame an indicator lasts four
// steps.
TEST_F(HealthDisplay, AHitWithoutDirectionLightsAllFourAndEachFadesInASecond)
{
    p->flags |= PF_PLAYER_HIT_ALL;
    Frametime = 0.25f;
    hud_damage_indicator_step(p);
    // A side hit in this step stays at the full 1.0, since the fade does not touch it until the
    // next step.
    for (float v : p->hit_indicator_times) EXPECT_EQ(v, 1.0f);
    EXPECT_FALSE(p->flags & PF_PLAYER_HIT_ALL) << "the bits are cleared";
    p->flags |= PF_PLAYER_HIT_LEFT;
    hud_damage_indicator_step(p);
    // Index 0 had no new hit and falls from 1.0 to 0.75, while index 1, the left, is set back to
    // 1.0 in the same step.
    EXPECT_EQ(p->hit_indicator_times[0], 0.75f);
    EXPECT_EQ(p->hit_indicator_times[1], 1.0f) << "a new hit on the left";
    // Four steps take the left from 1.0 to exactly 0. Index 0 gets there from 0.75 in three, so
    // the fourth would make it -0.25 if the time were not held at 0.
    for (int i = 0; i < 4; ++i) hud_damage_indicator_step(p);
    for (float v : p->hit_indicator_times) EXPECT_EQ(v, 0.0f) << "stops at 0";
}

TEST_F(HealthDisplay, IndicatorsSitAtTheirEdgesLargerInFullScreen)
{
    p->hit_indicator_times[0] = 1.0f;  // front: top edge
    p->hit_indicator_times[2] = 0.5f;  // back: bottom edge, flipped
    hud_draw_damage_indicators(p);
    const auto hor = hud_test::of("damage_hor.tga");
    ASSERT_EQ(hor.size(), 2u);
    EXPECT_EQ(hor[0].y, 0);
    // The 128 units of the 512-wide layout are doubled and scaled to 640 pixels: 2 * 640 * 128 /
    // 512 = 320.
    EXPECT_EQ(hor[0].w, 2 * 640 * 128 / 512);
    EXPECT_EQ(hor[0].colour.a, 255);
    EXPECT_EQ(hor[0].colour.r, 158);
    EXPECT_EQ(hor[1].y + hor[1].h, 480);
    EXPECT_TRUE(hor[1].flip_y);
    // The time is the opacity: 0.5 * 255 = 127.5, cut to 127.
    EXPECT_EQ(hor[1].colour.a, 127);
    // Without this the search below would also find the two full-screen draws.
    clear_drawn();
    Multiplayer_active = 1;
    multi_settings.num_players = 2;
    p->local_index = 1;
    hud_draw_damage_indicators(p);
    const auto split = hud_test::of("damage_hor.tga");
    ASSERT_EQ(split.size(), 2u);
    // In a split view the factor is 1.5 in place of 2, which gives 240 pixels. The division by 2
    // comes last, so the integer arithmetic loses nothing.
    EXPECT_EQ(split[0].w, 3 * 640 * 128 / 512 / 2);
    EXPECT_EQ(split[0].colour.r, 225) << "the second view's colour";
    // The match settings are globals that outlive the test, so they are put back by hand.
    p->local_index = 0;
    multi_settings.num_players = 1;
    Multiplayer_active = 0;
}

TEST_F(HealthDisplay, ThePanelFillsWithLifeOrAirAndTheKitsHeld)
{
    const int32_t kit = item_health_kit_type();
    ASSERT_GE(kit, 0);
    player_add_item(p, kit, 2, true);
    // Half a bar: the fill expected below is 0.5, which makes the maximum life of this player 100.
    e->head.life = 50.0f;
    hud_draw_sp_health(p);
    ASSERT_EQ(hud_test::Polys.size(), 1u);
    EXPECT_EQ(hud_test::Poly_bitmaps[0], bm_find("Health_bar.tga"));
    // Vertex 1 is on the right edge of the fill. Its u stops at the fill fraction, so the texture
    // is cut off and not squeezed into the shorter bar.
    EXPECT_NEAR(hud_test::Polys[0][1].u, 0.5f, 1e-6f) << "texture to the fill fraction";
    const float left = hud_test::Polys[0][0].sx, right = hud_test::Polys[0][1].sx;
    // The full bar is 81 layout units wide, so half of it is 81 * 0.5 * 640 / 512 = 50.6 pixels.
    // The tolerance of one pixel allows for rounding.
    EXPECT_NEAR(right - left, 81.0f * 0.5f * 640.0f / 512.0f, 1.0f);
    ASSERT_EQ(hud_test::count_of("Health_bg2.tga"), 1);
    ASSERT_EQ(hud_test::count_of("Health_bg.tga"), 1);
    EXPECT_EQ(hud_test::of("Health_bg2.tga")[0].x, 16 * 640 / 512) << "bottom left";
    const auto kits = hud_test::of("Healthkit_bar.tga");
    ASSERT_EQ(kits.size(), 1u);
    int32_t w = 0, h = 0;
    bm_get_size(bm_find("Healthkit_bar.tga"), &w, &h);
    const int32_t max = item_type_max_inventory(kit);
    // The kit bar shows the held share of its width, rounded down to a multiple of the maximum.
    // With a bitmap 50 wide and a maximum of 4, two kits give 25, cut to 24, and 24 * 640 / 512
    // draws 30 pixels.
    int32_t cut = 2 * w / max;
    cut -= cut % max;
    EXPECT_EQ(kits[0].w, cut * 640 / 512);

    clear_drawn();
    e->entity_flags |= EF_EYE_UNDER_LIQUID;
    const float drowning = Game_table.drowning_start_seconds;
    // A known limit makes the air fraction predictable: 2000 ms left of 8 s is 0.25. The old value
    // is put back below because the game table is shared.
    Game_table.drowning_start_seconds = 8.0f;
    timestamp_set(p->drown_time, 2000);
    hud_draw_sp_health(p);
    ASSERT_EQ(hud_test::Polys.size(), 1u);
    EXPECT_EQ(hud_test::Poly_bitmaps[0], bm_find("Health_bar_o2.tga")) << "the air bar underwater";
    // The tolerance is wider than for life because this fraction comes from a timestamp.
    EXPECT_NEAR(hud_test::Polys[0][1].u, 0.25f, 0.01f);
    Game_table.drowning_start_seconds = drowning;

    clear_drawn();
    // With the eye out of the liquid the panel goes back to life, which the next case needs.
    e->entity_flags &= ~EF_EYE_UNDER_LIQUID;
    // A maximum of 0 cannot be divided by, and the life of 200 must not turn into a full bar: no
    // polygon is drawn at all.
    e->max_life[0] = 0.0f;
    e->head.life = 200.0f;
    // With no kits held the kit bar is left out entirely, where two kits drew one above.
    player_clear_inventory(p);
    hud_draw_sp_health(p);
    EXPECT_TRUE(hud_test::Polys.empty()) << "no maximum life: an empty bar";
    EXPECT_EQ(hud_test::count_of("Healthkit_bar.tga"), 0);
}

// A gun of no hand-held family, as the vehicle guns are.
struct vehicle_gun : gun {
    // Saying no to each class leaves weapon_type as the one thing that can keep the panel up.
    bool gun_class_has_flag(int32_t) const override { return false; }
};

// The panel depends on the current gun in two ways: its class flag, which the pistol has, or the
// weapon type WT_FP_TURRET, which passes without the flag.
TEST_F(HealthDisplay, AnyOtherGunThanAHandHeldOneHidesThePanel)
{
    vehicle_gun mounted;
    mounted.weapon_type = WT_TURRET_GUN;
    e->current_gun = &mounted;
    hud_draw_sp_health(p);
    EXPECT_EQ(hud_test::count_of("Health_bg.tga"), 0);
    mounted.weapon_type = WT_FP_TURRET;
    hud_draw_sp_health(p);
    // The drawn list was not cleared after the first gun, but that one added nothing, so the count
    // of 1 belongs to this draw.
    EXPECT_EQ(hud_test::count_of("Health_bg.tga"), 1) << "the first-person turret keeps the panel";
    clear_drawn();
    // This also takes the stack object out of the entity, so that free_guns below finds a gun that
    // came from gun_alloc.
    e->current_gun = gun_alloc(WT_GLOCK, e->head.handle, -1, false, -1);
    ASSERT_TRUE(e->current_gun->gun_class_has_flag(GUN_CLASS_PERSONAL)) << "the pistol is hand-held";
    hud_draw_sp_health(p);
    EXPECT_EQ(hud_test::count_of("Health_bg.tga"), 1);
    free_guns(e);
}

using HudPersona = hud_fixture;

TEST_F(HudPersona, TheTableHoldsTenAndTheNamesAreFoundWithoutCase)
{
    std::vector<kit_hud_persona> many;
    // Eleven blocks, p0 to p10, are one more than the table holds. The first has a display name
    // and the rest leave it empty.
    for (int i = 0; i < 11; ++i) many.push_back({"p" + std::to_string(i), i == 0 ? "Shown" : "", "m.zqc", "s"});
    add_text("hud_personas.tbl", kit_hud_personas_text(many));
    hud_load_personas();
    EXPECT_EQ(hud_persona_count(), HUD_MAX_PERSONAS);
    // The index is the place in the file, counted from 0, and the capital P does not matter.
    EXPECT_EQ(hud_find_persona("P3"), 3);
    EXPECT_EQ(hud_find_persona("p10"), -1) << "the eleventh block is not read";
    EXPECT_EQ(hud_find_persona(nullptr), -1);
    // A name of 20 characters is refused. Loading then ends the program, so EXPECT_EXIT runs it in
    // a child process and looks for the table's name in the error output.
    add_text("hud_personas.tbl", kit_hud_personas_text({{"much_too_long_a_name", "", "m.zqc", "s"}}));
    EXPECT_EXIT(hud_load_personas(), testing::ExitedWithCode(1), "hud_personas.tbl");
}

TEST_F(HudPersona, AMessagePlaysForFiveSecondsWithoutSoundAndEndsInTheBox)
{
    // A persona index of -1 starts nobody speaking. The call returns -1 and leaves a complaint as
    // the current message text.
    EXPECT_EQ(hud_play_persona_message("hello", -1, -1, nullptr), -1);
    EXPECT_STREQ(hud_current_message_text(p), "Asked to play message an undefined persona type");
    const int32_t control = hud_find_persona("control");
    ASSERT_EQ(control, 0);
    hud_play_persona_message("Come in.", control, -1, nullptr);
    EXPECT_EQ(hud_speaking_persona(), control);
    // The recording fixture has no device, so this leaves Gr_head_rendered unset and the box draw
    // after it has nothing to show.
    hud_render_persona_head(e);
    hud_draw_persona_box(p);
    EXPECT_EQ(hud_test::count_of("Message_BG.tga"), 0) << "no device: no head, and no box without one";
    Gr_head_rendered = 1;  // as a head drawn into its target leaves it
    hud_draw_persona_box(p);
    EXPECT_EQ(hud_test::count_of("Message_BG.tga"), 1);
    // The two advances stand on either side of the limit: 4990 ms is still inside the 5000, and
    // 5010 ms is past it. The box is drawn after each, before the speaker is asked for.
    advance(4990);
    hud_draw_persona_box(p);
    EXPECT_EQ(hud_speaking_persona(), control);
    advance(20);
    hud_draw_persona_box(p);
    EXPECT_EQ(hud_speaking_persona(), -1) << "5 s without a sound";

    hud_play_persona_message("again", control, -1, nullptr);
    hud_stop_persona_message();
    EXPECT_EQ(hud_speaking_persona(), -1);
    // The message is started again because the stop above ended it, and the reset needs a speaker
    // to silence.
    hud_play_persona_message("again", control, -1, nullptr);
    hud_level_reset();
    EXPECT_EQ(hud_speaking_persona(), -1) << "the level reset ends it";
}

TEST_F(HudPersona, TheDisplayOptionRefusesMessagesOutsideTraining)
{
    // Option 8 at 0 turns the message away with -1 before a speaker is set.
    p->settings.options[8] = 0;
    EXPECT_EQ(hud_play_persona_message("no", 0, -1, nullptr), -1);
    EXPECT_EQ(hud_speaking_persona(), -1);
    e->entity_flags |= EF_DEAD;
    // The option is on again, so the refusal that follows can come from EF_DEAD alone.
    p->settings.options[8] = 1;
    hud_play_persona_message("no", 0, -1, nullptr);
    EXPECT_EQ(hud_speaking_persona(), -1) << "a dead player hears nothing";
}

// A talking head on a real device: a one-bone character whose face is a 0.2 m square at the
// origin, and personas of it looking at the face from 1 m in front, from 0.1 m lower, and away.
kit_mesh face_square() { return kit_square_character("head", "face_skin.tga", 0.1f); }

// Here the heads go through a device, and the tests read pixels back from the head target or the
// screen. SetUp writes the files, runs the loaders over them and then makes the player.
struct HudHead : in_game_player_on<mesh_fixture> {
    void SetUp() override
    {
        in_game_player_on<mesh_fixture>::SetUp();
        test_cutscene_playing(false);
        Level_far_clip = 275.0f;
        gr_screen.aspect = 1.0f;
        bm_shutdown();
        // The handle belongs to the bitmap table that was just shut down, so it is dropped with
        // it, here and in TearDown. Otherwise it would name a bitmap that is gone.
        Gr_head_bitmap = -1;

        kit_skeleton face{"face", {kit_skeleton_group{"", {{"idle", "face_idle.mvf", {}}}, {{"talk", "face_talk.mvf", 1.0f, ""}}}}};
        const std::string skeletons = kit_skeleton_table_text({face});
        add_loose("skeleton.tbl", std::vector<uint8_t>(skeletons.begin(), skeletons.end()));
        // Both animations are still, so the face stays in the same place whichever one plays and
        // the pixel checks hold.
        add_loose("face_idle.zqa", kit_anim_bytes(kit_still_anim()));
        add_loose("face_talk.zqa", kit_anim_bytes(kit_still_anim()));
        // The loaders read the files added above, so the skeleton table and the animations have to
        // be in place first.
        anim_init();
        anim_load("face_idle", nullptr);
        anim_load("face_talk", nullptr);
        character_init();
        add_loose("face.zqc", kit_mesh_bytes(face_square()));
        kit_hud_persona control{"Control", "", "face.zqc", "face"};
        // The three personas share mesh and skeleton and differ in the camera alone, so a
        // different picture can come from nothing else.
        kit_hud_persona away = control, below = control;
        away.name = "Away";
        away.camera_dir[2] = -1.0f;
        below.name = "Below";
        below.camera_pos[1] = -0.1f;
        const std::string personas = kit_hud_personas_text({control, away, below});
        add_loose("hud_personas.tbl", std::vector<uint8_t>(personas.begin(), personas.end()));
        hud_load_personas();
        e = body({0, 0, 0});
        p = main_with(e);
        // Starts the test with nobody speaking.
        hud_level_reset();
    }
    void TearDown() override
    {
        hud_level_reset();
        Gr_head_animate = 0;
        bm_shutdown();
        Gr_head_bitmap = -1;
        in_game_player_on<mesh_fixture>::TearDown();
    }

    // The head target's pixels, A8R8G8B8 by rows.
    std::vector<uint32_t> head_pixels()
    {
        d3d8_texture* t = gr_d3d_texture_of(Gr_head_bitmap, 0);
        const int32_t n = Gr_head_target_size;
        std::vector<uint32_t> out;
        d3d_locked_rect locked;
        // A missing texture or a failed lock gives an empty vector, so callers check the size
        // before they index it.
        if (t == nullptr || d3d8_texture_lock_rect(t, 0, &locked, nullptr, 0) != D3D_OK) return out;
        // Rows are stepped by the pitch, which counts bytes and may be longer than n pixels. With
        // a pitch of 256, row 2 and column 3 are at 2 * 64 + 3 = 131.
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < n; ++x)
                out.push_back(static_cast<const uint32_t*>(locked.bits)[y * (locked.pitch / 4) + x]);
        d3d8_texture_unlock_rect(t, 0);
        return out;
    }
    // Alpha is masked out, so opaque black 0xFF000000 counts as unlit just as 0 does.
    static bool lit(uint32_t argb) { return (argb & 0xFFFFFFu) != 0; }
    // The middle pixel shows the face; the four corners are the clear colour.
    ::testing::AssertionResult face_in_the_middle()
    {
        const std::vector<uint32_t> px = head_pixels();
        const int32_t n = Gr_head_target_size;
        if (px.size() != static_cast<size_t>(n * n)) return ::testing::AssertionFailure() << "no head target";
        // For a 64-pixel target this is index 32 * 64 + 32 = 2080, and the corners below are 0,
        // 63, 4032 and 4095.
        const uint32_t middle = px[(n / 2) * n + n / 2];
        if (!lit(middle)) return ::testing::AssertionFailure() << "the middle is black";
        // The corners are compared with 0 in full, alpha included, so a corner painted opaque
        // black fails too.
        for (uint32_t corner : {px[0], px[n - 1], px[(n - 1) * n], px[n * n - 1]})
            if (corner != 0) return ::testing::AssertionFailure() << std::hex << "a corner is " << corner;
        return ::testing::AssertionSuccess();
    }
    // Paints the head target over, as something else drawn there would.
    void paint_target(uint32_t argb)
    {
        d3d8_device* device = gr_d3d_device.device;
        d3d8_surface *back = nullptr, *level = nullptr;
        // Both getters add a reference to the surface they return, hence the two releases at the
        // end. The screen is made the target again before its reference is given up.
        d3d8_device_get_render_target(device, &back);
        d3d8_texture_get_surface_level(gr_d3d_texture_of(Gr_head_bitmap, 0), 0, &level);
        d3d8_device_set_render_target(device, level, nullptr);
        d3d8_device_clear(device, 0, nullptr, D3DCLEAR_TARGET, argb, 1.0f, 0);
        d3d8_device_set_render_target(device, back, nullptr);
        d3d8_surface_release(back);
        d3d8_surface_release(level);
    }
};

TEST_F(HudHead, TheSpeakersFaceFillsTheMiddleOfTheTargetAtEachSize)
{
    const uint32_t saved = gr_detail_get(GR_DETAIL_HUD_HEAD_RESOLUTION);
    for (uint32_t resolution : {0u, 1u, 2u}) {
        SCOPED_TRACE(resolution);
        gr_detail_set(GR_DETAIL_HUD_HEAD_RESOLUTION, resolution);
        // The new resolution takes effect with the reset, giving 64, 128 and 256 pixels for 0, 1
        // and 2. The restore after the loop needs the same pair of calls.
        gr_head_target_reset();
        ASSERT_EQ(Gr_head_target_size, 64 << resolution);
        hud_play_persona_message("Come in.", hud_find_persona("Control"), -1, nullptr);
        ASSERT_EQ(hud_speaking_persona(), hud_find_persona("Control"));
        hud_render_persona_head(e);
        EXPECT_EQ(Gr_head_rendered, 1);
        EXPECT_TRUE(face_in_the_middle());
    }
    gr_detail_set(GR_DETAIL_HUD_HEAD_RESOLUTION, saved);
    gr_head_target_reset();

    // From a camera lower down the face is in the upper half, as the screen shows it.
    hud_play_persona_message("Up here.", hud_find_persona("Below"), -1, nullptr);
    hud_render_persona_head(e);
    std::vector<uint32_t> px = head_pixels();
    const int32_t n = Gr_head_target_size;
    ASSERT_EQ(px.size(), static_cast<size_t>(n * n));
    // The samples lie at 3/10 and 7/10 of the height in the middle column: rows 19 and 44 of a
    // 64-pixel target. A picture upside down would swap the two results.
    EXPECT_TRUE(lit(px[(n * 3 / 10) * n + n / 2])) << "the upper middle";
    EXPECT_FALSE(lit(px[(n * 7 / 10) * n + n / 2])) << "the lower middle";

    // Its own camera turned away, the persona sees nothing of the face.
    hud_play_persona_message("Over here.", hud_find_persona("Away"), -1, nullptr);
    hud_render_persona_head(e);
    EXPECT_EQ(Gr_head_rendered, 1);
    px = head_pixels();
    // An empty vector would also count 0 lit pixels, so a failed read has to be ruled out first.
    ASSERT_FALSE(px.empty());
    EXPECT_EQ(std::count_if(px.begin(), px.end(), lit), 0);
}

TEST_F(HudHead, TheBoxPutsTheDrawnHeadOnTheScreen)
{
    d3d8_device* device = gr_d3d_device.device;
    Hud_positions[10] = {14, 14};
    // A white tint leaves the colours of the head as they are.
    Hud_tint = {255, 255, 255, 255};
    gr_set_2d_area(640, 480);
    gr_reset_clip();
    d3d8_device_clear(device, 0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    hud_play_persona_message("Up here.", hud_find_persona("Below"), -1, nullptr);
    hud_draw_persona_box(p);
    // Drawing is batched, so it must be flushed before the back buffer is read.
    gr_d3d_flush();
    EXPECT_EQ(d3d8_test_read_back_buffer(device, 62, 39), 0xFF000000u) << "a box before the head is drawn";
    hud_render_persona_head(e);
    hud_draw_persona_box(p);
    gr_d3d_flush();
    // The 72 x 76 head at (14, 14) of the 512 x 448 screen: (17, 15) to (107, 96) of 640 x 480,
    // the face in its upper half, upright.
    EXPECT_TRUE(lit(d3d8_test_read_back_buffer(device, 62, 39))) << "the face in the upper middle of the box";
    EXPECT_EQ(d3d8_test_read_back_buffer(device, 62, 72), 0xFF000000u) << "the lower middle of the box";
    EXPECT_EQ(d3d8_test_read_back_buffer(device, 20, 18), 0xFF000000u) << "the target's black corner";
    EXPECT_EQ(d3d8_test_read_back_buffer(device, 200, 39), 0xFF000000u) << "nothing right of the box";
}

TEST_F(HudHead, TheSameSpeakerIsDrawnAgainOnlyWhenHeadsAnimate)
{
    const int32_t control = hud_find_persona("Control");
    Gr_head_animate = 0;
    hud_play_persona_message("One.", control, -1, nullptr);
    hud_render_persona_head(e);
    ASSERT_TRUE(face_in_the_middle());
    // Blue marks the target: a new drawing would clear the corner to 0, so a corner still blue
    // means the head was not drawn.
    paint_target(0xFF0000FFu);
    hud_play_persona_message("Two.", control, -1, nullptr);
    hud_render_persona_head(e);
    EXPECT_EQ(head_pixels()[0], 0xFF0000FFu) << "drawn again for the same persona";

    Gr_head_animate = 1;
    hud_render_persona_head(e);
    EXPECT_TRUE(face_in_the_middle());

    // Out of play, or with nobody speaking, nothing is drawn.
    Gr_head_animate = 1;
    // The animated draw above removed the blue, so it is painted again. Gr_head_animate stays on,
    // so an unchanged speaker cannot be the reason why nothing is drawn below.
    paint_target(0xFF0000FFu);
    hud_test::in_state(GS_MAIN_MENU);
    hud_render_persona_head(e);
    EXPECT_EQ(head_pixels()[0], 0xFF0000FFu);
    // Back in play, so that the missing speaker is the sole reason in the second case.
    hud_test::in_state(GS_IN_GAME);
    hud_stop_persona_message();
    hud_render_persona_head(e);
    EXPECT_EQ(head_pixels()[0], 0xFF0000FFu);
}

TEST_F(HudHead, TheFramesPrePassDrawsTheHeadUnlessACutScenePlays)
{
    hud_play_persona_message("Come in.", hud_find_persona("Control"), -1, nullptr);
    paint_target(0xFF0000FFu);
    test_cutscene_playing(true);
    gameplay_render_prepass();
    EXPECT_EQ(head_pixels()[0], 0xFF0000FFu) << "drawn under a cut-scene";
    test_cutscene_playing(false);
    gameplay_render_prepass();
    EXPECT_TRUE(face_in_the_middle());
    // The head has its own smaller target, so a clip left over from it would be narrower than 640.
    EXPECT_EQ(gr_clip_width(), 640) << "the pre-pass leaves the whole screen as the clip";
}

TEST_F(HudHead, TheWorldViewAndTheScreenAreAsTheyWereAfterTheHead)
{
    d3d8_device* device = gr_d3d_device.device;
    gr_reset_clip();
    matrix3 orient;
    const vector3 forward = {1, 0, 1}, at = {5, 2, -3};
    matrix_from_forward(&orient, &forward);
    // A turned and shifted camera with a field of view of 70 makes a leftover of the head's own
    // camera show up in the comparisons.
    gr_setup_3d(&orient, &at, 70.0f, true, 1, false, false);
    d3d8_device_clear(device, 0, nullptr, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0);
    const gr_view_state before = gr_view;
    d3d_matrix view_before, projection_before;
    d3d8_device_get_transform(device, D3DTS_VIEW, &view_before);
    d3d8_device_get_transform(device, D3DTS_PROJECTION, &projection_before);

    hud_play_persona_message("Come in.", hud_find_persona("Control"), -1, nullptr);
    hud_render_persona_head(e);
    // The comparisons below would pass trivially if no head had been drawn.
    ASSERT_TRUE(face_in_the_middle());

    // The bytes are compared, so the view must come back exactly, without even a rounding
    // difference.
    EXPECT_EQ(std::memcmp(&gr_view.camera_copy, &before.camera_copy, sizeof before.camera_copy), 0);
    EXPECT_EQ(std::memcmp(&gr_view.orient_copy, &before.orient_copy, sizeof before.orient_copy), 0);
    EXPECT_EQ(gr_view.fov, before.fov);
    EXPECT_EQ(gr_view.clip_w, before.clip_w);
    EXPECT_EQ(std::memcmp(gr_view.planes, before.planes, sizeof before.planes), 0);
    d3d_matrix view_after, projection_after;
    d3d8_device_get_transform(device, D3DTS_VIEW, &view_after);
    d3d8_device_get_transform(device, D3DTS_PROJECTION, &projection_after);
    EXPECT_EQ(std::memcmp(&view_after, &view_before, sizeof view_after), 0);
    EXPECT_EQ(std::memcmp(&projection_after, &projection_before, sizeof projection_after), 0);
    d3d8_surface* target = nullptr;
    ASSERT_EQ(d3d8_device_get_render_target(device, &target), D3D_OK);
    d3d_surface_desc desc;
    d3d8_surface_get_desc(target, &desc);
    d3d8_surface_release(target);
    // The head target is at most 256 wide at the resolutions tested above, so a width of 640 tells
    // the screen from it.
    EXPECT_EQ(desc.width, 640u) << "the screen is the target again";
    // Both edges and the middle of row 240 must still have the colour of the clear.
    for (uint32_t x : {0u, 320u, 639u})
        EXPECT_EQ(d3d8_test_read_back_buffer(device, x, 240), 0xFF336699u) << "the head drew on the screen at " << x;
}

}  // namespace
