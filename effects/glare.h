// Glares and their types (glares_game.tbl).
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void glare_lists_init();

struct g_room;
// The glares registered with a room; the glare-type flashes of the frame.
void glare_room_render(g_room* room);
void flash_render_glares();
// The breakable-glass pieces attached to a room.
void glass_render_attached(g_room* room);
struct game_object;
struct glare;
// Glare type of the name (case-insensitive), -1 when none.
int32_t glare_type_find(const char* name);
// A glare of the type at the object's prop point; null when none could be made.
glare* glare_create_on_object(int32_t type, game_object* obj, int32_t prop_point);
