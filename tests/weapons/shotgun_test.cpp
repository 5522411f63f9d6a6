// The shotgun on the gun harness: the two rhythms and what a release during the wait does, the
// pellets by holder, damage by distance and the phosphor burning, the two clips and their
// rounds, the casing times and the empty presses.
#include <cmath>
#include <set>
#include <string>
#include <tuple>

#include "core/localize.h"
#include "entities/combat.h"
#include "entities/entity_class.h"
#include "entities/entity_death.h"
#include "gun_harness.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/hitscan.h"
#include "weapons/family.h"
#include "weapons/hand_held.h"
#include "weapons/shotgun.h"

namespace {

struct Shotgun : gun_harness {
    void TearDown() override
    {
        Show_bullet_rays = false;
        Reduced_gore = 0;
        gun_harness::TearDown();
    }
    void drop_player()
    {
        free_guns(owner);
        if (Main_player != nullptr) player_delete(Main_player);
        Main_player = nullptr;
        owner = nullptr;
        traced.clear();
    }
    entity_class humanoid{};
    void SetUp() override
    {
        gun_harness::SetUp();
        humanoid.flags = ECF_HUMANOID;
        entity_burning_level_init();
    }
    // The holder moved into a lane of its own, never missing along +z, and a target whose
    // centre, where the hit lands, is d units ahead (bodies of earlier rows stay in the scene,
    // out of the lane).
    entity* in_lane(float x, float d)
    {
        owner->head.position = {x, 0.0f, 0.0f};
        owner->eye_position = owner->head.position;
        owner->entity_flags |= EF_NEVER_MISSES;
        entity* target = body({x, 0.0f, d}, 1000.0f);
        target->max_life[0] = 1000.0f;
        return target;
    }
    // A shotgun with both reserves.
    gun* armed(bool player)
    {
        hold(WT_SHOTGUN, 40, player);
        owner->ammo[AT_PHOSPHOR_SHELLS] = 10;
        return g;
    }
};

// Held, the primary fires every 300 ms and the secondary every 1400 ms; a release during the
// wait lets it run out and returns to idle without another shot.
TEST_F(Shotgun, RhythmsAndReleaseDuringTheWait)
{
    const struct {
        char key;
        int32_t wait_frames;
    } rows[] = {{'#', 30}, {'s', 140}};
    for (const auto& r : rows) {
        armed(true);
        play(std::string(r.wait_frames * 2 + 1, r.key).c_str());
        ASSERT_EQ(traced.size(), 3u) << r.key;
        EXPECT_EQ(traced[1] - traced[0], r.wait_frames) << r.key;
        EXPECT_EQ(traced[2] - traced[1], r.wait_frames) << r.key;
        drop_player();
        armed(true);
        play(std::string(1, r.key).c_str());
        play(std::string(r.wait_frames - 2, '.').c_str());
        EXPECT_EQ(g->state, GUN_FIRING) << "the wait still runs";
        play("...");
        EXPECT_EQ(g->state, GUN_IDLE) << r.key;
        EXPECT_EQ(traced.size(), 1u) << r.key;
        drop_player();
    }
}

// Each clip is fired from by its own control; an empty primary clip reloads from idle.
TEST_F(Shotgun, TwoClipsAndTheEmptyClipReloads)
{
    armed(false);
    play("#");
    EXPECT_EQ(g->gun_get_clip(), 7);
    EXPECT_EQ(g->gun_get_second_clip(), 8);
    play(std::string(30, '.').c_str());
    play("s");
    EXPECT_EQ(g->gun_get_second_clip(), 7);
    play(std::string(140, '.').c_str());
    g->gun_set_clip_fraction(1 / 8.0f);
    play("#");
    play(std::string(33, '.').c_str());
    EXPECT_EQ(g->gun_get_clip(), 8) << "emptied, then reloaded from the reserve";
    EXPECT_EQ(g->gun_get_reserve(), 40) << "an AI keeps its reserve";
    // One reload refills both clips.
    g->gun_set_clip_fraction(2 / 8.0f);
    g->gun_set_alt_clip_fraction(3 / 8.0f);
    ASSERT_TRUE(g->gun_reload(0));
    frames(2);
    EXPECT_EQ(g->gun_get_clip(), 8);
    EXPECT_EQ(g->gun_get_second_clip(), 8);
}

// A player's shot is three pellets, each its own direction; anyone else's is one.
TEST_F(Shotgun, PelletsByHolder)
{
    Show_bullet_rays = true;
    for (bool player : {true, false}) {
        armed(player);
        const int32_t before = Shot_ray_next;
        play("#");
        const int32_t pellets = (Shot_ray_next - before + SHOT_RAY_SLOTS) % SHOT_RAY_SLOTS;
        EXPECT_EQ(pellets, player ? 3 : 1);
        EXPECT_EQ(traced.size(), 1u) << "the shot counts once";
        if (player) {
            std::set<std::tuple<float, float, float>> ends;
            for (int32_t i = 0; i < 3; ++i) {
                const shot_ray& r = Shot_rays[(before + i) % SHOT_RAY_SLOTS];
                ends.insert({r.end.x, r.end.y, r.end.z});
            }
            EXPECT_EQ(ends.size(), 3u) << "three directions";
        }
        drop_player();
    }
}

// Damage by distance from the shooter: 35 near for a player in single player, 20 for others,
// 10 from 15 units on, linear between.
TEST_F(Shotgun, DamageByDistance)
{
    const struct {
        float d;
        bool player;
        float damage;
    } rows[] = {{2.0f, true, 35.0f},  {8.5f, true, 22.5f}, {15.0f, true, 10.0f}, {20.0f, true, 10.0f},
                {2.0f, false, 20.0f}, {8.5f, false, 15.0f}, {15.0f, false, 10.0f}};
    for (const auto& r : rows) EXPECT_FLOAT_EQ(shot_shell_damage(r.d, r.player), r.damage) << r.d;
    // Real shots of an AI that never misses.
    const struct {
        bool player;
        float d;
        float lost;
    } shots[] = {{false, 2.0f, 20.0f}, {false, 8.5f, 15.0f}, {false, 20.0f, 10.0f}};
    float lane = 0.0f;
    for (const auto& s : shots) {
        armed(s.player);
        entity* target = in_lane(lane += 5.0f, s.d);
        play("#");
        EXPECT_NEAR(1000.0f - target->head.life, s.lost, 0.01f) << s.player << " at " << s.d;
        drop_player();
    }
}

// A phosphor pellet sets a character on fire from under 8 units, not from farther, and never
// with reduced gore or in German.
TEST_F(Shotgun, PhosphorBurnsUpClose)
{
    const struct {
        float d;
        int gentle;  // 1 reduced gore, 2 German
        bool burns;
    } rows[] = {{7.9f, 0, true}, {8.0f, 0, false}, {7.9f, 1, false}, {7.9f, 2, false}};
    float lane = 0.0f;
    for (const auto& r : rows) {
        lang_set(r.gentle == 2 ? LANG_GERMAN : LANG_ENGLISH);  // German brings reduced gore
        if (r.gentle == 1) Reduced_gore = 1;
        armed(false);
        entity* target = in_lane(lane += 5.0f, r.d);
        target->cls = &humanoid;
        play("s");
        EXPECT_EQ(entity_is_burning(target), r.burns) << r.d << " gentle " << r.gentle;
        drop_player();
    }
    lang_set(LANG_ENGLISH);
}

// Rounds of the second ammunition fill the second clip first; the rest goes to the capped reserve.
TEST_F(Shotgun, AltRoundsFillTheSecondClipThenTheReserve)
{
    armed(true);
    const int32_t cap = g->gun_get_alt_max_reserve();
    ASSERT_GT(cap, 8);
    g->gun_set_alt_clip_fraction(5 / 8.0f);
    owner->ammo[AT_PHOSPHOR_SHELLS] = 0;
    g->gun_add_alt_rounds(10);
    EXPECT_EQ(g->gun_get_second_clip(), 8);
    EXPECT_EQ(g->gun_get_alt_reserve(), 7);
    owner->ammo[AT_PHOSPHOR_SHELLS] = cap - 2;
    g->gun_add_alt_rounds(10);
    EXPECT_EQ(g->gun_get_alt_reserve(), cap) << "capped";
    g->gun_fill_ammo();
    EXPECT_EQ(g->gun_get_clip(), 8);
    EXPECT_EQ(g->gun_get_reserve(), g->gun_get_max_reserve());
}

// The primary's casing leaves with the shot, the secondary's 660 ms later.
TEST_F(Shotgun, CasingTimes)
{
    armed(true);
    g->display_flags |= FPF_SHOWN;
    play("#");
    EXPECT_FALSE(shotgun_casing_pending(g));
    play(std::string(30, '.').c_str());
    play("s");
    EXPECT_TRUE(shotgun_casing_pending(g));
    play(std::string(65, '.').c_str());
    EXPECT_TRUE(shotgun_casing_pending(g)) << "650 ms";
    play(".");
    EXPECT_FALSE(shotgun_casing_pending(g)) << "660 ms";
}

// Without phosphor shells the secondary beeps and the gun stays idle with its shells.
TEST_F(Shotgun, SecondaryWithOnlyShellsBeeps)
{
    listen({"Negative Beep"});
    hold(WT_SHOTGUN, 40, true);
    g->gun_set_alt_clip_fraction(0.0f);
    owner->ammo[AT_PHOSPHOR_SHELLS] = 0;
    play("s");
    EXPECT_EQ(g->state, GUN_IDLE);
    EXPECT_EQ(g->gun_get_clip(), 8);
    EXPECT_EQ(plays_of("Negative Beep"), 1);
    EXPECT_FALSE(g->gun_is_firing(1));
}

}  // namespace
