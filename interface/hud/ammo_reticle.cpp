// The ammo counter of the current weapon (drawn from the guns' ammo-display operation) and the
// reticle at the centre of each local view.
#include "interface/hud/hud_local.h"

#include <cstdio>

#include "entities/entity.h"
#include "gameplay/cutscene.h"
#include "gameplay/gameplay.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "multiplayer/multi.h"
#include "player_weapons/autoaim.h"
#include "player_weapons/camera.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/grenade.h"
#include "player_weapons/weapon_core.h"

namespace {

// Draws the single-player ammo box or the multiplayer ammo numbers for the gun an entity holds,
// and picks and centres the reticle. hud_ammo_load_bitmaps fills the shared bitmap handles and
// Right_edge, which the drawing then reads. What must last between frames is in the player's
// hud_ammo: the box state, height and timer, and one clip roll per row, set to their starting
// values by hud_ammo_level_reset. Drawing also advances these animations: hud_draw_ammo first
// steps the box, then lays out its rows from the new height. The reticle shares none of this and
// is chosen afresh at each draw.
constexpr int32_t TRANSITION_MS = 550;
constexpr int32_t ROLL_MS = 200;
constexpr int32_t ROW_Y[2] = {29, 54};
constexpr int32_t ROW_H = 24;

// Indexed by ammo type, so the order of the file names in hud_ammo_load_bitmaps has to follow the
// AT_ values. -1 means no icon, and draw_rounds then leaves the column empty.
int32_t Round_icons[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
int32_t Bg_single = -1, Bg_dual = -1, Bg_mixed = -1, Piece_ul = -1, Piece_ll = -1, Bg_grenade = -1;
int32_t Reticle_friend = -1, Reticle_multi = -1, Reticle_multi_enemy = -1;
int32_t Right_edge = 498;

// The order of the arguments matters: step_box calls it both ways round to tell one gun becoming
// two from two becoming one.
bool is_dual_pair(int32_t single, int32_t dual)
{
    return (single == WT_GLOCK && dual == WT_GLOCK_DUAL) || (single == WT_MP && dual == WT_MP_DUAL) ||
           (single == WT_NANO_MP && dual == WT_NANO_MP_DUAL);
}

// Resting height of the box for a weapon type: 80 has room for two rows, 54 for one. step_box uses
// it as the start or end of a transition.
float weapon_height(int32_t type)
{
    switch (type) {
    case 2: case 3: case 4: case 14: case 16: return 80.0f;
    default: return 54.0f;
    }
}

// In virtual units relative to Right_edge. In each entry of column_of offset and width add up to
// -4, so a column ends 4 units left of Right_edge whatever its icon width; small rounds run from
// -25 to -4.
struct column {
    int32_t offset, width;
};
column column_of(int32_t type)
{
    switch (type) {
    case AT_SMALL_ROUNDS: return {-25, 21};
    case AT_LARGE_ROUNDS: return {-53, 49};
    case AT_SHELLS: case AT_PHOSPHOR_SHELLS: return {-45, 41};
    case AT_SLUGS: case AT_GRENADES: return {-54, 50};
    case AT_ROCKETS: return {-59, 55};
    default: return {-42, 38};
    }
}

float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// The fraction of a 550 ms transition run; the timer starts on first use.
float transition_fraction(player_hud_ammo& a)
{
    // An invalid timer means no run has begun. With 275 ms left the result is 0.5; the clamp holds
    // it at 1 once the time is over.
    if (!timestamp_valid(a.timer)) timestamp_set(a.timer, TRANSITION_MS);
    return clamp01(1.0f - static_cast<float>(timestamp_time_left(a.timer)) / TRANSITION_MS);
}

// Sets box_height for this frame. State 1 shrinks the box to 28, state 2 holds the height, state 3
// grows it to the new weapon's height, and the default state rests. State 1 neither ends itself
// nor clears its timer, so whoever enters state 3 must reset or invalidate the timer, or the
// growth is over at once.
void step_box(player_hud_ammo& a, bool two_rows)
{
    switch (a.box_state) {
    case 1:
    case 3: {
        const float t = transition_fraction(a);
        // Between a gun and its dual form the box goes straight between 80 and 54 without folding
        // to 28: halfway it is 67 in both directions. This test comes before the state test, so it
        // holds in states 1 and 3.
        if (is_dual_pair(a.to_type, a.from_type)) {
            a.box_height = 80.0f - 26.0f * t;
        } else if (is_dual_pair(a.from_type, a.to_type)) {
            a.box_height = 54.0f + 26.0f * t;
        } else if (a.box_state == 1) {
            const float from = weapon_height(a.from_type);
            a.box_height = from + (28.0f - from) * t;
        } else {
            a.box_height = 28.0f + (weapon_height(a.to_type) - 28.0f) * t;
        }
        // Invalidating the timer lets the next transition start a full run in transition_fraction.
        if (a.box_state == 3 && timestamp_elapsed(a.timer)) {
            a.box_state = 0;
            timestamp_invalidate(a.timer);
        }
        break;
    }
    case 2: break;
    default: a.box_height = two_rows ? 79.0f : 54.0f; break;
    }
}

// Only green varies, from 96 for an empty clip to 255 for a full one: 15 of 30 rounds give 175. A
// clip size of 0 or less counts as empty, which also avoids the division.
color clip_color(int32_t rounds, int32_t clip_size)
{
    const float f = clip_size > 0 ? clamp01(static_cast<float>(rounds) / static_cast<float>(clip_size)) : 0.0f;
    return {255, static_cast<uint8_t>(96.0f + 159.0f * f), 96, 220};
}

// The rounds column of a row: icons down the column, leaning, sliding while the clip changes.
void draw_rounds(player_hud_clip_roll& roll, int32_t type, int32_t rounds, int32_t x, int32_t row_top,
                 int32_t row_bottom)
{
    // A changed count starts a roll from the count last shown. The -1 left by the level reset
    // makes old and new equal, so the first clip seen appears without a roll. A change during a
    // roll restarts it from the previous target.
    if (roll.new_count != rounds) {
        roll.old_count = roll.new_count >= 0 ? roll.new_count : rounds;
        roll.new_count = rounds;
        if (roll.old_count != rounds) timestamp_set(roll.timer, ROLL_MS);
    }
    if (timestamp_valid(roll.timer) && timestamp_elapsed(roll.timer)) timestamp_invalidate(roll.timer);
    const int32_t icon = type >= 0 && type < 8 ? Round_icons[type] : -1;
    if (icon < 0) return;
    int32_t w = 4, h = 4;
    bm_get_size(icon, &w, &h);
    const int32_t step = h + 1;
    int32_t shown = rounds, slide = 0;
    // While rounds leave, the larger old count is drawn so that the spent icons are still there to
    // slide. With a step of 5, going from 5 to 4 moves slide from 0 to 5, and icons above the row
    // are skipped. Going from 3 to 5 starts slide at -10 and brings it to 0, so the column rises
    // into place.
    if (timestamp_valid(roll.timer)) {
        const int32_t left = timestamp_time_left(roll.timer);
        shown = roll.old_count > rounds ? roll.old_count : rounds;
        // Spent rounds slide out at the top; added rounds slide in.
        slide = (roll.old_count - rounds) * step * (ROLL_MS - left) / ROLL_MS;
        if (roll.old_count < rounds) slide = (roll.old_count - rounds) * step * left / ROLL_MS;
    }
    // Both ratios, 2/8 and 3/12, shift an icon right by one unit for four units down: 20 down
    // gives 5 across. Grenades stand straight.
    const int32_t lean_num = type == AT_GRENADES ? 0 : type <= AT_LARGE_ROUNDS ? 2 : 3;
    const int32_t lean_den = type <= AT_LARGE_ROUNDS ? 8 : 12;
    for (int32_t i = 0; i < shown; ++i) {
        const int32_t y = row_top + i * step - slide;
        if (y + h > row_bottom) break;  // only the icons that fit the row
        if (y < row_top) continue;
        const int32_t dy = y - row_top;
        hud_bitmap(icon, x + dy * lean_num / lean_den, y);
    }
}

// Relies on hud_draw_ammo for a type within the ammo array. The numbers are right-aligned at two
// fixed offsets from the right edge of the view: clips at +62, reserves at +106.
void draw_multiplayer(player* p, entity* e, int32_t type, int32_t clip, int32_t second_clip, int32_t second_type)
{
    const int32_t font = hud_font(p);
    const int32_t edge = gr_clip_width_virtual();
    const int32_t px = Hud_positions[58].x, py = Hud_positions[58].y, th = hud_text_height(font);
    char a[16], b[16], r[16], r2[16];
    std::snprintf(a, sizeof a, "%d", clip);
    std::snprintf(b, sizeof b, "%d", second_clip);
    std::snprintf(r, sizeof r, "%d", e->ammo[type]);
    // A negative second clip is how the gun says it has no second row; a second clip of 0 is still
    // drawn.
    const bool two = second_clip >= 0;
    hud_set_color(Hud_tint);
    hud_string_right(edge - px + 62, py - 1, a, font);
    if (two) hud_string_right(edge - px + 62, py + th, b, font);
    // Two ammo types get a reserve line each, level with their clips. When both clips feed from
    // one type there is a single reserve, set half a line down so that it sits between them.
    if (two && second_type >= 0 && second_type != type && second_type < ENTITY_MAX_AMMO_TYPES) {
        std::snprintf(r2, sizeof r2, "%d", e->ammo[second_type]);
        hud_string_right(edge - px + 106, py - 1, r, font);
        hud_string_right(edge - px + 106, py + th, r2, font);
    } else {
        hud_string_right(edge - px + 106, two ? py + th / 2 : py - 1, r, font);
    }
    int32_t wa = hud_text_width(a, font), wb = two ? hud_text_width(b, font) : 0;
    const int32_t wider = wa > wb ? wa : wb;
    const int32_t team = Multiplayer_active ? player_get_team(p) : -1;
    if (team == 0) hud_set_color({64, 96, 255, 255});
    else if (team == 1) hud_set_color({255, 64, 64, 255});
    else gr_set_color(255, 255, 255, 255);
    hud_rect((44 - wider) / 2 + edge - px + 62, py - 1, 1, two ? th * 2 : th);
}

}  // namespace

void hud_ammo_load_bitmaps()
{
    const char* icons[8] = {"bullet_small.tga", "bullet_med.tga",  "bullet_large.tga",  "bullet_shell.tga",
                            "bullet_slug.tga",  "bullet_gren.tga", "bullet_rocket.tga", "bullet_shell_i.tga"};
    for (int i = 0; i < 8; ++i) Round_icons[i] = bm_load(icons[i]);
    Bg_single = bm_load("ammo_single.tga");
    Bg_dual = bm_load("ammo_dual.tga");
    Bg_mixed = bm_load("ammo_mixed.tga");
    Piece_ul = bm_load("ammo_ul.tga");
    Piece_ll = bm_load("ammo_ll.tga");
    Bg_grenade = bm_load("ammo_gren.tga");
    Reticle_friend = bm_load("reticle_friend.tga");
    Reticle_multi = bm_load("reticle_multi.tga");
    Reticle_multi_enemy = bm_load("reticle_multi_e.tga");
    int32_t w = 0, h = 0;
    bm_get_size(Bg_dual, &w, &h);
    // Backgrounds are drawn with their left side at Right_edge, so the dual one ends at 498: a
    // width of 64 would put Right_edge at 434. The rows are laid out leftwards from there.
    Right_edge = 498 - w;
}

void hud_ammo_level_reset(player* p)
{
    if (p == nullptr) return;
    p->hud_ammo = {};
    p->hud_ammo.box_height = 54.0f;
    // Zero would be taken as a real count and make the first clip of the level roll in from empty.
    for (player_hud_clip_roll& r : p->hud_ammo.rolls) r.new_count = -1;
}

void hud_draw_ammo(entity* e, int32_t type, int32_t clip_size, int32_t clip, int32_t second_clip,
                   int32_t second_size, int32_t second_type)
{
    if (e == nullptr || e->owner == nullptr || type < 0 || type >= ENTITY_MAX_AMMO_TYPES) return;
    player* p = e->owner;
    // A gun may leave the second size or type negative, meaning the same as the first. The type
    // fallback also keeps the later index into the ammo array in range.
    if (second_size < 0) second_size = clip_size;
    if (second_type < 0 || second_type >= ENTITY_MAX_AMMO_TYPES) second_type = type;
    if (Multiplayer_active) {
        draw_multiplayer(p, e, type, clip, second_clip, second_type);
        return;
    }
    player_hud_ammo& a = p->hud_ammo;
    const bool two = second_clip >= 0;
    // Comes after the multiplayer return, so the box animation runs only in single player, and
    // before the height is read, so this frame is drawn at the new height.
    step_box(a, two);
    const int32_t height = static_cast<int32_t>(a.box_height);
    // 0 at one-row height and 1 at 80. At the resting two-row height of 79 it is about 0.96, and
    // the truncations below still put the second row at its full 54.
    const float two_fraction = clamp01((a.box_height - 54.0f) / 26.0f);
    int32_t cx, cy, cw, ch;
    gr_get_clip(&cx, &cy, &cw, &ch);
    if (a.box_state == 2) gr_set_clip(0, 0, gr_virtual_width(), height, true);

    const int32_t R = Right_edge;
    const int32_t types[2] = {type, second_type};
    const int32_t counts[2] = {clip, second_clip};
    const int32_t sizes[2] = {clip_size, second_size};
    const int32_t rows = two ? 2 : 1;
    int32_t L[2] = {0, 0};
    // Left end of each row: 28 units before its rounds column, which leaves space for the clip
    // number, right-aligned 3 units short of the icons. The second row is set 4 units right.
    for (int32_t i = 0; i < rows; ++i) L[i] = R + column_of(types[i]).offset + (i == 1 ? 4 : 0) - 28;
    // The second row slides with the box.
    const int32_t row_y[2] = {ROW_Y[0], ROW_Y[1] - static_cast<int32_t>((1.0f - two_fraction) * 25.0f)};

    // Order is depth here: dark backings first, then the corner pieces and rules, the numbers and
    // rounds, and last the background art at Right_edge.
    gr_set_color(0, 0, 0, 170);
    hud_rect(L[0], row_y[0], R - L[0], ROW_H);
    if (two) hud_rect(L[0] + 6, row_y[1], R - L[0] - 6, ROW_H);
    hud_set_color(Hud_tint);
    hud_bitmap(Piece_ul, L[0] - 16, 28);
    gr_set_color(200, 200, 200, 255);
    hud_rect(L[0] - 8, 28, R - (L[0] - 8), 1);
    hud_rect(L[0] - 8, 53, R + 4 - (L[0] - 8), 2);
    if (two) {
        hud_set_color(Hud_tint);
        hud_bitmap(Piece_ll, L[0] - 10, row_y[1]);
        gr_set_color(200, 200, 200, 255);
        hud_rect(L[0], row_y[1] + 24, R + 74 - L[0], 2);
    }

    char text[16];
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t n = counts[i] < 0 ? 0 : counts[i];
        hud_set_color(clip_color(n, sizes[i]));
        std::snprintf(text, sizeof text, "%d", n);
        hud_string_right(L[i] + 25, i == 0 ? 32 : row_y[1] + 2, text, Gr_font_small);
        hud_set_color(Hud_tint);
        draw_rounds(a.rolls[i], types[i], n, R + column_of(types[i]).offset + (i == 1 ? 4 : 0), row_y[i],
                    row_y[i] + ROW_H);
    }
    hud_set_color_alpha(Hud_tint, 220);
    std::snprintf(text, sizeof text, "%d", e->ammo[type]);
    // One row puts the reserve at 32. Two rows sharing a type put a single number at 44, midway
    // between the 32 and 56 used for two separate reserves.
    if (!two) hud_string_right(476, 32, text, Hud_font[0]);
    else if (second_type == type) hud_string_right(480, 44, text, Hud_font[0]);
    else {
        hud_string_right(476, 32, text, Hud_font[0]);
        std::snprintf(text, sizeof text, "%d", e->ammo[second_type]);
        hud_string_right(484, 56, text, Hud_font[0]);
    }

    int32_t grenades = 0, grenade_icon = -1;
    grenade_get_choice(p, &grenades, &grenade_icon);
    // A negative icon means there is no grenade to show. The panel hangs one unit below the box
    // and follows it: at height 54 it is at 427, 55, and at 80 it is at 432, 81.
    if (grenade_icon >= 0) {
        const int32_t gx = 427 + static_cast<int32_t>(5.0f * two_fraction), gy = height + 1;
        hud_set_color(Hud_tint);
        hud_bitmap(Bg_grenade, gx, gy);
        hud_bitmap(grenade_icon, gx + 35, gy);
        gr_set_color(128, 128, 128, 255);
        std::snprintf(text, sizeof text, "%d", grenades);
        hud_string_right(gx + 33, height + 2, text, Hud_font[0]);
    }

    // The special backgrounds are for these ammo pairings only; another two-row gun gets the
    // single one.
    const bool dual_bg = two && types[0] == types[1] && (type == AT_SMALL_ROUNDS || type == AT_MEDIUM_ROUNDS);
    const bool mixed_bg = two && ((type == AT_MEDIUM_ROUNDS && second_type == AT_GRENADES) ||
                                  (type == AT_SHELLS && second_type == AT_PHOSPHOR_SHELLS));
    hud_set_color(Hud_tint);
    hud_bitmap(dual_bg ? Bg_dual : mixed_bg ? Bg_mixed : Bg_single, R, 28);
    // The clip was narrowed for state 2 alone, and left so it would cut off what is drawn next.
    if (a.box_state == 2) gr_set_clip(cx, cy, cw, ch, false);
}

// Which reticle bitmap the player's view shows (-1 none); the refusals come first.
int32_t hud_reticle_bitmap(player* p)
{
    if (Hud_disabled || !hud_display_option(p, 2) || !hud_display_option(p, 6)) return -1;
    entity* e = player_get_entity(p);
    if (e == nullptr || player_is_dead(p) || cutscene_is_playing() || gameplay_is_paused()) return -1;
    if ((p->flags & PF_PLAYER_ON_TURRET) && p->vehicle_use.turret_kind == 0) return -1;
    if (p->flags & PF_PLAYER_OBJECTIVES_OPEN) return -1;
    if (hud_views_other_entity(p, nullptr)) return -1;
    if (p->camera != nullptr && camera_get_mode(p->camera) != CAMERA_FIRST_PERSON) return -1;
    gun* g = e->current_gun;
    if (g == nullptr || entity_weapon_holstered(e)) return -1;
    fpgun* fp = g->gun_get_fp_part();
    const int32_t own = fp != nullptr ? fp->gun_get_reticle_bitmap() : -1;
    const bool enemy = autoaim_has_enemy_lock(p);
    // With more than two local views the common multiplayer bitmaps replace the gun's own, but a
    // gun without a reticle still shows none. This branch returns before the friend test, so a
    // friend looks like no target there.
    if (hud_local_players() > 2) return own < 0 ? -1 : enemy ? Reticle_multi_enemy : Reticle_multi;
    // An enemy lock wins over a friendly target, and the gun's own reticle is left for neither.
    if (enemy) return fp != nullptr ? fp->gun_get_enemy_reticle_bitmap() : -1;
    if (autoaim_target_is_friend(p)) return Reticle_friend;
    return own;
}

void hud_draw_reticle(player* p)
{
    if (p == nullptr) return;
    const int32_t bm = hud_reticle_bitmap(p);
    if (bm < 0) return;
    int32_t w = 0, h = 0;
    bm_get_size(bm, &w, &h);
    int32_t sw = w, sh = h;
    // Only the drawn size is scaled, to match the real-pixel clip size used for centring; the
    // source rectangle keeps the bitmap's own size. A 32-unit reticle scaled to 64 in a view 1024
    // wide starts at 480.
    gr_scale_coords(nullptr, nullptr, &sw, &sh, true);
    hud_set_color(Hud_reticle_tint);
    gr_bitmap_ex(bm, gr_clip_width() / 2 - sw / 2, gr_clip_height() / 2 - sh / 2, sw, sh, 0, 0, w, h, false, false,
                 GR_MODE_2D_BITMAP, false);
}
