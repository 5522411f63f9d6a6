// The stinger: the shoulder-held rocket launcher with a lock-on outside matches. What the rest of
// the game and the tests reach of it beyond its five family functions.
// Main thread only.
#pragma once

#include <cstdint>

#include "objects/object.h"

struct gun;
struct entity;

constexpr int32_t STINGER_HISTORY = 16;

// A handle of 0 or more starts seeking that character; -1 is the full lock reset. Nothing for a
// gun that is not a stinger.
void stinger_set_lock_target(gun* g, object_handle target);
// Moves and draws the lock marker; once a frame while the read-out visits the lock target.
void stinger_render_lock_on(gun* g);
// The stinger's part of the targeting read-out over the owner's view: the lock drops when its
// target left the view, the marker follows the target.
void stinger_visit_targets(gun* g);
// One lock scan, as a press of the secondary control outside a match starts it.
void stinger_lock_scan(gun* g);
// Drops the lock of the holder's current gun when it is a stinger (seating in a vehicle, a
// cut-scene's start).
void stinger_drop_lock(entity* holder);

// The lock as the tests read it.
struct stinger_lock_view {
    object_handle target;
    bool locked;
    int32_t marker_x, marker_y;
    float marker_spin;
    int32_t history_count;
    int32_t sight_texture;  // the bitmap in the sight screen's place now
};
bool stinger_lock_state(const gun* g, stinger_lock_view* out);
// The sight screen's two bitmaps: as loaded, and the locked one.
int32_t stinger_sight_bitmap(bool locked);
