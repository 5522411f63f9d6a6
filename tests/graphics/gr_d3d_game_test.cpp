// zq2 itself opens its device on OpenGL at the platform start, writes the device report into
// its folder, runs frames and ends cleanly on a close.
#include "tests/e2e/run_game.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int START_MS = 30000;  // sanitizers and the legal screen make the start slow
constexpr int END_MS = 15000;

TEST(GrD3dGame, TheGameWritesItsDeviceReportAndRunsFrames)
{
    e2e::game_folder folder("d3d");
    ASSERT_TRUE(folder.ok()) << folder.kit_log();
    // System libraries keep blocks the leak checker cannot name here; the exit status and the
    // report are what this run checks. The child takes this process's environment.
    // It is put back at once, so the rest of this program's tests keep their own checks.
    const char* earlier = std::getenv("ASAN_OPTIONS");
    const std::string kept = earlier ? earlier : "";
    setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0", 1);
    e2e::game_run game = e2e::start_game(folder);
    if (earlier)
        setenv("ASAN_OPTIONS", kept.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(e2e::wait_for_err(game, "-- Zanquore Initialized --", START_MS)) << game.err();

    std::string report = e2e::read_file(folder.game / "zqd3d.id");
    EXPECT_EQ(report.rfind("----------------------------\nD3D Device Information:\n\nDevice Description: OpenGL ", 0), 0u)
        << report;
    EXPECT_NE(report.find("\nVendor ID: 0\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\nScreenFormat: 22\n"), std::string::npos) << report;  // 640 x 480 x 32 by default
    EXPECT_NE(report.find("\nD3Dm2x: on\n"), std::string::npos) << report;

    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(game.running()) << game.err();
    game.signal(SIGTERM);
    ASSERT_TRUE(game.wait(END_MS));
    EXPECT_EQ(game.exit_code(), 0) << game.err();
}

} // namespace
