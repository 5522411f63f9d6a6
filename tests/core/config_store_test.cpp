// Settings store: line syntax, typing, lookups and file reading.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/config_store.h"
#include "fs_fixture.h"
#include "tools/kit/config_writer.h"

namespace {

// One line of input and its expected outcome. Of f, i and text only the member that matches type
// is checked, and for a rejected line none of them.
struct line_case {
    const char* line;
    bool accepted;
    const char* name;
    int32_t type;
    float f;
    int32_t i;
    const char* text;
};

TEST(ConfigStore, LinesAsOneTable)
{
    // The type follows the value, not the spelling: 1.5 is a float, but 2.0 becomes the int 2.
    // Characters before the number are skipped, so x7 gives 7, a doubled equals sign is accepted,
    // and words after the number are ignored. A number too large for an int stops at INT32_MAX.
    // Text needs both quotes on the line, with no line end between them. A semicolon before the
    // equals sign rejects the line, as does a missing name, value or equals sign.
    const line_case cases[] = {
        {"Screen_width = 800", true, "Screen_width", CONFIG_TYPE_INT, 0, 800, nullptr},
        {"Far_clipping_scalar = 1.5", true, "Far_clipping_scalar", CONFIG_TYPE_FLOAT, 1.5f, 0, nullptr},
        {"Far_clipping_scalar = 2.0", true, "Far_clipping_scalar", CONFIG_TYPE_INT, 0, 2, nullptr},
        {"   Override FOV   =   90\r\n", true, "Override FOV", CONFIG_TYPE_INT, 0, 90, nullptr},
        {"VFX_setting = \"full\"", true, "VFX_setting", CONFIG_TYPE_TEXT, 0, 0, "full"},
        {"Empty = \"\"", true, "Empty", CONFIG_TYPE_TEXT, 0, 0, ""},
        {"Value = x7", true, "Value", CONFIG_TYPE_INT, 0, 7, nullptr},
        {"Neg == -2.7 trailing words", true, "Neg", CONFIG_TYPE_FLOAT, -2.7f, 0, nullptr},
        {"Dot = .5", true, "Dot", CONFIG_TYPE_FLOAT, 0.5f, 0, nullptr},
        {"Huge = 99999999999", true, "Huge", CONFIG_TYPE_INT, 0, INT32_MAX, nullptr},
        {"; Screen_width = 800", false, nullptr, 0, 0, 0, nullptr},
        {"Screen;width = 800", false, nullptr, 0, 0, 0, nullptr},
        {"   ", false, nullptr, 0, 0, 0, nullptr},
        {"", false, nullptr, 0, 0, 0, nullptr},
        {"Screen_width =", false, nullptr, 0, 0, 0, nullptr},
        {"Screen_width = abc\r\n", false, nullptr, 0, 0, 0, nullptr},
        {"Screen_width 800", false, nullptr, 0, 0, 0, nullptr},
        {"VFX_setting = \"full", false, nullptr, 0, 0, 0, nullptr},
        {"VFX_setting = \"full\r\"", false, nullptr, 0, 0, 0, nullptr},
        {"= 5", false, nullptr, 0, 0, 0, nullptr},
    };
    for (const line_case& c : cases) {
        // Adds the line's text to any failure, since all rows share the same checks.
        SCOPED_TRACE(c.line);
        config_entry e;
        ASSERT_EQ(config_parse_line(c.line, &e), c.accepted);
        if (!c.accepted)
            continue;
        EXPECT_STREQ(e.name, c.name);
        // Fatal, because the type decides which member of the value may be read next.
        ASSERT_EQ(e.type, c.type);
        if (c.type == CONFIG_TYPE_FLOAT) {
            EXPECT_FLOAT_EQ(e.value.f, c.f);
        } else if (c.type == CONFIG_TYPE_INT) {
            EXPECT_EQ(e.value.i, c.i);
        } else {
            EXPECT_STREQ(e.value.text, c.text);
        }
    }
}

TEST(ConfigStore, OverlongNameOrTextIsRejected)
{
    config_entry e;
    // 255 characters are the limit for both name and text. One more rejects the whole line instead
    // of cutting it, so a shortened name can never match another key.
    std::string name(255, 'n');
    EXPECT_TRUE(config_parse_line((name + " = 1").c_str(), &e));
    EXPECT_FALSE(config_parse_line((name + "n = 1").c_str(), &e));
    std::string text(255, 't');
    EXPECT_TRUE(config_parse_line(("K = \"" + text + "\"").c_str(), &e));
    EXPECT_EQ(std::strlen(e.value.text), 255u);
    EXPECT_FALSE(config_parse_line(("K = \"" + text + "t\"").c_str(), &e));
}

class ConfigFile : public fs_fixture {};

TEST_F(ConfigFile, StoreRulesOverAKitWrittenFile)
{
    // Five settings and a line without a name, which takes no entry. The two spellings of
    // Screen_width both take a place in the store although only the first is ever found.
    std::vector<kit_ini_line> lines = {
        {"", "settings"},
        {"Screen_width", "800"},
        {"screen_WIDTH", "1024"},
        {"Negative", "-2.7"},
        {"Three", "3"},
        {"Name", kit_ini_text("abcdef")},
    };
    for (int i = 0; i < 100; ++i)
        lines.push_back({"Key" + std::to_string(i), std::to_string(i)});
    ASSERT_TRUE(kit_write_ini(path("zq2_config.ini"), lines));

    ASSERT_TRUE(config_read_file(&Config_store, "zq2_config.ini"));
    // 105 settings are offered, and the store fills up. The read still succeeds and the surplus is
    // dropped.
    EXPECT_EQ(Config_store.count, CONFIG_MAX_ENTRIES);
    EXPECT_EQ(config_get_int(&Config_store, "SCREEN_width"), 800); // the first one wins
    // A float asked for as an int loses its fraction toward zero: -2.7 gives -2, not -3.
    EXPECT_EQ(config_get_int(&Config_store, "Negative"), -2);
    EXPECT_FLOAT_EQ(config_get_float(&Config_store, "Three"), 3.0f);
    // Text asked for as a number gives 0, the same as a missing key, so only config_has_key tells
    // whether a key exists.
    EXPECT_EQ(config_get_int(&Config_store, "Name"), 0);
    EXPECT_FLOAT_EQ(config_get_float(&Config_store, "Name"), 0.0f);
    EXPECT_EQ(config_get_int(&Config_store, "Missing"), 0);
    EXPECT_FALSE(config_has_key(&Config_store, "Missing"));
    // 5 entries before the keys: Key94 is the 100th entry, Key95 the 101st.
    EXPECT_TRUE(config_has_key(&Config_store, "Key94"));
    EXPECT_FALSE(config_has_key(&Config_store, "Key95"));

    // Four bytes hold three characters and the terminator, so "abcdef" is cut, and the call still
    // reports success.
    char out[4] = {'x', 'x', 'x', 'x'};
    EXPECT_TRUE(config_get_string(&Config_store, "Name", out, sizeof(out)));
    EXPECT_STREQ(out, "abc"); // always terminated
    std::memset(out, 'x', sizeof(out));
    // A number is not converted to text: the call fails and empties the buffer, so no old content
    // is left in it.
    EXPECT_FALSE(config_get_string(&Config_store, "Three", out, sizeof(out)));
    EXPECT_STREQ(out, "");
}

TEST_F(ConfigFile, LfAndCrlfGiveTheSameEntries)
{
    const std::string text = "A = 1\nB = \"two\"\n; c\nC = 3.25\n";
    write_text("lf.ini", text);
    write_text("crlf.ini", kit_crlf(text));
    config_store lf{}, crlf{};
    ASSERT_TRUE(config_read_file(&lf, "lf.ini"));
    ASSERT_TRUE(config_read_file(&crlf, "crlf.ini"));
    // Three entries from four lines: the comment takes none.
    ASSERT_EQ(lf.count, 3);
    ASSERT_EQ(crlf.count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(lf.entries[i].name, crlf.entries[i].name);
        EXPECT_EQ(lf.entries[i].type, crlf.entries[i].type);
        // Four bytes cover a number completely, and "two" together with its terminator.
        EXPECT_EQ(std::memcmp(&lf.entries[i].value, &crlf.entries[i].value, sizeof(float)), 0);
    }
}

TEST_F(ConfigFile, MissingFileLeavesTheStoreAlone)
{
    config_store s{};
    config_entry e;
    ASSERT_TRUE(config_parse_line("Kept = 1", &e));
    // count is also the index of the next free entry, so it moves on with each one stored.
    s.entries[s.count++] = e;
    EXPECT_FALSE(config_read_file(&s, "no_such.ini"));
    // A file that cannot be opened is reported as false and does not clear what was loaded
    // earlier.
    EXPECT_EQ(s.count, 1);
}

TEST_F(ConfigFile, OverlongLineContinuesAsTheNextLine)
{
    // 510 characters fit one read; the rest is read as a line of its own.
    std::string line = "Long = 1" + std::string(502, ' ') + "Tail = 2\r\n";
    write_text("long.ini", line);
    config_store s{};
    ASSERT_TRUE(config_read_file(&s, "long.ini"));
    // The spaces after the 1 do not affect the value.
    EXPECT_EQ(config_get_int(&s, "Long"), 1);
    EXPECT_EQ(config_get_int(&s, "Tail"), 2);
}

} // namespace
