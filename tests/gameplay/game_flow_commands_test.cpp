// Game-flow commands: difficulty, level loading with bounded names, the fog and liquid
// overrides, the level report, and the shake and rumble of an explosion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/game_state.h"
#include "gameplay/game_flow_commands.h"
#include "gameplay/level_lifecycle.h"
#include "gameplay/gameplay.h"
#include "gameplay/level.h"
#include "multiplayer/multi.h"
#include "world/level_file.h"
#include "world/room.h"
#include "world/solid.h"

namespace {

// Runs console commands through console_execute and checks the globals they change: the
// difficulty, the pending level name and game state, the fog settings and the switches. What the
// commands print is gathered in one static string that the tests share, so SetUp empties it before
// installing the hook and puts difficulty, pending state and next level at known values. The last
// test skips the console and calls the explosion formula directly with a table of cases.
struct GameFlowCommands : ::testing::Test {
    // The hook lambda captures nothing, so it can't reach a fixture member; the text sits in
    // static storage and outlives each test.
    static std::string& printed()
    {
        static std::string p;
        return p;
    }
    void SetUp() override
    {
        printed().clear();
        console_set_output_hook([](const char* text) { printed() += text; });
        gamestate_reset();
        gamestate_cancel_pending();
        gameplay_set_difficulty(DIFFICULTY_MEDIUM);
        level_set_next("");
    }
    void TearDown() override
    {
        console_set_output_hook(nullptr);
        gamestate_reset();
        gamestate_cancel_pending();
        level_set_next("");
        // The fogme command toggles, so a leftover true would make the next test's first call
        // switch the fog off.
        Fogme_override = false;
    }
};

TEST_F(GameFlowCommands, DifficultyTakesOnlyItsThreeValues)
{
    // Starting from hard makes a refused value visible: -1 and 3 lie just outside the range 0 to
    // 2, and both must leave the 2 in place.
    gameplay_set_difficulty(DIFFICULTY_HARD);
    EXPECT_EQ(gameplay_get_difficulty(), 2);
    for (int32_t bad : {-1, 3, 100}) {
        gameplay_set_difficulty(bad);
        EXPECT_EQ(gameplay_get_difficulty(), 2) << bad;
    }
    // The command's words are exact; anything else only asks for its usage.
    struct {
        const char* line;
        int32_t expected;
    } cases[] = {{"difficulty easy", 0}, {"difficulty Easy", 0}, {"difficulty hard", 2},
                 {"difficulty HARD", 2}, {"difficulty medium", 1}, {"difficulty", 1}, {"difficulty 2", 1}};
    // The rows share one difficulty and run in order, so a refused line expects what the row
    // before it left: "difficulty HARD" keeps the 2 of "difficulty hard", and the last two keep
    // the 1 of medium. Reordering rows changes the expected values.
    for (const auto& c : cases) {
        console_execute(c.line);
        EXPECT_EQ(gameplay_get_difficulty(), c.expected) << c.line;
    }
    EXPECT_NE(printed().find("Usage: difficulty"), std::string::npos);
}

TEST_F(GameFlowCommands, LevelNamesTheZqlFileAndRequestsTheLoad)
{
    // Set to 1 first so that the 0 below can only come from the level command.
    Multiplayer_active = 1;
    console_execute("level l01s1.abc Easy");
    EXPECT_STREQ(Next_level_name, "l01s1.zql");
    EXPECT_EQ(gameplay_get_difficulty(), DIFFICULTY_EASY);   // this comparison ignores case
    EXPECT_EQ(Multiplayer_active, 0);
    EXPECT_EQ(gamestate_pending(), GS_LEVEL_LOAD);

    // Without the cancel, the load requested by the first command would satisfy the last check.
    gamestate_cancel_pending();
    // With no difficulty word the Easy of the first command stays, and the name keeps its capital.
    console_execute("level Demo");
    EXPECT_STREQ(Next_level_name, "Demo.zql");
    EXPECT_EQ(gameplay_get_difficulty(), DIFFICULTY_EASY);
    EXPECT_EQ(gamestate_pending(), GS_LEVEL_LOAD);
}

TEST_F(GameFlowCommands, LevelWithoutANameOrWithOneTooLongChangesNothing)
{
    console_execute("level");
    EXPECT_EQ(printed(), "Usage: level <name>, <difficulty level>\n");
    EXPECT_STREQ(Next_level_name, "");
    EXPECT_NE(gamestate_pending(), GS_LEVEL_LOAD);

    // 59 characters and ".zql" fit the pending name; one more is refused.
    std::string fits(59, 'a');
    // The typed ".x" is replaced, not counted: 59 + 4 gives 63 characters, and the terminator
    // makes 64 bytes.
    console_execute(("level " + fits + ".x").c_str());
    EXPECT_EQ(std::string(Next_level_name), fits + ".zql");
    // Clears the accepted request, so the check after the refused name sees only what that command
    // did.
    gamestate_cancel_pending();
    printed().clear();
    std::string longer(60, 'b');
    console_execute(("level " + longer).c_str());
    EXPECT_EQ(std::string(Next_level_name), fits + ".zql");
    EXPECT_NE(gamestate_pending(), GS_LEVEL_LOAD);
    EXPECT_NE(printed().find("Level name too long"), std::string::npos);

    char out[8];
    // "abcdef.zql" needs 11 bytes with its terminator and is refused, while "abc.zql" needs
    // exactly the 8 there are.
    EXPECT_FALSE(gameplay_level_file_for("abcdef", out, sizeof out));   // the buffer bounds it too
    EXPECT_TRUE(gameplay_level_file_for("abc.d", out, sizeof out));
    EXPECT_STREQ(out, "abc.zql");
}

TEST_F(GameFlowCommands, FogAndLiquidOverrides)
{
    console_execute("fogme");
    EXPECT_TRUE(Fogme_override);
    console_execute("fogme");
    EXPECT_FALSE(Fogme_override);
    EXPECT_EQ(printed(), "Fogging enabled\nFogging disabled\n");

    // Fractions are cut and values are held to a byte's range: 20.7 gives 20, 300 gives 255 and -4
    // gives 0.
    console_execute("fog_color 10 20.7 300 -4");
    EXPECT_EQ(Level_state.fog_color[0], 10);
    EXPECT_EQ(Level_state.fog_color[1], 20);
    EXPECT_EQ(Level_state.fog_color[2], 255);
    EXPECT_EQ(Level_state.fog_color[3], 0);

    g_solid* solid = g_solid_alloc();
    g_room* rooms[2] = {g_room_alloc(solid), g_room_alloc(solid)};
    g_solid* saved = Level_state.static_solid;
    // The liquid commands work on the rooms of the level's static solid, so a temporary solid with
    // two rooms stands in for it. The old pointer must go back before g_solid_free, or Level_state
    // would keep a freed solid.
    Level_state.static_solid = solid;
    console_execute("liquid_color 1 2 3 4");
    console_execute("liquid_farclip 42.5");
    console_execute("liquid_color 9 9");   // too few numbers: unchanged
    Level_state.static_solid = saved;
    for (g_room* r : rooms) {
        const uint8_t expected[4] = {1, 2, 3, 4};
        // Comparing all four bytes also catches a half-applied "9 9", which would leave 9 9 3 4.
        EXPECT_EQ(std::memcmp(r->liquid_fog_color, expected, 4), 0);
        EXPECT_FLOAT_EQ(r->liquid_fog_far_clip, 42.5f);
    }
    g_solid_free(solid);
}

TEST_F(GameFlowCommands, SwitchesAndTheLevelReport)
{
    // The fixture doesn't set this switch, so the test compares with the value it finds, and the
    // second call restores it.
    bool mem = Mem_stats_shown;
    console_execute("mem");
    EXPECT_NE(Mem_stats_shown, mem);
    console_execute("mem");
    EXPECT_EQ(Mem_stats_shown, mem);
    console_execute("allow_ps2_frame_dumping true");
    EXPECT_TRUE(PS2_frame_dumping_allowed);
    console_execute("allow_ps2_frame_dumping false");
    EXPECT_FALSE(PS2_frame_dumping_allowed);

    std::snprintf(Level_file_name, sizeof Level_file_name, "%s", "demo.zql");
    printed().clear();
    console_execute("level_info");
    EXPECT_NE(printed().find("Filename: demo.zql\n"), std::string::npos) << printed();
    EXPECT_NE(printed().find("Level Pool: "), std::string::npos);
    EXPECT_NE(printed().find("Perm Pool: "), std::string::npos);
    // TearDown doesn't touch the level file name, so it is emptied here.
    Level_file_name[0] = 0;
}

TEST_F(GameFlowCommands, ExplosionShakeAndRumbleByDistance)
{
    struct {
        const char* what;
        // Without a shake radius the strength h is damage / distance, with distances under 1 taken
        // as 1; above 25 it shakes, with amplitude h x 0.00005 up to 0.1 and rumble (h - 25) x
        // 0.04. So 1000 at 10 gives h 100, 0.005 and 3. With a radius, the rumble is 1 - distance
        // / radius and the amplitude 0.3 times that, under the same cap: at 19 of 20, 0.05 and
        // 0.015. The radius then decides alone, so 1000 damage at 20 of 20 doesn't shake, though h
        // would be 50.
        float damage, shake_radius, distance;
        bool shakes;
        float amplitude, rumble;
    } cases[] = {
        {"damage 1000 at 10", 1000, 0, 10, true, 0.005f, 3.0f},
        {"damage 100 at 4: h 25 is not enough", 100, 0, 4, false, 0, 0},
        {"damage 30 at 0.5 counts whole", 30, 0, 0.5f, true, 0.0015f, 0.2f},
        {"huge damage caps the amplitude", 1e6f, 0, 1, true, 0.1f, (1e6f - 25) * 0.04f},
        {"shake radius 20 at 5", 0, 20, 5, true, 0.1f, 0.75f},
        {"shake radius 20 at 19", 0, 20, 19, true, 0.015f, 0.05f},
        {"shake radius 20 at 20", 1000, 20, 20, false, 0, 0},
    };
    for (const auto& c : cases) {
        // Starting at -1 makes an output left unwritten fail the comparison, since no expected
        // value is negative.
        float amplitude = -1, rumble = -1;
        bool shakes = gameplay_explosion_shake(c.damage, c.shake_radius, c.distance, &amplitude, &rumble);
        EXPECT_EQ(shakes, c.shakes) << c.what;
        if (shakes && c.shakes) {
            EXPECT_NEAR(amplitude, c.amplitude, 1e-6f) << c.what;
            EXPECT_NEAR(rumble, c.rumble, 1e-3f) << c.what;
        }
    }
}

} // namespace
