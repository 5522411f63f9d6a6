// The sprite batch on an offscreen device: 10,000 quads in one begin; 200 bitmaps of 50 quads
// each, begun in turn (a record continues only the one before it, so every begin opens one and
// the full queue draws every 250); and quads added until the batch has no room (the room test
// on every add, the refused ones included).
// Then particles: 800 emitters of 5 live particles each updated and drawn, 50 emitters of 200
// arena particles, a compaction of the static store with 800 emitters in use, and the frame of
// 256 effect objects of 4 emitters and 8-point curves each.
// Run with SDL_VIDEODRIVER=offscreen where there is no display.
#include <benchmark/benchmark.h>

#include "bench/bench_device.h"
#include "core/file_index.h"
#include "core/file_system.h"
#include "core/matrix.h"
#include "core/memory.h"
#include "core/timer.h"
#include "effects/effect_object.h"
#include "effects/effect_pool.h"
#include "effects/particles.h"
#include "graphics/sprite_batch.h"
#include "objects/object.h"
#include "objects/object_pool.h"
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
        if (!bench_open_device()) return false;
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

// An effect file of `emitters` emitter records of the capacity, each spawning `rate` a second for
// the whole pass, and `textures` textures with curves of `points` points.
struct bench_file {
    vfx_data data{};
    std::vector<vfx_texture> textures;
    std::vector<vfx_emitter> emitters;
    std::vector<vfx_curve_point> curve;
    vector3 position{0, 0, 0};
    quat rotation{1, 0, 0, 0};
    vfx_curve_point rate{0.0f, 0.0f}, speed{0.0f, 2.0f};

    bench_file(int32_t emitter_count, int32_t capacity, float spawn_rate, int32_t texture_count, int32_t points)
    {
        for (int32_t i = 0; i < points; ++i) curve.push_back({static_cast<float>(i) / static_cast<float>(points), 0.5f + 0.05f * i});
        rate.value = spawn_rate;
        textures.resize(static_cast<size_t>(texture_count));
        for (vfx_texture& t : textures) {
            t.bitmap = Bitmaps.empty() ? -1 : Bitmaps[2];
            t.blend_flags = 2;
            t.intensity = {points, curve.data()};
            t.alpha = {points, curve.data()};
        }
        emitters.resize(static_cast<size_t>(emitter_count));
        for (vfx_emitter& e : emitters) {
            e.capacity = capacity;
            e.life = 1.0e6f;  // they live on: the live count stays what the warm-up made it
            e.size = 0.05f;
            e.size_fade_out = e.alpha_fade_out = 1.0f;
            e.spread = 0.9f;
            e.direction_cone = 0.5f;
            e.flags = 1;
            e.position = {1, &position};
            e.rotation = {1, &rotation};
            e.spawn_rate = {1, &rate};
            e.speed = points > 1 ? vfx_curve{points, curve.data()} : vfx_curve{1, &speed};
        }
        data.duration = 1.0f;
        data.texture_count = texture_count;
        data.textures = textures.data();
        data.emitter_count = emitter_count;
        data.emitters = emitters.data();
    }
};

// Fills each emitter to its capacity with one update of a huge step.
void fill(std::vector<particle_emitter*>& all, const vector3& at, const matrix3& identity)
{
    const float saved = Frametime;
    Frametime = 1000.0f;
    for (particle_emitter* e : all) particle_emitter_update(nullptr, e, &at, &identity, 0.5f);
    Frametime = saved;
}

void BM_particles_800_emitters_of_5(benchmark::State& state)
{
    if (!batch_up()) {
        state.SkipWithError("no device");
        return;
    }
    const bool draw = state.range(0) != 0;
    particle_pool_init();
    static bench_file file(1, 5, 1.0f, 1, 1);
    std::vector<particle_emitter*> all;
    for (int32_t i = 0; i < PARTICLE_EMITTER_COUNT; ++i) all.push_back(particle_emitter_create(&file.data, 0, true));
    matrix3 identity;
    matrix_identity(&identity);
    const vector3 at{0, 0, 0};
    file.rate.value = 1.0f;
    fill(all, at, identity);
    file.rate.value = 0.0f;
    Frametime = 1.0f / 60.0f;
    int64_t n = 0, quads = 0;
    for (auto _ : state) {
        for (particle_emitter* e : all) particle_emitter_update(nullptr, e, &at, &identity, 1.0f);
        if (draw) {
            for (particle_emitter* e : all) particle_emitter_draw(e, nullptr);
            quads += sprbatch_state()->vertex_count / 4;
            end_frame(++n);
        } else {
            ++n;
        }
    }
    state.SetItemsProcessed(n * PARTICLE_EMITTER_COUNT * 5);
    if (draw) state.counters["quads_per_frame"] = static_cast<double>(quads) / static_cast<double>(n);
    state.SetLabel(draw ? "particles updated and drawn" : "particles updated");
}
BENCHMARK(BM_particles_800_emitters_of_5)->Arg(0)->Arg(1);

void BM_particles_50_emitters_of_200_in_the_arena(benchmark::State& state)
{
    if (!batch_up()) {
        state.SkipWithError("no device");
        return;
    }
    // The body runs more than once: each run gives its blocks back to the level arena at the end.
    mem_arena* arena = mem_arena_of_type(MEM_TYPE_ARENA_2);
    const int32_t mark = arena->used;
    particle_pool_init();
    static bench_file file(1, 200, 1.0f, 1, 1);
    std::vector<particle_emitter*> all;
    for (int32_t i = 0; i < 50; ++i) all.push_back(particle_emitter_create(&file.data, 0, false));
    if (all.back() == nullptr) {
        state.SkipWithError("no arena particles");
        return;
    }
    matrix3 identity;
    matrix_identity(&identity);
    const vector3 at{0, 0, 0};
    fill(all, at, identity);
    Frametime = 1.0f / 60.0f;
    int64_t n = 0;
    for (auto _ : state) {
        for (particle_emitter* e : all) particle_emitter_update(nullptr, e, &at, &identity, 1.0f);
        for (particle_emitter* e : all) particle_emitter_draw(e, nullptr);
        end_frame(++n);
    }
    state.SetItemsProcessed(n * 50 * 200);
    state.SetLabel("particles updated and drawn");
    for (particle_emitter* e : all) particle_emitter_free(e);
    arena->used = mark;
}
BENCHMARK(BM_particles_50_emitters_of_200_in_the_arena);

void BM_particle_store_compaction_with_800_in_use(benchmark::State& state)
{
    particle_pool_init();
    static bench_file file(1, 5, 1.0f, 1, 1);
    for (int32_t i = 0; i < PARTICLE_EMITTER_COUNT; ++i) particle_emitter_create(&file.data, 0, true);
    for (auto _ : state) particle_store_compact();
    state.SetItemsProcessed(state.iterations() * PARTICLE_EMITTER_COUNT);
    state.SetLabel("emitters moved");
}
BENCHMARK(BM_particle_store_compaction_with_800_in_use);

void BM_effect_frame_256_effects(benchmark::State& state)
{
    mem_heaps_init();
    obj_init();
    particle_pool_init();
    vfx_pool_init();
    effect_system_reset();
    static bench_file file(4, 8, 30.0f, 4, 8);
    vfx_entry* entry = vfx_alloc(1);
    entry->data = &file.data;
    matrix3 identity;
    matrix_identity(&identity);
    const vector3 at{0, 0, 0};
    std::vector<effect_object*> effects;
    for (int32_t i = 0; i < 256; ++i) {
        effect_object* e = effect_create_from_vfx(entry, OBJ_HANDLE_NONE, nullptr, &at, &identity, 1.0f, false);
        if (e == nullptr) break;
        effect_play(e, EFFECT_MODE_LOOP);
        effects.push_back(e);
    }
    int32_t emitters = 0;
    for (effect_object* e : effects)
        for (int32_t k = 0; k < e->emitter_count; ++k) emitters += e->emitters[k] != nullptr;
    Frametime = 1.0f / 60.0f;
    for (auto _ : state)
        for (effect_object* e : effects) effect_frame(e);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(effects.size()));
    state.counters["effects"] = static_cast<double>(effects.size());
    state.counters["emitters"] = emitters;  // the pool's 800 of the 1024 asked for
    state.SetLabel("effect frames");
    // The benchmark body runs more than once: each run starts from an empty pool.
    for (effect_object* e : effects) obj_destroy(&e->head);
    vfx_free(entry);
}
BENCHMARK(BM_effect_frame_256_effects);

}  // namespace
