// The hall's lamp as a player sees it from the start, from outside: its corona shines pale over
// the far wall to the right of the corridor, and it is gone with glares_off or with the Coronas
// option at 0. The yard's warning beacon, whose class names a glare type of glares_game.tbl for
// its corona, starts the level and shows it over its shade. Up close, below the lamp and looking
// along its light, the lamp's warm tint lies over the whole view. The statistics overlay lists the
// glares in its box.
#include "level_window.h"

#include <cstdlib>
#include <functional>
#include <regex>

namespace {

using namespace e2e;

picture start_view(const char* name, const std::string& script, const std::string& config_extra = "")
{
    return settled_view(name, [&](const edited_demo& d) {
        d.set("levels/demo.txt", without_start_hint(still_hall(read_file(ZQ2_SOURCE_DIR "/demo/levels/demo.txt"))));
        d.set("gamestart.txt", script + "level demo\n");
        if (!config_extra.empty())
            d.set("zq2_config.ini", read_file(ZQ2_SOURCE_DIR "/demo/zq2_config.ini") + config_extra);
    });
}

// The corona adds its warm light to what lies behind it: bright red with much green, which neither
// the hall's red wall nor its ceiling shows.
bool warm_light(int r, int g, int) { return r > 190 && g > 120; }

// Where the lamp stands: above the crates, right of the corridor's mouth.
int lamp_glow(const picture& p)
{
    return p.count(p.width * 55 / 100, p.height * 27 / 100, p.width * 20 / 100, p.height * 20 / 100, warm_light);
}

// Three steps from the far wall, facing it below the lamp.
picture close_view(const char* name, const std::string& script)
{
    return settled_view(name, [&](const edited_demo& d) {
        std::string level = without_start_hint(still_hall(read_file(ZQ2_SOURCE_DIR "/demo/levels/demo.txt")));
        level = std::regex_replace(level, std::regex("\nstart [^\n]*"), "\nstart 3.5 0.1 4.6 heading 0");
        d.set("levels/demo.txt", level);
        d.set("gamestart.txt", script + "level demo\n");
    });
}

// The wall ahead in the middle of the view, below the corona and clear of the HUD.
picture::rgb wall_colour(const picture& p)
{
    return p.mean(p.width * 30 / 100, p.height * 30 / 100, p.width * 30 / 100, p.height * 30 / 100);
}

}  // namespace

TEST(LampGlare, TheHallLampShinesAndGlaresOffOrCoronasZeroPutItOut)
{
    const picture lit = start_view("lamplit", "");
    const picture off = start_view("lampoff", "glares_off\n");
    const picture no_coronas = start_view("lampnocoronas", "", "Coronas = 0\n");
    ASSERT_FALSE(lit.empty());
    ASSERT_FALSE(off.empty());
    ASSERT_FALSE(no_coronas.empty());
    EXPECT_GE(lamp_glow(lit), 400) << "the corona over the far wall";
    EXPECT_LE(lamp_glow(off), lamp_glow(lit) / 4) << lamp_glow(off) << " against " << lamp_glow(lit);
    EXPECT_LE(lamp_glow(no_coronas), lamp_glow(lit) / 4) << lamp_glow(no_coronas) << " against " << lamp_glow(lit);
}

namespace {

// The yard from between its parked tank and gunship, looking at the beacon by the south wall; without_corona takes the beacon's
// corona row out of entity.tbl (its prop point stays, which only draws a console note).
picture beacon_view(const char* name, bool without_corona)
{
    return settled_view(name, [&](const edited_demo& d) {
        d.set("gamestart.txt", "level yard\n");
        std::string yard = read_file(ZQ2_SOURCE_DIR "/demo/levels/yard.txt");
        yard = std::regex_replace(yard, std::regex("\nentity \"(guard|mech)\" [^\n]*"), "");
        yard = std::regex_replace(yard, std::regex("\nstart [^\n]*"), "\nstart 0 0.1 -6 heading 180");
        d.set("levels/yard.txt", yard);
        if (without_corona) {
            std::string table = read_file(ZQ2_SOURCE_DIR "/demo/tables/entity.tbl");
            d.set("tables/entity.tbl", std::regex_replace(table, std::regex("\\$Corona 1: \"Lamp\"\n"), ""));
        }
    });
}

int beacon_glow(const picture& p)
{
    return p.count(p.width * 35 / 100, p.height * 25 / 100, p.width * 30 / 100, p.height * 30 / 100, warm_light);
}

}  // namespace

TEST(LampGlare, TheYardBeaconStartsAndShowsTheCoronaItsClassNames)
{
    const picture lit = beacon_view("beaconlit", false);
    const picture plain = beacon_view("beaconplain", true);
    ASSERT_FALSE(lit.empty());
    ASSERT_FALSE(plain.empty());
    EXPECT_GE(beacon_glow(lit) - beacon_glow(plain), 40) << beacon_glow(lit) << " against " << beacon_glow(plain);
}

TEST(LampGlare, CloseUpTheLampTintsTheWholeView)
{
    const picture tinted = close_view("lampclose", "");
    const picture plain = close_view("lampcloseoff", "glares_off\n");
    ASSERT_FALSE(tinted.empty());
    ASSERT_FALSE(plain.empty());
    const picture::rgb t = wall_colour(tinted), f = wall_colour(plain);
    // The red wall is washed toward the lamp's pale light: brighter in every channel, above all in
    // the green and blue that the wall lacks.
    EXPECT_GT(t.r, f.r + 3) << t.r << " against " << f.r;
    EXPECT_GT(t.g, f.g + 8) << t.g << " against " << f.g;
    EXPECT_GT(t.b, f.b + 8) << t.b << " against " << f.b;
}

TEST(LampGlare, TheStatisticsOverlayHoldsTheGlareLine)
{
    const picture p = start_view("lampstats", "fps\ngameplay_show_stats\n");
    ASSERT_FALSE(p.empty());
    const int x = p.width / 100, w = p.width * 55 / 100;
    auto dark = [](int r, int g, int b) { return r < 12 && g < 12 && b < 12; };
    auto green = [](int r, int g, int b) { return g > 90 && g > r + 50 && g > b + 50; };
    // The black box down the left of the view, and in it one green line, at the glare row.
    EXPECT_GT(p.count(x, p.height * 5 / 100, w, p.height * 90 / 100, dark), w * p.height * 90 / 100 * 8 / 10);
    EXPECT_GT(p.count(x, p.height * 57 / 100, w, p.height * 6 / 100, green), 30);
    EXPECT_LT(p.count(x, p.height * 5 / 100, w, p.height * 50 / 100, green), 10);
    EXPECT_LT(p.count(x, p.height * 65 / 100, w, p.height * 30 / 100, green), 10);
}
