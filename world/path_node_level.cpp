// The level's nav points: section 0x20000 in every version form, and the fix-up after the walk.
#include <cmath>

#include "core/console.h"
#include "core/fatal_error.h"
#include "core/stream_reader.h"
#include "world/level_file.h"
#include "world/path_node.h"
#include "world/world_game_calls.h"

namespace {

// The smallest record of any version (uid, bool, height, position, radius, flags, aux, link
// count) and its byte of the neighbour pass.
constexpr int64_t NAV_RECORD_MIN_BYTES = 37 + 1;
constexpr float DEGREES_TO_RADIANS = 0.0174533f;

// A multiplayer match needs nodes a player fits through.
bool fit_for_multiplayer(const g_path_node* n) {
    return n->radius >= 0.5f && n->height >= 2.0f && !(n->flags & NAV_NO_WALKERS);
}

// Fields are read in file order, and values with no use here are read and dropped to keep the
// stream in step. Old files only add flag bits and events are appended, so n must arrive with
// flags and event_count at zero.
void read_record(stream_reader* s, g_path_node* n) {
    n->uid = stream_read_int_v(s, 0, 0);
    stream_read_bool(s, 0, false);
    n->height = stream_read_float(s, 0, 0.0f);
    stream_read_vector(s, &n->position, 0);
    n->radius = stream_read_float(s, 0, 0.0f);
    n->pass_radius = n->radius;
    if (!stream_version_at_least(s, 213)) {
        if (stream_read_int_v(s, 0, 0) != 0) n->flags |= NAV_NO_WALKERS;
        if (stream_read_bool(s, 0, false)) n->flags |= NAV_DIRECTIONAL;
    } else {
        n->flags = stream_read_uint_v(s, 0, 0);
        // Files from 213 to 248 get all three type bits, so a node mask naming one of the types
        // still matches their nodes.
        if (!stream_version_at_least(s, 249)) n->flags |= NAV_TYPE_ALL;
    }
    if (n->flags & NAV_NO_PASSING) n->pass_radius = 0.0f;
    // The matrix is in the stream only when this bit is set, so testing it before the flags are
    // complete would shift the later reads.
    if (n->flags & NAV_DIRECTIONAL) {
        stream_read_matrix(s, &n->orientation, 0);
        float cone = stream_read_float(s, 214, 90.0f);
        // Half the cone angle is kept as a cosine: 90 degrees gives cos(45), about 0.707.
        n->cone_cos = std::cos(cone * 0.5f * DEGREES_TO_RADIANS);
    }
    // Old files hold these flags as separate bools after the orientation; the middle one is
    // dropped.
    if (!stream_version_at_least(s, 213)) {
        if (stream_read_bool(s, 0, false)) n->flags |= NAV_SPECIAL;
        stream_read_bool(s, 0, false);
        if (stream_read_bool(s, 0, false)) n->flags |= NAV_OLD_40;
    }
    n->aux_value = stream_read_float(s, 0, 0.0f);
    n->object_uid = static_cast<int32_t>(stream_read_uint_v(s, 277, 0xFFFFFFFFu));
    // Only versions 225 to 232 carry this value, and it is read just to move past it.
    if (!stream_version_at_least(s, 233)) stream_read_uint_v(s, 225, 0xFFFFFFFFu);
    int32_t links = stream_read_int_v(s, 0, 0);
    if (links > PATH_NODE_MAX_EVENTS)
        fatal_error("too many links (max %d) from nav uid: %d", PATH_NODE_MAX_EVENTS, n->uid);
    for (int32_t i = 0; i < links; ++i) {
        int32_t uid = stream_read_int_v(s, 0, 0);
        if (n->event_count < PATH_NODE_MAX_EVENTS) n->events[n->event_count++] = uid;
    }
}

}  // namespace

// Works in two passes because the link lists follow all the records, so a link may name a node
// that comes later. Damaged data returns true and keeps what was read so far; only the multiplayer
// check returns false.
bool level_file_read_nav_points(stream_reader* s) {
    path_node_table* table = &Path_node_table;
    int32_t count = stream_read_int_v(s, 0, 0);
    if (!level_file_count_fits(s, count, NAV_RECORD_MIN_BYTES)) {
        console_printf("Level %s: nav points have a bad count %d\n", stream_get_name(s), count);
        return true;
    }
    const int32_t first = table->count;
    for (int32_t i = 0; i < count; ++i) {
        g_path_node* n = g_path_node_alloc();
        read_record(s, n);
        // This node is not in the table yet, so it is freed here. The nodes read before it stay,
        // but get no neighbours from this section because the second pass is skipped.
        if (stream_error(s) != 0 || level_file_chunk_left(s) < 0) {
            console_printf("Level %s: nav point %d runs past its section\n", stream_get_name(s), i);
            g_path_node_free(n);
            return true;
        }
        if (World_game_calls.multiplayer_active && World_game_calls.multiplayer_active() && !fit_for_multiplayer(n)) {
            console_printf("Level %s: nav point uid %d is too small for a multiplayer match\n", stream_get_name(s),
                           n->uid);
            g_path_node_free(n);
            return false;
        }
        if (table->count < PATH_NODE_TABLE_SIZE) {
            table->nodes[table->count++] = n;
        } else {
            g_path_node_free(n);
        }
    }
    // Directed links by table index. Records past the table still hold their list in the file.
    for (int32_t i = 0; i < count; ++i) {
        int32_t links = stream_read_byte(s);
        if (stream_error(s) != 0 || !level_file_count_fits(s, links, 4)) return true;
        g_path_node* n = first + i < table->count ? table->nodes[first + i] : nullptr;
        for (int32_t k = 0; k < links; ++k) {
            int32_t index = stream_read_int_v(s, 0, 0);
            // The index has already left the stream, so a skipped link keeps the next one aligned.
            if (n == nullptr || index < 0 || index >= table->count) continue;
            g_path_node* other = table->nodes[index];
            bool known = false;
            // A repeated link is stored once, and links past the eighth are read but dropped.
            for (int32_t j = 0; j < n->neighbour_count; ++j) known |= n->neighbours[j] == other;
            if (!known && n->neighbour_count < PATH_NODE_MAX_NEIGHBOURS) n->neighbours[n->neighbour_count++] = other;
        }
    }
    return true;
}

// Run once per load: afterwards events and object_uid hold handles, which a second run would look
// up as uids.
void path_node_level_fixup() {
    const world_game_calls& calls = World_game_calls;
    for (int32_t i = 0; i < Path_node_table.count; ++i) {
        g_path_node* n = Path_node_table.nodes[i];
        for (int32_t k = 0; k < n->event_count; ++k) {
            int32_t handle;
            if (!calls.event_handle_of_uid || !calls.event_handle_of_uid(n->events[k], &handle)) {
                // Handles already written for this node are dropped too; a null hook counts as a
                // miss.
                n->event_count = 0;
                break;
            }
            n->events[k] = handle;
        }
        if (n->object_uid != -1) {
            int32_t handle;
            // Only a successful look-up makes handle readable; a null hook or a miss gives -1.
            n->object_uid = calls.object_handle_of_uid && calls.object_handle_of_uid(n->object_uid, &handle) ? handle : -1;
        }
    }
}
