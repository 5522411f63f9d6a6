// zq2 on the kit-built demo: gamestart.txt sets, queries and asks help of menu colours, and the
// command list written by print_to_file holds all 32 colour commands with their help text.
#include "edited_demo.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/kit/demo_menu.h"

namespace {

constexpr int RUN_MS = 30000;  // sanitizers make the start slow

TEST(MenuColorsOutside, GamestartSetsQueriesAndListsTheColours)
{
    e2e::edited_demo demo("menu_colors");
    // The commands run in file order, so the list is written before quit ends the game; without
    // that last line the wait below would run out its time.
    demo.set("gamestart.txt",
             "Text_menu_sel_bg_color 255 0 0 255\r\n? Ghosting_color\r\nTeam_red_color 300 1 2 3\r\n"
             "help Star_bitmap_color\r\nprint_to_file\r\nquit\r\n");
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    e2e::game_run game = demo.run();
    ASSERT_TRUE(game.wait(RUN_MS)) << game.err();
    EXPECT_EQ(game.exit_code(), 0) << game.err();
    const std::string err = game.err();
    // A component keeps its low byte only: 300 was set for Team_red_color and 300 - 256 = 44 comes
    // back. Ghosting_color is queried without being set here, so its four numbers are the ones the
    // game starts with.
    for (const char* text : {"Text_menu_sel_bg_color is 255 0 0 255\n", "Ghosting_color is 20 18 10 215\n",
                             "Team_red_color is 44 1 2 3\n",
                             "Usage: Star_bitmap_color [red] [green] [blue] [alpha]\n"
                             "Sets Star_bitmap_color to the specified color.\n"})
        EXPECT_NE(err.find(text), std::string::npos) << text << "\n" << err;

    const std::string list = e2e::read_file(demo.folder.game / "console_commands.txt");
    // The menu colours, besides the two light colours each of the main menu, the profiles screen
    // and the extras' model viewer, which share the help text.
    int colours = 0;
    // Each hit is one command's help text; searching on from at + 1 keeps the same hit from being
    // counted twice.
    for (size_t at = list.find(" - Sets color"); at != std::string::npos; at = list.find(" - Sets color", at + 1)) {
        // Back from the help text to the start of its line, where the command's name stands. The
        // first line has no newline before it, hence the 0.
        const size_t line = list.rfind('\n', at);
        const size_t start = line == std::string::npos ? 0 : line + 1;
        // Adds 1 or 0: a line counts unless its name begins with one of the three prefixes. The
        // lengths 9, 13 and 6 must match the prefixes, or the comparison never finds them equal.
        colours += list.compare(start, 9, "Mainmenu_") != 0 && list.compare(start, 13, "Profile_menu_") != 0 &&
                   list.compare(start, 6, "EGALS_") != 0;
    }
    EXPECT_EQ(colours, 32) << list;
    // The six lights left out of the count are looked for here, name and help text together.
    for (const char* light : {"Mainmenu_light_1_color - Sets color", "Mainmenu_light_2_color - Sets color",
                              "Profile_menu_light_1_color - Sets color", "Profile_menu_light_2_color - Sets color",
                              "EGALS_light_1_color - Sets color", "EGALS_light_2_color - Sets color"})
        EXPECT_NE(list.find(light), std::string::npos) << light;
    for (const char* name : {"Text_menu_sel_fg_color - Sets color", "Team_red_ghost_color - Sets color",
                             "Hud_teamblue_color - Sets color", "Field_bg_color - Sets color"})
        EXPECT_NE(list.find(name), std::string::npos) << name;
}

// The demo folder's front-end packs, found wherever their load group put them.
std::string pack_bytes(const e2e::fs::path& game, const char* name)
{
    for (const auto& entry : e2e::fs::recursive_directory_iterator(game))
        if (entry.path().filename() == name) return e2e::read_file(entry.path());
    // Empty stands for a file not found as well as for one without content, so callers check for
    // emptiness.
    return {};
}

TEST(MenuColorsOutside, DemoFolderHoldsTheMenuBitmapsAndTheButtonSlices)
{
    e2e::edited_demo demo("menu_packs");
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    const std::string frontend = pack_bytes(demo.folder.game, "interface-frontend.peg");
    ASSERT_FALSE(frontend.empty());
    for (const char* name : Kit_menu_bitmap_names)
        EXPECT_NE(frontend.find(name), std::string::npos) << name;
    const std::string buttons = pack_bytes(demo.folder.game, "interface-pcbutton.peg");
    ASSERT_FALSE(buttons.empty());
    // The terminating zero is part of the search, so a longer name that merely starts with a
    // slice's name doesn't pass.
    for (const char* name : Kit_button_slice_names)
        EXPECT_NE(buttons.find(std::string(name) + '\0'), std::string::npos) << name;
    EXPECT_EQ(buttons.find("Pres_R.tga"), std::string::npos);
    for (const char* pack : {"interface-multi.peg", "interface-backend.peg", "interface-movies.peg"})
        EXPECT_FALSE(pack_bytes(demo.folder.game, pack).empty()) << pack;
    const std::string foley = pack_bytes(demo.folder.game, "foley.tbl");
    // The opening quote matters: without it "Menu Select" would also be found inside "SMenu
    // Select".
    for (const char* row : {"\"Menu Select\"", "\"Menu Back\"", "\"Menu Scroll Up\"", "\"Menu Scroll Down\"",
                            "\"Negative Beep\"", "\"SMenu Select\"", "\"SMenu Scroll Up\"", "\"SMenu Scroll Down\""})
        EXPECT_NE(foley.find(row), std::string::npos) << row;
}

} // namespace
