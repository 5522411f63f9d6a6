// The installer has no hot path; these keep its two loops honest: building the resource index
// over a packed program, and copying a game-sized program into place against cp.
#include "installer/resource_index.h"
#include "platform/shell/shell_path.h"
#include "platform/shell/shell_test.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/patch_writer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// mkdtemp fills in the X's within the string itself, so pattern holds the real name afterwards. If
// it fails, the shared temporary directory is returned, a case the cleanup has to recognise.
fs::path make_folder()
{
    std::string pattern = (fs::temp_directory_path() / "zq2_bench_patch_XXXXXX").string();
    return mkdtemp(pattern.data()) ? fs::path(pattern) : fs::temp_directory_path();
}

// Defined before Cleanup and so destroyed after it, which keeps the path valid while the cleanup's
// destructor uses it.
const fs::path Bench_folder = make_folder();

struct cleanup {
    ~cleanup()
    {
        // Removal happens only for a folder made here, as otherwise the whole temporary directory
        // would go. The error code overload reports a failure without throwing out of a
        // destructor.
        std::error_code ignored;
        if (Bench_folder != fs::temp_directory_path())
            fs::remove_all(Bench_folder, ignored);
    }
} Cleanup;

fs::path bench_folder()
{
    return Bench_folder;
}

void BM_ResourceIndexBuild(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<kit_resource> resources;
    for (int i = 0; i < count; i++)
        resources.push_back({"EXE", "RESOURCE_" + std::to_string(i) + ".DAT", std::vector<uint8_t>(64, 'r')});
    std::vector<uint8_t> packed;
    std::string error;
    kit_patch_pack(std::vector<uint8_t>(4096, 's'), resources, &packed, &error);
    fs::path file = bench_folder() / ("index_" + std::to_string(count));
    kit_write_file(file.string(), packed);
    // The index is built from this file as if it were the running program. The path is reset
    // below, before file goes out of scope.
    shell_module_set_self_path(file.c_str());
    for (auto _ : state) {
        // Dropping the old index first makes every iteration build from nothing. The last one
        // stays for the lookups after the loop.
        res_index_destroy();
        bool built = res_index_build();
        benchmark::DoNotOptimize(built);
    }
    // Every resource found again by name, as extraction looks them up.
    const void* data;
    for (const kit_resource& r : resources)
        if (res_index_lookup(r.name.c_str(), &data) != 64)
            state.SkipWithError("a resource was not found");
    res_index_destroy();
    shell_module_set_self_path(nullptr);
}
BENCHMARK(BM_ResourceIndexBuild)->Arg(3)->Arg(1000);

constexpr size_t COPY_BYTES = 50u << 20;

fs::path copy_source()
{
    static fs::path source = [] {
        fs::path path = bench_folder() / "zq2_50mb";
        std::vector<uint8_t> bytes(COPY_BYTES);
        // Keeps bits 24 to 31 of the product, so the contents vary: i = 1 gives 158 and i = 2
        // gives 60.
        for (size_t i = 0; i < bytes.size(); i++)
            bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
        kit_write_file(path.string(), bytes);
        return path;
    }();
    return source;
}

void BM_CopyIntoPlace(benchmark::State& state)
{
    fs::path source = copy_source(), target = bench_folder() / "zq2";
    for (auto _ : state) {
        if (!shell_copy_file(source.c_str(), target.c_str(), false))
            state.SkipWithError("copy failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * COPY_BYTES));
}
BENCHMARK(BM_CopyIntoPlace)->Unit(benchmark::kMillisecond);

void BM_CopyWithCp(benchmark::State& state)
{
    fs::path source = copy_source(), target = bench_folder() / "zq2_cp";
    // The sync puts the flush to disk inside the timing, along with starting the shell and cp. The
    // quotes keep a path with spaces whole.
    std::string command = "cp '" + source.string() + "' '" + target.string() + "' && sync '" + target.string() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cp failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * COPY_BYTES));
}
BENCHMARK(BM_CopyWithCp)->Unit(benchmark::kMillisecond);

}  // namespace
