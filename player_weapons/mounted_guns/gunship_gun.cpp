// The gunship gun: four muzzles of large rounds with tracers and a glare flash.
#include "entities/entity.h"
#include "gameplay/foley.h"
#include "player_weapons/mounted_guns/mounted_gun.h"
#include "player_weapons/weapon_core.h"

namespace {

float Damage = 30.0f;
int32_t Ammo = AT_LARGE_ROUNDS;
// Points at Damage and Ammo rather than copying them, so both must outlive it.
shot_info Info = {&Damage, &Ammo, OBJ_HANDLE_NONE};
int32_t Fire_sound = -1;

int32_t refire(const mounted_gun*) { return 100; }

// Reads the family's muzzle counter, the one bullet_family_fire hands to mounted_next_muzzle when
// it picks a muzzle. Without an owner there is no entity to place the flash on, so nothing is
// drawn.
void flash(mounted_gun* g)
{
    entity* owner = mounted_owner(g);
    if (owner == nullptr) return;
    vector3 at;
    mounted_current_muzzle(owner, g->family->tags, 4, g->family->muzzle_counter, &at);
    mounted_glare_flash(g, &at, &owner->eye_orientation);
}

}  // namespace

bool gunship_gun_fire(gun* base);

mounted_family Gunship_gun_family = {"gunship gun", WT_GUNSHIP_GUN, 0x104, 16.0f, 0.0f, AT_LARGE_ROUNDS, true, 0.8f,
                                     "muzzle_%d", 4, false, 1.0f, refire,
                                     [](mounted_gun* g) { return gunship_gun_fire(g); }, flash, {}, 0, 0, 1.0f, 1.0f};

namespace {
mounted_pool<48> Pool{&Gunship_gun_family};
}

void gunship_gun_load()
{
    Pool.load(&Gunship_gun_family);
    mounted_family_load(&Gunship_gun_family);
    Fire_sound = foley_find("CTurret Fire");
}
void gunship_gun_level_start() { mounted_family_level_start(&Gunship_gun_family); }
gun* gunship_gun_alloc(bool) { return Pool.alloc(); }
void gunship_gun_free(gun* g) { Pool.free(g); }

bool gunship_gun_fire(gun* base)
{
    auto* g = static_cast<mounted_gun*>(base);
    // Built anew for each shot, so it picks up the Fire_sound that gunship_gun_load stored. The
    // true turns on tracers: a family counter going 0, 1, 0 gives one on every second shot. For
    // non-player owners bullets alternate too, so at a refire of 100 they leave 200 apart.
    const bullet_shot shot = {&Info, Fire_sound, true, Gunship_gun_family.tags, 4};
    return bullet_family_fire(g, shot, nullptr, nullptr);
}
