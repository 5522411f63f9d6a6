// The bot manager as a player meets it, from outside the real zq2: from the bot match screen's
// "manage bots", New makes a bot, the name keyboard takes BOB, and Save writes it into the
// profile's first bot slot. The menu colours are set from gamestart.txt so that the selected
// row's bar can be told from the panels.
#include "front_end_window.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/plr_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using e2e::keep;
using e2e::picture;
constexpr int STEP_MS = 60000;

// Selected bars yellow, panels green.
const char* const COLOURS = "Ghosting_heavy_color 255 255 0 255\r\nGhosting_color 0 160 0 255\r\n"
                            "Text_menu_sel_bg_color 255 0 0 255\r\nText_menu_unsel_bg_color 0 0 255 255\r\n";

int px(int x) { return x * 640 / 512; }
int py(int y) { return y * 480 / 448; }

bool is(const picture::rgb& c, int r, int g, int b)
{
    return std::fabs(c.r - r) < 50 && std::fabs(c.g - g) < 50 && std::fabs(c.b - b) < 50;
}

// The bot manager's row bar on `row`, above the row's text, and the rows' panel beside it.
bool row_selected(const picture& p, int row)
{
    const int y = 117 + 28 * row;
    return is(p.mean(px(40), py(y), px(120), 2), 255, 255, 0) && is(p.mean(px(40), py(365), px(120), 2), 0, 160, 0);
}

struct bot_run : e2e::front_end_run {
    explicit bot_run(const char* name) : e2e::front_end_run(name, COLOURS) {}
    e2e::fs::path profiles() const { return demo.folder.game / "profiles"; }
    bool add_profile(const std::string& name) const
    {
        e2e::fs::create_directories(profiles());
        const std::string command = std::string("'") + ZQKIT_BINARY + "' plr-new " + name + " '" +
                                    (profiles() / (name + ".plr")).string() + "'";
        return std::system(command.c_str()) == 0;
    }
    bool add_last_used(const std::string& file) const
    {
        e2e::fs::create_directories(demo.folder.game / "config");
        const std::string command = std::string("'") + ZQKIT_BINARY + "' last-used 'HARD DISK' " + file + " '" +
                                    (demo.folder.game / "config" / "last_used_profile.dat").string() + "'";
        return std::system(command.c_str()) == 0;
    }
    bool on_row(int row, picture* shown)
    {
        return steady([row](const picture& p) { return row_selected(p, row); }, shown, STEP_MS);
    }
};

TEST(BotManagerOutside, NewBobTypedOnTheKeyboardIsSavedInTheFirstBotSlot)
{
    bot_run run("bot_manager_new");
    ASSERT_TRUE(run.add_profile("ANN"));
    ASSERT_TRUE(run.add_last_used("ANN.plr"));
    run.start();
    picture shown;
    // The main menu's second button, BOT MATCH.
    ASSERT_TRUE(run.menu_ready(6, false, &shown)) << run.game.err();
    run.window.tap("Down");
    ASSERT_TRUE(run.window.wait_for([](const picture& p) { return e2e::strips_of(p, false).chosen() == 1; }, STEP_MS,
                                    &shown));
    run.window.tap("Return");
    // The bot match screen: its second entry manages the bots. The carousel moves on its own, so
    // the screen is taken as there once the main menu's strips are gone.
    ASSERT_TRUE(run.window.wait_for([](const picture& p) { return !e2e::strips_shown(p, 6, false); }, STEP_MS, &shown));
    run.window.wait_until_still(STEP_MS, &shown);
    keep(shown, "zq2_bot_match.ppm");
    run.keys({"Down", "Return"});
    const bool manager = run.on_row(0, &shown);
    keep(shown, "zq2_bot_manager.ppm");
    ASSERT_TRUE(manager) << "no bot manager on New: " << run.game.err();

    run.window.tap("Return");  // New: the selection moves to Name
    ASSERT_TRUE(run.on_row(4, &shown)) << run.game.err();
    run.window.tap("Return");  // the name keyboard, on its accept cell
    run.window.wait_until_still(STEP_MS, &shown);
    keep(shown, "zq2_bot_manager_keyboard.ppm");
    for (const char* key : {"b", "o", "b"}) {
        const picture before = shown;
        run.window.tap(key);
        ASSERT_TRUE(run.window.wait_for_change(before, px(247), py(125), px(240), py(30), 0.0005, 24, STEP_MS, &shown))
            << "the keyboard did not take " << key;
    }
    keep(shown, "zq2_bot_manager_name.ppm");
    run.window.tap("Return");  // accepted
    run.window.wait_until_still(STEP_MS, &shown);
    run.window.tap("Up");  // Save
    ASSERT_TRUE(run.on_row(3, &shown)) << run.game.err();
    run.window.tap("Return");  // the slot list, on the first free slot
    run.window.wait_until_still(STEP_MS, &shown);
    keep(shown, "zq2_bot_manager_slots.ppm");
    run.window.tap("Return");  // saved there

    const e2e::fs::path file = run.profiles() / "ANN.plr";
    kit_plr_bot bot;
    ASSERT_TRUE(e2e::wait_until(
        [&] {
            std::vector<uint8_t> bytes;
            return kit_read_file(file.string(), &bytes) && kit_plr_read_bot(bytes, 0, &bot) && bot.name == "BOB";
        },
        STEP_MS))
        << "slot 0 holds \"" << bot.name << "\": " << run.game.err();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(kit_read_file(file.string(), &bytes));
    kit_plr_info info;
    ASSERT_TRUE(kit_plr_read(bytes, &info));
    EXPECT_TRUE(kit_plr_valid(info));
    EXPECT_EQ(bot.life, 50);
    EXPECT_EQ(bot.points, 100);
    EXPECT_EQ(bot.slot_index, 0);
    EXPECT_EQ(bot.weapons.size(), 17u);
    run.window.wait_until_still(STEP_MS, &shown);
    keep(shown, "zq2_bot_manager_saved.ppm");
    run.close();
}

}  // namespace
