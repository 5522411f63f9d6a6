// World services the object core calls whose modules are being built beside it (materials and
// decals). Until they land, weak stand-ins in objects/stand_ins.cpp answer; a real definition
// anywhere in the program takes their place without a change here.
#pragma once

#include <cstdint>

struct mover_brush_object;

// Material index of a face texture's bitmap; -1 gives 0.
int32_t material_from_bitmap(int32_t bitmap);
// Removes the decals on every face of the brush's solid.
void decal_remove_from_brush(mover_brush_object* brush);
