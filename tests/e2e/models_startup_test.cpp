// zq2 on the kit-built demo: the permanent meshes and animations of perm_file_list.txt load at
// start-up without a complaint, and a cut mesh in the list is refused by name while the game
// goes on to its own quit.
#include "edited_demo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int RUN_MS = e2e::GAME_STATE_MS;  // sanitizers and a busy machine make the start slow

struct models_demo : e2e::edited_demo {
    models_demo() : edited_demo("models")
    {
        set("gamestart.txt", "quit\r\n");
    }
};

TEST(ModelsStartupTest, TheDemoLoadsItsMeshesAndAnimationsQuietly)
{
    models_demo demo;
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    e2e::game_run game = demo.run();
    ASSERT_TRUE(game.wait(RUN_MS)) << game.err();
    EXPECT_EQ(game.exit_code(), 0) << game.err();
    std::string err = game.err();
    EXPECT_NE(err.find("-- Zanquore Initialized --\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("refused"), std::string::npos) << err;
    EXPECT_EQ(err.find("Unable to load"), std::string::npos) << err;
    EXPECT_EQ(err.find("K3Ds"), std::string::npos) << err;
}

TEST(ModelsStartupTest, ACutMeshIsRefusedByNameAndTheGameGoesOn)
{
    models_demo demo;
    // The crate cut in the middle of its LOD bodies, listed first among the permanent files.
    ASSERT_TRUE(demo.build());
    std::string crate = e2e::read_file(demo.folder.game / "Permanent_data" / "crate.zqm");
    ASSERT_GT(crate.size(), 200u);
    demo.set("broken.zqm", crate.substr(0, crate.size() - 100));
    demo.set("broken.zqa", std::string(40, '\0'));
    std::string manifest = e2e::read_file(demo.source / "load_groups.txt");
    size_t at = manifest.find("group Permanent_data");
    ASSERT_NE(at, std::string::npos);
    manifest.insert(manifest.find('\n', at) + 1, "file broken.zqm\nfile broken.zqa\n");
    demo.set("load_groups.txt", manifest);
    demo.set("perm_file_list.txt", "broken.zqm\r\nbroken.zqa\r\n" + e2e::read_file(demo.source / "perm_file_list.txt"));
    demo.set("tables/skeleton.tbl", e2e::read_file(demo.source / "tables/skeleton.tbl") +
                                        "$Name: \"broken\"\r\n+State: \"idle\" \"broken.mvf\"\r\n");
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");

    e2e::game_run game = demo.run();
    ASSERT_TRUE(game.wait(RUN_MS)) << game.err();
    EXPECT_EQ(game.exit_code(), 0) << game.err();
    std::string err = game.err();
    EXPECT_NE(err.find("Mesh broken.zqm refused: "), std::string::npos) << err;
    EXPECT_NE(err.find("Animation broken.zqa refused: shorter than a header"), std::string::npos) << err;
    EXPECT_EQ(err.find("Mesh crate.zqm refused"), std::string::npos) << err;
    EXPECT_NE(err.find("-- Zanquore Initialized --\n"), std::string::npos) << err;
}

} // namespace
