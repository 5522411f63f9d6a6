// Walking onto the health kit that lies ahead of the demo level's start picks it up: after the
// walk there and back, the white case that stood out against the blue floor is gone.
#include "level_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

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
    // The HUD off: the help box of the pick-up would show white where the case stood; and a still
    // hall: the fan's blades and the shards of a shot window are white too.
    // The message log tells when the kit has been taken: its pick-up text is logged then, as it is
    // for the kit at the start, which the player stands on.
    e2e::level_in_window level("itempickup", [](const e2e::edited_demo& demo) {
        demo.set("gamestart.txt", "message_log\r\nhud_off\r\nlevel demo\r\n");
        // Without the start's hint, whose help box would hold the kit's message back.
        demo.set("levels/demo.txt",
                 e2e::without_start_hint(e2e::still_hall(e2e::read_file(demo.source / "levels" / "demo.txt"))));
    });
    ASSERT_NO_FATAL_FAILURE(level.open());
    e2e::game_window& window = level.window;
    const e2e::picture before = window.grab();
    before.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_item_before.ppm");
    const int seen = kit_pixels(before);
    EXPECT_GT(seen, 100) << "the kit is not in view";

    const e2e::fs::path log = level.folder.game / "message_log.txt";
    const auto taken = [&] {
        const std::string text = e2e::read_file(log);
        int n = 0;
        const std::string line = "key to heal.";
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
        return n;
    };
    const int at_start = taken();
    EXPECT_EQ(at_start, 1) << e2e::read_file(log);
    // Forward until the kit is taken, then back as long, to look at where it stood.
    const auto walk_start = std::chrono::steady_clock::now();
    window.key("w", true);
    const bool picked = e2e::wait_until([&] { return taken() > at_start; }, e2e::GAME_STATE_MS);
    window.key("w", false);
    EXPECT_TRUE(picked) << e2e::read_file(log);
    window.key("s", true);
    e2e::pause_ms(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - walk_start)
                                       .count()));
    window.key("s", false);
    e2e::picture after;
    EXPECT_TRUE(window.wait_until_still(e2e::GAME_STATE_MS, &after));
    after.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_item_after.ppm");
    EXPECT_LT(kit_pixels(after), seen / 10) << "before " << seen << ", after " << kit_pixels(after);

    level.close();
}
