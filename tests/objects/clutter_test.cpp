// Clutter: clutter.tbl through the kit's writer (keywords, defaults, limits and fatal texts),
// creation in a kit scene, look-ups, skins and the switch toggle, damage and contact rules,
// destruction with the 100 ms explosion limit and the wreck, drop_clutter, brush binding, and
// an animated clutter's "idle" in drawn and undrawn rooms.
#include "tests/models/character_fixture.h"
#include "tests/models/models_fixture.h"

#include <optional>
#include <vector>

#include "core/console.h"
#include "core/timer.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "graphics/gr_view.h"
#include "objects/clutter.h"
#include "objects/dest_brush.h"
#include "objects/object_frame.h"
#include "objects/object_pool.h"
#include "scene.h"
#include "world/level_file.h"
#include "world/room.h"
#include "tools/kit/clutter_table_writer.h"

namespace {

// A one-batch mesh with a single parentless sphere of radius 0.5. The material list has a second
// texture, and the bounds are fitted only once the batch is in place, since they are taken from
// the LOD's geometry.
kit_mesh box_mesh(const char* texture)
{
    kit_mesh m;
    m.spheres = {{"body", -1, {0, 0, 0}, 0.5f}};
    kit_mesh_lod lod;
    lod.name = "box";
    lod.textures = {texture, "second.tga"};
    lod.batches = {kit_quad_batch(0.0f)};
    kit_mesh_fit_bounds(&lod);
    m.lods.push_back(lod);
    return m;
}

// The smallest class the tests need: every field not set here keeps the kit struct's default, so a
// test states just what it is about. The classes name box.k3d while the fixture adds box.zqm; the
// creation test's non-null mesh shows that the two meet.
kit_clutter_class plain(const std::string& name, std::vector<std::string> flags = {})
{
    kit_clutter_class c;
    c.name = name;
    c.mesh = "box.k3d";
    c.flags = std::move(flags);
    return c;
}

// One call of the explode hook. The matrix is copied because the hook gets only a pointer to it,
// whereas the clutter pointer is not owned and must not be followed once the object has been
// deleted.
struct explosion {
    const clutter_object* clutter;
    int32_t effect;
    matrix3 orientation;
    float damage, radius;
};
// Global because the hook's lambda captures nothing and needs somewhere to write. It outlives each
// test, so SetUp empties it.
std::vector<explosion> Explosions;

// Puts one box-shaped room, a loadable mesh and a recording explode hook under each test. A test
// first calls load, which fills Clutter_types in table order, and then make, which looks the class
// up by name; an object's type_index is therefore its class's place in the list given to load.
struct Clutter : mesh_fixture {
    std::optional<obj_scene> scene;
    g_room* room = nullptr;
    matrix3 identity;

    void SetUp() override
    {
        mesh_fixture::SetUp();
        add_loose("box.zqm", kit_mesh_bytes(box_mesh("box.tga")));
        scene.emplace();
        // The room spans -10 to 10 in x and z and 0 to 10 in y. Positions the tests mean to fail,
        // such as {50, 50, 50}, lie outside it.
        room = scene->box_room({-10, 0, -10}, {10, 10, 10});
        matrix_identity(&identity);
        Explosions.clear();
        Clutter_hooks.explode = [](const clutter_object* c, int32_t effect, const matrix3* o, float d, float r) {
            Explosions.push_back({c, effect, *o, d, r});
        };
        // Some tests move the clocks on by 100 ms to get past the explosion limit, so each test
        // begins from reset clocks.
        timestamp_reset_clocks();
    }
    void TearDown() override
    {
        // Cleared before the scene goes, so nothing that happens during the teardown can be
        // recorded as an explosion.
        Clutter_hooks.explode = nullptr;
        scene.reset();
        mesh_fixture::TearDown();
    }
    void load(const std::vector<kit_clutter_class>& classes) { load_text(kit_clutter_table_text(classes)); }
    // Takes raw table text so that broken tables can be tried too. The file has to be added before
    // clutter_init, which reads it, and the level reset follows once the classes are known.
    void load_text(const std::string& text)
    {
        add_loose("clutter.tbl", std::vector<uint8_t>(text.begin(), text.end()));
        clutter_init();
        clutter_level_reset();
    }
    // The default position is inside the room, above its floor. The result is null when the
    // position is in no room, so callers that expect an object check it or pick a position known
    // to be inside.
    clutter_object* make(const char* name, vector3 at = {0, 1, 0}, const matrix3* o = nullptr)
    {
        return clutter_create(clutter_find_type(name), OBJ_HANDLE_NONE, &at, o != nullptr ? o : &identity);
    }
};

}  // namespace

// The first class sets the keywords to values unlike the defaults, so a keyword that was skipped
// or stored in the wrong field shows up; the second leaves nearly everything out to show what the
// reader fills in.
TEST_F(Clutter, ReadsEveryKeywordInOrderAndItsDefaults)
{
    kit_clutter_class full = plain("Lamp", {"collide_weapon", "light_airborn", "can_be_targeted_with_stinger"});
    full.corpse_class = "lamp_wreck";
    full.skeleton = "lamp_skel";
    full.life = 12.5f;
    full.radius = 0.75f;
    full.use = "switch";
    full.use_radius = 2.0f;
    full.ambient_sound = "hum.wav";
    full.ambient_min_distance = 6.7f;
    full.ambient_rolloff = 2.9f;
    full.explode_damage_radius = 3.0f;
    full.explode_damage = 40.0f;
    kit_clutter_class quiet = plain("quiet");
    quiet.ambient_sound = "";
    load({full, quiet});
    ASSERT_EQ(Clutter_type_count, 2);
    const clutter_type& a = Clutter_types[0];
    EXPECT_STREQ(a.class_name, "Lamp");
    EXPECT_STREQ(a.mesh_name, "box.k3d");
    EXPECT_STREQ(a.corpse_class_name, "lamp_wreck");
    EXPECT_STREQ(a.skeleton, "lamp_skel");
    EXPECT_FLOAT_EQ(a.life, 12.5f);
    EXPECT_FLOAT_EQ(a.radius, 0.75f);
    // The word "switch" in the table is stored as the number 2.
    EXPECT_EQ(a.use_kind, 2);
    EXPECT_FLOAT_EQ(a.use_radius, 2.0f);
    EXPECT_STREQ(a.ambient_sound, "hum.wav");
    EXPECT_EQ(a.ambient_min_distance, 6);   // read as floats, truncated
    EXPECT_EQ(a.ambient_rolloff, 2);
    EXPECT_FLOAT_EQ(a.explode_damage_radius, 3.0f);
    EXPECT_FLOAT_EQ(a.explode_damage, 40.0f);
    EXPECT_EQ(a.flags, CLUTTER_COLLIDE_WEAPON | CLUTTER_LIGHT_AIRBORN | CLUTTER_STINGER_TARGET);
    const clutter_type& b = Clutter_types[1];
    EXPECT_FLOAT_EQ(b.radius, -1.0f);
    EXPECT_EQ(b.material, 0);   // "Rock" is no material of the scene's table
    EXPECT_EQ(b.use_sound, -1);
    EXPECT_EQ(b.explode_effect, -1);
    EXPECT_EQ(b.ambient_sound_handle, -1);
    EXPECT_EQ(b.ambient_sound[0], '\0');
    EXPECT_EQ(b.skin_count, 0);
    // The look-up ignores case: "LAMP" finds "Lamp" at index 0, and an unknown name gives -1.
    EXPECT_EQ(clutter_find_type("LAMP"), 0);
    EXPECT_EQ(clutter_find_type("nothing"), -1);
}

// The surplus entries must still be consumed from the text. The class "after" proves it: if the
// reader stopped at the fourth skin or the sixteenth texture, the leftovers would stand where the
// next class is due.
TEST_F(Clutter, AFifthSkinAndASeventeenthTextureAreReadAndDropped)
{
    kit_clutter_class many = plain("many");
    for (int i = 0; i < 5; ++i) {
        std::vector<std::string> textures;
        for (int k = 0; k < 17; ++k)
            textures.push_back("s" + std::to_string(i) + "_" + std::to_string(k) + ".tga");
        many.skins.push_back({"skin" + std::to_string(i), "many.peg", textures});
    }
    load({many, plain("after")});
    ASSERT_EQ(Clutter_type_count, 2);
    const clutter_type& t = Clutter_types[0];
    ASSERT_EQ(t.skin_count, 4);
    EXPECT_STREQ(t.skins[3].name, "skin3");
    EXPECT_STREQ(t.skins[3].peg_name, "many.peg");
    EXPECT_EQ(t.skins[3].texture_count, 16);
    // Slot 15 is the last one kept, so s3_16.tga, the seventeenth texture, is the one dropped.
    EXPECT_EQ(bitmap_name(t.skins[3].textures[15]), "s3_15.tga");
    EXPECT_STREQ(Clutter_types[1].class_name, "after");
}

// Each broken table is loaded in the child process of a death test, so the exit does not end the
// run and the parent's class list stays usable for the full table loaded at the end.
TEST_F(Clutter, OverfullOrIncompleteTablesStopTheProgram)
{
    std::vector<kit_clutter_class> too_many;
    for (int i = 0; i < 257; ++i)
        too_many.push_back(plain("c" + std::to_string(i)));
    std::string no_material = kit_clutter_table_text({plain("m")});
    // Cuts the whole material line out of valid text. This relies on the writer producing exactly
    // this line: if "$Material:" were not found, erase would throw.
    no_material.erase(no_material.find("$Material:"), std::string("$Material: \"Rock\"\n").size());
    struct broken {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"257 classes", kit_clutter_table_text(too_many), "clutter.tbl holds at most 256 classes"},
        {"no material", no_material, "Expected \"\\$Material:\""},
        {"unknown flag", kit_clutter_table_text({plain("f", {"floats"})}), "a valid flag name"},
    };
    for (const broken& b : cases) {
        SCOPED_TRACE(b.what);
        // The message is matched as a regular expression against the error output, which is why
        // the dollar sign in the material case is escaped.
        EXPECT_EXIT(load_text(b.text), ::testing::ExitedWithCode(1), b.message);
    }
    // The limit is inclusive: the first 256 of the 257 classes load, and only one more is fatal.
    std::vector<kit_clutter_class> full(too_many.begin(), too_many.begin() + 256);
    load(full);
    EXPECT_EQ(Clutter_type_count, 256);
}

// The table order makes tough 0, glass 1 and ghost 2, so ghost's corpse_type is expected to be 1,
// the index of glass. A class without a corpse class gets -1.
TEST_F(Clutter, CreationTakesLifeFlagsAndBodyFromTheClass)
{
    kit_clutter_class tough = plain("tough", {"collide_object"});
    tough.life = -1.0f;
    kit_clutter_class glass = plain("glass", {"has_alpha", "collide_weapon"});
    glass.life = 7.0f;
    kit_clutter_class ghost = plain("ghost");
    ghost.corpse_class = "glass";
    load({tough, glass, ghost, plain("icon_target", {"collide_object"})});
    // Flags in set must all be present and those in clear all absent. A life of -1 in the table
    // gives an invulnerable object with 100 life. Either collide flag turns on PF_COLLIDE, but
    // glass, which collides with weapons only, also gets OF_NO_COLLIDE; ghost has neither collide
    // flag and gets neither result.
    struct expected {
        const char* name;
        float life;
        uint32_t set, clear;
        bool pairs;
        int32_t corpse;
    } cases[] = {
        {"tough", 100.0f, OF_INVULNERABLE, OF_TRANSLUCENT | OF_NO_COLLIDE, true, -1},
        {"glass", 7.0f, OF_TRANSLUCENT | OF_NO_COLLIDE, OF_INVULNERABLE, true, -1},
        {"ghost", 100.0f, 0, OF_INVULNERABLE | OF_TRANSLUCENT | OF_NO_COLLIDE, false, 1},
    };
    for (const expected& e : cases) {
        SCOPED_TRACE(e.name);
        clutter_object* c = make(e.name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->head.type, OBJ_CLUTTER);
        EXPECT_FLOAT_EQ(c->head.life, e.life);
        EXPECT_EQ(c->head.flags & e.set, e.set);
        EXPECT_EQ(c->head.flags & e.clear, 0u);
        EXPECT_EQ((c->head.physics.flags & PF_COLLIDE) != 0, e.pairs);
        EXPECT_EQ(c->corpse_type, e.corpse);
        EXPECT_EQ(c->skin_toggle, -1);
        EXPECT_EQ(c->use_sound_instance, -1);
        EXPECT_EQ(c->ambient_emitter, -1);
        EXPECT_EQ(c->randomize_anim_start, 1);
        EXPECT_EQ(c->skin_override_on, 0);
        EXPECT_NE(c->head.mesh, nullptr);
        // The floor's colour below, brightened by 128 and capped.
        EXPECT_EQ(c->floor_color[0], 255);
        // 178 is 50 + 128, so this channel shows the brightening itself, while the 255 above shows
        // the cap.
        EXPECT_EQ(c->floor_color[2], 178);
        EXPECT_FLOAT_EQ(clutter_max_life(c), Clutter_types[c->type_index].life);
    }
    // With no face below, the neutral grey.
    g_solid* level = Level_state.static_solid;
    // Without the static solid there is no floor to take a colour from. The pointer is put back
    // before the ASSERT below, which returns from the test on failure and would otherwise leave
    // the level without its solid.
    Level_state.static_solid = nullptr;
    clutter_object* floating = make("glass");
    Level_state.static_solid = level;
    ASSERT_NE(floating, nullptr);
    EXPECT_EQ(floating->floor_color[0], 128);
    EXPECT_EQ(floating->floor_color[1], 128);
    EXPECT_EQ(floating->floor_color[2], 128);
    // An ordinary collide_object class by its table entry, yet an object of this name is created
    // hidden.
    clutter_object* icon = make("icon_target");
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(obj_is_hidden(&icon->head));
    // Outside every room, or of no class, nothing is made.
    EXPECT_EQ(make("glass", {50, 50, 50}), nullptr);
    // identity.up is {0, 1, 0}, borrowed as a position inside the room, so the refusal can only
    // come from the class index 99.
    EXPECT_EQ(clutter_create(99, OBJ_HANDLE_NONE, &identity.up, &identity), nullptr);
}

// Finding by type returns the oldest object of that class, so the answer changes from a1 to a2
// once a1 is destroyed.
TEST_F(Clutter, LookUpsFollowTheListInCreationOrder)
{
    load({plain("a"), plain("b")});
    clutter_object* a1 = make("a");
    clutter_object* b1 = make("b", {1, 1, 0});
    clutter_object* a2 = make("a", {2, 1, 0});
    ASSERT_TRUE(a1 && b1 && a2);
    a2->head.uid = 4242;
    EXPECT_EQ(clutter_count(), 3);
    EXPECT_EQ(clutter_list_first(), a1);
    EXPECT_EQ(clutter_list_next(a1), b1);
    EXPECT_EQ(clutter_find_by_type(0), a1);
    EXPECT_EQ(clutter_find_by_type(1), b1);
    EXPECT_EQ(clutter_find_by_uid(4242), a2);
    EXPECT_EQ(clutter_find_by_uid(1), nullptr);
    EXPECT_EQ(clutter_from_handle(b1->head.handle), b1);
    // A live handle of another object type must give null, not an object cast to the wrong type.
    game_object* item = obj_scene::body(OBJ_ITEM, {3, 1, 0}, 0.5f, 0);
    EXPECT_EQ(clutter_from_handle(item->handle), nullptr);
    // The object leaves the clutter list at once, with no frame in between. From here on a1 must
    // not be used.
    obj_destroy(&a1->head);
    EXPECT_EQ(clutter_count(), 2);
    EXPECT_EQ(clutter_find_by_type(0), a2);
    EXPECT_EQ(clutter_list_first(), b1);
}

TEST_F(Clutter, SkinsAreSetByNameAndASwitchTogglesItsFirstTwo)
{
    kit_clutter_class one = plain("one");
    one.skins = {{"only", "p.peg", {"only.tga"}}};
    kit_clutter_class lever = plain("lever", {"is_switch"});
    lever.skins = {{"Off", "p.peg", {"off_a.tga", "off_b.tga"}}, {"On", "p.peg", {"on_a.tga"}}};
    load({one, lever});
    clutter_object* c = make("lever");
    ASSERT_NE(c, nullptr);
    // Returns the index of the skin, here 1, and matches the name without regard to case.
    EXPECT_EQ(clutter_set_skin(c, "on"), 1);
    EXPECT_EQ(c->skin_override_on, 1);
    EXPECT_EQ(bitmap_name(c->skin_override[0]), "on_a.tga");
    // "On" has one texture where "Off" has two. The slot it does not fill must be -1, or the
    // second texture of another skin could show through.
    EXPECT_EQ(c->skin_override[1], -1);
    EXPECT_EQ(clutter_set_skin(c, "none"), -1);
    EXPECT_EQ(bitmap_name(c->skin_override[0]), "on_a.tga");   // unchanged

    // The first toggle always gives the first skin here, even though "On" was set by name just
    // before; after that the two alternate.
    std::vector<std::string> shown;
    for (int i = 0; i < 4; ++i) {
        clutter_toggle_skin(c->head.handle);
        shown.push_back(bitmap_name(c->skin_override[0]));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"off_a.tga", "on_a.tga", "off_a.tga", "on_a.tga"}));

    clutter_object* single = make("one", {1, 1, 0});
    // With a single skin there is nothing to switch to, so the toggle leaves both the override and
    // the toggle state as they were at creation.
    clutter_toggle_skin(single->head.handle);
    EXPECT_EQ(single->skin_override_on, 0);
    EXPECT_EQ(single->skin_toggle, -1);
    EXPECT_TRUE(clutter_is_switch(c));
    EXPECT_FALSE(clutter_is_switch(single));
    EXPECT_FALSE(clutter_is_switch(nullptr));
}

TEST_F(Clutter, DamageSkipsBulletsAndBlowsOnlyForNoBulletDamageClasses)
{
    load({plain("crate"), plain("armoured", {"no_bullet_damage"})});
    struct hit {
        const char* name;
        int32_t type;
        float taken;
    } cases[] = {{"crate", 0, 10}, {"crate", 1, 10}, {"crate", 3, 10},
                 {"armoured", 0, 0}, {"armoured", 1, 0}, {"armoured", 3, 10}};
    for (const hit& h : cases) {
        SCOPED_TRACE(std::string(h.name) + " type " + std::to_string(h.type));
        clutter_object* c = make(h.name);
        // The return value is the damage really taken, and the same amount comes off the life: 100
        // - 10 = 90 for the crate, while armoured stays at 100 for types 0 and 1.
        EXPECT_FLOAT_EQ(clutter_damage(c, 10.0f, h.type), h.taken);
        EXPECT_FLOAT_EQ(c->head.life, 100.0f - h.taken);
        obj_destroy(&c->head);
    }
}

TEST_F(Clutter, ContactAnswersByPartnerAndAMechCrushesIt)
{
    load({plain("crate")});
    clutter_object* c = make("crate");
    game_object* rock = obj_scene::body(OBJ_ITEM, {3, 1, 0}, 0.5f, 0);
    game_object* walker = obj_scene::body(OBJ_ENTITY, {-3, 1, 0}, 0.5f, 0);
    game_object* mech = obj_scene::body(OBJ_ENTITY, {-3, 1, 3}, 0.5f, 0);
    // Static because the entity keeps a pointer to it, and the scene holding that entity is torn
    // down only after the test body has returned.
    static entity_class mech_class{};
    mech_class.flags = ECF_MECH;
    // The cast needs the object header to be the entity's first part and the scene to have
    // allocated a whole entity for this body.
    reinterpret_cast<entity*>(mech)->cls = &mech_class;
    // The answer is 2 when there is no partner or its inverse mass is 0, meaning it cannot be
    // pushed, and 1 when it can move. The mech gets the same answer as the walker; only the life,
    // which drops to 0, tells them apart.
    struct contact {
        const char* what;
        object_handle partner;
        float inverse_mass;
        int32_t answer;
        float life;
    } cases[] = {
        {"the level", OBJ_HANDLE_NONE, 0.0f, 2, 100},
        {"an immovable object", rock->handle, 0.0f, 2, 100},
        {"a movable object", rock->handle, 1.0f, 1, 100},
        {"a walker", walker->handle, 0.5f, 1, 100},
        {"a mech", mech->handle, 0.5f, 1, 0},
    };
    for (const contact& k : cases) {
        SCOPED_TRACE(k.what);
        // Reset for every case, so a loss of life is charged to the contact that caused it.
        c->head.life = 100.0f;
        c->head.physics.contact.object = k.partner;
        c->head.physics.contact.inverse_mass = k.inverse_mass;
        EXPECT_EQ(clutter_contact(c), k.answer);
        EXPECT_FLOAT_EQ(c->head.life, k.life);
    }
    // The handle is copied first, since rock may not be read after its destruction. A stale handle
    // is answered with 2, like the level, even though the inverse mass of 1 would otherwise give
    // 1.
    const object_handle gone = rock->handle;
    obj_destroy(rock);
    c->head.physics.contact = {};
    c->head.physics.contact.object = gone;
    c->head.physics.contact.inverse_mass = 1.0f;
    EXPECT_EQ(clutter_contact(c), 2);
}

TEST_F(Clutter, TwoBreakingWithin100msShareOneEffectButBothHurtAndLeaveWrecks)
{
    kit_clutter_class barrel = plain("barrel", {"collide_object"});
    barrel.corpse_class = "wreck";
    barrel.explode_damage = 50.0f;
    barrel.explode_damage_radius = 4.0f;
    kit_clutter_class wreck = plain("wreck");
    wreck.skins = {{"burnt", "w.peg", {"burnt.tga"}}};
    load({barrel, wreck});
    // The effect is set by hand after loading because a class that names none gets -1, and then
    // the shared effect could not be told from the suppressed one.
    Clutter_types[0].explode_effect = 7;
    clutter_object* first = make("barrel", {-3, 1, 0});
    clutter_object* second = make("barrel", {3, 1, 0});
    first->head.life = second->head.life = 0.0f;
    obj_do_frame();
    ASSERT_EQ(Explosions.size(), 2u);
    EXPECT_EQ(Explosions[0].effect, 7);
    // The second call still reaches the hook with its damage and radius, and only its effect is
    // replaced by -1. Skipping the whole call would lose the second barrel's damage.
    EXPECT_EQ(Explosions[1].effect, -1);
    for (const explosion& e : Explosions) {
        EXPECT_FLOAT_EQ(e.damage, 50.0f);
        EXPECT_FLOAT_EQ(e.radius, 4.0f);
    }
    // Both gone (deletion is deferred to the next frame), both wrecks standing where they were.
    obj_do_frame();
    EXPECT_EQ(clutter_find_by_type(0), nullptr);
    int32_t wrecks = 0;
    for (clutter_object* c = clutter_list_first(); c != nullptr; c = clutter_list_next(c)) {
        EXPECT_EQ(c->type_index, 1);
        EXPECT_TRUE(c->head.position.x == -3.0f || c->head.position.x == 3.0f);
        ++wrecks;
    }
    EXPECT_EQ(wrecks, 2);
    // After 100 ms the next one has its effect again.
    timestamp_advance_clocks(100, 100);
    clutter_object* third = make("barrel");
    // Life below zero breaks the object just as exactly zero does.
    third->head.life = -5.0f;
    obj_do_frame();
    ASSERT_EQ(Explosions.size(), 3u);
    EXPECT_EQ(Explosions[2].effect, 7);
}

TEST_F(Clutter, AnUprightClutterExplodesTurnedAndOneOnItsSideUpright)
{
    load({plain("crate")});
    matrix3 leaning, lying;
    matrix_from_angles(&leaning, 0.3f, 0.0f, 0.0f);   // cos 0.3 = 0.955: still upright
    // A quarter turn in radians, which brings up.y down to about 0.
    matrix_from_angles(&lying, 1.5708f, 0.0f, 0.0f);
    make("crate", {-3, 1, 0}, &leaning)->head.life = 0.0f;
    obj_do_frame();
    // Moves past the 100 ms limit so that the second break is not affected by the first.
    timestamp_advance_clocks(100, 100);
    make("crate", {3, 1, 0}, &lying)->head.life = 0.0f;
    obj_do_frame();
    ASSERT_EQ(Explosions.size(), 2u);
    EXPECT_FLOAT_EQ(Explosions[0].orientation.up.y, leaning.up.y);
    EXPECT_FLOAT_EQ(Explosions[0].orientation.forward.z, leaning.forward.z);
    // Passing the object's own matrix on would give about 0 here, so 1 shows that an upright one
    // was put in its place.
    EXPECT_FLOAT_EQ(Explosions[1].orientation.up.y, 1.0f);
    EXPECT_FLOAT_EQ(Explosions[1].orientation.right.x, 1.0f);
}

TEST_F(Clutter, DropClutterListsTheClassesOrDropsOneAheadOfTheCamera)
{
    load({plain("crate"), plain("barrel")});
    gr_view_state saved = gr_view;
    // With an identity orientation the camera looks along +z, so the drop point differs from the
    // camera only in z.
    gr_view.camera_copy = {0, 2, -5};
    matrix_identity(&gr_view.orient_copy);
    Console_text.clear();
    console_execute("drop_clutter");
    EXPECT_EQ(Console_text, "crate\nbarrel\n");

    Console_text.clear();
    console_execute("drop_clutter nothing");
    EXPECT_EQ(Console_text, "");
    EXPECT_EQ(clutter_count(), 0);

    console_execute("drop_clutter barrel");
    EXPECT_EQ(Console_text, "dropped barrel\n");
    clutter_object* c = clutter_list_first();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->type_index, 1);
    // The distance is the object's radius plus 3, which keeps its near side 3 units from the
    // camera whatever its size. A radius of 0.5 would put the centre at z = -5 + 0.5 + 3 = -1.5.
    EXPECT_NEAR(c->head.position.z, -5.0f + c->head.radius + 3.0f, 1e-4f);
    EXPECT_FLOAT_EQ(c->head.position.y, 2.0f);

    // With the camera outside every room nothing is made, and nothing is said or moved.
    Console_text.clear();
    gr_view.camera_copy = {0, 50, 0};
    console_execute("drop_clutter crate");
    EXPECT_EQ(Console_text, "");
    // Still the barrel from before; the failed drop added nothing.
    EXPECT_EQ(clutter_count(), 1);
    gr_view = saved;
}

TEST_F(Clutter, AFifthBoundBrushIsRefusedWithAConsoleLine)
{
    load({plain("crate")});
    clutter_object* c = make("crate");
    // A recognisable uid, since the refusal is expected to name the object by it.
    c->head.uid = 17;
    // The crate keeps pointers to its records until the scene is torn down after the test.
    static dest_brush_record records[5]{};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(clutter_bind_dest_brush(c, &records[i]));
    Console_text.clear();
    // The object holds at most four brushes. The fifth is refused with false, and the count stays
    // at 4.
    EXPECT_FALSE(clutter_bind_dest_brush(c, &records[4]));
    EXPECT_EQ(c->dest_brush_count, 4);
    EXPECT_NE(Console_text.find("uid 17"), std::string::npos) << Console_text;
}

namespace {

// Loads one class whose mesh and skeleton are a character's, so its objects get a character
// instance, which the box mesh of the other fixture is not used for.
struct AnimatedClutter : character_fixture {
    std::optional<obj_scene> scene;
    g_room* room = nullptr;
    // Saved when the fixture is constructed, before SetUp or a test can change it, and restored in
    // TearDown because the frame time is global.
    float saved_frametime = Frametime;

    void SetUp() override
    {
        character_fixture::SetUp();
        scene.emplace();
        room = scene->box_room({-10, 0, -10}, {10, 10, 10});
        kit_clutter_class walker = plain("walker");
        walker.mesh = "chain.kcm";
        walker.skeleton = "chain";
        std::string text = kit_clutter_table_text({walker});
        add_loose("clutter.tbl", std::vector<uint8_t>(text.begin(), text.end()));
        clutter_init();
    }
    void TearDown() override
    {
        Frametime = saved_frametime;
        scene.reset();
        character_fixture::TearDown();
    }
    // The position in the first channel, or -1 when there is no character or nothing is playing,
    // so a missing animation fails the test's check for a start above 0.
    static int32_t idle_tick(const clutter_object* c)
    {
        const character_instance* ci = c->head.character;
        return ci != nullptr && ci->channel_count > 0 ? ci->channels[0].tick : -1;
    }
};

}  // namespace

TEST_F(AnimatedClutter, IdleStartsAtARandomPointAndRunsOnlyInADrawnRoom)
{
    matrix3 identity;
    matrix_identity(&identity);
    const vector3 at = {0, 1, 0};
    clutter_object* c = clutter_create(0, OBJ_HANDLE_NONE, &at, &identity);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->head.character, nullptr);
    Frametime = 0.1f;
    clutter_do_frame(c);
    const int32_t start = idle_tick(c);
    // The flag starts at 1 and is used up by the first frame. If it stayed set, each frame would
    // jump again and the exact step measured below could not hold.
    EXPECT_EQ(c->randomize_anim_start, 0);
    EXPECT_GT(start, 0);   // advanced by 0.1 to 2.0 s at once (wrapped in the 1 s idle)
    room->flags &= ~G_ROOM_DRAWN;
    clutter_do_frame(c);
    EXPECT_EQ(idle_tick(c), start);
    room->flags |= G_ROOM_DRAWN;
    clutter_do_frame(c);
    // At 4800 ticks a second, 0.1 s is 480 ticks. Adding 4800 before the remainder handles a wrap:
    // from 4500 the idle goes to 180, and (180 - 4500 + 4800) % 4800 is 480. It also shows that
    // the undrawn frame was not caught up.
    EXPECT_EQ((idle_tick(c) - start + 4800) % 4800, 480);
    EXPECT_FLOAT_EQ(c->head.character->channels[0].weight, 1.0f);
}
