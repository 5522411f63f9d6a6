// Tables of contents: the master "pc.toc_master" (group name and group file path per group)
// and one "%s.toc_group" per group (loose files with their paths, or members of one packfile
// with their offsets). Names and paths are written exactly as given; the game lower-cases only
// its lookup keys. Also writes whole groups: their loose files or packfile plus the table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/packfile_writer.h"

constexpr int32_t KIT_GROUP_ON_DISC = 0x1;
constexpr int32_t KIT_GROUP_PACKED = 0x2;
constexpr int32_t KIT_GROUP_RESIDENT = 0x4;

struct kit_master_record {
    std::string group_name;
    std::string group_file_path; // relative to the game folder
};

struct kit_toc_file {
    std::string name;
    int32_t size;
    int32_t offset;   // packed groups
    std::string path; // loose groups: relative to the group's root
};

struct kit_toc_group {
    std::string name;
    std::string second_name;
    int32_t flags;
    int32_t packfile_id;
    std::string packfile_name;
    std::vector<kit_toc_file> files;
};

std::vector<uint8_t> kit_master_toc_bytes(const std::vector<kit_master_record>& records);
std::vector<uint8_t> kit_group_toc_bytes(const kit_toc_group& group);
bool kit_write_master_toc(const std::string& path, const std::vector<kit_master_record>& records);
bool kit_write_group_toc(const std::string& path, const kit_toc_group& group);

// Writes the files under game_folder/<folder>/ and "<name>.toc_group" (lower-cased) in the
// game folder; returns the master record through record_out.
bool kit_write_loose_group(const std::string& game_folder, const std::string& name, int32_t flags,
                           const std::string& folder, const std::vector<kit_blob>& files,
                           kit_master_record* record_out);
// Writes game_folder/<packfile_name> and the group's table.
bool kit_write_packed_group(const std::string& game_folder, const std::string& name, int32_t flags,
                            int32_t packfile_id, const std::string& packfile_name,
                            const std::vector<kit_blob>& files, kit_master_record* record_out);
