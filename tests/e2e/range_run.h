// The firing range level in a window with its sound recorded, and what the range's outside
// tests read from it: tones in the mix and the HUD areas.
#pragma once

#include "edited_demo.h"
#include "level_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace range {

// Windows of 20 ms in which a tone of hz carries most of the mix's energy.
inline std::vector<bool> tone_windows(const e2e::sound_track& mix, double hz, double from, double to)
{
    std::vector<bool> out;
    if (mix.rate <= 0 || mix.channels <= 0) return out;
    const int step = mix.rate / 50;
    const double w = 2.0 * 3.14159265358979 * hz / mix.rate;
    const size_t frames = mix.samples.size() / static_cast<size_t>(mix.channels);
    for (size_t start = static_cast<size_t>(std::max(0.0, from) * mix.rate);
         start + step <= frames && start < static_cast<size_t>(to * mix.rate); start += step) {
        // Goertzel's filter on the first channel, against the window's whole energy.
        double s1 = 0, s2 = 0, energy = 0;
        for (int i = 0; i < step; ++i) {
            const double x = mix.samples[(start + i) * mix.channels];
            const double s0 = x + 2.0 * std::cos(w) * s1 - s2;
            s2 = s1, s1 = s0;
            energy += x * x;
        }
        const double power = (s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2) * 2.0 / step;
        out.push_back(energy > 1e-4 * step && power > 0.4 * energy);
    }
    return out;
}

// Separate sounds of the tone: runs of its windows, a gap of 60 ms or more between two. A sound
// that another drowns for a moment is heard again inside its own length: starts less than
// length after the one before are that sound going on.
inline std::vector<double> tone_starts(const e2e::sound_track& mix, double hz, double from, double to,
                                       double length = 0.0)
{
    const std::vector<bool> on = tone_windows(mix, hz, from, to);
    std::vector<double> starts;
    int quiet = 1000;
    for (size_t i = 0; i < on.size(); ++i) {
        const double t = from + 0.02 * static_cast<double>(i);
        if (on[i] && quiet >= 3 && (starts.empty() || t - starts.back() >= length)) starts.push_back(t);
        quiet = on[i] ? 0 : quiet + 1;
    }
    return starts;
}

// The range level in a window with its sound recorded and the game's clock read.
struct range_run {
    e2e::edited_demo demo;
    e2e::x_server server;
    e2e::sound_capture capture{demo.folder};
    e2e::game_clock clock{demo.folder};
    e2e::game_run game;
    e2e::game_window window{server};
    // The mix's start on the monotonic clock: the least of the times a length of it was read at,
    // less that length (the writer lags the mix by what it has not yet written).
    mutable double mix_start = 1e300;

    explicit range_run(const char* name) : demo(name) { demo.set("gamestart.txt", "level range\r\n"); }
    void open()
    {
        ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
        ASSERT_TRUE(server.ok()) << server.log();
        game = e2e::start_game_in_window(demo.folder, server, "run", &capture, clock.settings());
        ASSERT_TRUE(game.started());
        ASSERT_TRUE(window.find(game.pid, e2e::GAME_TITLE, e2e::LEVEL_START_MS)) << game.err();
        e2e::picture shown;
        ASSERT_TRUE(window.wait_for(e2e::level_shown, e2e::LEVEL_START_MS, &shown)) << game.err();
        window.wait_until_still(e2e::LEVEL_SETTLE_MS, &shown);
    }
    double heard_seconds() const
    {
        const double heard = e2e::sound_track::read(capture.file).seconds();
        if (heard > 0) mix_start = std::min(mix_start, e2e::game_clock::now() - heard);
        return heard;
    }
    // Waits until the mix holds at least seconds more than it did at from.
    bool hear_on(double from, double seconds) const
    {
        return e2e::wait_until([&] { return heard_seconds() >= from + seconds; }, e2e::GAME_STATE_MS);
    }
    // The game's seconds between two times of the mix, and the longest frame among them.
    double played(double from, double to) const { return clock.played(mix_start + from, mix_start + to); }
    double longest_frame(double from, double to) const
    {
        return clock.longest_frame(mix_start + from, mix_start + to);
    }
    // Waits until the game has played seconds since the mix's time from, and the mix holds them.
    bool play_on(double from, double seconds) const
    {
        return clock.wait(mix_start + from, seconds) && hear_on(from, seconds);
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

// Where a sound starts in the mix, as the tone windows find it: a window of 20 ms, and the
// writer's mixing a whole update at a time.
constexpr double MIX_SLACK = 0.05;

// Rounds heard while a trigger was held from the mix's time from to up, one every rate seconds of
// the game's time: a round lands on the frame its timer runs out in and re-arms it from there, so
// a gap is the rate and at most one frame more, and the rounds go on until the release. A round
// sounds somewhere in the frame that fires it, and the clock counts a frame's step between its
// swaps, so each end of a gap is known to a frame.
inline void expect_cadence(const range_run& run, const std::vector<double>& rounds, double rate, const char* what)
{
    for (size_t i = 1; i < rounds.size(); ++i) {
        const double gap = run.played(rounds[i - 1], rounds[i]);
        const double frame = run.longest_frame(rounds[i - 1], rounds[i]);
        EXPECT_GE(gap, rate - frame - MIX_SLACK) << what << ": round " << i << " came early (frames up to " << frame << " s)";
        EXPECT_LE(gap, rate + 2 * frame + MIX_SLACK)
            << what << ": round " << i << " came late (frames up to " << frame << " s)";
    }
}
inline void expect_held_fire(const range_run& run, const std::vector<double>& rounds, double rate, double from,
                             double up, const char* what)
{
    const double frame = run.longest_frame(from, up), most = rate + 2 * frame + MIX_SLACK, held = run.played(from, up);
    ASSERT_GE(static_cast<double>(rounds.size()), std::floor(held / most))
        << what << ": rounds heard through a hold of " << held << " s, frames up to " << frame << " s";
    expect_cadence(run, rounds, rate, what);
    EXPECT_LE(run.played(rounds.back(), up), most) << what << ": the rounds stopped before the release";
}

// The guns' metal: blue over grey, where the range's cloth is green, skin pink, the floor brown
// and the walls grey.
inline bool blue_grey(int r, int g, int b) { return b > 45 && b > r + 10 && b > g + 4; }

// The HUD's ammo counter at the top right of the 512 x 448 virtual screen.
struct area {
    int x, y, w, h;
};
inline area scaled(const e2e::picture& p, int x, int y, int w, int h)
{
    return {x * p.width / 512, y * p.height / 448, w * p.width / 512, h * p.height / 448};
}
inline area counter(const e2e::picture& p) { return scaled(p, 400, 28, 100, 52); }
// The strip's border and icons, centred at the top.
inline area strip(const e2e::picture& p) { return scaled(p, 150, 0, 212, 44); }

// One gun lying where the player starts: picked up as the level begins and drawn at once, a
// better gun than the launcher carried.
inline void lay_at_start(range_run* run, const char* item)
{
    std::string level = e2e::read_file(run->demo.source / "levels" / "range.txt");
    level += std::string("item \"") + item + "\" 0 0.1 0.3 heading 0\n";
    run->demo.set("levels/range.txt", level);
}

// Steps the strip to the next carried gun and takes it (open, one slide, fire), turns times; each
// drawn view is saved as "zq2_e2e_<tag>_<turn>.ppm". Fails when the strip does not open or close
// or the game stops.
inline void draw_each_in_turn(range_run* run, int turns, const std::string& tag)
{
    e2e::game_window& window = run->window;
    for (int turn = 0; turn < turns; ++turn) {
        const e2e::picture before = window.grab();
        const area s = strip(before);
        window.tap("period");
        e2e::picture open;
        ASSERT_TRUE(window.wait_for_change(before, s.x, s.y, s.w, s.h, 0.01, 40, e2e::GAME_STATE_MS, &open))
            << "turn " << turn << ": no strip; " << run->game.err();
        window.tap("period");
        window.wait_until_still(e2e::GAME_STATE_MS, &open);
        window.button(1, true);
        window.button(1, false);
        e2e::picture drawn;
        const bool closed = window.wait_for(
            [&](const e2e::picture& p) { return open.differs(p, s.x, s.y, s.w, s.h, 40) > 0.01; }, e2e::GAME_STATE_MS,
            &drawn);
        ASSERT_TRUE(closed) << "turn " << turn << ": the strip stayed; " << run->game.err();
        window.wait_until_still(e2e::GAME_STATE_MS, &drawn);
        drawn.save_ppm(e2e::fs::temp_directory_path() / ("zq2_e2e_" + tag + "_" + std::to_string(turn) + ".ppm"));
        ASSERT_TRUE(run->game.running()) << "turn " << turn << ": " << run->game.err();
    }
}

}  // namespace range
