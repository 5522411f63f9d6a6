// The zqkit command as a modder runs it: "build" refuses a missing source folder without
// leaving an empty game folder behind, and "zql-info" says what the game's level reader and the
// geometry checker make of a level, naming a damaged one and the reason.
#include "run_game.h"

#include "tests/world/level_test_support.h"

#include <gtest/gtest.h>

namespace {

// What one run of the kit left behind: its exit code, or -1 when it did not exit normally, and the
// full text of its two output streams.
struct command_result {
    int status;
    std::string out, err;
};

// Runs the kit through the shell and waits for it. The arguments reach the shell as they stand, so
// callers put single quotes around each path. Every run overwrites kit.out and kit.err, which are
// read back before returning, so a result stays good after the next run.
command_result zqkit(const e2e::game_folder& folder, const std::string& arguments)
{
    e2e::fs::path out = folder.root / "kit.out", err = folder.root / "kit.err";
    std::string command = std::string("'") + ZQKIT_BINARY + "' " + arguments + " > '" + out.string() + "' 2> '" +
                          err.string() + "'";
    int status = std::system(command.c_str());
    // The exit code may only be unpacked when the process exited by itself; otherwise -1 matches
    // neither the 0 nor the 1 the tests expect.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, e2e::read_file(out), e2e::read_file(err)};
}

// The temporary stream closes at the end of its statement, so the bytes are on disk before the kit
// opens the file. A second call in the same folder replaces the level.
command_result level_info(const e2e::game_folder& folder, const std::vector<uint8_t>& bytes)
{
    e2e::fs::path file = folder.root / "test.zql";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return zqkit(folder, "zql-info '" + file.string() + "'");
}

// One room holding one square floor.
kit_level_solid floor_room() { return level_one_room({-1, -1, -1}, {3, 1, 3}, true); }

// Wraps the solid as the level's single section, 0x100, the id the sound case looks for in the
// report. The same 295 goes to both writers.
std::vector<uint8_t> level_of(const kit_level_solid& s) { return level_make(295, {{0x100, level_body_solid(s, 295)}}); }

TEST(KitCommandTest, BuildFromAMissingSourceSaysSoAndWritesNothing)
{
    e2e::game_folder folder("kit", false);
    ASSERT_FALSE(folder.root.empty());
    e2e::fs::path out = folder.root / "never";
    command_result r = zqkit(folder, "build '" + (folder.root / "no such demo").string() + "' '" + out.string() + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no demo sources at"), std::string::npos) << r.err;
    EXPECT_FALSE(e2e::fs::exists(out));
}

TEST(KitCommandTest, LevelInfoReportsTheReadersAndTheCheckersVerdict)
{
    e2e::game_folder folder("kit", false);
    ASSERT_FALSE(folder.root.empty());

    // The undamaged floor has to pass first: only then can a refusal below be put down to the
    // damage.
    command_result sound = level_info(folder, level_of(floor_room()));
    EXPECT_EQ(sound.status, 0) << sound.out << sound.err;
    EXPECT_NE(sound.out.find("\n0x100 "), std::string::npos) << sound.out;
    EXPECT_NE(sound.out.find("static solid: 1 rooms, 1 faces, 4 vertices\n"), std::string::npos) << sound.out;
    EXPECT_NE(sound.out.find("geometry: sound\n"), std::string::npos) << sound.out;

    // One way to spoil the floor and the text the kit must then print. The function pointer takes
    // only lambdas without captures.
    struct damage {
        const char* what;
        void (*apply)(kit_level_solid*);
        const char* reason;
    };
    // The first two cases are refused by the level reader, the rest by the geometry checker. The
    // floor has 4 vertices, numbered 0 to 3, so a corner naming 9 is out of range.
    const damage cases[] = {
        {"room count", [](kit_level_solid* s) { s->stated.rooms = 3; }, "damaged: the level reader refuses it"},
        {"corner outside the vertices", [](kit_level_solid* s) { s->faces[0].corners[2].vertex = 9; },
         "damaged: the level reader refuses it: Level solid: face corner names vertex 9 of 4"},
        {"ring through one vertex twice", [](kit_level_solid* s) { s->faces[0].corners[2].vertex = 0; },
         "damaged: 1 faces with a broken ring"},
        {"ring of two corners", [](kit_level_solid* s) { s->faces[0].corners.resize(2); },
         "damaged: 1 faces with a broken ring"},
        {"stored plane against its corners", [](kit_level_solid* s) { s->faces[0].normal = {0, -1, 0}; },
         "damaged: stored plane differs from Newell plane"},
    };
    for (const damage& d : cases) {
        // A fresh floor each turn, so damages do not add up.
        kit_level_solid s = floor_room();
        d.apply(&s);
        command_result r = level_info(folder, level_of(s));
        EXPECT_EQ(r.status, 1) << d.what << "\n" << r.out << r.err;
        EXPECT_NE(r.err.find(d.reason), std::string::npos) << d.what << "\n" << r.out << r.err;
    }
}

// A manifest whose file line takes its source from above the source folder is refused by line,
// and the outside file reaches no game folder.
TEST(KitCommandTest, BuildRefusesASourceOutsideTheSourceFolder)
{
    e2e::game_folder folder("kit", false);
    ASSERT_FALSE(folder.root.empty());
    e2e::fs::path source = folder.root / "src", out = folder.root / "out";
    // With this folder present, sub/../../secret.txt leads to a real file: from src/sub up to src,
    // then up to the root.
    e2e::fs::create_directories(source / "sub");
    std::ofstream(source / "zq2_config.ini") << "Screen_width=640\n";
    std::ofstream(source / "paths.ini") << "";
    std::ofstream(folder.root / "secret.txt") << "outside";
    for (const char* line : {"file a.txt ../secret.txt", "file a.txt sub/../../secret.txt",
                             "file a.txt sub\\..\\..\\secret.txt", "file a.txt /etc/hostname"}) {
        SCOPED_TRACE(line);
        std::ofstream(source / "load_groups.txt") << "group Fine loose\n" << line << "\n";
        command_result r = zqkit(folder, "build '" + source.string() + "' '" + out.string() + "'");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("load_groups.txt line 2: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("would be read from outside the source folder"), std::string::npos) << r.err;
        // A refused build may leave no output folder, and iterating over a missing one would
        // throw.
        if (!e2e::fs::exists(out))
            continue;
        // Compares contents, not names, so a copy stored under another name is caught too.
        for (const auto& f : e2e::fs::recursive_directory_iterator(out))
            EXPECT_NE(e2e::read_file(f.path()), "outside") << f.path();
    }
}

}  // namespace
