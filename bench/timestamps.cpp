// Timestamp tests run on hundreds of paths a frame: elapsed and time-left checks over a
// spread of deadlines, and setting deadlines.
#include "core/timer.h"

#include <benchmark/benchmark.h>

#include <vector>

static std::vector<timestamp> spread(int count)
{
    std::vector<timestamp> list(count);
    for (int i = 0; i < count; i++)
        timestamp_set(list[i], (i * 7919) % 20000 - 5000);
    return list;
}

static void BM_TimestampElapsed(benchmark::State& state)
{
    timestamp_reset_clocks(TIMESTAMP_WRAP - 3000);
    std::vector<timestamp> list = spread(1024);
    for (auto _ : state) {
        int elapsed = 0;
        for (timestamp ts : list)
            elapsed += timestamp_elapsed(ts);
        benchmark::DoNotOptimize(elapsed);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}
BENCHMARK(BM_TimestampElapsed);

static void BM_TimestampTimeLeft(benchmark::State& state)
{
    std::vector<timestamp> list = spread(1024);
    for (auto _ : state) {
        int64_t sum = 0;
        for (timestamp ts : list)
            sum += timestamp_time_left(ts);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}
BENCHMARK(BM_TimestampTimeLeft);

static void BM_TimestampSet(benchmark::State& state)
{
    std::vector<timestamp> list(1024);
    for (auto _ : state) {
        for (size_t i = 0; i < list.size(); i++)
            timestamp_set(list[i], static_cast<int>(i));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}
BENCHMARK(BM_TimestampSet);
