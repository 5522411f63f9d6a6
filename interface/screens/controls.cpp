// The controls screen: the action list, the mapping texts, capture of a new input and the
// leave check.
#include "interface/screens/controls.h"

#include "audio_input/bindings.h"
#include "audio_input/joystick.h"
#include "audio_input/key_names.h"
#include "audio_input/keyboard.h"
#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "interface/menu_screens.h"
#include "interface/screens/main_menu.h"
#include "graphics/font.h"
#include "interface/screens/options_menu.h"
#include "interface/ui/menu_colors.h"
#include "interface/ui/menu_widgets.h"

#include <cstdio>
#include <cstring>

// Shows the bindings of the chosen device and lets the player replace them, with all state in one
// shared object that the drawing and input callbacks of the settings frame work on. Activating a
// row starts a capture, which owns the input until something is bound or Escape cancels it.
// Leaving is refused while a required action has no binding. The table's order is the list's
// order, and its index also identifies a row's widget and its mouse area; an action of -1 marks a
// heading, which cannot be selected.
const controls_row_def Controls_rows[CONTROLS_ROWS] = {
    {-1, 332, false}, {9, 333, true},   {10, 334, true},  {11, 335, true},  {12, 336, true},  {15, 337, true},
    {16, 338, true},  {17, 339, true},  {18, 340, true},  {-1, 341, false}, {0, 290, true},   {1, 291, true},
    {2, 292, true},   {3, 293, true},   {4, 294, true},   {7, 295, true},   {8, 296, true},   {6, 297, true},
    {21, 298, true},  {41, 632, false}, {22, 299, true},  {23, 300, false}, {24, 301, true},  {25, 302, true},
    {26, 303, false}, {-1, 342, false}, {27, 343, false}, {28, 344, false}, {29, 565, false}, {30, 151, false},
    {31, 158, false}, {32, 155, false}, {33, 416, false}, {34, 161, false}, {35, 164, false}, {36, 157, false},
    {37, 569, false}, {38, 160, false}, {39, 165, false}, {40, 345, false},
};

controls_screen_state Controls_screen;

namespace {

controls_screen_state& M = Controls_screen;
// Key and mouse changes go into the options menu's working settings, while controller bindings are
// reached through the joystick functions. That is why the text and check functions below take both
// a config and a controller.
control_config& config() { return Options_menu.working.controls; }

constexpr int32_t ROW_X = 25, MAPPING_X = 241, LIST_Y = 121, ROW_STEP = 21;
constexpr int32_t KEY_ESCAPE = 1, KEY_PAUSE = 0xC5;

// A controller of -1 stands for keyboard and mouse alone, and callers then skip the joystick
// lookups.
bool controllers_shown(int32_t controller) { return controller >= 0 && joy_count() > 0; }

// A key code or mouse button outside the tables shows string 149 and binds nothing.
const char* unknown_name() { return *settings_text_slot(149); }

// Expects out to be terminated and to hold CONTROLS_MAPPING_SIZE bytes. Empty parts are dropped
// before the separator is added, so "A", "" and "B" become "A, B"; a part that does not fit is cut
// off.
void append(char* out, const char* part)
{
    if (!part || !part[0]) return;
    const size_t used = std::strlen(out);
    if (used >= CONTROLS_MAPPING_SIZE - 1) return;
    std::snprintf(out + used, CONTROLS_MAPPING_SIZE - used, "%s%s", used ? ", " : "", part);
}

// Moves the window by the least amount that shows the selected row. If ten rows were visible,
// selecting row 12 with the top at 0 would set the top to 12 - 9 = 3.
void scroll_into_view()
{
    if (M.selected_row < M.scroll_top) M.scroll_top = M.selected_row;
    if (M.selected_row > M.scroll_top + CONTROLS_VISIBLE - 1) M.scroll_top = M.selected_row - (CONTROLS_VISIBLE - 1);
}

int32_t selected_action() { return Controls_rows[M.selected_row].action; }

void set_buttons_enabled(bool on)
{
    M.reset.disabled = M.clear.disabled = M.done.disabled = on ? 0 : 1;
    // Make Default needs a controller as well, since there is no controller configuration to store
    // for keyboard and mouse.
    M.make_default.disabled = on && M.controller != -1 ? 0 : 1;
}

void start_capture()
{
    M.capturing = true;
    set_buttons_enabled(false);
    Options_menu.changed = true;
    menu_play_sound(MENU_SND_SELECT);
    // Keys stay disabled for the whole capture. end_capture does not lift this; the last line of
    // input() does, in the same frame the capture ends.
    key_set_disabled(true);
    key_reset_times();
}

void end_capture()
{
    M.capturing = false;
    set_buttons_enabled(true);
}

// The action that had the button takes this action's previous one.
void bind_mouse_button(int32_t action, int32_t button)
{
    control_config& c = config();
    // Read before the loop overwrites anything, because the two actions swap. If A has button 0
    // and B has 1, binding 0 to B leaves A with 1; if B had none, A ends up with none.
    const int32_t previous = c.rows[action].mouse_button;
    for (control_row& r : c.rows)
        if (r.mouse_button == button) r.mouse_button = previous;
    c.rows[action].mouse_button = button;
}

// Tries keys, mouse buttons, controller buttons, hats and axes in that order, and the first hit
// ends the capture. If nothing is found it returns with capturing still set, so the next frame
// tries again.
void capture()
{
    const int32_t action = selected_action();
    // The bits in 0xF800 are removed so that the comparisons and the binding work on the bare key
    // code.
    const int32_t key = key_pop_went_down() & ~0xF800;
    if (key == KEY_ESCAPE) {
        end_capture();
        return;
    }
    // The pause key is not bindable; it falls through to the other devices and the capture goes
    // on.
    if (key > 0 && key != KEY_PAUSE) {
        binding_bind_key(&config(), key, action, 0);
        end_capture();
        return;
    }
    for (int32_t b = 0; b < MOUSE_BUTTONS; ++b)
        if (mouse_button_pressed(b)) {
            bind_mouse_button(action, b);
            end_capture();
            return;
        }
    if (!controllers_shown(M.controller)) return;
    const int32_t c = M.controller;
    const int32_t button = joy_first_pressed_button(c);
    if (button >= 0) {
        joy_bind_button(c, button, action);
        end_capture();
        return;
    }
    int32_t direction = 0;
    const int32_t hat = joy_first_pressed_hat(c, &direction);
    if (hat >= 0) {
        joy_bind_hat(c, hat, direction, action);
        end_capture();
        return;
    }
    const int32_t axis = joy_first_moved_axis(c);
    // An axis is accepted only for an action that has an axis function. For other actions the
    // movement is ignored and the capture keeps waiting.
    if (axis >= 0 && joy_axis_function_of_action(action) >= 0) {
        joy_bind_axis(c, axis, action);
        end_capture();
    }
}

// Clears one side only: with a controller chosen its buttons, hats and axis lose the action and
// the keys stay, otherwise the keys and mouse button go and the controller is untouched.
void clear_selected()
{
    const int32_t action = selected_action();
    if (action < 0) return;
    if (M.controller >= 0) {
        if (joy_device* dev = joy_get_device(M.controller))
            for (int32_t i = 0; i < joy_input_count(dev); ++i) {
                int32_t* bound = joy_input_action(dev, i);
                if (bound && *bound == action) *bound = -1;
            }
        joy_unbind_axis(M.controller, action);
    } else {
        for (int32_t& k : config().rows[action].keys) k = 0;
        config().rows[action].mouse_button = -1;
    }
}

void reset_yes()
{
    Options_menu.changed = true;
    binding_reset_all(&config());
    // The controller's bindings are not part of the config, so resetting them takes a separate
    // load.
    if (M.controller >= 0) joy_config_load(M.controller, nullptr);
}

void make_default_yes()
{
    if (M.controller >= 0) Options_save.controller_config(M.controller, nullptr);
}

void leave()
{
    const int32_t unbound = controls_first_unbound(&config(), M.controller);
    if (unbound >= 0) {
        // Static, so the text is still valid after this function returns and the popup is on
        // screen.
        static char text[256];
        std::snprintf(text, sizeof text, "%s", menu_localised(846, "No key or button is bound to the action: %s"));
        char shown[320];
        const char* label = *settings_text_slot(Controls_rows[unbound].label);
        // The text is the string table's; only its first %s takes the label.
        const char* at = std::strstr(text, "%s");
        // The translated string is never used as a format itself, so other percent signs in it are
        // copied as they are. Without a %s it is shown unchanged.
        if (at) std::snprintf(shown, sizeof shown, "%.*s%s%s", static_cast<int>(at - text), text, label, at + 2);
        else std::snprintf(shown, sizeof shown, "%s", text);
        std::snprintf(text, sizeof text, "%s", shown);
        Front_end_popups.show_ok(menu_localised(782, "CONTROLS"), text, nullptr, Ctrl_menu_controller, 1);
    } else {
        settings_frame_leave(&M.frame);
    }
    menu_play_sound(MENU_SND_BACK);
    // Until here the device choice lives only in M.controller. A change is written to the config
    // together with the controller's GUID, and the player's active controller switches with it.
    if (M.controller != config().controller) {
        Options_menu.changed = true;
        config().controller = M.controller;
        Ctrl_player_controller = M.controller;
        joy_get_guid(&config().guid, M.controller);
    }
}

void move_selection(bool up)
{
    // Steps over headings: down from row 8 passes heading 9 and selects row 10. The list does not
    // wrap, so past either end the selection stays where it is.
    for (int32_t r = M.selected_row + (up ? -1 : 1); r >= 0 && r < CONTROLS_ROWS; r += up ? -1 : 1)
        if (Controls_rows[r].action >= 0) {
            M.selected_row = r;
            menu_play_sound(up ? MENU_SND_SCROLL_UP : MENU_SND_SCROLL_DOWN);
            scroll_into_view();
            return;
        }
    // Up from the first action brings its heading into view.
    if (up) {
        menu_play_sound(MENU_SND_SCROLL_UP);
        M.scroll_top = 0;
    }
}

void input(int32_t c)
{
    ui_hot_area* areas[CONTROLS_AREAS];
    // The rows come first so that a result below CONTROLS_ROWS is directly a table index; the bar
    // and buttons follow at their CONTROLS_AT_ positions.
    for (int32_t i = 0; i < CONTROLS_ROWS; ++i) areas[i] = &M.rows[i];
    areas[CONTROLS_AT_BAR] = &M.bar;
    areas[CONTROLS_AT_DEVICE] = &M.device;
    areas[CONTROLS_AT_RESET] = &M.reset;
    areas[CONTROLS_AT_CLEAR] = &M.clear;
    areas[CONTROLS_AT_MODIFY] = &M.modify;
    areas[CONTROLS_AT_DONE] = &M.done;
    areas[CONTROLS_AT_MAKE_DEFAULT] = &M.make_default;
    const int32_t clicked = ui_dispatch_mouse(areas, CONTROLS_AREAS, nullptr);
    bool row_activated = false;
    if (clicked >= 0 && clicked < CONTROLS_ROWS && Controls_rows[clicked].action >= 0) {
        // Compared before the selection changes, so the first click on a row only selects it and a
        // click on the row already selected starts a capture.
        row_activated = clicked == M.selected_row;
        M.selected_row = clicked;
    }
    // The device choice writes M.controller directly, so the button is brought up to date here. A
    // disabled Reset button means a capture is running, during which Make Default must stay
    // disabled too.
    if (!M.reset.disabled) M.make_default.disabled = M.controller == -1 ? 1 : 0;
    if (M.capturing) {
        capture();
    } else if (ctrl_button_pressed(c, MENU_BUTTON_SELECT, false) || row_activated || clicked == CONTROLS_AT_MODIFY) {
        // capture() is first called on the next frame, so the press that started it is not
        // examined as a new binding in this one.
        start_capture();
    } else if (mouse_button_pressed(MOUSE_WHEEL_UP)) {
        // The wheel moves only the view. The selected row may scroll out of sight, and the next Up
        // or Down brings the selection back into view.
        if (M.scroll_top > 0) --M.scroll_top;
    } else if (mouse_button_pressed(MOUSE_WHEEL_DOWN)) {
        if (M.scroll_top + CONTROLS_VISIBLE < CONTROLS_ROWS) ++M.scroll_top;
    } else if (ctrl_button_repeat(c, MENU_BUTTON_UP, false)) {
        move_selection(true);
    } else if (ctrl_button_repeat(c, MENU_BUTTON_DOWN, false)) {
        move_selection(false);
    } else if (clicked == CONTROLS_AT_RESET) {
        settings_ask_defaults(reset_yes, c);
    } else if (clicked == CONTROLS_AT_MAKE_DEFAULT && !M.make_default.disabled) {
        Front_end_popups.show_yes_no(
            menu_localised(275, "DEFAULTS"),
            menu_localised(850, "Are you sure you want to change the default configuration for this controller?"),
            make_default_yes, nullptr, c, 1, 1);
        menu_play_sound(MENU_SND_SELECT);
    } else if (clicked == CONTROLS_AT_CLEAR) {
        clear_selected();
        Options_menu.changed = true;
        menu_play_sound(MENU_SND_SELECT);
    } else if (ctrl_button_pressed(c, MENU_BUTTON_BACK, false) || clicked == CONTROLS_AT_DONE) {
        leave();
    }
    if (!M.capturing) key_set_disabled(false);
}

void draw(float slide)
{
    const int32_t left = settings_frame_left(slide), right = settings_frame_right(slide);
    menu_draw_title(18 + left, 32, menu_localised(782, "CONTROLS"), Gr_font_title, -1.0f, false);
    menu_set_faded_color(Text_title_color);
    const char* function = menu_localised(348, "Function");
    const char* mapping = menu_localised(349, "Mapping");
    menu_draw_text(128 - menu_text_width(function, -1) / 2 + left, 75, function, -1, GR_MODE_2D_BITMAP);
    menu_draw_text(366 - menu_text_width(mapping, -1) / 2 + right, 75, mapping, -1, GR_MODE_2D_BITMAP);
    menu_set_faded_color(Text_selected_lines_color);
    gr_rect(ROW_X + left, 118, 466, 3, GR_MODE_2D_FLAT, true);
    gr_rect(ROW_X + left, 349, 466, 3, GR_MODE_2D_FLAT, true);
    if (M.capturing) {
        menu_set_faded_color(Text_selected_color);
        const char* prompt = M.controller == -1
                                 ? menu_localised(350, "Press new keyboard or mouse button")
                                 : menu_localised(849, "Press new keyboard, mouse, or controller button");
        menu_draw_text(18 + left, 383, prompt, -1, GR_MODE_2D_BITMAP);
    }
    const char* glyph[1] = {M.capturing ? "\xAF " : "\xAD "};
    const char* label[1] = {M.capturing ? menu_localised(351, "Cancel") : menu_localised(35, "Modify")};
    menu_button_bar(true, 18 - left, 0, 1, glyph, label);
    ui_text_button_place(&M.reset, 6 + left, 386);
    M.reset.render(false);
    ui_text_button_place(&M.clear, 6 + left, 417);
    M.clear.render(false);
    ui_text_button_place(&M.done, 506 + right, 417);
    M.done.render(false);
    if (!M.make_default.disabled) {
        ui_text_button_place(&M.make_default, 256, 417 - left);
        M.make_default.render(false);
    }
    // Rows outside the window keep the position they last had, so all are disabled first and only
    // the visible ones are enabled and placed again.
    for (ui_binding_row& r : M.rows) r.disabled = 1;
    const int32_t last = M.scroll_top + CONTROLS_VISIBLE - 1;
    for (int32_t row = M.scroll_top; row <= last && row < CONTROLS_ROWS; ++row) {
        ui_binding_row& r = M.rows[row];
        r.disabled = 0;
        r.label_y = LIST_Y + ROW_STEP * (row - M.scroll_top);
        r.y = r.label_y;
        r.slide = left;
        menu_set_faded_color(Ghosting_color);
        gr_rect(ROW_X + left, r.label_y, 206, row == last ? 19 : 21, GR_MODE_2D_FLAT, true);
        if (r.action >= 0) {
            // Action rows are 21 high, equal to the row step, so their cells join up. The last
            // visible row and a row before a heading get 19, which leaves a gap; row 8, just above
            // heading 9, is one.
            const bool short_cell = row == last || (row + 1 < CONTROLS_ROWS && Controls_rows[row + 1].action < 0);
            gr_rect(MAPPING_X + right, r.label_y, 250, short_cell ? 19 : 21, GR_MODE_2D_FLAT, true);
        }
        r.render(row == M.selected_row);
    }
    M.device.scroll_x = right;
    M.device.render(false);
    // The slide is applied to a copy; adding it to M.bar itself would pile up frame after frame.
    ui_scroll_bar shifted = M.bar;
    shifted.x += right;
    ui_scroll_bar_render(&shifted);
    menu_set_faded_color(Text_selected_color);
    if (M.scroll_top > 0) menu_draw_text(496 + right, 119, "\xA9", -1, GR_MODE_2D_BITMAP);
    if (M.scroll_top < CONTROLS_ROWS - CONTROLS_VISIBLE) menu_draw_text(496 + right, 333, "\xAA", -1, GR_MODE_2D_BITMAP);
}

} // namespace

bool ui_binding_row::press(int32_t px, int32_t py) { return ui_point_in_rect(this, px, py); }
bool ui_binding_row::drag(int32_t, int32_t) { return false; }
// The button must also be released inside the row for it to count as activated.
bool ui_binding_row::release(int32_t px, int32_t py)
{
    if (!ui_point_in_rect(this, px, py)) return false;
    activated = 1;
    return true;
}
bool ui_binding_row::input(int32_t) { return false; }

void ui_binding_row::render(bool selected)
{
    // The slide is added to the label and subtracted from the mapping, so the two halves move in
    // opposite directions and meet their resting places at 0.
    const int32_t fx = label_x + slide, mx = label_x + cell_w + 10 - slide;
    const char* text = label && *label ? *label : "";
    if (selected) {
        menu_set_faded_color(M.capturing ? Ghosting_controls_color : Ghosting_heavy_color);
        gr_rect(fx, label_y, cell_w, 20, GR_MODE_2D_FLAT, true);
        gr_rect(mx, label_y, mapping_w, 20, GR_MODE_2D_FLAT, true);
        menu_set_faded_color(Text_selected_color);
        menu_draw_focus_frame(fx, label_y, cell_w, 20, 1);
        menu_draw_focus_frame(mx, label_y, mapping_w, 20, 1);
        const int32_t star = Menu_bitmaps[MENU_BM_STAR_32_W];
        int32_t w = 0, h = 0;
        bm_get_size(star, &w, &h);
        menu_set_faded_color(Star_bitmap_color);
        gr_bitmap_ex(star, fx - 21, label_y + 2, 16, 16, 0, 0, w, h, false, false, GR_MODE_2D_BITMAP, true);
    }
    // Headings have no binding, so they return before the mapping lookup and are centred over the
    // label cell.
    if (action < 0) {
        menu_set_faded_color(Text_message_color_w);
        menu_draw_text(fx + (cell_w - menu_text_width(text, -1)) / 2, label_y + 2, text, -1, GR_MODE_2D_BITMAP);
        return;
    }
    menu_set_faded_color(selected ? Text_selected_color : Text_unselected_color);
    menu_draw_text(fx + 2, label_y + 2, text, -1, GR_MODE_2D_BITMAP);
    char shown[CONTROLS_MAPPING_SIZE + 4];
    controls_mapping_text(&config(), action, M.controller, shown);
    menu_fit_text(shown, sizeof shown, CONTROLS_MAPPING_WIDTH, -1);
    menu_draw_text(mx + 2, label_y + 2, shown, -1, GR_MODE_2D_BITMAP);
}

// Lists controller button, hat and axis first, then keys and the mouse button. The buffer is
// emptied before the checks, so a null config or an action out of range yields an empty string
// instead of leaving old text.
void controls_mapping_text(const control_config* config, int32_t action, int32_t controller, char* out)
{
    out[0] = '\0';
    if (!config || action < 0 || action >= CONTROL_ACTIONS) return;
    if (controllers_shown(controller)) {
        const int32_t button = joy_button_of_action(controller, action);
        if (button >= 0) append(out, joy_button_name(controller, button));
        int32_t direction = 0;
        const int32_t hat = joy_hat_of_action(controller, action, &direction);
        if (hat >= 0) {
            static const char* const Directions[4] = {" up", " right", " down", " left"};
            char part[96];
            // A direction outside 0 to 3 uses entry 0, which keeps the lookup inside the table.
            std::snprintf(part, sizeof part, "%s%s", joy_hat_name(controller, hat),
                          Directions[direction >= 0 && direction < 4 ? direction : 0]);
            append(out, part);
        }
        const int32_t axis = joy_axis_of_action(controller, action);
        if (axis >= 0) append(out, joy_axis_name(controller, axis));
    }
    const control_row& r = config->rows[action];
    for (int32_t key : r.keys) {
        // Zero or less marks an unused key slot; clear_selected writes 0 for that.
        if (key <= 0) continue;
        const char* name = key <= 255 ? key_name_text(key) : unknown_name();
        append(out, name && name[0] ? name : unknown_name());
    }
    if (r.mouse_button >= 0) {
        const char* name = r.mouse_button < MOUSE_BUTTONS ? binding_mouse_button_name(r.mouse_button) : unknown_name();
        append(out, name);
    }
}

// One binding from any source is enough. Keys and mouse count even while a controller is chosen,
// but controller bindings count only if that controller can be shown.
bool controls_action_bound(const control_config* config, int32_t action, int32_t controller)
{
    if (!config || action < 0 || action >= CONTROL_ACTIONS) return false;
    for (int32_t slot = 0; slot < CONTROL_KEYS; ++slot)
        if (binding_key(config, action, slot) > 0) return true;
    if (binding_mouse(config, action) >= 0) return true;
    if (!controllers_shown(controller)) return false;
    return joy_button_of_action(controller, action) >= 0 || joy_hat_of_action(controller, action, nullptr) >= 0 ||
           joy_axis_of_action(controller, action) >= 0;
}

// Returns a row of the table, not an action number, because leave() needs the row's label.
// Headings are not marked required, so their -1 is not looked up.
int32_t controls_first_unbound(const control_config* config, int32_t controller)
{
    for (int32_t row = 0; row < CONTROLS_ROWS; ++row)
        if (Controls_rows[row].required && !controls_action_bound(config, Controls_rows[row].action, controller))
            return row;
    return -1;
}

void menu_controls_enter(int)
{
    // Row 0 is a heading, so the first selectable row is 1.
    M.selected_row = 1;
    M.scroll_top = 0;
    const int32_t c = config().controller;
    // The stored number may refer to a controller that is no longer connected; it then falls back
    // to -1, keyboard and mouse.
    M.controller = c >= 0 && c < joy_count() ? c : -1;
    M.capturing = false;
    for (int32_t i = 0; i < CONTROLS_ROWS; ++i) {
        ui_binding_row& r = M.rows[i];
        r = ui_binding_row{};
        r.label = settings_text_slot(Controls_rows[i].label);
        r.action = Controls_rows[i].action;
        r.x = ROW_X;
        r.w = 466;
        r.h = 20;
        r.y = LIST_Y + ROW_STEP * i;
        r.label_y = r.y;
        // Rows start disabled and are enabled by draw() once they have a place in the window.
        r.disabled = 1;
    }
    // The bar receives the address of scroll_top, so bar, wheel and selection work on the same
    // value.
    ui_list_init(&M.bar, 496, 121, 16, 231, CONTROLS_VISIBLE, CONTROLS_ROWS, &M.scroll_top);
    M.device = ui_device_choice{};
    M.device.x = MAPPING_X;
    M.device.y = 38;
    M.device.w = 389;
    M.device.h = 19;
    M.device.device = &M.controller;
    if (Gr_font_interface < 0) gr_load_font("interfacePC.kf", -1);
    ui_text_button_setup(&M.reset, 6, 386, 0, menu_localised(274, "Reset to Defaults"), Gr_font_interface);
    ui_text_button_setup(&M.clear, 6, 417, 0, menu_localised(352, "Clear Mapping"), Gr_font_interface);
    ui_text_button_setup(&M.done, 506, 417, 1, menu_localised(34, "Done"), Gr_font_interface);
    ui_text_button_setup(&M.make_default, 256, 417, 2, menu_localised(550, "Make Default"), Gr_font_interface);
    M.modify = ui_control{};
    M.modify.x = 370;
    M.modify.y = 385;
    M.modify.w = 128;
    M.modify.h = 19;
    // Depends on M.controller for Make Default, so it has to come after the controller is chosen.
    set_buttons_enabled(true);
    settings_frame_enter(&M.frame);
    ui_dispatch_reset();
}

void menu_controls_frame()
{
    menu_fade_step();
    settings_frame_run(&M.frame, draw, input);
}
