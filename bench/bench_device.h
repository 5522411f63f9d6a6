// The one windowed device a drawing benchmark runs on, made as the platform start makes it; the
// caller has set up its game folder first. False when no GL device can be had.
#pragma once

#include <SDL.h>

#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_screen.h"

inline bool bench_open_device()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || !gr_d3d_load_library()) return false;
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 640, 480, SDL_WINDOW_OPENGL);
    if (window == nullptr) return false;
    gr_detail_read_config();
    gr_detail_validate(gr_d3d_object());
    gr_d3d_buffers_init();
    gr_screen.width = 640;
    gr_screen.height = 480;
    gr_screen.bits_per_pixel = 32;
    gr_screen.bytes_per_pixel = 4;
    gr_screen.renderer = GR_RENDERER_D3D;
    gr_screen.window_mode = GR_WINDOW_WINDOWED;
    gr_d3d_create_device(window, 0, 0, -1);
    return gr_d3d_device.device != nullptr;
}
