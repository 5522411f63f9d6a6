// materials.tbl through its start-up reader (opened by name from the game folder; decal
// bitmaps loaded through the bitmap manager), then every record, prefix and ammunition entry
// asked for as physics and the shot code do.
#include "tests/fuzz/fuzz_target.h"

#include <string>

#include "graphics/bitmap.h"
#include "tools/kit/material_table_writer.h"
#include "world/material.h"

namespace {

// Loads a materials table, then calls the getters over a range wider than the table and looks up
// textures built from the loaded prefixes; a texture that maps to an index at or past the material
// limit aborts the run.
void one(const uint8_t* data, size_t size)
{
    fuzz_reset_files_and_bitmaps();
    fuzz_put_file("materials.tbl", data, size);
    Material_prefix_count = 0;
    material_read_table();
    // Runs one step past both ends, so the getters must cope with a bad index. With 3 materials, i
    // goes from -1 to 3; the ammunition loop does the same.
    for (int32_t i = -1; i <= Material_count; ++i) {
        material_get_elasticity(i);
        material_get_friction(i);
        material_get_density(i);
        material_get_traction(i);
        material_get_reflectance(i);
        for (int32_t ammo = -1; ammo <= MATERIAL_AMMO_TYPES; ++ammo) {
            material_get_hit_effect(i, ammo);
            material_get_hit_decal(i, ammo);
            material_get_hit_decal_size(i, ammo);
        }
    }
    for (int32_t i = 0; i < Material_prefix_count; ++i) {
        // Builds a name as a level texture would carry it: the prefix mtl gives mtl_wall.tga.
        std::string texture = std::string(Material_prefixes[i].prefix) + "_wall.tga";
        if (material_from_texture_name(texture.c_str()) >= MATERIAL_MAX)
            std::abort();
        material_find(Material_prefixes[i].prefix);
    }
}

void seeds(fuzz_corpus* out)
{
    kit_material metal;
    metal.name = "metal";
    metal.prefixes = {"mtl", "steel"};
    metal.elasticity = 0.2f;
    // The second entry has an empty decal name and size 0, so an effect without a decal is covered
    // too.
    metal.ammo = {{"bullet", "spark", "bullet_hole.tga", 0.25f}, {"grenade", "boom", "", 0.0f}};
    kit_material wood;
    wood.name = "wood";
    wood.prefixes = {"wd"};
    wood.ammo = {{"unknown_ammo", "splinter", "scorch.tga", 1.0f}};
    kit_material glass;
    // A name of 40 letters, far longer than the others, tries the reader's handling of long names.
    glass.name = std::string(40, 'g');
    out->push_back({"three.tbl", fuzz_bytes(kit_materials_table_text({metal, wood, glass}))});
    out->push_back({"demo-materials.tbl", fuzz_demo_file("materials.tbl")});
}

} // namespace

FUZZ_TARGET(materials_table, nullptr, seeds, one, FUZZ_TABLE_FATALS, "%s: more than %d materials",
            "%s: more than %d bitmap prefixes", "Pool exceeded: %s");
