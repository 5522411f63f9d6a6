// The steps the two four-barrel turrets share: class answers, the primary trigger's burst, the
// model's state changes and animations.
#include "player_weapons/turret_base.h"

#include "entities/entity.h"
#include "graphics/bitmap.h"
#include "models/character.h"
#include "multiplayer/multi.h"
#include "player_weapons/hitscan.h"
#include "player_weapons/weapon_core.h"

namespace {

constexpr uint32_t CLASS_MASK =
    (1u << 1) | (1u << 2) | (1u << 3) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 11) | (1u << 12);

}  // namespace

bool turret_base::gun_class_has_flag(int32_t bit) const
{
    // The range test comes first because shifting a 32-bit value by a negative count or by 32 or
    // more is undefined. Bit 5 answers true, bit 4 false.
    return bit >= 0 && bit < 32 && ((CLASS_MASK >> bit) & 1u);
}

int32_t turret_base::gun_get_max_reserve() const { return weapon_max_reserve(gun_get_ammo_type(), Multiplayer_active); }
int32_t turret_base::gun_get_total_ammo() const { return vehicle_gun_rounds(this, gun_get_ammo_type()); }
void turret_base::gun_add_rounds(int32_t count)
{
    vehicle_gun_add_rounds(this, gun_get_ammo_type(), count, gun_get_max_reserve());
}

int32_t turret_base::gun_holster()
{
    // Refused in any state but idle, so a burst has to end first. Success means only that
    // holstering began; finish_state_anims moves the gun on to put away.
    if (state != GUN_IDLE) return -1;
    gun_set_state(GUN_HOLSTERING, 0);
    return 0;
}

void turret_base::gun_fp_restart_animation(int32_t)
{
    if (shown() && view_model != nullptr && current_animation != nullptr)
        character_instance_stop(view_model, current_animation, nullptr);
    // Runs even when the model is hidden: with display flag 2 set, each restart pushes the idle
    // timer 15 to 30 s ahead.
    if (display_flags & 2u) timestamp_set_random(idle_timer, 15000, 30000);
}

void turret_base::gun_fp_load_muzzle_flash(int32_t)
{
    // A negative handle means not loaded yet, so repeated calls load the bitmap once.
    if (muzzle_flash_bitmap < 0) muzzle_flash_bitmap = bm_load("muzzleflash01.tga");
    gun_fp_restart_animation(2);
}

bool turret_base::press_primary()
{
    if (state != GUN_IDLE) return false;
    burst_ms = 0.0f;
    // With no valid burst timer, fire_step keeps the gun firing; the burst ends only after
    // something sets this timer.
    timestamp_invalidate(burst_timer);
    gun_set_state(GUN_FIRING, 0);
    return true;
}

int32_t turret_base::fire_once(int32_t mode, uint32_t* flags, uint32_t single_shot)
{
    if (mode == 1) return -1;
    // The bit is set only if the press was accepted, so a refused press cannot cut short a burst
    // already running.
    if (gun_fire_pressed(0)) *flags |= single_shot;
    return 0;
}

void turret_base::fire_step(int32_t refire_ms, uint32_t* flags, uint32_t single_shot, bool (*fire)(gun* g))
{
    burst_ms += Frametime * 1000.0f;
    if (timestamp_valid(refire_timer) && timestamp_elapsed(refire_timer)) {
        // Taking off the overshoot keeps the average rate steady: with a cadence of 100 ms and a
        // timer noticed 30 ms late, the next shot is due in 70 ms. At most one shot is fired per
        // call, however long the frame.
        timestamp_set(refire_timer, refire_ms - timestamp_time_since(refire_timer));
        fire(this);
        if (*flags & single_shot) {
            // The release runs while the single-shot bit is still set; the bit is cleared only
            // afterwards.
            gun_fire_released(0);
            *flags &= ~single_shot;
        }
    }
    // Checked after the shot, so a shot due in the same frame as the end of the burst is still
    // fired.
    if (timestamp_valid(burst_timer) && timestamp_elapsed(burst_timer)) {
        gun_set_state(GUN_IDLE, 0);
        timestamp_invalidate(burst_timer);
    }
}

void turret_base::finish_state_anims()
{
    if (!shown() || view_model == nullptr) return;
    static const struct {
        int32_t from;
        const char* anim;
        int32_t to;
    } ends[] = {{GUN_HOLSTERING, "holster", GUN_PUT_AWAY}, {GUN_DRAWING, "draw", GUN_IDLE},
                {GUN_OFFHAND_WAIT, "offhand_wait", GUN_IDLE}};
    // An animation time of exactly 0 counts as ended. At most one row applies per call, since
    // gun_set_state changes the state being compared.
    for (const auto& e : ends)
        if (state == e.from && character_instance_anim_time(view_model, e.anim, nullptr) == 0.0f) {
            gun_set_state(e.to, 0);
            break;
        }
}

void turret_base::advance_anims(const entity* owner)
{
    if (!shown() || view_model == nullptr) return;
    const bool unscaled = Multiplayer_active && entity_powerup_active(owner, 3);
    character_instance_process_anims(view_model, unscaled ? Frametime_unscaled : Frametime);
}

void turret_base::shoot(vector3* start, const matrix3* aim, entity* owner, const shot_info* bullet)
{
    gun_fire_bullet(this, start, aim, owner, bullet, true);
    if (shown()) gun_fp_restart_animation(2);
}

bool turret_base::enter_state(int32_t new_state, int32_t* old)
{
    // On false, *old is left unwritten, so callers must test the result before reading it.
    if (state == new_state) return false;
    *old = state;
    state = new_state;
    gun_fp_restart_animation(2);
    character_instance* ci = view_model;
    switch (new_state) {
    case GUN_IDLE:
        if (ci != nullptr) {
            character_instance_clear_actions(ci);
            character_instance_clear_triggers(ci);
        }
        break;
    case GUN_FIRING:
        if (ci != nullptr) {
            character_instance_set_phase(ci, 0.0f, true);
            character_instance_clear_triggers(ci);
        }
        // A zero delay makes the first shot due at once instead of one cadence later. It is set
        // outside the model check, so a gun without a model fires too.
        timestamp_set(refire_timer, 0);
        break;
    case GUN_HOLSTERING:
    case GUN_DRAWING:
        if (ci != nullptr && shown()) {
            character_instance_clear_actions(ci);
            fpgun_play_anim(this, new_state == GUN_HOLSTERING ? "holster" : "draw", nullptr);
            // Steps the draw animation slightly past its start, so the model is not first seen in
            // the pose it held before.
            if (new_state == GUN_DRAWING) character_instance_process_anims(ci, 0.034f);
        }
        break;
    default: break;
    }
    return true;
}
