// Static meshes (.k3d names, .zqm files) and their cache: found by name or loaded.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

struct k3d_mesh;
k3d_mesh* k3d_load(const char* name, int32_t mode, float* radius_out, int32_t flag, int32_t buffer);
// Preloads the texture bitmaps of every level of detail and sub-mesh of the mesh.
void k3d_preload_bitmaps(k3d_mesh* mesh);

struct vector3;
// Moves a mesh to the free ring; without force a persistent mesh stays loaded.
void k3d_release(k3d_mesh* mesh, bool force);
int32_t k3d_sphere_count(const k3d_mesh* mesh);
bool k3d_get_sphere(const k3d_mesh* mesh, int32_t index, vector3* centre, float* radius);
