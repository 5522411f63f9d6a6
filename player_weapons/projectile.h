// Projectile classes: everything a weapon launches that then flies on its own. The base class
// holds the 19 operations (in their table order) with their defaults, the four class pools
// (allocation bit masks of 16, 16, 20 and 32 records), the ring of live projectiles, creation,
// homing and damage. A record carries its object head; the object core reaches one from the
// other through proj_head and proj_from_head. Main thread only; proj_init runs once, from the
// one-time initialisation.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"
#include "objects/object.h"

struct obj_create_info;

// Class kinds.
enum : int32_t {
    PROJ_ROCKET = 0,
    PROJ_WEAPON = 1,
    PROJ_SATCHEL = 2,
    PROJ_TRACER = 3,
    PROJ_CLASS_COUNT = 4,
};
constexpr int32_t PROJ_ROCKET_POOL_SIZE = 16;
constexpr int32_t PROJ_WEAPON_POOL_SIZE = 16;
constexpr int32_t PROJ_SATCHEL_POOL_SIZE = 20;
constexpr int32_t PROJ_TRACER_POOL_SIZE = 32;

// The launch flags' pitch-clamp bit is the body's world-collision bit: without it nothing
// launched would bounce, stick or explode against the level.
constexpr uint32_t PF_CLAMP_PITCH = PF_COLLIDE_WORLD;

struct projectile {
    projectile() = default;
    virtual ~projectile() = default;

    virtual int32_t proj_get_code() const;
    virtual bool proj_is_ballistic() const;
    virtual float proj_get_blast_radius() const;
    virtual bool proj_spare_flag() const;
    virtual int32_t proj_get_carve_sound() const;
    virtual bool proj_is_swept() const;
    virtual float proj_get_spare_value() const;
    virtual int32_t proj_spare_int() const;
    virtual int32_t proj_spare_index() const;
    virtual bool proj_spare_bool() const;
    virtual void proj_drop_from_host();
    virtual bool proj_spare_query() const;
    virtual int32_t proj_on_contact();
    virtual void proj_frame();
    virtual void proj_late_frame();
    virtual void proj_render();
    virtual void proj_start_effects();
    virtual void proj_play_sound(int32_t sound_row);
    virtual void proj_support_removed();

    // What the collision pairs and the blast filter read: the class's own kind (weapon
    // projectile kind, satchel kind), -1 for the classes without one.
    virtual int32_t proj_state() const { return -1; }

    game_object head{};
    int32_t class_kind = 0;
    int32_t sound = -1;
    object_handle homing_target = OBJ_HANDLE_NONE;
    float homing_time = 0.0f;
    float age = 0.0f;
    int32_t trail = -1;
    projectile* ring_next = nullptr;
    projectile* ring_prev = nullptr;
};

// The ring of live projectiles (null when empty) and the walk along it.
extern projectile* Proj_ring_head;
inline projectile* proj_ring_next(const projectile* p) { return p->ring_next != Proj_ring_head ? p->ring_next : nullptr; }
int32_t proj_ring_count();

void proj_init();

// A record of the class kind (0-3) from its pool, linked into the ring; null when full.
projectile* proj_alloc(int32_t kind);
// Stops its sound, unlinks the record from the ring and gives it back to its pool.
void proj_free(projectile* proj);
// The destroy hook of OBJ_WEAPON: the trail stops.
void proj_destroy(projectile* proj);
game_object* proj_head(projectile* proj);
// The record whose head this is, found through its class pool; null for any other object.
projectile* proj_from_head(game_object* head);
projectile* proj_from_handle(object_handle handle);
// A carve or a shattered mover brush took away what lay near the projectile.
void proj_support_removed(projectile* proj);

// Launch: null for a bad class kind, no room, a tracer with more than two local players, a full
// pool or a full handle table. The caller then sets the kind, sound, effects and homing target.
projectile* proj_create(int32_t kind, g_room* room, object_handle owner, const vector3* position,
                        const matrix3* orientation);
void proj_set_homing_target(projectile* proj, object_handle target);
// One steering step toward the homing target; the distance to it when asked. A homing time of 0
// or less steers nothing.
void proj_home_on_target(projectile* proj, float* distance);

// What the collision pairs and the object frame ask of a projectile: its class kind (1 weapon
// projectile, 2 satchel), whether it is swept, the weapon projectile's sphere-contact switch and
// state, its direction, and the class's frame, late frame and contact operations.
int32_t proj_kind(const projectile* proj);
bool proj_is_swept(const projectile* proj);
bool proj_sphere_contact(const projectile* proj);
int32_t proj_state(const projectile* proj);
void proj_direction(const projectile* proj, vector3* out);
void proj_frame(projectile* proj);
void proj_late_frame(projectile* proj);
int32_t proj_contact(projectile* proj);

// The class's render operation.
void proj_render(projectile* proj);
struct collide_hit;
// Only a satchel charge takes damage: at 0 life it detonates.
void proj_take_damage(projectile* proj, float damage, int32_t source, int32_t type, const collide_hit* hit);

// The shooter of a projectile (its parent) as an entity; null when it is gone or not one.
struct entity;
entity* proj_shooter(const projectile* proj);
// A player's shot: its shooter is a player's entity.
bool proj_shooter_is_player(const projectile* proj);
// The shooter's scale on crater radii: entity classes carry none, so 1.0.
float proj_carve_scale(const projectile* proj);
// An explosion of the projectile carved the level: the explosion triggers hear it and a player's
// (or, for satchels and rockets, a bot's) statistics count a hole.
void proj_count_crater(projectile* proj, const vector3* point, bool bots_count);
// The explosion's point and normal: the saved contact when one is used, else the position and the
// reverse forward row.
void proj_blast_point(const projectile* proj, const collide_hit* contact, bool use_contact, vector3* point,
                      vector3* normal);
// A direct hit on a humanoid that is not a player's and not marked to keep its body: marked to
// burst into gibs and given the damage from the shooter. True when it was.
bool proj_direct_hit(projectile* proj, object_handle hit, float damage);

// Each class keeps its records in one array with a bit mask of those in use: the lowest clear
// bit is taken, and a head is mapped back to its record by its place in the array.
template <typename T, int N>
struct proj_pool {
    static_assert(N <= 32, "one 32-bit mask");
    T records[N];
    uint32_t used = 0;

    T* take()
    {
        for (int i = 0; i < N; ++i)
            if (!(used & (1u << i))) {
                used |= 1u << i;
                records[i] = T();
                return &records[i];
            }
        return nullptr;
    }
    void give_back(const projectile* p)
    {
        for (int i = 0; i < N; ++i)
            if (&records[i] == p) used &= ~(1u << i);
    }
    T* find(const game_object* h)
    {
        const auto at = reinterpret_cast<uintptr_t>(h), first = reinterpret_cast<uintptr_t>(&records[0].head);
        if (at < first) return nullptr;
        const uintptr_t i = (at - first) / sizeof(T);
        if (i >= static_cast<uintptr_t>(N) || &records[i].head != h || !(used & (1u << i))) return nullptr;
        return &records[i];
    }
    int count() const { return __builtin_popcount(used); }
};

// The class pools' routines (their own files).
projectile* rocket_alloc();
void rocket_free(projectile* proj);
projectile* rocket_find(const game_object* head);
projectile* wproj_alloc();
void wproj_free(projectile* proj);
projectile* wproj_find(const game_object* head);
projectile* satchel_alloc();
void satchel_free(projectile* proj);
projectile* satchel_find(const game_object* head);
projectile* tracer_alloc();
void tracer_free(projectile* proj);
projectile* tracer_find(const game_object* head);

// The launch set-ups and kinds of the classes (their own files).
void wproj_load();
void wproj_level_start();
void wproj_init(obj_create_info* info, object_handle owner);
void wproj_set_kind(projectile* proj, int32_t kind);
void wproj_explode(projectile* proj, float damage, float radius, int32_t damage_kind);
void wproj_area_burst(projectile* proj);
void satchel_load();
void satchel_init(obj_create_info* info);
void satchel_set_kind(projectile* proj, int32_t kind);
void satchel_explode(projectile* proj, float damage, float radius, int32_t damage_kind);
void satchel_detonate(projectile* proj);
void tracer_load();
void tracer_init(obj_create_info* info);
void tracer_set_kind(projectile* proj, int32_t size);
void rocket_load();
void rocket_level_start();
void rocket_init(obj_create_info* info);
void rocket_impact(projectile* proj, float damage, float radius, int32_t damage_kind);
