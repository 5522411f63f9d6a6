// Handles, pools, creation, destruction and hiding of the common object head.
#include <gtest/gtest.h>

#include <vector>

#include "core/console.h"
#include "core/game_state.h"
#include "player_weapons/player.h"
#include "objects/item.h"
#include "objects/object.h"
#include "objects/object_pool.h"
#include "entities/entity.h"
#include "scene.h"
#include "world/level_file.h"
#include "world/room.h"

namespace {

// Starts from the defaults of obj_create_info_init and sets only what the tests need. Each caller
// gets a record of its own, because obj_create can write changed values back into the one it is
// given.
obj_create_info info_at(vector3 p) {
    obj_create_info info;
    obj_create_info_init(&info);
    info.position = p;
    info.radius = 0.5f;
    info.physics_flags = PF_SHAPE;
    return info;
}

// Returns null when creation fails, for instance on a full pool or, with a level present, at a
// position outside every room. Tests that expect an object have to check for that.
game_object* make(int32_t type, vector3 p = {1, 1, 1}, uint32_t flags = 0, object_handle parent = -1) {
    obj_create_info info = info_at(p);
    return obj_create(type, 0, parent, &info, flags, nullptr);
}

// Objects without a level: no room search, every pooled kind may be made.
struct ObjNoLevel : ::testing::Test {
    void SetUp() override {
        obj_init();
        // The tests count on having no level, since creation then needs no room, and on starting
        // from zero objects, since they compare exact counts.
        ASSERT_EQ(Level_state.static_solid, nullptr);
        ASSERT_EQ(obj_count(), 0);
    }
    // The forced form is used so that persistent objects are destroyed too and do not reach the
    // next test.
    void TearDown() override { obj_destroy_level_objects(true); }
};

// Makes objects of the kinds with the largest pools until n exist or creation fails.
std::vector<game_object*> fill(int32_t n) {
    std::vector<game_object*> out;
    // A type whose pool is full ends only the inner loop, and the next type goes on filling. Once
    // the shared table is full every type fails at once, so asking for 1025 objects returns 1024.
    for (int32_t type : {OBJ_CLUTTER, OBJ_EFFECT, OBJ_TRIGGER, OBJ_ENTITY, OBJ_MOVER, OBJ_MOVER_BRUSH, OBJ_ITEM}) {
        while (static_cast<int32_t>(out.size()) < n) {
            game_object* o = make(type);
            if (o == nullptr) break;
            out.push_back(o);
        }
    }
    return out;
}

}  // namespace

TEST_F(ObjNoLevel, HandlesResolveOnlyWithTheirSlotAndSequence) {
    game_object* a = make(OBJ_CLUTTER);
    ASSERT_NE(a, nullptr);
    const object_handle h = a->handle;
    // The low 16 bits of a handle are the slot and the bits above them are the sequence number.
    // Valid slots run from 0 to 1023, so 1024 in the rows below is the first one past the table.
    const int32_t slot = h & 0xFFFF;
    struct row {
        const char* what;
        object_handle handle;
        bool resolves;
    };
    const row rows[] = {
        {"its own handle", h, true},
        {"slot 1024, sequence kept", (h & ~0xFFFF) | 1024, false},
        {"slot 0xFFFF", (h & ~0xFFFF) | 0xFFFF, false},
        {"slot 1024, no high bits", 1024, false},
        {"slot above 1023 with high bits", static_cast<int32_t>(0x7FFF0400), false},
        {"stale sequence", slot | (((h >> 16) + 1) << 16), false},
        {"none", -1, false},
        {"local player without one", -999, false},
    };
    for (const row& r : rows) EXPECT_EQ(obj_from_handle(r.handle) == a, r.resolves) << r.what;
    EXPECT_EQ(obj_from_handle(-1), nullptr);
    EXPECT_EQ(obj_from_handle(-999), nullptr);

    // A kept handle stays dead after its slot is used again.
    obj_destroy(a);
    EXPECT_EQ(obj_from_handle(h), nullptr);
    // Filling the whole table makes sure the freed slot is in use again, whichever order slots are
    // given out in. The old handle still finds nothing, because the new object there has another
    // sequence number.
    std::vector<game_object*> all = fill(OBJ_MAX_OBJECTS);
    ASSERT_EQ(static_cast<int32_t>(all.size()), OBJ_MAX_OBJECTS);
    EXPECT_EQ(obj_from_handle(h), nullptr);
}

TEST_F(ObjNoLevel, FreedSlotIsTakenLastAndTheTableHolds1024) {
    game_object* a = make(OBJ_CLUTTER);
    const int32_t freed = a->handle & 0xFFFF;
    obj_destroy(a);
    std::vector<game_object*> all = fill(OBJ_MAX_OBJECTS + 1);
    ASSERT_EQ(static_cast<int32_t>(all.size()), OBJ_MAX_OBJECTS) << "the 1025th object gives null";
    EXPECT_EQ(all.back()->handle & 0xFFFF, freed);
    // The last object is left out of the loop, since it is the one that must have the freed slot;
    // the 1023 before it took the slots that had been free for longer.
    for (size_t i = 0; i + 1 < all.size(); ++i) ASSERT_NE(all[i]->handle & 0xFFFF, freed);
    EXPECT_EQ(obj_count(), OBJ_MAX_OBJECTS);
    EXPECT_EQ(make(OBJ_EFFECT), nullptr);
}

TEST_F(ObjNoLevel, SequenceRunsTo29998ThenStartsAgainAt1) {
    int32_t seq = 0;
    // The counter carries on from earlier tests, so its start is unknown. Each object made and
    // destroyed uses one number, and the guard ends the loop if 29997 does not come up within two
    // full rounds.
    for (int32_t guard = 0; guard < 2 * OBJ_SEQUENCE_WRAP && seq != 29997; ++guard) {
        game_object* o = make(OBJ_TRIGGER);
        seq = o->handle >> 16;
        obj_destroy(o);
    }
    ASSERT_EQ(seq, 29997);
    game_object* o = make(OBJ_TRIGGER);
    EXPECT_EQ(o->handle >> 16, 29998);
    game_object* p = make(OBJ_TRIGGER);
    // The number after 29998 is 1, so 0 is left out. The object before is still alive, which makes
    // this a second slot with a restarted sequence.
    EXPECT_EQ(p->handle >> 16, 1);
    EXPECT_EQ(obj_from_handle(p->handle), p);
}

TEST_F(ObjNoLevel, UidsCountDownAndTheLocalPlayerUidSkipsDeletedCopies) {
    // Destroying everything also starts the uid counter again, which the exact values below depend
    // on.
    obj_destroy_all();
    game_object* a = make(OBJ_CLUTTER);
    game_object* b = make(OBJ_CLUTTER);
    EXPECT_EQ(a->uid, OBJ_UID_FIRST_RUNTIME);
    EXPECT_EQ(b->uid, OBJ_UID_FIRST_RUNTIME - 1);
    a->uid = b->uid = OBJ_UID_LOCAL_PLAYER;
    EXPECT_EQ(obj_find_by_uid(-999), a);
    // Deleting only flags the object, so it is still there to be passed over. The lookup of the
    // local player's uid skips it and finds the second holder, while the lookup of 77 further down
    // still returns it.
    obj_delete(a);
    EXPECT_EQ(obj_find_by_uid(-999), b);
    b->uid = 77;
    a->uid = 77;
    EXPECT_EQ(obj_find_by_uid(77), a) << "any other uid finds deleted objects too";
    EXPECT_EQ(obj_find_by_uid(-1), nullptr);
    // The level reader's link: the object's handle, -1 for an unknown uid.
    ASSERT_NE(Level_link_lookups.object_handle, nullptr);
    EXPECT_EQ(Level_link_lookups.object_handle(77), a->handle);
    EXPECT_EQ(Level_link_lookups.object_handle(12345), -1);
}

TEST_F(ObjNoLevel, FullItemPoolGivesNullAndReusesTheFreedRecord) {
    std::vector<game_object*> items;
    for (int32_t i = 0; i < OBJ_ITEM_POOL_SIZE; ++i) {
        game_object* o = make(OBJ_ITEM);
        ASSERT_NE(o, nullptr) << i;
        items.push_back(o);
    }
    const int32_t count = obj_count();
    // The item pool is full long before the table of 1024 slots, and the refused creation must not
    // leave a slot taken, so the count stays the same.
    EXPECT_EQ(make(OBJ_ITEM), nullptr) << "the 97th item";
    EXPECT_EQ(obj_count(), count);
    game_object* gone = items[40];
    obj_destroy(gone);
    game_object* again = make(OBJ_ITEM);
    // The destroyed item left the one free record in the pool, so the next item has to land at the
    // same address. Old pointers would then show the new object, which is why references are kept
    // as handles.
    EXPECT_EQ(again, gone);
    EXPECT_EQ(again->type, OBJ_ITEM);
    EXPECT_NE(make(OBJ_CLUTTER), nullptr) << "the other pools are untouched";
}

TEST_F(ObjNoLevel, MissingMeshOrCharacterGivesTheSlotBack) {
    const int32_t count = obj_count();
    obj_create_info info = info_at({1, 1, 1});
    info.mesh_name = "nosuch.k3d";
    EXPECT_EQ(obj_create(OBJ_CLUTTER, 0, -1, &info, 0, nullptr), nullptr);
    EXPECT_EQ(obj_count(), count);
    // A character goes through charanim.tbl, where a character without files is fatal.
    info.skeleton_name = "nosuch";
    // The failed load ends the death test's child process and not this one, so the test can go on
    // with the same record.
    EXPECT_EXIT(obj_create(OBJ_CLUTTER, 0, -1, &info, 0, nullptr), ::testing::ExitedWithCode(1),
                "Couldn't load character nosuch in charanim\\.tbl file\\.");
    // Create flag 0x1 takes no mesh even with a name.
    info.skeleton_name = nullptr;
    // The mesh name from above is still set and still has no file, so the creation succeeds only
    // if the name is not looked up.
    info.create_flags = OBJ_CREATE_NO_MESH;
    info.radius = 0.0f;
    game_object* o = obj_create(OBJ_CLUTTER, 0, -1, &info, 0, nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_FLOAT_EQ(o->radius, 1.0f) << "a radius not above 0 becomes 1";
}

TEST_F(ObjNoLevel, CreationSetsFlagsTeamAndTheCallersRecord) {
    game_object* parent = make(OBJ_ENTITY);
    ASSERT_NE(parent, nullptr);
    EXPECT_TRUE(parent->flags & OF_LIVE);
    EXPECT_TRUE(parent->flags & OF_FORCE_MOVED);
    EXPECT_TRUE(parent->flags & OF_MOVED);
    EXPECT_EQ(parent->team, 1);
    EXPECT_EQ(parent->host, -1);
    EXPECT_EQ(parent->host_tag, -1);
    obj_set_team(parent, 5);
    // The child takes the team its parent has at the moment of creation, here 5 instead of the
    // default 1.
    game_object* child = make(OBJ_ITEM, {2, 2, 2}, 0, parent->handle);
    EXPECT_EQ(child->team, 5);
    EXPECT_EQ(child->parent, parent->handle);
    EXPECT_FALSE(child->flags & OF_FORCE_MOVED);
    obj_destroy(parent);
    // The child still holds its parent's handle, but the handle no longer resolves, so the new
    // object is treated as one without a parent.
    EXPECT_EQ(make(OBJ_ITEM, {2, 2, 2}, 0, child->parent)->team, 1) << "a parent that is gone gives team 1";

    obj_create_info info = info_at({0, 0, 0});
    // The record is passed by pointer and changed by the creation: PF_COLLIDE is taken out of it,
    // and the negative radius is replaced by the one the object really got. A record used twice
    // would carry these changes along.
    info.physics_flags = PF_COLLIDE | PF_GRAVITY;
    info.radius = -1.0f;
    game_object* o = obj_create(OBJ_CLUTTER, 0, -1, &info, OF_NO_PAIR_COLLIDE, nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(info.physics_flags, static_cast<uint32_t>(PF_GRAVITY)) << "0x4000 takes PF_COLLIDE off the record";
    EXPECT_FLOAT_EQ(info.radius, o->radius) << "a negative radius is written back";
}

TEST_F(ObjNoLevel, CreatedHiddenIsClearedByTheFirstUnhide) {
    game_object* o = make(OBJ_CLUTTER, {1, 1, 1}, OF_HIDDEN);
    EXPECT_TRUE(o->flags & OF_CREATED_HIDDEN);
    EXPECT_TRUE(obj_is_hidden(o));
    // The first unhide clears both flags, so a later hide sets OF_HIDDEN alone and the object no
    // longer counts as created hidden.
    obj_unhide(o);
    EXPECT_FALSE(o->flags & (OF_HIDDEN | OF_CREATED_HIDDEN));
    obj_hide(o);
    EXPECT_TRUE(obj_is_hidden(o));
    EXPECT_FALSE(o->flags & OF_CREATED_HIDDEN);
    obj_unhide(nullptr);
    obj_hide(nullptr);

    // An item's attached effect is hidden and shown with it.
    game_object* item = make(OBJ_ITEM);
    game_object* effect = make(OBJ_EFFECT);
    // The item refers to its effect by handle, and hiding or showing the item passes the same
    // state on to it.
    reinterpret_cast<item_object*>(item)->effect = effect->handle;
    obj_hide(item);
    EXPECT_TRUE(obj_is_hidden(effect));
    obj_unhide(item);
    EXPECT_FALSE(obj_is_hidden(effect));
}

TEST_F(ObjNoLevel, SetPositionMovesTheBodyOnlyOfLiveObjects) {
    game_object* o = make(OBJ_CLUTTER);
    // Creation may leave OF_MOVED set, so it is cleared first to show that obj_set_position sets
    // it.
    o->flags &= ~static_cast<uint32_t>(OF_MOVED);
    vector3 p = {4, 5, 6};
    obj_set_position(o, &p);
    EXPECT_TRUE(o->flags & OF_MOVED);
    EXPECT_FLOAT_EQ(o->physics.position.y, 5.0f);
    // The physics box is rebuilt around the new position, one collision radius to each side.
    EXPECT_FLOAT_EQ(o->physics.box_min.x, 4.0f - o->physics.collision_radius);
    EXPECT_FLOAT_EQ(o->physics.box_max.z, 6.0f + o->physics.collision_radius);
    o->flags &= ~static_cast<uint32_t>(OF_LIVE | OF_MOVED);
    vector3 q = {7, 7, 7};
    obj_set_position(o, &q);
    EXPECT_FLOAT_EQ(o->position.x, 7.0f);
    // Without OF_LIVE only the object's own position follows, to 7, while the physics body stays
    // at 4. OF_MOVED is set in both cases.
    EXPECT_FLOAT_EQ(o->physics.position.x, 4.0f);
    EXPECT_TRUE(o->flags & OF_MOVED);
    o->flags |= OF_LIVE;
}

TEST_F(ObjNoLevel, LevelUnloadKeepsWhatItShould) {
    struct row {
        uint32_t flags;
        bool force;
        bool ending;
        bool destroyed;
    };
    // Persistent and deleted objects outlive a normal level unload. The forced call destroys a
    // persistent one, and so does an unload while the game is being left, which takes deleted ones
    // as well.
    const row rows[] = {
        {0, false, false, true},
        {OF_PERSISTENT, false, false, false},
        {OF_DELETED, false, false, false},
        {OF_PERSISTENT | OF_DELETED, false, false, false},
        {OF_PERSISTENT, true, false, true},
        {OF_DELETED, false, true, true},
        {OF_PERSISTENT, false, true, true},
    };
    for (const row& r : rows) {
        game_object* o = make(OBJ_CLUTTER, {1, 1, 1}, r.flags);
        const object_handle h = o->handle;
        o->mesh = reinterpret_cast<k3d_mesh*>(&o->physics);  // any non-null mesh: the stand-in cache ignores it
        if (r.ending) {
            // The state stack is replaced by one whose only entry is GS_LEAVE_GAME, which the
            // unload reads as the end of the game. The reset after the call keeps this from
            // leaking into the next row.
            int32_t stack[GAMESTATE_MAX_DEPTH] = {GS_LEAVE_GAME};
            uint16_t params[GAMESTATE_COUNT] = {};
            gamestate_restore(stack, params, 0);
        }
        obj_destroy_level_objects(r.force);
        gamestate_reset();
        game_object* kept = obj_from_handle(h);
        EXPECT_EQ(kept == nullptr, r.destroyed) << std::hex << r.flags << " force " << r.force << " ending " << r.ending;
        if (kept != nullptr) {
            EXPECT_EQ(kept->mesh, nullptr) << "a kept object gives its mesh back";
            // A survivor is destroyed here so that the next row's unload meets only its own
            // object.
            obj_destroy(kept);
        }
    }
    game_object* keep_mesh = make(OBJ_CLUTTER, {1, 1, 1}, OF_PERSISTENT | OF_KEEP_MESH);
    keep_mesh->mesh = reinterpret_cast<k3d_mesh*>(&keep_mesh->physics);
    obj_destroy_level_objects(false);
    EXPECT_NE(keep_mesh->mesh, nullptr);
    // The pointer does not lead to a real mesh, so it is taken off again before TearDown destroys
    // the object.
    keep_mesh->mesh = nullptr;
}

TEST_F(ObjNoLevel, DestroyAllKeepsPersistentObjectsAndResetsUids) {
    game_object* keep = make(OBJ_CLUTTER, {1, 1, 1}, OF_PERSISTENT);
    game_object* gone = make(OBJ_CLUTTER);
    const object_handle gone_handle = gone->handle;
    obj_destroy_all();
    EXPECT_EQ(obj_from_handle(keep->handle), keep);
    EXPECT_EQ(obj_from_handle(gone_handle), nullptr);
    // The peak count goes back to 0 even though the persistent object is still alive.
    EXPECT_EQ(obj_count_peak(), 0);
    EXPECT_EQ(make(OBJ_CLUTTER)->uid, OBJ_UID_FIRST_RUNTIME);
}

TEST(ObjCreateInRooms, OnlyMoversMayLieOutsideEveryRoom) {
    obj_scene scene;
    g_room* room = scene.box_room({0, 0, 0}, {10, 10, 10});
    EXPECT_EQ(make(OBJ_CLUTTER, {20, 5, 5}), nullptr);
    // The room spans 0 to 10 on each axis, so x = 20 is outside. The mover is accepted there with
    // no room at all, and so it is not counted in the room's ring below.
    game_object* mover = make(OBJ_MOVER, {20, 5, 5});
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(mover->room, nullptr);
    game_object* a = make(OBJ_CLUTTER, {5, 5, 5});
    game_object* b = make(OBJ_ITEM, {2, 2, 2});
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->room, room);
    EXPECT_FLOAT_EQ(a->room_link_position.x, 5.0f);
    obj_room_rings* rings = obj_room_rings_of(room);
    ASSERT_NE(rings, nullptr);
    EXPECT_EQ(rings->object_count, 2);
    // The first object made is the head of the ring. When it is destroyed the head passes to the
    // next one, b.
    EXPECT_EQ(rings->objects, a);
    EXPECT_EQ(a->room_next, b) << "the ring runs in insertion order from the head";
    obj_destroy(a);
    EXPECT_EQ(rings->object_count, 1);
    EXPECT_EQ(rings->objects, b);
    obj_destroy(b);
    // The rings go with the last object of the room, so the pointer taken above must not be used
    // after this point.
    EXPECT_EQ(obj_room_rings_of(room), nullptr) << "an empty room gives its rings back";
}

TEST_F(ObjNoLevel, SetObjectRadiusSetsTheDebugTargetsRadius) {
    game_object* o = make(OBJ_CLUTTER);
    const float before = o->radius;
    console_execute("set_object_radius 3.5");
    EXPECT_FLOAT_EQ(o->radius, before) << "no target";
    Debug_target = o->handle;
    // The same command that did nothing without a target now works through the handle in
    // Debug_target. That global is set back to -1 at the end so that it does not name an object of
    // this test later.
    console_execute("set_object_radius 3.5");
    EXPECT_FLOAT_EQ(o->radius, 3.5f);
    o->flags &= ~static_cast<uint32_t>(OF_LIVE);
    console_execute("set_object_radius 9");
    EXPECT_FLOAT_EQ(o->radius, 3.5f) << "only a live target";
    o->flags |= OF_LIVE;
    Debug_target = -1;
    EXPECT_EQ(console_execute("object_pool"), 0);
}

TEST_F(ObjNoLevel, TagMinusOneGivesThePositionAndFalse) {
    vector3 p = {1, 2, 3}, out = {};
    matrix3 m;
    matrix_identity(&m);
    // With tag -1 there is nothing to look up, so a null object is accepted: the given position is
    // copied to the output and the false result says that no tag was found.
    EXPECT_FALSE(obj_get_tag_position(nullptr, -1, &p, &m, &out));
    EXPECT_FLOAT_EQ(out.z, 3.0f);
    game_object* o = make(OBJ_ENTITY, {4, 5, 6});
    reinterpret_cast<entity*>(o)->eye_position = {4, 5.7f, 6};  // an entity is seen at its eye
    vector3 view;
    ASSERT_TRUE(obj_get_view_position(o, &view));
    // The object's own y is 5, so 5.7 can only have come from the eye position.
    EXPECT_FLOAT_EQ(view.y, 5.7f);
    EXPECT_FALSE(obj_get_view_position(nullptr, &view));
}
