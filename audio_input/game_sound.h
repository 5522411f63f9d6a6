// The sound interface of the whole game: sounds registered by file name with a minimum
// distance, volume and roll-off give a sound handle (0-4099, -1 none); they play in 2D or at a
// world position against the nearest of up to four listeners, as instances named
// slot | sequence << 8 (stale handles are ignored); looping ambient sounds play through
// emitters that start and stop with audibility; four volume groups scale everything.
// Every operation accepts -1 and does nothing. Main thread only.
#pragma once

#include "core/matrix.h"
#include "core/timer.h"
#include "core/vector.h"

#include <cstdint>

constexpr int32_t SND_MAX_HANDLES = 4100;
constexpr int32_t SND_MAX_EMITTERS = 64;
constexpr int32_t SND_MAX_LISTENERS = 4;
constexpr int32_t SND_GROUP_COUNT = 4;
constexpr uint32_t SND_WORD_FREE = 0x7FFFFFFF;
constexpr uint32_t SND_WORD_AMBIENT = 0x80000000u;

struct game_sound {
    float min_distance;
    float max_distance;
    float rolloff;
    float volume;
    uint32_t word;   // sound index in bits 0-30 (free while bit 30 is set), bit 31 ambient
};

struct sound_emitter {
    uint8_t busy;
    int32_t voice;
    uint32_t sequence;
    int32_t handle;
    uint8_t audible;
    uint8_t group;
    uint8_t positioned;
    vector3 position;
    float volume;
    timestamp_unpaused repeat;
};

extern game_sound Game_sounds[SND_MAX_HANDLES];
extern sound_emitter Snd_emitters[SND_MAX_EMITTERS];

void snd_startup();
bool snd_is_off();
bool snd_is_started();

int32_t snd_register(const char* file_name, float min_distance, float volume, float rolloff, bool share, int32_t scan);
int32_t snd_register_stream(const char* file_name, float min_distance, float rolloff);
int32_t snd_register_index(int32_t sound, float min_distance, float rolloff, bool ambient, float volume, bool share);
void snd_handle_clear(int32_t handle);
float snd_max_distance_for(float min_distance, float rolloff, float scale);
int32_t snd_preload(int32_t handle);

int32_t snd_play(int32_t handle, int32_t group, float pan, float volume);
int32_t snd_play_3d(int32_t handle, const vector3* position, float volume, int32_t ignored, int32_t group);
void snd_calc_3d(int32_t handle, const vector3* position, float* pan, float* volume, float base_volume);
int32_t snd_set_position(int32_t instance, const vector3* position, int32_t ignored, float volume);
void snd_set_pan_volume(int32_t instance, float volume, float pan);
void snd_update_instance(int32_t slot);
void snd_stop(int32_t instance);
bool snd_is_playing(int32_t instance);
float snd_length(int32_t handle);
float snd_max_distance(int32_t handle);
void snd_set_min_distance(int32_t handle, float distance);
bool snd_uses_group2(int32_t handle);

int32_t snd_emitter_start(int32_t handle, const vector3* position, float volume);
void snd_emitter_set_volume(int32_t emitter, float volume);
void snd_emitter_set_position(int32_t emitter, const vector3* position);
void snd_update_emitter(int32_t emitter);

void snd_set_listeners(const vector3* positions, const matrix3* orientations, int32_t count);
int32_t snd_listener_count();
void snd_set_group_volume(int32_t group, float volume);
float snd_get_group_volume(int32_t group);
void snd_set_mono(bool flag);
bool snd_is_mono();
void snd_pause_all(int32_t flag);
void snd_level_begin();
void snd_level_end();
void snd_stop_all();
// Back to the state before snd_startup, with the sound core and music (tests).
void snd_reset_module();
