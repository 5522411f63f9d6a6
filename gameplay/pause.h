// Pause and the game clock: the paused flag with its kind (1: ended only by force), the freeze
// count of the timestamps' game clock, dimming and the pause screen. The pause screen draws
// through Pause_draw, which tests may replace to record what is drawn. Main thread only.
#pragma once

#include <cstdint>

#include "player_weapons/statistics.h"

struct color;

enum : int32_t { PAUSE_KIND_LEAVE = 0, PAUSE_KIND_KEY = 1 };
enum : int32_t { PAUSE_ALIGN_LEFT = 0, PAUSE_ALIGN_CENTRE = 1, PAUSE_ALIGN_RIGHT = 2 };

void gameplay_freeze_timestamps();
void gameplay_thaw_timestamps();
int32_t gameplay_pause_kind();
// The statistics the pause screen shows, taken when the pause began in state 12.
const stats_summary& gameplay_pause_stats();
void gameplay_dim_screen(bool whole_screen, float factor);
// The pause key: a kind-1 pause, or its forced end.
void gameplay_pause_key_pressed();

// The pause screen's drawing, in virtual coordinates.
struct pause_draw_calls {
    void (*rect)(int32_t x, int32_t y, int32_t w, int32_t h, const color* c);
    void (*bitmap)(int32_t bm, int32_t x, int32_t y);
    void (*text)(int32_t x, int32_t y, const char* text, int32_t align, const color* c);
    void (*dim)(bool whole_screen, int32_t alpha);
};
extern pause_draw_calls Pause_draw;
// The karma bar's fill colour and width for a karma value and a full width.
void pause_karma_fill(int32_t karma, int32_t full_width, color* fill, int32_t* width);
