// Where an entity looks from and where its model's named points are: the eye position by stance,
// tags in object and world space, the class's weapon prop points and the coronas that follow
// their own prop points; and the spine-bending switch. Main thread only.
#pragma once

#include <cstdint>

struct entity;
struct game_object;
struct matrix3;
struct vector3;

// Humanoid spines bend toward where the eye looks (the console command spine_bending).
extern bool Spine_bending_enabled;

// The tag's transform in object space, from the character instance or else the static mesh;
// false when the object has neither.
bool obj_get_tag_local(game_object* obj, int32_t tag, matrix3* orientation, vector3* position);
// The same composed with the given pose.
bool obj_get_tag_world(game_object* obj, int32_t tag, const matrix3* orientation, const vector3* position,
                       matrix3* orientation_out, vector3* position_out);
// What the entity's bones bend: the head (turrets and mechs) or the spine (humanoids).
void entity_bend_choice(entity* e, bool* head_bend, bool* spine_bend);
// The pitch, heading and bank (radians) that turn the bone to look along the direction, given in
// the body frame; parent gets the bone's model-space rotation, local the turn from it.
struct character_instance;
void entity_head_angles(character_instance* ci, int32_t bone, const vector3* direction, matrix3* parent,
                        matrix3* local, float* pitch, float* heading, float* bank);
// Moves every corona glare of the entity to the world position of its own prop point.
void entity_move_attachments(entity* e);
