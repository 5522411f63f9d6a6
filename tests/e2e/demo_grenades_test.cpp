// Grenades in the demo level: the kit-built demo folder is mounted, demo.zql is read with its
// crates, and the object frame runs while a thrower standing at the start throws. A frag grenade
// bounces on the hall floor and blows after its fuse with a crater; a satchel charge thrown at
// the crates holds to where it lands and its blast reaches them. No path of zq2 loads a level
// before the game flow exists, so the test process does what that flow will do.
#include "demo_level_scene.h"

#include "core/memory.h"
#include "core/timer.h"
#include "effects/carvex_fx.h"
#include "effects/glare.h"
#include "entities/persona.h"
#include "entities/entity.h"
#include "entities/movemode.h"
#include "models/animation.h"
#include "models/character.h"
#include "models/static_mesh.h"
#include "objects/clutter.h"
#include "objects/object_frame.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "player_weapons/grenade.h"
#include "player_weapons/projectile.h"
#include "player_weapons/satchel.h"
#include "player_weapons/tracer.h"
#include "player_weapons/weapon_projectile.h"
#include "world/material.h"

namespace {

using namespace e2e;

struct DemoGrenadesTest : demo_level_scene {
    DemoGrenadesTest() : demo_level_scene("grenades") {}

    void before_level() override
    {
        mem_heaps_init();
        k3d_cache_init();
        material_read_table();
        movemodes_load();
        anim_init();
        character_init();
        anim_load("fan_spin.mvf", nullptr);
        clutter_init();
        clutter_level_reset();
        obj_init();
        glare_tbl_load();  // entity.tbl's coronas name glare types
        personas_load();  // the bot personas name voice personas, as at the game's start-up
        entity_system_init();
        proj_init();
        wproj_level_start();
    }
    void SetUp() override
    {
        demo_level_scene::SetUp();
        if (HasFatalFailure()) return;
        timestamp_reset_clocks();
        Frametime = Frametime_unscaled = 1.0f / 60.0f;
        physics_set_gravity(15.0f);
        if (carvex_hole_get(0, nullptr, nullptr) == nullptr) carvex_hole_load();
        carvex_fx_init();
    }
    void TearDown() override
    {
        obj_destroy_level_objects(true);
        obj_shutdown();
        for (int32_t type = MEM_TYPE_ARENA_1; type <= MEM_TYPE_ARENA_3; ++type) mem_release_arena_callbacks(type);
        k3d_cache_init();
        demo_level_scene::TearDown();
    }

    // A thrower at the player start, its eye 1.6 up, looking at the point.
    entity* thrower(const vector3& look_at)
    {
        obj_create_info info;
        obj_create_info_init(&info);
        info.position = {0.0f, 0.6f, -6.0f};
        info.radius = 0.5f;
        info.physics_flags = PF_COLLIDE;
        auto* e = reinterpret_cast<entity*>(obj_create(OBJ_ENTITY, 0, -1, &info, 0, nullptr));
        if (e == nullptr) return nullptr;
        entity_ring_append(e);  // as the entity creation does, so the object frame runs its entity frame
        e->head.life = 100.0f;
        e->eye_position = {0.0f, 1.6f, -6.0f};
        vector3 d;
        vector_sub(&d, &look_at, &e->eye_position);
        matrix_from_forward(&e->eye_orientation, &d);
        return e;
    }
    // One game frame: the clock and the object frame, whose entity frame carries the throw on.
    static void frame()
    {
        timestamp_advance_clocks(16, 16);
        obj_do_frame();
    }
};

TEST_F(DemoGrenadesTest, AFragBouncesOnTheFloorAndBlowsACraterAfterItsFuse)
{
    entity* e = thrower({0.0f, 0.0f, -1.0f});
    ASSERT_NE(e, nullptr);
    grenade_set_ai_choice(e, 1);
    ASSERT_EQ(grenade_pick_for_throw(e), 0);
    object_handle frag = OBJ_HANDLE_NONE;
    int bounced_at = -1, gone_at = -1;
    for (int f = 0; f < 600 && gone_at < 0; ++f) {
        frame();
        if (frag == OBJ_HANDLE_NONE && Proj_ring_head != nullptr) frag = Proj_ring_head->head.handle;
        weapon_projectile* w = wproj_from(proj_from_handle(frag));
        if (w != nullptr && w->fuse_armed && bounced_at < 0) bounced_at = f;
        if (frag != OBJ_HANDLE_NONE && w == nullptr) gone_at = f;
    }
    ASSERT_NE(frag, OBJ_HANDLE_NONE) << "nothing left the hand";
    ASSERT_GE(bounced_at, 0) << "never touched the floor";
    ASSERT_GE(gone_at, 0) << "never went off";
    // An AI's frag goes 3 s after its first bounce: 16 ms frames.
    EXPECT_NEAR((gone_at - bounced_at) * 16, 3000, 40);
    ASSERT_EQ(carvex_fx_queue_count(), 1);
    float outer = 0.0f;
    carvex_hole_get(0, nullptr, &outer);
    EXPECT_NEAR(carvex_fx_queued(0)->scale * outer, 2.5f, 1e-4f);
}

TEST_F(DemoGrenadesTest, ASatchelThrownAtTheCratesHoldsWhereItLandsAndBlastsThem)
{
    const vector3 crate_at = {2.5f, 0.5f, -1.0f};
    clutter_object* crate = nullptr;
    for (clutter_object* c = clutter_list_first(); c != nullptr; c = clutter_list_next(c))
        if (vector_distance(&c->head.position, &crate_at) < 0.5f) crate = c;
    ASSERT_NE(crate, nullptr) << "the demo's first crate";
    const object_handle crate_handle = crate->head.handle;
    const float crate_life = crate->head.life;
    entity* e = thrower({2.5f, 0.5f, -1.0f});  // under the window pane on the way
    ASSERT_NE(e, nullptr);
    grenade_set_ai_choice(e, 0);
    ASSERT_EQ(grenade_pick_for_throw(e), 0);
    object_handle charge = OBJ_HANDLE_NONE;
    int stuck_at = -1, gone_at = -1;
    vector3 held{};
    for (int f = 0; f < 800 && gone_at < 0; ++f) {
        frame();
        if (charge == OBJ_HANDLE_NONE && Proj_ring_head != nullptr) charge = Proj_ring_head->head.handle;
        satchel_projectile* s = satchel_from(proj_from_handle(charge));
        if (s != nullptr && s->stuck && stuck_at < 0) {
            stuck_at = f;
            held = s->head.position;
        }
        if (s != nullptr && stuck_at >= 0) {
            EXPECT_NEAR(vector_distance(&s->head.position, &held), 0.0f, 1e-3f) << "it stays where it holds";
        }
        if (charge != OBJ_HANDLE_NONE && s == nullptr) gone_at = f;
    }
    ASSERT_NE(charge, OBJ_HANDLE_NONE);
    ASSERT_GE(stuck_at, 0) << "never held on";
    ASSERT_GE(gone_at, 0) << "never went off";
    EXPECT_NEAR((gone_at - stuck_at) * 16, 3600, 40);
    EXPECT_LT(vector_distance(&held, &crate_at), 3.0f) << held.x << " " << held.y << " " << held.z;
    EXPECT_EQ(carvex_fx_queue_count(), 1);
    // The blast of 500 within 5 units reached the crate.
    game_object* after = obj_from_handle(crate_handle);
    EXPECT_TRUE(after == nullptr || (after->flags & OF_DELETED) || after->life < crate_life);
}


TEST_F(DemoGrenadesTest, TheDemoFolderGivesTracersTheirThreeEffectFiles)
{
    for (int32_t size = 0; size < 3; ++size) EXPECT_TRUE(tracer_has_file(size)) << "size " << size;
}

}  // namespace
