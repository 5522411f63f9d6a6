// The menu character on a real device with kit files: the texture package by the record's skin,
// the load of a record's class with its props and their attach tags, a class the table lacks,
// the scene's two lights and what the scene leaves of the light list, the hanging of a weapon
// by its grip, and the scene read back from the screen.
#include "entities/entity_class.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_view.h"
#include "interface/screens/menu_character.h"
#include "models/animation.h"
#include "models/character.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "platform/d3d8/d3d8_test.h"
#include "tests/models/models_fixture.h"
#include "tools/kit/peg_writer.h"
#include "world/light.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

// A one-bone character whose body is a 1 m square facing the camera, with a hand tag.
kit_mesh plate_character()
{
    // Half a metre each way gives the 1 m square. The tag belongs to bone 0, the only bone, and
    // sits off the centre so that its place differs from the character's origin.
    kit_mesh m = kit_square_character("root", "plate.tga", 0.5f);
    m.tags = {{"primary_weapon_1", 0, {0.4f, 0.1f, 0}}};
    return m;
}

// A prop mesh with one tag of the given name.
kit_mesh prop_with_tag(const char* tag)
{
    // Bone -1 ties the tag to the mesh itself, as a prop has no skeleton.
    kit_mesh m = kit_two_by_two();
    m.tags = {{tag, -1, {0, 0.1f, 0}}};
    return m;
}

// Adds a class "plate" behind the ones already in the class table, so its index is the old count,
// saved_count, and that is the index tests pass on. The entry past the count is saved too, since
// it is overwritten.
struct MenuCharacter : mesh_fixture {
    int32_t saved_count = 0;
    entity_class saved_class;

    void SetUp() override
    {
        mesh_fixture::SetUp();
        kit_skeleton plate{"plate", {kit_skeleton_group{"", {{"stand", "plate_stand.mvf", {}}}, {}}}};
        const std::string skeletons = kit_skeleton_table_text({plate});
        add_loose("skeleton.tbl", std::vector<uint8_t>(skeletons.begin(), skeletons.end()));
        add_loose("plate_stand.zqa", kit_anim_bytes(kit_still_anim()));
        add_loose("plate.zqc", kit_mesh_bytes(plate_character()));
        // An all-white texture, 16 by 16 pixels of four bytes, adds no colour of its own, so what
        // is read back from the screen shows the lighting.
        std::vector<uint8_t> white(16 * 16 * 4, 255), peg;
        std::string error;
        ASSERT_TRUE(kit_peg({kit_peg_image_32("plate.tga", 16, 16, white)}, &peg, &error)) << error;
        // The mesh's own package is its file name without the extension plus "_kcm.peg", the name
        // expected when no skin entry matches.
        add_loose("plate_kcm.peg", peg);
        // The cap has the general tag and the hat the one that names the skeleton, so each prop
        // can be found by just one of the two rules.
        add_loose("cap.zqm", kit_mesh_bytes(prop_with_tag("attach")));
        add_loose("hat.zqm", kit_mesh_bytes(prop_with_tag("attach plate")));
        anim_init();
        character_init();
        light_init();
        saved_count = Entity_class_count;
        saved_class = Entity_classes[saved_count];
        entity_class& c = Entity_classes[saved_count];
        c = entity_class{};
        std::snprintf(c.name, sizeof c.name, "%s", "plate");
        std::snprintf(c.mesh_file, sizeof c.mesh_file, "%s", "plate.zqc");
        std::snprintf(c.skeleton, sizeof c.skeleton, "%s", "plate");
        c.anim_scale = 1.0f;
        c.skin_count = 1;
        std::snprintf(c.skins[0].name, sizeof c.skins[0].name, "%s", "Blue");
        c.skins[0].texture_count = 1;
        // The 7 is a marker that is looked for in the instance's overrides after a load.
        c.skins[0].textures[0] = 7;
        Entity_class_count = saved_count + 1;
    }
    void TearDown() override
    {
        // The menu character is released while its class entry still exists; the entry and the
        // count go back after that.
        menu_character_release();
        Entity_classes[saved_count] = saved_class;
        Entity_class_count = saved_count;
        mesh_fixture::TearDown();
    }
    char_display record(const char* type, const char* skin = "")
    {
        char_display r{};
        std::snprintf(r.type, sizeof r.type, "%s", type);
        std::snprintf(r.animation, sizeof r.animation, "%s", "stand");
        std::snprintf(r.skin_name, sizeof r.skin_name, "%s", skin);
        return r;
    }
    // The camera stands 3 m in front of the origin and looks straight at the model. The lights
    // mirror each other left and right, and the brightness is meant to scale both them and the
    // ambient light.
    menu_scene scene(float brightness)
    {
        menu_scene s{};
        s.camera_dir = {0, 0, -1};
        s.camera_pos = {0, 0, 3};
        s.fov = 45;
        s.model_pos = {0, 0, 0};
        matrix_identity(&s.model_orient);
        s.ambient[0] = s.ambient[1] = s.ambient[2] = 0.5f;
        s.light_count = 2;
        s.light_pos[0] = {-1, 1, 2};
        s.light_pos[1] = {1, 1, 2};
        s.light_color[0] = s.light_color[1] = {128, 128, 128, 255};
        s.brightness = brightness;
        return s;
    }
};

TEST_F(MenuCharacter, ThePackageIsTheMatchingSkinEntrysElseTheMeshsOwn)
{
    char package[64];
    // Starts at -2, which is neither an entry index nor the -1 for no match, so a call that
    // forgets to set it is noticed.
    int32_t skin = -2;
    menu_character_package(saved_count, "BLUE", package, sizeof package, &skin);
    // The name comes back as the entry spells it, not as it was asked for.
    EXPECT_STREQ(package, "Blue");
    EXPECT_EQ(skin, 0);
    menu_character_package(saved_count, "green", package, sizeof package, &skin);
    EXPECT_STREQ(package, "plate_kcm.peg");
    EXPECT_EQ(skin, -1);
}

TEST_F(MenuCharacter, ARecordLoadsItsCharacterSkinAndPropsByTheirAttachTags)
{
    char_display r = record("plate", "blue");
    r.prop_count = 3;
    // The record says .k3d while the file added is .zqm, so the load has to go by the name without
    // its extension.
    std::snprintf(r.props[0].name, sizeof r.props[0].name, "%s", "cap.k3d");
    std::snprintf(r.props[0].attach_point, sizeof r.props[0].attach_point, "%s", "primary_weapon_1");
    std::snprintf(r.props[1].name, sizeof r.props[1].name, "%s", "hat.k3d");
    std::snprintf(r.props[1].attach_point, sizeof r.props[1].attach_point, "%s", "primary_weapon_1");
    std::snprintf(r.props[2].name, sizeof r.props[2].name, "%s", "cap.k3d");
    std::snprintf(r.props[2].attach_point, sizeof r.props[2].attach_point, "%s", "no_such_tag");
    base_character* base = nullptr;
    character_instance* instance = nullptr;
    menu_prop_slot props[LEVELS_MAX_PROPS];
    ASSERT_EQ(menu_character_load(&r, &base, &instance, props, true), 0);
    ASSERT_NE(base, nullptr);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->texture_override_on, 1);
    EXPECT_EQ(instance->texture_overrides[0], 7) << "the skin entry's bitmaps";
    ASSERT_NE(props[0].mesh, nullptr);
    EXPECT_GE(props[0].tag, 0);
    EXPECT_EQ(props[0].attach, k3d_find_tag(props[0].mesh, "attach")) << "no \"attach plate\": by \"attach\"";
    ASSERT_NE(props[1].mesh, nullptr);
    EXPECT_EQ(props[1].attach, k3d_find_tag(props[1].mesh, "attach plate"));
    EXPECT_EQ(props[2].tag, -1) << "a missing character tag is kept as -1, never used";
    // The record has three props and the array was not cleared here, so the load itself must empty
    // the slots past the last prop.
    EXPECT_EQ(props[3].mesh, nullptr);
    character_instance_free(instance);
}

TEST_F(MenuCharacter, AClassTheTableLacksLoadsNothing)
{
    const char_display r = record("nobody");
    base_character* base = nullptr;
    character_instance* instance = nullptr;
    // Counted before the call, so an instance taken and not given back on the failing path would
    // show.
    const int32_t before = character_instance_used_count();
    EXPECT_EQ(menu_character_load(&r, &base, &instance, nullptr, false), -1);
    EXPECT_EQ(base, nullptr);
    EXPECT_EQ(instance, nullptr);
    EXPECT_EQ(character_instance_used_count(), before);
}

TEST_F(MenuCharacter, TwoGreyLightsAtHalfBrightnessGiveAQuarterAndTheSceneLeavesTheListAsItWas)
{
    // Both counts are taken before the scene adds its lights, since the end of the scene must
    // bring them back to these values.
    const int32_t active = light_active_count();
    const int32_t listed = light_list_count();
    const menu_scene s = scene(0.5f);
    menu_character_render(&s);
    for (int i = 0; i < 2; ++i) {
        const light* l = light_get(menu_scene_light(i));
        ASSERT_NE(l, nullptr);
        // A colour of 128 is 128 / 255, about 0.502, and half of that is 0.251; hence the wider
        // tolerance. The ambient light is 0.5 * 0.5, exactly 0.25, and is held to a tighter one.
        EXPECT_NEAR(l->r, 0.25f, 0.005f);
        EXPECT_NEAR(l->g, 0.25f, 0.005f);
        EXPECT_FLOAT_EQ(l->radius, MENU_LIGHT_RADIUS);
    }
    float r = 0, g = 0, b = 0;
    light_get_ambient(&r, &g, &b);
    EXPECT_NEAR(r, 0.25f, 1e-5f);
    menu_scene_end(&s);
    EXPECT_EQ(light_active_count(), active);
    EXPECT_EQ(light_list_count(), listed);
    EXPECT_EQ(menu_scene_light(0), -1);
}

TEST_F(MenuCharacter, AWeaponHangsWithItsGripOnTheHandTag)
{
    // A hand tag turned a quarter about y (its forward along +x): the mesh's grip 0.1 behind its
    // origin puts the origin 0.1 along +x from the tag, and 0.05 above it.
    const matrix3 turned = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    // The origin is the tag minus the turned grip. The grip's -0.1 along forward becomes -0.1 in x
    // and its -0.05 stays in y, so from (1, 2, 3) the origin lands at (1.1, 2.05, 3).
    vector3 at;
    menu_attach_pose({0, -0.05f, -0.1f}, {1, 2, 3}, turned, &at);
    EXPECT_NEAR(at.x, 1 + 0.1f, 1e-5f);
    EXPECT_NEAR(at.y, 2 + 0.05f, 1e-5f);
    EXPECT_NEAR(at.z, 3, 1e-5f);
}

TEST_F(MenuCharacter, TheSceneDrawsTheCharacterLitAndFadedByItsBrightness)
{
    const char_display r = record("plate");
    base_character* base = nullptr;
    character_instance* instance = nullptr;
    ASSERT_EQ(menu_character_load(&r, &base, &instance, nullptr, false), 0);
    // No level is loaded, so the far clip is set by hand, well past the 3 m to the model, and the
    // aspect too.
    Level_far_clip = 100.0f;
    gr_screen.aspect = 1.0f;
    auto drawn_at_centre = [&](float brightness) {
        d3d8_device* device = gr_d3d_device.device;
        // Cleared to black, so a pixel the character misses reads as 0 once the alpha is masked
        // off.
        d3d8_device_clear(device, 0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        const menu_scene s = scene(brightness);
        menu_character_render(&s);
        menu_model_draw(&s, instance, nullptr);
        // The draw call merely queues the model. The triangle count is noted here and must grow in
        // menu_scene_end, which draws the queue, so the scene has to be ended before the screen is
        // read.
        EXPECT_EQ(mesh_queue_count(), 1);
        EXPECT_EQ(mesh_queue_entry_at(0)->params.flags & MENU_MODEL_FLAGS, MENU_MODEL_FLAGS);
        const int32_t triangles = Character_triangles_drawn;
        menu_scene_end(&s);
        EXPECT_GT(Character_triangles_drawn, triangles);
        // Sends any drawing still held back to the device before the pixel is read.
        gr_d3d_flush();
        uint32_t w = 0, h = 0;
        d3d8_test_back_buffer_size(device, &w, &h);
        return d3d8_test_read_back_buffer(device, w / 2, h / 2) & 0xFFFFFFu;
    };
    drawn_at_centre(1.0f);  // the first draw builds the character's buffers
    const uint32_t bright = drawn_at_centre(1.0f);
    EXPECT_NE(bright, 0u) << "the plate covers the middle of the screen";
    const uint32_t dim = drawn_at_centre(0.25f);
    // Compares the green byte alone. The same plate is drawn at a quarter of the brightness, so it
    // has to come out darker while all else is equal.
    EXPECT_LT((dim >> 8) & 0xFF, (bright >> 8) & 0xFF) << std::hex << dim << " " << bright;
    character_instance_free(instance);
}

} // namespace
