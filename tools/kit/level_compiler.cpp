// Level compiler: box rooms and portals to a welded, closed level solid with baked lighting.
#include "tools/kit/level_compiler.h"

#include <algorithm>
#include <utility>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "tools/kit/demo_build.h"
#include "tools/kit/fast_geometry_writer.h"
#include "tools/kit/peg_writer.h"
#include "tools/kit/level_objects_writer.h"
#include "tools/kit/level_script_statements.h"
#include "tools/kit/level_sections_writer.h"
#include "tools/kit/level_writer.h"
#include "world/face.h"
#include "world/room.h"
#include "world/vertex.h"

namespace {

// Stored in the header and also handed to each writer that takes a version, so the layout of the
// chunks and the version the file claims can't drift apart.
constexpr int32_t VERSION = 295;
constexpr float TEXTURE_SCALE = 0.25f;  // one texture repeat per 4 units
// One tolerance in world units for three uses: the step to which vertices are rounded for welding,
// the margin that stops a grid from leaving a sliver cell at its end, and the distance within
// which a vertex counts as lying on an edge. Changing it changes all three.
constexpr float ON_EDGE = 0.0001f;
constexpr uint32_t DESTRUCTIBLE_ROOM = 0x80000;
// Movers are spaced ten uids apart: the mover at index 2 has uid 5020, and if it is a lift its top
// keyframe takes the next one, 5021. placed_uid, the mover chunks and the fast geometry each work
// the uid out from the mover's index, so the step of 10 has to match in all of them.
constexpr int32_t MOVER_UID_BASE = 5000;
constexpr int32_t EFFECT_UID_BASE = 7000;  // brush and keyframe uids, apart from the rooms' small ones

// The match types an item shows in, by the keywords that start a match: their bits of the item's
// game-type mask (bagman and regime share one, as arena and team arena do).
bool game_type_mask(const std::string& list, uint32_t* mask) {
    static const std::pair<const char*, int32_t> bits[] = {{"dm", 0}, {"tdm", 1}, {"ctf", 2}, {"bm", 3},
                                                           {"regime", 3}, {"tbm", 4}, {"a", 5}, {"ta", 5}};
    uint32_t out = 0;
    size_t start = 0;
    // The loop runs while start is at most the size, so an empty list or a trailing comma yields
    // an empty key, which is unknown and refuses the list. After the last key start lands one past
    // the size and ends the loop. For "dm,ctf" bits 0 and 2 are set, which gives 5.
    while (start <= list.size()) {
        const size_t end = std::min(list.find(',', start), list.size());
        const std::string key = list.substr(start, end - start);
        bool known = false;
        for (const auto& [name, bit] : bits)
            if (key == name) out |= 1u << bit, known = true;
        // The caller's mask is written only once the whole list is known, so a bad list leaves it
        // as it was.
        if (!known) return false;
        start = end + 1;
    }
    *mask = out;
    return true;
}

// An axis-aligned box whose faces look inward. Its place in source::rooms is also its index in the
// built solid, and that index plus 1 is its uid. The three texture fields are indices into
// source::textures.
struct src_room {
    std::string name;
    vector3 min, max;
    int32_t walls = -1, floor = -1, ceiling = -1;
};

// A closed box inside a room, facing out of itself: a detail room, carvable on request.
struct src_block {
    std::string name;
    int32_t room;
    vector3 min, max;
    int32_t texture = -1;
    bool carvable = false;
    float grid = 0.0f;  // cell size of its faces; 0 leaves each side whole
    float life = -1.0f;    // above 0: a destructible brush
    int32_t debris = -1;   // its debris id
    bool pane = false;     // see-through faces, drawn sorted and left out of the fast geometry
    bool glass = false;    // a pane that breaks once its life is used up
};

// A door leaf swinging about the vertical edge at its minimum x and z, or a lift floor that
// rises and comes back by itself: a mover brush carried by a mover.
struct src_mover {
    std::string name;
    bool door = false;
    vector3 min, max;
    int32_t texture = -1;
    float swing = 90.0f;   // degrees (doors)
    float rise = 0.0f;     // units (lifts)
    float time = 1.0f;
    float pause = 0.0f;
    std::string event;     // lifts: the event its top keyframe signals on arriving
};

// A mirror set into a wall of its room: a thin slab whose face toward the room reflects, with
// the wall cut open behind it so that the reflected view drawn first shows through the face.
struct src_mirror {
    std::string name;
    int32_t room;
    vector3 min, max;
    int axis;          // the thin one
    float sign;        // the reflecting face looks along +axis (1) or -axis (-1)
    int32_t texture = -1;
    uint8_t reflect = 96;
};

// A liquid surface over part of a room, facing up: its own room, named by the room as its liquid.
struct src_water {
    std::string name;
    int32_t room;
    float x0, z0, x1, z1, y;
    int32_t texture = -1;
    uint8_t color[4] = {40, 80, 150, 255};
    float far = 12.0f;
    uint8_t alpha = 150;
    int32_t liquid_type = 1;  // 1 water, 2 lava (burns), 3 acid
};

// An opening between two rooms: a rectangle with no thickness along axis, lying at the coordinate
// at. a and b are indices into source::rooms. The portal's place in source::portals plus 2 becomes
// the portal id of the two faces that close it, one from each room.
struct src_portal {
    int32_t a, b;
    vector3 min, max;
    int axis;
    float at;
};

// rgb holds the statement's channels divided by 255, so 1 is full strength. radius is the distance
// at which the light has faded to nothing in builder::bake.
struct src_light {
    vector3 position;
    float radius;
    float rgb[3];
};

// A nav point and its links (table indices, both ways).
struct src_node {
    std::string name;
    kit_nav_point point;
};

// Everything the statements of one level text have given, gathered by parser and read by builder
// and the chunk writers. Several lists run in parallel and must grow together: the five texture
// lists, entities with entity_alarms, and clutter, effects, cameras, splines, conversations and
// ambients with their names. shot_names and line_names go one level deeper, with one entry for
// each shot or line. Uids come from list positions, so entries must not be removed or reordered
// once added.
struct source {
    std::string name = "Level";
    kit_level_properties properties;
    // The light every face has before a lamp is added, where 1 bakes to 128, so at 0.5 a corner no
    // lamp reaches is 64. It is separate from properties.ambient, which goes into the file and
    // plays no part in the baking.
    float bake_ambient = 0.5f;
    kit_level_options options;
    std::vector<std::string> texture_keys;
    std::vector<std::string> textures;
    std::vector<std::array<int, 3>> texture_colors;  // -1: from the name
    std::vector<std::array<float, 2>> texture_scrolls;  // u and v periods in seconds; 0 still
    std::vector<bool> texture_stripes;                  // bands of the colour and a dark one
    std::vector<src_room> rooms;
    std::vector<src_portal> portals;
    std::vector<src_block> blocks;
    std::vector<src_light> lights;
    std::vector<src_node> nodes;
    std::vector<kit_climb_region> climbs;
    std::vector<kit_item> items;
    std::vector<kit_respawn_point> respawn_points;
    std::vector<kit_item_spawn> item_spawns;
    std::vector<kit_entity> entities;
    std::vector<std::string> entity_alarms;  // the Alarm event each entity runs to, by name
    std::vector<kit_named_path> paths;
    std::vector<kit_clutter> clutter;
    std::vector<std::string> clutter_names;
    kit_level_script script;
    std::vector<kit_level_effect> effects;
    std::vector<std::string> effect_names;
    std::vector<src_mover> movers;
    std::vector<src_mirror> mirrors;
    std::vector<src_water> waters;
    bool has_start = false;
    vector3 start = {0, 0, 0};
    float heading = 0.0f;
    // Sequences: cut-scene cameras, spline paths, cut-scenes (uid = their Cutscene_Start event's),
    // conversations and ambient sounds, each with its name; names inside them resolve at the end.
    std::vector<kit_placed> cameras;
    std::vector<std::string> camera_names;
    std::vector<kit_spline_path> splines;
    std::vector<std::string> spline_names;
    std::vector<kit_cutscene> cutscenes;
    std::vector<std::vector<std::array<std::string, 4>>> shot_names;  // camera, path, eye, activate
    std::vector<kit_conversation> conversations;
    std::vector<std::string> conversation_names;
    std::vector<std::vector<std::array<std::string, 4>>> line_names;  // speaker, look, start, end
    std::vector<kit_ambient_sound> ambients;
    std::vector<std::string> ambient_names;
    std::vector<kit_glare> glares;
    std::vector<kit_bolt_emitter> bolts;
    int last_block = 0;  // 1 spline, 2 cut-scene, 3 conversation: what key, shot and line lines add to
};

// Each kind of thing numbers its uids from its own base by its place in its list: the third camera
// gets 8002. The gap to the next base is what keeps the kinds apart, for instance 100 cameras or
// 200 spline paths.
constexpr int32_t CAMERA_UID_BASE = 8000;
constexpr int32_t SPLINE_UID_BASE = 8100;
constexpr int32_t CONVERSATION_UID_BASE = 8300;
constexpr int32_t AMBIENT_UID_BASE = 8400;
constexpr int32_t GLARE_UID_BASE = 8500;
constexpr int32_t BOLT_UID_BASE = 8600;
// Spline key times are stored as whole ticks: a key given at 2.5 is stored as 12000.
constexpr float SPLINE_TICKS = 4800.0f;

// A heading in degrees about +y as an orientation.
matrix3 heading_matrix(float degrees) {
    // The rows say where the object's own axes point in the level. Heading 0 looks along +z; 90
    // turns forward to +x and right to -z. The up row never changes, so objects placed this way
    // stand upright.
    float h = degrees * 3.14159265358979f / 180.0f;
    matrix3 m;
    m.right = {std::cos(h), 0, -std::sin(h)};
    m.up = {0, 1, 0};
    m.forward = {std::sin(h), 0, std::cos(h)};
    return m;
}

// Lets one loop treat x, y and z alike by number, 0 to 2. This overload returns a reference and is
// also assigned through, as when face sets its normal; the one below serves constant vectors.
float& axis_of(vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
float axis_of(const vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Words of one statement; quoted words keep their blanks.
std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
        } else if (text[i] == '"') {
            // A quote opens a quoted word only where a word would start. The quotes themselves are
            // dropped, so an empty pair gives an empty word. Without a closing quote the word runs
            // to the end of the text, and end + 1 then ends the loop.
            size_t end = text.find('"', i + 1);
            if (end == std::string::npos) end = text.size();
            words.push_back(text.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            size_t end = i;
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
            words.push_back(text.substr(i, end - i));
            i = end;
        }
    }
    return words;
}

// A line's statements: ';' separates and '#' ends, outside quotes.
std::vector<std::string> split_statements(const std::string& line) {
    std::vector<std::string> out;
    std::string current;
    // The quote state is kept for this line alone, so a quote left open ends with it. The quote
    // characters stay in the text because split_words still needs them to keep blanks together.
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (!quoted && c == '#') break;
        if (!quoted && c == ';') {
            out.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The last statement has no separator after it. A blank line or one with just a comment
    // therefore gives one statement without words, which the caller skips.
    out.push_back(current);
    return out;
}

// Reads the level text one statement at a time into src. Rooms, textures and nodes must be given
// before they are used, since their names are turned into indices on the spot; names in shots,
// conversation lines, entity alarms and lift events are kept as text and looked up after the last
// line. Each statement method answers true or, through fail, false with a message, and the first
// false ends the compile.
struct parser {
    source* src;
    std::string* error;
    int line = 0;

    // The result is always false, so a caller can report and leave in one return. A later call
    // replaces an earlier message: fail(usage) after a failed number shows the usage and not the
    // bad word.
    bool fail(const std::string& what) {
        *error = "line " + std::to_string(line) + ": " + what;
        return false;
    }

    // The whole word has to be one finite number, so 3m, an empty word and inf are all refused.
    // out is written before the check, which means its old value, such as a default, is already
    // gone when this returns false.
    bool number(const std::string& word, float* out) {
        char* end = nullptr;
        *out = std::strtof(word.c_str(), &end);
        if (word.empty() || *end != '\0' || !std::isfinite(*out)) return fail("expected a number, not \"" + word + "\"");
        return true;
    }

    // Reads count words starting at w[first] and checks the length itself, so callers may use it
    // before they know how long the statement is. Words past that range aren't looked at. The
    // message names w[0], so the statement needs at least its keyword.
    bool numbers(const std::vector<std::string>& w, size_t first, size_t count, float* out) {
        if (w.size() < first + count) return fail("\"" + w[0] + "\" needs " + std::to_string(count) + " numbers");
        for (size_t i = 0; i < count; ++i) {
            if (!number(w[first + i], &out[i])) return false;
        }
        return true;
    }

    // Fractions are cut off, so 12.9 gives 12. out is left alone when the value is out of range.
    bool byte(float v, uint8_t* out) {
        if (v < 0 || v > 255) return fail("a colour channel is 0 to 255");
        *out = static_cast<uint8_t>(v);
        return true;
    }

    // The index is the room's place in source::rooms, used unchanged as its index in the built
    // solid; -1 means no room of that name has been given so far.
    int32_t room_index(const std::string& name) {
        for (size_t i = 0; i < src->rooms.size(); ++i) {
            if (src->rooms[i].name == name) return static_cast<int32_t>(i);
        }
        return -1;
    }

    // The key is the level text's own short name for a texture, not its file name. The index it
    // gives also fits textures, texture_colors, texture_scrolls and texture_stripes, and it is
    // what a face stores.
    int32_t texture_index(const std::string& key) {
        for (size_t i = 0; i < src->texture_keys.size(); ++i) {
            if (src->texture_keys[i] == key) return static_cast<int32_t>(i);
        }
        return -1;
    }

    // room NAME X0 Y0 Z0 X1 Y1 Z1, then walls=, floor= and ceiling= in any order, each with a
    // texture key given earlier. The name has to be new because portals, blocks, panes, mirrors
    // and waters find their room by it.
    bool room(const std::vector<std::string>& w) {
        float box[6];
        if (w.size() < 2 || !numbers(w, 2, 6, box)) return w.size() < 2 ? fail("room needs a name and a box") : false;
        src_room r;
        r.name = w[1];
        if (room_index(r.name) >= 0) return fail("room " + r.name + " given twice");
        r.min = {box[0], box[1], box[2]};
        r.max = {box[3], box[4], box[5]};
        if (!(r.min.x < r.max.x && r.min.y < r.max.y && r.min.z < r.max.z))
            return fail("room " + r.name + " needs its minimum corner below its maximum");
        for (size_t i = 8; i < w.size(); ++i) {
            size_t eq = w[i].find('=');
            std::string key = w[i].substr(0, eq);
            // A word without = gets -1 here and so fails the same test as an unknown texture key,
            // before its own keyword is looked at.
            int32_t t = eq == std::string::npos ? -1 : texture_index(w[i].substr(eq + 1));
            if (t < 0) return fail("unknown texture in \"" + w[i] + "\"");
            if (key == "walls") r.walls = t;
            else if (key == "floor") r.floor = t;
            else if (key == "ceiling") r.ceiling = t;
            else return fail("a room takes walls=, floor= and ceiling=, not " + key);
        }
        src->rooms.push_back(r);
        return true;
    }

    // portal A B and a box with no thickness along one axis. It must lie exactly on the plane
    // where one room's maximum meets the other's minimum, within the part of that wall both rooms
    // cover. Coordinates are compared exactly, so they have to be the same numbers as in the room
    // statements. Rooms from x 0 to 10 and from x 10 to 20 take a portal at x 10, which gets axis
    // 0 and at 10.
    bool portal(const std::vector<std::string>& w) {
        float box[6];
        if (w.size() < 3) return fail("portal needs two rooms and a rectangle");
        if (!numbers(w, 3, 6, box)) return false;
        src_portal p;
        p.a = room_index(w[1]);
        p.b = room_index(w[2]);
        if (p.a < 0 || p.b < 0 || p.a == p.b) return fail("portal needs two different rooms given before it");
        p.min = {box[0], box[1], box[2]};
        p.max = {box[3], box[4], box[5]};
        // flat counts the axes without thickness and p.axis keeps the last one found. Asking for
        // exactly one refuses a solid box as well as a line or a point.
        int flat = 0;
        p.axis = -1;
        for (int k = 0; k < 3; ++k) {
            if (axis_of(p.min, k) == axis_of(p.max, k)) {
                ++flat;
                p.axis = k;
            } else if (axis_of(p.min, k) > axis_of(p.max, k)) {
                return fail("portal needs its minimum corner below its maximum");
            }
        }
        if (flat != 1) return fail("a portal is flat along exactly one axis");
        p.at = axis_of(p.min, p.axis);
        const src_room& a = src->rooms[static_cast<size_t>(p.a)];
        const src_room& b = src->rooms[static_cast<size_t>(p.b)];
        bool shared = (axis_of(a.max, p.axis) == p.at && axis_of(b.min, p.axis) == p.at) ||
                      (axis_of(a.min, p.axis) == p.at && axis_of(b.max, p.axis) == p.at);
        if (!shared) return fail("the portal does not lie on a wall the two rooms share");
        for (int k = 0; k < 3; ++k) {
            if (k == p.axis) continue;
            // The common part of the wall: if one room spans 0 to 8 and the other 2 to 12, the
            // portal must stay within 2 to 8.
            float lo = std::max(axis_of(a.min, k), axis_of(b.min, k));
            float hi = std::min(axis_of(a.max, k), axis_of(b.max, k));
            if (axis_of(p.min, k) < lo || axis_of(p.max, k) > hi)
                return fail("the portal reaches beyond the wall the rooms share");
        }
        for (const src_portal& o : src->portals) {
            if (o.axis != p.axis || o.at != p.at) continue;
            // Two rectangles on one plane are apart when they don't overlap on at least one of the
            // two other axes. Touching edges count as apart, so 0 to 2 and 2 to 4 may stand side
            // by side. An overlap would make wall close the same patch with two portal faces.
            bool apart = false;
            for (int k = 0; k < 3; ++k) {
                if (k != p.axis && (axis_of(o.max, k) <= axis_of(p.min, k) || axis_of(p.max, k) <= axis_of(o.min, k)))
                    apart = true;
            }
            if (!apart) return fail("two portals overlap on one wall");
        }
        src->portals.push_back(p);
        return true;
    }

    // block ROOM NAME and a box, then options in any order. The box may touch its room's walls but
    // not pass them. Blocks and panes share source::blocks, and their order there fixes the room
    // index each one gets in the built solid, on which the chunk of breakable brushes relies.
    bool block(const std::vector<std::string>& w) {
        float box[6];
        if (w.size() < 3) return fail("block needs a room, a name and a box");
        if (!numbers(w, 3, 6, box)) return false;
        src_block b;
        b.room = room_index(w[1]);
        b.name = w[2];
        if (b.room < 0) return fail("block " + b.name + " names no room given before it");
        b.min = {box[0], box[1], box[2]};
        b.max = {box[3], box[4], box[5]};
        const src_room& r = src->rooms[static_cast<size_t>(b.room)];
        for (int k = 0; k < 3; ++k) {
            if (!(axis_of(b.min, k) < axis_of(b.max, k))) return fail("block " + b.name + " needs its minimum corner below its maximum");
            if (axis_of(b.min, k) < axis_of(r.min, k) || axis_of(b.max, k) > axis_of(r.max, k))
                return fail("block " + b.name + " reaches out of room " + r.name);
        }
        for (size_t i = 9; i < w.size(); ++i) {
            if (w[i] == "carvable") {
                b.carvable = true;
            } else if (w[i].rfind("tex=", 0) == 0) {
                b.texture = texture_index(w[i].substr(4));
                if (b.texture < 0) return fail("unknown texture in \"" + w[i] + "\"");
            } else if (w[i].rfind("grid=", 0) == 0) {
                if (!number(w[i].substr(5), &b.grid)) return false;
                // Zero or a negative step would mean no grid at all to cuts. The least step also
                // bounds the number of faces: a side of 4 by 4 units gives at most 16 by 16, or
                // 256.
                if (b.grid < 0.25f) return fail("a block's grid is 0.25 or more");
            } else if (w[i].rfind("breakable=", 0) == 0) {
                if (!number(w[i].substr(10), &b.life)) return false;
                // The builder takes a life above 0 as the sign of a breakable block, and the
                // default of -1 as that of a lasting one, so 0 can't be allowed here.
                if (b.life <= 0) return fail("a breakable block's life is above 0");
            } else if (w[i].rfind("debris=", 0) == 0) {
                float id;
                if (!number(w[i].substr(7), &id)) return false;
                b.debris = static_cast<int32_t>(id);
            } else {
                return fail("a block takes tex=, grid=, carvable, breakable= and debris=, not " + w[i]);
            }
        }
        src->blocks.push_back(b);
        return true;
    }

    // pane ROOM NAME X0 Y0 Z0 X1 Y1 Z1 tex=KEY [glass LIFE]: a thin detail room of see-through
    // faces; with glass it breaks once shots or blasts use up its life.
    bool pane(const std::vector<std::string>& w) {
        const char* usage = "pane ROOM NAME X0 Y0 Z0 X1 Y1 Z1 tex=KEY [glass LIFE]";
        float box[6];
        // The words sit at fixed places: 10 in all without glass and 12 with it. The length has to
        // be tested first, since w[9] is there only once the length is known.
        if ((w.size() != 10 && !(w.size() == 12 && w[10] == "glass")) || w[9].rfind("tex=", 0) != 0)
            return fail(usage);
        if (!numbers(w, 3, 6, box)) return false;
        src_block b;
        if (w.size() == 12) {
            if (!number(w[11], &b.life)) return false;
            if (!(b.life > 0)) return fail("a glass pane's life is above 0");
            b.glass = true;
        }
        b.room = room_index(w[1]);
        b.name = w[2];
        b.pane = true;
        if (b.room < 0) return fail("pane " + b.name + " names no room given before it");
        b.texture = texture_index(w[9].substr(4));
        if (b.texture < 0) return fail("unknown texture in \"" + w[9] + "\"");
        b.min = {box[0], box[1], box[2]};
        b.max = {box[3], box[4], box[5]};
        const src_room& r = src->rooms[static_cast<size_t>(b.room)];
        // Counts the axes along which the box is at most 0.25 thick. One is enough, so a narrow
        // strip, thin along two of them, passes as well.
        int thin = 0;
        for (int k = 0; k < 3; ++k) {
            if (!(axis_of(b.min, k) < axis_of(b.max, k))) return fail("pane " + b.name + " needs its minimum corner below its maximum");
            if (axis_of(b.min, k) < axis_of(r.min, k) || axis_of(b.max, k) > axis_of(r.max, k))
                return fail("pane " + b.name + " reaches out of room " + r.name);
            thin += axis_of(b.max, k) - axis_of(b.min, k) <= 0.25f;
        }
        if (thin == 0) return fail("a pane is at most 0.25 thick along one axis");
        src->blocks.push_back(b);
        return true;
    }

    int32_t node_index(const std::string& name) {
        for (size_t i = 0; i < src->nodes.size(); ++i) {
            if (src->nodes[i].name == name) return static_cast<int32_t>(i);
        }
        return -1;
    }

    // node NAME X Y Z radius R height H [flags F] [wait S]; without flags a node has the three
    // type bits; a waypoint walker stands S seconds at it.
    bool node(const std::vector<std::string>& w) {
        const char* usage = "node NAME X Y Z radius R height H [flags F] [wait S] [facing DEGREES [cone DEGREES]]";
        float p[3], r, h, wait = 0.0f, facing = 0.0f, cone = 90.0f;
        bool faced = false, coned = false;
        // The fixed words make 9 and each option is a keyword with one value, so a valid statement
        // has an odd number of words. That is why w[i + 1] in the loop below needs no check of its
        // own.
        if (w.size() < 9 || w.size() % 2 == 0 || w[5] != "radius" || w[7] != "height") return fail(usage);
        std::string flag_word;
        for (size_t i = 9; i < w.size(); i += 2) {
            if (w[i] == "flags") {
                flag_word = w[i + 1];
            } else if (w[i] == "wait") {
                if (!number(w[i + 1], &wait)) return false;
                if (wait < 0) return fail("a node's wait is 0 seconds or more");
            } else if (w[i] == "facing") {
                if (!number(w[i + 1], &facing)) return false;
                faced = true;
            } else if (w[i] == "cone") {
                if (!number(w[i + 1], &cone)) return false;
                if (cone <= 0 || cone > 360) return fail("a node's cone is above 0 and at most 360 degrees");
                coned = true;
            } else {
                return fail(usage);
            }
        }
        if (coned && !faced) return fail("a node's cone needs its facing");
        if (!numbers(w, 2, 3, p) || !number(w[6], &r) || !number(w[8], &h)) return false;
        if (node_index(w[1]) >= 0) return fail("node " + w[1] + " given twice");
        if (src->nodes.size() >= 364) return fail("a level holds at most 364 nodes");
        if (r <= 0 || h <= 0) return fail("a node's radius and height are above 0");
        src_node n;
        n.name = w[1];
        // The uid is 1000 plus the node's index. With at most 364 nodes the last one is 1363, well
        // below the items, which start at 2000.
        n.point.uid = 1000 + static_cast<int32_t>(src->nodes.size());
        n.point.position = {p[0], p[1], p[2]};
        n.point.radius = r;
        n.point.height = h;
        n.point.flags = 0xE000;
        n.point.aux = wait;
        if (!flag_word.empty()) {
            char* end = nullptr;
            // Base 0 lets the flags be written as decimal, as hex with 0x or as octal with a
            // leading 0. Given flags replace the default type bits; they aren't added to them.
            unsigned long flags = std::strtoul(flag_word.c_str(), &end, 0);
            if (*end != '\0' || flags > 0xFFFFFFFFul) return fail("a node's flags are a number");
            n.point.flags = static_cast<uint32_t>(flags);
        }
        // A directional node (0x8) faces its heading, valid within its cone.
        if ((n.point.flags & 0x8) && !faced) return fail("a directional node (flag 0x8) needs its facing");
        // A facing alone makes the node directional: the bit is set here and needn't be given in
        // the flags as well. Without a cone word the cone is 90 degrees.
        if (faced) {
            n.point.flags |= 0x8;
            n.point.orientation = heading_matrix(facing);
            n.point.cone_degrees = cone;
        }
        // The bounds are included, so a node may stand exactly on a floor or against a wall. The
        // player start and the middle of a mover have to be strictly inside.
        bool inside = false;
        for (const src_room& room : src->rooms) {
            inside |= p[0] >= room.min.x && p[0] <= room.max.x && p[1] >= room.min.y && p[1] <= room.max.y &&
                      p[2] >= room.min.z && p[2] <= room.max.z;
        }
        if (!inside) return fail("node " + n.name + " lies in no room");
        src->nodes.push_back(n);
        return true;
    }

    // link A B: both directions, at most 8 links a node.
    bool link(const std::vector<std::string>& w) {
        if (w.size() != 3) return fail("link A B");
        int32_t a = node_index(w[1]), b = node_index(w[2]);
        if (a < 0 || b < 0 || a == b) return fail("link needs two different nodes given before it");
        std::vector<int32_t>& la = src->nodes[static_cast<size_t>(a)].point.neighbours;
        std::vector<int32_t>& lb = src->nodes[static_cast<size_t>(b)].point.neighbours;
        // Looking in one list is enough: each link is entered on both sides, so b is in a's list
        // exactly when a is in b's. Both lists are checked for space before either grows, so a
        // refusal never leaves a link with one side only.
        if (std::find(la.begin(), la.end(), b) != la.end()) return fail("nodes " + w[1] + " and " + w[2] + " are linked twice");
        if (la.size() >= 8 || lb.size() >= 8) return fail("a node has at most 8 links");
        la.push_back(b);
        lb.push_back(a);
        return true;
    }

    // path NAME NODE NODE ...: a named path of nodes given before it, walked in this order.
    bool path(const std::vector<std::string>& w) {
        // Four words mean a name and at least two nodes. A node may come up more than once in a
        // path, as only the path's own name has to be new. The points are indices into
        // source::nodes, in walking order.
        if (w.size() < 4) return fail("path NAME NODE NODE ...");
        for (const kit_named_path& p : src->paths)
            if (p.name == w[1]) return fail("path " + w[1] + " given twice");
        if (w[1].size() > 31) return fail("a path's name has at most 31 characters");
        kit_named_path p;
        p.name = w[1];
        for (size_t i = 2; i < w.size(); ++i) {
            const int32_t n = node_index(w[i]);
            if (n < 0) return fail("path " + p.name + " names no node " + w[i] + " given before it");
            p.points.push_back(n);
        }
        src->paths.push_back(p);
        return true;
    }

    // door NAME X0 Y0 Z0 X1 Y1 Z1 swing DEGREES time S [pause S] [tex=KEY]
    // lift NAME X0 Y0 Z0 X1 Y1 Z1 rise R time S [pause S] [event NAME] [tex=KEY]
    bool mover(const std::vector<std::string>& w) {
        // One method reads both statements, told apart by their first word. They have the same
        // number of fixed words and differ in the ninth, swing or rise; the options start at the
        // thirteenth. event is refused for a door, which has no top keyframe to signal it.
        const bool door = w[0] == "door";
        const std::string usage = door ? "door NAME X0 Y0 Z0 X1 Y1 Z1 swing DEGREES time S [pause S] [tex=KEY]"
                                       : "lift NAME X0 Y0 Z0 X1 Y1 Z1 rise R time S [pause S] [event NAME] [tex=KEY]";
        float box[6];
        if (w.size() < 12 || w[8] != (door ? "swing" : "rise") || w[10] != "time") return fail(usage);
        if (!numbers(w, 2, 6, box)) return false;
        src_mover m;
        m.name = w[1];
        m.door = door;
        m.min = {box[0], box[1], box[2]};
        m.max = {box[3], box[4], box[5]};
        if (!number(w[9], door ? &m.swing : &m.rise) || !number(w[11], &m.time)) return false;
        for (int k = 0; k < 3; ++k)
            if (!(axis_of(m.min, k) < axis_of(m.max, k))) return fail(m.name + " needs its minimum corner below its maximum");
        if (m.time <= 0) return fail(m.name + "'s time is above 0");
        for (size_t i = 12; i < w.size(); ++i) {
            if (w[i] == "pause" && i + 1 < w.size()) {
                if (!number(w[++i], &m.pause)) return false;
            } else if (!door && w[i] == "event" && i + 1 < w.size()) {
                m.event = w[++i];
            } else if (w[i].rfind("tex=", 0) == 0) {
                m.texture = texture_index(w[i].substr(4));
                if (m.texture < 0) return fail("unknown texture in \"" + w[i] + "\"");
            } else {
                return fail(usage);
            }
        }
        // Only the middle of the box has to be in a room, so a leaf or a platform may reach into a
        // doorway or past the room's bounds.
        bool inside = false;
        const vector3 c = {(m.min.x + m.max.x) / 2, (m.min.y + m.max.y) / 2, (m.min.z + m.max.z) / 2};
        for (const src_room& room : src->rooms)
            inside |= c.x > room.min.x && c.x < room.max.x && c.y > room.min.y && c.y < room.max.y &&
                      c.z > room.min.z && c.z < room.max.z;
        if (!inside) return fail(m.name + " lies in no room");
        src->movers.push_back(m);
        return true;
    }

    // mirror ROOM NAME X0 Y0 Z0 X1 Y1 Z1 reflect BYTE [tex=KEY]: a slab at most 0.25 thick with
    // one side on a wall of ROOM; the other side reflects (BYTE 128 a perfect mirror).
    bool mirror(const std::vector<std::string>& w) {
        const char* usage = "mirror ROOM NAME X0 Y0 Z0 X1 Y1 Z1 reflect BYTE [tex=KEY]";
        float box[6], reflect;
        // The error is still empty unless numbers or number has just filled it, so a missing
        // keyword gets the usage while a bad number keeps its own message. This counts on the
        // error string being empty when the compile starts; water does the same.
        if (w.size() < 11 || w[9] != "reflect" || !numbers(w, 3, 6, box) || !number(w[10], &reflect))
            return error->empty() ? fail(usage) : false;
        src_mirror m;
        m.room = room_index(w[1]);
        m.name = w[2];
        if (m.room < 0) return fail("mirror " + m.name + " names no room given before it");
        if (!(reflect >= 0 && reflect <= 255)) return fail("a mirror's reflect is 0 to 255");
        m.reflect = static_cast<uint8_t>(reflect);
        m.min = {box[0], box[1], box[2]};
        m.max = {box[3], box[4], box[5]};
        const src_room& r = src->rooms[static_cast<size_t>(m.room)];
        m.axis = -1;
        for (int k = 0; k < 3; ++k) {
            if (!(axis_of(m.min, k) < axis_of(m.max, k))) return fail("mirror " + m.name + " needs its minimum corner below its maximum");
            if (axis_of(m.min, k) < axis_of(r.min, k) || axis_of(m.max, k) > axis_of(r.max, k))
                return fail("mirror " + m.name + " reaches out of room " + r.name);
            // The first thin axis wins and y is left out, so a mirror stands upright. A slab 0.2
            // thick in both x and z takes x.
            if (axis_of(m.max, k) - axis_of(m.min, k) <= 0.25f && m.axis < 0 && k != 1) m.axis = k;
        }
        if (m.axis < 0) return fail("a mirror is at most 0.25 thick along x or z");
        // The wall the slab touches decides which way it looks: from the wall at the minimum along
        // +axis, from the one at the maximum along -axis, in both cases into the room. The
        // comparison is exact, so the slab must use the room's own coordinate. builder::wall goes
        // by the same sign to find the side it has to cut open.
        if (axis_of(m.min, m.axis) == axis_of(r.min, m.axis)) m.sign = 1.0f;
        else if (axis_of(m.max, m.axis) == axis_of(r.max, m.axis)) m.sign = -1.0f;
        else return fail("mirror " + m.name + " stands on no wall of room " + r.name);
        for (size_t i = 11; i < w.size(); ++i) {
            if (w[i].rfind("tex=", 0) != 0) return fail(usage);
            m.texture = texture_index(w[i].substr(4));
            if (m.texture < 0) return fail("unknown texture in \"" + w[i] + "\"");
        }
        src->mirrors.push_back(m);
        return true;
    }

    // water ROOM NAME X0 Z0 X1 Z1 Y tex=KEY [color R G B] [far F] [alpha A] [lava|acid]: a liquid
    // surface at height Y over that part of ROOM; COLOR and FAR are the fog seen from under it.
    bool water(const std::vector<std::string>& w) {
        const char* usage = "water ROOM NAME X0 Z0 X1 Z1 Y tex=KEY [color R G B] [far F] [alpha A] [lava|acid]";
        float v[5];
        if (w.size() < 9 || w[8].rfind("tex=", 0) != 0 || !numbers(w, 3, 5, v)) return error->empty() ? fail(usage) : false;
        src_water l;
        l.room = room_index(w[1]);
        l.name = w[2];
        if (l.room < 0) return fail("water " + l.name + " names no room given before it");
        l.x0 = v[0], l.z0 = v[1], l.x1 = v[2], l.z1 = v[3], l.y = v[4];
        const src_room& r = src->rooms[static_cast<size_t>(l.room)];
        if (!(l.x0 < l.x1 && l.z0 < l.z1) || l.x0 < r.min.x || l.x1 > r.max.x || l.z0 < r.min.z || l.z1 > r.max.z ||
            !(l.y > r.min.y && l.y < r.max.y))
            return fail("water " + l.name + " lies out of room " + r.name);
        // One water for a room, and so at most one entry for it in the solid's liquid_pairs, where
        // the builder ties the room to the water's own room.
        for (const src_water& other : src->waters)
            if (other.room == l.room) return fail("room " + r.name + " holds one water");
        l.texture = texture_index(w[8].substr(4));
        if (l.texture < 0) return fail("unknown texture in \"" + w[8] + "\"");
        // The options differ in length, so each branch moves i on by the words it took: 4 for
        // color, 2 for far and alpha, 1 for lava and acid. An option cut short by the end of the
        // line matches no branch and ends at the usage.
        for (size_t i = 9; i < w.size();) {
            float f[3];
            if (w[i] == "color" && i + 3 < w.size()) {
                if (!numbers(w, i + 1, 3, f)) return false;
                for (int c = 0; c < 3; ++c)
                    if (!byte(f[c], &l.color[c])) return false;
                i += 4;
            } else if (w[i] == "far" && i + 1 < w.size()) {
                if (!number(w[i + 1], &l.far)) return false;
                i += 2;
            } else if (w[i] == "alpha" && i + 1 < w.size()) {
                if (!number(w[i + 1], &f[0]) || !byte(f[0], &l.alpha)) return false;
                i += 2;
            } else if (w[i] == "lava" || w[i] == "acid") {
                l.liquid_type = w[i] == "lava" ? 2 : 3;
                ++i;
            } else {
                return fail(usage);
            }
        }
        src->waters.push_back(l);
        return true;
    }

    // Runs one statement by its first word; w is never empty, as the caller skips statements
    // without words. Short statements are handled in place, with f as their scratch space, and
    // longer ones have a method of their own. A repeated level or fog replaces the earlier one,
    // while statements that place things append to their list.
    bool statement(const std::vector<std::string>& w) {
        const std::string& k = w[0];
        float f[8];
        if (k == "level") {
            if (w.size() != 2) return fail("level takes one name");
            src->name = w[1];
        } else if (k == "carve_texture") {
            if (w.size() != 2) return fail("carve_texture takes one name");
            // A texture name and not a key: it needs no texture statement, since the package adds
            // a picture for it if none has that name.
            src->properties.carve_texture = w[1];
        } else if (k == "ambient" && w.size() > 1 && !is_number(w[1])) {
            // The word after ambient decides: a number starts the level's ambient colour, any
            // other word is the name of an ambient sound. This branch therefore has to stand
            // before the one for the colour, and a sound can't be given a number as its name.
            return ambient_sound(w);
        } else if (k == "ambient") {
            if (!numbers(w, 1, 3, f)) return false;
            for (int i = 0; i < 3; ++i) {
                if (!byte(f[i], &src->properties.ambient[i])) return false;
            }
        } else if (k == "fog") {
            if (!numbers(w, 1, 5, f)) return false;
            for (int i = 0; i < 3; ++i) {
                if (!byte(f[i], &src->properties.fog[i])) return false;
            }
            src->properties.fog_near = f[3];
            src->properties.fog_far = f[4];
        } else if (k == "level_flag") {
            if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return fail("level_flag takes on or off");
            src->options.level_flag = w[1] == "on";
        } else if (k == "bake_ambient") {
            if (!numbers(w, 1, 1, f)) return false;
            src->bake_ambient = f[0];
        } else if (k == "texture") {
            const char* usage = "texture KEY \"name.tga\" [color R G B] [stripes] [scroll U V]";
            bool stripes = false;
            if (w.size() < 3) return fail(usage);
            // The key must be new, but two keys may share one file name. All checks come before
            // the five pushes at the end, so a refused texture leaves no list longer than the
            // others.
            if (texture_index(w[1]) >= 0) return fail("texture " + w[1] + " given twice");
            // Held as int and not as bytes because -1 marks that no colour was given;
            // level_texture_image then derives one from the name.
            std::array<int, 3> color = {-1, -1, -1};
            std::array<float, 2> scroll = {0.0f, 0.0f};
            for (size_t i = 3; i < w.size();) {
                if (w[i] == "color" && i + 3 < w.size()) {
                    if (!numbers(w, i + 1, 3, f)) return false;
                    for (int c = 0; c < 3; ++c) {
                        uint8_t v;
                        if (!byte(f[c], &v)) return false;
                        color[static_cast<size_t>(c)] = v;
                    }
                    i += 4;
                } else if (w[i] == "stripes") {
                    stripes = true;
                    ++i;
                } else if (w[i] == "scroll" && i + 2 < w.size()) {
                    if (!numbers(w, i + 1, 2, f)) return false;
                    scroll = {f[0], f[1]};
                    i += 3;
                } else {
                    return fail(usage);
                }
            }
            src->texture_keys.push_back(w[1]);
            src->textures.push_back(w[2]);
            src->texture_colors.push_back(color);
            src->texture_scrolls.push_back(scroll);
            src->texture_stripes.push_back(stripes);
        } else if (k == "room") {
            return room(w);
        } else if (k == "portal") {
            return portal(w);
        } else if (k == "block") {
            return block(w);
        } else if (k == "pane") {
            return pane(w);
        } else if (k == "door" || k == "lift") {
            return mover(w);
        } else if (k == "mirror") {
            return mirror(w);
        } else if (k == "water") {
            return water(w);
        } else if (k == "light") {
            if (w.size() != 9 || w[4] != "radius") return fail("light X Y Z radius R CR CG CB");
            float p[3], rest[4];
            if (!numbers(w, 1, 3, p) || !numbers(w, 5, 4, rest)) return false;
            // bake divides by the radius for its falloff, so 0 can't be let through.
            if (rest[0] <= 0) return fail("a light's radius is above 0");
            src->lights.push_back({{p[0], p[1], p[2]}, rest[0], {rest[1] / 255.0f, rest[2] / 255.0f, rest[3] / 255.0f}});
        } else if (k == "node") {
            return node(w);
        } else if (k == "link") {
            return link(w);
        } else if (k == "path") {
            return path(w);
        } else if (k == "climb") {
            float f[6], type = 1.0f;
            if (!(w.size() == 7 || (w.size() == 9 && w[7] == "type")) || !numbers(w, 1, 6, f) ||
                (w.size() == 9 && !number(w[8], &type)))
                return fail("climb X0 Y0 Z0 X1 Y1 Z1 [type T]");
            kit_climb_region c;
            c.type = static_cast<int32_t>(type);
            // The two corners may come in any order, as neither the middle nor the absolute
            // differences depend on it: x from 4 to 1 gives the centre 2.5 and the extent 3. The
            // extents are full lengths, not halves.
            c.position = {(f[0] + f[3]) / 2, (f[1] + f[4]) / 2, (f[2] + f[5]) / 2};
            c.extents = {std::fabs(f[3] - f[0]), std::fabs(f[4] - f[1]), std::fabs(f[5] - f[2])};
            src->climbs.push_back(c);
            return true;
        } else if (k == "item") {
            // Level items take uids from 2000 up.
            const char* usage = "item \"CLASS\" X Y Z [heading DEGREES] [respawn SECONDS] [games KEY,KEY...]";
            if (w.size() < 5 || !numbers(w, 2, 3, f)) return fail(usage);
            kit_item item;
            item.uid = 2000 + static_cast<int32_t>(src->items.size());
            item.class_name = w[1];
            item.position = {f[0], f[1], f[2]};
            float heading = 0.0f;
            for (size_t i = 5; i < w.size(); i += 2) {
                float value;
                if (i + 1 < w.size() && w[i] == "games") {
                    if (!game_type_mask(w[i + 1], &item.mask)) return fail(usage);
                    // continue still runs the loop's i += 2, which passes over the keyword and its
                    // list. games is handled before the test below because its value isn't a
                    // number.
                    continue;
                }
                if (i + 1 >= w.size() || !number(w[i + 1], &value)) return fail(usage);
                if (w[i] == "heading") heading = value;
                else if (w[i] == "respawn" && value >= 0) item.respawn_seconds = static_cast<int32_t>(value);
                else return fail(usage);
            }
            item.orientation = heading_matrix(heading);
            src->items.push_back(item);
        } else if (k == "respawn") {
            // A match respawn point: its team number and whom it serves (red, blue, bots).
            const char* usage = "respawn NAME X Y Z [heading DEGREES] [team T] [red] [blue] [bots]";
            if (w.size() < 5 || !numbers(w, 2, 3, f) || w[1].size() > 31) return fail(usage);
            kit_respawn_point r;
            r.name = w[1];
            r.position = {f[0], f[1], f[2]};
            float heading = 0.0f;
            // red, blue and bots are single words, so the loop goes one word at a time and the
            // options with a value skip that value themselves.
            for (size_t i = 5; i < w.size(); ++i) {
                float value;
                if (w[i] == "red") r.flags[0] = true;
                else if (w[i] == "blue") r.flags[1] = true;
                else if (w[i] == "bots") r.flags[2] = true;
                else if ((w[i] == "heading" || w[i] == "team") && i + 1 < w.size() && number(w[i + 1], &value)) {
                    if (w[i] == "heading") heading = value;
                    else r.value = static_cast<int32_t>(value);
                    ++i;
                } else return fail(usage);
            }
            r.orientation = heading_matrix(heading);
            src->respawn_points.push_back(r);
        } else if (k == "spawn") {
            // A weighted item spawn point: every MS the item it shows is replaced by a new pick.
            const char* usage = "spawn X Y Z [heading DEGREES] [every MS] \"CLASS\" WEIGHT ...";
            if (w.size() < 6 || !numbers(w, 1, 3, f)) return fail(usage);
            kit_item_spawn sp;
            sp.position = {f[0], f[1], f[2]};
            float heading = 0.0f, value = 0.0f;
            size_t i = 4;
            // The options come first and end at the first word that is neither heading nor every;
            // what follows is read as pairs of class and weight. Both loops share i, so a class
            // left without a weight stops the second one short of the end, and the test after it
            // refuses the line. Giving every also switches respawn on, not just its time.
            for (; i + 1 < w.size() && (w[i] == "heading" || w[i] == "every"); i += 2) {
                if (!number(w[i + 1], &value)) return fail(usage);
                if (w[i] == "heading") heading = value;
                else sp.respawn = true, sp.respawn_time = static_cast<int32_t>(value);
            }
            for (; i + 1 < w.size(); i += 2) {
                kit_spawn_choice c;
                c.class_name = w[i];
                if (!number(w[i + 1], &c.weight) || c.weight < 0) return fail(usage);
                sp.choices.push_back(c);
            }
            if (i != w.size() || sp.choices.empty()) return fail(usage);
            sp.orientation = heading_matrix(heading);
            src->item_spawns.push_back(sp);
        } else if (k == "entity" || k == "clutter") {
            // Both place one object of a table class; the last word pair names an entity or skins
            // a clutter.
            const bool is_entity = k == "entity";
            const char* usage = is_entity ? "entity \"CLASS\" X Y Z [heading DEGREES] [name NAME] [attach MESH] "
                                            "[gun WEAPON] [band MAX MIN] [grenadier] [ai VALUE] [path NAME loop|pingpong|once] "
                                            "[alarm EVENT] [team N]"
                                          : "clutter \"CLASS\" X Y Z [heading DEGREES] [skin NAME] [name NAME]";
            if (w.size() < 5 || !numbers(w, 2, 3, f)) return fail(usage);
            float heading = 0.0f;
            std::string extra, attach, clutter_name, gun;
            float band[2] = {15.0f, 0.0f};
            bool has_band = false, grenadier = false;
            float ai_value = 0.0f, team = 0.0f;
            std::string path_name, path_mode, alarm;
            // Most options are a keyword and one value, hence the step of 2. grenadier has no
            // value and steps back by one before the loop moves on, while path and band have two
            // values and step forward by one more.
            for (size_t i = 5; i < w.size(); i += 2) {
                if (is_entity && w[i] == "grenadier") {
                    grenadier = true;
                    --i;
                    continue;
                }
                if (i + 1 >= w.size()) return fail(usage);
                if (!is_entity && w[i] == "name") {
                    clutter_name = w[i + 1];
                } else if (is_entity && w[i] == "path") {
                    if (i + 2 >= w.size()) return fail(usage);
                    // The entity keeps the path's name as text and not its index, so the check
                    // below is what catches a misspelt one. The word once is accepted and leaves
                    // path_mode empty.
                    path_name = w[i + 1];
                    const std::string& m = w[i + 2];
                    if (m == "loop") path_mode = "Loop";
                    else if (m == "pingpong") path_mode = "Ping Pong";
                    else if (m != "once") return fail(usage);
                    bool known = false;
                    for (const kit_named_path& p : src->paths) known |= p.name == path_name;
                    if (!known) return fail("entity path " + path_name + " is not given before it");
                    ++i;
                } else if (is_entity && w[i] == "alarm") {
                    // Kept as a name until the end of the text, since the event may be given on a
                    // later line than the entity.
                    alarm = w[i + 1];
                } else if (is_entity && w[i] == "gun") {
                    gun = w[i + 1];
                } else if (is_entity && w[i] == "team") {
                    if (!number(w[i + 1], &team) || (team != 0.0f && team != 1.0f && team != 2.0f && team != 3.0f))
                        return fail(usage);
                } else if (is_entity && w[i] == "ai") {
                    if (!number(w[i + 1], &ai_value) || ai_value < 0.0f || ai_value > 255.0f) return fail(usage);
                } else if (is_entity && w[i] == "band") {
                    if (i + 2 >= w.size() || !number(w[i + 1], &band[0]) || !number(w[i + 2], &band[1]))
                        return fail(usage);
                    has_band = true;
                    ++i;
                } else if (w[i] == "heading") {
                    if (!number(w[i + 1], &heading)) return false;
                } else if (w[i] == (is_entity ? "name" : "skin")) {
                    extra = w[i + 1];
                } else if (is_entity && w[i] == "attach") {
                    attach = w[i + 1];
                } else {
                    return fail(usage);
                }
            }
            if (is_entity) {
                kit_entity e;
                e.uid = 3000 + static_cast<int32_t>(src->entities.size());
                e.class_name = w[1];
                e.position = {f[0], f[1], f[2]};
                e.script_name = extra;
                if (!attach.empty()) e.attachments = {attach};
                e.orientation = heading_matrix(heading);
                if (!gun.empty()) e.weapon = gun;
                // The bit in word_1 and the two ranges are set together, and only when band was
                // given; otherwise the entity keeps the range values it was made with.
                if (has_band) {
                    e.word_1 |= 1u << 17;
                    e.range_max = band[0];
                    e.range_min = band[1];
                }
                if (grenadier) e.word_2 |= 1u << 10;  // grenade kind 0
                e.ai_mode = static_cast<uint8_t>(ai_value);
                e.value_1 = static_cast<int32_t>(team);
                e.path_name = path_name;
                e.path_mode = path_mode;
                src->entities.push_back(e);
                // Pushed for every entity, with an empty name if it has no alarm, because the list
                // is later read by the entity's index.
                src->entity_alarms.push_back(alarm);
            } else {
                kit_clutter c;
                c.uid = 4000 + static_cast<int32_t>(src->clutter.size());
                c.class_name = w[1];
                c.position = {f[0], f[1], f[2]};
                c.skin = extra;
                c.orientation = heading_matrix(heading);
                src->clutter.push_back(c);
                src->clutter_names.push_back(clutter_name);
            }
        } else if (k == "start") {
            if (!numbers(w, 1, 3, f)) return false;
            src->has_start = true;
            src->start = {f[0], f[1], f[2]};
            if (w.size() == 6 && w[4] == "heading") {
                if (!number(w[5], &src->heading)) return false;
            } else if (w.size() != 4) {
                return fail("start X Y Z [heading DEGREES]");
            }
        } else if (k == "effect") {
            // A placed effect: an effects.tbl row or a ".vfx" file name, playing unless stopped.
            const char* usage = "effect NAME X Y Z \"EFFECT\" [heading DEGREES] [mode 0-3] [stopped] [sound]";
            if (w.size() < 6 || !numbers(w, 2, 3, f)) return fail(usage);
            // The length counts for the effect's name in quotes, w[5], not for the name the level
            // text gives this placed effect, w[1], which just serves to find its uid.
            if (w[5].empty() || w[5].size() > 22) return fail("an effect name of 1 to 22 characters");
            kit_level_effect e;
            e.uid = EFFECT_UID_BASE + static_cast<int32_t>(src->effects.size());
            e.position = {f[0], f[1], f[2]};
            e.name = w[5];
            e.play_mode = 3;
            float heading = 0.0f, mode = 3.0f;
            for (size_t i = 6; i < w.size(); ++i) {
                if (w[i] == "stopped") {
                    e.start_playing = false;
                } else if (w[i] == "sound") {
                    e.with_sound = true;
                } else if (w[i] == "heading" && i + 1 < w.size()) {
                    if (!number(w[++i], &heading)) return fail(usage);
                } else if (w[i] == "mode" && i + 1 < w.size()) {
                    if (!number(w[++i], &mode) || (mode != 0 && mode != 1 && mode != 2 && mode != 3))
                        return fail(usage);
                } else {
                    return fail(usage);
                }
            }
            e.play_mode = static_cast<int32_t>(mode);
            e.orientation = heading_matrix(heading);
            src->effects.push_back(e);
            src->effect_names.push_back(w[1]);
        } else if (k == "glare") {
            return glare_statement(w);
        } else if (k == "bolt") {
            return bolt_statement(w);
        } else if (k == "trigger" || k == "event" || k == "marker") {
            return kit_script_statement(&src->script, w, line, error);
        } else if (k == "camera") {
            return camera(w);
        } else if (k == "spline") {
            if (w.size() != 2) return fail("spline NAME");
            kit_spline_path sp;
            sp.uid = static_cast<uint32_t>(SPLINE_UID_BASE + static_cast<int32_t>(src->splines.size()));
            src->splines.push_back(sp);
            src->spline_names.push_back(w[1]);
            // From here on key lines add to this spline, until a cutscene or conversation
            // statement changes last_block. Other statements may stand in between without ending
            // it.
            src->last_block = 1;
        } else if (k == "key") {
            return spline_key(w);
        } else if (k == "cutscene") {
            return cutscene(w);
        } else if (k == "shot") {
            return shot(w);
        } else if (k == "conversation") {
            if (w.size() != 2 && !(w.size() == 4 && w[2] == "distance")) return fail("conversation NAME [distance D]");
            kit_conversation c;
            c.uid = CONVERSATION_UID_BASE + static_cast<int32_t>(src->conversations.size());
            c.value = 8.0f;
            if (w.size() == 4 && !number(w[3], &c.value)) return false;
            src->conversations.push_back(c);
            src->conversation_names.push_back(w[1]);
            // An empty list for the new conversation, so that line_names keeps one entry for each
            // of them and conversation_line can use back() on both lists.
            src->line_names.emplace_back();
            src->last_block = 3;
        } else if (k == "line") {
            return conversation_line(w);
        } else {
            return fail("unknown statement \"" + k + "\"");
        }
        return true;
    }

    // Asks without reporting anything, for words that may rightly be something else: the name
    // after ambient, the end of a bolt, or what follows a beam's length.
    static bool is_number(const std::string& word) {
        char* end = nullptr;
        std::strtof(word.c_str(), &end);
        return !word.empty() && *end == '\0';
    }

    // Options after the fixed words: `key value` pairs, each key one of the given.
    bool options(const std::vector<std::string>& w, size_t first, std::map<std::string, std::string>* out,
                 std::initializer_list<const char*> keys, std::initializer_list<const char*> flags,
                 const std::string& usage) {
        // A flag goes into the map as 1, and a key takes the word after it, whatever that is. A
        // key at the very end has no value and counts as unknown; one given twice keeps its last
        // value. Values stay text here, and the caller turns them into numbers.
        for (size_t i = first; i < w.size(); ++i) {
            bool known = false;
            for (const char* f : flags)
                if (w[i] == f) (*out)[w[i]] = "1", known = true;
            for (const char* key : keys)
                if (!known && w[i] == key && i + 1 < w.size()) {
                    (*out)[w[i]] = w[i + 1];
                    ++i;
                    known = true;
                }
            if (!known) return fail(usage);
        }
        return true;
    }

    static std::string unquoted(const std::string& w) {
        return w.size() >= 2 && w.front() == '"' && w.back() == '"' ? w.substr(1, w.size() - 2) : w;
    }

    // A view turned by heading about +y, then tipped down by pitch (degrees).
    static matrix3 view_matrix(float heading, float pitch) {
        // With pitch 0 this is the same frame as heading_matrix gives. A positive pitch looks
        // down: heading 0 with pitch 90 has forward (0, -1, 0) and up (0, 0, 1).
        const float h = heading * 3.14159265f / 180.0f, t = pitch * 3.14159265f / 180.0f;
        const float c = std::cos(h), sn = std::sin(h), cp = std::cos(t), sp = std::sin(t);
        return {{c, 0, -sn}, {sn * sp, cp, c * sp}, {sn * cp, -sp, c * cp}};
    }

    bool camera(const std::vector<std::string>& w) {
        const std::string usage = "camera NAME X Y Z [heading D] [pitch P]";
        float f[3];
        if (w.size() < 5 || !numbers(w, 2, 3, f)) return fail(usage);
        std::map<std::string, std::string> o;
        if (!options(w, 5, &o, {"heading", "pitch"}, {}, usage)) return false;
        float heading = 0.0f, pitch = 0.0f;
        // The map holds just the options that were given, so count is asked first; reading a
        // missing one with [] would add an empty word, which number refuses.
        if (o.count("heading") && !number(o["heading"], &heading)) return false;
        if (o.count("pitch") && !number(o["pitch"], &pitch)) return false;
        kit_placed cam;
        cam.uid = CAMERA_UID_BASE + static_cast<int32_t>(src->cameras.size());
        cam.position = {f[0], f[1], f[2]};
        cam.orientation = view_matrix(heading, pitch);
        src->cameras.push_back(cam);
        src->camera_names.push_back(w[1]);
        return true;
    }

    // glare NAME X Y Z [heading D] [pitch P] color R G B [corona "BMP" CONE INTENSITY DIST SCALE
    // DIMINISH] [beam "BMP" HEIGHT LENGTH [ALPHA]] [sky] [unoccluded] [noblind]
    bool glare_statement(const std::vector<std::string>& w) {
        const std::string usage = "glare NAME X Y Z [heading D] [pitch P] color R G B [corona \"BMP\" CONE INTENSITY "
                                  "DIST_FACTOR SCALE_FACTOR DIMINISH] [beam \"BMP\" HEIGHT LENGTH [ALPHA]] [sky] "
                                  "[unoccluded] [noblind]";
        float f[5];
        if (w.size() < 5 || !numbers(w, 2, 3, f)) return fail(usage);
        kit_glare g;
        g.uid = GLARE_UID_BASE + static_cast<int32_t>(src->glares.size());
        g.position = {f[0], f[1], f[2]};
        float heading = 0.0f, pitch = 0.0f;
        bool coloured = false;
        for (size_t i = 5; i < w.size(); ++i) {
            const std::string& k = w[i];
            // left is how many words follow the keyword. A branch takes an option only if all its
            // values can still come, so one cut short ends at the usage and nothing is read past
            // the end of w.
            const size_t left = w.size() - i - 1;
            if ((k == "heading" || k == "pitch") && left >= 1) {
                if (!number(w[++i], k == "heading" ? &heading : &pitch)) return fail(usage);
            } else if (k == "color" && left >= 3) {
                if (!numbers(w, i + 1, 3, f)) return fail(usage);
                for (int c = 0; c < 3; ++c)
                    if (!byte(f[c], &g.color[c])) return false;
                coloured = true;
                i += 3;
            } else if (k == "corona" && left >= 6) {
                g.corona = unquoted(w[i + 1]);
                if (g.corona.empty() || g.corona.size() > 21) return fail("a corona bitmap of 1 to 21 characters");
                if (!numbers(w, i + 2, 5, g.corona_values)) return fail(usage);
                i += 6;
            } else if (k == "beam" && left >= 3) {
                g.second = unquoted(w[i + 1]);
                if (g.second.empty() || g.second.size() > 21) return fail("a beam bitmap of 1 to 21 characters");
                if (!numbers(w, i + 2, 2, g.second_values)) return fail(usage);
                i += 3;
                // i now stands on the beam's length. A number right after it is the optional
                // alpha; any other word is left for the next turn of the loop as an option of its
                // own.
                if (i + 1 < w.size() && is_number(w[i + 1]) && !number(w[++i], &g.second_values[2])) return false;
            } else if (k == "sky") {
                g.sky = true;
            } else if (k == "unoccluded") {
                g.unoccluded = true;
            } else if (k == "noblind") {
                g.no_blind = true;
            } else {
                return fail(usage);
            }
        }
        // color is the one option that must be given; a glare may do without a corona, a beam or
        // both.
        if (!coloured) return fail(usage);
        g.orientation = view_matrix(heading, pitch);
        src->glares.push_back(g);
        return true;
    }

    // bolt NAME X Y Z to X Y Z [end N] [width W] [jitter J] [spread S] [points N] [every MIN MAX]
    // [life MIN MAX] [color R G B A] [bitmap "B"] [flags F] [off]; with an end object (a placed
    // name or a uid) the point after `to` is in that object's own frame.
    bool bolt_statement(const std::vector<std::string>& w) {
        const std::string usage = "bolt NAME X Y Z to X Y Z [end N] [width W] [jitter J] [spread S] [points N] "
                                  "[every MIN MAX] [life MIN MAX] [color R G B A] [bitmap \"B\"] [flags F] [off]";
        float f[4];
        if (w.size() < 9 || w[5] != "to" || !numbers(w, 2, 3, f)) return fail(usage);
        kit_bolt_emitter e;
        e.uid = BOLT_UID_BASE + static_cast<int32_t>(src->bolts.size());
        e.position = {f[0], f[1], f[2]};
        // The point after to is kept apart in t, because what it means depends on whether an end
        // object is named among the options. f is free for other values once the position has been
        // taken from it.
        float t[3];
        if (!numbers(w, 6, 3, t)) return fail(usage);
        e.values[0] = 0.15f, e.values[1] = 0.08f, e.values[2] = 0.6f;
        e.points = 10;
        float every[2] = {0.3f, 1.2f}, life[2] = {0.15f, 0.4f};
        e.flags = 0x6;
        e.bitmap = "bolt.tga";
        for (size_t i = 9; i < w.size(); ++i) {
            const std::string& k = w[i];
            const size_t left = w.size() - i - 1;
            if (k == "end" && left >= 1) {
                const std::string& name = w[++i];
                // The end is looked up now and not after the last line, so a named thing must be
                // given before the bolt. A number is taken as a uid as it stands, without a check
                // that something has it.
                e.target_uid = is_number(name) ? std::atoi(name.c_str()) : placed_uid(name);
                if (e.target_uid < 0) return fail("bolt end: no placed thing named " + name);
            } else if ((k == "width" || k == "jitter" || k == "spread") && left >= 1) {
                if (!number(w[++i], &e.values[k == "width" ? 0 : k == "jitter" ? 1 : 2])) return fail(usage);
            } else if ((k == "points" || k == "flags") && left >= 1) {
                if (!number(w[++i], &f[0]) || f[0] < 0) return fail(usage);
                (k == "points" ? e.points : e.flags) = static_cast<int32_t>(f[0]);
            } else if ((k == "every" || k == "life") && left >= 2) {
                if (!numbers(w, i + 1, 2, k == "every" ? every : life)) return fail(usage);
                i += 2;
            } else if (k == "color" && left >= 4) {
                if (!numbers(w, i + 1, 4, f)) return fail(usage);
                for (int c = 0; c < 4; ++c)
                    if (!byte(f[c], &e.color[c])) return false;
                i += 4;
            } else if (k == "bitmap" && left >= 1) {
                e.bitmap = unquoted(w[++i]);
            } else if (k == "off") {
                e.on = false;
            } else {
                return fail(usage);
            }
        }
        // Tested after all the options are read, so the order of the words doesn't matter. Equal
        // ends are allowed.
        for (float* range : {every, life}) {
            if (range[1] < range[0]) return fail("a range runs from its least to its most");
        }
        // The file keeps each range as its middle and spread.
        e.interval[0] = (every[0] + every[1]) / 2, e.interval[1] = (every[1] - every[0]) / 2;
        // The default 0.3 to 1.2 for every gives a middle of 0.75 with a spread of 0.45, and the
        // default life of 0.15 to 0.4 gives 0.275 with 0.125. A range with equal ends gets a
        // spread of 0.
        e.life[0] = (life[0] + life[1]) / 2, e.life[1] = (life[1] - life[0]) / 2;
        // Without an end object both points are in level space, so the run is their difference:
        // from (0, 2, 0) to (0, 5, 0) it is (0, 3, 0), with length 3. With an end object the point
        // is in that object's frame and is taken as the run unchanged.
        const vector3 run = e.target_uid >= 0 ? vector3{t[0], t[1], t[2]}
                                              : vector3{t[0] - e.position.x, t[1] - e.position.y, t[2] - e.position.z};
        e.length = std::sqrt(run.x * run.x + run.y * run.y + run.z * run.z);
        // up_along divides by this length, so a run of 0 has to be refused before it is called.
        // Written as a negation, the test refuses a length that is not a number as well.
        if (!(e.length > 0.0f)) return fail("a bolt runs between two different points");
        e.orientation = up_along(run, e.length);
        src->bolts.push_back(e);
        return true;
    }

    // A frame whose up row is the unit run; the other two rows any right-handed pair across it.
    static matrix3 up_along(const vector3& run, float length) {
        const vector3 up = {run.x / length, run.y / length, run.z / length};
        // The seed must not be parallel to up, or the cross product below would have no length to
        // divide by. The y axis serves unless up.y reaches 0.9 either way, a run within about 26
        // degrees of the vertical; then the x axis does.
        const vector3 seed = std::fabs(up.y) < 0.9f ? vector3{0, 1, 0} : vector3{1, 0, 0};
        vector3 right = {seed.y * up.z - seed.z * up.y, seed.z * up.x - seed.x * up.z, seed.x * up.y - seed.y * up.x};
        const float r = std::sqrt(right.x * right.x + right.y * right.y + right.z * right.z);
        right = {right.x / r, right.y / r, right.z / r};
        const vector3 forward = {right.y * up.z - right.z * up.y, right.z * up.x - right.x * up.z,
                                 right.x * up.y - right.y * up.x};
        return {right, up, forward};
    }

    bool spline_key(const std::vector<std::string>& w) {
        const std::string usage = "key T X Y Z [heading D] (after a spline)";
        float f[4];
        if (src->last_block != 1 || src->splines.empty() || w.size() < 5 || !numbers(w, 1, 4, f)) return fail(usage);
        std::map<std::string, std::string> o;
        if (!options(w, 5, &o, {"heading"}, {}, usage)) return false;
        float heading = 0.0f;
        if (o.count("heading") && !number(o["heading"], &heading)) return false;
        kit_spline_key key;
        key.time = static_cast<int32_t>(f[0] * SPLINE_TICKS);
        key.position = {f[1], f[2], f[3]};
        // Half the heading in radians, hence 360 and not 180: the rotation is a quaternion about y
        // in the order x, y, z, w. A heading of 90 gives (0, 0.707, 0, 0.707).
        const float half = heading * 3.14159265f / 360.0f;
        key.rotation = {0.0f, std::sin(half), 0.0f, std::cos(half)};
        // Keys are stored in the order they are given, whatever their times.
        src->splines.back().keys.push_back(key);
        return true;
    }

    bool cutscene(const std::vector<std::string>& w) {
        const std::string usage = "cutscene NAME [hide_player] [song \"S\"]";
        if (w.size() < 2) return fail(usage);
        std::map<std::string, std::string> o;
        if (!options(w, 2, &o, {"song"}, {"hide_player"}, usage)) return false;
        // The cut-scene answers to the uid of its Cutscene_Start event, which links start.
        if (!kit_script_statement(&src->script, {"event", w[1], "Cutscene_Start", "0", "0", "0"}, line, error))
            return false;
        kit_cutscene cs;
        // Reads back the event made by the call above, so no other script statement may come
        // between the two.
        cs.uid = src->script.events.back().uid;
        cs.flag = o.count("hide_player") != 0;
        cs.name = o.count("song") ? unquoted(o["song"]) : "";
        src->cutscenes.push_back(cs);
        src->shot_names.emplace_back();
        src->last_block = 2;
        return true;
    }

    bool shot(const std::vector<std::string>& w) {
        const std::string usage =
            "shot CAMERA DELAY MOVE HOLD [path SPLINE] [eye N] [activate N] [fov F] (after a cutscene)";
        float f[3];
        if (src->last_block != 2 || src->cutscenes.empty() || w.size() < 5 || !numbers(w, 2, 3, f)) return fail(usage);
        std::map<std::string, std::string> o;
        if (!options(w, 5, &o, {"path", "eye", "activate", "fov"}, {}, usage)) return false;
        kit_cutscene_shot sh;
        sh.values[0] = f[0];
        sh.values[1] = f[1];
        sh.values[2] = f[2];
        // -1 stands for none. The names are looked up after the last line and go to ints[0] for
        // eye, ints[1] for activate and ints[2] for path; a name that wasn't given leaves its -1.
        sh.ints[0] = sh.ints[1] = sh.ints[2] = -1;
        sh.last = 90.0f;
        if (o.count("fov") && !number(o["fov"], &sh.last)) return false;
        src->cutscenes.back().shots.push_back(sh);
        // Here o[] is meant to add an empty string for a missing option, since the later lookup
        // takes an empty name as none. shots and shot_names are walked by the same indices, so one
        // must never grow without the other.
        src->shot_names.back().push_back({w[1], o["path"], o["eye"], o["activate"]});
        return true;
    }

    bool conversation_line(const std::vector<std::string>& w) {
        const std::string usage =
            "line SPEAKER MESSAGE DELAY [anim A] [look N] [persona P] [start N] [end N] (after a conversation)";
        float f[2];
        if (src->last_block != 3 || src->conversations.empty() || w.size() < 4 || !numbers(w, 2, 2, f))
            return fail(usage);
        std::map<std::string, std::string> o;
        if (!options(w, 4, &o, {"anim", "look", "persona", "start", "end"}, {}, usage)) return false;
        kit_conversation_line l;
        l.message = static_cast<int32_t>(f[0]);
        l.value = f[1];
        l.name = o.count("anim") ? unquoted(o["anim"]) : "<none>";
        l.persona = o.count("persona") ? unquoted(o["persona"]) : "";
        // look, start and end, in that order, until their names are looked up after the last line;
        // -1 is none.
        l.values[0] = l.values[1] = l.values[2] = -1;
        src->conversations.back().lines.push_back(l);
        src->line_names.back().push_back({w[1], o["look"], o["start"], o["end"]});
        return true;
    }

    bool ambient_sound(const std::vector<std::string>& w) {
        const std::string usage = "ambient NAME \"FILE\" X Y Z [min D] [volume V] [rolloff R] [delay MS]";
        float f[3];
        if (w.size() < 6 || !numbers(w, 3, 3, f)) return fail(usage);
        std::map<std::string, std::string> o;
        if (!options(w, 6, &o, {"min", "volume", "rolloff", "delay"}, {}, usage)) return false;
        kit_ambient_sound a;
        a.uid = AMBIENT_UID_BASE + static_cast<int32_t>(src->ambients.size());
        a.position = {f[0], f[1], f[2]};
        a.sound = unquoted(w[2]);
        // Defaults in the order min, volume, rolloff; the options below overwrite the ones that
        // were given.
        a.values[0] = 4.0f;
        a.values[1] = 1.0f;
        a.values[2] = 1.0f;
        float delay = 0.0f;
        if (o.count("min") && !number(o["min"], &a.values[0])) return false;
        if (o.count("volume") && !number(o["volume"], &a.values[1])) return false;
        if (o.count("rolloff") && !number(o["rolloff"], &a.values[2])) return false;
        if (o.count("delay") && !number(o["delay"], &delay)) return false;
        a.value = static_cast<int32_t>(delay);
        src->ambients.push_back(a);
        src->ambient_names.push_back(w[1]);
        return true;
    }

    // The uid of a placed thing's name (rooms, doors and lifts, entities, clutter, nodes), -1 none.
    int32_t placed_uid(const std::string& name) const {
        // The kinds are searched in this order and the first match wins, so a name shared by a
        // conversation and a room means the conversation. Only things given so far are found,
        // which matters to bolt, as it asks while the text is still being read. Movers and rooms
        // have no stored uid: theirs is worked out from the index, by the same rule as in the
        // mover chunks and in builder::build.
        for (size_t i = 0; i < src->conversations.size(); ++i)
            if (src->conversation_names[i] == name) return src->conversations[i].uid;
        for (size_t i = 0; i < src->ambients.size(); ++i)
            if (src->ambient_names[i] == name) return src->ambients[i].uid;
        for (size_t i = 0; i < src->movers.size(); ++i)
            if (src->movers[i].name == name) return MOVER_UID_BASE + static_cast<int32_t>(i) * 10;
        for (const kit_entity& e : src->entities)
            if (!e.script_name.empty() && e.script_name == name) return e.uid;
        for (size_t i = 0; i < src->clutter.size(); ++i)
            if (src->clutter_names[i] == name) return src->clutter[i].uid;
        for (size_t i = 0; i < src->effects.size(); ++i)
            if (src->effect_names[i] == name) return src->effects[i].uid;
        for (const src_node& n : src->nodes)
            if (n.name == name) return n.point.uid;
        for (size_t i = 0; i < src->rooms.size(); ++i)
            if (src->rooms[i].name == name) return static_cast<int32_t>(i) + 1;
        return -1;
    }
};

constexpr uint8_t PANE_ALPHA = 110;  // what shows of the room behind a pane

// Makes the level's solid from the finished source: shared vertices, faces with their corners, and
// rooms. build is meant to run once, on a fresh builder. brush_solid makes a separate one for each
// mover brush, so the brush gets vertex numbers from 0 and isn't welded to the level. Faces start
// with black corners, and the light is baked in a last pass, when no more corners will be added.
struct builder {
    const source* src;
    kit_level_solid solid;
    std::map<std::array<long long, 3>, int32_t> welded;

    // Gives the one index for a position. Coordinates are rounded to steps of ON_EDGE and looked
    // up, so 1.00002 joins a vertex at 1 while 1.0002 gets its own; the first point to arrive sets
    // the stored position. Neighbouring faces meet by sharing these indices, and close_t_junctions
    // tells an edge's own ends from other vertices by them.
    int32_t vertex(const vector3& p) {
        std::array<long long, 3> key = {std::llround(p.x / ON_EDGE), std::llround(p.y / ON_EDGE),
                                        std::llround(p.z / ON_EDGE)};
        auto it = welded.find(key);
        if (it != welded.end()) return it->second;
        int32_t index = static_cast<int32_t>(solid.vertices.size());
        solid.vertices.push_back(p);
        welded[key] = index;
        return index;
    }

    // The light at point p of a face with normal n: the ambient base plus, for each lamp, its
    // channel times how squarely the face looks at it times a straight falloff to 0 at the radius.
    // With a base of 0.5, a full lamp of radius 10 that is 5 units straight ahead gives 0.5 + 1 *
    // 1 * 0.5 = 1, stored as 128. Nothing between the lamp and the point is looked for, so no
    // shadows are cast.
    uint8_t bake(const vector3& p, const vector3& n, int channel) const {
        float light = src->bake_ambient;
        for (const src_light& l : src->lights) {
            vector3 d = {l.position.x - p.x, l.position.y - p.y, l.position.z - p.z};
            float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // A lamp exactly at the point has no direction; it counts as straight ahead, which
            // also avoids dividing by 0.
            float facing = dist > 0 ? (n.x * d.x + n.y * d.y + n.z * d.z) / dist : 1.0f;
            light += l.rgb[channel] * std::max(0.0f, facing) * std::max(0.0f, 1.0f - dist / l.radius);
        }
        // Clamped before the cast, because a float too large for a byte has no defined conversion.
        // A light of about 2 reaches the top.
        return static_cast<uint8_t>(std::clamp(128.0f * light, 0.0f, 255.0f));
    }

    // A rectangle on the plane axis = at, facing +axis (sign 1) or -axis (sign -1).
    void face(int32_t room, int axis, float at, float sign, float u0, float u1, float v0, float v1,
              int32_t texture, uint32_t portal_id) {
        // The two axes across the plane follow axis in the cycle x, y, z: u and v are y and z for
        // axis 0, z and x for axis 1, x and y for axis 2. Callers must pass their ranges in that
        // order.
        int ua = (axis + 1) % 3, va = (axis + 2) % 3;
        float corners[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};  // counter-clockwise seen from +axis
        kit_level_face f;
        f.normal = {0, 0, 0};
        axis_of(f.normal, axis) = sign;
        // The plane is kept as normal dot p + d = 0: a floor at y 3 that faces up has the normal
        // (0, 1, 0) and d -3.
        f.d = -sign * at;
        f.texture = texture;
        f.portal_id = portal_id;
        f.room = room;
        for (int i = 0; i < 4; ++i) {
            // Going through the corners backwards turns the winding round, so a face looking along
            // -axis is counter-clockwise from its own front as well.
            int c = sign > 0 ? i : 3 - i;
            vector3 p;
            axis_of(p, axis) = at;
            axis_of(p, ua) = corners[c][0];
            axis_of(p, va) = corners[c][1];
            // Texture coordinates come from the position in the level and not from the rectangle's
            // own corner, so the picture runs on without a seam where a wall is cut into several
            // faces. At x 6 the coordinate is 1.5. The colour is set by the bake at the end of
            // build or brush_solid.
            f.corners.push_back({vertex(p), corners[c][0] * TEXTURE_SCALE, corners[c][1] * TEXTURE_SCALE, {0, 0, 0, 255}});
        }
        solid.faces.push_back(f);
    }

    // Lays out one side of a room, side 0 at its minimum and 1 at its maximum. The edges of the
    // openings cut the wall into a grid; cells inside an opening are left out, the others are
    // merged along each row, and each portal then gets its own face. A wall of 10 by 4 with a
    // portal from u 4 to 6 and v 0 to 3 becomes two faces in the lower row, one across the upper
    // row, and the portal face.
    void wall(int32_t ri, int axis, int side) {
        const src_room& r = src->rooms[static_cast<size_t>(ri)];
        int ua = (axis + 1) % 3, va = (axis + 2) % 3;
        float at = side == 0 ? axis_of(r.min, axis) : axis_of(r.max, axis);
        float sign = side == 0 ? 1.0f : -1.0f;  // faces look into the room
        int32_t texture = axis == 1 ? (side == 0 ? r.floor : r.ceiling) : r.walls;
        std::vector<float> us = {axis_of(r.min, ua), axis_of(r.max, ua)};
        std::vector<float> vs = {axis_of(r.min, va), axis_of(r.max, va)};
        std::vector<size_t> openings;
        for (size_t i = 0; i < src->portals.size(); ++i) {
            const src_portal& p = src->portals[i];
            // at can be compared exactly because parser::portal has made sure it equals the wall
            // coordinate of both rooms.
            if (p.axis != axis || p.at != at || (p.a != ri && p.b != ri)) continue;
            openings.push_back(i);
            us.push_back(axis_of(p.min, ua));
            us.push_back(axis_of(p.max, ua));
            vs.push_back(axis_of(p.min, va));
            vs.push_back(axis_of(p.max, va));
        }
        // A carvable block standing on the wall cuts it along its outline: what a carve leaves
        // of the block then meets the wall's corners and edges, and stays attached to the level.
        for (const src_block& b : src->blocks) {
            if (!b.carvable || b.room != ri) continue;
            if (axis_of(side == 0 ? b.min : b.max, axis) != at) continue;
            for (float u : {axis_of(b.min, ua), axis_of(b.max, ua)})
                if (u > axis_of(r.min, ua) && u < axis_of(r.max, ua)) us.push_back(u);
            for (float v : {axis_of(b.min, va), axis_of(b.max, va)})
                if (v > axis_of(r.min, va) && v < axis_of(r.max, va)) vs.push_back(v);
        }
        // Sorted and without repeats, so each neighbouring pair of lines is a cell with some
        // width. Openings that share an edge would otherwise give empty cells.
        for (std::vector<float>* list : {&us, &vs}) {
            std::sort(list->begin(), list->end());
            list->erase(std::unique(list->begin(), list->end()), list->end());
        }
        // A mirror set into the wall leaves a hole behind it, closed by the mirror's own room.
        std::vector<const src_mirror*> holes;
        for (const src_mirror& m : src->mirrors) {
            // A sign above 0 means the mirror stands on the wall at the minimum, which is side 0,
            // so the two tests have to agree.
            if (m.room != ri || m.axis != axis || (m.sign > 0) != (side == 0)) continue;
            holes.push_back(&m);
            us.push_back(axis_of(m.min, ua));
            us.push_back(axis_of(m.max, ua));
            vs.push_back(axis_of(m.min, va));
            vs.push_back(axis_of(m.max, va));
        }
        // The mirrors' lines were added after the first sort, so both lists are put in order again
        // before cells are made from them.
        for (std::vector<float>* list : {&us, &vs}) {
            std::sort(list->begin(), list->end());
            list->erase(std::unique(list->begin(), list->end()), list->end());
        }
        // Asked only for the middles of cells. Each edge of an opening is also a grid line, so a
        // cell lies wholly inside or wholly outside, and one point decides for all of it.
        auto in_opening = [&](float u, float v) {
            for (size_t i : openings) {
                const src_portal& p = src->portals[i];
                if (u > axis_of(p.min, ua) && u < axis_of(p.max, ua) && v > axis_of(p.min, va) && v < axis_of(p.max, va))
                    return true;
            }
            for (const src_mirror* m : holes)
                if (u > axis_of(m->min, ua) && u < axis_of(m->max, ua) && v > axis_of(m->min, va) && v < axis_of(m->max, va))
                    return true;
            return false;
        };
        // The wall around its openings, as rows of merged grid cells.
        for (size_t j = 0; j + 1 < vs.size(); ++j) {
            float vm = (vs[j] + vs[j + 1]) * 0.5f;
            size_t i = 0;
            while (i + 1 < us.size()) {
                if (in_opening((us[i] + us[i + 1]) * 0.5f, vm)) {
                    ++i;
                    continue;
                }
                // Widens the face over the following cells of this row for as long as they are
                // wall too. Rows aren't merged with one another, so a long edge can meet the
                // corners of several faces in the next row; close_t_junctions adds those corners
                // to it.
                size_t end = i + 1;
                while (end + 1 < us.size() && !in_opening((us[end] + us[end + 1]) * 0.5f, vm)) ++end;
                face(ri, axis, at, sign, us[i], us[end], vs[j], vs[j + 1], texture, 0);
                i = end;
            }
        }
        // Each room closes its side of an opening with a portal face of its own.
        for (size_t i : openings) {
            const src_portal& p = src->portals[i];
            // openings holds portals alone, so the hole behind a mirror gets no face here. The
            // portal's index plus 2 marks the face, where ordinary faces have 0. The two rooms
            // find the same index and so give their faces the same number, each looking into its
            // own room.
            face(ri, axis, at, sign, axis_of(p.min, ua), axis_of(p.max, ua), axis_of(p.min, va), axis_of(p.max, va), -1,
                 static_cast<uint32_t>(i) + 2);
        }
    }

    // Cuts at multiples of the grid from lo; the last cell takes what is left.
    static std::vector<float> cuts(float lo, float hi, float grid) {
        // Without a grid the result is just the two ends. A side from 0 to 1 with a grid of 0.4 is
        // cut at 0, 0.4, 0.8 and 1, so the last cell is 0.2 wide. A step that would land within
        // ON_EDGE of the end is dropped in favour of the end itself, which avoids a sliver.
        std::vector<float> out = {lo};
        if (grid > 0) {
            for (float at = lo + grid; at < hi - ON_EDGE; at += grid) out.push_back(at);
        }
        out.push_back(hi);
        return out;
    }

    // Makes all six sides, looking outward. Cells aren't merged as in wall, so the grid decides
    // how many faces there are. Mirror slabs and mover brushes come through here too, with a
    // src_block that has no grid set and so gives one face a side.
    void block_faces(int32_t room, const src_block& b) {
        for (int axis = 0; axis < 3; ++axis) {
            int ua = (axis + 1) % 3, va = (axis + 2) % 3;
            std::vector<float> us = cuts(axis_of(b.min, ua), axis_of(b.max, ua), b.grid);
            std::vector<float> vs = cuts(axis_of(b.min, va), axis_of(b.max, va), b.grid);
            for (int side = 0; side < 2; ++side) {
                float at = side == 0 ? axis_of(b.min, axis) : axis_of(b.max, axis);
                float sign = side == 0 ? -1.0f : 1.0f;  // out of the block, into the open room
                for (size_t j = 0; j + 1 < vs.size(); ++j) {
                    for (size_t i = 0; i + 1 < us.size(); ++i)
                        face(room, axis, at, sign, us[i], us[i + 1], vs[j], vs[j + 1], b.texture, 0);
                }
            }
        }
    }

    // A mover brush's own solid: one room, a box about the brush's origin facing out, lit as it
    // stands at `at`.
    static kit_level_solid brush_solid(const source* src, const vector3& half, int32_t texture, const vector3& at) {
        builder b{src, {}, {}};
        b.solid.name = "brush";
        b.solid.textures = src->textures;
        kit_level_room room;
        room.min = {-half.x, -half.y, -half.z};
        room.max = half;
        b.solid.rooms.push_back(room);
        src_block box;
        box.min = room.min;
        box.max = room.max;
        box.texture = texture;
        b.block_faces(0, box);
        for (kit_level_face& f : b.solid.faces) {
            for (kit_level_corner& c : f.corners) {
                // The stored vertices stay about the brush's own origin; only this copy is moved
                // to where the brush stands, since the lamps are placed in the level. The light is
                // that of the starting position and goes with the brush when it moves.
                vector3 p = b.solid.vertices[static_cast<size_t>(c.vertex)];
                p = {p.x + at.x, p.y + at.y, p.z + at.z};
                for (int ch = 0; ch < 3; ++ch) c.rgba[ch] = b.bake(p, f.normal, ch);
                c.rgba[3] = 255;
            }
        }
        return b.solid;
    }

    // Every vertex of a room that lies inside one of its face edges becomes a corner there.
    void close_t_junctions(int32_t ri, size_t first_face) {
        // The distinct vertices of the faces from first_face on. These belong to the one room
        // being finished, because build calls this right after adding that room's faces. Without
        // the extra corners one face would have a long edge where its neighbours have several
        // short ones, and they would not share their edges.
        std::vector<int32_t> used;
        for (size_t f = first_face; f < solid.faces.size(); ++f) {
            for (const kit_level_corner& c : solid.faces[f].corners) used.push_back(c.vertex);
        }
        std::sort(used.begin(), used.end());
        used.erase(std::unique(used.begin(), used.end()), used.end());
        for (size_t f = first_face; f < solid.faces.size(); ++f) {
            kit_level_face& face = solid.faces[f];
            if (face.room != ri) continue;
            std::vector<kit_level_corner> ring;
            for (size_t i = 0; i < face.corners.size(); ++i) {
                const kit_level_corner& a = face.corners[i];
                const kit_level_corner& b = face.corners[(i + 1) % face.corners.size()];
                ring.push_back(a);
                const vector3& pa = solid.vertices[static_cast<size_t>(a.vertex)];
                const vector3& pb = solid.vertices[static_cast<size_t>(b.vertex)];
                vector3 e = {pb.x - pa.x, pb.y - pa.y, pb.z - pa.z};
                float len2 = e.x * e.x + e.y * e.y + e.z * e.z;
                std::vector<std::pair<float, int32_t>> inside;
                for (int32_t v : used) {
                    if (v == a.vertex || v == b.vertex) continue;
                    const vector3& p = solid.vertices[static_cast<size_t>(v)];
                    vector3 d = {p.x - pa.x, p.y - pa.y, p.z - pa.z};
                    // t is how far along the edge the vertex lies, 0 at a and 1 at b, and off is
                    // what is left across the edge. On an edge from 0 to 4 a vertex at 1 has t
                    // 0.25, and its texture coordinates are taken a quarter of the way from a to
                    // b. The ends are shut out by t as well as by their index.
                    float t = (d.x * e.x + d.y * e.y + d.z * e.z) / len2;
                    vector3 off = {d.x - e.x * t, d.y - e.y * t, d.z - e.z * t};
                    if (t > 0 && t < 1 && off.x * off.x + off.y * off.y + off.z * off.z < ON_EDGE * ON_EDGE)
                        inside.push_back({t, v});
                }
                // Ordered by t, so several new corners follow the direction of the edge and the
                // face keeps its winding.
                std::sort(inside.begin(), inside.end());
                for (const auto& [t, v] : inside) {
                    ring.push_back({v, a.u + (b.u - a.u) * t, a.v + (b.v - a.v) * t, {0, 0, 0, 255}});
                }
            }
            // Put in place only when the whole ring is built, since a and b refer into the old
            // list.
            face.corners = ring;
        }
    }

    // The order here is relied on elsewhere. Rooms come first, then blocks, mirrors and waters,
    // and a room's uid is its index plus 1: with 2 rooms the first block has index 2 and uid 3.
    // Rooms, blocks and mirrors each have their T-junctions closed right after their faces are
    // added, and the light comes last, because it has to reach the corners added by that too.
    void build() {
        solid.name = "static";
        solid.textures = src->textures;
        for (size_t ri = 0; ri < src->rooms.size(); ++ri) {
            const src_room& r = src->rooms[ri];
            kit_level_room room;
            room.uid = static_cast<uint32_t>(ri) + 1;
            room.min = r.min;
            room.max = r.max;
            // Names are cut to 31 characters for each kind of room. The pass over the waters at
            // the end cuts in the same way before it compares names.
            room.name = r.name.substr(0, 31);
            solid.rooms.push_back(room);
            size_t first = solid.faces.size();
            for (int axis = 0; axis < 3; ++axis) {
                for (int side = 0; side < 2; ++side) wall(static_cast<int32_t>(ri), axis, side);
            }
            close_t_junctions(static_cast<int32_t>(ri), first);
        }
        for (const src_block& b : src->blocks) {
            int32_t index = static_cast<int32_t>(solid.rooms.size());
            kit_level_room room;
            room.uid = static_cast<uint32_t>(index) + 1;
            room.min = b.min;
            room.max = b.max;
            // Blocks, mirrors and waters are rooms inside another room and all get this top bit,
            // while the ordinary rooms above get no flags. A glass pane has a life just as a
            // breakable block does, but it gets the glass flag in place of the destructible one,
            // never both.
            room.flags = 0x80000000u | (b.carvable ? 0x4000u : 0u) |
                         (b.life > 0 && !b.glass ? DESTRUCTIBLE_ROOM : 0u) | (b.glass ? G_ROOM_GLASS : 0u) |
                         (b.pane ? 0x40u : 0u);  // 0x40: holds faces drawn sorted
            room.life = b.life;
            room.name = b.name.substr(0, 31);
            solid.rooms.push_back(room);
            size_t first = solid.faces.size();
            block_faces(index, b);
            close_t_junctions(index, first);
            // Every face added since first belongs to the pane. The bit has to be set before the
            // bake below, which goes by it to give these corners PANE_ALPHA.
            if (b.pane)
                for (size_t f = first; f < solid.faces.size(); ++f) solid.faces[f].flags |= 0x40u;
            child_list(b.room)->children.push_back(index);
        }
        for (const src_mirror& m : src->mirrors) {
            int32_t index = static_cast<int32_t>(solid.rooms.size());
            kit_level_room room;
            room.uid = static_cast<uint32_t>(index) + 1;
            room.min = m.min;
            room.max = m.max;
            room.flags = 0x80000000u | G_ROOM_MIRROR;
            room.name = m.name.substr(0, 31);
            solid.rooms.push_back(room);
            size_t first = solid.faces.size();
            src_block slab;
            slab.min = m.min;
            slab.max = m.max;
            slab.texture = m.texture;
            block_faces(index, slab);
            // The mirror is matched by its room's first face, and a room lists its faces from the
            // last read: the reflecting face goes last.
            for (size_t f = first; f < solid.faces.size(); ++f) {
                // The slab has one face on each side, so just one normal matches. rotate moves
                // that face to the end and keeps the others in their order, after which back() is
                // the right one to mark. The loop stops there, since the faces behind f have moved
                // up by one.
                if (axis_of(solid.faces[f].normal, m.axis) != m.sign) continue;
                std::rotate(solid.faces.begin() + static_cast<std::ptrdiff_t>(f),
                            solid.faces.begin() + static_cast<std::ptrdiff_t>(f) + 1, solid.faces.end());
                solid.faces.back().flags |= 0x2u;  // a mirror face
                break;
            }
            close_t_junctions(index, first);
            child_list(m.room)->children.push_back(index);
        }
        for (const src_water& l : src->waters) {
            int32_t index = static_cast<int32_t>(solid.rooms.size());
            kit_level_room room;
            room.uid = static_cast<uint32_t>(index) + 1;
            room.min = {l.x0, l.y - 0.01f, l.z0};
            room.max = {l.x1, l.y + 0.01f, l.z1};
            room.flags = 0x80000000u;
            room.name = l.name.substr(0, 31);
            std::copy(l.color, l.color + 4, room.liquid_color);
            room.liquid_far_clip = l.far;
            room.liquid_type = l.liquid_type;
            solid.rooms.push_back(room);
            // For axis 1 the first range is z and the second x, hence z0 and z1 before x0 and x1.
            // The surface gets one face, looking up.
            face(index, 1, l.y, 1.0f, l.z0, l.z1, l.x0, l.x1, l.texture, 0);
            solid.faces.back().flags |= G_FACE_LIQUID;
            // A water is tied to its room by this pair and not by a child list, as blocks and
            // mirrors are.
            solid.liquid_pairs.push_back({l.room, index});
        }
        for (const src_portal& p : src->portals) solid.portals.push_back({p.a, p.b, p.min, p.max});
        for (kit_level_face& f : solid.faces) {
            for (kit_level_corner& c : f.corners) {
                const vector3& p = solid.vertices[static_cast<size_t>(c.vertex)];
                for (int ch = 0; ch < 3; ++ch) c.rgba[ch] = bake(p, f.normal, ch);
                c.rgba[3] = (f.flags & 0x40u) ? PANE_ALPHA : 255;
            }
        }
        // Has to follow the loop above, which writes the alpha of every corner and would undo
        // this.
        for (const src_water& l : src->waters)
            for (kit_level_face& f : solid.faces)
                if ((f.flags & G_FACE_LIQUID) && f.room >= 0 && solid.rooms[static_cast<size_t>(f.room)].name == l.name.substr(0, 31))
                    for (kit_level_corner& c : f.corners) c.rgba[3] = l.alpha;
    }

    // Finds the parent's list or adds an empty one, so a parent has one list at most. The pointer
    // holds only until another list is added, as that may move them; callers use it at once and
    // don't keep it.
    kit_level_child_list* child_list(int32_t parent) {
        for (kit_level_child_list& l : solid.child_lists)
            if (l.parent == parent) return &l;
        solid.child_lists.push_back({parent, {}});
        return &solid.child_lists.back();
    }
};

// A texture of the level drawn by the kit: its colour in a soft check of two shades, so the
// texture's tiling shows. Without a given colour one comes from the name.
kit_peg_image level_texture_image(const std::string& name, std::array<int, 3> color, bool stripes = false) {
    if (color[0] < 0) {
        // The same name gives the same colour each time. Each channel takes seven bits from its
        // own byte of the hash and adds 64, so it lies between 64 and 191, never very dark or very
        // bright. The product is meant to wrap at 32 bits, which is well defined for unsigned
        // numbers.
        uint32_t h = 2166136261u;
        for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
        color = {static_cast<int>(64 + (h & 0x7F)), static_cast<int>(64 + ((h >> 8) & 0x7F)),
                 static_cast<int>(64 + ((h >> 16) & 0x7F))};
    }
    constexpr int side = 32;
    std::vector<uint8_t> rgba(side * side * 4);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Both patterns are made of cells 8 pixels wide. In the check the pixel at x 0, y 0
            // has the full colour and the one at x 8, y 0 has 0.85 of it; stripes look at y alone,
            // with rows 8 to 15 at 0.3. A side holds four cells, an even number, so the pattern
            // carries on unbroken when the texture repeats.
            float shade = stripes ? ((y / 8) & 1 ? 0.3f : 1.0f) : ((x / 8 + y / 8) & 1) ? 0.85f : 1.0f;
            uint8_t* p = &rgba[static_cast<size_t>(y * side + x) * 4];
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(static_cast<float>(color[static_cast<size_t>(c)]) * shade);
            p[3] = 255;
        }
    }
    return kit_peg_image_32(name, side, side, rgba);
}

}  // namespace

// Both short forms end in the full one below. A null package leaves out the making of the
// textures, and null warnings leave out the check for things inside movers.
bool kit_level_compile(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
    return kit_level_compile_with_package(text, out, nullptr, error);
}

bool kit_level_compile_with_package(const std::string& text, std::vector<uint8_t>* out, std::vector<uint8_t>* package,
                                    std::string* error) {
    return kit_level_compile_with_package(text, out, package, error, nullptr);
}

namespace {

// How far an object's own body reaches beyond its placed point, for the overlap warning.
constexpr float PLACED_BODY_REACH = 0.3f;

std::string placed_point(const vector3& p) {
    char text[96];
    std::snprintf(text, sizeof text, "(%g, %g, %g)", p.x, p.y, p.z);
    return text;
}

// A clutter or an item that starts inside a mover's closed brush is caught by it as it moves.
void warn_inside_movers(const source& src, std::vector<std::string>* warnings) {
    auto inside = [](const src_mover& m, const vector3& p) {
        // The box is grown by the reach on every side, which treats the object as a small cube
        // about its point. Beside a lift that ends at x 2, a thing at x 2.2 is reported and one at
        // 2.5 is not.
        const float r = PLACED_BODY_REACH;
        return p.x > m.min.x - r && p.x < m.max.x + r && p.y > m.min.y - r && p.y < m.max.y + r &&
               p.z > m.min.z - r && p.z < m.max.z + r;
    };
    for (const src_mover& m : src.movers) {
        const std::string mover = std::string(m.door ? "door " : "lift ") + m.name;
        for (const kit_clutter& c : src.clutter)
            if (inside(m, c.position))
                warnings->push_back("clutter \"" + c.class_name + "\" at " + placed_point(c.position) +
                                    " starts inside the brush of " + mover);
        for (const kit_item& i : src.items)
            if (inside(m, i.position))
                warnings->push_back("item \"" + i.class_name + "\" at " + placed_point(i.position) +
                                    " starts inside the brush of " + mover);
    }
}

}  // namespace

// Works in stages: read every statement into src, look up the names that may point forward, check
// the level as a whole, build the solid, then write the chunks. A failure returns false with a
// message in error, which must not be null. out is filled once the level's bytes are complete,
// before the package is made, so a failing package leaves it filled; callers have to go by the
// result.
bool kit_level_compile_with_package(const std::string& text, std::vector<uint8_t>* out, std::vector<uint8_t>* package,
                                    std::string* error, std::vector<std::string>* warnings) {
    source src;
    parser p{&src, error};
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        ++p.line;
        for (const std::string& statement : split_statements(line)) {
            std::vector<std::string> words = split_words(statement);
            if (!words.empty() && !p.statement(words)) return false;
        }
    }
    if (src.rooms.empty()) {
        *error = "a level needs at least one room";
        return false;
    }
    // Warnings don't stop the compile. The check waits until here because it needs the movers
    // together with all clutter and items, in whatever order they were given.
    if (warnings != nullptr) warn_inside_movers(src, warnings);
    if (!kit_script_resolve(&src.script, [&p](const std::string& name) { return p.placed_uid(name); }, error))
        return false;
    // Names inside the sequences: any placed or scripted thing, a camera or a spline path.
    auto named = [&](const std::string& name, const char* what, int32_t* out) {
        // An option that wasn't given has an empty name; that is fine and leaves the -1 set by the
        // parser. Otherwise the first match wins, in the order cameras, spline paths, scripted
        // things, placed things. Only a name found nowhere is an error.
        if (name.empty()) return true;
        for (size_t i = 0; i < src.cameras.size(); ++i)
            if (src.camera_names[i] == name) return *out = src.cameras[i].uid, true;
        for (size_t i = 0; i < src.splines.size(); ++i)
            if (src.spline_names[i] == name) return *out = static_cast<int32_t>(src.splines[i].uid), true;
        int32_t uid = kit_script_uid(src.script, name);
        if (uid < 0) uid = p.placed_uid(name);
        if (uid < 0) *error = std::string(what) + " names nothing called " + name;
        else *out = uid;
        return uid >= 0;
    };
    for (size_t c = 0; c < src.cutscenes.size(); ++c)
        for (size_t k = 0; k < src.cutscenes[c].shots.size(); ++k) {
            kit_cutscene_shot& sh = src.cutscenes[c].shots[k];
            const auto& n = src.shot_names[c][k];
            if (!named(n[0], "a shot's camera", &sh.camera_uid) || !named(n[1], "a shot's path", &sh.ints[2]) ||
                !named(n[2], "a shot's eye", &sh.ints[0]) || !named(n[3], "a shot's activate", &sh.ints[1]))
                return false;
        }
    for (size_t c = 0; c < src.conversations.size(); ++c)
        for (size_t k = 0; k < src.conversations[c].lines.size(); ++k) {
            kit_conversation_line& l = src.conversations[c].lines[k];
            const auto& n = src.line_names[c][k];
            // The word radio names no thing in the level: it skips the lookup and leaves the
            // speaker at this -1.
            l.speaker = -1;
            if ((n[0] != "radio" && !named(n[0], "a line's speaker", &l.speaker)) ||
                !named(n[1], "a line's look", &l.values[0]) || !named(n[2], "a line's start", &l.values[1]) ||
                !named(n[3], "a line's end", &l.values[2]))
                return false;
        }
    for (size_t i = 0; i < src.entities.size(); ++i) {
        const std::string& alarm = src.entity_alarms[i];
        if (alarm.empty()) continue;
        int32_t uid = -1;
        // The name and the type both have to match, so an event of another type with the same name
        // isn't taken. event_names and events are read by the same index. Should two Alarm events
        // share the name, the later one is used.
        for (size_t k = 0; k < src.script.events.size(); ++k)
            if (src.script.event_names[k] == alarm && src.script.events[k].type_name == "Alarm")
                uid = src.script.events[k].uid;
        if (uid < 0) {
            *error = "entity " + src.entities[i].script_name + ": no Alarm event named " + alarm;
            return false;
        }
        src.entities[i].alarm_uid = uid;
    }
    if (src.has_start) {
        bool inside = false;
        for (const src_room& r : src.rooms) {
            inside |= src.start.x > r.min.x && src.start.x < r.max.x && src.start.y > r.min.y &&
                      src.start.y < r.max.y && src.start.z > r.min.z && src.start.z < r.max.z;
        }
        if (!inside) {
            *error = "the player start lies in no room";
            return false;
        }
    }
    for (size_t ri = 0; ri < src.rooms.size(); ++ri) {
        // Counts the portals that touch this room from either side. parser::portal refuses a
        // portal from a room to itself, so none is counted twice.
        int32_t joined = 0;
        for (const src_portal& p : src.portals) joined += p.a == static_cast<int32_t>(ri) || p.b == static_cast<int32_t>(ri);
        if (joined > G_ROOM_MAX_PORTALS) {
            *error = "room " + src.rooms[ri].name + " is joined by more than " + std::to_string(G_ROOM_MAX_PORTALS) +
                     " portals";
            return false;
        }
    }
    builder b{&src, {}, {}};
    b.build();
    // The pools must hold the level with room to spare for what carving adds at run time.
    size_t corners = 0;
    // Counted after the build and not from the source, because closing the T-junctions adds
    // corners that no statement asks for.
    for (const kit_level_face& f : b.solid.faces) corners += f.corners.size();
    struct budget {
        const char* what;
        size_t used, limit;
    } budgets[] = {
        {"rooms", b.solid.rooms.size(), G_ROOM_POOL_SIZE},
        {"portals", b.solid.portals.size(), G_PORTAL_POOL_SIZE},
        {"faces", b.solid.faces.size(), G_FACE_POOL_SIZE - 650},
        {"face corners", corners, G_FACE_VERTEX_POOL_SIZE - 3000},
        {"vertices", b.solid.vertices.size(), G_VERTEX_POOL_SIZE - 3000},
    };
    for (const budget& k : budgets) {
        if (k.used > k.limit) {
            *error = std::string("the level has ") + std::to_string(k.used) + " " + k.what + ", more than " +
                     std::to_string(k.limit);
            return false;
        }
    }

    // file grows chunk by chunk, while body holds the payload of one chunk at a time. The writers
    // add to the end of what they are given, so body has to be cleared before each new payload, or
    // a chunk would begin with the bytes of the one before.
    kit_bytes file;
    kit_level_header header;
    header.version = VERSION;
    header.name = src.name;
    kit_put_level_header(&file, header);
    kit_bytes body;
    kit_put_level_properties(&body, src.properties, VERSION);
    kit_put_level_chunk(&file, 0x0900, body);
    body.data.clear();
    kit_put_level_solid(&body, b.solid, VERSION);
    kit_put_level_chunk(&file, 0x0100, body);
    body.data.clear();
    kit_put_level_options(&body, src.options, VERSION);
    kit_put_level_chunk(&file, 0x1000001, body);
    // The properties, the solid and the options above are written for every level. The kinds of
    // things from here on get a chunk only if the level has any.
    if (!src.nodes.empty()) {
        body.data.clear();
        std::vector<kit_nav_point> points;
        for (const src_node& n : src.nodes) points.push_back(n.point);
        kit_put_nav_points(&body, points, VERSION);
        kit_put_level_chunk(&file, 0x20000, body);
    }
    if (!src.respawn_points.empty()) {
        body.data.clear();
        kit_put_respawn_points(&body, src.respawn_points);
        kit_put_level_chunk(&file, 0x0700, body);
    }
    if (!src.paths.empty()) {
        body.data.clear();
        kit_put_named_paths(&body, src.paths);
        kit_put_level_chunk(&file, 0x10000, body);
    }
    if (!src.climbs.empty()) {
        body.data.clear();
        kit_put_climb_regions(&body, src.climbs);
        kit_put_level_chunk(&file, 0x0D00, body);
    }
    if (!src.entities.empty()) {
        body.data.clear();
        kit_put_entities(&body, src.entities, VERSION);
        kit_put_level_chunk(&file, 0x30000, body);
    }
    if (!src.items.empty()) {
        body.data.clear();
        kit_put_items(&body, src.items, VERSION);
        kit_put_level_chunk(&file, 0x40000, body);
    }
    if (!src.item_spawns.empty()) {
        body.data.clear();
        kit_put_item_spawns(&body, src.item_spawns);
        kit_put_level_chunk(&file, 0x7679, body);
    }
    if (!src.clutter.empty()) {
        body.data.clear();
        kit_put_clutter(&body, src.clutter, VERSION);
        kit_put_level_chunk(&file, 0x50000, body);
    }
    if (!src.movers.empty()) {
        std::vector<kit_mover_brush> brushes;
        std::vector<kit_mover> movers;
        for (size_t i = 0; i < src.movers.size(); ++i) {
            const src_mover& m = src.movers[i];
            const int32_t uid = MOVER_UID_BASE + static_cast<int32_t>(i) * 10;
            // The brush is built about its own middle: a box from x 2 to 4 has a half size of 1
            // and its centre at 3, and its solid runs from -1 to 1.
            const vector3 half = {(m.max.x - m.min.x) / 2, (m.max.y - m.min.y) / 2, (m.max.z - m.min.z) / 2};
            const vector3 centre = {m.min.x + half.x, m.min.y + half.y, m.min.z + half.z};
            kit_mover_brush brush;
            brush.uid = uid;
            brush.position = centre;
            brush.solid = builder::brush_solid(&src, half, m.texture, centre);
            brushes.push_back(brush);
            kit_mover mover;
            mover.uid = static_cast<uint32_t>(uid);
            // Keyframe values: pause, forward time, return time, ramps; no event.
            kit_mover_keyframe base;
            base.uid = uid;
            base.values[1] = base.values[2] = m.time;
            base.value_6 = -1;
            if (m.door) {
                // The keyframe sits on the hinge and the leaf hangs from it by an offset. A leaf
                // from (0, 0, 0) to (2, 3, 0.2) has its centre at (1, 1.5, 0.1), the hinge at (0,
                // 1.5, 0) and the offset (1, 0, 0.1). The hinge takes the centre's height, which
                // is why the offset has 0 for y.
                base.position = {m.min.x, centre.y, m.min.z};  // the hinge
                base.values[0] = m.pause;
                base.angle_degrees = m.swing;
                mover.settings[1] = true;  // a door
                mover.type = 1;
                mover.keyframes = {base};
                mover.members = {{uid, {centre.x - base.position.x, 0, centre.z - base.position.z}, KIT_IDENTITY}};
            } else {
                base.position = centre;
                // A copy of the base, so it keeps the travel times and the -1 for no event; then
                // it gets a uid of its own and the raised position. The pause goes to this
                // keyframe and not to the base. The copy has to be made after the base has its
                // position.
                kit_mover_keyframe top = base;
                top.uid = uid + 1;
                top.position.y += m.rise;
                top.values[0] = m.pause;
                if (!m.event.empty()) {
                    // Looked up here and not while reading, so the event may stand on a later line
                    // than its lift. A value_6 still at -1 afterwards means the name was not
                    // found.
                    for (size_t k = 0; k < src.script.events.size(); ++k)
                        if (src.script.event_names[k] == m.event) top.value_6 = src.script.events[k].uid;
                    if (top.value_6 < 0) {
                        *error = "lift " + m.name + ": no event named " + m.event;
                        return false;
                    }
                }
                mover.settings[0] = true;  // comes back by itself
                mover.type = 2;
                mover.keyframes = {base, top};
                mover.members = {{uid, {0, 0, 0}, KIT_IDENTITY}};
            }
            movers.push_back(mover);
        }
        body.data.clear();
        kit_put_mover_brushes(&body, brushes, VERSION);
        kit_put_level_chunk(&file, 0x2000, body);
        body.data.clear();
        kit_put_movers(&body, movers, VERSION);
        kit_put_level_chunk(&file, 0x3000, body);
    }
    std::vector<kit_dest_brush> breakable;
    for (size_t i = 0; i < src.blocks.size(); ++i) {
        // Glass panes have a life too, but they are marked by their room flag and get no record
        // here.
        if (src.blocks[i].life <= 0 || src.blocks[i].glass) continue;
        kit_dest_brush d;
        // Blocks follow the rooms directly in the built solid, in the same order, and a uid is the
        // index plus 1: with 3 rooms, block 0 has room index 3 and id 4. i counts every block, the
        // skipped ones too. Anything that builder::build put between the rooms and the blocks
        // would make these ids point to the wrong rooms.
        d.room_id = static_cast<int32_t>(src.rooms.size() + i) + 1;
        d.values[0] = src.blocks[i].debris;
        d.damage = 20.0f;  // what it throws around when it goes
        d.radius = 3.0f;
        breakable.push_back(d);
    }
    if (!breakable.empty()) {
        body.data.clear();
        kit_put_dest_brushes(&body, breakable, VERSION);
        kit_put_level_chunk(&file, 0x7680, body);
    }
    if (!src.effects.empty()) {
        body.data.clear();
        kit_put_level_effects(&body, src.effects, VERSION);
        kit_put_level_chunk(&file, 0x7681, body);
    }
    if (!src.mirrors.empty()) {
        std::vector<kit_mirror> mirrors;
        for (const src_mirror& m : src.mirrors) {
            const src_room& r = src.rooms[static_cast<size_t>(m.room)];
            kit_mirror k;
            k.normal = {0, 0, 0};
            axis_of(k.normal, m.axis) = m.sign;
            // The plane of the reflecting face in the same form as a face's, normal dot p +
            // distance = 0. A slab from x 0 to 0.2 on the wall at the minimum reflects at its side
            // away from the wall, so the normal is +x and the distance -0.2. It has to agree with
            // the face that build moves to the end of the mirror's room.
            k.distance = -m.sign * axis_of(m.sign > 0 ? m.max : m.min, m.axis);
            k.reflectivity = m.reflect;
            k.depth = axis_of(r.max, m.axis) - axis_of(r.min, m.axis);  // the reflection shows the whole room
            k.flag = true;
            mirrors.push_back(k);
        }
        body.data.clear();
        kit_put_mirrors(&body, mirrors);
        kit_put_level_chunk(&file, 0x7677, body);
    }
    if (!src.cameras.empty()) {
        body.data.clear();
        kit_put_cutscene_cameras(&body, src.cameras);
        kit_put_level_chunk(&file, 0x0400, body);
    }
    if (!src.splines.empty()) {
        body.data.clear();
        kit_put_spline_paths(&body, src.splines, VERSION);
        kit_put_level_chunk(&file, 0x7779, body);
    }
    if (!src.cutscenes.empty()) {
        body.data.clear();
        kit_put_cutscenes(&body, src.cutscenes, VERSION);
        kit_put_level_chunk(&file, 0x4000, body);
    }
    if (!src.conversations.empty()) {
        body.data.clear();
        kit_put_conversations(&body, src.conversations, VERSION);
        kit_put_level_chunk(&file, 0x7777, body);
    }
    if (!src.ambients.empty()) {
        body.data.clear();
        kit_put_ambient_sounds(&body, src.ambients);
        kit_put_level_chunk(&file, 0x0500, body);
    }
    if (!src.bolts.empty()) {
        body.data.clear();
        kit_put_bolt_emitters(&body, src.bolts);
        kit_put_level_chunk(&file, 0x0E00, body);
    }
    if (!src.glares.empty()) {
        body.data.clear();
        kit_put_glares(&body, src.glares, VERSION);
        kit_put_level_chunk(&file, 0x7678, body);
    }
    kit_script_write(src.script, &file, VERSION);
    // The brushes' own meshes, in their own space, found by the brush uid.
    kit_fast_geometry fast = kit_fast_geometry_from_solid(b.solid);
    for (size_t i = 0; i < src.movers.size(); ++i) {
        const src_mover& m = src.movers[i];
        // The brush solids are made a second time with the same half size and centre as for the
        // mover chunks. Both places have to work them out alike, or the mesh that is drawn and the
        // brush itself would no longer fit each other.
        const vector3 half = {(m.max.x - m.min.x) / 2, (m.max.y - m.min.y) / 2, (m.max.z - m.min.z) / 2};
        const vector3 centre = {m.min.x + half.x, m.min.y + half.y, m.min.z + half.z};
        for (kit_fast_mesh& mesh : kit_fast_geometry_from_solid(builder::brush_solid(&src, half, m.texture, centre)).meshes) {
            mesh.uid = MOVER_UID_BASE + static_cast<int32_t>(i) * 10;
            fast.meshes.push_back(mesh);
        }
    }
    // A scrolling texture's chunks name its scroll record.
    for (size_t t = 0; t < src.texture_scrolls.size(); ++t) {
        // A texture with both periods at 0 stands still and gets no record. Records have their own
        // count: if just textures 1 and 3 scroll, they get records 0 and 1. This has to run after
        // the brush meshes have been added, or a door with a scrolling texture would be passed
        // over.
        if (src.texture_scrolls[t][0] == 0.0f && src.texture_scrolls[t][1] == 0.0f) continue;
        const int32_t record = static_cast<int32_t>(fast.scrolls.size());
        fast.scrolls.push_back({src.texture_scrolls[t][0], src.texture_scrolls[t][1]});
        for (kit_fast_mesh& mesh : fast.meshes)
            for (kit_fast_chunk& chunk : mesh.chunks)
                if (chunk.texture == static_cast<int32_t>(t)) chunk.scroll = record;
    }
    body.data.clear();
    kit_put_fast_geometry(&body, fast);
    kit_put_level_chunk(&file, 0x7900, body);
    if (src.has_start) {
        body.data.clear();
        kit_put_level_player_start(&body, src.start, heading_matrix(src.heading));
        kit_put_level_chunk(&file, 0x70000, body);
    }
    // The end mark comes last, so any new chunk belongs above this line.
    kit_put_level_end(&file);
    *out = std::move(file.data);
    if (package != nullptr) {
        // One picture is drawn for each texture statement from its name, colour and stripes; no
        // image file is read. The three lists are read by the same index.
        std::vector<kit_peg_image> images;
        for (size_t i = 0; i < src.textures.size(); ++i)
            images.push_back(level_texture_image(src.textures[i], src.texture_colors[i], src.texture_stripes[i]));
        // The carve texture gets a dark picture of its own only if no texture statement has given
        // that name already, so it isn't put into the package twice.
        const std::string& carve = src.properties.carve_texture;
        if (!carve.empty() && std::find(src.textures.begin(), src.textures.end(), carve) == src.textures.end())
            images.push_back(level_texture_image(carve, {24, 24, 24}));
        if (!kit_peg(images, package, error)) return false;
    }
    return true;
}

// Compiles one level text and writes two files side by side: an out_path of a/b.zql also gives
// a/b.peg. Both are made in memory first, so a level that doesn't compile writes nothing. The
// message gets the source path put before it, since the compiler itself knows just line numbers.
bool kit_level_compile_file(const std::string& source_path, const std::string& out_path, std::string* error) {
    std::vector<uint8_t> text;
    if (!kit_read_file(source_path, &text)) {
        *error = "cannot read " + source_path;
        return false;
    }
    std::vector<uint8_t> bytes, package;
    if (!kit_level_compile_with_package(std::string(text.begin(), text.end()), &bytes, &package, error)) {
        *error = source_path + ": " + *error;
        return false;
    }
    std::string peg_path = std::filesystem::path(out_path).replace_extension(".peg").string();
    if (!kit_write_file(out_path, bytes) || !kit_write_file(peg_path, package)) {
        *error = "cannot write " + out_path + " and " + peg_path;
        return false;
    }
    return true;
}

bool kit_demo_step_levels(kit_demo* demo) {
    std::error_code ec;
    std::vector<std::filesystem::path> sources;
    // With ec given, a folder that can't be opened yields no entries instead of an exception, and
    // the step then adds no levels.
    for (const auto& entry : std::filesystem::directory_iterator(demo->source + "/levels", ec)) {
        if (entry.path().extension() == ".txt") sources.push_back(entry.path());
    }
    // A folder is listed in no fixed order; sorting makes the files go into the demo, and the
    // messages come out, in the same order each time.
    std::sort(sources.begin(), sources.end());
    for (const std::filesystem::path& path : sources) {
        std::vector<uint8_t> text, bytes, package;
        // A fresh string for each level, because some parser messages are chosen by whether it is
        // still empty.
        std::string error;
        std::vector<std::string> warnings;
        const std::string name = "levels/" + path.filename().string();
        if (!kit_demo_read_source(demo, name, &text)) return false;
        if (!kit_level_compile_with_package(std::string(text.begin(), text.end()), &bytes, &package, &error,
                                            &warnings)) {
            demo->error = name + ": " + error;
            return false;
        }
        // Printed only for a level that compiled; a failing one leaves through its error before
        // this.
        for (const std::string& w : warnings) std::fprintf(stderr, "%s: warning: %s\n", name.c_str(), w.c_str());
        // Each level text adds two files under one stem: levels/a.txt gives a.zql and a.peg. The
        // first one that can't be added ends the step.
        if (!kit_demo_add_file(demo, "Permanent_data", path.stem().string() + ".zql", bytes) ||
            !kit_demo_add_file(demo, "Permanent_data", path.stem().string() + ".peg", package))
            return false;
    }
    return true;
}
