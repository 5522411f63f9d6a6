// Controller configuration files: names, the golden text, round trips, malformed lines, and
// the default bindings of controllers without a file.
#include "audio_input/input_test_support.h"

#include "audio_input/controller_config.h"
#include "tools/kit/controller_cfg_writer.h"

#include <fstream>
#include <sstream>

using namespace input_test;

// Exercises controller configuration files by attaching virtual pads, enumerating them and
// comparing devices and files. Enumeration does much of the work itself: it writes a file of
// defaults for a pad that has none and reads the file of a pad that has one. Tests of the reader
// skip the disk and pass text to parse, which works on an enumerated device and clears its earlier
// bindings. The expected files come from a separate writer in the test kit, which has to agree
// with the game on names and layout.
class ControllerConfigTest : public fixture {
protected:
    std::string config_file(const std::string& name) { return folder + "/config/" + name; }
    std::string read_file(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    joy_device* enumerate(const virtual_pad& pad = virtual_pad{})
    {
        attach_pad(pad);
        joy_enumerate();
        return joy_get_device(0);
    }
    void parse(joy_device* dev, const std::string& text) { joy_config_parse(dev, text.data(), text.size()); }
};

TEST(ControllerConfigName, LettersAndDigitsOnly)
{
    struct row {
        const char* instance;
        const char* file;
    };
    // Bytes are replaced, not characters: the accented letter takes two bytes in UTF-8, so with
    // the space before it "Pad" gains three underscores.
    const row rows[] = {{"Gamepad (X) 2", "Gamepad__X__2.cfg"}, {"Pad \xc3\xa9", "Pad___.cfg"}, {"", ".cfg"}, {"a-b.c", "a_b_c.cfg"}};
    for (const row& r : rows) {
        char out[64];
        joy_config_build_name(r.instance, out, sizeof out);
        EXPECT_STREQ(out, r.file);
        // The kit builds its file names on its own, and tests that place a file before enumeration
        // rely on both names matching.
        EXPECT_EQ(kit_controller_cfg_file_name(r.instance), r.file);
    }
    // Eight bytes leave room for three letters of the name, the four of ".cfg" and the terminator.
    char small[8];
    joy_config_build_name("A very long controller name", small, sizeof small);
    EXPECT_STREQ(small, "A_v.cfg") << "cut to fit with its extension";
}

TEST_F(ControllerConfigTest, DefaultsAreWrittenInTheGoldenLayout)
{
    // Nothing is saved explicitly; enumerating a pad without a file writes it.
    enumerate(virtual_pad{6, 12, 1, "Test Pad", false});
    std::string text = read_file(config_file("Test_Pad.cfg"));
    kit_controller_cfg expected{"Test Pad", {}, {}, {}};
    const char* functions[6] = {"move horizontal", "look vertical", "move vertical", "", "", "look horizontal"};
    const char* axis_names[6] = {"X Axis", "Y Axis", "Z Axis", "X Rotation", "Y Rotation", "Z Rotation"};
    // An axis without a function has dead zone 0, the others 1500, which the file shows as 15.00
    // because the unit is a hundredth of a percent.
    for (int i = 0; i < 6; ++i) expected.axes.push_back({axis_names[i], functions[i], *functions[i] ? 1500 : 0, false, ""});
    const char* actions[12] = {"fire primary", "fire secondary", "use", "jump", "crouch", "next weapon",
                               "prev weapon", "reload", "objectives", "unused", "next grenade", "prev grenade"};
    for (int b = 0; b < 12; ++b) expected.buttons.push_back({"Button " + std::to_string(b), actions[b]});
    expected.hats.push_back({"Hat Switch", {"grenade throw", "night vision", "quick spin", "pistol"}});
    EXPECT_EQ(text, kit_controller_cfg_text(expected));
    // These literal lines pin the layout itself, so a mistake shared by the game's writer and the
    // kit's would still show.
    EXPECT_NE(text.find("\nAxis settings:\n[X Axis]        [move horizontal, deadzone=15.00]\n"), std::string::npos);
    EXPECT_NE(text.find("[Hat Switch]    <RIGHT> [night vision]\n"), std::string::npos);
    EXPECT_NE(text.find("[Button 11]     [prev grenade]\n"), std::string::npos);
}

TEST_F(ControllerConfigTest, TwelveButtonPadWithoutAHatGetsTheDefaultLayout)
{
    joy_device* dev = enumerate(virtual_pad{4, 12, 0, "No Hat Pad", false});
    // The numbers are action rows in button order. Button 9 gets 41, the row that the file calls
    // "unused".
    const int expected[12] = {0, 1, 2, 3, 4, 7, 8, 6, 21, 41, 22, 23};
    for (int b = 0; b < 12; ++b) EXPECT_EQ(dev->buttons[b].action, expected[b]) << "button " << b;
}

TEST_F(ControllerConfigTest, HatTakesMovementWhenAxesRunOut)
{
    // Two axes do not cover both looking and moving, so horizontal movement has no axis and the
    // hat's four directions take the movement rows 9 to 12.
    joy_device* dev = enumerate(virtual_pad{2, 2, 1, "Small Pad", false});
    EXPECT_EQ(dev->axis_function[JOY_FN_MOVE_H], -1);
    const int moves[4] = {9, 12, 10, 11};
    for (int d = 0; d < 4; ++d) EXPECT_EQ(dev->hats[0].action[d], moves[d]);
    EXPECT_EQ(dev->buttons[0].action, 0);
    EXPECT_EQ(dev->buttons[1].action, 1);
}

TEST_F(ControllerConfigTest, WriteThenReadRestoresTheBindings)
{
    joy_device* dev = enumerate();
    // 2550 is 25.50 percent, a value with a fraction that the text has to carry.
    dev->deadzone[JOY_FN_LOOK_V] = 2550;
    joy_set_trackball(0, JOY_FN_MOVE_H, true);
    joy_bind_button(0, 3, 25);
    joy_bind_hat(0, 0, JOY_HAT_LEFT, 9);
    dev->sensitivity[JOY_FN_LOOK_H] = 0.9f;
    joy_config_save(0, nullptr);
    // This is a copy by value, so spoiling the live device below leaves it intact for the
    // comparison.
    joy_device saved = *dev;
    // The bindings are spoiled first, so the checks pass only if loading really restores them.
    for (joy_button& b : dev->buttons) b.action = 5;
    dev->axis_function[0] = dev->axis_function[1] = -1;
    ASSERT_TRUE(joy_config_load(0, nullptr));
    for (int f = 0; f < JOY_FN_COUNT; ++f) {
        EXPECT_EQ(dev->axis_function[f], saved.axis_function[f]) << f;
        EXPECT_EQ(dev->deadzone[f], saved.deadzone[f]) << f;
    }
    EXPECT_EQ(dev->deadzone[JOY_FN_LOOK_V], 2550);
    // Turning the axis into a trackball replaced its dead zone with 0, and that survives the round
    // trip too.
    EXPECT_EQ(dev->deadzone[JOY_FN_MOVE_H], 0);
    EXPECT_TRUE(dev->axes[dev->axis_function[JOY_FN_MOVE_H]].trackball);
    for (size_t b = 0; b < dev->buttons.size(); ++b) EXPECT_EQ(dev->buttons[b].action, saved.buttons[b].action) << b;
    for (int d = 0; d < 4; ++d) EXPECT_EQ(dev->hats[0].action[d], saved.hats[0].action[d]) << d;
    EXPECT_FLOAT_EQ(dev->sensitivity[JOY_FN_LOOK_H], 0.9f) << "sensitivity is not written and keeps its value";
}

TEST_F(ControllerConfigTest, UnusedButtonsReadBackAsTheUnusedRow)
{
    joy_device* dev = enumerate(virtual_pad{6, 40, 1, "Big Pad", false});
    // The default layout does not reach button 39, so it starts at -1. The file names it "unused",
    // and reading that gives row 41, so the value changes across a load although the button still
    // has no real use.
    EXPECT_EQ(dev->buttons[39].action, -1);
    ASSERT_TRUE(joy_config_load(0, nullptr));
    EXPECT_EQ(dev->buttons[39].action, 41);
}

TEST_F(ControllerConfigTest, EnumerationReadsAnExistingFile)
{
    // The file has to be there before the pad is enumerated, so the test creates the folder
    // itself.
    mkdir((folder + "/config").c_str(), 0777);
    kit_controller_cfg cfg{"Test Pad", {{"Z Axis", "look horizontal", 1000, false, ", sensitivity=0.25"}}, {}, {{"Button 5", "jump"}}};
    ASSERT_TRUE(kit_write_controller_cfg(config_file("Test_Pad.cfg"), cfg));
    joy_device* dev = enumerate();
    // Axes count from 0 in the order X, Y, Z, so "Z Axis" is 2.
    EXPECT_EQ(dev->axis_function[JOY_FN_LOOK_H], 2);
    EXPECT_EQ(dev->axis_function[JOY_FN_LOOK_V], -1) << "reading resets what the file does not name";
    EXPECT_EQ(dev->deadzone[JOY_FN_LOOK_H], 1000);
    EXPECT_FLOAT_EQ(dev->sensitivity[JOY_FN_LOOK_H], 0.25f);
    EXPECT_EQ(dev->buttons[5].action, 3);
    // The default layout would put fire primary, 0, here; -1 shows that an existing file replaces
    // the defaults instead of adding to them.
    EXPECT_EQ(dev->buttons[0].action, -1);
}

TEST_F(ControllerConfigTest, MalformedLinesBindNothing)
{
    // Enumeration has already given the pad its default bindings, so the -1 checks below also
    // prove that parsing clears them first.
    joy_device* dev = enumerate();
    // A name far longer than a real control's must be passed over without harm to the lines after
    // it.
    const std::string long_name(300, 'x');
    parse(dev,
          "[Button 0] [jump]\r\n"                        // before any section: ignored
          "Button settings:\r\n"
          "[Button 1 [fire primary]\r\n"                 // no closing bracket on the name
          "[Button 2]\r\n"                               // no value
          "[Button 3] [no such action]\r\n"
          "[" + long_name + "] [jump]\r\n"
          "[Button 4] [use\r\n"                          // a value needs its closing bracket or a comma
          "Button 5 [jump]\r\n"
          "Axis settings:\n"
          "[X Axis] [look vertical, deadzone=1e30]\n"
          "[Y Axis] [look horizontal, sensitivity=nan, deadzone=-5]\n"
          "[Z Axis] [move vertical, tr, inv, sensitivity=inf]\n"
          "[Q Axis] [move horizontal]\n"
          "[Z Rotation] [sideways]\n"
          "Hat settings:\n"
          "[Hat Switch]   <SIDEWAYS> [jump]\n"
          "[Hat Switch]   <DOWN> [use]\n"
          "[");
    // Each button line above has a flaw, a missing section, bracket or value or an unknown name,
    // and costs just its own binding.
    for (size_t b = 0; b < dev->buttons.size(); ++b) EXPECT_EQ(dev->buttons[b].action, -1) << b;
    EXPECT_EQ(dev->axis_function[JOY_FN_LOOK_V], 0);
    EXPECT_EQ(dev->deadzone[JOY_FN_LOOK_V], 10000) << "clamped to 100 %";
    EXPECT_EQ(dev->axis_function[JOY_FN_LOOK_H], 1);
    // The negative dead zone is refused and leaves the default, whereas the huge one above is
    // clamped to the top of the range.
    EXPECT_EQ(dev->deadzone[JOY_FN_LOOK_H], JOY_DEFAULT_DEADZONE);
    EXPECT_FLOAT_EQ(dev->sensitivity[JOY_FN_LOOK_H], 0.6f) << "a non-finite sensitivity is refused";
    EXPECT_EQ(dev->axis_function[JOY_FN_MOVE_V], 2);
    EXPECT_TRUE(dev->axes[2].trackball) << "a prefix of trackball";
    EXPECT_EQ(dev->inverted[JOY_FN_MOVE_V], 1) << "a prefix of inverted";
    EXPECT_EQ(dev->axis_function[JOY_FN_MOVE_H], -1);
    // The unknown direction on the line before does not stop this one from binding use, row 2.
    EXPECT_EQ(dev->hats[0].action[JOY_HAT_DOWN], 2);
    for (int d : {JOY_HAT_UP, JOY_HAT_RIGHT, JOY_HAT_LEFT}) EXPECT_EQ(dev->hats[0].action[d], -1);
}

TEST_F(ControllerConfigTest, DeadZoneWrittenAs1500ReadsBack)
{
    joy_device* dev = enumerate();
    // The written form is a percentage with two decimals, so 15.00 times 100 gives 1500 and 12.34
    // below gives 1234.
    parse(dev, "Axis settings:\n[X Axis]       [look horizontal, deadzone=15.00]\n");
    EXPECT_EQ(dev->deadzone[JOY_FN_LOOK_H], 1500);
    parse(dev, "Axis settings:\n[X Axis]       [look horizontal, deadzone=12.34, trackball]\n");
    EXPECT_EQ(dev->deadzone[JOY_FN_LOOK_H], 1234) << "a given deadzone wins over the trackball's 0";
}

TEST_F(ControllerConfigTest, MissingFolderMeansNoFile)
{
    joy_device* dev = enumerate();
    // The folder is moved after enumeration, so the device is valid and just the file is missing.
    // Both the name built from the pad and an explicit one must then report false.
    std::snprintf(Program_folder, sizeof Program_folder, "%s/missing/", folder.c_str());
    EXPECT_FALSE(joy_config_read(dev, nullptr));
    EXPECT_FALSE(joy_config_read(dev, "Nope.cfg"));
}
