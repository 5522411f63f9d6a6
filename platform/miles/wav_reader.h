// Reads an in-memory RIFF WAVE image: PCM, 8 or 16 bits, mono or stereo. Every chunk is
// checked against the block before it is read, so a damaged file is refused, never overrun.
// Used by the sample handles of the sound driver; nothing is copied, the view points into the block.
#pragma once

#include <cstddef>
#include <cstdint>

struct wav_view {
    int32_t channels;         // 1 or 2
    int32_t bits;             // 8 or 16
    int32_t sample_rate;      // frames per second
    const uint8_t* samples;   // first byte of the "data" chunk
    uint32_t sample_bytes;    // whole frames only
};

// True when data holds a playable image; out is filled only then.
bool wav_parse(const void* data, size_t size, wav_view* out);
