// The single modal popup box of the menus and the game: Yes/No, OK, a choice of up to three
// buttons, a name entry, the save-stats prompt and the saved-bot list. Only one is up at a time
// (an opener while one is up is ignored); every screen runs popup_process once a frame, which
// fades it in and out over 0.15 s each, reads the answering controller's menu buttons and the
// mouse from the poll after the one it opened in (its fade-in too), draws it, and calls the
// focused button's callback once the fade-out has ended.
// Coordinates are in the 512 x 448 virtual screen. Main thread only.
#pragma once

#include "interface/ui/menu_controls.h"
#include "interface/ui/ui_control.h"

#include <cstdint>

void popup_load_bitmaps();

using popup_callback = void (*)();

enum popup_kind : int32_t {
    POPUP_YES_NO = 0,
    POPUP_OK = 1,
    POPUP_CHOICE = 2,
    POPUP_TEXT_ENTRY = 4,
    POPUP_SAVE_STATS = 5,
    POPUP_LOAD_BOT = 7,
};

// Option bits.
enum : uint32_t {
    POPUP_BACK_DROPS = 0x01,       // back drops the popup at once, no callback (every kind)
    POPUP_BACK_ANSWERS_NO = 0x02,  // Yes/No: back chooses No
    POPUP_BACK_CLOSES_OK = 0x04,   // OK: back closes it
    POPUP_NO_DIMMING = 0x08,
    POPUP_SELECT_MEANS_YES = 0x20, // Yes/No: select is Yes, back is No, whatever the focus
    POPUP_OK_UNCONFIRMED = 0x40,   // cleared when an OK popup is confirmed
    POPUP_CLOSE_BUTTON = 0x80,     // choice: the close button drops it without callback
};

constexpr int32_t POPUP_TITLE_MAX = 47;
constexpr int32_t POPUP_TEXT_MAX = 349;
constexpr int32_t POPUP_TEXT_WIDTH = 334;
constexpr int32_t POPUP_TEXT_LINES = 10;
constexpr int32_t POPUP_NAME_MAX = 8;
constexpr int32_t POPUP_LIST_ROWS = 5;
constexpr int32_t POPUP_LOCATIONS_MAX = 9;
constexpr int32_t POPUP_BOTS_MAX = 5;
constexpr float POPUP_FADE_SECONDS = 0.15f;

struct popup_box {
    uint8_t open = 0, fading_in = 0, fading_out = 0;
    float level = 0;
    float fade_in_time = POPUP_FADE_SECONDS, fade_out_time = POPUP_FADE_SECONDS;
    int32_t kind = POPUP_OK;
    char title[POPUP_TITLE_MAX + 1] = {};
    char text[POPUP_TEXT_MAX + 1] = {};
    char button_text[3][POPUP_TITLE_MAX + 1] = {};
    popup_callback callbacks[3] = {};
    int32_t button_count = 0;
    int32_t focus = 0;
    int32_t list_focus = 0;     // the selected location or bot row
    int32_t list_first = 0;     // the first visible row of the list kinds
    int32_t controller = -2;
    uint32_t options = 0;
    uint32_t opened_poll = 0;   // the input poll in which an opener put the popup up
    ui_popup_button_area buttons[3];
    ui_control close_button;
    ui_control rows[POPUP_LIST_ROWS];
    ui_text_button accept, cancel;   // the text entry's buttons
    char name[POPUP_NAME_MAX + 1] = {};
    char* name_end = name;
    int32_t key_row = 3, key_column = 6;   // on an accept cell, so Enter accepts
    int32_t location_count = 0;
    int32_t locations[POPUP_LOCATIONS_MAX] = {};
    // The text's lines, wrapped at the first draw of each popup (-1 not yet).
    int32_t line_count = -1;
    int32_t line_start[POPUP_TEXT_LINES] = {}, line_length[POPUP_TEXT_LINES] = {};
};
extern popup_box Popup;

// The openers. Titles are cut to 47 characters, texts to 349; a controller of -2 is any.
void popup_show_yes_no(const char* title, const char* text, popup_callback yes, popup_callback no,
                       int32_t controller, int32_t options, int32_t default_focus);
void popup_show_ok(const char* title, const char* text, popup_callback done, int32_t controller, int32_t options);
void popup_show_choice(const char* title, const char* text, const char* button, popup_callback callback,
                       int32_t controller, int32_t options, int32_t first_focus);
void popup_show_choice2(const char* title, const char* text, const char* const buttons[2],
                        const popup_callback callbacks[2], int32_t controller, int32_t options, int32_t first_focus);
void popup_show_choice3(const char* title, const char* text, const char* const buttons[3],
                        const popup_callback callbacks[3], int32_t controller, int32_t options, int32_t first_focus);
void popup_show_text_entry(const char* title, popup_callback accept, popup_callback cancel, int32_t controller,
                           int32_t options, int32_t focus);
void popup_ask_save_stats(const char* title, popup_callback ok, popup_callback cancel, int32_t controller,
                          int32_t options, bool ok_focused);
void popup_show_load_bot(const char* title, popup_callback ok, popup_callback cancel, int32_t controller,
                         int32_t options, int32_t selected_row);

// The saved bots the load-bot list shows (the bot manager fills it before opening the list):
// names, and whether each already takes part in the match.
struct popup_bot_row {
    char name[13];
    uint8_t in_match;
};
void popup_set_bot_rows(const popup_bot_row* rows, int32_t count);
int32_t popup_bot_rows(const popup_bot_row** rows);

// Places a button: the width of its text, centred on W/2, at y, enabled.
void popup_center_button(int32_t index, int32_t y);

// Once a frame from every screen; nothing while no popup is open.
void popup_process();
void popup_handle_input();
// The popup's mouse: the index of the activated button area, or -1.
int32_t popup_dispatch_mouse();
void popup_draw();
// 99: whether a popup is open; else whether the open popup is of that kind.
bool popup_query(int32_t kind);
// Drops the popup at once, no callback.
void popup_close();
// Starts the fade-out when a popup is open.
void popup_close_animated();
// The typed name ("RECRUIT" when empty), cut to length - 1 characters.
void popup_get_entered_name(char* text, int32_t length);
// The wrapped lines of the text at the popup's width (at most 10): line starts and lengths.
int32_t popup_wrap_text(const char* text, int32_t font, int32_t* starts, int32_t* lengths);
// Back to the closed popup (tests).
void popup_reset();

// The popup's bitmaps (-1 until loaded).
// Where the save-stats prompt lists its save locations: the storage's own list unless replaced.
struct saveloc_record;
using popup_location_source = int32_t (*)(int32_t capacity, saveloc_record* records, int32_t* count);
extern popup_location_source Popup_locations_from;
extern int32_t Popup_bitmap_star;
extern int32_t Popup_bitmap_memcard;
extern int32_t Popup_bitmap_close;
