// Sound sets: rows read over the three tables in one running index, the material words, the
// table errors, the look-ups, the random pick, the plays and the sound switches.
#include "tests/audio_input/sound_test_support.h"

#include "core/console.h"
#include "core/random.h"
#include "gameplay/foley.h"
#include "tools/kit/sound_set_writer.h"

using namespace sound_test;

namespace {

// Tests describe their sets as data, kit_sound_set_table_text turns them into table text, and the
// parser under test reads that text, so writer and parser are checked against each other. Rows
// pile up over several reads until foley_reset, which therefore runs both before and after a test.
// Tests that expect a sound file to be found call start() before read(), and the others use empty
// file names and need no sounds.
class SoundSets : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        foley_reset();
        console_set_output_hook([](const char* text) { Printed() += text; });
        Printed().clear();
    }
    // The console commands change the global sound switch, so it is put back here. A test that
    // stops halfway would otherwise leave the next ones silent.
    void TearDown() override
    {
        console_set_output_hook(nullptr);
        Snd_sound_off = false;
        foley_reset();
        SoundTest::TearDown();
    }
    // A static inside a function, so the console hook can reach it without a capture. It lives on
    // between tests, which is why SetUp clears it.
    static std::string& Printed()
    {
        static std::string p;
        return p;
    }
    // Adds to the rows already read and does not reset them. The temporary table text lives until
    // the call returns, so the parser may read from its pointer during the call.
    static void read(const std::vector<kit_sound_set>& sets, const char* name = "foley.tbl")
    {
        foley_load_table_text(kit_sound_set_table_text(sets).c_str(), name);
    }
    // One listener at the origin with an identity facing, so a sound's coordinates are also its
    // offset from the listener.
    void listen_at_origin()
    {
        vector3 at{0, 0, 0};
        matrix3 facing{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        snd_set_listeners(&at, &facing, 1);
    }
};

TEST_F(SoundSets, RowsReadAcrossTablesInOneIndex)
{
    start();
    // The order fixes the row numbers: Shot 0, Pair 1, Gap 2, Unknown File 3 and the second shot
    // 4. The next table carries on with Voice Line at 5.
    read({{"Shot", "", false, {{"shot.wav"}}},
          {"Pair", "Metal", true, {{"shot.wav"}, {"loop.wav", 2.0f, 0.5f, 1.0f}}},
          {"Gap", "", true, {{""}, {"shot.wav"}}},
          {"Unknown File", "", false, {{"nothing.wav"}}},
          {"shot", "", false, {{"loop.wav"}}}});
    read({{"Voice Line", "", false, {{"radio.wav"}}}}, "voice1.tbl");
    ASSERT_EQ(Foley_row_count, 6);

    // Names without regard to case; a repeated name finds the first row.
    EXPECT_EQ(foley_find("SHOT"), 0);
    EXPECT_EQ(foley_find("pair"), 1);
    EXPECT_EQ(foley_find("Voice Line"), 5);
    EXPECT_EQ(foley_find(""), -1);
    EXPECT_EQ(foley_find("Nothing"), -1);

    EXPECT_EQ(Foley_rows[0].count, 1);   // no "$Sounds:" means one
    EXPECT_GE(foley_get_sound(0, 0), 0);
    EXPECT_EQ(Foley_rows[1].count, 2);
    EXPECT_NE(foley_get_sound(1, 0), foley_get_sound(1, 1));
    EXPECT_EQ(foley_get_material(1), FOLEY_MATERIAL_METAL);
    EXPECT_EQ(foley_get_material(0), FOLEY_MATERIAL_DEFAULT);
    // An empty file name and a file the bank lacks both keep -1.
    EXPECT_EQ(foley_get_sound(2, 0), -1);
    EXPECT_GE(foley_get_sound(2, 1), 0);
    EXPECT_EQ(foley_get_sound(3, 0), -1);
    // The row exists, but its one sound is -1, so the pick has nothing to give and the play is
    // refused.
    EXPECT_EQ(foley_pick_sound(3), -1);
    EXPECT_EQ(foley_play(3), -1);

    // Bad rows and positions answer -1.
    for (int32_t row : {-1, 6, 800}) {
        // -1 lies below the first row, 6 is the first number past the six rows read, and 800 is
        // the first past the table's capacity.
        EXPECT_EQ(foley_get_sound(row, 0), -1) << row;
        EXPECT_EQ(foley_get_material(row), -1) << row;
        EXPECT_EQ(foley_pick_sound(row), -1) << row;
        EXPECT_EQ(foley_play(row), -1) << row;
        EXPECT_EQ(foley_play_at(row, 0.5f), -1) << row;
    }
    // Pair holds two sounds at positions 0 and 1, so 2 is the first position past the end.
    EXPECT_EQ(foley_get_sound(1, 2), -1);
    EXPECT_EQ(foley_get_sound(1, -1), -1);
}

TEST_F(SoundSets, MaterialWordsIgnoreCase)
{
    // Listed in the order of the material numbers, so a word's index is also the expected answer.
    // A new material has to be added at the same place here.
    const char* words[] = {"DEFAULT", "rock", "Metal", "water", "PLASTIC", "glass",
                           "Dirt", "wood", "tech", "Carpet", "marble", "SLIP00"};
    std::vector<kit_sound_set> sets;
    for (const char* w : words) sets.push_back({w, w, false, {{""}}});
    read(sets);
    for (int32_t i = 0; i < FOLEY_MATERIAL_COUNT; ++i) EXPECT_EQ(foley_get_material(i), i) << words[i];
}

TEST_F(SoundSets, TableErrorsStopNamingTheProblem)
{
    // EXPECT_EXIT runs its statement in a child process, so the exit does not end the test and
    // rows read there do not reach this process.
    EXPECT_EXIT(read({{"Hot", "lava", false, {{""}}}}), testing::ExitedWithCode(1),
                "'lava' is not a recognized material type\\.");
    // A count the row does not keep: one "$Sound:" short.
    EXPECT_EXIT(foley_load_table_text("#Start\r\n$Name: \"Two\"\r\n$Sounds: 2\r\n$Sound: \"\" 1 1 1\r\n#End\r\n",
                                      "foley.tbl"),
                testing::ExitedWithCode(1), "Parsing file \"foley.tbl\".*Expected .*\\$Sound:");
    EXPECT_EXIT(foley_load_table_text("$Name: \"x\"\r\n#End\r\n", "voice2.tbl"), testing::ExitedWithCode(1),
                "Expected .*#Start");
    for (int count : {0, -3, 65, 100000}) {
        // The text holds no $Sound: line at all, so the count has to be refused before any sound
        // is read. Otherwise the message would be about the missing line.
        std::string text = "#Start\r\n$Name: \"Many\"\r\n$Sounds: " + std::to_string(count) + "\r\n#End\r\n";
        EXPECT_EXIT(foley_load_table_text(text.c_str(), "voice1.tbl"), testing::ExitedWithCode(1),
                    "voice1.tbl: sound set \"Many\" has " + std::to_string(count) + " sounds")
            << count;
    }
}

TEST_F(SoundSets, EightHundredRowsFitAndTheNextIsAnError)
{
    std::vector<kit_sound_set> sets;
    for (int i = 0; i < 500; ++i) sets.push_back({"Row " + std::to_string(i), "", false, {{""}}});
    read(sets);
    // Keeps the first 300 sets, so the second table repeats names from the first. Repeated names
    // still take up rows: 500 + 300 makes exactly 800.
    sets.resize(300);
    read(sets, "voice1.tbl");
    EXPECT_EQ(Foley_row_count, FOLEY_MAX_ROWS);
    EXPECT_EQ(foley_find("Row 499"), 499);
    EXPECT_EXIT(read({{"One Too Many", "", false, {{""}}}}, "voice2.tbl"), testing::ExitedWithCode(1),
                "voice2.tbl: more than 800 sound sets");
}

TEST_F(SoundSets, ATwoSoundRowPicksEachAboutHalfTheTime)
{
    start();
    read({{"Pair", "", true, {{"shot.wav"}, {"loop.wav"}}}, {"Single", "", false, {{"shot.wav"}}}});
    // A fixed seed makes the picks the same on every run, so the bounds below cannot fail by
    // chance.
    zq2::srand(7);
    int first = 0;
    const int tries = 2000;
    for (int i = 0; i < tries; ++i) {
        int32_t s = foley_pick_sound(0);
        ASSERT_TRUE(s == foley_get_sound(0, 0) || s == foley_get_sound(0, 1));
        // The comparison adds 1 when the first sound was picked and 0 otherwise.
        first += s == foley_get_sound(0, 0);
    }
    // Of 2000 picks about 1000 should be the first sound; the bounds allow more than 800 and fewer
    // than 1200.
    EXPECT_GT(first, tries * 2 / 5);
    EXPECT_LT(first, tries * 3 / 5);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(foley_pick_sound(1), foley_get_sound(1, 0));
}

TEST_F(SoundSets, PlaysAreHeardOnlyWhenAudible)
{
    start();
    listen_at_origin();
    read({{"Shot", "", false, {{"shot.wav", 5.0f}}}, {"Negative Beep", "", false, {{"loop.wav", 5.0f}}}});
    // Set by hand to row 1, so that the play further down is recognised as the refusal beep.
    Foley_negative_beep = foley_find("Negative Beep");
    vector3 near{1, 0, 0};

    int32_t flat = foley_play(0);
    ASSERT_GE(flat, 0);
    EXPECT_TRUE(snd_is_playing(flat));
    EXPECT_GT(render(40).first, 100.0);
    render(200);
    snd_frame(0);

    // At a position the instance keeps the volume asked for: full when audible, else none.
    auto volume_of = [](int32_t instance) { return Snd_instances[instance & 0xFF].volume; };
    // An inaudible play is not refused: it still gets an instance, at volume 0.
    int32_t quiet = foley_play_on_object(0, &near, false);
    ASSERT_GE(quiet, 0);
    EXPECT_TRUE(Snd_instances[quiet & 0xFF].positioned);
    EXPECT_FLOAT_EQ(volume_of(quiet), 0.0f);
    int32_t heard = foley_play_on_object(0, &near, true);
    ASSERT_GE(heard, 0);
    EXPECT_FLOAT_EQ(volume_of(heard), 1.0f);
    // The refusal beep always plays silent at a position.
    int32_t beep = foley_play_on_object(Foley_negative_beep, &near, true);
    ASSERT_GE(beep, 0);
    EXPECT_FLOAT_EQ(volume_of(beep), 0.0f);
    // Without a position there is nowhere to play, so the answer is -1 even when audible.
    EXPECT_EQ(foley_play_on_object(0, nullptr, true), -1);
}

TEST_F(SoundSets, SoundSwitchSilencesEverythingAndTogglesBack)
{
    start();
    read({{"Shot", "", false, {{"shot.wav"}}}});
    console_execute("sound false");
    EXPECT_TRUE(snd_is_off());
    EXPECT_EQ(foley_play(0), -1);
    // Without a word the command flips the switch; with true or false it sets it, whatever the
    // state before.
    console_execute("sound");
    EXPECT_FALSE(snd_is_off());
    EXPECT_GE(foley_play(0), 0);
    console_execute("sound");
    EXPECT_TRUE(snd_is_off());
    console_execute("sound true");
    EXPECT_FALSE(snd_is_off());

    bool mono = snd_is_mono();
    console_execute("sound_mono");
    EXPECT_NE(snd_is_mono(), mono);
    // The whole output is compared, so the sound commands above must have printed nothing. Leaving
    // mono reports stereo as enabled, entering it reports stereo as disabled.
    EXPECT_EQ(Printed(), mono ? "Stereo sound enabled\n" : "Stereo sound disabled\n");
    // Flips the setting back as well as testing the toggle, since this fixture's TearDown does not
    // restore mono.
    console_execute("sound_mono");
    EXPECT_EQ(snd_is_mono(), mono);
}

TEST_F(SoundSets, TheDemoSetsFindTheirSounds)
{
    // The demo files are added before start() and the sets read after it, so the names can be
    // resolved during the read.
    for (const kit_demo_sound_file& f : kit_demo_foley_sounds()) add_wav(f.file, tone_wav(f.seconds), 0);
    start();
    std::vector<kit_sound_set> sets = kit_demo_foley_sets();
    read(sets);
    for (const kit_sound_set& s : sets) {
        int32_t row = foley_find(s.name.c_str());
        ASSERT_GE(row, 0) << s.name;
        // Fails when a demo set names a first sound that the list of demo files does not provide.
        EXPECT_GE(foley_get_sound(row, 0), 0) << s.name;
    }
    EXPECT_GE(foley_find("Negative Beep"), 0);
}

} // namespace
