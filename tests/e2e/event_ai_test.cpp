// The demo's barracks as a player meets it, from outside: standing just inside its door, the
// player sees the guards walk their beat (a Follow_Waypoints order from the level start) and more
// come out from behind the bunks' partition at its far end, where a respawner makes them out of
// the player's sight.
#include "edited_demo.h"
#include "level_window.h"
#include "outside.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

using namespace e2e;

// The demo with the player starting inside the barracks door, looking down the room.
void start_at_the_barracks(const edited_demo& demo)
{
    std::string level = read_file(demo.source / "levels/demo.txt");
    level = std::regex_replace(level, std::regex("\nstart [^\n]*"), "\nstart 3 0.1 12 heading 90");
    demo.set("levels/demo.txt", level);
}

// The guards' uniform: olive, green above red and blue.
bool uniform(int r, int g, int b) { return g > 40 && g > r + 8 && g > b + 20; }

// Where the beat runs in the view: straight ahead, the guards nearing and leaving the door.
int uniform_on_the_beat(const picture& p)
{
    return p.count(p.width * 2 / 5, p.height / 3, p.width / 5, p.height / 2, uniform);
}

// Where the gap beside the bunks' partition shows, at the far right corner of the barracks.
int uniform_at_the_bunks(const picture& p)
{
    return p.count(p.width * 60 / 100, p.height * 42 / 100, p.width / 10, p.height / 5, uniform);
}

void keep(const picture& p, const char* name)
{
    p.save_ppm(fs::temp_directory_path() / (std::string("zq2_e2e_barracks_") + name + ".ppm"));
}

}  // namespace

TEST(EventAiE2E, TheBarracksGuardsWalkTheirBeatAndMoreComeFromBehindTheBunks)
{
    level_in_window level("barracks", start_at_the_barracks);
    level.open();
    if (HasFatalFailure()) return;
    keep(level.window.grab(), "start");

    // A guard walking the beat along the view grows as it nears and shrinks as it goes.
    int least = 1 << 30, most = 0;
    picture walking;
    const bool walks = level.window.wait_for(
        [&](const picture& p) {
            const int n = uniform_on_the_beat(p);
            least = std::min(least, n);
            most = std::max(most, n);
            return least > 0 && most > least * 3 / 2 + 40;
        },
        GAME_STATE_MS, &walking);
    keep(walking, "walking");
    EXPECT_TRUE(walks) << "the guards stand still: " << least << " to " << most << " uniform pixels on the beat";

    // The respawner's guards are made behind the partition, out of sight, and come out to the beat.
    picture recruit;
    const bool comes = level.window.wait_for([](const picture& p) { return uniform_at_the_bunks(p) > 40; },
                                             GAME_STATE_MS, &recruit);
    keep(recruit, "recruit");
    EXPECT_TRUE(comes) << "no guard came from behind the bunks";
    level.close();
}
