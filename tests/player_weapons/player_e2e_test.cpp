// zq2 on the demo game folder with "quit" in gamestart.txt: the start-up makes the main player
// and its camera, the quit path releases them, and the sanitizer build finds no leak.
#include "e2e/run_game.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

TEST(PlayerE2E, TheMainPlayerIsMadeAtStartUpAndReleasedAtTheQuit)
{
    e2e::game_folder folder("players", false);
    const e2e::fs::path source = folder.root / "demo";
    e2e::fs::copy(ZQ2_SOURCE_DIR "/demo", source, e2e::fs::copy_options::recursive);
    std::ofstream(source / "gamestart.txt", std::ios::binary) << "quit\r\n";
    std::string command = std::string("\"") + ZQKIT_BINARY + "\" build \"" + source.string() + "\" \"" +
                          folder.game.string() + "\" > \"" + (folder.root / "kit.log").string() + "\" 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << e2e::read_file(folder.root / "kit.log");
    // The leak check stays on: the child inherits this setting.
    setenv("ASAN_OPTIONS", "abort_on_error=0", 1);
    e2e::game_run game = e2e::start_game(folder, "run");
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(game.wait(90000)) << game.err();
    const std::string err = game.err();
    EXPECT_EQ(game.exit_code(), 0) << err;
    EXPECT_NE(err.find("-- Zanquore Initialized --"), std::string::npos) << err;
    EXPECT_EQ(err.find("LeakSanitizer"), std::string::npos) << err;
    EXPECT_EQ(err.find("AddressSanitizer"), std::string::npos) << err;
}
