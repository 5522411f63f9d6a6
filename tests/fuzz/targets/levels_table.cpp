// levels.tbl through its start-up reader (opened by name from the game folder), then every
// list's counts and indexes checked against their tables and the queries asked of each section.
#include "tests/fuzz/fuzz_target.h"

#include <cstdlib>
#include <cstring>

#include "interface/levels_table.h"
#include "tools/kit/frontend_tables_writer.h"

namespace {

// Loads a levels table and treats every broken bound as a failure. The list counts are checked
// first, because the loops after them use those counts to index the global table. Unlock rules
// found in pictures, images and menu characters then go through one shared check, and the unlock
// test is finally run for each list. The seeds pair the demo table with a generated one that fills
// many lists with small entries.
bool bounded(int32_t count, int32_t max) { return count >= 0 && count <= max; }

// An index of -1 passes for both the section and the objective, and the section may also be the
// special ending value; anything else must lie inside the loaded table. With 3 sections, -1 to 2
// pass and 3 aborts.
void check_rule(const unlock_rule& r)
{
    const levels_table& t = Levels_list;
    if (r.section != LEVELS_UNLOCK_ENDING && (r.section < -1 || r.section >= t.section_count)) std::abort();
    if (r.objective < -1 || r.objective >= t.objective_count) std::abort();
}

void one(const uint8_t* data, size_t size)
{
    fuzz_reset_files();
    fuzz_put_file("levels.tbl", data, size);
    levels_load_table();
    const levels_table& t = Levels_list;
    if (!bounded(t.level_count, LEVELS_MAX_LEVELS) || !bounded(t.section_count, LEVELS_MAX_SECTIONS) ||
        !bounded(t.image_count, LEVELS_MAX_IMAGES) || !bounded(t.menu_char_count, LEVELS_MAX_MENU_CHARS) ||
        !bounded(t.enemy_count, LEVELS_MAX_ENEMIES) || !bounded(t.friend_count, LEVELS_MAX_FRIENDS) ||
        !bounded(t.weapon_count, LEVELS_MAX_WEAPONS) || !bounded(t.package_count, LEVELS_MAX_PACKAGES) ||
        !bounded(t.picture_count, LEVELS_MAX_PICTURES) || !bounded(t.movie_count, LEVELS_MAX_MOVIES) ||
        !bounded(t.objective_count, LEVELS_MAX_OBJECTIVES))
        std::abort();
    if (std::strcmp(t.sections[t.section_count - 1].file_name, "THE_END") != 0) std::abort();
    // Only an index above the one asked for is an error. Sections may share a file name, so if 2
    // and 5 do, a lookup for 5 may answer 2.
    for (int32_t i = 0; i < t.section_count; ++i)
        if (levels_find_section(t.sections[i].file_name) > i || levels_section_name(i) == nullptr) std::abort();
    for (int32_t i = 0; i < t.picture_count; ++i) {
        // Unlike the indexes in an unlock rule, a picture's package has no -1 case: it must name a
        // loaded package.
        if (t.pictures[i].package < 0 || t.pictures[i].package >= t.package_count) std::abort();
        check_rule(t.pictures[i].unlock);
    }
    for (int32_t i = 0; i < t.image_count; ++i) check_rule(t.images[i].unlock);
    for (int32_t i = 0; i < t.menu_char_count; ++i) {
        if (!bounded(t.menu_chars[i].idle_count, LEVELS_MAX_IDLES)) std::abort();
        check_rule(t.menu_chars[i].display.unlock);
    }
    for (int32_t list = 0; list < LEVELS_LIST_COUNT; ++list) levels_unlock_list_test(list, 0, 2);
}

void seeds(fuzz_corpus* out)
{
    out->push_back({"demo-levels.tbl", fuzz_demo_file("levels.tbl")});
    kit_levels_table t;
    t.levels.push_back({kit_text("One", "Eins", "Un"), {{"s", "a.zql", "a.tga", "d"}, {"t", "b.zql", "b.tga", "e"}}});
    kit_char_display d;
    d.name = "n";
    d.packfile = "p.kpp";
    d.props = {{"cap", "head"}};
    d.has_position = true;
    d.unlock = {"a.zql", 1, "obj"};
    kit_menu_char c;
    c.display = d;
    c.idles = {"i1", "i2"};
    t.menu_chars.push_back(c);
    // The rules differ on purpose: one gives ENDING as its section, one names b.zql from the level
    // above, and the movie below names a file that no section here has.
    t.images = {{"v.tga", false, {"ENDING", 2, ""}}, {"h.tga", true, {"b.zql", 0, "obj"}}};
    t.enemies = {d, d};
    t.friends = {d};
    t.concepts[0].entries = {{"p.peg", "p.kpp", "x.tga", {"a.zql", 2, "obj"}}, {"", "", "y.tga", {}}};
    t.movies.push_back({"m", kit_text("m.bik", "m_de.bik", "m_fr.bik"), "m.tga", {"nowhere.zql", 0, ""}});
    out->push_back({"every-list.tbl", fuzz_bytes(kit_levels_table_text(t))});
}

}  // namespace

FUZZ_TARGET(levels_table, nullptr, seeds, one, FUZZ_TABLE_FATALS, "levels.tbl: too many %s (max %d)");
