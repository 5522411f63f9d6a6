// Window, cursor and event translation on SDL2.
#include "platform/os/window.h"

#include "platform/os/screen_saver.h"

#include <SDL.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

static SDL_Window* Window;
static bool Video_started;
constexpr int VIDEO_START_TRIES = 10;
constexpr Uint32 VIDEO_START_RETRY_MS = 300;

// SDL catches SIGINT and SIGTERM only once video starts; one that came earlier would kill the
// program without its shutdown. Caught from the first moment, a signal waits here until the
// event queue can report it as a close.
static volatile sig_atomic_t Close_signal;
static volatile sig_atomic_t Close_signal_ends_now;
static bool Close_signals_caught;

// While a message box waits for its answer nothing reads the event queue: a close signal then
// ends the program at once, as the box's own answer would have.
static void on_close_signal(int)
{
    if (Close_signal_ends_now)
        _exit(1);
    Close_signal = 1;
}

// A signal already waiting when the box comes up would never be read either.
void os_close_signal_ends_now(bool on)
{
    Close_signal_ends_now = on ? 1 : 0;
    if (on && Close_signal)
        _exit(1);
}

void os_catch_close_signals()
{
    struct sigaction action = {};
    action.sa_handler = on_close_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    Close_signals_caught = true;
}

// Sanitizer builds keep Mesa's driver modules loaded for good: allocations made by a module
// that is later unloaded cannot be told from real leaks at exit.
static void pin_gl_modules()
{
#ifdef ZQ2_ASAN
    static const char* const modules[] = {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libGLX_mesa.so.0",
                                          "libEGL_mesa.so.0"};
    for (const char* name : modules)
        dlopen(name, RTLD_NOW | RTLD_NODELETE);
#endif
}

// A window system that has only just come up, or that resets as its last client leaves (as the
// graphics probe's connection does just before this one), refuses connections for a moment.
bool os_video_subsystem_start()
{
    int tries = 0;
    while (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (++tries < VIDEO_START_TRIES && !Close_signal) {
            SDL_Delay(VIDEO_START_RETRY_MS);
            continue;
        }
        const char* display = std::getenv("DISPLAY");
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        std::fprintf(stderr, "Video start failed: %s (display \"%s\", video driver %s, %d tries)\n", SDL_GetError(),
                     display ? display : "", driver ? driver : "any", tries);
        return false;
    }
    return true;
}

bool os_video_start(const char* wm_class)
{
    if (Video_started)
        return true;
    pin_gl_modules();
    // SDL reads the X11 class from its environment when video starts.
    if (wm_class && *wm_class)
        setenv("SDL_VIDEO_X11_WMCLASS", wm_class, 1);
    // The screen saver is switched by os_screensaver_*, not silently by SDL.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (Close_signals_caught)
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!os_video_subsystem_start())
        return false;
    Video_started = true;
    os_screensaver_video_started();
    return true;
}

bool os_video_started() { return Video_started; }

void os_platform_shutdown()
{
    os_window_destroy();
    os_screensaver_restore();
    Video_started = false;
    SDL_Quit();
}

bool os_window_create(const char* title, const char* wm_class, int width, int height)
{
    if (Window)
        return true;
    if (!os_video_start(wm_class))
        return false;
    // Framebuffer attributes only count when set before the window exists.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
    if (!Window) {
        std::fprintf(stderr, "Window creation failed: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

void os_window_destroy()
{
    if (Window)
        SDL_DestroyWindow(Window);
    Window = nullptr;
}

void* os_window_handle() { return Window; }

void os_window_set_title(const char* title)
{
    if (Window && title)
        SDL_SetWindowTitle(Window, title);
}

void os_window_set_size(int width, int height)
{
    if (!Window || width <= 0 || height <= 0)
        return;
    SDL_SetWindowSize(Window, width, height);
    SDL_SetWindowPosition(Window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

static int window_display()
{
    int index = Window ? SDL_GetWindowDisplayIndex(Window) : 0;
    return index < 0 ? 0 : index;
}

bool os_desktop_area(os_rect* out)
{
    SDL_Rect r;
    if (!Video_started || SDL_GetDisplayBounds(window_display(), &r) != 0)
        return false;
    *out = {r.x, r.y, r.w, r.h};
    return true;
}

bool os_desktop_work_area(os_rect* out)
{
    SDL_Rect r;
    if (!Video_started || SDL_GetDisplayUsableBounds(window_display(), &r) != 0)
        return os_desktop_area(out);
    *out = {r.x, r.y, r.w, r.h};
    return true;
}

void os_window_frame_extents(int* left, int* top, int* right, int* bottom)
{
    int l = 0, t = 0, r = 0, b = 0;
    if (Window && SDL_GetWindowBordersSize(Window, &t, &l, &b, &r) != 0)
        l = t = r = b = 0;
    *left = l;
    *top = t;
    *right = r;
    *bottom = b;
}

void os_window_set_framed(bool framed)
{
    if (Window)
        SDL_SetWindowBordered(Window, framed ? SDL_TRUE : SDL_FALSE);
}

void os_window_place(int frame_x, int frame_y, int width, int height)
{
    if (!Window || width <= 0 || height <= 0)
        return;
    SDL_SetWindowSize(Window, width, height);
    int left = 0, top = 0, right = 0, bottom = 0;
    os_window_frame_extents(&left, &top, &right, &bottom);
    // SDL places the client area; the frame sits left and above it.
    SDL_SetWindowPosition(Window, frame_x + left, frame_y + top);
    SDL_ShowWindow(Window);
}

void os_window_raise()
{
    if (Window)
        SDL_RaiseWindow(Window);
}

void os_window_minimize()
{
    if (Window)
        SDL_MinimizeWindow(Window);
}

void os_cursor_show(bool show)
{
    if (Video_started)
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void os_cursor_release_clip()
{
    if (Window)
        SDL_SetWindowGrab(Window, SDL_FALSE);
}

static int32_t virtual_key(SDL_Keycode sym)
{
    if (sym >= SDLK_a && sym <= SDLK_z)
        return 'A' + (sym - SDLK_a);
    if (sym >= SDLK_0 && sym <= SDLK_9)
        return '0' + (sym - SDLK_0);
    switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return OS_VK_RETURN;
    case SDLK_PAUSE: return OS_VK_PAUSE;
    case SDLK_ESCAPE: return OS_VK_ESCAPE;
    case SDLK_SPACE: return OS_VK_SPACE;
    case SDLK_F4: return OS_VK_F4;
    default: return 0;
    }
}

static os_event_kind window_event_kind(Uint8 event)
{
    switch (event) {
    case SDL_WINDOWEVENT_CLOSE: return OS_EVENT_CLOSE;
    case SDL_WINDOWEVENT_FOCUS_GAINED: return OS_EVENT_FOCUS_GAINED;
    case SDL_WINDOWEVENT_FOCUS_LOST: return OS_EVENT_FOCUS_LOST;
    case SDL_WINDOWEVENT_MINIMIZED: return OS_EVENT_MINIMIZED;
    case SDL_WINDOWEVENT_RESTORED: return OS_EVENT_RESTORED;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED: return OS_EVENT_DISPLAY_CHANGED;
    default: return OS_EVENT_OTHER;
    }
}

bool os_poll_event(os_event* out)
{
    if (!Video_started)
        return false;
    if (Close_signal) {
        Close_signal = 0;
        *out = {OS_EVENT_CLOSE, 0, false};
        return true;
    }
    SDL_Event e;
    if (!SDL_PollEvent(&e))
        return false;
    *out = {OS_EVENT_OTHER, 0, false};
    switch (e.type) {
    case SDL_QUIT:
        out->kind = OS_EVENT_CLOSE;
        break;
    case SDL_WINDOWEVENT:
        out->kind = window_event_kind(e.window.event);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        out->kind = e.type == SDL_KEYDOWN ? OS_EVENT_KEY_DOWN : OS_EVENT_KEY_UP;
        out->key = virtual_key(e.key.keysym.sym);
        out->alt = (e.key.keysym.mod & KMOD_ALT) != 0;
        break;
    case SDL_DISPLAYEVENT:
        out->kind = OS_EVENT_DISPLAY_CHANGED;
        break;
    default:
        break;
    }
    return true;
}

void os_push_close_event()
{
    if (!Video_started)
        return;
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}
