// Indexed and plain draws from the bound stream and index buffer as GL client arrays. Every index is
// checked against the stream before GL reads it. Pre-transformed (XYZRHW) vertices have no GL
// input, so they are turned into clip space here, keeping Direct3D's pixel-centre rule.
#include "platform/d3d8/d3d8_local.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Adds up the field sizes in vertex order; draw_vertices derives its offsets in the same order, so
// the two must change together. XYZRHW with diffuse and one texture set gives 16 + 4 + 8 = 28
// bytes. A result of 0 means the format cannot be drawn, and both draw calls refuse it.
uint32_t d3d8_fvf_stride(uint32_t fvf)
{
    uint32_t stride;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: stride = 12; break;
    case D3DFVF_XYZRHW: stride = 16; break;
    default: return 0;  // blended positions are not drawn
    }
    if (fvf & D3DFVF_NORMAL)
        stride += 12;
    if (fvf & D3DFVF_PSIZE)
        stride += 4;
    if (fvf & D3DFVF_DIFFUSE)
        stride += 4;
    if (fvf & D3DFVF_SPECULAR)
        stride += 4;
    uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (sets > 8)
        return 0;
    // Only two-float coordinate sets (the size bits above 16 stay 0 in every format we draw).
    if (fvf >> 16)
        return 0;
    return stride + sets * 8;
}

// Turns a primitive count into an index count and a GL mode: 4 triangles take 12 indices as a list
// but 6 as a strip or fan. The outputs may be written even when the result is false, so callers
// must not use them then.
static bool index_count(int32_t type, uint32_t primitives, uint32_t* count, GLenum* mode)
{
    switch (type) {
    case D3DPT_POINTLIST: *count = primitives; *mode = GL_POINTS; break;
    case D3DPT_LINELIST: *count = primitives * 2; *mode = GL_LINES; break;
    case D3DPT_LINESTRIP: *count = primitives + 1; *mode = GL_LINE_STRIP; break;
    case D3DPT_TRIANGLELIST: *count = primitives * 3; *mode = GL_TRIANGLES; break;
    case D3DPT_TRIANGLESTRIP: *count = primitives + 2; *mode = GL_TRIANGLE_STRIP; break;
    case D3DPT_TRIANGLEFAN: *count = primitives + 2; *mode = GL_TRIANGLE_FAN; break;
    default: return false;
    }
    // The cap keeps the largest count at 3 * 0x100000 = 3145728, which fits GLsizei, and it also
    // rejects primitive counts whose product wrapped above.
    return primitives > 0 && primitives <= 0x100000;
}

// Grows a scratch block to hold the needed elements; capacity counts elements, not bytes. On
// failure the old block and capacity stay as they were, so later draws can still use them. Growth
// may move the block, so take pointers into it after this call.
static bool reserve(void** block, uint32_t* capacity, uint32_t needed, uint32_t element)
{
    if (*capacity >= needed)
        return true;
    void* grown = std::realloc(*block, static_cast<size_t>(needed) * element);
    if (!grown)
        return false;
    *block = grown;
    *capacity = needed;
    return true;
}

static d3d_result draw_vertices(d3d8_device* device, GLenum mode, uint32_t count, uint64_t first,
                                uint32_t num_vertices);

d3d_result d3d8_device_draw_indexed_primitive(d3d8_device* device, int32_t type, uint32_t min_index,
                                              uint32_t num_vertices, uint32_t start_index, uint32_t primitive_count)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    d3d8_record("DrawIndexedPrimitive", static_cast<uint32_t>(type), primitive_count);
    const d3d8_stream& stream = device->streams[0];
    d3d8_index_buffer* ib = device->indices;
    uint32_t fvf = device->vertex_shader;
    uint32_t fvf_stride = d3d8_fvf_stride(fvf);
    uint32_t count;
    GLenum mode;
    if (!device->in_scene || !stream.buffer || !ib || fvf_stride == 0 || stream.stride < fvf_stride ||
        !index_count(type, primitive_count, &count, &mode) || num_vertices == 0)
        return D3DERR_INVALIDCALL;
    // The state and format checks come first, so a malformed call still fails on a lost device;
    // the range checks below are skipped.
    if (device->coop != D3D8_COOP_OK)
        return D3D_OK;  // a lost device drops its draws

    uint32_t index_size = ib->format == D3DFMT_INDEX32 ? 4 : 2;
    // The sum is 64-bit so that a large start_index cannot wrap past the test. A 12-byte buffer of
    // 16-bit indices holds 6: start 3 with count 3 passes, start 4 fails.
    if (static_cast<uint64_t>(start_index) + count > ib->length / index_size)
        return D3DERR_INVALIDCALL;
    uint64_t first = static_cast<uint64_t>(device->base_vertex_index) + min_index;
    // The stride is at least 12 here, having passed the test against fvf_stride, so the division
    // is defined.
    uint64_t stream_vertices = stream.buffer->length / stream.stride;
    if (first + num_vertices > stream_vertices)
        return D3DERR_INVALIDCALL;

    // Indices rebased to the first used vertex; each must lie in the declared range.
    if (!reserve(reinterpret_cast<void**>(&device->scratch_indices), &device->scratch_index_capacity, count, 4))
        return D3D_E_OUTOFMEMORY;
    const uint8_t* index_data = ib->data + static_cast<size_t>(start_index) * index_size;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t index;
        if (index_size == 2) {
            uint16_t v;
            std::memcpy(&v, index_data + i * 2, 2);
            index = v;
        } else {
            std::memcpy(&index, index_data + i * 4, 4);
        }
        // The lower bound is tested first so that the subtraction cannot wrap. With min_index 10
        // and num_vertices 20, indices 10 to 29 pass and become 0 to 19, matching a first vertex
        // that already includes min_index.
        if (index < min_index || index - min_index >= num_vertices)
            return D3DERR_INVALIDCALL;
        device->scratch_indices[i] = index - min_index;
    }

    return draw_vertices(device, mode, count, first, num_vertices);
}

d3d_result d3d8_device_draw_primitive(d3d8_device* device, int32_t type, uint32_t start_vertex,
                                      uint32_t primitive_count)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    d3d8_record("DrawPrimitive", static_cast<uint32_t>(type), primitive_count);
    const d3d8_stream& stream = device->streams[0];
    uint32_t fvf_stride = d3d8_fvf_stride(device->vertex_shader);
    uint32_t count;
    GLenum mode;
    if (!device->in_scene || !stream.buffer || fvf_stride == 0 || stream.stride < fvf_stride ||
        !index_count(type, primitive_count, &count, &mode))
        return D3DERR_INVALIDCALL;
    if (device->coop != D3D8_COOP_OK)
        return D3D_OK;
    if (static_cast<uint64_t>(start_vertex) + count > stream.buffer->length / stream.stride)
        return D3DERR_INVALIDCALL;
    if (!reserve(reinterpret_cast<void**>(&device->scratch_indices), &device->scratch_index_capacity, count, 4))
        return D3D_E_OUTOFMEMORY;
    // A plain draw shares the indexed path through indices 0 to count - 1; start_vertex moves the
    // base instead.
    for (uint32_t i = 0; i < count; ++i)
        device->scratch_indices[i] = i;
    return draw_vertices(device, mode, count, start_vertex, count);
}

// The stream's vertices first .. first + num_vertices - 1 through the rebased scratch indices.
static d3d_result draw_vertices(d3d8_device* device, GLenum mode, uint32_t count, uint64_t first,
                                uint32_t num_vertices)
{
    const d3d8_stream& stream = device->streams[0];
    uint32_t fvf = device->vertex_shader;
    const uint8_t* base = stream.buffer->data + first * stream.stride;
    GLsizei stride = static_cast<GLsizei>(stream.stride);
    bool pretransformed = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    d3d8_apply_draw_states(device, pretransformed);

    if (pretransformed) {
        if (!reserve(reinterpret_cast<void**>(&device->scratch_positions), &device->scratch_position_capacity,
                     num_vertices * 4, 4))
            return D3D_E_OUTOFMEMORY;
        // On a 640-wide target sx is 0.003125, so x = 319.5 gives 320 * sx - 1 = 0, the centre,
        // and x = 639.5 gives 1. Depth 0 to 1 becomes -1 to 1. Each is multiplied by w because GL
        // divides by it again; w also drives perspective-correct interpolation.
        float sx = 2.0f / static_cast<float>(d3d8_target_width(device));
        float sy = 2.0f / static_cast<float>(d3d8_target_height(device));
        float* out = device->scratch_positions;
        for (uint32_t v = 0; v < num_vertices; ++v) {
            float p[4];
            std::memcpy(p, base + static_cast<size_t>(v) * stream.stride, sizeof p);
            // The fourth component is 1/w, so 0.25 gives w = 4. Zero, infinite and NaN values fall
            // back to 1, which leaves the position unscaled.
            float w = (p[3] != 0.0f && std::isfinite(p[3])) ? 1.0f / p[3] : 1.0f;
            // Direct3D's pixel centres lie on integers, GL's on halves: hence the + 0.5.
            out[v * 4 + 0] = ((p[0] + 0.5f) * sx - 1.0f) * w;
            out[v * 4 + 1] = ((p[1] + 0.5f) * sy - 1.0f) * w;
            out[v * 4 + 2] = (2.0f * p[2] - 1.0f) * w;
            out[v * 4 + 3] = w;
        }
        glVertexPointer(4, GL_FLOAT, 0, device->scratch_positions);
    } else {
        glVertexPointer(3, GL_FLOAT, stride, base);
    }
    glEnableClientState(GL_VERTEX_ARRAY);

    d3d8_vertex_layout layout{pretransformed, -1, -1, -1, {-1, -1}};
    // XYZ with normal, diffuse and one texture set puts the normal at 12, diffuse at 24 and set 0
    // at 28. A point size moves the later fields but is not bound itself. Fields the vertex lacks
    // keep -1 in the layout.
    int32_t offset = pretransformed ? 16 : 12;
    if (fvf & D3DFVF_NORMAL) {
        layout.normal = offset;
        offset += 12;
    }
    if (fvf & D3DFVF_PSIZE)
        offset += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        layout.diffuse = offset;
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        layout.specular = offset;
        offset += 4;
    }
    uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    int units = device->root->texture_units < D3D_MAX_TEXTURE_STAGES ? device->root->texture_units
                                                                     : D3D_MAX_TEXTURE_STAGES;
    for (int unit = 0; unit < 2 && unit < units; ++unit) {
        // The low 16 bits choose the coordinate set; Direct3D keeps generation flags above them.
        // Two units may read the same set.
        uint32_t set = device->stage_states[unit][D3DTSS_TEXCOORDINDEX] & 0xFFFF;
        if (set < sets)
            layout.uv[unit] = offset + static_cast<int32_t>(set) * 8;
    }

    if (layout.normal >= 0) {
        glNormalPointer(GL_FLOAT, stride, base + layout.normal);
        glEnableClientState(GL_NORMAL_ARRAY);
    } else {
        // Client state outlasts a draw, so an array left enabled would still be read through an
        // earlier draw's pointer.
        glDisableClientState(GL_NORMAL_ARRAY);
    }
    // Direct3D colours are B, G, R, A in memory.
    if (layout.diffuse >= 0) {
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, base + layout.diffuse);
        glEnableClientState(GL_COLOR_ARRAY);
    } else {
        glDisableClientState(GL_COLOR_ARRAY);
        // Vertices without a diffuse colour are drawn white. This is set on each such draw because
        // GL leaves the current colour undefined after drawing from a colour array.
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    if (layout.specular >= 0 && device->render_states[D3DRS_SPECULARENABLE]) {
        glSecondaryColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, base + layout.specular);
        glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
    } else {
        glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
    }
    for (int unit = 0; unit < units; ++unit) {
        glClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        uint32_t set = device->stage_states[unit][D3DTSS_TEXCOORDINDEX] & 0xFFFF;
        if (set < sets) {
            glTexCoordPointer(2, GL_FLOAT, stride, base + offset + set * 8);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
    glClientActiveTexture(GL_TEXTURE0);

    if (d3d8_capturing_frame())
        d3d8_capture_draw(device, mode, count, base, layout);
    // The scratch indices are 32-bit whatever the index buffer's format. GL reads client arrays
    // before the call returns, so the next draw may reuse the scratch blocks.
    glDrawElements(mode, static_cast<GLsizei>(count), GL_UNSIGNED_INT, device->scratch_indices);
    glDisableClientState(GL_VERTEX_ARRAY);
    return D3D_OK;
}
