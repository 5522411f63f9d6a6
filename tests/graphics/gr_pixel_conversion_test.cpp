// Pixel and palette conversion through the canonical colour, the palette order, the
// translucent thresholds, and conversion into texture levels.
#include "graphics/gr_pixel.h"
#include "tests/graphics/gr_mode_test_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Lays the value out in memory as a pixel in the from code, decodes it to the canonical colour and
// encodes that in the to code. The mask keeps 16 bits for two-byte targets, so anything the
// encoder leaves above them does not enter the comparison.
uint32_t convert(int32_t from, int32_t to, uint32_t value)
{
    uint8_t src[4];
    std::memcpy(src, &value, 4);
    return gr_pixel_encode(to, gr_pixel_decode(from, src)) & (gr_bytes_per_pixel_of_code(to) == 2 ? 0xFFFFu : ~0u);
}

TEST(GrPixelConversion, TableOfConversions)
{
    // The expected values fix the rounding into narrow channels: a channel is scaled and cut off,
    // not shifted. Green 128 in four bits is 128 x 15 / 255 = 7.5 and gives 7 (0xFF70), where a
    // shift by four would give 8. In five bits 255 gives 31 but 254 gives 30, which is why 0xFFFF
    // comes back as 0xFBDE. Alpha 127 gives a clear alpha bit.
    struct row {
        int32_t from, to;
        uint32_t in, out;
    } rows[] = {
        // Package 32-bit pixels carry alpha 0-128: 128 is opaque, 64 half.
        {GR_PIXEL_PACKAGE32, GR_PIXEL_ARGB8888, 0x80332211u, 0xFF112233u},
        {GR_PIXEL_PACKAGE32, GR_PIXEL_ARGB8888, 0x40000000u, 0x80000000u},
        {GR_PIXEL_PACKAGE32, GR_PIXEL_ARGB8888, 0xFF000000u, 0xFF000000u},  // 2 x 255 is held at 255
        // 31 reads as 254, which writes back as 30 in five bits.
        {GR_PIXEL_ABGR1555, GR_PIXEL_ARGB8888, 0x801F, 0xFFFE0000u},
        {GR_PIXEL_ABGR1555, GR_PIXEL_ARGB1555, 0x801F, 0xF800},
        {GR_PIXEL_ABGR1555, GR_PIXEL_ARGB1555, 0x7C00, 0x001E},
        {GR_PIXEL_ARGB1555, GR_PIXEL_ARGB1555, 0xFFFF, 0xFBDE},
        {GR_PIXEL_ARGB8888, GR_PIXEL_ARGB1555, 0xFFFF0000u, 0xFC00},
        {GR_PIXEL_ARGB8888, GR_PIXEL_ARGB1555, 0x7FFFFFFFu, 0x7FFF},
        {GR_PIXEL_ARGB8888, GR_PIXEL_RGB565, 0xFFFF0000u, 0xF800},
        {GR_PIXEL_ARGB8888, GR_PIXEL_RGB565, 0xFF00FF00u, 0x07E0},
        {GR_PIXEL_ARGB8888, GR_PIXEL_ARGB4444, 0xFFFF8000u, 0xFF70},
        {GR_PIXEL_ARGB8888, GR_PIXEL_RGBA8888, 0x11223344u, 0x22334411u},
        {GR_PIXEL_ARGB8888, GR_PIXEL_ARGB8888, 0x80FE01FFu, 0x80FE01FFu},
        {GR_PIXEL_PALETTE_ENTRY, GR_PIXEL_ARGB8888, 0x40302010u, 0x40102030u},
    };
    for (const row& r : rows)
        EXPECT_EQ(convert(r.from, r.to, r.in), r.out) << r.from << " -> " << r.to << " of " << std::hex << r.in;
}

// Reading and writing support different codes. GR_PIXEL_PACKAGE32 and GR_PIXEL_ABGR1555 can be
// read, as the table above does, but not written. GR_PIXEL_RGB565, GR_PIXEL_RGBA8888 and
// GR_PIXEL_ARGB4444 can be written but not read, and GR_PIXEL_RGB888 can be neither.
TEST(GrPixelConversion, CodesThatCannotBeWrittenLeaveTheDestination)
{
    gr_pixel_converter c{};
    // The colour bytes differ from the 9s in the destination, so a write that went through would
    // show in the first byte.
    c.color = {1, 2, 3, 4};
    uint8_t dst[4] = {9, 9, 9, 9};
    // The casts give the list one element type, which a braced list in a range-for needs once a
    // bare 10 stands among the codes.
    for (int32_t code : {int32_t{GR_PIXEL_PACKAGE32}, int32_t{GR_PIXEL_ABGR1555}, int32_t{GR_PIXEL_RGB888}, int32_t{GR_PIXEL_INDEX8}, 10}) {
        gr_pixel_set_format(&c, code);
        EXPECT_FALSE(gr_pixel_write(&c, dst)) << code;
        EXPECT_EQ(dst[0], 9);
    }
    for (int32_t code : {GR_PIXEL_RGBA8888, GR_PIXEL_RGB565, GR_PIXEL_RGB888, GR_PIXEL_ARGB4444}) {
        gr_pixel_set_format(&c, code);
        EXPECT_FALSE(gr_pixel_read(&c, dst)) << code;
    }
    // Formats with an unused top field share the code of their alpha counterpart. A depth format
    // has no pixel code and gives -1.
    EXPECT_EQ(gr_pixel_code_of_format(D3DFMT_X1R5G5B5), GR_PIXEL_ARGB1555);
    EXPECT_EQ(gr_pixel_code_of_format(D3DFMT_X4R4G4B4), GR_PIXEL_ARGB4444);
    EXPECT_EQ(gr_pixel_code_of_format(D3DFMT_D16), -1);
    EXPECT_EQ(gr_pixel_code_of_kind(1), GR_PIXEL_INDEX8);
    EXPECT_EQ(gr_pixel_code_of_kind(5), GR_PIXEL_ABGR1555);
    EXPECT_EQ(gr_pixel_code_of_kind(7), GR_PIXEL_PACKAGE32);
}

TEST(GrPixelConversion, PaletteOrderSwapsIndexBitsThreeAndFour)
{
    // Index 8 is binary 01000 and becomes 10000, which is 16, and the swap undoes itself. 0xE7 has
    // both bits clear and 0x18 has both set, so neither changes.
    EXPECT_EQ(gr_palette_order(8), 16u);
    EXPECT_EQ(gr_palette_order(16), 8u);
    EXPECT_EQ(gr_palette_order(0xE7), 0xE7u);
    EXPECT_EQ(gr_palette_order(0x18), 0x18u);
    // Index 8 through an ordered palette reads entry 16.
    std::vector<uint8_t> palette(1024, 0);
    // Entry 16 is marked by red 200 and entry 8 by green 100, so the channel that comes back tells
    // which entry was read.
    palette[16 * 4 + 0] = 200;
    palette[16 * 4 + 3] = 128;
    palette[8 * 4 + 1] = 100;
    palette[8 * 4 + 3] = 128;
    gr_pixel_palette pal = {palette.data(), GR_PIXEL_PACKAGE32, 4, 256, true};
    gr_pixel_converter c{};
    gr_pixel_set_format(&c, GR_PIXEL_INDEX8);
    gr_pixel_attach_palette(&c, &pal);
    uint8_t index = 8;
    ASSERT_TRUE(gr_pixel_read(&c, &index));
    EXPECT_EQ(c.color.r, 200);
    index = 16;
    ASSERT_TRUE(gr_pixel_read(&c, &index));
    EXPECT_EQ(c.color.g, 100);
    // An index past a short palette reads nothing.
    pal.count = 8;
    gr_pixel_attach_palette(&c, &pal);
    // Index 200 is past a count of 8 before and after reordering: swapping bits 3 and 4 turns 200
    // into 208.
    index = 200;
    EXPECT_FALSE(gr_pixel_read(&c, &index));
}

TEST(GrPixelConversion, PaletteTranslucentBelow192)
{
    std::vector<uint32_t> entries(256, 0xC0FFFFFFu);  // alpha 192 everywhere
    bool translucent = false;
    gr_palette_load(reinterpret_cast<const uint8_t*>(entries.data()), GR_PIXEL_ARGB8888, -1, 1, &translucent);
    EXPECT_FALSE(translucent);
    // A single entry at alpha 191 is enough to make the whole palette translucent, while 192
    // itself still counts as opaque.
    entries[77] = 0xBFFFFFFFu;
    gr_palette_load(reinterpret_cast<const uint8_t*>(entries.data()), GR_PIXEL_ARGB8888, -1, 1, &translucent);
    EXPECT_TRUE(translucent);
}

TEST(GrPixelConversion, PaletteConvertUsesEntryCodeNineForMinusOne)
{
    std::vector<uint32_t> src(256);
    // Red rises and blue falls with the index, so swapped channels or a shifted entry would show.
    // Entry 5 holds red 5 and blue 255 - 5 = 250.
    for (uint32_t i = 0; i < 256; ++i)
        src[i] = 0xFF000000u | i << 16 | (255 - i);
    std::vector<uint8_t> entries(1024);
    gr_palette_convert(reinterpret_cast<const uint8_t*>(src.data()), entries.data(), GR_PIXEL_ARGB8888, -1);
    // The converted entries hold red in byte 0, blue in byte 2 and alpha in byte 3, while the
    // ARGB8888 source has blue first in memory.
    EXPECT_EQ(entries[5 * 4 + 0], 5);
    EXPECT_EQ(entries[5 * 4 + 2], 250);
    EXPECT_EQ(entries[5 * 4 + 3], 255);
}

TEST(GrPixelConversion, SurfacesOfEqualSizeOnly)
{
    uint32_t src[4] = {0xFFFF0000u, 0xFF00FF00u, 0x000000FFu, 0xFFFFFFFFu};
    uint16_t dst[4] = {1, 1, 1, 1};
    gr_surface_view s = {reinterpret_cast<uint8_t*>(src), 2, 2, 0, 4, nullptr};
    gr_surface_view d = {reinterpret_cast<uint8_t*>(dst), 2, 2, 4, 2, &Gr_linear_mapper};
    // The linear mapper is a shared object, so its layout has to match the destination before the
    // conversion: 2 x 2 pixels, 4 bytes a row, 2 bytes a pixel.
    Gr_linear_mapper.set_layout(2, 2, 4, 2);
    gr_surface_convert(&s, D3DFMT_A8R8G8B8, &d, D3DFMT_A1R5G5B5);
    EXPECT_EQ(dst[0], 0xFC00);
    EXPECT_EQ(dst[1], 0x83E0);
    // The source pixel 0x000000FF has alpha 0 and blue 255, so the alpha bit stays clear and blue
    // fills its five bits.
    EXPECT_EQ(dst[2], 0x001F);
    EXPECT_EQ(dst[3], 0xFFFF);
    // With widths 2 and 1 the sizes no longer match, and the 7 put in the first pixel must survive
    // the call.
    d.width = 1;
    dst[0] = 7;
    gr_surface_convert(&s, D3DFMT_A8R8G8B8, &d, D3DFMT_A1R5G5B5);
    EXPECT_EQ(dst[0], 7);
    // D3DFMT_D16 has no pixel code, so the call leaves the pixels alone even though both views
    // have the same size.
    gr_surface_convert(&s, D3DFMT_D16, &s, D3DFMT_A8R8G8B8);
    EXPECT_EQ(src[0], 0xFFFF0000u);
}

using GrPixelUpload = gr_mode_device;

TEST_F(GrPixelUpload, LevelsTakeTheTextureFormatAndReportTranslucency)
{
    d3d8_texture* texture = nullptr;
    ASSERT_EQ(gr_d3d_create_texture(4, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    // Alpha 96 reads as 192 (opaque enough); 95 reads as 190.
    std::vector<uint8_t> pixels = {10, 20, 30, 128, 1, 2, 3, 96, 4, 5, 6, 96, 7, 8, 9, 128};
    gr_pixel_rect rect = {0, 0, 4, 1};
    // Starting from true shows that the upload writes the flag for opaque pixels too, and does not
    // just raise it.
    bool translucent = true;
    ASSERT_TRUE(gr_pixel_upload_level(0, pixels.data(), nullptr, 0, 4, 1, GR_PIXELS_OTHER, &rect, 4, 1, texture,
                                      &translucent, true, -1));
    EXPECT_FALSE(translucent);
    // Byte 7 is the alpha of the second pixel. 95 doubles to 190, below the threshold of 192, and
    // appears as 0xBE in the texel.
    pixels[7] = 95;
    ASSERT_TRUE(gr_pixel_upload_level(0, pixels.data(), nullptr, 0, 4, 1, GR_PIXELS_OTHER, &rect, 4, 1, texture,
                                      &translucent, true, -1));
    EXPECT_TRUE(translucent);
    d3d_locked_rect locked;
    ASSERT_EQ(d3d8_texture_lock_rect(texture, 0, &locked, nullptr, 0), D3D_OK);
    const auto* words = static_cast<const uint32_t*>(locked.bits);
    EXPECT_EQ(words[0], 0xFF0A141Eu);
    EXPECT_EQ(words[1], 0xBE010203u);
    d3d8_texture_unlock_rect(texture, 0);
    d3d8_texture_release(texture);
}

TEST_F(GrPixelUpload, PalettedPixelsReadTheirPaletteInPaletteOrder)
{
    d3d8_texture* texture = nullptr;
    ASSERT_EQ(gr_d3d_create_texture(2, 1, 1, 0, D3DFMT_A1R5G5B5, D3DPOOL_MANAGED, &texture), D3D_OK);
    // A small palette: 16-bit package entries, red in the low bits.
    std::vector<uint8_t> data(512 + 2, 0);
    // Both entries have the alpha bit set. 0x801F has red at 31 and 0xFC00 has blue at 31.
    uint16_t red = 0x801F, blue = 0xFC00;
    std::memcpy(&data[16 * 2], &red, 2);
    std::memcpy(&data[8 * 2], &blue, 2);
    data[512] = 8;
    data[513] = 16;
    gr_pixel_rect rect = {0, 0, 2, 1};
    bool translucent = false;
    // The palette takes the first 512 bytes, 256 entries of two bytes, and the two index bytes
    // follow it.
    ASSERT_TRUE(gr_pixel_upload_level(0, data.data() + 512, data.data(), 512, 2, 1, GR_PIXELS_PALETTED, &rect, 2, 1,
                                      texture, &translucent, true, -1));
    d3d_locked_rect locked;
    ASSERT_EQ(d3d8_texture_lock_rect(texture, 0, &locked, nullptr, 0), D3D_OK);
    const auto* out = static_cast<const uint16_t*>(locked.bits);
    // Five-bit 31 is read as 254 and written back as 30, so full red arrives as 0xF800 and not
    // 0xFC00.
    EXPECT_EQ(out[0], 0xF800);  // index 8 took entry 16
    EXPECT_EQ(out[1], 0x801E);  // index 16 took entry 8
    d3d8_texture_unlock_rect(texture, 0);
    d3d8_texture_release(texture);
}

}  // namespace
