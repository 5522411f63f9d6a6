// Level load from memory (header, chunk walk, solid read and finish, then the free), against
// only touching the same bytes: the demo level when run from the repository root, and a
// generated grid of rooms joined by portals.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/stream_reader.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/level_compiler.h"
#include "gameplay/level_region.h"
#include "world/fast_renderer.h"
#include "world/level_file.h"
#include "world/path_node.h"
#include "world/room.h"
#include "world/solid.h"

namespace {

std::vector<uint8_t> compiled(const std::string& text) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!kit_level_compile(text, &bytes, &error)) std::fprintf(stderr, "level_load: %s\n", error.c_str());
    return bytes;
}

const std::vector<uint8_t>& demo_level() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> text;
        if (!kit_read_file("demo/levels/demo.txt", &text)) return std::vector<uint8_t>{};
        return compiled(std::string(text.begin(), text.end()));
    }();
    return bytes;
}

// side x side rooms of 8 x 4 x 8, each joined to its neighbours by a door.
const std::vector<uint8_t>& grid_level(int side) {
    static std::vector<uint8_t> bytes;
    if (!bytes.empty()) return bytes;
    std::string text = "texture wall \"w.tga\"\n";
    char line[160];
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            std::snprintf(line, sizeof line, "room r%d_%d %d 0 %d %d 4 %d walls=wall floor=wall ceiling=wall\n", i, j,
                          8 * i, 8 * j, 8 * i + 8, 8 * j + 8);
            text += line;
        }
    }
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            if (i + 1 < side) {
                std::snprintf(line, sizeof line, "portal r%d_%d r%d_%d %d 0 %d %d 3 %d\n", i, j, i + 1, j, 8 * i + 8,
                              8 * j + 3, 8 * i + 8, 8 * j + 5);
                text += line;
            }
            if (j + 1 < side) {
                std::snprintf(line, sizeof line, "portal r%d_%d r%d_%d %d 0 %d %d 3 %d\n", i, j, i, j + 1, 8 * i + 3,
                              8 * j + 8, 8 * i + 5, 8 * j + 8);
                text += line;
            }
        }
    }
    bytes = compiled(text);
    return bytes;
}

void load(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) {
        state.SkipWithError("level source not found (run from the repository root)");
        return;
    }
    console_set_output_hook([](const char*) {});
    for (auto _ : state) {
        stream_reader s;
        stream_open_memory(&s, bytes.data(), static_cast<int32_t>(bytes.size()), "bench.zql");
        if (level_file_load(&s) != 0 || Level_state.static_solid == nullptr) {
            state.SkipWithError("the level did not load");
            break;
        }
        benchmark::DoNotOptimize(Level_state.static_solid->face_count);
        fast_geometry_free();
        g_solid_free(Level_state.static_solid);
        Level_state.static_solid = nullptr;
        g_room_uid_reset();
        path_node_level_reset(&Path_node_table);
        level_regions_reset();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    console_set_output_hook(nullptr);
}

void touch(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) {
        state.SkipWithError("level source not found (run from the repository root)");
        return;
    }
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint8_t b : bytes) sum = sum * 31 + b;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_LoadDemoLevel(benchmark::State& state) { load(state, demo_level()); }
void BM_ReadDemoLevelBytes(benchmark::State& state) { touch(state, demo_level()); }
void BM_LoadRoomGrid(benchmark::State& state) { load(state, grid_level(8)); }
void BM_ReadRoomGridBytes(benchmark::State& state) { touch(state, grid_level(8)); }

}  // namespace

BENCHMARK(BM_LoadDemoLevel);
BENCHMARK(BM_ReadDemoLevelBytes);
BENCHMARK(BM_LoadRoomGrid);
BENCHMARK(BM_ReadRoomGridBytes);
