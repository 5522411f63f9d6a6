// Buffers by handle with their mirrors and the lost-device scratch block, the palette store,
// and the shared dynamic batch with its wrap.
#include "graphics/gr_d3d_buffers.h"

#include "core/fatal_error.h"
#include "core/hash_table.h"
#include "core/memory.h"
#include "graphics/sprite_batch.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_state_cache.h"
#include "graphics/gr_d3d_texture.h"

#include <cstdlib>
#include <cstring>

// Hands out vertex and index buffers by integer handle and keeps them writable while the device is
// away. Creation stores a record in Buffers; lock then picks the mirror, the device buffer or the
// scratch block, and unlock carries mirrored bytes to the device. The device poll drops
// default-pool objects when a reset is due, and a later recreate call builds them again and
// refills those with mirrors. Saved palettes sit in a fixed store with a free stack. The 2D batch
// uses the same locks: begin_batch opens a range of the two dynamic buffers, its caller fills it,
// and flush unlocks and draws.
gr_d3d_dynamic_batch Gr_d3d_batch;
// Zero from the start, so the device counts as working until the first poll. create and lock
// decide by this stored value whether to go to the device at all.
int32_t Gr_d3d_last_device_state;

static hash_table_int<gr_buffer> Buffers;
// Handles are positive, and gr_d3d_release_dynamic_buffers relies on that when it releases those
// above 0 and skips -1.
static int32_t Next_handle = 1;
static int32_t Longest_buffer;      // never shrinks: the scratch block must cover any lock

// One block serves every lock the device cannot take, so two such locks open together share the
// same bytes. That does no harm, because unlock copies mirrors to the device but not this block.
static uint8_t* Scratch_block;
static int32_t Scratch_size;
// Blocks outgrown while the device was away: a lock still open (the dynamic batch) may be
// writing into one, so they go only when the device is back.
static uint8_t* Retired_scratch[16];
static int32_t Retired_count;

// The table maps a palette number to the address of its block. The first free_count entries of
// free_stack are the indices of blocks not given out; what lies above them is stale.
struct palette_store {
    hash_table_int<uint8_t*> table;
    uint8_t* blocks;                // 10000 blocks of 1024 bytes
    uint8_t* in_use;                // one byte per block
    int32_t free_count;
    int32_t* free_stack;
};
static palette_store Palettes;

void gr_d3d_buffers_init()
{
    // Each part is built only where it is absent, so a second call leaves live buffers and saved
    // palettes as they are.
    if (!Buffers.built)
        hash_table_build(&Buffers, GR_BUFFER_TABLE_SIZE);
    if (!Palettes.table.built)
        hash_table_build(&Palettes.table, GR_PALETTE_STORE_SIZE);
    if (!Palettes.blocks) {
        // One allocation holds both arrays: 10000 * 1025 = 10,250,000 bytes, the first 10,240,000
        // for palettes and the last 10,000 for the in_use bytes. Freeing blocks therefore frees
        // in_use too.
        Palettes.blocks = static_cast<uint8_t*>(std::calloc(GR_PALETTE_STORE_SIZE, 1024 + 1));
        if (!Palettes.blocks)
            return;  // no store: saves find no free block
        Palettes.in_use = Palettes.blocks + GR_PALETTE_STORE_SIZE * 1024;
        Palettes.free_stack = new int32_t[GR_PALETTE_STORE_SIZE];
        // The stack is popped from its end, so the first palette saved gets block 9999 and the
        // next one 9998.
        for (int32_t i = 0; i < GR_PALETTE_STORE_SIZE; ++i)
            Palettes.free_stack[i] = i;
        Palettes.free_count = GR_PALETTE_STORE_SIZE;
    }
}

static uint32_t release_object(gr_buffer* b);

// Pointers that earlier locks got from the scratch block, current or retired, are dead after this
// call.
static void free_scratch()
{
    if (Scratch_block)
        mem_free(Scratch_block);
    Scratch_block = nullptr;
    Scratch_size = 0;
    for (int32_t i = 0; i < Retired_count; ++i)
        mem_free(Retired_scratch[i]);
    Retired_count = 0;
}

void gr_d3d_buffers_shutdown()
{
    // Objects and mirrors are reachable only through the records, so they have to go before the
    // table does.
    hash_table_for_each(&Buffers, [](int32_t, gr_buffer& b) {
        release_object(&b);
        std::free(b.mirror);
    });
    hash_table_destroy(&Buffers);
    hash_table_destroy(&Palettes.table);
    std::free(Palettes.blocks);
    delete[] Palettes.free_stack;
    // An empty store clears the pointers just freed and the table's built flag, so a later init
    // allocates everything anew.
    Palettes = palette_store{};
    free_scratch();
    Longest_buffer = 0;
}

// A device that is gone or reports a problem takes no writes.
static bool device_ok()
{
    // The device is asked afresh here, so a loss shows up even before the next poll has stored it.
    return gr_d3d_device.device && d3d8_device_test_cooperative_level(gr_d3d_device.device) == D3D_OK;
}

static int32_t take_handle()
{
    int32_t handle = Next_handle;
    // Past the largest int the count starts again at 1: negative handles would read as "none".
    Next_handle = Next_handle == INT32_MAX ? 1 : Next_handle + 1;
    return handle;
}

// Fills vb or ib according to the kind and leaves the other null. Later code tells the two kinds
// apart by which pointer is set, and a record with neither is waiting for its object.
static d3d_result create_object(gr_buffer* b)
{
    d3d8_device* device = gr_d3d_device.device;
    if (!device)
        return D3DERR_INVALIDCALL;
    if (b->kind == GR_BUFFER_VERTEX)
        return d3d8_device_create_vertex_buffer(device, static_cast<uint32_t>(b->length), b->usage, b->format,
                                                b->pool, &b->vb);
    return d3d8_device_create_index_buffer(device, static_cast<uint32_t>(b->length), b->usage,
                                           static_cast<int32_t>(b->format), b->pool, &b->ib);
}

// Makes the object first and names it afterwards, so a failure leaves no record behind and *handle
// is not written.
static d3d_result create(int32_t kind, int32_t length, uint32_t usage, uint32_t format, bool keep_mirror,
                         int32_t* handle)
{
    if (length <= 0)
        return D3DERR_INVALIDCALL;
    gr_buffer b{};
    b.kind = kind;
    b.length = length;
    // The flag is dropped for every buffer, including the dynamic ones that ask for it, and the
    // record keeps the reduced usage so that a recreated object gets the same.
    b.usage = usage & ~D3DUSAGE_DONOTCLIP;
    b.format = format;
    b.pool = gr_d3d_device.system_memory_buffers ? D3DPOOL_SYSTEMMEM : D3DPOOL_DEFAULT;
    // A default-pool object made while the device is lost would keep the reset from ever
    // succeeding; the record waits without one and is made with the others after the reset.
    if (b.pool != D3DPOOL_DEFAULT || Gr_d3d_last_device_state == 0) {
        // A device found lost during the call is no failure for the default pool: the record is
        // kept without an object, as if the loss had been known before. Other errors go back to
        // the caller.
        d3d_result r = create_object(&b);
        if (r != D3D_OK && !(r == D3DERR_DEVICELOST && b.pool == D3DPOOL_DEFAULT))
            return r;
    }
    b.default_pool = b.pool == D3DPOOL_DEFAULT;
    // A system-memory buffer keeps its bytes through a reset, so it gets no mirror even when one
    // was asked for.
    b.mirrored = keep_mirror && b.default_pool;
    if (b.mirrored)
        b.mirror = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(length), 1));
    int32_t h = take_handle();
    if (!hash_table_set(&Buffers, h, b)) {
        // A full table: the buffer cannot be named, so it goes again.
        if (b.vb)
            d3d8_vb_release(b.vb);
        if (b.ib)
            d3d8_ib_release(b.ib);
        std::free(b.mirror);
        return D3D_E_OUTOFMEMORY;
    }
    // Raised only once the buffer is registered; scratch_block compares against it at the next
    // lock that needs the block.
    if (length > Longest_buffer)
        Longest_buffer = length;
    *handle = h;
    return D3D_OK;
}

d3d_result gr_d3d_vb_create(int32_t length, uint32_t usage, uint32_t fvf, bool keep_mirror, int32_t* handle)
{
    return create(GR_BUFFER_VERTEX, length, usage, fvf, keep_mirror, handle);
}

d3d_result gr_d3d_ib_create(int32_t length, uint32_t usage, int32_t format, bool keep_mirror, int32_t* handle)
{
    return create(GR_BUFFER_INDEX, length, usage, static_cast<uint32_t>(format), keep_mirror, handle);
}

// Drops one reference and returns how many are left, 0 when there is no object. The pointers stay
// set, so a caller that keeps the record must clear them or take the reference back.
static uint32_t release_object(gr_buffer* b)
{
    uint32_t remaining = 0;
    if (b->vb)
        remaining = d3d8_vb_release(b->vb);
    else if (b->ib)
        remaining = d3d8_ib_release(b->ib);
    return remaining;
}

// Returns 0 when the record is gone or never existed. Any other result means that the handle is
// still live and has to be released again later. A record waiting for its object counts as 0 and
// goes at once.
static uint32_t release(int32_t handle)
{
    gr_buffer* b = hash_table_get(&Buffers, handle);
    if (!b)
        return 0;
    uint32_t remaining = release_object(b);
    if (remaining != 0) {
        // Still held elsewhere (bound as a stream): the record keeps its own reference, or its
        // object would vanish under it at the unbinding and a later release would touch freed
        // memory.
        if (b->vb)
            d3d8_vb_add_ref(b->vb);
        else if (b->ib)
            d3d8_ib_add_ref(b->ib);
        return remaining;
    }
    std::free(b->mirror);
    hash_table_remove(&Buffers, handle);
    return 0;
}

uint32_t gr_d3d_vb_release(int32_t handle) { return release(handle); }
uint32_t gr_d3d_ib_release(int32_t handle) { return release(handle); }

// Lost-device writes land here; the block is kept as long as the longest buffer, growing
// when a longer one appears after it was made.
static uint8_t* scratch_block()
{
    // The size compared is that of the longest buffer, not of the lock: locks get the start of the
    // block whatever their offset, so a range inside its own buffer fits.
    if (Scratch_size < Longest_buffer) {
        auto* grown = static_cast<uint8_t*>(mem_alloc(Longest_buffer, MEM_TYPE_GENERAL));
        if (!grown)
            return Scratch_block;  // the old block is left; a lock no longer than it still fits
        if (Scratch_block) {
            if (Retired_count < static_cast<int32_t>(sizeof Retired_scratch / sizeof Retired_scratch[0]))
                Retired_scratch[Retired_count++] = Scratch_block;
            else
                mem_free(Scratch_block);
        }
        Scratch_block = grown;
        Scratch_size = Longest_buffer;
    }
    return Scratch_block;
}

// A mirrored buffer is written in system memory and reaches the device at unlock. One without a
// mirror is locked on the device, or gets the scratch block when that cannot be done, and the
// caller still sees D3D_OK.
static d3d_result lock(int32_t handle, int32_t offset, int32_t size, uint8_t** pointer, uint32_t flags)
{
    *pointer = nullptr;
    gr_buffer* b = hash_table_get(&Buffers, handle);
    if (!b)
        return D3DERR_INVALIDCALL;
    if (b->mirrored) {
        // The offset is checked first, so length - offset cannot be negative, and subtracting
        // avoids the overflow that offset + size could have. With length 1000 and offset 200,
        // sizes 0 to 800 pass.
        if (offset < 0 || offset > b->length || size < 0 || size > b->length - offset)
            return D3DERR_INVALIDCALL;
        // The range is kept for unlock, which needs it for the copy. There is room for one range
        // per buffer, so a second lock before the unlock replaces the first.
        b->lock_offset = offset;
        b->lock_size = size;
        b->lock_flags = static_cast<int32_t>(flags);
        *pointer = b->mirror + offset;
        return D3D_OK;
    }
    if (Gr_d3d_last_device_state == 0 && (b->vb || b->ib)) {
        d3d_result r = b->vb ? d3d8_vb_lock(b->vb, static_cast<uint32_t>(offset), static_cast<uint32_t>(size), pointer, flags)
                             : d3d8_ib_lock(b->ib, static_cast<uint32_t>(offset), static_cast<uint32_t>(size), pointer, flags);
        if (r != D3D_OK)
            return r;
    }
    // If the device went away after the poll, even a pointer it just gave is replaced by the
    // scratch block. The object itself stays locked until unlock, which goes by the record and not
    // by the pointer.
    if (!device_ok() || !*pointer)
        *pointer = scratch_block();
    return D3D_OK;
}

d3d_result gr_d3d_vb_lock(int32_t handle, int32_t offset, int32_t size, uint8_t** pointer, uint32_t flags)
{
    return lock(handle, offset, size, pointer, flags);
}

d3d_result gr_d3d_ib_lock(int32_t handle, int32_t offset, int32_t size, uint8_t** pointer, uint32_t flags)
{
    return lock(handle, offset, size, pointer, flags);
}

// For a mirrored buffer the device lock happens here, with the offset, size and flags the caller
// gave to lock. When the device takes no writes the bytes stay in the mirror, and
// gr_d3d_buffers_recreate uploads them.
static void unlock(int32_t handle)
{
    gr_buffer* b = hash_table_get(&Buffers, handle);
    if (!b)
        return;
    if (b->mirrored && (b->vb || b->ib)) {
        uint8_t* target = nullptr;
        uint32_t offset = static_cast<uint32_t>(b->lock_offset), size = static_cast<uint32_t>(b->lock_size);
        uint32_t flags = static_cast<uint32_t>(b->lock_flags);
        d3d_result r = b->vb ? d3d8_vb_lock(b->vb, offset, size, &target, flags) : d3d8_ib_lock(b->ib, offset, size, &target, flags);
        // Size 0 stands for the rest of the buffer: with length 1000 and offset 200 it copies 800
        // bytes.
        if (r == D3D_OK && target && device_ok())
            std::memcpy(target, b->mirror + b->lock_offset,
                        static_cast<size_t>(b->lock_size ? b->lock_size : b->length - b->lock_offset));
    }
    b->lock_offset = b->lock_size = b->lock_flags = 0;
    if (b->vb)
        d3d8_vb_unlock(b->vb);
    else if (b->ib)
        d3d8_ib_unlock(b->ib);
}

void gr_d3d_vb_unlock(int32_t handle) { unlock(handle); }
void gr_d3d_ib_unlock(int32_t handle) { unlock(handle); }

// Null for an unknown handle, for an index buffer, and for a vertex buffer still waiting for its
// object.
d3d8_vertex_buffer* gr_d3d_vb_object(int32_t handle)
{
    gr_buffer* b = hash_table_get(&Buffers, handle);
    return b ? b->vb : nullptr;
}

d3d8_index_buffer* gr_d3d_ib_object(int32_t handle)
{
    gr_buffer* b = hash_table_get(&Buffers, handle);
    return b ? b->ib : nullptr;
}

const gr_buffer* gr_d3d_buffer_record(int32_t handle) { return hash_table_get(&Buffers, handle); }
int32_t gr_d3d_buffer_count() { return Buffers.built ? hash_table_count(&Buffers) : 0; }

const uint8_t* gr_d3d_scratch_block(int32_t* size)
{
    *size = Scratch_size;
    return Scratch_block;
}

// Polls the device and stores what it saw. With no device the previous state stands.
void gr_d3d_buffers_device_state()
{
    if (!gr_d3d_device.device)
        return;
    int32_t state;
    switch (d3d8_device_test_cooperative_level(gr_d3d_device.device)) {
    case D3D_OK: state = 0; break;
    case D3DERR_DEVICELOST: state = 1; break;
    case D3DERR_DEVICENOTRESET: state = 2; break;
    default: state = -1; break;
    }
    // Acts on the change into state 2, so repeated polls before the reset do not release a second
    // time.
    if (state == 2 && Gr_d3d_last_device_state != 2)
        gr_d3d_buffers_release_for_reset();
    if (state == 0)
        free_scratch();
    Gr_d3d_last_device_state = state;
}

// Direct3D 8 refuses a reset while default-pool resources are alive, so they are given up here.
// The records, their handles and their mirrors stay.
void gr_d3d_buffers_release_for_reset()
{
    gr_d3d_release_targets();
    hash_table_for_each(&Buffers, [](int32_t, gr_buffer& b) {
        if (!b.default_pool)
            return;
        release_object(&b);
        // release_object leaves the pointers set. They must be null here, as that is how lock,
        // unlock and gr_d3d_buffers_recreate know that the object is missing.
        b.vb = nullptr;
        b.ib = nullptr;
    });
}

// To be called once the device has been reset. It passes over records that have an object, and one
// that fails again stays without, so a further call tries it anew.
void gr_d3d_buffers_recreate()
{
    hash_table_for_each(&Buffers, [](int32_t, gr_buffer& b) {
        if (!b.default_pool || b.vb || b.ib)
            return;
        if (create_object(&b) != D3D_OK) {
            b.vb = nullptr;
            b.ib = nullptr;
            return;
        }
        // Without a mirror the new object has no defined content, and its user has to fill it
        // again.
        if (!b.mirrored)
            return;
        uint8_t* target = nullptr;
        d3d_result r = b.vb ? d3d8_vb_lock(b.vb, 0, static_cast<uint32_t>(b.length), &target, 0)
                            : d3d8_ib_lock(b.ib, 0, static_cast<uint32_t>(b.length), &target, 0);
        if (r == D3D_OK && target)
            std::memcpy(target, b.mirror, static_cast<size_t>(b.length));
        if (b.vb)
            d3d8_vb_unlock(b.vb);
        else
            d3d8_ib_unlock(b.ib);
    });
}

// Copies the entries the device holds under this number, so they must have been set there before
// the call. A full or missing store drops the request silently.
void gr_d3d_palette_save(int32_t number)
{
    if (!gr_d3d_device.device)
        return;
    // Saved again: the block it has takes the new entries, or the old block would be lost
    // to the store for good.
    if (uint8_t** recorded = Palettes.table.built ? hash_table_get(&Palettes.table, number) : nullptr) {
        d3d8_device_get_palette_entries(gr_d3d_device.device, static_cast<uint32_t>(number),
                                        reinterpret_cast<d3d_palette_entry*>(*recorded));
        return;
    }
    if (Palettes.free_count <= 0)
        return;
    // The index gives the address: block 9999 begins 9999 * 1024 = 10,238,976 bytes into the
    // store.
    int32_t index = Palettes.free_stack[--Palettes.free_count];
    uint8_t* block = Palettes.blocks + static_cast<size_t>(index) * 1024;
    Palettes.in_use[index] = 1;
    d3d8_device_get_palette_entries(gr_d3d_device.device, static_cast<uint32_t>(number),
                                    reinterpret_cast<d3d_palette_entry*>(block));
    // When the table takes no more entries the block goes straight back on the stack, since
    // nothing could find it later.
    if (!hash_table_set(&Palettes.table, number, block)) {
        Palettes.in_use[index] = 0;
        Palettes.free_stack[Palettes.free_count++] = index;
    }
}

// -1 is the number of a texture without a palette, so callers may pass it unchecked.
void gr_d3d_palette_forget(int32_t number)
{
    if (number == -1)
        return;
    uint8_t** recorded = hash_table_get(&Palettes.table, number);
    if (!recorded)
        return;
    uint8_t* block = *recorded;
    // The block's index comes back out of its address: an offset of 3072 is block 3. Addresses
    // outside the store or off a block boundary are not pushed on the free stack.
    ptrdiff_t offset = block - Palettes.blocks;
    if (offset >= 0 && offset < static_cast<ptrdiff_t>(GR_PALETTE_STORE_SIZE) * 1024 && offset % 1024 == 0) {
        int32_t index = static_cast<int32_t>(offset / 1024);
        Palettes.in_use[index] = 0;
        if (Palettes.free_count < GR_PALETTE_STORE_SIZE)
            Palettes.free_stack[Palettes.free_count++] = index;
    }
    hash_table_remove(&Palettes.table, number);
}

// Writes the saved entries back under their old numbers, so textures go on using the numbers they
// hold. It does not select a palette.
void gr_d3d_palettes_restore()
{
    if (!gr_d3d_device.device)
        return;
    hash_table_for_each(&Palettes.table, [](int32_t number, uint8_t*& block) {
        d3d8_device_set_palette_entries(gr_d3d_device.device, static_cast<uint32_t>(number),
                                        reinterpret_cast<const d3d_palette_entry*>(block));
    });
}

// Makes buffers of 240,000 and 20,000 bytes. They need no mirror, as each batch writes its own
// content.
void gr_d3d_create_dynamic_buffers()
{
    constexpr uint32_t usage = D3DUSAGE_DYNAMIC | D3DUSAGE_DONOTCLIP | D3DUSAGE_WRITEONLY;
    if (gr_d3d_vb_create(GR_DYNAMIC_VERTICES * GR_DYNAMIC_VERTEX_SIZE, usage, GR_DYNAMIC_FVF, false,
                         &Gr_d3d_batch.vb_handle) != D3D_OK ||
        gr_d3d_ib_create(GR_DYNAMIC_INDICES * 2, usage, D3DFMT_INDEX16, false, &Gr_d3d_batch.ib_handle) != D3D_OK)
        fatal_error("Unable to create the shared dynamic vertex and index buffers.");
    Gr_d3d_batch.first_lock_flags = D3DLOCK_DISCARD;
    Gr_d3d_batch.later_lock_flags = D3DLOCK_NOOVERWRITE;
    // Cursors at 0 make the first batch lock with the discard flag.
    Gr_d3d_batch.vertex_cursor = 0;
    Gr_d3d_batch.index_cursor = 0;
    Gr_d3d_batch.open = 0;
    Gr_d3d_batch.vertices = nullptr;
    Gr_d3d_batch.indices = nullptr;
}

void gr_d3d_release_dynamic_buffers()
{
    if (Gr_d3d_batch.vb_handle > 0)
        gr_d3d_vb_release(Gr_d3d_batch.vb_handle);
    if (Gr_d3d_batch.ib_handle > 0)
        gr_d3d_ib_release(Gr_d3d_batch.ib_handle);
    // A handle of -1 makes a second release skip both buffers.
    Gr_d3d_batch.vb_handle = -1;
    Gr_d3d_batch.ib_handle = -1;
    Gr_d3d_batch.open = 0;
    Gr_d3d_batch.stream_bound = 0;
}

// Queued sprites are drawn first, then an open batch, so drawing order holds. Afterwards the
// locked pointers stand at the new batch's first vertex and index, unless a renderer has set
// suppress.
void gr_d3d_begin_batch(int32_t primitive_type, int32_t indices_per_primitive)
{
    // The sprite batcher binds its own textures; the 2D bodies go on reading stage 0's scale.
    float u_scale = 1.0f, v_scale = 1.0f;
    gr_d3d_stage_uv_scale_save(0, &u_scale, &v_scale);
    sprbatch_flush();
    gr_d3d_stage_uv_scale_restore(0, u_scale, v_scale);
    if (Gr_d3d_batch.suppress)
        return;
    if (Gr_d3d_batch.open)
        gr_d3d_flush();
    Gr_d3d_batch.primitive_type = primitive_type;
    Gr_d3d_batch.indices_per_primitive = indices_per_primitive;
    // Both cursors wrap together, because one flag value serves both locks. A vertex cursor of
    // 5360 still fits, as 5360 + 640 = 6000; 5361 starts again at 0.
    if (Gr_d3d_batch.vertex_cursor + GR_BATCH_VERTEX_ROOM > GR_DYNAMIC_VERTICES ||
        Gr_d3d_batch.index_cursor + GR_BATCH_INDEX_ROOM > GR_DYNAMIC_INDICES) {
        Gr_d3d_batch.vertex_cursor = 0;
        Gr_d3d_batch.index_cursor = 0;
    }
    // At 0 the discard flag asks for fresh memory while the device may still draw from the old.
    // Further on, no-overwrite promises that ranges already queued are left alone, which holds
    // because the cursors only grow until the wrap.
    uint32_t flags = Gr_d3d_batch.vertex_cursor == 0 ? Gr_d3d_batch.first_lock_flags : Gr_d3d_batch.later_lock_flags;
    Gr_d3d_batch.start_vertex = Gr_d3d_batch.vertex_cursor;
    Gr_d3d_batch.start_index = Gr_d3d_batch.index_cursor;
    int32_t vertex_offset = Gr_d3d_batch.vertex_cursor * GR_DYNAMIC_VERTEX_SIZE;
    int32_t index_offset = Gr_d3d_batch.index_cursor * 2;
    // The lock runs from the cursor to the buffer's end. A vertex cursor of 100 gives offset 4000
    // and size 236,000.
    gr_d3d_vb_lock(Gr_d3d_batch.vb_handle, vertex_offset, GR_DYNAMIC_VERTICES * GR_DYNAMIC_VERTEX_SIZE - vertex_offset,
                   &Gr_d3d_batch.vertices, flags);
    gr_d3d_ib_lock(Gr_d3d_batch.ib_handle, index_offset, GR_DYNAMIC_INDICES * 2 - index_offset, &Gr_d3d_batch.indices,
                   flags);
    Gr_d3d_batch.vertices_added = 0;
    Gr_d3d_batch.indices_added = 0;
    Gr_d3d_batch.open = 1;
}

// Ends the open batch and draws it. While suppress is set it does nothing, and the batch stays
// open.
void gr_d3d_flush()
{
    if (!Gr_d3d_batch.open || Gr_d3d_batch.suppress)
        return;
    Gr_d3d_batch.open = 0;
    // Both buffers must be unlocked before the device may draw from them.
    gr_d3d_vb_unlock(Gr_d3d_batch.vb_handle);
    gr_d3d_ib_unlock(Gr_d3d_batch.ib_handle);
    // The index cursor moves here, by the count added. The vertex cursor has to be moved by the
    // code that adds vertices, and the draw call takes its vertex count from that movement.
    Gr_d3d_batch.index_cursor += Gr_d3d_batch.indices_added;
    if (Gr_d3d_batch.indices_added == 0 || Gr_d3d_batch.indices_per_primitive <= 0)
        return;
    d3d8_device* device = gr_d3d_device.device;
    gr_d3d_set_stream_source(0, Gr_d3d_batch.vb_handle, GR_DYNAMIC_VERTEX_SIZE);
    // With a base vertex of 0 the index values count from the start of the whole buffer, so a
    // batch that begins at vertex 100 has to write indices from 100 up.
    gr_d3d_set_indices(Gr_d3d_batch.ib_handle, 0);
    gr_d3d_set_vertex_shader(GR_DYNAMIC_FVF);
    Gr_d3d_batch.stream_bound = 1;
    uint32_t zenable = 0;
    // Depth testing is switched off for the draw and its old value put back after it; the filters
    // of stage 0 stay as set here.
    d3d8_device_get_render_state(device, D3DRS_ZENABLE, &zenable);
    d3d8_device_set_render_state(device, D3DRS_ZENABLE, D3DZB_FALSE);
    d3d8_device_set_texture_stage_state(device, 0, D3DTSS_MINFILTER, gr_d3d_texture_filter(2));
    d3d8_device_set_texture_stage_state(device, 0, D3DTSS_MAGFILTER, gr_d3d_texture_filter(2));
    d3d8_device_set_texture_stage_state(device, 0, D3DTSS_MIPFILTER, gr_d3d_mip_filter(2));
    // The last argument counts primitives, so 12 indices at 3 for each make 4 triangles.
    d3d8_device_draw_indexed_primitive(
        device, Gr_d3d_batch.primitive_type, static_cast<uint32_t>(Gr_d3d_batch.start_vertex),
        static_cast<uint32_t>(Gr_d3d_batch.vertex_cursor - Gr_d3d_batch.start_vertex),
        static_cast<uint32_t>(Gr_d3d_batch.start_index),
        static_cast<uint32_t>(Gr_d3d_batch.indices_added / Gr_d3d_batch.indices_per_primitive));
    d3d8_device_set_render_state(device, D3DRS_ZENABLE, zenable);
}
