// The real zq2 opened on its front end, for tests that drive the menus from outside. The menus
// and popups take no input while they slide or fade in, so a key is pressed only once the screen
// that takes it is seen at rest (wait_settled, with the backdrop as the clock).
#pragma once


#include "edited_demo.h"
#include "level_window.h"
#include "menu_strips.h"
#include "outside.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>

namespace e2e {

constexpr int MENU_MS = 150000;  // the start of a sanitized build on a busy machine

// Keeps a read-back for a person to look at; answers where.
inline std::string keep(const picture& p, const char* name)
{
    const fs::path path = fs::temp_directory_path() / name;
    p.save_ppm(path);
    return path.string();
}

// The popup's buttons' focus star, drawn in its full colour once the popup has faded in.
inline bool popup_star(int r, int g, int b)
{
    return std::abs(r - 112) <= 3 && std::abs(g - 61) <= 3 && std::abs(b - 25) <= 3;
}

// Where the focus star stands: the mean column of its full-colour pixels; -1 when the popup is
// not drawn in full.
inline int popup_star_column(const picture& p)
{
    long sum = 0, n = 0;
    for (int y = p.height * 60 / 100; y < p.height * 75 / 100; ++y)
        for (int x = p.width * 16 / 100; x < p.width * 84 / 100; ++x) {
            const uint32_t c = p.at(x, y);
            if (popup_star(int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF))) {
                sum += x;
                ++n;
            }
        }
    return n > 40 ? static_cast<int>(sum / n) : -1;
}

// The level select with the list frames in magenta (Text_selected_lines_color 255 0 255 in
// gamestart.txt), on a 640 x 480 window: at rest, the strip's left divider stands in place from
// top to bottom; the picture in its centre is the level's (the first level's red, the second's
// blue, the yard's green).
inline bool strip_at_rest(const picture& p)
{
    const picture::rgb c = p.mean(265 * 640 / 512, 80 * 480 / 448, 2, 280 * 480 / 448);
    return std::abs(c.r - 255) < 40 && c.g < 40 && std::abs(c.b - 255) < 40;
}
inline picture::rgb centre_picture(const picture& p)
{
    return p.mean(330 * 640 / 512, 190 * 480 / 448, 80 * 640 / 512, 60 * 480 / 448);
}
// A popup over the level select: the left divider below the popup box, dimmed by the popup
// (255 0 255 to about 160 0 160 in full). The level select's own lower star lies where
// popup_star_column looks, so the star alone may be the strip's.
inline bool popup_over_strip(const picture& p)
{
    const picture::rgb c = p.mean(266 * 640 / 512, 342 * 480 / 448, 2, 24 * 480 / 448);
    return popup_star_column(p) >= 0 && c.r > 100 && c.r < 200 && c.g < 30 && std::abs(c.r - c.b) < 20;
}
inline bool red_picture(const picture::rgb& c) { return c.r > c.g + 40 && c.r > c.b + 40; }
inline bool blue_picture(const picture::rgb& c) { return c.b > c.r + 40 && c.b > c.g + 20; }

struct front_end_run {
    edited_demo demo;
    x_server server;
    sound_capture capture{demo.folder};
    game_run game;
    game_window window{server};
    bool built = false;

    front_end_run(const char* name, const std::string& script,
                  const std::function<void(const edited_demo&)>& edit = nullptr)
        : demo(name)
    {
        demo.set("gamestart.txt", script);
        if (edit) edit(demo);
        built = demo.build();
    }
    void start()
    {
        ASSERT_TRUE(built && demo.folder.ok()) << demo.folder.kit_log();
        ASSERT_TRUE(server.ok()) << server.log();
        game = start_game_in_window(demo.folder, server, "run", &capture);
        ASSERT_TRUE(game.started());
        ASSERT_TRUE(window.find(game.pid, GAME_TITLE, MENU_MS)) << game.err();
    }
    // The backdrop beside a column of buttons moves on its own: the clock of wait_settled.
    template <typename Check, typename Same>
    bool settled(Check check, Same same, bool clock_right, int timeout_ms, picture* shown)
    {
        return window.wait_settled(check, same, clock_right ? 0.875 : 0.0, 0.25, 0.125, 0.5, timeout_ms, shown);
    }
    // check held in two read-backs a drawn frame apart: a screen that slides or fades in shows its
    // resting picture only once it is done.
    template <typename Check>
    bool steady(Check check, picture* shown, int timeout_ms = GAME_STATE_MS)
    {
        return settled(check, [](const picture&, const picture&) { return true; }, false, timeout_ms, shown);
    }
    // A column of count star buttons at rest, done sliding in: only then does its screen take input.
    bool menu_ready(size_t count, bool mirrored, picture* shown, int timeout_ms = MENU_MS)
    {
        return settled([=](const picture& p) { return strips_shown(p, count, mirrored); },
                       [=](const picture& a, const picture& b) {
                           return same_strips(strips_of(a, mirrored), strips_of(b, mirrored));
                       },
                       mirrored, timeout_ms, shown);
    }
    // A popup drawn in full has faded in, so its next frame takes input.
    bool popup_ready(picture* shown, int timeout_ms = GAME_STATE_MS)
    {
        return window.wait_for([](const picture& p) { return popup_star_column(p) >= 0; }, timeout_ms, shown);
    }
    // A frame drawn after the one last read back.
    bool next_frame(picture* shown)
    {
        const picture now = window.grab();
        return !now.empty() && window.wait_for_change(now, 0, now.height / 4, now.width / 8, now.height / 2, 0.002, 2,
                                                      GAME_STATE_MS, shown);
    }
    // Keys two drawn frames apart, so that each reaches the game in a poll of its own.
    void keys(std::initializer_list<const char*> names)
    {
        picture shown;
        for (const char* name : names) {
            window.tap(name);
            EXPECT_TRUE(next_frame(&shown));
            EXPECT_TRUE(next_frame(&shown));
        }
    }
    void close()
    {
        ASSERT_TRUE(game.running()) << game.err();
        game.signal(SIGTERM);
        ASSERT_TRUE(game.wait(LEVEL_END_MS));
        EXPECT_EQ(game.exit_code(), 0) << game.err();
        EXPECT_TRUE(clean_end(game)) << game.err();
    }
};

}  // namespace e2e
