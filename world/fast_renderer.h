// The fast static-geometry renderer: its per-level render settings and level_far_clip.tbl.
#pragma once

// Fog start of the level (-1 when the level sets none) and its far clip distance.
extern float Level_fog_start;
extern float Level_far_clip;

void level_far_clip_read_table();
