// The front end's tables in the real zq2: levels.tbl and tournament.tbl read at start with their
// limits, and the debug menu opened over the running game by F11 and by the `debug_menu`
// command, driven with keys from outside and read back from its window.
#include "debug_menu_probe.h"
#include "level_window.h"

#include <string>
#include <vector>

#include "tools/kit/frontend_tables_writer.h"

namespace {

using e2e::debug_menu_near;
using e2e::debug_menu_selected_row;
using e2e::debug_menu_shown;
using e2e::debug_menu_title_pixels;

constexpr int RUN_MS = 60000;  // sanitizers make the start slow
constexpr int MENU_MS = 30000;

// Builds the text of a level table with the given number of sections, six to a level. With 44,
// sections 0 to 41 fill seven levels and the eighth holds sections 42 and 43; with 45 it holds one
// more. Only the count differs between such tables, so a different outcome comes from the section
// limit.
std::string numbered_levels(int sections)
{
    kit_levels_table t;
    for (int i = 0; i < sections; ++i) {
        // Opens a new level at sections 0, 6, 12 and so on. Section 0 always opens one, so back()
        // below never meets an empty list.
        if (i % 6 == 0) t.levels.push_back({"level " + std::to_string(i / 6), {}});
        t.levels.back().sections.push_back({"s", "l" + std::to_string(i) + ".zql", "b.tga", "d"});
    }
    t.images.push_back({"menu_back_v.tga", false, {}});
    for (auto& g : t.concepts) g.name = "group";
    return kit_levels_table_text(t);
}

// Runs the demo with one table replaced and a start-up script that quits at once.
e2e::game_run run_with_table(e2e::edited_demo& demo, const std::string& table, const std::string& text)
{
    // Both edits must come before build(), which makes the folder the game is run from.
    demo.set("tables/" + table, text);
    demo.set("gamestart.txt", "quit\r\n");
    // EXPECT rather than ASSERT, because an ASSERT can only return from a function that returns
    // void. A failed build or a timeout is therefore recorded and the run goes on to the caller's
    // checks.
    EXPECT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    e2e::game_run game = demo.run();
    EXPECT_TRUE(game.wait(RUN_MS)) << game.err();
    return game;
}

// Probes both sides of the limit: 44 sections start and quit with code 0, while 45 stop the start
// with code 1 and a message that names the table. A table that is absent altogether must stop it
// too.
TEST(FrontEndTablesOutside, FortyFourSectionsStartAndFortyFiveStop)
{
    e2e::edited_demo fits("levels44");
    e2e::game_run ok = run_with_table(fits, "levels.tbl", numbered_levels(44));
    EXPECT_EQ(ok.exit_code(), 0) << ok.err();
    e2e::edited_demo over("levels45");
    e2e::game_run stopped = run_with_table(over, "levels.tbl", numbered_levels(45));
    EXPECT_EQ(stopped.exit_code(), 1);
    EXPECT_NE(stopped.err().find("levels.tbl: too many sections (max 45)"), std::string::npos) << stopped.err();

    e2e::edited_demo missing("levels0");
    // Taken out of the demo's source before the build. run_with_table cannot serve here, since it
    // always writes a table.
    e2e::fs::remove(missing.source / "tables" / "levels.tbl");
    missing.set("gamestart.txt", "quit\r\n");
    ASSERT_TRUE(missing.build()) << e2e::read_file(missing.folder.root / "kit.log");
    e2e::game_run none = missing.run();
    ASSERT_TRUE(none.wait(RUN_MS)) << none.err();
    EXPECT_EQ(none.exit_code(), 1);
    EXPECT_NE(none.err().find("levels.tbl"), std::string::npos) << none.err();
}

kit_tournament_event event(const char* name)
{
    kit_tournament_event e;
    e.name = name;
    e.file = "demo.zql";
    return e;
}

// Here the stated maximum itself still loads: 15 events start, 16 do not. The events are all
// alike, so the first run also shows that repeated names are accepted and the second can fail only
// for the count.
TEST(FrontEndTablesOutside, FifteenTournamentEventsLoadAndASixteenthOrAnUnknownBotStops)
{
    std::vector<kit_tournament_event> events(15, event("Event"));
    e2e::edited_demo fits("tour15");
    e2e::game_run ok = run_with_table(fits, "tournament.tbl", kit_tournament_table_text(events));
    EXPECT_EQ(ok.exit_code(), 0) << ok.err();

    events.push_back(events[0]);
    e2e::edited_demo over("tour16");
    e2e::game_run stopped = run_with_table(over, "tournament.tbl", kit_tournament_table_text(events));
    EXPECT_EQ(stopped.exit_code(), 1);
    EXPECT_NE(stopped.err().find("tournament.tbl: too many events (max 15)"), std::string::npos) << stopped.err();

    // A single event keeps this table far below the count limit, so the unknown bot is what stops
    // it.
    kit_tournament_event stranger = event("Duel");
    stranger.bots = {"nobody"};
    e2e::edited_demo unknown("tourbot");
    e2e::game_run refused = run_with_table(unknown, "tournament.tbl", kit_tournament_table_text({stranger}));
    EXPECT_EQ(refused.exit_code(), 1);
    EXPECT_NE(refused.err().find("tournament.tbl: event \"Duel\" names no bot persona \"nobody\""), std::string::npos)
        << refused.err();
}

// Runs a demo in a window and waits on its debug menu. Set the demo's files before open(), which
// builds them. The window is built from the server, so the server must stay declared above it; the
// game is also destroyed before the server and folder it uses.
struct menu_window {
    e2e::edited_demo demo;
    e2e::x_server server;
    e2e::game_run game;
    e2e::game_window window{server};
    e2e::picture last;

    explicit menu_window(const char* name) : demo(name) {}
    // An ASSERT in here returns from open() alone, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void open()
    {
        ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
        ASSERT_TRUE(server.ok()) << server.log();
        game = e2e::start_game_in_window(demo.folder, server);
        ASSERT_TRUE(game.started());
        ASSERT_TRUE(window.find(game.pid, e2e::GAME_TITLE, e2e::LEVEL_START_MS)) << game.err();
    }
    // The check sees only pictures that show the menu, so row and title probes are never asked of
    // a bare game view. On success the picture that passed is left in last for the next step to
    // measure.
    bool wait(const std::function<bool(const e2e::picture&)>& check)
    {
        return window.wait_for([&](const e2e::picture& p) { return debug_menu_shown(p) && check(p); }, MENU_MS, &last);
    }
    void press(const char* keysym) { e2e::debug_menu_press(window, keysym); }
};

TEST(DebugMenuOutside, FElevenOpensTheMenuOverTheGameAndItsItemsRun)
{
    menu_window m("debugkey");
    m.demo.set("gamestart.txt", "debug_menu_key 1\r\nlevel demo\r\n");
    ASSERT_NO_FATAL_FAILURE(m.open());
    e2e::picture shown;
    ASSERT_TRUE(m.window.wait_for(e2e::level_shown, e2e::LEVEL_START_MS, &shown)) << m.game.err();
    m.window.wait_until_still(e2e::LEVEL_SETTLE_MS, &shown);
    EXPECT_FALSE(debug_menu_shown(shown));
    m.press("F11");
    ASSERT_TRUE(m.wait([](const e2e::picture&) { return true; })) << m.game.err();
    EXPECT_TRUE(m.last.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_debug_menu.ppm"));
    const int first = debug_menu_selected_row(m.last);
    // The count of title pixels serves as the menu's identity: a different count means another
    // menu is open.
    const int top_title = debug_menu_title_pixels(m.last);
    ASSERT_GT(first, 0);

    // "Hide first-person gun" is a variable: its line shows the new value and the menu stays.
    m.press("Down");
    ASSERT_TRUE(m.wait([&](const e2e::picture& p) { return debug_menu_selected_row(p) > first; }));
    const int second = debug_menu_selected_row(m.last);
    const e2e::picture before = m.last;
    m.press("Return");
    // Looks at a band 300 wide and 16 high around the selected row, 4800 pixels, of which more
    // than 24 must change. The reference picture was taken after the selection had arrived, so its
    // move does not count as a change.
    ASSERT_TRUE(m.wait([&](const e2e::picture& p) { return p.differs(before, 25, second - 8, 300, 16, 10) > 0.005; }))
        << "the variable's line did not change";
    EXPECT_TRUE(debug_menu_near(debug_menu_selected_row(m.last), second));

    // "Player..." opens the other menu on its first item; F10 comes back to the first item.
    const int step = second - first;
    m.press("Down");
    m.press("Down");
    ASSERT_TRUE(m.wait([&](const e2e::picture& p) { return debug_menu_near(debug_menu_selected_row(p), first + 3 * step); }));
    m.press("Return");
    // Both conditions are needed: the title shows that the menu changed, the row that it opened on
    // its first item.
    ASSERT_TRUE(m.wait([&](const e2e::picture& p) { return debug_menu_title_pixels(p) != top_title && debug_menu_near(debug_menu_selected_row(p), first); }));
    m.press("F10");
    ASSERT_TRUE(m.wait([&](const e2e::picture& p) { return debug_menu_title_pixels(p) == top_title && debug_menu_near(debug_menu_selected_row(p), first); }));

    // Up from the first item selects the last, "Quit", which ends the program.
    m.press("Up");
    ASSERT_TRUE(m.wait([&](const e2e::picture& p) { return debug_menu_near(debug_menu_selected_row(p), first + 4 * step); }));
    m.press("Return");
    ASSERT_TRUE(m.game.wait(RUN_MS)) << m.game.err();
    EXPECT_EQ(m.game.exit_code(), 0) << m.game.err();
    EXPECT_TRUE(e2e::clean_end(m.game)) << m.game.err();
}

TEST(DebugMenuOutside, SeventyGotosBetweenTwoMenusThenQuitEndCleanly)
{
    menu_window m("debuggoto");
    m.demo.set("gamestart.txt", "debug_menu\r\n");
    // The titles differ in length so that their pixel counts tell the menus apart. The second goto
    // names its target in lower case, so the lookup has to ignore case.
    m.demo.set("tables/debug_menu.tbl", kit_debug_menu_table_text({{"AAAA", {{"to B", "", "BBBBBBBB"}, {"Quit", "quit", ""}}},
                                                                   {"BBBBBBBB", {{"to A", "", "aaaa"}, {"Quit", "quit", ""}}}}));
    ASSERT_NO_FATAL_FAILURE(m.open());
    ASSERT_TRUE(m.wait([](const e2e::picture&) { return true; })) << m.game.err();
    int title = debug_menu_title_pixels(m.last);
    const int first = debug_menu_selected_row(m.last);
    for (int i = 0; i < 70; ++i) {
        m.press("Return");
        // Gotos 0 to 63 must each switch the title, which is read anew every time as the one to
        // leave. The remaining six, 64 to 69, must leave it as it is.
        if (i < 64) {
            ASSERT_TRUE(m.wait([&](const e2e::picture& p) { return debug_menu_title_pixels(p) != title; })) << "goto " << i;
            title = debug_menu_title_pixels(m.last);
            continue;
        }
        // Past a depth of 64 the goto is refused: the same menu still answers the keys.
        m.press("Down");
        ASSERT_TRUE(m.wait([&](const e2e::picture& p) { return debug_menu_title_pixels(p) == title && debug_menu_selected_row(p) > first; }))
            << "goto " << i;
        // Puts the selection back on the goto line. Without it the next Return would run Quit and
        // end the game early.
        m.press("Up");
        ASSERT_TRUE(m.wait([&](const e2e::picture& p) { return debug_menu_title_pixels(p) == title && debug_menu_near(debug_menu_selected_row(p), first); }));
    }
    m.press("Down");
    ASSERT_TRUE(m.wait([&](const e2e::picture& p) { return debug_menu_selected_row(p) > first; }));
    m.press("Return");
    ASSERT_TRUE(m.game.wait(RUN_MS)) << m.game.err();
    EXPECT_EQ(m.game.exit_code(), 0) << m.game.err();
    EXPECT_TRUE(e2e::clean_end(m.game)) << m.game.err();
}

}  // namespace
