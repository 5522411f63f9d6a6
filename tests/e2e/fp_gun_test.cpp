// The first-person gun as a player meets it in the demo level: the number key draws the pistol,
// which then shows at the lower right of the view, and firing kicks it back. The real window is
// read back from outside and driven with keys and the mouse.
#include "level_window.h"

using e2e::pause_ms;

TEST(FpGunTest, TheDrawnPistolShowsAndFiringKicksIt)
{
    // The HUD off: a guard's hit lights a damage indicator at the right edge, where the gun is held.
    e2e::level_in_window level("fpgun", "hud_off\r\nlevel demo\r\n");
    ASSERT_NO_FATAL_FAILURE(level.open());
    e2e::game_window& window = level.window;
    // Standing still with empty hands.
    pause_ms(500);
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

    level.close();
}
