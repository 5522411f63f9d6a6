// Demo pipeline step: the start-up files and the module tables.
#include "tools/kit/demo_tables.h"

#include "tools/kit/demo_build.h"
#include "tools/kit/demo_match.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/clutter_table_writer.h"
#include "tools/kit/item_table_writer.h"
#include "tools/kit/packfile_writer.h"
#include "tools/kit/sound_set_writer.h"
#include "tools/kit/weapon_kit.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

bool kit_demo_step_tables(kit_demo* demo)
{
    static const char* const start_up_files[] = {"strings.tbl", "tips_and_tricks.tbl", "version.ver",
                                                 "perm_file_list.txt", "gamestart.txt"};
    std::vector<std::string> sources;
    for (const char* name : start_up_files)
        sources.push_back(name);
    std::error_code ec;
    std::vector<std::string> tables;
    for (const auto& entry : std::filesystem::directory_iterator(demo->source + "/tables", ec))
        if (entry.is_regular_file() && entry.path().extension() == ".tbl")
            tables.push_back("tables/" + entry.path().filename().string());
    std::sort(tables.begin(), tables.end());
    sources.insert(sources.end(), tables.begin(), tables.end());
    std::vector<kit_blob> packed;
    for (const std::string& source : sources) {
        std::vector<uint8_t> bytes;
        if (!kit_demo_read_source(demo, source, &bytes))
            return false;
        std::string name = std::filesystem::path(source).filename().string();
        std::string text = std::string(bytes.begin(), bytes.end());
        // The weapon descriptions add their animation sets, action groups and glare rows.
        if (name == "skeleton.tbl") text = kit_weapon_skeleton_table(demo->weapons, text);
        else if (name == "glares_game.tbl") text = kit_weapon_glare_table(demo->weapons, text);
        text = kit_crlf(text);
        if (!kit_demo_add_text(demo, "Permanent_data", name, text))
            return false;
        if (source.rfind("tables/", 0) == 0)
            packed.push_back({name, std::vector<uint8_t>(text.begin(), text.end())});
    }
    // clutter.tbl comes from the kit's own classes (which the models step also reads for the
    // skins), unless the sources hold one of their own.
    // foley.tbl likewise, from the sets whose sounds the sound step synthesises, and items.tbl
    // from the kit's item types.
    std::vector<kit_sound_set> foley = kit_demo_foley_sets();
    for (kit_sound_set& s : kit_weapon_foley_sets(demo->weapons)) foley.push_back(std::move(s));
    std::vector<kit_item_type> items = kit_demo_item_types();
    for (kit_item_type& i : kit_weapon_items(demo->weapons)) items.push_back(std::move(i));
    for (kit_item_type& i : kit_demo_match_item_types()) items.push_back(std::move(i));
    const std::pair<const char*, std::string> kit_tables[] = {
        {"clutter.tbl", kit_clutter_table_text(kit_demo_clutter_classes())},
        {"foley.tbl", kit_sound_set_table_text(foley)},
        {"items.tbl", kit_items_table_text(items)},
    };
    for (const auto& [name, source_text] : kit_tables) {
        if (std::find(tables.begin(), tables.end(), std::string("tables/") + name) != tables.end())
            continue;
        std::string text = kit_crlf(source_text);
        if (!kit_demo_add_text(demo, "Permanent_data", name, text))
            return false;
        packed.push_back({name, std::vector<uint8_t>(text.begin(), text.end())});
    }
    std::sort(packed.begin(), packed.end(), [](const kit_blob& a, const kit_blob& b) { return a.name < b.name; });
    // The module tables packed whole as well: the start-up sizes the pack and keeps room for
    // it in the parser buffer, though every table is read through the file index.
    return kit_demo_add_file(demo, "Permanent_data", "tables.kpp", kit_packfile_bytes(packed, nullptr));
}
