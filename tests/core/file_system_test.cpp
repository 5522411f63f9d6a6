// File-system root: path helpers, OS-file slots, shared packfile handles, the packfile LRU,
// writing new files, the disc lookup and the copy from disc.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "spine/game_main.h"
#include "fs_fixture.h"
#include "platform/os/os_file.h"
#include "platform/os/volume_label.h"
#include "tools/kit/packfile_writer.h"
#include "tools/kit/toc_writer.h"

namespace {

// Bytes count up from start and wrap after 255, so the value of a byte tells its position in the
// file.
std::vector<uint8_t> counting_bytes(int n, uint8_t start)
{
    std::vector<uint8_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = static_cast<uint8_t>(start + i);
    return v;
}

TEST(PathHelpers, ExtensionsAndDirectories)
{
    char out[FS_MAX_PATH];
    // The new extension may come with or without its dot and replaces the old one; a name without
    // an extension gets it appended.
    path_set_extension(out, "data\\level.zql", "tbl");
    EXPECT_STREQ(out, "data\\level.tbl");
    path_set_extension(out, "data\\level.zql", ".tbl");
    EXPECT_STREQ(out, "data\\level.tbl");
    path_set_extension(out, "noext", "peg");
    EXPECT_STREQ(out, "noext.peg");

    // The last '.' of the whole path counts, even inside a folder name.
    EXPECT_EQ(path_strip_extension(out, "my.folder/file"), 2);
    EXPECT_STREQ(out, "my");
    EXPECT_EQ(path_strip_extension(out, "plain"), 5);
    EXPECT_STREQ(out, "plain");
    // Source and destination may be the same buffer.
    char same[FS_MAX_PATH] = "in.place.txt";
    path_strip_extension(same, same);
    EXPECT_STREQ(same, "in.place");

    // The dot belongs to the extension. A name without one gives an empty string, not null, so the
    // result can be compared directly.
    EXPECT_STREQ(path_get_extension("a/b.c/d.tbl"), ".tbl");
    EXPECT_STREQ(path_get_extension("none"), "");

    // Either separator counts, and the last one of the two kinds wins.
    path_strip_directory(out, "a\\b/c\\file.txt");
    EXPECT_STREQ(out, "file.txt");
    path_strip_directory(out, "bare.txt");
    EXPECT_STREQ(out, "bare.txt");

    path_to_os("a\\b\\c.txt", out, sizeof(out));
    EXPECT_STREQ(out, "a/b/c.txt");
}

class FileSystem : public fs_fixture {};

TEST_F(FileSystem, RelativePathsAndFolders)
{
    char out[FS_MAX_PATH];
    // A path under the game folder or under Disc_root loses that prefix, and any other path comes
    // back as it was. The two separators count as equal in the comparison, so "/media/disc\"
    // matches a root ending in "/", while the rest keeps its backslashes.
    path_make_relative((folder + "sub/x.txt").c_str(), out);
    EXPECT_STREQ(out, "sub/x.txt");
    std::snprintf(Disc_root, sizeof(Disc_root), "/media/disc/");
    path_make_relative("/media/disc\\movies\\a.bik", out);
    EXPECT_STREQ(out, "movies\\a.bik");
    path_make_relative("/elsewhere/a", out);
    EXPECT_STREQ(out, "/elsewhere/a");

    // Takes a path relative to the game folder, with backslashes, and creates each level.
    // path_make_dirs takes a full path instead and returns 0 on success.
    EXPECT_TRUE(path_create_folders("Config\\Saved Games\\"));
    EXPECT_TRUE(std::filesystem::is_directory(path("Config/Saved Games")));
    EXPECT_EQ(path_make_dirs((folder + "Deep/er/est").c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(path("Deep/er/est")));
}

TEST_F(FileSystem, SixthOpenFailsUntilOneCloses)
{
    for (int i = 0; i < 6; ++i)
        add_loose("f" + std::to_string(i) + ".bin", counting_bytes(4, 0));
    int slots[5];
    for (int i = 0; i < 5; ++i) {
        slots[i] = osfile_open(("f" + std::to_string(i) + ".bin").c_str(), 0);
        ASSERT_GE(slots[i], 0);
    }
    EXPECT_EQ(slots[0], 4); // the top of the free stack goes first
    // f5.bin exists, so it is refused for want of a slot: five files may be open at a time.
    EXPECT_EQ(osfile_open("f5.bin", 0), -1);
    EXPECT_TRUE(osfile_close(slots[2]));
    // Closing a slot twice or closing -1 is reported as false, and neither frees a slot a second
    // time.
    EXPECT_FALSE(osfile_close(slots[2]));
    EXPECT_FALSE(osfile_close(-1));
    int again = osfile_open("f5.bin", 0);
    // The slot freed last is the first to be handed out again.
    EXPECT_EQ(again, slots[2]);
    EXPECT_EQ(osfile_open("missing.bin", 0), -1);
}

// A packed group with three members, mounted through the kit's writers.
class Packfiles : public fs_fixture {
protected:
    // Writes the members into one packfile, registers it under id, and then gives the index an
    // entry for each member. From then on osfile_open finds a member by its bare name and reaches
    // it through packfile id, offset and size. An ASSERT in here ends just this helper, not the
    // test that called it.
    void make_packfile(int32_t id, const std::string& file_name, const std::vector<kit_blob>& members)
    {
        std::vector<kit_packed_member> layout;
        ASSERT_TRUE(kit_write_packfile(path(file_name), members, &layout));
        ASSERT_TRUE(packfile_register(id, file_name.c_str(), true));
        // Keys must outlive the entries: a deque keeps them in place.
        for (const kit_packed_member& m : layout)
            keys.push_back(m.name);
        // keys also holds the names of packfiles made earlier, so the members of this one start at
        // base.
        size_t base = keys.size() - layout.size();
        for (size_t i = 0; i < layout.size(); ++i) {
            fileindex_entry e;
            fileindex_entry_init(&e);
            // The flag is what makes an open go to the packfile; a loose entry has packfile_id -1
            // instead.
            e.flags = FILEINDEX_FLAG_PACKED;
            e.packfile_id = id;
            e.offset = layout[i].offset;
            e.size = layout[i].size;
            fileindex_set(keys[base + i].c_str(), &e);
        }
    }
    std::deque<std::string> keys;
};

TEST_F(Packfiles, TwoFilesOfOnePackfileReadAlternately)
{
    make_packfile(7, "Shared.kpp", {{"a.bin", counting_bytes(64, 0)}, {"b.bin", counting_bytes(64, 100)}});
    int a = osfile_open("A.BIN", 0);
    int b = osfile_open("b.bin", 0);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // Both files count as users of one shared handle, so a single packfile is open.
    EXPECT_EQ(Packfile_shares[7].users, 2);
    EXPECT_EQ(packfile_open_count(), 1);
    uint8_t buf[8];
    // Each file keeps its own position although the handle is shared. Round 2, for example, must
    // read 16 from a and 116 from b; without a position for each file, one read would continue
    // where the other stopped.
    for (int round = 0; round < 4; ++round) {
        ASSERT_EQ(osfile_read(a, buf, 1, 8), 8);
        EXPECT_EQ(buf[0], round * 8);
        ASSERT_EQ(osfile_read(b, buf, 1, 8), 8);
        EXPECT_EQ(buf[0], 100 + round * 8);
    }
    // Closing one never closes the shared handle under the other.
    EXPECT_TRUE(osfile_close(a));
    ASSERT_EQ(osfile_read(b, buf, 1, 8), 8);
    // Four rounds of 8 bytes put b at offset 32, hence 100 + 32.
    EXPECT_EQ(buf[0], 132);
    EXPECT_TRUE(osfile_seek(b, 2, 0)); // from the file's own start
    ASSERT_EQ(osfile_read(b, buf, 1, 1), 1);
    EXPECT_EQ(buf[0], 102);
    // A packed entry cannot be written, and the attempt takes no slot.
    EXPECT_EQ(osfile_open("a.bin", OSFILE_MODE_WRITE), -1);
    // b still holds one slot, so exactly four more opens fit. Had the refused write kept a slot,
    // the fourth would fail.
    for (int i = 0; i < 4; ++i)
        EXPECT_GE(osfile_open("a.bin", 0), 0);
    EXPECT_EQ(osfile_open("a.bin", 0), -1);
}

TEST_F(Packfiles, LeastRecentlyUsedNeverClosesABusyHandle)
{
    // The single member of packfile id starts with id * 40, so one byte read shows which packfile
    // it came from.
    for (int id = 0; id < 5; ++id)
        make_packfile(id, "P" + std::to_string(id) + ".kpp",
                      {{"m" + std::to_string(id) + ".bin", counting_bytes(16, static_cast<uint8_t>(id * 40))}});
    int slots[5];
    for (int id = 0; id < 4; ++id) {
        slots[id] = osfile_open(("m" + std::to_string(id) + ".bin").c_str(), 0);
        ASSERT_GE(slots[id], 0);
    }
    // Four open packfiles are the limit the next open runs into.
    EXPECT_EQ(packfile_open_count(), 4);
    // Every open handle has a reader: the fifth opens beyond the limit rather than steal one.
    slots[4] = osfile_open("m4.bin", 0);
    ASSERT_GE(slots[4], 0);
    EXPECT_EQ(packfile_open_count(), 5);
    // Reading from each slot shows that the fifth open closed none of the handles still in use.
    for (int id = 0; id < 5; ++id) {
        uint8_t b = 0;
        ASSERT_EQ(osfile_read(slots[id], &b, 1, 1), 1);
        EXPECT_EQ(b, id * 40);
    }
    // With readers gone, the least recently used handle is the one that goes.
    for (int id = 0; id < 5; ++id)
        osfile_close(slots[id]);
    // Opening a sixth packfile closes an idle one, so the count stays at five. Packfile 0 was used
    // longest ago and is the one to go, which leaves 1 open for the explicit close below to bring
    // the count down to four.
    make_packfile(5, "P5.kpp", {{"m5.bin", counting_bytes(4, 200)}});
    int s = osfile_open("m5.bin", 0);
    ASSERT_GE(s, 0);
    EXPECT_EQ(packfile_open_count(), 5);
    osfile_close(s);
    EXPECT_TRUE(packfile_close(1));
    EXPECT_EQ(packfile_open_count(), 4);
    // A closed packfile reopens on demand.
    s = osfile_open("m1.bin", 0);
    ASSERT_GE(s, 0);
    uint8_t b = 0;
    ASSERT_EQ(osfile_read(s, &b, 1, 1), 1);
    EXPECT_EQ(b, 40);
}

TEST_F(Packfiles, OutOfRangeIdsAreRefused)
{
    // Ids 120 and -1 are outside the table of packfiles; registering, getting a handle and closing
    // have to check the id for themselves.
    EXPECT_FALSE(packfile_register(120, "x.kpp", true));
    EXPECT_FALSE(packfile_register(-1, "x.kpp", true));
    EXPECT_EQ(packfile_get_handle(120), -1);
    EXPECT_FALSE(packfile_close(-1));
    fileindex_entry e;
    fileindex_entry_init(&e);
    e.flags = FILEINDEX_FLAG_PACKED;
    // The index takes an entry without looking at its packfile id, so the check has to happen when
    // the file is opened.
    e.packfile_id = 500;
    fileindex_set("bad.bin", &e);
    // Six tries are more than the five slots, so a slot lost in each would leave none for the
    // loose files below.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(osfile_open("bad.bin", 0), -1);
    // The refusals took no slot: five loose files still open.
    for (int i = 0; i < 5; ++i) {
        std::string name = "ok" + std::to_string(i);
        add_loose(name, counting_bytes(1, 0));
        EXPECT_GE(osfile_open(name.c_str(), 0), 0);
    }
}

TEST_F(FileSystem, NewFileUnderAFolderWithCapitalsAndABlank)
{
    // The name is not in the index yet. Opening for write creates the file in the game folder and
    // adds the entry, so that the look-ups below find it in any case.
    int s = osfile_open("Saved Game.DAT", OSFILE_MODE_WRITE);
    ASSERT_GE(s, 0);
    EXPECT_EQ(osfile_write(s, "hello", 1, 5), 5);
    EXPECT_TRUE(osfile_close(s));
    EXPECT_TRUE(std::filesystem::exists(path("Saved Game.DAT")));

    const fileindex_entry* e = fileindex_find("saved game.dat");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->path), folder + "Saved Game.DAT"); // path case kept
    s = osfile_open("SAVED GAME.dat", 0);
    ASSERT_GE(s, 0);
    char buf[8] = {};
    // Asks for 8 bytes and gets the 5 there are. The zeroed buffer ends the string, since the read
    // adds no terminator.
    EXPECT_EQ(osfile_read(s, buf, 1, 8), 5);
    EXPECT_STREQ(buf, "hello");
    EXPECT_TRUE(osfile_exists("Saved Game.DAT"));
    EXPECT_EQ(osfile_get_size(e->path), 5);
}

// Fake drives: label links point at device files the mounts table names.
class DiscLookup : public fs_fixture {
protected:
    // Builds a label folder with one link for each disc label, pointing at an empty file that
    // plays the device, and a mounts table with the given text. The look-up goes from label to
    // device and from device to mount point, so a test can break either step.
    void make_drives(const std::vector<std::pair<std::string, std::string>>& labels_to_devices,
                     const std::string& mounts_text)
    {
        std::filesystem::create_directories(path("by-label"));
        std::filesystem::create_directories(path("dev"));
        for (const auto& [label, device] : labels_to_devices) {
            write_text("dev/" + device, "");
            // The target is relative to the by-label folder that holds the link, hence the leading
            // "..".
            ASSERT_EQ(symlink(("../dev/" + device).c_str(), path("by-label/" + label).c_str()), 0);
        }
        write_text("mounts", mounts_text);
        volume_set_sources(path("mounts").c_str(), path("by-label").c_str());
    }
    void TearDown() override
    {
        // The sources are global, so they are dropped before the base tear-down and do not reach
        // the next test.
        volume_set_sources(nullptr, nullptr);
        fs_fixture::TearDown();
    }
    // As the mounts table writes it: blanks as \040.
    std::string dev(const std::string& name)
    {
        std::string out;
        for (char c : folder + "dev/" + name)
            out += c == ' ' ? std::string("\\040") : std::string(1, c);
        return out;
    }
};

TEST_F(DiscLookup, LabelInAnyCaseGivesTheMountPoint)
{
    // \x5f in a link name stands for an underscore, so the label must be unescaped and then
    // compared without regard to case. The other disc comes first in both lists and has to be
    // passed over.
    make_drives({{"OTHER", "sr1"}, {"zanquore2\\x5f1", "sr0"}},
                dev("sda1") + " / ext4 rw 0 0\n" + dev("sr1") + " /media/other iso9660 ro 0 0\n" + dev("sr0") +
                    " /media/My\\040Disc udf ro 0 0\n");
    char root[FS_MAX_PATH];
    ASSERT_TRUE(disc_find_drive(root));
    // \040 in the mount point is turned back into a blank, and a closing slash is added so that
    // file names can be appended directly.
    EXPECT_STREQ(root, "/media/My Disc/");
}

TEST_F(DiscLookup, NoSuchLabelOrBeyondTheFirstHundredMounts)
{
    std::string mounts;
    for (int i = 0; i < 100; ++i)
        mounts += "tmpfs /tmp/m" + std::to_string(i) + " tmpfs rw 0 0\n";
    mounts += dev("sr0") + " /media/cd iso9660 ro 0 0\n";
    make_drives({{"ZANQUORE2_1", "sr0"}}, mounts);
    // Starts with old text to show that a failed look-up empties the result.
    char root[FS_MAX_PATH] = "stale";
    EXPECT_FALSE(disc_find_drive(root));
    EXPECT_STREQ(root, "");

    volume_set_sources(path("mounts").c_str(), path("no-labels").c_str());
    EXPECT_FALSE(disc_find_drive(root));
}

TEST_F(FileSystem, CopyFromDisc)
{
    std::filesystem::create_directories(path("disc"));
    std::snprintf(Disc_root, sizeof(Disc_root), "%sdisc/", folder.c_str());
    // A piece is 262144 bytes, so the copy takes a full piece and a second one of 37856.
    std::vector<uint8_t> movie = counting_bytes(300000, 3); // more than one 256 KB piece
    write("disc/intro.bik", movie);
    // The file is copied under the same name into the game folder, and the size asked for must be
    // met.
    ASSERT_TRUE(osfile_copy_from_disc("intro.bik", static_cast<int32_t>(movie.size())));
    std::vector<uint8_t> copied;
    ASSERT_TRUE(kit_read_file(path("intro.bik"), &copied));
    EXPECT_EQ(copied, movie);

    // A source shorter than asked fails and leaves no partial file behind.
    EXPECT_FALSE(osfile_copy_from_disc("intro.bik", static_cast<int32_t>(movie.size()) + 10));
    EXPECT_FALSE(std::filesystem::exists(path("intro.bik")));

    // With no disc there is nothing to copy, and the game folder's own file is left alone.
    Disc_root[0] = '\0';
    // The name exists in the game folder but on no disc. This failure comes before anything is
    // written, so the clean-up of a failed copy must not touch the file.
    write("kept.bin", {1, 2, 3});
    EXPECT_FALSE(osfile_copy_from_disc("kept.bin", 3));
    EXPECT_EQ(std::filesystem::file_size(path("kept.bin")), 3u);
}

// Writes half of what is asked and honestly reports the smaller count, as a full disk might: 1000
// bytes become 500. A single byte is written whole.
int32_t short_write(int32_t handle, const void* buffer, int32_t bytes)
{
    return static_cast<int32_t>(::write(handle, buffer, static_cast<size_t>(bytes > 1 ? bytes / 2 : bytes)));
}

TEST_F(FileSystem, CopyFromDiscFailsOnAShortWrite)
{
    std::filesystem::create_directories(path("disc"));
    std::snprintf(Disc_root, sizeof(Disc_root), "%sdisc/", folder.c_str());
    write("disc/a.bin", counting_bytes(1000, 0));
    // The first member replaces reading, the second writing. io is a local, so the pointer to it
    // is withdrawn as soon as the copy is done and before the results are checked.
    os_file_io io{nullptr, short_write};
    os_file_set_io(&io);
    bool ok = osfile_copy_from_disc("a.bin", 1000);
    os_file_set_io(nullptr);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(std::filesystem::exists(path("a.bin")));
}

} // namespace

namespace {

TEST(FsInit, RootIsTheProgramsOwnFolder)
{
    char exe[FS_MAX_PATH * 4];
    // readlink adds no terminator, so one byte is held back for the one written below.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    std::string expected = std::filesystem::path(exe).parent_path().string() + "/";
    // The folder with its closing slash and the terminator must fit into FS_MAX_PATH; a deeper
    // build folder would make fs_init fail for a reason this test is not about.
    if (expected.size() >= FS_MAX_PATH)
        GTEST_SKIP() << "build folder too deep for the game's paths";
    fs_init();
    EXPECT_EQ(std::string(Program_folder), expected);
    // fs_init also sets up the shared defaults: an identity rotation, a matrix that looks along z,
    // and an opaque colour.
    EXPECT_EQ(Default_quat.w, 1.0f);
    EXPECT_EQ(Default_matrix.forward.z, 1.0f);
    EXPECT_EQ(Default_color[3], 255);
    fs_shutdown();
    EXPECT_STREQ(Program_folder, "");
    // The store is global, so it is emptied here to keep its contents from later tests.
    config_clear(&Config_store);
}

// 300 letters do not fit, and the program ends with status 1 and a message rather than go on with
// a shortened path. The check runs in a child process, so the test program itself lives on.
TEST(FsInitDeathTest, FolderTooLongForThePathBuffersIsFatal)
{
    std::string deep = "/" + std::string(300, 'd');
    EXPECT_EXIT(fs_set_program_folder(deep.c_str()), ::testing::ExitedWithCode(1),
                ::testing::HasSubstr("The game folder path is too long"));
}

} // namespace

namespace {

int32_t failing_read(int32_t, void*, int32_t)
{
    return -1;
}

// The tests change the close request and the I/O hooks, which are global. Both are put back before
// the base tear-down, so that it works with ordinary file access.
class DiscPrompt : public fs_fixture {
protected:
    void TearDown() override
    {
        Close_requested = 0;
        os_file_set_io(nullptr);
        fs_fixture::TearDown();
    }
};

TEST_F(DiscPrompt, AfterACloseRequestAFailedReadGivesUpAtOnce)
{
    add_loose("on_disc.bin", {1, 2, 3});
    // Opened before the failing read is installed, so the failure hits osfile_read and not the
    // open.
    int slot = osfile_open("on_disc.bin", 0);
    ASSERT_GE(slot, 0);
    Close_requested = 1;
    os_file_io io{failing_read, nullptr};
    os_file_set_io(&io);
    uint8_t b[3];
    // A failed read would normally ask for the disc and try again. With a close requested the
    // prompt returns false instead of waiting, and the read gives up with 0 bytes.
    EXPECT_EQ(osfile_read(slot, b, 1, 3), 0);
    EXPECT_FALSE(disc_prompt(0));
}

// Cancel leaves with status 0, unlike a fatal error with its 1. As the call ends the process it
// has to run in a child, and the text of the box is looked for on stderr.
TEST_F(DiscPrompt, WithNoDisplayTheBoxCountsAsCancel)
{
    // The offscreen video driver has no way to answer the box: Cancel ends the program.
    EXPECT_EXIT(disc_prompt(0), ::testing::ExitedWithCode(0), ::testing::HasSubstr("Please insert the Zanquore"));
}

} // namespace

namespace {

class FileIndex : public fs_fixture {};

TEST_F(FileIndex, BareNamesAnyCaseLastAddWins)
{
    write("Sub Dir/first.bin", {1});
    write("other.bin", {1, 2, 3});
    // With true the first argument is the full path of the file and the name is just the key, so
    // the two may differ. With false the first argument is the folder and the name completes it.
    fileindex_add_file((folder + "Sub Dir/first.bin").c_str(), "Data.BIN", true);
    fileindex_add_file(Program_folder, "other.bin", false);
    const fileindex_entry* e = fileindex_find("data.bin");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e, fileindex_find("DATA.bin"));
    EXPECT_EQ(std::string(e->path), folder + "Sub Dir/first.bin");
    EXPECT_EQ(e->size, 1);
    // -1 marks a loose file, one that lies in no packfile.
    EXPECT_EQ(e->packfile_id, -1);
    EXPECT_EQ(fileindex_find("Sub Dir/data.bin"), nullptr); // names carry no folder

    // Adding a known name replaces its entry: the size goes from 1 to 3. The entry is looked up
    // again rather than read through the old pointer.
    fileindex_add_file((folder + "other.bin").c_str(), "data.bin", true);
    e = fileindex_find("data.bin");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->size, 3);
    int before = fileindex_count();
    // Removing an unknown name also returns true, so the count is what shows whether anything
    // went.
    EXPECT_TRUE(fileindex_remove("not there"));
    EXPECT_EQ(fileindex_count(), before);
    EXPECT_TRUE(fileindex_remove("DATA.BIN"));
    EXPECT_EQ(fileindex_find("data.bin"), nullptr);
    EXPECT_EQ(fileindex_count(), before - 1);

    // An index that was never built answers nothing and takes nothing.
    fileindex_free();
    // other.bin was in the index a moment ago, so the null comes from the freed index. Setting an
    // entry now is silently dropped and the count stays 0.
    EXPECT_EQ(fileindex_find("other.bin"), nullptr);
    fileindex_entry x;
    fileindex_entry_init(&x);
    fileindex_set("other.bin", &x);
    EXPECT_EQ(fileindex_count(), 0);
}

} // namespace
