// The state cache: each setter compares with what it last sent and calls the device only on a
// change. Transforms compare all 16 words bit for bit, so -0 and 0 differ. Everything is
// forgotten at a device restore, when the device returns its own states to their defaults.
#include "graphics/gr_d3d_state_cache.h"

#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_d3d_texture.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_mode.h"

#include <climits>
#include <cstring>

// Remembers the last value sent for each device setting so that repeated calls cost no device
// work. A setter first refuses without a device, then returns 0 if the value is unchanged, and
// otherwise records it and passes it on. Buffers are remembered by handle and not by object, so a
// buffer made again under its old handle looks unchanged until the cache is invalidated. Code that
// changes one of these settings on the device directly must have it forgotten here too.
struct state_cache {
    // These are 64 bits wide so that -1 differs from every unsigned 32-bit argument, 0xFFFFFFFF
    // included.
    int64_t stream = -1, stream_buffer = -1, stream_stride = -1;
    int64_t index_buffer = -1, base_vertex = -1;
    int64_t fvf = -1;
    int64_t cull_mode = INT_MAX;
    int64_t lighting = -1;
    // Static storage starts zeroed, so no transform counts as known before its first set.
    uint8_t transform_valid[D3D_TRANSFORM_STATE_COUNT];
    float transforms[D3D_TRANSFORM_STATE_COUNT][16];
};
static state_cache Cache;

// Stream, buffer and stride are compared together, and one slot is kept for all streams: switching
// between stream 0 and stream 1 calls the device each time.
int32_t gr_d3d_set_stream_source(uint32_t stream, int32_t vb_handle, uint32_t stride)
{
    if (!gr_d3d_device.device)
        return D3DERR_INVALIDCALL;
    if (Cache.stream == stream && Cache.stream_buffer == vb_handle && Cache.stream_stride == stride)
        return 0;
    Cache.stream = stream;
    Cache.stream_buffer = vb_handle;
    Cache.stream_stride = stride;
    return d3d8_device_set_stream_source(gr_d3d_device.device, stream, gr_d3d_vb_object(vb_handle), stride);
}

// The base vertex belongs to the comparison, because Direct3D 8 sets it together with the index
// buffer.
int32_t gr_d3d_set_indices(int32_t ib_handle, uint32_t base_vertex)
{
    if (!gr_d3d_device.device)
        return D3DERR_INVALIDCALL;
    if (Cache.index_buffer == ib_handle && Cache.base_vertex == base_vertex)
        return 0;
    Cache.index_buffer = ib_handle;
    Cache.base_vertex = base_vertex;
    return d3d8_device_set_indices(gr_d3d_device.device, gr_d3d_ib_object(ib_handle), base_vertex);
}

int32_t gr_d3d_set_vertex_shader(uint32_t fvf)
{
    if (!gr_d3d_device.device)
        return D3DERR_INVALIDCALL;
    if (Cache.fvf == fvf)
        return 0;
    Cache.fvf = fvf;
    return d3d8_device_set_vertex_shader(gr_d3d_device.device, fvf);
}

int32_t gr_d3d_set_cull_mode(uint32_t mode)
{
    if (!gr_d3d_device.device)
        return D3DERR_INVALIDCALL;
    if (Cache.cull_mode == mode)
        return 0;
    Cache.cull_mode = mode;
    return d3d8_device_set_render_state(gr_d3d_device.device, D3DRS_CULLMODE, mode);
}

int32_t gr_d3d_set_lighting(uint32_t on)
{
    if (!gr_d3d_device.device)
        return D3DERR_INVALIDCALL;
    if (Cache.lighting == on)
        return 0;
    Cache.lighting = on;
    return d3d8_device_set_render_state(gr_d3d_device.device, D3DRS_LIGHTING, on);
}

// matrix must point at 16 readable floats; they are copied, so the caller's array may change
// afterwards.
int32_t gr_d3d_set_transform(int32_t state, const float* matrix)
{
    if (!gr_d3d_device.device)
        return D3DERR_INVALIDCALL;
    d3d_matrix m;
    std::memcpy(&m.m[0][0], matrix, sizeof m.m);
    // Outside the cached range the call goes straight through rather than past the table.
    if (state < 0 || state >= D3D_TRANSFORM_STATE_COUNT)
        return d3d8_device_set_transform(gr_d3d_device.device, state, &m);
    // The valid byte is needed because the stored zeros would otherwise pass for an all-zero
    // matrix already sent.
    if (Cache.transform_valid[state] && std::memcmp(Cache.transforms[state], matrix, sizeof Cache.transforms[state]) == 0)
        return 0;
    Cache.transform_valid[state] = 1;
    std::memcpy(Cache.transforms[state], matrix, sizeof Cache.transforms[state]);
    return d3d8_device_set_transform(gr_d3d_device.device, state, &m);
}

// Clears the valid byte and leaves the stored floats, so the next set of this state goes to the
// device even with an equal matrix.
void gr_d3d_forget_transform(int32_t state)
{
    if (state >= 0 && state < D3D_TRANSFORM_STATE_COUNT)
        Cache.transform_valid[state] = 0;
}

void gr_d3d_forget_transforms() { std::memset(Cache.transform_valid, 0, sizeof Cache.transform_valid); }

// Needed after a reset. If it were left out, the next setter with an old value would be skipped
// while the device stood at its default. The render mode and the texture stages are remembered
// elsewhere and are forgotten along with these.
void gr_d3d_state_cache_invalidate()
{
    Cache.stream = Cache.stream_buffer = Cache.stream_stride = -1;
    Cache.index_buffer = Cache.base_vertex = -1;
    Cache.fvf = -1;
    Cache.cull_mode = INT_MAX;
    Cache.lighting = -1;
    gr_d3d_forget_transforms();
    gr_d3d_render_mode_forget();
    gr_d3d_forget_stage_bindings();
}

// Values below 2 are fixed choices and pass through. From 2 up the detail setting decides: 0 gives
// point sampling, and any other value gives linear.
static uint32_t filter_from_option(uint32_t filter, int32_t option)
{
    if (filter < 2)
        return filter;
    uint32_t mode = gr_detail_get(option);
    if (mode == 0)
        return D3DTEXF_POINT;
    return D3DTEXF_LINEAR;
}

uint32_t gr_d3d_texture_filter(uint32_t filter) { return filter_from_option(filter, GR_DETAIL_TEXTURE_FILTER_MODE); }
uint32_t gr_d3d_mip_filter(uint32_t filter) { return filter_from_option(filter, GR_DETAIL_MIP_FILTER_MODE); }
