// Carve effects that blast holes into level geometry.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void carvex_hole_load();

struct g_room;
struct vector3;
// Queues a carve (a crater cut into the level) at the position; false when refused.
bool carvex_fx_start(float radius, int32_t object, g_room* room, const vector3* position, const vector3* normal,
                     int32_t shape, int32_t flags);
// One step of the queued carves.
void carvex_fx_frame(float dt);

// Until the carve effect lands its stand-in keeps what it was asked; it queues when `queues` is set.
struct carvex_stand_in_record {
    int32_t calls;
    float last_radius;
    bool queues;
};
extern carvex_stand_in_record Carvex_stand_in;
