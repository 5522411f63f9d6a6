// The static level renderer's CPU side: one frame of the fast renderer (sky pass, culls, sorted
// draw list, level chunks and dynamic chunks) on a demo-like level and on a level of about a
// thousand chunks, and decal_create against walls of 16, 256 and 4,096 faces.
// Run with SDL_VIDEODRIVER=offscreen where there is no display.
#include <benchmark/benchmark.h>

#include "bench/bench_device.h"
#include "core/file_index.h"
#include "core/file_system.h"
#include "core/matrix.h"
#include "core/stream_reader.h"
#include "graphics/bitmap.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/level_compiler.h"
#include "tools/kit/solid_builder.h"
#include "world/decal.h"
#include "world/fast_renderer.h"
#include "world/level_file.h"
#include "world/room.h"
#include "world/solid.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Prepares a temporary program folder and a device once, then times frames and decals on geometry
// made in memory. Level text is compiled to bytes, read back by the level loader through a memory
// stream and left in global state for the renderer, and loading another level first frees the one
// already there. The decal benchmark uses neither folder nor device: it builds its own solid with
// one gridded wall, then creates and frees a single decal on each pass.
std::string Bench_folder;

void remove_bench_folder() {
    // The overload taking an error code does not throw on a failed removal. An exception leaving
    // an exit handler would end the process through std::terminate.
    std::error_code ignored;
    std::filesystem::remove_all(Bench_folder, ignored);
}

bool device_up() {
    static bool up = [] {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/zq2_bench_render_XXXXXX";
        if (!mkdtemp(pattern)) return false;
        Bench_folder = std::string(pattern) + "/";
        // Registered as soon as the folder exists, so a failure in any later step still gets it
        // removed.
        std::atexit(remove_bench_folder);
        const char* const tables[] = {"high_res_hud.tbl", "level_far_clip.tbl", "environment_mapping.tbl"};
        for (const char* name : tables) {
            if (!kit_write_file(Bench_folder + name, std::vector<uint8_t>{})) return false;
        }
        if (chdir(Bench_folder.c_str()) != 0) return false;
        fs_set_program_folder(Bench_folder.c_str());
        fileindex_init();
        packfile_table_init();
        osfile_reset_slots();
        // Unlike the tables above, which are empty files, this one has its start and end markers
        // with no entries between them.
        const std::string kbm = "#Start\n#End\n";
        if (!kit_write_file(Bench_folder + "kbm.tbl", std::vector<uint8_t>(kbm.begin(), kbm.end()))) return false;
        for (const char* name : tables) fileindex_add_file(Bench_folder.c_str(), name, false);
        fileindex_add_file(Bench_folder.c_str(), "kbm.tbl", false);
        if (!bench_open_device()) return false;
        bm_init();
        return true;
    }();
    return up;
}

// A room line gives two opposite corners, and a portal is a flat rectangle in the plane two rooms
// share. The hall ends and the side room begins at x = 8, so their portal has x = 8 in both
// corners. Moving a room means moving its portals too.
const char* const Demo_like =
    "texture a \"a.tga\" ; texture b \"b.tga\" ; texture c \"c.tga\" ; texture s \"s.tga\"\n"
    "room hall -8 0 -8 8 4 8 walls=a floor=b ceiling=c\n"
    "room side 8 0 -3 16 3 3 walls=b floor=b ceiling=c\n"
    "room corridor -2 0 8 2 3 20 walls=c floor=b ceiling=c\n"
    "room store -6 0 20 6 3 26 walls=a floor=b ceiling=c\n"
    "portal hall side 8 0 -1.5 8 2.5 1.5\n"
    "portal hall corridor -1.5 0 8 1.5 2.5 8\n"
    "portal corridor store -2 0 20 2 3 20\n"
    "block hall slab -6 0 4 -3 3 5 tex=s grid=1 carvable\n"
    "light 0 3.5 0 radius 12 255 230 200\n";

// 18 x 19 separate box rooms of three textures each: 1,026 chunks.
std::string thousand_chunks() {
    std::string text = "texture a \"a.tga\" ; texture b \"b.tga\" ; texture c \"c.tga\"\n";
    for (int i = 0; i < 18; ++i) {
        for (int j = 0; j < 19; ++j) {
            // Rooms are 8 units wide on a pitch of 10, so a gap of 2 keeps them apart: r0_0 covers
            // x from -90 to -82 and r1_0 begins at -80.
            float x = -90.0f + 10.0f * static_cast<float>(i), z = -10.0f + 10.0f * static_cast<float>(j);
            text += "room r" + std::to_string(i) + "_" + std::to_string(j) + " " + std::to_string(x) + " 0 " +
                    std::to_string(z) + " " + std::to_string(x + 8) + " 4 " + std::to_string(z + 8) +
                    " walls=a floor=b ceiling=c\n";
        }
    }
    return text;
}

bool load(const std::string& text) {
    // Static, so the memory the stream is opened on outlives this call.
    static std::vector<uint8_t> bytes;
    std::string error;
    // Both frame benchmarks share the one global level. The fast geometry is freed while the solid
    // still exists, and resetting Level_state then leaves no pointer to the freed solid.
    if (Level_state.static_solid != nullptr) {
        fast_geometry_free();
        g_solid_free(Level_state.static_solid);
        Level_state = level_state{};
    }
    if (!kit_level_compile(text, &bytes, &error)) return false;
    stream_reader s;
    stream_open_memory(&s, bytes.data(), static_cast<int32_t>(bytes.size()), "bench.zql");
    // Success needs both a zero result from the loader and the fast geometry, since the latter is
    // what the frame loop draws and counts.
    return level_file_load(&s) == 0 && Fast_geometry_loaded;
}

void frame_loop(benchmark::State& state, const std::string& level) {
    if (!device_up() || !load(level)) {
        state.SkipWithError("no GL device or level");
        return;
    }
    matrix3 orient;
    matrix_identity(&orient);
    // Inside the demo level's hall, which covers -8 to 8 in x and z.
    vector3 eye = {0.0f, 1.6f, -6.0f};
    int32_t chunks = 0;
    for (int32_t m = 0; m < fast_geometry_mesh_count(); ++m) chunks += fast_geometry_mesh(m)->chunk_count;
    for (auto _ : state) {
        gr_d3d_begin_scene();
        gr_setup_3d(&orient, &eye, 90.0f, true, 1, false, false);
        benchmark::DoNotOptimize(fast_renderer_draw(0));
        gr_d3d_end_scene();
    }
    state.counters["chunks"] = chunks;
    state.counters["triangles"] = Render_triangle_counts[RENDER_TRIANGLES_STATIC_LEVEL];
}

void BM_fast_renderer_frame_demo(benchmark::State& state) { frame_loop(state, Demo_like); }
BENCHMARK(BM_fast_renderer_frame_demo)->Unit(benchmark::kMicrosecond);

void BM_fast_renderer_frame_1000_chunks(benchmark::State& state) { frame_loop(state, thousand_chunks()); }
BENCHMARK(BM_fast_renderer_frame_1000_chunks)->Unit(benchmark::kMicrosecond);

// A decal at the middle of a wall of n x n quads.
void BM_decal_create(benchmark::State& state) {
    // The wall stays 16 units square whatever the argument, so more cells mean smaller quads: 4
    // cells give 16 faces 4 units wide, and 64 give 4,096 faces 0.25 wide.
    const int cells = static_cast<int>(state.range(0));
    g_solid* solid = g_solid_alloc();
    const vector3 lo = {-9, -9, -1}, hi = {9, 9, 9};
    g_room* room = g_room_alloc_box(solid, &lo, &hi);
    kit_solid_grid_wall(solid, room, 2, 8.0f, {-8, -8, 8}, {8, 8, 8}, cells, cells, {0, 0, 0});
    g_room_build_bbox_tree(room);
    decal_init();
    decal_info info;
    decal_info_init(&info);
    // Just in front of the wall at z = 8, and off the grid lines in x and y, which pass through 0
    // at every cell count used.
    info.pos = {0.3f, 0.2f, 7.9f};
    info.extents = {1.5f, 1.5f, 1.0f};
    info.bitmap = 1;
    info.room = room;
    int32_t polygons = 0;
    for (auto _ : state) {
        decal* d = decal_create(&info);
        // Read while the decal is still alive. Freeing it on each pass lets the next creation
        // start from the same state and keeps decals from piling up.
        polygons = decal_poly_in_use();
        if (d != nullptr) decal_free(d);
    }
    state.counters["faces"] = cells * cells;
    state.counters["polygons"] = polygons;
    // The decal code is shut down before the solid goes, because the decals were created in one of
    // its rooms.
    decal_shutdown();
    g_solid_free(solid);
}
BENCHMARK(BM_decal_create)->Arg(4)->Arg(16)->Arg(64);

}  // namespace
