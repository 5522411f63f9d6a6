// Textures and render targets of the device: the texture table built at device set-up and
// released at close, and the render targets (HUD head, screen capture) that a device reset
// takes away and the restore makes again. Main thread only.
#pragma once

void gr_d3d_texture_table_init();
void gr_d3d_release_all_textures();
void gr_head_target_create();
void gr_head_target_release();
bool gr_head_target_exists();
// The screen-capture texture around a device reset.
void gr_screen_texture_release_for_reset();
void gr_screen_texture_recreate();
