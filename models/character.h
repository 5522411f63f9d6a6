// Base characters and their instances: the 128 instance records and the loader of
// base characters (.zqc level-of-detail files).
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "models/static_mesh.h"

struct skeleton;

constexpr int32_t MAX_BASE_CHARACTERS = 48;
constexpr int32_t CHARACTER_MAX_LODS = 4;
constexpr int32_t CHARACTER_MAX_ATTACHMENTS = 32;
constexpr int32_t CHARACTER_MAX_PACKAGES = 12;

constexpr int32_t BASE_CHARACTER_LOADED = 0x1;
constexpr int32_t BASE_CHARACTER_ATTACHMENTS_BUILT = 0x2;
constexpr int32_t BASE_CHARACTER_HAS_OWNER = 0x4;
constexpr int32_t BASE_CHARACTER_CHROME = 0x8;
constexpr int32_t BASE_CHARACTER_CLOAKED = 0x10;
constexpr int32_t BASE_CHARACTER_COLOR_CYCLING = 0x20;
constexpr int32_t BASE_CHARACTER_ENVIRONMENT_MAPPED = 0x40;

struct character_attachment {
    const void* source;      // the k3d_tag or k3d_sphere of LOD 0
    matrix43 rest;
    int32_t bone;            // -1: on no bone
};

struct character_lod_slot {
    k3d_mesh mesh;
    k3d_lod* first_lod;
    int32_t value;
};

struct base_character {
    char name[64];           // the file name without extension
    int32_t flags;           // BASE_CHARACTER_*
    int32_t bone_count;      // taken from the first LOD file that has bones
    k3d_bone* bones;
    skeleton* skel;
    int32_t unused;
    int32_t attachment_count;
    character_attachment attachments[CHARACTER_MAX_ATTACHMENTS];
    int32_t lod_count;       // 0 to 4
    character_lod_slot lods[CHARACTER_MAX_LODS];
    int32_t package_count;
    char packages[CHARACTER_MAX_PACKAGES][65];
    int32_t color_cycle;     // -1 none
    uint8_t palette[256][4];
    float anim_scale;
    int32_t owner;           // -1 none
};

void character_init(int32_t instance);
base_character* character_load(const char* name, int32_t mode, int32_t owner, int32_t a, int32_t b, int32_t c);

struct character_instance;
struct vector3;
struct matrix3;
// An instance of the named character (through charanim.tbl) on its skeleton; null when none is free.
character_instance* character_instance_create(const char* name, const char* skeleton, int32_t owner,
                                              const char* package);
void character_instance_free(character_instance* instance);
int32_t character_instance_sphere_count(character_instance* instance);
bool character_instance_get_sphere(character_instance* instance, int32_t index, vector3* centre, float* radius);
void character_instance_get_bsphere(character_instance* instance, vector3* centre, float* radius);
void character_instance_get_tag_world(character_instance* instance, int32_t index, const matrix3* orientation,
                                      const vector3* position, matrix3* orientation_out, vector3* position_out);
