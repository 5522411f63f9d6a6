// NaN scrubbers of the maths types.
#include "core/nan_scrub.h"

#include <cmath>

#include "core/matrix.h"
#include "core/vector.h"

// Zeroes NaNs in place: the matrix form hands rows to the vector form, which hands components to
// the scalar test and drops its result.
bool math_zero_nan(float* value) {
    if (!std::isnan(*value)) return false;
    *value = 0.0f;
    return true;
}

void vector_zero_nan(vector3* v) {
    math_zero_nan(&v->x);
    math_zero_nan(&v->y);
    math_zero_nan(&v->z);
}

void matrix_zero_nan(matrix3* m) {
    vector_zero_nan(&m->right);
    vector_zero_nan(&m->forward);
    vector_zero_nan(&m->up);
}
