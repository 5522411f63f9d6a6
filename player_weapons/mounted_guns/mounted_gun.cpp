// The operations all five mounted families share: their table slots, the trigger, the per-frame
// state machine and the shot's aim, muzzle and flash.
#include "entities/entity_eye.h"
#include "player_weapons/mounted_guns/mounted_gun.h"

#include <cmath>
#include <cstdio>

#include "audio_input/game_sound.h"
#include "effects/effect.h"
#include "effects/glare.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/skill.h"
#include "gameplay/foley.h"
#include "gameplay/gameplay.h"
#include "gameplay/level.h"
#include "graphics/bitmap.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "models/character.h"
#include "player_weapons/weapon_core.h"
#include "world/portal.h"

// A trigger press only puts a gun in its firing state; gun_process then times the burst and calls
// the family's fire routine when refire_timer is due. The helpers further down serve that shot:
// they find the owner, compare head and eye, step to the next muzzle and spread the aim. The flash
// is drawn later, at the muzzle the counter still names. Counters and cones sit in the family, so
// its guns share them, and both the load and the level start must run before the first shot.
int32_t Mounted_projectile_loop = -1, Mounted_grenade_launch = -1;

namespace {

constexpr float DEGREE = 0.017453292f;
constexpr uint32_t NEVER_MISSES = 0x4000000u;
int32_t Flame_bitmap = -1;
int32_t Gunship_glare = -1;

// Ends firing at once, whatever is left of the minimum burst; callers clear a running stop_timer
// themselves.
void leave_firing(mounted_gun* g)
{
    g->state = GUN_IDLE;
    if (g->family->bullets) g->gun_stop_sounds();
}

}  // namespace

void mounted_family_load(mounted_family* f)
{
    // -1 makes mounted_next_muzzle look the tag up on the next owner that fires.
    for (int32_t& t : f->tags) t = -1;
    f->muzzle_counter = 0;
    f->tracer_counter = 0;
    Mounted_projectile_loop = foley_find("Projectile Loop");
    Mounted_grenade_launch = foley_find("Grenade Launch");
    Flame_bitmap = bm_load("Flame01_02.tga");
    Gunship_glare = glare_type_find("Gunship Muzzle Flash");
}

void mounted_family_level_start(mounted_family* f)
{
    const int32_t d = gameplay_get_difficulty();
    const float scale = Ai_spread_scale[d >= 0 && d < 3 ? d : 0];
    f->player_cone = std::cos(1.0f * DEGREE);
    // Cones are kept as cosines, so a wider spread is a smaller number: 7 degrees at a scale of 1
    // gives about 0.9925.
    f->other_cone = std::cos(f->other_spread_degrees * scale * DEGREE);
}

bool mounted_gun::gun_class_has_flag(int32_t bit) const
{
    // The range is checked first because shifting a 32-bit value by 32 or more is undefined. With
    // the mask 0x104, bits 2 and 8 answer true.
    return bit >= 0 && bit < 32 && ((family->class_mask >> bit) & 1u);
}
float mounted_gun::gun_get_preferred_range() const { return family->preferred_range; }
bool mounted_gun::gun_get_muzzle_transform(vector3* position, matrix3* orientation)
{
    *position = {};
    matrix_identity(orientation);
    return true;
}
bool mounted_gun::gun_get_grip_transform(vector3* position, matrix3* orientation)
{
    return gun_get_muzzle_transform(position, orientation);
}
float mounted_gun::gun_get_splash_radius() const { return family->splash_radius; }
const char* mounted_gun::gun_get_name() const { return family->name; }
int32_t mounted_gun::gun_get_max_reserve() const { return weapon_max_reserve(family->ammo_type, false); }
int32_t mounted_gun::gun_get_ammo_type() const { return family->ammo_type; }
int32_t mounted_gun::gun_get_reserve() const
{
    const entity* e = mounted_owner(this);
    return e != nullptr ? e->ammo[family->ammo_type] : 0;
}

void mounted_gun::gun_stop_sounds()
{
    if (!family->bullets) return;
    if (fire_sound != -1) snd_stop(fire_sound);
    fire_sound = -1;
}

// Fires nothing itself. An elapsed refire_timer is restarted as due now, so that gun_process does
// not count the idle time as lateness; one still running is kept.
bool mounted_gun::gun_fire_pressed(int32_t)
{
    if (state != GUN_IDLE) return false;
    if (family->bullets) {
        fire_time = 0.0f;
        timestamp_invalidate(stop_timer);
    }
    state = GUN_FIRING;
    // No shot sooner than the interval after the last one.
    if (!timestamp_valid(refire_timer) || timestamp_elapsed(refire_timer)) timestamp_set(refire_timer, 0);
    return true;
}

bool mounted_gun::gun_fire_released(int32_t)
{
    if (state != GUN_FIRING) return false;
    if (!family->bullets) {
        state = GUN_IDLE;
        return true;
    }
    // A burst lasts at least 3 s.
    if (timestamp_valid(stop_timer)) return true;
    // Released after 1200 ms, the gun goes on firing for another 1800 ms until gun_process ends
    // the burst.
    if (fire_time < MOUNTED_MIN_BURST_MS) timestamp_set(stop_timer, static_cast<int>(MOUNTED_MIN_BURST_MS - fire_time));
    else leave_firing(this);
    return true;
}

void mounted_gun::gun_process()
{
    // 1-2.
    if (last_shot_frame != Render_frame_number) flags_word &= ~MOUNTED_FLASH;
    if (state != GUN_FIRING) return;
    // 3.
    if (family->bullets) {
        fire_time += Frametime * 1000.0f;
        if (timestamp_valid(stop_timer) && timestamp_elapsed(stop_timer)) {
            timestamp_invalidate(stop_timer);
            leave_firing(this);
            return;
        }
    }
    // 4. Only at a due time; the bullet families keep their cadence when overdue.
    if (!timestamp_valid(refire_timer) || !timestamp_elapsed(refire_timer)) return;
    const int32_t interval = family->refire_ms(this);
    // For bullets the lateness comes off the next wait: 12 ms late on a 50 ms interval sets 38 ms.
    // The timer is set before the shot, so a refused rocket also waits a full interval.
    timestamp_set(refire_timer, family->bullets ? interval - timestamp_time_since(refire_timer) : interval);
    // 5.
    if (family->fire(this)) {
        flags_word |= MOUNTED_FLASH;
        last_shot_frame = Render_frame_number;
    } else if (family->bullets) {
        // A refused bullet shot ends the burst even inside its minimum, while a rocket gun stays
        // in the firing state and tries again.
        timestamp_invalidate(stop_timer);
        leave_firing(this);
    }
    // 6.
    if (flags_word & MOUNTED_STOP_AFTER_SHOT) {
        // This is the release for gun_fire_once. A rocket gun goes idle here, but a bullet gun
        // still completes its 3 s burst.
        gun_fire_released(0);
        flags_word &= ~MOUNTED_STOP_AFTER_SHOT;
    }
}

void mounted_gun::gun_render_muzzle_flash()
{
    if ((flags_word & MOUNTED_FLASH) && family->render_flash != nullptr) family->render_flash(this);
}

int32_t mounted_gun::gun_fire_once(int32_t mode, int32_t)
{
    if (mode == 1) return -1;
    // The flag is set only when the press is accepted, so a gun that is already firing is not cut
    // short.
    if (gun_fire_pressed(0)) flags_word |= MOUNTED_STOP_AFTER_SHOT;
    return 0;
}

entity* mounted_owner(const mounted_gun* g) { return entity_from_handle(g->owner); }

// For unit vectors the dot product is the cosine of the angle between head and eye: a threshold of
// 0.9 allows about 26 degrees, 0.8 about 37.
bool mounted_faces_aim(entity* owner, float threshold)
{
    matrix3 head = owner->head.orientation;
    const int32_t bone = owner->cls != nullptr ? owner->cls->head_bone : -1;
    vector3 at;
    obj_get_tag_world(&owner->head, bone, &owner->head.orientation, &owner->head.position, &head, &at);
    return vector_dot(&head.forward, &owner->eye_orientation.forward) >= threshold;
}

// Only tags still at -1 are searched for, so found ones are reused. The counter advances before
// use, wrapping from 3 to 0 with four muzzles, and then stays on the muzzle that fired for the
// flash to read. The count must be above 0 for the modulo.
void mounted_next_muzzle(entity* owner, int32_t* tags, int32_t count, const char* format, int32_t* counter,
                         vector3* out)
{
    for (int32_t i = 0; i < count; ++i) {
        if (tags[i] != -1) continue;
        char name[32];
        std::snprintf(name, sizeof name, format, i + 1);
        tags[i] = obj_find_tag(&owner->head, name);
    }
    *counter = (*counter + 1) % count;
    mounted_current_muzzle(owner, tags, count, *counter, out);
}

void mounted_current_muzzle(entity* owner, const int32_t* tags, int32_t count, int32_t counter, vector3* out)
{
    matrix3 orientation;
    const int32_t tag = counter >= 0 && counter < count ? tags[counter] : -1;
    obj_get_tag_world(&owner->head, tag, &owner->head.orientation, &owner->head.position, &orientation, out);
}

// The player tests come first, so NEVER_MISSES matters only for other owners, whose shot then
// follows the eye exactly.
void mounted_shot_orientation(const mounted_family* f, entity* owner, matrix3* out)
{
    const vector3& forward = owner->eye_orientation.forward;
    vector3 direction = forward;
    if (obj_is_player(&owner->head) || obj_has_player(&owner->head))
        vector_random_in_cone(&direction, &forward, f->player_cone);
    else if (!(owner->entity_flags & NEVER_MISSES))
        vector_random_in_cone(&direction, &forward, f->other_cone);
    matrix_from_forward(out, &direction);
}

void mounted_sprite_flash(mounted_gun* g, const vector3* at, bool always)
{
    if (!always && gameplay_is_paused()) return;
    vector3 point = *at;
    if (!always && Portal_in_object_draw) {
        vector3 to_camera;
        vector_sub(&to_camera, &gr_view.camera, &point);
        vector_normalize_safe(&to_camera);
        // With the direction normalised, the shift is half a unit however far away the camera is.
        vector_scale_in_place(&to_camera, 0.5f);
        vector_add_in_place(&point, &to_camera);
    }
    (void)g;
    gr_set_bitmaps(Flame_bitmap, -1);
    gr_set_color(255, 255, 255, 255);
    flash_spawn_sprite(&point, 0.4f, 0x6108C42u, true, true);
    flash_render();
}

void mounted_glare_flash(mounted_gun*, const vector3* at, const matrix3* orientation)
{
    flash_spawn_glare(Gunship_glare, at, orientation, true);
}
