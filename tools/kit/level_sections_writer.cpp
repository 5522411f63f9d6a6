// Nav points, regions and level decals in the field order of each version.
#include "tools/kit/level_sections_writer.h"

namespace {

// Writes nav points, climb regions, regions, decals and mirrors into a byte buffer, each list as a
// count followed by its records. Nothing in the output labels a field, so the order of the calls
// and the version tests are the format itself, and one field too many or too few shifts everything
// behind it. All lists but the nav points begin their records with the same head.
void put_bool(kit_bytes* b, bool v) { kit_put_u8(b, v ? 1 : 0); }

// Zero or more replaces the true count and anything negative keeps it. Three records with a stated
// 500 write 500 and then just the three.
void put_count(kit_bytes* b, int64_t stated, size_t actual) {
    kit_put_i32(b, static_cast<int32_t>(stated >= 0 ? stated : static_cast<int64_t>(actual)));
}

// The head every placed record starts with: int, name, position, orientation, script, bool.
void put_head(kit_bytes* b, int32_t value, const vector3& position, const matrix3& orientation) {
    // Only the regions pass a uid here; climb regions, decals and mirrors pass 0.
    kit_put_i32(b, value);
    kit_put_string16(b, "");
    kit_put_vector(b, position);
    kit_put_matrix(b, orientation);
    kit_put_string16(b, "");
    put_bool(b, false);
}

void put_nav_point(kit_bytes* b, const kit_nav_point& n, int32_t version) {
    kit_put_i32(b, n.uid);
    put_bool(b, false);
    kit_put_f32(b, n.height);
    kit_put_vector(b, n.position);
    kit_put_f32(b, n.radius);
    // Before 213 four flag bits go out as separate fields, two here and two further down, and
    // other bits are lost. Flags 0x28 write int 0 and bool 1 here, then 1, 0, 0 after the
    // orientation. From 213 on the word is written whole.
    if (version < 213) {
        kit_put_i32(b, (n.flags & 0x10) ? 1 : 0);
        put_bool(b, n.flags & 0x8);
    } else {
        kit_put_u32(b, n.flags);
    }
    // The orientation is present only with bit 0x8, in every version. Version 213 has it without
    // the cone angle, which starts at 214.
    if (n.flags & 0x8) {
        kit_put_matrix(b, n.orientation);
        if (version >= 214) kit_put_f32(b, n.cone_degrees);
    }
    if (version < 213) {
        put_bool(b, n.flags & 0x20);
        put_bool(b, false);
        put_bool(b, n.flags & 0x40);
    }
    kit_put_f32(b, n.aux);
    if (version >= 277) kit_put_u32(b, n.object_uid);
    // Written for versions 225 to 232 only.
    if (version < 233 && version >= 225) kit_put_u32(b, 0xFFFFFFFFu);
    kit_put_i32(b, static_cast<int32_t>(n.event_uids.size()));
    for (int32_t uid : n.event_uids) kit_put_i32(b, uid);
}

}  // namespace

void kit_put_nav_points(kit_bytes* b, const std::vector<kit_nav_point>& nodes, int32_t version, int64_t stated_count) {
    put_count(b, stated_count, nodes.size());
    for (const kit_nav_point& n : nodes) put_nav_point(b, n, version);
    // The neighbour lists follow in a second pass, after all the points, and are matched to them
    // by order alone. A point without neighbours still writes its zero byte, and since the count
    // is one byte a list must not exceed 255 entries.
    for (const kit_nav_point& n : nodes) {
        kit_put_u8(b, static_cast<uint8_t>(n.neighbours.size()));
        for (int32_t index : n.neighbours) kit_put_i32(b, index);
    }
}

void kit_put_climb_regions(kit_bytes* b, const std::vector<kit_climb_region>& regions, int64_t stated_count) {
    put_count(b, stated_count, regions.size());
    for (const kit_climb_region& r : regions) {
        put_head(b, 0, r.position, r.orientation);
        kit_put_i32(b, r.type);
        kit_put_vector(b, r.extents);
    }
}

void kit_put_regions(kit_bytes* b, const std::vector<kit_region>& regions, int64_t stated_count) {
    put_count(b, stated_count, regions.size());
    for (const kit_region& r : regions) {
        put_head(b, r.uid, r.position, r.orientation);
        kit_put_i32(b, r.kind);
        // The kind decides the record's length: 1 adds a radius, 2 and 3 add a size, and other
        // kinds add neither.
        if (r.kind == 1) kit_put_f32(b, r.radius);
        if (r.kind == 2 || r.kind == 3) kit_put_vector(b, r.size);
        kit_put_f32(b, r.value);
        kit_put_i32(b, r.flags);
    }
}

void kit_put_level_decals(kit_bytes* b, const std::vector<kit_level_decal>& decals, int32_t version,
                          int64_t stated_count) {
    put_count(b, stated_count, decals.size());
    for (const kit_level_decal& d : decals) {
        put_head(b, 0, d.position, d.orientation);
        kit_put_f32(b, d.extents.x);
        kit_put_f32(b, d.extents.y);
        kit_put_f32(b, d.extents.z);
        kit_put_string16(b, d.bitmap);
        kit_put_i32(b, d.alpha);
        put_bool(b, d.keep_color);
        if (version >= 265) put_bool(b, d.flag_4000);
        // This flag came later than the mirror pair but stands before it, so the tests must not be
        // sorted by version. Version 280 writes flag_4000, mirror_u, mirror_v; version 294 puts
        // editor_only after the first.
        if (version >= 294) put_bool(b, d.editor_only);
        if (version >= 280) {
            put_bool(b, d.mirror_u);
            put_bool(b, d.mirror_v);
        }
        kit_put_i32(b, d.tiling);
        kit_put_f32(b, 0.0f);
        if (version >= 261) kit_put_u32(b, d.blend);
        if (version >= 262) {
            const uint8_t white[4] = {255, 255, 255, 255};
            kit_put_raw(b, white, 4);
        }
    }
}

void kit_put_mirrors(kit_bytes* b, const std::vector<kit_mirror>& mirrors, int64_t stated_count) {
    put_count(b, stated_count, mirrors.size());
    const matrix3 identity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const kit_mirror& m : mirrors) {
        // The mirror's plane comes from its normal and distance, so the head gets a zero position
        // and no rotation.
        put_head(b, 0, {0, 0, 0}, identity);
        kit_put_vector(b, m.normal);
        kit_put_f32(b, m.distance);
        kit_put_u8(b, m.reflectivity);
        kit_put_f32(b, m.depth);
        kit_put_u8(b, m.flag ? 1 : 0);
    }
}
