// The popup box's picture: dimming, the box with its star, title, wrapped text and each kind's
// buttons, keyboard or list, every alpha scaled by the fade level.
#include "interface/popup.h"

#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "interface/front_end.h"
#include "interface/save_location.h"
#include "interface/ui/menu_colors.h"
#include "interface/ui/menu_widgets.h"

#include <cstdio>
#include <cstring>

namespace {

// Draws the popup from the shared Popup state, back to front, so that later steps cover earlier
// ones. popup_draw runs the sequence and picks the controls by Popup.kind. Colours set here carry
// Popup.level in their alpha, while the shared menu widgets get the same level through the menu
// fade alpha. Wrapped lines are kept in Popup as start and length pairs into its text, so wrapping
// is worked out only when line_count is negative.
int32_t half_w() { return gr_virtual_width() / 2; }
int32_t half_h() { return gr_virtual_height() / 2; }

void set_faded(const color& c) { gr_set_color(c.r, c.g, c.b, static_cast<int32_t>(c.a * Popup.level)); }

void fill(int32_t x, int32_t y, int32_t w, int32_t h) { gr_rect(x, y, w, h, GR_MODE_2D_FLAT, true); }

int32_t width_of(const char* text, int32_t length, int32_t font)
{
    int32_t w = 0, h = 0;
    gr_get_string_size(&w, &h, text, length, font);
    return w;
}

void centred(int32_t y, const char* text, int32_t font)
{
    menu_draw_text(half_w() - menu_text_width(text, font) / 2, y, text, font, GR_MODE_2D_BITMAP);
}

void draw_bitmap(int32_t bm, int32_t x, int32_t y, int32_t w, int32_t h)
{
    int32_t bw = 0, bh = 0;
    bm_get_size(bm, &bw, &bh);
    gr_bitmap_ex(bm, x, y, w, h, 0, 0, bw, bh, false, false, GR_MODE_2D_BITMAP, true);
}

void draw_buttons()
{
    // Capped at 3 whatever button_count holds, so neither array is indexed past 2.
    for (int32_t i = 0; i < Popup.button_count && i < 3; ++i) {
        const ui_popup_button_area& b = Popup.buttons[i];
        if (b.disabled) continue;
        if (i == Popup.focus) {
            menu_draw_title(b.x, b.y, Popup.button_text[i], Gr_font_title, Popup.level, true);
        } else {
            set_faded(Text_unselected_color);
            menu_draw_text(b.x, b.y, Popup.button_text[i], Gr_font_title, GR_MODE_2D_BITMAP);
        }
    }
}

// A highlighted row of the list kinds: the bar and the two stars.
void highlight_row(int32_t y)
{
    set_faded(Ghosting_heavy_color);
    // 198 wide around the middle and 21 high, starting 3 above the text. Rows are 23 apart, so the
    // bars of neighbouring rows would stay 2 units clear of each other.
    fill(half_w() - 99, y - 3, 198, 21);
    set_faded(Star_bitmap_color);
    draw_bitmap(Menu_bitmaps[MENU_BM_STAR_32_W], half_w() - 95, y, 16, 16);
    draw_bitmap(Menu_bitmaps[MENU_BM_STAR_32_W], half_w() + 79, y, 16, 16);
}

void draw_bot_rows()
{
    const popup_bot_row* rows = nullptr;
    const int32_t count = popup_bot_rows(&rows);
    for (int32_t r = 0; r < POPUP_LIST_ROWS; ++r) {
        // r counts places in the window, i entries in the list: with list_first at 4 the top place
        // shows entry 4, numbered 5.
        const int32_t i = Popup.list_first + r;
        if (i >= count) break;
        const int32_t y = half_h() - 56 + 23 * r + 3;
        if (i == Popup.list_focus) highlight_row(y);
        // Being in the match outranks the focus, so such a bot keeps the disabled colour even with
        // the highlight behind it.
        const color& c = rows[i].in_match ? Text_disabled_color
                         : i == Popup.list_focus ? Text_selected_color
                                                 : Text_unselected_color;
        // Has to follow highlight_row, which leaves the star colour set.
        set_faded(c);
        char number[8];
        std::snprintf(number, sizeof number, "%d", i + 1);
        menu_draw_text(half_w() - 75, y, number, -1, GR_MODE_2D_BITMAP);
        menu_draw_text(half_w() - 55, y, rows[i].name, -1, GR_MODE_2D_BITMAP);
    }
}

void draw_locations()
{
    for (int32_t r = 0; r < POPUP_LIST_ROWS; ++r) {
        const int32_t i = Popup.list_first + r;
        if (i >= Popup.location_count) break;
        const int32_t y = half_h() - 56 + 23 * r + 3;
        if (i == Popup.list_focus) highlight_row(y);
        set_faded(i == Popup.list_focus ? Text_selected_color : Text_unselected_color);
        char name[64] = {};
        saveloc_name(Popup.locations[i], name, sizeof name);
        centred(y, name, -1);
    }
    set_faded(Text_selected_color);
    // A mark above the rows tells that entries are scrolled off the top, the one below that some
    // remain past the window.
    if (Popup.list_first > 0) centred(half_h() - 69, "\xA9", -1);
    if (Popup.list_first + POPUP_LIST_ROWS < Popup.location_count) centred(half_h() + 45, "\xAA", -1);
}

} // namespace

// Breaks text greedily into at most POPUP_TEXT_LINES lines and returns their number; text past the
// last line is dropped. Both arrays need room for that many entries. Nothing is copied: each line
// is an offset and a length into text.
int32_t popup_wrap_text(const char* text, int32_t font, int32_t* starts, int32_t* lengths)
{
    if (!text) return 0;
    const int32_t total = static_cast<int32_t>(std::strlen(text));
    int32_t lines = 0, at = 0;
    while (at < total && lines < POPUP_TEXT_LINES) {
        while (at < total && text[at] == ' ') ++at;
        // Trailing spaces alone make no further line.
        if (at >= total) break;
        // The longest run from at that fits, ended at a space where there is one.
        int32_t end = at, last_space = -1;
        while (end < total && text[end] != '\n') {
            // Measures the run with the next character included, so end stops just before the
            // first one that would overflow.
            if (width_of(text + at, end + 1 - at, font) > POPUP_TEXT_WIDTH) break;
            if (text[end] == ' ') last_space = end;
            ++end;
        }
        // Only a line cut by the width goes back to a space. If "ABC DEF" fits up to "ABC D", end
        // returns from 5 to 3, and the next line skips the space and starts at 4.
        if (end < total && text[end] != '\n' && last_space > at) end = last_space;
        if (end == at) ++end;   // one glyph wider than the box still takes a line
        starts[lines] = at;
        lengths[lines] = end - at;
        ++lines;
        // Steps over the newline that ended the line; after a width break, at stays where the line
        // stopped.
        at = end < total && text[end] == '\n' ? end + 1 : end;
    }
    return lines;
}

void popup_draw()
{
    const int32_t W = gr_virtual_width(), H = gr_virtual_height();
    if (!(Popup.options & POPUP_NO_DIMMING)) {
        gr_set_color(0, 0, 0, static_cast<int32_t>(128 * Popup.level));
        fill(0, 0, W, H);
    }
    set_faded(Ghosting_heavy_color);
    fill(W / 2 - 172, H / 2 - 110, 344, 220);
    set_faded(Text_selected_lines_color);
    fill(W / 2 - 172, H / 2 - 110, 344, 3);
    fill(W / 2 - 172, H / 2 + 110, 344, 3);
    gr_set_color(255, 255, 255, static_cast<int32_t>(100 * Popup.level));
    draw_bitmap(Popup_bitmap_star, W / 2 - 80, H / 2 - 80, 160, 160);

    set_faded(Text_popup_title_color);
    centred(H / 2 - 101, Popup.title, Gr_font_bigtitle);

    // A negative count marks text not wrapped yet; the result is reused in later frames.
    if (Popup.line_count < 0)
        Popup.line_count = popup_wrap_text(Popup.text, Gr_font_interface, Popup.line_start, Popup.line_length);
    const int32_t lines = Popup.line_count;
    const int32_t* starts = Popup.line_start;
    const int32_t* lengths = Popup.line_length;
    // A choice starts its text at a height set by the title, the other kinds centre the block: 3
    // lines start 27 above the middle.
    const int32_t top = Popup.kind == POPUP_CHOICE ? H / 2 + menu_text_height(Popup.title, Gr_font_bigtitle) - 90
                                                   : H / 2 - lines * 18 / 2;
    set_faded(Text_message_color_w);
    for (int32_t i = 0; i < lines; ++i) {
        char line[POPUP_TEXT_MAX + 1];
        // The pieces are not zero terminated inside the text, so the precision limits the copy to
        // one line.
        std::snprintf(line, sizeof line, "%.*s", lengths[i], Popup.text + starts[i]);
        centred(top + 18 * i, line, Gr_font_interface);
    }

    // The fade alpha is shared with the other menu drawing, so the old value is put back once the
    // widgets are done.
    const float saved_alpha = menu_fade_alpha();
    menu_set_fade_alpha(Popup.level);
    if (Popup.kind == POPUP_TEXT_ENTRY) {
        menu_keyboard_layout(W / 2 - 110, H / 2 - 57, 16, 19, Popup.name, Popup.key_row, Popup.key_column);
        Popup.accept.render(false);
        Popup.cancel.render(false);
    } else {
        draw_buttons();
    }
    if (Popup.kind == POPUP_LOAD_BOT) draw_bot_rows();
    if (Popup.kind == POPUP_SAVE_STATS && Popup.location_count > 0) draw_locations();
    menu_set_fade_alpha(saved_alpha);

    if (!Popup.close_button.disabled) {
        gr_set_color(255, 255, 240, static_cast<int32_t>(255 * Popup.level));
        draw_bitmap(Popup_bitmap_close, Popup.close_button.x, Popup.close_button.y, 12, 12);
    }
}
