// The movie player: names, frames and presents, clipping into a small target, skip keys.
#include "audio_input/keyboard.h"
#include "audio_input/menu_buttons.h"
#include "audio_input/movie.h"
#include "spine/movie_target.h"
#include "sound_test_support.h"
#include "graphics/gr_d3d.h"
#include "tests/platform/d3d8_test_window.h"
#include "tools/kit/movie_writer.h"

#include <cstring>

using namespace sound_test;

namespace {

// Plays small generated movies and checks which frames reach the target, where they land and which
// keys end the play. The fixture installs hooks that hand the player a memory surface and count
// presents and loading texts, while add_movie writes a movie to disk and registers it with the
// in-memory file source. The variables below are shared by the hooks and the tests, so SetUp
// resets the counters, sizes and failure switch each time. The last two tests run without the
// fixture, on the default surface and on a Direct3D device, and so set up and restore the file
// source themselves.
std::vector<uint8_t> Target;
int32_t Target_width = 32;
int32_t Target_height = 24;
int Presents = 0;
int Loading_texts = 0;
bool Lock_fails = false;

// Acts as the player's lock hook. The surface points straight into Target, so it is valid only
// until the next lock reassigns the vector.
bool lock_target(movie_surface* out)
{
    if (Lock_fails)
        return false;
    // Zeroing at each lock means that a coloured pixel found later comes from the last frame
    // drawn, not from an earlier one.
    Target.assign(size_t(Target_width) * Target_height * 4, 0);
    *out = {Target.data(), Target_width * 4, Target_width, Target_height, 22};
    return true;
}
void present_target() { ++Presents; }
void draw_loading(const char*) { ++Loading_texts; }

class MoviePlayer : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        start();
        ASSERT_TRUE(movie_sound_init());
        key_init(0);
        ctrl_init();
        movie_target_hooks hooks{lock_target, nullptr, present_target, draw_loading};
        movie_set_target_hooks(&hooks);
        // These outlive a single test, so counts from the previous one would otherwise add up.
        Presents = Loading_texts = 0;
        Lock_fails = false;
        Target_width = 32;
        Target_height = 24;
    }
    void TearDown() override
    {
        // Takes the hooks out before the movie module and the sound base shut down, the reverse of
        // the order in SetUp.
        movie_set_target_hooks(nullptr);
        movie_shutdown();
        key_reset_module();
        ctrl_reset_module();
        SoundTest::TearDown();
    }
    // Registers the file under its lower-case name, the key by which the tests expect it to be
    // found. A failed ASSERT leaves only this helper, so the calling test goes on and then fails
    // at its play.
    void add_movie(const std::string& name, int32_t frames, int32_t width = 16, int32_t height = 8)
    {
        kit_movie m;
        m.frames = frames;
        m.width = width;
        m.height = height;
        // 50 frames a second is 20 ms a frame, which keeps even the 25-frame movie to half a
        // second.
        m.fps = 50;
        std::string path = temp_prefix() + name;
        ASSERT_TRUE(kit_movie_write(path, m));
        Files().paths[lower(name)] = path;
    }
};

}  // namespace

TEST_F(MoviePlayer, AnyExtensionPlaysTheBikFile)
{
    add_movie("intro.bik", 2);
    EXPECT_TRUE(movie_play("intro.bk2", MOVIE_KEEP_MODE));
    ASSERT_FALSE(Files().asked.empty());
    // The extension given by the caller is replaced before the file source is asked, so .bk2 still
    // finds the .bik file.
    EXPECT_EQ(Files().asked.back(), "intro.bik");
    EXPECT_EQ(Presents, 2);
    EXPECT_FALSE(movie_play("absent.bik", MOVIE_KEEP_MODE));
}

TEST_F(MoviePlayer, OneFrameMovieShowsItsFrameOnce)
{
    add_movie("one.bik", 1);
    EXPECT_TRUE(movie_play("one", MOVIE_KEEP_MODE | MOVIE_LOADING_TEXT));
    EXPECT_EQ(Presents, 1);
    EXPECT_EQ(Loading_texts, 1);
    // Centred: (32 - 16) / 2 = 8 across, (24 - 8) / 2 = 8 down.
    auto pixel = [](int x, int y) { return &Target[(size_t(y) * Target_width + x) * 4]; };
    // The picture covers columns 8 to 23 and rows 8 to 15. The first check is its top left pixel,
    // the others are just outside its left, top and right edges.
    EXPECT_NE(pixel(8, 8)[0] | pixel(8, 8)[1] | pixel(8, 8)[2], 0);
    EXPECT_EQ(pixel(7, 8)[1], 0);
    EXPECT_EQ(pixel(8, 7)[1], 0);
    EXPECT_EQ(pixel(24, 8)[1], 0);
}

TEST_F(MoviePlayer, MovieLargerThanTheTargetIsClipped)
{
    add_movie("big.bik", 1, 64, 48);
    Target_width = 20;
    Target_height = 10;
    EXPECT_TRUE(movie_play("big.bik", MOVIE_KEEP_MODE));
    int written = 0;
    // The fourth byte of each pixel is not colour and is left out. All 200 pixels must be lit, so
    // the larger picture fills the target without a border.
    for (size_t i = 0; i < Target.size(); i += 4)
        written += (Target[i] | Target[i + 1] | Target[i + 2]) != 0;
    EXPECT_EQ(written, 20 * 10);
}

TEST_F(MoviePlayer, UnreachableTargetEndsThePlayWithFalse)
{
    add_movie("bad.bik", 3);
    Lock_fails = true;
    EXPECT_FALSE(movie_play("bad.bik", MOVIE_KEEP_MODE));
    // A frame that could not be locked must not be presented either.
    EXPECT_EQ(Presents, 0);
}

TEST_F(MoviePlayer, SkipKeysByFlags)
{
    // Key 0 stands for no key pressed. Alt does not skip even when any key may, Enter and Escape
    // skip without any flag, and the unskippable flag overrides both.
    struct {
        int32_t flags;
        int key;
        bool keeps_playing;
    } cases[] = {
        {MOVIE_ANY_KEY_SKIPS, KEY_LALT, true},
        {MOVIE_ANY_KEY_SKIPS, KEY_RALT, true},
        {MOVIE_ANY_KEY_SKIPS, KEY_SPACE, false},
        {0, KEY_SPACE, true},
        {0, KEY_ENTER, false},
        {0, KEY_ESCAPE, false},
        {MOVIE_UNSKIPPABLE, KEY_ESCAPE, true},
        {MOVIE_UNSKIPPABLE, KEY_ENTER, true},
        {MOVIE_ANY_KEY_SKIPS, 0, true},
    };
    for (const auto& c : cases) {
        // Clears presses left from the previous case, which would otherwise be taken for this
        // case's key.
        key_clear_all();
        if (c.key)
            key_event(c.key, true, 0);
        EXPECT_EQ(movie_keep_playing(c.flags), c.keeps_playing) << "flags " << c.flags << " key " << c.key;
        if (c.key)
            key_event(c.key, false, 0);
    }
}

TEST_F(MoviePlayer, SpaceSkipsAfterTheFirstFrame)
{
    add_movie("long.bik", 25);
    // The key is down before the movie starts, yet one frame is shown, so the skip test comes
    // after the first present. A skipped movie still counts as played.
    key_event(KEY_SPACE, true, 0);
    EXPECT_TRUE(movie_play("long.bik", MOVIE_KEEP_MODE | MOVIE_ANY_KEY_SKIPS));
    EXPECT_EQ(Presents, 1);
}

TEST(MovieDefaultTarget, FramesLandInTheScreenSizedMemorySurface)
{
    std::string path = temp_prefix() + "default.bik";
    kit_movie m;
    m.frames = 1;
    ASSERT_TRUE(kit_movie_write(path, m));
    // Starts from an empty file list, since no fixture has cleared what earlier tests registered.
    Files() = memory_files{};
    Files().paths["default.bik"] = path;
    snd_set_file_source(&Memory_source);
    EXPECT_TRUE(movie_play("default.bik", MOVIE_KEEP_MODE));
    const movie_surface* s = movie_default_surface();
    ASSERT_NE(s, nullptr);
    EXPECT_GT(s->width, 0);
    EXPECT_EQ(s->pitch, s->width * 4);
    snd_set_file_source(nullptr);
}

// With a device, frames are copied into its back buffer, centred, before each present.
TEST(MovieDeviceTarget, FrameReachesTheBackBufferBeforeThePresent)
{
    // A 16 by 8 picture centred in 64 by 48 starts at (64 - 16) / 2 = 24 and (48 - 8) / 2 = 20.
    d3d8_test_window window(64, 48);
    ASSERT_NE(window.window, nullptr) << SDL_GetError();
    d3d8_root* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    d3d_present_parameters pp = d3d8_test_parameters(window.window, 64, 48);
    d3d8_device* device = nullptr;
    ASSERT_EQ(d3d8_create_device(d3d, 0, D3DDEVTYPE_HAL, window.window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                 &device),
              D3D_OK);
    // The player finds the device through this global, so it must be set before the play and
    // cleared before the device is released.
    gr_d3d_device.device = device;

    std::string path = temp_prefix() + "screen.bik";
    kit_movie m;
    m.frames = 1;
    m.width = 16;
    m.height = 8;
    // Solid red, so the channel order of the 32-bit back buffer is checked too.
    ASSERT_TRUE(kit_movie_write(path, m, [](int32_t, uint8_t* rgb, int32_t w, int32_t h, void*) {
        // The writer's frame is packed, three bytes a pixel with red first.
        for (int32_t i = 0; i < w * h; ++i) {
            rgb[3 * i] = 255;
            rgb[3 * i + 1] = rgb[3 * i + 2] = 0;
        }
    }));
    Files() = memory_files{};
    Files().paths["screen.bik"] = path;
    snd_set_file_source(&Memory_source);

    // Inside the present the back buffer holds the frame at (24, 20) .. (39, 27).
    static std::vector<uint32_t> Seen;
    // The vector is static because the present hook is a plain function pointer and cannot
    // capture.
    Seen.clear();
    movie_target_hooks hooks{nullptr, nullptr, [] {
                                 d3d8_surface* target = nullptr;
                                 d3d8_device_get_render_target(gr_d3d_device.device, &target);
                                 d3d_locked_rect locked{};
                                 if (target && d3d8_surface_lock_rect(target, &locked, nullptr, 0) == D3D_OK) {
                                     // Each pair of coordinates straddles one edge of the picture,
                                     // 19 outside and 20 inside for the top, so a shift by a
                                     // single pixel in any direction is caught.
                                     for (int y : {19, 20, 27, 28}) {
                                         for (int x : {23, 24, 39, 40}) {
                                             uint32_t px = 0;
                                             // Rows are stepped by the pitch, which may be larger
                                             // than width times 4.
                                             std::memcpy(&px, static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 4, 4);
                                             Seen.push_back(px & 0xFFFFFF);
                                         }
                                     }
                                     d3d8_surface_unlock_rect(target);
                                 }
                                 // Getting the render target adds a reference, which is given back
                                 // here even if the lock failed.
                                 if (target)
                                     d3d8_surface_release(target);
                             },
                             nullptr};
    movie_set_target_hooks(&hooks);
    EXPECT_TRUE(movie_play("screen.bik", MOVIE_KEEP_MODE));
    movie_set_target_hooks(nullptr);
    snd_set_file_source(nullptr);
    gr_d3d_device.device = nullptr;
    d3d8_device_release(device);
    d3d8_release(d3d);

    // Sixteen samples mean exactly one present with a working lock. Stopping here otherwise keeps
    // the loop from reading past the end.
    ASSERT_EQ(Seen.size(), 16u);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            // Indexes 1 and 2 are the inner samples, rows 20 and 27 and columns 24 and 39.
            bool inside = (row == 1 || row == 2) && (col == 1 || col == 2);
            uint32_t px = Seen[size_t(row * 4 + col)];
            EXPECT_EQ(px != 0, inside) << "row " << row << " col " << col;
            if (inside) {
                EXPECT_GT(px >> 16 & 0xFF, 200u) << "red";   // X8R8G8B8: red in bits 16-23
                EXPECT_LT(px & 0xFF, 60u) << "blue";
            }
        }
}
