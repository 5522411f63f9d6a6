// The menu-button layer over keyboard, mouse and game controllers.
#include "audio_input/menu_buttons.h"

#include "audio_input/force_feedback.h"
#include "audio_input/joystick.h"
#include "audio_input/keyboard.h"
#include "audio_input/mouse.h"
#include "core/console.h"
#include "core/game_state.h"

// Each button query settles the controller first: CTRL_ANY becomes a loop that calls the same
// function for the keyboard and then for the pads below joy_count(). The abstract button is then
// looked up in Button_map, whose row names the keys and the pad button to ask the device layers
// about. No button state is kept here, so answers are as fresh as the last key, mouse and joystick
// polls. Press and repeat queries answer false until ctrl_init has set Started.
int32_t Ctrl_menu_controller = -1;
int32_t Ctrl_player_controller = -1;
int32_t Ctrl_lost_controller = -1;
uint8_t Ctrl_word[2];
bool Good_vibrations = true;

CONSOLE_BOOL(Cmd_vibrate, "vibrate", Good_vibrations);

static bool Started;
static int32_t Keyboard_repeat_ms = 300;

struct menu_button_map {
    int32_t button;
    int32_t keys[3];  // 0 ends the list
    int32_t pad;      // -1 none
};

// ACCEPT and SELECT share Enter and one pad button, but Space counts for ACCEPT and not for
// SELECT. Pause and Menu have no row, so find_button gives null and the queries answer false.
static const menu_button_map Button_map[] = {
    {MENU_BUTTON_ACCEPT, {KEY_ENTER, KEY_PAD_ENTER, KEY_SPACE}, JOY_PAD_ACCEPT},
    {MENU_BUTTON_TAB, {KEY_TAB, 0, 0}, -1},
    {MENU_BUTTON_SPACE, {KEY_SPACE, 0, 0}, -1},
    {MENU_BUTTON_UP, {KEY_UP, 0, 0}, JOY_PAD_UP},
    {MENU_BUTTON_DOWN, {KEY_DOWN, 0, 0}, JOY_PAD_DOWN},
    {MENU_BUTTON_LEFT, {KEY_LEFT, 0, 0}, JOY_PAD_LEFT},
    {MENU_BUTTON_RIGHT, {KEY_RIGHT, 0, 0}, JOY_PAD_RIGHT},
    {MENU_BUTTON_SELECT, {KEY_ENTER, KEY_PAD_ENTER, 0}, JOY_PAD_ACCEPT},
    {MENU_BUTTON_BACK, {KEY_ESCAPE, 0, 0}, JOY_PAD_BACK},
};

static const menu_button_map* find_button(int32_t button)
{
    for (const menu_button_map& m : Button_map)
        if (m.button == button) return &m;
    return nullptr;
}

void ctrl_init()
{
    // A second call returns early, so a player controller chosen since the first one is kept.
    if (Started) return;
    Ctrl_menu_controller = CTRL_ANY;
    Ctrl_player_controller = CTRL_KEYBOARD;
    Ctrl_word[0] = 255;
    Started = true;
}

bool ctrl_is_present(int32_t controller)
{
    // Both -1 and -2 count as present; a connection is looked up for pads alone.
    if (controller < 0) return true;
    return joy_is_connected(controller);
}

bool ctrl_is_usable(int32_t controller) { return Started && ctrl_is_present(controller); }

bool ctrl_stub_true(int32_t) { return true; }

static bool keyboard_pressed(const menu_button_map* m)
{
    for (int32_t k : m->keys)
        if (k && key_went_down(k)) return true;
    return m->button == MENU_BUTTON_SELECT && mouse_button_pressed(2);
}

static bool keyboard_repeat(const menu_button_map* m)
{
    for (int32_t k : m->keys)
        if (k && key_pressed_repeat(k, Keyboard_repeat_ms)) return true;
    // The repeat time applies to keys. Mouse button 2 is asked for a new press, so holding it
    // answers once.
    return m->button == MENU_BUTTON_SELECT && mouse_button_pressed(2);
}

bool ctrl_button_pressed(int32_t controller, int32_t button, bool skip_keyboard)
{
    if (!Started) return false;
    if (controller == CTRL_ANY) {
        // Starting at -1 keeps the keyboard in the search when joy_count() is 0; with two pads the
        // loop asks -1, 0 and 1.
        for (int32_t c = CTRL_KEYBOARD; c < joy_count(); ++c)
            if (ctrl_button_pressed(c, button, skip_keyboard)) return true;
        return false;
    }
    const menu_button_map* m = find_button(button);
    if (!m) return false;
    // The keyboard also answers for a pad number: Enter satisfies ACCEPT on controller 0 unless
    // skip_keyboard is set.
    if (!skip_keyboard && keyboard_pressed(m)) return true;
    if (controller < 0) return false;
    return m->pad >= 0 && joy_button_went_down(controller, m->pad);
}

bool ctrl_button_repeat(int32_t controller, int32_t button, bool skip_keyboard)
{
    // Repeats stop in the lost-controller state, while ctrl_button_pressed has no such test and
    // still reports new presses there.
    if (!Started || gamestate_current() == GS_CONTROLLER_LOST) return false;
    if (controller == CTRL_ANY) {
        for (int32_t c = CTRL_KEYBOARD; c < joy_count(); ++c)
            if (ctrl_button_repeat(c, button, skip_keyboard)) return true;
        return false;
    }
    // A disconnected pad ends the query before the keyboard is tried, unlike in
    // ctrl_button_pressed.
    if (!ctrl_is_present(controller)) return false;
    const menu_button_map* m = find_button(button);
    if (!m) return false;
    if (!skip_keyboard && keyboard_repeat(m)) return true;
    if (controller < 0) return false;
    return m->pad >= 0 && joy_button_down(controller, m->pad);
}

// ms may be null and is written just when the answer is true. Keys and mouse count for a negative
// controller alone here, so a pad number never picks up a held key.
bool ctrl_button_held(int32_t controller, int32_t button, int32_t* ms)
{
    if (controller == CTRL_ANY) {
        for (int32_t c = CTRL_KEYBOARD; c < joy_count(); ++c)
            if (ctrl_button_held(c, button, ms)) return true;
        return false;
    }
    const menu_button_map* m = find_button(button);
    if (!m) return false;
    if (controller < 0) {
        for (int32_t k : m->keys) {
            if (k && key_is_down(k)) {
                if (ms) *ms = key_held_ms(k);
                return true;
            }
        }
        if (m->button == MENU_BUTTON_SELECT && mouse_button_down(2)) {
            if (ms) *ms = mouse_button_held_ms(2);
            return true;
        }
        return false;
    }
    if (m->pad < 0 || !joy_button_down(controller, m->pad)) return false;
    if (ms) *ms = joy_button_held_ms(controller, m->pad);
    return true;
}

void ctrl_reset_buttons(int32_t controller)
{
    if (controller == CTRL_ANY) {
        for (int32_t c = 0; c < joy_count(); ++c) joy_reset_inputs(c);
    } else if (controller >= 0) {
        joy_reset_inputs(controller);
    }
}

void ctrl_get_stick(int32_t, int32_t, float* x, float* y)
{
    if (x) *x = 0.0f;
    if (y) *y = 0.0f;
}

bool ctrl_stick_pushed(int32_t, int32_t, int32_t) { return false; }

bool ctrl_sticks_centred(int32_t controller, bool flag)
{
    if (controller == CTRL_ANY) {
        for (int32_t c = CTRL_KEYBOARD; c < joy_count(); ++c)
            if (!ctrl_sticks_centred(c, flag)) return false;
        return true;
    }
    return flag || !Started || !ctrl_is_present(controller);
}

// Has to agree with the pad column of Button_map; otherwise a repeat time would be set on a pad
// button that ctrl_button_repeat doesn't ask about.
static int32_t pad_of_button(int32_t button)
{
    switch (button) {
    case MENU_BUTTON_ACCEPT:
    case MENU_BUTTON_SELECT: return JOY_PAD_ACCEPT;
    case MENU_BUTTON_BACK: return JOY_PAD_BACK;
    case MENU_BUTTON_UP: return JOY_PAD_UP;
    case MENU_BUTTON_RIGHT: return JOY_PAD_RIGHT;
    case MENU_BUTTON_DOWN: return JOY_PAD_DOWN;
    case MENU_BUTTON_LEFT: return JOY_PAD_LEFT;
    default: return -1;
    }
}

void ctrl_set_button_repeat(int32_t controller, int32_t button, int32_t ms)
{
    if (controller == CTRL_ANY) {
        for (int32_t c = CTRL_KEYBOARD; c < joy_count(); ++c) ctrl_set_button_repeat(c, button, ms);
        return;
    }
    // The keyboard has one repeat time for all its keys, so setting it for Up changes Enter as
    // well.
    if (controller < 0) {
        Keyboard_repeat_ms = ms;
        return;
    }
    int32_t pad = pad_of_button(button);
    if (pad >= 0) joy_set_pad_repeat(controller, pad, ms);
}

void ctrl_set_axis_repeat(int32_t controller, int32_t ms)
{
    if (controller == CTRL_ANY) {
        for (int32_t c = 0; c < joy_count(); ++c) joy_set_axis_repeat(c, ms);
    } else if (controller >= 0) {
        joy_set_axis_repeat(controller, ms);
    }
}

void ctrl_poll_joysticks()
{
    if (!Started) return;
    for (int32_t c = 0; c < joy_count(); ++c) joy_device_poll(joy_get_device(c));
}

void ctrl_stop_vibration()
{
    if (!Started) return;
    ffb_stop_all(true);
    ffb_purge_finished();
}

// count receives the full number whatever max is. With two pads it is 3: max 3 fills -1, 0, 1,
// while max 2 writes just the first entry.
int32_t ctrl_list(int32_t max, int32_t* out, int32_t* count)
{
    int32_t n = joy_count() + 1;
    if (count) *count = n;
    if (out && max > 0) out[0] = CTRL_KEYBOARD;
    if (out && max >= n)
        for (int32_t i = 1; i < n; ++i) out[i] = i - 1;
    return 0;
}

void ctrl_reset_module()
{
    Started = false;
    Ctrl_menu_controller = -1;
    Ctrl_player_controller = -1;
    Ctrl_lost_controller = -1;
    Ctrl_word[0] = Ctrl_word[1] = 0;
    Keyboard_repeat_ms = 300;
}
