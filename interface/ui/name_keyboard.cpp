// The name keyboard: typed characters and the menu buttons edit a name in place; the panel
// shows the name and the button hints.
#include "audio_input/keyboard.h"
#include "audio_input/menu_buttons.h"
#include "core/localize.h"
#include "graphics/font.h"
#include "interface/ui/menu_colors.h"
#include "interface/ui/menu_controls.h"
#include "interface/ui/menu_widgets.h"

#include <cstdio>
#include <cstring>

// Four rows of 13: letters, digits with '-', '!' and backspace (0xAC), space and accept cells.
const char Menu_keyboard_cells[53] = "ABCDEFGHIJKLM"
                                     "NOPQRSTUVWXYZ"
                                     "1234567890-!\xAC"
                                     "######$$$$$$$";

namespace {

constexpr int KEY_BACKSPACE = 14;

// text holds at most max_length characters besides the terminator, so the buffer must have
// max_length + 1 bytes. *end points at the terminator and is moved with each edit. A full name
// ignores the character without a sound.
void append(char* text, char** end, int32_t max_length, char c)
{
    if (*end - text >= max_length) return;
    **end = c;
    ++*end;
    **end = 0;
    menu_play_sound(MENU_SND_S_SELECT);
}

void backspace(char* text, char** end)
{
    if (*end <= text) return;
    --*end;
    **end = 0;
    menu_play_sound(MENU_SND_BACK);
}

// Refuses a space at the start of a name, so typing cannot produce a name made of spaces alone.
// The sound comes from append.
void space(char* text, char** end, int32_t max_length)
{
    if (*end - text >= max_length || *end == text) return;
    append(text, end, max_length, ' ');
}

// Returns 2 when the name stands and 0 when the keyboard must stay up. An empty name is first
// replaced by the default: with max_length 4 it becomes "RECR".
int32_t accept(char* text, char** end, int32_t max_length)
{
    if (*end == text) {
        // The default name, cut to what the caller has room for.
        const int32_t n = max_length < 7 ? (max_length < 0 ? 0 : max_length) : 7;
        std::memcpy(text, "RECRUIT", static_cast<size_t>(n));
        text[n] = 0;
        *end = text + n;
    }
    // Stays true for an empty text too, so a max_length of 0, which leaves nothing of the default
    // name, is refused as well.
    bool spaces_only = true;
    for (const char* p = text; p < *end; ++p) spaces_only = spaces_only && *p == ' ';
    if (spaces_only) return 0;
    menu_play_sound(MENU_SND_S_SELECT);
    return 2;
}

} // namespace

// Returns 0 to go on, 1 for cancel and 2 for accept. At most one action is taken per call, the
// menu buttons being tested before the typed keys. row and column are only read here; the caller
// owns the cell position.
int32_t menu_keyboard_input(int32_t controller, int32_t* row, int32_t* column, char* text, char** end,
                            int32_t max_length)
{
    if (!text || !end || !*end) return 0;
    if (ctrl_button_pressed(controller, 17, false) && row && column && *row >= 0 && *row < 4 && *column >= 0 &&
        *column < 13) {
        // Row 3, column 6 gives index 3 * 13 + 6 = 45, the first '$' cell, which accepts.
        const char c = Menu_keyboard_cells[*row * 13 + *column];
        if (c == '\xAC') backspace(text, end);
        else if (c == '#') space(text, end, max_length);
        else if (c == '$') return accept(text, end, max_length);
        else append(text, end, max_length, c);
        return 0;
    }
    if (ctrl_button_pressed(controller, 18, false)) {
        menu_play_sound(MENU_SND_BACK);
        return 1;
    }
    if (ctrl_button_pressed(controller, 2, false)) {
        backspace(text, end);
        return 0;
    }
    const int key = key_get_pressed(true, true);
    if (!key) return 0;
    switch (key & KEY_MASK) {
    case KEY_BACKSPACE: backspace(text, end); return 0;
    case KEY_ESCAPE: menu_play_sound(MENU_SND_BACK); return 1;
    case KEY_ENTER:
    case KEY_PAD_ENTER: return accept(text, end, max_length);
    case KEY_SPACE: space(text, end, max_length); return 0;
    default: break;
    }
    // The switch looked at the masked key; the conversion gets the whole value, flags included.
    int c = key_to_ascii(key);
    // Names are upper case: 'a' (97) becomes 'A' (65). The test below lets through the same
    // letters, digits and signs as the cell table, and other keys do nothing.
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '!' || c == '-')
        append(text, end, max_length, static_cast<char>(c));
    return 0;
}

// The column is not used, and the row only matters as -1, which leaves out the hints.
void menu_keyboard_layout(int32_t x, int32_t y, int32_t row_height, int32_t cell_width, const char* text,
                          int32_t row, int32_t)
{
    const int32_t pw = 13 * cell_width + 7;
    menu_set_faded_color(Text_message_color_b);
    gr_rect(x + 9, y, pw, row_height, GR_MODE_2D_FLAT, true);
    // The default name is shown in the unselected colour while nothing is typed; accept stores
    // that same name.
    const bool empty = !text || !*text;
    const char* shown = empty ? "RECRUIT" : text;
    int32_t tw = 0, th = 0;
    gr_get_string_size(&tw, &th, shown, -1, -1);
    menu_set_faded_color(empty ? Text_unselected_color : Text_message_color_w);
    menu_draw_text(x + 9 + (pw - tw) / 2, y + (row_height - th) / 2, shown, -1, GR_MODE_2D_BITMAP);
    if (row == -1) return;
    const char* hint1 = "%s Enter Name %s Backspace";
    const char* hint2 = "%s Cancel";
    // Index 60 exists only when the table has more than 60 strings; otherwise the built-in English
    // stays.
    if (lang_string_count() > 60) hint1 = *lang_xstr(hint1, 60);
    if (lang_string_count() > 61) hint2 = *lang_xstr(hint2, 61);
    char line1[160], line2[160];
    // The hint texts come from the strings table: only their first %s markers are filled.
    auto fill_markers = [](char* out, size_t size, const char* format, const char* a, const char* b) {
        // Stopping at o + 1 < size keeps one byte for the terminator, so a long translation is cut
        // instead of overrunning the line.
        size_t o = 0;
        int used = 0;
        for (const char* p = format; *p && o + 1 < size; ++p) {
            if (p[0] == '%' && p[1] == 's') {
                // The first marker gets a, later ones get b.
                const char* glyph = used == 0 ? a : b;
                ++used;
                ++p;
                for (const char* g = glyph; g && *g && o + 1 < size; ++g) out[o++] = *g;
            } else if (p[0] == '%' && p[1] == '%') {
                out[o++] = '%';
                ++p;
            } else {
                out[o++] = *p;
            }
        }
        out[o] = 0;
    };
    fill_markers(line1, sizeof line1, hint1, "\xAD", "\xB1");
    fill_markers(line2, sizeof line2, hint2, "\xAF", "");
    // The middle of the panel: with cells 20 wide it runs 267 units from x + 9, and the hints are
    // centred on x + 142.
    const int32_t cx = static_cast<int32_t>(x + 12 + 6.5f * cell_width);
    menu_set_faded_color(Text_selected_color);
    int32_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    gr_get_string_size(&w1, &h1, line1, -1, -1);
    gr_get_string_size(&w2, &h2, line2, -1, -1);
    menu_draw_text(cx - w1 / 2, y + row_height + 4, line1, -1, GR_MODE_2D_BITMAP);
    menu_draw_text(cx - w2 / 2, y + row_height + 4 + h1, line2, -1, GR_MODE_2D_BITMAP);
}
