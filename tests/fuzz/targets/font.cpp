// Font files (.kf) through the font loader, then measured and laid out.
#include "tests/fuzz/fuzz_target.h"

#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "tools/kit/font_writer.h"

namespace {

// Gives the loader a fresh bitmap manager and a 640 by 480 screen, then measures text only if the
// font was accepted. The string mixes a line break, bytes above ASCII and the pair AV; after it
// every byte value is measured with V following, including characters the font lacks. Fonts are
// released before the bitmap manager shuts down, and again at the end.
void one(const uint8_t* data, size_t size)
{
    gr_release_fonts();
    bm_shutdown();
    fuzz_reset_files();
    gr_screen = gr_screen_record{};
    gr_screen.width = 640;
    gr_screen.height = 480;
    gr_screen.clip_w = 640;
    gr_screen.clip_h = 480;
    gr_set_2d_area(640, 480);
    fuzz_put_file("fuzz.kf", data, size);
    int32_t font = gr_load_font("fuzz.kf", -1);
    if (font >= 0) {
        gr_set_font(font);
        int32_t w = 0, h = 0;
        gr_get_string_size(&w, &h, "Zq \xAE \xFF~\n AV", -1, font);
        for (int c = 0; c < 256; ++c) {
            int32_t pixel_width = 0, advance = 0;
            gr_char_metrics(static_cast<uint8_t>(c), 'V', &pixel_width, &advance);
        }
    }
    gr_release_fonts();
}

kit_font small_font(int32_t format, int32_t version)
{
    kit_font f;
    f.format = format;
    f.version = version;
    f.first_char = 'A';
    f.line_height = 6;
    // Glyph 2, for example, advances 7, is 5 wide and holds 5 * 6 = 30 pixels of value 8.
    for (int i = 0; i < 4; ++i) {
        kit_font_glyph g;
        g.advance = 5 + i;
        g.width = 3 + i;
        g.pixels.assign(static_cast<size_t>(g.width) * 6, static_cast<uint8_t>(i * 4));
        f.glyphs.push_back(g);
    }
    f.kerning = {{'A', 'B', -1}, {'B', 'A', 2}, {'C', 'D', -2}};
    if (format == -16) {
        f.palette.assign(1024, 0);
        // The cast keeps the low byte, so the pattern repeats every 256 entries: entry 300 holds
        // 44.
        for (int i = 0; i < 1024; ++i)
            f.palette[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    }
    return f;
}

void seeds(fuzz_corpus* out)
{
    out->push_back({"grey.kf", kit_font_bytes(small_font(15, 1))});
    out->push_back({"paletted.kf", kit_font_bytes(small_font(-16, 1))});
    out->push_back({"old.kf", kit_font_bytes(small_font(15, 0))});
    out->push_back({"smallfont.kf", fuzz_demo_file("smallfont.kf")});
}

} // namespace

FUZZ_TARGET(font, nullptr, seeds, one, "Font file %s is damaged: %s", "Font file %s has version %d (at most 1 is read)",
            "Font %s needs more than %d texture pages", "Pool exceeded: %s");
