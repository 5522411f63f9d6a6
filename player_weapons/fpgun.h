// The first-person gun class.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

#include "core/hash_table.h"

// Gathers every hand-held family's first-person files and loads each once, for the whole run,
// under the shared owner; true in every case.
bool fpgun_preload_all();
// Loads the "idle", "run", "draw" and "fire" animations of the loaded first-person skeleton of
// that name (compared without regard to case) that it has and that are not loaded yet.
void fpgun_preload_skeleton_anims(const char* skeleton_name);
constexpr uint32_t FP_PRELOAD_OWNER = 0xBAADF00D;

// Kinds of listed first-person files.
enum : int32_t { FP_FILE_EFFECT = 0, FP_FILE_CHARACTER = 1, FP_FILE_PEG = 2, FP_FILE_BITMAP = 3 };
constexpr int32_t FP_FILE_LIST_CAPACITY = 200;

// The names the families list, each once; a name listed again takes the later kind.
struct fp_file_key {
    using key_type = const char*;
    static uint64_t hash(const char* key);  // case matters
    static bool equal(const char* a, const char* b);
};
struct fp_file_entry {
    char* name;
    int32_t kind;
};
struct fp_file_list {
    fp_file_list();
    ~fp_file_list();
    fp_file_list(const fp_file_list&) = delete;
    fp_file_list& operator=(const fp_file_list&) = delete;
    hash_table<fp_file_entry, fp_file_key> set;
    bool vehicle = false;  // how a name that finds the set full is loaded at once
};
// A null name is ignored; the name is copied.
void fp_file_list_add(fp_file_list* list, const char* name, int32_t kind);
void fp_file_list_load_all(fp_file_list* list, bool vehicle);
// One file by kind: the whole-run settings, or the vehicle ones (level memory, no owner).
void fp_file_load(const char* name, int32_t kind, bool vehicle);

struct gun;
struct mem_group;
// The first-person models of a gun: made in the player's memory group (at once, from the
// preloaded files), released, unloaded. Stand-ins until the first-person guns land: no models.
void gun_fp_create_models_preloaded(gun* g, mem_group* memory);
void gun_fp_release_models(gun* g);
void gun_fp_unload(gun* g);
// Whether first-person data are ready: always, since everything is preloaded.
bool fpgun_preload_done();
bool fpgun_type_ready(int32_t weapon_type);
bool fpgun_gun_ready(gun* g);
void fpgun_release_stream(gun* g);

// What the off-hand throw draws with: the gun's first-person arms model (null none), and the
// shared first-person draw set-up around a queued model.
struct character_instance;
struct entity;
struct mesh_render_params;
struct vector3;
character_instance* gun_get_fp_arm_model(gun* g);
void fpgun_prepare_render(entity* owner, const vector3* position, float value, int32_t a, int32_t b,
                          mesh_render_params* params);
void fpgun_render_model(entity* owner, mesh_render_params* params);
