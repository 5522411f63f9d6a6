// File-index lookups by bare name with 23,000 entries, and buffered typed reads (MB/s).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cfile.h"
#include "core/file_index.h"
#include "core/file_system.h"
#include "tools/kit/byte_writer.h"

namespace {

constexpr int32_t NAME_COUNT = 23000;

// The index i picks every part of a name, and its five digits keep the names distinct. For i = 7
// the result is "texture_00007_h.zqm"; multiples of 3 start with "snd" instead.
std::vector<std::string> make_names()
{
    std::vector<std::string> names;
    const char* kinds[] = {"tga", "zqm", "wav", "zqa", "tbl", "peg"};
    char text[64];
    for (int32_t i = 0; i < NAME_COUNT; ++i) {
        std::snprintf(text, sizeof text, "%s_%05d_%c.%s", i % 3 ? "texture" : "snd", i, 'a' + i % 26, kinds[i % 6]);
        names.push_back(text);
    }
    return names;
}

void BM_fileindex_find(benchmark::State& state)
{
    std::vector<std::string> names = make_names();
    fileindex_init();
    fileindex_entry e;
    fileindex_entry_init(&e);
    // One entry serves for every name. Its path is this local array, which stays in scope until
    // the index is freed at the end.
    char path[] = "/game/Permanent_data/x";
    e.path = path;
    for (const std::string& n : names)
        fileindex_set(n.c_str(), &e);
    // Looked up in another case than stored, as callers do.
    std::vector<std::string> queries = names;
    // Every name starts with a lower-case 's' or 't', so the subtraction is enough to make it
    // upper case.
    for (std::string& q : queries)
        q[0] = static_cast<char>(q[0] - 'a' + 'A');
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fileindex_find(queries[i].c_str()));
        // 7919 shares no factor with 23,000, so the walk visits each name once before it repeats,
        // in scattered order: 0, 7919, 15838, then 757.
        i = (i + 7919) % queries.size();
    }
    state.SetItemsProcessed(state.iterations());
    fileindex_free();
}
BENCHMARK(BM_fileindex_find);

void BM_buffered_typed_reads(benchmark::State& state)
{
    char pattern[] = "/tmp/zq2_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::string folder = std::string(pattern) + "/";
    kit_bytes b;
    const int32_t count = 1 << 18; // 1 MB of ints and floats
    for (int32_t i = 0; i < count; ++i) {
        // Even positions hold ints and odd ones floats. The timed loop reads pairs in that same
        // order, so the two must change together.
        if (i & 1)
            kit_put_f32(&b, static_cast<float>(i));
        else
            kit_put_i32(&b, i);
    }
    kit_write_file(folder + "typed.bin", b.data);
    fs_set_program_folder(folder.c_str());
    fileindex_init();
    osfile_reset_slots();
    fileindex_add_file(Program_folder, "typed.bin", false);
    for (auto _ : state) {
        cfile f;
        file_init(&f);
        file_open(&f, "typed.bin", FILE_READ);
        // The values add up to 34,359,607,296, too much for 32 bits.
        int64_t sum = 0;
        for (int32_t i = 0; i < count; i += 2) {
            sum += file_read_int(&f);
            sum += static_cast<int64_t>(file_read_float(&f));
        }
        benchmark::DoNotOptimize(sum);
        file_close(&f);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(b.data.size()));
    fileindex_free();
    // With an error code passed in, a failed removal does not throw.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_buffered_typed_reads)->Unit(benchmark::kMillisecond);

} // namespace
