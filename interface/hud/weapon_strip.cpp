// The weapon-selection strip: the weapons the player's body carries, in the player's weapon
// order, scrolled by next and previous, confirmed by fire, closed by secondary fire or three
// quiet seconds. The strip keeps weapon types and finds the body's gun at each use, so a gun
// freed while it is open is never read.
#include <algorithm>

#include "entities/combat.h"
#include "entities/entity.h"
#include "gameplay/foley.h"
#include "graphics/bitmap.h"
#include "graphics/gr_screen.h"
#include "interface/hud.h"
#include "interface/hud/hud_local.h"
#include "player_weapons/controls.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/player.h"
#include "player_weapons/player_controls.h"
#include "player_weapons/player_settings.h"
#include "multiplayer/multi.h"
#include "core/timer.h"

namespace {

constexpr int32_t MAX_ENTRIES = 20;
constexpr int32_t DISPLAY_MS = 3000;
constexpr int32_t FIRE_BLOCK_MS = 400;
// The input source for which a scroll changes the entry at once instead of starting a slide.
constexpr int32_t WHEEL_SOURCE = 102;
constexpr int32_t ACTION_FIRE = 0, ACTION_ALT_FIRE = 1, ACTION_NEXT = 7, ACTION_PREV = 8;

// The first count entries of types are valid, and current indexes them. The offset is how far the
// row is drawn from rest, and target is where it is heading: 0, or one spacing to either side. The
// row is at rest when the two are equal.
struct strip {
    int32_t types[MAX_ENTRIES];
    int32_t count;
    int32_t current;
    float offset, target;
    bool confirm;
    timestamp display;
};
// One strip for each local player, by local index.
strip Strips[4];

enum { SND_ON, SND_OFF, SND_SELECT, SND_SCROLL };
int32_t Sounds[4] = {-1, -1, -1, -1};
int32_t Border = -1, Split_border = -1;

// Distance between slots, position of slot 0, and slide speed in units per second. Both layouts
// take a sixth of a second per slot: 40 / 240 and 82 / 492.
struct layout {
    float spacing, first, speed;
};
bool split() { return Multiplayer_active && multi_local_player_count() > 1; }
layout layout_now() { return split() ? layout{82.0f, -81.0f, 492.0f} : layout{40.0f, -40.0f, 240.0f}; }

strip* strip_of(const player* p)
{
    // Null for no player or for a local index outside 0 to 3, so every caller has to test the
    // result.
    if (p == nullptr) return nullptr;
    const int32_t i = player_get_local_index(p);
    return i >= 0 && i < 4 ? &Strips[i] : nullptr;
}
void load_borders()
{
    // A negative handle means not loaded yet, so repeated calls load a border again only if it
    // failed before.
    if (Border < 0) Border = bm_load("ws_border.tga");
    if (Split_border < 0) Split_border = bm_load("mws_border.tga");
}
void step_current(strip* s, int32_t by)
{
    // The second modulo brings negative remainders back into range: with five weapons, stepping -1
    // from 0 gives (-1 + 5) % 5 = 4. An empty strip is skipped, as it would divide by zero.
    if (s->count > 0) s->current = ((s->current + by) % s->count + s->count) % s->count;
}
void close(player* p)
{
    // Closing is selecting no gun. The strip's own fields keep their values until the next build.
    player_select_gun(p, nullptr);
}
gun* current_gun_of(player* p, const strip* s)
{
    entity* e = player_get_entity(p);
    // Looks the gun up afresh, so the result is null once the body no longer carries that type.
    return e != nullptr && s->count > 0 ? entity_find_weapon(e, s->types[s->current]) : nullptr;
}
bool action_down(player* p, int action, int* source)
{
    bool went = false;
    *source = -1;
    return control_is_down(player_get_controls(p), action, &went, source);
}

}  // namespace

void hud_init_weapon_strip()
{
    Sounds[SND_ON] = foley_find("HUD Weapon Display On");
    Sounds[SND_OFF] = foley_find("HUD Weapon Display Off");
    Sounds[SND_SELECT] = foley_find("HUD Weapon Display Select");
    Sounds[SND_SCROLL] = foley_find("HUD Weapon Display Scroll");
    load_borders();
}

void hud_build_weapon_strip(player* p, bool keep_previous)
{
    strip* s = strip_of(p);
    entity* e = player_get_entity(p);
    if (s == nullptr || e == nullptr) return;
    // Read before count and current are reset, since both are needed to find the old choice.
    const int32_t previous = s->count > 0 ? s->types[s->current] : -1;
    s->count = 0;
    s->current = 0;
    for (int32_t type : p->settings.weapon_order) {
        // Order entries that are negative or not carried are skipped, so the strip has no gaps and
        // its indices differ from those of weapon_order.
        if (s->count >= MAX_ENTRIES || type < 0 || entity_find_weapon(e, type) == nullptr) continue;
        const bool current = (keep_previous && type == previous) ||
                             (e->current_gun != nullptr && e->current_gun->weapon_type == type);
        // The last match in weapon order wins. If the previous choice lands in slot 1 and the gun
        // in hand in slot 3, the strip opens on slot 3.
        if (current) s->current = s->count;
        s->types[s->count++] = type;
    }
    // A body with no listed weapon gets no strip, which also keeps an empty one from being
    // indexed.
    if (s->count == 0) {
        close(p);
        return;
    }
    s->offset = s->target = 0.0f;
    s->confirm = false;
    timestamp_set(s->display, DISPLAY_MS);
    load_borders();
    foley_play(Sounds[SND_ON]);
}

void hud_weapon_strip_input(player* p)
{
    strip* s = strip_of(p);
    // Once a choice is confirmed, input is ignored until hud_cycle_weapon_strip has acted on it.
    if (s == nullptr || s->confirm) return;
    const float slide = layout_now().spacing;
    int source = -1;
    bool input = false;
    if (action_down(p, ACTION_PREV, &source)) {
        input = true;
        // Pressing the other way during a slide only calls it back: the row returns to 0 and the
        // entry does not change.
        if (s->target < 0.0f) {
            s->target = 0.0f;
        } else {
            // A target of 0 means no slide has begun, so holding the button does not repeat the
            // sound.
            if (s->target == 0.0f && s->count > 1) foley_play(Sounds[SND_SCROLL]);
            if (source == WHEEL_SOURCE) step_current(s, 1);
            else if (s->count > 1) s->target = slide;
        }
    }
    if (action_down(p, ACTION_NEXT, &source)) {
        input = true;
        if (s->target > 0.0f) {
            s->target = 0.0f;
            foley_play(Sounds[SND_SCROLL]);
        } else {
            if (s->target == 0.0f && s->count > 1) foley_play(Sounds[SND_SCROLL]);
            if (source == WHEEL_SOURCE) step_current(s, -1);
            else if (s->count > 1) s->target = -slide;
        }
    }
    if (action_down(p, ACTION_FIRE, &source)) {
        input = true;
        // Only a mark. The gun is selected once the row is at rest, so fire pressed in mid-slide
        // picks the weapon that is sliding in.
        s->confirm = true;
    }
    if (action_down(p, ACTION_ALT_FIRE, &source)) {
        s->confirm = false;
        close(p);
        // Holds the gun back for 400 ms after the press that closed the strip.
        timestamp_set(p->refire_time, FIRE_BLOCK_MS);
        foley_play(Sounds[SND_OFF]);
        return;
    }
    // Any press starts the three seconds again.
    if (input) timestamp_set(s->display, DISPLAY_MS);
}

// Runs in a fixed order: move the slide, read input, then close or confirm. While paused the first
// two are skipped, so the row stands still.
void hud_cycle_weapon_strip(player* p, bool paused)
{
    strip* s = strip_of(p);
    entity* e = player_get_entity(p);
    if (s == nullptr) return;
    if (e == nullptr || entity_is_dead(e)) {
        close(p);
        return;
    }
    // In multiplayer, powerup 3 switches the slide to unscaled frame time.
    const bool real = Multiplayer_active && entity_powerup_active(e, 3);
    // At a sixtieth of a second per frame the single-view step is 4 units, so a slide of 40 takes
    // ten frames.
    const float step = (real ? Frametime_unscaled : Frametime) * layout_now().speed;
    if (!paused) {
        if (s->count > 1) {
            if (s->target < s->offset) {
                s->offset -= step;
                if (s->offset <= s->target) {
                    // A target of 0 is a slide called back, which must not change the entry. For a
                    // finished slide the step and the return to 0 belong together: the neighbour
                    // was drawn at the centre by the offset and is now there by its index, so the
                    // picture does not jump.
                    if (s->target < 0.0f) step_current(s, 1);
                    s->offset = s->target = 0.0f;
                }
            } else if (s->target > s->offset) {
                s->offset += step;
                if (s->offset >= s->target) {
                    if (s->target > 0.0f) step_current(s, -1);
                    s->offset = s->target = 0.0f;
                }
            }
        } else {
            s->offset = s->target = 0.0f;
        }
        hud_weapon_strip_input(p);
        // Secondary fire may have closed the strip inside the call above, so nothing further may
        // act on it.
        if (!p->weapon_strip_open) return;
    }
    const bool at_rest = s->offset == s->target;
    // A slide under way is allowed to finish before the strip times out.
    if (timestamp_elapsed(s->display) && at_rest) {
        close(p);
        foley_play(Sounds[SND_OFF]);
        return;
    }
    if (s->confirm && at_rest) {
        s->confirm = false;
        gun* g = current_gun_of(p, s);
        if (g == nullptr) {
            close(p);  // the chosen weapon is gone
            return;
        }
        // The refire delay and the sound belong to a successful selection only.
        if (player_select_gun(p, g)) {
            timestamp_set(p->refire_time, FIRE_BLOCK_MS);
            foley_play(Sounds[SND_SELECT]);
        }
    }
}

void hud_draw_weapon_strip(player* p)
{
    strip* s = strip_of(p);
    entity* e = player_get_entity(p);
    if (s == nullptr || e == nullptr || !p->weapon_strip_open || s->count == 0) return;
    // Saved because the clip is narrowed below and must be put back for whatever is drawn next.
    int32_t cx, cy, cw, ch;
    gr_get_clip(&cx, &cy, &cw, &ch);
    const color full = Hud_tint;
    // A quarter of the brightness with the same alpha marks a weapon without ammunition.
    const color dim = color_construct(full.r / 4, full.g / 4, full.b / 4, full.a);
    const layout l = layout_now();
    const bool split_view = split();
    int32_t origin_x, icon_y;
    if (split_view) {
        hud_set_color(full);
        hud_bitmap(Split_border, 0, p->view_h - 37);
        origin_x = p->view_x + p->view_w / 2 - 123;
        gr_set_clip(origin_x, 0, 247, p->view_h, true);
        // Positions now count from the left edge of the clip window, which already holds the
        // offset to the middle of the view.
        origin_x = 0;
        icon_y = p->view_h - 35;
    } else {
        const int32_t width = gr_clip_width_virtual();
        hud_set_color(full);
        hud_bitmap(Border, width / 2 - 100, 4);
        gr_set_clip(0, 0, width, 120, true);
        origin_x = width / 2 - 60;  // slot 2 sits at the centre
        icon_y = 8;
    }
    // Five slots with the current weapon in slot 2; the outer ones fill the edges during a slide.
    for (int32_t k = 0; k < 5; ++k) {
        if (s->count == 1 && k != 2) continue;
        // Wraps round the list: with three weapons and current 0, slot 0 shows (-2 + 3) % 3 =
        // entry 1. Short lists therefore repeat a weapon in several slots.
        const int32_t index = ((s->current + k - 2) % s->count + s->count) % s->count;
        gun* g = entity_find_weapon(e, s->types[index]);
        fpgun* fp = g != nullptr ? g->gun_get_fp_part() : nullptr;
        // A gun that has gone since the build leaves its slot blank.
        if (fp == nullptr) continue;
        const int32_t ammo = g->gun_get_ammo_type();
        // Reserve ammunition on the body or rounds in the gun are enough. The range test guards
        // the array index for guns whose ammo type lies outside it.
        const bool stocked = (ammo >= 0 && ammo < ENTITY_MAX_AMMO_TYPES && e->ammo[ammo] > 0) || g->gun_get_total_ammo() > 0;
        hud_set_color(stocked ? full : dim);
        const int32_t bm = split_view ? fp->gun_get_alt_select_bitmap() : fp->gun_get_select_bitmap();
        if (bm >= 0) hud_bitmap(bm, origin_x + static_cast<int32_t>(l.first + l.spacing * k + s->offset), icon_y);
    }
    gr_set_clip(cx, cy, cw, ch, false);
}

hud_weapon_strip_view hud_weapon_strip_state(const player* p)
{
    const strip* s = strip_of(p);
    if (s == nullptr) return {0, 0, 0.0f, 0.0f, nullptr};
    // The types pointer leads into the strip itself, so its contents change with the next build.
    return {s->count, s->current, s->offset, s->target, s->types};
}
