// Animation records (at most 800, in the order skeleton.tbl first names them) and their data:
// .zqa files read whole and sampled in place, kept in a 2 MB pool of 512-byte blocks with
// least-recently-used eviction, or in a caller's buffer; background loads go through a queue of
// 16 over the asynchronous reads. Data is validated whole once it is in memory; a bad file is
// unloaded with a console line. Main thread only; anim_init runs once from the one-time start-up.
#pragma once

#include <cstdint>

#include "core/async_read.h"
#include "core/quat.h"
#include "core/vector.h"

constexpr int32_t ANIM_MAX = 800;
constexpr int32_t ANIM_NAME_SIZE = 64;
constexpr int32_t ANIM_TRIGGERS = 4;
constexpr int32_t ANIM_TRIGGER_NAME_SIZE = 16;
constexpr int32_t ANIM_BLOCK_SIZE = 512;
constexpr int32_t ANIM_BLOCKS = 4096;
constexpr int32_t ANIM_QUEUE_SIZE = 16;
constexpr int32_t ANIM_TICKS_PER_SECOND = 4800;
constexpr int32_t ANIM_TICKS_PER_FRAME = 160;
constexpr int32_t ANIM_HEADER_SIZE = 80;
constexpr int32_t ANIM_MAX_MORPH = 1024;     // the renderer's morph sample
constexpr float ANIM_ROTATION_SCALE = 1.0f / 16383.0f;

constexpr int32_t ANIM_LOCKED = 0x1;         // a caller's buffer, never evicted or unloaded
constexpr int32_t ANIM_STATE = 0x2;          // registered by "+State:"
constexpr int32_t ANIM_LOADED = 0x4;
constexpr int32_t ANIM_LOADING = 0x8;        // queued for a background read
constexpr int32_t ANIM_LEVEL_BUFFER = 0x10;  // a caller's buffer, forgotten at level unload
constexpr int32_t ANIM_KEEP = 0x20;          // kept between levels

struct anim_trigger {
    char name[ANIM_TRIGGER_NAME_SIZE];
    int32_t tick;
};

struct animation {
    char file_name[ANIM_NAME_SIZE];
    anim_trigger triggers[ANIM_TRIGGERS];
    int32_t size;
    async_completion* completion;   // while a background read is in flight
    int32_t sound_set;              // -1 none
    float duration;                 // seconds
    int32_t last_use;
    int32_t registrations;
    int32_t references;
    uint8_t* data;
    int32_t flags;                  // ANIM_*
};

void anim_init();
animation* anim_find(const char* name);
// The record of a name that skeleton.tbl registers; a new one when unknown (null when full).
animation* anim_register(const char* file_name);
int32_t anim_load(const char* name, void* buffer);
animation* anim_attach_buffer(const char* name, void* buffer, int32_t size, int32_t ready);
const uint8_t* anim_get_data(animation* anim);
void anim_queue_add(animation* anim);
bool anim_queue_service();
int32_t anim_queue_count();
void anim_unload_all(bool all);
// Drops the data that level files attached (their buffers go with the level's memory).
void anim_forget_level_buffers();
void anim_preload_motions();

bool anim_is_loaded(const animation* anim);
bool anim_is_loading(const animation* anim);
bool anim_is_state(const animation* anim);
void anim_add_ref(animation* anim);
void anim_release_ref(animation* anim);
int32_t anim_index(const animation* anim);
animation* anim_by_index(int32_t index);

int32_t anim_start_tick(animation* anim);
int32_t anim_end_tick(animation* anim);
bool anim_has_morph(animation* anim);

float anim_bone_weight(animation* anim, int32_t bone, int32_t tick);
float anim_bone_weight_raw(animation* anim, int32_t bone);
void anim_sample_rotation(animation* anim, quat* out, int32_t bone, int32_t tick);
void anim_sample_translation(animation* anim, vector3* out, int32_t bone, int32_t tick);
// positions and indices hold at least the morph vertex count (at most 1024) entries.
int32_t anim_sample_morph(animation* anim, vector3* positions, uint16_t* indices, int32_t tick);

// Checks a whole .zqa image; false with the reason when it cannot be sampled safely.
bool anim_validate(const uint8_t* data, int32_t size, const char** reason, int32_t* tracks = nullptr);

// Block pool (tests and statistics).
uint8_t* anim_mem_alloc(int32_t bytes);
void anim_mem_free(animation* anim);
int32_t anim_mem_blocks_used();
