// Timestamp tests run on hundreds of paths a frame: elapsed and time-left checks over a
// spread of deadlines, and setting deadlines. And the frame floor of an idle game: frames that
// do no work, each held to the minimum frame time; the CPU the wait costs its thread
// (cpu_share, of one core) and how many frame intervals lie within 0.5 ms of the floor.
#include "core/timer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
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

static double thread_cpu_seconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

static void BM_FrameFloorIdle(benchmark::State& state)
{
    timer_init();
    frametime_reset();
    frametime_update();
    const double floor_s = Frametime_min;
    int64_t near = 0, frames = 0;
    double cpu = 0, wall = 0;
    auto last = std::chrono::steady_clock::now();
    for (auto _ : state) {
        double cpu0 = thread_cpu_seconds();
        frametime_update();
        cpu += thread_cpu_seconds() - cpu0;
        auto now = std::chrono::steady_clock::now();
        double interval = std::chrono::duration<double>(now - last).count();
        last = now;
        wall += interval;
        near += interval - floor_s <= 0.5e-3 && interval >= floor_s - 0.5e-3;
        ++frames;
    }
    state.counters["cpu_share"] = wall > 0 ? cpu / wall : 0;
    state.counters["near_floor"] = frames > 0 ? static_cast<double>(near) / static_cast<double>(frames) : 0;
}
BENCHMARK(BM_FrameFloorIdle)->Unit(benchmark::kMillisecond)->Iterations(600)->Repetitions(5);
