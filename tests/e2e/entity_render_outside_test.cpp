// The demo's guards as a player sees them, read back from the real window: the hall guard ahead
// of the start changes the picture against the same level without guards, and the console's
// entity_spheres turns the bodies into green wire spheres.
#include "edited_demo.h"
#include "level_window.h"
#include "outside.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <thread>

namespace {

constexpr int START_MS = 150000;
constexpr int END_MS = 60000;

// Pure green of the debug spheres, which no texture of the hall has.
int green_pixels(const e2e::picture& p, int x0, int y0, int w, int h)
{
    int n = 0;
    for (int y = y0; y < y0 + h && y < p.height; ++y)
        for (int x = x0; x < x0 + w && x < p.width; ++x) {
            const uint32_t c = p.at(x, y);
            const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            if (g > 160 && r < 90 && b < 90) ++n;
        }
    return n;
}

// Runs the variant in a window until the hall shows, lets it settle and reads it back.
e2e::picture view_of(const e2e::edited_demo& demo, const char* keep_as)
{
    e2e::x_server server;
    EXPECT_TRUE(server.ok()) << server.log();
    setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0", 1);
    e2e::game_run game = e2e::start_game_in_window(demo.folder, server);
    EXPECT_TRUE(game.started());
    e2e::game_window window(server);
    e2e::picture shown;
    if (!window.find(game.pid, e2e::GAME_TITLE, START_MS) || !window.wait_for(e2e::level_shown, START_MS, &shown)) {
        ADD_FAILURE() << "no level in the window\n" << game.err();
        return {};
    }
    e2e::picture p;
    EXPECT_TRUE(window.wait_until_still(e2e::GAME_STATE_MS, &p)) << "the view never settled\n" << game.err();
    p.save_ppm(e2e::fs::temp_directory_path() / keep_as);
    game.signal(SIGTERM);
    EXPECT_TRUE(game.wait(END_MS));
    EXPECT_EQ(game.exit_code(), 0) << game.err();
    return p;
}

using e2e::without_guards;


}  // namespace

TEST(EntityRenderOutside, TheHallGuardShowsAndTheSphereViewTurnsItGreen)
{
    // The HUD off in all three: only the world is compared (a guard's shots move the health bar).
    const std::string hud_off = "hud_off\r\nlevel demo\r\n";
    e2e::edited_demo guarded("guardseen");
    const std::string level = e2e::still_hall(e2e::read_file(guarded.source / "levels" / "demo.txt"));
    ASSERT_NE(without_guards(level), level);
    guarded.set("levels/demo.txt", level);
    guarded.set("gamestart.txt", hud_off);
    ASSERT_TRUE(guarded.build()) << e2e::read_file(guarded.folder.root / "kit.log");
    e2e::edited_demo empty("guardless");
    empty.set("levels/demo.txt", without_guards(level));
    empty.set("gamestart.txt", hud_off);
    ASSERT_TRUE(empty.build()) << e2e::read_file(empty.folder.root / "kit.log");
    e2e::edited_demo spheres("guardspheres");
    spheres.set("levels/demo.txt", level);
    spheres.set("gamestart.txt", "hud_off\r\nentity_spheres\r\nlevel demo\r\n");
    ASSERT_TRUE(spheres.build()) << e2e::read_file(spheres.folder.root / "kit.log");

    const e2e::picture with = view_of(guarded, "zq2_e2e_guard_seen.ppm");
    const e2e::picture without = view_of(empty, "zq2_e2e_guardless.ppm");
    const e2e::picture green = view_of(spheres, "zq2_e2e_guard_spheres.ppm");
    ASSERT_FALSE(with.empty() || without.empty() || green.empty());
    // The hall guard stands straight ahead, eleven units away: the middle of the view, where its
    // body covers about 1.6 %.
    const int w = with.width, h = with.height;
    const int cx = w / 2 - w / 8, cy = h / 4, cw = w / 4, ch = h / 2;
    EXPECT_GT(with.differs(without, cx, cy, cw, ch, 30), 0.01) << "the guard changes the middle of the view";
    // Away from it the hall looks the same. The far corner above is compared: the player comes to
    // rest a hair higher or lower from run to run as the frame times fall (more so on a busy
    // machine), which moves the near floor's edges by a pixel and the far ceiling's by none.
    EXPECT_LT(with.differs(without, 0, 0, w / 6, h / 6, 30), 0.04);
    EXPECT_EQ(green_pixels(with, 0, 0, w, h), 0);
    EXPECT_GT(green_pixels(green, cx, cy, cw, ch), 3) << "the hall guard's sphere";
    EXPECT_LT(green.differs(without, cx, cy, cw, ch, 30), with.differs(without, cx, cy, cw, ch, 30))
        << "a small sphere and a helmet cover less than the body";
}
