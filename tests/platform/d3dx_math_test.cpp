// D3DX maths: transforming points through the built matrices, checked by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/d3dx_math.h"

namespace {

// Row vector (x, y, z, 1) times m.
void transform(const d3dx_matrix& m, float x, float y, float z, float out[4])
{
    const float v[4] = {x, y, z, 1};
    for (int c = 0; c < 4; c++) out[c] = v[0] * m.m[0][c] + v[1] * m.m[1][c] + v[2] * m.m[2][c] + v[3] * m.m[3][c];
}

TEST(D3dxMath, NormaliseAndScaling)
{
    vector3 v = {0, 3, 4}, out;
    EXPECT_EQ(D3DXVec3Normalize(&out, &v), &out);
    EXPECT_FLOAT_EQ(out.y, 0.6f);
    EXPECT_FLOAT_EQ(out.z, 0.8f);
    vector3 zero = {0, 0, 0};
    D3DXVec3Normalize(&out, &zero);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_FALSE(std::isnan(out.y));

    d3dx_matrix s;
    D3DXMatrixScaling(&s, 2, 3, 4);
    float p[4];
    transform(s, 1, 1, 1, p);
    EXPECT_EQ(p[0], 2.0f);
    EXPECT_EQ(p[1], 3.0f);
    EXPECT_EQ(p[2], 4.0f);
    EXPECT_EQ(p[3], 1.0f);
}

TEST(D3dxMath, MultiplyAppliesLeftFirst)
{
    d3dx_matrix scale, move, both;
    D3DXMatrixScaling(&scale, 2, 2, 2);
    D3DXMatrixScaling(&move, 1, 1, 1);
    move.m[3][0] = 5;  // translate x by 5
    D3DXMatrixMultiply(&both, &scale, &move);
    float p[4];
    transform(both, 1, 0, 0, p);
    EXPECT_FLOAT_EQ(p[0], 7.0f);  // scaled, then moved
    D3DXMatrixMultiply(&both, &move, &scale);
    transform(both, 1, 0, 0, p);
    EXPECT_FLOAT_EQ(p[0], 12.0f);
    D3DXMatrixMultiply(&scale, &scale, &move);  // output may alias an input
    transform(scale, 1, 0, 0, p);
    EXPECT_FLOAT_EQ(p[0], 7.0f);
}

TEST(D3dxMath, LookAtLeftHanded)
{
    vector3 eye = {0, 0, -5}, at = {0, 0, 0}, up = {0, 1, 0};
    d3dx_matrix v;
    D3DXMatrixLookAtLH(&v, &eye, &at, &up);
    float p[4];
    transform(v, 0, 0, 0, p);
    EXPECT_NEAR(p[2], 5, 1e-6);  // the target lies ahead, on +z
    transform(v, 0, 0, -5, p);
    EXPECT_NEAR(p[0], 0, 1e-6);
    EXPECT_NEAR(p[2], 0, 1e-6);
    transform(v, 1, 2, 0, p);
    EXPECT_NEAR(p[0], 1, 1e-6);  // +x stays to the right, +y up
    EXPECT_NEAR(p[1], 2, 1e-6);

    vector3 eye2 = {3, 0, 0}, at2 = {3, 0, 10};
    D3DXMatrixLookAtLH(&v, &eye2, &at2, &up);
    transform(v, 3, 0, 7, p);
    EXPECT_NEAR(p[0], 0, 1e-6);
    EXPECT_NEAR(p[2], 7, 1e-6);
    vector3 side = {13, 0, 0};
    D3DXMatrixLookAtLH(&v, &eye2, &side, &up);  // looking along +x: +z of the world is to the left
    transform(v, 3, 0, 1, p);
    EXPECT_NEAR(p[0], -1, 1e-6);
}

TEST(D3dxMath, PerspectiveFovLeftHanded)
{
    d3dx_matrix proj;
    D3DXMatrixPerspectiveFovLH(&proj, float(M_PI / 2), 2.0f, 0.1f, 100.0f);
    float p[4];
    transform(proj, 0, 0, 0.1f, p);
    EXPECT_NEAR(p[2] / p[3], 0, 1e-6);  // near plane at depth 0
    transform(proj, 0, 0, 100, p);
    EXPECT_NEAR(p[2] / p[3], 1, 1e-6);  // far plane at depth 1
    transform(proj, 10, 5, 10, p);  // the top edge at 45°; x squeezed by the aspect
    EXPECT_NEAR(p[1] / p[3], 0.5, 1e-6);
    EXPECT_NEAR(p[0] / p[3], 0.5, 1e-6);
    EXPECT_FLOAT_EQ(p[3], 10.0f);  // w is the view depth
}

TEST(D3dxMath, ReflectAndPlane)
{
    plane p;
    vector3 origin = {0, 0, 0}, nx = {1, 0, 0};
    EXPECT_EQ(D3DXPlaneFromPointNormal(&p, &origin, &nx), &p);
    EXPECT_EQ(p.d, 0.0f);
    d3dx_matrix r;
    D3DXMatrixReflect(&r, &p);
    float q[4];
    transform(r, 3, 4, 5, q);
    EXPECT_FLOAT_EQ(q[0], -3);
    EXPECT_FLOAT_EQ(q[1], 4);
    EXPECT_FLOAT_EQ(q[2], 5);

    vector3 point = {1, 2, 3}, ny = {0, 1, 0};
    D3DXPlaneFromPointNormal(&p, &point, &ny);
    EXPECT_FLOAT_EQ(p.d, -2.0f);
    D3DXMatrixReflect(&r, &p);
    transform(r, 7, 5, 1, q);
    EXPECT_FLOAT_EQ(q[1], -1);  // mirrored across y = 2
    plane unnormalised = {{0, 2, 0}, -4};
    D3DXMatrixReflect(&r, &unnormalised);
    transform(r, 7, 5, 1, q);
    EXPECT_FLOAT_EQ(q[1], -1);
    EXPECT_FLOAT_EQ(q[0], 7);
}

}  // namespace
