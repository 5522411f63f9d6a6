// The screen record, display set-up, clip rectangle, virtual-screen scaling, gamma tables and
// the 2D primitives, reduced to clipped screen-space requests for the drawing bodies.

#include "graphics/gr_screen.h"

#include "core/config_store.h"
#include "core/fatal_error.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_d3d_view.h"
#include "graphics/gr_draw.h"
#include "graphics/gr_vertex.h"
#include "platform/os/window.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

// Keeps the screen state and turns 2D drawing calls into requests for the bitmap, polygon and line
// bodies. gr_init fills gr_screen, places the window, creates the device, then sets the clip and
// the 2D area. A primitive first scales virtual coordinates into that area if asked, then in most
// cases cuts itself against the clip edges in gr_screen, and finally calls through
// Gr_screen_bodies. Clip edges are inclusive and relative to clip_x and clip_y, while polygon and
// line vertices are in screen pixels. The scaling offset depends on the clip origin, so clip and
// area must be set before scaled drawing.
gr_screen_record gr_screen;
// Size and origin in screen pixels of the region that virtual coordinates map onto; written by
// gr_set_2d_area.
int32_t Gr_2d_area_w, Gr_2d_area_h, Gr_2d_area_x, Gr_2d_area_y;
uint8_t Gr_override_fov_on;
float Gr_override_fov;
// Nonzero makes gr_set_2d_area use one third of the width. It must be set before that call, as
// gr_init does.
float Gr_surround_factor;
// Both tables hold the same curve: integers cut down from the exact value, and the unrounded
// floats. build_gamma_tables writes them together.
int32_t Gr_gamma_table[256];
float Gr_gamma_table_f[256];

const gr_screen_bodies GR_SCREEN_BODIES_DEFAULT = {gr_d3d_bitmap, gr_d3d_poly, gr_d3d_line};
// The live table the primitives call through. It starts as a copy of the constant defaults, so an
// entry can be replaced here and put back from them.
gr_screen_bodies Gr_screen_bodies = GR_SCREEN_BODIES_DEFAULT;

namespace {

// Goes up with each gr_init, so a changed gr_screen.signature shows that the screen was set up
// again.
int32_t Signature_counter = 1;
// The last value given to gr_set_gamma, negative until then. gr_restore_gamma reads it but does
// not change it.
float Gr_gamma = -1.0f;
uint8_t Graphics_up;

// Multiplies in 64 bits before dividing, so a large coordinate cannot overflow. The division
// truncates toward zero, which is why gr_scale_coords works with edges and not with sizes.
int32_t scale_x(int32_t x) { return static_cast<int32_t>(static_cast<int64_t>(x) * Gr_2d_area_w / GR_VIRTUAL_WIDTH); }
int32_t scale_y(int32_t y) { return static_cast<int32_t>(static_cast<int64_t>(y) * Gr_2d_area_h / GR_VIRTUAL_HEIGHT); }

// Fills both tables with 255 * (i / 255) ^ (1 / gamma). With gamma 1.5, entry 128 becomes about
// 161.06, stored as 161 in the integer table. Only full screen passes the result on to the device
// ramp; in the other modes just the tables change.
void build_gamma_tables(float gamma)
{
    for (int i = 0; i < 256; i++) {
        // A gamma of zero or less gives all-black tables and keeps 1 / gamma from dividing by
        // zero.
        if (gamma <= 0.0f) {
            Gr_gamma_table[i] = 0;
            Gr_gamma_table_f[i] = 0.0f;
            continue;
        }
        double v = 255.0 * std::pow(i / 255.0, 1.0 / gamma);
        int32_t n = static_cast<int32_t>(v);
        Gr_gamma_table[i] = n < 0 ? 0 : n > 255 ? 255 : n;
        Gr_gamma_table_f[i] = static_cast<float>(v < 0.0 ? 0.0 : v > 255.0 ? 255.0 : v);
    }
    if (gr_screen.window_mode == GR_WINDOW_FULLSCREEN)
        gr_d3d_set_gamma_ramp();
}

// Builds a vertex already in screen pixels: the projected flag marks it so and sw is 1. Everything
// else is zero, so callers that need texture coordinates fill them in afterwards.
gr_vertex screen_vertex(float x, float y)
{
    gr_vertex v = {};
    v.sx = x;
    v.sy = y;
    v.sw = 1.0f;
    v.flags = GR_VERTEX_PROJECTED;
    return v;
}

// Takes inclusive corners relative to the clip origin, with x0 <= x1 and y0 <= y1. A box that only
// touches an edge pixel counts as inside.
bool outside_clip(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    return x1 < gr_screen.clip_left || x0 > gr_screen.clip_right || y1 < gr_screen.clip_top ||
           y0 > gr_screen.clip_bottom;
}

}  // namespace

color color_construct(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return color{r, g, b, a}; }
void color_set(color* c, uint8_t r, uint8_t g, uint8_t b, uint8_t a) { *c = color{r, g, b, a}; }
// Copies the four bytes in memory order without swapping, the reverse of what gr_get_color does,
// so a packed value survives the round trip.
color color_construct_packed(uint32_t value)
{
    color c;
    std::memcpy(&c, &value, sizeof c);
    return c;
}

// Places the window for the windowed and full-screen modes; in any other mode the window is not
// touched. The preset rectangles serve as the fallback size if the desktop queries leave them
// unchanged.
void gr_init_place_window(int32_t window_mode, int32_t width, int32_t height)
{
    if (window_mode == GR_WINDOW_WINDOWED) {
        // A caption frame round the screen size, centred across the work area, at its top.
        os_rect work = {0, 0, width, height};
        os_desktop_work_area(&work);
        // The frame has to be set before its extents are asked for, since the centring below
        // depends on them.
        os_window_set_framed(true);
        int left = 0, top = 0, right = 0, bottom = 0;
        os_window_frame_extents(&left, &top, &right, &bottom);
        // Centres the framed width, not just the client width: a work area 1280 wide, a screen of
        // 800 and borders of 4 + 4 give (1280 - 808) / 2 = 236. A window wider than the work area
        // is held at its left edge, so its start stays visible.
        int x = work.x + (work.width - (width + left + right)) / 2;
        os_window_place(x < work.x ? work.x : x, work.y, width, height);
        os_window_raise();
    } else if (window_mode == GR_WINDOW_FULLSCREEN) {
        // Plain, at the origin, covering the desktop and the screen size both.
        os_rect desktop = {0, 0, width, height};
        os_desktop_area(&desktop);
        os_window_set_framed(false);
        os_window_place(0, 0, desktop.width > width ? desktop.width : width,
                        desktop.height > height ? desktop.height : height);
        os_window_raise();
    }
}

// Sets up everything in a fixed order: record, window, device, gamma, clip, first clear, then the
// 2D area. The unnamed parameters are ignored and the result is always 0; a bad window mode ends
// in fatal_error instead.
int gr_init(int width, int height, int bits_per_pixel, int renderer, int window_mode, void* window, int, int,
            int spare, int back_buffer_format)
{
    // Wipes the state of any earlier set-up, including colour, fog and tint. The fields that must
    // not be zero are filled in below.
    gr_screen = {};
    gr_screen.signature = Signature_counter++;
    // 106 is accepted as another code for the Direct3D renderer. The record loses the difference,
    // so the device call below tests the parameter again.
    gr_screen.renderer = renderer == 106 ? GR_RENDERER_D3D : renderer;
    gr_screen.width = width;
    gr_screen.height = height;
    gr_screen.bits_per_pixel = bits_per_pixel;
    gr_screen.bytes_per_pixel = bits_per_pixel / 8;
    gr_screen.window_mode = window_mode;
    gr_screen.aspect = 1.0f;
    gr_screen.clip_w = width;
    gr_screen.clip_h = height;
    gr_screen.clip_right = width - 1;
    gr_screen.clip_bottom = height - 1;
    // -1 means no bitmap, the same value gr_rect sets for untextured drawing.
    gr_screen.current_bitmap[0] = gr_screen.current_bitmap[1] = -1;
    gr_screen.fog_far = 60.0f;
    gr_screen.depth_buffer_kind = 1;

    if (window_mode == GR_WINDOW_FULLSCREEN) {
        const char* dual = std::getenv("SST_DUALHEAD");
        // The zeroed buffer and the limit of one byte less than its size keep the text terminated
        // however long the variable is.
        char text[32] = {};
        if (dual)
            std::strncpy(text, dual, sizeof text - 1);
        gr_screen.dual_head = dual && std::atoi(text) != 0;
    }

    if (window_mode != GR_WINDOW_WINDOWED && window_mode != GR_WINDOW_FULLSCREEN && window_mode != GR_WINDOW_LEFT_ALONE)
        fatal_error("Unknown window mode %d", window_mode);
    gr_init_place_window(window_mode, width, height);

    // Outside full screen the shape of the desktop counts, not that of the window. The requested
    // size stays in use if there is no Direct3D object or the query fails.
    int32_t aspect_w = width, aspect_h = height;
    if (window_mode != GR_WINDOW_FULLSCREEN) {
        d3d_display_mode desktop = {};
        if (gr_d3d_object() && d3d8_get_adapter_display_mode(gr_d3d_object(), 0, &desktop) == D3D_OK &&
            desktop.width > 0 && desktop.height > 0) {
            aspect_w = static_cast<int32_t>(desktop.width);
            aspect_h = static_cast<int32_t>(desktop.height);
        }
    }
    // Relative to a 4:3 screen: 640 x 480 gives 1.0 and 1280 x 720 gives about 1.33.
    if (aspect_h > 0)
        gr_screen.aspect = static_cast<float>(aspect_w) / static_cast<float>(aspect_h) * 0.75f;

    if (gr_screen.renderer == GR_RENDERER_D3D)
        gr_d3d_create_device(window, renderer == 106, spare, back_buffer_format);
    if (window_mode == GR_WINDOW_FULLSCREEN)
        gr_set_gamma(1.5f);

    Graphics_up = 1;
    gr_reset_clip();
    gr_clear();
    if (window)
        gr_flip();

    // An explicit field of view takes precedence: the surround branch below puts in 160 only when
    // this one has not set a value.
    if (config_has_key(&Config_store, "Override FOV")) {
        Gr_override_fov = config_get_float(&Config_store, "Override FOV");
        Gr_override_fov_on = 1;
    }
    if (config_has_key(&Config_store, "Parhelia Surround Mode")) {
        Gr_surround_factor = config_get_int(&Config_store, "Parhelia Surround Mode") ? 1.0f : 0.0f;
        if (!Gr_override_fov_on) {
            Gr_override_fov = 160.0f;
            Gr_override_fov_on = 1;
        }
    }
    // Comes last because the area depends on Gr_surround_factor, which has only just been read.
    gr_set_2d_area(width, height);
    return 0;
}

void gr_shutdown()
{
    gr_d3d_close();
    gr_release_fonts();
    Graphics_up = 0;
}

bool gr_change_mode(int width, int height, int*, void*)
{
    int32_t old_width = 0, old_height = 0;
    return gr_d3d_change_mode(width, height, &old_width, &old_height);
}

int32_t gr_screen_width() { return gr_screen.width; }
int32_t gr_screen_height() { return gr_screen.height; }
int32_t gr_renderer_kind() { return gr_screen.renderer; }
float gr_get_aspect() { return gr_screen.aspect; }
void gr_set_aspect(float value) { gr_screen.aspect = value; }
bool gr_is_up() { return Graphics_up != 0; }
int32_t gr_get_depth_buffer_kind() { return gr_screen.depth_buffer_kind; }
void gr_screenshot_hook() {}
void gr_bitmap_preload(int32_t) {}

// Resets the clip before presenting, so a clip set during one frame does not carry over into the
// next.
void gr_flip()
{
    gr_reset_clip();
    gr_d3d_present();
}

void gr_clear() { gr_d3d_clear(); }

void gr_clear_depth(bool flag)
{
    if (flag)
        gr_d3d_clear_depth();
}

void gr_set_gamma(float gamma)
{
    Gr_gamma = gamma;
    build_gamma_tables(gamma);
}

float gr_get_gamma() { return Gr_gamma; }
// False loads a neutral curve of 1.0 but leaves Gr_gamma alone, so a later call with true brings
// the chosen gamma back.
void gr_restore_gamma(bool flag) { build_gamma_tables(flag ? Gr_gamma : 1.0f); }

// Centres the area on the screen. With the surround factor set, a screen and width of 3072 give an
// area 1024 wide starting at (3072 - 1024) / 2 = 1024, the middle third.
void gr_set_2d_area(int width, int height)
{
    if (Gr_surround_factor != 0.0f)
        width /= 3;
    Gr_2d_area_w = width;
    Gr_2d_area_h = height;
    Gr_2d_area_x = (gr_screen.width - width) / 2;
    Gr_2d_area_y = (gr_screen.height - height) / 2;
}

// Scales in place from virtual to screen pixels; null pointers are skipped. Passing a position
// along with its size changes how the size is rounded, so the two forms are not interchangeable.
void gr_scale_coords(int32_t* x, int32_t* y, int32_t* w, int32_t* h, bool scale)
{
    if (!scale)
        return;
    // The area's origin is added only while the clip starts at 0 on that axis. With another clip
    // origin the coordinates are relative to that clip and get no offset.
    int32_t xo = gr_screen.clip_x == 0 ? Gr_2d_area_x : 0;
    int32_t yo = gr_screen.clip_y == 0 ? Gr_2d_area_y : 0;
    int32_t x0 = x ? *x : 0, y0 = y ? *y : 0;
    // GR_CENTRE_X is a marker and not a position, so it is passed on unscaled and the width is
    // then scaled on its own.
    bool centred = x && x0 == GR_CENTRE_X;
    if (x && !centred)
        *x = scale_x(x0) + xo;
    if (y)
        *y = scale_y(y0) + yo;
    // The scaled far edge minus the scaled near edge, so that neighbours meet without gaps.
    if (w)
        *w = x && !centred ? scale_x(x0 + *w) + xo - *x : scale_x(*w);
    if (h)
        *h = y ? scale_y(y0 + *h) + yo - *y : scale_y(*h);
}

// The float form keeps fractions, so sizes need no edge arithmetic. It does not know the
// GR_CENTRE_X marker.
void gr_scale_coords_f(float* x, float* y, float* w, float* h, bool scale)
{
    if (!scale)
        return;
    float xo = gr_screen.clip_x == 0 ? static_cast<float>(Gr_2d_area_x) : 0.0f;
    float yo = gr_screen.clip_y == 0 ? static_cast<float>(Gr_2d_area_y) : 0.0f;
    if (x)
        *x = static_cast<float>(Gr_2d_area_w) * *x / GR_VIRTUAL_WIDTH + xo;
    if (y)
        *y = static_cast<float>(Gr_2d_area_h) * *y / GR_VIRTUAL_HEIGHT + yo;
    if (w)
        *w = static_cast<float>(Gr_2d_area_w) * *w / GR_VIRTUAL_WIDTH;
    if (h)
        *h = static_cast<float>(Gr_2d_area_h) * *h / GR_VIRTUAL_HEIGHT;
}

// Stores the box origin as given and its visible part as edges relative to that origin, then moves
// the device viewport to match. Drawing relative to the origin therefore keeps its place even when
// the box hangs off the screen.
void gr_set_clip(int32_t x, int32_t y, int32_t w, int32_t h, bool scale)
{
    if (scale) {
        // The offset added here is decided by the clip still in force, as clip_x and clip_y are
        // replaced only further down. Sizes go in a second call and so are scaled without regard
        // to position.
        gr_scale_coords(&x, &y, nullptr, nullptr, true);
        gr_scale_coords(nullptr, nullptr, &w, &h, true);
    }
    const int32_t W = gr_screen.width, H = gr_screen.height;
    // On a screen 640 wide, x = -10 and w = 100 give left 10, right 99 and a clip width of 90; x =
    // 600 and w = 100 give right 39 and a width of 40. A box wholly beyond one side shrinks to a
    // strip one pixel wide at that screen edge.
    int32_t left = 0, right = w - 1, top = 0, bottom = h - 1;
    if (x < 0)
        left = -x;
    else if (x > W - 1)
        left = W - x - 1;
    if (x + right < 0)
        right = -x;
    else if (x + right >= W - 1)
        right = W - x - 1;
    if (y < 0)
        top = -y;
    else if (y > H - 1)
        top = H - y - 1;
    if (y + bottom < 0)
        bottom = -y;
    else if (y + bottom >= H - 1)
        bottom = H - y - 1;
    gr_screen.clip_x = x;
    gr_screen.clip_y = y;
    gr_screen.clip_left = left;
    gr_screen.clip_right = right;
    gr_screen.clip_top = top;
    gr_screen.clip_bottom = bottom;
    gr_screen.clip_w = right - left + 1;
    gr_screen.clip_h = bottom - top + 1;

    // An empty box is still recorded, but the viewport keeps its last value. The flush comes
    // before the viewport change so that drawing already queued is not shown through the new one.
    if (gr_screen.clip_w > 0 && gr_screen.clip_h > 0 && gr_d3d_device.device) {
        gr_d3d_flush();
        d3d_viewport vp = {static_cast<uint32_t>(x + left), static_cast<uint32_t>(y + top),
                           static_cast<uint32_t>(gr_screen.clip_w), static_cast<uint32_t>(gr_screen.clip_h), 0.0f,
                           1.0f};
        d3d8_device_set_viewport(gr_d3d_device.device, &vp);
    }
}

// Unscaled, so the result does not depend on the previous clip or on the 2D area.
void gr_reset_clip() { gr_set_clip(0, 0, gr_screen.width, gr_screen.height, false); }

void gr_get_clip(int32_t* x, int32_t* y, int32_t* w, int32_t* h)
{
    if (x)
        *x = gr_screen.clip_x;
    if (y)
        *y = gr_screen.clip_y;
    if (w)
        *w = gr_screen.clip_w;
    if (h)
        *h = gr_screen.clip_h;
}

int32_t gr_clip_width() { return gr_screen.clip_w; }
int32_t gr_clip_height() { return gr_screen.clip_h; }
// Measures against the whole screen width, not the 2D area: a clip half as wide as the screen
// gives half the virtual width. A zero width, as before gr_init, returns 0.
int32_t gr_clip_width_virtual() { return gr_screen.width ? gr_screen.clip_w * GR_VIRTUAL_WIDTH / gr_screen.width : 0; }
int32_t gr_clip_height_virtual() { return gr_screen.height ? gr_screen.clip_h * GR_VIRTUAL_HEIGHT / gr_screen.height : 0; }
int32_t gr_virtual_width() { return GR_VIRTUAL_WIDTH; }
int32_t gr_virtual_height() { return GR_VIRTUAL_HEIGHT; }

// Only the low byte of each component is kept, so values wrap instead of clamping: 300 becomes 44.
void gr_set_color(int32_t r, int32_t g, int32_t b, int32_t a)
{
    gr_screen.current_color = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
                               static_cast<uint8_t>(a)};
}

void gr_set_color_rec(const color* c)
{
    if (c)
        gr_screen.current_color = *c;
}

void gr_get_color(uint32_t* packed)
{
    if (packed)
        std::memcpy(packed, &gr_screen.current_color, sizeof *packed);
}

void gr_set_alpha(int32_t a) { gr_screen.current_color.a = static_cast<uint8_t>(a); }

void gr_set_bitmaps(int32_t bm0, int32_t bm1)
{
    gr_screen.current_bitmap[0] = bm0;
    gr_screen.current_bitmap[1] = bm1;
}

// The colour and the on flag are stored on each call, but the distances only when fog is on and 0
// <= near <= far. Otherwise the earlier distances remain, and the device is updated in either
// case.
void gr_set_fog(bool on, int32_t r, int32_t g, int32_t b, float fog_near, float fog_far)
{
    gr_screen.fog_on = on;
    gr_screen.fog_r = static_cast<uint8_t>(r);
    gr_screen.fog_g = static_cast<uint8_t>(g);
    gr_screen.fog_b = static_cast<uint8_t>(b);
    if (on && fog_near >= 0.0f && fog_near <= fog_far) {
        gr_screen.fog_near = fog_near;
        gr_screen.fog_far = fog_far;
    }
    gr_d3d_apply_fog();
}

// Returns whether fog is on. The outputs are filled even when it is off, and null ones are
// skipped.
bool gr_get_fog(int32_t* r, int32_t* g, int32_t* b, float* fog_near, float* fog_far)
{
    if (r)
        *r = gr_screen.fog_r;
    if (g)
        *g = gr_screen.fog_g;
    if (b)
        *b = gr_screen.fog_b;
    if (fog_near)
        *fog_near = gr_screen.fog_near;
    if (fog_far)
        *fog_far = gr_screen.fog_far;
    return gr_screen.fog_on != 0;
}

// Switching the tint off keeps the old factors in the record; gr_tint_color tests tint_on before
// using them.
void gr_set_tint(bool on, float kr, float kg, float kb)
{
    gr_screen.tint_on = on;
    if (on) {
        gr_screen.tint_r = kr;
        gr_screen.tint_g = kg;
        gr_screen.tint_b = kb;
    }
}

// Replaces each channel by the sum of all three times that channel's factor, which turns the
// colour into a shade of the tint. For 100, 150, 50 the sum is 300, so a factor of 0.5 gives 150
// and a factor of 1 is held at 255.
void gr_tint_color(uint8_t* r, uint8_t* g, uint8_t* b)
{
    if (!gr_screen.tint_on)
        return;
    // The sum is taken before any channel is overwritten, as the outputs are also the inputs.
    float s = static_cast<float>(*r + *g + *b);
    auto one = [s](float k) {
        float v = s * k;
        // Limits the float before the cast, because converting a value outside the int range is
        // undefined. Infinities and NaN become 0.
        int32_t n = std::isfinite(v) ? static_cast<int32_t>(v < -1.0f ? -1.0f : v > 256.0f ? 256.0f : v) : 0;
        return static_cast<uint8_t>(n < 0 ? 0 : n > 255 ? 255 : n);
    };
    *r = one(gr_screen.tint_r);
    *g = one(gr_screen.tint_g);
    *b = one(gr_screen.tint_b);
}

// Fills a box given relative to the clip origin, trimmed to the clip edges, with an untextured
// four-cornered polygon. It leaves the current bitmaps at -1.
void gr_rect(int32_t x, int32_t y, int32_t w, int32_t h, gr_mode mode, bool scale)
{
    gr_scale_coords(&x, &y, &w, &h, scale);
    // A negative size extends the other way and still includes the starting pixel: x = 10 with w =
    // 5 covers 10 to 14, and w = -5 gives 6, which the swap turns into 6 to 10.
    int32_t right = w > 0 ? x + w - 1 : x + w + 1;
    int32_t bottom = h > 0 ? y + h - 1 : y + h + 1;
    if (right < x)
        std::swap(x, right);
    if (bottom < y)
        std::swap(y, bottom);
    if (outside_clip(x, y, right, bottom))
        return;
    x = std::max(x, gr_screen.clip_left);
    y = std::max(y, gr_screen.clip_top);
    right = std::min(right, gr_screen.clip_right);
    bottom = std::min(bottom, gr_screen.clip_bottom);
    // Polygons take screen positions, so the clip origin is added here. The + 1 turns the
    // inclusive last pixel into the far edge of the polygon.
    float x0 = static_cast<float>(gr_screen.clip_x + x), y0 = static_cast<float>(gr_screen.clip_y + y);
    float x1 = static_cast<float>(gr_screen.clip_x + right + 1), y1 = static_cast<float>(gr_screen.clip_y + bottom + 1);
    gr_vertex v[4] = {screen_vertex(x0, y0), screen_vertex(x1, y0), screen_vertex(x1, y1), screen_vertex(x0, y1)};
    gr_vertex* list[4] = {&v[0], &v[1], &v[2], &v[3]};
    gr_set_bitmaps(-1, -1);
    Gr_screen_bodies.poly(4, list, 0, mode);
}

// Draws the whole bitmap, stretched when scaling is on, and cuts source and destination in step. A
// bitmap without a size draws nothing.
void gr_bitmap(int32_t bm, int32_t x, int32_t y, gr_mode mode, bool scale)
{
    int32_t bw = 0, bh = 0;
    bm_get_size(bm, &bw, &bh);
    if (bw <= 0 || bh <= 0)
        return;
    int32_t dw = bw, dh = bh;
    gr_scale_coords(&x, &y, &dw, &dh, scale);
    if (dw <= 0 || dh <= 0 || outside_clip(x, y, x + dw - 1, y + dh - 1))
        return;
    int32_t sx = 0, sy = 0, sw = bw, sh = bh;
    int32_t right = x + dw - 1, bottom = y + dh - 1;
    // A bitmap 64 wide drawn 128 wide at x = -32 with clip_left 0 gets sx = 32 * 64 / 128 = 16, x
    // = 0 and sw = 48 for the 96 pixels left. The near edges must be cut first, as the far-edge
    // code measures from the moved x and y.
    if (x < gr_screen.clip_left) {
        sx = static_cast<int32_t>(static_cast<int64_t>(gr_screen.clip_left - x) * bw / dw);
        x = gr_screen.clip_left;
    }
    if (y < gr_screen.clip_top) {
        sy = static_cast<int32_t>(static_cast<int64_t>(gr_screen.clip_top - y) * bh / dh);
        y = gr_screen.clip_top;
    }
    if (right > gr_screen.clip_right) {
        sw = static_cast<int32_t>(static_cast<int64_t>(gr_screen.clip_right - x + 1) * bw / dw);
        right = gr_screen.clip_right;
    } else {
        sw = bw - sx;
    }
    if (bottom > gr_screen.clip_bottom) {
        sh = static_cast<int32_t>(static_cast<int64_t>(gr_screen.clip_bottom - y + 1) * bh / dh);
        bottom = gr_screen.clip_bottom;
    } else {
        sh = bh - sy;
    }
    // Rounding down can leave a thin visible strip with no source pixels at all; such a request is
    // dropped.
    if (sx < 0 || sy < 0 || sx >= bw || sy >= bh || sw <= 0 || sh <= 0)
        return;
    Gr_screen_bodies.bitmap(bm, x, y, right - x + 1, bottom - y + 1, sx, sy, sw, sh, false, false, mode);
}

// Scales the destination only and passes everything on without clipping; the source rectangle
// stays in bitmap pixels.
void gr_bitmap_ex(int32_t bm, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw,
                  int32_t sh, bool flip_x, bool flip_y, gr_mode mode, bool scale)
{
    gr_scale_coords(&x, &y, &w, &h, scale);
    Gr_screen_bodies.bitmap(bm, x, y, w, h, sx, sy, sw, sh, flip_x, flip_y, mode);
}

// Here w and h serve both as the virtual destination size and as the source size, starting at sx,
// sy. The request is cut first to the clip and then to the bitmap's own bounds.
void gr_bitmap_scaled_clipped(int32_t bm, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy,
                              gr_mode mode, bool scale)
{
    int32_t dx = x, dy = y, dw = w, dh = h;
    gr_scale_coords(&dx, &dy, &dw, &dh, scale);
    if (w <= 0 || h <= 0 || dw <= 0 || dh <= 0)
        return;
    if (outside_clip(dx, dy, dx + dw - 1, dy + dh - 1))
        return;
    // Source pixels per destination pixel. With w = 100 scaled to 160 the ratio is 0.625, so
    // cutting 16 pixels at the left moves sx by 10 and leaves sw 90 and dw 144.
    const float rx = static_cast<float>(w) / static_cast<float>(dw);
    const float ry = static_cast<float>(h) / static_cast<float>(dh);
    int32_t bw = 0, bh = 0;
    bm_get_info(bm, &bw, &bh, nullptr, nullptr);
    int32_t sw = w, sh = h;
    if (dx < gr_screen.clip_left) {
        int32_t c = gr_screen.clip_left - dx;
        sx += static_cast<int32_t>(c * rx);
        sw -= static_cast<int32_t>(c * rx);
        dw -= c;
        dx = gr_screen.clip_left;
    }
    if (dy < gr_screen.clip_top) {
        int32_t c = gr_screen.clip_top - dy;
        sy += static_cast<int32_t>(c * ry);
        sh -= static_cast<int32_t>(c * ry);
        dh -= c;
        dy = gr_screen.clip_top;
    }
    if (dx + dw - 1 > gr_screen.clip_right) {
        dw = gr_screen.clip_right - dx + 1;
        sw = static_cast<int32_t>(dw * rx);
    }
    if (dy + dh - 1 > gr_screen.clip_bottom) {
        dh = gr_screen.clip_bottom - dy + 1;
        sh = static_cast<int32_t>(dh * ry);
    }
    if (sx < 0) {
        dx -= sx;
        dw += sx;
        sx = 0;
        sw = static_cast<int32_t>(dw * rx);
    }
    if (sy < 0) {
        dy -= sy;
        dh += sy;
        sy = 0;
        sh = static_cast<int32_t>(dh * ry);
    }
    // Trims a source that runs past the bitmap and shortens the destination by the same ratio, so
    // the image is not stretched. Without a known bitmap width this check is skipped.
    if (bw > 0 && sx + sw > bw) {
        sw = bw - sx;
        dw = static_cast<int32_t>(sw / rx);
    }
    if (bh > 0 && sy + sh > bh) {
        sh = bh - sy;
        dh = static_cast<int32_t>(sh / ry);
    }
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;
    Gr_screen_bodies.bitmap(bm, dx, dy, dw, dh, sx, sy, sw, sh, false, false, mode);
}

// x and y give the centre, relative to the clip origin, and the angle is in radians. With y
// growing downward, a positive angle turns the image clockwise. No clipping is done here; the
// corners go to the polygon body as they are.
void gr_bitmap_rotated(int32_t bm, int32_t x, int32_t y, float scale_factor, float angle, gr_mode mode, bool scale)
{
    int32_t bw = 0, bh = 0;
    bm_get_size(bm, &bw, &bh);
    float cx = static_cast<float>(x + gr_screen.clip_x), cy = static_cast<float>(y + gr_screen.clip_y);
    float hw = bw * scale_factor / 2.0f, hh = bh * scale_factor / 2.0f;
    if (scale)
        gr_scale_coords_f(&cx, &cy, &hw, &hh, true);
    float s = std::sin(angle), c = std::cos(angle);
    // Corner offsets and texture coordinates are paired by index, going round from bottom left, so
    // both lists must keep the same order.
    const float offsets[4][2] = {{-hw, hh}, {hw, hh}, {hw, -hh}, {-hw, -hh}};
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    gr_vertex v[4];
    gr_vertex* list[4];
    for (int i = 0; i < 4; i++) {
        float ox = offsets[i][0], oy = offsets[i][1];
        v[i] = screen_vertex(cx + ox * c - oy * s, cy + ox * s + oy * c);
        v[i].u = uv[i][0];
        v[i].v = uv[i][1];
        list[i] = &v[i];
    }
    gr_set_bitmaps(bm, -1);
    Gr_screen_bodies.poly(4, list, GR_POLY_TEXTURED, mode);
}

// Takes end points as screen positions, cuts the line to the clip and draws what remains.
void gr_line(float x0, float y0, float x1, float y1, gr_mode mode, bool scale)
{
    gr_scale_coords_f(&x0, &y0, nullptr, nullptr, scale);
    gr_scale_coords_f(&x1, &y1, nullptr, nullptr, scale);
    // Sorting by y means that only the first end can need cutting at the top and only the second
    // at the bottom, and it halves the vertical rejection test.
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    // The clip edges are relative to the clip origin, which is added to compare them with the end
    // points.
    const float xmin = static_cast<float>(gr_screen.clip_x + gr_screen.clip_left);
    const float xmax = static_cast<float>(gr_screen.clip_x + gr_screen.clip_right);
    const float ymin = static_cast<float>(gr_screen.clip_y + gr_screen.clip_top);
    const float ymax = static_cast<float>(gr_screen.clip_y + gr_screen.clip_bottom);
    if ((x0 < xmin && x1 < xmin) || (x0 > xmax && x1 > xmax) || y1 < ymin || y0 > ymax)
        return;
    // Moves end a along the line to the bound. It needs ax and bx to differ, which holds because
    // lines with both ends beyond the same side were rejected above.
    auto cut_x = [](float& ax, float& ay, float bx, float by, float bound) {
        ay += (by - ay) * (bound - ax) / (bx - ax);
        ax = bound;
    };
    auto cut_y = [](float& ax, float& ay, float bx, float by, float bound) {
        ax += (bx - ax) * (bound - ay) / (by - ay);
        ay = bound;
    };
    if (x0 < xmin)
        cut_x(x0, y0, x1, y1, xmin);
    else if (x0 > xmax)
        cut_x(x0, y0, x1, y1, xmax);
    if (x1 < xmin)
        cut_x(x1, y1, x0, y0, xmin);
    else if (x1 > xmax)
        cut_x(x1, y1, x0, y0, xmax);
    if (y0 < ymin)
        cut_y(x0, y0, x1, y1, ymin);
    if (y1 > ymax)
        cut_y(x1, y1, x0, y0, ymax);
    // Catches lines that pass a corner without entering. With bounds from 0, the line (50, -100)
    // to (-100, 50) has its second end cut to (0, -50), still above the top, so nothing is drawn.
    if (y0 > ymax || y1 < ymin || std::min(x0, x1) > xmax || std::max(x0, x1) < xmin)
        return;
    gr_vertex a = screen_vertex(x0, y0), b = screen_vertex(x1, y1);
    Gr_screen_bodies.line(&a, &b, mode);
}

// Passes the caller's vertices on with no scaling or clipping; the current bitmaps stay as last
// set.
void gr_poly(int32_t count, gr_vertex** vertices, uint32_t flags, gr_mode mode)
{
    Gr_screen_bodies.poly(count, vertices, flags, mode);
}
