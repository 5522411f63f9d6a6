// Players whose guns have first-person models: a game folder with the kit's first-person gun
// written under every hand-held family's view and second model names, the arms, their
// skeletons and animations, and a device to make their meshes on.
#pragma once

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "models/animation.h"
#include "models/character.h"
#include "player_fixture.h"
#include "tests/models/models_fixture.h"
#include "tools/kit/fp_model_writer.h"

// A character model of the demo (a cockpit, say), compiled from its text source.
inline std::vector<uint8_t> fp_demo_character(const std::string& name)
{
    std::ifstream in(std::string(ZQ2_SOURCE_DIR) + "/demo/models/" + name + ".txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kit_mesh mesh;
    std::string error;
    EXPECT_TRUE(kit_mesh_compile(text, &mesh, &error)) << name << ": " << error;
    return kit_mesh_bytes(mesh);
}

struct fp_fixture : player_fixture_on<mesh_fixture> {
    void SetUp() override
    {
        player_fixture_on<mesh_fixture>::SetUp();
        std::vector<kit_skeleton> skeletons;
        std::vector<std::string> anims;
        auto add = [&](const std::string& name, const kit_fp_model& m) {
            add_loose(name + ".zqc", kit_mesh_bytes(m.mesh));
            for (const auto& [file, anim] : m.anims) {
                add_loose(file + ".zqa", kit_anim_bytes(anim));
                anims.push_back(file);
            }
            skeletons.push_back(m.skeleton);
        };
        const char* const guns[] = {"fp_glock",      "fp_rail_driver", "fp_shotgun",     "fp_mp",     "fp_newgl",
                                    "fp_sniper_rifle", "fp_silenced_smg", "fp_assault", "fp_hmg",   "fp_rlauncher2",
                                    "fp_nicw",       "fp_nanop",       "fp_needlerifle", "fp_antipers"};
        for (const char* g : guns) add(g, kit_fp_gun_make(g, g, "pistol"));
        // The glock's own animation set, beside the one named after its model.
        add("fp_glock", kit_fp_gun_make("fp_glock", "12mm handgun", "pistol"));
        add("fp_rail_driver", kit_fp_gun_make("fp_rail_driver", "Rail_Driver", "pistol"));
        add("fp_arm_2", kit_fp_arms_make("fp_arm_2", "Offhand Grenade Throw"));
        // The second guns of the dual families share the arms' skeleton.
        for (const char* second : {"fp_glock_2", "fp_mp_2", "fp_nanop_2"})
            add_loose(std::string(second) + ".zqc", kit_mesh_bytes(kit_fp_gun_make(second, "x", "pistol").mesh));
        const std::string table = kit_skeleton_table_text(skeletons);
        add_loose("skeleton.tbl", std::vector<uint8_t>(table.begin(), table.end()));
        anim_init();
        for (const std::string& a : anims) anim_load(a.c_str(), nullptr);
        character_init();
    }
};
