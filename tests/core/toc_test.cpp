// Tables of contents and load groups: mounting rules, paths.ini overrides, hostile tables,
// and a whole kit-made game folder.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "fs_fixture.h"
#include "tools/kit/config_writer.h"
#include "tools/kit/demo_build.h"
#include "tools/kit/toc_writer.h"

namespace {

// Copies the characters only, with no terminating zero, so a file made from "base" is exactly 4
// bytes. Tests below count on sizes being equal to string lengths.
std::vector<uint8_t> text_bytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Shared set-up for these tests. Each group helper writes a group's files and adds its record to
// master, and start() then writes the master table and loads it. Groups must therefore be added
// before start(), and their order in master is the order of the calls. An ASSERT inside a helper
// ends only that helper, so the test body goes on after the failure is recorded.
class Toc : public fs_fixture {
protected:
    std::vector<kit_master_record> master;

    void loose_group(const std::string& name, int32_t flags, const std::vector<kit_blob>& files)
    {
        kit_master_record r;
        ASSERT_TRUE(kit_write_loose_group(folder, name, flags, name, files, &r));
        master.push_back(r);
    }
    // The packfile takes the group's name plus ".kpp". A disc copy that is to stand in for it must
    // use the same name, as Movies.kpp does further down.
    void packed_group(const std::string& name, int32_t flags, int32_t id, const std::vector<kit_blob>& files)
    {
        kit_master_record r;
        ASSERT_TRUE(kit_write_packed_group(folder, name, flags, id, name + ".kpp", files, &r));
        master.push_back(r);
    }
    // Also valid with no groups added: master is then empty and toc_init() must still succeed.
    void start()
    {
        ASSERT_TRUE(kit_write_master_toc(path("pc.toc_master"), master));
        ASSERT_TRUE(toc_init());
    }
    // Returns the file's contents, or a marker text instead of a failure, so one EXPECT_EQ can
    // check both presence and bytes. The success of the whole read is judged from file_close(),
    // which must return 0; any other value turns the result into "<error>".
    std::string read_all(const char* name)
    {
        cfile f;
        file_init(&f);
        if (file_open(&f, name, FILE_READ) != 0)
            return "<not found>";
        std::string out(static_cast<size_t>(file_size(&f)), '\0');
        file_read(&f, out.data(), static_cast<int32_t>(out.size()));
        std::string result = file_close(&f) == 0 ? out : "<error>";
        return result;
    }
};

TEST_F(Toc, LaterGroupWinsUnlessTheFirstIsResident)
{
    // "Shared.tbl" here and "shared.tbl" in Patch differ only in case, so they compete for one
    // index entry. The only_ files belong to a single group and show what an unmount takes away.
    loose_group("Base", 0, {{"Shared.tbl", text_bytes("base")}, {"only_base.tbl", text_bytes("b")}});
    packed_group("Patch", 0, 5, {{"shared.tbl", text_bytes("patch")}, {"only_patch.tbl", text_bytes("p")}});
    loose_group("Core", KIT_GROUP_RESIDENT, {{"core.tbl", text_bytes("core")}});
    loose_group("Override", 0, {{"CORE.TBL", text_bytes("override")}});
    start();

    // Group names are matched without regard to case as well: the groups were written as "Base"
    // and "Patch".
    ASSERT_TRUE(loadgroup_mount("base"));
    ASSERT_TRUE(loadgroup_mount("PATCH"));
    EXPECT_EQ(read_all("SHARED.TBL"), "patch");
    EXPECT_EQ(read_all("only_base.tbl"), "b");

    // Unmounting the later group removes only what it supplied.
    ASSERT_TRUE(loadgroup_unmount("Patch"));
    EXPECT_EQ(read_all("only_patch.tbl"), "<not found>");
    EXPECT_EQ(read_all("shared.tbl"), "<not found>"); // Patch had replaced Base's entry
    EXPECT_EQ(read_all("only_base.tbl"), "b");
    // Base is still mounted at this point, and mounting it again must succeed too. Patch then goes
    // on top and takes shared.tbl, so unmounting Base must not remove an entry that now belongs to
    // Patch.
    ASSERT_TRUE(loadgroup_mount("Base"));
    ASSERT_TRUE(loadgroup_mount("Patch"));
    ASSERT_TRUE(loadgroup_unmount("Base"));
    EXPECT_EQ(read_all("shared.tbl"), "patch");

    ASSERT_TRUE(loadgroup_mount("Core"));
    ASSERT_TRUE(loadgroup_mount("Override"));
    // Override was mounted later and would win by the usual rule, but Core's entry is resident and
    // cannot be replaced.
    EXPECT_EQ(read_all("core.tbl"), "core");
    ASSERT_TRUE(loadgroup_unmount("Core"));
    EXPECT_EQ(read_all("core.tbl"), "core"); // resident entries stay

    // An unknown group name is an ordinary failure for both calls, reported by the return value.
    EXPECT_FALSE(loadgroup_mount("Nobody"));
    EXPECT_FALSE(loadgroup_unmount("Nobody"));
}

TEST_F(Toc, PathsIniPutsMoviesAndMusicOnTheDisc)
{
    std::filesystem::create_directories(path("disc/Movies"));
    // The root must end in a slash, because the path expected below is the root followed directly
    // by "Movies/intro.bik".
    std::snprintf(Disc_root, sizeof(Disc_root), "%sdisc/", folder.c_str());
    // Only the movie key is written. The absent music key is part of the test, since Music is
    // stored with its disc flag set.
    ASSERT_TRUE(kit_write_ini(path("paths.ini"), {{"MovieGroupOnCD", "1"}}));
    loose_group("Movies", 0, {{"intro.bik", text_bytes("local movie")}});
    // Both versions of the movie are 11 bytes long, so the size in the table fits either one and
    // only the contents tell which was opened.
    kit_write_file(path("disc/Movies/intro.bik"), text_bytes("disc movie!"));
    // The disc folder holds no Music directory, so this file can be read only if the stored flag
    // is dropped.
    loose_group("Music", KIT_GROUP_ON_DISC, {{"theme.mp3", text_bytes("local music")}});
    start();
    // No explicit read of paths.ini is made here; start() alone must have brought the key into
    // Config_store.
    EXPECT_EQ(config_get_int(&Config_store, "MovieGroupOnCD"), 1);
    ASSERT_TRUE(loadgroup_mount("Movies"));
    ASSERT_TRUE(loadgroup_mount("Music"));
    EXPECT_EQ(read_all("intro.bik"), "disc movie!");
    // The key is missing for music: its stored disc bit is cleared.
    EXPECT_EQ(read_all("theme.mp3"), "local music");
    const fileindex_entry* e = fileindex_find("intro.bik");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->path), folder + "disc/Movies/intro.bik");
    EXPECT_TRUE(e->flags & FILEINDEX_FLAG_ON_DISC);
}

TEST_F(Toc, PackedMoviesOnTheDiscReadTheDiscsPackfile)
{
    std::filesystem::create_directories(path("disc"));
    std::snprintf(Disc_root, sizeof(Disc_root), "%sdisc/", folder.c_str());
    ASSERT_TRUE(kit_write_ini(path("paths.ini"), {{"MovieGroupOnCD", "1"}, {"MusicGroupOnCD", "0"}}));
    // "local" and "DISC!" are both 5 bytes, so what the table says about intro.bik holds for
    // either packfile. The table is made from the local one, and the bytes must come from the
    // disc.
    packed_group("Movies", 0, 9, {{"intro.bik", text_bytes("local")}});
    // The disc holds the same layout with other bytes.
    ASSERT_TRUE(kit_write_packfile(path("disc/Movies.kpp"), {{"intro.bik", text_bytes("DISC!")}}));
    start();
    ASSERT_TRUE(loadgroup_mount("movies"));
    EXPECT_EQ(read_all("intro.bik"), "DISC!");
    // Packfile id 9 itself must point at the disc, not just the one file that was read.
    EXPECT_EQ(std::string(packfile_get_path(9)), folder + "disc/Movies.kpp");
}

// start() writes a master table with no records. Loading it counts as success, yet the group table
// is not built, so a mount has to cope with an unbuilt table and return false.
TEST_F(Toc, MasterCountOfZeroGivesNoTables)
{
    start();
    EXPECT_FALSE(Content_group_table.built);
    EXPECT_FALSE(loadgroup_mount("Permanent_data"));
}

TEST_F(Toc, MissingMasterFailsAndSaysSo)
{
    // start() is not called, so the folder has no pc.toc_master. The failure must be both returned
    // and written to stderr.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(toc_init());
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("pc.toc_master: missing from the game folder"), std::string::npos) << said;
    EXPECT_FALSE(loadgroup_mount("Permanent_data"));
    // Eight bytes hold seven characters and the terminator, so the 13 characters of
    // "pc.toc_master" are cut to "pc.toc_". The result must stay terminated however small the
    // buffer is.
    char name[8];
    toc_master_name(name, sizeof name);
    EXPECT_STREQ(name, "pc.toc_");
}

// A loose file edited after its table was made is the modder's newer copy: read whole, longer or
// shorter, with a word naming it; an unchanged one says nothing.
TEST_F(Toc, ALooseFileEditedAfterItsTableIsNamedAndReadWhole)
{
    // Both files to be edited start at 8 bytes ("one\ntwo\n" is 3 + 1 + 3 + 1), which is the 8 in
    // the warning expected below.
    loose_group("Base", 0,
                {{"gamestart.txt", text_bytes("one\ntwo\n")}, {"short.txt", text_bytes("one\ntwo\n")},
                 {"same.tbl", text_bytes("same")}});
    start();
    // One edit is longer than the table's 8 bytes (12) and one is shorter (3). A read limited to
    // the table's size would cut the first and run past the end of the second.
    const struct {
        const char* name;
        const char* edit;
    } edits[] = {{"gamestart.txt", "fps\none\ntwo\n"}, {"short.txt", "one"}};
    // The edits come after start(), so the tables already hold the old sizes. Files are found by
    // name anywhere under the folder, which keeps the test free of the place where the helper puts
    // them.
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        for (const auto& edit : edits)
            if (e.path().filename() == edit.name) kit_write_file(e.path().string(), text_bytes(edit.edit));

    // Capture starts just before the mount, because that is the step expected to compare sizes and
    // print the warnings.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(loadgroup_mount("Base"));
    std::string said = testing::internal::GetCapturedStderr();
    for (const auto& edit : edits) {
        // The group appears as "base" in the message although it was written and mounted as
        // "Base".
        const std::string warning = std::string(edit.name) + ": " + std::to_string(std::strlen(edit.edit)) +
                                    " bytes on disk but 8 in the table of contents of base; it is read whole";
        EXPECT_NE(said.find(warning), std::string::npos) << said;
        EXPECT_EQ(read_all(edit.name), edit.edit);
    }
    EXPECT_EQ(said.find("same.tbl"), std::string::npos) << said;
    EXPECT_EQ(read_all("same.tbl"), "same");
}

// One malformed table: the whole file as bytes, and a label that SCOPED_TRACE prints when a check
// fails.
struct hostile_case {
    const char* what;
    std::vector<uint8_t> bytes;
};

// Removes drop bytes from the end. The comparison keeps the unsigned subtraction from wrapping:
// dropping 12 from 10 bytes gives an empty table, not a huge size.
std::vector<uint8_t> cut(std::vector<uint8_t> v, size_t drop)
{
    v.resize(v.size() > drop ? v.size() - drop : 0);
    return v;
}

// Each malformed table is listed next to a good one. The good group must mount in every case,
// which shows that one broken table costs only its own group.
TEST_F(Toc, HostileGroupTablesAreSkipped)
{
    // The loose pattern: packfile id -1 and an empty packfile path. The packed group below needs
    // both a real id and a path.
    kit_toc_group good{"Good", "Good", 0, -1, "", {{"good.tbl", 4, 0, "good.tbl"}}};
    kit_toc_group packed{"Bad", "Bad", KIT_GROUP_PACKED, 7, "bad.kpp", {{"a.bin", 4, 0, ""}}};
    // Changes the id and nothing else, so a refusal can only come from the id. The value -1,
    // normal for a loose group, is an error once the packed flag is set.
    auto with_id = [&](int32_t id) {
        kit_toc_group g = packed;
        g.packfile_id = id;
        return kit_group_toc_bytes(g);
    };
    // Built by hand because the count must disagree with the data: two strings, a zero, then a
    // count of 0x7FFFFFFF with no records behind it. Reserving memory by that count before
    // checking it would be ruinous.
    kit_bytes huge_count;
    kit_put_cstring(&huge_count, "Bad");
    kit_put_cstring(&huge_count, "Bad");
    kit_put_i32(&huge_count, 0);
    kit_put_i32(&huge_count, 0x7FFFFFFF);
    kit_bytes negative_count = huge_count;
    // Takes off the 4-byte count and appends -1, leaving the part before it as it was.
    negative_count.data.resize(negative_count.data.size() - 4);
    kit_put_i32(&negative_count, -1);
    kit_bytes long_text;
    kit_put_cstring(&long_text, std::string(600, 'n'));
    kit_bytes long_file;
    kit_put_cstring(&long_file, "Bad");
    kit_put_cstring(&long_file, "Bad");
    kit_put_i32(&long_file, 0);
    kit_put_i32(&long_file, 1);
    // At 512 characters the name is one past the limit of 511. A size and a path follow it, so the
    // record is complete and the length is its only defect.
    kit_put_cstring(&long_file, std::string(512, 'f'));
    kit_put_i32(&long_file, 1);
    kit_put_cstring(&long_file, "p");
    kit_toc_group negative_size = good;
    negative_size.name = "Bad";
    negative_size.files[0].size = -3;

    const hostile_case cases[] = {
        {"packfile id 120", with_id(120)},
        {"packfile id -1", with_id(-1)},
        {"truncated in a record", cut(kit_group_toc_bytes(packed), 2)},
        {"truncated in the header", cut(kit_group_toc_bytes(packed), 12)},
        {"absurd count", huge_count.data},
        {"negative count", negative_count.data},
        {"name over 511 characters", long_text.data},
        {"file name over 511 characters", long_file.data},
        {"negative size", kit_group_toc_bytes(negative_size)},
        {"empty file", {}},
    };
    for (const hostile_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The index and the tables are global state. Clearing them before each case keeps Good's
        // entries from an earlier round from satisfying this one.
        fileindex_free();
        fileindex_init();
        toc_shutdown();
        ASSERT_TRUE(kit_write_group_toc(path("good.toc_group"), good));
        ASSERT_TRUE(kit_write_file(path("bad.toc_group"), c.bytes));
        ASSERT_TRUE(kit_write_master_toc(path("pc.toc_master"),
                                         {{"Good", "good.toc_group"}, {"Bad", "bad.toc_group"}}));
        // Initialising still succeeds: a broken group table does not make the whole start fail,
        // unlike a broken master table in the next test.
        ASSERT_TRUE(toc_init());
        EXPECT_TRUE(loadgroup_mount("Good"));
        EXPECT_FALSE(loadgroup_mount("Bad"));
        EXPECT_FALSE(packfile_is_registered(120));
    }
}

TEST_F(Toc, HostileMasterTablesGiveNoGroups)
{
    kit_bytes huge;
    // A count of 0x40000000 with no records after it.
    kit_put_i32(&huge, 0x40000000);
    kit_bytes long_name;
    // The count of 1 is honest and a file name follows, so the 300-character group name is the
    // only thing wrong.
    kit_put_i32(&long_name, 1);
    kit_put_cstring(&long_name, std::string(300, 'g'));
    kit_put_cstring(&long_name, "g.toc_group");
    // Four 0xFF bytes read as a count of -1, while three bytes are too few even for the 4-byte
    // count. Cutting 3 bytes from a valid table removes the end of its last string.
    const hostile_case cases[] = {
        {"absurd count", huge.data},
        {"negative count", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"group name over 259 characters", long_name.data},
        {"cut inside a record", cut(kit_master_toc_bytes({{"Permanent_data", "permanent_data.toc_group"}}), 3)},
        {"three bytes", {1, 0, 0}},
    };
    for (const hostile_case& c : cases) {
        SCOPED_TRACE(c.what);
        toc_shutdown();
        ASSERT_TRUE(kit_write_file(path("pc.toc_master"), c.bytes));
        EXPECT_FALSE(toc_init());
        EXPECT_FALSE(Toc_master_table.built);
        EXPECT_FALSE(loadgroup_mount("Permanent_data"));
    }
}

// Paths from tables never leave the game folder: "..", absolute paths and symbolic links that
// lead out are refused, and nothing outside is opened; paths inside, links included, still work.
TEST_F(Toc, PathsThatLeaveTheGameFolderAreRefused)
{
    // mkdtemp replaces the XXXXXX in place, so the array must be writable and holds the real name
    // afterwards. The directory lies outside the fixture's folder and has to be removed by the
    // test itself.
    char outside_pattern[] = "/tmp/Zq2 Outside XXXXXX";
    ASSERT_NE(mkdtemp(outside_pattern), nullptr);
    std::string outside = std::string(outside_pattern) + "/";
    ASSERT_TRUE(kit_write_file(outside + "secret.tbl", text_bytes("secret")));
    ASSERT_TRUE(kit_write_file(outside + "outside.toc_group",
                               kit_group_toc_bytes({"Out", "Out", 0, -1, "", {{"leak.tbl", 6, 0, "Good/good.tbl"}}})));
    std::filesystem::create_directories(path("Good"));
    write("Good/good.tbl", text_bytes("good"));
    // A folder whose name merely begins with two dots. A check that looked for ".." at the start
    // of the text would wrongly refuse it.
    std::filesystem::create_directories(path("..Good"));
    write("..Good/good.tbl", text_bytes("good"));
    std::filesystem::create_symlink(outside, path("Link out"));
    std::filesystem::create_symlink(path("Good"), path("Link in"));

    struct path_case {
        const char* path;
        bool inside;
    };
    const std::string absolute = outside + "secret.tbl";
    // Backslashes count as separators, so "Good\..\..\secret.tbl" steps into Good, back to the
    // game folder and then out. The drive form "C:secret.tbl" is refused without any slash. "Link
    // out/missing/later.tbl" does not exist, so the decision must come from the part of the path
    // that does.
    const path_case cases[] = {
        {"../secret.tbl", false},
        {"Good/../../secret.tbl", false},
        {"Good\\..\\..\\secret.tbl", false},
        {absolute.c_str(), false},
        {"\\tmp\\secret.tbl", false},
        {"C:secret.tbl", false},
        {"Link out/secret.tbl", false},
        {"Link out/missing/later.tbl", false},
        {"Good/good.tbl", true},
        {"Link in/good.tbl", true},
        {"..Good/good.tbl", true}, // a name that only starts with dots
    };
    for (const path_case& c : cases) {
        SCOPED_TRACE(c.path);
        fileindex_free();
        fileindex_init();
        toc_shutdown();
        std::string name = c.inside ? "good.tbl" : "secret.tbl";
        // The same path is tried in three places: as a loose file, as a packfile and as a group
        // table named by the master. The size of 4 agrees with the text "good".
        ASSERT_TRUE(kit_write_group_toc(path("loose.toc_group"), {"Loose", "Loose", 0, -1, "", {{name, 4, 0, c.path}}}));
        ASSERT_TRUE(kit_write_group_toc(path("packed.toc_group"),
                                        {"Packed", "Packed", KIT_GROUP_PACKED, 3, c.path, {{"p.bin", 1, 0, ""}}}));
        ASSERT_TRUE(kit_write_master_toc(path("pc.toc_master"), {{"Loose", "loose.toc_group"},
                                                                 {"Packed", "packed.toc_group"},
                                                                 {"Master", std::string(c.path)}}));
        // Only toc_init() is captured, so the refusals must be reported while the tables load and
        // not later at a mount.
        testing::internal::CaptureStderr();
        ASSERT_TRUE(toc_init());
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(loadgroup_mount("Loose"), c.inside);
        // Packed is never mounted, so its packfile has to be registered by the loading of the
        // tables. In the accepted cases the path leads to a plain text file, and registration is
        // still expected.
        EXPECT_EQ(packfile_is_registered(3), c.inside);
        // built is tested first so that an unbuilt table is never searched.
        EXPECT_EQ(Toc_master_table.built && hash_table_get(&Toc_master_table, "Master") != nullptr, c.inside);
        if (c.inside) {
            EXPECT_EQ(read_all("good.tbl"), "good");
        } else {
            EXPECT_EQ(read_all("secret.tbl"), "<not found>");
            EXPECT_NE(said.find("Loose.toc_group: file path leaves the game folder"), std::string::npos) << said;
            EXPECT_NE(said.find("Packed.toc_group: packfile path leaves the game folder"), std::string::npos) << said;
            EXPECT_NE(said.find("pc.toc_master: group file path \"" + std::string(c.path) + "\" of Master leaves"),
                      std::string::npos) << said;
        }
    }
    // The error_code form reports a failed removal through ec instead of throwing.
    std::error_code ec;
    std::filesystem::remove_all(outside, ec);
}

// The manifest and the last step over a source of the test's own: names keep their case.
TEST_F(Toc, ManifestGroupsBecomeTablesOfContents)
{
    kit_demo demo;
    demo.source = folder + "Demo Source";
    demo.out = folder + "Game Folder";
    kit_write_file(demo.source + "/texts/hello.txt", text_bytes("line one\nline two\n"));
    // A file line gives the name in the game first and the source path second. The text also
    // covers CR-LF line ends and a ";" comment line.
    ASSERT_TRUE(kit_demo_parse_manifest(&demo, "; test\r\n"
                                               "group Permanent_data loose resident\r\n"
                                               "file Hello.TXT texts/hello.txt\r\n"
                                               "group Movies packed 3 Movies.kpp\r\n"
                                               "file Intro.bik texts/hello.txt\r\n"))
        << demo.error;
    // Must follow the parse, since the group has to exist already. "movies" finds Movies in any
    // case, and an unknown group is refused.
    ASSERT_TRUE(kit_demo_add_text(&demo, "movies", "Credits.txt", "a\nb"));
    EXPECT_FALSE(kit_demo_add_text(&demo, "Nowhere", "x.txt", ""));
    ASSERT_TRUE(kit_demo_write_tables_of_contents(&demo)) << demo.error;
    EXPECT_TRUE(std::filesystem::exists(demo.out + "/Permanent_data/Hello.TXT"));

    // From here on files are looked up in the built folder. loadgroup_open_all() is the only call
    // needed: both groups are readable without a separate mount.
    fs_set_program_folder(demo.out.c_str());
    ASSERT_TRUE(loadgroup_open_all());
    for (const char* name : {"hello.txt", "HELLO.TXT", "Hello.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read_all(name), "line one\r\nline two\r\n"); // text made CR-LF
    }
    // Intro.bik and Hello.TXT come from the same source file, so the line-end change depends on
    // the name in the game and not on the source's name.
    EXPECT_EQ(read_all("intro.BIK"), "line one\nline two\n"); // other files as they are
    EXPECT_EQ(read_all("credits.txt"), "a\r\nb");
    EXPECT_TRUE(fileindex_find("hello.txt")->flags & FILEINDEX_FLAG_RESIDENT);

    kit_demo bad;
    EXPECT_FALSE(kit_demo_parse_manifest(&bad, "group X packed 120 x.kpp\n"));
    // This line has no group above it and no source path.
    EXPECT_FALSE(kit_demo_parse_manifest(&bad, "file orphan.txt\n"));
}

// "zqkit build" refuses a manifest whose group, packfile or file name would land outside the
// game folder, naming the line, and writes nothing there.
TEST_F(Toc, ManifestNamesThatLeaveTheOutputAreRefused)
{
    // The output sits two levels down, so a name that climbs out, such as "../Escaped", would land
    // in "deep", still under the fixture's folder where the search below can see it.
    std::string source = folder + "src";
    std::string out = folder + "deep/out";
    // The other source files are supplied so that the manifest is what stops the build; the error
    // text checked below confirms it.
    kit_write_file(source + "/zq2_config.ini", text_bytes("Screen_width=640\n"));
    kit_write_file(source + "/paths.ini", text_bytes(""));
    kit_write_file(source + "/a.txt", text_bytes("a"));
    const char* const cases[] = {
        "group ../Escaped loose\nfile a.txt\n",
        "group Fine loose\nfile ../../escaped.txt a.txt\n",
        "group Fine loose\nfile sub\\..\\..\\..\\escaped.txt a.txt\n",
        "group Fine packed 4 ../escaped.kpp\nfile a.txt\n",
        "group /tmp/escaped loose\nfile a.txt\n",
        "group Fine loose\nfile /tmp/escaped.txt a.txt\n",
    };
    for (const char* manifest : cases) {
        SCOPED_TRACE(manifest);
        kit_write_file(source + "/load_groups.txt", text_bytes(manifest));
        std::string error;
        EXPECT_FALSE(kit_build_demo(source, out, &error));
        EXPECT_NE(error.find("load_groups.txt line "), std::string::npos) << error;
        EXPECT_NE(error.find("would be written outside the game folder"), std::string::npos) << error;
    }
    // "scaped" matches both "Escaped" and "escaped". The absolute names would land outside this
    // folder, which is why /tmp is checked separately.
    for (const auto& f : std::filesystem::recursive_directory_iterator(folder))
        EXPECT_EQ(f.path().string().find("scaped"), std::string::npos) << f.path();
    EXPECT_FALSE(std::filesystem::exists("/tmp/escaped.txt"));

    kit_demo inside;
    inside.source = source;
    // "..a.txt" is an ordinary file name, not a step up to the parent.
    EXPECT_TRUE(kit_demo_parse_manifest(&inside, "group Fine loose\nfile sub/..a.txt a.txt\n")) << inside.error;
}

// The real demo sources: the start-up groups mount and every file of them resolves by its
// bare name in any case, with the size its table gives.
TEST_F(Toc, DemoFolderMountsAtStart)
{
    std::string game = folder + "Game Folder";
    std::string error;
    ASSERT_TRUE(kit_build_demo(std::string(ZQ2_SOURCE_DIR) + "/demo", game, &error)) << error;
    fs_set_program_folder(game.c_str());
    ASSERT_TRUE(loadgroup_open_all());
    ASSERT_TRUE(config_read_file(&Config_store, "zq2_config.ini"));
    EXPECT_TRUE(config_has_key(&Config_store, "Screen_width"));
    EXPECT_TRUE(config_has_key(&Config_store, "MovieGroupOnCD"));
    content_group* g = loadgroup_find("PERMANENT_DATA");
    ASSERT_NE(g, nullptr);
    // Without this an empty group would pass, because the loop below would check nothing.
    ASSERT_GT(g->entry_count, 0);
    for (int32_t i = 0; i < g->entry_count; ++i) {
        std::string upper = g->entries[i].name;
        // toupper is undefined for negative values, so each char goes through unsigned char first.
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        SCOPED_TRACE(upper);
        // The table's size is compared with the number of bytes actually read through the
        // upper-case name.
        EXPECT_EQ(read_all(upper.c_str()).size(), static_cast<size_t>(g->entries[i].size));
    }
}

} // namespace
