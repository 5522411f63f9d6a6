// Entity deaths: the death and dying steps, corpses, gibs and no-corpse regions, the bystanders'
// marks, karma, blood hits and pools; and the burning ring, its spread and the fire passed to corpses.
#include <gtest/gtest.h>

#include <cstring>

#include "weapons/hand_held.h"
#include "core/localize.h"
#include "core/random.h"
#include "core/timer.h"
#include "entities/ai.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "effects/debris.h"
#include "entities/entity_death.h"
#include "world/level_region.h"
#include "multiplayer/multi.h"
#include "objects/corpse.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "objects/scene.h"
#include "player_weapons/player.h"
#include "tests/entities/humanoid_scene.h"
#include "world/decal.h"

namespace {

// Each test gets a fresh 20 by 20 room, 4 high, with its floor at y = 0, and bodies that make()
// builds straight from scene objects, without a model or a class table. All of them point at the
// one cls member, so a flag changed there changes every body of that test. The tests then call the
// death, blood and burning steps by hand and read the results from global lists and counters.
// Those globals outlive the scene, which is why SetUp resets them before any body is made.
struct EntityDeath : ::testing::Test {
    obj_scene* scene = nullptr;
    g_room* room = nullptr;
    entity_class cls{};

    void SetUp() override
    {
        scene = new obj_scene;
        room = scene->box_room({-10, 0, -10}, {10, 4, 10});
        // Ignition depends on the humanoid flag: a body whose class lacks it does not catch fire.
        cls.flags = ECF_WALK | ECF_HUMANOID;
        cls.explode_effect = -1;
        cls.weapon_point_count = 1;  // a hand to hold the glock a survivor of a fire is given
        cls.weapon_points[0] = 0;
        Multiplayer_active = 0;
        Reduced_gore = 0;
        Blood_on = 1;
        Level_region_count = 0;
        entity_ring_reset();
        corpse_level_reset();
        blood_pools_reset();
        entity_burning_level_init();
        glock_load();  // a survivor of a fire is handed a glock
        timestamp_reset_clocks();
        // A fixed seed makes the random choices of a death repeat from run to run.
        zq2::srand(7);
        // One step is a sixtieth of a second; the fire spread test divides the ignition damage by
        // 60 to match.
        Frametime = 1.0f / 60.0f;
    }
    void TearDown() override
    {
        Multiplayer_active = 0;
        Level_region_count = 0;
        // The ring and the corpse list are emptied while the scene still exists, so neither is
        // left naming objects that went with it.
        entity_ring_reset();
        corpse_level_reset();
        delete scene;
    }
    // Makes a live entity without entity_create. The cast relies on an OBJ_ENTITY body being a
    // whole entity with its object head at the start.
    entity* make(const vector3& at, int32_t team = 0, float life = 100.0f)
    {
        auto* e = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, at, 0.4f, PF_COLLIDE, 80.0f, room));
        e->cls = &cls;
        e->head.life = life;
        e->max_life[0] = e->max_life[1] = life;
        e->head.team = team;
        // Zero could be read as a real index, so -1 marks that there is no death action and no
        // drop; root_bone below is -1 because the body has no skeleton.
        e->death_action = e->death_action_preset = e->death_drop = -1;
        e->last_attacker = OBJ_HANDLE_NONE;
        e->root_bone = -1;
        return e;
    }
    // A stand-in for a running torso fire effect: any live object keeps the slot burning.
    object_handle live_effect() { return obj_scene::body(OBJ_ENTITY, {9, 1, 9}, 0.1f, 0, 1.0f, room)->handle; }
    // Call this after a successful entity_ignite and before the next entity_update_burning, which
    // puts out a slot whose torso effect is gone. The ASSERT leaves only this helper, not the test
    // that called it.
    void keep_burning(entity* e)
    {
        const int32_t slot = entity_burn_slot_of(e->head.handle);
        ASSERT_GE(slot, 0);
        Entity_burn_slots[slot].torso = live_effect();
    }
};

// A body that the scripted death leaves as a corpse (no death action is available here).
void kill(entity* e)
{
    // The flag has to be set before the two death steps; with it, a single dying frame is enough
    // to finish the death.
    e->entity_flags2 |= EF2_SCRIPTED_DEATH;
    e->head.life = -10.0f;
    entity_die(e);
    entity_dying_frame(e);
}

TEST_F(EntityDeath, DeathLeavesACorpseOrGibsOrNothingInANoCorpseRegion)
{
    struct row {
        const char* name;
        bool gib, region, fades;
        int32_t corpses;
    };
    const row rows[] = {
        {"corpse", false, false, false, 1},
        {"gibbed", true, false, false, 0},
        {"no-corpse region", false, true, false, 0},
        {"fading corpse", false, false, true, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        while (corpse_object* old = corpse_list_first()) obj_destroy(&old->head);
        // Cleared for each row, or the region of the third row would still swallow the corpse of
        // the fourth.
        Level_region_count = 0;
        if (r.region) {
            // The region is set at the same point as the body made below, so the death falls
            // inside it.
            Level_regions[0] = push_region(0x2, {0, 1, 0}, {0, 0, 1}, 4.0f, 0.0f);
            Level_region_count = 1;
        }
        debris_level_reset();
        entity* e = make({0, 1, 0});
        if (r.gib) e->entity_flags |= EF_GIB_ON_DEATH;
        if (r.fades) e->entity_flags |= EF_CORPSE_FADES;
        kill(e);
        EXPECT_TRUE(entity_is_dead(e));
        // The death only marks the object as deleted. Its memory can still be read here, and the
        // row destroys it itself at the end.
        EXPECT_TRUE(e->head.flags & OF_DELETED);
        EXPECT_EQ(corpse_count(), r.corpses);
        if (r.gib) {
            EXPECT_GE(debris_count(), 5);
            EXPECT_LE(debris_count(), 8);
        } else {
            EXPECT_EQ(debris_count(), 0);
        }
        // With no corpse expected the list is empty, and there is nothing to ask about fading.
        if (r.corpses > 0) {
            EXPECT_EQ(corpse_is_fading(corpse_list_first()), r.fades);
        }
        obj_destroy(&e->head);
    }
}

TEST_F(EntityDeath, ReducedGoreMakesNoGibs)
{
    Reduced_gore = 1;
    debris_level_reset();
    entity* e = make({0, 1, 0});
    entity_gib(e, true);
    EXPECT_EQ(debris_count(), 0);
    Reduced_gore = 0;
}

TEST_F(EntityDeath, TheDeathStepRunsOnceAndStopsTheBody)
{
    entity* e = make({0, 1, 0});
    e->head.physics.velocity = {1, 0, 2};
    e->move_input = {0, 0, 1};
    e->head.life = 0.0f;
    entity_die(e);
    EXPECT_TRUE(entity_is_dead(e));
    EXPECT_FLOAT_EQ(e->head.physics.velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(e->move_input.z, 0.0f);
    // The new velocity is a marker: a second run of the death step would zero it, so the 3 that
    // survives shows the call returned early.
    e->head.physics.velocity = {3, 0, 0};
    entity_die(e);  // already dead: nothing
    EXPECT_FLOAT_EQ(e->head.physics.velocity.x, 3.0f);
}

TEST_F(EntityDeath, ADeathDropNeedsAFloorBelow)
{
    entity* e = make({0, 1, 0});
    e->ai.nav_height = 1.8f;
    vector3 at, normal;
    // An ASSERT, because at and normal start uninitialised and are read right after.
    ASSERT_TRUE(entity_death_drop_point(e, &at, &normal));
    EXPECT_NEAR(at.y, 0.0f, 1e-3f);
    EXPECT_NEAR(normal.y, 1.0f, 1e-3f);
    // High above the floor (a pit below as far as the test reaches): nothing.
    e->head.position.y = 3.5f;
    // At 3.5 the body is still under the ceiling of 4, so it is the distance to the floor that
    // refuses the drop, not a place outside the room.
    e->ai.nav_height = 1.0f;
    EXPECT_FALSE(entity_death_drop_point(e, &at, &normal));
}

TEST_F(EntityDeath, BystandersCheerTheKillerOrMournAFriend)
{
    entity* dead = make({0, 1, 0}, 2);
    entity* killer = make({5, 1, 0}, 0);
    entity* friend_near = make({2, 1, 0}, 2);
    entity* friend_far = make({-8, 1, 8}, 2);
    entity* rival_near = make({6, 1, 0}, 0);
    // The reactions find the killer through this handle, so it is set before the first call. With
    // true the killer's team mate one unit from him cheers; with false the victim's team mate 2
    // units away mourns, while the one about 11.3 units away does not.
    dead->last_attacker = killer->head.handle;
    entity_death_reactions(dead, true);
    EXPECT_TRUE(rival_near->ai_flags & AIF_CONGRATULATE);
    EXPECT_FALSE(killer->ai_flags & AIF_CONGRATULATE);
    EXPECT_FALSE(friend_near->ai_flags & AIF_CONGRATULATE);
    entity_death_reactions(dead, false);
    EXPECT_TRUE(friend_near->ai_flags & AIF_FRIEND_DIED);
    EXPECT_FALSE(friend_far->ai_flags & AIF_FRIEND_DIED);
    EXPECT_FALSE(rival_near->ai_flags & AIF_FRIEND_DIED);
    // A team-1 death moves nobody.
    entity* neutral = make({0, 1, 1}, 1);
    // The mark from the earlier call is wiped first. The neutral body lies about 2.2 units away,
    // close enough that distance does not explain the silence.
    friend_near->ai_flags = 0;
    entity_death_reactions(neutral, false);
    EXPECT_EQ(friend_near->ai_flags, 0u);
}

TEST_F(EntityDeath, BloodHitClassesAndTheThrottle)
{
    const int32_t classes[][2] = {{0, 0}, {8, 0}, {11, 0}, {1, 1}, {3, 3}, {7, 3}, {2, 2}, {4, 2}, {10, 2}};
    for (auto [kind, cls_index] : classes) EXPECT_EQ(entity_blood_hit_class(kind), cls_index) << kind;

    // The body stands half a unit from the wall at z = 10 and the shot flies towards it. From z =
    // 5 to 9.99 is 4.99 units, within class 0's reach.
    entity* e = make({0, 1, 9.5f});
    const vector3 origin = {0, 1, 5}, hit = {0, 1, 9.99f}, dir = {0, 0, 1};
    // The counter is global and is not reset by SetUp, so only its change is compared.
    const int32_t before = Entity_blood_hit_decals;
    entity_spawn_blood_hit(0, &origin, &hit, e, &dir);
    EXPECT_EQ(Entity_blood_hit_decals, before + 1);
    entity_spawn_blood_hit(0, &origin, &hit, e, &dir);  // within 250 ms
    EXPECT_EQ(Entity_blood_hit_decals, before + 1);
    // The clock passes the 250 ms wait, so the next refusal can come only from the distance.
    timestamp_advance_clocks(260, 260);
    const vector3 far_origin = {0, 1, 1};  // 8.99 units: beyond class 0's reach
    entity_spawn_blood_hit(0, &far_origin, &hit, e, &dir);
    EXPECT_EQ(Entity_blood_hit_decals, before + 1);
    // The clock has not moved since the refused shot, so a shot out of reach must leave no wait
    // behind for this one.
    entity_spawn_blood_hit(2, &far_origin, &hit, e, &dir);  // class 2 reaches 10 units
    EXPECT_EQ(Entity_blood_hit_decals, before + 2);
    // Past the wait again and back in reach, each switch is tried alone: neither the throttle nor
    // the distance can explain the missing decals.
    timestamp_advance_clocks(260, 260);
    Reduced_gore = 1;
    entity_spawn_blood_hit(0, &origin, &hit, e, &dir);
    Reduced_gore = 0;
    Blood_on = 0;
    entity_spawn_blood_hit(0, &origin, &hit, e, &dir);
    Blood_on = 1;
    EXPECT_EQ(Entity_blood_hit_decals, before + 2);
}

TEST_F(EntityDeath, KarmaCountsByItsSignAndTheVictimsTeam)
{
    struct row {
        int32_t karma, team, change;
    };
    // Negative karma counts for victims of teams 1 and 2, positive for teams 0 and 3. A victim of
    // team 2 with -5 takes the player from 100 to 95; one of team 0 with -5 leaves it at 100.
    const row rows[] = {{-5, 1, -5}, {-5, 2, -5}, {-5, 0, 0}, {7, 0, 7}, {7, 3, 7}, {7, 1, 0}};
    player p{};
    player* saved = Main_player;
    // The karma goes to a player on this test's stack, so the old pointer must be put back before
    // the test returns.
    Main_player = &p;
    entity* shooter = make({3, 1, 0});
    shooter->head.flags |= OF_PLAYER;
    shooter->owner = &p;
    for (const row& r : rows) {
        // Back to 100 for each row, so the changes do not add up.
        player_karma_set(100);
        entity* e = make({0, 1, 0}, r.team);
        e->karma = r.karma;
        e->last_attacker = shooter->head.handle;
        entity_finish_death(e);
        EXPECT_EQ(p.karma, 100 + r.change) << r.karma << " team " << r.team;
        obj_destroy(&e->head);
    }
    Main_player = saved;
}

TEST_F(EntityDeath, NineBurnAndATenthWaitsForAFreeSlot)
{
    entity* burning[10];
    // The bodies stand 2 units apart, from x = -9 to 9. That is too far for fire to jump, so the
    // update below cannot light a neighbour and fill the freed slot.
    for (int32_t i = 0; i < 10; ++i) burning[i] = make({-9.0f + 2.0f * i, 1, 0});
    for (int32_t i = 0; i < 9; ++i) {
        ASSERT_TRUE(entity_ignite(burning[i], nullptr)) << i;
        keep_burning(burning[i]);
    }
    // Every slot holds a different entity.
    for (int32_t i = 0; i < 9; ++i)
        for (int32_t j = i + 1; j < 9; ++j) EXPECT_NE(Entity_burn_slots[i].body, Entity_burn_slots[j].body);
    EXPECT_FALSE(entity_ignite(burning[9], nullptr));
    EXPECT_FALSE(entity_is_burning(burning[9]));
    // Slot 4's fire dies out: after the update the tenth can catch fire there.
    obj_destroy(obj_from_handle(Entity_burn_slots[4].torso));
    // Losing the effect does not free the slot by itself; this update notices it and does so.
    entity_update_burning();
    EXPECT_FALSE(entity_is_burning(burning[4]));
    EXPECT_TRUE(entity_ignite(burning[9], nullptr));
    EXPECT_EQ(Entity_burn_slots[4].body, burning[9]->head.handle);
}

TEST_F(EntityDeath, IgnitionRefusals)
{
    entity* e = make({0, 1, 0});
    // Each cause is set alone and undone before the next, so each refusal has one reason. The
    // success further down shows that the body could burn all along.
    e->head.material = 2;
    EXPECT_FALSE(entity_ignite(e, nullptr));
    e->head.material = 0;
    cls.flags |= ECF_NO_CATCH_FIRE;
    EXPECT_FALSE(entity_ignite(e, nullptr));
    cls.flags &= ~ECF_NO_CATCH_FIRE;
    cls.flags &= ~ECF_HUMANOID;
    EXPECT_FALSE(entity_ignite(e, nullptr));
    cls.flags |= ECF_HUMANOID;
    EXPECT_TRUE(entity_ignite(e, nullptr));
    EXPECT_FALSE(entity_ignite(e, nullptr));  // already burning
}

TEST_F(EntityDeath, FireSpreadsWithinTheDistanceOfTheGame)
{
    struct row {
        uint8_t multiplayer;
        bool caught;
    };
    // At 0.6 units the fire spreads in both games; at 0.8 only in multiplayer.
    for (const row r : {row{0, false}, row{1, true}}) {
        SCOPED_TRACE(r.multiplayer);
        for (entity* o = entity_ring_first(); o != nullptr; o = entity_ring_first()) obj_destroy(&o->head);
        Multiplayer_active = r.multiplayer;
        entity_burning_level_init();
        // A life of 1000 keeps the burn damage from killing anyone, which would bring corpses into
        // the check.
        entity* source = make({0, 1, 0}, 0, 1000.0f);
        entity* near = make({0.8f, 1, 0}, 0, 1000.0f);  // 0.64 squared
        // This body is 1.0 from the 0.8 one (0.64 + 0.36 squared), so it cannot pass the fire on
        // to it in the single-player row.
        entity* inside = make({0, 1, 0.6f}, 0, 1000.0f);  // 0.36 squared
        ASSERT_TRUE(entity_ignite(source, nullptr));
        keep_burning(source);
        entity_update_burning();
        // Without fire effects here a caught fire ends at once; the ignition damage tells it was caught.
        const float ignite = Entity_burn.ignite_damage / 60.0f;
        EXPECT_NEAR(inside->head.life, 1000.0f - ignite, 1e-3f);
        EXPECT_NEAR(near->head.life, r.caught ? 1000.0f - ignite : 1000.0f, 1e-3f);
        EXPECT_LT(source->head.life, 1000.0f);
    }
    Multiplayer_active = 0;
}

TEST_F(EntityDeath, FirePassesToTheCorpseAndEndsWithTheTorsoEffect)
{
    entity* e = make({0, 1, 0});
    ASSERT_TRUE(entity_ignite(e, nullptr));
    keep_burning(e);
    // Looked up before the kill: afterwards the slot holds the corpse's handle, and a search by
    // the entity would miss it.
    const int32_t slot = entity_burn_slot_of(e->head.handle);
    kill(e);
    corpse_object* c = corpse_list_first();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Entity_burn_slots[slot].body, c->head.handle);
    EXPECT_TRUE(corpse_is_burning(c));
    entity_update_burning();
    EXPECT_TRUE(corpse_is_burning(c));
    obj_destroy(obj_from_handle(Entity_burn_slots[slot].torso));
    entity_update_burning();
    EXPECT_FALSE(corpse_is_burning(c));
    EXPECT_EQ(Entity_burn_slots[slot].body, OBJ_HANDLE_NONE);
}

// A guard with a character leaves a blood pool under its corpse, which grows and then holds.
struct EntityDeathGuard : humanoid_scene {};

TEST_F(EntityDeathGuard, AKilledGuardLeavesACorpseAndAGrowingPool)
{
    load({kit_guard_class()});
    // This fixture does not run EntityDeath's SetUp, so the globals that the test depends on are
    // set here.
    corpse_level_reset();
    blood_pools_reset();
    Reduced_gore = 0;
    Blood_on = 1;
    Multiplayer_active = 0;
    entity* e = create(0, {0, 0.0f, 5});
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->head.character, nullptr);
    e->entity_flags2 |= EF2_SCRIPTED_DEATH;
    e->head.life = -20.0f;
    // One ordinary frame carries the whole death, from the life below zero to the corpse and its
    // pool.
    entity_frame(e);
    EXPECT_EQ(corpse_count(), 1);
    ASSERT_EQ(blood_pools_active_count(), 1);
    const blood_pool* p = blood_pools_active();
    EXPECT_NEAR(p->position.y, 0.01f, 1e-3f);
    EXPECT_EQ(p->room, room);
    EXPECT_FLOAT_EQ(blood_pool_extent(p), 0.0f);
    Frametime = 2.5f;
    blood_decals_age();
    // Growth is not even: the first 2.5 seconds give about 0.354 of the full 0.5. Three such steps
    // would add up to 1.06, yet the extent stops at 0.5.
    EXPECT_NEAR(blood_pool_extent(p), 0.5f * 0.70710678f, 1e-3f);
    blood_decals_age();
    blood_decals_age();
    EXPECT_NEAR(blood_pool_extent(p), 0.5f, 1e-4f);
    // Restored before the second guard, whose frame would otherwise last 2.5 seconds.
    Frametime = 1.0f / 60.0f;
    // With gore reduced no pool is left.
    blood_pools_reset();
    Reduced_gore = 1;
    entity* f = create(0, {2, 0.0f, 5});
    f->entity_flags2 |= EF2_SCRIPTED_DEATH;
    f->head.life = -20.0f;
    entity_frame(f);
    EXPECT_EQ(blood_pools_active_count(), 0);
    Reduced_gore = 0;
}

}  // namespace
