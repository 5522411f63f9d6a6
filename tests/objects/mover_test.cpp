// Movers: leg speeds and ramps, the five end modes over a cycle, activation rules, speeds as
// travel values, scaled speeds, arrival events and sounds, auto-return holds and reversal, doors
// (swing side, the fatal text, the closed-room flag) and zero times.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/timer.h"
#include "graphics/gr_3d.h"
#include "graphics/gr_vertex.h"
#include "graphics/gr_view.h"
#include "gameplay/event.h"
#include "objects/mover.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "scene.h"
#include "tests/graphics/gr_view_test_support.h"
#include "player_weapons/player.h"
#include "world/level_objects.h"
#include "world/level_scripting.h"
#include "world/room.h"

namespace {

constexpr float PI = 3.14159265f;

// The field order matters, since the tests fill it positionally: {{0, 8, 0}, 4} sets only the
// position and a forward value of 4, and leaves back at 1 and the pause and ramps at 0.
struct key {
    vector3 position;
    float forward = 1, back = 1, pause = 0, accel = 0, decel = 0;
    float angle = 0;
};

struct recorded {
    std::vector<int32_t> events;
    std::vector<int32_t> played;  // sound handles
    int stops = 0;
};
// At namespace scope because the recorder's lambdas capture nothing. SetUp replaces it for each
// test, and a test that runs several movers has to clear it between them.
recorded Rec;

struct Mover : ::testing::Test {
    obj_scene scene;
    g_room* room = nullptr;

    void SetUp() override {
        Rec = recorded{};
        // Static because the mover code is handed its address and goes on using it after SetUp
        // returns. The play callback answers 100 + sound, so an instance handle (101 for sound 1)
        // can't be mistaken for the sound handle that was asked for.
        static const mover_services recorder{
            [](int32_t sound, const vector3*) {
                Rec.played.push_back(sound);
                return 100 + sound;
            },
            [](int32_t) { ++Rec.stops; }, [](int32_t, const vector3*) {},
            [](int32_t uid, object_handle) { Rec.events.push_back(uid); }};
        mover_set_services(&recorder);
        mover_level_reset();
        room = scene.box_room({0, 0, 0}, {20, 20, 20});
        Frametime = 0.1f;
    }
    // Takes the recorder out again, so that movers run after this fixture don't write into Rec.
    void TearDown() override { mover_set_services(nullptr); }

    // Keyframe i's event uid is 10 + i; sounds are start 1, loop 2, stop 3, close 4.
    mover_object* make(const std::vector<key>& keys, uint32_t flags, int32_t end_mode, int32_t uid = 7) {
        // Keyframe positions are offsets from the base at {5, 1, 5}: a key at y = 8 ends at world
        // y = 9. Keyframe i gets uid + i, so movers alive at the same time need uid ranges that
        // don't overlap.
        level_mover_record r{};
        r.base_position = {5, 1, 5};
        matrix_identity(&r.base_orientation);
        for (size_t i = 0; i < keys.size(); ++i) {
            mover_keyframe* k = mover_keyframe_alloc();
            k->uid = uid + static_cast<int32_t>(i);
            k->position = keys[i].position;
            matrix_identity(&k->orientation);
            k->axis = {0, 1, 0};
            // The slots are fixed by index: pause, forward, back, accel, decel, then the arrival
            // event's uid. The key struct lists the pause third, so the two orders differ.
            k->values[0] = keys[i].pause;
            k->values[1] = keys[i].forward;
            k->values[2] = keys[i].back;
            k->values[3] = keys[i].accel;
            k->values[4] = keys[i].decel;
            k->values[5] = static_cast<float>(10 + i);
            k->angle = keys[i].angle;
            r.keyframes[r.keyframe_count++] = k;
        }
        r.type = end_mode;
        r.flags = flags | MOVER_COMMIT_POSE | MOVER_FORWARD;
        // A door also takes its opening angle on the record itself, from the first key. Door tests
        // therefore need at least one key.
        if (flags & MOVER_DOOR) r.angle = keys[0].angle;
        r.sounds[0] = 1;
        r.sounds[1] = 2;
        r.sounds[2] = 3;
        r.sounds[3] = 4;
        return mover_create(&r);
    }
    // One frame is a tenth of a second: the clocks advance by 100 and SetUp gave Frametime the
    // matching 0.1, so ten steps make one second. Change both together. The pose is committed
    // after the mover's frame, as that is what carries the new offset to the object's position.
    static void step(mover_object* m, int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            timestamp_advance_clocks(100, 100);
            mover_do_frame(m);
            mover_commit_pose(m);
        }
    }
    static float along(const mover_object* m) { return m->offset.y; }
};

}  // namespace

TEST_F(Mover, EightUnitsInFourSecondsIsTwoUnitsASecond) {
    // 8 units in 4 seconds is a speed of 2. Ten frames cover 2 units, which puts the object at y =
    // 1 + 2 = 3.
    mover_object* m = make({{{0, 0, 0}, 4}, {{0, 8, 0}}}, 0, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->head.position.y, 1.0f);
    mover_activate(m->head.handle, OBJ_HANDLE_NONE, OBJ_HANDLE_NONE);
    step(m, 10);
    EXPECT_FLOAT_EQ(m->speed, 2.0f);
    EXPECT_NEAR(along(m), 2.0f, 1e-4f);
    EXPECT_NEAR(m->head.position.y, 3.0f, 1e-4f);
    EXPECT_TRUE(m->head.flags & OF_MOVED);
    // 45 frames in all, half a second more than the leg takes. A next_keyframe of -1 means
    // standing. The forward flag is already cleared here, ready for the trip back.
    step(m, 35);
    EXPECT_EQ(m->next_keyframe, -1);
    EXPECT_EQ(m->current, 1);
    EXPECT_FLOAT_EQ(along(m), 8.0f);
    EXPECT_EQ(Rec.events, std::vector<int32_t>{11});
    EXPECT_FALSE(m->mover_flags & MOVER_FORWARD);
    // A frame in which nothing is left to do: the moved flag has to drop, and the mover no longer
    // counts as active.
    step(m);
    EXPECT_FALSE(m->head.flags & OF_MOVED);
    EXPECT_FALSE(mover_is_active(m));
}

TEST_F(Mover, ARampStartsAtTheLeastSpeed) {
    // The fifth value is a ramp of one second up to the speed of 2. A purely linear ramp would
    // give 0.2 after the first tenth of a second; the expected 0.4 shows the lower limit at work.
    // After ten frames the full speed is reached.
    mover_object* m = make({{{0, 0, 0}, 4, 4, 0, 1}, {{0, 8, 0}}}, 0, 1);
    mover_activate(m->head.handle, OBJ_HANDLE_NONE, OBJ_HANDLE_NONE);
    step(m);
    EXPECT_FLOAT_EQ(m->speed, 0.4f);
    step(m, 9);
    EXPECT_NEAR(m->speed, 2.0f, 1e-4f);
}

TEST_F(Mover, EndModesOverACycle) {
    struct row {
        int32_t mode;
        std::vector<int32_t> arrivals;  // keyframe events, 10 + index
        bool stands;
        int32_t at;
        bool forward;
    };
    // Each leg lasts half a second. Mode 1 stops at the far end, 2 goes there and back once, 3
    // shuttles without end, 4 closes the ring from keyframe 2 straight to 0 and stops, and 5 keeps
    // going round. The last two columns are read only for rows that stand.
    const row rows[] = {
        {1, {11, 12}, true, 2, false},
        {2, {11, 12, 11, 10}, true, 0, true},
        {3, {11, 12, 11, 10, 11, 12, 11}, false, 0, false},
        {4, {11, 12, 10}, true, 0, true},
        {5, {11, 12, 10, 11, 12, 10, 11}, false, 0, true},
    };
    for (const row& r : rows) {
        // SetUp runs once for the whole test, so each row has to clear the recorded events itself.
        Rec = recorded{};
        mover_object* m = make({{{0, 0, 0}, 0.5f, 0.5f}, {{0, 1, 0}, 0.5f, 0.5f}, {{0, 2, 0}, 0.5f, 0.5f}}, 0, r.mode);
        mover_activate(m->head.handle, OBJ_HANDLE_NONE, OBJ_HANDLE_NONE);
        // 45 frames leave time for about nine legs, while the longest row lists seven arrivals.
        // The endless modes may therefore record more than their row holds, and only the beginning
        // is compared.
        step(m, 45);
        // Has to be an ASSERT: the next line builds a range of that many events and would run past
        // the end of a shorter list.
        ASSERT_GE(Rec.events.size(), r.arrivals.size()) << "mode " << r.mode;
        EXPECT_EQ(std::vector<int32_t>(Rec.events.begin(), Rec.events.begin() + r.arrivals.size()), r.arrivals)
            << "mode " << r.mode;
        EXPECT_EQ(m->next_keyframe == -1, r.stands) << "mode " << r.mode;
        if (r.stands) {
            // For a mode that stops, the count must match exactly too, so an extra leg after the
            // last listed arrival fails here.
            EXPECT_EQ(Rec.events.size(), r.arrivals.size()) << "mode " << r.mode;
            EXPECT_EQ(m->current, r.at) << "mode " << r.mode;
            EXPECT_EQ((m->mover_flags & MOVER_FORWARD) != 0, r.forward) << "mode " << r.mode;
        }
        // The next row's mover uses the same uids, 7 to 9, so this one has to go first.
        obj_destroy(&m->head);
    }
}

TEST_F(Mover, EndModeOneGoesBackOnTheNextActivation) {
    mover_object* m = make({{{0, 0, 0}, 0.5f, 0.5f}, {{0, 1, 0}, 0.5f, 0.5f}}, 0, 1);
    mover_activate(m->head.handle, OBJ_HANDLE_NONE, OBJ_HANDLE_NONE);
    step(m, 10);
    ASSERT_EQ(m->current, 1);
    // No direction is passed in. The arrival at the last keyframe turned the mover round, so the
    // same call now sends it to keyframe 0.
    mover_activate(m->head.handle, OBJ_HANDLE_NONE, OBJ_HANDLE_NONE);
    step(m, 10);
    EXPECT_EQ(m->current, 0);
    EXPECT_EQ(m->next_keyframe, -1);
    EXPECT_FLOAT_EQ(along(m), 0.0f);
}

TEST_F(Mover, ActivatingAMovingMoverChangesNothing) {
    mover_object* m = make({{{0, 0, 0}, 4}, {{0, 8, 0}}}, 0, 1);
    mover_activate(m->head.handle, OBJ_HANDLE_NONE, OBJ_HANDLE_NONE);
    step(m, 3);
    // A copy, because a second start would append its sounds to Rec.played and show up in the
    // comparison.
    const std::vector<int32_t> played = Rec.played;
    mover_activate(m->head.handle, OBJ_HANDLE_NONE, OBJ_HANDLE_NONE);
    EXPECT_EQ(m->next_keyframe, 1);
    EXPECT_EQ(Rec.played, played);
    // 3 + 7 frames at speed 2 must give the same 2 units as an undisturbed second. A leg begun
    // afresh from keyframe 0 would have reached only 1.4.
    step(m, 7);
    EXPECT_NEAR(along(m), 2.0f, 1e-4f);
}

TEST_F(Mover, SpeedFlagTakesTravelValuesAsSpeeds) {
    // The distance of 20 tells the two readings apart: 4 taken as a time would give a speed of 5,
    // taken as a speed it stays 4.
    mover_object* m = make({{{0, 0, 0}, 4}, {{0, 20, 0}}}, MOVER_SPEEDS, 1);
    mover_activate(m->head.handle, OBJ_HANDLE_NONE, OBJ_HANDLE_NONE);
    step(m, 10);
    EXPECT_FLOAT_EQ(m->speed, 4.0f);
    EXPECT_NEAR(along(m), 4.0f, 1e-4f);
}

TEST_F(Mover, ScaledSpeedChangesKeyframeZerosTimes) {
    mover_object* m = make({{{0, 0, 0}, 4, 2}, {{0, 8, 0}, 4, 4}}, 0, 1);
    // True means faster: the times shrink by 20 percent, 4 to 3.2 and 2 to 1.6. Keyframe 1 keeps
    // its values.
    mover_scale_speed(m, true, 20);
    EXPECT_FLOAT_EQ(m->keyframes[0]->values[1], 3.2f);
    EXPECT_FLOAT_EQ(m->keyframes[0]->values[2], 1.6f);
    EXPECT_FLOAT_EQ(m->keyframes[1]->values[1], 4.0f);
    // Scaling works on the current value, not on the one first loaded: 3.2 * 1.5 = 4.8, where the
    // original 4 would have given 6.
    mover_scale_speed(m, false, 50);
    EXPECT_FLOAT_EQ(m->keyframes[0]->values[1], 4.8f);
}

TEST_F(Mover, StartLoopStopAndCloseSounds) {
    mover_object* m = make({{{0, 0, 0}, 0.5f, 0.5f}, {{0, 1, 0}, 0.5f, 0.5f, 0.5f}}, MOVER_AUTO_RETURN, 2);
    mover_activate(m->head.handle, OBJ_HANDLE_NONE, OBJ_HANDLE_NONE);
    // Start and loop are played by the activation itself, before any frame has run.
    EXPECT_EQ(Rec.played, (std::vector<int32_t>{1, 2}));
    // The leg and the pause at keyframe 1 each take five frames. Six steps land just inside the
    // wait, and six more just inside the way home.
    step(m, 6);  // arrives and waits: the loop stops, the stop sound plays
    EXPECT_EQ(Rec.stops, 1);
    EXPECT_EQ(Rec.played.back(), 3);
    step(m, 6);  // the pause is over, heading home: the close sound and the loop again
    EXPECT_EQ(m->next_keyframe, 0);
    EXPECT_EQ(std::vector<int32_t>(Rec.played.end() - 2, Rec.played.end()), (std::vector<int32_t>{4, 2}));
    EXPECT_TRUE(m->mover_flags & MOVER_CLOSE_SOUND_PLAYED);
}

TEST_F(Mover, AnAutoReturnDoorHoldsAndReopensForWhoStandsInIt) {
    mover_object* m =
        make({{{0, 0, 0}, 1, 1}, {{2, 0, 0}, 1, 1, 3}}, MOVER_AUTO_RETURN, 2);
    // The trigger reaches 3 units round the doorway. The walker at z = 6 is one unit from its
    // centre and so inside; at {15, 1, 15} it is about 14 units away.
    game_object* trigger = obj_scene::body(OBJ_TRIGGER, {5, 1, 5}, 3, 0, 1.0f, room);
    game_object* walker = obj_scene::body(OBJ_ENTITY, {5, 1, 6}, 0.5f, PF_COLLIDE, 1.0f, room);
    walker->flags |= OF_COLLIDABLE;
    mover_activate(m->head.handle, trigger->handle, walker->handle);
    EXPECT_FALSE(mover_is_open(m));
    step(m, 12);
    ASSERT_EQ(m->current, 1);
    EXPECT_TRUE(mover_is_open(m));
    step(m, 60);  // six seconds, twice the pause: still open while someone stands there
    EXPECT_EQ(m->current, 1);
    EXPECT_TRUE(m->mover_flags & MOVER_WAITING);
    walker->position = {15, 1, 15};
    // The frame at which closing begins isn't pinned down. The bound of 40 frames is longer than a
    // full pause of 3 seconds, so it holds even if the pause starts again when the walker leaves.
    for (int i = 0; i < 40 && m->next_keyframe != 0; ++i) step(m);
    ASSERT_EQ(m->next_keyframe, 0);
    step(m, 4);
    // Makes sure the door has really left its open position. Without this, the reversal below
    // could pass on a door that never began to close.
    const float closing_at = m->offset.x;
    EXPECT_LT(closing_at, 2.0f);
    walker->position = {5, 1, 6};  // steps in while it closes
    step(m, 2);
    EXPECT_EQ(m->next_keyframe, 1);
    step(m, 15);
    EXPECT_EQ(m->current, 1);
    EXPECT_FLOAT_EQ(m->offset.x, 2.0f);
}

TEST_F(Mover, ATwoWayDoorOpensAwayFromItsActivator) {
    const float angle = -PI / 2;
    // The activator stands at z = 7 and then at z = 3, on either side of the door at z = 5. The
    // first gives the key's own angle of -PI / 2, the second its negative.
    for (float side : {2.0f, -2.0f}) {
        mover_object* m = make({{{0, 0, 0}, 1, 1, 0, 0, 0, angle}}, MOVER_DOOR | MOVER_TWO_WAY, 1);
        game_object* by = obj_scene::body(OBJ_ENTITY, {5, 1, 5 + side}, 0.5f, 0, 1.0f, room);
        mover_activate(m->head.handle, OBJ_HANDLE_NONE, by->handle);
        EXPECT_FLOAT_EQ(m->swing, side > 0 ? angle : -angle);
        step(m, 12);
        EXPECT_FLOAT_EQ(m->angle, m->swing);
        EXPECT_EQ(m->next_keyframe, -1);
        // Both objects go before the other side is tried, so the second door meets neither the old
        // activator nor a mover with the same uid.
        obj_destroy(by);
        obj_destroy(&m->head);
    }
}

TEST_F(Mover, ATwoWayDoorWithoutAnActivatingObjectIsFatal) {
    mover_object* m = make({{{0, 0, 0}, 1, 1, 0, 0, 0, -PI / 2}}, MOVER_DOOR | MOVER_TWO_WAY, 1, 31);
    // The death test runs the call in a child process, so this process carries on. The 31 in the
    // text is the uid given to make.
    EXPECT_DEATH(mover_activate(m->head.handle, OBJ_HANDLE_NONE, OBJ_HANDLE_NONE),
                 "Mover UID 31 isn't activated by object");
}

TEST_F(Mover, TheDoorRoomIsMarkedWhileTheDoorIsClosed) {
    g_room* door_room = scene.box_room({4, 0, 4}, {6, 3, 6});
    // Must be set before make: the mover finds its door room by uid while it is created, and here
    // both have uid 40.
    door_room->uid = 40;
    mover_object* m = make({{{0, 0, 0}, 1, 1, 0, 0, 0, -PI / 2}}, MOVER_DOOR | MOVER_HAS_DOOR_ROOM, 1, 40);
    ASSERT_EQ(m->door_room, door_room);
    EXPECT_TRUE(door_room->flags & MOVER_ROOM_CONTROLLED);
    EXPECT_TRUE(door_room->flags & MOVER_ROOM_CLOSED);
    mover_activate(m->head.handle, OBJ_HANDLE_NONE, OBJ_HANDLE_NONE);
    // Two frames into a swing of one second: the closed flag has to drop as soon as the door
    // leaves its frame, not when it is fully open.
    step(m, 2);
    EXPECT_FALSE(door_room->flags & MOVER_ROOM_CLOSED);
    step(m, 12);
    EXPECT_NEAR(m->angle, -PI / 2, 1e-5f);
    EXPECT_FALSE(door_room->flags & MOVER_ROOM_CLOSED);  // standing open
    mover_activate(m->head.handle, OBJ_HANDLE_NONE, OBJ_HANDLE_NONE);
    // 14 frames outlast the one-second swing back, and the flag returns once the angle is 0 again.
    step(m, 14);
    EXPECT_FLOAT_EQ(m->angle, 0.0f);
    EXPECT_TRUE(door_room->flags & MOVER_ROOM_CLOSED);
    // The door's physics pose turned with it: its right row is back where it began.
    EXPECT_NEAR(m->head.orientation.right.x, 1.0f, 1e-5f);
}

TEST_F(Mover, ZeroTimesGiveNoNaN) {
    // With travel times of 0, dividing distance by time has no finite result, and the deceleration
    // of 2 is longer than the leg it belongs to. Modes 3 and 5 never stop, so these legs come up
    // again and again.
    mover_object* lift = make({{{0, 0, 0}, 0, 0, 0, 0, 2}, {{0, 3, 0}, 0, 0}}, 0, 3);
    mover_object* door = make({{{0, 0, 0}, 0, 0, 0, 0, 0, -PI / 2}}, MOVER_DOOR | MOVER_DOOR_RAMPS, 5, 20);
    mover_activate(lift->head.handle, OBJ_HANDLE_NONE, OBJ_HANDLE_NONE);
    mover_activate(door->head.handle, OBJ_HANDLE_NONE, OBJ_HANDLE_NONE);
    for (int i = 0; i < 20; ++i) {
        // Both calls advance the shared clocks, so one turn of the loop passes 200 on the clock
        // while each mover runs a single frame.
        step(lift);
        step(door);
        ASSERT_TRUE(std::isfinite(lift->offset.y) && std::isfinite(lift->speed));
        ASSERT_TRUE(std::isfinite(door->angle) && std::isfinite(door->elapsed));
    }
}

TEST_F(Mover, RecordsWithoutKeyframesAndTheBrushLookUp) {
    level_mover_record empty{};
    EXPECT_EQ(mover_create(&empty), nullptr);
    mover_object* m = make({{{0, 0, 0}}, {{0, 2, 0}}}, 0, 1, 70);
    EXPECT_EQ(m->head.uid, 70);
    // The mover takes its own uid from its first keyframe, 70, but is also found through the uid
    // of a later one, 71. The next uid, 72, belongs to nothing.
    EXPECT_EQ(mover_find_by_brush(71), m);
    EXPECT_EQ(mover_find_by_brush(72), nullptr);
    // Exactly one: the refused empty record left no mover in the list.
    EXPECT_EQ(mover_count(), 1);
    const int32_t before = mover_keyframe_pool_in_use();
    obj_destroy(&m->head);
    // Destroying the mover also hands its two keyframes back to the pool.
    EXPECT_EQ(mover_keyframe_pool_in_use(), before - 2);
    EXPECT_EQ(mover_count(), 0);
}

namespace {

struct seen_line {
    float x0, y0, x1, y1;
    color colour;
};
// At namespace scope for the same reason as Rec: the line output below is a lambda without
// captures.
std::vector<seen_line> Seen;

// Where the software view puts a world point on the screen.
bool project(const vector3& p, float* x, float* y) {
    gr_vertex v{};
    gr_rotate_vertex(&v, &p);
    gr_project_vertex(&v);
    *x = v.sx;
    *y = v.sy;
    // False for a point that isn't in front of the eye; callers must not use x and y then.
    return v.z > 0;
}

}  // namespace

// The debug drawing as the 3D primitives hand it to the line body: each keyframe sphere around
// its own projected pixel in its colour, the magenta legs between them, the cyan mover sphere.
TEST_F(Mover, DebugDrawPutsKeyframesOnTheirPixels) {
    // View and screen are globals that the test setup overwrites, so both are kept here and put
    // back at the end.
    const gr_view_state saved_view = gr_view;
    const gr_screen_record saved_screen = gr_screen;
    view_test_screen();
    view_test_setup();  // at the origin looking along +z
    Seen.clear();
    // A copy of the defaults with only the line output replaced. The defaults go back in directly
    // after the drawing, so only lines from mover_debug_draw reach Seen.
    gr_3d_outputs outputs = GR_3D_DEFAULT_OUTPUTS;
    outputs.line = [](const gr_vertex* a, const gr_vertex* b, gr_mode) {
        Seen.push_back({a->sx, a->sy, b->sx, b->sy, gr_screen.current_color});
    };
    Gr_3d_outputs = outputs;
    mover_object* m = make({{{-1, 0, 0}}, {{0, 0, 0}}, {{1, 0, 0}}}, 0, 1);
    m->base_position = {0, 0, 5};  // keyframes at x = -1, 0, 1, five units ahead
    m->head.position = {0, 1, 5};
    // No frame is run in this test. The two indices are set by hand because they decide the
    // colours: current 0 is blue, next 1 is yellow, and 2 is neither.
    m->current = 0;
    m->next_keyframe = 1;
    mover_debug_draw(m);
    Gr_3d_outputs = GR_3D_DEFAULT_OUTPUTS;

    // Counts the lines of exactly the wanted colour with both ends inside the circle. A sphere's
    // outline lines pass, while a leg that runs off to the next keyframe doesn't.
    auto near_pixel = [](const vector3& at, float radius_px, color want) {
        float cx, cy;
        EXPECT_TRUE(project(at, &cx, &cy));
        int n = 0;
        for (const seen_line& l : Seen) {
            if (l.colour.r != want.r || l.colour.g != want.g || l.colour.b != want.b) continue;
            if (std::hypot(l.x0 - cx, l.y0 - cy) <= radius_px && std::hypot(l.x1 - cx, l.y1 - cy) <= radius_px) ++n;
        }
        return n;
    };
    const vector3 k0 = {-1, 0, 5}, k1 = {0, 0, 5}, k2 = {1, 0, 5};
    // 0.1 / 5 * 320 is 6.4 pixels, and the factor 1.5 widens it to 9.6. At the same scale
    // neighbouring keyframes are 64 pixels apart, so their circles can't overlap.
    const float small = 0.1f / 5.0f * 320.0f * 1.5f;  // a 0.1 sphere five units away, with room
    EXPECT_GT(near_pixel(k1, small, {255, 255, 0, 255}), 3) << "next: yellow";
    EXPECT_GT(near_pixel(k0, small, {0, 0, 255, 255}), 3) << "current: blue";
    EXPECT_GT(near_pixel(k2, small, {0, 255, 0, 255}), 3) << "other: green";
    EXPECT_EQ(near_pixel(k2, small, {0, 0, 255, 255}), 0) << "no blue sphere at the other keyframe";
    EXPECT_GT(near_pixel(m->head.position, 0.4f / 5.0f * 320.0f * 1.5f, {0, 255, 255, 255}), 3) << "the mover: cyan";
    // The legs: magenta from keyframe to keyframe.
    float x0, y0, x1, y1, x2, y2;
    ASSERT_TRUE(project(k0, &x0, &y0) && project(k1, &x1, &y1) && project(k2, &x2, &y2));
    int legs = 0;
    for (const seen_line& l : Seen) {
        if (l.colour.r != 255 || l.colour.g != 0 || l.colour.b != 255) continue;
        // Each end must lie within one pixel of its keyframe, and the direction counts: a leg
        // drawn from the later keyframe to the earlier one wouldn't match.
        legs += (std::hypot(l.x0 - x0, l.y0 - y0) < 1 && std::hypot(l.x1 - x1, l.y1 - y1) < 1) ||
                (std::hypot(l.x0 - x1, l.y0 - y1) < 1 && std::hypot(l.x1 - x2, l.y1 - y2) < 1);
    }
    EXPECT_EQ(legs, 2);
    gr_view = saved_view;
    gr_screen = saved_screen;
}

// A mover on a camera path takes the track's pose at the path time, needs no activation, and
// a path that does not loop ends at its last key.
TEST_F(Mover, ACameraMoverFliesItsPathAndEndsThere) {
    spline_position_key keys[2] = {{0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {4800, {10, 0, 0}, {10, 0, 0}, {10, 0, 0}}};
    const level_spline_path saved_path = Level_spline_paths[0];
    const int32_t saved_count = Level_spline_path_count;
    player* const saved_player = Main_player;
    // The table entry points at the local key array, and Main_player at a local player. Both must
    // be restored before this function returns, or they would be left dangling.
    Level_spline_paths[0] = {60, 2, keys, nullptr, false, 0xFFFFFFFFu, 0xFFFFFFFFu};
    Level_spline_path_count = 1;
    player someone{};  // a local player with a body
    someone.entity_handle = obj_scene::body(OBJ_ENTITY, {1, 1, 1}, 0.5f, 0, 10.0f, room)->handle;
    Main_player = &someone;

    mover_object* m = make({{{0, 0, 0}}}, MOVER_CAMERA_PATH, 1);
    m->next_camera_path = -1;
    // Halfway along, x = 5 after half a second, so the key time of 4800 corresponds to one second
    // of flight.
    step(m, 5);
    EXPECT_NEAR(m->head.position.x, 5.0f, 1e-3f);
    // 11 frames go one past the end. The position must stop exactly on the last key rather than
    // run on, and camera_path becomes -1.
    step(m, 6);
    EXPECT_FLOAT_EQ(m->head.position.x, 10.0f);
    EXPECT_EQ(m->camera_path, -1);
    step(m);
    EXPECT_FALSE(mover_is_active(m));
    EXPECT_FLOAT_EQ(m->head.position.x, 10.0f);

    Main_player = saved_player;
    Level_spline_paths[0] = saved_path;
    Level_spline_path_count = saved_count;
}

// Without the recorder the keyframe's event is the level event of that uid (not the event at
// that index), signalled with the mover as sender and activator.
TEST_F(Mover, AKeyframeEventIsFoundByItsUidWithTheMoverAsActivator) {
    // Takes out the recorder that SetUp installed, so the arrival goes to the real level events
    // instead of Rec.
    mover_set_services(nullptr);
    event_init();
    const vector3 at = {0, 0, 0};
    event_base* filler = event_create(&at, EVENT_DELAY);
    event_base* arrival = event_create(&at, EVENT_DELAY);
    ASSERT_NE(filler, nullptr);
    ASSERT_NE(arrival, nullptr);
    // Uid 1 is also the number of the keyframe arrived at, so signalling by keyframe number
    // instead of event uid would hit this event and fail the last check.
    filler->uid = 1;
    arrival->uid = 11;   // keyframe 1's event uid; no event has index 11
    mover_object* m = make({{{0, 0, 0}, 1}, {{0, 2, 0}}}, 0, 1);
    ASSERT_NE(m, nullptr);
    mover_activate(m->head.handle, OBJ_HANDLE_NONE, OBJ_HANDLE_NONE);
    // The leg takes ten frames. The five after it would reveal an event signalled again while the
    // mover stands.
    step(m, 15);
    ASSERT_EQ(m->current, 1);
    EXPECT_EQ(arrival->activations, 1);
    EXPECT_EQ(arrival->activator, m->head.handle);
    EXPECT_EQ(arrival->source, m->head.handle);
    EXPECT_EQ(filler->activations, 0);
    event_clear_all();
}
