// The input root, the system keyboard and mouse, and the SDL event feed that keeps their state.
#include "platform/dinput/dinput_local.h"

#include <algorithm>
#include <cstring>
#include <mutex>

// Turns SDL events into keyboard and mouse state that devices read on demand. The first root
// installs an event watch, which passes events to dinput_feed_event; that updates the static state
// below under Input_lock, and di_device_get_state copies it out. A device must be given its data
// format and then be acquired before a keyboard or mouse read succeeds, and losing window focus
// takes acquisition away from foreground devices. Game controllers share the device list and the
// acquire rules, but their opening, format, reading and effects go to the dinput_joystick
// functions.
const di_guid GUID_SysKeyboard = {{0x6F, 0x1D, 0x2B, 0x61, 0xD5, 0xA0, 0x11, 0xCF, 0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const di_guid GUID_SysMouse = {{0x6F, 0x1D, 0x2B, 0x60, 0xD5, 0xA0, 0x11, 0xCF, 0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const di_guid GUID_Square = {{0x13, 0x54, 0x1C, 0x22, 0x8E, 0x33, 0x11, 0xD0, 0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};

// These two serve as identities: di_device_set_data_format compares their addresses, so a copy
// with equal fields is refused. That is why the object lists can stay empty.
const di_data_format c_dfDIKeyboard = {24, 16, 0, 256, 0, nullptr};
const di_data_format c_dfDIMouse2 = {24, 16, 0, sizeof(di_mouse_state2), 0, nullptr};

bool di_guid_equal(const di_guid& a, const di_guid& b) { return std::memcmp(a.bytes, b.bytes, 16) == 0; }

struct di_root {
    int unused;
};

// One lock for everything the event watch writes: SDL may call the watch from the thread that
// pushes an event.
static std::recursive_mutex Input_lock;
// Roots alive. The event watch exists while this is above zero.
static int Root_count;
// Devices from creation to release. The list does not own them: di_device_release takes an entry
// out and then deletes it.
static std::vector<di_device*> Devices;
static bool Window_focused = true;
static uint32_t Focus_window;  // the window that last gained focus; 0 before any
// Indexed by the codes of dik_from_scancode; 0x80 is down, 0 is up.
static uint8_t Key_state[256];
static uint8_t Mouse_buttons[8];
// Movement gathered since the last mouse read or acquire. Shared by the mouse devices, so a read
// through one empties it for the others.
static int32_t Mouse_dx, Mouse_dy, Mouse_dz;
// Gates movement and wheel only; buttons are followed whether or not a mouse is acquired.
static bool Mouse_acquired;
// Null means the SDL tick counter.
static uint32_t (*Now_source)();

static const int WHEEL_DELTA = 120;

// Movement piles up between reads (a stalled frame); it saturates instead of wrapping.
static void accumulate(int32_t& total, int64_t delta)
{
    // The sum is made in 64 bits so it cannot overflow before the clamp: 2147483000 plus 1000
    // gives 2147483647. The lower limit is -INT32_MAX, which keeps the range symmetric and lets a
    // total be negated.
    int64_t v = static_cast<int64_t>(total) + delta;
    total = static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < -INT32_MAX ? -INT32_MAX : v);
}

// SDL scancodes are positional, like the set-1 scan codes the game names keys by.
static uint8_t dik_from_scancode(SDL_Scancode sc)
{
    // Digit and function keys run in sequence in both numberings, so an offset is enough:
    // SDL_SCANCODE_5 gives 2 + 4 = 6, and F10 gives 59 + 9 = 68. F11 and F12 do not continue that
    // run and have their own cases.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return static_cast<uint8_t>(2 + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return static_cast<uint8_t>(59 + (sc - SDL_SCANCODE_F1));
    switch (sc) {
    case SDL_SCANCODE_ESCAPE: return 1;
    case SDL_SCANCODE_0: return 11;
    case SDL_SCANCODE_MINUS: return 12;
    case SDL_SCANCODE_EQUALS: return 13;
    case SDL_SCANCODE_BACKSPACE: return 14;
    case SDL_SCANCODE_TAB: return 15;
    case SDL_SCANCODE_Q: return 16;
    case SDL_SCANCODE_W: return 17;
    case SDL_SCANCODE_E: return 18;
    case SDL_SCANCODE_R: return 19;
    case SDL_SCANCODE_T: return 20;
    case SDL_SCANCODE_Y: return 21;
    case SDL_SCANCODE_U: return 22;
    case SDL_SCANCODE_I: return 23;
    case SDL_SCANCODE_O: return 24;
    case SDL_SCANCODE_P: return 25;
    case SDL_SCANCODE_LEFTBRACKET: return 26;
    case SDL_SCANCODE_RIGHTBRACKET: return 27;
    case SDL_SCANCODE_RETURN: return 28;
    case SDL_SCANCODE_LCTRL: return 29;
    case SDL_SCANCODE_A: return 30;
    case SDL_SCANCODE_S: return 31;
    case SDL_SCANCODE_D: return 32;
    case SDL_SCANCODE_F: return 33;
    case SDL_SCANCODE_G: return 34;
    case SDL_SCANCODE_H: return 35;
    case SDL_SCANCODE_J: return 36;
    case SDL_SCANCODE_K: return 37;
    case SDL_SCANCODE_L: return 38;
    case SDL_SCANCODE_SEMICOLON: return 39;
    case SDL_SCANCODE_APOSTROPHE: return 40;
    case SDL_SCANCODE_GRAVE: return 41;
    case SDL_SCANCODE_LSHIFT: return 42;
    case SDL_SCANCODE_BACKSLASH: return 43;
    case SDL_SCANCODE_Z: return 44;
    case SDL_SCANCODE_X: return 45;
    case SDL_SCANCODE_C: return 46;
    case SDL_SCANCODE_V: return 47;
    case SDL_SCANCODE_B: return 48;
    case SDL_SCANCODE_N: return 49;
    case SDL_SCANCODE_M: return 50;
    case SDL_SCANCODE_COMMA: return 51;
    case SDL_SCANCODE_PERIOD: return 52;
    case SDL_SCANCODE_SLASH: return 53;
    case SDL_SCANCODE_RSHIFT: return 54;
    case SDL_SCANCODE_KP_MULTIPLY: return 55;
    case SDL_SCANCODE_LALT: return 56;
    case SDL_SCANCODE_SPACE: return 57;
    case SDL_SCANCODE_CAPSLOCK: return 58;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 69;
    case SDL_SCANCODE_SCROLLLOCK: return 70;
    case SDL_SCANCODE_KP_7: return 71;
    case SDL_SCANCODE_KP_8: return 72;
    case SDL_SCANCODE_KP_9: return 73;
    case SDL_SCANCODE_KP_MINUS: return 74;
    case SDL_SCANCODE_KP_4: return 75;
    case SDL_SCANCODE_KP_5: return 76;
    case SDL_SCANCODE_KP_6: return 77;
    case SDL_SCANCODE_KP_PLUS: return 78;
    case SDL_SCANCODE_KP_1: return 79;
    case SDL_SCANCODE_KP_2: return 80;
    case SDL_SCANCODE_KP_3: return 81;
    case SDL_SCANCODE_KP_0: return 82;
    case SDL_SCANCODE_KP_PERIOD: return 83;
    case SDL_SCANCODE_NONUSBACKSLASH: return 86;
    case SDL_SCANCODE_F11: return 87;
    case SDL_SCANCODE_F12: return 88;
    // From here on most codes are extended keys, whose set-1 code has 128 added. It keeps twins
    // apart: Return is 28 and keypad Enter 28 + 128 = 156, left Ctrl is 29 and right Ctrl 157.
    case SDL_SCANCODE_KP_ENTER: return 156;
    case SDL_SCANCODE_RCTRL: return 157;
    case SDL_SCANCODE_KP_DIVIDE: return 181;
    case SDL_SCANCODE_PRINTSCREEN: return 183;
    case SDL_SCANCODE_RALT: return 184;
    case SDL_SCANCODE_PAUSE: return 197;
    case SDL_SCANCODE_HOME: return 199;
    case SDL_SCANCODE_UP: return 200;
    case SDL_SCANCODE_PAGEUP: return 201;
    case SDL_SCANCODE_LEFT: return 203;
    case SDL_SCANCODE_RIGHT: return 205;
    case SDL_SCANCODE_END: return 207;
    case SDL_SCANCODE_DOWN: return 208;
    case SDL_SCANCODE_PAGEDOWN: return 209;
    case SDL_SCANCODE_INSERT: return 210;
    case SDL_SCANCODE_DELETE: return 211;
    case SDL_SCANCODE_LGUI: return 219;
    case SDL_SCANCODE_RGUI: return 220;
    case SDL_SCANCODE_APPLICATION: return 221;
    // 0 stands for no key; dinput_feed_event drops it, so slot 0 of Key_state is never set.
    default: return 0;
    }
}

// Called with Input_lock held when focus goes. Background devices stay acquired, but the key and
// button state is cleared for them too, since a release that happens in another window may never
// arrive and the key would stay down.
static void lose_foreground_devices()
{
    for (di_device* dev : Devices) {
        if ((dev->cooperative & DISCL_FOREGROUND) && dev->acquired) {
            dev->acquired = false;
            // Makes the next read answer DIERR_INPUTLOST instead of DIERR_NOTACQUIRED, until an
            // acquire succeeds.
            dev->lost = true;
            // Presses from before the loss must not show up in the first read after a new acquire.
            std::memset(dev->pressed_unread, 0, sizeof dev->pressed_unread);
            if (dev->kind == DI_KIND_MOUSE) {
                Mouse_acquired = false;
                if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetRelativeMouseMode(SDL_FALSE);
            }
        }
    }
    std::memset(Key_state, 0, sizeof Key_state);
    std::memset(Mouse_buttons, 0, sizeof Mouse_buttons);
}

// SDL numbers the buttons left, middle, right, while the mouse state holds right before middle, so
// the number cannot be used as an index. Other buttons give -1 and are ignored.
static int mouse_button_index(uint8_t sdl_button)
{
    switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
    }
}

// Each acquired device of the kind gets its own mark, so one device reading a press does not hide
// it from another. The caller holds Input_lock.
static void mark_pressed(di_device_kind kind, int index)
{
    for (di_device* dev : Devices)
        if (dev->kind == kind && dev->acquired) dev->pressed_unread[index] = 0x80;
}

// The state as it stands, with the presses let go since the last read added once.
static void read_presses(di_device* dev, const uint8_t* state, uint8_t* out, int count)
{
    // A key pressed and released between two reads has state 0 and mark 0x80, so this read reports
    // 0x80 and the next one 0. Without the mark a quick tap would be missed.
    for (int i = 0; i < count; ++i)
        out[i] = state[i] | dev->pressed_unread[i];
    std::memset(dev->pressed_unread, 0, sizeof dev->pressed_unread);
}

// Safe to call from inside another locked section of this file, as the mutex is recursive. Keys
// and buttons are recorded even when no device is acquired, so a key held during an acquire
// already reads as down.
void dinput_feed_event(const SDL_Event* event)
{
    if (!event) return;
    std::lock_guard<std::recursive_mutex> lock(Input_lock);
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        uint8_t dik = dik_from_scancode(event->key.keysym.scancode);
        bool down = event->type == SDL_KEYDOWN;
        if (dik) {
            Key_state[dik] = down ? 0x80 : 0;
            if (down) mark_pressed(DI_KIND_KEYBOARD, dik);
        }
        break;
    }
    case SDL_MOUSEMOTION:
        if (Mouse_acquired) {
            accumulate(Mouse_dx, event->motion.xrel);
            accumulate(Mouse_dy, event->motion.yrel);
        }
        break;
    case SDL_MOUSEWHEEL:
        if (Mouse_acquired) {
            int64_t y = event->wheel.y;
            // A flipped wheel reports its sign reversed; negating undoes that. A flipped -2
            // becomes 2, stored as 2 * 120 = 240.
            if (event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
            accumulate(Mouse_dz, y * WHEEL_DELTA);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int i = mouse_button_index(event->button.button);
        if (i >= 0) {
            Mouse_buttons[i] = event->type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
            if (Mouse_buttons[i]) mark_pressed(DI_KIND_MOUSE, i);
        }
        break;
    }
    case SDL_WINDOWEVENT:
        // Focus moving between windows of this program arrives as a gain after a loss; a loss
        // of a window that no longer has the focus changes nothing.
        if (event->window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // With no gain seen yet the focused window is unknown, so a loss from any window
            // counts.
            if (Focus_window == 0 || Focus_window == event->window.windowID) {
                Window_focused = false;
                Focus_window = 0;
                lose_foreground_devices();
            }
        } else if (event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            Window_focused = true;
            Focus_window = event->window.windowID;
        }
        break;
    default:
        break;
    }
}

static int SDLCALL event_watch(void*, SDL_Event* event)
{
    dinput_feed_event(event);
    // SDL ignores the result of a watch, so this does not filter the event.
    return 1;
}

bool dinput_window_focused()
{
    std::lock_guard<std::recursive_mutex> lock(Input_lock);
    return Window_focused;
}

void dinput_cursor_position(int* x, int* y)
{
    int cx = 0, cy = 0;
    // Without the video subsystem the position is 0,0. Either pointer may be null.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_GetMouseState(&cx, &cy);
    if (x) *x = cx;
    if (y) *y = cy;
}

void dinput_cursor_warp(int x, int y)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    // The coordinates are relative to the window chosen here. If neither kind of focus is held,
    // nothing moves.
    SDL_Window* window = SDL_GetMouseFocus();
    if (!window) window = SDL_GetKeyboardFocus();
    if (window) SDL_WarpMouseInWindow(window, x, y);
}

bool dinput_num_lock_on() { return (SDL_GetModState() & KMOD_NUM) != 0; }

void dinput_set_time_source(uint32_t (*now_ms)()) { Now_source = now_ms; }

uint32_t dinput_now_ms() { return Now_source ? Now_source() : SDL_GetTicks(); }

di_result DirectInput8Create(uint32_t version, di_root** out)
{
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    // Checked before SDL is touched, so a refused version leaves nothing to undo.
    if (version != DI_VERSION_8 && version != DI_VERSION_3) return DIERR_OLDDIRECTINPUTVERSION;
    // Controllers are opened exclusively in the background: input must keep coming when the
    // window has no focus (headless windows never have it).
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // SDL counts these starts; di_root_release makes the matching SDL_QuitSubSystem call for each
    // root.
    if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK) != 0) return DIERR_GENERIC;
    std::lock_guard<std::recursive_mutex> lock(Input_lock);
    // Installed for the first root only: a second watch would feed every event twice and double
    // the mouse movement.
    if (Root_count++ == 0) SDL_AddEventWatch(event_watch, nullptr);
    *out = new di_root{};
    return DI_OK;
}

void di_root_release(di_root* root)
{
    if (!root) return;
    delete root;
    std::lock_guard<std::recursive_mutex> lock(Input_lock);
    // While another root remains, the watch and the gathered state stay as they are.
    if (--Root_count == 0) {
        SDL_DelEventWatch(event_watch, nullptr);
        // A new root starts from a keyboard and mouse at rest, as a new process would.
        std::memset(Key_state, 0, sizeof Key_state);
        std::memset(Mouse_buttons, 0, sizeof Mouse_buttons);
        Mouse_dx = Mouse_dy = Mouse_dz = 0;
        Mouse_acquired = false;
        Window_focused = true;
        Focus_window = 0;
    }
    SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
}

di_result di_create_device(di_root* root, const di_guid& guid, di_device** out)
{
    if (!root || !out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    auto* dev = new di_device;
    if (di_guid_equal(guid, GUID_SysKeyboard)) {
        dev->kind = DI_KIND_KEYBOARD;
    } else if (di_guid_equal(guid, GUID_SysMouse)) {
        dev->kind = DI_KIND_MOUSE;
    } else {
        // Any other GUID is taken to name a controller, and dinput_joystick_open decides whether
        // it exists.
        dev->kind = DI_KIND_JOYSTICK;
        di_result r = dinput_joystick_open(dev, guid);
        if (r != DI_OK) {
            delete dev;
            return r;
        }
    }
    std::lock_guard<std::recursive_mutex> lock(Input_lock);
    // Listed only once it is fully set up, because the event watch walks this list, possibly from
    // another thread.
    Devices.push_back(dev);
    *out = dev;
    return DI_OK;
}

di_result di_enum_devices(di_root* root, uint32_t dev_class, di_enum_devices_callback cb, void* context, uint32_t)
{
    if (!root || !cb) return DIERR_INVALIDPARAM;
    // Other classes succeed without a callback, so the keyboard and mouse are never listed here.
    if (dev_class != DI8DEVCLASS_GAMECTRL) return DI_OK;
    return dinput_joystick_enum_devices(cb, context);
}

void di_device_release(di_device* dev)
{
    if (!dev) return;
    // Unacquiring first gives back relative mouse mode. For a controller, the effects are released
    // while it is still open, and the device leaves the list before it is deleted so the watch
    // cannot reach freed memory.
    di_device_unacquire(dev);
    if (dev->kind == DI_KIND_JOYSTICK) {
        dinput_joystick_release_effects(dev);
        dinput_joystick_close(dev);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(Input_lock);
        Devices.erase(std::remove(Devices.begin(), Devices.end(), dev), Devices.end());
    }
    delete dev;
}

di_result di_device_set_data_format(di_device* dev, const di_data_format* format)
{
    if (!dev || !format) return DIERR_INVALIDPARAM;
    // The format is fixed while the device is acquired; unacquire it first.
    if (dev->acquired) return DIERR_GENERIC;
    switch (dev->kind) {
    case DI_KIND_KEYBOARD:
        if (format != &c_dfDIKeyboard) return DIERR_INVALIDPARAM;
        break;
    case DI_KIND_MOUSE:
        if (format != &c_dfDIMouse2) return DIERR_INVALIDPARAM;
        break;
    case DI_KIND_JOYSTICK: {
        di_result r = dinput_joystick_set_format(dev, format);
        if (r != DI_OK) return r;
        break;
    }
    }
    dev->format_set = true;
    return DI_OK;
}

di_result di_device_set_cooperative_level(di_device* dev, uint32_t flags)
{
    if (!dev) return DIERR_INVALIDPARAM;
    bool excl = flags & DISCL_EXCLUSIVE, nonexcl = flags & DISCL_NONEXCLUSIVE;
    bool fg = flags & DISCL_FOREGROUND, bg = flags & DISCL_BACKGROUND;
    // Exactly one flag of each pair is required: exclusive with foreground (0x5) passes, while
    // exclusive alone or both focus flags together fail. Further bits such as DISCL_NOWINKEY are
    // stored unchecked.
    if (excl == nonexcl || fg == bg) return DIERR_INVALIDPARAM;
    dev->cooperative = flags;
    return DI_OK;
}

di_result di_device_acquire(di_device* dev)
{
    if (!dev) return DIERR_INVALIDPARAM;
    if (!dev->format_set) return DIERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> lock(Input_lock);
    // A repeated acquire is not an error and keeps the movement gathered so far.
    if (dev->acquired) return DI_FALSE;
    // Background devices skip this test and can be acquired without focus.
    if ((dev->cooperative & DISCL_FOREGROUND) && !Window_focused) return DIERR_OTHERAPPHASPRIO;
    dev->acquired = true;
    dev->lost = false;
    if (dev->kind == DI_KIND_MOUSE) {
        Mouse_acquired = true;
        // Movement left from an earlier acquisition would otherwise appear as a jump in the first
        // read.
        Mouse_dx = Mouse_dy = Mouse_dz = 0;
        // Relative mode hides the cursor and keeps motion coming when it would have stopped at a
        // screen edge.
        if ((dev->cooperative & DISCL_EXCLUSIVE) && SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetRelativeMouseMode(SDL_TRUE);
    }
    return DI_OK;
}

di_result di_device_unacquire(di_device* dev)
{
    if (!dev) return DIERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> lock(Input_lock);
    if (!dev->acquired) return DI_FALSE;
    dev->acquired = false;
    // As on focus loss, unread presses do not survive into the next acquisition.
    std::memset(dev->pressed_unread, 0, sizeof dev->pressed_unread);
    if (dev->kind == DI_KIND_MOUSE) {
        Mouse_acquired = false;
        if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetRelativeMouseMode(SDL_FALSE);
    }
    return DI_OK;
}

di_result di_device_get_state(di_device* dev, uint32_t size, void* out)
{
    if (!dev || !out) return DIERR_INVALIDPARAM;
    if (dev->kind == DI_KIND_JOYSTICK) return dinput_joystick_get_state(dev, size, out);
    std::lock_guard<std::recursive_mutex> lock(Input_lock);
    if (!dev->acquired) return dev->lost ? DIERR_INPUTLOST : DIERR_NOTACQUIRED;
    if (dev->kind == DI_KIND_KEYBOARD) {
        // The size must match exactly; a larger buffer is refused too.
        if (size != sizeof Key_state) return DIERR_INVALIDPARAM;
        read_presses(dev, Key_state, static_cast<uint8_t*>(out), sizeof Key_state);
        return DI_OK;
    }
    if (size != sizeof(di_mouse_state2)) return DIERR_INVALIDPARAM;
    di_mouse_state2 st{};
    st.x = Mouse_dx;
    st.y = Mouse_dy;
    st.z = Mouse_dz;
    read_presses(dev, Mouse_buttons, st.buttons, sizeof st.buttons);
    // Movement is relative, so reading consumes it: a second read with no motion between gives
    // zeros, while held buttons still read 0x80.
    Mouse_dx = Mouse_dy = Mouse_dz = 0;
    std::memcpy(out, &st, sizeof st);
    return DI_OK;
}

di_result di_device_poll(di_device* dev)
{
    if (!dev) return DIERR_INVALIDPARAM;
    // Keyboard and mouse state arrives through events, so there is nothing to poll.
    if (dev->kind != DI_KIND_JOYSTICK) return DI_FALSE;
    if (!dev->acquired) return DIERR_NOTACQUIRED;
    // Virtual and real controllers latch their values on an update.
    if (SDL_WasInit(SDL_INIT_JOYSTICK)) SDL_JoystickUpdate();
    return DI_OK;
}

di_result di_device_get_capabilities(di_device* dev, di_dev_caps* caps)
{
    if (!dev || !caps) return DIERR_INVALIDPARAM;
    if (dev->kind == DI_KIND_JOYSTICK) return dinput_joystick_caps(dev, caps);
    caps->size = 44;
    caps->flags = DIDC_ATTACHED;
    caps->povs = 0;
    if (dev->kind == DI_KIND_KEYBOARD) {
        caps->dev_type = 0x13;
        caps->axes = 0;
        caps->buttons = 128;
    } else {
        caps->dev_type = 0x12;
        caps->axes = 3;
        // The five buttons mouse_button_index can return; the other three bytes of the mouse state
        // stay 0.
        caps->buttons = 5;
    }
    return DI_OK;
}

di_result di_device_get_property(di_device* dev, di_property prop, di_property_how how, uint32_t obj, uint32_t* value)
{
    if (!dev || !value) return DIERR_INVALIDPARAM;
    // One wheel notch counts as 120 units, the factor dinput_feed_event applies to the Z axis.
    if (prop == DIPROP_GRANULARITY && dev->kind == DI_KIND_MOUSE && how == DIPH_BYOFFSET && obj == DIMOFS_Z) {
        *value = WHEEL_DELTA;
        return DI_OK;
    }
    if (prop == DIPROP_DEADZONE && dev->kind == DI_KIND_JOYSTICK && how == DIPH_BYID) {
        for (size_t i = 0; i < dev->objects.size(); ++i) {
            // The whole id must match, instance number included, and it must be an axis; the
            // object's index then picks the dead zone slot.
            if (dev->objects[i].type == obj && (obj & DIDFT_AXIS)) {
                *value = dev->axis_deadzone[static_cast<size_t>(dev->objects[i].index)];
                return DI_OK;
            }
        }
    }
    return DIERR_UNSUPPORTED;
}

di_result di_device_set_property(di_device* dev, di_property prop, di_property_how how, uint32_t obj, uint32_t value)
{
    if (!dev) return DIERR_INVALIDPARAM;
    if (prop == DIPROP_DEADZONE && dev->kind == DI_KIND_JOYSTICK && how == DIPH_BYID) {
        // 10000 is the largest value accepted.
        if (value > 10000) return DIERR_INVALIDPARAM;
        for (const di_joy_object& o : dev->objects) {
            if (o.type == obj && (obj & DIDFT_AXIS)) {
                dev->axis_deadzone[static_cast<size_t>(o.index)] = value;
                return DI_OK;
            }
        }
        return DIERR_INVALIDPARAM;
    }
    return DIERR_UNSUPPORTED;
}

di_result di_device_enum_objects(di_device* dev, di_enum_objects_callback cb, void* context)
{
    if (!dev || !cb) return DIERR_INVALIDPARAM;
    // Keyboard and mouse succeed without reporting any object.
    if (dev->kind != DI_KIND_JOYSTICK) return DI_OK;
    return dinput_joystick_enum_objects(dev, cb, context);
}

di_result di_device_enum_effects(di_device* dev, di_enum_effects_callback cb, void* context)
{
    if (!dev || !cb) return DIERR_INVALIDPARAM;
    // The square wave is the one effect offered, so the callback's answer to stop or continue
    // makes no difference.
    if (dev->kind == DI_KIND_JOYSTICK && dev->rumble) cb(&GUID_Square, context);
    return DI_OK;
}
