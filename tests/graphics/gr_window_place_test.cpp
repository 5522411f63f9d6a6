// Where gr_init puts the program's window: windowed, centred across the work area at its top;
// full screen, at the origin covering the desktop (or the screen size, when that is larger).
#include "graphics/gr_screen.h"
#include "platform/os/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

struct GrWindowPlace : testing::Test {
    void SetUp() override { ASSERT_TRUE(os_window_create("place", "place", 100, 100)); }
    void TearDown() override { os_window_destroy(); }
    static SDL_Window* window() { return static_cast<SDL_Window*>(os_window_handle()); }
};

TEST_F(GrWindowPlace, WindowedIsCentredAcrossTheWorkAreaAtItsTop)
{
    os_rect work;
    ASSERT_TRUE(os_desktop_work_area(&work));
    ASSERT_GT(work.width, 320);
    gr_init_place_window(GR_WINDOW_WINDOWED, 320, 240);
    int x = -1, y = -1, w = 0, h = 0;
    SDL_GetWindowPosition(window(), &x, &y);
    SDL_GetWindowSize(window(), &w, &h);
    int left = 0, top = 0, right = 0, bottom = 0;
    os_window_frame_extents(&left, &top, &right, &bottom);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(x - left, work.x + (work.width - (320 + left + right)) / 2);
    EXPECT_EQ(y - top, work.y);

    // Wider than the work area: it starts at the work area's left edge.
    gr_init_place_window(GR_WINDOW_WINDOWED, work.width + 200, 240);
    SDL_GetWindowPosition(window(), &x, &y);
    EXPECT_EQ(x - left, work.x);
}

TEST_F(GrWindowPlace, FullScreenCoversTheDesktopFromTheOrigin)
{
    os_rect desktop;
    ASSERT_TRUE(os_desktop_area(&desktop));
    struct {
        int width, height;
    } screens[] = {{320, 240}, {desktop.width + 64, 200}};
    for (const auto& screen : screens) {
        gr_init_place_window(GR_WINDOW_FULLSCREEN, screen.width, screen.height);
        int x = -1, y = -1, w = 0, h = 0;
        SDL_GetWindowPosition(window(), &x, &y);
        SDL_GetWindowSize(window(), &w, &h);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(w, std::max(desktop.width, screen.width)) << screen.width;
        EXPECT_EQ(h, std::max(desktop.height, screen.height)) << screen.width;
    }
}

TEST_F(GrWindowPlace, ALeftAloneWindowKeepsItsPlace)
{
    SDL_SetWindowPosition(window(), 7, 9);
    gr_init_place_window(GR_WINDOW_LEFT_ALONE, 320, 240);
    int x = -1, y = -1, w = 0, h = 0;
    SDL_GetWindowPosition(window(), &x, &y);
    SDL_GetWindowSize(window(), &w, &h);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 9);
    EXPECT_EQ(w, 100);
}

}  // namespace
