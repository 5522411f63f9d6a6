/*
 * Exercises a fixed-size pool over its own three-element array: taking, giving back, counting,
 * lookup by name and the fatal path for a broken free list. One pool object is shared by the
 * tests, so they rebuild it before relying on its counts or on which element comes next. The death
 * test corrupts the list by hand and rebuilds it afterwards.
 */
#include "core/fixed_pool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "core/fatal_error.h"
#include <set>

namespace {

struct spark_record {
    int32_t id;
    float size;
};

fixed_pool<spark_record, 3> Spark_pool("Test spark pool");

}  // namespace

TEST(FixedPool, TakesInArrayOrderAndGivesNullAtCapacity) {
    fixed_pool_rebuild(&Spark_pool);
    EXPECT_STREQ(Spark_pool.name, "Test spark pool");
    spark_record* a = fixed_pool_take(&Spark_pool);
    spark_record* b = fixed_pool_take(&Spark_pool);
    spark_record* c = fixed_pool_take(&Spark_pool);
    EXPECT_EQ(a, &Spark_pool.elements[0]);
    EXPECT_EQ(b, &Spark_pool.elements[1]);
    EXPECT_EQ(c, &Spark_pool.elements[2]);
    EXPECT_EQ(fixed_pool_take(&Spark_pool), nullptr);  // at capacity: no message
    EXPECT_EQ(Spark_pool.in_use, 3);
    EXPECT_EQ(Spark_pool.free_count, 0);
    EXPECT_EQ(Spark_pool.peak, 3);

    EXPECT_TRUE(fixed_pool_give(&Spark_pool, b));
    EXPECT_FALSE(fixed_pool_give(&Spark_pool, b));  // second give ignored
    spark_record outside;
    EXPECT_FALSE(fixed_pool_give(&Spark_pool, &outside));
    // One byte into element 0 is inside the array but on no element boundary, so a range check
    // alone would wrongly accept it.
    EXPECT_FALSE(fixed_pool_give(&Spark_pool, reinterpret_cast<spark_record*>(
                                                  reinterpret_cast<char*>(a) + 1)));
    EXPECT_FALSE(fixed_pool_give(&Spark_pool, static_cast<spark_record*>(nullptr)));
    EXPECT_EQ(Spark_pool.in_use, 2);
    EXPECT_EQ(fixed_pool_free_count(&Spark_pool), 1);
    EXPECT_FALSE(fixed_pool_is_taken(&Spark_pool, 1));
    EXPECT_TRUE(fixed_pool_is_taken(&Spark_pool, 2));

    EXPECT_EQ(fixed_pool_take(&Spark_pool), b);  // last given, first taken
    // Resetting returns the old peak and restarts it from in_use: 3 comes back while all three are
    // out, and after one give the second call still returns 3 but leaves 2.
    EXPECT_EQ(fixed_pool_reset_peak(&Spark_pool), 3);
    fixed_pool_give(&Spark_pool, a);
    EXPECT_EQ(fixed_pool_reset_peak(&Spark_pool), 3);
    EXPECT_EQ(Spark_pool.peak, 2);

    fixed_pool_rebuild(&Spark_pool);
    EXPECT_EQ(Spark_pool.in_use, 0);
    EXPECT_EQ(Spark_pool.peak, 0);
    EXPECT_EQ(Spark_pool.free_count, 3);
    EXPECT_EQ(fixed_pool_take(&Spark_pool), &Spark_pool.elements[0]);
}

TEST(FixedPool, RegistersItselfAndFormatsStatistics) {
    EXPECT_EQ(fixed_pool_find("test SPARK pool"), &Spark_pool);
    {
        // The inner scope matters: the pool has to come off the list when it is destroyed, or a
        // later lookup could return a pointer to a dead object.
        fixed_pool<int64_t, 2> scoped("scoped pool");
        EXPECT_EQ(fixed_pool_find("scoped pool"), &scoped);
        bool listed = false;
        for (int32_t i = 0; i < fixed_pool_registered_count(); ++i) {
            listed = listed || fixed_pool_registered_at(i) == &scoped;
        }
        EXPECT_TRUE(listed);
    }
    EXPECT_EQ(fixed_pool_find("scoped pool"), nullptr);  // gone with its scope
    EXPECT_EQ(fixed_pool_registered_at(-1), nullptr);
    EXPECT_EQ(fixed_pool_registered_at(fixed_pool_registered_count()), nullptr);

    fixed_pool_rebuild(&Spark_pool);
    fixed_pool_take(&Spark_pool);
    char line[80];
    EXPECT_STREQ(fixed_pool_format_stats(&Spark_pool, line, sizeof line),
                 "Test spark pool: 1 in use, 2 free, peak 1 of 3");
    // Six bytes hold five characters and the terminator, so the text is cut after "Test ".
    char tiny[6];
    EXPECT_STREQ(fixed_pool_format_stats(&Spark_pool, tiny, sizeof tiny), "Test ");
}

using FixedPoolDeathTest = testing::Test;

TEST(FixedPoolDeathTest, BrokenFreeListBelowCapacityIsFatal) {
    fixed_pool_rebuild(&Spark_pool);
    fixed_pool_take(&Spark_pool);
    Spark_pool.free_head = -1;  // a corrupted list while two elements count as free
    // The cleanup hook shows the exact text formatted into the console buffer.
    auto take_and_show = [] {
        // EXPECT_EXIT runs this in a child process, so the hook never reaches the parent. The
        // brackets let the pattern prove that nothing stands before or after the message.
        fatal_error_set_cleanup([] { std::fprintf(stderr, "[%s]\n", Console_output_buffer); });
        fixed_pool_take(&Spark_pool);
    };
    EXPECT_EXIT(take_and_show(), testing::ExitedWithCode(1), "\\[Pool exceeded: Test spark pool\\]");
    fixed_pool_rebuild(&Spark_pool);
    // Valid indexes are 0 to 2, so 7 tests an out-of-range head, where -1 tested a list that ends
    // too early.
    Spark_pool.free_head = 7;
    EXPECT_EXIT(fixed_pool_take(&Spark_pool), testing::ExitedWithCode(1), "Pool exceeded: Test spark pool");
    fixed_pool_rebuild(&Spark_pool);
    EXPECT_NE(fixed_pool_take(&Spark_pool), nullptr);
}
