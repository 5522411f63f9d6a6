// Models and animation: reading meshes from memory (buffers included), finding a cached mesh by
// name, sampling animation keys, block allocation that has to evict, posing and advancing
// character instances, keyframe tracks and polygon clipping.
// Run with SDL_VIDEODRIVER=offscreen where there is no display.
#include <benchmark/benchmark.h>

#include "bench/bench_device.h"
#include "core/file_index.h"
#include "core/file_system.h"
#include "core/memory.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "models/animation.h"
#include "models/character.h"
#include "models/keyframe.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "world/poly_clip.h"
#include "models/static_mesh.h"
#include "platform/os/os_file.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/mesh_writer.h"
#include "tools/kit/peg_writer.h"
#include "graphics/bitmap.h"

#include <SDL.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Builds its own inputs and times engine calls on them: the kit makes meshes, animations and a
// texture package in memory, and a scratch folder, whose path is kept here, serves the code that
// finds files by name. Benchmarks that need the renderer or the file index call device_up first,
// which fills this path once for the run. The path ends in a slash so that add_file can append a
// bare name. Arena 2 is emptied between parses, so data that must outlive a benchmark sits in
// arena 1 or in statics.
std::string Bench_folder;

// Runs at process exit, where an exception could not be caught, so it takes the overload that
// reports file errors through a code instead of throwing.
void remove_bench_folder()
{
    std::error_code ignored;
    std::filesystem::remove_all(Bench_folder, ignored);
}

// Writes the file before entering it in the index, with folder and name passed apart. Needs
// device_up to have set the folder and started the index.
void add_file(const std::string& name, const std::vector<uint8_t>& bytes)
{
    kit_write_file(Bench_folder + name, bytes);
    fileindex_add_file(Bench_folder.c_str(), name.c_str(), false);
}

// A scratch game folder and one device for the whole run, made as the platform start makes it.
bool device_up()
{
    // The initialiser runs on the first call and its result is kept, so a failure is final for the
    // run: later callers get false again without another attempt.
    static bool up = [] {
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/zq2_bench_models_XXXXXX";
        if (!mkdtemp(pattern))
            return false;
        Bench_folder = std::string(pattern) + "/";
        // Registered once the path is set, since the handler reads it, and before the steps that
        // can still fail, so the folder goes away in those cases too. Handlers registered this
        // late run before Bench_folder is destroyed.
        std::atexit(remove_bench_folder);
        if (chdir(Bench_folder.c_str()) != 0)
            return false;
        fs_set_program_folder(Bench_folder.c_str());
        fileindex_init();
        packfile_table_init();
        osfile_reset_slots();
        // Zero-byte tables, added after fileindex_init because add_file enters them in the index.
        for (const char* name : {"high_res_hud.tbl", "level_far_clip.tbl", "environment_mapping.tbl"})
            add_file(name, {});
        mem_heaps_init();
        k3d_cache_init();
        return bench_open_device();
    }();
    return up;
}

// Turns the kit's mesh text into the bytes of a mesh file, so the parser can be fed straight from
// memory. A compile error is reported on stderr.
std::vector<uint8_t> compiled_mesh(const std::string& text)
{
    kit_mesh mesh;
    std::string error;
    if (!kit_mesh_compile(text, &mesh, &error))
        std::fprintf(stderr, "models bench: %s\n", error.c_str());
    return kit_mesh_bytes(mesh);
}

// About 5,000 triangles in the first of three LODs.
const std::vector<uint8_t>& static_mesh_file()
{
    // Compiled on first use and then kept, so the reference handed out stays valid for the rest of
    // the run.
    static const std::vector<uint8_t> bytes =
        compiled_mesh("lods 3 10 30 inf\npart sphere rock.tga - 0 0 0 1 70\n");
    return bytes;
}

// A humanoid: a file per level of detail, fewer segments each.
const std::vector<std::vector<uint8_t>>& character_files()
{
    static const std::vector<std::vector<uint8_t>> files = [] {
        std::vector<std::vector<uint8_t>> out;
        // The position in the list is the level of detail: 32 segments is level 0, 4 is level 3.
        // Bones and parts are the same in each file; the box takes no segment count, so it does
        // not get coarser.
        for (int segments : {32, 16, 8, 4}) {
            std::string s = std::to_string(segments);
            out.push_back(compiled_mesh("kind character\n"
                                        "bone pelvis - 0 1 0\nbone spine pelvis 0 1.3 0\nbone head spine 0 1.7 0\n"
                                        "bone arm_l spine 0.3 1.4 0\nbone arm_r spine -0.3 1.4 0\n"
                                        "bone leg_l pelvis 0.15 0.5 0\nbone leg_r pelvis -0.15 0.5 0\n"
                                        "part box body.tga spine 0 1.3 0 0.2 0.3 0.12\n"
                                        "part sphere head.tga head 0 1.75 0 0.13 " + s + "\n"
                                        "part cylinder body.tga arm_l 0.3 1.2 0 0.05 0.6 " + s + "\n"
                                        "part cylinder body.tga arm_r -0.3 1.2 0 0.05 0.6 " + s + "\n"
                                        "part cylinder legs.tga leg_l 0.15 0.5 0 0.07 0.9 " + s + "\n"
                                        "part cylinder legs.tga leg_r -0.15 0.5 0 0.07 0.9 " + s + "\n"));
        }
        return out;
    }();
    return files;
}

// The callbacks are dealt with while the arena's contents are still in place; the reset then gives
// that memory up. Meshes parsed into arena 2 must not be used afterwards.
void release_level_meshes()
{
    mem_release_arena_callbacks(MEM_TYPE_ARENA_2);
    mem_arena_reset(&Mem_arena_2);
}

void BM_mesh_parse(benchmark::State& state)
{
    if (!device_up()) {
        state.SkipWithError("no GL device");
        return;
    }
    const std::vector<uint8_t>& bytes = static_mesh_file();
    for (auto _ : state) {
        k3d_mesh mesh{};
        benchmark::DoNotOptimize(
            k3d_parse("rock", &mesh, nullptr, MEM_TYPE_ARENA_2, bytes.data(), static_cast<int32_t>(bytes.size())));
        // Emptying the arena is kept out of the timing, but it has to happen on each pass, or the
        // parsed meshes would pile up in arena 2 until it ran out.
        state.PauseTiming();
        release_level_meshes();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_mesh_parse)->Unit(benchmark::kMicrosecond);

void BM_mesh_parse_character(benchmark::State& state)
{
    if (!device_up()) {
        state.SkipWithError("no GL device");
        return;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        // A fresh base for each pass, because the four parses below build it up together and must
        // not start from the last pass's bones or level count.
        base_character base{};
        std::snprintf(base.name, sizeof base.name, "walker");
        k3d_mesh meshes[4]{};
        for (int i = 0; i < 4; ++i) {
            const std::vector<uint8_t>& file = character_files()[static_cast<size_t>(i)];
            benchmark::DoNotOptimize(
                k3d_parse("walker", &meshes[i], &base, MEM_TYPE_ARENA_2, file.data(), static_cast<int32_t>(file.size())));
            // Raised after each parse, so file i is read while the base counts i levels: the
            // 8-segment file, i = 2, is parsed with lod_count at 2.
            base.lod_count = i + 1;
            // Summed file by file because the four sizes differ; the total already covers all
            // passes and needs no multiplying by iterations.
            bytes += static_cast<int64_t>(file.size());
        }
        state.PauseTiming();
        release_level_meshes();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_mesh_parse_character)->Unit(benchmark::kMicrosecond);

// The last of n loaded meshes: the longest walk of the loaded ring.
void BM_mesh_cache_lookup(benchmark::State& state)
{
    if (!device_up()) {
        state.SkipWithError("no GL device");
        return;
    }
    int n = static_cast<int>(state.range(0));
    // The library may call this function several times while it settles on an iteration count, so
    // it first clears what other runs loaded. The meshes are released before the arena that holds
    // them is reset.
    k3d_release_non_persistent();
    release_level_meshes();
    std::vector<uint8_t> small = compiled_mesh("part box b.tga - 0 0 0 1 1 1\n");
    std::string last;
    for (int i = 0; i < n; ++i) {
        last = "prop" + std::to_string(i) + ".zqm";
        add_file(last, small);
        k3d_load(last.c_str(), MEM_TYPE_ARENA_2, nullptr, 0, 0);
    }
    // Asks in another case and with another extension: with n = 100 the file loaded was prop99.zqm
    // and the name wanted is PROP99.k3d. This finds the cached mesh only as long as the name match
    // ignores both.
    std::string wanted = "PROP" + std::to_string(n - 1) + ".k3d";
    for (auto _ : state)
        benchmark::DoNotOptimize(k3d_load(wanted.c_str(), MEM_TYPE_ARENA_2, nullptr, 0, 0));
    k3d_release_non_persistent();
    release_level_meshes();
}
BENCHMARK(BM_mesh_cache_lookup)->Arg(100)->Arg(768);

// Makes 24 tracks with a key every 160 ticks. The end tick lies one step past the last key: 2 keys
// sit at 0 and 160, and the end is 320. Returns null if the animation is refused.
animation* sampled_animation(int keys)
{
    // Keeps the file bytes alive after the return, since the attach call gets a bare pointer to
    // them. Growing the outer vector moves the inner ones without moving their bytes, so earlier
    // pointers stay good.
    static std::vector<std::vector<uint8_t>> images;
    kit_anim a;
    a.end_tick = keys * 160;
    a.tracks.resize(24);
    for (kit_anim_track& t : a.tracks)
        for (int k = 0; k < keys; ++k) {
            t.rotations.emplace_back(k * 160, kit_axis_turn(1, 0.01f * static_cast<float>(k)));
            t.translations.emplace_back(k * 160, vector3{0.0f, 0.01f * static_cast<float>(k), 0.0f});
        }
    images.push_back(kit_anim_bytes(a));
    std::string name = "sample" + std::to_string(keys) + ".mvf";
    anim_register(name.c_str());
    return anim_attach_buffer(name.c_str(), images.back().data(), static_cast<int32_t>(images.back().size()), 1);
}

// One bone's rotation and translation at ticks that move through the animation.
void BM_anim_sample(benchmark::State& state)
{
    int keys = static_cast<int>(state.range(0));
    animation* a = sampled_animation(keys);
    if (!a) {
        state.SkipWithError("animation refused");
        return;
    }
    int32_t length = keys * 160, tick = 0;
    quat q{};
    vector3 v{};
    for (auto _ : state) {
        // 97 shares no factor with the length, so the ticks reach each value below it before
        // repeating. With 2 keys they run 97, 194, 291, 68; ticks such as 291 fall beyond the last
        // key at 160.
        tick = (tick + 97) % length;
        anim_sample_rotation(a, &q, 5, tick);
        anim_sample_translation(a, &v, 5, tick);
        benchmark::DoNotOptimize(q);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_anim_sample)->Arg(2)->Arg(32)->Arg(512);

// Eight records of 600 KB take turns in a 2 MB pool: every allocation evicts the oldest.
void BM_anim_mem_alloc(benchmark::State& state)
{
    // 614,400 bytes: three blocks take 1,843,200 of the pool's 2,097,152, and a fourth does not
    // fit. With eight records in turn, one has normally been evicted well before it comes round
    // again.
    constexpr int32_t SIZE = 600 * 1024;
    animation* records[8];
    for (int i = 0; i < 8; ++i) {
        std::string name = "evict" + std::to_string(i) + ".mvf";
        records[i] = anim_register(name.c_str());
    }
    int32_t clock = 0, next = 0;
    for (auto _ : state) {
        animation* a = records[next];
        next = (next + 1) % 8;
        // A record that still holds its block gives it back first, or the new pointer would
        // overwrite the only one kept here. This relies on eviction clearing the flag.
        if (a->flags & ANIM_LOADED)
            anim_mem_free(a);
        a->size = SIZE;
        a->data = anim_mem_alloc(SIZE);
        a->flags |= ANIM_LOADED;
        // Rises by one per allocation, so no two stamps given in a run are equal and the order of
        // age is clear.
        a->last_use = ++clock;
        benchmark::DoNotOptimize(a->data);
    }
    // Hands back the blocks that were not evicted, so the next run, whose clock starts at zero
    // again, does not meet old stamps in the pool.
    for (animation* a : records)
        if (a->flags & ANIM_LOADED)
            anim_mem_free(a);
}
BENCHMARK(BM_anim_mem_alloc);

// A state animation of 24 bone tracks with 32 keys each, registered under the name.
animation* state_animation(const std::string& name, float turn)
{
    static std::vector<std::vector<uint8_t>> images;
    kit_anim a;
    a.end_tick = 32 * 160;
    a.tracks.resize(24);
    for (kit_anim_track& t : a.tracks)
        for (int k = 0; k < 32; ++k) {
            // The axis changes from key to key, 0, 1, 2 and round again, while the angle grows, so
            // neighbouring keys differ in more than the size of one turn.
            t.rotations.emplace_back(k * 160, kit_axis_turn(k % 3, turn * static_cast<float>(k)));
            t.translations.emplace_back(k * 160, vector3{0.0f, 0.1f, 0.01f * static_cast<float>(k)});
        }
    images.push_back(kit_anim_bytes(a));
    anim_register(name.c_str());
    animation* r = anim_attach_buffer(name.c_str(), images.back().data(), static_cast<int32_t>(images.back().size()), 1);
    if (r)
        r->flags |= ANIM_STATE;
    return r;
}

// A base character of 24 bones: a spine of 8 with two limbs of 8.
base_character* bench_character()
{
    // Static because the base keeps a pointer to the bones and the instances made from it share
    // both.
    static k3d_bone bones[24];
    static base_character base{};
    static bool made = [] {
        static bool started = (character_init(), true);
        (void)started;
        for (int i = 0; i < 24; ++i) {
            std::snprintf(bones[i].name, sizeof bones[i].name, "b%d", i);
            transform_identity(&bones[i].rest);
            // Bone 0 is the root, 8 and 16 hang from spine bone 4, and the others follow the bone
            // before them: 7 has parent 6, 9 has parent 8. A parent's index is thus lower than its
            // child's, so going in index order meets parents first.
            bones[i].parent = i == 0 ? -1 : i == 8 || i == 16 ? 4 : i - 1;
        }
        base.bone_count = 24;
        base.bones = bones;
        base.anim_scale = 1.0f;
        // The base is filled by hand and no file is read for it, so the loaded flag has to be set
        // here as well.
        base.flags = BASE_CHARACTER_LOADED;
        return true;
    }();
    (void)made;
    return &base;
}

// Up to six state channels of equal weight, ticks spread through the animations.
character_instance* bench_instance(int channels)
{
    // Made on the first call and shared by later ones. The size so far gives both name and turn,
    // from pose0.mvf at 0.01 to pose5.mvf at 0.06, and six entries limit channels to six.
    static std::vector<animation*> anims;
    while (static_cast<int>(anims.size()) < 6)
        anims.push_back(state_animation("pose" + std::to_string(anims.size()) + ".mvf",
                                        0.01f * static_cast<float>(anims.size() + 1)));
    character_instance* ci = character_instance_alloc(bench_character());
    if (!ci || !anims[0])
        return ci;
    for (int c = 0; c < channels; ++c) {
        ci->channels[c] = {anim_index(anims[static_cast<size_t>(c)]), 100 * c + 50, 1.0f, 0};
        // The channel was written directly, so its reference to the animation is taken by hand,
        // one per channel.
        anim_add_ref(anims[static_cast<size_t>(c)]);
    }
    ci->channel_count = channels;
    return ci;
}

// Every bone of a 24-bone character posed once: what a draw costs per new pose stamp.
void BM_character_pose(benchmark::State& state)
{
    character_instance* ci = bench_instance(static_cast<int>(state.range(0)));
    if (!ci) {
        state.SkipWithError("no instance");
        return;
    }
    // Lists the bones in index order, which puts each parent ahead of its children.
    int32_t list[24];
    for (int i = 0; i < 24; ++i)
        list[i] = i;
    for (auto _ : state) {
        // A new stamp makes the old pose out of date; without it the call could take the bones as
        // already posed and measure next to nothing.
        ++ci->pose_stamp;
        character_instance_pose(24, list, ci);
        benchmark::DoNotOptimize(ci->posed[23]);
    }
    character_instance_free(ci);
}
BENCHMARK(BM_character_pose)->Arg(1)->Arg(3)->Arg(6);

// One frame's advance of 128 instances, each with two states sharing the phase.
void BM_process_anims(benchmark::State& state)
{
    std::vector<character_instance*> all;
    for (int i = 0; i < CHARACTER_INSTANCES; ++i)
        if (character_instance* ci = bench_instance(2))
            all.push_back(ci);
    // Needs the whole pool, so it also depends on other benchmarks having freed their instances.
    // With fewer, the item count below would be wrong.
    if (all.size() != CHARACTER_INSTANCES) {
        state.SkipWithError("instance pool");
        return;
    }
    for (auto _ : state)
        for (character_instance* ci : all)
            character_instance_process_anims(ci, 1.0f / 60);
    for (character_instance* ci : all)
        character_instance_free(ci);
    // One item is one instance advanced by one frame, so the rate does not depend on the pool
    // size.
    state.SetItemsProcessed(state.iterations() * CHARACTER_INSTANCES);
}
BENCHMARK(BM_process_anims);

// A 64-key mover track: position and orientation at times that walk through it.
void BM_keyframe_eval(benchmark::State& state)
{
    static keyframe_position_key positions[64];
    static keyframe_rotation_key rotations[64];
    for (int i = 0; i < 64; ++i) {
        float f = static_cast<float>(i);
        // The two further points lie 0.3 to either side of the key along x. Key 10 has time 1000,
        // position (10, 5, -10) and the points (9.7, 5, -10) and (10.3, 5, -10).
        positions[i] = {i * 100, {f, f * 0.5f, -f}, {f - 0.3f, f * 0.5f, -f}, {f + 0.3f, f * 0.5f, -f}};
        quat q = kit_axis_turn(1, 0.1f * f);
        // Components are stored as 16-bit integers with 16383 for 1.0; the cast drops the
        // fraction, so 0.5 becomes 8191.
        rotations[i] = {i * 100, {static_cast<int16_t>(q.x * 16383), static_cast<int16_t>(q.y * 16383),
                                  static_cast<int16_t>(q.z * 16383), static_cast<int16_t>(q.w * 16383)}, 30, 30};
    }
    keyframe_track track{64, 64, positions, rotations};
    int32_t t = 0;
    vector3 p;
    matrix3 m;
    for (auto _ : state) {
        // The last key is at 63 * 100 = 6300, so the time stays below it and falls between two
        // keys or on one. 37 shares no factor with 6300, so all the times are visited before any
        // repeats.
        t = (t + 37) % 6300;
        keyframe_eval_position(&track, &p, t);
        keyframe_eval_rotation(&track, &m, t);
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_keyframe_eval);

// A 31-vertex polygon through six planes, each shaving some of it.
void BM_poly_clip(benchmark::State& state)
{
    vector3 polygon[31];
    for (int i = 0; i < 31; ++i) {
        float a = 2 * 3.14159265f * static_cast<float>(i) / 31;
        polygon[i] = {std::cos(a), std::sin(a), 0};
    }
    plane planes[6];
    for (int i = 0; i < 6; ++i) {
        float a = 2 * 3.14159265f * static_cast<float>(i) / 6;
        // Each plane stands 0.9 from the centre of a circle of radius 1, so it separates the
        // vertices within about 26 degrees of its normal. For plane 0 these are vertices 29, 30,
        // 0, 1 and 2. The normals are 60 degrees apart, so the six pieces do not overlap.
        planes[i] = {{std::cos(a), std::sin(a), 0}, -0.9f};
    }
    // Larger than the input because a cut can add a vertex to a convex polygon: 31 could become 37
    // after six planes.
    vector3 out[POLY_CLIP_MAX_VERTICES];
    for (auto _ : state)
        benchmark::DoNotOptimize(poly_clip_planes(31, polygon, out, planes, 6));
}
BENCHMARK(BM_poly_clip);

// Skinning n vertices of four weights each into a discard-locked buffer, as every character
// draw does; counted in vertex-weight updates (four per vertex).
void BM_character_skin(benchmark::State& state)
{
    if (!device_up()) {
        state.SkipWithError("no GL device");
        return;
    }
    // No channels are needed, as the skin matrices are written by hand below and nothing is posed.
    character_instance* ci = bench_instance(0);
    if (ci == nullptr) {
        state.SkipWithError("no instance");
        return;
    }
    const int32_t n = static_cast<int32_t>(state.range(0));
    std::vector<vector3> positions(static_cast<size_t>(n)), normals(static_cast<size_t>(n), vector3{0, 1, 0});
    std::vector<k3d_vertex_weights> weights(static_cast<size_t>(n));
    std::vector<float> uv(static_cast<size_t>(n) * 2, 0.5f);
    for (int32_t i = 0; i < n; ++i) {
        positions[static_cast<size_t>(i)] = {0.001f * static_cast<float>(i), 1.0f, 0.0f};
        for (int k = 0; k < 4; ++k) {
            // Steps of 5 give a vertex four different bones: vertex 0 uses 0, 5, 10 and 15, vertex
            // 20 uses 20, 1, 6 and 11. The four weights of 0.25 add up to 1.
            weights[static_cast<size_t>(i)].bone[k] = static_cast<uint8_t>((i + k * 5) % 24);
            weights[static_cast<size_t>(i)].weight[k] = 0.25f;
        }
    }
    for (int b = 0; b < 24; ++b)
        ci->skin[b] = matrix43{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0.01f * static_cast<float>(b), 0}};
    // Zeroed, so it has no batches and no index buffer, and the call has only vertices to work on.
    k3d_geometry g{};
    g.vertex_count = n;
    g.positions = positions.data();
    g.normals = normals.data();
    g.weights = weights.data();
    g.uv = uv.data();
    // 32 bytes per vertex follow from the format: 12 for the position, 12 for the normal and 8 for
    // one pair of texture coordinates. 500 vertices take 16,000 bytes.
    if (gr_d3d_vb_create(n * 32, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1,
                         false, &g.vertex_buffer) != D3D_OK) {
        state.SkipWithError("vertex buffer");
        return;
    }
    vector3 at{0, 0, 50};
    matrix3 orient;
    matrix_identity(&orient);
    for (auto _ : state)
        benchmark::DoNotOptimize(character_skin_vertices(ci, &g, false, &at, &orient));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n * 4);
    gr_d3d_vb_release(g.vertex_buffer);
    character_instance_free(ci);
}
BENCHMARK(BM_character_skin)->Arg(500)->Arg(2000)->Arg(8000);

// The CPU side of one static mesh draw through the queue: about 5,000 triangles in one batch.
void BM_static_mesh_draw(benchmark::State& state)
{
    if (!device_up()) {
        state.SkipWithError("no GL device");
        return;
    }
    static k3d_mesh mesh{};
    // Parsed once into arena 1, because the mesh is kept across calls of this function and
    // release_level_meshes resets arena 2 under the other benchmarks.
    static bool parsed = k3d_parse("rock", &mesh, nullptr, MEM_TYPE_ARENA_1, static_mesh_file().data(),
                                   static_cast<int32_t>(static_mesh_file().size()));
    if (!parsed) {
        state.SkipWithError("mesh");
        return;
    }
    // The view globals are set by hand, with the camera at the origin. The mesh then stands 5
    // away, under the 10 that its text gives for the first level of detail, so the densest level
    // is meant to be drawn.
    gr_view.camera_copy = {0, 0, 0};
    gr_view.x_scale = gr_view.z_scale = 1.0f;
    mesh_render_params params;
    mesh_render_params_init(&params);
    params.flags = MESH_RENDER_LIGHT_RIG;
    matrix3 orient;
    matrix_identity(&orient);
    vector3 at{0, 0, 5};
    // The scene is opened and closed around the loop, so its cost stays out of the per-draw time.
    gr_d3d_begin_scene();
    for (auto _ : state) {
        mesh_queue_begin();
        k3d_queue_render(&mesh, &at, &orient, &params, -1);
        mesh_queue_draw();
    }
    gr_d3d_end_scene();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_static_mesh_draw)->Unit(benchmark::kMicrosecond);

// A half-transparent texture from a package, marked for depth-sorted drawing.
int32_t translucent_bitmap()
{
    static const int32_t bm = [] {
        const std::string kbm = "#Start\r\n#End\r\n";
        // The table has no entries between its markers and is put in the index ahead of bm_init,
        // so that it is there to be found.
        add_file("kbm.tbl", std::vector<uint8_t>(kbm.begin(), kbm.end()));
        bm_init();
        // 16 x 16 pixels of four bytes, all 128, which makes the alpha about half of 255.
        std::vector<uint8_t> px(16 * 16 * 4, 128);
        std::vector<uint8_t> peg;
        std::string error;
        if (!kit_peg({kit_peg_image_32("glass.tga", 16, 16, px)}, &peg, &error))
            return -1;
        add_file("glass.peg", peg);
        peg_load("glass.peg", nullptr, 0, -1, 0, MEM_TYPE_ARENA_1);
        int32_t found = bm_find("glass.tga");
        bm_set_translucent(found, true);
        // Reads the mark back, so a texture that was not found or not marked gives -1 and the
        // benchmark is skipped instead of timing an unsorted draw.
        return bm_is_translucent(found) ? found : -1;
    }();
    return bm;
}

// A character right in front of the camera with one translucent batch of n triangles (a strip
// over n + 2 vertices): each draw skins the vertices and writes the triangles farthest first.
// Counted in triangles sorted; the skinning alone is BM_character_skin's.
void BM_triangle_sort(benchmark::State& state)
{
    if (!device_up()) {
        state.SkipWithError("no GL device");
        return;
    }
    const int32_t texture = translucent_bitmap();
    character_instance* ci = bench_instance(0);
    if (texture < 0 || ci == nullptr) {
        state.SkipWithError("no translucent bitmap or instance");
        return;
    }
    // Triangle t uses vertices t, t + 1 and t + 2, hence two more vertices than triangles. The
    // indices are 16 bits wide, so the highest vertex number, 10,001 here, must stay within
    // 65,535.
    const int32_t triangles = static_cast<int32_t>(state.range(0)), n = triangles + 2;
    std::vector<vector3> positions(static_cast<size_t>(n)), normals(static_cast<size_t>(n), vector3{0, 0, -1});
    std::vector<k3d_vertex_weights> weights(static_cast<size_t>(n));
    std::vector<float> uv(static_cast<size_t>(n) * 2, 0.5f);
    // A zigzag strip winding back and forth across the view, so that depth order is no file order.
    for (int32_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        positions[static_cast<size_t>(i)] = {std::sin(t * 40.0f), static_cast<float>(i % 2), 1.0f + std::cos(t * 23.0f)};
        weights[static_cast<size_t>(i)].bone[0] = 0;
        weights[static_cast<size_t>(i)].weight[0] = 1.0f;
    }
    std::vector<k3d_triangle> tris(static_cast<size_t>(triangles));
    for (int32_t t = 0; t < triangles; ++t)
        tris[static_cast<size_t>(t)] = {{t, t + 1, t + 2}, {0, 1, 0}, {0, 0, 1}};
    // Identity matrices leave the vertices where they are, which lets the depth check below work
    // from the source positions.
    for (int b = 0; b < 24; ++b)
        ci->skin[b] = matrix43{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}};
    k3d_batch batch{};
    // An index into the geometry's texture list, not a bitmap number: entry 0 holds the
    // translucent bitmap.
    batch.texture = 0;
    batch.triangle_count = triangles;
    batch.triangles = tris.data();
    // The last vertex is inclusive, and the first is left at 0 by the zeroed batch.
    batch.last_vertex = n - 1;
    int32_t textures[1] = {texture};
    k3d_geometry g{};
    g.vertex_count = n;
    g.positions = positions.data();
    g.normals = normals.data();
    g.weights = weights.data();
    g.uv = uv.data();
    g.batch_count = 1;
    g.batches = &batch;
    g.texture_count = 1;
    g.textures = textures;
    // An index buffer is needed as well here, since the sorted triangles are written to it: three
    // 2-byte indices each, 60,000 bytes for 10,000 triangles.
    if (gr_d3d_vb_create(n * 32, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1,
                         false, &g.vertex_buffer) != D3D_OK ||
        gr_d3d_ib_create(triangles * 6, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, D3DFMT_INDEX16, true,
                         &g.index_buffer) != D3D_OK) {
        state.SkipWithError("buffers");
        return;
    }
    gr_view.camera_copy = {0, 0, 0};
    vector3 at{0, 0, 2};   // squared distance 4: sorted
    matrix3 orient;
    matrix_identity(&orient);
    // The first triangle written must be the farthest one, else nothing here is sorting.
    character_skin_vertices(ci, &g, false, &at, &orient);
    uint8_t* ip = nullptr;
    // Stays -1 if the lock fails, which matches no triangle, so the check below then skips the
    // run.
    int32_t first = -1;
    if (gr_d3d_ib_lock(g.index_buffer, 0, 0, &ip, 0) == D3D_OK && ip != nullptr) {
        // The first corner of triangle t is vertex t, so the first index in the buffer is also the
        // number of the triangle written first.
        first = reinterpret_cast<const uint16_t*>(ip)[0];
        gr_d3d_ib_unlock(g.index_buffer);
    }
    // Squared distance from the camera to the triangle's centre. c is the sum of three corners, so
    // the offset of 2 in z counts three times, as 6, and the division by 9 undoes the factor of 3
    // squared. Corners all at (0, 0, 2) give 12 * 12 / 9 = 16, a distance of 4.
    auto depth = [&](int32_t t) {
        vector3 c{0, 0, 0};
        for (int k = 0; k < 3; ++k)
            vector_add_in_place(&c, &positions[static_cast<size_t>(t + k)]);
        return (c.x * c.x + c.y * c.y + (c.z + 6.0f) * (c.z + 6.0f)) / 9.0f;
    };
    int32_t farthest = 0;
    // The strict comparison keeps the lowest-numbered triangle when depths are equal.
    for (int32_t t = 1; t < triangles; ++t)
        if (depth(t) > depth(farthest))
            farthest = t;
    if (first != farthest) {
        state.SkipWithError("the translucent batch was not sorted");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(character_skin_vertices(ci, &g, false, &at, &orient));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * triangles);
    gr_d3d_vb_release(g.vertex_buffer);
    gr_d3d_ib_release(g.index_buffer);
    character_instance_free(ci);
}
BENCHMARK(BM_triangle_sort)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
