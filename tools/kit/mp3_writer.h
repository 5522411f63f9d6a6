// MP3 encoding of synthesised music for fixtures and the demo, through libmp3lame.
#pragma once

#include <cstdint>
#include <vector>

// Interleaved 16-bit samples (channels 1 or 2) to a constant-bit-rate MP3 image; empty on failure.
std::vector<uint8_t> kit_mp3_encode(const std::vector<int16_t>& samples, int32_t sample_rate, int32_t channels,
                                    int32_t kbps = 96);
