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
