// The demo level's guards: the kit-built demo folder is mounted as the platform start mounts it,
// the start-up tables of the entities are read, and demo.zql is read by the level reader, whose
// entity section creates the guards through the entity module. No path of zq2 loads a level
// before the game flow exists, so the test process does what that flow will do, then runs the
// object frame over them.
#include "demo_level_scene.h"
#include "tests/support/level_modules.h"

#include "core/memory.h"
#include "core/timer.h"
#include "entities/ai.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/movemode.h"
#include "models/animation.h"
#include "models/character.h"
#include "models/static_mesh.h"
#include "objects/object_frame.h"
#include "objects/object_pool.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "world/fast_renderer.h"
#include "world/light.h"
#include "world/material.h"
#include "world/portal.h"
#include "world/room.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace e2e;

struct DemoGuardsTest : demo_level_scene {
    DemoGuardsTest() : demo_level_scene("guards") {}

    // The modules whose records the level's entity section names.
    void before_level() override
    {
        level_modules_start(false);
    }

    void TearDown() override
    {
        obj_shutdown();
        for (int32_t type = MEM_TYPE_ARENA_1; type <= MEM_TYPE_ARENA_3; ++type) mem_release_arena_callbacks(type);
        k3d_cache_init();
        demo_level_scene::TearDown();
    }

    // The hall from the player start, looking north, with each guard's character drawn where
    // it stands (the game's entity drawing pass is still to come).
    void draw(const std::vector<entity*>& guards)
    {
        matrix3 orient;
        matrix_identity(&orient);
        begin_frame(orient, {0.0f, 1.6f, -6.0f});
        portal_traverse(Level_state.static_solid, nullptr, 0);
        fast_renderer_draw(0);
        mesh_render_params params;
        mesh_render_params_init(&params);
        params.flags = MESH_RENDER_LIGHT_RIG;
        params.rig_color[0] = params.rig_color[1] = params.rig_color[2] = 255;
        mesh_queue_begin();
        for (entity* e : guards)
            character_instance_queue_render(e->head.character, &e->head.position, &e->head.orientation, &params);
        mesh_queue_draw();
        end_frame("ZQ2_DEMO_GUARDS_DUMP");
    }

    // The level's guards (the side room's turret is no guard).
    static std::vector<entity*> guards()
    {
        std::vector<entity*> out;
        for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e))
            if (std::strcmp(e->cls->name, "guard") == 0) out.push_back(e);
        return out;
    }
};

}  // namespace

TEST_F(DemoGuardsTest, TheLevelCreatesItsThreeGuardsStandingOnTheFloor)
{
    std::vector<entity*> g = guards();
    ASSERT_EQ(g.size(), 4u);   // the gallery's unarmed one comes last
    const char* names[3] = {"guard_hall", "guard_store", "guard_side"};
    const float z[3] = {5.0f, 24.0f, 0.0f};
    const vector3 facing[3] = {{0, 0, -1}, {0, 0, -1}, {1, 0, 0}};  // headings 180, 180, 90
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        entity* e = g[i];
        EXPECT_STREQ(e->name, names[i]);
        EXPECT_EQ(e->head.uid, 3000 + i);
        EXPECT_EQ(entity_from_uid(3000 + i), e);
        EXPECT_STREQ(e->cls->name, "guard");
        EXPECT_TRUE(entity_is_humanoid(e));
        ASSERT_NE(e->head.character, nullptr);
        ASSERT_NE(e->head.room, nullptr);
        EXPECT_EQ(e->head.physics.sphere_count, 3);
        EXPECT_FLOAT_EQ(e->head.life, 100.0f);
        EXPECT_EQ(entity_movemode(e), MM_RUN);
        // Facing its heading, snapped onto the floor at y = 0.
        EXPECT_NEAR(e->head.orientation.forward.x, facing[i].x, 1e-4f);
        EXPECT_NEAR(e->head.orientation.forward.z, facing[i].z, 1e-4f);
        EXPECT_NEAR(e->head.position.y, 1.0f, 0.02f);
        EXPECT_NEAR(e->head.position.z, z[i], 1e-4f);
    }
    // The kit humanoid in two levels of detail, its class shapes from the stances of the demo's
    // skeleton.
    EXPECT_EQ(g[0]->head.character->base->lod_count, 2);
    const entity_class& c = *g[0]->cls;
    EXPECT_EQ(c.crouch_sphere_count, 3);
    EXPECT_NEAR(c.crouch_drop, 0.4f, 1e-3f);
    EXPECT_EQ(c.lean_left_sphere_count, 3);
    // A gun point in either hand, as the player's body (the same humanoid) needs.
    EXPECT_EQ(c.weapon_point_count, 2);
}

TEST_F(DemoGuardsTest, ThePlayersBodyTakesTheGuardsShapeFromItsTable)
{
    vector3 at = {0.0f, 1.5f, -6.0f};
    matrix3 m;
    matrix_identity(&m);
    entity* body = entity_create(entity_class_lookup("burke"), "player", OBJ_HANDLE_NONE, &at, &m, nullptr,
                                 ENTITY_CREATE_PLAYER, nullptr);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->head.character, nullptr);
    ASSERT_EQ(body->head.physics.sphere_count, 3);
    EXPECT_FLOAT_EQ(body->head.physics.spheres[2].radius, 0.22f);
    // On the floor of the hall as the guards are.
    EXPECT_NEAR(body->head.position.y, 1.0f, 0.02f);
}

TEST_F(DemoGuardsTest, GuardsStayOnTheFloorWhileTheObjectFrameRuns)
{
    std::vector<entity*> g = guards();
    ASSERT_EQ(g.size(), 4u);
    vector3 start[3] = {g[0]->head.position, g[1]->head.position, g[2]->head.position};
    Frametime = 1.0f / 60.0f;
    for (int frame = 0; frame < 120; ++frame) {
        timestamp_advance_clocks(16, 16);
        obj_do_frame();
    }
    // The first two keep their posts; the side room's guard walks its patrol, on the floor too.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(entity_from_uid(3000 + i), g[i]);
        EXPECT_NEAR(g[i]->head.position.y, start[i].y, 0.05f);
        if (i < 2) {
            EXPECT_NEAR(g[i]->head.position.x, start[i].x, 0.05f);
            EXPECT_NEAR(g[i]->head.position.z, start[i].z, 0.05f);
        }
        // The entity frame keeps the eye at the standing offset above the body.
        EXPECT_NEAR(g[i]->eye_position.y - g[i]->head.position.y, 0.679797f, 1e-3f);
    }
}

TEST_F(DemoGuardsTest, TheHallGuardShowsItsUniformAgainstTheWall)
{
    std::vector<entity*> g = guards();
    ASSERT_EQ(g.size(), 4u);
    draw(g);
    // The torso of the hall guard, five units ahead: the uniform's olive green, where the red
    // north wall shows beside it.
    const vector3& p = g[0]->head.position;
    rgb chest = at({p.x, p.y + 0.3f, p.z - 0.2f});
    EXPECT_TRUE(chest.g > chest.b && chest.g + 10 > chest.r && !reddish(chest)) << text(chest);
    rgb beside = at({p.x + 1.5f, p.y + 0.3f, 7.99f});
    EXPECT_TRUE(reddish(beside)) << text(beside);
}

TEST_F(DemoGuardsTest, TheLevelReaderPutsEachEntityIntoItsDefaultMode)
{
    // Before any think: the reader itself set the defaults and reset each entity into them.
    const struct {
        const char* name;
        int32_t mode;
    } rows[] = {{"guard_hall", AI_WAIT}, {"guard_store", AI_WAIT}, {"turret_side", AI_WAIT}, {"cam_hall", AI_CAMERA}};
    for (const auto& r : rows) {
        entity* e = nullptr;
        for (entity* f = entity_ring_first(); f != nullptr; f = entity_ring_next(f))
            if (std::strcmp(f->name, r.name) == 0) e = f;
        ASSERT_NE(e, nullptr) << r.name;
        EXPECT_EQ(e->ai_default_mode, r.mode) << r.name;
        EXPECT_EQ(e->ai_mode, r.mode) << r.name;
    }
    // The patrol starts its path, or waits to retry it.
    entity* patrol = nullptr;
    for (entity* f = entity_ring_first(); f != nullptr; f = entity_ring_next(f))
        if (std::strcmp(f->name, "guard_side") == 0) patrol = f;
    ASSERT_NE(patrol, nullptr);
    EXPECT_EQ(patrol->ai_default_mode, AI_WAYPOINTS);
    EXPECT_TRUE(patrol->ai_mode == AI_WAYPOINTS || (patrol->ai_flags & AIF_RETRY_NAMED_PATH)) << patrol->ai_mode;
}
