// The device side of a 3D view: the Direct3D view and projection transforms for a camera and
// the point projection through them. The software view (gr_view.h) is set last. Main thread only.
#pragma once

#include "core/matrix.h"
#include "core/vector.h"

// fov in degrees; aspect_factor = clip height x aspect / clip width.
void gr_d3d_setup_view(const matrix3* orient, const vector3* pos, float fov, float aspect_factor);
// True when the point is in front of the camera and inside the clip bounds.
bool gr_d3d_project_point(const vector3* pos, float* sx, float* sy);
