// What a player sees of the hit indicators: a frag thrown at a screen just ahead of the start
// drops by it, the player steps aside before it blows, and the blast beside the player lights
// the indicator at that edge of the view, not the other. The real window is read back from
// outside and driven with keys.
#include "level_window.h"

#include <fstream>

using e2e::pause_ms;

namespace {

// A screen of the slab's texture across the way just ahead of the start, for the frag to drop
// by; the guards unarmed, so that only the blast hits the player.
void screen_ahead(const e2e::edited_demo& demo)
{
    const e2e::fs::path path = demo.source / "levels" / "demo.txt";
    std::string level = e2e::unarmed_guards(e2e::read_file(path));
    level += "block hall screen -1.5 0 -4.9 1.5 4 -4.5 tex=slab\n";
    std::ofstream(path, std::ios::binary) << level;
}

// The share of a strip at one side edge of the view, at the height of the side indicators, that
// shows the indicators' orange: brighter and far less blue than the hall's red walls.
double edge_lit(const e2e::picture& p, bool right)
{
    const int w = p.width / 24, y0 = p.height / 3, y1 = p.height * 2 / 3, x0 = right ? p.width - w : 0;
    int lit = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const uint32_t c = p.at(x, y);
            const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            lit += r > 140 && r - g > 70 && b * 3 < r;
        }
    return double(lit) / (w * (y1 - y0));
}

}  // namespace

TEST(PlayerFrameSeamsE2E, ABlastBesideThePlayerLightsTheHitIndicatorOnThatSide)
{
    e2e::level_in_window level("blastside", screen_ahead);
    ASSERT_NO_FATAL_FAILURE(level.open());
    e2e::game_window& window = level.window;
    window.tap("g");
    ASSERT_TRUE(level.clock.wait(e2e::game_clock::now(), 0.3));
    // Left, past the frag, before its fuse runs out: the blast is then on the player's right. A
    // shorter step leaves the player in reach of a deadly blast, from which a health kit of the
    // inventory saves the player with a grey flash over the whole view, indicators and all; a
    // longer one takes the player out of its reach.
    window.key("a", true);
    ASSERT_TRUE(level.clock.wait(e2e::game_clock::now(), 1.0));
    window.key("a", false);
    const e2e::picture aside = window.grab();
    const double right_before = edge_lit(aside, true), left_before = edge_lit(aside, false);
    // The frag goes 1.5 s after its first bounce; a loaded machine may take longer.
    e2e::picture lit;
    const bool shown =
        window.wait_for([&](const e2e::picture& p) { return edge_lit(p, true) > right_before + 0.3; }, 15000, &lit);
    aside.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_blast_aside.ppm");
    lit.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_blast_lit.ppm");
    EXPECT_TRUE(shown) << "no indicator at the right edge: " << right_before << " to " << edge_lit(lit, true);
    EXPECT_LT(edge_lit(lit, false), left_before + 0.05) << "the left edge lit too";
    level.close();
}
