// The speaking persona's head drawn into the HUD's head target (graphics binds and clears the
// target, saves the clip and view, and asks for the drawing through Gr_head_calls).
#pragma once

#include <cstdint>

bool hud_head_exists(int32_t persona);   // a persona record to draw
void hud_head_draw(int32_t persona);     // persona must exist
