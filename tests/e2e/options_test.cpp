// The options menu as a player meets it, from outside the real zq2: Options on the main menu
// (Yes to playing without a profile) shows four star buttons mirrored at the left edge, Down
// moves their selection and Back without a change goes straight back to the main menu with
// Options still selected; with a named profile restored at start Options asks nothing and Back
// leaves the profile's file as it was.
#include "edited_demo.h"
#include "level_window.h"
#include "menu_strips.h"
#include "outside.h"

#include "tools/kit/byte_writer.h"
#include "tools/kit/plr_writer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

using e2e::picture;

constexpr int MENU_MS = 150000;
constexpr int OPTIONS_ROW = 3;  // of the main menu's six buttons

std::string keep(const picture& p, const char* name)
{
    const e2e::fs::path path = e2e::fs::temp_directory_path() / name;
    p.save_ppm(path);
    return path.string();
}

bool main_menu(const picture& p) { return e2e::strips_at_rest(p, 6, false); }
bool main_menu_at(const picture& p, int row)
{
    return main_menu(p) && e2e::strips_of(p, false).chosen() == row;
}
// The options menu: four mirrored strips at the left and none at the right edge.
bool options_at(const picture& p, int row)
{
    return e2e::strips_at_rest(p, 4, true) && e2e::strips_of(p, true).chosen() == row &&
           e2e::strips_of(p, false).rows.empty();
}

struct options_run {
    e2e::edited_demo demo;
    e2e::x_server server;
    e2e::game_run game;
    e2e::game_window window{server};
    bool built = false;

    explicit options_run(const char* name) : demo(name)
    {
        demo.set("gamestart.txt", e2e::STRIP_COLOURS);
        built = demo.build();
    }
    void start()
    {
        ASSERT_TRUE(built && demo.folder.ok()) << demo.folder.kit_log();
        ASSERT_TRUE(server.ok()) << server.log();
        game = e2e::start_game_in_window(demo.folder, server, "run");
        ASSERT_TRUE(game.started());
        ASSERT_TRUE(window.find(game.pid, e2e::GAME_TITLE, MENU_MS)) << game.err();
    }
    // From the main menu at rest, Down to Options and accept it.
    void choose_options()
    {
        picture shown;
        ASSERT_TRUE(window.wait_for([](const picture& p) { return main_menu_at(p, 0); }, MENU_MS, &shown))
            << game.err();
        for (int row = 1; row <= OPTIONS_ROW; ++row) {
            window.tap("Down");
            ASSERT_TRUE(window.wait_for([row](const picture& p) { return main_menu_at(p, row); }, e2e::GAME_STATE_MS,
                                        &shown))
                << "Down did not reach button " << row << " (kept in " << keep(shown, "zq2_e2e_options_down.ppm") << ")";
        }
        window.tap("Return");
    }
    void close()
    {
        ASSERT_TRUE(game.running()) << game.err();
        game.signal(SIGTERM);
        ASSERT_TRUE(game.wait(e2e::LEVEL_END_MS));
        EXPECT_EQ(game.exit_code(), 0) << game.err();
        EXPECT_TRUE(e2e::clean_end(game)) << game.err();
    }
};

TEST(OptionsOutside, FourMirroredButtonsDownMovesAndBackWithoutAChangeReturnsToTheMainMenuOnOptions)
{
    options_run run("options_menu");
    run.start();
    ASSERT_NO_FATAL_FAILURE(run.choose_options());
    // Without a profile the main menu asks first, with NO focused: the popup dims the strips,
    // Left moves the focus to YES (the buttons' row changes) and Return answers.
    picture shown;
    ASSERT_TRUE(run.window.wait_for([](const picture& p) { return !main_menu(p); }, e2e::GAME_STATE_MS, &shown))
        << "no question about the missing profile";
    ASSERT_TRUE(run.window.wait_until_still(e2e::GAME_STATE_MS, &shown));
    keep(shown, "zq2_e2e_options_question.ppm");
    const int buttons_x = shown.width * 150 / 512, buttons_y = shown.height * 280 / 448;
    run.window.tap("Left");
    ASSERT_TRUE(run.window.wait_for_change(shown, buttons_x, buttons_y, shown.width * 220 / 512, shown.height * 40 / 448,
                                           0.01, 40, e2e::GAME_STATE_MS, &shown))
        << "Left did not move the popup's focus";
    ASSERT_TRUE(run.window.wait_until_still(e2e::GAME_STATE_MS, &shown));
    run.window.tap("Return");
    ASSERT_TRUE(run.window.wait_for([](const picture& p) { return options_at(p, 0); }, e2e::GAME_STATE_MS, &shown))
        << "no options menu (kept in " << keep(shown, "zq2_e2e_options_missing.ppm") << ")";
    ASSERT_TRUE(run.window.wait_until_still(e2e::GAME_STATE_MS, &shown));
    keep(shown, "zq2_e2e_options_shown.ppm");
    const e2e::strip_column column = e2e::strips_of(shown, true);
    for (size_t i = 1; i < column.rows.size(); ++i) EXPECT_GT(column.rows[i], column.rows[i - 1] + 20);

    run.window.tap("Down");
    EXPECT_TRUE(run.window.wait_for([](const picture& p) { return options_at(p, 1); }, e2e::GAME_STATE_MS, &shown))
        << "Down did not select the second button (kept in " << keep(shown, "zq2_e2e_options_moved.ppm") << ")";
    run.window.tap("Escape");
    EXPECT_TRUE(run.window.wait_for([](const picture& p) { return main_menu_at(p, OPTIONS_ROW); },
                                    e2e::GAME_STATE_MS, &shown))
        << "Back did not return to the main menu on Options (kept in " << keep(shown, "zq2_e2e_options_back.ppm")
        << ")";
    run.close();
}

TEST(OptionsOutside, WithANamedProfileOptionsAsksNothingAndBackLeavesTheFileAsItWas)
{
    options_run run("options_named");
    const e2e::fs::path profiles = run.demo.folder.game / "profiles", config = run.demo.folder.game / "config";
    e2e::fs::create_directories(profiles);
    e2e::fs::create_directories(config);
    kit_plr_options robin;
    robin.name = "robin";
    const std::vector<uint8_t> file = kit_plr_file(robin);
    ASSERT_TRUE(kit_write_file((profiles / "robin.plr").string(), file));
    ASSERT_TRUE(kit_write_file((config / "last_used_profile.dat").string(), kit_last_used_profile(u"HARD DISK", u"robin")));
    run.start();
    ASSERT_NO_FATAL_FAILURE(run.choose_options());
    picture shown;
    // Nothing answers a question here: the menu shows only if none was asked.
    ASSERT_TRUE(run.window.wait_for([](const picture& p) { return options_at(p, 0); }, e2e::GAME_STATE_MS, &shown))
        << "no options menu (kept in " << keep(shown, "zq2_e2e_options_named.ppm") << ")";
    ASSERT_TRUE(run.window.wait_until_still(e2e::GAME_STATE_MS, &shown));
    run.window.tap("Escape");
    EXPECT_TRUE(run.window.wait_for([](const picture& p) { return main_menu_at(p, OPTIONS_ROW); },
                                    e2e::GAME_STATE_MS, &shown));
    const std::string after = e2e::read_file(profiles / "robin.plr");
    EXPECT_EQ(after, std::string(file.begin(), file.end()));
    run.close();
}

TEST(OptionsOutside, AChangeAndBackWithANamedProfileAskToSaveAndYesRewritesTheProfile)
{
    GTEST_SKIP() << "waits for the settings screens, the only way a player changes a setting";
}

}  // namespace
