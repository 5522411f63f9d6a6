// A small game-side device for the render-mode, drawing and texture tests: the platform device
// on an offscreen window with the device record filled as the set-up fills it, the dynamic
// batch, the texture table, and bitmaps the test makes itself (in place of the bitmap manager).
#pragma once

#include <gtest/gtest.h>

#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_d3d_state_cache.h"
#include "graphics/gr_d3d_texture.h"
#include "graphics/gr_mode.h"
#include "graphics/gr_screen.h"
#include "tests/platform/d3d8_test_window.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

struct test_bitmap {
    int32_t w = 0, h = 0, levels = 1, kind = GR_PIXELS_OTHER, type = 7;
    std::vector<uint8_t> data;   // palette (for paletted kinds) then the pixels of every level
    // Counted in bytes, as it is the offset of the first pixel in data; 0 means there is no
    // palette.
    int32_t palette_size = 0;
    int64_t data_size = -1;      // what the bitmap manager would report; -1 unknown
    std::string name = "test.tga";
    bool translucent = false;
};

inline std::map<int32_t, test_bitmap> Test_bitmaps;

// Entries match the fields of gr_texture_bitmaps by position, so their order must follow that
// struct. The lambdas capture nothing and reach their data through Test_bitmaps.
inline const gr_texture_bitmaps TEST_BITMAPS = {
    [](int32_t bm, int32_t* w, int32_t* h, int32_t* count, int32_t* levels) {
        auto it = Test_bitmaps.find(bm);
        // An unknown number returns before any output is written, so the caller's variables keep
        // their old values.
        if (it == Test_bitmaps.end())
            return false;
        *w = it->second.w;
        *h = it->second.h;
        // Widened before multiplying so a huge test size cannot overflow: 100000 x 100000 gives
        // 10000000000, which is then clamped to INT32_MAX.
        int64_t pixels = static_cast<int64_t>(it->second.w) * it->second.h;
        *count = static_cast<int32_t>(pixels < INT32_MAX ? pixels : INT32_MAX);
        *levels = it->second.levels;
        return true;
    },
    [](int32_t bm, int32_t* w, int32_t* h) {
        auto it = Test_bitmaps.find(bm);
        *w = it == Test_bitmaps.end() ? 0 : it->second.w;
        *h = it == Test_bitmaps.end() ? 0 : it->second.h;
    },
    [](int32_t bm, uint8_t** pixels, uint8_t** palette) -> int32_t {
        auto it = Test_bitmaps.find(bm);
        if (it == Test_bitmaps.end())
            return 0;
        // A reference, not a copy, because the pointers handed out point into the map entry's own
        // data and must outlive this call. With a palette_size of 1024, the palette starts at byte
        // 0 and the pixels at byte 1024.
        test_bitmap& b = it->second;
        *palette = b.palette_size ? b.data.data() : nullptr;
        *pixels = b.data.data() + b.palette_size;
        return b.kind;
    },
    [](int32_t bm) -> int64_t {
        auto it = Test_bitmaps.find(bm);
        // An unknown bitmap reports 0, while a known one whose size was never set reports -1.
        return it == Test_bitmaps.end() ? 0 : it->second.data_size;
    },
    [](int32_t bm) { return Test_bitmaps.count(bm) && Test_bitmaps[bm].translucent; },
    [](int32_t bm, bool flag) {
        // Checked first because operator[] would insert a default entry for an unknown number.
        if (Test_bitmaps.count(bm))
            Test_bitmaps[bm].translucent = flag;
    },
    [](int32_t bm) -> const char* { return Test_bitmaps.count(bm) ? Test_bitmaps[bm].name.c_str() : nullptr; },
    [](int32_t bm) { return Test_bitmaps.count(bm) ? Test_bitmaps[bm].type : -1; },
    [](int32_t) { return false; },
    [](int32_t bm) { return bm; },
};

// 32-bit package pixels (bytes r, g, b, a with a in 0-128) from A8R8G8B8 words.
inline std::vector<uint8_t> package32(const std::vector<uint32_t>& argb)
{
    std::vector<uint8_t> out;
    for (uint32_t c : argb) {
        out.push_back(static_cast<uint8_t>(c >> 16));
        out.push_back(static_cast<uint8_t>(c >> 8));
        out.push_back(static_cast<uint8_t>(c));
        // Halves alpha to the 0-128 range, with one added only for 255 so that opaque reaches 128:
        // 255 gives 127 + 1 = 128, 254 gives 127, 128 gives 64 and 0 stays 0.
        out.push_back(static_cast<uint8_t>((c >> 24) / 2 + ((c >> 24) == 255 ? 1 : 0)));
    }
    return out;
}

struct call_record {
    std::string call;
    uint32_t a, b;
    // Compares the call name as text along with both arguments, so a whole recorded list can be
    // checked against an expected one.
    bool operator==(const call_record&) const = default;
};
inline std::vector<call_record> Recorded_calls;
inline void record_call(const char* call, uint32_t a, uint32_t b) { Recorded_calls.push_back({call, a, b}); }

struct gr_mode_device : ::testing::Test {
    d3d8_test_window window{64, 64};
    d3d8_root* root = nullptr;
    d3d8_device* device = nullptr;

    // Capabilities to create the device with; null keeps this machine's.
    virtual const d3d_caps* caps_override() { return nullptr; }

    void SetUp() override
    {
        ASSERT_NE(window.window, nullptr) << SDL_GetError();
        // Overrides are process-wide, so leftovers are dropped first; the new caps must be in
        // place before the device is created.
        d3d8_test_reset_overrides();
        if (caps_override())
            d3d8_test_override_caps(caps_override());
        root = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(root, nullptr);
        d3d_present_parameters pp = d3d8_test_parameters(window.window, 64, 64);
        ASSERT_EQ(d3d8_create_device(root, 0, D3DDEVTYPE_HAL, window.window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                     &device),
                  D3D_OK);
        gr_d3d_device_record& d = gr_d3d_device;
        d = gr_d3d_device_record{};
        d.d3d = root;
        d.device = device;
        d.parameters = pp;
        d3d8_device_get_device_caps(device, &d.caps);
        d.modulate_2x = (d.caps.texture_op_caps & D3DTEXOPCAPS_MODULATE2X) != 0;
        d.max_texture_width = static_cast<int32_t>(d.caps.max_texture_width);
        d.max_texture_height = static_cast<int32_t>(d.caps.max_texture_height);
        d.pow2_textures = (d.caps.texture_caps & D3DPTEXTURECAPS_POW2) != 0;
        d.square_textures = (d.caps.texture_caps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
        // Either 2, when the device offers vertex fog, or -1.
        d.fog_caps = (d.caps.raster_caps & D3DPRASTERCAPS_FOGVERTEX) ? 2 : -1;
        d.stencil_in_depth = 1;
        d.ready = 1;
        hash_table_build(&d.formats, 8);
        // Each listed format maps to itself, so a lookup that succeeds means the format is
        // supported.
        for (int32_t f : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_X4R4G4B4, D3DFMT_A4R4G4B4, D3DFMT_R5G6B5,
                          D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5})
            hash_table_set(&d.formats, f, f);
        gr_screen = gr_screen_record{};
        gr_screen.width = gr_screen.clip_w = 64;
        gr_screen.height = gr_screen.clip_h = 64;
        // The right and bottom clip edges are inclusive, so a 64-pixel side ends at 63.
        gr_screen.clip_right = gr_screen.clip_bottom = 63;
        gr_screen.renderer = GR_RENDERER_D3D;
        gr_screen.max_texture_width = d.max_texture_width;
        gr_screen.max_texture_height = d.max_texture_height;
        gr_screen.current_bitmap[0] = gr_screen.current_bitmap[1] = -1;
        gr_screen.current_color = {255, 255, 255, 255};
        Gr_d3d_batch = gr_d3d_dynamic_batch{};
        Gr_d3d_last_device_state = 0;
        gr_d3d_buffers_init();
        gr_d3d_create_dynamic_buffers();
        gr_d3d_state_cache_invalidate();
        gr_d3d_texture_table_init();
        Test_bitmaps.clear();
        Gr_texture_bitmaps = TEST_BITMAPS;
        d3d8_device_begin_scene(device);
        Recorded_calls.clear();
    }

    void TearDown() override
    {
        // Detached first so that the flush and releases below add nothing to a test's recorded
        // calls.
        d3d8_test_set_recorder(nullptr);
        // Pending vertices are drawn while the textures and buffers they use still exist.
        if (Gr_d3d_batch.open)
            gr_d3d_flush();
        gr_d3d_release_all_textures();
        gr_d3d_release_dynamic_buffers();
        gr_d3d_buffers_shutdown();
        gr_d3d_state_cache_invalidate();
        Gr_texture_bitmaps = GR_TEXTURE_BITMAPS_DEFAULT;
        Test_bitmaps.clear();
        // googletest runs TearDown even after a fatal failure in SetUp, so either pointer may
        // still be null here.
        if (device)
            d3d8_device_release(device);
        if (root)
            d3d8_release(root);
        hash_table_destroy(&gr_d3d_device.formats);
        gr_d3d_device = gr_d3d_device_record{};
        Gr_d3d_batch = gr_d3d_dynamic_batch{};
        gr_screen = gr_screen_record{};
        d3d8_test_reset_overrides();
    }

    // Draws what the batch holds and reads the back buffer (A8R8G8B8).
    uint32_t pixel(uint32_t x, uint32_t y)
    {
        if (Gr_d3d_batch.open)
            gr_d3d_flush();
        // Forces alpha to 255 so tests compare colour alone: a read of 0x00123456 comes back as
        // 0xFF123456.
        return d3d8_test_read_back_buffer(device, x, y) | 0xFF000000u;
    }

    // Stores a copy and replaces any entry with the same number, which can invalidate pixel
    // pointers already handed out for it.
    void add_bitmap(int32_t bm, const test_bitmap& b) { Test_bitmaps[bm] = b; }
};
