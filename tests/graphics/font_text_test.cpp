// Fonts without a device: the page packing rule, kerning, the high-resolution advance,
// measuring, word wrap in English and French, and font files refused for their limits.
#include "tests/graphics/bitmap_test_support.h"

#include "core/fatal_error.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "tools/kit/font_writer.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Glyphs for ' '..'~', each advance 6 and width 5 unless given, line height 8.
kit_font fixed_font(int line_height = 8)
{
    kit_font f;
    // A glyph's index is its code minus this value, so glyphs[0] is the space and 'A' (65) is
    // glyphs[33].
    f.first_char = 32;
    f.line_height = line_height;
    // Unlike the ordinary advance of 6, so a test can tell a code with no glyph from one that has
    // one.
    f.missing_advance = 3;
    for (int c = 32; c <= 126; c++) {
        kit_font_glyph g;
        g.advance = 6;
        g.width = 5;
        // One byte per pixel, row by row, with 14 as the brightest level. The count must follow
        // width times line height, so a test that changes a width refills the pixels too.
        g.pixels.assign(static_cast<size_t>(g.width) * line_height, 14);
        f.glyphs.push_back(g);
    }
    return f;
}

// The screen record is filled in by hand because measuring and wrapping read its sizes but need no
// device. The base SetUp runs first and the base TearDown last, so the scratch folder and font
// table outlive everything done here.
struct font_fixture : bm_fixture {
    void SetUp() override
    {
        bm_fixture::SetUp();
        gr_screen = gr_screen_record{};
        gr_screen.width = 640;
        gr_screen.height = 480;
        gr_screen.clip_w = 640;
        gr_screen.clip_h = 480;
        gr_set_2d_area(640, 480);
    }
    void TearDown() override
    {
        gr_screen = gr_screen_record{};
        bm_fixture::TearDown();
    }
    // Loading goes through the file index, so the name must be new to the test: a name already
    // loaded gives back its old slot without reading the new bytes.
    int32_t load(const std::string& name, const kit_font& f)
    {
        add(name, kit_font_bytes(f));
        return gr_load_font(name.c_str(), -1);
    }
    // Measures with the current font, so gr_set_font comes first. A next of 0 means no following
    // character. The casts keep codes above 127 from turning negative.
    static int32_t advance(char ch, char next)
    {
        int32_t adv = 0;
        gr_char_metrics(static_cast<uint8_t>(ch), static_cast<uint8_t>(next), nullptr, &adv);
        return adv;
    }
};

// Glyph 1 moves down to y 8, one line height, and glyph 2 follows it at x 34, because 34 + 20 = 54
// is still below 64.
TEST_F(font_fixture, AGlyphFillingTheRestOfTheRowStartsANewRow)
{
    kit_font f = fixed_font();
    f.glyphs[0].width = 30;
    f.glyphs[1].width = 34;  // 30 + 34 = 64: not within a 64-wide row
    f.glyphs[2].width = 20;
    for (int i = 0; i < 3; i++)
        f.glyphs[i].pixels.assign(static_cast<size_t>(f.glyphs[i].width) * 8, 3);
    f.glyphs.resize(3);
    int32_t slot = load("rows.kf", f);
    const gr_font& font = Gr_fonts[slot];
    EXPECT_EQ(font.page_width, 64);
    EXPECT_EQ(font.page_height, 64);
    EXPECT_EQ(font.glyph_x[1], 0);
    EXPECT_EQ(font.glyph_y[1], 8);
    EXPECT_EQ(font.glyph_x[2], 34);
    EXPECT_EQ(font.glyph_y[2], 8);
    EXPECT_EQ(font.line_height, 8);
    EXPECT_EQ(gr_set_font(slot), 8);
}

TEST_F(font_fixture, GreyLevelsBecomeWhiteWithAlpha)
{
    kit_font f = fixed_font();
    f.glyphs.resize(1);
    f.glyphs[0].pixels.assign(40, 7);
    f.glyphs[0].pixels[0] = 200;  // above 14 counts as 14
    int32_t slot = load("grey.kf", f);
    uint8_t* pixels = nullptr;
    uint8_t* palette = nullptr;
    ASSERT_EQ(bm_get_pixels(Gr_fonts[slot].page_bitmaps[0], &pixels, &palette), BM_KIND_PALETTED);
    // Pixel 0 was 200, clamped to 14, which scales to 255. Its neighbour gives 7 * 255 / 14 = 127,
    // rounded down.
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 7 * 255 / 14);
    uint32_t entry = 0;
    std::memcpy(&entry, palette + 4 * 8, 4);  // index 8 holds level 16 in palette order
    // Palette alpha runs to 128 rather than 255: 16 * 128 / 255 is 8, so the entry reads
    // 0x08FFFFFF. Colour stays white at each level and only alpha varies.
    EXPECT_EQ(entry, (16u * 128 / 255) << 24 | 0x00FFFFFFu);
}

TEST_F(font_fixture, KerningAppliesToItsPairOnly)
{
    kit_font f = fixed_font();
    // 'A' has two pairs, so the lookup has to go on past the first one to find 'X'.
    f.kerning = {{'A', 'V', -2}, {'A', 'X', 1}, {'T', 'o', -1}};
    int32_t slot = load("kern.kf", f);
    gr_set_font(slot);
    EXPECT_EQ(advance('A', 'V'), 4);
    EXPECT_EQ(advance('A', 'X'), 7);
    EXPECT_EQ(advance('A', 'W'), 6) << "no pair: the plain advance";
    EXPECT_EQ(advance('V', 'A'), 6) << "V has no first pair";
    EXPECT_EQ(advance('A', '\n'), 6);
    EXPECT_EQ(advance('A', 0), 6);
    EXPECT_EQ(gr_char_metrics(0x10, 0, nullptr, nullptr), -1);
    EXPECT_EQ(advance(static_cast<char>(0x10), 0), 3) << "outside the range: the missing advance";
    int32_t w = 0;
    gr_get_string_size(&w, nullptr, "AVA", -1, slot);
    // The last 'A' has no follower and keeps its plain 6; only the first 'A', before 'V', is
    // narrowed to 4.
    EXPECT_EQ(w, 4 + 6 + 6);
}

TEST_F(font_fixture, HighResolutionFontsScaleTheirAdvanceToTheScreen)
{
    kit_font f = fixed_font(30);
    f.glyphs[0].advance = 10;  // the space
    int32_t slot = load("hudPC.kf", f);
    EXPECT_EQ(Gr_font_hud, slot);
    gr_set_font(slot);
    EXPECT_EQ(advance(' ', 0), 2) << "640 x (10 - 3 - 2) / 1600";
    // Only the space loses the extra 3. Integer division turns 2560 / 1600 into 1.
    EXPECT_EQ(advance('A', 0), 640 * (6 - 2) / 1600);
    // The height scales by its own ratio: 30 * 448 / 1200 is 11.
    EXPECT_EQ(gr_set_font(slot), 30 * 448 / 1200);
}

TEST_F(font_fixture, MeasuringCountsLinesAndIgnoresATrailingNewline)
{
    int32_t slot = load("m.kf", fixed_font());
    struct {
        const char* text;
        int32_t w, h;
    } cases[] = {{"AB\n", 12, 8}, {"AB\nCD", 12, 16}, {"", 0, 8}, {"ABC\nD\n", 18, 16}};
    // The width is that of the widest line, and an empty string is still one line tall, whereas a
    // null one measures 0 by 0 below.
    for (const auto& c : cases) {
        int32_t w = -1, h = -1;
        gr_get_string_size(&w, &h, c.text, -1, slot);
        EXPECT_EQ(w, c.w) << c.text;
        EXPECT_EQ(h, c.h) << c.text;
    }
    int32_t w = -1, h = -1;
    gr_get_string_size(&w, &h, nullptr, -1, slot);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    gr_get_string_size(&w, &h, "ABCD", 2, slot);
    EXPECT_EQ(w, 12);
    // No font is passed, so the only loaded one measures the 24 pixels. Unscaled text centres on
    // the 640-wide area at 308, scaled text on virtual x 256 at 244.
    EXPECT_EQ(gr_string_centre_x("ABCD", false), (640 - 24) / 2);
    EXPECT_EQ(gr_string_centre_x("ABCD", true), 256 - 12);
}

// The splitter returns pointers into the text with a length for each line, not terminated strings,
// so the lines are copied out by length. The 16 passed as the limit must match both arrays.
std::vector<std::string> split(const char* text, int32_t width, int32_t font, bool no_hyphen = false)
{
    int32_t lengths[16];
    const char* starts[16];
    int32_t n = gr_split_string(lengths, starts, text, width, 16, 0, font, no_hyphen);
    std::vector<std::string> lines;
    for (int32_t i = 0; i < n; i++)
        lines.emplace_back(starts[i], static_cast<size_t>(lengths[i]));
    return lines;
}

TEST_F(font_fixture, WordWrapBreaksAtSpacesHyphensAndInsideOverlongWords)
{
    int32_t slot = load("w.kf", fixed_font());
    using lines = std::vector<std::string>;
    // Each character is 6 wide: 30 takes four characters and a break before the fifth.
    EXPECT_EQ(split("ab cd ef", 30, slot), (lines{"ab", "cd", "ef"}));
    // "ab cd" is exactly 30 wide: it breaks at a width of 30 and fits at 31, since a line must
    // stay below the limit.
    EXPECT_EQ(split("ab cd ef", 31, slot), (lines{"ab cd", "ef"}));
    EXPECT_EQ(split("  abcdefghij", 30, slot), (lines{"abcd", "efgh", "ij"}));
    EXPECT_EQ(split("ab-cdef", 30, slot), (lines{"ab-", "cdef"}));
    // With hyphen breaks off the word counts as overlong and is cut after four characters, 24
    // wide.
    EXPECT_EQ(split("ab-cdef", 30, slot, true), (lines{"ab-c", "def"}));
    EXPECT_EQ(split("one\ntwo", 300, slot), (lines{"one", "two"}));

    // The space before '!' is a break point in English but belongs to the text in French.
    EXPECT_EQ(split("abc !", 24, slot), (lines{"abc", "!"}));
    // The language is global; the base fixture's TearDown puts English back.
    lang_set(LANG_FRENCH);
    EXPECT_EQ(split("abc !", 24, slot), (lines{"abc", " !"}));
}

TEST_F(font_fixture, FontsLoadOnceAndTheFirstBecomesTheDefault)
{
    int32_t a = load("a.kf", fixed_font(8));
    int32_t b = load("b.kf", fixed_font(12));
    // Names match without regard to case, so this finds the first font's slot instead of taking
    // another.
    EXPECT_EQ(gr_load_font("A.KF", -1), a);
    // The return value is the line height, which is how 8 and 12 tell the two fonts apart.
    // Choosing a font by name also changes what -1 selects afterwards.
    EXPECT_EQ(gr_set_font(-1), 8);
    EXPECT_TRUE(gr_set_font_by_name("b.kf"));
    EXPECT_EQ(gr_set_font(-1), 12);
    EXPECT_EQ(gr_load_font("missing.kf", -1), 0) << "an unopenable file yields index 0";
    EXPECT_EQ(Gr_font_count, 2);
    (void)b;
}

struct bad_font_case {
    const char* what;
    // Runs on the finished file bytes, so a single header or glyph word can be broken while the
    // rest stays valid.
    void (*spoil)(kit_font* f, std::vector<uint8_t>* bytes);
    // Matched as a pattern against the child's error output, so a fragment of the message is
    // enough.
    const char* message;
};

// Overwrites four bytes in place, lowest first. The value goes through unsigned so that INT32_MIN
// shifts cleanly; at + 4 must lie within the file.
void put32(std::vector<uint8_t>* b, size_t at, int32_t v)
{
    for (int i = 0; i < 4; i++)
        (*b)[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// Header words of a version 1 file: id 0, version 4, format 8, count 12, first 16, missing 20,
// line height 24, pairs 28, data size 32; pairs from 36, then glyphs of 16 bytes.
const bad_font_case BAD_FONTS[] = {
    {"version 2", [](kit_font*, std::vector<uint8_t>* b) { put32(b, 4, 2); }, "version 2"},
    {"226 glyphs", [](kit_font*, std::vector<uint8_t>* b) { put32(b, 12, 226); }, "more than 225 glyphs"},
    {"65 pairs", [](kit_font*, std::vector<uint8_t>* b) { put32(b, 28, 65); }, "more than 64 kerning pairs"},
    {"cut short", [](kit_font*, std::vector<uint8_t>* b) { b->resize(b->size() - 1); }, "shorter than"},
    {"pixels outside", [](kit_font*, std::vector<uint8_t>* b) { put32(b, 36 + 8, 1 << 20); }, "outside the pixel data"},
    {"glyph too wide", [](kit_font*, std::vector<uint8_t>* b) { put32(b, 36 + 4, 256); }, "wider than 255"},
    {"pair index outside", [](kit_font*, std::vector<uint8_t>* b) { (*b)[36 + 12] = 9; }, "kerning pair index"},
    {"huge advance", [](kit_font*, std::vector<uint8_t>* b) { put32(b, 36, 1 << 30); }, "advance outside"},
    {"huge missing advance", [](kit_font*, std::vector<uint8_t>* b) { put32(b, 20, INT32_MIN); }, "advance outside"},
};

TEST_F(font_fixture, FontFilesPastTheirLimitsAreRefused)
{
    for (const bad_font_case& c : BAD_FONTS) {
        kit_font f = fixed_font();
        // There are no kerning pairs, so the glyph records begin right at 36. The table relies on
        // this: 36 is glyph 0's advance, 36 + 4 its width, 36 + 8 its pixel offset and 36 + 12 its
        // pair index.
        f.glyphs.resize(2);
        std::vector<uint8_t> bytes = kit_font_bytes(f);
        c.spoil(&f, &bytes);
        add("bad.kf", bytes);
        // The load runs in a child process, so its exit leaves this process's font table untouched
        // and bad.kf can be tried again with the next case.
        EXPECT_EXIT(gr_load_font("bad.kf", -1), ::testing::ExitedWithCode(1), c.message) << c.what;
    }
    kit_font paletted = fixed_font();
    paletted.format = -16;
    std::vector<uint8_t> bytes = kit_font_bytes(paletted);
    // Cuts off the palette, 256 entries of 4 bytes.
    bytes.resize(bytes.size() - 1024);
    add("nopal.kf", bytes);
    EXPECT_EXIT(gr_load_font("nopal.kf", -1), ::testing::ExitedWithCode(1), "shorter than") << "palette missing";
}

// The first character is the file's: codes are measured against it without overflowing.
TEST_F(font_fixture, AFirstCharacterFarFromEveryByteMatchesNoGlyph)
{
    // With INT32_MIN, 'A' minus the first character would be 2147483713, past the int32_t range;
    // with INT32_MAX, adding the glyph count to it would overflow.
    for (int32_t first : {INT32_MIN, INT32_MAX}) {
        kit_font f = fixed_font();
        f.first_char = first;
        int32_t font = load("far" + std::to_string(first) + ".kf", f);
        gr_set_font(font);
        // Starting at -1 shows that both outputs are written even when no glyph is found.
        int32_t pw = -1, adv = -1;
        EXPECT_EQ(gr_char_metrics('A', 'V', &pw, &adv), -1) << first;
        EXPECT_EQ(pw, 0);
        EXPECT_EQ(adv, 3);
    }
}

TEST_F(font_fixture, SevenPagesOrAThirteenthFontAreFatal)
{
    kit_font f = fixed_font(128);
    // Two glyphs a page make 13 need a seventh page, while the 12 kept below fill exactly six.
    f.glyphs.resize(13);  // two 255-wide rows a page
    for (kit_font_glyph& g : f.glyphs) {
        g.width = 255;
        g.pixels.assign(255u * 128, 1);
    }
    add("huge.kf", kit_font_bytes(f));
    EXPECT_EXIT(gr_load_font("huge.kf", -1), ::testing::ExitedWithCode(1), "more than 6 texture pages");
    f.glyphs.resize(12);
    add("big.kf", kit_font_bytes(f));
    EXPECT_EQ(Gr_fonts[gr_load_font("big.kf", -1)].page_count, 6);

    // big.kf already holds a slot here, so the thirteenth font is reached at i = 11, before the
    // loop ends. The child writes its files into the shared scratch folder, which the base
    // TearDown removes.
    EXPECT_EXIT(
        {
            for (int i = 0; i < 13; i++) {
                std::string name = "f" + std::to_string(i) + ".kf";
                load(name, fixed_font());
            }
        },
        ::testing::ExitedWithCode(1), "Too many fonts");
}

}  // namespace
