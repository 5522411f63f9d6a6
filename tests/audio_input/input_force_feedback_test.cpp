// Force feedback: effect types to motor levels seen by the virtual pad's rumble callback,
// option groups, the console switch, and blocking times on the unpaused clock.
#include "audio_input/input_test_support.h"

#include "player_weapons/player_rumble.h"
#include "core/console.h"
#include "player_weapons/player.h"
#include "player_weapons/player_controls.h"

using namespace input_test;

namespace {
// The tests cast a pointer to this struct to player*, so the two layouts need not match. That
// works as long as the rumble code reads a player through the callbacks in Fake_services; a direct
// access to a player field would land in unrelated memory.
struct fake_player {
    int controller;
    uint8_t option_a, option_b;
};
fake_player* as_fake(player* p) { return reinterpret_cast<fake_player*>(p); }
// The callbacks answer, in order, the controller index, the option value of group 1 or 2 (0 for
// another group), and a constant -1. A controller of -1 means the player has no pad.
const ffb_player_services Fake_services = {
    [](player* p) { return as_fake(p)->controller; },
    [](player* p, int which) -> uint8_t { return which == 1 ? as_fake(p)->option_a : which == 2 ? as_fake(p)->option_b : 0; },
    [](player*) -> int32_t { return -1; },
};
// The high motor's level as the pad receives it for a game magnitude 0-255.
Uint16 level(int magnitude) { return static_cast<Uint16>(magnitude * 39 * 65535u / 10000u); }
}  // namespace

// Sets up one rumble pad as controller 0 and a player with both option groups on, so a test that
// sees no rumble has to switch something off itself.
class ForceFeedbackTest : public fixture {
protected:
    fake_player pad_player{0, 1, 1};
    player* p = reinterpret_cast<player*>(&pad_player);

    void SetUp() override
    {
        // The base fixture comes first, then the fake clock and the player callbacks, and only
        // then the module reset, so the reset runs with its hooks in place.
        fixture::SetUp();
        dinput_set_time_source(fake_time_ms);
        ffb_set_player_services(&Fake_services);
        ffb_reset_module();
        // A value of 1 silences the first player, so it has to be cleared for rumble to get
        // through.
        Last_input_was_kbm = 0;
        virtual_pad pad;
        pad.rumble = true;
        attach_pad(pad);
        joy_enumerate();
        // A fatal failure here keeps the test body from running, so the tests can use
        // joy_get_device(0) without a null check.
        ASSERT_EQ(joy_count(), 1);
        // Drops whatever enumeration may have sent to the motors, so each test sees only its own
        // rumble calls.
        Rumble.calls.clear();
    }
    // Resets the module while its callbacks are still installed, then removes the hooks.
    // Main_player may point at pad_player, a member of this fixture, and would dangle once the
    // fixture is destroyed.
    void TearDown() override
    {
        ffb_reset_module();
        ffb_set_player_services(nullptr);
        dinput_set_time_source(nullptr);
        Main_player = nullptr;
        fixture::TearDown();
    }
    // The pair holds the low motor first and the high motor second. It is also {0, 0} when nothing
    // was ever sent, so tests that must tell silence from a stop look at Rumble.calls itself.
    std::pair<Uint16, Uint16> last() { return Rumble.calls.empty() ? std::pair<Uint16, Uint16>{0, 0} : Rumble.calls.back(); }
    // Moves the fake input time and the game timestamps by the same amount, so that effect lengths
    // and blocking times stay in step.
    void pass_ms(int ms)
    {
        advance_ms(ms);
        timestamp_advance_clocks(ms, ms);
    }
};

TEST_F(ForceFeedbackTest, RumblePadHasActuatorMotors)
{
    joy_device* dev = joy_get_device(0);
    EXPECT_EQ(dev->ffb_axis[0], 0);
    EXPECT_EQ(dev->ffb_axis[1], 1);
    EXPECT_TRUE(dev->has_effects);
    EXPECT_EQ(dev->stick_axis[0], -1) << "actuator axes are not stick axes";
}

// The effect and its block have separate lengths. At 0 ms both start, at 500 ms the motor stops
// but the slot still counts as running, and at 800 ms the slot is free and type 0 may play.
TEST_F(ForceFeedbackTest, TypeTwoAtHalfStrengthPlays159AndBlocksFor800Ms)
{
    ffb_play_scaled(p, 2, 0.5f);
    // Magnitude 159 gives 159 * 39 * 65535 / 10000 = 40638 at the motor; the full 255 gives 65174.
    EXPECT_EQ(last(), (std::pair<Uint16, Uint16>{0, level(159)}));
    EXPECT_TRUE(ffb_slot_running(0));
    pass_ms(500);
    ffb_frame();
    EXPECT_EQ(last(), (std::pair<Uint16, Uint16>{0, 0})) << "the 500 ms effect has ended and is purged";
    EXPECT_EQ(joy_get_device(0)->effect[1], nullptr);
    // The last level is already {0, 0}, so only an unchanged number of calls proves that the
    // second effect was refused.
    size_t calls = Rumble.calls.size();
    ffb_play(p, 0);
    EXPECT_EQ(Rumble.calls.size(), calls) << "still blocked at 500 ms";
    pass_ms(300);
    ffb_frame();
    EXPECT_FALSE(ffb_slot_running(0));
    ffb_play(p, 0);
    EXPECT_EQ(last(), (std::pair<Uint16, Uint16>{0, level(255)}));
}

TEST_F(ForceFeedbackTest, TypeTableAndOptionGroups)
{
    struct row {
        int type;
        uint8_t a, b;
        float strength;
        int magnitude;  // -1 nothing plays
        int block_ms;   // 0 endless
    };
    // The option columns show which group lets a type play: type 7 needs a, type 1 needs b, and
    // type 0 plays with both off. Types -1 and 18 lie outside the table and stay silent with both
    // on. Strength 0 on type 1 still gives 128, and strength 9 on type 16 stops at 255.
    const row rows[] = {
        {0, 0, 0, 1.0f, 255, 100},   {7, 0, 1, 1.0f, -1, 0},      {7, 1, 0, 1.0f, 255, 80},
        {4, 1, 0, 1.0f, 230, 50},    {6, 1, 0, 1.0f, 180, 50},    {9, 1, 0, 1.0f, 200, 120},
        {14, 1, 0, 1.0f, 210, 120},  {5, 1, 0, 1.0f, 170, 0},     {10, 1, 0, 1.0f, 200, 0},
        {1, 0, 1, 1.0f, 255, 500},   {1, 0, 1, 0.0f, 128, 500},   {1, 1, 0, 1.0f, -1, 0},
        {16, 0, 1, 0.5f, 138, 500},  {16, 0, 1, 9.0f, 255, 500},  {3, 0, 1, 1.0f, 210, 500},
        {17, 0, 1, 1.0f, 200, 120},  {18, 1, 1, 1.0f, -1, 0},     {-1, 1, 1, 1.0f, -1, 0},
    };
    for (const row& r : rows) {
        // Without this the blocking time of the row before would refuse this row's effect.
        ffb_reset_module();
        Rumble.calls.clear();
        pad_player.option_a = r.a;
        pad_player.option_b = r.b;
        ffb_play_scaled(p, r.type, r.strength);
        if (r.magnitude < 0) {
            EXPECT_TRUE(Rumble.calls.empty()) << "type " << r.type;
            EXPECT_FALSE(ffb_slot_running(0)) << "type " << r.type;
            continue;
        }
        EXPECT_EQ(last().second, level(r.magnitude)) << "type " << r.type << " strength " << r.strength;
        EXPECT_EQ(last().first, 0) << "motor 1 stays still";
        if (r.block_ms > 0) {
            // Tests both sides of the limit: a 500 ms block must still hold at 499 ms and be gone
            // at 500 ms.
            pass_ms(r.block_ms - 1);
            ffb_frame();
            EXPECT_TRUE(ffb_slot_running(0)) << "type " << r.type;
            pass_ms(1);
            ffb_frame();
            EXPECT_FALSE(ffb_slot_running(0)) << "type " << r.type;
        }
    }
}

TEST_F(ForceFeedbackTest, ConsoleSwitchOffSilencesEveryType)
{
    Force_feedback = false;
    for (int type = 0; type <= 17; ++type) ffb_play(p, type);
    EXPECT_TRUE(Rumble.calls.empty());
}

TEST_F(ForceFeedbackTest, EndlessRumbleRunsUntilStopped)
{
    // ffb_stop_untimed takes no player argument, so the player is made the main one before the
    // stop.
    Main_player = p;
    ffb_play(p, 5);
    EXPECT_EQ(last().second, level(170));
    pass_ms(5000);
    ffb_frame();
    EXPECT_TRUE(ffb_slot_running(0));
    EXPECT_EQ(last().second, level(170)) << "still rumbling after 5 s";
    ffb_stop_untimed();
    EXPECT_FALSE(ffb_slot_running(0));
    EXPECT_EQ(last(), (std::pair<Uint16, Uint16>{0, 0}));
    ffb_play(p, 8);
    EXPECT_EQ(last().second, level(200));
    ffb_stop_entity(p);
    EXPECT_EQ(last(), (std::pair<Uint16, Uint16>{0, 0}));
}

TEST_F(ForceFeedbackTest, KeyboardAndMouseInputSilencesTheFirstPlayer)
{
    Main_player = p;
    Last_input_was_kbm = 1;
    ffb_play(p, 0);
    EXPECT_TRUE(Rumble.calls.empty());
    Last_input_was_kbm = 0;
    // This plays although no time has passed since the refused call, so a silenced effect leaves
    // no blocking time behind; a played type 0 would block for 100 ms.
    ffb_play(p, 0);
    EXPECT_FALSE(Rumble.calls.empty());
}

TEST_F(ForceFeedbackTest, PlayersWithoutARumblePadGetNothing)
{
    fake_player keyboard_player{-1, 1, 1};
    ffb_play(reinterpret_cast<player*>(&keyboard_player), 0);
    // Index 7 is a controller number with no device behind it, since only one pad is attached.
    fake_player missing_pad{7, 1, 1};
    ffb_play(reinterpret_cast<player*>(&missing_pad), 0);
    EXPECT_TRUE(Rumble.calls.empty());
    // Null players are accepted by both calls; the test only requires that they return.
    ffb_play(nullptr, 0);
    ffb_stop_entity(nullptr);
}

TEST_F(ForceFeedbackTest, StopVibrationReleasesEverything)
{
    ffb_play(p, 0);
    // Proves that an effect object exists first, otherwise the null check after the stop would
    // hold without any release.
    ASSERT_NE(joy_get_device(0)->effect[1], nullptr);
    ctrl_stop_vibration();
    EXPECT_EQ(joy_get_device(0)->effect[1], nullptr);
    EXPECT_EQ(last(), (std::pair<Uint16, Uint16>{0, 0}));
}

TEST_F(ForceFeedbackTest, ConsoleCommandsToggleTheSwitches)
{
    console_init_char_classes();
    // Without an argument the command flips the switch; with "true" it sets it, whatever the value
    // was.
    ASSERT_EQ(console_execute("force_feedback"), 0);
    EXPECT_FALSE(Force_feedback);
    ASSERT_EQ(console_execute("force_feedback true"), 0);
    EXPECT_TRUE(Force_feedback);
    bool before = Good_vibrations;
    ASSERT_EQ(console_execute("vibrate"), 0);
    EXPECT_NE(Good_vibrations, before);
    // The switch is a global, so its old value is put back for the tests that follow.
    Good_vibrations = before;
    bool found = false;
    for (int32_t i = 0; i < console_command_count(); ++i) {
        const console_command* c = console_command_at(i);
        if (std::string(c->name) == "force_feedback") {
            EXPECT_STREQ(c->help, "Toggle force feedback");
            found = true;
        }
        if (std::string(c->name) == "vibrate") {
            EXPECT_STREQ(c->help, "Toggles Good_vibrations");
        }
    }
    EXPECT_TRUE(found);
}
