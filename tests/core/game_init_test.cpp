/*
 * Tests the start-up steps of the game: reading the version file, loading tips, preloading the
 * permanent files, holding the legal screen and choosing the first state. The file-based tests
 * write small files into a scratch folder, index them and then call the loader under test. Screen
 * timing runs on a fake clock, and the first-state tests compare the pending request without
 * processing it.
 */
#include "spine/game_init.h"

#include "core/console.h"
#include "spine/game_main.h"
#include "core/game_state.h"
#include "core/table_parser.h"
#include "fs_fixture.h"

#include <gmock/gmock.h>
#include "gameplay/level.h"
#include "gameplay/level_lifecycle.h"
#include "tools/kit/table_writer.h"

#include <cstring>
#include <string>

namespace {

struct GameInitTest : fs_fixture {
    void add_text(const std::string& name, const std::string& text)
    {
        std::string crlf = kit_crlf(text);
        add_loose(name, std::vector<uint8_t>(crlf.begin(), crlf.end()));
    }
    void TearDown() override
    {
        // The tips live outside the fixture, so they are freed here, before the base class removes
        // the folder and its index.
        tips_free();
        fs_fixture::TearDown();
    }
};
using GameInitDeathTest = GameInitTest;

TEST_F(GameInitTest, VersionFileWithCommentsAndLineBreaks)
{
    add_text("version.ver", "// build info\n#Zanquore /* major */ $Ver\n 1 . 2\n\n$Build // next\n40 \"Spring build\"\n");
    version_read();
    int32_t major = -1, minor = -1, build = -1;
    version_get(&major, &minor, &build);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 2);
    EXPECT_EQ(build, 40);
    const char* text = nullptr;
    const char* description = nullptr;
    version_get_text(&text, &description);
    EXPECT_STREQ(text, "v1.2, build 40");
    EXPECT_STREQ(description, "Spring build");

    // Adding the same name again replaces the text on disk, and the next read must pick up the new
    // values. A null pointer skips an output the caller does not want.
    add_text("version.ver", kit_version_text(3, 14, 7, "kit"));
    version_read();
    version_get(&major, &minor, nullptr);
    EXPECT_EQ(minor, 14);

    // Only the index entry goes; the file stays on disk. The read must go through the index and
    // fall back to zeros and the placeholder text.
    fileindex_remove("version.ver");
    version_read();
    version_get(&major, &minor, &build);
    EXPECT_EQ(major + minor + build, 0);
    version_get_text(&text, nullptr);
    EXPECT_STREQ(text, "** No version info **");
}

TEST_F(GameInitTest, TipsKeepTheFirstFiftyWithTheirLength)
{
    std::vector<std::string> tips;
    // Two more than fit: of 52 tips, indexes 0 to 49 are kept and the last two are dropped.
    for (int i = 0; i < TIPS_MAX + 2; ++i)
        tips.push_back("Tip number " + std::to_string(i));
    add_text("tips_and_tricks.tbl", kit_tips_table_text(tips));
    tips_load();
    ASSERT_EQ(tips_count(), TIPS_MAX);
    EXPECT_STREQ(tips_get(0), "Tip number 0");
    EXPECT_STREQ(tips_get(49), "Tip number 49");
    EXPECT_EQ(tips_get(50), nullptr);
    int32_t stored;
    // The four bytes ahead of the text hold its size with the terminator: "Tip number 3" has 12
    // characters, so 13 is stored. memcpy reads them without assuming alignment.
    std::memcpy(&stored, tips_get(3) - 4, sizeof stored);
    EXPECT_EQ(stored, static_cast<int32_t>(std::strlen("Tip number 3")) + 1);
    int32_t pick = tips_pick_random();
    EXPECT_GE(pick, 0);
    EXPECT_LT(pick, TIPS_MAX);
    tips_free();
    EXPECT_EQ(tips_count(), 0);
    EXPECT_EQ(tips_pick_random(), -1);
}

TEST_F(GameInitDeathTest, MissingStartUpListsAreFatal)
{
    EXPECT_EXIT(tips_load(), testing::ExitedWithCode(1), testing::HasSubstr("tips_and_tricks.tbl"));
    EXPECT_EXIT(game_preload_permanent_files(), testing::ExitedWithCode(1),
                testing::HasSubstr("perm_file_list.txt"));
    // After this one tip the text simply ends, and the parser stops with a message naming what it
    // still expected to find.
    add_text("tips_and_tricks.tbl", "$Tip: \"no end\"\n");
    EXPECT_EXIT(tips_load(), testing::ExitedWithCode(1), testing::HasSubstr("Expected \"$Tip:\" but"));
}

TEST_F(GameInitTest, PermanentFileListEndsOnOverLongLines)
{
    add_text("perm_file_list.txt", "LOADING_SYNC\n" + std::string(400, 'a') + ".zqm\nmeshes\\crate.zqm\n");
    // Static because the hook is a lambda without captures and can only reach objects with static
    // storage.
    static std::string output;
    output.clear();
    console_set_output_hook([](const char* text) { output += text; });
    // Equal usage before and after shows that the preload returns the parse-buffer space it takes.
    int32_t before = parse_buffer_used();
    game_preload_permanent_files();  // must return: the long line is skipped, not spun on
    console_set_output_hook(nullptr);
    EXPECT_EQ(output, "perm_file_list.txt: line 2 is longer than 255 characters, skipped\n");
    EXPECT_EQ(parse_buffer_used(), before);
}

TEST(PermFileKind, NameAndLoaderFromTheLine)
{
    struct kind_case {
        const char* line;
        int32_t kind;
        const char* name;
    };
    // The extension picks the kind whatever its case, after trailing blanks are cut; both kinds of
    // slash end a folder. A trailing slash leaves no name, so the last line is skipped although
    // its folder ends in .zqm.
    const kind_case cases[] = {
        {"anims\\run.ZQA  ", PERM_FILE_ANIMATION, "run.ZQA"},
        {"chars\\sub\\guard.zqc", PERM_FILE_CHARACTER, "guard.zqc"},
        {"fx/spark.zqe\t", PERM_FILE_EFFECT, "spark.zqe"},
        {"crate.zqm", PERM_FILE_MESH, "crate.zqm"},
        {"pkg\\menu.peg", PERM_FILE_PACKAGE, "menu.peg"},
        {"LOADING_SYNC", PERM_FILE_SKIP, "LOADING_SYNC"},
        {"readme.txt", PERM_FILE_SKIP, "readme.txt"},
        {"folder.zqm\\", PERM_FILE_SKIP, ""},
    };
    for (const kind_case& c : cases) {
        char name[64];
        EXPECT_EQ(perm_file_kind(c.line, name, sizeof name), c.kind) << c.line;
        EXPECT_STREQ(name, c.name) << c.line;
    }
}

TEST(TipsWrap, BreaksAtLineFeedsBlanksAndTheWidth)
{
    auto measure = [](const char*, int32_t length, int32_t) { return length; };  // one unit a character
    int32_t starts[TIPS_MAX_LINES], lengths[TIPS_MAX_LINES];
    const char* text = "Tip #1:\nabc def ghijklmnop qr";
    // At width 7, "Tip #1:" ends at the line feed, "abc def" fits exactly and the blank after it
    // is dropped, "ghijklmnop" is cut into "ghijklm" and "nop", and "qr" joins the remainder.
    int32_t n = tips_wrap(text, 7, 0, measure, starts, lengths);
    std::vector<std::string> lines;
    for (int32_t i = 0; i < n; ++i)
        lines.emplace_back(text + starts[i], static_cast<std::size_t>(lengths[i]));
    const std::vector<std::string> expected = {"Tip #1:", "abc def", "ghijklm", "nop qr"};
    EXPECT_EQ(lines, expected);
    std::string many;
    for (int i = 0; i < 20; ++i)
        many += "word ";
    // Twenty words at width 5 ask for a line each; the count stops at the size of the two arrays.
    EXPECT_EQ(tips_wrap(many.c_str(), 5, 0, measure, starts, lengths), TIPS_MAX_LINES);
}

// A millisecond clock that moves only when the wait sleeps.
int32_t Fake_now;
bool Fake_skip;
int32_t fake_now() { return Fake_now; }
void fake_sleep(int32_t ms) { Fake_now += ms; }
bool fake_skip() { return Fake_skip; }

TEST(LegalScreen, WaitsForFiveSecondsAndSkipsOnlyAfterTwo)
{
    const game_init_hooks hooks = {fake_now, fake_sleep, fake_skip};
    game_init_set_hooks(&hooks);
    struct timing_case {
        int32_t init_ms;
        bool skip;
        int32_t ends_at;
    };
    // Times count from the start at 10000. An initialisation of 500 ms with a skip still waits
    // until 2000, while 3000 is past that and ends at once; without a skip the limit is 5000.
    const timing_case cases[] = {{1000, false, 5000}, {6000, false, 6000}, {500, true, 2000}, {3000, true, 3000}};
    for (const timing_case& c : cases) {
        Fake_now = 10000;
        Fake_skip = c.skip;
        legal_screen_begin();
        EXPECT_EQ(Legal_screen_up, 1);
        EXPECT_EQ(Legal_screen_end_ms, 15000);
        EXPECT_EQ(Legal_screen_skip_ms, 12000);
        Fake_now += c.init_ms;
        legal_screen_finish();
        EXPECT_EQ(Legal_screen_up, 0);
        EXPECT_GE(Fake_now - 10000, c.ends_at) << c.init_ms;
        EXPECT_LT(Fake_now - 10000, c.ends_at + 10) << c.init_ms;
    }
    // A close request ends the wait at once.
    Fake_now = 0;
    Fake_skip = false;
    legal_screen_begin();
    Close_requested = 1;
    legal_screen_finish();
    Close_requested = 0;
    EXPECT_EQ(Fake_now, 0);
    game_init_set_hooks(nullptr);
}

void reset_states()
{
    gamestate_reset();
    // A leftover request would make the next unforced set be refused, so each case starts with
    // none.
    gamestate_cancel_pending();
}

TEST(FirstState, NextLevelOrTheMainMenu)
{
    reset_states();
    level_set_next("");
    game_load_player_profile();
    EXPECT_EQ(gamestate_pending(), GS_MAIN_MENU);

    reset_states();
    level_set_next("demo.zql");
    game_load_player_profile();
    EXPECT_EQ(gamestate_pending(), GS_LEVEL_LOAD);
    level_set_next("");

    // A quit from gamestart.txt wins over the main menu requested after it.
    reset_states();
    console_init_char_classes();
    ASSERT_EQ(console_execute("quit"), 0);
    game_load_player_profile();
    EXPECT_EQ(gamestate_pending(), GS_QUIT);
    reset_states();
}

} // namespace
