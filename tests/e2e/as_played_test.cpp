// The demo as a player meets it, from outside the real zq2: a tap of the forward key stops, the
// view stays level under fire, the guards' fire kills a player who stands still and the death
// view follows, no health tone sounds under fire, Escape lets go, the mouse looks the way it is
// moved, a thrown grenade is drawn with its texture, the pistol's counter is readable, an edited
// start-up script runs whole, fresh window systems start it every time, and a failed start says
// where and lets a close signal end it.
#include "edited_demo.h"
#include "level_window.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

using e2e::level_in_window;
using e2e::pause_ms;
using e2e::picture;

const char* const HUD_OFF_SCRIPT = "hud_off\r\nlevel demo\r\n";

// The demo with the HUD off and nothing in the hall moving on its own.
void still_demo(const e2e::edited_demo& demo)
{
    demo.set("gamestart.txt", HUD_OFF_SCRIPT);
    demo.set("levels/demo.txt", e2e::still_hall(e2e::read_file(demo.source / "levels" / "demo.txt")));
}

// The demo as it is, guards armed, with the HUD off.
void armed_demo(const e2e::edited_demo& demo) { demo.set("gamestart.txt", HUD_OFF_SCRIPT); }

// The armed demo without its health kits, which put off the death of a player who stands still:
// on a busy machine by minutes of wall time.
void armed_demo_without_kits(const e2e::edited_demo& demo)
{
    demo.set("gamestart.txt", HUD_OFF_SCRIPT);
    demo.set("levels/demo.txt", std::regex_replace(e2e::read_file(demo.source / "levels" / "demo.txt"),
                                                   std::regex("\nitem \"inven_HealthKit\"[^\n]*"), ""));
}

// Armed guards in a hall where nothing else moves or breaks: no fan, vent, pre-cut or window.
void armed_still_demo(const e2e::edited_demo& demo)
{
    demo.set("gamestart.txt", HUD_OFF_SCRIPT);
    std::string level = e2e::read_file(demo.source / "levels" / "demo.txt");
    for (const char* moving :
         {"\nclutter \"fan\"[^\n]*", "\neffect [^\n]*", "\nevent [^ ]+ Carvex_Pregame[^\n]*", "\npane [^\n]*"})
        level = std::regex_replace(level, std::regex(moving), "");
    demo.set("levels/demo.txt", level);
}

void keep(const picture& p, const char* name) { p.save_ppm(e2e::fs::temp_directory_path() / name); }

int count_if(const picture& p, int x0, int y0, int w, int h, bool (*test)(uint32_t))
{
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(p.height, y0 + h); ++y)
        for (int x = std::max(0, x0); x < std::min(p.width, x0 + w); ++x) n += test(p.at(x, y)) ? 1 : 0;
    return n;
}

int red(uint32_t c) { return int(c >> 16 & 0xFF); }
int green(uint32_t c) { return int(c >> 8 & 0xFF); }
int blue(uint32_t c) { return int(c & 0xFF); }

// The shift (dx, dy) that best lines up a region of b with the same region of a, searched within
// a range; its mismatch fraction goes to *mismatch.
void best_shift(const picture& a, const picture& b, int x0, int y0, int w, int h, int range, int* dx_out, int* dy_out,
                double* mismatch)
{
    double best = 2.0;
    for (int dy = -range; dy <= range; dy += 2)
        for (int dx = -range; dx <= range; dx += 2) {
            int differ = 0, total = 0;
            for (int y = y0; y < y0 + h; y += 2)
                for (int x = x0; x < x0 + w; x += 2) {
                    const int bx = x + dx, by = y + dy;
                    if (bx < 0 || by < 0 || bx >= b.width || by >= b.height) continue;
                    const uint32_t p = a.at(x, y), q = b.at(bx, by);
                    ++total;
                    differ += std::abs(red(p) - red(q)) > 30 || std::abs(green(p) - green(q)) > 30 ||
                              std::abs(blue(p) - blue(q)) > 30;
                }
            const double m = total ? double(differ) / total : 1.0;
            if (m < best) best = m, *dx_out = dx, *dy_out = dy;
        }
    *mismatch = best;
}

// The share of a stretch's energy at one frequency (Goertzel): 1 for a pure tone, near 0 when
// the stretch holds none of it.
double tone_share(const e2e::sound_track& t, double from, double to, double frequency)
{
    const int64_t first = int64_t(from * t.rate), last = std::min<int64_t>(int64_t(to * t.rate),
                                                                           int64_t(t.samples.size() / t.channels));
    const double k = 2.0 * std::cos(2.0 * M_PI * frequency / t.rate);
    double s1 = 0, s2 = 0, energy = 0;
    for (int64_t i = first; i < last; ++i) {
        const double x = t.samples[size_t(i * t.channels)];
        energy += x * x;
        const double s = x + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double n = double(last - first);
    if (n <= 0 || energy <= 0) return 0.0;
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return power / (n / 2.0 * energy);
}

// The longest stretch, in seconds, over which a tone of the frequency carries most of the mix.
double longest_tone(const e2e::sound_track& t, double frequency, double from, double to)
{
    const double step = 0.05;
    double longest = 0, run = 0;
    for (double at = from; at + step <= to; at += step) {
        const bool sounding = t.rms(at, at + step) > 0.002 && tone_share(t, at, at + step, frequency) > 0.3;
        run = sounding ? run + step : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// The top fifth of the view: the game-over popup, which may come before a read-back catches the
// whole view black, stays below it.
double top_brightness(const picture& p)
{
    const picture::rgb m = p.mean(0, 0, p.width, p.height / 5);
    return (m.r + m.g + m.b) / 3.0;
}

bool level_picture_dark(const picture& p) { return top_brightness(p) < 8.0; }

}  // namespace

// A 0.1 s press of the forward key walks the player a little, and the walk comes to rest by its
// response time: 95 % of the speed is gone a second after the release, and from two seconds on
// the view is still.
TEST(AsPlayedE2E, ATapForwardMovesTheViewAndThenItComesToRest)
{
    level_in_window level("asplayed_tap", still_demo);
    ASSERT_NO_FATAL_FAILURE(level.open());
    const picture before = level.window.grab();
    level.window.key("w", true);
    pause_ms(100);
    level.window.key("w", false);
    pause_ms(2000);
    const picture settled = level.window.grab();
    pause_ms(1000);
    const picture later = level.window.grab();
    keep(later, "zq2_e2e_as_played_tap.ppm");
    // The left third: walls, slab and barrel, away from the guards down the hall.
    const int w = before.width / 3, h = before.height;
    const double moved = before.differs(settled, 0, 0, w, h, 24);
    const double drift = settled.differs(later, 0, 0, w, h, 24);
    EXPECT_GT(moved, 0.02) << "the tap did not move the player";
    EXPECT_LT(drift, 0.01) << "the player still slid after the tap (moved " << moved << ")";
    level.close();
}

// After a turn with the mouse, five seconds of a guard's fire kick the view, and the kicks decay:
// the heading comes back within 2 degrees and the horizon is level (left and right halves line
// up the same way). Nothing of the turn is left to go on turning the view.
TEST(AsPlayedE2E, GuardFireLeavesTheHorizonLevelAndTheHeadingWhereItWas)
{
    level_in_window level("asplayed_kick", armed_still_demo);
    ASSERT_NO_FATAL_FAILURE(level.open());
    for (int step = 0; step < 4; ++step) {
        level.window.pointer_by(6, 0);
        pause_ms(30);
    }
    pause_ms(1000);
    const picture before = level.window.grab();
    pause_ms(5000);
    pause_ms(1500);  // the last kick's decay
    const picture after = level.window.grab();
    keep(after, "zq2_e2e_as_played_kick.ppm");
    // The wall band across the view, above the floor where the guards walk.
    const int band_y = before.height / 4, band_h = before.height / 4, half = before.width / 2;
    int lx = 0, ly = 0, rx = 0, ry = 0;
    double lm = 1, rm = 1;
    best_shift(before, after, 16, band_y, half - 32, band_h, 40, &lx, &ly, &lm);
    best_shift(before, after, half + 16, band_y, half - 32, band_h, 40, &rx, &ry, &rm);
    const int two_degrees = int(before.width / 90.0 * 2.0);
    EXPECT_LE(std::abs(lx), two_degrees) << "the heading turned: shift " << lx << " px (mismatch " << lm << ")";
    EXPECT_LE(std::abs(rx), two_degrees) << "the heading turned: shift " << rx << " px (mismatch " << rm << ")";
    EXPECT_LE(std::abs(ly - ry), 4) << "the horizon tilted: left " << ly << " px, right " << ry << " px";
    EXPECT_LT(lm, 0.2);
    EXPECT_LT(rm, 0.2);
    level.close();
}

// The guards' fire kills a player who does not move (the level's health kits taken out, which only
// put the death off): the view stays where the eyes were and fades to black, and the game holds
// its game-over state (the level stays loaded, the program runs on, its popup in the middle) until
// it is ended.
TEST(AsPlayedE2E, GuardFireKillsAStillPlayerAndTheDeathFadeFollows)
{
    level_in_window level("asplayed_death", armed_demo_without_kits);
    ASSERT_NO_FATAL_FAILURE(level.open());
    picture dark;
    ASSERT_TRUE(level.window.wait_for(level_picture_dark, e2e::SLOW_STATE_MS, &dark))
        << "the player never died: brightness " << top_brightness(dark) << "\n"
        << level.game.err();
    pause_ms(3000);
    const picture held = level.window.grab();
    keep(held, "zq2_e2e_as_played_death.ppm");
    EXPECT_TRUE(level_picture_dark(held)) << "the death view came back";
    const picture::rgb middle = held.mean(held.width / 4, held.height / 4, held.width / 2, held.height / 2);
    EXPECT_GT((middle.r + middle.g + middle.b) / 3.0, 15.0) << "no game-over popup in the middle";
    EXPECT_TRUE(level.game.running()) << level.game.err();
    level.close();
}

// Under a guard's steady fire the regeneration never starts, so its tone never sounds for long
// (a voice line of the same pitch lasts half a second). Heard until the player dies or for a
// minute of the level, whichever comes first (on a busy machine game time runs slow).
TEST(AsPlayedE2E, NoHealthToneSoundsUnderSteadyFire)
{
    e2e::edited_demo demo("asplayed_tone");
    armed_demo(demo);
    ASSERT_TRUE(demo.build()) << demo.folder.kit_log();
    e2e::x_server server;
    ASSERT_TRUE(server.ok()) << server.log();
    e2e::sound_capture capture{demo.folder};
    e2e::game_run game = e2e::start_game_in_window(demo.folder, server, "run", &capture);
    e2e::game_window window(server);
    ASSERT_TRUE(window.find(game.pid, e2e::GAME_TITLE, e2e::LEVEL_START_MS)) << game.err();
    picture shown;
    ASSERT_TRUE(window.wait_for(e2e::level_shown, e2e::LEVEL_START_MS, &shown)) << game.err();
    const double level_from = e2e::sound_track::read(capture.file).seconds();
    picture dark;
    window.wait_for([&](const picture& p) {
        return level_picture_dark(p) || e2e::sound_track::read(capture.file).seconds() > level_from + 60.0;
    }, 180000, &dark);
    ASSERT_TRUE(game.running()) << game.err();
    pause_ms(2000);
    game.signal(SIGTERM);
    ASSERT_TRUE(game.wait(e2e::LEVEL_END_MS));
    EXPECT_EQ(game.exit_code(), 0) << game.err();
    const e2e::sound_track mix = e2e::sound_track::read(capture.file);
    ASSERT_GT(mix.seconds(), 20.0) << "the capture is too short";
    EXPECT_LT(longest_tone(mix, 523.25, 0.0, mix.seconds()), 2.0) << "the Recover Health tone sounded under fire";
}

// Escape opens the pause menu over the level; Escape again, once the menu is in, gives the
// level view back.
TEST(AsPlayedE2E, EscapeThenEscapeGivesTheLevelViewBack)
{
    level_in_window level("asplayed_escape", still_demo);
    ASSERT_NO_FATAL_FAILURE(level.open());
    const picture before = level.window.grab();
    level.window.tap("Escape");
    picture paused;
    EXPECT_TRUE(level.window.wait_for(
        [&](const picture& p) { return p.differs(before, 0, 0, p.width, p.height, 24) > 0.2; }, 10000, &paused))
        << "Escape did not pause";
    // The menu takes its keys once its bars and rows have come in.
    level.window.wait_until_still(10000, &paused);
    level.window.tap("Escape");
    picture back;
    EXPECT_TRUE(level.window.wait_for(
        [&](const picture& p) { return p.differs(before, 0, 0, p.width, p.height, 24) < 0.02; }, 10000, &back))
        << "the pause state did not let go: " << back.differs(before, 0, 0, back.width, back.height, 24);
    keep(back, "zq2_e2e_as_played_escape.ppm");
    level.close();
}

// Moving the mouse down looks down: more floor, less ceiling. The console's invert_look turns
// that round.
TEST(AsPlayedE2E, MovingTheMouseDownLooksDownUnlessLookIsInverted)
{
    auto floor_blue = [](uint32_t c) { return blue(c) > red(c) + 40 && blue(c) > green(c) + 20; };
    for (bool inverted : {false, true}) {
        level_in_window level(inverted ? "asplayed_inverted" : "asplayed_mouse", [&](const e2e::edited_demo& demo) {
            still_demo(demo);
            if (inverted) demo.set("gamestart.txt", std::string("invert_look 1\r\n") + HUD_OFF_SCRIPT);
        });
        ASSERT_NO_FATAL_FAILURE(level.open());
        const picture before = level.window.grab();
        for (int step = 0; step < 12; ++step) {
            level.window.pointer_by(0, 8);
            pause_ms(30);
        }
        pause_ms(500);
        const picture after = level.window.grab();
        const int w = before.width, h = before.height;
        const int floor_before = count_if(before, 0, 0, w, h, +floor_blue);
        const int floor_after = count_if(after, 0, 0, w, h, +floor_blue);
        if (inverted)
            EXPECT_LT(floor_after, floor_before * 0.8) << "with look inverted, moving down still looked down";
        else
            EXPECT_GT(floor_after, floor_before * 1.2) << "moving the mouse down did not look down";
        level.close();
    }
}

// A thrown frag grenade is drawn with its texture: no near-black blob appears in the upper
// view while it flies, though the picture changes there.
TEST(AsPlayedE2E, AThrownGrenadeShowsNoOpaqueBlackShape)
{
    level_in_window level("asplayed_grenade", still_demo);
    ASSERT_NO_FATAL_FAILURE(level.open());
    auto near_black = [](uint32_t c) { return red(c) < 24 && green(c) < 24 && blue(c) < 24; };
    const picture before = level.window.grab();
    const int w = before.width, h = before.height / 2;
    const int black_before = count_if(before, 0, 0, w, h, +near_black);
    level.window.tap("Return");
    int most_black = 0;
    double most_changed = 0;
    for (int frame = 0; frame < 12; ++frame) {
        pause_ms(50);
        const picture p = level.window.grab();
        most_black = std::max(most_black, count_if(p, 0, 0, w, h, +near_black) - black_before);
        most_changed = std::max(most_changed, p.differs(before, 0, 0, w, h, 24));
        if (frame == 4) keep(p, "zq2_e2e_as_played_grenade.ppm");
    }
    EXPECT_GT(most_changed, 0.001) << "no grenade was seen";
    EXPECT_LT(most_black, 40) << "a black shape flew in the upper view";
    level.close();
}

// With the pistol drawn the counter's reserve digits stand clear of the rounds column: no
// round's colour among them, and the column itself shows left of them.
TEST(AsPlayedE2E, ThePistolsCounterDigitsAreReadable)
{
    level_in_window level("asplayed_ammo", [](const e2e::edited_demo& demo) {
        demo.set("levels/demo.txt", e2e::still_hall(e2e::read_file(demo.source / "levels" / "demo.txt")));
    });
    ASSERT_NO_FATAL_FAILURE(level.open());
    level.window.tap("1");
    pause_ms(2500);
    const picture p = level.window.grab();
    keep(p, "zq2_e2e_as_played_ammo.ppm");
    // The counter's rows in screen pixels (its layout is in a 512-wide frame, here 640 wide).
    const double s = p.width / 512.0;
    const int top = int(30 * s), rows = int(22 * s);
    const int digits_x = int(448 * s), digits_w = int((478 - 448) * s);
    auto round_colour = [](uint32_t c) { return red(c) > 180 && green(c) > 130 && blue(c) < 140 && red(c) > blue(c) + 70; };
    auto digit_colour = [](uint32_t c) { return red(c) > 170 && green(c) > 170 && blue(c) > 170; };
    EXPECT_GT(count_if(p, digits_x, top, digits_w, rows, +digit_colour), 10) << "no reserve count";
    EXPECT_LE(count_if(p, digits_x, top, digits_w, rows, +round_colour), 3) << "rounds drawn over the reserve count";
    EXPECT_GT(count_if(p, int(380 * s), top, int(68 * s), rows, +round_colour), 5) << "no rounds column";
    level.close();
}

// A start-up script edited after the kit wrote its table of contents, longer than its entry,
// runs to its last line: the level it names loads.
TEST(AsPlayedE2E, AStartUpScriptLongerThanItsTableEntryRunsWhole)
{
    level_in_window level("asplayed_script");
    for (const auto& entry : e2e::fs::recursive_directory_iterator(level.folder.game))
        if (entry.path().filename() == "gamestart.txt") {
            const std::string script = e2e::read_file(entry.path());
            std::ofstream(entry.path(), std::ios::binary) << "fps\r\n" << script;
        }
    ASSERT_NO_FATAL_FAILURE(level.open());
    EXPECT_NE(level.game.err().find("gamestart.txt"), std::string::npos) << "the size difference was not named";
    level.close();
}

// Twenty starts, each under a window system started for it alone, all reach the level. Such a
// server resets as its last client leaves, as the graphics probe's connection does just before
// the game opens its own; the test connects only once the game has started, so as not to hold
// the server up. Five at a time, each with its own runtime folder so that none finds another's
// lock.
TEST(AsPlayedE2E, TwentyStartsUnderFreshWindowSystemsAllReachTheLevel)
{
    e2e::game_folder folder("asplayed_starts");
    ASSERT_TRUE(folder.ok()) << folder.kit_log();
    int reached = 0;
    std::string failures;
    for (int round = 0; round < 4; ++round) {
        std::vector<std::unique_ptr<e2e::x_server>> servers;
        std::vector<e2e::game_run> games;
        for (int i = 0; i < 5; ++i) {
            const std::string tag = "start" + std::to_string(round * 5 + i);
            const e2e::fs::path runtime = folder.root / (tag + "_run");
            e2e::fs::create_directories(runtime);
            e2e::fs::permissions(runtime, e2e::fs::perms::owner_all, e2e::fs::perm_options::replace);
            servers.push_back(std::make_unique<e2e::x_server>(640, 480, true));
            ASSERT_TRUE(servers.back()->started()) << servers.back()->log();
            games.push_back(e2e::start_game_in_window(folder, *servers.back(), tag, nullptr,
                                                      {"XDG_RUNTIME_DIR=" + runtime.string()}));
        }
        for (int i = 0; i < 5; ++i) {
            e2e::game_run& game = games[size_t(i)];
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(e2e::LEVEL_START_MS);
            auto said = [&](const char* text) { return game.err().find(text) != std::string::npos; };
            while (game.running() && !said("-- Zanquore Initialized --") && !said("Video start failed") &&
                   std::chrono::steady_clock::now() < end)
                pause_ms(50);
            e2e::game_window window(*servers[size_t(i)]);
            picture shown;
            if (game.running() && servers[size_t(i)]->connect() &&
                window.find(game.pid, e2e::GAME_TITLE, e2e::LEVEL_START_MS) &&
                window.wait_for(e2e::level_shown, e2e::LEVEL_START_MS, &shown))
                ++reached;
            else
                failures += game.err() + "\n";
            game.signal(SIGTERM);
        }
        for (e2e::game_run& g : games) EXPECT_TRUE(g.wait(e2e::LEVEL_END_MS));
    }
    EXPECT_EQ(reached, 20) << failures;
}

// Where the window system cannot be opened the start says which display and which video driver
// it tried, and the program ends with the fatal status.
TEST(AsPlayedE2E, AWindowSystemThatCannotOpenIsNamedWithItsDriver)
{
    e2e::game_folder folder("asplayed_nodisplay");
    ASSERT_TRUE(folder.ok()) << folder.kit_log();
    e2e::game_run game = e2e::start_game(folder, "run", {"SDL_VIDEODRIVER=x11", "DISPLAY=:9999"});
    ASSERT_TRUE(game.wait(60000)) << game.err();
    EXPECT_EQ(game.exit_code(), 1);
    EXPECT_NE(game.err().find("Video start failed: x11 not available (display \":9999\", video driver x11"),
              std::string::npos)
        << game.err();
}

// A fatal error's box waits for its answer; a close signal ends the program all the same.
TEST(AsPlayedE2E, SigtermEndsTheProgramWhileAFatalBoxIsUp)
{
    e2e::game_folder folder("asplayed_box", false);  // no game data: the start stops at once
    e2e::x_server server;
    ASSERT_TRUE(server.ok()) << server.log();
    e2e::game_run game = e2e::start_game_in_window(folder, server);
    auto* display = static_cast<Display*>(server.display());
    auto box_up = [&] {
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        bool up = false;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count; ++i) {
                XWindowAttributes a;
                up = up || (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable);
            }
            if (children) XFree(children);
        }
        return up;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!box_up() && game.running() && std::chrono::steady_clock::now() < end) pause_ms(50);
    ASSERT_TRUE(game.running()) << "no box waited: " << game.err();
    ASSERT_TRUE(box_up()) << game.err();
    game.signal(SIGTERM);
    ASSERT_TRUE(game.wait(10000)) << "SIGTERM did not end the program while its box was up";
    EXPECT_EQ(game.exit_code(), 1);
}
