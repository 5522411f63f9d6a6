// zq2 on the demo game folder lists the controls, autoaim and weapon commands with their help
// texts; the weapon toggles answer their state and the autoaim tuning takes its argument.
#include "e2e/edited_demo.h"

#include <gtest/gtest.h>

#include <string>

// Runs the real game as a separate process with a start-up command script, then judges it by its
// exit code, its error stream and the command list it leaves in the game folder.
TEST(WeaponCommandsE2E, ListedWithTheirHelpTexts)
{
    e2e::edited_demo demo("weapon_commands");
    // The ray toggle appears twice so that both of its answers can be seen, and the closing quit
    // lets the game end by itself before the 30 second limit.
    demo.set("gamestart.txt",
             "print_to_file\r\nuse_multi_guns\r\nshow_bullet_rays\r\nshow_bullet_rays\r\naa_turn_rate_max 3\r\nhide_fpgun\r\n"
             "quit\r\n");
    // A failed build prints the kit's log, as the game never gets to run in that case.
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    e2e::game_run game = demo.run();
    const e2e::game_folder& folder = demo.folder;
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(game.wait(30000)) << game.err();
    EXPECT_EQ(game.exit_code(), 0) << game.err();

    const std::string err = game.err();
    EXPECT_NE(err.find("use_multi_guns is TRUE\n"), std::string::npos) << err;
    const size_t on = err.find("show_bullet_rays is TRUE\n");
    ASSERT_NE(on, std::string::npos) << err;
    // The search starts at the TRUE answer, so FALSE must come after it. This proves that the
    // second command switched the setting back.
    EXPECT_NE(err.find("show_bullet_rays is FALSE\n", on), std::string::npos) << err;
    // The answer is that of the enabled flag, not of hiding: FALSE here means the first-person
    // guns are now off.
    EXPECT_NE(err.find("hide_fpgun is FALSE\n"), std::string::npos) << err;
    // This also covers aa_turn_rate_max 3, which has no answer of its own checked above.
    EXPECT_EQ(err.find("Error executing"), std::string::npos) << err;

    const std::string list = e2e::read_file(folder.game / "console_commands.txt");
    // Each expected line includes its line ending, so a help text with extra words at the end
    // would not match.
    for (const char* line : {"old_controls - Toggles Old_style_controls\r\n",
                             "show_bullet_rays - Toggles Show_bullet_rays\r\n",
                             "use_multi_guns - Toggles Use_multi_guns\r\n",
                             "hide_fpgun - Toggles Fpguns_enabled\r\n",
                             "shell_debug - Toggles Fpgun_show_shell_points\r\n",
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
