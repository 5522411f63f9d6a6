// What a player sees of the hit indicators: a blast to the right of the start lights the
// indicator at that edge of the view, not the other. The real window is read back from outside
// and driven with keys.
#include "level_window.h"

#include <fstream>

namespace {

// A blast three metres right of the start that harms and cannot kill, set off by the use key
// there: the level's turret seat trigger is linked to it instead. Its place and strength hang on
// nothing the frame rate changes, as a thrown frag's resting place would. The guards unarmed, so
// that only the blast hits the player.
void blast_on_the_right(const e2e::edited_demo& demo)
{
    const e2e::fs::path path = demo.source / "levels" / "demo.txt";
    std::string level = e2e::unarmed_guards(e2e::read_file(path));
    const std::string seat = "flags use links e_gunner";
    const size_t at = level.find(seat);
    if (at != std::string::npos) level.replace(at, seat.size(), "flags use max 1 links e_blast");
    level += "event e_blast Explode 3 1 -6 bool1 0 float1 6 float2 100 float3 0 limit 1\n";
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
    e2e::level_in_window level("blastside", blast_on_the_right);
    ASSERT_NO_FATAL_FAILURE(level.open());
    e2e::game_window& window = level.window;
    const e2e::picture before = window.grab();
    const double right_before = edge_lit(before, true), left_before = edge_lit(before, false);
    window.tap("e");
    e2e::picture lit;
    const bool shown = window.wait_for([&](const e2e::picture& p) { return edge_lit(p, true) > right_before + 0.3; },
                                       e2e::GAME_STATE_MS, &lit);
    before.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_blast_before.ppm");
    lit.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_blast_lit.ppm");
    EXPECT_TRUE(shown) << "no indicator at the right edge: " << right_before << " to " << edge_lit(lit, true);
    EXPECT_LT(edge_lit(lit, false), left_before + 0.05) << "the left edge lit too";
    level.close();
}
