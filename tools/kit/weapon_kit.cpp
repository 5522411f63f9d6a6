// The weapon asset generator: descriptions in, game files out.
#include "tools/kit/weapon_kit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "tools/kit/demo_build.h"
#include "tools/kit/fp_model_writer.h"
#include "tools/kit/mesh_writer.h"
#include "tools/kit/table_writer.h"

namespace {

// Words of a line; a double-quoted word may hold spaces.
bool split_words(const std::string& line, std::vector<std::string>* words)
{
    words->clear();
    size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        // A '#' starts a comment only where a word would begin. Inside a quoted word, or in the
        // middle of a bare one such as a#b, it is an ordinary character.
        if (line[i] == '#') break;
        std::string w;
        if (line[i] == '"') {
            const size_t end = line.find('"', i + 1);
            // Failing here lets the parser report the line rather than take the rest of it as one
            // word. A closed but empty pair of quotes does give an empty word, which the parser
            // turns down itself.
            if (end == std::string::npos) return false;
            w = line.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) w += line[i++];
        }
        words->push_back(w);
    }
    return true;
}

bool to_float(const std::string& s, float* out)
{
    char* end = nullptr;
    const float v = std::strtof(s.c_str(), &end);
    // The whole word must be a number, so "1.5x" fails, as do "inf", "nan" and values too large
    // for a float. The output is left untouched on failure.
    if (s.empty() || end == nullptr || *end != '\0' || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool to_int(const std::string& s, int* out)
{
    float v = 0.0f;
    // Going through float accepts "64.0" and "1e2" as whole numbers and refuses "2.5". The limit
    // of one million stays well below 2^24, up to which a float holds every integer exactly.
    if (!to_float(s, &v) || v != std::floor(v) || v < -1e6f || v > 1e6f) return false;
    *out = static_cast<int>(v);
    return true;
}

// world_text and icon_painter treat a name they do not know as a pistol, so the parser uses this
// test to catch a misspelt shape first. A new shape has to be added in all three places.
bool known_shape(const std::string& s) { return s == "pistol" || s == "launcher" || s == "rifle"; }

// A name that becomes a file of the game folder: no path, no control characters.
bool plain_name(const std::string& s)
{
    if (s.empty() || s.size() > 60) return false;
    // The bytes are read as unsigned so that those of a UTF-8 name, 0x80 and up, do not turn
    // negative and count as control characters.
    for (unsigned char c : s)
        if (c < 0x20 || c == '/' || c == '\\' || c == '"' || c == ':') return false;
    return s != "." && s != "..";
}

std::string f(float v)
{
    char text[32];
    // "%g" drops trailing zeros and keeps six significant digits, so 0.4f is written as 0.4 and
    // not with its binary rounding error.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

// A third-person gun: slide and grip, longer and wider for the bigger shapes; the muzzle at the
// front, the grip where a hand holds it.
std::string world_text(const std::string& name, const std::string& shape)
{
    const float len = shape == "launcher" ? 0.32f : shape == "rifle" ? 0.4f : 0.18f;
    const float wid = shape == "launcher" ? 0.07f : shape == "rifle" ? 0.045f : 0.04f;
    // The muzzle tag sits 0.02 beyond the length: a pistol of length 0.18 has it at 0.2 and its
    // main box at 0, a rifle of length 0.4 has them at 0.42 and 0.22. The texture names derive
    // from the mesh name, so two meshes do not share a bitmap by accident.
    return "kind static\nlods 1 inf\ntag muzzle_1 - 0 0.03 " + f(len + 0.02f) + "\ntag grip_1 - 0 -0.06 -0.1\n" +
           "sphere body - 0 0 0 " + f(len + 0.12f) + "\npart box " + name + "_metal.tga - 0 0.03 " + f(len - 0.18f) +
           " " + f(wid) + " " + f(wid) + " " + f(len) + "\npart box " + name +
           "_grip.tga - 0 -0.06 -0.1 0.035 0.08 0.04\n";
}

std::string casing_text(const std::string& name)
{
    return "kind static\nlods 1 inf\nsphere body - 0 0 0 0.03\npart cylinder " + name + "_brass.tga - 0 0 0 0.008 0.025 6\n";
}

// A round with its tip, longer than a casing, lying along the model's forward axis.
std::string round_text(const std::string& name)
{
    return "kind static\nlods 1 inf\nsphere body - 0 0 0 0.04\npart cylinder " + name + "_brass.tga - 0 0 0 0.01 0.05 6\n" +
           "part box " + name + "_tip.tga - 0 0 0.03 0.008 0.008 0.012\n";
}

using painter = bool (*)(int x, int y, int w, int h);

std::vector<uint8_t> paint(int w, int h, painter inside, uint8_t r, uint8_t g, uint8_t b)
{
    // Everything starts as clear black, and only the pixels the painter accepts get the colour and
    // full alpha. The painter is given the size as well, so one function can draw the same picture
    // at several sizes.
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (inside(x, y, w, h)) {
                uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
                p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
            }
    return px;
}

// A reticle: four arms two pixels wide round an open centre, as the HUD's shared one.
bool reticle(int x, int y, int w, int h)
{
    // For an even size the centre lies between two pixels, which is why the ranges are lopsided.
    // At 16 x 16 the vertical arms fill columns 7 and 8, in rows 0 to 4 and 11 to 15, leaving six
    // rows open.
    const int d = x - w / 2, e = y - h / 2;
    return (d >= -1 && d <= 0 && (e < -3 || e > 2)) || (e >= -1 && e <= 0 && (d < -3 || d > 2));
}

// A gun's side view for the strip, white so the HUD tint colours it: a barrel along the top and
// a grip below its back, longer for the bigger shapes.
template <int LengthPercent>
bool silhouette(int x, int y, int w, int h)
{
    // The length is a template argument so that each variant is a plain function that fits the
    // painter type. At 36 x 24 the barrel starts at column 3 and ends at 33 for 100 percent or at
    // 26 for 60; the grip fills columns 6 to 11, rows 13 to 20.
    const int left = w / 10, right = w - w / 10 - (100 - LengthPercent) * w / 200;
    const bool barrel = x >= left && x <= right && y >= h / 4 && y <= h / 2;
    const bool grip = x >= left + w / 12 && x <= left + w / 12 + w / 7 && y > h / 2 && y <= h - h / 6;
    return barrel || grip;
}

// A frame one or two pixels wide round the edge.
bool frame(int x, int y, int w, int h) { return x < 2 || y < 2 || x >= w - 2 || y >= h - 2; }

// A flash: a bright star fading out from the centre.
std::vector<uint8_t> flash_pixels(int side)
{
    std::vector<uint8_t> px(static_cast<size_t>(side) * side * 4, 0);
    const float c = (side - 1) * 0.5f;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Coordinates run from -1 to 1 across the square, so the corners have d above 1 and
            // are clamped to clear. A pixel near either axis gains half of the remaining
            // brightness: at d = 0.5 it gets 0.75 on an arm and 0.5 off it. Green and blue fall
            // with the brightness too, which shifts the edge towards orange.
            const float dx = (x - c) / c, dy = (y - c) / c, d = std::sqrt(dx * dx + dy * dy);
            const float arms = std::min(std::abs(dx), std::abs(dy)) < 0.12f ? 0.5f : 0.0f;
            const float a = std::clamp(1.0f - d + arms * (1.0f - d), 0.0f, 1.0f);
            uint8_t* p = &px[(static_cast<size_t>(y) * side + x) * 4];
            p[0] = 255, p[1] = static_cast<uint8_t>(200 + 55 * a), p[2] = static_cast<uint8_t>(120 * a);
            p[3] = static_cast<uint8_t>(255 * a);
        }
    return px;
}

// A scope mask's quadrant (dark beyond a quarter circle about the bottom-right corner, with a
// bright rim) or a ring (a soft annulus), both white or black with alpha.
std::vector<uint8_t> shape_pixels(const kit_weapon_shape& s)
{
    const int n = s.side;
    std::vector<uint8_t> px(static_cast<size_t>(n) * n * 4, 0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * n + x) * 4];
            if (s.ring) {
                const float c = (n - 1) * 0.5f, d = std::hypot(x - c, y - c) / c;
                // The ring is brightest at 0.8 of the half side and fades out a sixth to either
                // side, from about 0.63 to 0.97.
                const float a = std::clamp(1.0f - std::abs(d - 0.8f) * 6.0f, 0.0f, 1.0f);
                p[0] = p[1] = p[2] = 255;
                p[3] = static_cast<uint8_t>(255 * a);
            } else {
                // The distance is measured from the bottom-right pixel as a share of the side.
                // With a side of 64, along the bottom row, pixels up to 57 away are clear, 58 and
                // 59 form the grey rim, and those from 60 on are opaque black.
                const float d = std::hypot(static_cast<float>(n - 1 - x), static_cast<float>(n - 1 - y)) / n;
                const bool rim = d > 0.9f && d <= 0.93f;
                p[0] = p[1] = p[2] = rim ? 200 : 0;
                p[3] = d > 0.9f ? 255 : 0;
            }
        }
    return px;
}

// A digit, white on clear: a 3 x 5 glyph at three pixels a cell in the middle of a 16 x 16 square.
std::vector<uint8_t> digit_pixels(int digit)
{
    static const char* const glyphs[10] = {"111101101101111", "010110010010111", "111001111100111", "111001111001111",
                                           "101101111001001", "111100111001111", "111100111101111", "111001001001001",
                                           "111101111101111", "111101111001111"};
    std::vector<uint8_t> px(16 * 16 * 4, 0);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 9; ++x)
            if (glyphs[digit][(y / 3) * 3 + x / 3] == '1') {
                // Adding 3 to x puts the nine-pixel glyph in columns 3 to 11. The cell is found by
                // dividing by three: x = 4, y = 7 reads character 2 * 3 + 1 = 7 of the glyph. The
                // digit must be 0 to 9, as it indexes the array directly.
                uint8_t* p = &px[(static_cast<size_t>(y) * 16 + x + 3) * 4];
                p[0] = p[1] = p[2] = p[3] = 255;
            }
    return px;
}

std::vector<uint8_t> swatch(int side, const std::string& name)
{
    // An FNV-1a hash of the name picks the colour, so a bitmap keeps its colour from build to
    // build and different names usually look different. Each channel takes seven bits on top of 80
    // and lies between 80 and 207, neither near black nor white.
    uint32_t hash = 2166136261u;
    for (unsigned char ch : name) hash = (hash ^ ch) * 16777619u;
    std::vector<uint8_t> px(static_cast<size_t>(side) * side * 4);
    for (int i = 0; i < side * side; ++i) {
        px[i * 4 + 0] = static_cast<uint8_t>(80 + (hash & 0x7F));
        px[i * 4 + 1] = static_cast<uint8_t>(80 + ((hash >> 8) & 0x7F));
        px[i * 4 + 2] = static_cast<uint8_t>(80 + ((hash >> 16) & 0x7F));
        px[i * 4 + 3] = 255;
    }
    return px;
}

painter icon_painter(const std::string& shape)
{
    return shape == "launcher" ? silhouette<100> : shape == "rifle" ? silhouette<90> : silhouette<60>;
}

// The name of the record a line of skeleton.tbl opens, or "" for another line.
std::string record_name(const std::string& line)
{
    const size_t at = line.find("$Name:");
    if (at == std::string::npos) return "";
    // When there is no opening quote the search for the closing one is skipped, because npos + 1
    // wraps to 0 and would start again from the front of the line. An unquoted or unclosed name
    // counts as no record.
    const size_t open = line.find('"', at), close = open == std::string::npos ? open : line.find('"', open + 1);
    return close == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
}

}  // namespace

std::string kit_weapon_sound_file(const std::string& row)
{
    // Letters and digits are lower-cased and each run of other characters becomes one underscore,
    // with none at either end: "Glock Fire (Alt)" gives "glock_fire_alt.wav". Rows that differ
    // only in case or punctuation therefore get the same file.
    std::string out;
    for (unsigned char c : row) {
        if (std::isalnum(c)) out += static_cast<char>(std::tolower(c));
        else if (!out.empty() && out.back() != '_') out += '_';
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out + ".wav";
}

// Each line is handled by its first word, in one chain of branches. The first bad line ends the
// parse with its number in the error and leaves out partly filled. Requirements that span several
// lines are checked after the loop, so the lines may come in any order.
bool kit_weapon_parse(const std::string& text, const std::string& source, kit_weapon* out, std::string* error)
{
    *out = kit_weapon{};
    out->source = source;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    std::vector<std::string> w;
    for (; std::getline(lines, line); ) {
        ++number;
        // getline splits at the line feed only, so a file with CR-LF ends would otherwise keep the
        // '\r'.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto fail = [&](const std::string& why) {
            *error = source + " line " + std::to_string(number) + ": " + why;
            return false;
        };
        if (!split_words(line, &w)) return fail("a quote is not closed");
        if (w.empty()) continue;
        const std::string& k = w[0];
        const size_t n = w.size();
        // This covers the words after the keyword, so the branches below need not test for empty
        // ones.
        for (size_t i = 1; i < n; ++i)
            if (w[i].empty() || w[i].size() > 60) return fail("a word of 1 to 60 characters");
        if (k == "gun" && n == 2) {
            out->gun = w[1];
        } else if (k == "first_person" && n >= 3 && n <= 5) {
            out->fp_model = w[1];
            out->fp_set = w[2];
            // "left" is recognised only as the last word, and the shape is present if four words
            // remain without it. So MODEL "SET" left keeps the default shape, MODEL "SET" rifle
            // left sets both, and five words not ending in "left" are refused. A second
            // first_person line replaces the model and set, while fp_tags, fp_bones and fp_anims
            // lines add up.
            out->fp_left = w[n - 1] == "left";
            if (n - (out->fp_left ? 1 : 0) == 4) out->fp_shape = w[3];
            if (!plain_name(w[1]) || !known_shape(out->fp_shape) || (n == 5 && !out->fp_left))
                return fail("first_person MODEL \"SET\" [pistol|launcher|rifle] [left]");
        } else if (k == "fp_tags" && n >= 2) {
            out->fp_tags.insert(out->fp_tags.end(), w.begin() + 1, w.end());
        } else if (k == "fp_bones" && n >= 2) {
            out->fp_bones.insert(out->fp_bones.end(), w.begin() + 1, w.end());
        } else if (k == "fp_anims" && n >= 3 && n % 2 == 1) {
            // An odd word count means the names and seconds after the keyword pair up, so i + 1 is
            // a valid index here.
            for (size_t i = 1; i + 1 < n; i += 2) {
                float s = 0.0f;
                if (!to_float(w[i + 1], &s) || s <= 0.0f || s > 30.0f) return fail("fp_anims NAME SECONDS ... (0 to 30 s)");
                if (w[i] == "idle" || w[i] == "run" || w[i] == "loop_fire") return fail(w[i] + " is a loop state, always made");
                out->fp_anims.push_back({w[i], s});
            }
        } else if (k == "world" && (n == 2 || n == 3)) {
            const std::string shape = n == 3 ? w[2] : "pistol";
            if (!plain_name(w[1]) || !known_shape(shape)) return fail("world MESH [pistol|launcher|rifle]");
            // The first world line gives the gun's own mesh, and later ones only add meshes to be
            // built. Their order in the file therefore matters.
            if (out->world.empty()) {
                out->world = w[1];
                out->world_shape = shape;
            } else {
                out->extra_worlds.push_back({w[1], shape});
            }
        } else if (k == "casing" && n == 2 && plain_name(w[1])) {
            out->casing = w[1];
        } else if (k == "round" && n == 2 && plain_name(w[1])) {
            out->rounds.push_back(w[1]);
        } else if (k == "reticle" && n == 2 && plain_name(w[1])) {
            out->reticle = w[1];
        } else if (k == "icons" && (n == 2 || n == 3) && plain_name(w[1])) {
            out->icons = w[1];
            if (n == 3) out->icon_shape = w[2];
            if (!known_shape(out->icon_shape)) return fail("icons STEM [pistol|launcher|rifle]");
        } else if (k == "flash" && n == 2 && plain_name(w[1])) {
            out->flashes.push_back(w[1]);
        } else if (k == "bitmap" && n >= 2) {
            for (size_t i = 1; i < n; ++i)
                if (!plain_name(w[i])) return fail("a bitmap name without a path");
            out->bitmaps.insert(out->bitmaps.end(), w.begin() + 1, w.end());
        } else if (k == "digits" && n == 2 && plain_name(w[1])) {
            out->digits = w[1];
        } else if (k == "border" && n == 4 && plain_name(w[1])) {
            kit_weapon_border b{w[1]};
            // to_int fills the fields before the range is tested, and the border is stored only
            // when the whole test passes. The upper limit also bounds the memory for the pixels.
            if (!to_int(w[2], &b.width) || !to_int(w[3], &b.height) || b.width < 4 || b.height < 4 || b.width > 512 ||
                b.height > 512)
                return fail("border BITMAP WIDTH HEIGHT (4 to 512 pixels)");
            out->borders.push_back(b);
        } else if ((k == "mask" || k == "ring") && n == 3 && plain_name(w[1])) {
            // Both keywords share one structure, and the flag tells shape_pixels which picture to
            // draw.
            kit_weapon_shape sh{w[1], k == "ring"};
            if (!to_int(w[2], &sh.side) || sh.side < 4 || sh.side > 512) return fail(k + " BITMAP SIDE (4 to 512 pixels)");
            out->shapes.push_back(sh);
        } else if (k == "glare" && n == 6) {
            kit_weapon_glare g{w[1], w[2]};
            if (!to_int(w[3], &g.r) || !to_int(w[4], &g.g) || !to_int(w[5], &g.b) || g.r < 0 || g.g < 0 || g.b < 0 ||
                g.r > 255 || g.g > 255 || g.b > 255 || !plain_name(w[2]))
                return fail("glare \"NAME\" CORONA R G B (0 to 255)");
            out->glares.push_back(g);
        } else if ((k == "shot" || k == "sound") && n == 4) {
            kit_weapon_sound s{w[1], 0.0f, 0.0f, k == "shot"};
            // Only the duration is limited here. The pitch is judged in kit_weapon_check_sounds,
            // where it can be compared with the sounds of the other files.
            if (!to_float(w[2], &s.hertz) || !to_float(w[3], &s.seconds) || s.seconds <= 0.0f || s.seconds > 5.0f)
                return fail(k + " \"ROW\" HERTZ SECONDS (up to 5 s)");
            out->sounds.push_back(s);
        } else if (k == "item" && n == 5 && plain_name(w[1]) && plain_name(w[3])) {
            // has_item must be tested before it is set: the first item line fills item, and each
            // later one opens a new entry in extra_items, which the reference below then picks as
            // the last.
            if (out->has_item) out->extra_items.emplace_back();
            out->has_item = true;
            kit_item_type& i = out->extra_items.empty() ? out->item : out->extra_items.back();
            i.name = w[1];
            i.hud_name = w[2];
            i.pickup_single = w[2];
            // The description names the mesh without an extension; the item refers to the ".k3d"
            // name, the same one that kit_weapon_model_files puts in its ccrunch lines.
            i.mesh = w[3] + ".k3d";
            if (!to_int(w[4], &i.count) || i.count < 0) return fail("item NAME \"HUD NAME\" MESH COUNT");
            i.respawn_seconds = 30;
            i.flags = {"category_weapon", "spins_in_multi", "bobs_in_multi"};
        } else if (k == "holder" && n == 2) {
            out->holder = w[1];
        } else if (k == "action" && n == 4 && plain_name(w[2])) {
            kit_weapon_action a{w[1], w[2]};
            if (!to_float(w[3], &a.seconds) || a.seconds <= 0.0f) return fail("action NAME FILE SECONDS");
            out->actions.push_back(a);
        } else {
            return fail("unknown or malformed line \"" + k + "\" (see tools/kit/weapon_kit.h)");
        }
    }
    const auto missing = [&](const char* what) {
        *error = source + ": a gun needs " + what;
        return false;
    };
    // A description without a gun line may hold nothing but shared assets, so the model and mesh
    // are demanded only of a gun.
    if (!out->gun.empty()) {
        if (out->fp_model.empty()) return missing("a first_person line");
        if (out->world.empty()) return missing("a world line");
        // The weapon name is filled in at the end because the gun line may come after the item
        // lines.
        if (out->has_item) out->item.weapon = out->gun;
        for (kit_item_type& i : out->extra_items) i.weapon = out->gun;
    }
    // kit_weapon_skeleton_table skips a description without a holder, which would drop its actions
    // without a word.
    if (!out->actions.empty() && out->holder.empty()) return missing("a holder for its actions");
    return true;
}

// Makes sure a listener can tell the weapons' tones apart. The tones of others are listed first,
// and each weapon tone that passes is added, so later ones are compared with both, including those
// of the same weapon. The others are not compared with each other: the demo's "Alarm" and "Guard
// Grenade Alert" may both be at 740 Hz.
bool kit_weapon_check_sounds(const std::vector<kit_weapon>& weapons, const std::vector<kit_demo_sound_file>& others,
                             std::string* error)
{
    struct tone {
        std::string what;
        float hertz;
    };
    std::vector<tone> seen;
    for (const kit_demo_sound_file& o : others)
        if (o.frequency > 0.0f) seen.push_back({o.file, o.frequency});
    // Entries below this index came from others, which decides the wording of the error.
    const size_t kit_tones = seen.size();
    for (const kit_weapon& wp : weapons)
        for (const kit_weapon_sound& s : wp.sounds) {
            const std::string what = wp.source + " \"" + s.row + "\"";
            // Noise is for rows no listener has to tell apart; it takes no pitch from the others.
            const bool noise = s.hertz == 0.0f;
            if (!noise && (s.hertz < 300.0f || s.hertz > 9000.0f)) {
                *error = what + ": a tone of 300 to 9000 Hz or 0 for noise, not " + f(s.hertz);
                return false;
            }
            if (s.shot && s.seconds >= 0.12f) {
                *error = what + ": a shot lasts under 0.12 s";
                return false;
            }
            for (size_t i = 0; !noise && i < seen.size(); ++i) {
                // Sorting the pair makes the test the same in both directions. Against 440 Hz the
                // limit is 457.6, so 457 Hz is refused and 458 Hz is accepted.
                const float lo = std::min(seen[i].hertz, s.hertz), hi = std::max(seen[i].hertz, s.hertz);
                if (hi < lo * 1.04f) {
                    *error = what + " at " + f(s.hertz) + " Hz is within 4% of " + (i < kit_tones ? "the tone of " : "") +
                             seen[i].what + " at " + f(seen[i].hertz) + " Hz";
                    return false;
                }
            }
            if (!noise) seen.push_back({what, s.hertz});
        }
    return true;
}

// Turns the descriptions into model files, the texture list of each package and the lines of the
// ccrunch text. The done set spans all weapons, so a mesh named by several of them is built once,
// in the shape given by the first.
kit_weapon_models kit_weapon_model_files(const std::vector<kit_weapon>& weapons)
{
    kit_weapon_models out;
    std::set<std::string> done;
    const auto add_static = [&](const std::string& name, const std::string& text) {
        // The key includes the extension, so a static mesh and a first-person model of the same
        // name do not shut each other out.
        if (!done.insert(name + ".zqm").second) return;
        kit_mesh mesh;
        std::string error;
        kit_mesh_compile(text, &mesh, &error);
        out.files.push_back({name + ".zqm", kit_mesh_bytes(mesh)});
        for (const kit_mesh_lod& lod : mesh.lods) out.packages[name + ".peg"].insert(lod.textures.begin(), lod.textures.end());
        out.ccrunch += name + ".peg:" + name + ".k3d\n";
    };
    for (const kit_weapon& wp : weapons) {
        if (!wp.fp_model.empty() && done.insert(wp.fp_model + ".zqc").second) {
            kit_fp_gun_spec spec;
            spec.name = wp.fp_model;
            spec.skeleton = wp.fp_set;
            spec.kind = wp.fp_shape;
            // A tag may be repeated over several fp_tags lines or already be in the spec, and it
            // is added only once.
            for (const std::string& t : wp.fp_tags)
                if (std::find(spec.tags.begin(), spec.tags.end(), t) == spec.tags.end()) spec.tags.push_back(t);
            spec.bones = wp.fp_bones;
            spec.one_shots = wp.fp_anims;
            spec.left = wp.fp_left;
            const kit_fp_model m = kit_fp_gun_build(spec);
            out.files.push_back({wp.fp_model + ".zqc", kit_mesh_bytes(m.mesh)});
            for (const auto& [file, anim] : m.anims) out.files.push_back({file + ".zqa", kit_anim_bytes(anim)});
            // The textures of all detail levels go into the model's package, so switching level
            // does not call for another one.
            for (const kit_mesh_lod& lod : m.mesh.lods)
                out.packages[wp.fp_model + "_kcm.peg"].insert(lod.textures.begin(), lod.textures.end());
        }
        if (!wp.world.empty()) add_static(wp.world, world_text(wp.world, wp.world_shape));
        for (const auto& [mesh, shape] : wp.extra_worlds) add_static(mesh, world_text(mesh, shape));
        if (!wp.casing.empty()) add_static(wp.casing, casing_text(wp.casing));
        for (const std::string& r : wp.rounds) add_static(r, round_text(r));
    }
    return out;
}

std::vector<kit_peg_image> kit_weapon_bitmaps(const std::vector<kit_weapon>& weapons)
{
    std::vector<kit_peg_image> out;
    std::set<std::string> done;
    const auto add = [&](const std::string& name, int w, int h, const std::vector<uint8_t>& px) {
        // The first image made under a name is kept. A later request for that name is ignored,
        // even with another size or picture.
        if (done.insert(name).second) out.push_back(kit_peg_image_32(name, w, h, px));
    };
    for (const kit_weapon& wp : weapons) {
        if (!wp.reticle.empty()) {
            add(wp.reticle + ".tga", 16, 16, paint(16, 16, reticle, 255, 255, 255));
            // The second reticle has the same shape in red, under the first one's name with "_e"
            // added.
            add(wp.reticle + "_e.tga", 16, 16, paint(16, 16, reticle, 255, 60, 40));
        }
        if (!wp.icons.empty()) {
            add("ws_" + wp.icons + ".tga", 36, 24, paint(36, 24, icon_painter(wp.icon_shape), 255, 255, 255));
            add("mws_" + wp.icons + ".tga", 72, 30, paint(72, 30, icon_painter(wp.icon_shape), 255, 255, 255));
        }
        // Flashes, borders, shapes and plain bitmaps use the name exactly as written, so the
        // description must include the extension. Reticles, icons and digits are given as stems
        // and get ".tga" here.
        for (const std::string& fl : wp.flashes) add(fl, 64, 64, flash_pixels(64));
        for (const kit_weapon_border& b : wp.borders)
            add(b.bitmap, b.width, b.height, paint(b.width, b.height, frame, 255, 255, 255));
        for (const kit_weapon_shape& sh : wp.shapes) add(sh.bitmap, sh.side, sh.side, shape_pixels(sh));
        for (const std::string& bm : wp.bitmaps) add(bm, 16, 16, swatch(16, bm));
        if (!wp.digits.empty())
            for (int d = 0; d < 10; ++d) add(wp.digits + std::to_string(d) + ".tga", 16, 16, digit_pixels(d));
    }
    return out;
}

std::vector<kit_sound_set> kit_weapon_foley_sets(const std::vector<kit_weapon>& weapons)
{
    std::vector<kit_sound_set> out;
    for (const kit_weapon& wp : weapons)
        for (const kit_weapon_sound& s : wp.sounds) out.push_back({s.row, "", false, {{kit_weapon_sound_file(s.row)}}});
    return out;
}

std::vector<kit_demo_sound_file> kit_weapon_sound_files(const std::vector<kit_weapon>& weapons)
{
    std::vector<kit_demo_sound_file> out;
    for (const kit_weapon& wp : weapons)
        for (const kit_weapon_sound& s : wp.sounds) out.push_back({kit_weapon_sound_file(s.row), s.seconds, s.hertz, 0.4f});
    return out;
}

std::vector<kit_item_type> kit_weapon_items(const std::vector<kit_weapon>& weapons)
{
    std::vector<kit_item_type> out;
    for (const kit_weapon& wp : weapons)
        if (wp.has_item) {
            out.push_back(wp.item);
            out.insert(out.end(), wp.extra_items.begin(), wp.extra_items.end());
        }
    return out;
}

// Copies the table line by line and slips in the groups of the weapons, then appends the skeletons
// of the first-person sets.
std::string kit_weapon_skeleton_table(const std::vector<kit_weapon>& weapons, const std::string& table)
{
    // Each gun's group goes at the end of its holder's record, before the next "$Name:".
    std::map<std::string, std::string> groups;
    for (const kit_weapon& wp : weapons) {
        if (wp.holder.empty()) continue;
        // Weapons with the same holder add to one text, in the order of the weapons.
        std::string& g = groups[wp.holder];
        g += "$Group: " + kit_tbl_quote(wp.gun) + "\n";
        for (const kit_weapon_action& a : wp.actions)
            g += "+Action: " + kit_tbl_quote(a.name) + " " + kit_tbl_quote(a.file) + " " + f(a.seconds) + " \"\"\n";
    }
    // current starts empty, and no group has an empty holder, so lines before the first record
    // match nothing.
    std::string out, current, line;
    std::istringstream lines(table);
    const auto close_record = [&] {
        auto it = groups.find(current);
        if (it != groups.end()) {
            out += it->second;
            // Erasing the group keeps it from being written again if the table holds a second
            // record of that name.
            groups.erase(it);
        }
    };
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string name = record_name(line);
        if (!name.empty()) {
            close_record();
            current = name;
        }
        out += line + "\n";
    }
    // The last record has no "$Name:" after it to close it, so it is closed here.
    close_record();
    std::vector<kit_skeleton> sets;
    std::set<std::string> done;
    for (const kit_weapon& wp : weapons) {
        // Weapons may share a first-person set, and its skeleton is written once, built from the
        // first weapon that names it.
        if (wp.fp_model.empty() || !done.insert(wp.fp_set).second) continue;
        kit_fp_gun_spec spec;
        spec.name = wp.fp_model;
        spec.skeleton = wp.fp_set;
        spec.one_shots = wp.fp_anims;
        sets.push_back(kit_fp_gun_build(spec).skeleton);
    }
    return out + kit_skeleton_table_text(sets);
}

std::string kit_weapon_glare_table(const std::vector<kit_weapon>& weapons, const std::string& table)
{
    std::string rows;
    for (const kit_weapon& wp : weapons)
        for (const kit_weapon_glare& g : wp.glares)
            rows += "$Name: " + kit_tbl_quote(g.name) + "\n$Light Color: {" + std::to_string(g.r) + ", " +
                    std::to_string(g.g) + ", " + std::to_string(g.b) + "}\n$Corona Bitmap: " + kit_tbl_quote(g.corona) +
                    "\n$Cone Angle: 90\n$Intensity: 1.0\n$Radius Distance Factor: 0.5\n$Radius Scale Factor: 0.6\n"
                    "$Diminish Distance: 0\n";
    // The search runs from the back, so an earlier mention of "#End" is passed over and the rows
    // land before the last one. A table without it gets the rows at its end.
    const size_t end = table.rfind("#End");
    if (end == std::string::npos) return table + rows;
    return table.substr(0, end) + rows + table.substr(end);
}

bool kit_demo_read_weapons(kit_demo* demo)
{
    demo->weapons.clear();
    // With an error code the iterator does not throw on a missing folder but comes up empty, so a
    // demo without weapons still succeeds.
    std::error_code ec;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(demo->source + "/weapons", ec))
        if (entry.is_regular_file() && entry.path().extension() == ".txt") files.push_back(entry.path().filename().string());
    // The directory order is unspecified. Sorting fixes which description wins for a shared mesh
    // or bitmap and which of two close tones gets reported.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        std::vector<uint8_t> bytes;
        if (!kit_demo_read_source(demo, "weapons/" + file, &bytes)) return false;
        kit_weapon wp;
        if (!kit_weapon_parse(std::string(bytes.begin(), bytes.end()), "weapons/" + file, &wp, &demo->error)) return false;
        demo->weapons.push_back(std::move(wp));
    }
    // The tones can only be compared once every description is loaded, so this check comes last.
    return kit_weapon_check_sounds(demo->weapons, kit_demo_foley_sounds(), &demo->error);
}
