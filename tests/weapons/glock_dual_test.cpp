// The dual pistols on the gun harness: each hand semi-automatic and on its own control, the
// reload of one hand or both and who takes rounds, the sides they are heard on, the pistol's
// clip carried into the right hand and back, and the put-away the first-person reload leaves.
#include <cmath>
#include <string>
#include <vector>

#include "gun_harness.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/multi.h"
#include "player_weapons/cheat.h"
#include "weapons/glock_dual.h"
#include "weapons/mp_dual.h"

namespace {

struct DualPistols : gun_harness {
    mp_dual_gun* dual() { return dynamic_cast<mp_dual_gun*>(g); }
    void set_clips(int32_t right, int32_t left)
    {
        dual()->clip = right;
        dual()->second_clip = left;
    }
    void drop()
    {
        free_guns(owner);
        owner = nullptr;
        if (Main_player != nullptr) player_delete(Main_player);
        Main_player = nullptr;
    }
};

// Primary works the right pistol and secondary the left, one shot a press each; a held control
// fires once, a release and a new press after 20 ms fire again, and both fire together.
TEST_F(DualPistols, EachHandFiresOneShotAPressOnItsOwnControl)
{
    hold(WT_GLOCK_DUAL, 40);
    ASSERT_NE(dual(), nullptr);
    EXPECT_EQ(g->gun_get_clip_size(), 32);
    play(std::string(30, '#').c_str());
    EXPECT_EQ(g->gun_get_clip(), 15) << "held: one shot";
    EXPECT_EQ(g->gun_get_second_clip(), 16);
    play(".#");
    EXPECT_EQ(g->gun_get_clip(), 15) << "pressed again 10 ms after the release";
    play("..#");
    EXPECT_EQ(g->gun_get_clip(), 14);
    play("..ssss...s");
    EXPECT_EQ(g->gun_get_second_clip(), 14);
    EXPECT_EQ(g->gun_get_clip(), 14);
    play("...b...b");
    EXPECT_EQ(g->gun_get_clip(), 12);
    EXPECT_EQ(g->gun_get_second_clip(), 12);
    EXPECT_EQ(traced.size(), 6u) << "every shot traces a bullet (one record a frame)";
}

// A player's quick shots open the cone of the hand that fires, one eighth a shot, never past
// the widest; the other hand's stays closed.
TEST_F(DualPistols, AHandsConeOpensWithItsOwnShots)
{
    hold(WT_GLOCK_DUAL, 40, true);
    std::string presses;
    for (int i = 0; i < 9; ++i) presses += "#...";
    play((presses + "#").c_str());  // ten quick presses
    EXPECT_FLOAT_EQ(glock_dual_spread_cos(g, 0), glock_dual_widest_cos());
    EXPECT_FLOAT_EQ(glock_dual_spread_cos(g, 1), std::cos(1.0f * 3.14159265f / 180.0f)) << "the narrowest";
    EXPECT_NEAR(glock_dual_widest_cos(), std::cos(2.0f * 3.14159265f / 180.0f), 1e-6f);
}

// The reload control (both hands) and the reload of one hand: idle hands whose clips are not
// full reload; a full clip, a firing hand or no reserve are left alone.
TEST_F(DualPistols, ReloadOneHandOrBoth)
{
    const struct {
        int32_t hands, right, left;
        bool right_fires;
        int32_t reserve;
        bool result;
        int32_t right_state, left_state;
    } rows[] = {
        {2, 10, 10, false, 30, true, GUN_RELOADING, GUN_RELOADING},
        {2, 16, 10, false, 30, true, GUN_IDLE, GUN_RELOADING},
        {2, 16, 16, false, 30, false, GUN_IDLE, GUN_IDLE},
        {2, 10, 10, true, 30, true, GUN_FIRING, GUN_RELOADING},
        {2, 10, 16, true, 30, false, GUN_FIRING, GUN_IDLE},
        {2, 10, 10, false, 0, false, GUN_IDLE, GUN_IDLE},
        {0, 16, 10, false, 30, false, GUN_IDLE, GUN_IDLE},
        {1, 16, 10, false, 30, true, GUN_IDLE, GUN_RELOADING},
    };
    for (const auto& r : rows) {
        hold(WT_GLOCK_DUAL, r.reserve);
        set_clips(r.right, r.left);
        if (r.right_fires) {
            ASSERT_TRUE(g->gun_fire_pressed(0));
        }
        const std::string at = std::to_string(r.hands) + ": " + std::to_string(r.right) + "/" + std::to_string(r.left);
        EXPECT_EQ(g->gun_reload(r.hands), r.result) << at;
        EXPECT_EQ(g->gun_get_state(0), r.right_state) << at;
        EXPECT_EQ(g->gun_get_state(1), r.left_state) << at;
        drop();
    }
}

// A reload of both hands ends hand by hand, the right first: with clips 3 and 4 and 20 in
// reserve the right takes 13 (reserve 7), the left what is left (11, reserve 0). With
// unlimited ammunition the player's reserve does not fall; a match without reloads moves the
// same rounds at once and leaves both hands idle.
TEST_F(DualPistols, ReloadOfBothHandsByHandAndByMatchOption)
{
    const struct {
        bool cheat, match_no_reloads;
        int32_t right, left, reserve_at_least, reserve_at_most;
        int32_t state_after_press;
    } rows[] = {
        {false, false, 16, 11, 0, 0, GUN_RELOADING},
        {true, false, 16, 16, 20, 192, GUN_RELOADING},
        {false, true, 16, 11, 0, 0, GUN_IDLE},
    };
    for (const auto& r : rows) {
        hold(WT_GLOCK_DUAL, 20, true);
        Cheats[CHEAT_UNLIMITED_AMMO]->active = r.cheat;
        Multiplayer_active = r.match_no_reloads;
        multi_settings.reloads = !r.match_no_reloads;
        set_clips(3, 4);
        ASSERT_TRUE(g->gun_reload(2));
        if (r.state_after_press == GUN_IDLE) {
            EXPECT_EQ(g->gun_get_state(0), GUN_IDLE);
            EXPECT_EQ(g->gun_get_state(1), GUN_IDLE);
        } else {
            EXPECT_EQ(g->gun_get_state(0), GUN_RELOADING);
            EXPECT_EQ(g->gun_get_state(1), GUN_RELOADING);
        }
        frames(2);  // the body plays no reload action: both end in the next update
        EXPECT_EQ(g->gun_get_clip(), r.right) << r.cheat << r.match_no_reloads;
        EXPECT_EQ(g->gun_get_second_clip(), r.left) << r.cheat << r.match_no_reloads;
        EXPECT_GE(g->gun_get_reserve(), r.reserve_at_least) << r.cheat << r.match_no_reloads;
        EXPECT_LE(g->gun_get_reserve(), r.reserve_at_most) << r.cheat << r.match_no_reloads;
        Cheats[CHEAT_UNLIMITED_AMMO]->active = 0;
        Multiplayer_active = 0;
        multi_settings.reloads = 1;
        drop();
    }
}

// The right clip running dry reloads only the right pistol for a player, both for an AI; a
// player's press on an empty hand keeps that hand firing with the beep until the release.
TEST_F(DualPistols, ADryRightHandReloadsByOwner)
{
    for (const bool player : {true, false}) {
        hold(WT_GLOCK_DUAL, 40, player);
        set_clips(1, 10);
        play("#.");
        EXPECT_EQ(g->gun_get_state(0), GUN_RELOADING) << player;
        // The left reload ends in the same update: the body plays no reload action.
        EXPECT_EQ(g->gun_get_second_clip(), player ? 10 : 16) << player;
        drop();
    }
    hold(WT_GLOCK_DUAL, 0, true);
    set_clips(0, 5);
    EXPECT_TRUE(g->gun_fire_pressed(0)) << "the left clip still has rounds";
    play("###");
    EXPECT_EQ(g->gun_get_state(0), GUN_FIRING);
    EXPECT_EQ(g->gun_get_second_clip(), 5);
    play("..");
    EXPECT_EQ(g->gun_get_state(0), GUN_IDLE);
}

// A player hears "Handgun Fire" once a press, on the right for the primary and on the left for
// the secondary.
TEST_F(DualPistols, TheHandsAreHeardOnTheirSides)
{
    listen({"Handgun Fire"}, 0.05f);
    hold(WT_GLOCK_DUAL, 40, true);
    play("####....ssss....#...");
    ASSERT_EQ(played(), (std::vector<std::string>{"Handgun Fire", "Handgun Fire", "Handgun Fire"}));
    EXPECT_FLOAT_EQ(sounds[0].pan, 0.5f);
    EXPECT_FLOAT_EQ(sounds[1].pan, -0.5f);
    EXPECT_FLOAT_EQ(sounds[2].pan, 0.5f);
}

// Switching between the pistol and the pair carries the pistol's clip into the right hand and
// back; the left clip is the pair's own.
TEST_F(DualPistols, ThePistolsClipIsTheRightHands)
{
    hold(WT_GLOCK, 100);
    gun* single = g;
    gun* pair = gun_alloc(WT_GLOCK_DUAL, owner->head.handle, -1, false, -1);
    owner->guns[1] = pair;
    single->gun_set_clip_fraction(7.0f / 16.0f);
    ASSERT_EQ(single->gun_holster(), 0);
    single->gun_set_state(GUN_PUT_AWAY, 0);
    pair->gun_draw();
    EXPECT_EQ(pair->gun_get_clip(), 7);
    EXPECT_EQ(pair->gun_get_second_clip(), 16);
    g = pair;
    frames(1);
    play("#.");
    ASSERT_EQ(pair->gun_get_clip(), 6);
    play("...");
    ASSERT_EQ(pair->gun_holster(), 0);
    pair->gun_set_state(GUN_PUT_AWAY, 0);
    single->gun_draw();
    EXPECT_EQ(single->gun_get_clip(), 6);
}

// Made a first-person gun again, the pair is put away and fires only after a draw.
TEST_F(DualPistols, MuzzleFlashLoadPutsBothAwayUntilADraw)
{
    hold(WT_GLOCK_DUAL, 40);
    ASSERT_EQ(g->gun_get_state(0), GUN_IDLE);
    g->gun_get_fp_part()->gun_fp_load_muzzle_flash(0);
    EXPECT_EQ(g->gun_get_state(0), GUN_PUT_AWAY);
    EXPECT_EQ(g->gun_get_state(1), GUN_PUT_AWAY);
    EXPECT_FALSE(g->gun_fire_pressed(0));
    EXPECT_FALSE(g->gun_fire_pressed(1));
    g->gun_draw();
    frames(2);
    EXPECT_TRUE(g->gun_fire_pressed(1));
}

// The pool holds 32 pairs.
TEST_F(DualPistols, ThePoolHolds32)
{
    hold(WT_GLOCK_DUAL, 0);
    std::vector<gun*> taken;
    while (gun* extra = gun_alloc(WT_GLOCK_DUAL, owner->head.handle, -1, false, -1)) taken.push_back(extra);
    EXPECT_EQ(glock_dual_pool_used(), 32);
    for (gun* t : taken) gun_free(t);
    EXPECT_EQ(glock_dual_pool_used(), 1);
}

}  // namespace
