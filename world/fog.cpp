// Fog volumes. The records live in a fixed pool of the list's 16 rather than on the heap.
#include "world/fog.h"

#include <algorithm>
#include <cmath>

#include "core/intersect.h"
#include "graphics/gr_vertex.h"
#include "graphics/gr_view.h"

namespace {

// Keeps a small list of fog volumes and works out how much fog lies between the camera and a
// point. Records are copied into fixed slots, and Volumes points at the used slots in the order
// they were added. Each selection stores the camera, culls the list and writes derived values into
// the volumes, which the density function then reads back. A density is therefore only meaningful
// for a volume that passed the latest selection, and only for that selection's camera.
fog_volume Records[FOG_VOLUMES_MAX];
bool Record_used[FOG_VOLUMES_MAX];
fog_volume* Volumes[FOG_VOLUMES_MAX];
int32_t Volume_count;
fog_volume* Active[FOG_ACTIVE_MAX];
int32_t Active_count;
vector3 Camera;
matrix3 Camera_orient;

void free_record(fog_volume* v) {
    const std::ptrdiff_t i = v - Records;
    if (i >= 0 && i < FOG_VOLUMES_MAX) Record_used[i] = false;
}

float component(const vector3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

// Clips a-b to the box's slab on axis i; false when the segment lies outside it.
bool clip_slab(vector3* a, vector3* b, int i, const vector3& min, const vector3& max) {
    // The swap reaches the caller, so after three axes a need not be the camera's end. The density
    // treats both ends alike, so this does no harm.
    if (component(*a, i) > component(*b, i)) std::swap(*a, *b);
    const float lo = component(min, i), hi = component(max, i);
    const float ai = component(*a, i), bi = component(*b, i);
    if (bi < lo || ai > hi) return false;
    // Both cuts work from the uncut ends, because span, ai and bi describe those. With a slab of
    // -1..1 and a segment from -3 to 5, the cuts fall at t 0.25 and 0.5.
    const vector3 a0 = *a, b0 = *b;
    const float span = bi - ai;
    if (ai < lo && span != 0.0f) {
        const float t = (lo - ai) / span;
        *a = {a0.x + (b0.x - a0.x) * t, a0.y + (b0.y - a0.y) * t, a0.z + (b0.z - a0.z) * t};
    }
    if (bi > hi && span != 0.0f) {
        const float t = (hi - ai) / span;
        *b = {a0.x + (b0.x - a0.x) * t, a0.y + (b0.y - a0.y) * t, a0.z + (b0.z - a0.z) * t};
    }
    return true;
}

vector3 to_box_frame(const fog_volume* v, const vector3& p) {
    vector3 d;
    vector_sub(&d, &p, &v->center);
    const matrix3& o = v->orientation;
    return {vector_dot(&d, &o.right), vector_dot(&d, &o.up), vector_dot(&d, &o.forward)};
}

}  // namespace

void fog_init() {
    Volume_count = 0;
    Active_count = 0;
}

void fog_level_reset() {
    for (bool& used : Record_used) used = false;
    Volume_count = 0;
    Active_count = 0;
}

fog_volume* fog_volume_add(const fog_volume* record) {
    if (Volume_count >= FOG_VOLUMES_MAX) return nullptr;
    for (int32_t i = 0; i < FOG_VOLUMES_MAX; ++i) {
        if (Record_used[i]) continue;
        Record_used[i] = true;
        Records[i] = *record;
        Volumes[Volume_count++] = &Records[i];
        return &Records[i];
    }
    return nullptr;
}

void fog_volume_remove(fog_volume* volume) {
    fog_volume** end = Volumes + Volume_count;
    fog_volume** at = std::find(Volumes, end, volume);
    if (at == end) return;
    // Later volumes move down one place, so indices held for fog_volume_get shift.
    std::copy(at + 1, end, at);
    --Volume_count;
    fog_volume** active_end = Active + Active_count;
    // Without this the active list would keep pointing at a freed slot until the next selection.
    fog_volume** in_active = std::find(Active, active_end, volume);
    if (in_active != active_end) {
        std::copy(in_active + 1, active_end, in_active);
        --Active_count;
    }
    free_record(volume);
}

int32_t fog_volume_count() { return Volume_count; }
fog_volume* fog_volume_get(int32_t i) { return i >= 0 && i < Volume_count ? Volumes[i] : nullptr; }
int32_t fog_active_count() { return Active_count; }
fog_volume* fog_active_get(int32_t i) { return i >= 0 && i < Active_count ? Active[i] : nullptr; }

void fog_select_volumes() {
    gr_get_view(&Camera, &Camera_orient);
    Active_count = 0;
    for (int32_t i = 0; i < Volume_count; ++i) {
        fog_volume* v = Volumes[i];
        if (v->type == FOG_SPHERE) {
            if (gr_cull_sphere(&v->center, v->radius)) continue;
            // A line through the whole diameter reaches density * 255. Density 0.5 and radius 10
            // give 6.375 a unit, so 20 units give 127.5.
            v->alpha_scale = v->radius > 0.0f ? v->density * 255.0f / (2.0f * v->radius) : 0.0f;
            vector_sub(&v->to_center, &v->center, &Camera);
            v->distance = vector_length(&v->to_center);
        } else if (v->type == FOG_BOX) {
            v->box_max = {v->size.x * 0.5f, v->size.y * 0.5f, v->size.z * 0.5f};
            v->box_min = {-v->box_max.x, -v->box_max.y, -v->box_max.z};
            if (gr_cull_oriented_box(&v->orientation, &v->center, &v->box_min, &v->box_max)) continue;
            v->alpha_scale = v->density * 255.0f;
            // The factor falls from 1 at the box's bottom to 0 at its top: for a height of 4, y -2
            // gives 1 and y 2 gives 0.
            v->slope = v->size.y != 0.0f ? -1.0f / v->size.y : 0.0f;
            v->offset = 0.5f;
            v->camera_local = to_box_frame(v, Camera);
        } else {
            continue;
        }
        // There is no sorting by distance: the first four visible volumes in list order win.
        if (Active_count < FOG_ACTIVE_MAX) Active[Active_count++] = v;
    }
}

float fog_volume_density(const fog_volume* v, const vector3* point) {
    float result = 0.0f;
    if (v->type == FOG_SPHERE) {
        result = intersect_segment_sphere_length(&Camera, point, &v->center, v->radius) * v->alpha_scale;
    } else if (v->type == FOG_BOX) {
        vector3 a = v->camera_local;
        vector3 b = to_box_frame(v, *point);
        for (int i = 0; i < 3; ++i)
            if (!clip_slab(&a, &b, i, v->box_min, v->box_max)) return 0.0f;
        // The factor is linear in height, so the mean of the two ends is the exact average along
        // the segment.
        const float fa = v->offset + v->slope * a.y;
        const float fb = v->offset + v->slope * b.y;
        result = vector_distance(&a, &b) * (fa + (fb - fa) * 0.5f) * v->alpha_scale;
    }
    // Written as a negated test so that a NaN also gives 0.
    if (!(result > 0.0f)) return 0.0f;
    return std::min(result, 255.0f);
}
