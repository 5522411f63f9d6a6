// The mounted guns: five weapon families built into entities (turret gun, gunship gun, gunship
// supergun, gunship rocket, turret rocket). They aim where the owner's eye looks, fire from tags
// of the owner's model while its head faces the aim, and never run out. One bullet-family core
// and one rocket-family core carry them; each family's file holds only its differences.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/timer.h"
#include "player_weapons/gun.h"
#include "player_weapons/hitscan.h"

struct entity;
struct mounted_gun;

// What sets one family apart, and the state all its guns share.
struct mounted_family {
    const char* name;
    int32_t weapon_type;
    uint32_t class_mask;
    float preferred_range;
    float splash_radius;
    int32_t ammo_type;
    bool bullets;
    float facing;                  // head forward · eye forward needed to fire
    const char* muzzle_format;     // "muzzle_%d" or "secondary_%d", numbered from 1
    int32_t muzzle_count;
    bool tags_per_gun;             // the turret gun keeps its muzzle tags in each gun
    float other_spread_degrees;    // times the AI spread scale
    int32_t (*refire_ms)(const mounted_gun* g);
    bool (*fire)(mounted_gun* g);
    void (*render_flash)(mounted_gun* g);
    // Shared state: the muzzle tags found on the first owner that fired, which muzzle is next,
    // the tracer toggle, and the two spread cones (cosines) of the level.
    int32_t tags[4];
    int32_t muzzle_counter;
    int32_t tracer_counter;
    float player_cone, other_cone;
};

// Flags word bits.
enum : uint32_t {
    MOUNTED_IN_USE = 0x1,
    MOUNTED_FLASH = 0x2,
    MOUNTED_STOP_AFTER_SHOT = 0x4,
};
constexpr float MOUNTED_MIN_BURST_MS = 3000.0f;

struct mounted_gun : gun {
    mounted_family* family = nullptr;
    uint32_t flags_word = 0;
    float fire_time = 0.0f;  // ms in the firing state since the press (bullet families)
    timestamp stop_timer;
    int32_t fire_sound = -1;
    int32_t muzzle_tags[2] = {-1, -1};
    timestamp rocket_timer;  // the supergun's next rocket

    bool gun_class_has_flag(int32_t bit) const override;
    float gun_get_preferred_range() const override;
    float gun_get_min_range() const override { return 4.0f; }
    float gun_get_max_range() const override { return 1000.0f; }
    bool gun_get_muzzle_transform(vector3* position, matrix3* orientation) override;
    bool gun_get_grip_transform(vector3* position, matrix3* orientation) override;
    float gun_get_splash_radius() const override;
    const char* gun_get_name() const override;
    int32_t gun_get_item_type() const override { return -1; }
    int32_t gun_get_max_reserve() const override;
    int32_t gun_get_ammo_type() const override;
    int32_t gun_get_total_ammo() const override { return 1000; }
    int32_t gun_get_reserve() const override;
    float gun_get_clip_fraction() const override { return 1.0f; }
    int32_t gun_get_clip_size() const override { return 1; }
    void gun_stop_sounds() override;
    bool gun_fire_released(int32_t trigger) override;
    bool gun_fire_pressed(int32_t trigger) override;
    void gun_process() override;
    void gun_render_muzzle_flash() override;
    int32_t gun_fire_once(int32_t mode, int32_t flag) override;
};

// A family's fixed pool: records made once with their family, taken by the in-use bit.
template <int N>
struct mounted_pool {
    mounted_gun records[N];
    // Each record knows its family from the start, so a gun handed out before the family's
    // tables load still answers for itself.
    explicit mounted_pool(mounted_family* f)
    {
        for (mounted_gun& g : records) g.family = f;
    }
    void load(mounted_family* f)
    {
        for (mounted_gun& g : records) {
            g.flags_word = 0;
            g.family = f;
        }
    }
    gun* alloc()
    {
        for (mounted_gun& g : records)
            if (!(g.flags_word & MOUNTED_IN_USE)) {
                gun_reset_record(&g);
                g.flags_word = MOUNTED_IN_USE;
                g.display_flags = 0;
                g.instance_flags = 8;
                g.state = GUN_IDLE;
                g.fire_time = 0.0f;
                g.fire_sound = -1;
                g.muzzle_tags[0] = g.muzzle_tags[1] = -1;
                timestamp_invalidate(g.stop_timer);
                timestamp_invalidate(g.refire_timer);
                timestamp_invalidate(g.rocket_timer);
                return &g;
            }
        return nullptr;
    }
    void free(gun* g)
    {
        for (mounted_gun& r : records)
            if (&r == g) {
                if (r.family->bullets) r.gun_stop_sounds();
                r.flags_word &= ~MOUNTED_IN_USE;
            }
    }
    int used() const
    {
        int n = 0;
        for (const mounted_gun& g : records) n += (g.flags_word & MOUNTED_IN_USE) != 0;
        return n;
    }
};

// The shared steps of the families' load and level start.
void mounted_family_load(mounted_family* f);
void mounted_family_level_start(mounted_family* f);

// The steps of a shot the cores share.
entity* mounted_owner(const mounted_gun* g);
bool mounted_faces_aim(entity* owner, float threshold);
// The next muzzle's world position (tags looked up on the owner when still -1).
void mounted_next_muzzle(entity* owner, int32_t* tags, int32_t count, const char* format, int32_t* counter,
                         vector3* out);
// The current muzzle's world position, for the flash.
void mounted_current_muzzle(entity* owner, const int32_t* tags, int32_t count, int32_t counter, vector3* out);
// The shot's orientation: the eye's forward within the owner's cone.
void mounted_shot_orientation(const mounted_family* f, entity* owner, matrix3* out);

// One bullet-family shot: the fire sound, flash, bullets every shot (a player's entity) or every
// other shot, and a large tracer with every other shot when `tracers`.
struct bullet_shot {
    shot_info* info;
    int32_t sound_row;
    bool tracers;
    int32_t* tags;  // the family's, or the gun's own
    int32_t tag_count;
};
bool bullet_family_fire(mounted_gun* g, const bullet_shot& shot, vector3* muzzle_out, matrix3* eye_out);
// One rocket-family shot: a weapon projectile of the kind at the muzzle; the turret rocket's
// fuse is set before its kind and it flies along the eye rather than the spread.
bool rocket_family_fire(mounted_gun* g, int32_t kind, float speed, int32_t fuse_ms, bool along_eye);

// Sounds the cores play, found at load.
extern int32_t Mounted_projectile_loop, Mounted_grenade_launch;

// The muzzle flashes: the sprite "Flame01_02.tga" (toward the camera while a draw callback
// runs, and not while paused, unless `always`), and the glare "Gunship Muzzle Flash".
void mounted_sprite_flash(mounted_gun* g, const vector3* at, bool always);
void mounted_glare_flash(mounted_gun* g, const vector3* at, const matrix3* orientation);

// The families and their fire routines (each in its own file).
extern mounted_family Turret_gun_family, Gunship_gun_family, Gunship_supergun_family, Gunship_rocket_family,
    Turret_rocket_family;
bool turret_gun_fire(gun* g);
bool gunship_gun_fire(gun* g);
bool gunship_supergun_fire(gun* g);
bool gunship_rocket_fire(gun* g);
bool turret_rocket_fire(gun* g);
