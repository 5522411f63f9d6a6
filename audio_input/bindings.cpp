// Control bindings: defaults, editing operations of the controls menu, and input names.
#include "audio_input/bindings.h"

#include "audio_input/joystick.h"
#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "audio_input/key_names.h"

#include <cstring>

// A player's input setup sits in one control_config, and the functions here fill, edit and read
// its rows. binding_init picks controller 0 when a game controller is present, then binding_reset
// sets the modes and, unless told to keep them, rebuilds keys and mouse buttons from the default
// tables. The binding operations first take an input away from the row that holds it and then give
// it to the new action, so the input moves instead of being doubled. Display reads go through
// binding_key and binding_mouse, which treat stored values outside the tables as none.
static const char* const Action_names[CONTROL_NAMED_ACTIONS] = {
    "fire primary", "fire secondary", "use", "jump", "crouch", "holster weapon", "reload", "next weapon",
    "prev weapon", "move forward", "move back", "slide left", "slide right", "slide up", "slide down",
    "look down", "look up", "turn left", "turn right", "bank left", "bank right", "objectives",
    "next grenade", "prev grenade", "grenade throw", "night vision", "quick spin", "pistol",
    "machine pistol", "silenced machine gun", "shotgun", "assault rifle", "sniper rifle",
    "grenade launcher", "NICW", "super sniper rifle", "rail gun", "heavy machine gun", "stinger",
    "anti-personnel", "nano machine pistols", "unused",
};

// A k2 of 0 means the row has no second default key; binding_set_keys skips a zero there.
struct default_keys {
    int row;
    int k1, k2;
};

// Row 9, for example, gets 17 in slot 0 and 200 in slot 1. A row without an entry, such as 5, is
// left with no key after a full reset.
static const default_keys Default_keys[] = {
    {0, 29, 0},   {1, 56, 0},   {2, 18, 0},   {3, 57, 0},   {4, 46, 0},   {6, 19, 0},   {7, 52, 0},
    {8, 51, 0},   {9, 17, 200}, {10, 31, 208}, {11, 30, 203}, {12, 32, 205}, {15, 199, 0}, {16, 207, 0},
    {17, 211, 0}, {18, 209, 0}, {21, 15, 24}, {22, 40, 0},  {23, 39, 0},  {24, 28, 34}, {25, 49, 0},
    {27, 2, 0},   {28, 3, 0},   {29, 4, 0},   {30, 5, 0},   {31, 6, 0},   {32, 7, 0},   {33, 8, 0},
    {34, 9, 0},   {35, 10, 0},  {36, 11, 0},  {37, 12, 0},  {38, 13, 0},  {39, 27, 0},  {40, 26, 0},
    {41, 53, 0},
};

// Filled with localised texts by the interface at run time; English until then.
static const char* Mouse_button_names[MOUSE_BUTTONS] = {
    "Left Mouse", "Right Mouse", "Middle Mouse", "Mouse 4", "Mouse 5",
    "Mouse 6",    "Mouse 7",     "Mouse 8",      "Wheel Up", "Wheel Down",
};

static bool valid_action(int action) { return action >= 0 && action < CONTROL_ACTIONS; }

const char* binding_action_name(int action)
{
    return action >= 0 && action < CONTROL_NAMED_ACTIONS ? Action_names[action] : nullptr;
}

// The extra null test is needed because binding_set_mouse_button_name stores whatever pointer it
// is given, null included.
const char* binding_mouse_button_name(int button)
{
    return button >= 0 && button < MOUSE_BUTTONS && Mouse_button_names[button] ? Mouse_button_names[button] : "";
}

// Keeps the pointer and makes no copy, so the text must stay alive and unchanged for as long as
// the name can be shown.
void binding_set_mouse_button_name(int button, const char* text)
{
    if (button >= 0 && button < MOUSE_BUTTONS) Mouse_button_names[button] = text;
}

// Filters on reading and leaves the stored value alone: a stored 400 reads as 0, which also means
// an empty slot.
int binding_key(const control_config* config, int action, int slot)
{
    if (!config || !valid_action(action) || slot < 0 || slot >= CONTROL_KEYS) return 0;
    int k = config->rows[action].keys[slot];
    return k >= 0 && k <= 255 ? k : 0;
}

// None is -1 here and not 0, because 0 is a real mouse button.
int binding_mouse(const control_config* config, int action)
{
    if (!config || !valid_action(action)) return -1;
    int b = config->rows[action].mouse_button;
    return b >= 0 && b < MOUSE_BUTTONS ? b : -1;
}

// The row number doubles as the action number for the joystick module. The two named modes are
// skipped; any other stored value is handed over as it is.
static void apply_modes(control_config* config)
{
    for (int row = 0; row < CONTROL_ACTIONS; ++row) {
        int32_t mode = config->rows[row].mode;
        if (mode != CONTROL_MODE_ON_PRESS && mode != CONTROL_MODE_HELD) joy_set_input_action(config->controller, row, mode);
    }
}

// Sets the configuration up from nothing, except for the leading field, which it does not write.
// The keyboard GUID is the fallback and is replaced when controller 0 exists.
void binding_init(control_config* config)
{
    config->controller = -1;
    config->guid = GUID_SysKeyboard;
    if (joy_count() > 0) {
        config->controller = 0;
        joy_get_guid(&config->guid, 0);
    }
    Ctrl_player_controller = config->controller;
    config->word_a = 0;
    config->word_b = 0;
    config->byte_c = 0;
    config->sensitivity[0] = 0.6f;
    config->sensitivity[1] = 0.3f;
    config->sensitivity[2] = 0.1f;
    config->sensitivity[3] = 0.07f;
    binding_reset(config, 0, false, 0);
    apply_modes(config);
}

// Modes and joy_button go back to defaults on each call; keep_keys decides only whether the keys
// and mouse buttons are rebuilt too. The two unnamed parameters have no effect.
void binding_reset(control_config* config, int, bool keep_keys, int)
{
    for (control_row& r : config->rows) {
        r.joy_button = -1;
        r.mode = CONTROL_MODE_ON_PRESS;
    }
    // Must follow the loop above, which has just set these rows to on-press as well.
    for (int row : {0, 1, 4, 7, 8, 21}) config->rows[row].mode = CONTROL_MODE_HELD;
    if (keep_keys) return;
    // Empties the slots before the defaults go in, because binding_set_keys leaves slots 1 to 3
    // untouched when it is passed zeros.
    for (control_row& r : config->rows) {
        for (int32_t& k : r.keys) k = 0;
        r.mouse_button = -1;
    }
    binding_default_keys(config);
    binding_default_mouse(config);
}

void binding_reset_all(control_config* config) { binding_reset(config, 0, false, 0); }

// Keys and mouse buttons survive, as keep_keys is true.
void binding_reset_joystick(control_config* config)
{
    config->word_a = 0;
    binding_reset(config, 0, true, 0);
    apply_modes(config);
}

// Writes over slot 0 of the listed rows but does not empty their other slots first; binding_reset
// does that beforehand. Row 42 always ends up without keys.
void binding_default_keys(control_config* config)
{
    for (const default_keys& d : Default_keys) binding_set_keys(config, d.row, d.k1, d.k2, 0, 0);
    binding_clear_keys(config, 42);
}

void binding_default_mouse(control_config* config)
{
    // The arrays run in parallel: row 7 gets button 8 (wheel up) and row 8 gets button 9 (wheel
    // down).
    const int rows[] = {0, 1, 6, 7, 8}, buttons[] = {0, 1, 2, 8, 9};
    for (int i = 0; i < 5; ++i) binding_set_mouse(config, rows[i], buttons[i]);
}

// k1 is stored even when it is 0, while a zero k2, k3 or k4 keeps what the slot already held. Use
// binding_clear_keys to empty a row.
void binding_set_keys(control_config* config, int action, int k1, int k2, int k3, int k4)
{
    if (!valid_action(action)) return;
    int32_t* keys = config->rows[action].keys;
    keys[0] = k1;
    if (k2) keys[1] = k2;
    if (k3) keys[2] = k3;
    if (k4) keys[3] = k4;
}

void binding_set_mouse(control_config* config, int action, int button)
{
    if (valid_action(action)) config->rows[action].mouse_button = button;
}

// Takes out the first match only and returns its row, or -1 when no searched row has the key. An
// only_action of 0 searches every row.
int binding_remove_key(control_config* config, int key, int only_action)
{
    for (int row = 0; row < CONTROL_ACTIONS; ++row) {
        if (only_action != 0 && row != only_action) continue;
        int32_t* keys = config->rows[row].keys;
        for (int i = 0; i < CONTROL_KEYS; ++i) {
            if (keys[i] != key) continue;
            // Closes the gap so that slot 0, the one binding_key_name shows, holds the next key:
            // removing 17 from {17, 200, 0, 0} leaves {200, 0, 0, 0}.
            for (int j = i; j < CONTROL_KEYS - 1; ++j) keys[j] = keys[j + 1];
            keys[CONTROL_KEYS - 1] = 0;
            return row;
        }
    }
    return -1;
}

void binding_clear_keys(control_config* config, int action)
{
    if (!valid_action(action)) return;
    for (int32_t& k : config->rows[action].keys) k = 0;
}

// The new key becomes the first one and the fourth drops off: inserting 5 into {1, 2, 3, 4} gives
// {5, 1, 2, 3}.
void binding_insert_key(control_config* config, int key, int action)
{
    if (!valid_action(action)) return;
    int32_t* keys = config->rows[action].keys;
    // Runs from the end down, since copying upward from slot 0 would spread the first key over the
    // whole row.
    for (int j = CONTROL_KEYS - 1; j > 0; --j) keys[j] = keys[j - 1];
    keys[0] = key;
}

// Removal comes first; after the insert, the search could find and remove the key just added.
int binding_bind_key(control_config* config, int key, int action, int)
{
    binding_remove_key(config, key, 0);
    binding_insert_key(config, key, action);
    return 1;
}

// Works on the mouse_button field. An only_action of 0 searches every row, and the search stops at
// the first match.
int binding_unbind_joy_button(control_config* config, int button, int only_action)
{
    for (int row = 0; row < CONTROL_ACTIONS; ++row) {
        if (only_action != 0 && row != only_action) continue;
        if (config->rows[row].mouse_button == button) {
            config->rows[row].mouse_button = -1;
            return row;
        }
    }
    return -1;
}

// Also works on mouse_button. With swap, the row that loses the button receives the one this
// action had: if row 0 has button 0 and row 1 has button 1, binding 1 to row 0 leaves row 1 with
// button 0. Without swap, row 1 would be left at -1.
void binding_bind_joy_button(control_config* config, int button, int action, bool swap)
{
    if (!valid_action(action)) return;
    int32_t previous = config->rows[action].mouse_button;
    int row = binding_unbind_joy_button(config, button, 0);
    if (swap && row >= 0 && row != action) config->rows[row].mouse_button = previous;
    config->rows[action].mouse_button = button;
}

void binding_clear_joy_button(control_config* config, int action)
{
    if (valid_action(action)) config->rows[action].mouse_button = -1;
}

// Tries inputs in a fixed order: controller button, controller hat, mouse button, then the key in
// slot 0. is_key may be null; it becomes true only when the key is reached, even if that slot is
// empty.
const char* binding_key_name(control_config* config, int action, bool* is_key)
{
    if (is_key) *is_key = false;
    if (!valid_action(action)) return "";
    if (config->controller >= 0) {
        int button = joy_button_of_action(config->controller, action);
        if (button >= 0) return joy_button_name(config->controller, button);
        int direction = 0;
        int hat = joy_hat_of_action(config->controller, action, &direction);
        if (hat >= 0) return joy_hat_direction_name(config->controller, hat, direction);
    }
    int mouse = binding_mouse(config, action);
    if (mouse >= 0) return binding_mouse_button_name(mouse);
    if (is_key) *is_key = true;
    return key_name_text(binding_key(config, action, 0));
}

// The joy_button counterpart of binding_bind_joy_button, with the same swap rule.
void binding_set_joy_button(control_config* config, int button, int action, bool swap)
{
    if (!valid_action(action)) return;
    int32_t previous = config->rows[action].joy_button;
    int row = binding_take_joy_button(config, button, 0);
    if (swap && row >= 0 && row != action) config->rows[row].joy_button = previous;
    config->rows[action].joy_button = button;
}

int binding_take_joy_button(control_config* config, int button, int only_action)
{
    for (int row = 0; row < CONTROL_ACTIONS; ++row) {
        if (only_action != 0 && row != only_action) continue;
        if (config->rows[row].joy_button == button) {
            config->rows[row].joy_button = -1;
            return row;
        }
    }
    return -1;
}

void binding_clear_joy_field(control_config* config, int action)
{
    if (valid_action(action)) config->rows[action].joy_button = -1;
}

// Compares against joy_button and clears every row that matches, unlike the search functions
// above, which stop at the first.
void binding_unbind_key(control_config* config, int value)
{
    for (control_row& r : config->rows)
        if (r.joy_button == value) r.joy_button = -1;
}

void binding_replace_key(control_config* config, int old_value, int new_value)
{
    for (control_row& r : config->rows)
        if (r.joy_button == old_value) r.joy_button = new_value;
}

// Copies the rows and word_a only. The destination keeps its own controller, GUID, sensitivities
// and other fields.
void binding_copy(control_config* destination, const control_config* source)
{
    std::memcpy(destination->rows, source->rows, sizeof destination->rows);
    destination->word_a = source->word_a;
}
