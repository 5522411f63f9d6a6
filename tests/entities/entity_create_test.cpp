// Entity creation and destruction on the kit's humanoid and a small static mesh, in a closed
// room: what a new entity takes from its class and model, the edge cases of life, orientation
// and the player's body, the prop point and shape rules, and what destruction and the level
// start undo.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/fatal_error.h"
#include "core/timer.h"
#include "entities/ai.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/movemode.h"
#include "models/animation.h"
#include "models/character.h"
#include "objects/object_pool.h"
#include "objects/scene.h"
#include "tests/models/models_fixture.h"
#include "tools/kit/entity_table_writer.h"
#include "tools/kit/humanoid_writer.h"

namespace {

constexpr float FLOOR_Y = 0.0f;

kit_entity_class humanoid_class(const std::string& name, const std::string& mesh = "guard")
{
    kit_entity_class c;
    c.name = name;
    c.mesh = mesh + ".zqc";
    c.skeleton = "humanoid";
    c.flags = {"walk", "crouch", "holds_weapons", "sentient", "humanoid", "collide_player", "collide_entity"};
    c.default_gun = "glock";
    c.max_vel = 4.0f;
    c.acceleration = 20.0f;
    c.mass = 80.0f;
    return c;
}

// A static mesh with numbered muzzles, three seats and a corona point but no corona entry.
kit_mesh gadget_mesh()
{
    kit_mesh m = kit_two_by_two();
    m.tags = {{"muzzle_1", -1, {0, 1, 1}},    {"muzzle_2", -1, {0, 1, 2}},    {"interface_1", -1, {1, 0, 0}},
              {"interface_2", -1, {-1, 0, 0}}, {"interface_3", -1, {0, 0, 1}}, {"corona_1", -1, {0, 2, 0}}};
    return m;
}

struct EntityCreate : mesh_fixture {
    obj_scene* scene = nullptr;
    g_room* room = nullptr;

    void SetUp() override
    {
        mesh_fixture::SetUp();
        std::string modes = kit_movemodes_table_text(kit_default_movemodes());
        add_loose("movemodes.tbl", std::vector<uint8_t>(modes.begin(), modes.end()));
        movemodes_load();
        kit_humanoid h = kit_humanoid_make();
        add_character("guard", h.mesh);
        // The same body without its weapon point, and one whose two spine bones are siblings.
        kit_mesh bare = h.mesh;
        std::erase_if(bare.tags, [](const kit_mesh_tag& t) { return t.name == "primary_weapon_1"; });
        add_character("bare", bare);
        kit_mesh siblings = h.mesh;
        siblings.bones[2].parent = 0;
        add_character("siblings", siblings);
        for (const auto& [name, anim] : h.anims) add_loose(name + ".zqa", kit_anim_bytes(anim));
        std::string skeletons = kit_skeleton_table_text({h.skeleton});
        add_loose("skeleton.tbl", std::vector<uint8_t>(skeletons.begin(), skeletons.end()));
        add_loose("gadget.zqm", kit_mesh_bytes(gadget_mesh()));
        anim_init();
        character_init();
        scene = new obj_scene;
        room = scene->box_room({-20, FLOOR_Y, -20}, {20, 6, 20});
        entity_ring_reset();
    }
    void TearDown() override
    {
        delete scene;
        mesh_fixture::TearDown();
    }
    void add_character(const std::string& name, const kit_mesh& mesh)
    {
        add_loose(name + ".zqc", kit_mesh_bytes(mesh));
    }
    void load(const std::vector<kit_entity_class>& classes)
    {
        std::string text = kit_entity_table_text(classes);
        add_loose("entity.tbl", std::vector<uint8_t>(text.begin(), text.end()));
        entity_classes_load();
    }
    entity* create(int32_t class_index, vector3 at = {0, 1.5f, 0}, int32_t flags = 0,
                   const matrix3* orientation = nullptr)
    {
        matrix3 m;
        matrix_identity(&m);
        return entity_create(class_index, "somebody", OBJ_HANDLE_NONE, &at, orientation ? orientation : &m, nullptr,
                             flags, nullptr);
    }
};

TEST_F(EntityCreate, HumanoidTakesItsClassModelAndAiDefaults)
{
    load({humanoid_class("guard")});
    entity* e = create(0);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->head.character, nullptr);
    const entity_class& c = Entity_classes[0];
    EXPECT_EQ(e->cls, &c);
    EXPECT_STREQ(e->name, "somebody");
    EXPECT_EQ(entity_ring_first(), e);
    EXPECT_FLOAT_EQ(e->head.life, 100.0f);
    EXPECT_FLOAT_EQ(e->max_life[0], 100.0f);
    EXPECT_FLOAT_EQ(e->max_life[1], 100.0f);
    EXPECT_EQ(e->head.flags & OF_INVULNERABLE, 0u);
    EXPECT_EQ(e->root_bone, 0);
    EXPECT_GE(e->mouth_prop_point, 0);
    EXPECT_EQ(entity_movemode(e), MM_RUN);
    EXPECT_EQ(e->speed_mode, SPEED_NORMAL);
    EXPECT_FLOAT_EQ(e->max_speed, 4.0f);
    // Drag from the acceleration: 20 x 80 / 4.
    EXPECT_FLOAT_EQ(e->head.physics.drag, 400.0f);
    EXPECT_EQ(e->ai_default_mode, AI_MODE_WAIT);
    EXPECT_EQ(e->ai_target, OBJ_HANDLE_NONE);
    EXPECT_FLOAT_EQ(e->ai.nav_height, 2.0f);
    EXPECT_FLOAT_EQ(e->ai.nav_radius, 0.5f);
    EXPECT_NE(e->ai.idle_timer.value, -1);
    EXPECT_EQ(e->network_id, -1);
    EXPECT_EQ(e->ground_object, OBJ_HANDLE_NONE);
    EXPECT_EQ(e->body_colour[0], 200);
    // An AI body outside multiplayer waits outside the collision set until it should simulate.
    EXPECT_FALSE(obj_is_collidable(&e->head));
    // Snapped onto the floor: the legs sphere (0.55 below the origin, radius 0.4) rests on it.
    EXPECT_NEAR(e->head.position.y, FLOOR_Y + 0.95f + 0.05f, 0.02f);
    // The eye goes down with the snap: it stays at the humanoid's standing offset.
    EXPECT_NEAR(e->eye_position.y, e->head.position.y + 0.679797f, 1e-4f);

    // Prop points, once per class.
    EXPECT_NE(c.shape_state & ECS_PROP_POINTS, 0);
    EXPECT_GE(c.eye_prop_point, 0);
    EXPECT_EQ(c.weapon_point_count, 1);
    EXPECT_EQ(c.head_bone, 3);
    EXPECT_EQ(c.lower_spine_bone, 1);
    EXPECT_EQ(c.upper_spine_bone, 2);
    EXPECT_GE(c.body_prop_points[0], 0);  // "Head"
    EXPECT_EQ(c.body_prop_points[4], -1);  // no "Goggles"
    // Shapes: the model's spheres, kept to their heights, in the body too.
    ASSERT_EQ(c.sphere_count, 3);
    ASSERT_EQ(e->head.physics.sphere_count, 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(c.spheres[i].centre.x, 0.0f);
        EXPECT_FLOAT_EQ(c.spheres[i].spring, -1.0f);
        EXPECT_EQ(c.spheres[i].model_sphere, i);
    }
    EXPECT_NEAR(c.spheres[1].centre.y, 0.05f, 1e-4f);
    // Crouching lowers the torso and the skull by 0.4; the legs stay.
    ASSERT_EQ(c.crouch_sphere_count, 3);
    EXPECT_NEAR(c.crouch_spheres[0].centre.y, -0.55f, 1e-4f);
    EXPECT_NEAR(c.crouch_drop, 0.4f, 1e-3f);
    // The lean poses give spheres and eye offsets to the side they lean to.
    EXPECT_EQ(c.lean_left_sphere_count, 3);
    EXPECT_EQ(c.lean_right_sphere_count, 3);
    EXPECT_LT(c.eye_offsets[2].x, -0.1f);
    EXPECT_GT(c.eye_offsets[3].x, 0.1f);
}

TEST_F(EntityCreate, LateralPathOffsetsTakeTurnsAndTheRingKeepsOrder)
{
    load({humanoid_class("guard")});
    const float expected[3] = {0.0f, 0.5f, -0.5f};
    int32_t first = entity_creation_count() % 3;
    entity* made[3];
    for (int32_t i = 0; i < 3; ++i) {
        made[i] = create(0, {static_cast<float>(i * 3), 1.5f, 0});
        ASSERT_NE(made[i], nullptr);
        EXPECT_FLOAT_EQ(made[i]->ai.path_offset, expected[(first + i) % 3]);
    }
    EXPECT_EQ(entity_ring_first(), made[0]);
    EXPECT_EQ(entity_ring_next(made[0]), made[1]);
    obj_destroy(&made[1]->head);
    EXPECT_EQ(entity_ring_next(made[0]), made[2]);
    EXPECT_EQ(entity_ring_next(made[2]), nullptr);
}

TEST_F(EntityCreate, NegativeClassLifeMakesAnInvulnerableHundred)
{
    kit_entity_class c = humanoid_class("ghost");
    c.life = -1.0f;
    load({c});
    entity* e = create(0);
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e->head.life, 100.0f);
    EXPECT_NE(e->head.flags & OF_INVULNERABLE, 0u);
}

TEST_F(EntityCreate, OrientationStandsUprightAndOrthonormal)
{
    load({humanoid_class("guard")});
    // Looking straight up, and a tilted look: both stand upright.
    matrix3 up_look = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    matrix3 tilted;
    matrix_from_angles(&tilted, 0.6f, 0.3f, 1.0f);
    for (const matrix3& m : {up_look, tilted}) {
        entity* e = create(0, {0, 1.5f, 0}, 0, &m);
        ASSERT_NE(e, nullptr);
        const matrix3& o = e->head.orientation;
        EXPECT_NEAR(o.up.y, 1.0f, 1e-5f);
        EXPECT_NEAR(o.forward.y, 0.0f, 1e-5f);
        EXPECT_NEAR(vector_dot(&o.forward, &o.right), 0.0f, 1e-5f);
        EXPECT_NEAR(vector_dot(&o.forward, &o.forward), 1.0f, 1e-5f);
        EXPECT_NEAR(vector_dot(&o.right, &o.right), 1.0f, 1e-5f);
        // An AI body keeps only the heading of its view.
        EXPECT_FLOAT_EQ(e->view_angles.x, 0.0f);
        EXPECT_FLOAT_EQ(e->view_angles.z, 0.0f);
        obj_destroy(&e->head);
    }
}

TEST_F(EntityCreate, PlayerBodyOutsideMultiplayerHasNoModel)
{
    load({humanoid_class("burke")});
    matrix3 m;
    matrix_from_angles(&m, 0.4f, 0.0f, 1.0f);
    entity* e = create(0, {0, 1.5f, 0}, ENTITY_CREATE_PLAYER, &m);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->head.character, nullptr);
    EXPECT_EQ(e->head.mesh, nullptr);
    EXPECT_EQ(e->root_bone, -1);
    EXPECT_EQ(e->mouth_prop_point, -1);
    EXPECT_NE(e->head.flags & OF_PLAYER, 0u);
    // With no model and no table spheres the body keeps the sphere it was made with.
    EXPECT_EQ(e->head.physics.sphere_count, 1);
    EXPECT_GT(e->head.physics.spheres[0].radius, 0.0f);
    // A player's view keeps its pitch, and its eye looks the way it was given.
    EXPECT_NEAR(e->view_angles.x, 0.4f, 1e-4f);
    EXPECT_NEAR(e->eye_orientation.forward.y, m.forward.y, 1e-5f);
}

TEST_F(EntityCreate, CreationFailsForABadClassOrAPlaceOutsideEveryRoom)
{
    load({humanoid_class("guard")});
    EXPECT_EQ(create(-1), nullptr);
    EXPECT_EQ(create(1), nullptr);
    EXPECT_EQ(create(0, {100, 1.5f, 100}), nullptr);
    EXPECT_EQ(entity_ring_first(), nullptr);
}

TEST_F(EntityCreate, CreateFlagsAndClassFlagsReachTheObject)
{
    kit_entity_class c = humanoid_class("guard");
    std::erase(c.flags, std::string("collide_player"));
    load({c});
    entity* e = create(0, {0, 1.5f, 0}, ENTITY_CREATE_HIDDEN);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->head.flags & OF_HIDDEN, 0u);
    EXPECT_NE(e->head.flags & OF_PLAYER_PASSES, 0u);  // the class lacks "collide_player"
    const uint32_t pf = e->head.physics.flags;
    EXPECT_NE(pf & PF_CROWD, 0u);  // "collide_entity"
    EXPECT_NE(pf & PF_COLLIDE_WORLD, 0u);
    EXPECT_NE(pf & PF_COLLIDE, 0u);
}

TEST_F(EntityCreate, StaticMeshFallsBackToMuzzlesAndSeatsFromInterfaces)
{
    kit_entity_class c;
    c.name = "gadget";
    c.mesh = "gadget.zqm";
    c.flags = {"turret"};
    c.movemode = "turret";
    c.movement_radius = 0.8f;
    load({c});
    Console_output_buffer[0] = '\0';
    entity* e = create(0);
    ASSERT_NE(e, nullptr);
    const entity_class& k = Entity_classes[0];
    EXPECT_EQ(k.weapon_point_count, 2);
    EXPECT_EQ(k.corona_point_count, 1);
    // One corona point and no corona entry: only a message, nothing else.
    EXPECT_NE(std::strstr(Console_output_buffer, "Entity 'gadget' has an incorrect number coronas"), nullptr);
    // Three interface points give two seats, both empty.
    ASSERT_EQ(e->seat_count, 2);
    EXPECT_EQ(e->seats[0].prop_point, obj_find_tag(&e->head, "interface_1"));
    EXPECT_EQ(e->seats[1].rider, OBJ_HANDLE_NONE);
    // Not a humanoid: no bend bones, a movement-radius clearance, mesh spheres kept as they lie.
    EXPECT_EQ(k.head_bone, -1);
    EXPECT_FLOAT_EQ(e->ai.nav_radius, 0.8f);
    EXPECT_EQ(k.sphere_count, 2);
    // A turret body has no pitch clamp bit and keeps no walking step.
    EXPECT_EQ(e->head.physics.flags & PF_COLLIDE_WORLD, 0u);
}

TEST_F(EntityCreate, SpineBonesSwapWhenTheFirstIsNotTheParent)
{
    load({humanoid_class("bent", "siblings")});
    ASSERT_NE(create(0), nullptr);
    EXPECT_EQ(Entity_classes[0].lower_spine_bone, 2);
    EXPECT_EQ(Entity_classes[0].upper_spine_bone, 1);
}

TEST_F(EntityCreate, HumanoidWithoutAWeaponPointIsFatal)
{
    load({humanoid_class("unarmed", "bare")});
    EXPECT_EXIT(create(0), ::testing::ExitedWithCode(1), "unarmed needs a primary_weapon_1 prop point!");
}

TEST_F(EntityCreate, DestroyClearsTheLocalPlayerAndTheRing)
{
    load({humanoid_class("burke")});
    entity* e = create(0, {0, 1.5f, 0}, ENTITY_CREATE_PLAYER);
    ASSERT_NE(e, nullptr);
    Local_player_entity = e;
    e->move_sound = 5;
    obj_destroy(&e->head);
    EXPECT_EQ(Local_player_entity, nullptr);
    EXPECT_EQ(entity_ring_first(), nullptr);
    EXPECT_EQ(e->move_sound, -1);
    EXPECT_EQ(e->seat_count, 0);
}

TEST_F(EntityCreate, LevelInitForgetsFlySoundsAndALoadForgetsSoundInstances)
{
    load({humanoid_class("burke")});
    entity* e = create(0, {0, 1.5f, 0}, ENTITY_CREATE_PLAYER);
    ASSERT_NE(e, nullptr);
    Entity_classes[0].fly_sound = 7;
    entity_level_init();
    EXPECT_EQ(Entity_classes[0].fly_sound, -1);
    e->speech = e->fly_emitter = 4;
    entity_reset_after_load(e);
    EXPECT_EQ(e->speech, -1);
    EXPECT_EQ(e->fly_emitter, -1);
}

}  // namespace

#include "world/level_objects.h"

namespace {

// A level record becomes an entity with the record's uid, team, karma and flag words.
TEST_F(EntityCreate, LevelRecordAppliesItsFields)
{
    load({humanoid_class("guard")});
    static level_entity_record r;
    r = level_entity_record{};
    r.uid = 3007;
    r.class_index = 0;
    r.position = {2, 1.5f, 2};
    matrix_identity(&r.orientation);
    std::snprintf(r.script_name, sizeof r.script_name, "door_guard");
    r.value_1 = 2;
    r.life = 40.0f;
    r.ai_mode = 4;
    r.flags.words[0] = EF_END_GAME;
    r.flags.words[1] = EF2_MUTE;
    r.flags.creation_flags = ENTITY_CREATE_HIDDEN;
    entity* e = entity_create_from_level(&r);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(entity_from_uid(3007), e);
    EXPECT_STREQ(e->name, "door_guard");
    EXPECT_EQ(e->head.team, 2);
    EXPECT_EQ(e->karma, -100);  // a humanoid of team 2 without karma of its own
    EXPECT_FLOAT_EQ(e->head.life, 40.0f);
    EXPECT_EQ(e->ai_default_mode, 4);
    EXPECT_NE(e->entity_flags & EF_END_GAME, 0u);
    EXPECT_NE(e->entity_flags2 & EF2_MUTE, 0u);
    EXPECT_NE(e->head.flags & OF_HIDDEN, 0u);
    // No named path: it waits, to try the path again later.
    EXPECT_EQ(e->ai_mode, AI_WAIT);
    EXPECT_NE(e->ai_flags & AIF_RETRY_NAMED_PATH, 0u);
    // An unknown class index makes nothing.
    r.class_index = 5;
    EXPECT_EQ(entity_create_from_level(&r), nullptr);
}

TEST_F(EntityCreate, LevelRecordsEnterTheirDefaultModesAndCompanionsFollow)
{
    load({humanoid_class("guard")});
    const struct {
        int32_t level_mode;  // the default mode the reader mapped
        int32_t mode;
        bool companion;
    } rows[] = {{AI_WAIT, AI_WAIT, false}, {AI_FOLLOW_PLAYER, AI_FOLLOW_PLAYER, true}, {AI_COMBAT, AI_COMBAT, false}};
    int32_t uid = 3100;
    for (const auto& row : rows) {
        static level_entity_record r;
        r = level_entity_record{};
        r.uid = uid++;
        r.class_index = 0;
        r.position = {2, 1.5f, 2};
        matrix_identity(&r.orientation);
        r.path_index = -1;
        r.ai_mode = row.level_mode;
        entity* e = entity_create_from_level(&r);
        ASSERT_NE(e, nullptr) << row.level_mode;
        EXPECT_EQ(e->ai_default_mode, row.level_mode);
        EXPECT_EQ(e->ai_mode, row.mode) << "set by the reader, before any think";
        EXPECT_EQ(entity_is_companion(e), row.companion) << row.level_mode;
    }
}

}  // namespace
