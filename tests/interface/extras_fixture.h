// The extras screens on the real keyboard and menu-button layers: a hand-driven frame time, a 2D
// layer that draws nothing, fake popups that record what they were asked, and the state stack,
// the current profile and the level list put back afterwards.
#pragma once

#include "audio_input/input_test_support.h"
#include "core/game_state.h"
#include "core/timer.h"
#include "tests/support/state_stack.h"
#include "graphics/gr_screen.h"
#include "interface/levels_table.h"
#include "interface/menu_screens.h"
#include "interface/screens/main_menu.h"
#include "interface/screens/pause_menu.h"
#include "interface/ui/menu_widgets.h"
#include "no_drawing.h"
#include "player_weapons/profile.h"
#include "tests/support/levels_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace extras_test {

// One yes/no popup as a screen asked for it. The callbacks are kept and not called, so a test
// gives the answer itself by calling yes or no.
struct asked {
    std::string title, text;
    popup_callback yes, no;
    int32_t options, focus;
};
inline std::vector<asked> Asked;
// What the fake query answers; a test sets it to make a screen believe that a popup is open.
inline bool Popup_up;

class fixture : public input_test::fixture {
protected:
    int32_t stack[GAMESTATE_MAX_DEPTH] = {};
    uint16_t params[GAMESTATE_COUNT] = {};
    int32_t depth = 0;
    float saved_frametime = 0;
    player_profile saved_profile;
    std::unique_ptr<levels_table> saved_levels;

    void SetUp() override
    {
        input_test::fixture::SetUp();
        // Taken before a derived SetUp calls on_stack, which overwrites the stack.
        gamestate_save(stack, params, &depth);
        saved_frametime = Frametime;
        // The frame counts in the tests rest on this value: 20 frames make a second, 6 frames 0.3
        // s.
        Frametime = 0.05f;
        Gr_screen_bodies = GR_SCREEN_BODIES_NONE;
        Front_end_popups.show_yes_no = [](const char* title, const char* text, popup_callback yes, popup_callback no,
                                          int32_t, int32_t options, int32_t focus) {
            Asked.push_back({title, text, yes, no, options, focus});
        };
        Front_end_popups.query = [](int32_t) { return Popup_up; };
        Front_end_popups.process = [] {};
        Asked.clear();
        Popup_up = false;
        saved_profile = Profile_slots[0];
        // A fresh profile, so that unlocks and cheats from an earlier test do not show here.
        profile_init(&Profile_slots[0]);
        saved_levels = std::make_unique<levels_table>(Levels_list);
        Pause_menu.active = 0;
    }
    void TearDown() override
    {
        Levels_list = *saved_levels;
        Profile_slots[0] = saved_profile;
        front_end_popups_reset();
        Gr_screen_bodies = GR_SCREEN_BODIES_DEFAULT;
        Frametime = saved_frametime;
        // A request that a test left pending is dropped first, so that it cannot act on the
        // restored stack.
        gamestate_cancel_pending();
        gamestate_restore(stack, params, depth);
        input_test::fixture::TearDown();
    }
    void on_stack(std::initializer_list<int32_t> states) { state_stack_set(states); }
    template <typename Frame>
    void frames(Frame frame, int n)
    {
        for (int i = 0; i < n; ++i) frame();
    }
    // One frame with the key pressed, then released.
    template <typename Frame>
    void tap(Frame frame, SDL_Scancode sc)
    {
        // One frame runs while the key is down and none after the release, so a tap costs exactly
        // one Frametime.
        keys({{sc, true}});
        frame();
        keys({{sc, false}});
    }
    // A running total, so tests take the count first and compare the difference.
    int sounds(int which) const { return Menu_sound_requests[which]; }
};

}  // namespace extras_test
