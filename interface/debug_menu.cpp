// The debug menu: debug_menu.tbl, the menu stack, paging, drawing and the modal loop.
#include "interface/debug_menu.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "audio_input/keyboard.h"
#include "audio_input/menu_buttons.h"
#include "core/console.h"
#include "core/os_shell.h"
#include "core/table_parser.h"
#include "core/timer.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"

// Shows a modal menu whose items run console commands or open further menus. debug_menu_run loads
// the table once, then alternates between debug_menu_pick, which polls Input, draws and flips
// until an item is accepted or the user goes back, and acting on that item. Opening a submenu
// pushes the current menu on Stack and going back pops it. The selection and page are shared
// globals that select keeps in step, so moves go through it.
debug_menu Debug_menus[DEBUG_MENU_MAX_MENUS];
int32_t Debug_menu_count;
debug_menu* Debug_menu_current;
int32_t Debug_menu_selected;
int32_t Debug_menu_page;
int32_t Debug_menu_depth;
bool Debug_menu_key;

namespace {

constexpr int32_t KEY_F10 = 68;
constexpr int32_t KEY_F11 = 87;

// One pool behind the menus' item pointers. It has room for every menu at its item limit, and the
// limits in debug_menu_read keep Item_count within it.
debug_menu_item Items[DEBUG_MENU_MAX_MENUS * DEBUG_MENU_MAX_ITEMS];
int32_t Item_count;
// Parents of the current menu: slots below Debug_menu_depth are in use, and the first menu sits at
// depth 0.
debug_menu* Stack[DEBUG_MENU_MAX_DEPTH];
bool Loaded;
bool Running;

debug_menu_input default_input()
{
    os_pump_messages();
    // A close request reads as Back on each call while it is set, which takes debug_menu_run out
    // one level at a time.
    if (Close_requested) return DEBUG_MENU_BACK;
    ctrl_poll_joysticks();
    key_poll();
    const int32_t key = key_get_pressed(true, false) & KEY_MASK;
    // The keyboard answers through its own keys only: its menu-button mapping would see the same
    // press again.
    if (ctrl_button_repeat(CTRL_ANY, MENU_BUTTON_UP, true) || key == KEY_UP) return DEBUG_MENU_PREV;
    if (ctrl_button_repeat(CTRL_ANY, MENU_BUTTON_DOWN, true) || key == KEY_DOWN) return DEBUG_MENU_NEXT;
    if (ctrl_button_pressed(CTRL_ANY, 6, true)) return DEBUG_MENU_PAGE_UP;
    if (ctrl_button_pressed(CTRL_ANY, 5, true)) return DEBUG_MENU_PAGE_DOWN;
    if (ctrl_button_pressed(CTRL_ANY, MENU_BUTTON_SELECT, true) || key == KEY_ENTER) return DEBUG_MENU_ACCEPT;
    if (ctrl_button_pressed(CTRL_ANY, MENU_BUTTON_BACK, true) || key_went_down(KEY_F10)) return DEBUG_MENU_BACK;
    return DEBUG_MENU_NONE;
}

debug_menu_input_fn Input = default_input;

// Copies up to the first space, or as much as fits with its terminator: "speed 5" gives "speed".
void first_word(const char* line, char* out, size_t size)
{
    size_t n = 0;
    while (line[n] && line[n] != ' ' && n + 1 < size) {
        out[n] = line[n];
        ++n;
    }
    out[n] = '\0';
}

// Titles compare without case and the first match wins; for an unknown title the null makes
// debug_menu_run stay in its current menu.
debug_menu* find_menu(const char* title)
{
    for (int32_t i = 0; i < Debug_menu_count; ++i)
        if (strcasecmp(Debug_menus[i].title, title) == 0) return &Debug_menus[i];
    return nullptr;
}

void select(int32_t index)
{
    Debug_menu_selected = index;
    Debug_menu_page = index / DEBUG_MENU_PAGE;
}

// Gives 0 for an empty or absent menu, so wrapping backwards there keeps the selection at 0
// instead of -1.
int32_t last_index() { return Debug_menu_current && Debug_menu_current->item_count > 0 ? Debug_menu_current->item_count - 1 : 0; }

void present_blank()
{
    gr_clear();
    gr_flip();
}

void debug_menu_command()
{
    if (Console_run) debug_menu_run();
}

CONSOLE_COMMAND(Cmd_debug_menu, "debug_menu", "Opens the debug menu", debug_menu_command);
CONSOLE_BOOL(Cmd_debug_menu_key, "debug_menu_key", Debug_menu_key);

}  // namespace

void debug_menu_set_input(debug_menu_input_fn fn) { Input = fn ? fn : default_input; }

// Clearing Loaded makes the next debug_menu_run read the table again.
void debug_menu_reset()
{
    Debug_menu_count = 0;
    Item_count = 0;
    Debug_menu_current = nullptr;
    Debug_menu_selected = Debug_menu_page = Debug_menu_depth = 0;
    Loaded = false;
}

void debug_menu_read(parse_state* p)
{
    Debug_menu_count = 0;
    Item_count = 0;
    char text[DEBUG_MENU_TEXT];
    while (parse_optional_string(p, "$Menu:")) {
        parse_string(p, text, sizeof text);
        // Menus past the last slot are read and dropped.
        debug_menu* menu = Debug_menu_count < DEBUG_MENU_MAX_MENUS ? &Debug_menus[Debug_menu_count++] : nullptr;
        if (menu) {
            *menu = {};
            std::snprintf(menu->title, sizeof menu->title, "%s", text);
            menu->x = 10;
            menu->y = 20;
        }
        // Items of a dropped menu are still parsed, so that the parser arrives at the next $Menu:
        // heading.
        while (parse_optional_string(p, "$Item:")) {
            debug_menu_item item = {};
            parse_string(p, item.text, sizeof item.text);
            // An item read here has a target or a command, never both.
            if (parse_optional_string(p, "$Goto:"))
                parse_string(p, item.target, sizeof item.target);
            else
                parse_string(p, item.command, sizeof item.command);
            if (!menu || menu->item_count >= DEBUG_MENU_MAX_ITEMS) continue;
            debug_menu_item* kept = &Items[Item_count++];
            *kept = item;
            // menu->y holds the y of the last item placed: it starts at 20, so the items get 40,
            // 60, 80 and so on.
            kept->x = 10;
            kept->y = menu->y + 20;
            menu->y = kept->y;
            kept->index = menu->item_count;
            menu->items[menu->item_count++] = kept;
        }
    }
}

void debug_menu_load()
{
    if (Loaded) return;
    // Set before the file is opened, so a missing table is not tried again until debug_menu_reset.
    Loaded = true;
    parse_state p;
    parse_init(&p);
    if (parse_open_file(&p, "debug_menu.tbl") == 0) {
        debug_menu_read(&p);
        parse_close(&p);
    }
    parse_destroy(&p);
}

int32_t debug_menu_page_count(const debug_menu* menu)
{
    if (!menu || menu->item_count <= 0) return 1;
    // Rounds up: DEBUG_MENU_PAGE items make one page, one more makes two.
    return (menu->item_count - 1) / DEBUG_MENU_PAGE + 1;
}

// Single steps wrap around at both ends, while page moves stop at the first and last item.
void debug_menu_prev() { select(Debug_menu_selected > 0 ? Debug_menu_selected - 1 : last_index()); }
void debug_menu_next() { select(Debug_menu_selected < last_index() ? Debug_menu_selected + 1 : 0); }
void debug_menu_page_up() { select(Debug_menu_selected > DEBUG_MENU_PAGE ? Debug_menu_selected - DEBUG_MENU_PAGE : 0); }
void debug_menu_page_down()
{
    const int32_t to = Debug_menu_selected + DEBUG_MENU_PAGE;
    select(to < last_index() ? to : last_index());
}

void debug_menu_item_line(const debug_menu_item* item, char* out, int32_t size)
{
    // The plain text goes in first and stays when the command names no bool, int or float
    // variable; a bool that is on turns "Fog" into "Fog (1)".
    std::snprintf(out, static_cast<size_t>(size), "%s", item->text);
    if (!item->command[0]) return;
    char name[DEBUG_MENU_TEXT];
    first_word(item->command, name, sizeof name);
    console_value value = {};
    // The query runs the variable's status report, which would print once a frame.
    console_set_output_hook([](const char*) {});
    const int32_t kind = console_query_variable(name, &value);
    // Unhooked straight after the query, or later console output would stay swallowed.
    console_set_output_hook(nullptr);
    switch (kind) {
    case CONSOLE_KIND_BOOL: std::snprintf(out, static_cast<size_t>(size), "%s (%i)", item->text, value.b); break;
    case CONSOLE_KIND_INT: std::snprintf(out, static_cast<size_t>(size), "%s (%i)", item->text, value.i); break;
    case CONSOLE_KIND_FLOAT: std::snprintf(out, static_cast<size_t>(size), "%s (%f)", item->text, value.f); break;
    default: break;
    }
}

void debug_menu_draw()
{
    const debug_menu* menu = Debug_menu_current;
    if (!menu) return;
    gr_clear();
    const int32_t h = gr_set_font(-1);
    gr_set_color(128, 255, 128, 255);
    gr_string(10, 5, menu->title, 0, GR_MODE_2D_BITMAP, false);
    int32_t y = h + 2;
    if (Debug_menu_page > 0) {
        gr_set_color(200, 200, 200, 255);
        gr_string(25, h + 2, "(more) ^", -1, GR_MODE_2D_BITMAP, false);
        // One row below the marker, (h + 2) + (h - 3): with h at 12 the marker is at 14 and the
        // first item at 23.
        y = 2 * h - 1;
    }
    const int32_t first = Debug_menu_page * DEBUG_MENU_PAGE;
    char line[DEBUG_MENU_TEXT + 48];
    for (int32_t i = first; i < menu->item_count && i < first + DEBUG_MENU_PAGE; ++i) {
        if (i == Debug_menu_selected) {
            gr_set_color(255, 255, 255, 255);
            gr_string(0, y, ">", -1, GR_MODE_2D_BITMAP, false);
        } else {
            gr_set_color(200, 200, 200, 255);
        }
        debug_menu_item_line(menu->items[i], line, sizeof line);
        gr_string(25, y, line, -1, GR_MODE_2D_BITMAP, false);
        y += h - 3;
    }
    if (Debug_menu_page + 1 < debug_menu_page_count(menu)) {
        gr_set_color(200, 200, 200, 255);
        gr_string(25, y, "(more) v", -1, GR_MODE_2D_BITMAP, false);
    }
}

debug_menu_item* debug_menu_pick(debug_menu* menu)
{
    Debug_menu_current = menu;
    // The page of the selection: an item that keeps its menu keeps its line in view.
    Debug_menu_page = Debug_menu_selected / DEBUG_MENU_PAGE;
    for (;;) {
        // Input comes before drawing, so a move shows in the same pass.
        switch (Input()) {
        case DEBUG_MENU_PREV: debug_menu_prev(); break;
        case DEBUG_MENU_NEXT: debug_menu_next(); break;
        case DEBUG_MENU_PAGE_UP: debug_menu_page_up(); break;
        case DEBUG_MENU_PAGE_DOWN: debug_menu_page_down(); break;
        case DEBUG_MENU_ACCEPT:
            if (menu->item_count > 0 && Debug_menu_selected < menu->item_count) {
                present_blank();
                return menu->items[Debug_menu_selected];
            }
            break;
        case DEBUG_MENU_BACK: return nullptr;
        case DEBUG_MENU_NONE: break;
        }
        debug_menu_draw();
        gr_flip();
        frametime_update();
    }
}

void debug_menu_run()
{
    // Must precede the test of Debug_menu_count, which is 0 until the table has been read.
    debug_menu_load();
    // An item may name this very command; the menu already runs then.
    if (Debug_menu_count == 0 || Running) return;
    Running = true;
    debug_menu* menu = &Debug_menus[0];
    // A run that ended on a command inside a submenu leaves the depth above 0.
    Debug_menu_depth = 0;
    select(0);
    for (;;) {
        debug_menu_item* item = debug_menu_pick(menu);
        if (item) {
            if (item->command[0]) {
                console_execute(item->command);
                char word[DEBUG_MENU_TEXT];
                first_word(item->command, word, sizeof word);
                // A console command closes the whole menu at any depth; after a variable the menu
                // stays open with its selection.
                if (console_find_named_index(word) == CONSOLE_KIND_COMMAND) break;
            }
            debug_menu* target = item->target[0] ? find_menu(item->target) : nullptr;
            // A goto past the stack's depth is refused: the current menu stays.
            if (target && Debug_menu_depth < DEBUG_MENU_MAX_DEPTH) {
                Stack[Debug_menu_depth++] = menu;
                menu = target;
                select(0);
            }
            continue;
        }
        if (Debug_menu_depth == 0) break;
        // The parent reopens at its first item, because Stack keeps the menu but not its
        // selection.
        menu = Stack[--Debug_menu_depth];
        select(0);
    }
    Debug_menu_current = nullptr;
    Running = false;
}

void debug_menu_hot_key()
{
    if (Debug_menu_key && key_went_down(KEY_F11)) debug_menu_run();
}
