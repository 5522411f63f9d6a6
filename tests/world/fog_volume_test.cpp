// Fog volume selection and density.
#include <gtest/gtest.h>

#include "tests/graphics/gr_view_test_support.h"
#include "world/fog.h"

namespace {

// The fog volume list is global, so it is emptied both before and after each test. The camera
// starts at the origin looking along +z.
struct FogVolumeTest : view_test_fixture {
    void SetUp() override {
        view_test_fixture::SetUp();
        fog_level_reset();
        view_test_setup({0, 0, 0});
    }
    void TearDown() override {
        fog_level_reset();
        view_test_fixture::TearDown();
    }
    // Hands back the result of fog_volume_add, which is null once the list is full.
    static fog_volume* sphere(vector3 centre, float radius, float density = 1.0f) {
        fog_volume v{};
        v.type = FOG_SPHERE;
        v.center = centre;
        v.radius = radius;
        v.density = density;
        return fog_volume_add(&v);
    }
    // The identity orientation keeps the box aligned with the world axes. size is the full extent,
    // so a height of 2 about y = 0 runs from -1 to 1.
    static fog_volume* box(vector3 centre, vector3 size, float density) {
        fog_volume v{};
        v.type = FOG_BOX;
        v.center = centre;
        v.size = size;
        v.density = density;
        v.orientation = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        return fog_volume_add(&v);
    }
};

}  // namespace

TEST_F(FogVolumeTest, SphereDensityFollowsThePathInside) {
    fog_volume* v = sphere({0, 0, 10}, 2.0f);
    fog_select_volumes();
    ASSERT_EQ(fog_active_count(), 1);
    // The sphere covers z from 8 to 12. The ray to z = 20 crosses all 4 units and gives 255; the
    // one ending at z = 9 covers 1 unit, a quarter, hence 63.75.
    vector3 through = {0, 0, 20}, quarter = {0, 0, 9};
    EXPECT_FLOAT_EQ(fog_volume_density(v, &through), 255.0f);
    EXPECT_NEAR(fog_volume_density(v, &quarter), 63.75f, 0.01f);
    // This ray passes about 7.07 from the centre, well outside the radius of 2.
    vector3 beside = {10, 0, 10};
    EXPECT_EQ(fog_volume_density(v, &beside), 0.0f);
}

TEST_F(FogVolumeTest, BoxFogIsFullAtTheBottomAndNoneAtTheTop) {
    // A 4 x 2 x 4 box ahead; the camera looks along its bottom and top faces from outside.
    fog_volume* v = box({0, 0, 10}, {4, 2, 4}, 0.1f);
    fog_select_volumes();
    ASSERT_EQ(fog_active_count(), 1);
    view_test_setup({0, -1, 0});
    // Selection is repeated after each camera move, before any density is asked for.
    fog_select_volumes();
    vector3 along_bottom = {0, -1, 20};
    // 4 units of path through the box, times full weight at the bottom, times density 0.1, scaled
    // to 255, gives 102.
    EXPECT_NEAR(fog_volume_density(v, &along_bottom), 4.0f * 1.0f * 0.1f * 255.0f, 0.01f);
    view_test_setup({0, 1, 0});
    fog_select_volumes();
    vector3 along_top = {0, 1, 20};
    EXPECT_NEAR(fog_volume_density(v, &along_top), 0.0f, 0.01f);
    // A point behind the camera with the segment missing the box.
    vector3 behind = {0, 1, -5};
    EXPECT_EQ(fog_volume_density(v, &behind), 0.0f);
}

TEST_F(FogVolumeTest, AtMostFourVolumesAreActiveAndRemovalShiftsTheList) {
    fog_volume* first = sphere({0, 0, 10}, 1.0f);
    sphere({0, 0, -10}, 1.0f);  // behind the camera: culled
    for (int32_t i = 0; i < 4; ++i) sphere({0, 0, 12.0f + i}, 1.0f);
    fog_select_volumes();
    EXPECT_EQ(fog_active_count(), FOG_ACTIVE_MAX);
    EXPECT_EQ(fog_active_get(0), first);
    // Of the five spheres in front, the active ones are those at z = 10, 12, 13 and 14, in the
    // order they were added. The one at 15 finds no room.
    EXPECT_EQ(fog_active_get(3)->center.z, 14.0f);
    fog_volume_remove(first);
    EXPECT_EQ(fog_volume_count(), 5);
    EXPECT_EQ(fog_volume_get(0)->center.z, -10.0f);
    // Fills the list to its limit; the next add must return null.
    for (int32_t i = fog_volume_count(); i < FOG_VOLUMES_MAX; ++i) ASSERT_NE(sphere({0, 0, 5}, 1), nullptr);
    EXPECT_EQ(sphere({0, 0, 5}, 1), nullptr);
}
