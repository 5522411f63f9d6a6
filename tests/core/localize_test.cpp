/*
 * Checks the text store that holds translated strings by id and literals by slot, both backed by
 * one fixed-size character pool. Texts arrive from a strings.tbl placed in the fixture's file
 * system or directly through the store calls, and are read back through pointers to slots. The
 * store is global, so every test starts from a reset in English.
 */
#include "core/localize.h"

#include "core/table_parser.h"
#include "fs_fixture.h"

#include <gmock/gmock.h>
#include "tools/kit/table_writer.h"

#include <string>

namespace {

struct LocalizeTest : fs_fixture {
    void SetUp() override
    {
        fs_fixture::SetUp();
        lang_reset();
        lang_set(LANG_ENGLISH);
    }
    void TearDown() override
    {
        // The language and the store outlive a test, so both are put back before the base fixture
        // is torn down.
        lang_set(LANG_ENGLISH);
        lang_reset();
        fs_fixture::TearDown();
    }
    void add_strings(const std::string& text) { add_loose("strings.tbl", std::vector<uint8_t>(text.begin(), text.end())); }
};
using LocalizeDeathTest = LocalizeTest;

TEST_F(LocalizeTest, StoresOnlyTheCurrentLanguage)
{
    add_strings(kit_strings_table_text({{5, "Five", "Fuenf", "Cinq"}, {2, "Two", "Zwei", "Deux"}}));
    lang_load_strings();
    EXPECT_TRUE(lang_loaded());
    // The count is the highest id plus one, so ids 5 and 2 give 6, with gaps that read as empty.
    EXPECT_EQ(lang_string_count(), 6);
    EXPECT_STREQ(*lang_xstr("ignored", 5), "Five");
    EXPECT_EQ(lang_pool_used(), 5 + 4);  // "Five" and "Two" with their terminators
    EXPECT_STREQ(*lang_xstr(nullptr, 3), "");  // an id strings.tbl does not have

    // The language picks which column is stored, so it must be set before loading.
    lang_reset();
    lang_set(LANG_GERMAN);
    EXPECT_EQ(Reduced_gore, 1);
    lang_load_strings();
    EXPECT_STREQ(*lang_xstr(nullptr, 5), "Fuenf");
    lang_set(LANG_FRENCH);
    EXPECT_EQ(Reduced_gore, 0);
}

TEST_F(LocalizeTest, SlotsFollowTheTextsStoredLater)
{
    // The call returns the slot's address rather than its text, so a caller can hold it before the
    // string is loaded.
    const char* const* slot = lang_xstr(nullptr, 7);
    EXPECT_STREQ(*slot, "");
    lang_store_string("Seven", 7);
    EXPECT_STREQ(*slot, "Seven");
}

TEST_F(LocalizeTest, LiteralsTakeANewSlotEachTime)
{
    const char* const* a = lang_xstr("Open", -1);
    const char* const* b = lang_xstr("Open", -1);
    EXPECT_NE(a, b);
    EXPECT_STREQ(*a, "Open");
    EXPECT_STREQ(*b, "Open");
    EXPECT_EQ(lang_literal_count(), 2);
}

TEST_F(LocalizeTest, EscapesAreConverted)
{
    EXPECT_STREQ(lang_store_string("one\\ntwo", 1), "one\ntwo");
    // \v takes three decimal digits as a character code, so 065 becomes 'A'. An unknown or
    // incomplete escape stays as written.
    EXPECT_STREQ(lang_store_string("\\v065BC", 2), "ABC");
    EXPECT_STREQ(lang_store_string("end\\v06", 3), "end\\v06");  // too few digits left
    EXPECT_STREQ(lang_store_string("a\\b", 4), "a\\b");
}

TEST_F(LocalizeTest, PoolLimitsAndIdsOutsideTheSlots)
{
    // The fill and its terminator leave 10 bytes, exactly what nine digits and a terminator need.
    std::string fill(LANG_POOL_SIZE - 1 - 10, 'x');
    ASSERT_NE(lang_store_untranslated(fill.c_str()), nullptr);
    EXPECT_NE(lang_store_string("123456789", 10), nullptr);  // exactly fills the pool
    EXPECT_EQ(lang_pool_used(), LANG_POOL_SIZE);
    EXPECT_EQ(lang_store_string("y", 11), nullptr);
    EXPECT_STREQ(*lang_xstr(nullptr, 11), "");
    EXPECT_EQ(lang_add_literal("z"), 0);
    EXPECT_STREQ(*lang_xstr("z", -1), "");

    // A dropped text reads as empty, never as a shorter text stored after it.
    lang_reset();
    // This leaves 7 bytes: too few for the 16 of the next text, enough for the 6 of "short".
    ASSERT_NE(lang_store_untranslated(std::string(LANG_POOL_SIZE - 8, 'x').c_str()), nullptr);
    EXPECT_EQ(lang_store_string("too long to fit", 12), nullptr);
    EXPECT_STREQ(lang_store_string("short", 13), "short");
    EXPECT_STREQ(*lang_xstr(nullptr, 12), "");
    EXPECT_STREQ(*lang_xstr(nullptr, 13), "short");

    lang_reset();
    EXPECT_EQ(lang_store_string("far", 900), nullptr);
    EXPECT_EQ(lang_store_string("farther", 5000), nullptr);
    // Ids beyond the slots are refused without using up pool space.
    EXPECT_EQ(lang_pool_used(), 0);
    EXPECT_STREQ(*lang_xstr(nullptr, 900), "");
    EXPECT_STREQ(*lang_xstr(nullptr, 123456), "");
}

TEST_F(LocalizeTest, MoreLiteralsThanSlotsAnswerLiteralZero)
{
    for (int32_t i = 0; i < LANG_MAX_LITERALS; ++i)
        lang_add_literal("l");
    EXPECT_EQ(lang_literal_count(), LANG_MAX_LITERALS);
    EXPECT_EQ(lang_add_literal("one more"), 0);
    EXPECT_EQ(lang_literal_count(), LANG_MAX_LITERALS);
}

// Each EXPECT_EXIT runs the load in a child process, so the first fatal exit leaves this process
// able to go on to the second.
TEST_F(LocalizeDeathTest, BrokenAndMissingTablesAreFatal)
{
    add_strings("#Strings\r\n#1\r\nEn: \"One\"\r\nGer: \"Eins\"\r\nFr: \"Un\"\r\n#End\r\n");
    // The message shows line breaks as \x16 bytes. The literal is split before "Fr" because F is a
    // hex digit and would otherwise be read as part of the escape.
    EXPECT_EXIT(lang_load_strings(), testing::ExitedWithCode(1),
                testing::HasSubstr("Parsing file \"strings.tbl\", at line #4\nExpected \"Gr:\" but found this text:"
                                   "\n\n[Ger: \"Eins\"\x16\x16" "Fr: \"Un\"\x16\x16#End\x16\x16]"));
    fileindex_remove("strings.tbl");
    EXPECT_EXIT(lang_load_strings(), testing::ExitedWithCode(1), testing::HasSubstr("strings.tbl"));
}

} // namespace
