// The gun object: the root class of every weapon an entity holds. The rest of the system
// talks to any gun through these operations without knowing its family.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/timer.h"
#include "core/vector.h"
#include "objects/object.h"

struct model;
struct fpgun;

// Gun states; the families define the transitions.
enum : int32_t {
    GUN_IDLE = 0,
    GUN_RELOADING = 1,
    GUN_FIRING = 2,
    GUN_HOLSTERING = 3,
    GUN_PUT_AWAY = 4,
    GUN_DRAWING = 5,
    GUN_OFFHAND_WAIT = 8,
};

// Bits of a family's property mask, as their askers read them.
enum : int32_t {
    GUN_CLASS_SLOW_VISIBILITY = 2,
    GUN_CLASS_DROPPABLE = 3,
    GUN_CLASS_SPLASH = 4,
    GUN_CLASS_SELECT_EMPTY = 6,
    GUN_CLASS_SWAYS = 7,
    GUN_CLASS_AUTOAIM = 8,
    GUN_CLASS_DUAL = 9,
    GUN_CLASS_LOOP_FIRE = 11,
    GUN_CLASS_LOOP_NO_BLEND = 12,
    GUN_CLASS_TRIGGER_KEY = 13,
    GUN_CLASS_PERSONAL = 14,
    GUN_CLASS_AI_FIRE_ONCE = 15,
    GUN_CLASS_AI_RAPID = 17,
    GUN_CLASS_UNDERWATER = 18,
};

constexpr uint32_t GUN_INSTANCE_FP_LOADED = 0x1;

// The operations are declared in their table order; a family replaces what it needs. Triggers
// are 0 primary, 1 secondary; hands 0 primary, 1 second.
struct gun {
    gun() = default;
    gun(const gun&) = delete;
    gun& operator=(const gun&) = delete;
    virtual ~gun() = default;

    virtual bool gun_class_has_flag(int32_t bit) const;
    virtual float gun_get_preferred_range() const;
    virtual float gun_get_min_range() const;
    virtual float gun_get_max_range() const;
    virtual bool gun_get_muzzle_transform(vector3* position, matrix3* orientation);
    virtual bool gun_get_grip_transform(vector3* position, matrix3* orientation);
    virtual float gun_get_splash_radius() const;
    virtual const char* gun_get_name() const;
    virtual int32_t gun_get_item_type() const;
    virtual model* gun_get_world_model();
    virtual float gun_get_spare_value() const;
    virtual int32_t gun_get_max_reserve() const;
    virtual int32_t gun_get_alt_max_reserve() const;
    virtual float gun_get_render_radius() const;
    virtual int32_t gun_get_spare_index() const;
    virtual fpgun* gun_get_fp_part();
    virtual int32_t gun_get_offhand_delay() const;
    virtual bool gun_has_flag(int32_t hand, int32_t bit) const;
    virtual int32_t gun_get_state(int32_t hand) const;
    virtual int32_t gun_get_ammo_type() const;
    virtual int32_t gun_get_alt_ammo_type() const;
    virtual int32_t gun_get_total_ammo() const;
    virtual int32_t gun_get_alt_total_ammo() const;
    virtual int32_t gun_get_clip() const;
    virtual int32_t gun_get_second_clip() const;
    virtual int32_t gun_get_reserve() const;
    virtual int32_t gun_get_alt_reserve() const;
    virtual float gun_get_clip_fraction() const;
    virtual float gun_get_alt_clip_fraction() const;
    virtual int32_t gun_get_clip_size() const;
    virtual int32_t gun_get_alt_clip_size() const;
    virtual void gun_sync_twin_clip(bool to_twin);
    virtual float gun_get_fov() const;
    virtual bool gun_is_firing(int32_t mode) const;
    virtual void gun_set_hand_transform(const vector3* position, const matrix3* orientation);
    virtual void gun_set_second_hand_transform(const vector3* position, const matrix3* orientation);
    virtual void gun_set_fov(float fov);
    virtual void gun_set_state(int32_t state, int32_t hand);
    virtual void gun_add_rounds(int32_t count);
    virtual void gun_add_alt_rounds(int32_t count);
    virtual void gun_add_reserve(int32_t count);
    virtual void gun_add_alt_reserve(int32_t count);
    virtual void gun_fill_ammo();
    virtual void gun_set_clip_fraction(float fraction);
    virtual void gun_set_alt_clip_fraction(float fraction);
    virtual void gun_stop_sounds();
    virtual bool gun_fire_released(int32_t trigger);
    virtual bool gun_fire_pressed(int32_t trigger);
    virtual bool gun_begin_offhand_throw();
    virtual void gun_spare_hook_a();
    virtual void gun_spare_hook_b();
    virtual void gun_process();
    virtual void gun_render_muzzle_flash();
    virtual bool gun_reload(int32_t reason);
    virtual int32_t gun_fire_once(int32_t mode, int32_t flag);
    virtual int32_t gun_special_button(int32_t button, bool pressed);
    virtual int32_t gun_holster();
    virtual void gun_draw();

    int32_t weapon_type = 0;
    uint32_t display_flags = 0;   // bit 0 first-person model shown, bit 1 idle variations run
    uint32_t instance_flags = 0;  // GUN_INSTANCE_FP_LOADED and the families' own bits
    object_handle owner = -1;
    int32_t prop_point = -1;
    int32_t second_prop_point = -1;
    int32_t last_shot_frame = 0;
    int32_t family_words[2] = {0, 0};  // allocation clears the second
    vector3 hand_position{};
    matrix3 hand_orientation{};
    vector3 second_hand_position{};
    matrix3 second_hand_orientation{};
    timestamp refire_timer;
    int32_t state = GUN_PUT_AWAY;
};
using generic_gun = gun;

// Back to the fields a fresh record of a family's pool has: no owner, put away (state 4).
void gun_reset_record(gun* g);

// A family's fixed pool of gun objects; records are reused, never reallocated.
template <typename Gun, int N>
struct gun_pool {
    Gun records[N];
    bool in_use[N] = {};

    static constexpr int capacity = N;
    void clear()
    {
        for (bool& u : in_use) u = false;
    }
    Gun* take()
    {
        for (int i = 0; i < N; ++i)
            if (!in_use[i]) {
                in_use[i] = true;
                return &records[i];
            }
        return nullptr;
    }
    // False for a gun that is not one of this pool's records.
    bool give_back(const gun* g)
    {
        for (int i = 0; i < N; ++i)
            if (&records[i] == g) {
                in_use[i] = false;
                return true;
            }
        return false;
    }
    int used() const
    {
        int n = 0;
        for (bool u : in_use) n += u;
        return n;
    }
};
