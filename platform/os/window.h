// Floor platform/ (system libraries only): our layer of the platform interfaces; asks nothing above.
// The one application window on SDL2 and its event queue. The window is made with
// SDL_WINDOW_OPENGL because the Direct3D layer creates its OpenGL context on it; the GL
// framebuffer attributes are therefore fixed here, before creation. Events are read with
// SDL_PollEvent, so event watches of other modules (input) see every event first.
#pragma once

#include <cstdint>

// Catches SIGINT and SIGTERM for good (the program's first call): each becomes a close
// event, reported once the video is up.
void os_catch_close_signals();
// While on, a caught close signal ends the program at once (exit status 1).
void os_close_signal_ends_now(bool on);
// Brings SDL's video up once (the window class becomes the X11 WM class). False on failure.
bool os_video_start(const char* wm_class);
// SDL's video subsystem, tried again for a few seconds while the window system refuses; on
// failure stderr names the display and the video driver tried.
bool os_video_subsystem_start();
bool os_video_started();
// Ends SDL altogether; the last call of the program.
void os_platform_shutdown();

// Borderless, centred on the primary display, shown. False when SDL cannot make it.
bool os_window_create(const char* title, const char* wm_class, int width, int height);
void os_window_destroy();
// The SDL_Window*, or nullptr before creation and after destruction.
void* os_window_handle();
void os_window_set_title(const char* title);
// New client size, kept centred on the display.
void os_window_set_size(int width, int height);

struct os_rect {
    int x, y, width, height;
};
// The window's display: its whole area and its work area (without panels and docks).
bool os_desktop_area(os_rect* out);
bool os_desktop_work_area(os_rect* out);
// Framed: a title bar and border by the window manager; plain: none.
void os_window_set_framed(bool framed);
// What the frame adds on each side: 0 for a plain window, and until the window manager tells.
void os_window_frame_extents(int* left, int* top, int* right, int* bottom);
// The client size, with the frame's top-left corner at (frame_x, frame_y); shown.
void os_window_place(int frame_x, int frame_y, int width, int height);
void os_window_raise();
void os_window_minimize();
void os_cursor_show(bool show);
void os_cursor_release_clip();

enum os_event_kind {
    OS_EVENT_NONE,
    OS_EVENT_CLOSE,          // window close, or SIGINT / SIGTERM
    OS_EVENT_FOCUS_GAINED,
    OS_EVENT_FOCUS_LOST,
    OS_EVENT_MINIMIZED,
    OS_EVENT_RESTORED,
    OS_EVENT_KEY_DOWN,
    OS_EVENT_KEY_UP,
    OS_EVENT_DISPLAY_CHANGED,
    OS_EVENT_OTHER,
};

// Virtual-key codes of the keys the shell tells apart.
constexpr int32_t OS_VK_RETURN = 0x0D;
constexpr int32_t OS_VK_PAUSE = 0x13;
constexpr int32_t OS_VK_ESCAPE = 0x1B;
constexpr int32_t OS_VK_SPACE = 0x20;
constexpr int32_t OS_VK_F4 = 0x73;

struct os_event {
    os_event_kind kind;
    int32_t key;     // virtual-key code for key events (letters 'A'-'Z', digits '0'-'9'), else 0
    bool alt;        // Alt was held: the system-key form of a key event
};

// Takes the next event (pumping the queue first); false when the queue is empty.
bool os_poll_event(os_event* out);
// Puts a close request on the queue as the window manager would (tests, and a quit menu).
void os_push_close_event();
