// The debug menu: a tree of text menus read once from debug_menu.tbl in the platform start,
// whose items run console lines (showing a variable's value) or open another menu. It runs as
// its own modal loop that owns the frame until the user leaves the top menu. Entered by the
// `debug_menu` command, or with `debug_menu_key` on by a new press of F11 at the end of a
// main-menu or in-game frame. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t DEBUG_MENU_MAX_MENUS = 32;
constexpr int32_t DEBUG_MENU_MAX_ITEMS = 128;
constexpr int32_t DEBUG_MENU_PAGE = 25;
constexpr int32_t DEBUG_MENU_MAX_DEPTH = 64;
constexpr int32_t DEBUG_MENU_TEXT = 129;

struct debug_menu_item {
    char text[DEBUG_MENU_TEXT];
    char command[DEBUG_MENU_TEXT];  // empty: none
    char target[DEBUG_MENU_TEXT];   // title of the menu a goto opens; empty: none
    int32_t x, y;
    int32_t index;
};

struct debug_menu {
    char title[DEBUG_MENU_TEXT];
    int32_t x, y;  // of the next item
    int32_t item_count;
    debug_menu_item* items[DEBUG_MENU_MAX_ITEMS];
};

// The menus read and the navigation state.
extern debug_menu Debug_menus[DEBUG_MENU_MAX_MENUS];
extern int32_t Debug_menu_count;
extern debug_menu* Debug_menu_current;
extern int32_t Debug_menu_selected;
extern int32_t Debug_menu_page;
extern int32_t Debug_menu_depth;
extern bool Debug_menu_key;  // `debug_menu_key`: F11 opens the menu

// What one pass of the modal loop asks of the user.
enum debug_menu_input : int32_t {
    DEBUG_MENU_NONE,
    DEBUG_MENU_PREV,
    DEBUG_MENU_NEXT,
    DEBUG_MENU_PAGE_UP,
    DEBUG_MENU_PAGE_DOWN,
    DEBUG_MENU_ACCEPT,
    DEBUG_MENU_BACK,
};
// One pass's input: polls the window, the controllers and the keyboard; a close request is a
// back-out. Replaceable (null restores the default), so the loop can be driven without a window.
using debug_menu_input_fn = debug_menu_input (*)();
void debug_menu_set_input(debug_menu_input_fn fn);

void debug_menu_load();
// Reads the table from an open parser (the loaded flag is not consulted); forgets earlier menus.
void debug_menu_read(struct parse_state* p);
void debug_menu_reset();
void debug_menu_run();
debug_menu_item* debug_menu_pick(debug_menu* menu);
void debug_menu_draw();
void debug_menu_prev();
void debug_menu_next();
void debug_menu_page_up();
void debug_menu_page_down();
int32_t debug_menu_page_count(const debug_menu* menu);
// The line drawn for an item: its text, and the value of the variable its command names.
void debug_menu_item_line(const debug_menu_item* item, char* out, int32_t size);
// The F11 entry, at the end of a main-menu or in-game frame.
void debug_menu_hot_key();
