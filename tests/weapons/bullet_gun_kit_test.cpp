// What the demo's descriptions of the sniper rifle, needle gun, silenced submachine gun and
// shotgun make for their families: models with their tags and sets, meshes, the scope bitmaps
// (the masks clear towards the centre they meet at), glares, rows and pick-ups; the mask line;
// and the first-person files each family lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "player_weapons/fpgun.h"
#include "tools/kit/demo_build.h"
#include "tools/kit/fp_model_writer.h"
#include "tools/kit/mesh_writer.h"
#include "tools/kit/weapon_kit.h"
#include "weapons/hand_held.h"

namespace {

// A failed read is recorded as a non-fatal failure with the reader's error text, and whatever was
// read is still returned, so the caller has to check that the gun it wants is there.
std::vector<kit_weapon> demo_weapons()
{
    kit_demo demo;
    demo.source = ZQ2_SOURCE_DIR "/demo";
    EXPECT_TRUE(kit_demo_read_weapons(&demo)) << demo.error;
    return demo.weapons;
}

// Gives the first weapon whose gun name matches exactly, or null. The pointer is into the caller's
// vector, so that vector must outlive it and must not grow while it is in use.
const kit_weapon* find_gun(const std::vector<kit_weapon>& weapons, const std::string& gun)
{
    for (const kit_weapon& w : weapons)
        if (w.gun == gun) return &w;
    return nullptr;
}

// The name is compared whole, extension included, so callers append ".zqc", ".zqm" or ".zqa"
// themselves.
bool has_file(const kit_weapon_models& models, const std::string& name)
{
    return std::any_of(models.files.begin(), models.files.end(), [&](const kit_blob& b) { return b.name == name; });
}

TEST(WeaponKit, TheBulletGunsDescriptionsMakeWhatTheirFamiliesRead)
{
    // Held in a local for the whole test, because the pointers from find_gun point into it.
    const std::vector<kit_weapon> weapons = demo_weapons();
    const kit_weapon_models models = kit_weapon_model_files(weapons);
    // Model and world names carry no extension here; each check adds its own.
    const struct {
        const char* gun;
        const char* model;
        const char* set;
        const char* world;
        std::vector<std::string> tags;
    } cases[] = {
        {"sniper rifle", "fp_sniper_rifle", "Sniper_Rifle", "wep_sniperfle", {"muzzle_1", "shell_eject_1", "pivot_1"}},
        {"needle gun", "fp_needlerifle", "Needle_Rifle", "wep_needlerifle",
         {"muzzle_1", "shell_eject_1", "pivot_1", "needleglow"}},
        {"silenced smg", "fp_silenced_smg", "Silenced_SMG", "wep_silencedmg", {"muzzle_1", "shell_eject_1", "pivot_1"}},
        {"shotgun", "fp_shotgun", "shotgun", "wep_shotgun", {"muzzle_1", "shell_eject_1", "pivot_1"}},
    };
    for (const auto& c : cases) {
        const kit_weapon* w = find_gun(weapons, c.gun);
        // Fatal, because the lines below dereference w.
        ASSERT_NE(w, nullptr) << c.gun;
        EXPECT_EQ(w->fp_model, c.model);
        EXPECT_EQ(w->fp_set, c.set);
        EXPECT_TRUE(has_file(models, std::string(c.model) + ".zqc")) << c.model;
        EXPECT_TRUE(has_file(models, std::string(c.world) + ".zqm")) << c.world;
        // The spec starts with muzzle_1 and grip_1 and the description's own tags are appended
        // after them. The model is built again here so that its tags can be searched by name in
        // the mesh, where the file checks only look at names.
        kit_fp_gun_spec spec{w->fp_model, w->fp_set, w->fp_shape, {"muzzle_1", "grip_1"}, w->fp_bones, w->fp_anims};
        for (const std::string& t : w->fp_tags) spec.tags.push_back(t);
        const kit_fp_model fp = kit_fp_gun_build(spec);
        for (const std::string& t : c.tags)
            EXPECT_TRUE(std::any_of(fp.mesh.tags.begin(), fp.mesh.tags.end(), [&](const kit_mesh_tag& m) { return m.name == t; }))
                << c.model << " " << t;
        // An animation's file is named from the model and the action, so the shotgun's "fire" is
        // fp_shotgun_fire.zqa.
        for (const char* anim : {"fire", "alt_fire", "reload", "draw", "holster", "offhand_wait", "idle_1"})
            EXPECT_TRUE(has_file(models, std::string(c.model) + "_" + anim + ".zqa")) << c.model << " " << anim;
        EXPECT_TRUE(w->has_item) << c.gun;
    }
    EXPECT_TRUE(has_file(models, "fp_shot_shell.zqm"));

    std::vector<std::string> rows;
    for (const kit_sound_set& s : kit_weapon_foley_sets(weapons)) rows.push_back(s.name);
    // The count must be exactly one: zero means that no description makes the row, two that it was
    // made twice.
    for (const char* row : {"Sniper Fire", "Sniper Scope", "Needle Fire", "SMG Fire", "SMG Release", "Shotgun Fire 1",
                            "Shotgun Fire 2"})
        EXPECT_EQ(std::count(rows.begin(), rows.end(), row), 1) << row;
    // The glare rows are generated into a table that starts out empty. The quotes in the search
    // make the whole name match, so a longer name that merely contains "SMG Muzzle Flash" does not
    // pass.
    const std::string glares = kit_weapon_glare_table(weapons, "#Glares\n#End\n");
    for (const char* glare : {"Sniper Muzzle Flash", "SMG Muzzle Flash"})
        EXPECT_NE(glares.find(std::string("$Name: \"") + glare + "\""), std::string::npos) << glare;

    const std::vector<kit_peg_image> images = kit_weapon_bitmaps(weapons);
    // The return type is spelled out because a pointer and a bare nullptr would not deduce to one
    // type.
    const auto image = [&](const std::string& name) -> const kit_peg_image* {
        for (const kit_peg_image& i : images)
            if (i.name == name) return &i;
        return nullptr;
    };
    for (const char* name : {"sniper_mask.tga", "sniper_ticks.tga", "sniper_arrows.tga", "sniper_arc.tga",
                             "sniper_center.tga", "needle_mask.tga", "needle_balance.tga", "needle_pointer.tga",
                             "needle_vert.tga", "needle_hor.tga", "muzzleflashS.tga", "muzzleflash03.tga",
                             "reticle_sniper.tga", "reticle_needle_e.tga", "ws_smg.tga", "mws_shotgun.tga"})
        EXPECT_NE(image(name), nullptr) << name;
}

// A mask's quarter is opaque black at its outer corner and clear at the corner where the four
// quarters meet; a mask named with a path is refused.
TEST(WeaponKit, AMaskLineMakesAQuarterClearTowardsTheCentre)
{
    kit_weapon w;
    std::string error;
    // The second argument is the source name that error messages carry, as the refusal at the end
    // of the test checks.
    ASSERT_TRUE(kit_weapon_parse("mask m.tga 128\n", "t.txt", &w, &error)) << error;
    const std::vector<kit_peg_image> images = kit_weapon_bitmaps({w});
    ASSERT_EQ(images.size(), 1u);
    const kit_peg_image& m = images[0];
    EXPECT_EQ(m.name, "m.tga");
    const int32_t side = static_cast<int32_t>(m.width);
    ASSERT_GT(side, 0);
    // Four bytes a pixel, rows stored one after another. Both lambdas below index without a bounds
    // check, so a wrong size has to stop the test here.
    ASSERT_EQ(m.data.size(), static_cast<size_t>(side) * side * 4);
    // Alpha is the fourth byte of a pixel: for x = 1, y = 0 the pixel starts at byte 4 and its
    // alpha is byte 7.
    const auto alpha = [&](int x, int y) { return m.data[(static_cast<size_t>(y) * side + x) * 4 + 3]; };
    // The sum of the three colour bytes, which are unsigned, so it is 0 only when each of them is
    // 0.
    const auto colour = [&](int x, int y) {
        const uint8_t* p = &m.data[(static_cast<size_t>(y) * side + x) * 4];
        return p[0] + p[1] + p[2];
    };
    EXPECT_GE(alpha(0, 0), 128) << "opaque (the package keeps alpha in 0..128)";
    EXPECT_EQ(colour(0, 0), 0);
    EXPECT_EQ(alpha(side - 1, side - 1), 0);
    // The clear area already reaches the middle of the quarter, not just its inner corner.
    EXPECT_EQ(alpha(side / 2, side / 2), 0);
    kit_weapon bad;
    EXPECT_FALSE(kit_weapon_parse("mask a/m.tga 128\n", "t.txt", &bad, &error));
    EXPECT_NE(error.find("t.txt"), std::string::npos);
}

}  // namespace

namespace {

// Each bullet gun lists the first-person files it is drawn with, each of its kind, and nothing
// of another family; the sniper rifle alone lists no muzzle flash.
TEST(BulletGunFiles, EachFamilyListsItsFirstPersonFiles)
{
    // A null flash or effect means that the family has none.
    const struct {
        bool (*list)(fp_file_list*);
        const char* model;
        const char* package;
        const char* flash;
        const char* effect;
    } rows[] = {
        {sniper_rifle_list_fp_files, "fp_sniper_rifle.zqc", "fp_sniper_rifle_kcm.peg", nullptr, nullptr},
        {needle_gun_list_fp_files, "fp_needlerifle.zqc", "fp_needlerifle_kcm.peg", "muzzleflash01.tga",
         "needlenanoglow.zqe"},
        {silenced_smg_list_fp_files, "fp_silenced_smg.zqc", "fp_silenced_smg_kcm.peg", "muzzleflashS.tga", nullptr},
        {shotgun_list_fp_files, "fp_shotgun.zqc", "fp_shotgun_kcm.peg", "muzzleflash03.tga", nullptr},
    };
    for (const auto& r : rows) {
        // A new list for each row, so that one family's entries cannot satisfy the checks of the
        // next.
        fp_file_list list;
        ASSERT_TRUE(r.list(&list));
        // Gives -1 for a name that is not listed, so a single comparison checks both that a file
        // is present and that it is of the right kind.
        const auto kind = [&](const char* name) {
            const fp_file_entry* e = hash_table_get(&list.set, name);
            return e != nullptr ? e->kind : -1;
        };
        EXPECT_EQ(kind(r.model), FP_FILE_CHARACTER) << r.model;
        EXPECT_EQ(kind("fp_arm_2.zqc"), FP_FILE_CHARACTER) << r.model;
        EXPECT_EQ(kind(r.package), FP_FILE_PEG) << r.model;
        EXPECT_EQ(kind("fp_arm_2_kcm.peg"), FP_FILE_PEG) << r.model;
        // Without a flash of its own, the row looks up muzzleflash01.tga and expects -1, so the
        // sniper rifle fails if it lists that bitmap.
        EXPECT_EQ(kind(r.flash != nullptr ? r.flash : "muzzleflash01.tga"), r.flash != nullptr ? FP_FILE_BITMAP : -1)
            << r.model;
        if (r.effect != nullptr) {
            EXPECT_EQ(kind(r.effect), FP_FILE_EFFECT) << r.model;
        }
        // A model from outside these four families, standing for files that must not be listed.
        EXPECT_EQ(kind("fp_glock.zqc"), -1);
    }
}

}  // namespace
