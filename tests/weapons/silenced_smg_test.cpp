// The silenced submachine gun on the gun harness: the tap's minimum burst, the 75 ms rhythm with
// its catch-up, the traced rounds by holder, the cone, the release tail, the idle secondary and
// the silence of its firing.
#include <cmath>
#include <string>
#include <vector>

#include "entities/combat.h"
#include "entities/entity_class.h"
#include "entities/motion.h"
#include "entities/perception.h"
#include "gameplay/game_table.h"
#include "gun_harness.h"
#include "world/room.h"
#include "player_weapons/hitscan.h"
#include "weapons/family.h"
#include "weapons/hand_held.h"
#include "weapons/silenced_smg.h"

namespace {

struct SilencedSmg : gun_harness {
    std::vector<int32_t> round_frames;  // the frames a round left (the clip went down)
    int32_t bullets = 0;                // rounds traced as bullets

    void TearDown() override
    {
        Show_bullet_rays = false;
        gun_harness::TearDown();
    }
    // Frames with the trigger held ('#') or up ('.'), counting rounds and traced bullets.
    void run(char key, int n)
    {
        for (int i = 0; i < n; ++i) {
            const int32_t clip = g->gun_get_clip(), rays = Shot_ray_next;
            play(std::string(1, key).c_str());
            if (g->gun_get_clip() < clip) round_frames.push_back(frame_count);
            if (Shot_ray_next != rays) ++bullets;
        }
    }
};

// A tap fires for the 333 ms minimum: five rounds at 0, 75, 150, 225 and 300 ms.
TEST_F(SilencedSmg, ATapFiresTheMinimumBurst)
{
    hold(WT_SILENCED_SMG, 100, true);
    run('#', 1);
    run('.', 60);
    EXPECT_EQ(round_frames.size(), 5u);
    EXPECT_EQ(g->state, GUN_IDLE);
    EXPECT_EQ(g->gun_get_clip(), 59);
}

// Held, the clip empties at 75 ms a round on average (a late round's lateness comes off the next
// interval, at 10 ms frames), and the burst stops at once; a player traces every second round,
// anyone else every fourth.
TEST_F(SilencedSmg, TheRhythmCatchesUpAndTheTracedRoundsByHolder)
{
    Show_bullet_rays = true;
    const struct {
        bool player;
        int32_t traced;
    } rows[] = {{true, 32}, {false, 16}};
    for (const auto& r : rows) {
        hold(WT_SILENCED_SMG, 0, r.player);
        round_frames.clear();
        bullets = 0;
        run('#', 600);
        ASSERT_EQ(round_frames.size(), 64u) << r.player;
        EXPECT_EQ(bullets, r.traced) << r.player;
        const int32_t span = round_frames.back() - round_frames.front();
        EXPECT_NEAR(span, 63 * 7.5, 1.0) << "10 ms frames at 75 ms a round";
        EXPECT_EQ(g->state, GUN_IDLE) << "an empty clip ends the burst";
        free_guns(owner);
        if (Main_player != nullptr) player_delete(Main_player);
        Main_player = nullptr;
    }
}

// Two seconds of fire open a player's cone to its widest (2 degrees); a second of rest closes it.
TEST_F(SilencedSmg, TheConeOpensWhileFiringAndClosesAtRest)
{
    hold(WT_SILENCED_SMG, 200, true);
    EXPECT_FLOAT_EQ(silenced_smg_spread_cos(g), 1.0f);
    EXPECT_NEAR(std::acos(silenced_smg_widest_cos()) * 180.0f / 3.14159265f, 2.0f, 0.01f);
    run('#', 100);
    const float half = silenced_smg_spread_cos(g);
    EXPECT_NEAR(half, (1.0f + silenced_smg_widest_cos()) / 2.0f, 2e-5f) << "half way after 1 s";
    run('#', 105);  // float steps near 1 fall a little short of 2 s
    EXPECT_FLOAT_EQ(silenced_smg_spread_cos(g), silenced_smg_widest_cos());
    run('.', 102);
    EXPECT_FLOAT_EQ(silenced_smg_spread_cos(g), 1.0f);
}

// "SMG Release" follows a player's burst only; the secondary neither fires nor zooms.
TEST_F(SilencedSmg, TheReleaseTailIsAPlayersAndTheSecondaryDoesNothing)
{
    listen({"SMG Fire", "SMG Release"}, 0.05f);
    for (bool player : {true, false}) {
        hold(WT_SILENCED_SMG, 100, player);
        sounds.clear();
        run('#', 40);
        run('.', 10);
        EXPECT_GT(plays_of("SMG Fire"), 1) << player;
        EXPECT_EQ(plays_of("SMG Release"), player ? 1 : 0) << player;
        run('s', 20);
        EXPECT_EQ(g->state, GUN_IDLE);
        EXPECT_FALSE(g->gun_is_firing(1));
        free_guns(owner);
        if (Main_player != nullptr) player_delete(Main_player);
        Main_player = nullptr;
    }
    hold(WT_SILENCED_SMG, 100, true);
    const int32_t clip = g->gun_get_clip();
    run('s', 20);
    EXPECT_EQ(g->gun_get_clip(), clip);
}

// A release after 400 ms ends the burst at once.
TEST_F(SilencedSmg, AReleasePastTheMinimumStopsAtOnce)
{
    hold(WT_SILENCED_SMG, 100, true);
    run('#', 40);
    run('.', 1);
    EXPECT_EQ(g->state, GUN_IDLE);
}

// A guard behind the holder hears the shotgun fired but not the silenced gun.
TEST_F(SilencedSmg, FiringAlertsNoOneWhereTheShotgunIsHeard)
{
    entity_class guard{};
    guard.flags = ECF_WALK | ECF_HUMANOID | ECF_SENTIENT | ECF_HOLDS_WEAPONS;
    guard.max_vel.current = 4.0f;
    room->flags |= G_ROOM_DRAWN;
    const float weapon_fire = Game_table.alert_weapon_fire;
    Game_table.alert_weapon_fire = 1.0f;  // "$Weapon Fire:": the guard's whole hearing range
    for (int32_t type : {WT_SILENCED_SMG, WT_SHOTGUN}) {
        hold(type, 100, true);
        ai_alert_statics_reset();
        entity* listener = body({0.0f, 0.0f, -6.0f});
        listener->cls = &guard;
        listener->max_speed = 4.0f;
        listener->ai_mode = listener->ai_default_mode = AI_WAIT;
        listener->ai_target = -1;
        entity_motion_init(listener);
        ai_combat_init(listener);
        listener->ai.hearing_range = 40.0f;
        run('#', 30);
        run('.', 40);
        const object_handle heard = type == WT_SILENCED_SMG ? OBJ_HANDLE_NONE : owner->head.handle;
        EXPECT_EQ(listener->ai_target, heard) << (type == WT_SILENCED_SMG ? "the silenced gun was heard"
                                                                          : "the shotgun was not heard: the guard is deaf");
        free_guns(owner);
        player_delete(Main_player);
        Main_player = nullptr;
    }
    Game_table.alert_weapon_fire = weapon_fire;
}

}  // namespace
