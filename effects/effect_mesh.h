// Effect meshes drawn with the device's own transform: each effect submesh keeps static buffers
// built at load; each frame a mesh's sampled pose, turned to the camera by its facing mode,
// becomes the world transform and its texture's sampled intensity and alpha the texture factor.
// Also the glass shards of a room and the fan of a line-effect segment. Main thread only.
#pragma once

#include "core/matrix.h"
#include "core/vector.h"

#include <cstdint>

struct k3d_lod;
struct effect_object;
struct g_room;
struct fxtune_record;

constexpr uint32_t VFX_MESH_MODE_ADD = 0x108c41u;
constexpr uint32_t VFX_MESH_MODE_SUBTRACT = 0x130c41u;
constexpr uint32_t VFX_MESH_MODE_ALPHA = 0x118c41u;

bool vfx_create_buffers(k3d_lod* submesh);
void vfx_release_buffers(k3d_lod* submesh);
void vfx_render_mesh(effect_object* effect, const vector3* position, const matrix3* orientation, float fraction);
void vfx_set_world(const vector3* position, const matrix3* orientation, const vector3* scale);
void vfx_set_world_identity();
void vfx_draw_submesh(k3d_lod* submesh, int32_t red, int32_t green, int32_t blue, int32_t alpha,
                      const vector3* position, const matrix3* orientation, const vector3* scale, uint32_t mode);
void vfx_mesh_begin();
void vfx_mesh_end();
// The pose of a mesh's tracks at a fraction of the pass.
struct vfx_mesh;
void effect_sample_keys(float fraction, const vfx_mesh* mesh, vector3* position, matrix3* orientation, vector3* scale);
// The local orientation a facing mode gives a mesh at the local position, seen from the camera.
void vfx_face_camera(int32_t facing, const vector3* position, const vector3* camera, matrix3* orientation);
// The tuning record that thins an effect's facing meshes, false when none applies.
bool vfx_mesh_tuning(const effect_object* effect, fxtune_record* out);
void effect_render_particles(effect_object* effect);
void glass_render_attached(g_room* room);
void linefx_draw_fan(const vector3* base_centre, const vector3* apex, const vector3* across, float width, float alpha,
                     float apex_alpha);
