// The debug menu driven by a scripted input: reading debug_menu.tbl, walking and paging, items
// that keep or close the menu, gotos and backs, the depth guard, and the lines it draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console.h"
#include "core/os_shell.h"
#include "core/table_parser.h"
#include "core/timer.h"
#include "interface/debug_menu.h"
#include "tools/kit/frontend_tables_writer.h"

namespace {

int32_t Test_counter;
int32_t Plain_runs;
CONSOLE_INT(Cmd_dm_counter, "dm_test_counter", "a variable of the debug-menu tests", Test_counter);
void plain_handler()
{
    if (Console_run) ++Plain_runs;
}
CONSOLE_COMMAND(Cmd_dm_plain, "dm_test_plain", "a plain command of the debug-menu tests", plain_handler);

std::vector<debug_menu_input> Script;
size_t Script_at;
std::vector<std::string> Seen;  // menu title and selection at each pass
int32_t Max_depth;

debug_menu_input scripted()
{
    Seen.push_back(std::string(Debug_menu_current->title) + ":" + std::to_string(Debug_menu_selected));
    if (Debug_menu_depth > Max_depth) Max_depth = Debug_menu_depth;
    // A script that runs out backs out of everything.
    return Script_at < Script.size() ? Script[Script_at++] : DEBUG_MENU_BACK;
}

void read(const std::vector<kit_debug_menu>& menus)
{
    const std::string text = kit_debug_menu_table_text(menus);
    parse_state p;
    parse_init(&p);
    parse_open_copy(&p, text.c_str());
    debug_menu_read(&p);
    parse_close(&p);
    parse_destroy(&p);
}

struct DebugMenu : testing::Test {
    float saved_min = 0, saved_max = 0;
    void SetUp() override
    {
        // Each pass is a frame: without the frame-rate floor a scripted walk of hundreds of
        // passes sleeps for none of them, however busy the machine.
        frametime_update();  // the frame clock's start sets the default limits
        frametime_get_limits(&saved_min, &saved_max);
        frametime_set_limits(0.0f, saved_max);
        debug_menu_reset();
        debug_menu_set_input(scripted);
        Script.clear();
        Script_at = 0;
        Seen.clear();
        Max_depth = 0;
        Test_counter = 0;
        Plain_runs = 0;
        read({{"Top",
               {{"Count", "dm_test_counter 7", ""}, {"Plain", "dm_test_plain", ""}, {"Sub", "", "sub"}, {"Lost", "", "nowhere"}}},
              {"Sub", {{"One", "dm_test_counter 1", ""}, {"Two", "dm_test_counter 2", ""}, {"Back up", "", "TOP"}}}});
    }
    void TearDown() override
    {
        debug_menu_set_input(nullptr);
        debug_menu_reset();
        frametime_set_limits(saved_min, saved_max);
    }
    void run(std::vector<debug_menu_input> script)
    {
        Script = std::move(script);
        debug_menu_run();
    }
};

TEST_F(DebugMenu, ReadsMenusAndItems)
{
    ASSERT_EQ(Debug_menu_count, 2);
    const debug_menu& top = Debug_menus[0];
    ASSERT_EQ(top.item_count, 4);
    EXPECT_STREQ(top.items[1]->command, "dm_test_plain");
    EXPECT_STREQ(top.items[2]->target, "sub");
    EXPECT_EQ(top.items[0]->y, 40);
    EXPECT_EQ(top.items[3]->y, 100);
    EXPECT_EQ(top.items[3]->index, 3);
}

TEST_F(DebugMenu, KeepsOnlyThirtyTwoMenusOfAHundredAndTwentyEightItems)
{
    std::vector<kit_debug_menu> menus(33, {"m", std::vector<kit_debug_item>(129, {"i", "dm_test_plain", ""})});
    menus[32].title = "dropped";
    read(menus);
    EXPECT_EQ(Debug_menu_count, 32);
    EXPECT_EQ(Debug_menus[31].item_count, 128);
    EXPECT_EQ(debug_menu_page_count(&Debug_menus[0]), 6);
}

TEST_F(DebugMenu, AMissingTableGivesNoMenus)
{
    debug_menu_reset();
    debug_menu_load();  // no debug_menu.tbl in the test's folder
    EXPECT_EQ(Debug_menu_count, 0);
    run({DEBUG_MENU_ACCEPT});
    EXPECT_TRUE(Seen.empty());
}

TEST_F(DebugMenu, UpAndDownWrap)
{
    run({DEBUG_MENU_PREV, DEBUG_MENU_NEXT, DEBUG_MENU_NEXT});
    EXPECT_EQ(Seen, (std::vector<std::string>{"Top:0", "Top:3", "Top:0", "Top:1"}));
}

TEST_F(DebugMenu, AVariableKeepsTheMenuAndAPlainCommandClosesIt)
{
    run({DEBUG_MENU_ACCEPT, DEBUG_MENU_NEXT, DEBUG_MENU_ACCEPT, DEBUG_MENU_NONE});
    EXPECT_EQ(Test_counter, 7);
    EXPECT_EQ(Plain_runs, 1);
    EXPECT_EQ(Seen, (std::vector<std::string>{"Top:0", "Top:0", "Top:1"}));
    EXPECT_EQ(Script_at, 3u);
    char line[256];
    debug_menu_item_line(Debug_menus[0].items[0], line, sizeof line);
    EXPECT_STREQ(line, "Count (7)");
    debug_menu_item_line(Debug_menus[0].items[1], line, sizeof line);
    EXPECT_STREQ(line, "Plain");
}

TEST_F(DebugMenu, GotoAndBackReturnToTheOpenersFirstItem)
{
    run({DEBUG_MENU_NEXT, DEBUG_MENU_NEXT, DEBUG_MENU_ACCEPT, DEBUG_MENU_NEXT, DEBUG_MENU_BACK, DEBUG_MENU_NEXT,
         DEBUG_MENU_NEXT, DEBUG_MENU_NEXT, DEBUG_MENU_ACCEPT, DEBUG_MENU_BACK});
    EXPECT_EQ(Seen, (std::vector<std::string>{"Top:0", "Top:1", "Top:2", "Sub:0", "Sub:1", "Top:0", "Top:1", "Top:2",
                                              "Top:3", "Top:3"}));
    // The unknown goto left the top menu as it was; the last back left the menu.
    EXPECT_EQ(Debug_menu_current, nullptr);
}

TEST_F(DebugMenu, AGotoPastTheDepthIsRefused)
{
    // Top and Sub lead to each other: 70 gotos, then the script backs out of everything.
    std::vector<debug_menu_input> script;
    for (int i = 0; i < 70; ++i) script.insert(script.end(), {DEBUG_MENU_NEXT, DEBUG_MENU_NEXT, DEBUG_MENU_ACCEPT});
    run(script);
    EXPECT_EQ(Max_depth, DEBUG_MENU_MAX_DEPTH);
    EXPECT_EQ(Debug_menu_depth, 0);
    // One pass per scripted input, then one back-out per level and the top's own.
    EXPECT_EQ(Seen.size(), script.size() + DEBUG_MENU_MAX_DEPTH + 1);
}

TEST_F(DebugMenu, ACloseRequestLeavesTheMenu)
{
    debug_menu_set_input(nullptr);  // the window's own input
    Close_requested = 1;
    debug_menu_run();
    Close_requested = 0;
    EXPECT_EQ(Debug_menu_current, nullptr);
    EXPECT_EQ(Debug_menu_depth, 0);
}

TEST_F(DebugMenu, PagesOfTwentyFive)
{
    read({{"Long", std::vector<kit_debug_item>(26, {"item", "dm_test_plain", ""})}});
    EXPECT_EQ(debug_menu_page_count(&Debug_menus[0]), 2);
    Debug_menu_current = &Debug_menus[0];
    Debug_menu_selected = 0;
    debug_menu_page_down();
    EXPECT_EQ(Debug_menu_selected, 25);
    EXPECT_EQ(Debug_menu_page, 1);
    debug_menu_page_down();
    EXPECT_EQ(Debug_menu_selected, 25);
    debug_menu_prev();
    EXPECT_EQ(Debug_menu_page, 0);
    debug_menu_page_up();
    EXPECT_EQ(Debug_menu_selected, 0);
    debug_menu_prev();
    EXPECT_EQ(Debug_menu_selected, 25);
    EXPECT_EQ(Debug_menu_page, 1);
    debug_menu_reset();
    read({{"Empty", {}}});
    EXPECT_EQ(debug_menu_page_count(&Debug_menus[0]), 1);
}

}  // namespace
