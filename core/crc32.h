// CRC-32 (reflected 0xEDB88320, starting at 0, no final inversion) for file checksums and table
// texts, and the three-register stream scrambler whose keystream is XORed onto written bytes;
// applying it twice from one state restores the bytes. Main thread only (the CRC table is built
// lazily on the first update).
#pragma once

#include <cstddef>
#include <cstdint>

using crc32_state = uint32_t;

void crc32_build_table();
void crc32_reset(crc32_state* state);
// Runs length bytes through state and returns the new state.
crc32_state crc32_update(crc32_state state, const void* data, size_t length);
uint32_t crc32_value(crc32_state state);

struct scrambler_state {
    int32_t r1, r2, r3;
};

// The built-in default of each register, used in place of a zero register by scrambler_seed.
scrambler_state scrambler_defaults();
void scrambler_seed(scrambler_state* destination, const scrambler_state* source);
void scrambler_copy(const scrambler_state* source, scrambler_state* destination);
void scrambler_apply(scrambler_state* state, void* data, size_t length);
