// A 3D view for the view, clipper and primitive tests: the Direct3D renderer kind on a screen
// record with a clip rectangle and no device, and a camera set up through the software view.
#pragma once

#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"

#include <gtest/gtest.h>

#include <cfloat>

inline void view_test_screen(int32_t width = 640, int32_t height = 480)
{
    gr_screen = gr_screen_record{};
    gr_screen.renderer = GR_RENDERER_D3D;
    gr_screen.width = width;
    gr_screen.height = height;
    gr_screen.clip_w = width;
    gr_screen.clip_h = height;
    gr_screen.clip_right = width - 1;
    gr_screen.clip_bottom = height - 1;
    gr_screen.aspect = 1.0f;
    gr_screen.current_bitmap[0] = gr_screen.current_bitmap[1] = -1;
    gr_screen.current_color = {255, 255, 255, 255};
}

// Camera at pos looking along +z (identity) unless an orientation is given.
inline void view_test_setup(const vector3& pos = {0, 0, 0}, float fov = 90.0f, const matrix3* orient = nullptr,
                            float far_distance = FLT_MAX)
{
    matrix3 identity;
    matrix_identity(&identity);
    gr_view.far_distance = far_distance;
    gr_setup_3d(orient ? orient : &identity, &pos, fov, false, 1, false, false);
}

// Puts the view and the screen record back after each test: other tests read them as the
// program starts with them.
struct view_test_fixture : ::testing::Test {
    gr_view_state saved_view;
    gr_screen_record saved_screen;
    void SetUp() override
    {
        saved_view = gr_view;
        saved_screen = gr_screen;
        view_test_screen();
    }
    void TearDown() override
    {
        gr_view = saved_view;
        gr_screen = saved_screen;
    }
};
