// The options menu on the real keyboard and menu-button layers, a hand-driven frame time, a 2D
// layer that draws nothing, fake popups and a recording save step: entries by the previous
// state, the Back paths, the input gates, the pause-menu variant and the pushes of the settings
// screens.
#include "audio_input/input_test_support.h"
#include "no_drawing.h"
#include "core/game_state.h"
#include "core/timer.h"
#include "tests/support/state_stack.h"
#include "graphics/gr_screen.h"
#include "interface/screens/main_menu.h"
#include "interface/screens/menu_backdrop.h"
#include "interface/screens/options_menu.h"
#include "interface/screens/pause_menu.h"
#include "interface/menu_screens.h"
#include "multiplayer/multi.h"
#include "player_weapons/profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One yes/no question as the menu asked it. Nothing is shown; the test answers by calling yes or
// no itself.
struct asked {
    std::string title, text;
    popup_callback yes, no;
    int32_t options, focus;
};
// The recordings are globals because the lambdas that fill them capture nothing and so cannot
// reach the fixture. SetUp clears them.
std::vector<asked> Asked;
// What the fake popup query answers; a test sets it to make the menu believe that a popup is open.
bool Popup_up;

// One request to save. Nothing is written, and the test chooses the outcome by calling on_success
// or on_failure.
struct save_call {
    int32_t location, controller;
    saveloc_callback on_success, on_failure;
    std::string name;
    bool check;
};
std::vector<save_call> Saves;
std::vector<int> Configs_written;

// Runs the menu on a stack with the main menu below it, and replaces popups, saving and drawing,
// so that a test sees each request and decides when it is answered. Everything changed here is
// global, so SetUp keeps the old values and TearDown returns them.
class OptionsMenu : public input_test::fixture {
protected:
    int32_t stack[GAMESTATE_MAX_DEPTH] = {};
    uint16_t params[GAMESTATE_COUNT] = {};
    int32_t depth = 0;
    float saved_frametime = 0;
    player_profile saved_slots[2];
    int32_t saved_location = 0, saved_slot_location = 0;
    player* players[2] = {};
    menu_backdrop_state saved_backdrop;

    void SetUp() override
    {
        input_test::fixture::SetUp();
        gamestate_save(stack, params, &depth);
        on_stack({GS_MAIN_MENU, GS_OPTIONS});
        saved_frametime = Frametime;
        // The menu's timing follows Frametime, so a fixed step makes the number of frames decide
        // how far a slide has gone.
        Frametime = 0.05f;
        Gr_screen_bodies = GR_SCREEN_BODIES_NONE;
        Front_end_popups.show_yes_no = [](const char* title, const char* text, popup_callback yes, popup_callback no,
                                          int32_t, int32_t options, int32_t focus) {
            Asked.push_back({title, text, yes, no, options, focus});
        };
        Front_end_popups.query = [](int32_t) { return Popup_up; };
        Front_end_popups.process = [] {};
        Options_save.start = [](int32_t location, int32_t controller, saveloc_callback ok, saveloc_callback fail,
                                const char* name, bool check) {
            Saves.push_back({location, controller, ok, fail, name, check});
        };
        Options_save.controller_config = [](int controller, const char* name) {
            // The menu is expected to give no name with a controller's configuration, unlike the
            // profile save, which carries one.
            EXPECT_EQ(name, nullptr);
            Configs_written.push_back(controller);
        };
        Asked.clear();
        Saves.clear();
        Configs_written.clear();
        Popup_up = false;
        saveloc_reset();
        saved_slots[0] = Profile_slots[0];
        saved_slots[1] = Profile_slots[1];
        saved_location = Profile_current_location;
        saved_slot_location = Profile_slot_location[0];
        // Emptied after the slots were copied. An unnamed profile is not offered for saving, so
        // Back asks nothing unless a test gives it a name.
        Profile_slots[0].name[0] = Profile_slots[1].name[0] = '\0';
        Profile_current_player = 0;
        Pause_menu.active = 0;
        Multiplayer_active = 0;
        // One player for each local profile, because Back can hand the changed settings to the
        // live player as well as to the profile.
        players[0] = player_create(true);
        players[1] = player_create(true);
        // Far from the end of its cross-fade, so the backdrop's clock only runs down here.
        saved_backdrop = Menu_backdrop;
        Menu_backdrop.fade_ms = 60000.0f;
    }
    void TearDown() override
    {
        Menu_backdrop = saved_backdrop;
        player_delete(players[1]);
        player_delete(players[0]);
        // Cleared after the deletes, so that it cannot be left pointing at a player that is gone.
        Main_player = nullptr;
        Profile_slots[0] = saved_slots[0];
        Profile_slots[1] = saved_slots[1];
        Profile_current_location = saved_location;
        Profile_slot_location[0] = saved_slot_location;
        Profile_current_player = 0;
        Pause_menu.active = 0;
        // Puts the save and popup hooks back, so that code run by later tests does not land in
        // this file's recordings.
        options_save_calls_reset();
        front_end_popups_reset();
        saveloc_reset();
        Gr_screen_bodies = GR_SCREEN_BODIES_DEFAULT;
        Frametime = saved_frametime;
        gamestate_cancel_pending();
        gamestate_restore(stack, params, depth);
        input_test::fixture::TearDown();
    }
    void on_stack(std::initializer_list<int32_t> states) { state_stack_set(states); }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) menu_options_frame();
    }
    // Entered and through the slide-in.
    void active(int previous = GS_MAIN_MENU)
    {
        menu_options_enter(previous);
        // Six frames of 0.05 s make 0.3 s, past the quarter-second slide. Five would come to the
        // limit itself, where rounding could decide.
        frames(6);
        // A failed ASSERT leaves only this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test too.
        ASSERT_EQ(Options_menu.phase, 1);
    }
    void tap(SDL_Scancode sc)
    {
        keys({{sc, true}});
        menu_options_frame();
        keys({{sc, false}});
    }
    // A change the settings screens would have made.
    void change_sensitivity(float v)
    {
        // The value goes into the working copy and the flag tells Back to act on it. The profile
        // keeps its old value until then.
        Options_menu.working.sensitivity = v;
        Options_menu.changed = true;
    }
};

TEST_F(OptionsMenu, EntriesByPreviousState)
{
    // Coming back from a settings screen keeps the working copy and selects that screen's row.
    // Coming from anywhere else in the table takes a new copy from the profile and starts at row
    // 0.
    struct entry_case {
        int previous;
        int32_t selection;
        bool copy_taken, from_setup;
    } const cases[] = {
        {GS_GAME_SETTINGS, 0, false, false}, {GS_CONTROLS, 2, false, false}, {GS_ADV_CONTROLS, 3, false, false},
        {GS_AV_SETTINGS, 1, false, false},   {GS_PLAYER_SETUP, 0, true, true}, {GS_MAIN_MENU, 0, true, false},
        {GS_PAUSE, 0, true, false},
    };
    Profile_slots[0].settings.sensitivity = 1.0f;
    for (const entry_case& c : cases) {
        // Cleared before each case, so a true afterwards was set by the entry being tested.
        Options_menu.from_player_setup = false;
        Options_menu.selection = 3;
        Options_menu.phase = 3;
        // The profile holds 1 and the working copy 9, so the value after the entry tells whether a
        // new copy was taken.
        change_sensitivity(9.0f);
        menu_options_enter(c.previous);
        EXPECT_EQ(Options_menu.selection, c.selection) << c.previous;
        EXPECT_EQ(Options_menu.working.sensitivity, c.copy_taken ? 1.0f : 9.0f) << c.previous;
        EXPECT_EQ(Options_menu.changed, !c.copy_taken) << c.previous;
        EXPECT_EQ(Options_menu.from_player_setup, c.from_setup) << c.previous;
        EXPECT_EQ(Options_menu.phase, 0) << c.previous;
    }
}

TEST_F(OptionsMenu, TheSlideLastsAQuarterSecondAndAcceptPushesTheChosenScreenAsAnOverlay)
{
    Frametime = 0.0625f;  // a step that divides the quarter second exactly
    menu_options_enter(GS_MAIN_MENU);
    // Three frames make 0.1875 s and the slide still runs; the fourth reaches 0.25 s and ends it.
    frames(3);
    EXPECT_EQ(Options_menu.phase, 0);
    frames(1);
    EXPECT_EQ(Options_menu.phase, 1);
    tap(SDL_SCANCODE_DOWN);
    tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(Options_menu.selection, 2);
    tap(SDL_SCANCODE_UP);
    tap(SDL_SCANCODE_UP);
    tap(SDL_SCANCODE_UP);
    EXPECT_EQ(Options_menu.selection, 3);  // up from the first wraps to the last
    tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(Options_menu.phase, 2);
    EXPECT_EQ(Options_menu.choice, OPTIONS_ADV_CONTROLS);
    // Accept only starts the slide out and notes the choice. The next screen is requested once
    // that slide is over, within these 0.375 s.
    frames(6);
    EXPECT_EQ(gamestate_pending(), GS_ADV_CONTROLS);
}

TEST_F(OptionsMenu, BackPaths)
{
    enum answer { NONE, YES_SAVED, YES_FAILED, NO };
    // asks says whether the question must appear, and applied whether the live player must get the
    // new value. The profile's own value depends on changed alone.
    struct back_case {
        const char* what;
        bool changed;
        const char* name;
        int32_t local_player;
        int previous;
        answer reply;
        bool asks, applied;
    } const cases[] = {
        {"no change", false, "robin", 0, GS_MAIN_MENU, NONE, false, false},
        {"change, unnamed profile", true, "", 0, GS_MAIN_MENU, NONE, false, true},
        {"change, named, Yes and the save succeeds", true, "robin", 0, GS_MAIN_MENU, YES_SAVED, true, true},
        {"change, named, Yes and the save fails", true, "robin", 0, GS_MAIN_MENU, YES_FAILED, true, true},
        {"change, named, No", true, "robin", 0, GS_MAIN_MENU, NO, true, true},
        {"from the set-up for the second player", true, "", 1, GS_PLAYER_SETUP, NONE, false, false},
        {"from the set-up for the first player", true, "", 0, GS_PLAYER_SETUP, NONE, false, true},
    };
    attach_pad(input_test::virtual_pad{});
    attach_pad(input_test::virtual_pad{});
    // Two listed pads are what the configurations written for 0 and 1 rest on further down.
    joy_enumerate();
    ASSERT_EQ(joy_count(), 2);
    for (const back_case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one SetUp, so the recordings and any pending state are cleared by hand.
        Asked.clear();
        Saves.clear();
        Configs_written.clear();
        gamestate_cancel_pending();
        Profile_current_player = c.local_player;
        player_profile& profile = Profile_slots[c.local_player];
        std::snprintf(profile.name, sizeof profile.name, "%s", c.name);
        profile.settings.sensitivity = 1.0f;
        players[c.local_player]->settings.sensitivity = 1.0f;
        Profile_slot_location[0] = 0;
        // Different from the slot's location 0, so that a save to the current device (5) and the
        // return to the first player's device (0) can be told apart.
        Profile_current_location = 5;
        ASSERT_NO_FATAL_FAILURE(active(c.previous));
        // Made after the entry, which takes a new copy from the profile here and would wipe out an
        // earlier change.
        if (c.changed) change_sensitivity(4.0f);
        tap(SDL_SCANCODE_ESCAPE);
        EXPECT_EQ(Options_menu.choice, OPTIONS_CHOICE_BACK);
        // The profile takes the change as soon as Back is pressed, before any answer. The question
        // is about saving, not about keeping the new value.
        EXPECT_EQ(profile.settings.sensitivity, c.changed ? 4.0f : 1.0f);
        EXPECT_EQ(players[c.local_player]->settings.sensitivity, c.applied ? 4.0f : 1.0f);
        ASSERT_EQ(Asked.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_EQ(Asked[0].title, "CHANGES");
            EXPECT_EQ(Asked[0].text, "Options have changed.  Do you want to save them?");
            EXPECT_EQ(Asked[0].focus, 1);
            // Until the answer the menu stays where it is.
            frames(3);
            EXPECT_EQ(Options_menu.phase, 1);
            if (c.reply == NO) {
                // No drops the save but not the change, and ends the screen at once.
                Asked[0].no();
                EXPECT_EQ(Profile_current_location, 0);  // the first local player's device again
                EXPECT_TRUE(Saves.empty());
            } else {
                Asked[0].yes();
                ASSERT_EQ(Saves.size(), 1u);
                EXPECT_EQ(Saves[0].location, 5);
                EXPECT_EQ(Saves[0].name, "robin");
                EXPECT_TRUE(Saves[0].check);
                EXPECT_EQ(Profile_save_source, &profile);
                EXPECT_EQ(Configs_written, (std::vector<int>{0, 1}));
                EXPECT_EQ(Options_menu.phase, 1);  // the save's callbacks end the screen
                (c.reply == YES_SAVED ? Saves[0].on_success : Saves[0].on_failure)();
            }
        }
        // Every route ends here: no question, No, and a save that succeeded or failed.
        EXPECT_EQ(Options_menu.phase, 2);
        EXPECT_FALSE(Options_menu.changed);
        frames(6);
        // A pending state of 0 alone could also mean that nothing was asked for, so the busy flag
        // is checked with it.
        EXPECT_TRUE(gamestate_busy());
        EXPECT_EQ(gamestate_pending(), 0);  // a pop
        profile.name[0] = '\0';
    }
}

TEST_F(OptionsMenu, InputWaitsWhileAPopupIsUpOrASaveRuns)
{
    ASSERT_NO_FATAL_FAILURE(active());
    Popup_up = true;
    tap(SDL_SCANCODE_DOWN);
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Options_menu.selection, 0);
    EXPECT_EQ(Options_menu.phase, 1);
    Popup_up = false;
    Saveloc.active = true;
    tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(Options_menu.selection, 0);
    Saveloc.active = false;
    tap(SDL_SCANCODE_DOWN);
    // Presses made while the menu was blocked are dropped, not kept: of the three Down presses
    // just the last one counts.
    EXPECT_EQ(Options_menu.selection, 1);
}

TEST_F(OptionsMenu, UnderASettingsScreenOnlyTheBackdropMoves)
{
    menu_options_enter(GS_MAIN_MENU);
    // The options state is no longer on top, which is what stops its slide and input.
    on_stack({GS_MAIN_MENU, GS_OPTIONS, GS_CONTROLS});
    const float before = Menu_backdrop.fade_ms;
    frames(10);
    EXPECT_LT(Menu_backdrop.fade_ms, before);
    EXPECT_EQ(Options_menu.phase, 0);
    // The ten frames make 0.5 s, twice the length of the slide, yet the timer has not moved from
    // its start.
    EXPECT_FLOAT_EQ(Options_menu.timers[0], 1.0f);
}

TEST_F(OptionsMenu, FromThePauseMenuNoBackdropAndThePlayersOwnControllerAnswers)
{
    // The profile's controller is a pad: the keyboard no longer moves the menu.
    Profile_slots[0].settings.controls.controller = 0;
    Pause_menu.active = 1;
    on_stack({GS_IN_GAME, GS_PAUSE, GS_OPTIONS});
    const float before = Menu_backdrop.fade_ms;
    ASSERT_NO_FATAL_FAILURE(active(GS_PAUSE));
    // The six frames of active() ran with the pause flag set, so the backdrop's clock must not
    // have moved at all.
    EXPECT_FLOAT_EQ(Menu_backdrop.fade_ms, before);
    EXPECT_EQ(menu_options_controller(), 0);
    tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(Options_menu.selection, 0);

    // Clearing the flag is enough, without entering again: the controller and the backdrop are
    // decided anew from it, so the next tap moves both the selection and the clock.
    Pause_menu.active = 0;
    EXPECT_EQ(menu_options_controller(), Ctrl_menu_controller);
    tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(Options_menu.selection, 1);
    EXPECT_LT(Menu_backdrop.fade_ms, before);
}

}  // namespace
