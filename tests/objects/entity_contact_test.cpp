// Entity contact: the answer by what was hit, the velocity response, impact damage, and the
// ground probe with its floor colour.
#include <cmath>

#include "moving_entity.h"
#include "objects/mover_brush.h"
#include "objects/object_pool.h"
#include "tools/kit/solid_builder.h"
#include "world/bbox_tree.h"
#include "world/face.h"
#include "world/room.h"
#include "world/solid.h"

namespace {

// Writes a contact straight into the entity's physics state, so a test picks the normal, the speed
// and the object hit without having to steer a sweep into them.
struct EntityContact : MovingEntity {
    // A contact with the level at the entity's feet.
    static void touch_level(entity* e, const vector3& normal, const vector3& hit_velocity = {0, 0, 0}) {
        collide_hit& c = e->head.physics.contact;
        c.fraction = 0.5f;
        c.normal = normal;
        // Zero inverse mass makes the level immovable: no push can be passed on to it.
        c.inverse_mass = 0.0f;
        c.hit_velocity = hit_velocity;
        c.object = OBJ_HANDLE_NONE;
        c.face_flag = 0;
        c.face = nullptr;
        c.hit_point = e->head.position;
    }
    static void touch_object(entity* e, const game_object* other, const vector3& normal) {
        touch_level(e, normal, other->physics.velocity);
        // Everything else stays as touch_level() wrote it, including the hit point at the entity's
        // own position. A test that needs the point between the two bodies must set it afterwards.
        e->head.physics.contact.inverse_mass = 1.0f;
        e->head.physics.contact.object = other->handle;
    }
};

struct GroundProbe : MovingEntity {
    // The face of the room whose normal points up (the floor of a box room).
    g_face* floor_face() {
        // The first face that looks nearly straight up wins. Null comes back if the room has none,
        // so the caller must check before use.
        for (g_face* f = room->faces; f != nullptr; f = f->next)
            if (f->plane.normal.y > 0.9f) return f;
        return nullptr;
    }
    // A slope through (x + 5, y, 5) rising along +x, with n·up = cos_up, covering x + 4..6 and z 2..8.
    g_face* slope(float x, float cos_up, float y) {
        // The tangent of the slope's angle, which is the height gained over one unit of x. For
        // cos_up = 0.52 it is 0.854 / 0.52, about 1.64, so the face runs from y - 1.64 at x + 4 to
        // y + 1.64 at x + 6.
        const float rise = std::sqrt(1.0f - cos_up * cos_up) / cos_up;
        const vector3 q[4] = {{x + 4, y - rise, 2}, {x + 4, y - rise, 8}, {x + 6, y + rise, 8}, {x + 6, y + rise, 2}};
        const vector3 above = {x + 5, y + 2, 5};
        g_face* f = kit_solid_face(scene.level, room, q, 4, &above);
        // The face joins a solid that was already built, so its box and the room's tree are made
        // again to take it in before anything is swept against them.
        g_solid_update_box(scene.level);
        g_room_build_bbox_tree(room);
        return f;
    }
};

}  // namespace

TEST_F(EntityContact, TheAnswerDependsOnWhatWasHit) {
    entity* other = make({8, 1, 8}, &run);
    entity* dead = make({8, 1, 2}, &run);
    dead->entity_flags |= EF_DEAD;
    game_object* item = obj_scene::body(OBJ_ITEM, {2, 1, 2}, 0.3f, PF_COLLIDE_WORLD);
    game_object* clutter = obj_scene::body(OBJ_CLUTTER, {2, 1, 8}, 0.3f, PF_COLLIDE_WORLD);
    game_object* trigger = obj_scene::body(OBJ_TRIGGER, {3, 1, 3}, 0.3f, PF_COLLIDE);
    mover_brush_object* door = scene.door(7, {5, 8, 5}, {1, 1, 1});
    ASSERT_TRUE(item && clutter && trigger && door);

    // The answer has two values here: RESPOND means the contact is to change the velocity, USED
    // means it is dealt with and the entity goes on as it was.
    const struct {
        const char* what;
        const game_object* hit;  // null: the level
        bool moving_is_dead;
        int32_t want;
    } cases[] = {
        {"the level", nullptr, false, PHYSICS_CONTACT_RESPOND},
        {"an AI entity that does not crush", &other->head, false, PHYSICS_CONTACT_RESPOND},
        {"a dead entity", &dead->head, false, PHYSICS_CONTACT_USED},
        {"anything while dead", clutter, true, PHYSICS_CONTACT_USED},
        {"an item is picked up on the way", item, false, PHYSICS_CONTACT_USED},
        {"clutter", clutter, false, PHYSICS_CONTACT_RESPOND},
        {"a mover brush", &door->head, false, PHYSICS_CONTACT_RESPOND},
        {"any other kind", trigger, false, PHYSICS_CONTACT_USED},
    };
    for (const auto& c : cases) {
        // A fresh entity for each row, since a contact can change its state and the dead flag must
        // not reach the next row.
        entity* e = make({5, 1, 5}, &run);
        if (c.moving_is_dead) e->entity_flags |= EF_DEAD;
        if (c.hit != nullptr) touch_object(e, c.hit, {-1, 0, 0});
        else touch_level(e, {0, 1, 0});
        EXPECT_EQ(entity_contact_response(e), c.want) << c.what;
        obj_destroy(&e->head);
    }

    // A stale handle answers with the response.
    entity* e = make({5, 1, 5}, &run);
    touch_object(e, clutter, {-1, 0, 0});
    // Overwrites the clutter's handle with one that names no live object. An object of an unlisted
    // kind would answer USED, so a failed lookup is not treated as one of those.
    e->head.physics.contact.object = 12345;
    EXPECT_EQ(entity_contact_response(e), PHYSICS_CONTACT_RESPOND);

    // A bounce face re-arms the two-second timer once it has run out.
    touch_level(e, {0, 1, 0});
    e->head.physics.contact.face_flag = 1;
    entity_motion* m = entity_motion_of(e);
    // The timer starts out invalid, which counts as run out, so the first bounce contact arms it
    // with 2000 ms.
    EXPECT_FALSE(timestamp_valid(m->contact_timer));
    EXPECT_EQ(entity_contact_response(e), PHYSICS_CONTACT_RESPOND);
    ASSERT_TRUE(timestamp_valid(m->contact_timer));
    EXPECT_GT(timestamp_time_left(m->contact_timer), 1900);
    timestamp_advance_clocks(500, 500);
    // The second contact comes while the timer still runs and must not start it again: 2000 - 500
    // leaves at most 1500, whereas a restart would show about 2000.
    entity_contact_response(e);
    EXPECT_LE(timestamp_time_left(m->contact_timer), 1500);
}

TEST_F(EntityContact, AnItemTouchedOnTheWayLeavesTheVelocityAlone) {
    game_object* item = obj_scene::body(OBJ_ITEM, {6, 1, 5}, 0.3f, PF_COLLIDE_WORLD);
    entity* e = make({5, 1, 5}, &fly);
    e->head.physics.velocity = {4, 0, 0};
    // The pending move goes from x = 5 to 5.4. A fraction of 0.5 puts the contact at 5.2, and
    // stopping 0.05 short of it gives 5.15.
    e->head.physics.position = {5.4f, 1, 5};
    touch_object(e, item, {-1, 0, 0});
    physics_do_frame(e);
    EXPECT_FLOAT_EQ(e->head.physics.velocity.x, 4.0f);
    EXPECT_NEAR(e->head.position.x, 5.15f, 1e-5f);  // halfway, 0.05 short of the contact
    // The unused half of the step stays in time_left, so the entity can carry on with the rest of
    // its move.
    EXPECT_NEAR(e->head.physics.time_left, DT * 0.5f, 1e-6f);
    EXPECT_TRUE(e->head.physics.flags & PF_IN_CONTACT);
}

TEST_F(EntityContact, CrushedFromAboveCrouchesOrDies) {
    mover_brush_object* press = scene.door(9, {5, 3, 5}, {2, 1, 2});
    ASSERT_NE(press, nullptr);
    press->head.physics.collision_radius = 2.0f;
    const struct {
        const char* what;
        bool can_crouch;
        uint32_t flags;
        float want_life;
        bool crouching, stopped;
    } cases[] = {
        {"an entity that can crouch ducks", true, 0, 100.0f, true, false},
        {"one that cannot dies", false, 0, 100.0f - 10000.0f, false, true},
        {"unless it takes no damage", false, PF_NO_DAMAGE, 100.0f, false, false},
    };
    for (const auto& c : cases) {
        // The class is shared by the entities of the test, so its flags are set before the entity
        // of this row is made.
        cls.flags = ECF_WALK | ECF_HUMANOID | (c.can_crouch ? ECF_CROUCH : 0u);
        entity* e = make({5, 1, 5}, &run);
        e->head.physics.flags |= c.flags;
        e->head.physics.velocity = {1, 0, 0};
        // The normal points down and the surface moves down at 2, which together make this a
        // squeeze from above.
        touch_level(e, {0, -1, 0}, {0, -2, 0});
        // Set by hand because touch_object() would give the press an inverse mass of 1 and its own
        // stored velocity; this way it stays immovable and keeps the downward speed.
        e->head.physics.contact.object = press->head.handle;
        physics_step(e);
        EXPECT_FLOAT_EQ(e->head.life, c.want_life) << c.what;
        EXPECT_EQ(entity_is_crouching(e), c.crouching) << c.what;
        // The sideways speed of 1 shows whether the entity was stopped: it drops to zero only in
        // the row where the entity dies.
        EXPECT_EQ(e->head.physics.velocity.x == 0.0f, c.stopped) << c.what;
        obj_destroy(&e->head);
    }
}

TEST_F(EntityContact, TurnInPlaceSlideKeepsTheTangentialPart) {
    // v = (3, -5, 0) onto the floor: I = 5, the normal part rebounds by (1 + n·v̂) × 1.5.
    const float rebound = 5.0f * (1.0f - 5.0f / std::sqrt(34.0f)) * 1.5f;
    const struct {
        const char* what;
        vector3 input;
        uint32_t flags;
        vector3 want;
    } cases[] = {
        {"slides along", {0, 0, 0}, 0, {3, rebound, 0}},
        {"pushing against the slide stops it", {-1, 0, 0}, 0, {0, rebound, 0}},
        {"a launched body loses its vertical part", {0, 0, 0}, PF_LAUNCHED, {3, 0, 0}},
    };
    for (const auto& c : cases) {
        entity* e = make({5, 1, 5}, &run);
        e->head.physics.flags |= PF_TURN_IN_PLACE | c.flags;
        // The input is compared with the slide: -1 against a velocity of +3 along x cancels the
        // tangential part, while no input leaves the 3 alone.
        e->move_input = c.input;
        e->head.physics.velocity = {3, -5, 0};
        touch_level(e, {0, 1, 0});
        physics_step(e);
        const vector3 v = e->head.physics.velocity;
        EXPECT_NEAR(v.x, c.want.x, 1e-5f) << c.what;
        EXPECT_NEAR(v.y, c.want.y, 1e-5f) << c.what;
        // An impulse of 5 counts as a landing in all three rows, even where the velocity is then
        // cut. The entity below comes down at 3 and stays silent, so the limit lies between the
        // two.
        EXPECT_TRUE(e->entity_flags2 & EF2_LANDING_SOUND) << c.what;
        obj_destroy(&e->head);
    }
    // A gentle touch-down is no landing.
    entity* soft = make({5, 1, 5}, &run);
    soft->head.physics.flags |= PF_TURN_IN_PLACE;
    soft->head.physics.velocity = {0, -3, 0};
    touch_level(soft, {0, 1, 0});
    physics_step(soft);
    EXPECT_FALSE(soft->entity_flags2 & EF2_LANDING_SOUND);
}

TEST_F(EntityContact, RigidAndObjectResponses) {
    entity* e = make({5, 1, 5}, &fly);
    e->head.physics.velocity = {3, -4, 0};
    e->head.physics.rot_velocity = {1, 1, 1};
    touch_level(e, {0, 1, 0});
    physics_step(e);
    // I = 4 along n, × 1.1; a non-vehicle stops turning.
    EXPECT_NEAR(e->head.physics.velocity.y, 0.4f, 1e-5f);
    EXPECT_FLOAT_EQ(e->head.physics.velocity.x, 3.0f);
    EXPECT_FLOAT_EQ(e->head.physics.rot_velocity.y, 0.0f);

    // Moving away from the surface: nothing.
    e->head.physics.velocity = {0, 2, 0};
    touch_level(e, {0, 1, 0});
    physics_step(e);
    // The velocity already points along the normal, so an impulse here would only add speed to a
    // body that is leaving.
    EXPECT_FLOAT_EQ(e->head.physics.velocity.y, 2.0f);

    // An object pushes a faster entity back out along the normal, × 1.05.
    game_object* crate = obj_scene::body(OBJ_CLUTTER, {6, 1, 5}, 0.5f, PF_COLLIDE);
    crate->physics.velocity = {0, 0, 0};
    e->head.physics.velocity = {2, 0, 0};
    touch_object(e, crate, {-1, 0, 0});
    // Moves the hit point from the entity's centre to halfway between the two bodies, at x = 5.5.
    e->head.physics.contact.hit_point = {5.5f, 1, 5};
    physics_step(e);
    EXPECT_NEAR(e->head.physics.velocity.x, 2.0f - 2.0f * 1.05f, 1e-5f);
    // A slower one is left alone, unless forced once.
    crate->physics.velocity = {5, 0, 0};
    e->head.physics.velocity = {2, 0, 0};
    touch_object(e, crate, {-1, 0, 0});
    physics_step(e);
    EXPECT_FLOAT_EQ(e->head.physics.velocity.x, 2.0f);
    // This bit forces the push for one contact. The result is the same -0.1 as against the crate
    // at rest, so the crate's speed of 5 does not enter, and the response clears the bit again.
    e->ai_flags |= 0x20;
    touch_object(e, crate, {-1, 0, 0});
    physics_step(e);
    EXPECT_NEAR(e->head.physics.velocity.x, -0.1f, 1e-5f);
    EXPECT_FALSE(e->ai_flags & 0x20);
}

TEST_F(EntityContact, ImpactDamageAboveTheSafeSpeed) {
    // The damage is the square of the speed above 15: 20 gives 5² = 25. A humanoid on foot has the
    // excess halved first, so 30 gives 7.5² = 56.25 and 20 gives 2.5² = 6.25, which is too small
    // to count. A vehicle has the damage itself doubled, 2 × 25 = 50.
    const struct {
        const char* what;
        float speed;
        uint32_t class_flags;
        int32_t use_kind;
        movemode* mode;
        uint32_t object_flags, flags2;
        float want;
    } cases[] = {
        {"15 is safe", 15.0f, ECF_HUMANOID, 0, &fall, 0, 0, 0.0f},
        {"20 falling", 20.0f, ECF_HUMANOID, 0, &fall, 0, 0, 25.0f},
        {"20 on foot halves to 6.25: nothing", 20.0f, ECF_HUMANOID, 0, &run, 0, 0, 0.0f},
        {"30 on foot", 30.0f, ECF_HUMANOID, 0, &run, 0, 0, 56.25f},
        {"not humanoid, not halved", 20.0f, 0, 0, &run, 0, 0, 25.0f},
        {"a vehicle doubles", 20.0f, 0, ENTITY_USE_VEHICLE, &run, 0, 0, 50.0f},
        {"invulnerable", 30.0f, ECF_HUMANOID, 0, &fall, OF_INVULNERABLE, 0, 0.0f},
        {"no pain", 30.0f, ECF_HUMANOID, 0, &fall, 0, EF2_NO_PAIN, 0.0f},
    };
    for (const auto& c : cases) {
        // Flags and use kind belong to the shared class and are written in every row, so nothing
        // carries over from the row before.
        cls.flags = c.class_flags;
        cls.use_kind = c.use_kind;
        entity* e = make({5, 1, 5}, c.mode);
        e->head.flags |= c.object_flags;
        e->entity_flags2 |= c.flags2;
        physics_impact_damage(e, c.speed);
        EXPECT_FLOAT_EQ(100.0f - e->head.life, c.want) << c.what;
        obj_destroy(&e->head);
    }
}

TEST_F(GroundProbe, StandsOnTheFloorWithItsMaterialAndColour) {
    g_face* floor = floor_face();
    ASSERT_NE(floor, nullptr);
    // This face flag comes back as bit 0x100000 of the entity's physics flags. The end of the test
    // clears it and probes again, to show that the bit is also taken away.
    floor->flags |= 0x4000;
    const uint8_t colour[3] = {0x40, 0x90, 0x10};
    g_face_vertex* v = floor->ring;
    // The vertices form a closed ring, so the loop ends on returning to its start. With one colour
    // at all corners the reading does not depend on where on the face the probe lands.
    do {
        v->r = colour[0];
        v->g = colour[1];
        v->b = colour[2];
        v = v->next;
    } while (v != floor->ring);

    entity* e = make({5, 0.6f, 5}, &run);
    e->max_speed = 5.0f;
    entity_ground_probe(e);
    // From 0.65 down to 0.05: the sphere meets the floor at 0.5, then 0.05 above.
    EXPECT_NEAR(e->head.position.y, 0.55f, 1e-3f);
    EXPECT_FLOAT_EQ(e->head.physics.position.y, e->head.position.y);
    EXPECT_EQ(e->ground_material, 0);
    EXPECT_EQ(e->ground_object, OBJ_HANDLE_NONE);
    EXPECT_FALSE(e->head.physics.flags & PF_ON_OBJECT);
    EXPECT_NEAR(e->head.physics.contact.normal.y, 1.0f, 1e-5f);
    EXPECT_TRUE(e->head.physics.flags & 0x100000);
    EXPECT_FALSE(e->head.physics.flags & PF_GRAVITY);  // still walking
    // Doubled, or full where the byte has its top bit.
    EXPECT_EQ(e->body_colour[0], 0x80);
    EXPECT_EQ(e->body_colour[1], 255);
    EXPECT_EQ(e->body_colour[2], 0x20);

    floor->flags &= ~0x4000u;
    entity_ground_probe(e);
    EXPECT_FALSE(e->head.physics.flags & 0x100000);
}

TEST_F(GroundProbe, NothingWalkableBelowStartsAFall) {
    // The two rows enclose the limit for walkable ground: it lies between 0.45 and 0.52 of n·up.
    const struct {
        const char* what;
        float cos_up;
        bool walkable;
    } cases[] = {{"a slope of n·up 0.52 holds", 0.52f, true}, {"one of 0.45 does not", 0.45f, false}};
    float x = 20.0f;
    for (const auto& c : cases) {
        // Each slope in a room of its own.
        room = scene.box_room({x, 0, 0}, {x + 10, 10, 10});
        ASSERT_NE(slope(x, c.cos_up, 5.0f), nullptr);
        // A sphere of radius 0.5 touches a slope when its centre is 0.5 / cos_up straight above
        // it, about 0.96 for 0.52. The extra 0.02 starts the probe just clear of the surface.
        entity* e = make({x + 5, 5 + 0.5f / c.cos_up + 0.02f, 5}, &run);
        entity_ground_probe(e);
        // Gravity switched on is the sign that the probe found no footing and started a fall.
        EXPECT_EQ(!(e->head.physics.flags & PF_GRAVITY), c.walkable) << c.what;
        if (c.walkable) {
            EXPECT_NEAR(e->head.physics.contact.normal.y, c.cos_up, 1e-3f) << c.what;
        }
        // The rooms are 10 wide, so a step of 20 keeps them apart.
        x += 20.0f;
    }
    // High above the floor.
    room = scene.box_room({0, 0, 0}, {10, 10, 10});
    entity* e = make({2, 8, 2}, &run);
    entity_ground_probe(e);
    EXPECT_TRUE(e->head.physics.flags & PF_GRAVITY);
}

TEST_F(GroundProbe, ARisingFloorCarriesTheEntityUp) {
    // A still door leaf and a rising lift, both with their top at y = 1.
    mover_brush_object* still = scene.door(3, {2, 0.5f, 2}, {1, 0.5f, 1});
    mover_brush_object* lift = scene.lift(4, {8, 0.5f, 8}, {1, 0.5f, 1}, {0, 0.2f, 0}, DT);
    ASSERT_TRUE(still && lift);
    const struct {
        const char* what;
        mover_brush_object* brush;
        bool above;
    } cases[] = {{"a still brush holds it at its height", still, false}, {"a rising one lifts it", lift, true}};
    for (const auto& c : cases) {
        // Over the middle of the brush, with the bottom of the 0.5 sphere at 1.02, just 0.02 above
        // the top of the brush.
        const vector3 at = {c.brush->head.position.x, 1.52f, c.brush->head.position.z};
        entity* e = make(at, &run);
        e->max_speed = 5.0f;
        entity_ground_probe(e);
        EXPECT_TRUE(e->head.physics.flags & PF_ON_OBJECT) << c.what;
        EXPECT_EQ(e->ground_object, c.brush->head.handle) << c.what;
        // The tolerance of 1e-4 keeps rounding from passing as a lift.
        EXPECT_EQ(e->head.position.y > 1.52f + 1e-4f, c.above) << c.what << " " << e->head.position.y;
        obj_destroy(&e->head);
    }
}

TEST_F(GroundProbe, ALandingHurtsAndEndsTheFall) {
    // 0.55 is the height at which the probe leaves an entity standing on this floor, so the ground
    // is found at once and the 20 downward counts as the landing speed.
    entity* e = make({5, 0.55f, 5}, &fall);
    e->head.physics.velocity = {0, -20, 0};
    entity_ground_probe(e);
    EXPECT_FLOAT_EQ(e->head.life, 75.0f);  // (20 - 15)² for a falling humanoid
    EXPECT_FALSE(entity_is_falling(e));
}

TEST_F(GroundProbe, FloorColourIsSmoothedAfterTheFirstReading) {
    entity* e = make({5, 1, 5}, &run);
    // The first reading is taken over as it is. Smoothing from an unset colour would tint the
    // entity wrongly until it caught up.
    entity_floor_color(e, 100, 0, 200);
    EXPECT_EQ(e->body_colour[0], 100);
    EXPECT_EQ(e->body_colour[2], 200);
    // Nothing changes for the first 10 ms, then a tenth of the new colour every 5 ms.
    entity_floor_color(e, 200, 100, 0);
    EXPECT_EQ(e->body_colour[0], 100);
    timestamp_advance_clocks(10, 10);
    entity_floor_color(e, 200, 100, 0);
    // A tenth of the way to the new colour: 100 + 10 = 110, 0 + 10 = 10 and 200 - 20 = 180.
    // body_light keeps the fraction and body_colour the whole byte, so small steps are not lost to
    // rounding.
    EXPECT_NEAR(e->body_light[0], 110.0f, 1e-4f);
    EXPECT_NEAR(e->body_light[1], 10.0f, 1e-4f);
    EXPECT_NEAR(e->body_light[2], 180.0f, 1e-4f);
    EXPECT_EQ(e->body_colour[0], 110);
    timestamp_advance_clocks(4, 4);
    entity_floor_color(e, 200, 100, 0);
    // 4 ms after the last step is too early. One more makes 5, and the next step goes from 110 by
    // a tenth of the remaining 90 to 119.
    EXPECT_NEAR(e->body_light[0], 110.0f, 1e-4f);
    timestamp_advance_clocks(1, 1);
    entity_floor_color(e, 200, 100, 0);
    EXPECT_NEAR(e->body_light[0], 119.0f, 1e-4f);
}

TEST_F(EntityContact, AVehicleHittingTheGroundTakesTheRigidResponse) {
    cls.flags = 0;
    cls.use_kind = ENTITY_USE_VEHICLE;
    // The mode is a walking one, but PF_RIGID has to select the rigid response over the one for
    // walkers.
    entity* v = make({5, 1, 5}, &run, 0.5f, PF_COLLIDE_WORLD | PF_RIGID);
    v->head.physics.velocity = {2, -5, 0};
    // The pending move matches the velocity over one step of 0.1: 0.2 along x and 0.5 down.
    v->head.physics.position = {5.2f, 0.5f, 5};
    touch_level(v, {0, 1, 0});
    physics_do_frame(v);
    // I = 5 along the normal, × 1.1: it leaves the ground instead of pressing on into it.
    EXPECT_NEAR(v->head.physics.velocity.y, 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(v->head.physics.velocity.x, 2.0f);
    EXPECT_TRUE(v->head.physics.flags & PF_IN_CONTACT);
}
