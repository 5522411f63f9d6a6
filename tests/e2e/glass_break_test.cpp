// The demo's window breaks as a player breaks it: standing at the start turned toward the pane, the
// pistol drawn and fired at it, the glass shatters with its smash and within 3 s the pane's part of
// the view shows the hall behind it, as the same level without the pane shows it.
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
    return level;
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
        pause_ms(2000);  // past the fade-in
        // A little downward, so that the pane's region holds the hall wall behind it.
        for (int step = 0; step < 3; ++step) {
            window.pointer_by(0, 6);
            pause_ms(30);
        }
        pause_ms(500);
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

// Where the pane shows, seen from the turned start: above the middle of the view, clear of the
// gun held at the lower right.
struct region {
    int x, y, w, h;
};
region pane_region(const e2e::picture& p) { return {p.width * 7 / 20, p.height / 10, p.width / 4, p.height / 3}; }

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
    run.window.tap("1");  // the pistol
    pause_ms(1500);
    const double fired_at = e2e::sound_track::read(run.capture.file).seconds();
    run.window.button(1, true);
    pause_ms(100);
    run.window.button(1, false);
    // The pane goes at once; its last shards may still be falling through the region.
    e2e::picture broken;
    const bool through = run.window.wait_for([&](const e2e::picture& p) { return off_bare(p) < 0.15; }, 3000, &broken);
    broken.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_glass_broken.ppm");
    EXPECT_TRUE(through) << "the pane region still differs from the bare hall in " << off_bare(broken);
    // Then they fade out and leave the bare hall (a bullet hole on the wall behind aside).
    e2e::picture cleared;
    EXPECT_TRUE(run.window.wait_for([&](const e2e::picture& p) { return off_bare(p) < 0.03; }, 3000, &cleared))
        << "shards stay: " << off_bare(cleared);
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
