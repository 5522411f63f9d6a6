// Level objectives.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void objective_init();
struct player;
// The objectives control: opens the objectives screen (player flag bit 18, 200 ms timer) and
// keeps it open while held (bit 19).
void objective_show_screen(player* p);
void objective_hold_screen(player* p);
// The level objective record: per objective entry of the level list, the difficulty at which it
// was completed in this level, -1 when not.
constexpr int32_t OBJECTIVE_RECORD_SIZE = 100;
extern int8_t Level_objective_record[OBJECTIVE_RECORD_SIZE];
// The framed panel of (columns + 2) x (rows + 2) tiles of 16 units at the clip origin, in the HUD
// tint with its alpha scaled by alpha / 255 (the objectives screen and the HUD help box).
void objective_draw_frame(int32_t columns, int32_t rows, int32_t alpha);
