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

// What blasts and breaking brushes ask of the players and projectiles.
#include "player_weapons/player.h"
#include "player_weapons/projectile.h"
#include "player_weapons/fpgun.h"
