// Procedural pictures of the main menu, loading, demo and endgame screens.
#include "tools/kit/demo_front_end.h"

#include "tools/kit/demo_build.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// A picture of one colour shaded by a pattern of (x, y): 0..255 scales the colour.
template <typename Shade>
std::vector<uint8_t> shaded(int w, int h, const uint8_t rgb[3], Shade shade)
{
    // Width is widened to size_t before the multiplications, so the byte count isn't computed in
    // int. Pixels lie row by row from the top, four bytes each.
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            const int s = shade(x, y);
            // The shade must stay within 0 to 255: the quotient then never exceeds the base
            // channel, while a larger one could wrap in the cast to a byte. Division truncates, so
            // channel 190 at shade 170 gives 32300 / 255 = 126.
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(rgb[c] * s / 255);
            p[3] = 255;
        }
    return px;
}

// Encodes the images into one package in memory and hands it to the "Permanent_data" group, which
// the manifest must already have declared. An encoding failure is stored in demo->error with the
// package name in front; a failure to add the file leaves its own message there.
bool add_pack(kit_demo* demo, const char* name, const std::vector<kit_peg_image>& images)
{
    std::vector<uint8_t> bytes;
    std::string error;
    if (!kit_peg(images, &bytes, &error)) {
        demo->error = std::string(name) + ": " + error;
        return false;
    }
    return kit_demo_add_file(demo, "Permanent_data", name, bytes);
}

} // namespace

std::vector<kit_peg_image> kit_front_end_menu_pictures()
{
    std::vector<kit_peg_image> out;
    // The logo: a gold bar with dark blocks for letters, clear around them.
    std::vector<uint8_t> logo(256 * 32 * 4, 0);
    // The buffer starts zeroed, so the two rows and four columns skipped at each edge keep alpha 0
    // and form the clear margin.
    for (int y = 2; y < 30; ++y)
        for (int x = 4; x < 252; ++x) {
            uint8_t* p = &logo[(static_cast<size_t>(y) * 256 + x) * 4];
            // Columns fall into cells of 24, and each even cell holds a dark block from its fifth
            // column on, in rows 7 to 25. Cell 2 covers x 48 to 71, so its block runs from 52 to
            // 71; the last block, starting at 244, is cut short by the bar's end at 251.
            const bool letter = (x / 24) % 2 == 0 && y > 6 && y < 26 && x % 24 > 3;
            p[0] = letter ? 90 : 250;
            p[1] = letter ? 60 : 200;
            p[2] = letter ? 20 : 60;
            p[3] = 255;
        }
    out.push_back(kit_peg_image_32("zanquore2.tga", 256, 32, logo));
    // Backdrops: soft diagonal bands that show the pan.
    out.push_back(kit_peg_image_32("menu_back_h.tga", 256, 128, shaded(256, 128, KIT_BACKDROP_H_RGB, [](int x, int y) {
                                       // Bands are 16 pixels wide along x + y and alternate
                                       // between shades 170 and 255: a sum of 20 falls in band 1,
                                       // which is full colour.
                                       return 170 + ((x + y) / 16 % 2) * 85;
                                   })));
    out.push_back(kit_peg_image_32("menu_back_v.tga", 128, 256, shaded(128, 256, KIT_BACKDROP_V_RGB, [](int x, int y) {
                                       // x - y goes down to -255, and C++ division and remainder
                                       // would carry the sign: -20 would give 170 - 85 = 85, a
                                       // third shade. Adding 512, a multiple of the 32-pixel
                                       // period, keeps the value positive without shifting the
                                       // bands.
                                       return 170 + ((x - y + 512) / 16 % 2) * 85;
                                   })));
    // The level select's pictures, one colour per level with a band that tells them apart, and
    // the pieces of the frame around them.
    const struct {
        const char* name;
        uint8_t rgb[3];
    } levels[4] = {{"demo_level.tga", {190, 70, 50}},
                   {"demo2_level.tga", {70, 110, 160}},
                   {"yard_level.tga", {90, 140, 60}},
                   {"range_level.tga", {200, 180, 60}}};
    for (int i = 0; i < 4; ++i)
        out.push_back(kit_peg_image_32(levels[i].name, 144, 128, shaded(144, 128, levels[i].rgb, [i](int x, int y) {
                                           // For i = 1 the full-colour bands are rows 16 to 31, 64
                                           // to 79 and 112 to 127; the remaining rows alternate
                                           // between 190 and 150 in columns 24 pixels wide.
                                           return (y / 16) % 3 == i ? 255 : 150 + (x % 48 < 24 ? 40 : 0);
                                       })));
    const uint8_t frame_rgb[3] = {200, 170, 90};
    // All four frame pieces share this diagonal hatch, which repeats every four pixels and starts
    // afresh at each piece's own corner.
    const auto edge = [](int x, int y) { return (x + y) % 4 < 2 ? 255 : 190; };
    out.push_back(kit_peg_image_32("sel_frame_lef.tga", 8, 128, shaded(8, 128, frame_rgb, edge)));
    out.push_back(kit_peg_image_32("sel_frame_rit.tga", 8, 128, shaded(8, 128, frame_rgb, edge)));
    out.push_back(kit_peg_image_32("sel_frame_top.tga", 160, 6, shaded(160, 6, frame_rgb, edge)));
    out.push_back(kit_peg_image_32("sel_frame_bot.tga", 160, 6, shaded(160, 6, frame_rgb, edge)));
    // The profile statistics' single-player portrait and the locked picture.
    const uint8_t alias_rgb[3] = {120, 100, 70}, padlock_rgb[3] = {150, 150, 150};
    out.push_back(kit_peg_image_32("profile_alias.tga", 200, 250, shaded(200, 250, alias_rgb, [](int x, int y) {
                                       const int dx = x - 100, dy = y - 90;
                                       // The head is a disc of radius 50 around (100, 90); the
                                       // shoulders are a block from row 151 down, spanning x 21 to
                                       // 179.
                                       return dx * dx + dy * dy < 50 * 50 || (y > 150 && std::abs(dx) < 80) ? 255 : 90;
                                   })));
    // The bot manager's picture beside its first rows: a head and shoulders with a visor band.
    const uint8_t bot_rgb[3] = {80, 110, 130};
    out.push_back(kit_peg_image_32("bot_alias.tga", 176, 255, shaded(176, 255, bot_rgb, [](int x, int y) {
                                       const int dx = x - 88, dy = y - 80;
                                       // The visor lies wholly inside the head's disc, so it has
                                       // to be tested first or the disc would paint over it.
                                       if (y > 70 && y < 86 && std::abs(dx) < 40) return 60;
                                       return dx * dx + dy * dy < 46 * 46 || (y > 140 && std::abs(dx) < 76) ? 255 : 70;
                                   })));
    out.push_back(kit_peg_image_32("ex_padlock.tga", 64, 64, shaded(64, 64, padlock_rgb, [](int x, int y) {
                                       // The body fills x 13 to 51 from row 29 down. Dividing x by
                                       // 6 picks the shackle's two legs, x 18 to 23 and 42 to 47,
                                       // in rows 9 to 28.
                                       return (y > 28 && x > 12 && x < 52) || (y <= 28 && y > 8 && (x / 6 == 3 || x / 6 == 7)) ? 255 : 40;
                                   })));
    // The extras movies' thumbnails: a frame with a bar across, one colour each.
    const uint8_t thumbs[2][3] = {{60, 110, 190}, {190, 120, 60}};
    const char* const thumb_names[2] = {"mv_thumb_opening.tga", "mv_thumb_farewell.tga"};
    for (int i = 0; i < 2; ++i)
        out.push_back(kit_peg_image_32(thumb_names[i], 128, 96, shaded(128, 96, thumbs[i], [](int x, int y) {
                                           return x < 4 || x > 123 || y < 4 || y > 91 || (y > 40 && y < 56) ? 255 : 120;
                                       })));
    return out;
}

bool kit_demo_add_concept_pictures(kit_demo* demo)
{
    // Each picture a colour of its own with rings, so that stepping shows a change.
    struct picture {
        const char* name;
        uint8_t rgb[3];
    };
    const picture one[3] = {{"cncpt_agent.tga", {170, 150, 110}}, {"cncpt_guard.tga", {110, 140, 100}},
                            {"cncpt_mech.tga", {150, 150, 170}}};
    const picture two[4] = {{"cncpt_grounds.tga", {190, 70, 50}}, {"cncpt_yard.tga", {90, 140, 60}},
                            {"cncpt_pistol.tga", {120, 120, 130}}, {"cncpt_crate.tga", {160, 120, 70}}};
    const auto rings = [](int x, int y) {
        const int dx = x - 128, dy = y - 96;
        // Rings change at equal steps of squared distance, which avoids a square root and makes
        // them thinner outwards: the dark centre ends at radius 20, the first bright ring near
        // 28.3, the next dark one near 34.6.
        return (dx * dx + dy * dy) / 400 % 2 ? 255 : 130;
    };
    std::vector<kit_peg_image> first, second;
    for (const picture& p : one) first.push_back(kit_peg_image_32(p.name, 256, 192, shaded(256, 192, p.rgb, rings)));
    for (const picture& p : two) second.push_back(kit_peg_image_32(p.name, 256, 192, shaded(256, 192, p.rgb, rings)));
    // The second package is built only if the first succeeded, so demo->error still describes the
    // first failure.
    return add_pack(demo, "cncpt_one.peg", first) && add_pack(demo, "cncpt_two.peg", second);
}

// Packages are added one after another and the first failure ends the step, with the reason in
// demo->error; those added before it stay in the group.
bool kit_demo_add_front_end_pictures(kit_demo* demo)
{
    if (!kit_demo_add_concept_pictures(demo)) return false;
    const auto grid = [](int x, int y) { return x % 32 == 0 || y % 32 == 0 ? 120 : 255; };
    if (!add_pack(demo, "interface-hero.peg",
                  {kit_peg_image_32("loading_bg.tga", 512, 256, shaded(512, 256, KIT_LOADING_RGB, grid))}))
        return false;
    const uint8_t upsell[2][3] = {{200, 60, 60}, {60, 60, 200}};
    if (!add_pack(demo, "interface-demo.peg",
                  {kit_peg_image_32("upsell_1.tga", 512, 448, shaded(512, 448, upsell[0], grid)),
                   kit_peg_image_32("upsell_2.tga", 512, 448, shaded(512, 448, upsell[1], grid))}))
        return false;
    // Names and tints are paired by index, so both arrays must keep the same order and length as
    // the loop's count.
    const char* const portraits[4] = {"guard_source.tga", "miner_source.tga", "miner2_source.tga", "merc_source.tga"};
    const uint8_t tints[4][3] = {{90, 110, 80}, {130, 100, 70}, {110, 90, 120}, {80, 80, 90}};
    std::vector<kit_peg_image> images;
    for (int i = 0; i < 4; ++i)
        images.push_back(kit_peg_image_32(portraits[i], 512, 448, shaded(512, 448, tints[i], [](int x, int y) {
                                              const int dx = x - 256, dy = y - 200;
                                              // Every portrait has the same bright disc of radius
                                              // 120, so only the tint distinguishes them.
                                              return dx * dx + dy * dy < 120 * 120 ? 255 : 140;
                                          })));
    return add_pack(demo, "interface-endgame.peg", images);
}
