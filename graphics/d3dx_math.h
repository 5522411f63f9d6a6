// The D3DX maths the renderer uses, from their published definitions: row-vector 4x4 matrices
// (a point is transformed as v·M, translation in the fourth row) and left-handed view and
// projection set-up. Vectors and planes are the engine's own vector3 and plane (a, b, c = normal).
// Each function writes its output and returns it; outputs may alias inputs.
#pragma once

#include "core/vector.h"
#include "platform/d3d8/d3d8.h"

// The device's own matrix, so results go straight to the transform states; m[row][col], and
// element _rc of the published layout is m[r - 1][c - 1].
using d3dx_matrix = d3d_matrix;

// A zero vector stays zero.
vector3* D3DXVec3Normalize(vector3* out, const vector3* v);
d3dx_matrix* D3DXMatrixMultiply(d3dx_matrix* out, const d3dx_matrix* a, const d3dx_matrix* b);  // a·b
d3dx_matrix* D3DXMatrixScaling(d3dx_matrix* out, float sx, float sy, float sz);
d3dx_matrix* D3DXMatrixLookAtLH(d3dx_matrix* out, const vector3* eye, const vector3* at, const vector3* up);
// fovy in radians, aspect = width / height; depth maps near..far to 0..1.
d3dx_matrix* D3DXMatrixPerspectiveFovLH(d3dx_matrix* out, float fovy, float aspect, float zn, float zf);
// The plane is normalised first.
d3dx_matrix* D3DXMatrixReflect(d3dx_matrix* out, const plane* p);
plane* D3DXPlaneFromPointNormal(plane* out, const vector3* point, const vector3* normal);
