// The demo's gallery as a player meets it, from outside: standing in it, the stripes of the belt
// on the near wall run sideways; looking at the far wall, the mirror shows the near side of the
// room and the pool's surface lies on the floor before it, the lift's arrival has swung the
// cupboard door open and the pacing guard has opened the gate by reaching the trigger that lists
// it. Each is measured against the same gallery without the thing that makes it happen.
#include "level_window.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>

namespace {

using namespace e2e;

// The demo with the start moved into the gallery, facing along the heading, and the guards of
// the other rooms unarmed so that nothing shoots into the pictures.
std::string level_in_gallery(float x, float z, float heading, const std::function<std::string(std::string)>& edit)
{
    std::string level = unarmed_guards(read_file(ZQ2_SOURCE_DIR "/demo/levels/demo.txt"));
    const std::string start = "\nstart 0 0.1 -6 heading 0";
    const size_t at = level.find(start);
    if (at == std::string::npos || level.find("\nroom gallery") == std::string::npos) return {};
    level.replace(at, start.size(),
                  "\nstart " + std::to_string(x) + " 0.1 " + std::to_string(z) + " heading " + std::to_string(heading));
    return edit(level);
}

std::string unchanged(std::string level) { return level; }

// Takes the pattern out of the level's text; empty when it is not there.
std::string without(const std::string& level, const std::string& pattern)
{
    const std::string out = std::regex_replace(level, std::regex(pattern), "");
    return out == level ? std::string() : out;
}

struct gallery_window : level_in_window {
    gallery_window(const char* name, float x, float z, float heading,
                   const std::function<std::string(std::string)>& edit = unchanged, const std::string& script = "")
        : level_in_window(name, [&](const edited_demo& d) {
              const std::string level = level_in_gallery(x, z, heading, edit);
              EXPECT_FALSE(level.empty()) << "the demo's gallery or start changed";
              d.set("levels/demo.txt", level);
              if (!script.empty()) d.set("gamestart.txt", script);
          })
    {
    }
    // For a person to look at: ZQ2_E2E_PICTURES names a folder.
    void keep(const picture& p, const std::string& name) const
    {
        if (const char* dir = std::getenv("ZQ2_E2E_PICTURES")) p.save_ppm(fs::path(dir) / (name + ".ppm"));
    }
};

struct region {
    double x0, y0, x1, y1;   // fractions of the picture
};

// The share of a region's pixels whose colour passes the test.
double share(const picture& p, region r, const std::function<bool(int, int, int)>& test)
{
    const int x0 = static_cast<int>(r.x0 * p.width), x1 = static_cast<int>(r.x1 * p.width);
    const int y0 = static_cast<int>(r.y0 * p.height), y1 = static_cast<int>(r.y1 * p.height);
    int hits = 0, all = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t c = p.at(x, y);
            hits += test(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF));
            ++all;
        }
    return all > 0 ? static_cast<double>(hits) / all : 0.0;
}

// The store's green wall, seen through the doorway behind the player.
bool store_green(int r, int g, int b) { return g > r + 30 && g > b + 20; }
bool brown(int r, int g, int b) { return r > g + 15 && g > b + 10 && r > 60; }

double differs(const picture& a, const picture& b, region r, int tolerance)
{
    const int x = static_cast<int>(r.x0 * a.width), y = static_cast<int>(r.y0 * a.height);
    return a.differs(b, x, y, static_cast<int>((r.x1 - r.x0) * a.width), static_cast<int>((r.y1 - r.y0) * a.height),
                     tolerance);
}

// Facing the belt on the near wall from 2 units off, clear of the lift beside it (which rises at
// the level start and would lift the player into the ceiling): its stripes fill the middle of
// the view.
constexpr region BELT = {0.40, 0.30, 0.60, 0.55};

// The belt's change between pictures taken a quarter second of the game's time apart, for four
// pairs in a row, from least to most. Its stripes come round every 0.75 s (two to a texture that
// scrolls once in 1.5 s), so a pair sees them a third of the way on, give or take the frames the
// wait and the read-back end in; a gap a busy machine stretched to the whole repeat would see them
// where they were, which a wait on the game's clock, not the wall clock's, keeps far off. A moment
// of the view settling changes one pair of a still belt.
std::array<double, 4> belt_motion(const char* name, const std::function<std::string(std::string)>& edit)
{
    std::array<double, 4> changes{};
    gallery_window w(name, -8.0f, 24.5f, 90.0f, edit);
    const game_clock clock{w.folder};
    w.settings = clock.settings();
    w.open();
    if (::testing::Test::HasFatalFailure()) return changes;
    picture shots[5];
    for (picture& shot : shots) {
        shot = w.window.grab();
        EXPECT_TRUE(clock.wait(game_clock::now(), 0.25)) << "the game's clock stood still";
    }
    w.keep(shots[0], name);
    for (size_t i = 1; i < 5; ++i) changes[i - 1] = differs(shots[i - 1], shots[i], BELT, 40);
    std::sort(changes.begin(), changes.end());
    w.close();
    return changes;
}

}  // namespace

TEST(DemoGallery, TheStripedBeltScrollsWhileTheSameBeltHeldStillDoesNot)
{
    const std::array<double, 4> moving = belt_motion("gallerybelt", unchanged);
    const std::array<double, 4> still = belt_motion("gallerybeltstill", [](std::string level) {
        return without(level, " scroll 0 1\\.5");
    });
    // Two pairs of four either way.
    EXPECT_GT(moving[2], 0.15) << "the belt's stripes move between most pictures";
    EXPECT_LT(still[1], 0.02) << "without its scroll the belt holds still between most pictures";
}

// Looking at the far wall from the near end, 3.5 s of the level's clock after it settled.
constexpr region MIRROR = {0.46, 0.42, 0.62, 0.58};
constexpr region POOL = {0.38, 0.64, 0.55, 0.80};
constexpr region CUPBOARD_DOOR = {0.66, 0.40, 0.80, 0.58};
constexpr region GATE_TOP = {0.35, 0.40, 0.43, 0.45};

picture far_wall(const char* name, const std::function<std::string(std::string)>& edit, const std::string& script)
{
    gallery_window w(name, -7.5f, 22.5f, 270.0f, edit, script);
    w.open();
    if (::testing::Test::HasFatalFailure()) return {};
    EXPECT_TRUE(wait_level_time(w.window, 35, 60000)) << "the level's clock stood still";
    picture p = w.window.grab();
    w.keep(p, name);
    w.close();
    return p;
}

TEST(DemoGallery, TheMirrorThePoolTheLiftsEventAndTheListedTriggerShowOnTheFarWall)
{
    const picture seen = far_wall("galleryfar", unchanged, "");
    ASSERT_FALSE(seen.empty());
    // The same gallery with reflections off, no water, a lift that signals nothing on arriving
    // and a gate trigger that lists only the gate.
    const picture bare = far_wall(
        "galleryfarbare",
        [](std::string level) {
            level = without(level, "\nwater gallery pool[^\n]*");
            level = without(level, " event e_lift_top");
            return without(level, "links guard_gallery,gallery_gate");
        },
        "no_reflections\nlevel demo\n");
    ASSERT_FALSE(bare.empty());

    EXPECT_GT(share(seen, MIRROR, store_green), 0.1) << "the doorway behind the player, in the mirror";
    EXPECT_LT(share(bare, MIRROR, store_green), 0.01);
    EXPECT_GT(differs(seen, bare, MIRROR, 20), 0.5);
    EXPECT_GT(differs(seen, bare, POOL, 12), 0.5) << "the pool's surface over the floor";
    EXPECT_GT(share(seen, CUPBOARD_DOOR, brown) - share(bare, CUPBOARD_DOOR, brown), 0.3)
        << "the cupboard door swung toward the view by the lift's event";
    EXPECT_GT(share(seen, GATE_TOP, brown) - share(bare, GATE_TOP, brown), 0.3)
        << "the gate opened by the guard it lists";
}
