// Pixel conversion through one canonical colour. The scale constants are kept in single
// precision on purpose: 31 reads as 254 and 254 writes back as 30, and stored textures and
// the translucent test depend on exactly those values.
#include "graphics/gr_pixel.h"

#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_texture.h"
#include "graphics/gr_detail.h"

#include <cmath>
#include <cstring>

// Moves pixels between storage formats by decoding each into 8-bit r, g, b, a and encoding that
// into the target. The static decode and encode pair does this work for single colours, palettes,
// surfaces and texture uploads; both report an unsupported format by returning false, and the
// loops then skip the pixel. Palette indices may first pass through gr_palette_order, depending on
// how the palette is stored. The last part animates palettes over time: a step advances the state
// and builds the palette, and a later select call uses the palette number that the step allocated.
constexpr float READ_5BIT = 8.2258062f;
// Slightly above 1/255, so 255 reaches the full maximum of a field and 8-bit values survive
// truncation unchanged.
constexpr float WRITE_SCALE = 0.0039215689f;

gr_linear_mapper Gr_linear_mapper;

// Only the entry size matters here; a position is an index from 0 to 255, reordered and scaled to
// bytes.
void gr_palette_order_mapper::set_layout(int32_t, int32_t, int32_t, int32_t b) { bytes = b; }
int64_t gr_palette_order_mapper::offset(int32_t x, int32_t) const
{
    return static_cast<int64_t>(gr_palette_order(static_cast<uint32_t>(x) & 0xFF)) * bytes;
}
// An instance that is released must come from new. The one in gr_palette_load lives on the stack
// and is therefore never released.
void gr_palette_order_mapper::release() { delete this; }

void gr_linear_mapper::set_layout(int32_t, int32_t, int32_t p, int32_t b)
{
    pitch = p;
    bytes = b;
}
// Widened before multiplying so that large surfaces do not overflow 32 bits.
int64_t gr_linear_mapper::offset(int32_t x, int32_t y) const
{
    return static_cast<int64_t>(y) * pitch + static_cast<int64_t>(x) * bytes;
}
// Does nothing, since the shared Gr_linear_mapper is a global and must not be deleted.
void gr_linear_mapper::release() {}

// Returns 0 for an unknown code, which callers use as their test for an unusable format.
int32_t gr_bytes_per_pixel_of_code(int32_t code)
{
    switch (code) {
    case GR_PIXEL_ARGB8888: case GR_PIXEL_RGBA8888: case GR_PIXEL_PACKAGE32: case GR_PIXEL_PALETTE_ENTRY: return 4;
    case GR_PIXEL_ARGB1555: case GR_PIXEL_ABGR1555: case GR_PIXEL_RGB565: case GR_PIXEL_ARGB4444: return 2;
    case GR_PIXEL_RGB888: return 3;
    case GR_PIXEL_INDEX8: return 1;
    default: return 0;
    }
}

// Formats with an unused X field share the code of their alpha twin, so those bits are read and
// written as alpha. -1 means there is no matching code.
int32_t gr_pixel_code_of_format(int32_t format)
{
    switch (format) {
    case D3DFMT_R8G8B8: return GR_PIXEL_RGB888;
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: return GR_PIXEL_ARGB8888;
    case D3DFMT_R5G6B5: return GR_PIXEL_RGB565;
    case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: return GR_PIXEL_ARGB1555;
    case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4: return GR_PIXEL_ARGB4444;
    case D3DFMT_P8: return GR_PIXEL_INDEX8;
    default: return -1;
    }
}

int32_t gr_pixel_code_of_kind(int32_t kind)
{
    switch (kind) {
    case 1: return GR_PIXEL_INDEX8;
    case 5: return GR_PIXEL_ABGR1555;
    case 7: return GR_PIXEL_PACKAGE32;
    default: return -1;
    }
}

// The constants are single precision; the products are taken wider, so that 31 x READ_5BIT
// stays just below 255 instead of rounding up to it.
static uint8_t read5(uint32_t v) { return static_cast<uint8_t>(static_cast<double>(v & 31) * READ_5BIT); }

// Truncates instead of rounding: 254 in 5 bits is 30.88 and becomes 30. With 1 bit, only 255 gives
// 1 and 254 already gives 0.
static uint32_t write_bits(uint8_t component, uint32_t bits)
{
    double max = static_cast<double>((1u << bits) - 1);
    return static_cast<uint32_t>(static_cast<double>(component) * static_cast<double>(WRITE_SCALE) * max);
}

static uint32_t load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
static uint32_t load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Returns false and leaves *c alone for codes it cannot read. Those include RGB565, ARGB4444 and
// RGBA8888, which encode can write, so not every conversion works in both directions.
static bool decode(int32_t code, const uint8_t* src, gr_rgba* c)
{
    switch (code) {
    case GR_PIXEL_ARGB8888: {
        uint32_t v = load32(src);
        *c = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v),
              static_cast<uint8_t>(v >> 24)};
        return true;
    }
    case GR_PIXEL_PACKAGE32: {
        // Stored alpha runs at half scale and is doubled with a cap: 64 becomes 128, and 128 or
        // more becomes 255.
        uint32_t a = 2u * src[3];
        *c = {src[0], src[1], src[2], static_cast<uint8_t>(a > 255 ? 255 : a)};
        return true;
    }
    case GR_PIXEL_ARGB1555: {
        uint32_t v = load16(src);
        *c = {read5(v >> 10), read5(v >> 5), read5(v), static_cast<uint8_t>(v & 0x8000 ? 255 : 0)};
        return true;
    }
    case GR_PIXEL_ABGR1555: {
        uint32_t v = load16(src);
        *c = {read5(v), read5(v >> 5), read5(v >> 10), static_cast<uint8_t>(v & 0x8000 ? 255 : 0)};
        return true;
    }
    case GR_PIXEL_PALETTE_ENTRY:
        *c = {src[0], src[1], src[2], src[3]};
        return true;
    default:
        return false;
    }
}

// An unreadable code yields all zeros, that is transparent black.
gr_rgba gr_pixel_decode(int32_t code, const uint8_t* src)
{
    gr_rgba c{};
    decode(code, src, &c);
    return c;
}

static bool encode(int32_t code, gr_rgba c, uint8_t* dst)
{
    uint32_t v;
    switch (code) {
    case GR_PIXEL_ARGB8888:
        v = write_bits(c.a, 8) << 24 | write_bits(c.r, 8) << 16 | write_bits(c.g, 8) << 8 | write_bits(c.b, 8);
        std::memcpy(dst, &v, 4);
        return true;
    case GR_PIXEL_RGBA8888:
        v = write_bits(c.r, 8) << 24 | write_bits(c.g, 8) << 16 | write_bits(c.b, 8) << 8 | write_bits(c.a, 8);
        std::memcpy(dst, &v, 4);
        return true;
    case GR_PIXEL_PALETTE_ENTRY:
        dst[0] = static_cast<uint8_t>(write_bits(c.r, 8));
        dst[1] = static_cast<uint8_t>(write_bits(c.g, 8));
        dst[2] = static_cast<uint8_t>(write_bits(c.b, 8));
        dst[3] = static_cast<uint8_t>(write_bits(c.a, 8));
        return true;
    case GR_PIXEL_ARGB1555:
        v = write_bits(c.a, 1) << 15 | write_bits(c.r, 5) << 10 | write_bits(c.g, 5) << 5 | write_bits(c.b, 5);
        break;
    case GR_PIXEL_RGB565:
        v = write_bits(c.r, 5) << 11 | write_bits(c.g, 6) << 5 | write_bits(c.b, 5);
        break;
    case GR_PIXEL_ARGB4444:
        v = write_bits(c.a, 4) << 12 | write_bits(c.r, 4) << 8 | write_bits(c.g, 4) << 4 | write_bits(c.b, 4);
        break;
    default:
        return false;
    }
    // Shared tail of the 16-bit formats; the 32-bit ones have stored their bytes and returned
    // above.
    uint16_t h = static_cast<uint16_t>(v);
    std::memcpy(dst, &h, 2);
    return true;
}

// A 16-bit result sits in the low half of the word with the rest zero; a code that cannot be
// written gives 0.
uint32_t gr_pixel_encode(int32_t code, gr_rgba color)
{
    uint8_t out[4] = {};
    encode(code, color, out);
    return load32(out);
}

void gr_pixel_set_format(gr_pixel_converter* c, int32_t code)
{
    c->code = code;
    c->bytes = gr_bytes_per_pixel_of_code(code);
}

// Copies the descriptor but not the entries it points to, so the palette memory must stay valid
// while the converter is in use. Null detaches the palette.
void gr_pixel_attach_palette(gr_pixel_converter* c, const gr_pixel_palette* palette)
{
    c->has_palette = palette != nullptr;
    if (palette)
        c->palette = *palette;
}

// On false the converter keeps its previous colour, so a caller has to check the result before
// writing.
bool gr_pixel_read(gr_pixel_converter* c, const uint8_t* src)
{
    if (c->code != GR_PIXEL_INDEX8)
        return decode(c->code, src, &c->color);
    if (!c->has_palette)
        return false;
    uint32_t index = c->palette.ordered ? gr_palette_order(*src) : *src;
    // Checked after reordering, because the reordered index is the one that addresses the entries;
    // a short or absent palette fails here instead of reading past its end.
    if (static_cast<int32_t>(index) >= c->palette.count)
        return false;
    return decode(c->palette.code, c->palette.entries + index * static_cast<uint32_t>(c->palette.entry_size),
                  &c->color);
}

bool gr_pixel_write(const gr_pixel_converter* c, uint8_t* dst) { return encode(c->code, c->color, dst); }

// Keeps the entries in their stored order, unlike gr_palette_load, and takes -1 on either side as
// the palette-entry format. Both buffers must hold 256 entries; an entry that cannot be decoded
// leaves its destination unchanged.
void gr_palette_convert(const uint8_t* source, uint8_t* destination, int32_t source_code, int32_t destination_code)
{
    if (source_code == -1)
        source_code = GR_PIXEL_PALETTE_ENTRY;
    if (destination_code == -1)
        destination_code = GR_PIXEL_PALETTE_ENTRY;
    int32_t sb = gr_bytes_per_pixel_of_code(source_code), db = gr_bytes_per_pixel_of_code(destination_code);
    if (sb == 0 || db == 0)
        return;
    for (int32_t i = 0; i < 256; ++i) {
        gr_rgba c;
        if (decode(source_code, source + i * sb, &c))
            encode(destination_code, c, destination + i * db);
    }
}

void gr_palette_to_device(const uint32_t* palette, int32_t palette_number)
{
    d3d_palette_entry entries[256];
    gr_palette_convert(reinterpret_cast<const uint8_t*>(palette), reinterpret_cast<uint8_t*>(entries),
                       GR_PIXEL_ARGB8888, GR_PIXEL_PALETTE_ENTRY);
    if (gr_d3d_device.device)
        d3d8_device_set_palette_entries(gr_d3d_device.device, static_cast<uint32_t>(palette_number), entries);
}

// Reads the source through the palette reordering, so entry i of the device palette is the colour
// that index i of the bitmap means. The translucent flag is only ever raised here, so the caller
// has to clear it first.
void gr_palette_load(const uint8_t* palette, int32_t source_code, int32_t destination_code, int32_t palette_number,
                     bool* translucent)
{
    if (destination_code == -1)
        destination_code = GR_PIXEL_PALETTE_ENTRY;
    int32_t sb = gr_bytes_per_pixel_of_code(source_code), db = gr_bytes_per_pixel_of_code(destination_code);
    if (sb == 0 || db != 4)
        return;
    gr_palette_order_mapper order;
    order.set_layout(256, 1, 0, sb);
    // Zeroed because an entry that fails to decode is skipped, yet the whole array goes to the
    // device.
    d3d_palette_entry entries[256] = {};
    for (int32_t i = 0; i < 256; ++i) {
        gr_rgba c;
        if (!decode(source_code, palette + order.offset(i, 0), &c))
            continue;
        if (c.a < 192 && translucent)
            *translucent = true;
        encode(destination_code, c, reinterpret_cast<uint8_t*>(&entries[i]));
    }
    if (gr_d3d_device.device)
        d3d8_device_set_palette_entries(gr_d3d_device.device, static_cast<uint32_t>(palette_number), entries);
}

// Copies source_rect of the source to the top left corner of one texture level, converting where
// the formats differ. False means only that the lock failed: an unsupported format or an empty
// rectangle leaves the pixels alone and still returns true. translucent is reset on every call, so
// a caller with several tiles or levels must combine the answers itself.
bool gr_pixel_upload_level(uint32_t level, const uint8_t* source, const uint8_t* palette, int32_t palette_size,
                           int32_t width, int32_t height, int32_t kind, const gr_pixel_rect* source_rect,
                           int32_t texture_width, int32_t texture_height, d3d8_texture* texture, bool* translucent,
                           bool first_tile, int32_t palette_number)
{
    d3d_locked_rect locked;
    if (d3d8_texture_lock_rect(texture, level, &locked, nullptr, 0) != D3D_OK)
        return false;
    d3d_surface_desc desc;
    d3d8_texture_get_level_desc(texture, level, &desc);
    int32_t dst_code = gr_pixel_code_of_format(desc.format);
    int32_t src_code = gr_pixel_code_of_kind(kind);
    if (translucent)
        *translucent = false;

    gr_pixel_converter src{}, dst{};
    gr_pixel_set_format(&src, src_code);
    gr_pixel_set_format(&dst, dst_code);
    gr_pixel_palette pal{};
    if (src_code == GR_PIXEL_INDEX8) {
        pal.entries = palette;
        // The size tells the entry format apart: 512 bytes are 256 entries of 2 bytes, any other
        // size is taken as 4-byte entries, 256 of them in 1024 bytes.
        pal.code = palette_size == 512 ? GR_PIXEL_ABGR1555 : GR_PIXEL_PACKAGE32;
        pal.entry_size = gr_bytes_per_pixel_of_code(pal.code);
        // Without a palette the count is 0, so every indexed read fails and no pixel is written.
        pal.count = palette ? palette_size / pal.entry_size : 0;
        if (pal.count > 256)
            pal.count = 256;
        pal.ordered = true;
        gr_pixel_attach_palette(&src, &pal);
    }

    // Only the part of the rectangle that lies in both the source and the level is touched.
    gr_pixel_rect r = *source_rect;
    int32_t w = r.w, h = r.h;
    if (r.x < 0 || r.y < 0)
        w = h = 0;
    // A rectangle at x 192 and 64 wide in a source 200 wide keeps 8 columns. One that starts
    // beyond the edge gets a negative width, which the loops and the copy size below treat as
    // empty.
    if (r.x + w > width)
        w = width - r.x;
    if (r.y + h > height)
        h = height - r.y;
    int32_t level_w = static_cast<int32_t>(desc.width), level_h = static_cast<int32_t>(desc.height);
    (void)texture_width;
    (void)texture_height;
    if (w > level_w)
        w = level_w;
    if (h > level_h)
        h = level_h;
    auto* out = static_cast<uint8_t*>(locked.bits);

    if (src_code == GR_PIXEL_INDEX8 && dst_code == GR_PIXEL_INDEX8) {
        // Indices are copied unchanged, so the colours reach the device as a palette, once per
        // bitmap. Translucency is judged from that palette, so later tiles of such a bitmap report
        // false.
        if (first_tile && palette)
            gr_palette_load(palette, pal.code, GR_PIXEL_PALETTE_ENTRY, palette_number, translucent);
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(out + static_cast<size_t>(y) * locked.pitch,
                        source + static_cast<size_t>(r.y + y) * width + r.x, static_cast<size_t>(w > 0 ? w : 0));
    } else if (src.bytes > 0 && dst.bytes > 0) {
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* in = source + (static_cast<size_t>(r.y + y) * width + r.x) * src.bytes;
            uint8_t* row = out + static_cast<size_t>(y) * locked.pitch;
            for (int32_t x = 0; x < w; ++x) {
                if (!gr_pixel_read(&src, in + static_cast<size_t>(x) * src.bytes))
                    continue;
                // Same limit as in gr_palette_load: for 4-byte source pixels a stored alpha of 95
                // doubles to 190 and counts, 96 doubles to 192 and does not.
                if (src.color.a <= 191 && translucent)
                    *translucent = true;
                dst.color = src.color;
                gr_pixel_write(&dst, row + static_cast<size_t>(x) * dst.bytes);
            }
        }
    }
    d3d8_texture_unlock_rect(texture, level);
    return true;
}

// A mapper takes precedence over the pitch. Without one, a pitch of 0 or less means tightly packed
// rows of width x bytes.
static uint8_t* surface_address(const gr_surface_view* v, int32_t x, int32_t y)
{
    if (v->mapper)
        return v->base + v->mapper->offset(x, y);
    int32_t pitch = v->pitch > 0 ? v->pitch : v->width * v->bytes;
    return v->base + static_cast<int64_t>(y) * pitch + static_cast<int64_t>(x) * v->bytes;
}

// Does nothing unless both formats are known and the sizes match, as there is no scaling. Steps
// between pixels come from the views, so their byte sizes must agree with the formats passed in.
void gr_surface_convert(const gr_surface_view* source, int32_t source_format, const gr_surface_view* destination,
                        int32_t destination_format)
{
    int32_t sc = gr_pixel_code_of_format(source_format), dc = gr_pixel_code_of_format(destination_format);
    if (sc < 0 || dc < 0 || source->width != destination->width || source->height != destination->height)
        return;
    for (int32_t y = 0; y < source->height; ++y)
        for (int32_t x = 0; x < source->width; ++x) {
            gr_rgba c;
            if (decode(sc, surface_address(source, x, y), &c))
                encode(dc, c, surface_address(destination, x, y));
        }
}

// A length above zero is required here because the step divides by it, both for the phase and for
// the colour shift.
static bool cycle_takes_part(const gr_color_cycle_state* s, const gr_color_cycle_desc* cycle, uint32_t base_flags)
{
    return s && cycle && (s->running || s->pulses > 0) && (base_flags & 0x20) && cycle->length > 0;
}

// Returns whether the bitmap takes part in cycling, not whether a palette was produced: with the
// detail option off it still returns true but leaves out untouched. The phase and angle advance
// before that check, so switching the option on later continues at the right point.
bool gr_color_cycle_step(gr_color_cycle_state* s, const gr_color_cycle_desc* cycle, const uint32_t* base_palette,
                         uint32_t base_flags, float frametime, uint32_t* out)
{
    constexpr float PI = 3.14159265f;
    if (!cycle_takes_part(s, cycle, base_flags) || !base_palette)
        return false;
    float length = static_cast<float>(cycle->length);
    // Keeps the phase within one cycle; fmod retains the sign, so a negative speed needs the
    // length added back.
    s->phase = std::fmod(s->phase + frametime * cycle->shifts_per_second, length);
    if (s->phase < 0.0f)
        s->phase += length;
    s->angle += frametime * cycle->fades_per_second * 2.0f * PI;
    // The angle wraps from 3 pi to pi, where the cosine is -1 and alpha is 0. A pulse is thus
    // counted off at its fully faded moment and the wrap causes no visible jump.
    if (s->angle >= 3.0f * PI) {
        s->angle -= 2.0f * PI;
        if (s->pulses > 0)
            --s->pulses;
    }
    // Angle 0 gives 256, capped to 255 below, pi/2 gives 128 and pi gives 0.
    double pulse = 2.0 * (64.0 + 64.0 * std::cos(static_cast<double>(s->angle)));
    uint32_t alpha = pulse > 255.0 ? 255u : static_cast<uint32_t>(pulse);
    if (gr_detail_get(GR_DETAIL_COLOR_CYCLING) != 1)
        return true;
    if (s->palette_number < 0)
        s->palette_number = gr_d3d_palette_number_alloc();

    uint32_t palette[256];
    std::memcpy(palette, base_palette, sizeof palette);
    int32_t k = static_cast<int32_t>(s->phase);
    // Without paletted textures the palette is handled in its stored order, so cycle indices have
    // to be translated; otherwise they address the entries directly.
    bool ordered = !gr_d3d_device.paletted_textures;
    auto at = [ordered](uint32_t i) { return ordered ? gr_palette_order(i & 0xFF) : (i & 0xFF); };
    if (k > 0) {
        for (int32_t n = 0; n < cycle->length; ++n) {
            uint32_t from = cycle->first + static_cast<uint32_t>(n);
            uint32_t to = cycle->first + static_cast<uint32_t>((n + k) % cycle->length);
            // Reads from the untouched base palette, since palette is being overwritten. With
            // length 4 and k = 1, colour 0 moves to slot 1 and colour 3 wraps to slot 0.
            palette[at(to)] = base_palette[at(from)];
        }
    }
    // The fade covers all 256 entries, not just the cycling range, and replaces the alpha of the
    // base palette.
    for (uint32_t& entry : palette)
        entry = (entry & 0x00FFFFFFu) | alpha << 24;
    if (gr_d3d_device.paletted_textures) {
        gr_palette_to_device(palette, s->palette_number);
    } else {
        // Without device palettes the colours are baked into the textures, so each bitmap of the
        // cycle is uploaded again on every step.
        for (int32_t i = 0; i < cycle->bitmap_count && cycle->bitmaps; ++i)
            gr_d3d_reupload_palette_bitmap(cycle->bitmaps[i], palette);
    }
    if (out)
        std::memcpy(out, palette, sizeof palette);
    return true;
}

// Has an effect only after a step has allocated the palette number, and only for bitmaps listed in
// the cycle; any other bitmap keeps the palette already selected.
void gr_color_cycle_select_palette(const gr_color_cycle_state* s, const gr_color_cycle_desc* cycle, uint32_t base_flags,
                                   int32_t bm)
{
    if (!cycle_takes_part(s, cycle, base_flags) || s->palette_number < 0)
        return;
    for (int32_t i = 0; i < cycle->bitmap_count && cycle->bitmaps; ++i)
        if (cycle->bitmaps[i] == bm) {
            gr_d3d_palette_select(s->palette_number);
            return;
        }
}
