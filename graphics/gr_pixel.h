// Pixel formats: package pixels and palettes converted into texture levels and device palettes
// through one canonical colour (r, g, b, a bytes), by format code; whether an image holds
// translucent pixels (alpha at most 191); surface-to-surface conversion. Conversions run only
// when a texture is built or a palette-animated bitmap rebuilt. Main thread only.
#pragma once

#include "platform/d3d8/d3d8.h"

#include <cstdint>

// Format codes.
enum : int32_t {
    GR_PIXEL_ARGB8888 = 0,     // 32-bit word 0xAARRGGBB
    GR_PIXEL_RGBA8888 = 1,     // 32-bit word 0xRRGGBBAA (written only)
    GR_PIXEL_PACKAGE32 = 2,    // bytes r, g, b, a with a in 0-128 (read only)
    GR_PIXEL_ARGB1555 = 3,     // red in bits 10-14
    GR_PIXEL_ABGR1555 = 4,     // red in bits 0-4 (read only)
    GR_PIXEL_RGB565 = 5,       // written only
    GR_PIXEL_RGB888 = 6,       // neither
    GR_PIXEL_ARGB4444 = 7,     // written only
    GR_PIXEL_INDEX8 = 8,       // read through a palette, copied only
    GR_PIXEL_PALETTE_ENTRY = 9 // bytes r, g, b, flags (flags = alpha)
};

struct gr_rgba {
    uint8_t r, g, b, a;
};

struct gr_pixel_palette {
    const uint8_t* entries;
    int32_t code;          // entry code
    int32_t entry_size;
    int32_t count;         // entries that lie inside the data
    bool ordered;          // bits 3 and 4 of the index swapped
};

struct gr_pixel_converter {
    int32_t code;
    int32_t bytes;
    gr_pixel_palette palette;
    bool has_palette;
    gr_rgba color;
};

// Address mappers: where pixel (x, y) of a surface lies.
struct gr_address_mapper {
    virtual ~gr_address_mapper() = default;
    virtual void set_layout(int32_t width, int32_t height, int32_t pitch, int32_t bytes) = 0;
    virtual int64_t offset(int32_t x, int32_t y) const = 0;
    virtual void release() = 0;
};
struct gr_palette_order_mapper final : gr_address_mapper {
    int32_t bytes = 1;
    void set_layout(int32_t width, int32_t height, int32_t pitch, int32_t bytes) override;
    int64_t offset(int32_t x, int32_t y) const override;
    void release() override;
};
struct gr_linear_mapper final : gr_address_mapper {
    int32_t pitch = 0, bytes = 1;
    void set_layout(int32_t width, int32_t height, int32_t pitch, int32_t bytes) override;
    int64_t offset(int32_t x, int32_t y) const override;
    void release() override;
};
extern gr_linear_mapper Gr_linear_mapper;

struct gr_surface_view {
    uint8_t* base;
    int32_t width, height;
    int32_t pitch;         // 0 or negative: width x bytes
    int32_t bytes;
    gr_address_mapper* mapper;
};

// Index i in palette order: bits 3 and 4 swapped.
constexpr uint32_t gr_palette_order(uint32_t i) { return (i & 0xE7) | ((i & 0x08) << 1) | ((i >> 1) & 0x08); }

int32_t gr_bytes_per_pixel_of_code(int32_t code);
// Code of a Direct3D format, -1 for none; source code of a bitmap kind, -1 for none.
int32_t gr_pixel_code_of_format(int32_t format);
int32_t gr_pixel_code_of_kind(int32_t kind);

void gr_pixel_set_format(gr_pixel_converter* c, int32_t code);
void gr_pixel_attach_palette(gr_pixel_converter* c, const gr_pixel_palette* palette);
// False for codes that cannot be read (or an index outside its palette): the colour stays.
bool gr_pixel_read(gr_pixel_converter* c, const uint8_t* src);
// False for codes that cannot be written: dst stays as it was.
bool gr_pixel_write(const gr_pixel_converter* c, uint8_t* dst);
gr_rgba gr_pixel_decode(int32_t code, const uint8_t* src);
uint32_t gr_pixel_encode(int32_t code, gr_rgba color);

struct gr_pixel_rect {
    int32_t x, y, w, h;
};

// One mip level or tile into a texture level. palette_size is the bytes of palette before the
// pixels (0 for unpaletted kinds); P8 destinations load the palette under palette_number on
// the first tile and copy indices.
bool gr_pixel_upload_level(uint32_t level, const uint8_t* source, const uint8_t* palette, int32_t palette_size,
                           int32_t width, int32_t height, int32_t kind, const gr_pixel_rect* source_rect,
                           int32_t texture_width, int32_t texture_height, d3d8_texture* texture, bool* translucent,
                           bool first_tile, int32_t palette_number);
// 256 entries; a code of -1 means 9.
void gr_palette_convert(const uint8_t* source, uint8_t* destination, int32_t source_code, int32_t destination_code);
void gr_palette_to_device(const uint32_t* palette, int32_t palette_number);
// Through the palette order; translucent when an entry's alpha is below 192.
void gr_palette_load(const uint8_t* palette, int32_t source_code, int32_t destination_code, int32_t palette_number,
                     bool* translucent);
void gr_surface_convert(const gr_surface_view* source, int32_t source_format, const gr_surface_view* destination,
                        int32_t destination_format);

// Palette cycling of characters' colour-cycled textures, on the fields the character instance
// and its colour cycle carry; the character renderer calls these through its own records.
struct gr_color_cycle_desc {
    const int32_t* bitmaps;
    int32_t bitmap_count;
    float shifts_per_second;
    float fades_per_second;
    uint8_t first, last;       // palette indices of the cycle
    uint16_t length;           // last - first + 1
};
struct gr_color_cycle_state {
    uint8_t running;
    uint8_t pulses;            // pulses left
    int32_t palette_number;    // -1 until first use
    float phase;
    float angle;               // radians
};
// One frame: phase and pulse advance; with the Color_cycling option on, the base palette (256
// code 0 words) is rotated over the cycle, given the pulse alpha and sent to the device or to
// the cycle's bitmaps. False when the instance takes no part (nothing runs, or flag 0x20 of
// the base character is clear). The palette made is left in out (256 words) when given.
bool gr_color_cycle_step(gr_color_cycle_state* s, const gr_color_cycle_desc* cycle, const uint32_t* base_palette,
                         uint32_t base_flags, float frametime, uint32_t* out);
// Makes the instance's palette current when bm is one of the cycle's bitmaps.
void gr_color_cycle_select_palette(const gr_color_cycle_state* s, const gr_color_cycle_desc* cycle, uint32_t base_flags,
                                   int32_t bm);
