// A player on a game controller (an SDL virtual joystick): the sticks move and turn the body,
// controller rows answer by their trigger modes, and trackball look turns through the look
// angles rather than the rates.
#include "../audio_input/input_test_support.h"
#include "audio_input/bindings.h"
#include "objects/entity_move.h"
#include "player_fixture.h"
#include "player_weapons/controls.h"

#include <cmath>

namespace {

// Feeds a virtual SDL joystick and checks what reaches the player's body. A test sets an axis or a
// button, calls poll() so that the joystick layer takes the state in, and then runs
// player_do_controls or control_test_by_mode. Nothing set on the pad counts before that poll. The
// player uses the pad because SetUp selects controller 0 in its settings.
struct PadControls : player_fixture {
    std::string folder;
    entity* me = nullptr;
    player* p = nullptr;
    control_config* cfg = nullptr;

    void SetUp() override
    {
        player_fixture::SetUp();
        ASSERT_TRUE(input_test::start_input(&folder));
        // The pad must be attached before joy_enumerate, which is what finds it.
        ASSERT_GE(input_test::attach_pad(input_test::virtual_pad{}), 0) << SDL_GetError();
        joy_enumerate();
        ASSERT_EQ(joy_count(), 1);
        me = body({0, 0, 0});
        p = main_with(me);
        cfg = &p->settings.controls;
        binding_init(cfg);
        // Set after binding_init, so that the defaults cannot overwrite the choice.
        cfg->controller = 0;
        p->autoaim_slowdown = 1.0f;
        Old_style_controls = false;
    }
    void TearDown() override
    {
        input_test::stop_input(folder);
        player_fixture::TearDown();
    }
    static void axis(int index, float v)
    {
        // SDL axes are signed 16-bit values from -32768 to 32767. A full push of 1.0 would give
        // 32768, which does not fit, so it is capped; 0.5 gives 16384 and -1.0 gives -32768.
        const float raw = std::fmin(v * 32768.0f, 32767.0f);
        SDL_JoystickSetVirtualAxis(input_test::sdl_pad(0), index, static_cast<Sint16>(std::lround(raw)));
    }
    static void button(int index, bool down) { SDL_JoystickSetVirtualButton(input_test::sdl_pad(0), index, down); }
    static void poll() { ctrl_poll_joysticks(); }
};

TEST_F(PadControls, SticksMoveAndTurnTheBody)
{
    const joy_device* dev = joy_get_device(0);
    // The axis number is taken from the device, because the function an axis serves depends on the
    // pad's layout. Forward is the negative end of the axis and must arrive as +1 in z.
    axis(dev->axis_function[JOY_FN_MOVE_V], -1.0f);  // pushed forward
    axis(dev->axis_function[JOY_FN_LOOK_H], 0.5f);
    poll();
    player_do_controls(p);
    EXPECT_FLOAT_EQ(me->move_input.z, 1.0f);
    // Reads back the value the joystick layer made of the push, so the check does not depend on
    // how that layer shapes a half-pushed stick.
    const float look = joy_axis_value_of(0, JOY_FN_LOOK_H);
    ASSERT_GT(look, 0.0f);
    EXPECT_FLOAT_EQ(me->turn_input.y, cfg->sensitivity[0] * look) << "a half-pushed stick is not accelerated";
    EXPECT_EQ(Last_input_was_kbm, 0) << "the controller answered last";
    EXPECT_EQ(entity_motion_of(me)->pending_turn.y, 0.0f) << "a stick turns by rate";
}

TEST_F(PadControls, ControllerRowsAnswerByTriggerMode)
{
    // Found through the action, so the test follows the default layout. A negative result would
    // mean that no button serves the action.
    const int fire_button = joy_button_of_action(0, CONTROL_FIRE_SECONDARY);
    ASSERT_GE(fire_button, 0);
    const struct {
        int32_t mode;
        bool first_poll, second_poll;  // counts while held: in the poll it went down, and the next
    } rows[] = {{CONTROL_MODE_ON_PRESS, true, false}, {CONTROL_MODE_HELD, true, true}};
    for (const auto& r : rows) {
        cfg->rows[CONTROL_FIRE_SECONDARY].mode = r.mode;
        button(fire_button, true);
        // This poll sees the button go down; the second one finds it merely held. On-press mode
        // answers the first alone, held mode both.
        poll();
        bool went = false;
        int source = 0;
        // Cleared so that the 1 checked below is written by this call.
        Joy_used_this_frame = 0;
        EXPECT_EQ(control_test_by_mode(cfg, CONTROL_FIRE_SECONDARY, &went, &source), r.first_poll) << r.mode;
        EXPECT_TRUE(went);
        EXPECT_EQ(source, CONTROL_SOURCE_CONTROLLER);
        EXPECT_EQ(Joy_used_this_frame, 1);
        poll();
        EXPECT_EQ(control_test_by_mode(cfg, CONTROL_FIRE_SECONDARY, &went, nullptr), r.second_poll) << r.mode;
        if (r.second_poll) {
            EXPECT_FALSE(went) << "held, it did not go down again";
        }
        // Released and polled, so that the next row starts with a fresh press.
        button(fire_button, false);
        poll();
        EXPECT_FALSE(control_test_by_mode(cfg, CONTROL_FIRE_SECONDARY, &went, nullptr));
    }
}

TEST_F(PadControls, TrackballLookTurnsThroughTheLookAngles)
{
    joy_set_trackball(0, JOY_FN_LOOK_H, true);
    joy_set_trackball(0, JOY_FN_LOOK_V, true);
    axis(joy_get_device(0)->axis_function[JOY_FN_LOOK_H], 0.25f);
    poll();
    const float h = joy_axis_value_of(0, JOY_FN_LOOK_H);
    // With a value of 0 both sides of the next check would be 0, and it would pass without any
    // turn.
    ASSERT_GT(h, 0.0f);
    player_do_controls(p);
    EXPECT_FLOAT_EQ(entity_motion_of(me)->pending_turn.y, joy_get_sensitivity(0, 0) * 0.05f * h);
    EXPECT_EQ(me->turn_input.y, 0.0f) << "no turn rate besides";
}

}  // namespace
