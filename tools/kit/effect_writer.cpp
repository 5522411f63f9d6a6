// Effect files: the writer, the ring and quad bodies of effect meshes, the text compiler and the
// header walk.

#include "tools/kit/effect_writer.h"

#include "tools/kit/byte_writer.h"
#include "tools/kit/demo_build.h"
#include "tools/kit/peg_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace {

// Stores a counted list: the number of points, then a time and value pair for each. An empty curve
// comes out as just a zero count. kit_effect_describe steps over these lists with counted(8), so
// the record size here and the one there have to change together.
void put_curve(kit_bytes* b, const std::vector<kit_effect_point>& points)
{
    kit_put_i32(b, static_cast<int32_t>(points.size()));
    for (const kit_effect_point& p : points) {
        kit_put_f32(b, p.time);
        kit_put_f32(b, p.value);
    }
}

// The same counted layout with three floats a sample, which kit_effect_describe skips as 12 bytes
// each.
void put_vectors(kit_bytes* b, const std::vector<vector3>& samples)
{
    kit_put_i32(b, static_cast<int32_t>(samples.size()));
    for (const vector3& v : samples) kit_put_vector(b, v);
}

// Counted as well, 16 bytes a sample. The components go out as x, y, z, w, the order in which
// quats() reads them from the source text.
void put_quats(kit_bytes* b, const std::vector<quat>& samples)
{
    kit_put_i32(b, static_cast<int32_t>(samples.size()));
    for (const quat& q : samples) {
        kit_put_f32(b, q.x);
        kit_put_f32(b, q.y);
        kit_put_f32(b, q.z);
        kit_put_f32(b, q.w);
    }
}

// The words of a statement.
std::vector<std::string> words_of(const std::string& line)
{
    // Everything from the first # is dropped; with no #, find gives npos and substr keeps the
    // whole line. Splitting is on white space alone with no quoting, so a list value has to be
    // written without blanks: "0,0,0; 1,0,0" would arrive as two words.
    std::istringstream in(line.substr(0, line.find('#')));
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// Accepts a word only if strtof consumes it to its end and the result is finite, so "1.5x", "nan"
// and a value too large for a float all fail. The target may be overwritten even when the answer
// is false.
bool number(const std::string& s, float* out)
{
    char* end = nullptr;
    *out = std::strtof(s.c_str(), &end);
    // An empty string leaves end on the terminator just as a full parse does, hence the separate
    // test for it.
    return !s.empty() && *end == '\0' && std::isfinite(*out);
}

// "a,b,c" into exactly n numbers.
bool numbers(const std::string& s, int n, float* out)
{
    std::istringstream in(s);
    std::string part;
    int k = 0;
    while (std::getline(in, part, ',')) {
        // The count is tested before out[k] is written, which keeps an overlong list inside the
        // caller's array: with n = 3, "1,2,3,4" stops at the fourth part while k is 3.
        if (k >= n || !number(part, &out[k])) return false;
        ++k;
    }
    return k == n;
}

// Parses "T:V,T:V..." into points, replacing what the list held before. "0:0,0.5:1,1:0" gives
// three points. At least one point is required, and a failure can leave the points read so far in
// the list.
bool curve(const std::string& s, std::vector<kit_effect_point>* out)
{
    out->clear();
    std::istringstream in(s);
    std::string part;
    while (std::getline(in, part, ',')) {
        size_t colon = part.find(':');
        kit_effect_point p;
        if (colon == std::string::npos || !number(part.substr(0, colon), &p.time) || !number(part.substr(colon + 1), &p.value))
            return false;
        // Times may repeat but not fall back, so "0:1,0.5:1,0.5:0" is accepted as a sudden step,
        // while "0.5:1,0:0" is refused.
        if (!out->empty() && p.time < out->back().time) return false;
        out->push_back(p);
    }
    return !out->empty();
}

// Samples are parted by semicolons and their components by commas: "0,0,0;0,1,0" gives two
// vectors. One sample with a wrong number of components fails the whole list.
bool vectors(const std::string& s, std::vector<vector3>* out)
{
    out->clear();
    std::istringstream in(s);
    std::string part;
    while (std::getline(in, part, ';')) {
        float f[3];
        if (!numbers(part, 3, f)) return false;
        out->push_back({f[0], f[1], f[2]});
    }
    return !out->empty();
}

// Works as vectors() does, with four components a sample. The numbers are stored as given, without
// normalising them.
bool quats(const std::string& s, std::vector<quat>* out)
{
    out->clear();
    std::istringstream in(s);
    std::string part;
    while (std::getline(in, part, ';')) {
        float f[4];
        if (!numbers(part, 4, f)) return false;
        out->push_back({f[0], f[1], f[2], f[3]});
    }
    return !out->empty();
}

// A bounds-checked walk of a written file.
struct walker {
    // Held by reference, so the byte vector has to outlive the walker.
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    // Once false it stays false: need() then answers false whatever is left, and i32() gives 0.
    // Callers can thus run a chain of reads and test ok at the end, and loops whose count was read
    // after a failure do not run.
    bool ok = true;
    bool need(size_t n)
    {
        // Compares against the bytes left rather than adding n to the position, so a huge n cannot
        // wrap the sum round.
        if (bytes.size() - at < n || at > bytes.size()) ok = false;
        return ok;
    }
    int32_t i32()
    {
        if (!need(4)) return 0;
        int32_t v;
        // Copied instead of read through a cast pointer because fields sit at any offset; names of
        // odd length leave what follows unaligned.
        std::memcpy(&v, &bytes[at], 4);
        at += 4;
        return v;
    }
    void skip(int64_t n)
    {
        // Counts come from the file, so a negative product is refused here before the cast would
        // turn it into a huge size.
        if (n < 0 || !need(static_cast<size_t>(n))) {
            ok = false;
            return;
        }
        at += static_cast<size_t>(n);
    }
    // Passes over a list made of a count and records of a fixed size: a count of 3 with 12 bytes
    // each moves 4 + 36 bytes. The product is taken in 64 bits, since a large count times the
    // record size would overflow 32.
    void counted(int64_t each)
    {
        const int32_t n = i32();
        if (n < 0) ok = false;
        skip(static_cast<int64_t>(n) * each);
    }
    void cstring()
    {
        while (ok && need(1) && bytes[at] != 0) ++at;
        // Steps over the terminating zero. If the loop stopped at the end of the data instead,
        // this skip fails and marks the walk as bad.
        skip(1);
    }
    // A static LOD body as the kit writes it (no optional material blocks).
    void body()
    {
        // The sizes from here to the end of the method mirror what kit_mesh_put_lod_body writes
        // for a mesh of an effect. A body has no length field to jump by, so one wrong size would
        // misplace every read after it.
        const int32_t textures = i32();
        for (int32_t i = 0; ok && i < textures; ++i) cstring();
        const int32_t materials = i32();
        for (int32_t i = 0; ok && i < materials; ++i) {
            skip(4 + 4 + 1 + 4 + 4);
            // The two bytes are looked at directly below, outside the checked readers, so their
            // presence must be settled first.
            if (!need(2)) return;
            if (bytes[at] != 0 || bytes[at + 1] != 0) ok = false;  // optional blocks the kit never writes
            skip(2);
            skip(4);
            counted(4);
            skip(12);
            if (!need(2)) return;
            // A 16-bit length with the low byte first: bytes 05 01 give 5 + 256 = 261, and the
            // skip then covers 263 bytes, the length field included.
            const int32_t len = bytes[at] | bytes[at + 1] << 8;
            skip(2 + len);
            skip(16);
        }
        const int32_t batches = i32();
        for (int32_t i = 0; ok && i < batches && i >= 0; ++i) {
            counted(24);
            counted(36);
            skip(12);
        }
        skip(40);
    }
};

}  // namespace

// Serialises an effect as a five-word header followed by names, textures, meshes and emitters,
// each section led by its count. The order and field sizes are the contract with
// kit_effect_describe, which has to be changed along with them. A caller that passes a layout also
// gets the offset of each section.
std::vector<uint8_t> kit_effect_bytes(const kit_effect& e, kit_effect_layout* layout)
{
    kit_bytes b;
    kit_put_i32(&b, e.magic);
    kit_put_i32(&b, e.version);
    kit_put_i32(&b, e.sub_version);
    kit_put_f32(&b, e.duration);
    kit_put_f32(&b, e.second_value);
    kit_effect_layout l;
    // Taken before the count is written, so the offset points at the count and not at the first
    // record; the other sections do the same. Here it is 20, after five four-byte fields.
    l.names = b.data.size();
    kit_put_i32(&b, static_cast<int32_t>(e.names.size()));
    for (const std::string& name : e.names) {
        // Each name takes a fixed, zero-filled 24 bytes. kit_effect_compile admits at most 23
        // characters, which leaves at least one zero at the end.
        char field[24] = {};
        std::memcpy(field, name.data(), std::min<size_t>(name.size(), sizeof field));
        kit_put_raw(&b, field, sizeof field);
    }
    l.textures = b.data.size();
    kit_put_i32(&b, static_cast<int32_t>(e.textures.size()));
    for (const kit_effect_texture& t : e.textures) {
        kit_put_i32(&b, t.name_index);
        kit_put_i32(&b, t.blend_flags);
        put_curve(&b, t.intensity);
        put_curve(&b, t.alpha);
    }
    l.meshes = b.data.size();
    kit_put_i32(&b, static_cast<int32_t>(e.meshes.size()));
    for (const kit_effect_mesh& m : e.meshes) {
        kit_put_i32(&b, m.facing);
        kit_put_i32(&b, m.texture);
        put_vectors(&b, m.position);
        put_quats(&b, m.rotation);
        put_vectors(&b, m.scale);
        kit_mesh_put_lod_body(&b, m.body, false);
    }
    l.emitters = b.data.size();
    kit_put_i32(&b, static_cast<int32_t>(e.emitters.size()));
    for (const kit_effect_emitter& m : e.emitters) {
        kit_put_i32(&b, m.shape);
        kit_put_i32(&b, m.flags);
        kit_put_i32(&b, m.texture);
        kit_put_i32(&b, m.capacity);
        for (float v : m.values) kit_put_f32(&b, v);
        kit_put_vector(&b, m.acceleration);
        put_vectors(&b, m.position);
        put_quats(&b, m.rotation);
        put_curve(&b, m.spawn_rate);
        put_curve(&b, m.speed);
    }
    // Equals the total size, as nothing is written after the emitters.
    l.end = b.data.size();
    if (layout != nullptr) *layout = l;
    return b.data;
}

// Builds a flat ring in the XY plane around the origin. Each segment adds an outer and an inner
// vertex, and two triangles join it to the next one, so 16 segments give 32 vertices and 32
// triangles. The radius must not be 0, because the texture coordinates divide by it.
kit_mesh_lod kit_effect_ring_body(const std::string& texture, float radius, float inner, int32_t segments)
{
    kit_mesh_lod lod;
    lod.textures = {texture};
    kit_mesh_batch batch;
    // The compiler already limits segments to 3 to 256; this lower bound serves direct callers, as
    // fewer than three would enclose no area.
    segments = std::max(segments, 3);
    const float pi = 3.14159265358979f;
    for (int32_t i = 0; i < segments; ++i) {
        const float a = 2.0f * pi * static_cast<float>(i) / static_cast<float>(segments);
        const float c = std::cos(a), s = std::sin(a);
        batch.positions.push_back({radius * c, radius * s, 0});
        batch.positions.push_back({inner * c, inner * s, 0});
        batch.normals.push_back({0, 0, -1});
        batch.normals.push_back({0, 0, -1});
    }
    // Maps the texture flat across the ring's bounding square, with V running downwards. For
    // radius 1 and inner 0.6, the outer vertex at angle 0 gets (1, 0.5) and the inner one beside
    // it (0.8, 0.5).
    auto uv = [&](int32_t v, float* u, float* w) {
        const vector3& p = batch.positions[static_cast<size_t>(v)];
        *u = 0.5f + 0.5f * p.x / radius;
        *w = 0.5f - 0.5f * p.y / radius;
    };
    for (int32_t i = 0; i < segments; ++i) {
        // Outer vertices have even numbers and inner ones odd. The modulo closes the ring: with 16
        // segments the last one, i = 15, joins 30 and 31 to 0 and 1 without duplicated vertices.
        const int32_t o0 = 2 * i, i0 = 2 * i + 1, o1 = 2 * ((i + 1) % segments), i1 = o1 + 1;
        for (const std::array<int32_t, 3>& t : {std::array<int32_t, 3>{o0, o1, i1}, std::array<int32_t, 3>{o0, i1, i0}}) {
            kit_mesh_triangle tri;
            for (int c = 0; c < 3; ++c) {
                tri.index[c] = t[static_cast<size_t>(c)];
                uv(tri.index[c], &tri.u[c], &tri.v[c]);
            }
            batch.triangles.push_back(tri);
        }
    }
    lod.batches.push_back(batch);
    // Comes after the batch is stored, since the bounds are fitted to the geometry held in the
    // LOD.
    kit_mesh_fit_bounds(&lod);
    return lod;
}

// Builds a square in the XY plane from two triangles over four shared corners. h is half the side,
// so 1 gives a 2 by 2 quad, and the whole texture covers it once.
kit_mesh_lod kit_effect_quad_body(const std::string& texture, float h)
{
    kit_mesh_lod lod;
    lod.textures = {texture};
    kit_mesh_batch batch;
    batch.positions = {{-h, h, 0}, {h, h, 0}, {h, -h, 0}, {-h, -h, 0}};
    batch.normals.assign(4, {0, 0, -1});
    // Listed in the order of the corners above: (-h, h) takes the texture's origin and (h, -h) its
    // far corner.
    const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
    for (const std::array<int32_t, 3>& t : {std::array<int32_t, 3>{0, 1, 2}, std::array<int32_t, 3>{0, 2, 3}}) {
        kit_mesh_triangle tri;
        for (int c = 0; c < 3; ++c) {
            tri.index[c] = t[static_cast<size_t>(c)];
            tri.u[c] = u[tri.index[c]];
            tri.v[c] = v[tri.index[c]];
        }
        batch.triangles.push_back(tri);
    }
    lod.batches.push_back(batch);
    kit_mesh_fit_bounds(&lod);
    return lod;
}

// Compiles the text one statement a line. Meshes and emitters refer to textures by number, counted
// from 0 in order of appearance, so a texture must stand before its users. It stops at the first
// error with a message naming the line; the output may then be partly filled and should be
// discarded.
bool kit_effect_compile(const std::string& source, kit_effect* out, std::string* error)
{
    *out = kit_effect{};
    std::istringstream lines(source);
    std::string line;
    int n = 0;
    auto fail = [&](const std::string& what) {
        *error = "line " + std::to_string(n) + ": " + what;
        return false;
    };
    while (std::getline(lines, line)) {
        // Counted before blank and comment lines are passed over, so the number in a message
        // matches the source as an editor shows it.
        ++n;
        std::vector<std::string> w = words_of(line);
        if (w.empty()) continue;
        const std::string& k = w[0];
        if (k == "duration") {
            if (w.size() != 2 || !number(w[1], &out->duration) || out->duration <= 0)
                return fail("duration takes seconds above 0");
        } else if (k == "texture") {
            // The limit of 23 leaves room for a terminator in the 24-byte name field of the file.
            if (w.size() < 2 || w[1].size() > 23) return fail("texture NAME (at most 23 characters) [key value]...");
            if (out->textures.size() >= 64) return fail("an effect holds at most 64 textures");
            kit_effect_texture t;
            size_t found = 0;
            while (found < out->names.size() && out->names[found] != w[1]) ++found;
            // Names are shared while texture entries are not: two statements for "spark" with
            // different blends make two textures that both carry the same name index.
            if (found == out->names.size()) out->names.push_back(w[1]);
            t.name_index = static_cast<int32_t>(found);
            for (size_t i = 2; i < w.size(); i += 2) {
                // Keys come in pairs with their values from the third word on. In "texture dot
                // blend add alpha" the last key has no partner at i + 1 = 5 and is reported.
                if (i + 1 >= w.size()) return fail(w[i] + " needs a value");
                const std::string& key = w[i];
                const std::string& value = w[i + 1];
                if (key == "blend") {
                    if (value == "add") t.blend_flags = 2;
                    else if (value == "subtract") t.blend_flags = 4;
                    else if (value == "alpha") t.blend_flags = 0;
                    else return fail("blend is add, subtract or alpha");
                } else if (key == "intensity") {
                    if (!curve(value, &t.intensity)) return fail("intensity is a list of T:V in rising time");
                } else if (key == "alpha") {
                    if (!curve(value, &t.alpha)) return fail("alpha is a list of T:V in rising time");
                } else {
                    return fail("a texture takes blend, intensity and alpha, not " + key);
                }
            }
            out->textures.push_back(t);
        } else if (k == "mesh") {
            if (w.size() < 3 || (w[1] != "ring" && w[1] != "quad")) return fail("mesh ring|quad TEXTURE [key value]...");
            kit_effect_mesh m;
            float texture;
            // Checked against the textures read so far: after two texture statements 0 and 1 pass
            // and 2 fails, even if a third texture follows further down.
            if (!number(w[2], &texture) || texture < 0 || texture >= static_cast<float>(out->textures.size()))
                return fail("a mesh names a texture given before it");
            m.texture = static_cast<int32_t>(texture);
            // Used when the keys are left out. Segments is a float so that number() can fill it;
            // it is cut to an integer when the body is built.
            float radius = 1.0f, inner = 0.6f, segments = 16;
            for (size_t i = 3; i < w.size(); i += 2) {
                if (i + 1 >= w.size()) return fail(w[i] + " needs a value");
                const std::string& key = w[i];
                const std::string& value = w[i + 1];
                float f;
                if (key == "facing") {
                    if (!number(value, &f) || (f != 0 && f != 1 && f != 2)) return fail("facing is 0, 1 or 2");
                    m.facing = static_cast<int32_t>(f);
                } else if (key == "radius") {
                    if (!number(value, &radius) || radius <= 0) return fail("radius is above 0");
                } else if (key == "inner") {
                    if (!number(value, &inner) || inner < 0) return fail("inner is 0 or more");
                } else if (key == "segments") {
                    if (!number(value, &segments) || segments < 3 || segments > 256) return fail("segments is 3 to 256");
                } else if (key == "position") {
                    if (!vectors(value, &m.position)) return fail("position is X,Y,Z;X,Y,Z...");
                } else if (key == "rotation") {
                    if (!quats(value, &m.rotation)) return fail("rotation is X,Y,Z,W;...");
                } else if (key == "scale") {
                    if (!vectors(value, &m.scale)) return fail("scale is X,Y,Z;X,Y,Z...");
                } else {
                    return fail("a mesh takes facing, radius, inner, segments, position, rotation and scale, not " + key);
                }
            }
            // Two steps lead to the name: the mesh's number picks a texture entry, and that
            // entry's name index picks the string.
            const std::string& tex = out->names[static_cast<size_t>(out->textures[static_cast<size_t>(m.texture)].name_index)];
            // The hole is kept smaller than the ring whatever the order of the keys: radius 0.5
            // with the default inner 0.6 gives 0.495. A quad takes radius as half its side and
            // ignores inner and segments.
            m.body = w[1] == "ring" ? kit_effect_ring_body(tex, radius, std::min(inner, radius * 0.99f), static_cast<int32_t>(segments))
                                    : kit_effect_quad_body(tex, radius);
            out->meshes.push_back(m);
        } else if (k == "emitter") {
            if (w.size() < 2) return fail("emitter TEXTURE [key value]...");
            if (out->emitters.size() >= 64) return fail("an effect holds at most 64 emitters");
            kit_effect_emitter e;
            float texture;
            if (!number(w[1], &texture) || texture < 0 || texture >= static_cast<float>(out->textures.size()))
                return fail("an emitter names a texture given before it");
            e.texture = static_cast<int32_t>(texture);
            // Advances by one word, unlike the loops above, because gravity stands alone without a
            // value; the keys with a value take the extra step themselves.
            for (size_t i = 2; i < w.size(); ++i) {
                const std::string& key = w[i];
                if (key == "gravity") {
                    e.flags |= 1;
                    continue;
                }
                if (i + 1 >= w.size()) return fail(key + " needs a value");
                const std::string& value = w[++i];
                float f;
                // Keys that simply store one number, each with its slot in the values array. A new
                // key of this kind needs just another row here.
                struct named {
                    const char* key;
                    int32_t index;
                } singles[] = {{"size", KIT_EMIT_SIZE},     {"streak", KIT_EMIT_STREAK},
                               {"variance", KIT_EMIT_SPEED_VARIANCE}, {"spread", KIT_EMIT_SPREAD},
                               {"life", KIT_EMIT_LIFE},     {"life_variance", KIT_EMIT_LIFE_VARIANCE},
                               {"width", KIT_EMIT_WIDTH},   {"height", KIT_EMIT_HEIGHT},
                               {"cone", KIT_EMIT_CONE}};
                bool done = false;
                for (const named& s : singles)
                    if (key == s.key) {
                        if (!number(value, &f)) return fail(key + " is a number");
                        e.values[s.index] = f;
                        done = true;
                    }
                // A continue within the search loop would affect that loop alone, so the flag
                // carries the match out; without it a matched key would fall through to the
                // unknown key error.
                if (done) continue;
                if (key == "shape") {
                    if (value == "sphere") e.shape = 0;
                    else if (value == "rect") e.shape = 1;
                    else return fail("shape is sphere or rect");
                } else if (key == "capacity") {
                    if (!number(value, &f) || f < 1 || f > 4000) return fail("capacity is 1 to 4000");
                    e.capacity = static_cast<int32_t>(f);
                } else if (key == "spawn") {
                    if (!curve(value, &e.spawn_rate)) return fail("spawn is a list of T:V in rising time");
                } else if (key == "speed") {
                    if (!curve(value, &e.speed)) return fail("speed is a list of T:V in rising time");
                } else if (key == "accel") {
                    float a[3];
                    if (!numbers(value, 3, a)) return fail("accel is X,Y,Z");
                    e.acceleration = {a[0], a[1], a[2]};
                    // Set just when accel is given, so an emitter without the key keeps this bit
                    // clear.
                    e.flags |= 4;
                } else if (key == "fade") {
                    float a[4];
                    if (!numbers(value, 4, a)) return fail("fade is SIZE_IN,SIZE_OUT,ALPHA_IN,ALPHA_OUT");
                    // Relies on the four fade slots lying next to each other, in the order of the
                    // message above, starting at KIT_EMIT_SIZE_FADE_IN.
                    for (int j = 0; j < 4; ++j) e.values[KIT_EMIT_SIZE_FADE_IN + j] = a[j];
                } else if (key == "position") {
                    if (!vectors(value, &e.position)) return fail("position is X,Y,Z;X,Y,Z...");
                } else if (key == "rotation") {
                    if (!quats(value, &e.rotation)) return fail("rotation is X,Y,Z,W;...");
                } else {
                    return fail("unknown emitter key " + key);
                }
            }
            out->emitters.push_back(e);
        } else {
            return fail("unknown statement \"" + k + "\"");
        }
    }
    // Checked once all lines are read, so the message carries no line number.
    if (out->textures.empty()) {
        *error = "an effect needs at least one texture";
        return false;
    }
    return true;
}

// Walks a written effect from start to end and reports its four counts. Reaching the emitters
// means stepping over every record before them, so the walk also checks that the records fit in
// the data. A wrong header gives a message in place of the counts.
bool kit_effect_describe(const std::vector<uint8_t>& bytes, std::string* text)
{
    walker w{bytes};
    const int32_t magic = w.i32(), version = w.i32(), sub = w.i32();
    // Passes the duration and the second value, which complete the 20-byte header.
    w.skip(8);
    if (!w.ok || magic != 0x5A514546 || version != 3 || sub != 1) {
        *text = "not an effect file of version 3.1";
        return false;
    }
    const int32_t names = w.i32();
    w.skip(static_cast<int64_t>(names) * 24);
    const int32_t textures = w.i32();
    for (int32_t i = 0; w.ok && i < textures; ++i) {
        w.skip(8);
        w.counted(8);
        w.counted(8);
    }
    const int32_t meshes = w.i32();
    for (int32_t i = 0; w.ok && i < meshes; ++i) {
        w.skip(8);
        w.counted(12);
        w.counted(16);
        w.counted(12);
        w.body();
    }
    const int32_t emitters = w.ok ? w.i32() : 0;
    for (int32_t i = 0; w.ok && i < emitters; ++i) {
        // Four integers, then the emitter's values as floats, 56 / 4 = 14 of them, then the
        // acceleration vector. A longer values array would need this size changed too.
        w.skip(16 + 56 + 12);
        w.counted(12);
        w.counted(16);
        w.counted(8);
        w.counted(8);
    }
    char out[160];
    // Four counts of at most 11 characters plus the 35 of fixed text make 79, well within the
    // buffer.
    std::snprintf(out, sizeof out, "names %d\ntextures %d\nmeshes %d\nemitters %d\n", names, textures, meshes, emitters);
    *text = out;
    // The counts stay in the text on a failed walk, with 0 for those that could not be read.
    if (!w.ok) *text += "the file ends inside its records\n";
    return w.ok;
}

// Handles "effect SOURCE OUTPUT" and "zqe-info FILE". Returns 0 on success, 1 after a reported
// failure, and -1 if the arguments match neither form, which lets the caller tell a command that
// is not handled here from one that failed.
int kit_effect_command(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "effect") == 0) {
        std::vector<uint8_t> src;
        if (!kit_read_file(argv[2], &src)) {
            std::fprintf(stderr, "zqkit: cannot read %s\n", argv[2]);
            return 1;
        }
        kit_effect e;
        std::string error;
        if (!kit_effect_compile(std::string(src.begin(), src.end()), &e, &error)) {
            std::fprintf(stderr, "zqkit: %s: %s\n", argv[2], error.c_str());
            return 1;
        }
        if (!kit_write_file(argv[3], kit_effect_bytes(e))) {
            std::fprintf(stderr, "zqkit: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "zqe-info") == 0) {
        std::vector<uint8_t> bytes;
        if (!kit_read_file(argv[2], &bytes)) {
            std::fprintf(stderr, "zqkit: cannot read %s\n", argv[2]);
            return 1;
        }
        std::string text;
        const bool ok = kit_effect_describe(bytes, &text);
        std::fputs(text.c_str(), ok ? stdout : stderr);
        return ok ? 0 : 1;
    }
    return -1;
}

// The demo's effects: each demo/effects/*.txt becomes "<stem>.zqe"; a level-scoped effect's
// textures go into "<stem>_vfx.peg" beside it, and every texture also into "effects_vfx.peg",
// the package perm_file_list.txt lists for the kept effects.
namespace {

// Soft shapes drawn in white with alpha: a round dot, a streaked spark, a ring and a puff.
std::vector<uint8_t> effect_texture_pixels(const std::string& name, int side)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(side * side * 4));
    // An FNV-1a hash of the name, which varies the grain of the smoke from one name to another and
    // is the same on every run. Unsigned arithmetic wraps, as the hash needs.
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Samples at the pixel's centre on a scale from -1 to 1: for a side of 32 the first
            // column is at -0.96875 and the last at 0.96875, so shapes come out symmetric.
            const float dx = (static_cast<float>(x) + 0.5f) / static_cast<float>(side) * 2 - 1;
            const float dy = (static_cast<float>(y) + 0.5f) / static_cast<float>(side) * 2 - 1;
            const float r = std::sqrt(dx * dx + dy * dy);
            float a;
            // The first match wins, so "smoke_ring" is drawn as a ring. Alpha peaks at radius 0.75
            // and reaches 0 a sixth to either side, at about 0.58 and 0.92.
            if (name.find("ring") != std::string::npos) a = std::max(0.0f, 1.0f - std::fabs(r - 0.75f) * 6.0f);
            else if (name.find("spark") != std::string::npos) a = std::max(0.0f, 1.0f - std::fabs(dy) * 4.0f) * std::max(0.0f, 1.0f - std::fabs(dx));
            else if (name.find("smoke") != std::string::npos) {
                // Dividing by 4 gives each 4 by 4 block one noise value, 8 by 8 blocks at a side
                // of 32. The remainder scales the puff's alpha by 0.6 to 1.0.
                const uint32_t n = (static_cast<uint32_t>(x / 4) * 73856093u) ^ (static_cast<uint32_t>(y / 4) * 19349663u) ^ h;
                a = std::max(0.0f, 1.0f - r) * (0.6f + 0.4f * static_cast<float>(n % 97) / 96.0f);
            } else a = std::max(0.0f, 1.0f - r);
            uint8_t* p = &rgba[static_cast<size_t>(y * side + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<uint8_t>(std::clamp(a, 0.0f, 1.0f) * 255.0f);
        }
    return rgba;
}

// Draws a 32 by 32 image for each name and adds them to the demo as one package. The pixels depend
// on the name and size alone, so a texture looks the same in every package that holds it. A
// failure is stored in the demo's error with the package name.
bool effect_package(kit_demo* demo, const std::string& package, const std::vector<std::string>& names)
{
    std::vector<kit_peg_image> images;
    for (const std::string& n : names) images.push_back(kit_peg_image_32(n, 32, 32, effect_texture_pixels(n, 32)));
    std::vector<uint8_t> peg;
    std::string error;
    if (!kit_peg(images, &peg, &error)) {
        demo->error = package + ": " + error;
        return false;
    }
    return kit_demo_add_file(demo, "Permanent_data", package, peg);
}

}  // namespace

// Compiles each effect source and adds its .zqe and its own texture package, while gathering the
// names for the shared package written at the end. The first failure ends the step; files added
// before it remain in the demo.
bool kit_demo_step_effects(kit_demo* demo)
{
    // With the error code passed, a missing effects directory gives an empty range instead of an
    // exception, and the step then succeeds without adding anything.
    std::error_code ec;
    std::vector<std::filesystem::path> sources;
    for (const auto& entry : std::filesystem::directory_iterator(demo->source + "/effects", ec))
        if (entry.path().extension() == ".txt") sources.push_back(entry.path());
    // Directory order is unspecified; sorting makes the order of the files and of the images in
    // the shared package repeatable.
    std::sort(sources.begin(), sources.end());
    std::vector<std::string> all;
    for (const std::filesystem::path& path : sources) {
        std::vector<uint8_t> text;
        const std::string relative = "effects/" + path.filename().string();
        if (!kit_demo_read_source(demo, relative, &text)) return false;
        kit_effect e;
        std::string error;
        if (!kit_effect_compile(std::string(text.begin(), text.end()), &e, &error)) {
            demo->error = relative + ": " + error;
            return false;
        }
        const std::string stem = path.stem().string();
        if (!kit_demo_add_file(demo, "Permanent_data", stem + ".zqe", kit_effect_bytes(e)) ||
            !effect_package(demo, stem + "_vfx.peg", e.names))
            return false;
        // Several effects may use one texture, so a name is kept at its first appearance and goes
        // into the shared package once.
        for (const std::string& n : e.names)
            if (std::find(all.begin(), all.end(), n) == all.end()) all.push_back(n);
    }
    return all.empty() || effect_package(demo, "effects_vfx.peg", all);
}
