// platform/shell without a display: boxes and the browser answered from stdin, the viewer
// started through a recording stand-in, and path joins that refuse to cut.
#include "patch_fixture.h"

#include "platform/shell/shell.h"
#include "platform/shell/shell_path.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

using namespace patch_test;

// Each test runs with the display variables gone, so boxes and the browser fall back to the
// terminal, and answer() decides what they read there.
class PatchShell : public PatchTest {
protected:
    void SetUp() override
    {
        PatchTest::SetUp();
        // A box under a real display would wait for a click.
        if (const char* d = std::getenv("DISPLAY"))
            display = d;
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    void TearDown() override
    {
        // An empty string means DISPLAY was unset or empty on entry, and it is then left unset.
        if (!display.empty())
            setenv("DISPLAY", display.c_str(), 1);
        // Takes stdin off the answers file before the base tear-down, so that nothing run
        // afterwards in this process reads left-over answers.
        ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
        PatchTest::TearDown();
    }
    // Replaces stdin with a file holding these lines. Reopening drops whatever the previous
    // answers left unread, so a call always begins at its own first line.
    void answer(const std::string& lines)
    {
        write_text(root / "answers", lines);
        ASSERT_NE(std::freopen((root / "answers").c_str(), "r", stdin), nullptr);
    }
    std::string display;
};

TEST_F(PatchShell, QuestionsReadOneLineEach)
{
    // Case and trailing white space, the CR included, do not matter, so the first three lines mean
    // yes. "yes please" is not exactly yes, and the empty line counts as no.
    answer("y\nYES\r\nYes  \nn\nyes please\n\nno\n");
    const bool expected[] = {true, true, true, false, false, false, false};
    for (bool e : expected)
        EXPECT_EQ(shell_message_box(SHELL_BOX_QUESTION, "caption", "text"), e);
    // Seven calls have used up seven lines, so this one meets the end of the file, which must
    // count as no rather than block or repeat the last answer.
    EXPECT_FALSE(shell_message_box(SHELL_BOX_QUESTION, "caption", "end of input"));

    // OK boxes read nothing and answer no.
    answer("y\n");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(shell_message_box(SHELL_BOX_ERROR, "Zanquore\xC2\xAE II patch", "Broken."));
    EXPECT_FALSE(shell_message_box(SHELL_BOX_WARNING, "c", "Careful."));
    // The single "y" is still there for the question; had either OK box read a line, this would be
    // false.
    EXPECT_TRUE(shell_message_box(SHELL_BOX_QUESTION, "c", "Sure?"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Zanquore\xC2\xAE II patch: Broken.\nc: Careful.\nc: Sure?\n");
}

TEST_F(PatchShell, TheBrowserReadsAPathAndAnEmptyLineCancels)
{
    // The CR must go with the line end, or the folder would not match. The second, empty line is
    // the cancel.
    answer("/games/zq2\r\n\n");
    char folder[PATCH_MAX_PATH] = "";
    testing::internal::CaptureStderr();
    ASSERT_TRUE(shell_browse_for_folder("Locate it", folder, sizeof folder));
    EXPECT_STREQ(folder, "/games/zq2");
    EXPECT_FALSE(shell_browse_for_folder("Locate it", folder, sizeof folder));
    EXPECT_FALSE(shell_browse_for_folder("Locate it", folder, sizeof folder));   // end of input
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Locate it\nLocate it\nLocate it\n");
    // PATCH_MAX_PATH characters leave no room for the terminator in a buffer of that size, so the
    // line is refused instead of shortened.
    answer(std::string(PATCH_MAX_PATH, 'p') + "\n");
    EXPECT_FALSE(shell_browse_for_folder("Locate it", folder, sizeof folder));
}

TEST_F(PatchShell, TheViewerStartsInTheFolderWithoutBeingWaitedFor)
{
    fs::path bin = root / "bin", game = root / "game", record = root / "opened";
    write_text(bin / "xdg-open", "#!/bin/sh\nsleep 1\necho \"$(pwd) $*\" > '" + record.string() + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    fs::create_directories(game);
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    auto start = std::chrono::steady_clock::now();
    shell_open(game.c_str(), "readme.txt");
    auto returned = std::chrono::steady_clock::now() - start;
    setenv("PATH", path.c_str(), 1);
    EXPECT_LT(returned, std::chrono::milliseconds(900));
    // Waits up to 300 x 20 ms, six seconds, and stops as soon as the record has text.
    for (int i = 0; i < 300 && read_text(record).empty(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The script reports its real working directory, so the expected path has its symbolic links
    // resolved too.
    EXPECT_EQ(read_text(record), fs::canonical(game).string() + " readme.txt\n");

    // No viewer installed: nothing happens.
    setenv("PATH", (root / "empty").c_str(), 1);
    shell_open(game.c_str(), "readme.txt");
    setenv("PATH", path.c_str(), 1);
}

TEST_F(PatchShell, PathJoinsFailRatherThanCut)
{
    struct join_case {
        const char* base;
        const char* more;
        size_t size;
        bool ok;
        const char* result;
    };
    // One slash joins the parts whichever side brings it, and an empty base gets none.
    // "/games/zq2" is 10 characters and needs 11 bytes with its terminator, so size 11 succeeds
    // while size 10 fails and leaves the base as it was.
    const join_case cases[] = {
        {"/games", "zq2", 32, true, "/games/zq2"},
        {"/tmp/zq2patch-0/", "zq2", 32, true, "/tmp/zq2patch-0/zq2"},
        {"/games", "/zq2", 32, true, "/games/zq2"},
        {"", "zq2", 32, true, "zq2"},
        {"/games", "zq2", 11, true, "/games/zq2"},
        {"/games", "zq2", 10, false, "/games"},
    };
    for (const join_case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.more);
        // Larger than any size in the table: the size handed to the call is the limit being
        // tested, not the array's own.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%s", c.base);
        EXPECT_EQ(shell_path_append(buffer, c.size, c.more), c.ok);
        EXPECT_STREQ(buffer, c.result);
    }
}

}  // namespace
