/*
 * Runs a game from outside, as a player would: it starts a private Xvfb server, finds the game's
 * window there, reads its pixels back and sends it key, button and pointer events through XTest.
 * The waits are polling loops that look once, then let wait_step sleep or end the wait. A window
 * borrows the server's X connection, so connect() has to succeed and find() has to name the window
 * before pictures or window coordinates mean anything. Frame times and sound come from files
 * instead, written while the game runs by a preloaded probe and by OpenAL Soft's wave driver, and
 * are measured here in seconds. start_game_in_window ties the parts together through the game's
 * environment.
 */
#include "outside.h"

#include "child_process.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <poll.h>
#include <set>
#include <sstream>

namespace e2e {

namespace {

Display* dpy(const x_server& server) { return static_cast<Display*>(server.display()); }

// An X error (a window that went away between listing and reading) must not end the test.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

bool window_pid(Display* d, Window w, pid_t* pid)
{
    // Asking only for an existing atom gives None while no client has named this property yet, and
    // then no window can carry it.
    Atom prop = XInternAtom(d, "_NET_WM_PID", True);
    if (prop == None)
        return false;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    bool ok = XGetWindowProperty(d, w, prop, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
                  Success &&
              data && count == 1 && format == 32;
    // Xlib hands back format 32 items as longs, eight bytes each on 64-bit Linux, so reading them
    // through a 32-bit pointer type would be wrong for arrays and on big-endian hosts.
    if (ok)
        *pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    // Xlib can return a buffer even when the type or count is not the one wanted, so it is freed
    // whether or not the read succeeded.
    if (data)
        XFree(data);
    return ok;
}

// The title as UTF-8: _NET_WM_NAME, else WM_NAME (UTF8_STRING under SDL, which XFetchName misses).
std::string window_title(Display* d, Window w)
{
    std::string title;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so 1024 allows a title of up to 4096 bytes.
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
        data && format == 8) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        return title;
    }
    // A property of another format still left a buffer behind, which goes before the older name is
    // tried.
    if (data)
        XFree(data);
    XTextProperty text{};
    if (XGetWMName(d, w, &text) && text.value) {
        title.assign(reinterpret_cast<char*>(text.value), text.nitems);
        XFree(text.value);
    }
    return title;
}

}  // namespace

// Starts Xvfb and waits for it to choose a free display number itself, so servers running side by
// side do not collide. Each early return leaves name_ empty, and connect() then returns false.
x_server::x_server(int width, int height, bool resets_when_idle)
{
    char pattern[] = "/tmp/zq2_xvfb_XXXXXX";
    int log_fd = mkstemp(pattern);
    if (log_fd < 0)
        return;
    log_path_ = pattern;
    int pipe_fd[2];
    if (pipe(pipe_fd) != 0) {
        close(log_fd);
        return;
    }
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::string fd_text = std::to_string(pipe_fd[1]);
    std::vector<std::string> words = {"Xvfb", "-displayfd", fd_text, "-screen", "0", screen, "-nolisten", "tcp"};
    if (!resets_when_idle)
        words.push_back("-noreset");
    // argv points into the strings of words, so words must not change from here until the child is
    // started.
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    child_setup setup;
    setup.stdout_fd = log_fd;
    setup.close_fd = pipe_fd[0];
    const pid_t pid = spawn_child("Xvfb", true, argv.data(), environ, setup);
    // With the parent's copy of the write end closed, a server that dies early shows up as a
    // hangup on the pipe; otherwise the loop below would wait out its full 30 seconds.
    close(pipe_fd[1]);
    close(log_fd);
    if (pid <= 0) {
        close(pipe_fd[0]);
        return;
    }
    pid_ = pid;
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd p{pipe_fd[0], POLLIN, 0};
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polling in steps of 100 ms lets the deadline be checked while nothing arrives. The digits
    // are taken one byte at a time up to the newline, so "99" and a newline give the name ":99";
    // end of file also ends the loop.
    while (std::chrono::steady_clock::now() < end && poll(&p, 1, 100) >= 0) {
        if (!(p.revents & (POLLIN | POLLHUP)))
            continue;
        char c;
        if (read(pipe_fd[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(pipe_fd[0]);
    if (number.empty())
        return;
    name_ = ":" + number;
    // A server that resets when its last client leaves gets no connection here, since an open one
    // would keep it from ever being idle; the caller then connects when it wants to.
    if (!resets_when_idle)
        connect();
}

// Can be called again: an open connection is kept, and a failed attempt may be repeated.
bool x_server::connect()
{
    if (!display_ && !name_.empty()) {
        // The handler holds for the whole process, not for one display, and replaces Xlib's
        // default, which ends the program on an error.
        XSetErrorHandler(ignore_x_error);
        display_ = XOpenDisplay(name_.c_str());
        // A tap whose release a busy runner sends late must stay one press, not start the
        // server's key repeat.
        if (display_) {
            XAutoRepeatOff(dpy(*this));
            XFlush(dpy(*this));
        }
    }
    return display_ != nullptr;
}

// The connection closes while the server still runs, because Xlib ends the whole process when it
// finds a connection broken. Waiting for the child then reaps it before its log is removed.
x_server::~x_server()
{
    if (display_)
        XCloseDisplay(dpy(*this));
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    if (!log_path_.empty())
        fs::remove(log_path_, ignored);
}

std::string x_server::log() const { return read_file(log_path_); }

// Pixels are 0xRRGGBB, stored row by row from the top. A place outside the picture reads as black,
// which differs() relies on when the other picture is smaller.
uint32_t picture::at(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    return pixels[static_cast<size_t>(y) * width + x];
}

// Averages each channel over the part of the area that lies inside the picture: x = -5 with w = 10
// covers columns 0 to 4.
picture::rgb picture::mean(int x, int y, int w, int h) const
{
    rgb sum;
    long count = 0;
    for (int j = std::max(y, 0); j < std::min(y + h, height); j++)
        for (int i = std::max(x, 0); i < std::min(x + w, width); i++) {
            uint32_t c = at(i, j);
            sum.r += (c >> 16) & 0xFF;
            sum.g += (c >> 8) & 0xFF;
            sum.b += c & 0xFF;
            count++;
        }
    // An area wholly outside the picture has no pixels, and dividing by their count must be
    // avoided.
    if (count) {
        sum.r /= count;
        sum.g /= count;
        sum.b /= count;
    }
    return sum;
}

// Counts exact values, so two shades one step apart in a single channel are two colours.
int picture::colours(int x, int y, int w, int h) const
{
    std::set<uint32_t> seen;
    for (int j = std::max(y, 0); j < std::min(y + h, height); j++)
        for (int i = std::max(x, 0); i < std::min(x + w, width); i++)
            seen.insert(at(i, j));
    return static_cast<int>(seen.size());
}

// The share of the area's pixels, from 0 to 1, in which at least one channel is off by more than
// tolerance. With a tolerance of 16, 100 against 116 is the same and 100 against 117 differs. The
// area is clipped to this picture, not to the other; with nothing left of it the answer is 0, no
// difference.
double picture::differs(const picture& other, int x, int y, int w, int h, int tolerance) const
{
    long count = 0, off = 0;
    for (int j = std::max(y, 0); j < std::min(y + h, height); j++)
        for (int i = std::max(x, 0); i < std::min(x + w, width); i++) {
            uint32_t a = at(i, j), b = other.at(i, j);
            bool differ = false;
            // The shifts 0, 8 and 16 pick blue, green and red. Each byte becomes an int before the
            // subtraction, which in unsigned arithmetic would wrap round below zero.
            for (int shift = 0; shift <= 16; shift += 8)
                differ = differ || std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance;
            off += differ;
            count++;
        }
    return count ? double(off) / double(count) : 0.0;
}

bool picture::save_ppm(const fs::path& path) const
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (uint32_t c : pixels) {
        // Writing the channels one by one gives the red, green, blue order of the format whatever
        // the host's byte order.
        char rgb[3] = {char((c >> 16) & 0xFF), char((c >> 8) & 0xFF), char(c & 0xFF)};
        out.write(rgb, 3);
    }
    return bool(out);
}

// Looks only at the direct children of the root window, where a top-level window sits as long as
// no window manager wraps it in a frame. It has to be viewable and match both process and title,
// which passes over other windows of the same game. Once id_ is set, later calls keep that window.
bool game_window::find(pid_t pid, const std::string& title, int timeout_ms)
{
    Display* d = dpy(server_);
    if (!d)
        return false;
    auto start = std::chrono::steady_clock::now();
    do {
        Window root_return, parent;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && !id_; i++) {
                XWindowAttributes attributes;
                pid_t owner = 0;
                if (XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state == IsViewable &&
                    window_pid(d, children[i], &owner) && owner == pid && window_title(d, children[i]) == title)
                    id_ = children[i];
            }
            if (children)
                XFree(children);
        }
        if (id_)
            return true;
    } while (wait_step(timeout_ms, start));
    return false;
}

// Returns false once the time is used up, else sleeps and returns true. With a timeout of 15000
// the caller looks about every 30 ms for the first ten seconds and every 100 ms after that. Loops
// call it after their first look, so even a timeout of 0 gets one.
bool game_window::wait_step(int timeout_ms, std::chrono::steady_clock::time_point start) const
{
    const auto waited = std::chrono::steady_clock::now() - start;
    if (waited >= std::chrono::milliseconds(timeout_ms))
        return false;
    // A long wait is for a slow state (a death, a bot's kill), not a moment: reading the window
    // back less often leaves the game the cores a busy machine has to spare.
    std::this_thread::sleep_for(std::chrono::milliseconds(waited < std::chrono::seconds(10) ? 30 : 100));
    return true;
}

// The share of changed pixels must be above fraction, not equal to it, so a fraction of 0 asks for
// at least one changed pixel. A failed grab compares as unchanged and the wait goes on.
bool game_window::wait_for_change(const picture& reference, int x, int y, int w, int h, double fraction,
                                  int tolerance, int timeout_ms, picture* last) const
{
    return wait_for([&](const picture& p) { return p.differs(reference, x, y, w, h, tolerance) > fraction; },
                    timeout_ms, last);
}

// Each picture is compared with the one just before it, so a drift too slow to pass fraction
// between two looks counts as still. Any larger change starts the still_ms count again. last must
// not be null; on a timeout it gets the latest picture that could be read, or an empty one.
bool game_window::wait_until_still(int timeout_ms, picture* last, int still_ms, double fraction, int tolerance) const
{
    auto start = std::chrono::steady_clock::now();
    auto still_since = start;
    picture previous;
    do {
        picture p = grab();
        // In a do loop, continue goes on to the condition, so a failed grab still sleeps and still
        // counts toward the timeout.
        if (p.empty())
            continue;
        const auto now = std::chrono::steady_clock::now();
        // The sizes are compared first, since differs() would read the missing part of a smaller
        // picture as black.
        if (previous.empty() || p.width != previous.width || p.height != previous.height ||
            p.differs(previous, 0, 0, p.width, p.height, tolerance) > fraction)
            still_since = now;
        else if (now - still_since >= std::chrono::milliseconds(still_ms)) {
            *last = std::move(p);
            return true;
        }
        previous = std::move(p);
    } while (wait_step(timeout_ms, start));
    *last = std::move(previous);
    return false;
}

// 0 stands for a window not found yet or already gone.
int game_window::width() const
{
    XWindowAttributes a;
    return id_ && XGetWindowAttributes(dpy(server_), id_, &a) ? a.width : 0;
}

int game_window::height() const
{
    XWindowAttributes a;
    return id_ && XGetWindowAttributes(dpy(server_), id_, &a) ? a.height : 0;
}

// Returns an empty picture when there is no window, it has gone or it is not viewable; an X server
// refuses to read the image of an unmapped window. Callers that poll simply try again.
picture game_window::grab() const
{
    picture p;
    Display* d = dpy(server_);
    XWindowAttributes a;
    if (!id_ || !XGetWindowAttributes(d, id_, &a) || a.map_state != IsViewable)
        return p;
    // The window can still vanish after the check above; the error handler swallows that error and
    // the call returns null.
    XImage* image = XGetImage(d, id_, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image)
        return p;
    p.width = a.width;
    p.height = a.height;
    p.pixels.resize(static_cast<size_t>(a.width) * a.height);
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++) {
            unsigned long v = XGetPixel(image, x, y);
            // A 24-bit TrueColor visual: the masks say where each channel sits.
            auto channel = [v](unsigned long mask) {
                if (!mask)
                    return 0u;
                // Counts the zero bits below the mask: for 0xFF00 the shift is 8, and a pixel of
                // 0x123456 gives 0x34.
                int shift = 0;
                while (!((mask >> shift) & 1))
                    shift++;
                return static_cast<unsigned>((v & mask) >> shift) & 0xFFu;
            };
            p.pixels[static_cast<size_t>(y) * a.width + x] =
                (channel(image->red_mask) << 16) | (channel(image->green_mask) << 8) | channel(image->blue_mask);
        }
    // Frees the pixel data along with the image structure.
    XDestroyImage(image);
    return p;
}

// Each press and release in the list, in order, sent as one batch.
static void send_keys(const x_server& server, const char* keysym, std::initializer_list<bool> downs)
{
    Display* d = dpy(server);
    // A keysym names a key, not a character typed: "W" presses the same key as "w", without Shift.
    // A name unknown to X or absent from the keyboard map gives code 0, and nothing is sent.
    KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym));
    if (!code)
        return;
    for (bool down : downs)
        XTestFakeKeyEvent(d, code, down, CurrentTime);
    // Waits until the server has processed the events; the game may still have to read them, so
    // callers wait for the effect on screen.
    XSync(d, False);
}

// A key pressed with true stays down until a second call with false.
void game_window::key(const char* keysym, bool down) const { send_keys(server_, keysym, {down}); }

// Press and release leave in one batch: a runner held up between them would hold the key past
// the game's own repeat delay and the tap would count twice. The game counts a press let go
// before its next poll once.
void game_window::tap(const char* keysym) const { send_keys(server_, keysym, {true, false}); }

// Takes window coordinates, so find() must have succeeded first.
void game_window::pointer(int x, int y) const
{
    Display* d = dpy(server_);
    Window child;
    int root_x = 0, root_y = 0;
    // XTest places the pointer on the whole screen, so the window's own offset has to be added.
    XTranslateCoordinates(d, id_, DefaultRootWindow(d), x, y, &root_x, &root_y, &child);
    XTestFakeMotionEvent(d, DefaultScreen(d), root_x, root_y, CurrentTime);
    XSync(d, False);
}

// Moves from wherever the pointer is now, so it needs no window position.
void game_window::pointer_by(int dx, int dy) const
{
    Display* d = dpy(server_);
    XTestFakeRelativeMotionEvent(d, dx, dy, CurrentTime);
    XSync(d, False);
}

// The event happens at the pointer's current place, and a press lasts until the matching release
// is sent.
void game_window::button(int number, bool down) const
{
    Display* d = dpy(server_);
    XTestFakeButtonEvent(d, static_cast<unsigned>(number), down, CurrentTime);
    XSync(d, False);
}

// The temporary stream closes at the end of its statement, so the configuration is complete on
// disk before a game can be started with it. Different tags keep captures in one folder apart.
sound_capture::sound_capture(const game_folder& folder, const std::string& tag)
    : conf(folder.root / (tag + ".conf")), file(folder.root / (tag + ".wav"))
{
    std::ofstream(conf) << "[general]\ndrivers = wave\n\n[wave]\nfile = " << file.string() << "\n";
}

std::vector<std::string> sound_capture::settings() const
{
    return {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + conf.string()};
}

std::vector<std::string> game_clock::settings() const
{
    // The sanitized game checks that its runtime comes first among the loaded libraries; the
    // probe, preloaded, would come before it.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Options already set are kept and the new one is joined on with a colon: "detect_leaks=0"
    // becomes "detect_leaks=0:verify_asan_link_order=0".
    const std::string options = (asan && *asan ? std::string(asan) + ":" : std::string()) + "verify_asan_link_order=0";
    return {std::string("LD_PRELOAD=") + ZQ2_FRAME_PROBE_LIBRARY, "ZQ2_FRAME_PROBE_OUT=" + file.string(),
            "ASAN_OPTIONS=" + options};
}

// The range given to played() and longest_frame() is compared directly with the probe's stamps, so
// it has to be read from this clock and not from wall time.
double game_clock::now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Reads the whole file afresh on each call, so a running game's newest frames are included.
// Nanoseconds become seconds: 2500000000 is 2.5.
std::vector<double> game_clock::swaps() const
{
    std::vector<double> out;
    std::istringstream lines(read_file(file));
    long long ns = 0;
    while (lines >> ns)
        out.push_back(double(ns) * 1e-9);
    return out;
}

namespace {

// Calls step(the game's seconds in it, the frame's whole step) for the part of each frame
// interval between from and to; a frame the game stepped by its cap is shared out by wall time.
template <typename Step>
void each_frame(const std::vector<double>& swaps, double from, double to, Step step)
{
    // A frame lies between two stamps, so fewer than two give no calls at all.
    for (size_t i = 1; i < swaps.size(); ++i) {
        const double a = std::max(swaps[i - 1], from), b = std::min(swaps[i], to);
        const double interval = swaps[i] - swaps[i - 1];
        // Skips frames outside the range, and stamps that do not advance, which would otherwise
        // divide by zero below.
        if (b <= a || interval <= 0)
            continue;
        // Were the cap 0.1 s, a frame of 0.4 s with half of it in the range would count as 0.1 *
        // 0.2 / 0.4 = 0.05 s, while its whole step would be 0.1 s.
        step(std::min(interval, game_clock::FRAME_STEP_MAX) * (b - a) / interval,
             std::min(interval, game_clock::FRAME_STEP_MAX));
    }
}

}  // namespace

// Time since the last swap is not counted yet, because a frame's interval ends only with the next
// swap.
double game_clock::played(double from, double to) const
{
    double sum = 0;
    each_frame(swaps(), from, to, [&](double part, double) { sum += part; });
    return sum;
}

// A frame only partly in the range counts with its whole step, but never with more than
// FRAME_STEP_MAX, so a long stall shows as the cap.
double game_clock::longest_frame(double from, double to) const
{
    double longest = 0;
    each_frame(swaps(), from, to, [&](double, double frame) { longest = std::max(longest, frame); });
    return longest;
}

// Waits for game time, not wall time: where frames exceed the cap, the same number of seconds
// takes longer to pass. Returns false if timeout_ms of wall time runs out first.
bool game_clock::wait(double from, double seconds, int timeout_ms) const
{
    return wait_until([&] { return played(from, now()) >= seconds; }, timeout_ms);
}

// Walks the chunks of a wave file and turns its samples into floats, nominally from -1 to 1, with
// channels interleaved. The format chunk has to come before the data. A file that is missing, cut
// short before its data or of another format gives a track without samples.
sound_track sound_track::read(const fs::path& path)
{
    sound_track t;
    std::string bytes = read_file(path);
    // Wave files are little-endian. Reads past the end give 0, so a header still being written
    // cannot cause an access outside the buffer.
    auto u16 = [&](size_t at) { return at + 2 <= bytes.size() ? uint32_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8) : 0u; };
    auto u32 = [&](size_t at) { return at + 4 <= bytes.size() ? u16(at) | u16(at + 2) << 16 : 0u; };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return t;
    int format = 0, bits = 0;
    // The first chunk follows the 12 bytes of "RIFF", the file size and "WAVE".
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        std::string id = bytes.substr(at, 4);
        size_t size = u32(at + 4);
        size_t body = at + 8;
        if (id == "fmt ") {
            format = int(u16(body));
            t.channels = int(u16(body + 2));
            t.rate = int(u32(body + 4));
            bits = int(u16(body + 14));
            if (format == 0xFFFE)  // extensible: the sub-format's first word is the real tag
                format = int(u16(body + 24));
        } else if (id == "data") {
            // Sizes are written when the device closes; until then the data runs to the end.
            size_t end = size == 0 || size == 0xFFFFFFFFu || body + size > bytes.size() ? bytes.size() : body + size;
            int width = bits / 8;
            // Format 1 is integer PCM and 3 is floating point. Channels still at 0 mean that no
            // format chunk came first, and would divide by zero below.
            if (t.channels <= 0 || (width != 2 && width != 4) || (format != 1 && format != 3))
                return sound_track{};
            size_t frame = size_t(width) * t.channels;
            // The division drops an unfinished last frame: 4099 bytes of 16-bit stereo, four bytes
            // a frame, give 1024 frames and 2048 samples.
            size_t count = (end - body) / frame * t.channels;
            t.samples.resize(count);
            for (size_t i = 0; i < count; i++) {
                const char* s = bytes.data() + body + i * width;
                if (format == 3 && width == 4)
                    std::memcpy(&t.samples[i], s, 4);
                else if (format == 1 && width == 2)
                    t.samples[i] = float(int16_t(u16(body + i * 2))) / 32768.0f;
                else {
                    // Copied out because the data chunk need not be aligned for a 32-bit read;
                    // dividing by 2^31 brings the full range to -1 up to 1.
                    int32_t v;
                    std::memcpy(&v, s, 4);
                    t.samples[i] = float(double(v) / 2147483648.0);
                }
            }
            return t;
        }
        // Chunks are padded to an even length, a byte their size leaves out: a size of 5 moves on
        // by 8 + 5 + 1 = 14.
        at = body + size + (size & 1);
    }
    return sound_track{};
}

// The root mean square over all channels together; a sine with a peak of 0.5 gives about 0.354.
// Times outside the track are pulled to its ends, and an empty range gives 0.
double sound_track::rms(double from, double to) const
{
    if (!rate || !channels)
        return 0.0;
    size_t frames = samples.size() / channels;
    size_t a = size_t(std::clamp(from, 0.0, seconds()) * rate), b = size_t(std::clamp(to, 0.0, seconds()) * rate);
    b = std::min(b, frames);
    if (b <= a)
        return 0.0;
    double sum = 0.0;
    for (size_t i = a * channels; i < b * channels; i++)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double((b - a) * channels));
}

// Counts sign changes in the first channel only, with zero taken as positive. A pure tone crosses
// twice a cycle, so 440 Hz gives about 880.
double sound_track::crossings_per_second(double from, double to) const
{
    if (!rate || !channels)
        return 0.0;
    size_t frames = samples.size() / channels;
    size_t a = size_t(std::max(from, 0.0) * rate), b = std::min(size_t(std::max(to, 0.0) * rate), frames);
    if (b <= a + 1)
        return 0.0;
    int crossings = 0;
    for (size_t i = a + 1; i < b; i++)
        crossings += (samples[(i - 1) * channels] < 0.0f) != (samples[i * channels] < 0.0f);
    return crossings / (double(b - a) / rate);
}

// The median over windows of 50 ms louder than level, so a few noisy windows do not shift the
// result. One crossing in 0.05 s is worth 10 Hz, which is the step of the answer: 44 crossings
// make 880 a second, or 440 Hz. With no loud window it returns 0.
double sound_track::tone_frequency(double from, double to, double level, int* sounding) const
{
    std::vector<double> found;
    for (double t = from; t + 0.05 <= std::min(to, seconds()); t += 0.05)
        if (rms(t, t + 0.05) > level)
            found.push_back(crossings_per_second(t, t + 0.05) / 2.0);
    // Set before the empty case returns, so the caller gets 0 there too.
    if (sounding)
        *sounding = static_cast<int>(found.size());
    if (found.empty())
        return 0.0;
    // Only the middle element has to be in its sorted place; with an even count this is the upper
    // of the two middle ones.
    std::nth_element(found.begin(), found.begin() + found.size() / 2, found.end());
    return found[found.size() / 2];
}

// Windows overlap by half, so a short sound split by one window's edge falls well inside the next.
// The result is the start of the loud window, which can lie a little before the sound itself, or
// -1 when none is loud enough. window_s must be above 0 for the search to advance.
double sound_track::first_sound(double level, double window_s, double from) const
{
    for (double t = from; t + window_s <= seconds(); t += window_s / 2)
        if (rms(t, t + window_s) > level)
            return t;
    return -1.0;
}

// SDL's x11 driver and DISPLAY put the game on the given server. Without a capture OpenAL Soft's
// null driver takes the sound, so no sound device is needed. A capture must outlive this call
// only, as its settings are copied.
game_run start_game_in_window(const game_folder& folder, const x_server& server, const std::string& tag,
                              const sound_capture* capture, const std::vector<std::string>& extra_env,
                              const std::vector<std::string>& args)
{
    std::vector<std::string> settings = {"SDL_VIDEODRIVER=x11", "DISPLAY=" + server.name(), "WAYLAND_DISPLAY=",
                                         "XAUTHORITY="};
    if (capture) {
        auto sound = capture->settings();
        settings.insert(settings.end(), sound.begin(), sound.end());
    } else {
        settings.push_back("ALSOFT_DRIVERS=null");
        settings.push_back("ALSOFT_CONF=");
    }
    settings.insert(settings.end(), extra_env.begin(), extra_env.end());
    return spawn_game(folder, tag, settings, args);
}

}  // namespace e2e
