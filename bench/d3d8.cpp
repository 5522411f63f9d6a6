// The device's hot paths: device state sets through the state cache, and screen-space
// vertices through the shared dynamic batch (lock, copy, draw), reported per vertex.
// Run with SDL_VIDEODRIVER=offscreen where there is no display.
#include <benchmark/benchmark.h>

#include "bench/bench_device.h"
#include "core/config_store.h"
#include "core/file_index.h"
#include "core/file_system.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_d3d_state_cache.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_screen.h"
#include "platform/d3d8/d3d8.h"
#include "tools/kit/byte_writer.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct tl_vertex {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u0, v0, u1, v1;
};

std::string Bench_folder;

void remove_bench_folder()
{
    std::error_code ignored;
    std::filesystem::remove_all(Bench_folder, ignored);
}

// The device set-up reads its tables from the game folder and writes its report into the
// current one: both are a scratch folder of this run, holding empty tables.
bool game_folder_up()
{
    char pattern[] = "/tmp/zq2_bench_d3d8_XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    Bench_folder = std::string(pattern) + "/";
    std::atexit(remove_bench_folder);
    const char* const tables[] = {"high_res_hud.tbl", "level_far_clip.tbl", "environment_mapping.tbl"};
    for (const char* name : tables)
        if (!kit_write_file(Bench_folder + name, std::vector<uint8_t>{}))
            return false;
    if (chdir(Bench_folder.c_str()) != 0)
        return false;
    fs_set_program_folder(Bench_folder.c_str());
    fileindex_init();
    packfile_table_init();
    osfile_reset_slots();
    for (const char* name : tables)
        fileindex_add_file(Bench_folder.c_str(), name, false);
    return true;
}

// One device for the whole run, made as the platform start makes it (windowed).
bool device_up()
{
    static bool up = [] {
        if (!game_folder_up())
            return false;
        return bench_open_device();
    }();
    return up;
}

void BM_state_cache_cull_mode(benchmark::State& state)
{
    if (!device_up()) {
        state.SkipWithError("no GL device");
        return;
    }
    uint32_t mode = D3DCULL_NONE;
    for (auto _ : state) {
        // Alternating values: every call is a change the device must take.
        mode = mode == D3DCULL_NONE ? D3DCULL_CCW : D3DCULL_NONE;
        benchmark::DoNotOptimize(gr_d3d_set_cull_mode(mode));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_state_cache_cull_mode);

void BM_state_cache_transform(benchmark::State& state)
{
    if (!device_up()) {
        state.SkipWithError("no GL device");
        return;
    }
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (auto _ : state)
        benchmark::DoNotOptimize(gr_d3d_set_transform(D3DTS_WORLD, m));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_state_cache_transform);

// Quads of the given pixel size, as the 2D bodies add them: 4 vertices and 6 indices each,
// through batches of up to 640 vertices, flushed and presented once per 6000 vertices.
void BM_dynamic_batch(benchmark::State& state)
{
    if (!device_up()) {
        state.SkipWithError("no GL device");
        return;
    }
    const float size = static_cast<float>(state.range(0));
    int64_t vertices = 0;
    for (auto _ : state) {
        gr_d3d_begin_batch(D3DPT_TRIANGLELIST, 3);
        for (int quad = 0; quad < 160; ++quad) {
            float x = static_cast<float>((quad * 37) % 600), y = static_cast<float>((quad * 53) % 440);
            const tl_vertex corners[4] = {
                {x - 0.5f, y - 0.5f, 0, 1, 0xFF808080, 0, 0, 0, 0, 0},
                {x + size - 0.5f, y - 0.5f, 0, 1, 0xFF808080, 0, 1, 0, 0, 0},
                {x + size - 0.5f, y + size - 0.5f, 0, 1, 0xFF808080, 0, 1, 1, 0, 0},
                {x - 0.5f, y + size - 0.5f, 0, 1, 0xFF808080, 0, 0, 1, 0, 0},
            };
            std::memcpy(Gr_d3d_batch.vertices + Gr_d3d_batch.vertices_added * sizeof(tl_vertex), corners,
                        sizeof corners);
            uint16_t base = static_cast<uint16_t>(Gr_d3d_batch.vertex_cursor);
            const uint16_t indices[6] = {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                                         base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)};
            std::memcpy(Gr_d3d_batch.indices + Gr_d3d_batch.indices_added * 2, indices, sizeof indices);
            Gr_d3d_batch.vertices_added += 4;
            Gr_d3d_batch.indices_added += 6;
            Gr_d3d_batch.vertex_cursor += 4;
        }
        gr_d3d_flush();
        vertices += 640;
        if (Gr_d3d_batch.vertex_cursor + GR_BATCH_VERTEX_ROOM > GR_DYNAMIC_VERTICES)
            gr_d3d_present();
    }
    state.SetItemsProcessed(vertices);
    state.counters["vertices/s"] = benchmark::Counter(static_cast<double>(vertices), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_dynamic_batch)->Arg(4)->Arg(32);

} // namespace
