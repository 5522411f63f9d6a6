// The demo level begins with its slab already blasted: the Carvex_Pregame event at the slab's
// upper left corner cuts the hole before the first frame, so the hall shows through part of the
// slab where the level without the event shows all of it, and the rest of the view stays the same.
#include "edited_demo.h"
#include "start_view.h"
#include "outside.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Pixels of the slab's lit yellow in a rectangle.
int slab_yellow(const e2e::picture& p, int x0, int y0, int w, int h)
{
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const uint32_t c = p.at(x, y);
            const uint32_t r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
            n += r > 150 && g > 140 && b < 90;
        }
    return n;
}

}  // namespace

TEST(PregameCarveTest, TheLevelBeginsWithTheSlabsHoleCut)
{
    const e2e::demo_level_pair source = e2e::demo_level_without("event slab_pre_cut Carvex_Pregame");
    ASSERT_FALSE(source.without.empty());
    const e2e::picture cut = e2e::view_from_start("precut", source.level);
    const e2e::picture uncut = e2e::view_from_start("uncut", source.without);
    ASSERT_FALSE(cut.empty());
    ASSERT_FALSE(uncut.empty());
    const int w = cut.width, h = cut.height;
    // The slab stands ahead on the left; the hole is in its upper left corner, and the rest of
    // the slab stands.
    const int sx = w * 14 / 100, sy = h * 36 / 100, sw = w * 22 / 100, sh = h * 26 / 100;
    const int whole = slab_yellow(uncut, sx, sy, sw, sh), left = slab_yellow(cut, sx, sy, sw, sh);
    EXPECT_GT(whole, sw * sh / 3) << "the slab fills its region without the event";
    EXPECT_LT(left, whole * 9 / 10) << left << " of " << whole;
    EXPECT_GT(left, whole * 4 / 10) << left << " of " << whole;
    // What moves on its own (the guard, the fan) keeps the rest from matching exactly.
    const double right = cut.differs(uncut, w * 6 / 10, h / 10, w * 3 / 10, h * 8 / 10, 20);
    EXPECT_LT(right, 0.05) << "right of the view changed " << right;
}
