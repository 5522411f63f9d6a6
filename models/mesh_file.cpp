// The mesh file reader: header, LOD bodies, batch reordering, bone take-over and the
// environment-map override. The file is read whole and walked in memory, so every count is
// checked against the bytes that remain before anything is allocated for it.
#include "models/static_mesh.h"

#include "core/cfile.h"
#include "core/console.h"
#include "core/memory.h"
#include "core/stream_reader.h"
#include "graphics/bitmap.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_envmap.h"
#include "models/character.h"

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// The bytes of the file being read when the reader opened it itself (freed at close).
uint8_t* File_bytes;

// Allocations of the current parse in memory that no arena or group takes back (types 4 and 6),
// so that a refused file returns them.
constexpr int32_t MAX_TRACKED = 4096;
void* Tracked[MAX_TRACKED];
int32_t Tracked_count;
bool Tracked_overflow;

// Stands in for the stream's own name in a refusal message; the header reader points it at the
// name of the mesh being read.
const char* Refusing_name = "";

void refuse(const stream_reader* s, const char* check)
{
    console_printf("Mesh %s refused: %s\n", s->name[0] ? s->name : Refusing_name, check);
}

int32_t left(const stream_reader* s) { return s->size - s->position; }

// The product is taken in 64 bits because the count comes straight from the file: 1073741824
// elements of 4 bytes would wrap to 0 in 32 bits and seem to fit. A negative count is refused, and
// zero fits.
bool fits(const stream_reader* s, int32_t count, int32_t element_bytes)
{
    return count >= 0 && static_cast<int64_t>(count) * element_bytes <= left(s);
}

// Zeroed memory is relied on by the whole parse: pointers in records not yet filled are null, so
// cleanup after a refusal can tell what exists. A count of zero gives a null array, which is no
// error, as the loops over it do not run.
void* alloc_zeroed(int64_t bytes, int32_t arena)
{
    if (bytes <= 0)
        return nullptr;
    void* p = mem_alloc(static_cast<int32_t>(bytes), arena);
    if (!p)
        return nullptr;
    std::memset(p, 0, static_cast<size_t>(bytes));
    // Only the two general types are noted for return by hand. Arena and group memory goes back
    // with its arena or group.
    if (arena == MEM_TYPE_GENERAL || arena == MEM_TYPE_GENERAL_ALT) {
        if (Tracked_count < MAX_TRACKED)
            Tracked[Tracked_count++] = p;
        else
            Tracked_overflow = true;
    }
    return p;
}

template <typename T>
T* alloc_array(int32_t count, int32_t arena)
{
    return static_cast<T*>(alloc_zeroed(static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(T)), arena));
}

// Static temporaries: general heap, freed once the buffers exist or when the file is refused.
template <typename T>
T* heap_array(int32_t count)
{
    if (count <= 0)
        return nullptr;
    size_t bytes = static_cast<size_t>(count) * sizeof(T);
    void* p = mem_alloc(static_cast<int32_t>(bytes), MEM_TYPE_GENERAL);
    if (p)
        std::memset(p, 0, bytes);
    return static_cast<T*>(p);
}

// A terminated string: the NUL must be inside the file.
bool read_terminated(stream_reader* s, char* out, int32_t size)
{
    // The search for the NUL comes before the read, so a name that runs to the end of the data is
    // refused without moving the position.
    if (left(s) <= 0 || !std::memchr(s->data + s->position, 0, static_cast<size_t>(left(s))))
        return false;
    stream_read_cstring(s, out, size, 0, "");
    return true;
}

bool read_counted(stream_reader* s, char* out, int32_t size)
{
    if (left(s) < 2)
        return false;
    uint16_t n = 0;
    // The 16-bit length is only peeked at, with memcpy because the position may be unaligned. The
    // position stays put, so stream_read_string starts at the length.
    std::memcpy(&n, s->data + s->position, 2);
    if (n > left(s) - 2)
        return false;
    stream_read_string(s, out, size, 0, "");
    return s->error == 0;
}

// Moves on only when all the bytes are there; otherwise the position is unchanged and the caller
// refuses the file.
bool skip(stream_reader* s, int32_t bytes)
{
    if (bytes < 0 || bytes > left(s))
        return false;
    s->position += bytes;
    return true;
}

bool skip_float_list(stream_reader* s)
{
    if (left(s) < 4)
        return false;
    int32_t n = stream_read_int(s);
    // The order matters: fits bounds n first, so n * 4 cannot overflow when skip is called.
    return fits(s, n, 4) && skip(s, n * 4);
}

vector3 read_vector(stream_reader* s)
{
    vector3 v{};
    stream_read_vector(s, &v, 0);
    return v;
}

// The least bytes of each record, for the count checks.
constexpr int32_t MATERIAL_MIN_BYTES = 57;
// Whichever the kind, a batch with no geometry takes 20 bytes: static has two counts and 12 bytes
// of texture, material and reflection, skinned has one count and 16 bytes with the bone palette.
constexpr int32_t BATCH_MIN_BYTES = 20;
// Three corners, each an index and two texture coordinates of 4 bytes: 3 * 12 = 36.
constexpr int32_t TRIANGLE_BYTES = 36;
// A position and a normal, 12 bytes each.
constexpr int32_t STATIC_VERTEX_BYTES = 24;
// Sphere centre 12, radius 4, and two box corners of 12 each.
constexpr int32_t LOD_TAIL_BYTES = 40;

// Walks one material of varying length and keeps only the translucent flag, the two slots and the
// reflection bitmap. The minimum size covers the fixed part at the front; after each optional
// string or list the remaining bytes have to be checked again.
bool read_material(stream_reader* s, k3d_material* m)
{
    if (left(s) < MATERIAL_MIN_BYTES)
        return false;
    skip(s, 8);
    m->translucent = stream_read_byte(s) != 0;
    stream_read_bytes(s, m->slot_a, 4);
    stream_read_bytes(s, m->slot_b, 4);
    char text[K3D_COUNTED_NAME_MAX + 1];
    for (int pass = 0; pass < 2; ++pass) {
        if (left(s) < 1)
            return false;
        // A nonzero byte announces an optional block of 4 bytes, a counted string and 12 bytes. It
        // is read only to get past it, and text is overwritten by the next string.
        if (stream_read_byte(s) != 0) {
            if (!skip(s, 4) || !read_counted(s, text, sizeof text) || !skip(s, 12))
                return false;
        }
    }
    if (!skip(s, 4) || !skip_float_list(s) || !skip(s, 12))
        return false;
    if (!read_counted(s, text, sizeof text))
        return false;
    // An empty name gives -1, which k3d_parse later takes as the sign that an environment-mapped
    // character may supply its own bitmap.
    m->reflection_bitmap = text[0] ? bm_load(text) : -1;
    return skip(s, 4) && skip_float_list(s) && skip(s, 4) && skip_float_list(s);
}

bool is_chopper_texture(const char* name)
{
    static const char* const names[] = {"chopper07.tga", "mschopper07.tga", "pchopper07.tga", "schoppter07.tga",
                                        "mschopperx07.tga"};
    if (!name)
        return false;
    for (const char* n : names)
        if (strcasecmp(name, n) == 0)
            return true;
    return false;
}

// The name the bitmap was loaded under (a missing one shares the placeholder's picture).
const char* bitmap_name(int32_t bm)
{
    const bm_slot* slot = bm_slot_of(bm);
    return slot && slot->name ? slot->name : bm_get_name(bm);
}

// Exchanges a batch that uses one of the listed textures with the last batch, so it is drawn
// later: A, X, B becomes A, B, X. The order of the others is not kept in general, since the former
// last batch takes the vacated place.
void reorder_batches(k3d_geometry* g)
{
    // The last batch is left out, as it is already in place.
    for (int32_t i = 0; i + 1 < g->batch_count; ++i) {
        int32_t t = g->batches[i].texture;
        if (t >= 0 && t < g->texture_count && is_chopper_texture(bitmap_name(g->textures[t]))) {
            k3d_batch swap = g->batches[i];
            g->batches[i] = g->batches[g->batch_count - 1];
            g->batches[g->batch_count - 1] = swap;
        }
    }
}

// Reads one LOD body in file order: textures, materials, batches, bounds and, for skinned meshes,
// the shared vertices. Static batches carry their own vertices in temporary heap arrays; skinned
// batches index one vertex list for the LOD. On failure it frees nothing itself and leaves what it
// built for the caller to release.
bool read_body(stream_reader* s, k3d_lod* lod, bool skinned, int32_t arena, int32_t bone_count)
{
    auto fail = [&](const char* check) {
        refuse(s, check);
        return false;
    };
    k3d_geometry* g = alloc_array<k3d_geometry>(1, arena);
    if (!g)
        return fail("out of memory");
    // -1 marks that no buffers exist yet.
    g->vertex_buffer = g->index_buffer = -1;
    // Attached before anything else is read, so that after a failure the cleanup can reach the
    // batches through the LOD.
    lod->geometry = g;

    if (left(s) < 4)
        return fail("file ends in a texture count");
    int32_t textures = stream_read_int(s);
    if (!fits(s, textures, 1))
        return fail("texture count beyond the file");
    g->textures = alloc_array<int32_t>(textures, arena);
    g->texture_count = textures;
    for (int32_t i = 0; i < textures; ++i) {
        char name[K3D_TEXTURE_NAME_SIZE];
        if (!read_terminated(s, name, sizeof name))
            return fail("texture name not terminated");
        g->textures[i] = bm_load(name);
    }

    if (left(s) < 4)
        return fail("file ends in a material count");
    int32_t materials = stream_read_int(s);
    if (!fits(s, materials, MATERIAL_MIN_BYTES))
        return fail("material count beyond the file");
    lod->materials = alloc_array<k3d_material>(materials, arena);
    // Replaces the count taken from the LOD header with the number of materials really stored.
    lod->material_count = materials;
    for (int32_t i = 0; i < materials; ++i)
        if (!read_material(s, &lod->materials[i]))
            return fail("material cut short");

    if (left(s) < 4)
        return fail("file ends in a batch count");
    int32_t batches = stream_read_int(s);
    if (!fits(s, batches, BATCH_MIN_BYTES))
        return fail("batch count beyond the file");
    g->batches = alloc_array<k3d_batch>(batches, arena);
    // The full count is set before the batches are read. Those not reached are still zeroed, so
    // the cleanup passes over them.
    g->batch_count = batches;
    int64_t static_vertices = 0;
    for (int32_t i = 0; i < batches; ++i) {
        k3d_batch* b = &g->batches[i];
        if (!skinned) {
            if (left(s) < 4)
                return fail("file ends in a vertex count");
            int32_t n = stream_read_int(s);
            if (!fits(s, n, STATIC_VERTEX_BYTES))
                return fail("vertex count beyond the file");
            static_vertices += n;
            // The limit is for the LOD as a whole: two batches of 40000 vertices each pass alone,
            // but the second brings the sum to 80000 and is refused. It is tested before the
            // arrays are allocated.
            if (static_vertices > K3D_MAX_VERTICES)
                return fail("more than 65536 vertices in a LOD");
            b->vertex_count = n;
            b->positions = heap_array<vector3>(n);
            b->normals = heap_array<vector3>(n);
            for (int32_t v = 0; v < n; ++v) {
                b->positions[v] = read_vector(s);
                b->normals[v] = read_vector(s);
            }
        }
        if (left(s) < 4)
            return fail("file ends in a triangle count");
        int32_t n = stream_read_int(s);
        if (!fits(s, n, TRIANGLE_BYTES))
            return fail("triangle count beyond the file");
        b->triangle_count = n;
        // Skinned triangles stay with the mesh in its arena, while static ones are temporaries
        // like the vertices beside them.
        b->triangles = skinned ? alloc_array<k3d_triangle>(n, arena) : heap_array<k3d_triangle>(n);
        for (int32_t t = 0; t < n; ++t) {
            k3d_triangle* tri = &b->triangles[t];
            for (int c = 0; c < 3; ++c) {
                tri->index[c] = stream_read_int(s);
                tri->u[c] = stream_read_float(s, 0, 0.0f);
                tri->v[c] = stream_read_float(s, 0, 0.0f);
                // Static indices count from the start of their own batch and can be checked at
                // once. Skinned indices wait until the shared vertex count is known, further down.
                if (!skinned && (tri->index[c] < 0 || tri->index[c] >= b->vertex_count))
                    return fail("vertex index outside its batch");
            }
        }
        // Texture, material and reflection take 12 bytes; a skinned batch adds 4 palette bytes.
        if (left(s) < (skinned ? 16 : 12))
            return fail("batch cut short");
        b->texture = stream_read_int(s);
        b->material = stream_read_int(s);
        b->reflection = stream_read_float(s, 0, 0.0f);
        if (skinned)
            stream_read_bytes(s, b->bone_palette, 4);
        // With an empty texture or material list no index can pass, so a LOD that has batches
        // needs at least one of each.
        if (b->texture < 0 || b->texture >= textures)
            return fail("texture index outside the texture list");
        if (b->material < 0 || b->material >= materials)
            return fail("material index outside the material list");
    }

    if (left(s) < LOD_TAIL_BYTES)
        return fail("file ends in the bounds");
    g->sphere_centre = read_vector(s);
    g->sphere_radius = stream_read_float(s, 0, 0.0f);
    g->bbox_min = read_vector(s);
    g->bbox_max = read_vector(s);
    // The sum over the static batches; a skinned LOD has 0 here and gets its shared count below.
    g->vertex_count = static_cast<int32_t>(static_vertices);

    if (skinned) {
        if (left(s) < 8)
            return fail("file ends in the shared vertex count");
        int32_t v_count = stream_read_int(s);
        int32_t k = stream_read_int(s);
        // Position and normal take 24 bytes, four pairs of bone and weight 32, and the morph index
        // 2 when k is above zero: 58 bytes with it, 56 without.
        int32_t vertex_bytes = 24 + (k > 0 ? 2 : 0) + 32;
        if (!fits(s, v_count, vertex_bytes))
            return fail("shared vertex count beyond the file");
        if (v_count > K3D_MAX_VERTICES)
            return fail("more than 65536 vertices in a LOD");
        g->vertex_count = v_count;
        g->morph_flag = k;
        g->positions = alloc_array<vector3>(v_count, arena);
        g->normals = alloc_array<vector3>(v_count, arena);
        g->weights = alloc_array<k3d_vertex_weights>(v_count, arena);
        if (k > 0)
            g->morph_indices = alloc_array<uint16_t>(v_count, arena);
        for (int32_t v = 0; v < v_count; ++v) {
            g->positions[v] = read_vector(s);
            g->normals[v] = read_vector(s);
            if (k > 0) {
                g->morph_indices[v] = stream_read_ushort(s);
                if (g->morph_indices[v] >= K3D_MAX_MORPH_INDEX)
                    return fail("morph index of 2048 or more");
            }
            for (int w = 0; w < 4; ++w) {
                int32_t bone = stream_read_int(s);
                float weight = stream_read_float(s, 0, 0.0f);
                // The bone matters only where the weight is not zero. An unused slot may hold
                // anything in the file, such as -1, and is stored as bone 0 so that it still names
                // a valid entry.
                if (weight != 0.0f && (bone < 0 || bone >= bone_count))
                    return fail("vertex bone index outside the bones");
                g->weights[v].bone[w] = static_cast<uint8_t>(weight != 0.0f ? bone : 0);
                g->weights[v].weight[w] = weight;
            }
        }
        // The check put off from the batch loop: the vertices come after the triangles in the
        // file, so their number was unknown there.
        for (int32_t i = 0; i < batches; ++i)
            for (int32_t t = 0; t < g->batches[i].triangle_count; ++t)
                for (int c = 0; c < 3; ++c) {
                    int32_t index = g->batches[i].triangles[t].index[c];
                    if (index < 0 || index >= v_count)
                        return fail("vertex index outside the shared vertices");
                }
    }
    if (s->error != 0)
        return fail("read past the end");

    for (int32_t i = 0; i < batches; ++i)
        g->batches[i].centre = vector3{0.0f, 0.0f, 0.0f};
    // Moves whole batch records, so it comes after the loops that check them.
    reorder_batches(g);
    return true;
}

// May run twice for one parse, once when the header is refused and again in k3d_parse. File_bytes
// is set to null after the free, so the second call does not free it again. A buffer passed in by
// the caller never gets into File_bytes and stays the caller's.
void close_stream(stream_reader* s)
{
    stream_close(s);
    if (File_bytes) {
        mem_free(File_bytes);
        File_bytes = nullptr;
    }
    s->data = nullptr;
    s->size = 0;
}

// A file refused early may have no LOD array, or LODs without geometry; both are passed over.
void free_mesh_temporaries(k3d_mesh* mesh)
{
    for (int32_t i = 0; mesh->lods && i < mesh->lod_count; ++i)
        if (mesh->lods[i].geometry)
            k3d_geometry_free_temporaries(mesh->lods[i].geometry);
}

// Types 4-6 in a group: the group callback releases the buffers and takes the mesh out of the
// cache, since no arena reset will ever come for it. The ticket keeps the LODs themselves, so a
// record released and reused before the group goes keeps its new mesh.
struct group_ticket {
    k3d_mesh* mesh;
    // The record's generation when the ticket was made, compared at release to tell whether the
    // record still holds the same mesh.
    uint32_t generation;
    k3d_lod* lods;
    int32_t lod_count;
};

void release_mesh_in_group(void* argument)
{
    auto* t = static_cast<group_ticket*>(argument);
    // The buffers are released through the ticket's own LOD pointer, whatever the record holds by
    // now.
    for (int32_t i = 0; i < t->lod_count; ++i)
        if (t->lods[i].geometry)
            k3d_release_buffers(t->lods[i].geometry);
    // With a ticket of generation 7 and a record now at 8, only the old buffers go and the cache
    // entry stays.
    if (t->mesh->generation == t->generation && k3d_is_cached(t->mesh))
        k3d_release(t->mesh, true);
}

// Arranges for the graphics buffers to go when the memory of the mesh does. Arenas 1 to 3 get one
// callback for each static LOD; other types get a group ticket, and only if the mesh is cached and
// a group is open.
void register_release(k3d_mesh* mesh, int32_t arena, bool skinned, bool cached)
{
    if (arena >= MEM_TYPE_ARENA_1 && arena <= MEM_TYPE_ARENA_3) {
        if (!skinned)  // character buffers register their own release
            for (int32_t i = 0; i < mesh->lod_count; ++i)
                mem_on_release(k3d_release_buffers, mesh->lods[i].geometry, arena);
        return;
    }
    if (!cached || !mem_group_current())
        return;
    auto* t = static_cast<group_ticket*>(mem_alloc(sizeof(group_ticket), MEM_TYPE_GROUP));
    if (!t)
        return;
    *t = {mesh, mesh->generation, mesh->lods, mesh->lod_count};
    mem_on_release(release_mesh_in_group, t, MEM_TYPE_GROUP);
}

} // namespace

void k3d_lod_init(k3d_lod* lod)
{
    lod->geometry = nullptr;
    lod->material_count = 0;
    lod->materials = nullptr;
}

// Drops the pointer without freeing anything; the geometry belongs to the memory it was allocated
// from.
void k3d_lod_clear_geometry(k3d_lod* lod) { lod->geometry = nullptr; }

void k3d_geometry_free_temporaries(k3d_geometry* g)
{
    for (int32_t i = 0; g->batches && i < g->batch_count; ++i) {
        k3d_batch* b = &g->batches[i];
        // Positions or normals mark a static batch. A skinned batch has neither, and its triangles
        // lie in the mesh's arena, so they must not be freed here. The pointers are cleared, which
        // makes a second call harmless.
        if (b->positions || b->normals) {
            mem_free(b->positions);
            mem_free(b->normals);
            mem_free(b->triangles);
            b->positions = b->normals = nullptr;
            b->triangles = nullptr;
        }
    }
}

// Opens the file or the given buffer, then reads everything ahead of the LOD bodies and leaves the
// stream at the first body. A refusal after opening closes the stream here; the arrays already
// made are left to k3d_parse.
bool k3d_read_header(stream_reader* s, cfile* file, const char* name, k3d_mesh* mesh, base_character* base,
                     int32_t arena, const void* buffer, int32_t buffer_size)
{
    char file_name[K3D_NAME_SIZE];
    std::snprintf(file_name, sizeof file_name, "%s", name ? name : "");
    // The extension given is replaced: "crate.abc" is opened as "crate.zqm", or as "crate.zqc"
    // when a character is passed.
    if (char* dot = std::strrchr(file_name, '.'))
        *dot = 0;
    size_t base_length = std::strlen(file_name);
    std::snprintf(file_name + base_length, sizeof file_name - base_length, "%s", base ? ".zqc" : ".zqm");
    std::snprintf(mesh->name, sizeof mesh->name, "%s", file_name);
    Refusing_name = mesh->name;

    if (buffer) {
        stream_open_memory(s, buffer, buffer_size, mesh->name);
    } else {
        if (file_open(file, file_name, FILE_READ, FILE_PATH_DEFAULT) < 0)
            return false;
        int32_t size = file_size(file);
        uint8_t* bytes = size > 0 ? static_cast<uint8_t*>(mem_alloc(size, MEM_TYPE_GENERAL)) : nullptr;
        // A short read counts as a failure, since the parser takes the size as the number of valid
        // bytes.
        bool whole = bytes && file_read(file, bytes, size) == size;
        file_close(file);
        if (!whole) {
            mem_free(bytes);
            console_printf("Mesh %s refused: %s\n", mesh->name, size > 0 ? "read failed" : "empty file");
            return false;
        }
        // From here close_stream owns the bytes.
        File_bytes = bytes;
        stream_open_memory(s, bytes, size, mesh->name);
    }

    // The message comes before the close because it uses the stream's name.
    auto fail = [&](const char* check) {
        refuse(s, check);
        close_stream(s);
        return false;
    };
    // Magic, version, the bone flag byte and the sphere count: 4 + 4 + 1 + 4.
    if (left(s) < 13)
        return fail("shorter than a header");
    int32_t magic = stream_read_int(s);
    int32_t version = stream_read_int(s);
    if (magic != K3D_MAGIC)
        return fail("bad magic");
    if (version != K3D_VERSION)
        return fail("bad version");
    bool has_bones = stream_read_byte(s) != 0;

    int32_t spheres = stream_read_int(s);
    // At least a lone NUL for the name, then 20 bytes for bone, centre and radius.
    if (!fits(s, spheres, 1 + 20))
        return fail("sphere count beyond the file");
    mesh->spheres = alloc_array<k3d_sphere>(spheres, arena);
    mesh->sphere_count = spheres;
    for (int32_t i = 0; i < spheres; ++i) {
        k3d_sphere* sp = &mesh->spheres[i];
        if (!read_terminated(s, sp->name, sizeof sp->name) || left(s) < 20)
            return fail("sphere cut short");
        sp->bone = stream_read_int(s);
        sp->centre = read_vector(s);
        sp->radius = stream_read_float(s, 0, 0.0f);
    }

    if (left(s) < 4)
        return fail("file ends in the tag count");
    int32_t tags = stream_read_int(s);
    // At least a NUL, then bone 4, position 12 and quaternion 16.
    if (!fits(s, tags, 1 + 32))
        return fail("tag count beyond the file");
    mesh->tags = alloc_array<k3d_tag>(tags, arena);
    mesh->tag_count = tags;
    for (int32_t i = 0; i < tags; ++i) {
        k3d_tag* t = &mesh->tags[i];
        t->orientation = quat{0.0f, 0.0f, 0.0f, 1.0f};
        if (!read_terminated(s, t->name, sizeof t->name) || left(s) < 32)
            return fail("tag cut short");
        t->bone = stream_read_int(s);
        t->position = read_vector(s);
        stream_read_quat(s, &t->orientation, 0);
    }

    if (left(s) < 4)
        return fail("file ends in the bone count");
    int32_t bones = stream_read_int(s);
    if (bones < 0 || bones > K3D_MAX_BONES)
        return fail("bone count outside 0..24");
    mesh->bone_count = bones;
    // The count is kept even when the file holds no bone records. Such a mesh is still treated as
    // skinned, but its bones pointer stays null.
    if (has_bones && bones > 0) {
        if (!fits(s, bones, 1 + 52))
            return fail("bone count beyond the file");
        mesh->bones = alloc_array<k3d_bone>(bones, arena);
        for (int32_t i = 0; i < bones; ++i) {
            k3d_bone* b = &mesh->bones[i];
            if (!read_terminated(s, b->name, sizeof b->name) || left(s) < 52)
                return fail("bone cut short");
            b->parent = stream_read_int(s);
            stream_read_transform(s, &b->rest, 0, matrix43{Default_matrix, Default_vector});
            // A parent must have a lower index, or be -1 for none. Bone 0 can only have -1, bone 2
            // may have -1, 0 or 1. This rules out cycles and lets one forward pass meet each
            // parent before its children.
            if (b->parent < -1 || b->parent >= i)
                return fail("bone parent not stored before the bone");
        }
    }
    // Done after the bones because the spheres come before the bone count in the file. -1 is
    // allowed, and without bones the field is not checked.
    for (int32_t i = 0; bones > 0 && i < spheres; ++i)
        if (mesh->spheres[i].bone < -1 || mesh->spheres[i].bone >= bones)
            return fail("sphere bone outside the bones");
    for (int32_t i = 0; bones > 0 && i < tags; ++i)
        if (mesh->tags[i].bone < -1 || mesh->tags[i].bone >= bones)
            return fail("tag bone outside the bones");
    // A character that already has LODs and bones fixes the count for the meshes added to it.
    if (base && base->lod_count > 0 && base->bone_count > 0 && bones != base->bone_count)
        return fail("bone count differs from the character's");

    if (left(s) < 8)
        return fail("file ends in the submesh count");
    int32_t submeshes = stream_read_int(s);
    int32_t per = stream_read_int(s);
    if (submeshes < 0 || (submeshes > 0 && (per < 1 || per > K3D_MAX_LODS_PER_SUBMESH)))
        return fail("LODs per submesh outside 1..3");
    // With no submeshes the LOD count is never used, and may hold anything.
    if (submeshes > 0 && !fits(s, submeshes, 4 + 4 * per))
        return fail("submesh count beyond the file");
    mesh->submeshes = alloc_array<k3d_submesh>(submeshes, arena);
    mesh->submesh_count = submeshes;
    for (int32_t i = 0; i < submeshes; ++i) {
        k3d_submesh* sm = &mesh->submeshes[i];
        // Slots past the LODs in use keep FLT_MAX: with two LODs, the third distance is never
        // reached by an ordinary value.
        for (float& d : sm->switch_distance)
            d = FLT_MAX;
        if (left(s) < 4)
            return fail("submesh cut short");
        int32_t n = stream_read_int(s);
        // Each submesh repeats the count. They must agree, because the LODs below are dealt out by
        // dividing with the single value per.
        if (n != per)
            return fail("submesh LOD count differs from the file's");
        if (left(s) < 4 * n)
            return fail("switch distances cut short");
        sm->lod_count = n;
        for (int32_t l = 0; l < n; ++l)
            sm->switch_distance[l] = stream_read_float(s, 0, 0.0f);
    }

    // Cannot overflow: the check above bounded submeshes * (4 + 4 * per) by the bytes left in the
    // file.
    int32_t lod_count = submeshes * per;
    if (!fits(s, lod_count, 2 + 8))
        return fail("LOD count beyond the file");
    mesh->lods = alloc_array<k3d_lod>(lod_count, arena);
    mesh->lod_count = lod_count;
    for (int32_t i = 0; i < lod_count; ++i) {
        k3d_lod* lod = &mesh->lods[i];
        k3d_lod_init(lod);
        if (!read_terminated(s, lod->name, sizeof lod->name) ||
            !read_terminated(s, lod->second_name, sizeof lod->second_name) || left(s) < 8)
            return fail("LOD header cut short");
        lod->header_value = stream_read_int(s);
        lod->material_count = stream_read_int(s);
        // LODs are stored submesh by submesh. With three for each, LOD 7 is slot 1 of submesh 2.
        // The submesh only points into mesh->lods and owns nothing.
        mesh->submeshes[i / per].lods[i % per] = lod;
    }

    // The character's first mesh supplies the skeleton. The array is shared, not copied, so it
    // must live as long as the character uses it.
    if (has_bones && base && base->lod_count == 0) {
        base->bone_count = mesh->bone_count;
        base->bones = mesh->bones;
    }
    return true;
}

// Reads a single body at the stream's present position. No mesh is at hand here, so bone indices
// are held only to the general maximum.
bool k3d_read_submesh(stream_reader* s, k3d_lod* lod, bool skinned, int32_t arena)
{
    return read_body(s, lod, skinned, arena, K3D_MAX_BONES);
}

// Loads a whole mesh: header, then one body for each LOD, then the buffers and their release. A
// refused file returns false with the mesh emptied and the character's bones restored.
bool k3d_parse(const char* name, k3d_mesh* mesh, base_character* base, int32_t arena, const void* buffer,
               int32_t buffer_size)
{
    Tracked_count = 0;
    Tracked_overflow = false;
    stream_reader s;
    stream_init(&s);
    cfile file;
    file_init(&file);
    // A refused file leaves the character's bones as they were.
    int32_t base_bone_count = base ? base->bone_count : 0;
    k3d_bone* base_bones = base ? base->bones : nullptr;
    bool ok = k3d_read_header(&s, &file, name, mesh, base, arena, buffer, buffer_size);
    // Skinning follows the bone count in the file, not whether a character was passed.
    bool skinned = mesh->bone_count > 0;
    for (int32_t i = 0; ok && i < mesh->lod_count; ++i)
        ok = read_body(&s, &mesh->lods[i], skinned, arena, mesh->bone_count);
    // The parsed arrays are copies, so the file bytes can go before the buffers are built.
    close_stream(&s);
    file_destroy(&file);
    if (!ok) {
        // The header may already have handed over the bones of this mesh, which are about to be
        // released.
        if (base) {
            base->bone_count = base_bone_count;
            base->bones = base_bones;
        }
        // Must come before the tracked blocks are freed: the LODs, geometry and batches it walks
        // through may be among them.
        free_mesh_temporaries(mesh);
        for (int32_t i = 0; i < Tracked_count; ++i)
            mem_free(Tracked[i]);
        Tracked_count = 0;
        mesh->sphere_count = mesh->tag_count = mesh->bone_count = mesh->lod_count = mesh->submesh_count = 0;
        mesh->spheres = nullptr;
        mesh->tags = nullptr;
        mesh->bones = nullptr;
        mesh->lods = nullptr;
        mesh->submeshes = nullptr;
        return false;
    }
    // The mesh now keeps these blocks, so the list is only forgotten.
    Tracked_count = 0;

    if (!skinned) {
        for (int32_t i = 0; i < mesh->lod_count; ++i)
            k3d_build_buffers(mesh->lods[i].geometry);
    } else {
        // For a character found in the environment-map table, the amount replaces the reflection
        // of every batch. Materials that name a bitmap of their own keep it, and the others get
        // the chrome one.
        float amount = 0.0f;
        if (base && gr_envmap_find(base->name, &amount)) {
            base->flags |= BASE_CHARACTER_ENVIRONMENT_MAPPED;
            for (int32_t i = 0; i < mesh->lod_count; ++i) {
                k3d_lod* lod = &mesh->lods[i];
                for (int32_t b = 0; b < lod->geometry->batch_count; ++b)
                    lod->geometry->batches[b].reflection = amount;
                for (int32_t m = 0; m < lod->material_count; ++m)
                    if (lod->materials[m].reflection_bitmap < 0)
                        lod->materials[m].reflection_bitmap = bm_load("Chrome.tga");
            }
        }
        for (int32_t i = 0; i < mesh->lod_count; ++i)
            character_build_buffers(mesh->lods[i].geometry, arena);
    }
    mesh->arena = arena;
    // A mesh read without a character counts as cached, which decides whether a group ticket is
    // made.
    register_release(mesh, arena, skinned, base == nullptr);
    return true;
}
