// Flag words: the only data the game shares with the asynchronous read completion. Every change
// and read is a sequentially consistent atomic operation, so a waiter on another thread sees it.
#pragma once

#include <atomic>
#include <cstdint>

using flag_word = std::atomic<int32_t>;

void flag_set(flag_word* flag);    // exchange with 1
void flag_clear(flag_word* flag);  // exchange with 0
bool flag_is_set(flag_word* flag); // full-barrier read: true when not 0
