// The HUD's tables through their readers: the first byte picks hud.tbl, hints.tbl or
// hud_personas.tbl, the rest is its text, written under the table's name in the game folder
// (the persona loader's bitmaps through the bitmap manager). The positions, hints and personas
// read are then asked for as the HUD asks for them.
#include "tests/fuzz/fuzz_target.h"

#include <cstdlib>
#include <cstring>

#include "graphics/bitmap.h"
#include "interface/hud.h"
#include "tools/kit/hud_writer.h"

namespace {

bool terminated(const char* text, size_t size) { return std::memchr(text, '\0', size) != nullptr; }

void check_hints()
{
    const int32_t n = hud_hint_count();
    if (n < 0 || n > HUD_MAX_HINTS || hud_hint_text(n) != nullptr) std::abort();
    for (int32_t i = 0; i < n; ++i)
        if (hud_hint_text(i) == nullptr || std::strlen(hud_hint_text(i)) >= HUD_HINT_TEXT) std::abort();
}

void check_personas()
{
    const int32_t n = hud_persona_count();
    if (n < 0 || n > HUD_MAX_PERSONAS || hud_get_persona(n) != nullptr) std::abort();
    for (int32_t i = 0; i < n; ++i) {
        const hud_persona* h = hud_get_persona(i);
        if (h == nullptr || !terminated(h->name, sizeof h->name) || !terminated(h->mesh, sizeof h->mesh) ||
            !terminated(h->skeleton, sizeof h->skeleton) || !terminated(h->display_name, sizeof h->display_name))
            std::abort();
        if (h->name[0] != '\0' && (hud_find_persona(h->name) < 0 || hud_find_persona(h->name) > i)) std::abort();
    }
}

const fuzz_table Tables[] = {
    {"hud.tbl",
     [] {
         std::memset(Hud_positions, 0, sizeof Hud_positions);
         hud_load_positions();
         int32_t x, y;
         for (int32_t i = -1; i <= HUD_POSITIONS; ++i) hud_layout_position(i, &x, &y);
     }},
    {"hints.tbl", [] { hud_load_hints(); check_hints(); }},
    {"hud_personas.tbl", [] { hud_load_personas(); check_personas(); }},
};
constexpr size_t TABLE_COUNT = sizeof(Tables) / sizeof(Tables[0]);

void one(const uint8_t* data, size_t size)
{
    fuzz_run_table(Tables, TABLE_COUNT, data, size);
}

void add(fuzz_corpus* out, size_t index, const std::string& text)
{
    fuzz_add_table_input(out, Tables, index, fuzz_bytes(text));
}

void seeds(fuzz_corpus* out)
{
    fuzz_add_demo_tables(out, Tables, TABLE_COUNT);
    add(out, 0, "// other screens first\n#PAL\n0 1 2\n#End\n" + kit_hud_table_text({{0, 1, 2}, {58, -5, 9000}, {59, 0, 0}}));
    add(out, 1, kit_hints_text(std::vector<std::string>(33, std::string(300, 'h'))));
    add(out, 1, "0 En: \"one\" Gr: \"eins\" Fr: \"un\"\n1 \"two\"\n");
    std::vector<kit_hud_persona> many;
    for (int i = 0; i < 11; ++i) many.push_back({"p" + std::to_string(i), i == 0 ? "Shown" : "", "head.zqc", "head"});
    add(out, 2, kit_hud_personas_text(many));
    add(out, 2, kit_hud_personas_text({{"fifteen_chars_x", "fifteen_chars_y", std::string(63, 'm'), std::string(23, 's')}}));
}

}  // namespace

FUZZ_TARGET(hud_tables, nullptr, seeds, one, FUZZ_TABLE_FATALS);
