// Probes of the settings screens as a player sees them: every one has its "Done" button at the
// bottom right, which slides out with the right half and is hidden while the controls screen
// captures a new input. Its left edge is where the screen stands.
#pragma once

#include "front_end_window.h"

namespace e2e {

// The nine-slice button's fill: grey-olive, red equal to green, blue lower.
inline bool button_pixel(int r, int g, int b) { return std::abs(r - g) <= 4 && r >= 100 && r - b >= 20 && r - b <= 45; }

// The left edge of "Done" on the row through its middle; -1 when it is not drawn.
inline int done_button_left(const picture& p)
{
    const int y = p.height * 458 / 480;
    for (int x = p.width / 2; x < p.width; ++x) {
        int run = 0;
        for (int k = 0; k < 6 && x + k < p.width; ++k) {
            const uint32_t c = p.at(x + k, y);
            run += button_pixel(int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)) ? 1 : 0;
        }
        if (run == 6) return x;
    }
    return -1;
}

// "Done" where a settings screen at rest puts it (right-aligned at 506 of 512).
inline bool done_at_rest(const picture& p)
{
    const int x = done_button_left(p);
    return x > p.width * 80 / 100 && x < p.width * 96 / 100;
}

// A settings screen done sliding in: only then does it take input.
inline bool settings_ready(front_end_run& run, picture* shown)
{
    return run.settled(done_at_rest, [](const picture& a, const picture& b) { return done_button_left(a) == done_button_left(b); },
                       false, GAME_STATE_MS, shown);
}

}  // namespace e2e
