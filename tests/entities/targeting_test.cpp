// Hostility, the target search (sight down a hall and not through a wall, the cap of
// ten candidates), visibility timers, aim points and the eye turn.
#include <gtest/gtest.h>

#include <cmath>

#include "core/matrix.h"
#include "core/timer.h"
#include "entities/ai.h"
#include "entities/ai_seams.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "gameplay/event.h"
#include "gameplay/game_table.h"
#include "multiplayer/multi.h"
#include "objects/collide.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "objects/scene.h"
#include "world/room.h"

namespace {

// A hall of real collision geometry with entities placed by hand. No test runs a frame: each one
// calls the AI functions directly and moves the clocks itself, so an outcome depends only on
// positions, teams, walls and timers set in the test.
struct Targeting : ::testing::Test {
    obj_scene* scene = nullptr;
    g_room* rooms[2] = {};
    entity_class cls{};

    void SetUp() override
    {
        timestamp_reset_clocks();
        // The visibility test expects this very time, as 1.0 seconds, in target_seen_time.
        Game_time_ms = 1000;
        Multiplayer_active = 0;
        scene = new obj_scene;
        // One long hall; walls stand in it where a test needs the sight cut.
        rooms[0] = rooms[1] = scene->box_room({0, 0, 0}, {20, 10, 10});
        cls.flags = ECF_WALK | ECF_HUMANOID | ECF_SENTIENT;
        cls.box_max = {0.3f, 1.8f, 0.3f};
        cls.box_min = {0.3f, 0.0f, 0.3f};
        cls.max_rot_vel.current = 3.0f;
        // The ring is global and is what the target search walks. It is emptied before and after
        // each test, so entities of one test cannot turn up as candidates in the next.
        entity_ring_reset();
    }
    void TearDown() override
    {
        entity_ring_reset();
        delete scene;
    }
    // Looking along +x with a 120-degree view.
    entity* make(const vector3& at, int32_t team, g_room* room = nullptr)
    {
        g_room* r = room != nullptr ? room : at.x < 10 ? rooms[0] : rooms[1];
        auto* e = reinterpret_cast<entity*>(
            obj_scene::body(OBJ_ENTITY, at, 0.4f, PF_COLLIDE | PF_COLLIDE_WORLD, 80.0f, r));
        e->cls = &cls;
        e->head.team = team;
        e->head.flags |= OF_COLLIDABLE;
        e->head.life = 100.0f;
        e->eye_position = {at.x, at.y + 1.6f, at.z};
        const vector3 fwd = {1, 0, 0};
        matrix_from_forward(&e->eye_orientation, &fwd);
        matrix_from_forward(&e->head.orientation, &fwd);
        // The cosine of half the viewing angle: 120 degrees in all leaves 60 to each side, and cos
        // 60 is 0.5.
        e->view_cone = 0.5f;
        e->ai_target = -1;
        return e;
    }
};

TEST_F(Targeting, HostilityTable)
{
    // The row is the team of the one who judges, the column that of the other. The table is not
    // symmetric: team 3 is hostile to team 1, but team 1 is hostile to no one. Team 3 is also
    // hostile to its own.
    const bool expected[4][4] = {
        {false, false, true, true}, {false, false, false, false}, {true, false, false, true}, {true, true, true, true}};
    entity* a = make({2, 0.1f, 2}, 0);
    entity* b = make({4, 0.1f, 2}, 0);
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t j = 0; j < 4; ++j) {
            a->head.team = i;
            b->head.team = j;
            EXPECT_EQ(entity_is_hostile(a, b), expected[i][j]) << i << " " << j;
        }
    EXPECT_FALSE(entity_is_hostile(a, nullptr));
}

TEST_F(Targeting, SeesDownTheHallButNotThroughAWall)
{
    entity* guard = make({2, 0.1f, 5}, 2);
    entity* intruder = make({16, 0.1f, 5}, 0);
    EXPECT_EQ(entity_find_target(guard, 50.0f), intruder);
    // The two stand 14 apart, so a range of 50 reaches the intruder and 10 does not.
    EXPECT_EQ(entity_find_target(guard, 10.0f), nullptr) << "out of range";
    intruder->head.team = 1;
    EXPECT_EQ(entity_find_target(guard, 50.0f), nullptr) << "not hostile";
    intruder->head.team = 0;
    // The wall fills the whole cross-section of the hall between x = 12 and 12.5, so no line from
    // x = 2 to x = 16 can pass beside or above it.
    scene->wall(rooms[1], {12, 0, 0}, {12.5f, 10, 10});
    EXPECT_EQ(entity_find_target(guard, 50.0f), nullptr);
    EXPECT_GT(Ai_target_line_tests, 0);
}

TEST_F(Targeting, OnlyTheFirstTenInRingOrderAreConsidered)
{
    entity* guard = make({5, 0.1f, 5}, 2);
    guard->view_cone = -1.0f;  // sees all round
    // Stands between the guard at x = 5 and the ten at x = 8, so each of them is a candidate that
    // fails the line of sight.
    scene->wall(rooms[0], {6, 0, 0}, {6.5f, 10, 10});
    entity* hidden[10];
    for (int32_t i = 0; i < 10; ++i) hidden[i] = make({8.0f, 0.1f, 1.0f + 0.8f * float(i)}, 0);
    // On the guard's side of the wall and in plain sight, but eleventh in the ring, so a null
    // result can only come from the cap.
    entity* near = make({3.0f, 0.1f, 5.0f}, 0);
    make({2.0f, 0.1f, 5.0f}, 0);
    EXPECT_EQ(entity_find_target(guard, 50.0f), nullptr) << "the eleventh and twelfth are never looked at";
    // A hidden entity does not use up one of the ten places. With one gone, the entity at x = 3
    // moves up to tenth and is found.
    hidden[4]->head.flags |= OF_HIDDEN;
    EXPECT_EQ(entity_find_target(guard, 50.0f), near);
}

TEST_F(Targeting, VisibilityKeepsItsAnswerUntilTheTimerRunsOut)
{
    entity* guard = make({2, 0.1f, 5}, 2);
    entity* intruder = make({16, 0.1f, 5}, 0);
    ai_set_target(guard, intruder);
    EXPECT_EQ(guard->ai_target, intruder->head.handle);
    EXPECT_TRUE(entity_check_target_visibility(guard, intruder));
    EXPECT_FLOAT_EQ(guard->ai.target_seen_time, 1.0f);
    scene->wall(rooms[1], {12, 0, 0}, {12.5f, 10, 10});
    // The wall already blocks the view, yet the answer stays true, because 100 ms have not used up
    // the timer. The next advance makes 300 ms, and the line is tested again.
    timestamp_advance_clocks(100, 100);
    EXPECT_TRUE(entity_check_target_visibility(guard, intruder)) << "within 250 ms nothing is tested";
    timestamp_advance_clocks(200, 200);
    EXPECT_FALSE(entity_check_target_visibility(guard, intruder));
    EXPECT_FALSE(guard->ai.target_position_visible);
    // With this flag set the check answers true although the wall still stands. The clock moves on
    // first, so that the answer is a new one and not the kept false.
    guard->ai_flags |= AIF_TARGET_SEEN;
    timestamp_advance_clocks(300, 300);
    EXPECT_TRUE(entity_check_target_visibility(guard, intruder));
}

TEST_F(Targeting, InvalidTargetsAndTeamOne)
{
    entity* guard = make({2, 0.1f, 5}, 2);
    entity* intruder = make({5, 0.1f, 5}, 0);
    EXPECT_TRUE(entity_target_invalid(guard)) << "no target";
    ai_set_target(guard, intruder);
    EXPECT_TRUE(entity_target_invalid(guard)) << "outside combat every target is dropped";
    guard->ai_mode = 3;
    EXPECT_FALSE(entity_target_invalid(guard));
    intruder->head.life = 0.0f;
    EXPECT_TRUE(entity_target_invalid(guard));
    // The target is still dead here, but an entity of team 1 keeps it.
    guard->head.team = 1;
    EXPECT_FALSE(entity_target_invalid(guard));
    // An entity cannot be its own target; the field goes back to none.
    ai_set_target(guard, guard);
    EXPECT_EQ(guard->ai_target, -1);
}

TEST_F(Targeting, AimPointAndTurning)
{
    entity* shooter = make({2, 0.1f, 5}, 2);
    entity* target = make({6, 0.1f, 5}, 0);
    vector3 aim;
    entity_get_aim_point(shooter, target, &aim);
    EXPECT_FLOAT_EQ(aim.x, 6.0f);
    // A standing shooter aims 0.1 below the target's eyes.
    EXPECT_NEAR(aim.y, target->eye_position.y - 0.1f, 1e-5f);
    shooter->entity_flags |= EF_CROUCHING;
    entity_get_aim_point(shooter, target, &aim);
    // The crouch flag is on the shooter, not on the target, and it lowers the aim to the height of
    // the target's own position.
    EXPECT_FLOAT_EQ(aim.y, 0.1f);

    // 90 degrees to the side: a rate of 1 over 0.1 s turns 0.1 radians; a negative rate snaps.
    const float saved = Frametime;
    Frametime = 0.1f;
    // Level with the eye and straight along +z, while the eye looks along +x: a turn of exactly 90
    // degrees.
    const vector3 side = {shooter->eye_position.x, shooter->eye_position.y, shooter->eye_position.z + 5.0f};
    const float left = entity_turn_eye_toward(shooter, &side, 1.0f);
    // The eye started along +x, so the angle turned is the arc cosine of the x part of its forward
    // vector.
    const float turned = std::acos(shooter->eye_orientation.forward.x);
    EXPECT_NEAR(turned, 0.1f, 1e-4f);
    // The return value is the angle still to go: 1.5708 less the 0.1 just turned.
    EXPECT_NEAR(left, 1.5708f - 0.1f, 1e-3f);
    EXPECT_TRUE(shooter->entity_flags2 & EF2_TURNED);
    EXPECT_EQ(entity_turn_eye_toward(shooter, &side, -1.0f), 0.0f);
    EXPECT_NEAR(shooter->eye_orientation.forward.z, 1.0f, 1e-5f);
    EXPECT_EQ(entity_turn_eye_toward(shooter, &side, 1.0f), 0.0f) << "already facing";
    Frametime = saved;

    // The view cone decides what can be aimed at.
    const vector3 behind = {-5, 1.7f, 5};
    // The eye now looks along +z after the snap. This point lies along -x, 90 degrees off and
    // outside the 60 allowed, while the side point is straight ahead.
    EXPECT_FALSE(entity_can_aim_at(shooter, &behind));
    EXPECT_TRUE(entity_can_aim_at(shooter, &side));
}

}  // namespace

namespace {

// A waiting guard with an alarm to raise, first sighting a foe: with a startle sound it shouts,
// which rouses a waiting ally against the foe by the shout's reach, and holds its fire 250 ms;
// without one it reacts as at any first sighting (unarmed: no line, no one roused).
TEST_F(Targeting, AStartledGuardShoutsAndRousesItsAlly)
{
    Game_table.alert_entity_shout = 1.0f;
    event_init();
    const vector3 bell = {18, 1, 5};
    event_base* alarm = event_create(&bell, EVENT_ALARM);
    ASSERT_NE(alarm, nullptr);
    rooms[0]->flags |= G_ROOM_DRAWN;
    for (const bool startle : {true, false}) {
        SCOPED_TRACE(startle ? "a startle sound" : "no startle sound");
        timestamp_advance_clocks(1000, 1000);  // past the alert throttle of the row before
        // 0 is a valid sound index; -1 means that the class has none.
        cls.startle_sound = startle ? 0 : -1;
        entity* guard = make({2, 0.1f, 5}, 0);
        guard->ai_mode = AI_WAIT;
        guard->ai.alarm_event = alarm->id;
        guard->ai.sight_range = 50.0f;
        timestamp_invalidate(guard->ai.scan_timer);
        // Both timers start out invalid, so a valid refire timer after the scan was set by the
        // startle.
        timestamp_invalidate(guard->ai.refire_timer);
        entity* ally = make({4, 0.1f, 8}, 0);
        ally->ai_mode = AI_WAIT;
        ally->ai.hearing_range = 10.0f;
        ally->max_speed = 4.0f;
        entity* foe = make({16, 0.1f, 5}, 2);
        // Only the guard scans. The ally, under 4 units away and within its hearing range of 10,
        // can get its target only through the shout.
        entity_scan_for_target(guard);
        EXPECT_EQ(guard->ai_target, foe->head.handle);
        EXPECT_EQ(ally->ai_target, startle ? foe->head.handle : -1);
        EXPECT_EQ(timestamp_valid(guard->ai.refire_timer), startle);
        if (startle) {
            EXPECT_EQ(timestamp_time_left(guard->ai.refire_timer), 250);
        }
        // The second row must begin without these three, or the old foe and ally would take part
        // in its search.
        for (entity* e : {guard, ally, foe}) obj_delete(&e->head);
        entity_ring_reset();
    }
    event_clear_all();
    // The table is global, so the reach is set to zero again for the tests that follow.
    Game_table.alert_entity_shout = 0.0f;
}

}  // namespace
