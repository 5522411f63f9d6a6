// The text forms of meshes and animations (primitives on bones, keys and turns) and the
// describers behind "zqkit mesh-info" and "zqkit anim-info".
#include "tools/kit/mesh_writer.h"

#include "models/animation.h"
#include "tools/kit/byte_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace {

constexpr float PI = 3.14159265358979f;

// One primitive as written in the source. What a, b and c mean depends on the shape: half sizes
// along x, y and z for a box, radius and full height for a cylinder, radius alone for a sphere.
// Boxes ignore the segments. Bone -1 means none was named.
struct part {
    std::string shape, texture;
    int32_t bone;
    vector3 centre;
    float a, b, c;
    int32_t segments;
};

struct submesh_source {
    std::string name;
    std::vector<part> parts;
};

// Gives one token list per source line, empty ones included, so that an index plus one is the line
// number in error messages. Text from '#' on is dropped wherever it stands, so a name can hold
// neither '#' nor white space.
std::vector<std::vector<std::string>> split_lines(const std::string& source)
{
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(source);
    std::string line;
    while (std::getline(in, line)) {
        if (size_t hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::vector<std::string> tokens;
        for (std::string w; words >> w;)
            tokens.push_back(w);
        lines.push_back(tokens);
    }
    return lines;
}

// The whole token has to be used up, so "1.5x" is refused. The test for empty text is needed
// because there the end pointer also rests on the terminator. The output is written even on
// failure.
bool number(const std::string& text, float* out)
{
    char* end = nullptr;
    *out = std::strtof(text.c_str(), &end);
    return end && *end == 0 && !text.empty();
}

// Works like number(), in base 10 only: "12.5" and "0x10" are both refused.
bool integer(const std::string& text, int32_t* out)
{
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    *out = static_cast<int32_t>(v);
    return end && *end == 0 && !text.empty();
}

// Appends one primitive's vertices (position, normal, u, v) and triangles, the indices counted
// from the given base.
struct primitive {
    // These lists run in parallel, one entry per vertex, and add() fills them together. Triangles
    // index into them from 0; the caller shifts the indices when the vertices join a larger list.
    std::vector<vector3> positions, normals;
    std::vector<float> u, v;
    std::vector<std::array<int32_t, 3>> triangles;

    int32_t add(vector3 p, vector3 n, float uu, float vv)
    {
        positions.push_back(p);
        normals.push_back(n);
        u.push_back(uu);
        v.push_back(vv);
        return static_cast<int32_t>(positions.size()) - 1;
    }
};

// Builds one part at one level of detail, with positions already moved to the part's centre. Boxes
// come out the same at every level; the round shapes lose segments.
primitive build(const part& p, int32_t lod)
{
    primitive out;
    const vector3& c = p.centre;
    if (p.shape == "box") {
        // Each row names the two axes that span a face and then the axis of its normal. Rows come
        // in pairs, the positive side first and then the negative.
        static const int axes[6][3] = {{0, 1, 2}, {0, 1, 2}, {1, 2, 0}, {1, 2, 0}, {2, 0, 1}, {2, 0, 1}};
        float half[3] = {p.a, p.b, p.c};
        for (int f = 0; f < 6; ++f) {
            int n_axis = axes[f][2], s_axis = axes[f][0], t_axis = axes[f][1];
            float sign = (f % 2 == 0) ? 1.0f : -1.0f;
            int32_t first = static_cast<int32_t>(out.positions.size());
            // The corners go round the face: (-,-), (+,-), (+,+), (-,+). Each face has four
            // vertices of its own, 24 for the box, because the normal and the texture coordinates
            // differ between faces that meet at a corner.
            for (int k = 0; k < 4; ++k) {
                float s = (k == 1 || k == 2) ? 1.0f : -1.0f, t = (k >= 2) ? 1.0f : -1.0f;
                float xyz[3], nrm[3] = {0, 0, 0};
                xyz[n_axis] = sign * half[n_axis];
                xyz[s_axis] = s * half[s_axis];
                xyz[t_axis] = t * half[t_axis];
                nrm[n_axis] = sign;
                out.add({c.x + xyz[0], c.y + xyz[1], c.z + xyz[2]}, {nrm[0], nrm[1], nrm[2]}, (s + 1) * 0.5f,
                        (t + 1) * 0.5f);
            }
            // Clockwise seen from outside on every face, so that back-face culling keeps the outer faces.
            if (sign > 0) {
                out.triangles.push_back({first, first + 1, first + 2});
                out.triangles.push_back({first, first + 2, first + 3});
            } else {
                // Seen from the negative side the same four corners run the other way round, so
                // the last two indices swap to keep the winding.
                out.triangles.push_back({first, first + 2, first + 1});
                out.triangles.push_back({first, first + 3, first + 2});
            }
        }
        return out;
    }
    // Each level halves the segments: 16 gives 16, 8 and 4. Below 3 there is no closed shape, so 8
    // at the third level gives 2 and is raised to 3.
    int32_t seg = p.segments >> lod;
    seg = seg < 3 ? 3 : seg;
    if (p.shape == "cylinder") {
        float r = p.a, h = p.b * 0.5f;
        // The loop includes the last step, which lands on the first position again. That double
        // column lets u reach 1 at the seam instead of running back to 0 across the last quad.
        for (int32_t i = 0; i <= seg; ++i) {
            float a = 2 * PI * static_cast<float>(i) / static_cast<float>(seg);
            vector3 n{std::cos(a), 0.0f, std::sin(a)};
            float uu = static_cast<float>(i) / static_cast<float>(seg);
            out.add({c.x + r * n.x, c.y - h, c.z + r * n.z}, n, uu, 1.0f);
            out.add({c.x + r * n.x, c.y + h, c.z + r * n.z}, n, uu, 0.0f);
        }
        for (int32_t i = 0; i < seg; ++i) {
            // Each step added a bottom vertex and then a top one, so k and k + 1 are this column
            // and k + 2 and k + 3 the next. With 4 segments the last quad uses 6 to 9, which exist
            // because of the extra column.
            int32_t k = 2 * i;
            out.triangles.push_back({k, k + 1, k + 3});
            out.triangles.push_back({k, k + 3, k + 2});
        }
        // The caps need vertices of their own, since their normals point along the axis and not
        // outwards like those of the side. Each cap is a centre vertex followed by its rim, so the
        // rim starts at centre + 1.
        for (int cap = 0; cap < 2; ++cap) {
            float y = cap ? h : -h, ny = cap ? 1.0f : -1.0f;
            int32_t centre = out.add({c.x, c.y + y, c.z}, {0, ny, 0}, 0.5f, 0.5f);
            for (int32_t i = 0; i <= seg; ++i) {
                float a = 2 * PI * static_cast<float>(i) / static_cast<float>(seg);
                out.add({c.x + r * std::cos(a), c.y + y, c.z + r * std::sin(a)}, {0, ny, 0}, 0.5f + 0.5f * std::cos(a),
                        0.5f + 0.5f * std::sin(a));
            }
            for (int32_t i = 0; i < seg; ++i)
                out.triangles.push_back({centre, centre + 1 + i, centre + 2 + i});
        }
        return out;
    }
    // Sphere: rings of latitude, half as many as the segments around.
    float r = p.a;
    // 16 segments give 8 rings. The lower limit of 2 keeps an equator between the poles: 3
    // segments would otherwise give a single ring.
    int32_t rings = seg / 2 < 2 ? 2 : seg / 2;
    for (int32_t j = 0; j <= rings; ++j) {
        float lat = PI * static_cast<float>(j) / static_cast<float>(rings);
        // Every row has one vertex more than there are segments, for the same seam as on the
        // cylinder, and each pole is a full row of vertices at one point. 16 segments give 9 rows
        // of 17, 153 vertices.
        for (int32_t i = 0; i <= seg; ++i) {
            float lon = 2 * PI * static_cast<float>(i) / static_cast<float>(seg);
            vector3 n{std::sin(lat) * std::cos(lon), std::cos(lat), std::sin(lat) * std::sin(lon)};
            out.add({c.x + r * n.x, c.y + r * n.y, c.z + r * n.z}, n, static_cast<float>(i) / static_cast<float>(seg),
                    static_cast<float>(j) / static_cast<float>(rings));
        }
    }
    for (int32_t j = 0; j < rings; ++j)
        for (int32_t i = 0; i < seg; ++i) {
            // A row is seg + 1 vertices long, so b lies one row below a in the next ring. In the
            // first and last rings one triangle of each pair has no area, because a whole row sits
            // on the pole.
            int32_t a = j * (seg + 1) + i, b = a + seg + 1;
            out.triangles.push_back({a, b, b + 1});
            out.triangles.push_back({a, b + 1, a + 1});
        }
    return out;
}

} // namespace

// Works in two passes. The first reads all the statements, the second builds the meshes, so "lods"
// and "kind" apply to the whole model wherever they stand. Bones are the exception: a name must be
// defined before it is used. On failure the output may be partly filled.
bool kit_mesh_compile(const std::string& source, kit_mesh* out, std::string* error)
{
    *out = kit_mesh{};
    // There is one unnamed submesh from the start, so that parts may come before any "submesh"
    // statement.
    std::vector<submesh_source> submeshes(1);
    std::vector<float> distances{1.0e9f};
    std::map<std::string, int32_t> bones;
    std::vector<vector3> bone_positions;
    auto lines = split_lines(source);
    for (size_t n = 0; n < lines.size(); ++n) {
        const auto& t = lines[n];
        // Returns false so that a caller can report and leave in one statement. The error pointer
        // may be null.
        auto fail = [&](const std::string& why) {
            if (error)
                *error = "line " + std::to_string(n + 1) + ": " + why;
            return false;
        };
        if (t.empty())
            continue;
        // "-" stands for no bone and gives -1. Other names are looked up among the bones read so
        // far, which is why parents must come first.
        auto bone_of = [&](const std::string& name, int32_t* index) {
            if (name == "-") {
                *index = -1;
                return true;
            }
            auto it = bones.find(name);
            if (it == bones.end())
                return false;
            *index = it->second;
            return true;
        };
        std::vector<float> f;
        const std::string& k = t[0];
        if (k == "kind" && t.size() == 2 && (t[1] == "static" || t[1] == "character")) {
            out->character = t[1] == "character";
        } else if (k == "lods" && t.size() >= 2) {
            int32_t count = 0;
            // The token count must match exactly: "lods 2 10 50" has four tokens, 2 plus the
            // count.
            if (!integer(t[1], &count) || count < 1 || count > 3 || t.size() != static_cast<size_t>(2 + count))
                return fail("lods takes a count of 1 to 3 and that many distances");
            distances.clear();
            for (int32_t i = 0; i < count; ++i) {
                float d;
                if (!number(t[2 + i], &d))
                    return fail("bad distance " + t[2 + i]);
                distances.push_back(d);
            }
            out->lods_per_submesh = count;
        } else if (k == "bone" && t.size() == 6) {
            kit_mesh_bone b;
            b.name = t[1];
            // The position is in model space, not relative to the parent. A bone at y 1.5 gets a
            // rest origin of -1.5, which takes a vertex at 1.5 to 0.
            vector3 p;
            if (!bone_of(t[2], &b.parent) || !number(t[3], &p.x) || !number(t[4], &p.y) || !number(t[5], &p.z))
                return fail("bone NAME PARENT|- X Y Z (parents first)");
            // The rest transform takes a model-space vertex into the bone's space.
            b.rest.origin = {-p.x, -p.y, -p.z};
            // The index is taken before the bone is added, so it is the bone's own place in the
            // list. If a name is repeated, later statements find the newer bone.
            bones[b.name] = static_cast<int32_t>(out->bones.size());
            out->bones.push_back(b);
            bone_positions.push_back(p);
        } else if (k == "sphere" && t.size() == 7) {
            kit_mesh_sphere s;
            s.name = t[1];
            if (!bone_of(t[2], &s.bone) || !number(t[3], &s.centre.x) || !number(t[4], &s.centre.y) ||
                !number(t[5], &s.centre.z) || !number(t[6], &s.radius))
                return fail("sphere NAME BONE|- X Y Z R");
            out->spheres.push_back(s);
        } else if (k == "tag" && (t.size() == 6 || t.size() == 10)) {
            kit_mesh_tag g;
            g.name = t[1];
            bool ok = bone_of(t[2], &g.bone) && number(t[3], &g.position.x) && number(t[4], &g.position.y) &&
                      number(t[5], &g.position.z);
            // The four orientation values are optional; without them the tag keeps its default
            // orientation.
            if (ok && t.size() == 10)
                ok = number(t[6], &g.orientation.x) && number(t[7], &g.orientation.y) &&
                     number(t[8], &g.orientation.z) && number(t[9], &g.orientation.w);
            if (!ok)
                return fail("tag NAME BONE|- X Y Z [QX QY QZ QW]");
            out->tags.push_back(g);
        } else if (k == "submesh" && t.size() == 2) {
            // The first "submesh" only names the submesh already there if that is still empty. Two
            // such lines in a row leave the earlier one without parts, which is refused after the
            // loop.
            if (!submeshes.back().parts.empty() || !submeshes.back().name.empty())
                submeshes.emplace_back();
            submeshes.back().name = t[1];
        } else if (k == "part" && t.size() >= 8) {
            part p{t[1], t[2], -1, {}, 0, 0, 0, 16};
            // Counts the tokens of each shape: the word, shape, texture, bone and centre make 7,
            // then come three sizes for a box, two for a cylinder and one for a sphere.
            size_t need = p.shape == "box" ? 10 : p.shape == "cylinder" ? 9 : p.shape == "sphere" ? 8 : 0;
            if (need == 0)
                return fail("part shapes are box, cylinder and sphere");
            // Cylinders and spheres may have one more token, the number of segments. A box may
            // not.
            if (t.size() != need && t.size() != need + (p.shape == "box" ? 0 : 1))
                return fail("wrong number of values for a " + p.shape + " part");
            // The targets stand in the order of the source, so the first need - 4 of them are
            // filled: 6 for a box, 5 for a cylinder, 4 for a sphere. The rest stay 0.
            float* fields[] = {&p.centre.x, &p.centre.y, &p.centre.z, &p.a, &p.b, &p.c};
            size_t values = need - 4;
            bool ok = bone_of(t[3], &p.bone);
            for (size_t i = 0; ok && i < values; ++i)
                ok = number(t[4 + i], fields[i]);
            if (ok && t.size() > need)
                ok = integer(t[need], &p.segments) && p.segments >= 3;
            if (!ok)
                return fail("bad values for a " + p.shape + " part");
            submeshes.back().parts.push_back(p);
        } else {
            return fail("unknown statement " + k);
        }
    }
    if (out->character && out->bones.empty()) {
        if (error)
            *error = "a character needs at least one bone";
        return false;
    }
    for (const submesh_source& sm : submeshes) {
        if (sm.parts.empty()) {
            if (error)
                *error = "submesh " + (sm.name.empty() ? std::string("(first)") : sm.name) + " has no parts";
            return false;
        }
        // Every submesh gets the same switch distances, one for each of its levels.
        out->switch_distances.push_back(distances);
        for (int32_t l = 0; l < out->lods_per_submesh; ++l) {
            kit_mesh_lod lod;
            lod.name = (sm.name.empty() ? std::string("mesh") : sm.name) + "_lod" + std::to_string(l);
            // Textures are shared within one level only. Each is listed once, in order of first
            // use, and the map gives its place in that list.
            std::map<std::string, int32_t> textures;
            for (const part& p : sm.parts) {
                primitive prim = build(p, l);
                auto [it, added] = textures.emplace(p.texture, static_cast<int32_t>(lod.textures.size()));
                if (added)
                    lod.textures.push_back(p.texture);
                kit_mesh_batch batch;
                batch.texture = it->second;
                // A character keeps all the vertices of a level in one list, so indices are
                // shifted by what is already there: after a first box the second starts at 24. A
                // static mesh keeps vertices per batch and starts from 0 each time.
                int32_t base = out->character ? static_cast<int32_t>(lod.vertices.size()) : 0;
                for (size_t v = 0; v < prim.positions.size(); ++v) {
                    if (out->character) {
                        kit_mesh_vertex vx;
                        vx.position = prim.positions[v];
                        vx.normal = prim.normals[v];
                        // Every vertex of a character needs a bone, so a part without one is tied
                        // to the first. Each part follows a single bone.
                        vx.bone[0] = p.bone < 0 ? 0 : p.bone;
                        lod.vertices.push_back(vx);
                    } else {
                        batch.positions.push_back(prim.positions[v]);
                        batch.normals.push_back(prim.normals[v]);
                    }
                }
                for (const auto& tri : prim.triangles) {
                    kit_mesh_triangle kt{};
                    // Texture coordinates are stored per triangle corner, while the index is
                    // shifted by the base. The primitive's own lists are therefore read with the
                    // unshifted number.
                    for (int c = 0; c < 3; ++c) {
                        kt.index[c] = base + tri[c];
                        kt.u[c] = prim.u[tri[c]];
                        kt.v[c] = prim.v[tri[c]];
                    }
                    batch.triangles.push_back(kt);
                }
                lod.batches.push_back(batch);
            }
            // Called after the last part, when the level holds all its vertices.
            kit_mesh_fit_bounds(&lod);
            out->lods.push_back(lod);
        }
    }
    return true;
}

// Reads keys as they come but holds back the "turn" statements until all lines are read.
// Statements that name a bone must follow "bones", because the tracks do not exist before it.
bool kit_anim_compile(const std::string& source, kit_anim* out, std::string* error)
{
    *out = kit_anim{};
    auto lines = split_lines(source);
    struct turn {
        int32_t bone, axis, steps;
        float degrees;
    };
    // Turns wait for the end of the source because their keys are spread over the tick range, and
    // "ticks" may come after them.
    std::vector<turn> turns;
    for (size_t n = 0; n < lines.size(); ++n) {
        const auto& t = lines[n];
        auto fail = [&](const std::string& why) {
            if (error)
                *error = "line " + std::to_string(n + 1) + ": " + why;
            return false;
        };
        if (t.empty())
            continue;
        const std::string& k = t[0];
        int32_t bone = -1;
        // Leaves the number in the shared bone variable as well as returning the track; "turn"
        // relies on that. Gives null for a bad number or one outside the tracks, so every lookup
        // fails before "bones".
        auto track = [&](const std::string& text) -> kit_anim_track* {
            if (!integer(text, &bone) || bone < 0 || bone >= static_cast<int32_t>(out->tracks.size()))
                return nullptr;
            return &out->tracks[static_cast<size_t>(bone)];
        };
        if (k == "bones" && t.size() == 2) {
            int32_t count;
            if (!integer(t[1], &count) || count < 0 || count > 24)
                return fail("bones takes 0 to 24");
            out->tracks.resize(static_cast<size_t>(count));
        } else if (k == "ticks" && t.size() == 3) {
            if (!integer(t[1], &out->start_tick) || !integer(t[2], &out->end_tick))
                return fail("ticks START END");
        } else if (k == "ramp" && t.size() == 3) {
            if (!integer(t[1], &out->ramp_in) || !integer(t[2], &out->ramp_out) || out->ramp_in < 0 ||
                out->ramp_out < 0)
                return fail("ramp IN OUT");
        } else if (k == "weight" && t.size() == 3) {
            kit_anim_track* tr = track(t[1]);
            if (!tr || !number(t[2], &tr->weight))
                return fail("weight BONE W (after bones)");
        } else if (k == "rot" && t.size() == 7) {
            kit_anim_track* tr = track(t[1]);
            int32_t tick;
            quat q;
            if (!tr || !integer(t[2], &tick) || !number(t[3], &q.x) || !number(t[4], &q.y) || !number(t[5], &q.z) ||
                !number(t[6], &q.w))
                return fail("rot BONE TICK QX QY QZ QW");
            tr->rotations.emplace_back(tick, q);
        } else if (k == "pos" && t.size() == 6) {
            kit_anim_track* tr = track(t[1]);
            int32_t tick;
            vector3 v;
            if (!tr || !integer(t[2], &tick) || !number(t[3], &v.x) || !number(t[4], &v.y) || !number(t[5], &v.z))
                return fail("pos BONE TICK X Y Z");
            tr->translations.emplace_back(tick, v);
        } else if (k == "turn" && t.size() == 5) {
            turn tu{};
            static const char* axes = "xyz";
            // The axis must be a single letter, and its place in "xyz" becomes the axis number 0,
            // 1 or 2.
            const char* a = t[2].size() == 1 ? std::strchr(axes, t[2][0]) : nullptr;
            if (!track(t[1]) || !a || !number(t[3], &tu.degrees) || !integer(t[4], &tu.steps) || tu.steps < 1)
                return fail("turn BONE x|y|z DEGREES STEPS");
            tu.bone = bone;
            tu.axis = static_cast<int32_t>(a - axes);
            turns.push_back(tu);
        } else if (k == "morph_index" && t.size() == 2) {
            int32_t i;
            if (!integer(t[1], &i) || i < 0 || i > 65535)
                return fail("morph_index 0..65535");
            out->morph_indices.push_back(static_cast<uint16_t>(i));
        } else if (k == "morph_bounds" && t.size() == 7) {
            float v[6];
            for (int i = 0; i < 6; ++i)
                if (!number(t[1 + i], &v[i]))
                    return fail("morph_bounds X0 Y0 Z0 X1 Y1 Z1");
            out->morph_min = {v[0], v[1], v[2]};
            out->morph_max = {v[3], v[4], v[5]};
        } else if (k == "morph_key" && t.size() >= 2) {
            int32_t tick;
            // A key carries three bytes for each index known so far, so the morph indices have to
            // be listed first. With two indices the line has eight tokens.
            if (!integer(t[1], &tick) || t.size() - 2 != 3 * out->morph_indices.size())
                return fail("morph_key TICK and three bytes per morph index");
            std::vector<uint8_t> frame;
            for (size_t i = 2; i < t.size(); ++i) {
                int32_t b;
                if (!integer(t[i], &b) || b < 0 || b > 255)
                    return fail("morph bytes are 0..255");
                frame.push_back(static_cast<uint8_t>(b));
            }
            out->morph_ticks.push_back(tick);
            out->morph_frames.push_back(frame);
        } else {
            return fail("unknown statement " + k);
        }
    }
    for (const turn& tu : turns) {
        auto& keys = out->tracks[static_cast<size_t>(tu.bone)].rotations;
        // A turn replaces all the rotation keys of its bone, those from "rot" and from an earlier
        // turn included.
        keys.clear();
        // Writes one key more than there are steps, both ends included. Ticks 0 to 4800 with 360
        // degrees in 4 steps give keys at 0, 1200, 2400, 3600 and 4800, turned by 0, 90, 180, 270
        // and 360. In one step a full turn would have only two keys of the same pose.
        for (int32_t s = 0; s <= tu.steps; ++s) {
            float f = static_cast<float>(s) / static_cast<float>(tu.steps);
            int32_t tick = out->start_tick + static_cast<int32_t>(std::lround(f * (out->end_tick - out->start_tick)));
            keys.emplace_back(tick, kit_axis_turn(tu.axis, tu.degrees * f * PI / 180.0f));
        }
    }
    // Vertices listed for morphing need at least one frame to take their positions from.
    if (!out->morph_indices.empty() && out->morph_ticks.empty()) {
        if (error)
            *error = "morph indices without a morph_key";
        return false;
    }
    return true;
}

namespace {

// Bounded reads over a file image; a read past the end clears ok and yields zero.
struct cursor {
    // Only a reference to the bytes, so they must outlive the cursor.
    const std::vector<uint8_t>& b;
    size_t at = 0;
    bool ok = true;

    bool need(size_t n)
    {
        // Once a read has failed all later ones fail too, so a caller can read a whole record and
        // test ok at the end. The position moves only after a passed check and so stays within the
        // bytes.
        if (!ok || b.size() - at < n)
            ok = false;
        return ok;
    }
    int32_t i32()
    {
        // Copied byte by byte because values in the file need not be aligned.
        int32_t v = 0;
        if (need(4))
            std::memcpy(&v, &b[at], 4), at += 4;
        return v;
    }
    float f32()
    {
        float v = 0;
        if (need(4))
            std::memcpy(&v, &b[at], 4), at += 4;
        return v;
    }
    uint8_t u8() { return need(1) ? b[at++] : 0; }
    void skip(size_t n)
    {
        if (need(n))
            at += n;
    }
    std::string cstr()
    {
        std::string s;
        // Stops at the zero byte, which is then stepped over. If the data ends first, the text so
        // far is returned and ok is false.
        while (need(1) && b[at] != 0)
            s += static_cast<char>(b[at++]);
        skip(1);
        return s;
    }
    std::string str16()
    {
        uint16_t n = 0;
        if (need(2))
            std::memcpy(&n, &b[at], 2), at += 2;
        std::string s;
        if (need(n))
            s.assign(reinterpret_cast<const char*>(&b[at]), n), at += n;
        return s;
    }
    // Steps over a counted list of floats. A negative count is taken as 0, since as an unsigned
    // size it would be enormous.
    void floats() { skip(4 * static_cast<size_t>(std::max(0, i32()))); }
};

} // namespace

// Walks the file from start to end, because most records vary in length and nothing can be found
// without passing what comes before. The magic and version are shown but not checked. When the
// data is cut short, the lines gathered up to then stay in the text.
bool kit_mesh_describe(const std::vector<uint8_t>& bytes, std::string* text)
{
    cursor c{bytes};
    char line[512];
    std::string& out = *text;
    // Appends one line to the output and cuts it at the size of the buffer.
    auto put = [&](const char* format, auto... args) {
        std::snprintf(line, sizeof line, format, args...);
        out += line;
        out += '\n';
    };
    uint32_t magic = static_cast<uint32_t>(c.i32());
    int32_t version = c.i32();
    int32_t has_bones = c.u8();
    put("magic: 0x%08X", magic);
    put("version: %d", version);
    put("has bones: %d", has_bones);
    int32_t spheres = c.i32();
    put("spheres: %d", spheres);
    // A count from a damaged file may be huge; testing ok on each round ends the loop as soon as
    // the data runs out.
    for (int32_t i = 0; c.ok && i < spheres; ++i) {
        std::string name = c.cstr();
        int32_t bone = c.i32();
        c.skip(16);
        put("sphere: %s bone %d", name.c_str(), bone);
    }
    int32_t tags = c.i32();
    put("tags: %d", tags);
    for (int32_t i = 0; c.ok && i < tags; ++i) {
        std::string name = c.cstr();
        int32_t bone = c.i32();
        c.skip(28);
        put("tag: %s bone %d", name.c_str(), bone);
    }
    int32_t bones = c.i32();
    put("bones: %d", bones);
    // The number of bones is read in any case, but their records only when the byte at the top
    // says there are some.
    for (int32_t i = 0; has_bones && c.ok && i < bones; ++i) {
        std::string name = c.cstr();
        int32_t parent = c.i32();
        c.skip(48);
        put("bone: %s parent %d", name.c_str(), parent);
    }
    int32_t submeshes = c.i32(), per = c.i32();
    put("submeshes: %d", submeshes);
    put("lods per submesh: %d", per);
    // The product is taken in 64 bits, so that large counts cannot overflow before they are
    // refused. After this test the plain product in the loop below fits.
    if (!c.ok || submeshes < 0 || per < 0 || per > 3 || static_cast<int64_t>(submeshes) * per > 100000)
        return false;
    for (int32_t s = 0; c.ok && s < submeshes; ++s) {
        int32_t n = c.i32();
        std::string d;
        for (int32_t l = 0; c.ok && l < n && l < 3; ++l) {
            std::snprintf(line, sizeof line, " %g", static_cast<double>(c.f32()));
            d += line;
        }
        put("switch distances:%s", d.c_str());
    }
    // The names of all levels come first and their bodies follow in the same order, so the names
    // are kept until each body is reached.
    std::vector<std::string> names;
    for (int32_t i = 0; c.ok && i < submeshes * per; ++i) {
        names.push_back(c.cstr());
        c.cstr();
        c.skip(8);
    }
    // Decides the layout below: without bones the vertices stand inside each batch, with bones
    // they follow once for the whole level.
    bool skinned = bones > 0;
    for (size_t i = 0; c.ok && i < names.size(); ++i) {
        int32_t textures = c.i32();
        std::string list;
        for (int32_t t = 0; c.ok && t < textures; ++t)
            list += " " + c.cstr();
        int32_t materials = c.i32();
        // A material has no size of its own, so every field is passed in turn: two optional
        // blocks, each behind a byte that says whether it is there, a string and three counted
        // float lists.
        for (int32_t m = 0; c.ok && m < materials; ++m) {
            c.skip(17);
            for (int k = 0; k < 2; ++k)
                if (c.u8()) {
                    c.skip(4);
                    c.str16();
                    c.skip(12);
                }
            c.skip(4);
            c.floats();
            c.skip(12);
            c.str16();
            c.skip(4);
            c.floats();
            c.skip(4);
            c.floats();
        }
        int32_t batches = c.i32();
        int64_t vertices = 0, triangles = 0;
        for (int32_t b = 0; c.ok && b < batches; ++b) {
            if (!skinned) {
                int32_t v = c.i32();
                vertices += v;
                c.skip(24 * static_cast<size_t>(std::max(0, v)));
            }
            int32_t t = c.i32();
            triangles += t;
            // 36 bytes for each triangle, 12 for each batch and 4 more when skinned. Clamping the
            // count at 0 keeps a negative one from becoming a vast skip.
            c.skip(36 * static_cast<size_t>(std::max(0, t)) + 12 + (skinned ? 4 : 0));
        }
        c.skip(16);
        float radius = 0;
        // The radius is the last float of the 16 bytes just passed, hence the step back by 4.
        // After a failed read nothing is copied and it stays 0.
        std::memcpy(&radius, bytes.data() + c.at - 4, c.ok ? 4 : 0);
        c.skip(24);
        if (skinned) {
            int32_t v = c.i32(), k = c.i32();
            vertices = v;
            // 56 bytes a vertex, and 2 more for each when the second count is above 0: 100
            // vertices then take 5800 bytes.
            c.skip(static_cast<size_t>(std::max(0, v)) * (56 + (k > 0 ? 2 : 0)));
        }
        put("lod: %s textures %d (%s ) materials %d batches %d vertices %lld triangles %lld radius %g",
            names[i].c_str(), textures, list.c_str(), materials, batches, static_cast<long long>(vertices),
            static_cast<long long>(triangles), static_cast<double>(radius));
    }
    // Bytes left over are reported but do not make the result false.
    if (c.ok && c.at != bytes.size())
        put("trailing bytes: %zu", bytes.size() - c.at);
    return c.ok;
}

bool kit_anim_describe(const std::vector<uint8_t>& bytes, std::string* text)
{
    const char* reason = nullptr;
    int32_t tracks = 0;
    // The reads below use offsets from the file without any bounds test, so the validation has to
    // pass first. Its reason becomes the text when it does not.
    if (!anim_validate(bytes.data(), static_cast<int32_t>(bytes.size()), &reason, &tracks)) {
        *text = std::string("invalid: ") + reason;
        return false;
    }
    auto i32 = [&](size_t at) {
        int32_t v;
        std::memcpy(&v, &bytes[at], 4);
        return v;
    };
    char line[256];
    std::string& out = *text;
    auto put = [&](const char* format, auto... args) {
        std::snprintf(line, sizeof line, format, args...);
        out += line;
        out += '\n';
    };
    put("start tick: %d", i32(16));
    put("end tick: %d", i32(20));
    put("morph vertices: %d", i32(28));
    put("morph keys: %d", i32(32));
    put("ramp in: %d", i32(36));
    put("ramp out: %d", i32(40));
    put("bone tracks: %d", tracks);
    for (int32_t b = 0; b < tracks; ++b) {
        // A table of record offsets starts at byte 80, four bytes per track, so the entry of track
        // 2 is at 88. Each record begins with the weight and two 16-bit key counts.
        size_t off = static_cast<size_t>(i32(80 + 4 * static_cast<size_t>(b)));
        float w;
        std::memcpy(&w, &bytes[off], 4);
        int16_t r, t;
        std::memcpy(&r, &bytes[off + 4], 2);
        std::memcpy(&t, &bytes[off + 6], 2);
        put("bone %d: weight %g rotations %d translations %d", b, static_cast<double>(w), r, t);
    }
    return true;
}

// Returns -1 when the arguments are not one of the four commands, 1 after a failure it has
// reported, and 0 when done. The compile commands take an input and an output path, the info
// commands an input only.
int kit_mesh_command(int argc, char** argv)
{
    if (argc < 3)
        return -1;
    std::string command = argv[1];
    bool compile = argc == 4 && (command == "mesh" || command == "anim");
    bool info = argc == 3 && (command == "mesh-info" || command == "anim-info");
    if (!compile && !info)
        return -1;
    std::vector<uint8_t> bytes;
    if (!kit_read_file(argv[2], &bytes)) {
        std::fprintf(stderr, "zqkit: cannot read %s\n", argv[2]);
        return 1;
    }
    std::string text, error;
    if (info) {
        bool sound = command == "mesh-info" ? kit_mesh_describe(bytes, &text) : kit_anim_describe(bytes, &text);
        // The text is printed even when the description failed, as it shows how far the file could
        // be read.
        std::fputs(text.c_str(), stdout);
        if (!sound)
            std::fprintf(stderr, "zqkit: %s cannot be read whole\n", argv[2]);
        return sound ? 0 : 1;
    }
    std::string source(bytes.begin(), bytes.end());
    std::vector<uint8_t> out;
    if (command == "mesh") {
        kit_mesh mesh;
        if (kit_mesh_compile(source, &mesh, &error))
            out = kit_mesh_bytes(mesh);
    } else {
        kit_anim anim;
        if (kit_anim_compile(source, &anim, &error))
            out = kit_anim_bytes(anim);
    }
    // The output is filled only after a successful compile, so an empty one means failure, and the
    // output file is then left untouched.
    if (out.empty()) {
        std::fprintf(stderr, "zqkit: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    if (!kit_write_file(argv[3], out)) {
        std::fprintf(stderr, "zqkit: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
