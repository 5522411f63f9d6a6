// zq2 on the kit-built demo: the fan character of perm_file_list.txt loads at start-up, the
// character console commands answer as a player types them, and a list with more characters
// than the base-character table holds stops the game with its fatal text.
#include "edited_demo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int RUN_MS = e2e::GAME_STATE_MS;  // sanitizers and a busy machine make the start slow

struct characters_demo : e2e::edited_demo {
    characters_demo() : edited_demo("characters") {}
};

TEST(CharactersStartupTest, TheFanLoadsAndTheConsoleCommandsAnswer)
{
    characters_demo demo;
    demo.set("gamestart.txt", "turn_on_cc fan\r\nturn_on_cc nosuch\r\nhigh_lod\r\nhigh_lod\r\nquit\r\n");
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    e2e::game_run game = demo.run();
    ASSERT_TRUE(game.wait(RUN_MS)) << game.err();
    EXPECT_EQ(game.exit_code(), 0) << game.err();
    std::string err = game.err();
    EXPECT_EQ(err.find("refused"), std::string::npos) << err;
    EXPECT_EQ(err.find("Unable to find character fan"), std::string::npos) << err;
    size_t nosuch = err.find("Unable to find character nosuch\n");
    EXPECT_NE(nosuch, std::string::npos) << err;
    size_t on = err.find("high_lod is TRUE\n", nosuch);
    EXPECT_NE(on, std::string::npos) << err;
    EXPECT_NE(err.find("high_lod is FALSE\n", on), std::string::npos) << err;
}

TEST(CharactersStartupTest, MoreCharactersThanTheTableHoldsAreFatal)
{
    characters_demo demo;
    ASSERT_TRUE(demo.build());
    std::string fan = e2e::read_file(demo.folder.game / "Permanent_data" / "fan.zqc");
    ASSERT_GT(fan.size(), 100u);
    std::string manifest = e2e::read_file(demo.source / "load_groups.txt");
    size_t at = manifest.find("group Permanent_data");
    ASSERT_NE(at, std::string::npos);
    std::string files, list;
    for (int i = 0; i < 49; ++i) {
        std::string name = "extra" + std::to_string(i) + ".zqc";
        demo.set(name, fan);
        files += "file " + name + "\n";
        list += name + "\r\n";
    }
    manifest.insert(manifest.find('\n', at) + 1, files);
    demo.set("load_groups.txt", manifest);
    demo.set("perm_file_list.txt", e2e::read_file(demo.source / "perm_file_list.txt") + list);
    demo.set("gamestart.txt", "quit\r\n");
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");

    e2e::game_run game = demo.run();
    ASSERT_TRUE(game.wait(RUN_MS)) << game.err();
    EXPECT_EQ(game.exit_code(), 1) << game.err();
    // The fan takes one record, extra0 .. extra46 the other 47.
    EXPECT_NE(game.err().find("Error loading character extra47.zqc.  No more base character room.\nPlease up the "
                              "constance MAX_BASE_CHARACTERS."),
              std::string::npos)
        << game.err();
}

} // namespace
