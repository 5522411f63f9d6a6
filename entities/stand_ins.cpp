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
int32_t entity_route_length(const entity*) { return 0; }
void entity_set_launch_speed(entity*, float) {}
void entity_eye_offset(const entity*, vector3* out) { *out = {0, 0, 0}; }
void entity_lower_eye(entity*, float) {}
void entity_set_body_inertia(entity*, const matrix3*, const vector3*) {}
void entity_update_world_inertia(entity*) {}
void entity_set_angle_rates(entity*, const vector3*) {}
void entity_clear_angular_momentum(entity*) {}
void entity_clear_motion_rates(entity* e) { *entity_external_velocity(e) = {0, 0, 0}; }
void entity_stop_firing(entity*) {}
void entity_ride_animate(entity*, float) {}

void entity_type_frame(entity*) {}
#include "objects/physics.h"
void entity_move_step(entity* e) { physics_integrate(&e->head); }
void physics_do_frame(entity* e) { physics_advance_to_contact(&e->head); }
int32_t entity_contact_response(entity*) { return 2; }
void entity_reset_frame_stats() {}
void entity_ground_probe(entity*) {}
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

// Damage until entity damage lands: straight off the life.
float entity_damage(entity* e, float damage, object_handle, int32_t, int32_t, const collide_hit*)
{
    e->head.life -= damage;
    return damage;
}
void entity_set_death_direction(entity*, int32_t) {}
float entity_damage_factor(const entity*) { return 1.0f; }
float Ai_player_damage_scale[3] = {0.7f, 1.35f, 2.0f};
void entity_remember_mover(entity*, object_handle) {}
void ai_alert_nearby(game_object*, const vector3*, float) {}
