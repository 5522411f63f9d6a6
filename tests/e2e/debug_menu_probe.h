// The debug menu read back from outside: it fills a cleared screen with its title in light green
// at the top left, its lines in grey and the selected one in white below, black everywhere else.
#pragma once

#include "outside.h"

#include <cstdlib>

namespace e2e {

inline int debug_menu_title_pixels(const picture& p)
{
    int n = 0;
    for (int y = 0; y < 24 && y < p.height; ++y)
        for (int x = 0; x < 200 && x < p.width; ++x) {
            const uint32_t c = p.at(x, y);
            const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            if (g > 200 && r > 90 && r < 170 && b > 90 && b < 170) ++n;
        }
    return n;
}

inline bool debug_menu_shown(const picture& p)
{
    const picture::rgb m = p.mean(0, p.height / 2, p.width, p.height / 2);
    return debug_menu_title_pixels(p) > 10 && m.brightest() < 8.0;
}

// The middle row of the white pixels (the selected line and its marker); -1 when none.
inline int debug_menu_selected_row(const picture& p)
{
    long sum = 0, n = 0;
    for (int y = 12; y < p.height / 2; ++y)
        for (int x = 0; x < 300 && x < p.width; ++x)
            if ((p.at(x, y) & 0xF0F0F0) == 0xF0F0F0) {
                sum += y;
                ++n;
            }
    return n ? static_cast<int>(sum / n) : -1;
}

// Rows of the same line in another text: the letters' shapes move the mean a little.
inline bool debug_menu_near(int row, int expected) { return row >= 0 && std::abs(row - expected) <= 3; }

// A key held long enough for a pass of the menu's own loop to see it down.
inline void debug_menu_press(const game_window& window, const char* keysym)
{
    window.key(keysym, true);
    pause_ms(120);
    window.key(keysym, false);
    pause_ms(60);
}

}  // namespace e2e
