// Window procedure and message pumps over the platform window's events.
#include "core/os_shell.h"

#include "core/game_state.h"
#include "core/random.h"
#include "core/timer.h"
#include "platform/os/clock.h"
#include "platform/os/instance_lock.h"
#include "platform/os/screen_saver.h"
#include "platform/os/window.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <pthread.h>

uint8_t Close_requested;
uint8_t App_active;
uint8_t Os_pause_pressed;
uint8_t Os_enter_pressed;
uint8_t Os_escape_pressed;
os_activation_calls Os_activation_calls;

static char App_name[256];
static char App_title[128];
static bool App_started;
static bool Quit_posted;
static std::mutex Active_lock;
static os_message_hook Hooks[OS_MAX_MESSAGE_HOOKS];
static int Hook_count;
static int Version_code;
static bool Version_known;
static int Forced_version;

static void copy_text(char* out, size_t size, const char* text)
{
    std::snprintf(out, size, "%s", text ? text : "");
}

void os_app_start(const char* name, const char* title)
{
    copy_text(App_name, sizeof App_name, name);
    copy_text(App_title, sizeof App_title, title);
    // Only a start-up race gets here with a first copy running; there is no portable way
    // to raise its window, so the second copy just ends.
    int lock = os_lock_create(App_name);
    if (lock < 0) {
        os_screensaver_restore();   // every way out puts the screen saver back
        std::exit(1);
    }
    os_lock_close(lock);
    os_create_window();
    App_started = true;
}

static void activate(bool active)
{
    bool changed;
    {
        std::lock_guard<std::mutex> hold(Active_lock);
        changed = (App_active != 0) != active;
        App_active = active ? 1 : 0;
    }
    const os_activation_calls& calls = Os_activation_calls;
    if (calls.mouse_acquire)
        calls.mouse_acquire(active);
    os_show_cursor(!active);
    if (calls.restore_gamma)
        calls.restore_gamma(active);
    if (!changed)
        return;
    // Thread priority stays as it is: raising it needs privileges here.
    const bool frozen_by_us = gamestate_current() == GS_IN_GAME && !(calls.game_paused && calls.game_paused());
    if (active) {
        if (calls.sound_reacquire)
            calls.sound_reacquire();
        timer_query_counter();
        if (frozen_by_us)
            timestamp_thaw();
    } else {
        if (calls.sound_release)
            calls.sound_release();
        if (frozen_by_us)
            timestamp_freeze();
    }
}

bool os_create_window()
{
    if (!os_window_create(App_title, App_name, 32, 32))
        return false;
    os_show_cursor(false);
    os_cursor_release_clip();
    os_window_raise();
    // No focus event may ever come (no window manager, offscreen), and Windows activates
    // a raised window at once: so the window starts active.
    os_window_proc(os_window_handle(), OS_WM_ACTIVATEAPP, 1, 0);
    return true;
}

intptr_t os_window_proc(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    (void)window;
    for (int i = 0; i < Hook_count; i++)
        Hooks[i](message, wparam, lparam);
    switch (message) {
    case OS_WM_DESTROY:
        Quit_posted = true;
        return 0;
    case OS_WM_ACTIVATE: {
        uint32_t state = wparam & 0xFFFF;
        activate(state == OS_WA_ACTIVE || state == OS_WA_CLICKACTIVE);
        return 0;
    }
    case OS_WM_ACTIVATEAPP:
        activate(wparam != 0);
        return 0;
    case OS_WM_CLOSE:
        Close_requested = 1;
        return 0;
    case OS_WM_KEYDOWN:
        if (wparam == static_cast<uintptr_t>(OS_VK_PAUSE))
            Os_pause_pressed = 1;
        else if (wparam == static_cast<uintptr_t>(OS_VK_RETURN))
            Os_enter_pressed = 1;
        else if (wparam == static_cast<uintptr_t>(OS_VK_ESCAPE))
            Os_escape_pressed = 1;
        return 0;
    case OS_WM_SYSKEYDOWN:
    case OS_WM_SYSKEYUP:
    case OS_WM_DISPLAYCHANGE:
    case OS_WM_TIMER:
    case OS_WM_PALETTEISCHANGING:
    case OS_WM_PALETTECHANGED:
    case OS_WM_HOTKEY:
        return 0;
    case OS_WM_SYSCOMMAND:
        // The screen saver, monitor power-off and the key menu are swallowed (the screen
        // saver is already switched off); the default handling of the rest does nothing here.
        return 0;
    case OS_WM_POWERBROADCAST:
        // A suspend query is refused; there is no one to tell without a session inhibitor.
        return wparam == 0 ? OS_BROADCAST_QUERY_DENY : 0;
    case OS_WM_QUERYNEWPALETTE:
    case OS_WM_QUERY_CANCEL_AUTOPLAY:
        return 1;
    default:
        return 0;
    }
}

// One platform event as the message the window procedure would have received.
static bool translate(const os_event& e, uint32_t* message, uintptr_t* wparam)
{
    *wparam = 0;
    switch (e.kind) {
    case OS_EVENT_CLOSE: *message = OS_WM_CLOSE; return true;
    case OS_EVENT_FOCUS_GAINED: *message = OS_WM_ACTIVATEAPP; *wparam = 1; return true;
    case OS_EVENT_FOCUS_LOST: *message = OS_WM_ACTIVATEAPP; return true;
    case OS_EVENT_MINIMIZED: *message = OS_WM_ACTIVATE; *wparam = OS_WA_INACTIVE | (1u << 16); return true;
    case OS_EVENT_RESTORED: *message = OS_WM_ACTIVATE; *wparam = OS_WA_ACTIVE; return true;
    case OS_EVENT_KEY_DOWN:
        *message = e.alt ? OS_WM_SYSKEYDOWN : OS_WM_KEYDOWN;
        *wparam = static_cast<uintptr_t>(e.key);
        return true;
    case OS_EVENT_KEY_UP:
        *message = e.alt ? OS_WM_SYSKEYUP : OS_WM_KEYUP;
        *wparam = static_cast<uintptr_t>(e.key);
        return true;
    case OS_EVENT_DISPLAY_CHANGED: *message = OS_WM_DISPLAYCHANGE; return true;
    default: return false;
    }
}

int os_dispatch_messages()
{
    os_event e;
    while (os_poll_event(&e)) {
        uint32_t message;
        uintptr_t wparam;
        if (translate(e, &message, &wparam))
            os_window_proc(os_window_handle(), message, wparam, 0);
    }
    return 0;
}

void os_pump_messages() { os_dispatch_messages(); }

void os_sleep(int ms)
{
    os_sleep_ms(ms > 0 ? static_cast<uint32_t>(ms) : 0u);
    os_pump_messages();
}

bool os_wait_flag(flag_word* flag, int timeout_ms, bool wanted)
{
    if (!flag)
        return false;
    uint32_t start = os_time_ms();
    for (;;) {
        if (flag_is_set(flag) == wanted)
            return true;
        if (timeout_ms > 0 && os_time_ms() - start >= static_cast<uint32_t>(timeout_ms))
            return false;
        os_sleep(0);
    }
}

bool os_app_active()
{
    std::lock_guard<std::mutex> hold(Active_lock);
    return App_active != 0;
}

void* os_get_window() { return os_window_handle(); }

void os_set_window_title(const char* text)
{
    copy_text(App_title, sizeof App_title, text);
    os_window_set_title(App_title);
}

int os_add_message_hook(os_message_hook hook)
{
    if (hook && Hook_count < OS_MAX_MESSAGE_HOOKS)
        Hooks[Hook_count++] = hook;
    return Hook_count;
}

void os_clear_key_flags()
{
    Os_enter_pressed = 0;
    Os_escape_pressed = 0;
}

// Linux takes the paths of the later NT family.
int os_get_version()
{
    if (Forced_version)
        return Forced_version;
    if (!Version_known) {
        Version_code = OS_VERSION_LATER_NT;
        Version_known = true;
    }
    return Version_code;
}

void os_force_version(int code) { Forced_version = code; }

void os_show_cursor(bool show) { os_cursor_show(show); }

struct thread_start {
    os_thread_entry entry;
    void* argument;
};

static void* thread_main(void* p)
{
    thread_start start = *static_cast<thread_start*>(p);
    delete static_cast<thread_start*>(p);
    start.entry(start.argument);
    return nullptr;
}

bool os_start_thread(os_thread_entry entry, void* argument)
{
    if (!entry)
        return false;
    auto* start = new thread_start{entry, argument};
    pthread_t thread;
    if (pthread_create(&thread, nullptr, thread_main, start) != 0) {
        delete start;
        return false;
    }
    pthread_detach(thread);
    return true;
}

void os_get_date_text(char* out, size_t size)
{
    if (!out || size == 0)
        return;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::snprintf(out, size, "%02d/%02d/%02d", local.tm_mon + 1, local.tm_mday, local.tm_year % 100);
}

int os_rand_skip()
{
    zq2::rand();
    zq2::rand();
    return zq2::rand();
}

static os_debug_hook Debug_hook;

void os_debug_set_hook(os_debug_hook hook) { Debug_hook = hook; }

void os_debug_print(const char* format, ...)
{
    // The shipped form keeps nothing; formatting still runs so a hook sees the real text.
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (Debug_hook)
        Debug_hook(buffer);
}

int debug_trace_stub(const char*) { return 0; }

void os_shutdown()
{
    // The task keys and the 9x screen-saver flag have nothing to restore on this platform.
    if (os_window_handle())
        os_window_proc(os_window_handle(), OS_WM_DESTROY, 0, 0);
    os_window_destroy();
}

void os_shell_reset()
{
    Hook_count = 0;
    Os_pause_pressed = Os_enter_pressed = Os_escape_pressed = 0;
    std::lock_guard<std::mutex> hold(Active_lock);
    App_active = 0;
}
