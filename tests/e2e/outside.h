// Seeing and hearing the real program from outside, with nothing in the game made for tests:
// each test gets its own X server (Xvfb on a free display number, so parallel tests never
// share a screen and no window hides another from a read-back), zq2 runs on it with SDL's x11
// driver, its window is found by title and process id, read back with XGetImage and driven
// with XTest keys and pointer moves. The sound mix is what OpenAL Soft's wave backend writes
// to a file. Pictures are compared by probes and tolerances, never byte for byte.
#pragma once

#include "run_game.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

// A private X server; its screen is width x height at 24 bits. One that resets when idle behaves
// as a server started for one program does (it resets as its last client leaves), and the test
// connects to it only when it calls connect().
class x_server {
public:
    explicit x_server(int width = 640, int height = 480, bool resets_when_idle = false);
    bool connect();
    ~x_server();
    x_server(const x_server&) = delete;
    x_server& operator=(const x_server&) = delete;

    bool ok() const { return display_ != nullptr; }
    bool started() const { return !name_.empty(); }
    const std::string& name() const { return name_; }  // ":N", the DISPLAY of the runs
    void* display() const { return display_; }         // the test's own connection (Display*)
    std::string log() const;                           // the server's output

private:
    pid_t pid_ = -1;
    void* display_ = nullptr;
    std::string name_;
    fs::path log_path_;
};

// A read-back: 0xRRGGBB per pixel, rows top-down.
struct picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;

    bool empty() const { return pixels.empty(); }
    uint32_t at(int x, int y) const;
    struct rgb {
        double r = 0, g = 0, b = 0;
        double brightest() const { return r > g ? (r > b ? r : b) : (g > b ? g : b); }
    };
    // Mean colour of a rectangle (clipped to the picture).
    rgb mean(int x, int y, int w, int h) const;
    // Number of different colours in a rectangle.
    int colours(int x, int y, int w, int h) const;
    // Number of pixels of a rectangle (clipped to the picture) whose channels satisfy
    // match(r, g, b).
    template <typename Match>
    int count(int x, int y, int w, int h, Match match) const
    {
        int n = 0;
        for (int j = y < 0 ? 0 : y; j < y + h && j < height; ++j)
            for (int i = x < 0 ? 0 : x; i < x + w && i < width; ++i) {
                const uint32_t c = at(i, j);
                n += match(int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)) ? 1 : 0;
            }
        return n;
    }
    // Fraction of pixels of a rectangle that differ from the other picture's by more than
    // tolerance in some channel.
    double differs(const picture& other, int x, int y, int w, int h, int tolerance) const;
    // Writes a PPM file, for a person to look at.
    bool save_ppm(const fs::path& path) const;
};

// The top-level window of a run.
class game_window {
public:
    explicit game_window(const x_server& server) : server_(server) {}

    // Waits for a mapped window of process pid whose title is title; false after timeout_ms.
    bool find(pid_t pid, const std::string& title, int timeout_ms);
    bool found() const { return id_ != 0; }
    int width() const;
    int height() const;
    picture grab() const;
    // Waits until a read-back satisfies check (which never sees an empty one); last gets the
    // last read-back either way.
    template <typename Check>
    bool wait_for(Check check, int timeout_ms, picture* last) const;

    // Waits until a read-back differs from reference in more than fraction of the rectangle
    // (by more than tolerance in some channel): the view has moved, turned or changed.
    bool wait_for_change(const picture& reference, int x, int y, int w, int h, double fraction, int tolerance,
                         int timeout_ms, picture* last) const;
    // Waits until the view holds still: read-backs over still_ms in a row each differ from the one
    // before in at most fraction of the window (by more than tolerance). For the moment after a
    // level shows, or after an input, before a picture is kept to compare with another.
    bool wait_until_still(int timeout_ms, picture* last, int still_ms = 500, double fraction = 0.05,
                          int tolerance = 24) const;
    // Waits until check holds and same(a, b) holds for two read-backs between which the game drew
    // at least one frame, seen as a change in the clock rectangle (a part of the view that moves on
    // its own; in fractions of the window, whose size may change as the game starts). A screen that ignores input while it slides or fades in is then at rest: a frame
    // apart, a slide or a fade would have changed what same compares.
    template <typename Check, typename Same>
    bool wait_settled(Check check, Same same, double clock_x, double clock_y, double clock_w, double clock_h,
                      int timeout_ms, picture* last) const;
    // Holds a key down until a read-back satisfies check (or the time-out passes), then lets go.
    template <typename Check>
    bool hold_key_until(const char* keysym, Check check, int timeout_ms, picture* last) const;

    // XTest input. Keys by X keysym name ("Escape", "space", "a"); pointer in window
    // coordinates; buttons 1-5.
    void key(const char* keysym, bool down) const;
    void tap(const char* keysym) const;
    void pointer(int x, int y) const;
    // A relative move, as a mouse reports it (a game in relative mouse mode reads these).
    void pointer_by(int dx, int dy) const;
    void button(int number, bool down) const;

private:
    bool wait_step(int timeout_ms, std::chrono::steady_clock::time_point start) const;
    const x_server& server_;
    unsigned long id_ = 0;
};

// The sound mix of one run, written by OpenAL Soft's wave backend to a file in the folder.
struct sound_capture {
    fs::path conf, file;
    explicit sound_capture(const game_folder& folder, const std::string& tag = "sound");
    // The settings that send a run's sound there.
    std::vector<std::string> settings() const;
};

// The game's own time, read from outside. The frame probe preloaded into a run (nothing of it is
// in the game) notes the monotonic time of every buffer swap, and a frame plays the game its
// interval, up to the quarter second one frame may step. On a busy machine a frame can take
// longer (the software rasteriser compiling a new draw state), so the game's time falls behind
// the wall clock, which the sound mix keeps.
struct game_clock {
    static constexpr double FRAME_STEP_MAX = 0.25;
    fs::path file;

    explicit game_clock(const game_folder& folder) : file(folder.root / "frame_swaps.txt") {}
    // The settings that preload the probe into a run and send its notes to file.
    std::vector<std::string> settings() const;
    static double now();  // the monotonic clock, in seconds
    std::vector<double> swaps() const;
    // The game's seconds between two monotonic times, and the longest step of a frame among them.
    double played(double from, double to) const;
    double longest_frame(double from, double to) const;
    // Waits until the game has played seconds since the monotonic time from; false after
    // timeout_ms (a run that draws no frames never plays them).
    bool wait(double from, double seconds, int timeout_ms = GAME_STATE_MS) const;
};

// A wave file read back as float samples (PCM 16 or float 32, plain or extensible). A file
// still being written (sizes not yet filled in) reads up to its last whole frame.
struct sound_track {
    int rate = 0, channels = 0;
    std::vector<float> samples;  // interleaved

    static sound_track read(const fs::path& path);
    double seconds() const { return rate && channels ? double(samples.size()) / channels / rate : 0.0; }
    // Root mean square over all channels between two times in seconds.
    double rms(double from, double to) const;
    // Zero crossings per second of the first channel between two times (a tone's frequency
    // is about half of it).
    double crossings_per_second(double from, double to) const;
    // The frequency of a tone between two times: the median over the 50 ms windows whose rms is
    // above level (so gaps of a starved mix do not count); 0 when none sounds. sounding gets
    // the number of those windows.
    double tone_frequency(double from, double to, double level, int* sounding = nullptr) const;
    // The first time from which a window of window_s seconds has an rms above level; -1 when none.
    double first_sound(double level, double window_s = 0.05, double from = 0.0) const;
};

// The game's window title as the program sets it.
inline const char* const GAME_TITLE = "Zanquore\xC2\xAE II";

// Starts zq2 of the folder in a window on server with the x11 driver; its sound goes to
// capture when given, else to the null device.
game_run start_game_in_window(const game_folder& folder, const x_server& server, const std::string& tag = "run",
                              const sound_capture* capture = nullptr, const std::vector<std::string>& extra_env = {},
                              const std::vector<std::string>& args = {});

template <typename Check>
bool game_window::wait_for(Check check, int timeout_ms, picture* last) const
{
    auto start = std::chrono::steady_clock::now();
    do {
        picture p = grab();
        if (!p.empty()) {
            bool met = check(p);
            *last = std::move(p);
            if (met)
                return true;
        }
    } while (wait_step(timeout_ms, start));
    return false;
}

template <typename Check, typename Same>
bool game_window::wait_settled(Check check, Same same, double clock_x, double clock_y, double clock_w,
                               double clock_h, int timeout_ms, picture* last) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    auto left = [&] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        return ms.count() > 0 ? static_cast<int>(ms.count()) : 0;
    };
    picture before;
    if (!wait_for(check, left(), &before)) {
        *last = std::move(before);
        return false;
    }
    for (;;) {
        picture after;
        const int w = before.width, h = before.height;
        if (!wait_for_change(before, int(clock_x * w), int(clock_y * h), int(clock_w * w), int(clock_h * h), 0.002, 2,
                             left(), &after)) {
            *last = std::move(after);
            return false;
        }
        if (check(after) && same(before, after)) {
            *last = std::move(after);
            return true;
        }
        if (!check(after) && !wait_for(check, left(), &after)) {
            *last = std::move(after);
            return false;
        }
        before = std::move(after);
    }
}

template <typename Check>
bool game_window::hold_key_until(const char* keysym, Check check, int timeout_ms, picture* last) const
{
    key(keysym, true);
    const bool met = wait_for(check, timeout_ms, last);
    key(keysym, false);
    return met;
}

}  // namespace e2e
