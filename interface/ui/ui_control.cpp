// The plain control and the default slot bodies.
#include "interface/ui/ui_control.h"

#include "graphics/gr_screen.h"

bool ui_false(ui_control*, int32_t, int32_t) { return false; }
bool ui_query_false(ui_control*, int32_t) { return false; }
bool ui_press_true(ui_control*, int32_t, int32_t) { return true; }
bool ui_release_hit(ui_control* control, int32_t px, int32_t py) { return ui_point_in_rect(control, px, py); }

bool ui_point_in_rect(const ui_control* control, int32_t px, int32_t py)
{
    int32_t x = control->x, y = control->y, w = control->w, h = control->h;
    gr_scale_coords(&x, &y, &w, &h, true);
    return px >= x && px < x + w && py >= y && py < y + h;
}

bool ui_control::press(int32_t px, int32_t py) { return ui_press_true(this, px, py); }
bool ui_control::drag(int32_t px, int32_t py) { return ui_false(this, px, py); }
bool ui_control::release(int32_t px, int32_t py) { return ui_release_hit(this, px, py); }
bool ui_control::input(int32_t controller) { return ui_query_false(this, controller); }
void ui_control::render(bool) {}
