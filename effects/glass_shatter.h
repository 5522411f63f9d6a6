// Breaking glass: panes (rooms of the level solid with the glass marks and a life) and the glass
// faces (face flag 0x40) of mover brushes. A broken pane plays the smash, is cut into a jittered
// grid of shards, lets go of what rested on it and waits among the 16 pending panes until no
// carve runs; then its faces and room leave the level. A broken brush goes at once.
// Main thread only; glass_init (glass_shards.h) resets the pending panes at each level start.
#pragma once

#include "core/vector.h"

#include <cstdint>

struct g_face;
struct g_room;
struct mover_brush_object;

constexpr int32_t GLASS_MAX_PENDING = 16;
constexpr int32_t GLASS_GRID_SIZE = 16;

struct glass_grid_vertex {
    vector3 position;
    float s, t;
};
// The grid of the last cut, indexed [column][row], and its size; glass_draw_web draws it.
extern glass_grid_vertex Glass_grid[GLASS_GRID_SIZE][GLASS_GRID_SIZE];
extern int32_t Glass_grid_columns, Glass_grid_rows;
// The sound instance of the last "Glass Smash", -1 none.
extern int32_t Glass_last_smash;

// False (doing nothing) when glass_mark_pane refuses the face; else the smash, the cut and true.
bool glass_shatter_face(g_face* face, const vector3* point, const vector3* direction, float damage);
// The same with the shards flying away from the point.
bool glass_shatter_face_radial(g_face* face, const vector3* point, float damage);
// Panes and glass brushes caught in a blast box about the position.
void glass_shatter_radius(const vector3* position, const vector3* box_min, const vector3* box_max, float damage,
                          float radius);
// Shatters a glass face of the brush and removes the brush; always true.
bool glass_shatter_mover(mover_brush_object* brush, g_face* face, const vector3* point, const vector3* direction,
                         float damage);
// Removes the pending panes unless a carve runs.
void glass_flush_pending();
// The yellow lines of the last cut's grid.
void glass_draw_web();
// False for a null face, one without exactly four corners, a pane already pending or a full
// list; else the face's room becomes pending.
bool glass_mark_pane(g_face* face);
// "Glass Smash" at the position, unless the last one still plays.
void glass_play_smash(const vector3* position);

// The level-start part of glass_init: no pane pending, no smash playing, the row looked up.
void glass_shatter_level_start();
int32_t glass_pending_count();
bool glass_pane_is_pending(const g_room* room);
