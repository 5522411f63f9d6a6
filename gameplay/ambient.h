// Ambient level sounds: up to 32 looping positioned sounds a level places, started once the
// level runs (optionally after a delay) and switched off and on by uid.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

#include "core/timer.h"
#include "core/vector.h"

constexpr int32_t AMBIENT_MAX = 32;
constexpr int32_t AMBIENT_FILE_SIZE = 64;

struct ambient_sound {
    int32_t uid;
    int32_t sound;
    int32_t emitter;  // -1 while none plays
    vector3 position;
    char file_name[AMBIENT_FILE_SIZE];
    float min_distance;
    float volume;
    float rolloff;
    int32_t start_delay;  // milliseconds
    timestamp delay_timer;
    bool stopped;
    bool used;
};

void ambient_init();
void ambient_level_reset();
// The uid, or -1 when the sound cannot be registered or all records are used.
int32_t ambient_create(int32_t uid, const char* file_name, const vector3* position, float min_distance, float volume,
                       float rolloff, int32_t start_delay);
void ambient_stop_all();
// Per frame: the first call after a level reset starts what is due; later ones follow delays
// and keep the emitters at their places.
void ambient_update();
ambient_sound* ambient_find(int32_t uid);
// Starts or stops the level's ambient sound of that uid; false when there is none.
bool ambient_start(int32_t uid);
bool ambient_stop(int32_t uid);
void ambient_start_pending();
