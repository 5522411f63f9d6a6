// Entity shadows: the shadow render target, made by the detail option Shadow_mode and taken
// away around a device reset.
#pragma once

void shadow_create_target();
void shadow_release_target();
bool shadow_target_exists();
// Draws the entity shadows of the frame over the visible rooms.
void shadow_render_frame();
