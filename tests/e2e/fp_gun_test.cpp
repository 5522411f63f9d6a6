// The first-person gun as a player meets it in the demo level: the number key draws the pistol,
// which then shows at the lower right of the view, and firing kicks it back. The real window is
// read back from outside and driven with keys and the mouse.
#include "outside.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

constexpr int START_MS = 150000;
constexpr int END_MS = 60000;

// The lit hall fills the window with hundreds of colours out to its corners; the logo movies,
// the legal screen and the menus do not.
bool level_shown(const e2e::picture& p)
{
    const int w = p.width / 4, h = p.height / 4;
    for (int y : {0, p.height - h})
        for (int x : {0, p.width - w})
            if (p.colours(x, y, w, h) < 20) return false;
    return p.colours(0, 0, p.width, p.height) >= 300;
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

TEST(FpGunTest, TheDrawnPistolShowsAndFiringKicksIt)
{
    e2e::game_folder folder("fpgun");
    ASSERT_TRUE(folder.ok()) << folder.kit_log();
    e2e::x_server server;
    ASSERT_TRUE(server.ok()) << server.log();
    e2e::game_run game = e2e::start_game_in_window(folder, server);
    ASSERT_TRUE(game.started());
    e2e::game_window window(server);
    ASSERT_TRUE(window.find(game.pid, e2e::GAME_TITLE, START_MS)) << game.err();
    e2e::picture shown;
    ASSERT_TRUE(window.wait_for(level_shown, START_MS, &shown)) << game.err();
    // Past the level's fade-in, standing still with empty hands.
    pause_ms(2000);
    const e2e::picture bare = window.grab();
    pause_ms(500);
    const e2e::picture bare_later = window.grab();
    // "1" chooses the pistol; the switch draws it.
    window.tap("1");
    pause_ms(1500);
    const e2e::picture armed = window.grab();
    // The gun is held at the lower right, below the spinning fan.
    const int x = bare.width * 5 / 8, y = bare.height * 5 / 8, w = bare.width - x, h = bare.height - y;
    const double still = bare.differs(bare_later, x, y, w, h, 24);
    const double drawn = bare.differs(armed, x, y, w, h, 24);
    bare.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_fpgun_bare.ppm");
    armed.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_fpgun_armed.ppm");
    EXPECT_LT(still, 0.01) << "the view changed while standing still";
    EXPECT_GT(drawn, 0.02) << "no gun showed: still " << still << ", drawn " << drawn;
    // A shot: the recoil lifts the gun for a quarter second; a few read-backs catch it.
    window.button(1, true);
    double kicked = 0.0;
    e2e::picture fired;
    for (int i = 0; i < 6; ++i) {
        e2e::picture p = window.grab();
        const double d = armed.differs(p, x, y, w, h, 24);
        if (d > kicked) {
            kicked = d;
            fired = std::move(p);
        }
        pause_ms(20);
    }
    window.button(1, false);
    if (!fired.empty()) fired.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_fpgun_fired.ppm");
    EXPECT_GT(kicked, 0.01) << "firing changed nothing where the gun is held";

    ASSERT_TRUE(game.running()) << game.err();
    game.signal(SIGTERM);
    ASSERT_TRUE(game.wait(END_MS));
    EXPECT_EQ(game.exit_code(), 0) << game.err();
    EXPECT_EQ(game.err().find("AddressSanitizer"), std::string::npos) << game.err();
}
