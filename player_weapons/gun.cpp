// The defaults of the gun operations, and the transitions every family shares.
#include "player_weapons/gun.h"

#include "graphics/gr_view.h"

// Answers the gun operations for a family that does not override them: queries return neutral
// values such as 0, -1 or null, and many actions do nothing. The transitions here work on the
// single state field: idle to holstering, idle to off-hand wait, and put away to drawing. Nothing
// in these defaults completes them, since gun_process is empty, so a family has to move the state
// on. gun_reset_record puts a record back to put away, and the free functions at the end accept a
// null gun.
bool gun::gun_class_has_flag(int32_t) const { return false; }
float gun::gun_get_preferred_range() const { return 0.0f; }
float gun::gun_get_min_range() const { return 0.0f; }
float gun::gun_get_max_range() const { return 0.0f; }
bool gun::gun_get_muzzle_transform(vector3*, matrix3*) { return false; }
bool gun::gun_get_grip_transform(vector3*, matrix3*) { return false; }
float gun::gun_get_splash_radius() const { return 0.0f; }
const char* gun::gun_get_name() const { return "generic_gun"; }
int32_t gun::gun_get_item_type() const { return -1; }
model* gun::gun_get_world_model() { return nullptr; }
float gun::gun_get_spare_value() const { return 100.0f; }
int32_t gun::gun_get_max_reserve() const { return 0; }
int32_t gun::gun_get_alt_max_reserve() const { return 0; }
float gun::gun_get_render_radius() const { return 0.5f; }
int32_t gun::gun_get_spare_index() const { return -1; }
fpgun* gun::gun_get_fp_part() { return nullptr; }
int32_t gun::gun_get_offhand_delay() const { return 100; }
// The hand is not read: instance flags are per gun.
bool gun::gun_has_flag(int32_t, int32_t bit) const { return bit >= 0 && bit < 32 && (instance_flags >> bit & 1u); }
int32_t gun::gun_get_state(int32_t) const { return state; }
int32_t gun::gun_get_ammo_type() const { return 0; }
int32_t gun::gun_get_alt_ammo_type() const { return -1; }
int32_t gun::gun_get_total_ammo() const { return 0; }
int32_t gun::gun_get_alt_total_ammo() const { return 0; }
int32_t gun::gun_get_clip() const { return 0; }
int32_t gun::gun_get_second_clip() const { return 0; }
int32_t gun::gun_get_reserve() const { return 0; }
int32_t gun::gun_get_alt_reserve() const { return 0; }
// A gun without a clip reports itself full, not empty, although its clip and clip size are both 0.
float gun::gun_get_clip_fraction() const { return 1.0f; }
float gun::gun_get_alt_clip_fraction() const { return 1.0f; }
int32_t gun::gun_get_clip_size() const { return 0; }
int32_t gun::gun_get_alt_clip_size() const { return 0; }
void gun::gun_sync_twin_clip(bool) {}
// Before any view was set up the field of view is the start value.
float gun::gun_get_fov() const { return gr_view.fov > 0.0f ? gr_view.fov : 90.0f; }
bool gun::gun_is_firing(int32_t) const { return state == GUN_FIRING; }
void gun::gun_set_hand_transform(const vector3* position, const matrix3* orientation)
{
    hand_position = *position;
    hand_orientation = *orientation;
}
void gun::gun_set_second_hand_transform(const vector3* position, const matrix3* orientation)
{
    second_hand_position = *position;
    second_hand_orientation = *orientation;
}
void gun::gun_set_fov(float) {}
// Writes the state unchecked and without the twin clip sync that gun_holster and gun_draw perform;
// the hand is ignored because the base keeps one state for both.
void gun::gun_set_state(int32_t new_state, int32_t) { state = new_state; }
void gun::gun_add_rounds(int32_t) {}
void gun::gun_add_alt_rounds(int32_t) {}
void gun::gun_add_reserve(int32_t) {}
void gun::gun_add_alt_reserve(int32_t) {}
// The family's gun_add_rounds caps the reserve at its maximum.
void gun::gun_fill_ammo() { gun_add_rounds(10000); }
void gun::gun_set_clip_fraction(float) {}
void gun::gun_set_alt_clip_fraction(float) {}
void gun::gun_stop_sounds() {}
bool gun::gun_fire_released(int32_t) { return false; }
bool gun::gun_fire_pressed(int32_t) { return false; }
// A reloading, firing, holstering or drawing gun refuses and keeps its state, so a throw cannot
// cut another action short.
bool gun::gun_begin_offhand_throw()
{
    if (state != GUN_IDLE) return false;
    state = GUN_OFFHAND_WAIT;
    return true;
}
void gun::gun_spare_hook_a() {}
void gun::gun_spare_hook_b() {}
void gun::gun_process() {}
void gun::gun_render_muzzle_flash() {}
bool gun::gun_reload(int32_t) { return false; }
int32_t gun::gun_fire_once(int32_t, int32_t) { return 0; }
int32_t gun::gun_special_button(int32_t, bool) { return 0; }
// Returns 0 when holstering has begun and -1 when refused. The clip is synced to the twin before
// the state changes; gun_draw syncs back the other way.
int32_t gun::gun_holster()
{
    if (state != GUN_IDLE) return -1;
    gun_sync_twin_clip(true);
    state = GUN_HOLSTERING;
    return 0;
}
void gun::gun_draw()
{
    // A repeated call while the gun is already drawing is ignored, so it neither syncs the clip
    // twice nor restarts the draw.
    if (state != GUN_PUT_AWAY) return;
    gun_sync_twin_clip(false);
    state = GUN_DRAWING;
}

// Needs a non-null gun. It covers the root fields and nothing a family adds, so a family's alloc
// must set its own fields afterwards, as helicopter_turret_alloc does.
void gun_reset_record(gun* g)
{
    g->weapon_type = 0;
    g->display_flags = 0;
    g->instance_flags = 0;
    g->owner = -1;
    g->prop_point = -1;
    g->second_prop_point = -1;
    g->last_shot_frame = 0;
    g->family_words[0] = g->family_words[1] = 0;
    g->hand_position = {};
    g->hand_orientation = {};
    g->second_hand_position = {};
    g->second_hand_orientation = {};
    timestamp_invalidate(g->refire_timer);
    // Written directly instead of through gun_set_state, so a family's transition code does not
    // run on a record that is just being reset.
    g->state = GUN_PUT_AWAY;
}

// The free forms the object drawing and the players call, for any gun or none.
#include "player_weapons/weapon.h"
bool gun_get_grip_transform(gun* g, vector3* position, matrix3* orientation)
{
    // False means either no gun or no grip point, and with no gun the outputs are left untouched.
    return g != nullptr && g->gun_get_grip_transform(position, orientation);
}
void gun_set_hand_transform(gun* g, const vector3* position, const matrix3* orientation)
{
    if (g != nullptr) g->gun_set_hand_transform(position, orientation);
}
void gun_set_second_hand_transform(gun* g, const vector3* position, const matrix3* orientation)
{
    if (g != nullptr) g->gun_set_second_hand_transform(position, orientation);
}
bool gun_class_has_flag(const gun* g, uint32_t flag)
{
    // The range check comes before the cast: a -1 passed by a caller arrives as 4294967295 and is
    // rejected instead of reaching the family as a bit number.
    return g != nullptr && flag < 32 && g->gun_class_has_flag(static_cast<int32_t>(flag));
}
