// The object frame watched through its hooks, obj_should_simulate's rules, attachment, room
// updates with liquid, and a kit scene in which bodies fall, bounce, rest and are pushed.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/timer.h"
#include "world/level_region.h"
#include "objects/collision_pairs.h"
#include "objects/object_frame.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "scene.h"
#include "world/room.h"

namespace {

// One step reported by the frame. The object may be destroyed later in the same frame, so the
// tests compare the pointer in a record and do not read through it.
struct step_record {
    obj_frame_step step;
    game_object* obj;
};
std::vector<step_record> Steps;
// These callbacks let a test act in the middle of a frame. They are plain function pointers, so a
// lambda given to them can capture nothing and has to reach its objects through statics.
void (*On_type_frame)(game_object*) = nullptr;
void (*On_integrate)(game_object*) = nullptr;

// The step is stored before the callback runs, so steps that the callback itself causes come later
// in Steps.
void record(obj_frame_step step, game_object* obj) {
    Steps.push_back({step, obj});
    if (step == OBJ_STEP_TYPE_FRAME && On_type_frame != nullptr) On_type_frame(obj);
    if (step == OBJ_STEP_INTEGRATE && On_integrate != nullptr) On_integrate(obj);
}

// Runs obj_do_frame in one closed room with a fixed frame time and records its steps through the
// watch hook. The saved times are read when the fixture is constructed, before SetUp overwrites
// the globals. The hook is taken off in TearDown so that later tests do not write into Steps.
struct Frame : ::testing::Test {
    obj_scene scene;
    g_room* room = nullptr;
    float saved_frametime = Frametime, saved_unscaled = Frametime_unscaled;
    void SetUp() override {
        room = scene.box_room({0, 0, 0}, {10, 10, 10});
        // A living item in an undrawn room is not simulated, so without this flag the bodies in
        // these tests would not move.
        room->flags |= G_ROOM_DRAWN;
        Frametime = Frametime_unscaled = 0.1f;
        physics_set_gravity(15.0f);
        Steps.clear();
        On_type_frame = nullptr;
        On_integrate = nullptr;
        Obj_frame_hooks.watch = record;
    }
    void TearDown() override {
        Obj_frame_hooks.watch = nullptr;
        Frametime = saved_frametime;
        Frametime_unscaled = saved_unscaled;
    }
    // Gives the first matching step, for any object when obj is null. A step that did not happen
    // gives -1, which is less than every real index, so an order check needs a separate check that
    // the earlier step took place.
    static int index_of(obj_frame_step step, const game_object* obj = nullptr) {
        for (size_t i = 0; i < Steps.size(); ++i)
            if (Steps[i].step == step && (obj == nullptr || Steps[i].obj == obj)) return static_cast<int>(i);
        return -1;
    }
    static int count_of(obj_frame_step step) {
        return static_cast<int>(std::count_if(Steps.begin(), Steps.end(), [step](auto& r) { return r.step == step; }));
    }
    game_object* falling(const vector3& at) {
        return obj_scene::body(OBJ_ITEM, at, 0.5f, PF_GRAVITY | PF_COLLIDE_WORLD | PF_COLLIDE, 1.0f);
    }
};

}  // namespace

TEST_F(Frame, MoversFirstThenTypeFramesThenPhysics) {
    game_object* item = falling({5, 5, 5});
    obj_create_info info;
    obj_create_info_init(&info);
    info.position = {2, 2, 2};
    game_object* mover = obj_create(OBJ_MOVER, 0, OBJ_HANDLE_NONE, &info, 0, nullptr);
    obj_do_frame();
    const int mover_at = index_of(OBJ_STEP_MOVER, mover);
    ASSERT_GE(mover_at, 0);
    EXPECT_LT(mover_at, index_of(OBJ_STEP_TYPE_FRAME));
    EXPECT_LT(index_of(OBJ_STEP_TYPE_FRAME, item), index_of(OBJ_STEP_EARLY_PASS));
    EXPECT_LT(index_of(OBJ_STEP_EARLY_PASS), index_of(OBJ_STEP_INTEGRATE, item));
    EXPECT_LT(index_of(OBJ_STEP_INTEGRATE, item), index_of(OBJ_STEP_PAIRS));
    EXPECT_LT(index_of(OBJ_STEP_PAIRS), index_of(OBJ_STEP_WORLD, item));
    EXPECT_LT(index_of(OBJ_STEP_WORLD, item), index_of(OBJ_STEP_ADVANCE, item));
    EXPECT_LT(index_of(OBJ_STEP_LEAVE_SET, item), index_of(OBJ_STEP_LATE_PASS));
    // The mover has its own step and is not counted here; the item is the one body in the moving
    // set.
    EXPECT_EQ(Obj_frame_stats.moving, 1);
    // The item meets nothing on its way, so a single pass uses up the whole frame time.
    EXPECT_EQ(Obj_frame_stats.substeps, 1);
    EXPECT_LT(item->position.y, 5.0f);
    EXPECT_TRUE(item->flags & OF_COLLIDABLE);
    EXPECT_TRUE(item->frame_state & OBJ_FRAME_PHYSICS_MOVED);
}

// Covers the ways an object can go while the type frames are walked: flagged by obj_delete,
// destroyed as the current object, and destroyed as the object the walk would visit next. In each
// case the walk must still reach the last one.
TEST_F(Frame, DeletionAndDestructionInsideATypeFrame) {
    game_object* deleted = falling({3, 5, 5});
    game_object* self_destroyed = falling({5, 5, 5});
    game_object* next_destroyed = falling({7, 5, 5});
    game_object* last = falling({8, 5, 5});
    // The handles are taken before the frame, because afterwards the pointers no longer stand for
    // these objects.
    const object_handle handles[3] = {deleted->handle, self_destroyed->handle, next_destroyed->handle};
    static game_object* targets[3];
    targets[0] = deleted;
    targets[1] = self_destroyed;
    targets[2] = next_destroyed;
    On_type_frame = [](game_object* obj) {
        // obj_delete only marks the object, which stays in place until the type frames are done.
        // obj_destroy takes it away at once.
        if (obj == targets[0]) obj_delete(obj);
        if (obj == targets[1]) {
            obj_destroy(targets[2]);  // the walk's saved next
            obj_destroy(obj);         // and itself
        }
    };
    obj_do_frame();
    for (object_handle h : handles) EXPECT_EQ(obj_from_handle(h), nullptr);
    // The flagged one is destroyed after its type frame and before the physics.
    EXPECT_LT(index_of(OBJ_STEP_DESTROYED, deleted), index_of(OBJ_STEP_EARLY_PASS));
    EXPECT_EQ(index_of(OBJ_STEP_INTEGRATE, deleted), -1);
    EXPECT_EQ(index_of(OBJ_STEP_TYPE_FRAME, next_destroyed), -1);
    // The walk went on to the last object, which moved alone.
    EXPECT_GE(index_of(OBJ_STEP_TYPE_FRAME, last), 0);
    // The other three are gone before the physics starts, so just one body is left to move.
    EXPECT_EQ(Obj_frame_stats.moving, 1);
    EXPECT_LT(last->position.y, 5.0f);
}

TEST_F(Frame, AnEmptyMovingSetStillWalksThePairsOnce) {
    // With a radius of 0.5 and its centre at y = 0.5 the body just touches the floor, and
    // physics_stop keeps it out of the moving set.
    game_object* resting = falling({5, 0.5f, 5});
    physics_stop(resting);
    obj_do_frame();
    EXPECT_EQ(Obj_frame_stats.moving, 0);
    EXPECT_EQ(count_of(OBJ_STEP_PAIRS), 1);
    EXPECT_EQ(count_of(OBJ_STEP_INTEGRATE), 0);
    // The frame makes bodies collidable when they join the moving set, as the first test shows for
    // its item; this one did not join.
    EXPECT_FALSE(resting->flags & OF_COLLIDABLE);
}

TEST_F(Frame, SubStepsEndAfterFourShortPassesOrTenLongOnes) {
    // A corpse pressed into the wall at every pass never uses up its time: each pass meets the
    // wall at once.
    On_integrate = [](game_object* obj) { obj->physics.velocity = {5, 0, 0}; };
    struct Case {
        float frame_time;
        int passes;
    };
    // The pass count is one above the limit: 5 for a short frame of 0.1 s with a limit of four,
    // and 11 for a long frame of 0.5 s with a limit of ten.
    for (const Case& c : {Case{0.1f, 5}, Case{0.5f, 11}}) {
        Frametime = c.frame_time;
        game_object* corpse =
            obj_scene::body(OBJ_CORPSE, {9.5f, 5, 5}, 0.5f, PF_COLLIDE_WORLD | PF_COLLIDE, 1.0f);
        corpse->physics.velocity = {5, 0, 0};
        obj_do_frame();
        EXPECT_EQ(Obj_frame_stats.substeps, c.passes) << c.frame_time;
        // The moving flag is cleared even when the loop ends on its limit with time left over, so
        // the corpse does not enter the next frame half finished.
        EXPECT_FALSE(corpse->physics.flags & PF_MOVING);
        EXPECT_LE(corpse->position.x, 9.5f);
        obj_destroy(corpse);
    }
}

TEST_F(Frame, BrushesChangeRoomBeforeEntities) {
    g_room* other = scene.box_room({10, 0, 0}, {20, 10, 10});
    mover_brush_object* brush = scene.door(7, {5, 5, 5}, {0.5f, 0.5f, 0.5f});
    game_object* e = obj_scene::body(OBJ_ENTITY, {5, 5, 8}, 0.5f, PF_COLLIDE, 1.0f);
    e->flags |= OF_PLAYER;
    // The entity is stopped, and flagged as moved by hand below, so that it is due for a room
    // update without any physics of its own.
    physics_stop(e);
    vector3 there = {15, 5, 5};
    // Setting the position also sets OF_MOVED, which makes the brush due for its room update. That
    // update finds the new room at x = 15 and clears the flag again.
    obj_set_position(&brush->head, &there);
    e->flags |= OF_MOVED | OF_FORCE_MOVED;
    obj_do_frame();
    const int brush_at = index_of(OBJ_STEP_ROOM, &brush->head);
    ASSERT_GE(brush_at, 0);
    EXPECT_LT(brush_at, index_of(OBJ_STEP_ROOM, e));
    EXPECT_EQ(brush->head.room, other);
    EXPECT_FALSE(brush->head.flags & OF_MOVED);
}

TEST_F(Frame, AttachedObjectsFollowAMovedHost) {
    game_object* host = obj_scene::body(OBJ_CLUTTER, {5, 5, 5}, 0.5f, PF_COLLIDE, 1.0f);
    game_object* rider = obj_scene::body(OBJ_ITEM, {5, 6, 5}, 0.25f, PF_COLLIDE, 1.0f);
    physics_stop(host);
    physics_stop(rider);
    rider->host = host->handle;
    rider->host_offset_position = {0, 1, 0};
    matrix_identity(&rider->host_offset_orientation);
    // The host did not move: the rider stays put.
    host->flags &= ~OF_MOVED;
    rider->flags &= ~OF_MOVED;
    // The position is written directly, away from the host's offset, so any carrying would show.
    // Since the host is still, the rider has to stay at x = 1.
    rider->position = {1, 1, 1};
    obj_do_frame();
    EXPECT_FLOAT_EQ(rider->position.x, 1.0f);
    // The host moved: the rider is carried to the host's offset.
    vector3 to = {6, 5, 5};
    obj_set_position(host, &to);
    obj_do_frame();
    // The host at (6, 5, 5) plus the offset (0, 1, 0) gives (6, 6, 5).
    EXPECT_FLOAT_EQ(rider->position.x, 6.0f);
    EXPECT_FLOAT_EQ(rider->position.y, 6.0f);
    // A cycle of hosts is broken, not followed forever.
    host->host = rider->handle;
    // This offset is the reverse of the rider's, so the two links agree on the same positions and
    // only the cycle is under test.
    host->host_offset_position = {0, -1, 0};
    matrix_identity(&host->host_offset_orientation);
    obj_set_position(host, &to);
    obj_do_frame();
    // Both members end up marked as done for this frame, so neither is left waiting for the other.
    EXPECT_TRUE(host->flags & OF_ATTACH_DONE);
    EXPECT_TRUE(rider->flags & OF_ATTACH_DONE);
}

TEST_F(Frame, ShouldSimulateRules) {
    struct Case {
        const char* name;
        int32_t type;
        uint32_t of, pf;
        bool drawn_room;
        float life;
        bool expected;
    };
    // Neighbouring rows differ in little, so each shows one rule. An item in an undrawn room is
    // left out while its life is 1 but simulated at life 0, and the player's entity is simulated
    // even in an undrawn room.
    const Case cases[] = {
        {"inactive", OBJ_ITEM, 0, 0, true, 1, false},
        {"hidden", OBJ_ITEM, OF_HIDDEN, PF_ACTIVE, true, 1, false},
        {"player entity, hidden room", OBJ_ENTITY, OF_PLAYER, PF_ACTIVE, false, 1, true},
        {"skip frame", OBJ_ITEM, 0, PF_ACTIVE | PF_SKIP_FRAME, true, 1, false},
        {"item in a drawn room", OBJ_ITEM, 0, PF_ACTIVE, true, 1, true},
        {"item in an undrawn room", OBJ_ITEM, 0, PF_ACTIVE, false, 1, false},
        {"dead item in an undrawn room", OBJ_ITEM, 0, PF_ACTIVE, false, 0, true},
        {"dead entity", OBJ_ENTITY, 0, PF_ACTIVE, false, 0, true},
        {"AI entity idle, undrawn", OBJ_ENTITY, 0, PF_ACTIVE, false, 1, false},
        {"AI entity, drawn, no camera", OBJ_ENTITY, 0, PF_ACTIVE, true, 1, true},
    };
    for (const Case& c : cases) {
        if (c.drawn_room) room->flags |= G_ROOM_DRAWN;
        else room->flags &= ~G_ROOM_DRAWN;
        game_object* obj = obj_scene::body(c.type, {5, 5, 5}, 0.5f, PF_COLLIDE, 1.0f);
        obj->flags |= c.of;
        // The physics flags are assigned and not added, so a row without PF_ACTIVE is truly
        // inactive whatever the new body was given.
        obj->physics.flags = PF_COLLIDE | c.pf;
        obj->life = c.life;
        EXPECT_EQ(obj_should_simulate(obj), c.expected) << c.name;
        // PF_SKIP_FRAME is used up by the question itself: the call that refuses also clears it,
        // so it costs the object one frame. Asking twice in a frame would lose the skip.
        if (c.pf & PF_SKIP_FRAME) {
            EXPECT_FALSE(obj->physics.flags & PF_SKIP_FRAME) << c.name;
        }
        obj_destroy(obj);
    }
    // Outside every room a body always moves.
    game_object* loose = obj_scene::body(OBJ_ITEM, {5, 5, 5}, 0.5f, PF_COLLIDE, 1.0f);
    obj_room_unlink(loose);
    // A life above 0 keeps the rule for dead objects out of it, so the answer rests on the missing
    // room.
    loose->life = 1;
    EXPECT_TRUE(obj_should_simulate(loose));
}

TEST_F(Frame, RoomUpdateAndLiquid) {
    g_room* other = scene.box_room({10, 0, 0}, {20, 10, 10});
    // The rooms share the plane x = 10 and the portal joins them there; the item crosses it when
    // it goes from x = 6 to x = 12.
    g_portal_alloc(scene.level, room, other);
    game_object* item = obj_scene::body(OBJ_ITEM, {5, 5, 5}, 0.5f, PF_COLLIDE, 1.0f);
    game_object* e = obj_scene::body(OBJ_ENTITY, {15, 5, 5}, 0.5f, PF_COLLIDE, 1.0f);
    e->flags |= OF_PLAYER;
    // The entity is made collidable before the item arrives, so that the item has a partner to be
    // paired with in the next room.
    obj_collidable_set(e);
    // Within the same room the link position stays, so the next move searches again.
    item->room_link_position = {5, 5, 5};
    item->position = {6, 5, 5};
    obj_update_room(item);
    EXPECT_EQ(item->room, room);
    EXPECT_FLOAT_EQ(item->room_link_position.x, 5.0f);
    // Into the next room: relinked, link position moved, pairs registered again.
    item->position = {12, 5, 5};
    obj_update_room(item);
    EXPECT_EQ(item->room, other);
    EXPECT_FLOAT_EQ(item->room_link_position.x, 12.0f);
    EXPECT_TRUE(obj_collide_pair_exists(item, e));

    // A liquid volume in the room: its top face at y = 5 looks up.
    g_room* water = scene.wall(other, {10, 0, 0}, {20, 5, 10});
    other->liquid_room = water;
    // The liquid state follows from the path between the previous and the current position. Going
    // from y = 6 to y = 4 crosses the top face at y = 5 downward and sets the flag; the way back
    // up clears it.
    item->previous_position = {13, 6, 5};
    item->position = {13, 4, 5};
    item->flags |= OF_MOVED;
    obj_update_room(item);
    EXPECT_TRUE(item->flags & OF_IN_LIQUID);
    EXPECT_FALSE(item->flags & OF_MOVED);
    item->previous_position = {13, 4, 5};
    item->position = {13, 6, 5};
    // The call before cleared OF_MOVED, so this one runs without it and still handles the
    // crossing.
    obj_update_room(item);
    EXPECT_FALSE(item->flags & OF_IN_LIQUID);
}

TEST_F(Frame, KitSceneBodiesFallBounceRestAndArePushed) {
    Frametime = 1.0f / 30.0f;
    game_object* crate = falling({5, 6, 5});
    // The ball has no gravity flag and moves along z = 2, three units from the crate, so the two
    // do not touch. Its centre can reach x = 9.5, which at speed 6 takes 0.75 s, or about 23
    // frames.
    game_object* ball = obj_scene::body(OBJ_ITEM, {5, 5, 2}, 0.5f, PF_COLLIDE_WORLD | PF_COLLIDE, 1.0f);
    ball->physics.velocity = {6, 0, 0};  // toward the wall at x = 10
    bool bounced = false;
    float lowest = 10;
    for (int frame = 0; frame < 300; ++frame) {
        obj_do_frame();
        // The result is kept from frame to frame, because the ball can turn round again at the
        // opposite wall before the 300 frames, 10 seconds in all, are over.
        bounced = bounced || ball->physics.velocity.x < 0.0f;
        lowest = std::min(lowest, crate->position.y);
    }
    // The crate fell, bounced and came to rest on the floor.
    EXPECT_FALSE(physics_is_active(crate));
    EXPECT_NEAR(crate->position.y, 0.5f, 0.1f);
    // At rest the centre is one radius, 0.5, above the floor, so the crate may sink in by no more
    // than 0.05 at the end of any frame.
    EXPECT_GE(lowest, 0.45f);
    EXPECT_TRUE(crate->physics.flags & PF_IN_CONTACT);
    // The ball bounced off the wall and stays inside the room, still moving.
    EXPECT_TRUE(bounced);
    EXPECT_TRUE(physics_is_active(ball));
    EXPECT_GT(ball->position.x, 0.4f);
    EXPECT_LT(ball->position.x, 9.6f);

    // A push wakes the resting crate and slides it along the floor.
    crate->physics.flags |= PF_PUSHABLE;
    level_region push = push_region(0x1, {5, 0.5f, 5}, {0, 0, 1}, 100.0f, 60.0f);
    obj_push_region_apply(crate, &push, false);
    EXPECT_TRUE(physics_is_active(crate));
    // The push is applied once, before these ten frames; the slide past z = 5.2 has to come from
    // the speed it left on the crate.
    for (int frame = 0; frame < 10; ++frame) obj_do_frame();
    EXPECT_GT(crate->position.z, 5.2f);
    EXPECT_NEAR(crate->position.y, 0.5f, 0.1f);
}

TEST_F(Frame, MoveForTimeRunsOneObjectAndRestoresTheFrameTime) {
    game_object* item = falling({5, 8, 5});
    game_object* other = falling({2, 8, 2});
    const int32_t result = obj_move_for_time(item, 0.5f, false, false);
    EXPECT_EQ(result, 0);  // no network session
    // The call runs with its own time of 0.5 s, so the global frame time must be back at 0.1
    // afterwards or the next normal frame would be too long.
    EXPECT_FLOAT_EQ(Frametime, 0.1f);
    // Half a second of falling from rest (less a bounce it may not have reached).
    EXPECT_LT(item->position.y, 8.0f - 0.5f * 15.0f * 0.25f * 0.9f);
    EXPECT_FALSE(item->physics.flags & PF_MOVING);
    EXPECT_FLOAT_EQ(other->position.y, 8.0f);
    EXPECT_EQ(index_of(OBJ_STEP_INTEGRATE, other), -1);
    // Skipping the physics leaves it where it is.
    const float y = item->position.y;
    // The last argument leaves out the physics, so even half a second moves nothing.
    obj_move_for_time(item, 0.5f, false, true);
    EXPECT_FLOAT_EQ(item->position.y, y);

    item->flags |= OF_IN_VIEW;
    item->frame_state = OBJ_FRAME_QUEUED | OBJ_FRAME_PHYSICS_MOVED;
    obj_clear_frame_flags();
    EXPECT_FALSE(item->flags & OF_IN_VIEW);
    EXPECT_EQ(item->frame_state, 0u);
}
