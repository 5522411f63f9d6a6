// Weather: the rain floor effects tested fifteen at a time in turn, near and far at 15 units, the
// list's room for 256, the Rain event's switches without a player, the sky lightning waiting for
// one, and the stop when the follow-me rain's file is missing.
#include "tests/effects/effect_files.h"
#include "tests/objects/scene.h"

#include "core/memory.h"
#include "core/timer.h"
#include "effects/effect_object.h"
#include "effects/particles.h"
#include "effects/weather.h"
#include "objects/object_pool.h"

#include <gtest/gtest.h>

namespace {

struct Weather : ::testing::Test {
    obj_scene scene;
    g_room* room = nullptr;
    matrix3 identity;

    void SetUp() override
    {
        mem_heaps_init();
        particle_pool_init();
        vfx_pool_init();
        effect_system_reset();
        g_room* pair[2];
        scene.room_pair({0, 0, 0}, pair);
        room = pair[0];
        matrix_identity(&identity);
        rain_reset();
        weather_level_reset();
        sky_lightning_reset();
    }
    void TearDown() override
    {
        rain_reset();
        weather_level_reset();
    }
    effect_object* splash_at(emitter_file& f, float x)
    {
        const vector3 at = {x, 0, 0};
        return effect_create_from_vfx(pool_entry("rain_floor5.zqe", f), OBJ_HANDLE_NONE, room, &at, &identity, 1.0f,
                                      true);
    }
};

TEST_F(Weather, TheFloorEffectsAreTestedFifteenAtATimeInTurn)
{
    // Handles that no longer resolve are skipped but still take their turn.
    for (int32_t i = 0; i < 40; ++i) ASSERT_TRUE(rain_register_effect(0x7FFF0000 + i));
    const vector3 eye = {0, 0, 0};
    const int32_t expected[] = {15, 30, 5, 20};
    for (int32_t index : expected) {
        rain_update_floor_effects_from(&eye);
        EXPECT_EQ(rain_floor_index(), index);
    }
    rain_reset();
    EXPECT_EQ(rain_floor_effect_count(), 0);
    EXPECT_EQ(rain_floor_index(), 0);
    // With none registered nothing turns.
    rain_update_floor_effects_from(&eye);
    EXPECT_EQ(rain_floor_index(), 0);
}

TEST_F(Weather, ASplashPlaysWithinFifteenUnitsAndExactlyFifteenIsFar)
{
    emitter_file f;
    effect_object* near = splash_at(f, 14.9f);
    effect_object* edge = splash_at(f, 15.0f);
    ASSERT_NE(near, nullptr);
    ASSERT_NE(edge, nullptr);
    ASSERT_TRUE(rain_register_effect(near->head.handle));
    ASSERT_TRUE(rain_register_effect(edge->head.handle));
    const vector3 eye = {0, 0, 0};
    rain_update_floor_effects_from(&eye);
    EXPECT_FALSE(effect_is_idle(near));
    EXPECT_FALSE(obj_is_hidden(&near->head));
    EXPECT_TRUE(effect_is_idle(edge));
    // Walking away stops it gently and hides it.
    const vector3 away = {40, 0, 0};
    rain_update_floor_effects_from(&away);
    EXPECT_TRUE(obj_is_hidden(&near->head));
}

TEST_F(Weather, TheListHoldsTwoHundredFiftySixAndDropsTheRest)
{
    for (int32_t i = 0; i < RAIN_FLOOR_EFFECTS_MAX; ++i) ASSERT_TRUE(rain_register_effect(i));
    EXPECT_FALSE(rain_register_effect(999));
    EXPECT_EQ(rain_floor_effect_count(), RAIN_FLOOR_EFFECTS_MAX);
}

TEST_F(Weather, FloorEffectNamesAreTheFiveInAnyCase)
{
    for (const char* name : {"rain_floor10.zqe", "RAIN_FLOOR3x1.ZQE", "rain_floor5.zqe", "rain_strip4.zqe",
                             "Rain_Strip8.zqe"})
        EXPECT_TRUE(rain_is_floor_effect(name)) << name;
    for (const char* name : {"rain_floor5", "rain_floor6.zqe", "rain_followme.zqe", ""})
        EXPECT_FALSE(rain_is_floor_effect(name)) << name;
    EXPECT_FALSE(rain_is_floor_effect(nullptr));
}

TEST_F(Weather, WithoutAPlayerTheWeatherNeitherStartsNorStrikes)
{
    weather_is_active();
    EXPECT_FALSE(weather_active());
    weather_stop();
    weather_stop();
    EXPECT_FALSE(weather_active());
    // The first run arms the strike; past 20 s there is still no entity to strike near.
    sky_lightning_frame();
    timestamp_advance_clocks(25000, 25000);
    sky_lightning_frame();
    EXPECT_EQ(sky_lightning_state(), 0);
}

TEST_F(Weather, AMissingFollowMeRainStopsTheGame)
{
    const vector3 at = {0, 0, 0};
    EXPECT_DEATH(weather_start_follow(&at), "Couldn't create VFX: rain_followme.zqe\nMake sure file exists.");
}

}  // namespace
