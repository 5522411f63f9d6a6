// Level triggers: the trigger record begins with its object head and the trigger list links.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

#include "objects/object.h"

struct trigger_object {
    game_object head;
    trigger_object* next;
    trigger_object* prev;
};
OBJ_KIND_RECORD(trigger_object);

void trigger_init();
// Removes the trigger from the trigger list and lowers the trigger count.
void trigger_unlink(trigger_object* trigger);

// What the collision pairs ask of a trigger: its activation kind (0 players, 2 listed objects,
// 3 non-players, 4 vehicles, others every entity), its flags (0x2 reacts to shots), its object
// list, and the activation test itself.
int32_t trigger_activation_kind(const trigger_object* trigger);
uint32_t trigger_flags(const trigger_object* trigger);
bool trigger_lists_object(const trigger_object* trigger, object_handle obj);
void trigger_try_activate(trigger_object* trigger, game_object* other, bool a, bool b);

// Draws the trigger's shape while trigger debugging is on.
void trigger_draw_debug(trigger_object* trigger);
// Trigger flag: the trigger reacts to the use control.
enum : uint32_t {
    TRIGGER_USE = 0x1,
};
trigger_object* trigger_find_by_uid(int32_t uid);
trigger_object* trigger_from_handle(object_handle handle);
// Sends the trigger's links, counts the activation and starts its reset timer.
void trigger_fire(trigger_object* trigger, object_handle activator, int32_t flag);
bool trigger_can_activate(trigger_object* trigger, game_object* activator, bool use, bool skip_inside);
// The trigger's volume: shape 0 a sphere of the radius, 1 an oriented box of the full sizes.
int32_t trigger_shape(const trigger_object* trigger);
float trigger_radius(const trigger_object* trigger);
vector3 trigger_box_size(const trigger_object* trigger);

// Runs the level's triggers once a simulation step.
void trigger_process_all();
// Offers the object to every trigger that a use can fire; true when one fired. Stand-in until
// the trigger module lands: none fires.
bool trigger_try_all(game_object* activator);

struct vector3;
// Offers an explosion point to the explosion-activated triggers; true when one fired. Until the
// triggers land its stand-in counts the offers.
bool trigger_notify_explosion(const vector3* position);
extern int32_t Trigger_explosion_stand_in_count;
