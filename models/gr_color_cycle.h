// Palette cycling on a character instance: each frame the instance's cycle advances and its
// palette is rebuilt from the base character's; when one of the cycle's textures is bound, the
// instance's palette is made current. Called by the character renderer. Main thread only.
#pragma once

#include <cstdint>

struct character_instance;

void gr_color_cycle_update(character_instance* instance);
void gr_color_cycle_select(character_instance* instance, int32_t bitmap);
