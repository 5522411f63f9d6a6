// game.tbl: the 24 tokens in their fixed order, the text bounds, the derived jump speed and the
// step-distance command.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/console.h"
#include "gameplay/game_table.h"
#include "gameplay/gameplay.h"
#include "tools/kit/game_table_writer.h"
#include "tools/kit/table_writer.h"

namespace {

// Builds game.tbl text from a list of token entries with the kit's writer, loads it through
// gameplay_load_table_text and checks the fields of the global Game_table. That table is shared by
// all tests, so it is reset before and after each one. A test changes entries of the default list,
// by value, order or length, before the text is made. Parse errors end the process, so those loads
// run inside EXPECT_EXIT, which also matches the message.
struct GameTable : ::testing::Test {
    void SetUp() override { gameplay_reset_table(); }
    void TearDown() override { gameplay_reset_table(); }
    static void read(const std::vector<kit_game_table_entry>& entries)
    {
        // The text is a temporary that lives only until this call returns, so whatever the table
        // keeps has to be copied out of it.
        gameplay_load_table_text(kit_game_table_text(entries).c_str());
    }
    static size_t index_of(const std::vector<kit_game_table_entry>& e, const std::string& token)
    {
        // A missing token gives e.size(), which isn't a valid index; a caller that can't be sure
        // of the token has to check before indexing.
        for (size_t i = 0; i < e.size(); ++i)
            if (e[i].token == token) return i;
        return e.size();
    }
};

// Each float token with the field it lands in.
struct number_token {
    const char* token;
    // A pointer to member lets one loop write the values and a second one check them, without
    // naming each field again.
    float game_table::*field;
};
// These 22 floats and the two quoted texts set separately in the test make up the 24 tokens. A new
// float token needs a row here to be checked.
const number_token Numbers[] = {
    {"$Min Fall Damage Height:", &game_table::min_fall_damage_height},
    {"$Max Fall Damage Height:", &game_table::max_fall_damage_height},
    {"$Max Entity Jump Height:", &game_table::max_entity_jump_height},
    {"$Player Footstep Pan:", &game_table::player_footstep_pan},
    {"$Player Step Distance:", &game_table::player_step_distance},
    {"$Multiplayer Player Step Distance:", &game_table::multi_player_step_distance},
    {"$Player Step Distance Climb:", &game_table::player_step_distance_climb},
    {"$Lava Damage Per Second:", &game_table::lava_damage_per_second},
    {"$Acid Damage Per Second:", &game_table::acid_damage_per_second},
    {"$Time Until Drowning Starts:", &game_table::drowning_start_seconds},
    {"$Drowning Damage Per Second:", &game_table::drowning_damage_per_second},
    {"$Drowning Recover Per Second:", &game_table::drowning_recover_per_second},
    {"$Weapon Fire:", &game_table::alert_weapon_fire},
    {"$Projectile Collision:", &game_table::alert_projectile_collision},
    {"$Entity Collapse:", &game_table::alert_entity_collapse},
    {"$Explosion:", &game_table::alert_explosion},
    {"$Entity Shout:", &game_table::alert_entity_shout},
    {"$Weapon Reload:", &game_table::alert_weapon_reload},
    {"$Door Open:", &game_table::alert_door_open},
    {"$Health Kit Life Value:", &game_table::health_kit_life},
    {"$Health Kit Multiplayer Life Value:", &game_table::health_kit_multi_life},
    {"$Voice Min Distance:", &game_table::voice_min_distance},
};

TEST_F(GameTable, EveryTokenGivesItsOwnValue)
{
    // Until the table is read everything is zero.
    EXPECT_FLOAT_EQ(game_tbl_lava_damage_per_second(), 0.0f);
    EXPECT_STREQ(Game_table.first_level, "");

    std::vector<kit_game_table_entry> e = kit_game_table_defaults();
    ASSERT_EQ(e.size(), 24u);
    // Each token gets a number of its own, from 1.25 up to 22.25 in steps of 1, so a value landing
    // in the wrong field shows. Quarters are exact in a float and survive the six decimals of
    // std::to_string.
    float value = 1.25f;
    for (const number_token& n : Numbers) {
        size_t i = index_of(e, n.token);
        ASSERT_LT(i, e.size()) << n.token;
        e[i].value = std::to_string(value);
        value += 1.0f;
    }
    e[index_of(e, "$First Level Filename:")].value = kit_tbl_quote("start.zql");
    e[index_of(e, "$Main Menu Music Filename:")].value = kit_tbl_quote("Theme");
    read(e);

    // Restarts the same sequence; the check holds only while both loops walk Numbers in the same
    // order with the same step.
    value = 1.25f;
    for (const number_token& n : Numbers) {
        EXPECT_FLOAT_EQ(Game_table.*n.field, value) << n.token;
        value += 1.0f;
    }
    EXPECT_STREQ(Game_table.first_level, "start.zql");
    EXPECT_STREQ(Game_table.main_menu_music, "Theme");
    // The accessors the entities and players read.
    EXPECT_FLOAT_EQ(game_tbl_max_entity_jump_height(), Game_table.max_entity_jump_height);
    EXPECT_FLOAT_EQ(game_tbl_lava_damage_per_second(), Game_table.lava_damage_per_second);
    EXPECT_FLOAT_EQ(game_tbl_acid_damage_per_second(), Game_table.acid_damage_per_second);
    EXPECT_FLOAT_EQ(game_tbl_drowning_start_seconds(), Game_table.drowning_start_seconds);
    EXPECT_FLOAT_EQ(game_tbl_drowning_damage_per_second(), Game_table.drowning_damage_per_second);
    // The jump height is the third number written, 3.25, so the speed derived on loading is
    // sqrt(97.5), about 9.87.
    EXPECT_FLOAT_EQ(Game_table.jump_speed, std::sqrt(2.0f * 15.0f * Game_table.max_entity_jump_height));
}

TEST_F(GameTable, TheDemoTableReadsWholeWithItsFirstLevel)
{
    // Reads the demo's real table from the source tree, so editing its first level, voice distance
    // or jump height means changing the values below too.
    std::ifstream in(std::string(ZQ2_SOURCE_DIR) + "/demo/tables/game.tbl", std::ios::binary);
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    gameplay_load_table_text(text.str().c_str());
    EXPECT_STREQ(Game_table.first_level, "demo.zql");
    EXPECT_FLOAT_EQ(Game_table.voice_min_distance, 8.0f);
    // A tolerance is needed because 1.2 has no exact binary form, so the root may miss 6 slightly.
    EXPECT_NEAR(Game_table.jump_speed, 6.0f, 1e-4f);   // sqrt(2 x 15 x 1.2)
}

TEST_F(GameTable, TokensOutOfOrderOrMissingStopAtTheRequiredToken)
{
    std::vector<kit_game_table_entry> swapped = kit_game_table_defaults();
    // After the swap $Weapon Fire: stands where $Drowning Recover Per Second: is due, and the
    // error names the token that was required, not the one found.
    std::swap(swapped[index_of(swapped, "$Weapon Fire:")], swapped[index_of(swapped, "$Drowning Recover Per Second:")]);
    EXPECT_EXIT(read(swapped), testing::ExitedWithCode(1),
                "Parsing file \"game.tbl\", at line #14\nExpected .*Drowning Recover Per Second:");

    std::vector<kit_game_table_entry> short_table = kit_game_table_defaults();
    // Drops the last entry, so the text ends where $Voice Min Distance: is due.
    short_table.pop_back();
    EXPECT_EXIT(read(short_table), testing::ExitedWithCode(1), "Expected .*Voice Min Distance:");
}

TEST_F(GameTable, TextsHoldSixtyThreeCharacters)
{
    std::vector<kit_game_table_entry> e = kit_game_table_defaults();
    size_t first = index_of(e, "$First Level Filename:");
    // 59 letters and ".zql" make 63 characters, which with the terminator fill the 64 bytes of
    // storage exactly.
    e[first].value = kit_tbl_quote(std::string(59, 'a') + ".zql");
    read(e);
    EXPECT_EQ(std::string(Game_table.first_level).size(), 63u);

    e[first].value = kit_tbl_quote(std::string(60, 'a') + ".zql");
    // One letter more makes 64 characters. The len in the message counts them without the
    // terminator, so it equals the storage size and still doesn't fit. The parentheses are escaped
    // because the expected text is a regular expression.
    EXPECT_EXIT(read(e), testing::ExitedWithCode(1), "Not enough storage provided \\(64\\) for parsed C string \\(len=64\\)");
}

TEST_F(GameTable, StepCommandSetsOnlyTheSinglePlayerDistance)
{
    // The defaults have to be loaded first: after a reset every distance is zero, and the 2.2 and
    // 0.9 checked below come from this list.
    read(kit_game_table_defaults());
    console_set_output_hook([](const char*) {});
    console_execute("c_player_step 3.5");
    EXPECT_FLOAT_EQ(Game_table.player_step_distance, 3.5f);
    EXPECT_FLOAT_EQ(Game_table.multi_player_step_distance, 2.2f);
    EXPECT_FLOAT_EQ(Game_table.player_step_distance_climb, 0.9f);
    console_execute("c_player_step");   // no number: unchanged
    EXPECT_FLOAT_EQ(Game_table.player_step_distance, 3.5f);
    // This fixture's TearDown resets only the table, so the test removes its own output hook.
    console_set_output_hook(nullptr);
}

} // namespace
