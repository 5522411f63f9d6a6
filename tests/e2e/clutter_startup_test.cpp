// zq2 reads clutter.tbl in its one-time start-up: the demo's table starts cleanly, a table of
// 257 classes stops the program naming the table and its limit, and a class without
// "$Material:" stops it with the parser's report.
#include "edited_demo.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/kit/byte_writer.h"
#include "tools/kit/clutter_table_writer.h"

namespace {

constexpr int RUN_MS = e2e::GAME_STATE_MS;  // sanitizers and a busy machine make the start slow

e2e::game_run run_with(const char* label, const std::string& table, e2e::edited_demo* demo)
{
    demo->set("tables/clutter.tbl", kit_crlf(table));
    demo->set("gamestart.txt", "quit\r\n");
    EXPECT_TRUE(demo->build()) << e2e::read_file(demo->folder.root / "kit.log") << label;
    return demo->run();
}

}  // namespace

TEST(ClutterStartupTest, TheDemoTableStartsAndTooManyClassesOrNoMaterialStop)
{
    {
        e2e::edited_demo demo("clutter_ok");
        e2e::game_run game = run_with("demo", kit_clutter_table_text(kit_demo_clutter_classes()), &demo);
        ASSERT_TRUE(game.wait(RUN_MS)) << game.err();
        EXPECT_EQ(game.exit_code(), 0) << game.err();
    }
    {
        std::vector<kit_clutter_class> many;
        for (int i = 0; i < 257; ++i) {
            kit_clutter_class c;
            c.name = "c" + std::to_string(i);
            c.mesh = "crate.k3d";
            many.push_back(c);
        }
        e2e::edited_demo demo("clutter_257");
        e2e::game_run game = run_with("257", kit_clutter_table_text(many), &demo);
        ASSERT_TRUE(game.wait(RUN_MS)) << game.err();
        EXPECT_EQ(game.exit_code(), 1);
        EXPECT_NE(game.err().find("Parsing file \"clutter.tbl\""), std::string::npos) << game.err();
        EXPECT_NE(game.err().find("clutter.tbl holds at most 256 classes"), std::string::npos) << game.err();
    }
    {
        e2e::edited_demo demo("clutter_material");
        e2e::game_run game = run_with("material",
                                      "$Class Name: \"crate\"\n$K3D Filename: \"crate.k3d\"\n$Life: 10\n"
                                      "$Flags: ( )\n#End\n",
                                      &demo);
        ASSERT_TRUE(game.wait(RUN_MS)) << game.err();
        EXPECT_EQ(game.exit_code(), 1);
        EXPECT_NE(game.err().find("Parsing file \"clutter.tbl\", at line #4\nExpected \"$Material:\" but found"),
                  std::string::npos)
            << game.err();
    }
}
