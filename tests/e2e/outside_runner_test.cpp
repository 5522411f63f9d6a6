// The outside runner itself, on a window of its own on a private server: found by title and
// process, read back pixel for pixel, and XTest keys, pointer moves and buttons arrive as a
// program would receive them. The game's own tests stand on these.
#include "outside.h"

#include <gtest/gtest.h>

// After gtest: X's None and Bool macros would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Opens its own connection to the server, apart from the one the runner uses, so input reaches it
// through the server. If the connection fails, display and gc stay null and the destructor does
// nothing; paint() and next() need a non-null display.
struct own_window {
    Display* display = nullptr;
    Window id = 0;
    GC gc = nullptr;

    explicit own_window(const e2e::x_server& server)
    {
        display = XOpenDisplay(server.name().c_str());
        if (!display)
            return;
        id = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 20, 64, 48, 0, 0, 0x000000);
        XSelectInput(display, id, KeyPressMask | KeyReleaseMask | PointerMotionMask | ButtonPressMask | ExposureMask);
        const char title[] = "runner \xC2\xAE test";
        XChangeProperty(display, id, XInternAtom(display, "_NET_WM_NAME", False),
                        XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title), sizeof title - 1);
        // Xlib takes format 32 property data as an array of long, even where long is 64 bits wide,
        // so an int or pid_t here would be misread.
        long pid = getpid();
        XChangeProperty(display, id, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&pid), 1);
        XMapWindow(display, id);
        // Key events go to the focus window. The map request must come first, since X refuses
        // focus to a window that is not viewable.
        XSetInputFocus(display, id, RevertToParent, CurrentTime);
        gc = XCreateGC(display, id, 0, nullptr);
        // Waits until the server has handled every request above, so another connection can
        // already find the window.
        XSync(display, False);
    }
    ~own_window()
    {
        if (gc)
            XFreeGC(display, gc);
        if (display)
            XCloseDisplay(display);
    }
    void paint()
    {
        XSetForeground(display, gc, 0x204080);
        XFillRectangle(display, id, gc, 0, 0, 64, 48);
        XSetForeground(display, gc, 0xF0C020);
        XFillRectangle(display, id, gc, 32, 24, 32, 24);
        XSync(display, False);
    }
    // The next event of a type within a second.
    bool next(int type, XEvent* out)
    {
        for (int i = 0; i < 100; i++) {
            // Events of other types are dropped on the way, so a test must ask for events in the
            // order they arrive.
            while (XPending(display)) {
                XNextEvent(display, out);
                if (out->type == type)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST(OutsideRunnerTest, FindsReadsAndDrivesAWindow)
{
    e2e::x_server server(320, 240);
    ASSERT_TRUE(server.ok()) << server.log();
    own_window mine(server);
    ASSERT_NE(mine.display, nullptr);

    e2e::game_window window(server);
    // The process id matches and only the title differs, so a search by process id alone would
    // fail here.
    EXPECT_FALSE(window.find(getpid(), "another title", 200));
    ASSERT_TRUE(window.find(getpid(), "runner \xC2\xAE test", e2e::GAME_STATE_MS));
    EXPECT_EQ(window.width(), 64);
    EXPECT_EQ(window.height(), 48);

    mine.paint();
    e2e::picture p;
    // The probed pixel lies in the rectangle painted last, so once it shows, the background fill
    // is there too.
    ASSERT_TRUE(
        window.wait_for([](const e2e::picture& q) { return q.at(40, 30) == 0xF0C020u; }, e2e::GAME_STATE_MS, &p));
    EXPECT_EQ(p.at(5, 5), 0x204080u);
    EXPECT_EQ(p.colours(0, 0, 64, 48), 2);
    e2e::picture::rgb quarter = p.mean(32, 24, 32, 24);
    EXPECT_EQ(quarter.r, 0xF0);

    XEvent e;
    // The window sits at 10, 20 on the screen, so this is screen position 17, 29, while the event
    // reports 7, 9 again.
    window.pointer(7, 9);
    ASSERT_TRUE(mine.next(MotionNotify, &e));
    EXPECT_EQ(e.xmotion.x, 7);
    EXPECT_EQ(e.xmotion.y, 9);
    window.tap("space");
    ASSERT_TRUE(mine.next(KeyPress, &e));
    EXPECT_EQ(XLookupKeysym(&e.xkey, 0), static_cast<KeySym>(XK_space));
    ASSERT_TRUE(mine.next(KeyRelease, &e));
    window.button(1, true);
    window.button(1, false);
    ASSERT_TRUE(mine.next(ButtonPress, &e));
    EXPECT_EQ(e.xbutton.button, 1u);
}

TEST(OutsideRunnerTest, ReadsAWaveFileBeingWritten)
{
    e2e::game_folder folder("wave", false);
    ASSERT_FALSE(folder.root.empty());
    // One second of 16-bit stereo: silence, then a 100 Hz square wave; sizes still unwritten.
    std::string bytes = "RIFF";
    // Appends the low n bytes of v, lowest first, as RIFF wants: 8000 (0x1F40) in 4 bytes becomes
    // 40 1F 00 00.
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; i++)
            bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(0, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(8000, 4);
    put(8000 * 4, 4);
    put(4, 2);
    put(16, 2);
    bytes += "data";
    put(0, 4);
    for (int i = 0; i < 8000; i++) {
        // The sign flips every 40 frames, so a period is 80 frames, which at 8000 frames a second
        // is 100 Hz.
        int16_t v = i < 4000 ? 0 : ((i / 40) % 2 ? 16000 : -16000);
        put(static_cast<uint16_t>(v), 2);
        put(static_cast<uint16_t>(v), 2);
    }
    // Leaves 7999 whole frames, or 0.999875 s, within the tolerance below.
    bytes.pop_back();  // a frame cut short at the end
    // The temporary stream closes at the end of this statement, so the data is flushed before the
    // read.
    std::ofstream(folder.root / "mix.wav", std::ios::binary) << bytes;

    e2e::sound_track t = e2e::sound_track::read(folder.root / "mix.wav");
    ASSERT_EQ(t.rate, 8000);
    ASSERT_EQ(t.channels, 2);
    EXPECT_NEAR(t.seconds(), 1.0, 0.001);
    EXPECT_EQ(t.rms(0.0, 0.5), 0.0);
    EXPECT_NEAR(t.rms(0.5, 1.0), 16000.0 / 32768.0, 0.01);
    // A 50 ms window passes 0.1 once about 2.1 ms of it holds the tone (0.488 * sqrt(2.1 / 50) is
    // 0.1), so the earliest starts near 0.452, before the tone itself.
    EXPECT_NEAR(t.first_sound(0.1), 0.475, 0.03);
    // A tone crosses zero twice a period, hence 200 for 100 Hz.
    EXPECT_NEAR(t.crossings_per_second(0.5, 1.0), 200.0, 4.0);
}

}  // namespace
