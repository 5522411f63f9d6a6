// Entities moving through the real object frame in a kit scene with the kit's movement modes:
// walking and running on the floor, climbing a ramp more slowly, falling off a ledge and taking
// landing damage, and riding a rising lift.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/timer.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/movemode.h"
#include "objects/entity_move.h"
#include "objects/object_frame.h"
#include "objects/physics.h"
#include "scene.h"
#include "tests/core/fs_fixture.h"
#include "tools/kit/entity_table_writer.h"
#include "tools/kit/solid_builder.h"
#include "world/bbox_tree.h"
#include "world/room.h"
#include "world/solid.h"

namespace {

constexpr float DT = 1.0f / 30.0f;

struct EntityScene : fs_fixture {
    obj_scene* scene = nullptr;
    g_room* room = nullptr;
    entity_class cls{};
    float saved_frametime = Frametime;

    void SetUp() override {
        fs_fixture::SetUp();
        const std::string modes = kit_movemodes_table_text(kit_default_movemodes());
        add_loose("movemodes.tbl", std::vector<uint8_t>(modes.begin(), modes.end()));
        movemodes_load();
        scene = new obj_scene;
        room = scene->box_room({0, 0, 0}, {60, 30, 10});
        room->flags |= G_ROOM_DRAWN;
        Frametime = Frametime_unscaled = DT;
        physics_set_gravity(15.0f);
        cls.flags = ECF_WALK | ECF_HUMANOID;
        cls.max_vel = {8.0f, 8.0f};
        cls.slow_factor = {0.5f, 0.5f};
        cls.fast_factor = {1.5f, 1.5f};
        cls.life = {100.0f, 100.0f};
        std::snprintf(cls.movemode_name, sizeof cls.movemode_name, "run");
    }
    void TearDown() override {
        delete scene;
        Frametime = Frametime_unscaled = saved_frametime;
        fs_fixture::TearDown();
    }

    // A walker standing at the point, moving along +x.
    entity* walker(const vector3& feet) {
        const vector3 at = {feet.x, feet.y + 0.55f, feet.z};
        auto* e = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, at, 0.5f, PF_COLLIDE_WORLD, 10.0f, room));
        e->cls = &cls;
        e->class_index = -1;
        e->speed_factor = 1.0f;
        e->mode = movemode_from_index(MM_RUN);
        entity_set_speed_mode(e, SPEED_NORMAL);
        e->ground_material = -1;
        e->ground_object = OBJ_HANDLE_NONE;
        e->min_eye_angles = {-1, -1, -1};
        e->max_eye_angles = {1, 1, 1};
        matrix_identity(&e->eye_orientation);
        e->move_input = {1, 0, 0};
        // Driven by its input like a player's body: no AI thinks for it and clears the input.
        e->head.flags |= OF_PLAYER;
        return e;
    }
    static void frames(int n) {
        for (int i = 0; i < n; ++i) obj_do_frame();
    }
};

}  // namespace

TEST_F(EntityScene, WalksAndRunsOnTheFloor) {
    entity* walk = walker({2, 0, 3});
    entity* run = walker({2, 0, 7});
    entity_set_speed_mode(run, SPEED_FAST);
    frames(60);
    // Two seconds toward 8 and 12 units a second, each reaching 95 % of its speed in the response
    // time (1 and 1.5 s): v_max (t - τ (1 - e^(-t/τ))) with τ = response / -ln 0.05.
    auto distance = [](float top, float response) {
        const float tau = response / 2.9957323f;
        return top * (2.0f - tau * (1.0f - std::exp(-2.0f / tau)));
    };
    const float walked = walk->head.position.x - 2, ran = run->head.position.x - 2;
    EXPECT_NEAR(walked, distance(8.0f, 1.0f), 0.02f * walked);
    EXPECT_NEAR(ran, distance(12.0f, 1.5f), 0.02f * ran);
    for (entity* e : {walk, run}) {
        EXPECT_NEAR(e->head.position.y, 0.55f, 0.02f);
        EXPECT_NEAR(e->head.position.z, e == walk ? 3.0f : 7.0f, 1e-3f);
        EXPECT_EQ(entity_movemode(e), MM_RUN);
        EXPECT_FLOAT_EQ(e->head.life, 100.0f);
    }
}

TEST_F(EntityScene, ClimbsARampMoreSlowly) {
    // A 30° ramp rising along +x from x = 20, the full width of the room.
    const float rise = std::tan(0.5235988f);
    const vector3 ramp[4] = {{20, 0, 0.1f}, {20, 0, 9.9f}, {40, 20 * rise, 9.9f}, {40, 20 * rise, 0.1f}};
    const vector3 above = {30, 10 * rise + 3, 5};
    kit_solid_face(scene->level, room, ramp, 4, &above);
    g_solid_update_box(scene->level);
    g_room_build_bbox_tree(room);

    entity* flat = walker({2, 0, 5});
    entity* climber = walker({22, 2 * rise + 0.5f / std::cos(0.5235988f) - 0.5f, 5});
    const vector3 start = climber->head.position;
    frames(60);
    const float flat_run = flat->head.position.x - 2, climbed = climber->head.position.x - start.x;
    EXPECT_GT(climbed, 0.5f * flat_run);
    EXPECT_LT(climbed, 0.85f * flat_run);
    // It stays on the ramp's surface.
    const float surface = (climber->head.position.x - 20) * rise + 0.5f / std::cos(0.5235988f);
    EXPECT_NEAR(climber->head.position.y, surface, 0.15f);
    EXPECT_EQ(entity_movemode(climber), MM_RUN);
}

TEST_F(EntityScene, FallsOffALedgeAndTakesLandingDamage) {
    // A block 15 high; the walker starts on top of it, near its edge.
    scene->wall(room, {0.5f, 0, 0.5f}, {10, 15, 9.5f});
    entity* e = walker({8, 15, 5});
    bool fell = false;
    for (int i = 0; i < 150 && !(fell && entity_movemode(e) == MM_RUN); ++i) {
        obj_do_frame();
        fell = fell || entity_is_falling(e);
    }
    EXPECT_TRUE(fell);
    EXPECT_EQ(entity_movemode(e), MM_RUN);
    EXPECT_NEAR(e->head.position.y, 0.55f, 0.05f);
    // About √(2 g 15) = 21 units a second at the floor: (21 - 15)² for a falling humanoid.
    EXPECT_LT(e->head.life, 100.0f - 20.0f);
    EXPECT_GT(e->head.life, 100.0f - 60.0f);
}

TEST_F(EntityScene, RidesARisingLift) {
    mover_object* mover = nullptr;
    const vector3 step = {0, 2.0f * DT, 0};  // 2 units a second
    mover_brush_object* lift = scene->lift(9, {30, 0.5f, 5}, {2, 0.5f, 2}, step, DT, &mover);
    ASSERT_TRUE(lift && mover);
    entity* e = walker({30, 1.0f, 5});
    e->move_input = {0, 0, 0};
    game_object* m = &mover->head;
    for (int i = 0; i < 30; ++i) {
        // The mover's own frame: where it is going this frame.
        m->position = m->physics.position;
        m->physics.position.y += step.y;
        m->flags |= OF_MOVED;
        obj_do_frame();
    }
    // The lift rose by 2 in that second; its rider stands on its top.
    EXPECT_NEAR(lift->head.position.y, 0.5f + 2.0f, 0.1f);
    EXPECT_NEAR(e->head.position.y, lift->head.position.y + 0.5f + 0.55f, 0.15f);
    EXPECT_EQ(e->ground_object, lift->head.handle);
    EXPECT_TRUE(e->head.physics.flags & PF_ON_OBJECT);
    EXPECT_EQ(entity_movemode(e), MM_RUN);
}
