// NaN scrubbers for values read from files or produced by degenerate maths: a NaN component
// becomes 0. Infinities are left alone.
#pragma once

struct vector3;
struct matrix3;

bool math_zero_nan(float* value);        // true when it was NaN
void vector_zero_nan(vector3* v);
void matrix_zero_nan(matrix3* m);        // rows right, then forward, then up
