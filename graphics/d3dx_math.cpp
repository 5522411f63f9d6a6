// D3DX maths from the published definitions.
#include "graphics/d3dx_math.h"

#include <cmath>

// Builds and combines matrices, normalises vectors and makes planes, with no shared state and no
// required order of calls. matrix_clear serves the builders that then set a few elements; the
// look-at and reflection builders write all sixteen themselves.
static void matrix_clear(d3dx_matrix* out)
{
    for (auto& row : out->m)
        for (float& e : row) e = 0.0f;
}

vector3* D3DXVec3Normalize(vector3* out, const vector3* v)
{
    float len = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
    if (len == 0.0f) {
        *out = {0.0f, 0.0f, 0.0f};
        return out;
    }
    *out = {v->x / len, v->y / len, v->z / len};
    return out;
}

d3dx_matrix* D3DXMatrixMultiply(d3dx_matrix* out, const d3dx_matrix* a, const d3dx_matrix* b)
{
    // Built in a local because out may be a or b, whose elements later sums still read.
    d3dx_matrix r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                        a->m[i][3] * b->m[3][j];
    *out = r;
    return out;
}

d3dx_matrix* D3DXMatrixScaling(d3dx_matrix* out, float sx, float sy, float sz)
{
    matrix_clear(out);
    out->m[0][0] = sx;
    out->m[1][1] = sy;
    out->m[2][2] = sz;
    out->m[3][3] = 1.0f;
    return out;
}

static float dot3(const vector3& a, const vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

static vector3 cross3(const vector3& a, const vector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

d3dx_matrix* D3DXMatrixLookAtLH(d3dx_matrix* out, const vector3* eye, const vector3* at, const vector3* up)
{
    vector3 e = *eye;
    vector3 z = {at->x - e.x, at->y - e.y, at->z - e.z};
    D3DXVec3Normalize(&z, &z);
    // up need not be perpendicular to z. x and z are perpendicular unit vectors, so y needs no
    // normalising. An up parallel to the view leaves x and y zero.
    vector3 x = cross3(*up, z);
    D3DXVec3Normalize(&x, &x);
    vector3 y = cross3(z, x);
    out->m[0][0] = x.x; out->m[0][1] = y.x; out->m[0][2] = z.x; out->m[0][3] = 0.0f;
    out->m[1][0] = x.y; out->m[1][1] = y.y; out->m[1][2] = z.y; out->m[1][3] = 0.0f;
    out->m[2][0] = x.z; out->m[2][1] = y.z; out->m[2][2] = z.z; out->m[2][3] = 0.0f;
    out->m[3][0] = -dot3(x, e);
    out->m[3][1] = -dot3(y, e);
    // Eye (0, 0, -5) looking along +z gives 5 here: the world origin lies five units ahead.
    out->m[3][2] = -dot3(z, e);
    out->m[3][3] = 1.0f;
    return out;
}

d3dx_matrix* D3DXMatrixPerspectiveFovLH(d3dx_matrix* out, float fovy, float aspect, float zn, float zf)
{
    float ys = 1.0f / std::tan(fovy * 0.5f);
    float xs = ys / aspect;
    matrix_clear(out);
    out->m[0][0] = xs;
    out->m[1][1] = ys;
    // With zn 1 and zf 101 this is 1.01 and m[3][2] is -1.01. Depth 1 gives 0; depth 101 gives
    // 101, which the divide by w (the view depth, through m[2][3]) turns into 1.
    out->m[2][2] = zf / (zf - zn);
    out->m[2][3] = 1.0f;
    out->m[3][2] = -zn * zf / (zf - zn);
    return out;
}

d3dx_matrix* D3DXMatrixReflect(d3dx_matrix* out, const plane* p)
{
    float a = p->normal.x, b = p->normal.y, c = p->normal.z, d = p->d;
    float len = std::sqrt(a * a + b * b + c * c);
    // d shrinks with the normal, so the plane stays in place. A zero normal skips the divide and
    // ends as the identity matrix.
    if (len != 0.0f) {
        a /= len;
        b /= len;
        c /= len;
        d /= len;
    }
    // The plane y = 2 (normal 0, 1, 0, d -2) gives m[1][1] = -1 and m[3][1] = 4, so height 3 maps
    // to 1.
    out->m[0][0] = 1.0f - 2.0f * a * a; out->m[0][1] = -2.0f * b * a;       out->m[0][2] = -2.0f * c * a;       out->m[0][3] = 0.0f;
    out->m[1][0] = -2.0f * a * b;       out->m[1][1] = 1.0f - 2.0f * b * b; out->m[1][2] = -2.0f * c * b;       out->m[1][3] = 0.0f;
    out->m[2][0] = -2.0f * a * c;       out->m[2][1] = -2.0f * b * c;       out->m[2][2] = 1.0f - 2.0f * c * c; out->m[2][3] = 0.0f;
    out->m[3][0] = -2.0f * a * d;       out->m[3][1] = -2.0f * b * d;       out->m[3][2] = -2.0f * c * d;       out->m[3][3] = 1.0f;
    return out;
}

plane* D3DXPlaneFromPointNormal(plane* out, const vector3* point, const vector3* normal)
{
    vector3 n = *normal;
    // Makes n·p + d zero at the given point; the normal keeps its length.
    out->d = -dot3(*point, n);
    out->normal = n;
    return out;
}
