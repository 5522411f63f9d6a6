// 8, 32 and 64 AI characters holding machine pistols or heavy machine guns with the trigger
// held, for 600 frames, spread over a level of 32 rooms: the automatic core's update, a round
// every 150 ms, every second one traced through the hit-scan path, tracers and reloads.
#include <benchmark/benchmark.h>

#include "bench/bench_holders.h"
#include "tests/objects/scene.cpp"

namespace {

void automatic_holders(benchmark::State& state)
{
    const int32_t type = static_cast<int32_t>(state.range(0));
    const int32_t holders = static_cast<int32_t>(state.range(1));
    bench_holders h(type, holders, {type == WT_HMG ? AT_LARGE_ROUNDS : AT_SMALL_ROUNDS});
    for (auto _ : state) {
        for (int frame = 0; frame < 600; ++frame) h.frame([](gun* g) { g->gun_fire_pressed(0); });
        benchmark::DoNotOptimize(h.guns[0]->gun_get_clip());
    }
    state.SetItemsProcessed(state.iterations() * 600 * holders);
}
BENCHMARK(automatic_holders)
    ->ArgNames({"type", "holders"})
    ->ArgsProduct({{WT_MP, WT_HMG}, {8, 32, 64}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
