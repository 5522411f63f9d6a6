// The HUD's shared state and its dispatcher: the layout of hud.tbl, the colours and console
// switches, start-up and level reset, the per-frame update and the fixed drawing order of one
// player's HUD with the mission timer, herometer flashes, unlock notice and centre message.
#include "interface/hud/hud_local.h"

#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/localize.h"
#include "core/table_parser.h"
#include "entities/entity.h"
#include "gameplay/cutscene.h"
#include "gameplay/foley.h"
#include "gameplay/gameplay.h"
#include "gameplay/ingame_frame.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_d3d_view.h"
#include "multiplayer/game_rules.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/multi.h"
#include "gameplay/objective.h"
#include "objects/object.h"
#include "player_weapons/camera.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/grenade.h"
#include "player_weapons/weapon_core.h"
#include "gameplay/level_lifecycle.h"

// Turns one player's state into a frame of HUD drawing and keeps the layout, colours and fonts
// that drawing reads. hud_init must run first, since it fills the positions and font handles;
// hud_level_reset clears per-level state. hud_render decides whether anything may show, then
// draw_layers and draw_own_view pick the elements from back to front. Some drawing functions also
// step their own state, so the unlock notice and the reload blink advance only on frames that
// reach them.
hud_position Hud_positions[HUD_POSITIONS];

// An index outside the table yields 0, 0 instead of failing; both pointers are written in either
// case and must not be null.
void hud_layout_position(int32_t index, int32_t* x, int32_t* y)
{
    const bool known = index >= 0 && index < HUD_POSITIONS;
    *x = known ? Hud_positions[index].x : 0;
    *y = known ? Hud_positions[index].y : 0;
}
bool Hud_disabled;
color Hud_color_message_default = color_construct(255, 255, 0, 180);
color Hud_color_score_text = color_construct(255, 255, 255, 192);
color Hud_color_objective_succeeded = color_construct(50, 200, 0, 200);
color Hud_color_objective_failed = color_construct(255, 0, 0, 150);
color Hud_color_centre_message = color_construct(255, 255, 0, 150);
color Hud_color_white = color_construct(255, 255, 255, 255);
color Hud_color_unlock = color_construct(255, 255, 255, 128);
color Hud_tint = color_construct(255, 255, 255, 255);
color Hud_reticle_tint = color_construct(255, 255, 255, 255);
uint8_t Hud_unlock_notice;
// Each slot holds -1 until hud_init loads the fonts; hud_font picks the slot by local_index.
int32_t Hud_font[4] = {-1, -1, -1, -1};

namespace {

int32_t Virtual_w = GR_VIRTUAL_WIDTH, Virtual_h = GR_VIRTUAL_HEIGHT;
int32_t Herometer_icon = -1;
int32_t Level_up_sound = -1;
timestamp Reload_blink;
bool Reload_blink_on;
// 0 starts, 1 fades in, 2 holds, 3 fades out; the next draw after that ends the notice.
int32_t Unlock_phase;
timestamp Unlock_timers[2];

struct centre_message {
    char text[192];
    int32_t x, y;
    timestamp timer;
};
centre_message Centre;

struct hud_marker {
    int32_t object;
    int32_t trigger;
    timestamp flash;
    bool occluded;
};
hud_marker Markers[HUD_MAX_MARKERS];
int32_t Marker_count;

// draw_layers tests this switch after the reload blink and the objective layers, so those still
// appear with the HUD off.
CONSOLE_BOOL(Cmd_hud_off, "hud_off", Hud_disabled);

// Three integers and an optional alpha (255 when missing) into a tint.
void read_tint(color* out)
{
    int32_t v[4] = {0, 0, 0, 255};
    for (int i = 0; i < 4; ++i) {
        const uint32_t t = console_get_arg(i < 3 ? CONSOLE_ARG_INT : (CONSOLE_ARG_INT | CONSOLE_ARG_NONE));
        if (t & CONSOLE_ARG_NONE) break;
        // Clamped before the cast to a byte, where 300 would otherwise wrap to 44.
        v[i] = Console_arg_int < 0 ? 0 : Console_arg_int > 255 ? 255 : Console_arg_int;
    }
    color_set(out, static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2]),
              static_cast<uint8_t>(v[3]));
}
void set_hud_color_handler()
{
    if (Console_run) read_tint(&Hud_tint);
}
void set_reticle_color_handler()
{
    if (Console_run) read_tint(&Hud_reticle_tint);
}
CONSOLE_COMMAND(Cmd_set_hud_color, "set_hud_color", "Sets a tinting color for the HUD", set_hud_color_handler);
CONSOLE_COMMAND(Cmd_set_reticle_color, "set_reticle_color", "Sets a tinting color for the reticle",
                set_reticle_color_handler);

void draw_centre_message(int32_t font)
{
    if (!timestamp_valid(Centre.timer)) return;
    if (timestamp_elapsed(Centre.timer)) {
        timestamp_invalidate(Centre.timer);
        return;
    }
    hud_set_color(Hud_color_centre_message);
    hud_string(Centre.x, Centre.y, Centre.text, font);
}

// Green marks good karma and red bad. Each flash has its own timer, so both can show at once, the
// bad one drawn over the good.
void draw_herometer(player* p)
{
    // The karma change of the player code sets these for 5 s.
    timestamp* timers[2] = {&Karma_good_time, &Karma_bad_time};
    const color tints[2] = {{0, 100, 0, 255}, {100, 0, 0, 255}};
    for (int i = 0; i < 2; ++i) {
        if (!timestamp_valid(*timers[i])) continue;
        if (timestamp_elapsed(*timers[i])) {
            timestamp_invalidate(*timers[i]);
            continue;
        }
        // Fades linearly with the milliseconds left: 2500 left gives 127, and a full 5000 gives
        // about 255.
        const int32_t alpha = static_cast<int32_t>(timestamp_time_left(*timers[i]) * 0.051f);
        hud_set_color_alpha(tints[i], alpha > 255 ? 255 : alpha);
        const bool heli = player_current_weapon_type(p) == WT_HELICOPTER_TURRET;
        hud_bitmap(Herometer_icon, heli ? 30 : Hud_positions[1].x + 100, Hud_positions[1].y);
    }
}

// Runs one step of the phase machine per draw: a second fading in, three seconds held, a second
// fading out. A phase ends on the first draw that finds its timer elapsed, so it does not change
// while the HUD is not drawn.
void draw_unlock_notice()
{
    if (!Hud_unlock_notice) return;
    float alpha = 0.0f;
    timestamp& t = Unlock_timers[0];
    switch (Unlock_phase) {
    case 0:
        timestamp_set(t, 1000);
        foley_play(Level_up_sound);
        Unlock_phase = 1;
        break;
    case 1:
        // With 250 ms left the text is at 0.75.
        alpha = 1.0f - timestamp_time_left(t) / 1000.0f;
        if (timestamp_elapsed(t)) timestamp_set(t, 3000), Unlock_phase = 2;
        break;
    case 2:
        alpha = 1.0f;
        if (timestamp_elapsed(t)) timestamp_set(t, 1000), Unlock_phase = 3;
        break;
    case 3:
        alpha = timestamp_time_left(t) / 1000.0f;
        if (timestamp_elapsed(t)) timestamp_set(t, 3000), Unlock_phase = 4;
        break;
    default:
        Hud_unlock_notice = 0;
        Unlock_phase = 0;
        return;
    }
    alpha = alpha < 0.0f ? 0.0f : alpha > 1.0f ? 1.0f : alpha;
    // The computed alpha replaces the 128 stored in Hud_color_unlock, so the held text is fully
    // opaque.
    hud_set_color_alpha(Hud_color_unlock, static_cast<int32_t>(alpha * 255.0f));
    hud_string(GR_CENTRE_X, Hud_positions[47].y - 30, hud_text(13, "New content has been unlocked:"), Hud_font[0]);
}

void draw_reloading_blink(player* p)
{
    entity* e = player_get_entity(p);
    gun* g = e != nullptr ? e->current_gun : nullptr;
    if (g == nullptr || g->gun_get_state(0) != GUN_RELOADING) return;
    // An unset timer counts as elapsed. Each toggle lasts 200 ms, giving a 400 ms cycle; the on or
    // off state carries over from one reload to the next.
    if (!timestamp_valid(Reload_blink) || timestamp_elapsed(Reload_blink)) {
        timestamp_set(Reload_blink, 200);
        Reload_blink_on = !Reload_blink_on;
    }
    if (!Reload_blink_on) return;
    const int32_t font = hud_font(p);
    const char* text = hud_text(12, "Reloading");
    const int32_t w = hud_text_width(text, font), h = hud_text_height(font);
    const int32_t x = gr_clip_width_virtual() / 2 - w / 2, y = gr_clip_height_virtual() - h - 60;
    hud_set_color({8, 8, 8, 16});
    hud_rect(x - 4, y - 4, w + 8, h + 8);
    hud_set_color({255, 128, 64, 255});
    hud_string(x, y, text, font);
}

// In a team game the team mates' names; the scoreboard while its flag is up.
void draw_multiplayer_extras(player* p)
{
    if (multi_is_team_game()) multi_draw_player_markers(p);
    multi_draw_powerup_icons(p);
    if (p->flags & PF_PLAYER_SCOREBOARD) multi_update_scoreboard(p);
}

// Both modes draw the ammo and the weapon strip. Multiplayer then draws its own set and returns,
// so everything below that return is single player only.
void draw_own_view(player* p)
{
    entity* e = player_get_entity(p);
    gun* g = hud_current_gun(p);
    if (hud_display_option(p, 3) && g != nullptr)
        if (fpgun* fp = g->gun_get_fp_part()) fp->gun_render_ammo_hud();
    hud_draw_weapon_strip(p);
    if (Multiplayer_active) {
        grenade_draw_hud(p);
        hud_draw_health(p);
        hud_draw_help_box(p);
        draw_multiplayer_extras(p);
        return;
    }
    // A training level shows the persona box even when the player has switched it off.
    if (hud_display_option(p, 5) || level_is_training(Level_file_name)) hud_draw_persona_box(p);
    if (hud_display_option(p, 4)) hud_draw_sp_health(p);
    hud_draw_help_box(p);
    hud_draw_markers(p);
    if (Level_countdown > 0.0f) hud_draw_mission_timer(Level_countdown);
    draw_herometer(p);
    draw_unlock_notice();
    (void)e;
}

// Order matters twice here: later layers cover earlier ones, and whatever stands above the
// Hud_disabled test survives hud_off. An arena intermission hides every layer.
void draw_layers(player* p)
{
    if (Multiplayer_active && multi_is_arena() && arena_in_intermission()) return;
    if (Multiplayer_active && hud_local_players() > 2) draw_reloading_blink(p);
    if (!Multiplayer_active && (p->flags & PF_PLAYER_OBJECTIVE_NOTICE)) objective_draw_prompt(p);
    if (p->flags & PF_PLAYER_OBJECTIVES_OPEN) objective_update_screen(p);
    if (Hud_disabled || !hud_display_option(p, 2)) return;
    const char* name = nullptr;
    // Viewing through another entity suppresses the whole own view, ammo and health included; only
    // the name line takes its place, and only in English.
    if (!hud_views_other_entity(p, &name)) {
        draw_own_view(p);
    } else if (lang_current() == LANG_ENGLISH && name != nullptr) {
        char line[96];
        std::snprintf(line, sizeof line, "Viewing from %s", name);
        hud_set_color(Hud_color_centre_message);
        hud_string(GR_CENTRE_X, 35, line, hud_font(p));
    }
}

}  // namespace

int32_t hud_font(const player* p)
{
    const int32_t slot = p != nullptr && p->local_index >= 0 && p->local_index < 4 ? p->local_index : 0;
    return Hud_font[slot];
}

bool hud_display_option(const player* p, int32_t k)
{
    // Option k sits three bytes further on, so k = 7 reads options[10]; a null player or an index
    // past the array counts as off.
    const int32_t index = 3 + k;
    return p != nullptr && index >= 0 && index < PLAYER_OPTION_BYTES && p->settings.options[index] != 0;
}

const char* hud_text(int32_t id, const char* fallback)
{
    // The count is checked before the lookup, so a shorter table falls back to the built-in text;
    // an empty entry does too.
    if (lang_string_count() > id) {
        const char* const* slot = lang_xstr(nullptr, id);
        if (slot != nullptr && *slot != nullptr && **slot != '\0') return *slot;
    }
    return fallback;
}

gun* hud_current_gun(const player* p)
{
    entity* e = player_get_entity(p);
    return e != nullptr ? e->current_gun : nullptr;
}

// A used_object that is negative, equal to the player's own entity or not resolvable gives false,
// and name is then left untouched.
bool hud_views_other_entity(const player* p, const char** name)
{
    if (p == nullptr || p->used_object < 0 || p->used_object == p->entity_handle) return false;
    entity* other = entity_from_handle(p->used_object);
    if (other == nullptr) return false;
    if (name != nullptr) *name = other->name;
    return true;
}

int32_t hud_local_players() { return Multiplayer_active ? multi_local_player_count() : 1; }

void hud_set_color(const color& c) { gr_set_color(c.r, c.g, c.b, c.a); }
void hud_set_color_alpha(const color& c, int32_t alpha)
{
    gr_set_color(c.r, c.g, c.b, alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
}
void hud_bitmap(int32_t bm, int32_t x, int32_t y)
{
    if (bm >= 0) gr_bitmap(bm, x, y, GR_MODE_2D_BITMAP, true);
}
void hud_rect(int32_t x, int32_t y, int32_t w, int32_t h) { gr_rect(x, y, w, h, GR_MODE_2D_FLAT, true); }
void hud_string(int32_t x, int32_t y, const char* text, int32_t font)
{
    gr_string(x, y, text, font, GR_MODE_2D_BITMAP, true);
}
void hud_string_right(int32_t x, int32_t y, const char* text, int32_t font)
{
    hud_string(x - hud_text_width(text, font), y, text, font);
}
int32_t hud_text_width(const char* text, int32_t font)
{
    int32_t w = 0, h = 0;
    gr_get_string_size(&w, &h, text, -1, font);
    return w;
}
int32_t hud_text_height(int32_t font)
{
    int32_t w = 0, h = 0;
    // Measured on a fixed letter, so the line height does not depend on the text drawn.
    gr_get_string_size(&w, &h, "X", -1, font);
    return h;
}

// Each row is an index, x and y. Rows may come in any order, a repeated index takes the last
// values, and a bad index ends the reading while keeping the rows already stored.
void hud_load_positions()
{
    parse_state p;
    parse_init(&p);
    parse_open_required(&p, "hud.tbl");
    parse_skip_to_string(&p, "#PS2 NTSC");
    parse_required_string(&p, "#PS2 NTSC");
    while (parse_skip_blanks(&p) != '\0' && !parse_optional_string(&p, "#End")) {
        const int32_t index = parse_int(&p);
        const int32_t x = parse_int(&p);
        const int32_t y = parse_int(&p);
        // A negative index would land outside the table as surely as one above 58.
        if (index < 0 || index >= HUD_POSITIONS) break;
        Hud_positions[index] = {x, y};
    }
    parse_close(&p);
    parse_destroy(&p);
}

void hud_init()
{
    Virtual_w = gr_virtual_width();
    Virtual_h = gr_virtual_height();
    // Cleared first so that a slot hud.tbl does not mention ends up at 0, 0.
    std::memset(Hud_positions, 0, sizeof Hud_positions);
    hud_load_positions();
    for (int32_t& f : Hud_font) f = gr_load_font("hudPC.kf", -1);
    hud_load_hints();
    hud_load_personas();
    hud_ammo_load_bitmaps();
    hud_health_load_bitmaps();
    Level_up_sound = foley_find("Level up");
    // A timer due at once and a blink that is off make the first reload notice toggle to visible
    // on its first draw.
    timestamp_set(Reload_blink, 0);
    Reload_blink_on = false;
    Herometer_icon = bm_load("herometer_icon.tga");
}

// Hud_unlock_notice is kept, so a notice cut short by the level change starts over from phase 0
// with its sound.
void hud_level_reset()
{
    hud_messages_level_reset();
    hud_persona_level_reset();
    for (int i = 0; i < MAX_LOCAL_PLAYERS; ++i)
        if (player* p = Local_players[i]) {
            hud_ammo_level_reset(p);
            for (float& v : p->hit_indicator_times) v = 0.0f;
        }
    Marker_count = 0;
    Unlock_phase = 0;
    for (timestamp& t : Unlock_timers) timestamp_invalidate(t);
}

void hud_update(player* p)
{
    if (p == nullptr) return;
    hud_message_step(p);
    hud_persona_step();
    hud_damage_indicator_step(p);
}

void hud_render(player* p)
{
    if (p == nullptr || player_has_no_entity(p) || player_is_dead(p)) return;
    if (Render_view_player != nullptr && player_has_no_entity(Render_view_player)) return;
    if (gameplay_is_paused()) return;
    if ((p->flags & PF_PLAYER_ON_TURRET) && p->vehicle_use.turret_kind == 0) return;
    // A cutscene replaces every layer with the centre message, which is drawn nowhere else.
    if (cutscene_is_playing()) {
        draw_centre_message(Gr_font_interface);
        return;
    }
    int32_t mode = -1;
    // Remembered so that the pop after drawing matches a push; popping without one would unbalance
    // the vision mode stack.
    const bool pushed = gameplay_choose_render_mode(0, 0, &mode) && mode >= 0;
    if (pushed) gr_vision_mode_push(mode);
    draw_layers(p);
    if (pushed) gr_vision_mode_pop();
}

void hud_set_center_message(const char* text, int32_t x, int32_t y, int32_t ms)
{
    // Copied through "%s", so percent signs in the text stay literal; null becomes an empty string
    // and anything past 191 characters is cut. A new message replaces the old one at once.
    std::snprintf(Centre.text, sizeof Centre.text, "%s", text != nullptr ? text : "");
    Centre.x = x;
    Centre.y = y;
    timestamp_set(Centre.timer, ms);
}

void hud_format_mission_timer(float seconds, char* out, int32_t size)
{
    if (seconds < 0.0f) seconds = 0.0f;
    const int32_t whole = static_cast<int32_t>(seconds);
    const int32_t minutes = whole / 60;
    const float rest = seconds - static_cast<float>(minutes * 60);
    const char* format = minutes > 9 ? (rest < 10.0f ? "%2d:0%3.1f" : "%2d:%4.1f")
                                     : (rest < 10.0f ? "0%d:0%3.1f" : "0%d:%4.1f");
    std::snprintf(out, static_cast<size_t>(size), format, minutes, rest);
}

void hud_draw_mission_timer(float seconds)
{
    char text[32];
    hud_format_mission_timer(seconds, text, sizeof text);
    gr_set_color(153, 153, 153, 255);
    hud_string(Hud_positions[23].x, Hud_positions[23].y, text, Hud_font[0]);
}

void hud_restart_marker(int32_t object_handle, int32_t ms)
{
    for (int32_t i = 0; i < Marker_count; ++i)
        if (Markers[i].object == object_handle) timestamp_set(Markers[i].flash, ms);
}

void hud_remove_marker(int32_t object_handle)
{
    for (int32_t i = 0; i < Marker_count; ++i)
        if (Markers[i].object == object_handle) {
            // Closes the gap so the live markers stay packed at the front: removing the first of
            // three moves two entries down. Only the first match goes.
            std::memmove(&Markers[i], &Markers[i + 1], sizeof Markers[0] * static_cast<size_t>(Marker_count - i - 1));
            --Marker_count;
            return;
        }
}

// Nothing adds markers, so there is never one to draw.
void hud_draw_markers(player*)
{
    for (int32_t i = 0; i < Marker_count; ++i) (void)Markers[i];
}

int32_t hud_marker_count() { return Marker_count; }
