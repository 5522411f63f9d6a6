// The vehicle yard as a player meets it: the console's "level yard" in the start-up script opens
// the second demo level; standing by each vehicle, the use key climbs in, its cockpit or gun then
// frames the view, and driving (or turning the gun) moves the view. The real window is read
// back from outside and driven with keys and the mouse.
#include "edited_demo.h"
#include "level_window.h"

#include <regex>
#include <set>

using e2e::pause_ms;

namespace {

struct yard_vehicle {
    const char* name;
    const char* start;  // the player's start beside it
    bool turns_by_mouse;  // the gun seats turn on their hulls; the others drive forward
    bool afloat;          // driven through the yard's flooded side, with its water about the hull
};

const yard_vehicle Vehicles[] = {
    {"tank", "start -4.5 0.1 -13.5 heading 0", true, false},
    {"gunship", "start 4.5 0.1 -13.5 heading 0", true, false},
    {"mech", "start 0 0.1 -8 heading 0", false, false},
    {"submarine", "start -14 0.1 2 heading 0", false, true},
};

// The share of the lower third's outer quarters (beside a cockpit's middle panel) in the water's
// blue-green.
double water_share(const e2e::picture& p)
{
    const auto water = [](int r, int g, int b) { return b >= r + 30 && g >= r + 20; };
    const int y = p.height * 2 / 3, h = p.height - y, w = p.width / 4;
    const int all = 2 * w * h;
    const int n = p.count(0, y, w, h, water) + p.count(p.width - w, y, w, h, water);
    return all > 0 ? double(n) / all : 0.0;
}

class VehicleYard : public ::testing::TestWithParam<yard_vehicle> {};

std::string shot_name(const char* vehicle, const char* what)
{
    return std::string("zq2_e2e_yard_") + vehicle + "_" + what + ".ppm";
}

// The yard, opened by the start-up script, without the lines that `leave_out` matches and with
// the player's start line `start` in place of its own.
void edit_yard(const e2e::edited_demo& demo, const char* leave_out, const std::string& start)
{
    demo.set("gamestart.txt", "level yard\r\n");
    std::string yard = e2e::read_file(demo.source / "levels" / "yard.txt");
    yard = std::regex_replace(yard, std::regex(leave_out), "");
    yard = std::regex_replace(yard, std::regex("\nstart [^\n]*"), "\n" + start);
    demo.set("levels/yard.txt", yard);
}

// Without the enemy mech's fire and the companion walking about in the pictures.
constexpr const char* MOVERS = "\nentity [^\n]*name (enemy_mech|buddy)[^\n]*";

}  // namespace

TEST_P(VehicleYard, TheUseKeyBoardsItAndItMoves)
{
    const yard_vehicle& v = GetParam();
    e2e::level_in_window level(v.name, [&](const e2e::edited_demo& demo) { edit_yard(demo, MOVERS, v.start); });
    ASSERT_NO_FATAL_FAILURE(level.open());
    e2e::game_window& window = level.window;
    const e2e::picture outside = window.grab();
    outside.save_ppm(e2e::fs::temp_directory_path() / shot_name(v.name, "outside"));
    const int w = outside.width, h = outside.height;

    // Climbing in: the vehicle's own view frames the bottom of the picture.
    window.key("e", true);
    pause_ms(400);
    window.key("e", false);
    e2e::picture inside;
    const bool boarded = window.wait_for(
        [&](const e2e::picture& p) { return outside.differs(p, 0, h - h / 4, w, h / 4, 30) > 0.25; }, 20000, &inside);
    pause_ms(2500);  // a blackout or a draw may run first
    inside = window.grab();
    inside.save_ppm(e2e::fs::temp_directory_path() / shot_name(v.name, "inside"));
    ASSERT_TRUE(boarded) << "nothing of the " << v.name << " framed the view\n" << level.game.err();
    const e2e::picture settled = window.grab();

    // Driving forward (or turning the gun) sweeps the yard past the middle of the view, above
    // the dashboards and inside the cockpits' frames.
    if (v.turns_by_mouse) {
        for (int i = 0; i < 20; ++i) {
            window.pointer_by(40, 0);
            pause_ms(40);
        }
    } else {
        window.key("w", true);
        pause_ms(4000);
        window.key("w", false);
    }
    pause_ms(500);
    const e2e::picture moved = window.grab();
    moved.save_ppm(e2e::fs::temp_directory_path() / shot_name(v.name, "moved"));
    EXPECT_GT(settled.differs(moved, w / 4, h / 5, w / 2, h / 2, 12), 0.04)
        << "the " << v.name << " did not move the view";
    if (v.afloat) {
        // From the stand the water lies before the hull; aboard and driven, it is still below.
        EXPECT_LT(water_share(outside), 0.2) << "the stand is in the water";
        EXPECT_GT(water_share(inside), 0.5) << "no water below the " << v.name;
        EXPECT_GT(water_share(moved), 0.5) << "the " << v.name << " left the water";
    }

    level.close();
}

INSTANTIATE_TEST_SUITE_P(EachVehicle, VehicleYard, ::testing::ValuesIn(Vehicles),
                         [](const ::testing::TestParamInfo<yard_vehicle>& info) { return std::string(info.param.name); });

TEST(VehicleYardEnemy, TheEnemyMechFightsAPlayerItSees)
{
    // Alone with it, in the open a few strides ahead of its post.
    e2e::level_in_window level("yardenemy", [](const e2e::edited_demo& demo) {
        edit_yard(demo, "\nentity (\"guard\"|\"submarine\"|\"mech\" 0 )[^\n]*", "start 6 0.1 3 heading 0");
    });
    ASSERT_NO_FATAL_FAILURE(level.open());
    e2e::game_window& window = level.window;
    const e2e::picture before = window.grab();
    const int w = before.width, h = before.height;
    // The health panel at the lower left empties as the mech's guns hit.
    e2e::picture hurt;
    const bool hit = window.wait_for(
        [&](const e2e::picture& p) { return before.differs(p, 0, h * 4 / 5, w / 4, h / 5, 30) > 0.05; }, 30000, &hurt);
    before.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_yard_enemy_before.ppm");
    hurt.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_yard_enemy_hurt.ppm");
    EXPECT_TRUE(hit) << "the enemy mech never hurt the player";
    if (level.game.running()) level.close();
}

namespace {

// Pixels of a rectangle in the lamp's amber: red over green over blue, bright enough to tell from
// the grey yard.
int amber_pixels(const e2e::picture& p, int x0, int y0, int w, int h)
{
    return p.count(x0, y0, w, h, [](int r, int g, int b) { return r >= 60 && r > g + 15 && g > b + 10; });
}

}  // namespace

TEST(YardBeacon, ItsStripesCycleTheirColoursFromTheLevelStart)
{
    // Nothing else moves in the view; the start looks back at the lamp by the south wall. Its
    // corona, this close, would swell and tint the whole view.
    e2e::level_in_window level("yardbeacon", [](const e2e::edited_demo& demo) {
        edit_yard(demo, MOVERS, "start 0 0.1 -14 heading 180");
        demo.set("gamestart.txt", "glares_off\r\nlevel yard\r\n");
    });
    ASSERT_NO_FATAL_FAILURE(level.open());
    e2e::game_window& window = level.window;
    const e2e::picture first = window.grab();
    const int w = first.width, h = first.height;
    // The lamp's shade fills the middle of the view; the yard wall beside it stays as it is.
    const int lx = w / 2 - w / 20, ly = h / 2 - h / 16, lw = w / 10, lh = h / 8;
    ASSERT_GT(amber_pixels(first, lx, ly, lw, lh), lw * lh / 4) << "no lamp in the middle of the view";
    // Its bands run: a pixel of the shade takes several shades in turn, and the shade changes
    // from one read-back to the next while the wall does not.
    std::set<int> shades;
    int lamp_moves = 0, wall_moves = 0;
    e2e::picture previous = first;
    for (int i = 0; i < 16; ++i) {
        pause_ms(120);
        const e2e::picture p = window.grab();
        const uint32_t c = p.at(w / 2 + w / 32, h / 2);
        shades.insert(static_cast<int>(c >> 16 & 0xFF) / 24);
        lamp_moves += p.differs(previous, lx, ly, lw, lh, 16) > 0.2;
        wall_moves += p.differs(previous, 0, ly, w / 8, lh, 16) > 0.01;
        previous = p;
    }
    first.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_yard_beacon_first.ppm");
    previous.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_yard_beacon_last.ppm");
    EXPECT_GE(shades.size(), 4u) << "the lamp's colours do not cycle";
    EXPECT_GE(lamp_moves, 10) << "the lamp's stripes do not run";
    EXPECT_EQ(wall_moves, 0) << "the view itself moves";
    level.close();
}
