// The game's random generator and the scalar helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/random.h"
#include "core/scalar.h"

namespace {

TEST(Random, SequenceFromSeedOne)
{
    // For seed 1 these are the values the Microsoft C runtime's rand gives, so the whole sequence
    // is pinned, and seeding again must restart it.
    zq2::srand(1);
    EXPECT_EQ(zq2::rand(), 41);
    EXPECT_EQ(zq2::rand(), 18467);
    EXPECT_EQ(zq2::rand(), 6334);
    zq2::srand(1);
    EXPECT_EQ(zq2::rand(), 41);
}

TEST(Random, CLibraryGeneratorIsUntouched)
{
    // The game's generator must not stand in for ::rand: the C library's own sequence still runs.
    std::srand(1);
    // Whatever the C library gives is recorded first and compared after the game's generator has
    // been seeded and used in between.
    int libc_first = std::rand();
    zq2::srand(1);
    EXPECT_EQ(zq2::rand(), 41);
    std::srand(1);
    EXPECT_EQ(std::rand(), libc_first);
    // If both generators began with 41, the checks above could not tell them apart.
    EXPECT_NE(libc_first, 41);
}

TEST(Random, StatePerThread)
{
    zq2::srand(1);
    zq2::rand();
    // −1 cannot come from the generator, so a worker that never stored its value would be noticed.
    int other_first = -1;
    std::thread worker([&] { other_first = zq2::rand(); });  // a new thread starts at state 1
    worker.join();
    EXPECT_EQ(other_first, 41);
    EXPECT_EQ(zq2::rand(), 18467);  // this thread's sequence went on undisturbed
}

TEST(Random, UnitAndRanges)
{
    zq2::srand(12345);
    float lo = 1, hi = 0;
    for (int i = 0; i < 20000; i++) {
        float u = rand_unit();
        // The bounds start swapped, at 1 and 0, so the first draw replaces both.
        lo = std::min(lo, u);
        hi = std::max(hi, u);
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 32767.0f / 32768.0f);
        float r = rand_float(5.0f, 2.0f);  // reversed range
        ASSERT_GE(r, 2.0f);
        ASSERT_LE(r, 5.0f);
    }
    // Of 20000 draws about 20 should fall this close to each end, so the range is really filled.
    EXPECT_LT(lo, 0.001f);
    EXPECT_GT(hi, 0.999f);
}

TEST(Random, ChanceRepeated)
{
    zq2::srand(5);
    EXPECT_FALSE(rand_chance_repeated(0.0f, 5.0f));
    EXPECT_TRUE(rand_chance_repeated(1.0f, 1.0f));
    // A fractional try counts with its share of the chance: 0.4 with 1.5 tries fails with 0.6 · (1
    // − 0.4 · 0.5) = 0.48, so it succeeds with 0.52.
    struct Case {
        float chance, tries;
        double p;
    } cases[] = {{0.5f, 2.0f, 0.75}, {0.4f, 1.5f, 1 - 0.6 * 0.8}, {0.3f, 1.0f, 0.3}, {0.2f, 0.5f, 0.1}};
    for (const Case& c : cases) {
        int hits = 0;
        const int n = 40000;
        for (int i = 0; i < n; i++) hits += rand_chance_repeated(c.chance, c.tries);
        // Over 40000 draws the standard error is at most 0.0025, so 0.015 leaves ample room, and
        // the fixed seed makes the outcome repeatable.
        EXPECT_NEAR(double(hits) / n, c.p, 0.015) << c.chance << " x " << c.tries;
    }
}

TEST(Scalar, RoundAndAtan2)
{
    // Adds 0.5 and truncates toward zero: −1.7 becomes −1.2, then −1. Values too large for 64 bits
    // saturate and NaN gives 0.
    struct R {
        float x;
        int64_t r;
    } rounds[] = {{-0.4f, 0}, {-1.7f, -1}, {2.5f, 3}, {0.49f, 0}, {3e9f, 3000000000LL}, {1e30f, INT64_MAX}, {NAN, 0}};
    for (const R& r : rounds) EXPECT_EQ(math_round(r.x), r.r) << r.x;

    // The range is −π/2 to 3π/2, unlike std::atan2: a negative x adds π, so (−1, −1) gives 5π/4
    // instead of −3π/4.
    struct A {
        float y, x;
        double a;
    } atans[] = {{1, -1, 3 * M_PI / 4}, {-1, -1, 5 * M_PI / 4}, {1, 1, M_PI / 4}, {-1, 1, -M_PI / 4},
                 {0, 0, 0},           {2, 0, M_PI / 2},       {-2, 0, -M_PI / 2}, {0, -3, M_PI}};
    for (const A& a : atans) EXPECT_NEAR(math_atan2(a.y, a.x), a.a, 1e-6) << a.y << "," << a.x;
}

TEST(Scalar, EaseInOut)
{
    EXPECT_EQ(math_ease_in_out(0.3f, 0.0f), 0.3f);
    for (float ramp : {0.2f, 0.5f, 1.0f}) {
        EXPECT_NEAR(math_ease_in_out(1.0f, ramp), 1.0, 1e-6) << ramp;
        EXPECT_NEAR(math_ease_in_out(0.0f, ramp), 0.0, 1e-6);
        EXPECT_NEAR(math_ease_in_out(0.5f, ramp), 0.5, 1e-6);  // symmetric move
        float prev = 0;
        for (int i = 1; i <= 100; i++) {  // continuous and never going back
            float v = math_ease_in_out(i / 100.0f, ramp);
            EXPECT_GE(v, prev - 1e-6f);
            // Top speed is 1 / (1 − ramp/2), at most 2, so a step of 0.01 in time moves about 0.02
            // at most; a jump would exceed the bound.
            EXPECT_LT(v - prev, 0.03f);
            prev = v;
        }
    }
    // With ramp 0.5: a quarter of the time accelerating covers g·a²/2 = 1/6.
    EXPECT_NEAR(math_ease_in_out(0.25f, 0.5f), 1.0 / 6, 1e-6);
}

TEST(Scalar, SmallHelpers)
{
    EXPECT_EQ(math_det2(1, 2, 3, 4), -2.0f);
    float v = 5;
    math_clamp(&v, 0, 3);
    EXPECT_EQ(v, 3.0f);
    v = -1;
    math_clamp(&v, 0, 3);
    EXPECT_EQ(v, 0.0f);
    // Rounds to the nearest multiple: 7.4 / 2 = 3.7 goes to 4 steps, 6.9 / 2 = 3.45 to 3. A step
    // of 0 returns the value unchanged.
    EXPECT_FLOAT_EQ(math_snap(7.4f, 2.0f), 8.0f);
    EXPECT_FLOAT_EQ(math_snap(6.9f, 2.0f), 6.0f);
    EXPECT_EQ(math_snap(3.3f, 0.0f), 3.3f);
    EXPECT_FLOAT_EQ(math_sqrt_abs(-9), 3.0f);
    float a = 1.0f, b = 1.00009f, c = 1.0002f;
    EXPECT_TRUE(math_nearly_equal(a, b));
    // The pointer forms compare the values pointed at, not the addresses.
    EXPECT_TRUE(math_nearly_equal(&a, &b));
    EXPECT_TRUE(math_not_nearly_equal(a, c));
    EXPECT_TRUE(math_not_nearly_equal(&a, &c));
    EXPECT_FALSE(math_nearly_equal(1.0f, 1.0002f));
}

TEST(Scalar, FloatToText)
{
    // Whole numbers get a single ".0", others six decimals; the return value leaves out the
    // terminator.
    struct Case {
        float x;
        const char* text;
    } cases[] = {{0.0f, "0.0"}, {2.0f, "2.0"}, {-1.5f, "-1.500000"}, {0.25f, "0.250000"},
                 {123.0f, "123.0"}, {-0.75f, "-0.750000"}, {16777216.0f, "16777216.0"}};
    char buf[64];
    for (const Case& c : cases) {
        int n = math_float_to_text(buf, c.x, sizeof buf);
        EXPECT_STREQ(buf, c.text);
        EXPECT_EQ(n, int(std::strlen(c.text)));
    }
    // Room for four characters and the terminator. The text is cut to fit, and the length returned
    // is that of the cut text.
    char small[5];
    EXPECT_EQ(math_float_to_text(small, -1.5f, sizeof small), 4);
    EXPECT_STREQ(small, "-1.5");
    char big[64];
    math_float_to_text(big, 3.0e38f, sizeof big);
    // Far beyond any 64-bit integer. Only seven digits are compared, about as many as a float can
    // hold.
    EXPECT_EQ(std::strncmp(big, "3000000", 7), 0);
    math_float_to_text(big, INFINITY, sizeof big);  // no undefined conversion on the way
    EXPECT_GT(std::strlen(big), 0u);
}

}  // namespace
