// The level compiler's effect statement as the game's effect section reads it back: table rows
// and ".vfx" files, the switches and the mode, and the errors of a bad line.
#include "tests/world/level_test_support.h"

#include "core/console.h"
#include "tools/kit/level_compiler.h"
#include "world/level_scripting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Compiles small level sources holding effect statements, loads the resulting bytes as a level and
// checks the records the loader hands over. The fixture swaps two entries of the global
// Level_scripting_calls table: one answers name lookups for a single row, the other copies each
// record into Records. Both must be in place before the load, because they run during it. TearDown
// puts the table back and unloads the level, so no state carries over to the next test.
const char* const ROOM = "room hall -8 0 -8 8 4 8\nstart 0 1 0\n";

std::vector<level_effect_record> Records;

struct LevelEffectSource : ::testing::Test {
    // Copied when the fixture is constructed, so it holds the table as it was before SetUp changes
    // it.
    level_scripting_calls saved = Level_scripting_calls;

    void SetUp() override
    {
        console_set_output_hook([](const char*) {});
        obj_init();
        Records.clear();
        // Matches without regard to case and returns -1 for other names, which is how the "No Such
        // Row" line ends up without a record.
        Level_scripting_calls.effect_tbl_find = [](const char* name, char* file, int32_t size, float* radius) {
            if (strcasecmp(name, "Steam Vent") != 0) return -1;
            std::snprintf(file, static_cast<size_t>(size), "steam_vent.zqe");
            *radius = 2.5f;
            return 7;
        };
        Level_scripting_calls.effect_create = [](const level_effect_record* r) { Records.push_back(*r); };
    }
    void TearDown() override
    {
        Level_scripting_calls = saved;
        obj_destroy_all();
        level_unload_for_test();
        console_set_output_hook(nullptr);
    }
};

TEST_F(LevelEffectSource, EffectLinesBecomeTheLevelsEffectRecords)
{
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(kit_level_compile(std::string(ROOM) +
                                      "effect vent -1.5 0.05 0 \"Steam Vent\" sound\n"
                                      "effect puff 1 2 3 \"puff.vfx\" heading 90 mode 1 stopped\n"
                                      "effect lost 0 0 0 \"No Such Row\"\n",
                                  &bytes, &error))
        << error;
    ASSERT_EQ(level_load_memory(bytes, "fx.zql"), 0);
    ASSERT_EQ(Records.size(), 2u) << "a name of no row makes nothing";
    const level_effect_record& vent = Records[0];
    EXPECT_EQ(vent.uid, 7000);
    EXPECT_STREQ(vent.file, "steam_vent.zqe");
    EXPECT_EQ(vent.named_row, 7);
    EXPECT_FLOAT_EQ(vent.radius, 2.5f);
    EXPECT_TRUE(vent.start_playing);
    // The vent line gives no mode, so 3 is what an omitted mode reads back as.
    EXPECT_EQ(vent.play_mode, 3);
    EXPECT_TRUE(vent.with_sound);
    EXPECT_FLOAT_EQ(vent.position.x, -1.5f);
    const level_effect_record& puff = Records[1];
    EXPECT_EQ(puff.uid, 7001);
    // A .vfx name matches no row: it comes back with the .zqe ending, row -1 and radius 1 instead
    // of the row's 2.5.
    EXPECT_STREQ(puff.file, "puff.zqe");
    EXPECT_EQ(puff.named_row, -1);
    EXPECT_FLOAT_EQ(puff.radius, 1.0f);
    EXPECT_FALSE(puff.start_playing);
    EXPECT_EQ(puff.play_mode, 1);
    EXPECT_FALSE(puff.with_sound);
    EXPECT_NEAR(puff.orientation.forward.x, 1.0f, 1e-5f);
}

TEST_F(LevelEffectSource, ABadEffectLineNamesItsFault)
{
    // In turn: a missing coordinate, a mode of 4, an unknown word, and a name of 23 characters,
    // one over the limit.
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"effect vent 0 0 \"Steam Vent\"", "effect NAME X Y Z"},
        {"effect vent 0 0 0 \"Steam Vent\" mode 4", "effect NAME X Y Z"},
        {"effect vent 0 0 0 \"Steam Vent\" loud", "effect NAME X Y Z"},
        {"effect vent 0 0 0 \"a_name_of_23_characters\"", "1 to 22 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(kit_level_compile(std::string(ROOM) + c.line + "\n", &bytes, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

}  // namespace
