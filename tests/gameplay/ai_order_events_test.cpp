// The events that order characters about: the going-to choice among enabled points, looking only
// while waiting, timed and continuous shooting, the level's mode numbers, the one-shot combat
// watcher, and the flag, team, speed and weapon orders.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "entities/ai_path.h"
#include "entities/ai_scripted.h"
#include "entities/combat.h"
#include "entities/entity_class.h"
#include "gameplay/events/ai_events.h"
#include "player_weapons/gun.h"
#include "player_weapons/weapon_core.h"
#include "tests/gameplay/event_family_scene.h"
#include "weapons/hand_held.h"
#include "world/path_node.h"

namespace {

using AiOrderEvents = event_family_scene;

// Three path points in a row for the length of one test. The destructor clears the table even when
// a failed ASSERT leaves the test early, so no point reaches the next test.
struct nav_points {
    int32_t index[3];
    nav_points()
    {
        for (int32_t i = 0; i < 3; ++i) {
            g_path_node* n = g_path_node_alloc();
            // x runs -4, 0, 4 for i = 0, 1, 2, all at z = 8, in front of the guards that stand at
            // z = 0.
            n->position = n->search_position = {static_cast<float>(4 * i - 4), 1.0f, 8.0f};
            n->radius = n->pass_radius = 1.0f;
            n->height = 2.0f;
            n->flags = NAV_TYPE_ALL;
            n->object_uid = -1;
            // The index is taken before the count goes up on the next line, so it is the slot the
            // node lands in.
            index[i] = Path_node_table.count;
            Path_node_table.nodes[Path_node_table.count++] = n;
        }
    }
    // This resets the whole node table, not just these three, so nothing else in a test may count
    // on its nodes after this object is gone.
    ~nav_points() { path_node_level_reset(&Path_node_table); }
};

TEST_F(AiOrderEvents, GotoSendsEveryEntityToOneEnabledPointAndNowhereWithoutOne)
{
    nav_points points;
    // With the middle point off, two of the three linked points remain to choose from.
    path_node_set_enabled(nav_node_at(points.index[1]), false);
    entity* a = guard({-2, 1.0f, 0});
    entity* b = guard({2, 1.0f, 0});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // bool1 face the player, bool2 run, int1 = 1 the player targeted at the end, int2 = 2 not oblivious.
    event_base* go = event_from_record(5, {arg_int(1), arg_int(0), arg_int(1), arg_int(2)});
    link_object(go, &a->head);
    link_object(go, &b->head);
    // Nav points are linked by their table index, not as objects, so the link is written straight
    // into the array with its own kind.
    for (int32_t i : points.index) go->links[go->link_count++] = {i, EVENT_LINK_NAV_POINT};
    // PATH_OBLIVIOUS and PATH_RUN are set beforehand so that the event has something to clear,
    // while PATH_LOOP, which no argument controls, must survive.
    a->ai.path_flags = PATH_LOOP | PATH_OBLIVIOUS | PATH_RUN;
    std::set<int32_t> chosen;
    // The choice is made anew at each activation. If both points were equally likely and the
    // rounds independent, twelve rounds would all agree about once in 2048 runs, which would fail
    // the size check below.
    for (int round = 0; round < 12; ++round) {
        // The last argument is the switch in all these tests: 1 turns the event on, 0 turns it
        // off.
        event_activate(go, -1, -1, -1, 1);
        EXPECT_EQ(a->ai.goal_node, b->ai.goal_node) << "one choice for every entity";
        EXPECT_NE(a->ai.goal_node, points.index[1]) << "the disabled point is never chosen";
        chosen.insert(a->ai.goal_node);
    }
    EXPECT_EQ(chosen.size(), 2u) << "either enabled point may be chosen";
    EXPECT_EQ(a->ai.path_flags, PATH_LOOP | PATH_FACE_PLAYER | PATH_TARGET_PLAYER_AT_END) << "other bits stay";
    // Both outcomes are accepted: the entity is already on its way in AI_WAYPOINTS, or it carries
    // the flag to try the path again later.
    EXPECT_TRUE(a->ai_flags & AIF_RETRY_NAMED_PATH || a->ai_mode == AI_WAYPOINTS);

    for (int32_t i : points.index) path_node_set_enabled(nav_node_at(i), false);
    // The goals are cleared by hand, since otherwise the choice of the last round would still
    // stand and hide whether the event wrote anything.
    a->ai.goal_node = b->ai.goal_node = -1;
    event_activate(go, -1, -1, -1, 1);
    EXPECT_EQ(a->ai.goal_node, -1);
    EXPECT_EQ(b->ai.goal_node, -1);
}

TEST_F(AiOrderEvents, LookAtTurnsOnlyAWaitingEntityAndOffResetsIt)
{
    entity* waiting = guard({-2, 1.0f, 0});
    entity* fighting = guard({2, 1.0f, 0});
    ai_set_mode(waiting, AI_WAIT);
    ai_set_mode(fighting, AI_COMBAT);
    // A known value beforehand lets the check below show that the event left the fighting entity's
    // target alone, not just its mode.
    fighting->ai.look_at_target = -1;
    event_base* look = event_from_record(7, {arg_int(0), arg_float(2.0f)});
    link_object(look, &waiting->head);
    link_object(look, &fighting->head);
    event_activate(look, -1, -1, -1, 1);
    EXPECT_EQ(waiting->ai_mode, AI_LOOK_AT);
    // With a target of 0 the event's own id is stored, so the entity turns towards the event
    // itself.
    EXPECT_EQ(waiting->ai.look_at_target, look->id) << "0 looks at the event's own position";
    EXPECT_EQ(fighting->ai_mode, AI_COMBAT);
    EXPECT_EQ(fighting->ai.look_at_target, -1);

    // A target uid no object has leaves the waiting entity as it was.
    ai_set_mode(waiting, AI_WAIT);
    event_base* nobody = event_from_record(7, {arg_int(4711), arg_float(2.0f)});
    link_object(nobody, &waiting->head);
    event_activate(nobody, -1, -1, -1, 1);
    EXPECT_EQ(waiting->ai_mode, AI_WAIT);

    // Off goes to the first event, whose links still hold both entities; the target it had set
    // must be gone afterwards.
    event_activate(look, -1, -1, -1, 0);
    EXPECT_EQ(waiting->ai.look_at_target, -1);
    EXPECT_NE(waiting->ai_mode, AI_LOOK_AT);
}

TEST_F(AiOrderEvents, ShootAtLastsItsSecondsStopsAtOnceWhenOffAndKeepsOnWhenContinuous)
{
    entity* target = guard({0, 1.0f, 12}, 2);
    // Each row is one shooter's run: whether the order is continuous, the frame at which it is
    // turned off, how many frames pass, and whether shooting should still go on.
    struct row {
        int32_t continuous;
        int off_after_frames;  // -1 never
        int frames;
        bool shooting_after;
    } rows[] = {
        {0, -1, 170, true},   // 2.8 s of 3
        {0, -1, 190, false},  // past 3 s: back to waiting
        {0, 60, 61, false},   // turned off after 1 s
        {1, -1, 900, true},   // continuous: 15 s and on
    };
    for (const row& r : rows) {
        // Shooter and event are new for each row so that no timer or mode carries over; the target
        // is shared by all four.
        entity* shooter = guard({0, 1.0f, 0});
        event_base* shoot = event_from_record(EVENT_SHOOT_AT, {arg_float(3.0f), arg_int(0), arg_int(r.continuous)});
        // The cast holds because EVENT_SHOOT_AT makes event_from_record build a shoot_at_event;
        // another type here would write into the wrong object.
        static_cast<shoot_at_event*>(shoot)->target = target->head.handle;  // as the binding leaves it
        link_object(shoot, &shooter->head);
        event_activate(shoot, -1, -1, -1, 1);
        EXPECT_EQ(shooter->ai_mode, AI_SHOOT_AT);
        EXPECT_EQ(shooter->ai.look_at_target, target->head.handle);
        for (int f = 0; f < r.frames; ++f) {
            // Off is sent before the clock moves and the entity thinks. In the third row frame 60
            // is the last of 61, so the shooting has to stop within that same frame.
            if (f == r.off_after_frames) event_activate(shoot, -1, -1, -1, 0);
            // Integer division makes a frame 16 ms, so 170 frames are 2720 ms and 190 are 3040 ms,
            // on either side of the 3 s limit. The second is past it by only 40 ms, so a change to
            // the step or the counts needs this sum again.
            timestamp_advance_clocks(1000 / 60, 1000 / 60);
            // The think function is called directly, as no full game frame runs here, and only
            // while the mode is AI_SHOOT_AT, since the order may have ended in an earlier frame.
            if (shooter->ai_mode == AI_SHOOT_AT) ai_shoot_at_think(shooter);
        }
        EXPECT_EQ(shooter->ai_mode == AI_SHOOT_AT, r.shooting_after)
            << "continuous " << r.continuous << ", " << r.frames << " frames";
        if (r.off_after_frames >= 0) {
            EXPECT_EQ(shooter->ai.look_at_target, -1);
        }
        // The next row puts its shooter on the same spot, so this one has to go first.
        obj_destroy(&shooter->head);
    }
}

TEST_F(AiOrderEvents, LevelModeNumbersMapByTheTableAndOthersLeaveTheModeAlone)
{
    // The level's numbers are not the AI_ constants themselves: 3, for example, must end as
    // AI_FOLLOW_PLAYER. The last two rows, -1 and 1000, lie outside the table.
    struct row {
        int32_t level_number;
        int32_t mode_after;
        bool companion;
    } rows[] = {
        {0, AI_INACTIVE, false}, {2, AI_WAYPOINTS, false}, {3, AI_FOLLOW_PLAYER, true},
        {7, AI_COMBAT, false},   {8, AI_WAIT, false},      {9, AI_SEARCH, false},
        {-1, AI_SEARCH, false},  {1000, AI_SEARCH, false},
    };
    for (const row& r : rows) {
        entity* e = guard();
        entity* follower = guard({3, 1.0f, 0});
        // The follower is put in the squad by hand, which is what lets an order linked only to the
        // leader reach it.
        e->ai.squad[e->ai.squad_count++] = follower->head.handle;
        // Both start in AI_SEARCH, so a number outside the table must leave exactly that mode
        // behind.
        ai_set_mode(e, AI_SEARCH);
        ai_set_mode(follower, AI_SEARCH);
        event_base* set = event_from_record(27, {arg_int(r.level_number), arg_int(1)});
        link_object(set, &e->head);
        event_activate(set, -1, -1, -1, 1);
        EXPECT_EQ(e->ai_mode, r.mode_after) << r.level_number;
        EXPECT_EQ(follower->ai_mode, r.mode_after) << "its follower too, " << r.level_number;
        // Number 3 alone makes the entity a companion as well; the comparison with false also
        // catches the flag appearing for any other number.
        EXPECT_EQ((e->entity_flags2 & EF2_COMPANION) != 0, r.companion) << r.level_number;
        obj_destroy(&e->head);
        obj_destroy(&follower->head);
    }
}

TEST_F(AiOrderEvents, WhenReactToPlayerFiresOnceInTheFirstFrameOfCombat)
{
    entity* e = guard();
    ai_set_mode(e, AI_WAIT);
    event_base* watch = event_from_record(EVENT_WHEN_REACT_TO_PLAYER, {});
    // The delay event stands in as a listener: its activation count shows how often the watcher
    // has fired.
    event_base* told = event_from_record(EVENT_DELAY, {});
    link_object(watch, &e->head);
    link_event(watch, told);
    frames(3);
    EXPECT_EQ(told->activations, 0);
    // The mode is written straight into the field, so nothing announces the change and the watcher
    // has to find it when it looks in the next frame.
    e->ai_mode = AI_COMBAT;
    frames(1);
    EXPECT_EQ(told->activations, 1);
    // The entity stays in combat for these frames, so a watcher still enabled would have the
    // chance to fire again.
    frames(5);
    EXPECT_EQ(told->activations, 1) << "it disabled itself";
}

// One order, one entity: what it changes, and what its off does.
TEST_F(AiOrderEvents, FlagTeamSpeedAndWeaponOrders)
{
    // The glock must be loaded before the rows run, as one row gives it to the entity directly and
    // another asks for it by name.
    glock_load();
    // The before step sets a state the order must change, and the two after steps check the result
    // of on and off. A null after_off means that off is not sent for that row.
    struct row {
        const char* what;
        int32_t type;
        std::vector<level_event_arg> args;
        std::function<void(entity*)> before;
        std::function<void(entity*)> after_on;
        std::function<void(entity*)> after_off;
    };
    // Two unrelated bits are set so that comparing the whole word shows the order changing its own
    // bit and nothing else.
    const uint32_t other_ai_bits = AIF_WEAPON_READY | AIF_HAS_HOME;
    const row rows[] = {
        {"face target", 75, {}, [&](entity* e) { e->ai_flags = other_ai_bits; },
         [&](entity* e) { EXPECT_EQ(e->ai_flags, other_ai_bits | AIF_FACE_TARGET); },
         [&](entity* e) { EXPECT_EQ(e->ai_flags, other_ai_bits) << "only its bit is cleared"; }},
        {"never leave", 63, {}, [](entity* e) { e->entity_flags &= ~EF_MECH_OR_SUB; },
         [](entity* e) { EXPECT_TRUE(e->entity_flags & EF_MECH_OR_SUB); },
         [](entity* e) { EXPECT_FALSE(e->entity_flags & EF_MECH_OR_SUB); }},
        {"team", 24, {arg_int(2)}, [](entity* e) { obj_set_team(&e->head, 1); },
         [](entity* e) { EXPECT_EQ(e->head.team, 2); }, [](entity* e) { EXPECT_EQ(e->head.team, 2); }},
        {"speed", 102, {arg_float(0.5f)}, [](entity* e) { e->speed_factor = 1.0f; },
         [](entity* e) { EXPECT_FLOAT_EQ(e->speed_factor, 0.5f); },
         [](entity* e) { EXPECT_FLOAT_EQ(e->speed_factor, 1.0f); }},
        {"mouth", 114, {}, [](entity* e) { e->entity_flags4 &= ~0x8000u; },
         [](entity* e) { EXPECT_TRUE(e->entity_flags4 & 0x8000u); },
         [](entity* e) { EXPECT_TRUE(e->entity_flags4 & 0x8000u) << "its off does nothing"; }},
        {"unknown weapon", 118, {arg_text("no such gun")},
         [](entity* e) {
             // The entity is armed first; with empty hands the checks for a complete disarming
             // would pass without the event doing anything.
             entity_give_weapon(e, WT_GLOCK, 10, true);
             entity_select_weapon(e, WT_GLOCK);
             ASSERT_NE(e->current_gun, nullptr);
         },
         [](entity* e) {
             EXPECT_EQ(e->current_gun, nullptr);
             for (gun* g : e->guns) EXPECT_EQ(g, nullptr) << "disarmed completely";
         },
         nullptr},
        {"known weapon", 118, {arg_text("glock")}, [](entity* e) { entity_free_weapons(e); },
         [](entity* e) {
             // ASSERT returns only from this lambda, which is enough to keep the next line from
             // reading through a null gun; the row loop itself goes on.
             ASSERT_NE(e->current_gun, nullptr);
             EXPECT_EQ(e->current_gun->weapon_type, WT_GLOCK);
         },
         nullptr},
    };
    for (const row& r : rows) {
        entity* e = guard();
        r.before(e);
        event_base* order = event_from_record(r.type, r.args);
        link_object(order, &e->head);
        event_activate(order, -1, -1, -1, 1);
        // Rows share their check code, so the trace adds the row's name to a failure message.
        SCOPED_TRACE(r.what);
        r.after_on(e);
        if (r.after_off) {
            event_activate(order, -1, -1, -1, 0);
            r.after_off(e);
        }
        // Weapons are freed while their owner still exists, since the glock row ends with a gun in
        // hand.
        entity_free_weapons(e);
        obj_destroy(&e->head);
    }
}

}  // namespace
