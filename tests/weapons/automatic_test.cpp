// The automatic families on the gun harness: bursts and their minimum, the round timer, fire
// and release sounds, AI tracing and tracers, the cone rates; the machine pistol's twin clip,
// last round and pool; the nano glow's single owner.
#include <cmath>
#include <string>
#include <vector>

#include "effects/effect_pool.h"
#include "effects/particles.h"
#include "gun_harness.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/multi.h"
#include "player_weapons/fpgun.h"
#include "weapons/automatic.h"
#include "weapons/hand_held.h"
#include "weapons/mp.h"
#include "weapons/mp_dual.h"

namespace {

constexpr float DEG = 3.14159265f / 180.0f;

struct AutomaticCore : gun_harness {
    // Frames the gun spends firing under the script, counted from its first frame.
    int32_t firing_frames(const char* script)
    {
        int32_t n = 0;
        for (const char* c = script; *c; ++c) {
            down[0] = *c == '#';
            frame(true);
            n += g->gun_is_firing(0);
        }
        down[0] = false;
        for (int32_t guard = 0; g->gun_is_firing(0) && guard < 1000; ++guard) {
            frame(true);
            n += g->gun_is_firing(0);
        }
        return n;
    }
    void drop()
    {
        free_guns(owner);
        owner = nullptr;
        traced.clear();
        tracers.clear();
    }
};

// A press released in the next frame still fires for the family's minimum burst: the rounds
// leave in the first frame and then every 150 ms.
TEST_F(AutomaticCore, ATapFiresTheMinimumBurst)
{
    const struct {
        int32_t type;
        int32_t min_ms;
        int32_t rounds;
    } rows[] = {
        {WT_MP, 333, 3}, {WT_NANO_MP, 333, 3}, {WT_MP_DUAL, 367, 3}, {WT_NANO_MP_DUAL, 367, 3}, {WT_HMG, 600, 4},
    };
    for (const auto& r : rows) {
        hold(r.type, 200);
        const int32_t full = g->gun_get_clip();
        const int32_t frames = firing_frames("#.");
        EXPECT_NEAR(frames * frame_ms, r.min_ms, frame_ms) << r.type;
        EXPECT_EQ(full - g->gun_get_clip(), r.rounds) << r.type;
        drop();
    }
}

// A release after the minimum stops at once; a held trigger keeps firing.
TEST_F(AutomaticCore, AReleaseAfterTheMinimumStopsAtOnce)
{
    hold(WT_MP, 200);
    EXPECT_EQ(firing_frames(std::string(50, '#').c_str()), 50);
    EXPECT_EQ(g->state, GUN_IDLE);
    EXPECT_EQ(32 - g->gun_get_clip(), 4) << "rounds at 0, 150, 300 and 450 ms";
}

// The round timer is re-armed by each round, so the interval is the first frame at or past
// 150 ms (68 ms with the slow-motion powerup in a match).
TEST_F(AutomaticCore, RoundsFollowTheTimerQuantisedToFrames)
{
    const struct {
        int32_t frame_ms;
        bool slow;
        int32_t interval_ms;
    } rows[] = {{10, false, 150}, {16, false, 160}, {40, false, 160}, {10, true, 70}, {17, true, 68}};
    for (const auto& r : rows) {
        frame_ms = r.frame_ms;
        hold(WT_MP, 200);
        Multiplayer_active = r.slow;
        owner->powerups[3] = r.slow ? 100.0f : 0.0f;
        std::vector<int32_t> at;
        down[0] = true;
        for (int32_t f = 0; f < 40; ++f) {
            const int32_t before = g->gun_get_clip();
            frame(true);
            if (g->gun_get_clip() != before) at.push_back(frame_count);
        }
        down[0] = false;
        ASSERT_GE(at.size(), 3u) << r.frame_ms;
        for (size_t i = 1; i < at.size(); ++i)
            EXPECT_EQ((at[i] - at[i - 1]) * r.frame_ms, r.interval_ms) << r.frame_ms << " round " << i;
        Multiplayer_active = 0;
        drop();
    }
}

// No re-fire delay: a press in the frame after a burst ends fires in that frame.
TEST_F(AutomaticCore, NoDelayAfterABurst)
{
    hold(WT_MP, 200);
    firing_frames("#.");
    ASSERT_EQ(g->state, GUN_IDLE);
    const int32_t clip = g->gun_get_clip();
    play("#");
    EXPECT_EQ(g->gun_get_clip(), clip - 1);
}

// The fire sound starts only when the last one has ended; every end of firing plays the
// release sound once, centred for a single gun.
TEST_F(AutomaticCore, FireSoundNotRestartedAndAReleaseAtEveryEnd)
{
    listen({"MP fire right", "MP Release"}, 0.5f);
    hold(WT_MP, 200, true);
    play(std::string(100, '#').c_str());  // rounds every 150 ms for a second
    EXPECT_EQ(plays_of("MP fire right"), 2) << "at 0 ms and at the first round after 500 ms";
    EXPECT_EQ(plays_of("MP Release"), 0) << "still firing";
    play(".");
    EXPECT_EQ(plays_of("MP Release"), 1);
    for (const sound_play& s : sounds) EXPECT_FLOAT_EQ(s.pan, 0.0f) << s.row;
    play("#.");  // a tap: the release follows its minimum burst
    EXPECT_EQ(plays_of("MP Release"), 1);
    play(std::string(40, '.').c_str());
    EXPECT_EQ(plays_of("MP Release"), 2);
    g->gun_set_clip_fraction(1.0f / 32.0f);
    play("#.");  // the last round ends the burst at once
    EXPECT_EQ(plays_of("MP Release"), 3);
    EXPECT_EQ(g->gun_get_clip(), 0);
}

// With one round left a press fires it, the firing ends with the release, and the next idle
// frame starts a reload.
TEST_F(AutomaticCore, TheLastRoundEndsTheBurstAndIdleReloads)
{
    hold(WT_MP, 50);
    g->gun_set_clip_fraction(1.0f / 32.0f);
    play("#");
    EXPECT_EQ(g->gun_get_clip(), 0);
    EXPECT_EQ(g->state, GUN_IDLE);
    play("#");
    EXPECT_EQ(g->state, GUN_RELOADING) << "the press is refused; idle starts the reload";
    play(".");
    EXPECT_EQ(g->gun_get_clip(), 32);
}

// A holder that is not a player traces every second round, a fresh gun's second first; a
// tracer leaves on every fourth third-person round of the family, counted over all its guns.
TEST_F(AutomaticCore, AIHoldersTraceEverySecondRoundAndTracersCountAcrossTheFamily)
{
    hold(WT_MP, 200);
    gun* first = g;
    entity* first_owner = owner;
    const int32_t f0 = frame_count;
    down[0] = true;
    for (int i = 0; i < 46; ++i) frame(true);  // rounds in frames 1, 16, 31 and 46
    down[0] = false;
    EXPECT_EQ(traced, (std::vector<int32_t>{f0 + 16, f0 + 46}));
    EXPECT_EQ(tracers, (std::vector<int32_t>{f0 + 46})) << "the fourth round";
    // A second AI gun of the family goes on with the same tracer count.
    owner = body({2, 0, 0});
    owner->head.mesh = &hand;
    g = gun_alloc(WT_MP, owner->head.handle, -1, false, -1);
    owner->guns[0] = owner->current_gun = g;
    g->gun_draw();
    frames(2);
    traced.clear();
    down[0] = true;
    for (int i = 0; i < 46; ++i) frame(true);
    down[0] = false;
    EXPECT_EQ(traced, (std::vector<int32_t>{frame_count - 30, frame_count})) << "a fresh gun: its first round not traced";
    EXPECT_EQ(tracers.size(), 2u) << "eight rounds of the family, two tracers";
    free_guns(owner);
    owner = first_owner;
    g = first;
}

// A player's rounds are all traced and launch no tracers.
TEST_F(AutomaticCore, APlayersRoundsAreAllTraced)
{
    hold(WT_MP, 200, true);
    g->display_flags |= FPF_SHOWN;
    down[0] = true;
    for (int i = 0; i < 31; ++i) frame(true);
    EXPECT_EQ(traced, (std::vector<int32_t>{frame_count - 30, frame_count - 15, frame_count}));
    EXPECT_TRUE(tracers.empty());
}

// The AI's order to fire once gives a short burst ending at the minimum.
TEST_F(AutomaticCore, FireOnceIsAShortBurst)
{
    hold(WT_MP, 200);
    EXPECT_EQ(g->gun_fire_once(1, 0), -1);
    EXPECT_EQ(g->gun_fire_once(0, 0), 0);
    int32_t n = 0;
    while (g->gun_is_firing(0) && n < 100) {
        frame();
        ++n;
    }
    EXPECT_NEAR(n * frame_ms, 333, frame_ms);
    EXPECT_EQ(g->gun_get_clip(), 29);
}

float spread_of(gun* g, int32_t which)
{
    if (auto* s = dynamic_cast<mp_gun*>(g)) return s->spread_cos;
    return dynamic_cast<mp_dual_gun*>(g)->spread[which];
}

// A player's cone widens while the gun fires and closes at rest, at each family's rates and
// between its limits, single player and match.
TEST_F(AutomaticCore, ConeRatesByFamily)
{
    const struct {
        int32_t type;
        bool match;
        float narrow, wide;      // degrees
        float growth, recovery;  // of the range, per second
    } rows[] = {
        {WT_MP, false, 1.0f, 2.0f, 0.5f, 1.0f},          {WT_MP, true, 1.0f, 2.5f, 0.5f, 1.0f},
        {WT_NANO_MP, false, 0.0f, 1.0f, 0.4f, 2.0f},     {WT_MP_DUAL, false, 1.5f, 4.5f, 2.0f / 3.0f, 1.0f},
        {WT_MP_DUAL, true, 1.0f, 2.0f, 2.0f / 3.0f, 1.0f}, {WT_NANO_MP_DUAL, false, 0.0f, 1.0f, 0.5f, 1.0f},
        {WT_HMG, false, 1.5f, 2.0f, 2.0f / 3.0f, 0.8f},  {WT_HMG, true, 1.8f, 3.0f, 2.0f / 3.0f, 0.8f},
    };
    for (const auto& r : rows) {
        Multi_start_pending = r.match;  // the level starts for a match
        weapon_level_reset();
        Multi_start_pending = 0;
        hold(r.type, 2000, true);
        Multiplayer_active = r.match;
        const float narrow = std::cos(r.narrow * DEG), wide = std::cos(r.wide * DEG), range = narrow - wide;
        EXPECT_FLOAT_EQ(spread_of(g, 0), narrow) << r.type;
        play(std::string(30, 'b').c_str());  // 0.3 s firing (both guns of a dual)
        EXPECT_NEAR(spread_of(g, 0), std::max(wide, narrow - range * r.growth * 0.3f), range * 0.02f) << r.type;
        play(std::string(300, 'b').c_str());
        EXPECT_FLOAT_EQ(spread_of(g, 0), wide) << r.type << " widest after 3 s";
        play(".");
        // Every gun is at rest now (a dual's minimum bursts are long over): it closes.
        play(std::string(20, '.').c_str());
        const float rest = spread_of(g, 0);
        play(std::string(10, '.').c_str());
        EXPECT_NEAR(spread_of(g, 0), std::min(narrow, rest + range * r.recovery * 0.1f), range * 0.02f) << r.type;
        Multiplayer_active = 0;
        drop();
        if (Main_player != nullptr) player_delete(Main_player);
        Main_player = nullptr;
    }
    weapon_level_reset();
}

// A bot's cone: exact at accuracy 100, the family's full angle at 0.
TEST(AutomaticBotCone, ExactAtFullAccuracyFullAngleAtNone)
{
    EXPECT_FLOAT_EQ(auto_bot_cone_cos(100, 4.0f), 1.0f);
    EXPECT_FLOAT_EQ(auto_bot_cone_cos(0, 4.0f), std::cos(4.0f * DEG));
    EXPECT_FLOAT_EQ(auto_bot_cone_cos(50, 2.0f), std::cos(1.0f * DEG));
}

// The glow's emitters belong to the gun that made them: another gun's release leaves them, the
// maker's gives them back once, and a new set-up first gives back what is still held.
TEST(AutomaticGlow, OnlyTheMakerReleasesItsEmittersOnce)
{
    particle_pool_init();
    vfx_emitter records[3]{};
    for (vfx_emitter& r : records) r.capacity = 4;
    vfx_data data{};
    data.duration = 1.0f;
    data.emitter_count = 3;
    data.emitters = records;
    vfx_entry effect{};
    effect.data = &data;
    const int32_t baseline = particle_emitters_free_count();
    auto_glow glow;
    const int player_gun = 0, ai_gun = 0;
    auto_glow_setup(&glow, &player_gun, &effect);
    EXPECT_EQ(particle_emitters_free_count(), baseline - 3);
    EXPECT_TRUE(glow.obj.flags & EFFECT_PLAYING);
    auto_glow_release(&glow, &ai_gun);
    EXPECT_EQ(particle_emitters_free_count(), baseline - 3) << "another gun's free keeps the player's glow";
    EXPECT_TRUE(auto_glow_held_by(&glow, &player_gun));
    auto_glow_setup(&glow, &ai_gun, &effect);
    EXPECT_EQ(particle_emitters_free_count(), baseline - 3) << "made again: the old emitters went first";
    EXPECT_FALSE(auto_glow_held_by(&glow, &player_gun));
    auto_glow_release(&glow, &ai_gun);
    auto_glow_release(&glow, &ai_gun);
    EXPECT_EQ(particle_emitters_free_count(), baseline) << "given back once";
    EXPECT_EQ(glow.obj.emitter_count, 0);
}

using MachinePistol = gun_harness;

// Switching to the dual form and back keeps the rounds of the right-hand clip.
TEST_F(MachinePistol, TheTwinClipFollowsASwitchToTheDualForm)
{
    const struct {
        int32_t single, dual;
    } rows[] = {{WT_MP, WT_MP_DUAL}, {WT_NANO_MP, WT_NANO_MP_DUAL}};
    for (const auto& r : rows) {
        hold(r.single, 100);
        gun* single = g;
        gun* dual = gun_alloc(r.dual, owner->head.handle, -1, false, -1);
        owner->guns[1] = dual;
        single->gun_set_clip_fraction(7.0f / single->gun_get_clip_size());
        ASSERT_EQ(single->gun_holster(), 0);
        single->gun_set_state(GUN_PUT_AWAY, 0);
        dual->gun_draw();
        EXPECT_EQ(dual->gun_get_clip(), 7);
        EXPECT_EQ(dual->gun_get_second_clip(), dual->gun_get_clip_size() / 2) << "the second clip is its own";
        g = dual;
        frames(1);
        ASSERT_EQ(dual->gun_get_state(0), GUN_IDLE);
        ASSERT_EQ(dual->gun_holster(), 0);
        dual->gun_set_state(GUN_PUT_AWAY, 0);
        single->gun_draw();
        EXPECT_EQ(single->gun_get_clip(), 7);
        free_guns(owner);
        owner = nullptr;
    }
}

TEST_F(MachinePistol, PressesTheGunRefuses)
{
    hold(WT_MP, 0, true);
    EXPECT_FALSE(g->gun_fire_pressed(1)) << "no secondary fire";
    g->gun_set_clip_fraction(0.0f);
    EXPECT_FALSE(g->gun_fire_pressed(0)) << "nothing to fire";
    EXPECT_EQ(g->state, GUN_IDLE);
    owner->head.mesh = nullptr;  // a third-person round needs a body to hold the gun
    owner->ammo[AT_SMALL_ROUNDS] = 10;
    frames(2);
    ASSERT_EQ(g->gun_get_clip(), 10);
    play("#");
    EXPECT_EQ(g->state, GUN_IDLE) << "a round that cannot be fired ends the firing";
    EXPECT_EQ(g->gun_get_clip(), 10);
}

TEST_F(MachinePistol, ReloadTable)
{
    const struct {
        int32_t type, clip, reserve;
        bool player;
        int32_t clip_after, reserve_after;
    } rows[] = {
        {WT_MP, 3, 5, true, 8, 0},        {WT_MP, 3, 40, true, 32, 11},    {WT_MP, 3, 40, false, 32, 43},
        {WT_NANO_MP, 10, 100, true, 64, 46}, {WT_HMG, 0, 200, true, 99, 101},
    };
    for (const auto& r : rows) {
        hold(r.type, r.reserve, r.player);
        g->gun_set_clip_fraction(static_cast<float>(r.clip) / g->gun_get_clip_size());
        ASSERT_TRUE(g->gun_reload(0));
        frames(2);
        EXPECT_EQ(g->gun_get_clip(), r.clip_after) << r.type;
        EXPECT_EQ(g->gun_get_reserve(), r.reserve_after) << r.type;
        EXPECT_FALSE(g->gun_reload(0)) << "a full clip";
        free_guns(owner);
        owner = nullptr;
        if (Main_player != nullptr) player_delete(Main_player);
        Main_player = nullptr;
    }
}

TEST_F(MachinePistol, PoolsAndFirstPersonFiles)
{
    const struct {
        bool (*list)(fp_file_list*);
        gun* (*alloc)(bool);
        void (*free)(gun*);
        int32_t size;
        const char* files[6];
    } rows[] = {
        {mp_list_fp_files, mp_alloc, mp_free, 64,
         {"fp_mp.zqc", "fp_arm_2.zqc", "fp_mp_kcm.peg", "muzzleflash01.tga", "fp_arm_2_kcm.peg", nullptr}},
        {nano_mp_list_fp_files, nano_mp_alloc, nano_mp_free, 16,
         {"fp_nanop.zqc", "fp_arm_2.zqc", "fp_nanop_kcm.peg", "muzzleflash01.tga", "fp_arm_2_kcm.peg",
          "nanop_glow.zqe"}},
        {mp_dual_list_fp_files, mp_dual_alloc, mp_dual_free, 64,
         {"fp_mp.zqc", "fp_mp_2.zqc", "fp_mp_kcm.peg", "muzzleflash01.tga", "fp_mp_2_kcm.peg", nullptr}},
        {hmg_list_fp_files, hmg_alloc, hmg_free, 64,
         {"fp_hmg.zqc", "fp_arm_2.zqc", "fp_hmg_kcm.peg", "muzzleflash01.tga", "fp_arm_2_kcm.peg", nullptr}},
    };
    for (const auto& r : rows) {
        fp_file_list list;
        ASSERT_TRUE(r.list(&list));
        for (const char* name : r.files)
            if (name != nullptr) {
                EXPECT_NE(hash_table_get(&list.set, name), nullptr) << name;
            }
        std::vector<gun*> taken;
        for (int32_t i = 0; i < r.size; ++i) taken.push_back(r.alloc(false));
        EXPECT_NE(taken.back(), nullptr);
        EXPECT_EQ(r.alloc(false), nullptr) << "one more than the pool holds";
        r.free(taken[3]);
        r.free(taken[3]);
        EXPECT_EQ(r.alloc(false), taken[3]);
        for (gun* t : taken) r.free(t);
    }
}

}  // namespace

namespace {

using NanoGlow = gun_harness;

// A nano glow is drawn while first-person guns are shown, not while its gun reloads; the dual
// form hides each gun's glow while that gun reloads, and none in split screen.
TEST_F(NanoGlow, HiddenWhileItsGunReloadsAndWhenGunsAreHidden)
{
    hold(WT_NANO_MP_DUAL, 100);
    auto* d = dynamic_cast<mp_dual_gun*>(g);
    d->second_clip = 10;
    EXPECT_TRUE(nano_glow_drawn(g, 0));
    EXPECT_TRUE(nano_glow_drawn(g, 1));
    ASSERT_TRUE(g->gun_reload(1));
    EXPECT_TRUE(nano_glow_drawn(g, 0)) << "the other gun's glow stays";
    EXPECT_FALSE(nano_glow_drawn(g, 1));
    const int32_t saved = Local_player_count;
    Multiplayer_active = 1;
    Local_player_count = 2;
    EXPECT_FALSE(nano_glow_drawn(g, 0)) << "split screen";
    Multiplayer_active = 0;
    Local_player_count = saved;
    Use_multi_guns = true;
    EXPECT_FALSE(nano_glow_drawn(g, 0)) << "first-person guns hidden";
    Use_multi_guns = false;
    free_guns(owner);
    hold(WT_NANO_MP, 100);
    EXPECT_TRUE(nano_glow_drawn(g, 0));
    g->gun_set_clip_fraction(0.5f);
    ASSERT_TRUE(g->gun_reload(0));
    EXPECT_FALSE(nano_glow_drawn(g, 0));
    EXPECT_FALSE(nano_glow_drawn(owner->guns[1], 0)) << "no gun";
}

}  // namespace
