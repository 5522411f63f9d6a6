// The in-game scoreboard with its fades, the HUD's score corners, the names over team mates and
// the text fitting the match messages share.
#include <cstdio>
#include <cstring>

#include "core/localize.h"
#include "entities/entity.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "interface/hud.h"
#include "interface/ui/menu_colors.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/match_stats.h"
#include "multiplayer/multi.h"
#include "player_weapons/player.h"

// Draws the match scoreboard, the score corners and the team mates' names, and trims text to a
// width. A press raises the shown flag and starts the fade-in; after that the hold flag must be
// raised before every update, because the update clears it and starts fading out once it stays
// away. The update turns the two timers into one alpha, records it here (-1 when nothing was
// drawn) and hands it to the drawing. Rows, places and round totals come from multi_standings, and
// the bitmap handles must have been loaded first, as drawing skips negative ones.
float Multi_scoreboard_last_alpha = -1.0f;

namespace {

// Tied to ALPHA_PER_MS: 200 ms times 0.005 gives exactly 1.0, so changing one without the other
// makes the fades jump or stop short.
constexpr int32_t FADE_MS = 200;
constexpr float ALPHA_PER_MS = 0.005f;

// Handles stay -1 until the load functions run, and the drawing code tests for that instead of
// keeping a separate loaded flag.
int32_t Kills_bg = -1, Ctf_flag = -1, Bag_icon = -1, Hat_icon = -1;
int32_t Standing_bitmaps[6] = {-1, -1, -1, -1, -1, -1};
int32_t Place_bitmaps[2] = {-1, -1};

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }
float clamp_alpha(float a) { return a < 0.0f ? 0.0f : a > 1.0f ? 1.0f : a; }

int32_t text_width(const char* text, int32_t font)
{
    int32_t w = 0, h = 0;
    gr_get_string_size(&w, &h, text, -1, font);
    return w;
}

// Scales the colour's own alpha rather than replacing it: an alpha of 200 at a fade of 0.5 is
// drawn with 100.
void set_color_alpha(const color& c, float alpha) { gr_set_color(c.r, c.g, c.b, int32_t(c.a * alpha)); }

void draw_text(int32_t x, int32_t y, const char* text) { gr_string(x, y, text, Gr_font_hud, GR_MODE_2D_BITMAP, true); }
// Here x is the right edge, so numbers of different lengths line up in a column.
void draw_text_right(int32_t x, int32_t y, const char* text)
{
    draw_text(x - text_width(text, Gr_font_hud), y, text);
}

// Sums of the scores and kills of each side over the local players and the first num_bots slots.
void side_sums(int32_t own_team, int32_t* own, int32_t* other, int32_t* own_kills, int32_t* other_kills)
{
    *own = *other = *own_kills = *other_kills = 0;
    // Every team value other than red counts as blue, here and for each combatant below, so nobody
    // falls outside the two sides.
    const bool own_blue = own_team != TEAM_RED;
    for (player* p : Local_players) {
        if (p == nullptr) continue;
        const bool same = (p->team != TEAM_RED) == own_blue;
        (same ? *own : *other) += p->match_stats.score;
        (same ? *own_kills : *other_kills) += p->match_stats.kills;
    }
    // The setting is clamped because it indexes multi_bot_slots, which holds MULTI_MAX_BOTS
    // entries.
    const int32_t bots = clamp(multi_settings.num_bots, 0, MULTI_MAX_BOTS);
    for (int32_t j = 0; j < bots; ++j) {
        const bool same = (multi_bot_slots[j].team != TEAM_RED) == own_blue;
        (same ? *own : *other) += multi_bot_slots[j].stats.score;
    }
}

// Whether the combatant of a standing carries the bag or hat (bag games) or a flag (capture).
bool combatant_carries(int32_t combatant)
{
    // Combatant numbers run through the local players first and the bots follow from num_players
    // on: with two players, combatant 3 is bot slot 1. An index that fits neither leaves the
    // handle at -1.
    int32_t handle = -1;
    if (combatant >= 0 && combatant < MAX_LOCAL_PLAYERS && Local_players[combatant] != nullptr)
        handle = Local_players[combatant]->entity_handle;
    else if (combatant - multi_settings.num_players >= 0 && combatant - multi_settings.num_players < MULTI_MAX_BOTS)
        handle = multi_bot_slots[combatant - multi_settings.num_players].entity_handle;
    // The sign test keeps an unresolved combatant from ever matching the carrier.
    return handle >= 0 && handle == Bagman_carrier;
}

}  // namespace

void multi_load_hud_bitmaps()
{
    // The background is kept once loaded, while the three icons are asked for again on every call.
    if (Kills_bg < 0) Kills_bg = bm_load("mp_kills_bg.tga");
    Ctf_flag = bm_load("ctf_hudflag.tga");
    Bag_icon = bm_load("bagman_hud.tga");
    Hat_icon = bm_load("mp_icon_sophat16.tga");
}

void multi_load_standing_bitmaps()
{
    // File names count from 1 and the array from 0, so slot 0 holds dm_score01.tga and slot 5
    // dm_score06.tga.
    for (int32_t i = 0; i < 6; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "dm_score%02d.tga", i + 1);
        Standing_bitmaps[i] = bm_load(name);
    }
    Place_bitmaps[0] = bm_load("mp_1place.tga");
    Place_bitmaps[1] = bm_load("mp_2place.tga");
}

// Places past the sixth share the last bitmap: position 9 gives slot 5, and a negative position
// gives slot 0.
int32_t multi_standing_bitmap(int32_t position) { return Standing_bitmaps[clamp(position, 0, 5)]; }

// Cuts the caller's own buffer from the end, measuring again after each dropped character, so the
// text must be writable and callers pass a copy of any name they want to keep.
void multi_fit_text(char* text, int32_t font, int32_t width)
{
    if (text == nullptr) return;
    // Ends at the empty text even when nothing fits a width at or below zero.
    for (size_t n = std::strlen(text); n > 0 && text_width(text, font) > width; --n) text[n - 1] = '\0';
}

// Formats the message with an empty name to learn how much room the fixed words take, then trims
// the name to the rest: with a width of 200 and fixed words 140 wide, the name gets 60. The format
// may take only the one string argument.
void multi_fit_name_in_message(char* name, int32_t font, const char* format, int32_t width)
{
    char empty[256];
    std::snprintf(empty, sizeof empty, format != nullptr ? format : "%s", "");
    multi_fit_text(name, font, width - text_width(empty, font));
}

void multi_press_scoreboard(player* p)
{
    // A press while the board is already up is ignored; otherwise repeated presses would restart
    // the fade-in.
    if (p == nullptr || (p->flags & PF_PLAYER_SCOREBOARD)) return;
    p->flags |= PF_PLAYER_SCOREBOARD;
    timestamp_set(p->objectives_time, FADE_MS);
}

void multi_hold_scoreboard(player* p)
{
    if (p != nullptr) p->flags |= PF_PLAYER_SCOREBOARD_HELD;
}

// Run once per frame, after multi_hold_scoreboard. The fade-in timer counts only while the board
// is held, the hold timer only after it is let go.
void multi_update_scoreboard(player* p)
{
    Multi_scoreboard_last_alpha = -1.0f;
    if (p == nullptr || !(p->flags & PF_PLAYER_SCOREBOARD)) return;
    float alpha;
    if (p->flags & PF_PLAYER_SCOREBOARD_HELD) {
        // The timer runs down while alpha rises: 150 ms left gives 1 - 0.75 = 0.25, and an elapsed
        // timer gives full alpha.
        alpha = timestamp_elapsed(p->objectives_time) ? 1.0f
                                                      : 1.0f - timestamp_time_left(p->objectives_time) * ALPHA_PER_MS;
        // Consumed here so that the next frame needs a fresh hold. The hold timer is set anew on
        // each held frame, so after release it has the full 200 ms to fade out.
        p->flags &= ~PF_PLAYER_SCOREBOARD_HELD;
        timestamp_set(p->objectives_hold_time, FADE_MS);
    } else {
        // An invalid timer means the press was never followed by a hold: the board closes at once
        // without being drawn.
        if (!timestamp_valid(p->objectives_hold_time) || timestamp_elapsed(p->objectives_hold_time)) {
            p->flags &= ~PF_PLAYER_SCOREBOARD;
            // Without this, a later press that is never held could read the timer of the previous
            // showing.
            timestamp_invalidate(p->objectives_hold_time);
            return;
        }
        alpha = timestamp_time_left(p->objectives_hold_time) * ALPHA_PER_MS;
    }
    alpha = clamp_alpha(alpha);
    Multi_scoreboard_last_alpha = alpha;
    multi_draw_scoreboard(alpha);
}

// Arena games show rounds; the other types show the time left, and only deathmatch and team
// deathmatch add the kills left.
void multi_scoreboard_footer(char* out, int32_t size)
{
    const int32_t type = multi_settings.game_type;
    if (type == MP_GAME_ARENA || type == MP_GAME_TEAM_ARENA) {
        if (multi_is_team_game()) {
            char rounds[64];
            // Team totals are stored red first (index 0), but the text names blue first, hence the
            // swapped order.
            std::snprintf(rounds, sizeof rounds, multi_text_format(MULTI_TEXT_TEAM_ROUNDS, "Blue: %d Red: %d"),
                          multi_standings.team_totals[1], multi_standings.team_totals[0]);
            char best[64];
            std::snprintf(best, sizeof best, multi_text_format(MULTI_TEXT_BEST_OF, "Best of %d"), multi_settings.num_rounds);
            std::snprintf(out, size_t(size), "%s %s", rounds, best);
        } else {
            std::snprintf(out, size_t(size), multi_text_format(MULTI_TEXT_MIN_ROUNDS, "Min rounds left: %d"),
                          multi_settings.num_rounds - multi_leading_score());
        }
        return;
    }
    // Splits the seconds left: 125.7 becomes 2 minutes and 5 seconds, and the single digit then
    // takes the padded format, 2:05.
    const int32_t minutes = int32_t(Multi_time_left / 60.0f);
    int32_t seconds = int32_t(Multi_time_left - float(minutes) * 60.0f);
    char time[64];
    if (seconds >= 10) {
        std::snprintf(time, sizeof time, multi_text_format(MULTI_TEXT_TIME_LEFT, "Time Left: %d:%d"), minutes, seconds);
    } else {
        // The clock can run slightly past the end: -3.5 gives 0 minutes and -3 seconds, shown as
        // 0:00.
        if (seconds < 0) seconds = 0;
        std::snprintf(time, sizeof time, multi_text_format(MULTI_TEXT_TIME_LEFT_PAD, "Time Left: %d:0%d"), minutes, seconds);
    }
    if (type != MP_GAME_DM && type != MP_GAME_TDM) {
        std::snprintf(out, size_t(size), "%s", time);
        return;
    }
    char kills[64];
    if (Multi_no_score_limit) {
        std::snprintf(kills, sizeof kills, "%s", lang_text_or(MULTI_TEXT_KILLS_UNLIMITED, "Kills Left: Unlimited"));
    } else {
        int32_t leading = multi_leading_score();
        if (type == MP_GAME_TDM) {
            int32_t red, blue, red_kills, blue_kills;
            // In team deathmatch the limit is measured against the better side's summed score, not
            // the best single combatant. The kill sums are required by the call but not used.
            side_sums(TEAM_RED, &red, &blue, &red_kills, &blue_kills);
            leading = red > blue ? red : blue;
        }
        // Held at zero for display: a limit of 20 with a leader at 23 shows 0, not -3.
        int32_t left = multi_settings.kill_limit - leading;
        std::snprintf(kills, sizeof kills, multi_text_format(MULTI_TEXT_KILLS_LEFT, "Kills Left: %d"), left < 0 ? 0 : left);
    }
    std::snprintf(out, size_t(size), "%s %s", time, kills);
}

void multi_draw_scoreboard(float alpha)
{
    const int32_t rows = multi_standings.count;
    const int32_t w = 280, row_h = 16;
    // A 24-unit heading, 16 per row and a 24-unit footer: four rows make 112. An empty board keeps
    // the height of one row.
    const int32_t h = 24 + row_h * (rows > 0 ? rows : 1) + 24;
    const int32_t x = gr_clip_width_virtual() / 2 - w / 2;
    const int32_t y = gr_clip_height_virtual() / 2 - h / 2;
    if (Kills_bg >= 0) {
        int32_t bw = 0, bh = 0;
        bm_get_size(Kills_bg, &bw, &bh);
        gr_set_color(255, 255, 255, int32_t(255 * alpha));
        gr_bitmap_ex(Kills_bg, x, y, w, h, 0, 0, bw, bh, false, false, GR_MODE_2D_BITMAP, true);
    }
    set_color_alpha(Hud_tint, alpha);
    draw_text_right(x + 170, y + 6, lang_text_or(MULTI_TEXT_SCORE, "score"));
    draw_text_right(x + 220, y + 6, lang_text_or(MULTI_TEXT_KILLS, "kills"));
    draw_text_right(x + 270, y + 6, lang_text_or(MULTI_TEXT_DEATHS, "deaths"));
    const bool team_rows = multi_setup_is_team_game();
    const bool bag_game = multi_is_bag_game();
    const int32_t bag_icon = multi_settings.game_type == MP_GAME_REGIME ? Hat_icon : Bag_icon;
    for (int32_t i = 0; i < rows; ++i) {
        const multi_standing& e = multi_standings.entries[i];
        const int32_t ry = y + 24 + i * row_h;
        if (team_rows)
            set_color_alpha(e.team == TEAM_RED ? Team_red_color : Team_blue_color, alpha);
        else
            set_color_alpha(Hud_tint, alpha);
        // Works on a copy, since fitting shortens the text in place and the standings must keep
        // the full name.
        char name[32];
        std::snprintf(name, sizeof name, "%s", e.name);
        multi_fit_text(name, Gr_font_hud, 54);
        draw_text(x + 24, ry, name);
        char number[16];
        // The limits keep each number to four characters, so the right-aligned columns cannot run
        // into each other.
        std::snprintf(number, sizeof number, "%d", clamp(e.score, -999, 9999));
        draw_text_right(x + 170, ry, number);
        std::snprintf(number, sizeof number, "%d", clamp(e.kills, 0, 9999));
        draw_text_right(x + 220, ry, number);
        std::snprintf(number, sizeof number, "%d", clamp(e.deaths, 0, 9999));
        draw_text_right(x + 270, ry, number);
        // -1 covers both a combatant who carries nothing and an icon that was not loaded.
        const int32_t icon = bag_game && combatant_carries(e.combatant) ? bag_icon : -1;
        if (icon >= 0) gr_bitmap(icon, x + 6, ry, GR_MODE_2D_BITMAP, true);
    }
    char footer[160];
    multi_scoreboard_footer(footer, sizeof footer);
    set_color_alpha(Hud_tint, alpha);
    draw_text(GR_CENTRE_X, y + h - 20, footer);
}

namespace {
// Score corners are left out while the weapon strip is open with three or four local players.
bool corner_hidden(const player* p) { return p == nullptr || (p->weapon_strip_open && multi_settings.num_players > 2); }
}  // namespace

void multi_draw_own_score(player* p)
{
    if (corner_hidden(p)) return;
    // Uses the same two HUD positions as multi_draw_team_score, so drawing both in one frame would
    // overlap.
    const int32_t bm = multi_standing_bitmap(multi_standing_of_player(p));
    gr_set_color_rec(&Hud_tint);
    if (bm >= 0) gr_bitmap(bm, Hud_positions[56].x, Hud_positions[56].y, GR_MODE_2D_BITMAP, true);
    char text[16];
    std::snprintf(text, sizeof text, "%d", clamp(multi_stats_score_of(p), -999, 999));
    draw_text(Hud_positions[57].x, Hud_positions[57].y, text);
}

// A null player is treated as red. Equal scores are decided by kills, and a full tie counts as
// first for both sides. Team arena takes round wins and leaves both kill sums at 0, so 3 to 3
// there is first for either side.
void multi_team_score_of(const player* p, int32_t* own, int32_t* other, bool* first)
{
    const int32_t team = p != nullptr ? p->team : TEAM_RED;
    int32_t own_kills = 0, other_kills = 0;
    if (multi_settings.game_type == MP_GAME_TEAM_ARENA) {
        *own = Multi_team_round_wins[team == TEAM_RED ? 0 : 1];
        *other = Multi_team_round_wins[team == TEAM_RED ? 1 : 0];
    } else {
        side_sums(team, own, other, &own_kills, &other_kills);
    }
    *own = clamp(*own, -999, 999);
    *other = clamp(*other, -999, 999);
    *first = *own > *other || (*own == *other && own_kills >= other_kills);
}

void multi_draw_team_score(player* p)
{
    // corner_hidden also rejects a null player, which is why p can be read freely below.
    if (corner_hidden(p) || !multi_is_team_game()) return;
    int32_t own, other;
    bool first;
    multi_team_score_of(p, &own, &other, &first);
    gr_set_color_rec(p->team == TEAM_BLUE ? &Hud_teamblue_color : &Hud_teamred_color);
    const int32_t bm = Place_bitmaps[first ? 0 : 1];
    if (bm >= 0) gr_bitmap(bm, Hud_positions[56].x, Hud_positions[56].y, GR_MODE_2D_BITMAP, true);
    char text[16];
    std::snprintf(text, sizeof text, "%d", own);
    draw_text(Hud_positions[57].x, Hud_positions[57].y, text);
}

void multi_draw_player_markers(player* p)
{
    if (p == nullptr) return;
    // Projected points are in real screen pixels, so the 30-unit lift of the name is scaled: a
    // screen twice the virtual height lifts it by 60.
    const float scale = float(gr_clip_height()) / float(GR_VIRTUAL_HEIGHT);
    for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) {
        if (!(e->head.flags & OF_IN_VIEW) || e->head.team != p->team || e->head.handle == p->entity_handle) continue;
        char name[32];
        const player* owner = player_from_entity_handle(e->head.handle);
        // The name comes from the owning player, else from the bot slot with this handle, else
        // from the entity itself.
        const char* source = owner != nullptr ? owner->name : e->name;
        for (int32_t j = 0; owner == nullptr && j < MULTI_MAX_BOTS; ++j)
            if (multi_bot_slots[j].entity_handle == e->head.handle) source = multi_bot_slots[j].persona.name;
        std::snprintf(name, sizeof name, "%s", source);
        multi_fit_text(name, Gr_font_hud, 64);
        // Anchors the name at the top of the entity's radius, so that large entities do not cover
        // it.
        vector3 top = e->head.position;
        top.y += e->head.radius;
        float sx, sy;
        if (!gr_project_point(&top, &sx, &sy)) continue;
        gr_set_color(255, 255, 255, 255);
        const int32_t w = text_width(name, Gr_font_hud);
        gr_string(int32_t(sx) - w / 2, int32_t(sy - 30.0f * scale), name, Gr_font_hud, GR_MODE_2D_BITMAP, false);
    }
}
