// version.dat reading and comparing, the running-program check, the uninstall entry and the
// game-folder test.
#include "patch_fixture.h"

#include "installer/version_check.h"
#include "platform/os/instance_lock.h"

#include <chrono>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace patch_test;
using PatchVersion = PatchTest;

TEST_F(PatchVersion, VersionLinesReadAsTheScanfPatternDoes)
{
    struct version_case {
        const char* what;
        std::string text;
        bool found;
        int major, minor, build;
        std::string language;
    };
    // A line with fewer than three numbers is passed over and the search goes on. In "08 00 01
    // ENG" the first number stops at the 8, which is no octal digit, so major is 0, minor takes
    // the 8, build takes 00 and the language becomes "01".
    const version_case cases[] = {
        {"the shipped file", kit_version_dat("01 00 01 ENG"), true, 1, 0, 1, "ENG"},
        {"three fields give ENG", "1 2 3\n", true, 1, 2, 3, "ENG"},
        {"two fields are skipped", "1 2\n4 5 6 GER\n", true, 4, 5, 6, "GER"},
        {"comments only", "; one\n;two\n\n", false, 0, 0, 0, ""},
        {"two fields and nothing else leave no numbers", "1 2\n", false, 0, 0, 0, ""},
        {"08 is octal 0, then 8", "08 00 01 ENG\n", true, 0, 8, 0, "01"},
        {"hexadecimal", "0x10 0 2 FRE", true, 16, 0, 2, "FRE"},
        {"CR LF lines", ";c\r\n\r\n2 0 7 ENG\r\n", true, 2, 0, 7, "ENG"},
        {"a 200-character language keeps 63", "1 0 0 " + std::string(200, 'L') + "\n", true, 1, 0, 0,
         std::string(63, 'L')},
    };
    for (const version_case& c : cases) {
        SCOPED_TRACE(c.what);
        write_text(root / "version.dat", c.text);
        Version_info info;
        // Filled with a non-zero pattern because the cases that find nothing still expect zeros
        // and an empty language: the reader has to clear the structure itself.
        std::memset(&info, 0x5A, sizeof info);
        EXPECT_EQ(version_file_read((root / "version.dat").c_str(), &info), c.found);
        EXPECT_EQ(info.major, c.major);
        EXPECT_EQ(info.minor, c.minor);
        EXPECT_EQ(info.build, c.build);
        EXPECT_EQ(std::string(info.language), c.language);
    }
    Version_info info;
    EXPECT_FALSE(version_file_read((root / "none.dat").c_str(), &info));

    // The loop's last case left the over-long language in this file, so it is written afresh.
    write_text(root / "version.dat", kit_version_dat("01 00 01 ENG"));
    char text[PATCH_MAX_PATH];
    ASSERT_TRUE(patch_get_version_text(root.c_str(), text));
    // The fields are printed as numbers, so the leading zeros of "01 00 01" disappear.
    EXPECT_STREQ(text, "1.0.1");
    ASSERT_TRUE(version_file_read((root / "version.dat").c_str(), &info));
    EXPECT_EQ(version_value(info), 10001u);
    EXPECT_FALSE(patch_get_version_text((root / "missing").c_str(), text));
}

TEST_F(PatchVersion, OnlyAnOlderInstallOfTheSameLanguageIsUpdated)
{
    struct newer_case {
        const char* installed;
        const char* patch;
        bool newer;
    };
    // Equal and higher installs are refused, and so is another language, though its case does not
    // matter. An installed version of zero or a file without a version line is refused even though
    // the patch's number is higher.
    const newer_case cases[] = {
        {"01 00 00 ENG", "01 00 01 ENG", true},
        {"01 00 01 ENG", "01 00 01 ENG", false},
        {"01 00 02 ENG", "01 00 01 ENG", false},
        {"1 0 0 eng", "01 00 01 ENG", true},
        {"01 00 00 ENG", "01 00 01 FRE", false},
        {"00 00 00 ENG", "01 00 01 ENG", false},
        {"; no version line", "01 00 01 ENG", false},
        {"01 00 00 ENG", "00 00 00 ENG", false},
    };
    for (const newer_case& c : cases) {
        SCOPED_TRACE(std::string(c.installed) + " against " + c.patch);
        write_text(root / "game" / "version.dat", kit_version_dat(c.installed));
        write_text(root / "patch" / "version.dat", kit_version_dat(c.patch));
        // The game folder is passed without a closing slash and the patch folder with one; both
        // forms have to reach version.dat.
        EXPECT_EQ(patch_is_newer_version((root / "game").c_str(), (root / "patch/").c_str()), c.newer);
    }
}

// The shared test display may refuse a connection for a moment while many tests open theirs.
Display* open_display()
{
    // Forty attempts 50 ms apart give the server about two seconds before the caller gets null.
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (Display* d = XOpenDisplay(nullptr))
            return d;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

// A top-level window of the given class, as a setup program would have.
struct x_window {
    // The initialiser connects before the constructor body runs, so the body can test the result.
    Display* display = open_display();
    Window window = 0;
    explicit x_window(const char* class_name)
    {
        // Without a connection the window stays 0 and the object is still usable; the test checks
        // display before relying on it.
        if (!display)
            return;
        // The window is never mapped, so the search has to find windows that are not on the
        // screen.
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
        // Xlib declares these fields as plain char pointers, hence the casts. The class is the
        // second name, and the one the search is tested on.
        XClassHint hint{const_cast<char*>("setup"), const_cast<char*>(class_name)};
        XSetClassHint(display, window, &hint);
        // Waits until the server has handled the requests; otherwise a search over another
        // connection could run before the window or its class exists.
        XSync(display, False);
    }
    ~x_window()
    {
        // Matches the constructor's early return: with no connection there is nothing to destroy.
        // The window goes first because destroying it needs the open display.
        if (display) {
            XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
    }
};

TEST_F(PatchVersion, TheSetupWindowWinsOverTheGameWhichWinsOverTheLauncher)
{
    char name[PATCH_MAX_PATH] = "";
    EXPECT_FALSE(patch_find_running_program(name));
    int launcher = os_lock_create("ZQ2LauncherMutexName");
    ASSERT_GE(launcher, 0);
    ASSERT_TRUE(patch_find_running_program(name));
    EXPECT_STREQ(name, "Zanquore\xC2\xA9 II Launcher");
    // The launcher's lock is still held here, so the next answer shows which of the two is
    // preferred.
    int game = os_lock_create("ZQ2MainMutexName");
    ASSERT_GE(game, 0);
    ASSERT_TRUE(patch_find_running_program(name));
    EXPECT_STREQ(name, "Zanquore\xC2\xA9 II");

    // The window checks need an X server; the lock checks before and after them run without one.
    if (std::getenv("DISPLAY")) {
        EXPECT_FALSE(patch_is_setup_running());
        {
            x_window setup("installshield_win");   // classes compare without case
            ASSERT_NE(setup.display, nullptr);
            EXPECT_TRUE(patch_is_setup_running());
            ASSERT_TRUE(patch_find_running_program(name));
            EXPECT_STREQ(name, "Installshield setup");
        }
        // The window went with its scope, while both locks are still held: they must not count as
        // a running setup.
        EXPECT_FALSE(patch_is_setup_running());
    }
    os_lock_close(game);
    os_lock_close(launcher);
    EXPECT_FALSE(patch_find_running_program(name));
    // Comes last because GTEST_SKIP returns from the test; placed earlier it would drop the lock
    // checks.
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display for the setup window";
}

TEST_F(PatchVersion, TheUninstallEntryGivesTheFolderWithoutQuotes)
{
    const fs::path user = root / "config/zq2/uninstall/{7A3C91D0-4E2B-4F6A-9C85-1B2D3E4F5A60}.ini";
    const fs::path system = root / "system/zq2/uninstall/{7A3C91D0-4E2B-4F6A-9C85-1B2D3E4F5A60}.ini";
    char key_file[PATCH_MAX_PATH];
    // Confirms that the key leads to the user's file, so that the entries written below are the
    // ones the lookup reads.
    ASSERT_TRUE(shell_reg_key_file(PATCH_UNINSTALL_KEY, key_file, sizeof key_file));
    EXPECT_EQ(key_file, user.string());

    struct entry_case {
        const char* what;
        std::string text;
        bool found;
        std::string folder;
    };
    // Names match without case, and a value may have both quotes, one or none. The over-long value
    // is a slash and 400 letters: a buffer of PATCH_MAX_PATH keeps the slash, PATCH_MAX_PATH - 2
    // letters and the terminator.
    const entry_case cases[] = {
        {"quoted", "DisplayName=Zanquore II\r\nInstallLocation=\"/games/zq2\"\r\n", true, "/games/zq2"},
        {"unquoted", "InstallLocation=/games/my zq2", true, "/games/my zq2"},
        {"names without case", "installlocation=/g", true, "/g"},
        {"an opening quote only", "InstallLocation=\"/games/zq2", true, "/games/zq2"},
        {"no value", "DisplayName=Zanquore II\n", false, ""},
        {"over-long, cut and terminated", "InstallLocation=/" + std::string(400, 'x'), true,
         "/" + std::string(PATCH_MAX_PATH - 2, 'x')},
    };
    for (const entry_case& c : cases) {
        SCOPED_TRACE(c.what);
        write_text(user, c.text);
        char folder[PATCH_MAX_PATH] = "unchanged";
        EXPECT_EQ(patch_get_install_location(folder), c.found);
        // After a failed lookup the buffer's content is left unchecked, so callers should go by
        // the return value.
        if (c.found) {
            EXPECT_EQ(std::string(folder), c.folder);
        }
    }
    // With neither file present the lookup fails, which shows that the success further down comes
    // from the system-wide entry alone.
    fs::remove(user);
    char folder[PATCH_MAX_PATH];
    EXPECT_FALSE(patch_get_install_location(folder));
    // The system-wide entry counts when the user has none.
    write_text(system, "InstallLocation=/opt/zq2\n");
    ASSERT_TRUE(patch_get_install_location(folder));
    EXPECT_STREQ(folder, "/opt/zq2");
    // A key outside the uninstall branch opens nothing, and neither does one that climbs with
    // "..".
    EXPECT_EQ(reg_open_key_read(SHELL_HKEY_LOCAL_MACHINE, "SOFTWARE\\Other\\Key"), nullptr);
    EXPECT_EQ(reg_open_key_read(SHELL_HKEY_LOCAL_MACHINE,
                                "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\..\\x"),
              nullptr);
}

TEST_F(PatchVersion, AGameFolderHoldsTheProgramAndItsVersionFile)
{
    fs::path game = root / "game";
    fs::create_directories(game);
    // The folder is built up one file at a time: empty and program-only both fail, and only the
    // pair passes.
    EXPECT_FALSE(patch_is_game_folder(game.c_str()));
    write_text(game / "zq2", "program");
    EXPECT_FALSE(patch_is_game_folder(game.c_str()));
    write_text(game / "version.dat", "1 0 0");
    EXPECT_TRUE(patch_is_game_folder(game.c_str()));
    EXPECT_TRUE(patch_is_game_folder((game.string() + "/").c_str()));
    fs::remove(game / "zq2");
    // The Windows program name does not stand in for "zq2", even with version.dat still present.
    write_text(game / "zq2.exe", "program");
    EXPECT_FALSE(patch_is_game_folder(game.c_str()));
    // Longer than a path buffer holds, so the answer must be no without the joined name being cut
    // to something else.
    EXPECT_FALSE(patch_is_game_folder(("/" + std::string(PATCH_MAX_PATH, 'a')).c_str()));
}

}  // namespace
