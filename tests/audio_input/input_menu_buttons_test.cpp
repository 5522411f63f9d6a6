// Menu buttons over keyboard, mouse and pads, with and without a pad attached.
#include "audio_input/input_test_support.h"

#include "core/game_state.h"

using namespace input_test;

// The queries take a controller, a button and, for pressed and repeat, a flag that leaves the
// keyboard out.
class MenuButtonsTest : public fixture {};

TEST_F(MenuButtonsTest, SpaceAcceptsOnAnyControllerWithoutAPad)
{
    keys({{SDL_SCANCODE_SPACE, true}});
    // With no pad attached, CTRL_ANY can only be answered from the keyboard, which is why the same
    // question fails once the keyboard is skipped.
    EXPECT_TRUE(ctrl_button_pressed(CTRL_ANY, MENU_BUTTON_ACCEPT, false));
    EXPECT_TRUE(ctrl_button_pressed(CTRL_ANY, MENU_BUTTON_SPACE, false));
    EXPECT_FALSE(ctrl_button_pressed(CTRL_ANY, MENU_BUTTON_SELECT, false)) << "17 is Enter, not Space";
    EXPECT_FALSE(ctrl_button_pressed(CTRL_ANY, MENU_BUTTON_ACCEPT, true));
    EXPECT_FALSE(ctrl_button_pressed(CTRL_ANY, 4, false)) << "an unknown button";
    // Space is still held, but pressed reports only the poll in which the key went down.
    key_poll();
    EXPECT_FALSE(ctrl_button_pressed(CTRL_ANY, MENU_BUTTON_ACCEPT, false));
}

TEST_F(MenuButtonsTest, KeyTable)
{
    struct row {
        SDL_Scancode sc;
        int button;
    };
    const row rows[] = {
        {SDL_SCANCODE_RETURN, MENU_BUTTON_SELECT}, {SDL_SCANCODE_KP_ENTER, MENU_BUTTON_ACCEPT},
        {SDL_SCANCODE_ESCAPE, MENU_BUTTON_BACK},   {SDL_SCANCODE_TAB, MENU_BUTTON_TAB},
        {SDL_SCANCODE_UP, MENU_BUTTON_UP},         {SDL_SCANCODE_DOWN, MENU_BUTTON_DOWN},
        {SDL_SCANCODE_LEFT, MENU_BUTTON_LEFT},     {SDL_SCANCODE_RIGHT, MENU_BUTTON_RIGHT},
    };
    for (const row& r : rows) {
        keys({{r.sc, true}});
        EXPECT_TRUE(ctrl_button_pressed(CTRL_KEYBOARD, r.button, false)) << r.button;
        int32_t ms = -1;
        EXPECT_TRUE(ctrl_button_held(CTRL_KEYBOARD, r.button, &ms)) << r.button;
        // The fake clock has not moved since the press, so the held time is written as exactly 0.
        EXPECT_EQ(ms, 0);
        // Lets the key go before the next row, so that a key left down cannot answer for another
        // button.
        keys({{r.sc, false}});
    }
}

TEST_F(MenuButtonsTest, MiddleMouseButtonAccepts)
{
    push_mouse_button(SDL_BUTTON_MIDDLE, true);
    drain();
    mouse_poll();
    mouse_poll();
    // The middle button answers for select but not for accept, so the two are separate on the
    // mouse although Enter and the keypad can serve them as keys.
    EXPECT_TRUE(ctrl_button_pressed(CTRL_KEYBOARD, MENU_BUTTON_SELECT, false));
    EXPECT_FALSE(ctrl_button_pressed(CTRL_KEYBOARD, MENU_BUTTON_ACCEPT, false));
}

TEST_F(MenuButtonsTest, PadAcceptsAndKeyboardStillCountsUnlessSkipped)
{
    attach_pad(virtual_pad{});
    joy_enumerate();
    SDL_JoystickSetVirtualButton(sdl_pad(0), 0, 1);
    ctrl_poll_joysticks();
    // Skipping the keyboard leaves the pad as the only source, so this proves that pad button 0
    // answers for select.
    EXPECT_TRUE(ctrl_button_pressed(0, MENU_BUTTON_SELECT, true));
    EXPECT_TRUE(ctrl_button_pressed(CTRL_ANY, MENU_BUTTON_ACCEPT, false));
    // The keyboard's own number never includes what a pad is holding.
    EXPECT_FALSE(ctrl_button_pressed(CTRL_KEYBOARD, MENU_BUTTON_ACCEPT, false));
    // The pad button must be up before Enter is sent, otherwise the pad could answer in place of
    // the key.
    SDL_JoystickSetVirtualButton(sdl_pad(0), 0, 0);
    ctrl_poll_joysticks();
    keys({{SDL_SCANCODE_RETURN, true}});
    // Asking for controller 0 also accepts the keyboard, unless the last argument leaves it out.
    EXPECT_TRUE(ctrl_button_pressed(0, MENU_BUTTON_SELECT, false));
    EXPECT_FALSE(ctrl_button_pressed(0, MENU_BUTTON_SELECT, true));
}

TEST_F(MenuButtonsTest, TabAndSpaceNeverAnswerFromAPad)
{
    attach_pad(virtual_pad{});
    joy_enumerate();
    // Holds down all 12 buttons, so whichever one might be mapped to tab or space would show up.
    for (int b = 0; b < 12; ++b) SDL_JoystickSetVirtualButton(sdl_pad(0), b, 1);
    ctrl_poll_joysticks();
    for (int button : {MENU_BUTTON_TAB, MENU_BUTTON_SPACE}) {
        EXPECT_FALSE(ctrl_button_pressed(0, button, false)) << button;
        EXPECT_FALSE(ctrl_button_repeat(0, button, false)) << button;
        // The held time may be left out by passing null.
        EXPECT_FALSE(ctrl_button_held(0, button, nullptr)) << button;
    }
}

TEST_F(MenuButtonsTest, RepeatIsSilentWhileTheControllerLostScreenIsUp)
{
    keys({{SDL_SCANCODE_UP, true}});
    EXPECT_TRUE(ctrl_button_repeat(CTRL_KEYBOARD, MENU_BUTTON_UP, false));
    gamestate_reset();
    // gamestate_set only requests the change; gamestate_process makes it current, and the silence
    // depends on the current state.
    gamestate_set(GS_CONTROLLER_LOST, true);
    gamestate_process();
    ASSERT_EQ(gamestate_current(), GS_CONTROLLER_LOST);
    EXPECT_FALSE(ctrl_button_repeat(CTRL_KEYBOARD, MENU_BUTTON_UP, false));
    EXPECT_FALSE(ctrl_button_repeat(CTRL_ANY, MENU_BUTTON_UP, false));
    EXPECT_TRUE(ctrl_button_pressed(CTRL_KEYBOARD, MENU_BUTTON_UP, false)) << "only the repeat is silenced";
    gamestate_reset();
}

TEST_F(MenuButtonsTest, StickQueriesAnswerAsIfNoStickMoved)
{
    // Starting from 1 shows that the call really writes zeros rather than leaving its outputs
    // alone.
    float x = 1, y = 1;
    ctrl_get_stick(CTRL_ANY, 0, &x, &y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_FALSE(ctrl_stick_pushed(CTRL_KEYBOARD, 0, 0));
    EXPECT_TRUE(ctrl_sticks_centred(CTRL_ANY, true));
    // The keyboard has no sticks, yet it answers false here, unlike an absent pad such as number
    // 3.
    EXPECT_FALSE(ctrl_sticks_centred(CTRL_KEYBOARD, false));
    EXPECT_TRUE(ctrl_sticks_centred(3, false)) << "absent controllers count as centred";
}

TEST_F(MenuButtonsTest, ListAndStartState)
{
    // These starting values are read before any pad is attached.
    EXPECT_EQ(Ctrl_menu_controller, CTRL_ANY);
    EXPECT_EQ(Ctrl_player_controller, CTRL_KEYBOARD);
    EXPECT_EQ(Ctrl_word[0], 255);
    attach_pad(virtual_pad{});
    attach_pad(virtual_pad{});
    joy_enumerate();
    // Filled with 9 so that entries the call does not write can be recognised. The keyboard comes
    // first as -1, followed by the two pads, and the fourth entry keeps its 9.
    int32_t out[4] = {9, 9, 9, 9}, count = 0;
    ctrl_list(4, out, &count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(out[0], -1);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 1);
    EXPECT_EQ(out[3], 9);
    EXPECT_TRUE(ctrl_is_usable(1));
    EXPECT_FALSE(ctrl_is_usable(2));
}

TEST_F(MenuButtonsTest, KeyboardRepeatDelayIsSettable)
{
    ctrl_set_button_repeat(CTRL_KEYBOARD, MENU_BUTTON_DOWN, 100);
    keys({{SDL_SCANCODE_DOWN, true}});
    // This extra poll ends the went-down state of the press, so the answer at 100 ms can come only
    // from the repeat delay.
    key_poll();
    EXPECT_FALSE(ctrl_button_repeat(CTRL_KEYBOARD, MENU_BUTTON_DOWN, false));
    advance_ms(100);
    EXPECT_TRUE(ctrl_button_repeat(CTRL_KEYBOARD, MENU_BUTTON_DOWN, false));
}

TEST_F(MenuButtonsTest, PadHeldTimeAndReset)
{
    attach_pad(virtual_pad{});
    joy_enumerate();
    SDL_JoystickSetVirtualButton(sdl_pad(0), 1, 1);
    ctrl_poll_joysticks();
    // No poll follows the step in time, so the 250 ms must be worked out from the clock when the
    // question is asked.
    advance_ms(250);
    int32_t ms = -1;
    EXPECT_TRUE(ctrl_button_held(0, MENU_BUTTON_BACK, &ms));
    EXPECT_EQ(ms, 250);
    EXPECT_FALSE(ctrl_button_held(CTRL_KEYBOARD, MENU_BUTTON_BACK, &ms)) << "the keyboard has no Escape held";
    EXPECT_TRUE(ctrl_button_pressed(CTRL_ANY, MENU_BUTTON_BACK, false));
    // The pad button is physically still down, but the reset drops its pressed and repeat states
    // for every controller, so a press already handled does not count again.
    ctrl_reset_buttons(CTRL_ANY);
    EXPECT_FALSE(ctrl_button_pressed(CTRL_ANY, MENU_BUTTON_BACK, false));
    EXPECT_FALSE(ctrl_button_repeat(0, MENU_BUTTON_BACK, false));
}
