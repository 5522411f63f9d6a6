// Profiles: reading, checking and repairing one profile image as a load does, and listing a
// save location of eight profile files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file_system.h"
#include "core/save_storage.h"
#include "player_weapons/profile.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/plr_writer.h"

namespace {

namespace fs = std::filesystem;

// Times a profile's checksum, read and repair in memory, and separately the listing of profile
// files on disk. The disk case needs this object alive throughout its loop: construction points
// Program_folder at a new temporary directory and writes eight identical images there, and
// destruction removes the directory. The error code keeps a failed removal from throwing out of
// the destructor.
struct folder {
    fs::path root;
    folder()
    {
        char tmpl[] = "/tmp/zq2_bench_profiles_XXXXXX";
        root = mkdtemp(tmpl);
        std::snprintf(Program_folder, sizeof Program_folder, "%s/", root.c_str());
        fs::create_directories(root / "profiles");
        kit_plr_options o;
        o.name = "bench";
        const std::vector<uint8_t> bytes = kit_plr_file(o);
        for (int i = 0; i < 8; ++i) kit_write_file((root / "profiles" / ("p" + std::to_string(i) + ".plr")).string(), bytes);
    }
    ~folder()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

void BM_ReadCheckSanitize(benchmark::State& state)
{
    kit_plr_options o;
    o.name = "bench";
    const std::vector<uint8_t> file = kit_plr_file(o);
    player_profile profile;
    for (auto _ : state) {
        // The checksum covers PROFILE_IMAGE_SIZE bytes, while the throughput below is counted in
        // PROFILE_FILE_SIZE.
        const uint32_t sum = savefile_checksum(file.data(), PROFILE_IMAGE_SIZE);
        benchmark::DoNotOptimize(sum);
        // Reading again refills the profile, so the repair does not start from its own earlier
        // result.
        profile_image_read(&profile, file.data());
        profile_sanitize(&profile);
        benchmark::DoNotOptimize(profile.magic);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * PROFILE_FILE_SIZE);
}
BENCHMARK(BM_ReadCheckSanitize);

void BM_ListEightFiles(benchmark::State& state)
{
    folder f;
    static profile_store store;
    for (auto _ : state) {
        // Initialising inside the loop is part of the measured cost.
        profile_store_init(&store);
        benchmark::DoNotOptimize(profile_store_file_count(&store, 0));
    }
}
BENCHMARK(BM_ListEightFiles);

}  // namespace
