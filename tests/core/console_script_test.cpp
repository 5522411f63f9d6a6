/*
 * Runs console scripts end to end: a test writes script text as loose files, runs it, and judges
 * the result by the text the output hook gathered and by the variables the scripts set. The hook
 * appends to one string shared by the tests, which the fixture empties before each test and some
 * tests empty again between steps. Values of test_count and test_flag carry over from test to
 * test, so a script sets them before they are checked.
 */
#include "core/console.h"

#include "core/table_parser.h"
#include "fs_fixture.h"

#include <gmock/gmock.h>
#include "tools/kit/table_writer.h"

#include <string>

namespace {

std::string Script_output;
void capture(const char* text) { Script_output += text; }

// The int variable test_count is registered by console_test.cpp.
int32_t query_count()
{
    // EXPECT_EQ records a failure and goes on, so v is initialised for the case where the kind is
    // wrong and v.i is still returned.
    console_value v{};
    EXPECT_EQ(console_query_variable("test_count", &v), CONSOLE_KIND_INT);
    return v.i;
}

struct ConsoleScriptTest : fs_fixture {
    void SetUp() override
    {
        // The base set-up runs first and the base tear-down last, so the hook is in place only
        // while the base fixture is up.
        fs_fixture::SetUp();
        Script_output.clear();
        console_set_output_hook(capture);
        console_init_char_classes();
    }
    void TearDown() override
    {
        console_set_output_hook(nullptr);
        fs_fixture::TearDown();
    }
    void add_script(const std::string& name, const std::vector<std::string>& lines)
    {
        std::string text = kit_lines_text(lines);
        add_loose(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
};

TEST_F(ConsoleScriptTest, AFailingLineIsReportedAndTheNextStillRuns)
{
    add_script("steps.kcs", {"// set up", "", "  test_count 5  ", "bogus_command", "test_count 2.5", "test_count 0x10"});
    console_run_script("steps.kcs");
    // 0x10 is 16, set by the last line, so both failures before it left the script running.
    EXPECT_EQ(query_count(), 16);
    EXPECT_NE(Script_output.find("Error executing line 2 ('bogus_command')\n"), std::string::npos) << Script_output;
    EXPECT_NE(Script_output.find("Error executing line 3 ('test_count 2.5')\n"), std::string::npos) << Script_output;
}

TEST_F(ConsoleScriptTest, AnOverLongLineIsSkippedNotLoopedOn)
{
    add_script("long.kcs", {"test_count 1", std::string(300, 'x'), "test_count 7"});
    console_run_script("long.kcs");
    EXPECT_EQ(query_count(), 7);
    EXPECT_NE(Script_output.find("Error executing line 2"), std::string::npos) << Script_output;
}

TEST_F(ConsoleScriptTest, AScriptRunFromAScriptKeepsTheOuterText)
{
    // The inner script sets the opposite of what the outer one sets afterwards. The end values 3
    // and off can come only from outer lines read after the inner script returned.
    add_script("outer.kcs", {"script inner.kcs", "test_count 3", "test_flag off"});
    add_script("inner.kcs", {"test_count 9", "test_flag on"});
    // The parse buffer must be back at this level at the end, which holds only if both scripts
    // give up the space they took.
    int32_t before = parse_buffer_used();
    console_run_script("outer.kcs");
    EXPECT_EQ(query_count(), 3);
    console_value v{};
    console_query_variable("test_flag", &v);
    EXPECT_EQ(v.b, 0);
    EXPECT_NE(Script_output.find("test_flag is TRUE\n"), std::string::npos);  // the inner script ran
    EXPECT_EQ(parse_buffer_used(), before);
}

TEST_F(ConsoleScriptTest, MissingAndSelfRunningScripts)
{
    console_run_script("nowhere.kcs");
    EXPECT_EQ(Script_output, "Couldn't find a script file 'nowhere.kcs'\n");
    EXPECT_EQ(console_execute("script"), -1);  // the file name is required
    // A script that runs itself, even on many lines, is not started again (once it took time
    // exponential in its lines); different scripts still nest up to 8 deep.
    add_script("loop.kcs", std::vector<std::string>(8, "script LOOP.kcs"));
    // The file name is matched without regard to case: LOOP.kcs is refused as loop.kcs. Eight
    // lines give eight refusals, so the start and the total length together pin the whole output.
    Script_output.clear();
    console_run_script("loop.kcs");
    EXPECT_THAT(Script_output, testing::StartsWith("Script 'loop.kcs' not run: it is already running\n"));
    EXPECT_EQ(Script_output.size(), 8 * std::string("Script 'loop.kcs' not run: it is already running\n").size());
    // depth0 to depth7 are the eight nested scripts; depth7 then asks for depth8, which exists, so
    // the refusal comes from the depth limit. No 'Error executing line' follows, so a refused
    // script does not count as a failed line.
    for (int i = 0; i < 9; ++i)
        add_script("depth" + std::to_string(i) + ".kcs", {"script depth" + std::to_string(i + 1) + ".kcs"});
    Script_output.clear();
    console_run_script("depth0.kcs");
    EXPECT_EQ(Script_output, "Script 'depth8.kcs' not run: scripts nested more than 8 deep\n");
}

TEST_F(ConsoleScriptTest, PrintToFileListsEveryCommandInTableOrder)
{
    ASSERT_EQ(console_execute("print_to_file"), 0);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(kit_read_file(path("console_commands.txt"), &bytes));
    std::string text(bytes.begin(), bytes.end());
    // The expected text is built from the live table, so it follows whatever commands are
    // registered in this program, in their order. A command without help gives its bare name, and
    // lines end in CR LF.
    std::string expected;
    for (int32_t i = 0; i < console_command_count(); ++i) {
        const console_command* c = console_command_at(i);
        expected += c->name;
        if (c->help)
            expected += std::string(" - ") + c->help;
        expected += "\r\n";
    }
    EXPECT_EQ(text, expected);
    // These fixed lines guard against a table that is itself wrong, which the comparison above
    // could not notice.
    EXPECT_NE(text.find("print_to_file - Print out console commands to the text file console.txt\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("quit - Quit the game\r\n"), std::string::npos);
    EXPECT_NE(text.find("skip_anim_preload - Toggles Skip_anim_preload\r\n"), std::string::npos);
}

} // namespace
