// The gunship rocket pods: a rocket along the spread every four seconds or so.
#include "core/random.h"
#include "player_weapons/mounted_guns/mounted_gun.h"
#include "player_weapons/weapon_core.h"

namespace {

// The timestamp is only a way to draw a random number: it is set 3700 to 4300 ahead and the time
// left is read back at once, so a draw of 3900 returns about 3900. Each call draws again.
int32_t refire(const mounted_gun*)
{
    timestamp t;
    timestamp_set_random(t, 3700, 4300);
    return timestamp_time_left(t);
}

}  // namespace

bool gunship_rocket_fire(gun* base);

// The nullptr after the fire lambda sits where the gunship gun passes its flash function.
mounted_family Gunship_rocket_family = {
    "gunship rocket", WT_GUNSHIP_ROCKET, 0x0, 20.0f, 3.0f, AT_MEDIUM_ROUNDS, false, 0.8f, "secondary_%d", 2, false,
    4.0f, refire, [](mounted_gun* g) { return gunship_rocket_fire(g); }, nullptr, {}, 0, 0, 1.0f, 1.0f};

namespace {
mounted_pool<16> Pool{&Gunship_rocket_family};
}

void gunship_rocket_load()
{
    Pool.load(&Gunship_rocket_family);
    mounted_family_load(&Gunship_rocket_family);
}
void gunship_rocket_level_start() { mounted_family_level_start(&Gunship_rocket_family); }
gun* gunship_rocket_alloc(bool) { return Pool.alloc(); }
void gunship_rocket_free(gun* g) { Pool.free(g); }

// The cast is unchecked, so base must be a mounted_gun.
bool gunship_rocket_fire(gun* base) { return rocket_family_fire(static_cast<mounted_gun*>(base), 10, 50.0f, -1, false); }
