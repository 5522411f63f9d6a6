// The first-person preload's file set: 200 names listed into a fresh set, as at start-up.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "player_weapons/fpgun.h"

static void BM_fp_file_list_200_insertions(benchmark::State& state)
{
    std::vector<std::string> names;
    char text[48];
    for (int i = 0; i < FP_FILE_LIST_CAPACITY; ++i) {
        std::snprintf(text, sizeof text, "fp_weapon_%03d%s", i, i % 2 ? ".zqc" : "_kcm.peg");
        names.emplace_back(text);
    }
    for (auto _ : state) {
        fp_file_list list;
        for (int i = 0; i < FP_FILE_LIST_CAPACITY; ++i) fp_file_list_add(&list, names[i].c_str(), 1 + i % 2);
        benchmark::DoNotOptimize(list.set.free_count);
    }
}
BENCHMARK(BM_fp_file_list_200_insertions);

// The start-up preload itself over the kit's demo folder, with the weapon kit's files in it:
// every family's list gathered and each file loaded once (a second preload finds them loaded,
// so one cold iteration is what start-up pays). Run from the repository root, with
// SDL_VIDEODRIVER=offscreen where there is no display.
#include <unistd.h>

#include <filesystem>

#include "bench/bench_device.h"
#include "core/memory.h"
#include "graphics/bitmap.h"
#include "models/animation.h"
#include "models/character.h"
#include "models/skeleton.h"
#include "models/static_mesh.h"
#include "platform/os/os_file.h"
#include "tools/kit/demo_build.h"

namespace {

std::string Demo_folder;

void remove_demo_folder()
{
    std::error_code ignored;
    std::filesystem::remove_all(Demo_folder, ignored);
}

bool demo_folder_up()
{
    char pattern[] = "/tmp/zq2_bench_fp_preload_XXXXXX";
    if (!mkdtemp(pattern)) return false;
    Demo_folder = pattern;
    std::atexit(remove_demo_folder);
    std::string error;
    if (!kit_build_demo("demo", Demo_folder, &error)) {
        std::fprintf(stderr, "fp_preload bench: %s\n", error.c_str());
        return false;
    }
    const std::string files = Demo_folder + "/Permanent_data/";
    if (!bench_device_folder(files)) return false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(files, ec))
        if (entry.is_regular_file()) fileindex_add_file(files.c_str(), entry.path().filename().c_str(), false);
    mem_heaps_init();
    k3d_cache_init();
    if (!bench_open_device()) return false;
    bm_init();
    anim_init();
    skeleton_load_table();
    character_init();
    return true;
}

}  // namespace

static void BM_fp_preload_all_demo_weapon_kit(benchmark::State& state)
{
    static const bool ready = demo_folder_up();
    if (!ready) {
        state.SkipWithError("no demo folder (run from the repository root) or no device");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(fpgun_preload_all());
    // A preload that found nothing would time nothing.
    const int32_t owner = static_cast<int32_t>(FP_PRELOAD_OWNER);
    if (character_find_for_owner("fp_glock", owner) == nullptr || character_find_for_owner("fp_arm_2", owner) == nullptr)
        state.SkipWithError("the pistol's first-person files were not loaded");
}
BENCHMARK(BM_fp_preload_all_demo_weapon_kit)->Iterations(1)->Unit(benchmark::kMillisecond);
