// Movies through FFmpeg: kit-made AVI files open by content, count their frames, copy
// centred or clipped frames into surfaces of each kind, and pace themselves at their rate.
#include "platform/bink/bink.h"
#include "tools/kit/movie_writer.h"
#include "tools/kit/wav_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// A frame of one flat colour per frame number, so copies can be checked exactly enough.
void flat(int32_t frame, uint8_t* rgb, int32_t w, int32_t h, void*)
{
    for (int32_t i = 0; i < w * h; ++i) {
        rgb[3 * i] = frame == 0 ? 250 : 10;   // red
        rgb[3 * i + 1] = 20;
        rgb[3 * i + 2] = frame == 0 ? 10 : 240;
    }
}

// Per process, so test programs run side by side never share a file.
std::string temp_path(const char* name) { return testing::TempDir() + "zq2_" + std::to_string(getpid()) + "_" + name; }

std::string write_movie(const char* name, kit_movie m)
{
    std::string path = temp_path(name);
    EXPECT_TRUE(kit_movie_write(path, m, flat));
    return path;
}

}  // namespace

TEST(BinkMovie, OpensByContentAndSummarises)
{
    kit_movie m;
    m.width = 32;
    m.height = 16;
    m.frames = 3;
    m.fps = 10;
    std::string path = write_movie("bink_summary.bik", m);
    bink_handle movie = bink_open(path.c_str(), 0);
    ASSERT_NE(movie, nullptr);
    bink_summary s{};
    bink_get_summary(movie, &s);
    EXPECT_EQ(s.width, 32u);
    EXPECT_EQ(s.height, 16u);
    EXPECT_EQ(s.total_frames, 3u);
    EXPECT_EQ(s.file_frame_rate * 1.0 / s.file_frame_rate_div, 10.0);
    EXPECT_EQ(s.total_time_ms, 300u);
    bink_close(movie);
    std::remove(path.c_str());
}

TEST(BinkMovie, FilesWithoutPicturesDoNotOpen)
{
    std::string wav = temp_path("bink_sound_only.bik");
    kit_tone tone;
    ASSERT_TRUE(kit_sound_write_file(wav, kit_wav_tone(tone)));
    EXPECT_EQ(bink_open(wav.c_str(), 0), nullptr);
    std::string junk = temp_path("bink_junk.bik");
    ASSERT_TRUE(kit_sound_write_file(junk, std::vector<uint8_t>(500, 0x33)));
    EXPECT_EQ(bink_open(junk.c_str(), 0), nullptr);
    EXPECT_EQ(bink_open((junk + ".absent").c_str(), 0), nullptr);
    std::remove(wav.c_str());
    std::remove(junk.c_str());
}

TEST(BinkMovie, CopiesCentredIntoEachSurfaceKind)
{
    kit_movie m;
    m.width = 16;
    m.height = 8;
    m.frames = 2;
    std::string path = write_movie("bink_copy.bik", m);
    bink_handle movie = bink_open(path.c_str(), 0);
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(bink_do_frame(movie), 0);

    // 32-bit target of 32 x 16 with the frame at (8, 4).
    std::vector<uint8_t> target(32 * 4 * 16, 0);
    EXPECT_EQ(bink_copy_to_buffer(movie, target.data(), 32 * 4, 16, 8, 4,
                                  bink_dx8_surface_type(22) | BINK_SURFACE_COPY_ALL),
              0);
    const uint8_t* inside = &target[(6 * 32 + 12) * 4];
    EXPECT_GT(inside[2], 200);   // red in the r byte of b, g, r, x
    EXPECT_LT(inside[0], 60);
    EXPECT_EQ(target[(6 * 32 + 4) * 4 + 2], 0);   // left of the frame untouched
    EXPECT_EQ(target[(1 * 32 + 12) * 4 + 2], 0);  // above it untouched

    bink_next_frame(movie);
    EXPECT_EQ(movie->frame_num, 2u);
    bink_do_frame(movie);
    std::vector<uint16_t> rgb565(16 * 8, 0);
    bink_copy_to_buffer(movie, rgb565.data(), 16 * 2, 8, 0, 0, bink_dx8_surface_type(23));
    EXPECT_GT(rgb565[20] & 0x1F, 24);        // blue dominates the second frame
    EXPECT_LT(rgb565[20] >> 11, 6);
    bink_next_frame(movie);
    EXPECT_EQ(movie->frame_num, 2u);          // the last frame stays
    EXPECT_EQ(bink_dx8_surface_type(99), BINK_SURFACE_UNKNOWN);
    bink_close(movie);
    std::remove(path.c_str());
}

TEST(BinkMovie, LargerThanTheTargetIsClipped)
{
    kit_movie m;
    m.width = 64;
    m.height = 48;
    m.frames = 1;
    std::string path = write_movie("bink_clip.bik", m);
    bink_handle movie = bink_open(path.c_str(), 0);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->frames, 1u);
    bink_do_frame(movie);
    // A 32 x 24 target: the centred offset is negative on both axes.
    std::vector<uint8_t> target(32 * 4 * 24, 0);
    bink_copy_to_buffer(movie, target.data(), 32 * 4, 24, (32 - 64) / 2, (24 - 48) / 2, BINK_SURFACE_32);
    for (size_t i = 0; i < 32 * 24; ++i)
        ASSERT_GT(target[i * 4 + 2], 200) << "pixel " << i;
    // Wholly outside: nothing is written.
    std::vector<uint8_t> small(8 * 4 * 8, 0);
    for (auto [x, y] : {std::pair{100, -100}, {100, 0}, {-200, 0}, {0, 50}, {0, -60}}) {
        bink_copy_to_buffer(movie, small.data(), 8 * 4, 8, x, y, BINK_SURFACE_32);
        for (uint8_t b : small)
            ASSERT_EQ(b, 0) << x << ", " << y;
    }
    bink_close(movie);
    std::remove(path.c_str());
}

TEST(BinkMovie, WaitPacesFramesAtTheMovieRate)
{
    kit_movie m;
    m.frames = 3;
    m.fps = 20;
    m.sample_rate = 0;
    std::string path = write_movie("bink_wait.bik", m);
    bink_handle movie = bink_open(path.c_str(), 0);
    ASSERT_NE(movie, nullptr);
    auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < movie->frames; ++i) {
        bink_do_frame(movie);
        if (i + 1 == movie->frames)
            break;
        bink_next_frame(movie);
        while (bink_wait(movie)) {
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 0.095);   // two frame intervals of 50 ms
    bink_close(movie);
    std::remove(path.c_str());
}

TEST(BinkMovie, SoundPlaysThroughTheDigitalDriver)
{
    ail_driver d = ail_open_loopback_driver(44100);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(bink_set_sound_system(bink_open_miles, d), 1);
    kit_movie m;
    m.frames = 4;
    std::string path = write_movie("bink_sound.bik", m);
    bink_handle movie = bink_open(path.c_str(), 0);
    ASSERT_NE(movie, nullptr);
    bink_set_volume(movie, 0, 32768);
    for (int i = 0; i < 4; ++i) {
        bink_do_frame(movie);
        bink_next_frame(movie);
    }
    std::vector<int16_t> out(2 * 2048);
    ail_loopback_render(d, out.data(), 2048);
    int loud = 0;
    for (int16_t s : out)
        loud += s > 2000 || s < -2000;
    EXPECT_GT(loud, 100);
    bink_close(movie);
    bink_set_sound_system(bink_open_miles, nullptr);
    ail_close_digital_driver(d);
    std::remove(path.c_str());
}
