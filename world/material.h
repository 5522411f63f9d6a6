// Materials (materials.tbl): the surface classes that decide how surfaces answer physics and
// shots, at most 12 records and 24 bitmap prefixes. A face takes the material of its texture:
// the file name's text before the first '_' names a prefix; the answer is cached on the bitmap.
// Main thread only; the table is read once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

constexpr int32_t MATERIAL_MAX = 12;
constexpr int32_t MATERIAL_PREFIX_MAX = 24;
constexpr int32_t MATERIAL_NAME_SIZE = 32;
constexpr int32_t MATERIAL_AMMO_TYPES = 11;

struct material_record {
    char name[MATERIAL_NAME_SIZE];
    float elasticity;
    float friction;
    float density;
    float traction;
    float reflectance;
    int32_t hit_effect[MATERIAL_AMMO_TYPES];     // effect row, -1 none
    int32_t hit_decal[MATERIAL_AMMO_TYPES];      // bitmap handle, -1 for an empty name
    float hit_decal_size[MATERIAL_AMMO_TYPES];
};

struct material_prefix {
    char prefix[MATERIAL_NAME_SIZE];
    uint8_t material;
};

extern material_record Material_table[MATERIAL_MAX];
extern int32_t Material_count;
extern material_prefix Material_prefixes[MATERIAL_PREFIX_MAX];
extern int32_t Material_prefix_count;

void material_read_table();
// The same reading over a text in memory (tests and tools); name appears in messages.
void material_read_table_text(const char* text);
int32_t material_find(const char* name);
int32_t material_from_bitmap(int32_t bitmap);
int32_t material_from_texture_name(const char* file_name);

// An index outside the table reads material 0; an ammunition type outside 0-10 reads "none".
float material_get_elasticity(int32_t index);
float material_get_friction(int32_t index);
float material_get_density(int32_t index);
float material_get_traction(int32_t index);
float material_get_reflectance(int32_t index);
int32_t material_get_hit_effect(int32_t index, int32_t ammo_type);
int32_t material_get_hit_decal(int32_t index, int32_t ammo_type);
float material_get_hit_decal_size(int32_t index, int32_t ammo_type);
