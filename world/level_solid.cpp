// Level solid reader and the built-in hole solid.
#include "world/level_solid.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <vector>

#include "core/console.h"
#include "core/memory.h"
#include "core/stream_reader.h"
#include "graphics/bitmap.h"
#include "world/face.h"
#include "world/level_file.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

// Reads a level's geometry from a versioned stream into a g_solid: textures, rooms, room links,
// portals, vertices, faces, then a tail that is thrown away. Later parts name earlier ones by
// index, so the order in read_body is fixed. The index tables, counters and texture list are
// file-level variables, so two loads must not overlap. level_solid_read clears the tables, runs
// read_body and gives the table memory back, then frees a damaged solid or lets finish_solid
// derive planes, boxes and mirror faces. Texture names can also be listed without loading, and one
// small solid is built from constants.
g_face* Level_mirror_faces[LEVEL_MIRROR_FACE_MAX];
// Each regular room refers to its run of this shared list by start and count. Loading a solid
// appends to the list; level_solid_reset_mirror_faces empties it.
int32_t Level_mirror_face_count;

namespace {

// Bitmap handles by the index a face record stores. Entries below Texture_count are valid and
// outlive the load, for level_solid_texture to hand out.
int32_t Textures[LEVEL_SOLID_MAX_TEXTURES];
int32_t Texture_count;

// The texture list being read: each kept entry is a known handle or a new name, and the new
// names in first-seen order (lower-cased keys find repeats; the manager ignores case too).
struct texture_ref {
    // One of the two is -1: known is the handle of a bitmap the manager already has, fresh is a
    // position in Fresh_names.
    int32_t known, fresh;
};
texture_ref Texture_refs[LEVEL_SOLID_MAX_TEXTURES];
// Keeps the spelling first met, which is what gets loaded; the lower-cased form serves as the map
// key alone.
std::vector<std::string> Fresh_names;
std::unordered_map<std::string, int32_t> Fresh_keys;
constexpr size_t BM_NAME_KEY_LENGTH = 63;  // the manager compares names this far
bool Refused;  // the load failed for a limit, not for damage

// Index tables of the solid being read: top-down in the scratch arena, given back when the
// solid is done. Every vertex is an element of the one vertex pool, so a vertex entry is its
// 32-bit element offset from the solid's first vertex: the largest solid the pools allow fits.
g_room** Room_table;
// Size is the number of entries allocated, count the number filled. Lookups test the count, so an
// entry not yet written cannot be returned.
int32_t Room_table_size;
int32_t Room_table_count;
int32_t* Vertex_table;
int32_t Vertex_table_size;
int32_t Vertex_table_count;
g_vertex* Vertex_anchor;
int32_t Faces_dropped;

// Room for count entries, but never more than the pool can give: its next take is fatal anyway.
template <typename T>
T* take_table(int32_t count, int32_t pool_size, int32_t* size) {
    *size = count < pool_size ? count : pool_size;
    // The count must already be known to be non-negative. Clamping it before the multiplication
    // bounds the byte size by the pool and not by the number in the file.
    return static_cast<T*>(mem_arena_alloc_top(mem_scratch_arena(), *size * static_cast<int32_t>(sizeof(T))));
}

// Has no range check of its own: read_face tests each corner's vertex number before it comes here.
g_vertex* vertex_at(int32_t number) { return Vertex_anchor + Vertex_table[number]; }

// Drops the pointers without freeing anything; the arena reset does that. Clearing the anchor also
// matters before a load, because read_vertices takes a null anchor as the sign that the next
// vertex is the first.
void forget_tables() {
    Room_table = nullptr;
    Room_table_size = Room_table_count = 0;
    Vertex_table = nullptr;
    Vertex_table_size = Vertex_table_count = 0;
    Vertex_anchor = nullptr;
}

// Smallest records of each kind in any version, for the count checks.
constexpr int64_t MIN_ROOM_BYTES = 28;
// The plane takes 16 bytes, and texture, two attribute words, flags, a discarded word, room and
// corner count take 4 each: 16 + 28 = 44, with no corners.
constexpr int64_t MIN_FACE_BYTES = 44;
// Two room numbers and two box corners: 4 + 4 + 12 + 12.
constexpr int64_t MIN_PORTAL_BYTES = 32;
constexpr int64_t MIN_VERTEX_BYTES = 12;
constexpr int64_t MIN_STRING_BYTES = 2;

// Counts arrive as signed or unsigned words; both must be small enough for the chunk.
bool count_ok(const stream_reader* s, int64_t count, int64_t min_bytes) {
    // The wide parameter keeps an unsigned 0xFFFFFFFF as 4294967295 instead of -1, while a signed
    // -1 is stopped by the first test.
    return count >= 0 && level_file_count_fits(s, count, min_bytes);
}

// Most loops ask this once at their end, so values met inside them may already be past the chunk.
// That is why room numbers go through room_at, which bears any value.
bool overrun(const stream_reader* s) { return stream_error(s) != 0 || level_file_chunk_left(s) < 0; }

// The file object turns NaN into 0; a memory block keeps it, and geometry cannot use either.
float finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// Each component is mended by itself: (NaN, 2, 3) becomes (0, 2, 3), and an infinity becomes 0 as
// well.
void read_position(stream_reader* s, vector3* v) {
    stream_read_vector(s, v, 0);
    v->x = finite(v->x);
    v->y = finite(v->y);
    v->z = finite(v->z);
}

void skip_string(stream_reader* s) {
    char scratch[2];
    stream_read_string(s, scratch, sizeof scratch, 0, "");
}

// The id is the room's position in the file, not its uid. A number outside the table, such as the
// -1 default, gives null, and callers then skip the link.
g_room* room_at(int32_t id) {
    if (id < 0 || id >= Room_table_count) return nullptr;
    return Room_table[id];
}

// Fields of one room record that every form produces.
struct room_fields {
    // 0xFFFFFFFF means that the record has no uid, and the room keeps the one it got when
    // allocated.
    uint32_t uid;
    vector3 min, max;
    uint32_t flags;
    float life;
    float values[3];
    uint8_t liquid_color[4];
    float liquid_far_clip;
    int32_t liquid_type;
    float liquid_value1, liquid_value2;
    float values_4_5[2];
    // Held apart from the flags because g_room_set_detail makes a room a detail room; the readers
    // take G_ROOM_DETAIL out of the flags and record it here.
    bool detail;
};

void read_room_201(stream_reader* s, room_fields* r) {
    read_position(s, &r->min);
    read_position(s, &r->max);
    // This form stores its flags as separate bools, in this order. The 0 entry consumes the fifth
    // bool without setting a bit; removing it would shift the ones after it.
    static const uint32_t bits[] = {0x40000000u, 0x2, 0x4, 0x8, 0, 0x20};
    for (uint32_t bit : bits) {
        if (stream_read_bool(s, 0, false)) r->flags |= bit;
    }
    r->detail = stream_read_bool(s, 0, false);
    if (stream_read_bool(s, 0, false)) r->flags |= 0x40;
    r->life = stream_read_float(s, 122, -1.0f);
    // The flag is derived from the value in this form, while the later forms take it from the
    // stored flags word. A life of exactly 0 counts as gone.
    if (r->life > 0.0f) r->flags &= ~G_ROOM_LIFE_GONE;
    else r->flags |= G_ROOM_LIFE_GONE;
    // The colour is present only when the sixth bool was true, so it must be skipped under the
    // same condition.
    if (r->flags & 0x20) {
        uint8_t ignored[4];
        stream_read_color(s, ignored, 0);
    }
}

void read_room_202(stream_reader* s, room_fields* r) {
    uint8_t ignored[4];
    read_position(s, &r->min);
    read_position(s, &r->max);
    r->flags = stream_read_uint_v(s, 0, 0);
    r->life = stream_read_float(s, 0, -1.0f);
    stream_read_float(s, 0, 0.0f);
    stream_read_color(s, r->liquid_color, 0);
    r->liquid_far_clip = stream_read_float(s, 0, 0.0f);
    r->liquid_type = stream_read_int_v(s, 0, 1);
    for (int i = 0; i < 3; ++i) stream_read_int_v(s, 0, 0);
    stream_read_float(s, 0, 0.0f);
    stream_read_int_v(s, 0, 0);
    r->liquid_value1 = stream_read_float(s, 0, 0.0f);
    r->liquid_value2 = stream_read_float(s, 0, 0.0f);
    stream_read_color(s, ignored, 0);
    if (r->flags & G_ROOM_DETAIL) {
        r->flags &= ~G_ROOM_DETAIL;
        r->detail = true;
    }
    // In this form 0x800 announces one more string. It is cleared once used and does not reach the
    // room; the later forms use 0x2000 for this and leave it set.
    if (r->flags & 0x800) {
        skip_string(s);
        r->flags &= ~0x800u;
    }
}

// 216-226 and 227-233: the same record, the older span with one or two more words.
void read_room_216(stream_reader* s, room_fields* r, int32_t v) {
    uint8_t ignored[4];
    read_position(s, &r->min);
    read_position(s, &r->max);
    r->flags = stream_read_uint_v(s, 0, 0);
    r->life = stream_read_float(s, 0, -1.0f);
    stream_read_color(s, r->liquid_color, 0);
    r->liquid_far_clip = stream_read_float(s, 0, 0.0f);
    r->liquid_type = stream_read_int_v(s, 0, 1);
    stream_read_int_v(s, 0, 0);
    stream_read_int_v(s, 0, 0);
    stream_read_float(s, 0, 0.0f);
    stream_read_int_v(s, 0, 0);
    r->liquid_value1 = stream_read_float(s, 0, 0.0f);
    r->liquid_value2 = stream_read_float(s, 0, 0.0f);
    stream_read_color(s, ignored, 0);
    // Versions 224 and 225 have one extra word and 226 has two; the rest of this span has none.
    if (v >= 224 && v <= 226) stream_read_int_v(s, 0, 0);
    if (v == 226) stream_read_int_v(s, 0, 0);
    if (r->flags & G_ROOM_DETAIL) {
        r->flags &= ~G_ROOM_DETAIL;
        r->detail = true;
    }
    if (r->flags & 0x2000) skip_string(s);
}

void read_room_234(stream_reader* s, room_fields* r, int32_t v) {
    read_position(s, &r->min);
    read_position(s, &r->max);
    r->flags = stream_read_uint_v(s, 0, 0);
    r->life = stream_read_float(s, 0, -1.0f);
    if (v >= 278) skip_string(s);
    // The value already present is passed as the fallback, so a record older than 278 keeps the 1,
    // 0, 0 prepared by read_room.
    for (int i = 0; i < 3; ++i) r->values[i] = stream_read_float(s, 278, r->values[i]);
    stream_read_color(s, r->liquid_color, 0);
    r->liquid_far_clip = stream_read_float(s, 0, 0.0f);
    r->liquid_type = stream_read_int_v(s, 0, 1);
    // Up to version 283 four more words, 16 bytes, sit between the liquid type and its values.
    // They are stepped over to keep the following floats aligned.
    if (v <= 283) {
        stream_read_int_v(s, 0, 0);
        stream_read_int_v(s, 0, 0);
        stream_read_float(s, 0, 0.0f);
        stream_read_int_v(s, 0, 0);
    }
    r->liquid_value1 = stream_read_float(s, 0, 0.0f);
    r->liquid_value2 = stream_read_float(s, 0, 0.0f);
    r->values_4_5[0] = stream_read_float(s, 284, 0.0f);
    r->values_4_5[1] = stream_read_float(s, 284, 0.0f);
    if (v <= 283) {
        uint8_t ignored[4];
        stream_read_color(s, ignored, 0);
        stream_read_int_v(s, 0, 0);
    }
    // These bits are not taken over from the file, so a room starts with them clear whatever was
    // saved.
    r->flags &= ~(G_ROOM_DRAWN | 0x200u | 0x400u);
    if (r->flags & G_ROOM_DETAIL) {
        r->flags &= ~G_ROOM_DETAIL;
        r->detail = true;
    }
    if (v <= 283 && (r->flags & 0x2000)) skip_string(s);
}

bool read_room(stream_reader* s, g_solid* solid, int32_t v) {
    static const uint8_t default_liquid[4] = {90, 95, 152, 255};
    room_fields r{};
    // The defaults must be in place before the version reader runs, since not each form fills each
    // field: 201, for one, reads no liquid settings but at most a colour it discards.
    r.values[0] = 1.0f;
    std::memcpy(r.liquid_color, default_liquid, sizeof r.liquid_color);
    r.liquid_type = 1;
    r.uid = stream_read_uint_v(s, 0, 0xFFFFFFFFu);
    if (v == 201) read_room_201(s, &r);
    else if (v <= 215) read_room_202(s, &r);
    else if (v <= 233) read_room_216(s, &r, v);
    else read_room_234(s, &r, v);
    // Bit 0x40000 survives on detail rooms alone, so this has to wait until the version reader has
    // settled detail.
    if (!r.detail) r.flags &= ~0x40000u;
    if (v >= 231 && v <= 251) {
        int32_t n = stream_read_int_v(s, 0, 0);
        if (!count_ok(s, n, 4)) return false;
        for (int32_t i = 0; i < n; ++i) stream_read_int_v(s, 0, 0);
    }
    // Checked before the allocation, so a cut-off record adds no room to the solid.
    if (overrun(s)) return false;

    g_room* room = g_room_alloc_box(solid, &r.min, &r.max);
    if (r.uid != 0xFFFFFFFFu) room->uid = static_cast<int32_t>(r.uid);
    room->flags = r.flags;
    room->life = r.life;
    std::memcpy(room->values, r.values, sizeof room->values);
    std::memcpy(room->liquid_fog_color, r.liquid_color, sizeof room->liquid_fog_color);
    room->liquid_fog_far_clip = r.liquid_far_clip;
    room->liquid_type = static_cast<uint16_t>(r.liquid_type);
    room->liquid_value1 = r.liquid_value1;
    room->liquid_value2 = r.liquid_value2;
    std::memcpy(room->values_4_5, r.values_4_5, sizeof room->values_4_5);
    // Comes after the flags are assigned, since that assignment would overwrite any flag set by
    // this call.
    if (r.detail) g_room_set_detail(room, solid, true);
    // Rooms enter in file order without gaps, which lets later records use the position as the
    // room number.
    if (Room_table_count < Room_table_size) Room_table[Room_table_count++] = room;
    return true;
}

// The smallest list is a parent number and a count of zero, hence 8 bytes. A list whose parent is
// unknown still has its entries read, or the next list would start in the wrong place.
bool read_room_lists(stream_reader* s) {
    uint32_t lists = stream_read_uint_v(s, 0, 0);
    if (!count_ok(s, lists, 8)) return false;
    for (uint32_t i = 0; i < lists; ++i) {
        g_room* parent = room_at(stream_read_int_v(s, 0, -1));
        int32_t n = stream_read_int_v(s, 0, 0);
        if (!count_ok(s, n, 4)) return false;
        for (int32_t k = 0; k < n; ++k) {
            g_room* child = room_at(stream_read_int_v(s, 0, -1));
            // Entries naming no room are passed over; a full list keeps its first 512.
            if (parent == nullptr || child == nullptr) continue;
            // The back link is set only if the list took the child, so a room turned away by a
            // full list keeps its former parent. A child named by two parents points to the later
            // one.
            if (g_room_list_add(&parent->child_rooms, child) >= 0) child->parent_room = parent;
        }
    }
    return !overrun(s);
}

bool read_liquid_pairs(stream_reader* s) {
    uint32_t pairs = stream_read_uint_v(s, 216, 0);
    if (!count_ok(s, pairs, 8)) return false;
    for (uint32_t i = 0; i < pairs; ++i) {
        g_room* room = room_at(stream_read_int_v(s, 0, -1));
        g_room* liquid = room_at(stream_read_int_v(s, 0, -1));
        // The link runs one way, from room to liquid; if a room appears in several pairs, the last
        // one holds.
        if (room != nullptr && liquid != nullptr) room->liquid_room = liquid;
    }
    return !overrun(s);
}

bool read_portals(stream_reader* s, g_solid* solid) {
    int32_t portals = stream_read_int_v(s, 0, 0);
    if (!count_ok(s, portals, MIN_PORTAL_BYTES)) return false;
    for (int32_t i = 0; i < portals; ++i) {
        g_room* a = room_at(stream_read_int_v(s, 0, -1));
        g_room* b = room_at(stream_read_int_v(s, 0, -1));
        vector3 min, max;
        read_position(s, &min);
        read_position(s, &max);
        // Tested after both box corners are read, so skipping a portal leaves the stream at the
        // next one.
        if (a == nullptr || b == nullptr) continue;
        g_portal* portal = g_portal_alloc(solid, a, b);
        portal->bbox_min = min;
        portal->bbox_max = max;
    }
    return !overrun(s);
}

bool read_vertices(stream_reader* s, g_solid* solid) {
    int32_t count = stream_read_int_v(s, 0, 0);
    if (!count_ok(s, count, MIN_VERTEX_BYTES)) return false;
    Vertex_table = take_table<int32_t>(count, G_VERTEX_POOL_SIZE, &Vertex_table_size);
    for (int32_t i = 0; i < count; ++i) {
        vector3 p;
        read_position(s, &p);
        g_vertex* vertex = g_solid_add_vertex(solid, &p);
        // The first vertex gets offset 0 and later ones are measured from it. Offsets are signed,
        // so a vertex lying earlier in the pool is reached too.
        if (Vertex_anchor == nullptr) Vertex_anchor = vertex;
        if (Vertex_table_count < Vertex_table_size)
            Vertex_table[Vertex_table_count++] = static_cast<int32_t>(vertex - Vertex_anchor);
    }
    return !overrun(s);
}

struct corner_record {
    int32_t vertex;
    float u, v;
    uint8_t rgba[4];
};

// One face record; false rejects the solid. A face that cannot stand is dropped, not rejected.
bool read_face(stream_reader* s, g_solid* solid, int32_t v, int32_t* misc_static) {
    plane stored;
    read_position(s, &stored.normal);
    stored.d = finite(stream_read_float(s, 0, 0.0f));
    int32_t texture_index = stream_read_int_v(s, 0, -1);
    // In versions up to 211 a value of 0 or more says that each corner carries two further floats.
    int32_t old_uv_marker = v <= 211 ? stream_read_int_v(s, 0, -1) : -1;
    stream_read_uint_v(s, 266, 0);
    uint32_t third_word = stream_read_uint_v(s, 0, 0);
    if (v <= 211) {
        stream_read_uint_v(s, 0, 0);
        stream_read_uint_v(s, 0, 0);
    }
    uint32_t second_word = stream_read_uint_v(s, 0, 0);
    uint32_t flags = stream_read_uint_v(s, 0, 0);
    // Up to version 233 this property sat in bit 0x10; it is moved to 0x8000, so flags 0x13 become
    // 0x8003.
    if (v <= 233 && (flags & 0x10)) flags = (flags & ~0x10u) | 0x8000u;
    stream_read_uint_v(s, 0, 0);
    // Clears bits 20 to 23 before the speed sets one of them, so stored leftovers cannot mix with
    // the choice made below.
    flags &= ~0x00F00000u;
    if (v == 295 && (flags & 0x8000)) {
        stream_read_float(s, 0, 0.0f);
        float speed = stream_read_float(s, 0, 0.0f);
        // Compared exactly, with any other speed falling into the last group: 1.35 sets 0x200000,
        // while 1.4 sets 0x800000.
        if (speed == 1.0f) flags |= 0x100000;
        else if (speed == 1.35f) flags |= 0x200000;
        else if (speed == 1.5f) flags |= 0x400000;
        else flags |= 0x800000;
    }
    // The version spans overlap: 230 to 233, 250 and 251 read both this group and the six bytes
    // after it.
    if ((v >= 217 && v <= 233) || v >= 250) {
        for (int i = 0; i < 3; ++i) stream_read_byte(s);
        if (stream_read_float(s, 0, 0.0f) > 0.0f) flags |= 0x4000000;
    }
    if (v >= 230 && v <= 251) {
        for (int i = 0; i < 6; ++i) stream_read_byte(s);
    }
    int32_t room_id = stream_read_int_v(s, 0, -1);
    int32_t corners = stream_read_int_v(s, 0, 0);
    // A corner is a vertex number and u, v, 12 bytes. From version 212 four colour bytes make it
    // 16; in older files the two further floats make it 20.
    int64_t corner_bytes = v >= 212 ? 16 : (old_uv_marker >= 0 ? 20 : 12);
    if (overrun(s) || !count_ok(s, corners, corner_bytes)) return false;

    // Being static, the ring still holds the previous face's corners beyond kept; entries from
    // kept on mean nothing.
    static corner_record ring[G_FACE_MAX_CORNERS];
    int32_t kept = 0;
    // Too many corners drop the face later, but all of them are still read and their vertex
    // numbers checked.
    bool usable = corners <= G_FACE_MAX_CORNERS;
    for (int32_t i = 0; i < corners; ++i) {
        corner_record c;
        c.vertex = stream_read_int_v(s, 0, -1);
        c.u = finite(stream_read_float(s, 0, 0.0f));
        c.v = finite(stream_read_float(s, 0, 0.0f));
        if (v >= 212) {
            for (uint8_t& channel : c.rgba) channel = stream_read_byte(s);
        } else {
            c.rgba[0] = c.rgba[1] = c.rgba[2] = 128;
            c.rgba[3] = 255;
            if (old_uv_marker >= 0) {
                stream_read_float(s, 0, 0.0f);
                stream_read_float(s, 0, 0.0f);
            }
        }
        if (c.vertex < 0 || c.vertex >= Vertex_table_count) {
            console_printf("Level solid: face corner names vertex %d of %d\n", c.vertex, Vertex_table_count);
            return false;
        }
        // Corners 5, 5, 7, 9, 5 enter the ring as 5, 7, 9, 5, and the closing trim then leaves 5,
        // 7, 9.
        if (!usable || (kept > 0 && ring[kept - 1].vertex == c.vertex)) continue;
        ring[kept++] = c;
    }
    if (overrun(s)) return false;
    // A repeated corner would put two corners of one face on a vertex's use list: repeats in a
    // row (also across the ring's closing edge) are dropped, a vertex met twice apart drops the face.
    while (kept > 1 && ring[kept - 1].vertex == ring[0].vertex) --kept;
    // Finds repeats that are not neighbours: 5, 7, 5, 9 passes the earlier steps and is dropped
    // here.
    for (int32_t i = 0; i < kept && usable; ++i) {
        for (int32_t k = i + 1; k < kept; ++k) {
            if (ring[k].vertex == ring[i].vertex) usable = false;
        }
    }

    int32_t handle;
    if (texture_index <= -1) {
        // The value -2 means not asked for yet. The bitmap is loaded when the first untextured
        // face turns up, and its handle then serves the rest of the solid.
        if (*misc_static == -2) *misc_static = bm_load(LEVEL_SOLID_NO_TEXTURE_BITMAP);
        handle = *misc_static;
    } else if (texture_index < Texture_count) {
        handle = Textures[texture_index];
    } else {
        console_printf("Level solid: face texture %d of %d\n", texture_index, Texture_count);
        return false;
    }
    // Follows the texture check, so even a face that will be dropped rejects the solid if its
    // texture index is out of range.
    if (!usable) {
        ++Faces_dropped;
        return true;
    }

    g_face attributes{};
    attributes.flags = flags;
    attributes.texture = static_cast<int16_t>(handle);
    // Only the low 16 bits are kept, so a stored 0xFFFFFFFF becomes -1.
    attributes.portal_id = static_cast<int16_t>(second_word);
    attributes.attr_index = static_cast<int16_t>(third_word);
    attributes.piece_label = 0;
    g_face* face = g_solid_add_face(solid, &attributes);
    for (int32_t k = 0; k < kept; ++k) {
        const corner_record& c = ring[k];
        g_face_add_vertex_from_file(face, vertex_at(c.vertex), c.u, c.v, c.rgba[0],
                                    c.rgba[1], c.rgba[2], c.rgba[3]);
    }
    // Needs the corners in place, so the face is already in the solid by now and has to be taken
    // out again when no plane results.
    if (!g_face_compute_plane(face, &stored)) {
        g_solid_remove_face(solid, face);
        ++Faces_dropped;
        return true;
    }
    // Ids that match no room leave the face on the solid's own list.
    if (g_room* room = room_at(room_id)) g_room_add_face(room, solid, face);
    return true;
}

// Nothing here is kept; reading it lets a bad count or a cut-off tail still reject the solid.
// Versions up to 211 have both lists, 96-byte records first and then 12-byte ones.
bool read_tail(stream_reader* s, int32_t v) {
    if (v <= 211) {
        int32_t n = stream_read_int_v(s, 0, 0);
        if (!count_ok(s, n, 96)) return false;
        for (int32_t i = 0; i < n; ++i) {
            uint8_t skipped[96];
            stream_read_bytes(s, skipped, sizeof skipped);
        }
    }
    if (v <= 233 || (v >= 251 && v <= 294)) {
        uint32_t n = stream_read_uint_v(s, 0, 0);
        if (!count_ok(s, n, 12)) return false;
        for (uint32_t i = 0; i < n; ++i) {
            stream_read_int_v(s, 0, 0);
            stream_read_float(s, 0, 0.0f);
            stream_read_float(s, 0, 0.0f);
        }
    }
    return !overrun(s);
}

}  // namespace

bool level_bitmap_new_key(char* name, std::string* key, int32_t* known) {
    // Cuts the caller's buffer in place, so names that differ only after 63 characters count as
    // one. For a shorter name this rewrites its own terminator.
    name[std::min(std::strlen(name), BM_NAME_KEY_LENGTH)] = '\0';
    *known = name[0] != '\0' ? bm_find(name) : -1;
    // The key is filled for new names alone; for a known bitmap it is left as it was.
    if (*known >= 0) return false;
    key->assign(name);
    for (char& c : *key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return true;
}

// Steps through the same opening fields as read_body, so the two must change together. On damage
// the names read so far remain in the list.
bool level_solid_texture_names(stream_reader* s, std::vector<std::string>* names) {
    char name[63];
    stream_read_string(s, name, sizeof name, 0, "");
    stream_read_int_v(s, 0, 0);
    int32_t textures = stream_read_int_v(s, 0, 0);
    if (!count_ok(s, textures, MIN_STRING_BYTES)) return false;
    for (int32_t i = 0; i < textures; ++i) {
        char texture[128];
        stream_read_string(s, texture, sizeof texture, 0, "");
        if (overrun(s)) return false;
        names->emplace_back(texture);
    }
    return true;
}

namespace {

// A name takes a bitmap slot and pool bytes the first time it is seen, and keeps them for the
// run. The list is read whole before any name is taken, so a level naming more than the pools
// can still take is refused cleanly instead of ending the game with the pool's fatal error
// halfway through it. Only the new names are kept meanwhile, never more than there is room for.
bool read_texture_names(stream_reader* s, int32_t textures) {
    // The room left in the pools is taken once, before the loop, which holds because nothing is
    // loaded until the whole list has passed.
    int32_t free_slots = 0, free_bytes = 0;
    bm_named_room(&free_slots, &free_bytes);
    Fresh_names.clear();
    Fresh_keys.clear();
    int64_t bytes = 0;
    for (int32_t i = 0; i < textures; ++i) {
        char texture[128];
        stream_read_string(s, texture, sizeof texture, 0, "");
        if (overrun(s)) return false;
        int32_t known = -1;
        int32_t fresh = -1;
        std::string key;
        if (level_bitmap_new_key(texture, &key, &known)) {
            // An empty name never matches, so each one takes a slot of its own.
            auto seen = key.empty() ? Fresh_keys.end() : Fresh_keys.find(key);
            if (seen != Fresh_keys.end()) {
                fresh = seen->second;
            } else {
                fresh = static_cast<int32_t>(Fresh_names.size());
                Fresh_names.emplace_back(texture);
                if (!key.empty()) Fresh_keys.emplace(std::move(key), fresh);
                // One byte more than the length, for the terminator: a new name of 4 characters
                // counts as 5.
                bytes += static_cast<int64_t>(std::strlen(texture)) + 1;
            }
            // Filling the pools exactly is allowed: with 2 free slots, the third new name is the
            // one that refuses the level.
            if (static_cast<int64_t>(Fresh_names.size()) > free_slots || bytes > free_bytes) {
                console_printf("Level %s names %d textures, more new ones than the bitmap pools can still take "
                               "(%d slots, %d name bytes); not loaded\n",
                               stream_get_name(s), textures, free_slots, free_bytes);
                // Tells level_solid_read that the reason has been printed, so it does not also
                // call the level damaged.
                Refused = true;
                return false;
            }
        }
        // Names beyond the table are still read, counted and loaded, but get no index, so a face
        // that uses one is rejected.
        if (i < LEVEL_SOLID_MAX_TEXTURES) Texture_refs[i] = {known, fresh};
    }
    std::vector<int32_t> handles;
    // Handles are gathered in the order of Fresh_names, so a texture's fresh number indexes both
    // lists.
    for (const std::string& name : Fresh_names) handles.push_back(bm_load(name.c_str()));
    Texture_count = std::min(textures, LEVEL_SOLID_MAX_TEXTURES);
    for (int32_t i = 0; i < Texture_count; ++i)
        Textures[i] = Texture_refs[i].known >= 0 ? Texture_refs[i].known : handles[static_cast<size_t>(Texture_refs[i].fresh)];
    return true;
}

bool read_body(stream_reader* s, g_solid* solid) {
    int32_t v = stream_get_version(s);
    char name[63];
    stream_read_string(s, name, sizeof name, 0, "");
    stream_read_int_v(s, 0, 0);

    int32_t textures = stream_read_int_v(s, 0, 0);
    if (!count_ok(s, textures, MIN_STRING_BYTES)) return false;
    // Cleared first, so that a refused list does not leave the previous level's textures available
    // for lookup.
    Texture_count = 0;
    if (!read_texture_names(s, textures)) return false;
    if (v <= 211) stream_read_uint_v(s, 0, 0);

    int32_t rooms = stream_read_int_v(s, 0, 0);
    if (!count_ok(s, rooms, MIN_ROOM_BYTES)) return false;
    Room_table = take_table<g_room*>(rooms, G_ROOM_POOL_SIZE, &Room_table_size);
    for (int32_t i = 0; i < rooms; ++i) {
        if (!read_room(s, solid, v)) return false;
    }
    // All but the vertices need the full room table, and the faces that follow need both tables.
    // The first failure stops the chain.
    if (!read_room_lists(s) || !read_liquid_pairs(s) || !read_portals(s, solid) || !read_vertices(s, solid))
        return false;

    int32_t faces = stream_read_int_v(s, 0, 0);
    if (!count_ok(s, faces, MIN_FACE_BYTES)) return false;
    int32_t misc_static = -2;
    for (int32_t i = 0; i < faces; ++i) {
        if (!read_face(s, solid, v, &misc_static)) return false;
    }
    return read_tail(s, v);
}

// Runs once the solid is complete, because the planes, boxes and mirror lists are all derived from
// the faces in the rooms.
void finish_solid(g_solid* solid) {
    for (g_room* room = solid->detail_rooms; room != nullptr; room = room->next_detail) {
        if (room->flags & 0x40) {
            const g_face* largest = nullptr;
            float largest_area = 0.0f;
            for (const g_face* f = room->faces; f != nullptr; f = f->next) {
                float area = g_face_area(f);
                // The strict comparison keeps the first of equal faces. A room whose faces have no
                // area, or that has none, keeps its plane unchanged.
                if (area > largest_area) {
                    largest_area = area;
                    largest = f;
                }
            }
            if (largest != nullptr) room->plane = largest->plane;
        }
        g_room_update_all_faces_flag(room, solid);
    }
    g_solid_update_box(solid);
    for (g_room* room = solid->rooms; room != nullptr; room = room->next) g_room_build_bbox_tree(room);
    for (g_room* room = solid->regular_rooms; room != nullptr; room = room->next_regular) {
        // A room's mirror faces lie side by side: if the first room finds 3 and the second 2, on
        // an empty list, their starts are 0 and 3.
        room->mirror_face_start = static_cast<uint16_t>(Level_mirror_face_count);
        room->mirror_face_count = 0;
        for (int32_t i = 0; i < g_room_list_count(&room->child_rooms); ++i) {
            const g_room* child = g_room_list_get(&room->child_rooms, i);
            if (!(child->flags & G_ROOM_MIRROR)) continue;
            for (g_face* f = child->faces; f != nullptr; f = f->next) {
                if (!(f->flags & 0x2) || (f->flags & G_FACE_NOT_TOUCHING)) continue;
                // Leaves the face loop alone; the remaining rooms are still visited and get a
                // count of 0 once the list is full.
                if (Level_mirror_face_count >= LEVEL_MIRROR_FACE_MAX) break;  // the list holds 64
                Level_mirror_faces[Level_mirror_face_count++] = f;
                room->mirror_face_count += 1;
            }
        }
    }
}

}  // namespace

// The caller owns the returned solid. Null means that nothing was kept of the rooms and faces,
// though bitmaps loaded on the way stay with the manager.
g_solid* level_solid_read(stream_reader* s, int32_t) {
    g_solid* solid = g_solid_alloc();
    forget_tables();
    Faces_dropped = 0;
    Refused = false;
    bool sound = read_body(s, solid);
    // The pointers are dropped before their memory is given back. The reset covers the top side of
    // the scratch arena, so a caller must not hold data of its own there across a load.
    forget_tables();
    mem_arena_reset_top(mem_scratch_arena());
    if (!sound) {
        if (!Refused) console_printf("Level solid in %s is damaged; not loaded\n", stream_get_name(s));
        g_solid_free(solid);
        return nullptr;
    }
    finish_solid(solid);
    return solid;
}

int32_t level_solid_texture_count() { return Texture_count; }

// Counts faces left out of the last solid read, for repeated or too many corners or for lack of a
// plane. Such faces do not make the load fail.
int32_t level_solid_faces_dropped() { return Faces_dropped; }

int32_t level_solid_texture(int32_t i) { return i >= 0 && i < Texture_count ? Textures[i] : -1; }

// The list points into solids without owning the faces, so it has to be emptied before those faces
// go away or another level adds its own.
void level_solid_reset_mirror_faces() {
    std::memset(Level_mirror_faces, 0, sizeof Level_mirror_faces);
    Level_mirror_face_count = 0;
}

namespace {

const vector3 Hole_vertices[10] = {
    {-0.047975f, 0.16412f, -0.043788f}, {0.134831f, 0.123926f, -0.02388f}, {0.011597f, 0.152806f, 0.094286f},
    {0.125826f, -0.139799f, 0.02991f},  {0.093312f, -0.065722f, -0.147668f}, {0.114348f, -0.022375f, 0.147668f},
    {-0.134831f, 0.085574f, 0.072917f}, {-0.120187f, 0.028455f, -0.125824f}, {0.004847f, -0.16412f, -0.08697f},
    {-0.066091f, -0.152764f, 0.077872f},
};

struct hole_corner {
    int32_t vertex;
    float u, v;
};

// Corners index Hole_vertices. Each edge occurs once in either direction, so the 16 triangles form
// a closed shell with one winding, which an edit must preserve. Texture coordinates belong to the
// corner because they differ across the seam: vertex 1 has u 1.333152 in one face and 0.333152 in
// another.
const hole_corner Hole_faces[16][3] = {
    {{0, 0.801614f, 0.679934f}, {1, 1.333152f, 0.898781f}, {2, 1.720782f, 0.76557f}},
    {{3, 0.430715f, 1.64356f}, {1, 0.333152f, 0.898781f}, {4, 0.134538f, 1.421821f}},
    {{1, 0.333152f, 0.898781f}, {3, 0.430715f, 1.64356f}, {5, 0.592697f, 1.306931f}},
    {{0, 1.301614f, 0.679934f}, {2, 0.720782f, 0.76557f}, {6, 1.006647f, 1.006889f}},
    {{7, 0.317969f, 1.172604f}, {0, 0.301614f, 0.679934f}, {6, 0.006647f, 1.006889f}},
    {{1, 1.333152f, 0.898781f}, {0, 0.801614f, 0.679934f}, {7, 0.817969f, 1.172604f}},
    {{1, 1.333152f, 0.898781f}, {7, 0.817969f, 1.172604f}, {4, 1.134538f, 1.421821f}},
    {{1, 0.333152f, 0.898781f}, {5, 0.592697f, 1.306931f}, {2, 0.720782f, 0.76557f}},
    {{6, 1.006647f, 1.006889f}, {2, 0.720782f, 0.76557f}, {5, 0.592697f, 1.306931f}},
    {{3, 0.430715f, 0.64356f}, {4, 0.134538f, 0.421821f}, {8, 0.013291f, 0.767028f}},
    {{9, 0.918007f, 0.718613f}, {5, 0.592697f, 0.306931f}, {3, 0.430715f, 0.64356f}},
    {{6, 1.006647f, 0.006889f}, {5, 0.592697f, 0.306931f}, {9, 0.918007f, 0.718613f}},
    {{7, 0.817969f, 0.172604f}, {9, 0.418007f, 0.718613f}, {8, 1.013291f, 0.767028f}},
    {{6, 1.006647f, 0.006889f}, {9, 0.918007f, 0.718613f}, {7, 1.317969f, 0.172604f}},
    {{4, 1.134538f, 0.421821f}, {7, 0.817969f, 0.172604f}, {8, 1.013291f, 0.767028f}},
    {{3, 1.430715f, 0.64356f}, {8, 1.013291f, 0.767028f}, {9, 0.418007f, 0.718613f}},
};

}  // namespace

// Answers to one name, whatever its letter case; null or any other name gives null. The caller
// owns the new solid.
g_solid* g_solid_create_builtin_hole(const char* name) {
    if (name == nullptr || strcasecmp(name, "Holey01.k3d") != 0) return nullptr;
    g_solid* solid = g_solid_alloc();
    g_vertex* vertices[10];
    // The pointers are kept in table order, so a corner's vertex number can be used directly as
    // the index.
    for (int32_t i = 0; i < 10; ++i) vertices[i] = g_solid_add_vertex(solid, &Hole_vertices[i]);
    g_face attributes{};
    attributes.texture = -1;
    for (const auto& corners : Hole_faces) {
        g_face* face = g_solid_add_face(solid, &attributes);
        for (const hole_corner& c : corners) g_face_add_vertex(face, vertices[c.vertex], c.u, c.v, 0, 0, 128, 255);
    }
    g_solid_update_box(solid);
    return solid;
}
