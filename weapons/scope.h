// The scope of the two scoped rifles (the sniper rifle and the needle gun): the latch of the
// secondary control that toggles it once a press, the zoomed view's field of view and look
// rates, the screen capture the blur needs (held by the gun that took it, and given back by
// that gun when it leaves the scope or is freed, in a match too), and the overlay pieces both
// draw: the blur layers and the mirrored mask with its side margins.
// Main thread only.
#pragma once

#include <cstdint>

struct entity;
struct fpgun;

// The gun-flag values the scoped families report.
enum : uint32_t { GF_ZOOMED = 0x8, GF_SCOPE_PRESS = 0x10 };
constexpr int32_t SCOPE_CAPTURE_OWNER = 1;
// The instance flags a zoomed gun changes: bit 1 set while zoomed, bit 2 while not.
constexpr uint32_t SCOPE_INSTANCE_ZOOMED = 0x2;
constexpr uint32_t SCOPE_INSTANCE_NORMAL = 0x4;

struct gun_scope {
    bool zoomed = false;
    bool press = false;          // the secondary is down since it last toggled
    bool holds_capture = false;  // this gun took capture owner 1
};

// GF_ZOOMED and GF_SCOPE_PRESS as the scope stands.
uint32_t scope_flags(const gun_scope* s);

// A secondary press the family allows: refused (false) while the press latch is set; else it
// leaves a zoomed scope or zooms in (night vision off for a player, capture owner 1 for the
// local player's entity), sets the latch and answers true.
bool scope_press(gun_scope* s, fpgun* g, entity* holder);
void scope_release_press(gun_scope* s);
// Out of the scope: the instance flags back to the normal view and capture owner 1 released when
// this gun holds it. Harmless when not zoomed.
void scope_leave(gun_scope* s, fpgun* g);

void scope_adjust_fov(const gun_scope* s, float zoom_fov, float* fov);
void scope_scale_look_rates(const gun_scope* s, float factor, float* a, float* b);

// An angle brought into -pi..pi.
float scope_wrap_pi(float a);
// The scope's bitmaps, each loaded once.
void scope_load_bitmaps(const char* const* names, int32_t* bitmaps, int32_t count);

// The local views of a match (1 outside one).
int32_t scope_view_count();
// Whether the holder is the entity of the local player's view.
bool scope_is_local(const entity* holder);

// The blur: the frame so far, captured for owner 1, drawn ten times over the screen, layer i
// grown by 4 i pixels on every side, in (255, 255, 255, 96). Only for the local player's entity
// in a single view when capture is allowed.
void scope_draw_blur(const entity* holder);

// The four mirrored quarters of a mask about the centre (cx, cy) of the clip, each qw x qh
// (qh = cy, qw from the mask's proportions), and the side margins in the colour given when the
// mask leaves room at the sides (or, with split_margins, always in split views). A mask of no
// height draws nothing. The quarter width, 0 when nothing was drawn.
struct scope_colour {
    uint8_t r, g, b, a;
};
int32_t scope_draw_mask(int32_t mask_bitmap, const scope_colour& margin, bool split_margins);
