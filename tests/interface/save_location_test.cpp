// The save-location operation frame by frame on a private profiles folder, with a free-space
// probe the test sets: the questions an existing, foreign or ninth profile raises, the space
// message, the save itself and the stamp pointers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/file_system.h"
#include "core/game_state.h"
#include "interface/popup.h"
#include "interface/save_location.h"
#include "platform/os/os_file.h"
#include "player_weapons/profile.h"

namespace {

namespace fs = std::filesystem;

// Steps the save operation by hand, one saveloc_process call per frame. start() begins a save, and
// frames() advances it until it ends or a popup asks something. The tests then give the answer
// themselves by calling the handler behind the button: saveloc_reset, saveloc_overwrite_yes or
// saveloc_fail. The outcome is counted by two callbacks and compared with the popup text, the step
// numbers in Saveloc and the files on disk.
int32_t Free_bytes;
// Reads the variable on every call, so a test can change the free space after the probe is
// installed.
int32_t probe() { return Free_bytes; }
// The callbacks are plain function pointers without a context argument, so they count in globals
// that SetUp sets back to zero.
int Successes, Failures;
void on_success() { ++Successes; }
void on_failure() { ++Failures; }

struct SaveLocation : testing::Test {
    fs::path root;
    char saved[FS_MAX_PATH];
    player_profile source;

    void SetUp() override
    {
        std::snprintf(saved, sizeof saved, "%s", Program_folder);
        char tmpl[] = "/tmp/zq2_saveloc_XXXXXX";
        root = mkdtemp(tmpl);
        std::snprintf(Program_folder, sizeof Program_folder, "%s/", root.c_str());
        fs::create_directories(root / "profiles");
        savefile_init();
        saveloc_set_free_space_probe(probe);
        // 1048576 is enough for a save; tests about the space lower it themselves.
        Free_bytes = 1 << 20;
        Successes = Failures = 0;
        popup_reset();
        profile_init(&source);
        profile_make_named("bob", &source);
        // Makes source the profile that gets saved. It comes after the naming, so the working
        // profile already carries its name.
        profile_set_working(&source);
    }
    void TearDown() override
    {
        saveloc_set_free_space_probe(nullptr);
        Saveloc = {};
        popup_reset();
        // The pointer may still refer to source, which is destroyed with the fixture.
        Profile_save_source = nullptr;
        std::snprintf(Program_folder, sizeof Program_folder, "%s", saved);
        fs::remove_all(root);
    }
    // Frames until the operation ends or waits for a popup's answer.
    int frames(int limit = 40)
    {
        int n = 0;
        // A popup left from an earlier step would end the loop before its first frame.
        popup_reset();
        while (saveloc_busy() && !popup_query(99) && n < limit) {
            saveloc_process();
            ++n;
        }
        return n;
    }
    void start(const char* name, bool check) { saveloc_start(SAVELOC_HARD_DISK, 0, on_success, on_failure, name, check); }
    // The working profile saved once: its copy in memory now carries the file's stamp.
    void save_bob()
    {
        start("bob", false);
        frames();
        ASSERT_EQ(Successes, 1);
        // Zeroed again so that a test counts only the saves it starts itself.
        Successes = 0;
    }
    // The one-byte content is no valid profile; the ninth-profile test needs only the file names
    // to be counted.
    void put(const std::string& name) const { std::ofstream(root / "profiles" / name) << "x"; }
};

TEST_F(SaveLocation, WithoutANameItSucceedsAtOnce)
{
    start(nullptr, true);
    EXPECT_TRUE(saveloc_busy());
    EXPECT_EQ(frames(), 1);
    EXPECT_EQ(Successes, 1);
    EXPECT_FALSE(saveloc_busy());
    EXPECT_FALSE(popup_query(99));
}

TEST_F(SaveLocation, NothingAdvancesWhileTheControllerIsLost)
{
    gamestate_reset();
    gamestate_set(GS_CONTROLLER_LOST, true);
    // gamestate_set only requests the state; it becomes current here.
    gamestate_process();
    ASSERT_EQ(gamestate_current(), GS_CONTROLLER_LOST);
    start(nullptr, false);
    saveloc_process();
    EXPECT_TRUE(saveloc_busy());
    EXPECT_EQ(Successes, 0);
    // The operation is not started again: it waited and finishes in the next call.
    gamestate_reset();
    saveloc_process();
    EXPECT_EQ(Successes, 1);
}

TEST_F(SaveLocation, ANewNameIsSavedAndThePointersCleared)
{
    start("bob", false);
    // A real save is spread over several frames, unlike the single frame without a name.
    EXPECT_GT(frames(), 5);
    EXPECT_EQ(Successes, 1);
    EXPECT_EQ(Failures, 0);
    EXPECT_TRUE(fs::exists(root / "profiles" / "bob.plr"));
    EXPECT_EQ(Profile_save_source, nullptr);
    EXPECT_EQ(Saveloc_stamp_keep, nullptr);
    EXPECT_FALSE(popup_query(99));
}

TEST_F(SaveLocation, ASavingPopupStartsItsClosingFadeWhenTheSaveIsDone)
{
    start("bob", false);
    popup_show_ok("ZQ II", "Saving...", nullptr, 0, 0);
    // frames() cannot be used here, since it would remove the popup first and would stop at any
    // open one.
    for (int n = 0; saveloc_busy() && n < 40; ++n) saveloc_process();
    EXPECT_EQ(Successes, 1);
    EXPECT_TRUE(popup_query(99)) << "closed with its fade, not at once";
    EXPECT_TRUE(Popup.fading_out);
}

TEST_F(SaveLocation, TooLittleSpaceAsksToRetryInBlocks)
{
    save_bob();  // the file exists, yet without the check flag the space test comes first
    // 31744 is too little for the two blocks the message asks for.
    Free_bytes = 31 * 1024;
    start("bob", false);
    frames();
    EXPECT_STREQ(Popup.title, "ZQ II");
    EXPECT_STREQ(Popup.text,
                 "Insufficient free space on hard disk. Zanquore\xB7II requires at least 2 blocks of free space to save "
                 "game data.  Do you want to retry?");
    EXPECT_EQ(Saveloc.folder_step, 5);
    // The same as answering No: the failure callback runs and the operation ends.
    saveloc_fail();
    EXPECT_EQ(Failures, 1);
    EXPECT_FALSE(saveloc_busy());
}

TEST_F(SaveLocation, TheOwnFileWithTheCheckFlagIsOverwrittenWithoutTheSpaceTest)
{
    save_bob();
    // With no space at all the save must still succeed, because it replaces a file of the same
    // profile.
    Free_bytes = 0;
    start("bob", true);
    frames();
    EXPECT_EQ(Successes, 1);
    EXPECT_FALSE(popup_query(99));
}

TEST_F(SaveLocation, AnExistingNameWithoutTheCheckFlagAsksToRetry)
{
    save_bob();
    start("bob", false);
    frames();
    EXPECT_STREQ(Popup.text, "hard disk already contains a profile named (bob). Do you want to retry?");
    EXPECT_EQ(Saveloc.main_step, 8);
    saveloc_reset();  // Yes
    EXPECT_TRUE(saveloc_busy());
    EXPECT_EQ(Saveloc.main_step, 0);
}

TEST_F(SaveLocation, AForeignProfileAsksToOverwriteAndYesTakesANewStamp)
{
    save_bob();
    // Only the copy in memory changes, so its stamp no longer matches the one in the file.
    source.stamp = 12345;  // another profile's file of the same name
    profile_set_working(&source);
    start("bob", true);
    frames();
    EXPECT_STREQ(Popup.text, "hard disk contains a different profile named (bob). Do you want to overwrite?");
    EXPECT_EQ(Profile_save_source, &source);
    // Cleared to prove that the Yes handler sets the source again.
    Profile_save_source = nullptr;
    saveloc_overwrite_yes();
    EXPECT_EQ(Profile_save_source, &source);
    // The buffer's stamp is zero at this point, and the save that follows gives the profile a new
    // one, neither 0 nor 12345.
    EXPECT_EQ(Profile_save_buffer.stamp, 0u);
    frames();
    EXPECT_EQ(Successes, 1);
    EXPECT_NE(source.stamp, 12345u);
    EXPECT_NE(source.stamp, 0u);

    // No answers the failure path.
    start("bob", true);
    // The overwrite made memory and file match again, so a different stamp is needed to make the
    // profile foreign once more.
    source.stamp = 999;
    profile_set_working(&source);
    frames();
    saveloc_fail();
    EXPECT_EQ(Failures, 1);
    EXPECT_EQ(Profile_save_source, nullptr);
}

TEST_F(SaveLocation, ANinthProfileMeetsTheMaximumQuestion)
{
    // None of the eight is called bob, so saving bob would add a ninth.
    for (int i = 0; i < 8; ++i) put("p" + std::to_string(i) + ".plr");
    start("bob", false);
    frames();
    EXPECT_STREQ(Popup.text, "hard disk already contains the maximum allowed profiles (8). Do you want to retry?");
    EXPECT_EQ(Saveloc.main_step, 4);
}

TEST_F(SaveLocation, AFailedSaveShowsTheErrorAndKeepsTheOldFile)
{
    save_bob();
    std::ifstream in(root / "profiles" / "bob.plr", std::ios::binary);
    const std::string old((std::istreambuf_iterator<char>(in)), {});
    // A full disk: every write fails.
    const os_file_io full{nullptr, [](int32_t, const void*, int32_t) { return 0; }};
    // The table is local to the test, so it must be taken out again before the function returns.
    os_file_set_io(&full);
    start("bob", true);
    frames();
    os_file_set_io(nullptr);
    EXPECT_STREQ(Popup.title, "ERROR");
    EXPECT_STREQ(Popup.text, "Save failed! An error was encountered while saving data.");
    // The operation is already over while the error is on screen; the failure callback follows
    // when the popup is answered.
    EXPECT_FALSE(saveloc_busy());
    saveloc_fail();
    EXPECT_EQ(Failures, 1);
    std::ifstream again(root / "profiles" / "bob.plr", std::ios::binary);
    // The file must match byte for byte, which shows that the failed save did not truncate it.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), old);
}

}  // namespace
