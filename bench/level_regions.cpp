// Level regions: the point query of physics, AI and the object frame over a full table of 64
// regions (spheres, axis boxes and turned boxes in turn), for a point inside the last region and
// for one outside them all, figures per query.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "world/level_region.h"

namespace {

void fill_regions() {
    level_regions_reset();
    for (int32_t i = 0; i < LEVEL_REGION_MAX; ++i) {
        level_region& r = Level_regions[Level_region_count++];
        r = level_region{};
        r.kind = 1 + i % 3;
        r.uid = i;
        r.enabled = 1;
        r.position = {static_cast<float>(i) * 4.0f, 0.0f, 0.0f};
        const float a = static_cast<float>(i) * 0.3f;
        r.orientation = {{std::cos(a), 0, -std::sin(a)}, {0, 1, 0}, {std::sin(a), 0, std::cos(a)}};
        r.size = {2, 2, 2};
        r.radius_squared = 1.0f;
        r.bounds_min = {r.position.x - 1.5f, -1.5f, -1.5f};
        r.bounds_max = {r.position.x + 1.5f, 1.5f, 1.5f};
    }
}

void BM_FindRegionInsideTheLast(benchmark::State& state) {
    fill_regions();
    const vector3 point = {static_cast<float>(LEVEL_REGION_MAX - 1) * 4.0f, 0.2f, 0.1f};
    for (auto _ : state) benchmark::DoNotOptimize(level_find_region(&point));
    level_regions_reset();
}
BENCHMARK(BM_FindRegionInsideTheLast);

void BM_FindRegionOutsideAll(benchmark::State& state) {
    fill_regions();
    const vector3 point = {2.0f, 10.0f, 0.0f};
    for (auto _ : state) benchmark::DoNotOptimize(level_find_region(&point));
    level_regions_reset();
}
BENCHMARK(BM_FindRegionOutsideAll);

}  // namespace
