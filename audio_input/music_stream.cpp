// The music stream: requests, the per-frame step (start, chain, queue, loop, fade) and volume.
#include "audio_input/game_sound.h"
#include "audio_input/music.h"
#include "audio_input/sound_core.h"
#include "audio_input/sound_driver.h"
#include "core/localize.h"
#include "core/timer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Runs the single music stream in two stages: a request is checked and parked in Request, and
// snd_stream_frame later moves it into Current, where it is opened, started, and at its end
// looped, chained to a queued file or left finished. Stopping, fading out and setting the volume
// deal with both slots, since a request may be pending while another stream plays. The companion
// bytes travel with the name through each hand-over, because they decide what happens at the end
// of the file. Every volume sent to the driver is scaled by the volume group in use.
struct stream_request {
    bool pending;
    char name[MUSIC_NAME_SIZE + 8];
    uint8_t companion[MUSIC_COMPANION_BYTES];
    float volume;
};

struct stream_fade {
    bool active;
    int32_t length_ms;
    timestamp_unpaused end;
    float start_volume;
};

struct current_stream {
    bool active;
    bool paused_mark;
    music_stream_state state;
    float volume;
    stream_fade fade;
    // The last volume let through during a fade, before group scaling; the next step of the fade
    // is measured against it.
    float last_volume;
    char queued_name[MUSIC_NAME_SIZE + 8];   // audio file name, already for the language
    float queued_volume;
    uint8_t queued_companion[MUSIC_COMPANION_BYTES];
    uint8_t companion[MUSIC_COMPANION_BYTES];
};

stream_request Request;
current_stream Current;
int32_t Music_group = 1;

struct saved_stream {
    bool valid;
    char name[MUSIC_NAME_SIZE + 8];
};
saved_stream Saved;

bool sound_on() { return Snd_started && !Snd_sound_off; }

// Little-endian, and only the sign is used: with the top bit of c[3] set the file loops or chains
// at its end, with it clear the file plays once.
int32_t companion_repeat(const uint8_t* c) { return int32_t(c[0] | (c[1] << 8) | (c[2] << 16) | (uint32_t(c[3]) << 24)); }

// Joins two signed little-endian words, high part first: bytes 8 to 11 of 02 00 10 00 give 2 *
// 32768 + 16 = 65552, the position sought when the stream loops.
int32_t companion_restart(const uint8_t* c)
{
    int32_t a = int16_t(c[8] | (c[9] << 8));
    int32_t b = int16_t(c[10] | (c[11] << 8));
    return a * 32768 + b;
}

// Extension removed and lower-cased.
void base_name(const char* name, char* out, int32_t size)
{
    int32_t n = 0;
    for (; name[n] && n < size - 1; ++n)
        out[n] = char(std::tolower(static_cast<unsigned char>(name[n])));
    out[n] = '\0';
    if (char* dot = std::strrchr(out, '.'))
        *dot = '\0';
}

const char* language_suffix()
{
    switch (lang_current()) {
    case 1: return "_gr";
    case 2: return "_fr";
    default: return "";
    }
}

float group_volume() { return snd_get_group_volume(Music_group); }

void open_current(const char* name, const uint8_t* companion)
{
    snddrv_stream_open(name);
    std::memcpy(Current.companion, companion, MUSIC_COMPANION_BYTES);
    Current.active = true;
    Current.state = MUSIC_STREAM_TO_START;
}

}  // namespace

void snd_voice_file_name(const char* name, char* out, int32_t size)
{
    char base[MUSIC_NAME_SIZE + 8];
    base_name(name, base, int32_t(sizeof base));
    std::snprintf(out, size_t(size), "%s%s.kmu", base, language_suffix());
}

void snd_stream_audio_name(const char* name, char* out, int32_t size)
{
    char base[MUSIC_NAME_SIZE + 8];
    base_name(name, base, int32_t(sizeof base));
    std::snprintf(out, size_t(size), "%s%s.mp3", base, language_suffix());
}

int32_t snd_stream_play(const char* track_file, float volume)
{
    if (!sound_on() || !track_file)
        return -1;
    char base[MUSIC_NAME_SIZE + 8];
    base_name(track_file, base, int32_t(sizeof base));
    // The open name carries a language suffix and an extension, so it is searched for the bare
    // name: "theme" is found in "theme_gr.mp3" and nothing is requested again.
    if (Current.active && std::strstr(snddrv_stream_name(), base))
        return 0;
    if (Request.pending) {
        if (std::strstr(Request.name, base))
            return 0;
        Request.pending = false;
    }
    char audio[sizeof Request.name];
    char companion_name[sizeof Request.name];
    snd_stream_audio_name(base, audio, int32_t(sizeof audio));
    snd_voice_file_name(base, companion_name, int32_t(sizeof companion_name));
    const uint8_t* companion = music_track_find(companion_name);
    if (!companion)
        return -1;
    Request.pending = true;
    std::snprintf(Request.name, sizeof Request.name, "%s", audio);
    std::memcpy(Request.companion, companion, MUSIC_COMPANION_BYTES);
    Request.volume = volume;
    return 0;
}

void snd_stream_clear() { Request.pending = false; }

// Clears everything in Current except the pause mark, which is set from outside and must outlive a
// change of stream. Request and the driver's stream are left alone.
void snd_stream_reset_state()
{
    bool paused = Current.paused_mark;
    Current = current_stream{};
    Current.paused_mark = paused;
    timestamp_unpaused_invalidate(Current.fade.end);
}

void snd_stream_stop()
{
    if (!sound_on())
        return;
    Request.pending = false;
    if (Current.active) {
        snd_stream_reset_state();
        snddrv_stream_close();
    }
    // Without this, music_switch_track would take the stopped track for the current one and ignore
    // a request to play it again.
    music_forget_current_track();
}

void snd_stream_fade_out(int32_t ms)
{
    if (!sound_on() || !(Current.active || Request.pending))
        return;
    if (Current.active) {
        // Drops what was queued before the fade; a request made during the fade can still be
        // queued and follows once it is over.
        Current.queued_name[0] = '\0';
        Current.fade.active = true;
        Current.fade.length_ms = std::max(ms, 0);
        Current.fade.start_volume = Current.volume;
        Current.last_volume = Current.volume;
        timestamp_unpaused_set(Current.fade.end, Current.fade.length_ms);
    }
    Request.pending = false;
}

void snd_stream_apply_volume()
{
    if (!Current.fade.active) {
        snddrv_stream_set_volume(Current.volume * group_volume());
        return;
    }
    float left = float(std::max(timestamp_unpaused_time_left(Current.fade.end), 0));
    float v = Current.fade.length_ms > 0 ? left / float(Current.fade.length_ms) * Current.volume : 0.0f;
    v = std::clamp(v, 0.0f, 1.0f);
    // A fade reaches the driver in steps of about 0.05 or more. From volume 1.0 over 2000 ms, 1950
    // ms left gives 0.975 and is skipped, 1800 ms left gives 0.9 and is sent.
    if (Current.last_volume - v < 0.05f)
        return;
    snddrv_stream_set_volume(v * group_volume());
    Current.last_volume = v;
}

void snd_stream_set_volume(float volume)
{
    if (Request.pending)
        Request.volume = volume;
    if (Current.active) {
        Current.volume = volume;
        snd_stream_apply_volume();
    }
    music_set_switch_volume(volume);
}

bool snd_stream_is_active() { return sound_on() && (Current.active || Request.pending); }

const char* snd_stream_current_name()
{
    if (Current.active)
        return snddrv_stream_name();
    if (Request.pending)
        return Request.name;
    return nullptr;
}

void snd_stream_save()
{
    const char* name = snd_stream_current_name();
    Saved.valid = name != nullptr;
    if (name)
        std::snprintf(Saved.name, sizeof Saved.name, "%s", name);
    music_save_track();
}

void snd_stream_restore()
{
    if (!Saved.valid)
        return;
    // The stop comes first because snd_stream_play returns early for a name that is still playing;
    // it also forgets the track, so the saved track is put back last.
    snd_stream_stop();
    snd_stream_play(Saved.name, 1.0f);
    music_restore_saved_track();
}

const char* snd_stream_saved_name() { return Saved.valid ? Saved.name : nullptr; }

void snd_stream_mark_paused(bool paused) { Current.paused_mark = paused; }

int32_t snd_stream_music_group() { return Music_group; }
void snd_stream_set_music_group(int32_t group) { Music_group = group == 0 ? 0 : 1; }

music_stream_state snd_stream_state() { return Current.state; }
const char* snd_stream_queued_name() { return Current.queued_name; }

void snd_stream_frame()
{
    if (!sound_on())
        return;
    // While the pause mark is set a request stays pending; the first step after it is cleared
    // takes it.
    if (Request.pending && !Current.paused_mark) {
        // Only a looping stream followed by another looping one plays on to its end; any other
        // pairing closes the current stream at once.
        if (Current.active && companion_repeat(Current.companion) < 0 && companion_repeat(Request.companion) < 0) {
            std::snprintf(Current.queued_name, sizeof Current.queued_name, "%s", Request.name);
            Current.queued_volume = Request.volume;
            std::memcpy(Current.queued_companion, Request.companion, MUSIC_COMPANION_BYTES);
        } else {
            if (Current.active)
                snddrv_stream_close();
            snd_stream_reset_state();
            Current.volume = Request.volume;
            open_current(Request.name, Request.companion);
        }
        Request.pending = false;
    }
    if (Current.active && Current.fade.active) {
        if (timestamp_unpaused_elapsed(Current.fade.end)) {
            // Copied out first because snd_stream_stop clears both Current and Request; the copy
            // then becomes the new request for a later step.
            stream_request next{};
            next.pending = Current.queued_name[0] != '\0';
            std::snprintf(next.name, sizeof next.name, "%s", Current.queued_name);
            std::memcpy(next.companion, Current.queued_companion, MUSIC_COMPANION_BYTES);
            next.volume = Current.queued_volume;
            snd_stream_stop();
            if (next.pending)
                Request = next;
            return;
        }
        snd_stream_apply_volume();
    }
    if (!Current.active)
        return;
    if (Current.state == MUSIC_STREAM_TO_START) {
        snddrv_stream_start(Current.volume * group_volume());
        Current.state = MUSIC_STREAM_PLAYING;
    }
    if (Current.state != MUSIC_STREAM_PLAYING || !snddrv_stream_ended())
        return;
    // A play-once file stays active in the finished state, its driver stream still open, until a
    // new request or a stop closes it.
    if (companion_repeat(Current.companion) >= 0) {
        Current.state = MUSIC_STREAM_FINISHED;
        return;
    }
    if (Current.queued_name[0]) {
        char next[sizeof Current.queued_name];
        std::snprintf(next, sizeof next, "%s", Current.queued_name);
        uint8_t companion[MUSIC_COMPANION_BYTES];
        std::memcpy(companion, Current.queued_companion, sizeof companion);
        Current.queued_name[0] = '\0';
        Current.volume = Current.queued_volume;
        snddrv_stream_close();
        open_current(next, companion);
        return;
    }
    snddrv_stream_seek(companion_restart(Current.companion));
}
