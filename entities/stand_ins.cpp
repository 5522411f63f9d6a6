// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

// Start-up steps of the one-time initialisation.
#include "entities/entity.h"
#include "entities/movemode.h"
#include "entities/persona.h"

void entity_sounds_load() {}
void personas_load() {}

#include "entities/entity.h"


void entity_get_eye_position(const entity* e, vector3* out) { *out = e->head.position; }
void entity_update_positions(entity*) {}
void entity_hide_effects(entity*) {}
void entity_unhide_effects(entity*) {}
void entity_clear_attached(entity*) {}

// What the physics, the contact tests and the object frame ask of an entity.
#include "core/matrix.h"
void entity_eye_offset(const entity*, vector3* out) { *out = {0, 0, 0}; }
void entity_lower_eye(entity*, float) {}
void entity_stop_firing(entity*) {}
void entity_ride_animate(entity*, float) {}

void entity_reset_frame_stats() {}
void entity_update_stance_spheres(entity*) {}

// Bot personas.
float entity_bot_speed_value(const entity*) { return 0.0f; }
int32_t persona_find(const char*) { return -1; }
void bot_personas_load() {}
int32_t entity_sounds_find(const char*) { return -1; }
bool entity_route_on_climb_link(const entity*) { return false; }
bool entity_in_crouch_stance(const entity*) { return false; }
void entity_play_jump_sound(entity*) {}
void entity_player_eye_entered_liquid(entity*) {}
void entity_player_eye_left_liquid(entity*) {}
void entity_player_swim_sound(entity*) {}
bool entity_arena_shown(const entity*) { return false; }
void entity_fly_sound_silence(entity*) {}
void entity_fade_step(entity*) {}
void entity_corpse_offset_step(entity*) {}
void entity_vehicle_damage_effects(entity*) {}
void entity_sounds_frame(entity*) {}
// Until the eye is built: the standing offset above the position.
#include "entities/entity_class.h"
void entity_update_eye(entity* e)
{
    e->previous_eye_position = e->eye_position;
    e->eye_position = e->head.position;
    if (e->cls != nullptr) vector_add_in_place(&e->eye_position, &e->cls->eye_offsets[0]);
}
void entity_footsteps(entity*) {}
void entity_death_step(entity*) {}
void entity_dying_step(entity*) {}
bool entity_sync_allows_spheres(const entity*) { return true; }

// What the portal renderer asks of the blood decals for each visible room.
void blood_decal_render_room(g_room*) {}

// What the movement physics asks of the entity Parts not built yet.
#include "entities/movemode.h"
#include "objects/entity_move.h"
void entity_vehicle_hit_sound(entity*) {}
void entity_impact_death_sound(entity*) {}
// A seat is taken while its rider resolves; -1 asks for any seat.
bool entity_seat_occupied(const entity* e, int32_t seat)
{
    for (int32_t i = 0; i < e->seat_count && i < 2; ++i)
        if ((seat < 0 || seat == i) && obj_from_handle(e->seats[i].rider) != nullptr) return true;
    return false;
}
bool entity_waypoints_refuse_push(const entity*, const game_object*) { return false; }
int32_t entity_class_death_tag(const entity*) { return -1; }
void entity_note_crouch(entity*) {}
void entity_note_hit_direction(entity*) {}

// What corpses ask of the entity Parts not built yet.
#include "objects/corpse.h"
int32_t entity_death_animation(const entity*) { return -1; }
int32_t entity_body_centre_tag(const entity*) { return -1; }
void entity_burning_to_corpse(object_handle, object_handle) {}
int32_t entity_class_lod(const vector3*, int32_t) { return -1; }
uint32_t entity_class_render_flags(const entity_class*) { return 0; }
// Creation, destruction, level start and landing: the AI, sound, gore and player sides.
void entity_player_clear_view_kick(entity*) {}
void entity_start_move_sound(entity*) {}
void blood_pools_reset() {}
void entity_burning_level_init() {}
void entity_pain_timer_reset() {}
void entity_play_landing_sound(entity*) {}
// What the object drawing passes call of entity rendering and prop points.
void entity_render(entity*) {}
bool entity_get_prop_point(entity* e, int32_t, vector3* position, matrix3* orientation)
{
    *position = e->head.position;
    *orientation = e->head.orientation;
    return false;
}
int32_t entity_weapon_prop_point(const entity*) { return 0; }
void entity_set_death_direction(entity*, int32_t) {}
float entity_damage_factor(const entity*) { return 1.0f; }
void entity_remember_mover(entity*, object_handle) {}
void ai_alert_nearby(game_object*, const vector3*, float) {}

// The voice, posture, reaction, prop, flee and bot Parts that damage and targeting call.
#include "entities/ai_seams.h"
void entity_voice_hurt(entity*) {}
void entity_raise_weapon(entity*) {}
void ai_on_damaged(entity*, object_handle, float, int32_t) {}
void ai_on_target_sighted(entity*, entity*) {}
void ai_become_alert(entity*) {}
void ai_flee_from(entity*, object_handle, float) {}
bool entity_knock_off_prop(entity* e, int32_t prop_point, bool)
{
    if (prop_point < 0 || prop_point >= ENTITY_BODY_PROP_POINTS || e->prop_meshes[prop_point] == nullptr) return false;
    e->prop_meshes[prop_point] = nullptr;
    return true;
}
int32_t entity_prop_point_by_name(const char*) { return -1; }
void entity_hit_flash(entity*, int32_t) {}
void player_note_hit(player*) {}
int32_t bot_skill_percent(const entity*) { return 50; }
const char* bot_name(const entity* e) { return e->name; }
weapon_stats* bot_stats(entity*) { return nullptr; }
void mech_play_warning(entity*, int32_t) {}
void entity_play_squash_sound(entity*) {}
bool entity_custom_animation_playing(const entity*) { return false; }
bool entity_is_stunned(const entity*) { return false; }
float ai_effective_range(const entity*) { return 100.0f; }
int32_t entity_alarm_event(const entity*) { return -1; }
bool entity_weapon_ready(const entity*) { return false; }
int32_t bot_turn_value(const entity*) { return 0; }
void ai_mode_handler(entity*, int32_t) {}
void ai_path_finished_handler(entity*, int32_t) {}
void entity_update_posture(entity*) {}
void ai_corpse_check(entity*) {}
void entity_idle_fidget(entity*) {}
void entity_update_bending(entity*) {}
bool entity_follow_named_path(entity*) { return false; }
void ai_leave_cover(entity*) {}

// The weapon slots: a gun of the type in the first empty slot, rounds added.
#include "player_weapons/gun.h"
#include "player_weapons/weapon_core.h"
entity_weapon_request Entity_weapon_requests[8];
int32_t Entity_weapon_request_count;
void entity_give_weapon(entity* e, int32_t weapon_type, int32_t rounds, bool)
{
    if (Entity_weapon_request_count < 8) Entity_weapon_requests[Entity_weapon_request_count++] = {weapon_type, rounds};
    if (e == nullptr) return;
    for (gun* g : e->guns)
        if (g != nullptr && g->weapon_type == weapon_type) {
            g->gun_add_rounds(rounds);
            return;
        }
    for (gun*& slot : e->guns)
        if (slot == nullptr) {
            slot = gun_alloc(weapon_type, e->head.handle, 0, false, -1);
            if (slot != nullptr) slot->gun_add_rounds(rounds);
            return;
        }
}
bool entity_select_weapon(entity* e, int32_t weapon_type)
{
    if (e == nullptr) return false;
    for (gun* g : e->guns)
        if (g != nullptr && g->weapon_type == weapon_type) {
            e->current_gun = g;
            return true;
        }
    return false;
}

// Riding, and what a use asks of the AI.
void entity_attach_rider(entity* vehicle, entity* rider, int32_t, bool)
{
    if (vehicle != nullptr && rider != nullptr) rider->head.host = vehicle->head.handle;
}
bool entity_exit_vehicle(entity* rider)
{
    if (rider == nullptr || rider->head.host == -1) return false;
    rider->head.host = -1;
    return true;
}
void ai_on_used(entity*, entity*) {}

// The AI reactions to projectiles.
entity_reaction_stand_in_record Entity_reaction_stand_in = {};
void entity_emp_blast(const vector3*, projectile*) { ++Entity_reaction_stand_in.emp_blasts; }
void entity_flinch(entity*) { ++Entity_reaction_stand_in.flinches; }
void entity_apply_emp(entity*) { ++Entity_reaction_stand_in.emps; }
bool entity_ignite(entity*, entity*)
{
    ++Entity_reaction_stand_in.ignites;
    return true;
}

// A tag's world transform is small enough to be the real one: an index the model does not have
// (-1, or beyond its bones and attachments) answers the owner's own pose.
#include "models/character.h"
#include "models/static_mesh.h"
void obj_get_tag_world(game_object* obj, int32_t tag, const matrix3* orientation, const vector3* position,
                       matrix3* out_orientation, vector3* out_position)
{
    if (obj->character != nullptr && obj->character->base != nullptr) {
        const base_character* b = obj->character->base;
        if (tag >= 0 && tag < b->bone_count + b->attachment_count) {
            character_instance_get_tag_world(obj->character, tag, orientation, position, out_orientation, out_position);
            return;
        }
    } else if (obj->mesh != nullptr && tag >= 0 && tag < obj->mesh->tag_count) {
        k3d_get_tag_world(obj->mesh, tag, orientation, position, out_orientation, out_position);
        return;
    }
    if (out_orientation != nullptr) *out_orientation = *orientation;
    if (out_position != nullptr) *out_position = *position;
}
bool entity_start_action(entity*, int32_t, float, int32_t, bool) { return false; }
