// Bezier curves and Catmull-Rom splines.
#include "core/curves.h"

#include <cmath>


// Evaluates cubic Bezier curves as a weighted sum of four control points, and splines as a
// weighted sum of four neighbouring slots. Setting up a Bezier curve copies the points and aims
// refs at the copies; evaluation reads through refs alone, so they must be set first. Drawing
// steps t from 0 to 1 and hands each piece to the line call held here. Setting a spline's points
// also works out the extra slot at each end.
bool (*Curve_draw_line)(const vector3* p0, const vector3* p1, uint32_t mode) = nullptr;

// The four weights add up to 1; at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125.
float bezier_basis(int i, float t)
{
    float u = 1.0f - t;
    switch (i) {
    case 0: return u * u * u;
    case 1: return 3.0f * t * u * u;
    case 2: return 3.0f * t * t * u;
    case 3: return t * t * t;
    default: return 0.0f;
    }
}

void bezier_link_points(bezier_curve* curve)
{
    // These pointers lead into this very struct. After a plain struct copy they still lead to the
    // source's points, until this is called on the copy.
    for (int i = 0; i < 4; i++) curve->refs[i] = &curve->points[i];
}

void bezier_init(bezier_curve* curve, const vector3* p0, const vector3* p1, const vector3* p2, const vector3* p3)
{
    curve->points[0] = *p0;
    curve->points[1] = *p1;
    curve->points[2] = *p2;
    curve->points[3] = *p3;
    bezier_link_points(curve);
}

bezier_curve* bezier_construct(bezier_curve* curve, const vector3* p0, const vector3* p1, const vector3* p2,
                               const vector3* p3)
{
    bezier_init(curve, p0, p1, p2, p3);
    return curve;
}

void bezier_evaluate(const bezier_curve* curve, vector3* out, float t)
{
    if (out == nullptr) return;
    // Summed in a local, so out may be one of the control points.
    vector3 r = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; i++) {
        float w = bezier_basis(i, t);
        r.x += w * curve->refs[i]->x;
        r.y += w * curve->refs[i]->y;
        r.z += w * curve->refs[i]->z;
    }
    *out = r;
}

void bezier_draw(const bezier_curve* curve, int segments)
{
    if (segments < 2 || !Curve_draw_line) return;
    vector3 prev, next;
    bezier_evaluate(curve, &prev, 0.0f);
    // Running up to and including segments makes the last t exactly 1: four segments use 0.25,
    // 0.5, 0.75 and 1.
    for (int k = 1; k <= segments; k++) {
        bezier_evaluate(curve, &next, static_cast<float>(k) / static_cast<float>(segments));
        Curve_draw_line(&prev, &next, 0);
        prev = next;
    }
}

void spline_set_points(spline* s, int count, const vector3* points)
{
    if (count > SPLINE_MAX_POINTS || count < 0) {
        s->count = 0;
        return;
    }
    s->count = count;
    // points is not read for a count of 0.
    if (count == 0) return;
    for (int i = 0; i < count; i++) s->slots[i + 1] = points[i];
    const vector3& first = points[0];
    const vector3& last = points[count - 1];
    // A single point has no neighbour to extend from: it is its own extension.
    const vector3& second = count > 1 ? points[1] : first;
    const vector3& before_last = count > 1 ? points[count - 2] : last;
    // The extra slots continue the end pieces by a tenth of their length: for x values 0 and 10
    // they are -1 and 11.
    s->slots[0] = {first.x + (first.x - second.x) * 0.1f, first.y + (first.y - second.y) * 0.1f,
                   first.z + (first.z - second.z) * 0.1f};
    s->slots[count + 1] = {last.x + (last.x - before_last.x) * 0.1f, last.y + (last.y - before_last.y) * 0.1f,
                           last.z + (last.z - before_last.z) * 0.1f};
}

spline* spline_init(spline* s, int count, const vector3* points)
{
    spline_set_points(s, count, points);
    return s;
}

void spline_evaluate(const spline* s, vector3* out, float t)
{
    int n = s->count;
    if (n <= 0) {
        *out = {0.0f, 0.0f, 0.0f};
        return;
    }
    if (!(t > 0.0f)) t = 0.0f;  // negative (or NaN) t is the first point
    // This also bounds the index: below here i is at most n − 1.
    if (t >= static_cast<float>(n)) {
        *out = s->slots[n];
        return;
    }
    int i = static_cast<int>(std::floor(t));
    float u = t - static_cast<float>(i);
    float u2 = u * u, u3 = u2 * u;
    // At u = 0 the weights are 0, 1, 0, 0, so a whole t hits points[t] exactly; at u = 0.5 they
    // are -0.0625, 0.5625, 0.5625, -0.0625.
    float w[4] = {u2 - 0.5f * u3 - 0.5f * u, 1.5f * u3 - 2.5f * u2 + 1.0f, 0.5f * u - 1.5f * u3 + 2.0f * u2,
                  0.5f * u3 - 0.5f * u2};
    vector3 r = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 4; k++) {
        // Past the last point the fourth slot would lie beyond the extension: hold it there.
        int slot = i + k;
        // Reached for i = n − 1 and k = 3. With 30 points, slot 32 would be outside the array.
        if (slot > n + 1) slot = n + 1;
        r.x += w[k] * s->slots[slot].x;
        r.y += w[k] * s->slots[slot].y;
        r.z += w[k] * s->slots[slot].z;
    }
    *out = r;
}
