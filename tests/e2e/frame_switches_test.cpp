// The in-game frame's debug switches as a player turns them on, from outside: show_movemode
// prints the player's movement mode by its name at the top left, and show_mover_info draws the
// movers (their uids, keyframes and axes) over the view.
#include "level_window.h"

#include <cstdlib>

namespace {

using namespace e2e;

// The demo from its start, with the switches of the script on.
picture start_view(const char* name, const std::string& switches)
{
    return settled_view(name, [&](const edited_demo& d) {
        d.set("levels/demo.txt", still_hall(read_file(ZQ2_SOURCE_DIR "/demo/levels/demo.txt")));
        d.set("gamestart.txt", switches + "level demo\n");
    });
}

// Columns of the top left corner holding near-white text.
int text_columns(const picture& p)
{
    int columns = 0;
    for (int x = 0; x < 120; ++x) {
        bool lit = false;
        for (int y = 4; y < 30 && !lit; ++y) {
            const uint32_t c = p.at(x, y);
            lit = ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 && (c & 0xFF) > 200;
        }
        columns += lit;
    }
    return columns;
}

}  // namespace

TEST(FrameSwitches, ShowMovemodeNamesTheModeAndShowMoverInfoDrawsTheMovers)
{
    const picture plain = start_view("switchesoff", "");
    const picture shown = start_view("switcheson", "show_movemode\nshow_mover_info\n");
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(shown.empty());
    EXPECT_GE(text_columns(shown) - text_columns(plain), 12)
        << "a word at (10, 10): " << text_columns(shown) << " columns against " << text_columns(plain);
    // Left of the hall guard, along the far wall: the uids and axes of the movers beyond it.
    const int x = plain.width * 14 / 100, y = plain.height * 47 / 100;
    EXPECT_GT(shown.differs(plain, x, y, plain.width * 31 / 100, plain.height * 8 / 100, 40), 0.03);
}
