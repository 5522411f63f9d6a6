// The first-person gun layer and the arm channels on kit-made first-person models: making and
// releasing the models, playing their animations, when the guns are shown, the read-out alpha,
// and the loop channels' blends and one-shots.
#include <gtest/gtest.h>

#include "fp_fixture.h"
#include "models/skeleton.h"
#include "player_weapons/controls.h"
#include "player_weapons/fpgun.h"

namespace {

// A gun from the pool with no owner, and its first-person part. The gun starts without models, so
// each test decides when they are made, and it is freed before the base fixture shuts down.
struct FpGun : fp_fixture {
    gun* g = nullptr;
    fpgun* fp = nullptr;
    void SetUp() override
    {
        fp_fixture::SetUp();
        g = gun_alloc(WT_GLOCK, OBJ_HANDLE_NONE, -1, false, -1);
        fp = g->gun_get_fp_part();
    }
    void TearDown() override
    {
        gun_free(g);
        fp_fixture::TearDown();
    }
};

TEST_F(FpGun, ModelsAreMadeWhenAskedAndReleasedOnce)
{
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(fp->gun_get_fp_model(), nullptr);
    EXPECT_EQ(fp->gun_get_fp_arm_model(), nullptr);
    EXPECT_EQ(fpgun_play_anim(fp, "fire", nullptr), 0) << "nothing plays without a view model";
    // Taken before the models are made, so that the counts after both releases show that no
    // instance is leaked and none is freed twice.
    const int32_t before = character_instance_used_count();
    gun_fp_create_models_preloaded(g, nullptr);
    ASSERT_NE(fp->gun_get_fp_model(), nullptr);
    ASSERT_NE(fp->gun_get_fp_arm_model(), nullptr);
    EXPECT_TRUE(g->instance_flags & GUN_INSTANCE_FP_LOADED);
    // The grip tag is a global looked up on the arm model, not on the gun, so it must match the
    // arms that were just made.
    EXPECT_EQ(Fpgun_grip_tag, character_instance_find_tag(fp->gun_get_fp_arm_model(), "grip_01"));
    EXPECT_GE(Fpgun_grip_tag, 0);
    // Here -1 means that the animation started but has no sound to return, while 0 means that
    // nothing was played. A caller must not take -1 for a failure.
    EXPECT_EQ(fpgun_play_anim(fp, "fire", nullptr), -1) << "an animation without a sound set";
    EXPECT_EQ(fpgun_play_anim(fp, "no_such", nullptr), 0);
    gun_fp_release_models(g);
    EXPECT_EQ(fp->gun_get_fp_model(), nullptr);
    EXPECT_EQ(character_instance_used_count(), before);
    gun_fp_release_models(g);  // the second release finds nothing to free
    EXPECT_EQ(character_instance_used_count(), before);
    // A hand-held gun's base characters stay loaded for the next selection.
    EXPECT_TRUE(character_is_loaded("fp_glock"));
}

TEST_F(FpGun, ShownUnlessGunsMultiplyOrTheScreenIsSplit)
{
    // Multiple guns hide the models by themselves, but a second local player does so only in
    // multiplayer: the last row has two locals in a single-player game and still shows them.
    const struct {
        bool multi_guns;
        uint8_t multiplayer;
        int locals;
        bool shown;
    } rows[] = {{false, 0, 1, true}, {true, 0, 1, false}, {false, 1, 1, true}, {false, 1, 2, false}, {false, 0, 2, true}};
    // These settings are globals that outlive the test, so the local player count is kept here and
    // put back after the loop.
    const int locals = Local_player_count;
    for (const auto& r : rows) {
        Use_multi_guns = r.multi_guns;
        Multiplayer_active = r.multiplayer;
        Local_player_count = r.locals;
        EXPECT_EQ(fpgun_is_shown(), r.shown) << r.multi_guns << r.multiplayer << r.locals;
    }
    Use_multi_guns = false;
    Multiplayer_active = 0;
    Local_player_count = locals;
    EXPECT_FALSE(fpgun_use_alt_view());
}

TEST(TargetInfo, HealthReadoutFadesOutTo900)
{
    // The fade is not linear: halfway, at 450, the alpha is 31 rather than 127, which fits a cube,
    // 255 x 0.5 x 0.5 x 0.5 = 31.875 cut to 31. At exactly 900 the read-out is still in range with
    // alpha 0; beyond that the result is -1, so callers can tell out of range from fully faded.
    const struct {
        float d2;
        int32_t alpha;
    } rows[] = {{0, 255}, {450, 31}, {900, 0}, {901, -1}};
    for (const auto& r : rows) EXPECT_EQ(fpgun_health_readout_alpha(r.d2), r.alpha) << r.d2;
    EXPECT_TRUE(fpgun_level_has_far_lock_limit("L01S5.ZQL"));
    EXPECT_FALSE(fpgun_level_has_far_lock_limit("l01s6.zql"));
}

// A gun of the arm-animation class (flag 11), blended or switched at once (flag 12).
struct looping_gun : fpgun {
    // Lets one gun type serve both kinds of test; a test sets it before asking for a loop.
    bool no_blend = false;
    bool gun_class_has_flag(int32_t bit) const override
    {
        // Every flag but these two reads as unset, so no other class behaviour gets into the blend
        // tests.
        return bit == GUN_CLASS_LOOP_FIRE || (bit == GUN_CLASS_LOOP_NO_BLEND && no_blend);
    }
};

// A player whose current gun is a looping_gun with view and arm models. The gun is a member of the
// fixture, not one from the pool, so it is constructed, attached and detached by hand here.
struct ArmAnim : fp_fixture {
    looping_gun lg;
    entity* e = nullptr;
    player* p = nullptr;
    void SetUp() override
    {
        fp_fixture::SetUp();
        e = body({0, 0, 0});
        p = main_with(e);
        gun_construct(&lg);
        lg.state = GUN_IDLE;
        fpgun_load_models(&lg, nullptr, "", "fp_glock.zqc", "fp_glock", "fp_arm_2.zqc", "Offhand Grenade Throw",
                          nullptr, 0);
        e->current_gun = &lg;
        // Puts the channels at rest: idle current, -1 for no pending loop, and no blend timer
        // running. The blend times expected in the tests hold only from this start.
        for (player_arm_channel& ch : p->fp_arm_channels) {
            timestamp_invalidate(ch.blend);
            ch.state = FP_LOOP_IDLE;
            ch.next_state = -1;
        }
        p->fp_anim_sound = -1;
    }
    void TearDown() override
    {
        // The entity must let go of the gun before the base fixture tears down, since the gun's
        // memory belongs to this fixture and its models are released separately.
        e->current_gun = nullptr;
        fpgun_release_models(&lg);
        fp_fixture::TearDown();
    }
    // The weight of the named loop on the view model, 0 when it plays nowhere.
    float weight(const char* name) const
    {
        character_instance* ci = lg.view_model;
        for (int32_t c = 0; c < ci->channel_count; ++c) {
            // The name is null when the skeleton does not know the channel's animation, so it is
            // checked before the comparison.
            const char* n = skeleton_anim_name(ci->base->skel, anim_by_index(ci->channels[c].anim));
            if (n != nullptr && std::string(n) == name) return ci->channels[c].weight;
        }
        // A loop that was just asked for may still wait in the pending list without a channel.
        // Searching it too lets a test read the weight straight after the request.
        for (const anim_request& r : ci->pending)
            if (r.anim != nullptr && std::string(skeleton_anim_name(ci->base->skel, r.anim)) == name) return r.weight;
        return 0.0f;
    }
};

TEST_F(ArmAnim, ANewLoopBlendsIn200ms)
{
    // The request leaves the current loop in place and puts the new one in next_state;
    // player_fp_channel_is already answers true for the pending loop.
    player_fp_set_loop(p, FP_LOOP_RUN, 0);
    const player_arm_channel& ch = p->fp_arm_channels[0];
    EXPECT_EQ(ch.state, FP_LOOP_IDLE);
    EXPECT_EQ(ch.next_state, FP_LOOP_RUN);
    EXPECT_EQ(ch.blend_ms, 200);
    EXPECT_TRUE(player_fp_channel_is(p, FP_LOOP_RUN, 0));
    advance(100);
    player_fp_arm_update(p);
    // 100 of 200 ms gives f = 0.5, so the old loop weighs 1 - f and the new one f.
    EXPECT_NEAR(weight("idle"), 0.5f, 0.02f);
    EXPECT_NEAR(weight("run"), 0.5f, 0.02f);
    // Brings the total to 201 ms, just past the blend's end, where the pending loop becomes
    // current and next_state goes back to -1.
    advance(101);
    player_fp_arm_update(p);
    EXPECT_EQ(ch.state, FP_LOOP_RUN);
    EXPECT_EQ(ch.next_state, -1);
    EXPECT_FLOAT_EQ(weight("run"), 1.0f);
    EXPECT_FLOAT_EQ(weight("idle"), 0.0f);
    EXPECT_FALSE(player_fp_channel_is(nullptr, FP_LOOP_RUN, 0));
}

TEST_F(ArmAnim, AChangeDuringABlendSwapsPastHalfway)
{
    const player_arm_channel& ch = p->fp_arm_channels[0];
    player_fp_set_loop(p, FP_LOOP_RUN, 0);
    advance(150);  // f = 0.75: the pending loop becomes current, the rest of the blend is left
    player_fp_set_loop(p, FP_LOOP_FIRE, 0);
    EXPECT_EQ(ch.state, FP_LOOP_RUN);
    EXPECT_EQ(ch.next_state, FP_LOOP_FIRE);
    // 200 - 150 = 50 ms were left of the first blend, and the new one takes over that remainder
    // instead of a full 200 ms.
    EXPECT_EQ(ch.blend_ms, 50);
    advance(10);  // f = 0.2 of the new blend: current stays, the new one lasts f x 200
    player_fp_set_loop(p, FP_LOOP_IDLE, 0);
    EXPECT_EQ(ch.state, FP_LOOP_RUN);
    EXPECT_EQ(ch.next_state, FP_LOOP_IDLE);
    // 10 of 50 ms is f = 0.2, and 0.2 x 200 = 40 ms. The fire loop was below halfway, so it is
    // dropped and run stays current. The margin of 1 allows for rounding.
    EXPECT_NEAR(ch.blend_ms, 40, 1);
}

TEST_F(ArmAnim, NoBlendClassSwitchesLoopFireAtOnceAndUnknownLoopsFallBackToIdle)
{
    lg.no_blend = true;
    player_arm_channel& ch = p->fp_arm_channels[0];
    player_fp_set_loop(p, FP_LOOP_FIRE, 0);
    EXPECT_EQ(ch.state, FP_LOOP_FIRE);
    EXPECT_EQ(ch.next_state, -1);
    // An immediate switch must leave no timer behind, or later updates would treat the channel as
    // still blending.
    EXPECT_FALSE(timestamp_valid(ch.blend));
    player_fp_set_loop(p, 7, 0);  // no such loop: idle, blended in
    EXPECT_EQ(ch.state, FP_LOOP_IDLE);
    player_fp_set_loop(p, 7, 0);  // already idle: nothing
    EXPECT_EQ(ch.next_state, -1);
}

// player_fp_arm_frame chooses the loop from the gun's state, so the test only changes that state
// and runs frames.
TEST_F(ArmAnim, FiringHandLoopsFireAndAStillOneReturnsToIdle)
{
    lg.state = GUN_FIRING;
    player_fp_arm_frame(p);
    EXPECT_EQ(p->fp_arm_channels[0].next_state, FP_LOOP_FIRE);
    lg.state = GUN_IDLE;
    // Longer than the 200 ms blend, so the next frame finds it finished.
    advance(250);
    player_fp_arm_frame(p);  // the blend into the fire loop ends
    EXPECT_EQ(p->fp_arm_channels[0].state, FP_LOOP_FIRE);
    // The return to idle is checked after one more frame, once the fire loop has become current.
    player_fp_arm_frame(p);
    EXPECT_EQ(p->fp_arm_channels[0].next_state, FP_LOOP_IDLE);
}

TEST_F(ArmAnim, OneShotsPlayOnBothModels)
{
    player_fp_play_oneshot(p, 0);
    // No time has passed since the request, so the weight may come from the pending list.
    EXPECT_GT(weight("fire"), 0.0f);
    EXPECT_TRUE(character_instance_has_anim(lg.arm_model, "fire"));
    // The count is the first index past the list, the nearest value that must be refused.
    player_fp_play_oneshot(p, FP_ONESHOT_COUNT);  // outside the list: nothing
    player_play_fp_anim(p, "jump");
    EXPECT_GT(weight("jump"), 0.0f);
}

}  // namespace

// The filled part is columns x life / max, so 50 of 100 over 40 columns gives 20. Life is held
// between 0 and max: -5 gives 0 and 150 gives 40. A max of zero or less, or no columns, gives -1,
// which means no bar at all, unlike 0 for an empty one.
TEST(TargetInfo, HealthBarFillsByLifeAndNeedsALife)
{
    const struct {
        float life, max;
        int32_t columns, filled;
    } rows[] = {{100, 100, 40, 40}, {50, 100, 40, 20}, {-5, 100, 40, 0}, {150, 100, 40, 40}, {10, 0, 40, -1},
                {10, -1, 40, -1}, {10, 100, 0, -1}};
    for (const auto& r : rows)
        EXPECT_EQ(fpgun_health_bar_filled(r.life, r.max, r.columns), r.filled) << r.life << "/" << r.max;
}
