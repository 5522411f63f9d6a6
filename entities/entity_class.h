// Entity classes: the records of entity.tbl, read once at start-up, with the multiplayer
// override section, the prop points resolved once per class and the collision shapes built at
// the first creation. Main thread only.
#pragma once

#include <cstdint>

#include "core/vector.h"

struct parse_state;
struct entity;

constexpr int32_t ENTITY_MAX_CLASSES = 64;
constexpr int32_t ENTITY_CLASS_MAX_SKINS = 16;
constexpr int32_t ENTITY_CLASS_MAX_SKIN_TEXTURES = 16;
constexpr int32_t ENTITY_CLASS_MAX_SPHERES = 8;
constexpr int32_t ENTITY_CLASS_MAX_LODS = 4;
constexpr int32_t ENTITY_CLASS_MAX_WEAPON_POINTS = 4;
constexpr int32_t ENTITY_CLASS_MAX_EFFECTS = 8;
constexpr int32_t ENTITY_CLASS_BODY_PROP_POINTS = 19;

// The class flag word, bit 0 to 31 in the table's order.
enum entity_class_flag : uint32_t {
    ECF_WALK = 1u << 0,
    ECF_FLY = 1u << 1,
    ECF_CLIMB = 1u << 2,
    ECF_HOLDS_WEAPONS = 1u << 3,
    ECF_SENTIENT = 1u << 4,
    ECF_WATER_ONLY = 1u << 5,
    ECF_USE_NANO_GL = 1u << 6,
    ECF_SWIM = 1u << 7,
    ECF_TURRET = 1u << 8,
    ECF_MOUSELOOK = 1u << 9,
    ECF_HUMANOID = 1u << 10,
    ECF_NO_WORLD_COLLIDE = 1u << 11,
    ECF_IS_CAMERA = 1u << 12,
    ECF_NO_CATCH_FIRE = 1u << 13,
    ECF_KAMIKAZE = 1u << 14,
    ECF_SLIPPERY = 1u << 15,
    ECF_FIRE_OUTSIDE_RANGE = 1u << 16,
    ECF_COLLIDE_PLAYER = 1u << 17,
    ECF_COLLIDE_ENTITY = 1u << 18,
    ECF_NO_BERSERK = 1u << 19,
    ECF_CROUCH = 1u << 20,
    ECF_WEP_SPHERE_COLLIDE = 1u << 21,
    ECF_IDENTITY_EXPLOSION = 1u << 22,
    ECF_NO_CHROME = 1u << 23,
    ECF_RIGGED = 1u << 24,
    ECF_STINGER_TARGET = 1u << 25,
    ECF_PROCESSED = 1u << 26,
    ECF_LIMPING = 1u << 27,
    ECF_SUBMARINE = 1u << 28,
    ECF_MECH = 1u << 29,
    ECF_ALWAYS_COLOR_CYCLE = 1u << 30,
    ECF_EMP_KILLS = 1u << 31,
};
extern const char* const Entity_class_flag_names[32];

// Shape state bits.
enum : uint8_t {
    ECS_PROP_POINTS = 0x2,
    ECS_SPHERES = 0x4,
};

// Use kinds of "$Use:" that the entity Parts act on.
enum : int32_t {
    ENTITY_USE_VEHICLE = 1,
    ENTITY_USE_TURRET = 4,
};

struct entity_class_sphere {
    vector3 centre;
    float radius;
    float damage_factor;  // 1.0
    float spring;         // -1.0: none
    int32_t model_sphere;
};

struct entity_class_skin {
    char name[16];
    int32_t texture_count;
    char package[64];
    int32_t textures[ENTITY_CLASS_MAX_SKIN_TEXTURES];
};

// A value with its current copy and the class's own, restored at each level start.
struct entity_class_value {
    float current;
    float saved;
};

struct entity_class {
    char name[32];
    char stinger_name[32];
    char mesh_file[64];
    char corpse_mesh_file[64];
    int32_t default_gun;
    uint8_t material;
    vector3 eye_offsets[4];  // standing, crouching, leaning left, leaning right
    int32_t use_kind;
    float use_radius;
    uint32_t flags;
    uint32_t saved_flags;
    uint8_t shape_state;
    int32_t sound_set;
    float movement_radius;
    float blind_pursuit_time;
    float view_cone;
    int32_t eye_prop_point;
    int32_t shell_eject_prop_point;
    float body_temperature;
    int32_t skin_count;
    entity_class_skin skins[ENTITY_CLASS_MAX_SKINS];
    int32_t lod_count;
    float lod_distances[ENTITY_CLASS_MAX_LODS];
    entity_class_value rot_time_constant;
    float berserk_fire_factor;
    vector3 box_min;
    vector3 box_max;
    float anim_scale;
    char skeleton[32];
    float unholster_delay;
    int32_t head_bone;
    int32_t upper_spine_bone;
    int32_t lower_spine_bone;
    int32_t weapon_point_count;
    int32_t weapon_points[ENTITY_CLASS_MAX_WEAPON_POINTS];
    int32_t persona;
    float crouch_drop;
    char red_team_skin[64];
    char blue_team_skin[64];
    int32_t body_prop_points[ENTITY_CLASS_BODY_PROP_POINTS];
    char mugshot[24];
    int32_t attach_sound;
    int32_t detach_sound;
    int32_t effect_count;
    int32_t effects[ENTITY_CLASS_MAX_EFFECTS];
    int32_t effect_point_count;
    int32_t effect_points[ENTITY_CLASS_MAX_EFFECTS];
    int32_t corona_point_count;
    int32_t corona_points[ENTITY_CLASS_MAX_EFFECTS];
    int32_t corona_count;
    int32_t coronas[ENTITY_CLASS_MAX_EFFECTS];
    int32_t explode_effect;
    float explode_radius;
    float explosion_damage;
    vector3 explode_offset;
    int32_t led_prop_point;
    int32_t engine_fwd_sound;
    int32_t engine_back_sound;
    entity_class_value life;
    entity_class_value envirosuit;
    float collision_damage_given;
    char movemode_name[32];
    entity_class_value max_vel;
    entity_class_value slow_factor;
    entity_class_value fast_factor;
    entity_class_value acceleration;
    entity_class_value max_rot_vel;
    entity_class_value rot_acceleration;
    int32_t sphere_count;
    entity_class_sphere spheres[ENTITY_CLASS_MAX_SPHERES];
    int32_t crouch_sphere_count;
    entity_class_sphere crouch_spheres[ENTITY_CLASS_MAX_SPHERES];
    int32_t lean_left_sphere_count;
    entity_class_sphere lean_left_spheres[ENTITY_CLASS_MAX_SPHERES];
    int32_t lean_right_sphere_count;
    entity_class_sphere lean_right_spheres[ENTITY_CLASS_MAX_SPHERES];
    float collision_radius;
    float mass;
    vector3 min_eye_angles;
    vector3 max_eye_angles;
    float min_fly_volume;
    int32_t fly_sound;
    char fly_sound_name[64];
    float fly_sound_range;
    float fly_sound_volume;
    int32_t rotate_sound;
    int32_t move_sound;
    int32_t startle_sound;
    int32_t force_launch_sound;
};

// The multiplayer override set ("#Generic Multiplayer Entity").
struct entity_class_override {
    bool present;
    uint32_t flags;
    float life;
    float envirosuit;
    float max_vel;
    float slow_factor;
    float fast_factor;
    float acceleration;
    float max_rot_vel;
    float rot_acceleration;
    float rot_time_constant;
};

extern entity_class Entity_classes[ENTITY_MAX_CLASSES];
// The body prop point names in table order.
extern const char* const Body_prop_point_names[ENTITY_CLASS_BODY_PROP_POINTS];
// entity.tbl gives no armour: every class allows up to this much, and entities start without any.
constexpr float ENTITY_CLASS_MAX_ARMOUR = 100.0f;
float entity_class_max_armour(int32_t class_index);  // 0 for an unknown class
extern int32_t Entity_class_count;
extern entity_class_override Entity_class_mp;

void entity_classes_load();
// One record; 0, or -1 when no further "$Name:" follows or the table is full.
int32_t entity_class_parse(parse_state* p);
void entity_class_parse_multiplayer(parse_state* p);
int32_t entity_class_lookup(const char* name);
void entity_classes_apply_multiplayer();
void entity_classes_restore();
// Max rot vel / rot acceleration / ln 0.05; 0 unless the acceleration is above 0.
float entity_rot_time_constant(float max_rot_vel, float rot_acceleration);

void entity_class_prop_points_once(entity* e);
void entity_class_shapes_init(entity* e);
void entity_seats_from_tags(entity* e);
