/*
 * Exercises a chained hash table with a fixed node pool, from its prime and name-hash helpers up
 * to the table with integer, name and pointer keys. Each table goes through init, build, use and
 * destroy in that order. Build takes a node capacity, picks a prime bucket count for it and fills
 * a stack of free node indices, from which inserts draw and to which removals return. The tests
 * read the table's fields directly, so they pin the layout as well as the results.
 */
#include "core/hash_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

TEST(HashPrimes, StoredTableBoundaries) {
    struct Case {
        int32_t n;
        uint32_t prime;
    };
    const Case cases[] = {
        {-5, 0},          {0, 0},           {1, 53},          {53, 53},
        {54, 97},         {23000, 24593},   {10000, 12289},   {120, 193},
        {1610612741, 1610612741u},          {1610612742, 4294967291u},
        {2000000000, 4294967291u},          {INT32_MAX, 4294967291u},
    };
    for (const Case& c : cases) EXPECT_EQ(hash_prime_at_least(c.n), c.prime) << c.n;
}

// The hash multiplies the running value by 5 and adds the next byte, so "ab" gives 97 * 5 + 98 =
// 583. Byte 0xE9 is 233 unsigned and 233 - 256 = -23 signed, which wraps when converted to
// uint32_t.
TEST(HashName, LowerCasedTimesFiveAndSignedBytes) {
    EXPECT_EQ(hash_name(""), 0u);
    EXPECT_EQ(hash_name("ab"), 97u * 5u + 98u);
    EXPECT_EQ(hash_name("AB"), hash_name("ab"));
    // A byte above 127 counts as a negative value.
    EXPECT_EQ(hash_name("\xE9"), static_cast<uint32_t>(-23));
    EXPECT_TRUE(hash_name_equal("Level01.ZQL", "level01.zql"));
    EXPECT_FALSE(hash_name_equal("level01", "level01.zql"));
    EXPECT_FALSE(hash_name_equal(nullptr, "a"));
}

TEST(HashTable, FreshTableHandsOutTheLastNodeFirst) {
    hash_table_int<int32_t> t;
    hash_table_init(&t);
    EXPECT_FALSE(hash_table_set(&t, 1, 10));  // unbuilt: nothing happens
    EXPECT_EQ(hash_table_find(&t, 1), hash_table_end(&t));
    ASSERT_TRUE(hash_table_build(&t, 8));
    EXPECT_EQ(t.bucket_count, 53);
    EXPECT_EQ(t.node_count, 8);
    // The stack starts as 0 to 7 and is popped from its end, so the first insert gets node 7.
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(t.free_indices[i], i);
    ASSERT_TRUE(hash_table_set(&t, 5, 50));
    EXPECT_EQ(hash_table_find(&t, 5).node, &t.nodes[7]);
    EXPECT_EQ(t.in_use[7], 1);
    EXPECT_EQ(hash_table_bucket(&t, 5), 5);
    // 58 - 53 = 5, so 58 lands in the same bucket as key 5.
    EXPECT_EQ(hash_table_bucket(&t, 58), 5);
    hash_table_destroy(&t);
}

TEST(HashTable, ReplaceChainRemoveAndRefusalWhenFull) {
    hash_table_int<int32_t> t;
    hash_table_init(&t);
    ASSERT_TRUE(hash_table_build(&t, 4));
    // 5, 58 and 111 share bucket 5; the newest goes to the front of the chain.
    ASSERT_TRUE(hash_table_set(&t, 5, 1));
    ASSERT_TRUE(hash_table_set(&t, 58, 2));
    ASSERT_TRUE(hash_table_set(&t, 111, 3));
    EXPECT_EQ(t.buckets[5]->key, 111);
    EXPECT_TRUE(hash_table_set(&t, 58, 20));  // replace: no node taken
    EXPECT_EQ(*hash_table_get(&t, 58), 20);
    EXPECT_EQ(t.free_count, 1);
    // A signed remainder of -7 would be a negative bucket index.
    ASSERT_TRUE(hash_table_set(&t, -7, 4));   // negative keys bucket as unsigned
    EXPECT_EQ(*hash_table_get(&t, -7), 4);
    EXPECT_EQ(t.free_count, 0);

    EXPECT_FALSE(hash_table_set(&t, 9, 9));  // full: refused, nothing disturbed
    EXPECT_EQ(hash_table_get(&t, 9), nullptr);
    EXPECT_EQ(t.free_count, 0);
    EXPECT_EQ(hash_table_count(&t), 4);
    EXPECT_TRUE(hash_table_set(&t, 5, 100));  // replacing still works when full
    EXPECT_EQ(*hash_table_get(&t, 5), 100);

    // The chain is 111, 58, 5, so this unlinks from the middle and both neighbours must stay
    // reachable.
    EXPECT_TRUE(hash_table_remove(&t, 58));
    EXPECT_FALSE(hash_table_remove(&t, 58));
    EXPECT_EQ(*hash_table_get(&t, 111), 3);
    EXPECT_EQ(*hash_table_get(&t, 5), 100);
    EXPECT_TRUE(hash_table_set(&t, 9, 9));  // the freed node is reused
    EXPECT_EQ(hash_table_count(&t), 4);

    std::vector<int32_t> keys;
    hash_table_for_each(&t, [&](int32_t key, int32_t&) { keys.push_back(key); });
    EXPECT_EQ(keys.size(), 4u);

    // Without the free stack, lookups and removals go on working but no new key can be added.
    hash_table_free_stack_release(&t);
    EXPECT_EQ(t.free_capacity, 0);
    EXPECT_TRUE(hash_table_remove(&t, 9));
    EXPECT_FALSE(hash_table_set(&t, 10, 1));  // no stack: refused
    hash_table_destroy(&t);
    EXPECT_FALSE(t.built);
}

TEST(HashTable, NameKeysIgnoreCaseAndPointerKeys) {
    hash_table_name<int32_t> names;
    hash_table_init(&names);
    ASSERT_TRUE(hash_table_build(&names, 100));
    // 100 nodes need the next stored prime above 97, which is 193.
    EXPECT_EQ(names.bucket_count, 193);
    ASSERT_TRUE(hash_table_set(&names, "Permanent_data", 1));
    ASSERT_TRUE(hash_table_set(&names, "movies", 2));
    EXPECT_EQ(*hash_table_get(&names, "PERMANENT_DATA"), 1);
    EXPECT_TRUE(hash_table_set(&names, "MOVIES", 3));
    EXPECT_EQ(*hash_table_get(&names, "movies"), 3);
    EXPECT_EQ(hash_table_count(&names), 2);
    EXPECT_EQ(hash_table_get(&names, "music"), nullptr);
    hash_table_destroy(&names);

    int32_t a = 0, b = 0;
    hash_table_pointer<const char*> ptrs;
    hash_table_init(&ptrs);
    ASSERT_TRUE(hash_table_build(&ptrs, 2));
    hash_table_set(&ptrs, reinterpret_cast<uintptr_t>(&a), "a");
    hash_table_set(&ptrs, reinterpret_cast<uintptr_t>(&b), "b");
    EXPECT_STREQ(*hash_table_get(&ptrs, reinterpret_cast<uintptr_t>(&b)), "b");
    hash_table_destroy(&ptrs);
}

TEST(HashTable, BuildRefusesCapacitiesWithoutAPrime) {
    hash_table_int<int32_t> t;
    hash_table_init(&t);
    EXPECT_FALSE(hash_table_build(&t, 0));
    // One past the largest real step, the prime lookup answers 4294967291, and build must refuse
    // it just as it refuses the 0 for an empty capacity.
    EXPECT_FALSE(hash_table_build(&t, 1610612742));
    EXPECT_FALSE(t.built);
}
