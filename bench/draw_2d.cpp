// 2D drawing through the front end: bitmap blits (draw calls per second) and printed text
// (glyphs per second), on an offscreen device made as the platform start makes it.
// Run with SDL_VIDEODRIVER=offscreen where there is no display.
#include <benchmark/benchmark.h>

#include "core/config_store.h"
#include "core/file_index.h"
#include "core/file_system.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_mode.h"
#include "graphics/gr_screen.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/font_writer.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Measures the cost of small 2D draws sent one call at a time, once with a bitmap and once with a
// line of text. Both benchmarks first go through one shared set-up, which builds a scratch game
// folder, opens a window and device, and leaves a bitmap and a font handle in these globals. The
// timed loops then only draw and flip, so set-up time stays out of the figures.
int32_t Bench_bitmap = -1;
int32_t Bench_font = -1;
uint8_t Bench_pixels[64 * 64 * 4];

bool up()
{
    // The static initialiser runs once and its result is kept, so a failed set-up is not retried
    // and both benchmarks skip. Google Benchmark may call a body several times while it settles
    // the iteration count.
    static bool ok = [] {
        char pattern[] = "/tmp/zq2_bench_2d_XXXXXX";
        if (!mkdtemp(pattern))
            return false;
        std::string folder = std::string(pattern) + "/";
        kit_font font;
        if (!kit_font_rasterise(KIT_FONT_PATH, 16, 32, 255, "", &font, nullptr))
            return false;
        kit_write_file(folder + "bench.kf", kit_font_bytes(font));
        kit_write_file(folder + "high_res_hud.tbl", std::vector<uint8_t>{'\r', '\n'});
        fs_set_program_folder(folder.c_str());
        fileindex_init();
        packfile_table_init();
        osfile_reset_slots();
        for (const char* name : {"bench.kf", "high_res_hud.tbl", "level_far_clip.tbl", "environment_mapping.tbl"})
            fileindex_add_file(folder.c_str(), name, false);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || !gr_d3d_load_library())
            return false;
        SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 640, 480, SDL_WINDOW_OPENGL);
        if (!window)
            return false;
        gr_detail_read_config();
        gr_detail_validate(gr_d3d_object());
        gr_d3d_buffers_init();
        gr_init(640, 480, 32, GR_RENDERER_D3D, GR_WINDOW_WINDOWED, window, 0, 0, 0, -1);
        if (!gr_d3d_device.device)
            return false;
        // The bytes wrap at 256: index 36 gives 252 and index 37 gives 259, stored as 3.
        for (size_t i = 0; i < sizeof Bench_pixels; i++)
            Bench_pixels[i] = static_cast<uint8_t>(i * 7);
        Bench_bitmap = bm_create_user(BM_KIND_32, 64, 64, Bench_pixels);
        Bench_font = gr_load_font("bench.kf", -1);
        // The handle is tested before it indexes Gr_fonts, since a failed load may be negative.
        return Bench_bitmap >= 0 && Bench_font >= 0 && Gr_fonts[Bench_font].id;
    }();
    return ok;
}

void BM_bitmap_blits(benchmark::State& state)
{
    if (!up()) {
        state.SkipWithError("no device");
        return;
    }
    int64_t n = 0;
    for (auto _ : state) {
        // x stays within 0 to 399 and y within 0 to 299, so a 64-pixel bitmap ends at 463 by 363
        // at most, inside the 640 by 480 window.
        gr_bitmap(Bench_bitmap, static_cast<int32_t>(n * 13 % 400), static_cast<int32_t>(n * 7 % 300),
                  GR_MODE_2D_BITMAP, true);
        if (++n % 1000 == 0)
            gr_flip();
    }
    // Presents the draws left over since the last multiple of 1000.
    gr_flip();
    state.SetItemsProcessed(n);
    state.SetLabel("draw calls");
}
BENCHMARK(BM_bitmap_blits);

void BM_text_glyphs(benchmark::State& state)
{
    if (!up()) {
        state.SkipWithError("no device");
        return;
    }
    const char* line = "The quick brown fox jumps over the lazy dog";
    // 43 characters less 8 spaces leaves 35 glyphs a line; a changed text needs a new count of
    // spaces.
    const int64_t glyphs = static_cast<int64_t>(std::strlen(line)) - 8;  // the spaces draw nothing
    int64_t n = 0;
    gr_set_color(255, 255, 255, 255);
    for (auto _ : state) {
        gr_string(10, static_cast<int32_t>(n * 17 % 400), line, Bench_font, GR_MODE_2D_BITMAP, true);
        if (++n % 100 == 0)
            gr_flip();
    }
    gr_flip();
    state.SetItemsProcessed(n * glyphs);
    state.SetLabel("glyphs");
}
BENCHMARK(BM_text_glyphs);

}  // namespace
