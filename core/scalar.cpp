// Scalar helpers of the maths module.
#include "core/scalar.h"

#include <cmath>
#include <cstdio>

// Small numeric helpers without shared state: rounding, angles, easing, snapping, tolerance tests
// and text output. The inputs that would break the arithmetic, such as a zero divisor or a value
// beyond the integer range, are mostly caught by a test ahead of the calculation.
int64_t math_round(float x)
{
    float r = x + 0.5f;
    // Outside the 64-bit range (or NaN) the conversion would be undefined: saturate instead.
    if (!(r > -9.2233715e18f)) return r != r ? 0 : INT64_MIN;
    if (r >= 9.2233715e18f) return INT64_MAX;
    return static_cast<int64_t>(r);
}

float math_atan2(float y, float x)
{
    if (x == 0.0f) {
        if (y == 0.0f) return 0.0f;
        return y > 0.0f ? MATH_HALF_PI : -MATH_HALF_PI;
    }
    float a = std::atan(y / x);
    // Moves the left half-plane to π/2..3π/2: (y, x) = (-1, -1) gives 5π/4, where std::atan2 gives
    // -3π/4.
    if (x < 0.0f) a += MATH_PI;
    return a;
}

// Maps t in 0..1 to a distance in 0..1: speeding up for ramp/2, steady, then slowing for ramp/2.
// With ramp 0.5, a is 0.25, e 0.75 and v 1.333, so the distance is 0.167 at t = 0.25, 0.833 at
// 0.75 and 1 at the end.
float math_ease_in_out(float t, float ramp)
{
    if (ramp == 0.0f) return t;
    float a = ramp * 0.5f;
    float e = 1.0f - a;
    float v = 1.0f / e;  // top speed
    float g = v / a;     // acceleration
    if (t < a) return g * t * t * 0.5f;
    if (t < e) return g * a * a * 0.5f + v * (t - a);
    float u = t - e;
    return v * u - g * u * u * 0.5f + g * a * a * 0.5f + v * (1.0f - ramp);
}

float math_det2(float a, float b, float c, float d) { return a * d - b * c; }

void math_clamp(float* value, float low, float high)
{
    if (*value < low) *value = low;
    if (*value > high) *value = high;
}

float math_snap(float x, float step)
{
    if (step == 0.0f) return x;  // no grid to snap to
    // x 7.6 with step 5 gives 10.1 / 5 = 2.02, cut to 2, so 10.
    return step * std::trunc((x + step * 0.5f) / step);
}

float math_sqrt_abs(float x) { return std::sqrt(std::fabs(x)); }

bool math_nearly_equal(float a, float b) { return std::fabs(a - b) < 0.0001f; }
bool math_nearly_equal(const float* a, const float* b) { return math_nearly_equal(*a, *b); }
bool math_not_nearly_equal(float a, float b) { return !math_nearly_equal(a, b); }
bool math_not_nearly_equal(const float* a, const float* b) { return !math_nearly_equal(*a, *b); }

int math_float_to_text(char* buffer, float x, int size)
{
    if (buffer == nullptr || size <= 0) return 0;
    char text[64];
    int n = 0;
    auto put = [&](char c) {
        if (n < static_cast<int>(sizeof text) - 1) text[n++] = c;
    };
    if (x == 0.0f) {
        put('0');
        put('.');
        put('0');
    } else {
        double ax = std::fabs(static_cast<double>(x));
        if (x < 0.0f) put('-');
        double whole = std::trunc(ax);
        char digits[48];
        // %.0f of an integral double is exact, even for the largest floats.
        std::snprintf(digits, sizeof digits, "%.0f", whole);
        for (const char* p = digits; *p; p++) put(*p);
        put('.');
        double fraction = ax - whole;
        if (!(fraction > 0.0)) {  // also NaN and infinity: no fraction digits to give
            put('0');
        } else {
            // Six digits, cut off and not rounded, with trailing zeros kept: 1.5 becomes
            // "1.500000", while whole numbers get a single zero, as in "2.0".
            for (int i = 0; i < 6; i++) {
                fraction *= 10.0;
                int digit = static_cast<int>(fraction);
                if (digit > 9) digit = 9;
                put(static_cast<char>('0' + digit));
                fraction -= digit;
            }
        }
    }
    int count = n < size - 1 ? n : size - 1;
    for (int i = 0; i < count; i++) buffer[i] = text[i];
    buffer[count] = '\0';
    return count;
}
