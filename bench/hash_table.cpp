// Name lookups in a table the size of the file index (23,000 names).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/hash_table.h"

namespace {

// This count sizes the name list, goes to hash_table_build and bounds the fill loops, so changing
// it scales all of them together.
constexpr int32_t NAME_COUNT = 23000;

// The running index is part of each text, so no two names are equal. For example, i = 0 gives
// snd_00000_a.tga, i = 1 gives Texture_00001_b.zqm and i = 27 gives snd_00027_b.zqa.
std::vector<std::string> make_names() {
    std::vector<std::string> names;
    names.reserve(NAME_COUNT);
    const char* kinds[] = {"tga", "zqm", "wav", "zqa", "tbl", "peg"};
    char text[64];
    for (int32_t i = 0; i < NAME_COUNT; ++i) {
        std::snprintf(text, sizeof text, "%s_%05d_%c.%s", i % 3 ? "Texture" : "snd", i,
                      'a' + i % 26, kinds[i % 6]);
        names.push_back(text);
    }
    return names;
}

}  // namespace

static void BM_hash_find_by_name(benchmark::State& state) {
    std::vector<std::string> names = make_names();
    hash_table_name<int32_t> table;
    hash_table_init(&table);
    hash_table_build(&table, NAME_COUNT);
    for (int32_t i = 0; i < NAME_COUNT; ++i) hash_table_set(&table, names[static_cast<size_t>(i)].c_str(), i);
    // Lookups in a different case, as callers pass names as written in tables.
    std::vector<std::string> queries = names;
    for (std::string& q : queries) {
        // Only the letters a to z move, by the fixed ASCII distance of 32. Digits, underscores and
        // dots stay, so snd_00000_a.tga becomes SND_00000_A.TGA.
        for (char& c : q) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hash_table_get(&table, queries[i].c_str()));
        // Wraps with a compare rather than a division, which would add its own cost to the timed
        // lookup.
        i = i + 1 == queries.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
    hash_table_destroy(&table);
}
BENCHMARK(BM_hash_find_by_name);

static void BM_hash_miss_by_name(benchmark::State& state) {
    std::vector<std::string> names = make_names();
    hash_table_name<int32_t> table;
    hash_table_init(&table);
    hash_table_build(&table, NAME_COUNT);
    for (int32_t i = 0; i < NAME_COUNT; ++i) hash_table_set(&table, names[static_cast<size_t>(i)].c_str(), i);
    // Every stored name begins with Texture_ or snd_, so this key is never in the table.
    for (auto _ : state) benchmark::DoNotOptimize(hash_table_get(&table, "missing_file_name.tga"));
    state.SetItemsProcessed(state.iterations());
    hash_table_destroy(&table);
}
BENCHMARK(BM_hash_miss_by_name);

static void BM_hash_find_by_int(benchmark::State& state) {
    hash_table_int<int32_t> table;
    hash_table_init(&table);
    hash_table_build(&table, 10000);
    for (int32_t k = 1; k <= 10000; ++k) hash_table_set(&table, k, k);
    int32_t k = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hash_table_get(&table, k));
        // Stays within the stored keys 1 to 10000. Key 0 was never set, and reaching it would time
        // a miss.
        k = k == 10000 ? 1 : k + 1;
    }
    state.SetItemsProcessed(state.iterations());
    hash_table_destroy(&table);
}
BENCHMARK(BM_hash_find_by_int);
