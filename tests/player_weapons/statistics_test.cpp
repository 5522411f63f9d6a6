// Statistics: counting into the owner's row, summaries and totals.
#include "player_weapons/statistics.h"
#include "tests/player_weapons/player_fixture.h"

namespace {

// Follows weapon counts from a weapon_stats block into a stats_summary. A test fills the block
// through the counting calls or by writing its rows directly, then calls stats_reset on the
// summary before stats_add adds the block and works out the ratios again. Kills accumulate from
// one stats_add to the next, so the reset decides where a sum starts. Accuracy is a fraction up to
// 1, while the hit shares are percentages up to 100.
struct Stats : player_fixture {
    weapon_stats block{};
    stats_summary summary{};
};

TEST_F(Stats, AccuracyIsZeroWithoutShotsButABareResetSaysOne)
{
    stats_init(&block, nullptr);
    stats_reset(&summary);
    EXPECT_FLOAT_EQ(summary.accuracy, 1.0f);
    EXPECT_FLOAT_EQ(summary.head_percent, 1.0f);
    EXPECT_FLOAT_EQ(summary.body_percent, 1.0f);
    EXPECT_FLOAT_EQ(summary.limb_percent, 1.0f);
    EXPECT_EQ(summary.favourite_weapon, 0) << "reset is all zero apart from the ones";
    // Even an empty block makes stats_add work out the results again: no shots turns the reset's
    // accuracy of 1 into 0, and no kills turns favourite 0, itself a valid row, into -1.
    stats_add(&block, &summary);
    EXPECT_FLOAT_EQ(summary.accuracy, 0.0f);
    EXPECT_EQ(summary.favourite_weapon, -1);
}

TEST_F(Stats, TenBodyHitsAreAllBodyAndHitsBeyondTheShotsClampTheAccuracy)
{
    stats_init(&block, nullptr);
    // Without an owner, the counting calls use this row.
    block.last_weapon = 3;
    for (int i = 0; i < 10; ++i) stats_count_body_hit(&block);
    for (int i = 0; i < 4; ++i) stats_count_shot(&block);
    stats_reset(&summary);
    stats_add(&block, &summary);
    EXPECT_EQ(block.counters[3][STATS_BODY_HITS], 10);
    EXPECT_EQ(summary.total_hits, 10);
    EXPECT_EQ(summary.total_shots, 4);
    EXPECT_FLOAT_EQ(summary.head_percent, 0.0f);
    EXPECT_FLOAT_EQ(summary.body_percent, 100.0f);
    EXPECT_FLOAT_EQ(summary.limb_percent, 0.0f);
    // 10 hits over 4 shots would be 2.5, so the ratio is held at 1.
    EXPECT_FLOAT_EQ(summary.accuracy, 1.0f);
}

TEST_F(Stats, EachCounterLandsInItsColumnOfTheRowUsedLast)
{
    stats_init(&block, nullptr);
    block.last_weapon = 7;
    // The order must match the counter columns, since the index here is also the column checked
    // below.
    void (*const counters[])(weapon_stats*) = {stats_count_shot,      stats_count_head_hit,   stats_count_body_hit,
                                               stats_count_limb_hit,  stats_count_head_kill,  stats_count_enemy_kill,
                                               stats_count_other_kill, stats_count_hole,      stats_count_brush};
    // Counter i is called i + 1 times, so each column ends with its own value and a call landing
    // in the wrong column shows up.
    for (int i = 0; i < STATS_COUNTERS; ++i)
        for (int n = 0; n <= i; ++n) counters[i](&block);
    for (int i = 0; i < STATS_COUNTERS; ++i) EXPECT_EQ(block.counters[7][i], i + 1) << "counter " << i;
    stats_add_damage(&block, 12.5f);
    stats_count_health_kit(&block);
    EXPECT_FLOAT_EQ(block.damage_dealt, 12.5f);
    EXPECT_EQ(block.health_kits_used, 1);
    stats_init(&block, nullptr);
    EXPECT_EQ(block.counters[7][STATS_BRUSHES], 0);
    EXPECT_FLOAT_EQ(block.damage_dealt, 0.0f);
    EXPECT_EQ(block.last_weapon, 7) << "the row used last survives a new level";
}

TEST_F(Stats, AGunlessOrDestroyedOwnerCountsIntoTheLastWeapon)
{
    entity* e = body({0, 0, 0});
    stats_init(&block, e);
    EXPECT_EQ(block.owner, e->head.handle);
    block.last_weapon = 5;
    stats_count_shot(&block);
    EXPECT_EQ(stats_weapon_index(&block), 5);
    // The block still holds the destroyed entity's handle, so the second shot also falls back to
    // row 5 and makes the count 2.
    obj_destroy(&e->head);
    stats_count_shot(&block);
    EXPECT_EQ(block.counters[5][STATS_SHOTS], 2);
}

TEST_F(Stats, RowsOutsideTheWeaponTypesCountNothing)
{
    stats_init(&block, nullptr);
    // One below the first row, one past the last, and far outside.
    for (int32_t row : {-1, STATS_WEAPON_ROWS, 1000}) {
        block.last_weapon = row;
        stats_count_head_hit(&block);
    }
    stats_reset(&summary);
    stats_add(&block, &summary);
    EXPECT_EQ(summary.head_hits, 0);
}

TEST_F(Stats, TheFavouriteIgnoresTheUnnamedTypesAndTakesTheFirstOfEquals)
{
    stats_init(&block, nullptr);
    // Rows 26 and 27 lead on kills yet can't be the favourite, though they still count in the
    // total: 9 + 9 + 3 + 3 = 24.
    block.counters[26][STATS_ENEMY_KILLS] = 9;
    block.counters[27][STATS_ENEMY_KILLS] = 9;
    block.counters[4][STATS_ENEMY_KILLS] = 3;
    block.counters[11][STATS_ENEMY_KILLS] = 3;
    stats_reset(&summary);
    stats_add(&block, &summary);
    EXPECT_EQ(summary.favourite_weapon, 4);
    EXPECT_EQ(summary.enemy_kills, 24);
    EXPECT_EQ(summary.enemy_kills_by_weapon[26], 9);
    // A second block adds to the kills per weapon before the favourite is chosen again.
    weapon_stats more{};
    // The summary isn't reset, so row 11 rises to 3 + 1 = 4 and passes row 4's 3.
    more.counters[11][STATS_ENEMY_KILLS] = 1;
    stats_add(&more, &summary);
    EXPECT_EQ(summary.favourite_weapon, 11);
}

TEST_F(Stats, TotalsAddedTwiceDouble)
{
    stats_init(&block, nullptr);
    for (int row = 0; row < STATS_WEAPON_ROWS; ++row)
        for (int i = 0; i < STATS_COUNTERS; ++i) block.counters[row][i] = row + i;
    block.damage_dealt = 2.5f;
    block.health_kits_used = 2;
    block.time_played = 30.0f;
    weapon_stats totals{};
    stats_add_totals(&totals, &block);
    stats_add_totals(&totals, &block);
    for (int row = 0; row < STATS_WEAPON_ROWS; ++row)
        for (int i = 0; i < STATS_COUNTERS; ++i) ASSERT_EQ(totals.counters[row][i], 2 * (row + i));
    EXPECT_FLOAT_EQ(totals.damage_dealt, 5.0f);
    EXPECT_EQ(totals.health_kits_used, 4);
    EXPECT_FLOAT_EQ(totals.time_played, 60.0f);
}

TEST_F(Stats, CombineAddsThePlayersLevelBlock)
{
    player* p = player_create(true);
    p->level_stats.counters[2][STATS_SHOTS] = 4;
    p->level_stats.counters[2][STATS_HEAD_HITS] = 1;
    p->level_stats.counters[2][STATS_LIMB_HITS] = 1;
    p->level_stats.time_played = 12.0f;
    stats_combine(nullptr, p, &summary);
    EXPECT_EQ(summary.total_shots, 4);
    // One head and one limb hit from 4 shots: 2 / 4 = 0.5, and the head share is 1 of 2 hits.
    EXPECT_FLOAT_EQ(summary.accuracy, 0.5f);
    EXPECT_FLOAT_EQ(summary.head_percent, 50.0f);
    EXPECT_FLOAT_EQ(summary.time_played, 12.0f);
    // With neither source there is nothing to add, so the earlier 0.5 gives way to the reset value
    // 1, not the 0 an empty block would give.
    stats_combine(nullptr, nullptr, &summary);
    EXPECT_FLOAT_EQ(summary.accuracy, 1.0f);
}

}  // namespace
