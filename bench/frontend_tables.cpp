// The front end's start-up tables and storage: levels.tbl with every list at its capacity, a
// debug_menu.tbl of 32 menus of 128 items, and a profile-sized save file written and read back
// through the checksummed save files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/file_system.h"
#include "core/save_storage.h"
#include "core/table_parser.h"
#include "interface/debug_menu.h"
#include "interface/levels_table.h"
#include "player_weapons/profile.h"
#include "tools/kit/frontend_tables_writer.h"

namespace {

// One filled-in record shared by the menu characters, the enemies and the friends, with 12 props
// so that the nested list is long too.
kit_char_display character()
{
    kit_char_display d;
    d.name = "name";
    d.packfile = "pack.kpp";
    d.type = d.animation = d.weapon = d.skin = "x";
    d.props.assign(12, {"prop", "attach"});
    d.unlock = {"l0.zql", 1, ""};
    return d;
}

// Builds the table in memory and lets the kit turn it into text, so the benchmark needs no game
// folder.
std::string full_levels_text()
{
    kit_levels_table t;
    for (int i = 0; i < 44; ++i) {
        // A new level starts at every sixth section, so 44 sections make seven levels of six and a
        // last one of two. Since i = 0 starts one, back() below always has a level to return.
        if (i % 6 == 0) t.levels.push_back({kit_text("Level", "Level", "Niveau"), {}});
        t.levels.back().sections.push_back({kit_text("S", "S", "S"), "l" + std::to_string(i) + ".zql", "b.tga", "d"});
    }
    kit_menu_char c;
    c.display = character();
    c.idles.assign(5, "idle");
    t.menu_chars.assign(10, c);
    t.images.assign(10, {"img.tga", false, {"l2.zql", 1, "obj"}});
    t.enemies.assign(30, character());
    t.friends.assign(20, character());
    kit_extras_weapon w;
    w.name = w.full_name = "w";
    w.mesh = "m.k3d";
    w.packfile = "w.kpp";
    t.weapons.assign(30, w);
    // Five groups of 94 entries make 470 pictures. Every fourth entry names a peg file and the
    // others leave it empty. The unlock levels run from l0 to l39, all of them among the 44
    // sections written above.
    for (int g = 0; g < 5; ++g) {
        t.concepts[g].name = "group";
        for (int i = 0; i < 94; ++i)
            t.concepts[g].entries.push_back(
                {i % 4 == 0 ? "p.peg" : "", "p.kpp", "pic.tga", {"l" + std::to_string(i % 40) + ".zql", 1, "o" + std::to_string(i % 20)}});
    }
    t.movies.assign(25, {"m", "m.bik", "m.tga", {"ENDING", 1, ""}});
    return kit_levels_table_text(t);
}

// Runs one reader over the text with a parser state of its own, set up and torn down on each call,
// so that work is part of the time measured. Any callable that takes a parse_state pointer will
// do.
template <typename Read>
void read_text(const std::string& text, Read read)
{
    parse_state p;
    parse_init(&p);
    parse_open_copy(&p, text.c_str());
    read(&p);
    parse_close(&p);
    parse_destroy(&p);
}

void BM_LevelsTableAtCapacity(benchmark::State& state)
{
    // The text is built once, before the loop, so only the parsing is timed.
    const std::string text = full_levels_text();
    for (auto _ : state) {
        read_text(text, levels_read_table);
        benchmark::DoNotOptimize(Levels_list.picture_count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LevelsTableAtCapacity);

void BM_DebugMenuTable32x128(benchmark::State& state)
{
    std::vector<kit_debug_menu> menus(32);
    for (int m = 0; m < 32; ++m) {
        menus[m].title = "menu " + std::to_string(m);
        // Every eighth item is a goto, 16 of the 128, and the rest name a command. Each goto leads
        // to the next menu, and menu 31 wraps round to menu 0.
        for (int i = 0; i < 128; ++i)
            menus[m].items.push_back(i % 8 ? kit_debug_item{"item", "hide_fpgun", ""}
                                           : kit_debug_item{"goto", "", "menu " + std::to_string((m + 1) % 32)});
    }
    const std::string text = kit_debug_menu_table_text(menus);
    for (auto _ : state) {
        read_text(text, debug_menu_read);
        benchmark::DoNotOptimize(Debug_menu_count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DebugMenuTable32x128);

void BM_ProfileSizedSaveFile(benchmark::State& state)
{
    char tmpl[] = "/tmp/zq2_bench_save_XXXXXX";
    const std::filesystem::path root = mkdtemp(tmpl);
    // Set before the first save file is opened, so the run works in its own temporary folder.
    std::snprintf(Program_folder, sizeof Program_folder, "%s/", root.c_str());
    std::filesystem::create_directories(root / "profiles");
    std::vector<uint8_t> image(PROFILE_IMAGE_SIZE, 0x5A);
    std::vector<uint8_t> back(PROFILE_IMAGE_SIZE);
    for (auto _ : state) {
        save_file* w = savefile_open_now(SAVELOC_HARD_DISK, u"bench.plr", SAVEFILE_CREATE);
        savefile_write(image.data(), PROFILE_IMAGE_SIZE, 1, w);
        // The writer is closed before the same name is opened for reading. Each pass creates the
        // file under that name again.
        savefile_close(w);
        save_file* r = savefile_open_now(SAVELOC_HARD_DISK, u"bench.plr", SAVEFILE_READ);
        savefile_read(back.data(), PROFILE_IMAGE_SIZE, 1, r);
        if (!savefile_close(r)) state.SkipWithError("the save file did not read back");
    }
    // Counted twice because each pass both writes and reads the whole image.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * PROFILE_IMAGE_SIZE);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}
BENCHMARK(BM_ProfileSizedSaveFile);

}  // namespace
