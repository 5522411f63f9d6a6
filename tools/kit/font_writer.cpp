// Font file writer and FreeType rasteriser.
#include "tools/kit/font_writer.h"

#include "tools/kit/byte_writer.h"

#include <algorithm>
#include <ft2build.h>
#include FT_FREETYPE_H

const char* const KIT_FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Writes the header integers, kerning pairs, one record per glyph, the pixel rows and, for format
// -16, the palette. Sizes and offsets go out before the pixels they describe, so the loops must
// keep the same glyph order and the same width times line height sum.
std::vector<uint8_t> kit_font_bytes(const kit_font& font)
{
    struct pair {
        int first, second, adjust;
    };
    std::vector<pair> pairs;
    // Pairs are stored by glyph index, not character code: with first_char 32, "A" (65) becomes
    // 33. Each index is later cut to one byte, so codes must lie within first_char to first_char +
    // 255.
    for (const kit_kerning& k : font.kerning)
        pairs.push_back({k.first - font.first_char, k.second - font.first_char, k.adjust});
    // The order puts a glyph's pairs side by side, so one start index per glyph is enough to find
    // them.
    std::sort(pairs.begin(), pairs.end(),
              [](const pair& a, const pair& b) { return a.first != b.first ? a.first < b.first : a.second < b.second; });
    kit_bytes b;
    kit_put_i32(&b, font.id);
    kit_put_i32(&b, font.version);
    if (font.version >= 1)
        kit_put_i32(&b, font.format);
    kit_put_i32(&b, static_cast<int32_t>(font.glyphs.size()));
    kit_put_i32(&b, font.first_char);
    kit_put_i32(&b, font.missing_advance);
    kit_put_i32(&b, font.line_height);
    kit_put_i32(&b, static_cast<int32_t>(pairs.size()));
    // Below version 1 the format field is absent and two zeros follow the pair count, so that
    // header has ten integers instead of nine.
    if (font.version < 1) {
        kit_put_i32(&b, 0);
        kit_put_i32(&b, 0);
    }
    int32_t data_size = 0;
    for (const kit_font_glyph& g : font.glyphs)
        data_size += g.width * font.line_height;
    kit_put_i32(&b, data_size);
    for (const pair& p : pairs) {
        kit_put_u8(&b, static_cast<uint8_t>(p.first));
        kit_put_u8(&b, static_cast<uint8_t>(p.second));
        // The adjustment is kept as a signed byte, so -2 is written as 0xFE; it must fit
        // -128..127.
        kit_put_u8(&b, static_cast<uint8_t>(static_cast<int8_t>(p.adjust)));
    }
    int32_t offset = 0;
    for (size_t i = 0; i < font.glyphs.size(); i++) {
        const kit_font_glyph& g = font.glyphs[i];
        // -1 marks a glyph that starts no pair.
        int16_t first_pair = -1;
        for (size_t k = 0; k < pairs.size(); k++)
            if (pairs[k].first == static_cast<int>(i)) {
                first_pair = static_cast<int16_t>(k);
                break;
            }
        kit_put_i32(&b, g.advance);
        kit_put_i32(&b, g.width);
        // Counted from the start of the pixel data, not of the file: at line height 20, a first
        // glyph 8 wide puts the second at 160.
        kit_put_i32(&b, offset);
        kit_put_i16(&b, first_pair);
        kit_put_i16(&b, 0);
        offset += g.width * font.line_height;
    }
    for (const kit_font_glyph& g : font.glyphs) {
        std::vector<uint8_t> px = g.pixels;
        // Pads or cuts a copy to the size already announced in data_size; an empty glyph picture
        // becomes blank rows.
        px.resize(static_cast<size_t>(g.width) * font.line_height, 0);
        kit_put_raw(&b, px.data(), px.size());
    }
    if (font.format == -16) {
        std::vector<uint8_t> pal = font.palette;
        pal.resize(1024, 0);
        kit_put_raw(&b, pal.data(), pal.size());
    }
    return b.data;
}

// Renders each code into a local font and moves it to *out only at the end, so a false return
// leaves *out untouched. error may be null.
bool kit_font_rasterise(const std::string& ttf_path, int pixel_height, int first, int last,
                        const std::string& pair_chars, kit_font* out, std::string* error)
{
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) {
        if (error)
            *error = "FreeType does not start";
        return false;
    }
    FT_Face face;
    if (FT_New_Face(lib, ttf_path.c_str(), 0, &face)) {
        FT_Done_FreeType(lib);
        if (error)
            *error = "cannot open " + ttf_path;
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_height));
    // FreeType's metrics are in 1/64 pixel, hence the shift. The descender is negative below the
    // baseline, so it is negated first: -320 gives 5.
    int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
    int descent = static_cast<int>(-face->size->metrics.descender >> 6);
    kit_font font;
    font.first_char = first;
    font.line_height = ascent + descent;
    font.missing_advance = pixel_height / 3;
    for (int code = first; code <= last; code++) {
        kit_font_glyph g;
        // C1 control codes draw nothing but keep their place.
        bool printable = !(code >= 0x7F && code < 0xA0);
        // A code that fails to load takes the same path as a control code: an empty glyph is still
        // pushed, because glyphs are found by code minus first_char.
        if (printable && FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER) == 0) {
            FT_GlyphSlot slot = face->glyph;
            int adv = static_cast<int>(slot->advance.x >> 6);
            // A glyph reaching left of its origin is moved right to column 0. The cell then covers
            // both the advance and the ink, up to the 255 pixel limit.
            int left = slot->bitmap_left < 0 ? 0 : slot->bitmap_left;
            int w = std::max(adv, left + static_cast<int>(slot->bitmap.width));
            w = std::min(w, 255);
            g.advance = adv;
            g.width = w;
            g.pixels.assign(static_cast<size_t>(w) * font.line_height, 0);
            for (unsigned r = 0; r < slot->bitmap.rows; r++) {
                // bitmap_top is the height of the top row above the baseline, and the baseline
                // lies ascent rows down the cell.
                int y = ascent - slot->bitmap_top + static_cast<int>(r);
                if (y < 0 || y >= font.line_height)
                    continue;
                for (unsigned c = 0; c < slot->bitmap.width; c++) {
                    int x = left + static_cast<int>(c);
                    if (x >= w)
                        continue;
                    uint8_t v = slot->bitmap.buffer[r * static_cast<unsigned>(slot->bitmap.pitch) + c];
                    // Rounds 0..255 coverage to 0..14: 255 gives 14, 128 gives 7, 9 gives 0.
                    g.pixels[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((v * 14 + 127) / 255);
                }
            }
        } else {
            g.advance = font.missing_advance;
            g.width = 0;
        }
        font.glyphs.push_back(std::move(g));
    }
    if (FT_HAS_KERNING(face)) {
        for (unsigned char a : pair_chars)
            for (unsigned char c : pair_chars) {
                FT_Vector k;
                FT_Get_Kerning(face, FT_Get_Char_Index(face, a), FT_Get_Char_Index(face, c), FT_KERNING_DEFAULT, &k);
                int adjust = static_cast<int>(k.x >> 6);
                // Keeps the first 64 nonzero pairs whose codes both have a glyph; later ones are
                // dropped.
                if (adjust != 0 && font.kerning.size() < 64 && a >= first && a <= last && c >= first && c <= last)
                    font.kerning.push_back({a, c, adjust});
            }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    *out = std::move(font);
    return true;
}

namespace {
const kit_font_glyph* glyph_of(const kit_font& font, unsigned char code)
{
    int index = code - font.first_char;
    return index >= 0 && index < static_cast<int>(font.glyphs.size()) ? &font.glyphs[static_cast<size_t>(index)]
                                                                       : nullptr;
}
}  // namespace

// Adds up advances only; kerning is not applied, which matches kit_text_paint.
int kit_text_width(const kit_font& font, const char* text)
{
    int width = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; c++) {
        const kit_font_glyph* g = glyph_of(font, *c);
        width += g ? g->advance : font.missing_advance;
    }
    return width;
}

// Reads glyph pixels directly as levels 0..14, so each glyph must hold its full width times line
// height bytes.
void kit_text_paint(const kit_font& font, const char* text, uint8_t* rgba, int w, int h, int x, int y, uint8_t r,
                    uint8_t g, uint8_t b)
{
    const uint8_t colour[3] = {r, g, b};
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; c++) {
        const kit_font_glyph* glyph = glyph_of(font, *c);
        if (!glyph) {
            x += font.missing_advance;
            continue;
        }
        for (int row = 0; row < font.line_height; row++)
            for (int col = 0; col < glyph->width; col++) {
                int px = x + col, py = y + row;
                int level = glyph->pixels[static_cast<size_t>(row) * glyph->width + col];
                if (level == 0 || px < 0 || py < 0 || px >= w || py >= h)
                    continue;
                // Level 14 replaces the colour, level 7 mixes halves: 200 over 0 gives 100. The
                // alpha byte stays as it was.
                uint8_t* p = rgba + (static_cast<size_t>(py) * w + px) * 4;
                for (int k = 0; k < 3; k++)
                    p[k] = static_cast<uint8_t>((p[k] * (14 - level) + colour[k] * level) / 14);
            }
        x += glyph->advance;
    }
}
