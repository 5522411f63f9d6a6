// entity.tbl: the keywords, limits and fatal texts, the multiplayer override round trip; and
// movemodes.tbl with the mode look-ups.
#include <cmath>

#include "tests/core/fs_fixture.h"

#include "core/console.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/movemode.h"
#include "multiplayer/multi.h"
#include "tools/kit/entity_table_writer.h"

namespace {

// Writes table text with the kit, adds it as a loose file and runs the game's own loader on it,
// then checks the global records the loader filled. The entity classes are tested for their
// keywords, defaults, size limits and fatal messages, and for the multiplayer values that are laid
// over them and taken off again. The second fixture does the same for movemodes.tbl, then puts
// entities into the loaded modes to test how movement, turning and speed follow them. A test has
// to load its table before it uses a look-up.
struct EntityClass : fs_fixture {
    void load(const std::vector<kit_entity_class>& classes, const kit_entity_mp_override* mp = nullptr)
    {
        load_text(kit_entity_table_text(classes, mp));
    }
    void load_text(const std::string& text)
    {
        add_loose("entity.tbl", std::vector<uint8_t>(text.begin(), text.end()));
        entity_classes_load();
    }
};

// A small valid record that the tests start from, so that each one changes only the fields it is
// about.
kit_entity_class guard()
{
    kit_entity_class c;
    c.name = "guard";
    c.mesh = "guard.zqc";
    c.skeleton = "humanoid";
    c.flags = {"walk", "crouch", "holds_weapons", "sentient", "humanoid", "collide_player", "collide_entity"};
    c.default_gun = "glock";
    return c;
}

TEST_F(EntityClass, RecordKeywordsAndDefaults)
{
    kit_entity_class g = guard();
    // One more entry than a class keeps: the fifth distance is dropped and lod_count stays 4. The
    // nine effects below are cut to 8 in the same way, and an empty effect name gives -1.
    g.lod_distances = {10, 20, 30, 40, 50};
    g.effects = {"", "", "", "", "", "", "", "", ""};
    g.fov = 120.0f;
    g.slow_factor = 0.5f;
    g.use = "vehicle";
    g.use_radius = 2.5f;
    // The second sphere leaves out its damage factor and spring, which then load as 1.0 and -1.0.
    g.spheres = {{{0.1f, 0.9f, 0.2f}, 0.4f, 2.0f, 50.0f}, {{0, 1.6f, 0}, 0.25f}};
    g.skins = {{"camo", "camo.peg", {"a.tga", "b.tga"}}};
    kit_entity_class b = guard();
    b.name = "burke";
    b.flags = {"walk", "mouselook", "EMP_kills"};
    b.default_gun = "";
    b.eye_limits = true;
    b.min_eye = {-45, -90, 0};
    b.max_eye = {60, 90, 0};
    // An unknown movemode name does not stop the load, unlike an unknown flag or corona.
    b.movemode = "no such mode";
    load({g, b, guard()});

    // The second "guard" still takes a record of its own, although a look-up by name cannot reach
    // it.
    ASSERT_EQ(Entity_class_count, 3);
    // Of two equal names the first wins; names are found without regard to case.
    EXPECT_EQ(entity_class_lookup("GUARD"), 0);
    EXPECT_EQ(entity_class_lookup("burke"), 1);
    EXPECT_EQ(entity_class_lookup("nobody"), -1);

    const entity_class& c = Entity_classes[0];
    EXPECT_STREQ(c.mesh_file, "guard.zqc");
    EXPECT_EQ(c.lod_count, 4);
    EXPECT_FLOAT_EQ(c.lod_distances[3], 40.0f);
    EXPECT_EQ(c.effect_count, 8);
    EXPECT_EQ(c.effects[7], -1);
    EXPECT_EQ(c.default_gun, 0);  // "glock"
    EXPECT_EQ(c.flags, c.saved_flags);
    EXPECT_EQ(c.flags, ECF_WALK | ECF_CROUCH | ECF_HOLDS_WEAPONS | ECF_SENTIENT | ECF_HUMANOID |
                           ECF_COLLIDE_PLAYER | ECF_COLLIDE_ENTITY);
    // The table gives the full angle of view, and the class keeps the cosine of half of it: 120
    // degrees becomes cos 60, or 0.5.
    EXPECT_NEAR(c.view_cone, std::cos(60.0f * 3.14159265f / 180.0f), 1e-5f);
    EXPECT_FLOAT_EQ(c.slow_factor.current, 0.5f);
    EXPECT_FLOAT_EQ(c.fast_factor.current, 1.0f);
    EXPECT_FLOAT_EQ(c.berserk_fire_factor, 0.5f);
    EXPECT_FLOAT_EQ(c.explosion_damage, -1.0f);
    EXPECT_EQ(c.use_kind, ENTITY_USE_VEHICLE);
    EXPECT_FLOAT_EQ(c.use_radius, 2.5f);
    ASSERT_EQ(c.sphere_count, 2);
    EXPECT_FLOAT_EQ(c.spheres[0].damage_factor, 2.0f);
    EXPECT_FLOAT_EQ(c.spheres[0].spring, 50.0f);
    EXPECT_FLOAT_EQ(c.spheres[1].damage_factor, 1.0f);
    EXPECT_FLOAT_EQ(c.spheres[1].spring, -1.0f);
    ASSERT_EQ(c.skin_count, 1);
    EXPECT_STREQ(c.skins[0].name, "camo");
    EXPECT_EQ(c.skins[0].texture_count, 2);
    EXPECT_EQ(c.body_prop_points[18], -1);
    // Turning speed over acceleration, divided by ln 0.05, which is about -2.996: 0.3 / -2.996 is
    // about -0.1, so the constant is negative for a class that can turn.
    EXPECT_FLOAT_EQ(c.rot_time_constant.current, 3.0f / 10.0f / std::log(0.05f));
    // Without "$Min Relative Eye PHB:" the defaults.
    EXPECT_NEAR(c.min_eye_angles.x, -3.14159265f / 2, 1e-6f);
    EXPECT_NEAR(c.max_eye_angles.y, 2 * 3.14159265f, 1e-5f);

    const entity_class& p = Entity_classes[1];
    EXPECT_EQ(p.default_gun, -1);
    EXPECT_EQ(p.flags, ECF_WALK | ECF_MOUSELOOK | ECF_EMP_KILLS);
    // Eye limits are written in degrees and kept in radians, so -45 becomes minus a quarter of pi.
    EXPECT_NEAR(p.min_eye_angles.x, -3.14159265f / 4, 1e-6f);
    EXPECT_NEAR(p.max_eye_angles.y, 3.14159265f / 2, 1e-6f);
}

TEST_F(EntityClass, RotationTimeConstantIsZeroWithoutAcceleration)
{
    // The acceleration is a divisor, so zero or a negative value gives 0 instead of an infinite or
    // wrongly signed constant.
    EXPECT_EQ(entity_rot_time_constant(3.0f, 0.0f), 0.0f);
    EXPECT_EQ(entity_rot_time_constant(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(entity_rot_time_constant(3.0f, -1.0f), 0.0f);
    kit_entity_class turret = guard();
    turret.rot_acceleration = 0.0f;
    turret.max_rot_vel = 0.0f;
    kit_entity_mp_override mp;
    // The override carries an acceleration of its own, so its time constant is worked out
    // separately and needs the same protection from dividing by zero.
    mp.rot_acceleration = 0.0f;
    load({turret}, &mp);
    EXPECT_EQ(Entity_classes[0].rot_time_constant.current, 0.0f);
    EXPECT_EQ(Entity_class_mp.rot_time_constant, 0.0f);
}

TEST_F(EntityClass, MultiplayerOverrideAppliesAndRestores)
{
    kit_entity_mp_override mp;
    mp.flags = {"walk", "humanoid"};
    mp.life = 250.0f;
    mp.max_vel = 9.0f;
    mp.fast_factor = 1.5f;
    load({guard(), guard()}, &mp);
    // A copy and not a reference, since the record itself is about to be overwritten.
    const entity_class before = Entity_classes[1];
    entity_classes_apply_multiplayer();
    for (int32_t i = 0; i < 2; ++i) {
        // The override's flags replace those of the class rather than adding to them: crouch and
        // holds_weapons are gone.
        EXPECT_EQ(Entity_classes[i].flags, ECF_WALK | ECF_HUMANOID);
        EXPECT_FLOAT_EQ(Entity_classes[i].life.current, 250.0f);
        EXPECT_FLOAT_EQ(Entity_classes[i].max_vel.current, 9.0f);
        EXPECT_FLOAT_EQ(Entity_classes[i].fast_factor.current, 1.5f);
        // Only the current value changes. The saved one keeps the 100 from the table, which is
        // what the restore goes back to.
        EXPECT_FLOAT_EQ(Entity_classes[i].life.saved, 100.0f);
    }
    entity_classes_restore();
    const entity_class& after = Entity_classes[1];
    EXPECT_EQ(after.flags, before.flags);
    EXPECT_FLOAT_EQ(after.life.current, before.life.current);
    EXPECT_FLOAT_EQ(after.max_vel.current, before.max_vel.current);
    EXPECT_FLOAT_EQ(after.fast_factor.current, before.fast_factor.current);
    EXPECT_FLOAT_EQ(after.rot_time_constant.current, before.rot_time_constant.current);
}

TEST_F(EntityClass, SixtyFourClassesFit)
{
    std::vector<kit_entity_class> classes(64, guard());
    // The names must differ, because a look-up stops at the first match and would never reach the
    // last record.
    for (size_t i = 0; i < classes.size(); ++i) classes[i].name = "c" + std::to_string(i);
    load(classes);
    EXPECT_EQ(Entity_class_count, 64);
    EXPECT_EQ(entity_class_lookup("c63"), 63);
}

using EntityClassDeath = EntityClass;

TEST_F(EntityClassDeath, BrokenTablesStopWithTheirMessages)
{
    struct broken {
        const char* what;
        std::string text;
        const char* message;
    };
    // One class more than fits. After the 64th the loader accepts nothing but the end of the list,
    // so the message names "#End".
    std::vector<kit_entity_class> many(65, guard());
    kit_entity_class corona = guard();
    corona.coronas = {"no_such_glare"};
    kit_entity_class skins = guard();
    skins.num_skins = 17;
    kit_entity_class textures = guard();
    textures.skins = {{"s", "s.peg", std::vector<std::string>(17, "t.tga")}};
    kit_entity_class flag = guard();
    flag.flags = {"walk", "teleport"};
    const broken cases[] = {
        {"65 classes", kit_entity_table_text(many), "#End"},
        {"corona", kit_entity_table_text({corona}), "Invalid Corona 'no_such_glare' in entity.tbl!"},
        {"17 skins", kit_entity_table_text({skins}), "16 skins"},
        {"17 textures", kit_entity_table_text({textures}), "16 textures"},
        {"unknown flag", kit_entity_table_text({flag}), "a valid flag name"},
        {"no header", "$Name: \"x\"\n#End\n", "#Entity Classes"},
    };
    for (const broken& b : cases) {
        SCOPED_TRACE(b.what);
        // The load runs in a child process, so the loader's exit with code 1 does not end the test
        // program. The message is matched as a pattern against the child's error output.
        EXPECT_EXIT(load_text(b.text), ::testing::ExitedWithCode(1), b.message);
    }
}

struct MoveMode : fs_fixture {
    void load(const std::string& text)
    {
        add_loose("movemodes.tbl", std::vector<uint8_t>(text.begin(), text.end()));
        movemodes_load();
    }
};

TEST_F(MoveMode, TableFillsRecordsByNameAndDropsUnknownOnes)
{
    kit_movemode run{"Run", {"body", "none", "body"}, {"eye-obj", "body-world", "no such ref"}};
    // No mode has this name, so the record is dropped and the load carries on; the look-up at the
    // end gets mode 0 for it.
    kit_movemode walk{"walk", {"eye", "eye", "eye"}, {"eye-obj", "eye-obj", "eye-obj"}};
    kit_movemode swim{"swim", {"eye", "eye", "parent"}, {"eye-obj", "body-obj", "none"}};
    load(kit_movemodes_table_text({run, walk, swim}));

    movemode* r = movemode_from_index(MM_RUN);
    EXPECT_EQ(r->index, MM_RUN);
    EXPECT_TRUE(r->defined);
    EXPECT_EQ(r->move_ref[0], MOVE_REF_BODY);
    EXPECT_EQ(r->move_ref[1], MOVE_REF_NONE);
    EXPECT_EQ(r->rot_ref[1], ROT_REF_BODY_WORLD);
    EXPECT_EQ(r->rot_ref[2], ROT_REF_NONE);  // an unknown name gives 0
    // Despite its name, the look-up returns the record itself and not an index.
    EXPECT_EQ(movemode_index_from_name("SWIM"), movemode_from_index(MM_SWIM));
    EXPECT_EQ(movemode_from_index(MM_SWIM)->move_ref[2], MOVE_REF_PARENT);
    // Undefined, unknown and out of range all give mode 0.
    movemode* none = movemode_from_index(MM_NONE);
    EXPECT_EQ(movemode_from_index(MM_FALL), none);
    // Index 16 is just past the last one allowed. Callers always get a record back, never null,
    // and tell mode 0 apart by its defined field.
    EXPECT_EQ(movemode_from_index(16), none);
    EXPECT_EQ(movemode_from_index(-1), none);
    EXPECT_EQ(movemode_index_from_name("walk"), none);
    EXPECT_FALSE(none->defined);
}

TEST_F(MoveMode, FrameVectorAndRotationPartsFollowTheReferences)
{
    load(kit_movemodes_table_text(kit_default_movemodes()));
    entity e{};
    e.mode = movemode_from_index(MM_RUN);
    // Body turned a quarter about y; the eye looks straight down the world z.
    e.head.orientation = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    e.eye_orientation = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    vector3 in{1, 1, 1}, out;
    // The x part follows the body's right axis (0, 0, -1) and the z part its forward axis (1, 0,
    // 0), which add up to (1, 0, -1). In swim mode the parts follow the eye, whose axes are the
    // world's, so the vector comes out unchanged.
    movemode_frame_vector(&out, &e, &in);
    // Run: x and z by the body, y ignored.
    EXPECT_FLOAT_EQ(out.x, 1.0f);
    EXPECT_FLOAT_EQ(out.y, 0.0f);
    EXPECT_FLOAT_EQ(out.z, -1.0f);
    e.mode = movemode_from_index(MM_SWIM);
    movemode_frame_vector(&out, &e, &in);
    EXPECT_FLOAT_EQ(out.x, 1.0f);
    EXPECT_FLOAT_EQ(out.y, 1.0f);
    EXPECT_FLOAT_EQ(out.z, 1.0f);

    e.mode = movemode_from_index(MM_RUN);
    // Both functions clear the parts they do not own in place, so each gets its own copy. In run
    // mode the eye takes the pitch and the body the heading.
    vector3 turn{0.1f, 0.2f, 0.3f}, eye = turn, body = turn;
    entity_rotation_eye_part(&e, &eye);
    entity_rotation_body_part(&e, &body);
    EXPECT_FLOAT_EQ(eye.x, 0.1f);
    EXPECT_FLOAT_EQ(eye.y, 0.0f);
    EXPECT_FLOAT_EQ(body.x, 0.0f);
    EXPECT_FLOAT_EQ(body.y, 0.2f);
    EXPECT_FLOAT_EQ(body.z, 0.0f);
}

TEST_F(MoveMode, GroupsAndSpeedModes)
{
    load(kit_movemodes_table_text(kit_default_movemodes()));
    entity_class c{};
    c.flags = ECF_WALK;
    // The first value of each pair is the current one, the second the saved one.
    c.max_vel = {6.0f, 6.0f};
    c.slow_factor = {0.5f, 0.5f};
    c.fast_factor = {2.0f, 2.0f};
    entity e{};
    e.cls = &c;
    e.speed_factor = 1.0f;
    e.mode = movemode_from_index(MM_RUN);
    EXPECT_TRUE(entity_is_walking(&e));
    EXPECT_TRUE(entity_is_ground_mode(&e));
    EXPECT_FALSE(entity_is_falling(&e));
    e.mode = movemode_from_index(MM_FALL);
    EXPECT_TRUE(entity_is_falling(&e));
    EXPECT_FALSE(entity_is_walking(&e));
    EXPECT_TRUE(movemode_is_fall_kind(MM_SUB_FALL, 0));
    // The second argument alone can make a mode count as falling: run does with 2 and does not
    // with 0.
    EXPECT_TRUE(movemode_is_fall_kind(MM_RUN, 2));
    EXPECT_FALSE(movemode_is_fall_kind(MM_RUN, 0));
    e.mode = movemode_from_index(MM_FREELOOKCAM);
    EXPECT_TRUE(entity_is_flying(&e));

    struct speed_case {
        int32_t mode;
        uint8_t multiplayer;
        uint32_t extra_flags;
        uint32_t physics;
        float expected;
        int32_t stored;
    };
    // The base speed is 6, so slow gives 6 * 0.5 = 3 and fast 6 * 2 = 12. In multiplayer normal
    // speed is a fixed 8, whatever the class says. The stored mode can differ from the one asked
    // for, as with fast on a launched body, which is kept as normal.
    const speed_case cases[] = {
        {SPEED_SLOW, 0, 0, 0, 3.0f, SPEED_SLOW},
        {SPEED_NORMAL, 0, 0, 0, 6.0f, SPEED_NORMAL},
        {SPEED_FAST, 0, 0, 0, 12.0f, SPEED_FAST},
        {SPEED_FAST, 0, 0, PF_LAUNCHED, 6.0f, SPEED_NORMAL},    // launched: normal
        {SPEED_FAST, 0, ECF_PROCESSED, 0, 3.0f, SPEED_SLOW},    // processed in single player: slow
        {SPEED_NORMAL, 1, 0, 0, 8.0f, SPEED_NORMAL},            // multiplayer non-bot: 8.0
        {SPEED_FAST, 1, ECF_PROCESSED, 0, 12.0f, SPEED_FAST},
    };
    uint8_t saved = Multiplayer_active;
    for (const speed_case& k : cases) {
        Multiplayer_active = k.multiplayer;
        c.flags = ECF_WALK | k.extra_flags;
        e.head.physics.flags = k.physics;
        // Set to a value that no row expects, so a call that stored nothing would be noticed.
        e.speed_mode = -1;
        entity_set_speed_mode(&e, k.mode);
        EXPECT_FLOAT_EQ(e.max_speed, k.expected) << k.mode << " " << k.extra_flags;
        EXPECT_EQ(e.speed_mode, k.stored);
    }
    // The fixture does not restore this global, so the test does it before the remaining checks.
    Multiplayer_active = saved;
    c.flags = ECF_WALK;
    e.head.physics.flags = 0;
    e.mode = movemode_from_index(MM_RUN);
    entity_set_speed_mode(&e, SPEED_SLOW);
    EXPECT_TRUE(entity_is_moving_slow(&e));
    EXPECT_FALSE(entity_is_moving_normal(&e));
    e.speed_mode = 7;
    entity_set_speed_mode(&e, 7);  // an unknown mode changes nothing
    EXPECT_EQ(e.speed_mode, 7);
}

}  // namespace
