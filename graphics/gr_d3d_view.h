// The device side of a 3D view: the Direct3D view and projection transforms for a camera and
// the point projection through them (the software view of gr_view.h is set last), the gamma
// ramp, the stage-0 mip filter, the vision-mode stack the draw passes consult, a textured
// screen quad and the motion-blur overlay of the captured previous frame. Main thread only.
#pragma once

#include "core/matrix.h"
#include "core/vector.h"
#include "graphics/gr_mode.h"

#include <cstdint>

constexpr int32_t GR_VISION_STACK_SIZE = 1000;

// The aspect factor last given to gr_d3d_setup_view.
extern float Gr_d3d_view_aspect;
// Set by the mirror renderer: the view matrix is mirrored in x while it is set.
extern uint8_t Gr_mirror_view;
// Set while the overlay holds the screen capture as owner 0.
extern uint8_t Gr_screen_overlay_on;

// fov in degrees; aspect_factor = clip height x aspect / clip width.
void gr_d3d_setup_view(const matrix3* orient, const vector3* pos, float fov, float aspect_factor);
// True when the point is in front of the camera and inside the clip bounds.
bool gr_d3d_project_point(const vector3* pos, float* sx, float* sy);
// The int gamma table into the device ramp (only while the device is ready).
void gr_d3d_set_gamma_ramp();
// 0 POINT, 1 LINEAR, others leave the filter as it is.
void gr_d3d_set_mip_filter(int32_t filter);

// A push onto a full stack and a pop of an empty one do nothing.
int32_t gr_vision_mode_push(int32_t mode);
void gr_vision_mode_pop();
// The top value, -1 when empty.
int32_t gr_vision_mode_get();

void gr_d3d_screen_quad(int32_t bm, int32_t left, int32_t top, int32_t right, int32_t bottom, float u_left,
                        float v_top, float u_right, float v_bottom, int32_t r, int32_t g, int32_t b, int32_t a,
                        gr_mode mode);
void gr_screen_overlay_start();
void gr_screen_overlay_draw(int32_t alpha);
void gr_screen_overlay_stop();
