// A GL-capable SDL window for device tests (the offscreen driver needs no display), and the
// pinning of Mesa's modules so the leak checker can name what they keep.
#pragma once

#include <SDL.h>
#include <dlfcn.h>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_test.h"

#include <cstring>

inline const bool D3d8_test_mesa_pinned = [] {
    // The dispatch libraries too: SDL unloads GL with its last GL window, and a module with
    // thread-local data that comes and goes leaves the leak checker a stale TLS block.
    const char* modules[] = {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libGLX_mesa.so.0", "libEGL_mesa.so.0",
                             "libEGL.so.1", "libGL.so.1", "libGLX.so.0", "libGLdispatch.so.0", "libOpenGL.so.0"};
    for (const char* m : modules)
        dlopen(m, RTLD_NOW | RTLD_NODELETE);
    return true;
}();

struct d3d8_test_window {
    SDL_Window* window = nullptr;

    explicit d3d8_test_window(int w = 640, int h = 480)
    {
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        window = SDL_CreateWindow("d3d8 test", 0, 0, w, h, SDL_WINDOW_OPENGL);
    }
    ~d3d8_test_window()
    {
        if (window)
            SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    d3d8_test_window(const d3d8_test_window&) = delete;
    d3d8_test_window& operator=(const d3d8_test_window&) = delete;
};

// Windowed, 32-bit, D24S8: the plainest device the tests start from.
inline d3d_present_parameters d3d8_test_parameters(SDL_Window* window, uint32_t w = 640, uint32_t h = 480)
{
    d3d_present_parameters pp;
    std::memset(&pp, 0, sizeof pp);
    pp.back_buffer_width = w;
    pp.back_buffer_height = h;
    pp.back_buffer_format = D3DFMT_X8R8G8B8;
    pp.swap_effect = D3DSWAPEFFECT_COPY;
    pp.device_window = window;
    pp.windowed = 1;
    pp.enable_auto_depth_stencil = 1;
    pp.auto_depth_stencil_format = D3DFMT_D24S8;
    pp.flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    return pp;
}

// The 40-byte screen-space vertex of the shared dynamic buffer (FVF 0x2C4).
struct d3d8_test_tl_vertex {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u0, v0, u1, v1;
};
