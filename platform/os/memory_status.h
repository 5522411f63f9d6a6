// The machine's memory figures in place of GlobalMemoryStatus. The commit limit (RAM plus
// swap) stands for the paging-file total: machines without swap still have virtual memory.
// Replaceable for tests.
#pragma once

#include <cstdint>

struct os_memory_info {
    uint64_t total_physical;
    uint64_t available_physical;
    uint64_t total_virtual;      // physical plus swap: never 0 on a working machine
    uint64_t available_virtual;
};

void os_memory_status(os_memory_info* out);
// A non-null function replaces the real query; null restores it.
void os_memory_status_set_source(void (*source)(os_memory_info* out));
