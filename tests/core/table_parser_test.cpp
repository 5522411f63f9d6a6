/*
 * Drives the table parser over short texts and checks the value read, the text left at the cursor
 * and the line count. The fixture initialises one parser before each test and closes it
 * afterwards; a test opens a text and the reads then move the cursor through it in order.
 * Malformed input makes the parser print a report and exit with code 1, so those cases run as
 * death tests in a child process. Copied texts share one fixed buffer, whose use is measured
 * relative to its level at the start of a test. The last tests open and write real files through
 * the file fixture.
 */
#include "core/table_parser.h"

#include "core/matrix.h"
#include "core/memory.h"
#include "core/vector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct parser_fixture : testing::Test {
    parse_state p;
    void SetUp() override { parse_init(&p); }
    void TearDown() override { parse_close(&p); }
    void open(const char* text) { parse_open_memory(&p, text); }
    // Returns the unread text. The null check is needed because a std::string cannot be built from
    // a null pointer.
    std::string rest() const { return p.cursor ? p.cursor : ""; }
};

using ParserTest = parser_fixture;
using ParserDeathTest = parser_fixture;

TEST_F(ParserTest, KeywordsArePrefixMatchesWithoutCase)
{
    // The keyword sits behind a line comment and a block comment, with two line ends on the way,
    // so the count goes from 1 to 3. The failed attempt and the peek look past the same line ends,
    // which must not be counted again.
    open("  // comment\r\n /* block\r\n */ $name:Foo");
    EXPECT_FALSE(parse_optional_string(&p, "$Other:"));
    EXPECT_TRUE(parse_peek_string(&p, "$Name:"));
    EXPECT_TRUE(parse_optional_string(&p, "$Name:"));
    // No separator is needed after a keyword: the match ends at the colon and "Foo" is left.
    EXPECT_EQ(rest(), "Foo");
    EXPECT_EQ(p.line, 3);
}

TEST_F(ParserTest, NumbersReadAsTheLexicalRulesSay)
{
    struct int_case {
        const char* text;
        int32_t value;
        const char* rest;
    };
    // A number ends at the first character that cannot continue it, and the rest stays for the
    // next read. In "0xg" no hex digit follows the x, so the value is the single 0 and "xg"
    // remains.
    const int_case ints[] = {
        {"0x1F", 31, ""}, {"-0x10", -16, ""}, {"12abc", 12, "abc"}, {" 0XfF,", 255, ","}, {"-7", -7, ""},
        {"0xg", 0, "xg"},
    };
    for (const int_case& c : ints) {
        open(c.text);
        EXPECT_EQ(parse_int(&p), c.value) << c.text;
        EXPECT_EQ(rest(), c.rest) << c.text;
    }
    struct float_case {
        const char* text;
        float value;
        const char* rest;
    };
    // Exponents are not part of a number, so "1e5" gives 1 and leaves "e5". "0x10.5" combines a
    // hex whole part of 16 with a decimal fraction of .5. In "-.5" the sign must survive although
    // there are no digits before the point.
    const float_case floats[] = {
        {"-.5", -0.5f, ""}, {".25", 0.25f, ""}, {"3", 3.0f, ""}, {"1e5", 1.0f, "e5"}, {"2.75x", 2.75f, "x"},
        {"0x10.5", 16.5f, ""}, {"-1.", -1.0f, ""},
    };
    for (const float_case& c : floats) {
        open(c.text);
        EXPECT_FLOAT_EQ(parse_float(&p), c.value) << c.text;
        EXPECT_EQ(rest(), c.rest) << c.text;
    }
    // Above the int32 maximum of 2147483647, so reading it through a signed int would lose the
    // value.
    open("4000000000");
    EXPECT_EQ(parse_uint(&p), 4000000000u);
}

TEST_F(ParserTest, BooleansVectorsMatricesAndColours)
{
    open("yesterday no TRUE false");
    EXPECT_TRUE(parse_bool(&p));
    // The word "yes" matches as a prefix, so the remainder of "yesterday" is still unread.
    EXPECT_EQ(rest(), "terday no TRUE false");
    parse_skip_line(&p);  // no carriage return: to the end
    EXPECT_TRUE(parse_at_end(&p));

    // Commas between vector components and between matrix rows are optional, while the colour's
    // commas are required, as the error table further down shows.
    open("<1, 2 3> [<1 0 0>,<0 1 0> <0 0 1>] {10, 20, 30} {1,2,3,4}");
    vector3 v;
    parse_vector(&p, &v);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 2.0f);
    EXPECT_EQ(v.z, 3.0f);
    matrix3 m;
    // Text matrices list right, up, forward, unlike the binary stream form, which starts with
    // forward.
    parse_matrix(&p, &m);
    EXPECT_EQ(m.right.x, 1.0f);
    EXPECT_EQ(m.up.y, 1.0f);
    EXPECT_EQ(m.forward.z, 1.0f);
    // Filled with 9 so that the alpha check proves a missing fourth component is written as 0 and
    // not left alone.
    uint8_t c[4] = {9, 9, 9, 9};
    parse_color(&p, c);
    EXPECT_EQ(c[0], 10);
    EXPECT_EQ(c[2], 30);
    EXPECT_EQ(c[3], 0);  // no alpha given
    parse_color(&p, c);
    EXPECT_EQ(c[3], 4);
}

TEST_F(ParserTest, StringsListsFlagsAndChoices)
{
    // One text holds every form in turn, so each read must leave the cursor just behind its own
    // closing quote or bracket for the next one to work.
    open("\"hello world\" XSTR(12, \"Fire\") (\"a\" \"bc\") (1 \"two\" 3) (1.5 -2) (\"Loud\" \"quiet\") \"Beta\"");
    char text[32];
    EXPECT_EQ(parse_string(&p, text, sizeof text), 11);
    EXPECT_STREQ(text, "hello world");
    EXPECT_EQ(parse_xstr(&p, text, sizeof text), 12);
    EXPECT_STREQ(text, "Fire");
    char list[4][8];
    // The list is a flat block of four slots of 8 bytes each, and the result is the number of
    // strings stored.
    EXPECT_EQ(parse_string_list(&p, &list[0][0], 8, 4), 2);
    EXPECT_STREQ(list[1], "bc");
    int32_t ints[4];
    // Resolves a list element that is a name instead of a number: it fills the slot and returns
    // true, or returns false for a name it does not know.
    auto named = [](int32_t* slot, int32_t, const char* t) {
        if (std::strcmp(t, "two"))
            return false;
        *slot = 2;
        return true;
    };
    EXPECT_EQ(parse_int_list(&p, ints, 4, named), 3);
    EXPECT_EQ(ints[1], 2);
    EXPECT_EQ(ints[2], 3);
    float floats[4];
    EXPECT_EQ(parse_float_list(&p, floats, 4), 2);
    EXPECT_EQ(floats[1], -2.0f);
    const char* const flag_names[] = {"loud", "Quiet", "bright"};
    // Each flag sets the bit of its index in the name table, without regard to case: "Loud" gives
    // 1 and "quiet" gives 2, together 3.
    EXPECT_EQ(parse_flags(&p, flag_names, 3), 3u);
    const char* const types[] = {"alpha", "beta", nullptr, "gamma"};
    EXPECT_EQ(parse_choice(&p, types, 4), 1);
}

TEST_F(ParserTest, CommentAtTheEndWithoutCarriageReturnEndsCleanly)
{
    open("  // trailing");
    EXPECT_EQ(parse_skip_blanks(&p), 0);
    EXPECT_TRUE(parse_at_end(&p));
    // An unclosed block comment runs to the end of the text, and its two line ends are still
    // counted.
    open("/* never closed\r\n\r\n");
    EXPECT_EQ(parse_skip_blanks(&p), 0);
    EXPECT_EQ(p.line, 3);
}

TEST_F(ParserTest, ReadLineNeedsRoomForTheTerminator)
{
    open("0123456789\r\nnext\nlast");
    char out[16];
    // Ten characters need eleven bytes. The refusal leaves the cursor at the start of the line, so
    // the caller can try again with a larger buffer.
    EXPECT_FALSE(parse_read_line(&p, out, 10));
    EXPECT_EQ(rest().substr(0, 10), "0123456789");
    EXPECT_TRUE(parse_read_line(&p, out, 11));
    EXPECT_STREQ(out, "0123456789");
    EXPECT_EQ(p.line, 2);
    // This line ends in a bare newline and the one after it in the end of the text; both count as
    // complete lines. Once nothing is left the read returns false.
    EXPECT_TRUE(parse_read_line(&p, out, 11));
    EXPECT_STREQ(out, "next");
    EXPECT_TRUE(parse_read_line(&p, out, 11));
    EXPECT_STREQ(out, "last");
    EXPECT_FALSE(parse_read_line(&p, out, 11));
}

TEST_F(ParserTest, SearchesCountLinesAndHonourStopTokens)
{
    open("a\r\nb #Stop\r\n $Key: 1\r\n");
    EXPECT_FALSE(parse_skip_to_string(&p, "$Key:", "#Stop"));
    EXPECT_EQ(p.line, 1);
    EXPECT_FALSE(parse_skip_to_string(&p, "$Missing:"));
    EXPECT_TRUE(parse_skip_past_string(&p, "$Key:"));
    EXPECT_EQ(p.line, 3);
    EXPECT_EQ(parse_int(&p), 1);
    // The token is behind the cursor, so the search has to start over from the top, and the line
    // count goes back from 3 to 2 with it.
    EXPECT_TRUE(parse_find_string_wrap(&p, "#Stop"));
    EXPECT_EQ(p.line, 2);
    parse_position at;
    parse_save_position(&p, &at);
    EXPECT_FALSE(parse_find_and_skip_string(&p, "nowhere"));
    // A failed search must not move the cursor, or an optional lookup would skip data.
    EXPECT_EQ(p.cursor, at.cursor);
    char out[8];
    parse_rewind(&p);
    // Copies the text before the token, line end included: 'a', two line-end bytes, 'b' and a
    // space make 5.
    EXPECT_EQ(parse_read_to_string(&p, out, sizeof out, "#Stop"), 5);
    EXPECT_STREQ(out, "a\r\nb ");
}

TEST_F(ParserDeathTest, ErrorReportIsExact)
{
    // 45 characters before the cursor, a tab and a carriage return inside the snippets.
    open("$Name: \"x\"\r\n$Other: 1\tabcdefghijklmnopqrstuvw\r\n#Gr: 01234567890123456789012345678901234567890123");
    parse_required_string(&p, "$Name:");
    char text[8];
    parse_string(&p, text, sizeof text);
    parse_required_string(&p, "$Other:");
    parse_int(&p);
    // Stops in front of the keyword, so the report below begins its found text with "#Gr:".
    parse_skip_to_string(&p, "#Gr:");
    // The report quotes the file name, so one is set by hand for this text opened from memory.
    std::strncpy(p.file_name, "strings.tbl", sizeof p.file_name);
    // The report shows up to 40 characters on each side of the cursor and prints tabs, carriage
    // returns and newlines as byte 0x16. The literal is split after one \x16 because a hex escape
    // would otherwise absorb the letters that follow it.
    EXPECT_EXIT(parse_required_string(&p, "En:"), testing::ExitedWithCode(1),
                testing::HasSubstr("Parsing file \"strings.tbl\", at line #3\nExpected \"En:\" but found this "
                                   "text:\n\n[#Gr: 01234567890123456789012345678901234]\n\nPrior text was "
                                   "this:\n\n[\"x\"\x16\x16$Other: 1\x16" "abcdefghijklmnopqrstuvw\x16\x16]\n"));
}

TEST_F(ParserDeathTest, ErrorsNameWhatWasExpected)
{
    struct error_case {
        const char* text;
        void (*read)(parse_state*);
        const char* expected;
    };
    // A string must close on its own line, so the quote after the line end does not help. Three
    // numbers for a list with room for two are reported as a missing terminator, and a name in an
    // integer list is an error when there is no callback to resolve it.
    const error_case cases[] = {
        {"maybe", [](parse_state* s) { parse_bool(s); }, "a boolean value"},
        {"x", [](parse_state* s) { parse_int(s); }, "an integer"},
        {"-1", [](parse_state* s) { parse_uint(s); }, "a uint"},
        {"-", [](parse_state* s) { parse_float(s); }, "an integer"},
        {"<1 2 3", [](parse_state* s) { vector3 v; parse_vector(s, &v); }, "a vector terminator"},
        {"{1 2 3}", [](parse_state* s) { uint8_t c[4]; parse_color(s, c); }, "\",\""},
        {"\"open\r\n\"", [](parse_state* s) { char t[8]; parse_string(s, t, 8); }, "a string terminator"},
        {"(1 2 3)", [](parse_state* s) { int32_t v[2]; parse_int_list(s, v, 2, nullptr); }, "an integer list terminator"},
        {"(\"x\")", [](parse_state* s) { int32_t v[2]; parse_int_list(s, v, 2, nullptr); }, "an integer list element"},
        {"\"delta\"", [](parse_state* s) { const char* n[] = {"a"}; parse_choice(s, n, 1); }, "a valid type string"},
    };
    for (const error_case& c : cases) {
        open(c.text);
        // The trailing " but" fixes the whole phrase; without it, "an integer" would also match
        // "an integer list element". The exit happens in a child process, so the loop goes on to
        // the next case.
        EXPECT_EXIT(c.read(&p), testing::ExitedWithCode(1), testing::HasSubstr(std::string("Expected ") + c.expected + " but"))
            << c.text;
    }
}

TEST_F(ParserDeathTest, UnknownFlagReportsWithTheCursorAtTheName)
{
    open("(\"loud\" \"zap\")");
    const char* const names[] = {"loud"};
    // The first flag is accepted, and the report must then show the unknown name from its opening
    // quote, not the text behind it.
    EXPECT_EXIT(parse_flags(&p, names, 1), testing::ExitedWithCode(1),
                testing::HasSubstr("Expected a valid flag name but found this text:\n\n[\"zap\")]"));
}

TEST_F(ParserDeathTest, StringLongerThanItsStorageIsFatal)
{
    open("\"0123456789\"");
    char out[10];
    // The length 10 leaves out the terminator, so this string needs 11 bytes. A name or text that
    // is too long ends the program here instead of being cut.
    EXPECT_EXIT(parse_string(&p, out, sizeof out), testing::ExitedWithCode(1),
                testing::HasSubstr("Not enough storage provided (10) for parsed C string (len=10)"));
}

TEST_F(ParserTest, OpenTextsAreReleasedNewestFirst)
{
    // Taken as a baseline because the buffer is shared and need not be empty when the test begins.
    int32_t base = parse_buffer_used();
    parse_state outer, inner;
    parse_init(&outer);
    parse_init(&inner);
    parse_open_copy(&outer, "outer text\r\n");
    int32_t after_outer = parse_buffer_used();
    EXPECT_GT(after_outer, base);
    parse_open_copy(&inner, "inner");
    parse_close(&inner);
    EXPECT_EQ(parse_buffer_used(), after_outer);
    // A third text must not land on the still-open outer one.
    parse_open_copy(&inner, "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX");
    EXPECT_STREQ(outer.text, "outer text\r\n");
    // Closing the older text first keeps its bytes until the newer closes.
    parse_close(&outer);
    // The inner text lies above the outer one, so the space below it cannot be given back yet.
    // Closing the inner text then releases both and the level returns to the baseline.
    EXPECT_GT(parse_buffer_used(), after_outer);
    parse_close(&inner);
    EXPECT_EQ(parse_buffer_used(), base);
}

TEST_F(ParserDeathTest, TextLargerThanTheSharedBufferIsFatal)
{
    // This many characters need one byte more for the terminator, so the text just fails to fit;
    // one character fewer fills the buffer exactly.
    std::string big(MEM_PARSER_TEXT_BUFFER_SIZE, 'x');
    EXPECT_EXIT(parse_open_copy(&p, big.c_str()), testing::ExitedWithCode(1),
                testing::HasSubstr("is 163840 bytes, but only"));
    std::string fits(MEM_PARSER_TEXT_BUFFER_SIZE - 1, 'x');
    EXPECT_EQ(parse_open_copy(&p, fits.c_str()), 0);
    EXPECT_EQ(p.size, MEM_PARSER_TEXT_BUFFER_SIZE - 1);
}

TEST_F(ParserTest, ReservationOnlyWhenItFits)
{
    int32_t base = parse_buffer_used();
    // A negative size has to be refused, since adding it would lower the level into space already
    // handed out.
    EXPECT_FALSE(parse_buffer_reserve(-4));
    EXPECT_EQ(parse_buffer_used(), base);
    EXPECT_FALSE(parse_buffer_reserve(MEM_PARSER_TEXT_BUFFER_SIZE));
    EXPECT_TRUE(parse_buffer_reserve(1000));
    EXPECT_EQ(parse_buffer_used(), base + 1000);
    // Called with no pack, this gives the 1000 reserved bytes back.
    parse_set_memory_pack(nullptr, 0, nullptr);
    EXPECT_EQ(parse_buffer_used(), base);
}

TEST(ParserWrittenForms, TextsAndChecksum)
{
    char out[128];
    EXPECT_STREQ(parse_vector_to_text(out, sizeof out, vector3{1, -2, 0.5f}, 2), "< 1.00, -2.00, 0.50 >");
    EXPECT_STREQ(parse_bool_to_text(false), "false");
    parse_state p;
    parse_init(&p);
    parse_open_memory(&p, "abc");
    // Pins the checksum of these three bytes, so a change to the calculation shows up here.
    EXPECT_EQ(parse_text_crc(&p), 0xCA6598D0u);
}

} // namespace

#include "fs_fixture.h"

namespace {

using ParserFileTest = fs_fixture;
using ParserFileDeathTest = fs_fixture;

TEST_F(ParserFileTest, OpensTablesThroughTheFileIndex)
{
    std::string text = "#Table\r\n$Value: 12\r\n";
    // Stored with a capital and opened in lower case: the lookup ignores case, and the parser
    // keeps the name as it was requested.
    add_loose("Things.tbl", std::vector<uint8_t>(text.begin(), text.end()));
    parse_state p;
    parse_init(&p);
    ASSERT_EQ(parse_open_file(&p, "things.tbl"), 0);
    EXPECT_STREQ(p.file_name, "things.tbl");
    EXPECT_EQ(p.size, static_cast<int32_t>(text.size()));
    parse_required_string(&p, "#Table");
    parse_required_string(&p, "$Value:");
    EXPECT_EQ(parse_int(&p), 12);
    // The line end after 12 has not been passed yet, so the count is still 2.
    EXPECT_EQ(p.line, 2);
    parse_close(&p);
    // A missing file comes back as an error code with no text attached, where parse_open_required
    // ends the program.
    EXPECT_EQ(parse_open_file(&p, "missing.tbl"), -4);
    EXPECT_EQ(p.text, nullptr);

    std::string long_name(100, 'n');
    EXPECT_LT(parse_open_file(&p, long_name.c_str()), 0);
    // The stored name is cut to 63 characters and a terminator, even when the open fails.
    EXPECT_EQ(std::strlen(p.file_name), 63u);
}

TEST_F(ParserFileDeathTest, AMissingRequiredTableIsFatal)
{
    parse_state p;
    parse_init(&p);
    EXPECT_EXIT(parse_open_required(&p, "items.tbl"), testing::ExitedWithCode(1),
                testing::HasSubstr("Couldn't open table file \"items.tbl\""));
}

TEST_F(ParserFileTest, LongTextsAreWrittenInLinesOfSeventy)
{
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "word" + std::to_string(i) + " ";
    // A single word longer than the 70-character limit, with no space at which to break it.
    text += std::string(90, 'z');
    cfile f;
    file_init(&f);
    ASSERT_EQ(file_open(&f, "long.txt", 2), 0);
    parse_write_long_text(&f, text.c_str());
    // Closed before the file is read back, so that everything written has reached the disk.
    EXPECT_EQ(file_close(&f), 0);
    file_destroy(&f);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(kit_read_file(path("long.txt"), &bytes));
    std::string out(bytes.begin(), bytes.end());
    std::vector<std::string> lines;
    // Collects the pieces that end in a line end. Text after the last one would be dropped, but
    // the checks on the final two lines pin how the output finishes.
    for (size_t at = 0, end; (end = out.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(out.substr(at, end - at));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 2], "$end text");
    EXPECT_EQ(lines.back(), "");
    std::string joined;
    // Leaves out the "$end text" line and the empty line after it, which are not part of the text.
    for (size_t i = 0; i + 2 < lines.size(); ++i) {
        // Lines holding the long word are exempt from the limit, as it cannot fit in 70
        // characters.
        if (lines[i].find('z') == std::string::npos) {
            EXPECT_LE(lines[i].size(), 70u) << lines[i];
        }
        // A break replaces one space, so joining the lines with spaces must restore the input. A
        // break inside the run of z would add a space there and fail the comparison.
        joined += (i ? " " : "") + lines[i];
    }
    EXPECT_EQ(joined, text);
}

} // namespace
