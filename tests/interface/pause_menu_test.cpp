// The pause menu on the real keyboard and menu-button layers, a hand-driven frame time and a
// 2D layer that draws nothing: entry by the previous state, the rows by mode, the walk past the
// save row, the sounds, the bar parameter and heights, the prompts and the ways out.
#include "tests/support/cutscene_playing.h"
#include "audio_input/input_test_support.h"
#include "no_drawing.h"
#include "core/game_state.h"
#include "core/timer.h"
#include "gameplay/cutscene.h"
#include "gameplay/gameplay.h"
#include "gameplay/pause.h"
#include "graphics/gr_screen.h"
#include "interface/front_end.h"
#include "interface/popup.h"
#include "interface/save_location.h"
#include "interface/screens/pause_menu.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/multi.h"
#include "player_weapons/profile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Drives the pause menu frame by frame with tapped keys and checks its phases, rows, prompts and
// the game state it asks for. The fixture puts the pause state over a running game, fixes the
// frame time at 0.05 s and blanks the first profile's name; TearDown puts the saved globals back.
// Cases either run the menu to its active phase through active(), or write fields of Pause_menu to
// start in a later phase. Requested state changes are read with gamestate_pending and not carried
// out, and a popup opened by the menu is stepped by the same menu frames.
class PauseMenu : public input_test::fixture {
protected:
    int32_t stack[GAMESTATE_MAX_DEPTH] = {};
    uint16_t params[GAMESTATE_COUNT] = {};
    int32_t depth = 0;
    float saved_frametime = 0;
    int32_t saved_w = 0, saved_h = 0;
    char saved_name[sizeof Profile_slots[0].name] = {};

    void SetUp() override
    {
        input_test::fixture::SetUp();
        gamestate_save(stack, params, &depth);
        // The pause state lies on top of the game, so a resume, which pops, has a state to go back
        // to. The stack found on entry was copied just before, because the restore call replaces
        // it.
        const int32_t in_game[GAMESTATE_MAX_DEPTH] = {GS_IN_GAME, GS_PAUSE};
        const uint16_t none[GAMESTATE_COUNT] = {};
        gamestate_restore(in_game, none, 1);
        saved_frametime = Frametime;
        // The frame counts in the cases rest on this length: ten frames make the half second of
        // the slide-out, and three make the 0.15 s of a popup fade.
        Frametime = 0.05f;
        saved_w = gr_screen.width, saved_h = gr_screen.height;
        // The virtual screen over the whole window, as the game has it.
        gr_screen.width = 640, gr_screen.height = 480;
        gr_set_2d_area(640, 480);
        Gr_screen_bodies = GR_SCREEN_BODIES_NONE;
        std::memcpy(saved_name, Profile_slots[0].name, sizeof saved_name);
        // An empty name disables the save row, so a walk down goes from row 0 straight to row 2
        // unless the case names the profile first.
        Profile_slots[0].name[0] = 0;
        saveloc_reset();
        Multiplayer_active = 0;
        test_cutscene_playing(false);
        Menu_pause_player = 0;
        Pause_menu.active = 0;
        popup_reset();
        frametime_set_scale(1.0f);
    }
    void TearDown() override
    {
        popup_reset();
        // A case can end with a pause still in force, as the entry table does after its leave
        // pause. It is lifted here so that the next case starts unpaused.
        if (gameplay_is_paused()) gameplay_unpause(true);
        frametime_set_scale(1.0f);
        Pause_menu.active = 0;
        Multiplayer_active = 0;
        test_cutscene_playing(false);
        saveloc_reset();
        std::memcpy(Profile_slots[0].name, saved_name, sizeof saved_name);
        Gr_screen_bodies = GR_SCREEN_BODIES_DEFAULT;
        gr_screen.width = saved_w, gr_screen.height = saved_h;
        gr_set_2d_area(512, 448);
        Frametime = saved_frametime;
        // Some cases end with the menu's request still pending, such as the quit during a
        // cut-scene. It is dropped before the saved stack returns, so that it cannot act on that
        // stack.
        gamestate_cancel_pending();
        gamestate_restore(stack, params, depth);
        input_test::fixture::TearDown();
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) menu_pause_frame(0);
    }
    // Entered over the game and through the slide-in and fade-in.
    void active(int previous = GS_IN_GAME)
    {
        menu_pause_enter(previous);
        frames(12);
        // A failed ASSERT in a helper returns from the helper only; the calling case runs on and
        // may report further failures that follow from this one.
        ASSERT_EQ(Pause_menu.phase, PAUSE_PHASE_ACTIVE);
    }
    // The menu sees the key down for one frame. The release is fed in without a frame of its own,
    // so a second tap of the same key is a new press, and a tap also moves the menu's timers on by
    // one frame.
    void tap(SDL_Scancode sc)
    {
        keys({{sc, true}});
        menu_pause_frame(0);
        keys({{sc, false}});
    }
    // The popup through its fade-in, or its fade-out and callback.
    void popup_frames() { frames(5); }
};

TEST_F(PauseMenu, EntryByThePreviousStateAsATable)
{
    struct entry_case {
        const char* what;
        int previous;
        bool cutscene, key_paused;
        int32_t phase;
    };
    const entry_case cases[] = {
        {"over the game", GS_IN_GAME, false, false, PAUSE_PHASE_BARS_IN},
        {"over a match", GS_MULTI_GAME, false, false, PAUSE_PHASE_BARS_IN},
        {"back from the options", GS_OPTIONS, false, false, PAUSE_PHASE_FADE_IN},
        {"back from cheat entry", GS_CHEATS, false, false, PAUSE_PHASE_FADE_IN},
        {"during a cut-scene", GS_IN_GAME, true, false, PAUSE_PHASE_FADE_IN},
        {"with the pause key's pause on", GS_IN_GAME, false, true, PAUSE_PHASE_FADE_IN},
    };
    for (const entry_case& c : cases) {
        test_cutscene_playing(c.cutscene);
        if (c.key_paused) gameplay_pause(PAUSE_KIND_KEY);
        // A stale selection is planted so that the check for 0 below proves the reset, on a return
        // from an overlay as well as on a fresh entry.
        Pause_menu.selection = 3;
        menu_pause_enter(c.previous);
        EXPECT_EQ(Pause_menu.phase, c.phase) << c.what;
        EXPECT_EQ(Pause_menu.selection, 0) << c.what;
        // Timers run down from 1 to 0, so a full value in each means that no phase has used up any
        // of its time yet.
        for (float t : Pause_menu.timers) EXPECT_FLOAT_EQ(t, 1.0f) << c.what;
        if (c.key_paused) gameplay_unpause(true);
        test_cutscene_playing(false);
    }
    // Leaving state 12 pauses the game for every overlay: that pause still slides the bars in.
    gameplay_pause(PAUSE_KIND_LEAVE);
    menu_pause_enter(GS_IN_GAME);
    EXPECT_EQ(Pause_menu.phase, PAUSE_PHASE_BARS_IN);
}

// The scale in force is kept only when the menu is not yet active. Here 4 is saved and 1 forced;
// the second entry finds 2, forces 1 again and keeps the 4, which a resume would otherwise have no
// way to bring back.
TEST_F(PauseMenu, TheSlowMotionDivisorIsSavedOnceAndForcedToOne)
{
    frametime_set_scale(4.0f);
    menu_pause_enter(GS_IN_GAME);
    EXPECT_FLOAT_EQ(frametime_get_scale(), 1.0f);
    EXPECT_FLOAT_EQ(Pause_menu.saved_scale, 4.0f);
    // Back from the options the menu is still active: the divisor in force now is not taken.
    frametime_set_scale(2.0f);
    menu_pause_enter(GS_OPTIONS);
    EXPECT_FLOAT_EQ(Pause_menu.saved_scale, 4.0f);
    EXPECT_FLOAT_EQ(frametime_get_scale(), 1.0f);
}

TEST_F(PauseMenu, RowsByModeAndTheSaveRowSkippedWithoutAName)
{
    menu_pause_enter(GS_IN_GAME);
    EXPECT_EQ(Pause_menu.row_count, 5);
    EXPECT_STREQ(Pause_menu.row_text[0], "OPTIONS");
    EXPECT_STREQ(Pause_menu.row_text[2], "RESTART LEVEL");
    EXPECT_STREQ(Pause_menu.row_text[3], "MAIN MENU");
    EXPECT_STREQ(Pause_menu.row_text[4], "CHEATS");
    EXPECT_TRUE(Pause_menu.rows[PAUSE_SP_SAVE].disabled);
    EXPECT_FALSE(Pause_menu.resume.disabled);
    EXPECT_EQ(Pause_menu.resume.x, 6);
    EXPECT_EQ(Pause_menu.resume.y, 417);
    frames(12);
    // The sound counters are compared with their values before the taps. One press down and two up
    // must add 3 to the scroll-up counter and nothing to the other.
    const int32_t ups = Menu_sound_requests[MENU_SND_SCROLL_UP], downs = Menu_sound_requests[MENU_SND_SCROLL_DOWN];
    tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(Pause_menu.selection, PAUSE_SP_RESTART) << "the unnamed profile's save row was not skipped";
    tap(SDL_SCANCODE_UP);
    EXPECT_EQ(Pause_menu.selection, 0);
    // The walk so far was 0, 2, 0, since the disabled save row is skipped in both directions. One
    // more step up from row 0 lands on the last of the five rows.
    tap(SDL_SCANCODE_UP);
    EXPECT_EQ(Pause_menu.selection, 4) << "the list wraps";
    EXPECT_EQ(Menu_sound_requests[MENU_SND_SCROLL_UP], ups + 3) << "down sounds as up does";
    EXPECT_EQ(Menu_sound_requests[MENU_SND_SCROLL_DOWN], downs);

    std::strcpy(Profile_slots[0].name, "ADA");
    active();
    EXPECT_FALSE(Pause_menu.rows[PAUSE_SP_SAVE].disabled);
    tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(Pause_menu.selection, PAUSE_SP_SAVE);

    // A match has no save row, so the restart moves up to index 1, the place of the save row in
    // single player. A row index or action number therefore means something only together with the
    // mode.
    Multiplayer_active = 1;
    menu_pause_enter(GS_MULTI_GAME);
    EXPECT_EQ(Pause_menu.row_count, 4);
    EXPECT_STREQ(Pause_menu.row_text[1], "RESTART LEVEL");
    EXPECT_STREQ(Pause_menu.row_text[2], "END GAME");
    EXPECT_TRUE(Pause_menu.resume.disabled) << "Resume Game shows in a match";
    EXPECT_FALSE(Pause_menu.rows[1].disabled);
}

// A slide-out gives 1 - timer, so a timer of 0.25 gives 0.75. An exit that closes the bars gives
// -1 - timer instead: it starts at -2, passes -1.25 at the same timer and ends at -1. The sign
// thus tells the two kinds of exit apart.
TEST_F(PauseMenu, BackResumesAndTheBarParameterFollowsThePhases)
{
    struct bar_case {
        const char* what;
        bool multi;
        int32_t phase, action;
        float timer, t;
    };
    const bar_case cases[] = {
        {"sliding in", false, PAUSE_PHASE_BARS_IN, -1, 0.75f, 0.75f},
        {"fading in", false, PAUSE_PHASE_FADE_IN, -1, 0.5f, 0.0f},
        {"active", false, PAUSE_PHASE_ACTIVE, -1, 1.0f, 0.0f},
        {"resume slides out", false, PAUSE_PHASE_BARS_OUT, PAUSE_SP_RESUME, 0.25f, 0.75f},
        {"restart closes", false, PAUSE_PHASE_BARS_OUT, PAUSE_SP_RESTART, 0.25f, -1.25f},
        {"main menu closes", false, PAUSE_PHASE_BARS_OUT, PAUSE_SP_MAIN_MENU, 0.25f, -1.25f},
        {"options slide out", false, PAUSE_PHASE_BARS_OUT, PAUSE_SP_OPTIONS, 0.25f, 0.75f},
        {"left after a resume", false, PAUSE_PHASE_LEAVE, PAUSE_SP_RESUME, 0.0f, 1.0f},
        {"left after a quit", false, PAUSE_PHASE_LEAVE, PAUSE_SP_MAIN_MENU, 0.0f, -1.0f},
        {"match restart closes", true, PAUSE_PHASE_BARS_OUT, PAUSE_MP_RESTART, 0.5f, -1.5f},
        {"match end closes", true, PAUSE_PHASE_LEAVE, PAUSE_MP_END, 0.0f, -1.0f},
        {"match resume row", true, PAUSE_PHASE_BARS_OUT, PAUSE_MP_RESUME_ROW, 0.5f, 0.5f},
        {"match restart number in single player", false, PAUSE_PHASE_BARS_OUT, 1, 0.5f, 0.5f},
    };
    for (const bar_case& c : cases) {
        // The parameter depends on the mode, the phase, the action and that phase's timer, so
        // these are written directly without entering the menu. The phase number is also the index
        // into timers.
        Pause_menu.multiplayer = c.multi;
        Pause_menu.phase = c.phase;
        Pause_menu.action = c.action;
        Pause_menu.timers[c.phase] = c.timer;
        EXPECT_FLOAT_EQ(menu_pause_bar_parameter(), c.t) << c.what;
    }
    // A cut-scene skips the slide-out.
    Pause_menu.multiplayer = 0;
    Pause_menu.phase = PAUSE_PHASE_BARS_OUT;
    Pause_menu.action = PAUSE_SP_RESUME;
    test_cutscene_playing(true);
    // Asking for the parameter can change the menu: during a cut-scene this call itself turns the
    // slide-out phase into the leave phase and returns 0. Code that reads the phase afterwards has
    // to expect that.
    EXPECT_FLOAT_EQ(menu_pause_bar_parameter(), 0.0f);
    EXPECT_EQ(Pause_menu.phase, PAUSE_PHASE_LEAVE);

    // 70 units a bar at 640 x 480: 87 pixels across, 75 down, gone at 1, over half the width at -1.
    int32_t top = 0, bottom = 0;
    // Across, 70 * 640 / 512 is 87.5, cut to 87; down, 70 * 480 / 448 is exactly 75.
    menu_pause_bar_heights(0.0f, &top, &bottom);
    EXPECT_EQ(top, 87);
    EXPECT_EQ(bottom, 75);
    menu_pause_bar_heights(1.0f, &top, &bottom);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(bottom, 0);
    // A closing exit starts at -2, so this must give the same heights as 0, or the bars would jump
    // when the close begins.
    menu_pause_bar_heights(-2.0f, &top, &bottom);
    EXPECT_EQ(top, 87);
    EXPECT_EQ(bottom, 75);
    menu_pause_bar_heights(-1.0f, &top, &bottom);
    EXPECT_EQ(top, 320);
    EXPECT_EQ(bottom, 320);
}

TEST_F(PauseMenu, LeavingEachActionAsATable)
{
    struct leave_case {
        const char* what;
        bool multi;
        int32_t action;
        int pending;       // the requested state, 0 for a pop
        bool scale_back;   // the slow-motion divisor in force again
    };
    const leave_case cases[] = {
        {"restart reloads the level", false, PAUSE_SP_RESTART, GS_LEVEL_LOAD, false},
        {"main menu leaves the game", false, PAUSE_SP_MAIN_MENU, GS_LEAVE_GAME, true},
        {"resume pops", false, PAUSE_SP_RESUME, 0, true},
        {"match restart starts it again", true, PAUSE_MP_RESTART, GS_LEVEL_LOAD, false},
        {"match end leaves the game", true, PAUSE_MP_END, GS_LEAVE_GAME, false},
        {"match resume row pops", true, PAUSE_MP_RESUME_ROW, 0, true},
        {"match back pops", true, PAUSE_MP_RESUME, 0, true},
    };
    for (const leave_case& c : cases) {
        gamestate_cancel_pending();
        Multiplayer_active = c.multi;
        Level_restart_mark = 0;
        test_cutscene_playing(false);
        frametime_set_scale(3.0f);
        // Entry takes the scale only from an inactive menu. Clearing the flag makes sure that the
        // 3 set above is the value saved, even if an earlier row failed to leave.
        Pause_menu.active = 0;
        menu_pause_enter(c.multi ? GS_MULTI_GAME : GS_IN_GAME);
        Multi_start_pending = 0;
        Pause_menu.action = c.action;
        Pause_menu.phase = PAUSE_PHASE_BARS_OUT;
        // So little of the slide is left that one frame uses it up, carries out the action and
        // reaches the gone phase.
        Pause_menu.timers[PAUSE_PHASE_BARS_OUT] = 0.01f;
        menu_pause_frame(0);
        EXPECT_EQ(Pause_menu.phase, PAUSE_PHASE_GONE) << c.what;
        EXPECT_EQ(Pause_menu.active, 0) << c.what;
        // A pop shows as pending state 0, so the busy check is what proves that something was
        // requested at all.
        EXPECT_TRUE(gamestate_busy()) << c.what;
        EXPECT_EQ(gamestate_pending(), c.pending) << c.what;
        EXPECT_FLOAT_EQ(frametime_get_scale(), c.scale_back ? 3.0f : 1.0f) << c.what;
        // The action is compared together with the mode, because the numbers of the two modes
        // overlap and the mark belongs to the single-player restart alone.
        EXPECT_EQ(Level_restart_mark, c.action == PAUSE_SP_RESTART && !c.multi ? 1 : 0) << c.what;
        const uint8_t started = c.multi && c.action == PAUSE_MP_RESTART ? 1 : 0;
        EXPECT_EQ(Multi_start_pending, started) << c.what;
        // Nothing more happens on a later frame.
        Multi_start_pending = 0;
        // The flag was cleared first because a second run of the exit would set it to 1 again. The
        // gone phase has to be final, since frames may still come before the state changes.
        menu_pause_frame(0);
        EXPECT_EQ(Multi_start_pending, 0) << c.what;
    }
    Level_restart_mark = 0;

    // A quit to the main menu ends a running cut-scene.
    gamestate_cancel_pending();
    Multiplayer_active = 0;
    menu_pause_enter(GS_IN_GAME);
    Pause_menu.action = PAUSE_SP_MAIN_MENU;
    Pause_menu.phase = PAUSE_PHASE_LEAVE;
    test_cutscene_playing(true);
    menu_pause_frame(0);
    EXPECT_FALSE(cutscene_is_playing());
    EXPECT_EQ(gamestate_pending(), GS_LEAVE_GAME);
}

TEST_F(PauseMenu, EscapeResumesAndOptionsWaitUnderTheirOverlay)
{
    active();
    const int32_t backs = Menu_sound_requests[MENU_SND_BACK];
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Pause_menu.action, PAUSE_SP_RESUME);
    EXPECT_EQ(Pause_menu.phase, PAUSE_PHASE_FADE_OUT);
    EXPECT_EQ(Menu_sound_requests[MENU_SND_BACK], backs + 1);
    frames(6);   // fade out, act, slide out over half a second
    EXPECT_EQ(Pause_menu.phase, PAUSE_PHASE_BARS_OUT);
    frames(10);
    EXPECT_EQ(Pause_menu.phase, PAUSE_PHASE_GONE);
    EXPECT_TRUE(gamestate_busy());
    EXPECT_EQ(gamestate_pending(), 0) << "resume pops";
    gamestate_cancel_pending();

    Multiplayer_active = 1;
    active(GS_MULTI_GAME);
    tap(SDL_SCANCODE_ESCAPE);
    // Escape in a match has its own action, apart from the one of the resume row, though both pop
    // and bring the scale back.
    EXPECT_EQ(Pause_menu.action, PAUSE_MP_RESUME);
    Multiplayer_active = 0;

    // OPTIONS: the overlay is pushed and the menu waits, drawn beneath without input.
    active();
    tap(SDL_SCANCODE_RETURN);
    EXPECT_FALSE(popup_query(99));
    frames(6);
    EXPECT_EQ(Pause_menu.phase, PAUSE_PHASE_WAIT);
    EXPECT_EQ(gamestate_pending(), GS_OPTIONS);
    // The options state is not opened here. The request is dropped, and frames with the argument 1
    // stand for frames drawn beneath an overlay.
    gamestate_cancel_pending();
    for (int i = 0; i < 5; ++i) menu_pause_frame(1);
    EXPECT_EQ(Pause_menu.phase, PAUSE_PHASE_WAIT);
    menu_pause_enter(GS_OPTIONS);
    EXPECT_EQ(Pause_menu.phase, PAUSE_PHASE_FADE_IN);

    // Not on top, the timers stand still.
    menu_pause_enter(GS_IN_GAME);
    // Twenty frames are a full second, more than the twelve that take a menu on top all the way to
    // its active phase.
    for (int i = 0; i < 20; ++i) menu_pause_frame(1);
    EXPECT_EQ(Pause_menu.phase, PAUSE_PHASE_BARS_IN);
    EXPECT_FLOAT_EQ(Pause_menu.timers[0], 1.0f);
}

TEST_F(PauseMenu, RestartAsksWithNoFocusedAndOnlyYesLeaves)
{
    active();
    tap(SDL_SCANCODE_DOWN);
    tap(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(popup_query(POPUP_YES_NO));
    EXPECT_STREQ(Popup.title, "RESTART LEVEL");
    EXPECT_STREQ(Popup.text, "Are you sure you want to restart this level?");
    EXPECT_EQ(Popup.focus, 1);
    EXPECT_EQ(Popup.controller, CTRL_KEYBOARD);
    popup_frames();
    tap(SDL_SCANCODE_ESCAPE);   // back answers No
    popup_frames();
    EXPECT_FALSE(popup_query(99));
    EXPECT_EQ(Pause_menu.phase, PAUSE_PHASE_ACTIVE);

    // The selection stayed on the restart row through the No, so Return alone asks again. LEFT
    // then moves the focus from No, 1, to Yes, 0.
    tap(SDL_SCANCODE_RETURN);
    popup_frames();
    tap(SDL_SCANCODE_LEFT);
    tap(SDL_SCANCODE_RETURN);
    popup_frames();
    // The five popup frames cover the popup's fade and its callback but do not finish the menu's
    // own fade-out. With many more frames the phase would already have moved on.
    EXPECT_EQ(Pause_menu.phase, PAUSE_PHASE_FADE_OUT);
    EXPECT_EQ(Pause_menu.action, PAUSE_SP_RESTART);

    struct prompt_case {
        bool multi;
        int presses;
        const char* title;
        const char* text;
    };
    const prompt_case prompts[] = {
        {false, 2, "MAIN MENU", "Returning to the main menu will quit your current game.  Are you sure you want to quit?"},
        {true, 1, "RESTART LEVEL", "Are you sure you want to restart this level?  All data from this game will be lost!"},
        {true, 2, "END GAME", "Ending the game will stop the current match.  Are you sure you want to do this?"},
    };
    for (const prompt_case& p : prompts) {
        // The prompt of the previous row is still up, and a popup ignores openers while it is up,
        // so it has to be dropped first.
        popup_reset();
        Multiplayer_active = p.multi;
        active(p.multi ? GS_MULTI_GAME : GS_IN_GAME);
        // Presses count the rows that can be selected: two of them go 0, 2, 3 for the unnamed
        // single-player profile but 0, 1, 2 in a match.
        for (int i = 0; i < p.presses; ++i) tap(SDL_SCANCODE_DOWN);
        tap(SDL_SCANCODE_RETURN);
        EXPECT_STREQ(Popup.title, p.title);
        EXPECT_STREQ(Popup.text, p.text);
        EXPECT_EQ(Popup.focus, 1) << p.title;
    }
}

TEST_F(PauseMenu, SavingStartsTheOperationWithoutCallbacksAndStaysActive)
{
    std::strcpy(Profile_slots[0].name, "ADA");
    active();
    tap(SDL_SCANCODE_DOWN);
    ASSERT_EQ(Pause_menu.selection, PAUSE_SP_SAVE);
    tap(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(popup_query(POPUP_YES_NO));
    EXPECT_STREQ(Popup.title, "SAVE GAME");
    // Return on the row only opens the prompt. The save may start no earlier than the Yes
    // callback, which runs when the popup has faded out.
    ASSERT_FALSE(saveloc_busy());
    popup_frames();
    tap(SDL_SCANCODE_LEFT);
    tap(SDL_SCANCODE_RETURN);
    popup_frames();
    ASSERT_TRUE(saveloc_busy()) << "no save was started";
    EXPECT_EQ(Saveloc.on_success, nullptr);
    EXPECT_EQ(Saveloc.on_failure, nullptr);
    EXPECT_TRUE(Saveloc.check);
    EXPECT_STREQ(Saveloc.profile_name, "ADA");
    EXPECT_EQ(Saveloc.location, Profile_current_location);
    EXPECT_EQ(Pause_menu.phase, PAUSE_PHASE_ACTIVE) << "the menu left its active phase for a save";
}

}  // namespace
