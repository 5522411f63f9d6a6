// The demo level in a real window, as a player meets it: the demo's start-up script names the
// level, so zq2 goes from the legal screen into it; a test plays it from outside and ends it.
#pragma once

#include "edited_demo.h"
#include "outside.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

constexpr int LEVEL_START_MS = 150000;
constexpr int LEVEL_END_MS = 60000;
// How long a level's first view may take to hold still before it is taken as it is.
constexpr int LEVEL_SETTLE_MS = 15000;
// A state minutes of the game's time away (a death under fire, a bot's first kill): a machine
// busy with other work runs the game at a fraction of the clock. With the level's start it stays
// inside the end-to-end tests' fifteen minutes of ctest.
constexpr int SLOW_STATE_MS = 480000;

// The loading screen before a level: the kit's green loading picture fills most of the window,
// at any point of its fades.
inline bool loading_picture_shown(const picture& p)
{
    int green = 0, all = 0;
    for (int y = 0; y < p.height; y += 4)
        for (int x = 0; x < p.width; x += 4, ++all) {
            const uint32_t c = p.at(x, y);
            const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            green += g > 12 && g * 10 > r * 16 && g * 10 > b * 13;
        }
    return green * 2 > all;
}

// The lit hall with its textures and clutter fills the window with hundreds of colours out to
// its corners; the logo movies before it are framed in black, the legal screen and the menus
// show a few dozen colours, and the loading screen is its green picture.
inline bool level_shown(const picture& p)
{
    if (loading_picture_shown(p)) return false;
    const int w = p.width / 4, h = p.height / 4;
    for (int y : {0, p.height - h})
        for (int x : {0, p.width - w})
            if (p.colours(x, y, w, h) < 20) return false;
    return p.colours(0, 0, p.width, p.height) >= 300;
}

// The demo level's mission timer, drawn in grey at the top of the view while the HUD is on, counts
// the level's own time down in tenths of a second over its first minute: each change of it is at
// least a tenth of a second of the game's time, however slowly a busy machine runs the game. Shown
// the read-backs in turn, it counts those changes; for checks that need the game's time to pass
// while the player stands still (a walk moves the ceiling behind it).
struct level_clock {
    std::vector<bool> text;
    int tenths = 0;

    void see(const picture& p)
    {
        const int x0 = p.width * 41 / 100, x1 = p.width * 62 / 100, y1 = p.height * 8 / 100;
        std::vector<bool> now;
        for (int y = 0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint32_t c = p.at(x, y);
                const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
                now.push_back(std::abs(r - 153) < 25 && std::abs(g - 153) < 25 && std::abs(b - 153) < 25);
            }
        // A digit that changes moves a dozen pixels or more; a pixel or two is noise.
        int moved = 0;
        for (size_t i = 0; i < now.size() && i < text.size(); ++i) moved += now[i] != text[i];
        if (!text.empty() && moved >= 6) ++tenths;
        text = std::move(now);
    }
};

// Waits until the mission timer has changed `tenths` times; false after timeout_ms.
inline bool wait_level_time(const game_window& window, int tenths, int timeout_ms)
{
    level_clock clock;
    picture last;
    return window.wait_for(
        [&](const picture& p) {
            clock.see(p);
            return clock.tenths >= tenths;
        },
        timeout_ms, &last);
}

// Waits until the view holds while the player stands: two read-backs a second apart differ in at
// most fraction of the rectangle (in fractions of the window). The level's own start (a door that
// opens, a guard that turns) may take longer than the settling of its first view on a busy
// machine. The pair and how much they differ go to first, second and moved.
inline bool wait_still_second(const game_window& window, double x, double y, double w, double h, double fraction,
                              picture* first, picture* second, double* moved)
{
    return wait_until(
        [&] {
            *first = window.grab();
            pause_ms(1000);
            *second = window.grab();
            const int pw = second->width, ph = second->height;
            if (second->empty() || first->width != pw || first->height != ph) return false;
            *moved = first->differs(*second, int(x * pw), int(y * ph), int(w * pw), int(h * ph), 24);
            return *moved < fraction;
        },
        GAME_STATE_MS);
}

// No sanitizer report on the run's error stream.
inline bool clean_end(game_run& game)
{
    const std::string err = game.err();
    return err.find("AddressSanitizer") == std::string::npos && err.find("runtime error") == std::string::npos;
}

// The demo level shown in a window and settled after its first frames, from the demo as it is,
// with its start-up script replaced, or as edit changes its sources first; close() ends it with
// SIGTERM and checks a clean exit.
struct level_in_window {
    edited_demo demo;
    game_folder& folder = demo.folder;
    bool built = false;
    x_server server;
    game_run game;
    game_window window{server};
    std::vector<std::string> settings;  // added to the run's environment ("NAME=value")

    explicit level_in_window(const char* name, const std::function<void(const edited_demo&)>& edit) : demo(name)
    {
        edit(demo);
        built = demo.build();
    }
    explicit level_in_window(const char* name, const std::string& script = "") : demo(name)
    {
        if (!script.empty()) demo.set("gamestart.txt", script);
        built = demo.build();
    }
    void open()
    {
        ASSERT_TRUE(built && folder.ok()) << folder.kit_log();
        ASSERT_TRUE(server.ok()) << server.log();
        game = start_game_in_window(folder, server, "run", nullptr, settings);
        ASSERT_TRUE(game.started());
        ASSERT_TRUE(window.find(game.pid, GAME_TITLE, LEVEL_START_MS)) << game.err();
        picture shown;
        ASSERT_TRUE(window.wait_for(level_shown, LEVEL_START_MS, &shown)) << game.err();
        // A view that keeps moving on its own is taken as it is once the time-out passes.
        window.wait_until_still(LEVEL_SETTLE_MS, &shown);
    }
    // A match the start-up script starts: the window up and drawing past the loading picture.
    void open_match(picture* shown)
    {
        ASSERT_TRUE(built && folder.ok()) << folder.kit_log();
        ASSERT_TRUE(server.ok()) << server.log();
        game = start_game_in_window(folder, server, "run", nullptr, settings);
        ASSERT_TRUE(game.started());
        ASSERT_TRUE(window.find(game.pid, GAME_TITLE, LEVEL_START_MS)) << game.err();
        ASSERT_TRUE(window.wait_for(
                        [](const picture& p) { return !loading_picture_shown(p) && p.colours(0, 0, p.width, p.height) > 60; },
                        LEVEL_START_MS, shown))
            << game.err();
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

// The first settled view of the demo as edit changes it, saved for a person when ZQ2_E2E_PICTURES
// names a folder; empty after a fatal failure.
inline picture settled_view(const char* name, const std::function<void(const edited_demo&)>& edit)
{
    level_in_window w(name, edit);
    w.open();
    if (::testing::Test::HasFatalFailure()) return {};
    picture p = w.window.grab();
    if (const char* dir = std::getenv("ZQ2_E2E_PICTURES")) p.save_ppm(fs::path(dir) / (std::string(name) + ".ppm"));
    w.close();
    return p;
}

}  // namespace e2e
