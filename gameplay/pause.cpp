// Pause and game-clock freezing, screen dimming and the pause screen.
#include "gameplay/pause.h"

#include <algorithm>
#include <cstdio>

#include "player_weapons/player_rumble.h"
#include "audio_input/game_sound.h"
#include "core/game_state.h"
#include "core/localize.h"
#include "core/timer.h"
#include "gameplay/cutscene.h"
#include "gameplay/gameplay.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_mode.h"
#include "graphics/gr_screen.h"
#include "player_weapons/controls.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon_core.h"
#include "world/level_file.h"

namespace {

// Holds one paused state for the whole game and draws the pause screen. Pausing stops sound, frame
// time and the game timestamps together and takes a snapshot of the statistics; unpausing reverses
// the first three, so the calls must stay paired, which the flag ensures. The drawing goes through
// the Pause_draw table and shows the snapshot rather than live counts. A cutscene or a multiplayer
// game gets a reduced screen without the statistics panel.
bool Paused;
int32_t Kind;
// Filled by gameplay_pause in GS_IN_GAME, so the figures stay fixed while the screen is up.
stats_summary Stats;
int32_t Pause_bitmap = -1;

constexpr color TEXT_COLOR = {150, 143, 100, 240};
constexpr color PANEL_COLOR = {20, 18, 10, 215};
constexpr color LINE_COLOR = {50, 25, 8, 240};
constexpr color BLACK = {0, 0, 0, 255};
// Maps karma to a fraction of the bar, with 8500 standing for a full one.
constexpr float KARMA_SCALE = 1.0f / 8500.0f;

// Entry id of strings.tbl when the table holds it, else the built-in text.
const char* text_of(int32_t id, const char* fallback) {
    // The id must lie below the count before it is looked up: entry 835 needs at least 836
    // strings. An empty entry also falls back to the built-in text.
    if (lang_string_count() > id) {
        const char* const* slot = lang_xstr(nullptr, id);
        if (slot != nullptr && *slot != nullptr && **slot != '\0') return *slot;
    }
    return fallback;
}

void draw_rect(int32_t x, int32_t y, int32_t w, int32_t h, const color* c) {
    gr_set_color(c->r, c->g, c->b, c->a);
    gr_rect(x, y, w, h, GR_MODE_2D_FLAT, true);
}

void draw_bitmap(int32_t bm, int32_t x, int32_t y) {
    gr_set_color(255, 255, 255, 255);
    gr_bitmap(bm, x, y, GR_MODE_2D_BITMAP, true);
}

// Centred text ignores the x it is given, which is why callers pass 0. Right-aligned text is
// measured and moved left so that it ends at x.
void draw_text(int32_t x, int32_t y, const char* text, int32_t align, const color* c) {
    gr_set_color(c->r, c->g, c->b, c->a);
    if (align == PAUSE_ALIGN_CENTRE) {
        x = 0x8000;
    } else if (align == PAUSE_ALIGN_RIGHT) {
        int32_t w = 0, h = 0;
        gr_get_string_size(&w, &h, text, -1, -1);
        x -= w;
    }
    gr_string(x, y, text, -1, GR_MODE_2D_BITMAP, true);
}

// Works from the real size of the screen or clip and passes false as the last argument, unlike the
// other three drawing calls, which take virtual coordinates.
void draw_dim(bool whole_screen, int32_t alpha) {
    gr_set_color(0, 0, 0, alpha);
    if (whole_screen) gr_rect(0, 0, gr_screen.width, gr_screen.height, GR_MODE_2D_FLAT, false);
    else gr_rect(0, 0, gr_clip_width(), gr_clip_height(), GR_MODE_2D_FLAT, false);
}

int32_t bitmap_width(int32_t bm) {
    int32_t w = 0, h = 0;
    if (bm >= 0) bm_get_size(bm, &w, &h);
    return w;
}

void load_bitmap() {
    // A negative handle means not loaded, so a load that gave no bitmap is tried again at the next
    // draw.
    if (Pause_bitmap < 0) Pause_bitmap = bm_load("paused.tga");
}

void centred_bitmap(int32_t y) {
    if (Pause_bitmap < 0) return;
    Pause_draw.bitmap(Pause_bitmap, (gr_virtual_width() - bitmap_width(Pause_bitmap)) / 2, y);
}

// A null value leaves the right side free for something else, such as the weapon icon or the karma
// bar.
void row(int32_t left, int32_t right, int32_t y, const char* label, const char* value) {
    Pause_draw.text(left, y, label, PAUSE_ALIGN_LEFT, &TEXT_COLOR);
    if (value != nullptr) Pause_draw.text(right, y, value, PAUSE_ALIGN_RIGHT, &TEXT_COLOR);
}

void single_player_panel() {
    const int32_t vw = gr_virtual_width(), vh = gr_virtual_height();
    // The panel follows the width of the pause bitmap, which must be loaded by now. A bitmap 256
    // wide gives a panel of 306, and on a virtual width of 640 it starts at 167.
    const int32_t panel_w = bitmap_width(Pause_bitmap) + 50;
    const int32_t panel_x = (vw - panel_w) / 2;
    const int32_t left = panel_x + 5, right = panel_x + panel_w - 5;
    Pause_draw.rect(0, 0, vw, 70, &BLACK);
    Pause_draw.rect(0, vh - 70, vw, 70, &BLACK);
    Pause_draw.rect(panel_x, 168, panel_w, 200, &PANEL_COLOR);
    Pause_draw.rect(panel_x, 165, panel_w, 3, &LINE_COLOR);
    Pause_draw.rect(panel_x, 368, panel_w, 3, &LINE_COLOR);
    Pause_draw.text(0, 178, Level_state.name, PAUSE_ALIGN_CENTRE, &TEXT_COLOR);
    char value[32];
    std::snprintf(value, sizeof value, "%d", Stats.enemy_kills);
    row(left, right, 202, text_of(6, "Kills:"), value);
    std::snprintf(value, sizeof value, "%d", Stats.other_kills);
    row(left, right, 226, text_of(7, "Civilian Deaths:"), value);
    std::snprintf(value, sizeof value, "%d", Stats.total_shots);
    row(left, right, 250, text_of(621, "Shots Fired:"), value);
    // Accuracy is a fraction, so 0.375 is shown as 37.50%.
    std::snprintf(value, sizeof value, "%3.2f%%", static_cast<double>(Stats.accuracy * 100.0f));
    row(left, right, 274, text_of(622, "Hit Percentage:"), value);
    row(left, right, 298, text_of(8, "Most Kills:"), nullptr);
    if (Stats.favourite_weapon >= 0) {
        const int32_t icon = weapon_get_select_icon(Stats.favourite_weapon);
        if (icon >= 0) Pause_draw.bitmap(icon, right - bitmap_width(icon), 298);
    }
    row(left, right, 346, text_of(10, "Karma Meter: "), nullptr);
    const int32_t third = panel_w / 3;
    // The frame: four 1-unit lines round the fill.
    const int32_t fx = right - third - 1, fw = third + 2;
    Pause_draw.rect(fx, 345, fw, 1, &TEXT_COLOR);
    Pause_draw.rect(fx, 361, fw, 1, &TEXT_COLOR);
    Pause_draw.rect(fx, 345, 1, 17, &TEXT_COLOR);
    Pause_draw.rect(fx + fw - 1, 345, 1, 17, &TEXT_COLOR);
    color fill;
    int32_t width;
    pause_karma_fill(Main_player != nullptr ? Main_player->karma : 0, third, &fill, &width);
    if (width > 0) Pause_draw.rect(right - third, 346, width, 15, &fill);
}

}  // namespace

// Starts with the real drawing functions. Whoever replaces an entry must keep its signature and
// supply a callable function, since the calls are made without a null check.
pause_draw_calls Pause_draw = {draw_rect, draw_bitmap, draw_text, draw_dim};

bool gameplay_is_paused() { return Paused; }
int32_t gameplay_pause_kind() { return Kind; }
const stats_summary& gameplay_pause_stats() { return Stats; }

void gameplay_freeze_timestamps() { timestamp_freeze(); }
void gameplay_thaw_timestamps() { timestamp_thaw(); }

void gameplay_pause(int32_t kind) {
    // A second pause is ignored, so the first kind stays in force and the clocks are not frozen
    // twice.
    if (Paused) return;
    Paused = true;
    Kind = kind;
    snd_pause_all(1);
    frametime_pause();
    gameplay_freeze_timestamps();
    for (player* p : Local_players)
        if (p != nullptr) ffb_stop_entity(p);
    player_set_paused(Main_player);
    // The statistics are combined after the clocks have stopped, and only in the single-player
    // game state.
    if (gamestate_current() == GS_IN_GAME) {
        stats_reset(&Stats);
        stats_combine(nullptr, Main_player, &Stats);
    }
}

// A pause made with the key ends only with force, so other code that unpauses routinely cannot end
// it.
void gameplay_unpause(bool force) {
    if (!Paused || (Kind == PAUSE_KIND_KEY && !force)) return;
    Paused = false;
    Kind = 0;
    snd_pause_all(0);
    frametime_unpause();
    gameplay_thaw_timestamps();
    // A player at a monitor keeps the paused mark even though the game itself runs on.
    if (Main_player != nullptr && !player_is_at_monitor(Main_player)) player_clear_paused(Main_player);
}

void gameplay_pause_key_pressed() {
    // Forces the end, so the key also lifts a pause of the other kind.
    if (Paused) gameplay_unpause(true);
    else gameplay_pause(PAUSE_KIND_KEY);
}

void gameplay_dim_screen(bool whole_screen, float factor) {
    // A factor of 1 gives alpha 128, about half dark. A factor of 2 would give 256 and is capped
    // at 255, and a negative one becomes 0.
    const int32_t alpha = std::min(static_cast<int32_t>(factor * 128.0f), 255);
    Pause_draw.dim(whole_screen, alpha < 0 ? 0 : alpha);
}

// Karma 2000 with a full width of 100 gives k of about 0.235, so a width of 23 and the second
// colour. Negative karma gives a negative width, which the panel does not draw.
void pause_karma_fill(int32_t karma, int32_t full_width, color* fill, int32_t* width) {
    const float k = static_cast<float>(karma) * KARMA_SCALE;
    *width = static_cast<int32_t>(static_cast<float>(full_width) * k);
    // The limits rise, so the first match decides: the colour changes at a karma of about 1417,
    // 2833 and 7083.
    if (k < 0.166666f) *fill = {100, 0, 0, 255};
    else if (k < 0.333333f) *fill = {100, 100, 0, 255};
    else if (k < 0.8333333f) *fill = {0, 100, 0, 255};
    else *fill = {0, 0, 100, 255};
}

void gameplay_draw_pause_screen() {
    // Comes first because the panel takes its width from this bitmap.
    load_bitmap();
    gameplay_dim_screen(true, 1.0f);
    const char* prompt = text_of(835, "Press START to continue");
    if (gamestate_current() == GS_MULTI_GAME) {
        const int32_t third = gr_virtual_height() / 3;
        centred_bitmap(third);
        Pause_draw.text(0, third + 100, prompt, PAUSE_ALIGN_CENTRE, &TEXT_COLOR);
        return;
    }
    centred_bitmap(80);
    const bool cutscene = cutscene_is_playing();
    if (!cutscene) single_player_panel();
    // Without the panel the prompt moves up under the bitmap; with it, the prompt sits at 388,
    // below the panel's lower line, which ends at 371.
    Pause_draw.text(0, cutscene ? 190 : 388, prompt, PAUSE_ALIGN_CENTRE, &TEXT_COLOR);
}
