// One-plane polygon clip (Sutherland-Hodgman); corners on the plane count as kept.
#include "models/poly_clip.h"

int32_t poly_clip_plane(int32_t count, const vector3* in, vector3* out, const plane* p) {
    if (count < 1 || count > POLY_CLIP_MAX_IN) return 0;
    auto distance = [p](const vector3& v) {
        return p->normal.x * v.x + p->normal.y * v.y + p->normal.z * v.z + p->d;
    };
    int32_t n = 0;
    const vector3* a = &in[count - 1];
    float da = distance(*a);
    for (int32_t i = 0; i < count; ++i) {
        const vector3* b = &in[i];
        float db = distance(*b);
        // A crossing strictly between the two corners: one in front, the other behind.
        if ((da > 0.0f && db < 0.0f) || (da < 0.0f && db > 0.0f)) {
            float t = da / (da - db);
            out[n++] = {a->x + (b->x - a->x) * t, a->y + (b->y - a->y) * t, a->z + (b->z - a->z) * t};
        }
        if (db <= 0.0f) out[n++] = *b;
        a = b;
        da = db;
    }
    return n;
}
