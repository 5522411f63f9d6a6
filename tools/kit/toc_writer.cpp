// Table-of-contents writers.
#include "tools/kit/toc_writer.h"

#include "tools/kit/byte_writer.h"

#include <algorithm>
#include <cctype>

std::vector<uint8_t> kit_master_toc_bytes(const std::vector<kit_master_record>& records)
{
    kit_bytes b;
    kit_put_i32(&b, static_cast<int32_t>(records.size()));
    for (const kit_master_record& r : records) {
        kit_put_cstring(&b, r.group_name);
        kit_put_cstring(&b, r.group_file_path);
    }
    return b.data;
}

std::vector<uint8_t> kit_group_toc_bytes(const kit_toc_group& g)
{
    // The flags come before everything that depends on them, so a reader knows which layout
    // follows. A packed group carries the packfile's id and name and an offset per file; a loose
    // one has neither, and a path per file instead.
    kit_bytes b;
    kit_put_cstring(&b, g.name);
    kit_put_cstring(&b, g.second_name);
    kit_put_i32(&b, g.flags);
    bool packed = (g.flags & KIT_GROUP_PACKED) != 0;
    if (packed) {
        kit_put_i32(&b, g.packfile_id);
        kit_put_cstring(&b, g.packfile_name);
    }
    kit_put_i32(&b, static_cast<int32_t>(g.files.size()));
    for (const kit_toc_file& f : g.files) {
        kit_put_cstring(&b, f.name);
        kit_put_i32(&b, f.size);
        if (packed)
            kit_put_i32(&b, f.offset);
        else
            kit_put_cstring(&b, f.path);
    }
    return b.data;
}

bool kit_write_master_toc(const std::string& path, const std::vector<kit_master_record>& records)
{
    return kit_write_file(path, kit_master_toc_bytes(records));
}

bool kit_write_group_toc(const std::string& path, const kit_toc_group& group)
{
    return kit_write_file(path, kit_group_toc_bytes(group));
}

static std::string lower(std::string s)
{
    // The lambda takes an unsigned char because tolower is undefined for negative values other
    // than EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

static bool write_table(const std::string& game_folder, const kit_toc_group& g, kit_master_record* record_out)
{
    // Only the file name is lower-cased; the record keeps the group's spelling, so "Maps" is
    // paired with "maps.toc_group". The record is filled only after the table has been written,
    // and a null record_out is allowed.
    std::string toc_name = lower(g.name) + ".toc_group";
    if (!kit_write_group_toc(game_folder + "/" + toc_name, g))
        return false;
    if (record_out)
        *record_out = {g.name, toc_name};
    return true;
}

bool kit_write_loose_group(const std::string& game_folder, const std::string& name, int32_t flags,
                           const std::string& folder, const std::vector<kit_blob>& files,
                           kit_master_record* record_out)
{
    // The packed bit is cleared whatever the caller passed, so flags of 0x3 become 0x1 and the
    // placeholder packfile id of -1 is not written to the table.
    kit_toc_group g{name, name, flags & ~KIT_GROUP_PACKED, -1, "", {}};
    for (const kit_blob& f : files) {
        // The same relative path serves for writing the file and for its table entry, so the two
        // cannot disagree.
        std::string relative = folder.empty() ? f.name : folder + "/" + f.name;
        if (!kit_write_file(game_folder + "/" + relative, f.bytes))
            return false;
        g.files.push_back({f.name, static_cast<int32_t>(f.bytes.size()), 0, relative});
    }
    return write_table(game_folder, g, record_out);
}

bool kit_write_packed_group(const std::string& game_folder, const std::string& name, int32_t flags,
                            int32_t packfile_id, const std::string& packfile_name,
                            const std::vector<kit_blob>& files, kit_master_record* record_out)
{
    // The packfile goes first because its writer reports the names, sizes and offsets that the
    // table lists. If it fails, no table is written.
    std::vector<kit_packed_member> layout;
    if (!kit_write_packfile(game_folder + "/" + packfile_name, files, &layout))
        return false;
    kit_toc_group g{name, name, flags | KIT_GROUP_PACKED, packfile_id, packfile_name, {}};
    for (const kit_packed_member& m : layout)
        g.files.push_back({m.name, m.size, m.offset, ""});
    return write_table(game_folder, g, record_out);
}
