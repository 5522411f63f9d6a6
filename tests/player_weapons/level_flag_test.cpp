// The level option flag from the kit's level source through the level reader (the players'
// regeneration and start weapons read it).
#include <string>
#include <vector>

#include "tests/world/level_test_support.h"
#include "tools/kit/level_compiler.h"

namespace {

const char* const Room = "level \"Flag\" ; texture wall \"rck_wall01.tga\"\n"
                         "room hall -4 0 -4 4 3 4 walls=wall floor=wall ceiling=wall\n";

TEST(PlayerLevelFlag, TheLevelSourceSetsTheFlagOnAndOff)
{
    for (const char* line : {"", "level_flag off\n", "level_flag on\n"}) {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(kit_level_compile(std::string(Room) + line, &bytes, &error)) << error;
        ASSERT_EQ(level_load_memory(bytes, "flag.zql"), 0) << line;
        EXPECT_EQ(Level_state.level_flag, std::string(line) == "level_flag on\n") << line;
        level_unload_for_test();
    }
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(kit_level_compile(std::string(Room) + "level_flag maybe\n", &bytes, &error));
    EXPECT_NE(error.find("level_flag takes on or off"), std::string::npos) << error;
}

}  // namespace
