// The mouse: device deltas or the system cursor, the clamped position, wheel notches turned
// into presses of buttons 8 and 9, and per-poll button snapshots.
#include "audio_input/mouse.h"

#include "audio_input/keyboard.h"
#include "core/os_shell.h"
#include "core/timer.h"
#include "platform/dinput/dinput.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

// Button changes gather in Current, and mouse_poll copies them to Snapshot before it reads the
// device, so a press found by one poll is reported by the queries after the next. Movement takes
// no such detour: position and deltas can be read right after the poll that found them. mouse_init
// chooses the source, a DirectInput device if one can be created and otherwise the system cursor,
// which moves the position but presses no buttons. Screen size, scale and position belong
// together, so a new size goes through mouse_set_screen.
struct mouse_button_record {
    uint8_t down;
    uint8_t went_down;
    int32_t press_count;
    int32_t release_count;
    timestamp_unpaused press_time;
};

static mouse_button_record Current[MOUSE_BUTTONS];
static mouse_button_record Snapshot[MOUSE_BUTTONS];
// Recursive because mouse_init and mouse_set_screen hold it while they call mouse_poll and
// mouse_reset, which lock it again.
static std::recursive_mutex Button_lock;

static int Width, Height;
static float Pos_x, Pos_y;
static int Wheel_pos;
static int Delta_x, Delta_y, Delta_wheel;
static float Scale_x, Scale_y;
// Notches still waiting to be played out as button presses, at most MAX_WHEEL_STEPS in each
// direction.
static int Wheel_up_steps, Wheel_down_steps;
static int Last_cursor_x, Last_cursor_y, Last_wheel;
// No_device is set when mouse_init fails to create a device. With both it and Device_ready false,
// as after mouse_device_release, mouse_poll reads no source at all.
static bool Started, Device_ready, No_device, Has_wheel, Locked, Captured, Exit_registered;
static int Granularity = 1;
static int Button_count = 2;
static di_device* Mouse;

constexpr int MAX_WHEEL_STEPS = 5;
// A press within this time of the previous one marks went-down (a double-click window).
constexpr int PRESS_WINDOW_MS = 400;

static bool valid_button(int b) { return b >= 0 && b < MOUSE_BUTTONS; }

static float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

void mouse_init(int width, int height)
{
    if (Started) return;
    Started = true;
    Width = width;
    Height = height;
    mouse_set_scale(1.0f, 1.0f);
    {
        std::lock_guard<std::recursive_mutex> lock(Button_lock);
        Pos_x = static_cast<float>(width / 2);
        Pos_y = static_cast<float>(height / 2);
        mouse_poll();
        mouse_reset();
        if (mouse_device_create() < 0) No_device = true;
    }
    // Stays set through shutdown and reset, so starting again does not register the exit handler
    // twice. After an explicit shutdown the handler finds Started false and does nothing.
    if (!Exit_registered) {
        Exit_registered = true;
        std::atexit(mouse_shutdown);
    }
}

int mouse_device_create()
{
    // One failure in mouse_init is final: later calls return -1 at once until mouse_reset_module
    // clears the flag.
    if (No_device) return -1;
    di_root* root = joy_directinput_root();
    if (!root) return -1;
    di_device* dev = nullptr;
    if (di_create_device(root, GUID_SysMouse, &dev) != DI_OK) return -1;
    // DirectInput wants the data format before the device is acquired. Foreground access means the
    // device is lost when the window goes to the back, which poll_device has to handle.
    if (di_device_set_data_format(dev, &c_dfDIMouse2) != DI_OK ||
        di_device_set_cooperative_level(dev, DISCL_EXCLUSIVE | DISCL_FOREGROUND) != DI_OK) {
        di_device_release(dev);
        return -1;
    }
    // The result can be ignored: if this fails, the first read reports DIERR_NOTACQUIRED and
    // poll_device acquires again.
    di_device_acquire(dev);
    di_dev_caps caps{};
    caps.size = 44;
    if (di_device_get_capabilities(dev, &caps) == DI_OK) {
        if (caps.axes >= 3) {
            Has_wheel = true;
            uint32_t g = 0;
            // Granularity is the wheel movement of one notch; at 120, a delta of 240 makes two
            // notches. A failed query or a 0 leaves it at 1, so poll_device never divides by zero.
            if (di_device_get_property(dev, DIPROP_GRANULARITY, DIPH_BYOFFSET, DIMOFS_Z, &g) == DI_OK && g > 0) Granularity = static_cast<int>(g);
        }
        // The device state holds eight buttons, and slots 8 and 9 belong to the wheel.
        Button_count = static_cast<int>(caps.buttons > 8 ? 8 : caps.buttons);
    }
    Mouse = dev;
    Device_ready = true;
    Wheel_up_steps = Wheel_down_steps = 0;
    return 0;
}

void mouse_device_release()
{
    if (Mouse) {
        di_device_unacquire(Mouse);
        di_device_release(Mouse);
    }
    Mouse = nullptr;
    Device_ready = false;
}

void mouse_shutdown()
{
    if (!Started) return;
    mouse_device_release();
    Started = false;
}

void mouse_acquire(bool flag)
{
    if (!Device_ready) return;
    if (flag)
        di_device_acquire(Mouse);
    else
        di_device_unacquire(Mouse);
}

void mouse_set_scale(float fx, float fy)
{
    // Pixels moved per device unit. At 640x480 with factors of 1 both axes get 0.96, so a delta of
    // 100 moves the position 96 pixels.
    Scale_x = static_cast<float>(Width) * fx * 0.0015f;
    Scale_y = static_cast<float>(Height) * fy * 0.002f;
}

void mouse_set_screen(int width, int height)
{
    std::lock_guard<std::recursive_mutex> lock(Button_lock);
    Width = width;
    Height = height;
    // Any scale set earlier is replaced by 1, so a caller with its own factors must set them again
    // after a size change.
    mouse_set_scale(1.0f, 1.0f);
    Pos_x = static_cast<float>(width / 2);
    Pos_y = static_cast<float>(height / 2);
    mouse_poll();
    mouse_reset();
}

void mouse_reset()
{
    mouse_poll();
    Delta_x = Delta_y = Delta_wheel = 0;
    std::lock_guard<std::recursive_mutex> lock(Button_lock);
    for (int i = 0; i < MOUSE_BUTTONS; ++i) {
        Snapshot[i].press_count = Snapshot[i].release_count = 0;
        Snapshot[i].went_down = 0;
        // A button still held when this runs counts as a new press at the next device read.
        Current[i].down = 0;
        timestamp_unpaused_set(Current[i].press_time, 0);
    }
}

void mouse_button_event(int button, bool down)
{
    if (!valid_button(button)) return;
    std::lock_guard<std::recursive_mutex> lock(Button_lock);
    mouse_button_record& b = Current[button];
    // The device reports a state on each poll, so an unchanged one is dropped here; otherwise a
    // held button would add a press per poll.
    if ((b.down != 0) == down) return;
    if (down) {
        ++b.press_count;
        // Each press restarts the window. For presses at 1000, 1300 and 1900 ms the second marks
        // went-down and the third, 600 ms after it, does not. A press with no valid earlier time
        // marks it too.
        if (!timestamp_unpaused_valid(b.press_time) || !timestamp_unpaused_elapsed(b.press_time)) b.went_down = 1;
        timestamp_unpaused_set(b.press_time, PRESS_WINDOW_MS);
        b.down = 1;
    } else {
        ++b.release_count;
        b.down = 0;
    }
}

// Makes at most one change per call, release first. Two waiting notches thus take four polls:
// press, release, press, release.
static void wheel_step(int button, int& steps)
{
    if (Current[button].down) {
        mouse_button_event(button, false);
    } else if (steps > 0) {
        mouse_button_event(button, true);
        --steps;
    }
}

static void poll_device()
{
    di_mouse_state2 st{};
    di_result r = di_device_get_state(Mouse, sizeof st, &st);
    // After the wait the device must be acquired again. If that fails, the deltas stay at the
    // zeros mouse_poll wrote and the buttons keep their state.
    if (r == DIERR_INPUTLOST || r == DIERR_NOTACQUIRED) {
        input_wait_while_inactive();
        if (di_device_acquire(Mouse) < 0) return;
        r = di_device_get_state(Mouse, sizeof st, &st);
    }
    if (r != DI_OK) return;
    Delta_x = st.x;
    Delta_y = st.y;
    Delta_wheel = st.z;
    for (int i = 0; i < Button_count; ++i) mouse_button_event(i, (st.buttons[i] & 0x80) != 0);
    // Each share is capped before it is added, so a huge turn cannot overflow the counter.
    if (Delta_wheel > 0) Wheel_up_steps += std::min(Delta_wheel / Granularity, MAX_WHEEL_STEPS);
    // Division drops part notches: at granularity 120 a delta of -240 adds two steps and -60 adds
    // none.
    if (Delta_wheel < 0) Wheel_down_steps += std::min(-(Delta_wheel / Granularity), MAX_WHEEL_STEPS);
    if (Wheel_up_steps > MAX_WHEEL_STEPS) Wheel_up_steps = MAX_WHEEL_STEPS;
    if (Wheel_down_steps > MAX_WHEEL_STEPS) Wheel_down_steps = MAX_WHEEL_STEPS;
    // A held wheel button is released before the next notch presses it again, so that several
    // notches come out as several presses over the following polls.
    wheel_step(MOUSE_WHEEL_UP, Wheel_up_steps);
    // Runs even when the wheel is still, since a pressed wheel button needs its release and
    // waiting notches need their presses.
    wheel_step(MOUSE_WHEEL_DOWN, Wheel_down_steps);
    // The position stays fractional so that slow movement adds up; mouse_get_pos cuts it to whole
    // pixels.
    Pos_x = clampf(Pos_x + static_cast<float>(Delta_x) * Scale_x, 0.0f, static_cast<float>(Width - 1));
    Pos_y = clampf(Pos_y + static_cast<float>(Delta_y) * Scale_y, 0.0f, static_cast<float>(Height - 1));
    int64_t wheel = int64_t(Wheel_pos) + Delta_wheel;   // saturates instead of wrapping
    Wheel_pos = static_cast<int>(wheel > INT32_MAX ? INT32_MAX : wheel < -INT32_MAX ? -INT32_MAX : wheel);
}

static void poll_cursor()
{
    int x = 0, y = 0;
    dinput_cursor_position(&x, &y);
    x = x < 0 ? 0 : x > Width - 1 ? Width - 1 : x;
    y = y < 0 ? 0 : y > Height - 1 ? Height - 1 : y;
    std::lock_guard<std::recursive_mutex> lock(Button_lock);
    Delta_x = x - Last_cursor_x;
    Delta_y = y - Last_cursor_y;
    // Nothing here reads a wheel. The delta shows what others did to Wheel_pos since the last
    // poll, such as mouse_set_pos_locked.
    Delta_wheel = Wheel_pos - Last_wheel;
    Pos_x = static_cast<float>(x);
    Pos_y = static_cast<float>(y);
    Last_wheel = Wheel_pos;
    // Moving the cursor back to the centre keeps it from stopping at a screen edge. The centre
    // also becomes the last position, so the jump is not reported as movement: at width 640, a
    // cursor at 330 gives a delta of 10 and the next is measured from 320.
    if (Captured && Locked) {
        if (Delta_x || Delta_y) {
            mouse_set_cursor(Width / 2, Height / 2);
            Last_cursor_x = Width / 2;
            Last_cursor_y = Height / 2;
        }
    } else {
        Last_cursor_x = x;
        Last_cursor_y = y;
    }
}

void mouse_poll()
{
    Delta_x = Delta_y = Delta_wheel = 0;
    if (!Started) return;
    {
        std::lock_guard<std::recursive_mutex> lock(Button_lock);
        // Counts and went-down cover one interval and are cleared after the copy; down and
        // press_time describe a lasting state and stay.
        for (int i = 0; i < MOUSE_BUTTONS; ++i) {
            Snapshot[i] = Current[i];
            Current[i].press_count = Current[i].release_count = 0;
            Current[i].went_down = 0;
        }
    }
    if (Device_ready)
        poll_device();
    else if (No_device)
        poll_cursor();
}

int mouse_get_pos(int* x, int* y, int* wheel)
{
    if (!Started) {
        if (x) *x = 0;
        if (y) *y = 0;
        if (wheel) *wheel = 0;
        return -1;
    }
    if (x) *x = static_cast<int>(Pos_x);
    if (y) *y = static_cast<int>(Pos_y);
    if (wheel) *wheel = Wheel_pos;
    return 0;
}

void mouse_set_pos(int x, int y)
{
    // In cursor mode just the system cursor is moved; Pos_x and Pos_y follow at the next poll.
    if (No_device) {
        if (x != static_cast<int>(Pos_x) || y != static_cast<int>(Pos_y)) mouse_set_cursor(x, y);
        return;
    }
    Pos_x = clampf(static_cast<float>(x), 0.0f, static_cast<float>(Width > 0 ? Width - 1 : 0));
    Pos_y = clampf(static_cast<float>(y), 0.0f, static_cast<float>(Height > 0 ? Height - 1 : 0));
}

void mouse_set_cursor(int x, int y)
{
    // An inactive application leaves the cursor alone, as another window may be using it.
    if (os_app_active()) dinput_cursor_warp(x, y);
}

void mouse_get_delta(int* dx, int* dy, int* dwheel)
{
    if (dx) *dx = Delta_x;
    if (dy) *dy = Delta_y;
    if (dwheel) *dwheel = Delta_wheel;
}

// Buttons outside 0-9 (a saved binding may hold anything) answer false.
bool mouse_button_down(int button) { return Started && valid_button(button) && Snapshot[button].down; }
bool mouse_button_pressed(int button) { return Started && valid_button(button) && Snapshot[button].press_count > 0; }
bool mouse_button_released(int button) { return Started && valid_button(button) && Snapshot[button].release_count > 0; }
bool mouse_button_went_down(int button) { return Started && valid_button(button) && Snapshot[button].went_down; }

int mouse_button_held_ms(int button)
{
    if (!Started || !valid_button(button)) return 0;
    // press_time runs out PRESS_WINDOW_MS after the press, so 250 ms left means it came 150 ms
    // ago. Whether the button is still down is not checked.
    return PRESS_WINDOW_MS - timestamp_unpaused_time_left(Snapshot[button].press_time);
}

int32_t mouse_button_press_count(int button) { return valid_button(button) ? Snapshot[button].press_count : 0; }
int32_t mouse_button_release_count(int button) { return valid_button(button) ? Snapshot[button].release_count : 0; }

void mouse_clear_buttons()
{
    std::lock_guard<std::recursive_mutex> lock(Button_lock);
    // Presses already in Current survive and appear after the next poll; down is kept, so held
    // buttons still read as held.
    for (mouse_button_record& b : Snapshot) b.press_count = b.release_count = b.went_down = 0;
}

bool mouse_is_locked() { return Locked; }
void mouse_set_locked(bool flag) { Locked = flag; }
void mouse_set_unlocked(bool flag) { Locked = !flag; }
bool mouse_is_captured() { return Captured; }
void mouse_capture() { Captured = true; }
void mouse_uncapture() { Captured = false; }

void mouse_set_pos_locked(int x, int y, int wheel)
{
    std::lock_guard<std::recursive_mutex> lock(Button_lock);
    mouse_set_pos(x, y);
    Wheel_pos = wheel;
}

bool mouse_in_cursor_mode() { return No_device; }

void mouse_reset_module()
{
    // Shutdown comes first because it returns early once Started is false and would then leave the
    // device unreleased.
    mouse_shutdown();
    Started = No_device = Has_wheel = Locked = Captured = false;
    Granularity = 1;
    Button_count = 2;
    Pos_x = Pos_y = 0;
    Wheel_pos = Delta_x = Delta_y = Delta_wheel = 0;
    Wheel_up_steps = Wheel_down_steps = 0;
    Last_cursor_x = Last_cursor_y = Last_wheel = 0;
    for (int i = 0; i < MOUSE_BUTTONS; ++i) Current[i] = Snapshot[i] = mouse_button_record{};
}
