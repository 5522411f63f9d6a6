// The kit's weapon asset generator: what the demo's descriptions make for the pistol (the tags,
// animation set, rows and items the family reads), the pitch rules that keep a recorded mix
// readable, the description errors, and where the tables get the generated rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "tools/kit/demo_build.h"
#include "tools/kit/fp_model_writer.h"
#include "tools/kit/mesh_writer.h"
#include "tools/kit/weapon_kit.h"
#include "weapons/family.h"

namespace {

// Reads the descriptions afresh from the source tree's demo directory on each call, so no test
// sees another's changes. ZQ2_SOURCE_DIR has to be a string literal, since "/demo" is joined to it
// at compile time. A failed read is reported but still returns whatever was read, because a fatal
// gtest assertion can't be used in a function that returns a value; callers therefore check that
// their gun was found.
std::vector<kit_weapon> demo_weapons()
{
    kit_demo demo;
    demo.source = ZQ2_SOURCE_DIR "/demo";
    EXPECT_TRUE(kit_demo_read_weapons(&demo)) << demo.error;
    return demo.weapons;
}

// Matches the whole name, so "glock" never finds "glock dual". The pointer refers into the
// caller's vector, which must stay alive and unchanged while it is used; null means no such gun.
const kit_weapon* find_gun(const std::vector<kit_weapon>& weapons, const std::string& gun)
{
    for (const kit_weapon& w : weapons)
        if (w.gun == gun) return &w;
    return nullptr;
}

// Names are compared with their extension, so the same stem can be asked for as a .zqc model, a
// .zqa animation or a .zqm mesh. The result points into models.files and is null when no file has
// that name.
const kit_blob* find_file(const kit_weapon_models& models, const std::string& name)
{
    for (const kit_blob& b : models.files)
        if (b.name == name) return &b;
    return nullptr;
}

// For descriptions that are meant to be accepted; a refusal is reported with the parser's message.
// The fixed file name "t.txt" matters, because the sound checks quote it in the faults they give.
kit_weapon parsed(const std::string& text)
{
    kit_weapon w;
    std::string error;
    EXPECT_TRUE(kit_weapon_parse(text, "t.txt", &w, &error)) << error;
    return w;
}

}  // namespace

// Follows one description through each generator in turn. The first-person model is built again in
// memory from the description's fields, which lets the test look at its tags and animation set
// directly, while the generated model files are mostly checked by name.
TEST(WeaponKit, ThePistolsDescriptionMakesWhatTheFamilyReads)
{
    const std::vector<kit_weapon> weapons = demo_weapons();
    const kit_weapon* glock = find_gun(weapons, "glock");
    ASSERT_NE(glock, nullptr);
    const kit_weapon_models models = kit_weapon_model_files(weapons);

    // The first-person model's tags, and its set: the "idle" loop and every one-shot the family
    // starts.
    kit_fp_gun_spec spec{glock->fp_model, glock->fp_set, glock->fp_shape, {"muzzle_1", "grip_1"}, {}, glock->fp_anims};
    // The spec starts with only the muzzle and grip tags. The shell and pivot tags looked for
    // below are not among them, so they have to come from the description's own list or from the
    // build itself.
    for (const std::string& t : glock->fp_tags) spec.tags.push_back(t);
    const kit_fp_model fp = kit_fp_gun_build(spec);
    for (const char* tag : {"muzzle_1", "shell_eject_1", "pivot_1"})
        EXPECT_TRUE(std::any_of(fp.mesh.tags.begin(), fp.mesh.tags.end(), [&](const kit_mesh_tag& t) { return t.name == tag; }))
            << tag;
    EXPECT_EQ(glock->fp_set, "12mm handgun");
    const kit_skeleton_group& g = fp.skeleton.groups[0];
    // The idle loop is kept among the group's states and the one-shots among its actions, so each
    // is searched in its own list. The parser holds to the same split and refuses idle as an
    // fp_anims entry.
    EXPECT_TRUE(std::any_of(g.states.begin(), g.states.end(), [](const kit_skeleton_state& s) { return s.name == "idle"; }));
    // Indices into the family's own name table rather than copied names, so the test follows that
    // table if a name changes. Each one-shot is needed twice: as an action in the skeleton group
    // and as a file named model, underscore, animation.
    for (int i : {3, 6, 7, 8, 9, 10, 11, 15, 17}) {
        const std::string name = Fp_anim_names[i];
        EXPECT_TRUE(std::any_of(g.actions.begin(), g.actions.end(), [&](const kit_skeleton_action& a) { return a.name == name; }))
            << name;
        EXPECT_NE(find_file(models, "fp_glock_" + name + ".zqa"), nullptr) << name;
    }
    ASSERT_NE(find_file(models, "fp_glock.zqc"), nullptr);

    // The world mesh holds its muzzle and grip points; the casing is a mesh of its own; both are
    // static meshes found through ccrunch.arr.
    const kit_blob* world = find_file(models, "wep_pistol.zqm");
    // Fatal, because the bytes behind this pointer are read next.
    ASSERT_NE(world, nullptr);
    std::string text;
    // Describes the generated bytes as text, so the tags are checked in the finished file and not
    // in the structure it was written from.
    ASSERT_TRUE(kit_mesh_describe(world->bytes, &text));
    EXPECT_NE(text.find("tag: muzzle_1"), std::string::npos) << text;
    EXPECT_NE(text.find("tag: grip_1"), std::string::npos) << text;
    EXPECT_NE(find_file(models, "fp_pistol_shell.zqm"), nullptr);
    // The entry names a .k3d although the generated file ends in .zqm. The newline in the searched
    // text makes the entry end there, so a longer name with the same beginning doesn't match.
    EXPECT_NE(models.ccrunch.find("wep_pistol.peg:wep_pistol.k3d\n"), std::string::npos);
    EXPECT_NE(models.ccrunch.find("fp_pistol_shell.peg:fp_pistol_shell.k3d\n"), std::string::npos);

    // The bitmaps the family and the strip load, each once.
    std::vector<std::string> bitmaps;
    // Collects the names for the whole set of weapons, so that a count of exactly 1 catches both a
    // missing bitmap and one that is emitted twice.
    for (const kit_peg_image& i : kit_weapon_bitmaps(weapons)) bitmaps.push_back(i.name);
    for (const char* name : {"reticle_glock.tga", "reticle_glock_e.tga", "ws_pistol.tga", "mws_pistol.tga",
                             "muzzleflash01.tga", "Flame01_02.tga", "fp-handgun-01.tga", "FPARM_SG03.tga",
                             "ws_border.tga", "mws_border.tga"})
        EXPECT_EQ(std::count(bitmaps.begin(), bitmaps.end(), name), 1) << name;

    // Its rows and item.
    std::vector<std::string> rows;
    // The rows are gathered over all the descriptions too, so a row made once for each of two guns
    // would be counted as 2 and fail.
    for (const kit_sound_set& s : kit_weapon_foley_sets(weapons)) rows.push_back(s.name);
    for (const char* row : {"Handgun Fire", "Casing Drop", "HUD Weapon Display On", "HUD Weapon Display Off",
                            "HUD Weapon Display Select", "HUD Weapon Display Scroll"})
        EXPECT_EQ(std::count(rows.begin(), rows.end(), row), 1) << row;
    const std::vector<kit_item_type> items = kit_weapon_items(weapons);
    const auto item = std::find_if(items.begin(), items.end(), [](const kit_item_type& i) { return i.weapon == "glock"; });
    ASSERT_NE(item, items.end());
    EXPECT_EQ(item->hud_name, "Pistol");
    // The generator takes the existing table's text and returns it with the new glares. The table
    // passed in has no entries, so a match can only be a generated one.
    EXPECT_NE(kit_weapon_glare_table(weapons, "#Glares\n#End\n").find("$Name: \"Glock Muzzle Flash\""),
              std::string::npos);
}

// The automatic guns: each first-person model on its own set with the tags its family looks up,
// the heavy gun's belt bones and loose round, and the rows and pick-ups they need.
TEST(WeaponKit, TheAutomaticGunsDescriptionsMakeWhatTheirFamiliesRead)
{
    const std::vector<kit_weapon> weapons = demo_weapons();
    const kit_weapon_models models = kit_weapon_model_files(weapons);
    struct fp_case {
        const char* gun;
        // Also the stem of the generated files: "fp_mp" stands for fp_mp.zqc and, with an
        // animation, fp_mp_reload.zqa.
        const char* model;
        const char* set;
        std::vector<std::string> tags;
    };
    // Tag spellings differ between the families and are compared exactly: the mp pair has
    // "shell_eject_1" where the nano pair and the heavy gun have "shell_eject", and the left nano
    // gun's glow is "GlowVFX2". Making them uniform here would make the test look for tags the
    // models don't promise.
    const fp_case cases[] = {
        {"mp", "fp_mp", "MP_Right", {"muzzle_1", "shell_eject_1", "pivot_1"}},
        {"mp dual", "fp_mp_2", "MP_Left", {"muzzle_1", "shell_eject_1", "pivot_1"}},
        {"nano mp", "fp_nanop", "NanoP_Right", {"muzzle_1", "shell_eject", "pivot_1", "GlowVFX"}},
        {"nano mp dual", "fp_nanop_2", "NanoP_Left", {"muzzle_1", "shell_eject", "pivot_1", "GlowVFX2"}},
        {"hmg", "fp_hmg", "Heavy_Machinegun", {"muzzle_1", "muzzle_2", "shell_eject", "pivot_1"}},
    };
    for (const fp_case& c : cases) {
        const kit_weapon* w = find_gun(weapons, c.gun);
        // Ends the whole test and not just this round, which is what lets the code after the loop
        // use these guns without checking again.
        ASSERT_NE(w, nullptr) << c.gun;
        EXPECT_EQ(w->fp_model, c.model);
        EXPECT_EQ(w->fp_set, c.set);
        EXPECT_NE(find_file(models, std::string(c.model) + ".zqc"), nullptr) << c.model;
        // Unlike the pistol's spec, this one hands over the description's bones as well; a gun
        // without any simply passes an empty list.
        kit_fp_gun_spec spec{w->fp_model, w->fp_set, w->fp_shape, {"muzzle_1", "grip_1"}, w->fp_bones, w->fp_anims};
        for (const std::string& t : w->fp_tags) spec.tags.push_back(t);
        const kit_fp_model fp = kit_fp_gun_build(spec);
        for (const std::string& t : c.tags)
            EXPECT_TRUE(std::any_of(fp.mesh.tags.begin(), fp.mesh.tags.end(), [&](const kit_mesh_tag& m) { return m.name == t; }))
                << c.model << " " << t;
        for (const char* anim : {"reload", "draw", "holster", "offhand_wait", "idle_1"})
            EXPECT_NE(find_file(models, std::string(c.model) + "_" + anim + ".zqa"), nullptr) << c.model << " " << anim;
    }

    // No null check is needed: "hmg" is one of the cases above, and the loop would have ended the
    // test had it been absent.
    const kit_weapon* hmg = find_gun(weapons, "hmg");
    kit_fp_gun_spec spec{hmg->fp_model, hmg->fp_set, hmg->fp_shape, {"muzzle_1", "grip_1"}, hmg->fp_bones, hmg->fp_anims};
    const kit_fp_model fp = kit_fp_gun_build(spec);
    // The bones are numbered from zero without gaps, bullet_0 to bullet_13. A missing one is
    // reported by name and the rest are still checked.
    for (int i = 0; i < 14; ++i) {
        const std::string bone = "bullet_" + std::to_string(i);
        EXPECT_TRUE(std::any_of(fp.mesh.bones.begin(), fp.mesh.bones.end(), [&](const kit_mesh_bone& b) { return b.name == bone; }))
            << bone;
    }
    // A mesh needs both halves: the file itself and the ccrunch entry under which it is found.
    // Either one alone fails.
    for (const char* mesh : {"wep_machpistol", "wep_nanopistol", "wep_hmg", "HMG_bullet", "fp_asslt_shell"}) {
        EXPECT_NE(find_file(models, std::string(mesh) + ".zqm"), nullptr) << mesh;
        EXPECT_NE(models.ccrunch.find(std::string(mesh) + ".peg:" + mesh + ".k3d\n"), std::string::npos) << mesh;
    }

    std::vector<std::string> rows;
    for (const kit_sound_set& s : kit_weapon_foley_sets(weapons)) rows.push_back(s.name);
    for (const char* row : {"MP fire right", "MP fire left", "MP Release", "NMP fire right", "NMP fire left", "NMP Release",
                            "HMG2 Loop", "HMG2 Release", "Casing Run"})
        EXPECT_EQ(std::count(rows.begin(), rows.end(), row), 1) << row;
    EXPECT_NE(kit_weapon_glare_table(weapons, "#Glares\n#End\n").find("$Name: \"MP Muzzle Flash\""), std::string::npos);
    std::vector<std::string> bitmaps;
    for (const kit_peg_image& i : kit_weapon_bitmaps(weapons)) bitmaps.push_back(i.name);
    for (const char* name : {"reticle_mp.tga", "ws_mpistol.tga", "mws_dmpistol.tga", "reticle_nano_mp_e.tga",
                             "ws_nanopistol2.tga", "reticle_hmg.tga", "mws_hmg.tga", "MachinePistol-1st04.tga",
                             "fp-heavymachg-09a.tga", "FPARM03.tga"})
        EXPECT_EQ(std::count(bitmaps.begin(), bitmaps.end(), name), 1) << name;
    const std::vector<kit_item_type> items = kit_weapon_items(weapons);
    // One pick-up with a display name is enough for each gun; further records for the same gun may
    // leave the name empty. The left-hand and dual entries are not asked for a pick-up here.
    for (const char* gun : {"mp", "nano mp", "hmg"})
        EXPECT_TRUE(std::any_of(items.begin(), items.end(), [&](const kit_item_type& i) { return i.weapon == gun && !i.hud_name.empty(); }))
            << gun;
}

// The launchers: each first-person model on its set with the tags its family finds, the grenade launcher's
// two world meshes and the match records, the stinger's screens, reticles and marker, and the
// rows the range listens for.
TEST(WeaponKit, TheLaunchersDescriptionsMakeWhatTheirFamiliesRead)
{
    const std::vector<kit_weapon> weapons = demo_weapons();
    const kit_weapon_models models = kit_weapon_model_files(weapons);
    const struct {
        const char* gun;
        const char* model;
        const char* set;
        const char* tag;  // one its family looks up: the glow's, or the pivot
    } cases[] = {
        {"grenade launcher", "fp_newgl", "NewGL", "glowprop"},
        {"anti personnel", "fp_antipers", "Anti_Personnel", "GlowVFX"},
        {"stinger", "fp_rlauncher2", "Rocket_Launcher", "pivot_1"},
    };
    for (const auto& c : cases) {
        const kit_weapon* w = find_gun(weapons, c.gun);
        ASSERT_NE(w, nullptr) << c.gun;
        // The description's model field isn't compared in this test; the model name is checked
        // through the files generated under it.
        EXPECT_EQ(w->fp_set, c.set);
        EXPECT_NE(find_file(models, std::string(c.model) + ".zqc"), nullptr) << c.model;
        // Looks in the description's own tag list, not in a built mesh as the other gun tests do,
        // so it shows that the tag was asked for and not where it ends up.
        EXPECT_NE(std::find(w->fp_tags.begin(), w->fp_tags.end(), c.tag), w->fp_tags.end()) << c.gun;
        for (const char* anim : {"fire", "reload", "draw", "holster", "offhand_wait"})
            EXPECT_NE(find_file(models, std::string(c.model) + "_" + anim + ".zqa"), nullptr) << c.model << " " << anim;
    }
    for (const char* mesh : {"wep_glaunch", "wep_nglaunch", "wep_antperson", "wep_rcktlaunch"}) {
        EXPECT_NE(find_file(models, std::string(mesh) + ".zqm"), nullptr) << mesh;
        EXPECT_NE(models.ccrunch.find(std::string(mesh) + ".peg:" + mesh + ".k3d\n"), std::string::npos) << mesh;
    }
    const std::vector<kit_item_type> items = kit_weapon_items(weapons);
    // Only the first entry spells out its type; the others are converted to the same pair of C
    // strings. A record must match in both name and gun, since the stinger has two records that
    // differ by name alone.
    for (const auto& [name, gun] : {std::pair{"wep_nanoGL", "grenade launcher"}, {"wep_Stinger", "stinger"},
                                    {"weapon_stinger", "stinger"}, {"weapon_anti_personnel", "anti personnel"}})
        EXPECT_TRUE(std::any_of(items.begin(), items.end(),
                                [&](const kit_item_type& i) { return i.name == name && i.weapon == gun; }))
            << name;
    std::vector<std::string> bitmaps;
    for (const kit_peg_image& i : kit_weapon_bitmaps(weapons)) bitmaps.push_back(i.name);
    for (const char* name : {"reticle_gl.tga", "mws_glaunchA.tga", "reticle_anti_e.tga", "ws_antipers.tga",
                             "reticle_stinger01.tga", "ret_stinger01_E.tga", "ret_sting_outer.tga",
                             "ret_sting_inner.tga", "fp-rcktlaunch-08.tga", "fp-rcktlaunch-08a.tga", "ws_stinger.tga",
                             "muzzleflash02.tga", "LightCorona01.tga"})
        EXPECT_EQ(std::count(bitmaps.begin(), bitmaps.end(), name), 1) << name;
    std::vector<std::string> rows;
    for (const kit_sound_set& s : kit_weapon_foley_sets(weapons)) rows.push_back(s.name);
    for (const char* row : {"Grenade Launch", "Grenade Alt Launch", "Projectile Loop", "Rocket Launch", "lock scan",
                            "lock on"})
        EXPECT_EQ(std::count(rows.begin(), rows.end(), row), 1) << row;
    const std::string glares = kit_weapon_glare_table(weapons, "#Glares\n#End\n");
    // The closing quote is part of the searched text, so a glare whose name merely begins the same
    // way doesn't count.
    for (const char* glare : {"GLauncher Muzzle Flash", "Railgun Muzzle Flash"})
        EXPECT_NE(glares.find(std::string("$Name: \"") + glare + "\""), std::string::npos) << glare;
}

// A second world or item line adds a mesh or a record; the first stays the gun's own.
TEST(WeaponKit, LaterWorldAndItemLinesAddVariants)
{
    // The first world line fills w.world and the next one goes to extra_worlds with the word after
    // its name, here "wep_b" and "rifle". Each item line gives its own record, in the order
    // written, and the number at its end becomes the count: 3 for the first, 4 for the second.
    const kit_weapon w = parsed("gun g\nfirst_person fp_g \"G\"\nworld wep_a\nworld wep_b rifle\n"
                                "item weapon_g \"G\" wep_a 3\nitem match_g \"G2\" wep_b 4\n");
    EXPECT_EQ(w.world, "wep_a");
    ASSERT_EQ(w.extra_worlds.size(), 1u);
    EXPECT_EQ(w.extra_worlds[0].first, "wep_b");
    EXPECT_EQ(w.extra_worlds[0].second, "rifle");
    const kit_weapon_models models = kit_weapon_model_files({w});
    EXPECT_NE(find_file(models, "wep_a.zqm"), nullptr);
    EXPECT_NE(find_file(models, "wep_b.zqm"), nullptr);
    const std::vector<kit_item_type> items = kit_weapon_items({w});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, "weapon_g");
    EXPECT_EQ(items[1].name, "match_g");
    EXPECT_EQ(items[1].count, 4);
    // Neither item line names the gun; both records take it from the description's gun line.
    for (const kit_item_type& i : items) EXPECT_EQ(i.weapon, "g");
    kit_weapon bad;
    std::string error;
    // The same layout with "tank" in place of "rifle", which is not an accepted word there. Lines
    // are counted from 1, so the fault belongs to the fourth, and the valid world line before it
    // isn't blamed.
    EXPECT_FALSE(kit_weapon_parse("gun g\nfirst_person fp_g \"G\"\nworld wep_a\nworld wep_b tank\n", "t.txt", &bad,
                                  &error));
    EXPECT_NE(error.find("line 4"), std::string::npos) << error;
}

// The two-mode guns: the pair's left-hand model, the rifles' models with their tags (the
// combined rifle's nine), meshes, digits, flashes, icons, glares, rows and pick-ups.
TEST(WeaponKit, TheTwoModeGunsDescriptionsMakeWhatTheirFamiliesRead)
{
    const std::vector<kit_weapon> weapons = demo_weapons();
    const kit_weapon_models models = kit_weapon_model_files(weapons);
    struct fp_case {
        const char* gun;
        const char* model;
        const char* set;
        std::vector<std::string> tags;
    };
    const fp_case cases[] = {
        {"glock dual", "fp_glock_2", "12mm handgun left", {"muzzle_1", "shell_eject_1", "pivot_1"}},
        {"assault", "fp_assault", "Assault_Rifle", {"muzzle_1", "shell_eject_1", "pivot_1"}},
        {"oicw", "fp_nicw", "NICW",
         {"muzzle_1", "muzzle_2", "shell_eject_1", "pivot_1", "ammo_digit_1", "ammo_digit_2", "ammo_digit_01A",
          "ammo_digit_02A", "GlowVFX"}},
    };
    for (const fp_case& c : cases) {
        const kit_weapon* w = find_gun(weapons, c.gun);
        ASSERT_NE(w, nullptr) << c.gun;
        EXPECT_EQ(w->fp_model, c.model);
        EXPECT_EQ(w->fp_set, c.set);
        // The side of the view is left out of this spec because only the names of the tags are
        // looked at; the mirroring is tested separately below.
        kit_fp_gun_spec spec{w->fp_model, w->fp_set, w->fp_shape, {"muzzle_1", "grip_1"}, w->fp_bones, w->fp_anims};
        for (const std::string& t : w->fp_tags) spec.tags.push_back(t);
        const kit_fp_model fp = kit_fp_gun_build(spec);
        for (const std::string& t : c.tags)
            EXPECT_TRUE(std::any_of(fp.mesh.tags.begin(), fp.mesh.tags.end(), [&](const kit_mesh_tag& m) { return m.name == t; }))
                << c.model << " " << t;
        for (const char* anim : {"reload", "draw", "holster", "idle_1", "fire"})
            EXPECT_NE(find_file(models, std::string(c.model) + "_" + anim + ".zqa"), nullptr) << c.model << " " << anim;
    }
    // The pair's left pistol is held on the other side of the view from the pistol.
    const kit_weapon* pair = find_gun(weapons, "glock dual");
    const kit_weapon* pistol = find_gun(weapons, "glock");
    ASSERT_TRUE(pair != nullptr && pistol != nullptr);
    EXPECT_TRUE(pair->fp_left);
    EXPECT_FALSE(pistol->fp_left);
    // Builds the model with its side of the view as the last field and returns how far across the
    // "root" bone rests. A model without that bone gives 0, the same as one that sits in the
    // middle.
    const auto root_x = [](const kit_weapon* w) {
        kit_fp_gun_spec s{w->fp_model, w->fp_set, w->fp_shape, w->fp_tags, {}, w->fp_anims, w->fp_left};
        for (const kit_mesh_bone& b : kit_fp_gun_build(s).mesh.bones)
            if (b.name == "root") return b.rest.origin.x;
        return 0.0f;
    };
    // Has to hold for the mirror check to mean anything: if both guns gave 0, whether centred or
    // lacking the bone, 0 would equal -0 and the next comparison would pass.
    EXPECT_NE(root_x(pistol), 0.0f);
    EXPECT_FLOAT_EQ(root_x(pair), -root_x(pistol)) << "mirrored across the view";
    // The four digits of the combined rifle's displays each sit in a place of their own.
    const kit_weapon* oicw = find_gun(weapons, "oicw");
    // Only the description's tags go in this time, since nothing but the digits is looked at.
    kit_fp_gun_spec spec{oicw->fp_model, oicw->fp_set, oicw->fp_shape, oicw->fp_tags, {}, oicw->fp_anims};
    const kit_fp_model fp = kit_fp_gun_build(spec);
    std::vector<vector3> digit_at;
    // rfind with position 0 is a prefix test. It takes in both spellings, ammo_digit_1 and
    // ammo_digit_2 as well as ammo_digit_01A and ammo_digit_02A, which makes the four expected
    // below.
    for (const kit_mesh_tag& t : fp.mesh.tags)
        if (t.name.rfind("ammo_digit_", 0) == 0) digit_at.push_back(t.position);
    // Fatal, as the loops below index four entries without looking at the size.
    ASSERT_EQ(digit_at.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = i + 1; j < 4; ++j) {
            // Distance is measured in x and z only, so two digits set apart in y alone count as
            // being in the same place.
            const float dx = digit_at[i].x - digit_at[j].x, dz = digit_at[i].z - digit_at[j].z;
            // Squares are compared to avoid a square root. Digits 0.02 apart in x give 0.0004
            // against a limit of 0.000361 and pass; 0.015 in x with 0.01 in z gives 0.000325 and
            // fails. Starting j after i tests each of the six pairs once.
            EXPECT_GT(dx * dx + dz * dz, 0.019f * 0.019f) << i << " " << j;
        }
    // The rifle's second mode has a reload and a fire of its own, with "alt_" between the model's
    // name and the animation's.
    EXPECT_NE(find_file(models, "fp_nicw_alt_reload.zqa"), nullptr);
    EXPECT_NE(find_file(models, "fp_nicw_alt_fire.zqa"), nullptr);
    for (const char* mesh : {"wep_assaultrfl", "wep_nicw", "fp_asslt_shell"})
        EXPECT_NE(find_file(models, std::string(mesh) + ".zqm"), nullptr) << mesh;

    std::vector<std::string> rows;
    for (const kit_sound_set& s : kit_weapon_foley_sets(weapons)) rows.push_back(s.name);
    for (const char* row : {"Assault Fire", "Assault Fire 2", "Assault Release", "NICW Fire", "NICW AltFire", "NICW Reload"})
        EXPECT_EQ(std::count(rows.begin(), rows.end(), row), 1) << row;
    const std::string glares = kit_weapon_glare_table(weapons, "#Glares\n#End\n");
    for (const char* glare : {"Assault Muzzle Flash", "NICW Muzzle Flash"})
        EXPECT_NE(glares.find(std::string("$Name: \"") + glare + "\""), std::string::npos) << glare;

    const std::vector<kit_peg_image> images = kit_weapon_bitmaps(weapons);
    // Returns the whole image, since the digits below need its bytes and not just its name. The
    // return type is written out because the two returns, a pointer and nullptr, would otherwise
    // deduce different types. The pointer is good for as long as images lives.
    const auto image = [&](const std::string& name) -> const kit_peg_image* {
        for (const kit_peg_image& i : images)
            if (i.name == name) return &i;
        return nullptr;
    };
    for (const char* name : {"ws_dpistol.tga", "mws_dpistol.tga", "reticle_assault.tga", "ws_assault.tga",
                             "muzzleflash03.tga", "muzzleflash04.tga", "reticle_nicw_e.tga", "ws_oicw.tga", "mws_nicw.tga",
                             "fp-assaultrfl-06.tga", "fp-NICW-08L00.tga"})
        EXPECT_NE(image(name), nullptr) << name;
    // Ten digits, each its own picture with something drawn in it.
    std::vector<std::vector<uint8_t>> digits;
    // Each digit is compared with every one before it, 45 comparisons in all, so two digits
    // sharing a picture fail wherever they stand. A picture made only of zero bytes fails as
    // blank.
    for (int d = 0; d < 10; ++d) {
        const kit_peg_image* i = image("nicw_" + std::to_string(d) + ".tga");
        ASSERT_NE(i, nullptr) << d;
        EXPECT_TRUE(std::any_of(i->data.begin(), i->data.end(), [](uint8_t b) { return b != 0; })) << d;
        for (const std::vector<uint8_t>& other : digits) EXPECT_NE(other, i->data) << d;
        digits.push_back(i->data);
    }
    const std::vector<kit_item_type> items = kit_weapon_items(weapons);
    for (const char* gun : {"assault", "oicw"})
        EXPECT_TRUE(std::any_of(items.begin(), items.end(), [&](const kit_item_type& i) { return i.weapon == gun && !i.hud_name.empty(); }))
            << gun;
}

// Runs small descriptions through the sound check against two files that are already there.
// Parsing accepts any of these rows; the pitch and length rules are applied only by
// kit_weapon_check_sounds, which sees all the descriptions and the other sounds together.
TEST(WeaponKit, EveryRowHasATonOfItsOwnPitch)
{
    // Length comes before pitch here, the other way round from a description's line. A pitch of 0
    // means no tone, so thud.wav never clashes with anything, while beep.wav blocks the tones
    // around 1000 Hz.
    const std::vector<kit_demo_sound_file> others = {{"beep.wav", 0.1f, 1000.0f}, {"thud.wav", 0.2f, 0.0f}};
    // Worked numbers: 1540 Hz is 2.7% above 1500 and 1035 Hz is 3.5% above beep.wav's 1000, so
    // both clash, while 3000 beside 1500 is far enough away. The length limit is strict, as a shot
    // of exactly 0.12 s is refused, and it is for shots only: a sound of 0.5 s is accepted.
    const struct {
        const char* lines;
        const char* fault;  // "" when accepted
    } rows[] = {
        {"shot \"A\" 1500 0.08\nsound \"B\" 3000 0.5\n", ""},
        {"sound \"A\" 299 0.1\n", "300 to 9000 Hz"},
        {"sound \"A\" 9100 0.1\n", "300 to 9000 Hz"},
        {"sound \"A\" 8800 0.1\n", ""},
        // Noise takes no pitch: two noise rows, and noise beside any tone.
        {"sound \"A\" 0 0.1\nsound \"B\" 0 0.3\nshot \"C\" 1000 0.05\n", "within 4% of the tone of beep.wav"},
        {"sound \"A\" 0 0.1\nsound \"B\" 0 0.3\nshot \"C\" 1500 0.05\n", ""},
        {"shot \"A\" 1500 0.12\n", "under 0.12 s"},
        {"sound \"A\" 1500 0.1\nsound \"B\" 1540 0.1\n", "within 4% of t.txt \"A\""},
        {"sound \"A\" 1035 0.1\n", "within 4% of the tone of beep.wav"},
    };
    for (const auto& row : rows) {
        const std::vector<kit_weapon> one = {parsed(row.lines)};
        std::string error;
        const bool ok = kit_weapon_check_sounds(one, others, &error);
        if (row.fault[0] == '\0') {
            EXPECT_TRUE(ok) << row.lines << error;
        } else {
            EXPECT_FALSE(ok) << row.lines;
            // Only a part of the message is compared, so the wording around it can change without
            // touching the table.
            EXPECT_NE(error.find(row.fault), std::string::npos) << row.lines << " gave: " << error;
        }
    }
    // Across two descriptions as well, and the sound file a row plays.
    kit_weapon a = parsed("sound \"X\" 2000 0.1\n"), b = parsed("sound \"Y\" 2050 0.1\n");
    std::string error;
    EXPECT_FALSE(kit_weapon_check_sounds({a, b}, {}, &error));
    // A row's name becomes its file name in lower case, with underscores for the spaces and .wav
    // added.
    EXPECT_EQ(kit_weapon_sound_file("HUD Weapon Display On"), "hud_weapon_display_on.wav");
}

// A fault in a line is reported with that line's number. The last two rows lack a line that has to
// be there, so their messages name only the file. In the first row the unknown third line is
// reported although the world line is missing too: faults in the lines come before the check of
// the whole description.
TEST(WeaponKit, ADescriptionFaultNamesItsLine)
{
    const struct {
        const char* text;
        const char* message;
    } rows[] = {
        {"gun g\nfirst_person fp \"S\"\nbarrel long\n", "t.txt line 3: unknown or malformed line \"barrel\""},
        {"glare \"G\" flash.tga 255 300 0\n", "t.txt line 1: glare"},
        {"shot \"A\n", "t.txt line 1: a quote is not closed"},
        {"fp_anims idle 1\n", "t.txt line 1: idle is a loop state"},
        {"first_person ../fp \"S\"\n", "t.txt line 1: first_person"},
        {"gun g\nfirst_person fp \"S\"\n", "t.txt: a gun needs a world line"},
        {"action reload r.mvf 1\n", "t.txt: a gun needs a holder"},
    };
    for (const auto& row : rows) {
        kit_weapon w;
        std::string error;
        EXPECT_FALSE(kit_weapon_parse(row.text, "t.txt", &w, &error)) << row.text;
        // The message has to begin with the expected text, file name and line number included;
        // what follows is free.
        EXPECT_EQ(error.rfind(row.message, 0), 0u) << row.text << " gave: " << error;
    }
}

// The table passed in has two records, which makes both placements visible: the action group has
// to land inside "body", before "other" begins, and the gun's own animation set has to follow
// everything that was there.
TEST(WeaponKit, TheActionGroupJoinsItsHoldersRecordAndTheSetsComeLast)
{
    const kit_weapon w = parsed("gun pea\nfirst_person fp_pea \"Pea\"\nfp_anims fire 0.2\nworld wep_pea\n"
                                "holder body\naction reload body_reload.mvf 1\n");
    const std::string table = kit_weapon_skeleton_table(
        {w}, "$Name: \"body\"\n+State: \"stand\" \"s.mvf\"\n$Name: \"other\"\n+State: \"idle\" \"o.mvf\"\n");
    // The searched text runs over a line break, so the action must come directly after its group's
    // heading.
    const size_t group = table.find("$Group: \"pea\"\n+Action: \"reload\" \"body_reload.mvf\" 1 \"\"");
    ASSERT_NE(group, std::string::npos) << table;
    // A text that isn't found gives npos, the largest size_t, so a lost "stand" state fails this
    // comparison too. Should "other" be lost, the later check that the set comes after it fails.
    EXPECT_LT(table.find("+State: \"stand\""), group);
    EXPECT_LT(group, table.find("$Name: \"other\""));
    const size_t set = table.find("$Name: \"Pea\"");
    ASSERT_NE(set, std::string::npos) << table;
    EXPECT_GT(set, table.find("$Name: \"other\""));
    // The search starts at the set, because "other" has an idle state as well. The description
    // never lists idle: the generator adds the loop itself and names its file after the model.
    EXPECT_NE(table.find("+State: \"idle\" \"fp_pea_idle.mvf\"", set), std::string::npos) << table;
    EXPECT_NE(table.find("+Action: \"fire\" \"fp_pea_fire.mvf\" 0.2", set), std::string::npos) << table;
}
