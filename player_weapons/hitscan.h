// Hit-scan shots: what every bullet carries and the one-bullet shot the gun families fire.
// Main thread only.
#pragma once

#include <cstdint>

#include "objects/object.h"

struct gun;
struct entity;

// Given with every shot: the damage of one hit, the ammunition that picks its effects, and an
// object the ray passes through (-1 none).
struct shot_info {
    float* damage;
    int32_t* ammo;
    object_handle ignore;
};

// One bullet with a range of 500 from the start along the orientation's forward row; the start
// comes back where the ray ended. True.
bool gun_fire_bullet(gun* g, vector3* start, const matrix3* orientation, entity* shooter, shot_info* info,
                     bool count_shot);
// Until the hit-scan shot lands its stand-in counts the bullets and keeps the last damage.
struct hitscan_stand_in_record {
    int32_t bullets;
    float last_damage;
};
extern hitscan_stand_in_record Hitscan_stand_in;
