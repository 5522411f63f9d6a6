// Base characters and their instances: the 128 instance records and the loader of
// base characters (.zqc level-of-detail files).
#pragma once

#include <cstdint>

struct base_character;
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
