// File object: typed reads over kit-written bytes, versioned reads, buffering and seeks,
// writes, checksums, attributes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <unistd.h>

#include "core/crc32.h"
#include "fs_fixture.h"
#include "platform/os/os_file.h"

namespace {

// Stored into float fields to check that the typed reads turn it into 0.
const float NaN = std::numeric_limits<float>::quiet_NaN();

class CFile : public fs_fixture {
protected:
    // One file object serves the whole test; a test that opens it more than once closes it in
    // between.
    cfile f;
    void SetUp() override
    {
        fs_fixture::SetUp();
        file_init(&f);
    }
    void TearDown() override
    {
        // Released before the base fixture is torn down, so a test that fails halfway does not
        // leave the file open.
        file_destroy(&f);
        fs_fixture::TearDown();
    }
    void open_bytes(const kit_bytes& b, const char* name = "data.bin")
    {
        // The file has to be on disk and in the index before the open, because file_open finds it
        // by name.
        add_loose(name, b.data);
        ASSERT_EQ(file_open(&f, name, FILE_READ), 0);
    }
};

TEST_F(CFile, TypedReadsOverKitBytes)
{
    // The reads further down must follow the same order and types as these writes: one field of
    // the wrong size would shift everything after it.
    kit_bytes b;
    kit_put_u8(&b, 2);       // bool
    kit_put_u8(&b, 0xFE);    // char -2 / uchar
    kit_put_i16(&b, -300);
    kit_put_u16(&b, 60000);
    kit_put_i32(&b, -123456);
    kit_put_u32(&b, 4000000000u);
    kit_put_f32(&b, 1.25f);
    kit_put_f32(&b, NaN);
    kit_put_vector(&b, {NaN, 2.0f, NaN});
    kit_put_quat(&b, {NaN, 0.0f, 0.0f, 1.0f});
    matrix3 m = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    kit_put_matrix(&b, m);
    kit_bytes nan_matrix;
    kit_put_vector(&b, {NaN, NaN, NaN}); // one NaN row of a matrix
    kit_put_vector(&b, {1, 0, 0});
    kit_put_vector(&b, {0, 1, 0});
    matrix43 t = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {10, 11, 12}};
    kit_put_transform(&b, t);
    // The file stores a transform by columns: indices 0 to 2 are the first column, 3 to 5 the
    // second. The NaN at index 4 therefore belongs to up.y.
    for (int i = 0; i < 12; ++i)
        kit_put_f32(&b, i == 4 ? NaN : 1.0f);
    const uint8_t rgba[4] = {1, 2, 3, 4};
    kit_put_raw(&b, rgba, 4);
    kit_put_string16(&b, "hello");
    kit_put_string16(&b, "");
    kit_put_cstring(&b, "zero");
    open_bytes(b);

    // The stored byte is 2: any value but zero reads as true.
    EXPECT_TRUE(file_read_bool(&f));
    EXPECT_EQ(file_read_char(&f), -2);
    // Origin 1 counts from the current position, so this steps back one byte and the same 0xFE is
    // read first as -2 and then as 254.
    file_seek(&f, -1, 1);
    EXPECT_EQ(file_read_uchar(&f), 0xFE);
    EXPECT_EQ(file_read_short(&f), -300);
    EXPECT_EQ(file_read_ushort(&f), 60000);
    EXPECT_EQ(file_read_int(&f), -123456);
    EXPECT_EQ(file_read_uint(&f), 4000000000u);
    EXPECT_FLOAT_EQ(file_read_float(&f), 1.25f);
    EXPECT_EQ(file_read_float(&f), 0.0f);
    vector3 v;
    file_read_vector(&f, &v);
    // The scrubbing works per component: the 2.0 between the two NaNs survives.
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 2.0f);
    EXPECT_EQ(v.z, 0.0f);
    quat q;
    file_read_quat(&f, &q);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.w, 1.0f);
    matrix3 r;
    file_read_matrix(&f, &r);
    EXPECT_EQ(r.right.x, 1);
    EXPECT_EQ(r.up.y, 5);
    EXPECT_EQ(r.forward.z, 9);
    file_read_matrix(&f, &r);
    EXPECT_EQ(r.forward.x, 0.0f); // stored first, NaN scrubbed
    EXPECT_EQ(r.right.x, 1.0f);
    EXPECT_EQ(r.up.y, 1.0f);
    matrix43 tr;
    // With a required version of 0 the stored transform is read and the default passed as the last
    // argument is not used.
    file_read_transform(&f, &tr, 0, matrix43{});
    EXPECT_EQ(std::memcmp(&tr, &t, sizeof(t)), 0);
    file_read_transform(&f, &tr, 0, matrix43{});
    EXPECT_EQ(tr.rot.up.y, 0.0f); // the fifth stored float is m11
    EXPECT_EQ(tr.rot.right.x, 1.0f);
    uint8_t c[4];
    file_read_color(&f, c);
    EXPECT_EQ(std::memcmp(c, rgba, 4), 0);
    // Filled with x beforehand, so the terminator that the comparison needs must come from the
    // read.
    char s[16] = "xxxxxxxxxxxxxxx";
    file_read_string(&f, s, sizeof(s));
    EXPECT_STREQ(s, "hello");
    file_read_string(&f, s, sizeof(s));
    EXPECT_STREQ(s, "");
    file_read_cstring(&f, s, sizeof(s));
    EXPECT_STREQ(s, "zero");
    EXPECT_EQ(file_error(&f), 0);
    // The end is reported as soon as the last byte is consumed; no failed read is needed, so the
    // error is still 0.
    EXPECT_TRUE(file_eof(&f));
}

TEST_F(CFile, StorageOrdersOfMatricesAndTransforms)
{
    kit_bytes b;
    // Each float equals its own position, so a value read back names the place it was stored: 0 to
    // 8 are the matrix, 9 to 20 the transform.
    for (int i = 0; i < 21; ++i)
        kit_put_f32(&b, static_cast<float>(i));
    open_bytes(b);
    matrix3 m;
    file_read_matrix(&f, &m);
    EXPECT_EQ(m.forward.x, 0.0f); // forward, right, up
    EXPECT_EQ(m.right.x, 3.0f);
    EXPECT_EQ(m.up.x, 6.0f);
    matrix43 t;
    file_read_transform(&f, &t, 0, matrix43{});
    // m00 m10 m20 m01 ...: the first column holds right.x, up.x, forward.x.
    EXPECT_EQ(t.rot.right.x, 9.0f);
    // Position 9 + 1: the second float of the first column. Likewise forward.z ends the third
    // column at 9 + 8 = 17, and the origin takes the last three.
    EXPECT_EQ(t.rot.up.x, 10.0f);
    EXPECT_EQ(t.rot.forward.x, 11.0f);
    EXPECT_EQ(t.rot.right.y, 12.0f);
    EXPECT_EQ(t.rot.forward.z, 17.0f);
    EXPECT_EQ(t.origin.x, 18.0f);
    EXPECT_EQ(t.origin.z, 20.0f);
}

TEST_F(CFile, ShortReadSetsMinusOneAndDefaultsFollow)
{
    // Six bytes in all: one whole int and half of another.
    kit_bytes b;
    kit_put_i32(&b, 7);
    kit_put_i16(&b, 0x0102);
    open_bytes(b);
    EXPECT_EQ(file_read_int(&f), 7);
    uint8_t buf[4] = {9, 9, 9, 9};
    // Two of the four bytes asked for are delivered and counted, and the error is set all the
    // same.
    EXPECT_EQ(file_read(&f, buf, 4), 2);
    EXPECT_EQ(buf[2], 9); // nothing past what the file holds
    EXPECT_EQ(file_error(&f), FILE_ERR_EOF);
    // Once the error is set, a read hands back the default it was given.
    EXPECT_EQ(file_read_int(&f, 0, 55), 55);
    vector3 v = {1, 2, 3};
    // No default is given here, so the vector keeps what the caller had in it.
    file_read_vector(&f, &v);
    EXPECT_EQ(v.x, 1.0f);
    // Closing reports the stored error, so a caller may check once at the end.
    EXPECT_EQ(file_close(&f), FILE_ERR_EOF);
}

TEST_F(CFile, VersionedFieldsAboveTheFileVersion)
{
    kit_bytes b;
    kit_put_i32(&b, 11);
    kit_put_i32(&b, 22);
    open_bytes(b);
    // The version is set by the caller, not read from the file. A field that needs a higher
    // version yields its default and consumes nothing, which is why the position is still 0 after
    // the four reads below.
    file_set_version(&f, 200);
    EXPECT_TRUE(file_version_at_least(&f, 200));
    EXPECT_EQ(file_read_int(&f, 201, -5), -5);
    vector3 v;
    file_read_vector(&f, &v, 201, {4, 5, 6});
    EXPECT_EQ(v.y, 5.0f);
    char s[8] = "keep";
    // A null default leaves the caller's text alone.
    file_read_cstring(&f, s, sizeof(s), 201, nullptr);
    EXPECT_STREQ(s, "keep");
    // Eight bytes hold seven characters and the terminator, so "default text" becomes "default".
    file_read_string(&f, s, sizeof(s), 201, "default text");
    EXPECT_STREQ(s, "default"); // cut to the buffer
    EXPECT_EQ(file_tell(&f), 0);
    // A required version equal to the file's is enough, and the first stored int is still waiting
    // to be read.
    EXPECT_EQ(file_read_int(&f, 200, -5), 11);
}

TEST_F(CFile, LongStringsKeepWhatFitsAndConsumeTheRest)
{
    kit_bytes b;
    kit_put_string16(&b, std::string(300, 's'));
    kit_put_cstring(&b, std::string(40, 'c'));
    kit_put_i32(&b, 77);
    open_bytes(b);
    char s[256];
    std::memset(s, 'x', sizeof(s));
    // Only 255 of the 300 characters fit beside the terminator. The position of 302, two length
    // bytes plus all 300, shows that the other 45 were consumed too.
    file_read_string(&f, s, sizeof(s));
    EXPECT_EQ(std::strlen(s), 255u);
    EXPECT_EQ(file_tell(&f), 302);
    char small[16];
    file_read_cstring(&f, small, sizeof(small));
    EXPECT_EQ(std::strlen(small), 15u); // never past the buffer
    // Reads correctly only if the 25 characters that did not fit and the terminating zero were
    // skipped.
    EXPECT_EQ(file_read_int(&f), 77);
}

TEST_F(CFile, TextLines)
{
    // The empty line in the middle is passed over, CRLF and LF both end a line, and the last line
    // counts without any line end. The result is the length without the line end.
    std::string text = "first\r\n\r\nsecond\nthird";
    add_loose("lines.txt", std::vector<uint8_t>(text.begin(), text.end()));
    // The name is looked up regardless of case.
    ASSERT_EQ(file_open(&f, "LINES.TXT", FILE_READ), 0);
    char line[32];
    EXPECT_EQ(file_read_text_line(&f, line, sizeof(line)), 5);
    EXPECT_STREQ(line, "first");
    EXPECT_EQ(file_read_text_line(&f, line, sizeof(line)), 6);
    EXPECT_STREQ(line, "second");
    EXPECT_EQ(file_read_text_line(&f, line, sizeof(line)), 5);
    EXPECT_STREQ(line, "third");
}

int Os_reads = 0;
// Performs the real read and counts it, so the tests can tell buffered reads from those that reach
// the system.
int32_t counting_read(int32_t handle, void* buffer, int32_t bytes)
{
    ++Os_reads;
    return static_cast<int32_t>(::read(handle, buffer, static_cast<size_t>(bytes)));
}

TEST_F(CFile, SeeksInsideTheBufferTouchNoFile)
{
    // Byte i is i * 7 cut to eight bits, so the value read shows whether the position was right.
    std::vector<uint8_t> data(100000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    add_loose("big.bin", data);
    ASSERT_EQ(file_open(&f, "big.bin", FILE_READ), 0);
    // Hooked in after the open, with the counter cleared, so only the reads below are counted.
    os_file_io io{counting_read, nullptr};
    os_file_set_io(&io);
    Os_reads = 0;
    uint8_t b = 0;
    ASSERT_EQ(file_read(&f, &b, 1), 1);
    // Asking for one byte fills the buffer, and the seek to 1000 stays within it: the next byte
    // costs no further read.
    EXPECT_EQ(Os_reads, 1);
    EXPECT_EQ(file_seek(&f, 1000, 0), 0);
    ASSERT_EQ(file_read(&f, &b, 1), 1);
    EXPECT_EQ(b, static_cast<uint8_t>(1000 * 7));
    EXPECT_EQ(Os_reads, 1);
    EXPECT_EQ(file_seek(&f, 50000, 0), 0); // outside: the buffer is dropped
    ASSERT_EQ(file_read(&f, &b, 1), 1);
    EXPECT_EQ(b, static_cast<uint8_t>(50000 * 7));
    EXPECT_EQ(Os_reads, 2);
    // A large read with nothing buffered goes around the buffer, in 32 KB pieces.
    EXPECT_EQ(file_seek(&f, 10, 0), 0);
    std::vector<uint8_t> rest(40000);
    // Position 10 is no longer covered after the jump to 50000, so nothing is buffered. 40000
    // bytes make two calls, 32768 and 7232, raising the count from 2 to 4.
    ASSERT_EQ(file_read(&f, rest.data(), 40000), 40000);
    EXPECT_EQ(rest[0], static_cast<uint8_t>(10 * 7));
    EXPECT_EQ(rest[39999], static_cast<uint8_t>(40009 * 7));
    EXPECT_EQ(Os_reads, 4);
    os_file_set_io(nullptr);

    // Past the end: -1 and no read at all.
    EXPECT_EQ(file_seek(&f, 200000, 0), 0);
    EXPECT_EQ(file_read(&f, rest.data(), 4), 0);
    EXPECT_EQ(file_error(&f), FILE_ERR_EOF);
    EXPECT_EQ(file_seek(&f, -5, 0), -1);
}

TEST_F(CFile, LooseFileShorterThanItsIndexSize)
{
    write("short.bin", {1, 2, 3});
    fileindex_entry e;
    fileindex_entry_init(&e);
    // e.path points into this string, so it must stay alive while the entry is handed over.
    std::string p = path("short.bin");
    e.path = p.data();
    e.size = 5000;
    fileindex_set("short.bin", &e);
    ASSERT_EQ(file_open(&f, "short.bin", FILE_READ), 0);
    uint8_t buf[8];
    EXPECT_EQ(file_read(&f, buf, 8), 3);
    // The index promises 5000 bytes, so running out after 3 is a read failure and not an ordinary
    // end of file.
    EXPECT_EQ(file_error(&f), FILE_ERR_IO);
}

TEST_F(CFile, OpenErrorsAndSlots)
{
    EXPECT_EQ(file_open(&f, "absent.bin", FILE_READ), FILE_ERR_NOT_FOUND);
    EXPECT_EQ(file_open(&f, "", FILE_READ), FILE_ERR_NOT_FOUND);
    cfile files[6];
    for (int i = 0; i < 6; ++i) {
        file_init(&files[i]);
        add_loose("s" + std::to_string(i), {1});
    }
    // Five files can be open at once. The failed opens of f took no slot, otherwise the fifth one
    // here would be refused.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(file_open(&files[i], ("s" + std::to_string(i)).c_str(), FILE_READ), 0);
    EXPECT_EQ(file_open(&files[5], "s5", FILE_READ), FILE_ERR_NO_SLOT);
    // Closing any one file frees its slot, and the refused object can be opened without a new
    // file_init.
    file_close(&files[0]);
    EXPECT_EQ(file_open(&files[5], "s5", FILE_READ), 0);
    // An absolute name is looked up by its base name.
    file_close(&files[5]);
    // Folder and drive are cut off, and S5 matches s5 because case is ignored.
    EXPECT_EQ(file_open(&files[5], "C:\\somewhere\\S5", FILE_READ), 0);
    for (cfile& x : files)
        file_destroy(&x);
}

// Stands in for a full disk: half the bytes are written and the smaller count is returned, so a
// four-byte int reports 2.
int32_t half_write(int32_t handle, const void* buffer, int32_t bytes)
{
    return static_cast<int32_t>(::write(handle, buffer, static_cast<size_t>(bytes / 2)));
}

TEST_F(CFile, WritesAndReadBack)
{
    ASSERT_EQ(file_open(&f, "Out File.bin", FILE_WRITE), 0);
    file_write_bool(&f, 2);
    file_write_bool(&f, 0);
    file_write_int(&f, -9);
    file_write_string(&f, "abc");
    // A null string is stored as an empty one: two length bytes here, a lone terminator in the
    // next call.
    file_write_string(&f, nullptr);
    file_write_cstring(&f, nullptr);
    file_write_matrix(&f, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    file_write_transform(&f, {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {10, 11, 12}});
    // Two bools, an int, length plus "abc", an empty string, an empty zero-terminated string, nine
    // floats and twelve floats: 98 bytes.
    EXPECT_EQ(file_tell(&f), 1 + 1 + 4 + 5 + 2 + 1 + 36 + 48);
    EXPECT_EQ(file_close(&f), 0);

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(kit_read_file(path("Out File.bin"), &bytes));
    EXPECT_EQ(bytes[0], 1); // true is stored as 1
    EXPECT_EQ(bytes[1], 0);

    // The disk name keeps its capitals, yet the lower-case name finds it: a file just written can
    // be opened again without adding it to the index by hand.
    ASSERT_EQ(file_open(&f, "out file.bin", FILE_READ), 0);
    EXPECT_TRUE(file_read_bool(&f));
    // The default is true but the stored 0 must win.
    EXPECT_FALSE(file_read_bool(&f, 0, true));
    EXPECT_EQ(file_read_int(&f), -9);
    char s[8];
    file_read_string(&f, s, sizeof(s));
    EXPECT_STREQ(s, "abc");
    file_read_string(&f, s, sizeof(s));
    EXPECT_STREQ(s, "");
    file_read_cstring(&f, s, sizeof(s));
    EXPECT_STREQ(s, "");
    matrix3 m;
    file_read_matrix(&f, &m);
    EXPECT_EQ(m.right.x, 1);
    EXPECT_EQ(m.forward.z, 9);
    matrix43 t;
    file_read_transform(&f, &t, 0, matrix43{});
    EXPECT_EQ(t.rot.up.x, 4);
    EXPECT_EQ(t.origin.y, 11);
    EXPECT_EQ(file_close(&f), 0);
}

TEST_F(CFile, ShortWriteIsAnErrorThatSticks)
{
    ASSERT_EQ(file_open(&f, "full disk.bin", FILE_WRITE), 0);
    os_file_io io{nullptr, half_write};
    os_file_set_io(&io);
    // The failing call returns 0, and only file_error tells what happened.
    EXPECT_EQ(file_write_int(&f, 1), 0);
    os_file_set_io(nullptr);
    EXPECT_EQ(file_error(&f), FILE_ERR_WRITE);
    // The real write is already back in place, so this refusal comes from the stored error and not
    // from another short write.
    EXPECT_EQ(file_write_int(&f, 2), FILE_ERR_WRITE); // refused from now on
    EXPECT_EQ(file_close(&f), FILE_ERR_WRITE);
}

TEST_F(CFile, WriteLineEndsInCrLf)
{
    ASSERT_EQ(file_open(&f, "log.txt", FILE_WRITE), 0);
    file_write_line(&f, "one");
    file_write_line(&f, nullptr);
    // The length limits what is taken from the text, so only "two" is written. The null line
    // before it produces just a line end.
    file_write_line(&f, "twothree", 3);
    EXPECT_EQ(file_close(&f), 0);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(kit_read_file(path("log.txt"), &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "one\r\n\r\ntwo\r\n");
}

TEST_F(CFile, ScrambledWritesLeaveTheCallersBytes)
{
    ASSERT_EQ(file_open(&f, "scrambled.bin", FILE_WRITE), 0);
    // Scrambling is switched on directly in the slot that the open file uses, so this must follow
    // the open.
    File_slots[f.slot].scramble = 1;
    File_slots[f.slot].scrambler = scrambler_defaults();
    // Copied before the write, so that the check at the end can start from the same state the
    // write started from.
    scrambler_state start = File_slots[f.slot].scrambler;
    char text[] = "secret bytes";
    file_write(&f, text, 12);
    // The caller's buffer must come back readable: the scrambling may not be done in place.
    EXPECT_STREQ(text, "secret bytes");
    EXPECT_EQ(file_close(&f), 0);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(kit_read_file(path("scrambled.bin"), &bytes));
    ASSERT_EQ(bytes.size(), 12u);
    // Applying the scrambler again from the same starting state restores the original bytes.
    scrambler_apply(&start, bytes.data(), bytes.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "secret bytes");
}

TEST_F(CFile, ChecksumDeleteAndAttributes)
{
    std::vector<uint8_t> data(3000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i);
    add_loose("sum.bin", data);
    uint32_t crc = 0;
    EXPECT_EQ(file_checksum(&f, &crc, "sum.bin"), 0);
    // The expected value is computed straight from memory, independent of the file reading.
    EXPECT_EQ(crc, crc32_value(crc32_update(0, data.data(), data.size())));
    // Given a name, the checksum opens and closes the file itself and leaves the object free for
    // the next open.
    EXPECT_FALSE(file_is_open(&f));
    EXPECT_EQ(file_checksum(&f, &crc, "nothing.bin"), FILE_ERR_NOT_FOUND);

    // An open file is summed from the start and put back where it was.
    ASSERT_EQ(file_open(&f, "sum.bin", FILE_READ), 0);
    file_seek(&f, 10, 0);
    uint32_t again = 0;
    // Without a name it works on the file already open. Equal sums show that it did not start at
    // position 10, and the position is put back afterwards.
    EXPECT_EQ(file_checksum(&f, &again), 0);
    EXPECT_EQ(again, crc);
    EXPECT_EQ(file_tell(&f), 10);
    file_close(&f);

    EXPECT_EQ(file_get_attributes(&f, "sum.bin"), FILE_ATTR_ARCHIVE);
    // Setting adds the bit and clearing removes only that bit; the archive attribute stays through
    // both. The file is writable again before it is deleted.
    EXPECT_EQ(file_set_attributes(&f, FILE_ATTR_READ_ONLY, "sum.bin"), 0);
    EXPECT_EQ(file_get_attributes(&f, "sum.bin"), FILE_ATTR_ARCHIVE | FILE_ATTR_READ_ONLY);
    EXPECT_EQ(file_clear_attributes(&f, FILE_ATTR_READ_ONLY, "sum.bin"), 0);
    EXPECT_EQ(file_get_attributes(&f, "sum.bin"), FILE_ATTR_ARCHIVE);
    EXPECT_EQ(file_delete(&f, "sum.bin"), 0);
    EXPECT_FALSE(std::filesystem::exists(path("sum.bin")));
    EXPECT_EQ(file_delete(&f, "nothing.bin"), FILE_ERR_NOT_FOUND);
    EXPECT_EQ(file_get_attributes(&f, "sum.bin"), FILE_ERR_IO);
}

TEST_F(CFile, SerializeReadsOrWritesByMode)
{
    ASSERT_EQ(file_open(&f, "ser.bin", FILE_WRITE), 0);
    int32_t i = 42;
    vector3 v = {1, 2, 3};
    char s[8] = "name";
    // The same three calls write here and read below; the mode given to file_open decides the
    // direction, so their order has to match.
    file_serialize_int(&f, &i);
    file_serialize_vector(&f, &v);
    file_serialize_string(&f, s, sizeof(s));
    EXPECT_EQ(file_close(&f), 0);
    // Cleared so that the values checked below can only come from the file.
    i = 0;
    v = {};
    s[0] = '\0';
    ASSERT_EQ(file_open(&f, "ser.bin", FILE_READ), 0);
    file_serialize_int(&f, &i);
    file_serialize_vector(&f, &v);
    file_serialize_string(&f, s, sizeof(s));
    EXPECT_EQ(i, 42);
    EXPECT_EQ(v.z, 3.0f);
    EXPECT_STREQ(s, "name");
}

} // namespace
