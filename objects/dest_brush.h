// Destructible brushes and their debris (db_debris.tbl).
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void db_debris_read_table();

struct g_room;
// Damage to a destructible brush room from the source's handle; true when this damage broke it.
bool dest_brush_apply_damage(g_room* brush, float damage, int32_t source);
struct dest_brush;
// Destroys the brush of the uid, or the given record, regardless of its life.
bool dest_brush_destroy(int32_t uid, dest_brush* record);
