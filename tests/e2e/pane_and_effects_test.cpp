// The hall's window pane seen from the player start: with the pane the right of the view shows
// the hall through tinted glass, without it the bare hall; and effect files in the permanent
// list, whole or cut short, leave the start-up going to its own quit.
#include "edited_demo.h"
#include "start_view.h"
#include "outside.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace {

constexpr int START_MS = 150000;

}  // namespace

TEST(PaneDrawTest, TheHallShowsThroughItsPaneWhereTheLevelWithoutItShowsTheBareHall)
{
    const e2e::demo_level_pair source = e2e::demo_level_without("pane hall window");
    ASSERT_FALSE(source.without.empty());
    const e2e::picture with = e2e::view_from_start("panewith", source.level);
    const e2e::picture without = e2e::view_from_start("panewithout", source.without);
    ASSERT_FALSE(with.empty());
    ASSERT_FALSE(without.empty());
    const int w = with.width, h = with.height;
    // The pane stands high, right of the way ahead; the left of the view is the same hall in both.
    // The left region is the barrel and the floor below the slab: above them Control's radio head
    // may or may not still show, and the slab's blasted corner takes a new shape each run.
    const double pane = with.differs(without, w * 7 / 10, h / 5, w / 5, h * 3 / 10, 20);
    const double left = with.differs(without, w / 8, h * 52 / 100, w / 8, h / 4, 20);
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
