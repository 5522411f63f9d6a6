// The projectile base: operation defaults, the ring of live projectiles, the dispatch to the
// four class pools, launch, homing and damage, and the explosion helpers the classes share.
#include "player_weapons/projectile.h"

#include "player_weapons/weapon.h"

#include <cmath>

#include "audio_input/game_sound.h"
#include "effects/trails.h"
#include "entities/ai_seams.h"
#include "entities/entity.h"
#include "gameplay/foley.h"
#include "gameplay/trigger.h"
#include "multiplayer/multi.h"
#include "objects/damage.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "player_weapons/player.h"
#include "player_weapons/statistics.h"

// Projectiles of four classes share their creation, bookkeeping, homing and hit handling here.
// proj_create runs the class's set-up, creates the world object and then finds the projectile that
// contains it. proj_alloc takes one from the pool of its class and links it into a circular ring;
// proj_free undoes both. The member functions are defaults for classes that supply nothing of
// their own, and the free functions of the same names mostly add a null check in front of them.
projectile* Proj_ring_head = nullptr;

int32_t projectile::proj_get_code() const { return -1; }
bool projectile::proj_is_ballistic() const { return false; }
float projectile::proj_get_blast_radius() const { return 0.0f; }
bool projectile::proj_spare_flag() const { return false; }
int32_t projectile::proj_get_carve_sound() const { return -1; }
bool projectile::proj_is_swept() const { return false; }
float projectile::proj_get_spare_value() const { return 1000.0f; }
int32_t projectile::proj_spare_int() const { return 0; }
int32_t projectile::proj_spare_index() const { return -1; }
bool projectile::proj_spare_bool() const { return true; }
void projectile::proj_drop_from_host()
{
    head.host = OBJ_HANDLE_NONE;
    vector_zero(&head.physics.velocity);
    // With host and velocity cleared, the body must be woken for physics to move it again from
    // where it hung.
    physics_wake(&head);
}
bool projectile::proj_spare_query() const { return false; }
int32_t projectile::proj_on_contact() { return PHYSICS_CONTACT_STOP; }
void projectile::proj_frame() {}
void projectile::proj_late_frame() {}
void projectile::proj_render() {}
void projectile::proj_start_effects() {}
// The handle is kept so that proj_free can stop the sound together with the projectile.
void projectile::proj_play_sound(int32_t sound_row) { sound = foley_play_on_object(sound_row, &head); }
void projectile::proj_support_removed() {}

namespace {

void ring_link(projectile* p)
{
    if (Proj_ring_head == nullptr) {
        // A lone member points to itself both ways; null links mean that a projectile is not in
        // the ring.
        p->ring_next = p->ring_prev = p;
        Proj_ring_head = p;
        return;
    }
    // Inserting before the head appends at the tail. With A and B linked, C goes between B and A,
    // and the head stays A. The old tail must be read before the head's ring_prev changes.
    projectile* last = Proj_ring_head->ring_prev;
    p->ring_next = Proj_ring_head;
    p->ring_prev = last;
    last->ring_next = p;
    Proj_ring_head->ring_prev = p;
}

void ring_unlink(projectile* p)
{
    // Makes a second unlink harmless, since the first one leaves the links null.
    if (p->ring_next == nullptr) return;
    if (p->ring_next == p) {
        Proj_ring_head = nullptr;
    } else {
        p->ring_prev->ring_next = p->ring_next;
        p->ring_next->ring_prev = p->ring_prev;
        if (Proj_ring_head == p) Proj_ring_head = p->ring_next;
    }
    // The links are gone after this, so a loop that frees projectiles must fetch the next one
    // beforehand.
    p->ring_next = p->ring_prev = nullptr;
}

}  // namespace

int32_t proj_ring_count()
{
    int32_t n = 0;
    // Relies on proj_ring_next returning null after the last member, as the raw links run in a
    // circle.
    for (projectile* p = Proj_ring_head; p != nullptr; p = proj_ring_next(p)) ++n;
    return n;
}

void proj_init()
{
    // Only the head is reset; links inside projectiles are not touched, and the class pools are
    // loaded straight after.
    Proj_ring_head = nullptr;
    rocket_load();
    wproj_load();
    satchel_load();
    tracer_load();
}

// Returns null for an unknown kind or when the class has none to give; in both cases the ring is
// unchanged.
projectile* proj_alloc(int32_t kind)
{
    projectile* p = nullptr;
    switch (kind) {
    case PROJ_ROCKET: p = rocket_alloc(); break;
    case PROJ_WEAPON: p = wproj_alloc(); break;
    case PROJ_SATCHEL: p = satchel_alloc(); break;
    case PROJ_TRACER: p = tracer_alloc(); break;
    default: return nullptr;
    }
    if (p == nullptr) return nullptr;
    // proj_free picks the pool by this value, so it must match the pool the projectile came from.
    p->class_kind = kind;
    p->age = 0.0f;
    p->trail = -1;
    ring_link(p);
    return p;
}

void proj_free(projectile* proj)
{
    if (proj == nullptr) return;
    if (proj->sound != -1) {
        snd_stop(proj->sound);
        proj->sound = -1;
    }
    // Unlinking comes before the return to the pool, or the neighbours would still point at a slot
    // that can be handed out again.
    ring_unlink(proj);
    switch (proj->class_kind) {
    case PROJ_ROCKET: rocket_free(proj); break;
    case PROJ_WEAPON: wproj_free(proj); break;
    case PROJ_SATCHEL: satchel_free(proj); break;
    case PROJ_TRACER: tracer_free(proj); break;
    default: break;
    }
}

// Stops the trail but frees nothing; -1 afterwards makes a repeated call do nothing.
void proj_destroy(projectile* proj)
{
    if (proj == nullptr || proj->trail == -1) return;
    trail_stop(proj->trail);
    proj->trail = -1;
}

game_object* proj_head(projectile* proj) { return proj != nullptr ? &proj->head : nullptr; }

projectile* proj_from_head(game_object* head)
{
    if (head == nullptr) return nullptr;
    // The head does not tell its class here, so the pools are asked in turn; the rocket pool's
    // answer is final, null included.
    if (projectile* p = wproj_find(head)) return p;
    if (projectile* p = satchel_find(head)) return p;
    if (projectile* p = tracer_find(head)) return p;
    return rocket_find(head);
}

float proj_blast_radius(const game_object* head)
{
    // Goes through the handle, so an object that no longer resolves gives a radius of 0.
    const projectile* p = head != nullptr && head->type == OBJ_WEAPON ? proj_from_handle(head->handle) : nullptr;
    return p != nullptr ? p->proj_get_blast_radius() : 0.0f;
}

projectile* proj_from_handle(object_handle handle)
{
    game_object* obj = obj_from_handle(handle);
    return obj != nullptr && obj->type == OBJ_WEAPON ? proj_from_head(obj) : nullptr;
}

void proj_support_removed(projectile* proj)
{
    if (proj != nullptr) proj->proj_support_removed();
}

projectile* proj_create(int32_t kind, g_room* room, object_handle owner, const vector3* position,
                        const matrix3* orientation)
{
    // 1. Refusals.
    if (kind < 0 || kind >= PROJ_CLASS_COUNT || room == nullptr) return nullptr;
    // Tracers are left out in multiplayer with three or more local players, and such a refused
    // shot is not counted.
    if (kind == PROJ_TRACER && Multiplayer_active && Local_player_count > 2) return nullptr;
    // 2. The shot counts for the shooter's bot or player.
    entity* shooter = entity_from_handle(owner);
    if (shooter != nullptr) {
        if (shooter->bot != nullptr) {
            // Counted before the object exists, so a shot whose obj_create fails still counts. A
            // shooter with a bot is not looked up as a player.
            if (weapon_stats* s = bot_stats(shooter)) stats_count_shot(s);
        } else if (player* p = obj_get_player(&shooter->head)) {
            stats_count_shot(&p->level_stats);
        }
    }
    // 3-4. The class's launch set-up, then the object.
    obj_create_info info;
    obj_create_info_init(&info);
    info.position = *position;
    info.orientation = *orientation;
    switch (kind) {
    case PROJ_ROCKET: rocket_init(&info); break;
    case PROJ_WEAPON: wproj_init(&info, owner); break;
    case PROJ_SATCHEL: satchel_init(&info); break;
    default: tracer_init(&info); break;
    }
    game_object* obj = obj_create(OBJ_WEAPON, kind, owner, &info, 0, room);
    if (obj == nullptr) return nullptr;
    // 5.
    projectile* p = proj_from_head(obj);
    p->sound = -1;
    // A homing time of 0 keeps proj_home_on_target from steering the other kinds, even with a
    // target set.
    p->homing_time = kind == PROJ_ROCKET ? 5.0f : 0.0f;
    if (kind == PROJ_ROCKET || kind == PROJ_TRACER) obj->flags |= OF_TRANSLUCENT;
    if (shooter != nullptr && (shooter->entity_flags & EF_EYE_UNDER_LIQUID)) obj->flags |= OF_IN_LIQUID;
    return p;
}

void proj_set_homing_target(projectile* proj, object_handle target)
{
    if (proj != nullptr) proj->homing_target = target;
}

// Turns the velocity towards the target while keeping its speed. distance is written whenever the
// target exists, even without steering, and stays untouched when the target is gone. A longer
// homing_time turns more slowly.
void proj_home_on_target(projectile* proj, float* distance)
{
    game_object* target = obj_from_handle(proj->homing_target);
    if (target == nullptr) return;
    vector3 d;
    vector_sub(&d, &target->position, &proj->head.position);
    const float length = vector_normalize_safe_get_length(&d);
    if (distance != nullptr) *distance = length;
    if (!(proj->homing_time > 0.0f)) return;
    vector3& v = proj->head.physics.velocity;
    const float s = vector_length(&v);
    // At speed 20, a homing time of 5 and a frame of 1/30 s, k is about 4. Velocity (20, 0, 0)
    // with the target along z becomes (20, 0, 4), then about (19.6, 0, 3.9) once scaled back to
    // 20.
    const float k = s * (Frametime * 30.0003f / proj->homing_time);
    vector3 turned = {v.x + d.x * k, v.y + d.y * k, v.z + d.z * k};
    const float t = vector_normalize_safe_get_length(&turned);
    // If the pull exactly cancels the velocity there is no direction left, and the old velocity
    // stays.
    if (!(t > 0.0f)) return;
    vector_scale_in_place(&turned, s);
    v = turned;
}

int32_t proj_kind(const projectile* proj) { return proj != nullptr ? proj->class_kind : -1; }
bool proj_is_swept(const projectile* proj) { return proj != nullptr && proj->proj_is_swept(); }
int32_t proj_state(const projectile* proj) { return proj != nullptr ? proj->proj_state() : -1; }

void proj_direction(const projectile* proj, vector3* out)
{
    *out = proj->head.physics.velocity;
    // A projectile at rest has no flight direction, so its facing is used.
    if (vector_normalize_safe_get_length(out) <= 0.0f) *out = proj->head.orientation.forward;
}

void proj_frame(projectile* proj)
{
    if (proj != nullptr) proj->proj_frame();
}
void proj_late_frame(projectile* proj)
{
    if (proj != nullptr) proj->proj_late_frame();
}
int32_t proj_contact(projectile* proj) { return proj != nullptr ? proj->proj_on_contact() : PHYSICS_CONTACT_STOP; }
void proj_render(projectile* proj)
{
    if (proj != nullptr) proj->proj_render();
}

void proj_take_damage(projectile* proj, float damage, int32_t, int32_t, const collide_hit*)
{
    // Only satchels can be shot. With a life of 10, hits of 4 leave 6, 2 and then -2, which
    // detonates it.
    if (proj == nullptr || proj->class_kind != PROJ_SATCHEL) return;
    proj->head.life -= damage;
    if (proj->head.life <= 0.0f) satchel_detonate(proj);
}

// Null once the owner's handle no longer leads to an entity, so callers must check.
entity* proj_shooter(const projectile* proj) { return entity_from_handle(proj->head.parent); }

bool proj_shooter_is_player(const projectile* proj)
{
    entity* e = proj_shooter(proj);
    return e != nullptr && (obj_is_player(&e->head) || obj_has_player(&e->head));
}

float proj_carve_scale(const projectile*) { return 1.0f; }

void proj_count_crater(projectile* proj, const vector3* point, bool bots_count)
{
    // Triggers hear of the explosion first, whoever fired and even if the shooter is gone.
    trigger_notify_explosion(point);
    entity* shooter = proj_shooter(proj);
    if (shooter == nullptr) return;
    if (shooter->bot != nullptr) {
        if (!bots_count) return;
        // A bot's carving explosions count with its destroyed brushes.
        if (weapon_stats* s = bot_stats(shooter)) stats_count_brush(s);
    } else if (player* p = obj_get_player(&shooter->head)) {
        stats_count_hole(&p->level_stats);
    }
}

// Gives the centre of the blast and the direction it faces. contact is read only with use_contact
// set and must not be null then.
void proj_blast_point(const projectile* proj, const collide_hit* contact, bool use_contact, vector3* point,
                      vector3* normal)
{
    if (use_contact) {
        *point = contact->hit_point;
        *normal = contact->normal;
        return;
    }
    *point = proj->head.position;
    // Without a surface the normal points back against the facing: forward (0, 0, 1) gives (0, 0,
    // -1).
    vector_negated_copy(&proj->head.orientation.forward, normal);
}

// True means the damage was dealt here. Players, non-humanoids, entities with EF2_NO_PAIN and
// damage of zero or less give false and change nothing.
bool proj_direct_hit(projectile* proj, object_handle hit, float damage)
{
    entity* e = entity_from_handle(hit);
    if (e == nullptr || entity_is_player(e) || obj_has_player(&e->head)) return false;
    if (!entity_is_humanoid(e) || (e->entity_flags2 & EF2_NO_PAIN) || !(damage > 0.0f)) return false;
    // Set before the damage is applied, so the flag is already there while the hit is handled. The
    // damage is credited to the projectile's parent.
    e->entity_flags4 |= EF4_SP_GIB;
    obj_apply_damage(e->head.handle, damage, proj->head.parent, 3, nullptr, -1);
    return true;
}
