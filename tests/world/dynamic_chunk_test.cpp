// Dynamic render chunks: the slot capacities, the cache's keep-and-reuse rules on a real device
// (uploads counted, draws recorded), the shared buffer's batches, and a room's chunks built from
// its faces and kept while the room is locked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/timer.h"
#include "gameplay/level.h"
#include "graphics/gr_d3d_fixture.h"
#include "level_test_support.h"
#include "tools/kit/level_compiler.h"
#include "world/dynamic_chunk.h"
#include "world/face.h"
#include "world/room.h"
#include "world/solid.h"

namespace {

TEST(DynamicChunk, SlotCapacities) {
    const struct {
        int32_t slot, capacity;
    } cases[] = {{0, 40}, {1, 42}, {2, 45}, {112, 342}, {113, 344}, {114, 347}, {225, 647}, {226, 3000}, {227, 3000}};
    for (const auto& c : cases) EXPECT_EQ(dynamic_chunk_slot_capacity(c.slot), c.capacity) << c.slot;
    for (int32_t i = 1; i < CHUNK_CACHE_SLOTS; ++i)
        EXPECT_GE(dynamic_chunk_slot_capacity(i), dynamic_chunk_slot_capacity(i - 1)) << "the free list ascends";
}

std::vector<uint32_t> Draw_primitives;

struct DynamicChunkCache : gr_d3d_fixture {
    std::vector<pc_render_dynamic_chunk*> chunks;

    void SetUp() override {
        gr_d3d_fixture::SetUp();
        start(GR_WINDOW_WINDOWED, 320, 240);
        gr_d3d_begin_scene();
        dynamic_chunk_vb_cache_init();
        ASSERT_TRUE(Chunk_vb_cache.ready);
        Draw_primitives.clear();
        d3d8_test_set_recorder([](const char* call, uint32_t, uint32_t count) {
            if (std::string(call) == "DrawPrimitive") Draw_primitives.push_back(count);
        });
    }
    void TearDown() override {
        d3d8_test_set_recorder(nullptr);
        for (pc_render_dynamic_chunk* c : chunks) dynamic_chunk_free(c);
        dynamic_chunk_vb_cache_release();
        gr_d3d_fixture::TearDown();
    }

    pc_render_dynamic_chunk* chunk(int32_t triangles) {
        pc_render_dynamic_chunk* c = dynamic_chunk_alloc();
        c->bitmap = 0;
        c->triangles = static_cast<chunk_triangle*>(std::calloc(static_cast<size_t>(triangles), sizeof(chunk_triangle)));
        c->triangle_count = triangles;
        chunks.push_back(c);
        return c;
    }
    static void draw(pc_render_dynamic_chunk* c) {
        gr_mode opaque = 0x418c81u;
        dynamic_chunk_draw_cached(c, false, &opaque, true);
    }
};

TEST_F(DynamicChunkCache, ASlotKeepsItsChunkWhileItIsDrawn) {
    dynamic_chunk_vb_cache_frame();
    pc_render_dynamic_chunk* a = chunk(1000);  // 3000 vertices: the largest slots take it
    draw(a);
    EXPECT_EQ(a->slot, 226);
    EXPECT_EQ(Chunk_vb_cache.uploads, 1);
    draw(a);  // the second draw of the frame uploads nothing
    EXPECT_EQ(a->slot, 226);
    EXPECT_EQ(Chunk_vb_cache.uploads, 1);
    pc_render_dynamic_chunk* b = chunk(1001);  // 3003 vertices never take a slot
    draw(b);
    EXPECT_EQ(b->slot, -1);
    EXPECT_EQ(Chunk_vb_cache.uploads, 2);
    draw(b);
    EXPECT_EQ(Chunk_vb_cache.uploads, 3);
    EXPECT_EQ(Draw_primitives, (std::vector<uint32_t>{1000, 1000, 1001, 1001}));
    dynamic_chunk_vb_cache_end_frame();
    for (int frame = 0; frame < 3; ++frame) {
        dynamic_chunk_vb_cache_frame();
        draw(a);
        dynamic_chunk_vb_cache_end_frame();
    }
    EXPECT_EQ(Chunk_vb_cache.uploads, 3);  // drawn every frame: never offered
}

TEST_F(DynamicChunkCache, AnUndrawnChunkLosesItsSlot) {
    dynamic_chunk_vb_cache_frame();
    pc_render_dynamic_chunk* c = chunk(10);
    draw(c);
    EXPECT_EQ(c->slot, 0);
    dynamic_chunk_vb_cache_end_frame();
    dynamic_chunk_vb_cache_frame();  // c is not drawn in this frame
    dynamic_chunk_vb_cache_end_frame();
    EXPECT_EQ(Chunk_vb_cache.slots[0].idle, 1u);
    dynamic_chunk_vb_cache_frame();
    pc_render_dynamic_chunk* d = chunk(10);
    draw(d);
    EXPECT_EQ(d->slot, 0);
    EXPECT_EQ(c->slot, -1);
    draw(c);  // uploaded again, into the next slot that fits
    EXPECT_EQ(c->slot, 1);
    EXPECT_EQ(Chunk_vb_cache.uploads, 3);
    dynamic_chunk_vb_cache_end_frame();

    // The idle count is 32 bits: at 2^31 frames the slot is given up and the count restarts.
    chunk_cache_slot& s = Chunk_vb_cache.slots[0];
    dynamic_chunk_vb_cache_frame();
    s.idle = 0x80000000u;
    dynamic_chunk_vb_cache_end_frame();
    EXPECT_EQ(s.in_use, 0);
    EXPECT_EQ(s.idle, 0u);

    dynamic_chunk_vb_cache_on_reset();
    EXPECT_EQ(c->slot, -1);
    EXPECT_EQ(Chunk_vb_cache.free_count, CHUNK_CACHE_SLOTS);
}

TEST_F(DynamicChunkCache, LargeChunksStreamInBatchesOfTheSharedBuffer) {
    dynamic_chunk_vb_cache_frame();
    pc_render_dynamic_chunk* big = chunk(5000);  // 15000 vertices, more than the 12288 it holds
    draw(big);
    EXPECT_EQ(Draw_primitives, (std::vector<uint32_t>{4096, 904}));
    EXPECT_EQ(big->slot, -1);
    dynamic_chunk_vb_cache_end_frame();
}

struct DynamicChunkRoom : ::testing::Test {
    void SetUp() override {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(kit_level_compile("texture wall \"rck_wall01.tga\" ; texture slab \"rck_slab01.tga\"\n"
                                      "room hall -8 0 -8 8 4 8 walls=wall floor=wall ceiling=wall\n"
                                      "block hall slab -6 0 4 -3 3 6.5 tex=slab carvable grid=1\n",
                                      &bytes, &error))
            << error;
        ASSERT_EQ(level_load_memory(bytes, "chunks.zql"), 0);
    }
    void TearDown() override { level_unload_for_test(); }
};

TEST_F(DynamicChunkRoom, TheSlabGetsOneChunkOfItsFacesAndKeepsItWhileLocked) {
    g_room* slab = Level_state.static_solid->detail_rooms;
    ASSERT_NE(slab, nullptr);
    pc_render_dynamic_chunk* c = slab->geometry_chunks;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->next, c) << "one texture, one chunk";
    int32_t triangles = 0;
    for (const g_face* f = slab->faces; f != nullptr; f = f->next) triangles += g_face_vertex_count(f) - 2;
    EXPECT_EQ(c->triangle_count, triangles);
    EXPECT_EQ(c->bitmap, slab->faces->texture);
    EXPECT_EQ(c->triangles[0].alpha, 255);

    int32_t in_use = dynamic_chunk_pool_in_use();
    slab->flags |= G_ROOM_CHUNKS_LOCKED;
    dynamic_chunk_invalidate_room(slab);
    EXPECT_EQ(slab->geometry_chunks, c);  // only marked out of date
    EXPECT_TRUE(slab->flags & G_ROOM_CHUNKS_STALE);
    slab->flags &= ~G_ROOM_CHUNKS_LOCKED;
    dynamic_chunk_invalidate_room(slab);
    EXPECT_EQ(slab->geometry_chunks, nullptr);
    EXPECT_EQ(dynamic_chunk_pool_in_use(), in_use - 1);
    dynamic_chunk_build_room(slab);
    EXPECT_NE(slab->geometry_chunks, nullptr);
    EXPECT_FALSE(slab->flags & G_ROOM_CHUNKS_STALE);
    // A regular room without 0x40, 0x4000 or 0x8000 has no geometry chunks.
    g_room* hall = Level_state.static_solid->regular_rooms;
    dynamic_chunk_build_room(hall);
    EXPECT_EQ(hall->geometry_chunks, nullptr);
}

TEST_F(DynamicChunkRoom, AnEmptyPoolTakesTheChunksOfRoomsNotDrawnThisFrame) {
    g_room* hall = Level_state.static_solid->regular_rooms;
    g_room* slab = Level_state.static_solid->detail_rooms;
    ASSERT_NE(slab->geometry_chunks, nullptr);
    std::vector<pc_render_dynamic_chunk*> taken;
    auto fill = [&] {
        while (dynamic_chunk_pool_in_use() < DYNAMIC_CHUNK_POOL_SIZE) taken.push_back(dynamic_chunk_alloc());
    };
    // Drawn this frame, or locked: the slab keeps its chunk, and a full pool is fatal ...
    fill();
    hall->frame_stamp = Render_frame_number;
    EXPECT_DEATH(dynamic_chunk_alloc(), "Pool exceeded: pc_render_dynamic_chunk");
    hall->frame_stamp = Render_frame_number - 1;
    slab->flags |= G_ROOM_CHUNKS_LOCKED;
    EXPECT_DEATH(dynamic_chunk_alloc(), "Pool exceeded: pc_render_dynamic_chunk");
    // ... otherwise the next take compacts it away.
    slab->flags &= ~G_ROOM_CHUNKS_LOCKED;
    pc_render_dynamic_chunk* more = dynamic_chunk_alloc();
    ASSERT_NE(more, nullptr);
    taken.push_back(more);
    EXPECT_EQ(slab->geometry_chunks, nullptr);
    EXPECT_TRUE(slab->flags & G_ROOM_CHUNKS_STALE);
    EXPECT_TRUE(hall->flags & G_ROOM_DECAL_CHUNKS_STALE);
    for (pc_render_dynamic_chunk* c : taken) dynamic_chunk_free(c);
}

// The frame step moves the room marks on: the hall drawn in the last frame is not drawn in this
// one, so its slab's chunks are the compaction's to take.
struct FrameCounter : DynamicChunkRoom {};
TEST_F(FrameCounter, ChunkCompactionFreesTheRoomsNotDrawnThisFrame) {
    g_room* hall = Level_state.static_solid->regular_rooms;
    g_room* slab = Level_state.static_solid->detail_rooms;
    ASSERT_NE(slab->geometry_chunks, nullptr);
    std::vector<pc_render_dynamic_chunk*> taken;
    while (dynamic_chunk_pool_in_use() < DYNAMIC_CHUNK_POOL_SIZE) taken.push_back(dynamic_chunk_alloc());
    hall->frame_stamp = Render_frame_number;  // as the portal walk stamps what it draws
    EXPECT_DEATH(dynamic_chunk_alloc(), "Pool exceeded: pc_render_dynamic_chunk");
    frametime_update();
    pc_render_dynamic_chunk* more = dynamic_chunk_alloc();
    ASSERT_NE(more, nullptr);
    taken.push_back(more);
    EXPECT_EQ(slab->geometry_chunks, nullptr);
    for (pc_render_dynamic_chunk* c : taken) dynamic_chunk_free(c);
}

}  // namespace
