// clutter.tbl through its start-up reader (opened by name from the game folder; skin textures
// loaded through the bitmap manager), then every class looked up by name and its corpse class,
// skins and flags read as creation and the skin calls read them.
#include "tests/fuzz/fuzz_target.h"

#include <cstdlib>

#include "graphics/bitmap.h"
#include "objects/clutter.h"
#include "tools/kit/clutter_table_writer.h"

namespace {

void one(const uint8_t* data, size_t size)
{
    fuzz_reset_files_and_bitmaps();
    fuzz_put_file("clutter.tbl", data, size);
    clutter_read_table();
    if (Clutter_type_count < 0 || Clutter_type_count > CLUTTER_MAX_TYPES)
        std::abort();
    for (int32_t i = 0; i < Clutter_type_count; ++i) {
        const clutter_type& t = Clutter_types[i];
        if (clutter_find_type(t.class_name) < 0 || t.skin_count < 0 || t.skin_count > CLUTTER_MAX_SKINS)
            std::abort();
        clutter_find_type(t.corpse_class_name);
        for (int32_t s = 0; s < t.skin_count; ++s)
            if (t.skins[s].texture_count < 0 || t.skins[s].texture_count > CLUTTER_MAX_SKIN_TEXTURES)
                std::abort();
    }
}

void seeds(fuzz_corpus* out)
{
    out->push_back({"demo-clutter.tbl", fuzz_bytes(kit_clutter_table_text(kit_demo_clutter_classes()))});
    kit_clutter_class full;
    full.name = "lamp";
    full.mesh = "lamp.k3d";
    full.radius = 0.4f;
    full.ambient_sound = "hum.wav";
    full.use_sound = "click.wav";
    full.explode_effect = "sparks";
    full.explode_damage = 5.0f;
    full.explode_damage_radius = 1.0f;
    full.flags = {"has_alpha", "light_airborn", "moves"};
    for (int i = 0; i < 5; ++i)
        full.skins.push_back({"s" + std::to_string(i), "lamp.peg", std::vector<std::string>(17, "lamp.tga")});
    kit_clutter_class silent = full;
    silent.name = "quiet";
    silent.ambient_sound = "";
    silent.skins.clear();
    out->push_back({"full.tbl", fuzz_bytes(kit_clutter_table_text({full, silent}))});
}

} // namespace

FUZZ_TARGET(clutter_table, nullptr, seeds, one, FUZZ_TABLE_FATALS);
