// Ambient sounds: records taken from a fixed table, kept in creation order.
#include "gameplay/ambient.h"

#include <cstdio>

#include "audio_input/game_sound.h"
#include "world/level_scripting.h"

namespace {

// Keeps a level's looping sounds in a fixed table and drives one emitter for each. ambient_create
// only fills a record; nothing plays until the first ambient_update after a reset, which starts
// the sounds that have no delay and arms timers for the others. Later updates start the delayed
// ones and move the emitters to their records' positions. Stopping sets an emitter's volume to
// zero and keeps the emitter, so a restart only has to put the volume back.
ambient_sound Records[AMBIENT_MAX];
// Indices into Records in creation order.
int32_t List[AMBIENT_MAX];
int32_t List_count;
bool Started;

void start_emitter(ambient_sound& a) { a.emitter = snd_emitter_start(a.sound, &a.position, a.volume); }

// Fits the reader's hook, which returns nothing: a sound that cannot be created is skipped without
// a report.
void create_for_reader(int32_t uid, const char* file_name, const vector3* position, float min_distance, float volume,
                       float rolloff, int32_t start_delay) {
    ambient_create(uid, file_name, position, min_distance, volume, rolloff, start_delay);
}

}  // namespace

void ambient_init() {
    for (ambient_sound& a : Records) a = ambient_sound{};
    List_count = 0;
    Started = false;
    Level_scripting_calls.ambient_create = create_for_reader;
}

void ambient_level_reset() {
    ambient_stop_all();
    Started = false;
    List_count = 0;
}

int32_t ambient_create(int32_t uid, const char* file_name, const vector3* position, float min_distance, float volume,
                       float rolloff, int32_t start_delay) {
    int32_t slot = -1;
    for (int32_t i = 0; i < AMBIENT_MAX && slot < 0; ++i)
        if (!Records[i].used) slot = i;
    if (slot < 0 || List_count >= AMBIENT_MAX) return -1;
    // Registered before the record is touched, so a failure leaves the slot free.
    const int32_t sound = snd_register_stream(file_name, min_distance, rolloff);
    if (sound < 0) return -1;
    ambient_sound& a = Records[slot];
    a = ambient_sound{};
    a.used = true;
    a.uid = uid;
    a.sound = sound;
    a.emitter = -1;
    a.position = *position;
    std::snprintf(a.file_name, sizeof a.file_name, "%s", file_name);
    a.min_distance = min_distance;
    a.volume = volume;
    a.rolloff = rolloff;
    a.start_delay = start_delay;
    List[List_count++] = slot;
    return uid;
}

// Started stays as it is; ambient_level_reset clears it so that the next update runs the start
// pass again.
void ambient_stop_all() {
    for (ambient_sound& a : Records) {
        if (a.used && a.emitter != -1) snd_emitter_set_volume(a.emitter, 0.0f);
        a.used = false;
        a.emitter = -1;
    }
    List_count = 0;
}

void ambient_start_pending() {
    for (int32_t n = 0; n < List_count; ++n) {
        ambient_sound& a = Records[List[n]];
        if (a.emitter != -1) continue;
        // A start_delay of 1500 arms the timer for 1.5 seconds even on a stopped sound; the flag
        // is checked when the timer runs out.
        if (a.start_delay > 0)
            timestamp_set(a.delay_timer, a.start_delay);
        else if (!a.stopped)
            start_emitter(a);
    }
}

void ambient_update() {
    if (!Started) {
        ambient_start_pending();
        Started = true;
        return;
    }
    for (int32_t n = 0; n < List_count; ++n) {
        ambient_sound& a = Records[List[n]];
        if (a.emitter != -1) {
            if (a.stopped) snd_emitter_set_volume(a.emitter, 0.0f);
            snd_emitter_set_position(a.emitter, &a.position);
        } else if (timestamp_valid(a.delay_timer) && timestamp_elapsed(a.delay_timer)) {
            if (!a.stopped) start_emitter(a);
            // Spent even when the sound is stopped, so from then on only ambient_start can bring
            // it in.
            timestamp_invalidate(a.delay_timer);
        }
    }
}

ambient_sound* ambient_find(int32_t uid) {
    for (int32_t n = 0; n < List_count; ++n)
        if (Records[List[n]].uid == uid) return &Records[List[n]];
    return nullptr;
}

bool ambient_stop(int32_t uid) {
    ambient_sound* a = ambient_find(uid);
    if (a == nullptr) return false;
    if (a->emitter != -1) snd_emitter_set_volume(a->emitter, 0.0f);
    a->stopped = true;
    return true;
}

bool ambient_start(int32_t uid) {
    ambient_sound* a = ambient_find(uid);
    if (a == nullptr) return false;
    // Does not wait for a pending delay: once an emitter is set, ambient_update no longer looks at
    // the timer.
    if (a->emitter == -1)
        start_emitter(*a);
    else
        snd_emitter_set_volume(a->emitter, a->volume);
    a->stopped = false;
    return true;
}
