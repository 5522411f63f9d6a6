// The vertex and index buffer manager: every buffer of the game by int handle (at most 10000
// live), system-memory mirrors that carry a buffer's bytes across a device reset, a scratch
// block handed out by locks while the device is lost, the saved device palettes, and the
// shared dynamic buffers through which the 2D bodies batch. Main thread only; a handle passed
// to lock, unlock, release or the object getters must be live.
#pragma once

#include "platform/d3d8/d3d8.h"

#include <cstdint>

// The tables are set up in the platform start and freed at program end.
void gr_d3d_buffers_init();
void gr_d3d_buffers_shutdown();

constexpr int32_t GR_BUFFER_VERTEX = 0;
constexpr int32_t GR_BUFFER_INDEX = 1;
constexpr int32_t GR_BUFFER_TABLE_SIZE = 10000;
constexpr int32_t GR_PALETTE_STORE_SIZE = 10000;

struct gr_buffer {
    int32_t kind;
    int32_t length;
    uint8_t default_pool;
    uint8_t mirrored;
    int32_t lock_offset, lock_size, lock_flags;
    uint8_t* mirror;
    d3d8_vertex_buffer* vb;
    d3d8_index_buffer* ib;
    uint32_t usage;
    uint32_t format;        // FVF code of a vertex buffer, index format of an index buffer
    int32_t pool;
};

// The shared dynamic buffers: 6000 screen-space vertices of 40 bytes (FVF 0x2C4) and 10000
// 16-bit indices; a fresh batch always has room for 640 vertices and 960 indices.
constexpr uint32_t GR_DYNAMIC_FVF = 0x2C4;
constexpr int32_t GR_DYNAMIC_VERTEX_SIZE = 40;
constexpr int32_t GR_DYNAMIC_VERTICES = 6000;
constexpr int32_t GR_DYNAMIC_INDICES = 10000;
constexpr int32_t GR_BATCH_VERTEX_ROOM = 640;
constexpr int32_t GR_BATCH_INDEX_ROOM = 960;

struct gr_d3d_dynamic_batch {
    int32_t vb_handle = -1, ib_handle = -1;
    uint32_t first_lock_flags = D3DLOCK_DISCARD, later_lock_flags = D3DLOCK_NOOVERWRITE;
    int32_t vertex_cursor, index_cursor;
    uint8_t open;
    int32_t primitive_type;
    int32_t indices_per_primitive;
    int32_t start_vertex, start_index;
    int32_t vertices_added, indices_added;
    uint8_t* vertices;      // locked from the start vertex
    uint8_t* indices;       // locked from the start index
    uint8_t suppress;       // set by renderers that fill and draw their own buffers
    uint8_t stream_bound;   // the dynamic buffers are bound as stream 0 and indices
};
extern gr_d3d_dynamic_batch Gr_d3d_batch;

// 0 ok, 1 lost, 2 not reset, -1 another error: the last state the poll saw.
extern int32_t Gr_d3d_last_device_state;

d3d_result gr_d3d_vb_create(int32_t length, uint32_t usage, uint32_t fvf, bool keep_mirror, int32_t* handle);
d3d_result gr_d3d_ib_create(int32_t length, uint32_t usage, int32_t format, bool keep_mirror, int32_t* handle);
uint32_t gr_d3d_vb_release(int32_t handle);
uint32_t gr_d3d_ib_release(int32_t handle);
// The pointer is always writable afterwards: the mirror, the buffer or the scratch block.
d3d_result gr_d3d_vb_lock(int32_t handle, int32_t offset, int32_t size, uint8_t** pointer, uint32_t flags);
d3d_result gr_d3d_ib_lock(int32_t handle, int32_t offset, int32_t size, uint8_t** pointer, uint32_t flags);
void gr_d3d_vb_unlock(int32_t handle);
void gr_d3d_ib_unlock(int32_t handle);
d3d8_vertex_buffer* gr_d3d_vb_object(int32_t handle);
d3d8_index_buffer* gr_d3d_ib_object(int32_t handle);
// The record of a live handle, null otherwise (statistics and tests).
const gr_buffer* gr_d3d_buffer_record(int32_t handle);
int32_t gr_d3d_buffer_count();
// The lost-device scratch block and its size (tests).
const uint8_t* gr_d3d_scratch_block(int32_t* size);

void gr_d3d_buffers_device_state();
void gr_d3d_buffers_release_for_reset();
void gr_d3d_buffers_recreate();

void gr_d3d_palette_save(int32_t number);
void gr_d3d_palette_forget(int32_t number);
void gr_d3d_palettes_restore();

void gr_d3d_create_dynamic_buffers();
void gr_d3d_release_dynamic_buffers();
void gr_d3d_begin_batch(int32_t primitive_type, int32_t indices_per_primitive);
void gr_d3d_flush();
