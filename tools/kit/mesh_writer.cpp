// Binary mesh and animation writers and the skeleton.tbl text.
#include "tools/kit/mesh_writer.h"

#include "tools/kit/byte_writer.h"
#include "tools/kit/table_writer.h"

#include <cmath>
#include <cstdio>

namespace {

// The material block: every field the reader skips is written as zero or empty.
void put_material(kit_bytes* b, const kit_mesh_material& m)
{
    // Only translucent and reflection come from the material. The fixed fields take 39 bytes
    // before the reflection string and 16 after it, so adding, dropping or resizing one shifts
    // everything that follows.
    kit_put_i32(b, 0);
    kit_put_i32(b, 0);
    kit_put_u8(b, m.translucent ? 1 : 0);
    for (int i = 0; i < 4; ++i)
        kit_put_u8(b, 0);
    kit_put_i32(b, 0);
    kit_put_u8(b, 0);   // no first optional block
    kit_put_u8(b, 0);   // no second optional block
    kit_put_i32(b, 0);
    kit_put_i32(b, 0);  // empty float list
    for (int i = 0; i < 3; ++i)
        kit_put_f32(b, 0.0f);
    kit_put_string16(b, m.reflection);
    kit_put_i32(b, 0);
    kit_put_i32(b, 0);
    kit_put_f32(b, 0.0f);
    kit_put_i32(b, 0);
}

// Both layouts share the textures, materials, batches and bounds. A static body keeps positions
// and normals inside each batch, while a skinned body puts one shared vertex list after the
// bounds.
void put_lod_body(kit_bytes* b, const kit_mesh_lod& lod, bool skinned)
{
    kit_put_i32(b, static_cast<int32_t>(lod.textures.size()));
    for (const std::string& t : lod.textures)
        kit_put_cstring(b, t);
    kit_put_i32(b, static_cast<int32_t>(lod.materials.size()));
    for (const kit_mesh_material& m : lod.materials)
        put_material(b, m);
    kit_put_i32(b, static_cast<int32_t>(lod.batches.size()));
    for (const kit_mesh_batch& batch : lod.batches) {
        if (!skinned) {
            kit_put_i32(b, static_cast<int32_t>(batch.positions.size()));
            for (size_t v = 0; v < batch.positions.size(); ++v) {
                kit_put_vector(b, batch.positions[v]);
                // A position without a matching normal gets straight up (0, 1, 0), so the position
                // count alone fixes the size of the vertex block.
                kit_put_vector(b, v < batch.normals.size() ? batch.normals[v] : vector3{0, 1, 0});
            }
        }
        kit_put_i32(b, static_cast<int32_t>(batch.triangles.size()));
        // Each corner carries its own u and v beside the index, so triangles can share a vertex
        // and still differ in texture coordinates there.
        for (const kit_mesh_triangle& t : batch.triangles)
            for (int c = 0; c < 3; ++c) {
                kit_put_i32(b, t.index[c]);
                kit_put_f32(b, t.u[c]);
                kit_put_f32(b, t.v[c]);
            }
        kit_put_i32(b, batch.texture);
        kit_put_i32(b, batch.material);
        kit_put_f32(b, batch.reflection);
        if (skinned)
            for (int i = 0; i < 4; ++i)
                kit_put_u8(b, 0);
    }
    kit_put_vector(b, lod.sphere_centre);
    kit_put_f32(b, lod.sphere_radius);
    kit_put_vector(b, lod.bbox_min);
    kit_put_vector(b, lod.bbox_max);
    if (skinned) {
        kit_put_i32(b, static_cast<int32_t>(lod.vertices.size()));
        // The flag precedes the vertices because it decides their size: 56 bytes each when it is 0
        // or less, 58 with the 16-bit morph value.
        kit_put_i32(b, lod.morph_flag);
        for (const kit_mesh_vertex& v : lod.vertices) {
            kit_put_vector(b, v.position);
            kit_put_vector(b, v.normal);
            if (lod.morph_flag > 0)
                kit_put_u16(b, v.morph);
            // All four bone slots are written even when fewer are used; by default the spare ones
            // hold bone 0 with weight 0.
            for (int i = 0; i < 4; ++i) {
                kit_put_i32(b, v.bone[i]);
                kit_put_f32(b, v.weight[i]);
            }
        }
    }
}

} // namespace

// Appends to the caller's buffer and writes neither the LOD names nor the header value, which
// kit_mesh_bytes puts out separately.
void kit_mesh_put_lod_body(kit_bytes* b, const kit_mesh_lod& lod, bool skinned) { put_lod_body(b, lod, skinned); }

// Covers batch positions and shared vertices alike, so it serves static and character LODs. Points
// (3, 4, 0) and (1, 0, 0) give radius 5 and a box from (1, 0, 0) to (3, 4, 0). With no points, the
// radius and box are all zero.
void kit_mesh_fit_bounds(kit_mesh_lod* lod)
{
    bool any = false;
    vector3 lo{}, hi{};
    float reach = 0.0f;
    auto add = [&](const vector3& p) {
        // The first point seeds both corners. Starting from the zero vectors instead would stretch
        // the box to the origin even when no vertex lies near it.
        if (!any) {
            lo = hi = p;
            any = true;
        }
        lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
        reach = std::fmax(reach, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
    };
    for (const kit_mesh_batch& b : lod->batches)
        for (const vector3& p : b.positions)
            add(p);
    for (const kit_mesh_vertex& v : lod->vertices)
        add(v.position);
    lod->sphere_centre = {0.0f, 0.0f, 0.0f};
    lod->sphere_radius = reach;
    lod->bbox_min = lo;
    lod->bbox_max = hi;
}

// Writes spheres, tags, bones, the submesh table, all LOD headers and then all LOD bodies. Bounds
// are copied as stored, so kit_mesh_fit_bounds has to run on each LOD beforehand unless they were
// set by hand.
std::vector<uint8_t> kit_mesh_bytes(const kit_mesh& mesh)
{
    kit_bytes b;
    kit_put_i32(&b, mesh.magic);
    kit_put_i32(&b, mesh.version);
    kit_put_u8(&b, mesh.character ? 1 : 0);
    kit_put_i32(&b, static_cast<int32_t>(mesh.spheres.size()));
    for (const kit_mesh_sphere& s : mesh.spheres) {
        kit_put_cstring(&b, s.name);
        kit_put_i32(&b, s.bone);
        kit_put_vector(&b, s.centre);
        kit_put_f32(&b, s.radius);
    }
    kit_put_i32(&b, static_cast<int32_t>(mesh.tags.size()));
    for (const kit_mesh_tag& t : mesh.tags) {
        kit_put_cstring(&b, t.name);
        kit_put_i32(&b, t.bone);
        kit_put_vector(&b, t.position);
        kit_put_quat(&b, t.orientation);
    }
    // A static mesh stores no bones and a bone count of 0.
    kit_put_i32(&b, mesh.character ? static_cast<int32_t>(mesh.bones.size()) : 0);
    if (mesh.character)
        for (const kit_mesh_bone& bone : mesh.bones) {
            kit_put_cstring(&b, bone.name);
            kit_put_i32(&b, bone.parent);
            kit_put_transform(&b, bone.rest);
        }
    int32_t per = mesh.lods_per_submesh;
    // The LOD list is flat, so the submesh count comes from division: 6 LODs at 3 per submesh make
    // 2. A per of 0 or less gives 0 submeshes and avoids dividing by zero.
    int32_t submeshes = per > 0 ? static_cast<int32_t>(mesh.lods.size()) / per : 0;
    kit_put_i32(&b, submeshes);
    kit_put_i32(&b, per);
    for (int32_t s = 0; s < submeshes; ++s) {
        int32_t n = mesh.submesh_lod_count >= 0 ? mesh.submesh_lod_count : per;
        kit_put_i32(&b, n);
        for (int32_t l = 0; l < n; ++l) {
            const std::vector<float>* d =
                s < static_cast<int32_t>(mesh.switch_distances.size()) ? &mesh.switch_distances[s] : nullptr;
            // A missing distance falls back to 1e9 times (l + 1), which keeps rising with the LOD
            // number. With distances 0 and 10 but n = 3, the values are 0, 10 and 3e9.
            kit_put_f32(&b, d && l < static_cast<int32_t>(d->size()) ? (*d)[l] : 1.0e9f * static_cast<float>(l + 1));
        }
    }
    for (const kit_mesh_lod& lod : mesh.lods) {
        kit_put_cstring(&b, lod.name);
        kit_put_cstring(&b, lod.second_name);
        kit_put_i32(&b, lod.header_value);
        kit_put_i32(&b, static_cast<int32_t>(lod.materials.size()));
    }
    // A character mesh without bones still has its character byte set but gets static bodies, so
    // its geometry must then be in the batches rather than in the shared vertices.
    bool skinned = mesh.character && !mesh.bones.empty();
    for (const kit_mesh_lod& lod : mesh.lods)
        put_lod_body(&b, lod, skinned);
    return b.data;
}

// The quaternion holds the sine and cosine of half the angle. A quarter turn about y gives (0,
// 0.7071, 0, 0.7071).
quat kit_axis_turn(int32_t axis, float radians)
{
    float s = std::sin(radians * 0.5f), c = std::cos(radians * 0.5f);
    return {axis == 0 ? s : 0.0f, axis == 1 ? s : 0.0f, axis == 2 ? s : 0.0f, c};
}

// Offsets precede the data they point to, so a first pass computes every position from the key
// counts and a second writes the bytes. Any change to a record's layout must be made in both.
std::vector<uint8_t> kit_anim_bytes(const kit_anim& a)
{
    int32_t bones = static_cast<int32_t>(a.tracks.size());
    int32_t m = static_cast<int32_t>(a.morph_indices.size());
    int32_t k = static_cast<int32_t>(a.morph_ticks.size());
    // The fixed header takes 80 bytes, followed by one 4-byte offset per track. Two tracks
    // therefore start at 88.
    int32_t tracks_at = 80 + 4 * bones;
    std::vector<int32_t> offsets;
    int32_t at = tracks_at;
    for (const kit_anim_track& t : a.tracks) {
        offsets.push_back(at);
        // A track has 8 bytes of weight and counts, 12 per rotation key and 16 per translation
        // key. With 2 rotations and 1 translation it takes 48 bytes, so a track at 88 puts the
        // next at 136.
        at += 8 + 12 * static_cast<int32_t>(t.rotations.size()) + 16 * static_cast<int32_t>(t.translations.size());
    }
    // Without morph indices both offsets are 0 and the morph section is left out.
    int32_t index_at = m > 0 ? at : 0;
    int32_t morph_at = m > 0 ? at + 2 * m : 0;

    kit_bytes b;
    for (int i = 0; i < 16; ++i)
        kit_put_u8(&b, 0);
    kit_put_i32(&b, a.start_tick);
    kit_put_i32(&b, a.end_tick);
    kit_put_i32(&b, bones);
    kit_put_i32(&b, m);
    kit_put_i32(&b, k);
    kit_put_i32(&b, a.ramp_in);
    kit_put_i32(&b, a.ramp_out);
    kit_put_quat(&b, a.total_rotation);
    kit_put_vector(&b, a.total_translation);
    kit_put_i32(&b, index_at);
    kit_put_i32(&b, morph_at);
    for (int32_t o : offsets)
        kit_put_i32(&b, o);
    // Quaternion components become 16-bit integers, with 1.0 stored as 16383. Clamping comes
    // before the cast because a float outside the int16 range cannot be converted reliably; 2.1
    // ends up as 32767.
    auto q16 = [](float v) {
        float s = std::round(v * 16383.0f);
        return static_cast<int16_t>(s > 32767.0f ? 32767.0f : (s < -32768.0f ? -32768.0f : s));
    };
    for (const kit_anim_track& t : a.tracks) {
        kit_put_f32(&b, t.weight);
        // Key counts are stored in 16 signed bits, so a track can hold at most 32767 keys of each
        // kind.
        kit_put_i16(&b, static_cast<int16_t>(t.rotations.size()));
        kit_put_i16(&b, static_cast<int16_t>(t.translations.size()));
        for (const auto& [tick, q] : t.rotations) {
            kit_put_i32(&b, tick);
            kit_put_i16(&b, q16(q.x));
            kit_put_i16(&b, q16(q.y));
            kit_put_i16(&b, q16(q.z));
            kit_put_i16(&b, q16(q.w));
        }
        for (const auto& [tick, v] : t.translations) {
            kit_put_i32(&b, tick);
            kit_put_vector(&b, v);
        }
    }
    if (m > 0) {
        for (uint16_t i : a.morph_indices)
            kit_put_u16(&b, i);
        for (int32_t tick : a.morph_ticks)
            kit_put_i32(&b, tick);
        kit_put_vector(&b, a.morph_min);
        kit_put_vector(&b, a.morph_max);
        // The frame block always has k * 3 * m bytes: 2 indices and 3 ticks make 18. Short or
        // absent frames are padded with 0 and surplus bytes are dropped.
        for (int32_t key = 0; key < k; ++key)
            for (int32_t j = 0; j < 3 * m; ++j)
                kit_put_u8(&b, key < static_cast<int32_t>(a.morph_frames.size()) &&
                                        j < static_cast<int32_t>(a.morph_frames[key].size())
                                    ? a.morph_frames[key][j]
                                    : 0);
    }
    return b.data;
}

// Nesting is expressed by line order alone: triggers follow their state, and states and actions
// follow their group.
std::string kit_skeleton_table_text(const std::vector<kit_skeleton>& skeletons)
{
    std::string text;
    char number[32];
    for (const kit_skeleton& s : skeletons) {
        text += "$Name: " + kit_tbl_quote(s.name) + "\n";
        for (size_t g = 0; g < s.groups.size(); ++g) {
            const kit_skeleton_group& group = s.groups[g];
            // The first group gets no $Group line, so its entries stand directly under $Name and
            // its name is ignored.
            if (g > 0)
                text += "$Group: " + kit_tbl_quote(group.name) + "\n";
            for (const kit_skeleton_state& st : group.states) {
                text += "+State: " + kit_tbl_quote(st.name) + " " + kit_tbl_quote(st.file) + "\n";
                for (const kit_skeleton_trigger& t : st.triggers) {
                    std::snprintf(number, sizeof number, "%d", t.frame);
                    text += "+Trigger: " + kit_tbl_quote(t.name) + " " + number + "\n";
                }
            }
            for (const kit_skeleton_action& ac : group.actions) {
                // %g drops trailing zeros and keeps six significant digits, so 1.0 is written as 1
                // and 0.5 as 0.5.
                std::snprintf(number, sizeof number, "%g", static_cast<double>(ac.duration));
                text += "+Action: " + kit_tbl_quote(ac.name) + " " + kit_tbl_quote(ac.file) + " " + number + " " +
                        kit_tbl_quote(ac.sound) + "\n";
            }
        }
    }
    return kit_crlf(text);
}
