// items.tbl through its start-up reader (opened by name from the game folder; icons through the
// bitmap manager, meshes through the mesh cache), then every type looked up by name, weapon and
// ammunition and its texts read as the pickup messages read them.
#include "tests/fuzz/fuzz_target.h"

#include <cstdlib>
#include <cstring>

#include "graphics/bitmap.h"
#include "models/static_mesh.h"
#include "objects/item.h"
#include "tools/kit/item_table_writer.h"

namespace {

void one(const uint8_t* data, size_t size)
{
    fuzz_reset_files_and_bitmaps();
    k3d_cache_init();
    fuzz_put_file("items.tbl", data, size);
    item_read_table();
    if (Item_type_count < 0 || Item_type_count > ITEM_MAX_TYPES) std::abort();
    for (int32_t i = 0; i < Item_type_count; ++i) {
        const item_type& t = Item_types[i];
        if (item_find_type(t.class_name) < 0 || t.hud_name == nullptr || *t.hud_name == nullptr) std::abort();
        item_type_for_weapon(t.weapon_type);
        item_type_for_ammo(t.ammo_type);
        for (const char* const* text : {t.pickup_single, t.pickup_multi})
            if (text != nullptr && (*text == nullptr || std::strlen(*text) > 1023)) std::abort();
    }
}

void seeds(fuzz_corpus* out)
{
    out->push_back({"demo-items.tbl", fuzz_bytes(kit_items_table_text(kit_demo_item_types()))});
    kit_item_type full;
    full.name = "everything";
    full.mesh = "thing.k3d";
    full.effect = "glow.vfx";
    full.icon = "thing.tga";
    full.pickup_multi = "%d things";
    full.max_inventory = 3;
    full.ammo = "shells";
    full.weapon = "shotgun";
    full.physics = true;
    full.no_draw_distance = 12.0f;
    full.flags = {"spins_in_multi", "bobs_in_multi", "physics", "depth_charge"};
    std::vector<kit_item_type> many(51, full);
    out->push_back({"full.tbl", fuzz_bytes(kit_items_table_text({full}))});
    out->push_back({"too-many.tbl", fuzz_bytes(kit_items_table_text(many))});
}

}  // namespace

FUZZ_TARGET(item_table, nullptr, seeds, one, FUZZ_TABLE_FATALS);
