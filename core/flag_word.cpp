// Flag words on sequentially consistent atomics.
#include "core/flag_word.h"

void flag_set(flag_word* flag) { flag->exchange(1, std::memory_order_seq_cst); }

void flag_clear(flag_word* flag) { flag->exchange(0, std::memory_order_seq_cst); }

bool flag_is_set(flag_word* flag) {
    // A compare-exchange of 1 with 1 is a read with a full barrier; expected holds the value.
    int32_t expected = 1;
    flag->compare_exchange_strong(expected, 1, std::memory_order_seq_cst);
    return expected != 0;
}
