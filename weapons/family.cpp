// The shared routines of the hand-held families.
#include "weapons/family.h"

#include <algorithm>

#include "core/random.h"
#include "effects/debris.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "gameplay/foley.h"
#include "models/character.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/multi.h"
#include "player_weapons/cheat.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon_core.h"

const char* const Fp_anim_names[18] = {"idle",   "run",          "loop_fire",    "fire",         "alt_fire",
                                       "fire_fail", "idle_1",    "idle_2",       "idle_3",       "draw",
                                       "holster", "reload",      "jump",         "custom_start", "custom_leave",
                                       "offhand_wait", "alt_reload", "bitchslap"};

bool family_multiplayer(bool starting) { return starting ? multi_game_active() : Multiplayer_active != 0; }

void family_shot_direction(const entity* owner, const matrix3* aim, float* player_cone, const family_cone* cone,
                           vector3* out)
{
    if (owner != nullptr && obj_is_player(&owner->head)) {
        vector_random_in_cone(out, &aim->forward, *player_cone);
        *player_cone = std::clamp(*player_cone + cone->step, cone->min_cos, cone->max_cos);
        return;
    }
    if (owner != nullptr && (owner->entity_flags & EF_NEVER_MISSES)) {
        *out = aim->forward;
        return;
    }
    vector_random_in_cone(out, &aim->forward, cone->ai_cos);
}

void family_recover_cone(float* player_cone, const family_cone* cone, float rate, float frame_seconds)
{
    *player_cone = std::clamp(*player_cone + (cone->max_cos - cone->min_cos) * rate * frame_seconds, cone->min_cos,
                              cone->max_cos);
}

int32_t family_reserve(const entity* owner, int32_t ammo_type)
{
    if (owner == nullptr || ammo_type < 0 || ammo_type >= ENTITY_MAX_AMMO_TYPES) return 0;
    return owner->ammo[ammo_type];
}

int32_t family_max_reserve(int32_t ammo_type)
{
    if (ammo_type < 0 || ammo_type >= AMMO_TYPE_COUNT) return 0;
    return max_reserve_table[family_multiplayer(true) ? 1 : 0][ammo_type];
}

void family_add_reserve(entity* owner, int32_t ammo_type, int32_t count, int32_t max_reserve)
{
    if (owner == nullptr || ammo_type < 0 || ammo_type >= ENTITY_MAX_AMMO_TYPES) return;
    owner->ammo[ammo_type] = std::min(owner->ammo[ammo_type] + count, max_reserve);
}

int32_t family_finish_reload(entity* owner, int32_t ammo_type, int32_t clip, int32_t clip_size, int32_t max_reserve)
{
    if (owner == nullptr || ammo_type < 0 || ammo_type >= ENTITY_MAX_AMMO_TYPES) return clip;
    int32_t& reserve = owner->ammo[ammo_type];
    reserve += clip;
    if (reserve < clip_size) {
        clip = reserve;
        reserve = 0;
        return clip;
    }
    if (entity_is_player(owner) || owner->bot != nullptr) {
        const bool unlimited = (family_multiplayer() && multi_settings.unlimited_ammo) ||
                               cheat_is_active(CHEAT_UNLIMITED_AMMO);
        if (unlimited) reserve = std::clamp(reserve, 0, max_reserve);
        else reserve -= clip_size;
    }
    return clip_size;
}

int32_t family_add_rounds(entity* owner, int32_t ammo_type, int32_t clip, int32_t clip_size, int32_t count,
                          int32_t max_reserve)
{
    if (clip >= clip_size) {
        family_add_reserve(owner, ammo_type, count, max_reserve);
    } else if (count >= clip_size - clip) {
        family_add_reserve(owner, ammo_type, count - (clip_size - clip), max_reserve);
        clip = clip_size;
    } else {
        clip += count;
        family_add_reserve(owner, ammo_type, 0, max_reserve);
    }
    return clip;
}

bool family_idle_frame(fpgun* g, int32_t hand, int32_t clip, int32_t reserve, timestamp* timer, const char** anim)
{
    if (clip == 0 && reserve > 0) return true;
    character_instance* model = hand == 1 ? g->arm_model : g->view_model;
    const uint32_t needed = FPF_SHOWN | FPF_IDLE_VARIATIONS;
    if (model == nullptr || (g->display_flags & needed) != needed || !timestamp_valid(*timer) ||
        !timestamp_elapsed(*timer))
        return false;
    const char* next = Fp_anim_names[6 + zq2::rand() % 3];
    g->gun_fp_restart_animation(hand);
    *anim = next;
    if (hand == 1) fpgun_play_anim_second(g, next, nullptr);
    else fpgun_play_anim(g, next, nullptr);
    return false;
}

void family_dry_fire(entity* owner)
{
    if (owner == nullptr || owner->owner == nullptr) return;
    if (!player_select_best_weapon(owner->owner)) player_negative_beep();
}

void family_throw_casing(entity* owner, character_instance* model, int32_t eject_tag, const vector3* gun_pos,
                         const matrix3* gun_orient, float speed, float cone_cos, debris_info* info)
{
    if (owner == nullptr || model == nullptr || eject_tag < 0) return;
    vector3 at;
    matrix3 tag_orient;
    character_instance_get_tag_world(model, eject_tag, gun_orient, gun_pos, &tag_orient, &at);
    vector3 dir;
    vector_random_in_cone(&dir, &tag_orient.forward, cone_cos);
    const vector3& v = owner->head.physics.velocity;
    info->colour.r = owner->body_colour[0];
    info->colour.g = owner->body_colour[1];
    info->colour.b = owner->body_colour[2];
    debris_create(&at, &owner->eye_orientation, owner->head.room, dir.x * speed + v.x * 0.5f,
                  dir.y * speed + v.y * 0.5f, dir.z * speed + v.z * 0.5f, info);
}

void family_fp_transform(character_instance* model, int32_t pivot_tag, const vector3* eye, const matrix3* view,
                         const vector3* offset, float heading, float pitch, vector3* pos, matrix3* orient)
{
    vector_mul_matrix(offset, pos, view);
    vector_add_in_place(pos, eye);
    matrix3 turn_h, turn_p, turned;
    matrix_from_angles(&turn_h, 0.0f, 0.0f, heading);
    matrix_from_angles(&turn_p, pitch, 0.0f, 0.0f);
    matrix_multiply(view, &turned, &turn_h);
    matrix_multiply(&turned, orient, &turn_p);
    if (model == nullptr || pivot_tag < 0) return;
    vector3 straight, swayed;
    matrix3 scratch;
    character_instance_get_tag_world(model, pivot_tag, view, pos, &scratch, &straight);
    character_instance_get_tag_world(model, pivot_tag, orient, pos, &scratch, &swayed);
    vector3 shift;
    vector_sub(&shift, &straight, &swayed);
    vector_add_in_place(pos, &shift);
}

void player_hud_ammo_roll(player* p, int32_t from, int32_t to, float ms, int32_t counter)
{
    if (p == nullptr) return;
    player_hud_clip_roll& roll = p->hud_ammo.rolls[counter == 1 ? 1 : 0];
    roll.old_count = from;
    roll.new_count = to;
    timestamp_set(roll.timer, static_cast<int>(ms));
}
