// A frame's triangles as the driver was asked to draw them, kept for the draw-count benchmark:
// each draw's vertices in clip space with their colour and first two texture sets, grouped by
// everything the draw's states and textures ask of GL. The replay draws every group in one call,
// in the order of its first use: the fewest draws in which the driver can be given the same
// triangles.
#include "platform/d3d8/d3d8_local.h"
#include "platform/d3d8/d3d8_test.h"

#include <cstring>
#include <vector>

namespace {

// replay_vertices takes its array pointers and stride from this layout, so the field types here
// must keep matching the GL formats given there.
struct capture_vertex {
    float position[4];
    uint32_t color;   // B, G, R, A in memory, as Direct3D keeps it
    float uv[2][2];
};

// The fields before the vertices are the key that same_state compares and that replay_vertices
// puts back on the device. Textures are told apart by pointer, not by content.
struct capture_group {
    bool pretransformed;
    d3d_viewport viewport;
    uint32_t render_states[D3D_RENDER_STATE_COUNT];
    uint32_t stage_states[D3D_MAX_TEXTURE_STAGES][D3D_TEXTURE_STAGE_STATE_COUNT];
    d3d8_texture* textures[D3D_MAX_TEXTURE_STAGES];
    std::vector<capture_vertex> vertices;
};

// One captured draw: its group and its vertices there.
struct capture_draw {
    // An index rather than a pointer, because Groups may move its elements as it grows. The range
    // below counts vertices, three per triangle.
    int32_t group;
    size_t first, count;
};

bool Capturing;
std::vector<capture_group> Groups;
std::vector<capture_draw> Draws;
d3d8_frame_capture_stats Stats;

// Compares raw bytes, so a difference in any state, even one that does not affect the picture,
// makes a separate group.
bool same_state(const capture_group& g, const d3d8_device* device, bool pretransformed)
{
    return g.pretransformed == pretransformed && std::memcmp(&g.viewport, &device->viewport, sizeof g.viewport) == 0 &&
           std::memcmp(g.render_states, device->render_states, sizeof g.render_states) == 0 &&
           std::memcmp(g.stage_states, device->stage_states, sizeof g.stage_states) == 0 &&
           std::memcmp(g.textures, device->textures, sizeof g.textures) == 0;
}

// Searches from the front and appends a group when none matches, which keeps Groups in order of
// first use. The returned reference holds until the next append.
capture_group& group_for(const d3d8_device* device, bool pretransformed)
{
    for (capture_group& g : Groups)
        if (same_state(g, device, pretransformed))
            return g;
    Groups.emplace_back();
    capture_group& g = Groups.back();
    g.pretransformed = pretransformed;
    g.viewport = device->viewport;
    std::memcpy(g.render_states, device->render_states, sizeof g.render_states);
    std::memcpy(g.stage_states, device->stage_states, sizeof g.stage_states);
    std::memcpy(g.textures, device->textures, sizeof g.textures);
    return g;
}

// Column-major GL matrix times a column vector.
void transform(const float m[16], const float in[4], float out[4])
{
    // Elements 12 to 14 are the translation, added in full when in[3] is 1. The two arrays must
    // not overlap, as in is read again for each row.
    for (int r = 0; r < 4; ++r)
        out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r] * in[3];
}

}  // namespace

// Starting clears the previous capture; stopping keeps it, so that it can still be counted and
// replayed.
void d3d8_test_capture_frame(bool on)
{
    Capturing = on;
    if (on) {
        Groups.clear();
        Draws.clear();
        Stats = {};
    }
}

bool d3d8_capturing_frame() { return Capturing; }

d3d8_frame_capture_stats d3d8_test_captured_frame()
{
    d3d8_frame_capture_stats stats = Stats;
    stats.groups = static_cast<int32_t>(Groups.size());
    return stats;
}

void d3d8_capture_draw(const d3d8_device* device, GLenum mode, uint32_t count, const uint8_t* base,
                       const d3d8_vertex_layout& layout)
{
    // Points and lines count as draws but add no group, range or triangles, so the replay leaves
    // them out.
    ++Stats.draws;
    if (mode != GL_TRIANGLES && mode != GL_TRIANGLE_STRIP && mode != GL_TRIANGLE_FAN)
        return;
    float modelview[16], projection[16];
    // draw_vertices has applied the draw's states by now, so these are the matrices GL would use
    // for it.
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    capture_group& g = group_for(device, layout.pretransformed);
    const uint32_t stride = device->streams[0].stride;
    auto vertex = [&](uint32_t index) {
        const uint8_t* v = base + static_cast<size_t>(index) * stride;
        capture_vertex out{};
        if (layout.pretransformed) {
            std::memcpy(out.position, device->scratch_positions + static_cast<size_t>(index) * 4, sizeof out.position);
        } else {
            float p[4] = {0, 0, 0, 1}, eye[4];
            std::memcpy(p, v, 12);
            transform(modelview, p, eye);
            transform(projection, eye, out.position);
        }
        // Matches the white that draw_vertices sets when there is no diffuse field.
        out.color = 0xFFFFFFFFu;
        if (layout.diffuse >= 0)
            std::memcpy(&out.color, v + layout.diffuse, 4);
        for (int unit = 0; unit < 2; ++unit)
            if (layout.uv[unit] >= 0)
                std::memcpy(out.uv[unit], v + layout.uv[unit], 8);
        // Vertices are stored per triangle corner, so a quad of 4 vertices and 6 indices takes 6
        // entries and the replay needs no indices.
        g.vertices.push_back(out);
    };
    // Notes where the range starts before any vertex is added; its count is filled in at the end.
    Draws.push_back({static_cast<int32_t>(&g - Groups.data()), g.vertices.size(), 0});
    const uint32_t* index = device->scratch_indices;
    // Six indices give 2 triangles as a list and 4 as a strip or fan. Fewer than 3 give none,
    // where the subtraction would wrap.
    uint32_t triangles = mode == GL_TRIANGLES ? count / 3 : count >= 3 ? count - 2 : 0;
    // Strips come out as (0,1,2), (1,3,2), (2,3,4) and fans as (0,1,2), (0,2,3). Written as
    // separate triangles, they can share a group with lists.
    for (uint32_t t = 0; t < triangles; ++t) {
        uint32_t a, b, c;
        if (mode == GL_TRIANGLES) {
            a = index[t * 3], b = index[t * 3 + 1], c = index[t * 3 + 2];
        } else if (mode == GL_TRIANGLE_FAN) {
            a = index[0], b = index[t + 1], c = index[t + 2];
        } else {
            // Every other strip triangle turns back to keep the winding.
            a = index[t], b = index[t % 2 ? t + 2 : t + 1], c = index[t % 2 ? t + 1 : t + 2];
        }
        vertex(a);
        vertex(b);
        vertex(c);
    }
    Stats.triangles += static_cast<int32_t>(triangles);
    Draws.back().count = g.vertices.size() - Draws.back().first;
}

namespace {

// Overwrites the device's states with the group's and does not restore them;
// d3d8_test_replay_frame does that after its last call.
void replay_vertices(d3d8_device* device, const capture_group& g, size_t first, size_t count)
{
    if (count == 0)
        return;
    device->viewport = g.viewport;
    std::memcpy(device->render_states, g.render_states, sizeof g.render_states);
    std::memcpy(device->stage_states, g.stage_states, sizeof g.stage_states);
    std::memcpy(device->textures, g.textures, sizeof g.textures);
    d3d8_apply_draw_states(device, g.pretransformed);
    // The captured positions are already in clip space, so both matrices must be identity. This
    // comes after d3d8_apply_draw_states so that no matrix loaded there transforms them again.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    const GLsizei stride = sizeof(capture_vertex);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(g.vertices.data() + first);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(4, GL_FLOAT, stride, base + offsetof(capture_vertex, position));
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, base + offsetof(capture_vertex, color));
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
    int units = device->root->texture_units < D3D_MAX_TEXTURE_STAGES ? device->root->texture_units
                                                                     : D3D_MAX_TEXTURE_STAGES;
    for (int unit = 0; unit < units; ++unit) {
        glClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        // Each slot was filled from the set its unit selected at capture, so unit and slot numbers
        // match; a missing set reads as zeros.
        if (unit < 2) {
            glTexCoordPointer(2, GL_FLOAT, stride, base + offsetof(capture_vertex, uv) + unit * 8);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
    glClientActiveTexture(GL_TEXTURE0);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count));
    glDisableClientState(GL_VERTEX_ARRAY);
}

}  // namespace

// Draws captured with states A, B, A replay as three calls ungrouped but two when grouped, with
// both A ranges drawn before B. Grouping can thus change which triangles end up on top.
void d3d8_test_replay_frame(d3d8_device* device, bool grouped)
{
    if (!device || !device->in_scene || device->coop != D3D8_COOP_OK)
        return;
    // The device's own states come back after the replay, so the next frame starts as it would.
    static capture_group saved;
    saved.viewport = device->viewport;
    std::memcpy(saved.render_states, device->render_states, sizeof saved.render_states);
    std::memcpy(saved.stage_states, device->stage_states, sizeof saved.stage_states);
    std::memcpy(saved.textures, device->textures, sizeof saved.textures);

    if (grouped) {
        for (const capture_group& g : Groups)
            replay_vertices(device, g, 0, g.vertices.size());
    } else {
        for (const capture_draw& d : Draws)
            replay_vertices(device, Groups[static_cast<size_t>(d.group)], d.first, d.count);
    }

    // This restores the device's fields, not GL's state; the next draw passes them on through
    // d3d8_apply_draw_states.
    device->viewport = saved.viewport;
    std::memcpy(device->render_states, saved.render_states, sizeof saved.render_states);
    std::memcpy(device->stage_states, saved.stage_states, sizeof saved.stage_states);
    std::memcpy(device->textures, saved.textures, sizeof saved.textures);
}
