// The health display: the single-player slanted bar with the health-kit bar and the prompt for
// leaving battle armour, the multiplayer health number and powerups, and the damage-direction
// indicators at the screen edges that both forms draw.
#include "interface/hud/hud_local.h"

#include <cstdio>

#include "audio_input/bindings.h"
#include "core/game_state.h"
#include "core/strings.h"
#include "entities/entity.h"
#include "gameplay/gameplay.h"
#include "graphics/bitmap.h"
#include "graphics/gr_draw.h"
#include "graphics/gr_vertex.h"
#include "multiplayer/arena.h"
#include "multiplayer/ctf.h"
#include "multiplayer/match_core.h"
#include "multiplayer/game_rules.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/multi.h"
#include "objects/item.h"
#include "player_weapons/gun.h"
#include "player_weapons/weapon_core.h"

namespace {

// Draws a player's health in one of two forms, the single-player panel through hud_draw_sp_health
// or the multiplayer number, powerups and scores through hud_draw_health; both end in the same
// damage indicators. Those are fed by hud_damage_indicator_step, which turns the player's hit
// flags into four fading intensities that the drawing only reads, so the step has to run once a
// frame for each player. The bitmap handles start at -1 and are filled by hud_health_load_bitmaps,
// which also starts the blink timer.
int32_t Damage_hor = -1, Damage_vert = -1, Health_bg = -1, Health_bg2 = -1, Health_bar = -1, Health_bar_o2 = -1,
        Healthkit_bar = -1, Mp_health_icon = -1, Mp_leech = -1, Mp_invuln = -1, Mp_damage = -1, Mp_damage16 = -1,
        Mp_slowmo = -1;
// One timer for all local players, so low health numbers in split views blink together.
timestamp Health_blink;

float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }
// A divisor of 0 or less gives 0: the contents may leave a maximum unset.
float fraction(float part, float whole) { return whole > 0.0f ? clamp01(part / whole) : 0.0f; }

// One indicator: the bitmap scaled from the virtual screen, placed at an edge of the view.
void draw_indicator(int32_t side, float intensity, const color& tint, float scale)
{
    if (intensity <= 0.0f) return;
    const bool horizontal = side == 0 || side == 2;
    const int32_t bm = horizontal ? Damage_hor : Damage_vert;
    if (bm < 0) return;
    int32_t bw = 0, bh = 0;
    bm_get_size(bm, &bw, &bh);
    const int32_t cw = gr_clip_width(), ch = gr_clip_height();
    // The size comes from the whole screen, the position from the view, so an indicator doesn't
    // shrink with a split view except through scale. A bitmap 64 wide at scale 2 on a screen 1024
    // wide becomes 256.
    const int32_t w = static_cast<int32_t>(scale * gr_screen_width() * bw / 512.0f);
    const int32_t h = static_cast<int32_t>(scale * gr_screen_height() * bh / 448.0f);
    int32_t x = 0, y = 0;
    switch (side) {
    case 0: x = cw / 2 - w / 2, y = 0; break;
    case 1: x = 0, y = ch / 2 - h / 2; break;
    case 2: x = cw / 2 - w / 2, y = ch - h; break;
    default: x = cw - w, y = ch / 2 - h / 2; break;
    }
    gr_set_color(tint.r, tint.g, tint.b, static_cast<int32_t>(clamp01(intensity) * 255.0f));
    gr_bitmap_ex(bm, x, y, w, h, 0, 0, bw, bh, side == 3, side == 2, GR_MODE_2D_BITMAP, false);
}

// The layers are drawn back to front: Health_bg2, the bar, then Health_bg over it.
void draw_panel(player* p, entity* e)
{
    const int gs = gamestate_current();
    if (gs != GS_IN_GAME && gs != GS_MULTI_GAME) return;
    // While the eye is under liquid and a drowning time runs, the bar shows the air left instead
    // of life. The timer is in milliseconds and the table value in seconds: 4000 ms left of 10 s
    // gives 0.4.
    const bool air = (e->entity_flags & EF_EYE_UNDER_LIQUID) && timestamp_valid(p->drown_time);
    const float f = air ? fraction(static_cast<float>(timestamp_time_left(p->drown_time)),
                                   game_tbl_drowning_start_seconds() * 1000.0f)
                        : fraction(e->head.life, entity_max_life(e));
    const hud_position p0 = Hud_positions[0], p1 = Hud_positions[1], p2 = Hud_positions[2];
    hud_set_color(Hud_tint);
    hud_bitmap(Health_bg2, p0.x, p0.y);

    const int32_t bar = air ? Health_bar_o2 : Health_bar;
    if (bar >= 0 && f > 0.0f) {
        gr_vertex v[4] = {};
        // The bar is a slanted quad whose lower edge lies 5 units left of its upper one. Position
        // and texture are both cut at f, so a falling value uncovers less of the bitmap instead of
        // squeezing it: at 0.5 the top runs from 10 to 50.5 units past p1.x.
        const float xs[4] = {p1.x + 10.0f, p1.x + 10.0f + 81.0f * f, p1.x + 5.0f + 81.0f * f, p1.x + 5.0f};
        const float ys[4] = {p1.y + 1.0f, p1.y + 1.0f, p1.y + 26.0f, p1.y + 26.0f};
        const float us[4] = {0.0f, f, f, 0.0f}, vs[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        gr_vertex* list[4];
        for (int i = 0; i < 4; ++i) {
            float x = xs[i], y = ys[i];
            // The vertices go straight to gr_poly, so the scaling to the screen and the offset of
            // the player's view are applied by hand. Without the offset a split view would draw
            // its bar in another's area.
            gr_scale_coords_f(&x, &y, nullptr, nullptr, true);
            v[i].sx = x + static_cast<float>(gr_screen.clip_x);
            v[i].sy = y + static_cast<float>(gr_screen.clip_y);
            v[i].sw = 1.0f;
            v[i].u = us[i];
            v[i].v = vs[i];
            v[i].r = Hud_tint.r, v[i].g = Hud_tint.g, v[i].b = Hud_tint.b, v[i].a = Hud_tint.a;
            list[i] = &v[i];
        }
        gr_set_bitmaps(bar, -1);
        gr_poly(4, list, GR_POLY_TEXTURED, GR_MODE_2D_BITMAP);
    }
    hud_set_color(Hud_tint);
    hud_bitmap(Health_bg, p0.x, p0.y);

    const int32_t kit = item_health_kit_type();
    // Without a health-kit type the maximum is 0, which fraction turns into 0, and no kit bar is
    // drawn.
    const int32_t max = kit >= 0 ? item_type_max_inventory(kit) : 0;
    const float kits = fraction(static_cast<float>(player_item_count(p, kit)), static_cast<float>(max));
    if (Healthkit_bar >= 0 && kits > 0.0f) {
        int32_t w = 0, h = 0;
        bm_get_size(Healthkit_bar, &w, &h);
        int32_t cut = static_cast<int32_t>(kits * w);
        // Cuts the width down to a multiple of the kit maximum: 3 of 4 kits on a bitmap 50 wide
        // give 37, then 36. The same width is used for source and target, so the bar is cropped,
        // not stretched.
        if (max > 0) cut -= cut % max;
        if (cut > 0) gr_bitmap_ex(Healthkit_bar, p2.x, p2.y, cut, h, 0, 0, cut, h, false, false, GR_MODE_2D_BITMAP, true);
    }
}

void draw_armour_prompt(player* p, entity* rider, entity* vehicle)
{
    if (vehicle == nullptr || !entity_is_mech(vehicle) || (vehicle->head.flags & 0x20000000u)) return;
    gun* g = rider->current_gun;
    // A rider without a gun counts as state 0 and gets the prompt; gun states other than 0 and 2
    // hide it.
    const int32_t state = g != nullptr ? g->gun_get_state(0) : 0;
    if (state != 0 && state != 2) return;
    control_config* config = player_get_controls(p);
    const char* key = config != nullptr ? binding_key_name(config, CONTROL_USE, nullptr) : "";
    char text[128];
    string_fill(text, sizeof text, hud_text(14, "Press %s to leave battle armor."), {key});
    const int32_t font = hud_font(p);
    const int32_t w = hud_text_width(text, font), h = hud_text_height(font);
    gr_set_color(32, 32, 32, 128);
    // The backing goes down before the text and is sized from it: 5 units wider on each side and 3
    // higher above and below.
    hud_rect(gr_clip_width_virtual() / 2 - w / 2 - 5, 20, w + 10, h + 6);
    gr_set_color(196, 196, 196, 255);
    hud_string(GR_CENTRE_X, 23, text, font);
}

}  // namespace

void hud_health_load_bitmaps()
{
    Damage_hor = bm_load("damage_hor.tga");
    Damage_vert = bm_load("damage_vert.tga");
    Health_bg = bm_load("Health_bg.tga");
    Health_bg2 = bm_load("Health_bg2.tga");
    Health_bar = bm_load("Health_bar.tga");
    Health_bar_o2 = bm_load("Health_bar_o2.tga");
    Healthkit_bar = bm_load("Healthkit_bar.tga");
    Mp_health_icon = bm_load("m_health_icon.tga");
    Mp_leech = bm_load("mp_leech_icon.tga");
    Mp_invuln = bm_load("mp_invuln_icon.tga");
    Mp_damage = bm_load("mp_damage_icon.tga");
    Mp_damage16 = bm_load("mp_damage_icon16.tga");
    Mp_slowmo = bm_load("mp_slowmo_icon.tga");
    // Started here so that the first low-health frame finds a running timer.
    timestamp_set(Health_blink, 250);
}

// A hit sets its side to 1, and without a new one the value falls by Frametime a frame, stopping
// at 0. A side hit again while fading goes back to full.
void hud_damage_indicator_step(player* p)
{
    if (p == nullptr) return;
    const uint32_t bits[4] = {PF_PLAYER_HIT_FRONT, PF_PLAYER_HIT_LEFT, PF_PLAYER_HIT_BEHIND, PF_PLAYER_HIT_RIGHT};
    for (int i = 0; i < 4; ++i) {
        float& v = p->hit_indicator_times[i];
        v = (p->flags & bits[i]) ? 1.0f : v - Frametime;
        if (v < 0.0f) v = 0.0f;
    }
    // The flags are consumed only after all four sides have read them. Left set, they would hold
    // the indicators at full strength.
    p->flags &= ~PF_PLAYER_HIT_ALL;
}

void hud_draw_damage_indicators(player* p)
{
    if (p == nullptr) return;
    // In split multiplayer the indicators are smaller, and the second player, and the third when
    // there are more than two, get the yellow tint; the others keep the brown one.
    const bool split = Multiplayer_active && hud_local_players() >= 2;
    color tint = {158, 54, 14, 255};
    if (split && (p->local_index == 1 || (p->local_index == 2 && hud_local_players() > 2))) tint = {225, 170, 22, 255};
    for (int i = 0; i < 4; ++i) draw_indicator(i, p->hit_indicator_times[i], tint, split ? 1.5f : 2.0f);
}

void hud_draw_sp_health(player* p)
{
    entity* e = player_get_entity(p);
    if (e == nullptr) return;
    // A rider gets no health panel, just the damage indicators and, in battle armour, the prompt
    // to leave it.
    if (entity_is_in_vehicle(e)) {
        hud_draw_damage_indicators(p);
        draw_armour_prompt(p, e, entity_from_handle(e->head.host));
        return;
    }
    gun* g = e->current_gun;
    // Returns before the damage indicators too, so a gun that is neither personal nor the turret
    // type hides both. With no gun at all the panel is still drawn.
    if (g != nullptr && !g->gun_class_has_flag(GUN_CLASS_PERSONAL) && g->weapon_type != WT_FP_TURRET) return;
    draw_panel(p, e);
    hud_draw_damage_indicators(p);
}

namespace {
// The score corner by the running game type: own score for the free-for-all types, the team
// totals for the team types (capture the flag draws its own).
void draw_score_rows(player* p)
{
    // Game types not listed draw nothing here; hud_draw_health calls capture the flag's own
    // display after this.
    switch (multi_game_type()) {
    case MP_GAME_DM:
    case MP_GAME_BAGMAN:
    case MP_GAME_REGIME:
    case MP_GAME_ARENA:
        multi_draw_own_score(p);
        break;
    case MP_GAME_TDM:
    case MP_GAME_TEAM_BAGMAN:
    case MP_GAME_TEAM_ARENA:
        multi_draw_team_score(p);
        break;
    default:
        break;
    }
}
}  // namespace

void hud_draw_health(player* p)
{
    entity* e = player_get_entity(p);
    if (e == nullptr) return;
    // An arena observer gets the observer display in place of everything below, damage indicators
    // included.
    if (multi_is_arena() && (p->flags & MULTI_PLAYER_ARENA_OBSERVER)) {
        arena_draw_observer(p);
        return;
    }
    color tint = Hud_tint;
    int32_t alpha = tint.a;
    // Below 35 life the number fades out and snaps back every 250 ms: 125 ms left gives alpha 128,
    // and a fresh timer gives 256, clamped to 255. The limit is in life points, not a share of the
    // maximum. The icon keeps the plain tint.
    if (e->head.life < 35.0f) {
        if (timestamp_elapsed(Health_blink)) timestamp_set(Health_blink, 250);
        alpha = 256 * timestamp_time_left(Health_blink) / 250;
        alpha = alpha > 255 ? 255 : alpha < 0 ? 0 : alpha;
    }
    hud_set_color(tint);
    hud_bitmap(Mp_health_icon, Hud_positions[29].x, Hud_positions[29].y);
    int32_t health = static_cast<int32_t>(e->head.life);
    // The number never shows less than 1: a life of 0.4 would otherwise be cut to 0 while the
    // player still lives.
    health = health < 1 ? 1 : health;
    char text[16];
    std::snprintf(text, sizeof text, "%d", health);
    gr_set_color(255, 255, 255, alpha);
    hud_string(Hud_positions[30].x, Hud_positions[30].y, text, hud_font(p));

    const bool small = hud_local_players() >= 2;
    const float c = gr_clip_height_virtual() / 2.0f;
    // The order must match the entity's powerups array, as one index serves both. Each powerup
    // keeps its own slot, so an inactive one leaves a gap. Slots are 36 units apart, or 20 with
    // two or more local players: in a view 448 high the large ones start at 154, 190, 226 and 262.
    const int32_t icons[4] = {Mp_invuln, small ? Mp_damage16 : Mp_damage, Mp_leech, Mp_slowmo};
    const float big_y[4] = {c - 70.0f, c - 34.0f, c + 2.0f, c + 38.0f};
    const float small_y[4] = {c - 38.5f, c - 18.5f, c + 1.5f, c + 21.5f};
    hud_set_color(tint);
    for (int i = 0; i < 4 && i < ENTITY_POWERUPS; ++i)
        if (e->powerups[i] > 0.0f) hud_bitmap(icons[i], 16, static_cast<int32_t>(small ? small_y[i] : big_y[i]));
    draw_score_rows(p);
    if (multi_game_type() == MP_GAME_CTF) ctf_draw_hud(p, false);
    if (multi_is_bag_game()) bagman_draw_hud(p);
    hud_draw_damage_indicators(p);
}
