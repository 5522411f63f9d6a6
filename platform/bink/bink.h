// Movies: open a file (the decoder finds the format by its content), step through its frames
// at the movie's rate, copy the current frame into a locked surface, and play its sound through
// the digital driver chosen with bink_set_sound_system. Main thread only.
// A movie without video frames does not open; a copy never writes outside the target.
#pragma once

#include "platform/miles/miles.h"

#include <cstdint>

struct bink_movie_rec;

// The open movie; the numbers are read-only for callers.
struct bink_movie {
    uint32_t width;
    uint32_t height;
    uint32_t frames;          // counted at open, at least 1
    uint32_t frame_num;       // 1-based number of the current frame
    uint32_t frame_rate;      // frames per second = frame_rate / frame_rate_div
    uint32_t frame_rate_div;
    bink_movie_rec* internal;
};
using bink_handle = bink_movie*;

struct bink_summary {
    uint32_t width;
    uint32_t height;
    uint32_t total_time_ms;
    uint32_t file_frame_rate;
    uint32_t file_frame_rate_div;
    uint32_t total_frames;
};

// Surface kinds for bink_copy_to_buffer; BINK_SURFACE_COPY_ALL is ORed in by callers.
constexpr uint32_t BINK_SURFACE_32 = 3;       // bytes b, g, r, x
constexpr uint32_t BINK_SURFACE_565 = 10;
constexpr uint32_t BINK_SURFACE_555 = 9;
constexpr uint32_t BINK_SURFACE_UNKNOWN = 0xFFFFFFFFu;
constexpr uint32_t BINK_SURFACE_COPY_ALL = 0x80000000u;

// Surface formats as the device names them (A8R8G8B8 21, X8R8G8B8 22, R5G6B5 23,
// X1R5G5B5 24, A1R5G5B5 25); others give BINK_SURFACE_UNKNOWN.
uint32_t bink_dx8_surface_type(uint32_t device_format);

using bink_sound_open = int32_t (*)(ail_driver driver);
// The token for bink_set_sound_system that routes movie sound through the digital driver.
int32_t bink_open_miles(ail_driver driver);
int32_t bink_set_sound_system(bink_sound_open open, ail_driver driver);

bink_handle bink_open(const char* path, uint32_t flags);
void bink_close(bink_handle movie);
void bink_get_summary(bink_handle movie, bink_summary* out);
// 32768 is full volume.
void bink_set_volume(bink_handle movie, uint32_t track, int32_t volume);
// Decodes the current frame and queues the sound that goes with it; 0 on success.
int32_t bink_do_frame(bink_handle movie);
void bink_next_frame(bink_handle movie);
// True while it is too early for the next frame.
int32_t bink_wait(bink_handle movie);
// Copies the current frame with its top-left corner at (x, y) of a surface of pitch bytes a
// row and height rows, clipped to it; returns 1 when the frame was skipped (never here).
int32_t bink_copy_to_buffer(bink_handle movie, void* dest, int32_t pitch, uint32_t height, int32_t x, int32_t y,
                            uint32_t flags);
