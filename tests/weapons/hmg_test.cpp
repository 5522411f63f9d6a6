// The heavy machine gun on the gun harness: the belt it shows, the new belt 1750 ms into a
// reload, the muzzle toggle every heavy machine gun shares, the gun-held sound only for a lone
// local player, and the third-person moves that end at once.
#include <string>
#include <vector>

#include "gun_harness.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/player.h"
#include "weapons/family.h"
#include "weapons/hmg.h"

namespace {

using HeavyMachineGun = gun_harness;

std::vector<int32_t> belt(const gun* g)
{
    int32_t bones[14];
    const int32_t n = hmg_belt_bones(g, bones);
    return std::vector<int32_t>(bones, bones + n);
}

// The belt shows a cartridge a round from bone 13 down, at most 14.
TEST_F(HeavyMachineGun, TheBeltShowsTheRoundsLeft)
{
    hold(WT_HMG, 0);
    const struct {
        int32_t clip;
        std::vector<int32_t> bones;
    } rows[] = {
        {99, {13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {14, {13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {5, {13, 12, 11, 10, 9}},
        {1, {13}},
        {0, {}},
    };
    for (const auto& r : rows) {
        g->gun_set_clip_fraction(r.clip / 99.0f);
        ASSERT_EQ(g->gun_get_clip(), r.clip);
        EXPECT_EQ(belt(g), r.bones) << r.clip;
    }
    gun* glock = gun_alloc(WT_GLOCK, owner->head.handle, -1, false, -1);
    EXPECT_TRUE(belt(glock).empty()) << "another family shows no belt";
    gun_free(glock);
}

// Reloading from an empty belt shows nothing until 1750 ms into the reload, then the new belt.
TEST_F(HeavyMachineGun, TheNewBeltShowsFrom1750MsIntoAReload)
{
    hold(WT_HMG, 200, true);
    g->display_flags |= FPF_SHOWN;  // a shown gun without its model: the reload waits
    g->gun_set_clip_fraction(0.0f);
    frames(1);
    ASSERT_EQ(g->state, GUN_RELOADING) << "an empty belt reloads from idle";
    frames(174);
    EXPECT_TRUE(belt(g).empty()) << "1740 ms";
    frames(1);
    EXPECT_EQ(belt(g).size(), 14u) << "1750 ms";
    g->gun_set_state(GUN_IDLE, 0);
    g->gun_set_clip_fraction(3 / 99.0f);
    owner->ammo[AT_LARGE_ROUNDS] = 5;
    ASSERT_TRUE(g->gun_reload(0));
    EXPECT_EQ(belt(g).size(), 3u) << "the old belt first";
    frames(175);
    EXPECT_EQ(belt(g).size(), 8u) << "the belt and the reserve";
}

// Every round turns the muzzle of the first-person flash, over all heavy machine guns.
TEST_F(HeavyMachineGun, TheMuzzleToggleTurnsWithEveryRoundOfAnyGun)
{
    hold(WT_HMG, 200);
    gun* first = g;
    entity* second_owner = body({3, 0, 0});
    second_owner->head.mesh = &hand;
    gun* second = gun_alloc(WT_HMG, second_owner->head.handle, -1, false, -1);
    second_owner->guns[0] = second_owner->current_gun = second;
    second->gun_draw();
    second->gun_process();
    std::vector<int32_t> toggles;
    int32_t rounds = 0;
    for (gun* shooter : {first, second, second, first}) {
        const int32_t before = shooter->gun_get_clip();
        ASSERT_TRUE(shooter->gun_fire_pressed(0));
        shooter->gun_process();
        rounds += before - shooter->gun_get_clip();
        toggles.push_back(hmg_muzzle_toggle());
        shooter->gun_set_state(GUN_IDLE, 0);
    }
    EXPECT_EQ(rounds, 4);
    EXPECT_EQ(toggles[1], 1 - toggles[0]);
    EXPECT_EQ(toggles[2], toggles[0]);
    EXPECT_EQ(toggles[3], toggles[1]);
    free_guns(second_owner);
}

// "Casing Run" is the gun-held sound with one local player; a split-screen match has none.
TEST_F(HeavyMachineGun, TheGunHeldSoundOnlyForALoneLocalPlayer)
{
    listen({"Casing Run", "HMG2 Loop", "HMG2 Release"});
    hold(WT_HMG, 200, true);
    fpgun* fp = g->gun_get_fp_part();
    const int32_t saved = Local_player_count;
    const struct {
        bool match;
        int32_t local_players;
        bool sound;
    } rows[] = {{false, 1, true}, {false, 2, true}, {true, 1, true}, {true, 2, false}};
    for (const auto& r : rows) {
        Multiplayer_active = r.match;
        Local_player_count = r.local_players;
        EXPECT_EQ(fp->gun_get_loop_sound(), r.sound ? foley_find("Casing Run") : -1)
            << r.match << " " << r.local_players;
    }
    Local_player_count = saved;
    Multiplayer_active = 0;
}

// "HMG2 Loop" runs while the trigger is held, "HMG2 Release" follows, and a tap lasts 600 ms.
TEST_F(HeavyMachineGun, LoopWhileHeldReleaseAfter)
{
    listen({"HMG2 Loop", "HMG2 Release"}, 2.0f);
    hold(WT_HMG, 200, true);
    play(std::string(100, '#').c_str());
    EXPECT_EQ(plays_of("HMG2 Loop"), 1) << "still playing: not started again";
    play(".");
    EXPECT_EQ(played(), (std::vector<std::string>{"HMG2 Loop", "HMG2 Release"}));
    EXPECT_EQ(g->gun_get_clip(), 92);
    EXPECT_EQ(g->gun_get_offhand_delay(), 400);
}

// A third-person gun ends its draw and off-hand wait in the same update, with no body action.
TEST_F(HeavyMachineGun, ThirdPersonMovesEndAtOnce)
{
    hold(WT_HMG, 10);
    EXPECT_TRUE(g->gun_begin_offhand_throw());
    EXPECT_EQ(g->state, GUN_OFFHAND_WAIT);
    frames(1);
    EXPECT_EQ(g->state, GUN_IDLE);
    EXPECT_EQ(g->gun_holster(), 0);
    g->gun_set_state(GUN_PUT_AWAY, 0);
    g->gun_draw();
    EXPECT_EQ(g->state, GUN_DRAWING);
    frames(1);
    EXPECT_EQ(g->state, GUN_IDLE);
    EXPECT_STREQ(g->gun_get_name(), "hmg");
}

}  // namespace
