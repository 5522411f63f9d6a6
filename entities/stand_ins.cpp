// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

// Start-up steps of the one-time initialisation.
#include "entities/entity.h"
#include "entities/movemode.h"
#include "entities/persona.h"


#include "entities/entity.h"


void entity_get_eye_position(const entity* e, vector3* out) { *out = e->head.position; }
#include "entities/entity_eye.h"
void entity_update_positions(entity* e) { entity_move_attachments(e); }
void entity_hide_effects(entity*) {}
void entity_unhide_effects(entity*) {}
void entity_clear_attached(entity*) {}

// What the physics, the contact tests and the object frame ask of an entity.
#include "core/matrix.h"
void entity_eye_offset(const entity*, vector3* out) { *out = {0, 0, 0}; }
void entity_lower_eye(entity*, float) {}
void entity_ride_animate(entity*, float) {}

void entity_reset_frame_stats() {}

// Bot personas.
float entity_bot_speed_value(const entity*) { return 0.0f; }
void bot_personas_load() {}
void entity_player_eye_entered_liquid(entity*) {}
void entity_player_eye_left_liquid(entity*) {}
void entity_player_swim_sound(entity*) {}
bool entity_arena_shown(const entity*) { return false; }
void entity_fade_step(entity*) {}
void entity_corpse_offset_step(entity*) {}
void entity_vehicle_damage_effects(entity*) {}
bool entity_sync_allows_spheres(const entity*) { return true; }


// What the movement physics asks of the entity Parts not built yet.
#include "entities/movemode.h"
#include "objects/entity_move.h"
bool entity_waypoints_refuse_push(const entity*, const game_object*) { return false; }
int32_t entity_class_death_tag(const entity*) { return -1; }
void entity_note_crouch(entity*) {}
void entity_note_hit_direction(entity*) {}

// What corpses ask of the entity Parts not built yet.
#include "objects/corpse.h"
int32_t entity_death_animation(const entity*) { return -1; }
int32_t entity_body_centre_tag(const entity*) { return -1; }
uint32_t entity_class_render_flags(const entity_class*) { return 0; }
// Creation, destruction, level start and landing: the AI, sound, gore and player sides.
void entity_player_clear_view_kick(entity*) {}
void entity_start_move_sound(entity*) {}
// What the object drawing passes call of entity rendering and prop points.
int32_t entity_weapon_prop_point(const entity*) { return 0; }
void entity_set_death_direction(entity*, int32_t) {}
float entity_damage_factor(const entity*) { return 1.0f; }
void entity_remember_mover(entity*, object_handle) {}

// The voice, posture, reaction, prop, flee and bot Parts that damage and targeting call.
#include "entities/ai.h"
#include "entities/ai_seams.h"
bool entity_knock_off_prop(entity* e, int32_t prop_point, bool)
{
    if (prop_point < 0 || prop_point >= ENTITY_BODY_PROP_POINTS || e->prop_meshes[prop_point] == nullptr) return false;
    e->prop_meshes[prop_point] = nullptr;
    return true;
}
int32_t entity_prop_point_by_name(const char*) { return -1; }
int32_t bot_skill_percent(const entity*) { return 50; }
const char* bot_name(const entity* e) { return e->name; }
weapon_stats* bot_stats(entity*) { return nullptr; }
void mech_play_warning(entity*, int32_t) {}
int32_t bot_turn_value(const entity*) { return 0; }
// Bot routes: the route already walked is kept.
bool bot_replan_at_node(entity*) { return true; }

// Riding, and what a use asks of the AI.

// The motion states and actions that bending asks about.
entity_crouch_blend_state Entity_crouch_blend_stand_in;
bool entity_crouch_blend(const entity*, entity_crouch_blend_state* out)
{
    *out = Entity_crouch_blend_stand_in;
    return out->running;
}
// What the item pickups and item search call of the bot Parts.
#include "entities/ai_seams.h"
void bot_choose_weapon(entity*) {}
void entity_set_grenade_kind(entity*, int32_t) {}
float bot_pickup_radius(const entity*) { return 10.0f; }
int32_t bot_persona_weapon_count(const entity*) { return 1; }
int32_t bot_weapon_preference(const entity*, int32_t) { return 0; }
// What the armour watchers of the level events read, until entities keep armour.
float entity_get_armour(const entity*) { return -1.0f; }


// Voice lines: no persona lines yet, so nothing is said.
float entity_say_length(int32_t) { return 0.0f; }

