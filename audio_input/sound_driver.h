// The driver layer: the only sound code that talks to the digital driver. It owns 48 sample
// handles, loads whole sample files into driver memory under a 4 MB least-recently-used cache,
// runs 64 virtual voices for looping ambient emitters, plays the one music stream (its end is
// reported by a callback on the driver's thread through one atomic byte), pauses everything,
// and gives the device up while the application is inactive. Main thread only otherwise.
#pragma once

#include "platform/miles/miles.h"

#include <cstdint>

constexpr int32_t SNDDRV_SAMPLES = 48;
constexpr int32_t SNDDRV_VOICES = 64;
constexpr int32_t SNDDRV_CACHE_LIMIT = 0x400000;
constexpr float SNDDRV_AUDIBLE = 0.08545965f;

struct snddrv_sample_slot {
    ail_sample handle;
    int32_t sound;     // -1 none
};

struct sound_voice {
    float pan;
    float volume;
    uint8_t busy;
    int8_t sample;     // driver sample, -1 none
    int32_t sound;     // -1 none
    uint8_t started;
    uint8_t restart;
    int16_t rate;
    int16_t length;
    int16_t word;
    int32_t start_time;   // unpaused clock, ms
    int32_t delay;        // ms
};

extern snddrv_sample_slot Snddrv_samples[SNDDRV_SAMPLES];
extern sound_voice Snddrv_voices[SNDDRV_VOICES];
extern int32_t Snddrv_cache_total;
extern int32_t Snddrv_lru_head;   // least recently used
extern int32_t Snddrv_lru_tail;

// How the driver opens its output; tests open a loopback driver instead.
using snddrv_open_fn = ail_driver (*)(int32_t channels);
void snddrv_set_open_hook(snddrv_open_fn fn);   // null restores the default device

bool snddrv_startup();
void snddrv_shutdown();
ail_driver snddrv_driver();     // null while no driver is open
bool snddrv_is_ready();
int32_t snddrv_channels();
void snddrv_restart_channels(bool mono);

// The rate is in pitch units of 48000/4096 Hz, as in the bank's descriptors.
int32_t snddrv_play_sample(int32_t sound, float pan, float volume, int32_t rate, bool dont_start, bool loop);
int32_t snddrv_sample_find_free();
void snddrv_sample_set_pan_volume(int32_t sample, float pan, float volume);
void snddrv_sample_end(int32_t sample);
void snddrv_sample_unbind(int32_t sample);
bool snddrv_sample_loaded(int32_t sound);
bool snddrv_load_sample(int32_t sound);
void* snddrv_mem_alloc(int32_t bytes);
void snddrv_mem_free(void* block);
int32_t snddrv_rate_hz(int32_t pitch);

int32_t snddrv_voice_alloc(int32_t sound, float pan, float volume, int32_t rate, int32_t length, int32_t word,
                           int32_t delay);
void snddrv_voice_set(int32_t voice, int32_t rate, int32_t length, int32_t word, int32_t delay);
void snddrv_voice_clear(int32_t voice);

void snddrv_frame();
void snddrv_stop_all();
void snddrv_pause(int32_t flag);
void snddrv_cache_trim(int32_t bytes);
void snddrv_lru_touch(int32_t sound);
void snddrv_lru_unlink(int32_t sound);

void snddrv_release_device();
void snddrv_reacquire_device();

void snddrv_stream_open(const char* name);
void snddrv_stream_start(float volume);
void snddrv_stream_seek(int32_t position);
void snddrv_stream_set_volume(float volume);
void snddrv_stream_close();
bool snddrv_stream_ended();
bool snddrv_stream_is_open();
// Byte position of the open stream (0 when none).
int32_t snddrv_stream_position();
const char* snddrv_stream_name();
const char* snddrv_stream_path();
void snddrv_stream_end_callback(ail_stream stream);

// Back to stereo with nothing pending, after a shutdown (tests).
void snddrv_reset_module();
