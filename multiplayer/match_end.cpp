// The end of a match as the players see it: the winner, the fades and continue prompts on the
// real frame time, the request to leave the game, and the bands between split-screen views.
#include <cstdio>
#include <cstring>

#include "audio_input/menu_buttons.h"
#include "core/game_state.h"
#include "core/localize.h"
#include "core/timer.h"
#include "gameplay/pause.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "interface/hud.h"
#include "interface/ui/menu_colors.h"
#include "multiplayer/announcer.h"
#include "multiplayer/match_core.h"
#include "multiplayer/match_stats.h"
#include "multiplayer/multi.h"
#include "player_weapons/player.h"
#include "player_weapons/profile.h"

namespace {

// Carries a finished match from the last frame of play to the request to leave the game. Each
// frame the winner is read from the standings, the announcer lines are played in turn, and the
// text and prompts are faded by real frame time. Progress is kept in Multi_match between frames,
// so multi_draw_end_screen can be called repeatedly and still asks for the state change once. The
// bitmaps must be loaded beforehand for a winner picture to appear. The split-screen bands come
// from one line builder, used both in play and behind the end screen.
constexpr int32_t END_SCREEN_MS = 10000;
constexpr int32_t LINE_GAME_OVER = 13;
constexpr int32_t BAND_LINES = 4;  // one-pixel lines a band

// Negative until the bitmaps are loaded; draw_centred_bitmap draws nothing for a negative id.
int32_t Red_wins = -1, Blue_wins = -1, Winner_bitmap = -1;

float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// Clamped to 1..4 so that loops over Local_players and continue_pressed stay inside their arrays.
int32_t local_count()
{
    int32_t n = multi_settings.num_players;
    return n < 1 ? 1 : n > MULTI_LOCAL_PLAYERS ? MULTI_LOCAL_PLAYERS : n;
}

const char* bot_name(int32_t slot)
{
    const multi_bot_slot& b = multi_bot_slots[slot];
    return b.custom != nullptr ? b.custom->name : b.persona.name;
}

// Every local player has pressed continue.
bool all_continued()
{
    // A missing player counts as having continued, so an empty slot cannot hold up the exit.
    const int32_t n = local_count();
    for (int32_t i = 0; i < n; ++i)
        if (Local_players[i] != nullptr && !Multi_match.continue_pressed[i]) return false;
    return true;
}

// Three or four players use a two by two grid: i = 2 gives column 0, row 1, so x 50, y 400. Two
// players share the centre column, one above the other.
void prompt_position(int32_t i, int32_t players, int32_t* x, int32_t* y)
{
    if (players >= 3) {
        *x = (i % 2) ? 306 : 50;
        *y = (i / 2) ? 400 : 180;
    } else {
        *x = GR_CENTRE_X;
        *y = players == 2 ? (i == 0 ? 180 : 400) : 260;
    }
}

// Centres the scaled bitmap at half the virtual width and a quarter of its height, where the
// winner text is also placed.
void draw_centred_bitmap(int32_t bm, int32_t scale, int32_t alpha)
{
    if (bm < 0) return;
    int32_t w = 0, h = 0;
    bm_get_size(bm, &w, &h);
    const int32_t dw = w * scale, dh = h * scale;
    gr_set_color(255, 255, 255, alpha);
    gr_bitmap_ex(bm, gr_virtual_width() / 2 - dw / 2, gr_virtual_height() / 4 - dh / 2, dw, dh, 0, 0, w, h, false,
                 false, GR_MODE_2D_BITMAP, true);
}

int32_t alpha_of(float a, float scale) { return static_cast<int32_t>(clamp01(a) * scale); }

}  // namespace

void multi_end_screen_load_bitmaps()
{
    Red_wins = bm_load("RedTeamWins.tga");
    Blue_wins = bm_load("BlueTeamWins.tga");
    Winner_bitmap = bm_load("mp_winner.tga");
}

// Expects multi_standings to be sorted already in a free-for-all, since only the first two entries
// are compared. Deaths order the standings but do not decide a win: equal score and kills is a tie
// even when the deaths differ.
void multi_decide_winner(multi_winner* out)
{
    *out = {};
    out->bitmap = out->line = -1;
    if (multi_is_team_game()) {
        const int32_t team = multi_winning_team();
        if (team == TEAM_RED) {
            out->bitmap = Red_wins;
            out->line = 7;
            std::snprintf(out->text, sizeof out->text, "%s", lang_text_or(MULTI_TEXT_RED_WINS, "RED TEAM WINS!"));
        } else if (team == TEAM_BLUE) {
            out->bitmap = Blue_wins;
            out->line = 8;
            std::snprintf(out->text, sizeof out->text, "%s", lang_text_or(MULTI_TEXT_BLUE_WINS, "BLUE TEAM WINS!"));
        } else {
            out->tie = true;
            std::snprintf(out->text, sizeof out->text, "%s", lang_text_or(MULTI_TEXT_TIE, "TIE GAME"));
        }
        return;
    }
    const multi_standings_table& s = multi_standings;
    // A lone combatant has no second entry to compare with: it wins.
    if (s.count == 0 || (s.count >= 2 && s.entries[0].score == s.entries[1].score &&
                         s.entries[0].kills == s.entries[1].kills)) {
        out->tie = true;
        std::snprintf(out->text, sizeof out->text, "%s", lang_text_or(MULTI_TEXT_TIE, "TIE GAME"));
        return;
    }
    // Combatant numbers run through the local players first and then the bots: with two players, 0
    // and 1 are players and 3 is bot slot 1.
    const int32_t c = s.entries[0].combatant;
    const char* format = multi_text_format(MULTI_TEXT_PLAYER_WINS, "%s WINS");
    const char* name = "";
    const int32_t players = local_count();
    if (c >= players) {
        const int32_t slot = c - players;
        if (slot >= 0 && slot < MULTI_MAX_BOTS) name = bot_name(slot);
    } else if (c >= 0) {
        out->line = 9 + c;
        if (!profile_is_empty(c)) name = Profile_slots[c].name;
        else if (Local_players[c] != nullptr) name = Local_players[c]->name;
    }
    out->bitmap = Winner_bitmap;
    std::snprintf(out->text, sizeof out->text, format, name);
}

void multi_draw_end_screen()
{
    multi_match_state& m = Multi_match;
    multi_winner w;
    multi_decide_winner(&w);
    // With no winner line to wait for, the fade and the prompts may begin at once.
    if (w.line < 0) m.winner_line_started = 1;
    // Set only while unset; setting it every frame would keep the ten seconds from running out.
    if (!timestamp_unscaled_valid(m.end_timer)) timestamp_unscaled_set(m.end_timer, END_SCREEN_MS);
    m.end_fade += Frametime_unscaled;
    m.prompt_fade += 2.0f * Frametime_unscaled;
    // The winner line waits for the game-over line to finish so that the two do not overlap.
    if (!m.winner_line_started && w.line >= 0 && !multi_announcer_playing(LINE_GAME_OVER)) {
        multi_announce(w.line, false, true);
        m.winner_line_started = 1;
        m.winner_line = w.line;
        m.prompt_fade = 0.0f;
    }
    // Holding the fade at zero keeps the prompt hidden, and its button ignored, until the winner
    // line ends.
    if (m.winner_line >= 0 && multi_announcer_playing(m.winner_line)) m.prompt_fade = 0.0f;

    float fade_m = 1.0f, t = 1.0f;
    const int32_t players = local_count();
    if (timestamp_unscaled_elapsed(m.end_timer) || all_continued()) {
        // The exit fade runs end_fade from 1 to 2, about one second, because the waiting branch
        // below holds it at 1 at most.
        if (m.end_fade >= 2.0f) {
            gameplay_dim_screen(true, 2.0f);
            // This branch can run again before the state changes, so the flag limits the request
            // to one.
            if (!m.exit_requested) {
                m.exit_requested = 1;
                gamestate_set(GS_LEAVE_GAME, false);
            }
            return;
        }
        gameplay_dim_screen(true, m.end_fade);
        // Everything fades out as end_fade rises: 1.25 leaves 0.75, giving the title an alpha of
        // 112.
        fade_m = 2.0f - m.end_fade;
    } else if (m.winner_line_started) {
        m.end_fade = clamp01(m.end_fade);
        m.prompt_fade = clamp01(m.prompt_fade);
        gameplay_dim_screen(true, m.end_fade);
        // The text starts to show at 0.7 of the dimming and is full at 1: an end_fade of 0.85
        // gives about 0.5.
        t = clamp01((m.end_fade - 0.7f) * 3.3333f);
        char prompt[96];
        std::snprintf(prompt, sizeof prompt, multi_text_format(MULTI_TEXT_PRESS_TO_CONTINUE, "Press %s to continue"),
                      lang_text_or(MULTI_TEXT_ENTER, "Enter"));
        const int32_t alpha = static_cast<int32_t>(Hud_color_message_default.a * m.prompt_fade);
        for (int32_t i = 0; i < players; ++i) {
            player* p = Local_players[i];
            if (p == nullptr || m.continue_pressed[i]) continue;
            int32_t x = 0, y = 0;
            prompt_position(i, players, &x, &y);
            gr_set_color(160, 160, 160, alpha);
            gr_string(x, y, prompt, Gr_font_hud, GR_MODE_2D_BITMAP, true);
            // A press counts only once the prompt is fully visible, so a button hit during the
            // fade does not skip the screen.
            if (m.prompt_fade >= 1.0f &&
                ctrl_button_pressed(p->settings.controls.controller, MENU_BUTTON_SELECT, false))
                m.continue_pressed[i] = 1;
        }
    }
    const float a = fade_m * t;
    gr_set_color(173, 173, 173, alpha_of(a, 150.0f));
    gr_string(GR_CENTRE_X, 211, lang_text_or(MULTI_TEXT_GAME_OVER, "GAME OVER"), Gr_font_bigtitle,
              GR_MODE_2D_BITMAP, true);
    if (multi_is_team_game()) draw_centred_bitmap(w.bitmap, 1, alpha_of(a, 255.0f));
    else if (!w.tie) draw_centred_bitmap(w.bitmap, 2, alpha_of(a, 255.0f));
    gr_set_color(173, 173, 173, alpha_of(a, 240.0f));
    gr_string(GR_CENTRE_X, gr_virtual_height() / 4, w.text, Gr_font_hud, GR_MODE_2D_BITMAP, true);
    if (players >= 2) {
        // Sixteen entries: three or four views need four segments of four lines each.
        multi_band_line lines[2 * BAND_LINES * 2];
        const int32_t n = multi_separator_lines(players, false, fade_m, t, lines, 2 * BAND_LINES * 2);
        for (int32_t i = 0; i < n; ++i) {
            gr_set_color(lines[i].r, lines[i].g, lines[i].b, lines[i].a);
            gr_rect(lines[i].x, lines[i].y, lines[i].w, lines[i].h, GR_MODE_2D_FLAT, false);
        }
    }
}

// Fills out with one-pixel rectangles and never writes more than max. Fewer than two views, or
// more than four, give 0 lines.
int32_t multi_separator_lines(int32_t views, bool team_colours, float m, float t, multi_band_line* out, int32_t max)
{
    if (views < 2 || views > MULTI_LOCAL_PLAYERS || out == nullptr) return 0;
    const int32_t W = gr_screen_width(), H = gr_screen_height();
    static const uint8_t greys[BAND_LINES] = {64, 128, 128, 64};
    int32_t n = 0;
    // The colour of a line beside a view: its team's, grey where no view lies (three views).
    auto colour_of = [&](int32_t view, int32_t k, multi_band_line& l) {
        const player* p = view >= 0 && view < views ? Local_players[view] : nullptr;
        if (team_colours && p != nullptr) {
            const color& c = p->team == TEAM_RED ? Team_red_color : Team_blue_color;
            l.r = c.r, l.g = c.g, l.b = c.b;
        } else {
            l.r = l.g = l.b = greys[k];
        }
        // The outer lines fade out with the end screen; the inner ones stay.
        const bool outer = k == 0 || k == BAND_LINES - 1;
        // At t = 0 all four lines are opaque for m = 1; at t = 1 only the inner two remain.
        l.a = static_cast<uint8_t>(255.0f * clamp01(m) * (outer ? clamp01(1.0f - t) : 1.0f));
    };
    auto add = [&](int32_t x, int32_t y, int32_t w, int32_t h, int32_t view, int32_t k) {
        if (n >= max) return;
        multi_band_line& l = out[n++];
        l = {x, y, w, h, 0, 0, 0, 0};
        colour_of(view, k, l);
    };
    // The band straddles the middle: a height of 480 gives rows 238 to 241, the upper two coloured
    // for the upper view.
    const int32_t y0 = H / 2 - BAND_LINES / 2;
    if (views == 2) {
        for (int32_t k = 0; k < BAND_LINES; ++k) add(0, y0 + k, W, 1, k < BAND_LINES / 2 ? 0 : 1, k);
        return n;
    }
    const int32_t x0 = W / 2 - BAND_LINES / 2;
    for (int32_t k = 0; k < BAND_LINES; ++k) {
        const bool upper = k < BAND_LINES / 2;
        // Three views still use the four-way layout; view 3 is then out of range and its lines
        // turn grey.
        add(0, y0 + k, W / 2, 1, upper ? 0 : 2, k);
        add(W / 2, y0 + k, W - W / 2, 1, upper ? 1 : 3, k);
        // For the vertical bands the first two lines belong to the left view. They stop at the
        // horizontal band and resume below it, so no pixel is drawn twice where they cross.
        add(x0 + k, 0, 1, y0, upper ? 0 : 1, k);
        add(x0 + k, y0 + BAND_LINES, 1, H - y0 - BAND_LINES, upper ? 2 : 3, k);
    }
    return n;
}

void multi_draw_separators(int32_t views)
{
    multi_band_line lines[4 * BAND_LINES];
    const int32_t n = multi_separator_lines(views, multi_setup_is_team_game(), 1.0f, 0.0f, lines, 4 * BAND_LINES);
    // The bands span several views, so a clip left from drawing one view would cut them.
    gr_reset_clip();
    for (int32_t i = 0; i < n; ++i) {
        gr_set_color(lines[i].r, lines[i].g, lines[i].b, lines[i].a);
        gr_rect(lines[i].x, lines[i].y, lines[i].w, lines[i].h, GR_MODE_2D_FLAT, false);
    }
}
