// Environment mapping of shiny meshes: the table environment_mapping.tbl (at most 10 meshes
// with their reflection amounts), read after the device is created, and the second texture
// stage that blends the environment texture over a mesh, addressed by the camera-space normal.
// The stage is switched only while the detail option Environment_mapping is on. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t GR_ENVMAP_TABLE_SIZE = 10;
constexpr int32_t GR_ENVMAP_NAME_SIZE = 256;

void gr_envmap_load_table();
// Case-sensitive; empty entries never match.
bool gr_envmap_find(const char* mesh_name, float* amount);
void gr_envmap_stage_set(float amount);
void gr_envmap_stage_clear();
void gr_envmap_restore_stages();
// The texture-factor alpha that an amount gives (0..255).
uint32_t gr_envmap_factor_alpha(float amount);
