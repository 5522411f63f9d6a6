// Game-folder fixture for the bitmap, screen and font tests: a scratch folder whose files are
// put straight into the file index, holding the start-up tables the bitmap manager needs; the
// bitmap manager, fonts and language are reset around each test.
#pragma once

#include <gtest/gtest.h>

#include "core/cfile.h"
#include "core/file_index.h"
#include "core/file_system.h"
#include "core/localize.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/peg_writer.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bm_test {

inline std::vector<uint8_t> solid_rgba(int w, int h, uint8_t r, uint8_t g, uint8_t b, int frames = 1)
{
    std::vector<uint8_t> px;
    for (int i = 0; i < w * h * frames; i++)
        px.insert(px.end(), {r, g, b, 255});
    return px;
}

inline std::vector<uint8_t> peg_bytes(const std::vector<kit_peg_image>& images)
{
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(kit_peg(images, &out, &error)) << error;
    return out;
}

}  // namespace bm_test

struct bm_fixture : ::testing::Test {
    std::string folder;  // ends in '/'

    void SetUp() override
    {
        char pattern[] = "/tmp/zq2_bm_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = std::string(pattern) + "/";
        fs_set_program_folder(folder.c_str());
        fileindex_init();
        packfile_table_init();
        osfile_reset_slots();
        add_text("high_res_hud.tbl", "\r\n");
        add_text("kbm.tbl", "#Start\r\n#End\r\n");
        bm_shutdown();
        gr_release_fonts();
        lang_set(LANG_ENGLISH);
    }

    void TearDown() override
    {
        bm_shutdown();
        gr_release_fonts();
        lang_set(LANG_ENGLISH);
        file_close_all();
        fileindex_free();
        Program_folder[0] = '\0';
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // Puts a file in the folder and in the index under its bare name (replacing one indexed before).
    void add(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        ASSERT_TRUE(kit_write_file(folder + name, bytes));
        fileindex_add_file(folder.c_str(), name.c_str(), false);
    }
    void add_text(const std::string& name, const std::string& text) const
    {
        add(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    void add_peg(const std::string& name, const std::vector<kit_peg_image>& images) const
    {
        add(name, bm_test::peg_bytes(images));
    }
    // bm_init with a misc.peg holding the placeholder.
    void init_with_misc() const
    {
        add_peg("misc.peg", {kit_peg_image_32("misc-static.tga", 4, 4, bm_test::solid_rgba(4, 4, 255, 0, 255))});
        bm_init();
        ASSERT_GE(bm_placeholder(), 0);
    }
};
