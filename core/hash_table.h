// hash_table: the chained table with a fixed node pool that the file index, packfile and TOC
// tables, buffer and texture tables, bitmap and sound names build on. Capacity is fixed at
// build; the bucket count is the first stored prime not below it. A set into a full table is
// refused (false), never an overrun. Name keys hash lower-cased (h = h * 5 + c) and compare
// without case; the table does not own key texts. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

// 0 for n <= 0; the first stored prime >= n; 4294967291 when none qualifies (signed compare).
uint32_t hash_prime_at_least(int32_t n);
// h = h * 5 + c over the lower-cased bytes taken as signed 8-bit values, unsigned 32-bit.
uint32_t hash_name(const char* text);
// ASCII case-insensitive equality; a null text equals only null.
bool hash_name_equal(const char* a, const char* b);

struct hash_key_int {
    using key_type = int32_t;
    static uint64_t hash(int32_t key) { return static_cast<uint32_t>(key); }
    static bool equal(int32_t a, int32_t b) { return a == b; }
};
struct hash_key_pointer {
    using key_type = uintptr_t;
    static uint64_t hash(uintptr_t key) { return key; }
    static bool equal(uintptr_t a, uintptr_t b) { return a == b; }
};
struct hash_key_name {
    using key_type = const char*;
    static uint64_t hash(const char* key) { return hash_name(key); }
    static bool equal(const char* a, const char* b) { return hash_name_equal(a, b); }
};

template <typename K, typename V>
struct hash_node {
    K key;
    V value;
    hash_node* next;
};

template <typename V, typename Ops>
struct hash_table {
    using key_type = typename Ops::key_type;
    using node_type = hash_node<key_type, V>;

    uint8_t built;
    node_type** buckets;
    node_type** buckets_end;
    int32_t bucket_count;
    node_type* nodes;
    uint8_t* in_use;
    int32_t nodes_bytes;
    int32_t node_count;       // the capacity
    int32_t free_count;       // free-index stack
    int32_t free_capacity;
    int32_t* free_indices;
};

template <typename V> using hash_table_int = hash_table<V, hash_key_int>;
template <typename V> using hash_table_pointer = hash_table<V, hash_key_pointer>;
template <typename V> using hash_table_name = hash_table<V, hash_key_name>;

// A find result; equal to hash_table_end when the key is absent.
template <typename V, typename Ops>
struct hash_position {
    typename hash_table<V, Ops>::node_type** bucket;
    typename hash_table<V, Ops>::node_type* node;
    bool operator==(const hash_position&) const = default;
};

template <typename V, typename Ops>
void hash_table_init(hash_table<V, Ops>* t) {
    *t = hash_table<V, Ops>{};
}

template <typename V, typename Ops>
void hash_table_free_stack_destroy(hash_table<V, Ops>* t) {
    delete[] t->free_indices;
    t->free_indices = nullptr;
    t->free_count = 0;
    t->free_capacity = 0;
}

template <typename V, typename Ops>
void hash_table_free_stack_release(hash_table<V, Ops>* t) {
    hash_table_free_stack_destroy(t);
}

// Frees everything the table holds and leaves it unbuilt.
template <typename V, typename Ops>
void hash_table_destroy(hash_table<V, Ops>* t) {
    delete[] t->buckets;
    delete[] t->nodes;
    delete[] t->in_use;
    hash_table_free_stack_destroy(t);
    hash_table_init(t);
}

// Every node free, the free stack 0 .. capacity - 1 ascending (so node capacity - 1 goes first).
template <typename V, typename Ops>
void hash_table_clear(hash_table<V, Ops>* t) {
    if (!t->built) return;
    for (int32_t b = 0; b < t->bucket_count; ++b) t->buckets[b] = nullptr;
    for (int32_t i = 0; i < t->node_count; ++i) {
        t->in_use[i] = 0;
        t->nodes[i] = typename hash_table<V, Ops>::node_type{};
    }
    if (t->free_indices != nullptr) {
        for (int32_t i = 0; i < t->free_capacity; ++i) t->free_indices[i] = i;
        t->free_count = t->free_capacity;
    }
}

// Builds an empty table of the capacity; false (table unbuilt) for a capacity the prime table
// cannot cover or when memory runs out. A built table is destroyed first.
template <typename V, typename Ops>
bool hash_table_build(hash_table<V, Ops>* t, int32_t capacity) {
    using node_type = typename hash_table<V, Ops>::node_type;
    if (t->built) hash_table_destroy(t);
    hash_table_init(t);
    uint32_t primes = hash_prime_at_least(capacity);
    if (capacity <= 0 || primes > 0x7FFFFFFFu) return false;
    int32_t bucket_count = static_cast<int32_t>(primes);
    t->buckets = new (std::nothrow) node_type*[bucket_count]();
    t->nodes = new (std::nothrow) node_type[capacity]();
    t->in_use = new (std::nothrow) uint8_t[capacity]();
    t->free_indices = new (std::nothrow) int32_t[capacity];
    if (!t->buckets || !t->nodes || !t->in_use || !t->free_indices) {
        hash_table_destroy(t);
        return false;
    }
    t->bucket_count = bucket_count;
    t->buckets_end = t->buckets + bucket_count;
    t->node_count = capacity;
    int64_t bytes = static_cast<int64_t>(capacity) * static_cast<int64_t>(sizeof(node_type));
    t->nodes_bytes = bytes > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(bytes);
    t->free_capacity = capacity;
    t->built = 1;
    hash_table_clear(t);
    return true;
}

template <typename V, typename Ops>
int32_t hash_table_bucket(const hash_table<V, Ops>* t, typename Ops::key_type key) {
    if (!t->built) return 0;
    return static_cast<int32_t>(Ops::hash(key) % static_cast<uint64_t>(t->bucket_count));
}

template <typename V, typename Ops>
hash_position<V, Ops> hash_table_end(const hash_table<V, Ops>* t) {
    return {t->buckets_end, nullptr};
}

template <typename V, typename Ops>
hash_position<V, Ops> hash_table_find(const hash_table<V, Ops>* t, typename Ops::key_type key) {
    if (!t->built) return hash_table_end(t);
    auto** bucket = t->buckets + hash_table_bucket(t, key);
    for (auto* n = *bucket; n != nullptr; n = n->next) {
        if (Ops::equal(n->key, key)) return {bucket, n};
    }
    return hash_table_end(t);
}

// The value stored under key, or null.
template <typename V, typename Ops>
V* hash_table_get(const hash_table<V, Ops>* t, typename Ops::key_type key) {
    auto pos = hash_table_find(t, key);
    return pos.node ? &pos.node->value : nullptr;
}

// Replaces the value of a present key, else takes the top free node and puts it at the front of
// the key's chain. False on an unbuilt table or when no node is free (nothing changes).
template <typename V, typename Ops>
bool hash_table_set(hash_table<V, Ops>* t, typename Ops::key_type key,
                    const std::type_identity_t<V>& value) {
    if (!t->built) return false;
    auto** bucket = t->buckets + hash_table_bucket(t, key);
    for (auto* n = *bucket; n != nullptr; n = n->next) {
        if (Ops::equal(n->key, key)) {
            n->value = value;
            return true;
        }
    }
    if (t->free_count <= 0 || t->free_indices == nullptr) return false;
    int32_t i = t->free_indices[--t->free_count];
    auto* node = &t->nodes[i];
    t->in_use[i] = 1;
    node->key = key;
    node->value = value;
    node->next = *bucket;
    *bucket = node;
    return true;
}

// Unlinks the key's node and returns it to the free stack; false when absent.
template <typename V, typename Ops>
bool hash_table_remove(hash_table<V, Ops>* t, typename Ops::key_type key) {
    if (!t->built) return false;
    auto** link = t->buckets + hash_table_bucket(t, key);
    while (*link != nullptr) {
        auto* n = *link;
        if (Ops::equal(n->key, key)) {
            *link = n->next;
            int32_t i = static_cast<int32_t>(n - t->nodes);
            *n = typename hash_table<V, Ops>::node_type{};
            t->in_use[i] = 0;
            if (t->free_indices != nullptr && t->free_count < t->free_capacity) {
                t->free_indices[t->free_count++] = i;
            }
            return true;
        }
        link = &n->next;
    }
    return false;
}

// Nodes in use.
template <typename V, typename Ops>
int32_t hash_table_count(const hash_table<V, Ops>* t) {
    int32_t count = 0;
    for (int32_t i = 0; i < t->node_count; ++i) count += t->in_use[i];
    return count;
}

// Calls fn(key, value&) for every stored key: buckets ascending, each chain from its front.
template <typename V, typename Ops, typename Fn>
void hash_table_for_each(hash_table<V, Ops>* t, Fn fn) {
    if (!t->built) return;
    for (auto** b = t->buckets; b != t->buckets_end; ++b) {
        for (auto* n = *b; n != nullptr; n = n->next) fn(n->key, n->value);
    }
}
