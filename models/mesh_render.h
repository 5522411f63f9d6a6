// Static mesh drawing from the buffers built when the file was read, the level-of-detail pick,
// and the hardware lights shared with the character renderer: up to three, from the level's
// lights at the model or from a three-light rig around it. Main thread only.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"
#include "graphics/gr_mode.h"

struct k3d_mesh;
struct k3d_lod;
struct k3d_geometry;
struct mesh_render_params;
struct mesh_queue_entry;
struct character_lod_slot;
struct character_instance;

constexpr int32_t MESH_LIGHTS_MAX = 3;

// Triangles of meshes drawn since the counter was last cleared (the frame statistic).
extern int32_t Mesh_triangles_drawn;

// With submesh -1 every submesh is queued and the submesh count answered; with a submesh index
// that one, answering 1 when an entry was added (then *entry_out names it) and 0 when none.
int32_t k3d_queue_render(k3d_mesh* mesh, const vector3* position, const matrix3* orientation,
                         const mesh_render_params* params, int32_t submesh, mesh_queue_entry** entry_out = nullptr);
k3d_lod* k3d_pick_lod(k3d_mesh* mesh, int32_t submesh, int32_t forced, float distance);
void k3d_render(k3d_lod* lod, const vector3* position, const matrix3* orientation, const mesh_render_params* params,
                gr_mode mode);
// The vision modes' change of a mode word whose colour operation is 2 and blend 3.
gr_mode mesh_vision_mode_word(gr_mode mode, int32_t vision);
void k3d_render_begin();
void k3d_render_end();

// The light a mesh draw described to the device (tests): position, colour and the ambient of light 0.
struct mesh_light_info {
    int32_t type;       // 1 point, 2 spot, 3 directional
    vector3 position;
    float radius;
    float color[3];
};
void mesh_lights_setup(const k3d_geometry* geometry, const mesh_render_params* params, const vector3* position,
                       const matrix3* orientation);
void mesh_lights_teardown(const mesh_render_params* params);
// What the last set-up described: the light count, each light and light 0's ambient.
int32_t mesh_lights_described(mesh_light_info out[MESH_LIGHTS_MAX], float ambient[3]);

// Characters, skinned on the processor at every draw.
struct k3d_batch;
extern int32_t Character_triangles_drawn;
// Set while the first-person overlays are drawn: characters then sort no translucent triangles.
extern bool Character_sort_suppressed;
// Set around the draw into the HUD head target: [0] keeps characters from sorting translucent
// triangles, [1] turns the light rig by the rig orientation even without its flag.
extern uint8_t head_draw_flags[2];
// The swap-pair and chrome bitmaps, loaded again whenever a character LOD's buffers are built.
void character_load_render_bitmaps();
mesh_queue_entry* character_instance_queue_render(character_instance* instance, const vector3* position,
                                                  const matrix3* orientation, const mesh_render_params* params);
int32_t character_batch_texture(const character_lod_slot* slot, const k3d_batch* batch,
                                const mesh_render_params* params);
// Skins the LOD into its vertex buffer; the vertices written (0 without bones or on a lock failure).
int32_t character_skin_vertices(character_instance* instance, const k3d_geometry* geometry, bool morph,
                                const vector3* position, const matrix3* orientation);
void character_render_begin();
void character_render_end();
void character_render(character_lod_slot* slot, character_instance* instance, const vector3* position,
                      const matrix3* orientation, const mesh_render_params* params);
