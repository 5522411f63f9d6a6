// The rocket families' shot: one weapon projectile from the next muzzle.
#include "entities/entity.h"
#include "gameplay/foley.h"
#include "player_weapons/mounted_guns/mounted_gun.h"
#include "player_weapons/projectile.h"
#include "player_weapons/weapon_projectile.h"

// Fires one rocket, or returns false before changing anything when the gun has no owner or the
// owner's head is turned too far from its eye. With along_eye the projectile is still created with
// the spread orientation, but its velocity follows the eye.
bool rocket_family_fire(mounted_gun* g, int32_t kind, float speed, int32_t fuse_ms, bool along_eye)
{
    mounted_family* f = g->family;
    entity* owner = mounted_owner(g);
    if (owner == nullptr || !mounted_faces_aim(owner, f->facing)) return false;
    vector3 muzzle;
    mounted_next_muzzle(owner, f->tags, f->muzzle_count, f->muzzle_format, &f->muzzle_counter, &muzzle);
    g->flags_word |= MOUNTED_FLASH;
    matrix3 aim;
    mounted_shot_orientation(f, owner, &aim);
    // A full pool still sounds the launch.
    if (projectile* p = proj_create(PROJ_WEAPON, owner->head.room, owner->head.handle, &muzzle, &aim)) {
        weapon_projectile* w = wproj_from(p);
        // A negative fuse_ms sets no fuse here.
        if (fuse_ms >= 0) timestamp_set(w->fuse, fuse_ms);
        wproj_set_kind(p, kind);
        p->head.physics.velocity = along_eye ? owner->eye_orientation.forward : aim.forward;
        vector_scale_in_place(&p->head.physics.velocity, speed);
        p->proj_play_sound(Mounted_projectile_loop);
        p->proj_start_effects();
    }
    foley_play_on_object(Mounted_grenade_launch, &muzzle, true);
    // A shot without a projectile still counts as fired, so gun_process records its frame and the
    // flash is drawn.
    return true;
}
