// The popup box: openers, the fades with the deferred callback, and the input of each kind.
#include "interface/popup.h"

#include "audio_input/keyboard.h"
#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "core/timer.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "core/save_storage.h"
#include "interface/front_end.h"
#include "interface/ui/menu_widgets.h"
#include "player_weapons/profile.h"

#include <cstdio>
#include <cstring>

// Runs the single modal popup, whose whole state is in Popup. An opener calls begin, fills in its
// buttons and callbacks, and ends with finish, which starts the fade-in. popup_process then
// advances the fade by the frame time, passes input to the handler for the popup's kind, and
// draws. An answer only stores the focus and starts the fade-out; the callback with that index
// runs once the fade has ended. drop and popup_close end the popup at once without a callback. The
// bot rows are kept apart from Popup and must be set before the load-bot popup is opened.
popup_box Popup;
// The bitmap handles stay -1 until popup_load_bitmaps has run.
int32_t Popup_bitmap_star = -1;
int32_t Popup_bitmap_memcard = -1;
int32_t Popup_bitmap_close = -1;

// Where read_locations gets the save locations. It can be pointed at another function; null falls
// back to saveloc_info.
popup_location_source Popup_locations_from = saveloc_info;

namespace {

constexpr int KEY_Y = 21, KEY_N = 49;
// Indices of popup_dispatch_mouse's areas.
constexpr int32_t AREA_CLOSE = 3, AREA_ROWS = 4, AREA_ACCEPT = AREA_ROWS + POPUP_LIST_ROWS, AREA_CANCEL = AREA_ACCEPT + 1,
                  AREA_COUNT = AREA_CANCEL + 1;

popup_bot_row Bot_rows[POPUP_BOTS_MAX];
int32_t Bot_count;

// Positions are offsets from the middle of the virtual screen, which is (256, 224) at 512 x 448.
int32_t half_w() { return gr_virtual_width() / 2; }
int32_t half_h() { return gr_virtual_height() / 2; }

// Cuts the text to fit with its terminator, and turns null into an empty string. The text must not
// lie inside out, since snprintf does not allow overlap.
void copy_text(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text ? text : ""); }

// What every opener does before its kind's own set-up; false while a popup is up.
bool begin(int32_t kind, const char* title, const char* text, int32_t controller, uint32_t options, int32_t focus)
{
    // A popup already up is left untouched, so an opener must test the result before it changes
    // anything else.
    if (Popup.open) return false;
    Popup.kind = kind;
    copy_text(Popup.title, sizeof Popup.title, title);
    copy_text(Popup.text, sizeof Popup.text, text);
    Popup.controller = controller;
    Popup.options = options;
    Popup.focus = focus;
    Popup.button_count = 0;
    Popup.line_count = -1;
    Popup.list_focus = Popup.list_first = 0;
    // Clears the last popup's callbacks; otherwise an answer whose slot this kind leaves unset
    // would run an old one.
    for (popup_callback& c : Popup.callbacks) c = nullptr;
    // The mouse is dispatched over the areas of all kinds at once, so each starts disabled and the
    // opener enables only those its kind uses.
    for (ui_popup_button_area& b : Popup.buttons) b.disabled = 1;
    for (ui_control& r : Popup.rows) r.disabled = 1;
    Popup.accept.disabled = Popup.cancel.disabled = 1;
    Popup.close_button.x = half_w() + 156;
    Popup.close_button.y = half_h() - 106;
    Popup.close_button.w = Popup.close_button.h = 12;
    Popup.close_button.disabled = kind == POPUP_CHOICE && (options & POPUP_CLOSE_BUTTON) ? 0 : 1;
    return true;
}

// Comes last in an opener, because it makes the popup live: from here popup_process fades it in,
// reads input and draws it.
void finish()
{
    Popup.opened_poll = key_poll_serial();
    Popup.fading_in = 1;
    Popup.fading_out = 0;
    Popup.level = 0;
    Popup.open = 1;
}

// index is 0 to 2. The count grows to the highest index set plus one, which bounds the focus in a
// choice popup. The callback may be null, in which case the answer just closes the popup.
void set_button(int32_t index, const char* text, popup_callback callback)
{
    copy_text(Popup.button_text[index], sizeof Popup.button_text[index], text);
    Popup.callbacks[index] = callback;
    if (index + 1 > Popup.button_count) Popup.button_count = index + 1;
}

// A button whose left edge is at x rather than centred.
void place_button_at(int32_t index, int32_t x, int32_t y)
{
    // This call measures the text and enables the area as well as centring it, so the button text
    // must be set before, and x is overwritten only after it.
    popup_center_button(index, y);
    Popup.buttons[index].x = x;
}

// Rows are 23 units apart, starting at y 168 on a 448-high screen. Those past count are disabled
// and cannot be clicked; a count above the window size simply enables them all.
void place_rows(int32_t count)
{
    for (int32_t i = 0; i < POPUP_LIST_ROWS; ++i) {
        ui_control& r = Popup.rows[i];
        r.x = half_w() - 99;
        r.y = half_h() - 56 + 23 * i;
        r.w = 198;
        r.h = 23;
        r.disabled = i < count ? 0 : 1;
    }
}

// Starts the fade-out with the current focus.
void close_with(int32_t focus, int32_t sound)
{
    Popup.focus = focus;
    Popup.fading_out = 1;
    // An answer may come during the fade-in; the fade-out then starts from the level reached so
    // far.
    Popup.fading_in = 0;
    menu_play_sound(sound);
    // Undoes the key_set_disabled(true) of popup_show_text_entry as soon as the answer is given,
    // before the fade-out has run.
    if (Popup.kind == POPUP_TEXT_ENTRY) key_set_disabled(false);
}

// Closes at once, with no fade and no callback, so the opener is not told.
void drop(int32_t sound)
{
    menu_play_sound(sound);
    popup_close();
}

bool pressed(int32_t button) { return ctrl_button_pressed(Popup.controller, button, false); }
bool repeated(int32_t button) { return ctrl_button_repeat(Popup.controller, button, false); }
bool wheel_up() { return mouse_button_pressed(MOUSE_WHEEL_UP); }
bool wheel_down() { return mouse_button_pressed(MOUSE_WHEEL_DOWN); }

void toggle_focus(int32_t sound)
{
    Popup.focus = Popup.focus == 0 ? 1 : 0;
    menu_play_sound(sound);
}

void read_locations()
{
    saveloc_record records[POPUP_LOCATIONS_MAX] = {};
    int32_t count = 0;
    (Popup_locations_from != nullptr ? Popup_locations_from : saveloc_info)(POPUP_LOCATIONS_MAX, records, &count);
    // The source's count is forced into 0..POPUP_LOCATIONS_MAX, so that the loop stays inside both
    // arrays.
    count = count < 0 ? 0 : count > POPUP_LOCATIONS_MAX ? POPUP_LOCATIONS_MAX : count;
    Popup.location_count = count;
    for (int32_t i = 0; i < count; ++i) Popup.locations[i] = records[i].id;
}

// The list window keeps the selection among its five rows (it may start scrolled past the end).
void follow_selection(int32_t count)
{
    // With five rows, a selection of 7 and a window starting at 0, the window moves to 7 - 5 + 1 =
    // 3 and shows rows 3 to 7.
    if (Popup.list_focus < Popup.list_first) Popup.list_first = Popup.list_focus;
    if (Popup.list_focus >= Popup.list_first + POPUP_LIST_ROWS) Popup.list_first = Popup.list_focus - POPUP_LIST_ROWS + 1;
    if (Popup.list_first < 0 || count <= 0) Popup.list_first = 0;
}

// Answer 0 is yes and 1 is no. The tests run in order and the first that matches ends the call, so
// one call gives at most one answer or one move of the focus.
void input_yes_no(int32_t clicked)
{
    // With this option the select button means yes and back means no, whatever has the focus, so
    // it must be tested before the ordinary select below.
    if (Popup.options & POPUP_SELECT_MEANS_YES) {
        if (pressed(MENU_BUTTON_SELECT)) return close_with(0, MENU_SND_SELECT);
        if (pressed(MENU_BUTTON_BACK)) return close_with(1, MENU_SND_BACK);
    }
    if (clicked >= 0 && clicked < 2) return close_with(clicked, MENU_SND_SELECT);
    if (pressed(MENU_BUTTON_SELECT)) return close_with(Popup.focus, MENU_SND_SELECT);
    if (key_went_down(KEY_Y)) return close_with(0, MENU_SND_SELECT);
    if (key_went_down(KEY_N)) return close_with(1, MENU_SND_SELECT);
    // With two buttons, left and right both just switch to the other one; only the sound differs.
    if (repeated(MENU_BUTTON_LEFT) || wheel_up()) return toggle_focus(MENU_SND_SCROLL_UP);
    if (repeated(MENU_BUTTON_RIGHT) || wheel_down()) return toggle_focus(MENU_SND_SCROLL_DOWN);
    if ((Popup.options & POPUP_BACK_ANSWERS_NO) && pressed(MENU_BUTTON_BACK)) close_with(1, MENU_SND_BACK);
}

void input_ok(int32_t clicked)
{
    if (clicked == 0 || pressed(MENU_BUTTON_SELECT)) {
        // Both ways of closing run callback 0. The flag is cleared only on a real confirmation, so
        // if the caller passed it in, finding it still set in Popup.options means the box was
        // closed with back.
        Popup.options &= ~POPUP_OK_UNCONFIRMED;
        return close_with(0, MENU_SND_SELECT);
    }
    if ((Popup.options & POPUP_BACK_CLOSES_OK) && pressed(MENU_BUTTON_BACK)) close_with(0, MENU_SND_BACK);
}

void input_choice(int32_t clicked)
{
    // The close button gives no answer: none of the callbacks runs.
    if (clicked == AREA_CLOSE) return drop(MENU_SND_BACK);
    if (clicked >= 0 && clicked < Popup.button_count) return close_with(clicked, MENU_SND_SELECT);
    if (pressed(MENU_BUTTON_SELECT)) return close_with(Popup.focus, MENU_SND_SELECT);
    // The focus stops at the first and last button instead of wrapping round.
    if (repeated(MENU_BUTTON_UP) && Popup.focus > 0) {
        --Popup.focus;
        menu_play_sound(MENU_SND_SCROLL_UP);
    } else if (repeated(MENU_BUTTON_DOWN) && Popup.focus + 1 < Popup.button_count) {
        ++Popup.focus;
        menu_play_sound(MENU_SND_SCROLL_DOWN);
    }
}

void input_text_entry(int32_t clicked)
{
    // A click skips the keyboard's own accept step, so the name may still be empty here;
    // popup_get_entered_name then supplies the default.
    if (clicked == AREA_ACCEPT) return close_with(0, MENU_SND_SELECT);
    if (clicked == AREA_CANCEL) return close_with(1, MENU_SND_BACK);
    const int32_t answer = menu_keyboard_input(Popup.controller, &Popup.key_row, &Popup.key_column, Popup.name,
                                               &Popup.name_end, POPUP_NAME_MAX);
    // The keyboard played its own sound.
    if (answer == 2) close_with(0, -1);
    else if (answer == 1) close_with(1, -1);
}

// Has two forms. With save locations found, up and down choose one and the buttons are OK and
// CANCEL; with none, the buttons are YES and NO, and YES searches again.
void input_save_stats(int32_t clicked)
{
    if (Popup.location_count > 0) {
        const int32_t n = Popup.location_count;
        if (repeated(MENU_BUTTON_UP)) {
            // Wraps round; adding n first keeps the value from going negative. With 3 locations,
            // up from 0 gives (0 + 3 - 1) % 3 = 2.
            Popup.list_focus = (Popup.list_focus + n - 1) % n;
            menu_play_sound(MENU_SND_SCROLL_UP);
        } else if (repeated(MENU_BUTTON_DOWN)) {
            Popup.list_focus = (Popup.list_focus + 1) % n;
            menu_play_sound(MENU_SND_SCROLL_DOWN);
        }
        follow_selection(n);
        // Left and right choose a fixed button here instead of toggling, so repeating a direction
        // changes nothing.
        if (repeated(MENU_BUTTON_LEFT) || wheel_up()) Popup.focus = 0;
        else if (repeated(MENU_BUTTON_RIGHT) || wheel_down()) Popup.focus = 1;
        const bool chosen = (clicked >= 0 && clicked < 2) || pressed(MENU_BUTTON_SELECT);
        if (chosen) {
            if (clicked >= 0 && clicked < 2) Popup.focus = clicked;
            Profile_current_location = Popup.locations[Popup.list_focus];
            return close_with(Popup.focus, MENU_SND_SELECT);
        }
        if (pressed(MENU_BUTTON_BACK)) close_with(1, MENU_SND_BACK);
        return;
    }
    if (clicked >= 0 && clicked < 2) Popup.focus = clicked;
    if ((clicked >= 0 && clicked < 2) || pressed(MENU_BUTTON_SELECT)) {
        if (Popup.focus == 1) return close_with(1, MENU_SND_SELECT);
        // YES looks for save locations again.
        char title[sizeof Popup.title];
        // begin writes Popup.title, so the title is passed from a copy; handing over Popup.title
        // itself would make source and destination overlap.
        copy_text(title, sizeof title, Popup.title);
        // Saved for the same reopening: begin clears the callbacks before the opener sets them
        // again.
        const popup_callback ok = Popup.callbacks[0], cancel = Popup.callbacks[1];
        const int32_t controller = Popup.controller;
        const uint32_t options = Popup.options;
        // begin refuses while a popup is open, so this one is marked closed first. The new one
        // fades in from level 0 with the buttons that suit the new search.
        Popup.open = 0;
        popup_ask_save_stats(title, ok, cancel, controller, static_cast<int32_t>(options), true);
        menu_play_sound(MENU_SND_SELECT);
        return;
    }
    if (pressed(MENU_BUTTON_BACK)) return close_with(1, MENU_SND_BACK);
    if (repeated(MENU_BUTTON_LEFT) || repeated(MENU_BUTTON_RIGHT)) toggle_focus(MENU_SND_SCROLL_UP);
}

void input_load_bot(int32_t clicked)
{
    // Clicking a row only selects it; OK or the select button must still confirm.
    if (clicked >= AREA_ROWS && clicked < AREA_ROWS + POPUP_LIST_ROWS) {
        // The clicked row counts from the top of the window: with list_first 2, the second visible
        // row is bot 3. A row past the last bot is ignored.
        const int32_t row = Popup.list_first + clicked - AREA_ROWS;
        if (row < Bot_count) Popup.list_focus = row;
        return;
    }
    if ((repeated(MENU_BUTTON_UP) || wheel_up()) && Popup.list_focus > 0) {
        --Popup.list_focus;
        menu_play_sound(MENU_SND_SCROLL_UP);
    } else if ((repeated(MENU_BUTTON_DOWN) || wheel_down()) && Popup.list_focus + 1 < Bot_count) {
        ++Popup.list_focus;
        menu_play_sound(MENU_SND_SCROLL_DOWN);
    }
    follow_selection(Bot_count);
    if (repeated(MENU_BUTTON_LEFT)) Popup.focus = 0;
    else if (repeated(MENU_BUTTON_RIGHT)) Popup.focus = 1;
    // A clicked button takes the focus first, so the mouse and the select button share the answer
    // code below.
    if (clicked == 0 || clicked == 1) Popup.focus = clicked;
    if (clicked == 0 || clicked == 1 || pressed(MENU_BUTTON_SELECT)) {
        if (Popup.focus == 1) return close_with(1, MENU_SND_SELECT);
        // OK on a bot already in the match, or with no bots at all, only plays the negative sound
        // and leaves the popup up. The index is checked before Bot_rows is read.
        const bool taken = Popup.list_focus < Bot_count && Bot_rows[Popup.list_focus].in_match;
        if (taken || Bot_count == 0) return menu_play_sound(MENU_SND_NEGATIVE);
        return close_with(0, MENU_SND_SELECT);
    }
    if (pressed(MENU_BUTTON_BACK)) close_with(1, MENU_SND_BACK);
}

} // namespace

void popup_load_bitmaps()
{
    Popup_bitmap_star = bm_load("star_128.tga");
    Popup_bitmap_memcard = bm_load("memcard.tga");
    Popup_bitmap_close = bm_load("popup_close_button.tga");
}

// Makes the clickable area as large as the button's text in the title font, so the text must
// already be set. It also enables the button; an index outside 0 to 2 is ignored.
void popup_center_button(int32_t index, int32_t y)
{
    if (index < 0 || index > 2) return;
    ui_popup_button_area& b = Popup.buttons[index];
    b.w = menu_text_width(Popup.button_text[index], Gr_font_title);
    b.h = menu_text_height(Popup.button_text[index], Gr_font_title);
    b.x = half_w() - b.w / 2;
    b.y = y;
    b.disabled = 0;
}

void popup_show_yes_no(const char* title, const char* text, popup_callback yes, popup_callback no,
                       int32_t controller, int32_t options, int32_t default_focus)
{
    if (!begin(POPUP_YES_NO, title, text, controller, static_cast<uint32_t>(options), default_focus ? 1 : 0)) return;
    set_button(0, menu_text(354, "YES"), yes);
    set_button(1, menu_text(355, "NO"), no);
    // On a 512 x 448 screen the buttons start at x 181 and 306, with y 294.
    place_button_at(0, half_w() - 75, half_h() + 70);
    place_button_at(1, half_w() + 50, half_h() + 70);
    finish();
}

void popup_show_ok(const char* title, const char* text, popup_callback done, int32_t controller, int32_t options)
{
    if (!begin(POPUP_OK, title, text, controller, static_cast<uint32_t>(options), 0)) return;
    set_button(0, menu_text(353, "OK"), done);
    popup_center_button(0, half_h() + 70);
    finish();
}

void popup_show_choice3(const char* title, const char* text, const char* const buttons[3],
                        const popup_callback callbacks[3], int32_t controller, int32_t options, int32_t first_focus)
{
    // The buttons end at the first null, so a null in front hides those after it. With none at
    // all, no popup opens.
    int32_t count = 0;
    while (count < 3 && buttons && buttons[count]) ++count;
    if (count == 0 || !begin(POPUP_CHOICE, title, text, controller, static_cast<uint32_t>(options), 0)) return;
    Popup.focus = first_focus < 0 ? 0 : first_focus >= count ? count - 1 : first_focus;
    // The block of buttons sits below the text, 38 units apart.
    const int32_t top = half_h() + 70 - 38 * (count - 1);
    for (int32_t i = 0; i < count; ++i) {
        set_button(i, buttons[i], callbacks ? callbacks[i] : nullptr);
        // Three buttons land at y 218, 256 and 294 on a 448-high screen. The last one is at the
        // same height for one, two or three buttons.
        popup_center_button(i, top + 38 * i);
    }
    finish();
}

void popup_show_choice(const char* title, const char* text, const char* button, popup_callback callback,
                       int32_t controller, int32_t options, int32_t first_focus)
{
    const char* const buttons[3] = {button, nullptr, nullptr};
    const popup_callback callbacks[3] = {callback, nullptr, nullptr};
    popup_show_choice3(title, text, buttons, callbacks, controller, options, first_focus);
}

void popup_show_choice2(const char* title, const char* text, const char* const buttons[2],
                        const popup_callback callbacks[2], int32_t controller, int32_t options, int32_t first_focus)
{
    const char* const three[3] = {buttons ? buttons[0] : nullptr, buttons ? buttons[1] : nullptr, nullptr};
    const popup_callback calls[3] = {callbacks ? callbacks[0] : nullptr, callbacks ? callbacks[1] : nullptr, nullptr};
    popup_show_choice3(title, text, three, calls, controller, options, first_focus);
}

void popup_show_text_entry(const char* title, popup_callback accept, popup_callback cancel, int32_t controller,
                           int32_t options, int32_t focus)
{
    if (!begin(POPUP_TEXT_ENTRY, title, "", controller, static_cast<uint32_t>(options), focus)) return;
    // Set directly rather than through set_button, because this kind answers through the accept
    // and cancel controls and has no popup buttons to label.
    Popup.callbacks[0] = accept;
    Popup.callbacks[1] = cancel;
    Popup.button_count = 2;
    Popup.name[0] = 0;
    // Points into Popup itself, so it must be set again whenever Popup is overwritten as a whole,
    // as popup_reset does.
    Popup.name_end = Popup.name;
    // Row 3, column 6 is the first accept cell of the keyboard.
    Popup.key_row = 3;
    Popup.key_column = 6;
    ui_text_button_setup(&Popup.accept, 156, 300, 0, menu_text(30, "Accept"), -1);
    ui_text_button_setup(&Popup.cancel, 356, 300, 0, menu_text(351, "Cancel"), -1);
    // Done only after begin has succeeded, so a refused popup does not leave the keys disabled.
    // close_with, popup_close and popup_close_animated each turn them on again.
    key_set_disabled(true);
    finish();
}

void popup_ask_save_stats(const char* title, popup_callback ok, popup_callback cancel, int32_t controller,
                          int32_t options, bool ok_focused)
{
    if (!begin(POPUP_SAVE_STATS, title, menu_text(847, "Do you want to save your player and bot stats?"), controller,
               static_cast<uint32_t>(options), ok_focused ? 0 : 1))
        return;
    // Must come before the buttons, since their labels and places depend on whether a location was
    // found.
    read_locations();
    const bool located = Popup.location_count > 0;
    set_button(0, located ? menu_text(356, "OK") : menu_text(354, "YES"), ok);
    set_button(1, located ? menu_text(357, "CANCEL") : menu_text(355, "NO"), cancel);
    place_button_at(0, half_w() + (located ? -100 : -75), half_h() + 70);
    place_button_at(1, half_w() + (located ? 10 : 25), half_h() + 70);
    // Starts on the profile's current location; if it is not among those found, the selection
    // stays at the 0 set by begin.
    for (int32_t i = 0; i < Popup.location_count; ++i)
        if (Popup.locations[i] == Profile_current_location) Popup.list_focus = i;
    follow_selection(Popup.location_count);
    finish();
}

// Copies the rows, so the caller's array need not outlive the call. Null rows or a negative count
// empty the list, and a count above POPUP_BOTS_MAX is cut to it.
void popup_set_bot_rows(const popup_bot_row* rows, int32_t count)
{
    Bot_count = rows ? (count < 0 ? 0 : count > POPUP_BOTS_MAX ? POPUP_BOTS_MAX : count) : 0;
    for (int32_t i = 0; i < Bot_count; ++i) {
        copy_text(Bot_rows[i].name, sizeof Bot_rows[i].name, rows[i].name);
        Bot_rows[i].in_match = rows[i].in_match;
    }
}

// Hands out the internal array, not a copy; the next popup_set_bot_rows overwrites what it points
// to.
int32_t popup_bot_rows(const popup_bot_row** rows)
{
    if (rows) *rows = Bot_rows;
    return Bot_count;
}

void popup_show_load_bot(const char* title, popup_callback ok, popup_callback cancel, int32_t controller,
                         int32_t options, int32_t selected_row)
{
    // The focus starts on button 1, CANCEL.
    if (!begin(POPUP_LOAD_BOT, title, "", controller, static_cast<uint32_t>(options), 1)) return;
    set_button(0, menu_text(356, "OK"), ok);
    set_button(1, menu_text(357, "CANCEL"), cancel);
    place_button_at(0, half_w() - 100, half_h() + 70);
    place_button_at(1, half_w() + 10, half_h() + 70);
    // Forced into the list: row 9 of 4 bots becomes 3, and an empty list gives 0.
    Popup.list_focus = selected_row < 0 ? 0 : selected_row >= Bot_count ? (Bot_count > 0 ? Bot_count - 1 : 0) : selected_row;
    // Only a first guess at the window; follow_selection corrects it when input is handled. For
    // row 7 of 10 the window starts at 1 and then moves to 3.
    Popup.list_first = selected_row > 3 ? 1 : 0;
    place_rows(Bot_count);
    finish();
}

int32_t popup_dispatch_mouse()
{
    // The order must match the AREA_ constants, because the input handlers compare the returned
    // index with them: 0 to 2 are the buttons, 3 the close button, then the rows, accept and
    // cancel.
    ui_hot_area* areas[AREA_COUNT] = {&Popup.buttons[0], &Popup.buttons[1], &Popup.buttons[2], &Popup.close_button};
    for (int32_t i = 0; i < POPUP_LIST_ROWS; ++i) areas[AREA_ROWS + i] = &Popup.rows[i];
    areas[AREA_ACCEPT] = &Popup.accept;
    areas[AREA_CANCEL] = &Popup.cancel;
    // Local and thrown away, so pointing at a control does not move the popup's focus.
    int32_t hovered = -1;
    return ui_dispatch_mouse(areas, AREA_COUNT, &hovered);
}

void popup_handle_input()
{
    const int32_t clicked = popup_dispatch_mouse();
    // Tested before the kind's own handler, so with this option back closes any kind of popup
    // without a callback, even where that kind would treat it as an answer.
    if ((Popup.options & POPUP_BACK_DROPS) && ctrl_button_pressed(Popup.controller, MENU_BUTTON_BACK, false))
        return drop(MENU_SND_BACK);
    switch (Popup.kind) {
    case POPUP_YES_NO: input_yes_no(clicked); break;
    case POPUP_OK: input_ok(clicked); break;
    case POPUP_CHOICE: input_choice(clicked); break;
    case POPUP_TEXT_ENTRY: input_text_entry(clicked); break;
    case POPUP_SAVE_STATS: input_save_stats(clicked); break;
    case POPUP_LOAD_BOT: input_load_bot(clicked); break;
    default: break;
    }
}

void popup_process()
{
    if (!Popup.open) return;
    if (Popup.fading_in) {
        // The level runs from 0 to 1. A fade time of 0.5 with frames of 0.125 adds 0.25 per call
        // and ends on the fourth; a time of 0 or less ends on the first. No input is read during
        // the fade-out.
        Popup.level += Popup.fade_in_time > 0 ? Frametime / Popup.fade_in_time : 1.0f;
        if (Popup.level >= 1) {
            Popup.level = 1;
            Popup.fading_in = 0;
        }
        // A press goes down for one poll only: one made while the popup fades in is its answer,
        // or it would be lost. The poll that opened the popup still holds the opener's own press.
        // The name keyboard reads held keys instead, so the opener's Return, still held, would
        // accept an empty name: it waits for the fade-in to end.
        if (Popup.kind != POPUP_TEXT_ENTRY && key_poll_serial() != Popup.opened_poll) popup_handle_input();
    } else if (Popup.fading_out) {
        Popup.level -= Popup.fade_out_time > 0 ? Frametime / Popup.fade_out_time : 1.0f;
        if (Popup.level <= 0) {
            Popup.level = 0;
            Popup.fading_out = 0;
            Popup.open = 0;
            const int32_t focus = Popup.focus;
            // Closed before the call, so that the callback may open the next popup.
            if (focus >= 0 && focus < 3 && Popup.callbacks[focus]) Popup.callbacks[focus]();
            // A popup opened by the callback is first drawn on the next call.
            return;
        }
    } else {
        popup_handle_input();
    }
    // Tested again because the input handler may have dropped the popup in this same call.
    if (Popup.open) popup_draw();
}

// Kind 99 asks for a popup of any kind. The answer stays true through the fade-out, as open is
// cleared only at its end.
bool popup_query(int32_t kind) { return Popup.open && (kind == 99 || Popup.kind == kind); }

// Ends the popup at once without a callback. The keys are enabled again only if a text entry was
// open, so a call with no popup up leaves the keyboard state alone.
void popup_close()
{
    if (Popup.open && Popup.kind == POPUP_TEXT_ENTRY) key_set_disabled(false);
    Popup.open = Popup.fading_in = Popup.fading_out = 0;
    Popup.level = 0;
}

// Takes the same path as an answer: when the fade ends, popup_process runs the callback of
// whichever button has the focus.
void popup_close_animated()
{
    if (!Popup.open) return;
    Popup.fading_in = 0;
    Popup.fading_out = 1;
    if (Popup.kind == POPUP_TEXT_ENTRY) key_set_disabled(false);
}

// length is the size of the buffer, terminator included, so 5 gives at most four characters. The
// name outlasts the popup, so the accept callback can read it; the next text entry or popup_reset
// clears it.
void popup_get_entered_name(char* text, int32_t length)
{
    if (!text || length <= 0) return;
    copy_text(text, static_cast<size_t>(length), Popup.name[0] ? Popup.name : "RECRUIT");
}

void popup_reset()
{
    // Must come first: it needs the old open and kind values to know whether to enable the keys
    // again, and the next line wipes them.
    popup_close();
    Popup = popup_box{};
    Popup.name_end = Popup.name;
    Bot_count = 0;
}
