// Small-block allocation and free against the heap, and the arena bump.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "core/memory.h"

static void BM_small_block_alloc_free(benchmark::State& state) {
    // The library may call this function several times while it settles the iteration count, so
    // mem_init runs again on each call.
    mem_init();
    const int32_t bytes = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        // Only one block is live at a time, so this times the shortest path through the allocator.
        void* p = mem_alloc(bytes, MEM_TYPE_GENERAL);
        benchmark::DoNotOptimize(p);
        mem_free(p);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_small_block_alloc_free)->Arg(4)->Arg(24)->Arg(96);

// A burst of 1,000 live blocks of mixed classes, freed in reverse: the free lists stay busy.
static void BM_small_block_burst(benchmark::State& state) {
    mem_init();
    std::vector<void*> blocks(1000);
    for (auto _ : state) {
        for (size_t i = 0; i < blocks.size(); ++i) {
            // 7 and 93 share no factor, so the sizes run through every value from 4 to 96: block 0
            // gets 4 bytes, block 1 gets 11, block 13 gets 95 and block 14 wraps to 9.
            blocks[i] = mem_alloc(static_cast<int32_t>(4 + (i * 7) % 93), MEM_TYPE_GENERAL);
        }
        // The index is unsigned, so it is tested before it is lowered; a test for i >= 0 would
        // never fail.
        for (size_t i = blocks.size(); i-- > 0;) mem_free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(blocks.size()));
}
BENCHMARK(BM_small_block_burst);

static void BM_heap_malloc_free(benchmark::State& state) {
    for (auto _ : state) {
        void* p = std::malloc(static_cast<size_t>(state.range(0)));
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_heap_malloc_free)->Arg(24);

static void BM_arena_bump(benchmark::State& state) {
    mem_arena arena = {"bench arena", nullptr, 0, -1, 0, {nullptr, nullptr}};
    mem_arena_init(&arena, 1 << 20);
    for (auto _ : state) {
        // Resets while at least one more 24-byte request still fits in the 1 MiB block. The reset
        // happens with the timer paused, so the figure is the bump alone.
        if (mem_arena_used(&arena) > (1 << 20) - 64) {
            state.PauseTiming();
            mem_arena_reset(&arena);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(mem_arena_alloc(&arena, 24));
    }
    mem_arena_release_block(&arena);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_arena_bump);
