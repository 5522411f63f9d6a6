// The glock on the gun harness: its fire rhythm, cone, reloads, empty presses, the pistol whip
// and the state table; its pool and preload list.
#include <cmath>
#include <string>
#include <vector>

#include "gun_harness.h"
#include "player_weapons/cheat.h"
#include "player_weapons/fpgun.h"
#include "weapons/family.h"
#include "weapons/glock.h"
#include "weapons/hand_held.h"

namespace {

using GlockFamily = gun_harness;

// A held control fires once; a new press fires only after the 20 ms re-fire delay (two frames
// of 10 ms after the release), and then at once if the control is still down.
TEST_F(GlockFamily, OneShotAPressAfterTheReFireDelay)
{
    const struct {
        const char* script;
        const char* clips;
    } rows[] = {
        {"##########", "15 15 15 15 15 15 15 15 15 15 "},
        {"#.#", "15 15 15 "},
        {"#..#", "15 15 15 14 "},
        {"#.##", "15 15 15 14 "},
        {"#..#..#..#", "15 15 15 14 14 14 13 13 13 12 "},
    };
    for (const auto& r : rows) {
        hold(WT_GLOCK, 50);
        EXPECT_EQ(play(r.script), r.clips) << r.script;
        free_guns(owner);
        owner = nullptr;
    }
}

// Eight quick shots open a player's cone from exact to its widest; the cone stays open while
// the control is held, and closes in five seconds with the control up.
TEST_F(GlockFamily, ThePlayersConeOpensWithQuickShotsAndClosesWhileUp)
{
    hold(WT_GLOCK, 50, true);
    EXPECT_FLOAT_EQ(glock_spread_cos(g), 1.0f);
    const float range = 1.0f - glock_widest_cos();
    float last = 1.0f;
    for (int shot = 0; shot < 8; ++shot) {
        play("#..");
        EXPECT_LT(glock_spread_cos(g), last) << "shot " << shot;
        last = glock_spread_cos(g);
    }
    EXPECT_NEAR(last, glock_widest_cos(), range * 0.05f) << "eight quick shots open the cone nearly all the way";
    play("#..#");
    EXPECT_FLOAT_EQ(glock_spread_cos(g), glock_widest_cos()) << "and no further than the widest";
    const float widest = glock_spread_cos(g);
    play("#####");  // no recovery while the control that fired is still down
    EXPECT_FLOAT_EQ(glock_spread_cos(g), widest);
    play(std::string(250, '.').c_str());
    EXPECT_NEAR(glock_spread_cos(g), widest + range * 0.5f, range * 0.02f) << "half closed after 2.5 s";
    play(std::string(300, '.').c_str());  // float steps near 1 fall a little short of 5 s
    EXPECT_FLOAT_EQ(glock_spread_cos(g), 1.0f);
}

// The clip and reserve at the end of a reload, for a player and an AI, with and without the
// unlimited-ammunition cheat.
TEST_F(GlockFamily, ReloadMovesRoundsByOwner)
{
    const struct {
        int32_t clip, reserve;
        bool player, cheat;
        int32_t clip_after, reserve_after;
    } rows[] = {
        {3, 5, true, false, 8, 0},    {3, 40, true, false, 16, 27}, {0, 16, true, false, 16, 0},
        {3, 40, true, true, 16, 43},  {3, 40, false, false, 16, 43}, {3, 5, false, false, 8, 0},
    };
    for (const auto& r : rows) {
        hold(WT_GLOCK, r.reserve, r.player);
        Cheats[CHEAT_UNLIMITED_AMMO]->active = r.cheat;
        g->gun_set_clip_fraction(r.clip / 16.0f);
        EXPECT_TRUE(g->gun_reload(0));
        EXPECT_EQ(g->state, GUN_RELOADING);
        frames(2);  // the body's reload action is not playing: the reload ends
        EXPECT_EQ(g->state, GUN_IDLE);
        EXPECT_EQ(g->gun_get_clip(), r.clip_after) << r.clip << "/" << r.reserve;
        EXPECT_EQ(g->gun_get_reserve(), r.reserve_after) << r.clip << "/" << r.reserve;
        Cheats[CHEAT_UNLIMITED_AMMO]->active = 0;
        free_guns(owner);
        if (Main_player != nullptr) player_delete(Main_player);
        Main_player = nullptr;
        owner = nullptr;
    }
}

TEST_F(GlockFamily, FullClipOrEmptyReserveRefusesAReloadAndAnEmptyClipReloadsItself)
{
    hold(WT_GLOCK, 0);
    EXPECT_FALSE(g->gun_reload(0)) << "a full clip";
    g->gun_set_clip_fraction(0.5f);
    EXPECT_FALSE(g->gun_reload(0)) << "no reserve";
    g->gun_set_clip_fraction(0.0f);
    owner->ammo[AT_SMALL_ROUNDS] = 20;
    frames(1);
    EXPECT_EQ(g->state, GUN_RELOADING) << "an empty clip with reserve left";
    frames(1);
    EXPECT_EQ(g->gun_get_clip(), 16);
    EXPECT_EQ(g->gun_get_reserve(), 20) << "an AI character keeps its reserve";
}

// Out of rounds, a player's press is refused; an AI's enters firing and no shot comes.
TEST_F(GlockFamily, AnEmptyGunRefusesThePlayersPress)
{
    hold(WT_GLOCK, 0, true);
    g->gun_set_clip_fraction(0.0f);
    EXPECT_FALSE(g->gun_fire_pressed(0));
    EXPECT_EQ(g->state, GUN_IDLE);
    free_guns(owner);
    player_delete(Main_player);
    Main_player = nullptr;
    hold(WT_GLOCK, 0);
    g->gun_set_clip_fraction(0.0f);
    EXPECT_TRUE(g->gun_fire_pressed(0));
    EXPECT_EQ(g->state, GUN_FIRING);
    frames(1);
    EXPECT_EQ(g->gun_get_clip(), 0);
    EXPECT_FALSE(glock_gun_flags(g) & GF_MUZZLE_FLASH);
}

// The secondary control cancels a reload without moving rounds and whips: the strike lands at
// 400 ms, the gun is idle again at 1000 ms, and the primary press is refused meanwhile.
TEST_F(GlockFamily, PistolWhipCancelsAReloadAndEndsAfterASecond)
{
    hold(WT_GLOCK, 30);
    g->gun_set_clip_fraction(0.25f);
    ASSERT_TRUE(g->gun_reload(0));
    EXPECT_TRUE(g->gun_fire_pressed(1));
    EXPECT_EQ(g->state, GUN_FIRING);
    EXPECT_EQ(g->gun_get_clip(), 4);
    EXPECT_EQ(g->gun_get_reserve(), 30);
    EXPECT_FALSE(glock_gun_flags(g) & GF_PRIMARY_FIRE);
    EXPECT_TRUE(g->gun_fire_released(1)) << "the whip reports itself running";
    EXPECT_FALSE(g->gun_fire_released(0));
    frames(98);
    EXPECT_EQ(g->state, GUN_FIRING);
    EXPECT_FALSE(g->gun_fire_pressed(0));
    frames(3);
    EXPECT_EQ(g->state, GUN_IDLE);
    EXPECT_EQ(g->gun_get_clip(), 4);
}

// The state table's draw, holster and off-hand moves for a gun seen in third person.
TEST_F(GlockFamily, StateTable)
{
    hold(WT_GLOCK, 10);
    EXPECT_EQ(g->state, GUN_IDLE) << "drawn";
    g->gun_draw();
    EXPECT_EQ(g->state, GUN_IDLE) << "draw only from put away";
    EXPECT_TRUE(g->gun_begin_offhand_throw());
    EXPECT_EQ(g->state, GUN_OFFHAND_WAIT);
    EXPECT_FALSE(g->gun_begin_offhand_throw());
    EXPECT_EQ(g->gun_holster(), -1) << "holster only from idle";
    frames(1);
    EXPECT_EQ(g->state, GUN_IDLE);
    EXPECT_EQ(g->gun_holster(), 0);
    EXPECT_EQ(g->state, GUN_HOLSTERING);
    frames(3);
    EXPECT_EQ(g->state, GUN_HOLSTERING) << "in third person the holster waits for its caller";
    g->gun_set_state(GUN_PUT_AWAY, 0);
    g->gun_draw();
    EXPECT_EQ(g->state, GUN_DRAWING);
}

// The fire-once of the AI releases the trigger itself after the shot.
TEST_F(GlockFamily, FireOnceReleasesAfterTheShot)
{
    hold(WT_GLOCK, 10);
    EXPECT_EQ(g->gun_fire_once(1, 0), -1);
    EXPECT_EQ(g->gun_fire_once(0, 0), 0);
    frames(1);
    EXPECT_EQ(g->gun_get_clip(), 15);
    EXPECT_EQ(g->state, GUN_IDLE);
    EXPECT_FALSE(glock_gun_flags(g) & GF_AUTO_RELEASE);
}

// The muzzle flash belongs to the render frame of the shot only.
TEST_F(GlockFamily, FlashOnlyInTheShotsFrame)
{
    hold(WT_GLOCK, 10);
    play("#");
    EXPECT_TRUE(glock_gun_flags(g) & GF_MUZZLE_FLASH);
    play("#");
    EXPECT_FALSE(glock_gun_flags(g) & GF_MUZZLE_FLASH);
}

TEST_F(GlockFamily, RoundsFillTheClipFirstAndTheReserveIsCapped)
{
    hold(WT_GLOCK, 250);
    g->gun_set_clip_fraction(10 / 16.0f);
    g->gun_add_rounds(4);
    EXPECT_EQ(g->gun_get_clip(), 14);
    g->gun_add_rounds(5);
    EXPECT_EQ(g->gun_get_clip(), 16);
    EXPECT_EQ(g->gun_get_reserve(), 253);
    g->gun_add_reserve(10);
    EXPECT_EQ(g->gun_get_reserve(), 256);
    EXPECT_EQ(g->gun_get_total_ammo(), 272);
}

// Without a body to hold it, a third-person glock does not shoot, and the clip is kept.
TEST_F(GlockFamily, NoBodyNoShot)
{
    hold(WT_GLOCK, 10);
    owner->head.mesh = nullptr;
    play("#");
    EXPECT_EQ(g->gun_get_clip(), 16);
}

TEST(FamilyPool, SixtyFourGlocksAndForeignPointersIgnored)
{
    weapon_init();
    std::vector<gun*> taken;
    for (int i = 0; i < 64; ++i) taken.push_back(glock_alloc(false));
    EXPECT_EQ(glock_pool_used(), 64);
    EXPECT_EQ(glock_alloc(false), nullptr) << "the 65th";
    gun* foreign = gun_alloc(WT_HMG, 0, 0, false, -1);
    glock_free(foreign);
    EXPECT_EQ(glock_pool_used(), 64);
    glock_free(taken[7]);
    glock_free(taken[7]);
    EXPECT_EQ(glock_pool_used(), 63);
    gun* again = glock_alloc(false);
    EXPECT_EQ(again, taken[7]);
    EXPECT_EQ(again->state, GUN_PUT_AWAY);
    EXPECT_EQ(again->gun_get_clip(), 16);
    EXPECT_EQ(again->instance_flags, 13u);
    for (gun* g : taken) glock_free(g);
    gun_free(foreign);
    EXPECT_EQ(glock_pool_used(), 0);
}

TEST(FamilyPool, GlockListsItsFirstPersonFiles)
{
    fp_file_list list;
    ASSERT_TRUE(glock_list_fp_files(&list));
    const struct {
        const char* name;
        int32_t kind;
    } rows[] = {{"fp_glock.zqc", FP_FILE_CHARACTER},
                {"fp_arm_2.zqc", FP_FILE_CHARACTER},
                {"fp_glock_kcm.peg", FP_FILE_PEG},
                {"muzzleflash01.tga", FP_FILE_BITMAP},
                {"fp_arm_2_kcm.peg", FP_FILE_PEG}};
    for (const auto& r : rows) {
        const fp_file_entry* e = hash_table_get(&list.set, r.name);
        ASSERT_NE(e, nullptr) << r.name;
        EXPECT_EQ(e->kind, r.kind) << r.name;
    }
}

}  // namespace
