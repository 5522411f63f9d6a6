// The demo's meshes, their texture packages and the animations, from the text sources.
#include "tools/kit/demo_models.h"

#include "tools/kit/clutter_table_writer.h"
#include "tools/kit/demo_build.h"
#include "tools/kit/fp_model_writer.h"
#include "tools/kit/humanoid_writer.h"
#include "tools/kit/mesh_writer.h"
#include "tools/kit/peg_writer.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int TEXTURE_SIDE = 64;

// A plain colour per texture, with a pattern that tells the surfaces apart.
std::vector<uint8_t> draw_texture(const std::string& name)
{
    struct look {
        const char* word;
        uint8_t r, g, b;
    } looks[] = {{"crate", 150, 105, 55}, {"barrel_top", 90, 90, 95}, {"barrel", 170, 40, 30},
                 {"wreck", 60, 45, 35},   {"lever_on", 40, 200, 60}, {"lever", 200, 40, 40},     {"plate", 140, 140, 150},
                 {"fan_blade", 210, 210, 220}, {"fan_motor", 60, 70, 90}, {"fan_stand", 40, 40, 45},
                 {"red_uniform", 185, 40, 35}, {"blue_uniform", 40, 70, 190}, {"uniform", 70, 85, 60},      {"_skin", 205, 160, 120}, {"helmet", 45, 55, 140},
                 {"_metal", 75, 80, 95}, {"_brass", 200, 160, 60},       {"_grip", 35, 30, 28},          {"_sleeve", 60, 75, 110},
                 {"medkit_cross", 210, 30, 30}, {"medkit", 235, 235, 235},  {"ammo_round", 185, 150, 60},
                 {"ammo", 90, 110, 50},         {"weapon_grip", 50, 40, 35}, {"weapon", 85, 90, 100},
                 {"mine_light", 60, 255, 60},   {"mine", 110, 25, 25},
                 {"grenade_body", 70, 85, 45}, {"grenade_lever", 150, 150, 140}, {"satchel_pack", 95, 80, 50},
                 {"satchel_strap", 40, 35, 25}, {"satchel_detonator", 60, 60, 65}, {"turret_base", 80, 85, 90},
                 {"turret_head", 110, 115, 100}, {"turret_barrel", 35, 35, 40}, {"carvex_rock", 105, 95, 85},
                 {"gib_flesh", 210, 125, 118},    {"camera_body", 215, 215, 200}, {"camera_lens", 20, 25, 35},
                 {"camera_wreck", 45, 40, 35}, {"load_star", 250, 205, 70},
                 {"flag_pole", 200, 200, 190}, {"flag_red", 220, 30, 30}, {"flag_blue", 30, 60, 230},
                 {"bag_cloth", 200, 170, 40}, {"bag_strap", 90, 60, 30}, {"hat_felt", 35, 30, 30},
                 {"hat_band", 190, 30, 30}, {"pu_invuln", 240, 220, 60}, {"pu_damage", 230, 80, 30},
                 {"pu_leech", 60, 200, 80}, {"pu_health", 90, 170, 240}, {"pu_slowmo", 160, 80, 220}};
    look chosen{"", 128, 128, 128};
    for (const look& l : looks)
        if (name.find(l.word) != std::string::npos) {
            chosen = l;
            break;
        }
    std::vector<uint8_t> px(TEXTURE_SIDE * TEXTURE_SIDE * 4);
    for (int y = 0; y < TEXTURE_SIDE; ++y)
        for (int x = 0; x < TEXTURE_SIDE; ++x) {
            // Planks or bands every 16 texels, a darker border around the edge.
            bool line = y % 16 == 0 || x == 0 || y == 0 || x == TEXTURE_SIDE - 1 || y == TEXTURE_SIDE - 1;
            float shade = line ? 0.55f : 0.85f + 0.15f * static_cast<float>((x * 7 + y * 13) % 5) / 4.0f;
            uint8_t* p = &px[(static_cast<size_t>(y) * TEXTURE_SIDE + x) * 4];
            p[0] = static_cast<uint8_t>(chosen.r * shade);
            p[1] = static_cast<uint8_t>(chosen.g * shade);
            p[2] = static_cast<uint8_t>(chosen.b * shade);
            p[3] = 255;
        }
    return px;
}

// A "_pcc" texture is paletted and keeps its palette for colour cycling: horizontal bands, four
// texels high, through the sixteen entries 240 to 255, whose shades rise from a dark to a bright
// amber and fall back, so that a cycle of those entries runs the bands along the texture.
kit_peg_image cycling_texture(const std::string& name)
{
    std::vector<uint8_t> palette(256 * 4, 0);
    for (int i = 0; i < 256; ++i) {
        uint8_t* e = &palette[static_cast<size_t>(i) * 4];
        e[0] = e[1] = e[2] = 90;
        e[3] = 255;
    }
    for (int n = 0; n < 16; ++n) {
        const float lit = static_cast<float>(n < 8 ? n : 15 - n) / 7.0f;
        uint8_t* e = &palette[static_cast<size_t>(240 + n) * 4];
        e[0] = static_cast<uint8_t>(40 + 215 * lit);
        e[1] = static_cast<uint8_t>(15 + 175 * lit);
        e[2] = static_cast<uint8_t>(5 + 35 * lit);
    }
    std::vector<uint8_t> indices(static_cast<size_t>(TEXTURE_SIDE) * TEXTURE_SIDE);
    for (int y = 0; y < TEXTURE_SIDE; ++y)
        for (int x = 0; x < TEXTURE_SIDE; ++x) indices[static_cast<size_t>(y) * TEXTURE_SIDE + x] = 240 + (y / 4) % 16;
    return kit_peg_image_paletted(name, TEXTURE_SIDE, TEXTURE_SIDE, palette, indices);
}

bool ends_with(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// "fan_b" and "fan" name one character.
std::string character_base(const std::string& name)
{
    size_t n = name.size();
    if (n >= 2 && name[n - 2] == '_' && name[n - 1] >= 'b' && name[n - 1] <= 'd')
        return name.substr(0, n - 2);
    return name;
}

// The cockpits' animated read-outs, four frames each: a range figure whose bars climb, lines
// of holographic text that scroll, and a blinking sonar dot.
std::vector<kit_peg_image> cockpit_animations(const std::string& package)
{
    auto frames = [](int w, int h, int count, auto lit) {
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4 * count, 0);
        for (int f = 0; f < count; ++f)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (lit(f, x, y)) {
                        uint8_t* p = &px[((static_cast<size_t>(f) * h + y) * w + x) * 4];
                        p[0] = 170, p[1] = 255, p[2] = 150, p[3] = 255;
                    }
        return px;
    };
    std::vector<kit_peg_image> out;
    if (package == "fp_mechckpt_kcm.peg") {
        out.push_back(kit_peg_image_32("mechkbm.tga", 32, 16, frames(32, 16, 4, [](int f, int x, int y) {
            return x % 8 < 5 && y > 14 - (x / 8 + f) % 4 * 4;
        }), 4, 4));
        out.push_back(kit_peg_image_32("mechkbm2.tga", 64, 32, frames(64, 32, 4, [](int f, int x, int y) {
            const int line = (y / 6 + f) % 5;
            return y % 6 < 3 && x < 20 + line * 9 && (x / 3) % 4 != 3;
        }), 4, 6));
    } else if (package == "fp_subcockpit_kcm.peg") {
        out.push_back(kit_peg_image_32("SUBdotKBM.tga", 16, 16, frames(16, 16, 4, [](int f, int x, int y) {
            const int dx = x - 8, dy = y - 8;
            return dx * dx + dy * dy <= (f + 1) * (f + 1) * 3;
        }), 4, 8));
    }
    return out;
}

} // namespace

bool kit_demo_step_models(kit_demo* demo)
{
    std::error_code ec;
    std::vector<std::string> sources;
    for (const auto& entry : std::filesystem::directory_iterator(demo->source + "/models", ec))
        if (entry.is_regular_file() && entry.path().extension() == ".txt")
            sources.push_back(entry.path().filename().string());
    std::sort(sources.begin(), sources.end());
    std::string ccrunch;
    std::map<std::string, std::set<std::string>> packages;
    for (const std::string& file : sources) {
        std::vector<uint8_t> bytes;
        if (!kit_demo_read_source(demo, "models/" + file, &bytes))
            return false;
        std::string text(bytes.begin(), bytes.end()), error;
        if (ends_with(file, ".anim.txt")) {
            kit_anim anim;
            if (!kit_anim_compile(text, &anim, &error)) {
                demo->error = "models/" + file + ": " + error;
                return false;
            }
            std::string name = file.substr(0, file.size() - 9);
            if (!kit_demo_add_file(demo, "Permanent_data", name + ".zqa", kit_anim_bytes(anim)))
                return false;
            continue;
        }
        kit_mesh mesh;
        if (!kit_mesh_compile(text, &mesh, &error)) {
            demo->error = "models/" + file + ": " + error;
            return false;
        }
        std::string name = file.substr(0, file.size() - 4);
        if (!kit_demo_add_file(demo, "Permanent_data", name + (mesh.character ? ".zqc" : ".zqm"), kit_mesh_bytes(mesh)))
            return false;
        // A character's LOD files (name, name_b .. name_d) share one "name_kcm.peg"; a static
        // mesh has its own package, found through ccrunch.arr.
        std::string package = mesh.character ? character_base(name) + "_kcm.peg" : name + ".peg";
        for (const kit_mesh_lod& lod : mesh.lods)
            packages[package].insert(lod.textures.begin(), lod.textures.end());
        if (!mesh.character)
            ccrunch += name + ".peg:" + name + ".k3d\n";
    }
    // The guards wear the kit's humanoid, the player's body too, with a gun point in either hand;
    // skeleton.tbl names its states.
    kit_humanoid guard = kit_humanoid_make("guard", "humanoid", true);
    if (!kit_demo_add_file(demo, "Permanent_data", "guard.zqc", kit_mesh_bytes(guard.mesh)) ||
        !kit_demo_add_file(demo, "Permanent_data", "guard_b.zqc", kit_mesh_bytes(guard.far_mesh)))
        return false;
    for (const auto& [name, anim] : guard.anims)
        if (!kit_demo_add_file(demo, "Permanent_data", name + ".zqa", kit_anim_bytes(anim)))
            return false;
    for (const kit_mesh_lod& lod : guard.mesh.lods)
        packages["guard_kcm.peg"].insert(lod.textures.begin(), lod.textures.end());
    // The main menu's and the profiles screen's character: the humanoid with a tag in either
    // hand, on the guards' skeleton and animations.
    kit_humanoid hero = kit_humanoid_make("hero", "humanoid", true);
    if (!kit_demo_add_file(demo, "Permanent_data", "hero.zqc", kit_mesh_bytes(hero.mesh)) ||
        !kit_demo_add_file(demo, "Permanent_data", "hero_b.zqc", kit_mesh_bytes(hero.far_mesh)))
        return false;
    for (const kit_mesh_lod& lod : hero.mesh.lods)
        packages["hero_kcm.peg"].insert(lod.textures.begin(), lod.textures.end());
    // The radio's talking head: the guard's face on a character of its own, since a base character
    // is bound to one skeleton and the head's is not the guards'.
    kit_humanoid head = kit_humanoid_make("radio_head", "humanoid");
    if (!kit_demo_add_file(demo, "Permanent_data", "radio_head.zqc", kit_mesh_bytes(head.mesh))) return false;
    for (const kit_mesh_lod& lod : head.mesh.lods)
        packages["radio_head_kcm.peg"].insert(lod.textures.begin(), lod.textures.end());
    // The match character: the humanoid with a "Back" tag, in a red and a blue skin, each with
    // a fast skin for three or four local players.
    kit_humanoid soldier = kit_humanoid_make("mp_soldier", "humanoid", false, true);
    if (!kit_demo_add_file(demo, "Permanent_data", "mp_soldier.zqc", kit_mesh_bytes(soldier.mesh)) ||
        !kit_demo_add_file(demo, "Permanent_data", "mp_soldier_b.zqc", kit_mesh_bytes(soldier.far_mesh)))
        return false;
    for (const kit_mesh_lod& lod : soldier.mesh.lods)
        packages["mp_soldier_kcm.peg"].insert(lod.textures.begin(), lod.textures.end());
    const char* const skins[][2] = {{"mp_red.peg", "mp_red_uniform.tga"}, {"mp_blue.peg", "mp_blue_uniform.tga"},
                                    {"mp_fast_red.peg", "mp_fred_uniform.tga"},
                                    {"mp_fast_blue.peg", "mp_fblue_uniform.tga"}};
    for (const auto& [package, texture] : skins) packages[package].insert(texture);
    // A helmet for a guard's head prop point: its tag "attach guard" (a name the text form cannot
    // spell) sits on the point, the cap above it.
    kit_mesh helmet;
    std::string helmet_error;
    if (!kit_mesh_compile("kind static\nlods 1 inf\ntag attach - 0 0 0\n"
                          "part box helmet.tga - 0 0.16 0 0.19 0.07 0.19\n",
                          &helmet, &helmet_error)) {
        demo->error = "helmet: " + helmet_error;
        return false;
    }
    helmet.tags[0].name = "attach guard";
    if (!kit_demo_add_file(demo, "Permanent_data", "helmet.zqm", kit_mesh_bytes(helmet))) return false;
    for (const kit_mesh_lod& lod : helmet.lods) packages["helmet.peg"].insert(lod.textures.begin(), lod.textures.end());
    ccrunch += "helmet.peg:helmet.k3d\n";
    // The arms that hold the first-person guns; skeleton.tbl names their states.
    const kit_fp_model fp_models[] = {kit_fp_arms_make("fp_arm_2", "Offhand Grenade Throw")};
    for (const kit_fp_model& m : fp_models) {
        const std::string name = m.skeleton.name == "Offhand Grenade Throw" ? "fp_arm_2" : m.skeleton.name;
        if (!kit_demo_add_file(demo, "Permanent_data", name + ".zqc", kit_mesh_bytes(m.mesh)))
            return false;
        for (const auto& [file, anim] : m.anims)
            if (!kit_demo_add_file(demo, "Permanent_data", file + ".zqa", kit_anim_bytes(anim)))
                return false;
        for (const kit_mesh_lod& lod : m.mesh.lods)
            packages[name + "_kcm.peg"].insert(lod.textures.begin(), lod.textures.end());
    }
    // The hand-held families' models from their descriptions.
    kit_weapon_models weapons = kit_weapon_model_files(demo->weapons);
    for (const kit_blob& file : weapons.files)
        if (!kit_demo_add_file(demo, "Permanent_data", file.name, file.bytes)) return false;
    for (const auto& [package, textures] : weapons.packages) packages[package].insert(textures.begin(), textures.end());
    ccrunch += weapons.ccrunch;
    // The vehicle guns' first-person models: the tank's machine gun and cannon, the ground
    // turret and the gunship's chin gun; each with its package.
    const struct {
        const char* name;
        kit_fp_model model;
    } vehicle_models[] = {{"fp_tank", kit_fp_vehicle_make("fp_tank", "Tank_mg", "tank_mg")},
                          {"fp_tank_2", kit_fp_vehicle_make("fp_tank_2", "Tank_cannon", "tank_cannon")},
                          {"fp_groundturret", kit_fp_vehicle_make("fp_groundturret", "Ground_Turret", "ground")},
                          {"fp_turret_guns", kit_fp_vehicle_make("fp_turret_guns", "Chopper_Turret", "chopper")}};
    for (const auto& [name, m] : vehicle_models) {
        if (!kit_demo_add_file(demo, "Permanent_data", std::string(name) + ".zqc", kit_mesh_bytes(m.mesh)))
            return false;
        for (const auto& [file, anim] : m.anims)
            if (!kit_demo_add_file(demo, "Permanent_data", file + ".zqa", kit_anim_bytes(anim)))
                return false;
        for (const kit_mesh_lod& lod : m.mesh.lods)
            packages[std::string(name) + "_kcm.peg"].insert(lod.textures.begin(), lod.textures.end());
    }
    // A clutter skin's textures live in the package its skin names.
    for (const kit_clutter_class& c : kit_demo_clutter_classes())
        for (const kit_clutter_skin& skin : c.skins)
            packages[skin.peg].insert(skin.textures.begin(), skin.textures.end());
    for (const auto& [package, textures] : packages) {
        std::vector<kit_peg_image> images;
        for (const std::string& t : textures)
            images.push_back(t.find("_pcc") != std::string::npos
                                 ? cycling_texture(t)
                                 : kit_peg_image_32(t, TEXTURE_SIDE, TEXTURE_SIDE, draw_texture(t), 1, 0, true));
        for (kit_peg_image& animated : cockpit_animations(package)) images.push_back(std::move(animated));
        std::vector<uint8_t> peg;
        std::string error;
        if (!kit_peg(images, &peg, &error)) {
            demo->error = package + ": " + error;
            return false;
        }
        if (!kit_demo_add_file(demo, "Permanent_data", package, peg))
            return false;
    }
    return kit_demo_add_text(demo, "Permanent_data", "ccrunch.arr", ccrunch);
}
