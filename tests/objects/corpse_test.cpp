// Corpses: creation from an entity, the fade beyond three unprotected corpses and after the
// timer, reduced gore, the thud on the floor and on a mover brush, burning, damage, the full pool.
#include <gtest/gtest.h>

#include "core/localize.h"
#include "core/timer.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "models/mesh_queue.h"
#include "objects/corpse.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "scene.h"

namespace {

// Builds a room with one humanoid and one beast class, turns entities into corpses through
// corpse_create and checks what becomes of them. Most tests go through kill(), which makes an
// entity and converts it at its own position, then step time with frames() or call the contact,
// damage and render functions directly. Frametime and Reduced_gore are globals shared with the
// rest of the program, so the fixture saves them when it is constructed and puts them back in
// TearDown. Frametime is 0.1, so ten frames make one second of a corpse's timer.
struct Corpse : ::testing::Test {
    obj_scene scene;
    g_room* room = nullptr;
    entity_class humanoid{}, beast{};
    float saved_frametime = Frametime;
    uint8_t saved_gore = Reduced_gore;

    void SetUp() override {
        room = scene.box_room({0, 0, 0}, {20, 10, 20});
        Frametime = 0.1f;
        physics_set_gravity(15.0f);
        corpse_init();
        humanoid.flags = ECF_WALK | ECF_HUMANOID;
        humanoid.life.current = 30.0f;
        // Without ECF_HUMANOID a corpse counts as kept even when nobody asks for it, and the tests
        // below rely on that to get corpses that do not fade.
        beast.flags = ECF_WALK;
        beast.life.current = 30.0f;
    }
    void TearDown() override {
        Frametime = saved_frametime;
        Reduced_gore = saved_gore;
    }

    entity* body(const vector3& at, entity_class* cls) {
        // The cast relies on the entity beginning with its game_object head, so both pointers name
        // the same pool object.
        auto* e = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, at, 0.5f, PF_COLLIDE_WORLD, 10.0f, room));
        e->cls = cls;
        e->class_index = -1;
        return e;
    }
    // A kill on the floor: the body lies with its origin 0.5 above it.
    corpse_object* kill(float x, entity_class* cls, bool keep = false) {
        entity* e = body({x, 0.5f, 5}, cls);
        return corpse_create(e, &e->head.position, &e->head.orientation, keep, false);
    }
    // Steps this one corpse only: physics does not run and the timers of other corpses stand
    // still.
    static void frames(corpse_object* c, int n) {
        for (int i = 0; i < n; ++i) corpse_do_frame(c);
    }
};

}  // namespace

// The position and the orientation passed in differ from the entity's own (z is 6 instead of 5),
// so the checks show that the corpse takes the arguments and not the entity's values.
TEST_F(Corpse, TakesOverTheEntity) {
    entity* e = body({5, 0.5f, 5}, &humanoid);
    e->head.uid = 77;
    e->head.material = 0;
    e->render_offset = {0, 0.25f, 0};
    e->entity_flags |= EF_CLOAKED;
    const matrix3 turned = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    const vector3 at = {5, 0.5f, 6};
    corpse_object* c = corpse_create(e, &at, &turned, false, false);
    ASSERT_NE(c, nullptr);
    // The entity is only flagged here, so its fields and handle can still be read in the checks
    // that follow.
    EXPECT_TRUE(e->head.flags & OF_DELETED);
    EXPECT_TRUE(e->head.flags & OF_KEEP_MESH);  // its instance now belongs to the corpse
    EXPECT_EQ(c->head.type, OBJ_CORPSE);
    EXPECT_EQ(c->head.parent, e->head.handle);
    EXPECT_EQ(c->head.uid, 77);
    EXPECT_FLOAT_EQ(c->head.life, 30.0f);
    EXPECT_FLOAT_EQ(c->head.position.z, 6.0f);
    EXPECT_FLOAT_EQ(c->head.orientation.forward.x, 1.0f);
    EXPECT_EQ(c->head.physics.flags & 0x33u, 0x33u);
    EXPECT_FLOAT_EQ(c->offset.y, 0.25f);
    EXPECT_EQ(c->corpse_flags & (CORPSE_HUMANOID | CORPSE_CLOAKED | CORPSE_KEPT),
              CORPSE_HUMANOID | CORPSE_CLOAKED);
    EXPECT_FLOAT_EQ(c->timer, 5.0f);  // asleep: the short timer
    // Settled: its reach is the distance to the body's centre plus 1.
    EXPECT_FLOAT_EQ(c->head.physics.collision_radius, 0.25f + 1.0f);
    EXPECT_FALSE(physics_is_active(&c->head));  // the floor is right below
    EXPECT_EQ(corpse_from_handle(c->head.handle), c);
    // The lookup also checks what kind of object the handle names: an entity's handle gives null,
    // not a miscast corpse.
    EXPECT_EQ(corpse_from_handle(e->head.handle), nullptr);
    EXPECT_EQ(corpse_count(), 1);
    vector3 hang;
    corpse_offset(c, &hang);
    EXPECT_FLOAT_EQ(hang.y, 0.25f);

    // A body in mid-air wakes so that it falls.
    entity* high = body({10, 6, 5}, &humanoid);
    corpse_object* falling = corpse_create(high, &high->head.position, &high->head.orientation, false, false);
    ASSERT_NE(falling, nullptr);
    EXPECT_TRUE(physics_is_active(&falling->head));

    // Destroying the corpse must also unlink it from the corpse list, which leaves the later one
    // as its head.
    obj_destroy(&c->head);
    EXPECT_EQ(corpse_count(), 1);
    EXPECT_EQ(corpse_list_first(), falling);
}

// Only unprotected corpses count toward the limit. The beast and the level-kept body are the two
// oldest, yet they are neither counted nor picked to fade.
TEST_F(Corpse, BeyondThreeUnprotectedTheOldestFades) {
    corpse_object* beast_corpse = kill(1, &beast);
    corpse_object* level_kept = kill(2, &humanoid, true);
    corpse_object* first = kill(3, &humanoid);
    corpse_object* second = kill(4, &humanoid);
    corpse_object* third = kill(5, &humanoid);
    ASSERT_TRUE(beast_corpse && level_kept && first && second && third);
    EXPECT_TRUE(corpse_is_kept(beast_corpse));
    EXPECT_TRUE(corpse_is_kept(level_kept));
    EXPECT_EQ(corpse_count_active(), 3);
    for (corpse_object* c : {beast_corpse, level_kept, first, second, third}) EXPECT_FALSE(corpse_is_fading(c));

    corpse_object* fourth = kill(6, &humanoid);
    ASSERT_NE(fourth, nullptr);
    EXPECT_TRUE(corpse_is_fading(first));
    EXPECT_FLOAT_EQ(first->timer, 1.0f);
    for (corpse_object* c : {beast_corpse, level_kept, second, third, fourth}) EXPECT_FALSE(corpse_is_fading(c));
    // The search passes over kept corpses and those already fading, so another kill would pick a
    // new victim rather than first again.
    EXPECT_EQ(corpse_find_oldest(), second);

    // Gone at the end of its second.
    frames(first, 9);
    // Nine frames take the timer from 1.0 to about 0.1. The next step runs two frames, so the
    // result does not hang on float rounding at exactly zero.
    EXPECT_FALSE(first->head.flags & OF_DELETED);
    frames(first, 2);
    EXPECT_TRUE(first->head.flags & OF_DELETED);
    // A kept corpse outlasts any timer.
    frames(beast_corpse, 300);
    // 300 frames are 30 seconds, six times the 5 second timer.
    EXPECT_FALSE(corpse_is_fading(beast_corpse));
    EXPECT_FALSE(beast_corpse->head.flags & OF_DELETED);
}

TEST_F(Corpse, TheTimerStartsTheFadeUnlessItBurns) {
    for (bool burning : {false, true}) {
        corpse_object* c = kill(burning ? 2 : 1, &humanoid);
        ASSERT_NE(c, nullptr);
        if (burning) c->corpse_flags |= CORPSE_BURNING;
        // 49 frames use 4.9 of the 5 seconds, and the two after them pass the end at 5.1.
        frames(c, 49);
        EXPECT_FALSE(corpse_is_fading(c));
        frames(c, 2);
        // A burning corpse whose timer has run out stays and goes on burning; the fade does not
        // begin.
        EXPECT_EQ(corpse_is_fading(c), !burning) << burning;
        EXPECT_EQ(corpse_is_burning(c), burning);
    }
}

TEST_F(Corpse, ReducedGoreProtectsNoHumanoid) {
    corpse_object* kept = kill(1, &humanoid, true);
    corpse_object* beast_kept = kill(2, &beast, true);
    ASSERT_TRUE(kept && beast_kept);
    EXPECT_TRUE(corpse_is_kept(kept));
    Reduced_gore = 1;
    // Protection is worked out at each call from the current setting, so the same corpse loses it
    // as soon as Reduced_gore changes.
    EXPECT_FALSE(corpse_is_kept(kept));
    EXPECT_TRUE(corpse_is_kept(beast_kept));
    corpse_start_fade(kept);
    corpse_start_fade(beast_kept);
    EXPECT_TRUE(corpse_is_fading(kept));
    // corpse_start_fade does nothing to a kept corpse, so callers need not test for that first.
    EXPECT_FALSE(corpse_is_fading(beast_kept));
    // A hidden corpse is protected otherwise.
    Reduced_gore = 0;
    corpse_object* hidden = kill(3, &humanoid);
    hidden->head.flags |= OF_HIDDEN;
    EXPECT_TRUE(corpse_is_kept(hidden));
}

TEST_F(Corpse, ThudsDownAndFadesOnAMoverBrush) {
    mover_brush_object* lift = scene.door(5, {15, 1, 15}, {1, 1, 1});
    ASSERT_NE(lift, nullptr);
    const struct {
        const char* what;
        vector3 at;
        bool fades;
    } cases[] = {{"on the floor", {5, 1.5f, 5}, false}, {"on a lift", {15, 3.5f, 15}, true}};
    for (const auto& c : cases) {
        entity* e = body({2, 0.5f, 2}, &humanoid);
        corpse_object* corpse = corpse_create(e, &c.at, &e->head.orientation, false, false);
        ASSERT_NE(corpse, nullptr) << c.what;
        // Woken first, so that finding it inactive afterwards proves the contact put it to rest.
        physics_wake(&corpse->head);
        corpse->head.physics.velocity = {1, -3, 0};
        EXPECT_EQ(corpse_contact(corpse), PHYSICS_CONTACT_STOP) << c.what;
        EXPECT_FALSE(physics_is_active(&corpse->head)) << c.what;
        EXPECT_FLOAT_EQ(corpse->head.physics.velocity.y, 0.0f) << c.what;
        EXPECT_NEAR(corpse->head.physics.contact.normal.y, 1.0f, 1e-5f) << c.what;
        EXPECT_EQ(corpse_is_fading(corpse), c.fades) << c.what;
    }
}

TEST_F(Corpse, BouncesOffWhatIsNotBelowIt) {
    entity* e = body({5, 5, 5}, &humanoid);
    corpse_object* c = corpse_create(e, &e->head.position, &e->head.orientation, false, false);
    ASSERT_NE(c, nullptr);
    // Against a wall to its right, moving into it.
    c->head.physics.contact.normal = {-1, 0, 0};
    // The hit point is 0.5 to the right of the body's origin, exactly opposite the normal.
    c->head.physics.contact.hit_point = {5.5f, 5, 5};
    c->head.physics.velocity = {2, -1, 0};
    EXPECT_EQ(corpse_contact(c), PHYSICS_CONTACT_USED);
    // The normal part reverses by 1.1; the contact lies straight along the normal, so nothing is
    // added along the way out.
    EXPECT_NEAR(c->head.physics.velocity.x, 2.0f - 2.2f, 1e-5f);
    // Only the part along the normal changes: x goes from 2 to -0.2 while the fall of -1 is kept.
    EXPECT_FLOAT_EQ(c->head.physics.velocity.y, -1.0f);
    // Moving away leaves it alone.
    c->head.physics.velocity = {-2, 0, 0};
    corpse_contact(c);
    EXPECT_FLOAT_EQ(c->head.physics.velocity.x, -2.0f);
}

TEST_F(Corpse, OnlyCorpseDamageDestroysIt) {
    // Corpses start with 30 life. Type 3 with 10 leaves it standing and with 100 destroys it,
    // while the other types do not delete it even at 100.
    const struct {
        int32_t type;
        float damage;
        bool deleted;
    } cases[] = {{0, 100, false}, {1, 100, false}, {9, 100, false}, {3, 10, false}, {3, 100, true}};
    for (const auto& c : cases) {
        corpse_object* corpse = kill(5, &humanoid);
        ASSERT_NE(corpse, nullptr);
        corpse_damage(corpse, c.damage, c.type);
        EXPECT_EQ((corpse->head.flags & OF_DELETED) != 0, c.deleted) << c.type << " " << c.damage;
        // Clearing up each round keeps a single corpse alive, so the limit of three never starts a
        // fade here.
        obj_destroy(&corpse->head);
    }
    // Life below 0 by any other way ends it at its next frame.
    corpse_object* corpse = kill(5, &humanoid);
    corpse->head.life = -1.0f;
    corpse_do_frame(corpse);
    EXPECT_TRUE(corpse->head.flags & OF_DELETED);
}

TEST_F(Corpse, AFullPoolLeavesTheInstanceToTheEntity) {
    // Beasts are kept, so none of them fades to free a slot while the pool fills.
    for (int i = 0; i < OBJ_CORPSE_POOL_SIZE; ++i) ASSERT_NE(kill(1 + i * 0.5f, &beast), nullptr) << i;
    EXPECT_EQ(corpse_count(), OBJ_CORPSE_POOL_SIZE);
    const int32_t objects = obj_count();
    entity* e = body({15, 0.5f, 15}, &humanoid);
    EXPECT_EQ(corpse_create(e, &e->head.position, &e->head.orientation, false, false), nullptr);
    EXPECT_FALSE(e->head.flags & OF_KEEP_MESH);
    // The one extra object is the entity itself; the failed creation leaves no half-made corpse
    // behind.
    EXPECT_EQ(obj_count(), objects + 1);
    EXPECT_EQ(corpse_count(), OBJ_CORPSE_POOL_SIZE);
}

TEST_F(Corpse, AFadingCorpseDrawsWithItsTimerAsAlpha) {
    corpse_object* c = kill(5, &humanoid);
    ASSERT_NE(c, nullptr);
    mesh_render_params params;
    corpse_render_params(c, &params);
    // The timer stands at 5 here, but a corpse that is not fading is drawn opaque.
    EXPECT_EQ(params.alpha, 255);
    EXPECT_TRUE(params.flags & MESH_RENDER_LIGHT_RIG);
    for (uint8_t channel : params.rig_color) EXPECT_EQ(channel, 200) << "a corpse is lit like the body it was, not black";
    EXPECT_EQ(params.lod_index, -1);
    corpse_start_fade(c);
    // Alpha is the timer times 255, rounded to nearest: 0.5 gives 127.5 and so 128, 0.1 gives 25.5
    // and so 26. A timer below zero is held at 0 instead of wrapping around.
    const struct {
        float timer;
        int32_t alpha;
    } cases[] = {{1.0f, 255}, {0.5f, 128}, {0.1f, 26}, {0.0f, 0}, {-0.2f, 0}};
    for (const auto& k : cases) {
        c->timer = k.timer;
        corpse_render_params(c, &params);
        EXPECT_EQ(params.alpha, k.alpha) << k.timer;
    }
}

TEST_F(Corpse, MarkedBeforeRenderWhileOutOfView) {
    corpse_object* seen = kill(1, &humanoid);
    corpse_object* unseen = kill(2, &humanoid);
    seen->head.flags |= OF_IN_VIEW;
    corpse_mark_before_render();
    EXPECT_FALSE(seen->corpse_flags & CORPSE_UNSEEN);
    EXPECT_TRUE(unseen->corpse_flags & CORPSE_UNSEEN);
    // The mark is worked out anew on each call, so a corpse that comes into view loses it.
    unseen->head.flags |= OF_IN_VIEW;
    corpse_mark_before_render();
    EXPECT_FALSE(unseen->corpse_flags & CORPSE_UNSEEN);
}
