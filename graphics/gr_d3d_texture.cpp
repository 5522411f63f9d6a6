// The texture table: one reference-counted record per bitmap handle, built from the bitmap's
// pixels by the converters of gr_pixel. A texture is made only when the bitmap's data covers
// every byte the conversion will read, and a mip chain never runs past a side of 1. Stage
// bindings skip the device when nothing changed; a stage 0 change starts a new batch so that
// queued primitives keep the texture they were queued with.
#include "graphics/gr_d3d_texture.h"

#include "core/config_store.h"
#include "core/game_state.h"
#include "core/hash_table.h"
#include "core/memory.h"
#include "graphics/bitmap.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_mode.h"
#include "graphics/gr_pixel.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"

#include <cstring>

// Turns bitmaps into Direct3D 8 textures and binds them to the first three stages. Creation reads
// the bitmap through a table of calls, picks a format, builds either one mip chain or a grid of
// single-level tiles, and stores a counted record that set_texture later looks up. Records,
// palette numbers and stage bindings are shared state, so whatever frees a texture also clears the
// stages that show it. Two special textures use the same table: a copy of the screen, which its
// owners take turns to fill, and the render target of the HUD head.
const gr_texture_bitmaps GR_TEXTURE_BITMAPS_DEFAULT = {
    bm_get_info,        bm_get_size, bm_get_pixels,        bm_get_data_size, bm_is_translucent,
    bm_set_translucent, bm_get_name, bm_get_type,          bm_is_animation_head, bm_current_frame,
};
// Bitmap queries in this code go through this copy, so another source of bitmaps can be put in its
// place and the default restored later.
gr_texture_bitmaps Gr_texture_bitmaps = GR_TEXTURE_BITMAPS_DEFAULT;

// -1 means no bitmap. No record is made under a negative handle, so lookups with it find no tile.
int32_t Gr_head_bitmap = -1;
int32_t Gr_head_target_size = 128;
uint8_t Gr_head_rendered;

static hash_table_int<gr_texture_slot> Textures;
// Indexed by the device's palette number; a set byte means that a texture has taken the number.
static uint8_t Palette_in_use[GR_PALETTE_NUMBERS];

// What a stage was last given. gr_d3d_set_texture compares with it to skip the device, and u and v
// are the scales it hands back when it skips.
struct stage_binding {
    int32_t bitmap = -1, tile = -1;
    float u = 1.0f, v = 1.0f;
};
constexpr int32_t BOUND_STAGES = 3;
static stage_binding Stages[BOUND_STAGES];

// Kept in ascending order. The owner at index 0 is the one allowed to capture, so a lower number
// goes before a higher one.
static int32_t Capture_owners[GR_SCREEN_TEXTURE_OWNERS];
static int32_t Capture_owner_count;

// Holds one reference of its own. The head bitmap's tile holds a second one while it shows this
// texture.
static d3d8_texture* Head_texture;
static uint8_t Head_exists;
// Read by the head renderer, which draws into the target when a persona speaks.
uint8_t Gr_head_animate;
int32_t Gr_head_last_persona = -1;

static gr_texture_slot* record_of(int32_t bm) { return hash_table_get(&Textures, bm); }

// *texture is null after a failure, so callers may store the result without a further test.
d3d_result gr_d3d_create_texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, int32_t format,
                                 int32_t pool, d3d8_texture** texture)
{
    *texture = nullptr;
    if (!gr_d3d_device.device)
        return D3DERR_INVALIDCALL;
    return d3d8_device_create_texture(gr_d3d_device.device, width, height, levels, usage, format, pool, texture);
}

void gr_d3d_forget_stage_bindings()
{
    for (stage_binding& s : Stages)
        s = stage_binding{};
}

void gr_d3d_texture_table_init()
{
    if (!Textures.built)
        hash_table_build(&Textures, GR_SCREEN_TEXTURE_KEY);
    std::memset(Palette_in_use, 0, sizeof Palette_in_use);
    gr_d3d_forget_stage_bindings();
    gr_d3d_render_mode_forget();
}

// Frees what the tiles own and leaves the record itself in place, emptied, so a second call finds
// nothing to do. The stages are not looked at: callers unbind first.
static void release_tiles(gr_texture_slot* r)
{
    for (int32_t i = 0; i < r->tile_count && r->tiles; ++i) {
        gr_texture_tile& t = r->tiles[i];
        if (t.kept_pixels)
            mem_free(t.kept_pixels);
        if (t.kept_palette)
            mem_free(t.kept_palette);
        if (t.texture)
            d3d8_texture_release(t.texture);
        t = gr_texture_tile{};
    }
    if (r->tiles)
        mem_free(r->tiles);
    r->tiles = nullptr;
    r->tile_count = 0;
    if (r->palette_number > 0)
        gr_d3d_palette_number_free(r->palette_number);
    r->palette_number = -1;
}

// Leaves emptied records in the table; the callers clear or destroy it next. The capture owners
// are dropped as well and have to acquire the screen texture again.
static void release_every_record()
{
    // Stage bindings hold their own references; the records go first.
    if (gr_d3d_device.device)
        for (int32_t stage = 0; stage < BOUND_STAGES; ++stage)
            d3d8_device_set_texture(gr_d3d_device.device, static_cast<uint32_t>(stage), nullptr);
    gr_d3d_forget_stage_bindings();
    hash_table_for_each(&Textures, [](int32_t, gr_texture_slot& r) { release_tiles(&r); });
    Capture_owner_count = 0;
}

void gr_d3d_release_all_textures()
{
    // Goes first, while the table can still find the tile that shares the head texture.
    gr_head_target_release();
    release_every_record();
    hash_table_destroy(&Textures);
}

// Unlike gr_d3d_release_all_textures this keeps the table for new records, and the head target
// too, which survives on the reference of Head_texture.
void gr_d3d_reset_textures()
{
    release_every_record();
    hash_table_clear(&Textures);
    std::memset(Palette_in_use, 0, sizeof Palette_in_use);
}

// Each list runs from the most to the least wanted format, and the count passed with it must match
// its length. A result of 0 means that no texture can be made.
static int32_t format_for_kind(int32_t kind)
{
    static const int32_t Paletted[] = {D3DFMT_P8,       D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A1R5G5B5,
                                       D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4, D3DFMT_R8G8B8,   D3DFMT_R5G6B5};
    static const int32_t Sixteen[] = {D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8,
                                      D3DFMT_A4R4G4B4};
    static const int32_t Other[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4};
    switch (kind) {
    case GR_PIXELS_PALETTED: return gr_d3d_first_supported_format(Paletted, 8);
    case GR_PIXELS_16BIT: return gr_d3d_first_supported_format(Sixteen, 5);
    case GR_PIXELS_OTHER: return gr_d3d_first_supported_format(Other, 4);
    default: return 0;
    }
}

static int32_t source_bytes(int32_t kind)
{
    // Bytes per source pixel; 0 marks a kind that cannot be read, and read_source refuses it.
    return kind == GR_PIXELS_PALETTED ? 1 : kind == GR_PIXELS_16BIT ? 2 : kind == GR_PIXELS_OTHER ? 4 : 0;
}

// Rounds up, so 300 gives 512 and 256 stays 256. Values of 1 or less give 1, and the result stops
// at 65536.
static int32_t pow2_at_least(int32_t n)
{
    int32_t p = 1;
    while (p < n && p < 65536)
        p <<= 1;
    return p;
}

static bool is_pow2(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

// Finds the size to allocate for an image of w by h. Where powers of two are needed, 300 by 200
// becomes 512 by 256, and a device that wants square textures makes that 512 by 512.
void gr_d3d_texture_size(int32_t w, int32_t h, bool force_pow2, int32_t* tw, int32_t* th)
{
    const gr_d3d_device_record& d = gr_d3d_device;
    if (d.pow2_textures || force_pow2) {
        w = pow2_at_least(w);
        h = pow2_at_least(h);
    }
    // The limits are applied after the rounding; a maximum of 0 counts as no limit.
    if (w < d.min_texture_width)
        w = d.min_texture_width;
    else if (gr_screen.max_texture_width > 0 && w > gr_screen.max_texture_width)
        w = gr_screen.max_texture_width;
    if (h < d.min_texture_height)
        h = d.min_texture_height;
    else if (gr_screen.max_texture_height > 0 && h > gr_screen.max_texture_height)
        h = gr_screen.max_texture_height;
    if (d.square_textures)
        w = h = w > h ? w : h;
    *tw = w;
    *th = h;
}

// Gives the lowest number not taken, or -1 when none is left. A caller that gets -1 goes on
// without a palette.
int32_t gr_d3d_palette_number_alloc()
{
    for (int32_t i = 0; i < GR_PALETTE_NUMBERS; ++i)
        if (!Palette_in_use[i]) {
            Palette_in_use[i] = 1;
            return i;
        }
    return -1;
}

void gr_d3d_palette_number_free(int32_t number)
{
    if (number >= 1 && number < GR_PALETTE_NUMBERS)
        Palette_in_use[number] = 0;
}

void gr_d3d_palette_select(int32_t number)
{
    // Numbers that are out of range or not taken are ignored, so -1 does no harm.
    if (number >= 0 && number < GR_PALETTE_NUMBERS && Palette_in_use[number] && gr_d3d_device.device)
        d3d8_device_set_current_texture_palette(gr_d3d_device.device, static_cast<uint32_t>(number));
}

// What a build reads of one bitmap: its frame's pixels, palette and the bytes behind them.
struct bitmap_source {
    int32_t w, h, pixel_count, levels, kind;
    uint8_t* pixels;
    uint8_t* palette;
    // In bytes, 0 for a kind without a palette.
    int32_t palette_size;
    // Negative when the size is not known, in which case covers accepts the data unchecked.
    int64_t data_size;
};

// Fills s and tells whether the image can be converted. Width, height and kind may be filled in
// even on failure, and the caller copies them into the record either way.
static bool read_source(int32_t bm, bitmap_source* s)
{
    if (!Gr_texture_bitmaps.get_info(bm, &s->w, &s->h, &s->pixel_count, &s->levels) || s->w <= 0 || s->h <= 0)
        return false;
    s->pixels = s->palette = nullptr;
    s->kind = Gr_texture_bitmaps.get_pixels(bm, &s->pixels, &s->palette);
    s->palette_size = 0;
    if (s->kind == GR_PIXELS_PALETTED) {
        if (!s->palette || s->pixels < s->palette)
            return false;
        // The palette lies directly before the pixels, so the distance between them is its size:
        // 512 bytes are 256 entries of 2 bytes, 1024 are 256 entries of 4.
        s->palette_size = static_cast<int32_t>(s->pixels - s->palette);
        // Only small (16-bit) and large (32-bit) palettes are understood.
        if (s->palette_size != 512 && s->palette_size != 1024)
            return false;
    }
    s->data_size = Gr_texture_bitmaps.data_size(bm);
    return s->pixels != nullptr && source_bytes(s->kind) > 0;
}

// Whether the data reaches through `levels` levels of the image (the palette included).
static bool covers(const bitmap_source& s, int32_t levels)
{
    if (s.data_size < 0)
        return true;  // code-made pixels, sized by their maker
    // Summed in 64 bits so that a huge size in a header cannot wrap round and pass. A 64 by 64
    // paletted image with a 1024-byte palette and 3 levels needs 1024 + 4096 + 1024 + 256 = 6400
    // bytes.
    int64_t need = s.palette_size;
    int64_t w = s.w, h = s.h;
    for (int32_t i = 0; i < levels; ++i) {
        need += w * h * source_bytes(s.kind);
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return need <= s.data_size;
}

// Cuts the image into tiles no larger than the device allows, row by row. A tile that fails keeps
// a null texture while the rest are still built, and the result is false if at least one failed.
static bool build_one_level_tiles(int32_t bm, gr_texture_slot* r, const bitmap_source& s, bool keep)
{
    const gr_d3d_device_record& d = gr_d3d_device;
    int32_t index = 0;
    bool ok = true;
    for (int32_t row = 0; row < r->tiles_down; ++row) {
        int32_t y = row * d.max_texture_height;
        // The last row and column take what is left over. With a limit of 256, an image of 600 by
        // 300 has columns of 256, 256 and 88 and rows of 256 and 44.
        int32_t th = row == r->tiles_down - 1 ? s.h - y : d.max_texture_height;
        for (int32_t col = 0; col < r->tiles_across; ++col, ++index) {
            int32_t x = col * d.max_texture_width;
            int32_t tw = col == r->tiles_across - 1 ? s.w - x : d.max_texture_width;
            gr_texture_tile& tile = r->tiles[index];
            tile.x = x;
            tile.y = y;
            tile.w = tw;
            tile.h = th;
            // The first tile keeps the pixels of the whole image, at one byte each, and the
            // palette. gr_d3d_reupload_palette_bitmap converts them again when the colours change.
            if (keep && index == 0) {
                tile.kept_pixels = static_cast<uint8_t*>(mem_alloc(s.w * s.h, MEM_TYPE_GENERAL));
                tile.kept_palette = static_cast<uint8_t*>(mem_alloc(s.palette_size, MEM_TYPE_GENERAL));
                if (tile.kept_pixels && tile.kept_palette) {
                    std::memcpy(tile.kept_pixels, s.pixels, static_cast<size_t>(s.w) * s.h);
                    std::memcpy(tile.kept_palette, s.palette, static_cast<size_t>(s.palette_size));
                    tile.kept_palette_size = s.palette_size;
                }
            }
            int32_t texture_w, texture_h;
            gr_d3d_texture_size(tw, th, false, &texture_w, &texture_h);
            if (r->format == 0 || gr_d3d_create_texture(static_cast<uint32_t>(texture_w), static_cast<uint32_t>(texture_h),
                                                        1, 0, r->format, D3DPOOL_MANAGED, &tile.texture) != D3D_OK) {
                ok = false;
                continue;
            }
            // The image fills just part of a rounded-up texture: 88 pixels in a width of 128 give
            // a scale of 0.6875, by which callers multiply their coordinates.
            tile.u_scale = static_cast<float>(tw) / static_cast<float>(texture_w);
            tile.v_scale = static_cast<float>(th) / static_cast<float>(texture_h);
            // The tiles share one palette, so the number is taken for the first of them and used
            // again for the others.
            if (r->format == D3DFMT_P8 && r->palette_number < 0)
                r->palette_number = gr_d3d_palette_number_alloc();
            gr_pixel_rect rect = {x, y, tw, th};
            bool translucent = false;
            gr_pixel_upload_level(0, s.pixels, s.palette, s.palette_size, s.w, s.h, s.kind, &rect, texture_w, texture_h,
                                  tile.texture, &translucent, index == 0, r->palette_number);
            // Creation clears the mark before building, so one translucent tile is enough to set
            // it and a later opaque tile does not take it away.
            if (!Gr_texture_bitmaps.is_translucent(bm) && translucent)
                Gr_texture_bitmaps.set_translucent(bm, true);
        }
    }
    return ok;
}

// Builds one texture with its smaller levels out of the bitmap's own levels, which lie one after
// another in the data. Both sides must be powers of two, and the caller has checked that the data
// covers every level.
static bool build_mip_chain(int32_t bm, gr_texture_slot* r, const bitmap_source& s)
{
    if (!is_pow2(s.w) || !is_pow2(s.h))
        return false;
    int32_t bytes = source_bytes(s.kind);
    int32_t levels = r->mip_levels;
    int32_t drop = static_cast<int32_t>(gr_detail_get(GR_DETAIL_TEXTURE_MIP_RESOLUTION));
    // A stored setting read as negative would add levels that the data does not hold.
    if (drop < 0)
        drop = 0;
    // At least one level has to remain, so with 3 levels no more than 2 are dropped.
    if (drop > levels - 1)
        drop = levels - 1;
    const uint8_t* src = s.pixels;
    int32_t w = s.w, h = s.h;
    // Steps over the largest levels to save texture memory. From 256 by 256 with 5 levels, a drop
    // of 2 skips 65,536 + 16,384 pixels and uploads 3 levels starting at 64 by 64.
    for (int32_t i = 0; i < drop; ++i) {
        src += static_cast<size_t>(w) * h * bytes;
        w /= 2;
        h /= 2;
    }
    levels -= drop;
    gr_texture_tile& tile = r->tiles[0];
    tile = gr_texture_tile{};
    // The tile keeps the full size of the bitmap even when large levels were dropped. The scales
    // stay 1, because coordinates from 0 to 1 span the image at whichever level it starts.
    tile.w = s.w;
    tile.h = s.h;
    if (r->format == 0 || gr_d3d_create_texture(static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                                static_cast<uint32_t>(levels), 0, r->format, D3DPOOL_MANAGED,
                                                &tile.texture) != D3D_OK)
        return false;
    if (r->format == D3DFMT_P8)
        r->palette_number = gr_d3d_palette_number_alloc();
    tile.u_scale = tile.v_scale = 1.0f;
    for (int32_t level = 0; level < levels; ++level) {
        gr_pixel_rect rect = {0, 0, w, h};
        bool translucent = false;
        if (!gr_pixel_upload_level(static_cast<uint32_t>(level), src, s.palette, s.palette_size, w, h, s.kind, &rect, w,
                                   h, tile.texture, &translucent, level == 0, r->palette_number)) {
            // A half-filled chain is not kept. The palette number stays in the record, and
            // release_tiles gives it back with the rest.
            d3d8_texture_release(tile.texture);
            tile.texture = nullptr;
            return false;
        }
        if (!Gr_texture_bitmaps.is_translucent(bm) && translucent)
            Gr_texture_bitmaps.set_translucent(bm, true);
        // Moves to the next level in the source. The level count stops where the smaller side
        // reaches 1, so neither side is 0 during an upload.
        src += static_cast<size_t>(w) * h * bytes;
        w /= 2;
        h /= 2;
    }
    return true;
}

// Makes the texture, or adds a reference when there is a record already. A bitmap that cannot be
// built still gets a record with an empty tile, which binds as no texture. The result is false for
// a bad handle, a full table or a failed mip chain, and in the last case the record stays.
bool gr_d3d_create_bitmap_texture(int32_t bm)
{
    if (!Textures.built || bm < 0 || bm >= GR_TEXTURE_TABLE_SIZE)
        return false;
    if (gr_texture_slot* existing = record_of(bm)) {
        ++existing->references;
        return true;
    }
    const gr_d3d_device_record& d = gr_d3d_device;
    bitmap_source s{};
    // Cleared before the build, which sets it again if the pixels turn out to be translucent.
    Gr_texture_bitmaps.set_translucent(bm, false);
    gr_texture_slot r{};
    r.bitmap = bm;
    r.references = 1;
    bool readable = read_source(bm, &s);
    r.width = s.w;
    r.height = s.h;
    r.kind = s.kind;
    // A level past a side of 1 does not exist, whatever the header claims.
    int32_t possible = 1;
    // For 64 by 16 the levels are 64x16, 32x8, 16x4, 8x2 and 4x1, so a header that claims 7 is cut
    // to 5.
    for (int32_t w = s.w, h = s.h; w > 1 && h > 1; w /= 2, h /= 2)
        ++possible;
    r.mip_levels = s.levels < possible ? s.levels : possible;
    if (r.mip_levels < 1)
        r.mip_levels = 1;
    r.format = readable ? format_for_kind(s.kind) : 0;

    int32_t max_w = d.max_texture_width > 0 ? d.max_texture_width : 256;
    int32_t max_h = d.max_texture_height > 0 ? d.max_texture_height : 256;
    // Without paletted textures a change of colours means converting the pixels again, so these
    // bitmaps keep a copy of them.
    bool palette_animated = readable && !d.paletted_textures && s.kind == GR_PIXELS_PALETTED &&
                            Gr_texture_bitmaps.get_type(bm) == 4 && Gr_texture_bitmaps.get_name(bm) &&
                            std::strstr(Gr_texture_bitmaps.get_name(bm), "pcc");
    // One level is enough here, since the later upload writes level 0 and smaller levels would
    // keep the old colours.
    if (palette_animated)
        r.mip_levels = 1;
    bool chain = r.mip_levels >= 2;
    // What cannot be built keeps one empty tile, whatever size its header claims.
    bool buildable = readable && covers(s, r.mip_levels);
    if (chain || !buildable) {
        r.tiles_across = r.tiles_down = 1;
    } else {
        // Rounds up, so a width of 600 with a limit of 256 gives (600 + 255) / 256 = 3 tiles. A
        // height of 300 gives 2, which makes 6 in all.
        r.tiles_across = s.w > 0 ? (s.w + max_w - 1) / max_w : 1;
        r.tiles_down = s.h > 0 ? (s.h + max_h - 1) / max_h : 1;
    }
    r.tile_count = r.tiles_across * r.tiles_down;
    r.tiles = static_cast<gr_texture_tile*>(mem_alloc(static_cast<int32_t>(sizeof(gr_texture_tile)) * r.tile_count,
                                                      MEM_TYPE_GENERAL));
    // With a count of 0 the lookups refuse every tile index, so the null array is not read.
    if (!r.tiles)
        r.tile_count = 0;
    for (int32_t i = 0; i < r.tile_count; ++i)
        r.tiles[i] = gr_texture_tile{};

    bool built = false;
    if (buildable && r.tile_count > 0) {
        built = chain ? build_mip_chain(bm, &r, s) : build_one_level_tiles(bm, &r, s, palette_animated);
    }
    // Comes after the upload, because the save reads the entries back from the device.
    // gr_d3d_palettes_restore can then write them again under the same number.
    if (r.palette_number >= 0)
        gr_d3d_palette_save(r.palette_number);
    // Without a record nothing could find the tiles again, so they are freed at once.
    if (!hash_table_set(&Textures, bm, r)) {
        release_tiles(&r);
        return false;
    }
    return built || !chain;
}

// Drops one reference and frees the texture when none is left, or at once with force. True means
// that the record is gone; false means that it was missing or is still in use.
bool gr_d3d_release_bitmap_texture(int32_t bm, bool force)
{
    gr_texture_slot* r = record_of(bm);
    if (!r)
        return false;
    if (--r->references > 0 && !force)
        return false;
    // Must come before release_tiles, which sets the palette number to -1.
    gr_d3d_palette_forget(r->palette_number);
    // A binding left behind would make a new texture under the same handle look as if it were
    // already bound, and the device would go on showing the old one.
    for (int32_t stage = 0; stage < BOUND_STAGES; ++stage)
        if (Stages[stage].bitmap == bm) {
            if (gr_d3d_device.device)
                d3d8_device_set_texture(gr_d3d_device.device, static_cast<uint32_t>(stage), nullptr);
            Stages[stage] = stage_binding{};
        }
    release_tiles(r);
    // Comes last, as r points at the table's own record.
    hash_table_remove(&Textures, bm);
    return true;
}

// Binds a tile and reports its coordinate scales. If the bitmap or tile does not exist it returns
// false and leaves the stage and the open batch as they were. On stage 0 a change first starts a
// new batch, which draws what was queued.
bool gr_d3d_set_texture(int32_t bm, int32_t tile, int32_t stage, float* u_scale, float* v_scale)
{
    if (stage < 0 || stage >= BOUND_STAGES || !gr_d3d_device.device)
        return false;
    stage_binding& binding = Stages[stage];
    if (bm < 0) {
        if (stage == 0 && !Gr_d3d_batch.suppress)
            gr_d3d_begin_batch(D3DPT_TRIANGLELIST, 3);
        // The batch call above has drawn the queued primitives by now, so they still had their
        // texture.
        d3d8_device_set_texture(gr_d3d_device.device, static_cast<uint32_t>(stage), nullptr);
        binding = stage_binding{};
        return true;
    }
    // An animation is replaced by its current frame before the comparison, so the stage is bound
    // again when the frame changes.
    if (gr_detail_get(GR_DETAIL_ANIMATED_TEXTURES) && Gr_texture_bitmaps.is_animation_head(bm))
        bm = Gr_texture_bitmaps.current_frame(bm);
    if (bm != binding.bitmap || tile != binding.tile) {
        gr_texture_slot* r = record_of(bm);
        if (!r || tile < 0 || tile >= r->tile_count)
            return false;
        const gr_texture_tile& t = r->tiles[tile];
        if (stage == 0 && !Gr_d3d_batch.suppress)
            gr_d3d_begin_batch(D3DPT_TRIANGLELIST, 3);
        d3d8_device_set_texture(gr_d3d_device.device, static_cast<uint32_t>(stage), t.texture);
        binding.bitmap = bm;
        binding.tile = tile;
        // A tile without a texture leaves the stage empty, and scales of 1 pass coordinates
        // through unchanged.
        binding.u = t.texture ? t.u_scale : 1.0f;
        binding.v = t.texture ? t.v_scale : 1.0f;
        // The device has one current palette for all stages, and here stage 0 decides it.
        if (stage == 0 && r->palette_number >= 0)
            gr_d3d_palette_select(r->palette_number);
    } else if (stage == 0 && !Gr_d3d_batch.open) {
        // The texture is unchanged but the last batch was drawn, so a new one is opened for the
        // vertices that the caller adds next.
        gr_d3d_begin_batch(D3DPT_TRIANGLELIST, 3);
    }
    if (u_scale)
        *u_scale = binding.u;
    if (v_scale)
        *v_scale = binding.v;
    return true;
}

// Reads the stored scales without asking whether a bitmap is bound. gr_d3d_begin_batch saves them
// before the sprites are drawn and restores them after, since that drawing may rebind stage 0.
void gr_d3d_stage_uv_scale_save(int32_t stage, float* u, float* v)
{
    bool known = stage >= 0 && stage < BOUND_STAGES;
    *u = known ? Stages[stage].u : 1.0f;
    *v = known ? Stages[stage].v : 1.0f;
}

void gr_d3d_stage_uv_scale_restore(int32_t stage, float u, float v)
{
    if (stage < 0 || stage >= BOUND_STAGES)
        return;
    Stages[stage].u = u;
    Stages[stage].v = v;
}

// Unlike the save above this gives 1 for a stage without a bitmap, even if a restore has put other
// scales there.
void gr_d3d_stage_uv_scale(int32_t stage, float* u, float* v)
{
    bool bound = stage >= 0 && stage < BOUND_STAGES && Stages[stage].bitmap >= 0;
    *u = bound ? Stages[stage].u : 1.0f;
    *v = bound ? Stages[stage].v : 1.0f;
}

// Null without a record or for an index outside the grid, so the accessors below answer with a
// default. The pointer holds until the record is released.
static gr_texture_tile* tile_of(int32_t bm, int32_t tile)
{
    gr_texture_slot* r = record_of(bm);
    if (!r || tile < 0 || tile >= r->tile_count)
        return nullptr;
    return &r->tiles[tile];
}

d3d8_texture* gr_d3d_texture_of(int32_t bm, int32_t tile)
{
    gr_texture_tile* t = tile_of(bm, tile);
    return t ? t->texture : nullptr;
}

// The tile takes over the caller's reference, because release_tiles releases whatever texture it
// finds here. The texture that stood here before is not released.
void gr_d3d_set_tile_texture(int32_t bm, int32_t tile, d3d8_texture* texture)
{
    if (gr_texture_tile* t = tile_of(bm, tile))
        t->texture = texture;
}

void gr_d3d_set_tile_uv_scale(int32_t bm, int32_t tile, float u, float v)
{
    if (gr_texture_tile* t = tile_of(bm, tile)) {
        t->u_scale = u;
        t->v_scale = v;
    }
}

bool gr_d3d_texture_uv_scale(int32_t bm, int32_t tile, float* u, float* v)
{
    gr_texture_tile* t = tile_of(bm, tile);
    if (!t)
        return false;
    *u = t->u_scale;
    *v = t->v_scale;
    return true;
}

void gr_d3d_tile_rect(int32_t bm, int32_t tile, int32_t* x, int32_t* y, int32_t* w, int32_t* h)
{
    gr_texture_tile* t = tile_of(bm, tile);
    *x = t ? t->x : 0;
    *y = t ? t->y : 0;
    *w = t ? t->w : 0;
    *h = t ? t->h : 0;
}

int32_t gr_d3d_tile_count(int32_t bm)
{
    gr_texture_slot* r = record_of(bm);
    return r ? r->tile_count : 0;
}

const gr_texture_slot* gr_d3d_texture_record(int32_t bm) { return record_of(bm); }

// Writes the palette as 32-bit colours, from the device if the texture has a palette number there
// and otherwise from the kept copy. False means that the bitmap has neither, and dst is then
// untouched.
bool gr_d3d_copy_palette(int32_t bm, uint32_t* dst)
{
    gr_texture_slot* r = record_of(bm);
    if (!r)
        return false;
    if (r->palette_number >= 0 && gr_d3d_device.device) {
        d3d_palette_entry entries[256] = {};
        d3d8_device_get_palette_entries(gr_d3d_device.device, static_cast<uint32_t>(r->palette_number), entries);
        gr_palette_convert(reinterpret_cast<const uint8_t*>(entries), reinterpret_cast<uint8_t*>(dst),
                           GR_PIXEL_PALETTE_ENTRY, GR_PIXEL_ARGB8888);
        return true;
    }
    if (r->tile_count == 0 || !r->tiles[0].kept_palette)
        return false;
    // The size tells the layout: 512 bytes hold 16-bit entries, otherwise they are the 32-bit
    // entries of the package.
    int32_t code = r->tiles[0].kept_palette_size == 512 ? GR_PIXEL_ABGR1555 : GR_PIXEL_PACKAGE32;
    gr_palette_convert(r->tiles[0].kept_palette, reinterpret_cast<uint8_t*>(dst), code, GR_PIXEL_ARGB8888);
    return true;
}

// Converts the kept pixels again with new colours into the existing texture, so bindings and
// references stay valid. Bitmaps without kept pixels are passed over, and palette must hold 256
// colours.
void gr_d3d_reupload_palette_bitmap(int32_t bm, const uint32_t* palette)
{
    gr_texture_slot* r = record_of(bm);
    if (!r || r->tile_count == 0 || !r->tiles[0].kept_pixels || !r->tiles[0].texture)
        return;
    gr_texture_tile& t = r->tiles[0];
    d3d_surface_desc desc;
    // The texture may be larger than the tile through rounding, so its real size is read back for
    // the upload.
    d3d8_texture_get_level_desc(t.texture, 0, &desc);
    // The rebuild reads a large package palette: bytes r, g, b and alpha on 0-128.
    uint8_t entries[1024];
    for (int32_t i = 0; i < 256; ++i) {
        uint32_t c = palette[i], a = c >> 24;
        entries[i * 4 + 0] = static_cast<uint8_t>(c >> 16);
        entries[i * 4 + 1] = static_cast<uint8_t>(c >> 8);
        entries[i * 4 + 2] = static_cast<uint8_t>(c);
        // Full alpha becomes 128 and the rest is halved, so 254 gives 127 and 100 gives 50. The
        // colour 0xFF336699 is written as the bytes 51, 102, 153, 128.
        entries[i * 4 + 3] = static_cast<uint8_t>(a == 255 ? 128 : a / 2);
    }
    gr_pixel_rect rect = {t.x, t.y, t.w, t.h};
    bool translucent = false;
    gr_pixel_upload_level(0, t.kept_pixels, entries, 1024, r->width, r->height,
                          GR_PIXELS_PALETTED, &rect, static_cast<int32_t>(desc.width), static_cast<int32_t>(desc.height),
                          t.texture, &translucent, true, r->palette_number);
}

// Screen capture.

static void capture_texture_create()
{
    // Fills the screen record with a texture that matches the current render target. It does
    // nothing without a record or when the texture is there, so both the first acquire and the
    // recreate after a reset can call it.
    d3d8_device* device = gr_d3d_device.device;
    gr_texture_slot* r = record_of(GR_SCREEN_TEXTURE_KEY);
    if (!device || !r || r->tile_count == 0 || r->tiles[0].texture)
        return;
    d3d8_surface* target = nullptr;
    d3d_surface_desc desc;
    if (d3d8_device_get_render_target(device, &target) != D3D_OK)
        return;
    d3d8_surface_get_desc(target, &desc);
    // Asking for the render target took a reference, which has to go again or the surface would
    // outlive its use.
    d3d8_surface_release(target);
    int32_t bw = static_cast<int32_t>(desc.width), bh = static_cast<int32_t>(desc.height);
    if (bw > gr_d3d_device.max_texture_width || bh > gr_d3d_device.max_texture_height)
        return;
    int32_t tw, th;
    // Forced to powers of two: a 640 by 480 target gets 1024 by 512 where the limits allow it,
    // with scales of 0.625 and 0.9375.
    gr_d3d_texture_size(bw, bh, true, &tw, &th);
    uint32_t usage = config_has_key(&Config_store, "Radeon_motion_blur_render_target") &&
                             config_get_int(&Config_store, "Radeon_motion_blur_render_target") == 1
                         ? D3DUSAGE_RENDERTARGET
                         : 0;
    gr_texture_tile& tile = r->tiles[0];
    // The target's own format is used because Direct3D 8 copies between surfaces without
    // converting. The default pool means that this texture must be released before a reset.
    if (gr_d3d_create_texture(static_cast<uint32_t>(tw), static_cast<uint32_t>(th), 1, usage, desc.format,
                              D3DPOOL_DEFAULT, &tile.texture) != D3D_OK)
        return;
    tile.x = tile.y = 0;
    tile.w = bw;
    tile.h = bh;
    tile.u_scale = static_cast<float>(bw) / static_cast<float>(tw);
    tile.v_scale = static_cast<float>(bh) / static_cast<float>(th);
}

// The record is kept even if the texture cannot be made now, so that a later recreate can fill it
// in.
static void capture_record_create()
{
    if (record_of(GR_SCREEN_TEXTURE_KEY) || !Textures.built)
        return;
    gr_texture_slot r{};
    r.bitmap = GR_SCREEN_TEXTURE_KEY;
    r.references = 1;
    r.tile_count = r.tiles_across = r.tiles_down = 1;
    r.mip_levels = 1;
    r.tiles = static_cast<gr_texture_tile*>(mem_alloc(static_cast<int32_t>(sizeof(gr_texture_tile)), MEM_TYPE_GENERAL));
    if (!r.tiles)
        return;
    r.tiles[0] = gr_texture_tile{};
    if (!hash_table_set(&Textures, GR_SCREEN_TEXTURE_KEY, r)) {
        mem_free(r.tiles);
        return;
    }
    capture_texture_create();
}

// Adds an owner and returns whether it is now in front. With owners 2 and 5, acquiring 3 gives 2,
// 3, 5 and false; acquiring 1 gives 1, 2, 5 and true. Acquiring twice does not add a second entry.
bool gr_screen_texture_acquire(int32_t owner)
{
    if (Capture_owner_count == 0) {
        Capture_owners[0] = owner;
        Capture_owner_count = 1;
        capture_record_create();
        return true;
    }
    for (int32_t i = 0; i < Capture_owner_count; ++i)
        if (Capture_owners[i] == owner)
            return i == 0;
    int32_t at = 0;
    while (at < Capture_owner_count && Capture_owners[at] < owner)
        ++at;
    if (at >= GR_SCREEN_TEXTURE_OWNERS)
        return false;  // it would be the one that falls off
    // In a full list the shift overwrites the last entry, so the owner with the highest number is
    // the one dropped.
    int32_t last = Capture_owner_count < GR_SCREEN_TEXTURE_OWNERS ? Capture_owner_count : GR_SCREEN_TEXTURE_OWNERS - 1;
    // Runs from the back so that each entry is copied before it is overwritten.
    for (int32_t i = last; i > at; --i)
        Capture_owners[i] = Capture_owners[i - 1];
    Capture_owners[at] = owner;
    if (Capture_owner_count < GR_SCREEN_TEXTURE_OWNERS)
        ++Capture_owner_count;
    return at == 0;
}

// Closes the gap and keeps the order, so when the front owner leaves, the next one may capture.
// The last to go frees the texture; an unknown owner changes nothing.
void gr_screen_texture_release(int32_t owner)
{
    for (int32_t i = 0; i < Capture_owner_count; ++i)
        if (Capture_owners[i] == owner) {
            for (int32_t j = i; j + 1 < Capture_owner_count; ++j)
                Capture_owners[j] = Capture_owners[j + 1];
            --Capture_owner_count;
            if (Capture_owner_count == 0)
                gr_screen_texture_free(owner);
            return;
        }
}

// The array must have room for GR_SCREEN_TEXTURE_OWNERS entries.
int32_t gr_screen_texture_owners(int32_t* owners)
{
    for (int32_t i = 0; i < Capture_owner_count; ++i)
        owners[i] = Capture_owners[i];
    return Capture_owner_count;
}

// Copies the whole render target into the top left of the screen texture. Owners other than the
// one in front get false, as does any call while the texture is missing.
bool gr_screen_texture_capture(int32_t owner)
{
    d3d8_device* device = gr_d3d_device.device;
    if (!gr_d3d_motion_blur_ok || Capture_owner_count == 0 || Capture_owners[0] != owner || !device)
        return false;
    d3d8_texture* texture = gr_d3d_texture_of(GR_SCREEN_TEXTURE_KEY, 0);
    if (!texture)
        return false;
    d3d8_surface* level = nullptr;
    d3d8_surface* target = nullptr;
    // The chain stops at the first failure, and the surfaces obtained by then are released below
    // either way.
    bool ok = d3d8_texture_get_surface_level(texture, 0, &level) == D3D_OK &&
              d3d8_device_get_render_target(device, &target) == D3D_OK &&
              d3d8_device_copy_rects(device, target, nullptr, 0, level, nullptr) == D3D_OK;
    if (target)
        d3d8_surface_release(target);
    if (level)
        d3d8_surface_release(level);
    return ok;
}

bool gr_screen_texture_get(int32_t* bm, int32_t owner)
{
    if (Capture_owner_count == 0 || Capture_owners[0] != owner || !gr_d3d_texture_of(GR_SCREEN_TEXTURE_KEY, 0))
        return false;
    *bm = GR_SCREEN_TEXTURE_KEY;
    return true;
}

void gr_screen_texture_free(int32_t)
{
    gr_d3d_release_bitmap_texture(GR_SCREEN_TEXTURE_KEY, true);
}

// Gives up the texture and keeps the record and the owners, so they need not acquire again after
// the reset.
void gr_screen_texture_release_for_reset()
{
    gr_texture_slot* r = record_of(GR_SCREEN_TEXTURE_KEY);
    if (!r || r->tile_count == 0 || !r->tiles[0].texture)
        return;
    for (int32_t stage = 0; stage < BOUND_STAGES; ++stage)
        if (Stages[stage].bitmap == GR_SCREEN_TEXTURE_KEY) {
            d3d8_device_set_texture(gr_d3d_device.device, static_cast<uint32_t>(stage), nullptr);
            Stages[stage] = stage_binding{};
        }
    d3d8_texture_release(r->tiles[0].texture);
    // Must be null, since capture_texture_create takes a set pointer to mean that nothing needs to
    // be made.
    r->tiles[0].texture = nullptr;
}

void gr_screen_texture_recreate() { capture_texture_create(); }

// HUD head target.

void gr_head_target_create()
{
    // A setting outside 0 to 2 leaves the size as it was, which is 128 unless an earlier call
    // changed it.
    switch (gr_detail_get(GR_DETAIL_HUD_HEAD_RESOLUTION)) {
    case 0: Gr_head_target_size = 64; break;
    case 1: Gr_head_target_size = 128; break;
    case 2: Gr_head_target_size = 256; break;
    default: break;
    }
    // A second create would otherwise lose the first target, which keeps every reset refused.
    if (Head_texture)
        gr_head_target_release();
    uint32_t size = static_cast<uint32_t>(Gr_head_target_size);
    if (gr_d3d_create_texture(size, size, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &Head_texture) ==
        D3D_OK) {
        // The tile holds a reference of its own: the record may be released before the target.
        if (gr_texture_tile* t = tile_of(Gr_head_bitmap, 0)) {
            // Gives back the tile's previous texture, which nothing would release once the pointer
            // is replaced.
            if (t->texture)
                d3d8_texture_release(t->texture);
            t->texture = Head_texture;
            d3d8_texture_add_ref(Head_texture);
            // The head is drawn over the whole target, so coordinates need no scaling.
            t->u_scale = t->v_scale = 1.0f;
        }
    }
    Gr_head_animate = gr_detail_get(GR_DETAIL_ANIMATE_HUD_HEADS) != 0;
    Head_exists = 1;
    // The new target holds no picture yet; with -1 here the next speaking persona is drawn even if
    // it is the same as before.
    Gr_head_last_persona = -1;
}

// Stages, tile and Head_texture each hold a reference, and all of them must go before the device
// can be reset.
void gr_head_target_release()
{
    if (Head_texture) {
        for (int32_t stage = 0; stage < BOUND_STAGES; ++stage)
            if (Stages[stage].bitmap == Gr_head_bitmap && gr_d3d_device.device) {
                d3d8_device_set_texture(gr_d3d_device.device, static_cast<uint32_t>(stage), nullptr);
                Stages[stage] = stage_binding{};
            }
        gr_texture_tile* t = tile_of(Gr_head_bitmap, 0);
        // The tile may have been given another texture in the meantime, and then that one is left
        // alone.
        if (t && t->texture == Head_texture) {
            t->texture = nullptr;
            d3d8_texture_release(Head_texture);
        }
        d3d8_texture_release(Head_texture);
        Head_texture = nullptr;
    }
    Head_exists = 0;
}

// Releasing and creating again also takes up a changed resolution or animation setting.
void gr_head_target_reset()
{
    gr_head_target_release();
    gr_head_target_create();
}

bool gr_head_target_exists() { return Head_exists != 0; }

gr_head_calls Gr_head_calls;

// Draws the speaking persona's head into the texture of the head bitmap. A head that is not
// animated is drawn once, when the persona changes, and its picture is used again after that.
void gr_head_target_render()
{
    const gr_head_calls& calls = Gr_head_calls;
    const int32_t persona = calls.speaking_persona ? calls.speaking_persona() : -1;
    if (persona < 0 || !gamestate_is_playing() || (persona == Gr_head_last_persona && !Gr_head_animate))
        return;
    Gr_head_last_persona = persona;
    // Stays 0 on each way out below and becomes 1 once the head has been drawn.
    Gr_head_rendered = 0;
    d3d8_texture* texture = gr_d3d_texture_of(Gr_head_bitmap, 0);
    d3d8_device* device = gr_d3d_device.device;
    if (!texture || !device || !calls.has_head(persona))
        return;
    // What the 2D layer has batched belongs to the screen, not to the head.
    gr_d3d_flush();
    d3d8_surface* target = nullptr;
    d3d8_surface* depth = nullptr;
    d3d8_surface* level = nullptr;
    // The screen's own surfaces are fetched first, because they have to be set again after the
    // head.
    d3d8_device_get_render_target(device, &target);
    d3d8_device_get_depth_stencil_surface(device, &depth);
    if (d3d8_texture_get_surface_level(texture, 0, &level) == D3D_OK &&
        d3d8_device_set_render_target(device, level, depth) == D3D_OK) {
        // Direct3D 8 refuses to clear stencil on a depth format that has none, so the flag depends
        // on the device.
        uint32_t flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | (gr_d3d_device.stencil_in_depth ? D3DCLEAR_STENCIL : 0);
        // Colour 0 has zero alpha, which leaves the area around the head transparent. The depth
        // buffer is shared with the screen, so its content is cleared as well.
        d3d8_device_clear(device, 0, nullptr, flags, 0, 1.0f, 0);
        // The world view that follows is set up again, but what reads the clip or gr_view before
        // then must not see the head's.
        int32_t cx, cy, cw, ch;
        gr_get_clip(&cx, &cy, &cw, &ch);
        gr_view_save();
        gr_set_clip(0, 0, Gr_head_target_size, Gr_head_target_size, false);
        calls.draw_head(persona);
        d3d8_device_set_render_target(device, target, depth);
        gr_set_clip(cx, cy, cw, ch, false);
        gr_view_restore();
        Gr_head_rendered = 1;
    }
    if (target)
        d3d8_surface_release(target);
    if (depth)
        d3d8_surface_release(depth);
    if (level)
        d3d8_surface_release(level);
}
