// Effect files: the 256-entry pool on free and used rings, the ".zqe" reader and the curve and
// track samplers that effect objects and effect meshes play them with.

#include "effects/effect_pool.h"

#include "core/cfile.h"
#include "core/console.h"
#include "core/memory.h"
#include "core/stream_reader.h"
#include "effects/effect.h"
#include "effects/effect_mesh.h"
#include "graphics/bitmap.h"
#include "models/static_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Loads effect files into a fixed pool of entries and samples the curves and tracks they contain.
// vfx_load_file returns an entry already loaded under the name, or reads the file into memory and
// passes it to vfx_read, which takes an entry and lets the local reader build a checked vfx_data
// in the requested memory type. Mesh buffers and bitmaps are created only once the whole file has
// passed; a refused file gives back its entry and its arena space. Release callbacks tie buffers
// and level entries to the memory they were read into. The samplers at the end hold no state and
// work on the parsed arrays alone.
vfx_entry Entries[VFX_POOL_SIZE];
vfx_entry Free_head;  // sentinels of the two rings
vfx_entry Used_head;
int32_t Used_count = 0;

// A sentinel linked to itself is an empty ring. Because the sentinel is a neighbour like any
// entry, unlinking and appending need no special case for the first or last one.
void ring_clear(vfx_entry* head) { head->next = head->prev = head; }
void ring_unlink(vfx_entry* e)
{
    e->prev->next = e->next;
    e->next->prev = e->prev;
    e->next = e->prev = e;
}
void ring_append(vfx_entry* head, vfx_entry* e)
{
    e->prev = head->prev;
    e->next = head;
    head->prev->next = e;
    head->prev = e;
}

// Least bytes of each record, so that no count can ask for more than the file holds.
constexpr int32_t TEXTURE_MIN_BYTES = 16;
constexpr int32_t POINT_BYTES = 8;
// 72 bytes: facing and texture (8), the position track's count and one sample (4 + 12), the same
// for rotation (4 + 16) and scale (4 + 12), and 12 for the submesh. Tracks must hold at least one
// sample, which is why one is counted for each.
constexpr int32_t MESH_MIN_BYTES = 8 + 16 + 20 + 16 + 12;
// 128 bytes: four integers, fourteen floats, the acceleration, two tracks of one sample with their
// counts, and the counts of two curves that may be empty.
constexpr int32_t EMITTER_MIN_BYTES = 16 + 56 + 12 + 16 + 20 + 4 + 4;

// One read of a file: where it fails and what it has allocated outside the arena.
struct reader {
    stream_reader* s = nullptr;
    int32_t memory_type = 0;
    const char* failure = nullptr;
    // Filled by mesh() so that vfx_read can free geometry temporaries after a failure. The size
    // matches the limit of 256 meshes in body(); raise both together.
    k3d_lod* submeshes[256];
    int32_t submesh_count = 0;

    int32_t left() const { return s->size - s->position; }
    // Keeps the first reason, which is the one vfx_read prints, and returns false so that a check
    // can end with return fail(...).
    bool fail(const char* what)
    {
        if (failure == nullptr) failure = what;
        return false;
    }
    bool need(int32_t bytes, const char* what) { return left() >= bytes || fail(what); }
    bool count(int32_t* n, int32_t least_bytes, int32_t most, const char* what)
    {
        if (!need(4, what)) return false;
        *n = stream_read_int(s);
        // A count passes only if that many least-size records fit in the bytes left: 1000 curve
        // points need 8000. For records of fixed size this covers all later reads, so the loops
        // over points and samples check nothing more; larger records check their own parts again.
        if (*n < 0 || *n > most || static_cast<int64_t>(*n) * least_bytes > left()) return fail(what);
        return true;
    }
    // Memory comes zeroed from the requested type. Null means either a count of zero or a failed
    // allocation.
    template <typename T>
    T* array(int32_t n)
    {
        if (n <= 0) return nullptr;
        void* p = mem_alloc(static_cast<int32_t>(sizeof(T)) * n, memory_type);
        if (p != nullptr) std::memset(p, 0, sizeof(T) * static_cast<size_t>(n));
        return static_cast<T*>(p);
    }
    float f32() { return stream_read_float(s, 0, 0.0f); }
    vector3 vec()
    {
        vector3 v;
        v.x = f32();
        v.y = f32();
        v.z = f32();
        return v;
    }

    // An empty curve is accepted, with null points; vfx_curve_eval then returns 0. Tracks, by
    // contrast, are refused when empty.
    bool curve(vfx_curve* c, const char* what)
    {
        if (!count(&c->count, POINT_BYTES, 1 << 20, what)) return false;
        c->points = array<vfx_curve_point>(c->count);
        for (int32_t i = 0; i < c->count; ++i) {
            c->points[i].time = f32();
            c->points[i].value = f32();
        }
        return true;
    }
    bool vector_track(vfx_vector_track* t, const char* what)
    {
        if (!count(&t->count, 12, 1 << 20, what)) return false;
        if (t->count == 0) return fail("a track of no samples");
        t->samples = array<vector3>(t->count);
        for (int32_t i = 0; i < t->count; ++i) t->samples[i] = vec();
        return true;
    }
    bool quat_track(vfx_quat_track* t, const char* what)
    {
        if (!count(&t->count, 16, 1 << 20, what)) return false;
        if (t->count == 0) return fail("a track of no samples");
        t->samples = array<quat>(t->count);
        for (int32_t i = 0; i < t->count; ++i) {
            quat& q = t->samples[i];
            q.x = f32();
            q.y = f32();
            q.z = f32();
            q.w = f32();
        }
        return true;
    }

    bool texture(vfx_texture* t, int32_t names)
    {
        if (!need(8, "a texture record cut short")) return false;
        t->bitmap = stream_read_int(s);
        t->blend_flags = stream_read_int(s);
        // Until vfx_read replaces it with a loaded bitmap, the bitmap field holds an index into
        // the name table, so it is checked against the number of names.
        if (t->bitmap < 0 || t->bitmap >= names) return fail("a texture names no entry of the name table");
        return curve(&t->intensity, "an intensity curve beyond the file") && curve(&t->alpha, "an alpha curve beyond the file");
    }

    bool mesh(vfx_mesh* m, int32_t textures)
    {
        if (!need(8, "a mesh record cut short")) return false;
        m->facing = stream_read_int(s);
        m->texture = stream_read_int(s);
        if (m->texture < 0 || m->texture >= textures) return fail("a mesh names no texture record");
        if (m->facing < 0 || m->facing > 2) return fail("a mesh's facing mode is not 0, 1 or 2");
        if (!vector_track(&m->position, "a position track beyond the file") ||
            !quat_track(&m->rotation, "a rotation track beyond the file") ||
            !vector_track(&m->scale, "a scale track beyond the file"))
            return false;
        m->submesh = array<k3d_lod>(1);
        if (m->submesh == nullptr) return fail("out of memory");
        k3d_lod_init(m->submesh);
        // Recorded before the read, so that a submesh that turns out damaged halfway is still
        // found when vfx_read cleans up.
        submeshes[submesh_count++] = m->submesh;
        if (!k3d_read_submesh(s, m->submesh, false, memory_type)) return fail("its submesh is damaged");
        const k3d_geometry* g = m->submesh->geometry;
        int64_t vertices = 0;
        for (int32_t b = 0; g != nullptr && b < g->batch_count; ++b) vertices += g->batches[b].vertex_count;
        // The limit applies to the sum over all batches: two batches of 40000 vertices are refused
        // although either alone would pass.
        if (vertices > 65535) return fail("a submesh of more than 65535 vertices");
        return true;
    }

    bool emitter(vfx_emitter* e, int32_t textures)
    {
        // One check of 84 bytes covers the four integers, fourteen floats and the acceleration
        // read below; the tracks and curves check themselves.
        if (!need(16 + 56 + 12, "an emitter record cut short")) return false;
        e->shape = stream_read_int(s);
        e->flags = stream_read_int(s);
        e->texture = stream_read_int(s);
        e->capacity = stream_read_int(s);
        // The list is in file order, which the loop below relies on. Moving an entry sends values
        // to the wrong fields without any error.
        float* f[14] = {&e->size,          &e->streak,         &e->speed_variance, &e->spread,        &e->life,
                        &e->life_variance, &e->size_fade_in,   &e->size_fade_out,  &e->alpha_fade_in, &e->alpha_fade_out,
                        &e->width,         &e->height,         &e->direction_cone, &e->unused};
        for (float* v : f) *v = f32();
        e->acceleration = vec();
        if (e->texture < 0 || e->texture >= textures) return fail("an emitter names no texture record");
        if (e->capacity < 1 || e->capacity > VFX_MAX_CAPACITY) return fail("an emitter's capacity is not 1 to 4000");
        return vector_track(&e->position, "an emitter position track beyond the file") &&
               quat_track(&e->rotation, "an emitter rotation track beyond the file") &&
               curve(&e->spawn_rate, "a spawn-rate curve beyond the file") && curve(&e->speed, "a speed curve beyond the file");
    }

    // The order is fixed by the file and by the checks: textures are checked against the names,
    // and meshes and emitters against the textures, so each count must be known before the records
    // that refer to it.
    bool body(vfx_data* d)
    {
        d->duration = f32();
        d->second_value = f32();
        if (!count(&d->name_count, VFX_NAME_SIZE, 1 << 16, "a name count beyond the file")) return false;
        d->names = reinterpret_cast<char(*)[VFX_NAME_SIZE]>(array<char>(d->name_count * VFX_NAME_SIZE));
        for (int32_t i = 0; i < d->name_count; ++i) {
            stream_read_bytes(s, d->names[i], VFX_NAME_SIZE);
            // The terminating zero must lie inside the fixed field, otherwise string calls on the
            // name would run on into the next one.
            if (std::memchr(d->names[i], 0, VFX_NAME_SIZE) == nullptr) return fail("a texture name of 24 characters");
        }
        if (!count(&d->texture_count, TEXTURE_MIN_BYTES, VFX_MAX_TEXTURES, "more texture records than the file or 64"))
            return false;
        d->textures = array<vfx_texture>(d->texture_count);
        for (int32_t i = 0; i < d->texture_count; ++i)
            if (!texture(&d->textures[i], d->name_count)) return false;
        if (!count(&d->mesh_count, MESH_MIN_BYTES, 256, "more meshes than the file holds")) return false;
        d->meshes = array<vfx_mesh>(d->mesh_count);
        for (int32_t i = 0; i < d->mesh_count; ++i)
            if (!mesh(&d->meshes[i], d->texture_count)) return false;
        if (!count(&d->emitter_count, EMITTER_MIN_BYTES, VFX_MAX_EMITTERS, "more emitters than the file or 64"))
            return false;
        d->emitters = array<vfx_emitter>(d->emitter_count);
        for (int32_t i = 0; i < d->emitter_count; ++i)
            if (!emitter(&d->emitters[i], d->texture_count)) return false;
        return true;
    }
};

void release_submesh(void* lod) { vfx_release_buffers(static_cast<k3d_lod*>(lod)); }

// An entry read into a level arena goes with that arena; one reused since for data elsewhere stays.
void forget_level_entry(void* entry)
{
    auto* e = static_cast<vfx_entry*>(entry);
    // Null data means the entry was already freed, as vfx_free clears it. Testing the address
    // matters because the callback holds only the entry, which may since have been handed to
    // another effect.
    if (e->data != nullptr && (mem_arena_contains(&Mem_arena_2, e->data) || mem_arena_contains(&Mem_arena_3, e->data)))
        vfx_free(e);
}

// The first effects-table row whose effect file is this one.
int32_t named_row_of(const char* name)
{
    for (int32_t row = 0;; ++row) {
        const char* vfx = effect_tbl_vfx_name(row);
        if (vfx == nullptr) return -1;
        if (strcasecmp(vfx, name) == 0) return row;
    }
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }

// The two samples about a fraction of the pass and the weight between them.
void track_span(float fraction, int32_t count, int32_t* lo, int32_t* hi, float* t)
{
    if (!(fraction >= 0.0f)) fraction = 0.0f;  // NaN too
    if (fraction > 1.0f) fraction = 1.0f;
    // Samples are spread evenly, the first at fraction 0 and the last at 1. With 5 samples and
    // fraction 0.3, x is 1.2, so lo is 1, hi 2 and the weight 0.2; at fraction 1 both are 4 and
    // the weight 0.
    const float x = static_cast<float>(count - 1) * fraction;
    *lo = std::min(static_cast<int32_t>(std::floor(x)), count - 1);
    *hi = std::min(static_cast<int32_t>(std::ceil(x)), count - 1);
    *t = x - static_cast<float>(*lo);
}

}  // namespace

// Empties both rings and relinks all entries as free. Data of entries in use is forgotten, not
// released.
void vfx_pool_init()
{
    ring_clear(&Free_head);
    ring_clear(&Used_head);
    for (vfx_entry& e : Entries) {
        e = vfx_entry{};
        e.named_row = -1;
        ring_append(&Free_head, &e);
    }
    Used_count = 0;
}

int32_t vfx_pool_used_count() { return Used_count; }

vfx_entry* vfx_alloc(uint8_t keep)
{
    // The sentinels start out with null links, so the first allocation sets the pool up. vfx_find
    // and vfx_free_unreferenced use the same test to return early before that.
    if (Free_head.next == nullptr) vfx_pool_init();
    vfx_entry* e = Free_head.next;
    if (e == &Free_head) {
        console_printf("\nWarning: not enough Vfxs to meet demands!\n");
        return nullptr;
    }
    ring_unlink(e);
    // The entry comes back without a name or data and with its old owner; vfx_read sets all three.
    e->keep = keep;
    e->data = nullptr;
    e->name[0] = 0;
    e->named_row = -1;
    ring_append(&Used_head, e);
    ++Used_count;
    return e;
}

// The entry must be on the used ring, since the count drops with each call. Only the pointer to
// the data is cleared; the memory stays with whatever arena it came from.
void vfx_free(vfx_entry* e)
{
    if (e == nullptr) return;
    ring_unlink(e);
    e->data = nullptr;
    ring_append(&Free_head, e);
    --Used_count;
}

void vfx_free_unreferenced()
{
    if (Used_head.next == nullptr) return;
    for (vfx_entry* e = Used_head.next; e != &Used_head;) {
        // Read before the free, which moves the entry to the other ring; following its link
        // afterwards would leave the used ring and miss the end test. The keep flag alone decides
        // which entries go.
        vfx_entry* next = e->next;
        if (e->keep == 0) vfx_free(e);
        e = next;
    }
}

// The owner must match as well as the name, so two owners can each have an entry for the same
// file.
vfx_entry* vfx_find(const char* name, int32_t owner)
{
    if (name == nullptr || Used_head.next == nullptr) return nullptr;
    for (vfx_entry* e = Used_head.next; e != &Used_head; e = e->next)
        if (e->owner == owner && strcasecmp(e->name, name) == 0) return e;
    return nullptr;
}

vfx_entry* vfx_load(const char* name, int32_t keep, int32_t owner)
{
    // Kept effects go to the first arena, all others to the second, whose release also frees their
    // entries.
    return vfx_load_file(name, keep, keep ? MEM_TYPE_ARENA_1 : MEM_TYPE_ARENA_2, owner);
}

vfx_entry* vfx_load_file(const char* name, int32_t keep, int32_t memory_type, int32_t owner)
{
    if (name == nullptr || name[0] == 0) return nullptr;
    // The owner's own entry comes before a shared one. An entry that is found is returned as it
    // stands: keep and memory_type affect only a fresh load.
    if (vfx_entry* e = vfx_find(name, owner)) return e;
    if (vfx_entry* e = vfx_find(name, VFX_SHARED_OWNER)) return e;
    cfile f;
    file_init(&f);
    if (file_open(&f, name, FILE_READ, FILE_PATH_DEFAULT) < 0) {
        file_destroy(&f);
        return nullptr;
    }
    const int32_t size = file_size(&f);
    char base[STREAM_NAME_SIZE];
    std::snprintf(base, sizeof base, "%s", file_get_base_name(&f) ? file_get_base_name(&f) : name);
    // A temporary copy of the file, freed below on success and failure alike, so the parsed data
    // must not point into it. An empty file leaves it null and is reported as a failed read.
    uint8_t* bytes = size > 0 ? static_cast<uint8_t*>(mem_alloc(size, MEM_TYPE_GENERAL)) : nullptr;
    const bool read = bytes != nullptr && file_read(&f, bytes, size) == size;
    file_close(&f);
    file_destroy(&f);
    vfx_entry* e = nullptr;
    if (read) {
        stream_reader s;
        stream_open_memory(&s, bytes, size, base);
        e = vfx_read(&s, keep, memory_type, owner);
    } else {
        console_printf("Effect %s refused: read failed\n", name);
    }
    mem_free(bytes);
    return e;
}

// The stream is closed on every way out, by refuse or after a good parse, so the caller must not
// read from it afterwards.
vfx_entry* vfx_read(stream_reader* s, int32_t keep, int32_t memory_type, int32_t owner)
{
    const char* name = stream_get_name(s);
    auto refuse = [&](const char* why) -> vfx_entry* {
        console_printf("Effect %s refused: %s\n", name, why);
        stream_close(s);
        return nullptr;
    };
    // Three integers read here and the two floats that body() reads first without a check of its
    // own: 12 + 8 bytes.
    if (s->size - s->position < 20) return refuse("no header");
    const int32_t magic = stream_read_int(s), version = stream_read_int(s), sub_version = stream_read_int(s);
    if (magic != VFX_MAGIC || version != VFX_VERSION || sub_version != VFX_SUB_VERSION)
        return refuse("not an effect file of version 3.1");
    // A longer name would be stored cut and never found again.
    if (std::strlen(name) >= static_cast<size_t>(VFX_NAME_SIZE)) return refuse("a name of more than 23 characters");
    vfx_entry* e = vfx_alloc(static_cast<uint8_t>(keep != 0));
    if (e == nullptr) return refuse("the effect pool is full");
    std::snprintf(e->name, sizeof e->name, "%s", name);
    e->owner = owner;

    mem_arena* arena = mem_arena_of_type(memory_type);
    // Remembered so that a refusal can drop everything the reader took from the arena in one step,
    // however far it got.
    const int32_t arena_mark = arena != nullptr ? arena->used : 0;
    reader r;
    r.s = s;
    r.memory_type = memory_type;
    vfx_data* d = r.array<vfx_data>(1);
    const bool ok = d != nullptr && r.body(d);
    if (!ok) {
        // This must come before the arena is rewound, because the submesh records that lead to the
        // temporaries lie in the arena themselves.
        for (int32_t i = 0; i < r.submesh_count; ++i)
            if (r.submeshes[i]->geometry != nullptr) k3d_geometry_free_temporaries(r.submeshes[i]->geometry);
        vfx_free(e);
        if (arena != nullptr) arena->used = arena_mark;  // nothing else took from it meanwhile
        return refuse(r.failure != nullptr ? r.failure : "out of memory");
    }
    d->magic = magic;
    d->version = VFX_VERSION;
    // Done only after the whole file has passed, so a refused one never creates buffers. The
    // callback releases them together with the memory that holds the submesh.
    for (int32_t i = 0; i < d->mesh_count; ++i) {
        vfx_create_buffers(d->meshes[i].submesh);
        mem_on_release(release_submesh, d->meshes[i].submesh, memory_type);
    }
    stream_close(s);

    // An effect that is not kept brings its own texture package: fire.zqe loads fire_vfx.peg. A
    // name has at most 23 characters, so with the 8 added it fits the buffer.
    if (!keep) {
        char package[VFX_NAME_SIZE + 16];
        std::snprintf(package, sizeof package, "%s", name);
        if (char* dot = std::strrchr(package, '.')) *dot = 0;
        std::strncat(package, "_vfx.peg", sizeof package - std::strlen(package) - 1);
        peg_load(package, nullptr, 0, -1, 0, memory_type);
    }
    // Turns the name index into a loaded bitmap in the same field, so this can run only once per
    // effect.
    for (int32_t i = 0; i < d->texture_count; ++i) d->textures[i].bitmap = bm_load(d->names[d->textures[i].bitmap]);
    e->data = d;
    e->named_row = named_row_of(name);
    if (memory_type == MEM_TYPE_ARENA_2 || memory_type == MEM_TYPE_ARENA_3) mem_on_release(forget_level_entry, e, memory_type);
    return e;
}

// Expects points in ascending time. Points (0, 10) and (2, 20) at time 0.5 give 10 + 10 * 0.25 =
// 12.5; times outside the curve give the first or last value.
float vfx_curve_eval(float time, int32_t count, const vfx_curve_point* points)
{
    if (count <= 0 || points == nullptr) return 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const vfx_curve_point& p = points[i];
        // Two points at one time make a jump: the exact time returns the first one's value, and
        // anything later blends from the second.
        if (p.time == time) return p.value;
        if (time < p.time) {
            if (i == 0) return p.value;
            const vfx_curve_point& a = points[i - 1];
            const float span = p.time - a.time;
            return span > 0.0f ? lerp(a.value, p.value, (time - a.time) / span) : p.value;
        }
    }
    return points[count - 1].value;
}

// Converts a fraction of the pass to curve time: 0.5 of a duration of 4 is evaluated at 2.
// Fractions above 1 are held at the end, negative ones and NaN at the start.
float vfx_curve_eval_clamped(float fraction, float duration, int32_t count, const vfx_curve_point* points)
{
    if (!(fraction >= 0.0f)) fraction = 0.0f;
    return vfx_curve_eval(std::min(fraction, 1.0f) * duration, count, points);
}

void vfx_sample_vector(vector3* out, float fraction, int32_t count, const vector3* samples)
{
    if (count <= 0 || samples == nullptr) {
        *out = {0, 0, 0};
        return;
    }
    if (count == 1) {
        *out = samples[0];
        return;
    }
    int32_t lo, hi;
    float t;
    track_span(fraction, count, &lo, &hi, &t);
    *out = {lerp(samples[lo].x, samples[hi].x, t), lerp(samples[lo].y, samples[hi].y, t),
            lerp(samples[lo].z, samples[hi].z, t)};
}

// Gives the identity rotation when there are no samples. A single sample skips track_span, leaves
// lo and hi equal and is copied unchanged, so quat_slerp runs only between two different samples.
void vfx_sample_quat(quat* out, float fraction, int32_t count, const quat* samples)
{
    if (count <= 0 || samples == nullptr) {
        *out = Quat_identity;
        return;
    }
    int32_t lo = 0, hi = 0;
    float t = 0.0f;
    if (count > 1) track_span(fraction, count, &lo, &hi, &t);
    if (lo == hi || t <= 0.0f) {
        *out = samples[lo];
        return;
    }
    quat_slerp(out, &samples[lo], &samples[hi], t);
}
