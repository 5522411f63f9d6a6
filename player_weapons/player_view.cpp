// What a player's view looks like: the split-screen layouts, the viewport and field of view,
// night vision, and the overlays drawn after the world of a local player's view.
#include <cmath>

#include "core/random.h"
#include "entities/entity.h"
#include "gameplay/cutscene.h"
#include "gameplay/foley.h"
#include "gameplay/gameplay.h"
#include "gameplay/level.h"
#include "graphics/gr_d3d_view.h"
#include "graphics/gr_mode.h"
#include "graphics/gr_screen.h"
#include "multiplayer/multi.h"
#include "player_weapons/camera.h"
#include "player_weapons/player.h"
#include "player_weapons/player_view.h"

// Frames a local player's view and paints what lies over the finished world. A layout number
// becomes a viewport and field of view on the player, and the overlay pass later fills that same
// rectangle. player_render_overlays drives the pass: turret and gun models, then night vision, an
// EMP effect or a multiplayer tint, then the start or stop of the screen capture. Night vision is
// held both in this global and in a flag on the player. The tints and night vision draw through a
// replaceable table of functions, while the screen flash draws directly.
uint8_t Night_vision_active;

namespace {
void default_fill(int32_t x, int32_t y, int32_t w, int32_t h, color c, gr_mode mode)
{
    gr_d3d_screen_quad(-1, x, y, x + w, y + h, 0.0f, 0.0f, 1.0f, 1.0f, c.r, c.g, c.b, c.a, mode);
}

void default_tiled(int32_t bm, int32_t x, int32_t y, int32_t w, int32_t h, float u, float v, color c, gr_mode mode)
{
    gr_d3d_screen_quad(bm, x, y, x + w, y + h, 0.0f, 0.0f, u, v, c.r, c.g, c.b, c.a, mode);
}
}  // namespace

const player_overlay_painter PLAYER_OVERLAY_PAINTER_DEFAULT = {default_fill, default_tiled, gr_screen_overlay_draw,
                                                              gr_screen_overlay_start, gr_screen_overlay_stop};
player_overlay_painter Player_overlay_painter = PLAYER_OVERLAY_PAINTER_DEFAULT;

// Flat fills: alpha blended, reverse-subtracted (the screen loses the colour) and added.
const gr_mode PLAYER_MODE_FILL_ALPHA = gr_mode_make(0, 0, 0, 3, 0, 3);
const gr_mode PLAYER_MODE_FILL_SUBTRACT = gr_mode_make(0, 0, 0, 6, 0, 3);
const gr_mode PLAYER_MODE_FILL_ADD = gr_mode_make(0, 0, 0, 1, 0, 3);
// The static texture, tiled and modulated by the vertex colour.
const gr_mode PLAYER_MODE_STATIC = GR_MODE_2D_TEX;

void player_set_viewport(player* p, int32_t x, int32_t y, int32_t w, int32_t h, float fov)
{
    if (p == nullptr) return;
    p->view_x = x;
    p->view_y = y;
    p->view_w = w;
    p->view_h = h;
    // The start-up folds both keys into one: "Override FOV" when given, else 160 for a
    // surround display.
    p->fov = Gr_override_fov_on ? Gr_override_fov : fov;
}

// The rectangles are worked out from the current screen size, so the layout has to be set again
// after that size changes. An unknown layout number is still stored but leaves the viewport as it
// was.
void player_set_view_layout(player* p, int32_t layout)
{
    if (p == nullptr) return;
    const int32_t W = gr_screen_width(), H = gr_screen_height();
    switch (layout) {
    case 0: player_set_viewport(p, 0, 0, W, H, 90.0f); break;
    // One eighth of the height stays free above and below. At a height of 480 the view starts at
    // row 60 and is 360 high.
    case 1: player_set_viewport(p, 0, H / 8, W, H - 2 * (H / 8), 115.0f); break;
    case 2: player_set_viewport(p, 0, 0, W, H / 2, 120.0f); break;
    case 3: player_set_viewport(p, 0, H / 2, W, H / 2, 120.0f); break;
    case 4: player_set_viewport(p, 0, 0, W / 2, H / 2, 90.0f); break;
    case 5: player_set_viewport(p, W / 2, 0, W / 2, H / 2, 90.0f); break;
    case 6: player_set_viewport(p, 0, H / 2, W / 2, H / 2, 90.0f); break;
    case 7: player_set_viewport(p, W / 2, H / 2, W / 2, H / 2, 90.0f); break;
    default: break;
    }
    p->view_layout = layout;
}

// The global is set even for a null player or when the flag is already up; the flag test keeps the
// sound to the moment of change.
void player_night_vision_on(player* p)
{
    Night_vision_active = 1;
    if (p == nullptr || (p->flags & PF_PLAYER_NIGHT_VISION)) return;
    p->flags |= PF_PLAYER_NIGHT_VISION;
    foley_play(Player_sounds[PLAYER_SOUND_NIGHT_VISION_ON], 0);
}

void player_night_vision_off(player* p)
{
    Night_vision_active = 0;
    if (p == nullptr || !(p->flags & PF_PLAYER_NIGHT_VISION)) return;
    p->flags &= ~PF_PLAYER_NIGHT_VISION;
    foley_play(Player_sounds[PLAYER_SOUND_NIGHT_VISION_OFF], 0);
}

namespace {
// What each local player's screen flash has still to lose of a whole step.
float Screen_flash_carry[MAX_LOCAL_PLAYERS];
}  // namespace

// An equal alpha is turned away too, so repeating the same flash neither recolours nor restarts
// it.
void player_add_screen_flash(player* p, int32_t r, int32_t g, int32_t b, int32_t alpha)
{
    // A weaker flash leaves the stronger one's colour alone.
    if (p == nullptr || alpha <= p->screen_flash_alpha) return;
    p->screen_flash_color = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 255};
    p->screen_flash_alpha = alpha > 255 ? 255 : alpha;
}

// Draws first and fades afterwards, so a new flash shows once at its full alpha. While paused it
// is drawn but keeps its strength.
void player_draw_screen_flash(player* p)
{
    if (p == nullptr || p->screen_flash_alpha <= 0) return;
    const color& c = p->screen_flash_color;
    gr_set_color(c.r, c.g, c.b, p->screen_flash_alpha);
    gr_rect(0, 0, gr_clip_width(), gr_clip_height(), GR_MODE_2D_FLAT, false);
    if (gameplay_is_paused()) return;
    // 170 a second whatever the frame rate: above 170 frames a second the whole part of one
    // frame's share is 0, so the share's remainder carries over to the next frame.
    float* carry = nullptr;
    for (int32_t i = 0; i < MAX_LOCAL_PLAYERS; ++i)
        if (Local_players[i] == p) carry = &Screen_flash_carry[i];
    // At 0.004 seconds a frame the share is 0.68: the first frame takes 0 and carries 0.68, the
    // second reaches 1.36, takes 1 and carries 0.36.
    float fade = Frametime * 170.0f + (carry != nullptr ? *carry : 0.0f);
    const int32_t whole = static_cast<int32_t>(fade);
    if (carry != nullptr) *carry = fade - static_cast<float>(whole);
    // A player outside the local list has no carry slot, so the share is rounded up instead; 0.68
    // then costs a whole step and the flash still ends.
    p->screen_flash_alpha -= carry != nullptr ? whole : static_cast<int32_t>(std::ceil(Frametime * 170.0f));
    if (p->screen_flash_alpha < 0) p->screen_flash_alpha = 0;
    if (p->screen_flash_alpha == 0 && carry != nullptr) *carry = 0.0f;
}

bool player_fp_view_active(player* p)
{
    const entity* e = player_get_entity(p);
    if (!Fpguns_enabled || e == nullptr || e->current_gun == nullptr || cutscene_is_playing()) return false;
    if (player_is_on_turret(p) && p->vehicle_use.turret_kind == 0) return false;
    return p->camera != nullptr && camera_get_mode(p->camera) == CAMERA_FIRST_PERSON;
}

bool player_screen_capture_supported()
{
    // The capture texture holds the whole back buffer only when a texture that large exists.
    return gr_screen.max_texture_width >= gr_screen.width && gr_screen.max_texture_height >= gr_screen.height;
}

namespace {
void fill_view(const player* p, color c, gr_mode mode)
{
    Player_overlay_painter.fill(p->view_x, p->view_y, p->view_w, p->view_h, c, mode);
}

// The layers depend on their order: subtracting and adding set the green base, then the static,
// the scan lines, the specks and the captured screen go over it.
void night_vision(player* p)
{
    int32_t mode = -1;
    const bool pushed = gameplay_choose_render_mode(1, 2, &mode);
    if (pushed) gr_vision_mode_push(mode);
    const bool paused = gameplay_is_paused();
    // At least 1, since fmod by 0 gives NaN and that would stay in the stored phase.
    const float height = static_cast<float>(p->view_h > 0 ? p->view_h : 1);
    // The scan band moves down 256 pixels a second and wraps at the view height: in a view 480
    // high, phase 470 plus 20 becomes 10.
    if (!paused) p->night_vision_phase = std::fmod(p->night_vision_phase + Frametime * 256.0f, height);
    fill_view(p, {80, 0, 80, 255}, PLAYER_MODE_FILL_SUBTRACT);
    fill_view(p, {0, 24, 0, 255}, PLAYER_MODE_FILL_ADD);
    // The texture repeats twice for each full 32 pixels, so a view 640 wide gets 40 repeats
    // across.
    Player_overlay_painter.tiled(Player_static_bitmap, p->view_x, p->view_y, p->view_w, p->view_h,
                                 static_cast<float>(2 * (p->view_w / 32)), static_cast<float>(2 * (p->view_h / 32)),
                                 {0, 255, 0, 25}, PLAYER_MODE_STATIC);
    const float phase = p->night_vision_phase;
    const struct {
        float y;
        color c;
    } lines[3] = {{phase - 2.0f, {0, 16, 0, 255}}, {phase, {0, 32, 0, 255}}, {phase + 2.0f, {0, 16, 0, 255}}};
    for (const auto& line : lines)
        Player_overlay_painter.fill(p->view_x, p->view_y + static_cast<int32_t>(line.y), p->view_w, 2, line.c,
                                    PLAYER_MODE_FILL_ADD);
    if (!paused) {
        for (int i = 0; i < 4; ++i) {
            const int32_t x = p->view_x + (p->view_w > 0 ? zq2::rand() % p->view_w : 0);
            const int32_t y = p->view_y + (p->view_h > 0 ? zq2::rand() % p->view_h : 0);
            Player_overlay_painter.fill(x, y, 2, 1, {255, 255, 255, 255}, PLAYER_MODE_FILL_ALPHA);
        }
    }
    Player_overlay_painter.capture(timestamp_valid(p->emp_time) ? 180 : 128);
    if (pushed) gr_vision_mode_pop();
}

bool any_rival_has_powerup(const player* p, int32_t powerup)
{
    for (player* other : Local_players) {
        if (other == nullptr || other == p) continue;
        const entity* e = player_get_entity(other);
        if (e != nullptr && !entity_is_dead(e) && entity_powerup_active(e, powerup)) return true;
    }
    for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e))
        if (e->bot != nullptr && !entity_is_dead(e) && entity_powerup_active(e, powerup)) return true;
    return false;
}
}  // namespace

// Night vision takes precedence over a running EMP timer, and the powerup tints show only when
// neither applies. Multiplayer leaves before the last step, so here it neither starts nor stops
// the capture.
void player_render_overlays(player* p)
{
    if (p == nullptr) return;
    player_render_turret_model(p);
    if (player_fp_view_active(p)) player_render_fp_gun(p);
    const bool capture = player_screen_capture_supported();
    if (p->flags & PF_PLAYER_NIGHT_VISION) {
        night_vision(p);
    } else if (timestamp_valid(p->emp_time)) {
        if (capture) {
            fill_view(p, {0, 0, 128, 64}, PLAYER_MODE_FILL_ALPHA);
            if (Multiplayer_active) return;
            Player_overlay_painter.capture(180);
        } else {
            p->fov = 90.0f;
            // Without the capture the view sways between 74 and 106 degrees instead, and settles
            // at 90 once 1000 or less is left on the timer.
            if (timestamp_time_left(p->emp_time) > 1000) p->fov += 16.0f * std::sin(8.0f * Level_time);
        }
    } else if (Multiplayer_active) {
        const entity* own = player_get_entity(p);
        // A rival's powerup 3 outranks the player's own powerup 2, so at most one tint is drawn.
        if (any_rival_has_powerup(p, 3)) fill_view(p, {0, 0, 64, 64}, PLAYER_MODE_FILL_ALPHA);
        else if (own != nullptr && entity_powerup_active(own, 2)) fill_view(p, {0, 64, 0, 64}, PLAYER_MODE_FILL_ALPHA);
        return;
    }
    if (Multiplayer_active) return;
    // The capture is wanted as long as one of the two effects lasts; the overlay flag keeps it
    // from being started again while it is on.
    if ((timestamp_valid(p->emp_time) || (p->flags & PF_PLAYER_NIGHT_VISION)) && capture) {
        if (!Gr_screen_overlay_on) Player_overlay_painter.capture_start();
    } else {
        Player_overlay_painter.capture_stop();
    }
}
