// The scripted modes: waypoint orders walked to their turns, a waypoint's wait facing its node,
// the alarm run with its event, boarding and dismounting, cameras, the motion sentry, healing.
#include "tests/entities/combat_scene.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "entities/ai_path.h"
#include "entities/ai_scripted.h"
#include "gameplay/event.h"
#include "gameplay/gameplay.h"
#include "world/level_scripting.h"
#include "world/path_node.h"

using namespace combat_scene;

namespace {

// Rounded up from 16.67, so 60 frames move the clocks 1020 ms, not 1000. Time limits counted in
// frames have to allow for it.
constexpr int FRAME_MS = 17;  // 1/60 s on the millisecond clocks

// Adds path nodes, named paths and events to the combat scene. These live in globals, so SetUp and
// TearDown both clear them. A test makes its nodes first, then its walkers, and then calls frame()
// for just those entities that should think.
struct ScriptedAi : Combat {
    int32_t pool_before = 0;
    void SetUp() override
    {
        Combat::SetUp();
        // Taken after the base set-up, so that TearDown compares only what the test itself took
        // from the pool.
        pool_before = g_path_node_pool_in_use();
        Level_path_count = 0;
        event_init();
        Local_player_entity = nullptr;
    }
    void TearDown() override
    {
        // Cleared before the base TearDown, so the global does not go on pointing at an entity of
        // a finished test.
        Local_player_entity = nullptr;
        event_clear_all();
        Level_path_count = 0;
        // This has to come before the pool check: it gives back the nodes that node() allocated,
        // and the count can only match after that.
        path_node_level_reset(&Path_node_table);
        EXPECT_EQ(g_path_node_pool_in_use(), pool_before);
        Combat::TearDown();
    }
    // Takes a node from the pool and appends it to the global table. Its index there is therefore
    // its order of creation, which the tests rely on when they speak of node 0 or node 1.
    g_path_node* node(float x, float z)
    {
        g_path_node* n = g_path_node_alloc();
        n->position = n->search_position = {x, 1.0f, z};
        n->radius = n->pass_radius = 1.0f;
        n->height = 2.0f;
        n->flags = NAV_TYPE_ALL;
        n->object_uid = -1;
        matrix_identity(&n->orientation);
        Path_node_table.nodes[Path_node_table.count++] = n;
        return n;
    }
    // Four nodes 4 apart along +x, chained, and the path "patrol" over them.
    std::vector<g_path_node*> patrol()
    {
        std::vector<g_path_node*> nodes;
        for (int i = 0; i < 4; ++i) {
            nodes.push_back(node(4.0f * float(i), 0.0f));
            // Only neighbours are joined. Nodes 0 and 3 have no link of their own, so a looping
            // walker returns along the chain.
            if (i > 0) join(nodes[size_t(i - 1)], nodes.back());
        }
        level_named_path& p = Level_paths[Level_path_count++];
        std::snprintf(p.name, sizeof p.name, "patrol");
        p.point_count = 4;
        for (int i = 0; i < 4; ++i) {
            // Path points are indices into the node table, so patrol() must be called while the
            // table is empty. With one node made earlier, every point would be off by one.
            p.points[i] = i;
            // Each node signals an event of its own when reached (a type with no behaviour).
            const event_base* ev = event_create(&nodes[size_t(i)]->position, EVENT_GO_UNDERCOVER);
            // The event's activation count is how a test learns that the node was reached as a
            // path point.
            nodes[size_t(i)]->events[0] = ev->id;
            nodes[size_t(i)]->event_count = 1;
        }
        return nodes;
    }
    entity* walker(const vector3& at, int32_t team = 0)
    {
        // Builds an entity ready for the scripted modes: scripted state first, then the body size
        // for navigation, then no nodes, no route and no running timers.
        entity* e = make(at, team);
        ai_scripted_init(e);
        e->speed_factor = 1.0f;
        e->ai.nav_radius = 0.5f;
        e->ai.nav_height = 1.8f;
        e->ai.nav_node = e->ai.nav_node2 = e->ai.nav_last_node = -1;
        e->ai.wait_mover = -1;
        e->ai.route_index = -1;
        timestamp_invalidate(e->ai.path_pause_timer);
        timestamp_invalidate(e->ai.waypoint_wait_timer);
        timestamp_invalidate(e->ai.submode_timer);
        timestamp_invalidate(e->ai.mode_timer);
        timestamp_invalidate(e->ai.scan_timer);
        timestamp_invalidate(e->ai.visibility_timer);
        // Looks for the node nearest to use among those that exist now, and needs the radius and
        // height set above. Nodes created after the walker are not seen by this search.
        entity_find_nav_node(e);
        return e;
    }
    // One frame: the mode's think, then the body carried 0.1 toward the steering point.
    static void frame(entity* e)
    {
        // Cleared before the think, so a request from the frame before does not carry over.
        e->ai_move_request = {0, 0, 0};
        ai_run_mode(e);
        if (e->ai.route_length > 0 && e->ai.steer_moving) {
            // The height is left out, so the body slides level and keeps its y.
            vector3 d = {e->ai.steer_point.x - e->head.position.x, 0.0f, e->ai.steer_point.z - e->head.position.z};
            const float len = vector_length(&d);
            if (len > 0.0f) {
                // The step is 0.1 or the whole remaining distance if that is shorter. At 2 units
                // the factor is 0.05; at 0.04 it is 1, so the body lands on the point and does not
                // overshoot. A gap of 4 between nodes takes about 40 frames.
                vector_scale_in_place(&d, std::fmin(0.1f, len) / len);
                vector_add_in_place(&e->head.position, &d);
            }
        }
        // The old eye position has to be saved before the next line overwrites it.
        e->previous_eye_position = e->eye_position;
        e->eye_position = {e->head.position.x, e->head.position.y + 0.7f, e->head.position.z};
        // Time moves after the think, so a mode sees the clock as it stood at the start of its
        // frame. The timers and Game_time_ms are separate and are advanced by the same amount to
        // stay in step.
        timestamp_advance_clocks(FRAME_MS, FRAME_MS);
        Game_time_ms += FRAME_MS;
    }
};

TEST_F(ScriptedAi, WaypointOrdersVisitTheirNodesInTurn)
{
    // Each row gives the path points in the order they must signal. Going by these lists,
    // PATH_TURN_BACK_ONCE walks the path twice from node 0 and then ends. On the way from 3 to 0
    // the walker passes nodes 1 and 2, but they are not the next point, so they do not count.
    struct row {
        const char* what;
        int32_t flags;
        std::vector<int32_t> visits;
        bool ends;  // the path ends and the walker waits
    } rows[] = {
        {"ping-pong", PATH_PING_PONG, {0, 1, 2, 3, 2, 1, 0, 1, 2}, false},
        {"loop", PATH_LOOP, {0, 1, 2, 3, 0, 1}, false},
        {"turn back once", PATH_TURN_BACK_ONCE, {0, 1, 2, 3, 0, 1, 2, 3}, true},
        {"plain", 0, {0, 1, 2, 3}, true},
    };
    for (const row& r : rows) {
        // Each row starts with an empty node table, event list and path list, so that patrol()
        // again yields nodes 0 to 3 and path 0. Walkers of earlier rows stay in the scene but get
        // no more frames.
        path_node_level_reset(&Path_node_table);
        event_clear_all();
        Level_path_count = 0;
        patrol();
        entity* e = walker({0, 1, 0});
        e->ai.named_path = 0;
        e->ai.named_path_flags = r.flags;
        e->ai_default_mode = AI_WAYPOINTS;
        // The reset puts the walker into its default mode, so the path, its flags and the default
        // mode must be set before it.
        ai_reset(e, 0);
        ASSERT_EQ(e->ai_mode, AI_WAYPOINTS) << r.what;
        std::vector<int32_t> visits;
        int32_t seen[4] = {};
        // Ends as soon as enough visits are recorded, the walker leaves the mode, or 3600 frames
        // have passed, so a stuck walker fails the comparison and does not hang the test.
        for (int i = 0; i < 60 * 60 && visits.size() < r.visits.size() && e->ai_mode == AI_WAYPOINTS; ++i) {
            frame(e);
            for (int32_t k = 0; k < 4; ++k) {
                const event_base* ev = event_from_index(Path_node_table.nodes[k]->events[0]);
                // Compares each event's total with what was already recorded, so a node reached a
                // second time is listed a second time.
                for (; seen[k] < ev->activations; ++seen[k]) visits.push_back(k);
            }
        }
        EXPECT_EQ(visits, r.visits) << r.what;
        // Gives the walker 1200 more frames to finish. The endless paths must still be in
        // AI_WAYPOINTS after them, and the others must have gone over to AI_WAIT.
        for (int i = 0; i < 60 * 20 && e->ai_mode == AI_WAYPOINTS; ++i) frame(e);
        EXPECT_EQ(e->ai_mode == AI_WAIT, r.ends) << r.what;
    }
    EXPECT_FALSE(ai_follow_named_path(walker({0, 1, 0}), "nowhere", 0)) << "an unknown path";
}

TEST_F(ScriptedAi, AWaypointWaitStandsFacingTheNodeThenWalksOn)
{
    std::vector<g_path_node*> n = patrol();
    // The node's wait in seconds: the walker must still stand after 1.8 s and have left a second
    // later.
    n[1]->aux_value = 2.0f;
    n[1]->flags |= NAV_DIRECTIONAL;
    const vector3 north = {0, 0, 1};
    matrix_from_forward(&n[1]->orientation, &north);
    entity* e = walker({0, 1, 0});
    // The eye starts along the walking direction, at right angles to the node's. The dot product
    // starts at 0 and can pass 0.95, about 18 degrees off, only if the walker turns.
    const vector3 east = {1, 0, 0};
    matrix_from_forward(&e->eye_orientation, &east);
    e->ai.named_path = 0;
    e->ai.named_path_flags = PATH_LOOP;
    e->ai_default_mode = AI_WAYPOINTS;
    ai_reset(e, 0);
    // The waypoint index moves on to 2 when node 1 is reached, so the loop below stops at the
    // beginning of the wait.
    int frames = 0;
    while (e->ai.waypoint_index < 2 && frames < 60 * 10) frame(e), ++frames;
    ASSERT_EQ(e->ai.waypoint_index, 2) << "node 1 reached";
    const vector3 at = e->head.position;
    EXPECT_LT(vector_distance(&at, &n[1]->position), 1.0f);
    // 108 frames of 17 ms are 1836 ms, still inside the 2000 ms wait.
    for (int i = 0; i < 60 * 18 / 10; ++i) frame(e);  // 1.8 s
    EXPECT_LT(vector_distance(&e->head.position, &at), 0.01f) << "it stands during the wait";
    EXPECT_GT(vector_dot(&e->eye_orientation.forward, &north), 0.95f) << "facing the node's direction";
    // These bring the total to 2856 ms. About 50 frames remain after the wait, worth up to 5 units
    // of walking, of which the check asks for one.
    for (int i = 0; i < 60; ++i) frame(e);
    EXPECT_GT(e->head.position.x, at.x + 1.0f) << "it walks on after 2 s";
}

TEST_F(ScriptedAi, OfTwoGuardsWithOneAlarmOnlyTheFirstRunsAndTheAlarmFires)
{
    node(0, 0);
    g_path_node* far = node(4, 0);
    join(Path_node_table.nodes[0], far);
    const vector3 at = {4, 1, 0};
    event_base* alarm = event_create(&at, EVENT_ALARM);
    ASSERT_NE(alarm, nullptr);
    entity* first = walker({0, 1, 0});
    entity* second = walker({0.5f, 1, 0.5f});
    // A hidden guard the alarm calls out.
    entity* backup = walker({-20, 1, 0});
    backup->head.flags |= OF_HIDDEN;
    // The alarm reaches the hidden guard through this link, by handle.
    alarm->links[alarm->link_count++] = {backup->head.handle, EVENT_LINK_OBJECT};
    first->ai.alarm_event = second->ai.alarm_event = alarm->id;
    EXPECT_EQ(entity_alarm_event(first), alarm->id);
    ASSERT_TRUE(ai_run_to_alarm(first));
    EXPECT_EQ(first->ai_mode, AI_ALARM);
    EXPECT_EQ(first->ai_submode, 1);
    EXPECT_FALSE(ai_run_to_alarm(second)) << "the first is already on its way";
    EXPECT_TRUE(ai_run_to_alarm(first)) << "the runner keeps running";
    // Only the first guard gets frames. Whatever changes on the backup is therefore the alarm's
    // doing, not its own think.
    for (int i = 0; i < 60 * 10 && first->ai_mode == AI_ALARM; ++i) frame(first);
    EXPECT_EQ(first->ai_mode, AI_WAIT);
    EXPECT_EQ(alarm->activations, 1) << "the alarm rang once";
    EXPECT_FALSE(backup->head.flags & OF_HIDDEN) << "the alarm shows its guard";
    EXPECT_EQ(backup->ai_mode, AI_GOTO_PLAYER);
    EXPECT_EQ(backup->ai_submode, 8);
    // The view cone is the cosine of half the viewing angle, so -1 lets every direction pass.
    EXPECT_FLOAT_EQ(first->view_cone, -1.0f) << "it sees all round";
    EXPECT_LT(vector_distance(&first->head.position, &at), 1.0f);
    EXPECT_EQ(entity_alarm_event(first), -1) << "a rung alarm is not run to again";
    EXPECT_TRUE(ai_run_to_alarm(second)) << "no one else runs now";
    // Only an Alarm event is an alarm, and an entity that cannot move never runs.
    event_base* delay = event_create(&at, EVENT_DELAY);
    entity* third = walker({0, 1, 0});
    third->ai.alarm_event = delay->id;
    EXPECT_EQ(entity_alarm_event(third), -1);
    EXPECT_FALSE(ai_run_to_alarm(third));
    third->ai.alarm_event = alarm->id;
    third->max_speed = 0.0f;
    // The second guard was sent running above. It is taken off the alarm here, so that the third
    // one's refusal comes from its zero speed and not from another runner.
    second->ai_mode = AI_WAIT;
    EXPECT_FALSE(ai_run_to_alarm(third));
}

TEST_F(ScriptedAi, ARiderBoardsItsVehicleAtLevelStartAndDismounts)
{
    entity_class truck{};
    truck.use_kind = ENTITY_USE_VEHICLE;
    entity* vehicle = walker({3, 1, 0});
    vehicle->cls = &truck;
    // The rider names its vehicle by this uid, and the level start looks it up.
    vehicle->head.uid = 77;
    vehicle->seat_count = 1;
    vehicle->seats[0] = {5, OBJ_HANDLE_NONE};
    // Starts inactive, so that the change to AI_WAIT below shows the effect of boarding.
    vehicle->ai_mode = AI_INACTIVE;
    entity* rider = walker({0, 1, 0});
    rider->ai.board_vehicle_uid = 77;
    ai_scripted_level_start(rider);
    EXPECT_EQ(rider->ai_mode, AI_RIDE);
    // Boarding links both ways: the rider's host is the vehicle and the seat holds the rider.
    // Dismounting has to clear both ends.
    EXPECT_EQ(rider->head.host, vehicle->head.handle);
    EXPECT_EQ(vehicle->seats[0].rider, rider->head.handle);
    EXPECT_EQ(vehicle->ai_mode, AI_WAIT) << "an AI-driven vehicle waits";
    EXPECT_TRUE(vehicle->entity_flags & EF_OCCUPIED) << "no one else boards it";
    ai_ride_think(rider);
    EXPECT_EQ(rider->ai_target, vehicle->head.handle);
    entity* late = walker({1, 1, 0});
    late->ai.board_vehicle_uid = 77;
    // The same uid finds the same vehicle, but its one seat already holds the first rider, so this
    // entity is left as it was.
    ai_scripted_level_start(late);
    EXPECT_NE(late->ai_mode, AI_RIDE) << "the only seat is taken";
    ai_dismount(rider);
    EXPECT_EQ(rider->head.host, OBJ_HANDLE_NONE);
    EXPECT_EQ(vehicle->seats[0].rider, OBJ_HANDLE_NONE);
    EXPECT_EQ(rider->ai_mode, AI_WAIT);
    EXPECT_EQ(vehicle->ai_mode, AI_INACTIVE);
    EXPECT_FALSE(vehicle->entity_flags & EF_OCCUPIED);
}

TEST_F(ScriptedAi, CamerasScanByTheirClampedSkillAlertTheirGuardsAndRingTheAlarm)
{
    struct row {
        // The skill is clamped to 0 to 2 and each step takes 150 ms off 600. So -3 counts as 0 and
        // gives 600, and 7 counts as 2 and gives 300.
        int32_t skill, ms;
    } rows[] = {{-3, 600}, {0, 600}, {1, 450}, {2, 300}, {7, 300}};
    for (const row& r : rows) EXPECT_EQ(ai_camera_scan_ms(r.skill), r.ms) << r.skill;

    entity_class camera_class = cls;
    camera_class.flags = ECF_IS_CAMERA;
    // One gun per camera, declared outside the loop because the first row's guard still exists
    // while the second row runs.
    trigger_gun guns[2];
    entity* player = walker({0, 1, 10}, 0);
    Local_player_entity = player;
    const vector3 at = {0, 1, 0};
    event_base* alarm = event_create(&at, EVENT_ALARM);
    struct camera_row {
        int32_t team;
        bool scans;
    } cameras[] = {{1, false}, {2, true}};
    // The order of the rows matters because they share one alarm: the team 1 camera, which is not
    // hostile to the player, must come first, while the count is still 0.
    for (const camera_row& c : cameras) {
        trigger_gun& g = guns[&c - cameras];
        entity* cam = walker({0, 2, 0}, c.team);
        cam->cls = &camera_class;
        cam->ai_mode = AI_CAMERA;
        cam->ai.skill = 1;
        cam->ai.alarm_event = alarm->id;
        entity* guard = walker({-3, 1, 0}, c.team);
        guard->ai.camera_owner = cam->head.handle;
        guard->guns[0] = guard->current_gun = &g;
        // 1020 ms is long enough for more than one scan at skill 1, which takes 450 ms. The guard
        // gets no frames, so its new mode and target come from the camera.
        for (int i = 0; i < 60; ++i) frame(cam);
        EXPECT_EQ(cam->ai_target == player->head.handle, c.scans) << c.team;
        EXPECT_EQ(timestamp_valid(cam->ai.scan_timer), c.scans) << c.team;
        if (c.scans) {
            EXPECT_LE(timestamp_time_left(cam->ai.scan_timer), 450);
            EXPECT_EQ(guard->ai_mode, AI_COMBAT) << "its guard is alerted";
            EXPECT_EQ(guard->ai_target, player->head.handle);
            EXPECT_EQ(alarm->activations, 1);
        } else {
            EXPECT_EQ(guard->ai_mode, AI_WAIT);
            EXPECT_EQ(alarm->activations, 0);
        }
    }
}

TEST_F(ScriptedAi, ASentryFiresOnlyWhileItsTargetMoves)
{
    entity* target = walker({0, 1, 8}, 2);
    entity* e = walker({0, 1, 0});
    trigger_gun g;
    e->guns[0] = e->current_gun = &g;
    g.state = GUN_IDLE;
    e->ai_flags |= AIF_WEAPON_READY;
    e->ai.target_eye_visible = 1;
    e->ai_mode = AI_WATCH;
    e->ai_submode = 5;
    e->ai_target = target->head.handle;
    auto shots = [&] { return g.presses + g.once; };
    for (int i = 0; i < 60; ++i) {
        // Game_time_ms is in milliseconds but the move times are in seconds. Stamping the current
        // time on each frame keeps the target moving as the sentry sees it.
        target->move_event_times[0] = float(Game_time_ms) / 1000.0f;
        frame(e);
    }
    EXPECT_GT(shots(), 0) << "it fires at a moving target";
    // The target stops: fire goes on 1.5 s after its last move (0.3 s of which still count as
    // moving), then ends.
    int last_shot_frame = -1;
    for (int i = 0; i < 60 * 3; ++i) {
        const int before = shots();
        // The pause between shots is removed on each frame, so the last shot marks the end of
        // firing itself and not the last time the gun happened to be ready.
        timestamp_invalidate(e->ai.refire_timer);
        frame(e);
        if (shots() > before) last_shot_frame = i;
    }
    ASSERT_GE(last_shot_frame, 0);
    const int ms = last_shot_frame * FRAME_MS;
    // With 17 ms a frame, the last shot has to fall in frames 83 to 111.
    EXPECT_GE(ms, 1400);
    EXPECT_LE(ms, 1900);
    EXPECT_EQ(e->ai_submode, 5) << "it still watches the target in view";
}

TEST_F(ScriptedAi, HealingGivesWhatThePoolHoldsUpToTheMaximum)
{
    struct row {
        // What is given is the smaller of the pool and the life missing. At 90 of 100 only 10 of
        // the 50 are used; at 30 all 50 go and life ends at 80; at full life the pool stays whole.
        float life, pool, life_after, pool_after;
    } rows[] = {{90, 50, 100, 40}, {30, 50, 80, 0}, {100, 50, 100, 50}};
    for (const row& r : rows) {
        entity* patient = walker({1, 1, 0}, 0);
        patient->max_life[0] = patient->max_life[1] = 100.0f;
        patient->head.life = r.life;
        entity* healer = walker({0, 1, 0}, 0);
        healer->ai_mode = AI_HEAL;
        healer->ai_target = patient->head.handle;
        healer->ai.heal_pool = r.pool;
        // A single frame both heals and ends the mode.
        frame(healer);
        EXPECT_FLOAT_EQ(patient->head.life, r.life_after) << r.life;
        EXPECT_FLOAT_EQ(healer->ai.heal_pool, r.pool_after) << r.life;
        EXPECT_NE(healer->ai_mode, AI_HEAL) << "back to its default";
    }
}

TEST_F(ScriptedAi, OneLevelsCompanionFindsItsNodeAgainOnce3sAfterItFollows)
{
    node(0, 0);
    // The behaviour depends on this level name together with the entity name set below.
    std::snprintf(Level_file_name, sizeof Level_file_name, "L01S3.zql");
    entity* e = walker({0, 1, 0});
    std::snprintf(e->name, sizeof e->name, "krell");
    e->ai_mode = AI_FOLLOW_PLAYER;
    frame(e);
    // walker() had found node 0. It is forgotten here so that a later search shows up as a change.
    e->ai.nav_node = -1;
    // With the first frame this makes 171 frames, 2907 ms. The 20 after them bring it to 3247,
    // past the three seconds.
    for (int i = 0; i < 170; ++i) frame(e);
    EXPECT_EQ(e->ai.nav_node, -1) << "before 3 s";
    for (int i = 0; i < 20; ++i) frame(e);
    EXPECT_EQ(e->ai.nav_node, 0) << "after 3 s";
    e->ai.nav_node = -1;
    // 5100 ms would be time enough for another search if it repeated every three seconds.
    for (int i = 0; i < 60 * 5; ++i) frame(e);
    EXPECT_EQ(e->ai.nav_node, -1) << "once a run";
    // The level name is a global, so it is emptied again or later tests would run as this level.
    Level_file_name[0] = '\0';
}

}  // namespace
