/*
 * Checks the allocator from single small blocks up to whole arenas: size classes and their free
 * lists, the heap behind them, arenas that fill from both ends, work buffers laid inside the
 * scratch arena, and groups released together. The pools and the named arenas are global and
 * outlive a test, so several checks compare with a count taken beforehand, and the scratch fixture
 * restores the buffers it replaces. Callbacks report through one shared event list, which a test
 * clears before filling it. Overruns end the process, so they run in a child by way of EXPECT_EXIT
 * and leave the parent's state as it was.
 */
#include "core/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// The order of entries is what the tests compare, so leftovers from an earlier test must be
// cleared before callbacks run.
std::vector<std::string> Events;

void note_a(void*) { Events.push_back("a"); }
// The argument must be a terminated string that is still alive when the release happens, not just
// when the callback is registered.
void note_arg(void* argument) { Events.push_back(static_cast<const char*>(argument)); }

// Other tests of this program keep live data in the arenas: create them only once.
void ensure_heaps() {
    // A null base doubles as the sign that the arenas have not been created yet; only the first
    // one is probed.
    if (mem_arena_base(&Mem_arena_1) == nullptr) {
        EXPECT_EQ(mem_heaps_init(), 1);
    }
}

}  // namespace

TEST(SmallBlocks, ClassMappingAndSizeOf) {
    mem_init();
    struct Case {
        int32_t bytes;
        bool small;
        int32_t size_of;
    };
    // Sizes round up to a multiple of 4 with a minimum of 4, so 0 gives 4 and 5 gives 8. 96 is the
    // largest small block; 97 goes to the heap, which reports the size as requested.
    const Case cases[] = {
        {0, true, 4}, {1, true, 4}, {4, true, 4}, {5, true, 8}, {8, true, 8},
        {95, true, 96}, {96, true, 96}, {97, false, 97}, {5000, false, 5000},
    };
    for (const Case& c : cases) {
        for (int32_t type : {MEM_TYPE_GENERAL, MEM_TYPE_GENERAL_ALT}) {
            void* p = mem_alloc(c.bytes, type);
            ASSERT_NE(p, nullptr) << c.bytes;
            EXPECT_EQ(mem_is_small_block(p), c.small) << c.bytes;
            EXPECT_EQ(mem_size_of(p), c.size_of) << c.bytes;
            std::memset(p, 0x5A, static_cast<size_t>(c.bytes));
            mem_free(p);
        }
    }
    EXPECT_EQ(mem_size_of(nullptr), 0);
    // Types that name no pool, arena or heap give null, even for a size that would fit a small
    // block.
    EXPECT_EQ(mem_alloc(8, 0), nullptr);
    EXPECT_EQ(mem_alloc(8, 7), nullptr);
}

TEST(SmallBlocks, BlockLiesInItsClassWindow) {
    mem_init();
    // Class c serves blocks of 4·(c + 1) bytes: class 0 holds 4 bytes, class 2 holds 12 and class
    // 23 holds 96.
    for (int32_t c = 0; c < MEM_SMALL_CLASS_COUNT; ++c) {
        void* p = mem_alloc(4 * (c + 1), MEM_TYPE_GENERAL);
        const mem_small_pool* pool = mem_small_pool_get(c);
        ASSERT_NE(pool, nullptr);
        // next_page marks the end of the committed pages, so stepping back by pages_committed
        // pages gives the lowest address a block can have. With two pages of 4096 bytes that is
        // 8192 below.
        uintptr_t window_end = addr(pool->next_page);
        EXPECT_LT(addr(p), window_end);
        EXPECT_GE(addr(p), window_end - static_cast<uintptr_t>(pool->pages_committed) * mem_page_size());
        mem_free(p);
    }
}

// More 4-byte blocks than one page holds: every one distinct, inside the class window, and
// freed blocks come back last in, first out.
TEST(SmallBlocks, FourByteFreeListSurvivesMoreThanAPage) {
    mem_init();
    const mem_small_pool* pool = mem_small_pool_get(0);
    // The pool is shared by the whole program, so later counts are measured against this one.
    int32_t before_in_use = pool->blocks_in_use;
    // With 4096-byte pages this is 1024·2 + 17 = 2065 blocks, two full pages and the start of a
    // third, hence the three committed pages expected below.
    int32_t count = mem_page_size() / 4 * 2 + 17;
    std::vector<void*> blocks;
    std::set<uintptr_t> seen;
    for (int32_t i = 0; i < count; ++i) {
        // Three bytes still get a 4-byte block, so the 4-byte pattern written below fits.
        void* p = mem_alloc(3, MEM_TYPE_GENERAL);
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(seen.insert(addr(p)).second) << "block handed out twice";
        uint32_t v = 0xA5A50000u + static_cast<uint32_t>(i);
        std::memcpy(p, &v, 4);
        blocks.push_back(p);
    }
    uintptr_t lo = *seen.begin();
    uintptr_t hi = *seen.rbegin();
    EXPECT_LT(hi - lo, static_cast<uintptr_t>(MEM_SMALL_CLASS_WINDOW));
    EXPECT_GE(pool->pages_committed, 3);
    EXPECT_EQ(pool->blocks_in_use, before_in_use + count);
    EXPECT_GE(pool->peak_in_use, pool->blocks_in_use);
    // Patterns are read back only after every block has been written. A 4-byte block cannot hold
    // an 8-byte pointer, so any wider bookkeeping stored in one would show up as damage to its
    // neighbour.
    for (int32_t i = 0; i < count; ++i) {
        uint32_t v;
        std::memcpy(&v, blocks[static_cast<size_t>(i)], 4);
        ASSERT_EQ(v, 0xA5A50000u + static_cast<uint32_t>(i)) << "a neighbour overwrote block " << i;
    }
    for (void* p : blocks) mem_free(p);
    EXPECT_EQ(pool->blocks_in_use, before_in_use);
    // The blocks were freed front to back, so they must return back to front. The test i-- > 0
    // ends the unsigned count at zero without wrapping.
    for (size_t i = blocks.size(); i-- > 0;) {
        void* p = mem_alloc(4, MEM_TYPE_GENERAL);
        ASSERT_EQ(p, blocks[i]);
    }
    // The loop above handed out the same addresses again, so the old list describes the live
    // blocks once more.
    for (void* p : blocks) mem_free(p);
}

TEST(SmallBlocks, FullClassWindowGivesNull) {
    mem_init();
    std::vector<void*> blocks;
    for (;;) {
        void* p = mem_alloc(96, MEM_TYPE_GENERAL);
        if (p == nullptr) break;
        blocks.push_back(p);
        // Stops the loop if the pool never reports that it is full.
        ASSERT_LT(blocks.size(), size_t{10000});
    }
    const mem_small_pool* pool = mem_small_pool_get(23);
    // The counts cover the whole pool, so blocks that were in use before the test do not disturb
    // them. A 4096-byte page gives 42 blocks of 96 bytes and leaves 64 bytes over.
    EXPECT_EQ(pool->pages_committed, MEM_SMALL_CLASS_WINDOW / mem_page_size());
    // Blocks never straddle pages: each page's remainder is left over.
    EXPECT_EQ(pool->blocks_in_use, (MEM_SMALL_CLASS_WINDOW / mem_page_size()) * (mem_page_size() / 96));
    for (void* p : blocks) mem_free(p);
    EXPECT_NE(mem_alloc(96, MEM_TYPE_GENERAL), nullptr);
}

TEST(SmallBlocks, FreeIgnoresAddressesThatAreNotBlockStarts) {
    mem_init();
    uint8_t* p = static_cast<uint8_t*>(mem_alloc(12, MEM_TYPE_GENERAL));
    int32_t in_use = mem_small_pool_get(2)->blocks_in_use;
    // Blocks of class 2 start 12 bytes apart, so an address 4 bytes into one is no block start and
    // the free must change nothing. An offset of 12 would instead hit the start of a neighbour.
    mem_free(p + 4);
    EXPECT_EQ(mem_small_pool_get(2)->blocks_in_use, in_use);
    mem_free(p);
    EXPECT_EQ(mem_small_pool_get(2)->blocks_in_use, in_use - 1);
}

TEST(Realloc, WithinAndAcrossClassesAndOnTheHeap) {
    mem_init();
    uint8_t* p = static_cast<uint8_t*>(mem_alloc(12, MEM_TYPE_GENERAL));
    for (int i = 0; i < 12; ++i) p[i] = static_cast<uint8_t>(i + 1);
    // 10 bytes still belong to the 12-byte class, so the block stays where it is.
    EXPECT_EQ(mem_realloc(p, 10), p);
    EXPECT_EQ(mem_realloc(p, 12), p);
    // 40 bytes need another class, so the data moves and p is dead afterwards; from here each step
    // uses only the pointer last returned.
    uint8_t* q = static_cast<uint8_t*>(mem_realloc(p, 40));
    ASSERT_NE(q, p);
    EXPECT_EQ(mem_size_of(q), 40);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(q[i], i + 1);
    // Shrinking to 5 moves the data into an 8-byte block, and only the first 5 bytes are relied on
    // from here on.
    uint8_t* s = static_cast<uint8_t*>(mem_realloc(q, 5));
    EXPECT_EQ(mem_size_of(s), 8);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s[i], i + 1);
    uint8_t* h = static_cast<uint8_t*>(mem_realloc(s, 500));
    EXPECT_FALSE(mem_is_small_block(h));
    EXPECT_EQ(mem_size_of(h), 500);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(h[i], i + 1);
    h = static_cast<uint8_t*>(mem_realloc(h, 1000));
    EXPECT_EQ(mem_size_of(h), 1000);
    EXPECT_EQ(h[4], 5);
    mem_free(h);
}

TEST(Arena, BumpsAlignTopDownAndBounds) {
    mem_arena arena = {"test arena", nullptr, 0, -1, 0, {nullptr, nullptr}};
    mem_arena_init(&arena, 4096);
    ASSERT_NE(mem_arena_base(&arena), nullptr);
    EXPECT_EQ(mem_arena_size(&arena), 4096);
    EXPECT_FALSE(mem_arena_in_use(&arena));
    char* a = static_cast<char*>(mem_arena_alloc(&arena, 1));
    char* b = static_cast<char*>(mem_arena_alloc(&arena, 1));
    // Even a 1-byte request moves the next block to a multiple of 16.
    EXPECT_EQ(b - a, 16);
    EXPECT_EQ(addr(a) % 16, 0u);
    char* c = static_cast<char*>(mem_arena_alloc_aligned64(&arena, 3));
    EXPECT_EQ(addr(c) % 64, 0u);
    EXPECT_GT(c, b);
    // Usage counts alignment gaps but ends at the last requested byte, without rounding. If the
    // base is a multiple of 64, the blocks start at 0, 16 and 64, and usage is 67.
    EXPECT_EQ(mem_arena_used(&arena), static_cast<int32_t>(c + 3 - a));
    EXPECT_TRUE(mem_arena_in_use(&arena));

    char* t1 = static_cast<char*>(mem_arena_alloc_top(&arena, 10));
    EXPECT_EQ(addr(t1) % 16, 0u);
    EXPECT_LE(t1 + 10, a + 4096);
    // Blocks from the top grow downwards, and top records the offset of the lowest one.
    EXPECT_EQ(arena.top, static_cast<int32_t>(t1 - a));
    char* t2 = static_cast<char*>(mem_arena_alloc_top_aligned64(&arena, 100));
    EXPECT_EQ(addr(t2) % 64, 0u);
    EXPECT_LE(t2 + 100, t1);
    EXPECT_TRUE(mem_arena_contains(&arena, t2));
    // The end address is exclusive: one past the last byte is outside.
    EXPECT_FALSE(mem_arena_contains(&arena, a + 4096));
    mem_arena_reset_top(&arena);
    // With nothing allocated from the top, it rests on the index of the last byte, size - 1.
    EXPECT_EQ(arena.top, 4095);

    mem_arena_release_block(&arena);
    EXPECT_EQ(mem_arena_base(&arena), nullptr);
    mem_arena_forget(&arena);
    EXPECT_EQ(mem_arena_size(&arena), 0);
}

TEST(Arena, ResetRunsCallbacksInSlotOrderThenFills) {
    mem_arena arena = {"test arena", nullptr, 0, -1, 0, {nullptr, nullptr}};
    mem_arena_init(&arena, 256);
    Events.clear();
    EXPECT_EQ(mem_arena_add_reset_callback(&arena, [] { Events.push_back("slot0"); }), 0);
    EXPECT_EQ(mem_arena_add_reset_callback(&arena, [] { Events.push_back("slot1"); }), 1);
    // There are two slots. A return value of 2 means that the callback was not stored, and it must
    // not appear among the events.
    EXPECT_EQ(mem_arena_add_reset_callback(&arena, [] { Events.push_back("never"); }), 2);
    // Writing zeros first makes sure that the 0xCD found later comes from the reset.
    std::memset(mem_arena_alloc(&arena, 100), 0, 100);
    mem_arena_alloc_top(&arena, 50);
    mem_arena_reset(&arena);
    EXPECT_EQ(Events, (std::vector<std::string>{"slot0", "slot1"}));
    EXPECT_EQ(mem_arena_used(&arena), 0);
    EXPECT_EQ(arena.top, 255);
    const uint8_t* base = static_cast<const uint8_t*>(mem_arena_base(&arena));
    for (int i = 0; i < 256; ++i) ASSERT_EQ(base[i], 0xCD) << i;
    mem_arena_release_block(&arena);
}

TEST(Arena, HeapsInitSizesAndLevelArenaReleaseNewestFirst) {
    ensure_heaps();
    // This size leaves 31 bytes above the two work buffers, which the ScratchTop fixture checks.
    EXPECT_EQ(mem_arena_size(&Mem_scratch_arena), 245791);
    EXPECT_EQ(mem_arena_size(&Mem_arena_1), 4194304);
    EXPECT_EQ(mem_arena_size(&Mem_arena_2), 5242880);
    EXPECT_EQ(mem_arena_size(&Mem_arena_3), 0x18000);
    EXPECT_EQ(mem_arena_of_type(2), &Mem_arena_2);
    EXPECT_EQ(mem_arena_of_type(4), nullptr);

    void* level = mem_alloc(64, MEM_TYPE_ARENA_2);
    EXPECT_TRUE(mem_in_level_arenas(level));
    EXPECT_TRUE(mem_arena_contains(&Mem_arena_2, level));
    // No size header precedes arena memory (the arena's first block would read before it).
    EXPECT_EQ(mem_size_of(mem_arena_base(&Mem_arena_3)), 0);
    // Arena memory cannot be resized. The result is null, so a caller must not store it over its
    // only pointer to the block.
    EXPECT_EQ(mem_realloc(level, 80), nullptr);
    mem_free(level);  // arena memory is left alone
    EXPECT_TRUE(mem_arena_in_use(&Mem_arena_2));

    Events.clear();
    // Callbacks take a plain void pointer, so these are writable arrays rather than literals, and
    // static so that they outlive the registration.
    static char first[] = "first";
    static char second[] = "second";
    static char other[] = "arena 3";
    EXPECT_NE(mem_on_release(note_arg, first, MEM_TYPE_ARENA_2), nullptr);
    EXPECT_NE(mem_on_release(note_arg, second, MEM_TYPE_ARENA_2), nullptr);
    EXPECT_NE(mem_on_release(note_arg, other, MEM_TYPE_ARENA_3), nullptr);
    // General memory has no common moment of release, so there is nothing to attach a callback to
    // and null is returned.
    EXPECT_EQ(mem_on_release(note_arg, first, MEM_TYPE_GENERAL), nullptr);
    // Runs only the callbacks of this arena, newest first; the one for arena 3 stays pending until
    // its own reset below.
    mem_arena_reset(&Mem_arena_2);
    EXPECT_EQ(Events, (std::vector<std::string>{"second", "first"}));
    const uint8_t* base = static_cast<const uint8_t*>(mem_arena_base(&Mem_arena_2));
    // Samples the 5 MiB fill at 1281 places. The odd stride lands at shifting offsets within the
    // pages, and the last byte is checked separately.
    for (int32_t i = 0; i < mem_arena_size(&Mem_arena_2); i += 4093) ASSERT_EQ(base[i], 0xCD);
    EXPECT_EQ(base[mem_arena_size(&Mem_arena_2) - 1], 0xCD);
    Events.clear();
    mem_arena_reset(&Mem_arena_2);  // callbacks run once
    EXPECT_TRUE(Events.empty());
    mem_arena_reset(&Mem_arena_3);
    EXPECT_EQ(Events, (std::vector<std::string>{"arena 3"}));
}

TEST(Arena, ScratchHoldsBothWorkBuffers) {
    mem_arena scratch = {"scratch", nullptr, 0, -1, 0, {nullptr, nullptr}};
    mem_arena_init(&scratch, MEM_SCRATCH_SIZE);
    mem_work_buffer text_buffer = {"parser text buffer", nullptr, 0, 0, 0};
    mem_work_buffer skeleton_buffer = {"skeleton-table buffer", nullptr, 0, 0, 0};
    // An allocation that did not fit would end the process, so getting past these two lines shows
    // that the arena holds both buffers.
    void* text = mem_arena_alloc(&scratch, MEM_PARSER_TEXT_BUFFER_SIZE);
    void* skeleton = mem_arena_alloc(&scratch, MEM_SKELETON_TABLE_BUFFER_SIZE);
    mem_work_buffer_install(&text_buffer, text, MEM_PARSER_TEXT_BUFFER_SIZE);
    mem_work_buffer_install(&skeleton_buffer, skeleton, MEM_SKELETON_TABLE_BUFFER_SIZE);
    EXPECT_TRUE(text_buffer.valid);
    EXPECT_EQ(mem_work_buffer_available(&skeleton_buffer), MEM_SKELETON_TABLE_BUFFER_SIZE);
    char* a = static_cast<char*>(mem_work_buffer_take(&text_buffer, 5));
    char* b = static_cast<char*>(mem_work_buffer_take(&text_buffer, 5));
    EXPECT_EQ(b - a, 16);
    // Each 5-byte take uses up 16 bytes, so two of them cost 32.
    EXPECT_EQ(mem_work_buffer_available(&text_buffer), MEM_PARSER_TEXT_BUFFER_SIZE - 32);
    mem_work_buffer_take(&text_buffer, MEM_PARSER_TEXT_BUFFER_SIZE - 32);
    EXPECT_EQ(mem_work_buffer_available(&text_buffer), 0);
    mem_arena_release_block(&scratch);
}

// The scratch arena laid out as the main loop leaves it: both work buffers at its bottom, 31
// bytes spare. The real globals are used (the arena knows its buffers); each test puts them back.
class ScratchTop : public testing::Test {
protected:
    // Copied while the fixture is constructed, before SetUp installs other memory into the
    // globals.
    mem_work_buffer saved_text = Mem_parser_text_buffer;
    mem_work_buffer saved_skeleton = Mem_skeleton_table_buffer;
    mem_arena* scratch = nullptr;
    uint8_t* base = nullptr;

    void SetUp() override {
        scratch = mem_scratch_arena();
        // The buffers must lie at the very bottom, so whatever an earlier test left in the arena
        // goes first.
        mem_arena_reset(scratch);
        base = static_cast<uint8_t*>(mem_arena_base(scratch));
        void* text = mem_arena_alloc(scratch, MEM_PARSER_TEXT_BUFFER_SIZE);
        mem_work_buffer_install(&Mem_parser_text_buffer, text, MEM_PARSER_TEXT_BUFFER_SIZE);
        void* skeleton = mem_arena_alloc(scratch, MEM_SKELETON_TABLE_BUFFER_SIZE);
        mem_work_buffer_install(&Mem_skeleton_table_buffer, skeleton, MEM_SKELETON_TABLE_BUFFER_SIZE);
        ASSERT_EQ(mem_arena_size(scratch) - mem_arena_used(scratch), 31);
    }
    void TearDown() override {
        mem_arena_reset(scratch);
        Mem_parser_text_buffer = saved_text;
        Mem_skeleton_table_buffer = saved_skeleton;
    }
    // Turns an address into a distance from the arena's start, so that it can be compared with
    // sizes and capacities.
    int32_t offset(const void* p) const { return static_cast<int32_t>(static_cast<const uint8_t*>(p) - base); }
};

TEST_F(ScratchTop, ComesDownOverIdleWorkBuffersWhichThenTakeOnlyWhatLiesBelow) {
    // Taking 200000 of 245791 bytes leaves 45791 below, which rounds down to an offset of 45776.
    // The skeleton buffer lies wholly above that and drops to a capacity of 0. The parser buffer
    // starts at offset 0, so its capacity equals the table's offset.
    void* table = mem_arena_alloc_top(scratch, 200000);
    EXPECT_EQ(addr(table) % 16, 0u);
    EXPECT_LT(offset(table), MEM_PARSER_TEXT_BUFFER_SIZE);  // down into the parser's buffer
    EXPECT_LE(offset(table) + 200000, mem_arena_size(scratch));
    EXPECT_EQ(mem_work_buffer_capacity(&Mem_skeleton_table_buffer), 0);
    EXPECT_EQ(mem_work_buffer_capacity(&Mem_parser_text_buffer), offset(table));
    EXPECT_EQ(mem_work_buffer_available(&Mem_parser_text_buffer), offset(table));
    void* text = mem_work_buffer_take(&Mem_parser_text_buffer, offset(table));
    EXPECT_EQ(text, base);

    mem_arena_reset_top(scratch);
    // Once the top is given back, both buffers have their full capacity again, even though the
    // parser buffer has been taken from in between.
    EXPECT_EQ(mem_work_buffer_capacity(&Mem_parser_text_buffer), MEM_PARSER_TEXT_BUFFER_SIZE);
    EXPECT_EQ(mem_work_buffer_capacity(&Mem_skeleton_table_buffer), MEM_SKELETON_TABLE_BUFFER_SIZE);
    // A buffer outside the arena keeps its size.
    static uint8_t storage[64] __attribute__((aligned(16)));
    mem_work_buffer loose = {"loose", nullptr, 0, 0, 0};
    mem_work_buffer_install(&loose, storage, 64);
    mem_arena_alloc_top(scratch, 100);
    EXPECT_EQ(mem_work_buffer_capacity(&loose), 64);
}

TEST_F(ScratchTop, StopsAboveWhatABusyBufferHolds) {
    mem_work_buffer_take(&Mem_parser_text_buffer, 1000);
    int32_t top = mem_arena_size(scratch) - 1;
    // The size is chosen so that the table starts at offset 1024. The 1000 bytes held below end at
    // 1008 after rounding, which leaves 1024 - 1008 = 16 available.
    void* table = mem_arena_alloc_top(scratch, top - 1024);
    EXPECT_EQ(offset(table), 1024);
    EXPECT_EQ(mem_work_buffer_available(&Mem_parser_text_buffer), 16);
    mem_arena_reset_top(scratch);

    // A busy skeleton-table buffer keeps the whole parser buffer below it too.
    mem_work_buffer_take(&Mem_skeleton_table_buffer, 16);
    int32_t skeleton = offset(Mem_skeleton_table_buffer.base);
    // This table comes down to just above the 16 bytes held in the skeleton buffer, the lowest
    // place it may reach.
    table = mem_arena_alloc_top(scratch, top - skeleton - 16);
    EXPECT_EQ(offset(table), skeleton + 16);
    EXPECT_EQ(mem_work_buffer_capacity(&Mem_parser_text_buffer), MEM_PARSER_TEXT_BUFFER_SIZE);
}

using ScratchTopDeathTest = ScratchTop;

TEST_F(ScratchTopDeathTest, OverrunsAreFatal) {
    mem_work_buffer_take(&Mem_parser_text_buffer, 1000);
    int32_t top = mem_arena_size(scratch) - 1;
    // One such table would start at offset 999 or lower, inside the 1000 bytes in use, so the
    // request must fail.
    EXPECT_EXIT(mem_arena_alloc_top(scratch, top - 999), testing::ExitedWithCode(1), "Arena exceeded: scratch");
    mem_arena_alloc_top(scratch, top - 1024);
    // The next take starts at 1008, and 1008 + 17 passes the limit of 1024 by one byte. The
    // message gives the unrounded 1000.
    EXPECT_EXIT(mem_work_buffer_take(&Mem_parser_text_buffer, 17), testing::ExitedWithCode(1),
                "Work buffer exceeded: parser text buffer \\(17 bytes requested, 1000 of 1024 in use\\)");
    // The table now lies below the arena's own fill level, so not even one byte can be added from
    // the bottom.
    EXPECT_EXIT(mem_arena_alloc(scratch, 1), testing::ExitedWithCode(1), "Arena exceeded: scratch");
    mem_arena_reset_top(scratch);

    // Anything allocated above the buffers keeps them under it.
    mem_arena_alloc(scratch, 8);
    // The 8 bytes occupy offsets 245760 to 245767. A 16-byte block from the top would be rounded
    // down to 245760 and overlap them.
    EXPECT_EXIT(mem_arena_alloc_top(scratch, 16), testing::ExitedWithCode(1), "Arena exceeded: scratch");
}

using ArenaDeathTest = testing::Test;

TEST(ArenaDeathTest, BumpPastTheEndIsFatalNamingTheArena) {
    mem_arena arena = {"level arena", nullptr, 0, -1, 0, {nullptr, nullptr}};
    mem_arena_init(&arena, 128);
    mem_arena_alloc(&arena, 100);
    // The message reports the 100 bytes really used, although the next block would start at 112.
    // Its brackets are escaped because the text is matched as a regular expression.
    EXPECT_EXIT(mem_arena_alloc(&arena, 29), testing::ExitedWithCode(1),
                "Arena exceeded: level arena \\(29 bytes requested, 100 of 128 in use\\)");
    // Coming down 28 bytes and rounding to 16 gives offset 96, which is below the 100 in use.
    EXPECT_EXIT(mem_arena_alloc_top(&arena, 28), testing::ExitedWithCode(1),
                "Arena exceeded: level arena");
    mem_arena_alloc_top(&arena, 8);
    // The 8 bytes at the top were rounded down to offset 112, just where the next block from the
    // bottom would start, so no room is left between the two.
    EXPECT_EXIT(mem_arena_alloc(&arena, 17), testing::ExitedWithCode(1), "Arena exceeded");
    mem_arena_release_block(&arena);
    // An arena whose block was released still knows its name and fails the same way, even for one
    // byte.
    EXPECT_EXIT(mem_arena_alloc(&arena, 1), testing::ExitedWithCode(1),
                "Arena exceeded: level arena");
}

TEST(ArenaDeathTest, WorkBufferPastTheEndIsFatal) {
    static uint8_t storage[64] __attribute__((aligned(16)));
    mem_work_buffer buffer = {"parser text buffer", nullptr, 0, 0, 0};
    // A buffer that was never installed has its own message, apart from the one for running out.
    EXPECT_EXIT(mem_work_buffer_take(&buffer, 1), testing::ExitedWithCode(1),
                "Work buffer not installed: parser text buffer");
    mem_work_buffer_install(&buffer, storage, 64);
    mem_work_buffer_take(&buffer, 40);
    EXPECT_EXIT(mem_work_buffer_take(&buffer, 17), testing::ExitedWithCode(1),
                "Work buffer exceeded: parser text buffer \\(17 bytes requested, 40 of 64 in use\\)");
    // The failed take happened in the child, so 40 bytes are still in use here. The next block
    // starts at 48, and 48 + 16 fills the 64 exactly.
    EXPECT_NE(mem_work_buffer_take(&buffer, 16), nullptr);
}

TEST(Groups, ReleaseRunsCallbacksNewestFirstBeforeFreeingBlocks) {
    mem_init();
    mem_group group = {nullptr, nullptr};
    EXPECT_EQ(mem_on_release(note_a, nullptr, MEM_TYPE_GROUP), nullptr);  // no current group
    mem_group_set_current(&group);
    EXPECT_EQ(mem_group_current(), &group);
    // The sizes cover two small classes and the heap, so the release has to free both kinds of
    // block.
    void* blocks[3] = {mem_alloc(16, MEM_TYPE_GROUP), mem_alloc(40, MEM_TYPE_GROUP),
                       mem_alloc(300, MEM_TYPE_GROUP)};
    mem_group_set_current(nullptr);
    // Without a current group nothing records the block, so releasing the group must leave it
    // alone and the test frees it at the end.
    void* plain = mem_alloc(16, MEM_TYPE_GROUP);  // no group: a plain block
    mem_group_set_current(&group);
    // Class 3 (16 bytes) holds the first block and the three allocation records.
    int32_t in_use_16 = mem_small_pool_get(3)->blocks_in_use;
    Events.clear();
    mem_on_release(note_a, nullptr, MEM_TYPE_GROUP);
    // The newest callback checks that no recorded block has been freed yet.
    static int32_t* expected_in_use;
    expected_in_use = &in_use_16;
    mem_on_release(
        [](void*) {
            Events.push_back(mem_small_pool_get(3)->blocks_in_use == *expected_in_use ? "b-live"
                                                                                        : "b-freed");
        },
        nullptr, MEM_TYPE_GROUP);
    mem_group_set_current(nullptr);
    mem_group_release(&group);
    EXPECT_EQ(Events, (std::vector<std::string>{"b-live", "a"}));
    // Four blocks go: the 16-byte one and the three records. The plain block is in the same class
    // and was counted too, but it stays.
    EXPECT_EQ(mem_small_pool_get(3)->blocks_in_use, in_use_16 - 4);
    EXPECT_EQ(group.allocations, nullptr);
    EXPECT_EQ(group.callbacks, nullptr);
    (void)blocks;
    mem_free(plain);
}

#if defined(__SANITIZE_ADDRESS__)
using SmallBlocksDeathTest = testing::Test;

TEST(SmallBlocksDeathTest, UseAfterFreeIsSeenInsideThePool) {
    mem_init();
    // volatile keeps the compiler from dropping the stores, above all the one after the free,
    // whose value is never read.
    volatile uint8_t* p = static_cast<uint8_t*>(mem_alloc(32, MEM_TYPE_GENERAL));
    p[0] = 1;
    mem_free(const_cast<uint8_t*>(p));
    // Pool pages stay mapped after a free, so the write is noticed only if the allocator marks the
    // freed block as poisoned for AddressSanitizer.
    EXPECT_DEATH(p[8] = 2, "use-after-poison");
}
#endif
