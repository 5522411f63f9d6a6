// The movie player: plays a movie full screen, blocking until it ends or is skipped, with its
// sound mixed through the sound driver. Frames are copied centred (and clipped) into the
// device's render target, locked for each frame. Main thread only.
#pragma once

#include "platform/bink/bink.h"

#include <cstdint>

// Flags: 1 any key skips, 2 cannot be skipped, 4 draw "LOADING", 8 keep the display mode.
constexpr int32_t MOVIE_ANY_KEY_SKIPS = 1;
constexpr int32_t MOVIE_UNSKIPPABLE = 2;
constexpr int32_t MOVIE_LOADING_TEXT = 4;
constexpr int32_t MOVIE_KEEP_MODE = 8;

bool movie_play(const char* file_name, int flags);
bool movie_sound_init();
// True when the frame was copied; error is set when the target could not be reached.
bool movie_blit_frame(int32_t flags, const bink_summary* summary, bool* error);
bool movie_keep_playing(int32_t flags);
void movie_shutdown();

// A locked surface to copy a frame into; format as the device names it (22 X8R8G8B8 ...).
struct movie_surface {
    uint8_t* bits;
    int32_t pitch;
    int32_t width;
    int32_t height;
    uint32_t format;
};

// Where frames go. lock fails (false) when the target cannot be reached, and succeeds with
// null bits when it was reached but could not be locked (the movie then ends); present shows
// the frame after unlock. Null members keep the installed target: the device's render target
// (a memory surface the size of the screen while no device exists), presented with a flip, and
// the text drawn white and centred at y = 200, which the spine installs at start-up.
struct movie_target_hooks {
    bool (*lock)(movie_surface* out);
    void (*unlock)();
    void (*present)();
    void (*draw_loading)(const char* text);
};
void movie_set_target_hooks(const movie_target_hooks* hooks);
void movie_install_target(const movie_target_hooks* target);

// What the player asks of the display around a movie: clears and flips of the screen and the
// change to the movie's mode and back. The spine installs it; a null member does nothing.
struct movie_display_calls {
    void (*clear)();
    void (*flip)();
    bool (*change_mode)(int32_t width, int32_t height, int32_t* old_width, int32_t* old_height);
};
extern movie_display_calls Movie_display_calls;
