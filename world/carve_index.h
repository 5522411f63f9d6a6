// The carve engine's view of one room's faces in list order through the room's tree, so that
// the rays and the weld look only at faces near them yet meet them in the order the face list
// gives (which decides ties). Pinned, the index stands while corners are welded into faces.
#pragma once

#include <cstdint>

#include "core/vector.h"
#include "world/bbox_tree.h"
#include "world/face.h"

struct g_face;
struct g_room;

// On by default; off, every search and every state of the carve walks the rooms' face lists as
// the index and the carve's survey would answer them.
extern bool G_carve_room_index;

// False when the room's tree does not hold its faces: callers walk the face list instead.
bool carve_room_index_pin(const g_room* room);
void carve_room_index_unpin();
// For the carve's survey, the checks the index makes of a room, split so that one walk of the
// room's list can make the faces' part: the tree's own (nesting, depth), stamping its nodes
// and counting the faces filed in them; then each filed face's.
// While on, the index of a room of the running carve comes from the carve's survey.
void carve_index_from_survey(bool on);
bool carve_index_check_tree(const g_room* room, uint32_t stamp, int32_t* faces_in_tree);

namespace carve_index_detail {
// Within up to rounding: recomputed bounds stray by an ulp or so.
constexpr float NEST_SLACK = 1e-5f;
inline bool box_within(const vector3& min_a, const vector3& max_a, const vector3& min_b, const vector3& max_b) {
    return min_a.x >= min_b.x - NEST_SLACK && min_a.y >= min_b.y - NEST_SLACK && min_a.z >= min_b.z - NEST_SLACK &&
           max_a.x <= max_b.x + NEST_SLACK && max_a.y <= max_b.y + NEST_SLACK && max_a.z <= max_b.z + NEST_SLACK;
}
}  // namespace carve_index_detail

// Filed in a node of the checked tree (a face names the node whose list holds it), within it.
// Inline: the survey asks it of every filed face of its rooms.
inline bool carve_index_face_filed_well(const g_face* f, uint32_t stamp) {
    return f->bbox_node->mark == stamp &&
           carve_index_detail::box_within(f->bounds_min, f->bounds_max, f->bbox_node->min, f->bbox_node->max);
}

// The room's faces whose bounds hold the point (inclusive), in list order, into out (room for
// every face of the pool); -1 when the room has no usable index.
int32_t carve_room_faces_at(const g_room* room, const vector3* point, g_face** out);
