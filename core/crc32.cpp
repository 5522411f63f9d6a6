// CRC-32 table and update, and the three-register keystream scrambler.
#include "core/crc32.h"

namespace {

// Folds bytes into a running CRC-32 through a 256-entry table, and XORs data in place with a
// keystream drawn from three registers. The CRC state is the caller's own value, so data can be
// fed in pieces by passing each result to the next update. The scrambler steps registers in the
// caller's scrambler_state, so its output depends on how many bytes went before.
uint32_t Crc_table[256];
bool Crc_table_built = false;

// Files written scrambled read back only with these same values.
constexpr int32_t SCRAMBLER_DEFAULT[3] = {0x12A3FE2D, 0x4C7B19E5, 0x2F0D6B93};
constexpr uint32_t SCRAMBLER_FEEDBACK[3] = {0x80000057u, 0x80000062u, 0x8000002Bu};
constexpr uint32_t SCRAMBLER_FORCED[3] = {0x40000000u, 0x20000000u, 0x10000000u};

// One step of a register; returns the lowest bit it had before the step.
int32_t scrambler_step(int32_t* reg, int32_t which) {
    uint32_t v = static_cast<uint32_t>(*reg);
    int32_t low = static_cast<int32_t>(v & 1u);
    if (low) {
        // The OR leaves at least one bit set, so an odd register cannot become zero here.
        v = (v ^ SCRAMBLER_FEEDBACK[which]) | SCRAMBLER_FORCED[which];
        *reg = static_cast<int32_t>(v);
    } else {
        *reg = *reg >> 1;  // arithmetic: the top bit stays
    }
    return low;
}

}  // namespace

void crc32_build_table() {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t v = i;
        // One pass per input bit. For i = 128 seven shifts bring v to 1, and the eighth drops that
        // bit and leaves 0xEDB88320.
        for (int k = 0; k < 8; ++k) v = (v >> 1) ^ ((v & 1u) ? 0xEDB88320u : 0u);
        Crc_table[i] = v;
    }
    Crc_table_built = true;
}

void crc32_reset(crc32_state* state) { *state = 0; }

crc32_state crc32_update(crc32_state state, const void* data, size_t length) {
    if (!Crc_table_built) crc32_build_table();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Entry 0 of the table is 0, so zero bytes fed in while state is still 0 leave it at 0.
    for (size_t i = 0; i < length; ++i) state = (state >> 8) ^ Crc_table[(state ^ p[i]) & 0xFFu];
    return state;
}

uint32_t crc32_value(crc32_state state) { return state; }

scrambler_state scrambler_defaults() {
    return {SCRAMBLER_DEFAULT[0], SCRAMBLER_DEFAULT[1], SCRAMBLER_DEFAULT[2]};
}

void scrambler_seed(scrambler_state* destination, const scrambler_state* source) {
    // A zero register would stay zero, as scrambler_step halves even values, so each one is
    // replaced separately.
    destination->r1 = source->r1 != 0 ? source->r1 : SCRAMBLER_DEFAULT[0];
    destination->r2 = source->r2 != 0 ? source->r2 : SCRAMBLER_DEFAULT[1];
    destination->r3 = source->r3 != 0 ? source->r3 : SCRAMBLER_DEFAULT[2];
}

void scrambler_copy(const scrambler_state* source, scrambler_state* destination) {
    *destination = *source;
}

void scrambler_apply(scrambler_state* state, void* data, size_t length) {
    uint8_t* p = static_cast<uint8_t*>(data);
    for (size_t i = 0; i < length; ++i) {
        uint32_t key = 0;
        for (int k = 0; k < 8; ++k) {
            // The bit from r1 picks which of r2 and r3 moves; the other keeps its value.
            int32_t bit = scrambler_step(&state->r1, 0) ? scrambler_step(&state->r2, 1)
                                                        : scrambler_step(&state->r3, 2);
            // The first bit drawn ends as the top bit: 1, 0, 1 and then five zeros give 0xA0.
            key = key * 2 + static_cast<uint32_t>(bit);
        }
        p[i] = static_cast<uint8_t>(p[i] ^ key);
    }
}
