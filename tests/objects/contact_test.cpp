// Contact tests: world contact with merged contacts, sphere against sphere with the
// earliest-contact rule, cylinders, the box test and the sweep against a partner's spheres.
#include <gtest/gtest.h>

#include "core/timer.h"
#include "objects/collide.h"
#include "objects/contact.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "scene.h"

namespace {

// Checks the contacts found between a moving body and the level, brushes or other bodies. A test
// places bodies, gives them a motion for one frame, calls one collision routine directly and reads
// the contact left on each body. A contact's fraction is the part of that motion done before
// touching, and 1 means no contact. It also limits later queries, so tests that reuse a body set
// it back first.
struct Contact : ::testing::Test {
    obj_scene scene;
    g_room* room = nullptr;
    void SetUp() override { room = scene.box_room({0, 0, 0}, {20, 10, 20}); }
    // A body at `from` whose frame's motion ends at `to` (box and physics pose as integrated).
    static void aim(game_object* obj, const vector3& to) {
        // Gravity and drag would bend or shorten the path, so they are switched off and the body
        // ends exactly at the target.
        obj->physics.flags &= ~(PF_GRAVITY | PF_DRAG | PF_INTEGRATED);
        // With one unit of time left, the velocity is simply the distance to the target.
        obj->physics.time_left = 1.0f;
        vector_sub(&obj->physics.velocity, &to, &obj->position);
        physics_integrate(obj);
    }
    // The spheres sit 2 to either side of the centre, so a body at x = 5 lands on brushes at x = 3
    // and x = 7 at once.
    game_object* two_sphere_item(const vector3& at) {
        obj_create_info info;
        obj_create_info_init(&info);
        info.position = at;
        info.radius = 0.5f;
        info.mass = 1.0f;
        info.physics_flags = PF_COLLIDE_WORLD | PF_COLLIDE;
        info.sphere_count = 2;
        info.spheres[0] = {{-2, 0, 0}, 0.5f, 0, 0};
        info.spheres[1] = {{2, 0, 0}, 0.5f, 0, 0};
        return obj_create(OBJ_ITEM, 0, OBJ_HANDLE_NONE, &info, 0, nullptr);
    }
};

}  // namespace

TEST_F(Contact, WorldContactsWithinAHundredthMerge) {
    // Two spheres land on two brush tops at the same height: one contact, mean point.
    scene.door(1, {3, 2, 5}, {1, 0.5f, 1});
    scene.door(2, {7, 2, 5}, {1, 0.5f, 1});
    game_object* obj = two_sphere_item({5, 4, 5});
    aim(obj, {5, 2, 5});
    ASSERT_TRUE(obj_collide_world(obj));
    // The count covers the contacts gathered, while the body receives one merged contact at the
    // mean, x = (3 + 7) / 2 = 5.
    EXPECT_EQ(obj_world_contact_count(), 2);
    // The brush tops are at y = 2.5, so a sphere of radius 0.5 touches with its centre at 3,
    // halfway from 4 to 2.
    EXPECT_NEAR(obj->physics.contact.fraction, 0.5f, 1e-3f);
    EXPECT_NEAR(obj->physics.contact.hit_point.x, 5.0f, 1e-3f);
    EXPECT_NEAR(obj->physics.contact.hit_point.y, 2.5f, 1e-3f);
    EXPECT_NEAR(obj->physics.contact.normal.y, 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(obj->physics.contact.inverse_mass, 0.0f);
}

TEST_F(Contact, AnEarlierContactReplacesTheList) {
    scene.door(1, {3, 2, 5}, {1, 0.5f, 1});
    mover_brush_object* high = scene.door(2, {7, 2.3f, 5}, {1, 0.5f, 1});
    game_object* obj = two_sphere_item({5, 4, 5});
    aim(obj, {5, 2, 5});
    ASSERT_TRUE(obj_collide_world(obj));
    EXPECT_EQ(obj_world_contact_count(), 1);
    // The higher top is at 2.8, so its sphere touches at y = 3.3 after 0.7 of 2 units. The other
    // contact at 0.5 is later by more than a hundredth and is dropped, not averaged in.
    EXPECT_NEAR(obj->physics.contact.fraction, 0.35f, 1e-3f);
    EXPECT_EQ(obj->physics.contact.object, high->head.handle);
    EXPECT_NEAR(obj->physics.contact.hit_point.x, 7.0f, 1e-3f);
}

TEST_F(Contact, The33rdContactIsNotCounted) {
    // Forty brushes in the same place give contacts at the same fraction, so none replaces another
    // and the list fills to its limit.
    for (int i = 0; i < 40; ++i) scene.door(100 + i, {5, 2, 5}, {1, 0.5f, 1});
    game_object* obj = obj_scene::body(OBJ_ITEM, {5, 4, 5}, 0.5f, PF_COLLIDE_WORLD, 1.0f);
    aim(obj, {5, 2, 5});
    ASSERT_TRUE(obj_collide_world(obj));
    EXPECT_EQ(obj_world_contact_count(), OBJ_WORLD_CONTACT_MAX);
}

TEST_F(Contact, AIEntitiesPassThroughWhenWorldCollisionIsOff) {
    game_object* ai = obj_scene::body(OBJ_ENTITY, {5, 1, 5}, 0.5f, PF_COLLIDE_WORLD, 1.0f);
    game_object* player = obj_scene::body(OBJ_ENTITY, {8, 1, 5}, 0.5f, PF_COLLIDE_WORLD, 1.0f);
    player->flags |= OF_PLAYER;
    aim(ai, {5, -1, 5});
    aim(player, {8, -1, 5});
    // The switch is global, so its value is put back below. The checks in between are EXPECTs,
    // which do not leave the test when they fail, so the restore is reached.
    const bool saved = AI_collide_object_world;
    AI_collide_object_world = true;
    EXPECT_TRUE(obj_collide_world(ai));
    AI_collide_object_world = false;
    // The first query left its contact on the body. The fraction is reset so that the miss below
    // comes from the switch and not from that earlier contact.
    ai->physics.contact.fraction = 1.0f;
    EXPECT_FALSE(obj_collide_world(ai));
    player->physics.contact.fraction = 1.0f;
    EXPECT_TRUE(obj_collide_world(player));
    AI_collide_object_world = saved;
    // Without PF_COLLIDE_WORLD there is no world contact at all.
    game_object* ghost = obj_scene::body(OBJ_ITEM, {5, 1, 5}, 0.5f, PF_COLLIDE, 1.0f);
    aim(ghost, {5, -1, 5});
    EXPECT_FALSE(obj_collide_world(ghost));
}

TEST_F(Contact, SpheresMeetAtTheEarliestContact) {
    game_object* mover = obj_scene::body(OBJ_CLUTTER, {2, 5, 5}, 0.5f, PF_COLLIDE, 2.0f);
    game_object* still = obj_scene::body(OBJ_CLUTTER, {5, 5, 5}, 0.5f, PF_COLLIDE, 4.0f);
    aim(mover, {6, 5, 5});
    still->physics.velocity = {0, 0, 0};
    ASSERT_TRUE(obj_collide_spheres(mover, still));
    // The radii add up to 1, so the mover touches with its centre at x = 4, after 2 of its 4
    // units.
    EXPECT_NEAR(mover->physics.contact.fraction, 0.5f, 1e-4f);
    EXPECT_NEAR(still->physics.contact.fraction, 0.5f, 1e-4f);
    EXPECT_EQ(mover->physics.contact.object, still->handle);
    EXPECT_EQ(still->physics.contact.object, mover->handle);
    EXPECT_NEAR(mover->physics.contact.normal.x, -1.0f, 1e-4f);
    EXPECT_NEAR(still->physics.contact.normal.x, 1.0f, 1e-4f);
    // Each side stores the other's inverse mass: 1 / 4 on the mover and 1 / 2 on the still body.
    EXPECT_FLOAT_EQ(mover->physics.contact.inverse_mass, 0.25f);
    EXPECT_FLOAT_EQ(still->physics.contact.inverse_mass, 0.5f);
    EXPECT_EQ(mover->physics.contact.face_texture, -1);

    // A partner whose earlier contact is nearer: the mover takes that fraction and ignores
    // this contact once.
    mover->physics.contact.fraction = 1.0f;
    mover->physics.flags |= PF_MOVING;
    // 0.2 is earlier than the 0.5 at which these two would meet, so the partner stops before this
    // contact and keeps its own.
    still->physics.contact.fraction = 0.2f;
    still->physics.contact.object = OBJ_HANDLE_NONE;
    obj_collide_spheres(mover, still);
    EXPECT_FLOAT_EQ(mover->physics.contact.fraction, 0.2f);
    EXPECT_TRUE(mover->physics.flags & PF_IGNORE_CONTACT);
    EXPECT_EQ(still->physics.contact.object, OBJ_HANDLE_NONE);
}

TEST_F(Contact, ContactOnlyBodiesTouchAtOnce) {
    game_object* a = obj_scene::body(OBJ_CLUTTER, {5, 5, 5}, 0.5f, PF_COLLIDE, 2.0f);
    game_object* b = obj_scene::body(OBJ_CLUTTER, {5.5f, 5, 5}, 1.0f, PF_COLLIDE | static_cast<uint32_t>(PF_CONTACT_ONLY), 4.0f);
    ASSERT_TRUE(obj_collide_spheres(a, b));
    // The bodies already overlap, 0.5 apart with radii adding up to 1.5, so the contact lies at
    // the very start of the frame.
    EXPECT_FLOAT_EQ(a->physics.contact.fraction, 0.0f);
    EXPECT_EQ(a->physics.contact.object, b->handle);
    EXPECT_FLOAT_EQ(a->physics.contact.inverse_mass, 0.25f);
    EXPECT_FALSE(obj_collide_spheres(a, b));  // already its partner
    // An entity touching an item picks it up: no contact, no push.
    game_object* item = obj_scene::body(OBJ_ITEM, {5, 5, 8}, 0.5f, PF_COLLIDE | static_cast<uint32_t>(PF_CONTACT_ONLY), 1.0f);
    game_object* e = obj_scene::body(OBJ_ENTITY, {5, 5, 8.5f}, 0.5f, PF_COLLIDE, 1.0f);
    EXPECT_FALSE(obj_collide_spheres(e, item));
    EXPECT_FLOAT_EQ(item->physics.contact.fraction, 1.0f);
    EXPECT_FLOAT_EQ(e->physics.contact.fraction, 1.0f);
}

TEST_F(Contact, CylindersIgnoreHeight) {
    // Head-on at different heights: they meet as cylinders.
    game_object* a = obj_scene::body(OBJ_ENTITY, {2, 2, 5}, 0.5f, PF_COLLIDE, 1.0f);
    game_object* b = obj_scene::body(OBJ_ENTITY, {6, 7, 5}, 0.5f, PF_COLLIDE, 1.0f);
    aim(a, {4, 2, 5});
    aim(b, {4, 7, 5});
    // The heights differ by 5, so plain spheres of radius 0.5 would never meet on these paths.
    ASSERT_TRUE(obj_collide_sphere_sets(a, b));
    EXPECT_NEAR(a->physics.contact.fraction, 0.75f, 1e-4f);  // closing at 4 per frame from 4 apart to 1
    EXPECT_NEAR(a->physics.contact.normal.x, -1.0f, 1e-4f);
    EXPECT_NEAR(b->physics.contact.normal.x, 1.0f, 1e-4f);
    EXPECT_NEAR(a->physics.contact.normal.y, 0.0f, 1e-6f);
    // A difference in height alone never makes a contact.
    game_object* c = obj_scene::body(OBJ_ENTITY, {10, 2, 10}, 0.5f, PF_COLLIDE, 1.0f);
    game_object* d = obj_scene::body(OBJ_ENTITY, {10, 4, 10}, 0.5f, PF_COLLIDE, 1.0f);
    aim(c, {10, 3.8f, 10});
    aim(d, {10, 4, 10});
    // As spheres these two would meet, ending 0.2 apart, but their horizontal distance is 0
    // throughout, so nothing closes.
    EXPECT_FALSE(obj_collide_sphere_sets(c, d));
    EXPECT_FLOAT_EQ(c->physics.contact.fraction, 1.0f);
}

TEST_F(Contact, ProjectileEntersAContactOnlyBox) {
    game_object* box = obj_scene::body(OBJ_CLUTTER, {10, 5, 5}, 1.0f, PF_COLLIDE | static_cast<uint32_t>(PF_CONTACT_ONLY), 1.0f);
    struct Case {
        vector3 from, to;
        float fraction;
    };
    // The box starts at x = 9. The first path enters after 4 of 8 units. In the second the plain
    // ratio would be 4 / 4.05 = 0.988, yet the expected fraction is 0.95. The third starts inside
    // and does not move.
    const Case cases[] = {
        {{5, 5, 5}, {13, 5, 5}, 4.0f / 8.0f},
        {{5, 5, 5}, {9.05f, 5, 5}, 0.95f},  // entered at the far end
        {{9.5f, 5, 5}, {9.5f, 5, 5}, 0.0f},  // no path length
    };
    for (const Case& c : cases) {
        game_object proj = {};
        proj.type = OBJ_WEAPON;
        proj.handle = OBJ_HANDLE_NONE;
        proj.position = c.from;
        proj.physics.position = c.to;
        // The object is zeroed and not taken from the pool, and a fraction left at 0 would stand
        // for a contact at the start of the move.
        proj.physics.contact.fraction = 1.0f;
        ASSERT_TRUE(obj_collide_against_box(&proj, box));
        EXPECT_NEAR(proj.physics.contact.fraction, c.fraction, 1e-4f);
        EXPECT_EQ(proj.physics.contact.object, box->handle);
    }
    // Other movers touch a contact-only box at once when the boxes overlap.
    game_object* item = obj_scene::body(OBJ_ITEM, {8.8f, 5, 5}, 0.5f, PF_COLLIDE, 1.0f);
    ASSERT_TRUE(obj_collide_against_box(item, box));
    EXPECT_FLOAT_EQ(item->physics.contact.fraction, 0.0f);
}

TEST_F(Contact, SegmentAgainstAPartnersSpheres) {
    game_object* obj = obj_scene::body(OBJ_ENTITY, {2, 5, 5}, 0.5f, PF_COLLIDE, 1.0f);
    game_object* crate = obj_scene::body(OBJ_CLUTTER, {5, 5, 5}, 1.0f, PF_COLLIDE, 1.0f);
    struct Case {
        vector3 start, end;
        bool hit;
        float fraction;
    };
    // The radii add up to 1.5, so the first path touches at x = 3.5, after 1.5 of 6 units. The
    // last one passes 1.4 from the centre, close enough to touch, but is turned down for its
    // angle.
    const Case cases[] = {
        {{2, 5, 5}, {8, 5, 5}, true, 1.5f / 6.0f},   // straight into it
        {{2, 5, 5}, {2, 5, 2}, false, 1.0f},         // moving away
        {{2, 5, 6.4f}, {8, 5, 6.4f}, false, 1.0f},   // a glancing pass: the direction is too far off
    };
    for (const Case& c : cases) {
        collide_hit hit = {};
        hit.fraction = 1.0f;
        EXPECT_EQ(collide_segment_object_spheres(obj, &c.start, &c.end, crate, &hit), c.hit);
        if (c.hit) {
            EXPECT_NEAR(hit.fraction, c.fraction, 1e-4f);
            EXPECT_NEAR(hit.hit_point.x, 4.0f, 1e-4f);  // on the crate's surface
        }
    }
}
