// Entity records and classes: the entity ring, entity.tbl and entity_sounds.tbl.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

struct g_room;
// The blood pools of a room, queued with the room's drawing.
void blood_pools_draw_room(g_room* room);

#include <cstdint>

#include "core/timer.h"
#include "objects/object.h"
#include "world/path_node.h"

void entity_sounds_load();
void entity_system_init();

struct entity_class;
struct movemode;
struct entity_sound_set;
struct gun;
struct multi_bot_slot;
struct level_climb_region;
struct glare;

constexpr int32_t ENTITY_MAX_GUNS = 18;
constexpr int32_t ENTITY_MAX_AMMO_TYPES = 32;
constexpr int32_t ENTITY_MAX_EFFECTS = 8;
constexpr int32_t ENTITY_BODY_PROP_POINTS = 19;
constexpr int32_t ENTITY_POWERUPS = 4;
constexpr int32_t ENTITY_MAX_GLARES = 8;
constexpr int32_t ENTITY_MAX_SEATS = 2;

// The AI modes the entity steps read.
enum : int32_t {
    AI_MODE_WAIT = 2,
    AI_MODE_FOLLOW_WAYPOINTS = 4,
};

// Create flags of entity_create.
enum : int32_t {
    ENTITY_CREATE_PLAYER = 0x1,         // a player's body
    ENTITY_CREATE_HIDDEN = 0x2,         // OF_HIDDEN
    ENTITY_CREATE_PLAYER_PASSES = 0x4,  // OF_PLAYER_PASSES
    ENTITY_CREATE_NETWORKED = 0x8,      // added in a networked game
};

// entity_flags
enum : uint32_t {
    EF_DEAD = 0x1,
    EF_JUMPED = 0x2,
    EF_DEATH_CRY = 0x4,
    EF_DEATH_ACTION = 0x8,
    EF_GIB_ON_DEATH = 0x80,
    EF_CROUCHING = 0x200,
    EF_HOLSTERED = 0x400,
    EF_IN_LIQUID = 0x800,
    EF_EYE_UNDER_LIQUID = 0x1000,
    EF_ENGINE_IDLE = 0x2000,
    EF_OCCUPIED = 0x4000,
    EF_LEVELLING = 0x8000,
    EF_WAYPOINT_CLASS_MODE = 0x20000,
    EF_END_GAME = 0x40000,
    EF_FRIENDLY = 0x100000,
    EF_COWERING = 0x200000,
    EF_CORPSE_FADES = 0x400000,
    EF_CLOAKED = 0x2000000,
    EF_NO_FLEE = 0x10000000,
    EF_MECH_OR_SUB = 0x20000000,
    EF_KAMIKAZE_BODY = 0x40000000,
};
// entity_flags2
enum : uint32_t {
    EF2_MUTE = 0x1,
    EF2_UNBOARDABLE = 0x4,
    EF2_CAUGHT_FIRE = 0x8,
    EF2_FADING = 0x20,
    EF2_LANDING_SOUND = 0x40,
    EF2_COMPANION = 0x80,
    EF2_SPINE_BENDING = 0x100,
    EF2_HEAD_BENDING = 0x200,
    EF2_BEND_IN = 0x400,
    EF2_BEND_OUT = 0x800,
    EF2_TURNED = 0x2000,
    EF2_LOOKING_AROUND = 0x4000,
    EF2_CAN_FOLLOW = 0x10000,
    EF2_ALWAYS_SIMULATE = 0x20000,
    EF2_LEAN_LEFT = 0x40000,
    EF2_LEAN_RIGHT = 0x80000,
    EF2_HAND_TOGGLE = 0x100000,
    EF2_FLINCHING = 0x200000,
    EF2_ANIMATE_OUT_OF_VIEW = 0x400000,
    EF2_NO_PAIN = 0x1000000,
    EF2_SCRIPTED_DEATH = 0x2000000,
    EF2_BURNING = 0x10000000,
    EF2_RIDING_ANIMATION = 0x20000000,
};
// entity_flags4 (the entity bits; the AI owns the others)
enum : uint32_t {
    EF4_HELMET_OFF = 0x8,
    EF4_PROTECTION_LOST = 0x10,
    EF4_KEEP_BODY = 0x200,
    EF4_NEVER_DRAWN = 0x800,
    EF4_FALL_SCREAM = 0x4000,
    EF4_SP_GIB = 0x40000,
    EF4_MP_NO_GUN_DROP = 0x80000,
};

// The AI block; the AI grows it.
struct entity_ai {
    timestamp idle_timer;
    float path_offset;       // lateral path offset
    float nav_height;        // path clearance
    float nav_radius;
    int32_t nav_node;        // the node the entity stands at, -1 none
    // Target tracking.
    float sight_range;
    float target_seen_time;  // game seconds
    vector3 target_seen_position;
    timestamp scan_timer;
    timestamp visibility_timer;
    timestamp turret_sweep_timer;
    uint8_t target_position_visible;
    uint8_t target_eye_visible;
    int32_t shot_path;
    vector3 home_direction;  // the turret's sweep centre
    float last_turn_time;
    // Modes.
    timestamp mode_timer;
    timestamp submode_timer;
    timestamp resume_path_timer;
    vector3 alert_pos;
    vector3 goto_pos;
    vector3 home_pos;
    vector3 home_forward;
    int32_t named_path;
    int32_t named_path_flags;
    int32_t path_flags;
    int32_t route_length;
    int32_t route_index;  // -1 none
    int32_t previous_route_index;
    // Route state: nav nodes are indices into the level's node table; the route holds nodes,
    // the first and last may be the entity's own start and goal pseudo-nodes.
    int32_t nav_node2;
    int32_t nav_last_node;
    g_path_node* route[4];
    g_path_node route_start;
    g_path_node route_goal;
    vector3 route_eye_at_start;
    vector3 steer_point;
    uint8_t steer_moving;
    timestamp path_pause_timer;
    timestamp waypoint_wait_timer;
    object_handle wait_mover;
    int32_t jump_from;
    int32_t jump_to;
    timestamp flinch_timer;
    int32_t flinch_action;
    // Motion states and actions.
    int32_t motion_state;
    int32_t motion_next;  // -1 none
    float motion_blend_time;
    float motion_blend_elapsed;
    int32_t forced_motion_state;  // -1 none
    int32_t custom_state;
    const char* custom_stance_anim;
    const char* custom_anim;  // a level animation playing as an action, null none
    int32_t idle_action;      // -1 none
    int32_t requested_flinch; // -1 cycles through the four flinches
    timestamp speak_timer;
    timestamp melee_timer;
    timestamp refire_timer;
    int32_t death_action;
    int32_t berserk_value;  // chooses the berserk run
    // Perception.
    float hearing_range;
    timestamp panic_line_timer;
    timestamp grenade_react_timer;
    object_handle squad_leader;
    int32_t squad_count;
    object_handle squad[9];
    timestamp squad_chatter_timer;
    int32_t alarm_event;  // -1 none
    int32_t combat_style; // 2 cautious
    timestamp corpse_check_timer;
    // Combat.
    float attack_range_max;
    float attack_range_min;
    uint8_t friend_in_line_of_fire;
    timestamp lost_target_timer;
    timestamp cover_retry_timer;
    g_path_node* cover_node;  // reserved (taken mark set), or remembered by the random walk
    uint8_t cover_is_crouch;
    timestamp flee_timer;        // the end of a flight
    timestamp search_end_timer;
    int32_t cover_check;      // 0 good, 1 out of range, 2 too close or exposed
    timestamp grenade_timer;
    timestamp bot_fire_timer;
    timestamp gun_pause_timer;
    // Scripted modes: the named path's place and direction, a single goal node (-1 none), the
    // point faced during a waypoint wait, the companion's distance, the look and shoot object (a
    // handle, or an event index), level links (uids until the level starts: the vehicle boarded,
    // the camera that alerts this entity), healing, the sentry's timers and the camera's skill.
    int32_t waypoint_index;
    uint8_t waypoint_reverse;
    int32_t goal_node;
    vector3 look_point;
    timestamp named_path_retry_timer;
    float follow_distance_sq;
    int32_t look_at_target;
    int32_t board_vehicle_uid;
    int32_t camera_owner_uid;
    int32_t alarm_event_uid;
    object_handle camera_owner;
    timestamp heal_timer;
    float heal_pool;
    timestamp watch_seen_timer;
    timestamp watch_fire_timer;
    int32_t skill;
};

struct entity_seat {
    int32_t prop_point;
    object_handle rider;
};

// The entity record: its object head first, then the fields in their fixed order.
struct entity {
    game_object head;
    char name[32];
    float envirosuit;
    vector3 turn_input;
    vector3 move_input;
    uint32_t buttons[3];
    uint8_t free_look;
    vector3 view_angles;  // pitch, heading, bank
    vector3 frame_forces[3];
    vector3 ground_velocity;
    object_handle ground_object;
    int32_t speed_mode;
    int32_t attached_effect_count;
    object_handle attached_effects[ENTITY_MAX_EFFECTS];
    object_handle damage_effects[2];
    int32_t damage_effect_point;
    float extra_anim_time;
    uint32_t entity_flags;
    uint32_t entity_flags2;
    uint32_t ai_flags;
    uint32_t entity_flags4;
    matrix3 eye_orientation;
    vector3 eye_position;
    vector3 previous_eye_position;
    float view_cone;
    int32_t ground_material;
    entity_class* cls;
    int32_t class_index;
    int32_t karma;
    object_handle last_attacker;
    float move_event_times[3];
    vector3 max_eye_angles;
    float max_speed;
    float speed_factor;
    vector3 min_eye_angles;
    int32_t ai_mode;
    int32_t ai_default_mode;
    movemode* mode;
    entity* ring_next;
    vector3 ai_look_direction;
    entity* ring_prev;
    vector3 render_offset;
    int32_t skin;
    entity_sound_set* sound_set;
    vector3 ai_move_request;
    int32_t ai_submode;
    int32_t ai_default_submode;
    object_handle ai_target;
    float max_life[2];
    gun* current_gun;
    gun* guns[ENTITY_MAX_GUNS];
    int32_t ammo[ENTITY_MAX_AMMO_TYPES];
    entity_ai ai;
    multi_bot_slot* bot;
    const level_climb_region* climb_region;
    player* owner;  // the player whose body this is
    int32_t mouth_prop_point;
    float powerups[ENTITY_POWERUPS];
    int32_t pain_sound;
    timestamp pain_timer;
    int32_t persona;
    int32_t speech;
    int32_t turret_limits[2];
    int32_t move_sound;
    int32_t fly_emitter;
    // The corona glares in the class's corona order, each with the prop point it sits on.
    glare* glares[ENTITY_MAX_GLARES];
    int32_t glare_points[ENTITY_MAX_GLARES];
    int32_t glare_count;
    int32_t seat_count;
    entity_seat seats[ENTITY_MAX_SEATS];
    uint8_t body_colour[3];
    float body_light[3];
    k3d_mesh* prop_meshes[ENTITY_BODY_PROP_POINTS];
    int32_t prop_tags[ENTITY_BODY_PROP_POINTS];
    int32_t network_id;
    // Kept beside the record's fields: the movement frame of the climbed region, the fall start
    // (time and height) for the mid-air jump, the stance timer, the fade level, the character's
    // root bone and the body angles (pitch, heading, bank) of the movement frame.
    const matrix3* reference_frame;
    float fall_start_time;  // game seconds
    float fall_start_height;
    timestamp stance_timer;
    float fade_level;
    vector3 external_velocity;
    int32_t root_bone;
    vector3 body_angles;
    // A player's body: the level-start state that the player code keeps (reset at level start).
    uint32_t level_start_words[2];
    timestamp level_start_timer;
    // Drawing: the opacity level events fade (0..255) and the hit flash (ramp and hold, kind).
    int32_t opacity;
    timestamp hit_flash_ramp;
    timestamp hit_flash_hold;
    uint8_t hit_flash_kind;
    // Speech: the mouth movement, the delayed line and the idle remark.
    timestamp mouth_timer;
    float mouth_value;
    timestamp voice_timer;
    timestamp remark_timer;
    int32_t rev_sound;
    // Bending: the 200 ms blends in and out.
    timestamp bend_in_timer;
    timestamp bend_out_timer;
    // The eye offset of the stance that the stance timer moves away from.
    vector3 stance_from_offset;
    // Death: the death action started (-1 none), the level's preset one, their timer, the
    // scripted death animation's name, the item type dropped (-1 none); the burn timer.
    int32_t death_action;
    int32_t death_action_preset;
    timestamp death_timer;
    char death_anim[32];
    int32_t death_drop;
    timestamp burn_timer;
    // Armour, 0 .. the class maximum (the level and events set it; damage does not absorb it).
    float armour;
};
OBJ_KIND_RECORD(entity);

// The local player's entity (-999 resolves to it), null when none.
extern entity* Local_player_entity;

// The entity a handle names; null when it does not resolve or is not an entity.
entity* entity_from_handle(int32_t handle);
// The first entity in ring order whose level uid is the value; null when none.
entity* entity_from_uid(int32_t uid);

// The ring: first, then next; null at the end. Append and unlink belong to creation.
entity* entity_ring_first();
entity* entity_ring_next(const entity* e);
void entity_ring_reset();
void entity_ring_append(entity* e);
void entity_ring_unlink(entity* e);
// Entities created since start-up.
int32_t entity_creation_count();

// Predicates; null gives false (dead: true).
bool entity_is_dead(const entity* e);
bool entity_has_character(const entity* e);
bool entity_is_submarine(const entity* e);
bool entity_is_mech(const entity* e);
// The entity's armour; -1 for no entity.
float entity_get_armour(const entity* e);
bool entity_is_turret(const entity* e);
bool entity_is_humanoid(const entity* e);
bool entity_is_camera(const entity* e);
bool entity_is_vehicle(const entity* e);
bool entity_is_on_turret(const entity* e);
bool entity_is_in_vehicle(const entity* e);
bool entity_is_player(const entity* e);
bool entity_is_player_driven(const entity* e);
bool entity_is_sentient(const entity* e);
bool entity_is_stationary(const entity* e);
bool entity_is_mp_ai_humanoid(const entity* e);
bool entity_mp_moves_freely(const entity* e);
bool entity_is_unboardable(const entity* e);
bool entity_is_crouching(const entity* e);
bool entity_weapon_holstered(const entity* e);
bool entity_is_burning(const entity* e);
bool entity_is_leaning_left(const entity* e);
bool entity_is_leaning_right(const entity* e);
void entity_add_life_capped(entity* e);
bool entity_powerup_active(const entity* e, int32_t powerup);
void entity_start_powerup(entity* e, int32_t powerup);
void entity_powerups_tick(entity* e);

// The weapon inventory (give, find, select, free, drop) is declared in entities/combat.h.
void entity_give_weapon(entity* e, int32_t weapon_type, int32_t rounds, bool flag);
bool entity_select_weapon(entity* e, int32_t weapon_type);

// Riding: the vehicle takes the rider at a seat's prop point (false when the seat is missing or
// taken); the rider leaves the seat, or leaves the vehicle by a free spot beside it (false when
// refused). The AI's reaction to being used is a stand-in.
bool entity_attach_rider(entity* vehicle, entity* rider, int32_t seat_point, bool animate);
bool entity_exit_vehicle(entity* rider);
void entity_detach_rider(entity* vehicle, entity* rider, bool with_sound);
object_handle entity_first_rider(const entity* vehicle);
void ai_on_used(entity* e, entity* user);

// Creation, destruction and level start.
// A character or vehicle of the class; null for a bad class index, a full pool or a position
// outside every room. Create flags ENTITY_CREATE_*; skin and package may be null.
entity* entity_create(int32_t class_index, const char* name, object_handle parent, const vector3* position,
                      const matrix3* orientation, const char* skin, int32_t flags, const char* package);
void entity_level_init();
void entity_reset_after_load(entity* e);
// The entity kind's hooks of the object core.
void entity_destroy(entity* e);
void entity_get_eye_position(const entity* e, vector3* out);
float entity_max_life(const entity* e);
// The current target handle (-1 none).
void entity_set_target(entity* e, object_handle target);
// The positions derived from the object's position (eye, feet), after it was placed.
void entity_update_positions(entity* e);
// The entity's part of hiding and showing: glares, looping emitter, gun triggers, the attached
// and class effects, idle timers.
void entity_hide_effects(entity* e);
void entity_unhide_effects(entity* e);
// A kept entity forgets the objects attached to it (level unload).
void entity_clear_attached(entity* e);

// What the physics, the contact tests and the object frame ask of an entity.
struct matrix3;
uint32_t entity_class_flags(const entity* e);
uint32_t entity_flags(const entity* e);   // the first flag word
uint32_t entity_flags2(const entity* e);  // the second flag word
int32_t entity_ai_mode(const entity* e);
int32_t entity_route_length(const entity* e);
int32_t entity_movemode(const entity* e);
bool entity_is_falling(const entity* e);
bool entity_is_walking(const entity* e);  // a ground movement mode
void entity_start_falling(entity* e, bool slow_speed);
float entity_max_speed(const entity* e);
void entity_set_launch_speed(entity* e, float speed);
object_handle entity_get_target(const entity* e);
// The entity's external velocity (pushes and carried motion), read and written in place.
vector3* entity_external_velocity(entity* e);
// The offset of the drawn body from the position (the render offset of a dead body; zero for
// the living), which attachments and the death tag are placed with.
void entity_eye_offset(const entity* e, vector3* out);
// Lowers the eye by the amount (the players' eyes, once a frame); a dead body keeps its eye.
void entity_lower_eye(entity* e, float amount);
void entity_set_body_inertia(entity* e, const matrix3* inverse_inertia, const vector3* angular_momentum);
void entity_update_world_inertia(entity* e);
void entity_set_angle_rates(entity* e, const vector3* rates);
void entity_clear_angular_momentum(entity* e);
// Body angle change, eye angle rates and external velocity to zero.
void entity_clear_motion_rates(entity* e);
// Releases both triggers of the current gun and stops its sounds.
void entity_stop_firing(entity* e);
// The entity's stance box in world space.
void entity_stance_box(const entity* e, vector3* min, vector3* max);
// Advances a carried rider's animation by the distance it was carried.
void entity_ride_animate(entity* e, float distance);

// The kind's steps that the object frame runs.
void entity_type_frame(entity* e);
void entity_move_step(entity* e);
void physics_do_frame(entity* e);
int32_t entity_contact_response(entity* e);
void entity_frame_all();
void entity_frame(entity* e);
// Clears the AI's per-frame target-search counters.
void entity_reset_frame_stats();
void entity_ground_probe(entity* e);
void entity_post_move(entity* e);
void entity_update_stance_spheres(entity* e);

// Sound set of entity_sounds.tbl by name, -1 when none.
int32_t entity_sounds_find(const char* name);

// Seams of the later entity and AI work.
// The AI route runs between two nodes that both carry node flag 0x40.
bool entity_route_on_climb_link(const entity* e);
// Motion state 31, or a cowering entity in its "cower" or "bum_idle" idle state.
bool entity_in_crouch_stance(const entity* e);
// The sound set's jump sound as a 2D sound.
void entity_play_jump_sound(entity* e);

// Liquid after the room update: the in-liquid bits, swimming on entry, falling on leaving.
void entity_liquid_update(entity* e);
// Lava and acid damage of this frame (part of the entity frame).
void entity_liquid_damage(entity* e);
// A player's side of the eye entering or leaving the liquid and of the surface swim sound.
void entity_player_eye_entered_liquid(entity* e);
void entity_player_eye_left_liquid(entity* e);
void entity_player_swim_sound(entity* e);
// Seams of the entity frame.
bool entity_arena_shown(const entity* e);  // a player's entity shown in an arena game
void entity_fly_sound_silence(entity* e);
void entity_fade_step(entity* e);
void entity_corpse_offset_step(entity* e);
void entity_vehicle_damage_effects(entity* e);
void entity_sounds_frame(entity* e);
// The eye position by stance; force places it at once (creation).
void entity_update_eye(entity* e, bool force);
void entity_footsteps(entity* e);
void entity_die(entity* e);
void entity_dying_frame(entity* e);
bool entity_sync_allows_spheres(const entity* e);
// Seams of creation, destruction and level start.
void ai_leave_mode(entity* e);
void entity_find_nav_node(entity* e, float margin = 0.0f);
void entity_player_clear_view_kick(entity* e);
void entity_start_move_sound(entity* e);
// Starts the class's looping effects at their prop points (the first two skipped for a class
// rigged with explosives), adding to the attached effects up to their limit.
void entity_start_class_effects(entity* e);
void blood_pools_reset();
void entity_burning_level_init();
void entity_pain_timer_reset();
void entity_play_landing_sound(entity* e);
void ai_land_check_node(entity* e);
void ai_restart_move_step(entity* e);

// The tag of the name on the object's character, else on its mesh; -1 when none.
int32_t obj_find_tag(const game_object* obj, const char* name);
// The level reader's creator: the entity of a level record with the record's fields applied.
struct level_entity_record;
entity* entity_create_from_level(const level_entity_record* record);
// The level reader's follower step: the leader's handle when it takes the follower (at most
// ENTITY_MAX_FOLLOWERS), -2 when its list is full, -1 when no entity has the uid.
constexpr int32_t ENTITY_MAX_FOLLOWERS = 3;
int32_t entity_add_follower(uint32_t leader_uid, entity* follower);
void entity_level_calls_install();
// What a falling entity does when it touches ground.
void entity_land(entity* e);

// Entity rendering: draws the entity with its props and gun.
void entity_render(entity* e);
// The world position and orientation of the entity's prop point (false when it has none), and the
// index of the point that holds its weapon.
bool entity_get_prop_point(entity* e, int32_t index, vector3* position, matrix3* orientation);
int32_t entity_weapon_prop_point(const entity* e);

// Damage and death as the object dispatcher hands them on: the kind's damage (the damage done),
// the death direction a blast gives (4-7), and the player damage scales by difficulty.
struct collide_hit;
float entity_damage(entity* e, float damage, object_handle source, int32_t type, int32_t part, const collide_hit* hit);
void entity_set_death_direction(entity* e, int32_t direction);
// The factor on the damage the entity deals (1 by default).
float entity_damage_factor(const entity* e);
extern float Ai_player_damage_scale[3];
// An AI entity remembers a mover it opened that is not open yet.
void entity_remember_mover(entity* e, object_handle mover);
// Nearby AI hears something at the point (seen 1: the source is hostile and worth a look).
void ai_alert_nearby(game_object* source, const vector3* point, float scale, uint8_t seen);

// What the hit-scan shots ask of the entities: whether an AI shot at the target misses, the
// blood of a hit, burning and gibbing.
bool ai_shot_misses(const entity* shooter, const game_object* target);
void entity_spawn_blood_splat(entity* e, const vector3* point, const matrix3* orientation);
void entity_spawn_blood_hit(int32_t kind, const vector3* origin, const vector3* point, entity* e,
                            const vector3* direction);
bool entity_ignite(entity* e, entity* attacker);
void entity_gib(entity* e, bool splash);

// What the projectiles ask of the entities: the pain flinch and a direct EMP hit.
void entity_flinch(entity* e);
void entity_apply_emp(entity* e);
// Plays an action once (false when nothing started); action 3 is "offhand_throw".
bool entity_start_action(entity* e, int32_t action, float weight, int32_t flags, bool with_sound);
