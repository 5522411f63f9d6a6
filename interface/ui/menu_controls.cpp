// The menu control classes: text button, on/off control, slider, reorderable list, device
// selector and arrow button, with the text button's nine-slice pack.
#include "interface/ui/menu_controls.h"

#include "audio_input/joystick.h"
#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "core/localize.h"
#include "core/timer.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "interface/ui/menu_colors.h"
#include "interface/ui/menu_widgets.h"

#include <cstdio>
#include <cstring>

// Implements the menu controls, each with mouse handlers, a controller query and a draw method.
// The mouse handlers change the bound value through its pointer and leave a flag; the next input
// call clears that flag and reports the change, so mouse and controller edits reach the caller the
// same way. Rectangles are kept in menu units and scaled to screen pixels where the pointer is
// compared with them. The button pack must be loaded before text buttons are drawn.
// Ui_list_dragging is shared by all reorderable lists and is set while an entry is dragged.
uint8_t Ui_list_dragging;

// Nine pieces from top left to bottom right, each in three states: normal, under the pointer,
// pressed. The index is (row * 3 + column) * 3 + state, so the pressed right edge is (1 * 3 + 2) *
// 3 + 2 = 17. Reordering the names would break that sum in the button's render.
const char* const Ui_button_slice_names[UI_BUTTON_SLICES] = {
    "UnSel_TL.tga",   "Over_TL.tga",   "Pres_TL.tga",   "UnSel_T.tga",  "Over_T.tga",  "Pres_T.tga",
    "UnSel_TR.tga",   "Over_TR.tga",   "Pres_TR.tga",   "UnSel_L.tga",  "Over_L.tga",  "Pres_L.tga",
    "UnSel_Fill.tga", "Over_Fill.tga", "Pres_Fill.tga", "UnSel_R.tga",  "Over_R.tga",  "Press_R.tga",
    "UnSel_BL.tga",   "Over_BL.tga",   "Pres_BL.tga",   "UnSel_B.tga",  "Over_B.tga",  "Pres_B.tga",
    "UnSel_BR.tga",   "Over_BR.tga",   "Pres_BR.tga",
};
// Filled by menu_load_button_pack in the same order as the names; -1 means not loaded.
int32_t Ui_button_slices[UI_BUTTON_SLICES] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                              -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

namespace {

constexpr int32_t BUTTON_ACCEPT = 0, BUTTON_LEFT = 10, BUTTON_RIGHT = 11, BUTTON_UP = 8, BUTTON_DOWN = 9,
                  BUTTON_ACCEPT_17 = 17, BUTTON_BACK = 18;

int32_t text_width(const char* text, int32_t font) { return menu_text_width(text, font); }
int32_t text_height(const char* text, int32_t font) { return menu_text_height(text, font); }
// Labels are held as pointers to a text slot, so a slot that is changed later shows its new text
// at the next draw. A null at either level gives an empty string.
const char* deref(const char* const* text) { return text && *text ? *text : ""; }

bool mouse_inside(const ui_control* c)
{
    int mx = 0, my = 0, wheel = 0;
    mouse_get_pos(&mx, &my, &wheel);
    return ui_point_in_rect(c, mx, my);
}

void fill(int32_t x, int32_t y, int32_t w, int32_t h) { gr_rect(x, y, w, h, GR_MODE_2D_FLAT, true); }

void star_at(int32_t bm, int32_t x, int32_t y, int32_t side, bool shadowed)
{
    int32_t w = 0, h = 0;
    bm_get_size(bm, &w, &h);
    if (shadowed) menu_draw_bitmap_ex_shadowed(bm, x, y, side, side, 0, 0, w, h, false, false, GR_MODE_2D_BITMAP);
    else gr_bitmap_ex(bm, x, y, side, side, 0, 0, w, h, false, false, GR_MODE_2D_BITMAP, true);
}

// Label and highlight of the on/off control and the slider; returns the label colour.
color draw_label(const ui_labelled* c, bool selected, int32_t marker_gap)
{
    const char* label = deref(c->label);
    const int32_t tw = text_width(label, -1), th = text_height(label, -1);
    int32_t lx = c->label_x + c->scroll_x;
    // label_x is the right end, the middle or the left end of the text, depending on the flags.
    // For a text 60 wide and label_x 100, drawing starts at 40, 70 or 100.
    if (c->flags & UI_LABEL_RIGHT) lx -= tw;
    else if (c->flags & UI_LABEL_CENTRED) lx -= tw / 2;
    if (selected) {
        // The bar starts 2 left of the text and runs to right_edge, whatever the length of the
        // label, so the value beside it is covered too.
        const int32_t bx = lx - 2, by = c->label_y - 3, bw = c->right_edge + c->scroll_x - bx, bh = th + 4;
        menu_set_faded_color(Ghosting_color);
        fill(bx, by, bw, bh);
        menu_set_faded_color(Text_selected_color);
        menu_draw_focus_frame(bx, by, bw, bh, 1);
    }
    // Disabled takes precedence over selected. The colour is returned so that the caller can draw
    // the value to match.
    const color colour = c->disabled ? Text_disabled_color : selected ? Text_selected_color : Text_unselected_color;
    menu_set_faded_color(colour);
    menu_draw_text(lx, c->label_y, label, -1, GR_MODE_2D_BITMAP);
    (void)marker_gap;
    return colour;
}

void draw_marker(const ui_labelled* c, bool selected, int32_t gap)
{
    if (!selected || (c->flags & UI_NO_MARKER)) return;
    menu_set_faded_color(Star_bitmap_color);
    star_at(Menu_bitmaps[MENU_BM_STAR_32_W], c->label_x + c->scroll_x - gap, c->label_y, 16, false);
}

} // namespace

void menu_load_button_pack()
{
    // The pack has to be loaded before the loop, which asks for its bitmaps by name.
    peg_load("interface-pcbutton.peg", nullptr, 0, PEG_OWNER_SHARED, 0, 0);
    for (int32_t i = 0; i < UI_BUTTON_SLICES; ++i) Ui_button_slices[i] = bm_load(Ui_button_slice_names[i]);
}

// ---- text button

void ui_text_button_place(ui_text_button* b, int32_t x, int32_t y)
{
    // The padding is 8 on the left and right and 3 above and below, which matches where render
    // puts the text. Text and font must be set before this is called.
    b->w = text_width(b->text, b->font) + 16;
    b->h = text_height(b->text, b->font) + 6;
    b->y = y;
    // Alignment 1 takes x as the right edge and 2 as the centre; other values take it as the left
    // edge.
    b->x = b->alignment == 1 ? x - b->w : b->alignment == 2 ? x - b->w / 2 : x;
}

void ui_text_button_setup(ui_text_button* b, int32_t x, int32_t y, int32_t alignment, const char* text, int32_t font)
{
    b->alignment = alignment;
    b->text = text;
    b->font = font;
    b->disabled = 0;
    b->pressed = 0;
    // Comes last because the placement measures the text and font stored above.
    ui_text_button_place(b, x, y);
}

// Only the pointer is stored, so the string must outlive its use by the button. The width stays as
// it was until the button is placed again.
void ui_text_button_set_text(ui_text_button* b, const char* text) { b->text = text; }

// The result is the state index into the slices; pressed wins over the pointer being inside.
int32_t ui_text_button_state(const ui_text_button* b) { return b->pressed ? 2 : mouse_inside(b) ? 1 : 0; }

bool ui_text_button::press(int32_t, int32_t)
{
    pressed = 1;
    return true;
}
bool ui_text_button::drag(int32_t px, int32_t py)
{
    // Dragging off the button lets it spring up and dragging back presses it again, while the
    // click itself is decided on release.
    pressed = ui_point_in_rect(this, px, py) ? 1 : 0;
    return false;
}
bool ui_text_button::release(int32_t px, int32_t py)
{
    pressed = 0;
    // Only a release inside the rectangle counts as a click, so the player can cancel by moving
    // away first.
    return ui_point_in_rect(this, px, py);
}
bool ui_text_button::input(int32_t controller) { return ui_query_false(this, controller); }

void ui_text_button::render(bool)
{
    if (disabled) return;
    const int32_t state = ui_text_button_state(this);
    int32_t sx = x, sy = y, sw = w, sh = h;
    gr_scale_coords(&sx, &sy, &sw, &sh, true);
    // Corners are squares of a third of the height. A button of 100 by 24 pixels gets corners of
    // 8, a middle 84 wide and three rows of 8. The minimum of 1 keeps very small buttons from
    // losing their corners.
    const int32_t corner = sh / 3 > 0 ? sh / 3 : 1;
    int32_t cx, cy, cw, ch;
    // The clip is saved because the pieces are drawn relative to the button's own clip, starting
    // at 0, 0. It has to be restored before the text, which uses menu coordinates again.
    gr_get_clip(&cx, &cy, &cw, &ch);
    gr_set_clip(sx, sy, sw, sh, false);
    gr_set_color(192, 192, 128, 255);
    const int32_t xs[3] = {0, corner, sw - corner}, ws[3] = {corner, sw - 2 * corner, corner};
    const int32_t ys[3] = {0, corner, sh - corner}, hs[3] = {corner, sh - 2 * corner, corner};
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t col = 0; col < 3; ++col) {
            const int32_t bm = Ui_button_slices[(row * 3 + col) * 3 + state];
            int32_t bw = 0, bh = 0;
            bm_get_size(bm, &bw, &bh);
            // On a button narrower than two corners the middle width is zero or negative, so that
            // piece is skipped.
            if (ws[col] > 0 && hs[row] > 0)
                gr_bitmap_ex(bm, xs[col], ys[row], ws[col], hs[row], 0, 0, bw, bh, false, false, GR_MODE_2D_BITMAP,
                             false);
        }
    gr_set_clip(cx, cy, cw, ch, false);
    // The shadow stays at 9, 5 in both states. The text moves from 8, 3 to 9, 4 when pressed,
    // closer to its shadow, which makes the button look pushed in.
    gr_set_color(0, 0, 0, 96);
    gr_string(x + 9, y + 5, text ? text : "", font, GR_MODE_2D_BITMAP, true);
    if (pressed) {
        gr_set_color(180, 160, 120, 192);
        gr_string(x + 9, y + 4, text ? text : "", font, GR_MODE_2D_BITMAP, true);
    } else {
        gr_set_color(150, 130, 90, 255);
        gr_string(x + 8, y + 3, text ? text : "", font, GR_MODE_2D_BITMAP, true);
    }
}

// ---- on/off control

void ui_toggle_place(ui_toggle* t)
{
    // Both layouts reach left over the star and end 4 past right_edge: label_x - 34 plus the width
    // gives right_edge + 4, and so does label_x - 42 with 46. Call this again after the label
    // position, right edge or compact flag changes.
    if (t->flags & UI_COMPACT) {
        t->x = t->label_x - 34;
        t->y = t->label_y - 4;
        t->w = t->right_edge - t->label_x + 38;
        t->h = 24;
    } else {
        t->x = t->label_x - 42;
        t->y = t->label_y - 12;
        t->w = t->right_edge - t->label_x + 46;
        t->h = 32;
    }
    t->toggled_by_mouse = 0;
}

bool ui_toggle::press(int32_t px, int32_t py) { return ui_point_in_rect(this, px, py); }
bool ui_toggle::drag(int32_t px, int32_t py) { return ui_false(this, px, py); }
bool ui_toggle::release(int32_t px, int32_t py)
{
    // A release outside leaves the value alone, so a press can still be called off.
    if (!ui_point_in_rect(this, px, py)) return false;
    if (value) *value = !*value;
    // Set even without a bound value, so the next input call still reports the click.
    toggled_by_mouse = 1;
    return true;
}
bool ui_toggle::input(int32_t controller)
{
    // The click that toggled it was this frame's input.
    if (toggled_by_mouse) {
        toggled_by_mouse = 0;
        return true;
    }
    if (ctrl_button_pressed(controller, BUTTON_ACCEPT, false) || ctrl_button_repeat(controller, BUTTON_ACCEPT, false) ||
        mouse_button_pressed(2)) {
        if (value) *value = !*value;
        menu_play_sound(MENU_SND_SELECT);
        return true;
    }
    return false;
}
void ui_toggle::render(bool selected)
{
    // A callback replaces the whole drawing, including label, highlight and marker.
    if (render_callback) {
        render_callback(selected);
        return;
    }
    const color colour = draw_label(this, selected, 63);
    // A control without a bound value is drawn as off.
    const bool on = value && *value;
    const char* text = deref(on ? on_text : off_text);
    int32_t vx = label_x + scroll_x + value_offset;
    if (flags & UI_VALUE_RIGHT) vx -= text_width(text, -1);
    menu_set_faded_color(colour);
    menu_draw_text(vx, label_y, text, -1, GR_MODE_2D_BITMAP);
    menu_set_faded_color(disabled ? Text_disabled_color : on ? Star_check_bitmap_color : Star_bitmap_color);
    const int32_t bm = Menu_bitmaps[on ? MENU_BM_STAR_32_CHECK : MENU_BM_STAR_32_O];
    // The star is 24 or 32 high and starts at the same height as the rectangle set by
    // ui_toggle_place, so the two need to change together.
    if (flags & UI_COMPACT) star_at(bm, label_x + scroll_x - 35, label_y - 4, 24, true);
    else star_at(bm, label_x + scroll_x - 43, label_y - 12, 32, true);
    draw_marker(this, selected, 63);
}

// ---- slider

namespace {
float slider_fraction(const ui_slider* s)
{
    const float range = s->maximum - s->minimum;
    // An empty range or a missing value gives 0, which avoids a division by zero and puts the star
    // at the left end.
    if (range == 0 || !s->value) return 0;
    return (*s->value - s->minimum) / range;
}
} // namespace

bool ui_slider::press(int32_t, int32_t)
{
    // Kept so that a drag that strays too far can put the old value back.
    value_at_press = value ? *value : 0;
    return true;
}
bool ui_slider::drag(int32_t px, int32_t py)
{
    if (!value) return false;
    // The pointer may stray up to 16 menu units outside the track and still drag. Beyond that the
    // value returns to what it was at the press, and coming back resumes the drag.
    int32_t bx = x - 16, by = y - 16, bw = w + 32, bh = h + 32;
    gr_scale_coords(&bx, &by, &bw, &bh, true);
    if (px >= bx && px < bx + bw && py >= by && py < by + bh) {
        int32_t sx = x, sy = y, sw = w, sh = h;
        gr_scale_coords(&sx, &sy, &sw, &sh, true);
        float t = sw > 0 ? static_cast<float>(px - sx) / sw : 0;
        // Within the margin the fraction is held to the ends, so minimum and maximum are easy to
        // reach. On a track 184 pixels wide, a pointer 46 pixels in gives 0.25.
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        *value = minimum + t * (maximum - minimum);
        dragged = 1;
    } else {
        *value = value_at_press;
    }
    return false;
}
bool ui_slider::release(int32_t px, int32_t py)
{
    menu_play_sound(MENU_SND_SCROLL_UP);
    return ui_point_in_rect(this, px, py);
}
bool ui_slider::input(int32_t controller)
{
    // Reports a drag once. The controller is not looked at in that call.
    if (dragged) {
        dragged = 0;
        return true;
    }
    if (!value) return false;
    auto held = [controller](int32_t b) {
        return ctrl_button_pressed(controller, b, false) || ctrl_button_repeat(controller, b, false);
    };
    // The step is taken 0.1 percent long and cut at the limit: with step 0.1 and maximum 1, a
    // value of 0.95 becomes 1.0501 and then 1. At the limit the press is not consumed and makes no
    // sound.
    if (held(BUTTON_RIGHT) && *value < maximum) {
        *value += step * 1.001f;
        if (*value > maximum) *value = maximum;
        menu_play_sound(MENU_SND_SCROLL_UP);
        return true;
    }
    if (held(BUTTON_LEFT) && *value > minimum) {
        *value -= step * 1.001f;
        if (*value < minimum) *value = minimum;
        menu_play_sound(MENU_SND_SCROLL_DOWN);
        return true;
    }
    return false;
}
void ui_slider::render(bool selected)
{
    const int32_t bg = Menu_bitmaps[MENU_BM_SLIDER_BG];
    int32_t bgw = 0, bgh = 0;
    bm_get_size(bg, &bgw, &bgh);
    const int32_t th = text_height(deref(label), -1);
    // Drawing also sets the rectangle that the mouse handlers use, so a slider needs one render
    // before it can be hit at its current place. The width of 184 equals the length of the line
    // drawn below.
    x = scroll_x + label_x + value_offset - bgw + 20;
    w = 184;
    h = bgh;
    y = label_y + th / 2 - bgh / 2;
    draw_label(this, selected, 20);
    menu_set_faded_color(Ghosting_heavy_color);
    gr_bitmap_ex(bg, x, y, bgw, bgh, 0, 0, bgw, bgh, false, false, GR_MODE_2D_BITMAP, true);
    const int32_t centre = y + h / 2;
    menu_set_faded_color(Text_selected_lines_color);
    fill(x, centre - 1, 184, 2);
    const float t = slider_fraction(this);
    // The star grows with the value, from 16 at the minimum through 24 halfway to 32 at the
    // maximum. Half the side is subtracted when it is drawn, so it stays centred on its point of
    // the track.
    const int32_t side = static_cast<int32_t>((t + 1) * 0.5f * 32);
    menu_set_faded_color(Star_bitmap_color);
    star_at(Menu_bitmaps[MENU_BM_STAR_32_W], x + static_cast<int32_t>(t * 184) - side / 2, centre - side / 2, side,
            false);
    draw_marker(this, selected, 20);
}

// ---- reorderable list

int32_t ui_order_list_count(const ui_order_list* l)
{
    // A bound count takes precedence over fixed_count. The clamp keeps the row loops inside the
    // order array even if the count is out of range.
    int32_t n = l->count ? *l->count : l->fixed_count;
    return n < 0 ? 0 : n > UI_ORDER_LIST_MAX ? UI_ORDER_LIST_MAX : n;
}

namespace {

int32_t row_height_px(const ui_order_list* l)
{
    int32_t h = l->row_height;
    gr_scale_coords(nullptr, nullptr, nullptr, &h, true);
    // At least 1, because rows_at divides by it.
    return h < 1 ? 1 : h;
}

// Row under the cursor and the drop row, from the cursor's y in screen pixels.
void rows_at(const ui_order_list* l, int32_t py, int32_t* row, int32_t* drop)
{
    int32_t top = l->label_y, height = l->visible_rows * l->row_height;
    gr_scale_coords(nullptr, &top, nullptr, &height, true);
    const int32_t rh = row_height_px(l);
    int32_t o = py - top;
    // A pointer above or below the list counts as being on its first or last pixel line.
    o = o < 0 ? 0 : o > height - 1 ? (height > 0 ? height - 1 : 0) : o;
    int32_t r = o / rh + l->first_visible;
    if (r > l->first_visible + l->visible_rows - 1) r = l->first_visible + l->visible_rows - 1;
    // The drop row names a gap between rows, so half a row is added to find the nearest one. With
    // rows of 20 pixels and no scrolling, an offset of 27 gives row 1 and gap 1, while 32 gives
    // row 1 and gap 2. The gap may lie one past the last visible row, which means behind it.
    int32_t d = (o + rh / 2) / rh + l->first_visible;
    if (d > l->first_visible + l->visible_rows) d = l->first_visible + l->visible_rows;
    *row = r;
    *drop = d;
}

void move_entry_to(ui_order_list* l, int32_t r)
{
    if (!l->selected_row) return;
    const int32_t n = ui_order_list_count(l);
    if (r < 0 || r >= n) return;
    // A reference, so the selection travels with the entry being moved.
    int32_t& s = *l->selected_row;
    // Swapping neighbour by neighbour keeps the other entries in their order: moving the first of
    // A B C D to row 2 gives B C A D. A single swap of the two ends would not.
    while (s != r && s >= 0 && s < n) {
        const int32_t next = s < r ? s + 1 : s - 1;
        const int32_t swap = l->order[s];
        l->order[s] = l->order[next];
        l->order[next] = swap;
        s = next;
    }
    l->moved_by_mouse = 1;
}

} // namespace

void ui_order_list_show_selection(ui_order_list* l)
{
    if (!l->selected_row) return;
    const int32_t s = *l->selected_row;
    // Scrolls only as far as needed. With 5 visible rows starting at 0, selecting row 7 sets the
    // first to 7 - 5 + 1 = 3.
    if (s < l->first_visible) l->first_visible = s;
    if (s >= l->first_visible + l->visible_rows) l->first_visible = s - l->visible_rows + 1;
    if (l->first_visible < 0) l->first_visible = 0;
}

bool ui_order_list::press(int32_t, int32_t py)
{
    moving = 0;
    // Set to the current time, so the first scroll of a drag can happen without a wait.
    scroll_timer = timer_get(1000);
    int32_t row = 0, drop = 0;
    rows_at(this, py, &row, &drop);
    const int32_t n = ui_order_list_count(this);
    // Empty space below the entries selects the last one. With no entries the row ends up as 0.
    if (row >= n) row = n - 1;
    if (row < 0) row = 0;
    if (selected_row) *selected_row = row;
    start_row = row;
    drop_row = drop;
    return true;
}

bool ui_order_list::drag(int32_t, int32_t py)
{
    const int32_t n = ui_order_list_count(this);
    int32_t top = label_y, height = visible_rows * row_height;
    gr_scale_coords(nullptr, &top, nullptr, &height, true);
    const int32_t now = timer_get(1000);
    // Holding the pointer above or below the list scrolls it by one row, then waits 200 ticks, so
    // the speed does not depend on the frame rate.
    if (py < top && now >= scroll_timer) {
        if (first_visible >= 1) --first_visible;
        scroll_timer = now + 200;
    } else if (py >= top + height && now >= scroll_timer) {
        if (first_visible < n - visible_rows) ++first_visible;
        scroll_timer = now + 200;
    }
    int32_t row = 0, drop = 0;
    rows_at(this, py, &row, &drop);
    // The gaps just before and just after the pressed entry both leave it in place, so a plain
    // click or a slight movement does not start a move.
    if (drop != start_row && drop != start_row + 1) {
        moving = 1;
        dragged_by_mouse = 1;
        Ui_list_dragging = 1;
    }
    // Once a move has begun, the gap follows the pointer even back to the start, which lets the
    // player drop the entry without changing anything.
    if (moving) drop_row = drop;
    return false;
}

bool ui_order_list::release(int32_t, int32_t)
{
    if (dragged_by_mouse) {
        const int32_t n = ui_order_list_count(this);
        // move_entry_to moves the selected entry, so the selection is put back on the one that was
        // pressed.
        if (selected_row) *selected_row = start_row;
        bool moved = true;
        if (drop_row < start_row) move_entry_to(this, drop_row);
        else if (drop_row > start_row + 1) move_entry_to(this, drop_row - 1 < n ? drop_row - 1 : n - 1);
        else moved = false;
        menu_play_sound(moved ? MENU_SND_SELECT : MENU_SND_BACK);
    }
    moving = 0;
    dragged_by_mouse = 0;
    Ui_list_dragging = 0;
    return true;
}

bool ui_order_list::input(int32_t controller)
{
    bool consumed = false;
    // Reports a finished mouse move once, but still lets the controller act in the same call.
    if (moved_by_mouse) {
        moved_by_mouse = 0;
        consumed = true;
    }
    if (!selected_row) return consumed;
    const int32_t n = ui_order_list_count(this);
    int32_t& s = *selected_row;
    if (ctrl_button_pressed(controller, BUTTON_ACCEPT_17, false)) {
        ui_order_list_show_selection(this);
        // The same button picks an entry up and puts it down. start_row remembers where it came
        // from, for the cancel below.
        moving = !moving;
        if (moving) start_row = s;
        menu_play_sound(MENU_SND_SELECT);
        // Picking up changes nothing yet and is not reported by itself; putting down is.
        return consumed || !moving;
    }
    const bool wheel_up = mouse_button_pressed(MOUSE_WHEEL_UP), wheel_down = mouse_button_pressed(MOUSE_WHEEL_DOWN);
    // The wheel scrolls the view while nothing is carried. During a move it steps the carried
    // entry instead.
    if (!moving) {
        if (wheel_up && first_visible > 0) --first_visible;
        if (wheel_down && first_visible < n - visible_rows) ++first_visible;
    }
    const bool up = ctrl_button_pressed(controller, BUTTON_UP, false) || ctrl_button_repeat(controller, BUTTON_UP, false) ||
                    (moving && wheel_up);
    const bool down = ctrl_button_pressed(controller, BUTTON_DOWN, false) ||
                      ctrl_button_repeat(controller, BUTTON_DOWN, false) || (moving && wheel_down);
    if (up || down) {
        const int32_t target = up ? s - 1 : s + 1;
        // The list does not wrap around; a step past either end is ignored without a sound.
        if (target >= 0 && target < n) {
            if (moving) {
                // The entry is swapped at each step, so the order is already changed while it is
                // still carried.
                const int32_t swap = order[s];
                order[s] = order[target];
                order[target] = swap;
            }
            s = target;
            menu_play_sound(up ? MENU_SND_SCROLL_UP : MENU_SND_SCROLL_DOWN);
            ui_order_list_show_selection(this);
            consumed = true;
        }
    }
    if (moving && ctrl_button_pressed(controller, BUTTON_BACK, false)) {
        move_entry_to(this, start_row);
        // Walking the entry back sets this flag, which would otherwise be reported as a further
        // change on the next call.
        moved_by_mouse = 0;
        moving = 0;
        menu_play_sound(MENU_SND_BACK);
        consumed = true;
    }
    return consumed;
}

void ui_order_list::render(bool selected)
{
    const int32_t n = ui_order_list_count(this);
    const color colour = disabled ? Text_disabled_color : Text_selected_color;
    for (int32_t k = 0; k < visible_rows && first_visible + k < n; ++k) {
        const int32_t row = first_visible + k, ry = label_y + k * row_height;
        char number[16];
        std::snprintf(number, sizeof number, "%d", row + 1);
        menu_set_faded_color(colour);
        menu_draw_text(scroll_x + label_x + number_x - text_width(number, -1), ry + 2, number, -1, GR_MODE_2D_BITMAP);
        const int32_t entry = order[row];
        // Order holds indices into entries. An index out of range is drawn as an empty row.
        const char* text = entries && entry >= 0 && entry < n ? deref(entries[entry]) : "";
        int32_t tx = scroll_x + label_x;
        // Right and centred text is set within a width of value_offset, starting at the label
        // position.
        if (flags & UI_LABEL_RIGHT) tx += value_offset - text_width(text, -1);
        else if (flags & UI_LABEL_CENTRED) tx += (value_offset - text_width(text, -1)) / 2;
        menu_draw_text(tx, ry + 2, text, -1, GR_MODE_2D_BITMAP);
        if (selected && !(flags & UI_NO_MARKER) && selected_row && *selected_row == row) {
            menu_set_faded_color(Star_bitmap_color);
            star_at(Menu_bitmaps[MENU_BM_STAR_32_W], scroll_x + label_x - 20, ry, 16, false);
        }
    }
    menu_set_faded_color(colour);
    const int32_t ax = scroll_x + label_x + value_offset + 9;
    if (first_visible > 0) menu_draw_text(ax, label_y - 2, "\xA9", -1, GR_MODE_2D_BITMAP);
    if (first_visible + visible_rows < n) {
        const int32_t last = label_y + (visible_rows - 1) * row_height;
        menu_draw_text(ax, last + 2, "\xAA", -1, GR_MODE_2D_BITMAP);
    }
    // The line marks the gap where the entry would land and is left out for the two gaps that
    // would not move it.
    if (Ui_list_dragging && drop_row != start_row && drop_row != start_row + 1) {
        const int32_t ly = label_y + (drop_row - first_visible) * row_height;
        gr_set_color(160, 96, 64, 255);
        fill(label_x + number_x, ly, value_offset - number_x, 1);
    }
}

// ---- device selector

bool ui_device_choice::press(int32_t, int32_t)
{
    pressed = 1;
    return true;
}
bool ui_device_choice::drag(int32_t px, int32_t py)
{
    pressed = ui_point_in_rect(this, px - scroll_x, py) ? 1 : 0;
    return false;
}
bool ui_device_choice::release(int32_t px, int32_t py)
{
    pressed = 0;
    if (!ui_point_in_rect(this, px - scroll_x, py)) return false;
    if (device) {
        // Steps through the devices and then back to -1 for keyboard and mouse. With two joysticks
        // the order is -1, 0, 1, -1. If joysticks have gone since, an index past the end also
        // returns to -1.
        const int32_t next = *device + 1;
        *device = next >= joy_count() || next < -1 ? -1 : next;
    }
    return true;
}
bool ui_device_choice::input(int32_t) { return false; }
void ui_device_choice::render(bool)
{
    menu_set_faded_color(pressed ? Text_selected_color : Text_unselected_color);
    menu_draw_focus_frame(x + scroll_x, y, w - 1, h - 1, 1);
    const int32_t d = device ? *device : -1;
    const char* name = d < 0 ? "KEYBOARD/MOUSE" : joy_name(d);
    // The text table is used only when it is long enough to hold this entry; otherwise the
    // built-in English name stays.
    if (d < 0 && lang_string_count() > 347) {
        const char* const* slot = lang_xstr(name, 347);
        if (slot && *slot) name = *slot;
    }
    char shown[128];
    // Copied into a local buffer that menu_fit_text can shorten to the box width without touching
    // the device name itself.
    std::snprintf(shown, sizeof shown, "%s", name ? name : "");
    menu_fit_text(shown, sizeof shown, w - 2, -1);
    menu_set_faded_color(disabled ? Text_disabled_color : Text_selected_color);
    menu_draw_text(x + scroll_x + 1, y + 1, shown, -1, GR_MODE_2D_BITMAP);
}

// ---- arrow button

bool ui_arrow_button::press(int32_t px, int32_t py) { return ui_press_true(this, px, py); }
bool ui_arrow_button::drag(int32_t px, int32_t py) { return ui_false(this, px, py); }
bool ui_arrow_button::release(int32_t px, int32_t py) { return ui_release_hit(this, px, py); }
bool ui_arrow_button::input(int32_t controller) { return ui_query_false(this, controller); }
void ui_arrow_button::render(bool selected)
{
    // Other kinds are not drawn. Kinds 2 and 3 share one bitmap and differ only in a drawing flag.
    if (kind != 2 && kind != 3) return;
    const int32_t bm = Menu_bitmaps[MENU_BM_STARROW_32];
    int32_t bw = 0, bh = 0;
    bm_get_size(bm, &bw, &bh);
    menu_set_faded_color(selected ? Text_selected_lines_color : Text_disabled_color);
    gr_bitmap_ex(bm, x + scroll_x, y, w, h, 0, 0, bw, bh, kind == 3, false, GR_MODE_2D_BITMAP, true);
}

namespace {
int32_t pointer_half(const ui_hot_area* a, int32_t px)
{
    int32_t x = a->x, y = a->y, w = a->w, h = a->h;
    gr_scale_coords(&x, &y, &w, &h, true);
    // Both sides of the comparison are in screen pixels. For an unscaled row at x 15 and 480 wide
    // the middle is 255, so 254 is the left half and 255 the right.
    return px < x + w / 2 ? 0 : 1;
}
} // namespace

bool ui_weapon_pref_row::press(int32_t px, int32_t)
{
    pressed = 1;
    // Cleared only on a new press, so the owner can still read how the last click went after its
    // release.
    crossed = 0;
    half = pointer_half(this, px);
    return true;
}

bool ui_weapon_pref_row::drag(int32_t px, int32_t)
{
    const int32_t now = pointer_half(this, px);
    // Once the pointer has changed halves, crossed stays set even if it returns, while half
    // follows the pointer. The weapon screen uses this to tell a drag into a column from a plain
    // click.
    if (now != half) {
        half = now;
        crossed = 1;
    }
    return false;
}

bool ui_weapon_pref_row::release(int32_t px, int32_t py)
{
    // Takes in the final pointer position first, so half and crossed are right even if the pointer
    // moved since the last drag call.
    drag(px, py);
    pressed = 0;
    return ui_release_hit(this, px, py);
}
