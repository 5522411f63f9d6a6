// The sound-bank table: name rules, language files and the limits of a damaged table.
#include "audio_input/sound_bank.h"
#include "sound_test_support.h"

#include <cstring>

using namespace sound_test;

namespace {

// Builds sound-bank tables in memory, loads them with sndbank_load and looks sounds up by name.
// SetUp serves files from a map and selects language 0, so each test must add its bank file before
// it calls sndbank_load. The last test corrupts one field at a time and expects the load to end
// the process.
class SoundBank : public testing::Test {
protected:
    void SetUp() override
    {
        // Files() is one static shared by the whole test program, so files left by an earlier test
        // would still be served without this reset.
        Files() = memory_files{};
        snd_set_file_source(&Memory_source);
        lang_set(0);
    }
    void TearDown() override
    {
        lang_set(0);
        snd_set_file_source(nullptr);
    }
};

std::vector<uint8_t> bank_of(std::vector<std::string> names)
{
    std::vector<kit_bank_sound> sounds;
    for (std::string& n : names) {
        kit_bank_sound s;
        s.name = n;
        s.length_ms = 250;
        // The pitch and the flag bits share one word; sound_desc_pitch must give back 1882 with
        // the looping bit masked away.
        s.pitch_flags = 1882 | KIT_BANK_LOOPING;
        s.repeat_delay = 1.5f;
        sounds.push_back(s);
    }
    return kit_sound_bank(sounds);
}

// Overwrites four bytes, lowest first, so 1000 becomes E8 03 00 00. The cast to unsigned keeps the
// shift of a negative value free of sign bits. The caller must keep at + 4 within the vector.
void put_i32(std::vector<uint8_t>& b, size_t at, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}

}  // namespace

TEST_F(SoundBank, PlusReadsAsCapitalPInAnyCase)
{
    add_file("greyfinch.btz", bank_of({"gun01.wav", "amb+wind.wav"}));
    sndbank_load();
    EXPECT_EQ(sndbank_count(), 2);
    const char* name = nullptr;
    sound_desc* d = nullptr;
    // The result is a status and not an index: both sounds of this bank answer 0, and -1 means not
    // found.
    EXPECT_EQ(sndbank_find("AMBPWIND.wav", &name, &d), 0);
    EXPECT_STREQ(name, "ambPwind.wav");
    EXPECT_EQ(d->length_ms, 250);
    EXPECT_EQ(sound_desc_pitch(d), 1882);
    EXPECT_FLOAT_EQ(d->repeat_delay, 1.5f);
    // The plus sign is replaced only in the stored name; the name asked for is compared as given,
    // so the spelling with a plus finds nothing.
    EXPECT_EQ(sndbank_find("amb+wind.wav", nullptr, nullptr), -1);
    EXPECT_EQ(sndbank_find("Gun01.WAV", nullptr, nullptr), 0);
    sndbank_get(5, &name, &d);   // out of range leaves the outputs alone
    EXPECT_STREQ(name, "ambPwind.wav");
}

TEST_F(SoundBank, LanguagePicksItsFile)
{
    add_file("greyfinch.btz", bank_of({"english.wav"}));
    add_file("greyfinch_german.btz", bank_of({"deutsch.wav"}));
    add_file("greyfinch_french.btz", bank_of({"francais.wav"}));
    lang_set(1);
    sndbank_load();
    EXPECT_EQ(sndbank_find("deutsch.wav", nullptr, nullptr), 0);
    EXPECT_EQ(sndbank_find("english.wav", nullptr, nullptr), -1);
    lang_set(2);
    sndbank_load();   // a reload indexes only the new names
    EXPECT_EQ(sndbank_find("francais.wav", nullptr, nullptr), 0);
    EXPECT_EQ(sndbank_find("deutsch.wav", nullptr, nullptr), -1);
}

TEST_F(SoundBank, EmptyTableLoadsWithoutAnIndex)
{
    add_file("greyfinch.btz", bank_of({}));
    sndbank_load();
    EXPECT_EQ(sndbank_count(), 0);
    EXPECT_EQ(sndbank_find("anything.wav", nullptr, nullptr), -1);
}

TEST_F(SoundBank, ExactlyTheLimitLoads)
{
    std::vector<uint8_t> b = bank_of({"last.wav"});
    // Pad the name area so the file is exactly 262144 bytes; the name must still end.
    b.resize(SNDBANK_MAX_BYTES, 'x');
    // The count takes 4 bytes and the single record 36, so the name starts at 40 and its 8
    // characters end at 48, where the terminator belongs.
    b[4 + 36 + 8] = 0;
    add_file("greyfinch.btz", b);
    sndbank_load();
    EXPECT_EQ(sndbank_find("last.wav", nullptr, nullptr), 0);
}

TEST_F(SoundBank, LastNameWithoutTerminatorStillEnds)
{
    std::vector<uint8_t> b = bank_of({"open.wav"});
    b.pop_back();   // the file ends inside the name
    add_file("greyfinch.btz", b);
    sndbank_load();
    EXPECT_EQ(sndbank_find("open.wav", nullptr, nullptr), 0);
}

using SoundBankDeathTest = SoundBank;

// EXPECT_EXIT runs the load in a child process, so the exit does not end the test program and no
// case leaves a loaded table behind for the next.
TEST_F(SoundBankDeathTest, DamagedTablesAreFatal)
{
    std::vector<uint8_t> good = bank_of({"a.wav", "b.wav"});
    struct bad_case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<bad_case> cases;
    std::vector<uint8_t> big = good;
    big.resize(SNDBANK_MAX_BYTES + 1, 0);
    cases.push_back({"one byte over", big, "more than 262144"});
    std::vector<uint8_t> negative = good;
    put_i32(negative, 0, -1);
    cases.push_back({"negative count", negative, "bad record count -1"});
    std::vector<uint8_t> many = good;
    // A thousand records would need 4 + 36 * 1000 = 36004 bytes, far more than this two-record
    // file has.
    put_i32(many, 0, 1000);
    cases.push_back({"count past the file", many, "bad record count 1000"});
    std::vector<uint8_t> outside = good;
    // The offset equal to the file size is the first one outside, so this probes the exact edge.
    put_i32(outside, 4 + 36, int32_t(good.size()));
    cases.push_back({"name past the file", outside, "record 1 names offset"});
    std::vector<uint8_t> inside = good;
    // The name offset is the first field of a record; 8 points back into record 0, which covers
    // bytes 4 to 39.
    put_i32(inside, 4, 8);
    cases.push_back({"name inside the records", inside, "record 0 names offset 8"});
    cases.push_back({"too short", {1, 0}, "Unable to read sound bank greyfinch.btz"});
    for (const bad_case& c : cases) {
        add_file("greyfinch.btz", c.bytes);
        EXPECT_EXIT(sndbank_load(), testing::ExitedWithCode(1), c.message) << c.what;
    }
    // With no file at all the message says open, while the two-byte file above says read.
    Files().files.clear();
    EXPECT_EXIT(sndbank_load(), testing::ExitedWithCode(1), "Unable to open sound bank greyfinch.btz");
}
