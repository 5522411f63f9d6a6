// zq2 on the demo game folder lists the player commands with their help texts and registers
// endgame once; a damaged last_used_profile.dat does not stop it; zqkit makes and checks profiles.
#include "e2e/edited_demo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/kit/byte_writer.h"
#include "tools/kit/plr_writer.h"

namespace {

// Runs the built programs as separate processes and judges them by exit code, output and the files
// they leave. The game test writes a command script and a damaged profile record into a demo
// folder, runs the game until the script's quit, then searches its error output and its command
// list. The kit test creates a profile, inspects it, flips one bit and inspects it again, so its
// steps depend on their order. Both need the binaries to be built beforehand.
TEST(ProfileE2E, PlayerCommandsAreListedAndADamagedLastUsedFileIsHarmless)
{
    e2e::edited_demo demo("player_commands");
    // The unknown weapon foo is there to provoke a known message, and quit comes last so that the
    // process ends by itself.
    demo.set("gamestart.txt", "print_to_file\r\ngive_all\r\nkill\r\nendgame\r\nselect_weapon foo\r\nquit\r\n");
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    const e2e::fs::path config = demo.folder.game / "config";
    e2e::fs::create_directories(config);
    std::vector<uint8_t> damaged = kit_last_used_profile(u"HARD DISK", u"robin");
    // Forces a length of 99 bytes, so the game meets a file of the wrong size.
    damaged.resize(99);
    ASSERT_TRUE(kit_write_file((config / "last_used_profile.dat").string(), damaged));
    e2e::game_run game = demo.run();
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(game.wait(30000)) << game.err();
    EXPECT_EQ(game.exit_code(), 0) << game.err();
    const std::string err = game.err();
    // The message shows that the script got as far as select_weapon, which stands after endgame.
    EXPECT_NE(err.find("Invalid weapon name: foo\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("Error executing"), std::string::npos) << err;

    const std::string list = e2e::read_file(demo.folder.game / "console_commands.txt");
    for (const char* line : {"give_all - Give main player all weapons and inventory\r\n",
                             "pcollide - Toggle if player collides with the world\r\n",
                             "teleport - Teleport to an x,y,z\r\n", "kill - Kill self\r\n",
                             "invulnerable - Make all players invulnerable\r\n",
                             "freelook - Toggle between freelook and first person\r\n",
                             "target_closest - Target closest object\r\n", "kill_target - Kill current target\r\n",
                             "target - Target an object by unique ID\r\n",
                             "hide_target - Hide current target, unhide if already hidden\r\n",
                             "select_weapon - Select the specified weapon\r\n",
                             "set_view - Set camera view from entity with specified UID\r\n",
                             "set_ammo - set_ammo\r\n", "endgame - force endgame\r\n",
                             "profile_mark_all_levels - Adds one to each level's completion\r\n",
                             "drop_fixed_cam - Drop a fixed camera\r\n",
                             "orbit_cam - Orbit camera around current target\r\n",
                             "ps2_firstperson - <PS2 only> enter first person camera\r\n",
                             "ps2_freelook - <PS2 only> enter freelook\r\n",
                             "ps2_fixed_cam - <PS2 only> lock to fixed camera\r\n",
                             "ps2_3rd_person - <PS@ only> enter 3rd person camera\r\n"})
        EXPECT_NE(list.find(line), std::string::npos) << line;
    // The line break before the name and the space after it match a whole command name at the
    // start of a line. The second search begins one character later, so it finds only another
    // registration.
    const size_t first = list.find("\nendgame ");
    ASSERT_NE(first, std::string::npos) << list;
    EXPECT_EQ(list.find("\nendgame ", first + 1), std::string::npos) << list;
}

// Returns the tool's exit code, or -1 if the shell did not exit normally. Output and errors both
// go to the out file, which is overwritten on each run, so read it before the next call.
int run_kit(const std::string& arguments, const e2e::fs::path& out)
{
    const std::string command = std::string("\"") + ZQKIT_BINARY + "\" " + arguments + " > \"" + out.string() + "\" 2>&1";
    // std::system returns a wait status, so the exit code has to be unpacked from it.
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProfileE2E, ZqkitMakesAndInspectsProfiles)
{
    e2e::game_folder folder("plr_kit", false);
    const e2e::fs::path plr = folder.root / "robin.plr", out = folder.root / "out.txt";
    ASSERT_EQ(run_kit("plr-new robin \"" + plr.string() + "\"", out), 0) << e2e::read_file(out);
    EXPECT_EQ(e2e::fs::file_size(plr), 32216u);
    EXPECT_EQ(run_kit("plr-info \"" + plr.string() + "\"", out), 0);
    EXPECT_EQ(e2e::read_file(out), "magic: 0x2001E\nname: robin\nstamp: 0\nchecksum: valid\n");

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(kit_read_file(plr.string(), &bytes));
    // Flips a single bit and leaves the length alone, so the checksum is what must notice the
    // change.
    bytes[5000] ^= 4;
    ASSERT_TRUE(kit_write_file(plr.string(), bytes));
    EXPECT_EQ(run_kit("plr-info \"" + plr.string() + "\"", out), 1);
    EXPECT_NE(e2e::read_file(out).find("checksum: invalid\n"), std::string::npos) << e2e::read_file(out);

    // The name has 13 characters and is refused; a missing file must also give a failing exit
    // code.
    EXPECT_NE(run_kit("plr-new twelvecharsxx \"" + plr.string() + "\"", out), 0);
    EXPECT_NE(run_kit("plr-info \"" + (folder.root / "missing.plr").string() + "\"", out), 0);
}

}  // namespace
