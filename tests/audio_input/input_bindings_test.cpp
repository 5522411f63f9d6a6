// Control bindings: the default layout, rebinding keys and mouse buttons, input names, and
// out-of-range values from saved profiles.
#include "core/localize.h"
#include "audio_input/input_test_support.h"

#include "audio_input/bindings.h"
#include "audio_input/key_names.h"
#include "player_weapons/player_controls.h"

using namespace input_test;

// Checks the control bindings on a configuration that SetUp fills with the defaults before each
// test, so no test depends on another's changes. The tests change bindings through the binding
// functions or write rows directly, then look at the rows or ask for names and pressed states.
// keys_of points into the live configuration, so it shows the result of the latest call. In a key
// slot 0 stands for no key, while an unbound mouse button is -1.
class BindingsTest : public fixture {
protected:
    control_config config{};
    void SetUp() override
    {
        fixture::SetUp();
        binding_init(&config);
    }
    const int32_t* keys_of(int action) { return config.rows[action].keys; }
};

TEST_F(BindingsTest, DefaultsAfterInit)
{
    // With no pad attached the configuration falls back to the keyboard: controller -1 and the
    // system keyboard's GUID.
    EXPECT_EQ(config.controller, -1);
    EXPECT_TRUE(di_guid_equal(config.guid, GUID_SysKeyboard));
    EXPECT_EQ(keys_of(9)[0], 17) << "W moves forward";
    EXPECT_EQ(keys_of(9)[1], 200) << "and so does Up";
    EXPECT_EQ(config.rows[CONTROL_NEXT_WEAPON].mouse_button, 8) << "wheel up selects the next weapon";
    EXPECT_EQ(config.rows[CONTROL_PREV_WEAPON].mouse_button, 9);
    EXPECT_EQ(config.rows[CONTROL_RELOAD].mouse_button, 2);
    for (int k = 0; k < CONTROL_KEYS; ++k) EXPECT_EQ(keys_of(42)[k], 0);
    EXPECT_EQ(config.rows[0].mode, CONTROL_MODE_HELD);
    EXPECT_EQ(config.rows[2].mode, CONTROL_MODE_ON_PRESS);
    EXPECT_EQ(config.rows[21].mode, CONTROL_MODE_HELD);
    EXPECT_FLOAT_EQ(config.sensitivity[3], 0.07f);
    EXPECT_STREQ(binding_action_name(34), "NICW");
    EXPECT_EQ(binding_action_name(42), nullptr);
}

TEST_F(BindingsTest, BindingEToJumpTakesItFromUse)
{
    // A key serves one action at a time. Binding 18 in slot 0 of jump empties it from use and
    // shifts jump's own 57 from slot 0 to slot 1.
    EXPECT_EQ(binding_bind_key(&config, 18, CONTROL_JUMP, 0), 1);
    EXPECT_EQ(keys_of(CONTROL_USE)[0], 0) << "use is left with no key";
    EXPECT_EQ(keys_of(CONTROL_JUMP)[0], 18);
    EXPECT_EQ(keys_of(CONTROL_JUMP)[1], 57) << "Space moves to key 2";
}

TEST_F(BindingsTest, AFifthKeyPushesTheFourthOut)
{
    // Each new key enters at slot 0, so jump now holds 32, 31, 30, 57; the next one pushes 57 off
    // the end.
    for (int k : {30, 31, 32}) binding_bind_key(&config, k, CONTROL_JUMP, 0);
    EXPECT_EQ(keys_of(CONTROL_JUMP)[3], 57);
    binding_bind_key(&config, 33, CONTROL_JUMP, 0);
    const int32_t expected[4] = {33, 32, 31, 30};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(keys_of(CONTROL_JUMP)[k], expected[k]);
}

TEST_F(BindingsTest, RemoveKeyClosesTheGap)
{
    // The result is the row that lost the key, or -1 if none did. The last argument 0 searches all
    // rows, as the hit in row 9 shows.
    EXPECT_EQ(binding_remove_key(&config, 17, 0), 9);
    EXPECT_EQ(keys_of(9)[0], 200);
    EXPECT_EQ(keys_of(9)[1], 0);
    EXPECT_EQ(binding_remove_key(&config, 17, 0), -1);
    EXPECT_EQ(binding_remove_key(&config, 31, 9), -1) << "restricted to row 9";
}

TEST_F(BindingsTest, MouseButtonSwap)
{
    // With true the former owner gets the button being replaced: reload takes 0 and fire primary
    // gets 2. With false, below, the former owner of button 1 is left with -1.
    binding_bind_joy_button(&config, 0, CONTROL_RELOAD, true);
    EXPECT_EQ(config.rows[CONTROL_RELOAD].mouse_button, 0);
    EXPECT_EQ(config.rows[CONTROL_FIRE_PRIMARY].mouse_button, 2) << "fire primary gets reload's old button";
    binding_bind_joy_button(&config, 1, CONTROL_RELOAD, false);
    EXPECT_EQ(config.rows[CONTROL_FIRE_SECONDARY].mouse_button, -1);
}

TEST_F(BindingsTest, KeyNameOfUseIsTheKeyName)
{
    // Key names come from the localized strings, so the test stores the one it needs.
    lang_store_string("E", 456);  // the name of scan code 0x12
    bool is_key = false;
    EXPECT_STREQ(binding_key_name(&config, CONTROL_USE, &is_key), "E");
    EXPECT_TRUE(is_key);
    EXPECT_STREQ(binding_key_name(&config, CONTROL_RELOAD, &is_key), "Middle Mouse");
    EXPECT_FALSE(is_key);
    lang_store_string("", 456);
}

TEST_F(BindingsTest, KeyNameOnAControllerNamesItsButton)
{
    attach_pad(virtual_pad{});
    joy_enumerate();
    // SetUp ran binding_init before the pad existed, so it is repeated after the enumeration.
    binding_init(&config);
    EXPECT_EQ(config.controller, 0) << "the first pad when one is attached";
    EXPECT_EQ(Ctrl_player_controller, 0) << "and it becomes the menu layer's player controller";
    di_guid g;
    joy_get_guid(&g, 0);
    EXPECT_TRUE(di_guid_equal(config.guid, g));
    bool is_key = true;
    EXPECT_STREQ(binding_key_name(&config, CONTROL_USE, &is_key), "Button 2");
    EXPECT_FALSE(is_key);
}

TEST_F(BindingsTest, OutOfRangeValuesFromProfilesCountAsNone)
{
    // None of these values may be used as an index. The lookups answer with an empty name, key 0,
    // mouse button -1 or not down, and action 500 is treated likewise.
    config.rows[CONTROL_USE].keys[0] = 100000;
    config.rows[CONTROL_USE].mouse_button = 77;
    bool is_key = false;
    EXPECT_STREQ(binding_key_name(&config, CONTROL_USE, &is_key), "");
    EXPECT_EQ(binding_key(&config, CONTROL_USE, 0), 0);
    EXPECT_EQ(binding_mouse(&config, CONTROL_USE), -1);
    EXPECT_FALSE(binding_action_down(&config, CONTROL_USE, nullptr));
    EXPECT_STREQ(binding_key_name(&config, 500, &is_key), "");
}

TEST_F(BindingsTest, BoundActionsAreDownFromKeysAndMouse)
{
    keys({{SDL_SCANCODE_W, true}});
    // Starting at true proves that the call writes false rather than leaving the variable alone.
    bool went = true;
    EXPECT_TRUE(binding_action_down(&config, CONTROL_MOVE_FORWARD, &went));
    EXPECT_FALSE(went) << "binding_action_down reports no went-down";
    int source = 0;
    Kbm_used_this_frame = 0;
    EXPECT_TRUE(control_is_down(&config, CONTROL_MOVE_FORWARD, &went, &source));
    // The source tells the devices apart: 100 for the key here, 102 for the mouse wheel below.
    EXPECT_EQ(source, 100);
    EXPECT_EQ(Kbm_used_this_frame, 1);
    push_wheel(1);
    drain();
    mouse_poll();
    mouse_poll();
    EXPECT_TRUE(control_is_down(&config, CONTROL_NEXT_WEAPON, &went, &source));
    EXPECT_EQ(source, 102);
    EXPECT_FALSE(binding_action_down(&config, CONTROL_JUMP, nullptr));
}

TEST_F(BindingsTest, ResetKeepingKeysOnlyResetsModes)
{
    config.rows[CONTROL_USE].mode = 250;
    config.rows[CONTROL_USE].joy_button = 4;
    // Despite keeping the keys, the reset also clears the controller button: 4 becomes -1, while
    // key 18 stays.
    binding_reset(&config, 0, true, 0);
    EXPECT_EQ(config.rows[CONTROL_USE].mode, CONTROL_MODE_ON_PRESS);
    EXPECT_EQ(config.rows[CONTROL_USE].joy_button, -1);
    EXPECT_EQ(keys_of(CONTROL_USE)[0], 18);
    control_config copy{};
    binding_copy(&copy, &config);
    EXPECT_EQ(copy.rows[9].keys[1], 200);
}
