// Glass shards on the small object level: the pool and its room lists with stealing, launches,
// flight and lifetimes, and the removal near a carve.
#include "glass_scene.h"

namespace {

using GlassShards = glass_fixture;

TEST_F(GlassShards, AFullPoolStealsFromAnotherRoomFirstThenFromItsOwn)
{
    // With a pool of 384, the hall takes 383 shards and the other room one. Lists are handed out
    // in the order of each room's first shard, so the hall has list 0 and the other room list 1.
    g_room* other = scene.box_room({30, 0, 0}, {40, 10, 10});
    for (int32_t i = 0; i < GLASS_SHARD_POOL_SIZE - 1; ++i) ASSERT_NE(shard_at(hall, {0, 1, 0}), nullptr);
    glass_shard* last = shard_at(other, {35, 1, 5});
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(glass_shards_in_use(), GLASS_SHARD_POOL_SIZE);
    // The 385th for the other room comes from the hall's ring, head first.
    glass_shard* hall_head = Glass_room_lists[0].first;
    glass_shard* s = nullptr;
    // False with a shard in hand means the shard was taken out of a ring. That is why shard_at
    // tests the pointer and ignores the return value.
    EXPECT_FALSE(glass_shard_alloc(&s, other));
    EXPECT_EQ(s, hall_head);
    EXPECT_EQ(s->owner, nullptr);
    EXPECT_FALSE(timestamp_valid(s->death));
    // The hall had 383 and lost one, which leaves 382. The stolen shard is in no ring until its
    // new owner attaches it.
    EXPECT_EQ(ring_size(hall), GLASS_SHARD_POOL_SIZE - 2);
    glass_shard_free(s);
    EXPECT_EQ(glass_shards_in_use(), GLASS_SHARD_POOL_SIZE - 1);
    // With the hall emptied, only the room's own ring is left to give.
    for (glass_shard* h : shards())
        if (h->owner == hall) {
            // The loop walks a copied vector of pointers, so taking shards out of the ring does
            // not upset it.
            glass_shard_unlink(h);
            glass_shard_free(h);
        }
    // One shard is left at this point, so the loop adds 383 and the other room owns the whole
    // pool.
    for (int32_t i = glass_shards_in_use(); i < GLASS_SHARD_POOL_SIZE; ++i) shard_at(other, {35, 1, 5});
    glass_shard* own_head = Glass_room_lists[1].first;
    EXPECT_FALSE(glass_shard_alloc(&s, other));
    EXPECT_EQ(s, own_head);
}

TEST_F(GlassShards, TheSixtyFifthRoomReusesAnEmptiedListOrIsRefused)
{
    // The 65 rooms share the hall's box; they matter here only as different owners.
    std::vector<g_room*> rooms;
    for (int32_t i = 0; i < GLASS_ROOM_LIST_SIZE + 1; ++i)
        rooms.push_back(g_room_alloc_box(scene.level, &hall->bbox_min, &hall->bbox_max));
    for (int32_t i = 0; i < GLASS_ROOM_LIST_SIZE; ++i) ASSERT_NE(shard_at(rooms[i], {0, 1, 0}), nullptr);
    EXPECT_EQ(Glass_room_list_count, GLASS_ROOM_LIST_SIZE);
    const int32_t used = glass_shards_in_use();
    // The pool still has free shards, so the allocation works and the attach is what fails.
    // shard_at then frees the shard and returns null.
    EXPECT_EQ(shard_at(rooms.back(), {0, 1, 0}), nullptr) << "every list holds shards";
    EXPECT_EQ(glass_shards_in_use(), used) << "the refused shard went back";
    // Room 5's ring empties: its slot serves the new room.
    glass_shard* lone = Glass_room_lists[5].first;
    glass_shard_unlink(lone);
    glass_shard_free(lone);
    glass_shard* s = shard_at(rooms.back(), {0, 1, 0});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Glass_room_lists[5].room, rooms.back());
    EXPECT_EQ(Glass_room_lists[5].first, s);
}

TEST_F(GlassShards, DirectedLaunchesFlyNearTheHitAndHangFarFromIt)
{
    const vector3 hit = {0, 1, 0}, ahead = {0, 0, 1};
    const struct {
        float distance, damage;
        bool hangs;
        float min_speed, max_speed;
        int min_delay, max_delay;
    } rows[] = {
        {0.0f, 60.0f, false, 8.0f, 16.0f, 0, 0},     // closer than 0.1 counts as 0.1
        {1.9f, 60.0f, false, 8.0f, 16.0f, 0, 0},
        {0.5f, 15.0f, false, 4.0f, 8.0f, 0, 0},      // the scale is at least 1
        {3.0f, 60.0f, true, 0.0f, 0.0f, 700, 850},
        {1.0f, 20.0f, true, 0.0f, 0.0f, 300, 450},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.distance);
        // The launch draws random numbers, so each row is tried forty times against its range.
        for (int k = 0; k < 40; ++k) {
            glass_shard* s = shard_at(hall, {hit.x + r.distance, hit.y, hit.z});
            ASSERT_NE(s, nullptr);
            glass_shard_launch_directed(s, &hit, &ahead, r.damage);
            const float speed = vector_length(&s->velocity);
            if (r.hangs) {
                EXPECT_EQ(speed, 0.0f);
                const int delay = timestamp_time_left(s->start_delay);
                EXPECT_GE(delay, r.min_delay);
                EXPECT_LE(delay, r.max_delay);
                // The life must be set after the launch, because a hanging shard's delay is added
                // to it: a delay of 700 gives 1945 to 2456 ms.
                glass_shard_set_life(s);
                EXPECT_GE(s->life_ms, 1245 + delay);
                EXPECT_LE(s->life_ms, 1756 + delay);
            } else {
                EXPECT_FALSE(timestamp_valid(s->start_delay));
                EXPECT_GE(speed, r.min_speed);
                EXPECT_LE(speed, r.max_speed);
                // The shot runs along +z, so z over speed is the cosine of the angle to it; 0.97
                // is about 14 degrees.
                EXPECT_GE(s->velocity.z / speed, 0.97f - 1e-4f) << "within the cone about the shot";
                glass_shard_set_life(s);
                EXPECT_GE(s->life_ms, 1245);
                EXPECT_LE(s->life_ms, 1756);
            }
            EXPECT_EQ(timestamp_time_left(s->death), s->life_ms);
            glass_shard_unlink(s);
            glass_shard_free(s);
        }
    }
}

TEST_F(GlassShards, RadialLaunchesFlyAwayFromTheBlast)
{
    const vector3 blast = {0, 1, 0};
    for (float damage : {10.0f, 45.0f, 90.0f}) {
        glass_shard* s = shard_at(hall, {0, 1, 2});
        glass_shard_launch_radial(s, &blast, damage);
        // Damage over 30 is held between 1 and 2: 10 gives a speed of 4, 45 gives 6 and 90 gives
        // 8.
        EXPECT_NEAR(vector_length(&s->velocity), 4.0f * std::fmin(std::fmax(damage / 30.0f, 1.0f), 2.0f), 1e-3f);
        EXPECT_GE(s->velocity.z / vector_length(&s->velocity), 0.97f - 1e-4f);
        EXPECT_FALSE(timestamp_valid(s->start_delay));
    }
}

TEST_F(GlassShards, AShardHangsThenFallsTumblingAndIsFreedAtItsDeath)
{
    glass_shard* s = shard_at(hall, {0, 5, 3});
    // A spin about y, as shard_at sets it, would leave the up vector where it is, and the tumbling
    // check below could not see it.
    s->spin_axis = {1, 0, 0};
    s->spin_speed = 3.14159265f;
    const vector3 hit = {0, 5, 0}, ahead = {0, 0, 1};
    glass_shard_launch_directed(s, &hit, &ahead, 30.0f);  // 3 units off: it hangs
    glass_shard_set_life(s);
    const int delay = timestamp_time_left(s->start_delay);
    const int life = s->life_ms;
    // advance rounds up to whole 10 ms steps and still stops short of the delay: 703 asks for 693
    // and runs 700.
    advance(delay - 10);
    EXPECT_FLOAT_EQ(s->centre.y, 5.0f) << "still hanging";
    advance(300);
    EXPECT_LT(s->centre.y, 5.0f) << "dropping";
    EXPECT_LT(s->velocity.y, -3.0f);
    EXPECT_LT(s->orientation.up.y, 0.9999f) << "tumbling";
    EXPECT_NEAR(vector_length(&s->orientation.up), 1.0f, 1e-3f);
    EXPECT_EQ(glass_shards_in_use(), 1);
    // The three calls ask for life + 10 ms in all, so the clock ends just past the shard's death.
    advance(life - delay - 300 + 20);
    EXPECT_EQ(glass_shards_in_use(), 0);
    EXPECT_EQ(Glass_room_lists[0].first, nullptr);
}

TEST_F(GlassShards, ACarveRemovesTheShardsWithinItsRadius)
{
    for (float x : {0.0f, 1.5f, 2.5f, 6.0f}) shard_at(hall, {x, 1, 0});
    const vector3 at = {0, 1, 0};
    glass_remove_shards_near(&at, 2.0f);
    std::vector<float> left;
    for (glass_shard* s : shards()) left.push_back(s->centre.x);
    // The order counts too: the ring keeps the shards as they were attached, oldest at the head.
    EXPECT_EQ(left, (std::vector<float>{2.5f, 6.0f}));
    EXPECT_EQ(glass_shards_in_use(), 2);
}

}  // namespace
