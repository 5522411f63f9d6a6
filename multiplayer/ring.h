// A fixed ring of time-ordered records: N slots hold the last N - 1 pushes; iteration runs from
// the oldest to the newest. Slots come from the memory service and are released by set_capacity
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
}

template <typename T>
int32_t ring_count(const net_ring<T>* r)
{
    if (r->capacity == 0) return 0;
    return r->wrapped ? r->capacity - 1 : r->write;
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
    if (ring_count(r) > r->high_water) r->high_water = ring_count(r);
    return slot;
}

// Element i counted from the oldest; null past the newest.
template <typename T>
T* ring_at(const net_ring<T>* r, int32_t i)
{
    if (i < 0 || i >= ring_count(r)) return nullptr;
    const int32_t oldest = r->wrapped ? (r->write + 1) % r->capacity : 0;
    return &r->slots[(oldest + i) % r->capacity];
}
