// Scalar helpers of the maths module: rounding, the engine's atan2 (results from −π/2 to 3π/2),
// easing, clamping and snapping, nearly-equal tests and float-to-text. Pure functions.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr float MATH_PI = 3.1415927f;
constexpr float MATH_HALF_PI = 1.5707964f;
constexpr float MATH_TWO_PI = 6.2831855f;

int64_t math_round(float x);  // x + 0.5 truncated toward zero
float math_atan2(float y, float x);
float math_ease_in_out(float t, float ramp);
float math_det2(float a, float b, float c, float d);  // a·d − b·c
void math_clamp(float* value, float low, float high);
float math_snap(float x, float step);
float math_sqrt_abs(float x);
bool math_nearly_equal(float a, float b);  // |a − b| < 0.0001
bool math_nearly_equal(const float* a, const float* b);
bool math_not_nearly_equal(float a, float b);
bool math_not_nearly_equal(const float* a, const float* b);
// Writes at most size − 1 characters and a terminator; returns the count written.
int math_float_to_text(char* buffer, float x, int size);
