// The corona pass's per-glare work without a device: 164 glares (a full pool) stepped through
// their fades for one view and for four local views, half of them seen and half hidden, with the
// blinding test of each seen one.
#include <benchmark/benchmark.h>

#include <cmath>

#include "effects/glare.h"

namespace {

const char* const Table =
    "#Glares\n"
    "$Name: \"Lamp\"\n$Light Color: {255, 220, 170}\n"
    "$Corona Bitmap: \"glare_lamp.tga\"\n$Cone Angle: 140\n$Intensity: 1.0\n$Radius Distance Factor: 1.2\n"
    "$Radius Scale Factor: 0.5\n$Diminish Distance: 0\n"
    "#End\n";

// A full pool of glares in a ring about the camera at 2 to 22 units, each facing it.
void fill_pool()
{
    glare_tbl_load_text(Table);
    glare_level_reset();
    for (int32_t i = 0; i < GLARE_POOL_SIZE; ++i) {
        const float a = static_cast<float>(i) * 0.3f, d = 2.0f + static_cast<float>(i % 20);
        const vector3 at = {std::cos(a) * d, 1.0f + static_cast<float>(i % 3), std::sin(a) * d};
        const vector3 back = {-std::cos(a), 0.0f, -std::sin(a)};
        glare_create(&at, &back, 0, i, false, true, false, false);
    }
}

void BM_GlareCoronaStep(benchmark::State& state)
{
    fill_pool();
    const int32_t views = static_cast<int32_t>(state.range(0));
    const glare_view view = {{0, 1.6f, 0}, {0, 0, 1}, 45.0f, 400.0f};
    glare_corona out;
    int64_t drawn = 0;
    for (auto _ : state) {
        int32_t n = 0;
        for (glare* g = glare_world_first(); g != nullptr; g = glare_list_next(g), ++n)
            for (int32_t v = 0; v < views; ++v)
                drawn += glare_corona_step(g, v, &view, &g->position, (n & 1) == 0, false, &out);
    }
    benchmark::DoNotOptimize(drawn);
    state.SetItemsProcessed(state.iterations() * GLARE_POOL_SIZE * views);
    glare_level_reset();
}
BENCHMARK(BM_GlareCoronaStep)->Arg(1)->Arg(4);

}  // namespace
