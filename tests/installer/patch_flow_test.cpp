// The real zq2patch end to end: packed by the kit's command, run from outside with scripted
// answers on stdin and no display, against kit-made game folders; a recording xdg-open stands
// first in PATH so nothing is really opened.
#include "patch_fixture.h"

#include "e2e/run_game.h"
#include "installer/version_check.h"
#include "platform/os/instance_lock.h"

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// Builds a small game folder and a patch under the fixture's private root, runs the patch as a
// child process and compares what it printed, its exit code and the files it left. SetUp writes
// the new files into root/new, pack turns them into a program, and run feeds it a file of answers
// and picks the box texts out of its stderr. The folder search depends on set_entry, so a test
// that needs the game found without browsing calls it before run. The later tests add a held lock,
// unsafe names in the list, a kill at successive file calls and a real running game.
extern char** environ;

namespace {

using namespace patch_test;

// The two escaped bytes are the registered sign in UTF-8; the space after them ends the hex
// escape. run() takes a stderr line that starts with this text for a box, so a changed caption
// would leave the box lists empty.
const std::string CAPTION = "Zanquore\xC2\xAE II patch: ";
// 1.0.1 goes with the "01 00 01 ENG" version file that SetUp puts into root/new; the installed
// game starts at 01 00 00.
const std::string ASK_INSTALL = CAPTION + "Would you like to install the Zanquore\xC2\xAE II 1.0.1 update?";
const std::string ASK_BROWSE = CAPTION + "Unable to locate Zanquore\xC2\xAE II.  Would you like to browse for it?";
// Carries no caption, so run() has to match it as a whole line.
const std::string BROWSER = "Locate Zanquore\xC2\xAE II install path";
const std::string ASK_NOTES = CAPTION + "Patch applied successfully.  Would you like to view the release notes?";
const std::string UP_TO_DATE = CAPTION + "Your version of Zanquore\xC2\xAE II is up to date and does not need to be patched.";
// Compared whole, so the missing full stop at the end is part of the expected text.
const std::string EXTRACT_ERROR = CAPTION + "Unable to extract files to temporary directory.  Make sure you have "
                                            "enough free hard drive space available";
const std::string COPY_ERROR = CAPTION + "Unable to apply patch.  Make sure none of the Zanquore\xC2\xAE II files "
                                         "are in use and you have sufficient free hard drive space.";
std::string running(const std::string& name)
{
    return CAPTION + "Unable to apply patch.  Please make sure that " + name + " is not running";
}

struct patch_result {
    // Stays -1 when the program could not be started, and is -1 as well when a signal ended it.
    int exit_code = -1;
    std::vector<std::string> boxes;   // the boxes and browser titles, in order
    // The whole of stderr, shown with a failed check so that lines which are not boxes can be read
    // too.
    std::string err;
};

// Keeps everything a run touches under root: config holds the install entry, new the files to
// pack, game the folder to patch, and bin and opened the viewer and its record.
class PatchFlow : public PatchTest {
public:
    void SetUp() override
    {
        // Has to come first: it creates root, from which the paths below are built, and sets the
        // environment.
        PatchTest::SetUp();
        game = root / "game";
        bin = root / "bin";
        opened = root / "opened";
        // The script records its working directory as well as its arguments, so a test can check
        // where the viewer was started. It appends, so a second start would show as a second line.
        write_text(bin / "xdg-open", "#!/bin/sh\necho \"$(pwd) $*\" >> '" + opened.string() + "'\n");
        // write_text creates the file without an execute bit, and the search through PATH needs
        // one.
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        make_game(game, "01 00 00 ENG");
        write_text(root / "new/zq2", "#!/bin/sh\necho new\n");
        write_text(root / "new/version.dat", kit_version_dat("01 00 01 ENG"));
        write_text(root / "new/readme.txt", "new notes\n");
    }

    // Static and given its folder, so that a case can rebuild the game with another version. It
    // overwrites the three files but does not remove others, such as backups.
    static void make_game(const fs::path& folder, const std::string& version)
    {
        write_text(folder / "zq2", "#!/bin/sh\necho old\n");
        // Replacing the mode gives exactly 0755 whatever the umask, which the mode checks after a
        // patch rely on.
        fs::permissions(folder / "zq2", static_cast<fs::perms>(0755), fs::perm_options::replace);
        write_text(folder / "version.dat", kit_version_dat(version));
        write_text(folder / "readme.txt", "old notes\n");
    }
    // The value is written as it comes, so a case can put quotes round the path. The entry lies
    // under root/config, which run() passes on as XDG_CONFIG_HOME.
    void set_entry(const std::string& value)
    {
        write_text(root / "config/zq2/uninstall/{7A3C91D0-4E2B-4F6A-9C85-1B2D3E4F5A60}.ini",
                   "DisplayName=Zanquore II\r\nInstallLocation=" + value + "\r\n");
    }

    // zqkit patch STUB OUT args...
    fs::path pack(const std::string& args, const std::string& name = "zq2patch")
    {
        // The output goes into root and not into root/new, so a packed patch is never among the
        // files to pack.
        fs::path out = root / name;
        // The cd lets args name the files of root/new without a path, and affects the shell alone.
        // The single quotes keep the paths whole; args is left unquoted so that it splits into
        // words.
        std::string command = std::string("cd '") + (root / "new").string() + "' && '" + ZQKIT_BINARY + "' patch '" +
                              ZQ2PATCH_BINARY + "' '" + out.string() + "' " + args + " > '" +
                              (root / "kit.log").string() + "' 2>&1";
        // A failed pack is reported with the kit's log, but the path is still returned and the
        // test goes on.
        EXPECT_EQ(std::system(command.c_str()), 0) << read_text(root / "kit.log");
        return out;
    }
    // Left of the equals sign is the name in the patch, right of it the file to read. The version
    // file is listed second, which matters to the kill test: it must still be replaced last.
    fs::path standard_patch() { return pack("zq2=zq2 version.dat=version.dat readme.txt=readme.txt"); }

    // Starts the program with a built environment and scripted stdin, waits at most about a
    // minute, and turns its status and stderr into a result.
    patch_result run(const fs::path& program, const std::string& answers, const fs::path& runtime = {})
    {
        // Input ends after the last answer, so a question too many meets the end of the file
        // instead of waiting for a terminal.
        write_text(root / "answers", answers);
        std::vector<std::string> env;
        for (char** e = environ; *e; e++) {
            std::string entry = *e;
            bool drop = false;
            // Names are matched at the start of the entry, so "PATH=" leaves LD_LIBRARY_PATH in
            // place, while "XDG_" without an equals sign drops the whole group. The old values
            // must go, since a second entry of the same name further down could be passed over.
            for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "TMPDIR=", "XDG_", "PATH=", "LSAN_OPTIONS="})
                drop = drop || entry.rfind(name, 0) == 0;
            if (!drop)
                env.push_back(entry);
        }
        env.push_back("TMPDIR=" + tmp.string());
        env.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
        env.push_back("XDG_CONFIG_DIRS=" + (root / "system").string());
        // A game started by another helper keeps its locks in its own runtime folder; the patch
        // must be given the same one to see them.
        env.push_back("XDG_RUNTIME_DIR=" + (runtime.empty() ? root / "run" : runtime).string());
        // bin comes before the system folders, so the recording xdg-open is found ahead of an
        // installed one.
        env.push_back("PATH=" + bin.string() + ":/usr/bin:/bin");
        env.push_back(std::string("LSAN_OPTIONS=suppressions=") + ZQ2_SOURCE_DIR + "/tests/lsan.supp");
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        std::vector<char*> envp;
        // These pointers lead into the strings of env, so env must not change from here until the
        // spawn.
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, (root / "answers").c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // Truncating gives each run its own output; otherwise boxes of an earlier run would be
        // counted again.
        posix_spawn_file_actions_addopen(&actions, 2, (root / "patch.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string path = program.string();
        char* argv[] = {path.data(), nullptr};
        pid_t pid = -1;
        patch_result result;
        // posix_spawn returns an error number instead of setting errno, so zero is the one good
        // result.
        int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0);
        if (spawned != 0)
            return result;
        int status = 0;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // With WNOHANG, waitpid gives 0 while the child still runs. Past the limit the child is
        // killed and then waited for, so no zombie is left and status is filled in.
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "zq2patch did not end";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A program killed by a signal has no exit status and becomes -1; the kill test tells a
        // cut run from a finished one by this.
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.err = read_text(root / "patch.err");
        std::istringstream lines(result.err);
        std::string line;
        // Other lines, such as sanitizer reports, are left out of boxes but stay in err.
        while (std::getline(lines, line))
            if (line.rfind(CAPTION, 0) == 0 || line == BROWSER)
                result.boxes.push_back(line);
        return result;
    }
    // What the recording viewer saw, after giving a detached start a moment.
    std::string opened_record(bool expect)
    {
        // Polls for up to 250 times 20 ms, five seconds, and ends early once something is
        // recorded. With expect false it reads at once, without waiting for a late start.
        for (int i = 0; expect && i < 250 && read_text(opened).empty(); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return read_text(opened);
    }
    // Compares with the texts make_game wrote; a zq2.bak would show that the copy had begun.
    bool game_unchanged() const
    {
        return read_text(game / "zq2") == "#!/bin/sh\necho old\n" && read_text(game / "readme.txt") == "old notes\n" &&
               !fs::exists(game / "zq2.bak");
    }

    fs::path game, bin, opened;
    std::vector<std::string> extra_env;   // added to the next runs' environment
};

TEST_F(PatchFlow, TheBoxesComeInOrderAndTheRunEndsWithItsStatus)
{
    struct flow_case {
        const char* what;
        // The lambdas capture nothing and get the fixture as an argument, so paths are filled in
        // when the case runs.
        std::function<void(PatchFlow*)> setup;
        std::function<std::string(PatchFlow*)> answers;
        std::vector<std::string> boxes;
        int exit_code;
        bool applied;
    };
    // The second case, traced: y accepts the update, yes opens the browser, root is no game folder
    // and brings the question back, Y opens it again, game is accepted, and no declines the notes,
    // which makes six boxes. Exit codes follow one pattern: 0 for an applied patch, 2 when the
    // user declines or gives no answer, 1 when the patch itself refuses or fails.
    const flow_case cases[] = {
        {"the entry finds the folder", [](PatchFlow* t) { t->set_entry("\"" + t->game.string() + "\""); },
         [](PatchFlow*) { return std::string("y\nn\n"); }, {ASK_INSTALL, ASK_NOTES}, 0, true},
        {"no entry: asked before the first browse and again after a wrong pick", [](PatchFlow*) {},
         [](PatchFlow* t) { return "y\nyes\n" + t->root.string() + "\nY\n" + t->game.string() + "\nno\n"; },
         {ASK_INSTALL, ASK_BROWSE, BROWSER, ASK_BROWSE, BROWSER, ASK_NOTES}, 0, true},
        {"the entry names no game folder", [](PatchFlow* t) { t->set_entry(t->root.string()); },
         [](PatchFlow*) { return std::string("y\nn\n"); }, {ASK_INSTALL, ASK_BROWSE}, 2, false},
        {"No to the update", [](PatchFlow*) {}, [](PatchFlow*) { return std::string("n\n"); }, {ASK_INSTALL}, 2,
         false},
        {"no answer at all", [](PatchFlow*) {}, [](PatchFlow*) { return std::string(); }, {ASK_INSTALL}, 2, false},
        {"the browser cancelled", [](PatchFlow*) {}, [](PatchFlow*) { return std::string("y\ny\n\n"); },
         {ASK_INSTALL, ASK_BROWSE, BROWSER}, 2, false},
        {"another language", [](PatchFlow* t) { make_game(t->game, "01 00 00 FRE"); t->set_entry(t->game.string()); },
         [](PatchFlow*) { return std::string("y\n"); }, {ASK_INSTALL, UP_TO_DATE}, 1, false},
        {"a newer install", [](PatchFlow* t) { make_game(t->game, "01 00 02 ENG"); t->set_entry(t->game.string()); },
         [](PatchFlow*) { return std::string("y\n"); }, {ASK_INSTALL, UP_TO_DATE}, 1, false},
        {"a file in use", [](PatchFlow* t) {
             // A directory in the place of readme.txt cannot be replaced by a file, which brings
             // the copy error without a second process. The second y stays unread.
             t->set_entry(t->game.string());
             fs::remove(t->game / "readme.txt");
             fs::create_directories(t->game / "readme.txt");
         },
         [](PatchFlow*) { return std::string("y\ny\n"); }, {ASK_INSTALL, COPY_ERROR}, 1, false},
    };
    fs::path patch = standard_patch();
    for (const flow_case& c : cases) {
        SCOPED_TRACE(c.what);
        // An entry or an updated game from the case before would change the outcome. setup runs
        // after the rebuild because some cases overwrite the version or a file.
        fs::remove_all(root / "config");
        fs::remove_all(game);
        make_game(game, "01 00 00 ENG");
        c.setup(this);
        patch_result r = run(patch, c.answers(this));
        EXPECT_EQ(r.boxes, c.boxes) << r.err;
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        // Checks both ways: new text where the patch applied, and anything but new text where it
        // did not.
        EXPECT_EQ(read_text(game / "zq2") == "#!/bin/sh\necho new\n", c.applied);
        // The extracted files stay in the private temporary folder whatever the answer.
        EXPECT_EQ(read_text(temp_folder() / "version.dat"), kit_version_dat("01 00 01 ENG"));
    }
    EXPECT_EQ(opened_record(false), "");   // every case said No to the notes
}

TEST_F(PatchFlow, AnAppliedPatchKeepsBackupsAndOpensTheNotes)
{
    set_entry(game.string());
    fs::path patch = standard_patch();
    patch_result r = run(patch, "y\ny\n");
    EXPECT_EQ(r.boxes, (std::vector<std::string>{ASK_INSTALL, ASK_NOTES})) << r.err;
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_text(game / "zq2"), "#!/bin/sh\necho new\n");
    // new/zq2 was written without an execute bit, so this mode cannot come from the packed file.
    EXPECT_EQ(mode_of(game / "zq2"), 0755u);
    EXPECT_EQ(read_text(game / "zq2.bak"), "#!/bin/sh\necho old\n");
    EXPECT_EQ(read_text(game / "version.dat.bak"), kit_version_dat("01 00 00 ENG"));
    EXPECT_EQ(read_text(game / "readme.txt"), "new notes\n");
    // The path is resolved because pwd in the viewer may show the real folder where the temporary
    // path runs through a symbolic link.
    EXPECT_EQ(opened_record(true), fs::canonical(game).string() + " readme.txt\n");

    // The same patch again: up to date after the folder search, backups untouched.
    r = run(patch, "y\ny\n");
    EXPECT_EQ(r.boxes, (std::vector<std::string>{ASK_INSTALL, UP_TO_DATE})) << r.err;
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(read_text(game / "zq2.bak"), "#!/bin/sh\necho old\n");
}

TEST_F(PatchFlow, APatchWithoutItsListOrVersionShowsOnlyTheExtractionError)
{
    set_entry(game.string());
    write_text(root / "new/comments.dat", "; no version here\r\n");
    // The first patch has a version but no list; the second has a list, but its version.dat holds
    // nothing except a comment.
    for (const std::string& args : {std::string("--no-list zq2=zq2 version.dat=version.dat"),
                                    std::string("zq2=zq2 version.dat=comments.dat")}) {
        SCOPED_TRACE(args);
        patch_result r = run(pack(args), "y\ny\n");
        // Both answers were ready and the entry names a good game, so a missing check would show
        // here as further boxes.
        EXPECT_EQ(r.boxes, std::vector<std::string>{EXTRACT_ERROR}) << r.err;
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(game_unchanged());
    }
}

TEST_F(PatchFlow, ThePatchRefusesWhileTheLauncherRuns)
{
    set_entry(game.string());
    int launcher = os_lock_create("ZQ2LauncherMutexName");   // XDG_RUNTIME_DIR is root/run here too
    // A negative value means no lock was taken, and the refusal below would then have nothing to
    // detect.
    ASSERT_GE(launcher, 0);
    patch_result r = run(standard_patch(), "y\ny\n");
    os_lock_close(launcher);
    // The question comes first and the lock is looked at after the yes.
    EXPECT_EQ(r.boxes, (std::vector<std::string>{ASK_INSTALL, running("Zanquore\xC2\xA9 II Launcher")})) << r.err;
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(game_unchanged());
}

// A list whose names step out of the temporary or the game folder is a damaged patch: the
// extraction error comes before any question, and no file anywhere is written or deleted.
TEST_F(PatchFlow, AListNamingPathsOutsideItsFoldersIsRefusedBeforeAnythingIsTouched)
{
    set_entry(game.string());
    // "../victim.txt" leads here from the temporary folder and to root/victim.txt from the game
    // folder, so a file waits at both targets.
    write_text(tmp / "victim.txt", "precious");
    write_text(root / "victim.txt", "precious");
    write_text(temp_folder() / "earlier.txt", "kept");
    // The forms are a plain step up, a step up hidden behind a subfolder, an absolute path, the
    // parent itself, and backslashes as separators.
    for (const char* name : {"../victim.txt", "sub/../../victim.txt", "/victim.txt", "..", "a\\..\\..\\victim.txt"}) {
        SCOPED_TRACE(name);
        // The quotes keep the shell from eating the backslashes.
        patch_result r = run(pack(std::string("zq2=zq2 version.dat=version.dat '") + name + "=readme.txt'"), "y\ny\n");
        EXPECT_EQ(r.boxes, std::vector<std::string>{EXTRACT_ERROR}) << r.err;
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(game_unchanged());
        EXPECT_EQ(read_text(tmp / "victim.txt"), "precious");
        EXPECT_EQ(read_text(root / "victim.txt"), "precious");
        // zq2 stands before the bad name in the list, so its absence shows that the names are
        // checked before the first one is extracted.
        EXPECT_FALSE(fs::exists(temp_folder() / "zq2"));   // nothing extracted either
        EXPECT_EQ(read_text(temp_folder() / "earlier.txt"), "kept");
    }
}

// zq2patch killed at each of its file-changing steps (a write cut halfway, a flush or a rename
// never made), then run again: after the kill every file is whole, old or new, a new version
// file means every file is new, and the rerun finishes the update with backups of the old files.
TEST_F(PatchFlow, AKilledUpdateLeavesWholeFilesAndARerunFinishesIt)
{
    set_entry(game.string());
    fs::path patch = standard_patch();
    const std::string old_zq2 = "#!/bin/sh\necho old\n", new_zq2 = "#!/bin/sh\necho new\n";
    const std::string old_version = kit_version_dat("01 00 00 ENG"), new_version = kit_version_dat("01 00 01 ENG");
    const std::string old_notes = "old notes\n", new_notes = "new notes\n";
    // In each pair the old content is first and the new second; the loops below rely on that
    // order.
    const std::pair<const char*, std::pair<std::string, std::string>> files[] = {
        {"zq2", {old_zq2, new_zq2}}, {"version.dat", {old_version, new_version}}, {"readme.txt", {old_notes, new_notes}}};
    int killed_runs = 0;
    // Each round cuts one counted call later than the one before, until a run gets through. The
    // limit of 99 rounds keeps the loop finite.
    for (int at = 1; at < 100; at++) {
        SCOPED_TRACE("killed at call " + std::to_string(at));
        fs::remove_all(game);
        make_game(game, "01 00 00 ENG");
        // Each process counts its calls from zero. The sanitizer option lets an instrumented
        // program start although the preloaded library comes before its runtime.
        extra_env = {std::string("LD_PRELOAD=") + ZQ2_KILL_AT_LIBRARY, "ZQ2_KILL_AT=" + std::to_string(at),
                     "ASAN_OPTIONS=verify_asan_link_order=0"};
        patch_result killed = run(patch, "y\nn\n");
        // The rerun below must go without the preloaded library.
        extra_env.clear();
        if (killed.exit_code == 0)
            break;   // no call left to cut: the run went through
        // An ordinary failure code would mean the patch gave up by itself, so the test stops here.
        ASSERT_EQ(killed.exit_code, -1) << killed.err;   // ended by the signal
        ++killed_runs;
        for (const auto& [name, contents] : files) {
            std::string now = read_text(game / name);
            EXPECT_TRUE(now == contents.first || now == contents.second) << name;
            // A backup may be absent after an early cut, but one that exists under its final name
            // has to be complete.
            if (fs::exists(game / (std::string(name) + ".bak"))) {
                EXPECT_EQ(read_text(game / (std::string(name) + ".bak")), contents.first) << name;
            }
        }
        // Cut after the version file went in, the update is whole and the rerun says so.
        const bool done = read_text(game / "version.dat") == new_version;
        // The new version file marks the end of the update: were it replaced in list order, a cut
        // before readme.txt would leave an update that the rerun takes for finished.
        if (done) {
            EXPECT_TRUE(read_text(game / "zq2") == new_zq2 && read_text(game / "readme.txt") == new_notes);
        }

        patch_result rerun = run(patch, "y\nn\n");
        EXPECT_EQ(rerun.boxes, (std::vector<std::string>{ASK_INSTALL, done ? UP_TO_DATE : ASK_NOTES})) << rerun.err;
        EXPECT_EQ(rerun.exit_code, done ? 1 : 0);
        // After a cut between two files, zq2 may already be new while the version is old. The
        // rerun copies again, and must not save that new zq2 over the old backup.
        for (const auto& [name, contents] : files) {
            EXPECT_EQ(read_text(game / name), contents.second) << name;
            EXPECT_EQ(read_text(game / (std::string(name) + ".bak")), contents.first) << name;
        }
        EXPECT_EQ(mode_of(game / "zq2"), 0755u);
        // Staged files of the killed run have to be gone as well, also when the rerun just reports
        // that the game is up to date.
        for (const auto& entry : fs::directory_iterator(game))
            EXPECT_NE(entry.path().extension(), ".part") << entry.path();
    }
    // Without this a preload that had no effect would end the loop in its first round with nothing
    // tested.
    EXPECT_GE(killed_runs, 9);   // three files, each backed up and staged: every step was cut
}

// The whole road on the kit's demo folder: a real zq2 holding its lock stops the patch; once
// it has ended, the patch replaces it with a new build of the game.
TEST_F(PatchFlow, ARunningGameStopsThePatchAndAfterwardsTheGameIsReplaced)
{
    e2e::game_folder demo("patch");
    ASSERT_TRUE(demo.ok()) << demo.kit_log();
    ASSERT_TRUE(patch_is_game_folder(demo.game.c_str()));
    set_entry(demo.game.string());
    // A newer build: the same program with bytes appended, which it never reads.
    std::string new_program = read_text(ZQ2_BINARY) + "\npatched build\n";
    // Must be written before standard_patch, which packs whatever root/new holds at that moment.
    write_text(root / "new/zq2", new_program);
    fs::path patch = standard_patch();

    {
        e2e::game_run game_run = e2e::start_game(demo, "held");
        // Starting the patch before the game holds its lock would let it go on to the copy.
        ASSERT_TRUE(e2e::wait_for_lock(game_run, demo, "ZQ2MainMutexName", 60000)) << game_run.err();
        patch_result r = run(patch, "y\ny\n", demo.runtime);
        EXPECT_EQ(r.boxes, (std::vector<std::string>{ASK_INSTALL, running("Zanquore\xC2\xA9 II")})) << r.err;
        EXPECT_EQ(r.exit_code, 1);
        // The lock goes with the process, so the second run has to wait until the game has really
        // ended.
        game_run.signal(SIGTERM);
        ASSERT_TRUE(game_run.wait(30000));
    }
    EXPECT_FALSE(fs::exists(demo.game / "zq2.bak"));

    // Read before the second run, which replaces this file; the backup is compared with it.
    std::string old_program = read_text(demo.game / "zq2");
    patch_result r = run(patch, "yes\nno\n", demo.runtime);
    EXPECT_EQ(r.boxes, (std::vector<std::string>{ASK_INSTALL, ASK_NOTES})) << r.err;
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_text(demo.game / "zq2.bak"), old_program);
    // A failed EXPECT_EQ would print both programs in full.
    EXPECT_TRUE(read_text(demo.game / "zq2") == new_program);
    // Just the owner's execute bit is asked for, as the demo's exact mode is not set in this test.
    EXPECT_EQ(mode_of(demo.game / "zq2") & 0100, 0100u);
    EXPECT_EQ(read_text(demo.game / "version.dat"), kit_version_dat("01 00 01 ENG"));
    EXPECT_EQ(read_text(demo.game / "version.dat.bak"), kit_version_dat("01 00 00 ENG"));
    EXPECT_EQ(opened_record(false), "");
}

}  // namespace
