// The demo's window breaks as a player breaks it: standing at the start turned toward the pane, the
// pistol drawn and fired at it, the glass shatters with its smash and within 3 s the pane's part of
// the view shows the hall behind it, as the same level without the pane shows it. The guards are
// left out: their fire at the player could break the pane in the player's stead.
#include "edited_demo.h"
#include "level_window.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using e2e::pause_ms;

// The demo with the start turned toward the window (the pane stands up and to the right of the
// way ahead), with or without the pane.
std::string level_facing_the_window(bool with_pane)
{
    std::string level = e2e::read_file(ZQ2_SOURCE_DIR "/demo/levels/demo.txt");
    const size_t start = level.find("\nstart 0 0.1 -6 heading 0");
    const size_t pane = level.find("\npane hall window");
    if (start == std::string::npos || pane == std::string::npos) return {};
    level.replace(start, 25, "\nstart 0 0.1 -6 heading 37");
    if (!with_pane) level.erase(pane + 1, level.find('\n', pane + 1) - pane);
    return e2e::without_guards(level);
}

struct run_in_window {
    e2e::edited_demo demo;
    e2e::x_server server;
    e2e::sound_capture capture{demo.folder};
    e2e::game_run game;
    e2e::game_window window{server};

    explicit run_in_window(const char* label) : demo(label) {}
    void open(const std::string& level)
    {
        ASSERT_FALSE(level.empty()) << "the demo level changed: no start or window line";
        demo.set("levels/demo.txt", level);
        ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
        ASSERT_TRUE(server.ok()) << server.log();
        game = e2e::start_game_in_window(demo.folder, server, "run", &capture);
        ASSERT_TRUE(game.started());
        ASSERT_TRUE(window.find(game.pid, e2e::GAME_TITLE, e2e::LEVEL_START_MS)) << game.err();
        e2e::picture shown;
        ASSERT_TRUE(window.wait_for(e2e::level_shown, e2e::LEVEL_START_MS, &shown)) << game.err();
        ASSERT_TRUE(window.wait_until_still(e2e::GAME_STATE_MS, &shown)) << game.err();
        // A little upward: level, the eye is at the pane's lower edge, so the middle of the view
        // must rise well inside the pane for the shot to meet it. Paced as a hand moves a mouse.
        for (int step = 0; step < 3; ++step) {
            window.pointer_by(0, -6);
            pause_ms(30);
        }
        e2e::picture looked;
        ASSERT_TRUE(window.wait_for_change(shown, 0, 0, shown.width, shown.height, 0.1, 24, e2e::GAME_STATE_MS,
                                           &looked))
            << "the view did not turn upward";
        ASSERT_TRUE(window.wait_until_still(e2e::GAME_STATE_MS, &looked)) << game.err();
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

// Where the pane shows over the hall wall, seen from the turned start: just above the middle of
// the view, clear of the gun held at the lower right.
struct region {
    int x, y, w, h;
};
region pane_region(const e2e::picture& p) { return {p.width * 7 / 20, p.height / 5, p.width / 4, p.height / 3}; }

}  // namespace

TEST(GlassBreakTest, AShotAtTheWindowShowsTheHallBehindItWithinThreeSeconds)
{
    e2e::picture bare;
    {
        run_in_window run("glassbare");
        ASSERT_NO_FATAL_FAILURE(run.open(level_facing_the_window(false)));
        bare = run.window.grab();
        bare.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_glass_bare.ppm");
        run.close();
    }
    ASSERT_FALSE(bare.empty());
    const region r = pane_region(bare);
    auto off_bare = [&](const e2e::picture& p) { return p.differs(bare, r.x, r.y, r.w, r.h, 12); };

    run_in_window run("glassbreak");
    ASSERT_NO_FATAL_FAILURE(run.open(level_facing_the_window(true)));
    const e2e::picture whole = run.window.grab();
    whole.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_glass_whole.ppm");
    EXPECT_GT(off_bare(whole), 0.3) << "the pane does not show where the test looks for it";
    run.window.tap("1");  // the pistol, in place of the launcher held at the start
    e2e::picture armed;
    const int gx = whole.width * 5 / 8, gy = whole.height * 5 / 8;
    ASSERT_TRUE(run.window.wait_for_change(whole, gx, gy, whole.width - gx, whole.height - gy, 0.12, 24,
                                           e2e::GAME_STATE_MS, &armed))
        << "the pistol was not drawn";
    ASSERT_TRUE(run.window.wait_until_still(e2e::GAME_STATE_MS, &armed));
    const double fired_at = e2e::sound_track::read(run.capture.file).seconds();
    // Held until the pane's region changes: the shot has been taken.
    run.window.button(1, true);
    e2e::picture hit;
    run.window.wait_for([&](const e2e::picture& p) { return p.differs(armed, r.x, r.y, r.w, r.h, 12) > 0.05; },
                        e2e::GAME_STATE_MS, &hit);
    run.window.button(1, false);
    // The pane goes at once; its last shards may still be falling through the region. Three
    // seconds are the level's, read off its mission timer.
    const auto within_three_seconds = [&](double off, e2e::picture* last) {
        e2e::level_clock clock;
        return run.window.wait_for(
                   [&](const e2e::picture& p) {
                       clock.see(p);
                       return off_bare(p) < off || clock.tenths >= 30;
                   },
                   e2e::GAME_STATE_MS, last) &&
               off_bare(*last) < off;
    };
    e2e::picture broken;
    const bool through = within_three_seconds(0.15, &broken);
    broken.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_glass_broken.ppm");
    EXPECT_TRUE(through) << "the pane region still differs from the bare hall in " << off_bare(broken);
    // Then they fade out and leave the bare hall (a bullet hole on the wall behind aside).
    e2e::picture cleared;
    EXPECT_TRUE(within_three_seconds(0.03, &cleared)) << "shards stay: " << off_bare(cleared);
    cleared.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_glass_cleared.ppm");
    run.close();

    // The smash is a high ring, apart from the shot's noise: some stretch after the shot has it.
    const e2e::sound_track mix = e2e::sound_track::read(run.capture.file);
    ASSERT_GT(mix.seconds(), fired_at + 1.0) << "the capture ends too early";
    bool smash = false;
    std::string heard;
    for (double t = std::max(0.0, fired_at - 1.0); t + 0.3 < mix.seconds() && !smash; t += 0.1) {
        int sounding = 0;
        const double f = mix.tone_frequency(t, t + 0.3, 0.01, &sounding);
        smash = sounding >= 4 && std::fabs(f - 2637.0) < 150.0;
        heard += std::to_string(static_cast<int>(f)) + "/" + std::to_string(sounding) + " ";
    }
    EXPECT_TRUE(smash) << "no Glass Smash in the mix after the shot at " << fired_at << " s of " << mix.seconds()
                       << " s: " << heard;
}
