// The demo level's guards in motion and in a fight: the level reader creates them with their
// glocks and bands, the object frame runs at 1/60 s with the game's random sequence seeded, and
// the tests read back stances, actions, positions and life. No path of zq2 loads a level before
// the game flow exists, so the test process does what that flow will do.
#include "demo_level_scene.h"

#include "core/async_read.h"
#include "core/memory.h"
#include "effects/glare.h"
#include "core/random.h"
#include "core/timer.h"
#include "entities/persona.h"
#include "entities/ai.h"
#include "entities/ai_scripted.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/motion.h"
#include "entities/movemode.h"
#include "entities/perception.h"
#include "gameplay/event.h"
#include "gameplay/game_table.h"
#include "gameplay/gameplay.h"
#include "models/animation.h"
#include "models/character.h"
#include "models/static_mesh.h"
#include "objects/collide.h"
#include "objects/mover.h"
#include "objects/object_frame.h"
#include "player_weapons/hitscan.h"
#include "player_weapons/projectile.h"
#include "player_weapons/tracer.h"
#include "player_weapons/weapon_projectile.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "player_weapons/gun.h"
#include "player_weapons/weapon.h"
#include "player_weapons/weapon_core.h"
#include "world/material.h"
#include "world/room.h"
#include "world/solid.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace {

using namespace e2e;

// A pistol on the gun class defaults that fires one bullet from the muzzle along the aim, as a
// hand-held family does.
struct test_pistol : gun {
    int32_t shots = 0;
    const char* gun_get_name() const override { return "glock"; }
    float gun_get_max_range() const override { return 100.0f; }
    bool gun_fire_pressed(int32_t) override { return true; }
    int32_t gun_fire_once(int32_t, int32_t flag) override
    {
        entity* e = entity_from_handle(owner);
        if (e == nullptr || flag != 1) return 0;
        vector3 muzzle;
        matrix3 m, aim;
        entity_muzzle(e, &muzzle, &m);
        muzzle = e->eye_position;
        entity_aim_orientation(e, &muzzle, &aim);
        float damage = 20.0f;
        const int32_t ammo = AT_SMALL_ROUNDS;
        shot_info info{&damage, &ammo, OBJ_HANDLE_NONE};
        ai_alert_nearby(&e->head, &muzzle, Game_table.alert_weapon_fire, 1);
        gun_fire_bullet(this, &muzzle, &aim, e, &info, true);
        return ++shots;
    }
};

struct DemoCombatTest : demo_level_scene {
    DemoCombatTest() : demo_level_scene("combat") {}

    void before_level() override
    {
        mem_heaps_init();
        k3d_cache_init();
        material_read_table();
        gameplay_load_table();
        movemodes_load();
        anim_init();
        character_init();
        obj_init();
        // obj_init starts the pools only the first time; later scenes must still be torn down.
        obj_set_started(true);
        mover_init();  // the doors are movers: the side room's must open
        weapon_init();  // the gun families, the side room turret's among them
        glare_tbl_load();  // entity.tbl's coronas name glare types
        personas_load();  // the bot personas name voice personas, as at the game's start-up
        entity_system_init();
        entity_level_init();
        event_init();  // the level's events: the side guard's alarm
        // Every scene starts as a fresh run does: clocks at their start, the same random sequence.
        timestamp_reset_clocks();
        Game_time_ms = 0;
        zq2::srand(1);
        Frametime = 1.0f / 60.0f;
    }

    void TearDown() override
    {
        gameplay_reset_table();
        for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e))
            for (gun*& g : e->guns)
                if (g == &pistol) {
                    g = nullptr;
                    e->current_gun = nullptr;
                }
        obj_shutdown();
        for (int32_t type = MEM_TYPE_ARENA_1; type <= MEM_TYPE_ARENA_3; ++type) mem_release_arena_callbacks(type);
        k3d_cache_init();
        demo_level_scene::TearDown();
    }

    test_pistol pistol;

    // What the level start does for the level's entities.
    void SetUp() override
    {
        demo_level_scene::SetUp();
        for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) {
            entity_find_nav_node(e);
            ai_remember_home(e);
            ai_scripted_level_start(e);
        }
    }

    entity* guard(int32_t index) { return entity_from_uid(3000 + index); }

    // The player's body where a player would stand, of the player's team.
    entity* player_body(const vector3& at)
    {
        matrix3 m;
        matrix_identity(&m);
        entity* body = entity_create(entity_class_lookup("burke"), "player", OBJ_HANDLE_NONE, &at, &m, nullptr,
                                     ENTITY_CREATE_PLAYER, nullptr);
        if (body != nullptr) body->head.team = 2;
        return body;
    }

    // Steps the object frame; every room counts as drawn (no view is rendered here), and the
    // animations the frame asks for are read in.
    void run(float seconds)
    {
        for (int32_t frame = 0; frame < int32_t(seconds * 60.0f); ++frame) step();
    }
    void step()
    {
        for (g_room* r = Level_state.static_solid->rooms; r != nullptr; r = r->next) r->flags |= G_ROOM_DRAWN;
        timestamp_advance_clocks(16, 16);
        Game_time_ms += 16;
        service_reads();
        obj_do_frame();
    }
    static void service_reads()
    {
        async_update();
        anim_queue_service();
    }
    // Services the reads until done() holds: the reads run on a thread of their own, which a
    // busy machine may keep waiting, so the time-out is the clock's, not a count of turns.
    template <typename Done>
    static bool serve_until(Done done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(GAME_STATE_MS);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            service_reads();
            std::this_thread::yield();
        }
        return true;
    }
    // Waits for every animation of the skeleton the guards wear.
    void load_anims()
    {
        for (int32_t i = 0; i < ANIM_MAX; ++i) {
            animation* a = anim_by_index(i);
            if (a == nullptr || a->file_name[0] == '\0' || anim_is_loaded(a)) continue;
            if (!anim_is_loading(a)) anim_queue_add(a);
            ASSERT_TRUE(serve_until([] { return anim_queue_count() < ANIM_QUEUE_SIZE; })) << "the queue stays full";
        }
        ASSERT_TRUE(serve_until([] { return anim_queue_count() == 0; }));
        for (int32_t i = 0; i < ANIM_MAX; ++i) {
            animation* a = anim_by_index(i);
            if (a != nullptr && a->file_name[0] != '\0') {
                EXPECT_TRUE(anim_is_loaded(a)) << a->file_name;
            }
        }
    }
};

}  // namespace

TEST_F(DemoCombatTest, GuardsCarryTheirGlocksAndBandsFromTheLevel)
{
    for (int32_t i = 0; i < 2; ++i) {
        entity* g = guard(i);
        ASSERT_NE(g, nullptr);
        ASSERT_NE(g->current_gun, nullptr);
        EXPECT_EQ(g->current_gun->weapon_type, WT_GLOCK);
        EXPECT_STREQ(g->current_gun->gun_get_name(), "glock");
        EXPECT_FLOAT_EQ(g->ai.attack_range_max, 30.0f);
        EXPECT_FLOAT_EQ(g->ai.attack_range_min, 10.0f);
    }
    EXPECT_FALSE(guard(0)->ai_flags & AIF_GRENADIER);
    EXPECT_TRUE(guard(1)->ai_flags & AIF_GRENADIER);
    // The skeleton names the fighting states and actions.
    for (int32_t s : {ES_STAND, ES_ATTACK_STAND, ES_WALK, ES_ATTACK_WALK, ES_RUN, ES_ATTACK_RUN, ES_CROUCH,
                      ES_ATTACK_CROUCH, ES_ATTACK_CROUCH_WALK, ES_COWER, ES_FREEFALL})
        EXPECT_TRUE(entity_has_state_anim(guard(0), s)) << Entity_state_names[s];
    for (int32_t a : {EA_FIRE_STAND, EA_RELOAD, EA_FLINCH1, EA_FLINCH4, EA_DEATH1, EA_DEATH7, EA_IDLE_1, EA_IDLE_4,
                      EA_SPEAK})
        EXPECT_TRUE(entity_has_action_anim(guard(0), a)) << Entity_action_names[a];
    EXPECT_FALSE(entity_has_action_anim(guard(0), EA_IDLE_TO_READY));
}

TEST_F(DemoCombatTest, MotionRequestsBlendAndFallBack)
{
    entity* g = guard(0);
    ASSERT_NE(g->head.character, nullptr);
    // An unknown state plays "stand".
    g->ai.motion_state = ES_WALK;
    g->ai.motion_next = -1;
    entity_set_motion_state(g, 40, 0.25f);
    EXPECT_EQ(g->ai.motion_next, ES_STAND);
    // A request at 70 % of a blend makes its target current and starts again at 30 %.
    g->ai.motion_state = ES_STAND;
    g->ai.motion_next = -1;
    entity_set_motion_state(g, ES_WALK, 0.25f);
    g->ai.motion_blend_elapsed = 0.175f;
    entity_set_motion_state(g, ES_RUN, 0.25f);
    EXPECT_EQ(g->ai.motion_state, ES_WALK);
    EXPECT_EQ(g->ai.motion_next, ES_RUN);
    EXPECT_NEAR(g->ai.motion_blend_elapsed / g->ai.motion_blend_time, 0.3f, 1e-4f);
    // Below half way the old state stays and the new blend keeps the progress.
    g->ai.motion_blend_elapsed = 0.05f;
    entity_set_motion_state(g, ES_ATTACK_RUN, 0.25f);
    EXPECT_EQ(g->ai.motion_state, ES_WALK);
    EXPECT_NEAR(g->ai.motion_blend_elapsed, 0.05f, 1e-4f);
    EXPECT_TRUE(entity_in_motion_state(g, ES_WALK) && entity_in_motion_state(g, ES_ATTACK_RUN));
}

TEST_F(DemoCombatTest, TheCrouchSpheresFollowTheStanceWhenItsBlendEnds)
{
    entity* g = guard(0);
    const entity_class& c = *g->cls;
    ASSERT_GT(c.crouch_sphere_count, 0);
    g->ai.forced_motion_state = ES_CROUCH;
    entity_update_motion(g);
    EXPECT_EQ(g->ai.motion_next, ES_CROUCH);
    EXPECT_NEAR(g->head.physics.spheres[0].centre.y, c.spheres[0].centre.y, 1e-5f) << "not before the blend ends";
    for (int32_t i = 0; i < 16; ++i) entity_update_motion(g);
    EXPECT_EQ(g->ai.motion_state, ES_CROUCH);
    for (int32_t i = 0; i < c.crouch_sphere_count && i < g->head.physics.sphere_count; ++i)
        EXPECT_NEAR(g->head.physics.spheres[i].centre.y, c.crouch_spheres[i].centre.y, 1e-5f) << i;
    g->ai.forced_motion_state = ES_STAND;
    for (int32_t i = 0; i < 17; ++i) entity_update_motion(g);
    EXPECT_NEAR(g->head.physics.spheres[1].centre.y, c.spheres[1].centre.y, 1e-5f);
}

TEST_F(DemoCombatTest, FlinchesAreThrottledAcrossEntitiesExceptEmp)
{
    load_anims();
    entity* a = guard(0);
    entity* b = guard(1);
    for (entity* e : {a, b}) {
        ASSERT_NE(e->current_gun, nullptr);
        e->current_gun->gun_set_state(GUN_IDLE, 0);
    }
    entity_flinch(a);
    entity_flinch(b);
    EXPECT_TRUE(entity_is_flinching(a));
    EXPECT_EQ(a->ai.flinch_action, EA_FLINCH1);
    EXPECT_FALSE(entity_is_flinching(b)) << "a second flinch inside 10 ms";
    EXPECT_GT(timestamp_time_left(a->ai.refire_timer), 300) << "the flinch's length holds fire";
    // Past the throttle the kinds go on in turn; an EMP flinch is never throttled.
    timestamp_advance_clocks(11, 11);
    entity_flinch(b);
    EXPECT_EQ(b->ai.flinch_action, EA_FLINCH1 + 1);
    EXPECT_FALSE(entity_is_stunned(b));
    entity_flinch(a);
    EXPECT_EQ(a->ai.flinch_action, EA_FLINCH1) << "its own flinch timer still runs";
}

TEST_F(DemoCombatTest, AFragBouncingOffAGuardMakesItFlinch)
{
    load_anims();
    proj_init();
    wproj_level_start();
    entity* a = guard(0);
    ASSERT_NE(a->current_gun, nullptr);
    a->current_gun->gun_set_state(GUN_IDLE, 0);
    matrix3 m;
    matrix_identity(&m);
    vector3 at = a->head.position;
    at.y += 1.0f;
    projectile* frag = proj_create(PROJ_WEAPON, a->head.room, OBJ_HANDLE_NONE, &at, &m);
    ASSERT_NE(frag, nullptr);
    wproj_set_kind(frag, 3);
    collide_hit& c = frag->head.physics.contact;
    c = {};
    c.hit_point = at;
    c.normal = {0, 1, 0};
    c.object = a->head.handle;
    c.inverse_mass = 1.0f;
    EXPECT_EQ(proj_contact(frag), PHYSICS_CONTACT_RESPOND) << "a frag bounces off";
    EXPECT_TRUE(entity_is_flinching(a));
}

TEST_F(DemoCombatTest, DeathPicksNeverRepeatTheLastOne)
{
    entity* a = guard(0);
    entity* b = guard(1);
    int32_t previous = -1;
    bool seen[7] = {};
    for (int32_t i = 0; i < 400; ++i) {
        entity* e = i % 2 ? a : b;
        e->ai.death_action = -1;
        entity_choose_death_action(e);
        ASSERT_GE(e->ai.death_action, EA_DEATH1);
        ASSERT_LE(e->ai.death_action, EA_DEATH7);
        EXPECT_NE(e->ai.death_action, previous);
        previous = e->ai.death_action;
        seen[previous - EA_DEATH1] = true;
    }
    for (bool s : seen) EXPECT_TRUE(s);
    // A directional death from the damage code stays; a crouching body dies crouched.
    a->ai.death_action = EA_DEATH_BLAST_FORWARD + 1;
    entity_choose_death_action(a);
    EXPECT_EQ(a->ai.death_action, EA_DEATH_BLAST_FORWARD + 1);
    a->entity_flags |= EF_CROUCHING;
    entity_choose_death_action(a);
    EXPECT_EQ(a->ai.death_action, EA_DEATH_CROUCH);
}

TEST_F(DemoCombatTest, AGuardHearingAShotBehindTheWallWalksToIt)
{
    load_anims();
    entity* g = guard(0);
    // The side room's own patrol and turret would meet the shooter first.
    obj_delete(&guard(2)->head);
    obj_delete(&guard(3)->head);
    // In the side room behind the hall's east wall, out of the guard's sight at its post; the
    // side room's door (the one east of the hall) stands open.
    entity* shooter = player_body({14.0f, 1.0f, 2.0f});
    ASSERT_NE(shooter, nullptr);
    for (mover_object* m = mover_list_first(); m != nullptr; m = mover_list_next(m))
        if (mover_is_door(m) && m->head.position.x > 7.0f) mover_activate(m->head.handle, OBJ_HANDLE_NONE, OBJ_HANDLE_NONE);
    run(0.5f);
    ASSERT_EQ(g->ai_mode, AI_WAIT);
    const vector3 post = g->head.position;
    ai_alert_nearby(&shooter->head, &shooter->head.position, Game_table.alert_weapon_fire, 1);
    EXPECT_EQ(g->ai_mode, AI_GOTO_NOISE);
    // It walks the nav graph toward the noise until the shooter comes into view through the
    // doorway, then fights it.
    int32_t frame = 0;
    for (; frame < 60 * 8 && g->ai_mode != AI_COMBAT; ++frame) step();
    EXPECT_EQ(g->ai_mode, AI_COMBAT) << "after " << frame << " frames";
    EXPECT_EQ(g->ai_target, shooter->head.handle);
    EXPECT_GT(vector_distance(&g->head.position, &post), 3.0f) << "it left its post";
    vector3 eye = g->eye_position;
    collide_hit hit{};
    hit.fraction = 1.0f;
    EXPECT_FALSE(collide_line(&eye, &shooter->head.position, 1, &hit)) << "and stands where it sees the shooter";
}

TEST_F(DemoCombatTest, AnIdlePlayerBodyInViewIsShotDead)
{
    load_anims();
    entity* g = guard(0);
    // The guard's glock gives way to a pistol that fires, as the hand-held families will.
    entity_remove_current_weapon(g);
    pistol.owner = g->head.handle;
    pistol.state = GUN_IDLE;
    g->guns[0] = g->current_gun = &pistol;
    entity* body = player_body({0.0f, 0.1f, -6.0f});
    ASSERT_NE(body, nullptr);
    bool fought = false;
    for (int32_t frame = 0; frame < 60 * 30 && body->head.life > 0.0f; ++frame) {
        step();
        fought = fought || g->ai_mode == AI_COMBAT;
    }
    EXPECT_TRUE(fought);
    EXPECT_TRUE(g->ai_flags & AIF_WEAPON_READY) << "the gun is raised to fight";
    EXPECT_LE(body->head.life, 0.0f) << "after " << pistol.shots << " shots";
    // Eleven units away the guard misses some of its shots.
    EXPECT_GT(pistol.shots, 5);
}

TEST_F(DemoCombatTest, TheStoreGuardTakesCoverFromAFoeInTheCorridor)
{
    load_anims();
    entity* g = guard(1);
    entity* foe = player_body({0.0f, 1.0f, 10.0f});
    ASSERT_NE(foe, nullptr);
    foe->head.flags |= OF_INVULNERABLE;
    int32_t frame = 0;
    for (; frame < 60 * 10 && !(g->ai_mode == AI_COMBAT && g->ai_submode == 10); ++frame) step();
    ASSERT_EQ(g->ai_mode, AI_COMBAT);
    ASSERT_EQ(g->ai_submode, 10) << "holds a cover node after " << frame << " frames";
    const g_path_node* cover = g->ai.cover_node;
    ASSERT_NE(cover, nullptr);
    EXPECT_TRUE(cover->flags & 0x80) << "reserved";
    const float dx = g->head.position.x - cover->position.x, dz = g->head.position.z - cover->position.z;
    EXPECT_LT(std::sqrt(dx * dx + dz * dz), cover->radius);
    EXPECT_EQ(g->ai.cover_is_crouch, 1) << "the store's cover is a crouch node";
}

TEST_F(DemoCombatTest, TheSideGuardPatrolsThereAndBackAndRunsToItsAlarm)
{
    load_anims();
    entity* g = guard(2);
    ASSERT_NE(g, nullptr);
    run(0.1f);
    ASSERT_EQ(g->ai_mode, AI_WAYPOINTS);
    // Out to the far node (x 15), a stand of 2 s there, and back toward the near one (x 11).
    float far_x = g->head.position.x, still_from = -1.0f, longest_stand = 0.0f, back_x = 100.0f;
    vector3 last = g->head.position;
    for (int32_t frame = 0; frame < 60 * 14; ++frame) {
        step();
        const float t = float(frame) / 60.0f;
        far_x = std::fmax(far_x, g->head.position.x);
        if (vector_distance(&g->head.position, &last) < 0.002f) {
            if (still_from < 0.0f) still_from = t;
            if (g->head.position.x > 14.0f) longest_stand = std::fmax(longest_stand, t - still_from);
        } else {
            still_from = -1.0f;
        }
        if (far_x > 14.0f && longest_stand > 1.5f) back_x = std::fmin(back_x, g->head.position.x);
        last = g->head.position;
    }
    EXPECT_GT(far_x, 14.5f) << "it reached the far node";
    EXPECT_GT(longest_stand, 1.4f) << "and stood there (the body settles first)";
    EXPECT_LT(longest_stand, 2.4f);
    EXPECT_LT(back_x, 12.5f) << "then walked back";
    EXPECT_EQ(g->ai_mode, AI_WAYPOINTS) << "ping-pong goes on";
    // A foe: the guard runs to the alarm on the far wall, rings it, and sees all round after.
    const int32_t alarm = entity_alarm_event(g);
    ASSERT_GE(alarm, 0);
    event_base* ev = event_from_index(alarm);
    entity* foe = player_body({9.0f, 0.1f, 2.0f});
    ASSERT_NE(foe, nullptr);
    foe->head.flags |= OF_INVULNERABLE;
    g->ai_target = foe->head.handle;
    ai_become_alert(g);
    ASSERT_EQ(g->ai_mode, AI_ALARM);
    for (int32_t frame = 0; frame < 60 * 10 && ev->activations == 0; ++frame) step();
    EXPECT_EQ(ev->activations, 1);
    EXPECT_FLOAT_EQ(g->view_cone, -1.0f);
    EXPECT_GT(g->head.position.x, 14.5f);
}

TEST_F(DemoCombatTest, TheSideRoomTurretTurnsToAFoeAndShootsItDown)
{
    load_anims();
    entity* turret = entity_from_uid(3003);
    ASSERT_NE(turret, nullptr);
    ASSERT_STREQ(turret->name, "turret_side");
    ASSERT_TRUE(entity_is_turret(turret));
    ASSERT_NE(turret->current_gun, nullptr) << "the class's turret gun";
    EXPECT_STREQ(turret->current_gun->gun_get_name(), "turret gun");
    // A foe comes through the side door, across the room from the turret.
    entity* foe = player_body({9.5f, 1.0f, -1.0f});
    ASSERT_NE(foe, nullptr);
    int32_t frame = 0, targeted_at = -1, tracers = 0;
    for (; frame < 60 * 10 && foe->head.life > 0.0f; ++frame) {
        step();
        if (targeted_at < 0 && turret->ai_target == foe->head.handle) targeted_at = frame;
        tracers = std::max(tracers, tracer_live_count());
    }
    ASSERT_GE(targeted_at, 0) << "the turret never took the foe as its target";
    EXPECT_LE(foe->head.life, 0.0f) << "still standing after " << frame << " frames";
    EXPECT_GT(tracers, 0) << "the turret gun sends a tracer with every other shot";
    // The turret stays on its base.
    EXPECT_NEAR(turret->head.position.x, 15.2f, 1e-3f);
    EXPECT_NEAR(turret->head.position.z, -2.4f, 1e-3f);
}

// The store's guard looks north up the corridor through the store's doorway: a foe there is in
// sight; one in the hall beyond, off the line through the doorway, stands behind the store's wall.
TEST_F(DemoCombatTest, TheStoreGuardSeesThroughTheDoorwayButNotThroughTheWall)
{
    entity* g = guard(1);
    ASSERT_NE(g, nullptr);
    entity* corridor = player_body({0.0f, 1.0f, 14.0f});
    entity* hall = player_body({5.0f, 1.0f, 5.0f});
    ASSERT_NE(corridor, nullptr);
    ASSERT_NE(hall, nullptr);
    // A frame with both on the guard's side lands them on the floor, ready to be found.
    corridor->head.team = hall->head.team = 0;
    step();
    const struct {
        const char* name;
        entity* shown;
        entity* seen;
    } rows[] = {{"the corridor", corridor, corridor}, {"the hall", hall, nullptr}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Only the foe of the row is of the player's team; the other one is the guard's friend.
        for (entity* e : {corridor, hall}) e->head.team = e == r.shown ? 2 : 0;
        EXPECT_TRUE(entity_can_target(g, r.shown)) << "in range and in view: only the walls decide";
        EXPECT_EQ(entity_find_target(g, 50.0f), r.seen);
    }
}
