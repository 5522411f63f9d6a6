// A fixed ring of time-ordered records: N slots hold the last N - 1 pushes; iteration runs from
// the oldest to the newest, and the newest ones can be dropped again (a rewind). Slots come from the memory service and are released by set_capacity
// and destroy. Used for the message box and the replication histories.
#pragma once

#include "core/memory.h"

#include <cstdint>
#include <new>

template <typename T>
struct net_ring {
    T* slots = nullptr;
    int32_t capacity = 0;   // slots
    int32_t write = 0;      // where the next push goes
    int32_t newest = -1;    // -1 while empty
    int32_t high_water = 0; // the most elements held at once
    bool wrapped = false;
    int32_t begin = 0;      // the oldest element's slot
    int32_t count = 0;
};

template <typename T>
void ring_destroy(net_ring<T>* r)
{
    if (r->slots != nullptr) {
        for (int32_t i = 0; i < r->capacity; ++i) r->slots[i].~T();
        mem_free(r->slots);
    }
    *r = net_ring<T>{};
}

// Room for the last count elements (count + 1 slots); the old slots are freed.
template <typename T>
bool ring_set_capacity(net_ring<T>* r, int32_t count)
{
    ring_destroy(r);
    if (count <= 0) return false;
    void* block = mem_alloc(static_cast<int32_t>(sizeof(T)) * (count + 1), MEM_TYPE_GENERAL);
    if (block == nullptr) return false;
    r->slots = static_cast<T*>(block);
    r->capacity = count + 1;
    for (int32_t i = 0; i < r->capacity; ++i) new (&r->slots[i]) T{};
    return true;
}

template <typename T>
void ring_clear(net_ring<T>* r)
{
    r->write = 0;
    r->newest = -1;
    r->wrapped = false;
    r->begin = 0;
    r->count = 0;
}

template <typename T>
int32_t ring_count(const net_ring<T>* r)
{
    return r->capacity == 0 ? 0 : r->count;
}

template <typename T>
T* ring_push(net_ring<T>* r, const T& value)
{
    if (r->capacity == 0) return nullptr;
    T* slot = &r->slots[r->write];
    *slot = value;
    r->newest = r->write;
    if (++r->write == r->capacity) {
        r->write = 0;
        r->wrapped = true;
    }
    // The slot just written may have held the oldest element.
    if (r->count == r->capacity - 1) r->begin = (r->begin + 1) % r->capacity;
    else ++r->count;
    if (r->count > r->high_water) r->high_water = r->count;
    return slot;
}

// Keeps the oldest keep elements and drops the newer ones.
template <typename T>
void ring_truncate(net_ring<T>* r, int32_t keep)
{
    if (keep < 0) keep = 0;
    if (keep >= ring_count(r)) return;
    r->count = keep;
    r->write = (r->begin + keep) % r->capacity;
    r->newest = keep > 0 ? (r->write + r->capacity - 1) % r->capacity : -1;
}

template <typename T>
T* ring_newest(const net_ring<T>* r)
{
    return ring_count(r) > 0 ? &r->slots[r->newest] : nullptr;
}

// Element i counted from the oldest; null past the newest.
template <typename T>
T* ring_at(const net_ring<T>* r, int32_t i)
{
    if (i < 0 || i >= ring_count(r)) return nullptr;
    return &r->slots[(r->begin + i) % r->capacity];
}
