// db_debris.tbl through its start-up reader; every kept entry is then checked against the
// table's limits, as the level start relies on them when it loads the meshes.
#include "tests/fuzz/fuzz_target.h"

#include <cstdlib>
#include <cstring>

#include "objects/dest_brush.h"
#include "tools/kit/db_debris_writer.h"

namespace {

void one(const uint8_t* data, size_t size)
{
    fuzz_reset_files();
    fuzz_put_file("db_debris.tbl", data, size);
    db_debris_read_table();
    if (Db_debris_count < 0 || Db_debris_count > DB_DEBRIS_MAX)
        std::abort();
    for (int32_t i = 0; i < Db_debris_count; ++i) {
        const db_debris_entry& e = Db_debris[i];
        if (e.mesh_count < 1 || e.mesh_count > DB_DEBRIS_MAX_MESHES || e.in_use || e.loaded_count != 0)
            std::abort();
        for (int32_t m = 0; m < e.mesh_count; ++m)
            if (std::memchr(e.mesh_names[m], '\0', sizeof e.mesh_names[m]) == nullptr)
                std::abort();
    }
}

void seeds(fuzz_corpus* out)
{
    std::vector<kit_db_debris> full;
    for (int32_t i = 0; i < 9; ++i)
        full.push_back({"rubble " + std::to_string(i), i, {"a.k3d", "b.k3d", "c.k3d", "d.k3d", "e.k3d"}});
    out->push_back({"nine-records.tbl", fuzz_bytes(kit_db_debris_table_text(full))});
    out->push_back({"one-record.tbl", fuzz_bytes(kit_db_debris_table_text({{"wall", 1, {"wall_chunk.k3d"}}}))});
    out->push_back({"demo-db_debris.tbl", fuzz_demo_file("db_debris.tbl")});
}

} // namespace

FUZZ_TARGET(db_debris_table, nullptr, seeds, one, FUZZ_TABLE_FATALS);
