// The game's own mouse cursor as a read-back shows it, and moving it where a test wants it: the
// game reads the mouse as a device, by its movements, so the pointer is moved relatively until
// the drawn cursor stands at the target.
#pragma once

#include "outside.h"

#include <cstdlib>

namespace e2e {

// The tip of the game's own cursor: the top of its cream arrow, one pixel wide for two rows,
// two for the next two and three for the two after; y -1 when none is drawn.
struct tip {
    int x = -1, y = -1;
    bool found() const { return y >= 0; }
    bool operator==(const tip&) const = default;
};
inline tip cursor_tip(const picture& p)
{
    auto cream = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= p.width || y >= p.height) return false;
        const uint32_t c = p.at(x, y);
        return std::abs(int(c >> 16 & 0xFF) - 242) <= 4 && std::abs(int(c >> 8 & 0xFF) - 235) <= 4 &&
               std::abs(int(c & 0xFF) - 216) <= 4;
    };
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            bool arrow = !cream(x, y - 1) && !cream(x - 1, y);
            for (int row = 0; row < 6 && arrow; ++row) {
                const int wide = row / 2 + 1;
                for (int i = 0; i < wide && arrow; ++i) arrow = cream(x + i, y + row);
                arrow = arrow && !cream(x + wide, y + row) && !cream(x - 1, y + row);
            }
            if (arrow) return {x, y};
        }
    return {};
}

// The game reads the mouse as a device, by its movements: the pointer is moved by the distance
// from where the game draws its cursor to the target, and again until the cursor stands there.
// Each move is seen drawn before the next, since moves that reach the game in one frame add up.
inline bool point_at(const game_window& window, int x, int y, picture* shown)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (!window.wait_for([](const picture& p) { return cursor_tip(p).found(); }, GAME_STATE_MS, shown))
            return false;
        const tip at = cursor_tip(*shown);
        if (std::abs(at.x - x) <= 1 && std::abs(at.y - y) <= 1) return true;
        window.pointer_by(x - at.x, y - at.y);
        if (!window.wait_for([&](const picture& p) { return cursor_tip(p).found() && !(cursor_tip(p) == at); },
                             GAME_STATE_MS, shown))
            return false;
    }
    return false;
}

}  // namespace e2e
