// Items and powerups (items.tbl): the item record begins with its object head and the item
// list links. Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

#include "objects/object.h"

// Item flags (item_object::item_flags).
enum : uint32_t {
    ITEM_NEEDS_FLOOR = 0x4,  // deleted when a carve takes the floor away from under it
};

struct item_object {
    game_object head;
    item_object* next;
    item_object* prev;
    uint32_t item_flags;
    object_handle effect;  // the attached effect object, -1 none
};
OBJ_KIND_RECORD(item_object);

void item_init();
// The item kind's destroy hook.
void item_destroy(item_object* item);

struct path_request;
struct g_path_node;
// The item module's goal test for a path node that marks an item: within the request's range and
// of a category the request accepts.
bool item_is_path_goal(const path_request* request, const g_path_node* node);
// The item kind's steps of the object frame and contact tests.
void item_do_frame(item_object* item);
int32_t item_contact_response(item_object* item);
void item_try_pickup(item_object* item, game_object* by);
bool item_is_homing_mine(const item_object* item);
void homing_mine_detonate(item_object* mine, game_object* toward);
void item_add_path_node(item_object* item);
// The kept type indices of "inven_HealthKit", "inven_FragGrenade" and "inven_SatchelCharge", found
// by item_init; -1 while items.tbl has none.
extern int32_t Item_health_kit_type, Item_frag_grenade_type, Item_satchel_charge_type;
int32_t item_health_kit_type();
int32_t item_frag_grenade_type();
int32_t item_satchel_charge_type();
