// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

// Start-up steps of the one-time initialisation.
#include "objects/clutter.h"
#include "objects/corpse.h"
#include "objects/dest_brush.h"
#include "objects/item.h"
#include "objects/mover.h"

void item_init() {}
void clutter_init() {}
void mover_init() {}
void db_debris_read_table() {}

// The kinds' destroy hooks and the questions the object core asks of them.
void item_destroy(item_object*) {}
void clutter_destroy(clutter_object*) {}
float clutter_max_life(const clutter_object*) { return 100.0f; }
void mover_destroy(mover_object*) {}
mover_object* mover_find_by_brush(int32_t) { return nullptr; }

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
void mover_do_frame(mover_object*) {}
void mover_local_pose(const mover_object*, vector3* position, matrix3* orientation)
{
    *position = {0, 0, 0};
    matrix_identity(orientation);
}
void mover_late_frame(mover_object*) {}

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

#include "objects/damage.h"
int32_t obj_get_use_kind(const game_object*) { return 0; }

#include <strings.h>

#include "core/table_parser.h"
#include "objects/damage.h"
void obj_read_use_token(parse_state* p, int32_t* kind, float* radius)
{
    static const char* const words[] = {"", "vehicle", "switch", "command", "turret", "monitor", "medic",
                                        "", "", "ai response", "play_sound"};
    if (!parse_optional_string(p, "$Use:")) return;
    char word[32];
    parse_string(p, word, sizeof word);
    *kind = 0;
    for (int32_t i = 1; i < static_cast<int32_t>(sizeof words / sizeof words[0]); ++i)
        if (words[i][0] != '\0' && strcasecmp(words[i], word) == 0) *kind = i;
    if (*kind == 0) return;
    parse_required_string(p, "+radius:");
    *radius = parse_float(p);
}

// Until the dispatcher lands: the damage comes straight off the target's life.
#include "objects/object.h"
float obj_apply_damage(int32_t target, float damage, int32_t, int32_t, const collide_hit*, int32_t)
{
    game_object* obj = obj_from_handle(target);
    if (obj == nullptr || (obj->flags & OF_INVULNERABLE)) return 0.0f;
    obj->life -= damage;
    return damage;
}

// Until the destructible brushes land: nothing breaks.
bool dest_brush_apply_damage(g_room*, float, int32_t) { return false; }
// The kept item types, none until items.tbl is read.
int32_t Item_health_kit_type = -1, Item_frag_grenade_type = -1, Item_satchel_charge_type = -1;
int32_t item_health_kit_type() { return Item_health_kit_type; }
int32_t item_frag_grenade_type() { return Item_frag_grenade_type; }
int32_t item_satchel_charge_type() { return Item_satchel_charge_type; }
