// The light table and the current light list.
#include <gtest/gtest.h>

#include "world/light.h"

namespace {

// The light table and the current list are global, so each test starts and ends with both cleared.
// Lighting has to be switched on before the clearing, because light_clear_all does nothing while
// it is off. Tests add lights through point, whose result is the slot taken.
struct LightTest : ::testing::Test {
    void SetUp() override {
        Lighting_enabled = true;
        light_clear_all();
    }
    void TearDown() override {
        Lighting_enabled = true;
        light_clear_all();
    }
    static int32_t point(float x) {
        vector3 p = {x, 0, 0};
        return light_create_point(7, &p, 2.0f, 0.5f, 1.0f, 0.5f, 0.25f, 3, 0, 0);
    }
};

}  // namespace

TEST_F(LightTest, The257thLightIsRefusedAndAReleaseFreesItsSlot) {
    // Slots are handed out from 0 upwards, so the returned slot equals the loop counter.
    for (int32_t i = 0; i < LIGHT_MAX; ++i) ASSERT_EQ(point(static_cast<float>(i)), i);
    EXPECT_EQ(point(0), -1);
    EXPECT_EQ(light_active_count(), LIGHT_MAX);
    light_release(5);
    EXPECT_EQ(light_active_count(), LIGHT_MAX - 1);
    EXPECT_EQ(point(9), 5);
    const light* l = light_get(5);
    EXPECT_EQ(l->type, LIGHT_POINT);
    EXPECT_FLOAT_EQ(l->g, 0.25f);
    EXPECT_FLOAT_EQ(l->radius_squared, 4.0f);
    EXPECT_TRUE(light_is_on(5));
}

TEST_F(LightTest, LightingOffChangesNothing) {
    point(1);
    point(2);
    Lighting_enabled = false;
    light_clear_all();
    EXPECT_EQ(light_active_count(), 2);
    EXPECT_EQ(light_get(0)->type, LIGHT_POINT);
    vector3 at = {0, 0, 0};
    // Both builds return 0, so only light_list_valid tells a refused build from an empty one.
    EXPECT_EQ(light_list_build(nullptr, &at, 10.0f, 0, 0), 0);
    EXPECT_FALSE(light_list_valid());
    Lighting_enabled = true;
    EXPECT_EQ(light_list_build(nullptr, &at, 10.0f, 0, 0), 0);
    EXPECT_TRUE(light_list_valid());
}

TEST_F(LightTest, TheListHoldsTheLightsInUseAfterALowSlotIsReleased) {
    point(0);
    point(1);
    point(2);
    light_release(0);
    light_list_all();
    ASSERT_EQ(light_list_count(), 2);
    EXPECT_EQ(light_list_get(0), light_get(1));
    EXPECT_EQ(light_list_get(1), light_get(2));
    // Appending again never passes the list's 256.
    for (int32_t i = 3; i < LIGHT_MAX; ++i) point(static_cast<float>(i));
    // The loop adds 253 lights to the 2 left, making 255 in use. A count of 256 therefore shows
    // that the calls append up to the limit and do not start over.
    light_list_all();
    light_list_all();
    EXPECT_EQ(light_list_count(), LIGHT_MAX);
    // A release empties the list.
    light_release(1);
    EXPECT_EQ(light_list_count(), 0);
}
