// The bot match set-up screens on the real keyboard, mouse and menu-button layers, with a
// hand-driven frame time, a 2D layer that draws nothing and fake popups: the game-type carousel
// and its locks, the match settings' value steps, row skips, level list and continue checks,
// and the weapon preferences' pairs and default weapon.
#include "audio_input/input_test_support.h"
#include "support/levels_fixture.h"
#include "no_drawing.h"

#include "core/game_state.h"
#include "core/timer.h"
#include "graphics/gr_screen.h"
#include "interface/menu_screens.h"
#include "interface/screens/bot_match.h"
#include "interface/screens/main_menu.h"
#include "interface/screens/multi_settings.h"
#include "interface/screens/weapon_prefs.h"
#include "interface/ui/menu_widgets.h"
#include "multiplayer/match_settings.h"
#include "player_weapons/player.h"
#include "player_weapons/player_settings.h"
#include "player_weapons/profile.h"
#include "tools/kit/frontend_tables_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One call to the fake show_ok. The callback is kept and not run, so a test plays the player's OK
// by calling done itself.
struct shown_popup {
    std::string title, text;
    popup_callback done;
};
// Stands at namespace scope because the fake popup lambda captures nothing. SetUp clears it, but
// reopening a screen within a test does not, so the sizes checked there add up over the whole
// test.
std::vector<shown_popup> Shown;

// Levels: "open.zql" in every list but the arena ones, "locked.zql" in deathmatch behind a
// level the profile has not finished.
kit_multi_table match_levels()
{
    // The order of the two levels matters: "open.zql" is first, so a list that starts over lands
    // on it, and one step right in deathmatch reaches "locked.zql". Neither level names an arena
    // type, which is what gives the arena games an empty list.
    kit_multi_table t;
    kit_multi_level open;
    open.name = "Open";
    open.level_file = "open.zql";
    open.description = "An open field.";
    open.types = {"dm", "team dm", "ctf", "bagman", "team bagman"};
    kit_multi_level locked;
    locked.name = "Locked";
    locked.level_file = "locked.zql";
    locked.types = {"dm"};
    // "b.zql" is among the level files SetUp registers, and the fresh profile has not finished it,
    // so the lock holds in every test here.
    locked.unlock = {"b.zql", 1, ""};
    t.levels = {open, locked};
    return t;
}

// Saves the globals the screens work on, puts a known front end in their place and restores them
// afterwards. A derived class sets frame in its open(), enters its screen and runs it past the
// opening phase; the tests then drive it with tap, click and frames.
class SetUpScreens : public input_test::fixture {
protected:
    int32_t stack[GAMESTATE_MAX_DEPTH] = {};
    uint16_t params[GAMESTATE_COUNT] = {};
    int32_t depth = 0;
    float saved_frametime = 0;
    int32_t saved_w = 0, saved_h = 0;
    player_profile saved_profile{};
    // The frame function of the screen under test. It is null until a derived open() sets it, so
    // tap, click and frames must not be used before that.
    void (*frame)() = nullptr;

    // The game-state stack is saved before it is replaced by a single GS_BOT_MATCH entry, and the
    // profile slot before it is initialised. The saves must stay ahead of the writes, or TearDown
    // would put the test's own values back.
    void SetUp() override
    {
        input_test::fixture::SetUp();
        gamestate_save(stack, params, &depth);
        int32_t s[GAMESTATE_MAX_DEPTH] = {GS_BOT_MATCH};
        const uint16_t none[GAMESTATE_COUNT] = {};
        gamestate_restore(s, none, 0);
        saved_frametime = Frametime;
        // A sixteenth of a second, exact in binary, so the four frames that the tests run for a
        // screen to open or close add up to exactly 0.25 s.
        Frametime = 0.0625f;
        saved_w = gr_screen.width, saved_h = gr_screen.height;
        // The window size differs from the 512 by 448 virtual area, so a click given in virtual
        // coordinates has to go through pixel() first.
        gr_screen.width = 640, gr_screen.height = 480;
        gr_set_2d_area(512, 448);
        Gr_screen_bodies = GR_SCREEN_BODIES_NONE;
        Front_end_popups.show_ok = [](const char* title, const char* text, popup_callback done, int32_t, int32_t) {
            Shown.push_back({title, text, done});
        };
        // Reports no popup even after show_ok has recorded one. The screens therefore go on
        // reading input, and a test can press the next key without closing anything.
        Front_end_popups.query = [](int32_t) { return false; };
        Front_end_popups.process = [] {};
        Shown.clear();
        saved_profile = Profile_slots[0];
        // Leaves the slot without a name and without finished levels; the managing-bots and
        // locked-regime tests both start from that.
        profile_init(&Profile_slots[0]);
        test_use_level_files({"a.zql", "l05s6.zql", "b.zql"});
        // The table is built as data, turned into text and read back, so the tests run on what the
        // real table reader produces.
        multi_read_table(kit_multi_table_text(match_levels()).c_str());
        multi_settings_defaults();
        ui_dispatch_reset();
    }
    // Undoes SetUp and ends with the base fixture, the reverse of the order in which they were set
    // up.
    void TearDown() override
    {
        // Valuefield_editing is a global pointer to the field being typed in. A test that stops
        // halfway through an edit would otherwise leave the next test's keys going to that field.
        if (Valuefield_editing) valuefield_cancel(Valuefield_editing);
        multi_read_table("#Levels\n#End\n#Characters\n#End\n");
        levels_reset();
        Profile_slots[0] = saved_profile;
        front_end_popups_reset();
        Gr_screen_bodies = GR_SCREEN_BODIES_DEFAULT;
        gr_screen.width = saved_w, gr_screen.height = saved_h;
        gr_set_2d_area(512, 448);
        Frametime = saved_frametime;
        // Many tests end with a state change requested but not carried out. It is dropped before
        // the saved stack returns, so that it is not left waiting on that stack.
        gamestate_cancel_pending();
        gamestate_restore(stack, params, depth);
        input_test::fixture::TearDown();
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) frame();
    }
    // One full key press: a frame with the key down, then one with it up. The second frame lets
    // the screen see the release, so the next tap of the same key counts as a new press.
    void tap(SDL_Scancode sc)
    {
        keys({{sc, true}});
        frame();
        keys({{sc, false}});
        frame();
    }
    // A virtual-screen point as a window pixel, as the controls' hit test scales it.
    static void pixel(int x, int y, int* out_x, int* out_y)
    {
        int32_t w = 0, h = 0;
        gr_scale_coords(&x, &y, &w, &h, true);
        *out_x = x, *out_y = y;
    }
    // click_at is handed the frame function and runs the frames itself, so no frame() call is
    // needed after a click.
    void click(int x, int y)
    {
        int wx = 0, wy = 0;
        pixel(x, y, &wx, &wy);
        input_test::click_at(wx, wy, frame);
    }
    // A running count that SetUp does not clear. Tests read it before an action and compare the
    // difference, never the absolute number.
    int sounds(int which) const { return Menu_sound_requests[which]; }
};

// ---- the bot match menu

class BotMatchMenu : public SetUpScreens {
protected:
    // The argument is the state the screen is entered from, which decides what it keeps from last
    // time. Calling open again within a test re-enters the screen with the match settings and
    // profile as they stand.
    void open(int from = GS_MAIN_MENU)
    {
        frame = [] { menu_bot_match_frame(0); };
        menu_bot_match_enter(from);
        frames(4);
        // Phase 1 is the open screen that takes input; phase 2, seen in the tests below, is the
        // screen closing. A failed ASSERT only returns from this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_EQ(Bot_match.frame.phase, 1);
    }
    // Index of the regime's level in the profile's best_difficulty array, or negative if the level
    // file is not registered; the test checks that before indexing with it.
    int regime_section() const { return levels_find_section("l05s6.zql"); }
};

TEST_F(BotMatchMenu, TheCarouselWrapsBothWaysAndOnlyTheSetUpEntryTurnsItByKey)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // The type is set after opening, straight in the record, because the carousel reads and writes
    // multi_settings itself. Deathmatch and team arena are the two ends, so one step left from the
    // first gives the last.
    multi_settings.game_type = MP_GAME_DM;
    tap(SDL_SCANCODE_LEFT);
    EXPECT_EQ(multi_settings.game_type, MP_GAME_TEAM_ARENA);
    tap(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(multi_settings.game_type, MP_GAME_DM);
    multi_settings.game_type = MP_GAME_TEAM_ARENA;
    tap(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(multi_settings.game_type, MP_GAME_DM);

    tap(SDL_SCANCODE_DOWN);
    ASSERT_EQ(Bot_match.entry, BOT_MATCH_MANAGE_BOTS);
    // One left and two rights, not one of each: if the keys still worked here, deathmatch would go
    // to team arena, back to deathmatch and on to team deathmatch, and the check would fail.
    tap(SDL_SCANCODE_LEFT);
    tap(SDL_SCANCODE_RIGHT);
    tap(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(multi_settings.game_type, MP_GAME_DM);
    // The arrows and side pictures still turn it.
    click(478 + 16, 200 + 16);
    EXPECT_EQ(multi_settings.game_type, MP_GAME_TDM);
    // The left side picture takes team deathmatch back to deathmatch, and the left arrow below
    // then wraps to team arena. Both points are a control's corner plus an offset that lands
    // inside it.
    click(46 + 60, 165 + 50);
    EXPECT_EQ(multi_settings.game_type, MP_GAME_DM);
    click(2 + 16, 200 + 16);
    EXPECT_EQ(multi_settings.game_type, MP_GAME_TEAM_ARENA);
    EXPECT_EQ(Bot_match.entry, BOT_MATCH_MANAGE_BOTS);
}

TEST_F(BotMatchMenu, ALockedRegimeIsHiddenAndRefusedUntilItsLevelIsFinished)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // While locked, the type shows question marks in place of its name, yet it keeps its place in
    // the carousel between team bagman and the next type.
    EXPECT_STREQ(multi_game_type_name(MP_GAME_REGIME), "?????");
    EXPECT_STREQ(multi_game_type_name(MP_GAME_BAGMAN), "BAGMAN");
    multi_settings.game_type = MP_GAME_TEAM_BAGMAN;
    tap(SDL_SCANCODE_RIGHT);  // passed over like any other
    ASSERT_EQ(multi_settings.game_type, MP_GAME_REGIME);
    const int beeps = sounds(MENU_SND_NEGATIVE);
    tap(SDL_SCANCODE_RETURN);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].title, "LOCKED");
    EXPECT_EQ(Shown[0].text,
              "This mode is currently locked.  You must unlock it in single player before you can play it.");
    EXPECT_EQ(sounds(MENU_SND_NEGATIVE), beeps + 1);
    EXPECT_EQ(Bot_match.frame.phase, 1);

    ASSERT_GE(regime_section(), 0);
    // Zero counts as finished: the name changes from question marks to REGIME on this write alone,
    // so the unfinished mark left by profile_init has to be some other value.
    Profile_slots[0].best_difficulty[regime_section()] = 0;
    ASSERT_NO_FATAL_FAILURE(open(GS_MULTI_SETTINGS));
    EXPECT_STREQ(multi_game_type_name(MP_GAME_REGIME), "REGIME");
    // A click on the middle picture always chooses the set-up, whichever entry is selected.
    tap(SDL_SCANCODE_DOWN);
    click(256, 200);
    // Still the one popup from the refused attempt, so this choice was accepted without a message.
    // The closing phase then needs its four frames before the new state is requested.
    EXPECT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Bot_match.frame.phase, 2);
    frames(4);
    EXPECT_EQ(gamestate_pending(), GS_MULTI_SETTINGS);
}

TEST_F(BotMatchMenu, ManagingBotsNeedsANamedProfileAndBackReturnsToTheMainMenu)
{
    ASSERT_NO_FATAL_FAILURE(open());
    tap(SDL_SCANCODE_DOWN);
    tap(SDL_SCANCODE_RETURN);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].title, "PROFILE");
    EXPECT_EQ(Shown[0].text, "No profile has been selected.  A profile is required to manage bots.");
    EXPECT_EQ(Bot_match.frame.phase, 1);

    // The name is the only thing changed between the refusal and the accepted Enter, so it is what
    // the screen tests for a selected profile.
    std::snprintf(Profile_slots[0].name, sizeof Profile_slots[0].name, "robin");
    tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(Bot_match.frame.phase, 2);
    frames(4);
    EXPECT_EQ(gamestate_pending(), GS_BOT_MANAGER);

    // The entry is kept when the screen comes back from elsewhere, and reset from the main menu.
    gamestate_cancel_pending();
    ASSERT_NO_FATAL_FAILURE(open(GS_BOT_MANAGER));
    EXPECT_EQ(Bot_match.entry, BOT_MATCH_MANAGE_BOTS);
    tap(SDL_SCANCODE_ESCAPE);
    frames(4);
    EXPECT_EQ(gamestate_pending(), GS_MAIN_MENU);
    // Dropped before reopening, so that the request made by Escape does not carry over into the
    // next visit.
    gamestate_cancel_pending();
    ASSERT_NO_FATAL_FAILURE(open(GS_MAIN_MENU));
    EXPECT_EQ(Bot_match.entry, BOT_MATCH_SET_UP);
}

TEST_F(BotMatchMenu, TheCurrentControllerIsTheLocalPlayersEveryFrame)
{
    player* p = player_create(true);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(Local_players[0], p);
    ASSERT_NO_FATAL_FAILURE(open());
    // Changed after the screen has opened, so only a copy made in the frame itself can bring the
    // new value to the player.
    Ctrl_player_controller = 2;
    frame();
    EXPECT_EQ(p->settings.controls.controller, 2);
    // While a popup is up too, when no input is read.
    Front_end_popups.query = [](int32_t) { return true; };
    Ctrl_player_controller = CTRL_KEYBOARD;
    frame();
    EXPECT_EQ(p->settings.controls.controller, CTRL_KEYBOARD);
    player_delete(p);
    // Cleared by hand so that nothing run later starts from a pointer to the deleted player.
    Main_player = nullptr;
}

// ---- the match settings

class MultiSettings : public SetUpScreens {
protected:
    // A reference to the screen's one global state, so what a test sets here is what the next
    // frame sees. S.edit is the screen's working copy of the match settings, and multi_settings is
    // the record it is written to.
    multi_settings_screen_state& S = Multi_settings_screen;
    void open(int type, int from = GS_BOT_MATCH)
    {
        multi_settings.game_type = type;
        frame = [] { menu_multi_settings_frame(0); };
        menu_multi_settings_enter(from);
        frames(4);
        ASSERT_EQ(S.frame.phase, 1);
    }
    std::string value(int row)
    {
        char text[64];
        multi_settings_value_text(row, text, sizeof text);
        return text;
    }
};

TEST_F(MultiSettings, EveryRowStepsWithinItsRangeAndWritesTheRecordAtOnce)
{
    // The pointer to member lets one table drive different settings, and the same pointer is
    // applied to both S.edit and multi_settings to show that the two agree after a step.
    struct step_case {
        const char* label;
        int type, row;
        int32_t multi_settings_record::*field;
        int32_t before;
        int direction;
        int32_t after;
        const char* shown;
    };
    using R = multi_settings_record;
    // Row 1 holds a different limit for each kind of game, so the type picks the field. Kill
    // limits step to multiples of five: 7 goes right to 10 and left to 5, and 100 goes right to 0,
    // shown as UNLIM. Score, capture, round, bot and time limits wrap between their ends. Team
    // arena rounds move by two, 5 to 7, and so stay odd.
    const step_case cases[] = {
        {"kill 100 right", MP_GAME_DM, 1, &R::kill_limit, 100, 1, 0, "UNLIM"},
        {"kill unlimited left", MP_GAME_TDM, 1, &R::kill_limit, 0, -1, 100, "100"},
        {"kill 7 right", MP_GAME_DM, 1, &R::kill_limit, 7, 1, 10, "10"},
        {"kill 7 left", MP_GAME_DM, 1, &R::kill_limit, 7, -1, 5, "5"},
        {"score 500 right", MP_GAME_BAGMAN, 1, &R::score_limit, 500, 1, 5, "5"},
        {"score 5 left", MP_GAME_REGIME, 1, &R::score_limit, 5, -1, 500, "500"},
        {"capture 30 right", MP_GAME_CTF, 1, &R::capture_limit, 30, 1, 1, "1"},
        {"capture 1 left", MP_GAME_CTF, 1, &R::capture_limit, 1, -1, 30, "30"},
        {"arena rounds 15 right", MP_GAME_ARENA, 1, &R::num_rounds, 15, 1, 1, "1"},
        {"arena rounds 1 left", MP_GAME_ARENA, 1, &R::num_rounds, 1, -1, 15, "15"},
        {"team arena rounds by two", MP_GAME_TEAM_ARENA, 1, &R::num_rounds, 5, 1, 7, "Best of 7"},
        {"team arena rounds 15 right", MP_GAME_TEAM_ARENA, 1, &R::num_rounds, 15, 1, 1, "Best of 1"},
        {"team arena rounds 1 left", MP_GAME_TEAM_ARENA, 1, &R::num_rounds, 1, -1, 15, "Best of 15"},
        {"bots 5 right (one player)", MP_GAME_DM, 4, &R::num_bots, 5, 1, 1, "1"},
        {"bots 1 left", MP_GAME_DM, 4, &R::num_bots, 1, -1, 5, "5"},
        {"time 60 right", MP_GAME_DM, 6, &R::time_limit, 60, 1, 5, "5"},
        {"time 5 left", MP_GAME_CTF, 6, &R::time_limit, 5, -1, 60, "60"},
        {"difficulty hard right", MP_GAME_DM, 10, &R::difficulty, 2, 1, 0, "EASY"},
        {"difficulty easy left", MP_GAME_DM, 10, &R::difficulty, 0, -1, 2, "HARD"},
        {"arena weapon 19 right", MP_GAME_ARENA, 0, &R::arena_weapon, 19, 1, 3, ""},
        {"arena weapon 3 left", MP_GAME_TEAM_ARENA, 0, &R::arena_weapon, 3, -1, 19, ""},
    };
    for (const step_case& c : cases) {
        SCOPED_TRACE(c.label);
        // Written before open, because entering the screen fills S.edit from the record; set
        // afterwards, the step would start from the old value.
        multi_settings.*c.field = c.before;
        ASSERT_NO_FATAL_FAILURE(open(c.type));
        S.row = c.row;
        // Both directions ask for the same scroll sound, so one counter serves left and right.
        const int sound = sounds(MENU_SND_S_SCROLL_UP);
        tap(c.direction > 0 ? SDL_SCANCODE_RIGHT : SDL_SCANCODE_LEFT);
        EXPECT_EQ(S.edit.*c.field, c.after);
        EXPECT_EQ(multi_settings.*c.field, c.after);
        EXPECT_EQ(value(c.row), c.shown);
        EXPECT_EQ(sounds(MENU_SND_S_SCROLL_UP), sound + 1);
    }
}

TEST_F(MultiSettings, YesNoRowsFlipTheirOwnByteAndPowerupsReadTheOtherWay)
{
    // Here the fields are single bytes. The disarm setting sits on row 2 in bagman and regime but
    // on row 3 in team bagman, so the row number alone does not name a field.
    struct flip_case {
        int type, row;
        uint8_t multi_settings_record::*field;
    };
    using R = multi_settings_record;
    const flip_case cases[] = {{MP_GAME_TDM, 2, &R::team_damage},   {MP_GAME_BAGMAN, 2, &R::disarm_bagman},
                               {MP_GAME_REGIME, 2, &R::disarm_bagman}, {MP_GAME_TEAM_BAGMAN, 3, &R::disarm_bagman},
                               {MP_GAME_DM, 5, &R::instagib},      {MP_GAME_DM, 7, &R::no_powerups},
                               {MP_GAME_DM, 8, &R::reloads},       {MP_GAME_DM, 9, &R::unlimited_ammo}};
    for (const flip_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " row " << c.row);
        multi_settings.*c.field = 0;
        ASSERT_NO_FATAL_FAILURE(open(c.type));
        S.row = c.row;
        tap(SDL_SCANCODE_RIGHT);
        EXPECT_EQ(multi_settings.*c.field, 1);
        // Row 7 asks about powerups while the byte stores their absence, so a stored 1 reads "No".
        // On the other rows 1 reads "Yes".
        EXPECT_EQ(value(c.row), c.row == 7 ? "No" : "Yes");
    }
    // Nothing steps on the weapon preferences link or on Continue.
    ASSERT_NO_FATAL_FAILURE(open(MP_GAME_DM));
    // The whole record is compared, so a step that wrote to an unrelated setting would show too.
    // Row 0 is a link in deathmatch, whereas in the arena games it steps the weapon.
    const multi_settings_record before = multi_settings;
    for (int row : {0, MULTI_SETTINGS_ROW_CONTINUE}) {
        S.row = row;
        tap(SDL_SCANCODE_RIGHT);
    }
    EXPECT_EQ(std::memcmp(&before, &multi_settings, sizeof before), 0);
}

TEST_F(MultiSettings, TeamArenaRoundsTypedEvenAreStoredOdd)
{
    ASSERT_NO_FATAL_FAILURE(open(MP_GAME_TEAM_ARENA));
    S.row = 1;
    tap(SDL_SCANCODE_RETURN);
    // The field index is not the row number: row 1 in team arena edits fields[7], and row 4 edits
    // fields[0].
    ASSERT_EQ(Valuefield_editing, &S.fields[7]);
    tap(SDL_SCANCODE_4);
    tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(Valuefield_editing, nullptr);
    // The typed 4 is even and is stored as the next odd number, 5, so that a best-of match cannot
    // end level.
    EXPECT_EQ(multi_settings.num_rounds, 5);
    EXPECT_EQ(value(1), "Best of 5");
    // Escape takes back what was typed and leaves nothing else: the screen stays.
    S.row = 4;
    const int32_t bots = multi_settings.num_bots;
    tap(SDL_SCANCODE_RETURN);
    ASSERT_EQ(Valuefield_editing, &S.fields[0]);
    tap(SDL_SCANCODE_3);
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Valuefield_editing, nullptr);
    EXPECT_EQ(multi_settings.num_bots, bots);
    // Escape with a field open closes only the field. Without one, the same key would start
    // leaving the screen.
    EXPECT_EQ(S.frame.phase, 1);
    // A typed value is clamped by its field, and an edit left open is committed by leaving.
    S.row = 4;
    tap(SDL_SCANCODE_RETURN);
    ASSERT_EQ(Valuefield_editing, &S.fields[0]);
    tap(SDL_SCANCODE_9);
    // The leave function is called directly, with no Enter and no frame in between, so the commit
    // has to come from leaving itself. The typed 9 ends as 5, the top of the bots range.
    gamestate_leave(GS_MULTI_SETTINGS, GS_BOT_MATCH, false);
    EXPECT_EQ(Valuefield_editing, nullptr);
    EXPECT_EQ(multi_settings.num_bots, 5);
}

TEST_F(MultiSettings, RowsTheGameTypeLacksAreSkippedBothWays)
{
    // Each list names the rows that can take the focus. Deathmatch lacks rows 2 and 3, and the
    // arena also lacks 6 and 9, whose values are fixed there.
    struct skip_case {
        int type;
        std::vector<int> rows;  // from row 0 downwards until the wrap
    };
    const skip_case cases[] = {
        {MP_GAME_DM, {0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {MP_GAME_TDM, {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {MP_GAME_TEAM_BAGMAN, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {MP_GAME_ARENA, {0, 1, 4, 5, 7, 8, 10, 11, 12}},
        {MP_GAME_TEAM_ARENA, {0, 1, 2, 4, 5, 7, 8, 10, 11, 12}},
    };
    for (const skip_case& c : cases) {
        SCOPED_TRACE(c.type);
        std::vector<int> down{0}, up{0};
        // Walks down until it is back on row 0, so row 0 has to be reachable from each row visited
        // or the loop would not end.
        for (int r = multi_settings_next_row(c.type, 0, false); r != 0; r = multi_settings_next_row(c.type, r, false))
            down.push_back(r);
        // Going up from row 0 wraps to the last row first. Inserting just behind the leading 0
        // turns that round: 12 gives {0, 12}, then 11 gives {0, 11, 12}, so the result compares
        // with the same list as the downward walk.
        for (int r = multi_settings_next_row(c.type, 0, true); r != 0; r = multi_settings_next_row(c.type, r, true))
            up.insert(up.begin() + 1, r);
        EXPECT_EQ(down, c.rows);
        EXPECT_EQ(up, c.rows);
    }
    // By key, and the arena rows that cannot be focused still show their fixed values.
    ASSERT_NO_FATAL_FAILURE(open(MP_GAME_ARENA));
    S.row = 5;
    tap(SDL_SCANCODE_DOWN);
    // Row 6 is passed over on the way down and again on the way up: 5 to 7, back to 5, then 4.
    EXPECT_EQ(S.row, 7);
    tap(SDL_SCANCODE_UP);
    tap(SDL_SCANCODE_UP);
    EXPECT_EQ(S.row, 4);
    EXPECT_EQ(value(6), "60");
    EXPECT_EQ(value(9), "Yes");
    EXPECT_TRUE(S.fields[2].disabled);
    EXPECT_TRUE(S.fields[5].disabled);
    // A click on the time limit's row area does not take the focus.
    click(17 + 100, 255 + 10);
    EXPECT_EQ(S.row, 4);
}

TEST_F(MultiSettings, TheLevelListFollowsTheGameTypeAndItsChoiceIsWrittenAtOnce)
{
    // A name that is in no list, so finding "open.zql" afterwards shows that entering the screen
    // wrote the choice before any key was pressed.
    std::snprintf(multi_settings.level_name, sizeof multi_settings.level_name, "old.zql");
    ASSERT_NO_FATAL_FAILURE(open(MP_GAME_DM));
    EXPECT_STREQ(multi_settings.level_name, "open.zql");
    click(485 + 10, 145 + 10);  // the right arrow
    EXPECT_EQ(S.row, MULTI_SETTINGS_ROW_LEVEL);
    // A locked level can be chosen here; its lock is only tested on Continue. With two levels in
    // the list, each further step, left or right, wraps to the other one.
    EXPECT_STREQ(multi_settings.level_name, "locked.zql");
    tap(SDL_SCANCODE_RIGHT);
    EXPECT_STREQ(multi_settings.level_name, "open.zql");
    tap(SDL_SCANCODE_LEFT);
    EXPECT_STREQ(multi_settings.level_name, "locked.zql");
    // Back from the weapon preferences keeps the level; from the carousel the list starts over.
    ASSERT_NO_FATAL_FAILURE(open(MP_GAME_DM, GS_WEAPON_PREFS));
    EXPECT_STREQ(multi_settings.level_name, "locked.zql");
    ASSERT_NO_FATAL_FAILURE(open(MP_GAME_DM, GS_BOT_MATCH));
    EXPECT_STREQ(multi_settings.level_name, "open.zql");
    // Regime plays the bagman list.
    ASSERT_NO_FATAL_FAILURE(open(MP_GAME_REGIME));
    EXPECT_STREQ(multi_settings.level_name, "open.zql");
}

TEST_F(MultiSettings, AnEmptyLevelListWritesNoLevelStepsNothingAndCannotContinue)
{
    std::snprintf(multi_settings.level_name, sizeof multi_settings.level_name, "old.zql");
    ASSERT_NO_FATAL_FAILURE(open(MP_GAME_TEAM_ARENA));
    // With no level to choose, the old name stays in the record instead of being blanked or
    // replaced.
    EXPECT_STREQ(multi_settings.level_name, "old.zql");
    S.row = MULTI_SETTINGS_ROW_LEVEL;
    const int scrolls = sounds(MENU_SND_S_SCROLL_UP);
    tap(SDL_SCANCODE_RIGHT);
    click(485 + 10, 145 + 10);
    EXPECT_EQ(S.level, 0);
    EXPECT_EQ(sounds(MENU_SND_S_SCROLL_UP), scrolls);
    const int beeps = sounds(MENU_SND_NEGATIVE);
    // Tab asks to continue from any row. The refusal is a beep alone, with no popup, and the
    // screen stays open.
    tap(SDL_SCANCODE_TAB);
    EXPECT_EQ(sounds(MENU_SND_NEGATIVE), beeps + 1);
    EXPECT_TRUE(Shown.empty());
    EXPECT_EQ(S.frame.phase, 1);
}

TEST_F(MultiSettings, ContinueChecksPlayersThenTheLevelLockThenControllersInThatOrder)
{
    const std::string team = "You must have at least 2 players to play a team game.  Either 1 player and 1 bot or 2 players.";
    const std::string arena = "You must have at least 2 players to play Arena.  Either 1 player and 1 bot or 2 players.";
    const std::string controllers =
        "You have specified more players than there are controllers currently connected.  You must have at least as "
        "many controllers as specified players!";
    // A team game alone, on a locked level: the players are named first.
    ASSERT_NO_FATAL_FAILURE(open(MP_GAME_TDM));
    // Set after open and straight in the record, since that is where the continue check reads the
    // counts.
    multi_settings.num_bots = 0;
    tap(SDL_SCANCODE_TAB);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].title, "PLAYERS");
    EXPECT_EQ(Shown[0].text, team);
    multi_settings.game_type = MP_GAME_ARENA;
    ASSERT_NO_FATAL_FAILURE(open(MP_GAME_ARENA, GS_WEAPON_PREFS));
    multi_settings.num_bots = 0;
    tap(SDL_SCANCODE_TAB);
    ASSERT_EQ(Shown.size(), 2u);
    // The arena's level list is empty, which alone would give just a beep. Getting the message
    // instead shows that the players are checked before the level.
    EXPECT_EQ(Shown[1].text, arena);
    // Deathmatch alone is a match; on the locked level, with more players than controllers, the
    // lock answers with a beep only.
    ASSERT_NO_FATAL_FAILURE(open(MP_GAME_DM));
    multi_settings.num_bots = 0;
    S.row = MULTI_SETTINGS_ROW_LEVEL;
    tap(SDL_SCANCODE_RIGHT);
    ASSERT_STREQ(multi_settings.level_name, "locked.zql");
    // Two players with only a keyboard would bring up the controllers popup. The count of popups
    // staying at two shows that the lock was tested first.
    multi_settings.num_players = 2;
    const int beeps = sounds(MENU_SND_NEGATIVE);
    tap(SDL_SCANCODE_TAB);
    EXPECT_EQ(sounds(MENU_SND_NEGATIVE), beeps + 1);
    EXPECT_EQ(Shown.size(), 2u);
    // The open level: two players and only the keyboard.
    tap(SDL_SCANCODE_LEFT);
    multi_settings.num_players = 2;
    tap(SDL_SCANCODE_TAB);
    ASSERT_EQ(Shown.size(), 3u);
    EXPECT_EQ(Shown[2].title, "CONTROLLERS");
    EXPECT_EQ(Shown[2].text, controllers);
    ASSERT_NE(Shown[2].done, nullptr);
    // Stands in for the player's OK: the callback asks for the match settings again, so the player
    // is brought back to this screen.
    Shown[2].done();
    EXPECT_EQ(gamestate_pending(), GS_MULTI_SETTINGS);
    gamestate_cancel_pending();
    // One player: on to team selection with the keyboard as the one controller.
    multi_settings.num_players = 1;
    multi_settings.num_bots = 3;
    // A wrong count left in place on purpose, so that the 1 found below must have been written by
    // Continue.
    Multi_settings_controller_count = 4;
    tap(SDL_SCANCODE_TAB);
    EXPECT_EQ(Shown.size(), 3u);
    EXPECT_EQ(S.frame.phase, 2);
    EXPECT_EQ(Multi_settings_controller_count, 1);
    EXPECT_EQ(Multi_settings_controllers[0], CTRL_KEYBOARD);
    frames(4);
    EXPECT_EQ(gamestate_pending(), GS_TEAM_SELECT);
    // No profile name was set in this test, and the first player's set-up gets this name.
    EXPECT_STREQ(multi_player_setups[0].name, "RECRUIT");
    EXPECT_STREQ(multi_settings.level_name, "open.zql");
}

TEST_F(MultiSettings, HeldLeftAndRightRepeatFasterTheLongerTheyAreHeld)
{
    ASSERT_NO_FATAL_FAILURE(open(MP_GAME_BAGMAN));
    S.row = 1;
    // Both copies are set because the screen is already open and steps from S.edit. Starting at 5
    // leaves 99 steps before the limit wraps at 500, far more than this hold makes.
    multi_settings.score_limit = S.edit.score_limit = 5;
    keys({{SDL_SCANCODE_RIGHT, true}});
    frame();
    // Runs the clock forward 10 ms at a time up to the given time, counting 10,000 counter units
    // to the millisecond. It returns all steps since the press, so 15 gives (15 - 5) / 5 = 2, and
    // the calls below subtract the earlier ones.
    auto steps_until = [&](int ms) {
        while (input_test::Counter / 10'000 < ms) {
            input_test::advance_ms(10);
            keys({});
            frame();
        }
        return (S.edit.score_limit - 5) / 5;
    };
    const int64_t start = input_test::Counter / 10'000;
    // Each window stops 10 ms short of the next change of pace at 600 and 1200 ms, so the first
    // step of the faster rate is counted in the window it belongs to.
    const int first = steps_until(static_cast<int>(start) + 590);
    const int middle = steps_until(static_cast<int>(start) + 1190) - first;
    const int last = steps_until(static_cast<int>(start) + 1790) - first - middle;
    keys({{SDL_SCANCODE_RIGHT, false}});
    EXPECT_EQ(first, 2);                  // the press, then 300 ms on
    EXPECT_GE(middle, 5);                 // about every 100 ms from 600
    EXPECT_LE(middle, 7);
    EXPECT_GE(last, 11);                  // about every 50 ms from 1200
    EXPECT_EQ(multi_settings.score_limit, S.edit.score_limit);
}

// ---- the weapon preferences

class WeaponPrefs : public SetUpScreens {
protected:
    weapon_prefs_state& W = Weapon_prefs;
    void open()
    {
        frame = [] { menu_weapon_prefs_frame(); };
        menu_weapon_prefs_enter(GS_MULTI_SETTINGS);
        frames(4);
        ASSERT_EQ(W.frame.phase, 1);
    }
    // The cursor holds a position in the weapon order, not a weapon type, so tests look the
    // position up. Grenades come after the last position searched and have their own row; a type
    // that is not in the order gives -1.
    static int position_of(int type)
    {
        for (int p = WEAPON_PREFS_FIRST; p < WEAPON_PREFS_GRENADES; ++p)
            if (Player_default_weapon_order[p] == type) return p;
        return -1;
    }
    bool out(int type) const { return multi_settings.weapon_disabled[type] != 0; }
};

TEST_F(WeaponPrefs, LinkedGunsMoveTogetherAndTheDefaultWeaponNeverLeaves)
{
    ASSERT_NO_FATAL_FAILURE(open());
    multi_settings.start_weapon = 15;
    // Only the types listed are checked: out_after must be out of the match after the key, and
    // in_after must still be in it.
    struct move_case {
        const char* label;
        int type;
        bool disable;
        std::vector<int> out_after, in_after;
    };
    // The cases build on one another. Types 4 and 5 leave in one and return in the next, and 0 and
    // 2 stay out so that the Enter below has a left-out weapon to choose.
    const move_case cases[] = {
        {"the default stays", 15, true, {}, {15, 16}},
        {"its pair stays with it", 16, true, {}, {15, 16}},
        {"a pair leaves together", 4, true, {4, 5}, {}},
        {"and comes back together", 5, false, {}, {4, 5}},
        {"the other pair", 2, true, {0, 2}, {}},
        {"a single gun", 18, true, {18}, {13}},
    };
    for (const move_case& c : cases) {
        SCOPED_TRACE(c.label);
        W.cursor = position_of(c.type);
        // Right takes the weapon out of the match and left puts it back.
        tap(c.disable ? SDL_SCANCODE_RIGHT : SDL_SCANCODE_LEFT);
        for (int t : c.out_after) EXPECT_TRUE(out(t)) << t;
        for (int t : c.in_after) EXPECT_FALSE(out(t)) << t;
    }
    // Making a left-out weapon the default brings it back with its pair.
    W.cursor = position_of(2);
    tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(multi_settings.start_weapon, 2);
    EXPECT_FALSE(out(0));
    EXPECT_FALSE(out(2));
    // Grenades go in and out; Enter does nothing on their row.
    W.cursor = WEAPON_PREFS_GRENADES;
    tap(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(multi_settings.grenades, 0);
    tap(SDL_SCANCODE_LEFT);
    EXPECT_EQ(multi_settings.grenades, 1);
    tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(multi_settings.start_weapon, 2);
}

TEST_F(WeaponPrefs, TheCursorStopsAtBothEndsAndTheWindowFollowsIt)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // Positions run downwards on screen, so Up raises the cursor. 20 is the top, and the screen
    // opens one below it.
    EXPECT_EQ(W.cursor, 19);
    tap(SDL_SCANCODE_UP);
    EXPECT_EQ(W.cursor, 20);
    const int ups = sounds(MENU_SND_S_SCROLL_UP);
    tap(SDL_SCANCODE_UP);
    EXPECT_EQ(W.cursor, 20);
    EXPECT_EQ(sounds(MENU_SND_S_SCROLL_UP), ups);
    // Ten steps take the cursor from 20 to 10 with the window still at 20, so eleven rows are in
    // view. The next step, to 9, moves the top to 19.
    for (int i = 0; i < 10; ++i) tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(W.cursor, 10);
    EXPECT_EQ(W.window_top, 20);
    tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(W.window_top, 19);
    // Ten presses from 9 would pass the end, but the cursor stops at 3, the lowest position, with
    // the window's top at 3 + 10 = 13.
    for (int i = 0; i < 10; ++i) tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(W.cursor, 3);
    EXPECT_EQ(W.window_top, 13);
    tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(W.cursor, 3);
    // From 3 up to 13 the cursor stays inside the window, so the top does not move; only the step
    // to 14 pulls it along.
    for (int i = 0; i < 10; ++i) tap(SDL_SCANCODE_UP);
    EXPECT_EQ(W.window_top, 13);
    tap(SDL_SCANCODE_UP);
    EXPECT_EQ(W.window_top, 14);
}

TEST_F(WeaponPrefs, RowClicksTakeTheHalfTheyEndOnAndACrossingMovesRatherThanChooses)
{
    ASSERT_NO_FATAL_FAILURE(open());
    multi_settings.start_weapon = 18;
    // Row k shows position 20 - k at entry; position 17 is the machine pistol's (type 10).
    const int type = Player_default_weapon_order[17];
    // Rows are 23 high and start at 110, so row 3 begins at 179 and this point, 189, lies inside
    // it.
    const int row_y = 110 + 23 * 3 + 10;
    click(380, row_y);  // right half
    EXPECT_EQ(W.cursor, 17);
    EXPECT_TRUE(out(type));
    click(100, row_y);  // left half on a left-out weapon: back in, not the default
    EXPECT_FALSE(out(type));
    EXPECT_EQ(multi_settings.start_weapon, 18);
    click(100, row_y);  // left half on a weapon in the match: the default
    EXPECT_EQ(multi_settings.start_weapon, type);

    // Pressed on the left and let go on the right: out, even for a weapon in the match.
    multi_settings.start_weapon = 18;
    // Press, move and release each get their own frame, so the screen sees the button held while
    // the pointer crosses. A plain click would begin and end on the same half.
    auto press_move_release = [&](int from_x, int to_x) {
        int wx = 0, wy = 0;
        pixel(from_x, row_y, &wx, &wy);
        input_test::move_mouse_to(wx, wy);
        input_test::push_mouse_button(SDL_BUTTON_LEFT, true);
        input_test::drain();
        mouse_poll();
        mouse_poll();
        frame();
        pixel(to_x, row_y, &wx, &wy);
        input_test::move_mouse_to(wx, wy);
        frame();
        input_test::push_mouse_button(SDL_BUTTON_LEFT, false);
        input_test::drain();
        mouse_poll();
        mouse_poll();
        frame();
    };
    // The default was put back to 18 first, because this weapon had just become the default and a
    // default cannot be taken out.
    press_move_release(100, 380);
    EXPECT_TRUE(out(type));
    // Pressed on the right and let go on the left: back in, and still not the default.
    press_move_release(380, 100);
    EXPECT_FALSE(out(type));
    // A plain left click on a weapon in the match would have made it the default. Here the press
    // began on the right, so the release only brings the weapon back in.
    EXPECT_EQ(multi_settings.start_weapon, 18);
    // Back returns to the match settings.
    tap(SDL_SCANCODE_ESCAPE);
    frames(4);
    EXPECT_EQ(gamestate_pending(), GS_MULTI_SETTINGS);
}

}  // namespace
