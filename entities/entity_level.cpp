// The entities a level file places: the level reader's creator and the class queries it asks.
#include <cstdio>
#include <strings.h>

#include "entities/ai.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/persona.h"
#include "models/static_mesh.h"
#include "player_weapons/gun.h"
#include "player_weapons/weapon_core.h"
#include "world/level_objects.h"

namespace {

float class_max_life(int32_t class_index)
{
    return class_index >= 0 && class_index < Entity_class_count ? Entity_classes[class_index].life.current : 0.0f;
}

bool class_is_camera2(int32_t class_index)
{
    return class_index >= 0 && class_index < Entity_class_count &&
           strcasecmp(Entity_classes[class_index].name, "camera2") == 0;
}

// Each attachment slot's mesh sits on its body prop point by the tag "attach <class>", else
// "attach", else by its origin.
void attach_meshes(entity* e, const level_entity_record* r)
{
    for (int32_t k = 0; k < r->attachment_count && k < ENTITY_BODY_PROP_POINTS; ++k) {
        if (r->attachments[k][0] == '\0') continue;
        k3d_mesh* mesh = k3d_load(r->attachments[k], 2, nullptr, 0, 0);
        if (mesh == nullptr) continue;
        char tag[48];
        std::snprintf(tag, sizeof tag, "attach %s", e->cls->name);
        int32_t index = k3d_find_tag(mesh, tag);
        if (index < 0) index = k3d_find_tag(mesh, "attach");
        e->prop_meshes[k] = mesh;
        e->prop_tags[k] = index;
    }
}

}  // namespace

int32_t entity_add_follower(uint32_t leader_uid, entity* follower)
{
    entity* leader = entity_from_uid(static_cast<int32_t>(leader_uid));
    if (leader == nullptr || follower == nullptr) return OBJ_HANDLE_NONE;
    if (leader->ai.squad_count >= ENTITY_MAX_FOLLOWERS) {
        follower->ai.squad_leader = OBJ_HANDLE_NONE;
        return -2;
    }
    leader->ai.squad[leader->ai.squad_count++] = follower->head.handle;
    follower->ai.squad_leader = leader->head.handle;
    return leader->head.handle;
}

entity* entity_create_from_level(const level_entity_record* r)
{
    const int32_t flags = static_cast<int32_t>(r->flags.creation_flags) &
                          (ENTITY_CREATE_HIDDEN | ENTITY_CREATE_PLAYER_PASSES);
    entity* e = entity_create(r->class_index, r->script_name, OBJ_HANDLE_NONE, &r->position, &r->orientation,
                              nullptr, flags, nullptr);
    if (e == nullptr) return nullptr;
    // Scripts, links and squads name it by its level uid.
    e->head.uid = r->uid;
    if (r->life >= 0.0f) e->head.life = r->life;
    if (r->armour >= 0.0f) e->armour = r->armour;  // the reader has clamped it to the class maximum
    obj_set_team(&e->head, r->value_1);
    int32_t karma = static_cast<int32_t>(r->value_2);
    if (karma == 0 && entity_is_humanoid(e) && (r->value_1 == 1 || r->value_1 == 2)) karma = -100;
    e->karma = karma;
    e->entity_flags |= r->flags.words[0];
    e->entity_flags2 |= r->flags.words[1];
    e->ai_flags |= r->flags.words[2];
    e->entity_flags4 |= r->flags.words[3];
    e->head.flags |= r->flags.object_flags;
    // The path it patrols, the companion distance, and the uids its level start resolves: the
    // camera that alerts it and its Alarm event (row 12), the vehicle it boards (row 29).
    e->ai.named_path = r->path_index;
    e->ai.named_path_flags = r->path_mode;
    if (r->ai_mode != LEVEL_AI_MODE_KEEP) ai_set_default_mode(e, r->ai_mode, 0);
    if (r->ai_mode == AI_FOLLOW_PLAYER) entity_make_companion(e);
    else ai_reset(e, 1);
    e->ai.follow_distance_sq = r->range_squared;
    e->ai.camera_owner_uid = r->pass_1[0];
    e->ai.alarm_event_uid = r->pass_1[1];
    e->ai.board_vehicle_uid = r->pass_2[0];
    attach_meshes(e, r);
    if (r->persona[0] != '\0') {
        const int32_t persona = persona_find(r->persona);
        if (persona >= 0) e->persona = persona;
    }
    // What the AI reads of the record: senses, combat style and band, and the gun in hand.
    e->ai.sight_range = r->value_16a > 0.0f ? r->value_16a : 100.0f;
    e->ai.hearing_range = r->value_16b > 0.0f ? r->value_16b : 1.0f;
    if (r->half_angle_cos < 0.9999f) e->view_cone = r->half_angle_cos;  // 0 degrees keeps the class view
    e->ai.combat_style = r->value_27;
    if (r->flags.weapon_values) {
        e->ai.attack_range_max = r->weapon_value_3;
        e->ai.attack_range_min = r->weapon_value_4;
    }
    const int32_t weapon = weapon_type_from_name(r->weapon);
    if (weapon >= 0) {
        entity_give_weapon(e, weapon, 1000, true);  // its third-person model is shown
        entity_select_weapon(e, weapon);
        if (e->current_gun != nullptr && !r->flags.weapon_values) {
            e->ai.attack_range_max = e->current_gun->gun_get_preferred_range() > 0.0f
                                         ? e->current_gun->gun_get_preferred_range()
                                         : e->ai.attack_range_max;
            e->ai.attack_range_min = e->current_gun->gun_get_min_range();
        }
    }
    return e;
}

// The reader reaches the entity module through its calls; set once the classes are read.
void entity_level_calls_install()
{
    Level_object_calls.entity_class_lookup = entity_class_lookup;
    Level_object_calls.entity_class_max_life = class_max_life;
    Level_object_calls.entity_class_max_armour = entity_class_max_armour;
    Level_object_calls.entity_class_is_camera2 = class_is_camera2;
    Level_object_calls.entity_add_follower = entity_add_follower;
    Level_object_calls.entity_create = entity_create_from_level;
}
