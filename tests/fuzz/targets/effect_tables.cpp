// The effect start-up tables through their readers: the first byte picks effects.tbl (the
// medium and low detail tables are the same reader under another name), trails.tbl or
// color_cycle.tbl, the rest is its text, written under the table's name in the game folder
// (bitmaps through the bitmap manager). Every row read is then looked up, and the effect rows'
// tuning records are selected for a level, which reads their level names.
#include "tests/fuzz/fuzz_target.h"

#include <cstdlib>
#include <cstring>

#include "graphics/color_cycle.h"
#include "effects/effect_table.h"
#include "effects/fx_tune.h"
#include "effects/trails.h"
#include "gameplay/foley.h"
#include "graphics/bitmap.h"

namespace {

// Each row of Tables ties a file name to a reader and the check that walks what it read, so a
// check runs straight after its own load. The seeds name a table by its position in that array, so
// changing the order changes what existing inputs mean. Text fields are searched for a terminator
// within their own size before their contents are used. The sound rows are cleared before every
// input, which the effect check relies on.
bool terminated(const char* text, size_t size) { return std::memchr(text, '\0', size) != nullptr; }

void check_effects()
{
    const int32_t n = effect_tbl_count();
    if (n < 0 || n > EFFECT_TBL_MAX_ROWS) std::abort();
    for (int32_t i = 0; i < n; ++i) {
        const named_effect* r = effect_tbl_row(i);
        if (r == nullptr || !terminated(r->name, sizeof r->name) || !terminated(r->vfx_name, sizeof r->vfx_name) ||
            !terminated(r->ambient_name, sizeof r->ambient_name))
            std::abort();
        const size_t vfx = std::strlen(r->vfx_name);
        // An empty name passes; otherwise the last four characters must be ".zqe". For "fire.zqe"
        // the length is 8 and the comparison starts at offset 4. The length test comes first
        // because subtracting 4 from a shorter unsigned length would wrap.
        if (vfx != 0 && (vfx < 4 || std::strcmp(r->vfx_name + vfx - 4, ".zqe") != 0)) std::abort();
        // Names may repeat, but the lookup must settle on the first: with the same name in rows 2
        // and 5, checking row 5 may find 2 but nothing after 5.
        if (effect_tbl_find(r->name) < 0 || effect_tbl_find(r->name) > i) std::abort();
        // A tuning of -1 means the row has none. The sound set must be -1 because no sound rows
        // are loaded, so even a row with a +Sound name finds nothing.
        if (r->tuning < -1 || r->tuning >= fxtune_count() || r->sound_set != -1) std::abort();
    }
    fxtune_select("l01s1.zql");
}

void check_trails()
{
    if (Trail_type_count < 0 || Trail_type_count > TRAIL_TYPE_MAX) std::abort();
    for (int32_t i = 0; i < Trail_type_count; ++i)
        if (!terminated(Trail_types[i].name, sizeof Trail_types[i].name) || trail_type_find(Trail_types[i].name) < 0)
            std::abort();
}

void check_color_cycles()
{
    // The loop runs one index past the last slot, which must give null. Null inside the range is
    // just an unused slot.
    for (int32_t i = 0; i < COLOR_CYCLE_MAX + 1; ++i) {
        const color_cycle_entry* e = color_cycle_get(i);
        if (e == nullptr) continue;
        if (i == COLOR_CYCLE_MAX || !terminated(e->character, sizeof e->character) ||
            color_cycle_find(e->character) < 0 || e->texture_count < 0 || e->texture_count > COLOR_CYCLE_MAX_TEXTURES)
            std::abort();
        // Both ends of the range count, so 10 to 12 is three entries and equal ends give one.
        if (e->range_start > e->range_end || e->entry_count != e->range_end - e->range_start + 1) std::abort();
    }
}

const fuzz_table Tables[] = {
    {"effects.tbl", [] { effect_tbl_load(); check_effects(); }},
    {"trails.tbl", [] { trail_tbl_load(); check_trails(); }},
    {"color_cycle.tbl", [] { color_cycle_load(); check_color_cycles(); }},
};
constexpr size_t TABLE_COUNT = sizeof(Tables) / sizeof(Tables[0]);

void one(const uint8_t* data, size_t size)
{
    foley_reset();
    fuzz_run_table(Tables, TABLE_COUNT, data, size);
}

void add(fuzz_corpus* out, size_t index, const std::string& text)
{
    fuzz_add_table_input(out, Tables, index, fuzz_bytes(text));
}

void seeds(fuzz_corpus* out)
{
    fuzz_add_demo_tables(out, Tables, TABLE_COUNT);
    // The first row fills nearly every field and names two levels, one of them the level
    // check_effects selects. The second has only a name, and the third has a tuning field but no
    // levels.
    add(out, 0,
        "#Start\n$Effect Name: \"Vent\" $VFX: \"a_very_long_effect_file_name_indeed_0123456789.vfx\" $Radius: 2\n"
        "+Sound: \"Hiss\" +Ambient: \"hum.wav\" 4 1 +Flags: (\"is_body_impact\")\n"
        "$PartAlphaScale: 0.5 $MaxPartsPerEmitter: 10 $PartSkip: -2 $PartLevels: \"l01s1.zql\" $PartLevels: \"l02.zql\"\n"
        "$Effect Name: \"Plain\"\n$Effect Name: \"Skipper\" $PartSkip: 3\n#End\n");
    // The second trail has an empty bitmap name and zero radius, lifetime and density, the values
    // most likely to upset a division.
    add(out, 1,
        "#Trails\n$Name: \"smoke\" $Bitmap: \"smoke.tga\" $Radius: 0.2 $Particle Lifetime: 1.5\n"
        "$Particles Per Meter: 4 $Additive: true\n$Name: \"none\" $Bitmap: \"\" $Radius: 0 $Particle Lifetime: 0\n"
        "$Particles Per Meter: 0 $Additive: false\n#End\n");
    // The first entry's range runs backwards from 300 to -4, so the reader has to bring it into
    // order to pass the check; the second leaves out every texture and the range.
    add(out, 2,
        "#Color_cycles\n$Character: \"glow\" $Texture filename: \"a.tga\" $Texture filename: \"b.tga\"\n"
        "$Texture filename: \"c.tga\" $Color shifts per second: 2 $Alpha fades per second: 1\n"
        "$First entry: 300 $Last entry: -4 $Reflecting texture: \"r.tga\" +Chrome map: \"chrome.tga\"\n"
        "$Character: \"dull\" $Color shifts per second: 0 $Alpha fades per second: 0\n#End\n");
}

}  // namespace

FUZZ_TARGET(effect_tables, nullptr, seeds, one, FUZZ_TABLE_FATALS, "%s holds more than %d effects",
            "%s: effect \"%s\" names more than %d levels");
