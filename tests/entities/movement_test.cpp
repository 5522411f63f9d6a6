// Mode switches, jumping (with the mid-air rule), crouching and standing up under a ceiling,
// leaning and the stance box, on pooled entities in a small box room.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/timer.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/movemode.h"
#include "gameplay/game_table.h"
#include "tools/kit/game_table_writer.h"
#include "gameplay/gameplay.h"
#include "world/level_region.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "objects/scene.h"
#include "player_weapons/player.h"
#include "tests/core/fs_fixture.h"
#include "tools/kit/entity_table_writer.h"

namespace {

struct Movement : fs_fixture {
    obj_scene* scene = nullptr;
    g_room* room = nullptr;
    entity_class cls{};
    player player_tag{};  // a player record the body is owned by

    void SetUp() override
    {
        fs_fixture::SetUp();
        std::string text = kit_movemodes_table_text(kit_default_movemodes());
        add_loose("movemodes.tbl", std::vector<uint8_t>(text.begin(), text.end()));
        movemodes_load();
        scene = new obj_scene;
        // Floor at 0, ceiling at 2.
        room = scene->box_room({-10, 0, -10}, {10, 2, 10});
        cls.flags = ECF_WALK | ECF_CROUCH | ECF_SWIM | ECF_HUMANOID;
        cls.max_vel = {5.0f, 5.0f};
        cls.slow_factor = cls.fast_factor = {1.0f, 1.0f};
        std::snprintf(cls.movemode_name, sizeof cls.movemode_name, "run");
        cls.box_min = {0.3f, 0.0f, 0.3f};
        cls.box_max = {0.3f, 1.8f, 0.3f};
        cls.sphere_count = 2;
        cls.spheres[0] = {{0, 0.5f, 0}, 0.5f, 1, -1, 0};
        cls.spheres[1] = {{0, 1.3f, 0}, 0.4f, 1, -1, 1};
        cls.crouch_sphere_count = 2;
        cls.crouch_spheres[0] = {{0, 0.5f, 0}, 0.5f, 1, -1, 0};
        cls.crouch_spheres[1] = {{0, 0.8f, 0}, 0.3f, 1, -1, 1};
        timestamp_reset_clocks();
        Game_time_ms = 0;
    }
    void TearDown() override
    {
        delete scene;
        fs_fixture::TearDown();
    }

    entity* make(const vector3& at, float radius = 0.4f)
    {
        auto* e = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, at, radius, PF_COLLIDE | PF_COLLIDE_WORLD, 80.0f, room));
        e->cls = &cls;
        e->speed_factor = 1.0f;
        e->max_speed = 5.0f;
        entity_set_movemode(e, MM_RUN);
        return e;
    }
    void make_player(entity* e)
    {
        e->head.flags |= OF_PLAYER;
        e->owner = &player_tag;
    }
};

TEST_F(Movement, ModeSwitchesSetModeSpeedAndFlags)
{
    entity* e = make({0, 0.6f, 0});
    e->head.physics.flags |= PF_LAUNCHED;
    entity_enter_run(e, true);
    EXPECT_EQ(entity_movemode(e), MM_RUN);
    EXPECT_TRUE(entity_is_crouching(e));
    EXPECT_EQ(e->speed_mode, SPEED_NORMAL);  // launched forces normal
    EXPECT_EQ(e->head.physics.flags & PF_LAUNCHED, 0u);

    entity_start_falling(e, false);
    EXPECT_TRUE(entity_is_falling(e));
    EXPECT_NE(e->head.physics.flags & PF_GRAVITY, 0u);

    // A falling entity cannot stand up, so it swims crouched, slowly.
    entity_enter_swim(e);
    EXPECT_EQ(entity_movemode(e), MM_SWIM);
    EXPECT_TRUE(entity_is_swimming(e));
    EXPECT_TRUE(entity_is_crouching(e));
    EXPECT_EQ(e->speed_mode, SPEED_SLOW);

    // Back to the class mode: stands up first, normal speed.
    entity_reset_movemode(e);
    EXPECT_EQ(entity_movemode(e), MM_RUN);
    EXPECT_FALSE(entity_is_crouching(e));
    EXPECT_EQ(e->speed_mode, SPEED_NORMAL);
    EXPECT_FLOAT_EQ(e->max_speed, 5.0f);

    // Free look: no gravity, and out of a ground mode it rises at the jump speed.
    entity_enter_freelook(e);
    EXPECT_EQ(entity_movemode(e), MM_FREELOOKCAM);
    EXPECT_EQ(e->head.physics.flags & PF_GRAVITY, 0u);
    EXPECT_FLOAT_EQ(e->head.physics.velocity.y, entity_jump_speed(e));

    // A class without "walk" only changes its speed mode.
    cls.flags &= ~ECF_WALK;
    entity_set_movemode(e, MM_FALL);
    entity_enter_run(e, false);
    EXPECT_EQ(entity_movemode(e), MM_FALL);
    EXPECT_EQ(e->speed_mode, SPEED_SLOW);
}

TEST_F(Movement, JumpFromTheGroundAndTheMidAirRule)
{
    // The kit's game.tbl: the highest jump 1.2.
    gameplay_load_table_text(kit_game_table_text(kit_game_table_defaults()).c_str());
    entity* e = make({0, 0.6f, 0});
    const float v = std::sqrt(2.0f * physics_get_gravity() * game_tbl_max_entity_jump_height());
    e->head.physics.velocity = {0, -1.0f, 0};
    vector3 dir{1, 0, 0};
    ASSERT_TRUE(entity_jump(e, &dir));
    EXPECT_FLOAT_EQ(e->head.physics.velocity.y, v - 1.0f);  // a downward speed is added
    EXPECT_FLOAT_EQ(e->head.physics.velocity.x, 5.0f);
    EXPECT_NE(e->entity_flags & EF_JUMPED, 0u);
    EXPECT_TRUE(entity_is_falling(e));
    // A non-player in the air cannot jump; nor can a crouching one on the ground.
    EXPECT_FALSE(entity_jump(e, nullptr));
    entity_set_movemode(e, MM_RUN);
    e->entity_flags |= EF_CROUCHING;
    EXPECT_FALSE(entity_jump(e, nullptr));
    e->entity_flags &= ~EF_CROUCHING;
    // Under water the jump is refused; at the surface it is stronger.
    entity_set_movemode(e, MM_SWIM);
    e->entity_flags |= EF_EYE_UNDER_LIQUID;
    EXPECT_FALSE(entity_jump(e, nullptr));
    e->entity_flags &= ~EF_EYE_UNDER_LIQUID;
    e->head.physics.velocity = {0, 0, 0};
    ASSERT_TRUE(entity_jump(e, nullptr));
    EXPECT_FLOAT_EQ(e->head.physics.velocity.y, v * 1.25f);

    // A player that left a ledge and fell 10 units in 3 s may jump again in the air.
    entity* p = make({3, 1.0f, 0});
    make_player(p);
    p->max_speed = 5.0f;
    Game_time_ms = 1000;
    p->head.position.y = 11.0f;
    entity_start_falling(p, false);
    p->head.position.y = 1.0f;
    Game_time_ms = 2500;  // 1.5 s: too soon
    EXPECT_FALSE(entity_jump(p, nullptr));
    Game_time_ms = 4000;  // 3 s: 0.8 x 5 x 3 = 12 > 10
    EXPECT_TRUE(entity_jump(p, nullptr));
    EXPECT_FLOAT_EQ(p->fall_start_time, 4.0f);
    EXPECT_FLOAT_EQ(entity_latest_move_time(p), 4.0f);
    // A slower player (0.8 x 4 x 3 = 9.6 < 10) may not.
    entity* slow = make({-3, 1.0f, 0});
    make_player(slow);
    slow->max_speed = 4.0f;
    Game_time_ms = 10000;
    slow->head.position.y = 11.0f;
    entity_start_falling(slow, false);
    slow->head.position.y = 1.0f;
    Game_time_ms = 13000;
    EXPECT_FALSE(entity_jump(slow, nullptr));
}

TEST_F(Movement, StandUpNeedsHeadroomAboveTheBody)
{
    // The body's top is at 1.6 in a 2-unit room: 0.55 more does not fit.
    entity* low = make({0, 1.2f, 0}, 0.4f);
    entity_crouch(low);
    EXPECT_TRUE(entity_is_crouching(low));
    EXPECT_FALSE(entity_stand_up(low));
    EXPECT_TRUE(entity_is_crouching(low));
    // With its top at 0.9 there is room.
    entity* free = make({4, 0.5f, 0}, 0.4f);
    entity_crouch(free);
    EXPECT_TRUE(entity_stand_up(free));
    EXPECT_FALSE(entity_is_crouching(free));
    // Flinching or falling: no.
    entity_crouch(free);
    free->entity_flags2 |= EF2_FLINCHING;
    EXPECT_FALSE(entity_stand_up(free));
    free->entity_flags2 = 0;
    entity_set_movemode(free, MM_FALL);
    EXPECT_FALSE(entity_stand_up(free));
}

TEST_F(Movement, StanceBoxFollowsLeanCrouchAndSpheres)
{
    entity* e = make({2, 0.5f, 1});
    struct stance_case {
        const char* what;
        void (*set)(entity*);
        vector3 min, max;
    };
    const stance_case cases[] = {
        {"standing", [](entity*) {}, {1.7f, 0.5f, 0.7f}, {2.3f, 0.5f + 1.7f, 1.3f}},
        {"lean left", [](entity* x) { entity_set_lean_left(x); }, {0.95f, 0.5f, 0.7f}, {1.55f, 0.5f, 1.3f}},
        {"lean right", [](entity* x) { entity_set_lean_right(x); }, {2.45f, 0.5f, 0.7f}, {3.05f, 0.5f, 1.3f}},
        {"crouch", [](entity* x) { entity_crouch(x); }, {1.7f, 0.5f, 0.7f}, {2.3f, 0.5f + 1.1f, 1.3f}},
        {"protection lost", [](entity* x) { x->entity_flags4 |= EF4_PROTECTION_LOST; },
         {1.7f, 0.5f, 0.7f}, {2.3f, 0.5f + 1.8f - 0.36f, 1.3f}},
    };
    for (const stance_case& k : cases) {
        SCOPED_TRACE(k.what);
        e->entity_flags = e->entity_flags2 = e->entity_flags4 = 0;
        k.set(e);
        vector3 mn, mx;
        entity_stance_box(e, &mn, &mx);
        EXPECT_NEAR(mn.x, k.min.x, 1e-5f);
        EXPECT_NEAR(mn.y, k.min.y, 1e-5f);
        EXPECT_NEAR(mn.z, k.min.z, 1e-5f);
        EXPECT_NEAR(mx.x, k.max.x, 1e-5f);
        EXPECT_NEAR(mx.z, k.max.z, 1e-5f);
        // Leaning sets have no spheres here: their top is the reference height.
        EXPECT_NEAR(mx.y, k.max.y, 1e-5f);
    }
    e->entity_flags2 = 0;
    EXPECT_TRUE(entity_is_leaning_left(e) == false);
    vector3 request{0, 0, 0};
    e->ai_move_request = request;
    vector3 dir{3, 0, 4};
    entity_add_move(e, &dir, 2.0f);
    EXPECT_NEAR(e->ai_move_request.x, 1.2f, 1e-5f);
    EXPECT_NEAR(e->ai_move_request.z, 1.6f, 1e-5f);
}

}  // namespace

namespace {

// Landing: the carried velocity joins the body's, the mode follows the AI mode and the stance,
// and a launched body keeps falling while a push region still holds it.
TEST_F(Movement, LandingPicksTheModeAndCarriesTheGroundVelocity)
{
    struct landing {
        const char* what;
        int32_t ai_mode;
        uint32_t flags;
        bool launched;
        int32_t mode_after;
        bool crouched_after;
    };
    const landing cases[] = {
        {"a plain landing takes the class mode", 0, 0, false, MM_SWIM, false},
        {"a crouched body lands crouched and running", 0, EF_CROUCHING, false, MM_RUN, true},
        {"on waypoints it runs", AI_MODE_FOLLOW_WAYPOINTS, 0, false, MM_RUN, false},
        {"on waypoints with the mark it takes the class mode", AI_MODE_FOLLOW_WAYPOINTS, EF_WAYPOINT_CLASS_MODE,
         false, MM_SWIM, false},
        {"a launched body stops its climb", 0, 0, true, MM_SWIM, false},
    };
    // A class mode other than run tells the class mode from the run mode.
    std::snprintf(cls.movemode_name, sizeof cls.movemode_name, "swim");
    for (const landing& c : cases) {
        SCOPED_TRACE(c.what);
        entity* e = make({0, 1.0f, 0});
        entity_set_movemode(e, MM_FALL);
        e->ai_mode = c.ai_mode;
        e->entity_flags |= c.flags;
        e->head.physics.velocity = {1.0f, c.launched ? 3.0f : -2.0f, 0.0f};
        if (c.launched) e->head.physics.flags |= PF_LAUNCHED;
        e->ground_velocity = {0.5f, 0.0f, 0.25f};
        e->head.physics.contact.hit_velocity = {0.5f, 0.0f, 0.0f};
        entity_land(e);
        EXPECT_EQ(entity_movemode(e), c.mode_after);
        EXPECT_EQ(entity_is_crouching(e), c.crouched_after);
        EXPECT_FLOAT_EQ(e->head.physics.velocity.x, 1.0f);   // + 0.5 - 0.5
        EXPECT_FLOAT_EQ(e->head.physics.velocity.z, 0.25f);
        if (c.launched) {
            EXPECT_FLOAT_EQ(e->head.physics.velocity.y, 0.0f);
            EXPECT_EQ(e->head.physics.flags & PF_LAUNCHED, 0u);
        }
        obj_destroy(&e->head);
    }
}

TEST_F(Movement, LandingClearsTheDueLandingSound)
{
    entity* e = make({0, 1.0f, 0});
    entity_set_movemode(e, MM_FALL);
    e->entity_flags2 |= EF2_LANDING_SOUND;
    e->head.physics.velocity = {0, -3.0f, 0};
    entity_land(e);
    EXPECT_EQ(e->entity_flags2 & EF2_LANDING_SOUND, 0u);
}

}  // namespace

namespace {

TEST_F(Movement, ALaunchedBodyInsideAPushRegionDoesNotLand)
{
    entity* e = make({0, 1.0f, 0});
    entity_set_movemode(e, MM_FALL);
    e->head.physics.flags |= PF_LAUNCHED;
    e->head.physics.velocity = {0, 2.0f, 0};
    Level_regions[0] = push_region(0x1, {0, 1.0f, 0}, {0, 1, 0}, 4.0f, 10.0f);
    Level_region_count = 1;
    entity_land(e);
    level_regions_reset();
    EXPECT_EQ(entity_movemode(e), MM_FALL);
    EXPECT_NE(e->head.physics.flags & PF_LAUNCHED, 0u);
    EXPECT_FLOAT_EQ(e->head.physics.velocity.y, 2.0f);
}

}  // namespace
