// A scratch game folder for the file tests: its path has capitals and a blank, so nothing
// that lower-cases or splits paths can pass. The file system is reset around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/async_read.h"
#include "core/cfile.h"
#include "core/config_store.h"
#include "core/file_index.h"
#include "core/file_system.h"
#include "core/toc.h"
#include "platform/os/os_file.h"
#include "tools/kit/byte_writer.h"

class fs_fixture : public ::testing::Test {
protected:
    std::string folder; // ends in '/'

    void SetUp() override
    {
        char pattern[] = "/tmp/Zq2 Game Folder XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = std::string(pattern) + "/";
        fs_set_program_folder(folder.c_str());
        Disc_root[0] = '\0';
        fileindex_init();
        packfile_table_init();
        osfile_reset_slots();
        config_clear(&Config_store);
    }

    void TearDown() override
    {
        // A test that stops at a failed assertion must not leave its injected reads behind.
        os_file_set_io(nullptr);
        file_close_all();
        async_shutdown();
        fileindex_free();
        loadgroup_close_all();
        config_clear(&Config_store);
        Program_folder[0] = '\0';
        Disc_root[0] = '\0';
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    std::string path(const std::string& relative) const { return folder + relative; }

    void write(const std::string& relative, const std::vector<uint8_t>& bytes) const
    {
        ASSERT_TRUE(kit_write_file(path(relative), bytes));
    }

    void write_text(const std::string& relative, const std::string& text) const
    {
        write(relative, std::vector<uint8_t>(text.begin(), text.end()));
    }

    // Puts a file on disk and in the index under its bare name.
    void add_loose(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        write(name, bytes);
        fileindex_add_file(Program_folder, name.c_str(), false);
    }
};
