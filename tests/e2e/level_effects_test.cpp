// The demo level's steam vent, at the left edge of the view from the start, seen and heard from
// outside: its plume changes the view there from frame to frame and it hisses; with effects_off
// (from the start-up script) the same place stands still, shows no plume and the vent is silent.
// The start-up script's drop_effect of a file that does not exist, or of one with no level yet to
// drop it in, is reported.
#include "edited_demo.h"
#include "level_window.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <string>

namespace {

// Where the plume stands in a 640 x 480 view from the start: the vent is 7.5 units ahead and 6.5
// to the left, at the left edge of the view.
constexpr int PLUME_X = 0, PLUME_Y = 150, PLUME_W = 45, PLUME_H = 170;

struct vent_run {
    e2e::picture first, second;
    double hiss = 0;   // rms of the mix over two seconds in the level
    std::string err;
};

// With a plume, the second picture is the first read-back in which it has moved; without one,
// the one three tenths of the level's time later, when a plume would have moved.
vent_run run_level(const char* label, const std::string& script, bool plume)
{
    vent_run out;
    e2e::edited_demo demo(label);
    demo.set("gamestart.txt", script);
    // Only the vent is to be heard: no gunfire, no talk, no generator hum.
    const std::string level = e2e::without_guard_talk(e2e::unarmed_guards(e2e::read_file(demo.source / "levels" / "demo.txt")));
    demo.set("levels/demo.txt", std::regex_replace(level, std::regex("\nambient [^\n]*"), ""));
    EXPECT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    e2e::x_server server;
    EXPECT_TRUE(server.ok()) << server.log();
    e2e::sound_capture capture(demo.folder);
    e2e::game_run game = e2e::start_game_in_window(demo.folder, server, "run", &capture);
    e2e::game_window window(server);
    e2e::picture shown;
    if (!window.find(game.pid, e2e::GAME_TITLE, e2e::LEVEL_START_MS) ||
        !window.wait_for(e2e::level_shown, e2e::LEVEL_START_MS, &shown)) {
        ADD_FAILURE() << game.err();
        return out;
    }
    EXPECT_TRUE(window.wait_until_still(e2e::GAME_STATE_MS, &out.first));
    const double heard_from = e2e::sound_track::read(capture.file).seconds();
    if (plume) {
        window.wait_for_change(out.first, PLUME_X, PLUME_Y, PLUME_W, PLUME_H, 0.03, 12, e2e::GAME_STATE_MS,
                               &out.second);
    } else {
        EXPECT_TRUE(e2e::wait_level_time(window, 3, e2e::GAME_STATE_MS)) << "the mission timer does not run";
        out.second = window.grab();
    }
    const std::string base = (e2e::fs::temp_directory_path() / (std::string("zq2_e2e_") + label)).string();
    out.first.save_ppm(base + "_a.ppm");
    out.second.save_ppm(base + "_b.ppm");
    // Two and a half seconds more of the mix to measure.
    EXPECT_TRUE(e2e::wait_until([&] { return e2e::sound_track::read(capture.file).seconds() > heard_from + 2.5; },
                                e2e::GAME_STATE_MS));
    EXPECT_TRUE(game.running()) << game.err();
    game.signal(SIGTERM);
    EXPECT_TRUE(game.wait(e2e::LEVEL_END_MS));
    EXPECT_EQ(game.exit_code(), 0) << game.err();
    EXPECT_TRUE(e2e::clean_end(game)) << game.err();
    out.err = game.err();
    const e2e::sound_track mix = e2e::sound_track::read(capture.file);
    if (mix.seconds() > 3.0) out.hiss = mix.rms(mix.seconds() - 2.5, mix.seconds() - 0.5);
    return out;
}

}  // namespace

TEST(LevelEffectsTest, TheSteamVentPuffsAndHissesAndEffectsOffFreezesItOut)
{
    // Before any level there is nowhere to drop even a loaded file.
    const vent_run on = run_level("vent_on", "drop_effect nosuch.zqe\ndrop_effect spark.zqe\nlevel demo\n", true);
    const vent_run off = run_level("vent_off", "effects_off\nlevel demo\n", false);
    ASSERT_FALSE(on.first.empty());
    ASSERT_FALSE(off.first.empty());
    EXPECT_NE(on.err.find("Could not load effect file."), std::string::npos) << on.err;
    EXPECT_NE(on.err.find("Could not create effect object."), std::string::npos) << on.err;

    const double moving = on.first.differs(on.second, PLUME_X, PLUME_Y, PLUME_W, PLUME_H, 12);
    const double still = off.first.differs(off.second, PLUME_X, PLUME_Y, PLUME_W, PLUME_H, 12);
    const double plume = on.first.differs(off.first, PLUME_X, PLUME_Y, PLUME_W, PLUME_H, 24);
    EXPECT_GT(moving, 0.03) << "the plume does not move between frames";
    EXPECT_LT(still, 0.01) << "with effects off the vent's place still changes";
    EXPECT_GT(plume, 0.05) << "no plume where the vent stands";

    EXPECT_GT(on.hiss, 0.002) << "the vent is silent";
    EXPECT_GT(on.hiss, 3 * off.hiss) << "hiss " << on.hiss << ", with effects off " << off.hiss;
}
