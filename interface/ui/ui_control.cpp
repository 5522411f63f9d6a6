// The clickable area, the plain control, the popup button area, the default slot bodies and
// the scroll bar.
#include "interface/ui/ui_control.h"

#include "graphics/gr_screen.h"
#include "interface/ui/menu_colors.h"

#include <cmath>

// Gives the clickable types their default answers and carries out the dragging of the scroll bar
// and the team slot. Areas are laid out in virtual units but the pointer comes in screen pixels,
// so hit tests scale the area first. A press on the scroll bar decides between moving the thumb
// and stepping, the drag calls that follow act on that choice, and release ends it. The bar writes
// the list's first row through a pointer, so list and bar share one value.
bool ui_false(ui_hot_area*, int32_t, int32_t) { return false; }
bool ui_true(ui_hot_area*, int32_t, int32_t) { return true; }
bool ui_press_true(ui_hot_area*, int32_t, int32_t) { return true; }
bool ui_hot_area_hit(ui_hot_area* area, int32_t px, int32_t py) { return ui_point_in_rect(area, px, py); }
bool ui_release_hit(ui_hot_area* area, int32_t px, int32_t py) { return ui_point_in_rect(area, px, py); }
bool ui_query_false(ui_control*, int32_t) { return false; }
void ui_render_nothing(ui_control*, bool) {}

bool ui_point_in_rect(const ui_hot_area* area, int32_t px, int32_t py)
{
    int32_t x = area->x, y = area->y, w = area->w, h = area->h;
    gr_scale_coords(&x, &y, &w, &h, true);
    // The right and bottom edges are outside: x 10 with width 5 takes 10 to 14, and an empty area
    // is never hit.
    return px >= x && px < x + w && py >= y && py < y + h;
}

bool ui_hot_area::press(int32_t px, int32_t py) { return ui_false(this, px, py); }
bool ui_hot_area::drag(int32_t px, int32_t py) { return ui_false(this, px, py); }
bool ui_hot_area::release(int32_t px, int32_t py) { return ui_false(this, px, py); }

// The press is accepted without looking at the point; the release tests whether the pointer is
// still on the control.
bool ui_control::press(int32_t px, int32_t py) { return ui_press_true(this, px, py); }
bool ui_control::drag(int32_t px, int32_t py) { return ui_false(this, px, py); }
bool ui_control::release(int32_t px, int32_t py) { return ui_release_hit(this, px, py); }
bool ui_control::input(int32_t controller) { return ui_query_false(this, controller); }
void ui_control::render(bool selected) { ui_render_nothing(this, selected); }

bool ui_popup_button_area::press(int32_t px, int32_t py) { return ui_true(this, px, py); }
bool ui_popup_button_area::drag(int32_t px, int32_t py) { return ui_false(this, px, py); }
bool ui_popup_button_area::release(int32_t px, int32_t py) { return ui_hot_area_hit(this, px, py); }

// ---- scroll bar

namespace {

enum : int32_t { STEP_NONE, STEP_ROW_UP, STEP_ROW_DOWN, STEP_PAGE_UP, STEP_PAGE_DOWN };

// The bar in screen pixels; the end zones and the sideways allowance stay in pixels.
struct bar_pixels {
    int32_t x, y, w, h;
    float thumb_length, thumb_top;
};

// The first row at which the last page is full: 12 for 20 rows with 8 visible, 0 when they all
// fit.
int32_t max_first(const ui_scroll_bar* bar) { return bar->total - bar->visible > 0 ? bar->total - bar->visible : 0; }

bar_pixels pixels_of(const ui_scroll_bar* bar)
{
    bar_pixels p{bar->x, bar->y, bar->w, bar->h, 0, 0};
    gr_scale_coords(&p.x, &p.y, &p.w, &p.h, true);
    const int32_t range = max_first(bar);
    // The thumb's share of the bar equals the visible share of the rows: 8 of 20 on a 200 pixel
    // bar gives 80.
    p.thumb_length = bar->total > 0 ? static_cast<float>(bar->visible) / bar->total * p.h : 0;
    const int32_t first = bar->first ? *bar->first : 0;
    // The thumb travels between the two 16 pixel end zones. In the same example 88 pixels are
    // left, so row 6 of 12 puts it 16 + 44 = 60 below the bar's top.
    p.thumb_top = p.y + 16 + (range > 0 ? static_cast<float>(first) / range * (p.h - 32 - p.thumb_length) : 0);
    return p;
}

int32_t step_kind_at(const ui_scroll_bar* bar, int32_t py)
{
    const bar_pixels p = pixels_of(bar);
    if (py < p.y + 16) return STEP_ROW_UP;
    if (py >= p.y + p.h - 16) return STEP_ROW_DOWN;
    // A point on the thumb also counts as page down, so press tests the thumb before asking here.
    return py < p.thumb_top ? STEP_PAGE_UP : STEP_PAGE_DOWN;
}

void apply_step(ui_scroll_bar* bar, int32_t kind)
{
    if (!bar->first) return;
    int32_t first = *bar->first;
    switch (kind) {
    case STEP_ROW_UP: first -= 1; break;
    case STEP_ROW_DOWN: first += 1; break;
    case STEP_PAGE_UP: first -= bar->visible; break;
    case STEP_PAGE_DOWN: first += bar->visible; break;
    default: return;
    }
    // Limits the step to the list: a page of 8 down from row 10 of 20 stops at 12, not 18.
    const int32_t top = max_first(bar);
    *bar->first = first < 0 ? 0 : first > top ? top : first;
}

} // namespace

void ui_list_init(ui_scroll_bar* bar, int32_t x, int32_t y, int32_t w, int32_t h, int32_t visible, int32_t total,
                  int32_t* first)
{
    bar->x = x;
    bar->y = y;
    bar->w = w;
    bar->h = h;
    bar->visible = visible;
    bar->total = total;
    // The pointer is kept, so the list's variable has to live as long as the bar uses it.
    bar->first = first;
    bar->disabled = 0;
    bar->dragging = 0;
    bar->step_kind = STEP_NONE;
    bar->wait_frames = 0;
}

bool ui_scroll_bar::press(int32_t, int32_t py)
{
    // A list that fits has nothing to scroll, so the press is refused.
    if (visible >= total || !first) return false;
    first_at_press = *first;
    const bar_pixels p = pixels_of(this);
    if (py >= p.thumb_top && py < p.thumb_top + p.thumb_length) {
        dragging = 1;
        press_y = py;
        // Together with press_y this makes the thumb follow the pointer from where it was gripped
        // instead of jumping to it.
        thumb_at_press = static_cast<int32_t>(p.thumb_top);
        step_kind = STEP_NONE;
        return true;
    }
    step_kind = step_kind_at(this, py);
    apply_step(this, step_kind);
    // The first step is made at once; a held button repeats it on the 30th drag call and then on
    // every 5th.
    wait_frames = 30;
    return true;
}

bool ui_scroll_bar::drag(int32_t px, int32_t py)
{
    if (!first) return false;
    const bar_pixels p = pixels_of(this);
    if (dragging) {
        // Straying more than 32 pixels sideways puts the list back to where it was at the press.
        // dragging stays set, so coming back resumes the move.
        if (px < p.x - 32 || px > p.x + p.w + 32) {
            *first = first_at_press;
            return false;
        }
        const float track_top = static_cast<float>(p.y + 16), track_length = static_cast<float>(p.h - 32);
        float top = static_cast<float>(thumb_at_press + (py - press_y));
        const float lowest = track_top + track_length - p.thumb_length;
        top = top < track_top ? track_top : top > lowest ? lowest : top;
        // A thumb that fills the track leaves no travel, and the test below avoids dividing by it.
        // With 88 pixels of travel and a largest first row of 12, a thumb 22 below the track's top
        // gives row 3.
        const float travel = track_length - p.thumb_length;
        *first = travel > 0 ? static_cast<int32_t>(std::lround((top - track_top) / travel * max_first(this))) : 0;
        return false;
    }
    if (step_kind == STEP_NONE) return false;
    if (--wait_frames > 0) return false;
    wait_frames = 5;
    // Repeats only while the pointer stays in the zone that was pressed, so paging stops once the
    // thumb has passed the pointer.
    if (px >= p.x && px < p.x + p.w && step_kind_at(this, py) == step_kind) apply_step(this, step_kind);
    return false;
}

bool ui_scroll_bar::release(int32_t, int32_t)
{
    dragging = 0;
    step_kind = STEP_NONE;
    return false;
}

int32_t ui_scroll_bar_thumb_length(const ui_scroll_bar* bar)
{
    // Works in virtual units for drawing, apart from the pixel values used for the pointer.
    // Multiplying first keeps the integer division from giving 0.
    return bar->total > 0 ? bar->visible * bar->h / bar->total : 0;
}

int32_t ui_scroll_bar_thumb_top(const ui_scroll_bar* bar)
{
    const int32_t range = max_first(bar), first = bar->first ? *bar->first : 0;
    const int32_t length = ui_scroll_bar_thumb_length(bar);
    return bar->y + 16 + (range > 0 ? first * (bar->h - 32 - length) / range : 0);
}

void ui_scroll_bar_render(const ui_scroll_bar* bar)
{
    gr_set_color_rec(&Text_selected_color);
    gr_rect(bar->x + bar->w / 2 - 1, bar->y + 16, 2, bar->h - 32, GR_MODE_2D_FLAT, true);
    gr_rect(bar->x, ui_scroll_bar_thumb_top(bar), bar->w, ui_scroll_bar_thumb_length(bar), GR_MODE_2D_FLAT, true);
}

int32_t ui_team_slot_value_at(const ui_team_slot* slot, int32_t px)
{
    int32_t x = slot->x, y = slot->y, w = slot->w, h = slot->h;
    gr_scale_coords(&x, &y, &w, &h, true);
    if (w <= 0) return 2;
    // On a width of 90 pixels offsets 0 to 29 are red, 30 to 59 none and 60 onwards blue; points
    // left of the slot count as red.
    const int32_t third = (px - x) * 3 / w;
    return third <= 0 ? TEAM_SLOT_RED : third == 1 ? TEAM_SLOT_NONE : TEAM_SLOT_BLUE;
}

bool ui_team_slot::press(int32_t px, int32_t)
{
    pressed = 1;
    value = ui_team_slot_value_at(this, px);
    return true;
}

bool ui_team_slot::drag(int32_t px, int32_t py)
{
    // Outside the slot the value stays as it was, and moving back in goes on with the choice.
    if (!pressed || !ui_point_in_rect(this, px, py)) return false;
    const int32_t v = ui_team_slot_value_at(this, px);
    if (v != value) {
        value = v;
        changed = 1;
    }
    return true;
}

bool ui_team_slot::release(int32_t px, int32_t py)
{
    // Cleared even when the release is outside, or later drag calls would still change the value.
    pressed = 0;
    return ui_point_in_rect(this, px, py);
}

bool ui_team_slot::input(int32_t controller) { return ui_query_false(this, controller); }
void ui_team_slot::render(bool selected) { ui_render_nothing(this, selected); }
