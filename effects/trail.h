// Trail types (trails.tbl).
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void trail_tbl_load();

void trail_frame();
