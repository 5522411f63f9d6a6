// The hall's window pane seen from the player start: with the pane the right of the view shows
// the hall through tinted glass, without it the bare hall; and effect files in the permanent
// list, whole or cut short, leave the start-up going to its own quit.
#include "edited_demo.h"
#include "outside.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace {

constexpr int START_MS = 150000;
constexpr int END_MS = 60000;

// The lit hall fills the window out to its corners; the legal screen and menus do not.
bool level_shown(const e2e::picture& p)
{
    const int w = p.width / 4, h = p.height / 4;
    for (int y : {0, p.height - h})
        for (int x : {0, p.width - w})
            if (p.colours(x, y, w, h) < 20) return false;
    return p.colours(0, 0, p.width, p.height) >= 300;
}

// The view from the start of a demo built with the level source as given.
e2e::picture view_of(const char* label, const std::string& level)
{
    e2e::edited_demo demo(label);
    demo.set("levels/demo.txt", level);
    EXPECT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    e2e::x_server server;
    EXPECT_TRUE(server.ok()) << server.log();
    e2e::game_run game = e2e::start_game_in_window(demo.folder, server);
    e2e::game_window window(server);
    e2e::picture shown;
    if (!window.find(game.pid, e2e::GAME_TITLE, START_MS) || !window.wait_for(level_shown, START_MS, &shown)) {
        ADD_FAILURE() << game.err();
        return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));  // past the fade-in
    e2e::picture view = window.grab();
    view.save_ppm(e2e::fs::temp_directory_path() / (std::string("zq2_e2e_") + label + ".ppm"));
    game.signal(SIGTERM);
    EXPECT_TRUE(game.wait(END_MS));
    EXPECT_EQ(game.exit_code(), 0) << game.err();
    return view;
}

}  // namespace

TEST(PaneDrawTest, TheHallShowsThroughItsPaneWhereTheLevelWithoutItShowsTheBareHall)
{
    const std::string level = e2e::read_file(ZQ2_SOURCE_DIR "/demo/levels/demo.txt");
    const size_t at = level.find("\npane hall window");
    ASSERT_NE(at, std::string::npos);
    std::string bare = level;
    bare.erase(at + 1, level.find('\n', at + 1) - at);
    const e2e::picture with = view_of("panewith", level);
    const e2e::picture without = view_of("panewithout", bare);
    ASSERT_FALSE(with.empty());
    ASSERT_FALSE(without.empty());
    const int w = with.width, h = with.height;
    // The pane stands high, right of the way ahead; the left of the view is the same hall in both.
    const double pane = with.differs(without, w * 7 / 10, h / 5, w / 5, h * 3 / 10, 20);
    const double left = with.differs(without, w / 20, h / 5, w / 5, h * 3 / 10, 20);
    EXPECT_GT(pane, 0.3) << "pane region changed " << pane;  // faint glass over the grey ceiling
    EXPECT_LT(left, 0.1) << "left region changed " << left;
    // See-through: the hall's own shading still shows behind the glass, not one flat colour.
    EXPECT_GT(with.colours(w * 7 / 10, h / 5, w / 5, h * 3 / 10), 20);
}

TEST(PaneDrawTest, CutEffectFilesInThePermanentListAreRefusedAndTheGameQuits)
{
    e2e::edited_demo demo("cuteffects");
    demo.set("gamestart.txt", "quit\r\n");
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    const std::string spark = e2e::read_file(demo.folder.game / "Permanent_data" / "spark.zqe");
    ASSERT_GT(spark.size(), 100u);
    std::string manifest = e2e::read_file(demo.source / "load_groups.txt");
    const size_t at = manifest.find("group Permanent_data");
    ASSERT_NE(at, std::string::npos);
    std::string files, list;
    for (size_t cut : {size_t(3), size_t(20), spark.size() / 2, spark.size() - 4}) {
        const std::string name = "cut" + std::to_string(cut) + ".zqe";
        demo.set(name, spark.substr(0, cut));
        files += "file " + name + "\n";
        list += name + "\r\n";
    }
    manifest.insert(manifest.find('\n', at) + 1, files);
    demo.set("load_groups.txt", manifest);
    demo.set("perm_file_list.txt", list + e2e::read_file(demo.source / "perm_file_list.txt"));
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    e2e::game_run game = demo.run();
    ASSERT_TRUE(game.wait(START_MS)) << game.err();
    EXPECT_EQ(game.exit_code(), 0) << game.err();
    const std::string err = game.err();
    EXPECT_EQ(err.find("AddressSanitizer"), std::string::npos) << err;
    EXPECT_EQ(err.find("Effect spark.zqe refused"), std::string::npos) << err;
    EXPECT_NE(err.find("Effect cut20.zqe refused"), std::string::npos) << err;
    EXPECT_NE(err.find("-- Zanquore Initialized --\n"), std::string::npos) << err;
}
