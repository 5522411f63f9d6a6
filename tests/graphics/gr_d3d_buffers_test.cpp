// The buffer manager: mirrors and their uploads, reference counts through handles, the lost-
// device scratch block, the dynamic batch with its wrap and flush, and the palette store.
#include "tests/graphics/gr_d3d_fixture.h"

#include "graphics/gr_d3d_state_cache.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

struct call {
    std::string name;
    uint32_t a, b;
};
std::vector<call> Calls;
void record(const char* name, uint32_t a, uint32_t b) { Calls.push_back({name, a, b}); }

size_t count_calls(const char* name)
{
    size_t n = 0;
    for (const call& c : Calls)
        n += c.name == name;
    return n;
}

struct GrD3dBuffers : gr_d3d_fixture {
    void SetUp() override
    {
        gr_d3d_fixture::SetUp();
        start();
        Calls.clear();
    }
    static uint8_t object_byte(int32_t handle, uint32_t offset)
    {
        uint8_t* p = nullptr;
        d3d8_vb_lock(gr_d3d_vb_object(handle), 0, 0, &p, 0);
        uint8_t value = p[offset];
        d3d8_vb_unlock(gr_d3d_vb_object(handle));
        return value;
    }
};

TEST_F(GrD3dBuffers, MirroredLocksStayOffTheDeviceAndUploadTheLockedRange)
{
    int32_t handle = -1;
    ASSERT_EQ(gr_d3d_vb_create(64, D3DUSAGE_WRITEONLY, 0x142, true, &handle), D3D_OK);
    const gr_buffer* b = gr_d3d_buffer_record(handle);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->mirrored, 1);
    EXPECT_EQ(b->default_pool, 1);

    d3d8_test_set_recorder(record);
    uint8_t* p = nullptr;
    ASSERT_EQ(gr_d3d_vb_lock(handle, 8, 4, &p, 0), D3D_OK);
    EXPECT_EQ(count_calls("Lock"), 0u);
    std::memset(p, 0x11, 4);
    EXPECT_EQ(object_byte(handle, 8), 0xCD);  // nothing reached the buffer yet
    Calls.clear();
    gr_d3d_vb_unlock(handle);
    d3d8_test_set_recorder(nullptr);
    ASSERT_EQ(count_calls("Lock"), 1u);
    EXPECT_EQ(Calls[0].a, 8u);
    EXPECT_EQ(object_byte(handle, 8), 0x11);
    EXPECT_EQ(object_byte(handle, 11), 0x11);
    EXPECT_EQ(object_byte(handle, 12), 0xCD);  // only the locked range went up
    EXPECT_EQ(object_byte(handle, 7), 0xCD);

    // A size of 0 uploads the whole buffer.
    gr_d3d_vb_lock(handle, 0, 0, &p, 0);
    gr_d3d_vb_unlock(handle);
    EXPECT_EQ(object_byte(handle, 63), 0x00);
    EXPECT_EQ(object_byte(handle, 9), 0x11);
    EXPECT_EQ(gr_d3d_vb_release(handle), 0u);
    EXPECT_EQ(gr_d3d_buffer_record(handle), nullptr);
}

TEST_F(GrD3dBuffers, HandlesAndReferenceCounts)
{
    int32_t first = -1, second = -1;
    ASSERT_EQ(gr_d3d_vb_create(80, 0, GR_DYNAMIC_FVF, false, &first), D3D_OK);
    ASSERT_EQ(gr_d3d_ib_create(12, 0, D3DFMT_INDEX16, false, &second), D3D_OK);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(gr_d3d_buffer_record(second)->kind, GR_BUFFER_INDEX);
    EXPECT_NE(gr_d3d_ib_object(second), nullptr);

    // Still bound as a stream: the count comes back and the handle stays valid.
    gr_d3d_set_stream_source(0, first, 40);
    EXPECT_EQ(gr_d3d_vb_release(first), 1u);
    EXPECT_NE(gr_d3d_buffer_record(first), nullptr);
    gr_d3d_set_stream_source(0, -1, 0);
    EXPECT_EQ(gr_d3d_vb_release(first), 0u);
    EXPECT_EQ(gr_d3d_buffer_record(first), nullptr);
    EXPECT_EQ(gr_d3d_vb_release(first), 0u);  // gone: 0 and nothing else

    int32_t third = -1;
    gr_d3d_ib_release(second);
    ASSERT_EQ(gr_d3d_vb_create(4, 0, 0x142, false, &third), D3D_OK);
    EXPECT_GT(third, second);  // never reused
    gr_d3d_vb_release(third);

    // With the system-memory switch the buffers leave the default pool and have no mirror.
    gr_d3d_device.system_memory_buffers = 1;
    ASSERT_EQ(gr_d3d_vb_create(16, 0, 0x142, true, &third), D3D_OK);
    EXPECT_EQ(gr_d3d_buffer_record(third)->default_pool, 0);
    EXPECT_EQ(gr_d3d_buffer_record(third)->mirrored, 0);
    EXPECT_EQ(gr_d3d_buffer_record(third)->pool, D3DPOOL_SYSTEMMEM);
    gr_d3d_vb_release(third);
}

TEST_F(GrD3dBuffers, LocksWhileLostLandInAScratchBlockThatGrows)
{
    int32_t small = -1, large = -1;
    ASSERT_EQ(gr_d3d_vb_create(1000, 0, 0x142, false, &small), D3D_OK);
    d3d8_test_force_lost(gr_d3d_device.device, true);
    gr_d3d_buffers_device_state();
    EXPECT_EQ(Gr_d3d_last_device_state, 1);

    uint8_t* p = nullptr;
    ASSERT_EQ(gr_d3d_vb_lock(small, 0, 1000, &p, 0), D3D_OK);
    int32_t size = 0;
    const uint8_t* block = gr_d3d_scratch_block(&size);
    EXPECT_EQ(p, block);
    EXPECT_GE(size, 240000);  // as long as the longest buffer: the dynamic vertex buffer
    std::memset(p, 0x5A, 1000);

    // A longer buffer made after the block: the next lock gets a block that covers it, and
    // the lock still open on the old block can go on writing.
    uint8_t* still_open = p;
    ASSERT_EQ(gr_d3d_vb_create(300000, 0, 0x142, false, &large), D3D_OK);
    ASSERT_EQ(gr_d3d_vb_lock(large, 0, 0, &p, 0), D3D_OK);
    block = gr_d3d_scratch_block(&size);
    EXPECT_EQ(p, block);
    EXPECT_GE(size, 300000);
    std::memset(p, 0x5A, 300000);
    std::memset(still_open, 0x3C, 1000);
    gr_d3d_vb_unlock(large);
    gr_d3d_vb_unlock(small);

    // Not reset yet: the default-pool objects go; locks still work.
    d3d8_test_force_lost(gr_d3d_device.device, false);
    gr_d3d_buffers_device_state();
    EXPECT_EQ(Gr_d3d_last_device_state, 2);
    EXPECT_EQ(gr_d3d_vb_object(small), nullptr);
    EXPECT_EQ(d3d8_test_live_default_objects(gr_d3d_device.device), 0);
    // A buffer made now waits for the reset instead of blocking it.
    int32_t late = -1;
    ASSERT_EQ(gr_d3d_vb_create(64, 0, 0x142, true, &late), D3D_OK);
    EXPECT_EQ(gr_d3d_vb_object(late), nullptr);
    EXPECT_EQ(d3d8_test_live_default_objects(gr_d3d_device.device), 0);
    ASSERT_EQ(gr_d3d_vb_lock(late, 0, 0, &p, 0), D3D_OK);
    p[0] = 0x77;
    gr_d3d_vb_unlock(late);
    EXPECT_EQ(gr_d3d_vb_lock(small, 0, 0, &p, 0), D3D_OK);
    EXPECT_NE(p, nullptr);
    gr_d3d_vb_unlock(small);

    d3d_present_parameters pp = gr_d3d_device.parameters;
    ASSERT_EQ(d3d8_device_reset(gr_d3d_device.device, &pp), D3D_OK);
    gr_d3d_restore();
    EXPECT_NE(gr_d3d_vb_object(small), nullptr);
    ASSERT_NE(gr_d3d_vb_object(late), nullptr);
    EXPECT_EQ(object_byte(late, 0), 0x77);  // its mirror went up with the others
    gr_d3d_vb_release(late);
    block = gr_d3d_scratch_block(&size);
    EXPECT_EQ(block, nullptr);  // freed once the device is back
    gr_d3d_vb_release(small);
    gr_d3d_vb_release(large);
}

TEST_F(GrD3dBuffers, BatchWrapsWithDiscard)
{
    d3d8_test_set_recorder(record);
    Gr_d3d_batch.vertex_cursor = 5361;  // 5361 + 640 > 6000
    Gr_d3d_batch.index_cursor = 100;
    gr_d3d_begin_batch(D3DPT_TRIANGLELIST, 3);
    EXPECT_EQ(Gr_d3d_batch.start_vertex, 0);
    EXPECT_EQ(Gr_d3d_batch.start_index, 0);
    ASSERT_EQ(count_calls("Lock"), 2u);
    EXPECT_EQ(Calls[0].b, D3DLOCK_DISCARD);
    EXPECT_EQ(Calls[1].b, D3DLOCK_DISCARD);
    gr_d3d_flush();

    // Room left: the next batch appends without waiting for the driver.
    Calls.clear();
    Gr_d3d_batch.vertex_cursor = 5360;
    Gr_d3d_batch.index_cursor = 9040;
    gr_d3d_begin_batch(D3DPT_TRIANGLELIST, 3);
    EXPECT_EQ(Gr_d3d_batch.start_vertex, 5360);
    ASSERT_EQ(count_calls("Lock"), 2u);
    EXPECT_EQ(Calls[0].a, 5360u * 40u);
    EXPECT_EQ(Calls[0].b, D3DLOCK_NOOVERWRITE);
    EXPECT_EQ(Calls[1].a, 9040u * 2u);
    gr_d3d_flush();
    d3d8_test_set_recorder(nullptr);
}

TEST_F(GrD3dBuffers, FlushWithoutIndicesDrawsNothing)
{
    d3d8_test_set_recorder(record);
    gr_d3d_begin_batch(D3DPT_TRIANGLELIST, 3);
    int32_t cursor = Gr_d3d_batch.index_cursor;
    gr_d3d_flush();
    EXPECT_EQ(count_calls("DrawIndexedPrimitive"), 0u);
    EXPECT_EQ(Gr_d3d_batch.index_cursor, cursor);
    EXPECT_EQ(Gr_d3d_batch.open, 0);

    // Suppressed: neither opens nor flushes.
    Gr_d3d_batch.suppress = 1;
    gr_d3d_begin_batch(D3DPT_TRIANGLELIST, 3);
    EXPECT_EQ(Gr_d3d_batch.open, 0);
    Gr_d3d_batch.suppress = 0;
    d3d8_test_set_recorder(nullptr);
}

TEST_F(GrD3dBuffers, FlushDrawsTheBatchWithDepthOff)
{
    gr_d3d_end_scene();
    d3d8_device_clear(gr_d3d_device.device, 0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 0.0f, 0);
    gr_d3d_begin_scene();
    d3d8_device_set_render_state(gr_d3d_device.device, D3DRS_ZENABLE, D3DZB_TRUE);
    gr_d3d_begin_batch(D3DPT_TRIANGLELIST, 3);
    const float corners[3][2] = {{20, 20}, {200, 20}, {20, 200}};
    for (int i = 0; i < 3; ++i) {
        // Behind the cleared depth of 0: only drawn because the flush turns depth off.
        d3d8_test_tl_vertex v{corners[i][0], corners[i][1], 0.5f, 1.0f, 0xFFFF8000, 0, 0, 0, 0, 0};
        std::memcpy(Gr_d3d_batch.vertices + i * 40, &v, 40);
        uint16_t index = static_cast<uint16_t>(Gr_d3d_batch.start_vertex + i);
        std::memcpy(Gr_d3d_batch.indices + i * 2, &index, 2);
    }
    Gr_d3d_batch.vertex_cursor += 3;
    Gr_d3d_batch.vertices_added = 3;
    Gr_d3d_batch.indices_added = 3;
    d3d8_test_set_recorder(record);
    gr_d3d_flush();
    d3d8_test_set_recorder(nullptr);
    ASSERT_EQ(count_calls("DrawIndexedPrimitive"), 1u);
    EXPECT_EQ(Gr_d3d_batch.index_cursor, 3);
    EXPECT_EQ(Gr_d3d_batch.stream_bound, 1);
    uint32_t z = 0;
    d3d8_device_get_render_state(gr_d3d_device.device, D3DRS_ZENABLE, &z);
    EXPECT_EQ(z, D3DZB_TRUE);  // restored
    EXPECT_EQ(d3d8_test_read_back_buffer(gr_d3d_device.device, 40, 40) & 0xFFFFFF, 0xFF8000u);
}

TEST_F(GrD3dBuffers, PaletteStoreRoundTrip)
{
    d3d_palette_entry entries[256];
    for (int i = 0; i < 256; ++i)
        entries[i] = {static_cast<uint8_t>(i), 2, 3, 0};
    d3d8_device_set_palette_entries(gr_d3d_device.device, 7, entries);
    gr_d3d_palette_save(7);
    entries[5].red = 99;
    d3d8_device_set_palette_entries(gr_d3d_device.device, 7, entries);
    gr_d3d_palettes_restore();
    d3d_palette_entry back[256];
    d3d8_device_get_palette_entries(gr_d3d_device.device, 7, back);
    EXPECT_EQ(back[5].red, 5);
    EXPECT_EQ(back[255].blue, 3);

    gr_d3d_palette_forget(7);
    gr_d3d_palette_forget(-1);
    d3d8_device_set_palette_entries(gr_d3d_device.device, 7, entries);
    gr_d3d_palettes_restore();
    d3d8_device_get_palette_entries(gr_d3d_device.device, 7, back);
    EXPECT_EQ(back[5].red, 99);  // forgotten: nothing restored

    // Saving one number over and over keeps one block: the store still has room for another.
    for (int i = 0; i < GR_PALETTE_STORE_SIZE + 1; ++i)
        gr_d3d_palette_save(7);
    d3d8_device_set_palette_entries(gr_d3d_device.device, 8, entries);
    gr_d3d_palette_save(8);
    entries[5].red = 42;
    d3d8_device_set_palette_entries(gr_d3d_device.device, 8, entries);
    gr_d3d_palettes_restore();
    d3d8_device_get_palette_entries(gr_d3d_device.device, 8, back);
    EXPECT_EQ(back[5].red, 99);
    gr_d3d_palette_forget(7);
    gr_d3d_palette_forget(8);
}

} // namespace
