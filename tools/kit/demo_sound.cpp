// Demo sound content, all synthesised or encoded here.
#include "tools/kit/demo_sound.h"

#include "tools/kit/byte_writer.h"
#include "tools/kit/demo_build.h"
#include "tools/kit/demo_match.h"
#include "tools/kit/movie_writer.h"
#include "tools/kit/mp3_writer.h"
#include "tools/kit/music_writer.h"
#include "tools/kit/sound_bank_writer.h"
#include "tools/kit/sound_set_writer.h"
#include "tools/kit/wav_writer.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

const char* const GROUP = "Permanent_data";

// A slow colour wash with a bar that crosses the frame, different for each logo.
struct logo_style {
    uint8_t r, g, b;
};

void draw_logo(int32_t frame, uint8_t* rgb, int32_t w, int32_t h, void* user)
{
    const logo_style* s = static_cast<const logo_style*>(user);
    int32_t bar = (frame * 8) % w;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = rgb + (size_t(y) * w + x) * 3;
            float fade = float(y) / float(h);
            bool on_bar = std::abs(x - bar) < 6 && y > h / 3 && y < 2 * h / 3;
            p[0] = on_bar ? 255 : uint8_t(s->r * fade);
            p[1] = on_bar ? 255 : uint8_t(s->g * fade);
            p[2] = on_bar ? 255 : uint8_t(s->b * fade);
        }
}

bool add_movie(kit_demo* demo, const char* name, logo_style style)
{
    kit_movie m;
    m.width = 320;
    m.height = 240;
    // One second each: the three play at every start.
    m.frames = 12;
    m.fps = 12;
    m.tone_frequency = 220.0f;
    std::string temp = demo->out + "/" + name + ".tmp";
    bool ok = kit_movie_write(temp, m, draw_logo, &style);
    std::vector<uint8_t> bytes;
    ok = ok && kit_read_file(temp, &bytes);
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    if (!ok) {
        demo->error = std::string("cannot encode ") + name;
        return false;
    }
    return kit_demo_add_file(demo, GROUP, name, bytes);
}

bool add_track(kit_demo* demo, const char* name, const std::vector<float>& notes)
{
    std::vector<int16_t> music;
    for (float f : notes) {
        kit_tone t;
        t.sample_rate = 44100;
        t.channels = 2;
        t.seconds = 1.0f;
        t.frequency = f;
        t.amplitude = 0.3f;
        t.fade_seconds = 0.05f;
        std::vector<int16_t> part = kit_tone_samples(t);
        music.insert(music.end(), part.begin(), part.end());
    }
    std::vector<uint8_t> mp3 = kit_mp3_encode(music, 44100, 2);
    if (mp3.empty()) {
        demo->error = std::string("cannot encode the music ") + name;
        return false;
    }
    return kit_demo_add_file(demo, GROUP, std::string(name) + ".mp3", mp3) &&
           kit_demo_add_file(demo, GROUP, std::string(name) + ".kmu", kit_music_companion(-1, 0));
}

}  // namespace

bool kit_demo_step_sound(kit_demo* demo)
{
    struct demo_sound {
        const char* name;
        float seconds;
        float frequency;   // 0 noise
        uint32_t flags;
    } sounds[] = {
        {"menu_select.wav", 0.12f, 880.0f, KIT_BANK_PRELOAD},
        {"menu_back.wav", 0.12f, 440.0f, KIT_BANK_PRELOAD},
        {"impact.wav", 0.25f, 0.0f, 0},
        {"ambient_wind.wav", 2.0f, 0.0f, KIT_BANK_AMBIENT | KIT_BANK_LOOPING},
        // The steam vent's hiss (effects.tbl "Steam Vent"), looped at the vent.
        {"steam_hiss.wav", 1.5f, 0.0f, KIT_BANK_AMBIENT | KIT_BANK_LOOPING},
        // The generator's hum in the side room (an ambient sound of the level), a low drone.
        {"generator_hum.wav", 1.0f, 98.0f, KIT_BANK_AMBIENT | KIT_BANK_LOOPING},
        // The voices of the level's message table (demo_text.tbl): Control over the radio, a guard.
        {"msg_control_01.wav", 1.2f, 330.0f, 0},
        {"msg_guard_01.wav", 0.9f, 247.0f, 0},
        {"msg_guard_02.wav", 0.9f, 262.0f, 0},
        // A drop from the corridor's ceiling landing on the floor: a short high tick.
        {"drip_splash.wav", 0.08f, 1320.0f, 0},
    };
    std::vector<kit_bank_sound> bank;
    for (const demo_sound& s : sounds) {
        kit_tone tone;
        tone.seconds = s.seconds;
        tone.frequency = s.frequency;
        tone.amplitude = s.frequency > 0.0f ? 0.4f : 0.2f;
        std::vector<uint8_t> wav = kit_wav_tone(tone);
        bank.push_back(kit_bank_sound_for_wav(s.name, wav, s.flags));
        if (!kit_demo_add_file(demo, GROUP, s.name, wav))
            return false;
    }
    // The foley sets' sounds and the announcer's lines.
    std::vector<kit_demo_sound_file> files = kit_demo_foley_sounds();
    for (const kit_demo_sound_file& s : kit_demo_announcer_sounds()) files.push_back(s);
    for (const kit_demo_sound_file& s : kit_weapon_sound_files(demo->weapons)) files.push_back(s);
    for (const kit_demo_sound_file& s : files) {
        kit_tone tone;
        tone.seconds = s.seconds;
        tone.frequency = s.frequency;
        tone.amplitude = s.amplitude > 0.0f ? s.amplitude : s.frequency > 0.0f ? 0.4f : 0.2f;
        std::vector<uint8_t> wav = kit_wav_tone(tone);
        bank.push_back(kit_bank_sound_for_wav(s.file, wav, 0));
        if (!kit_demo_add_file(demo, GROUP, s.file, wav))
            return false;
    }
    if (!kit_demo_add_file(demo, GROUP, "greyfinch.btz", kit_sound_bank(bank)))
        return false;

    // Two looping tracks, each a slow arpeggio of four notes: the menu's, and the lower one the
    // demo level changes to on the way to its store (its Music_Start names the track).
    if (!add_track(demo, "menu_theme", {220.0f, 277.18f, 329.63f, 440.0f}) ||
        !add_track(demo, "store_theme", {146.83f, 174.61f, 220.0f, 174.61f}) ||
        !kit_demo_add_text(demo, GROUP, "music.tbl",
                           kit_music_table({{"Menu", {"menu_theme"}}, {"store_theme", {"store_theme"}}})))
        return false;

    if (!add_movie(demo, "kvn-v.bik", {40, 90, 200}) || !add_movie(demo, "kestrune-logo.bik", {200, 120, 40}) ||
        !add_movie(demo, "pellorn-logo.bik", {60, 180, 90}))
        return false;
    // The campaign's end: the interlude and the four endings; then the two extras movies.
    const struct {
        const char* name;
        logo_style style;
    } more[] = {{"mv-6.bik", {200, 40, 40}},      {"mv-7a.bik", {40, 200, 200}},   {"mv-7b.bik", {200, 200, 40}},
                {"mv-7c.bik", {200, 40, 200}},    {"mv-7d.bik", {120, 200, 120}},  {"ex_opening.bik", {60, 110, 190}},
                {"ex_farewell.bik", {190, 120, 60}}};
    for (const auto& m : more)
        if (!add_movie(demo, m.name, m.style)) return false;
    return true;
}
