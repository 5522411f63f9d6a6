// level_far_clip.tbl through its start-up reader (opened by name, optional), then every record
// applied as a level start applies it.
#include "tests/fuzz/fuzz_target.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "graphics/bitmap.h"
#include "tools/kit/fast_geometry_writer.h"
#include "world/fast_renderer.h"

namespace {

// Feeds one input to the table reader and stops the run if the record count leaves its range or a
// level name has no terminator, while the seeds cover generated, hand-written, oversized and empty
// tables.
void one(const uint8_t* data, size_t size)
{
    fuzz_reset_files_and_bitmaps();
    // Zeroed before the read, so a count left by the previous input cannot pass for this one's.
    Level_far_clip_record_count = 0;
    fuzz_put_file("level_far_clip.tbl", data, size);
    level_far_clip_read_table();
    if (Level_far_clip_record_count < 0 || Level_far_clip_record_count > LEVEL_FAR_CLIP_RECORDS_MAX) std::abort();
    for (int32_t i = 0; i < Level_far_clip_record_count; ++i) {
        const level_far_clip_record& r = Level_far_clip_records[i];
        // The search stops at the field's size, so an unterminated name is caught before the next
        // call takes it as a C string.
        if (std::memchr(r.level, '\0', sizeof r.level) == nullptr) std::abort();
        fast_renderer_level_settings(r.level);
    }
}

void seeds(fuzz_corpus* out)
{
    out->push_back({"kit", fuzz_bytes(kit_level_far_clip_table({{"l05s1.zql", 150.0f, false, 40.0f}, {"l11s2.zql"}}))});
    out->push_back({"two-levels",
                    fuzz_bytes("$\"l01s1.zql\" 120.5 1 60\r\n$\"dmc11.zql\" 900 0 -1\r\n$\"a_level_name_too_long_for_"
                               "its_record_0123456789.zql\" 10 1 5\r\n")});
    std::string many;
    // Makes 101 records, l0.zql to l100.zql, whose third field alternates between 0 and 1.
    for (int i = 0; i < 101; ++i) many += "$\"l" + std::to_string(i) + ".zql\" 50 " + std::to_string(i % 2) + " 20\n";
    out->push_back({"too-many", fuzz_bytes(many)});
    out->push_back({"empty", {}});
}

}  // namespace

FUZZ_TARGET(level_far_clip, nullptr, seeds, one, FUZZ_TABLE_FATALS);
