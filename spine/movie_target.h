// The movie player's target on the device: frames into the device's render target, or into a
// memory surface of the screen's size while no device exists.
#pragma once

#include "audio_input/movie.h"

// The memory target's pixels after the last frame without a device (tests; null before).
const movie_surface* movie_default_surface();
