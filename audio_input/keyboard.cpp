// The input root and the keyboard: per-key tables fed by the once-a-frame poll, the held-key
// list, layouts and characters.
#include "audio_input/keyboard.h"

#include "audio_input/joystick.h"
#include "core/game_state.h"
#include "core/localize.h"
#include "core/os_shell.h"
#include "core/timer.h"
#include "platform/dinput/dinput.h"

#include <cstdlib>
#include <cstring>

// Creates the DirectInput root, reads the keyboard once a frame and answers questions about its
// keys. The root must exist before key_init, or no keyboard device is made and key_poll does
// nothing. key_poll compares the new device state with the previous one and passes the changes to
// key_event, which translates the code for the layout and updates the per-key tables and the list
// of held keys. The queries read those tables, so they take translated codes, and several of them
// also write: they hand out a press once, stamp repeats or empty counters.
static di_root* Root;
static bool Root_exit_registered;

static uint8_t Key_down[256];
static uint8_t Key_went_down[256];
// Set once key_get_pressed or key_get_pressed_repeating has returned this press; the next press
// clears it.
static uint8_t Key_handed_out[256];
static uint32_t Key_down_time[256];
static uint32_t Key_accumulated[256];
// Stamped by both key_pressed_repeat and key_down_fraction, so using the two on one key makes each
// disturb the other's timing.
static uint32_t Key_last_repeat[256];
static uint32_t Key_press_count[256];
static uint32_t Key_release_count[256];
// The device state of the previous poll: changes are found against the raw codes, because a
// layout remap moves the tables' entries to other codes (comparing the remapped tables with the
// raw state left swapped keys held for ever).
static uint8_t Key_raw_previous[256];

constexpr int HELD_SLOTS = 7;
static uint16_t Held_keys[HELD_SLOTS];
static int Held_read_position;

static uint32_t Poll_serial;
static int Last_pressed, Last_released;
static uint32_t Last_event_ms;
static uint32_t Init_ms;
static int Layout;
static int Init_flag;
static bool Disabled, Started, Device_ready, Pause_key_down, Exit_registered;
static di_device* Keyboard;

static uint32_t now_ms() { return static_cast<uint32_t>(timer_get(1000)); }
static bool valid_key(int key) { return key >= 1 && key <= 255; }

bool joy_directinput_create()
{
    if (Root) return true;
    if (DirectInput8Create(DI_VERSION_8, &Root) != DI_OK && DirectInput8Create(DI_VERSION_3, &Root) != DI_OK) Root = nullptr;
    if (!Root_exit_registered) {
        Root_exit_registered = true;
        // Exit handlers run in reverse order, so with the root created before key_init the
        // keyboard device is released before the root.
        std::atexit(joy_directinput_release);
    }
    return Root != nullptr;
}

void joy_directinput_release()
{
    joy_release_all();
    if (Root) di_root_release(Root);
    Root = nullptr;
}

di_root* joy_directinput_root() { return Root; }

void input_wait_while_inactive()
{
    while (!os_app_active()) {
        timestamp_freeze();
        os_sleep(100);
        timestamp_thaw();
    }
}

static void key_exit()
{
    if (Started) {
        key_shutdown();
        Started = false;
    }
}

void key_init(int flag)
{
    if (Started) return;
    Init_ms = now_ms();
    key_reset_times();
    key_clear_all();
    key_device_create();
    if (!Exit_registered) {
        Exit_registered = true;
        std::atexit(key_exit);
    }
    Started = true;
    int language = lang_current();
    Layout = language == 2 ? KEY_LAYOUT_FRENCH : language == 1 ? KEY_LAYOUT_GERMAN : KEY_LAYOUT_NONE;
    Init_flag = flag;
}

int key_device_create()
{
    if (!Root) return -1;
    di_device* dev = nullptr;
    if (di_create_device(Root, GUID_SysKeyboard, &dev) != DI_OK) return -1;
    // Foreground access is lost with the window's focus, which is why key_poll has to acquire the
    // device again.
    if (di_device_set_data_format(dev, &c_dfDIKeyboard) != DI_OK ||
        di_device_set_cooperative_level(dev, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY) != DI_OK) {
        di_device_release(dev);
        return -1;
    }
    di_device_acquire(dev);
    Keyboard = dev;
    Device_ready = true;
    std::memset(Key_raw_previous, 0, sizeof Key_raw_previous);
    // The accessibility hot keys (sticky and filter keys) have no counterpart here.
    return 0;
}

void key_shutdown()
{
    if (Keyboard) {
        di_device_unacquire(Keyboard);
        di_device_release(Keyboard);
    }
    Keyboard = nullptr;
    Device_ready = false;
}

void key_poll()
{
    if (!Device_ready) return;
    // Cleared before the device is read, so a went-down flag does not outlive its poll even if the
    // read then fails.
    key_clear_went_down();
    ++Poll_serial;
    uint8_t state[256];
    di_result r = di_device_get_state(Keyboard, sizeof state, state);
    if (r == DIERR_INPUTLOST || r == DIERR_NOTACQUIRED) {
        input_wait_while_inactive();
        // Only negative results are failures here; after one, the keys keep their last known state
        // until a later poll succeeds.
        if (di_device_acquire(Keyboard) < 0) return;
        r = di_device_get_state(Keyboard, sizeof state, state);
    }
    if (r != DI_OK) return;
    for (int code = 0; code < 256; ++code) {
        if (code == KEY_PAUSE) continue;
        bool down = state[code] != 0;
        if (down != (Key_raw_previous[code] != 0)) {
            Key_raw_previous[code] = down ? 1 : 0;
            key_event(code, down, 0);
        }
    }
    // Pause comes from the window procedure's flag: down for exactly one poll.
    if (Os_pause_pressed) {
        Os_pause_pressed = 0;
        key_event(KEY_PAUSE, true, 0);
        Pause_key_down = true;
    } else if (Pause_key_down) {
        key_event(KEY_PAUSE, false, 0);
        Pause_key_down = false;
    }
}

// Takes the first free slot. With all seven in use the key stays out of the list, though the
// per-key tables still record it.
static void held_add(int code)
{
    for (uint16_t& slot : Held_keys) {
        if (slot == 0) {
            slot = static_cast<uint16_t>(code);
            return;
        }
    }
}

void key_event(int code, bool down, int ms_ago)
{
    if (!Started || code < 0 || code > 255) return;
    uint32_t t = now_ms() - static_cast<uint32_t>(ms_ago);
    code = key_remap_layout(code);
    if (down) {
        Last_pressed = code;
        Last_event_ms = t;
        if (Key_down[code]) return;
        Key_down_time[code] = t;
        ++Key_press_count[code];
        Key_handed_out[code] = 0;
        Key_went_down[code] = 1;
        Key_down[code] = 1;
        // Alt+F4 asks to quit and returns before held_add, so this F4 is not handed out as a typed
        // key.
        if (code == KEY_F4 && (Key_down[KEY_LALT] || Key_down[KEY_RALT])) {
            gamestate_set(GS_QUIT, false);
            Close_requested = 1;
            return;
        }
        held_add(code);
    } else {
        Last_released = code;
        Key_down[code] = 0;
        Key_went_down[code] = 0;
        ++Key_release_count[code];
        // The signed difference survives a wrap of the timer; a release dated before the press
        // sets the accumulated time to 0.
        if (static_cast<int32_t>(t - Key_down_time[code]) < 0)
            Key_accumulated[code] = 0;
        else
            Key_accumulated[code] += t - Key_down_time[code];
        key_queue_remove(code);
    }
}

bool key_is_down(int key, bool* went_down)
{
    if (!valid_key(key) || Disabled || !Key_down[key]) return false;
    if (went_down) *went_down = Key_went_down[key] != 0;
    return true;
}

bool key_went_down(int key)
{
    if (!valid_key(key) || Disabled) return false;
    return Key_down[key] && Key_went_down[key];
}

bool key_pressed_repeat(int key, int delay_ms)
{
    if (!valid_key(key) || Disabled || !Key_down[key]) return false;
    if (Key_went_down[key]) return true;
    uint32_t now = now_ms();
    uint32_t since_down = now - Key_down_time[key], since_repeat = now - Key_last_repeat[key];
    // The smaller of the two waits counts, so a stamp left by an earlier press cannot shorten the
    // first delay: down at 1000, last repeat at 400, delay 175, and at 1100 the wait is 100, not
    // 700.
    uint32_t since = since_down < since_repeat ? since_down : since_repeat;
    if (static_cast<int64_t>(since) >= delay_ms) {
        Key_last_repeat[key] = now;
        return true;
    }
    return false;
}

int key_held_ms(int key)
{
    if (key < 0 || key > 255) return 0;
    return static_cast<int>(now_ms() - Key_down_time[key]);
}

int key_modifier_mask()
{
    int mask = 0;
    if (Key_down[KEY_LSHIFT] || Key_down[KEY_RSHIFT]) mask |= KEY_SHIFTED;
    if (Key_down[KEY_LALT] || Key_down[KEY_RALT]) mask |= KEY_ALTED;
    if (Key_down[KEY_LCTRL] || Key_down[KEY_RCTRL]) mask |= KEY_CTRLED;
    return mask;
}

int key_queue_next()
{
    // The search starts after the slot returned last and ends on that slot, so held keys take
    // turns and a lone key is found each time. With keys in slots 0 and 2 and position 2, slot 0
    // comes next, then 2.
    for (int i = 1; i <= HELD_SLOTS; ++i) {
        int slot = (Held_read_position + i) % HELD_SLOTS;
        if (Held_keys[slot]) {
            Held_read_position = slot;
            return Held_keys[slot] | key_modifier_mask();
        }
    }
    return 0;
}

// Looks at one held key per call, so 0 can also mean that this key was already handed out. With
// take it works even while input is disabled, and a first hand-out hides the press from
// key_went_down. After 750 ms a held key is returned again unless no_repeat is set, but the grave
// key is not.
int key_get_pressed(bool no_repeat, bool take)
{
    if (!Started || (Disabled && !take)) return 0;
    int r = key_queue_next();
    if (!r) return 0;
    int k = r & KEY_MASK;
    if (!Key_handed_out[k]) {
        Key_handed_out[k] = 1;
        if (take) Key_went_down[k] = 0;
        return r;
    }
    if (k != KEY_GRAVE && key_held_ms(k) > 750 && !no_repeat) return r;
    return 0;
}

int key_get_pressed_repeating()
{
    if (!Started || Disabled) return 0;
    int r = key_queue_next();
    if (!r) return 0;
    int k = r & KEY_MASK;
    if (!Key_handed_out[k]) {
        Key_handed_out[k] = 1;
        return r;
    }
    return k != KEY_GRAVE ? r : 0;
}

// Sees only keys in the held list and clears the flag it finds, so a press is returned at most
// once; -1 means none.
int key_pop_went_down()
{
    for (uint16_t slot : Held_keys) {
        if (slot && Key_went_down[slot]) {
            Key_went_down[slot] = 0;
            return slot;
        }
    }
    return -1;
}

int key_queue_remove(int key)
{
    for (int i = 0; i < HELD_SLOTS; ++i) {
        if (key != 0 && Held_keys[i] == key) {
            Held_keys[i] = 0;
            return i;
        }
    }
    return HELD_SLOTS;
}

uint32_t key_poll_serial() { return Poll_serial; }

void key_set_disabled(bool flag) { Disabled = flag; }
bool key_is_disabled() { return Disabled; }

// Turns a physical position into the code of the US key with the same character: German 21 becomes
// 44, the Z. The mapping is one to one, so two keys never share a table entry; French 39, 50 and
// 51 move in a circle.
int key_remap_layout(int code)
{
    if (Layout == KEY_LAYOUT_FRENCH) {
        switch (code) {
        case 16: return 30;
        case 30: return 16;
        case 17: return 44;
        case 44: return 17;
        case 39: return 50;
        case 50: return 51;
        case 51: return 39;
        default: return code;
        }
    }
    if (Layout == KEY_LAYOUT_GERMAN) {
        if (code == 21) return 44;
        if (code == 44) return 21;
    }
    return code;
}

// The US layout by scan code; 255 is no character.
static uint8_t Ascii_table[128];
static uint8_t Ascii_shifted[128];

static void build_tables()
{
    static bool built;
    if (built) return;
    built = true;
    std::memset(Ascii_table, 255, sizeof Ascii_table);
    std::memset(Ascii_shifted, 255, sizeof Ascii_shifted);
    auto row = [](int first, const char* plain, const char* shifted) {
        for (int i = 0; plain[i]; ++i) {
            Ascii_table[first + i] = static_cast<uint8_t>(plain[i]);
            if (shifted[i] != ' ' || plain[i] == ' ') Ascii_shifted[first + i] = static_cast<uint8_t>(shifted[i]);
        }
    };
    row(2, "1234567890-=", "!@#$%^&*()_+");
    row(16, "qwertyuiop[]", "QWERTYUIOP{}");
    row(30, "asdfghjkl;'`", "ASDFGHJKL:\"~");
    row(43, "\\zxcvbnm,./", "|ZXCVBNM<>?");
    Ascii_table[55] = '*';
    Ascii_table[57] = ' ';
    Ascii_shifted[57] = ' ';
}

static bool is_letter_key(int c) { return (c >= 16 && c <= 25) || (c >= 30 && c <= 38) || (c >= 44 && c <= 50); }

int key_to_ascii(int key)
{
    if (!Started) return 255;
    build_tables();
    int c = key & KEY_MASK;
    bool shift = (key & KEY_SHIFTED) != 0;
    switch (c) {
    case 55: return '*';
    case 74: return '-';
    case 78: return '+';
    case 181: return '/';
    default: break;
    }
    // The string is indexed from code 71, with - and + as fillers for 74 and 78: code 79 gives
    // index 8, which is '1'.
    if ((c >= 71 && c <= 83 && c != 74 && c != 78)) {
        if (!dinput_num_lock_on()) return 255;
        static const char pad[] = "789-456+1230.";
        return static_cast<uint8_t>(pad[c - 71]);
    }
    if (c >= 127) return c;
    bool use_shifted = is_letter_key(c) ? (shift != (Key_down[KEY_CAPSLOCK] != 0)) : shift;
    return use_shifted ? Ascii_shifted[c] : Ascii_table[c];
}

int key_from_ascii(int c)
{
    if (c < 0 || c > 256 || c == 255) return 0;
    build_tables();
    // Plain characters are searched first: '*' gives 55, not the shifted 8, while 'A' is found
    // only among the shifted ones and gives 128 + 30 = 158.
    for (int i = 0; i < 128; ++i)
        if (Ascii_table[i] == c) return i;
    for (int i = 0; i < 128; ++i)
        if (Ascii_shifted[i] == c) return 128 + i;
    return 0;
}

void key_clear_went_down() { std::memset(Key_went_down, 0, sizeof Key_went_down); }

void key_clear_all()
{
    std::memset(Held_keys, 0, sizeof Held_keys);
    Held_read_position = 0;
    std::memset(Key_down, 0, sizeof Key_down);
    // A key still held comes back as a new press at the next poll.
    std::memset(Key_raw_previous, 0, sizeof Key_raw_previous);
}

void key_reset_times()
{
    uint32_t now = now_ms();
    for (int i = 0; i < 256; ++i) key_reset_one(i), Key_down_time[i] = Key_last_repeat[i] = now;
}

// Key_down is left alone, so a key still held stays down and is timed from now.
void key_reset_one(int key)
{
    if (key < 0 || key > 255) return;
    uint32_t now = now_ms();
    Key_down_time[key] = Key_last_repeat[key] = now;
    Key_accumulated[key] = Key_press_count[key] = Key_release_count[key] = 0;
}

// Gives the share of the time since the last call for this key during which it was held. Last call
// at 1000, press at 1030, now 1040: 10 / 40 = 0.25.
float key_down_fraction(int key)
{
    if (key < 0 || key > 255) return 0.0f;
    uint32_t now = now_ms();
    uint32_t previous = Key_last_repeat[key];
    Key_last_repeat[key] = now;
    uint32_t interval = now - previous;
    if (interval <= 1) return Key_down[key] ? 1.0f : 0.0f;
    if (Key_down[key]) {
        uint32_t since = (static_cast<int32_t>(Key_down_time[key] - previous) > 0) ? now - Key_down_time[key] : interval;
        // Moving the start forward keeps the time just reported from being added again at release.
        Key_down_time[key] = now;
        return static_cast<float>(since) / static_cast<float>(interval);
    }
    uint32_t held = Key_accumulated[key];
    Key_accumulated[key] = 0;
    return static_cast<float>(held) / static_cast<float>(interval);
}

bool key_is_down_raw(int key, bool remap)
{
    if (key < 0 || key > 255) return false;
    return Key_down[remap ? key_remap_layout(key) : key] != 0;
}

// Code 41, the grave key, counts as a modifier here too.
bool key_is_modifier(int code)
{
    return code == 29 || code == 41 || code == 42 || code == 54 || code == 56 || code == 157 || code == 184;
}

// Reading empties the counter, so two callers would split the presses between them.
uint32_t key_take_press_count(int key)
{
    if (key < 0 || key > 255) return 0;
    uint32_t n = Key_press_count[key];
    Key_press_count[key] = 0;
    return n;
}

uint32_t key_take_release_count(int key)
{
    if (key < 0 || key > 255) return 0;
    uint32_t n = Key_release_count[key];
    Key_release_count[key] = 0;
    return n;
}

// A press and its release must pass through the same layout, or they can reach different entries.
void key_set_layout(int layout) { Layout = layout; }
int key_get_layout() { return Layout; }

// Closes the device and clears Started so that key_init can run again. Exit_registered is kept, so
// the exit handler is not added twice.
void key_reset_module()
{
    key_shutdown();
    Started = false;
    Disabled = false;
    Pause_key_down = false;
    Layout = KEY_LAYOUT_NONE;
    key_clear_all();
    key_clear_went_down();
    std::memset(Key_raw_previous, 0, sizeof Key_raw_previous);
    std::memset(Key_handed_out, 0, sizeof Key_handed_out);
    Last_pressed = Last_released = 0;
}
