// Entity drawing: culling, level of detail, the light rig with hit flashes and scope tints, the
// debug sphere view, the fade under reduced gore and the props hung on the body. Each drawn
// entity flushes the mesh render queue twice (body, then props), so that its vision mode and
// parameters apply to its own meshes only. Main thread only.
#pragma once

#include <cstdint>

struct entity;
struct vector3;

// Every entity body drawn as a small green wire sphere (the console command entity_spheres).
extern bool Entity_render_as_spheres;
// The rig colour of every body while the view player's night vision is on.
extern const uint8_t ENTITY_NIGHT_VISION_RIG[3];

// The forced level of detail for a body of the class at the position; -1 for a class index
// outside the class table.
int32_t entity_class_lod(const vector3* position, int32_t class_index);
// Draws the props hung on the body (tinted: the body's rig tints apply).
void entity_render_props(entity* e, bool tinted, const float tints[3]);

// How entity drawing flushes its queued meshes; tests put a recorder in front of the draw.
extern void (*Entity_render_flush)();
