// The sprite batch on an offscreen device: 10,000 quads in one begin; 200 bitmaps of 50 quads
// each, begun in turn (a record continues only the one before it, so every begin opens one and
// the full queue draws every 250); and quads added until the batch has no room (the room test
// on every add, the refused ones included).
// Run with SDL_VIDEODRIVER=offscreen where there is no display.
#include <benchmark/benchmark.h>

#include "core/file_index.h"
#include "core/file_system.h"
#include "core/matrix.h"
#include "core/memory.h"
#include "effects/sprite_batch.h"
#include "graphics/bitmap.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "platform/os/os_file.h"
#include "tools/kit/byte_writer.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr uint32_t ALPHA_MODE = 0x118c41u;
constexpr int32_t BITMAPS = 200;
std::string Bench_folder;
std::vector<int32_t> Bitmaps;
uint32_t Pixels[BITMAPS][4 * 4];

void remove_bench_folder()
{
    std::error_code ignored;
    std::filesystem::remove_all(Bench_folder, ignored);
}

// A scratch game folder, one device made as the platform start makes it, the batch's buffers
// and 200 small bitmaps.
bool batch_up()
{
    static bool up = [] {
        char pattern[] = "/tmp/zq2_bench_effects_XXXXXX";
        if (!mkdtemp(pattern))
            return false;
        Bench_folder = std::string(pattern) + "/";
        std::atexit(remove_bench_folder);
        if (chdir(Bench_folder.c_str()) != 0)
            return false;
        fs_set_program_folder(Bench_folder.c_str());
        fileindex_init();
        packfile_table_init();
        osfile_reset_slots();
        for (const char* name : {"high_res_hud.tbl", "level_far_clip.tbl", "environment_mapping.tbl"}) {
            kit_write_file(Bench_folder + name, {});
            fileindex_add_file(Bench_folder.c_str(), name, false);
        }
        mem_heaps_init();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || !gr_d3d_load_library())
            return false;
        SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 640, 480, SDL_WINDOW_OPENGL);
        if (!window)
            return false;
        gr_detail_read_config();
        gr_detail_validate(gr_d3d_object());
        gr_d3d_buffers_init();
        gr_screen.width = 640;
        gr_screen.height = 480;
        gr_screen.bits_per_pixel = 32;
        gr_screen.bytes_per_pixel = 4;
        gr_screen.renderer = GR_RENDERER_D3D;
        gr_screen.window_mode = GR_WINDOW_WINDOWED;
        gr_d3d_create_device(window, 0, 0, -1);
        if (gr_d3d_device.device == nullptr)
            return false;
        for (int32_t i = 0; i < BITMAPS; ++i) {
            for (uint32_t& p : Pixels[i])
                p = 0xFF000000u | static_cast<uint32_t>(i * 0x010203);
            Bitmaps.push_back(bm_create_user(BM_KIND_32, 4, 4, reinterpret_cast<uint8_t*>(Pixels[i])));
        }
        matrix_identity(&gr_view.orient_copy);
        gr_view.camera_copy = gr_view.camera = {0, 0, -10};
        sprbatch_init();
        sprbatch_create_buffers();
        sprbatch_frame_reset();
        return true;
    }();
    return up;
}

vector3 spot(int32_t i)
{
    return {static_cast<float>(i % 100) * 0.1f - 5.0f, static_cast<float>(i / 100 % 100) * 0.1f - 5.0f, 0.0f};
}

// Presents now and then, so that the driver's queue of drawn work stays bounded.
void end_frame(int64_t n)
{
    sprbatch_flush();
    if (n % 8 == 0) {
        gr_flip();
        sprbatch_frame_reset();
    }
}

void BM_quads_in_one_begin(benchmark::State& state)
{
    if (!batch_up()) {
        state.SkipWithError("no device");
        return;
    }
    int64_t n = 0;
    for (auto _ : state) {
        if (sprbatch_begin(ALPHA_MODE, Bitmaps[0], 1)) {
            for (int32_t i = 0; i < 10000; ++i) {
                const vector3 p = spot(i);
                sprbatch_add_quad(&p, 0.05f, 200);
            }
            sprbatch_end();
        }
        end_frame(++n);
    }
    state.SetItemsProcessed(n * 10000);
    state.SetLabel("quads");
}
BENCHMARK(BM_quads_in_one_begin);

void BM_bitmaps_interleaved(benchmark::State& state)
{
    if (!batch_up()) {
        state.SkipWithError("no device");
        return;
    }
    int64_t n = 0;
    for (auto _ : state) {
        // Each bitmap comes back 50 times, one quad a begin, in turn with the 199 others.
        for (int32_t round = 0; round < 50; ++round)
            for (int32_t b = 0; b < BITMAPS; ++b) {
                if (!sprbatch_begin(ALPHA_MODE, Bitmaps[static_cast<size_t>(b)], 1))
                    continue;
                const vector3 p = spot(round * BITMAPS + b);
                sprbatch_add_quad(&p, 0.05f, 200);
                sprbatch_end();
            }
        end_frame(++n);
    }
    state.SetItemsProcessed(n * 50 * BITMAPS);
    state.SetLabel("quads");
}
BENCHMARK(BM_bitmaps_interleaved);

void BM_fill_to_the_room_limit(benchmark::State& state)
{
    if (!batch_up()) {
        state.SkipWithError("no device");
        return;
    }
    // The vertex room (4 a quad) runs out before the index room: the last 500 or so are refused.
    const int32_t tries = SPRBATCH_MAX_VERTICES / 4 + 500;
    int64_t n = 0, accepted = 0;
    for (auto _ : state) {
        if (sprbatch_begin(ALPHA_MODE, Bitmaps[1], 1)) {
            for (int32_t i = 0; i < tries; ++i) {
                const vector3 p = spot(i);
                sprbatch_add_quad(&p, 0.05f, 200);
            }
            accepted += sprbatch_state()->index_count / 6;
            sprbatch_end();
        }
        end_frame(++n);
    }
    state.SetItemsProcessed(n * tries);
    state.counters["accepted_per_fill"] = benchmark::Counter(static_cast<double>(accepted) / static_cast<double>(n));
    state.SetLabel("quads offered");
}
BENCHMARK(BM_fill_to_the_room_limit);

}  // namespace
