#include "core/fixed_pool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "core/fatal_error.h"
#include <set>

namespace {

struct glare_record {
    int32_t id;
    float size;
};

fixed_pool<glare_record, 3> Glare_pool("Glare pool");

}  // namespace

TEST(FixedPool, TakesInArrayOrderAndGivesNullAtCapacity) {
    fixed_pool_rebuild(&Glare_pool);
    EXPECT_STREQ(Glare_pool.name, "Glare pool");
    glare_record* a = fixed_pool_take(&Glare_pool);
    glare_record* b = fixed_pool_take(&Glare_pool);
    glare_record* c = fixed_pool_take(&Glare_pool);
    EXPECT_EQ(a, &Glare_pool.elements[0]);
    EXPECT_EQ(b, &Glare_pool.elements[1]);
    EXPECT_EQ(c, &Glare_pool.elements[2]);
    EXPECT_EQ(fixed_pool_take(&Glare_pool), nullptr);  // at capacity: no message
    EXPECT_EQ(Glare_pool.in_use, 3);
    EXPECT_EQ(Glare_pool.free_count, 0);
    EXPECT_EQ(Glare_pool.peak, 3);

    EXPECT_TRUE(fixed_pool_give(&Glare_pool, b));
    EXPECT_FALSE(fixed_pool_give(&Glare_pool, b));  // second give ignored
    glare_record outside;
    EXPECT_FALSE(fixed_pool_give(&Glare_pool, &outside));
    EXPECT_FALSE(fixed_pool_give(&Glare_pool, reinterpret_cast<glare_record*>(
                                                  reinterpret_cast<char*>(a) + 1)));
    EXPECT_FALSE(fixed_pool_give(&Glare_pool, static_cast<glare_record*>(nullptr)));
    EXPECT_EQ(Glare_pool.in_use, 2);
    EXPECT_EQ(fixed_pool_free_count(&Glare_pool), 1);
    EXPECT_FALSE(fixed_pool_is_taken(&Glare_pool, 1));
    EXPECT_TRUE(fixed_pool_is_taken(&Glare_pool, 2));

    EXPECT_EQ(fixed_pool_take(&Glare_pool), b);  // last given, first taken
    EXPECT_EQ(fixed_pool_reset_peak(&Glare_pool), 3);
    fixed_pool_give(&Glare_pool, a);
    EXPECT_EQ(fixed_pool_reset_peak(&Glare_pool), 3);
    EXPECT_EQ(Glare_pool.peak, 2);

    fixed_pool_rebuild(&Glare_pool);
    EXPECT_EQ(Glare_pool.in_use, 0);
    EXPECT_EQ(Glare_pool.peak, 0);
    EXPECT_EQ(Glare_pool.free_count, 3);
    EXPECT_EQ(fixed_pool_take(&Glare_pool), &Glare_pool.elements[0]);
}

TEST(FixedPool, RegistersItselfAndFormatsStatistics) {
    EXPECT_EQ(fixed_pool_find("glare POOL"), &Glare_pool);
    {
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

    fixed_pool_rebuild(&Glare_pool);
    fixed_pool_take(&Glare_pool);
    char line[80];
    EXPECT_STREQ(fixed_pool_format_stats(&Glare_pool, line, sizeof line),
                 "Glare pool: 1 in use, 2 free, peak 1 of 3");
    char tiny[6];
    EXPECT_STREQ(fixed_pool_format_stats(&Glare_pool, tiny, sizeof tiny), "Glare");
}

using FixedPoolDeathTest = testing::Test;

TEST(FixedPoolDeathTest, BrokenFreeListBelowCapacityIsFatal) {
    fixed_pool_rebuild(&Glare_pool);
    fixed_pool_take(&Glare_pool);
    Glare_pool.free_head = -1;  // a corrupted list while two elements count as free
    // The cleanup hook shows the exact text formatted into the console buffer.
    auto take_and_show = [] {
        fatal_error_set_cleanup([] { std::fprintf(stderr, "[%s]\n", Console_output_buffer); });
        fixed_pool_take(&Glare_pool);
    };
    EXPECT_EXIT(take_and_show(), testing::ExitedWithCode(1), "\\[Pool exceeded: Glare pool\\]");
    fixed_pool_rebuild(&Glare_pool);
    Glare_pool.free_head = 7;
    EXPECT_EXIT(fixed_pool_take(&Glare_pool), testing::ExitedWithCode(1), "Pool exceeded: Glare pool");
    fixed_pool_rebuild(&Glare_pool);
    EXPECT_NE(fixed_pool_take(&Glare_pool), nullptr);
}
