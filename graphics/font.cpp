// Font slots, the .kf reader and page packer, glyph metrics with kerning, measuring, printing,
// centring and word wrap.

#include "graphics/font.h"

#include "core/cfile.h"
#include "core/fatal_error.h"
#include "core/file_system.h"
#include "core/localize.h"
#include "core/memory.h"
#include "core/platform_hooks.h"
#include "core/stream_reader.h"
#include "graphics/bitmap.h"
#include "graphics/gr_d3d_texture.h"
#include "graphics/gr_screen.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

// Turns font files into glyphs packed on paletted bitmap pages, then measures and draws text from
// them. gr_load_font_file reads a file, parse_font checks and unpacks it, pages_needed settles the
// page size, and a second walk by the same rules copies the pixels and records each glyph's place.
// Measuring and printing select Current_font through gr_set_font, and gr_char_metrics reads
// whatever is current, so a font must be selected first. gr_string leaves its end position in
// Text_cursor for gr_string_continue. A nonzero id marks a slot as in use until gr_release_fonts
// clears it.
gr_font Gr_fonts[GR_FONT_SLOTS];
int32_t Gr_font_count;
// This slot and the interface one are set by file name in gr_load_font_file and are the two that
// is_high_res accepts; their metrics are scaled from a 1600 x 1200 screen.
int32_t Gr_font_hud = -1;
int32_t Gr_font_interface = -1;
int32_t Gr_font_title = -1;
int32_t Gr_font_bigtitle = -1;
int32_t Gr_font_small = -1;

namespace {

// The font chosen last, null when that choice named an empty or invalid slot.
gr_font* Current_font;
// Stands for negative font numbers. The first font gr_load_font loads takes this place until
// gr_set_font_by_name picks another.
gr_font* Default_font;
gr_text_pos Text_cursor;

// Tried in this order, and the first size that holds the whole font on one page is taken, so
// smaller areas come first.
const int32_t PAGE_SIZES[7][2] = {{64, 64}, {64, 128}, {128, 64}, {128, 128}, {256, 128}, {128, 256}, {256, 256}};

// Exchanges bits 3 and 4 of a palette index: 8 becomes 16, 16 becomes 8 and 24 stays 24. Doing it
// twice gives the index back.
int32_t swap_bits_3_4(int32_t j) { return (j & 0xE7) | ((j & 0x08) << 1) | ((j >> 1) & 0x08); }

bool is_high_res(const gr_font* f)
{
    if (!f)
        return false;
    int32_t slot = static_cast<int32_t>(f - Gr_fonts);
    return slot == Gr_font_hud || slot == Gr_font_interface;
}

// Null means no usable font: the number is past the table, the slot has id 0, or no default has
// been set yet.
gr_font* font_of(int32_t font)
{
    if (font < 0)
        return Default_font;
    return font < GR_FONT_SLOTS && Gr_fonts[font].id ? &Gr_fonts[font] : nullptr;
}

// Walks the glyph rows on pages of w x h; the pages needed, or -1 when a glyph or a row can
// never fit (pages then unlimited) or more pages than max_pages are needed.
int32_t pages_needed(const gr_font* f, int32_t w, int32_t h, int32_t max_pages)
{
    const int32_t lh = f->line_height;
    if (lh > h)
        return -1;
    int32_t x = 0, y = 0, pages = 1;
    for (int32_t i = 0; i < f->glyph_count; i++) {
        int32_t pw = f->glyphs[i].pixel_width;
        if (pw > w)
            return -1;
        // A glyph that would end exactly at the right edge moves on too: at x 60 on a 64-wide
        // page, a width of 4 wraps. The packing loop in gr_load_font_file must keep the same
        // tests, or glyphs would land beyond the pages allocated from this count.
        if (x + pw >= w) {
            // The next row spans y + lh to y + 2 * lh and must fit whole. With h 64 and lh 20,
            // rows start at 0, 20 and 40; after the row at 40 a new page begins, since 80 is over
            // 64.
            if (h < y + 2 * lh) {
                if (++pages > max_pages)
                    return -1;
                y = 0;
            } else {
                y += lh;
            }
            x = 0;
        }
        x += pw;
    }
    return pages;
}

[[noreturn]] void bad_font(const char* name, const char* why)
{
    fatal_error("Font file %s is damaged: %s", name, why);
}

// Parses the file into slot f; every size is checked against the data before use.
void parse_font(gr_font* f, const char* name, const uint8_t* data, int32_t size, const uint8_t** pixels,
                int32_t* pixel_size, const uint8_t** palette)
{
    stream_reader s;
    stream_init(&s);
    stream_open_memory(&s, data, size, name);
    // Called before each group of reads. The sum is 64-bit, so large declared sizes cannot wrap
    // round and pass.
    auto need = [&](int64_t bytes) {
        if (stream_tell(&s) + bytes > size)
            bad_font(name, "shorter than its declared sizes");
    };
    need(4 * 8);
    f->id = stream_read_int(&s);
    int32_t version = stream_read_int(&s);
    if (version > 1)
        fatal_error("Font file %s has version %d (at most 1 is read)", name, version);
    // Files below version 1 have no format field and count as grey; they carry 8 extra bytes after
    // the kerning count instead, skipped further down.
    f->format = version >= 1 ? stream_read_int(&s) : GR_FONT_FORMAT_GREY;
    need(4 * 5);
    f->glyph_count = stream_read_int(&s);
    f->first_char = stream_read_int(&s);
    f->missing_advance = stream_read_int(&s);
    f->line_height = stream_read_int(&s);
    f->kerning_count = stream_read_int(&s);
    if (version < 1) {
        need(8);
        stream_seek(&s, 8, SEEK_CUR);
    }
    need(4);
    int32_t data_size = stream_read_int(&s);
    // Zero would make the loaded slot look empty to every test of id.
    if (f->id == 0)
        bad_font(name, "id 0");
    if (f->format != GR_FONT_FORMAT_GREY && f->format != GR_FONT_FORMAT_PALETTED)
        bad_font(name, "unknown format");
    if (f->glyph_count < 0 || f->glyph_count > GR_FONT_MAX_GLYPHS)
        bad_font(name, "more than 225 glyphs");
    if (f->kerning_count < 0 || f->kerning_count > GR_FONT_MAX_KERNING)
        bad_font(name, "more than 64 kerning pairs");
    if (f->line_height <= 0 || f->line_height > 256)
        bad_font(name, "line height outside 1..256");
    if (data_size < 0)
        bad_font(name, "negative pixel data size");
    // Advances are summed and scaled in int: keep them where that cannot overflow.
    if (f->missing_advance < -32768 || f->missing_advance > 32767)
        bad_font(name, "advance outside -32768..32767");
    // One check covers everything that follows: 3 bytes per pair, 16 per glyph, the pixels and a
    // 256-entry palette of 4 bytes each. Two pairs, 100 glyphs and 5000 pixel bytes in a grey font
    // need 6606. The loops below can then read without checking again.
    need(3 * static_cast<int64_t>(f->kerning_count) + 16 * static_cast<int64_t>(f->glyph_count) + data_size +
         (f->format == GR_FONT_FORMAT_PALETTED ? 1024 : 0));
    for (int32_t i = 0; i < f->kerning_count; i++) {
        f->pairs[i].first = stream_read_byte(&s);
        f->pairs[i].second = stream_read_byte(&s);
        f->pairs[i].adjust = static_cast<int8_t>(stream_read_byte(&s));
    }
    for (int32_t i = 0; i < f->glyph_count; i++) {
        gr_glyph& g = f->glyphs[i];
        g.advance = stream_read_int(&s);
        g.pixel_width = stream_read_int(&s);
        g.data_offset = stream_read_int(&s);
        g.first_pair = stream_read_short(&s);
        g.unused = stream_read_short(&s);
        // A glyph of 256 or more would be placed wider than any page.
        if (g.pixel_width < 0 || g.pixel_width >= 256)
            bad_font(name, "glyph wider than 255 pixels");
        if (g.advance < -32768 || g.advance > 32767)
            bad_font(name, "advance outside -32768..32767");
        if (g.data_offset < 0 ||
            static_cast<int64_t>(g.data_offset) + static_cast<int64_t>(g.pixel_width) * f->line_height > data_size)
            bad_font(name, "glyph pixels outside the pixel data");
        // -1 marks a glyph with no kerning pairs.
        if (g.first_pair < -1 || g.first_pair >= f->kerning_count)
            bad_font(name, "kerning pair index outside the pairs");
    }
    *pixels = data + stream_tell(&s);
    *pixel_size = data_size;
    *palette = f->format == GR_FONT_FORMAT_PALETTED ? *pixels + data_size : nullptr;
    stream_close(&s);
}

// Entry j of the page palette comes from entry k of the file's, with bits 3 and 4 exchanged. Alpha
// is brought from 0..255 to 0..128, so 255 becomes 128. Grey fonts are white throughout and vary
// in alpha alone, which needs no file palette; file_palette is null for them.
uint32_t palette_entry(const gr_font* f, const uint8_t* file_palette, int32_t j)
{
    int32_t k = swap_bits_3_4(j);
    if (f->format == GR_FONT_FORMAT_GREY)
        return static_cast<uint32_t>(k * 128 / 255) << 24 | 0x00FFFFFFu;
    const uint8_t* e = file_palette + 4 * k;
    return static_cast<uint32_t>(e[3] * 128 / 255) << 24 | static_cast<uint32_t>(e[0]) << 16 |
           static_cast<uint32_t>(e[1]) << 8 | e[2];
}

int32_t scaled_w(int32_t v) { return v * Gr_2d_area_w / GR_VIRTUAL_WIDTH; }
int32_t scaled_h(int32_t v) { return v * Gr_2d_area_h / GR_VIRTUAL_HEIGHT; }

// Sum of advances up to a newline or the end (len < 0: no limit).
int32_t line_advance(const char* str, int32_t len)
{
    int32_t s = 0;
    for (int32_t i = 0; str[i] && str[i] != '\n' && (len < 0 || i < len); i++) {
        uint8_t c = static_cast<uint8_t>(str[i]);
        if (c < 32)
            continue;
        int32_t pw = 0, adv = 0;
        // At the length limit 0 is passed as the next character, so no kerning is applied against
        // a character outside the measured part.
        gr_char_metrics(c, static_cast<uint8_t>(len < 0 || i + 1 < len ? str[i + 1] : 0), &pw, &adv);
        s += adv;
    }
    return s;
}

}  // namespace

// Returns the slot. A name already loaded, ignoring case, gives its slot again. A null name, a
// missing file or a short read gives 0, so the caller has to look at that slot's id to know
// whether a font is there.
int32_t gr_load_font_file(const char* name)
{
    if (!name)
        return 0;
    for (int32_t i = 0; i < Gr_font_count; i++)
        if (Gr_fonts[i].id && strcasecmp(Gr_fonts[i].name, name) == 0)
            return i;
    int32_t index = Gr_font_count;
    if (index >= GR_FONT_SLOTS)
        fatal_error("Too many fonts (at most %d): %s", GR_FONT_SLOTS, name);

    cfile file;
    file_init(&file);
    if (file_open(&file, name, FILE_READ) < 0) {
        file_destroy(&file);
        fs_report_missing("Font file", name);
        return 0;
    }
    int32_t size = file.size;
    // An empty file allocates nothing and leaves by the same return as a short read.
    uint8_t* data = size > 0 ? static_cast<uint8_t*>(mem_alloc(size, MEM_TYPE_GENERAL)) : nullptr;
    int32_t got = data ? file_read(&file, data, size) : 0;
    file_close(&file);
    file_destroy(&file);
    if (!data || got != size) {
        mem_free(data);
        return 0;
    }

    gr_font* f = &Gr_fonts[index];
    *f = {};
    std::strncpy(f->name, name, sizeof f->name - 1);
    const uint8_t* pixels = nullptr;
    const uint8_t* file_palette = nullptr;
    int32_t pixel_size = 0;
    parse_font(f, name, data, size, &pixels, &pixel_size, &file_palette);
    // Both heights start equal; gr_load_font replaces this one when given a value of 0 or more.
    f->second_height = f->line_height;

    int32_t w = 256, h = 256, pages = -1;
    for (const auto& sz : PAGE_SIZES) {
        if (pages_needed(f, sz[0], sz[1], 1) == 1) {
            w = sz[0];
            h = sz[1];
            pages = 1;
            break;
        }
    }
    // Reached when even a single 256 x 256 page is too small; w and h still hold 256, so each of
    // the several pages has that size.
    if (pages < 0)
        pages = pages_needed(f, 256, 256, GR_FONT_MAX_PAGES);
    if (pages < 0)
        fatal_error("Font %s needs more than %d texture pages", name, GR_FONT_MAX_PAGES);

    // A page is 1024 bytes of palette followed by one byte per pixel, so 64 x 64 takes 5120. One
    // block holds the pages together, and as the code-made bitmaps use this memory rather than a
    // copy, it has to live until gr_release_fonts detaches them.
    const int32_t share = w * h + 1024;
    f->page_block = static_cast<uint8_t*>(mem_alloc(share * pages, MEM_TYPE_GENERAL));
    std::memset(f->page_block, 0, static_cast<size_t>(share) * pages);
    f->page_count = pages;
    f->page_width = w;
    f->page_height = h;
    uint8_t* page_pixels[GR_FONT_MAX_PAGES] = {};
    for (int32_t p = 0; p < pages; p++) {
        uint8_t* block = f->page_block + static_cast<ptrdiff_t>(share) * p;
        f->page_bitmaps[p] = bm_create_user_paletted(w, h, block);
        uint8_t* px = nullptr;
        uint8_t* pal = nullptr;
        // Without a usable bitmap the same layout is addressed directly in the block, so the
        // packing loop below always has somewhere to write.
        if (f->page_bitmaps[p] < 0 || bm_get_pixels(f->page_bitmaps[p], &px, &pal) != BM_KIND_PALETTED) {
            px = block + 1024;
            pal = block;
        }
        page_pixels[p] = px;
        for (int32_t j = 0; j < 256; j++) {
            uint32_t e = palette_entry(f, file_palette, j);
            std::memcpy(pal + 4 * j, &e, 4);
        }
    }

    const int32_t lh = f->line_height;
    int32_t x = 0, y = 0, page = 0;
    for (int32_t i = 0; i < f->glyph_count; i++) {
        const gr_glyph& g = f->glyphs[i];
        if (x + g.pixel_width >= w) {
            if (h < y + 2 * lh) {
                // No later glyph goes on this page, so its pixels are complete and the texture can
                // be made. The last page gets its texture after the loop.
                if (f->page_bitmaps[page] >= 0)
                    gr_d3d_create_bitmap_texture(f->page_bitmaps[page]);
                page++;
                y = 0;
            } else {
                y += lh;
            }
            x = 0;
        }
        f->glyph_x[i] = x;
        f->glyph_y[i] = y;
        // Holds the bitmap handle, not the page number, so gr_string can pass it straight to the
        // drawing calls.
        f->glyph_page[i] = f->page_bitmaps[page];
        for (int32_t row = 0; row < lh; row++) {
            const uint8_t* src = pixels + g.data_offset + static_cast<ptrdiff_t>(row) * g.pixel_width;
            uint8_t* dst = page_pixels[page] + static_cast<ptrdiff_t>(y + row) * w + x;
            for (int32_t col = 0; col < g.pixel_width; col++) {
                uint8_t v = src[col];
                if (f->format == GR_FONT_FORMAT_GREY)
                    v = static_cast<uint8_t>((v > 14 ? 14 : v) * 255 / 14);
                dst[col] = v;
            }
        }
        x += g.pixel_width;
    }
    if (f->page_bitmaps[page] >= 0)
        gr_d3d_create_bitmap_texture(f->page_bitmaps[page]);
    mem_free(data);

    // Counted only now, with pixels copied and textures made, so the name search above never meets
    // a half-built slot.
    if (index == Gr_font_count)
        Gr_font_count++;
    if (strcasecmp(name, "hudPC.kf") == 0)
        Gr_font_hud = index;
    else if (strcasecmp(name, "interfacePC.kf") == 0)
        Gr_font_interface = index;
    return index;
}

int32_t gr_load_font(const char* name, int32_t value)
{
    int32_t index = gr_load_font_file(name);
    // A failed load comes back as 0, and slot 0 may be empty; then neither the default font nor a
    // height is touched.
    if (index < 0 || index >= GR_FONT_SLOTS || !Gr_fonts[index].id)
        return index;
    if (!Default_font)
        Default_font = &Gr_fonts[index];
    if (value >= 0)
        Gr_fonts[index].second_height = value;
    return index;
}

bool gr_set_font_by_name(const char* name)
{
    int32_t index = gr_load_font(name, -1);
    if (index < 0 || !Gr_fonts[index].id)
        return false;
    // Current_font is left alone; the new default takes effect when a font is next selected by a
    // negative number.
    Default_font = &Gr_fonts[index];
    return true;
}

// Selects the font for the calls that follow and returns its line height in virtual units, or 16
// when there is no such font.
int32_t gr_set_font(int32_t font)
{
    Current_font = font_of(font);
    if (!Current_font)
        return 16;
    bool high = font < 0 ? (Gr_font_hud == 0 || Gr_font_interface == 0) : is_high_res(Current_font);
    // High-resolution heights are given for 1200 screen lines, so they are converted to virtual
    // units here.
    return high ? Current_font->line_height * GR_VIRTUAL_HEIGHT / 1200 : Current_font->line_height;
}

// Also changes Current_font, just as gr_set_font does, but returns the second height unscaled.
int32_t gr_set_font_second_height(int32_t font)
{
    Current_font = font_of(font);
    return Current_font ? Current_font->second_height : 16;
}

// Returns the glyph's index in Current_font, or -1 when it has none. A character outside the font
// still gets missing_advance with a pixel width of 0, so text moves on without drawing; with no
// font selected both values are 0. Either output pointer may be null.
int32_t gr_char_metrics(uint8_t ch, uint8_t next, int32_t* pixel_width, int32_t* advance)
{
    const gr_font* f = Current_font;
    int32_t pw = 0, adv = 0, result = -1;
    if (f) {
        // The first character comes from the file: subtract in 64 bits.
        int64_t i = static_cast<int64_t>(ch) - f->first_char;
        if (i < 0 || i >= f->glyph_count) {
            adv = f->missing_advance;
        } else {
            result = static_cast<int32_t>(i);
            pw = f->glyphs[i].pixel_width;
            adv = f->glyphs[i].advance;
            int64_t j = static_cast<int64_t>(next) - f->first_char;
            int32_t k = f->glyphs[i].first_pair;
            if (k >= 0 && next != 0 && next != '\n' && j >= 0 && j < f->glyph_count) {
                // Pairs hold glyph indices, not character codes: with first_char 32, "AV" is
                // looked up as 33 and 54. The scan starts at the glyph's first pair and stops at
                // the first second index not below the wanted one, so pairs of one glyph must lie
                // together in rising order, or a match is missed.
                while (k < f->kerning_count && f->pairs[k].first == i && f->pairs[k].second < j)
                    k++;
                if (k < f->kerning_count && f->pairs[k].first == i && f->pairs[k].second == j)
                    adv += f->pairs[k].adjust;
            }
            if (is_high_res(f))
                adv = gr_screen.width * (adv - (ch == ' ' ? 3 : 0) - 2) / 1600;
        }
    }
    if (pixel_width)
        *pixel_width = pw;
    if (advance)
        *advance = adv;
    return result;
}

void gr_get_string_size(int32_t* w, int32_t* h, const char* str, int32_t len, int32_t font)
{
    int32_t width = 0, height = 0;
    // Selects the font even when str is null, so measuring changes Current_font for whatever runs
    // next.
    int32_t lh = gr_set_font(font);
    if (str) {
        int32_t lines = 1, line = 0;
        for (int32_t i = 0; str[i] && (len < 0 || i < len); i++) {
            uint8_t c = static_cast<uint8_t>(str[i]);
            if (c == '\n') {
                width = line > width ? line : width;
                line = 0;
                // A newline that ends the text adds no line: "a\n" counts one and "a\nb" two. An
                // empty string still has the height of one line.
                bool more = str[i + 1] && (len < 0 || i + 1 < len);
                if (more)
                    lines++;
                continue;
            }
            if (c < 32)
                continue;
            int32_t adv = 0;
            gr_char_metrics(c, static_cast<uint8_t>(len < 0 || i + 1 < len ? str[i + 1] : 0), nullptr, &adv);
            line += adv;
        }
        width = line > width ? line : width;
        height = lh * lines;
        // High-resolution widths were summed in pixels; the caller gets virtual units for either
        // kind of font.
        if (is_high_res(Current_font) && Gr_2d_area_w > 0)
            width = width * GR_VIRTUAL_WIDTH / Gr_2d_area_w;
    }
    if (w)
        *w = width;
    if (h)
        *h = height;
}

int32_t gr_string_centre_x(const char* str, bool scale)
{
    if (!str)
        return 0;
    // Measures with the font already selected and stops at the first newline, so gr_string calls
    // this again for each line.
    int32_t s = line_advance(str, -1);
    if (!scale)
        return (gr_screen.clip_w - s) / 2;
    if (is_high_res(Current_font) && Gr_2d_area_w > 0)
        s = s * GR_VIRTUAL_WIDTH / Gr_2d_area_w;
    // The middle is found in screen pixels, less the 2D area's left edge when the clip window
    // starts at 0, and converted to virtual units before half the text width comes off.
    int32_t c = gr_screen.clip_w / 2 - (gr_screen.clip_x == 0 ? Gr_2d_area_x : 0);
    return Gr_2d_area_w > 0 ? c * GR_VIRTUAL_WIDTH / Gr_2d_area_w - s / 2 : 0;
}

gr_text_pos gr_string(int32_t x, int32_t y, const char* str, int32_t font, gr_mode mode, bool scale)
{
    // The cursor is returned unchanged, so a following gr_string_continue still goes on from the
    // earlier text.
    if (!str)
        return Text_cursor;
    // A negative number means slot 0 here, while gr_set_font itself would take Default_font.
    int32_t lh = gr_set_font(font < 0 ? 0 : font);
    const gr_font* f = Current_font;
    if (!f)
        return Text_cursor;
    const bool high = is_high_res(f);
    const bool centred = x == GR_CENTRE_X;
    // A high-resolution font places its glyphs in pixels.
    const bool pixels = high && scale;
    auto line_x = [&](const char* line) {
        int32_t cx = gr_string_centre_x(line, scale);
        if (pixels)
            gr_scale_coords(&cx, nullptr, nullptr, nullptr, true);
        return cx;
    };
    // A centred x is a marker rather than a coordinate and must not be scaled; line_x works out
    // and scales the real one.
    if (pixels)
        gr_scale_coords(centred ? nullptr : &x, &y, nullptr, nullptr, true);
    // Taken after scaling, so later lines return to the same column in the units the loop uses.
    const int32_t start_x = x;
    if (centred)
        x = line_x(str);
    // The step must match the units of y: virtual for ordinary scaled text, screen pixels for
    // high-resolution or unscaled text.
    int32_t step_y = lh;
    if (high)
        step_y = gr_screen.height * f->line_height / 1200;
    else if (!scale)
        step_y = scaled_h(lh);
    for (const char* p = str; *p; p++) {
        uint8_t c = static_cast<uint8_t>(*p);
        if (c == '\n') {
            y += step_y;
            x = centred ? line_x(p + 1) : start_x;
            continue;
        }
        if (c < 32)
            continue;
        int32_t pw = 0, adv = 0;
        int32_t g = gr_char_metrics(c, static_cast<uint8_t>(p[1]), &pw, &adv);
        // Characters with no glyph, or with one of zero width, draw nothing but still move x
        // below.
        if (g >= 0 && pw > 0) {
            int32_t page = f->glyph_page[g], gx = f->glyph_x[g], gy = f->glyph_y[g];
            // High-resolution glyphs are sized as a share of 1600 x 1200, so 20 pixels in the font
            // cover 10 on an 800-wide screen. Ordinary text passes virtual units to the scaling
            // call, or is converted to pixels here when scale is false.
            if (high)
                gr_bitmap_ex(page, x, y, gr_screen.width * pw / 1600, gr_screen.height * f->line_height / 1200, gx,
                             gy, pw, f->line_height, false, false, mode, false);
            else if (scale)
                gr_bitmap_scaled_clipped(page, x, y, pw, f->line_height, gx, gy, mode, true);
            else
                gr_bitmap_ex(page, x, y, scaled_w(pw), scaled_h(f->line_height), gx, gy, pw, f->line_height, false,
                             false, mode, false);
        }
        // High-resolution advances are already pixels and scaled text stays in virtual units;
        // ordinary unscaled text is the one case left to convert.
        x += (!high && !scale) ? scaled_w(adv) : adv;
    }
    Text_cursor = {x, y};
    return Text_cursor;
}

gr_text_pos gr_string_continue(const char* str, int32_t font, gr_mode mode)
{
    return gr_string(Text_cursor.x, Text_cursor.y, str, font, mode, true);
}

// Greedy wrapping: characters are added one at a time, the line so far is measured again, and when
// it gets too wide it is cut at the last break seen. starts receives pointers into str and lengths
// the counts, so str must outlive them and both arrays need room for max_lines. Text beyond
// max_lines is left out of the result. Measuring also selects the font.
int32_t gr_split_string(int32_t* lengths, const char** starts, const char* str, int32_t max_width, int32_t max_lines,
                        char skip_char, int32_t font, bool no_hyphen_break)
{
    if (!str || max_lines <= 0)
        return 0;
    const bool french = lang_current() == LANG_FRENCH;
    auto plain_ws = [](char c) { return c == ' ' || c == '\t'; };
    auto breakable_ws = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    // French sets a space before these marks; it belongs to the text.
    auto kept_space = [&](const char* p) {
        return french && plain_ws(*p) && (p[1] == ':' || p[1] == ';' || p[1] == '?' || p[1] == '!');
    };
    const char* d = str;
    // Newlines are dropped only here, before the first line; later blank lines come out as lines
    // of length 0.
    while (plain_ws(*d) || *d == '\n')
        d++;
    int32_t count = 0;
    const char* line = nullptr;
    const char* candidate = nullptr;
    bool candidate_space = false;
    bool skipping = false;
    char text[512];
    int32_t text_len = 0;
    auto close_line = [&](const char* end) {
        lengths[count] = static_cast<int32_t>(end - line);
        starts[count] = line;
        count++;
        line = nullptr;
    };
    while (*d && count < max_lines) {
        if (!line) {
            if (plain_ws(*d) && !kept_space(d)) {
                d++;
                continue;
            }
            line = d;
            candidate = nullptr;
            skipping = false;
            text_len = 0;
        }
        char c = *d;
        if (c == '\n') {
            close_line(d);
            d++;
            continue;
        }
        // From skip_char up to the next white space, characters stay in the line but add no width.
        // A skip_char of 0 turns this off.
        if (c == skip_char && c)
            skipping = true;
        else if (skipping && breakable_ws(c))
            skipping = false;
        // The break falls after the hyphen, which stays on the upper line, and no character is
        // swallowed.
        if (d > line && d[-1] == '-' && !no_hyphen_break) {
            candidate = d;
            candidate_space = false;
        }
        // Only the first blank of a run is a break, so the line ends before the run; the other
        // blanks are skipped when the next line starts.
        if (plain_ws(c) && !(d > line && plain_ws(d[-1])) && !kept_space(d)) {
            candidate = d;
            candidate_space = true;
        }
        if (!skipping && text_len < 511) {
            text[text_len++] = c;
            text[text_len] = 0;
            int32_t w = 0;
            gr_get_string_size(&w, nullptr, text, -1, font);
            // A line must stay narrower than max_width; reaching it exactly already wraps.
            if (w >= max_width) {
                if (candidate && candidate > line) {
                    const char* end = candidate;
                    close_line(end);
                    // Goes back to the break and past its space, so the rest is measured afresh.
                    // If "red cat" overflows at the "a", the line is "red" with length 3 and
                    // scanning resumes at the "c".
                    d = candidate_space ? end + 1 : end;
                } else if (d > line) {
                    // A word with no break in it is cut before the character that overflowed,
                    // which then opens the next line. d does not move, so that character is
                    // measured again there.
                    close_line(d);
                    line = d;
                    candidate = nullptr;
                    skipping = false;
                    text_len = 0;
                } else {
                    // One character wider than the line still takes a line of its own.
                    d++;
                    close_line(d);
                }
                continue;
            }
        }
        d++;
    }
    // The count is tested as well because cutting a word opens a new line at once, even when the
    // one just closed was the last allowed.
    if (line && count < max_lines)
        close_line(d);
    return count;
}

void gr_string_3d(const vector3* pos, const matrix3* orient, float, const char* str, int32_t font, gr_mode)
{
    if (!str || !pos || !orient)
        return;
    gr_set_font(font);
    if (!Current_font)
        return;
    // Each glyph's quad would go to the platform's 3D text hook, which draws nothing here.
    for (const char* p = str; *p; p++) {
        uint8_t c = static_cast<uint8_t>(*p);
        if (c != '\n' && gr_char_metrics(c, static_cast<uint8_t>(p[1]), nullptr, nullptr) >= 0)
            platform_stub_b();
    }
}

void gr_release_fonts()
{
    for (gr_font& f : Gr_fonts) {
        if (!f.id)
            continue;
        for (int32_t p = 0; p < f.page_count; p++) {
            if (f.page_bitmaps[p] < 0)
                continue;
            // The slot is given back, so its texture must not outlive it.
            gr_d3d_release_bitmap_texture(f.page_bitmaps[p], true);
            // The bitmaps are detached before page_block is freed below, since it holds their
            // pixels.
            bm_detach_user(f.page_bitmaps[p]);
        }
        mem_free(f.page_block);
        f.page_block = nullptr;
        f.name[0] = 0;
        f.id = 0;
    }
    // Loading starts again from slot 0. The pointers and named slots are reset too, as they would
    // otherwise refer to emptied slots.
    Gr_font_count = 0;
    Current_font = Default_font = nullptr;
    Gr_font_hud = Gr_font_interface = Gr_font_title = Gr_font_bigtitle = Gr_font_small = -1;
}
