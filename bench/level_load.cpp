// Level load from memory (header, chunk walk, solid read and finish, then the free), against
// only touching the same bytes: the demo level when run from the repository root, the demo
// level with every object and scripting section added, and a generated grid of rooms joined by
// portals.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/memory.h"
#include "core/stream_reader.h"
#include "world/level_region.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/level_compiler.h"
#include "tools/kit/level_objects_writer.h"
#include "world/fast_renderer.h"
#include "world/level_file.h"
#include "world/level_objects.h"
#include "world/level_scripting.h"
#include "world/path_node.h"
#include "world/room.h"
#include "world/solid.h"

namespace {

// A failed compile is reported on stderr and not raised. Callers get the bytes as the compiler
// left them, and load() and touch() skip their benchmark when there are none.
std::vector<uint8_t> compiled(const std::string& text) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!kit_level_compile(text, &bytes, &error)) std::fprintf(stderr, "level_load: %s\n", error.c_str());
    return bytes;
}

// The path is relative, so the source is found only from the repository root. The result, even an
// empty one, is kept for the whole run, which leaves compiling out of the timed loops.
const std::vector<uint8_t>& demo_level() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> text;
        if (!kit_read_file("demo/levels/demo.txt", &text)) return std::vector<uint8_t>{};
        return compiled(std::string(text.begin(), text.end()));
    }();
    return bytes;
}

// The demo level with a busy level's worth of records in every object and scripting section
// (mover brushes left out: a brush keeps its solid past the free of the static solid).
const std::vector<uint8_t>& busy_level() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> file = demo_level();
        // Without this test an empty demo level would make size() - 4 wrap round to a huge
        // unsigned number in the resize below.
        if (file.size() < 4) return std::vector<uint8_t>{};
        file.resize(file.size() - 4);  // the end marker goes after the new chunks
        kit_bytes out;
        out.data = file;
        // All writers that take a version get this one, so the added sections agree with each
        // other on their layout.
        const int32_t v = 295;
        // The body is written to a buffer of its own first, so the chunk is put out with its full
        // contents and size known. Chunks land in the file in the order of these calls.
        auto add = [&](uint32_t id, auto write) {
            kit_bytes body;
            write(&body);
            kit_put_level_chunk(&out, id, body);
        };
        std::vector<kit_spline_path> splines(8);
        for (size_t i = 0; i < splines.size(); ++i) {
            splines[i].uid = 5000 + static_cast<uint32_t>(i);
            splines[i].keys.resize(16);
        }
        add(0x7779, [&](kit_bytes* b) { kit_put_spline_paths(b, splines, v); });
        std::vector<kit_named_path> paths(16, kit_named_path{"patrol", {0, 1, 2, 3}});
        add(0x10000, [&](kit_bytes* b) { kit_put_named_paths(b, paths); });
        std::vector<kit_event> events(300);
        const char* types[] = {"Play_Sound", "Goto", "Teleport", "Message", "Switch", "When_Dead"};
        // Uids run from 6000 to 6299 and the six types take turns, 50 events each. Every event
        // links to the first two, so the links always name events that exist.
        for (size_t i = 0; i < events.size(); ++i) {
            events[i].uid = 6000 + static_cast<int32_t>(i);
            events[i].type_name = types[i % 6];
            events[i].links = {6000, 6001};
        }
        add(0x0600, [&](kit_bytes* b) { kit_put_events(b, events, v); });
        std::vector<kit_entity> entities(60);
        for (kit_entity& e : entities) e.class_name = "guard";
        add(0x30000, [&](kit_bytes* b) { kit_put_entities(b, entities, v); });
        std::vector<kit_item> items(80);
        for (kit_item& i : items) i.class_name = "Medical Kit";
        add(0x40000, [&](kit_bytes* b) { kit_put_items(b, items, v); });
        std::vector<kit_trigger> triggers(80);
        // These uids are the first three events made above. Changing the event numbering means
        // changing them too.
        for (kit_trigger& tr : triggers) tr.links = {6000, 6001, 6002};
        add(0x60000, [&](kit_bytes* b) { kit_put_triggers(b, triggers, v); });
        std::vector<kit_mover> movers(30);
        for (kit_mover& m : movers) m.keyframes.resize(4);
        add(0x3000, [&](kit_bytes* b) { kit_put_movers(b, movers, v); });
        add(0x0500, [&](kit_bytes* b) { kit_put_ambient_sounds(b, std::vector<kit_ambient_sound>(20)); });
        add(0x7678, [&](kit_bytes* b) { kit_put_glares(b, std::vector<kit_glare>(20), v); });
        add(0x7681, [&](kit_bytes* b) { kit_put_level_effects(b, std::vector<kit_level_effect>(20), v); });
        // Puts back the end marker that was cut from the demo level, now behind the added chunks.
        kit_put_level_end(&out);
        return out.data;
    }();
    return bytes;
}

// side x side rooms of 8 x 4 x 8, each joined to its neighbours by a door.
const std::vector<uint8_t>& grid_level(int side) {
    // Built once and kept, so the side given in the first call holds for the later ones. Both
    // callers pass 8.
    static std::vector<uint8_t> bytes;
    if (!bytes.empty()) return bytes;
    std::string text = "texture wall \"w.tga\"\n";
    char line[160];
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            // Room r1_2 becomes "room r1_2 8 0 16 16 4 24", a box from corner (8, 0, 16) to corner
            // (16, 4, 24). Neighbouring rooms share a wall plane exactly, which is where the
            // portals go.
            std::snprintf(line, sizeof line, "room r%d_%d %d 0 %d %d 4 %d walls=wall floor=wall ceiling=wall\n", i, j,
                          8 * i, 8 * j, 8 * i + 8, 8 * j + 8);
            text += line;
        }
    }
    // Each room is joined only to the next one in i and in j, so no pair gets two portals. A side
    // of 8 gives 64 rooms and 2 x 7 x 8 = 112 portals.
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            if (i + 1 < side) {
                // The portal is flat, with the same x at both corners. Between r0_0 and r1_0 it
                // lies at x = 8, from z 3 to 5 and from 0 to 3 in height, in the middle of the
                // shared wall.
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
    // Console output is swallowed during the loop so that printing is not timed. The hook is
    // removed again at the end.
    console_set_output_hook([](const char*) {});
    for (auto _ : state) {
        // A new stream for each iteration starts at the first byte again. It reads straight from
        // the vector, which must stay unchanged until the loop ends.
        stream_reader s;
        stream_open_memory(&s, bytes.data(), static_cast<int32_t>(bytes.size()), "bench.zql");
        if (level_file_load(&s) != 0 || Level_state.static_solid == nullptr) {
            state.SkipWithError("the level did not load");
            break;
        }
        benchmark::DoNotOptimize(Level_state.static_solid->face_count);
        // From here to the end of the iteration the load is undone, and this is timed too.
        // Anything a new section leaves behind must be reset here as well, or later iterations
        // would start from a different state than the first.
        fast_geometry_free();
        g_solid_free(Level_state.static_solid);
        // Cleared so that the null test after the next load cannot pass on the solid just freed.
        Level_state.static_solid = nullptr;
        g_room_uid_reset();
        path_node_level_reset(&Path_node_table);
        level_regions_reset();
        level_objects_reset();
        mem_arena_reset(&Mem_arena_2);  // the spline tracks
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
        // Each step needs the sum before it, so every byte is really read, one after another.
        // Unsigned overflow simply wraps, and the value itself does not matter.
        for (uint8_t b : bytes) sum = sum * 31 + b;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_LoadDemoLevel(benchmark::State& state) { load(state, demo_level()); }
void BM_ReadDemoLevelBytes(benchmark::State& state) { touch(state, demo_level()); }
void BM_LoadBusyLevel(benchmark::State& state) {
    // A static, so the heaps are set up once even though the library may call this function
    // several times. It happens before load() starts timing.
    static const bool heaps = mem_heaps_init() != 0;
    benchmark::DoNotOptimize(heaps);
    load(state, busy_level());
}
void BM_ReadBusyLevelBytes(benchmark::State& state) { touch(state, busy_level()); }
void BM_LoadRoomGrid(benchmark::State& state) { load(state, grid_level(8)); }
void BM_ReadRoomGridBytes(benchmark::State& state) { touch(state, grid_level(8)); }

}  // namespace

// Each load is registered next to the byte read of the same level, so the two rates appear
// together in the report.
BENCHMARK(BM_LoadDemoLevel);
BENCHMARK(BM_ReadDemoLevelBytes);
BENCHMARK(BM_LoadBusyLevel);
BENCHMARK(BM_ReadBusyLevelBytes);
BENCHMARK(BM_LoadRoomGrid);
BENCHMARK(BM_ReadRoomGridBytes);
