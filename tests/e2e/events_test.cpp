// Level events as a player meets them in the running game: a teleport from the level's start
// trigger puts the view in the store, hiding the hall leaves it undrawn, and the scripting
// gallery, which places and signals every event type, plays on and ends cleanly.
#include "level_window.h"
#include "outside.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// The demo walls' colours: the hall's red, the store's green.
bool hall_red(int r, int g, int b) { return r > g + 40 && r > b + 40; }
bool store_green(int r, int g, int b) { return g > r + 40 && g > b + 40; }

// The middle of the view, clear of the HUD along its edges.
template <typename Match>
double share(const e2e::picture& p, Match match) {
    const int x = p.width / 8, y = p.height / 8, w = p.width * 3 / 4, h = p.height * 3 / 4;
    return double(p.count(x, y, w, h, match)) / (double(w) * h);
}

std::string demo_with(const std::string& lines) {
    return e2e::read_file(ZQ2_SOURCE_DIR "/demo/levels/demo.txt") + "\n" + lines;
}

void save(const e2e::picture& p, const char* label) {
    p.save_ppm(std::filesystem::temp_directory_path() / (std::string("zq2_e2e_events_") + label + ".ppm"));
}

}  // namespace

TEST(EventsTest, ATeleportLinkedToThePlayerFromTheLevelStartMovesTheView) {
    e2e::level_in_window level("events_teleport", [](const e2e::edited_demo& demo) {
        demo.set("levels/demo.txt",
                 demo_with("trigger t_to_store sphere 0 1 -6 radius 1 flags level_start max 1 links e_to_store\n"
                           "event e_to_store Teleport 0 0.1 21 heading 0 links player\n"));
    });
    level.open();
    const e2e::picture view = level.window.grab();
    save(view, "teleport");
    // The start looks down the red hall; the teleported player faces the store's green back wall.
    EXPECT_GT(share(view, store_green), 0.2);
    EXPECT_LT(share(view, hall_red), 0.05);
    level.close();
}

TEST(EventsTest, HidingTheHallLeavesItUndrawn) {
    e2e::level_in_window level("events_hide_room", [](const e2e::edited_demo& demo) {
        demo.set("levels/demo.txt",
                 demo_with("trigger t_hide sphere 0 1 -6 radius 1 flags level_start max 1 links e_hide\n"
                           "event e_hide Hide_Room 0 1 0 delay 20\n"));
    });
    level.open();
    const e2e::picture before = level.window.grab();
    save(before, "hall_shown");
    ASSERT_GT(share(before, hall_red), 0.05) << "the hall is drawn before its room is hidden";
    e2e::picture after;
    EXPECT_TRUE(level.window.wait_for([](const e2e::picture& p) { return share(p, hall_red) < 0.005; }, 120000, &after))
        << share(after, hall_red);
    save(after, "hall_hidden");
    level.close();
}

TEST(EventsTest, TheScriptingGalleryPlaysTwentySecondsAndEndsCleanly) {
    e2e::level_in_window level("events_gallery", "level scripting_gallery\n");
    level.open();
    // Its countdown, started with the rest as the level begins, shows the game's own time.
    e2e::picture shown = level.window.grab();
    save(shown, "gallery");
    EXPECT_TRUE(e2e::wait_level_time(level.window, 200, 240000)) << level.game.err();
    level.close();
}
