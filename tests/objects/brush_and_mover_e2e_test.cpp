// zq2 on the demo game folder: the destructible-brush and mover commands are listed with their
// help, mover_norender toggles, and a debris record without a mesh stops the start-up with the
// parser's error naming the table.
#include "e2e/edited_demo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int RUN_MS = 30000;  // sanitizers make the start slow

}  // namespace

TEST(BrushAndMoverE2E, CommandsListedAndTheSwitchToggles)
{
    e2e::edited_demo demo("movers");
    demo.set("gamestart.txt",
             "print_to_file\r\nmover_norender\r\nmover_norender\r\ndestroy_dest_brushes\r\nquit\r\n");
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    e2e::game_run game = demo.run();
    ASSERT_TRUE(game.wait(RUN_MS)) << game.err();
    EXPECT_EQ(game.exit_code(), 0) << game.err();
    const std::string err = game.err();
    const size_t off = err.find("mover_norender is TRUE\n");
    ASSERT_NE(off, std::string::npos) << err;
    EXPECT_NE(err.find("mover_norender is FALSE\n", off), std::string::npos) << err;
    EXPECT_EQ(err.find("Error executing"), std::string::npos) << err;
    const std::string list = e2e::read_file(demo.folder.game / "console_commands.txt");
    for (const char* line : {"destroy_dest_brushes - Destroy all destructible brushes\r\n",
                             "mover_norender - Toggles Mover_norender\r\n"})
        EXPECT_NE(list.find(line), std::string::npos) << line;
}

TEST(BrushAndMoverE2E, ADebrisRecordWithoutAMeshStopsTheStart)
{
    e2e::edited_demo demo("debris");
    demo.set("gamestart.txt", "quit\r\n");
    demo.set("tables/db_debris.tbl", "#DB_Debris\r\n$Name: \"rubble\"\r\n$Debris ID: 2\r\n#End\r\n");
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    e2e::game_run game = demo.run();
    ASSERT_TRUE(game.wait(RUN_MS)) << game.err();
    EXPECT_EQ(game.exit_code(), 1) << game.err();
    const std::string err = game.err();
    EXPECT_NE(err.find("Parsing file \"db_debris.tbl\", at line #"), std::string::npos) << err;
    EXPECT_NE(err.find("Expected \"$Debris Mesh:\" but found this text:"), std::string::npos) << err;
}
