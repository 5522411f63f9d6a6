// Orientation and placement operations, built row by row with the engine's fallbacks.
#include "core/matrix.h"

#include <cmath>

#include "core/quat.h"
#include "core/scalar.h"

// Builds, combines and inverts 3x3 orientations and their placements with an origin, and steps one
// orientation toward another over time. The rows are right, up and forward, with right × up =
// forward. A vector multiplies from the left, so in a product the left matrix acts first. The
// builders turn a direction plus a hint into a frame by cross products and drop to a simpler
// builder when the hint is useless. The steering code at the end turns the difference of two
// orientations into an axis and angle, moves along it and multiplies the step back in.
static const matrix3 Identity_matrix = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
static const matrix43 Identity_transform = {Identity_matrix, {0.0f, 0.0f, 0.0f}};

// Leaves the elements as they were, so the caller must fill them before reading.
matrix3* matrix_construct(matrix3* m) { return m; }

void matrix_identity(matrix3* m) { *m = Identity_matrix; }

matrix3* matrix_set_rows(matrix3* m, const vector3* right, const vector3* up, const vector3* forward)
{
    m->right = *right;
    m->up = *up;
    m->forward = *forward;
    return m;
}

void matrix_assign(const matrix3* src, matrix3* dst) { *dst = *src; }

void matrix_copy(matrix3* dst, const matrix3* src) { *dst = *src; }

bool matrix_is_valid(const matrix3*) { return true; }

// Equals bank, then pitch, then heading in row-vector order. Positive pitch tips forward toward
// −y, and a heading of 90° alone gives forward (1, 0, 0) and right (0, 0, −1). matrix_get_angles
// undoes exactly this layout, so the two must change together.
void matrix_from_sincos(matrix3* m, float sp, float cp, float sb, float cb, float sh, float ch)
{
    m->right = {cb * ch + sb * sh * sp, sb * cp, sp * ch * sb - cb * sh};
    m->up = {sp * cb * sh - ch * sb, cb * cp, sb * sh + cb * ch * sp};
    m->forward = {sh * cp, -sp, ch * cp};
}

matrix3* matrix_from_sincos_ctor(matrix3* m, float sp, float cp, float sb, float cb, float sh, float ch)
{
    matrix_from_sincos(m, sp, cp, sb, cb, sh, ch);
    return m;
}

void matrix_from_angles(matrix3* m, float pitch, float bank, float heading)
{
    matrix_from_sincos(m, std::sin(pitch), std::cos(pitch), std::sin(bank), std::cos(bank), std::sin(heading),
                       std::cos(heading));
}

matrix3* matrix_from_angles_ctor(matrix3* m, float pitch, float bank, float heading)
{
    matrix_from_angles(m, pitch, bank, heading);
    return m;
}

// Uses half-angle terms: 2·s2 is 1 − cos(angle) and 2·sc is sin(angle). The axis must have length
// 1, or the rows come out scaled and skewed. A quarter turn about y has s2 = sc = 0.5, which gives
// right (0, 0, −1) and forward (1, 0, 0).
void matrix_from_axis_angle(matrix3* m, const vector3* unit_axis, float angle)
{
    float s = std::sin(angle * 0.5f), c = std::cos(angle * 0.5f);
    float x = unit_axis->x, y = unit_axis->y, z = unit_axis->z;
    float s2 = s * s, sc = s * c;
    m->right = {1.0f - 2.0f * s2 * (y * y + z * z), 2.0f * (x * y * s2 + z * sc), 2.0f * (x * z * s2 - y * sc)};
    m->up = {2.0f * (x * y * s2 - z * sc), 1.0f - 2.0f * s2 * (x * x + z * z), 2.0f * (y * z * s2 + x * sc)};
    m->forward = {2.0f * (x * z * s2 + y * sc), 2.0f * (y * z * s2 - x * sc), 1.0f - 2.0f * s2 * (x * x + y * y)};
}

matrix3* matrix_from_axis_angle_ctor(matrix3* m, const vector3* unit_axis, float angle)
{
    matrix_from_axis_angle(m, unit_axis, angle);
    return m;
}

// Gives a frame without bank: right is kept level and up follows from it. The input must already
// have unit length, since it is stored as the forward row unchanged.
void matrix_from_unit_forward(matrix3* m, const vector3* unit_forward)
{
    vector3 f = *unit_forward;
    // Near the vertical the level right row would be almost zero and have no usable direction, so
    // a fixed frame is used and forward snaps to exactly ±y. A zero vector also lands here and
    // takes the +y frame.
    if (std::fabs(f.x) < 0.0001f && std::fabs(f.z) < 0.0001f) {
        m->right = {1.0f, 0.0f, 0.0f};
        if (f.y < 0.0f) {
            m->up = {0.0f, 0.0f, 1.0f};
            m->forward = {0.0f, -1.0f, 0.0f};
        } else {
            m->up = {0.0f, 0.0f, -1.0f};
            m->forward = {0.0f, 1.0f, 0.0f};
        }
        return;
    }
    m->forward = f;
    // This is world up (0, 1, 0) × forward, so its y is zero by construction. It is shorter than 1
    // when forward is tilted, hence the normalise; up then needs none, being the product of two
    // perpendicular unit vectors.
    m->right = {f.z, 0.0f, -f.x};
    vector_normalize(&m->right);
    vector_cross(&m->forward, &m->up, &m->right);
}

void matrix_from_forward(matrix3* m, const vector3* forward)
{
    vector3 f = *forward;
    vector_normalize(&f);
    matrix_from_unit_forward(m, &f);
}

// Forward is kept exactly and the hint only settles the roll. A zero hint, or one parallel to
// forward, yields a zero length and falls back to matrix_from_forward. The rows are written last,
// so the inputs may be rows of m itself.
void matrix_from_forward_up(matrix3* m, const vector3* forward, const vector3* up_hint)
{
    vector3 f, up = *up_hint, right;
    vector_normalized_copy(forward, &f);
    if (vector_normalize_get_length(&up) > 0.0f) {
        vector_cross(&up, &right, &f);
        if (vector_normalize_get_length(&right) > 0.0f) {
            // Replaces the hint with the part of it perpendicular to forward; a hint leaning 30°
            // toward forward still gives a square frame.
            vector_cross(&f, &up, &right);
            m->right = right;
            m->up = up;
            m->forward = f;
            return;
        }
    }
    matrix_from_forward(m, forward);
}

// Mirrors matrix_from_forward_up with right as the hint: up comes first from forward × right, then
// right is rebuilt from up × forward so that it is square to both.
void matrix_from_forward_right(matrix3* m, const vector3* forward, const vector3* right_hint)
{
    vector3 f = *forward, right = *right_hint, up;
    if (vector_normalize_get_length(&f) > 0.0f && vector_normalize_get_length(&right) > 0.0f) {
        vector_cross(&f, &up, &right);
        if (vector_normalize_get_length(&up) > 0.0f) {
            vector_cross(&up, &right, &f);
            m->right = right;
            m->up = up;
            m->forward = f;
            return;
        }
    }
    matrix_from_forward(m, forward);
}

// Only the forward direction is random. The roll is whatever matrix_from_unit_forward picks, so
// the right row is always level.
void matrix_random_orientation(matrix3* m)
{
    vector3 f;
    vector_random_unit(&f);
    matrix_from_unit_forward(m, &f);
}

// Reads heading from forward's x and z, then pitch, then bank from the y column, where right.y is
// sin(bank)·cos(pitch) and up.y is cos(bank)·cos(pitch). Angles are in radians.
void matrix_get_angles(const matrix3* m, float* pitch, float* bank, float* heading)
{
    const vector3& f = m->forward;
    // A vertical forward has no heading, so 0 is chosen. Then c becomes 0 as well, pitch is a
    // quarter turn up or down, and bank stays 0.
    float h = (f.x == 0.0f && f.z == 0.0f) ? 0.0f : math_atan2(f.x, f.z);
    float sh = std::sin(h), ch = std::cos(h);
    // The pitch cosine, taken through the larger of the two divisors.
    float c = std::fabs(sh) > std::fabs(ch) ? f.x / sh : f.z / ch;
    float p = (c == 0.0f && f.y == 0.0f) ? 0.0f : math_atan2(-f.y, c);
    float b = 0.0f;
    // Dividing by the pitch cosine leaves the sine and cosine of bank; at a cosine of 0 there is
    // nothing to divide by.
    if (c != 0.0f) {
        float e = m->right.y / c, g = m->up.y / c;
        if (e != 0.0f || g != 0.0f) b = math_atan2(e, g);
    }
    *pitch = p;
    *bank = b;
    *heading = h;
}

static float element(const matrix3* m, int r, int c)
{
    const vector3& row = r == 0 ? m->right : (r == 1 ? m->up : m->forward);
    return c == 0 ? row.x : (c == 1 ? row.y : row.z);
}

// The angle is in radians from 0 to 3.1415927, the sign being carried by the axis. The matrix must
// be a pure rotation, because both the trace and the differences below rely on that.
void matrix_to_axis_angle(const matrix3* m, vector3* axis, float* angle)
{
    // The diagonal of a rotation sums to 1 + 2·cos(angle), so this is the cosine. A quarter turn
    // about y has diagonal 0, 1, 0 and gives 0.
    float a = (m->right.x + m->up.y + m->forward.z - 1.0f) * 0.5f;
    // With no turn each axis is equally right, so x is reported. Leaving here also keeps a cosine
    // rounded above 1 away from acos.
    if (a > 0.9999999f) {
        *angle = 0.0f;
        *axis = {1.0f, 0.0f, 0.0f};
        return;
    }
    if (a > -0.9999999f) {
        *angle = std::acos(a);
        *axis = {m->up.z - m->forward.y, m->forward.x - m->right.z, m->right.y - m->up.x};
        vector_normalize(axis);
        return;
    }
    *angle = 3.1415927f;
    // At a half turn the sine is 0 and the differences above vanish, so the axis is read from the
    // diagonal, where each element is 2·axis² − 1.
    float d0 = m->right.x, d1 = m->up.y, d2 = m->forward.z;
    // Starting from the largest diagonal element keeps the later division away from zero, since
    // the largest axis component squared is at least 1/3.
    int i = (d2 > (d1 > d0 ? d1 : d0)) ? 2 : (d1 > d0 ? 1 : 0);
    float comp[3];
    // This is √2 times the axis component, and the loop scales the others alike, so normalising
    // removes the factor. For a half turn about y the diagonal is −1, 1, −1, comp is (0, √2, 0)
    // and the axis is (0, 1, 0).
    comp[i] = std::sqrt(element(m, i, i) + 1.0f);
    for (int j = 0; j < 3; j++)
        if (j != i) comp[j] = element(m, i, j) / comp[i];
    *axis = {comp[0], comp[1], comp[2]};
    vector_normalize(axis);
}

float matrix_determinant(const matrix3* m)
{
    float m00 = m->right.x, m01 = m->right.y, m02 = m->right.z;
    float m10 = m->up.x, m11 = m->up.y, m12 = m->up.z;
    float m20 = m->forward.x, m21 = m->forward.y, m22 = m->forward.z;
    return m00 * m11 * m22 + m10 * m02 * m21 + m12 * m01 * m20 - m11 * m02 * m20 - m21 * m00 * m12 -
           m22 * m10 * m01;
}

// Works from a copy, so src and dst may be the same matrix, as matrix_transpose_in_place requires.
void matrix_transpose(const matrix3* src, matrix3* dst)
{
    matrix3 s = *src;
    dst->right = {s.right.x, s.up.x, s.forward.x};
    dst->up = {s.right.y, s.up.y, s.forward.y};
    dst->forward = {s.right.z, s.up.z, s.forward.z};
}

void matrix_transpose_in_place(matrix3* m) { matrix_transpose(m, m); }

// out = a·b for row-vector matrices: row i of out is row i of a times b.
static void matrix_product(const matrix3* a, const matrix3* b, matrix3* out)
{
    // Built apart from out, so out may be either operand.
    matrix3 r;
    vector_mul_matrix(&a->right, &r.right, b);
    vector_mul_matrix(&a->up, &r.up, b);
    vector_mul_matrix(&a->forward, &r.forward, b);
    *out = r;
}

// Note the order: the result is b·a, so a vector meets b first and a second. transform_multiply
// takes its operands the other way round.
void matrix_multiply(const matrix3* a, matrix3* out, const matrix3* b) { matrix_product(b, a, out); }

// The result is bᵀ·a. For an orthonormal b the transpose is the inverse, so a vector is first
// taken back through b and then through a.
void matrix_transpose_multiply(const matrix3* a, matrix3* out, const matrix3* b)
{
    matrix3 bt;
    matrix_transpose(b, &bt);
    matrix_product(&bt, a, out);
}

// Divides the matrix of cofactors by the determinant, so scaled and skewed matrices work too. A
// determinant of exactly 0 leaves m unchanged with no signal to the caller.
void matrix_invert_in_place(matrix3* m)
{
    float det = matrix_determinant(m);
    if (det == 0.0f) return;
    // The elements are read out first because each new row needs old values from rows already
    // overwritten.
    float m00 = m->right.x, m01 = m->right.y, m02 = m->right.z;
    float m10 = m->up.x, m11 = m->up.y, m12 = m->up.z;
    float m20 = m->forward.x, m21 = m->forward.y, m22 = m->forward.z;
    float inv = 1.0f / det;
    m->right = {math_det2(m11, m12, m21, m22) * inv, -math_det2(m01, m02, m21, m22) * inv,
                math_det2(m01, m02, m11, m12) * inv};
    m->up = {-math_det2(m10, m12, m20, m22) * inv, math_det2(m00, m02, m20, m22) * inv,
             -math_det2(m00, m02, m10, m12) * inv};
    m->forward = {math_det2(m10, m11, m20, m21) * inv, -math_det2(m00, m01, m20, m21) * inv,
                  math_det2(m00, m01, m10, m11) * inv};
}

// A singular src arrives in dst unchanged, as matrix_invert_in_place leaves it.
void matrix_invert(const matrix3* src, matrix3* dst)
{
    matrix3 copy = *src;
    matrix_invert_in_place(&copy);
    *dst = copy;
}

// Tests for exact zeros in a whole row or column, which make the determinant 0. The reverse does
// not hold: two equal rows are singular too, yet answer false.
bool matrix_has_zero_line(const matrix3* m)
{
    for (int r = 0; r < 3; r++)
        if (element(m, r, 0) == 0.0f && element(m, r, 1) == 0.0f && element(m, r, 2) == 0.0f) return true;
    for (int c = 0; c < 3; c++)
        if (element(m, 0, c) == 0.0f && element(m, 1, c) == 0.0f && element(m, 2, c) == 0.0f) return true;
    return false;
}

// Forward takes priority and up comes next; right is read only when up is zero, and its row is
// always derived anew. With both missing, up is world y, or z when forward lies exactly along y.
void matrix_orthonormal_from_rows(const matrix3* m, matrix3* out)
{
    vector3 f, u;
    vector_normalized_copy(&m->forward, &f);
    if (!vector_is_zero(&m->up)) {
        vector_normalized_copy(&m->up, &u);
    } else if (vector_is_zero(&m->right)) {
        if (f.x == 0.0f && f.z == 0.0f && f.y != 0.0f)
            u = {0.0f, 0.0f, 1.0f};
        else
            u = {0.0f, 1.0f, 0.0f};
    } else {
        vector_cross(&f, &u, &m->right);
    }
    matrix3 r;
    vector_cross(&u, &r.right, &f);
    vector_cross(&f, &r.up, &r.right);
    r.forward = f;
    *out = r;
}

void matrix_orthonormalize(matrix3* m) { matrix_orthonormal_from_rows(m, m); }

// Forward has priority, then up, then right, and a missing row is derived from the other two or
// replaced by a fixed axis. A matrix of zeros passes through each fallback and ends as the
// identity: forward z, up y, right y × z = x.
void matrix_orthonormalize_copy(const matrix3* src, matrix3* dst)
{
    vector3 r = src->right, u = src->up, f = src->forward;
    if (!vector_is_zero(&f)) {
        vector_normalize(&f);
    } else if (!vector_is_zero(&u) && !vector_is_zero(&r) && !vector_nearly_equal(&r, &u)) {
        // right × up = forward; the reversed product would flip the frame's right row.
        vector_cross(&r, &f, &u);
        vector_normalize(&f);
    } else if (u.x == 0.0f && u.y == 0.0f && u.z != 0.0f) {
        f = {1.0f, 0.0f, 0.0f};
    } else {
        f = {0.0f, 0.0f, 1.0f};
    }
    // An up that is zero or coincides with forward gives no plane for the cross product below, so
    // it is rebuilt from right or replaced by an axis that differs from forward.
    if (vector_is_zero(&u) || vector_nearly_equal(&u, &f)) {
        if (!vector_is_zero(&r) && !vector_nearly_equal(&r, &f)) {
            vector_cross(&f, &u, &r);
            vector_normalize(&u);
        } else if (f.x == 0.0f && f.z == 0.0f && f.y != 0.0f) {
            u = {0.0f, 0.0f, -1.0f};
        } else {
            u = {0.0f, 1.0f, 0.0f};
        }
    } else {
        vector_normalize(&u);
    }
    // Right must be normalised because up may still lean toward forward. The second product then
    // squares up to both and has unit length without another normalise.
    vector_cross(&u, &r, &f);
    vector_normalize(&r);
    vector_cross(&f, &u, &r);
    dst->right = r;
    dst->up = u;
    dst->forward = f;
}

void matrix_orthonormalize_all(matrix3* m) { matrix_orthonormalize_copy(m, m); }

// Turns up about the matrix's own right row and derives forward from the pair, so right stays
// fixed and forward stays perpendicular to both.
void matrix_rotate_pitch(matrix3* m, float angle)
{
    const vector3 zero = {0.0f, 0.0f, 0.0f};
    vector3 axis = m->right;
    vector_rotate_about_axis(&m->up, &m->up, angle, &zero, &axis);
    vector_cross(&m->right, &m->forward, &m->up);
}

// The turn is about the matrix's own up row, not world y. Rebuilding through
// matrix_from_forward_up also normalises the rows again.
void matrix_rotate_heading(matrix3* m, float angle)
{
    const vector3 zero = {0.0f, 0.0f, 0.0f};
    vector3 old_up = m->up, forward;
    vector_rotate_about_axis(&forward, &m->forward, angle, &zero, &old_up);
    matrix_from_forward_up(m, &forward, &old_up);
}

// Turns up about the matrix's own forward row, which stays fixed, and derives right from up ×
// forward.
void matrix_rotate_bank(matrix3* m, float angle)
{
    const vector3 zero = {0.0f, 0.0f, 0.0f};
    vector3 axis = m->forward;
    vector_rotate_about_axis(&m->up, &m->up, angle, &zero, &axis);
    vector_cross(&m->up, &m->right, &m->forward);
}

void transform_set_rows(matrix43* xf, const vector3* right, const vector3* up, const vector3* forward,
                        const vector3* origin)
{
    matrix_set_rows(&xf->rot, right, up, forward);
    xf->origin = *origin;
}

void transform_set_origin(matrix43* xf, const vector3* origin) { xf->origin = *origin; }

void transform_copy_origin(const matrix43* xf, vector3* out) { *out = xf->origin; }

void transform_get_origin(const matrix43* xf, vector3* out) { *out = xf->origin; }

void transform_identity(matrix43* xf) { *xf = Identity_transform; }

void transform_from_quat(matrix43* xf, const quat* q, const vector3* origin)
{
    // Copied before the conversion writes xf, since origin may point into it; storing it
    // afterwards also overrides whatever origin the conversion left.
    vector3 o = *origin;
    quat_to_transform(q, xf);
    xf->origin = o;
}

void transform_from_matrix(matrix43* dst, const matrix3* m)
{
    dst->rot = *m;
    vector_zero(&dst->origin);
}

void transform_from_matrix_origin(matrix43* dst, const vector3* origin, const matrix3* m)
{
    dst->rot = *m;
    dst->origin = *origin;
}

// Valid only for an orthonormal rotation, where the transpose is the inverse. From p' = p·R + o
// follows p = p'·Rᵀ − o·Rᵀ, so the new origin is −o·Rᵀ; without rotation, (1, 2, 3) becomes (−1,
// −2, −3).
void transform_invert(const matrix43* src, matrix43* dst)
{
    matrix43 r;
    matrix_transpose(&src->rot, &r.rot);
    vector_mul_matrix_transpose(&src->origin, &r.origin, &src->rot);
    vector_negate(&r.origin);
    *dst = r;
}

// Applies a first, then b, so a's origin is turned by b before b's origin is added. With a at (1,
// 0, 0) and b a 90° heading at (0, 0, 5), the origin becomes (0, 0, −1) + (0, 0, 5) = (0, 0, 4).
void transform_multiply(matrix43* dst, const matrix43* a, const matrix43* b)
{
    matrix43 r;
    matrix_product(&a->rot, &b->rot, &r.rot);
    vector_mul_matrix(&a->origin, &r.origin, &b->rot);
    vector_add_in_place(&r.origin, &b->origin);
    *dst = r;
}

void transform_lerp_quats(matrix43* dst, const quat* qa, const quat* qb, const vector3* oa, const vector3* ob,
                          float t)
{
    quat q;
    quat_slerp(&q, qa, qb, t);
    // The origin moves in a straight line while the rotation is slerped. t is not clamped here, so
    // values outside 0..1 carry the origin past its end points. It is computed before dst is
    // written, so oa or ob may lie in dst.
    vector3 o = {(1.0f - t) * oa->x + t * ob->x, (1.0f - t) * oa->y + t * ob->y, (1.0f - t) * oa->z + t * ob->z};
    quat_to_matrix(&q, &dst->rot);
    dst->origin = o;
}

void transform_lerp_quats_into(matrix43* dst, const quat* qa, const quat* qb, const vector3* oa,
                               const vector3* ob, float t)
{
    transform_lerp_quats(dst, qa, qb, oa, ob, t);
}

// Both ends are converted and copied before dst is written, so dst may be a or b.
void transform_interpolate(matrix43* dst, const matrix43* a, const matrix43* b, float t)
{
    quat qa, qb;
    quat_from_matrix(&qa, &a->rot);
    quat_from_matrix(&qb, &b->rot);
    vector3 oa = a->origin, ob = b->origin;
    transform_lerp_quats(dst, &qa, &qb, &oa, &ob, t);
}

static void transform_store(matrix43* xf, const float f[12])
{
    xf->rot.right = {f[0], f[1], f[2]};
    xf->rot.up = {f[3], f[4], f[5]};
    xf->rot.forward = {f[6], f[7], f[8]};
    xf->origin = {f[9], f[10], f[11]};
}

static void transform_load(const matrix43* xf, float f[12])
{
    const vector3* rows[4] = {&xf->rot.right, &xf->rot.up, &xf->rot.forward, &xf->origin};
    for (int r = 0; r < 4; r++) {
        f[r * 3 + 0] = rows[r]->x;
        f[r * 3 + 1] = rows[r]->y;
        f[r * 3 + 2] = rows[r]->z;
    }
}

// Repacks the twelve floats in place as three rows of four, each holding one component of right,
// up, forward and origin. Afterwards the field names no longer fit: origin.x sits in rot.up.x. Run
// it once only, and pass the result to matrix34_from_storage, not to the transform routines.
void transform_to_matrix34(matrix43* xf)
{
    float in[12], out[12];
    transform_load(xf, in);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++) out[r * 4 + c] = in[c * 3 + r];
    transform_store(xf, out);
}

// Expects storage already repacked by transform_to_matrix34; it copies the floats in order and
// transposes nothing.
void matrix34_from_storage(const matrix43* xf, matrix34* out)
{
    float f[12];
    transform_load(xf, f);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++) out->m[r][c] = f[r * 4 + c];
}

static void matrix34_clear(matrix34* m)
{
    for (auto& row : m->m)
        for (float& e : row) e = 0.0f;
}

void matrix34_identity(matrix34* m)
{
    matrix34_clear(m);
    m->m[0][0] = m->m[1][1] = m->m[2][2] = 1.0f;
}

// Overwrites m with a pure rotation instead of adding to it. This layout keeps the axes in
// columns, so the sine signs are the transpose of matrix3's, and a positive angle turns the same
// way as matrix_from_axis_angle.
void matrix34_rotate_x(matrix34* m, float degrees)
{
    float a = degrees * 0.017453292f, c = std::cos(a), s = std::sin(a);
    matrix34_clear(m);
    m->m[0][0] = 1.0f;
    m->m[1][1] = c;
    m->m[1][2] = -s;
    m->m[2][1] = s;
    m->m[2][2] = c;
}

void matrix34_rotate_y(matrix34* m, float degrees)
{
    float a = degrees * 0.017453292f, c = std::cos(a), s = std::sin(a);
    matrix34_clear(m);
    m->m[0][0] = c;
    m->m[0][2] = s;
    m->m[2][0] = -s;
    m->m[2][2] = c;
    m->m[1][1] = 1.0f;
}

void matrix34_rotate_z(matrix34* m, float degrees)
{
    float a = degrees * 0.017453292f, c = std::cos(a), s = std::sin(a);
    matrix34_clear(m);
    m->m[0][0] = c;
    m->m[0][1] = -s;
    m->m[1][0] = s;
    m->m[1][1] = c;
    m->m[2][2] = 1.0f;
}

// Replaces m entirely, which also zeroes the fourth column.
void matrix34_scale(matrix34* m, float sx, float sy, float sz)
{
    matrix34_clear(m);
    m->m[0][0] = sx;
    m->m[1][1] = sy;
    m->m[2][2] = sz;
}

// The rotation taking `from` to `to` as a rotation vector (axis × angle) in from's frame.
static void rotation_vector(const matrix3* from, const matrix3* to, vector3* out, float* angle)
{
    // The transpose stands in for the inverse, so `from` must be orthonormal. The angle never
    // exceeds half a turn, which makes this the short way round.
    matrix3 from_t, delta;
    matrix_transpose(from, &from_t);
    matrix_product(to, &from_t, &delta);  // to = delta · from
    vector3 axis;
    matrix_to_axis_angle(&delta, &axis, angle);
    *out = {axis.x * *angle, axis.y * *angle, axis.z * *angle};
}

// Each axis covers half its angle r while speeding up: r/2 = ½·a·(time/2)², so a = 4r/time² and
// the peak is a·time/2. An angle of 1 in time 2 needs acceleration 1 and peak speed 1. Both
// outputs are magnitudes without direction.
void matrix_plan_rotation(const matrix3* start, const matrix3* target, float time, vector3* accelerations,
                          vector3* peak_speeds)
{
    vector3 r;
    float angle;
    rotation_vector(start, target, &r, &angle);
    // Too short a time would divide by almost nothing, so both outputs are zero.
    if (time <= 0.00001f) {
        vector_zero(accelerations);
        vector_zero(peak_speeds);
        return;
    }
    // Accelerate for half the time, brake for the other half.
    float k = 4.0f / (time * time);
    *accelerations = {std::fabs(r.x) * k, std::fabs(r.y) * k, std::fabs(r.z) * k};
    *peak_speeds = {time * accelerations->x * 0.5f, time * accelerations->y * 0.5f, time * accelerations->z * 0.5f};
}

// One axis of the controller: speeds up toward the target, brakes in time to stop on it, and
// never overshoots. Returns the angle moved this step.
static float motion_profile_step(float remaining, float* velocity, float max_speed, float accel, float dt)
{
    float dir = remaining > 0.0f ? 1.0f : (remaining < 0.0f ? -1.0f : 0.0f);
    float v = *velocity;
    // Nothing is left to turn on this axis, so any remaining speed is dropped.
    if (dir == 0.0f) {
        *velocity = 0.0f;
        return 0.0f;
    }
    if (accel <= 0.0f) {
        v = dir * max_speed;  // no acceleration limit: straight to top speed
    } else {
        bool approaching = v * dir > 0.0f;
        // Distance needed to stop from v. At speed 2 and acceleration 1 it is 2, so braking starts
        // once 2 or less remains.
        float braking = v * v / (2.0f * accel);
        if (approaching && braking >= std::fabs(remaining)) {
            v -= dir * accel * dt;  // motion_profile_decelerate
            // Braking ends at rest; a long step must not send the axis backward.
            if (v * dir < 0.0f) v = 0.0f;
        } else {
            // Also taken when moving away from the target: the push toward it first slows the
            // axis, then turns it round.
            v += dir * accel * dt;  // motion_profile_accelerate
            if (std::fabs(v) > max_speed) v = v > 0.0f ? max_speed : -max_speed;
        }
    }
    float moved = v * dt;
    // The last step lands exactly on the target. With 0.05 left, a speed of 1 and a step of 0.1,
    // the move of 0.1 is cut to 0.05 and the speed becomes 0.
    if (moved * dir > std::fabs(remaining)) {
        moved = remaining;
        v = 0.0f;
    }
    *velocity = v;
    return moved;
}

// Splits the remaining turn into its parts about current's right, up and forward rows, runs each
// through motion_profile_step with its own limits, and joins the three moves into one rotation.
// Velocities are therefore in the body's frame.
void matrix_rotate_toward(const matrix3* current, const matrix3* target, const vector3* angular_velocity,
                          float time_step, matrix3* orientation_out, vector3* angular_velocity_out,
                          const vector3* max_speeds, const vector3* accelerations, int flag)
{
    (void)flag;  // kept for the callers' signature; it selects nothing here
    vector3 r;
    float angle;
    rotation_vector(current, target, &r, &angle);
    // Close enough to snap: taking the target itself removes the leftover rounding, and the motion
    // ends.
    if (angle < 0.0000001f) {
        *orientation_out = *target;
        vector_zero(angular_velocity_out);
        return;
    }
    // A working copy, so the input velocity is left alone unless the caller passes the same vector
    // for output.
    vector3 v = *angular_velocity;
    vector3 moved = {motion_profile_step(r.x, &v.x, max_speeds->x, accelerations->x, time_step),
                     motion_profile_step(r.y, &v.y, max_speeds->y, accelerations->y, time_step),
                     motion_profile_step(r.z, &v.z, max_speeds->z, accelerations->z, time_step)};
    matrix3 cur = *current;
    // One call gives both parts of the step: the length is its angle and the normalised vector its
    // axis. Moves of (0, 0.03, 0.04) give 0.05 about (0, 0.6, 0.8).
    float step = vector_normalize_get_length(&moved);
    if (step > 0.0f) {
        matrix3 turn;
        matrix_from_axis_angle(&turn, &moved, step);
        // The turn stands on the left because it is expressed in current's own frame, matching how
        // rotation_vector measured it.
        matrix_product(&turn, &cur, orientation_out);
    } else {
        *orientation_out = cur;
    }
    *angular_velocity_out = v;
}

void matrix_rotate_toward_direction(const matrix3* current, const vector3* target_forward,
                                    const vector3* angular_velocity, float time_step, matrix3* orientation_out,
                                    vector3* angular_velocity_out, const vector3* max_speeds,
                                    const vector3* accelerations, int flag)
{
    matrix3 target;
    // The current up is the hint, so the target adds as little roll as it can. When the direction
    // is parallel to that up, the target takes the level frame of matrix_from_forward.
    matrix_from_forward_up(&target, target_forward, &current->up);
    matrix_rotate_toward(current, &target, angular_velocity, time_step, orientation_out, angular_velocity_out,
                         max_speeds, accelerations, flag);
}
