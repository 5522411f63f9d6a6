// Level file writer: every record in the field order of its version.
#include "tools/kit/level_writer.h"

#include <cstdio>
#include <cstring>

namespace {

void put_color(kit_bytes* b, const uint8_t* rgba) { kit_put_raw(b, rgba, 4); }

void put_bool(kit_bytes* b, bool v) { kit_put_u8(b, v ? 1 : 0); }

// A stated count of 0 or more replaces the true one, and -1 keeps it. Only the number changes: the
// callers still write every real element after it. The stated value is 64 bits wide, so the whole
// unsigned range can be forced, and 4294967295 goes out as 0xFFFFFFFF.
void put_count(kit_bytes* b, int64_t stated, size_t actual) {
    kit_put_u32(b, static_cast<uint32_t>(stated >= 0 ? stated : static_cast<int64_t>(actual)));
}

void put_room_201(kit_bytes* b, const kit_level_room& r) {
    kit_put_vector(b, r.min);
    kit_put_vector(b, r.max);
    // This form has no flag word: each flag is a byte of its own, in this order. The 0 entry holds
    // the place of a byte that is false whatever the flags are. Flags 0x22 give 0, 1, 0, 0, 0, 1.
    for (uint32_t bit : {0x40000000u, 0x2u, 0x4u, 0x8u, 0u, 0x20u}) put_bool(b, bit != 0 && (r.flags & bit));
    put_bool(b, r.flags & 0x80000000u);
    put_bool(b, r.flags & 0x40);
    kit_put_f32(b, r.life);
    // The colour is there only when the sixth bool above is true, so a reader has to take its
    // length from that bool.
    if (r.flags & 0x20) put_color(b, r.liquid_color);
}

// Serves 202 to 215. The flags are one whole word here, and the liquid colour is written twice,
// the second time after the two liquid values.
void put_room_202(kit_bytes* b, const kit_level_room& r) {
    kit_put_vector(b, r.min);
    kit_put_vector(b, r.max);
    kit_put_u32(b, r.flags);
    kit_put_f32(b, r.life);
    kit_put_f32(b, 0.0f);
    put_color(b, r.liquid_color);
    kit_put_f32(b, r.liquid_far_clip);
    kit_put_i32(b, r.liquid_type);
    for (int i = 0; i < 3; ++i) kit_put_i32(b, 0);
    kit_put_f32(b, 0.0f);
    kit_put_i32(b, 0);
    kit_put_f32(b, r.liquid_value1);
    kit_put_f32(b, r.liquid_value2);
    put_color(b, r.liquid_color);
    // The text needs its flag: without 0x800 it is dropped even when filled in. The later forms
    // test 0x2000 instead, so a room moved between versions needs the other bit.
    if (r.flags & 0x800) kit_put_string16(b, r.text);
}

void put_room_216(kit_bytes* b, const kit_level_room& r, int32_t v) {
    kit_put_vector(b, r.min);
    kit_put_vector(b, r.max);
    kit_put_u32(b, r.flags);
    kit_put_f32(b, r.life);
    put_color(b, r.liquid_color);
    kit_put_f32(b, r.liquid_far_clip);
    kit_put_i32(b, r.liquid_type);
    // Two integers stand before the zero float here, where the 202 form has three.
    kit_put_i32(b, 0);
    kit_put_i32(b, 0);
    kit_put_f32(b, 0.0f);
    kit_put_i32(b, 0);
    kit_put_f32(b, r.liquid_value1);
    kit_put_f32(b, r.liquid_value2);
    put_color(b, r.liquid_color);
    // 224 and 225 carry one extra word and 226 carries two, while 227 has none again. The two
    // tests add up for 226.
    if (v >= 224 && v <= 226) kit_put_i32(b, 0);
    if (v == 226) kit_put_i32(b, 0);
    if (r.flags & 0x2000) kit_put_string16(b, r.text);
}

void put_room_234(kit_bytes* b, const kit_level_room& r, int32_t v) {
    kit_put_vector(b, r.min);
    kit_put_vector(b, r.max);
    kit_put_u32(b, r.flags);
    kit_put_f32(b, r.life);
    // From 278 the name and three values sit between the life and the liquid colour, so everything
    // after them moves.
    if (v >= 278) {
        kit_put_string16(b, r.name);
        for (float value : r.values) kit_put_f32(b, value);
    }
    put_color(b, r.liquid_color);
    kit_put_f32(b, r.liquid_far_clip);
    kit_put_i32(b, r.liquid_type);
    if (v <= 283) {
        kit_put_i32(b, 0);
        kit_put_i32(b, 0);
        kit_put_f32(b, 0.0f);
        kit_put_i32(b, 0);
    }
    kit_put_f32(b, r.liquid_value1);
    kit_put_f32(b, r.liquid_value2);
    // Two floats take the place of the second colour and the zero word. Both branches write eight
    // bytes, so a mix-up here would not show in the record's size.
    if (v >= 284) {
        kit_put_f32(b, r.values_4_5[0]);
        kit_put_f32(b, r.values_4_5[1]);
    } else {
        put_color(b, r.liquid_color);
        kit_put_i32(b, 0);
    }
    if (v <= 283 && (r.flags & 0x2000)) kit_put_string16(b, r.text);
}

}  // namespace

void kit_put_level_header(kit_bytes* b, const kit_level_header& header) {
    kit_put_u32(b, header.magic);
    kit_put_i32(b, header.version);
    for (int32_t value : header.values) kit_put_i32(b, value);
    kit_put_string16(b, header.name);
}

// The size counts the body alone, without the eight bytes of id and size. It comes before the
// body, so the caller fills the body in a buffer of its own first.
void kit_put_level_chunk(kit_bytes* b, uint32_t id, const kit_bytes& body) {
    kit_put_level_chunk_sized(b, id, static_cast<uint32_t>(body.data.size()), body);
}

void kit_put_level_chunk_sized(kit_bytes* b, uint32_t id, uint32_t stated_size, const kit_bytes& body) {
    kit_put_u32(b, id);
    kit_put_u32(b, stated_size);
    // The body is written whole whatever size was stated, so a reader that steps by a wrong size
    // lands inside the body or beyond it.
    kit_put_raw(b, body.data.data(), body.data.size());
}

void kit_put_level_end(kit_bytes* b) { kit_put_u32(b, 0); }

// Picks the record form by version: 201 alone, 202 to 215, 216 to 233, then 234 and later. The
// tests run upwards, so their order matters.
void kit_put_level_room(kit_bytes* b, const kit_level_room& room, int32_t v) {
    kit_put_u32(b, room.uid);
    if (v == 201) put_room_201(b, room);
    else if (v <= 215) put_room_202(b, room);
    else if (v <= 233) put_room_216(b, room, v);
    else put_room_234(b, room, v);
    // This word ends the record in two forms, 216 (231 to 233) and 234 (234 to 251), which is why
    // it is written here and not inside either of them.
    if (v >= 231 && v <= 251) kit_put_i32(b, 0);
}

void kit_put_level_face(kit_bytes* b, const kit_level_face& f, int32_t v) {
    kit_put_vector(b, f.normal);
    kit_put_f32(b, f.d);
    kit_put_i32(b, f.texture);
    if (v <= 211) kit_put_i32(b, f.old_uv_marker);
    if (v >= 266) kit_put_u32(b, 0);
    kit_put_u32(b, f.attr_index);
    if (v <= 211) {
        kit_put_u32(b, 0);
        kit_put_u32(b, 0);
    }
    kit_put_u32(b, f.portal_id);
    kit_put_u32(b, f.flags);
    kit_put_u32(b, 0);
    // Only 295 itself has these floats. In an older version flag 0x8000 is still stored in the
    // flag word but adds nothing.
    if (v == 295 && (f.flags & 0x8000)) {
        kit_put_f32(b, 0.0f);
        kit_put_f32(b, f.scroll);
    }
    // These seven bytes exist from 217 to 233, are gone from 234 to 249 and return at 250. The
    // next block has its own range, so 232 and 250 get both (13 bytes), 225 only this one and 240
    // only the other.
    if ((v >= 217 && v <= 233) || v >= 250) {
        for (int i = 0; i < 3; ++i) kit_put_u8(b, 0);
        kit_put_f32(b, f.extra);
    }
    if (v >= 230 && v <= 251) {
        for (int i = 0; i < 6; ++i) kit_put_u8(b, 0);
    }
    kit_put_i32(b, f.room);
    put_count(b, f.stated_corners, f.corners.size());
    for (const kit_level_corner& c : f.corners) {
        kit_put_i32(b, c.vertex);
        kit_put_f32(b, c.u);
        kit_put_f32(b, c.v);
        // Before 212 a corner has no colour. It repeats u and v as a second pair when the marker
        // written near the top of the face is 0 or more, so the marker and the corner size must
        // agree.
        if (v >= 212) {
            put_color(b, c.rgba);
        } else if (f.old_uv_marker >= 0) {
            kit_put_f32(b, c.u);
            kit_put_f32(b, c.v);
        }
    }
}

// The order of the tables is fixed. Rooms, faces and corners refer to other tables by number, and
// none of those numbers is checked here.
void kit_put_level_solid(kit_bytes* b, const kit_level_solid& s, int32_t v) {
    kit_put_string16(b, s.name);
    kit_put_i32(b, 0);
    put_count(b, s.stated.textures, s.textures.size());
    for (const std::string& t : s.textures) kit_put_string16(b, t);
    if (v <= 211) kit_put_u32(b, 0);
    put_count(b, s.stated.rooms, s.rooms.size());
    for (const kit_level_room& r : s.rooms) kit_put_level_room(b, r, v);
    put_count(b, s.stated.lists, s.child_lists.size());
    for (const kit_level_child_list& l : s.child_lists) {
        kit_put_i32(b, l.parent);
        // The number of children is always the true one; only the number of lists can be
        // overridden.
        kit_put_i32(b, static_cast<int32_t>(l.children.size()));
        for (int32_t child : l.children) kit_put_i32(b, child);
    }
    if (v >= 216) {
        put_count(b, s.stated.pairs, s.liquid_pairs.size());
        for (const auto& pair : s.liquid_pairs) {
            kit_put_i32(b, pair.first);
            kit_put_i32(b, pair.second);
        }
    }
    put_count(b, s.stated.portals, s.portals.size());
    for (const kit_level_portal& p : s.portals) {
        kit_put_i32(b, p.room_a);
        kit_put_i32(b, p.room_b);
        kit_put_vector(b, p.min);
        kit_put_vector(b, p.max);
    }
    put_count(b, s.stated.vertices, s.vertices.size());
    for (const vector3& p : s.vertices) kit_put_vector(b, p);
    put_count(b, s.stated.faces, s.faces.size());
    for (const kit_level_face& f : s.faces) kit_put_level_face(b, f, v);
    if (v <= 211) kit_put_i32(b, 0);
    // This closing word is present up to 233 and from 251 to 294, and absent from 234 to 250 and
    // in 295.
    if (v <= 233 || (v >= 251 && v <= 294)) kit_put_u32(b, 0);
}

void kit_put_level_properties(kit_bytes* b, const kit_level_properties& p, int32_t v) {
    kit_put_string16(b, p.carve_texture);
    kit_put_i32(b, 0);
    put_color(b, p.ambient);
    put_bool(b, p.keep_ambient);
    put_color(b, p.fog);
    kit_put_f32(b, p.fog_near);
    kit_put_f32(b, p.fog_far);
    // From 247 the fog colour is written again with two zero floats, and 272 adds a third. The 272
    // test can sit inside because it implies 247.
    if (v >= 247) {
        put_color(b, p.fog);
        kit_put_f32(b, 0.0f);
        kit_put_f32(b, 0.0f);
        if (v >= 272) kit_put_f32(b, 0.0f);
    }
    if (v >= 258) kit_put_f32(b, 0.0f);
    if (v >= 270) {
        put_color(b, p.tint);
        kit_put_i32(b, p.tint_alpha);
    }
    if (v >= 287) kit_put_f32(b, 0.0f);
}

void kit_put_level_options(kit_bytes* b, const kit_level_options& o, int32_t v) {
    kit_put_i32(b, 0);
    kit_put_i32(b, o.arena_size);
    if (v >= 285) put_bool(b, o.level_flag);
}

void kit_put_level_resources(kit_bytes* b, uint32_t id, const std::vector<std::string>& names) {
    kit_put_i32(b, static_cast<int32_t>(names.size()));
    for (const std::string& name : names) {
        kit_put_string16(b, name);
        if (id == 0x7001) kit_put_string16(b, "");
    }
    // The zero words form a second run after all the names. Two names give the count 2, name,
    // name, 0, 0.
    for (size_t i = 0; i < names.size(); ++i) kit_put_i32(b, 0);
}

void kit_put_level_player_start(kit_bytes* b, const vector3& position, const matrix3& orientation) {
    kit_put_vector(b, position);
    kit_put_matrix(b, orientation);
}

namespace {

// Testing the offset against the size first keeps the subtraction from wrapping. With 10 bytes,
// offset 6 reads and offset 7 fails. The bytes are joined low byte first, so the host's byte order
// plays no part.
bool get_u32(const std::vector<uint8_t>& bytes, size_t at, uint32_t* out) {
    if (at > bytes.size() || bytes.size() - at < 4) return false;
    *out = static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
    return true;
}

}  // namespace

// A fault in the header leaves only the reason in the output. A fault in the chunk list leaves the
// lines gathered so far with the reason after them.
bool kit_level_describe(const std::vector<uint8_t>& bytes, std::string* out) {
    uint32_t magic = 0, version = 0;
    if (!get_u32(bytes, 0, &magic) || magic != 0xD4BADA55u || !get_u32(bytes, 4, &version)) {
        *out = "not a level file (magic)";
        return false;
    }
    char line[160];
    std::snprintf(line, sizeof line, "version %d\n", static_cast<int32_t>(version));
    std::string text = line;
    for (int i = 0; i < 5; ++i) {
        uint32_t value = 0;
        if (!get_u32(bytes, 8 + 4 * static_cast<size_t>(i), &value)) {
            *out = "header cut short";
            return false;
        }
        std::snprintf(line, sizeof line, "value %d %d\n", i + 1, static_cast<int32_t>(value));
        text += line;
    }
    // The magic, the version and the five values fill 28 bytes and the name length two more, so
    // the name starts at byte 30.
    if (bytes.size() < 30) {
        *out = "header cut short";
        return false;
    }
    size_t length = static_cast<size_t>(bytes[28]) | static_cast<size_t>(bytes[29]) << 8;
    if (bytes.size() - 30 < length) {
        *out = "level name cut short";
        return false;
    }
    text += "name \"" + std::string(bytes.begin() + 30, bytes.begin() + 30 + static_cast<long>(length)) + "\"\n";
    size_t at = 30 + length;
    // A file that stops right after a chunk is accepted without an "end" line. Bytes after an id
    // of 0 are not looked at.
    while (at < bytes.size()) {
        uint32_t id = 0, size = 0;
        if (!get_u32(bytes, at, &id)) {
            *out = text + "damaged: a partial chunk header at the end";
            return false;
        }
        if (id == 0) {
            text += "end\n";
            break;
        }
        // Once the size has been read, at least eight bytes lie at this offset, so the subtraction
        // cannot wrap. The order of the two tests matters.
        if (!get_u32(bytes, at + 4, &size) || bytes.size() - at - 8 < size) {
            std::snprintf(line, sizeof line, "damaged: chunk 0x%x runs past the end of the file", id);
            *out = text + line;
            return false;
        }
        std::snprintf(line, sizeof line, "0x%x %u\n", id, size);
        text += line;
        at += 8 + size;
    }
    *out = text;
    return true;
}
