// Entity shadows. In single-player views, up to three characters or humanoid corpses near the
// eye cast a soft dark patch on the upward faces under them: each gets a pyramid volume from a
// virtual light above it, the faces inside are clipped and blended over the floor, textured
// with the caster's silhouette (Shadow_mode 2, drawn into a square render target) or a round
// spot (mode 1). The target lives from device set-up to loss or close and is made again after
// every reset. Main thread only; the portal renderer draws the pass once per view.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"

struct character_instance;
struct corpse_object;
struct entity;
struct g_face;
struct g_room;
struct model;

constexpr int32_t SHADOW_CANDIDATES_MAX = 16;
constexpr int32_t SHADOW_DRAWN_MAX = 3;
constexpr int32_t SHADOW_POLY_MAX = 31;   // points of a face, before and after clipping
constexpr float SHADOW_FAR_SQUARED = 225.0f;
constexpr float SHADOW_FULL_SQUARED = 36.0f;
constexpr float SHADOW_FADE_PER_UNIT = 0.005291005f;  // 1/189 per unit of squared distance

enum shadow_mode : int32_t { SHADOW_MODE_OFF = 0, SHADOW_MODE_SPOT = 1, SHADOW_MODE_SILHOUETTE = 2 };

// Switched from Shadow_mode at each target creation; console "shadows".
extern bool Shadows;
extern bool Shadows_debug;
// The soft_shadows command's flag and size; nothing draws by them.
extern bool Shadow_soft;
extern int32_t Shadow_soft_size;
// Read and reset by the render statistics overlay.
extern int32_t Shadow_stat_count;
extern int64_t Shadow_stat_cycles;
// "(SHADOWS: %dx/%d%%)\n" for a frame of total cycles (at least 1); both counters start again.
void shadow_stats_take(int64_t total_cycles, char* line, int32_t size);

struct shadow_candidate {
    entity* caster_entity;        // one of the two is set
    corpse_object* caster_corpse;
    g_room* room;                 // the drawn room whose object ring held it
    float fade;
    float distance_squared;
};

struct shadow_weapon {
    model* world_model;           // null: none
    vector3 position;             // in the character's model space
    matrix3 orientation;
};

struct shadow_caster {
    float radius;
    character_instance* character;
    int32_t root_bone;
    vector3 origin;
    matrix3 orientation;
    shadow_weapon weapons[2];
};

// Planes in the order floor cap, four sides, top cap; a point is inside when it is behind all.
struct shadow_volume {
    plane planes[6];
    vector3 light;
    vector3 centre;
    vector3 floor;
    vector3 corners[4];
    matrix3 frame;                // right, up, forward'
    vector3 bbox_min, bbox_max;
    float cone_angle;             // radians, full
    float tan_half;
    float tan_half_copy;
    float texture_scale;
    float fade;
};

// Device set-up, loss and close (the graphics layer calls them through its device hooks).
void shadow_create_target();
void shadow_release_target();
bool shadow_target_exists();
// The mode the passes draw in: the detail option at the last creation, with spots standing in
// for silhouettes while no target could be made.
int32_t shadow_draw_mode();
int32_t shadow_target_size();
int32_t shadow_softness();
float shadow_blur_spread();
// The passes of the shadow being drawn (0 before the first begin).
int32_t shadow_blur_steps();

// The frame (once per view, from the portal renderer's end-of-frame pass).
void shadow_render_frame();
// The frame over the given drawn rooms, in drawing order.
void shadow_render_rooms(g_room* const* rooms, int32_t count);
void shadow_collect_casters(g_room* room);
// The candidates collected by the frame so far (tests).
int32_t shadow_candidate_list(const shadow_candidate** list);
bool shadow_distance_fade(const vector3* position, float* fade, float* distance_squared);
void shadow_caster_from_entity(entity* e, shadow_caster* out);
void shadow_caster_from_corpse(corpse_object* c, shadow_caster* out);
void shadow_draw_caster(g_room* room, const shadow_caster* caster, float fade, float distance_squared);
// False (and nothing built) when the light lies inside the caster's sphere or the radius is 0.
bool shadow_volume_build(const shadow_caster* caster, float fade, shadow_volume* out);
void shadow_volume_to_local(shadow_volume* volume, const vector3* position, const matrix3* orientation);
// A null brush position and orientation project onto level faces.
void shadow_project_room(g_room* room, const shadow_caster* caster, const shadow_volume* volume,
                         const vector3* brush_position, const matrix3* brush_orientation);
void shadow_project_faces(const shadow_caster* caster, const shadow_volume* volume, g_face* first,
                          const vector3* brush_position, const matrix3* brush_orientation);
void shadow_project_brush_faces(const shadow_caster* caster, const shadow_volume* volume, g_face* first,
                                const vector3* brush_position, const matrix3* brush_orientation);

// The texture side of one shadow.
bool shadow_render_caster(const shadow_caster* caster, const shadow_volume* volume);
bool shadow_draw_entities(const shadow_caster* caster, const shadow_volume* volume);
void shadow_begin_pass(float distance_squared);
void shadow_build_polygons(int32_t count, const vector3* points, const float* u, const float* v, const float* alpha);
void shadow_end_pass();
