// The resource index over kit-packed programs, the file list, extraction and the copy into the
// game folder.
#include "patch_fixture.h"

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

namespace {

using namespace patch_test;
using PatchResources = PatchTest;

// Calls the installer's functions inside the test process, on stub programs that the fixture packs
// and names as the program's own module. The usual path is patch_read_file_list, then
// patch_extract_files, then patch_copy_files; the names and the temporary folder pass between them
// in the global Patch_file_list, and found resources sit in the global Resource_index. Both
// outlive a call, so a test that changes to another module calls reset_installer first. The last
// test runs the kit's command instead and lists its output through the shell module functions.
std::string resource_text(const char* name)
{
    const void* data;
    int32_t size = res_index_lookup(name, &data);
    // A negative size means not found; size zero is a resource without bytes and gives an empty
    // string.
    if (size < 0)
        return "<none>";
    // The length is passed because the bytes of a resource need not end in a zero.
    return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

TEST_F(PatchResources, NamesAreFoundWithoutRegardToCase)
{
    use_resources({{"EXE", "README.TXT", bytes("notes")}, {"#3", "#1", bytes("icon")}});
    ASSERT_TRUE(res_index_build());
    EXPECT_EQ(Resource_index.count, 2);
    EXPECT_EQ(resource_text("readme.txt"), "notes");
    EXPECT_EQ(resource_text("ReadMe.Txt"), "notes");
    // The whole name has to match; the extension is not optional.
    EXPECT_EQ(resource_text("readme"), "<none>");
    // Released data is loaded again on the next lookup.
    EXPECT_TRUE(res_index_release("README.txt"));
    // Releasing drops the data but keeps the node, which is why the next lookup can load it again.
    EXPECT_EQ(hash_table_get(&Resource_index.table, "readme.txt")->data, nullptr);
    EXPECT_EQ(resource_text("readme.txt"), "notes");
    // An unknown name has nothing to release and reports false.
    EXPECT_FALSE(res_index_release("missing"));
}

TEST_F(PatchResources, OneNameUnderTwoTypesSharesANodeAndTheLaterWins)
{
    // Five entries make three keys: DATA and data fall together, the two #5 entries do too, and
    // #300 stands alone.
    use_resources({{"EXE", "DATA", bytes("first")},
                   {"TXT", "data", bytes("second")},
                   {"#14", "#5", bytes("group icon")},
                   {"#3", "#5", bytes("icon")},
                   {"#3", "#300", bytes("big icon")}});
    ASSERT_TRUE(res_index_build());
    // count is the number of directory entries, so it is larger than the number of nodes whenever
    // names repeat.
    EXPECT_EQ(Resource_index.count, 5);
    EXPECT_EQ(hash_table_count(&Resource_index.table), 3);
    EXPECT_EQ(resource_text("data"), "second");
    // Numeric names are keyed by their number's bytes, low byte first.
    EXPECT_EQ(resource_text("\x05"), "icon");
    // 300 is 0x012C, so the key is 2C followed by 01. For 5 the high byte is zero and ends the
    // string, which leaves the single byte used above.
    EXPECT_EQ(resource_text("\x2C\x01"), "big icon");
    // Every key points into its own node's entry, not at the builder's record.
    hash_table_for_each(&Resource_index.table, [](const char* key, Resource_entry& entry) {
        // Both sides are character pointers, so this compares addresses and not text.
        EXPECT_EQ(key, entry.name);
    });
}

TEST_F(PatchResources, AProgramWithoutResourcesHasNoIndex)
{
    // Bypasses the kit, so the file has no directory and no trailer.
    use_file(bytes("just a program, nothing appended"));
    EXPECT_FALSE(res_index_build());
    // Points at itself to start with something other than null; the null seen afterwards must then
    // have been set by the lookup.
    const void* data = &data;
    EXPECT_EQ(res_index_lookup("README.TXT", &data), -1);
    EXPECT_EQ(data, nullptr);
    EXPECT_FALSE(patch_read_file_list());
    EXPECT_FALSE(patch_extract_files(nullptr));
}

// Damaged or lying directories count as no resources at all.
TEST_F(PatchResources, TruncatedOrLyingDirectoriesCountAsNone)
{
    std::vector<uint8_t> good;
    std::string error;
    // The kit's own output is the starting point, so each case differs from a valid file in one
    // place.
    ASSERT_TRUE(kit_patch_pack(bytes("stub"), {{"EXE", "ZQ2", bytes("program")}, {"EXE", "#7", bytes("x")}},
                               &good, &error));
    // The trailer is the last 32 bytes. The cases use its magic at 0, directory offset at 8,
    // directory size at 16, entry count at 20 and payload start at 24.
    size_t trailer = good.size() - 32;
    uint64_t dir_offset = 0;
    // The offset is stored low byte first, so it is put together from the highest byte down.
    for (int i = 7; i >= 0; i--)
        dir_offset = dir_offset << 8 | good[trailer + 8 + i];
    // The first entry: type "EXE" (6 bytes), name "ZQ2" (6), language, offset, size.
    const size_t d = static_cast<size_t>(dir_offset), t = trailer;
    // Describes one change: either width bytes of value written at a position, or a cut to a new
    // size. With width 0 nothing is written.
    struct damage {
        const char* what;
        size_t at;          // where a little-endian value goes (unused with cut)
        int width;
        uint64_t value;
        size_t cut = 0;     // the file's new size, 0 to keep it
    };
    // Positions within the first entry add up from its parts: 6 bytes of type, 6 of name and 2 of
    // language put the payload offset at d + 14, and its 8 bytes put the size at d + 22. A text
    // starts with a kind byte and a two-byte length, so d + 1 is the length of "EXE".
    const damage cases[] = {
        {"truncated by one byte", 0, 0, 0, good.size() - 1},
        {"cut inside the trailer", 0, 0, 0, t + 20},
        {"wrong magic", t, 1, 'X'},
        {"directory beyond the file", t + 8, 8, good.size()},
        {"directory size lies", t + 16, 4, 7},
        {"huge count", t + 20, 4, 0xFFFFFFFF},
        {"count one too many", t + 20, 4, 3},
        {"no entries", t + 20, 4, 0},
        {"payload start after the directory", t + 24, 8, d + 1},
        {"payload offset before the payloads", d + 14, 8, 0},
        {"payload past the directory", d + 22, 8, 1u << 20},
        {"empty type text", d + 1, 2, 0},
        {"unknown name kind", d, 1, 9},
        {"text length past the directory", d + 1, 2, 1023},
    };
    for (const damage& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file = good;
        if (c.cut)
            file.resize(c.cut);
        // Writes the low byte first: 7 with width 4 becomes 07 00 00 00.
        for (int i = 0; i < c.width; i++)
            file[c.at + static_cast<size_t>(i)] = static_cast<uint8_t>(c.value >> (8 * i));
        // An index built or refused for the file before must not answer for this one.
        reset_installer();
        use_file(file);
        EXPECT_FALSE(res_index_build());
    }
    // The undamaged file is accepted at the end, so the refusals above come from the damage and
    // not from the set-up.
    reset_installer();
    use_file(good);
    EXPECT_TRUE(res_index_build());
}

TEST_F(PatchResources, TheListIsReadLineByLine)
{
    struct list_case {
        const char* what;
        std::string list;
        std::vector<std::string> names;
    };
    // Longer than the 259 characters that are kept. The rest of the line is dropped and does not
    // turn into a name of its own, so "next" is the second entry.
    std::string long_name(300, 'n');
    // Five names more than the list holds; they count from f0, so the thousandth is f999.
    std::string thousand_and_five;
    for (int i = 0; i < 1005; i++)
        thousand_and_five += "f" + std::to_string(i) + "\r\n";
    const list_case cases[] = {
        {"CR LF, none after the last", "ZQ2\r\nVERSION.DAT\r\nREADME.TXT", {"ZQ2", "VERSION.DAT", "README.TXT"}},
        {"a final line end", "zq2\r\nreadme.txt\r\n", {"zq2", "readme.txt"}},
        {"bare line feeds", "a\nb", {"a", "b"}},
        {"an over-long name keeps 259 characters", long_name + "\r\nnext", {long_name.substr(0, 259), "next"}},
    };
    for (const list_case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_installer();
        use_resources({{"EXE", "IDR_PATCH_FILE_LIST", bytes(c.list)}});
        ASSERT_TRUE(patch_read_file_list());
        // An assertion, because the loop below indexes the names up to this count.
        ASSERT_EQ(Patch_file_list.count, static_cast<int32_t>(c.names.size()));
        for (size_t i = 0; i < c.names.size(); i++)
            EXPECT_EQ(Patch_file_list.names[i], c.names[i]);
    }
    reset_installer();
    use_resources({{"EXE", "IDR_PATCH_FILE_LIST", bytes(thousand_and_five)}});
    ASSERT_TRUE(patch_read_file_list());
    // Names past the thousandth are left out, and the read still succeeds.
    EXPECT_EQ(Patch_file_list.count, 1000);
    EXPECT_STREQ(Patch_file_list.names[999], "f999");
    // The temporary copy of the list is gone again.
    EXPECT_TRUE(fs::is_empty(temp_folder()));
    EXPECT_EQ(mode_of(temp_folder()), 0700u);

    // A list without bytes is treated like a missing one: reading fails and loaded stays false.
    for (auto resources : {std::vector<kit_resource>{{"EXE", "IDR_PATCH_FILE_LIST", {}}, {"EXE", "ZQ2", bytes("p")}},
                           std::vector<kit_resource>{{"EXE", "ZQ2", bytes("p")}}}) {
        reset_installer();
        use_resources(resources);
        EXPECT_FALSE(patch_read_file_list());
        EXPECT_FALSE(Patch_file_list.loaded);
    }
}

TEST_F(PatchResources, TheTemporaryFolderMustBeTheUsersOwn)
{
    use_resources(update({"zq2"}));
    fs::create_directories(root / "elsewhere");
    // The link stands at the exact path the installer uses; following it would put files into a
    // folder of someone else's choosing.
    fs::create_directory_symlink(root / "elsewhere", temp_folder());
    EXPECT_FALSE(patch_read_file_list());
    // The refused path is not kept, so later steps cannot use it by accident.
    EXPECT_EQ(Patch_file_list.temp_path, nullptr);
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
    // Removes the link itself and leaves its target.
    fs::remove(temp_folder());
    fs::create_directories(temp_folder());
    // A real folder of the user that is open to everyone is accepted, but is narrowed to 0700
    // before use.
    fs::permissions(temp_folder(), fs::perms::all);
    EXPECT_TRUE(patch_read_file_list());
    EXPECT_EQ(mode_of(temp_folder()), 0700u);
}

TEST_F(PatchResources, ExtractionWritesTheListedResourcesAndSkipsMissingOnes)
{
    // missing.txt is in the list but has no resource in the patch, the case in which extraction
    // goes on.
    use_resources(update({"zq2", "missing.txt", "readme.txt"}));
    // Left by an earlier run: must not pass for this program's resource.
    write_text(temp_folder() / "missing.txt", "stale");
    // Extraction takes its names and the temporary folder from the list, so the list is read
    // first.
    ASSERT_TRUE(patch_read_file_list());
    char folder[PATCH_MAX_PATH] = "";
    ASSERT_TRUE(patch_extract_files(folder));
    // The path comes back with a closing slash, ready for a file name to be added.
    EXPECT_EQ(std::string(folder), temp_folder().string() + "/");
    EXPECT_EQ(read_text(temp_folder() / "zq2"), "new program");
    EXPECT_EQ(read_text(temp_folder() / "readme.txt"), "new notes");
    EXPECT_FALSE(fs::exists(temp_folder() / "missing.txt"));
    EXPECT_FALSE(fs::exists(temp_folder() / "version.dat"));   // not listed

    // Copying then stops at the missing name before it replaces anything.
    fs::path game = root / "game";
    write_text(game / "zq2", "old program");
    EXPECT_FALSE(patch_copy_files(game.c_str()));
    // zq2 was extracted and stands before missing.txt in the list, so its old text shows that the
    // sources are checked before the first replacement.
    EXPECT_EQ(read_text(game / "zq2"), "old program");
    EXPECT_FALSE(fs::exists(game / "zq2.bak"));
}

TEST_F(PatchResources, ExtractionFailsAtAFileItCannotWrite)
{
    use_resources(update({"zq2", "readme.txt"}));
    // Also creates the temporary folder ahead of the installer, which then takes it over.
    fs::create_directories(temp_folder() / "zq2");   // cannot be opened as a file
    ASSERT_TRUE(patch_read_file_list());
    EXPECT_FALSE(patch_extract_files(nullptr));
    // readme.txt comes after zq2 in the list, so extraction stopped at the first failure.
    EXPECT_FALSE(fs::exists(temp_folder() / "readme.txt"));

    // A short write (the disk fills up) fails too, and leaves no cut file behind.
    reset_installer();
    fs::remove(temp_folder() / "zq2");
    // 65536 bytes against the limit of 4096 set below: the first bytes fit and the rest do not.
    std::vector<uint8_t> big(64 * 1024, 'z');
    use_resources({{"EXE", "IDR_PATCH_FILE_LIST", bytes("zq2")}, {"EXE", "zq2", big}});
    ASSERT_TRUE(patch_read_file_list());
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    // Lowering the soft limit alone allows it to be raised again without special rights.
    small.rlim_cur = 4096;
    // The default action of SIGXFSZ would end the test program; with the signal ignored, the write
    // returns an error instead.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    bool extracted = patch_extract_files(nullptr);
    // The limit holds for the whole process, so it is lifted before the checks, which may write
    // output of their own.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(extracted);
    EXPECT_FALSE(fs::exists(temp_folder() / "zq2"));
}

TEST_F(PatchResources, AnOverLongPathFails)
{
    // Short enough as a name alone, but too long once the temporary folder stands before it.
    std::string name(PATCH_MAX_PATH - 5, 'n');
    use_resources({{"EXE", "IDR_PATCH_FILE_LIST", bytes(name)}, {"EXE", name, bytes("x")}});
    ASSERT_TRUE(patch_read_file_list());
    EXPECT_FALSE(patch_extract_files(nullptr));

    reset_installer();
    use_resources(update({"zq2"}));
    ASSERT_TRUE(patch_read_file_list());
    ASSERT_TRUE(patch_extract_files(nullptr));
    fs::path deep = root;
    // The loop ends at PATCH_MAX_PATH - 3 characters or more, and "/zq2" adds 4, so the joined
    // path has at least PATCH_MAX_PATH + 1. The folder's own path may still fit.
    while (deep.string().size() < PATCH_MAX_PATH - 3)
        deep /= "deeper";
    fs::create_directories(deep);
    write_text(deep / "zq2", "old");   // the join itself would not fit
    EXPECT_FALSE(patch_copy_files(deep.c_str()));
    EXPECT_EQ(read_text(deep / "zq2"), "old");
}

TEST_F(PatchResources, CopyingKeepsTheOldestBackupAndTheModes)
{
    fs::path game = root / "game";
    write_text(game / "zq2", "old program");
    fs::permissions(game / "zq2", static_cast<fs::perms>(0755), fs::perm_options::replace);
    write_text(game / "version.dat", "old version");
    // A read-only file has to be replaced as well, and its mode is what the checks on version.dat
    // compare with.
    fs::permissions(game / "version.dat", static_cast<fs::perms>(0444), fs::perm_options::replace);

    use_resources(update({"zq2", "version.dat", "readme.txt"}));
    ASSERT_TRUE(patch_read_file_list());
    ASSERT_TRUE(patch_extract_files(nullptr));
    ASSERT_TRUE(patch_copy_files(game.c_str()));
    EXPECT_EQ(read_text(game / "zq2"), "new program");
    EXPECT_EQ(read_text(game / "zq2.bak"), "old program");
    EXPECT_EQ(mode_of(game / "zq2"), 0755u);
    EXPECT_EQ(mode_of(game / "zq2.bak"), 0755u);
    EXPECT_EQ(read_text(game / "version.dat"), kit_version_dat("01 00 01 ENG"));
    // 0644 is 0444 with the owner's write bit added; for zq2, 0755 has that bit already and stays
    // as it is.
    EXPECT_EQ(mode_of(game / "version.dat"), 0644u);   // the read-only mark is gone
    EXPECT_EQ(read_text(game / "version.dat.bak"), "old version");
    EXPECT_EQ(mode_of(game / "version.dat.bak"), 0444u);   // a backup keeps the mode it had
    EXPECT_EQ(read_text(game / "readme.txt"), "new notes");
    EXPECT_FALSE(fs::exists(game / "readme.txt.bak"));   // nothing was there to keep

    // A second update leaves the first backups alone.
    reset_installer();
    auto second = update({"zq2"});
    // Index 1 is the ZQ2 entry; update() puts the file list at 0.
    second[1].bytes = bytes("newer program");
    use_resources(second);
    ASSERT_TRUE(patch_read_file_list());
    ASSERT_TRUE(patch_extract_files(nullptr));
    ASSERT_TRUE(patch_copy_files(game.c_str()));
    EXPECT_EQ(read_text(game / "zq2"), "newer program");
    // "new program" here would mean that the second update had overwritten the backup of the
    // first.
    EXPECT_EQ(read_text(game / "zq2.bak"), "old program");
}

TEST_F(PatchResources, AFailedCopyLeavesNoCutFile)
{
    fs::path game = root / "game";
    write_text(game / "zq2", "old program");
    // Listed after zq2, so a copy that worked file by file without looking ahead would already
    // have replaced zq2.
    fs::create_directories(game / "readme.txt");   // cannot be replaced by a file
    use_resources(update({"zq2", "readme.txt", "version.dat"}));
    ASSERT_TRUE(patch_read_file_list());
    ASSERT_TRUE(patch_extract_files(nullptr));
    EXPECT_FALSE(patch_copy_files(game.c_str()));
    // Found before any file is written: nothing is replaced, and nothing half written or
    // staged is left beside the files.
    EXPECT_EQ(read_text(game / "zq2"), "old program");
    EXPECT_FALSE(fs::exists(game / "version.dat"));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(game))
        left.push_back(entry.path().filename().string());
    // A directory is read in no fixed order, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    // The exact listing also rules out backups and staged files under whatever name.
    EXPECT_EQ(left, (std::vector<std::string>{"readme.txt", "zq2"}));
    // A game folder that does not exist is reported as a failure.
    EXPECT_FALSE(patch_copy_files((root / "no such folder").c_str()));
}

}  // namespace

namespace {

using namespace patch_test;

// Callback for the names of one type. param is the caller's vector, which receives "TYPE/NAME"
// with numbers written as "#5".
bool list_name(shell_module*, const shell_res_name& type, const shell_res_name& name, void* param)
{
    auto* seen = static_cast<std::vector<std::string>*>(param);
    auto text = [](const shell_res_name& n) { return n.numeric ? "#" + std::to_string(n.id) : std::string(n.text); };
    seen->push_back(text(type) + "/" + text(name));
    // Returning true keeps the enumeration going.
    return true;
}

// Callback for the types: it starts the name enumeration of each type and hands param through, so
// one vector collects the entire module in order.
bool list_type(shell_module* module, const shell_res_name& type, void* param)
{
    shell_enum_resource_names(module, type, list_name, param);
    return true;
}

// The kit's command: types switch for the names after them, "#N" is a number, and packing a
// packed program again replaces its resources instead of stacking a second directory.
TEST_F(PatchTest, TheKitCommandPacksTypesNumbersAndRepacks)
{
    write_text(root / "a.txt", "first");
    write_text(root / "b.txt", "second");
    write_text(root / "stub", "stub program");
    // The cd makes the short file names and kit.log refer to root.
    std::string kit = std::string("cd '") + root.string() + "' && '" + ZQKIT_BINARY + "' patch ";
    // Names before a --type go under EXE. The quotes are needed because a shell takes a word that
    // starts with # for a comment.
    ASSERT_EQ(std::system((kit + "stub once ZQ2=a.txt --type TXT '#5=b.txt' > kit.log 2>&1").c_str()), 0)
        << read_text(root / "kit.log");
    // The packed "once" now serves as the stub, and --no-list leaves #3/#1 as the one resource.
    ASSERT_EQ(std::system((kit + "once twice --no-list --type '#3' '#1=b.txt' > kit.log 2>&1").c_str()), 0)
        << read_text(root / "kit.log");
    // An input file that cannot be read has to make the command fail.
    EXPECT_NE(std::system((kit + "stub bad ZQ2=missing.txt > kit.log 2>&1").c_str()), 0);

    std::vector<std::string> seen;
    shell_module* once = shell_module_open((root / "once").c_str());
    EXPECT_TRUE(shell_enum_resource_types(once, list_type, &seen));
    EXPECT_EQ(seen, (std::vector<std::string>{"EXE/IDR_PATCH_FILE_LIST", "EXE/ZQ2", "TXT/#5"}));
    char list_field[RES_NAME_SIZE] = "IDR_PATCH_FILE_LIST", exe[RES_NAME_SIZE] = "EXE";
    const shell_res_entry* list = shell_find_resource(once, list_field, exe);
    // The pointer is used in the next check, so the test cannot go on without it.
    ASSERT_NE(list, nullptr);
    // The list holds names without their types and has no line end after the last one.
    EXPECT_EQ(std::string(static_cast<const char*>(shell_load_resource(once, list)), shell_sizeof_resource(once, list)),
              "ZQ2\r\n#5");
    shell_module_close(once);

    // The callbacks append, so the names of the first module have to be removed.
    seen.clear();
    shell_module* twice = shell_module_open((root / "twice").c_str());
    EXPECT_TRUE(shell_enum_resource_types(twice, list_type, &seen));
    EXPECT_EQ(seen, std::vector<std::string>{"#3/#1"});
    shell_module_close(twice);
    std::string packed = read_text(root / "twice");
    // Position zero means the original stub still starts the file after being packed twice.
    EXPECT_EQ(packed.rfind("stub program", 0), 0u);
    // "first" was the payload of ZQ2 in the first packing; its absence shows that the old data was
    // cut off and not just left out of the directory.
    EXPECT_EQ(packed.find("first"), std::string::npos);
}

}  // namespace
