// The entity ring, handle resolution and the predicates, on real pooled objects.
#include <gtest/gtest.h>

#include <vector>

#include "entities/entity.h"
#include "entities/entity_class.h"
#include "multiplayer/multi.h"
#include "objects/object_pool.h"
#include "objects/scene.h"

namespace {

// Runs the entity ring, the handle and uid lookups and the predicates against pooled entities in
// one box room. An entity made by make() joins the ring as it is created, and ring() walks from
// the first entity until null, so the tests can compare whole orderings. Local_player_entity and
// Multiplayer_active are globals and the fixture has no TearDown, so the tests that change them
// put them back themselves.
struct EntityRecord : ::testing::Test {
    obj_scene scene;
    g_room* room = nullptr;

    void SetUp() override
    {
        room = scene.box_room({-20, -5, -20}, {20, 5, 20});
    }

    entity* make(float x, int32_t uid = 0)
    {
        game_object* obj = obj_scene::body(OBJ_ENTITY, {x, 0, 0}, 0.5f, PF_COLLIDE, 0.0f, room);
        // The cast relies on the game_object being the entity's first member, head, so that both
        // pointers share one address.
        auto* e = reinterpret_cast<entity*>(obj);
        // A uid of 0 keeps the one the pool gave; tests that look up by uid pass their own.
        if (uid != 0) obj->uid = uid;
        return e;
    }

    std::vector<entity*> ring()
    {
        std::vector<entity*> out;
        for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) out.push_back(e);
        return out;
    }
};

TEST_F(EntityRecord, RingKeepsCreationOrderAndSurvivesUnlinkingTheMiddle)
{
    EXPECT_EQ(entity_ring_first(), nullptr);
    // Compared as a difference, so entities made earlier in the run do not matter.
    int32_t before = entity_creation_count();
    entity* a = make(-5, 501);
    entity* b = make(0, 502);
    entity* c = make(5, 503);
    EXPECT_EQ(entity_creation_count(), before + 3);
    EXPECT_EQ(ring(), (std::vector<entity*>{a, b, c}));
    EXPECT_EQ(entity_from_uid(502), b);
    // Unlinking takes b out of the ring without destroying the object, and the uid lookup then
    // misses it too.
    entity_ring_unlink(b);
    EXPECT_EQ(ring(), (std::vector<entity*>{a, c}));
    EXPECT_EQ(entity_from_uid(502), nullptr);
    entity_ring_unlink(a);
    entity_ring_unlink(c);
    EXPECT_TRUE(ring().empty());
}

TEST_F(EntityRecord, HandlesResolveOnlyToLiveEntities)
{
    entity* a = make(0);
    EXPECT_EQ(entity_from_handle(a->head.handle), a);
    // -999 follows the local player's entity, null without one.
    EXPECT_EQ(entity_from_handle(OBJ_HANDLE_LOCAL_PLAYER), nullptr);
    Local_player_entity = a;
    EXPECT_EQ(entity_from_handle(OBJ_HANDLE_LOCAL_PLAYER), a);

    // A live object of another type. The plain lookup finding it first proves that the null below
    // comes from the type and not from a dead handle.
    game_object* item = obj_scene::body(OBJ_ITEM, {3, 0, 0}, 0.3f, PF_COLLIDE, 0.0f, room);
    ASSERT_NE(obj_from_handle(item->handle), nullptr);
    EXPECT_EQ(entity_from_handle(item->handle), nullptr);

    // The handle is copied out while the object is alive, and the global is cleared before the
    // destroy so that it does not dangle.
    object_handle stale = a->head.handle;
    entity_ring_unlink(a);
    Local_player_entity = nullptr;
    obj_destroy(&a->head);
    EXPECT_EQ(entity_from_handle(stale), nullptr);
    EXPECT_EQ(entity_from_handle(OBJ_HANDLE_NONE), nullptr);
}

TEST_F(EntityRecord, PredicatesOnNullAndOnClassFlags)
{
    // Null counts as dead and as unboardable, while the predicates in the list below answer false
    // for it.
    EXPECT_TRUE(entity_is_dead(nullptr));
    EXPECT_TRUE(entity_is_unboardable(nullptr));
    using pred = bool (*)(const entity*);
    for (pred p : {entity_is_submarine, entity_is_mech, entity_is_turret, entity_is_humanoid, entity_is_camera,
                   entity_is_vehicle, entity_is_on_turret, entity_is_in_vehicle, entity_is_player,
                   entity_is_player_driven, entity_is_sentient, entity_is_stationary, entity_is_mp_ai_humanoid,
                   entity_is_crouching, entity_weapon_holstered, entity_is_burning, entity_is_leaning_left,
                   entity_is_leaning_right, entity_has_character})
        EXPECT_FALSE(p(nullptr));

    entity_class cls{};
    cls.flags = ECF_HUMANOID | ECF_SENTIENT;
    entity* e = make(0);
    e->cls = &cls;
    EXPECT_FALSE(entity_is_mech(e));
    e->max_speed = 5.0f;
    EXPECT_FALSE(entity_is_dead(e));
    e->entity_flags |= EF_DEAD;
    EXPECT_TRUE(entity_is_dead(e));
    EXPECT_TRUE(entity_is_humanoid(e));
    EXPECT_TRUE(entity_is_sentient(e));
    EXPECT_FALSE(entity_is_vehicle(e));
    EXPECT_FALSE(entity_is_stationary(e));

    // A vehicle host makes its rider in a vehicle; a turret host puts it on a turret.
    entity_class vehicle{};
    vehicle.use_kind = ENTITY_USE_VEHICLE;
    entity* host = make(4);
    host->cls = &vehicle;
    e->head.host = host->head.handle;
    EXPECT_TRUE(entity_is_vehicle(host));
    EXPECT_TRUE(entity_is_in_vehicle(e));
    EXPECT_FALSE(entity_is_on_turret(e));
    // Only the host's class changes here. The rider's answer follows, so it is worked out from the
    // host on each call and not stored on the rider.
    vehicle.use_kind = ENTITY_USE_TURRET;
    EXPECT_TRUE(entity_is_on_turret(e));
    e->entity_flags |= EF_HOLSTERED;
    EXPECT_FALSE(entity_weapon_holstered(e));  // not while on a turret
    e->head.host = OBJ_HANDLE_NONE;
    EXPECT_TRUE(entity_weapon_holstered(e));
}

TEST_F(EntityRecord, LifeCapAndPowerupsOnlyInMultiplayer)
{
    entity* e = make(0);
    // The two cases fit a gain of 100 with a ceiling of 200: 150 + 100 is cut to 200, while 50 +
    // 100 gives 150.
    e->head.life = 150.0f;
    entity_add_life_capped(e);
    EXPECT_FLOAT_EQ(e->head.life, 200.0f);
    e->head.life = 50.0f;
    entity_add_life_capped(e);
    EXPECT_FLOAT_EQ(e->head.life, 150.0f);

    e->powerups[2] = 1.0f;
    uint8_t saved = Multiplayer_active;
    // The timer still has time left, so a false here comes from the multiplayer flag alone.
    Multiplayer_active = 0;
    EXPECT_FALSE(entity_powerup_active(e, 2));
    Multiplayer_active = 1;
    EXPECT_TRUE(entity_powerup_active(e, 2));
    EXPECT_FALSE(entity_powerup_active(e, 4));
    // Two ticks of 0.75 take the timer from 1.0 to 0.25 and then to -0.5, which is held at 0.
    Frametime_unscaled = 0.75f;
    entity_powerups_tick(e);
    entity_powerups_tick(e);
    EXPECT_FLOAT_EQ(e->powerups[2], 0.0f);  // clamped at 0
    EXPECT_FALSE(entity_powerup_active(e, 2));
    Multiplayer_active = saved;
}

}  // namespace
