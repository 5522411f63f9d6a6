// The one windowed device a drawing benchmark runs on, made as the platform start makes it; the
// caller has set up its game folder first. False when no GL device can be had.
#pragma once

#include <SDL.h>

#include <cstdio>
#include <string>

#include "core/file_index.h"
#include "core/file_system.h"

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

// A scratch game folder for the device: the program folder set to folder (ending in '/'), with
// the empty tables the device set-up reads, found through a fresh file index.
inline bool bench_device_folder(const std::string& folder)
{
    fs_set_program_folder(folder.c_str());
    fileindex_init();
    packfile_table_init();
    osfile_reset_slots();
    for (const char* name : {"high_res_hud.tbl", "level_far_clip.tbl", "environment_mapping.tbl"}) {
        FILE* f = std::fopen((folder + name).c_str(), "wb");
        if (!f) return false;
        std::fclose(f);
        fileindex_add_file(folder.c_str(), name, false);
    }
    return true;
}
