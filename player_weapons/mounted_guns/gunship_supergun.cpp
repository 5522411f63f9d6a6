// The gunship supergun: the gunship gun's bullets at twice the rate, and a rocket from one of two
// pods at random intervals.
#include "core/random.h"
#include "entities/entity.h"
#include "gameplay/foley.h"
#include "player_weapons/mounted_guns/mounted_gun.h"
#include "player_weapons/projectile.h"
#include "player_weapons/weapon_core.h"
#include "player_weapons/weapon_projectile.h"

namespace {

// Each shot goes first to the shared bullet core, and only a shot that succeeds may also release a
// rocket, once the gun's own rocket_timer has run out. Muzzle tags, pod tags and both counters are
// shared by the guns of the family, while the timer belongs to each gun. Load must run before the
// first shot.
float Damage = 20.0f;
int32_t Ammo = AT_LARGE_ROUNDS;
shot_info Info = {&Damage, &Ammo, OBJ_HANDLE_NONE};
int32_t Fire_sound = -1;
int32_t Rocket_tags[2] = {-1, -1};
int32_t Rocket_counter = 0;

int32_t refire(const mounted_gun*) { return 50; }

void flash(mounted_gun* g)
{
    entity* owner = mounted_owner(g);
    if (owner == nullptr) return;
    vector3 at;
    mounted_current_muzzle(owner, g->family->tags, 4, g->family->muzzle_counter, &at);
    mounted_glare_flash(g, &at, &owner->eye_orientation);
}

}  // namespace

bool gunship_supergun_fire(gun* base);

// The lambda adapts the gun* routine to the table's mounted_gun* signature. The empty braces leave
// the tags at 0, which counts as found until load sets them to -1.
mounted_family Gunship_supergun_family = {
    "gunship supergun", WT_GUNSHIP_SUPERGUN, 0x104, 16.0f, 0.0f, AT_LARGE_ROUNDS, true, 0.8f, "muzzle_%d", 4, false,
    1.0f, refire, [](mounted_gun* g) { return gunship_supergun_fire(g); }, flash, {}, 0, 0, 1.0f, 1.0f};

namespace {
mounted_pool<16> Pool{&Gunship_supergun_family};
}

void gunship_supergun_load()
{
    Pool.load(&Gunship_supergun_family);
    mounted_family_load(&Gunship_supergun_family);
    Fire_sound = foley_find("CTurret Fire");
    Rocket_tags[0] = Rocket_tags[1] = -1;
    Rocket_counter = 0;
}
void gunship_supergun_level_start() { mounted_family_level_start(&Gunship_supergun_family); }
gun* gunship_supergun_alloc(bool)
{
    auto* g = static_cast<mounted_gun*>(Pool.alloc());
    // Pool.alloc has just invalidated this timer, and an invalid one releases no rocket, so it is
    // armed here.
    if (g != nullptr) timestamp_set_random(g->rocket_timer, 2000, 3300);
    return g;
}
void gunship_supergun_free(gun* g) { Pool.free(g); }

bool gunship_supergun_fire(gun* base)
{
    auto* g = static_cast<mounted_gun*>(base);
    vector3 muzzle;
    matrix3 eye;
    const bullet_shot shot = {&Info, Fire_sound, true, Gunship_supergun_family.tags, 4};
    // A refused shot returns before the timer is read, so a due rocket waits for the next shot
    // that succeeds.
    if (!bullet_family_fire(g, shot, &muzzle, &eye)) return false;
    // 8.3 A rocket when its time has come; a full pool still waits for the next.
    if (timestamp_valid(g->rocket_timer) && timestamp_elapsed(g->rocket_timer)) {
        entity* owner = mounted_owner(g);
        vector3 pod;
        // The counter moves before use: from 0 it goes to 1, so the first rocket after load leaves
        // from secondary_2.
        mounted_next_muzzle(owner, Rocket_tags, 2, "secondary_%d", &Rocket_counter, &pod);
        if (projectile* p = proj_create(PROJ_WEAPON, owner->head.room, owner->head.handle, &pod, &eye)) {
            wproj_set_kind(p, 10);
            p->head.physics.velocity = eye.forward;
            vector_scale_in_place(&p->head.physics.velocity, 50.0f);
            p->proj_play_sound(Mounted_projectile_loop);
            p->proj_start_effects();
        }
        foley_play_on_object(Mounted_grenade_launch, &muzzle, true);
        // At 50 ms a bullet, 2000 to 3300 ms is about 40 to 66 shots between rockets.
        timestamp_set_random(g->rocket_timer, 2000, 3300);
    }
    return true;
}
