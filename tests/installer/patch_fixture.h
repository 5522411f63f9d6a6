// Shared set-up of the installer tests: a private folder per test with the installer's
// temporary folder, config home and runtime folder inside it, resources packed by the kit
// into a stub that the index then reads as the program's own, and a clean index and list.
#pragma once

#include "installer/patch_files.h"
#include "installer/resource_index.h"
#include "platform/shell/shell_test.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/patch_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace patch_test {

namespace fs = std::filesystem;

inline std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_text(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<uint8_t> bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

inline mode_t mode_of(const fs::path& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

inline void reset_installer()
{
    res_index_destroy();
    patch_free_temp_path();
    std::memset(&Patch_file_list, 0, sizeof Patch_file_list);
}

class PatchTest : public testing::Test {
public:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "zq2_patch_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        tmp = root / "tmp";
        fs::create_directories(tmp);
        setenv("TMPDIR", tmp.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root / "system").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        fs::create_directories(root / "run");
        reset_installer();
    }
    void TearDown() override
    {
        reset_installer();
        shell_module_set_self_path(nullptr);
        for (const char* name : {"TMPDIR", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_RUNTIME_DIR"})
            unsetenv(name);
        std::error_code ignored;
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root, ignored);
    }

    // Packs the resources behind a small stub and makes that file the program's own module.
    void use_resources(const std::vector<kit_resource>& resources)
    {
        std::vector<uint8_t> packed;
        std::string error;
        ASSERT_TRUE(kit_patch_pack(bytes("#!stub program\n"), resources, &packed, &error)) << error;
        use_file(packed);
    }
    void use_file(const std::vector<uint8_t>& file)
    {
        fs::path path = root / ("module" + std::to_string(modules++));
        ASSERT_TRUE(kit_write_file(path.string(), file));
        shell_module_set_self_path(path.c_str());
    }
    // The three files of an update, listed by the given names.
    static std::vector<kit_resource> update(const std::vector<std::string>& list,
                                            const std::string& version = "01 00 01 ENG")
    {
        return {{"EXE", "IDR_PATCH_FILE_LIST", kit_patch_file_list(list)},
                {"EXE", "ZQ2", bytes("new program")},
                {"EXE", "VERSION.DAT", bytes(kit_version_dat(version))},
                {"EXE", "README.TXT", bytes("new notes")}};
    }
    fs::path temp_folder() const { return tmp / ("zq2patch-" + std::to_string(getuid())); }

    fs::path root, tmp;
    int modules = 0;
};

}  // namespace patch_test
