// Reading entity.tbl with the full 64 classes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cfile.h"
#include "core/file_index.h"
#include "core/file_system.h"
#include "core/toc.h"
#include "platform/os/os_file.h"
#include "entities/entity_class.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/entity_table_writer.h"
#include "tools/kit/table_writer.h"

namespace {

void BM_EntityClassesLoad64(benchmark::State& state)
{
    char pattern[] = "/tmp/zq2_bench_entities_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string folder = std::string(pattern) + "/";
    std::vector<kit_entity_class> classes(64);
    for (size_t i = 0; i < classes.size(); ++i) {
        kit_entity_class& c = classes[i];
        c.name = "class_" + std::to_string(i);
        c.mesh = "guard.zqc";
        c.skeleton = "humanoid";
        c.flags = {"walk", "crouch", "holds_weapons", "sentient", "humanoid", "collide_player", "collide_entity"};
        c.default_gun = "glock";
        c.lod_distances = {10, 20, 40};
        c.spheres = {{{0, 0.5f, 0}, 0.5f}, {{0, 1.3f, 0}, 0.4f}};
        c.crouch_spheres = {{{0, 0.5f, 0}, 0.5f}};
    }
    kit_write_text(folder + "entity.tbl", kit_entity_table_text(classes));
    fs_set_program_folder(folder.c_str());
    Disc_root[0] = '\0';
    fileindex_init();
    packfile_table_init();
    osfile_reset_slots();
    fileindex_add_file(Program_folder, "entity.tbl", false);
    for (auto _ : state) {
        entity_classes_load();
        benchmark::DoNotOptimize(Entity_class_count);
    }
    state.SetItemsProcessed(state.iterations() * 64);
    fileindex_free();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_EntityClassesLoad64)->Unit(benchmark::kMicrosecond);

}  // namespace
