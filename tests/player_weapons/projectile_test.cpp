// Projectiles on the small object level: pools, the ring, launch, the weapon projectile's kinds,
// fuses, contacts and explosions, satchel charges, tracers and rockets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/localize.h"
#include "core/random.h"
#include "entities/ai.h"
#include "entities/entity_class.h"
#include "entities/motion.h"
#include "effects/glass_shatter.h"
#include "effects/carvex_fx.h"
#include "gameplay/trigger.h"
#include "multiplayer/multi.h"
#include "objects/damage.h"
#include "world/face.h"
#include "world/room.h"
#include "objects/physics.h"
#include "player_fixture.h"
#include "player_weapons/projectile.h"
#include "player_weapons/rocket.h"
#include "player_weapons/satchel.h"
#include "player_weapons/statistics.h"
#include "player_weapons/tracer.h"
#include "player_weapons/weapon_projectile.h"

namespace {

// Shared by all the suites below, which are aliases of it. Tests create projectiles, hand them
// contacts or move the clock, and call the update functions themselves; no game loop runs in
// between.
struct projectile_fixture : player_fixture {
    // Set to identity in SetUp, so launches point along +z.
    matrix3 facing{};

    void SetUp() override
    {
        player_fixture::SetUp();
        proj_init();
        wproj_level_start();
        rocket_level_start();
        matrix_identity(&facing);
        // Hole 0 may still be loaded from an earlier test, so loading is skipped when it is there.
        // carve_radius needs that shape for its outer radius.
        if (carvex_hole_get(0, nullptr, nullptr) == nullptr) carvex_hole_load();
        carvex_fx_init();
        // Must be off, as wproj_set_kind refuses kind 4 while it is on.
        Reduced_gore = 0;
    }
    void TearDown() override
    {
        // Objects go first, while the level built by the base fixture still stands.
        obj_destroy_all();
        Reduced_gore = 0;
        player_fixture::TearDown();
    }

    // The radius of the newest queued carve (0 when none waits).
    static float carve_radius()
    {
        float outer = 0.0f;
        carvex_hole_get(0, nullptr, &outer);
        const carvex_request* r = carvex_fx_queued(carvex_fx_queue_count() - 1);
        // A request stores a scale relative to the hole shape; multiplying by the shape's outer
        // radius gives the crater size that the tests compare.
        return r != nullptr ? r->scale * outer : 0.0f;
    }
    // Returns null when the pool is full or the launch is refused. The position is taken by value
    // so that a default can be given and its address passed on.
    projectile* launch(int32_t kind, object_handle owner = OBJ_HANDLE_NONE, vector3 at = {0, 0, 0})
    {
        return proj_create(kind, room, owner, &at, &facing);
    }
    // Needs a free slot in the weapon pool, as the result of launch is used unchecked. A kind that
    // wproj_set_kind refuses still returns a projectile, with its kind unchanged.
    weapon_projectile* grenade(int32_t kind, object_handle owner = OBJ_HANDLE_NONE)
    {
        projectile* p = launch(PROJ_WEAPON, owner);
        wproj_set_kind(p, kind);
        return wproj_from(p);
    }
    // A contact with the level (inverse mass 0) or with an object, as the physics hands it over.
    static int32_t touch(projectile* p, object_handle with = OBJ_HANDLE_NONE, int32_t material = 0,
                         g_face* face = nullptr)
    {
        collide_hit& c = p->head.physics.contact;
        // Wiped so that nothing from an earlier contact carries over; the surface is then a level
        // floor at the projectile's own position.
        c = {};
        c.hit_point = p->head.position;
        c.normal = {0, 1, 0};
        c.object = with;
        c.material = material;
        c.face = face;
        c.inverse_mass = with == OBJ_HANDLE_NONE ? 0.0f : 1.0f;
        return proj_contact(p);
    }
    // Removal shows as a flag on the object, so a test can still look at the projectile through
    // its pointer.
    static bool gone(const projectile* p) { return (p->head.flags & OF_DELETED) != 0; }
    // Advances the clock and runs the late update.
    static void after(projectile* p, int ms)
    {
        // Fuses are compared with the clock during an update, so moving the clock alone sets
        // nothing off. Just the projectile passed in is updated; others keep waiting even if their
        // time has run out.
        advance(ms);
        proj_late_frame(p);
    }
    int32_t shots_of(const player* pl)
    {
        int32_t n = 0;
        // Counters are kept in rows, so the column is summed over the rows to get the player's
        // total.
        for (const auto& row : pl->level_stats.counters) n += row[STATS_SHOTS];
        return n;
    }
    int32_t holes_of(const player* pl)
    {
        int32_t n = 0;
        for (const auto& row : pl->level_stats.counters) n += row[STATS_HOLES];
        return n;
    }
};

using Projectile = projectile_fixture;
using WeaponProjectile = projectile_fixture;
using Satchel = projectile_fixture;
using Tracer = projectile_fixture;
using Rocket = projectile_fixture;

// Fills each pool to its last slot and asks once more. Destroying the objects must give back the
// slots and empty the ring, or the next pool would start with leftovers.
TEST_F(Projectile, EachPoolRefusesOneMoreThanItsSize)
{
    const struct {
        int32_t kind, size;
    } pools[] = {{PROJ_WEAPON, 16}, {PROJ_ROCKET, 16}, {PROJ_SATCHEL, 20}, {PROJ_TRACER, 32}};
    for (const auto& pool : pools) {
        SCOPED_TRACE(pool.kind);
        for (int32_t i = 0; i < pool.size; ++i) ASSERT_NE(launch(pool.kind), nullptr) << i;
        EXPECT_EQ(launch(pool.kind), nullptr);
        obj_destroy_all();
        EXPECT_EQ(Proj_ring_head, nullptr);
    }
    EXPECT_EQ(launch(4), nullptr);
    // A launch without a room is refused. The forward vector merely serves as some valid position
    // here.
    EXPECT_EQ(proj_create(PROJ_WEAPON, nullptr, -1, &facing.forward, &facing), nullptr);
}

// Creating a projectile for a player's entity also counts a shot. With three local players in
// multiplayer a tracer is refused before that count, so the total stays at 1, while a weapon
// projectile still goes through and raises it to 2.
TEST_F(Projectile, TracersAreRefusedAndUncountedBeyondTwoLocalPlayers)
{
    entity* e = body({0, 0, 0});
    player* p = main_with(e);
    ASSERT_NE(launch(PROJ_TRACER, e->head.handle), nullptr);
    EXPECT_EQ(shots_of(p), 1);
    Multiplayer_active = 1;
    Local_player_count = 3;
    EXPECT_EQ(launch(PROJ_TRACER, e->head.handle), nullptr);
    EXPECT_EQ(shots_of(p), 1);
    EXPECT_NE(launch(PROJ_WEAPON, e->head.handle), nullptr);
    EXPECT_EQ(shots_of(p), 2);
    Local_player_count = 1;
}

// Projectiles of the pools are linked in creation order. Freeing a middle entry and then the head
// checks both ways of unlinking: the head must move on to p[1], and p[1] must link straight to
// p[3].
TEST_F(Projectile, TheRingStaysWholeAfterFreesOutOfOrder)
{
    projectile* p[5];
    for (auto& r : p) r = proj_alloc(PROJ_SATCHEL);
    proj_free(p[2]);
    proj_free(p[0]);
    ASSERT_EQ(Proj_ring_head, p[1]);
    std::vector<projectile*> order;
    // proj_ring_next ends with null after the last entry, although the links themselves are
    // circular.
    for (projectile* r = Proj_ring_head; r != nullptr; r = proj_ring_next(r)) order.push_back(r);
    EXPECT_EQ(order, (std::vector<projectile*>{p[1], p[3], p[4]}));
    // The head's back link reaches the tail, which is what makes it a ring.
    EXPECT_EQ(Proj_ring_head->ring_prev, p[4]);
    EXPECT_EQ(proj_from_head(&p[3]->head), p[3]);
    EXPECT_EQ(proj_from_head(&p[2]->head), nullptr);  // back in its pool
    // The freed slot is the lowest clear bit: it comes back first.
    EXPECT_EQ(proj_alloc(PROJ_SATCHEL), p[0]);
    for (projectile* r : {p[0], p[1], p[3], p[4]}) proj_free(r);
    EXPECT_EQ(Proj_ring_head, nullptr);
    // An object outside the pools must not be mistaken for a projectile.
    game_object other{};
    EXPECT_EQ(proj_from_head(&other), nullptr);
}

TEST_F(WeaponProjectile, EveryKindTakesItsRow)
{
    const struct {
        int32_t kind;
        // Kinds marked -1 must leave the value the projectile already had.
        float elasticity;  // -1 as created
        bool gravity, translucent, bounce;
        // Milliseconds from the moment the kind is set.
        int32_t fuse_ms;  // -1 none
        const char* explosion;
    } rows[] = {
        {0, -1, true, false, false, -1, nullptr},           {1, -1, true, true, false, 20000, "big_boom"},
        {2, 0.35f, true, false, true, 20000, "grn_lanch_hit"}, {3, 0.25f, true, false, true, 10000, "grn_lanch_hit"},
        {4, 0.25f, true, true, true, 10000, "incen boom"},  {5, 0.25f, true, false, true, 10000, "emp boom"},
        {6, -1, false, true, false, -1, "big_boom"},        {7, 0.25f, true, false, false, 10000, "l_tank_shell"},
        {8, 0.25f, true, false, true, 10000, "bomblet"},    {9, -1, true, true, false, 20000, "wtr_big_boom"},
        {10, -1, false, true, false, 20000, "l_tank_shell"}, {11, -1, false, true, false, 20000, "wasp_hit"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.kind);
        weapon_projectile* w = grenade(r.kind);
        ASSERT_NE(w, nullptr);
        // A value no row uses, planted before the kind is set. If a row marked -1 overwrote it,
        // the comparison below would notice.
        const float created = 0.123f;
        obj_destroy_all();
        // Launched without a kind this time, so the elasticity can be changed between creation and
        // wproj_set_kind.
        w = wproj_from(launch(PROJ_WEAPON));
        w->head.physics.elasticity = created;
        wproj_set_kind(w, r.kind);
        EXPECT_EQ(w->kind, r.kind);
        EXPECT_FLOAT_EQ(w->head.physics.elasticity, r.elasticity < 0 ? created : r.elasticity);
        EXPECT_EQ((w->head.physics.flags & PF_GRAVITY) != 0, r.gravity);
        EXPECT_EQ((w->head.flags & OF_TRANSLUCENT) != 0, r.translucent);
        EXPECT_EQ(w->sphere_contact != 0, r.bounce);
        EXPECT_EQ(timestamp_valid(w->fuse), r.fuse_ms >= 0);
        if (r.fuse_ms >= 0) {
            // Exact equality holds because the clock does not move between setting the kind and
            // this check.
            EXPECT_EQ(timestamp_time_left(w->fuse), r.fuse_ms);
        }
        EXPECT_STREQ(wproj_pick_effect(r.kind, false, false, false, 1), r.explosion);
        obj_destroy_all();
    }
    weapon_projectile* w = grenade(3);
    // Kinds run from 0 to 11, so 12 is the first number beyond the table.
    wproj_set_kind(w, 12);
    EXPECT_EQ(w->kind, 3);  // out of range: ignored
    Reduced_gore = 1;
    // Reduced gore makes kind 4 unavailable; the projectile stays the frag it was.
    wproj_set_kind(w, 4);
    EXPECT_EQ(w->kind, 3);
}

// Each fuse is tested one millisecond before its end and again at it. The thrower decides the
// length: main_with makes one body the player's, while the other has no player and stands for an
// AI.
TEST_F(WeaponProjectile, FusesRunOnTheClock)
{
    entity* thrower = body({0, 0, -5});
    main_with(thrower);
    entity* ai = body({5, 0, -5});
    // A player's frag goes 1.5 s after its first bounce, not at a later one.
    weapon_projectile* frag = grenade(3, thrower->head.handle);
    after(frag, 400);
    EXPECT_EQ(touch(frag), PHYSICS_CONTACT_RESPOND);
    after(frag, 1000);
    // The first bounce came at 400 ms and this one comes at 1400. The blast follows at 1900, which
    // is 400 + 1500; had the second bounce restarted the fuse, it would wait until 2900.
    EXPECT_EQ(touch(frag), PHYSICS_CONTACT_RESPOND);
    after(frag, 499);
    EXPECT_FALSE(gone(frag));
    after(frag, 1);
    EXPECT_TRUE(gone(frag));
    // Untouched: 10 s after launch.
    weapon_projectile* idle = grenade(3, thrower->head.handle);
    after(idle, 9999);
    EXPECT_FALSE(gone(idle));
    after(idle, 1);
    EXPECT_TRUE(gone(idle));
    // An AI's frag: 3 s.
    weapon_projectile* ai_frag = grenade(3, ai->head.handle);
    touch(ai_frag);
    after(ai_frag, 2999);
    EXPECT_FALSE(gone(ai_frag));
    after(ai_frag, 1);
    EXPECT_TRUE(gone(ai_frag));
    // Bomblets of a player: 150-2650 ms, spread by the generator.
    zq2::srand(7);
    int32_t lo = 1 << 30, hi = 0;
    for (int i = 0; i < 200; ++i) {
        const int32_t ms = wproj_bounce_fuse_ms(8, true);
        lo = std::min(lo, ms);
        hi = std::max(hi, ms);
    }
    EXPECT_GE(lo, 150);
    EXPECT_LE(hi, 2650);
    EXPECT_GT(hi - lo, 2000);
    // A grenade round untouched for 20 s vanishes without a blast.
    weapon_projectile* round = grenade(1, thrower->head.handle);
    after(round, 20000);
    EXPECT_TRUE(gone(round));
    EXPECT_EQ(carvex_fx_queue_count(), 3);  // the three frags only
    // A turret rocket with its launcher's 10 s fuse.
    weapon_projectile* rocket = wproj_from(launch(PROJ_WEAPON, ai->head.handle));
    // Set before the kind, because kind 6 has no fuse of its own and must leave the launcher's in
    // place. Running out removes the rocket without a carve, so the count below stays at 3.
    timestamp_set(rocket->fuse, 10000);
    wproj_set_kind(rocket, 6);
    after(rocket, 9999);
    EXPECT_FALSE(gone(rocket));
    after(rocket, 1);
    EXPECT_TRUE(gone(rocket));
    EXPECT_EQ(carvex_fx_queue_count(), 3);
}

TEST_F(WeaponProjectile, ContactsByKindAndSurface)
{
    static entity_class humanoid{};
    // Both flags make the target one that reacts to grenades; with no class set, as after the
    // loop, it is not a humanoid.
    humanoid.flags = ECF_HUMANOID | ECF_SENTIENT;
    entity* target = body({0, 0, 3});
    target->cls = &humanoid;
    target->ai_mode = AI_WAIT;
    // Bouncing kinds 2, 4 and 8 go off on an entity; a frag bounces off it. Every bounce warns
    // the humanoids near it of the grenade.
    for (int32_t kind : {2, 4, 8, 3}) {
        SCOPED_TRACE(kind);
        // The previous pass started this timer, so it is cleared to prove that the present bounce
        // warns the target again.
        timestamp_invalidate(target->ai.grenade_react_timer);
        target->ai_mode = AI_WAIT;  // a warned humanoid flees, and one in flight is warned no more
        weapon_projectile* w = grenade(kind);
        EXPECT_EQ(touch(w, target->head.handle), PHYSICS_CONTACT_RESPOND);
        // The contact merely marks the projectile; it still responds physically like any bounce,
        // and the explosion is left for later.
        EXPECT_EQ(w->detonate != 0, kind != 3);
        EXPECT_TRUE(timestamp_valid(target->ai.grenade_react_timer));
    }
    target->cls = nullptr;
    // Impact kinds stop and go off; kind 0 uses the contact up.
    weapon_projectile* shell = grenade(7);
    EXPECT_EQ(touch(shell), PHYSICS_CONTACT_STOP);
    EXPECT_TRUE(shell->detonate);
    // Neither stops nor bounces: the contact counts as dealt with.
    EXPECT_EQ(touch(grenade(0)), PHYSICS_CONTACT_USED);
    // A torpedo on a face of material 3 goes off; elsewhere it is an impact kind anyway.
    static g_face water{};
    weapon_projectile* torpedo = grenade(9);
    EXPECT_EQ(touch(torpedo, OBJ_HANDLE_NONE, 3, &water), PHYSICS_CONTACT_STOP);
    EXPECT_TRUE(torpedo->detonate);
    // Handed over through physics.contact, the surface is kept in saved_contact so that it can
    // still be read after the contact call.
    EXPECT_EQ(torpedo->saved_contact.material, 3);
}

// Speed decides: at 2.5 the pane breaks and the projectile flies on, at 2.4 the pane holds. Below
// the limit each kind does what it does on a solid surface, so kind 1 stops and detonates while
// the frag bounces.
TEST_F(WeaponProjectile, FastImpactsBreakGlassAndFlyOn)
{
    g_room* pane_room = scene.wall(room, {-1, 0, 2}, {1, 2, 2.1f});
    g_face& pane = *pane_room->faces;
    const struct {
        int32_t kind;
        float speed;
        int32_t result;
    } rows[] = {{1, 2.5f, PHYSICS_CONTACT_USED}, {1, 2.4f, PHYSICS_CONTACT_STOP}, {10, 10.0f, PHYSICS_CONTACT_USED},
                {3, 2.5f, PHYSICS_CONTACT_USED}, {3, 2.4f, PHYSICS_CONTACT_RESPOND}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.kind);
        // Breaking the pane changes the room's state, so the flags are restored for each row and
        // the shatter records are reset with them.
        pane_room->flags = 0x80000000u | 0x20000u;
        glass_shatter_level_start();  // whole again
        weapon_projectile* w = grenade(r.kind);
        w->head.physics.velocity = {0, 0, r.speed};
        EXPECT_EQ(touch(w, OBJ_HANDLE_NONE, 0, &pane), r.result);
        // Passing through glass must not use up the blast; detonation belongs to the row that
        // stops.
        EXPECT_EQ(w->detonate != 0, r.result == PHYSICS_CONTACT_STOP);
        EXPECT_EQ(glass_pane_is_pending(pane_room), r.result == PHYSICS_CONTACT_USED) << "a pane flown through is broken";
    }
}

// The same three numbers go to wproj_explode each time, so the difference in crater size comes
// from the kind. Kinds 0 and 8 explode without carving. The seven others each add one hole to the
// thrower's statistics.
TEST_F(WeaponProjectile, ExplosionsCarveByKindAndCountHoles)
{
    entity* thrower = body({0, 0, -5});
    player* p = main_with(thrower);
    const struct {
        int32_t kind;
        float crater;  // 0: none
    } rows[] = {{0, 0}, {1, 1.56f}, {2, 2.5f}, {3, 2.5f}, {6, 1.56f}, {7, 2.75f}, {8, 0}, {9, 5.4f}, {11, 2.75f}};
    int32_t carves = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.kind);
        // Empties the queue, so the count of 0 or 1 below belongs to this kind alone.
        carvex_fx_init();
        weapon_projectile* w = grenade(r.kind, thrower->head.handle);
        wproj_explode(w, 300, 4, 3);
        EXPECT_TRUE(gone(w));
        if (r.crater > 0) {
            ++carves;
            EXPECT_NEAR(carve_radius(), r.crater, 1e-4f);
        }
        EXPECT_EQ(carvex_fx_queue_count(), r.crater > 0 ? 1 : 0);
    }
    EXPECT_EQ(holes_of(p), carves);
    // A refused carve (no room given and none at the point) counts nothing; an AI's projectile
    // counts nothing either way.
    weapon_projectile* lost = grenade(3, thrower->head.handle);
    // Every clue to a room is taken away: the pointer is null, and both the present and previous
    // positions lie far outside the level.
    lost->head.room = nullptr;
    lost->head.position = lost->head.previous_position = {500, 500, 500};
    wproj_explode(lost, 300, 4, 3);
    EXPECT_EQ(holes_of(p), carves);
}

// Bursting needs a recorded direct hit, a humanoid, and no EF2_NO_PAIN on it. The guard meets all
// three and the tough one fails the last.
TEST_F(WeaponProjectile, ADirectHitBurstsAHumanoidThatIsNoPlayers)
{
    static entity_class humanoid{};
    humanoid.flags = ECF_HUMANOID;
    entity* guard = body({0, 0, 1});
    guard->cls = &humanoid;
    entity* tough = body({3, 0, 1});
    tough->cls = &humanoid;
    tough->entity_flags2 |= EF2_NO_PAIN;
    for (entity* e : {guard, tough}) {
        weapon_projectile* round = grenade(1);
        // Must come before the explosion, since this contact is how the round learns whom it
        // struck.
        touch(round, e->head.handle);
        wproj_explode(round, 300, 4, 3);
    }
    EXPECT_TRUE(guard->entity_flags4 & EF4_SP_GIB);
    EXPECT_FALSE(tough->entity_flags4 & EF4_SP_GIB);
    // A frag never counts what it touched as hit.
    entity* other = body({-3, 0, 1});
    other->cls = &humanoid;
    weapon_projectile* frag = grenade(3);
    // Same humanoid class and same blast numbers as for the guard, so the missing burst comes from
    // the kind. A frag bounces off people and so has no direct hit.
    touch(frag, other->head.handle);
    wproj_explode(frag, 300, 4, 3);
    EXPECT_FALSE(other->entity_flags4 & EF4_SP_GIB);
    guard->cls = tough->cls = other->cls = nullptr;
}

// The three flags are liquid, direct hit and flat ground. One at most is set per call, so each
// result shows a single override or a kind that ignores it.
TEST_F(WeaponProjectile, EffectOverrides)
{
    EXPECT_STREQ(wproj_pick_effect(3, true, false, false, 1), "big_boom");       // in liquid
    EXPECT_STREQ(wproj_pick_effect(9, true, false, false, 1), "wtr_big_boom");   // a torpedo keeps its own
    EXPECT_STREQ(wproj_pick_effect(7, false, false, true, 1), "l_dirt_blast");  // a shell on flat ground
    EXPECT_STREQ(wproj_pick_effect(10, false, true, false, 1), "big_boom");     // direct hit
    EXPECT_STREQ(wproj_pick_effect(3, false, true, false, 1), "grn_lanch_hit");  // no direct-hit effect
    // With multiplayer on, kinds 1 and 2 keep the effects they have in the table of kinds.
    Multiplayer_active = 1;
    EXPECT_STREQ(wproj_pick_effect(1, false, false, false, 3), "big_boom");
    EXPECT_STREQ(wproj_pick_effect(2, false, false, false, 3), "grn_lanch_hit");
}

// The burst is called directly, without a fuse or contact. The turret 1 unit away is switched from
// combat to inactive and flinches; the one 20 units away must stay as it was.
TEST_F(WeaponProjectile, AreaBurstsReachEntitiesInTheirCube)
{
    // Turrets, which an EMP switches off.
    static entity_class turret{};
    turret.flags = ECF_TURRET;
    entity* near_one = body({1, 0, 0});
    entity* far_one = body({20, 0, 0});
    for (entity* e : {near_one, far_one}) {
        e->cls = &turret;
        e->ai_mode = AI_COMBAT;
    }
    weapon_projectile* emp = grenade(5);
    wproj_area_burst(emp);
    EXPECT_TRUE(gone(emp));
    EXPECT_EQ(near_one->ai_mode, AI_INACTIVE);
    EXPECT_TRUE(entity_is_flinching(near_one));
    EXPECT_EQ(far_one->ai_mode, AI_COMBAT);
    EXPECT_FALSE(entity_is_flinching(far_one));
    near_one->cls = far_one->cls = nullptr;
}

// Channels are doubled, capped at 255 and lifted to at least 128: 100 gives 200, 200 gives 255,
// and 10 gives 128. In the darkest row the floor is 64 instead, and even its brightest channel, 30
// doubled to 60, lies below that.
TEST_F(Satchel, SatchelLightingRule)
{
    const struct {
        uint8_t in[3], out[3];
    } rows[] = {{{10, 20, 30}, {64, 64, 64}},
                {{20, 30, 40}, {128, 128, 128}},
                {{100, 10, 10}, {200, 128, 128}},
                {{200, 31, 0}, {255, 128, 128}}};
    for (const auto& r : rows) {
        uint8_t out[3];
        satchel_light_colour(r.in[0], r.in[1], r.in[2], out);
        EXPECT_EQ(out[0], r.out[0]);
        EXPECT_EQ(out[1], r.out[1]);
        EXPECT_EQ(out[2], r.out[2]);
    }
}

// Follows three ends of a satchel charge: 3.6 s after sticking, 10 s after launch if it touches
// nothing, and being shot. Sticking also switches its physics off, so it no longer falls.
TEST_F(Satchel, SatchelFusesStickAndShots)
{
    satchel_projectile* wall = satchel_from(launch(PROJ_SATCHEL));
    satchel_set_kind(wall, 0);
    EXPECT_EQ(touch(wall), PHYSICS_CONTACT_STOP);
    EXPECT_TRUE(wall->stuck);
    EXPECT_FALSE(physics_is_active(&wall->head));
    // A second contact must not restart the fuse; the 3600 ms below still count from the first.
    EXPECT_EQ(touch(wall), PHYSICS_CONTACT_STOP);  // stuck: no response
    after(wall, 3599);
    EXPECT_FALSE(gone(wall));
    after(wall, 1);
    EXPECT_TRUE(gone(wall));

    satchel_projectile* flying = satchel_from(launch(PROJ_SATCHEL));
    satchel_set_kind(flying, 0);
    after(flying, 9999);
    EXPECT_FALSE(gone(flying));
    after(flying, 1);
    EXPECT_TRUE(gone(flying));

    satchel_projectile* shot = satchel_from(launch(PROJ_SATCHEL));
    satchel_set_kind(shot, 0);
    shot->head.life = 10.0f;
    // Leaves 10 - 6 = 4 life. The next hit takes exactly 4, so reaching 0 is enough, and it
    // arrives by handle through the general damage call to show that both routes work.
    proj_take_damage(shot, 6.0f, -1, 0, nullptr);
    EXPECT_FALSE(gone(shot));
    obj_apply_damage(shot->head.handle, 4.0f, -1, 0, nullptr, -1);
    EXPECT_TRUE(gone(shot));
    // Nothing else takes damage.
    weapon_projectile* w = grenade(3);
    w->head.life = 1.0f;
    // A hundred times its life, yet the grenade stays, because damage matters to satchel charges
    // alone.
    proj_take_damage(w, 100.0f, -1, 0, nullptr);
    EXPECT_FALSE(gone(w));
}

// A stuck charge remembers its host and is moved along by proj_frame. When the host no longer
// exists, the next frame lets the charge go.
TEST_F(Satchel, SatchelRidesADoorAndDropsWhenItGoes)
{
    mover_brush_object* door = scene.door(7, {0, 0, 2}, {1, 1, 0.1f}, 50.0f);
    satchel_projectile* s = satchel_from(launch(PROJ_SATCHEL, OBJ_HANDLE_NONE, {0, 0, 1.9f}));
    satchel_set_kind(s, 0);
    // Filled by hand because touch() assumes an upright normal and the projectile's own position.
    // Here the door faces -z and the hit point is half a unit higher than the charge.
    collide_hit& c = s->head.physics.contact;
    c = {};
    c.hit_point = {0, 0.5f, 1.9f};
    c.normal = {0, 0, -1};
    c.object = door->head.handle;
    EXPECT_EQ(proj_contact(s), PHYSICS_CONTACT_STOP);
    EXPECT_EQ(s->host, door->head.handle);
    door->head.position.x += 2.0f;
    proj_frame(s);
    EXPECT_NEAR(s->head.position.x, 2.0f, 1e-4f);
    // The charge has moved from y 0 to the hit point's 0.5, and the door's slide along x keeps it
    // there.
    EXPECT_NEAR(s->head.position.y, 0.5f, 1e-4f);
    obj_destroy(&door->head);
    proj_frame(s);
    EXPECT_EQ(s->host, OBJ_HANDLE_NONE);
    EXPECT_FALSE(s->stuck);
    EXPECT_TRUE(physics_is_active(&s->head));
    // Pushed off gently along the surface normal: 0.1 times {0, 0, -1}.
    EXPECT_NEAR(s->head.physics.velocity.z, -0.1f, 1e-6f);
}

// Without a skeleton there is no bone to hold, so bone is -1 and the offset is kept from the
// entity itself: 2.5 - 3 = -0.5, which puts the charge at 3.5 once the entity stands at 4.
TEST_F(Satchel, SatchelOnACharacterWithoutBonesHoldsToTheEntity)
{
    entity* e = body({0, 0, 3});
    satchel_projectile* s = satchel_from(launch(PROJ_SATCHEL, OBJ_HANDLE_NONE, {0, 1, 2.5f}));
    satchel_set_kind(s, 0);
    EXPECT_EQ(touch(s, e->head.handle), PHYSICS_CONTACT_STOP);
    EXPECT_EQ(s->host, e->head.handle);
    EXPECT_EQ(s->bone, -1);
    e->head.position.z += 1.0f;
    proj_frame(s);
    EXPECT_NEAR(s->head.position.z, 3.5f, 1e-4f);
}

TEST_F(Tracer, TracersVanishOnContactOrAfterFiveSecondsAndNeedTheirFile)
{
    tracer_projectile* t = tracer_from(launch(PROJ_TRACER));
    tracer_set_kind(t, 2);
    EXPECT_FLOAT_EQ(t->head.physics.velocity.z, 16.0f);
    // Half a second long, so the speed gain is easy to read: the late update adds 100 to the
    // starting 16.
    Frametime = 0.5f;
    proj_late_frame(t);
    EXPECT_FLOAT_EQ(t->head.physics.velocity.z, 116.0f);
    EXPECT_EQ(touch(t), PHYSICS_CONTACT_STOP);
    EXPECT_TRUE(gone(t));
    tracer_projectile* idle = tracer_from(launch(PROJ_TRACER));
    advance(4999);
    // Lifetime is checked in proj_frame, whereas the speed-up above happens in the late update.
    proj_frame(idle);
    EXPECT_FALSE(gone(idle));
    advance(1);
    proj_frame(idle);
    EXPECT_TRUE(gone(idle));
    // No effect file here: nothing to draw through, and drawing is harmless.
    EXPECT_FALSE(tracer_has_file(0));
    proj_render(idle);
    EXPECT_EQ(tracer_shared_effect(0), OBJ_HANDLE_NONE);
}

// Damage and radius depend on the game mode. In multiplayer both kinds deal players and others the
// same damage; in single player the two figures differ.
TEST_F(Rocket, RocketDamageBySingleAndMultiplayer)
{
    entity* shooter = body({0, 0, 0});
    main_with(shooter);
    const struct {
        bool multi;
        int32_t kind;
        float player, other, radius;
    } rows[] = {{false, 0, 750, 300, 7}, {false, 1, 900, 300, 8}, {true, 0, 250, 250, 8}, {true, 1, 450, 450, 8}};
    for (const auto& r : rows) {
        Multiplayer_active = r.multi;
        // Reads the mode when called, so it has to follow each change of Multiplayer_active;
        // without it the values of the previous row would remain.
        rocket_level_start();
        EXPECT_FLOAT_EQ(Rocket_values[r.kind].player_damage, r.player);
        EXPECT_FLOAT_EQ(Rocket_values[r.kind].other_damage, r.other);
        projectile* p = launch(PROJ_ROCKET, shooter->head.handle);
        rocket_set_kind(p, r.kind);
        EXPECT_FLOAT_EQ(p->proj_get_blast_radius(), r.radius);
        obj_destroy_all();
    }
    // Back to single player before the weapon values are filled, for the same reason.
    Multiplayer_active = 0;
    wproj_level_start();
    EXPECT_FLOAT_EQ(Wproj_values.player_damage, 300);
    EXPECT_FLOAT_EQ(Wproj_values.other_radius, 3);
}

// Homing turns the velocity without changing its length. From the origin to {10, 0, 10} is the
// square root of 200, about 14.14, and the speed must stay 40 while x starts to grow toward the
// target.
TEST_F(Rocket, RocketsHomeKeepingTheirSpeed)
{
    entity* target = body({10, 0, 10});
    projectile* r = launch(PROJ_ROCKET);
    EXPECT_FLOAT_EQ(r->homing_time, 5.0f);
    r->head.physics.velocity = {0, 0, 40};
    proj_set_homing_target(r, target->head.handle);
    Frametime = 1.0f / 30.0f;
    float distance = 0.0f;
    proj_home_on_target(r, &distance);
    EXPECT_NEAR(distance, std::sqrt(200.0f), 1e-3f);
    EXPECT_NEAR(vector_length(&r->head.physics.velocity), 40.0f, 1e-3f);
    EXPECT_GT(r->head.physics.velocity.x, 0.0f);
    // A gone target leaves the velocity as it was.
    const vector3 before = r->head.physics.velocity;
    // The projectile still holds the target's handle, which now leads to nothing. Passing null for
    // the distance is allowed.
    obj_destroy(&target->head);
    proj_home_on_target(r, nullptr);
    EXPECT_FLOAT_EQ(r->head.physics.velocity.x, before.x);
    // A homing time of 0 (every other class) steers nothing.
    entity* other = body({-10, 0, 0});
    // The target lies straight along -x, so any steering would show in x, which must remain 0.
    projectile* w = launch(PROJ_WEAPON);
    w->head.physics.velocity = {0, 0, 10};
    proj_set_homing_target(w, other->head.handle);
    proj_home_on_target(w, nullptr);
    EXPECT_FLOAT_EQ(w->head.physics.velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(w->head.physics.velocity.z, 10.0f);
}

TEST_F(Rocket, RocketsDropAfterTheirTimerAndBlowAtFifteenSeconds)
{
    projectile* r = launch(PROJ_ROCKET);
    // Gravity is switched off by hand so that the timer can be seen switching it on at 4000 ms.
    r->head.physics.flags &= ~static_cast<uint32_t>(PF_GRAVITY);
    rocket_set_drop_timer(r, 4000);
    advance(3999);
    proj_frame(r);
    EXPECT_FALSE(r->head.physics.flags & PF_GRAVITY);
    advance(1);
    proj_frame(r);
    EXPECT_TRUE(r->head.physics.flags & PF_GRAVITY);
    // 4000 + 11000 = 15000 ms since launch. Dropping does not restart the lifetime, and unlike an
    // expired turret rocket this one does explode and carve.
    advance(11000);
    proj_frame(r);
    EXPECT_TRUE(gone(r));
    EXPECT_EQ(carvex_fx_queue_count(), 1);
    EXPECT_NEAR(carve_radius(), 2.0f, 1e-4f);
    // On contact with the level it goes off at the late update.
    projectile* hit = launch(PROJ_ROCKET);
    EXPECT_EQ(touch(hit), PHYSICS_CONTACT_STOP);
    // The contact just stops the rocket; the explosion waits for this call.
    proj_late_frame(hit);
    EXPECT_TRUE(gone(hit));
}

}  // namespace
