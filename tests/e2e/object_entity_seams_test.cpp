// What a player sees of objects meeting meshes and of bodies thrown down by blasts, in the demo
// hall from the start with a frag picked up a step ahead and the corridor door shut: a frag thrown
// at a wall of crates (a mesh too big to be met by its sphere) bounces off it and blows it up,
// while a crate down the hall that a frag passing through would catch stays; and a guard by the door killed by the frag falls away
// from it. The real window is read back from outside and driven with keys.
#include "edited_demo.h"
#include "level_window.h"

#include <fstream>
#include <regex>

using e2e::pause_ms;

namespace {

// The hall with nothing moving on its own, the corridor door kept shut, no guard in the middle of
// the hall, and a frag a step ahead of the start; then the lines of the case.
void hall_with(const e2e::edited_demo& demo, const std::string& extra)
{
    const e2e::fs::path path = demo.source / "levels" / "demo.txt";
    std::string level = e2e::still_hall(e2e::read_file(path));
    level = std::regex_replace(level, std::regex("\ntrigger t_door_hall [^\n]*"), "");
    level = std::regex_replace(e2e::without_guard_talk(level), std::regex("\nentity \"guard\" 0 1 5 [^\n]*"), "");
    level += "item \"inven_FragGrenade\" 0 0.2 -5.2\n" + extra;
    std::ofstream(path, std::ios::binary) << level;
}

// The crates' light wood in a part of the view given in thousandths of its size.
int wood_pixels(const e2e::picture& p, int left, int top, int right, int bottom)
{
    int n = 0;
    for (int y = p.height * top / 1000; y < p.height * bottom / 1000; ++y)
        for (int x = p.width * left / 1000; x < p.width * right / 1000; ++x) {
            const uint32_t c = p.at(x, y);
            const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            if (r > 120 && g > 90 && r - g >= 15 && r - g <= 70 && b < r - 40) ++n;
        }
    return n;
}

// The wall of crates straight ahead, and what it leaves in view of the crate left of the far door.
int wall_pixels(const e2e::picture& p) { return wood_pixels(p, 420, 350, 580, 650); }
int far_crate_pixels(const e2e::picture& p) { return wood_pixels(p, 322, 530, 358, 610); }

// The guards' olive uniform in the right half of the view, where the guard stands: how much of
// it, its middle and its top.
struct patch {
    int count = 0;
    double x = 0, y = 0, top = 0;
};
template <typename Colour>
patch patch_in(const e2e::picture& p, int left, int top, int right, int bottom, Colour colour)
{
    patch u;
    u.top = bottom;
    for (int y = top > 0 ? top : 0; y < bottom && y < p.height; ++y)
        for (int x = left > 0 ? left : 0; x < right && x < p.width; ++x) {
            const uint32_t c = p.at(x, y);
            if (!colour((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF)) continue;
            ++u.count;
            u.x += x;
            u.y += y;
            if (y < u.top) u.top = y;
        }
    if (u.count > 0) u.x /= u.count, u.y /= u.count;
    return u;
}
bool olive(int r, int g, int b) { return g > 60 && g >= r + 4 && g > b + 10 && r > b; }
patch uniform_in(const e2e::picture& p)
{
    return patch_in(p, p.width / 2, p.height / 5, p.width * 19 / 20, p.height * 9 / 10, olive);
}
// The guard's head near where it stood: skin within a few pixels of the uniform, for the hall
// lamp's corona glows in skin tones just above the guard.
patch head_near(const e2e::picture& p, const patch& body)
{
    constexpr int REACH = 12;
    auto skin = [](int r, int g, int b) { return r > 140 && g > 110 && b > 80 && r > g && g > b + 10 && r - b > 25 && r - b < 90; };
    auto uniform_near = [&](int x, int y) {
        for (int v = y - REACH; v <= y + REACH; ++v)
            for (int u = x - REACH; u <= x + REACH; ++u) {
                if (u < 0 || v < 0 || u >= p.width || v >= p.height) continue;
                const uint32_t c = p.at(u, v);
                if (olive((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF)) return true;
            }
        return false;
    };
    patch h;
    const int left = std::max(int(body.x) - 50, 0), top = std::max(int(body.top) - 30, 0);
    for (int y = top; y < int(body.top) + 70 && y < p.height; ++y)
        for (int x = left; x < int(body.x) + 70 && x < p.width; ++x) {
            const uint32_t c = p.at(x, y);
            if (!skin((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF) || !uniform_near(x, y)) continue;
            ++h.count;
            h.x += x;
            h.y += y;
        }
    if (h.count > 0) h.x /= h.count, h.y /= h.count;
    return h;
}

// Walks onto the frag and waits for a view that two looks agree on.
template <typename Measure>
e2e::picture settle_after_pickup(e2e::game_window& window, Measure measure)
{
    window.key("w", true);
    pause_ms(400);
    window.key("w", false);
    e2e::picture before, still;
    for (int look = 0; look < 20; ++look) {
        pause_ms(500);
        before = std::move(still);
        still = window.grab();
        if (!before.empty() && measure(before, still)) break;
    }
    return still;
}

}  // namespace

TEST(ObjectEntitySeamsE2E, AFragBouncesOffAWallOfCratesInsteadOfPassingThroughIt)
{
    e2e::level_in_window level("seams_bounce", [](const e2e::edited_demo& demo) {
        hall_with(demo, "clutter \"crate_wall\" 0 2 2\n"
                        "clutter \"crate\" -2.5 0.5 6\n");
    });
    ASSERT_NO_FATAL_FAILURE(level.open());
    e2e::game_window& window = level.window;
    const e2e::picture before = settle_after_pickup(window, [](const e2e::picture& a, const e2e::picture& b) {
        return std::abs(wall_pixels(a) - wall_pixels(b)) <= wall_pixels(a) / 10 &&
               std::abs(far_crate_pixels(a) - far_crate_pixels(b)) <= far_crate_pixels(a) / 10;
    });
    before.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_seams_bounce_before.ppm");
    const int wall = wall_pixels(before), far = far_crate_pixels(before);
    ASSERT_GT(wall, 2000) << "the wall is not ahead";
    ASSERT_GT(far, 150) << "the crate down the hall is not in view";
    // The frag meets the wall's mesh, comes back and goes off in front of it: the wall is blown away.
    window.tap("g");
    e2e::picture after;
    const bool blown = window.wait_for([&](const e2e::picture& p) { return wall_pixels(p) < wall / 4; }, 15000, &after);
    // A frag that had gone on would have reached the far door by now.
    EXPECT_TRUE(e2e::wait_level_time(window, 30, 90000)) << "the level's clock stood still";
    const e2e::picture later = window.grab();
    later.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_seams_bounce_after.ppm");
    EXPECT_TRUE(blown) << "the wall still stands: " << wall << " then " << wall_pixels(after);
    EXPECT_GT(far_crate_pixels(later), far * 7 / 10) << "the crate down the hall was caught: " << far << " then "
                                                     << far_crate_pixels(later);
    level.close();
}

TEST(ObjectEntitySeamsE2E, AGuardKilledByTheBlastFallsAwayFromIt)
{
    // Right of the frag's way, a step short of the far door where the frag drops and blows, below
    // the hall lamp.
    e2e::level_in_window level("seams_fall", [](const e2e::edited_demo& demo) {
        hall_with(demo, "entity \"guard\" 1.4 1 6.8 heading 180 name guard_near gun glock band 30 10 ai 1\n");
    });
    ASSERT_NO_FATAL_FAILURE(level.open());
    e2e::game_window& window = level.window;
    const e2e::picture before = settle_after_pickup(window, [](const e2e::picture& a, const e2e::picture& b) {
        const patch ua = uniform_in(a), ub = uniform_in(b);
        return ua.count > 0 && std::abs(ua.count - ub.count) <= ua.count / 10 && std::abs(ua.x - ub.x) < 2.0;
    });
    before.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_seams_fall_before.ppm");
    const patch body = uniform_in(before);
    ASSERT_GT(body.count, 150) << "the guard is not in view";
    const patch standing = head_near(before, body);
    ASSERT_GT(standing.count, 20) << "the guard's head is not in view";
    window.tap("g");
    // The blast is on the guard's left as the player sees it: the head goes down toward the right.
    e2e::picture after;
    const bool fell = window.wait_for(
        [&](const e2e::picture& p) {
            const patch h = head_near(p, body);
            return h.count > 10 && h.x > standing.x + 6.0 && h.y > standing.y + 6.0;
        },
        15000, &after);
    // A body at rest is no longer falling.
    e2e::picture lying;
    window.wait_until_still(5000, &lying);
    lying.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_seams_fall_after.ppm");
    const patch down = head_near(lying, body);
    EXPECT_TRUE(fell) << "head at " << standing.x << "," << standing.y << ", after at " << down.x << "," << down.y;
    // It stays down: the corpse keeps the last pose of the fall, lit like the body.
    EXPECT_GT(down.x, standing.x + 6.0);
    EXPECT_GT(down.y, standing.y + 6.0);
    EXPECT_GT(uniform_in(lying).count, body.count / 2) << "the corpse is not seen";
    level.close();
}
