// Runs zq2 end to end: each run gets its own game folder holding a copy of the program (its
// own folder is the game folder; a symbolic link would resolve to the build folder) and its
// own XDG_RUNTIME_DIR, so parallel tests never share the single-instance lock. Output goes
// to files in the folder; the run is ended by a signal (SDL turns SIGINT and SIGTERM into a
// close) and its exit status collected. A run still alive at destruction is killed.
#pragma once

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "child_process.h"

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A copy of the demo's sources as the end-to-end tests start from: the demo itself opens on the
// main menu, and its start-up script here goes on into the demo level, which is what the tests
// that play a level mean. A test of the front end writes a start-up script of its own.
inline void copy_demo_sources(const fs::path& to)
{
    fs::copy(ZQ2_SOURCE_DIR "/demo", to, fs::copy_options::recursive);
    std::ofstream(to / "gamestart.txt", std::ios::binary | std::ios::app) << "level demo\r\n";
}

// A fresh game folder with zq2 copied in, and a runtime folder beside it.
struct game_folder {
    fs::path root;      // removed on destruction
    fs::path game;      // the game folder: root/game
    fs::path runtime;   // XDG_RUNTIME_DIR of the runs: root/run
    int kit_status = 0; // of the kit's build, when asked for

    // With with_demo the folder first gets the demo content that the kit builds (as
    // "make run" does); without it only the program.
    explicit game_folder(const char* label = "game", bool with_demo = true)
    {
        std::string pattern = (fs::temp_directory_path() / (std::string("zq2_e2e_") + label + "_XXXXXX")).string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data()))
            return;
        root = buffer.data();
        game = root / "game";
        runtime = root / "run";
        fs::create_directories(game);
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        if (with_demo) {
            const fs::path sources = root / "demo_sources";
            copy_demo_sources(sources);
            std::string command = std::string("'") + ZQKIT_BINARY + "' build '" + sources.string() + "' '" +
                                  game.string() + "' > '" + (root / "kit.log").string() + "' 2>&1";
            kit_status = std::system(command.c_str());
        }
        fs::copy_file(ZQ2_BINARY, game / "zq2", fs::copy_options::overwrite_existing);
        fs::permissions(game / "zq2", fs::perms::owner_all, fs::perm_options::add);
    }
    ~game_folder()
    {
        std::error_code ignored;
        if (!root.empty())
            fs::remove_all(root, ignored);
    }
    game_folder(const game_folder&) = delete;
    game_folder& operator=(const game_folder&) = delete;

    bool ok() const { return !root.empty() && kit_status == 0 && fs::exists(game / "zq2"); }
    std::string kit_log() const { return read_file(root / "kit.log"); }
    // Writes a file of the game folder (content that a test makes itself).
    void write(const std::string& name, const std::string& bytes) const
    {
        fs::create_directories((game / name).parent_path());
        std::ofstream(game / name, std::ios::binary) << bytes;
    }
};


// One run of the program in a game folder.
struct game_run {
    pid_t pid = -1;
    int status = 0;
    bool exited = false;
    fs::path out_path, err_path;
    std::chrono::steady_clock::time_point start;  // when it was spawned

    game_run() = default;
    game_run(const game_run&) = delete;
    game_run& operator=(const game_run&) = delete;
    game_run(game_run&& other) noexcept { *this = std::move(other); }
    game_run& operator=(game_run&& other) noexcept
    {
        std::swap(pid, other.pid);
        std::swap(status, other.status);
        std::swap(exited, other.exited);
        std::swap(out_path, other.out_path);
        std::swap(err_path, other.err_path);
        std::swap(start, other.start);
        return *this;
    }
    ~game_run()
    {
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    bool started() const { return pid > 0; }

    // True once the program has ended (status then holds the wait status).
    bool poll()
    {
        if (exited || pid <= 0)
            return exited;
        int s = 0;
        pid_t r = waitpid(pid, &s, WNOHANG);
        if (r == pid) {
            status = s;
            exited = true;
        }
        return exited;
    }
    bool running() { return started() && !poll(); }

    // Waits up to timeout_ms for the end; false when it is still running.
    bool wait(int timeout_ms)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (!poll()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    void signal(int sig) const
    {
        if (pid > 0 && !exited)
            kill(pid, sig);
    }

    // Exit code of a normal end, -1 for a signal death or a run not yet ended.
    int exit_code() const { return exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
    // Milliseconds since the spawn.
    int age_ms() const
    {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    }
    std::string out() const { return read_file(out_path); }
    std::string err() const { return read_file(err_path); }
};

// Starts zq2 of the folder with its own runtime folder and the given settings ("NAME=value";
// each replaces the variable of that name in the test's own environment, an empty value
// removes it). tag names the output files, so several runs in one folder keep theirs apart.
inline game_run spawn_game(const game_folder& folder, const std::string& tag, const std::vector<std::string>& settings,
                           const std::vector<std::string>& args = {})
{
    game_run run;
    run.out_path = folder.root / (tag + ".out");
    run.err_path = folder.root / (tag + ".err");

    std::vector<std::string> all = {
        "XDG_RUNTIME_DIR=" + folder.runtime.string(),
        "MESA_SHADER_CACHE_DISABLE=true",
        // The sanitized game leaks only inside system libraries (dbus under X, the GL loader).
        std::string("LSAN_OPTIONS=suppressions=") + ZQ2_SOURCE_DIR + "/tests/lsan.supp:print_suppressions=0:use_tls=0",
    };
    all.insert(all.end(), settings.begin(), settings.end());
    auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=') + 1); };
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) {
        std::string entry = *e;
        bool replaced = false;
        for (const auto& s : all)
            replaced = replaced || entry.rfind(name_of(s), 0) == 0;
        if (!replaced)
            env.push_back(entry);
    }
    // A later setting of a name wins over an earlier one.
    for (size_t i = 0; i < all.size(); i++) {
        bool overridden = false;
        for (size_t j = i + 1; j < all.size(); j++)
            overridden = overridden || name_of(all[j]) == name_of(all[i]);
        if (!overridden && all[i].size() > name_of(all[i]).size())
            env.push_back(all[i]);
    }

    std::string program = (folder.game / "zq2").string();
    std::vector<char*> argv{program.data()};
    std::vector<std::string> arg_copy = args;
    for (auto& a : arg_copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    child_setup setup;
    setup.stdout_path = run.out_path.c_str();
    setup.stderr_path = run.err_path.c_str();
    setup.directory = folder.game.c_str();
    const pid_t pid = spawn_child(program.c_str(), false, argv.data(), envp.data(), setup);
    if (pid > 0) {
        run.pid = pid;
        run.start = std::chrono::steady_clock::now();
    }
    return run;
}

// Starts zq2 headless: the offscreen video driver and the null sound device, with no display
// even under xvfb-run (a display only brings in dbus through X and message boxes that wait
// for a click); extra_env entries ("NAME=value") are added last. Runs that the player would
// see or hear start through e2e/outside.h instead.
inline game_run start_game(const game_folder& folder, const std::string& tag = "run",
                           const std::vector<std::string>& extra_env = {},
                           const std::vector<std::string>& args = {})
{
    std::vector<std::string> settings = {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null", "ALSOFT_CONF=", "DISPLAY=",
                                         "WAYLAND_DISPLAY="};
    settings.insert(settings.end(), extra_env.begin(), extra_env.end());
    return spawn_game(folder, tag, settings, args);
}

// A time-out for waits on the game: long enough for a machine busy with other work.
constexpr int GAME_STATE_MS = 60000;

// A pause of the wall clock: only for what has no state to wait for (a view that must stay as it
// is, input paced as a hand gives it).
inline void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Waits until done() holds, polling; false after timeout_ms.
template <typename Done>
bool wait_until(Done done, int timeout_ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Waits until the run catches sig (SDL installs its handlers when video starts): from then
// on SIGINT and SIGTERM reach the game as a close instead of killing it.
inline bool wait_for_handler(game_run& run, int sig, int timeout_ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string status_path = "/proc/" + std::to_string(run.pid) + "/status";
    while (std::chrono::steady_clock::now() < end && run.running()) {
        std::istringstream status(read_file(status_path));
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("SigCgt:", 0) == 0) {
                unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
                if (mask & (1ull << (sig - 1)))
                    return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Waits until the run's standard error holds text, or the run ends.
inline bool wait_for_err(game_run& run, const std::string& text, int timeout_ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        if (run.err().find(text) != std::string::npos)
            return true;
        if (!run.running())
            return run.err().find(text) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// True when /proc/locks shows an exclusive flock of process pid on the file with inode ino.
// Reading /proc/locks leaves the lock alone: a probe that takes the lock itself, even for a
// moment, can make the program's own single-instance test fail and end it silently.
inline bool holds_flock(pid_t pid, ino_t ino)
{
    std::istringstream locks(read_file("/proc/locks"));
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"; blocked waiters carry "->".
        std::istringstream fields(line);
        std::string number, kind, mode, access, holder, file;
        fields >> number >> kind >> mode >> access >> holder >> file;
        if (kind != "FLOCK" || access != "WRITE" || holder != std::to_string(pid))
            continue;
        size_t colon = file.rfind(':');
        if (colon != std::string::npos && file.substr(colon + 1) == std::to_string(ino))
            return true;
    }
    return false;
}

// Waits until a file of the runtime folder is locked by the run (the program holds its
// single-instance lock), or the run ends.
inline bool wait_for_lock(game_run& run, const game_folder& folder, const char* name, int timeout_ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    fs::path path = folder.runtime / name;
    while (std::chrono::steady_clock::now() < end && run.running()) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && holds_flock(run.pid, st.st_ino))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace e2e
