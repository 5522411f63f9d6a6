// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

// Start-up steps of the one-time initialisation.
#include "player_weapons/camera.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/grenade.h"
#include "player_weapons/projectile.h"


// What the players call of the inventory, weapon selection, controls, first-person guns,
// and autoaim.
#include "player_weapons/player.h"
#include "player_weapons/controls.h"

// What clutter and the object drawing passes ask of players, cameras, guns and cheats.
#include "player_weapons/weapon.h"
bool gun_get_grip_transform(gun*, vector3*, matrix3*) { return false; }
void gun_set_hand_transform(gun*, const vector3*, const matrix3*) {}
void gun_set_second_hand_transform(gun*, const vector3*, const matrix3*) {}
bool gun_class_has_flag(const gun*, uint32_t) { return false; }

// What blasts and breaking brushes ask of the players and projectiles.
#include "player_weapons/player.h"
#include "player_weapons/projectile.h"
#include "player_weapons/fpgun.h"
void fpgun_preload_skeleton_anims(const char*) {}
