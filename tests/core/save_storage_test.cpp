// Save files on the game folder's "profiles": the checksum and its trailer, the checks of a
// close, a short write, and the searches' wildcards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>

#include "core/file_system.h"
#include "core/save_storage.h"
#include "platform/os/os_file.h"

namespace {

namespace fs = std::filesystem;

// Points the global Program_folder at a fresh temporary folder for each test and puts the old path
// back afterwards, so no real save files are touched.
struct SaveFile : testing::Test {
    fs::path root;
    char saved[FS_MAX_PATH];
    void SetUp() override
    {
        std::snprintf(saved, sizeof saved, "%s", Program_folder);
        char tmpl[] = "/tmp/zq2_savefile_XXXXXX";
        root = mkdtemp(tmpl);
        std::snprintf(Program_folder, sizeof Program_folder, "%s/", root.c_str());
        fs::create_directories(root / "profiles");
        // Runs last, once the folder path is set and "profiles" exists.
        savefile_init();
    }
    void TearDown() override
    {
        // Needed here as well as in the test: a failed ASSERT leaves the test early, and the
        // installed table is a local variable there that would be left dangling.
        os_file_set_io(nullptr);
        std::snprintf(Program_folder, sizeof Program_folder, "%s", saved);
        fs::remove_all(root);
    }
    // Goes around the save layer, so a test sees the trailer too; put() likewise writes exact
    // bytes, damaged ones included.
    std::string bytes(const char* name) const
    {
        std::ifstream in(root / "profiles" / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void put(const char* name, const std::string& b) const { std::ofstream(root / "profiles" / name, std::ios::binary) << b; }
    bool write(const char16_t* name, const std::string& payload) const
    {
        save_file* f = savefile_open_now(SAVELOC_HARD_DISK, name, SAVEFILE_CREATE);
        if (!f) return false;
        const bool all = savefile_write(payload.data(), static_cast<int32_t>(payload.size()), 1, f) == 1;
        // The close comes first in the condition so that it runs even after a failed write;
        // otherwise the file would stay open.
        return savefile_close(f) && all;
    }
    // Reads `payload` bytes of the file, then closes it: the close's answer.
    bool read_and_close(const char16_t* name, size_t payload) const
    {
        save_file* f = savefile_open_now(SAVELOC_HARD_DISK, name, SAVEFILE_READ);
        if (!f) return false;
        std::string buffer(payload, '\0');
        // The result is ignored on purpose: the close has to give the verdict on what was read.
        if (payload) savefile_read(buffer.data(), static_cast<int32_t>(payload), 1, f);
        return savefile_close(f);
    }
};

TEST_F(SaveFile, TheTrailerIsTheRotatingChecksum)
{
    ASSERT_TRUE(write(u"abc.plr", "abc"));
    // Each step rotates left by one bit and XORs the byte in: 0x61, then 0xC2 ^ 0x62 = 0xA0, then
    // 0x140 ^ 0x63 = 0x123, stored low byte first. The explicit length 7 keeps the zero bytes in
    // the string.
    EXPECT_EQ(bytes("abc.plr"), std::string("abc\x23\x01\x00\x00", 7));
    // The top bit comes round to bit 0 before the next byte.
    EXPECT_EQ(savefile_checksum_step(0x80000000u, 0), 1u);
    EXPECT_EQ(savefile_checksum_step(0x80000000u, 0x10), 0x11u);
}

TEST_F(SaveFile, ReadingChecksTheWholeFile)
{
    ASSERT_TRUE(write(u"p.plr", "payload"));
    const std::string good = bytes("p.plr");
    // A good file is 7 payload bytes and a 4-byte trailer. The close passes only if the payload
    // was read to its end, exactly the trailer follows, and the checksum matches; the other rows
    // each break one of these.
    struct row {
        const char* what;
        std::string file;
        size_t read;
        bool ok;
    } rows[] = {
        {"whole payload read", good, 7, true},
        {"closed early", good, 3, false},
        {"one byte appended", good + "x", 7, false},
        {"trailer cut short", good.substr(0, good.size() - 1), 7, false},
        {"payload damaged", "Payload" + good.substr(7), 7, false},
    };
    for (const row& r : rows) {
        // Rewrites the file from scratch, so damage from one row does not reach the next.
        put("p.plr", r.file);
        EXPECT_EQ(read_and_close(u"p.plr", r.read), r.ok) << r.what;
    }
}

using SaveFind = SaveFile;

// The payload's write fails (a full disk); the trailer after it goes through.
int32_t Failing_writes;
// While the counter is above 0 a call writes nothing and reports 0 bytes; after that, calls go
// through to the real write.
int32_t short_write(int32_t handle, const void* buffer, int32_t n)
{
    if (Failing_writes > 0) {
        --Failing_writes;
        return 0;
    }
    return static_cast<int32_t>(::write(handle, buffer, static_cast<size_t>(n)));
}

TEST_F(SaveFile, AShortWriteFailsTheClose)
{
    const os_file_io io{nullptr, short_write};
    Failing_writes = 1;
    os_file_set_io(&io);
    save_file* f = savefile_open_now(SAVELOC_HARD_DISK, u"cut.plr", SAVEFILE_CREATE);
    ASSERT_NE(f, nullptr);
    // Two elements of three bytes each, and the return value counts complete elements, so a lost
    // write gives 0.
    EXPECT_EQ(savefile_write("abcdef", 3, 2, f), 0);
    // The trailer itself is written without error, so the close must remember the earlier failure
    // instead of judging by its own last write.
    EXPECT_FALSE(savefile_close(f));
    os_file_set_io(nullptr);
    EXPECT_TRUE(write(u"whole.plr", "abcdef"));
}

TEST_F(SaveFind, WildcardsMatchWithoutCase)
{
    // A pattern has to cover the whole name, so "ab" and "*c" both miss "abc.plr", while an empty
    // pattern matches everything.
    struct row {
        const char* name;
        const char* pattern;
        bool matches;
    } rows[] = {
        {"abc.PLR", "*.plr", true},  {"abc.plr", "*.*", true},   {"abc", "", true},
        {"abc.plr", "a?c.plr", true}, {"abc.plr", "*.dat", false}, {"abc.plr", "ABC.PLR", true},
        {"abc.plr", "ab", false},    {"a.b.plr", "*b*.plr", true}, {"abc.plr", "*c", false},
    };
    for (const row& r : rows) EXPECT_EQ(savefile_name_matches(r.name, r.pattern), r.matches) << r.name << " " << r.pattern;
}

TEST_F(SaveFind, SearchesListTheFolder)
{
    for (const char* name : {"one.plr", "TWO.PLR", "notes.txt"}) put(name, "x");
    // A set, because a folder listing comes in no fixed order.
    std::set<std::string> found;
    char16_t wide[SAVEFILE_NAME_MAX + 1];
    char narrow[SAVEFILE_NAME_MAX + 1];
    const int32_t h = savefile_find_first(SAVELOC_HARD_DISK, u"*.plr", wide, nullptr);
    // The first search call already delivers a name, so the body uses it before asking for the
    // next. A negative handle means nothing was found and skips the loop.
    for (bool more = h >= 0; more; more = savefile_find_next(SAVELOC_HARD_DISK, u"*.plr", wide, h, nullptr)) {
        savefile_narrow(wide, narrow, sizeof narrow);
        found.insert(narrow);
    }
    // A finished search keeps answering false, and its handle still has to be closed.
    EXPECT_FALSE(savefile_find_next(SAVELOC_HARD_DISK, u"*.plr", wide, h, nullptr));
    savefile_find_close(h);
    EXPECT_EQ(found, (std::set<std::string>{"one.plr", "TWO.PLR"}));
    save_find_data data;
    EXPECT_TRUE(savefile_exists(SAVELOC_HARD_DISK, u"two.plr", &data));
    // The lookup ignores case but reports the name as it is spelled on disk.
    EXPECT_STREQ(data.name, "TWO.PLR");
    EXPECT_NE(savefile_creation_time(&data), 0u);
    EXPECT_FALSE(savefile_exists(SAVELOC_HARD_DISK, u"three.plr", nullptr));
    savefile_find_close(-1);

    // Names of more than 127 characters are refused where they enter, and cut where they are found.
    const std::u16string long_name(128, u'n');
    EXPECT_EQ(savefile_open_now(SAVELOC_HARD_DISK, long_name.c_str(), SAVEFILE_CREATE), nullptr);
    // Dropping one character leaves 127, the longest name accepted.
    save_file* longest = savefile_open_now(SAVELOC_HARD_DISK, long_name.substr(1).c_str(), SAVEFILE_CREATE);
    EXPECT_NE(longest, nullptr);
    savefile_close(longest);
    // Put there directly, since the save layer would refuse to create a name of 200 characters.
    put(std::string(200, 'z').c_str(), "x");
    const int32_t z = savefile_find_first(SAVELOC_HARD_DISK, u"z*", wide, nullptr);
    ASSERT_GE(z, 0);
    EXPECT_EQ(savefile_wide_length(wide), 127u);
    savefile_find_close(z);

    // The 7s are filler that the call must overwrite.
    saveloc_record records[2] = {{0, 7}, {0, 7}};
    int32_t count = 0;
    EXPECT_EQ(saveloc_info(2, records, &count), 0);
    // There is room for two records, but the hard disk is the only location reported.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(records[0].id, SAVELOC_HARD_DISK);
    EXPECT_EQ(records[0].flags, 0);
    EXPECT_TRUE(savefile_is_invalid(-1));
    EXPECT_FALSE(savefile_is_invalid(SAVELOC_HARD_DISK));
    EXPECT_GT(savefile_free_space(), 0);
    EXPECT_TRUE(savefile_make_config_dir());
    // SetUp created only "profiles", so this folder must come from the call above.
    EXPECT_TRUE(fs::is_directory(root / "config"));
}

}  // namespace
