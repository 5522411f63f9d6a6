// Tuning records: selected per level by name without regard to case, everywhere when they name
// no level, unreadable with the mechanism switched off; and the part-skip rule.
#include "effects/fx_tune.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FxTune : testing::Test {
    void SetUp() override { fxtune_init(); }
    void TearDown() override
    {
        // The switch is global and one test turns it off. Restoring it here works even when a
        // failed ASSERT leaves that test early.
        Effect_performance_tuning_enabled = true;
        fxtune_init();
    }
    // Starts from the default record and changes only the names and the skip. It returns the index
    // of the new record, or -1 when the table is full.
    static int32_t add(const char* const* names, int16_t count, int32_t skip = 0)
    {
        fxtune_record r;
        fxtune_record_init(&r);
        r.level_names = names;
        r.level_name_count = count;
        r.part_skip = skip;
        return fxtune_add(&r);
    }
    // False can mean either that the record cannot be read or that it is not active in the
    // selected level.
    static bool active(int32_t index)
    {
        fxtune_record r;
        return fxtune_get(index, &r) && r.active;
    }
};

TEST_F(FxTune, RecordsAreActiveInTheLevelsTheyNameOrInEveryLevel)
{
    static const std::string long_name = std::string(32, 'x');
    static const char* const hall[] = {"Docks", "hall_01"};
    static const char* const long_level[] = {long_name.c_str()};
    const int32_t everywhere = add(nullptr, 0), in_hall = add(hall, 2), in_long = add(long_level, 1);
    ASSERT_EQ(fxtune_count(), 3);

    fxtune_select("HALL_01");
    EXPECT_TRUE(active(everywhere));
    EXPECT_TRUE(active(in_hall));
    EXPECT_FALSE(active(in_long));
    fxtune_select("yard");
    EXPECT_TRUE(active(everywhere));
    EXPECT_FALSE(active(in_hall));
    // Level names compare over their first 32 characters.
    fxtune_select((long_name + "_extra").c_str());
    EXPECT_TRUE(active(in_long));
    EXPECT_FALSE(active(in_hall));
    // A null level matches no name, so only records without names remain active.
    fxtune_select(nullptr);
    EXPECT_TRUE(active(everywhere));
    EXPECT_FALSE(active(in_hall));

    // With the mechanism off, even a valid index reads as a failure, so callers need no separate
    // check of the switch.
    Effect_performance_tuning_enabled = false;
    fxtune_record r;
    EXPECT_FALSE(fxtune_get(everywhere, &r));
    Effect_performance_tuning_enabled = true;
    // Three records are in the table, so 3 is the first index past the end.
    EXPECT_FALSE(fxtune_get(3, &r));
    EXPECT_FALSE(fxtune_get(-1, &r));
}

TEST_F(FxTune, TheTableHolds256RecordsAndSetReplacesOne)
{
    // Each record carries its own index as its skip. That lets the check of record 199 below show
    // that replacing record 200 left its neighbour alone.
    for (int32_t i = 0; i < FXTUNE_MAX_RECORDS; ++i) ASSERT_EQ(add(nullptr, 0, i), i);
    EXPECT_EQ(add(nullptr, 0), -1);
    EXPECT_EQ(fxtune_count(), FXTUNE_MAX_RECORDS);
    fxtune_record r;
    fxtune_record_init(&r);
    r.max_parts = 12;
    EXPECT_TRUE(fxtune_set(200, &r));
    EXPECT_FALSE(fxtune_set(FXTUNE_MAX_RECORDS, &r));
    fxtune_record out;
    ASSERT_TRUE(fxtune_get(200, &out));
    EXPECT_EQ(out.max_parts, 12);
    ASSERT_TRUE(fxtune_get(199, &out));
    EXPECT_EQ(out.part_skip, 199);
}

TEST_F(FxTune, PartSkipDropsEveryNthOrKeepsEveryNthAndTheMaximumCapsLiveParts)
{
    const struct {
        int32_t skip, max;
        const char* passes;  // counters 1..9 with no live parts
    } cases[] = {
        {0, -1, "111111111"},
        {2, -1, "101010101"},
        {3, -1, "110110110"},
        {-3, -1, "001001001"},
        {1, -1, "000000000"},
        {-1, -1, "111111111"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skip);
        // The values follow the order of the fields: skip, maximum, alpha scale, names, name
        // count, active. The record is marked active by hand, since no level is selected here.
        const fxtune_record r{c.skip, c.max, 1.0f, nullptr, 0, 1};
        std::string got;
        // A skip of 3 drops the counters that 3 divides (3, 6, 9), and -3 keeps just those. It
        // follows that 1 drops every part, -1 drops none, and 0 turns skipping off.
        for (int32_t counter = 1; counter <= 9; ++counter) got += fxtune_part_passes(&r, counter, 0) ? '1' : '0';
        EXPECT_EQ(got, c.passes);
    }
    const fxtune_record capped{0, 10, 1.0f, nullptr, 0, 1};
    // The cap is compared with the parts alive before the new one: with a maximum of 10, a tenth
    // part may join nine, but an eleventh may not join ten.
    EXPECT_TRUE(fxtune_part_passes(&capped, 1, 9));
    EXPECT_FALSE(fxtune_part_passes(&capped, 1, 10));
    const fxtune_record none{0, 0, 1.0f, nullptr, 0, 1};
    EXPECT_FALSE(fxtune_part_passes(&none, 1, 0));
}

}  // namespace
