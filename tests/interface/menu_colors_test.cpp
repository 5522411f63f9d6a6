// The menu colour variables through their console commands: setting, the low byte of a large
// component, the usage and value texts, and the 32 defaults with their help text.
#include "core/console.h"
#include "interface/ui/menu_colors.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Gathers console text across prints, because capture appends; a test has to clear it before each
// command whose whole output it compares.
std::string Output;
void capture(const char* text) { Output += text; }

class MenuColors : public ::testing::Test {
protected:
    // The menu colours are globals that the tests overwrite through the console, so each test
    // saves the whole table first and TearDown writes it back.
    color saved[MENU_COLOR_COUNT];
    void SetUp() override
    {
        for (int32_t i = 0; i < MENU_COLOR_COUNT; ++i) saved[i] = *Menu_colors[i].variable;
        Output.clear();
        console_set_output_hook(capture);
    }
    void TearDown() override
    {
        console_set_output_hook(nullptr);
        for (int32_t i = 0; i < MENU_COLOR_COUNT; ++i) *Menu_colors[i].variable = saved[i];
    }
};

TEST_F(MenuColors, EveryVariableIsAColourCommandWithItsDefault)
{
    for (const menu_color_entry& e : Menu_colors) {
        const int32_t index = console_find_named_index(e.name);
        // An assertion that ends the test at the first name not registered as a command; the
        // streamed name tells which entry failed.
        ASSERT_EQ(index, CONSOLE_KIND_COMMAND) << e.name;
        EXPECT_EQ(e.variable->r, e.initial.r) << e.name;
        EXPECT_EQ(e.variable->a, e.initial.a) << e.name;
    }
    EXPECT_EQ(Text_menu_sel_bg_color.r, 35);
    EXPECT_EQ(Text_disabled_color.a, 150);
    EXPECT_EQ(Team_red_ghost_color.r, 47);
    EXPECT_EQ(MENU_NUMBER_MARKER_COLOR.b, 158);
}

TEST_F(MenuColors, ConsoleLinesSetQueryAndExplain)
{
    struct line_case {
        const char* line;
        const char* output;
        color expected;
    };
    // The lines run in order on one variable, so the order matters. 300 does not fit a byte and
    // leaves 300 - 256 = 44, which the query then reads back. The help line must leave 44 1 2 3 in
    // place.
    const line_case cases[] = {
        {"Text_menu_sel_bg_color 255 0 0 255", "Text_menu_sel_bg_color is 255 0 0 255\n", {255, 0, 0, 255}},
        {"Text_menu_sel_bg_color 300 1 2 3", "Text_menu_sel_bg_color is 44 1 2 3\n", {44, 1, 2, 3}},
        {"? Text_menu_sel_bg_color", "Text_menu_sel_bg_color is 44 1 2 3\n", {44, 1, 2, 3}},
        {"help Text_menu_sel_bg_color",
         "Usage: Text_menu_sel_bg_color [red] [green] [blue] [alpha]\n"
         "Sets Text_menu_sel_bg_color to the specified color.\n",
         {44, 1, 2, 3}},
    };
    for (const line_case& c : cases) {
        Output.clear();
        EXPECT_EQ(console_execute(c.line), 0) << c.line;
        EXPECT_EQ(Output, c.output) << c.line;
        EXPECT_EQ(Text_menu_sel_bg_color.r, c.expected.r) << c.line;
        EXPECT_EQ(Text_menu_sel_bg_color.g, c.expected.g) << c.line;
        EXPECT_EQ(Text_menu_sel_bg_color.b, c.expected.b) << c.line;
        EXPECT_EQ(Text_menu_sel_bg_color.a, c.expected.a) << c.line;
    }
    // Any name of the table, in any case, reaches its own variable.
    Output.clear();
    // The lower-case spelling must find Hud_teamred_color. Hud_teamblue_color still holding 40
    // shows that the write did not land on another team's entry.
    EXPECT_EQ(console_execute("hud_teamred_color 1 2 3 4"), 0);
    EXPECT_EQ(Hud_teamred_color.r, 1);
    EXPECT_EQ(Hud_teamred_color.a, 4);
    EXPECT_EQ(Hud_teamblue_color.r, 40);
}

} // namespace
