// zq2 on the kit-built demo: gamestart.txt sets, queries and asks help of menu colours, and the
// command list written by print_to_file holds all 32 colour commands with their help text.
#include "edited_demo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int RUN_MS = 30000;  // sanitizers make the start slow

TEST(MenuColorsOutside, GamestartSetsQueriesAndListsTheColours)
{
    e2e::edited_demo demo("menu_colors");
    demo.set("gamestart.txt",
             "Text_menu_sel_bg_color 255 0 0 255\r\n? Ghosting_color\r\nTeam_red_color 300 1 2 3\r\n"
             "help Star_bitmap_color\r\nprint_to_file\r\nquit\r\n");
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    e2e::game_run game = demo.run();
    ASSERT_TRUE(game.wait(RUN_MS)) << game.err();
    EXPECT_EQ(game.exit_code(), 0) << game.err();
    const std::string err = game.err();
    for (const char* text : {"Text_menu_sel_bg_color is 255 0 0 255\n", "Ghosting_color is 20 18 10 215\n",
                             "Team_red_color is 44 1 2 3\n",
                             "Usage: Star_bitmap_color [red] [green] [blue] [alpha]\n"
                             "Sets Star_bitmap_color to the specified color.\n"})
        EXPECT_NE(err.find(text), std::string::npos) << text << "\n" << err;

    const std::string list = e2e::read_file(demo.folder.game / "console_commands.txt");
    int colours = 0;
    for (size_t at = list.find(" - Sets color"); at != std::string::npos; at = list.find(" - Sets color", at + 1))
        ++colours;
    EXPECT_EQ(colours, 32) << list;
    for (const char* name : {"Text_menu_sel_fg_color - Sets color", "Team_red_ghost_color - Sets color",
                             "Hud_teamblue_color - Sets color", "Field_bg_color - Sets color"})
        EXPECT_NE(list.find(name), std::string::npos) << name;
}

} // namespace
