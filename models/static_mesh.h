// Mesh files (.zqm static meshes named ".k3d", .zqc character LOD files) and the static mesh
// cache of 768 records on two rings (loaded, free). Every record, array and geometry of a mesh
// lives in the memory the caller names (arenas 1-3, or types 4-6 inside the current memory
// group) and goes with it; the cache only links records. A file is validated whole: a bad count,
// index or offset refuses the file with one console line naming it and the check.
// Main thread only; k3d_cache_init runs once from the character start-up.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/quat.h"
#include "core/vector.h"

struct base_character;
struct stream_reader;
struct cfile;

constexpr int32_t K3D_MAGIC = static_cast<int32_t>(0x87128712u);
constexpr int32_t K3D_VERSION = 276;
constexpr int32_t K3D_CACHE_SIZE = 768;
constexpr int32_t K3D_MAX_LODS_PER_SUBMESH = 3;
constexpr int32_t K3D_MAX_BONES = 24;           // the pose arrays of a character instance
constexpr int32_t K3D_MAX_VERTICES = 65536;     // 16-bit index buffers
constexpr int32_t K3D_MAX_MORPH_INDEX = 2048;   // the renderer's morph-present table
constexpr int32_t K3D_NAME_SIZE = 64;
constexpr int32_t K3D_LOD_NAME_SIZE = 65;
constexpr int32_t K3D_TEXTURE_NAME_SIZE = 260;
constexpr int32_t K3D_COUNTED_NAME_MAX = 64;
constexpr uint32_t K3D_PACKAGE_OWNER_PERMANENT = 0xBAADF00Du;

struct k3d_sphere {
    char name[24];
    int32_t bone;        // the bone that carries it, -1 for none
    vector3 centre;      // model space
    float radius;
};

struct k3d_tag {
    char name[64];
    int32_t bone;
    vector3 position;
    quat orientation;
};

struct k3d_bone {
    char name[28];
    matrix43 rest;       // applied to a model-space vertex before the posed bone transform
    int32_t parent;      // -1 for a root
};

struct k3d_triangle {
    int32_t index[3];
    float u[3];
    float v[3];
};

struct k3d_vertex_weights {
    uint8_t bone[4];
    float weight[4];
};

struct k3d_material {
    uint8_t translucent;         // characters draw such batches alpha-blended
    uint8_t slot_a[4];           // left to the renderers
    uint8_t slot_b[4];
    int32_t reflection_bitmap;   // -1 when none
};

struct k3d_batch {
    int32_t texture;             // index into the geometry's textures
    int32_t material;            // index into the LOD's materials
    float reflection;            // 0: no environment map
    int32_t triangle_count;
    k3d_triangle* triangles;     // static LODs: heap, freed once the buffers are built
    int32_t vertex_count;        // static LODs only
    vector3* positions;          // static LODs only, heap
    vector3* normals;
    vector3 centre;              // always zero
    uint8_t bone_palette[4];     // character LODs; nothing reads it
    int32_t first_vertex;        // lowest vertex index in the vertex buffer
    int32_t last_vertex;
    int32_t first_index;
};

struct k3d_geometry {
    vector3 bbox_min, bbox_max;
    vector3 sphere_centre;       // also places the LOD when it is drawn
    float sphere_radius;
    int32_t batch_count;
    k3d_batch* batches;
    int32_t texture_count;
    int32_t* textures;           // bitmap handles
    int32_t vertex_count;        // static: sum over batches; character: shared vertices
    // Character LODs only.
    vector3* positions;
    int32_t morph_flag;
    uint16_t* morph_indices;     // null unless the morph flag is above 0
    vector3* normals;
    k3d_vertex_weights* weights;
    // Renderer data.
    float* uv;                   // character LODs: u, v per shared vertex
    int32_t vertex_buffer;       // -1 when none (an empty LOD has none)
    int32_t index_buffer;
};

struct k3d_lod {
    char name[K3D_LOD_NAME_SIZE];
    char second_name[K3D_LOD_NAME_SIZE];
    k3d_geometry* geometry;
    int32_t material_count;
    k3d_material* materials;
    int32_t header_value;        // stored, read by no renderer
};

struct k3d_submesh {
    int32_t lod_count;           // 1 to 3
    k3d_lod* lods[K3D_MAX_LODS_PER_SUBMESH];
    float switch_distance[K3D_MAX_LODS_PER_SUBMESH];   // level i while the view distance is below i
};

struct k3d_mesh {
    char name[K3D_NAME_SIZE];    // base name + ".zqm" or ".zqc"
    int32_t sphere_count, tag_count, bone_count;
    int32_t lod_count;           // submesh count x LODs per submesh
    int32_t submesh_count;
    k3d_sphere* spheres;
    k3d_tag* tags;
    k3d_bone* bones;             // null when the file has no bones
    k3d_lod* lods;               // submesh 0 LOD 0, submesh 0 LOD 1, ..., submesh 1 LOD 0, ...
    k3d_submesh* submeshes;
    // The cache's own fields.
    uint8_t persistent;
    int32_t counter;
    k3d_mesh* next;
    k3d_mesh* prev;
    int32_t arena;               // the memory type the mesh was read into
    uint32_t generation;         // counts the record's allocations
};

// Reader. buffer: the file's bytes (then nothing is opened), else the file is found by name.
bool k3d_read_header(stream_reader* s, cfile* file, const char* name, k3d_mesh* mesh, base_character* base,
                     int32_t arena, const void* buffer, int32_t buffer_size);
bool k3d_read_submesh(stream_reader* s, k3d_lod* lod, bool skinned, int32_t arena);
bool k3d_parse(const char* name, k3d_mesh* mesh, base_character* base, int32_t arena, const void* buffer,
               int32_t buffer_size);
void k3d_lod_init(k3d_lod* lod);
void k3d_lod_clear_geometry(k3d_lod* lod);
// Frees the heap arrays of a static LOD that were not yet handed to its buffers.
void k3d_geometry_free_temporaries(k3d_geometry* geometry);

// Buffers of one LOD geometry (a static LOD: 32-byte vertices in batch order; a character LOD:
// its shared vertices and per-vertex u, v). Both are released with the memory that holds them.
int32_t k3d_build_buffers(k3d_geometry* geometry);
void character_build_buffers(k3d_geometry* geometry, int32_t arena);
void character_release_buffers(void* geometry);
// Releases a mesh LOD geometry's vertex buffer, then its index buffer (registered by the mesh
// reader with the memory that holds the geometry); the handles become -1.
void k3d_release_buffers(void* lod_geometry);

// Cache.
void k3d_cache_init();
k3d_mesh* k3d_load(const char* name, int32_t mode, float* radius_out, int32_t flag, int32_t buffer);
void k3d_release(k3d_mesh* mesh, bool force);
// A mesh kept in a module's slot for one level: loaded into the level arena (mode 2) when the
// slot is empty, and the slot is emptied when that arena is reset, so it never outlives its data.
k3d_mesh* k3d_load_for_level(k3d_mesh** slot, const char* name);
void k3d_release_non_persistent();
int32_t k3d_find_tag(const k3d_mesh* mesh, const char* name);
void k3d_get_tag(const k3d_mesh* mesh, int32_t index, vector3* position, matrix3* orientation);
void k3d_get_tag_world(const k3d_mesh* mesh, int32_t index, const matrix3* object_orientation,
                       const vector3* object_position, matrix3* orientation_out, vector3* position_out);
int32_t k3d_sphere_count(const k3d_mesh* mesh);
bool k3d_get_sphere(const k3d_mesh* mesh, int32_t index, vector3* centre, float* radius);
int32_t k3d_find_sphere(const k3d_mesh* mesh, const char* name);
void k3d_get_bsphere(const k3d_mesh* mesh, vector3* centre, float* radius);
void k3d_get_bbox(const k3d_mesh* mesh, vector3* min, vector3* max, int32_t submesh);
int32_t k3d_submesh_count(const k3d_mesh* mesh);
// Hands every material to the bitmap manager's touch, which keeps nothing (the level loader).
void k3d_touch_materials(k3d_mesh* mesh);
// Whether the record is on the loaded ring.
bool k3d_is_cached(const k3d_mesh* mesh);
// Loaded-ring size (statistics and tests).
int32_t k3d_loaded_count();
