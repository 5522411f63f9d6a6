// The HUD layout of hud.tbl, the tint commands and hud_off, the gating of hud_render and the
// mission timer.
#include "tests/support/cutscene_playing.h"
#include "tests/interface/hud_fixture.h"

#include "gameplay/ingame_frame.h"
#include "graphics/gr_d3d_view.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/multi.h"
#include "player_weapons/grenade.h"

using HudLayout = hud_fixture;

TEST_F(HudLayout, TheTableStopsAtAnIndexOutsideTheLayout)
{
    // Index 58 is the last one accepted. An index outside the layout ends the reading instead of
    // being skipped, so entry 4 after it stays at 0. In the last case the #PS1 section is passed
    // over, and index 5 gets 1 1, not 9 9.
    const struct {
        const char* text;
        int32_t index, x, y;  // what must be stored afterwards
    } cases[] = {
        {"#PS2 NTSC\n58 400 20\n#End\n", 58, 400, 20},
        {"#PS2 NTSC\n3 1 2\n59 5 5\n4 7 8\n#End\n", 4, 0, 0},  // 59 ends the reading
        {"#PS2 NTSC\n-1 5 5\n4 7 8\n#End\n", 4, 0, 0},         // so does a negative index
        {"// other sections first\n#PS1\n5 9 9\n#PS2 NTSC\n5 1 1\n#End\n", 5, 1, 1},
    };
    for (const auto& c : cases) {
        add_text("hud.tbl", c.text);
        // Zeroed before each load, so that 0 means not stored and no entry is left from the table
        // before.
        std::memset(Hud_positions, 0, sizeof Hud_positions);
        hud_load_positions();
        EXPECT_EQ(Hud_positions[c.index].x, c.x) << c.text;
        EXPECT_EQ(Hud_positions[c.index].y, c.y) << c.text;
    }
    EXPECT_EQ(Hud_positions[3].x, 0) << "the last table set only index 5";
}

TEST_F(HudLayout, AMissingTableStopsTheGame)
{
    std::filesystem::remove(folder + "hud.tbl");
    // The file index was built while the table existed, so it is rebuilt after the removal. The
    // load then ends the program, which EXPECT_EXIT confines to a child process.
    fileindex_free();
    fileindex_init();
    EXPECT_EXIT(hud_load_positions(), testing::ExitedWithCode(1), "hud.tbl");
}

TEST_F(HudLayout, TintCommandsTakeAnOptionalAlpha)
{
    // Three numbers leave the alpha at 255, and a fourth sets it.
    console_execute("set_hud_color 255 0 0");
    EXPECT_EQ(Hud_tint.r, 255);
    EXPECT_EQ(Hud_tint.g, 0);
    EXPECT_EQ(Hud_tint.a, 255);
    console_execute("set_hud_color 255 0 0 64");
    EXPECT_EQ(Hud_tint.a, 64);
    console_execute("set_reticle_color 0 255 0");
    EXPECT_EQ(Hud_reticle_tint.g, 255);
    EXPECT_EQ(Hud_reticle_tint.r, 0);
    EXPECT_EQ(Hud_tint.r, 255) << "the reticle tint leaves the HUD tint";
    std::string help;
    // Looks the command up by name. If it is not registered, help stays empty and the comparison
    // fails.
    for (int32_t i = 0; i < console_command_count(); ++i)
        if (std::string(console_command_at(i)->name) == "hud_off") help = console_command_at(i)->help;
    EXPECT_EQ(help, "Toggles Hud_disabled");
    // Without an argument the command flips the flag, and with one it sets the given value.
    console_execute("hud_off");
    EXPECT_TRUE(Hud_disabled);
    console_execute("hud_off false");
    EXPECT_FALSE(Hud_disabled);
}

TEST_F(HudLayout, RenderDrawsTheHudOnlyWhenThePlayerCanSeeIt)
{
    // This draw shows that the panel does appear for this player, so that its absence below can be
    // put down to the gate.
    hud_render(p);
    EXPECT_EQ(hud_test::count_of("Health_bg.tga"), 1) << "the health panel of a player on foot";
    // Each gate is a pair of lambdas without captures, which can be stored as plain function
    // pointers. That is why the fixture is passed in as an argument.
    const struct {
        const char* why;
        void (*set)(hud_fixture* f);
        void (*undo)(hud_fixture* f);
    } gates[] = {
        {"hud_off", [](hud_fixture*) { Hud_disabled = true; }, [](hud_fixture*) { Hud_disabled = false; }},
        {"paused", [](hud_fixture*) { gameplay_pause(1); }, [](hud_fixture*) { gameplay_unpause(true); }},
        {"dead", [](hud_fixture* f) { f->e->entity_flags |= EF_DEAD; },
         [](hud_fixture* f) { f->e->entity_flags &= ~EF_DEAD; }},
        {"no entity", [](hud_fixture* f) { f->p->entity_handle = -1; },
         [](hud_fixture* f) { f->p->entity_handle = f->e->head.handle; }},
        {"display option 2 off", [](hud_fixture* f) { f->p->settings.options[5] = 0; },
         [](hud_fixture* f) { f->p->settings.options[5] = 1; }},
        {"cut-scene", [](hud_fixture*) { test_cutscene_playing(true); },
         [](hud_fixture*) { test_cutscene_playing(false); }},
    };
    const int32_t depth = gr_vision_mode_get();
    for (const auto& g : gates) {
        g.set(this);
        clear_drawn();
        hud_render(p);
        EXPECT_EQ(hud_test::count_of("Health_bg.tga"), 0) << g.why;
        // The vision mode must match the one from before the loop even when the HUD is held back,
        // so a gate may not leave it changed.
        EXPECT_EQ(gr_vision_mode_get(), depth) << g.why << ": the vision mode is back";
        // Undone at once, so that the next gate is tested alone.
        g.undo(this);
    }
}

TEST_F(HudLayout, ACutSceneShowsOnlyTheCentreMessageUntilItsTimeIsUp)
{
    Gr_font_interface = Hud_font[0];
    test_cutscene_playing(true);
    Hud_disabled = true;  // does not hide the centre message
    // Shown for 500 ms, so the advance of 600 below is past its end.
    hud_set_center_message("Meanwhile", 100, 100, 500);
    hud_render(p);
    // The message is recognised by glyphs drawn in its font, and the missing health panel shows
    // that the rest of the HUD stays hidden.
    EXPECT_GT(hud_test::glyph_draws(Hud_font[0]), 0);
    EXPECT_EQ(hud_test::count_of("Health_bg.tga"), 0);
    advance(600);
    clear_drawn();
    hud_render(p);
    EXPECT_EQ(hud_test::glyph_draws(Hud_font[0]), 0) << "elapsed: cleared";
    Gr_font_interface = -1;
}

TEST_F(HudLayout, MissionTimerFormats)
{
    const struct {
        float seconds;
        // Minutes and seconds have two digits and tenths follow: 75.3 s is one minute and 15.3 s,
        // and 659.5 s is 10 * 60 + 59.5. The 59.9 case must not round up into the next minute.
        const char* text;
    } cases[] = {{5.0f, "00:05.0"}, {59.9f, "00:59.9"}, {75.3f, "01:15.3"}, {600.0f, "10:00.0"}, {659.5f, "10:59.5"}};
    char text[32];
    for (const auto& c : cases) {
        hud_format_mission_timer(c.seconds, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.seconds;
    }
}

TEST_F(HudLayout, MarkersAreOnlyRestartedOrRemoved)
{
    // No marker 5 exists here. Both calls must accept that, and restarting must not create one.
    hud_restart_marker(5, 100);
    hud_remove_marker(5);
    EXPECT_EQ(hud_marker_count(), 0) << "nothing adds a marker";
}

TEST_F(HudLayout, AMultiplayerHudShowsTheSelectedGrenadeAndItsCount)
{
    add_peg("grenades.peg", {kit_peg_image_32("gren_fragment.tga", 32, 32, bm_test::solid_rgba(32, 32, 0, 255, 0))});
    // The index is rebuilt so that the new peg can be found, and this has to come before
    // grenade_init.
    fileindex_free();
    fileindex_init();
    grenade_init();
    item_types();
    player_add_item(p, FRAG, 3, false);
    // The selection holds an inventory slot and not an item type, so the slot the grenades went
    // into is searched for.
    for (int32_t i = 0; i < p->inventory_count; ++i)
        if (p->inventory[i].type == FRAG) p->inventory_selected = i;
    hud_render(p);
    EXPECT_EQ(hud_test::count_of("gren_fragment.tga"), 0) << "single player has no grenade counter";
    Multiplayer_active = 1;
    clear_drawn();
    hud_render(p);
    // Cleared before the assertion, because a failed ASSERT leaves the test at once and would skip
    // it.
    Multiplayer_active = 0;
    ASSERT_EQ(hud_test::count_of("gren_fragment.tga"), 1);
    // At the top right of the view.
    EXPECT_GT(hud_test::of("gren_fragment.tga")[0].x, 640 / 2);
    EXPECT_LT(hud_test::of("gren_fragment.tga")[0].y, 480 / 4);
}

// In a match the HUD draws the standing corner of a free-for-all player and, while its flag is
// up, the scoreboard on its background; released, the scoreboard fades out and is gone.
TEST_F(HudLayout, AMatchHudDrawsTheScoreCornerAndTheScoreboard)
{
    add_peg("multi_ingame.peg", {kit_peg_image_32("dm_score01.tga", 16, 16, bm_test::solid_rgba(16, 16, 240, 200, 0)),
                                 kit_peg_image_32("mp_kills_bg.tga", 8, 8, bm_test::solid_rgba(8, 8, 255, 0, 255))});
    fileindex_free();
    fileindex_init();
    multi_load_hud_bitmaps();
    multi_load_standing_bitmaps();
    ASSERT_EQ(Local_players[0], p);
    // A copy of the whole record, put back at the end, since the settings are shared between
    // tests.
    const multi_settings_record kept = multi_settings;
    multi_settings.num_players = 1;
    Multiplayer_active = 1;
    Multi_game_type = MP_GAME_DM;
    multi_record_match_stats(true);
    clear_drawn();
    hud_render(p);
    EXPECT_EQ(hud_test::count_of("dm_score01.tga"), 1);
    EXPECT_EQ(hud_test::count_of("mp_kills_bg.tga"), 0) << "no scoreboard before the objectives key";

    multi_press_scoreboard(p);
    multi_hold_scoreboard(p);
    timestamp_advance_clocks(250, 250);
    // Holding again after 250 ms keeps the scoreboard up for the draw that follows.
    multi_hold_scoreboard(p);
    clear_drawn();
    hud_render(p);
    ASSERT_EQ(hud_test::count_of("mp_kills_bg.tga"), 1);
    // The same 250 ms without another hold is enough for the fade, after which the flag is down as
    // well.
    timestamp_advance_clocks(250, 250);
    clear_drawn();
    hud_render(p);
    EXPECT_EQ(hud_test::count_of("mp_kills_bg.tga"), 0) << "faded out";
    EXPECT_FALSE(p->flags & PF_PLAYER_SCOREBOARD);
    Multiplayer_active = 0;
    Multi_game_type = 0;
    multi_settings = kept;
}
