// The game's linear congruential generator, one state per thread.
#include "core/random.h"

// Steps a 32-bit state kept per thread and scales its 15-bit output to floats, ranges and chance
// tests, so each draw shifts what later callers on that thread get.
static thread_local uint32_t Rand_state = 1;

namespace zq2 {

void srand(uint32_t seed) { Rand_state = seed; }

int rand()
{
    Rand_state = Rand_state * 214013u + 2531011u;
    return static_cast<int>((Rand_state >> 16) & 0x7FFF);
}

}  // namespace zq2

float rand_unit()
{
    float r = static_cast<float>(zq2::rand()) * (1.0f / 32768.0f);
    return r < 0.0f ? -r : r;
}

float rand_float(float min, float max) { return min + rand_unit() * (max - min); }

bool rand_chance_repeated(float chance, float tries)
{
    // With tries 2.5, two draws against chance are followed by one against chance × 0.5.
    float left = tries - 1.0f;
    while (left > 0.0f) {
        if (rand_unit() < chance) return true;
        left -= 1.0f;
    }
    return rand_unit() < chance * (left + 1.0f);
}
