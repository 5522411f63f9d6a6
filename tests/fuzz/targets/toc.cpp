// Tables of contents: "pc.toc_master" and one group table, split at "\n--8<--\n", with a kit
// packfile beside them; the group is mounted and every file it lists is read through the index.
#include "tests/fuzz/fuzz_target.h"

#include "core/cfile.h"
#include "core/file_index.h"
#include "core/file_system.h"
#include "core/toc.h"
#include "tools/kit/packfile_writer.h"
#include "tools/kit/toc_writer.h"

namespace {

// The packfile, its index and the loose file are all built from this list. The loose seed repeats
// the size of "first file", 10 bytes, as a literal, so a change here needs one there.
const std::vector<kit_blob> Files = {{"one.tbl", fuzz_bytes("first file")}, {"two.bin", fuzz_bytes("2")}};

void setup()
{
    fuzz_reset_files();
    std::vector<uint8_t> pack = kit_packfile_bytes(Files, nullptr);
    fuzz_put_file("group.kpp", pack);
    fuzz_put_file("Group/one.tbl", Files[0].bytes);
}

void one(const uint8_t* data, size_t size)
{
    // Groups are closed first because a failed toc_init or a fatal error on the previous input
    // skips the closing at the end.
    loadgroup_close_all();
    fuzz_reset_files();
    std::vector<std::vector<uint8_t>> parts = fuzz_split(data, size, 2);
    fuzz_put_file("pc.toc_master", parts[0]);
    fuzz_put_file("group.toc_group", parts[1]);
    if (!toc_init())
        return;
    content_group* g = loadgroup_find("group");
    // The group is absent when the master table does not list it. Its entries are walked only once
    // mounting has succeeded.
    if (g != nullptr && loadgroup_mount("group")) {
        for (int32_t i = 0; i < g->entry_count; ++i) {
            cfile f;
            // The handle is initialised before the open because file_close below runs after a
            // failed open too.
            file_init(&f);
            if (file_open(&f, g->entries[i].name, FILE_READ) == 0) {
                char buffer[64];
                // The contents are thrown away; what counts is the reading. The loop ends on 0 at
                // the end of the file and on a negative result alike.
                while (file_read(&f, buffer, sizeof buffer) > 0) {
                }
            }
            file_close(&f);
        }
        loadgroup_unmount("group");
    }
    loadgroup_close_all();
}

void seeds(fuzz_corpus* out)
{
    std::vector<uint8_t> master = kit_master_toc_bytes({{"Group", "group.toc_group"}});
    std::vector<kit_packed_member> layout;
    // The bytes are not kept: this call is made for the layout, so that the sizes and offsets in
    // the index agree with the group.kpp that setup() builds from the same list.
    kit_packfile_bytes(Files, &layout);
    kit_toc_group packed{"Group", "Group", KIT_GROUP_PACKED, 7, "group.kpp", {}};
    for (const kit_packed_member& m : layout)
        packed.files.push_back({m.name, m.size, m.offset, ""});
    // Here the entry points at a file of its own, the Group/one.tbl that setup() writes, instead
    // of an offset in a packfile.
    kit_toc_group loose{"Group", "Group", KIT_GROUP_RESIDENT, -1, "", {{"one.tbl", 10, 0, "Group/one.tbl"}}};
    out->push_back({"packed", fuzz_join({master, kit_group_toc_bytes(packed)})});
    out->push_back({"loose", fuzz_join({master, kit_group_toc_bytes(loose)})});
    // The demo's master table is paired with the built loose group table, which one() writes as
    // group.toc_group whatever the master lists.
    out->push_back({"demo-master", fuzz_join({fuzz_demo_file("pc.toc_master"), kit_group_toc_bytes(loose)})});
}

} // namespace

FUZZ_TARGET(toc, setup, seeds, one, "Pool exceeded: %s");
