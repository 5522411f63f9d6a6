// Movies for fixtures and the demo: MPEG-4 video with 16-bit PCM sound in an AVI file
// (named .bik by the callers; the player finds the format by content).
#pragma once

#include <cstdint>
#include <string>

struct kit_movie {
    int32_t width = 64;          // even
    int32_t height = 48;         // even
    int32_t frames = 5;
    int32_t fps = 25;
    int32_t sample_rate = 22050; // 0 writes no sound track
    float tone_frequency = 440.0f;
};

// Fills rgb (width x height x 3 bytes) with frame number frame; null draws a moving gradient.
using kit_movie_draw = void (*)(int32_t frame, uint8_t* rgb, int32_t width, int32_t height, void* user);

bool kit_movie_write(const std::string& path, const kit_movie& movie, kit_movie_draw draw = nullptr,
                     void* user = nullptr);
