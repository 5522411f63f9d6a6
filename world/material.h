// Level materials (materials.tbl).
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void material_read_table();

// Physical properties of a material (materials.tbl).
float material_get_density(int32_t material);
float material_get_elasticity(int32_t material);
float material_get_friction(int32_t material);
