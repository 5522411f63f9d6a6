// The type-independent core of fixed_pool and the registry of every pool.
#include "core/fixed_pool.h"

#include <cstdio>

#include "core/fatal_error.h"
#include "core/hash_table.h"

namespace {

// Function-local so pools constructed by static initialisers in any order find it ready.
fixed_pool_base*& registry_head() {
    static fixed_pool_base* head = nullptr;
    return head;
}

}  // namespace

// The two arrays are the caller's and must hold capacity entries each and live as long as the
// pool, because only their addresses are kept. Listing is left to fixed_pool_register.
void fixed_pool_base_init(fixed_pool_base* pool, const char* name, int32_t capacity,
                          int32_t* next_free, uint8_t* used) {
    pool->name = name;
    pool->capacity = capacity;
    pool->next_free = next_free;
    pool->used = used;
    pool->next_registered = nullptr;
    fixed_pool_base_rebuild(pool);
}

// Chains the elements in index order, so a capacity of 4 gives the links 1, 2, 3, -1 and the first
// take returns element 0. Elements still held by callers count as free afterwards, so their
// pointers must be dropped first.
void fixed_pool_base_rebuild(fixed_pool_base* pool) {
    for (int32_t i = 0; i < pool->capacity; ++i) {
        pool->next_free[i] = i + 1 < pool->capacity ? i + 1 : -1;
        pool->used[i] = 0;
    }
    pool->free_head = pool->capacity > 0 ? 0 : -1;
    pool->free_count = pool->capacity;
    pool->peak = 0;
    pool->in_use = 0;
}

void fixed_pool_base_corrupted(const fixed_pool_base* pool) {
    fatal_error("Pool exceeded: %s", pool->name);
}

// Walks the links rather than the pools, so an empty registry needs no special case. A pool may be
// registered only once: a second call would close the chain into a loop that the other walks never
// leave.
void fixed_pool_register(fixed_pool_base* pool) {
    fixed_pool_base** link = &registry_head();
    while (*link != nullptr) link = &(*link)->next_registered;
    pool->next_registered = nullptr;
    *link = pool;
}

// Rewrites whichever link points at the pool, head or not; a pool that isn't listed changes
// nothing.
void fixed_pool_unregister(fixed_pool_base* pool) {
    for (fixed_pool_base** link = &registry_head(); *link != nullptr;
         link = &(*link)->next_registered) {
        if (*link == pool) {
            *link = pool->next_registered;
            pool->next_registered = nullptr;
            return;
        }
    }
}

int32_t fixed_pool_registered_count() {
    int32_t n = 0;
    for (fixed_pool_base* p = registry_head(); p != nullptr; p = p->next_registered) ++n;
    return n;
}

fixed_pool_base* fixed_pool_registered_at(int32_t i) {
    fixed_pool_base* p = registry_head();
    for (; p != nullptr && i > 0; --i) p = p->next_registered;
    // A negative i skips the walk and gives null here; an i past the end leaves p null.
    return i == 0 ? p : nullptr;
}

fixed_pool_base* fixed_pool_find(const char* name) {
    for (fixed_pool_base* p = registry_head(); p != nullptr; p = p->next_registered) {
        // When names repeat, the earliest registered pool wins.
        if (hash_name_equal(p->name, name)) return p;
    }
    return nullptr;
}

int32_t fixed_pool_free_count(const fixed_pool_base* pool) { return pool->capacity - pool->in_use; }

int32_t fixed_pool_reset_peak(fixed_pool_base* pool) {
    int32_t peak = pool->peak;
    // The new peak starts at the current use, not zero: with peak 9 and 4 in use, this returns 9
    // and leaves 4.
    pool->peak = pool->in_use;
    return peak;
}

char* fixed_pool_format_stats(const fixed_pool_base* pool, char* out, int32_t size) {
    if (out == nullptr || size <= 0) return out;
    std::snprintf(out, static_cast<size_t>(size), "%s: %d in use, %d free, peak %d of %d",
                  pool->name ? pool->name : "", pool->in_use, fixed_pool_free_count(pool),
                  pool->peak, pool->capacity);
    return out;
}
