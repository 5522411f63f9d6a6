// Demo images and fonts.
#include "tools/kit/demo_graphics.h"

#include "tools/kit/demo_build.h"
#include "tools/kit/font_writer.h"
#include "tools/kit/hud_writer.h"
#include "tools/kit/peg_writer.h"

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
void detail(int x, int y, uint8_t* p)
{
    int v = 128 + (((x * 7 + y * 13) ^ (x * y)) & 31) - 16;
    set(p, v, v, v);
}

// Weapon-select icons: a light gun silhouette (barrel, body, grip) on a clear ground, the barrel
// length and the stripe colour telling the weapons apart.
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
        kit_peg_image_32("muzzleflash01.tga", 64, 64, draw(64, 64, muzzle_flash)),
        kit_peg_image_32("paused.tga", 128, 64, draw(128, 64, pause_sign)),
        kit_peg_image_32("icon_event.tga", 32, 32, draw(32, 32, event_icon)),
    };
    const char* const weapon_icons[] = {
        "ws_pistol.tga",  "ws_rail.tga",    "ws_dpistol.tga",    "ws_shotgun.tga",     "ws_dmpistol.tga",
        "ws_mpistol.tga", "ws_glaunchA.tga", "ws_sniper.tga",    "ws_smg.tga",         "ws_assault.tga",
        "ws_hmg.tga",     "ws_stinger.tga", "ws_oicw.tga",       "ws_nanopistol.tga",  "ws_nanopistol2.tga",
        "ws_needle.tga",  "ws_antipers.tga",
    };
    // The blood hit decals, the squirt and the splat.
    const char* const blood[] = {"shot_01_64.tga", "shot_02_64.tga", "shot_03_64.tga", "shot_05_64.tga",
                                 "shot_06_64.tga", "shot_07_64.tga", "shot_14_64.tga", "shot_15_64.tga",
                                 "shot_16_64.tga", "shot_31_64.tga", "shot_35_64.tga", "shot_36_64.tga",
                                 "bih_bloodsquirt02.tga", "bloodsplat01.tga"};
    for (const char* name : blood) misc.push_back(kit_peg_image_32(name, 64, 64, draw(64, 64, blood_blot)));
    int icon_index = 0;
    for (const char* name : weapon_icons) misc.push_back(kit_peg_image_32(name, 64, 32, weapon_icon(icon_index++)));
    // The HUD's bitmaps live for the run, like the rest of misc.peg.
    for (kit_peg_image& hud : kit_hud_images()) misc.push_back(std::move(hud));
    if (!add_peg(demo, "misc.peg", misc))
        return false;
    if (!add_peg(demo, "interface-start.peg",
                 {kit_peg_image_32("LegalScreenPC.tga", KIT_LEGAL_WIDTH, KIT_LEGAL_HEIGHT, kit_demo_legal_picture())}))
        return false;

    // HUD and interface fonts are authored for 1600 x 1200, the others for 512 x 448.
    const demo_font fonts[] = {
        {"hudPC.kf", 30}, {"interfacePC.kf", 34}, {"title2.kf", 18}, {"bigtitle.kf", 26}, {"smallfont.kf", 10},
    };
    for (const demo_font& wanted : fonts) {
        kit_font font;
        std::string error;
        if (!kit_font_rasterise(KIT_FONT_PATH, wanted.pixel_height, 32, 255, "AVTWYLPo.,", &font, &error)) {
            demo->error = std::string(wanted.name) + ": " + error;
            return false;
        }
        if (!kit_demo_add_file(demo, GROUP, wanted.name, kit_font_bytes(font)))
            return false;
    }
    return true;
}
