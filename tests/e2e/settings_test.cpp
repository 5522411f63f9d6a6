// The settings screens as a player meets them, from outside the real zq2 with a kit profile:
// Options, Controls, a row chosen and a new key pressed rebinds it, and leaving Options with Yes
// writes the profile with that key; a profile with hostile values opens every settings screen
// and the game still ends cleanly.
#include "settings_screens.h"

#include "player_weapons/profile.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/plr_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using e2e::keep;
using e2e::picture;

constexpr int OPTIONS_ROW = 3;  // of the main menu's six buttons
enum { GAME_SETTINGS, AUDIO_VIDEO, CONTROLS, ADV_CONTROLS };

bool main_menu_at(const picture& p, int row)
{
    return e2e::strips_shown(p, 6, false) && e2e::strips_of(p, false).chosen() == row;
}
bool options_at(const picture& p, int row)
{
    return e2e::strips_shown(p, 4, true) && e2e::strips_of(p, true).chosen() == row &&
           e2e::strips_of(p, false).rows.empty();
}
bool no_strips(const picture& p)
{
    return e2e::strips_of(p, true).rows.empty() && e2e::strips_of(p, false).rows.empty();
}

struct settings_run : e2e::front_end_run {
    e2e::fs::path profiles, config;
    explicit settings_run(const char* name) : e2e::front_end_run(name, e2e::STRIP_COLOURS)
    {
        profiles = demo.folder.game / "profiles";
        config = demo.folder.game / "config";
        e2e::fs::create_directories(profiles);
        e2e::fs::create_directories(config);
    }
    // The profile "robin", restored at start, with its image edited first.
    template <typename Edit>
    void profile(Edit edit)
    {
        kit_plr_options robin;
        robin.name = "robin";
        std::vector<uint8_t> image = kit_plr_image(robin);
        player_profile p{};
        profile_image_read(&p, image.data());
        edit(&p.settings);
        profile_image_write(&p, image.data());
        ASSERT_TRUE(kit_write_file((profiles / "robin.plr").string(), kit_plr_seal(image)));
        ASSERT_TRUE(kit_write_file((config / "last_used_profile.dat").string(),
                                   kit_last_used_profile(u"HARD DISK", u"robin")));
    }
    player_settings saved()
    {
        const std::string file = e2e::read_file(profiles / "robin.plr");
        player_profile p{};
        if (file.size() >= KIT_PLR_IMAGE_SIZE) profile_image_read(&p, reinterpret_cast<const uint8_t*>(file.data()));
        return p.settings;
    }
    bool options_ready(int row, picture* shown)
    {
        return menu_ready(4, true, shown, e2e::GAME_STATE_MS) && options_at(*shown, row);
    }
    // From the main menu at rest to the options menu at rest.
    void to_options()
    {
        picture shown;
        ASSERT_TRUE(menu_ready(6, false, &shown)) << game.err();
        for (int row = 1; row <= OPTIONS_ROW; ++row) {
            window.tap("Down");
            ASSERT_TRUE(window.wait_for([row](const picture& p) { return main_menu_at(p, row); }, e2e::GAME_STATE_MS,
                                        &shown));
        }
        window.tap("Return");
        ASSERT_TRUE(options_ready(0, &shown)) << "no options menu (kept in " << keep(shown, "zq2_e2e_settings_options.ppm")
                                              << ")";
    }
    // From the options menu at rest on row from, Down to choice and into its screen at rest.
    void open(int from, int choice, const char* kept)
    {
        picture shown;
        for (int row = from + 1; row <= choice; ++row) {
            window.tap("Down");
            ASSERT_TRUE(window.wait_for([row](const picture& p) { return options_at(p, row); }, e2e::GAME_STATE_MS,
                                        &shown));
        }
        window.tap("Return");
        ASSERT_TRUE(window.wait_for(no_strips, e2e::GAME_STATE_MS, &shown));
        ASSERT_TRUE(e2e::settings_ready(*this, &shown)) << "no settings screen at rest (kept in " << keep(shown, kept)
                                                         << ")";
        keep(shown, kept);
    }
};

TEST(SettingsOutside, ControlsEnterKEscapeEscapeYesSavesKAsTheFirstKeyOfMoveForward)
{
    settings_run run("settings_rebind");
    ASSERT_NO_FATAL_FAILURE(run.profile([](player_settings*) {}));
    run.start();
    ASSERT_NO_FATAL_FAILURE(run.to_options());
    ASSERT_NO_FATAL_FAILURE(run.open(0, CONTROLS, "zq2_e2e_settings_controls.ppm"));
    // Return on the first row, "move forward", captures: the buttons go and the prompt shows.
    run.window.tap("Return");
    picture shown;
    ASSERT_TRUE(run.window.wait_for([](const picture& p) { return e2e::done_button_left(p) < 0; }, e2e::GAME_STATE_MS,
                                    &shown))
        << "no capture (kept in " << keep(shown, "zq2_e2e_settings_capture.ppm") << ")";
    run.window.tap("k");
    ASSERT_TRUE(run.window.wait_for(e2e::done_at_rest, e2e::GAME_STATE_MS, &shown))
        << "K did not end the capture (kept in " << keep(shown, "zq2_e2e_settings_bound.ppm") << ")";
    keep(shown, "zq2_e2e_settings_bound.ppm");
    run.window.tap("Escape");
    ASSERT_TRUE(run.options_ready(CONTROLS, &shown)) << keep(shown, "zq2_e2e_settings_back.ppm");
    run.window.tap("Escape");
    ASSERT_TRUE(run.popup_ready(&shown)) << "no question about saving";
    // The question opens on NO: Left moves the focus star to YES.
    const int no = e2e::popup_star_column(shown);
    run.window.tap("Left");
    ASSERT_TRUE(run.window.wait_for(
        [&](const picture& p) {
            const int at = e2e::popup_star_column(p);
            return at >= 0 && at < no;
        },
        e2e::GAME_STATE_MS, &shown));
    keep(shown, "zq2_e2e_settings_yes.ppm");
    run.window.tap("Return");
    EXPECT_TRUE(run.window.wait_for([](const picture& p) { return main_menu_at(p, OPTIONS_ROW); }, e2e::GAME_STATE_MS,
                                    &shown)) << keep(shown, "zq2_e2e_settings_saved.ppm");
    const player_settings saved = run.saved();
    EXPECT_EQ(saved.controls.rows[9].keys[0], 0x25);
    EXPECT_EQ(saved.controls.rows[9].keys[1], 0x11);  // W stays, second
    run.close();
}

TEST(SettingsOutside, HostileProfileValuesOpenEveryScreenAndTheGameEndsCleanly)
{
    settings_run run("settings_hostile");
    ASSERT_NO_FATAL_FAILURE(run.profile([](player_settings* s) {
        s->controls.rows[9].keys[1] = 0x1234;
        s->controls.rows[0].mouse_button = 55;
        s->controls.controller = 9;
        for (float& v : s->controls.sensitivity) v = NAN;
        for (float& v : s->volumes) v = NAN;
        s->gamma = NAN;
        s->weapon_order[3] = 99;
    }));
    run.start();
    ASSERT_NO_FATAL_FAILURE(run.to_options());
    const char* const kept[4] = {"zq2_e2e_settings_game.ppm", "zq2_e2e_settings_av.ppm",
                                 "zq2_e2e_settings_controls_hostile.ppm", "zq2_e2e_settings_adv.ppm"};
    for (int choice = GAME_SETTINGS; choice <= ADV_CONTROLS; ++choice) {
        ASSERT_NO_FATAL_FAILURE(run.open(choice == 0 ? 0 : choice - 1, choice, kept[choice]));
        run.window.tap("Escape");
        picture shown;
        ASSERT_TRUE(run.options_ready(choice, &shown)) << keep(shown, "zq2_e2e_settings_return.ppm");
    }
    run.close();
}

}  // namespace
