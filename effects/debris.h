// Rock debris and gibs.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void gib_init();
void debris_init();

struct g_room;
void debris_render_room(g_room* room);

void debris_do_frame();
