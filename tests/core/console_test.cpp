/*
 * Drives the console through variables and commands registered here by static initialisers, so
 * they are in the table before the tests run. A test passes one line to console_execute and
 * compares the result, 0 for success or -1 for a refused line, with the variable and the printed
 * text. The fixture clears the captured output and the recorded arguments and installs the hook,
 * but leaves the variables alone, so a test sets the ones it depends on.
 */
#include "core/console.h"

#include "core/vector.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <strings.h>
#include <string>
#include <vector>

namespace {

// Output grows until cleared, so a test that compares the whole text clears it just before the
// line under test.
std::string Output;
void capture(const char* text) { Output += text; }

bool Test_flag;
int32_t Test_count;
float Test_scale;
vector3 Test_position;
uint8_t Test_tint[4];

// The variable's own name ends up in the texts: the help here becomes 'Toggles Test_flag', and the
// usage speaks of Test_flag rather than test_flag.
CONSOLE_BOOL(Cmd_test_flag, "test_flag", Test_flag);
CONSOLE_INT(Cmd_test_count, "test_count", "Sets the count", Test_count);
CONSOLE_FLOAT(Cmd_test_scale, "test_scale", "Sets the scale", Test_scale);
// The caller supplies the record and registration fills it in. It is static so that it lasts as
// long as the table that lists it.
static console_command Cmd_test_position_record;
static console_command* const Cmd_test_position =
    console_register_vector(&Cmd_test_position_record, "test_position", "Sets the position", &Test_position);
static console_command Cmd_test_tint_record;
static console_command* const Cmd_test_tint =
    console_register_color(&Cmd_test_tint_record, "test_tint", "Sets the tint", Test_tint);

// Records every argument it is given, as the handler sees it.
std::vector<std::string> Seen_args;
// Kept in step with Seen_args: entry i of both describes the same argument.
std::vector<uint32_t> Seen_types;
void record_args()
{
    // The handler takes arguments only while Console_run is set. Otherwise it leaves the line
    // alone, which is why a query of test_args must end with nothing recorded.
    if (!Console_run)
        return;
    // Each call moves on to the next argument and leaves its text in Console_arg, so the text is
    // copied before the next call. The end is told by the CONSOLE_ARG_NONE flag and not by empty
    // text, because "" is a valid argument.
    for (;;) {
        uint32_t type = console_get_arg(CONSOLE_ARG_ANY);
        if (type & CONSOLE_ARG_NONE)
            break;
        Seen_args.push_back(Console_arg);
        Seen_types.push_back(type);
    }
}
CONSOLE_COMMAND(Cmd_test_args, "Test_Args", "records its arguments", record_args);

void other_handler() {}
// The same name in another case is refused and keeps no handler.
static console_command Cmd_test_dup_record;
// Initialisers in one source file run in order, so Test_Args is already in the table here. The
// different handler makes it visible which of the two registrations won.
static console_command* const Cmd_test_dup =
    console_register_command(&Cmd_test_dup_record, "TEST_ARGS", "duplicate", CONSOLE_KIND_COMMAND, other_handler);

struct ConsoleTest : testing::Test {
    void SetUp() override
    {
        Output.clear();
        Seen_args.clear();
        Seen_types.clear();
        console_init_char_classes();
        console_set_output_hook(capture);
    }
    void TearDown() override { console_set_output_hook(nullptr); }
};

TEST_F(ConsoleTest, BoolVariableSetsTogglesAndRejects)
{
    // One row is one console line with the variable's value before and after it, so that a toggle
    // can be checked from both sides and a line that must not change the value can be told from
    // one that sets it.
    struct bool_case {
        const char* line;
        bool before;
        bool after;
        int32_t result;
        const char* output;
    };
    // A bare name toggles; on, 1 and true set, and off, 0 and false clear, in any case. The error
    // names 'maybe' for Maybe because arguments are lower-cased before they are judged. A leading
    // ? prints the value without changing it, help prints the usage and wins over ?, and either
    // one alone succeeds silently.
    const bool_case cases[] = {
        {"test_flag", false, true, 0, "test_flag is TRUE\n"},
        {"test_flag", true, false, 0, "test_flag is FALSE\n"},
        {"test_flag on", false, true, 0, "test_flag is TRUE\n"},
        {"TEST_FLAG 1", false, true, 0, "test_flag is TRUE\n"},
        {"test_flag True", false, true, 0, "test_flag is TRUE\n"},
        {"test_flag off", true, false, 0, "test_flag is FALSE\n"},
        {"test_flag 0", true, false, 0, "test_flag is FALSE\n"},
        {"test_flag false", true, false, 0, "test_flag is FALSE\n"},
        {"test_flag Maybe", true, true, -1, "Error: 'maybe' invalid type\n"},
        {"? test_flag", true, true, 0, "test_flag is TRUE\n"},
        {"help test_flag", false, false, 0,
         "Usage: test_flag [bool]\nSets Test_flag to true or false. If nothing passed, then toggles it\n"},
        {"? help test_flag", false, false, 0,
         "Usage: test_flag [bool]\nSets Test_flag to true or false. If nothing passed, then toggles it\n"},
        {"help", true, true, 0, ""},
        {"?", true, true, 0, ""},
    };
    // Each row starts from its own value and an empty output, so rows do not depend on their
    // order.
    for (const bool_case& c : cases) {
        Test_flag = c.before;
        Output.clear();
        EXPECT_EQ(console_execute(c.line), c.result) << c.line;
        EXPECT_EQ(Test_flag, c.after) << c.line;
        EXPECT_EQ(Output, c.output) << c.line;
    }
    EXPECT_STREQ(Cmd_test_flag->help, "Toggles Test_flag");
}

TEST_F(ConsoleTest, NumberVariablesTakeOnlyTheirKind)
{
    Test_count = 3;
    EXPECT_EQ(console_execute("test_count 0x10"), 0);
    EXPECT_EQ(Test_count, 16);
    EXPECT_EQ(Output, "test_count is 16\n");
    Output.clear();
    // 2.5 is classed as a float and not as an int, so the line fails with a message and the
    // earlier 16 stays.
    EXPECT_EQ(console_execute("test_count 2.5"), -1);
    EXPECT_EQ(Test_count, 16);
    EXPECT_EQ(Output, "Error: '2.5' invalid type\n");
    Output.clear();
    EXPECT_EQ(console_execute("test_count"), -1);  // a missing argument aborts silently
    EXPECT_EQ(Output, "");
    EXPECT_EQ(console_execute("test_count -12"), 0);
    EXPECT_EQ(Test_count, -12);
    Output.clear();
    // man gives the same usage text as help.
    EXPECT_EQ(console_execute("man test_count"), 0);
    EXPECT_EQ(Output, "Usage: test_count [int]\nSets Test_count to the specified value.\n");

    // A number may start with the point, as in -.5. A whole number such as 7 is classed as both
    // int and float, so a float variable takes it too.
    EXPECT_EQ(console_execute("test_scale -.5"), 0);
    EXPECT_EQ(Test_scale, -0.5f);
    EXPECT_EQ(console_execute("test_scale 7"), 0);
    EXPECT_EQ(Test_scale, 7.0f);
    Output.clear();
    EXPECT_EQ(console_execute("? test_scale"), 0);
    EXPECT_EQ(Output, "test_scale is 7.000000\n");
    EXPECT_EQ(console_execute("test_scale high"), -1);
}

TEST_F(ConsoleTest, VectorAndColourVariables)
{
    EXPECT_EQ(console_execute("test_position 1 2.5 -3"), 0);
    EXPECT_EQ(Test_position.y, 2.5f);
    EXPECT_EQ(Test_position.z, -3.0f);
    EXPECT_EQ(Output, "test_position is 1.000000 2.500000 -3.000000\n");
    // Two of three components make the line fail, and x still holds 1 rather than 9: nothing is
    // stored until the whole vector has been read.
    EXPECT_EQ(console_execute("test_position 9 9"), -1);
    EXPECT_EQ(Test_position.x, 1.0f);  // left as it was
    // A colour component keeps its low byte, so 300 is stored as 300 - 256 = 44.
    EXPECT_EQ(console_execute("test_tint 255 128 0 300"), 0);
    EXPECT_EQ(Test_tint[1], 128);
    EXPECT_EQ(Test_tint[3], 300 & 0xFF);
    Output.clear();
    EXPECT_EQ(console_execute("help test_tint"), 0);
    EXPECT_EQ(Output,
              "Usage: test_tint [red] [green] [blue] [alpha]\nSets test_tint to the specified color.\n");
    // The function returns the kind of the entry, not a position, and -1 for an unknown name.
    // Vector and colour variables have no kind of their own here and count as plain commands.
    EXPECT_EQ(console_find_named_index("test_tint"), CONSOLE_KIND_COMMAND);
}

TEST_F(ConsoleTest, ArgumentsArriveLowerCasedAndClassified)
{
    // Quotes join words into one argument and are dropped themselves; a pair with nothing between
    // them still counts as an argument, the thirteenth.
    EXPECT_EQ(console_execute("test_args Hello \"Two Words\" 12 -3 0x1F 1.5 + - , on OFF 12abc \"\""), 0);
    const std::vector<std::string> args = {"hello", "two words", "12", "-3", "0x1f", "1.5", "+",
                                           "-", ",", "on", "off", "12abc", ""};
    EXPECT_EQ(Seen_args, args);
    // ASSERT stops here on a wrong count, because the checks below index up to 12.
    ASSERT_EQ(Seen_types.size(), args.size());
    // Flags combine, one for each way an argument may be read. A non-zero int such as 12 or -3
    // also counts as true, hex is an int but not a float, 1.5 is a float without a truth value,
    // and 12abc is a mere word.
    const uint32_t W = CONSOLE_ARG_WORD, I = CONSOLE_ARG_INT, F = CONSOLE_ARG_FLOAT, T = CONSOLE_ARG_TRUE,
                   N = CONSOLE_ARG_FALSE;
    EXPECT_EQ(Seen_types[0], W);
    EXPECT_EQ(Seen_types[1], W);
    EXPECT_EQ(Seen_types[2], W | I | F | T);
    EXPECT_EQ(Seen_types[3], W | I | F | T);
    EXPECT_EQ(Seen_types[4], W | I | CONSOLE_ARG_HEX | T);
    EXPECT_EQ(Seen_types[5], W | F);
    // For + and - the check covers just the sign's own flag and leaves the other bits open.
    EXPECT_EQ(Seen_types[6] & CONSOLE_ARG_PLUS, CONSOLE_ARG_PLUS);
    EXPECT_EQ(Seen_types[7] & CONSOLE_ARG_MINUS, CONSOLE_ARG_MINUS);
    EXPECT_EQ(Seen_types[8], W | CONSOLE_ARG_COMMA);
    EXPECT_EQ(Seen_types[9], W | T);
    EXPECT_EQ(Seen_types[10], W | N);
    EXPECT_EQ(Seen_types[11], W);
    EXPECT_EQ(Seen_types[12], W);
}

TEST_F(ConsoleTest, LineErrorsAndLimits)
{
    // The empty line prints nothing: the full comparison two lines on finds just the message of
    // the second call.
    EXPECT_EQ(console_execute(""), -1);
    EXPECT_EQ(console_execute("no_such_command 1"), -1);
    EXPECT_EQ(Output, "Unknown command 'no_such_command'\n");
    Output.clear();
    EXPECT_EQ(console_execute("12 test_flag"), -1);
    EXPECT_EQ(console_execute("\"\""), 0 - 1);
    EXPECT_EQ(console_execute("#"), 0 - 1);
    // Searched for rather than compared, since the output may also hold what the two calls before
    // it printed.
    EXPECT_NE(Output.find("Unknown command '#'\n"), std::string::npos);

    Output.clear();
    Test_flag = false;
    // Spare arguments do not fail the line. The variable is set, the result is 0, and the tail is
    // reported in its own case, unlike arguments, which arrive lower-cased.
    EXPECT_EQ(console_execute("test_flag on extra Tail"), 0);
    EXPECT_EQ(Output, "test_flag is TRUE\nIgnoring the unused command line tail 'extra  Tail'\n");

    // 254 characters is the longest line accepted. After the 10 of 'test_args ' come 244 letters,
    // split into words of 198 and 46; one letter more and the line is refused.
    std::string line = "test_args ";
    line += std::string(254 - line.size(), 'a');
    EXPECT_EQ(console_execute(line.c_str()), 0);
    ASSERT_EQ(Seen_args.size(), 2u);  // a word is at most 198 characters
    EXPECT_EQ(Seen_args[0].size(), 198u);
    line += "a";
    EXPECT_EQ(console_execute(line.c_str()), -1);
}

TEST_F(ConsoleTest, TraceModeReportsEachStep)
{
    Test_count = 0;
    // The debug prefix traces the rest of the line and still runs it. The trace shows hex digits
    // without the prefix, so 0x20 appears as 20 and the variable ends up at 32.
    EXPECT_EQ(console_execute("debug test_count 0x20"), 0);
    EXPECT_NE(Output.find("Command line: debug test_count 0x20\n"), std::string::npos);
    EXPECT_NE(Output.find("Searching for command 'test_count'\n"), std::string::npos);
    EXPECT_NE(Output.find("Calling function 'test_count'\n"), std::string::npos);
    EXPECT_NE(Output.find("Found hex number! 20\n"), std::string::npos);
    EXPECT_EQ(Test_count, 32);
    Output.clear();
    EXPECT_EQ(console_execute("test_count 5"), 0);  // the trace lasts one line
    EXPECT_EQ(Output, "test_count is 5\n");
}

TEST_F(ConsoleTest, TableIsSortedAndRefusesDuplicates)
{
    int32_t n = console_command_count();
    // The loop below would pass on an empty table. Six names from this file are accepted, hence
    // more than 5.
    ASSERT_GT(n, 5);
    // Strictly less, ignoring case, proves the order and also that no two names differ just in
    // case.
    for (int32_t i = 1; i < n; ++i)
        EXPECT_LT(strcasecmp(console_command_at(i - 1)->name, console_command_at(i)->name), 0);
    // The refused record was never given its handler, and the first registration kept its own, so
    // 'test_ARGS x' reaches record_args and records one argument.
    EXPECT_EQ(Cmd_test_dup->handler, nullptr);
    EXPECT_EQ(Cmd_test_args->handler, record_args);
    EXPECT_EQ(console_execute("test_ARGS x"), 0);
    EXPECT_EQ(Seen_args.size(), 1u);
    EXPECT_EQ(console_find_named_index("no_such"), -1);
    EXPECT_EQ(console_find_named_index("TEST_FLAG"), CONSOLE_KIND_BOOL);
}

TEST_F(ConsoleTest, QueryReadsVariablesWithoutChangingThem)
{
    console_value v{};
    Test_flag = true;
    // A bare 'test_flag' line would toggle the variable; a query must read it as true and leave it
    // true.
    EXPECT_EQ(console_query_variable("test_flag", &v), CONSOLE_KIND_BOOL);
    EXPECT_EQ(v.b, 1);
    EXPECT_TRUE(Test_flag);
    Test_count = 41;
    EXPECT_EQ(console_query_variable("test_count", &v), CONSOLE_KIND_INT);
    EXPECT_EQ(v.i, 41);
    Test_scale = 0.25f;
    EXPECT_EQ(console_query_variable("test_scale", &v), CONSOLE_KIND_FLOAT);
    EXPECT_EQ(v.f, 0.25f);
    // A real command and an unknown name give the same answer, so the result cannot tell them
    // apart. The command's handler must not take arguments either, as the last check shows.
    EXPECT_EQ(console_query_variable("test_args", &v), CONSOLE_KIND_COMMAND);
    EXPECT_EQ(console_query_variable("missing", &v), CONSOLE_KIND_COMMAND);
    EXPECT_TRUE(Seen_args.empty());
}

TEST(ConsoleDeathTest, FullTableRefusesMore)
{
    // EXPECT_EXIT runs the block in a child process, so the filled table does not reach the other
    // tests. The child reports through its exit status: 0 if the checks held, 2 if not.
    EXPECT_EXIT(
        {
            static console_command extra[CONSOLE_MAX_COMMANDS];
            static char names[CONSOLE_MAX_COMMANDS][16];
            int accepted = 0;
            for (int i = 0; i < CONSOLE_MAX_COMMANDS; ++i) {
                // Distinct names, so that a refusal comes from a full table and not from a
                // duplicate.
                std::snprintf(names[i], sizeof names[i], "zz_fill_%03d", i);
                // The table already holds other commands, so fewer than CONSOLE_MAX_COMMANDS fit.
                // The last record must be among the refused, and its name stays null because a
                // refused record is not filled in.
                if (console_insert_command(&extra[i], names[i], nullptr, CONSOLE_KIND_COMMAND))
                    ++accepted;
            }
            bool ok = console_command_count() == CONSOLE_MAX_COMMANDS && accepted < CONSOLE_MAX_COMMANDS &&
                      extra[CONSOLE_MAX_COMMANDS - 1].name == nullptr;
            std::exit(ok ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
