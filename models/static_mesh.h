// Static meshes (.k3d names, .zqm files) and their cache: found by name or loaded.
#pragma once

#include <cstdint>

struct k3d_mesh;
k3d_mesh* k3d_load(const char* name, int32_t mode, float* radius_out, int32_t flag, int32_t buffer);
