// Effect files (.zqe): the bytes are a level effect loaded by name through the effect pool
// (submesh buffers on an offscreen device), then every curve and track of what was accepted is
// sampled at the ends and inside the pass, as effect objects and meshes play them. Each input's
// entry and arena are released afterwards, so a refused file must leave the pool as it was.
#include "tests/fuzz/fuzz_target.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/memory.h"
#include "effects/effect_pool.h"
#include "graphics/bitmap.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/effect_writer.h"

namespace {

// Loads one effect per input into a pool that setup builds once and that lives on between inputs.
// A pass releases what is left over, restarts the bitmap manager on fresh files, loads the effect,
// samples it while its entry still exists, and releases again. The release at the start matters
// because an input that ends in a fatal error never reaches the one at the end. The seeds are
// effects built by hand plus the demo sources, compiled on the spot.
constexpr int32_t ARENA = MEM_TYPE_ARENA_2;

void setup()
{
    fuzz_offscreen_device();
    mem_heaps_init();
    vfx_pool_init();
}

void release()
{
    vfx_free_unreferenced();
    mem_release_arena_callbacks(ARENA);
    mem_arena* arena = mem_arena_of_type(ARENA);
    // The arena is reset only once more than half is used: of 1000 bytes, 500 used leaves it alone
    // and 501 resets it. Small inputs therefore share it, yet each still starts with about half of
    // it free.
    if (mem_arena_used(arena) > mem_arena_size(arena) / 2)
        mem_arena_reset(arena);
}

// The sampled values are dropped. What is tested is that the counts and pointers the loader
// accepted can be read without leaving their arrays.
void play(const vfx_data* d)
{
    // -1 and 2 lie before the start and after the end, so the samplers must also cope with
    // fractions outside the pass.
    const float fractions[] = {-1.0f, 0.0f, 0.37f, 1.0f, 2.0f};
    vector3 v;
    quat q;
    for (float f : fractions) {
        for (int32_t i = 0; i < d->texture_count; ++i) {
            const vfx_texture& t = d->textures[i];
            vfx_curve_eval_clamped(f, d->duration, t.intensity.count, t.intensity.points);
            vfx_curve_eval_clamped(f, d->duration, t.alpha.count, t.alpha.points);
        }
        for (int32_t i = 0; i < d->mesh_count; ++i) {
            const vfx_mesh& m = d->meshes[i];
            vfx_sample_vector(&v, f, m.position.count, m.position.samples);
            vfx_sample_quat(&q, f, m.rotation.count, m.rotation.samples);
            vfx_sample_vector(&v, f, m.scale.count, m.scale.samples);
        }
        for (int32_t i = 0; i < d->emitter_count; ++i) {
            const vfx_emitter& e = d->emitters[i];
            vfx_sample_vector(&v, f, e.position.count, e.position.samples);
            vfx_sample_quat(&q, f, e.rotation.count, e.rotation.samples);
            vfx_curve_eval(f, e.spawn_rate.count, e.spawn_rate.points);
            vfx_curve_eval(f, e.speed.count, e.speed.points);
        }
    }
}

void one(const uint8_t* data, size_t size)
{
    release();
    bm_shutdown();
    fuzz_reset_files();
    // Written before bm_init runs, with no rows between its markers, so each input meets the same
    // empty table.
    fuzz_put_file("kbm.tbl", fuzz_bytes("#Start\r\n#End\r\n"));
    bm_init();
    fuzz_put_file("fuzz.zqe", data, size);
    // Taken after the release and just before the load, so any difference is this load's doing.
    const int32_t before = vfx_pool_used_count();
    if (vfx_entry* e = vfx_load("fuzz.zqe", 0, 1)) {
        play(e->data);
    } else if (vfx_pool_used_count() != before) {
        std::fprintf(stderr, "fuzz effect_file: a refused file kept its pool entry\n");
        std::abort();
    }
    release();
}

void add(fuzz_corpus* out, const char* name, const kit_effect& e)
{
    out->push_back({name, kit_effect_bytes(e)});
}

void seeds(fuzz_corpus* out)
{
    kit_effect full;
    full.names = {"a.tga", "b.tga"};
    full.textures.resize(2);
    full.textures[1].name_index = 1;
    full.textures[1].intensity = {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.2f}};
    kit_effect_mesh ring;
    ring.facing = 2;
    ring.texture = 1;
    ring.position = {{0, 0, 0}, {0, 1, 0}};
    // The second key is a quarter turn about y: 0.7071 is both the sine and the cosine of half of
    // 90 degrees.
    ring.rotation = {{0, 0, 0, 1}, {0, 0.7071f, 0, 0.7071f}};
    ring.body = kit_effect_ring_body("b.tga", 1.0f, 0.4f, 6);
    kit_effect_mesh quad;
    quad.facing = 1;
    quad.body = kit_effect_quad_body("a.tga", 0.5f);
    full.meshes = {ring, quad};
    // The first emitter keeps its defaults; the second gets another shape, the second texture and
    // a moving position.
    full.emitters.resize(2);
    full.emitters[1].shape = 1;
    full.emitters[1].texture = 1;
    full.emitters[1].position = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    add(out, "full.zqe", full);
    add(out, "empty.zqe", kit_effect{});
    for (const char* name : {"ring", "smoke_puff", "spark"}) {
        std::vector<uint8_t> source;
        kit_effect demo;
        std::string error;
        // A demo source that cannot be read or compiled is skipped, so the corpus may be smaller
        // but still holds the two effects above.
        if (kit_read_file(std::string(ZQ2_SOURCE_DIR) + "/demo/effects/" + name + ".txt", &source) &&
            kit_effect_compile(std::string(source.begin(), source.end()), &demo, &error))
            add(out, name, demo);
    }
}

}  // namespace

FUZZ_TARGET(effect_file, setup, seeds, one, "Pool exceeded: %s", "Add %s to kbm.tbl\n");
