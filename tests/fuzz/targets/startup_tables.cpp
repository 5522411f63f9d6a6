// Every start-up table through its own reader: the first byte picks the table, the rest is its
// text, written under the table's name in the game folder.
#include "tests/fuzz/fuzz_target.h"

#include "audio_input/music.h"
#include "spine/game_init.h"
#include "core/localize.h"
#include "graphics/bitmap.h"
#include "graphics/gr_envmap.h"
#include "tools/kit/music_writer.h"
#include "tools/kit/peg_writer.h"
#include "tools/kit/table_writer.h"

namespace {

// Readers take no argument and open their file by themselves, so the name here must be the one the
// reader opens, and one() must write the file before calling it.
struct table {
    const char* name;
    void (*read)();
};

// Without the shutdown, bm_init would meet the state left by the previous input. Both kbm.tbl and
// ccrunch.arr use this reader, as the manager reads the two together.
void read_bitmap_tables()
{
    bm_shutdown();
    bm_init();
}

// The order is part of the input format: the first byte modulo the row count picks the row, so
// with ten rows byte 13 picks row 3, high_res_hud.tbl. Reordering or adding rows changes what
// stored inputs mean. Rows for music, playlists and tips drop the previous result before they load
// again.
const table Tables[] = {
    {"strings.tbl", [] { lang_load_strings(); }},
    {"kbm.tbl", read_bitmap_tables},
    {"ccrunch.arr", read_bitmap_tables},
    {"high_res_hud.tbl", [] { bm_read_high_res_hud_table(); }},
    {"music.tbl", [] { music_table_free(); music_table_load(); }},
    {"fuzz_music.tbl", [] { music_playlist_clear(); music_playlist_load_level("fuzz.zql"); }},
    {"environment_mapping.tbl", [] { gr_envmap_load_table(); }},
    {"tips_and_tricks.tbl", [] { tips_free(); tips_load(); }},
    {"version.ver", [] { version_read(); }},
    {"perm_file_list.txt", [] { game_preload_permanent_files(); }},
};
constexpr size_t TABLE_COUNT = sizeof(Tables) / sizeof(Tables[0]);

void one(const uint8_t* data, size_t size)
{
    // An empty input has no byte to pick a table with.
    if (size == 0)
        return;
    fuzz_reset_files();
    const table& t = Tables[data[0] % TABLE_COUNT];
    // The bitmap manager reads both of its tables whichever is fuzzed.
    fuzz_put_file("kbm.tbl", fuzz_bytes("#Start\r\n#End\r\n"));
    // This must follow the empty kbm.tbl above: when kbm.tbl is the table picked, the input's text
    // then replaces the empty one.
    fuzz_put_file(t.name, data + 1, size - 1);
    t.read();
}

// Puts the row's index in front of the text, the byte that one() takes off again: "music.tbl" gets
// 4. Seeds therefore follow their table when rows move, and a name that is in no row aborts.
void add(fuzz_corpus* out, const char* name, const std::vector<uint8_t>& text)
{
    for (size_t i = 0; i < TABLE_COUNT; ++i) {
        // Going through std::string compares the characters; two const char pointers would compare
        // addresses.
        if (std::string(Tables[i].name) == name) {
            std::vector<uint8_t> input(1, static_cast<uint8_t>(i));
            input.insert(input.end(), text.begin(), text.end());
            out->push_back({name, input});
            return;
        }
    }
    std::abort();
}

void seeds(fuzz_corpus* out)
{
    // These seeds come from the demo's files. The tables ccrunch.arr, fuzz_music.tbl and
    // environment_mapping.tbl have no seed here and rely on the built texts below.
    for (const char* name : {"strings.tbl", "kbm.tbl", "high_res_hud.tbl", "music.tbl", "tips_and_tricks.tbl",
                             "version.ver", "perm_file_list.txt"})
        add(out, name, fuzz_demo_file(name));
    // Ids 1 and 899 leave a wide gap between them, and the second entry has empty translations.
    add(out, "strings.tbl", fuzz_bytes(kit_strings_table_text({{1, "One", "Eins", "Un"}, {899, "Last", "", ""}})));
    add(out, "kbm.tbl", fuzz_bytes(kit_kbm_table_text({{"blink.kbm", 2, 4}, {"wave.kbm", 255, 30}})));
    add(out, "high_res_hud.tbl", fuzz_bytes(kit_high_res_hud_text({{"hud_bar.tga", 256, 32}})));
    add(out, "music.tbl", fuzz_bytes(kit_music_table({{"Menu", {"menu_theme", "menu_two"}}, {"Fight", {"f"}}})));
    add(out, "fuzz_music.tbl", fuzz_bytes(kit_music_playlist({{"Menu", 30.0f, 2.0f, true}, {"Fight", 1.0f, 0.0f}})));
    add(out, "ccrunch.arr", fuzz_bytes(kit_lines_text({"misc:alias_one,alias_two", "level:a,b,c,d,e"})));
    add(out, "environment_mapping.tbl",
        fuzz_bytes("$Mesh_Name \"chrome.k3d\" $Reflection_Amount 0.5\r\n$Mesh_Name \"glass.k3d\" "
                   "$Reflection_Amount 1.5\r\n"));
    // The 300-character tip gives the reader a text far longer than an ordinary line.
    add(out, "tips_and_tricks.tbl", fuzz_bytes(kit_tips_table_text({"Crouch to aim steadier.", std::string(300, 'w')})));
    add(out, "version.ver", fuzz_bytes(kit_version_text(1, 2, 345, "Demo build")));
}

} // namespace

FUZZ_TARGET(startup_tables, nullptr, seeds, one, FUZZ_TABLE_FATALS, "music.tbl(%d): name \"%s...\" is %d characters, at most %d",
            "music.tbl(%d): more than %d tracks", "music.tbl(%d): more than %d stream files",
            "Pool exceeded: %s");
