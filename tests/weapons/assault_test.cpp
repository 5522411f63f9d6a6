// The assault rifle on the gun harness: the latched three-round burst of the primary, the
// automatic fire of the secondary and its 100 ms minimum, the cone only automatic fire opens,
// AI tracing and the class's tracers, the fire and release sounds.
#include <cmath>
#include <string>
#include <vector>

#include "gun_harness.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/multi.h"
#include "player_weapons/fpgun.h"
#include "weapons/assault.h"
#include "weapons/family.h"

namespace {

constexpr float DEG = 3.14159265f / 180.0f;

struct AssaultRifle : gun_harness {
    // The milliseconds, from the script's first frame, of each round fired under it.
    std::vector<int32_t> round_times(const std::string& script)
    {
        std::vector<int32_t> at;
        int32_t i = 0;
        for (const char c : script) {
            down[0] = c == '#';
            down[1] = c == 's';
            const int32_t before = g->gun_get_clip();
            frame(true);
            if (g->gun_get_clip() < before) at.push_back(i * frame_ms);
            ++i;
        }
        down[0] = down[1] = false;
        return at;
    }
    void drop()
    {
        free_guns(owner);
        owner = nullptr;
        traced.clear();
        tracers.clear();
        sounds.clear();
        if (Main_player != nullptr) player_delete(Main_player);
        Main_player = nullptr;
    }
};

// One primary press fires exactly three rounds, 150 ms apart, and a held control no second
// burst; a release and a new press fire the next.
TEST_F(AssaultRifle, APrimaryPressFiresOneBurstOfThree)
{
    hold(WT_ASSAULT, 100);
    EXPECT_EQ(g->gun_get_clip(), 48);
    EXPECT_EQ(round_times(std::string(100, '#')), (std::vector<int32_t>{0, 150, 300}));
    EXPECT_EQ(g->state, GUN_IDLE) << "the burst ends at 400 ms";
    EXPECT_EQ(round_times("." + std::string(60, '#')), (std::vector<int32_t>{10, 160, 310}));
    EXPECT_EQ(g->gun_get_clip(), 42);
}

// A secondary tap fires one round and the firing lasts 100 ms; a held secondary fires every
// 150 ms until the first frame after the release.
TEST_F(AssaultRifle, TheSecondaryFiresWhileHeldAtLeast100Ms)
{
    hold(WT_ASSAULT, 100);
    int32_t firing = 0;
    for (const char c : std::string("s") + std::string(30, '.')) {
        down[1] = c == 's';
        frame(true);
        firing += g->state == GUN_FIRING;
    }
    EXPECT_EQ(firing * frame_ms, 100);
    EXPECT_EQ(g->gun_get_clip(), 47);
    EXPECT_EQ(round_times(std::string(50, 's') + ".."), (std::vector<int32_t>{0, 150, 300, 450}));
    EXPECT_EQ(g->state, GUN_IDLE);
    EXPECT_EQ(g->gun_fire_once(1, 0), -1) << "the AI fires bursts only";
}

// Two seconds of automatic fire open a player's cone to the widest, one second at rest closes it;
// a burst never opens it. Single player 0.5 to 3 degrees, a match 0.5 to 2.
TEST_F(AssaultRifle, OnlyAutomaticFireOpensTheCone)
{
    for (const bool match : {false, true}) {
        Multi_start_pending = match;
        weapon_level_reset();
        Multi_start_pending = 0;
        hold(WT_ASSAULT, 180, true);
        Multiplayer_active = match;
        const float narrow = std::cos(0.5f * DEG), wide = std::cos((match ? 2.0f : 3.0f) * DEG);
        EXPECT_NEAR(assault_widest_cos(), wide, 1e-6f) << match;
        EXPECT_FLOAT_EQ(assault_spread_cos(g), narrow) << match;
        round_times(std::string(45, '#'));
        EXPECT_FLOAT_EQ(assault_spread_cos(g), narrow) << "a burst: " << match;
        round_times(std::string(5, '.') + std::string(100, 's'));
        EXPECT_NEAR(assault_spread_cos(g), (narrow + wide) / 2, (narrow - wide) * 0.03f) << "1 s: " << match;
        round_times(std::string(101, 's'));
        EXPECT_FLOAT_EQ(assault_spread_cos(g), wide) << "2 s: " << match;
        round_times(std::string(101, '.'));
        EXPECT_FLOAT_EQ(assault_spread_cos(g), narrow) << "1 s at rest: " << match;
        Multiplayer_active = 0;
        drop();
    }
    weapon_level_reset();
}

// An AI holder's rounds alternate from its first: no bullet, a bullet, and so on across bursts;
// every fifth third-person round of the class launches a tracer.
TEST_F(AssaultRifle, AIBulletsOnEverySecondRoundAndATracerEveryFifth)
{
    hold(WT_ASSAULT, 100);
    const int32_t start = frame_count;
    round_times(std::string(45, '#') + "." + std::string(45, '#'));  // two bursts: six rounds
    std::vector<int32_t> bullets;
    for (int32_t f : traced) bullets.push_back((f - start - 1) * frame_ms);
    EXPECT_EQ(bullets, (std::vector<int32_t>{150, 460, 760}));  // the 2nd, 4th and 6th rounds
    EXPECT_EQ(tracers.size(), 1u);
    round_times(std::string(60, 's'));  // four more: ten of the class
    EXPECT_EQ(traced.size(), 5u);
    EXPECT_EQ(tracers.size(), 2u);
}

// A player's rounds are all bullets and no tracers; the fire sound starts once a firing and the
// release sound ends each, also when the clip runs dry in a burst. An AI's rifle plays its own
// fire sound and no release.
TEST_F(AssaultRifle, OneFireSoundAFiringAndAReleaseAtItsEnd)
{
    listen({"Assault Fire", "Assault Fire 2", "Assault Release"}, 1.0f);
    hold(WT_ASSAULT, 100, true);
    g->display_flags |= FPF_SHOWN;
    round_times(std::string(50, '#') + "." + std::string(40, 's') + ".");
    EXPECT_EQ(traced.size(), 6u);
    EXPECT_TRUE(tracers.empty());
    EXPECT_EQ(played(), (std::vector<std::string>{"Assault Fire", "Assault Release", "Assault Fire",
                                                  "Assault Release"}));
    g->gun_set_clip_fraction(2.0f / 48.0f);
    sounds.clear();
    EXPECT_EQ(round_times(std::string(50, '#')), (std::vector<int32_t>{0, 150}));
    EXPECT_EQ(played(), (std::vector<std::string>{"Assault Fire", "Assault Release"})) << "dry in the burst";
    drop();
    hold(WT_ASSAULT, 100);
    round_times(std::string(50, '#'));
    EXPECT_EQ(played(), (std::vector<std::string>{"Assault Fire 2"}));
}

// A burst that empties the clip leaves no timer behind: after the reload the secondary fires
// for as long as it is held.
TEST_F(AssaultRifle, AutomaticFireAfterABurstRanDry)
{
    hold(WT_ASSAULT, 100);
    g->gun_set_clip_fraction(2.0f / 48.0f);
    EXPECT_EQ(round_times(std::string(20, '#') + ".."), (std::vector<int32_t>{0, 150}));
    EXPECT_EQ(g->gun_get_clip(), 48) << "the idle update reloaded it";
    EXPECT_EQ(round_times(std::string(80, 's')).size(), 6u);
}

}  // namespace
