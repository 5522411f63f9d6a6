// The demo level seen from its start, built from a changed level source: for tests that compare
// what a player sees with and without one thing in the level.
#pragma once

#include "edited_demo.h"
#include "level_window.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace e2e {

// The view from the start of a demo built with the level source as given, once it holds still
// after the level's first frames or the settling time has passed (saved as a PPM in the temporary folder for a person to look
// at); empty on failure.
inline picture view_from_start(const char* label, const std::string& level)
{
    edited_demo demo(label);
    demo.set("levels/demo.txt", level);
    EXPECT_TRUE(demo.build()) << read_file(demo.folder.root / "kit.log");
    x_server server;
    EXPECT_TRUE(server.ok()) << server.log();
    game_run game = start_game_in_window(demo.folder, server);
    game_window window(server);
    picture shown;
    if (!window.find(game.pid, GAME_TITLE, LEVEL_START_MS) || !window.wait_for(level_shown, LEVEL_START_MS, &shown)) {
        ADD_FAILURE() << game.err();
        return {};
    }
    picture view;
    window.wait_until_still(LEVEL_SETTLE_MS, &view);
    view.save_ppm(fs::temp_directory_path() / (std::string("zq2_e2e_") + label + ".ppm"));
    game.signal(SIGTERM);
    EXPECT_TRUE(game.wait(LEVEL_END_MS));
    EXPECT_EQ(game.exit_code(), 0) << game.err();
    return view;
}

// The demo level's source, and the same without its line that starts with `line` (empty when
// no line starts so).
struct demo_level_pair {
    std::string level, without;
};
inline demo_level_pair demo_level_without(const std::string& line)
{
    demo_level_pair out{read_file(ZQ2_SOURCE_DIR "/demo/levels/demo.txt"), ""};
    const size_t at = out.level.find("\n" + line);
    if (at == std::string::npos) return out;
    out.without = out.level;
    out.without.erase(at + 1, out.level.find('\n', at + 1) - at);
    return out;
}

}  // namespace e2e
