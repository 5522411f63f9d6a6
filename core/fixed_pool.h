// fixed_pool: the fixed-capacity pool behind every pooled record. One static instance per
// pooled type, e.g. `static fixed_pool<g_solid, 192> Solid_pool("g_solid pool");`. Taking at
// capacity gives null without a message; an empty free list below capacity is the fatal
// "Pool exceeded: %s". Pools register themselves so the console can list their statistics.
// Main thread only; the elements are never constructed or cleared by the pool.
#pragma once

#include <cstdint>

struct fixed_pool_base {
    const char* name;
    int32_t capacity;
    int32_t free_head;      // index of the first free element, -1 when none
    int32_t free_count;
    int32_t peak;           // peak in-use count
    int32_t in_use;
    int32_t* next_free;     // per element: the next free index, -1 at the end
    uint8_t* used;          // per element: 1 while taken; guards double and foreign gives
    fixed_pool_base* next_registered;
};

// Type-independent core behind the template; indices are element indices.
void fixed_pool_base_init(fixed_pool_base* pool, const char* name, int32_t capacity,
                          int32_t* next_free, uint8_t* used);
void fixed_pool_base_rebuild(fixed_pool_base* pool);
// The corrupted free list's fatal error, out of the inline take's way.
[[noreturn]] void fixed_pool_base_corrupted(const fixed_pool_base* pool);

// Take and give inline: the carve and the solid's writers call them for every record they make.
inline int32_t fixed_pool_base_take(fixed_pool_base* pool) {  // -1 at capacity
    if (pool->in_use >= pool->capacity) return -1;
    int32_t i = pool->free_head;
    // Below capacity the list must hold an element; anything else means it was corrupted.
    if (i < 0 || i >= pool->capacity || pool->used[i]) fixed_pool_base_corrupted(pool);
    pool->free_head = pool->next_free[i];
    pool->next_free[i] = -1;
    pool->used[i] = 1;
    pool->free_count -= 1;
    pool->in_use += 1;
    if (pool->in_use > pool->peak) pool->peak = pool->in_use;
    return i;
}

inline bool fixed_pool_base_give(fixed_pool_base* pool, int32_t index) {  // false when not taken
    if (index < 0 || index >= pool->capacity || !pool->used[index]) return false;
    pool->used[index] = 0;
    pool->next_free[index] = pool->free_head;
    pool->free_head = index;
    pool->free_count += 1;
    pool->in_use -= 1;
    return true;
}
void fixed_pool_register(fixed_pool_base* pool);
void fixed_pool_unregister(fixed_pool_base* pool);

// The registry, in registration order (newest last).
int32_t fixed_pool_registered_count();
fixed_pool_base* fixed_pool_registered_at(int32_t i);
fixed_pool_base* fixed_pool_find(const char* name);  // case-insensitive, null when absent

int32_t fixed_pool_free_count(const fixed_pool_base* pool);  // capacity minus in-use
int32_t fixed_pool_reset_peak(fixed_pool_base* pool);        // returns the peak, then peak = in-use
// One line of statistics: "<name>: <in use> in use, <free> free, peak <peak> of <capacity>".
// Bounded; returns out.
char* fixed_pool_format_stats(const fixed_pool_base* pool, char* out, int32_t size);

template <typename T, int32_t N>
struct fixed_pool : fixed_pool_base {
    static_assert(N > 0, "a pool holds at least one element");
    T elements[N];
    int32_t links[N];
    uint8_t taken[N];

    explicit fixed_pool(const char* pool_name) {
        fixed_pool_base_init(this, pool_name, N, links, taken);
        fixed_pool_register(this);
    }
    ~fixed_pool() { fixed_pool_unregister(this); }
    fixed_pool(const fixed_pool&) = delete;
    fixed_pool& operator=(const fixed_pool&) = delete;
};

template <typename T, int32_t N>
T* fixed_pool_take(fixed_pool<T, N>* pool) {
    int32_t i = fixed_pool_base_take(pool);
    return i < 0 ? nullptr : &pool->elements[i];
}

// Index of an element of the pool, -1 for anything else (null, foreign, misaligned).
template <typename T, int32_t N>
int32_t fixed_pool_index_of(const fixed_pool<T, N>* pool, const T* element) {
    if (element == nullptr) return -1;
    uintptr_t p = reinterpret_cast<uintptr_t>(element);
    uintptr_t first = reinterpret_cast<uintptr_t>(&pool->elements[0]);
    if (p < first || p >= first + sizeof(T) * N) return -1;
    if ((p - first) % sizeof(T) != 0) return -1;
    return static_cast<int32_t>((p - first) / sizeof(T));
}

// Gives an element back; null, foreign and already-free elements are ignored (false).
template <typename T, int32_t N>
bool fixed_pool_give(fixed_pool<T, N>* pool, T* element) {
    int32_t i = fixed_pool_index_of(pool, element);
    return i >= 0 && fixed_pool_base_give(pool, i);
}

template <typename T, int32_t N>
bool fixed_pool_is_taken(const fixed_pool<T, N>* pool, int32_t index) {
    return index >= 0 && index < N && pool->taken[index] != 0;
}

// Back to the state of construction: every element free, in array order.
template <typename T, int32_t N>
void fixed_pool_rebuild(fixed_pool<T, N>* pool) {
    fixed_pool_base_rebuild(pool);
}
