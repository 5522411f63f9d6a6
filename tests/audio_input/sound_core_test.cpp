// The sound core: registration, slots, pause, level lifetimes and bad indexes.
#include "sound_test_support.h"

using namespace sound_test;

namespace {

// Checks how the sound core hands out sound entries and playing slots and takes them back. A test
// calls start(), registers sounds by name to get an index, and starts them to get a slot that
// refers to a driver sample. Time moves only through advance(), separately from rendering, so a
// slot can expire by the clock while its driver sample still plays. Several tests read or fill
// Snd_entries and Snd_instances directly to reach states the calls alone do not show.
class SoundCore : public SoundTest {};

// Returns the entry index, the same one for a name already known in any case, or -1 when the name
// is unknown or already registered as ambient.
int32_t registered(const char* name) { return snd_find_or_add(name, 1); }

}  // namespace

TEST_F(SoundCore, RegistersOnceAndRefusesAmbientConflictsAndUnknownNames)
{
    start();
    int32_t shot = registered("shot.wav");
    ASSERT_GE(shot, 0);
    EXPECT_EQ(registered("SHOT.WAV"), shot);
    EXPECT_EQ(snd_add_stream_sound("shot.wav"), -1);       // registered as a plain sound
    EXPECT_EQ(registered("missing.wav"), -1);
    int32_t hum = snd_add_stream_sound("hum.wav");
    ASSERT_GE(hum, 0);
    EXPECT_EQ(snd_add_stream_sound("hum.wav"), hum);
    EXPECT_EQ(registered("hum.wav"), -1);                  // ambient, asked as plain
    EXPECT_EQ(snd_length_ms(shot), 100);
    // An ambient sound reports no length, so -1 here does not mean that the registration failed.
    EXPECT_EQ(snd_length_ms(hum), -1);
    // The ambient envelope word is raised to its floor values.
    EXPECT_EQ(Snd_entries[hum].desc->envelope, 15u | (39u << 24));
}

TEST_F(SoundCore, BadIndexesAreRefusedEverywhere)
{
    start();
    // The last two indexes are the reserved entries: they count as registered, yet they have no
    // length and cannot be started.
    for (int32_t bad : {-1, SND_MAX_SOUNDS, SND_MAX_SOUNDS + 7, 4098, 4099}) {
        EXPECT_EQ(snd_is_registered(bad), bad == 4098 || bad == 4099) << bad;
        EXPECT_EQ(snd_length_ms(bad), -1) << bad;
        EXPECT_EQ(snd_start(bad, 0, 1, false), -1) << bad;
        if (bad < 4098) {
            EXPECT_EQ(snd_load_data(bad), -1) << bad;
        }
    }
    // The three calls after the query have no result to check; the test only needs them to return
    // for slots outside the table.
    for (int32_t slot : {-1, SND_MAX_INSTANCES, 500}) {
        EXPECT_FALSE(snd_slot_is_playing(slot));
        snd_slot_stop(slot);
        snd_slot_set_pan_volume(slot, 0, 1);
        snd_slot_clear(slot);
    }
}

TEST_F(SoundCore, NinetySeventhLoopFailsWithoutCuttingAnything)
{
    // Many driver samples are needed: loops are held by slots, one sample each, up to 48.
    start();
    int32_t loop = registered("loop.wav");
    std::vector<int32_t> slots;
    // The sound loops, so no slot expires and the 48 starts use up all driver samples.
    for (int i = 0; i < SNDDRV_SAMPLES; ++i)
        slots.push_back(snd_start(loop, 0, 1, false));
    EXPECT_EQ(snd_start(loop, 0, 1, false), -1);   // no driver sample is free
    for (int32_t s : slots)
        ASSERT_GE(s, 0);
    // Slots without a driver sample stand in for the other 48 (a loaded sound that found
    // no free sample); 96 busy looping slots leave none for a 97th sound.
    for (int i = SNDDRV_SAMPLES; i < SND_MAX_INSTANCES; ++i) {
        // The slots are filled by hand because snd_start already refuses here. The remainder keeps
        // the sample index valid: slot 48 refers to sample 0 and slot 95 to sample 47.
        Snd_instances[i].busy = 1;
        Snd_instances[i].sound = loop;
        Snd_instances[i].sample = int32_t(i % SNDDRV_SAMPLES);
    }
    EXPECT_EQ(snd_slot_alloc(), -1);
    // A failed allocation must not have evicted a running loop to make room.
    for (int32_t s : slots)
        EXPECT_TRUE(snd_slot_is_playing(s));
}

TEST_F(SoundCore, OneShotSlotIsReusedOnceItsLengthHasPassed)
{
    start();
    int32_t shot = registered("shot.wav");
    int32_t first = snd_start(shot, 0, 1, false);
    ASSERT_EQ(first, 0);
    // Slot 0 is still within its 100 ms, so the next one is offered. The call does not claim the
    // slot it returns; that is left to the caller.
    EXPECT_EQ(snd_slot_alloc(), 1);
    advance(100);
    // The driver sample still plays (nothing was rendered), but the length has passed.
    EXPECT_EQ(ail_sample_status(Snddrv_samples[Snd_instances[first].sample].handle), AIL_SMP_PLAYING);
    // The search clears the expired slot on its way, which is why slot 0 is returned and is no
    // longer busy.
    EXPECT_EQ(snd_slot_alloc(), 0);
    EXPECT_FALSE(Snd_instances[0].busy);
}

// With the start at 0 the sound would end at 100 ms. The pause runs from 50 to 2050, which moves
// the end to 2100: at 2090 the slot still plays and at 2100 it is done.
TEST_F(SoundCore, PauseNestsOnceAndShiftsEnds)
{
    start();
    int32_t shot = registered("shot.wav");
    int32_t slot = snd_start(shot, 0, 1, false);
    advance(50);
    snd_pause_all_on();
    // The second call must not raise the count, or the single snd_pause_all_off below would leave
    // everything paused.
    snd_pause_all_on();
    EXPECT_EQ(Snd_pause_count, 1);
    EXPECT_TRUE(Snd_instances[slot].paused);
    advance(2000);
    EXPECT_TRUE(snd_slot_is_playing(slot));   // paused slots never expire
    snd_pause_all_off();
    EXPECT_EQ(Snd_pause_count, 0);
    EXPECT_FALSE(Snd_instances[slot].paused);
    advance(40);
    EXPECT_TRUE(snd_slot_is_playing(slot));   // 90 of its 100 ms have been heard
    advance(10);
    EXPECT_FALSE(snd_slot_is_playing(slot));
}

TEST_F(SoundCore, StopPausedFreesPausedSlots)
{
    start();
    int32_t loop = registered("loop.wav");
    int32_t slot = snd_start(loop, 0, 1, false);
    snd_pause_all_on();
    snd_stop_paused();
    EXPECT_FALSE(Snd_instances[slot].busy);
    // Stopping the paused sounds also ends the pause itself, so no snd_pause_all_off has to
    // follow.
    EXPECT_EQ(Snd_pause_count, 0);
}

TEST_F(SoundCore, LevelEndReleasesSoundsRegisteredDuringTheLevel)
{
    start();
    int32_t early = registered("shot.wav");
    // Sounds registered from here until the release belong to the level; shot.wav came earlier and
    // therefore survives.
    snd_level_addref();
    int32_t during = registered("loop.wav");
    // A loop does not run out by itself, so only the release can free this slot.
    snd_start(during, 0, 1, false);
    snd_level_release();
    EXPECT_TRUE(snd_is_registered(early));
    EXPECT_FALSE(snd_is_registered(during));
    for (const sound_instance& s : Snd_instances)
        EXPECT_FALSE(s.busy);
    EXPECT_TRUE(snd_is_registered(4098));   // reserved entries are permanent
}

TEST_F(SoundCore, ShortReadFailsTheStartAndIsTriedAgain)
{
    start();
    int32_t shot = registered("shot.wav");
    // The file still reports its full size but a read delivers 20 bytes, so the load fails
    // halfway.
    Files().short_reads["shot.wav"] = 20;
    EXPECT_EQ(snd_start(shot, 0, 1, false), -1);
    // A failed load must leave no trace: a kept buffer, flag or cache count would make the next
    // start treat the sound as loaded.
    EXPECT_EQ(Snd_entries[shot].data, nullptr);
    EXPECT_FALSE(Snd_entries[shot].flags & SND_ENTRY_LOADED);
    EXPECT_EQ(Snddrv_cache_total, 0);
    Files().short_reads.clear();
    EXPECT_GE(snd_start(shot, 0, 1, false), 0);
}

TEST_F(SoundCore, NameHashNeverHandsOutTheReservedEntries)
{
    start();
    snd_name_hash_create();
    int32_t last = -1;
    // Indexes are given out in order from 0, and 4100 names are more than the 4098 that fit, so
    // the loop ends on a refusal after s4097.wav.
    for (int i = 0; i < 4100; ++i) {
        std::string name = "s" + std::to_string(i) + ".wav";
        int32_t index = snd_table_lookup(name.c_str(), 0, 1);
        if (index < 0)
            break;
        last = index;
    }
    EXPECT_EQ(last, 4097);
    EXPECT_EQ(snd_table_lookup("s5.wav", 0, 1), 5);   // known names keep their index
    snd_name_hash_free();
}

TEST_F(SoundCore, HashRegistrationStepsOverEntriesTakenByScan)
{
    start();
    // This entry is taken before the hash exists. Hash indexes also begin at 0, so the next
    // registration has to move on to 1 and must not overwrite loop.wav.
    int32_t scanned = registered("loop.wav");
    ASSERT_EQ(scanned, 0);
    snd_name_hash_create();
    int32_t hashed = snd_find_or_add("shot.wav", 0);
    EXPECT_EQ(hashed, 1);
    EXPECT_STREQ(Snd_entries[0].name, "loop.wav");
    snd_name_hash_free();
}

TEST(SoundCoreText, NameSetExtension)
{
    struct {
        const char* name;
        const char* ext;
        const char* expected;
    } cases[] = {
        {"gun.wav", ".vag", "gun.vag"},
        {"gun.vag", ".vag", "gun.vag"},
        {"gun", ".vag", "gun.vag"},
        {"a_very_long_sound_file_name_here.wav", ".vag", "a_very_long_sound_file_name_her"},
    };
    for (const auto& c : cases) {
        // The function gets no buffer size; it writes at most 31 characters and the terminator. In
        // the last case the stem alone has 32 characters, so it is cut and no extension fits.
        char out[32];
        snd_name_set_extension(c.name, out, c.ext);
        EXPECT_STREQ(out, c.expected) << c.name;
    }
    EXPECT_EQ(snd_stub_return_arg4(1, 2, 3, 4), 4);
}

TEST_F(SoundCore, PitchVariationStaysInsideItsRange)
{
    sound_desc d{};
    // The base rate sits in the low bits and the variation from bit 20 up.
    d.pitch_flags = 2048 | (100u << 20);   // 100 cents either way
    for (int i = 0; i < 200; ++i) {
        int32_t rate = snd_pitch_variation(&d);
        // The draw runs from -100 to 99 cents, which gives about 1933 to 2168 for a base of 2048;
        // one more on either side allows for rounding.
        EXPECT_GE(rate, int32_t(2048 * std::pow(2.0, -100 / 1200.0)) - 1);
        EXPECT_LE(rate, int32_t(2048 * std::pow(2.0, 99 / 1200.0)) + 1);
    }
    d.pitch_flags = 2048;
    EXPECT_EQ(snd_pitch_variation(&d), 2048);
}

// The delay is the 100 ms length plus the repeat time in ms, so 2.5 s gives 2600. Negative and NaN
// times count as zero, and huge ones are capped. A delay of -1 in the table asks for a range
// check, as the random part cannot be predicted.
TEST_F(SoundCore, AmbientRepeatDelaysFromTheBankAreBounded)
{
    struct {
        const char* name;
        float repeat, random;
        int32_t delay;
    } cases[] = {
        {"drip.wav", 2.5f, 0.0f, 100 + 2500},
        {"huge.wav", 3.0e38f, 0.0f, TIMESTAMP_HALF - 1},
        {"odd.wav", std::nanf(""), -4.0f, 100},
        {"wild.wav", -1.0f, 3.0e38f, -1},   // a random extra below the bound
    };
    for (const auto& c : cases) {
        // The record is built by hand because its delays must be changed before start() writes the
        // bank.
        kit_bank_sound b = kit_bank_sound_for_wav(c.name, tone_wav(0.1f), KIT_BANK_AMBIENT);
        b.repeat_delay = c.repeat;
        b.random_delay = c.random;
        add_file(c.name, tone_wav(0.1f));
        bank.push_back(b);
    }
    start();
    for (const auto& c : cases) {
        int32_t sound = snd_add_stream_sound(c.name);
        ASSERT_GE(sound, 0) << c.name;
        // A value the call cannot produce here, so an output left unwritten fails the comparison.
        int32_t delay = -7;
        int32_t voice = snd_emitter_voice_alloc(sound, 0.0f, 1.0f, &delay);
        ASSERT_GE(voice, 0) << c.name;
        if (c.delay >= 0)
            EXPECT_EQ(delay, c.delay) << c.name;
        else
            EXPECT_TRUE(delay >= 100 && delay < 100 + 32768) << c.name << " " << delay;
        snddrv_voice_clear(voice);
    }
}
