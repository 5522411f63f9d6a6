// Packfile writer.
#include "tools/kit/packfile_writer.h"

#include "tools/kit/byte_writer.h"

#include <cstdint>

// Joins the files without padding or header and records each one's size and start as it goes. The
// start is the output's length before the append, so files of 10 and 5 bytes get offsets 0 and 10.
std::vector<uint8_t> kit_packfile_bytes(const std::vector<kit_blob>& files, std::vector<kit_packed_member>* layout)
{
    std::vector<uint8_t> out;
    if (layout)
        layout->clear();
    for (const kit_blob& f : files) {
        if (layout)
            layout->push_back({f.name, static_cast<int32_t>(f.bytes.size()), static_cast<int32_t>(out.size())});
        out.insert(out.end(), f.bytes.begin(), f.bytes.end());
    }
    return out;
}

bool kit_write_packfile(const std::string& path, const std::vector<kit_blob>& files,
                        std::vector<kit_packed_member>* layout)
{
    size_t total = 0;
    for (const kit_blob& f : files)
        total += f.bytes.size();
    // Checked before packing, because the layout narrows sizes and offsets to int32_t.
    if (total > INT32_MAX)
        return false;
    return kit_write_file(path, kit_packfile_bytes(files, layout));
}
