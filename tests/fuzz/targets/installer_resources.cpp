// The installer's own program file: the bytes become the program module whose appended
// resource block the index reads (as the installer reads itself), then the file list is read
// from its resource, every listed resource looked up and released, and the update's
// version.dat read. An input split at "\n--8<--\n" gives a second part read as a version file
// on its own.
#include "tests/fuzz/fuzz_target.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "installer/patch_files.h"
#include "installer/resource_index.h"
#include "installer/version_check.h"
#include "platform/shell/shell_test.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/patch_writer.h"

namespace {

std::string Folder;

void setup()
{
    Folder = fuzz_game_folder() + "/installer";
    std::filesystem::create_directories(Folder + "/tmp");
    setenv("TMPDIR", (Folder + "/tmp").c_str(), 1);
}

void reset()
{
    res_index_destroy();
    patch_free_temp_path();
    std::memset(&Patch_file_list, 0, sizeof Patch_file_list);
}

void read_version(const std::vector<uint8_t>& bytes)
{
    std::string path = Folder + "/version.dat";
    if (!kit_write_file(path, bytes))
        std::abort();
    Version_info info;
    if (version_file_read(path.c_str(), &info))
        version_value(info);
}

void one(const uint8_t* data, size_t size)
{
    reset();
    std::vector<std::vector<uint8_t>> parts = fuzz_split(data, size, 2);
    std::string module = Folder + "/module";
    if (!kit_write_file(module, parts[0]))
        std::abort();
    shell_module_set_self_path(module.c_str());
    if (patch_read_file_list()) {
        unsigned sum = 0;
        for (int32_t i = 0; i < Patch_file_list.count; ++i) {
            // A list read whole names no file outside the folders it is joined to.
            if (!patch_name_is_safe(Patch_file_list.names[i]))
                std::abort();
            const void* resource = nullptr;
            int32_t length = res_index_lookup(Patch_file_list.names[i], &resource);
            if (length > 0) {
                // The first and last bytes must lie inside what the index handed out.
                sum += static_cast<const uint8_t*>(resource)[0] + static_cast<const uint8_t*>(resource)[length - 1];
                res_index_release(Patch_file_list.names[i]);
            }
        }
        (void)sum;
    }
    const void* version = nullptr;
    int32_t length = res_index_lookup("VERSION.DAT", &version);
    if (length > 0) {
        const uint8_t* v = static_cast<const uint8_t*>(version);
        read_version(std::vector<uint8_t>(v, v + length));
    }
    if (parts.size() > 1)
        read_version(parts[1]);
    reset();
    shell_module_set_self_path(nullptr);
}

std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> packed(const std::vector<kit_resource>& resources)
{
    std::vector<uint8_t> out;
    std::string error;
    if (!kit_patch_pack(bytes("#!stub program\n"), resources, &out, &error)) {
        std::fprintf(stderr, "fuzz installer_resources: seed: %s\n", error.c_str());
        std::abort();
    }
    return out;
}

void seeds(fuzz_corpus* out)
{
    std::vector<kit_resource> update = {
        {"EXE", "IDR_PATCH_FILE_LIST", kit_patch_file_list({"zq2", "version.dat", "readme.txt"})},
        {"EXE", "ZQ2", bytes("new program")},
        {"EXE", "VERSION.DAT", bytes(kit_version_dat("01 00 01 ENG"))},
        {"EXE", "README.TXT", bytes("new notes")}};
    out->push_back({"update", packed(update)});
    std::vector<kit_resource> odd = {
        {"EXE", "IDR_PATCH_FILE_LIST", kit_patch_file_list({"missing.txt", std::string(300, 'n'), ""})},
        {"RCDATA", "VERSION.DAT", bytes("; comment\r\n2 3\r\n")},
        {"EXE", "EMPTY", {}}};
    out->push_back({"odd-list", packed(odd)});
    std::vector<uint8_t> with_version = packed(update);
    std::vector<uint8_t> version = bytes("; a comment\n\n0x10 010 7 DEU trailing\n");
    out->push_back({"module-and-version", fuzz_join({with_version, version})});
}

} // namespace

FUZZ_TARGET(installer_resources, setup, seeds, one);
