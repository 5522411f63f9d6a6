// The profile statistics screen: the summary, the two pages with their rows and formats, the
// karma bar and the cross-fade between the pages.
#include "interface/screens/profile_stats.h"

#include "audio_input/menu_buttons.h"
#include "core/game_state.h"
#include "core/strings.h"
#include "core/timer.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "interface/levels_table.h"
#include "interface/menu_screens.h"
#include "interface/popup.h"
#include "interface/screens/menu_backdrop.h"
#include "interface/screens/pause_menu.h"
#include "interface/ui/menu_colors.h"
#include "interface/screens/main_menu.h"
#include "interface/ui/menu_widgets.h"
#include "player_weapons/weapon_core.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

// Draws a profile's statistics as two pages with a cross-fade, or a bot's totals as one page, and
// pops itself when the user goes back. The pushing screen first calls menu_profile_stats_set,
// which copies the records into the shared state; menu_profile_stats_enter then derives summary,
// karma and buttons from those copies, so the order matters. After that menu_profile_stats_frame
// runs a phase machine: 2 slides in, 3 takes input, 0 and 1 fade the old page out and the new one
// in, 4 slides out and 5 leaves.
profile_stats_state Profile_stats;

namespace {

profile_stats_state& S = Profile_stats;

// Seconds per phase, indexed by S.phase. Phases 3 and 5 are untimed; the frame function must keep
// skipping them, or it would divide by zero.
constexpr float PHASE_SECONDS[PROFILE_STATS_PHASES] = {0.25f, 0.25f, 0.25f, 0, 0.25f, 0};

// Each timer falls from 1 to 0 as the unspent part of its phase. One that has run out stays at 0,
// so they must be refilled before a phase runs a second time.
void reset_timers()
{
    for (float& t : S.timers) t = 1.0f;
}

// The value is right-aligned: with value_right at 492, a text 40 pixels wide starts at 452. Both
// texts take the current colour, so the caller sets it first.
void label_value(int32_t label_x, int32_t value_right, int32_t y, const char* label, const char* value)
{
    menu_draw_text(label_x, y, label, -1, GR_MODE_2D_BITMAP);
    menu_draw_text(value_right - menu_text_width(value, -1), y, value, -1, GR_MODE_2D_BITMAP);
}

void int_row(int32_t label_x, int32_t value_right, int32_t y, const char* label, int32_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%d", value);
    label_value(label_x, value_right, y, label, text);
}

// Counts from a file may be anything: negative ones show as 0.
int32_t word(int32_t index)
{
    const int32_t v = index >= 0 && index < PROFILE_STATS_MP_WORDS ? S.multi.words[index] : 0;
    return v < 0 ? 0 : v;
}

// The single-player page. Every x is offset by a, which lies between -256 and 0, so the page
// slides in from the left as one piece.
void draw_single(int32_t a)
{
    menu_set_faded_color(Ghosting_color);
    gr_rect(a + 251, 81, 245, 31, GR_MODE_2D_FLAT, true);
    gr_rect(a + 251, 128, 245, 224, GR_MODE_2D_FLAT, true);
    menu_set_faded_color(Text_selected_lines_color);
    for (int32_t y : {81, 109, 128, 349}) gr_rect(a + 251, y, 245, 3, GR_MODE_2D_FLAT, true);
    if (S.alias_bitmap >= 0) {
        int32_t w = 0, h = 0;
        bm_get_size(S.alias_bitmap, &w, &h);
        menu_draw_box(25 + a, 73, w, h, Ghosting_heavy_color, Text_selected_color);
        gr_set_color(255, 255, 255, menu_fade_alpha_byte());
        gr_bitmap(S.alias_bitmap, 25 + a, 73, GR_MODE_2D_BITMAP, true);
    }
    char name[PROFILE_NAME_SIZE + 1];
    // The precision stops the read at PROFILE_NAME_SIZE characters, so a name that fills its field
    // without a terminator is still copied correctly.
    std::snprintf(name, sizeof name, "%.*s", PROFILE_NAME_SIZE, S.profile.name);
    menu_set_faded_color(Text_selected_color);
    menu_draw_text(a + 373 - menu_text_width(name, -1) / 2, 88, name, -1, GR_MODE_2D_BITMAP);

    const int32_t lx = a + 255, vx = a + 492;
    menu_draw_text(lx, 138, menu_localised(8, "Most Kills:"), -1, GR_MODE_2D_BITMAP);
    // The type is checked before the icon lookup; without a valid favourite the row keeps just its
    // label.
    const int32_t icon = weapon_type_valid(S.summary.favourite_weapon) ? weapon_get_select_icon(S.summary.favourite_weapon)
                                                                        : -1;
    if (icon >= 0) {
        int32_t w = 0, h = 0;
        bm_get_size(icon, &w, &h);
        gr_set_color(255, 255, 255, menu_fade_alpha_byte());
        gr_bitmap(icon, vx - w, 136, GR_MODE_2D_BITMAP, true);
        // Drawing the icon left white as the current colour, so the text colour is put back for
        // the rows below.
        menu_set_faded_color(Text_selected_color);
    }
    int_row(lx, vx, 190, menu_localised(621, "Shots Fired:"), S.summary.total_shots);
    char text[32];
    menu_profile_stats_hit_text(S.summary.accuracy, text, sizeof text);
    label_value(lx, vx, 216, menu_localised(622, "Hit Percentage:"), text);
    int_row(lx, vx, 242, menu_localised(6, "Kills:"), S.summary.enemy_kills);
    int_row(lx, vx, 268, menu_localised(654, "Headshot Kills:"), S.summary.head_kills);
    int_row(lx, vx, 294, menu_localised(7, "Civilian Deaths:"), S.summary.other_kills);
    menu_draw_text(lx, 320, menu_localised(10, "Karma Meter: "), -1, GR_MODE_2D_BITMAP);
    menu_draw_box(a + 391, 319, 102, 17, Ghosting_color, Text_selected_color);
    const color bar = menu_profile_stats_karma_color(S.karma);
    menu_set_faded_color(bar);
    // S.karma stays within 0 to 1, so the fill is at most 100 pixels wide and 0.5 gives 50. It
    // leaves a margin of one pixel inside the 102 by 17 box.
    gr_rect(a + 392, 320, static_cast<int32_t>(S.karma * 100), 15, GR_MODE_2D_FLAT, true);
}

// The multiplayer page, for a profile or a bot. Its panels slide apart: at slide 0.5 the left one
// is 114 pixels further left and the right one 114 further right.
void draw_multi(float slide)
{
    const int32_t left = static_cast<int32_t>(-228 * slide), right = static_cast<int32_t>(228 * slide);
    menu_set_faded_color(Ghosting_color);
    gr_rect(16 + left, 77, 212, 294, GR_MODE_2D_FLAT, true);
    gr_rect(284 + right, 77, 212, 294, GR_MODE_2D_FLAT, true);
    // The picture and the rows have fixed positions, so they wait until the panels are at rest.
    if (slide > 0) return;
    // The multiplayer character list carries no pictures yet: the locked picture stands in.
    if (S.padlock_bitmap >= 0) {
        int32_t w = 0, h = 0;
        bm_get_size(S.padlock_bitmap, &w, &h);
        gr_set_color(160, 160, 160, menu_fade_alpha_byte());
        gr_bitmap(S.padlock_bitmap, 114 - w / 2, 81 + (139 - h) / 2, GR_MODE_2D_BITMAP, true);
    }
    menu_set_faded_color(Text_selected_color);
    const struct {
        int32_t id;
        const char* text;
        int32_t word;
    } left_rows[6] = {{636, "Matches:", MPS_MATCHES},
                      {637, "Matches Won:", MPS_MATCHES_WON},
                      {638, "Team Matches:", MPS_TEAM_MATCHES},
                      {639, "Team Matches Won:", MPS_TEAM_MATCHES_WON},
                      {640, "Total Kills:", MPS_KILLS},
                      {642, "Team Kills:", MPS_TEAM_KILLS}};
    for (int32_t i = 0; i < 6; ++i)
        int_row(21, 222, 246 + 20 * i, menu_localised(left_rows[i].id, left_rows[i].text), word(left_rows[i].word));
    char text[32];
    // y advances inside the calls, so the order of these lines is the order on screen. The steps
    // end at 325, and the last row has its own fixed 345; a row added in between means moving that
    // too.
    int32_t y = 85;
    int_row(289, 490, y, menu_localised(643, "Flag Carrier Kills:"), word(MPS_FLAG_CARRIER_KILLS));
    int_row(289, 490, y += 20, menu_localised(644, "Bagman Kills:"), word(MPS_BAGMAN_KILLS));
    int_row(289, 490, y += 20, menu_localised(204, "Longest Kill Streak:"), word(MPS_LONGEST_STREAK));
    menu_profile_stats_mp_hit_text(word(MPS_SHOTS_HIT), word(MPS_SHOTS_TAKEN), text, sizeof text);
    label_value(289, 490, y += 20, menu_localised(645, "Hit %:"), text);
    int_row(289, 490, y += 20, menu_localised(646, "Shots Hit:"), word(MPS_SHOTS_HIT));
    int_row(289, 490, y += 20, menu_localised(647, "Shots Taken:"), word(MPS_SHOTS_TAKEN));
    int_row(289, 490, y += 20, menu_localised(208, "Deaths:"), word(MPS_DEATHS));
    int_row(289, 490, y += 20, menu_localised(209, "Suicides:"), word(MPS_SUICIDES));
    int_row(289, 490, y += 20, menu_localised(648, "Flag Captures:"), word(MPS_FLAG_CAPTURES));
    int_row(289, 490, y += 20, menu_localised(649, "Flag Returns:"), word(MPS_FLAG_RETURNS));
    int_row(289, 490, y += 20, menu_localised(650, "Flag Pickups:"), word(MPS_FLAG_PICKUPS));
    int_row(289, 490, y += 20, menu_localised(651, "Flag Drops:"), word(MPS_FLAG_DROPS));
    int_row(289, 490, y += 20, menu_localised(652, "Flag Carrier Defenses:"), word(MPS_FLAG_DEFENSES));
    menu_profile_stats_time_text(word(MPS_BAG_SECONDS), text, sizeof text);
    label_value(289, 490, 345,
                S.regime ? menu_localised(653, "Bagman/Regime Time:") : menu_localised(727, "Bagman/????? Time:"), text);
}

// slide is a pixel shift, 0 at rest and negative while moving. Title and Back add it and go left;
// the page button subtracts it and goes right, to 762 at -256.
void draw_title_and_buttons(int32_t slide)
{
    char title[64];
    if (S.view == PROFILE_STATS_BOT)
        string_fill(title, sizeof title, menu_localised(633, "%s STATS"), {S.bot_name});
    else
        std::snprintf(title, sizeof title, "%s", menu_localised(632, "PROFILE STATS"));
    menu_draw_title(slide + 18, 32, title, Gr_font_title, menu_fade_alpha(), false);
    S.page_switch.disabled = S.switch_allowed ? 0 : 1;
    if (S.switch_allowed) {
        ui_text_button_set_text(&S.page_switch, S.view == PROFILE_STATS_SINGLE ? menu_localised(634, "Multiplayer")
                                                                               : menu_localised(635, "Single Player"));
        ui_text_button_place(&S.page_switch, 506 - slide, 386);
        S.page_switch.render(false);
    }
    ui_text_button_place(&S.back, 6 + slide, 417);
    S.back.render(false);
}

void input(int32_t c)
{
    ui_hot_area* controls[2] = {&S.page_switch, &S.back};
    int32_t hovered = -1;
    // The result is an index into controls, 0 for the page button and 1 for Back, so reordering
    // the array changes the tests below.
    const int32_t clicked = ui_dispatch_mouse(controls, 2, &hovered);
    if (ctrl_button_pressed(c, MENU_BUTTON_BACK, false) || clicked == 1) {
        menu_play_sound(MENU_SND_BACK);
        // Returning here makes Back win over a page turn in the same frame. The timer of phase 4
        // is still full, as entering and page turns refill it.
        S.phase = 4;
        return;
    }
    const bool turn = ctrl_button_repeat(c, MENU_BUTTON_LEFT, false) || ctrl_button_repeat(c, MENU_BUTTON_RIGHT, false) ||
                      ctrl_stick_pushed(c, 0, 2) || ctrl_stick_pushed(c, 0, 3) || clicked == 0;
    if (turn && S.switch_allowed) {
        S.phase = 0;
        // An earlier turn has used up the timers of phases 0 and 1; without the refill the next
        // one would skip its fades.
        reset_timers();
    }
}

} // namespace

// All 22 words are written, so out needs no clearing before the call.
void menu_profile_stats_words(const multi_stats* t, profile_stats_mp* out)
{
    int32_t* w = out->words;
    w[MPS_KILLS] = t->kills;
    w[MPS_DEATHS] = t->deaths;
    w[MPS_SUICIDES] = t->suicides;
    w[MPS_TEAM_KILLS] = t->team_kills;
    w[MPS_HUMAN_KILLS] = t->human_kills;
    w[MPS_FLAG_CARRIER_KILLS] = t->carrier_kills;
    w[MPS_BAGMAN_KILLS] = t->bag_carrier_kills;
    w[MPS_LONGEST_STREAK] = t->best_streak;
    w[MPS_CURRENT_STREAK] = t->streak;
    w[MPS_FLAG_CAPTURES] = t->captures;
    w[MPS_FLAG_RETURNS] = t->returns;
    w[MPS_FLAG_PICKUPS] = t->flag_steals;  // taking the other team's flag is the only pickup counted
    w[MPS_FLAG_DROPS] = t->flag_drops;
    w[MPS_FLAG_DEFENSES] = t->defends;
    w[MPS_FLAG_STEALS] = t->flag_steals;
    const float seconds = t->possession_time;
    // A value that is not a number fails the comparisons, and 2.0e9 lies below the 32-bit limit of
    // 2147483647, so the cast is always defined. Refused values become 0 and fractions are cut:
    // 59.9 gives 59.
    w[MPS_BAG_SECONDS] = seconds >= 0 && seconds < 2.0e9f ? static_cast<int32_t>(seconds) : 0;
    w[MPS_SHOTS_HIT] = t->accuracy_numerator;
    w[MPS_SHOTS_TAKEN] = t->accuracy_denominator;
    w[MPS_MATCHES] = t->matches;
    w[MPS_MATCHES_WON] = t->matches_won;
    w[MPS_TEAM_MATCHES] = t->team_matches;
    w[MPS_TEAM_MATCHES_WON] = t->team_matches_won;
}

void menu_profile_stats_set(int32_t view, const player_profile* profile, const profile_stats_mp* bot,
                            const char* bot_name)
{
    S.view = view < PROFILE_STATS_SINGLE || view > PROFILE_STATS_BOT ? PROFILE_STATS_SINGLE : view;
    if (profile) {
        S.profile = *profile;
        profile_sanitize(&S.profile);
    } else {
        profile_init(&S.profile);
    }
    // Without bot records the totals come from the copied profile, which therefore has to be
    // stored and sanitised first.
    S.multi = profile_stats_mp{};
    if (bot)
        S.multi = *bot;
    else
        menu_profile_stats_words(&S.profile.mp_totals, &S.multi);
    std::snprintf(S.bot_name, sizeof S.bot_name, "%.12s", bot_name ? bot_name : "");
}

// Scales the karma of the last played level to 0 to 1. With no profile or no such level it takes
// 4250 of 8500, which gives 0.5.
float menu_profile_stats_karma(const player_profile* profile)
{
    const profile_level_record* last = profile ? profile_last_played_level(profile) : nullptr;
    float karma = last ? static_cast<float>(last->karma) : PROFILE_STATS_KARMA_MAX / 2;
    // The negated test also sends a value that is not a number to 0.
    if (!(karma >= 0)) karma = 0;
    if (karma > PROFILE_STATS_KARMA_MAX) karma = PROFILE_STATS_KARMA_MAX;
    return karma / PROFILE_STATS_KARMA_MAX;
}

// The limits are about one sixth, one third and five sixths, and each belongs to the band above
// it. The default of 0.5 is green.
color menu_profile_stats_karma_color(float k)
{
    if (k < 0.166666f) return {100, 0, 0, 255};
    if (k < 0.333333f) return {100, 100, 0, 255};
    if (k < 0.833333f) return {0, 100, 0, 255};
    return {0, 0, 100, 255};
}

void menu_profile_stats_hit_text(float fraction, char* out, int32_t size)
{
    std::snprintf(out, static_cast<size_t>(size), "%3.2f%%", static_cast<double>(fraction * 100));
}

void menu_profile_stats_mp_hit_text(int32_t hit, int32_t taken, char* out, int32_t size)
{
    if (taken <= 0) {
        std::snprintf(out, static_cast<size_t>(size), "0.00%%");
        return;
    }
    float f = static_cast<float>(hit) / static_cast<float>(taken);
    // More hits than shots would exceed 100 percent, so the fraction is limited: 30 of 40 gives
    // 75.00%, 5 of 4 gives 100.00%.
    f = f < 0 ? 0 : f > 1 ? 1 : f;
    std::snprintf(out, static_cast<size_t>(size), "%1.2f%%", static_cast<double>(f * 100));
}

void menu_profile_stats_time_text(int32_t seconds, char* out, int32_t size)
{
    if (seconds < 0) seconds = 0;
    const int32_t m = seconds / 60, s = seconds % 60;
    // The format supplies the leading zero: 125 seconds give 2:05 and 75 give 1:15. Minutes are
    // not folded into hours, so 3600 gives 60:00.
    std::snprintf(out, static_cast<size_t>(size), s < 10 ? "%d:0%d" : "%d:%d", m, s);
}

bool menu_profile_stats_regime(const player_profile* profile)
{
    const int32_t section = levels_find_section("l05s6.zql");
    if (!profile || section < 0) return false;
    // The first section has no level before it; returning here also keeps section - 1 from
    // becoming negative below.
    if (section == 0) return true;
    // Reached once the level before it was finished at some difficulty.
    return section - 1 < PROFILE_LEVELS && profile->best_difficulty[section - 1] >= 0;
}

void menu_profile_stats_enter(int)
{
    menu_reset_input();
    reset_timers();
    S.phase = 2;
    // Decided once, from the view the screen was opened with. It stays true after turning to the
    // multiplayer page, so the user can turn back; a screen opened there or for a bot has no
    // switch.
    S.switch_allowed = S.view == PROFILE_STATS_SINGLE;
    stats_reset(&S.summary);
    // For a bot the summary stays as reset, the karma takes its default and the regime label is
    // withheld, since all three come from a profile.
    if (S.view != PROFILE_STATS_BOT) stats_combine(&S.profile, nullptr, &S.summary);
    S.karma = menu_profile_stats_karma(S.view == PROFILE_STATS_BOT ? nullptr : &S.profile);
    S.regime = S.view != PROFILE_STATS_BOT && menu_profile_stats_regime(&S.profile);
    S.alias_bitmap = bm_load("profile_alias.tga");
    S.padlock_bitmap = bm_load("ex_padlock.tga");
    ui_text_button_setup(&S.page_switch, 506, 386, 1, menu_localised(634, "Multiplayer"), -1);
    ui_text_button_setup(&S.back, 6, 417, 0, menu_localised(28, "Back"), -1);
    ui_dispatch_reset();
}

void menu_profile_stats_frame()
{
    if (!Pause_menu.active) menu_draw_backdrop(-1);
    menu_fade_step();
    if (S.phase != 3 && S.phase != 5) {
        float& timer = S.timers[S.phase];
        // The timer loses the frame's share of the phase: 0.05 seconds of 0.25 take off 0.2. At
        // most one phase ends per frame.
        timer -= Frametime / PHASE_SECONDS[S.phase];
        if (timer <= 0) {
            timer = 0;
            if (S.phase == 0) {
                // The page changes when its alpha has reached 0, and phase 1 starts from alpha 0,
                // so the swap itself is not seen.
                S.view = S.view == PROFILE_STATS_SINGLE ? PROFILE_STATS_MULTI : PROFILE_STATS_SINGLE;
                S.phase = 1;
            } else if (S.phase == 1 || S.phase == 2) {
                S.phase = 3;
            } else {
                S.phase = 5;
            }
        }
    }
    // Worked out after the phase step, so a phase just begun is drawn with its own values. Timers
    // fall, so a slide in uses the timer itself and a fade in uses 1 minus it.
    float slide = 0, page_alpha = 1;
    switch (S.phase) {
    case 0: page_alpha = S.timers[0]; break;
    case 1: page_alpha = 1 - S.timers[1]; break;
    case 2: slide = S.timers[2]; break;
    case 4: slide = 1 - S.timers[4]; break;
    default: break;
    }
    const int32_t shift = static_cast<int32_t>(-256 * slide);
    const float saved = menu_fade_alpha();
    // The page's alpha multiplies the menu's own fade, and the saved value returns right after the
    // page, so title and buttons take no part in the cross-fade.
    menu_set_fade_alpha(saved * page_alpha);
    if (S.view == PROFILE_STATS_SINGLE)
        draw_single(shift);
    else
        draw_multi(slide);
    menu_set_fade_alpha(saved);
    draw_title_and_buttons(shift);
    popup_process();
    // Input is read only at rest, so a press during a fade or slide cannot start another phase.
    if (S.phase == 3 && !popup_query(99)) input(Ctrl_menu_controller);
    if (S.phase == 5) gamestate_pop();
}
