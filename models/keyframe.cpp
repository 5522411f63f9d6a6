// Keyframe track evaluation.
#include "models/keyframe.h"

// Turns a time into a position or an orientation: it clamps to the first and last key, finds the
// two keys around the time and blends between them, along a Bezier curve or straight line for
// positions and by an eased slerp for orientations. Tangents are points in space, not directions.
// With both set to the key's own position, as the first function does, a segment stays straight
// but starts and ends at rest, following 3u^2 - 2u^3.
void keyframe_init_tangents(keyframe_track* track)
{
    for (int32_t i = 0; i < track->position_count; ++i)
        track->positions[i].tangent_in = track->positions[i].tangent_out = track->positions[i].position;
}

namespace {

// The segment (i - 1, i) holding t and the parameter within it; keys are in time order.
template <typename key>
int32_t find_segment(const key* keys, int32_t count, int32_t t, float* u)
{
    // Both callers handle times outside the keys first, so there are at least two keys and the
    // result is the first one later than t. With times 0, 10, 20 and t = 10 the search ends at 2
    // with u = 0.
    int32_t lo = 1, hi = count - 1;
    while (lo < hi) {
        int32_t mid = (lo + hi) / 2;
        if (keys[mid].time > t)
            hi = mid;
        else
            lo = mid + 1;
    }
    int32_t span = keys[lo].time - keys[lo - 1].time;
    *u = span > 0 ? static_cast<float>(t - keys[lo - 1].time) / static_cast<float>(span) : 0.0f;
    return lo;
}

vector3 scaled_sum(float a, const vector3& p, float b, const vector3& q)
{
    return {a * p.x + b * q.x, a * p.y + b * q.y, a * p.z + b * q.z};
}

} // namespace

void keyframe_eval_position(const keyframe_track* track, vector3* out, int32_t t)
{
    int32_t n = track->position_count;
    const keyframe_position_key* k = track->positions;
    if (n == 0) {
        *out = {0, 0, 0};
        return;
    }
    if (t <= k[0].time) {
        *out = k[0].position;
        return;
    }
    if (t >= k[n - 1].time) {
        *out = k[n - 1].position;
        return;
    }
    float u;
    int32_t i = find_segment(k, n, t, &u);
    const vector3& p0 = k[i - 1].position;
    const vector3& p1 = k[i].position;
    if (p0.x == p1.x && p0.y == p1.y && p0.z == p1.z) {
        *out = p0;
        return;
    }
    if (n == 2) {
        *out = scaled_sum(1.0f - u, p0, u, p1);
        return;
    }
    float v = 1.0f - u;
    vector3 a = scaled_sum(v * v * v, p0, 3.0f * v * v * u, k[i - 1].tangent_out);
    vector3 b = scaled_sum(3.0f * v * u * u, k[i].tangent_in, u * u * u, p1);
    *out = {a.x + b.x, a.y + b.y, a.z + b.z};
}

float keyframe_ease(float u, float a, float b)
{
    if (u == 0.0f || u == 1.0f)
        return u;
    float sum = a + b;
    if (sum > 1.0f) {
        a /= sum;
        b /= sum;
    }
    if (sum == 0.0f)
        return u;
    // Speed climbs to 2h over a, holds, then falls over b; this h makes the total distance 1. For
    // a = 0.2 and b = 0.3, h is 1/1.5, and at u = 0.2 the first two formulas both give 0.133. A
    // zero a or b leaves its own branch unreached, so neither divides by zero.
    float h = 1.0f / (2.0f - a - b);
    if (u < a)
        return h * u * u / a;
    if (u < 1.0f - b)
        return h * (2.0f * u - a);
    return 1.0f - h * (1.0f - u) * (1.0f - u) / b;
}

void keyframe_eval_rotation(const keyframe_track* track, matrix3* out, int32_t t)
{
    int32_t n = track->rotation_count;
    const keyframe_rotation_key* k = track->rotations;
    if (n == 0) {
        matrix_identity(out);
        return;
    }
    cquat c;
    if (n == 1 || t <= k[0].time) {
        c = k[0].rotation;
    } else if (t >= k[n - 1].time) {
        c = k[n - 1].rotation;
    } else {
        float u;
        int32_t i = find_segment(k, n, t, &u);
        // The segment speeds up by the earlier key's ease_out and slows down by the later key's
        // ease_in.
        u = keyframe_ease(u, k[i - 1].ease_out / 127.0f, k[i].ease_in / 127.0f);
        cquat_slerp(&c, &k[i - 1].rotation, &k[i].rotation, u);
    }
    constexpr float s = 1.0f / CQUAT_ONE;
    quat q{c.x * s, c.y * s, c.z * s, c.w * s};
    quat_to_matrix(&q, out);
    out->forward = {-out->forward.x, -out->forward.y, -out->forward.z};
}
