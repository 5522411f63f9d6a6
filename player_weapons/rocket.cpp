// Rockets: homing flight, the drop after a time without a lock, the lifetime and the impact.
#include "player_weapons/rocket.h"

#include "effects/carvex_fx.h"
#include "effects/effect.h"
#include "effects/trails.h"
#include "entities/entity.h"
#include "gameplay/gameplay.h"
#include "multiplayer/multi.h"
#include "objects/mover_brush.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "player_weapons/player.h"
#include "world/face.h"
#include "world/room.h"
#include "world/vertex.h"
#include "audio_input/game_sound.h"

// Keeps the rocket records in a pool and takes a rocket from launch to explosion. proj_frame ages
// it, steers it, moves its flight effect and trail along, and explodes it when the lifetime ends.
// proj_on_contact saves the hit and sets detonate, and proj_late_frame then calls rocket_impact,
// which carves, damages and deletes. rocket_load has to run before effects are started, since it
// looks up their rows. rocket_level_start fills the explosion values that both ways of exploding
// read through kind.
rocket_values Rocket_values[2] = {{750.0f, 300.0f, 7.0f}, {900.0f, 300.0f, 8.0f}};

namespace {

proj_pool<rocket_projectile, PROJ_ROCKET_POOL_SIZE> Pool;
int32_t Flight_row = -1, Explosion_row = -1, Big_boom = -1, Smoke_trail = -1;
constexpr float CRATER = 2.0f;
constexpr uint32_t ROOM_GLASS = 0x80000000u;

}  // namespace

rocket_projectile* rocket_from(projectile* p)
{
    return p != nullptr && p->class_kind == PROJ_ROCKET ? static_cast<rocket_projectile*>(p) : nullptr;
}

projectile* rocket_alloc()
{
    rocket_projectile* r = Pool.take();
    // take() overwrites the record with a fresh one, so the 15 s timer must be set after it.
    if (r != nullptr) timestamp_set(r->lifetime, 15000);
    return r;
}
void rocket_free(projectile* proj) { Pool.give_back(proj); }
projectile* rocket_find(const game_object* head) { return Pool.find(head); }
int32_t rocket_live_count() { return Pool.count(); }

void rocket_load()
{
    Pool.used = 0;
    Flight_row = effect_tbl_find("rockets");
    Explosion_row = effect_tbl_find("wasp_hit");
    Big_boom = effect_tbl_find("big_boom");
    Smoke_trail = trail_type_find("rocket_smoke");
}

void rocket_level_start()
{
    // Both rows are written in either branch, so the values of an earlier multiplayer level do not
    // carry over. In multiplayer a kind 0 rocket does 250 whoever fired it; otherwise it does 750
    // from a player and 300 from another shooter.
    if (Multiplayer_active) {
        Rocket_values[0] = {250.0f, 250.0f, 8.0f};
        Rocket_values[1] = {450.0f, 450.0f, 8.0f};
    } else {
        Rocket_values[0] = {750.0f, 300.0f, 7.0f};
        Rocket_values[1] = {900.0f, 300.0f, 8.0f};
    }
}

void rocket_init(obj_create_info* info)
{
    info->mass = 1.0f;
    info->radius = 0.001f;
    info->velocity = info->orientation.forward;
    vector_scale_in_place(&info->velocity, 40.0f);
    info->physics_flags = PF_ACTIVE | PF_COLLIDE | PF_CROWD | PF_CLAMP_PITCH | PF_GRAVITY;
}

void rocket_set_kind(projectile* proj, int32_t kind)
{
    // kind indexes the two rows of Rocket_values without a further check, so other numbers are
    // ignored and the record keeps the kind it had.
    if (rocket_projectile* r = rocket_from(proj); r != nullptr && (kind == 0 || kind == 1)) r->kind = kind;
}

void rocket_set_drop_timer(projectile* proj, int32_t ms)
{
    if (rocket_projectile* r = rocket_from(proj)) timestamp_set(r->drop_timer, ms);
}

float rocket_projectile::proj_get_blast_radius() const { return Rocket_values[kind].radius; }

void rocket_projectile::proj_start_effects()
{
    flight_effect =
        effect_tbl_play(Flight_row, head.room, &head.position, &head.orientation, true, head.handle, -1, head.parent);
    if (Smoke_trail >= 0) trail = trail_start(Smoke_trail, &head.position);
}

void rocket_projectile::proj_frame()
{
    age += Frametime;
    if (timestamp_elapsed(drop_timer)) {
        timestamp_invalidate(drop_timer);
        head.physics.flags |= PF_GRAVITY;
    }
    if (timestamp_elapsed(lifetime)) {
        timestamp_invalidate(lifetime);
        // An earlier contact, such as a pane the rocket broke, leaves contact_flag at 1. Clearing
        // it makes proj_blast_point use the present position and keeps rocket_impact from giving a
        // direct hit to the old contact's object.
        contact_flag = 0;
        const rocket_values& v = Rocket_values[kind];
        rocket_impact(this, proj_shooter_is_player(this) ? v.player_damage : v.other_damage, v.radius, 3);
        // rocket_impact has already deleted the object, so the homing, effect and trail steps must
        // not run for it.
        return;
    }
    if (homing_target != OBJ_HANDLE_NONE) proj_home_on_target(this, nullptr);
    if (game_object* fx = obj_from_handle(flight_effect)) {
        vector3 v = head.physics.velocity;
        // A velocity of zero length gives no direction, so the effect then keeps its last
        // orientation.
        if (vector_normalize_safe_get_length(&v) > 0.0f) matrix_from_forward(&fx->orientation, &v);
    }
    if (trail != -1) {
        trail_set_position(trail, &head.position);
        if (age >= 3.0f) {
            trail_stop(trail);
            trail = -1;
        }
    }
}

int32_t rocket_projectile::proj_on_contact()
{
    const collide_hit& c = head.physics.contact;
    saved_contact = c;
    contact_flag = 1;
    if (c.face != nullptr && c.face->ring != nullptr && c.face->ring->next != nullptr)
        vector_sub(&orientation_hint, &c.face->ring->next->vertex->position, &c.face->ring->vertex->position);
    // An inverse mass of 0 marks something that cannot be moved. Glass in a room with the glass
    // flag, and mover brushes with life left, are shattered here and the function returns without
    // setting detonate, so these hits cause no explosion.
    if (c.inverse_mass == 0.0f) {
        vector3 direction = head.physics.velocity;
        vector_normalize_safe(&direction);
        const float force = Rocket_values[kind].player_damage;
        if (c.face != nullptr && g_face_is_glass(c.face) && c.face->room != nullptr &&
            (c.face->room->flags & ROOM_GLASS)) {
            glass_shatter_face(c.face, &c.hit_point, &direction, force);
            return PHYSICS_CONTACT_USED;
        }
        game_object* hit = obj_from_handle(c.object);
        if (hit != nullptr && hit->type == OBJ_MOVER_BRUSH && hit->life > 0.0f) {
            glass_shatter_mover(reinterpret_cast<mover_brush_object*>(hit), c.face, &c.hit_point, &direction, force);
            return PHYSICS_CONTACT_USED;
        }
    }
    // The explosion waits for proj_late_frame, so the rocket is not deleted while its contact is
    // still being handled.
    detonate = 1;
    return PHYSICS_CONTACT_STOP;
}

void rocket_projectile::proj_late_frame()
{
    if (detonate) {
        const rocket_values& v = Rocket_values[kind];
        rocket_impact(this, proj_shooter_is_player(this) ? v.player_damage : v.other_damage, v.radius, 3);
    }
    if (sound != -1) snd_set_position(sound, &head.position, 0, 1.0f);
}

void rocket_impact(projectile* proj, float damage, float radius, int32_t)
{
    rocket_projectile* r = rocket_from(proj);
    // Both proj_frame and proj_late_frame can lead here; a head already marked deleted is turned
    // away, so one rocket does not explode twice.
    if (r == nullptr || (r->head.flags & OF_DELETED)) return;
    vector3 point, normal;
    proj_blast_point(r, &r->saved_contact, r->contact_flag != 0, &point, &normal);
    if (carvex_fx_start(CRATER * proj_carve_scale(r), r->head.handle, r->head.room, &point, &normal, 0, 0))
        proj_count_crater(r, &point, true);
    if (r->contact_flag) proj_direct_hit(r, r->saved_contact.object, 1000000.0f);
    const bool big = (r->head.flags & OF_IN_LIQUID) || (Multiplayer_active && Local_player_count > 2);
    gameplay_play_explosion_fx(big ? Big_boom : Explosion_row, r->head.room, 0, &point, damage, radius, r->head.parent,
                               nullptr, 0.0f);
    // Deleted last, because the steps above still read the head's handle, room and parent.
    obj_delete(&r->head);
}
