// color_cycle.tbl: which characters' textures cycle their palettes, how fast, and over which run
// of palette entries.
#include "graphics/color_cycle.h"

#include <strings.h>

#include <algorithm>
#include <utility>

#include "core/table_parser.h"
#include "graphics/bitmap.h"

namespace {

// Parses the table into a fixed array that the lookups then read. color_cycle_load fills entries
// in file order and raises Entry_count once an entry is complete, color_cycle_find turns a
// character name into an index, and color_cycle_get turns that index into a pointer. Texture names
// go through bm_load while parsing, so entries hold handles. The pointers lead into the array
// itself, so another load changes what they show.
color_cycle_entry Entries[COLOR_CYCLE_MAX];
int32_t Entry_count = 0;

int32_t load_bitmap(parse_state* p) {
    char name[64];
    parse_string(p, name, sizeof name);
    return bm_load(name);
}

}  // namespace

void color_cycle_load() {
    Entry_count = 0;
    parse_state p;
    parse_init(&p);
    parse_open_required(&p, "color_cycle.tbl");
    parse_required_string(&p, "#Color_cycles");
    // The count is tested first: with 24 entries stored, the next "$Character:" is not consumed
    // and parsing ends there.
    while (Entry_count < COLOR_CYCLE_MAX && parse_optional_string(&p, "$Character:")) {
        color_cycle_entry& e = Entries[Entry_count];
        e = color_cycle_entry{};
        // Zeroing alone would leave 0 here, which is a handle in its own right.
        e.reflecting_texture = e.chrome_map = -1;
        parse_string(&p, e.character, sizeof e.character);
        while (parse_optional_string(&p, "$Texture filename:")) {
            const int32_t bm = load_bitmap(&p);
            if (e.texture_count < COLOR_CYCLE_MAX_TEXTURES) e.textures[e.texture_count++] = bm;
        }
        parse_required_string(&p, "$Color shifts per second:");
        e.rates[0] = parse_float(&p);
        parse_required_string(&p, "$Alpha fades per second:");
        e.rates[1] = parse_float(&p);
        int32_t first = parse_optional_string(&p, "$First entry:") ? parse_int(&p) : 0;
        int32_t last = parse_optional_string(&p, "$Last entry:") ? parse_int(&p) : 255;
        // Entries outside the palette are cut to it and a reversed run is read the right way
        // round: the palette animation divides and loops by the count.
        first = std::clamp(first, 0, 255);
        last = std::clamp(last, 0, 255);
        if (first > last) std::swap(first, last);
        // The run is stored mirrored: entries 10 to 20 give range_start 235, range_end 245 and a
        // count of 11. The whole palette counts 256, too many for a byte.
        e.range_start = static_cast<uint8_t>(255 - last);
        e.range_end = static_cast<uint8_t>(255 - first);
        e.entry_count = static_cast<uint16_t>(last - first + 1);
        if (parse_optional_string(&p, "$Reflecting texture:")) {
            e.reflecting_texture = load_bitmap(&p);
            parse_required_string(&p, "+Chrome map:");
            e.chrome_map = load_bitmap(&p);
        }
        ++Entry_count;
    }
    parse_close(&p);
    parse_destroy(&p);
}

int32_t color_cycle_find(const char* character_name) {
    if (character_name == nullptr) return -1;
    // Case is ignored, and the first of two equal names wins.
    for (int32_t i = 0; i < Entry_count; ++i)
        if (strcasecmp(Entries[i].character, character_name) == 0) return i;
    return -1;
}

const color_cycle_entry* color_cycle_get(int32_t index) {
    return index >= 0 && index < Entry_count ? &Entries[index] : nullptr;
}
