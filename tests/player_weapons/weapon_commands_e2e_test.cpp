// zq2 on the demo game folder lists the controls, autoaim and weapon commands with their help
// texts; the weapon toggles answer their state and the autoaim tuning takes its argument.
#include "e2e/run_game.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

TEST(WeaponCommandsE2E, ListedWithTheirHelpTexts)
{
    e2e::game_folder folder("weapon_commands");
    ASSERT_TRUE(folder.ok());
    const e2e::fs::path source = folder.root / "demo";
    e2e::fs::copy(ZQ2_SOURCE_DIR "/demo", source, e2e::fs::copy_options::recursive);
    std::ofstream(source / "gamestart.txt", std::ios::binary)
        << "print_to_file\r\nuse_multi_guns\r\nshow_bullet_rays\r\nshow_bullet_rays\r\naa_turn_rate_max 3\r\nquit\r\n";
    std::string command = std::string("\"") + ZQKIT_BINARY + "\" build \"" + source.string() + "\" \"" +
                          folder.game.string() + "\" > \"" + (folder.root / "kit.log").string() + "\" 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << e2e::read_file(folder.root / "kit.log");
    setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0", 1);
    e2e::game_run game = e2e::start_game(folder, "run");
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(game.wait(30000)) << game.err();
    EXPECT_EQ(game.exit_code(), 0) << game.err();

    const std::string err = game.err();
    EXPECT_NE(err.find("use_multi_guns is TRUE\n"), std::string::npos) << err;
    const size_t on = err.find("show_bullet_rays is TRUE\n");
    ASSERT_NE(on, std::string::npos) << err;
    EXPECT_NE(err.find("show_bullet_rays is FALSE\n", on), std::string::npos) << err;
    EXPECT_EQ(err.find("Error executing"), std::string::npos) << err;

    const std::string list = e2e::read_file(folder.game / "console_commands.txt");
    for (const char* line : {"old_controls - Toggles Old_style_controls\r\n",
                             "show_bullet_rays - Toggles Show_bullet_rays\r\n",
                             "use_multi_guns - Toggles Use_multi_guns\r\n",
                             "aa_turn_rate_min - Set min turn rate for autoaim\r\n",
                             "aa_turn_rate_max - Set max turn rate for autoaim\r\n",
                             "aa_turn_rate_min_dist - Set distance min turn rate gets used for\r\n",
                             "aa_turn_rate_max_dist - Set distance max turn rate for autoaim\r\n",
                             "aa_slowdown_factor_min - Min slowdown factor when turning while in autoaim\r\n",
                             "aa_slowdown_factor_max - Max slowdown factor when turning while in autoaim\r\n",
                             "aa_slowdown_rate - How fast slowdown is applied\r\n",
                             "aa_turn_change_rate - Set change rate for autoaim\r\n"})
        EXPECT_NE(list.find(line), std::string::npos) << line;
}
