// The star-button column of the main-style menus: layout, the pulse, zoom star and selection
// fade of the selected row, and the walk past disabled rows.
#include "core/timer.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "interface/ui/menu_colors.h"
#include "interface/ui/menu_widgets.h"

namespace {

// Lays out, animates and draws a column of star buttons, and finds the next enabled row. Each
// button is initialised first, then the layout needs the whole column at once to find a common
// offset, and render draws one button and runs its timers down afterwards. Last_selected and
// Selection_changed are shared by all buttons: one tells render that the selection has moved to
// another row, the other is a one-shot request for the zoom star, used up by the next button drawn
// as selected.
const int32_t Row_y[2][MENU_STAR_ROWS] = {{92, 153, 214, 275, 336, 397}, {92, 141, 190, 239, 288, 337}};
// Row last drawn as selected; -1 after any button's init, so the first selection drawn then starts
// no fade.
int32_t Last_selected = -1;
bool Selection_changed;

int32_t row_y(const menu_star_button* b)
{
    // A row outside the table takes the nearest end, but only for the height; the sideways step in
    // render uses the row as stored.
    const int32_t row = b->row < 0 ? 0 : b->row >= MENU_STAR_ROWS ? MENU_STAR_ROWS - 1 : b->row;
    return Row_y[b->compact ? 1 : 0][row] + b->y_offset;
}

int32_t title_width(const menu_star_button* b)
{
    // text points at a string pointer, not at the characters, so a string swapped behind it is
    // measured and drawn without a new init.
    return menu_text_width(b->text ? *b->text : nullptr, Gr_font_title);
}

void set_faded(const color& c, int32_t alpha)
{
    gr_set_color(c.r, c.g, c.b, static_cast<int32_t>(alpha * menu_fade_alpha()));
}

void star(int32_t bm, int32_t x, int32_t y, int32_t side)
{
    int32_t w = 0, h = 0;
    bm_get_size(bm, &w, &h);
    gr_bitmap_ex(bm, x, y, side, side, 0, 0, w, h, false, false, GR_MODE_2D_BITMAP, true);
}

} // namespace

void menu_star_button_init(menu_star_button* button, const char* const* text, int32_t row, bool disabled,
                           bool compact)
{
    button->text = text;
    button->row = row;
    button->disabled = disabled ? 1 : 0;
    button->compact = compact ? 1 : 0;
    // row_y reads row, compact and y_offset, so these must be set before this line. The area
    // starts 6 above the text, like the strip.
    button->y = row_y(button) - 6;
    button->h = 32;
    button->selection_fade = 0;
    button->pulse = 1;
    button->zoom = 0;
    Last_selected = -1;
}

void menu_star_buttons_layout(menu_star_button* buttons, int32_t count)
{
    if (!buttons || count <= 0) return;
    int32_t widest = 0, b = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t e = title_width(&buttons[i]) + 20 * buttons[i].row - 80;
        // The first button is taken unconditionally because e can be negative for a short title.
        // On a tie the earlier button stays the widest.
        if (i == 0 || e > b) {
            b = e;
            widest = i;
        }
    }
    // a becomes the first index whose row differs from it, or count when the rows run without a
    // gap.
    int32_t a = count;
    for (int32_t i = 0; i < count; ++i)
        if (buttons[i].row != i) {
            a = i;
            break;
        }
    for (int32_t i = 0; i < count; ++i) {
        buttons[i].widest_row = widest;
        // Buttons before the gap get their own offsets: with b = 100 and a = 2 they are 60 and 40,
        // then 100 for the rest. Without a gap every button gets b.
        buttons[i].x_offset = i < a && a < count ? b + 20 * a - 80 - 20 * i : b;
    }
}

// Turns a phase of 0..2 into a blend there and back. Up to 1 the phase is the factor itself; above
// 1 the colours change places and the factor starts again, so 1.25 blends by 0.25.
color menu_star_pulse_color(float phase)
{
    color c;
    if (phase > 1) color_blend(&c, Text_menu_sel_fg_pulse_on_color, Text_menu_sel_fg_pulse_off_color, phase - 1);
    else color_blend(&c, Text_menu_sel_fg_pulse_off_color, Text_menu_sel_fg_pulse_on_color, phase);
    return c;
}

void menu_star_button_render(menu_star_button* button, int32_t slide, bool selected, bool mirrored)
{
    if (selected) {
        const int32_t previous = Last_selected;
        Last_selected = button->row;
        if (previous != -1 && previous != button->row) {
            button->selection_fade = 1;
            button->pulse = 1;
        }
        if (Selection_changed) {
            Selection_changed = false;
            button->zoom = 1;
        }
    } else {
        button->selection_fade = 0;
        button->pulse = 0;
    }

    const int32_t strip_bm = Menu_bitmaps[MENU_BM_MAIN_TEXT_BG], star_bm = Menu_bitmaps[MENU_BM_STAR_32_W];
    int32_t strip_w = 0, strip_h = 0;
    bm_get_size(strip_bm, &strip_w, &strip_h);
    const int32_t text_w = title_width(button);
    // Distance from the screen side the column hangs on, 20 less for each row. With x_offset 200,
    // row 1 and no slide, d is 320: the unmirrored strip starts at 192, its text at 222 and its
    // star at 175.
    const int32_t d = button->x_offset + 140 - 20 * button->row;
    int32_t strip_x, text_x, star_x;
    if (!mirrored) {
        strip_x = 512 + slide - d;
        text_x = strip_x + 30;
        star_x = strip_x - 17;
    } else {
        strip_x = d + slide - strip_w;
        text_x = d + slide - text_w - 30;
        star_x = d + slide - 17;
    }
    const int32_t y = row_y(button);
    // The clickable area follows the strip as drawn, slide included, so x and w are current only
    // after a render.
    button->x = strip_x;
    button->w = strip_w;

    const color& strip_color = selected ? Text_menu_sel_bg_color : Text_menu_unsel_bg_color;
    menu_set_faded_color(strip_color);
    gr_bitmap_ex(strip_bm, strip_x, y - 6, strip_w, strip_h, 0, 0, strip_w, strip_h, mirrored, false,
                 GR_MODE_2D_BITMAP, true);
    // The selected row's text and star are raised 2 units up and left.
    const int32_t lift = selected ? 2 : 0;
    if (selected) menu_set_shadow(4, 4);

    const color pulse = menu_star_pulse_color(button->pulse);
    if (selected) {
        menu_set_faded_color(strip_color);
        star(star_bm, star_x, y - 6, 32);
        if (button->zoom > 0) {
            // The star grows from 32 to 96 as zoom runs from 1 to 0; at 0.5 it is 64 wide with
            // alpha 102 before the menu fade.
            const int32_t side = static_cast<int32_t>(32 + (1 - button->zoom) * 64);
            const int32_t cx = star_x - lift + 16 - slide, cy = y - 6 - lift + 16;
            set_faded(Text_menu_sel_fg_pulse_on_color, static_cast<int32_t>((button->zoom - 0.1f) * 255));
            star(Menu_bitmaps[MENU_BM_STAR_32_O2], cx - side / 2, cy - side / 2, side);
        } else {
            set_faded(pulse, menu_focus_glow() / 2 + 128);
            int32_t w = 0, h = 0;
            bm_get_size(star_bm, &w, &h);
            menu_draw_bitmap_ex_shadowed(star_bm, star_x - lift, y - 6 - lift, 32, 32, 0, 0, w, h, false, false,
                                         GR_MODE_2D_BITMAP);
            if (button->selection_fade > 0) {
                // A ghost of the star grows from 32 to 48 while it fades out; at 0.5 it is 40
                // wide.
                const int32_t side = static_cast<int32_t>(32 + (1 - button->selection_fade) * 16);
                set_faded(Text_menu_sel_fg_color, static_cast<int32_t>(button->selection_fade * 255));
                star(star_bm, star_x - lift + 16 - side / 2, y - 6 - lift + 16 - side / 2, side);
            }
            menu_set_faded_color(strip_color);
            star(star_bm, star_x - lift + 8, y - 6 - lift + 8, 16);
        }
    } else {
        menu_set_faded_color(Text_menu_unsel_bg_color);
        star(star_bm, star_x, y - 6, 32);
    }

    // Disabled or highlighted outranks selected for the text colour.
    if (button->disabled || button->highlighted) menu_set_faded_color(Text_disabled_color);
    else if (!selected) menu_set_faded_color(Text_menu_unsel_fg_color);
    else if (button->zoom > 0) menu_set_faded_color(Text_menu_sel_fg_pulse_on_color);
    else menu_set_faded_color(pulse);
    menu_draw_text(text_x - lift, y - lift, button->text && *button->text ? *button->text : "", Gr_font_title,
                   GR_MODE_2D_BITMAP);
    menu_reset_shadow();

    // Counted after drawing, so values set above are shown in full for one frame. In units of
    // Frametime the selection fade lasts 0.5, the zoom 0.2 and a pulse from 2 down to 0 lasts 4.
    button->selection_fade -= 2 * Frametime;
    button->pulse -= 0.5f * Frametime;
    if (button->pulse < 0) button->pulse = 2;
    button->zoom -= 5 * Frametime;
    button->selection_fade = button->selection_fade < 0 ? 0 : button->selection_fade > 1 ? 1 : button->selection_fade;
    button->zoom = button->zoom < 0 ? 0 : button->zoom > 1 ? 1 : button->zoom;
}

int32_t menu_star_buttons_next(const menu_star_button* buttons, int32_t count, int32_t current, bool backwards)
{
    if (!buttons || count <= 0 || current < 0 || current >= count) return current;
    int32_t i = current;
    do {
        // Adding count - 1 instead of subtracting 1 keeps the remainder from going negative: from
        // 0 of 4, backwards gives 3. When all other rows are disabled the walk ends back at
        // current.
        i = backwards ? (i + count - 1) % count : (i + 1) % count;
    } while (i != current && buttons[i].disabled);
    return i;
}

void menu_star_buttons_selection_changed() { Selection_changed = true; }
