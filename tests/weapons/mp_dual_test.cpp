// The dual machine pistols on the gun harness: two triggers, two clips, the reload of one or
// both, rounds added to both clips, the guns heard right and left, the counter of the gun that
// fired.
#include <string>

#include "gun_harness.h"
#include "weapons/mp_dual.h"

namespace {

using DualMachinePistol = gun_harness;

// Both triggers fire both guns, each every 150 ms; releasing one keeps the other firing, and
// a tap of the secondary keeps the second gun firing to its 367 ms minimum.
TEST_F(DualMachinePistol, TheTwoTriggersFireTheirOwnGuns)
{
    hold(WT_MP_DUAL, 200);
    play(std::string(50, 'b').c_str());  // rounds at 0, 150, 300 and 450 ms
    EXPECT_EQ(g->gun_get_clip(), 28);
    EXPECT_EQ(g->gun_get_second_clip(), 28);
    play(std::string(30, '#').c_str());
    EXPECT_EQ(g->gun_get_state(1), GUN_IDLE) << "released past its minimum: stops at once";
    EXPECT_EQ(g->gun_get_state(0), GUN_FIRING);
    EXPECT_EQ(g->gun_get_clip(), 26);
    EXPECT_EQ(g->gun_get_second_clip(), 28);
    play(".");
    play(std::string(40, '.').c_str());
    int32_t firing = 0;
    for (const char* c = "s."; *c; ++c) {
        down[1] = *c == 's';
        frame(true);
        firing += g->gun_is_firing(1);
    }
    down[1] = false;
    for (int32_t guard = 0; g->gun_is_firing(1) && guard < 100; ++guard) {
        frame(true);
        firing += g->gun_is_firing(1);
    }
    EXPECT_NEAR(firing * frame_ms, 367, frame_ms);
    EXPECT_EQ(g->gun_get_clip(), 26) << "the first gun rests";
}

// The reload of one gun, or of both: a gun that fires or has a full clip is left alone.
TEST_F(DualMachinePistol, ReloadOneOrBoth)
{
    const struct {
        int32_t which, first_clip, second_clip;
        bool first_fires;
        int32_t reserve;
        bool result;
        int32_t first_state, second_state;
    } rows[] = {
        {2, 20, 20, true, 50, true, GUN_FIRING, GUN_RELOADING},
        {2, 20, 32, true, 50, false, GUN_FIRING, GUN_IDLE},
        {2, 20, 20, false, 50, true, GUN_RELOADING, GUN_RELOADING},
        {2, 32, 20, false, 50, true, GUN_IDLE, GUN_RELOADING},
        {2, 32, 32, false, 50, false, GUN_IDLE, GUN_IDLE},
        {2, 20, 20, false, 0, false, GUN_IDLE, GUN_IDLE},
        {0, 20, 20, false, 50, true, GUN_RELOADING, GUN_IDLE},
        {1, 20, 32, false, 50, false, GUN_IDLE, GUN_IDLE},
    };
    for (const auto& r : rows) {
        hold(WT_MP_DUAL, r.reserve);
        auto* d = dynamic_cast<mp_dual_gun*>(g);
        ASSERT_NE(d, nullptr);
        d->clip = r.first_clip;
        d->second_clip = r.second_clip;
        if (r.first_fires) {
            ASSERT_TRUE(g->gun_fire_pressed(0));
        }
        EXPECT_EQ(g->gun_reload(r.which), r.result) << r.which << " " << r.first_clip << "/" << r.second_clip;
        EXPECT_EQ(g->gun_get_state(0), r.first_state) << r.which << " " << r.first_clip << "/" << r.second_clip;
        EXPECT_EQ(g->gun_get_state(1), r.second_state) << r.which << " " << r.first_clip << "/" << r.second_clip;
        free_guns(owner);
        owner = nullptr;
    }
}

// Rounds fill the first clip, then the second, then the reserve (capped).
TEST_F(DualMachinePistol, RoundsFillTheFirstClipThenTheSecond)
{
    const struct {
        int32_t first, second, reserve, added;
        int32_t first_after, second_after, reserve_after;
    } rows[] = {
        {24, 30, 0, 40, 32, 32, 30}, {20, 30, 0, 40, 32, 32, 26}, {10, 32, 0, 5, 15, 32, 0},
        {32, 32, 250, 40, 32, 32, 256},
    };
    for (const auto& r : rows) {
        hold(WT_MP_DUAL, r.reserve);
        auto* d = dynamic_cast<mp_dual_gun*>(g);
        d->clip = r.first;
        d->second_clip = r.second;
        g->gun_add_rounds(r.added);
        EXPECT_EQ(g->gun_get_clip(), r.first_after) << r.first << "/" << r.second << " + " << r.added;
        EXPECT_EQ(g->gun_get_second_clip(), r.second_after) << r.first << "/" << r.second << " + " << r.added;
        EXPECT_EQ(g->gun_get_reserve(), r.reserve_after) << r.first << "/" << r.second << " + " << r.added;
        free_guns(owner);
        owner = nullptr;
    }
}

// A player hears the first gun right and the second left, each ending in the release sound on
// its own side; each gun's round rolls only its own counter.
TEST_F(DualMachinePistol, TheGunsAreHeardOnTheirSidesAndRollTheirOwnCounters)
{
    listen({"MP fire right", "MP fire left", "MP Release"}, 0.5f);
    hold(WT_MP_DUAL, 200, true);
    player_hud_ammo& hud = Main_player->hud_ammo;
    hud.rolls[0] = hud.rolls[1] = player_hud_clip_roll{};
    play("s");
    EXPECT_EQ(hud.rolls[1].old_count, 32);
    EXPECT_EQ(hud.rolls[1].new_count, 31);
    play(std::string(50, '.').c_str());  // the tap's burst: three rounds
    EXPECT_EQ(hud.rolls[1].new_count, 29);
    EXPECT_EQ(hud.rolls[0].new_count, 0) << "the first counter stays";
    play("#");
    EXPECT_EQ(hud.rolls[0].old_count, 32);
    EXPECT_EQ(hud.rolls[0].new_count, 31);
    EXPECT_EQ(hud.rolls[1].new_count, 29);
    play(std::string(50, '.').c_str());
    ASSERT_EQ(played(), (std::vector<std::string>{"MP fire left", "MP Release", "MP fire right", "MP Release"}));
    const float pans[] = {-0.5f, -0.5f, 0.5f, 0.5f};
    for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(sounds[i].pan, pans[i]) << sounds[i].row;
}

// Pressing a gun with an empty clip does not reload it: its idle update does, when there is
// reserve; the HUD shows both clips.
TEST_F(DualMachinePistol, AnEmptyGunReloadsFromIdleNotFromThePress)
{
    hold(WT_MP_DUAL, 20);
    auto* d = dynamic_cast<mp_dual_gun*>(g);
    d->second_clip = 0;
    EXPECT_FALSE(g->gun_fire_pressed(1));
    EXPECT_EQ(g->gun_get_state(1), GUN_IDLE);
    frames(1);
    EXPECT_EQ(g->gun_get_state(1), GUN_RELOADING);
    frames(1);
    EXPECT_EQ(g->gun_get_second_clip(), 20);
    EXPECT_EQ(g->gun_get_clip(), 32);
    EXPECT_EQ(g->gun_get_total_ammo(), 52) << "an AI keeps its reserve";
    EXPECT_FLOAT_EQ(g->gun_get_clip_fraction(), 52.0f / 64.0f);
}

// Holstering waits for both guns to rest, and puts both away together.
TEST_F(DualMachinePistol, HolsterAndDrawMoveBothGuns)
{
    hold(WT_MP_DUAL, 20);
    EXPECT_EQ(g->gun_get_state(0), GUN_IDLE);
    EXPECT_EQ(g->gun_get_state(1), GUN_IDLE);
    ASSERT_TRUE(g->gun_fire_pressed(1));
    EXPECT_EQ(g->gun_holster(), -1) << "the second gun fires";
    play(std::string(40, '.').c_str());
    EXPECT_EQ(g->gun_holster(), 0);
    EXPECT_EQ(g->gun_get_state(0), GUN_HOLSTERING);
    EXPECT_EQ(g->gun_get_state(1), GUN_HOLSTERING);
    g->gun_set_state(GUN_PUT_AWAY, 0);
    g->gun_set_state(GUN_PUT_AWAY, 1);
    g->gun_draw();
    EXPECT_EQ(g->gun_get_state(1), GUN_DRAWING);
    frames(1);
    EXPECT_EQ(g->gun_get_state(0), GUN_IDLE);
    EXPECT_EQ(g->gun_get_state(1), GUN_IDLE);
}

}  // namespace
