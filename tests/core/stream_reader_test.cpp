// Stream reader: memory-mode rules, and the same bytes giving the same values in both modes.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "core/stream_reader.h"
#include "fs_fixture.h"

namespace {

// Opens one 7-byte block twice (a 4-byte int and three single bytes) to pin how a memory stream
// treats short reads, version defaults and seeks.
TEST(StreamMemory, ShortBlocksVersionsAndSeeks)
{
    kit_bytes b;
    kit_put_i32(&b, 5);
    kit_put_u8(&b, 1);
    kit_put_u8(&b, 2);
    kit_put_u8(&b, 3);
    stream_reader s;
    stream_open_memory(&s, b.data.data(), static_cast<int32_t>(b.data.size()), "block");
    EXPECT_EQ(stream_read_int(&s), 5);
    // Three bytes left: an int read fails, moves nothing and sets -1.
    EXPECT_EQ(stream_read_int(&s), 0);
    EXPECT_EQ(stream_error(&s), -1);
    EXPECT_EQ(stream_tell(&s), 4);

    // Reopening the same reader starts again at offset 0 and drops the -1 left by the failed read,
    // which the zero error further down depends on. A null name reads back as an empty string.
    stream_open_memory(&s, b.data.data(), static_cast<int32_t>(b.data.size()), nullptr);
    EXPECT_STREQ(stream_get_name(&s), "");
    stream_set_version(&s, 10);
    ASSERT_EQ(stream_seek(&s, 3, 1), 0); // 4 bytes before the end
    vector3 v;
    // The stream's version 10 is below the field's 11, so the default {7, 8, 9} is stored and no
    // bytes are taken. A real read would need 12 bytes where only 4 remain, so a zero error and an
    // offset still at 3 show that nothing was tried.
    stream_read_vector(&s, &v, 11, {7, 8, 9});
    EXPECT_EQ(v.y, 8.0f);
    EXPECT_EQ(stream_error(&s), 0);
    EXPECT_EQ(stream_tell(&s), 3);

    // Every seek but a forward skip inside the block is refused.
    EXPECT_EQ(stream_seek(&s, 0, 0), -1);
    EXPECT_EQ(stream_seek(&s, -1, 1), -1);
    EXPECT_EQ(stream_seek(&s, 4, 1), -1); // would end exactly at the end
    // Offset 3 plus the largest int32 does not fit in 32 bits, so the bounds check must refuse
    // this without relying on a wrapped sum.
    EXPECT_EQ(stream_seek(&s, std::numeric_limits<int32_t>::max(), 1), -1);
    EXPECT_EQ(stream_tell(&s), 3);
    EXPECT_EQ(stream_error(&s), -1);
}

// Covers the limits on names and strings, then lengths so large that a careless byte count would
// overflow.
TEST(StreamMemory, NamesStringsAndHugeLengths)
{
    stream_reader s;
    std::string long_name(70, 'n');
    uint8_t none = 0;
    stream_open_memory(&s, &none, 0, long_name.c_str());
    EXPECT_EQ(std::strlen(stream_get_name(&s)), 59u);

    kit_bytes b;
    kit_put_string16(&b, "");
    kit_put_string16(&b, std::string(10, 'x'));
    // The prefix claims 65535 characters while three bytes follow, so the third string read has to
    // end in an error instead of running off the block.
    kit_put_u16(&b, 0xFFFF); // a length far beyond the block
    kit_put_raw(&b, "abc", 3);
    stream_open_memory(&s, b.data.data(), static_cast<int32_t>(b.data.size()), "strings");
    char out[6] = "zzzzz";
    stream_read_string(&s, out, sizeof(out), 0, nullptr);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(stream_tell(&s), 2);
    stream_read_string(&s, out, sizeof(out), 0, nullptr);
    // The buffer keeps five characters and the terminator, but the stream still steps over all
    // ten: 2 for the empty string, then 2 + 10, gives offset 14. Stopping where the copy stopped
    // would leave the next read in the middle of this string.
    EXPECT_STREQ(out, "xxxxx");
    EXPECT_EQ(stream_tell(&s), 14);
    stream_read_string(&s, out, sizeof(out), 0, nullptr);
    EXPECT_EQ(stream_error(&s), -1);
    int16_t shorts[4];
    // 0x40000000 shorts are 0x80000000 bytes, one more than an int32 can hold, so the size has to
    // be checked before or without a 32-bit multiplication.
    EXPECT_EQ(stream_read_shorts(&s, shorts, 0x40000000), -1);
    uint8_t big[4];
    EXPECT_EQ(stream_read_bytes(&s, big, std::numeric_limits<int32_t>::max()), 0);
}

TEST(StreamMemory, CstringStopsAtTheEndOfTheBlock)
{
    // There is no terminator in these four bytes. The read keeps "ab" for the 3-byte buffer,
    // consumes the rest and stops at the block's end.
    const char text[] = {'a', 'b', 'c', 'd'};
    stream_reader s;
    stream_open_memory(&s, text, 4, "c");
    char out[3];
    stream_read_cstring(&s, out, sizeof(out), 0, nullptr);
    EXPECT_STREQ(out, "ab");
    EXPECT_TRUE(stream_eof(&s));
}

// One table of reads run over the same bytes in memory and through a file.
class StreamModes : public fs_fixture, public ::testing::WithParamInterface<bool> {};

// Writes one record with a value of each kind, then reads it back in the same order. The reads
// below must mirror the writes exactly, since one wrong width shifts everything after it.
TEST_P(StreamModes, SameBytesSameValues)
{
    kit_bytes b;
    kit_put_i32(&b, 250); // the format's version field
    kit_put_u8(&b, 9);
    kit_put_i16(&b, -2);
    kit_put_u16(&b, 65000);
    kit_put_i32(&b, -77);
    kit_put_u32(&b, 3000000000u);
    kit_put_f32(&b, 2.5f);
    kit_put_u8(&b, 1);
    kit_put_vector(&b, {1, 2, 3});
    kit_put_quat(&b, {0, 0, 0, 1});
    const uint8_t rgba[4] = {10, 20, 30, 40};
    kit_put_raw(&b, rgba, 4);
    kit_put_vector(&b, {1, 0, 0}); // a matrix as stored: forward, right, up
    kit_put_vector(&b, {0, 1, 0});
    kit_put_vector(&b, {0, 0, 1});
    kit_put_transform(&b, {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {10, 11, 12}});
    kit_put_string16(&b, "name");
    kit_put_cstring(&b, "tail");
    kit_put_i16(&b, 4);
    kit_put_i16(&b, 5);
    kit_put_i32(&b, 99); // skipped over

    stream_reader s;
    cfile f;
    // Initialised in both modes because file_destroy at the end also runs when no file was opened.
    file_init(&f);
    if (GetParam()) {
        add_loose("stream.bin", b.data);
        ASSERT_EQ(file_open(&f, "stream.bin", FILE_READ), 0);
        stream_attach_file(&s, &f);
        EXPECT_STREQ(stream_get_name(&s), "stream.bin");
    } else {
        stream_open_memory(&s, b.data.data(), static_cast<int32_t>(b.data.size()), "stream.bin");
    }
    // The first int becomes the stream's version, and the versioned reads that follow compare
    // their minimum with this 250.
    stream_set_version(&s, stream_read_int(&s));
    EXPECT_EQ(stream_get_version(&s), 250);
    EXPECT_TRUE(stream_version_at_least(&s, 250));
    EXPECT_EQ(stream_read_int_v(&s, 251, -1), -1); // newer field: default, nothing read
    EXPECT_EQ(stream_read_byte(&s), 9);
    EXPECT_EQ(stream_read_short(&s), -2);
    EXPECT_EQ(stream_read_ushort(&s), 65000);
    EXPECT_EQ(stream_read_int_v(&s, 200, 0), -77);
    EXPECT_EQ(stream_read_uint_v(&s, 0, 0), 3000000000u);
    EXPECT_EQ(stream_read_float(&s, 0, 0), 2.5f);
    EXPECT_TRUE(stream_read_bool(&s, 0, false));
    vector3 v;
    stream_read_vector(&s, &v, 0);
    EXPECT_EQ(v.z, 3.0f);
    quat q;
    stream_read_quat(&s, &q, 0);
    EXPECT_EQ(q.w, 1.0f);
    uint8_t c[4];
    stream_read_color(&s, c, 0);
    EXPECT_EQ(std::memcmp(c, rgba, 4), 0);
    matrix3 m;
    stream_read_matrix(&s, &m, 0);
    EXPECT_EQ(m.forward.x, 1.0f); // the first stored vector is forward
    EXPECT_EQ(m.right.y, 1.0f);
    EXPECT_EQ(m.up.z, 1.0f);
    matrix43 t;
    stream_read_transform(&s, &t, 0, matrix43{});
    EXPECT_EQ(t.rot.up.x, 4.0f);
    EXPECT_EQ(t.rot.right.y, 2.0f);
    EXPECT_EQ(t.origin.z, 12.0f);
    char text[16];
    stream_read_string(&s, text, sizeof(text), 0, nullptr);
    EXPECT_STREQ(text, "name");
    stream_read_cstring(&s, text, sizeof(text), 0, nullptr);
    EXPECT_STREQ(text, "tail");
    int16_t shorts[2];
    EXPECT_EQ(stream_read_shorts(&s, shorts, 2), 0);
    EXPECT_EQ(shorts[1], 5);
    EXPECT_EQ(stream_seek(&s, 3, 1), 0);
    // The int 99 is stored low byte first as 99, 0, 0, 0. Skipping three bytes leaves one to read,
    // because a memory stream refuses a skip that lands exactly on the end.
    EXPECT_EQ(stream_read_byte(&s), 0); // the last byte of 99
    EXPECT_EQ(stream_error(&s), 0);
    // Consuming the last byte reports the end without an error; the error appears with the next
    // read, which returns 0.
    EXPECT_TRUE(stream_eof(&s));
    EXPECT_EQ(stream_read_int(&s), 0);
    EXPECT_EQ(stream_error(&s), -1);
    stream_close(&s);
    file_destroy(&f);
}

INSTANTIATE_TEST_SUITE_P(Modes, StreamModes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Gives the two runs readable names, so a failure shows as
                             // SameBytesSameValues/File or SameBytesSameValues/Memory.
                             return info.param ? std::string("File") : std::string("Memory");
                         });

} // namespace
