// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

// Start-up steps of the one-time initialisation.
#include "objects/clutter.h"
#include "objects/corpse.h"
#include "objects/item.h"

void item_init() {}
void clutter_init() {}

// The kinds' destroy hooks and the questions the object core asks of them.
void item_destroy(item_object*) {}
void clutter_destroy(clutter_object*) {}
float clutter_max_life(const clutter_object*) { return 100.0f; }

// The kinds' steps of the object frame and the contact tests.
void item_do_frame(item_object*) {}
int32_t item_contact_response(item_object*) { return 2; }
void item_try_pickup(item_object*, game_object*) {}
bool item_is_homing_mine(const item_object*) { return false; }
void homing_mine_detonate(item_object*, game_object*) {}
void item_add_path_node(item_object*) {}
void clutter_do_frame(clutter_object*) {}
// A clutter body bounces like any body until its kind's response lands.
#include "objects/physics.h"
int32_t clutter_contact_response(clutter_object* clutter)
{
    physics_update_velocity(&clutter->head);
    return PHYSICS_CONTACT_USED;
}

// The drawing passes.
#include "objects/object_draw.h"
void obj_draw_pass_early() {}
void obj_draw_pass_late() {}
void obj_draw_pass_entity(game_object*) {}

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

// The clutter and corpse kinds' damage and use, until they land: the life takes the damage.
void clutter_damage(clutter_object* clutter, float damage, object_handle, int32_t, const collide_hit*)
{
    clutter->head.life -= damage;
}
int32_t clutter_use_kind(const clutter_object*) { return 0; }
float clutter_use_radius(const clutter_object*) { return 0.0f; }
int32_t clutter_use_sound(const clutter_object*) { return -1; }
bool clutter_use_sound_playing(const clutter_object*) { return false; }
void corpse_damage(corpse_object* corpse, float damage, object_handle, int32_t type)
{
    if (type == 3) corpse->head.life -= damage;
}
// The kept item types, none until items.tbl is read.
int32_t Item_health_kit_type = -1, Item_frag_grenade_type = -1, Item_satchel_charge_type = -1;
int32_t item_health_kit_type() { return Item_health_kit_type; }
int32_t item_frag_grenade_type() { return Item_frag_grenade_type; }
int32_t item_satchel_charge_type() { return Item_satchel_charge_type; }
