// With a real X window: losing focus takes the keyboard's acquisition away, and the next poll
// waits with the game clock frozen until the application is active again, then reads on.
#include "audio_input/input_test_support.h"

#include <chrono>
#include <thread>

using namespace input_test;

namespace {

SDL_Window* Window;

// Pumps until the window reports the focus change (real time, a few seconds at most).
bool wait_for(SDL_WindowEventID id)
{
    for (int i = 0; i < 300; ++i) {
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_WINDOWEVENT && e.window.event == id && e.window.windowID == SDL_GetWindowID(Window)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool focus_window()
{
    SDL_ShowWindow(Window);
    SDL_RaiseWindow(Window);
    SDL_SetWindowInputFocus(Window);
    return wait_for(SDL_WINDOWEVENT_FOCUS_GAINED);
}

}  // namespace

class FocusX11Test : public fixture {
protected:
    bool video = false;
    void SetUp() override
    {
        fixture::SetUp();
        if (!std::getenv("DISPLAY") || SDL_VideoInit("x11") != 0) GTEST_SKIP() << "needs an X display (xvfb-run)";
        video = true;
        Window = SDL_CreateWindow("input focus", 0, 0, 64, 64, SDL_WINDOW_SHOWN);
        ASSERT_NE(Window, nullptr) << SDL_GetError();
    }
    void TearDown() override
    {
        if (Window) SDL_DestroyWindow(Window);
        Window = nullptr;
        if (video) SDL_VideoQuit();
        fixture::TearDown();
    }
};

TEST_F(FocusX11Test, FocusLossMakesPollsWaitFrozenUntilActive)
{
    ASSERT_TRUE(focus_window()) << "the window never received focus";
    EXPECT_TRUE(dinput_window_focused());
    SDL_HideWindow(Window);
    ASSERT_TRUE(wait_for(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_FALSE(dinput_window_focused());
    App_active = 0;

    static int freeze_seen;
    freeze_seen = -1;
    On_sleep = [] {
        freeze_seen = timestamp_freeze_count();
        if (focus_window()) App_active = 1;
    };
    timestamp_reset_clocks();
    key_poll();
    EXPECT_EQ(Sleeps, 1);
    EXPECT_EQ(freeze_seen, 1) << "the game clock is frozen while waiting";
    EXPECT_EQ(timestamp_freeze_count(), 0);
    EXPECT_TRUE(dinput_window_focused());

    push_key(SDL_SCANCODE_E, true);
    drain();
    key_poll();
    EXPECT_TRUE(key_is_down(18)) << "reacquired after the wait";
    EXPECT_EQ(Sleeps, 1);
}
