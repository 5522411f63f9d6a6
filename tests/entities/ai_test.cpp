// The AI frame: level modes and their fate on the second frame, the mode rules, the type frame's
// animation and thinking cases, waiting and turning home.
#include <gtest/gtest.h>

#include <cmath>

#include "core/matrix.h"
#include "core/timer.h"
#include "entities/ai.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "multiplayer/multi.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "objects/scene.h"
#include "world/level_objects.h"
#include "world/room.h"

namespace {

// Checks how an entity's AI picks, changes and leaves its modes, one think at a time. No path
// nodes are laid here, so whatever needs a route takes its fallback. Tests set fields on an entity
// from make(), call a mode function or a think directly, and move the clocks by hand when a timer
// matters. Frametime, Multiplayer_active, the clocks and Local_player_entity are globals; the
// fixture restores the first two, and a test that sets the player clears it again.
struct Ai : ::testing::Test {
    obj_scene* scene = nullptr;
    g_room* room = nullptr;
    entity_class cls{};
    float saved_frametime = Frametime;

    void SetUp() override
    {
        timestamp_reset_clocks();
        Game_time_ms = 1000;
        Multiplayer_active = 0;
        Frametime = 1.0f / 60.0f;
        scene = new obj_scene;
        room = scene->box_room({0, 0, 0}, {20, 10, 10});
        room->flags |= G_ROOM_DRAWN;
        cls.flags = ECF_WALK | ECF_HUMANOID | ECF_SENTIENT;
        cls.max_rot_vel.current = 3.0f;
        entity_ring_reset();
    }
    void TearDown() override
    {
        Multiplayer_active = 0;
        Frametime = saved_frametime;
        entity_ring_reset();
        delete scene;
    }
    entity* make(const vector3& at, int32_t team = 2)
    {
        auto* e = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, at, 0.4f, PF_COLLIDE, 80.0f, room));
        e->cls = &cls;
        e->head.team = team;
        // The type frame thinks only for collidable entities, so the flag is set here and a test
        // that wants the opposite takes it off.
        e->head.flags |= OF_COLLIDABLE;
        e->head.life = 100.0f;
        e->eye_position = {at.x, at.y + 1.6f, at.z};
        const vector3 fwd = {1, 0, 0};
        matrix_from_forward(&e->eye_orientation, &fwd);
        matrix_from_forward(&e->head.orientation, &fwd);
        e->view_cone = 0.5f;
        e->ai_target = -1;
        e->ai.named_path = -1;
        return e;
    }
};

TEST_F(Ai, LevelValuesAndTheSecondFrame)
{
    struct row {
        // Two frames are run because a mode given by the level need not last: 0, 5 and 6 all end
        // up inactive, and 8 ends up waiting just as 1 does.
        int32_t level_value;
        int32_t mode_after_two_frames;
    } rows[] = {
        {0, AI_INACTIVE}, {1, AI_WAIT}, {3, AI_FOLLOW_PLAYER}, {5, AI_INACTIVE},
        {6, AI_INACTIVE}, {7, AI_COMBAT}, {8, AI_WAIT},
    };
    for (const row& r : rows) {
        entity* e = make({5, 0.5f, 5});
        int32_t mode = AI_UNSET;
        ASSERT_TRUE(level_ai_mode_from_number(r.level_value, &mode));
        ai_set_default_mode(e, mode, 0);
        ai_reset(e, 1);
        for (int32_t frame = 0; frame < 2; ++frame) ai_think(e);
        EXPECT_EQ(e->ai_mode, r.mode_after_two_frames) << "level value " << r.level_value;
        obj_destroy(&e->head);
    }
    int32_t kept = 12345;
    // A refused number must leave the output alone, which the odd starting value shows. 9 is the
    // first number past the highest one accepted above.
    for (int32_t outside : {-3, 9, 200}) EXPECT_FALSE(level_ai_mode_from_number(outside, &kept));
    EXPECT_EQ(kept, 12345);
}

TEST_F(Ai, ModeRules)
{
    entity* e = make({5, 0.5f, 5});
    // Multiplayer combat is the bot mode, and the route is forgotten.
    Multiplayer_active = 1;
    e->ai.route_length = 3;
    ai_set_mode(e, AI_COMBAT);
    EXPECT_EQ(e->ai_mode, AI_BOT);
    EXPECT_EQ(e->ai.route_length, 0);
    Multiplayer_active = 0;

    // Leaving a flight gives back its node; leaving wait only stops looking around.
    ai_set_mode(e, AI_FLEE);
    // 7 is a made-up index that no node backs. It only shows whether a mode change clears the
    // field, and it is set again below because leaving the flight wiped it.
    e->ai.nav_node = 7;
    ai_set_mode(e, AI_WAIT);
    EXPECT_EQ(e->ai.nav_node, -1);
    e->ai.nav_node = 7;
    e->entity_flags2 |= EF2_LOOKING_AROUND;
    ai_set_mode(e, AI_GOTO_NOISE);
    EXPECT_EQ(e->ai.nav_node, 7);
    EXPECT_FALSE(e->entity_flags2 & EF2_LOOKING_AROUND);

    // A look-at begun on an inactive entity remembers to go back to inactive.
    ai_set_mode(e, AI_INACTIVE);
    ai_set_mode(e, AI_LOOK_AT);
    EXPECT_TRUE(e->entity_flags4 & EF4_BACK_TO_INACTIVE);

    // The cover hold survives only wait and combat.
    e->ai_flags |= AIF_HOLD_BEFORE_COVER;
    ai_set_mode(e, AI_WAIT);
    EXPECT_TRUE(e->ai_flags & AIF_HOLD_BEFORE_COVER);
    ai_set_mode(e, AI_FLEE);
    EXPECT_FALSE(e->ai_flags & AIF_HOLD_BEFORE_COVER);

    // An oblivious entity wakes when its route ends.
    ai_set_mode(e, AI_FOLLOW_PLAYER);
    e->ai_flags |= AIF_OBLIVIOUS;
    ai_path_finished(e);
    EXPECT_FALSE(e->ai_flags & AIF_OBLIVIOUS);
    EXPECT_EQ(e->ai_submode, 0);
}

TEST_F(Ai, ThinkTurnsTheRequestIntoClampedLocalInput)
{
    entity* e = make({5, 0.5f, 5});
    ai_set_default_mode(e, AI_INACTIVE, 0);
    ai_reset(e, 1);
    // A leftover input from an earlier frame. An inactive entity adds none of its own, so the 0
    // below comes from the clearing alone.
    e->move_input = {0.3f, 0, 0};
    ai_think(e);
    EXPECT_EQ(e->move_input.x, 0.0f) << "inputs are cleared every think";
    const int64_t before = Ai_think_total;
    // A deleted entity is turned away before it is counted: the answer is 0 and the running total
    // stays as it was.
    e->head.flags |= OF_DELETED;
    EXPECT_EQ(ai_think(e), 0);
    EXPECT_EQ(Ai_think_total, before);
}

TEST_F(Ai, TypeFrameThinksOnlyForCollidableEntities)
{
    entity* e = make({5, 0.5f, 5});
    ai_set_default_mode(e, AI_INACTIVE, 0);
    // AI_UNSET serves as a probe: the first think replaces it with the default mode, so finding it
    // unchanged after a frame means no think took place.
    e->ai_mode = AI_UNSET;
    e->head.flags &= ~OF_COLLIDABLE;
    entity_type_frame(e);
    EXPECT_EQ(e->ai_mode, AI_UNSET) << "a non-collidable entity does not think";
    e->head.flags |= OF_COLLIDABLE;
    room->flags &= ~G_ROOM_DRAWN;  // thinking does not depend on being seen
    entity_type_frame(e);
    EXPECT_EQ(e->ai_mode, AI_INACTIVE);
    e->head.flags |= OF_PLAYER;
    e->ai_mode = AI_UNSET;
    entity_type_frame(e);
    EXPECT_EQ(e->ai_mode, AI_UNSET) << "players' bodies never think";
}

TEST_F(Ai, FlinchEndsWhenItsTimerRunsOut)
{
    entity* e = make({5, 0.5f, 5});
    e->entity_flags2 |= EF2_FLINCHING;
    timestamp_set(e->ai.flinch_timer, 300);
    entity_flinch_end_check(e);
    EXPECT_TRUE(e->entity_flags2 & EF2_FLINCHING);
    // Moving the clocks by exactly the 300 ms that were set is enough; the timer counts as over at
    // its end, not one tick later.
    timestamp_advance_clocks(300, 300);
    entity_flinch_end_check(e);
    EXPECT_FALSE(e->entity_flags2 & EF2_FLINCHING);
}

TEST_F(Ai, NeutralWatchesThePlayerWithinFiveUnits)
{
    entity* n = make({5, 0.5f, 5}, 1);
    entity* p = make({8, 0.5f, 5}, 0);
    Local_player_entity = p;
    ai_enter_wait(n);
    ai_wait_think(n);
    EXPECT_EQ(n->ai_target, p->head.handle);
    // The player goes from 3 units away to 7, across the limit of 5. The target must then be
    // dropped, not merely never picked.
    p->head.position = {12, 0.5f, 5};
    ai_wait_think(n);
    EXPECT_EQ(n->ai_target, -1);
    Local_player_entity = nullptr;
}

TEST_F(Ai, HomeTurnsUntilFacingThenWaitsTwoSeconds)
{
    entity* e = make({5, 0.5f, 5});
    ai_set_default_mode(e, AI_WAIT, 0);
    ai_remember_home(e);
    EXPECT_TRUE(e->ai_flags & AIF_HAS_HOME);
    e->ai.home_forward = {0, 0, 1};  // it used to face +z; it now faces +x
    e->ai_flags |= AIF_LEFT_HOME;
    ai_set_mode(e, AI_HOME);
    ai_home_arrived(e);
    EXPECT_EQ(e->ai_submode, 8);
    // The facing is a quarter turn off, so this think starts the turn and also the settle time
    // that the steps below measure.
    ai_home_think(e);
    EXPECT_NE(e->head.physics.rot_velocity.y, 0.0f) << "turning toward the home direction";
    EXPECT_EQ(e->ai_mode, AI_HOME);
    // Within 18 degrees (cosine 0.95) counts as facing; the settle time runs from the last turn.
    const float a = 0.3f;
    // 0.3 radians is about 17.2 degrees, cosine 0.955, just inside the limit. The thinks after
    // this no longer turn and so do not restart the settle time: 1900 ms is too early, and 200
    // more makes 2100, past the two seconds.
    const vector3 nearly = {std::sin(a), 0, std::cos(a)};
    matrix_from_forward(&e->head.orientation, &nearly);
    timestamp_advance_clocks(1900, 1900);
    ai_home_think(e);
    EXPECT_EQ(e->ai_mode, AI_HOME);
    timestamp_advance_clocks(200, 200);
    ai_home_think(e);
    EXPECT_EQ(e->ai_mode, AI_WAIT);
    EXPECT_FALSE(e->ai_flags & AIF_LEFT_HOME);
}

TEST_F(Ai, GoHomeWithoutARouteWaits)
{
    entity* e = make({5, 0.5f, 5});
    // The flag alone makes the entity believe it has a home. With no nodes to route over, going
    // there fails and it falls back to waiting, with its target already dropped.
    e->ai_flags |= AIF_HAS_HOME;
    e->ai_target = 5;
    ai_go_home(e);
    EXPECT_EQ(e->ai_target, -1);
    EXPECT_EQ(e->ai_mode, AI_WAIT);
    EXPECT_FALSE(ai_move_if_mobile(e, &e->ai.home_pos)) << "a stationary entity does not move";
}

}  // namespace
