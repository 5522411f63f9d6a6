// Floor core/ (on platform/): the runtime; asks above via Os_activation_calls, Fs_device_ready, Curve_draw_line, state table.
// The shell between the game and the operating system: the second single-instance test and
// the application window, the window procedure that turns window events into the game's
// flags (App_active, Close_requested, the Pause / Enter / Escape key flags) with up to 64
// message hooks, the message pumps and the sleep that pumps. Window events arrive from
// platform/os as the message meanings below. Main thread only.
#pragma once

#include "core/flag_word.h"

#include <cstddef>
#include <cstdint>

// Message numbers and their arguments, as the window procedure tells them apart.
enum : uint32_t {
    OS_WM_DESTROY = 0x0002,
    OS_WM_ACTIVATE = 0x0006,
    OS_WM_CLOSE = 0x0010,
    OS_WM_QUIT = 0x0012,
    OS_WM_ACTIVATEAPP = 0x001C,
    OS_WM_DISPLAYCHANGE = 0x007E,
    OS_WM_KEYDOWN = 0x0100,
    OS_WM_KEYUP = 0x0101,
    OS_WM_SYSKEYDOWN = 0x0104,
    OS_WM_SYSKEYUP = 0x0105,
    OS_WM_SYSCOMMAND = 0x0112,
    OS_WM_TIMER = 0x0113,
    OS_WM_POWERBROADCAST = 0x0218,
    OS_WM_QUERYNEWPALETTE = 0x030F,
    OS_WM_PALETTEISCHANGING = 0x0310,
    OS_WM_PALETTECHANGED = 0x0311,
    OS_WM_HOTKEY = 0x0312,
    OS_WM_QUERY_CANCEL_AUTOPLAY = 0xC000,   // the registered "QueryCancelAutoPlay"
};
enum : uint32_t { OS_WA_INACTIVE = 0, OS_WA_ACTIVE = 1, OS_WA_CLICKACTIVE = 2 };
enum : uint32_t { OS_SC_KEYMENU = 0xF100, OS_SC_SCREENSAVE = 0xF140, OS_SC_MONITORPOWER = 0xF170 };
constexpr intptr_t OS_BROADCAST_QUERY_DENY = 0x424D5144;

// The game's single-instance lock, also tested by the installer.
constexpr const char* GAME_MAIN_LOCK_NAME = "ZQ2MainMutexName";

// Set by the window procedure on a close request; read at the top of every frame.
extern uint8_t Close_requested;
extern uint8_t App_active;
extern uint8_t Os_pause_pressed;
extern uint8_t Os_enter_pressed;
extern uint8_t Os_escape_pressed;

constexpr int OS_MAX_MESSAGE_HOOKS = 64;
using os_message_hook = void (*)(uint32_t message, uintptr_t wparam, intptr_t lparam);
using os_thread_entry = uint32_t (*)(void* argument);

void os_app_start(const char* name, const char* title);
bool os_create_window();
intptr_t os_window_proc(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
void os_pump_messages();
int os_dispatch_messages();
void os_sleep(int ms);
bool os_wait_flag(flag_word* flag, int timeout_ms, bool wanted);
bool os_app_active();
void* os_get_window();
void os_set_window_title(const char* text);
int os_add_message_hook(os_message_hook hook);   // the hook count; a full table takes no more
void os_clear_key_flags();
int os_get_version();
void os_show_cursor(bool show);
bool os_start_thread(os_thread_entry entry, void* argument);
void os_get_date_text(char* out, size_t size);   // "MM/DD/YY"
int os_rand_skip();
void os_debug_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The debug output is discarded; a test may watch it through a hook (null stops watching).
using os_debug_hook = void (*)(const char* text);
void os_debug_set_hook(os_debug_hook hook);
int debug_trace_stub(const char* text);
void os_shutdown();

// Operating-system codes of os_get_version.
enum : int { OS_VERSION_UNKNOWN = 0, OS_VERSION_95 = 2, OS_VERSION_98 = 3, OS_VERSION_ME = 4,
             OS_VERSION_NT4 = 5, OS_VERSION_2000 = 6, OS_VERSION_XP = 7, OS_VERSION_LATER_NT = 8 };
// Tests force another family's paths (for example the 9x asynchronous reads); 0 restores.
void os_force_version(int code);
// What the window procedure asks of the floors above when the window gains or loses the
// focus: the mouse, the gamma ramp and the sound device follow it, and the game clock stops
// only while play runs unpaused. The spine installs it at start-up; a null member does nothing
// (play counts as unpaused).
struct os_activation_calls {
    void (*mouse_acquire)(bool active);
    void (*restore_gamma)(bool active);
    void (*sound_reacquire)();
    void (*sound_release)();
    bool (*game_paused)();
};
extern os_activation_calls Os_activation_calls;

// Clears the hooks, key flags and App_active (tests).
void os_shell_reset();
