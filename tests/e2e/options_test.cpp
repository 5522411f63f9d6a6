// The options menu as a player meets it, from outside the real zq2: Options on the main menu
// (Yes to playing without a profile) shows four star buttons mirrored at the left edge, Down
// moves their selection and Back without a change goes straight back to the main menu with
// Options still selected; with a named profile restored at start Options asks nothing and Back
// leaves the profile's file as it was; a change on A/V settings asks on Back, and Yes writes it.
#include "settings_screens.h"

#include "player_weapons/profile.h"

#include "tools/kit/byte_writer.h"
#include "tools/kit/plr_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using e2e::keep;
using e2e::MENU_MS;
using e2e::picture;

constexpr int OPTIONS_ROW = 3;  // of the main menu's six buttons

bool main_menu(const picture& p) { return e2e::strips_shown(p, 6, false); }
bool main_menu_at(const picture& p, int row)
{
    return main_menu(p) && e2e::strips_of(p, false).chosen() == row;
}
// The options menu: four mirrored strips at the left and none at the right edge.
bool options_at(const picture& p, int row)
{
    return e2e::strips_shown(p, 4, true) && e2e::strips_of(p, true).chosen() == row &&
           e2e::strips_of(p, false).rows.empty();
}

struct options_run : e2e::front_end_run {
    explicit options_run(const char* name) : e2e::front_end_run(name, e2e::STRIP_COLOURS) {}
    // From the main menu at rest, Down to Options and accept it.
    void choose_options()
    {
        picture shown;
        ASSERT_TRUE(menu_ready(6, false, &shown)) << game.err();
        ASSERT_TRUE(main_menu_at(shown, 0));
        for (int row = 1; row <= OPTIONS_ROW; ++row) {
            window.tap("Down");
            ASSERT_TRUE(window.wait_for([row](const picture& p) { return main_menu_at(p, row); }, e2e::GAME_STATE_MS,
                                        &shown))
                << "Down did not reach button " << row << " (kept in " << keep(shown, "zq2_e2e_options_down.ppm") << ")";
        }
        window.tap("Return");
    }
    // The options menu at rest, done sliding in, with row selected.
    bool options_ready(int row, picture* shown)
    {
        return menu_ready(4, true, shown, e2e::GAME_STATE_MS) && options_at(*shown, row);
    }
};

TEST(OptionsOutside, FourMirroredButtonsDownMovesAndBackWithoutAChangeReturnsToTheMainMenuOnOptions)
{
    options_run run("options_menu");
    run.start();
    ASSERT_NO_FATAL_FAILURE(run.choose_options());
    // Without a profile the main menu asks first, with NO focused: Left moves the focus star to
    // YES and Return answers.
    picture shown;
    ASSERT_TRUE(run.popup_ready(&shown)) << "no question about the missing profile";
    keep(shown, "zq2_e2e_options_question.ppm");
    const int no = e2e::popup_star_column(shown);
    run.window.tap("Left");
    ASSERT_TRUE(run.window.wait_for(
        [&](const picture& p) {
            const int at = e2e::popup_star_column(p);
            return at >= 0 && at < no;
        },
        e2e::GAME_STATE_MS, &shown))
        << "Left did not move the popup's focus";
    run.window.tap("Return");
    ASSERT_TRUE(run.options_ready(0, &shown))
        << "no options menu (kept in " << keep(shown, "zq2_e2e_options_missing.ppm") << ")";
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
    ASSERT_TRUE(run.options_ready(0, &shown))
        << "no options menu (kept in " << keep(shown, "zq2_e2e_options_named.ppm") << ")";
    run.window.tap("Escape");
    EXPECT_TRUE(run.window.wait_for([](const picture& p) { return main_menu_at(p, OPTIONS_ROW); },
                                    e2e::GAME_STATE_MS, &shown));
    const std::string after = e2e::read_file(profiles / "robin.plr");
    EXPECT_EQ(after, std::string(file.begin(), file.end()));
    run.close();
}

TEST(OptionsOutside, AChangeAndBackWithANamedProfileAskToSaveAndYesRewritesTheProfile)
{
    options_run run("options_save");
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
    ASSERT_TRUE(run.options_ready(0, &shown));
    run.window.tap("Down");
    ASSERT_TRUE(run.window.wait_for([](const picture& p) { return options_at(p, 1); }, e2e::GAME_STATE_MS, &shown));
    run.window.tap("Return");
    ASSERT_TRUE(e2e::settings_ready(run, &shown))
        << "no A/V settings (kept in " << keep(shown, "zq2_e2e_options_av.ppm") << ")";
    // Right on the first volume slider moves its knob.
    const picture before = shown;
    run.window.tap("Right");
    ASSERT_TRUE(run.window.wait_for_change(before, shown.width / 5, shown.height * 115 / 448, shown.width * 3 / 5,
                                           shown.height * 32 / 448, 0.002, 24, e2e::GAME_STATE_MS, &shown))
        << "the volume did not move (kept in " << keep(shown, "zq2_e2e_options_volume.ppm") << ")";
    run.window.tap("Escape");
    ASSERT_TRUE(run.options_ready(1, &shown));
    run.window.tap("Escape");
    ASSERT_TRUE(run.popup_ready(&shown)) << "no question about saving";
    const int no = e2e::popup_star_column(shown);
    run.window.tap("Left");
    ASSERT_TRUE(run.window.wait_for(
        [&](const picture& p) {
            const int at = e2e::popup_star_column(p);
            return at >= 0 && at < no;
        },
        e2e::GAME_STATE_MS, &shown));
    run.window.tap("Return");
    EXPECT_TRUE(run.window.wait_for([](const picture& p) { return main_menu_at(p, OPTIONS_ROW); },
                                    e2e::GAME_STATE_MS, &shown))
        << "kept in " << keep(shown, "zq2_e2e_options_saved.ppm");
    const std::string after = e2e::read_file(profiles / "robin.plr");
    ASSERT_GE(after.size(), KIT_PLR_IMAGE_SIZE);
    EXPECT_NE(after, std::string(file.begin(), file.end()));
    player_profile saved{};
    profile_image_read(&saved, reinterpret_cast<const uint8_t*>(after.data()));
    EXPECT_NEAR(saved.settings.volumes[0], robin.volumes[0] + 0.1f, 1e-3);
    EXPECT_EQ(saved.settings.volumes[1], robin.volumes[1]);
    kit_plr_info info;
    ASSERT_TRUE(kit_plr_read(std::vector<uint8_t>(after.begin(), after.end()), &info));
    EXPECT_TRUE(kit_plr_valid(info));
    run.close();
}

}  // namespace
