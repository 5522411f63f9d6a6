// Convex polygon clipping by one plane or a list of planes.
#include "world/poly_clip.h"

#include <cstring>

namespace {

// Cuts a convex polygon against planes and keeps the part that is not in front. Distances within
// POLY_CLIP_EPSILON count as on the plane, so 0.00005 gives side 0 and its vertex is kept.
// poly_clip_planes feeds each result into the next poly_clip_plane call, swapping two buffers.
int32_t side(float d) { return d > POLY_CLIP_EPSILON ? 1 : d < -POLY_CLIP_EPSILON ? -1 : 0; }

float distance(const plane* p, const vector3& v) { return p->normal.x * v.x + p->normal.y * v.y + p->normal.z * v.z + p->d; }

} // namespace

int32_t poly_clip_plane(int32_t count, const vector3* in, vector3* out, const plane* p, int32_t capacity)
{
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const vector3& a = in[i];
        const vector3& b = in[(i + 1) % count];
        float da = distance(p, a), db = distance(p, b);
        int32_t sa = side(da), sb = side(db);
        if (sa != 1) {
            if (n >= capacity)
                return 0;
            out[n++] = a;
        }
        // Just one end is in front, so da and db differ and the division holds: da 3 and db -1
        // give s 0.75, three quarters of the way to b.
        if ((sa == 1) != (sb == 1)) {
            if (n >= capacity)
                return 0;
            float s = da / (da - db);
            out[n++] = {a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z)};
        }
    }
    return n;
}

int32_t poly_clip_planes(int32_t count, const vector3* in, vector3* out, const plane* planes, int32_t plane_count)
{
    if (count >= POLY_CLIP_MAX_VERTICES || count < 0)
        return 0;
    vector3 local[POLY_CLIP_MAX_VERTICES];
    std::memcpy(out, in, sizeof(vector3) * static_cast<std::size_t>(count));
    vector3* src = out;
    vector3* dst = local;
    for (int32_t i = 0; i < plane_count; ++i) {
        count = poly_clip_plane(count, src, dst, &planes[i], POLY_CLIP_MAX_VERTICES);
        if (count < 3)
            return 0;
        vector3* t = src;
        src = dst;
        dst = t;
    }
    // After an odd number of planes the result lies in local and must be copied back.
    if (src != out)
        std::memcpy(out, src, sizeof(vector3) * static_cast<std::size_t>(count));
    return count;
}
