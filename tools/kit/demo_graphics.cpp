// Demo images and fonts.
#include "tools/kit/demo_graphics.h"

#include "tools/kit/demo_build.h"
#include "tools/kit/demo_menu.h"
#include "tools/kit/font_writer.h"
#include "tools/kit/hud_writer.h"
#include "tools/kit/peg_writer.h"

#include <cstdlib>
#include <string>
#include <utility>

namespace {

const char* const GROUP = "Permanent_data";

using pixel_fn = void (*)(int x, int y, uint8_t* rgba);

std::vector<uint8_t> draw(int w, int h, pixel_fn fn)
{
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            fn(x, y, &px[(static_cast<size_t>(y) * w + x) * 4]);
    return px;
}

void set(uint8_t* p, int r, int g, int b, int a = 255)
{
    p[0] = static_cast<uint8_t>(r);
    p[1] = static_cast<uint8_t>(g);
    p[2] = static_cast<uint8_t>(b);
    p[3] = static_cast<uint8_t>(a);
}

// Magenta and black checks: a bitmap no package supplied stands out.
void placeholder(int x, int y, uint8_t* p) { ((x / 4 + y / 4) & 1) ? set(p, 255, 0, 255) : set(p, 0, 0, 0); }
void flat_grey(int, int, uint8_t* p) { set(p, 128, 128, 128); }
void glow(int x, int y, uint8_t* p)
{
    int dx = x - 32, dy = y - 32;
    int d = dx * dx + dy * dy;
    int a = d >= 1024 ? 0 : 255 - d * 255 / 1024;
    set(p, 255, 255, 255, a);
}
// Blood: a dark red blot whose ragged rim comes from a hash of the angle, fading at the edge.
void blood_blot(int x, int y, uint8_t* p)
{
    const int dx = x - 32, dy = y - 32;
    const uint32_t sector = static_cast<uint32_t>((dx * 7 + 1000) / 9 + (dy * 5 + 1000) / 11);
    const int rim = 700 + static_cast<int>((sector * 2654435761u) >> 24) * 2;
    const int d = dx * dx + dy * dy;
    const int a = d >= rim ? 0 : 230 - d * 160 / rim;
    set(p, static_cast<uint8_t>(120 - d * 50 / 1024 > 60 ? 120 - d * 50 / 1024 : 60), 4, 6, a < 0 ? 0 : a);
}
// Grey noise: the static of the night-vision view, tiled across it.
void static_noise(int x, int y, uint8_t* p)
{
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    int v = static_cast<int>((h >> 24) & 0xFF);
    set(p, v, v, v);
}
// A bullet hole: a dark core in a soft ring, clear outside.
void bullet_hole(int x, int y, uint8_t* p)
{
    int dx = x - 16, dy = y - 16;
    int d = dx * dx + dy * dy;
    if (d >= 225) set(p, 0, 0, 0, 0);
    else if (d < 36) set(p, 10, 10, 12);
    else set(p, 40, 38, 36, 255 - (d - 36) * 255 / 189);
}
// A muzzle flash: a hot yellow-white star fading out.
void muzzle_flash(int x, int y, uint8_t* p)
{
    int dx = x - 32, dy = y - 32;
    int d = dx * dx + dy * dy + 6 * (dx * dx * dy * dy) / 64;
    int a = d >= 1024 ? 0 : 255 - d * 255 / 1024;
    set(p, 255, 230, 140, a);
}
// A lamp's corona: a white-hot core in a soft halo with four faint rays.
void lamp_corona(int x, int y, uint8_t* p)
{
    const int dx = x - 32, dy = y - 32, d = dx * dx + dy * dy;
    int a = d >= 1024 ? 0 : (1024 - d) * (1024 - d) / 4112;
    if (d < 1024 && (dx == 0 || dy == 0 || dx == 1 || dy == 1)) a += (1024 - d) / 12;
    if (d < 40) a = 255;
    set(p, 255, 255, 255, a > 255 ? 255 : a);
}
// A light shaft seen from the side: bright along its centre line, dimming toward its far end
// (the bitmap's v runs along the beam).
void lamp_beam(int x, int y, uint8_t* p)
{
    const int across = x - 16 < 0 ? 16 - x : x - 16;
    const int a = across >= 16 ? 0 : (16 - across) * (64 - y) / 8;
    set(p, 255, 240, 210, a > 255 ? 255 : a);
}
// A lightning strip: a white-hot core across the middle of u fading to blue at the edges.
void bolt_strip(int x, int y, uint8_t* p)
{
    (void)y;
    const int across = x - 16 < 0 ? 16 - x : x - 16;
    const int a = across >= 16 ? 0 : 255 - across * 16;
    set(p, 200 + (16 - across) * 3, 220 + (16 - across) * 2, 255, a);
}
// A shadow spot: black, dense in the middle and fading to clear well inside the edge, so that a
// clamped lookup past the rim stays clear.
void shadow_spot(int x, int y, uint8_t* p)
{
    const int dx = x - 32, dy = y - 32, d = dx * dx + dy * dy;
    const int a = d >= 784 ? 0 : d < 196 ? 220 : 220 - (d - 196) * 220 / 588;
    set(p, 0, 0, 0, a);
}
// The pause screen's sign: two pale bars on a dark, framed plate.
void pause_sign(int x, int y, uint8_t* p)
{
    const bool frame = x < 3 || y < 3 || x >= 125 || y >= 61;
    const bool bar = y >= 12 && y < 52 && ((x >= 46 && x < 58) || (x >= 70 && x < 82));
    if (frame) set(p, 150, 143, 100, 240);
    else if (bar) set(p, 236, 232, 214);
    else set(p, 20, 18, 10, 200);
}
// The event marker of the level-script overlay: an amber diamond with a dark rim.
void event_icon(int x, int y, uint8_t* p)
{
    const int d = (x > 15 ? x - 16 : 15 - x) + (y > 15 ? y - 16 : 15 - y);
    if (d > 15) set(p, 0, 0, 0, 0);
    else if (d > 12) set(p, 60, 30, 0);
    else set(p, 255, 180, 40);
}
// The mouse pointer: a pale arrow with a dark rim, its tip at the top-left corner.
void cursor_arrow(int x, int y, uint8_t* p)
{
    bool inside = y < 14 && 2 * x <= y;
    bool rim = inside && (2 * x + 2 > y || y == 13 || x == 0);
    if (!inside)
        set(p, 0, 0, 0, 0);
    else if (rim)
        set(p, 40, 24, 16);
    else
        set(p, 236, 226, 200);
}
// Broken glass: a pale, faintly blue sheet with brighter crack lines running across it.
void glass_blast(int x, int y, uint8_t* p)
{
    const int u = x * 3 + y, v = y * 5 - x * 2;
    const bool crack = (u % 23) == 0 || (v % 29) == 0 || ((x + y * 7) % 41) == 0;
    if (crack) set(p, 255, 255, 255, 230);
    else set(p, 200, 225, 240, 150 + ((x ^ y) & 15));
}
void detail(int x, int y, uint8_t* p)
{
    int v = 128 + (((x * 7 + y * 13) ^ (x * y)) & 31) - 16;
    set(p, v, v, v);
}

// Weapon-select icons: a light gun silhouette (barrel, body, grip) on a clear ground, the barrel
// length and the stripe colour telling the weapons apart.
// The vehicle guns' HUD pieces, drawn white so the game tints them: a frame, a ring, a cross, a
// filled bar or tick marks, on a clear ground.
enum hud_shape { HUD_FRAME, HUD_RING, HUD_CROSS, HUD_BAR, HUD_TICKS };
std::vector<uint8_t> hud_piece(int w, int h, hud_shape shape)
{
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 0);
    const float cx = (w - 1) * 0.5f, cy = (h - 1) * 0.5f, r = (w < h ? w : h) * 0.5f - 1.0f;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            bool on = false;
            const float dx = x - cx, dy = y - cy, d2 = dx * dx + dy * dy;
            switch (shape) {
            case HUD_FRAME: on = x < 2 || y < 2 || x >= w - 2 || y >= h - 2; break;
            case HUD_RING: on = d2 <= r * r && d2 >= (r - 2) * (r - 2); break;
            case HUD_CROSS: on = (y >= h / 2 - 1 && y <= h / 2) || (x < 2 && y > h / 4 && y < 3 * h / 4); break;
            case HUD_BAR: on = x > 1 && y > 1 && x < w - 2 && y < h - 2; break;
            case HUD_TICKS: on = (w >= h ? x % 5 == 0 && y < h / 2 : y % 5 == 0 && x < w / 2) || x == 0 || y == 0; break;
            }
            if (on) set(&px[(static_cast<size_t>(y) * w + x) * 4], 255, 255, 255, 220);
        }
    return px;
}

std::vector<uint8_t> weapon_icon(int index)
{
    constexpr int W = 64, H = 32;
    std::vector<uint8_t> px(static_cast<size_t>(W) * H * 4, 0);
    const int barrel_end = 34 + (index * 7) % 28;
    const int stripe[3] = {80 + (index * 53) % 176, 80 + (index * 97) % 176, 80 + (index * 31) % 176};
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            uint8_t* p = &px[(static_cast<size_t>(y) * W + x) * 4];
            const bool body = x >= 6 && x < 36 && y >= 9 && y < 17;
            const bool barrel = x >= 36 && x < barrel_end && y >= 11 && y < 14;
            const bool grip = x >= 10 && x < 17 && y >= 17 && y < 27;
            if (body && y >= 14 && y < 16) set(p, stripe[0], stripe[1], stripe[2]);
            else if (body || barrel || grip) set(p, 224, 224, 216);
        }
    return px;
}

// The vehicle read-outs: a reticle ring with a centre cross (green, or red on an enemy), a
// health-bar strip that brightens toward its full end, a hull segment, a health cross, and the
// ten digits as seven-segment glyphs, all light on clear so that the read-outs' colours tint them.
void vehicle_reticle(int x, int y, uint8_t* p, int r, int g, int b)
{
    const int dx = x - 32, dy = y - 32, d = dx * dx + dy * dy;
    const bool ring = d >= 22 * 22 && d <= 25 * 25;
    const bool cross = (std::abs(dx) <= 1 && std::abs(dy) >= 6 && std::abs(dy) <= 14) ||
                       (std::abs(dy) <= 1 && std::abs(dx) >= 6 && std::abs(dx) <= 14);
    if (ring || cross) set(p, r, g, b, 230);
    else set(p, 0, 0, 0, 0);
}
void reticle_friendly(int x, int y, uint8_t* p) { vehicle_reticle(x, y, p, 120, 255, 120); }
void reticle_enemy(int x, int y, uint8_t* p) { vehicle_reticle(x, y, p, 255, 70, 50); }
void health_strip(int x, int y, uint8_t* p)
{
    const int v = 120 + x * 135 / 63;
    set(p, v, v, v, y == 0 || y == 15 ? 120 : 255);
}
void hull_segment(int x, int y, uint8_t* p)
{
    const bool inside = x >= 2 && x < 14 && y >= 1 && y < 15;
    inside ? set(p, 200, 230, 255, 255) : set(p, 0, 0, 0, 0);
}
void health_cross(int x, int y, uint8_t* p)
{
    const bool bar = (x >= 12 && x < 20 && y >= 4 && y < 28) || (y >= 12 && y < 20 && x >= 4 && x < 28);
    bar ? set(p, 255, 255, 255, 255) : set(p, 0, 0, 0, 0);
}
// Segments a to g of each digit, a at the top, clockwise, g across the middle.
constexpr uint8_t Digit_segments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
std::vector<uint8_t> digit_glyph(int digit)
{
    constexpr int W = 16, H = 32;
    std::vector<uint8_t> px(static_cast<size_t>(W) * H * 4, 0);
    const uint8_t on = Digit_segments[digit];
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const bool left = x >= 2 && x < 5, right = x >= 11 && x < 14, across = x >= 3 && x < 13;
            const bool top = y >= 2 && y < 5, middle = y >= 14 && y < 17, bottom = y >= 27 && y < 30;
            const bool upper = y >= 3 && y < 16, lower = y >= 16 && y < 29;
            const bool lit = ((on & 0x01) && top && across) || ((on & 0x02) && right && upper) ||
                             ((on & 0x04) && right && lower) || ((on & 0x08) && bottom && across) ||
                             ((on & 0x10) && left && lower) || ((on & 0x20) && left && upper) ||
                             ((on & 0x40) && middle && across);
            if (lit) set(&px[(static_cast<size_t>(y) * W + x) * 4], 255, 255, 255);
        }
    return px;
}

bool add_peg(kit_demo* demo, const char* name, const std::vector<kit_peg_image>& images)
{
    std::vector<uint8_t> bytes;
    std::string error;
    if (!kit_peg(images, &bytes, &error)) {
        demo->error = std::string(name) + ": " + error;
        return false;
    }
    return kit_demo_add_file(demo, GROUP, name, bytes);
}

struct demo_font {
    const char* name;
    int pixel_height;
    bool high_res;  // authored for 1600 x 1200
};

}  // namespace

std::vector<uint8_t> kit_demo_legal_picture()
{
    // A dark blue field that brightens downwards, a pale band with the title, and the notice.
    std::vector<uint8_t> picture = draw(KIT_LEGAL_WIDTH, KIT_LEGAL_HEIGHT, [](int, int y, uint8_t* p) {
        int shade = 24 + y * 48 / KIT_LEGAL_HEIGHT;
        set(p, shade / 3, shade / 2, shade + 40);
        if (y >= 200 && y < 280)
            set(p, 200, 196, 170);
    });
    kit_font title, notice;
    // Without the system font the picture keeps its fields; the font steps name the missing file.
    if (!kit_font_rasterise(KIT_FONT_PATH, 40, 32, 255, "", &title, nullptr) ||
        !kit_font_rasterise(KIT_FONT_PATH, 17, 32, 255, "", &notice, nullptr))
        return picture;
    auto centred = [&](const kit_font& font, const char* text, int y, uint8_t r, uint8_t g, uint8_t b) {
        kit_text_paint(font, text, picture.data(), KIT_LEGAL_WIDTH, KIT_LEGAL_HEIGHT,
                       (KIT_LEGAL_WIDTH - kit_text_width(font, text)) / 2, y, r, g, b);
    };
    centred(title, "Zanquore\xAE II", 216, 40, 44, 70);
    const char* const lines[] = {
        "\xA9 Kestrune. All rights reserved.",
        "Zanquore is a registered trademark of Kestrune.",
        "Made with SDL, OpenAL Soft, FFmpeg and FreeType.",
        "Pictures, sounds and levels made by the content kit.",
    };
    int y = 318;
    for (const char* line : lines) {
        centred(notice, line, y, 236, 232, 214);
        y += notice.line_height + 6;
    }
    return picture;
}

bool kit_demo_step_graphics(kit_demo* demo)
{
    std::vector<kit_peg_image> misc = {
        kit_peg_image_32("misc-static.tga", 16, 16, draw(16, 16, placeholder)),
        kit_peg_image_32("misc-user.tga", 16, 16, draw(16, 16, placeholder)),
        kit_peg_image_32("misc-anim.tga", 16, 16, draw(16, 16, placeholder)),
        kit_peg_image_32("misc-seq.tga", 16, 16, draw(16, 16, placeholder)),
        kit_peg_image_32("glograd.tga", 64, 64, draw(64, 64, glow)),
        kit_peg_image_32("metal_detailmap01.tga", 64, 64, draw(64, 64, detail), 1, 0, true),
        kit_peg_image_32("ground_detailmap01.tga", 64, 64, draw(64, 64, detail), 1, 0, true),
        kit_peg_image_32("gray16x16.tga", 16, 16, draw(16, 16, flat_grey)),
        kit_peg_image_32("static.tga", 32, 32, draw(32, 32, static_noise)),
        kit_peg_image_32("cursor.tga", 16, 16, draw(16, 16, cursor_arrow)),
        kit_peg_image_32("bullet_hole.tga", 32, 32, draw(32, 32, bullet_hole)),
        // A carve's scorched crater: the same dark blot, larger.
        kit_peg_image_32("bdec_rflash01.tga", 64, 64, draw(64, 64, bullet_hole)),
        kit_peg_image_32("paused.tga", 128, 64, draw(128, 64, pause_sign)),
        kit_peg_image_32("icon_event.tga", 32, 32, draw(32, 32, event_icon)),
        kit_peg_image_32("big_glassblast_A.tga", 64, 64, draw(64, 64, glass_blast)),
    };
    // The families without a description yet; demo/weapons/ makes the others' icons.
    const char* const weapon_icons[] = {
        "ws_rail.tga",    "ws_dpistol.tga",    "ws_shotgun.tga",     "ws_dmpistol.tga",
        "ws_mpistol.tga", "ws_sniper.tga",    "ws_smg.tga",         "ws_assault.tga",
        "ws_hmg.tga",     "ws_oicw.tga",       "ws_nanopistol.tga",  "ws_nanopistol2.tga",
        "ws_needle.tga",
    };
    // The blood hit decals, the squirt and the splat.
    const char* const blood[] = {"shot_01_64.tga", "shot_02_64.tga", "shot_03_64.tga", "shot_05_64.tga",
                                 "shot_06_64.tga", "shot_07_64.tga", "shot_14_64.tga", "shot_15_64.tga",
                                 "shot_16_64.tga", "shot_31_64.tga", "shot_35_64.tga", "shot_36_64.tga",
                                 "bih_bloodsquirt02.tga", "bloodsplat01.tga", "BloodSplat-Drop.tga"};
    for (const char* name : blood) misc.push_back(kit_peg_image_32(name, 64, 64, draw(64, 64, blood_blot)));
    // The mech's and the submarine's read-outs (their animated ones ride in the cockpits' packages).
    for (const char* name : {"MECHret05.tga", "reticle_sub.tga"})
        misc.push_back(kit_peg_image_32(name, 64, 64, draw(64, 64, reticle_friendly)));
    for (const char* name : {"MECHret05_e.tga", "reticle_sub_e.tga"})
        misc.push_back(kit_peg_image_32(name, 64, 64, draw(64, 64, reticle_enemy)));
    misc.push_back(kit_peg_image_32("mechmuzzle01.tga", 64, 64, draw(64, 64, muzzle_flash)));
    misc.push_back(kit_peg_image_32("mech_healthbar.tga", 64, 16, draw(64, 16, health_strip)));
    misc.push_back(kit_peg_image_32("SUBholo01.tga", 16, 16, draw(16, 16, hull_segment)));
    misc.push_back(kit_peg_image_32("m_health_icon.tga", 32, 32, draw(32, 32, health_cross)));
    for (int digit = 0; digit < 10; ++digit)
        misc.push_back(kit_peg_image_32("mech_font_" + std::to_string(digit) + ".tga", 16, 32, digit_glyph(digit)));
    int icon_index = 0;
    for (const char* name : weapon_icons) misc.push_back(kit_peg_image_32(name, 64, 32, weapon_icon(icon_index++)));
    // The vehicle guns: the gunship display, the tank's and the turret's reticles and health.
    const struct {
        const char* name;
        int w, h;
        hud_shape shape;
    } hud[] = {
        {"GHUD_bracket.tga", 32, 224, HUD_FRAME},   {"GHUD_HscrollT.tga", 25, 14, HUD_TICKS},
        {"GHUD_VscrollT.tga", 16, 25, HUD_TICKS},   {"GHUD_zoom_num.tga", 16, 128, HUD_TICKS},
        {"GHUD_zoom_icon.tga", 32, 16, HUD_FRAME},  {"GHUD_Hscroll.tga", 128, 16, HUD_TICKS},
        {"GHUD_Vscroll.tga", 16, 96, HUD_TICKS},    {"GHUD_ready_icon.tga", 16, 16, HUD_BAR},
        {"GHUD_far_right.tga", 16, 64, HUD_FRAME},  {"GHUD_zoom.tga", 32, 16, HUD_FRAME},
        {"GHUD_h_line.tga", 64, 4, HUD_BAR},        {"GHUD_vfx-32.tga", 32, 32, HUD_FRAME},
        {"GHUD_targ_on.tga", 104, 16, HUD_BAR},     {"GHUD_targ_off.tga", 104, 16, HUD_FRAME},
        {"GHUD_pod1_on.tga", 24, 48, HUD_BAR},      {"GHUD_pod1_off.tga", 24, 48, HUD_FRAME},
        {"GHUD_pod2_on.tga", 24, 48, HUD_BAR},      {"GHUD_pod2_off.tga", 24, 48, HUD_FRAME},
        {"GHUD_health_r.tga", 32, 64, HUD_FRAME},   {"GHUD_health_g.tga", 32, 64, HUD_BAR},
        {"GHUD_ret_outer.tga", 64, 64, HUD_RING},   {"GHUD_ret_inner.tga", 32, 32, HUD_RING},
        {"GHUD_ret.tga", 32, 16, HUD_CROSS},        {"reticle_tank.tga", 64, 64, HUD_RING},
        {"reticle_tank_e.tga", 64, 64, HUD_RING},   {"health_tank.tga", 64, 16, HUD_FRAME},
        {"health_tank2.tga", 64, 16, HUD_BAR},      {"reticle_turret.tga", 64, 64, HUD_RING},
        {"reticle_turret_e.tga", 64, 64, HUD_RING},
    };
    for (const auto& piece : hud) misc.push_back(kit_peg_image_32(piece.name, piece.w, piece.h, hud_piece(piece.w, piece.h, piece.shape)));
    misc.push_back(kit_peg_image_32("muzzleflash04.tga", 64, 64, draw(64, 64, muzzle_flash)));
    misc.push_back(kit_peg_image_32("glare_lamp.tga", 64, 64, draw(64, 64, lamp_corona)));
    misc.push_back(kit_peg_image_32("glare_beam.tga", 32, 64, draw(32, 64, lamp_beam)));
    misc.push_back(kit_peg_image_32("bolt.tga", 32, 32, draw(32, 32, bolt_strip)));
    misc.push_back(kit_peg_image_32("shadow_spot.tga", 64, 64, draw(64, 64, shadow_spot)));
    // The HUD's bitmaps live for the run, like the rest of misc.peg.
    for (kit_peg_image& hud : kit_hud_images()) misc.push_back(std::move(hud));
    for (kit_peg_image& menu : kit_in_game_menu_images()) misc.push_back(std::move(menu));
    for (kit_peg_image& weapon : kit_weapon_bitmaps(demo->weapons)) misc.push_back(std::move(weapon));
    if (!add_peg(demo, "misc.peg", misc))
        return false;
    if (!add_peg(demo, "interface-start.peg",
                 {kit_peg_image_32("LegalScreenPC.tga", KIT_LEGAL_WIDTH, KIT_LEGAL_HEIGHT, kit_demo_legal_picture())}))
        return false;

    // HUD and interface fonts are authored for 1600 x 1200, the others for 512 x 448.
    // The game narrows a space of those two by 3 more than other glyphs: their space is widened
    // by as much, or at 640 wide it would shrink to a pixel.
    const demo_font fonts[] = {
        {"hudPC.kf", 30, true}, {"interfacePC.kf", 34, true}, {"title2.kf", 18, false}, {"bigtitle.kf", 26, false},
        {"smallfont.kf", 10, false},
    };
    for (const demo_font& wanted : fonts) {
        kit_font font;
        std::string error;
        if (!kit_font_rasterise(KIT_FONT_PATH, wanted.pixel_height, 32, 255, "AVTWYLPo.,", &font, &error)) {
            demo->error = std::string(wanted.name) + ": " + error;
            return false;
        }
        if (wanted.high_res && !font.glyphs.empty() && font.first_char == ' ') font.glyphs[0].advance += 3;
        kit_font_add_menu_symbols(&font);
        if (!kit_demo_add_file(demo, GROUP, wanted.name, kit_font_bytes(font)))
            return false;
    }
    return true;
}
