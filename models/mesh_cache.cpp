// The static mesh cache: 768 records on a loaded and a free ring, found by name without regard
// to case; tag, sphere and bound queries of a loaded mesh.
#include "models/static_mesh.h"

#include "core/ring.h"

#include "core/console.h"
#include "core/file_system.h"
#include "core/memory.h"
#include "core/quat.h"
#include "graphics/bitmap.h"

#include <cfloat>
#include <initializer_list>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Keeps loaded meshes in a fixed array whose records move between a loaded and a free ring, so
// pointers to records stay valid as addresses while their contents may be replaced. Loading
// searches the loaded ring by name and takes a free record only on a miss; releasing just moves
// the record back, and its contents stay until it is reused. The remaining functions read a loaded
// mesh, finding tags and spheres by name prefix, placing tags in the world and merging the bounds
// of its LODs.
k3d_mesh Meshes[K3D_CACHE_SIZE];
k3d_mesh* Loaded_head;
k3d_mesh* Free_head;
int32_t Loaded_count;

// The address check rejects pointers from outside the array; the walk then tells loaded records
// from free ones. Its cost grows with the number of loaded meshes.
bool on_loaded_ring(const k3d_mesh* mesh)
{
    if (mesh < Meshes || mesh >= Meshes + K3D_CACHE_SIZE || !Loaded_head)
        return false;
    const k3d_mesh* m = Loaded_head;
    do {
        if (m == mesh)
            return true;
        m = m->next;
    } while (m != Loaded_head);
    return false;
}

k3d_mesh* allocate(bool persistent)
{
    if (!Free_head) {
        console_printf("\nWarning: not enough K3Ds to meet demands!\n");
        return nullptr;
    }
    k3d_mesh* m = Free_head;
    ring_remove(&Free_head, m);
    ring_append(&Loaded_head, m);
    ++Loaded_count;
    // The record is already linked into the loaded ring, so its links must survive the wipe or the
    // ring would break. The generation survives too, one higher, so successive meshes in the same
    // record carry different numbers.
    k3d_mesh* next = m->next;
    k3d_mesh* prev = m->prev;
    uint32_t generation = m->generation + 1;
    *m = k3d_mesh{};
    m->next = next;
    m->prev = prev;
    m->generation = generation;
    m->persistent = persistent;
    return m;
}

void to_free_ring(k3d_mesh* m)
{
    ring_remove(&Loaded_head, m);
    ring_append(&Free_head, m);
    --Loaded_count;
}

void strip_extension(const char* name, char* out, size_t size)
{
    std::snprintf(out, size, "%s", name ? name : "");
    // Cuts at the last dot only: "crate.old.k3d" becomes "crate.old".
    if (char* dot = std::strrchr(out, '.'))
        *dot = 0;
}

float scrub(float v) { return std::isnan(v) ? 0.0f : v; }

// Prefix match over the length of the given text, without regard to case.
template <typename T>
int32_t find_by_prefix(const T* items, int32_t count, const char* name)
{
    if (!name)
        return -1;
    // The length is that of the text asked for, so "hand" finds "Hand_left" but "hand_left" does
    // not find "hand". The first match in array order wins, and an empty text matches the first
    // item.
    size_t n = std::strlen(name);
    for (int32_t i = 0; i < count; ++i)
        if (strncasecmp(items[i].name, name, n) == 0)
            return i;
    return -1;
}

} // namespace

void k3d_cache_init()
{
    Loaded_head = Free_head = nullptr;
    Loaded_count = 0;
    for (k3d_mesh& m : Meshes) {
        m = k3d_mesh{};
        ring_append(&Free_head, &m);
    }
}

int32_t k3d_loaded_count() { return Loaded_count; }

k3d_mesh* k3d_load(const char* name, int32_t mode, float* radius_out, int32_t, int32_t)
{
    // Both rings are empty only before the first initialisation; after it, each record is on one
    // of them.
    if (!Free_head && !Loaded_head)
        k3d_cache_init();
    char base[K3D_NAME_SIZE];
    strip_extension(name, base, sizeof base);
    char model[K3D_NAME_SIZE + 4];
    std::snprintf(model, sizeof model, "%s.k3d", base);
    // Requested before the cache is searched, so this happens on a hit as well as on a miss.
    peg_load_model(model, nullptr, 0, mode == MEM_TYPE_ARENA_1 ? static_cast<int32_t>(K3D_PACKAGE_OWNER_PERMANENT) : -1,
                   mode);
    char search[K3D_NAME_SIZE + 4];
    // Cached names are compared with the .zqm extension, whatever extension the caller gave.
    std::snprintf(search, sizeof search, "%s.zqm", base);

    k3d_mesh* found = nullptr;
    if (Loaded_head) {
        k3d_mesh* m = Loaded_head;
        do {
            if (strcasecmp(m->name, search) == 0) {
                found = m;
                break;
            }
            m = m->next;
        } while (m != Loaded_head);
    }
    if (!found) {
        found = allocate(mode == MEM_TYPE_ARENA_1);
        if (!found)
            return nullptr;
        if (!k3d_parse(base, found, nullptr, mode, nullptr, 0)) {
            // Forced, because a record allocated for arena 1 is persistent and a plain release
            // would leave it on the loaded ring.
            k3d_release(found, true);
            return nullptr;
        }
    }
    // Widens the radius to one measured from the model's origin: a centre at (3, 4, 0) with radius
    // 2 gives 5 + 2 = 7.
    if (radius_out) {
        vector3 centre{};
        k3d_get_bsphere(found, &centre, radius_out);
        *radius_out += vector_length(&centre);
    }
    return found;
}

namespace {
void forget_level_slot(void* slot) { *static_cast<k3d_mesh**>(slot) = nullptr; }
} // namespace

k3d_mesh* k3d_load_for_level(k3d_mesh** slot, const char* name)
{
    // Loads once and then serves the slot until arena 2 is released, when the callback clears it
    // and the next call loads again. A failed load leaves the slot null, so it is retried on each
    // call. The slot itself must outlive the arena.
    if (*slot == nullptr) {
        *slot = k3d_load(name, MEM_TYPE_ARENA_2, nullptr, 0, 0);
        if (*slot != nullptr)
            mem_on_release(forget_level_slot, slot, MEM_TYPE_ARENA_2);
    }
    return *slot;
}

bool k3d_is_cached(const k3d_mesh* mesh) { return on_loaded_ring(mesh); }

void k3d_release(k3d_mesh* mesh, bool force)
{
    // The ring test makes releasing a record twice harmless, as it would otherwise be unlinked
    // from a ring it is no longer on.
    if (!mesh || (!force && mesh->persistent) || !on_loaded_ring(mesh))
        return;
    to_free_ring(mesh);
}

void k3d_release_non_persistent()
{
    if (!Loaded_head)
        return;
    // One walk over the ring as it stood; records leave it as they are met.
    int32_t n = Loaded_count;
    k3d_mesh* m = Loaded_head;
    for (int32_t i = 0; i < n; ++i) {
        // Read before the move, since afterwards the record's links belong to the free ring. The
        // count is likewise taken up front because it drops with each move.
        k3d_mesh* next = m->next;
        if (!m->persistent)
            to_free_ring(m);
        m = next;
    }
}

int32_t k3d_find_tag(const k3d_mesh* mesh, const char* name)
{
    return mesh ? find_by_prefix(mesh->tags, mesh->tag_count, name) : -1;
}

int32_t k3d_find_sphere(const k3d_mesh* mesh, const char* name)
{
    return mesh ? find_by_prefix(mesh->spheres, mesh->sphere_count, name) : -1;
}

void k3d_get_tag(const k3d_mesh* mesh, int32_t index, vector3* position, matrix3* orientation)
{
    // A bad index leaves the outputs untouched, so callers should set them beforehand, as
    // k3d_get_tag_world does.
    if (!mesh || index < 0 || index >= mesh->tag_count)
        return;
    const k3d_tag& t = mesh->tags[index];
    if (position)
        *position = {scrub(t.position.x), scrub(t.position.y), scrub(t.position.z)};
    if (orientation) {
        quat_to_matrix(&t.orientation, orientation);
        for (vector3* row : {&orientation->right, &orientation->up, &orientation->forward})
            *row = {scrub(row->x), scrub(row->y), scrub(row->z)};
    }
}

void k3d_get_tag_world(const k3d_mesh* mesh, int32_t index, const matrix3* object_orientation,
                       const vector3* object_position, matrix3* orientation_out, vector3* position_out)
{
    if (!mesh || index < 0 || index >= mesh->tag_count)
        return;
    vector3 p{};
    matrix3 m = Default_matrix;
    k3d_get_tag(mesh, index, &p, &m);
    const matrix3& o = *object_orientation;
    // Takes a vector from object to world axes as a weighted sum of the object's rows. If right is
    // (0, 0, 1), the vector (1, 0, 0) becomes (0, 0, 1).
    auto in_object = [&](const vector3& v) {
        return vector3{v.x * o.right.x + v.y * o.up.x + v.z * o.forward.x,
                       v.x * o.right.y + v.y * o.up.y + v.z * o.forward.y,
                       v.x * o.right.z + v.y * o.up.z + v.z * o.forward.z};
    };
    // Written before the position is worked out, and o is a reference, so orientation_out must not
    // be the object's own matrix when both outputs are wanted.
    if (orientation_out)
        *orientation_out = {in_object(m.right), in_object(m.up), in_object(m.forward)};
    if (position_out) {
        vector3 r = in_object(p);
        *position_out = {object_position->x + r.x, object_position->y + r.y, object_position->z + r.z};
    }
}

int32_t k3d_sphere_count(const k3d_mesh* mesh) { return mesh ? mesh->sphere_count : 0; }

bool k3d_get_sphere(const k3d_mesh* mesh, int32_t index, vector3* centre, float* radius)
{
    if (!mesh || index < 0 || index >= mesh->sphere_count)
        return false;
    if (centre)
        *centre = mesh->spheres[index].centre;
    if (radius)
        *radius = mesh->spheres[index].radius;
    return true;
}

void k3d_get_bbox(const k3d_mesh* mesh, vector3* min, vector3* max, int32_t submesh)
{
    // Inverted limits, so the first box added replaces them. If none is added, the caller receives
    // min greater than max.
    vector3 lo{FLT_MAX, FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    auto add = [&](const k3d_geometry* g) {
        if (!g)
            return;
        lo = {std::fmin(lo.x, g->bbox_min.x), std::fmin(lo.y, g->bbox_min.y), std::fmin(lo.z, g->bbox_min.z)};
        hi = {std::fmax(hi.x, g->bbox_max.x), std::fmax(hi.y, g->bbox_max.y), std::fmax(hi.z, g->bbox_max.z)};
    };
    // A negative submesh joins the boxes of all the mesh's LODs; otherwise only the first LOD of
    // that submesh counts.
    if (mesh && submesh < 0) {
        for (int32_t i = 0; i < mesh->lod_count; ++i)
            add(mesh->lods[i].geometry);
    } else if (mesh && submesh < mesh->submesh_count && mesh->submeshes[submesh].lods[0]) {
        add(mesh->submeshes[submesh].lods[0]->geometry);
    }
    if (min)
        *min = lo;
    if (max)
        *max = hi;
}

void k3d_get_bsphere(const k3d_mesh* mesh, vector3* centre, float* radius)
{
    vector3 lo{FLT_MAX, FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    int32_t lods = mesh ? mesh->lod_count : 0;
    for (int32_t i = 0; i < lods; ++i) {
        const k3d_geometry* g = mesh->lods[i].geometry;
        if (!g)
            continue;
        const vector3& c = g->sphere_centre;
        lo = {std::fmin(lo.x, c.x + g->bbox_min.x), std::fmin(lo.y, c.y + g->bbox_min.y),
              std::fmin(lo.z, c.z + g->bbox_min.z)};
        hi = {std::fmax(hi.x, c.x + g->bbox_max.x), std::fmax(hi.y, c.y + g->bbox_max.y),
              std::fmax(hi.z, c.z + g->bbox_max.z)};
    }
    // The centre is the middle of the joint box, and the radius then grows until it covers each
    // LOD's sphere. Spheres at x = 0 with radius 1 and x = 4 with radius 2, in boxes that just fit
    // them, span -1 to 6, giving centre 2.5 and radius 3.5.
    vector3 middle{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    float r = 0.0f;
    for (int32_t i = 0; i < lods; ++i) {
        const k3d_geometry* g = mesh->lods[i].geometry;
        if (g) {
            float reach = vector_distance(&middle, &g->sphere_centre) + g->sphere_radius;
            r = reach > r ? reach : r;
        }
    }
    if (lods == 0)
        middle = {0.0f, 0.0f, 0.0f};
    if (centre)
        *centre = middle;
    if (radius)
        *radius = r;
}

int32_t k3d_submesh_count(const k3d_mesh* mesh) { return mesh ? mesh->submesh_count : 0; }

void k3d_touch_materials(k3d_mesh* mesh)
{
    // The bitmap manager keeps no use marks on this platform, so touching leaves them as they are.
    (void)mesh;
}
