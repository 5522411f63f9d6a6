// zq2 on a kit-built game folder, headless: the start-up tables are read, gamestart.txt runs,
// and the program ends through its own quit path; broken or missing start-up files end it
// with the fatal status and message.
#include "run_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr int RUN_MS = 30000;  // sanitizers make the start slow

// The GL driver leaks blocks from modules it unloads, which no suppression can name; the
// exit status is what these runs check.
e2e::game_run run(const e2e::game_folder& folder)
{
    // The child inherits this process's environment first, so the option is changed here.
    setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0", 1);
    return e2e::start_game(folder, "run");
}

// Builds the game folder from a copy of demo/ changed by the test.
struct demo_game {
    e2e::game_folder folder;
    e2e::fs::path source;

    explicit demo_game(const char* label) : folder(label)
    {
        if (!folder.ok())
            return;
        source = folder.root / "demo";
        e2e::fs::copy(ZQ2_SOURCE_DIR "/demo", source, e2e::fs::copy_options::recursive);
    }
    void set_source(const std::string& name, const std::string& text) const
    {
        std::ofstream(source / name, std::ios::binary) << text;
    }
    bool run_kit() const
    {
        std::string command = std::string("\"") + ZQKIT_BINARY + "\" build \"" + source.string() + "\" \"" +
                              folder.game.string() + "\" > \"" + (folder.root / "kit.log").string() + "\" 2>&1";
        return std::system(command.c_str()) == 0;
    }
    bool build() const
    {
        if (!run_kit())
            return false;
        if (has_file("greyfinch.btz"))
            return true;
        // The sound bank is needed before the tables are read; an empty bank (count 0) will do
        // while the demo has none of its own.
        set_source("greyfinch.btz", std::string(4, '\0'));
        std::string manifest = e2e::read_file(source / "load_groups.txt");
        size_t at = manifest.find("group Permanent_data");
        if (at == std::string::npos)
            return false;
        manifest.insert(manifest.find('\n', at) + 1, "file greyfinch.btz\n");
        set_source("load_groups.txt", manifest);
        return run_kit();
    }
    bool has_file(const std::string& name) const
    {
        for (const auto& entry : e2e::fs::recursive_directory_iterator(folder.game))
            if (entry.path().filename() == name)
                return true;
        return false;
    }
    // Content files of the demo live in its one loose group.
    e2e::fs::path content(const std::string& name) const { return folder.game / "Permanent_data" / name; }
};

TEST(TablesStartupTest, GamestartScriptWritesTheCommandListAndQuits)
{
    demo_game demo("quit");
    ASSERT_TRUE(demo.folder.ok());
    demo.set_source("gamestart.txt", "// written by the test\r\nprint_to_file\r\nno_such_command\r\nquit\r\n");
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    e2e::game_run game = run(demo.folder);
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(game.wait(RUN_MS)) << game.err();
    EXPECT_EQ(game.exit_code(), 0) << game.err();
    std::string err = game.err();
    EXPECT_NE(err.find("Unknown command 'no_such_command'\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Error executing line 2 ('no_such_command')\n"), std::string::npos) << err;
    EXPECT_NE(err.find("-- Zanquore Initialized --\n"), std::string::npos) << err;

    std::string list = e2e::read_file(demo.folder.game / "console_commands.txt");
    ASSERT_FALSE(list.empty());
    std::vector<std::string> names;
    for (size_t at = 0; at < list.size();) {
        size_t end = list.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
        std::string line = list.substr(at, end - at);
        names.push_back(line.substr(0, line.find(" - ")));
        at = end + 2;
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }));
    for (const char* line : {"quit - Quit the game\r\n", "script - Runs a console script file (.kcs)\r\n",
                             "check_stack - checks the stack usage at the current point in the game\r\n"})
        EXPECT_NE(list.find(line), std::string::npos) << line;
}

TEST(TablesStartupTest, BrokenStringsTableStopsWithTheParserReport)
{
    demo_game demo("strings");
    ASSERT_TRUE(demo.folder.ok());
    demo.set_source("strings.tbl", "#Strings\r\n#1\r\nEn: \"One\"\r\nGx: \"Eins\"\r\nFr: \"Un\"\r\n#End\r\n");
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    e2e::game_run game = run(demo.folder);
    ASSERT_TRUE(game.wait(RUN_MS)) << game.err();
    EXPECT_EQ(game.exit_code(), 1);
    EXPECT_NE(game.err().find("Parsing file \"strings.tbl\", at line #4\nExpected \"Gr:\" but found this text:\n\n"
                              "[Gx: \"Eins\"\x16\x16" "Fr: \"Un\"\x16\x16#End\x16\x16]\n\nPrior text was this:\n\n"
                              "[#Strings\x16\x16#1\x16\x16" "En: \"One\"\x16\x16]\n"),
              std::string::npos)
        << game.err();
}

TEST(TablesStartupTest, MaterialsTableWithoutFrictionStopsWithTheParserReport)
{
    demo_game demo("materials");
    ASSERT_TRUE(demo.folder.ok());
    demo.set_source("tables/materials.tbl", "#Materials\r\n$name: \"Rock\"\r\n$bitmap prefix: \"rck\"\r\n"
                                            "$elasticity: 0.2\r\n$density: 2.6\r\n$traction: 1\r\n"
                                            "$reflectance: 0\r\n#End\r\n");
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    e2e::game_run game = run(demo.folder);
    ASSERT_TRUE(game.wait(RUN_MS)) << game.err();
    EXPECT_EQ(game.exit_code(), 1);
    EXPECT_NE(game.err().find("Parsing file \"materials.tbl\", at line #5\nExpected \"$friction:\" but found"),
              std::string::npos)
        << game.err();
}

TEST(TablesStartupTest, MissingTipsAreFatalAndAMissingVersionFileIsNot)
{
    {
        demo_game demo("tips");
        ASSERT_TRUE(demo.folder.ok());
        demo.set_source("gamestart.txt", "quit\r\n");
        ASSERT_TRUE(demo.build());
        ASSERT_TRUE(e2e::fs::remove(demo.content("tips_and_tricks.tbl")));
        e2e::game_run game = run(demo.folder);
        ASSERT_TRUE(game.wait(RUN_MS)) << game.err();
        EXPECT_EQ(game.exit_code(), 1);
        EXPECT_NE(game.err().find("tips_and_tricks.tbl"), std::string::npos) << game.err();
    }
    {
        demo_game demo("version");
        ASSERT_TRUE(demo.folder.ok());
        demo.set_source("gamestart.txt", "quit\r\n");
        ASSERT_TRUE(demo.build());
        ASSERT_TRUE(e2e::fs::remove(demo.content("version.ver")));
        e2e::game_run game = run(demo.folder);
        ASSERT_TRUE(game.wait(RUN_MS)) << game.err();
        EXPECT_EQ(game.exit_code(), 0) << game.err();
    }
}

// A missing start-up file is named: a missing table of contents ends the run with a box that
// names it, as stderr does; a missing font, music companion or movie is named on the console
// and the run goes on.
TEST(TablesStartupTest, MissingStartFilesAreNamed)
{
    struct missing_case {
        const char* file;   // under the game folder
        const char* text;   // in stderr
        bool fatal;
    };
    const missing_case cases[] = {
        {"pc.toc_master", "Error: pc.toc_master: missing from the game folder", true},
        {"Permanent_data/hudPC.kf", "Font file hudPC.kf is missing from the game folder\n", false},
        {"Permanent_data/menu_theme.kmu", "Music file menu_theme.kmu is missing from the game folder\n", false},
        {"Permanent_data/kvn-v.bik", "Movie kvn-v.bik is missing from the game folder\n", false},
    };
    for (const missing_case& c : cases) {
        SCOPED_TRACE(c.file);
        demo_game demo("missing");
        ASSERT_TRUE(demo.folder.ok());
        ASSERT_TRUE(demo.build());
        ASSERT_TRUE(e2e::fs::remove(demo.folder.game / c.file));
        e2e::game_run game = run(demo.folder);
        ASSERT_TRUE(e2e::wait_for_err(game, c.text, RUN_MS)) << game.err();
        if (c.fatal) {
            ASSERT_TRUE(game.wait(RUN_MS)) << game.err();
            EXPECT_EQ(game.exit_code(), 1);
            EXPECT_EQ(game.err().find("high_res_hud.tbl"), std::string::npos) << game.err();
        } else {
            EXPECT_TRUE(game.running()) << game.err();
            game.signal(SIGTERM);
            EXPECT_TRUE(game.wait(RUN_MS)) << game.err();
        }
    }
}

} // namespace
