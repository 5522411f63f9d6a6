// A rasterised "hudPC.kf" loaded into the font service over an empty 2D layer, for tests that
// fit text to widths in a real font.
#pragma once

#include "graphics/bitmap_test_support.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "tools/kit/font_writer.h"

#include <gtest/gtest.h>

#include <string>

class hud_font_fixture : public bm_fixture {
protected:
    int32_t font = -1;
    void SetUp() override
    {
        bm_fixture::SetUp();
        kit_font rasterised;
        std::string error;
        ASSERT_TRUE(kit_font_rasterise(KIT_FONT_PATH, 34, 32, 255, "", &rasterised, &error)) << error;
        add("hudPC.kf", kit_font_bytes(rasterised));
        bm_init();
        gr_init(640, 480, 32, 0, GR_WINDOW_LEFT_ALONE, nullptr, 0, 0, 0, -1);
        font = gr_load_font("hudPC.kf", -1);
        ASSERT_GE(font, 0);
    }
    void TearDown() override
    {
        gr_screen = gr_screen_record{};
        bm_fixture::TearDown();
    }
    int32_t width(const char* text) const
    {
        int32_t w = 0, h = 0;
        gr_get_string_size(&w, &h, text, -1, font);
        return w;
    }
};
