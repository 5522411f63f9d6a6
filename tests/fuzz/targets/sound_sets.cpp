// foley.tbl, voice1.tbl and voice2.tbl through the sound-set reader (one input split in up to
// three tables read in order), then every row looked up and picked.
#include "tests/fuzz/fuzz_target.h"

#include <cstdlib>
#include <string>

#include "gameplay/foley.h"
#include "tools/kit/sound_set_writer.h"

namespace {

void one(const uint8_t* data, size_t size)
{
    foley_reset();
    const char* names[] = {"foley.tbl", "voice1.tbl", "voice2.tbl"};
    // Kept between inputs: a fatal error leaves this function without unwinding.
    static std::vector<std::vector<uint8_t>> parts;
    static std::string text;
    parts = fuzz_split(data, size, 3);
    for (size_t i = 0; i < parts.size() && i < 3; ++i) {
        text.assign(parts[i].begin(), parts[i].end());
        foley_load_table_text(text.c_str(), names[i]);
    }
    if (Foley_row_count < 0 || Foley_row_count > FOLEY_MAX_ROWS)
        std::abort();
    for (int32_t r = 0; r < Foley_row_count; ++r) {
        const foley_row& row = Foley_rows[r];
        if (row.count < 1 || row.count > FOLEY_MAX_SOUNDS || row.material < 0 || row.material >= FOLEY_MATERIAL_COUNT)
            std::abort();
        if (foley_find(row.name) < 0 || foley_find(row.name) > r)
            std::abort();
        foley_pick_sound(r);
        foley_get_sound(r, row.count - 1);
    }
}

void seeds(fuzz_corpus* out)
{
    out->push_back({"demo-foley.tbl", fuzz_demo_file("foley.tbl")});
    std::vector<kit_sound_set> sets = {{"Steps", "Metal", true, {{"a.wav"}, {""}, {"b.wav", 2, 0.5f, 2}}},
                                       {"Plain", "", false, {{"c.wav"}}}};
    std::vector<uint8_t> voices = fuzz_bytes(kit_sound_set_table_text({{"Line", "", false, {{"v.wav"}}}}));
    out->push_back({"three-tables", fuzz_join({fuzz_bytes(kit_sound_set_table_text(sets)), voices, voices})});
}

} // namespace

FUZZ_TARGET(sound_sets, nullptr, seeds, one, FUZZ_TABLE_FATALS, "'%s' is not a recognized material type.",
            "%s: sound set \"%s\" has %d sounds; a set holds 1 to %d",
            "%s: more than %d sound sets in foley.tbl, voice1.tbl and voice2.tbl");
