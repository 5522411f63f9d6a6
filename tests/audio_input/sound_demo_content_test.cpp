// The demo's sound step: its bank, music and movies are read back by the game's own readers.
#include "platform/bink/bink.h"
#include "sound_test_support.h"
#include "tools/kit/demo_build.h"
#include "tools/kit/demo_sound.h"

#include <filesystem>

using namespace sound_test;

// Runs the demo's sound build step, serves the files it produced from memory and plays them
// through the game's own code. Films and music also go to disk, because their decoders open paths.
// The sound system starts only after the files are in place, since startup reads the bank.
TEST(SoundDemoContent, BankMusicAndLogoMoviesReadBack)
{
    kit_demo demo;
    demo.out = temp_prefix() + "demo";
    std::filesystem::create_directories(demo.out);
    // The group has to exist before the step runs, because its output is read back from groups[0].
    demo.groups.push_back({"Permanent_data", 0, -1, "", {}});
    ASSERT_TRUE(kit_demo_step_sound(&demo)) << demo.error;

    Files() = memory_files{};
    for (const kit_blob& b : demo.groups[0].files) {
        if (b.name.size() > 4 && (b.name.ends_with(".bik") || b.name.ends_with(".mp3")))
            add_disk_file(b.name, b.bytes);
        else
            add_file(b.name, b.bytes);
    }
    snd_set_file_source(&Memory_source);
    snddrv_set_open_hook(open_loopback);
    snd_startup();
    ASSERT_TRUE(snd_is_started());
    int32_t select = snd_register("menu_select.wav", 1, 1, 1, false, 1);
    ASSERT_GE(select, 0);
    EXPECT_GE(snd_play(select, 0, 0, 1), 0);
    EXPECT_GE(snd_register_stream("ambient_wind.wav", 5, 1), 0);
    int32_t back = snd_find_or_add("menu_back.wav", 1);
    snd_preload_bank_sounds();
    EXPECT_TRUE(Snd_entries[back].keep);

    // The loader takes terminated text, and the stored bytes carry no terminator, so they pass
    // through a string that lives until the call returns.
    music_table_load_from(std::string(Files().files["music.tbl"].begin(), Files().files["music.tbl"].end()).c_str());
    ASSERT_TRUE(music_table_loaded());
    music_switch_track("Menu", 1.0f);
    snd_frame(0);
    EXPECT_STREQ(snddrv_stream_name(), "menu_theme.mp3");

    for (const char* movie : {"kvn-v.bik", "kestrune-logo.bik", "pellorn-logo.bik"}) {
        bink_handle m = bink_open(Files().paths[movie].c_str(), 0);
        ASSERT_NE(m, nullptr) << movie;
        EXPECT_LE(m->width, 640u);
        EXPECT_GT(m->frames, 1u);
        bink_close(m);
    }
    snd_reset_module();
    snddrv_set_open_hook(nullptr);
    snd_set_file_source(nullptr);
}
