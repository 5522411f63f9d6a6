// Profiles on a throw-away game folder: its "profiles" and "config" folders, a level list of
// numbered sections, fresh slots and store, and kit-made profile files.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file_system.h"
#include "interface/levels_table.h"
#include "interface/popup.h"
#include "core/save_storage.h"
#include "tests/support/levels_fixture.h"
#include "player_weapons/cheat.h"
#include "player_weapons/profile.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/plr_writer.h"

namespace fs = std::filesystem;

struct profile_folder {
    fs::path root;
    char saved_folder[FS_MAX_PATH];

    profile_folder()
    {
        std::snprintf(saved_folder, sizeof saved_folder, "%s", Program_folder);
        char tmpl[] = "/tmp/zq2_profiles_XXXXXX";
        root = mkdtemp(tmpl);
        std::snprintf(Program_folder, sizeof Program_folder, "%s/", root.c_str());
        fs::create_directories(root / "profiles");
    }
    ~profile_folder()
    {
        std::snprintf(Program_folder, sizeof Program_folder, "%s", saved_folder);
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path profiles() const { return root / "profiles"; }
    void put(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        ASSERT_TRUE(kit_write_file((profiles() / name).string(), bytes));
    }
    std::vector<uint8_t> get(const std::string& name) const
    {
        std::vector<uint8_t> bytes;
        kit_read_file((profiles() / name).string(), &bytes);
        return bytes;
    }
};

// The kit's image for a name, with its volumes matching the game's module defaults.
inline kit_plr_options kit_options(const std::string& name)
{
    kit_plr_options o;
    o.name = name;
    return o;
}

struct profile_fixture : ::testing::Test {
    profile_folder folder;

    void SetUp() override
    {
        Player_settings_defaults = {{0.5f, 0.5f, 0.5f}, 1, 1.5f};
        for (player_profile& slot : Profile_slots) {
            slot.name[0] = '\0';
            profile_init(&slot);
        }
        Profile_save_source = nullptr;
        savefile_init();
        profile_store_init(&Profile_store);
        // Sections l00.zql ... l43.zql and "THE_END", with l05s6.zql as section 7.
        std::vector<std::string> files = test_numbered_level_files();
        files[7] = "l05s6.zql";
        test_use_level_files(files);
        popup_reset();
        cheat_clear_all();
    }
    void TearDown() override
    {
        profile_store_reset(&Profile_store);
        levels_reset();
    }

    // Lists the folder and loads file i into the cache.
    player_profile* load(int32_t file)
    {
        profile_store_init(&Profile_store);
        EXPECT_GT(profile_store_file_count(&Profile_store, 0), file);
        return profile_store_get(&Profile_store, 0, file);
    }
};
