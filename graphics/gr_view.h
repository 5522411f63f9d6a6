// The 3D view: the depth scale of the software view that screen-space draws multiply their
// reciprocal depth by.
#pragma once

float gr_view_z_scale();
