// The combined rifle on the gun harness: the rifle's minimum burst, cone and AI rounds, the
// launcher's rhythm and refusals, the two triggers in one firing state, the reload order and its
// abandoning, grenades added, the digit displays and the glow's emitters.
#include <cmath>
#include <string>
#include <vector>

#include "effects/effect_pool.h"
#include "effects/particles.h"
#include "gun_harness.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/multi.h"
#include "player_weapons/fpgun.h"
#include "weapons/oicw.h"

namespace {

constexpr float DEG = 3.14159265f / 180.0f;

struct CombinedRifle : gun_harness {
    oicw_gun* oicw() { return dynamic_cast<oicw_gun*>(g); }
    // The milliseconds from the script's first frame of each rifle round and each grenade.
    struct shots {
        std::vector<int32_t> rounds, grenades;
    };
    shots run(const std::string& script)
    {
        shots s;
        int32_t i = 0;
        for (const char c : script) {
            down[0] = c == '#' || c == 'b';
            down[1] = c == 's' || c == 'b';
            const int32_t rounds = oicw()->clip, grenades = oicw()->grenade_clip;
            frame(true);
            if (oicw()->clip < rounds) s.rounds.push_back(i * frame_ms);
            if (oicw()->grenade_clip < grenades) s.grenades.push_back(i * frame_ms);
            ++i;
        }
        down[0] = down[1] = false;
        return s;
    }
    void drop()
    {
        free_guns(owner);
        owner = nullptr;
        traced.clear();
        tracers.clear();
        if (Main_player != nullptr) player_delete(Main_player);
        Main_player = nullptr;
    }
    void hold_with(int32_t rifle_reserve, int32_t grenade_reserve, bool player = false)
    {
        hold(WT_OICW, rifle_reserve, player);
        owner->ammo[AT_GRENADES] = grenade_reserve;
    }
};

// A tap of the rifle still fires its 333 ms burst, three rounds; a held rifle fires every 150 ms
// until the release.
TEST_F(CombinedRifle, ARifleTapFiresThe333MsBurst)
{
    hold_with(100, 0);
    ASSERT_NE(oicw(), nullptr);
    EXPECT_EQ(oicw()->clip, 48);
    EXPECT_EQ(oicw()->grenade_clip, 5);
    int32_t firing = 0;
    std::vector<int32_t> rounds;
    for (int32_t i = 0; i < 50; ++i) {
        down[0] = i == 0;
        const int32_t before = oicw()->clip;
        frame(true);
        firing += g->state == GUN_FIRING;
        if (oicw()->clip < before) rounds.push_back(i * frame_ms);
    }
    EXPECT_EQ(rounds, (std::vector<int32_t>{0, 150, 300}));
    EXPECT_NEAR(firing * frame_ms, 333, frame_ms);
    EXPECT_EQ(run(std::string(60, '#') + "..").rounds, (std::vector<int32_t>{0, 150, 300, 450}));
    EXPECT_EQ(g->state, GUN_IDLE);
}

// A player's rifle cone opens from exact to 3 degrees in 1.5 s of firing and closes in 1 s; in a
// match it stays at 2.5 degrees.
TEST_F(CombinedRifle, TheRifleConeOpensWhileFiring)
{
    for (const bool match : {false, true}) {
        Multi_start_pending = match;
        weapon_level_reset();
        Multi_start_pending = 0;
        hold_with(190, 0, true);
        Multiplayer_active = match;
        const float narrow = match ? std::cos(2.5f * DEG) : 1.0f, wide = std::cos((match ? 2.5f : 3.0f) * DEG);
        EXPECT_FLOAT_EQ(oicw()->spread_cos, narrow) << match;
        run(std::string(75, '#'));
        if (!match) {
            EXPECT_NEAR(oicw()->spread_cos, (narrow + wide) / 2, (narrow - wide) * 0.03f) << "0.75 s";
        }
        run(std::string(76, '#'));
        EXPECT_FLOAT_EQ(oicw()->spread_cos, wide) << match;
        run(std::string(102, '.'));
        EXPECT_FLOAT_EQ(oicw()->spread_cos, narrow) << match;
        Multiplayer_active = 0;
        drop();
    }
    weapon_level_reset();
}

// An AI holder spends every round but traces only every second one; every fourth third-person
// round of the family, over all its guns, launches a tracer.
TEST_F(CombinedRifle, AIRoundsAlternateAndTracersCountAcrossTheFamily)
{
    hold_with(100, 0);
    run(std::string(100, '#') + "..");  // rounds at 0..900 ms: seven
    EXPECT_EQ(oicw()->clip, 41);
    EXPECT_EQ(traced.size(), 3u);
    EXPECT_EQ(tracers.size(), 1u);
    entity* first_owner = owner;
    gun* first = g;
    hold_with(100, 0);  // another holder of the family
    run("#");
    EXPECT_EQ(tracers.size(), 2u) << "the eighth round of the family";
    free_guns(owner);
    owner = first_owner;
    g = first;
}

// A launcher press fires at once and, held, again every 2100 ms (1600 in a match, 727 with the
// slow-motion powerup there) while grenades last; a press during the wait is refused; an empty
// launcher beeps and switches nothing.
TEST_F(CombinedRifle, TheLauncherRhythm)
{
    const struct {
        bool match, slow;
        int32_t interval;
    } rows[] = {{false, false, 2100}, {true, false, 1600}, {true, true, 727}};
    for (const auto& r : rows) {
        hold_with(0, 0);
        Multiplayer_active = r.match;
        owner->powerups[3] = r.slow ? 100.0f : 0.0f;
        const shots s = run(std::string(r.interval * 2 / frame_ms + 5, 's'));
        ASSERT_EQ(s.grenades.size(), 3u) << r.interval;
        EXPECT_EQ(s.grenades[0], 0);
        EXPECT_NEAR(s.grenades[1] - s.grenades[0], r.interval, frame_ms) << r.interval;
        EXPECT_TRUE(s.rounds.empty());
        Multiplayer_active = 0;
        drop();
    }
    hold_with(0, 0);
    run("s..");
    EXPECT_FALSE(g->gun_fire_pressed(1)) << "during the wait";
    EXPECT_EQ(oicw()->grenade_clip, 4);
    drop();
    hold_with(50, 0, true);
    oicw()->grenade_clip = 0;
    EXPECT_FALSE(g->gun_fire_pressed(1));
    EXPECT_EQ(owner->current_gun, g) << "no weapon switch for an empty launcher";
}

// A rifle press drops a held launcher trigger at the next update; a launcher press while the
// rifle fires sends one grenade at once, the rifle keeping its 150 ms beat.
TEST_F(CombinedRifle, TheTwoTriggersShareTheFiringState)
{
    hold_with(100, 0);
    ASSERT_TRUE(g->gun_fire_pressed(1));
    frame();
    EXPECT_EQ(oicw()->grenade_clip, 4);
    EXPECT_TRUE(oicw()->gun_flags & GF_GRENADE_FIRE);
    ASSERT_TRUE(g->gun_fire_pressed(0));
    frame();
    EXPECT_FALSE(oicw()->gun_flags & GF_GRENADE_FIRE) << "the rifle press dropped it";
    EXPECT_TRUE(oicw()->gun_flags & GF_RIFLE_FIRE);
    drop();
    hold_with(100, 0);
    const shots s = run(std::string(20, '#') + std::string(30, 'b'));
    EXPECT_EQ(s.rounds, (std::vector<int32_t>{0, 150, 300, 450}));
    EXPECT_EQ(s.grenades, (std::vector<int32_t>{200}));
    EXPECT_EQ(g->state, GUN_FIRING);
}

// The reload serves the rifle first, the launcher only when the rifle is full or has no reserve;
// a press of the other weapon abandons a reload and no rounds move.
TEST_F(CombinedRifle, ReloadOrderAndAbandoning)
{
    const struct {
        int32_t clip, grenades, rifle_reserve, grenade_reserve;
        bool result, rifle;
    } rows[] = {
        {10, 2, 50, 10, true, true},   {48, 2, 50, 10, true, false}, {10, 2, 0, 10, true, false},
        {48, 5, 50, 10, false, false}, {10, 2, 0, 0, false, false},
    };
    for (const auto& r : rows) {
        hold_with(r.rifle_reserve, r.grenade_reserve);
        oicw()->clip = r.clip;
        oicw()->grenade_clip = r.grenades;
        EXPECT_EQ(g->gun_reload(2), r.result) << r.clip << "/" << r.grenades;
        if (r.result) {
            EXPECT_EQ(g->state, GUN_RELOADING);
            EXPECT_EQ((oicw()->gun_flags & GF_RIFLE_RELOAD) != 0, r.rifle) << r.clip << "/" << r.grenades;
            frames(1);
            EXPECT_EQ(oicw()->clip, r.rifle ? 48 : r.clip);
            EXPECT_EQ(oicw()->grenade_clip, r.rifle ? r.grenades : 5);
        }
        drop();
    }
    for (const int32_t reloading : {0, 1}) {
        hold_with(50, 10);
        oicw()->clip = 10;
        oicw()->grenade_clip = 2;
        if (reloading == 1) oicw()->clip = 48;
        ASSERT_TRUE(g->gun_reload(2));
        EXPECT_FALSE(g->gun_fire_pressed(reloading)) << "the weapon that reloads";
        EXPECT_TRUE(g->gun_fire_pressed(1 - reloading)) << "the other one";
        EXPECT_EQ(g->state, GUN_FIRING);
        frames(1);
        EXPECT_EQ(reloading == 0 ? oicw()->clip : oicw()->grenade_clip, reloading == 0 ? 10 : 2)
            << "the abandoned reload moved nothing";
        drop();
    }
}

// Grenades added fill the launcher first, the rest to the launcher reserve capped at 30.
TEST_F(CombinedRifle, GrenadesAddedFillTheLauncherThenTheReserve)
{
    const struct {
        int32_t clip, reserve, added, clip_after, reserve_after;
    } rows[] = {{3, 0, 2, 5, 0}, {3, 0, 1, 4, 0}, {3, 20, 12, 5, 30}, {5, 4, 3, 5, 7}};
    for (const auto& r : rows) {
        hold_with(0, r.reserve);
        oicw()->grenade_clip = r.clip;
        g->gun_add_alt_rounds(r.added);
        EXPECT_EQ(oicw()->grenade_clip, r.clip_after) << r.clip << " + " << r.added;
        EXPECT_EQ(g->gun_get_alt_reserve(), r.reserve_after) << r.clip << " + " << r.added;
        drop();
    }
}

// The digits show each count as tens and ones, clamped to 99; the launcher's are dim while it
// waits for its next grenade, any digits during a reload and at 0.
TEST_F(CombinedRifle, DigitDisplays)
{
    hold_with(100, 10);
    oicw_digits rifle = oicw_digit_display(oicw(), 0), launcher = oicw_digit_display(oicw(), 1);
    EXPECT_TRUE(rifle.shown && rifle.lit);
    EXPECT_EQ(rifle.tens * 10 + rifle.ones, 48);
    EXPECT_TRUE(launcher.lit);
    EXPECT_EQ(launcher.ones, 5);
    run("s");
    EXPECT_FALSE(oicw_digit_display(oicw(), 1).lit) << "waiting for the next grenade";
    EXPECT_TRUE(oicw_digit_display(oicw(), 0).lit);
    run(std::string(220, '.'));
    EXPECT_TRUE(oicw_digit_display(oicw(), 1).lit);
    oicw()->clip = 0;
    EXPECT_FALSE(oicw_digit_display(oicw(), 0).lit) << "at 0";
    oicw()->clip = 20;
    ASSERT_TRUE(g->gun_reload(2));
    EXPECT_FALSE(oicw_digit_display(oicw(), 0).lit) << "reloading";
    EXPECT_FALSE(oicw_digit_display(oicw(), 1).lit) << "reloading";
    g->gun_set_clip_fraction(3.0f);
    rifle = oicw_digit_display(oicw(), 0);
    EXPECT_EQ(rifle.tens, 9);
    EXPECT_EQ(rifle.ones, 9);
    oicw()->clip = -1;
    EXPECT_FALSE(oicw_digit_display(oicw(), 0).shown);
}

// Each time the models are made the gun takes the glow's emitters, and gives them back when its
// models go or the gun is freed: after many switches the pool is back where it began.
TEST_F(CombinedRifle, TheGlowGivesItsEmittersBack)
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
    hold_with(10, 0, true);
    oicw_gun* o = oicw();
    o->effects[0] = &effect;
    o->effect_count = 1;
    for (int i = 0; i < 40; ++i) {
        o->models_created();
        if (i % 2 == 0) o->models_created();  // made again while still held
        EXPECT_EQ(particle_emitters_free_count(), baseline - 3) << i;
        o->gun_fp_release_models();
        EXPECT_EQ(particle_emitters_free_count(), baseline) << i;
    }
    o->models_created();
    free_guns(owner);
    owner = nullptr;
    EXPECT_EQ(particle_emitters_free_count(), baseline) << "freed with the gun";
}

// The rifle's fire sound runs while it fires and the release sound ends it; a grenade plays its
// own sound.
TEST_F(CombinedRifle, SoundsOfTheTwoWeapons)
{
    listen({"NICW Fire", "Assault Release", "NICW AltFire"}, 1.0f);
    hold_with(100, 0, true);
    run("#" + std::string(50, '.'));
    EXPECT_EQ(played(), (std::vector<std::string>{"NICW Fire", "Assault Release"}));
    sounds.clear();
    run("s" + std::string(50, '.'));
    EXPECT_EQ(played(), (std::vector<std::string>{"NICW AltFire"}));
}

}  // namespace
