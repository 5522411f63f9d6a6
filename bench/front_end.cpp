// The front end's steady state and its cost to a load: one main-menu frame (both backdrop
// layers, the bars and the six star buttons), and a load-sized read of 64 MB in the file layer's
// chunks with and without the loading screen's callback redrawing every 16 ms.
// Run with SDL_VIDEODRIVER=offscreen where there is no display.
#include <benchmark/benchmark.h>

#include "bench/bench_device.h"
#include "core/async_read.h"
#include "core/file_index.h"
#include "core/file_system.h"
#include "core/timer.h"
#include "graphics/bitmap.h"
#include "interface/screens/loading_screen.h"
#include "interface/screens/main_menu.h"
#include "interface/screens/menu_backdrop.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Folder;

bool up()
{
    static const bool ok = [] {
        char pattern[] = "/tmp/zq2_bench_front_end_XXXXXX";
        if (!mkdtemp(pattern)) return false;
        Folder = std::string(pattern) + "/";
        timer_init();
        if (!bench_device_folder(Folder) || !bench_open_device()) return false;
        // Screen-sized backdrop pictures, one a layer.
        static std::vector<uint8_t> wide(512 * 256 * 4, 200), tall(256 * 512 * 4, 120);
        Menu_backdrop.horizontal.bitmaps[0] = bm_create_user(BM_KIND_32, 512, 256, wide.data());
        Menu_backdrop.vertical.bitmaps[0] = bm_create_user(BM_KIND_32, 256, 512, tall.data());
        Menu_backdrop.horizontal.count = Menu_backdrop.vertical.count = 1;
        Menu_backdrop.horizontal.current = Menu_backdrop.vertical.current = 0;
        // A file a level's size, read again and again.
        std::vector<uint8_t> bytes(8 << 20, 7);
        FILE* f = std::fopen((Folder + "level.bin").c_str(), "wb");
        if (!f) return false;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        fileindex_add_file(Folder.c_str(), "level.bin", false);
        return Menu_backdrop.horizontal.bitmaps[0] >= 0 && Menu_backdrop.vertical.bitmaps[0] >= 0;
    }();
    return ok;
}

void BM_main_menu_frame(benchmark::State& state)
{
    if (!up()) {
        state.SkipWithError("no device");
        return;
    }
    Menu_main.restore_pending = false;
    Menu_main.phase = 8;
    menu_main_make_buttons();
    int64_t n = 0;
    for (auto _ : state) {
        menu_main_frame(0);
        if (++n % 100 == 0) gr_flip();
    }
    gr_flip();
    state.SetItemsProcessed(n);
    state.SetLabel("frames");
}
BENCHMARK(BM_main_menu_frame)->Unit(benchmark::kMicrosecond);

// range(0): 1 with the loading screen up (its callback installed), 0 without.
void BM_load_read_64mb(benchmark::State& state)
{
    if (!up()) {
        state.SkipWithError("no device");
        return;
    }
    const bool with_screen = state.range(0) != 0;
    if (with_screen) menu_begin_loading_screen(0);
    std::vector<uint8_t> buffer(8 << 20);
    for (auto _ : state) {
        for (int round = 0; round < 8; ++round) {
            const int slot = osfile_open("level.bin", 0);
            if (slot < 0) {
                state.SkipWithError("cannot open the file");
                return;
            }
            benchmark::DoNotOptimize(file_read_chunked(buffer.data(), 1, static_cast<int32_t>(buffer.size()), slot));
            osfile_close(slot);
        }
    }
    const int32_t redraws = Loading_screen.redraws;
    if (with_screen) menu_loading_overlay();
    state.counters["redraws"] = redraws;
    state.SetBytesProcessed(state.iterations() * 64ll * (1 << 20));
}
BENCHMARK(BM_load_read_64mb)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
