// zq2 on the demo game folder runs a gamestart.txt that lists the commands and toggles
// ai_collide_world twice; the object commands are there with their help texts.
#include "e2e/edited_demo.h"

#include <gtest/gtest.h>

#include <string>

// Builds an edited demo folder, runs the real game on it until the script quits, and then judges
// the run by its exit code, its error output and the command list it wrote.
TEST(ObjectCommandsE2E, ListedWithTheirHelpAndTheSwitchToggles)
{
    e2e::edited_demo demo("objects");
    demo.set("gamestart.txt",
             "print_to_file\r\nai_collide_world\r\nai_collide_world ?\r\nai_collide_world\r\nai_collide_world ?\r\nquit\r\n");
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    e2e::game_run game = demo.run();
    const e2e::game_folder& folder = demo.folder;
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(game.wait(30000)) << game.err();
    EXPECT_EQ(game.exit_code(), 0) << game.err();

    const std::string err = game.err();
    // The script toggles and queries twice, so FALSE must come first and TRUE after it. The second
    // search starts at the first match; without that offset a TRUE printed earlier would satisfy
    // it.
    const size_t off = err.find("ai_collide_world is FALSE\n");
    ASSERT_NE(off, std::string::npos) << err;
    EXPECT_NE(err.find("ai_collide_world is TRUE\n", off), std::string::npos) << err;

    const std::string list = e2e::read_file(folder.game / "console_commands.txt");
    // Each line is matched with its help text and its CR LF ending.
    for (const char* line : {"object_pool - Shows object pool stats\r\n",
                             "set_object_radius - Set the bounding radius for targeted object\r\n",
                             "ai_collide_world - Toggles AI_collide_object_world\r\n",
                             "springc - Set the suspension spring constant\r\n",
                             "springl - Set the suspension spring length\r\n",
                             "drop_corpse - Drop corpse of an entity\r\n"})
        EXPECT_NE(list.find(line), std::string::npos) << line;
}
