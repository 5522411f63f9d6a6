// Line effects: the short-lived beams the rail weapons leave between the muzzle and the end of a
// shot, four crossed coloured fans that widen and fade over three quarters of a second. At most
// eight show at once; a shot fired while eight show leaves none. Main thread only.
#pragma once

#include "core/matrix.h"
#include "core/vector.h"

#include <cstdint>

constexpr int32_t LINEFX_NODES = 8;
constexpr float LINEFX_LIFE = 0.75f;

struct linefx_node {
    vector3 base;        // the start moved back one unit along the forward row
    vector3 end;
    matrix3 orientation;
    vector3 across_1;    // unit(right + up)
    vector3 across_2;    // unit(up - right)
    float value;         // recorded for the caller
    int32_t owner;
    float age;
    linefx_node* next;
    linefx_node* prev;
};

// The fan colours (r, g, b), opaque.
constexpr uint8_t LINEFX_DARK_BLUE[3] = {0, 0, 96};
constexpr uint8_t LINEFX_TEAL[3] = {0, 96, 128};
constexpr uint8_t LINEFX_GREY[3] = {128, 128, 128};

void linefx_reset();
void linefx_spawn(int32_t owner, const vector3* start, const matrix3* orientation, float value, const vector3* end);
void linefx_frame();
void linefx_render();
// The active nodes in ring order (tests and statistics): first, next (null at the end).
const linefx_node* linefx_first_active();
const linefx_node* linefx_next_active(const linefx_node* node);
