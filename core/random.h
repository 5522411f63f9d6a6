// The game's one random generator: a 32-bit linear congruential state per thread (starting at 1),
// state = state × 214013 + 2531011, giving 0..32767. Every random behaviour depends on this exact
// sequence. rand and srand live in namespace zq2 so that they never take the place of the C
// library's ::rand and ::srand for the other libraries in the process: call zq2::rand().
#pragma once

#include <cstdint>

namespace zq2 {
void srand(uint32_t seed);
int rand();  // 0..32767
}  // namespace zq2

constexpr int RAND_MAX_15 = 0x7FFF;

float rand_unit();                        // [0, 32767/32768]
float rand_float(float min, float max);  // a reversed range works the same way
// Each whole try draws once against chance; the fractional remainder draws against a scaled chance.
bool rand_chance_repeated(float chance, float tries);
