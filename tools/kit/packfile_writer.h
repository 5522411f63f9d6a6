// Packfiles (.kpp): the member files' bytes one after another. The game never parses a packfile;
// it reads each member at the offset and size its group's table of contents gives, so the
// writer hands back that layout for the table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct kit_blob {
    std::string name; // bare file name, in the case the table of contents will give
    std::vector<uint8_t> bytes;
};

struct kit_packed_member {
    std::string name;
    int32_t size;
    int32_t offset;
};

// The packfile's bytes and where each member lies in them.
std::vector<uint8_t> kit_packfile_bytes(const std::vector<kit_blob>& files, std::vector<kit_packed_member>* layout);
// Writes path (folders made as needed); false on a write failure or a packfile over 2 GB.
bool kit_write_packfile(const std::string& path, const std::vector<kit_blob>& files,
                        std::vector<kit_packed_member>* layout = nullptr);
