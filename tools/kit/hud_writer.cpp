// The HUD tables and bitmaps of the kit.
#include "tools/kit/hud_writer.h"

#include <cstdint>
#include <cstdio>
#include <functional>

namespace {

using painter = std::function<void(int x, int y, uint8_t* rgba)>;

// Runs the painter once for each pixel, row by row, over a zeroed buffer of four bytes per pixel.
// A painter may therefore skip a pixel to leave it fully transparent, as the crosses and frames
// do. The widening to size_t comes before the multiplications so that they are not done in int. In
// a 16 wide bitmap, pixel (3, 2) starts at byte (2 * 16 + 3) * 4 = 140.
std::vector<uint8_t> draw(int w, int h, const painter& fn)
{
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) fn(x, y, &px[(static_cast<size_t>(y) * w + x) * 4]);
    return px;
}

// The casts keep only the low eight bits, so callers must stay within 0 to 255: 256 would be
// stored as 0.
void set(uint8_t* p, int r, int g, int b, int a = 255)
{
    p[0] = static_cast<uint8_t>(r), p[1] = static_cast<uint8_t>(g), p[2] = static_cast<uint8_t>(b);
    p[3] = static_cast<uint8_t>(a);
}

kit_peg_image image(const char* name, int w, int h, const painter& fn)
{
    return kit_peg_image_32(name, w, h, draw(w, h, fn));
}

// A round: a brass case with a darker tip.
painter round_icon(int r, int g, int b)
{
    // The colour is captured by value because the painter outlives this call. The top two rows
    // take half of it: 230, 190, 90 gives a tip of 115, 95, 45.
    return [=](int, int y, uint8_t* p) { y < 2 ? set(p, r / 2, g / 2, b / 2) : set(p, r, g, b); };
}

// The counter's right end, where the reserve counts stand: a grey frame, and an inside faint
// enough that the counts drawn under it stay readable. Its width puts the counter's right edge
// (498 less this width) left of the widest reserve, so no rounds column reaches the counts.
constexpr int AMMO_END_WIDTH = 64;
painter cap()
{
    // The frame repeats every 26 rows, so one painter serves both heights. At 26 rows the bottom
    // border is rows 24 and 25; at 52 rows those two become the divider between two cells, and
    // rows 50 and 51 close the lower one.
    return [](int x, int y, uint8_t* p) {
        (x < 2 || x >= AMMO_END_WIDTH - 2 || y < 2 || y % 26 >= 24) ? set(p, 200, 200, 200) : set(p, 24, 24, 24, 60);
    };
}

painter cross(int r, int g, int b, int size)
{
    return [=](int x, int y, uint8_t* p) {
        // The arms are two pixels thick because the middle of an even size falls between two
        // pixels. For size 16 they lie on columns and rows 7 and 8, covering 0 to 4 and 11 to 15,
        // which leaves a gap of six pixels in the middle.
        const int c = size / 2, d = x - c, e = y - c;
        const bool arm = (d >= -1 && d <= 0 && (e < -3 || e > 2)) || (e >= -1 && e <= 0 && (d < -3 || d > 2));
        if (arm) set(p, r, g, b);
    };
}

painter square_icon(int r, int g, int b)
{
    // Every fifth diagonal, where x + y divides by 5, is drawn at half brightness as a stripe.
    return [=](int x, int y, uint8_t* p) { (x + y) % 5 ? set(p, r, g, b) : set(p, r / 2, g / 2, b / 2); };
}

// The damage glow: strongest at the middle of the edge, fading inwards.
painter edge_glow(bool horizontal, int w, int h)
{
    // The width and height given here must match those of the bitmap, since the fade is scaled by
    // them.
    return [=](int x, int y, uint8_t* p) {
        const int along = horizontal ? x : y, length = horizontal ? w : h;
        const int across = horizontal ? y : x, depth = horizontal ? h : w;
        // The first factor fades away from row or column 0, the second from the middle towards
        // both ends. For 128 x 16, the pixel at x 64 has alpha 255 in row 0 and 128 in row 8,
        // while x 0 has 0 in each row. Dividing last keeps the precision of the integer product.
        const int a = (255 - 255 * across / depth) * (length / 2 - std::abs(along - length / 2)) / (length / 2);
        set(p, 255, 255, 255, a < 0 ? 0 : a);
    };
}

}  // namespace

std::string kit_hud_table_text(const std::vector<kit_hud_position>& positions)
{
    std::string t = "#PS2 NTSC\n";
    char line[64];
    for (const kit_hud_position& p : positions) {
        // Three ints of at most 11 characters, with their separators, fit the buffer at their
        // longest.
        std::snprintf(line, sizeof line, "%d %d %d\n", p.index, p.x, p.y);
        t += line;
    }
    return t + "#End\n";
}

std::vector<kit_hud_position> kit_hud_demo_positions()
{
    // Each row is index, x, y. The indices have gaps, so a row's place in the list is not its
    // index: the fourth row is index 6.
    return {{0, 16, 376},  {1, 20, 388},  {2, 24, 420},  {6, 8, 8},     {10, 14, 14},  {23, 228, 12},
            {27, 150, 400}, {28, 150, 420}, {29, 16, 400}, {30, 52, 404}, {45, 420, 60}, {46, 460, 60},
            {47, 0, 220},  {50, 300, 0},  {53, 40, 60},  {56, 380, 380}, {57, 380, 400}, {58, 120, 20}};
}

std::string kit_hints_text(const std::vector<std::string>& hints)
{
    std::string t;
    // The number is the hint's place in the list, so inserting or removing one renumbers those
    // after it.
    for (size_t i = 0; i < hints.size(); ++i) t += std::to_string(i) + " \"" + hints[i] + "\"\n";
    return t;
}

std::string kit_hud_personas_text(const std::vector<kit_hud_persona>& personas)
{
    std::string t = "#Personas\n";
    char line[160];
    for (const kit_hud_persona& p : personas) {
        t += "$Name: \"" + p.name + "\"\n";
        // An empty display name leaves out the whole line instead of writing empty quotes.
        if (!p.display_name.empty()) t += "$Display Name: \"" + p.display_name + "\"\n";
        t += "$Mesh: \"" + p.mesh + "\"\n$Skeleton: \"" + p.skeleton + "\"\n";
        // Only numbers pass through the fixed buffer; the names are appended directly, so their
        // length is not bound by it. %g drops trailing zeros, so the default camera position is
        // written as <0, 0, -1>.
        std::snprintf(line, sizeof line, "$FOV: %d\n$Camera Pos: <%g, %g, %g>\n$Camera Dir: <%g, %g, %g>\n", p.fov,
                      p.camera_pos[0], p.camera_pos[1], p.camera_pos[2], p.camera_dir[0], p.camera_dir[1],
                      p.camera_dir[2]);
        t += line;
    }
    return t + "#End\n";
}

std::vector<kit_peg_image> kit_hud_images()
{
    std::vector<kit_peg_image> v;
    const struct {
        const char* name;
        int w, h, r, g, b;
    } rounds[] = {
        {"bullet_small.tga", 4, 5, 230, 190, 90},  {"bullet_med.tga", 4, 6, 230, 180, 80},
        {"bullet_large.tga", 5, 8, 220, 170, 70},  {"bullet_shell.tga", 6, 9, 200, 40, 30},
        {"bullet_slug.tga", 6, 9, 120, 160, 200},  {"bullet_gren.tga", 8, 8, 90, 120, 60},
        {"bullet_rocket.tga", 6, 12, 160, 160, 150}, {"bullet_shell_i.tga", 6, 9, 240, 120, 20},
    };
    for (const auto& r : rounds) v.push_back(image(r.name, r.w, r.h, round_icon(r.r, r.g, r.b)));
    v.push_back(image("ammo_single.tga", AMMO_END_WIDTH, 26, cap()));
    v.push_back(image("ammo_dual.tga", AMMO_END_WIDTH, 52, cap()));
    v.push_back(image("ammo_mixed.tga", AMMO_END_WIDTH, 52, cap()));
    // The two fades differ in step because they differ in width: 15 * 12 here and 9 * 20 in the
    // next one both end at alpha 180.
    v.push_back(image("ammo_ul.tga", 16, 26, [](int x, int, uint8_t* p) { set(p, 200, 200, 200, x * 12); }));
    v.push_back(image("ammo_ll.tga", 10, 26, [](int x, int, uint8_t* p) { set(p, 200, 200, 200, x * 20); }));
    v.push_back(image("ammo_gren.tga", 64, 20, [](int x, int y, uint8_t* p) {
        (y == 0 || x == 0) ? set(p, 200, 200, 200) : set(p, 20, 20, 20, 170);
    }));
    v.push_back(image("reticle.tga", 16, 16, cross(255, 255, 255, 16)));
    v.push_back(image("reticle_e.tga", 16, 16, cross(255, 60, 40, 16)));
    v.push_back(image("reticle_friend.tga", 16, 16, cross(60, 255, 60, 16)));
    v.push_back(image("reticle_multi.tga", 16, 16, cross(220, 220, 255, 16)));
    v.push_back(image("reticle_multi_e.tga", 16, 16, cross(255, 120, 40, 16)));
    v.push_back(image("damage_hor.tga", 128, 16, edge_glow(true, 128, 16)));
    v.push_back(image("damage_vert.tga", 16, 128, edge_glow(false, 16, 128)));
    // The health panel: a dark backing, a slanted white frame over it, a bar from red to green.
    v.push_back(image("Health_bg2.tga", 112, 44, [](int, int, uint8_t* p) { set(p, 10, 10, 10, 150); }));
    v.push_back(image("Health_bg.tga", 112, 44, [](int x, int y, uint8_t* p) {
        // The edge moves one pixel left every five rows, from x 12 at the top to 4 at row 40. The
        // right upright uses the same value plus 88, which keeps the two parallel. Pixels between
        // them stay unpainted, so the backing shows through.
        const int left = 12 - y / 5;  // the slant of the bar
        if (y < 3 || y > 40 || (x >= left && x < left + 2) || (x >= left + 88 && x < left + 90)) set(p, 230, 230, 230);
    }));
    // Red falls from 255 to 1 and green rises from 80 to 207 across the 128 columns. A wider
    // bitmap would take red below zero, where it wraps to a high value.
    v.push_back(image("Health_bar.tga", 128, 32, [](int x, int, uint8_t* p) { set(p, 255 - x * 2, 80 + x, 60); }));
    v.push_back(image("Health_bar_o2.tga", 128, 32, [](int x, int, uint8_t* p) { set(p, 60, 120 + x, 255); }));
    // Five segments of 12 painted columns, each followed by a transparent gap of 4.
    v.push_back(image("Healthkit_bar.tga", 80, 6, [](int x, int, uint8_t* p) {
        x % 16 < 12 ? set(p, 240, 240, 240) : set(p, 0, 0, 0, 0);
    }));
    v.push_back(image("m_health_icon.tga", 16, 16, cross(240, 240, 240, 16)));
    v.push_back(image("mp_leech_icon.tga", 32, 32, square_icon(160, 40, 160)));
    v.push_back(image("mp_invuln_icon.tga", 32, 32, square_icon(220, 220, 60)));
    v.push_back(image("mp_damage_icon.tga", 32, 32, square_icon(220, 60, 40)));
    v.push_back(image("mp_damage_icon16.tga", 16, 16, square_icon(220, 60, 40)));
    v.push_back(image("mp_slowmo_icon.tga", 32, 32, square_icon(60, 140, 220)));
    v.push_back(image("herometer_icon.tga", 32, 32, [](int x, int y, uint8_t* p) {
        const int dx = x - 16, dy = y - 16;
        // 196 is 14 squared: a disc of radius just under 14 about (16, 16).
        if (dx * dx + dy * dy < 196) set(p, 255, 255, 255);
    }));
    v.push_back(image("Message_BG.tga", 96, 96, [](int x, int y, uint8_t* p) {
        (x < 2 || y < 2 || x > 93 || y > 93) ? set(p, 180, 180, 180) : set(p, 16, 24, 32, 190);
    }));
    v.push_back(image("objectives_corn.tga", 16, 16, [](int x, int y, uint8_t* p) {
        if (x < 3 || y < 3) set(p, 220, 220, 220);
    }));
    v.push_back(image("objectives_TB.tga", 16, 16, [](int, int y, uint8_t* p) {
        if (y < 3) set(p, 220, 220, 220);
    }));
    v.push_back(image("objectives_LR.tga", 16, 16, [](int x, int, uint8_t* p) {
        if (x < 3) set(p, 220, 220, 220);
    }));
    // The objective marks: a star for the objectives, a dot for the bonus ones; hollow while open.
    auto star = [](bool filled) {
        return [filled](int x, int y, uint8_t* p) {
            const int dx = x - 8 < 0 ? 8 - x : x - 8, dy = y - 8 < 0 ? 8 - y : y - 8;
            // Adding the smaller distance again pulls the diagonals in. Along an axis r is the
            // plain distance, so a point reaches 8 pixels out; on a diagonal it is three times dx,
            // so only 2 pixels fit under 9. The hollow form keeps just r 7 and 8.
            const int r = dx + dy + (dx < dy ? dx : dy);  // a four-pointed star
            if (r < 9 && (filled || r > 6)) set(p, 255, 255, 255);
        };
    };
    auto dot = [](bool filled) {
        return [filled](int x, int y, uint8_t* p) {
            // Squared distances avoid a root. A pixel 4 to the right gives 16 and is drawn in both
            // forms; one 3 to the right gives 9 and is drawn only when filled.
            const int d = (x - 8) * (x - 8) + (y - 8) * (y - 8);
            if (d < 25 && (filled || d > 12)) set(p, 255, 255, 255);
        };
    };
    v.push_back(image("objectives_star_o.tga", 16, 16, star(false)));
    v.push_back(image("objectives_star.tga", 16, 16, star(true)));
    v.push_back(image("objectives_dot_o.tga", 16, 16, dot(false)));
    v.push_back(image("objectives_dot.tga", 16, 16, dot(true)));
    return v;
}
