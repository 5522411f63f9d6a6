// The fast static-geometry renderer: its per-level render settings (read by the device's fog
// set-up) and level_far_clip.tbl, read at device set-up.
#pragma once

// Fog start of the level (-1 when the level sets none) and its far clip distance.
extern float Level_fog_start;
extern float Level_far_clip;
// The level asks for the screen to be cleared in its fog colour.
extern bool Level_switch_fog_clear;

void level_far_clip_read_table();
