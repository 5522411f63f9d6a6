// The turret gun: the automatic gun of turrets and gunbots. A turret-class owner fires hard and
// fast with tracers; any other owner sounds like a gunbot and fires lighter, slower rounds.
#include "entities/entity.h"
#include "gameplay/foley.h"
#include "player_weapons/mounted_guns/mounted_gun.h"
#include "player_weapons/weapon_core.h"

namespace {

// One family serves two kinds of owner, and the owner is examined again at each shot and each
// refire, so damage, rate, sound and tracers follow whoever holds the gun. The shot itself is left
// to the shared bullet core. Muzzle tags are kept in each gun, but the counter that picks between
// them belongs to the family.
float Turret_damage = 100.0f, Other_damage = 5.0f;
int32_t Ammo = AT_MEDIUM_ROUNDS;
shot_info Turret_info = {&Turret_damage, &Ammo, OBJ_HANDLE_NONE};
shot_info Other_info = {&Other_damage, &Ammo, OBJ_HANDLE_NONE};
int32_t Auto_sound = -1, Gunbot_sound = -1;

bool turret_owner(const mounted_gun* g)
{
    const entity* e = mounted_owner(g);
    return e != nullptr && entity_is_turret(e);
}

// Ten shots a second for a turret and five for others; a gun without an owner also gets the slower
// rate.
int32_t refire(const mounted_gun* g) { return turret_owner(g) ? 100 : 200; }

void flash(mounted_gun* g)
{
    entity* owner = mounted_owner(g);
    if (owner == nullptr) return;
    vector3 at;
    // The tags must be the gun's own here, since the shots look theirs up in the same array.
    mounted_current_muzzle(owner, g->muzzle_tags, 2, g->family->muzzle_counter, &at);
    mounted_sprite_flash(g, &at, false);
}

}  // namespace

bool turret_gun_fire(gun* base);

mounted_family Turret_gun_family = {"turret gun", WT_TURRET_GUN, 0x4, 16.0f, 0.0f, AT_MEDIUM_ROUNDS, true, 0.9f,
                                    "muzzle_%d", 2, true, 7.0f, refire,
                                    [](mounted_gun* g) { return turret_gun_fire(g); }, flash, {}, 0, 0, 1.0f, 1.0f};

namespace {
mounted_pool<32> Pool{&Turret_gun_family};
}

void turret_gun_load()
{
    Pool.load(&Turret_gun_family);
    mounted_family_load(&Turret_gun_family);
    Auto_sound = foley_find("Auto Turret Fire");
    Gunbot_sound = foley_find("Gunbot Fire");
}
void turret_gun_level_start() { mounted_family_level_start(&Turret_gun_family); }
gun* turret_gun_alloc(bool) { return Pool.alloc(); }
void turret_gun_free(gun* g) { Pool.free(g); }

bool turret_gun_fire(gun* base)
{
    auto* g = static_cast<mounted_gun*>(base);
    entity* owner = mounted_owner(g);
    if (owner == nullptr) return false;
    // No shots at a target under the surface.
    const entity* target = entity_from_handle(owner->ai_target);
    // Having no target does not stop the shot. Returning false does more than skip a round:
    // gun_process then ends the burst and stops the fire sound.
    if (target != nullptr && (target->entity_flags & EF_EYE_UNDER_LIQUID)) return false;
    const bool turret = entity_is_turret(owner);
    const bool players = obj_is_player(&owner->head) || obj_has_player(&owner->head);
    // Sound and damage are chosen separately: an owner that passes a player test but is no turret
    // gets the turret's sound with the 5-point rounds and no tracers.
    const bullet_shot shot = {turret ? &Turret_info : &Other_info, players || turret ? Auto_sound : Gunbot_sound, turret,
                              g->muzzle_tags, 2};
    // Nothing else is launched with this shot, so the muzzle and eye results are not asked for.
    return bullet_family_fire(g, shot, nullptr, nullptr);
}
