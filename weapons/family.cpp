// The shared routines of the hand-held families.
#include "weapons/family.h"

#include <algorithm>

#include "core/random.h"
#include "core/timer.h"
#include "effects/effect.h"
#include "effects/debris.h"
#include "entities/ai.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "gameplay/foley.h"
#include "models/character.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "models/static_mesh.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/multi.h"
#include "player_weapons/cheat.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon_core.h"

// Supplies the mechanics that hand-held guns have in common: shot spread, moving rounds between
// clip and reserve, idle variations, casings, first-person placement and third-person muzzles. The
// routines keep no state of their own; the caller passes in its cone, timers and clip count and
// stores what comes back. Spread is held as the cosine of an angle, so a larger number means a
// tighter cone. The first-person routines work from an eye and a view matrix, the carried-gun ones
// from the holder's hand. The name table below is indexed by position, so its order matters.
const char* const Fp_anim_names[18] = {"idle",   "run",          "loop_fire",    "fire",         "alt_fire",
                                       "fire_fail", "idle_1",    "idle_2",       "idle_3",       "draw",
                                       "holster", "reload",      "jump",         "custom_start", "custom_leave",
                                       "offhand_wait", "alt_reload", "bitchslap"};

bool family_multiplayer(bool starting) { return starting ? multi_game_active() : Multiplayer_active != 0; }

void family_shot_direction(const entity* owner, const matrix3* aim, float* player_cone, const family_cone* cone,
                           vector3* out)
{
    // The shot is drawn with the cone as it stands and the cone is widened afterwards, so a cone
    // resting at 1.0 sends its first bullet dead straight.
    if (owner != nullptr && obj_is_player(&owner->head)) {
        // Steps are equal in cosine, not in angle. With min_cos at one degree and a step of an
        // eighth of the range, the cone opens to about 0.35 degrees after one shot, 0.71 after
        // four and 1.0 after eight.
        vector_random_in_cone(out, &aim->forward, *player_cone);
        *player_cone = std::clamp(*player_cone + cone->step, cone->min_cos, cone->max_cos);
        return;
    }
    if (owner != nullptr && (owner->entity_flags & EF_NEVER_MISSES)) {
        *out = aim->forward;
        return;
    }
    // A null owner ends here too and shoots with the AI spread.
    vector_random_in_cone(out, &aim->forward, cone->ai_cos);
}

// The rate is a share of the whole cone range per second, so 0.2 closes a fully open cone in five
// seconds whatever its width. The clamp keeps a long frame from passing max_cos.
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
    // Row 1 is the match table and row 0 the single-player one. Passing true makes a match whose
    // level is still starting pick row 1 already.
    return max_reserve_table[family_multiplayer(true) ? 1 : 0][ammo_type];
}

void family_add_reserve(entity* owner, int32_t ammo_type, int32_t count, int32_t max_reserve)
{
    if (owner == nullptr || ammo_type < 0 || ammo_type >= ENTITY_MAX_AMMO_TYPES) return;
    // The cap applies to the sum, so a reserve already above max_reserve is brought down to it
    // even when count is 0.
    owner->ammo[ammo_type] = std::min(owner->ammo[ammo_type] + count, max_reserve);
}

int32_t family_finish_reload(entity* owner, int32_t ammo_type, int32_t clip, int32_t clip_size, int32_t max_reserve)
{
    if (owner == nullptr || ammo_type < 0 || ammo_type >= ENTITY_MAX_AMMO_TYPES) return clip;
    int32_t& reserve = owner->ammo[ammo_type];
    // The old clip is returned first, so no rounds are lost by reloading early. With 5 in a clip
    // of 16 and 40 in reserve, the reserve becomes 45, then 29, and the clip 16.
    reserve += clip;
    // Too few rounds for a full clip: 5 in the clip and 6 in reserve give a clip of 11 and an
    // empty reserve. This is tested before unlimited ammunition, which therefore does not top up a
    // short clip.
    if (reserve < clip_size) {
        clip = reserve;
        reserve = 0;
        return clip;
    }
    if (entity_is_player(owner) || owner->bot != nullptr) {
        const bool unlimited = (family_multiplayer() && multi_settings.unlimited_ammo) ||
                               cheat_is_active(CHEAT_UNLIMITED_AMMO);
        // Nothing is deducted, but the returned clip was added above, so the clamp keeps repeated
        // reloads from raising the reserve past its maximum.
        if (unlimited) reserve = std::clamp(reserve, 0, max_reserve);
        else reserve -= clip_size;
    }
    return clip_size;
}

int32_t family_add_rounds(entity* owner, int32_t ammo_type, int32_t clip, int32_t clip_size, int32_t count,
                          int32_t max_reserve)
{
    // A clip of 10 out of 16 given 20 rounds takes 6 and passes 14 on; given 4 it becomes 14.
    // Rounds beyond the reserve's maximum are dropped.
    if (clip >= clip_size) {
        family_add_reserve(owner, ammo_type, count, max_reserve);
    } else if (count >= clip_size - clip) {
        family_add_reserve(owner, ammo_type, count - (clip_size - clip), max_reserve);
        clip = clip_size;
    } else {
        clip += count;
        // Adding 0 still applies the cap to the reserve.
        family_add_reserve(owner, ammo_type, 0, max_reserve);
    }
    return clip;
}

bool family_idle_frame(fpgun* g, int32_t hand, int32_t clip, int32_t reserve, timestamp* timer, const char** anim)
{
    if (clip == 0 && reserve > 0) return true;
    character_instance* model = hand == 1 ? g->arm_model : g->view_model;
    const uint32_t needed = FPF_SHOWN | FPF_IDLE_VARIATIONS;
    // Both display bits must be set, and the timer must be valid as well as elapsed, so an idle
    // timer that was never armed starts nothing.
    if (model == nullptr || (g->display_flags & needed) != needed || !timestamp_valid(*timer) ||
        !timestamp_elapsed(*timer))
        return false;
    // Entries 6 to 8 of the name table are the three idle variations; reordering the table would
    // break this pick.
    const char* next = Fp_anim_names[6 + zq2::rand() % 3];
    // Must come before *anim is changed: a gun's override may stop the animation that *anim still
    // names, and would otherwise be handed the new name.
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
    // The caller's info is written to, so a shared casing template keeps the body colour of its
    // last thrower.
    info->colour.r = owner->body_colour[0];
    info->colour.g = owner->body_colour[1];
    info->colour.b = owner->body_colour[2];
    debris_create(&at, &owner->eye_orientation, owner->head.room, dir.x * speed + v.x * 0.5f,
                  dir.y * speed + v.y * 0.5f, dir.z * speed + v.z * 0.5f, info);
}

void family_fp_transform(character_instance* model, int32_t pivot_tag, const vector3* eye, const matrix3* view,
                         const vector3* offset, float heading, float pitch, vector3* pos, matrix3* orient)
{
    // The offset is in view axes; it is rotated into the world and then moved to the eye.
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
    // The pivot tag is placed twice from the same position, once unturned and once turned, and the
    // gun is moved by the difference. A tag at x 1.0 that the turn carries to 1.2 shifts the gun
    // by -0.2, so the pivot stays where it was.
    character_instance_get_tag_world(model, pivot_tag, view, pos, &scratch, &straight);
    character_instance_get_tag_world(model, pivot_tag, orient, pos, &scratch, &swayed);
    vector3 shift;
    vector_sub(&shift, &straight, &swayed);
    vector_add_in_place(pos, &shift);
}

void player_hud_ammo_roll(player* p, int32_t from, int32_t to, float ms, int32_t counter)
{
    if (p == nullptr) return;
    // A counter other than 1 falls back to the first clip's roll.
    player_hud_clip_roll& roll = p->hud_ammo.rolls[counter == 1 ? 1 : 0];
    roll.old_count = from;
    roll.new_count = to;
    timestamp_set(roll.timer, static_cast<int>(ms));
}

bool family_anim_running(character_instance* model, const char* name)
{
    // A null model counts as not running, so a caller that waits for an animation to end must test
    // the model itself, or it would take a missing model for a finished one.
    return model != nullptr && character_instance_anim_time(model, name, nullptr) != 0.0f;
}

void family_fp_animate(fpgun* g, const entity* holder, bool keep_idle, float speed)
{
    if (g->view_model == nullptr) return;
    // Started before the step below, so the model has its pose in this same frame.
    if (keep_idle && !family_anim_running(g->view_model, "idle"))
        character_instance_play(g->view_model, "idle", 1.0f, false, nullptr);
    const bool real = family_multiplayer() && holder != nullptr && entity_powerup_active(holder, 3);
    const float step = (real ? Frametime_unscaled : Frametime) * speed;
    character_instance_process_anims(g->view_model, step);
    if (g->arm_model != nullptr) character_instance_process_anims(g->arm_model, step);
}

void family_fp_queue_model(entity* holder, character_instance* model, const vector3* eye, float shine,
                           const vector3* pos, const matrix3* orient)
{
    if (model == nullptr) return;
    mesh_render_params params;
    mesh_render_params_init(&params);
    fpgun_prepare_render(holder, eye, shine, 1, 1, &params);
    character_instance_queue_render(model, pos, orient, &params);
    fpgun_render_model(holder, &params);
}

void family_world_tags(const k3d_mesh* mesh, vector3* muzzle_pos, matrix3* muzzle_orient, vector3* grip_pos,
                       matrix3* grip_orient)
{
    if (mesh == nullptr) return;
    const int32_t muzzle = k3d_find_tag(mesh, "muzzle_1");
    const int32_t grip = k3d_find_tag(mesh, "grip_1");
    // The tags are looked up separately, so a mesh with just one of them still fills that pair.
    if (muzzle >= 0) k3d_get_tag(mesh, muzzle, muzzle_pos, muzzle_orient);
    if (grip >= 0) k3d_get_tag(mesh, grip, grip_pos, grip_orient);
}

void family_render_carried(entity* holder, k3d_mesh* mesh, const vector3* hand_pos, const matrix3* hand_orient,
                           bool flash, int32_t glare, const vector3* muzzle_pos, const matrix3* muzzle_orient)
{
    if (mesh == nullptr) return;
    mesh_render_params params;
    mesh_render_params_init(&params);
    if (holder != nullptr) fpgun_prepare_render(holder, hand_pos, 0.0f, 1, 1, &params);
    k3d_queue_render(mesh, hand_pos, hand_orient, &params, -1);
    mesh_queue_draw();
    mesh_queue_begin();
    // Leaves after the new queue level has been begun, so the caller finds one open with or
    // without a flash.
    if (!flash) return;
    matrix3 o;
    // The muzzle tag is relative to the mesh, so it is rotated by the hand and then moved to it to
    // place the glare in the world.
    matrix_multiply(hand_orient, &o, muzzle_orient);
    vector3 at;
    vector_mul_matrix(muzzle_pos, &at, hand_orient);
    vector_add_in_place(&at, hand_pos);
    flash_spawn_glare(glare, &at, &o, true);
}

bool family_hand_muzzle(entity* holder, const vector3* muzzle_tag_pos, vector3* muzzle, matrix3* aim)
{
    vector3 hand_pos;
    matrix3 hand;
    // A failed prop point ends the shot just for a holder with neither character nor mesh. The
    // holder itself must not be null.
    if (!entity_get_prop_point(holder, entity_weapon_prop_point(holder), &hand_pos, &hand) &&
        holder->head.character == nullptr && holder->head.mesh == nullptr)
        return false;
    vector_mul_matrix(muzzle_tag_pos, muzzle, &hand);
    vector_add_in_place(muzzle, &hand_pos);
    const entity* target = entity_from_handle(entity_get_target(holder));
    if (target != nullptr) {
        vector3 at, dir;
        entity_get_aim_point(holder, target, &at);
        // The aim runs from the muzzle, not the eye, so the shot converges on the aim point
        // although the gun is held off the eye line.
        vector_sub(&dir, &at, muzzle);
        vector_normalize_safe(&dir);
        matrix_from_forward(aim, &dir);
    } else {
        *aim = holder->eye_orientation;
    }
    return true;
}
