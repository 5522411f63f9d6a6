// Walking onto the health kit that lies ahead of the demo level's start picks it up: after the
// walk there and back, the white case that stood out against the blue floor is gone.
#include "outside.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

constexpr int START_MS = 150000;
constexpr int END_MS = 60000;

// The lit hall fills the window with hundreds of colours out to its corners; the movies and
// screens before it do not.
bool level_shown(const e2e::picture& p)
{
    const int w = p.width / 4, h = p.height / 4;
    for (int y : {0, p.height - h})
        for (int x : {0, p.width - w})
            if (p.colours(x, y, w, h) < 20) return false;
    return p.colours(0, 0, p.width, p.height) >= 300;
}

// Pixels of the kit's white case in the lower middle of the view, where the floor is blue.
int kit_pixels(const e2e::picture& p)
{
    int n = 0;
    for (int y = p.height / 2; y < p.height; ++y)
        for (int x = p.width / 4; x < p.width * 3 / 4; ++x) {
            const uint32_t c = p.at(x, y);
            const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            if (r > 150 && g > 150 && b > 150 && r + 40 > b) ++n;
        }
    return n;
}

}  // namespace

TEST(ItemPickupE2E, WalkingOntoTheHealthKitTakesItOutOfThePicture)
{
    e2e::game_folder folder("itempickup");
    ASSERT_TRUE(folder.ok()) << folder.kit_log();
    e2e::x_server server;
    ASSERT_TRUE(server.ok()) << server.log();
    e2e::game_run game = e2e::start_game_in_window(folder, server);
    ASSERT_TRUE(game.started());
    e2e::game_window window(server);
    ASSERT_TRUE(window.find(game.pid, e2e::GAME_TITLE, START_MS)) << game.err();
    e2e::picture shown;
    ASSERT_TRUE(window.wait_for(level_shown, START_MS, &shown)) << game.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const e2e::picture before = window.grab();
    before.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_item_before.ppm");
    const int seen = kit_pixels(before);
    EXPECT_GT(seen, 100) << "the kit is not in view";

    window.key("w", true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    window.key("w", false);
    window.key("s", true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    window.key("s", false);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const e2e::picture after = window.grab();
    after.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_item_after.ppm");
    EXPECT_LT(kit_pixels(after), seen / 10) << "before " << seen << ", after " << kit_pixels(after);

    game.signal(SIGTERM);
    ASSERT_TRUE(game.wait(END_MS));
    EXPECT_EQ(game.exit_code(), 0) << game.err();
}
