// The range dummy beside the demo's start, from outside: facing it, the floor round its feet is
// darker with silhouette shadows (Shadow_mode 2, the default) and with spots (1) than without
// (0), and the shadows command takes the dark patch away again.
#include "level_window.h"

#include <cstdlib>
#include <regex>

namespace {

using namespace e2e;

// The first settled view from beside the start, three units from the dummy and facing it.
picture dummy_view(const char* name, const std::string& script, const std::string& config_extra)
{
    return settled_view(name, [&](const edited_demo& d) {
        std::string level = without_start_hint(still_hall(read_file(ZQ2_SOURCE_DIR "/demo/levels/demo.txt")));
        level = std::regex_replace(level, std::regex("\nstart [^\n]*"), "\nstart -2.5 0.1 -7.5 heading 270");
        d.set("levels/demo.txt", level);
        d.set("gamestart.txt", script + "level demo\n");
        d.set("zq2_config.ini", read_file(ZQ2_SOURCE_DIR "/demo/zq2_config.ini") + config_extra);
    });
}

// The floor round the dummy's feet, three units ahead: left of the held gun, above the HUD.
picture::rgb feet(const picture& p)
{
    return p.mean(p.width * 40 / 100, p.height * 83 / 100, p.width * 18 / 100, p.height * 4 / 100);
}

int brightness(const picture::rgb& c) { return c.r + c.g + c.b; }

}  // namespace

TEST(Shadows, TheDummysShadowDarkensTheFloorInBothModesAndNotWithout)
{
    const picture silhouette = dummy_view("shadow2", "", "Shadow_mode = 2\n");
    const picture spot = dummy_view("shadow1", "", "Shadow_mode = 1\n");
    const picture none = dummy_view("shadow0", "", "Shadow_mode = 0\n");
    ASSERT_FALSE(silhouette.empty());
    ASSERT_FALSE(spot.empty());
    ASSERT_FALSE(none.empty());
    const int lit = brightness(feet(none));
    EXPECT_LT(brightness(feet(silhouette)), lit - 15) << brightness(feet(silhouette)) << " against " << lit;
    EXPECT_LT(brightness(feet(spot)), lit - 15) << brightness(feet(spot)) << " against " << lit;
}

TEST(Shadows, TheShadowsCommandTakesTheShadowAway)
{
    const picture on = dummy_view("shadowon", "", "");
    const picture off = dummy_view("shadowoff", "shadows\n", "");
    ASSERT_FALSE(on.empty());
    ASSERT_FALSE(off.empty());
    EXPECT_LT(brightness(feet(on)), brightness(feet(off)) - 15) << brightness(feet(on)) << " against "
                                                                << brightness(feet(off));
}
