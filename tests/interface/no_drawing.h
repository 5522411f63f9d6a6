// A 2D layer that draws nothing, for screen tests that drive handlers without looking at them.
#pragma once

#include "graphics/gr_screen.h"

inline const gr_screen_bodies GR_SCREEN_BODIES_NONE = {
    [](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool, bool, gr_mode) {},
    [](int32_t, gr_vertex**, uint32_t, gr_mode) {},
    [](const gr_vertex*, const gr_vertex*, gr_mode) {},
};
