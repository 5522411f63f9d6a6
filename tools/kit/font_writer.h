// Font files (.kf) as the font loader reads them (version 1; format 15 grey levels 0..14, or
// -16 with a palette), and a rasteriser that draws the glyphs of a TrueType font through
// FreeType for byte codes taken as Latin-1, so that "®" (0xAE) prints as the game expects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct kit_font_glyph {
    int32_t advance = 0;
    int32_t width = 0;           // pixel width (< 256)
    std::vector<uint8_t> pixels; // line height rows of width bytes
};

struct kit_kerning {
    int32_t first, second;       // character codes
    int32_t adjust;
};

struct kit_font {
    int32_t id = 1;
    int32_t version = 1;
    int32_t format = 15;
    int32_t first_char = 32;
    int32_t missing_advance = 4;
    int32_t line_height = 0;
    std::vector<kit_font_glyph> glyphs;  // for first_char, first_char + 1, ...
    std::vector<kit_kerning> kerning;
    std::vector<uint8_t> palette;        // format -16: 256 x r, g, b, a
};

// The file's bytes: pairs sorted by glyph indices and each glyph's first pair filled in.
std::vector<uint8_t> kit_font_bytes(const kit_font& font);

// Glyphs for codes first..last from a TrueType file at pixel_height (line height = ascent +
// descent), grey levels 0..14; kerning pairs among pair_chars when the font has them.
bool kit_font_rasterise(const std::string& ttf_path, int pixel_height, int first, int last,
                        const std::string& pair_chars, kit_font* out, std::string* error);

// Width in pixels of a line of text (Latin-1 codes) in the font.
int kit_text_width(const kit_font& font, const char* text);
// Paints a line of text into an RGBA picture (w x h), its top-left at (x, y), in the colour
// r, g, b blended by the glyphs' grey levels; what falls outside the picture is dropped.
void kit_text_paint(const kit_font& font, const char* text, uint8_t* rgba, int w, int h, int x, int y, uint8_t r,
                    uint8_t g, uint8_t b);

// The free system font the demo draws its text with.
extern const char* const KIT_FONT_PATH;
