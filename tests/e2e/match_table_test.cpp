// zq2 reads the demo's ps2_multi.tbl at start-up and stops on a broken or over-long one with
// the parser's message naming the file; zqkit zql-info shows the demo match level's respawn
// points as the level reader hands them on.
#include "edited_demo.h"
#include "run_game.h"

#include "tools/kit/frontend_tables_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Judges programs from outside by exit status and printed text. The two game tests take the same
// path: an edited demo has its sources set, is built, then run and waited for. Both look for the
// "Initialized" line on the error stream, which a good table must bring and a broken one must not.
// The last test starts no game: it runs the kit's tool on a built level and searches the captured
// output.
constexpr int RUN_MS = 60000;  // sanitizers make the start slow

std::string demo_table(const e2e::edited_demo& demo)
{
    return e2e::read_file(demo.source / "tables" / "ps2_multi.tbl");
}

// Changes the first occurrence only. When from is absent the expectation fails but the text still
// comes back unchanged, so an edit that no longer fits the demo's table is reported here and not
// just as a game that failed to stop.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(MatchTableTest, TheDemoTableIsReadAndTheGameQuitsCleanly)
{
    e2e::edited_demo demo("mptable");
    // The script's quit ends the run by itself; the wait below relies on it.
    demo.set("gamestart.txt", "quit\r\n");
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    e2e::game_run game = demo.run();
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(game.wait(RUN_MS)) << game.err();
    EXPECT_EQ(game.exit_code(), 0) << game.err();
    EXPECT_NE(game.err().find("-- Zanquore Initialized --"), std::string::npos) << game.err();
}

TEST(MatchTableTest, BrokenTablesStopTheStartWithTheirMessage)
{
    struct broken_case {
        const char* label;
        // A plain function pointer, so the lambdas below can capture nothing; whatever an edit
        // needs comes from the table's text.
        std::string (*edit)(const std::string& table);
        // Every one of these texts must appear on the error stream, in any order.
        std::vector<std::string> said;
    } cases[] = {
        {"mpmisspelt",
         [](const std::string& t) { return replaced(t, "$LevelName:", "$LevelNmae:"); },
         {"Parsing file \"ps2_multi.tbl\"", "Expected \"$LevelName:\""}},
        {"mpskin",
         [](const std::string& t) { return replaced(t, "$SkinName: \"red\"", "$SkinName: \"" + std::string(40, 'r') + "\""); },
         {"Not enough storage provided (16) for parsed C string (len=40)"}},
        {"mplevels",
         [](const std::string&) {
             kit_multi_table table;
             // Indices 0 to 62 make 63 levels, one more than the 62 the message is expected to
             // name.
             for (int i = 0; i < 63; ++i) {
                 kit_multi_level l;
                 l.name = "Level " + std::to_string(i);
                 l.level_file = "demo_mp.zql";
                 l.types = {"dm"};
                 table.levels.push_back(l);
             }
             return kit_multi_table_text(table);
         },
         {"ps2_multi.tbl", "62"}},
    };
    for (const broken_case& c : cases) {
        e2e::edited_demo demo(c.label);
        demo.set("tables/ps2_multi.tbl", c.edit(demo_table(demo)));
        ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
        e2e::game_run game = demo.run();
        ASSERT_TRUE(game.started()) << c.label;
        ASSERT_TRUE(game.wait(RUN_MS)) << c.label << game.err();
        EXPECT_EQ(game.exit_code(), 1) << c.label << game.err();
        for (const std::string& text : c.said) EXPECT_NE(game.err().find(text), std::string::npos) << text << game.err();
        // Exit code 1 alone would not tell when the run stopped; the missing line shows it was
        // before start-up finished.
        EXPECT_EQ(game.err().find("-- Zanquore Initialized --"), std::string::npos) << c.label;
    }
}

TEST(MatchTableTest, LevelInfoListsTheMatchLevelsRespawnPoints)
{
    e2e::game_folder folder("mpinfo");
    ASSERT_EQ(folder.kit_status, 0) << e2e::read_file(folder.root / "kit.log");
    const e2e::fs::path out = folder.root / "info.out";
    // The single quotes keep paths with spaces whole in the shell. 2>&1 has to follow the file
    // redirection, so that errors land in info.out too and show in the failure text.
    const std::string command = std::string("'") + ZQKIT_BINARY + "' zql-info '" +
                                (folder.game / "Permanent_data" / "demo_mp.zql").string() + "' > '" + out.string() +
                                "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << e2e::read_file(out);
    const std::string info = e2e::read_file(out);
    EXPECT_NE(info.find("0x700 "), std::string::npos) << info;
    int points = 0;
    // Searching on from at + 1 steps past the match just counted; without it the loop would find
    // the same point forever.
    for (size_t at = info.find("respawn point \""); at != std::string::npos; at = info.find("respawn point \"", at + 1))
        ++points;
    // A lower bound, so the level may gain points without breaking the test; the three lines below
    // are matched exactly.
    EXPECT_GE(points, 6) << info;
    for (const char* line : {"respawn point \"red_w\" at -6.00 0.10 -8.00 team 0 red bots\n",
                             "respawn point \"blue_e\" at 6.00 0.10 8.00 team 1 blue bots\n",
                             "respawn point \"side_e\" at 20.00 0.10 0.00 team 0 red blue bots\n"})
        EXPECT_NE(info.find(line), std::string::npos) << line << info;
    EXPECT_NE(info.find("geometry: sound"), std::string::npos) << info;
}

}  // namespace
