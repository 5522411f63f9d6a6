// Mouse: wheel notches over snapshots, the position clamp, buttons, cursor mode, pre-init answers.
#include "audio_input/input_test_support.h"

using namespace input_test;

// Pushes synthetic SDL mouse events and checks what the mouse module answers once they have been
// polled. A pushed event reaches the module's device side first, and each poll then takes a
// snapshot that the queries read, so a device button shows only at the second poll after its
// event. Presses injected with mouse_button_event skip the device and need one poll. The fixture
// starts a 640 by 480 mouse with an input root. The two tests written with plain TEST need a
// module not yet started, or started without a root.
class MouseTest : public fixture {
protected:
    void poll() { drain(), mouse_poll(); }
};

TEST(MouseBeforeInit, ReportsNothing)
{
    // Starting from 5 shows that the failing call still writes zeros to all three outputs.
    int x = 5, y = 5, w = 5;
    EXPECT_EQ(mouse_get_pos(&x, &y, &w), -1);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 0);
    EXPECT_FALSE(mouse_button_down(0));
}

TEST_F(MouseTest, OneWheelNotchIsPressedInOneSnapshotAndReleasedInTheNext)
{
    push_wheel(1);
    poll();  // the device reports the notch: button 8 goes down
    poll();  // its snapshot now shows the press
    EXPECT_TRUE(mouse_button_pressed(MOUSE_WHEEL_UP));
    EXPECT_TRUE(mouse_button_down(MOUSE_WHEEL_UP));
    EXPECT_FALSE(mouse_button_released(MOUSE_WHEEL_UP));
    poll();
    EXPECT_FALSE(mouse_button_pressed(MOUSE_WHEEL_UP));
    EXPECT_TRUE(mouse_button_released(MOUSE_WHEEL_UP));
    // The wheel position counts 120 for each notch and keeps its value after the release.
    int x, y, wheel;
    mouse_get_pos(&x, &y, &wheel);
    EXPECT_EQ(wheel, 120);
}

TEST_F(MouseTest, SixQuickNotchesGiveAtMostFivePresses)
{
    push_wheel(-6);
    int presses = 0;
    // Five press and release pairs fit in about ten polls, so a sixth press would still show up in
    // the remaining ones.
    for (int i = 0; i < 20; ++i) {
        poll();
        presses += mouse_button_press_count(MOUSE_WHEEL_DOWN);
    }
    EXPECT_EQ(presses, 5);
    EXPECT_FALSE(mouse_button_pressed(MOUSE_WHEEL_UP));

    // A turn far past any real wheel still gives five presses, and the position saturates.
    for (int turn = 0; turn < 3; ++turn) {
        // 1073741823 notches times 120 is about 1.29e11, far beyond 32 bits, so the total must be
        // pinned rather than wrap.
        push_wheel(INT32_MAX / 2);
        presses = 0;
        for (int i = 0; i < 20; ++i) {
            poll();
            presses += mouse_button_press_count(MOUSE_WHEEL_UP);
        }
        EXPECT_EQ(presses, 5);
    }
    int x, y, wheel;
    mouse_get_pos(&x, &y, &wheel);
    EXPECT_EQ(wheel, INT32_MAX);
}

TEST_F(MouseTest, PositionStaysOnTheScreen)
{
    const int moves[][2] = {{-100000, -100000}, {100000, 100000}, {0, -7}, {-3, 100000}};
    for (auto& m : moves) {
        push_mouse_motion(m[0], m[1]);
        poll();
        int x, y, w;
        mouse_get_pos(&x, &y, &w);
        EXPECT_GE(x, 0);
        EXPECT_LE(x, 639);
        EXPECT_GE(y, 0);
        EXPECT_LE(y, 479);
    }
    // The delta is the raw device movement of the last poll, neither scaled nor clamped, unlike
    // the position.
    int dx, dy, dw;
    mouse_get_delta(&dx, &dy, &dw);
    EXPECT_EQ(dx, -3);
    EXPECT_EQ(dy, 100000);
}

TEST_F(MouseTest, DeltasMoveThePositionByTheScale)
{
    push_mouse_motion(10, -10);
    poll();
    int x, y, w;
    mouse_get_pos(&x, &y, &w);
    // From the centre, 10 * 640 * 0.0015 = 9.6 gives 329.6, cut to 329. Vertically 240 - 9.6 =
    // 230.4 becomes 230.
    EXPECT_EQ(x, static_cast<int>(320 + 10 * 640 * 0.0015f));
    EXPECT_EQ(y, static_cast<int>(240 - 10 * 480 * 0.002f));
}

TEST_F(MouseTest, ButtonsFollowTheDeviceOnePollLate)
{
    // SDL counts from one and calls the middle button 2. The module counts from zero and also has
    // it at 2, so the mapping is not a plain minus one.
    push_mouse_button(SDL_BUTTON_MIDDLE, true);
    poll();
    EXPECT_FALSE(mouse_button_down(2));
    poll();
    EXPECT_TRUE(mouse_button_down(2));
    EXPECT_TRUE(mouse_button_pressed(2));
    advance_ms(0);
    timestamp_advance_clocks(150, 150);
    EXPECT_EQ(mouse_button_held_ms(2), 150);
    push_mouse_button(SDL_BUTTON_MIDDLE, false);
    poll();
    poll();
    EXPECT_FALSE(mouse_button_down(2));
    EXPECT_TRUE(mouse_button_released(2));
}

TEST_F(MouseTest, ButtonsOutsideZeroToNineAnswerFalse)
{
    for (int b : {-1, 10, 11, 255, 1 << 20}) {
        EXPECT_FALSE(mouse_button_down(b)) << b;
        EXPECT_FALSE(mouse_button_pressed(b)) << b;
        EXPECT_FALSE(mouse_button_released(b)) << b;
        EXPECT_EQ(mouse_button_held_ms(b), 0) << b;
        // No result to check here: the call only has to ignore the number without touching memory
        // outside the button table.
        mouse_button_event(b, true);
    }
}

TEST_F(MouseTest, FiveButtonDeviceNeverReportsButtonsFiveToSeven)
{
    for (Uint8 b = 1; b <= 7; ++b) push_mouse_button(b, true);
    poll();
    poll();
    for (int b = 0; b < 5; ++b) EXPECT_TRUE(mouse_button_down(b)) << b;
    for (int b = 5; b < 8; ++b) EXPECT_FALSE(mouse_button_down(b)) << b;
}

TEST_F(MouseTest, MovementIsNotCountedWhileUnacquired)
{
    mouse_acquire(false);
    push_mouse_motion(50, 50);
    poll();
    int dx, dy, dw;
    mouse_get_delta(&dx, &dy, &dw);
    EXPECT_EQ(dx, 0);
    mouse_acquire(true);
    push_mouse_motion(5, 0);
    poll();
    mouse_get_delta(&dx, &dy, &dw);
    // 5 and not 55: movement made while unacquired is dropped, not saved up.
    EXPECT_EQ(dx, 5);
}

TEST(MouseCursorMode, WithoutARootTheMouseFollowsTheCursorWithoutButtons)
{
    // A root left over from another test would select device mode and make the rest meaningless.
    ASSERT_EQ(joy_directinput_root(), nullptr);
    mouse_init(320, 200);
    EXPECT_TRUE(mouse_in_cursor_mode());
    push_mouse_button(SDL_BUTTON_LEFT, true);
    mouse_poll();
    // The second poll rules out the usual one-poll delay as the reason for the missing press.
    mouse_poll();
    EXPECT_FALSE(mouse_button_down(0));
    int x, y, w;
    EXPECT_EQ(mouse_get_pos(&x, &y, &w), 0);
    EXPECT_GE(x, 0);
    EXPECT_LE(x, 319);
    mouse_reset_module();
}

TEST_F(MouseTest, WentDownMarksAPressWithin400MsOfThePrevious)
{
    mouse_reset();
    mouse_button_event(0, true);
    poll();
    EXPECT_TRUE(mouse_button_pressed(0));
    EXPECT_FALSE(mouse_button_went_down(0)) << "the first press after a reset";
    mouse_button_event(0, false);
    // The clock stands still between press and release, so this is also the time from press to
    // press. 399 counts and 400 does not.
    timestamp_advance_clocks(399, 399);
    mouse_button_event(0, true);
    poll();
    EXPECT_TRUE(mouse_button_went_down(0)) << "a second press 399 ms later";
    mouse_button_event(0, false);
    timestamp_advance_clocks(400, 400);
    mouse_button_event(0, true);
    poll();
    EXPECT_FALSE(mouse_button_went_down(0));
}

TEST_F(MouseTest, LostFocusWaitsFrozenThenReadsAgain)
{
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    drain();
    App_active = 0;
    // Static because On_sleep is a plain function pointer, so the lambda cannot capture. The -1
    // tells a hook that never ran from a real count.
    static int freeze_seen;
    freeze_seen = -1;
    On_sleep = [] {
        freeze_seen = timestamp_freeze_count();
        App_active = 1;
        push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
        drain();
    };
    poll();
    EXPECT_EQ(Sleeps, 1);
    // Timestamps are frozen once during the wait, and the count is back to 0 afterwards, so freeze
    // and unfreeze are paired.
    EXPECT_EQ(freeze_seen, 1);
    EXPECT_EQ(timestamp_freeze_count(), 0);
    push_mouse_motion(4, 0);
    poll();
    int dx, dy, dw;
    mouse_get_delta(&dx, &dy, &dw);
    EXPECT_EQ(dx, 4) << "acquired again";
}
