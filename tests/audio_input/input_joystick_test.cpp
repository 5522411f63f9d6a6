// Game controllers on SDL virtual joysticks: axis assignment, dead zones and curves, hat and
// button pulses, unplug and replug, the 16-device limit, and rebinding.
#include "audio_input/input_test_support.h"

#include "audio_input/controller_config.h"

#include <cmath>
#include <set>
#include <sys/stat.h>

using namespace input_test;

class JoystickTest : public fixture {
protected:
    // Returns SDL's index of the new pad. The game's own device list is rebuilt only by
    // joy_enumerate, so attaching alone would not add the pad to it. A failed attach is reported
    // but does not stop the test.
    int attach_and_enumerate(const virtual_pad& p = virtual_pad{})
    {
        int index = attach_pad(p);
        EXPECT_GE(index, 0) << SDL_GetError();
        joy_enumerate();
        return index;
    }
    // Takes a position from -1 to 1 and scales it to SDL's 16-bit range. 0.5 becomes 16384 and -1
    // becomes -32768, but 1 would become 32768, which does not fit, so the upper end is cut to
    // 32767.
    void set_axis(int device, int axis, float v)
    {
        SDL_JoystickSetVirtualAxis(sdl_pad(device), axis, static_cast<Sint16>(std::lround(v * 32768.0f > 32767 ? 32767 : v * 32768.0f)));
    }
    void poll() { ctrl_poll_joysticks(); }
};

TEST_F(JoystickTest, StickAxesGetTheirFunctionsByUsageAndDefaultsFillTheRest)
{
    attach_and_enumerate();
    ASSERT_EQ(joy_count(), 1);
    joy_device* dev = joy_get_device(0);
    EXPECT_EQ(dev->axis_function[JOY_FN_LOOK_H], 5) << "Rz looks horizontally";
    EXPECT_EQ(dev->axis_function[JOY_FN_LOOK_V], 1) << "Y looks vertically";
    EXPECT_EQ(dev->axis_function[JOY_FN_MOVE_H], 0) << "X moves horizontally";
    EXPECT_EQ(dev->axis_function[JOY_FN_MOVE_V], 2) << "filled by the default bindings";
    EXPECT_EQ(dev->stick_axis[0], 0);
    EXPECT_EQ(dev->stick_axis[1], 1);
    EXPECT_STREQ(joy_name(0), "Test Pad");
    EXPECT_STREQ(joy_name(1), "unknown");
    // The file name is the pad's name with the space turned into an underscore.
    struct stat st;
    EXPECT_EQ(stat((folder + "/config/Test_Pad.cfg").c_str(), &st), 0) << "defaults are written";
    EXPECT_EQ(dev->pad_input[JOY_PAD_ACCEPT], 0);
    EXPECT_EQ(dev->pad_input[JOY_PAD_BACK], 1);
    // Hat directions are numbered on from the buttons: buttons take 0 to 11, so the first hat
    // direction is 12.
    EXPECT_EQ(dev->pad_input[JOY_PAD_UP], 12) << "the first hat after the 12 buttons";
}

TEST_F(JoystickTest, DeadZoneThenCurve)
{
    attach_and_enumerate();
    struct row {
        float raw;
        float expected;
    };
    const float d = 0.15f, c = 0.25f;
    // Past the dead zone the rest of the travel is stretched back to 0 to 1: 0.5 gives 0.35 / 0.85
    // = 0.412, and 0.8 gives 0.65 / 0.85 = 0.765.
    const float v5 = (0.5f - d) / (1 - d), v8 = (0.8f - d) / (1 - d);
    // The curve has two straight parts that meet at a stretched value of 0.5, where both give
    // 0.25. Raw 0.5 falls on the lower part and reads 0.206, raw 0.8 falls on the steeper upper
    // part and reads 0.647, and full deflection still reaches 1. Negative input mirrors this.
    const row rows[] = {
        {0.12f, 0.0f}, {-0.12f, 0.0f}, {0.5f, v5 * 2 * c}, {-0.5f, -v5 * 2 * c},
        {0.8f, ((1 - c) * v8 + c) * 2 - 1}, {-0.8f, ((1 - c) * -v8 - c) * 2 + 1}, {1.0f, 1.0f},
    };
    for (const row& r : rows) {
        set_axis(0, 5, r.raw);
        poll();
        // The tolerance covers rounding to 16 bits and the cut of 1.0 to 32767.
        EXPECT_NEAR(joy_axis_value_of(0, JOY_FN_LOOK_H), r.expected, 2e-4f) << r.raw;
    }
    EXPECT_NEAR(v5, 0.41176f, 1e-4f);
}

TEST_F(JoystickTest, HatRepeatsByDelayOnControllerZeroAndEveryPollElsewhere)
{
    attach_and_enumerate();
    attach_pad(virtual_pad{});
    joy_enumerate();
    ASSERT_EQ(joy_count(), 2);
    // Only controller 0 gets the default delays. Controller 1 keeps none, which is why its held
    // hat pulses on every poll below.
    joy_set_default_repeat(0);
    for (int dev = 0; dev < 2; ++dev) SDL_JoystickSetVirtualHat(sdl_pad(dev), 0, SDL_HAT_RIGHT);
    poll();
    EXPECT_TRUE(joy_button_down(0, JOY_PAD_RIGHT));
    EXPECT_TRUE(joy_button_went_down(0, JOY_PAD_RIGHT));
    EXPECT_TRUE(joy_button_down(1, JOY_PAD_RIGHT));
    EXPECT_FALSE(joy_button_down(0, JOY_PAD_LEFT));
    advance_ms(100);
    poll();
    EXPECT_FALSE(joy_button_down(0, JOY_PAD_RIGHT));
    EXPECT_FALSE(joy_button_went_down(0, JOY_PAD_RIGHT));
    EXPECT_TRUE(joy_button_down(1, JOY_PAD_RIGHT));
    // Brings the time to 299 ms, the last moment at which the 300 ms delay must still hold the
    // pulse back.
    advance_ms(199);
    poll();
    EXPECT_FALSE(joy_button_down(0, JOY_PAD_RIGHT));
    advance_ms(1);
    poll();
    EXPECT_TRUE(joy_button_down(0, JOY_PAD_RIGHT)) << "300 ms after the first pulse";
    EXPECT_EQ(joy_button_held_ms(0, JOY_PAD_RIGHT), 300);
}

TEST_F(JoystickTest, CentredHatPressesNothing)
{
    attach_and_enumerate();
    SDL_JoystickSetVirtualHat(sdl_pad(0), 0, SDL_HAT_CENTERED);
    poll();
    // Relies on the four pad directions having consecutive values from JOY_PAD_UP to JOY_PAD_LEFT.
    for (int pad = JOY_PAD_UP; pad <= JOY_PAD_LEFT; ++pad) EXPECT_FALSE(joy_button_down(0, pad)) << pad;
    int dir = -1;
    EXPECT_EQ(joy_first_pressed_hat(0, &dir), -1);
    // Hat angles are hundredths of a degree clockwise from up. Each diagonal tested here resolves
    // to its clockwise neighbour: 31500 goes on to up at 36000, and 22500 to left at 27000.
    SDL_JoystickSetVirtualHat(sdl_pad(0), 0, SDL_HAT_LEFTUP);
    poll();
    EXPECT_EQ(joy_first_pressed_hat(0, &dir), 0);
    EXPECT_EQ(dir, JOY_HAT_UP) << "31500 counts as up";
    SDL_JoystickSetVirtualHat(sdl_pad(0), 0, SDL_HAT_LEFTDOWN);
    poll();
    EXPECT_EQ(joy_first_pressed_hat(0, &dir), 0);
    EXPECT_EQ(dir, JOY_HAT_LEFT) << "22500 counts as left";
}

TEST_F(JoystickTest, ButtonsDriveActionsAndPadInputs)
{
    attach_and_enumerate();
    SDL_JoystickSetVirtualButton(sdl_pad(0), 0, 1);
    poll();
    EXPECT_TRUE(joy_button_went_down(0, JOY_PAD_ACCEPT));
    EXPECT_TRUE(joy_action_down(0, 0)) << "button 0 fires by default";
    EXPECT_TRUE(joy_action_went_down(0, 0));
    EXPECT_EQ(joy_first_pressed_button(0), 0);
    // The button is still held, so a second poll keeps the action down but ends its went-down
    // state.
    poll();
    EXPECT_TRUE(joy_action_down(0, 0));
    EXPECT_FALSE(joy_action_went_down(0, 0));
    EXPECT_TRUE(joy_action_pressed(0, 0)) << "no repeat delay: a pulse every poll";
    // Neither -1 nor 5 names an attached device, and both must read as not pressed.
    EXPECT_FALSE(joy_action_down(-1, 0));
    EXPECT_FALSE(joy_action_down(5, 0));
}

TEST_F(JoystickTest, StickPulsesStandForPadDirections)
{
    attach_and_enumerate();
    // Negative Y is up. The deflection has to be well past the dead zone to count as a push.
    set_axis(0, 1, -0.9f);
    poll();
    EXPECT_TRUE(joy_button_down(0, JOY_PAD_UP));
    EXPECT_FALSE(joy_button_down(0, JOY_PAD_DOWN));
    EXPECT_EQ(joy_first_moved_axis(0), 1);
    advance_ms(100);
    poll();
    EXPECT_FALSE(joy_button_down(0, JOY_PAD_UP)) << "axis repeat 175 ms";
    // Reaches 175 ms in total, when the held stick pulses again; a hat on this controller would
    // wait 300 ms.
    advance_ms(75);
    poll();
    EXPECT_TRUE(joy_button_down(0, JOY_PAD_UP));
}

TEST_F(JoystickTest, ElevenUnpluggedReadsDisconnectAndReplugReconnects)
{
    attach_and_enumerate();
    // Detaching sends no notice to the game's list. The loss is noticed by counting failed reads:
    // ten leave the pad connected and the eleventh drops it.
    SDL_JoystickDetachVirtual(0);
    for (int i = 0; i < 10; ++i) {
        poll();
        EXPECT_TRUE(joy_is_connected(0)) << "after " << i + 1 << " reads";
    }
    poll();
    EXPECT_FALSE(joy_is_connected(0));
    EXPECT_FALSE(ctrl_is_present(0));
    attach_pad(virtual_pad{});
    // A single poll picks up the new device in the old slot, with no call to joy_enumerate.
    poll();
    EXPECT_TRUE(joy_is_connected(0));
    SDL_JoystickSetVirtualButton(sdl_pad(0), 1, 1);
    poll();
    EXPECT_TRUE(joy_button_went_down(0, JOY_PAD_BACK)) << "reads come from the new device";
}

TEST_F(JoystickTest, SeventeenthControllerIsNotEnumerated)
{
    for (int i = 0; i < 17; ++i) ASSERT_GE(attach_pad(virtual_pad{}), 0);
    joy_enumerate();
    EXPECT_EQ(joy_count(), JOY_MAX_DEVICES);
    EXPECT_FALSE(joy_is_connected(16));
    // All pads are built alike, so an identity made from the product alone would be the same for
    // each. The lookup for the last one would then find device 0 instead of 15.
    di_guid g0, g15;
    joy_get_guid(&g0, 0);
    joy_get_guid(&g15, 15);
    EXPECT_FALSE(di_guid_equal(g0, g15)) << "identical pads keep their own identities";
    EXPECT_EQ(joy_find_by_guid(g15), 15);
}

TEST_F(JoystickTest, RebindingSwapsActions)
{
    attach_and_enumerate();
    EXPECT_EQ(joy_button_of_action(0, 1), 1);
    // Gives button 1 action 0. Button 0 held that action and takes over action 1 in exchange, so
    // neither action is left without a button.
    joy_bind_button(0, 1, 0);
    EXPECT_EQ(joy_button_of_action(0, 0), 1);
    EXPECT_EQ(joy_button_of_action(0, 1), 0) << "button 0 takes button 1's old action";
    // Moving action 3 to the hat takes it away from its button, since the two kinds of binding
    // exclude each other.
    joy_bind_hat(0, 0, JOY_HAT_DOWN, 3);
    int dir = -1;
    EXPECT_EQ(joy_hat_of_action(0, 3, &dir), 0);
    EXPECT_EQ(dir, JOY_HAT_DOWN);
    EXPECT_EQ(joy_button_of_action(0, 3), -1) << "a hat-bound action has no button";
    EXPECT_EQ(joy_axis_function_of_action(9), JOY_FN_MOVE_V);
    // Action 9 stands for the JOY_FN_MOVE_V function. Axis 5 was serving JOY_FN_LOOK_H, and an
    // axis serves one function at a time, so the old one is left at -1.
    joy_bind_axis(0, 5, 9);
    EXPECT_EQ(joy_axis_of_action(0, 9), 5);
    EXPECT_EQ(joy_get_device(0)->axis_function[JOY_FN_LOOK_H], -1) << "the axis leaves its old function";
    // The call names 10, yet action 9 loses its axis as well, so the two share one axis binding.
    joy_unbind_axis(0, 10);
    EXPECT_EQ(joy_axis_of_action(0, 9), -1);
}

TEST_F(JoystickTest, RepeatedHatNamesAreNumbered)
{
    attach_and_enumerate(virtual_pad{4, 4, 2, "Two Hat Pad", false});
    EXPECT_STREQ(joy_hat_name(0, 0), "Hat 1");
    EXPECT_STREQ(joy_hat_name(0, 1), "Hat 2");
    std::set<std::string> names;
    for (int h = 0; h < 2; ++h)
        for (int d = 0; d < 4; ++d) names.insert(joy_hat_direction_name(0, h, d));
    // Two hats with four directions each must give eight different names; a repeated name would
    // shrink the set.
    EXPECT_EQ(names.size(), 8u);
}

TEST_F(JoystickTest, ProductsWithKnownQuirks)
{
    // This pad and the next have the same axis, button and hat counts and differ only in name, so
    // the name is what brings out the different handling.
    attach_and_enumerate(virtual_pad{6, 4, 0, "Logitech WingMan RumblePad USB", false});
    joy_device* dev = joy_get_device(0);
    EXPECT_TRUE(dev->axes[2].slider);
    EXPECT_FALSE(dev->axes[0].slider);
    EXPECT_EQ(dev->stick_axis[0], 4);
    EXPECT_EQ(dev->stick_axis[1], 3);
    EXPECT_NE(dev->axis_function[JOY_FN_MOVE_V], 2) << "defaults pass over the slider";
    // The first pad is released and detached before the next one is attached, so that the new pad
    // becomes device 0 and dev can be fetched again for it.
    joy_release_all();
    SDL_JoystickDetachVirtual(0);

    attach_and_enumerate(virtual_pad{6, 4, 0, "Mad Catz Panther XL Pro", false});
    dev = joy_get_device(0);
    EXPECT_TRUE(dev->axes[4].trackball);
    EXPECT_TRUE(dev->axes[5].trackball);
    EXPECT_EQ(dev->deadzone[JOY_FN_LOOK_H], 0);
    EXPECT_EQ(dev->deadzone[JOY_FN_LOOK_V], 0);
    EXPECT_TRUE(joy_axis_is_trackball(0, JOY_FN_LOOK_H)) << "Rz, axis 5, looks horizontally";
    // A deflection of 0.03 is far inside the usual 0.15 dead zone and would read as 0 there.
    set_axis(0, 5, 0.03f);
    poll();
    EXPECT_NEAR(joy_axis_value_of(0, JOY_FN_LOOK_H), 0.03f, 1e-3f) << "no dead zone and no curve on a trackball";
}
