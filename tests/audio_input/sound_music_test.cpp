// Music: requests, chaining of repeating tracks, fades, the level play list on a test clock,
// language files and the limits of music.tbl.
#include "sound_test_support.h"
#include "tools/kit/mp3_writer.h"
#include "tools/kit/music_writer.h"

using namespace sound_test;

namespace {

// Tests the music layer from the track table to the stream it plays. Each stream needs an mp3 and
// a small companion that says whether it repeats, both added before start_music loads the table.
// Requests only record what is wanted; snd_frame carries them out, so a change shows after one
// frame or sometimes two. Streams end through rendered output, while fades and the play list
// follow the clock moved by advance().
class SoundMusic : public SoundTest {
protected:
    // Short stream files with their companions; repeat < 0 repeats.
    void add_stream(const std::string& base, int32_t repeat, float seconds = 0.3f)
    {
        kit_tone t;
        t.sample_rate = RATE;
        t.seconds = seconds;
        add_disk_file(base + ".mp3", kit_mp3_encode(kit_tone_samples(t), RATE, 1));
        add_file(base + ".kmu", kit_music_companion(repeat, 0));
    }
    void start_music(const std::vector<kit_music_track>& tracks)
    {
        start();
        snd_set_group_volume(1, 1.0f);
        music_table_load_from(kit_music_table(tracks).c_str());
        ASSERT_TRUE(music_table_loaded());
    }
    // Frames of the sound step with output rendered between them until the stream ends.
    void play_until_ended(int max_frames = 40)
    {
        // Forty rounds of 50 ms make 2 s, well over the 0.3 s streams, so a stream that never ends
        // cannot hang the test. The loop leaves as soon as the end is reached, before any frame
        // has reacted to it; the caller runs that frame itself.
        for (int i = 0; i < max_frames && !snddrv_stream_ended(); ++i) {
            snd_frame(0);
            render(50);
        }
    }
};

}  // namespace

TEST_F(SoundMusic, SameTrackIsNotRestarted)
{
    add_stream("a", -1);
    start_music({{"A", {"a"}}});
    music_switch_track("A", 1.0f);
    snd_frame(0);
    EXPECT_EQ(snd_stream_state(), MUSIC_STREAM_PLAYING);
    EXPECT_STREQ(snd_stream_current_name(), "a.mp3");
    render(100);
    int32_t position = snddrv_stream_position();
    // Case and extension do not matter, so this names the track already playing. It succeeds
    // without touching the stream.
    EXPECT_EQ(snd_stream_play("A.mp3", 1.0f), 0);
    snd_frame(0);
    // A restart would have put the position back to the beginning.
    EXPECT_GE(snddrv_stream_position(), position);
    EXPECT_EQ(snd_stream_play("unknown", 1.0f), -1);
}

TEST_F(SoundMusic, RepeatingTrackFinishesItsPassBeforeTheNextRepeatingOne)
{
    add_stream("a", -1);
    add_stream("b", -1);
    add_stream("c", 0);
    start_music({{"A", {"a"}}, {"B", {"b"}}, {"C", {"c"}}});
    snd_stream_play("a", 1.0f);
    snd_frame(0);
    // Both tracks repeat, so the new one is only queued until the current pass is over.
    snd_stream_play("b", 0.7f);
    snd_frame(0);
    EXPECT_STREQ(snddrv_stream_name(), "a.mp3");
    EXPECT_STREQ(snd_stream_queued_name(), "b.mp3");
    play_until_ended();
    ASSERT_TRUE(snddrv_stream_ended());
    // The change takes two frames: the first opens the queued stream, the second starts it.
    snd_frame(0);
    EXPECT_STREQ(snddrv_stream_name(), "b.mp3");
    EXPECT_EQ(snd_stream_state(), MUSIC_STREAM_TO_START);
    snd_frame(0);
    EXPECT_EQ(snd_stream_state(), MUSIC_STREAM_PLAYING);

    // A play-once track takes over at once.
    snd_stream_play("c", 1.0f);
    snd_frame(0);
    EXPECT_STREQ(snddrv_stream_name(), "c.mp3");
    // This track does not repeat, so the frame after its end reports it finished and does not loop
    // back.
    play_until_ended();
    snd_frame(0);
    EXPECT_EQ(snd_stream_state(), MUSIC_STREAM_FINISHED);
}

TEST_F(SoundMusic, RepeatingTrackWithoutQueueLoopsBack)
{
    add_stream("a", -1);
    start_music({{"A", {"a"}}});
    snd_stream_play("a", 1.0f);
    play_until_ended();
    ASSERT_TRUE(snddrv_stream_ended());
    // With nothing queued, the frame that sees the end rewinds the same stream.
    snd_frame(0);
    EXPECT_FALSE(snddrv_stream_ended());
    EXPECT_EQ(snd_stream_state(), MUSIC_STREAM_PLAYING);
    EXPECT_GT(render(50).first, 500.0);
}

TEST_F(SoundMusic, ZeroFadeStopsInTheNextFrameAndStartsTheQueuedTrack)
{
    add_stream("a", -1);
    add_stream("b", -1);
    start_music({{"A", {"a"}}, {"B", {"b"}}});
    snd_stream_play("a", 1.0f);
    snd_frame(0);
    // The fade must come before the new request. The next frame then closes the old stream and
    // keeps b as the wanted track, and the frame after that opens it.
    snd_stream_fade_out(0);
    snd_stream_play("b", 1.0f);
    snd_frame(0);
    EXPECT_FALSE(snddrv_stream_is_open());
    EXPECT_STREQ(snd_stream_current_name(), "b.mp3");   // requested
    snd_frame(0);
    EXPECT_STREQ(snddrv_stream_name(), "b.mp3");
}

// Each song lasts 60 s with a 5 s fade, so the fade runs from 55 to 60 s and the next song comes
// at 61 s. Nothing is rendered, so the short streams do not reach their end and only the clock
// drives the changes.
TEST_F(SoundMusic, PlayListTimeline)
{
    add_stream("one", -1);
    add_stream("two", -1);
    start_music({{"Song1", {"one"}}, {"Song2", {"two"}}});
    music_playlist_load("level_music.tbl",
                        kit_music_playlist({{"Song1", 60, 5}, {"Song2", 60, 5}, {"Short", 30, 0}}).c_str());
    ASSERT_EQ(music_playlist_count(), 3);
    EXPECT_EQ(music_playlist_get(2)->fade_ms, 5000);   // no fade given: 5 s
    // The second load replaces the first, leaving two songs that both have a track in the table.
    music_playlist_load("level_music.tbl", kit_music_playlist({{"Song1", 60, 5}, {"Song2", 60, 5}}).c_str());

    // The order matters: the play list makes its request at the new time, and the sound frame
    // carries it out within the same step.
    auto step = [&](int32_t ms) {
        advance(ms);
        music_playlist_frame();
        snd_frame(0);
    };
    step(0);
    EXPECT_EQ(music_playlist_current(), 0);
    EXPECT_STREQ(snddrv_stream_name(), "one.mp3");
    step(54999);
    EXPECT_FALSE(snd_stream_is_active() && snd_stream_state() != MUSIC_STREAM_PLAYING);
    step(1);   // 55 s: the fade begins
    step(4999);
    EXPECT_TRUE(snddrv_stream_is_open());
    step(1);   // 60 s: faded out
    EXPECT_FALSE(snddrv_stream_is_open());
    step(999);
    EXPECT_EQ(music_playlist_current(), 0);
    step(1);   // 55 + 6 s: the second song
    EXPECT_EQ(music_playlist_current(), 1);
    EXPECT_STREQ(snddrv_stream_name(), "two.mp3");
    // The second song began at 61 s, so its fade starts at 116, ends at 121, and the list wraps to
    // the first song at 122.
    step(55000);
    step(5000);   // song 2 has faded out
    step(1000);
    EXPECT_EQ(music_playlist_current(), 0);   // round again
    EXPECT_STREQ(snddrv_stream_name(), "one.mp3");
}

TEST_F(SoundMusic, PlayListKeepsSixteenSongsOfThirtyOneCharacters)
{
    start();
    std::vector<kit_playlist_song> songs;
    // Twenty songs are offered and the last four dropped; each name is cut to 31 characters.
    for (int i = 0; i < 20; ++i)
        songs.push_back({"song_" + std::to_string(i) + "_with_a_name_longer_than_the_limit", 10, 1});
    music_playlist_load("x_music.tbl", kit_music_playlist(songs).c_str());
    ASSERT_EQ(music_playlist_count(), MUSIC_PLAYLIST_SIZE);
    EXPECT_EQ(std::string(music_playlist_get(0)->name), "song_0_with_a_name_longer_than_");
    music_playlist_load("", nullptr);   // an empty name changes nothing
    EXPECT_EQ(music_playlist_count(), MUSIC_PLAYLIST_SIZE);
}

TEST_F(SoundMusic, PlayListTimesOutOfRangeStayBounded)
{
    start();
    // Times are given in seconds and kept in ms. Four billion seconds would not fit 32 bits, so
    // both values are capped at 1000000000 ms, and negative ones become 0.
    music_playlist_load("x_music.tbl", "#Start\n$Name: \"Big\" 4000000000.0 4000000000.0\n$Name: \"Neg\" -5.0 -4000000000.0\n#End\n");
    ASSERT_EQ(music_playlist_count(), 2);
    EXPECT_EQ(music_playlist_get(0)->length_ms, 1000000000);
    EXPECT_EQ(music_playlist_get(0)->fade_ms, 1000000000);
    EXPECT_EQ(music_playlist_get(1)->length_ms, 0);
    EXPECT_EQ(music_playlist_get(1)->fade_ms, 0);
}

TEST_F(SoundMusic, GermanPlaysItsOwnFilesAndCompanions)
{
    add_stream("track01_gr", -1);
    // The plain companion is a decoy that says play once. Only the _gr stream exists, although the
    // table lists track01.
    add_file("track01.kmu", kit_music_companion(0, 0));
    lang_set(1);   // before the table: companions are read for the language at load time
    start_music({{"T", {"track01"}}});
    music_switch_track("t", 1.0f);
    snd_frame(0);
    EXPECT_STREQ(snddrv_stream_name(), "track01_gr.mp3");
    // The fixture selects the language only in SetUp, so it is put back here.
    lang_set(0);
}

TEST_F(SoundMusic, ShortCompanionCountsAsAbsent)
{
    add_stream("a", -1);
    // The mp3 itself is present, so the refusal below comes from the companion alone.
    add_file("a.kmu", {0xFF, 0xFF, 0xFF});
    start_music({{"A", {"a"}}});
    EXPECT_EQ(snd_stream_play("a", 1.0f), -1);
}

TEST_F(SoundMusic, TrackWithoutFilesEndsTheReading)
{
    start();
    // Track A has no file line before B begins, so the reading stops there and even the complete
    // track B does not make the table count as loaded.
    music_table_load_from("$Name: \"A\"\n$Name: \"B\"\n$Filename: \"b\"\n#End\n");
    EXPECT_FALSE(music_table_loaded());
}

using SoundMusicDeathTest = SoundMusic;

TEST_F(SoundMusicDeathTest, TablesPastTheirLimitsAreFatal)
{
    start();
    std::vector<kit_music_track> many;
    // The loop includes the limit itself and so makes 129 tracks, one too many; the file loop
    // below does the same.
    for (int i = 0; i <= MUSIC_MAX_TRACKS; ++i)
        many.push_back({"t" + std::to_string(i), {"f" + std::to_string(i)}});
    std::string too_many_tracks = kit_music_table(many);
    EXPECT_EXIT(music_table_load_from(too_many_tracks.c_str()), testing::ExitedWithCode(1), "more than 128 tracks");
    // The longest name allowed has 63 characters, so 64 is the first length refused.
    std::string long_name = kit_music_table({{std::string(64, 'n'), {"f"}}});
    EXPECT_EXIT(music_table_load_from(long_name.c_str()), testing::ExitedWithCode(1), "at most 63");
    std::vector<kit_music_track> files{{"t", {}}};
    for (int i = 0; i <= MUSIC_MAX_FILES; ++i)
        files[0].files.push_back("f" + std::to_string(i));
    std::string too_many_files = kit_music_table(files);
    EXPECT_EXIT(music_table_load_from(too_many_files.c_str()), testing::ExitedWithCode(1), "more than 128 stream files");
}
