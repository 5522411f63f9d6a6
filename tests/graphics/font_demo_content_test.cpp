// The demo's kit-made images and fonts load as the game loads them: misc.peg with its
// defaults and the device's bitmaps, the legal picture, and five fonts that carry "®".
#include "tests/graphics/bitmap_test_support.h"

#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "tools/kit/demo_build.h"
#include "tools/kit/demo_graphics.h"

namespace {

TEST_F(bm_fixture, DemoImagesAndFontsLoad)
{
    kit_demo demo;
    demo.groups.push_back({"Permanent_data", 0, -1, "", {}});
    ASSERT_TRUE(kit_demo_step_graphics(&demo)) << demo.error;
    for (const kit_blob& file : demo.groups[0].files)
        add(file.name, file.bytes);

    bm_init();
    EXPECT_GE(bm_placeholder(), 0);
    for (const char* name : {"misc-user.tga", "misc-anim.tga", "misc-seq.tga", "glograd.tga", "metal_detailmap01.tga",
                             "ground_detailmap01.tga", "gray16x16.tga"})
        EXPECT_GE(bm_find(name), 0) << name;
    int32_t levels = 0;
    bm_get_info(bm_find("metal_detailmap01.tga"), nullptr, nullptr, nullptr, &levels);
    EXPECT_EQ(levels, 7);

    ASSERT_GT(peg_load("interface-start.peg", nullptr, 0, -1, 0, 0), 0);
    int32_t w = 0, h = 0;
    bm_get_size(bm_find("LegalScreenPC.tga"), &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);

    for (const char* name : {"hudPC.kf", "interfacePC.kf", "title2.kf", "bigtitle.kf", "smallfont.kf"}) {
        int32_t slot = gr_load_font(name, -1);
        ASSERT_TRUE(Gr_fonts[slot].id) << name;
        EXPECT_EQ(Gr_fonts[slot].glyph_count, 224) << name;
        gr_set_font(slot);
        int32_t pw = 0;
        EXPECT_GE(gr_char_metrics(0xAE, 0, &pw, nullptr), 0) << name;
        EXPECT_GT(pw, 0) << name << ": the registered sign draws";
        // The menus' symbols: list arrows, backspace, button pictures and the separator dot.
        for (int code : {0xA9, 0xAA, 0xAC, 0xAD, 0xAF, 0xB1, 0xB7}) {
            pw = 0;
            EXPECT_GE(gr_char_metrics(static_cast<uint8_t>(code), 0, &pw, nullptr), 0) << name << " " << code;
            EXPECT_GT(pw, 0) << name << " " << code;
        }
    }
    EXPECT_EQ(Gr_font_count, 5);
    EXPECT_GE(Gr_font_hud, 0);

    // The HUD font's space stays a space at 640 wide, though the game narrows it more than others.
    const int32_t saved_width = gr_screen.width;
    gr_screen.width = 640;
    gr_set_font(Gr_font_hud);
    int32_t space = 0, letter = 0;
    gr_char_metrics(' ', 'a', nullptr, &space);
    gr_char_metrics('i', 'a', nullptr, &letter);
    EXPECT_GE(space, 3);
    EXPECT_GE(space, letter / 2);
    gr_screen.width = saved_width;
}

}  // namespace
