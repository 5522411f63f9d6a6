// The stored prime table and the name hash shared by every hash_table instance.
#include "core/hash_table.h"

namespace {

constexpr uint32_t HASH_PRIMES[28] = {
    53u,        97u,        193u,       389u,       769u,        1543u,       3079u,
    6151u,      12289u,     24593u,     49157u,     98317u,      196613u,     393241u,
    786433u,    1572869u,   3145739u,   6291469u,   12582917u,   25165843u,   50331653u,
    100663319u, 201326611u, 402653189u, 805306457u, 1610612741u, 3221225473u, 4294967291u};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

uint32_t hash_prime_at_least(int32_t n) {
    if (n <= 0) return 0;
    // Compared as signed values: the two entries above 2^31 are negative and never qualify.
    for (uint32_t p : HASH_PRIMES) {
        if (static_cast<int32_t>(p) >= n) return p;
    }
    return HASH_PRIMES[27];
}

uint32_t hash_name(const char* text) {
    uint32_t h = 0;
    if (text == nullptr) return 0;
    for (const char* p = text; *p != '\0'; ++p) {
        int32_t c = static_cast<int8_t>(lower(*p));
        h = h * 5u + static_cast<uint32_t>(c);
    }
    return h;
}

bool hash_name_equal(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b;
    for (;; ++a, ++b) {
        if (lower(*a) != lower(*b)) return false;
        if (*a == '\0') return true;
    }
}
