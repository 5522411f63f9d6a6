// Front-end demo graphics: menu bitmaps, button slices and the font's menu symbols.
#include "tools/kit/demo_menu.h"

#include "tools/kit/demo_build.h"
#include "tools/kit/demo_front_end.h"
#include "tools/kit/font_writer.h"
#include "tools/kit/peg_writer.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

// Draws the front end's bitmaps in code and packs them, and separately paints menu symbols into a
// font. Small painters fill RGBA buffers from per-texel tests, and add packs a list of images and
// files it under a group. kit_demo_add_menu_graphics builds the packs in turn and stops at the
// first failure, with the reason in demo->error. The name and colour tables are matched to looks,
// states and bar counts by index, so their order matters. The font function overwrites glyphs that
// already exist, so it has to run after the font is filled.
const char* const Kit_menu_bitmap_names[16] = {
    "slider_bg.tga",       "slider_control.tga", "opt_titlebar1.tga",    "opt_titlebar2.tga",
    "opt_blackcorner.tga", "opt_blacktop.tga",   "opt_stripscorner.tga", "opt_stripstop.tga",
    "star_32_w.tga",       "star_32_o.tga",      "Star_32_Check.tga",    "star_32_o2.tga",
    "star_16.tga",         "main_text_bg.tga",   "starrow_16.tga",       "starrow_32.tga",
};

// Index / 3 is the slice and index % 3 the state: 14 is slice 4, the fill, in state 2, pressed. A
// loop that composed these names would miss "Press_R.tga", the one pressed slice not spelled
// "Pres_".
const char* const Kit_button_slice_names[27] = {
    "UnSel_TL.tga",   "Over_TL.tga",   "Pres_TL.tga",   "UnSel_T.tga", "Over_T.tga", "Pres_T.tga",
    "UnSel_TR.tga",   "Over_TR.tga",   "Pres_TR.tga",   "UnSel_L.tga", "Over_L.tga", "Pres_L.tga",
    "UnSel_Fill.tga", "Over_Fill.tga", "Pres_Fill.tga", "UnSel_R.tga", "Over_R.tga", "Press_R.tga",
    "UnSel_BL.tga",   "Over_BL.tga",   "Pres_BL.tga",   "UnSel_B.tga", "Over_B.tga", "Pres_B.tga",
    "UnSel_BR.tga",   "Over_BR.tga",   "Pres_BR.tga",
};

const char* const Kit_game_type_pictures[8] = {"mpg_dm.tga",         "mpg_tdm.tga",    "mpg_ctf.tga",
                                               "mpg_bagman.tga",     "mpg_teambagman.tga", "mpg_regime.tga",
                                               "mpg_arena.tga",      "mpg_teamarena.tga"};
// Runs parallel to Kit_game_type_pictures: entry i colours picture i, which also gets i + 1 bars.
const uint8_t Kit_game_type_rgb[8][3] = {{220, 60, 50},  {60, 90, 220},  {230, 200, 40}, {60, 180, 70},
                                         {170, 70, 200}, {230, 130, 40}, {40, 200, 200}, {200, 200, 200}};

const int Kit_button_state_grey[3] = {128, 192, 255};

const char* const Kit_popup_bitmap_names[3] = {"star_128.tga", "memcard.tga", "popup_close_button.tga"};

namespace {

enum shape { FLAT, STAR, STAR_OUTLINE, STAR_CHECK, STRIP, ARROW, CARD, CROSS };

// Inside a five-pointed star filling the square of side s.
bool in_star(float x, float y, float s)
{
    const float cx = s / 2, cy = s / 2, dx = x - cx, dy = y - cy;
    // The added quarter turn puts angle 0 straight up, since y grows downwards, so one point of
    // the star faces the top.
    const float r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx) + 1.5707963f;
    // fmod keeps the sign of its first argument, so whole turns are added first to keep the angle
    // positive. 1.2566371 is a fifth of a turn.
    const float sector = std::fmod(a + 6.2831853f * 4, 1.2566371f) / 1.2566371f;  // 0..1 across a point
    const float outer = s * 0.48f, inner = s * 0.2f;
    // The limit is outer at a tip, where sector is 0 or 1, and inner in the notch at 0.5. For s =
    // 32 that is 15.36 down to 6.4.
    const float edge = inner + (outer - inner) * std::fabs(1 - 2 * sector);
    return r <= edge;
}

std::vector<uint8_t> picture(int w, int h, shape kind)
{
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            bool on = true;
            // Tests use texel centres, and s is the width, so the star and cross shapes expect a
            // square picture.
            const float fx = x + 0.5f, fy = y + 0.5f, s = static_cast<float>(w);
            switch (kind) {
            case FLAT: break;
            case STAR: on = in_star(fx, fy, s); break;
            // The second star is the same shape shrunk by 1.3 about the centre and cut out. The
            // offset keeps the centre fixed: for s = 32, 16 * 1.3 - 4.8 = 16.
            case STAR_OUTLINE: on = in_star(fx, fy, s) && !in_star(fx * 1.3f - s * 0.15f, fy * 1.3f - s * 0.15f, s); break;
            // The stroke rises to the right from a third of the width. It has the star's own
            // white, so it shows only where it leaves the star.
            case STAR_CHECK: on = in_star(fx, fy, s) || (std::fabs(fy - (s - fx * 0.8f)) < 2 && fx > s / 3); break;
            case STRIP: on = true; break;
            // The tip is on the left at a fifth of the width, and the half height grows by 0.6 per
            // texel to the right.
            case ARROW: on = fx >= s * 0.2f && std::fabs(fy - h / 2.0f) <= (fx - s * 0.2f) * 0.6f; break;
            case CARD: on = fx > s * 0.2f && fx < s * 0.8f && fy > s * 0.1f && fy < s * 0.9f && !(fy < s * 0.3f && fx > s * 0.6f); break;
            case CROSS: on = std::fabs(fx - fy) < s * 0.15f || std::fabs(fx + fy - s) < s * 0.15f; break;
            }
            if (on) p[0] = p[1] = p[2] = p[3] = 255;
        }
    return px;
}

// The multiplayer options' backdrop: a dark slate fading to a lighter floor, crossed by a
// faint grid, so white and coloured text stay readable over it.
std::vector<uint8_t> multi_background(int w, int h)
{
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            // Integer steps from 24 in the top row to 63 in the last of 128 rows; even with the
            // grid added, blue reaches only 87, well inside a byte.
            const int shade = 24 + 40 * y / h;
            const bool line = x % 16 == 0 || y % 16 == 0;
            p[0] = static_cast<uint8_t>(shade / 2 + (line ? 16 : 0));
            p[1] = static_cast<uint8_t>(shade * 2 / 3 + (line ? 16 : 0));
            p[2] = static_cast<uint8_t>(shade + (line ? 24 : 0));
        }
    return px;
}

// A match character: a standing figure in its team colour on a dark ground, or its icon, a disc.
std::vector<uint8_t> character_picture(int w, int h, const uint8_t tint[3], bool icon)
{
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            // Body parts are placed in fractions of the picture, so one set of limits serves any
            // size.
            const float u = (x + 0.5f) / w - 0.5f, v = (y + 0.5f) / h;
            bool body;
            if (icon) {
                body = u * u + (v - 0.5f) * (v - 0.5f) < 0.16f;
            } else {
                // The weights 4 and 9 make up for a 2:3 picture: at 64 x 96 the head is about 4.5
                // texels in radius both ways.
                const bool head = u * u * 4 + (v - 0.16f) * (v - 0.16f) * 9 < 0.02f;
                const bool torso = std::fabs(u) < 0.2f && v > 0.25f && v < 0.62f;
                // The outer fabs folds the two halves together, giving a leg on each side with a
                // gap between them.
                const bool legs = std::fabs(std::fabs(u) - 0.1f) < 0.07f && v >= 0.62f && v < 0.95f;
                body = head || torso || legs;
            }
            for (int c = 0; c < 3; ++c) p[c] = body ? tint[c] : static_cast<uint8_t>(20 + 10 * c);
            p[3] = icon && !body ? 0 : 255;
        }
    return px;
}

// A game type's picture for the bot match carousel: its own colour, and as many bars as its
// number, so that each turn of the carousel shows a different picture.
std::vector<uint8_t> game_type_picture(int w, int h, const uint8_t rgb[3], int bars)
{
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            const bool border = x < 4 || y < 4 || x >= w - 4 || y >= h - 4;
            // Bars repeat every 12 texels. The x > 10 test is needed because division and
            // remainder round towards zero, so texels left of 10 would otherwise count as part of
            // the first bar. Eight bars end at x = 101, inside the 160-wide picture.
            const bool bar = y > h / 3 && y < h * 2 / 3 && x > 10 && (x - 10) / 12 < bars && (x - 10) % 12 < 8;
            const int s = border ? 255 : bar ? 40 : 200;
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(rgb[c] * s / 255);
        }
    return px;
}

// The match levels' pictures: a floor plan in the level's colour over a dark ground.
std::vector<uint8_t> level_picture(int w, int h, const uint8_t rgb[3])
{
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            const bool room = x > w / 6 && x < w * 5 / 6 && y > h / 6 && y < h * 5 / 6;
            // Walls come out three texels thick, as the room's own limits are exclusive: at width
            // 128 the left one covers x 22 to 24.
            const bool wall = room && (x < w / 6 + 4 || x > w * 5 / 6 - 4 || y < h / 6 + 4 || y > h * 5 / 6 - 4);
            const int s = wall ? 255 : room ? 150 : 50;
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(rgb[c] * s / 255);
        }
    return px;
}

bool add(kit_demo* demo, const char* group, const char* name, const std::vector<kit_peg_image>& images)
{
    std::vector<uint8_t> bytes;
    std::string error;
    if (!kit_peg(images, &bytes, &error)) {
        demo->error = std::string(name) + ": " + error;
        return false;
    }
    return kit_demo_add_file(demo, group, name, bytes);
}

// A glyph of the font's line height drawn by a function of (x, y) in a w-wide cell.
template <typename F>
void symbol(kit_font* font, int code, int w, F on)
{
    // Only existing glyphs are replaced; a code outside the font's range is skipped silently. With
    // first_char 32, 0xA9 needs at least 138 glyphs.
    const int index = code - font->first_char;
    if (index < 0 || index >= static_cast<int>(font->glyphs.size())) return;
    const int h = font->line_height > 0 ? font->line_height : 8;
    kit_font_glyph g;
    g.width = w;
    g.advance = w + 1;
    g.pixels.assign(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (on(x, y, w, h)) g.pixels[static_cast<size_t>(y) * w + x] = 14;
    font->glyphs[static_cast<size_t>(index)] = g;
}

} // namespace

std::vector<kit_peg_image> kit_in_game_menu_images()
{
    // The popup's big star is a faint backdrop of its text: warm grey, half covering.
    std::vector<uint8_t> star = picture(128, 128, STAR);
    // Texels with zero alpha are left alone, so the ground around the star stays clear.
    for (size_t p = 0; p < star.size(); p += 4)
        if (star[p + 3]) star[p] = 200, star[p + 1] = 180, star[p + 2] = 140, star[p + 3] = 110;
    // The popup's three bitmaps must stay first: kit_demo_add_menu_graphics takes elements 0 to 2
    // by position. The last two are already in its list under the same names.
    return {
        kit_peg_image_32(Kit_popup_bitmap_names[0], 128, 128, star),
        kit_peg_image_32(Kit_popup_bitmap_names[1], 32, 32, picture(32, 32, CARD)),
        kit_peg_image_32(Kit_popup_bitmap_names[2], 16, 16, picture(16, 16, CROSS)),
        kit_peg_image_32("star_32_w.tga", 32, 32, picture(32, 32, STAR)),
        kit_peg_image_32("main_text_bg.tga", 256, 32, picture(256, 32, STRIP)),
    };
}

bool kit_demo_add_menu_graphics(kit_demo* demo)
{
    struct wanted {
        int w, h;
        shape kind;
    };
    // The slider's bar starts at its value column less the back's width plus 20: a narrow back
    // keeps the bar to the right of the labels.
    const wanted looks[16] = {
        {24, 16, FLAT},  {16, 16, FLAT},  {32, 32, FLAT},         {32, 32, FLAT},
        {32, 32, FLAT},  {32, 32, FLAT},  {32, 32, FLAT},         {32, 32, FLAT},
        {32, 32, STAR},  {32, 32, STAR_OUTLINE}, {32, 32, STAR_CHECK}, {32, 32, STAR_OUTLINE},
        {16, 16, STAR},  {256, 32, STRIP}, {16, 16, ARROW},       {32, 32, ARROW},
    };
    std::vector<kit_peg_image> menu;
    for (int i = 0; i < 16; ++i)
        menu.push_back(kit_peg_image_32(Kit_menu_bitmap_names[i], looks[i].w, looks[i].h,
                                        picture(looks[i].w, looks[i].h, looks[i].kind)));
    for (int i = 0; i < 3; ++i) menu.push_back(kit_in_game_menu_images()[static_cast<size_t>(i)]);
    // Inside this loop the name picture means the image and hides the drawing function.
    for (kit_peg_image& picture : kit_front_end_menu_pictures()) menu.push_back(std::move(picture));
    if (!add(demo, "Menu", "interface-frontend.peg", menu)) return false;
    std::vector<kit_peg_image> multi = {kit_peg_image_32("multi_bg.tga", 128, 128, multi_background(128, 128))};
    const uint8_t red[3] = {200, 50, 40}, blue[3] = {50, 90, 210};
    multi.push_back(kit_peg_image_32("mpc_red.tga", 64, 96, character_picture(64, 96, red, false)));
    multi.push_back(kit_peg_image_32("mpc_red_icon.tga", 16, 16, character_picture(16, 16, red, true)));
    multi.push_back(kit_peg_image_32("mpc_blue.tga", 64, 96, character_picture(64, 96, blue, false)));
    multi.push_back(kit_peg_image_32("mpc_blue_icon.tga", 16, 16, character_picture(16, 16, blue, true)));
    for (int i = 0; i < 8; ++i)
        multi.push_back(kit_peg_image_32(Kit_game_type_pictures[i], 160, 139,
                                         game_type_picture(160, 139, Kit_game_type_rgb[i], i + 1)));
    const struct {
        const char* name;
        int w, h;
        uint8_t rgb[3];
    } levels[4] = {{"mp_demo_level.tga", 128, 128, {200, 160, 70}},
                   {"mp_hazard_level.tga", 160, 128, {220, 90, 30}},
                   {"mp_bagrun_level.tga", 160, 128, {80, 170, 90}},
                   {"mp_ctfrun_level.tga", 160, 128, {80, 110, 210}}};
    for (const auto& l : levels) multi.push_back(kit_peg_image_32(l.name, l.w, l.h, level_picture(l.w, l.h, l.rgb)));
    // The weapon preferences' grenades row: a row of dark rounds on olive.
    std::vector<uint8_t> grenades(80 * 21 * 4, 255);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 80; ++x) {
            uint8_t* p = &grenades[(static_cast<size_t>(y) * 80 + x) * 4];
            // Each 20-texel cell holds one round centred at its tenth column, so the row shows
            // four.
            const int dx = x % 20 - 10, dy = y - 10;
            const bool round = dx * dx + dy * dy < 49;
            p[0] = round ? 40 : 110, p[1] = round ? 50 : 120, p[2] = round ? 30 : 60;
        }
    multi.push_back(kit_peg_image_32("grenades.tga", 80, 21, grenades));
    if (!add(demo, "Menu", "interface-multi.peg", multi)) return false;
    // The other two packs of the front end hold one flat picture each until their screens land.
    const char* const others[2][2] = {{"interface-backend.peg", "backend_bg.tga"},
                                      {"interface-movies.peg", "movies_bg.tga"}};
    for (const auto& pack : others)
        if (!add(demo, "Menu", pack[0], {kit_peg_image_32(pack[1], 16, 16, picture(16, 16, FLAT))})) return false;

    std::vector<kit_peg_image> slices;
    for (int i = 0; i < 27; ++i) {
        std::vector<uint8_t> px = picture(8, 8, FLAT);
        const int grey = Kit_button_state_grey[i % 3];
        // Alpha is skipped and stays at 255 from the flat picture.
        for (size_t p = 0; p < px.size(); p += 4) px[p] = px[p + 1] = px[p + 2] = static_cast<uint8_t>(grey);
        slices.push_back(kit_peg_image_32(Kit_button_slice_names[i], 8, 8, px));
    }
    return add(demo, "Permanent_data", "interface-pcbutton.peg", slices);
}

void kit_font_add_menu_symbols(kit_font* font)
{
    // Two thirds of the line height, so 24 gives 16; heights of 4 or less fall back to 4.
    const int cell = font->line_height > 4 ? font->line_height * 2 / 3 : 4;
    // Up and down arrows of the lists.
    symbol(font, 0xA9, cell, [](int x, int y, int w, int h) {
        return y >= h / 4 && y < h * 3 / 4 && std::abs(2 * x - w) <= (y - h / 4) * 2;
    });
    symbol(font, 0xAA, cell, [](int x, int y, int w, int h) {
        return y >= h / 4 && y < h * 3 / 4 && std::abs(2 * x - w) <= (h * 3 / 4 - y) * 2;
    });
    // Backspace: a left arrow with a bar.
    symbol(font, 0xAC, cell, [](int x, int y, int w, int h) {
        return (std::abs(2 * y - h) <= x && x < w / 2) || (x >= w / 2 && std::abs(2 * y - h) <= 1);
    });
    // Button pictures: a ring, a filled disc, a square.
    symbol(font, 0xAD, cell, [](int x, int y, int w, int h) {
        // Both radii come from the width, so the ring stays round in a taller cell: at width 16
        // they are 8 and 6 texels.
        const int dx = 2 * x - w, dy = 2 * y - h, r2 = dx * dx + dy * dy;
        return r2 <= w * w && r2 >= (w - 4) * (w - 4);
    });
    symbol(font, 0xAF, cell, [](int x, int y, int w, int h) {
        const int dx = 2 * x - w, dy = 2 * y - h;
        return dx * dx + dy * dy <= w * w;
    });
    // The rows are centred on h / 2 but counted from the width: a 16 x 24 cell gets 14 by 14
    // texels.
    symbol(font, 0xB1, cell, [](int x, int y, int w, int h) {
        return x >= 1 && x < w - 1 && y >= h / 2 - w / 2 + 1 && y < h / 2 + w / 2 - 1;
    });
    // The separator dot.
    symbol(font, 0xB7, cell / 2 > 2 ? cell / 2 : 2, [](int x, int y, int w, int h) {
        return std::abs(2 * x - w) <= 2 && std::abs(2 * y - h) <= 2;
    });
}
