// Climb regions, level regions and level decals.
#include "world/level_sections.h"

#include <algorithm>

#include "core/bbox.h"
#include "core/console.h"
#include "core/intersect.h"
#include "core/stream_reader.h"
#include "world/level_region.h"
#include "graphics/bitmap.h"
#include "world/decal.h"
#include "world/level_file.h"
#include "world/room.h"

namespace {

// Smallest records: the common head (int, string, vector, orientation, string, bool) is 57 bytes.
constexpr int64_t CLIMB_RECORD_MIN_BYTES = 57 + 4 + 12;
// Kind, value and flags after the head make 69 bytes, the size for a kind with no shape data. A
// sphere adds 4 for its radius and a box 12 for its size.
constexpr int64_t REGION_RECORD_MIN_BYTES = 57 + 4 + 4 + 4;
// After the head come extents, bitmap name, alpha, one bool, tiling and a float: 84 bytes with
// empty strings. The reads that carry a version number (265, 294, 280, 261, 262) stay out of the
// sum, since counting them could refuse a valid older section.
constexpr int64_t DECAL_RECORD_MIN_BYTES = 57 + 12 + 2 + 4 + 1 + 4 + 4;
constexpr uint32_t ROOM_FLAG_40 = 0x40;

struct record_head {
    int32_t value;
    vector3 position;
    matrix3 orientation;
};

void skip_string(stream_reader* s) {
    char ignored[64];
    stream_read_string(s, ignored, sizeof ignored, 0, "");
}

// Both strings and the bool must be consumed although their contents are dropped, or the fields
// after the head would be read from the wrong place.
void read_head(stream_reader* s, record_head* h) {
    h->value = stream_read_int_v(s, 0, 0);
    skip_string(s);
    stream_read_vector(s, &h->position, 0);
    stream_read_matrix(s, &h->orientation, 0);
    skip_string(s);
    stream_read_bool(s, 0, false);
}

// A negative remainder means the reads ran past the end of the chunk. The readers ask before
// storing a record, so a cut-off one leaves nothing in the tables.
bool record_damaged(stream_reader* s) { return stream_error(s) != 0 || level_file_chunk_left(s) < 0; }

// The section readers answer a refusal with true, so a bad count leaves the table unchanged
// without reporting a failure to their caller.
bool count_fits(stream_reader* s, int32_t count, int64_t min_bytes, const char* what) {
    if (level_file_count_fits(s, count, min_bytes)) return true;
    console_printf("Level %s: %s have a bad count %d\n", stream_get_name(s), what, count);
    return false;
}

void region_bounds(level_region* r, float radius) {
    switch (r->kind) {
    case LEVEL_REGION_SPHERE:
        r->bounds_min = {r->position.x - radius, r->position.y - radius, r->position.z - radius};
        r->bounds_max = {r->position.x + radius, r->position.y + radius, r->position.z + radius};
        r->radius_squared = radius * radius;
        break;
    case LEVEL_REGION_BOX:
    case LEVEL_REGION_ORIENTED_BOX: {
        vector3 half = {r->size.x * 0.5f, r->size.y * 0.5f, r->size.z * 0.5f};
        // Squared half diagonal, so a sphere about the position reaches the box corners however
        // the box is turned: a size of 2, 4, 4 gives halves 1, 2, 2 and the result 9.
        r->radius_squared = vector_length_squared(&half);
        if (r->kind == LEVEL_REGION_BOX) {
            vector_sub(&r->bounds_min, &r->position, &half);
            vector_add(&r->position, &r->bounds_max, &half);
        } else {
            const matrix3& o = r->orientation;
            const float m[9] = {o.right.x, o.right.y, o.right.z, o.up.x, o.up.y, o.up.z,
                                o.forward.x, o.forward.y, o.forward.z};
            vector3 low = {-half.x, -half.y, -half.z};
            // The box is centred on the position, so its local corners are -half and half; the
            // transform yields the axis-aligned bounds of the turned box.
            box_transform(m, &r->position, &low, &half, &r->bounds_min, &r->bounds_max);
        }
        break;
    }
    default:
        break;  // other kinds keep empty bounds
    }
}

}  // namespace

bool level_file_read_climb_regions(stream_reader* s) {
    int32_t count = stream_read_int_v(s, 0, 0);
    if (!count_fits(s, count, CLIMB_RECORD_MIN_BYTES, "climb regions")) return true;
    for (int32_t i = 0; i < count; ++i) {
        level_climb_region c = {};
        record_head h;
        read_head(s, &h);
        c.position = h.position;
        c.orientation = h.orientation;
        c.type = stream_read_int_v(s, 0, 0);
        stream_read_vector(s, &c.extents, 0);
        if (record_damaged(s)) return true;
        // Once the table is full, further records are still read and checked but dropped; the ones
        // already stored stay.
        if (Level_climb_region_count < LEVEL_CLIMB_REGION_MAX) Level_climb_regions[Level_climb_region_count++] = c;
    }
    return true;
}

bool level_file_read_regions(stream_reader* s) {
    int32_t count = stream_read_int_v(s, 0, 0);
    if (!count_fits(s, count, REGION_RECORD_MIN_BYTES, "regions")) return true;
    for (int32_t i = 0; i < count; ++i) {
        level_region r = {};
        record_head h;
        read_head(s, &h);
        r.uid = h.value;
        r.position = h.position;
        r.orientation = h.orientation;
        // The kind decides how many shape bytes follow: 4 for a sphere, 12 for either box, none
        // for other kinds. It has to be read before them.
        r.kind = stream_read_int_v(s, 0, 0);
        float radius = 0.0f;
        if (r.kind == LEVEL_REGION_SPHERE) {
            radius = stream_read_float(s, 0, 0.0f);
        } else if (r.kind == LEVEL_REGION_BOX || r.kind == LEVEL_REGION_ORIENTED_BOX) {
            stream_read_vector(s, &r.size, 0);
        }
        r.value = stream_read_float(s, 0, 0.0f);
        r.flags = stream_read_int_v(s, 0, 0);
        if (record_damaged(s)) return true;
        region_bounds(&r, radius);
        r.enabled = 1;
        if (Level_region_count < LEVEL_REGION_MAX) Level_regions[Level_region_count++] = r;
    }
    return true;
}

g_room* level_decal_place(g_solid* level, decal_info* info) {
    if (level == nullptr) return nullptr;
    g_room* room = decal_find_room(level, &info->pos, &info->orient, &info->extents);
    if (room == nullptr) return nullptr;
    // Half the longest side times the square root of 3 is at least the half diagonal of the box,
    // so the cube built from it covers the decal at any angle. Extents 2, 4, 1 give 4 * 0.5 *
    // 1.73205 = 3.4641.
    float half = std::max({info->extents.x, info->extents.y, info->extents.z}) * 0.5f * 1.73205f;
    vector3 lo = {info->pos.x - half, info->pos.y - half, info->pos.z - half};
    vector3 hi = {info->pos.x + half, info->pos.y + half, info->pos.z + half};
    for (int32_t i = 0; i < g_room_list_count(&room->child_rooms); ++i) {
        const g_room* child = g_room_list_get(&room->child_rooms, i);
        if (child == nullptr || !(child->flags & (ROOM_FLAG_40 | G_ROOM_CARVABLE))) continue;
        if (!intersect_box_box(&child->bbox_min, &child->bbox_max, &lo, &hi)) continue;
        info->room = room;
        info->flags |= DECAL_LEVEL | DECAL_FLAT;
        return room;
    }
    return nullptr;
}

// Flags are only ever added here, hence the need for a fresh info. An editor-only record is read
// to its end like the others, which leaves the stream at the next record.
bool level_decal_read_record(stream_reader* s, decal_info* info, char (&bitmap)[32]) {
    record_head h;
    read_head(s, &h);
    info->pos = h.position;
    info->orient = h.orientation;
    info->extents.x = stream_read_float(s, 0, 0.0f);
    info->extents.y = stream_read_float(s, 0, 0.0f);
    info->extents.z = stream_read_float(s, 0, 0.0f);
    stream_read_string(s, bitmap, sizeof bitmap, 0, "");
    info->alpha = static_cast<uint8_t>(stream_read_int_v(s, 0, 255));
    if (stream_read_bool(s, 0, false)) info->flags |= DECAL_KEEP_COLOR;
    if (stream_read_bool(s, 265, false)) info->flags |= DECAL_FLAG_4000;
    bool editor_only = stream_read_bool(s, 294, false);
    if (stream_read_bool(s, 280, true)) info->flags |= DECAL_MIRROR_U;
    if (stream_read_bool(s, 280, true)) info->flags |= DECAL_MIRROR_V;
    int32_t tiling = stream_read_int_v(s, 0, 0);
    if (tiling == 1) info->flags |= DECAL_TILE_U;
    if (tiling == 2) info->flags |= DECAL_TILE_V;
    stream_read_float(s, 0, 0.0f);
    uint32_t blend = stream_read_uint_v(s, 261, 0);
    if (blend == 1) info->flags |= DECAL_ADDITIVE;
    if (blend == 2) info->flags |= DECAL_SUBTRACTIVE;
    uint8_t ignored[4];
    stream_read_color(s, ignored, 262);
    return !editor_only;
}

bool level_file_read_decals(stream_reader* s) {
    int32_t count = stream_read_int_v(s, 0, 0);
    if (!count_fits(s, count, DECAL_RECORD_MIN_BYTES, "decals")) return true;
    for (int32_t i = 0; i < count; ++i) {
        decal_info info;
        decal_info_init(&info);
        char bitmap[32];
        bool make = level_decal_read_record(s, &info, bitmap);
        if (record_damaged(s)) return true;
        // Loaded before it is known whether the decal will be made, so editor-only records and
        // decals that find no room load their bitmaps too.
        info.bitmap = bm_load(bitmap);
        if (make && level_decal_place(Level_state.static_solid, &info) != nullptr) decal_create(&info);
    }
    return true;
}

// Shares the record reader with the loading pass, so both step through the section alike. On
// damage the names gathered so far stay in the list.
void level_decal_bitmap_names(stream_reader* s, std::vector<std::string>* names) {
    int32_t count = stream_read_int_v(s, 0, 0);
    if (!level_file_count_fits(s, count, DECAL_RECORD_MIN_BYTES)) return;
    for (int32_t i = 0; i < count; ++i) {
        decal_info info;
        decal_info_init(&info);
        char bitmap[32];
        level_decal_read_record(s, &info, bitmap);
        if (record_damaged(s)) return;
        names->emplace_back(bitmap);
    }
}
