// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

// Start-up steps of the one-time initialisation.
#include "objects/corpse.h"
#include "objects/item.h"

void item_init() {}

// The kinds' destroy hooks and the questions the object core asks of them.
void item_destroy(item_object*) {}

// The kinds' steps of the object frame and the contact tests.
void item_do_frame(item_object*) {}
int32_t item_contact_response(item_object*) { return 2; }
void item_try_pickup(item_object*, game_object*) {}
bool item_is_homing_mine(const item_object*) { return false; }
void homing_mine_detonate(item_object*, game_object*) {}
void item_add_path_node(item_object*) {}

// Sweeps against a partner's static mesh and character instance, until mesh collision lands.
#include "objects/contact.h"
bool collide_spheres_mesh(const game_object*, const vector3*, const vector3*, const game_object*, collide_hit*)
{
    return false;
}
bool collide_spheres_character(const game_object*, const vector3*, const vector3*, const game_object*, collide_hit*)
{
    return false;
}

// The item module's path-goal test of the nav search.
bool item_is_path_goal(const path_request*, const g_path_node*) { return false; }

// The kept item types, none until items.tbl is read.
int32_t Item_health_kit_type = -1, Item_frag_grenade_type = -1, Item_satchel_charge_type = -1;
int32_t item_health_kit_type() { return Item_health_kit_type; }
int32_t item_frag_grenade_type() { return Item_frag_grenade_type; }
int32_t item_satchel_charge_type() { return Item_satchel_charge_type; }
// What the drawing passes call of the kinds not built yet.
void item_draw(item_object*) {}
bool Item_icons = true;
bool item_has_icon(const item_object*) { return false; }

// The item types the inventory reads, from the stand-in rows.
#include <strings.h>
item_stand_in_type Item_stand_in_types[16];
int32_t Item_stand_in_type_count;
namespace {
const item_stand_in_type* stand_in_type(int32_t type)
{
    return type >= 0 && type < Item_stand_in_type_count ? &Item_stand_in_types[type] : nullptr;
}
}  // namespace
int32_t item_find_type(const char* class_name)
{
    for (int32_t i = 0; class_name != nullptr && i < Item_stand_in_type_count; ++i)
        if (strcasecmp(Item_stand_in_types[i].class_name, class_name) == 0) return i;
    return -1;
}
int32_t item_type_max_inventory(int32_t type)
{
    const item_stand_in_type* t = stand_in_type(type);
    return t != nullptr ? t->max_inventory : 0;
}
uint32_t item_type_flags(int32_t type)
{
    const item_stand_in_type* t = stand_in_type(type);
    return t != nullptr ? t->flags : 0;
}
const char* item_type_display_name(int32_t type)
{
    const item_stand_in_type* t = stand_in_type(type);
    return t != nullptr ? t->class_name : "";
}
int32_t item_use(int32_t type, object_handle, int32_t count)
{
    const item_stand_in_type* t = stand_in_type(type);
    if (t == nullptr) return 0;
    return t->used_per_use < count ? t->used_per_use : count;
}

#include "multiplayer/multi.h"
#include "player_weapons/player.h"

void item_toggle_night_vision(player* p)
{
    if (p == nullptr || Multiplayer_active) return;
    if (player_night_vision_is_on(p)) player_night_vision_off(p);
    else player_night_vision_on(p);
}

// The death drop's item.
#include "entities/entity_death.h"
item_object* item_create(int32_t, const char*, int32_t, object_handle, const vector3*, const matrix3*, int32_t, bool, bool)
{
    return nullptr;
}
