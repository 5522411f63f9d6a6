// The turret rocket launcher: a slow rocket along the eye every 4.5 s that vanishes after 10 s of
// flight.
#include <strings.h>

#include "entities/entity.h"
#include "gameplay/gameplay.h"
#include "player_weapons/mounted_guns/mounted_gun.h"
#include "player_weapons/weapon_core.h"

namespace {

// Supplies the rocket core with this launcher's numbers and the trigger code with its interval,
// which is halved on one level, matched by file name without regard to case. Tags and the muzzle
// counter are shared by the family's guns, and load must reset the tags before the first shot.
int32_t refire(const mounted_gun*) { return strcasecmp(Level_file_name, "L00S2.zql") == 0 ? 2250 : 4500; }

void flash(mounted_gun* g)
{
    entity* owner = mounted_owner(g);
    if (owner == nullptr) return;
    vector3 at;
    mounted_current_muzzle(owner, g->family->tags, 2, g->family->muzzle_counter, &at);
    // Passing true draws the flash exactly at the muzzle, even while the game is paused.
    mounted_sprite_flash(g, &at, true);
}

}  // namespace

bool turret_rocket_fire(gun* base);

mounted_family Turret_rocket_family = {
    "turret rocket", WT_TURRET_ROCKET, 0x104, 16.0f, 0.0f, AT_MEDIUM_ROUNDS, false, 0.9f, "muzzle_%d", 2, false, 1.0f,
    refire, [](mounted_gun* g) { return turret_rocket_fire(g); }, flash, {}, 0, 0, 1.0f, 1.0f};

namespace {
// With four guns in use, alloc returns null until one is freed.
mounted_pool<4> Pool{&Turret_rocket_family};
}

void turret_rocket_load()
{
    Pool.load(&Turret_rocket_family);
    mounted_family_load(&Turret_rocket_family);
}
void turret_rocket_level_start() { mounted_family_level_start(&Turret_rocket_family); }
gun* turret_rocket_alloc(bool) { return Pool.alloc(); }
void turret_rocket_free(gun* g) { Pool.free(g); }

// At speed 30 a 10000 ms fuse allows about 300 units of flight if nothing changes the speed.
bool turret_rocket_fire(gun* base) { return rocket_family_fire(static_cast<mounted_gun*>(base), 6, 30.0f, 10000, true); }
