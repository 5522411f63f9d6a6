// Object and scripting sections in the field order of each version.
#include "tools/kit/level_objects_writer.h"

#include <cstring>

namespace {

void put_bool(kit_bytes* b, bool v) { kit_put_u8(b, v ? 1 : 0); }

// Writes the record count that opens a section. A stated count of zero or more replaces the real
// one, so a file can claim more or fewer records than follow: stated 5 with two records writes 5,
// then two records. A negative one, such as -1, writes the vector's size. The callers loop over
// the vector either way.
void put_count(kit_bytes* b, int64_t stated, size_t actual) {
    kit_put_i32(b, static_cast<int32_t>(stated >= 0 ? stated : static_cast<int64_t>(actual)));
}

void put_color(kit_bytes* b, const uint8_t* rgba) { kit_put_raw(b, rgba, 4); }

// The opening that many records share: uid, string, position, matrix, string, bool. This helper
// leaves both strings empty and the bool false; entities, items and clutter spell out the same
// order themselves because they have strings of their own to put there.
void put_head(kit_bytes* b, int32_t uid, const vector3& position, const matrix3& orientation) {
    kit_put_i32(b, uid);
    kit_put_string16(b, "");
    kit_put_vector(b, position);
    kit_put_matrix(b, orientation);
    kit_put_string16(b, "");
    put_bool(b, false);
}

// A raw name of n bytes: cut or padded with zeros.
void put_raw_name(kit_bytes* b, const std::string& name, size_t n) {
    // No length goes into the file, so the width must be exactly n to keep later values in place.
    // With n = 24, a name of 5 bytes is followed by 19 zeros; one of 24 bytes or more fills the
    // field and leaves no closing zero.
    std::vector<uint8_t> raw(n, 0);
    std::memcpy(raw.data(), name.data(), name.size() < n ? name.size() : n);
    kit_put_raw(b, raw.data(), n);
}

}  // namespace

void kit_put_respawn_points(kit_bytes* b, const std::vector<kit_respawn_point>& v, int64_t stated) {
    put_count(b, stated, v.size());
    for (const kit_respawn_point& r : v) {
        // Unlike most object records, this one has its name after the matrix, and the layout is
        // the same for every version.
        kit_put_i32(b, 0);
        kit_put_vector(b, r.position);
        kit_put_matrix(b, r.orientation);
        kit_put_string16(b, r.name);
        put_bool(b, false);
        kit_put_i32(b, r.value);
        for (bool f : r.flags) put_bool(b, f);
    }
}

// Writes the moving solids, each with its geometry inside the record. The solid's own layout
// depends on the version too, which is why the version is passed on to it. The fields after it
// have no tags or lengths, so each version test must match the format exactly or everything behind
// it shifts.
void kit_put_mover_brushes(kit_bytes* b, const std::vector<kit_mover_brush>& v, int32_t version, int64_t stated) {
    put_count(b, stated, v.size());
    for (const kit_mover_brush& r : v) {
        kit_put_i32(b, r.uid);
        kit_put_vector(b, r.position);
        kit_put_matrix(b, r.orientation);
        kit_put_level_solid(b, r.solid, version);
        kit_put_i32(b, r.brush_flags);
        kit_put_i32(b, r.life);
        // Two filler words that existed briefly: versions 224 and 225 get one, 226 gets both, and
        // 227 and later get none.
        if (version <= 226) {
            if (version >= 224) kit_put_u32(b, 0);
            if (version >= 226) kit_put_u32(b, 0);
        }
        kit_put_i32(b, 0);
        if (version >= 235 && version <= 251) kit_put_u32(b, 0);
        // Bit 0x8 of the flags written above announces this block, so the two must agree. It is
        // filled with zeros: four integers, four floats, a colour, a float and a bool.
        if (r.brush_flags & 0x8) {
            for (int32_t k = 0; k < 4; ++k) kit_put_i32(b, 0);
            for (int32_t k = 0; k < 4; ++k) kit_put_f32(b, 0.0f);
            const uint8_t color[4] = {0, 0, 0, 0};
            put_color(b, color);
            kit_put_f32(b, 0.0f);
            put_bool(b, false);
        }
    }
}

// Writes each mover as one run: its keyframes, the brushes that ride on it, then settings, sounds
// and the parent link. Keyframes and members carry their true counts; the stated count touches
// only the number of movers.
void kit_put_movers(kit_bytes* b, const std::vector<kit_mover>& v, int32_t version, int64_t stated) {
    put_count(b, stated, v.size());
    for (const kit_mover& m : v) {
        kit_put_string16(b, "");
        put_bool(b, false);
        // Before version 207 the record has no place for the mover's uid, so it is left out rather
        // than written as zero.
        if (version >= 207) kit_put_u32(b, m.uid);
        put_bool(b, false);
        kit_put_i32(b, static_cast<int32_t>(m.keyframes.size()));
        for (const kit_mover_keyframe& k : m.keyframes) {
            kit_put_i32(b, k.uid);
            kit_put_vector(b, k.position);
            kit_put_matrix(b, k.orientation);
            kit_put_string16(b, "");
            put_bool(b, false);
            for (float value : k.values) kit_put_f32(b, value);
            kit_put_i32(b, k.value_6);
            kit_put_i32(b, k.value_7);
            kit_put_i32(b, 0);
            kit_put_f32(b, k.angle_degrees);
        }
        kit_put_i32(b, static_cast<int32_t>(m.members.size()));
        for (const kit_mover_member& member : m.members) {
            kit_put_i32(b, member.uid);
            kit_put_vector(b, member.position);
            kit_put_matrix(b, member.orientation);
        }
        // The third setting, index 2, came with version 205. Version 204 therefore writes six
        // bools and 205 writes seven, the rest keeping their order.
        for (int32_t k = 0; k < 7; ++k)
            if (k != 2 || version >= 205) put_bool(b, m.settings[k]);
        kit_put_i32(b, m.type);
        kit_put_i32(b, m.keyframe_index);
        // Sound and volume alternate, name then float, four times; an unused slot still takes an
        // empty string and its volume.
        for (int32_t k = 0; k < 4; ++k) {
            kit_put_string16(b, m.sounds[k]);
            kit_put_f32(b, m.volumes[k]);
        }
        if (version >= 211) kit_put_u32(b, m.spline_uid);
        kit_put_i32(b, 0);
        kit_put_i32(b, 0);
        kit_put_i32(b, m.parent_uid);
        // A parent uid of -1 means no parent, and then neither position nor matrix follows.
        // Writing them anyway would push the rest of the record out of step.
        if (m.parent_uid != -1) {
            kit_put_vector(b, m.parent_position);
            kit_put_matrix(b, m.parent_orientation);
        }
        if (version >= 207) {
            // A zero and eight words with all bits set, 36 bytes, the same for every mover from
            // version 207 on.
            kit_put_u32(b, 0);
            for (int32_t k = 0; k < 8; ++k) kit_put_u32(b, 0xFFFFFFFFu);
        }
    }
}

// Writes the entities, the record that changes most between versions. The switches that versions
// before 248 store as single bools in three separate groups are replaced from 248 on by one packed
// word, joined by a second from 263. The bools and the words are separate fields of kit_entity and
// neither is derived from the other, so a caller has to fill the set its version uses.
void kit_put_entities(kit_bytes* b, const std::vector<kit_entity>& v, int32_t version, int64_t stated) {
    put_count(b, stated, v.size());
    for (const kit_entity& e : v) {
        kit_put_i32(b, e.uid);
        kit_put_string16(b, e.class_name);
        kit_put_vector(b, e.position);
        kit_put_matrix(b, e.orientation);
        kit_put_string16(b, e.script_name);
        put_bool(b, false);
        kit_put_i32(b, 0);
        kit_put_i32(b, e.value_1);
        if (version >= 274) kit_put_u32(b, e.value_2);
        kit_put_i32(b, 0);
        kit_put_string16(b, e.path_name);
        kit_put_string16(b, e.path_mode);
        if (version >= 248) {
            kit_put_u32(b, e.word_1);
            if (version >= 263) kit_put_u32(b, e.word_2);
        } else {
            for (bool x : e.bools_11) put_bool(b, x);
        }
        kit_put_i32(b, e.camera_uid);
        kit_put_i32(b, e.alarm_uid);
        if (version < 248)
            for (bool x : e.bools_13) put_bool(b, x);
        kit_put_f32(b, e.life);
        kit_put_f32(b, e.armour);
        if (version >= 242) {
            kit_put_f32(b, 100.0f);
            kit_put_f32(b, 100.0f);
        }
        kit_put_i32(b, e.angle_degrees);
        kit_put_string16(b, e.weapon);
        kit_put_string16(b, "");
        kit_put_string16(b, e.drop_item);
        kit_put_string16(b, e.state);
        kit_put_string16(b, e.action);
        kit_put_string16(b, "");
        kit_put_string16(b, e.second_name);
        if (version >= 254) kit_put_string16(b, e.persona);
        kit_put_u8(b, e.ai_mode);
        kit_put_u8(b, e.value_27);
        if (version < 232) kit_put_i32(b, 0);
        kit_put_i32(b, e.board_uid);
        kit_put_i32(b, 0);
        kit_put_i32(b, 0);
        // Whether the range values follow is decided by a switch already in the record: bit 17 of
        // the first word from version 248, the last bool of the old group before that. Older
        // versions do not store the word, so there the bool must overrule it.
        bool weapon_values = (e.word_1 >> 17) & 1;
        if (version < 248) {
            // Index 14 exists only from version 246: 245 writes 17 bools, 246 and 247 write 18.
            for (int32_t k = 0; k < 18; ++k)
                if (k != 14 || version >= 246) put_bool(b, e.bools_31[k]);
            weapon_values = e.bools_31[17];
        }
        // The maximum goes before the minimum, and versions below 214 store the maximum alone.
        if (weapon_values) {
            kit_put_f32(b, e.range_max);
            if (version >= 214) kit_put_f32(b, e.range_min);
        }
        // Versions before 254 have two more strings here, left empty. They have no persona, which
        // is written further up from 254 on.
        if (version < 254) {
            kit_put_string16(b, "");
            kit_put_string16(b, "");
        }
        if (version >= 218) {
            kit_put_u32(b, e.leader_uid);
            kit_put_u8(b, 0);
        }
        if (version >= 253) kit_put_f32(b, 10.0f);
        if (version >= 255) kit_put_f32(b, 1.0f);
        if (version >= 281) kit_put_f32(b, 1.0f);
        // Only versions 241 to 247 have this bool.
        if (version < 248 && version >= 241) put_bool(b, false);
        if (version >= 239) {
            // The slot count is fixed by the version and is not stored. Each slot is a pair, an
            // empty string and then the attachment. Two attachments at version 270 give 19 pairs,
            // 17 of them wholly empty; attachments past the last slot are dropped.
            size_t slots = version >= 267 ? 19 : 18;
            for (size_t k = 0; k < slots; ++k) {
                kit_put_string16(b, "");
                kit_put_string16(b, k < e.attachments.size() ? e.attachments[k] : "");
            }
        }
    }
}

void kit_put_items(kit_bytes* b, const std::vector<kit_item>& v, int32_t version, int64_t stated) {
    put_count(b, stated, v.size());
    for (const kit_item& i : v) {
        kit_put_i32(b, i.uid);
        kit_put_string16(b, i.class_name);
        kit_put_vector(b, i.position);
        kit_put_matrix(b, i.orientation);
        kit_put_string16(b, i.script_name);
        put_bool(b, false);
        kit_put_i32(b, i.count);
        kit_put_i32(b, i.respawn_seconds);
        kit_put_i32(b, 0);
        // The tail grows with the version: 222 adds the mask, 279 a first flag, 293 a second. An
        // item at version 280 thus ends with the mask and one flag.
        if (version >= 222) kit_put_u32(b, i.mask);
        if (version >= 279) put_bool(b, i.flag_279);
        if (version >= 293) put_bool(b, i.flag_293);
    }
}

void kit_put_item_spawns(kit_bytes* b, const std::vector<kit_item_spawn>& v, int64_t stated) {
    put_count(b, stated, v.size());
    for (const kit_item_spawn& sp : v) {
        kit_put_i32(b, 0);
        kit_put_string16(b, "");
        kit_put_vector(b, sp.position);
        kit_put_matrix(b, sp.orientation);
        kit_put_string16(b, "");
        put_bool(b, false);
        // After the usual opening, here without uid or names, come the spawn settings and a
        // counted list of the classes to choose from, each with its value and weight.
        kit_put_i32(b, sp.spawn_value);
        put_bool(b, sp.respawn);
        kit_put_i32(b, sp.respawn_time);
        kit_put_i32(b, static_cast<int32_t>(sp.choices.size()));
        for (const kit_spawn_choice& c : sp.choices) {
            kit_put_string16(b, c.class_name);
            kit_put_i32(b, c.value);
            kit_put_f32(b, c.weight);
        }
    }
}

void kit_put_clutter(kit_bytes* b, const std::vector<kit_clutter>& v, int32_t version, int64_t stated) {
    put_count(b, stated, v.size());
    for (const kit_clutter& c : v) {
        kit_put_i32(b, c.uid);
        kit_put_string16(b, c.class_name);
        kit_put_vector(b, c.position);
        kit_put_matrix(b, c.orientation);
        kit_put_string16(b, "");
        put_bool(b, false);
        // Two old filler words stand on either side of the skin. Version 220 has just the one
        // before it, 221 to 231 have both, and 232 and later have neither.
        if (version < 232) kit_put_i32(b, 0);
        kit_put_string16(b, c.skin);
        if (version < 232 && version >= 221) kit_put_u32(b, 0);
        kit_put_i32(b, static_cast<int32_t>(c.links.size()));
        for (int32_t uid : c.links) kit_put_i32(b, uid);
    }
}

void kit_put_dest_brushes(kit_bytes* b, const std::vector<kit_dest_brush>& v, int32_t version, int64_t stated) {
    put_count(b, stated, v.size());
    for (const kit_dest_brush& d : v) {
        // These records are tied to a room by its id, written where others have their uid. The
        // position and matrix in the opening are placeholders: zero and identity.
        put_head(b, d.room_id, {0, 0, 0}, KIT_IDENTITY);
        kit_put_i32(b, 0);
        kit_put_i32(b, 0);
        kit_put_i32(b, d.rest_room_id);
        if (version >= 260) kit_put_u32(b, d.clutter_uid);
        kit_put_i32(b, d.values[0]);
        kit_put_i32(b, d.values[1]);
        // The tail comes in steps: version 230 ends with the third value and two bools, and 240
        // adds damage, radius, effect and the carve switch.
        if (version >= 228) {
            kit_put_i32(b, d.values[2]);
            put_bool(b, d.breaks_with_parent);
            put_bool(b, false);
        }
        if (version >= 240) {
            kit_put_f32(b, d.damage);
            kit_put_f32(b, d.radius);
            kit_put_string16(b, d.effect);
            put_bool(b, d.carve);
        }
    }
}

void kit_put_triggers(kit_bytes* b, const std::vector<kit_trigger>& v, int32_t version, int64_t stated) {
    put_count(b, stated, v.size());
    for (const kit_trigger& t : v) {
        const bool old = version < 245;
        // Before version 245 every switch is a bool of its own, scattered through the record; from
        // 245 the whole word is written once near the end and these calls write nothing. The order
        // of the calls is the file order, not the bit order: 0x100 goes before 0x80.
        auto flag = [&](uint32_t bit) {
            if (old) put_bool(b, (t.flags & bit) != 0);
        };
        kit_put_i32(b, t.uid);
        kit_put_string16(b, "");
        put_bool(b, false);
        kit_put_i32(b, t.shape);
        kit_put_f32(b, t.reset_seconds);
        kit_put_i32(b, t.activation_limit);
        flag(0x1);
        kit_put_string16(b, t.item_name);
        flag(0x2);
        kit_put_u8(b, t.button);
        flag(0x4);
        flag(0x8);
        flag(0x100);
        flag(0x80);
        // The shape written above decides what follows: 1 is a box with matrix and extents, 0 a
        // position and radius. Any other value writes no placement at all.
        if (t.shape == 1) {
            kit_put_vector(b, t.position);
            kit_put_matrix(b, t.orientation);
            // The extents go out as y, x, z, so {1, 2, 3} is stored as 2, 1, 3.
            kit_put_f32(b, t.extents.y);
            kit_put_f32(b, t.extents.x);
            kit_put_f32(b, t.extents.z);
            // In the old layout bit 0x20 has a place only in a box; with shape 0 it is not stored.
            flag(0x20);
        } else if (t.shape == 0) {
            kit_put_vector(b, t.position);
            kit_put_f32(b, t.radius);
        }
        kit_put_i32(b, 0);
        kit_put_i32(b, t.parent_uid);
        kit_put_i32(b, t.second_uid);
        flag(0x10);
        kit_put_f32(b, 0.0f);
        kit_put_f32(b, t.inside_seconds);
        // Bit 0x400 has a bool of its own only in versions 236 to 244.
        if (old && version >= 236) put_bool(b, (t.flags & 0x400) != 0);
        kit_put_i32(b, t.team);
        // The old layout has a settings byte here from version 215; the new one has the full flag
        // word instead and does not store that byte.
        if (old) {
            if (version >= 215) kit_put_u8(b, t.settings_byte);
        } else {
            kit_put_u32(b, t.flags);
        }
        kit_put_i32(b, static_cast<int32_t>(t.links.size()));
        for (int32_t uid : t.links) kit_put_i32(b, uid);
    }
}

// Writes events with one general set of parameters, whatever their type: integers, floats and
// strings in fixed places, the later ones present only in newer versions. Version 236 has two of
// each; 237 adds a third float and string, 282 a third integer and 283 a fourth.
void kit_put_events(kit_bytes* b, const std::vector<kit_event>& v, int32_t version, int64_t stated) {
    put_count(b, stated, v.size());
    for (const kit_event& e : v) {
        kit_put_i32(b, e.uid);
        kit_put_string16(b, e.type_name);
        kit_put_vector(b, e.position);
        kit_put_string16(b, e.s0);
        put_bool(b, false);
        kit_put_f32(b, e.delay);
        if (version >= 210) kit_put_u32(b, e.second_value);
        if (version >= 268) kit_put_u32(b, e.v2);
        put_bool(b, e.b[0]);
        put_bool(b, e.b[1]);
        kit_put_i32(b, e.i[0]);
        kit_put_i32(b, e.i[1]);
        if (version >= 282) kit_put_i32(b, e.i[2]);
        if (version >= 283) kit_put_i32(b, e.i[3]);
        kit_put_f32(b, e.f[0]);
        kit_put_f32(b, e.f[1]);
        if (version >= 237) kit_put_f32(b, e.f[2]);
        kit_put_string16(b, e.s[0]);
        kit_put_string16(b, e.s[1]);
        if (version >= 237) kit_put_string16(b, e.s[2]);
        kit_put_i32(b, static_cast<int32_t>(e.links.size()));
        for (int32_t uid : e.links) kit_put_i32(b, uid);
        // Only these three types store a matrix, and nothing in the record says so except the type
        // name. The match is exact, case included; for any other spelling the orientation is
        // silently left out.
        if (e.type_name == "Teleport" || e.type_name == "Alarm" || e.type_name == "Play_Explosion")
            kit_put_matrix(b, e.orientation);
        const uint8_t color[4] = {255, 255, 255, 255};
        put_color(b, color);
    }
}

// Writes the same bytes per record as the cutscene cameras below, which go through put_head.
void kit_put_event_objects(kit_bytes* b, const std::vector<kit_placed>& v, int64_t stated) {
    put_count(b, stated, v.size());
    for (const kit_placed& p : v) {
        kit_put_i32(b, p.uid);
        kit_put_string16(b, "");
        kit_put_vector(b, p.position);
        kit_put_matrix(b, p.orientation);
        kit_put_string16(b, "");
        put_bool(b, false);
    }
}

void kit_put_cutscene_cameras(kit_bytes* b, const std::vector<kit_placed>& v, int64_t stated) {
    put_count(b, stated, v.size());
    for (const kit_placed& p : v) put_head(b, p.uid, p.position, p.orientation);
}

void kit_put_cutscenes(kit_bytes* b, const std::vector<kit_cutscene>& v, int32_t version, int64_t stated) {
    put_count(b, stated, v.size());
    for (const kit_cutscene& c : v) {
        kit_put_i32(b, c.uid);
        put_bool(b, c.flag);
        kit_put_f32(b, c.value);
        // The name belongs to version 291 and later, and sits before the shot count.
        if (version >= 291) kit_put_string16(b, c.name);
        kit_put_i32(b, static_cast<int32_t>(c.shots.size()));
        for (const kit_cutscene_shot& s : c.shots) {
            kit_put_i32(b, s.camera_uid);
            for (float x : s.values) kit_put_f32(b, x);
            for (int32_t x : s.ints) kit_put_i32(b, x);
            kit_put_f32(b, s.last);
        }
    }
}

void kit_put_conversations(kit_bytes* b, const std::vector<kit_conversation>& v, int32_t version, int64_t stated) {
    put_count(b, stated, v.size());
    for (const kit_conversation& c : v) {
        put_head(b, c.uid, {0, 0, 0}, KIT_IDENTITY);
        kit_put_i32(b, static_cast<int32_t>(c.lines.size()));
        for (const kit_conversation_line& l : c.lines) {
            kit_put_i32(b, l.speaker);
            kit_put_i32(b, l.message);
            kit_put_f32(b, l.value);
            // The name and the persona are fixed fields of 24 and 16 bytes without a length,
            // unlike the counted strings used elsewhere. Longer text is cut.
            put_raw_name(b, l.name, 24);
            for (int32_t x : l.values) kit_put_i32(b, x);
            put_raw_name(b, l.persona, 16);
        }
        // The closing value comes after all the lines, from version 271.
        if (version >= 271) kit_put_f32(b, c.value);
    }
}

void kit_put_spline_paths(kit_bytes* b, const std::vector<kit_spline_path>& v, int32_t version, int64_t stated) {
    put_count(b, stated, v.size());
    for (const kit_spline_path& p : v) {
        // The uid is unsigned in the description and signed in the opening; the cast keeps its 32
        // bits.
        put_head(b, static_cast<int32_t>(p.uid), {0, 0, 0}, KIT_IDENTITY);
        if (version >= 256) put_bool(b, p.flag);
        if (version >= 257) kit_put_u32(b, p.value_uid);
        kit_put_i32(b, static_cast<int32_t>(p.keys.size()));
        for (const kit_spline_key& k : p.keys) {
            kit_put_i32(b, k.time);
            // A key has a single position, but its record has room for three points, so the same
            // one fills them all. The time also goes out twice, before the points and again ahead
            // of the rotation.
            kit_put_vector(b, k.position);
            kit_put_vector(b, k.position);
            kit_put_vector(b, k.position);
            kit_put_i32(b, k.time);
            kit_put_quat(b, k.rotation);
            for (float x : k.tcb) kit_put_f32(b, x);
            for (float x : k.ease) kit_put_f32(b, x);
        }
        if (version >= 238) kit_put_u32(b, p.second_uid);
    }
}

void kit_put_named_paths(kit_bytes* b, const std::vector<kit_named_path>& v, int64_t stated) {
    put_count(b, stated, v.size());
    for (const kit_named_path& p : v) {
        kit_put_string16(b, p.name);
        kit_put_i32(b, static_cast<int32_t>(p.points.size()));
        // Points are stored as plain indices, so their order in the vector is the order of the
        // path.
        for (int32_t index : p.points) kit_put_i32(b, index);
    }
}

void kit_put_ambient_sounds(kit_bytes* b, const std::vector<kit_ambient_sound>& v, int64_t stated) {
    put_count(b, stated, v.size());
    for (const kit_ambient_sound& a : v) {
        kit_put_i32(b, a.uid);
        kit_put_vector(b, a.position);
        // Sounds have no matrix and no first string, so put_head does not fit them.
        put_bool(b, false);
        kit_put_string16(b, a.sound);
        for (float x : a.values) kit_put_f32(b, x);
        kit_put_i32(b, a.value);
    }
}

void kit_put_bolt_emitters(kit_bytes* b, const std::vector<kit_bolt_emitter>& v, int64_t stated) {
    put_count(b, stated, v.size());
    for (const kit_bolt_emitter& e : v) {
        put_head(b, e.uid, e.position, e.orientation);
        kit_put_i32(b, e.target_uid);
        kit_put_f32(b, e.length);
        // The values, interval and life follow without counts; their array sizes in
        // kit_bolt_emitter are part of the file layout.
        for (float v : e.values) kit_put_f32(b, v);
        kit_put_i32(b, e.points);
        for (float v : e.interval) kit_put_f32(b, v);
        for (float v : e.life) kit_put_f32(b, v);
        put_color(b, e.color);
        kit_put_string16(b, e.bitmap);
        kit_put_i32(b, e.flags);
        put_bool(b, e.on);
    }
}

void kit_put_glares(kit_bytes* b, const std::vector<kit_glare>& v, int32_t version, int64_t stated) {
    put_count(b, stated, v.size());
    for (const kit_glare& g : v) {
        put_head(b, g.uid, g.position, g.orientation);
        put_color(b, g.color);
        if (version >= 259) put_bool(b, g.plain_color);
        if (version >= 288) put_bool(b, g.unoccluded);
        if (version >= 289) put_bool(b, g.lit_faces);
        if (version >= 292) put_bool(b, g.no_blind);
        // The same place holds a zero integer before version 232 and a one-byte bool from then on,
        // so exactly one of these two lines writes.
        if (version < 232) kit_put_i32(b, 0);
        if (version >= 232) put_bool(b, g.type_only);
        kit_put_string16(b, g.corona);
        // An empty name ends this part: its values follow only when there is a corona. The second
        // bitmap works the same way, with a third value from version 273.
        if (!g.corona.empty())
            for (float v : g.corona_values) kit_put_f32(b, v);
        kit_put_string16(b, g.second);
        if (!g.second.empty()) {
            kit_put_f32(b, g.second_values[0]);
            kit_put_f32(b, g.second_values[1]);
            if (version >= 273) kit_put_f32(b, g.second_values[2]);
        }
        if (version >= 276) put_bool(b, g.sky);
        kit_put_i32(b, 0);
    }
}

void kit_put_level_effects(kit_bytes* b, const std::vector<kit_level_effect>& v, int32_t version, int64_t stated) {
    put_count(b, stated, v.size());
    for (const kit_level_effect& e : v) {
        put_head(b, e.uid, e.position, e.orientation);
        kit_put_string16(b, e.name);
        put_bool(b, e.start_playing);
        kit_put_i32(b, e.play_mode);
        // The sound switch closes the record from version 279; older files cannot store it.
        if (version >= 279) put_bool(b, e.with_sound);
    }
}
