// Fonts and text: up to 12 bitmap fonts read from ".kf" files, their glyphs packed into 8-bit
// paletted texture pages; measuring, printing (a line centred when x is 0x8000, the 512 x 448
// virtual screen when scale is set), centring and word wrap. The HUD and interface fonts are
// authored for 1600 x 1200 and scaled at use. Main thread only.
#pragma once

#include "core/matrix.h"
#include "core/vector.h"
#include "graphics/gr_mode.h"

#include <cstdint>

constexpr int32_t GR_FONT_SLOTS = 12;
constexpr int32_t GR_FONT_MAX_GLYPHS = 225;
constexpr int32_t GR_FONT_MAX_KERNING = 64;
constexpr int32_t GR_FONT_MAX_PAGES = 6;
constexpr int32_t GR_FONT_FORMAT_GREY = 15;
constexpr int32_t GR_FONT_FORMAT_PALETTED = -16;

struct gr_kerning_pair {
    uint8_t first, second;  // glyph indices
    int8_t adjust;
};

struct gr_glyph {
    int32_t advance;
    int32_t pixel_width;
    int32_t data_offset;
    int16_t first_pair;     // -1 none
    int16_t unused;
};

struct gr_font {
    char name[64];
    int32_t id;             // nonzero while the slot is in use
    int32_t format;
    int32_t glyph_count;
    int32_t first_char;
    int32_t missing_advance;
    int32_t line_height;
    int32_t second_height;
    int32_t kerning_count;
    gr_kerning_pair pairs[GR_FONT_MAX_KERNING];
    gr_glyph glyphs[GR_FONT_MAX_GLYPHS];
    int32_t page_count;
    int32_t page_bitmaps[GR_FONT_MAX_PAGES];
    int32_t page_width, page_height;
    int32_t glyph_x[GR_FONT_MAX_GLYPHS];
    int32_t glyph_y[GR_FONT_MAX_GLYPHS];
    int32_t glyph_page[GR_FONT_MAX_GLYPHS];
    uint8_t* page_block;    // the pages' pixels and palettes
};

struct gr_text_pos {
    int32_t x, y;
};

extern gr_font Gr_fonts[GR_FONT_SLOTS];
extern int32_t Gr_font_count;
// Slots of the five start-up fonts (-1 until loaded). The first two are the high-resolution
// fonts; loading "hudPC.kf" or "interfacePC.kf" records them.
extern int32_t Gr_font_hud;
extern int32_t Gr_font_interface;
extern int32_t Gr_font_title;
extern int32_t Gr_font_bigtitle;
extern int32_t Gr_font_small;

int32_t gr_load_font(const char* name, int32_t value);
int32_t gr_load_font_file(const char* name);
bool gr_set_font_by_name(const char* name);
// Makes the font current (-1 the default font); the line height.
int32_t gr_set_font(int32_t font);
int32_t gr_set_font_second_height(int32_t font);
// Glyph index of ch in the current font, -1 outside it; kerned against next.
int32_t gr_char_metrics(uint8_t ch, uint8_t next, int32_t* pixel_width, int32_t* advance);
// len -1 measures the whole string.
void gr_get_string_size(int32_t* w, int32_t* h, const char* str, int32_t len, int32_t font);
gr_text_pos gr_string(int32_t x, int32_t y, const char* str, int32_t font, gr_mode mode, bool scale);
gr_text_pos gr_string_continue(const char* str, int32_t font, gr_mode mode);
int32_t gr_string_centre_x(const char* str, bool scale);
int32_t gr_split_string(int32_t* lengths, const char** starts, const char* str, int32_t max_width, int32_t max_lines,
                        char skip_char, int32_t font, bool no_hyphen_break);
void gr_string_3d(const vector3* pos, const matrix3* orient, float scale, const char* str, int32_t font,
                  gr_mode mode);
void gr_release_fonts();
