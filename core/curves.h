// Two curve types over vector3 points: a cubic Bezier curve of four control points (evaluated
// through references that may point at other points) and a spline through up to 30 points,
// evaluated as a Catmull-Rom curve with extended end points. Drawn with the 3D line call.
#pragma once

#include "core/vector.h"

#include <cstdint>

constexpr int SPLINE_MAX_POINTS = 30;

struct bezier_curve {
    vector3 points[4];
    const vector3* refs[4];  // the control points in use
};

// Slot 0 is an extra point before the first, slots 1..count the points, count + 1 an extra after.
struct spline {
    vector3 slots[SPLINE_MAX_POINTS + 2];
    int count;
};

float bezier_basis(int i, float t);  // 0 for an index outside 0..3
void bezier_init(bezier_curve* curve, const vector3* p0, const vector3* p1, const vector3* p2, const vector3* p3);
bezier_curve* bezier_construct(bezier_curve* curve, const vector3* p0, const vector3* p1, const vector3* p2,
                               const vector3* p3);
void bezier_link_points(bezier_curve* curve);
void bezier_evaluate(const bezier_curve* curve, vector3* out, float t);
// Draws a line strip of `segments` pieces with the all-zero render-mode word of debug lines.
void bezier_draw(const bezier_curve* curve, int segments);
// The line call bezier_draw uses, with its render-mode word: the 3D line call of the floor above,
// which the spine installs at start-up (null draws nothing); tests point it elsewhere to watch.
extern bool (*Curve_draw_line)(const vector3* p0, const vector3* p1, uint32_t mode);

// More than 30 points leave an empty spline.
void spline_set_points(spline* s, int count, const vector3* points);
spline* spline_init(spline* s, int count, const vector3* points);
// t counts points: 0 is the first, count − 1 the last; from there it runs toward the extra end.
void spline_evaluate(const spline* s, vector3* out, float t);
