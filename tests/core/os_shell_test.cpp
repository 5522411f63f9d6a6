// The window procedure's flags and hooks, activation with the clock freeze, and a real
// (offscreen) window whose SDL events arrive as the procedure's messages.
#include "spine/game_main.h"
#include "core/game_state.h"
#include "core/os_shell.h"
#include "core/timer.h"
#include "platform/os/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Lives at file level because a hook is a plain function with no context argument, so it has
// nowhere else to record what it saw.
std::vector<uint32_t> Seen;
void hook(uint32_t message, uintptr_t, intptr_t) { Seen.push_back(message); }
bool no_frame(int) { return true; }

// The flags, hooks, game state and clocks are process-wide, so they are reset on both sides of a
// test: before, so nothing is inherited from an earlier one, and after, so nothing leaks into a
// later one.
class OsShellTest : public testing::Test {
protected:
    void SetUp() override
    {
        os_shell_reset();
        gamestate_clear_all();
        timestamp_reset_clocks();
        Close_requested = 0;
        Seen.clear();
    }
    void TearDown() override
    {
        os_shell_reset();
        gamestate_clear_all();
        timestamp_reset_clocks();
        Close_requested = 0;
    }
    // Calls the procedure directly with a null window, so these tests need neither SDL nor an
    // event queue, and hands back the procedure's answer.
    static intptr_t send(uint32_t message, uintptr_t wparam = 0) { return os_window_proc(nullptr, message, wparam, 0); }
};

TEST_F(OsShellTest, CloseAndKeyFlags)
{
    send(OS_WM_CLOSE);
    EXPECT_EQ(Close_requested, 1);

    // Must come before the plain Return below: once that has set the flag, a key wrongly accepted
    // here could no longer be told apart.
    send(OS_WM_SYSKEYDOWN, OS_VK_RETURN);   // Alt held: swallowed
    EXPECT_EQ(Os_enter_pressed, 0);
    send(OS_WM_KEYDOWN, OS_VK_PAUSE);
    send(OS_WM_KEYDOWN, OS_VK_RETURN);
    send(OS_WM_KEYDOWN, OS_VK_ESCAPE);
    EXPECT_EQ(Os_pause_pressed, 1);
    EXPECT_EQ(Os_enter_pressed, 1);
    EXPECT_EQ(Os_escape_pressed, 1);
    // Clears Enter and Escape but leaves Pause standing, which the last check relies on.
    os_clear_key_flags();
    EXPECT_EQ(Os_enter_pressed, 0);
    EXPECT_EQ(Os_escape_pressed, 0);
    EXPECT_EQ(Os_pause_pressed, 1);
}

TEST_F(OsShellTest, FixedAnswers)
{
    EXPECT_EQ(send(OS_WM_POWERBROADCAST, 0), OS_BROADCAST_QUERY_DENY);
    EXPECT_EQ(send(OS_WM_POWERBROADCAST, 7), 0);
    EXPECT_EQ(send(OS_WM_QUERYNEWPALETTE), 1);
    EXPECT_EQ(send(OS_WM_QUERY_CANCEL_AUTOPLAY), 1);
    // Windows keeps the low four bits of this wparam for itself, so the command is sent with one
    // of them set and the answer must not depend on it.
    EXPECT_EQ(send(OS_WM_SYSCOMMAND, OS_SC_SCREENSAVE | 0x2), 0);
}

TEST_F(OsShellTest, HooksSeeEveryMessageFirstAndAreLimited)
{
    EXPECT_EQ(os_add_message_hook(hook), 1);
    send(OS_WM_CLOSE);
    send(OS_WM_TIMER);
    EXPECT_EQ(Seen, (std::vector<uint32_t>{OS_WM_CLOSE, OS_WM_TIMER}));
    // One hook is already in, so the table fills during the loop and its last five calls go past
    // the limit. The same function counts again each time it is added.
    for (int i = 1; i < OS_MAX_MESSAGE_HOOKS + 5; i++)
        os_add_message_hook(hook);
    EXPECT_EQ(os_add_message_hook(hook), OS_MAX_MESSAGE_HOOKS);
}

TEST_F(OsShellTest, DeactivationFreezesTheClocksOnlyInGame)
{
    gamestate_handlers quiet = {nullptr, nullptr, no_frame};
    gamestate_set_handlers(GS_IN_GAME, &quiet);
    gamestate_set_handlers(GS_MAIN_MENU, &quiet);

    gamestate_set(GS_MAIN_MENU, false);
    gamestate_process();
    // Activating first makes the next message a real change, whatever state the reset left.
    send(OS_WM_ACTIVATEAPP, 1);
    send(OS_WM_ACTIVATEAPP, 0);
    EXPECT_FALSE(os_app_active());
    EXPECT_EQ(timestamp_freeze_count(), 0);
    // Without this the application would still be inactive when the in-game half starts, its first
    // message would change nothing and the freeze count would stay 0.
    send(OS_WM_ACTIVATEAPP, 1);

    gamestate_set(GS_IN_GAME, false);
    gamestate_process();
    send(OS_WM_ACTIVATE, OS_WA_INACTIVE);
    send(OS_WM_ACTIVATE, OS_WA_INACTIVE);   // no change: no second freeze
    EXPECT_EQ(timestamp_freeze_count(), 1);
    // Freezes are counted, so the single thaw here reaches 0 only if the repeated message above
    // added none.
    send(OS_WM_ACTIVATE, OS_WA_CLICKACTIVE);
    EXPECT_TRUE(os_app_active());
    EXPECT_EQ(timestamp_freeze_count(), 0);
}

TEST_F(OsShellTest, WaitFlagTimesOutAndSeesTheWantedState)
{
    flag_word flag{0};
    EXPECT_FALSE(os_wait_flag(nullptr, 10, true));
    EXPECT_TRUE(os_wait_flag(&flag, 10, false));
    EXPECT_FALSE(os_wait_flag(&flag, 20, true));
    flag_set(&flag);
    // The flag is looked at before the time runs out, so even a wait of 0 succeeds when the state
    // is already right.
    EXPECT_TRUE(os_wait_flag(&flag, 0, true));
}

TEST_F(OsShellTest, VersionAndSmallHelpers)
{
    EXPECT_EQ(os_get_version(), OS_VERSION_LATER_NT);
    os_force_version(OS_VERSION_98);
    EXPECT_EQ(os_get_version(), OS_VERSION_98);
    // Forcing 0 lifts the override; left in place it would outlive this test.
    os_force_version(0);
    EXPECT_EQ(os_get_version(), OS_VERSION_LATER_NT);

    char date[16];
    os_get_date_text(date, sizeof date);
    ASSERT_EQ(std::string(date).size(), 8u);
    EXPECT_EQ(date[2], '/');
    EXPECT_EQ(date[5], '/');
}

// The window itself, on SDL's offscreen driver (the test environment chooses it).
TEST_F(OsShellTest, WindowStartsActiveAndTranslatesEvents)
{
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char dir[] = "/tmp/zq2_shell_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    setenv("XDG_RUNTIME_DIR", dir, 1);

    os_app_start(GAME_WINDOW_CLASS, GAME_WINDOW_TITLE);
    SDL_Window* window = static_cast<SDL_Window*>(os_get_window());
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Zanquore\xC2\xAE II");
    EXPECT_TRUE(os_app_active());

    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(window);
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // SDL_PushEvent copies the event, so the same variable can be changed and pushed again below.
    SDL_PushEvent(&e);
    os_pump_messages();
    EXPECT_FALSE(os_app_active());

    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    SDL_PushEvent(&e);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&key);
    os_push_close_event();
    // The three queued events are delivered by the sleep alone, with no explicit pump: os_sleep
    // must keep handling messages.
    os_sleep(1);
    EXPECT_TRUE(os_app_active());
    EXPECT_EQ(Os_escape_pressed, 1);
    EXPECT_EQ(Close_requested, 1);

    os_shutdown();
    EXPECT_EQ(os_get_window(), nullptr);
    os_platform_shutdown();
    unsetenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace
