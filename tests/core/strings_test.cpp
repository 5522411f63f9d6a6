/*
 * Checks the text helpers, the NaN scrubbers and the flag word against literal results. The text
 * helpers under test mostly write into a caller's buffer of a stated size and return a pointer to
 * the text, so many cases pass a buffer that is deliberately too small. The formatting and fill
 * tests run tables of cases through one reused buffer, while the rest call the helpers step by
 * step. Each test builds its own data, so their order does not matter.
 */
#include "core/strings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "core/flag_word.h"
#include "core/matrix.h"
#include "core/nan_scrub.h"
#include "core/vector.h"

TEST(Strings, FormattingTable) {
    char out[64];
    struct Case {
        // Holds a copy because the formatters share one buffer and every call overwrites the
        // previous text. It also means a formatter returning null cannot go in this table, so
        // those calls are checked separately below it.
        std::string got;
        const char* want;
    };
    const vector3 v = {1.0f, -2.5f, 0.125f};
    // Byte counts change unit just before 1000: 999 / 1024 prints as 0.98 KB, and 1023990 bytes,
    // about 999.99 KB, becomes 0.98 MB. In the rows the width includes the indent: two spaces,
    // "Faces" and three spaces put the left-aligned 7 at column 10, while the right-aligned 123
    // ends at column 10. A label too long for its width still gets one space before the value.
    const Case cases[] = {
        {string_format_thousands(out, sizeof out, -1234567), "-1,234,567"},
        {string_format_thousands(out, sizeof out, 999), "999"},
        {string_format_thousands(out, sizeof out, 1000), "1,000"},
        {string_format_thousands(out, sizeof out, 0), "0"},
        {string_format_thousands(out, sizeof out, -100), "-100"},
        {string_format_thousands(out, sizeof out, INT32_MIN), "-2,147,483,648"},
        {string_format_thousands(out, 7, 12345), "12,345"},
        {string_format_bytes(out, sizeof out, 998), "998 bytes"},
        {string_format_bytes(out, sizeof out, 999), "0.98 KB"},
        {string_format_bytes(out, sizeof out, 1023975), "999.98 KB"},
        {string_format_bytes(out, sizeof out, 1023990), "0.98 MB"},
        {string_format_bytes(out, sizeof out, 2097152), "2.00 MB"},
        {string_format_int(out, sizeof out, -42), "-42"},
        {string_format_hex(out, sizeof out, 0xBEEF), "0xbeef"},
        {string_format_float(out, sizeof out, 3.14159f, 2), "3.14"},
        {string_format_vector(out, sizeof out, v, 1), "< 1.0, -2.5, 0.1 >"},
        {string_format_row_left(out, sizeof out, 2, 10, "Faces", "%d", 7), "  Faces   7"},
        {string_format_row_left(out, sizeof out, 0, 3, "Vertices", "%d", 7), "Vertices 7"},
        {string_format_row_right(out, sizeof out, 0, 10, "Faces", "%d", 123), "Faces  123"},
        {string_format_row_right(out, sizeof out, 1, 4, "Long label", "%s", "x"), " Long label x"},
        {string_format_hex(out, 4, 0xBEEF), "0xb"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
    // "12,345" takes seven bytes with its terminator, so six give null instead of a shortened
    // number, which could pass for a different value. The hex formatter differs and cuts its text
    // to fit.
    EXPECT_EQ(string_format_thousands(out, 6, 12345), nullptr);
    EXPECT_EQ(string_format_thousands(out, 3, -10), nullptr);
}

// A table's text fills its marks in order and is never read as a printf format: marks it should
// not hold, or more marks than values, read nothing past the values.
TEST(Strings, FillPlacesValuesInTableTexts) {
    char out[32];
    struct Case {
        const char* format;
        std::initializer_list<const char*> values;
        std::string want;
    };
    // Both %s and %d take the next value as text, and %% becomes one percent sign. In the fourth
    // case the unknown marks are copied as they stand, the first %s takes "a", and the two without
    // values leave just the spaces before them.
    const Case cases[] = {
        {"Bot %s in slot %d?", {"Bob", "3"}, "Bot Bob in slot 3?"},
        {"%s STATS", {"Ann"}, "Ann STATS"},
        {"100%% of %s", {"it"}, "100% of it"},
        {"%n%x%.*s %s %s %s", {"a"}, "%n%x%.*s a  "},
        {"no marks", {"unused"}, "no marks"},
        {"%s", {nullptr}, ""},
        {nullptr, {"a"}, ""},
        {"trailing %", {}, "trailing %"},
    };
    for (const Case& c : cases) EXPECT_EQ(string_fill(out, sizeof out, c.format, c.values), c.want) << (c.format ? c.format : "null");
    // Eight bytes hold seven characters and the terminator, so the value itself is cut.
    EXPECT_EQ(std::string(string_fill(out, 8, "%s and more", {"a long value"})), "a long ");
}

TEST(Strings, TrimCaseAppendAndCompare) {
    char out[32];
    EXPECT_STREQ(string_trim(out, sizeof out, " \t\n "), "");
    EXPECT_STREQ(string_trim(out, sizeof out, "\t a b \n"), "a b");
    EXPECT_STREQ(string_trim_left(out, sizeof out, "  a b  "), "a b  ");
    EXPECT_STREQ(string_trim_right(out, sizeof out, "  a b  "), "  a b");
    // Leading blanks are skipped before the size is applied, so the two characters that fit are
    // "ab" and not spaces.
    EXPECT_STREQ(string_trim(out, 3, "  abcdef "), "ab");
    char self[] = "  in place\t";
    // Source and destination are the same array, so the text has to be moved down in a way that
    // tolerates overlap.
    EXPECT_STREQ(string_trim(self, sizeof self, self), "in place");
    EXPECT_TRUE(string_is_blank(" \t\n"));
    EXPECT_TRUE(string_is_blank(""));
    // A carriage return does not count as blank; space, tab and newline do.
    EXPECT_FALSE(string_is_blank(" \r "));

    char mixed[] = "Level_01.ZQL";
    EXPECT_STREQ(string_to_lower(mixed), "level_01.zql");
    EXPECT_STREQ(string_to_upper(mixed), "LEVEL_01.ZQL");
    EXPECT_EQ(char_to_lower('Q'), 'q');
    // '[' directly follows 'Z' in ASCII, which catches a range test that is one too wide.
    EXPECT_EQ(char_to_lower('['), '[');
    EXPECT_EQ(char_to_upper('z'), 'Z');
    // This byte is negative where char is signed, and must come back unchanged.
    EXPECT_EQ(char_to_upper('\xE9'), '\xE9');

    char text[8] = "abc";
    string_append_char(text, sizeof text, 'd');
    EXPECT_STREQ(text, "abcd");
    // Four characters are already in the 8-byte buffer, so three of the six fit before the
    // terminator.
    string_concat(text, sizeof text, "efghij");
    EXPECT_STREQ(text, "abcdefg");  // bounded by the buffer
    string_append_char(text, sizeof text, 'h');
    EXPECT_STREQ(text, "abcdefg");

    EXPECT_EQ(string_compare("abc", "abd"), -1);
    EXPECT_EQ(string_compare("abd", "abc"), 1);
    EXPECT_EQ(string_compare("abc", "abc"), 0);
    EXPECT_EQ(string_compare_n("abcx", "abcy", 3), 0);
    // A null on either side gives 1, so this comparison is not a consistent order when nulls can
    // occur. The version that ignores case gives -1 for a null first argument.
    EXPECT_EQ(string_compare(nullptr, "a"), 1);
    EXPECT_EQ(string_compare("a", nullptr), 1);
    EXPECT_EQ(string_icompare("ABC", "abc"), 0);
    EXPECT_EQ(string_icompare("abc", "ABD"), -1);
    EXPECT_EQ(string_icompare_n("ABcx", "abCY", 3), 0);
    EXPECT_EQ(string_icompare(nullptr, "a"), -1);
    EXPECT_EQ(string_compare("ab", "abc"), -1);
}

TEST(Strings, SearchesStayInsideLongTexts) {
    std::string text(2000, 'x');
    text += "NeedLe";
    std::string pattern = std::string(600, 'X') + "needle";
    const char* found = string_find_nocase(text.c_str(), pattern.c_str());
    ASSERT_NE(found, nullptr);
    // The match starts 600 characters before the tail, at 1400. Each earlier start agrees for 600
    // characters and then fails on the 'n', which exercises long partial matches.
    EXPECT_EQ(found - text.c_str(), 2000 - 600);
    // The text ends one character before this pattern does, so the comparison has to stop at the
    // terminator.
    EXPECT_EQ(string_find_nocase(text.c_str(), "needles"), nullptr);
    EXPECT_EQ(string_find_nocase("abc", "abcd"), nullptr);
    const char* short_text = "Hello";
    EXPECT_EQ(string_find_nocase(short_text, "LLO"), short_text + 2);
    EXPECT_EQ(string_find_nocase(short_text, ""), short_text);
    EXPECT_EQ(string_find_nocase(static_cast<const char*>(nullptr), "a"), nullptr);
    EXPECT_EQ(string_find_char(short_text, 'l'), short_text + 2);
    EXPECT_EQ(string_find_char(short_text, 'z'), nullptr);
}

TEST(NanScrub, ZeroesNanComponentsOnly) {
    float nan = std::numeric_limits<float>::quiet_NaN();
    float f = nan;
    EXPECT_TRUE(math_zero_nan(&f));
    EXPECT_EQ(f, 0.0f);
    float inf = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(math_zero_nan(&inf));
    EXPECT_TRUE(std::isinf(inf));
    // One NaN in each row, on the diagonal; the rows are given as right, up, forward.
    matrix3 m = {{nan, 1, 2}, {3, nan, 5}, {6, 7, nan}};
    matrix_zero_nan(&m);
    EXPECT_EQ(m.right.x, 0.0f);
    EXPECT_EQ(m.up.y, 0.0f);
    EXPECT_EQ(m.forward.z, 0.0f);
    EXPECT_EQ(m.forward.y, 7.0f);
}

TEST(FlagWord, SetClearAndSeenAcrossThreads) {
    flag_word flag{0};
    EXPECT_FALSE(flag_is_set(&flag));
    std::thread writer([&] { flag_set(&flag); });
    // Joining first orders the writer's store before the read below, so the result does not depend
    // on timing.
    writer.join();
    EXPECT_TRUE(flag_is_set(&flag));
    EXPECT_EQ(flag.load(), 1);  // the read leaves the word as it was
    flag_clear(&flag);
    EXPECT_FALSE(flag_is_set(&flag));
    flag.store(5);
    // Any nonzero word counts as set, and testing it does not reduce the 5 to 1.
    EXPECT_TRUE(flag_is_set(&flag));
    EXPECT_EQ(flag.load(), 5);
}
