// Quaternions and their compressed 16-bit form.
#include "core/quat.h"

#include <cmath>

// Converts, multiplies, normalises and interpolates rotations held as quaternions, in float and in
// a 16-bit form scaled by 16383. Compressed products pass through float and back, while compressed
// slerp, log and exp compute straight from the raw numbers; to_raw cuts and clamps what they
// store. Squad is built from three slerps, and the relative logs from conjugate, normalise,
// multiply and log. Results are finished in locals or temporaries before they are stored, so an
// output may also be an input.
const quat Quat_identity = {0.0f, 0.0f, 0.0f, 1.0f};
const cquat Cquat_identity = {0, 0, 0, CQUAT_ONE};

// A raw component covers about -2 to 2, since 32767 / 16383 is just over 2.
static const float CQUAT_SCALE = 16383.0f;
static const float CQUAT_INV = 1.0f / 16383.0f;

// Truncation toward zero into the 16-bit range; values past it (from non-unit input) saturate
// instead of wrapping.
static int16_t to_raw(float v)
{
    // The negated test also catches NaN, which becomes 0. In range the fraction is dropped: 0.7071
    // * 16383 = 11584.4 gives 11584.
    if (!(v > -32768.0f)) return v != v ? 0 : -32768;
    if (v >= 32767.0f) return 32767;
    return static_cast<int16_t>(static_cast<int>(v));
}

static quat cquat_to_float(const cquat* c)
{
    return {c->x * CQUAT_INV, c->y * CQUAT_INV, c->z * CQUAT_INV, c->w * CQUAT_INV};
}

void quat_identity(quat* q) { *q = Quat_identity; }
void quat_set_identity(quat* q) { *q = Quat_identity; }
void quat_set(quat* q, float x, float y, float z, float w) { *q = {x, y, z, w}; }
void cquat_init(cquat* q) { *q = {0, 0, 0, 1}; }
void cquat_set(cquat* q, int16_t x, int16_t y, int16_t z, int16_t w) { *q = {x, y, z, w}; }

void cquat_from_quat(cquat* c, const quat* q)
{
    *c = {to_raw(q->x * CQUAT_SCALE), to_raw(q->y * CQUAT_SCALE), to_raw(q->z * CQUAT_SCALE),
          to_raw(q->w * CQUAT_SCALE)};
}

void quat_from_matrix(quat* q, const matrix3* mat)
{
    // The rows are taken as right, up, forward, matching x, y, z; quat_to_matrix writes them the
    // same way, so the two must change together.
    const float m0 = mat->right.x, m1 = mat->right.y, m2 = mat->right.z;
    const float m3 = mat->up.x, m4 = mat->up.y, m5 = mat->up.z;
    const float m6 = mat->forward.x, m7 = mat->forward.y, m8 = mat->forward.z;
    float trace = m0 + m4 + m8;
    // Here s is 2w and at least 1, so the division is well conditioned. Identity has trace 3: s =
    // 2, k = 0.25, w = 1.
    if (trace >= 0.0f) {
        float s = std::sqrt(trace + 1.0f);
        float k = 0.5f / s;
        *q = {k * (m7 - m5), k * (m2 - m6), k * (m3 - m1), s * 0.5f};
        return;
    }
    // With a negative trace w may be near 0, so the largest diagonal entry picks the component
    // found by square root. A half turn about x has diagonal 1, -1, -1: i = 0, s = 2, x = 1.
    int i = m4 > m0 ? 1 : 0;
    if (m8 > (i == 1 ? m4 : m0)) i = 2;
    if (i == 0) {
        float s = std::sqrt(m0 - (m4 + m8) + 1.0f), k = 0.5f / s;
        *q = {s * 0.5f, k * (m3 + m1), k * (m6 + m2), k * (m7 - m5)};
    } else if (i == 1) {
        float s = std::sqrt(m4 - (m8 + m0) + 1.0f), k = 0.5f / s;
        *q = {k * (m3 + m1), s * 0.5f, k * (m7 + m5), k * (m2 - m6)};
    } else {
        float s = std::sqrt(m8 - (m4 + m0) + 1.0f), k = 0.5f / s;
        *q = {k * (m6 + m2), k * (m7 + m5), s * 0.5f, k * (m3 - m1)};
    }
}

void quat_from_matrix_normalized(quat* q, const matrix3* m)
{
    quat_from_matrix(q, m);
    quat_normalize(q);
}

// Expects unit length, as nothing is normalised here. A quarter turn about z (z = w = 0.7071)
// gives right = 0, -1, 0 and up = 1, 0, 0.
void quat_to_matrix(const quat* q, matrix3* m)
{
    float x = q->x, y = q->y, z = q->z, w = q->w;
    m->right = {1.0f - 2.0f * y * y - 2.0f * z * z, 2.0f * x * y - 2.0f * w * z, 2.0f * (x * z + w * y)};
    m->up = {2.0f * (w * z + x * y), 1.0f - 2.0f * x * x - 2.0f * z * z, 2.0f * y * z - 2.0f * w * x};
    m->forward = {2.0f * x * z - 2.0f * w * y, 2.0f * (w * x + y * z), 1.0f - 2.0f * x * x - 2.0f * y * y};
}

void quat_to_transform(const quat* q, matrix43* xf)
{
    quat_to_matrix(q, &xf->rot);
    xf->origin = {0.0f, 0.0f, 0.0f};
}

// Computes a times b, with the output as the middle argument. Order matters: unit x times unit y
// gives z, swapped gives -z.
void quat_multiply(const quat* a, quat* out, const quat* b)
{
    quat r;
    r.x = a->w * b->x + a->x * b->w + a->y * b->z - a->z * b->y;
    r.y = a->w * b->y + a->y * b->w + a->z * b->x - a->x * b->z;
    r.z = a->w * b->z + a->z * b->w + a->x * b->y - a->y * b->x;
    r.w = a->w * b->w - (a->x * b->x + a->y * b->y + a->z * b->z);
    *out = r;
}

void cquat_multiply(const cquat* a, cquat* out, const cquat* b)
{
    // Truncation on the way back can take almost one raw unit off each component, so long chains
    // of products need renormalising.
    quat fa = cquat_to_float(a), fb = cquat_to_float(b), r;
    quat_multiply(&fa, &r, &fb);
    cquat_from_quat(out, &r);
}

float quat_dot(const quat* a, const quat* b) { return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w; }

float cquat_dot(const cquat* a, const cquat* b)
{
    // In 64 bits: four products of -32768 overflow an int.
    int64_t sum64 = int64_t(a->x) * b->x + int64_t(a->y) * b->y + int64_t(a->z) * b->z + int64_t(a->w) * b->w;
    float sum = static_cast<float>(sum64);
    // 268402689 is 16383 squared, which brings the product of two raw scales back to 1.
    return sum * (1.0f / 268402689.0f);
}

void quat_normalized_copy(const quat* q, quat* out)
{
    float len2 = quat_dot(q, q);
    if (len2 == 0.0f) {  // a zero quaternion has no direction: leave it
        *out = *q;
        return;
    }
    float k = 1.0f / std::sqrt(len2);
    *out = {q->x * k, q->y * k, q->z * k, q->w * k};
}

void quat_normalize(quat* q) { quat_normalized_copy(q, q); }

void cquat_normalized_copy(const cquat* q, cquat* out)
{
    int64_t len2 = int64_t(q->x) * q->x + int64_t(q->y) * q->y + int64_t(q->z) * q->z + int64_t(q->w) * q->w;
    if (len2 == 0) {
        *out = *q;
        return;
    }
    // This is 16383 / length in one root. Raw 3, 0, 4, 0 has length 5, so k = 3276.6 and the
    // result is 9829, 0, 13106, 0.
    float k = std::sqrt(268402689.0f / static_cast<float>(len2));
    *out = {to_raw(q->x * k), to_raw(q->y * k), to_raw(q->z * k), to_raw(q->w * k)};
}

void cquat_normalize(cquat* q) { cquat_normalized_copy(q, q); }

void quat_conjugate(const quat* q, quat* out) { *out = {-q->x, -q->y, -q->z, q->w}; }
void quat_conjugate_self(quat* q) { quat_conjugate(q, q); }

// Negating through float lets to_raw turn -32768 into 32767; 32768 itself does not fit 16 bits.
void cquat_conjugate(const cquat* q, cquat* out)
{
    *out = {to_raw(-float(q->x)), to_raw(-float(q->y)), to_raw(-float(q->z)), q->w};
}

void cquat_conjugate_self(cquat* q) { cquat_conjugate(q, q); }

// Yields axis times half the rotation angle, with w = 0. For z = w = 0.7071, atan2 gives 0.7854,
// which becomes z. A zero vector part takes f = 1 to avoid 0 / 0.
void quat_log(const quat* q, quat* out)
{
    float r = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z);
    float f = r > 0.0f ? std::atan2(r, q->w) / r : 1.0f;
    *out = {q->x * f, q->y * f, q->z * f, 0.0f};
}

void quat_log_self(quat* q) { quat_log(q, q); }

void cquat_log(const cquat* q, cquat* out)
{
    float x = q->x, y = q->y, z = q->z;
    // Only r and w are scaled to float units for the angle; x, y, z stay raw, so the output is
    // radians times 16383 and saturates near 2 radians.
    float r = std::sqrt(x * x + y * y + z * z) * CQUAT_INV;
    float f = r > 0.0f ? std::atan2(r, q->w * CQUAT_INV) / r : 1.0f;
    *out = {to_raw(x * f), to_raw(y * f), to_raw(z * f), 0};
}

void cquat_log_self(cquat* q) { cquat_log(q, q); }

// Undoes quat_log for unit input and ignores v->w. Near zero, sin(a) / a is taken as its limit, 1.
void quat_exp(const quat* v, quat* out)
{
    float a = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
    float s = a > 1e-10f ? std::sin(a) / a : 1.0f;
    *out = {v->x * s, v->y * s, v->z * s, std::cos(a)};
}

void quat_exp_self(quat* q) { quat_exp(q, q); }

void cquat_exp(const cquat* v, cquat* out)
{
    float x = v->x, y = v->y, z = v->z;
    float a = std::sqrt(x * x + y * y + z * z) * CQUAT_INV;
    float s = a > 1e-10f ? std::sin(a) / a : 1.0f;
    *out = {to_raw(x * s), to_raw(y * s), to_raw(z * s), to_raw(std::cos(a) * CQUAT_SCALE)};
}

void cquat_exp_self(cquat* q) { cquat_exp(q, q); }

// The slerp weights for a and the short-path b; false when the two are opposite, where the
// caller turns a through a perpendicular instead.
static bool slerp_weights(float c, float t, float* ka, float* kb)
{
    // Dividing by sin(theta) would blow up near a half circle, so quarter-wave weights are used;
    // at t = 0.5 both are 0.7071.
    if (!(c + 1.0f > 0.000001f)) {
        *ka = std::sin((1.0f - t) * 1.5707964f);
        *kb = std::sin(t * 1.5707964f);
        return false;
    }
    // Nearly equal inputs also have sin(theta) close to 0; b is returned whole, whatever t is.
    if (1.0f - c <= 0.000001f) {
        *ka = 0.0f;
        *kb = 1.0f;
        return true;
    }
    float theta;
    if (c < 0.9f)
        theta = std::acos(c);
    else if (c >= 0.9999f)
        theta = 0.01f;
    else
        theta = 71.1423f * c - 31.5546f - 39.5588f * c * c;  // acos on [0.9, 0.9999) without acos
    // All the sines share one theta, so even an approximated angle gives weights 1, 0 at t = 0 and
    // 0, 1 at t = 1, up to rounding.
    float r = 1.0f / std::sin(theta);
    *ka = r * std::sin(theta * (1.0f - t));
    *kb = r * std::sin(theta * t);
    return true;
}

static float wrap_unit(float t)
{
    // The closed form of "add 1 while below 0, take 1 while above 1": a loop would never end
    // once t is so large that t - 1 == t.
    if (!std::isfinite(t)) return 0.0f;
    // -0.25 becomes 0.75 and 1.25 becomes 0.25; 1 stays 1, and 2 also ends at 1, not 0.
    if (t < 0.0f) return t - std::floor(t);
    if (t > 1.0f) return t - std::ceil(t - 1.0f);
    return t;
}

void quat_slerp(quat* out, const quat* a, const quat* b, float t)
{
    t = wrap_unit(t);
    quat pa = *a, pb = *b;
    float sx = pa.x + pb.x, sy = pa.y + pb.y, sz = pa.z + pb.z, sw = pa.w + pb.w;
    float dx = pa.x - pb.x, dy = pa.y - pb.y, dz = pa.z - pb.z, dw = pa.w - pb.w;
    // The sum is longer than the difference exactly when the dot product is positive. Otherwise b
    // is negated, which is the same rotation reached by the shorter arc.
    if (!(sx * sx + sy * sy + sz * sz + sw * sw > dx * dx + dy * dy + dz * dz + dw * dw))
        pb = {-pb.x, -pb.y, -pb.z, -pb.w};
    float c = quat_dot(&pa, &pb);
    float ka, kb;
    quat r;
    if (slerp_weights(c, t, &ka, &kb))
        r = {ka * pa.x + kb * pb.x, ka * pa.y + kb * pb.y, ka * pa.z + kb * pb.z, ka * pa.w + kb * pb.w};
    else
        r = {ka * pa.x - kb * pb.y, ka * pa.y + kb * pb.x, ka * pa.z - kb * pb.w, ka * pa.w + kb * pb.z};
    if (r.w == 0.0f) r.w = 0.000001f;
    *out = r;
}

void cquat_slerp(cquat* out, const cquat* a, const cquat* b, float t)
{
    t = wrap_unit(t);
    float ax = a->x, ay = a->y, az = a->z, aw = a->w;
    float bx = b->x, by = b->y, bz = b->z, bw = b->w;
    float sx = ax + bx, sy = ay + by, sz = az + bz, sw = aw + bw;
    float dx = ax - bx, dy = ay - by, dz = az - bz, dw = aw - bw;
    if (!(sx * sx + sy * sy + sz * sz + sw * sw > dx * dx + dy * dy + dz * dz + dw * dw)) {
        bx = -bx;
        by = -by;
        bz = -bz;
        bw = -bw;
    }
    // The weights carry no unit, so the blend stays in raw numbers; only the cosine must be scaled
    // down.
    float c = (ax * bx + ay * by + az * bz + aw * bw) * (1.0f / 268402689.0f);
    float ka, kb;
    cquat r;
    if (slerp_weights(c, t, &ka, &kb))
        r = {to_raw(ka * ax + kb * bx), to_raw(ka * ay + kb * by), to_raw(ka * az + kb * bz),
             to_raw(ka * aw + kb * bw)};
    else
        r = {to_raw(ka * ax - kb * by), to_raw(ka * ay + kb * bx), to_raw(ka * az - kb * bw),
             to_raw(ka * aw + kb * bz)};
    // Truncation turns any w between -1 and 1 raw into 0, so this replaces small negative values
    // too.
    if (r.w == 0) r.w = 1;
    *out = r;
}

// The blend 2t(1 - t) is 0 at both ends, so the curve meets q1 and q2, and 0.5 halfway, where s1
// and s2 pull most. Keep t within 0..1: the slerps wrap it, but the blend factor uses it
// unwrapped.
void quat_squad(quat* out, const quat* q1, const quat* s1, const quat* s2, const quat* q2, float t)
{
    quat p, q;
    quat_slerp(&p, q1, q2, t);
    quat_slerp(&q, s1, s2, t);
    quat_slerp(out, &p, &q, 2.0f * t * (1.0f - t));
}

void cquat_squad(quat* out, const cquat* q1, const cquat* s1, const cquat* s2, const cquat* q2, float t)
{
    cquat p, q, r;
    cquat_slerp(&p, q1, q2, t);
    cquat_slerp(&q, s1, s2, t);
    cquat_slerp(&r, &p, &q, 2.0f * t * (1.0f - t));
    *out = cquat_to_float(&r);
    if (out->w == 0.0f) out->w = 0.000001f;
}

// Takes the log of conjugate(a) * b, the turn from a to b; equal inputs give 0. No short arc is
// chosen, so b and -b give different logs.
void quat_log_relative(quat* out, const quat* a, const quat* b)
{
    quat ca, rel;
    quat_conjugate(a, &ca);
    quat_normalize(&ca);
    quat_multiply(&ca, &rel, b);
    quat_log(&rel, out);
}

// Each step rounds to 16 bits, so small turns lose precision, and the limit of cquat_log applies
// to the result.
void cquat_log_relative(cquat* out, const cquat* a, const cquat* b)
{
    cquat ca, rel;
    cquat_conjugate(a, &ca);
    cquat_normalize(&ca);
    cquat_multiply(&ca, &rel, b);
    cquat_log(&rel, out);
}
