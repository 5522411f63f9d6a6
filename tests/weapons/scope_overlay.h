// What a scope overlay draws, read back from the 2D drawing bodies on a 640 x 480 screen: every
// bitmap with its place, size and mirroring, every flat rectangle with its colour, every line;
// and whether the scope's screen-capture owner is held.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/gr_d3d_texture.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_vertex.h"
#include "weapons/scope.h"

struct overlay_record {
    struct bitmap_call {
        int32_t bm, x, y, w, h;
        bool flip_x, flip_y;
    };
    struct rect_call {
        int32_t x0, y0, x1, y1;
        color c;
        bool textured;
    };
    std::vector<bitmap_call> bitmaps;
    std::vector<rect_call> polys;
    int32_t lines = 0;
};

inline overlay_record& Overlay()
{
    static overlay_record r;
    return r;
}

// Puts the recorders in for the life of the object.
struct overlay_capture {
    gr_screen_bodies saved = Gr_screen_bodies;
    gr_screen_record screen = gr_screen;

    overlay_capture()
    {
        Overlay() = overlay_record{};
        gr_screen.width = 640;
        gr_screen.height = 480;
        gr_set_2d_area(640, 480);
        gr_reset_clip();
        Gr_screen_bodies.bitmap = [](int32_t bm, int32_t x, int32_t y, int32_t w, int32_t h, int32_t, int32_t, int32_t,
                                     int32_t, bool fx, bool fy, gr_mode) {
            Overlay().bitmaps.push_back({bm, x, y, w, h, fx, fy});
        };
        Gr_screen_bodies.poly = [](int32_t n, gr_vertex** v, uint32_t flags, gr_mode) {
            if (n < 4) return;
            Overlay().polys.push_back({static_cast<int32_t>(v[0]->sx), static_cast<int32_t>(v[0]->sy),
                                       static_cast<int32_t>(v[2]->sx), static_cast<int32_t>(v[2]->sy),
                                       gr_screen.current_color, (flags & 0x2u) != 0});
        };
        Gr_screen_bodies.line = [](const gr_vertex*, const gr_vertex*, gr_mode) { ++Overlay().lines; };
    }
    ~overlay_capture()
    {
        Gr_screen_bodies = saved;
        gr_screen = screen;
    }
    overlay_capture(const overlay_capture&) = delete;
    overlay_capture& operator=(const overlay_capture&) = delete;
};

inline std::vector<overlay_record::bitmap_call> calls_of(int32_t bm)
{
    std::vector<overlay_record::bitmap_call> out;
    for (const auto& c : Overlay().bitmaps)
        if (c.bm == bm) out.push_back(c);
    return out;
}

// Whether capture owner 1, the scopes', is among the screen texture's owners.
inline bool capture_held()
{
    int32_t owners[8];
    const int32_t n = gr_screen_texture_owners(owners);
    for (int32_t i = 0; i < n; ++i)
        if (owners[i] == SCOPE_CAPTURE_OWNER) return true;
    return false;
}
