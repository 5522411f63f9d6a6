// Vertex and index buffers: CPU blocks drawn as client arrays. Reference counts behave as in
// Direct3D (stream and index bindings hold one); default-pool objects that the application
// still holds are counted, because Reset refuses while any is alive.
#include "platform/d3d8/d3d8_local.h"

#include <cstdlib>
#include <cstring>

// Poison for fresh default-pool contents, so that an unfilled buffer after a reset shows.
constexpr uint8_t D3D8_POISON = 0xCD;

// References held by the application alone: the total less those held by stream and index
// bindings. Both add_ref and release must keep device_references no greater than references, or
// this would wrap.
template <typename Buffer>
static uint32_t application_references(const Buffer* b)
{
    return b->references - b->device_references;
}

// Call after the counts have changed, with the application's count from before. Only a move
// between zero and non-zero alters the device's total, so a second AddRef on a held buffer is not
// counted twice.
template <typename Buffer>
static void count_live(Buffer* b, uint32_t before)
{
    if (b->pool != D3DPOOL_DEFAULT || !b->link.device)
        return;
    uint32_t after = application_references(b);
    if (before == 0 && after > 0)
        ++b->link.device->live_default_objects;
    else if (before > 0 && after == 0)
        --b->link.device->live_default_objects;
}

// Pushes the resource at the head of the device's list. It must not be in a list already, since
// its links are overwritten.
void d3d8_resource_attach(d3d8_device* device, d3d8_resource* resource)
{
    resource->device = device;
    resource->prev = nullptr;
    resource->next = device->resources;
    if (device->resources)
        device->resources->prev = resource;
    device->resources = resource;
}

// Does nothing for a resource without a device, so a buffer that outlived its device can still be
// released normally.
void d3d8_resource_detach(d3d8_resource* resource)
{
    if (!resource->device)
        return;
    if (resource->prev)
        resource->prev->next = resource->next;
    else
        resource->device->resources = resource->next;
    if (resource->next)
        resource->next->prev = resource->prev;
    resource->device = nullptr;
    resource->prev = resource->next = nullptr;
}

// Cuts the remaining resources loose without freeing them; their holders still own them. Detaching
// does not adjust the live count, so it is cleared here.
void d3d8_orphan_resources(d3d8_device* device)
{
    while (device->resources)
        d3d8_resource_detach(device->resources);
    device->live_default_objects = 0;
}

// Fills default-pool memory with the poison byte and other pools with zero. Returns null when
// memory runs out.
template <typename Buffer>
static uint8_t* allocate_block(uint32_t length, int32_t pool)
{
    auto* data = static_cast<uint8_t*>(std::malloc(length ? length : 1));
    if (data)
        std::memset(data, pool == D3DPOOL_DEFAULT ? D3D8_POISON : 0, length);
    return data;
}

template <typename Buffer>
static uint32_t add_ref(Buffer* b, bool by_device)
{
    uint32_t before = application_references(b);
    ++b->references;
    if (by_device)
        ++b->device_references;
    count_live(b, before);
    return b->references;
}

// Drops one reference of the given owner and frees the buffer at zero. If the application releases
// its last reference while the buffer is bound, the buffer stops counting as live at once but its
// memory stays until the binding goes.
template <typename Buffer>
static uint32_t release(Buffer* b, bool by_device)
{
    uint32_t before = application_references(b);
    if (by_device) {
        // A device release without a matching binding is ignored, so it cannot use up a reference
        // of the application.
        if (b->device_references == 0)
            return b->references;
        --b->device_references;
    } else if (application_references(b) == 0) {
        return b->references;  // the application gave back more than it held: ignore
    }
    --b->references;
    // Must run before the detach below, because count_live finds the device through the link.
    count_live(b, before);
    if (b->references > 0)
        return b->references;
    d3d8_resource_detach(&b->link);
    std::free(b->data);
    delete b;
    return 0;
}

// Hands out a pointer straight into the CPU block. The flags are only recorded, so a discard lock
// keeps the old contents.
template <typename Buffer>
static d3d_result lock(Buffer* b, uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags)
{
    d3d8_record("Lock", offset, flags);
    if (!data)
        return D3DERR_INVALIDCALL;
    *data = nullptr;
    if (!b)
        return D3DERR_INVALIDCALL;
    // Subtracting from the length avoids the overflow that offset + size could have. With length
    // 100 and offset 60, size 40 passes and 41 is refused.
    if (offset > b->length || (size != 0 && size > b->length - offset))
        return D3DERR_INVALIDCALL;
    // A flag, not a count: after two locks a single unlock ends both, and a second unlock fails.
    b->locked = 1;
    *data = b->data + offset;
    return D3D_OK;
}

template <typename Buffer>
static d3d_result unlock(Buffer* b)
{
    if (!b || !b->locked)
        return D3DERR_INVALIDCALL;
    b->locked = 0;
    return D3D_OK;
}

d3d_result d3d8_device_create_vertex_buffer(d3d8_device* device, uint32_t length, uint32_t usage, uint32_t fvf,
                                            int32_t pool, d3d8_vertex_buffer** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!device || length == 0 || pool < D3DPOOL_DEFAULT || pool > D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    if (pool == D3DPOOL_DEFAULT && d3d8_device_test_cooperative_level(device) != D3D_OK)
        return D3DERR_DEVICELOST;  // a reset must find no default-pool object alive
    // The block is allocated before the object, so running out here leaves nothing to undo.
    uint8_t* data = allocate_block<d3d8_vertex_buffer>(length, pool);
    if (!data)
        return D3DERR_OUTOFVIDEOMEMORY;
    auto* b = new d3d8_vertex_buffer{};

    b->length = length;
    b->usage = usage;
    b->fvf = fvf;
    b->pool = pool;
    b->data = data;
    // Attach comes before add_ref: count_live needs the device in the link to count a new
    // default-pool buffer as live.
    d3d8_resource_attach(device, &b->link);
    add_ref(b, false);
    *out = b;
    return D3D_OK;
}

d3d_result d3d8_device_create_index_buffer(d3d8_device* device, uint32_t length, uint32_t usage, int32_t format,
                                           int32_t pool, d3d8_index_buffer** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!device || length == 0 || pool < D3DPOOL_DEFAULT || pool > D3DPOOL_SYSTEMMEM ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    // Any state other than D3D_OK, including waiting for a reset, is reported as lost.
    if (pool == D3DPOOL_DEFAULT && d3d8_device_test_cooperative_level(device) != D3D_OK)
        return D3DERR_DEVICELOST;
    uint8_t* data = allocate_block<d3d8_index_buffer>(length, pool);
    if (!data)
        return D3DERR_OUTOFVIDEOMEMORY;
    auto* b = new d3d8_index_buffer{};

    b->length = length;
    b->usage = usage;
    b->format = format;
    b->pool = pool;
    b->data = data;
    d3d8_resource_attach(device, &b->link);
    // Takes the count from 0 to 1, the one reference the caller receives and must release.
    add_ref(b, false);
    *out = b;
    return D3D_OK;
}

uint32_t d3d8_vb_add_ref(d3d8_vertex_buffer* buffer) { return buffer ? add_ref(buffer, false) : 0; }
uint32_t d3d8_vb_release(d3d8_vertex_buffer* buffer) { return buffer ? release(buffer, false) : 0; }
d3d_result d3d8_vb_lock(d3d8_vertex_buffer* buffer, uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags)
{
    return lock(buffer, offset, size, data, flags);
}
d3d_result d3d8_vb_unlock(d3d8_vertex_buffer* buffer) { return unlock(buffer); }

uint32_t d3d8_ib_add_ref(d3d8_index_buffer* buffer) { return buffer ? add_ref(buffer, false) : 0; }
uint32_t d3d8_ib_release(d3d8_index_buffer* buffer) { return buffer ? release(buffer, false) : 0; }
d3d_result d3d8_ib_lock(d3d8_index_buffer* buffer, uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags)
{
    return lock(buffer, offset, size, data, flags);
}
d3d_result d3d8_ib_unlock(d3d8_index_buffer* buffer) { return unlock(buffer); }

// A null buffer unbinds the stream. A buffer of another device, or one whose device is gone, is
// refused before any state changes.
d3d_result d3d8_device_set_stream_source(d3d8_device* device, uint32_t stream, d3d8_vertex_buffer* buffer,
                                         uint32_t stride)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    if (stream >= static_cast<uint32_t>(D3D8_STREAM_COUNT) || (buffer && buffer->link.device != device) ||
        stride > device->caps.max_stream_stride)
        return D3DERR_INVALIDCALL;
    d3d8_record("SetStreamSource", stream, stride);
    d3d8_stream& s = device->streams[stream];
    // The new reference is taken before the old one is dropped. Rebinding a buffer held only by
    // this stream would otherwise free it in between.
    if (buffer)
        add_ref(buffer, true);
    if (s.buffer)
        release(s.buffer, true);
    s.buffer = buffer;
    s.stride = stride;
    return D3D_OK;
}

// The base vertex index is stored with the binding, so changing it means calling this again, even
// for the same buffer.
d3d_result d3d8_device_set_indices(d3d8_device* device, d3d8_index_buffer* buffer, uint32_t base_vertex_index)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    if (buffer && buffer->link.device != device)
        return D3DERR_INVALIDCALL;
    d3d8_record("SetIndices", base_vertex_index, 0);
    // As with streams, add before release keeps a rebound buffer alive.
    if (buffer)
        add_ref(buffer, true);
    if (device->indices)
        release(device->indices, true);
    device->indices = buffer;
    device->base_vertex_index = base_vertex_index;
    return D3D_OK;
}

// Stores the code without checking it, so an FVF the device cannot draw still returns D3D_OK here.
d3d_result d3d8_device_set_vertex_shader(d3d8_device* device, uint32_t fvf)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    d3d8_record("SetVertexShader", fvf, 0);
    device->vertex_shader = fvf;
    return D3D_OK;
}

// Gives back the references held by the stream, index and texture bindings. A buffer the
// application has already released is freed here, so no binding may keep its pointer.
void d3d8_unbind_all(d3d8_device* device)
{
    for (d3d8_stream& s : device->streams) {
        if (s.buffer)
            release(s.buffer, true);
        s.buffer = nullptr;
        s.stride = 0;
    }
    if (device->indices)
        release(device->indices, true);
    device->indices = nullptr;
    device->base_vertex_index = 0;
    d3d8_textures_unbind_all(device);
}
