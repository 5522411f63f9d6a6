// 8, 32 and 64 AI characters firing assault rifles (bursts, as the AI orders them, one after
// another) or combined rifles (rifle and launcher held together) for 600 frames, spread over a
// level of 32 rooms: the families' update, every second rifle round traced through the hit-scan
// path, tracers, grenades launched every 2.1 s and reloads.
#include <benchmark/benchmark.h>

#include "bench/bench_holders.h"
#include "tests/objects/scene.cpp"

namespace {

void two_mode_holders(benchmark::State& state)
{
    const int32_t type = static_cast<int32_t>(state.range(0));
    const int32_t holders = static_cast<int32_t>(state.range(1));
    bench_holders h(type, holders, {AT_MEDIUM_ROUNDS, AT_GRENADES});
    const auto press = [type](gun* g) {
        if (type == WT_ASSAULT) {
            g->gun_fire_once(0, 0);
        } else {
            g->gun_fire_pressed(0);
            g->gun_fire_pressed(1);
        }
    };
    for (auto _ : state) {
        for (int frame = 0; frame < 600; ++frame) h.frame(press);
        benchmark::DoNotOptimize(h.guns[0]->gun_get_clip());
    }
    // The combined rifle's pool holds 32: past that the rest stand unarmed.
    state.counters["armed"] = static_cast<double>(h.guns.size());
    state.SetItemsProcessed(state.iterations() * 600 * static_cast<int64_t>(h.guns.size()));
}
BENCHMARK(two_mode_holders)
    ->ArgNames({"type", "holders"})
    ->ArgsProduct({{WT_ASSAULT, WT_OICW}, {8, 32, 64}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
