/*
 * Checks a running CRC and a keystream scrambler, both of which carry their state from call to
 * call so that data may arrive in pieces. The CRC takes the value so far and returns the next,
 * while the scrambler advances its three registers in place. Scrambling twice from the same
 * starting state gives the original bytes back.
 */
#include "core/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(Crc32, CheckValueEmptyRangeAndPieces) {
    // Starts at a non-zero value so that the reset has something to clear.
    crc32_state s = 12345;
    crc32_reset(&s);
    EXPECT_EQ(s, 0u);
    EXPECT_EQ(crc32_value(crc32_update(s, "abc", 3)), 0xCA6598D0u);
    // Feeding the result for "ab" into the call for "c" must equal one call over "abc".
    EXPECT_EQ(crc32_update(crc32_update(0, "ab", 2), "c", 1), 0xCA6598D0u);
    EXPECT_EQ(crc32_update(0, "", 0), 0u);
    // No initial or final inversion: a run of zero bytes from 0 stays 0.
    const uint8_t zeros[64] = {};
    EXPECT_EQ(crc32_update(0, zeros, sizeof zeros), 0u);
}

TEST(Scrambler, SeedFillsOnlyZeroRegisters) {
    const scrambler_state defaults = scrambler_defaults();
    EXPECT_NE(defaults.r1, 0);
    EXPECT_NE(defaults.r2, 0);
    EXPECT_NE(defaults.r3, 0);
    // out starts as ones, so the defaults found in it were really written by the seeding.
    scrambler_state zero = {0, 0, 0}, out = {1, 1, 1};
    scrambler_seed(&out, &zero);
    EXPECT_EQ(out.r1, defaults.r1);
    EXPECT_EQ(out.r2, defaults.r2);
    EXPECT_EQ(out.r3, defaults.r3);
    // Zero means 'use the default' for each register on its own; 7 and the negative -9 are kept.
    scrambler_state mixed = {7, 0, -9};
    scrambler_seed(&out, &mixed);
    EXPECT_EQ(out.r1, 7);
    EXPECT_EQ(out.r2, defaults.r2);
    EXPECT_EQ(out.r3, -9);
    scrambler_state full = {-1, 2, 3};
    scrambler_seed(&out, &full);
    EXPECT_EQ(std::memcmp(&out, &full, sizeof out), 0);
    scrambler_state copy = {};
    // The source comes first here, while scrambler_seed takes the destination first. A copy does
    // not replace zeros with defaults.
    scrambler_copy(&zero, &copy);
    EXPECT_EQ(copy.r1, 0);
}

TEST(Scrambler, SecondPassFromTheSameStateRestoresTheBytes) {
    std::vector<uint8_t> original(1000);
    for (size_t i = 0; i < original.size(); ++i) original[i] = static_cast<uint8_t>(i * 7 + 3);
    scrambler_state start;
    scrambler_state zero = {0, 0, 0};
    scrambler_seed(&start, &zero);

    std::vector<uint8_t> data = original;
    scrambler_state s = start;
    scrambler_apply(&s, data.data(), data.size());
    EXPECT_NE(data, original);
    // The state has moved on, so a second pass with s would not undo the first; it must begin at
    // start again.
    EXPECT_FALSE(s.r1 == start.r1 && s.r2 == start.r2 && s.r3 == start.r3);
    EXPECT_NE(s.r1, 0);
    EXPECT_NE(s.r2, 0);
    EXPECT_NE(s.r3, 0);
    scrambler_state after = s;

    // The write path: scramble, restore the state, scramble again.
    scrambler_state again = start;
    scrambler_apply(&again, data.data(), data.size());
    EXPECT_EQ(data, original);
    // The first pass ran over plain bytes and the second over scrambled ones, yet both end in the
    // same state: the registers advance by the number of bytes, not by their content.
    EXPECT_EQ(std::memcmp(&again, &after, sizeof again), 0);

    // The keystream is continuous: two pieces scramble like one run.
    std::vector<uint8_t> pieces = original;
    scrambler_state p = start;
    // 333 is odd, so the split does not fall on a word boundary.
    scrambler_apply(&p, pieces.data(), 333);
    scrambler_apply(&p, pieces.data() + 333, pieces.size() - 333);
    std::vector<uint8_t> whole = original;
    scrambler_state w = start;
    scrambler_apply(&w, whole.data(), whole.size());
    EXPECT_EQ(pieces, whole);
}
