// Head and spine bending on the kit humanoid, stepped at 1/60 s: the spine's limits and halves,
// the 200 ms blends and a blend-out from the weight reached, the switch, and a turret's head
// that stops bending beyond its horizontal limit.
#include "tests/entities/humanoid_scene.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/scalar.h"
#include "entities/ai_seams.h"
#include "entities/entity_eye.h"
#include "player_weapons/player.h"

namespace {

// Turns an entity's eye away from its body, steps the clock and reads back the bone overrides that
// entity_update_bending writes on the character. The guard is class 0 and the turret class 1; a
// guard bends its spine when a player drives it or when it fights, and the turret bends its head.
// Blends run on the game clock, so a test has to advance time between updates to see a weight
// change.
constexpr float DEG = 3.14159265f / 180.0f;

struct Bending : humanoid_scene {
    player owner{};
    void SetUp() override
    {
        humanoid_scene::SetUp();
        kit_entity_class turret = kit_guard_class("gun_tower");
        turret.flags = {"turret", "sentient"};
        load({kit_guard_class(), turret});
    }
    void TearDown() override
    {
        // A global that one test turns off; left off, it would stop the spine bending in later
        // tests.
        Spine_bending_enabled = true;
        humanoid_scene::TearDown();
    }
    // A body whose player drives it: its spine always bends.
    entity* player_body()
    {
        entity* e = create(0);
        e->head.flags |= OF_PLAYER;
        e->owner = &owner;
        return e;
    }
    static void look(entity* e, float pitch_up_degrees, float heading_degrees = 0.0f)
    {
        // The pitch is negated because a positive pitch angle turns the view downward.
        matrix_from_angles(&e->eye_orientation, -pitch_up_degrees * DEG, 0.0f, heading_degrees * DEG);
    }
    static void frames(entity* e, int n)
    {
        // Time moves before each update, so with 15 frames the first starts the blend at 16 ms and
        // the last runs 224 ms later, past its 200 ms.
        for (int i = 0; i < n; ++i) {
            step_ms(16);
            entity_update_bending(e);
        }
    }
    static const bone_override& bone(entity* e, int32_t index) { return e->head.character->overrides[index]; }
    // The angle between the override's forward axis and the bone's animated one.
    static float bend_angle(entity* e, int32_t index)
    {
        character_instance* ci = e->head.character;
        const bone_override& o = bone(e, index);
        bone_override saved[K3D_MAX_BONES];
        std::copy(std::begin(ci->overrides), std::end(ci->overrides), saved);
        // With the overrides switched off, the bone is computed from the animation alone. The new
        // pose stamp makes the character work out its pose again, and the one after the restore
        // does the same for the bent pose.
        for (bone_override& b : ci->overrides) b.active = 0;
        ++ci->pose_stamp;
        matrix43 posed;
        character_instance_compute_bone(ci, &posed, index);
        std::copy(std::begin(saved), std::end(saved), ci->overrides);
        ++ci->pose_stamp;
        const float c = vector_dot(&o.rotation.forward, &posed.rot.forward);
        // Rounding can push the dot product of two unit vectors just above 1, where acos returns
        // NaN.
        return std::acos(c > 1.0f ? 1.0f : c);
    }
};

}  // namespace

TEST_F(Bending, LookingFarUpTurnsEachSpineBoneByHalfTheLimit)
{
    entity* e = player_body();
    const int32_t lower = e->cls->lower_spine_bone, upper = e->cls->upper_spine_bone;
    ASSERT_GE(lower, 0);
    ASSERT_GE(upper, 0);
    // The whole bend is limited to 0.989 rad upward and 0.657 downward, and each bone takes half.
    // 80 degrees up is over the limit, so each gets about 0.495 rad; 20 degrees is under it, so
    // each gets 10.
    const struct {
        float up_degrees, each;
    } cases[] = {{80.0f, 0.989f / 2}, {20.0f, 10.0f * DEG}, {-80.0f, 0.657f / 2}};
    for (const auto& k : cases) {
        look(e, k.up_degrees);
        frames(e, 15);  // past the 200 ms blend-in
        for (int32_t b : {lower, upper}) {
            EXPECT_TRUE(bone(e, b).active) << k.up_degrees;
            EXPECT_FLOAT_EQ(bone(e, b).weight, 1.0f) << k.up_degrees;
            EXPECT_NEAR(bend_angle(e, b), k.each, 2e-3f) << k.up_degrees << " bone " << b;
        }
        EXPECT_TRUE(e->entity_flags2 & EF2_SPINE_BENDING);
    }
    // Looking up raises the bone's forward axis.
    look(e, 80.0f);
    frames(e, 1);
    EXPECT_GT(bone(e, upper).rotation.forward.y, 0.3f);
}

TEST_F(Bending, ABendStoppedHalfwayBlendsOutFromTheWeightItReached)
{
    entity* e = player_body();
    const int32_t spine = e->cls->upper_spine_bone;
    look(e, 40.0f);
    entity_update_bending(e);
    EXPECT_NEAR(bone(e, spine).weight, 0.0f, 1e-4f);
    step_ms(100);
    entity_update_bending(e);
    EXPECT_NEAR(bone(e, spine).weight, math_ease_in_out(0.5f, 1.0f), 1e-3f);
    // The player leaves the body: no bend is wanted any more.
    e->head.flags &= ~OF_PLAYER;
    // The bend-out starts from the half-blended weight, so it lasts only the 100 ms the blend-in
    // had run: after 50 ms the fraction is 0.25, after 100 ms the bone is released.
    entity_update_bending(e);
    EXPECT_TRUE(e->entity_flags2 & EF2_BEND_OUT);
    EXPECT_NEAR(bone(e, spine).weight, math_ease_in_out(0.5f, 1.0f), 1e-3f) << "not from 1";
    step_ms(50);
    entity_update_bending(e);
    EXPECT_NEAR(bone(e, spine).weight, math_ease_in_out(0.25f, 1.0f), 1e-3f);
    step_ms(50);
    entity_update_bending(e);
    EXPECT_FALSE(bone(e, spine).active);
    EXPECT_EQ(e->entity_flags2 & (EF2_SPINE_BENDING | EF2_BEND_IN | EF2_BEND_OUT), 0u);
}

TEST_F(Bending, AnAiSoldierBendsInCombatUnlessTheSwitchIsOff)
{
    entity* soldier = create(0);
    entity* foe = create(0, {0, 1, 8});
    soldier->ai_mode = 3;
    soldier->ai_target = foe->head.handle;
    look(soldier, 30.0f);
    bool head, spine;
    entity_bend_choice(soldier, &head, &spine);
    EXPECT_TRUE(spine);
    EXPECT_FALSE(head);
    soldier->ai_mode = 2;
    entity_bend_choice(soldier, &head, &spine);
    EXPECT_FALSE(spine) << "waiting, not fighting";
    soldier->ai_mode = 3;
    Spine_bending_enabled = false;
    frames(soldier, 20);
    EXPECT_FALSE(bone(soldier, soldier->cls->upper_spine_bone).active);
    EXPECT_FALSE(bone(soldier, soldier->cls->lower_spine_bone).active);
    // Switched on again first, so that flinching alone can explain the refusal below.
    Spine_bending_enabled = true;
    soldier->entity_flags2 |= EF2_FLINCHING;
    entity_bend_choice(soldier, &head, &spine);
    EXPECT_FALSE(spine);
}

TEST_F(Bending, ATurretsTargetPastItsHorizontalLimitStopsTheBendForThatFrame)
{
    entity* tower = create(1);
    ASSERT_TRUE(entity_is_turret(tower));
    const int32_t head = tower->cls->head_bone;
    ASSERT_GE(head, 0);
    tower->turret_limits[0] = 45;
    tower->turret_limits[1] = 20;
    look(tower, 10.0f, 30.0f);
    frames(tower, 15);
    EXPECT_TRUE(bone(tower, head).active);
    EXPECT_TRUE(tower->entity_flags2 & EF2_HEAD_BENDING);
    // A heading of 70 is beyond the 45 allowed, while the pitch of 10 stays inside its own limit.
    // One frame is enough to release the bone, without a blend-out.
    look(tower, 10.0f, 70.0f);
    frames(tower, 1);
    EXPECT_FALSE(bone(tower, head).active);
    look(tower, 10.0f, 30.0f);
    frames(tower, 1);
    EXPECT_TRUE(bone(tower, head).active) << "back within the limit the next frame";
}
