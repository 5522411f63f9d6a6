// Collision pairs: the type filter, duplicates in either order, the two-portal-step
// neighbourhood, the full pool, removal and stale pairs.
#include <gtest/gtest.h>


#include "gameplay/event.h"
#include "gameplay/trigger.h"
#include "objects/collision_pairs.h"
#include "objects/object_pool.h"
#include "player_weapons/projectile.h"
#include "scene.h"
#include "world/level_objects.h"
#include "world/room.h"

namespace {

// Checks which object pairs are registered, how they are looked up and when they go away. Most
// tests place bodies in one room and mark some of them collidable, which registers their pairs
// with suitable objects nearby at once. They then look pairs up, compare the pool's active and
// free counts, or run the pair walk and read the contacts it leaves. The filter decides on a pair
// before it is registered, and its return value is true for a rejected pair.
struct Pairs : ::testing::Test {
    obj_scene scene;
    g_room* room = nullptr;
    void SetUp() override { room = scene.box_room({0, 0, 0}, {10, 10, 10}); }
    // The object flags are added after creation, while the physics flags go into it. With the
    // default position the bodies all sit at the room's centre, so distance plays no part unless a
    // test passes its own place.
    game_object* make(int32_t type, float radius = 0.5f, uint32_t of = 0, uint32_t pf = PF_COLLIDE,
                      const vector3& at = {5, 5, 5}) {
        game_object* o = obj_scene::body(type, at, radius, pf, 1.0f);
        o->flags |= of;
        return o;
    }
};

}  // namespace

TEST_F(Pairs, FilterByTypePair) {
    struct Case {
        const char* name;
        int32_t ta, tb;
        float ra, rb;
        uint32_t ofa, ofb, pfa, pfb;
        bool rejected;
        // Compared for accepted pairs alone; the zero in a rejected row is a filler.
        int32_t flags;
    };
    const uint32_t C = PF_COLLIDE, CROWD = PF_COLLIDE | PF_CROWD;
    // Order matters in the first two rows: with the player first, 2 * 2.0 = 4 is above 0.5 and the
    // pair passes, but with the player second, 2 * 0.5 = 1 is not above 2.0 and it is rejected.
    const Case cases[] = {
        // A player's entity against another: rejected when 2·r(b) is not above r(a).
        {"player small, other big", OBJ_ENTITY, OBJ_ENTITY, 0.5f, 2.0f, OF_PLAYER, 0, C, C, false, PAIR_SPHERE_SETS},
        {"other big, player small", OBJ_ENTITY, OBJ_ENTITY, 2.0f, 0.5f, 0, OF_PLAYER, C, C, true, 0},
        {"other passes", OBJ_ENTITY, OBJ_ENTITY, 0.5f, 0.5f, OF_PLAYER, OF_PLAYER_PASSES, C, C, true, 0},
        {"crowd humanoids", OBJ_ENTITY, OBJ_ENTITY, 0.5f, 0.5f, 0, 0, CROWD, CROWD, false, PAIR_SPHERE_SETS},
        {"one not crowd", OBJ_ENTITY, OBJ_ENTITY, 0.5f, 0.5f, 0, 0, CROWD, C, true, 0},
        {"player and item", OBJ_ENTITY, OBJ_ITEM, 0.5f, 0.5f, OF_PLAYER, 0, C, C, false, 0},
        {"item and player", OBJ_ITEM, OBJ_ENTITY, 0.5f, 0.5f, 0, OF_PLAYER, C, C, false, 0},
        {"AI and item", OBJ_ENTITY, OBJ_ITEM, 0.5f, 0.5f, 0, 0, C, C, true, 0},
        {"non-crusher and clutter", OBJ_ENTITY, OBJ_CLUTTER, 0.5f, 1.0f, OF_PLAYER, 0, C, C, true, 0},
        {"player and player-kind trigger", OBJ_ENTITY, OBJ_TRIGGER, 0.5f, 0.5f, OF_PLAYER, 0, C, C, false, 0},
        {"other entity and player-kind trigger", OBJ_ENTITY, OBJ_TRIGGER, 0.5f, 0.5f, 0, 0, C, C, true, 0},
        {"player and crowd corpse", OBJ_ENTITY, OBJ_CORPSE, 0.5f, 0.5f, OF_PLAYER, 0, C, CROWD, false,
         PAIR_A_AGAINST_B_BOX},
        {"crowd corpse and player", OBJ_CORPSE, OBJ_ENTITY, 0.5f, 0.5f, 0, OF_PLAYER, CROWD, C, false,
         PAIR_B_AGAINST_A_BOX},
        {"corpse without crowd", OBJ_ENTITY, OBJ_CORPSE, 0.5f, 0.5f, OF_PLAYER, 0, C, C, true, 0},
        {"clutter and item", OBJ_CLUTTER, OBJ_ITEM, 0.5f, 0.5f, 0, 0, C, C, true, 0},
        {"no PF_COLLIDE", OBJ_ENTITY, OBJ_ITEM, 0.5f, 0.5f, OF_PLAYER, 0, C, PF_GRAVITY, true, 0},
        {"OF_NO_COLLIDE", OBJ_ENTITY, OBJ_ITEM, 0.5f, 0.5f, OF_PLAYER, OF_NO_COLLIDE, C, C, true, 0},
        {"hidden item", OBJ_ITEM, OBJ_TRIGGER, 0.5f, 0.5f, OF_HIDDEN, 0, C, C, true, 0},
        {"hidden next to a player", OBJ_ENTITY, OBJ_ITEM, 0.5f, 0.5f, OF_PLAYER, OF_HIDDEN, C, C, false, 0},
    };
    for (const Case& c : cases) {
        game_object* a = make(c.ta, c.ra, c.ofa, c.pfa);
        game_object* b = make(c.tb, c.rb, c.ofb, c.pfb);
        // A pair needs a collidable member, so one is marked here. Otherwise the rows would be
        // rejected for that reason and say nothing about types.
        a->flags |= OF_COLLIDABLE;
        // Starting at -1 shows whether the filter writes the flags even for accepted rows that
        // expect 0.
        int32_t flags = -1;
        EXPECT_EQ(obj_collide_pair_filter(a, b, &flags), c.rejected) << c.name;
        if (!c.rejected) {
            EXPECT_EQ(flags, c.flags) << c.name;
        }
        obj_destroy(a);
        obj_destroy(b);
    }
    game_object* a = make(OBJ_ENTITY, 0.5f, OF_PLAYER);
    game_object* b = make(OBJ_ITEM);
    int32_t flags = 0;
    EXPECT_TRUE(obj_collide_pair_filter(a, b, &flags));  // neither collidable
    // With the flag set, the two rejections below come from the partner being the object itself or
    // null.
    a->flags |= OF_COLLIDABLE;
    EXPECT_TRUE(obj_collide_pair_filter(a, a, &flags));
    EXPECT_TRUE(obj_collide_pair_filter(a, nullptr, &flags));
}

TEST_F(Pairs, RegisteredOnceInEitherOrder) {
    game_object* e = make(OBJ_ENTITY, 0.5f, OF_PLAYER);
    game_object* item = make(OBJ_ITEM);
    // Marking the object collidable registers the pair by itself; no separate add call is needed.
    obj_collidable_set(e);
    ASSERT_TRUE(obj_collide_pair_exists(e, item));
    EXPECT_EQ(obj_collide_pairs_active(), 1);
    // False means that nothing was added. The duplicate check must cover both orders, or the same
    // two bodies would take two records and be processed twice.
    EXPECT_FALSE(obj_collide_pair_try(item, e));
    EXPECT_FALSE(obj_collide_pair_try(e, item));
    EXPECT_EQ(obj_collide_pairs_active(), 1);
    // Destruction removes the pair and gives its record back.
    obj_destroy(item);
    EXPECT_EQ(obj_collide_pairs_active(), 0);
    EXPECT_EQ(obj_collide_pairs_free(), OBJ_COLLIDE_PAIR_POOL_SIZE);
}

TEST_F(Pairs, NeighbourhoodIsTwoPortalSteps) {
    // A row of rooms: the first three share pairs with an object in the first, the fourth does not.
    g_room* rooms[4] = {room};
    // Rooms lie side by side along x, each joined by a portal to the one before it, so the index
    // is the number of portal steps from the first room.
    for (int i = 1; i < 4; ++i) {
        rooms[i] = scene.box_room({10.0f * i, 0, 0}, {10.0f * i + 10, 10, 10});
        g_portal_alloc(scene.level, rooms[i - 1], rooms[i]);
    }
    game_object* items[4];
    for (int i = 0; i < 4; ++i) items[i] = make(OBJ_ITEM, 0.5f, 0, PF_COLLIDE, {10.0f * i + 5, 5, 5});
    game_object* e = make(OBJ_ENTITY, 0.5f, OF_PLAYER);
    obj_collidable_set(e);
    EXPECT_TRUE(obj_collide_pair_exists(e, items[0]));
    EXPECT_TRUE(obj_collide_pair_exists(e, items[1]));
    EXPECT_TRUE(obj_collide_pair_exists(e, items[2]));
    EXPECT_FALSE(obj_collide_pair_exists(e, items[3]));
    // Room flag 0x1 stops the second step.
    obj_collide_pairs_remove(e);
    // The flagged room can still be entered, so its own item is paired, but the search does not go
    // on through it to the third room.
    rooms[1]->flags |= 0x1;
    // The old pairs were removed before this call; otherwise the pair with the third item would
    // still be there from the first pass.
    obj_collide_pairs_add(e);
    EXPECT_TRUE(obj_collide_pair_exists(e, items[1]));
    EXPECT_FALSE(obj_collide_pair_exists(e, items[2]));
    rooms[1]->flags &= ~0x1u;

    // Moved three steps away and no longer collidable: its stale pairs go.
    obj_collide_pairs_update(e, nullptr, nullptr);
    // The first room is now three portal steps away, outside the neighbourhood, so the pair with
    // its item is stale.
    obj_set_room(e, rooms[3]);
    obj_collidable_clear(e);
    EXPECT_FALSE(obj_collide_pair_exists(e, items[0]));
    EXPECT_FALSE(e->flags & OF_COLLIDABLE);
}

TEST_F(Pairs, AFullPoolSilentlyRefuses) {
    // 46 players' entities in one room make 1035 pairs: the pool stops at 1024.
    game_object* es[46];
    for (game_object*& e : es) e = make(OBJ_ENTITY, 0.5f, OF_PLAYER);
    // The bodies all exist before the first is marked, so the first call registers 45 pairs, the
    // second 44 more, and so on until the pool runs out.
    for (game_object* e : es) obj_collidable_set(e);
    EXPECT_EQ(obj_collide_pairs_active(), OBJ_COLLIDE_PAIR_POOL_SIZE);
    EXPECT_EQ(obj_collide_pairs_free(), 0);
    int missing = 0;
    for (int i = 0; i < 46; ++i)
        for (int k = i + 1; k < 46; ++k) missing += obj_collide_pair_exists(es[i], es[k]) ? 0 : 1;
    // 46 * 45 / 2 = 1035 pairs against 1024 records leaves 11 unregistered. A refused pair raises
    // no error, so a caller has to look it up to notice.
    EXPECT_EQ(missing, 46 * 45 / 2 - OBJ_COLLIDE_PAIR_POOL_SIZE);
    // A freed record takes the next pair.
    obj_destroy(es[0]);
    // The first entity was marked while the pool was empty and so holds all 45 of its pairs. The
    // count also shows that destroying it does not register the 11 refused pairs by itself.
    EXPECT_EQ(obj_collide_pairs_free(), 45);
}

TEST_F(Pairs, TheWalkPassesRestingPairs) {
    // Two crowd entities overlapping: a contact only once one of them moves.
    game_object* a = make(OBJ_ENTITY, 0.5f, 0, PF_COLLIDE | PF_CROWD, {5, 5, 5});
    // The centres start 1.5 apart with radii adding up to 1, and end 0.5 apart once the first
    // body's physics position is moved to x = 6, so they touch on the way.
    game_object* b = make(OBJ_ENTITY, 0.5f, 0, PF_COLLIDE | PF_CROWD, {6.5f, 5, 5});
    obj_collidable_set(a);
    ASSERT_TRUE(obj_collide_pair_exists(a, b));
    a->physics.position = {6, 5, 5};
    obj_collide_pairs_process();
    EXPECT_FLOAT_EQ(a->physics.contact.fraction, 1.0f);
    // One moving member is enough for the walk to test the pair, and the contact is then written
    // to both bodies.
    a->physics.flags |= PF_MOVING;
    obj_collide_pairs_process();
    EXPECT_LT(a->physics.contact.fraction, 1.0f);
    EXPECT_EQ(a->physics.contact.object, b->handle);
    EXPECT_EQ(b->physics.contact.object, a->handle);
}

TEST_F(Pairs, ProjectilesPairWithWhatLiesAhead) {
    // A shot flying along +z (the projectile stand-in's direction) from z = 2.
    game_object* shooter = make(OBJ_ENTITY, 0.5f, OF_PLAYER, PF_COLLIDE, {5, 5, 1});
    // A real weapon projectile record flying along +z.
    projectile* record = proj_alloc(PROJ_WEAPON);
    ASSERT_NE(record, nullptr);
    // The record comes from the projectile allocator and not from obj_create, so the fields the
    // filter reads are filled in by hand and the record is freed by hand at the end.
    game_object& proj = *proj_head(record);
    proj.type = OBJ_WEAPON;
    proj.handle = 0x7fff0000;
    proj.physics.velocity = {0, 0, 1};
    proj.parent = shooter->handle;
    proj.position = {5, 5, 2};
    proj.physics.flags = PF_COLLIDE;
    proj.flags = OF_COLLIDABLE;
    game_object* ahead = make(OBJ_ENTITY, 0.5f, 0, PF_COLLIDE, {5, 5, 6});
    game_object* behind = make(OBJ_ENTITY, 0.5f, 0, PF_COLLIDE, {5, 5, 0.5f});
    struct Case {
        game_object* a;
        game_object* b;
        bool rejected;
        int32_t flags;
    };
    // The flag names the side that is tested against the other's box, so swapping the arguments
    // swaps the flag: the projectile is the tested side in both accepted rows.
    const Case cases[] = {
        // No projectile class is swept, so its pairs drop once the partner falls behind.
        {ahead, &proj, false, PAIR_B_AGAINST_A_BOX | PAIR_PROJECTILE_UNSWEPT},
        {&proj, ahead, false, PAIR_A_AGAINST_B_BOX | PAIR_PROJECTILE_UNSWEPT},
        {behind, &proj, true, 0},
        {&proj, shooter, true, 0},
    };
    for (const Case& c : cases) {
        int32_t flags = -1;
        EXPECT_EQ(obj_collide_pair_filter(c.a, c.b, &flags), c.rejected);
        if (!c.rejected) {
            EXPECT_EQ(flags, c.flags);
        }
    }
    EXPECT_TRUE(obj_projectile_ahead(&proj, ahead, true));
    EXPECT_FALSE(obj_projectile_ahead(&proj, behind, false));
    proj_free(record);
}

TEST_F(Pairs, AListedObjectsTriggerIsOfferedTheObjectsItListsAndDropsTheOthers) {
    trigger_init();
    level_trigger_record r{};
    r.radius = 3.0f;
    r.position = {5, 5, 5};
    // Neither entity is a player, and a player-kind trigger would refuse them in the filter table
    // above. This kind accepts them and leaves the choice to its list.
    r.button = TRIGGER_KIND_LISTED;
    r.activation_limit = -1;
    r.parent_uid = r.second_uid = -1;
    trigger_object* t = trigger_create_from_level(&r);
    ASSERT_NE(t, nullptr);
    // Both entities are 1 unit from the centre of a trigger of radius 3, so touching cannot tell
    // them apart; the list must.
    game_object* listed = make(OBJ_ENTITY, 0.5f, 0, PF_COLLIDE, {5, 5, 6});
    game_object* stranger = make(OBJ_ENTITY, 0.5f, 0, PF_COLLIDE, {5, 5, 4});
    t->links[t->link_count++] = {listed->handle, EVENT_LINK_OBJECT};
    obj_collidable_set(listed);
    obj_collidable_set(stranger);
    ASSERT_TRUE(obj_collide_pair_exists(&t->head, listed) || obj_collide_pair_exists(listed, &t->head));
    // The stranger is paired at first too: registration does not consult the list, and the walk
    // below drops the pair.
    ASSERT_TRUE(obj_collide_pair_exists(&t->head, stranger) || obj_collide_pair_exists(stranger, &t->head));
    // The walk passes over resting pairs, so both bodies are marked as moving.
    listed->physics.flags |= PF_MOVING;
    stranger->physics.flags |= PF_MOVING;
    obj_collide_pairs_process();
    EXPECT_EQ(t->activation_count, 1) << "the listed object touching the trigger fires it";
    EXPECT_FALSE(obj_collide_pair_exists(&t->head, stranger) || obj_collide_pair_exists(stranger, &t->head));
    EXPECT_TRUE(obj_collide_pair_exists(&t->head, listed) || obj_collide_pair_exists(listed, &t->head));
}
