// The grenade key as a player meets it in the demo level: a frag grenade lies a step ahead of the
// start, a crate stands left of the hall's far door, and the door stays shut. The player walks
// onto the grenade and presses the throw key: the frag flies down the hall, drops off the door
// and blows, and the crate it catches is gone from the picture. The real window is read
// back from outside and driven with keys.
#include "level_window.h"

#include <cstdlib>
#include <fstream>

using e2e::pause_ms;

namespace {

void frag_and_crate(const e2e::edited_demo& demo)
{
    const e2e::fs::path path = demo.source / "levels" / "demo.txt";
    std::string level = e2e::read_file(path);
    const size_t at = level.find("trigger t_door_hall ");
    if (at != std::string::npos) level.erase(at, level.find('\n', at) + 1 - at);
    level += "item \"inven_FragGrenade\" 0 0.2 -5.2\n"
             "clutter \"crate\" -2.5 0.5 6\n";
    std::ofstream(path, std::ios::binary) << level;
}

// Pixels of the crates' light wood where the extra crate stands, left of the middle, against the
// red wall and the blue floor.
int crate_pixels(const e2e::picture& p)
{
    int n = 0;
    for (int y = p.height / 3; y < p.height * 2 / 3; ++y)
        for (int x = p.width / 3; x < p.width * 21 / 50; ++x) {
            const uint32_t c = p.at(x, y);
            const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            if (r > 120 && g > 90 && r - g >= 15 && r - g <= 70 && b < r - 40) ++n;
        }
    return n;
}

}  // namespace

TEST(GrenadeKeyE2E, TheThrowKeySendsAFragThatBlowsUpTheCrateByTheDoor)
{
    e2e::level_in_window level("grenadekey", frag_and_crate);
    ASSERT_NO_FATAL_FAILURE(level.open());
    e2e::game_window& window = level.window;
    // A few steps toward the crate (the game's time runs with the wall clock while its frames take
    // under a quarter second), then the view holds still.
    window.key("w", true);
    pause_ms(400);
    window.key("w", false);
    e2e::picture before;
    EXPECT_TRUE(window.wait_until_still(e2e::GAME_STATE_MS, &before));
    const e2e::picture still = window.grab();
    const int seen = crate_pixels(before);
    EXPECT_GT(seen, 150) << "the crate is not in view";
    EXPECT_NEAR(crate_pixels(still), seen, seen / 10) << "the crate changed with nothing thrown";
    // A player's frag goes 1.5 s after its first bounce; a loaded machine may take longer.
    window.tap("g");
    e2e::picture after;
    window.wait_for([&](const e2e::picture& p) { return crate_pixels(p) < seen / 5; }, e2e::GAME_STATE_MS, &after);
    before.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_grenade_before.ppm");
    after.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_grenade_after.ppm");
    EXPECT_LT(crate_pixels(after), seen / 5) << "before " << seen << ", after " << crate_pixels(after);

    level.close();
}
