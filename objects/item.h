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

// Drawing: the item's mesh (or its type's icon), and the multiplayer item-icon switch (starts on).
void item_draw(item_object* item);
extern bool Item_icons;
// Whether the item's type has an icon bitmap.
bool item_has_icon(const item_object* item);

// The item types of items.tbl as the inventory reads them: maximum carried, flags, display name
// and the use handler (how many were used of the count held). Stand-ins until the table lands:
// the types are the rows of Item_stand_in_types.
enum : uint32_t {
    ITEM_TYPE_SHOW_USE_MSG = 0x10,
    ITEM_TYPE_IS_GRENADE = 0x400,
};
int32_t item_find_type(const char* class_name);
int32_t item_type_max_inventory(int32_t type);
uint32_t item_type_flags(int32_t type);
const char* item_type_display_name(int32_t type);
int32_t item_use(int32_t type, object_handle user, int32_t count);
struct item_stand_in_type {
    const char* class_name;
    int32_t max_inventory;
    uint32_t flags;
    int32_t used_per_use;  // what the use handler reports
};
extern item_stand_in_type Item_stand_in_types[16];
extern int32_t Item_stand_in_type_count;

// A new item of the type at the position, owned by the parent; null when none could be made.
// Stand-in until the item objects land: it keeps what it was asked (tests read it) and makes none.
struct matrix3;
struct vector3;
item_object* item_create(int32_t type, const char* name, int32_t count, object_handle parent, const vector3* position,
                         const matrix3* orientation, int32_t respawn, bool placed_by_level, bool no_path_node);
struct item_create_request {
    int32_t type, count;
    object_handle parent;
    float x, y, z;
};
extern item_create_request Item_create_requests[8];
extern int32_t Item_create_request_count;
