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
    e2e::level_in_window level("itempickup", [](const e2e::edited_demo& demo) {
        demo.set("gamestart.txt", "hud_off\r\nlevel demo\r\n");
        demo.set("levels/demo.txt", e2e::still_hall(e2e::read_file(demo.source / "levels" / "demo.txt")));
    });
    ASSERT_NO_FATAL_FAILURE(level.open());
    e2e::game_window& window = level.window;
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

    level.close();
}
