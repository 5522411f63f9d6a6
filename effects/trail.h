// Trail types (trails.tbl).
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void trail_tbl_load();

void trail_frame();

struct vector3;
// Trail type of trails.tbl by name (case-insensitive), -1 when none; a trail of the type started
// at the position (slot 0-15, -1 when none could start), its head moved, and its end.
int32_t trail_type_find(const char* name);
int32_t trail_start(int32_t type, const vector3* position);
void trail_set_position(int32_t slot, const vector3* position);
void trail_stop(int32_t slot);
