// zq2 reads items.tbl in its one-time start-up: 51 item types stop it naming the table and its
// limit, a type without "$Flags:" stops it with the parser's report, and the demo's table
// starts with the item commands listed with their help.
#include "e2e/edited_demo.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/kit/byte_writer.h"
#include "tools/kit/item_table_writer.h"

namespace {

// Limit for one game run. Each of the three runs below waits on its own, so the test can take
// three times this before it fails.
constexpr int RUN_MS = 30000;

e2e::game_run run_with(const std::string& table, const char* script, e2e::edited_demo* demo)
{
    // Both files must be in place before the build. A failed build only records the kit's log and
    // the run still starts, so the first failure in the output is the one to read.
    demo->set("tables/items.tbl", kit_crlf(table));
    demo->set("gamestart.txt", script);
    EXPECT_TRUE(demo->build()) << e2e::read_file(demo->folder.root / "kit.log");
    return demo->run();
}

}  // namespace

TEST(ItemStartupE2E, TooManyTypesOrNoFlagsStopAndTheCommandsAreListed)
{
    {
        std::vector<kit_item_type> many = kit_demo_item_types();
        // Fillers bring the demo's own types to 51, one past the limit of 50. The size before each
        // push goes into the name, so no two fillers share one.
        while (many.size() < 51) {
            kit_item_type t;
            t.name = "extra_" + std::to_string(many.size());
            many.push_back(t);
        }
        e2e::edited_demo demo("items_51");
        e2e::game_run game = run_with(kit_items_table_text(many), "quit\r\n", &demo);
        ASSERT_TRUE(game.wait(RUN_MS)) << game.err();
        EXPECT_EQ(game.exit_code(), 1);
        EXPECT_NE(game.err().find("Parsing file \"items.tbl\""), std::string::npos) << game.err();
        EXPECT_NE(game.err().find("items.tbl holds at most 50 item types"), std::string::npos) << game.err();
    }
    {
        kit_item_type broken;
        broken.name = "broken";
        // This is the only type in the table, so the parser's report can come from nothing else.
        broken.omit_flags = true;
        e2e::edited_demo demo("items_flags");
        e2e::game_run game = run_with(kit_items_table_text({broken}), "quit\r\n", &demo);
        ASSERT_TRUE(game.wait(RUN_MS)) << game.err();
        EXPECT_EQ(game.exit_code(), 1);
        EXPECT_NE(game.err().find("Parsing file \"items.tbl\""), std::string::npos) << game.err();
        EXPECT_NE(game.err().find("Expected \"$Flags:\""), std::string::npos) << game.err();
    }
    {
        e2e::edited_demo demo("items_ok");
        e2e::game_run game =
            run_with(kit_items_table_text(kit_demo_item_types()), "print_to_file\r\nitem_radius 0.75\r\nquit\r\n", &demo);
        ASSERT_TRUE(game.wait(RUN_MS)) << game.err();
        EXPECT_EQ(game.exit_code(), 0) << game.err();
        // Read only after the game has ended with code 0: the script's print_to_file writes the
        // list before quit.
        const std::string list = e2e::read_file(demo.folder.game / "console_commands.txt");
        EXPECT_NE(list.find("item_radius - Set radius for item bitmaps\r\n"), std::string::npos) << list;
        EXPECT_NE(list.find("drop_item - Drop any item\r\n"), std::string::npos) << list;
    }
}
