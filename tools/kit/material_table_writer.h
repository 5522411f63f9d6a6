// materials.tbl as the game's parser reads it: "#Materials", one record per material with its
// bitmap prefixes, the five physics values in their order and any ammunition entries, "#End".
#pragma once

#include <string>
#include <vector>

struct kit_material_ammo {
    std::string ammo_type;
    std::string hit_effect;
    std::string hit_decal;   // empty for none
    float decal_size = 0.0f;
};

struct kit_material {
    std::string name;
    std::vector<std::string> prefixes;
    float elasticity = 0.5f, friction = 0.5f, density = 1.0f, traction = 1.0f, reflectance = 0.0f;
    std::vector<kit_material_ammo> ammo;
    bool omit_friction = false;  // damaged tables for tests: the required "$friction:" left out
};

std::string kit_materials_table_text(const std::vector<kit_material>& materials);
