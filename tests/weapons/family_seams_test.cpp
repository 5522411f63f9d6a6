// What the object drawing and the level's preload reach of a family gun through the free forms:
// its class bits, grip and hand poses, the owner's weapon prop point, and the first-person
// skeleton's animations.
#include "gun_harness.h"
#include "models/animation.h"
#include "models/skeleton.h"
#include "player_weapons/fp_fixture.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/weapon.h"
#include "entities/entity.h"
#include "entities/entity_class.h"

namespace {

using GlockSeams = gun_harness;

TEST_F(GlockSeams, TheFreeFormsReachTheGunInHand)
{
    hold(WT_GLOCK, 0);
    EXPECT_TRUE(gun_class_has_flag(g, GUN_CLASS_DROPPABLE));
    EXPECT_TRUE(gun_class_has_flag(g, GUN_CLASS_SWAYS));
    EXPECT_FALSE(gun_class_has_flag(g, GUN_CLASS_DUAL));
    EXPECT_FALSE(gun_class_has_flag(g, 40));
    EXPECT_FALSE(gun_class_has_flag(nullptr, GUN_CLASS_DROPPABLE));
    vector3 grip{9, 9, 9};
    matrix3 grip_orient{};
    EXPECT_TRUE(gun_get_grip_transform(g, &grip, &grip_orient));
    EXPECT_FALSE(gun_get_grip_transform(nullptr, &grip, &grip_orient));
    const vector3 at{1, 2, 3};
    matrix3 turned;
    matrix_from_angles(&turned, 0.0f, 0.0f, 1.0f);
    gun_set_hand_transform(g, &at, &turned);
    EXPECT_FLOAT_EQ(g->hand_position.y, 2.0f);
    EXPECT_FLOAT_EQ(g->hand_orientation.forward.x, turned.forward.x);
    gun_set_second_hand_transform(g, &at, &turned);
    EXPECT_FLOAT_EQ(g->second_hand_position.z, 3.0f);
    EXPECT_EQ(entity_weapon_prop_point(owner), 0) << "a body without a class";
    entity_class cls{};
    cls.weapon_point_count = 2;
    cls.weapon_points[0] = 5;
    cls.weapon_points[1] = 9;
    owner->cls = &cls;
    g->prop_point = 9;
    EXPECT_EQ(entity_weapon_prop_point(owner), 1) << "the number of the point whose tag the gun was given";
    g->prop_point = 4;
    EXPECT_EQ(entity_weapon_prop_point(owner), 0);
    owner->current_gun = nullptr;
    EXPECT_EQ(entity_weapon_prop_point(owner), 0);
    owner->current_gun = g;
    owner->cls = nullptr;
}

using SkeletonPreload = fp_fixture;

// The preload takes the skeleton by its name in any case and loads only its idle, run, draw
// and fire animations.
TEST_F(SkeletonPreload, LoadsTheFourCommonAnimations)
{
    anim_unload_all(true);
    const skeleton* s = skeleton_find("12mm handgun");
    ASSERT_NE(s, nullptr);
    fpgun_preload_skeleton_anims("12MM Handgun");
    int loaded = 0;
    for (const char* name : {"idle", "run", "draw", "fire"}) {
        const animation* a = skeleton_find_anim(s, name, nullptr);
        if (a == nullptr) continue;
        EXPECT_TRUE(anim_is_loaded(a)) << name;
        ++loaded;
    }
    EXPECT_GT(loaded, 0);
    const animation* reload = skeleton_find_anim(s, "reload", nullptr);
    if (reload != nullptr) {
        EXPECT_FALSE(anim_is_loaded(reload));
    }
    fpgun_preload_skeleton_anims("no such skeleton");
}

}  // namespace
