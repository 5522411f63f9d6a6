// What a player sees and hears of a start of zq2 on the kit-built demo folder, checked on the
// running program from outside: the first logo movie's frame centred in the window, then the
// legal picture through the full-screen gamma ramp with its lines of text; the movies' tone in
// the sound mix, and silence after them.
#include "outside.h"

#include "tools/kit/demo_graphics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Sanitizers and a machine busy with parallel tests make a start slow.
constexpr int START_MS = 150000;
constexpr int END_MS = 60000;

// The picture the kit drew, as the window shows it through the gamma ramp of 1.5.
e2e::picture expected_legal_picture()
{
    std::vector<uint8_t> rgba = kit_demo_legal_picture();
    e2e::picture p;
    p.width = KIT_LEGAL_WIDTH;
    p.height = KIT_LEGAL_HEIGHT;
    p.pixels.resize(rgba.size() / 4);
    auto ramp = [](uint8_t v) { return static_cast<uint32_t>(255.0 * std::pow(v / 255.0, 1.0 / 1.5)); };
    for (size_t i = 0; i < p.pixels.size(); i++)
        p.pixels[i] = ramp(rgba[i * 4]) << 16 | ramp(rgba[i * 4 + 1]) << 8 | ramp(rgba[i * 4 + 2]);
    return p;
}

// The first logo (a blue wash over 320 x 240, brightening downwards) centred on a black window.
bool shows_first_logo(const e2e::picture& p)
{
    if (p.width != 640 || p.height != 480)
        return false;
    int left = (p.width - 320) / 2, top = (p.height - 240) / 2;
    e2e::picture::rgb movie = p.mean(left + 8, top + 170, 304, 60);
    e2e::picture::rgb outside_left = p.mean(0, 0, left - 4, p.height);
    e2e::picture::rgb outside_top = p.mean(0, 0, p.width, top - 4);
    return movie.b > 120 && movie.b > movie.r * 2 && outside_left.brightest() < 8 && outside_top.brightest() < 8;
}

// Separate runs of ink pixels along the rows y - 3 .. y + 3 (the most of any of them).
template <typename Ink>
int bright_runs(const e2e::picture& p, int y, Ink ink)
{
    int most = 0;
    for (int row = y - 3; row <= y + 3; row++) {
        int runs = 0;
        for (int x = 1; x < p.width; x++)
            runs += ink(p.at(x, row)) && !ink(p.at(x - 1, row));
        most = std::max(most, runs);
    }
    return most;
}

TEST(SeenAndHeardTest, MovieThenLegalPictureWithTheMoviesSoundThenSilence)
{
    e2e::game_folder folder("outside");
    ASSERT_TRUE(folder.ok()) << folder.kit_log();
    e2e::x_server server;
    ASSERT_TRUE(server.ok()) << server.log();
    e2e::sound_capture capture(folder);
    e2e::game_run game = e2e::start_game_in_window(folder, server, "run", &capture);
    ASSERT_TRUE(game.started());

    e2e::game_window window(server);
    ASSERT_TRUE(window.find(game.pid, e2e::GAME_TITLE, START_MS)) << game.err();

    e2e::picture shown;
    ASSERT_TRUE(window.wait_for(shows_first_logo, START_MS, &shown)) << game.err();

    // The legal picture, within a tolerance (the ramp and the texture path round).
    e2e::picture legal = expected_legal_picture();
    auto shows_legal = [&](const e2e::picture& p) {
        return p.width == legal.width && p.height == legal.height && p.differs(legal, 0, 0, p.width, p.height, 8) < 0.02;
    };
    bool legal_shown = window.wait_for(shows_legal, START_MS, &shown);
    // A failed check leaves the read-back for a person to look at.
    e2e::fs::path kept = e2e::fs::temp_directory_path() / "zq2_e2e_legal_shown.ppm";
    if (!legal_shown)
        shown.save_ppm(kept);
    ASSERT_TRUE(legal_shown) << "the window (kept in " << kept.string() << ") differs in " << shown.differs(legal, 0, 0, shown.width, shown.height, 8) * 100
                             << "% of the window\n"
                             << game.err();
    // Its lines are text: the title's row and each notice row cross many separate strokes.
    EXPECT_GE(bright_runs(shown, 244, [](uint32_t c) { return (c & 0xFF) < 150; }), 14) << "title";
    for (int row : {330, 357, 384, 411})
        EXPECT_GE(bright_runs(shown, row, [](uint32_t c) { return (c & 0xFF) > 200; }), 30) << "line at " << row;

    // Stay until the mix holds a second and a half of the legal screen, past the movies' sound,
    // then close as the window manager would.
    const double legal_from = e2e::sound_track::read(capture.file).seconds();
    EXPECT_TRUE(e2e::wait_until([&] { return e2e::sound_track::read(capture.file).seconds() > legal_from + 1.5; },
                                e2e::GAME_STATE_MS));
    ASSERT_TRUE(game.running()) << game.err();
    game.signal(SIGTERM);
    ASSERT_TRUE(game.wait(END_MS));
    EXPECT_EQ(game.exit_code(), 0) << game.err();

    e2e::sound_track mix = e2e::sound_track::read(capture.file);
    ASSERT_GT(mix.rate, 0) << "no wave file at " << capture.file;
    double start = mix.first_sound(0.02);
    ASSERT_GE(start, 0.0) << "the mix is silent over " << mix.seconds() << " s";
    // The three logos carry one second of a 220 Hz tone each (a mix starved on a busy machine
    // has gaps, which do not count).
    int sounding = 0;
    EXPECT_NEAR(mix.tone_frequency(start, start + 6.0, 0.02, &sounding), 220.0, 25.0);
    EXPECT_GE(sounding, 20) << "less than a second of the tone";
    // By the close the legal screen had been up for a while: the movies are over and nothing plays.
    ASSERT_GT(mix.seconds(), start + 2.0) << "the capture ends too early";
    EXPECT_LT(mix.rms(mix.seconds() - 1.2, mix.seconds() - 0.2), 0.002) << "sound after the movies";
}

// Full screen on a desktop wider than the game's screen: the window covers the desktop from its
// origin, and the picture keeps its shape between black bars.
TEST(SeenAndHeardTest, OnAWideDesktopTheWindowCoversItAndThePictureKeepsItsShape)
{
    e2e::game_folder folder("wide");
    ASSERT_TRUE(folder.ok()) << folder.kit_log();
    e2e::x_server server(1024, 600);
    ASSERT_TRUE(server.ok()) << server.log();
    e2e::game_run game = e2e::start_game_in_window(folder, server);
    e2e::game_window window(server);
    ASSERT_TRUE(window.find(game.pid, e2e::GAME_TITLE, START_MS)) << game.err();

    // 640 x 480 shown 1.25 times as large, from x = 112.
    e2e::picture legal = expected_legal_picture();
    auto shows_legal = [&](const e2e::picture& p) {
        if (p.width != 1024 || p.height != 600)
            return false;
        int off = 0, probes = 0;
        for (int y = 10; y < 600; y += 20)
            for (int x = 122; x < 902; x += 20, probes++) {
                uint32_t a = p.at(x, y), b = legal.at((x - 112) * 4 / 5, y * 4 / 5);
                for (int shift = 0; shift <= 16; shift += 8)
                    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 24) {
                        off++;
                        break;
                    }
            }
        return off < probes / 20;
    };
    e2e::picture shown;
    ASSERT_TRUE(window.wait_for(shows_legal, START_MS, &shown)) << game.err();
    EXPECT_LT(shown.mean(0, 0, 108, 600).brightest(), 4.0);
    EXPECT_LT(shown.mean(916, 0, 108, 600).brightest(), 4.0);
    game.signal(SIGTERM);
    ASSERT_TRUE(game.wait(END_MS));
    EXPECT_EQ(game.exit_code(), 0) << game.err();
}

}  // namespace
