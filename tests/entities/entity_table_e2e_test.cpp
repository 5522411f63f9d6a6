// zq2 on a kit-made game folder whose entity.tbl is broken stops at start-up with exit status
// 1 and the exact message.
#include "e2e/run_game.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tools/kit/entity_table_writer.h"
#include "tools/kit/table_writer.h"

namespace {

// Builds a game folder from a copy of the demo data with one table replaced, runs the real program
// on it and checks how it ends. The class maker gives entries that differ only by name, so each
// case adds a single fault to otherwise plain data. The runner hands back the program's error
// text, or its own account of what failed earlier.
kit_entity_class plain(const std::string& name)
{
    kit_entity_class c;
    c.name = name;
    c.mesh = "guard.zqc";
    c.skeleton = "humanoid";
    c.flags = {"walk", "humanoid"};
    c.default_gun = "glock";
    return c;
}

// The exit code is written only once the game has ended, so after an earlier return the caller's
// -1 stands and its check prints the returned text.
std::string run_with_table(const char* tag, const std::string& table, int* exit_code)
{
    e2e::game_folder folder(tag);
    if (!folder.ok()) return "no folder";
    const e2e::fs::path source = folder.root / "demo";
    e2e::fs::copy(ZQ2_SOURCE_DIR "/demo", source, e2e::fs::copy_options::recursive);
    // Written after the copy and before the build, so the kit builds from this table.
    kit_write_text((source / "tables" / "entity.tbl").string(), table);
    std::string command = std::string("\"") + ZQKIT_BINARY + "\" build \"" + source.string() + "\" \"" +
                          folder.game.string() + "\" > \"" + (folder.root / "kit.log").string() + "\" 2>&1";
    if (std::system(command.c_str()) != 0) return "kit failed: " + e2e::read_file(folder.root / "kit.log");
    // A leak report at exit could replace the status being tested.
    setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0", 1);
    e2e::game_run game = e2e::start_game(folder, "run");
    if (!game.started() || !game.wait(30000)) return "did not end: " + game.err();
    *exit_code = game.exit_code();
    return game.err();
}

TEST(EntityTableE2E, BrokenTablesEndTheProgramWithTheirMessages)
{
    kit_entity_class corona = plain("lamp");
    corona.coronas = {"no_glare_here"};
    int code = -1;
    std::string err = run_with_table("corona", kit_entity_table_text({corona}), &code);
    EXPECT_EQ(code, 1) << err;
    EXPECT_NE(err.find("Invalid Corona 'no_glare_here' in entity.tbl!"), std::string::npos) << err;

    std::vector<kit_entity_class> many;
    for (int i = 0; i < 65; ++i) many.push_back(plain("c" + std::to_string(i)));
    // Reset so the first run's 1 cannot pass for this run's.
    code = -1;
    err = run_with_table("classes", kit_entity_table_text(many), &code);
    EXPECT_EQ(code, 1) << err;
    EXPECT_NE(err.find("#End"), std::string::npos) << err;
    EXPECT_NE(err.find("entity.tbl"), std::string::npos) << err;
}

}  // namespace
