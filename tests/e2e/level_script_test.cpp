// The demo level's script as a player meets it, seen from outside: the corridor door ahead of
// the start opens about 4 s in (its level-start trigger through a Delay) and stays shut when
// that trigger is off; the Pause key dims the view under the pause screen and a second press
// resumes; a level whose events signal each other in a loop still plays and closes cleanly.
// The guards and the desk fan are left out of these copies of the demo, so nothing else moves in
// front of the door.
#include "edited_demo.h"
#include "level_window.h"
#include "outside.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

constexpr int START_MS = 150000;
constexpr int END_MS = 60000;

std::string demo_level_text()
{
    std::ifstream in(ZQ2_SOURCE_DIR "/demo/levels/demo.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The demo level without its guards, with `edit` applied to each remaining line.
template <typename Edit>
std::string level_without_guards(Edit edit)
{
    std::istringstream in(demo_level_text());
    std::string out, line;
    while (std::getline(in, line)) {
        // The gallery's gate trigger lists its guard and their talk names them, so they go too.
        if (line.rfind("entity \"guard\"", 0) == 0 || line.rfind("clutter \"fan\"", 0) == 0 ||
            line.rfind("trigger t_gallery_gate", 0) == 0 || line.rfind("conversation guard_talk", 0) == 0 ||
            line.rfind("line ", 0) == 0 || line.rfind("trigger t_guard_talk", 0) == 0)
            continue;
        out += edit(line) + "\n";
    }
    return out;
}

std::string same(const std::string& line) { return line; }

using e2e::level_shown;

// Where the corridor door stands in the view from the start.
struct door_area {
    int x, y, w, h;
};
door_area door_of(const e2e::picture& p) { return {p.width / 2 - 24, p.height / 2 - 14, 48, 40}; }

double differs_at_door(const e2e::picture& a, const e2e::picture& b)
{
    const door_area d = door_of(a);
    return a.differs(b, d.x, d.y, d.w, d.h, 40);
}

struct script_run {
    e2e::edited_demo demo;
    e2e::x_server server;
    e2e::game_run game;
    e2e::game_window window{server};
    e2e::picture first;
    e2e::picture settled;  // once the view has come to rest

    explicit script_run(const char* label, const std::string& level) : demo(label) { demo.set("levels/demo.txt", level); }

    // Builds, starts in a window and waits for the level; first gets its first read-back.
    void start()
    {
        ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
        ASSERT_TRUE(server.ok()) << server.log();
        setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0", 1);
        game = e2e::start_game_in_window(demo.folder, server);
        ASSERT_TRUE(game.started());
        ASSERT_TRUE(window.find(game.pid, e2e::GAME_TITLE, START_MS)) << game.err();
        ASSERT_TRUE(window.wait_for(level_shown, START_MS, &first)) << game.err();
        ASSERT_TRUE(window.wait_until_still(e2e::GAME_STATE_MS, &settled)) << game.err();
    }
    void keep(const e2e::picture& p, const char* name) const
    {
        p.save_ppm(e2e::fs::temp_directory_path() / (std::string("zq2_e2e_script_") + name + ".ppm"));
    }
    void end()
    {
        ASSERT_TRUE(game.running()) << game.err();
        game.signal(SIGTERM);
        ASSERT_TRUE(game.wait(END_MS));
        EXPECT_EQ(game.exit_code(), 0) << game.err();
        EXPECT_EQ(game.err().find("runtime error"), std::string::npos) << game.err();
    }
};

}  // namespace

TEST(LevelScriptE2E, TheCorridorDoorOpensAboutFourSecondsIn)
{
    script_run run("scriptdoor", level_without_guards(same));
    run.start();
    if (HasFatalFailure()) return;
    const auto shown = std::chrono::steady_clock::now();
    // Shut for the first second of the level's time: the door area keeps its picture.
    EXPECT_TRUE(e2e::wait_level_time(run.window, 10, e2e::GAME_STATE_MS)) << "the mission timer does not run";
    e2e::picture early = run.window.grab();
    EXPECT_LT(differs_at_door(run.settled, early), 0.1) << "the door area changed before its delay";
    e2e::picture open;
    const bool opened = run.window.wait_for(
        [&](const e2e::picture& p) { return differs_at_door(run.settled, p) > 0.3; }, e2e::GAME_STATE_MS, &open);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - shown).count();
    run.keep(run.settled, "door_shut");
    run.keep(open, "door_open");
    ASSERT_TRUE(opened) << "the door area never changed";
    // Level time runs no faster than the clock, so the door cannot open much before 4 s.
    EXPECT_GE(seconds, 2.0);
    run.end();
}

TEST(LevelScriptE2E, TheCorridorDoorStaysShutWhenItsTriggerIsOff)
{
    script_run run("scriptoff", level_without_guards([](const std::string& line) {
        if (line.rfind("trigger t_door_hall", 0) != 0) return line;
        std::string off = line;
        off.replace(off.find("flags level_start"), 17, "flags level_start,off");
        return off;
    }));
    run.start();
    if (HasFatalFailure()) return;
    // Well past the door's four seconds of the level's time.
    EXPECT_TRUE(e2e::wait_level_time(run.window, 90, e2e::GAME_STATE_MS)) << "the mission timer does not run";
    e2e::picture later = run.window.grab();
    run.keep(later, "door_off");
    EXPECT_LT(differs_at_door(run.settled, later), 0.1);
    run.end();
}

TEST(LevelScriptE2E, ThePauseKeyDimsTheViewAndASecondResumes)
{
    script_run run("scriptpause", level_without_guards(same));
    run.start();
    if (HasFatalFailure()) return;
    const e2e::picture& before = run.first;
    const int band = before.height / 8;  // inside the pause screen's black bars
    const double lit = before.mean(0, 0, before.width, band).brightest();
    run.window.tap("Pause");
    e2e::picture paused;
    const bool dimmed = run.window.wait_for(
        [&](const e2e::picture& p) { return p.mean(0, 0, p.width, band).brightest() < lit * 0.25; }, e2e::GAME_STATE_MS,
        &paused);
    run.keep(paused, "paused");
    ASSERT_TRUE(dimmed) << "top band " << paused.mean(0, 0, paused.width, band).brightest() << " of " << lit;
    // The middle of the view stays visible through the dimming, darker than before.
    const e2e::picture::rgb mid_before = before.mean(before.width / 4, before.height * 3 / 4, before.width / 2, band);
    const e2e::picture::rgb mid_paused = paused.mean(paused.width / 4, paused.height * 3 / 4, paused.width / 2, band);
    EXPECT_LT(mid_paused.brightest(), mid_before.brightest());
    // The pause sign is drawn above the panel: pale bars over the dimmed top half.
    EXPECT_GE(paused.colours(0, 0, paused.width, paused.height / 3), 3);

    run.window.tap("Pause");
    e2e::picture resumed;
    const bool back = run.window.wait_for(
        [&](const e2e::picture& p) { return p.mean(0, 0, p.width, band).brightest() > lit * 0.75; }, e2e::GAME_STATE_MS,
        &resumed);
    run.keep(resumed, "resumed");
    EXPECT_TRUE(back) << "top band " << resumed.mean(0, 0, resumed.width, band).brightest() << " of " << lit;
    run.end();
}

TEST(LevelScriptE2E, EventsSignallingEachOtherInALoopEndCleanly)
{
    std::string level = level_without_guards(same);
    level += "event loop_a Delay 0 1 0 links loop_b\n"
             "event loop_b Delay 0 1 1 links loop_a\n"
             "trigger t_loop sphere 0 1 0 radius 1 flags level_start links loop_a\n";
    script_run run("scriptloop", level);
    run.start();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(e2e::wait_for_err(run.game, "signal dropped", e2e::GAME_STATE_MS)) << run.game.err();
    e2e::picture still;
    EXPECT_TRUE(run.window.wait_until_still(e2e::GAME_STATE_MS, &still));
    EXPECT_TRUE(level_shown(still));
    run.end();
}

// Four events each linked to the three others, signalled at the level start: every signal comes
// back along three paths, which without a bound would hold the first frame for ever. The level
// plays on (the player walks), one line names where the storm was stopped, and SIGTERM ends it.
TEST(LevelScriptE2E, AStormOfEventsLinkedBackToEachOtherLeavesTheLevelPlaying)
{
    std::string level = level_without_guards(same);
    level += "event storm_a Delay 0 1 0 links storm_b,storm_c,storm_d\n"
             "event storm_b Delay 0 1 1 links storm_a,storm_c,storm_d\n"
             "event storm_c Delay 1 1 0 links storm_a,storm_b,storm_d\n"
             "event storm_d Delay 1 1 1 links storm_a,storm_b,storm_c\n"
             "trigger t_storm sphere 0 1 0 radius 1 flags level_start links storm_a\n";
    script_run run("scriptstorm", level);
    run.start();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(e2e::wait_for_err(run.game, "signal storm stopped", e2e::GAME_STATE_MS)) << run.game.err();
    const e2e::picture& standing = run.settled;
    e2e::picture walked;
    EXPECT_TRUE(run.window.hold_key_until(
        "w",
        [&](const e2e::picture& p) { return standing.differs(p, 0, 0, p.width, p.height / 2, 24) > 0.10; },
        e2e::GAME_STATE_MS, &walked))
        << "the player did not walk";
    run.end();
    const std::string err = run.game.err();
    const size_t line = err.find("signal storm stopped");
    EXPECT_EQ(err.find("signal storm stopped", line + 1), std::string::npos) << "one line for the storm\n" << err;
    EXPECT_NE(err.rfind("(Delay)", line), std::string::npos) << err;
}
