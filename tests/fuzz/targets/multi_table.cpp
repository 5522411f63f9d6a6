// ps2_multi.tbl through its start-up reader (opened by name from the game folder), then every
// per-type list checked against the level table and the look-ups asked of each entry.
#include "tests/fuzz/fuzz_target.h"

#include <cstdlib>

#include "multiplayer/multi_table.h"
#include "tools/kit/frontend_tables_writer.h"

namespace {

// Loads the multiplayer table, checks the level and character counts, then checks that each game
// type's list holds only valid level indexes. The name and skin look-ups are also asked for
// entries just outside their lists. The seeds are the demo table and a small generated one.
void one(const uint8_t* data, size_t size)
{
    fuzz_reset_files();
    fuzz_put_file("ps2_multi.tbl", data, size);
    multi_read_table();
    // The checks below rely on this count as the upper limit for both list lengths and level
    // indexes, so it is verified first.
    if (Multi_level_count < 0 || Multi_level_count > MULTI_MAX_LEVELS) std::abort();
    if (Multi_character_count < 0 || Multi_character_count > MULTI_MAX_CHARACTERS) std::abort();
    for (int32_t type = 0; type < MP_GAME_TYPES; ++type) {
        const int32_t n = multi_type_level_count(type);
        if (n < 0 || n > Multi_level_count) std::abort();
        for (int32_t i = 0; i < n; ++i)
            if (Multi_type_levels[type][i] < 0 || Multi_type_levels[type][i] >= Multi_level_count) std::abort();
        // Here n is one past the last entry, so the look-up must cope with an index outside the
        // list, and with 0 when the list is empty.
        multi_type_level_name(type, n);
    }
    // With one character loaded, i takes -1, 0 and 1, of which only 0 is a real entry.
    for (int32_t i = -1; i <= Multi_character_count; ++i) {
        multi_character_skin(i, false);
        multi_character_skin(i, true);
        multi_character_name(i);
    }
}

void seeds(fuzz_corpus* out)
{
    out->push_back({"demo-ps2_multi.tbl", fuzz_demo_file("ps2_multi.tbl")});
    kit_multi_table t;
    kit_multi_level l;
    l.name = kit_text("A", "B", "C");
    l.level_file = "a.zql";
    l.types = {"dm", "regime", "team arean"};
    l.has_lock = true;
    l.lock_id = 40;
    l.locked_image = "locked.tga";
    l.no_bots = true;
    l.unlock = {"a.zql", 1, ""};
    // The same level goes in twice, so the reader meets a repeated name and file.
    t.levels = {l, l};
    kit_multi_character c;
    c.name = "c";
    c.entity_type = "nobody";
    c.skin = "red";
    c.fast_skin = "default";
    c.prop = "hat.zqm";
    t.characters = {c};
    out->push_back({"locks-and-props.tbl", fuzz_bytes(kit_multi_table_text(t))});
}

}  // namespace

FUZZ_TARGET(multi_table, nullptr, seeds, one, FUZZ_TABLE_FATALS, "Too many levels in %s (at most %d)",
            "Too many characters in %s (at most %d)");
