// The sound core: the table of 4100 registered sound files (properties from the sound bank,
// sample data loaded on demand through the driver) and the 96 slots of sounds playing now.
// The game sound API builds handles on it; music shares its start, pause and frame steps.
// Entries 4098 and 4099 are reserved, so at most 4098 sounds are registered. Main thread only.
#pragma once

#include "audio_input/sound_bank.h"
#include "core/timer.h"
#include "core/vector.h"

#include <cstdint>

constexpr int32_t SND_MAX_SOUNDS = 4100;
constexpr int32_t SND_MAX_INSTANCES = 96;
constexpr int32_t SND_MAX_VOICES = 64;

// sound_entry::flags
constexpr uint32_t SND_ENTRY_LEVEL_MASK = 0xFFFF;
constexpr uint32_t SND_ENTRY_AMBIENT = 0x10000;
constexpr uint32_t SND_ENTRY_IN_USE = 0x20000;
constexpr uint32_t SND_ENTRY_LOADED = 0x40000;
constexpr uint32_t SND_ENTRY_PERMANENT = 0x80000;

struct sound_entry {
    const char* name;          // into the loaded sound bank
    uint32_t flags;
    sound_desc* desc;
    void* data;                // driver memory; null when not loaded
    int32_t size;
    int32_t play_count;        // driver samples playing it (+1 while preloaded)
    int32_t older;             // least-recently-used list of the driver, -1 none
    int32_t newer;
    uint8_t keep;              // preloaded: never freed
};

constexpr int32_t SND_NO_SOUND = 0x7FFFF;    // sound field of a free slot
constexpr int32_t SND_NO_SAMPLE = 0x7FF;     // driver-sample field of a slot without one
constexpr int32_t SND_NO_HANDLE = 0x1FFFFFF; // game-handle field of a free slot
constexpr uint32_t SND_SEQUENCE_MASK = 0xFFFFFF;

struct sound_instance {
    uint8_t busy;
    int32_t sound;             // sound index, SND_NO_SOUND when free
    int32_t sample;            // driver sample 0-47, SND_NO_SAMPLE none
    uint32_t sequence;         // low 24 bits count the plays of the slot
    int32_t handle;            // game sound handle (game sound API)
    uint8_t group;
    uint8_t positioned;
    uint8_t paused;
    vector3 position;
    float pan;
    float volume;
    timestamp_unpaused end_time;    // invalid for looping sounds
    timestamp_unpaused pause_time;
};

extern sound_entry Snd_entries[SND_MAX_SOUNDS];
extern sound_instance Snd_instances[SND_MAX_INSTANCES];
extern bool Snd_started;
extern bool Snd_sound_off;   // the console's `sound` switch
extern int32_t Snd_pause_count;

bool snd_system_start();
void snd_system_shutdown();

int32_t snd_find_or_add(const char* file_name, int32_t scan);
int32_t snd_table_lookup(const char* name, int32_t ambient, int32_t through_hash);
int32_t snd_add_stream_sound(const char* name);
void snd_name_hash_create();
void snd_name_hash_free();
bool snd_is_registered(int32_t sound);
int32_t snd_length_ms(int32_t sound);
int32_t snd_load_data(int32_t sound);
int32_t snd_load_and_start(int32_t sound, bool start, int32_t slot, float pan, float volume, bool positioned);

int32_t snd_start(int32_t sound, float pan, float volume, bool positioned);
int32_t snd_slot_alloc();
int32_t snd_pitch_variation(const sound_desc* desc);
void snd_slot_set_pan_volume(int32_t slot, float pan, float volume);
bool snd_slot_is_playing(int32_t slot);
void snd_slot_stop(int32_t slot);
void snd_slot_clear(int32_t slot);

void snd_pause_all_on();
void snd_pause_all_off();
void snd_stop_paused();
void snd_level_addref();
void snd_level_release();
void snd_preload_bank_sounds();

int32_t snd_emitter_voice_alloc(int32_t sound, float pan, float volume, int32_t* delay_ms);
void snd_voice_restart(int32_t voice, int32_t sound, int32_t* delay_ms);
void snd_voice_set(int32_t voice, float pan, float volume);

void snd_frame(int ignored);

int32_t snd_stub_return_arg4(int32_t a, int32_t b, int32_t c, int32_t d);
void snd_stub_nop();
void snd_name_set_extension(const char* name, char* out, const char* extension);

// Back to the state before the first start (tests).
void snd_core_reset_module();
