// The automatic core of the machine pistols, their dual forms and the heavy machine gun.
#include "weapons/automatic.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "audio_input/game_sound.h"
#include "effects/effect.h"
#include "effects/effect_pool.h"
#include "effects/glare.h"
#include "effects/particles.h"
#include "entities/ai.h"
#include "entities/ai_seams.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/skill.h"
#include "gameplay/foley.h"
#include "gameplay/gameplay.h"
#include "graphics/bitmap.h"
#include "graphics/gr_screen.h"
#include "models/character.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "models/static_mesh.h"
#include "multiplayer/match_settings.h"
#include "objects/item.h"
#include "player_weapons/camera.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/player.h"
#include "player_weapons/player_rumble.h"
#include "player_weapons/projectile.h"

namespace {
constexpr float DEG = 3.14159265f / 180.0f;
constexpr uint32_t FLASH_MODE = 0x06008822u;
constexpr float FLASH_SIZE = 0.2f;
}  // namespace

// Expects the names and rates of the family to be filled in already. A family without a second
// fire row gets -1 for that sound, and the glare set here is a default that a family may replace
// afterwards, as the assault rifle does.
void auto_family_load(auto_family* f)
{
    for (int i = 0; i < 2; ++i) f->fire_sounds[i] = f->fire_rows[i] != nullptr ? foley_find(f->fire_rows[i]) : -1;
    f->release_sound = foley_find(f->release_row);
    f->glare = glare_type_find("MP Muzzle Flash");
    f->casing = debris_info{};
    f->casing.elasticity = 0.5f;
    f->casing.friction = 0.8f;
    f->casing.mesh = k3d_load(f->casing_mesh, 1, nullptr, 0, 0);
    f->casing.impact_sound = static_cast<float>(foley_find("Casing Drop"));
    // Clears bit 0x10 and sets the bits of 0x0B, leaving the other flags at their defaults from
    // the reset above.
    f->casing.flags = static_cast<uint8_t>((f->casing.flags & ~0x10u) | 0xBu);
    f->ammo_word = f->ammo_type;
    // The shot infos keep the addresses of the family's own damage and ammo word, not copies, so
    // the family must stay where it is in memory for as long as they are used.
    f->sp_shot = shot_info{&f->sp_damage, &f->ammo_word, -1};
    f->mp_shot = shot_info{&f->mp_damage, &f->ammo_word, -1};
    f->tracer_count[0] = f->tracer_count[1] = 0;
}

void auto_family_level_start(auto_family* f, int32_t clip_size, const auto_cone_degrees& deg)
{
    f->world_model = nullptr;  // the level arena that held it is gone
    const bool match = family_multiplayer(true);
    // Cosines run against the angles: the narrowest cone has the largest cosine. The assault
    // rifle's 0.5 and 3 degrees in single player give a max_cos of about 0.99996 and a min_cos of
    // about 0.99863.
    f->cone.max_cos = std::cos((match ? deg.narrow_mp : deg.narrow) * DEG);
    f->cone.min_cos = std::cos((match ? deg.wide_mp : deg.wide) * DEG);
    // Kept within 0 to 2 because it indexes Ai_spread_scale.
    const int32_t skill = std::clamp(gameplay_get_difficulty(), 0, 2);
    // Difficulty scales the angle in single player only; a match takes ai_mp as it stands.
    f->cone.ai_cos = std::cos((match ? deg.ai_mp : Ai_spread_scale[skill] * deg.ai) * DEG);
    f->clip_size = clip_size;
}

void auto_load_world_model(auto_family* f)
{
    f->world_model = k3d_load_for_level(&f->world_model, f->world_mesh);
    family_world_tags(f->world_model, &f->muzzle_pos, &f->muzzle_orient, &f->grip_pos, &f->grip_orient);
    // Level start clears the mesh but not this bitmap, so it is loaded once and kept across
    // levels.
    if (f->flame_bitmap < 0) f->flame_bitmap = bm_load("Flame01_02.tga");
}

void auto_load_bitmaps(auto_family* f)
{
    for (int i = 0; i < 4; ++i)
        if (f->bitmaps[i] < 0) f->bitmaps[i] = bm_load(f->bitmap_names[i]);
}

void auto_find_fp_tags(auto_family* f, character_instance* model, int32_t which)
{
    // The muzzle tag alone tells whether this slot has been searched. Once it is found, later
    // models of the family reuse all three indices, so they must share the same tag layout.
    if (model == nullptr || f->tag_muzzle[which] >= 0) return;
    f->tag_muzzle[which] = character_instance_find_tag(model, "muzzle_1");
    f->tag_eject[which] = character_instance_find_tag(model, f->eject_tag);
    f->tag_pivot[which] = character_instance_find_tag(model, "pivot_1");
}

bool auto_list_fp_files(const auto_family* f, fp_file_list* list)
{
    fp_file_list_add(list, f->fp_model, FP_FILE_CHARACTER);
    fp_file_list_add(list, f->second_model, FP_FILE_CHARACTER);
    fp_file_list_add(list, f->fp_package, FP_FILE_PEG);
    for (const char* flash : f->flash_bitmaps)
        if (flash != nullptr) fp_file_list_add(list, flash, FP_FILE_BITMAP);
    // The second package's name is built from the model's: "fp_arm_2.zqc" loses its extension and
    // becomes "fp_arm_2_kcm.peg". The family must therefore name a second model, since a
    // std::string cannot be made from null.
    const std::string second = f->second_model;
    fp_file_list_add(list, (second.substr(0, second.rfind('.')) + "_kcm.peg").c_str(), FP_FILE_PEG);
    for (int32_t i = 0; i < f->effect_count; ++i) fp_file_list_add(list, f->effect_names[i], FP_FILE_EFFECT);
    return true;
}

void auto_burst_press(auto_burst* b)
{
    b->burst_time = 0.0f;
    timestamp_invalidate(b->burst_end_timer);
}

bool auto_burst_release(auto_burst* b, int32_t min_burst_ms)
{
    // A release while the end timer runs changes nothing, so repeated releases can't push the end
    // of the burst back.
    if (timestamp_valid(b->burst_end_timer)) return false;
    if (b->burst_time < static_cast<float>(min_burst_ms)) {
        // With a minimum of 300 ms and a release after 120 ms, the timer is set for the remaining
        // 180 ms; auto_burst_step then reports the end when it runs out.
        timestamp_set(b->burst_end_timer, static_cast<int32_t>(static_cast<float>(min_burst_ms) - b->burst_time));
        return false;
    }
    return true;
}

int32_t auto_round_interval(const entity* holder)
{
    // A null holder gets the normal interval, and the powerup counts only in a match.
    const bool slow = holder != nullptr && family_multiplayer() && entity_powerup_active(holder, 3);
    return slow ? AUTO_ROUND_SLOW_MS : AUTO_ROUND_MS;
}

auto_step auto_burst_step(auto_burst* b, timestamp* round_timer, const entity* holder, float frame_seconds)
{
    b->burst_time += frame_seconds * 1000.0f;
    // Tested before the round timer, so when both run out in one frame the burst ends without
    // another round. Invalidating the timer makes the end reported once.
    if (timestamp_valid(b->burst_end_timer) && timestamp_elapsed(b->burst_end_timer)) {
        timestamp_invalidate(b->burst_end_timer);
        return AUTO_STEP_END;
    }
    if (timestamp_valid(*round_timer) && timestamp_elapsed(*round_timer)) {
        // The new interval counts from this frame, and a call yields at most one round. At 60 ms a
        // frame, a 150 ms interval therefore comes due after 180 ms.
        timestamp_set(*round_timer, auto_round_interval(holder));
        return AUTO_STEP_ROUND;
    }
    return AUTO_STEP_NONE;
}

void auto_move_cone(float* spread_cos, const auto_family* f, bool firing, float frame_seconds)
{
    const float d = f->cone.min_cos - f->cone.max_cos;  // widest minus narrowest: negative
    // The step is a share of the full range per second. A growth of 0.5 lowers the cosine from
    // narrowest to widest in 2 s, and a recovery of 1.0 brings it back in 1 s; the clamp below
    // absorbs any overshoot on long frames.
    const float change = firing ? d * f->growth : -d * f->recovery;
    *spread_cos = std::clamp(*spread_cos + change * frame_seconds, f->cone.min_cos, f->cone.max_cos);
}

float auto_bot_cone_cos(int32_t accuracy, float degrees)
{
    // The angle shrinks linearly with accuracy: 75 percent of a 4-degree cone leaves 1 degree. An
    // accuracy of 100 gives a cosine of 1, which is no spread.
    return std::cos((1.0f - static_cast<float>(accuracy) * 0.01f) * degrees * DEG);
}

void auto_round_direction(entity* holder, const matrix3* aim, float spread_cos, const auto_family* f, vector3* out,
                          int32_t rumble)
{
    // The order of the cases matters: a player's cone comes before the never-miss flag, and that
    // flag comes before a bot's accuracy. A bot outside a match falls through to the AI cone.
    if (obj_is_player(&holder->head)) {
        vector_random_in_cone(out, &aim->forward, spread_cos);
        if (holder->owner != nullptr) ffb_play(holder->owner, rumble);
    } else if (holder->entity_flags & EF_NEVER_MISSES) {
        *out = aim->forward;
    } else if (family_multiplayer() && holder->bot != nullptr) {
        vector_random_in_cone(out, &aim->forward, auto_bot_cone_cos(bot_accuracy_percent(holder), f->bot_degrees));
    } else {
        vector_random_in_cone(out, &aim->forward, f->cone.ai_cos);
    }
}

bool auto_round_origin(entity* holder, bool shown, const auto_family* f, int32_t which, vector3* start,
                       matrix3* aim, vector3* muzzle_point)
{
    // The shown gun traces from the eye so that rounds follow the view, while muzzle_point is
    // worked out apart for effects such as the casing. A shown gun whose holder is not a player
    // cannot fire.
    if (shown) {
        if (!entity_is_player(holder)) return false;
        *start = holder->eye_position;
        *aim = holder->eye_orientation;
        vector_mul_matrix(&f->fp_offset[which], muzzle_point, &holder->eye_orientation);
        vector_add_in_place(muzzle_point, &holder->eye_position);
        return true;
    }
    vector3 hand_pos;
    matrix3 hand;
    // Without a character the hand is the holder's own place on its mesh.
    if (!entity_get_prop_point(holder, entity_weapon_prop_point(holder), &hand_pos, &hand) &&
        holder->head.character == nullptr && holder->head.mesh == nullptr)
        return false;
    // The muzzle tag is relative to the hand, so it is turned by the hand's orientation first and
    // moved to the hand's position second.
    vector_mul_matrix(&f->muzzle_pos, start, &hand);
    vector_add_in_place(start, &hand_pos);
    *muzzle_point = *start;
    const entity* target = entity_from_handle(entity_get_target(holder));
    if (target != nullptr) {
        vector3 at, dir;
        // The aim is taken from the muzzle to the target's aim point, not along the eye, so the
        // line passes through the target even though the gun sits off to one side.
        entity_get_aim_point(holder, target, &at);
        vector_sub(&dir, &at, start);
        vector_normalize_safe(&dir);
        matrix_from_forward(aim, &dir);
    } else {
        *aim = holder->eye_orientation;
    }
    return true;
}

bool auto_trace_round(gun* g, int32_t* round_parity, entity* holder, vector3* start, const matrix3* shot,
                      const auto_family* f)
{
    const bool player = entity_is_player(holder);
    // Starting at 0, the parity goes 1, 0, 1, 0, so a non-player's second, fourth and sixth rounds
    // are traced. The assault rifle ignores the result, so its untraced rounds still use
    // ammunition and make noise. A player's rounds leave the parity alone.
    if (!player) *round_parity = (*round_parity + 1) % 2;
    if (!player && *round_parity != 0) return false;
    gun_fire_bullet(g, start, shot, holder, family_multiplayer() ? &f->mp_shot : &f->sp_shot, true);
    return true;
}

void auto_count_tracer(int32_t* count, entity* holder, const vector3* start, const matrix3* aim, int32_t every,
                       int32_t kind)
{
    *count = (*count + 1) % every;
    // The count has already been advanced and wrapped, so with an interval of 4 it runs 1, 2, 3, 0
    // and the fourth round launches. Guns passed the same family counter share this sequence.
    if (*count != 0) return;
    projectile* p = proj_create(3, holder->head.room, holder->head.handle, start, aim);
    if (p != nullptr) tracer_set_kind(p, kind);
}

void auto_start_fire_sound(int32_t* instance, int32_t row, entity* holder, float pan, const vector3* at)
{
    // Called for each round, yet a sound still playing is left to run, so one instance spans
    // several rounds.
    if (snd_is_playing(*instance)) return;
    *instance = entity_is_player(holder) ? foley_play_at(row, pan) : foley_play_on_object(row, at, true);
}

void auto_stop_sound(int32_t* instance)
{
    snd_stop(*instance);
    *instance = -1;
}

void auto_play_release(int32_t row, entity* holder, float pan)
{
    if (holder == nullptr) return;
    if (entity_is_player(holder)) foley_play_at(row, pan);
    else foley_play_on_object(row, &holder->head.position, true);
}

bool auto_draw_refused(const entity* holder)
{
    return multi_is_bag_game() && multi_settings.disarm_bagman && holder != nullptr &&
           bagman_get_carrier() == holder->head.handle;
}

void auto_player_round_feedback(entity* holder, int32_t from, int32_t to, int32_t counter)
{
    // The counter and the camera belong to the owning player, so a holder without one gets no
    // feedback.
    if (holder->owner == nullptr) return;
    player_hud_ammo_roll(holder->owner, from, to, 166.66f, counter);
    if (holder->owner->camera != nullptr) camera_shake(holder->owner->camera, 0.00005f, 0.01f);
}

void auto_render_fp_model(const auto_fp_draw& d, entity* holder, const vector3* eye, const matrix3* view,
                          float heading_sway, float pitch_sway, vector3* pos, matrix3* orient)
{
    // The angles are stored pitch first, but the transform takes heading first, hence index 1
    // before index 0. The third angle is not used here.
    family_fp_transform(d.model, d.pivot_tag, eye, view, d.offset, d.angles[1] + heading_sway,
                        d.angles[0] + pitch_sway, pos, orient);
    // Needs the pos and orient just computed, since the muzzle tag is placed in the world through
    // them. While the game is paused no new flash is spawned.
    if (d.muzzle_tag >= 0 && d.flash && !gameplay_is_paused() && fpgun_is_shown()) {
        vector3 muzzle;
        matrix3 muzzle_orient;
        character_instance_get_tag_world(d.model, d.muzzle_tag, orient, pos, &muzzle_orient, &muzzle);
        gr_set_bitmaps(d.flash_bitmap, -1);
        gr_set_color(128, 128, 128, 128);
        flash_spawn_sprite(&muzzle, FLASH_SIZE, FLASH_MODE, true, true);
    }
    flash_render();
    mesh_render_params params;
    mesh_render_params_init(&params);
    fpgun_prepare_render(holder, eye, 0.25f, 1, 1, &params);
    params.texture_overrides = d.textures;
    character_instance_queue_render(d.model, pos, orient, &params);
    fpgun_render_model(holder, &params);
}

void auto_render_third_person(auto_family* f, entity* holder, const vector3* hand_pos, const matrix3* hand_orient,
                              bool flash)
{
    // Loads on first use after a level start has cleared the mesh. The second test covers a load
    // that gave nothing, in which case the gun is simply not drawn.
    if (f->world_model == nullptr) auto_load_world_model(f);
    if (f->world_model == nullptr) return;
    family_render_carried(holder, f->world_model, hand_pos, hand_orient, flash, f->glare, &f->muzzle_pos,
                          &f->muzzle_orient);
}

namespace {
void free_emitters(auto_glow* glow)
{
    effect_object& e = glow->obj;
    // Bounded by the array size as well as the count. Clearing each slot, the count and the maker
    // leaves the glow unowned, so a second release finds nothing to free.
    for (int32_t i = 0; i < e.emitter_count && i < EFFECT_MAX_VALUES; ++i) {
        if (e.emitters[i] != nullptr) particle_emitter_free(e.emitters[i]);
        e.emitters[i] = nullptr;
    }
    e.emitter_count = 0;
    glow->maker = nullptr;
}
}  // namespace

void auto_glow_setup(auto_glow* glow, const void* gun, vfx_entry* effect)
{
    // Must come before the count is reset below, or the emitters of the previous gun could no
    // longer be reached to free them.
    if (glow->maker != nullptr) free_emitters(glow);
    effect_object& e = glow->obj;
    e.head.host = OBJ_HANDLE_NONE;
    e.head.flags = 0;
    e.mode = 4;
    e.time = 0.0f;
    e.fade = 1.0f;
    e.ambient_emitter = -1;
    e.effect = effect;
    e.emitter_count = 0;
    const vfx_data* data = effect != nullptr ? effect->data : nullptr;
    // Without effect data the maker stays null, which makes auto_glow_frame and auto_glow_render
    // skip the glow.
    if (data == nullptr) return;
    const int32_t n = std::min(data->emitter_count, EFFECT_MAX_VALUES);
    for (int32_t i = 0; i < n; ++i) e.emitters[i] = particle_emitter_create(data, i, true);
    e.emitter_count = n;
    // Ownership is recorded once the emitters exist; from here only this gun's release, or another
    // setup, frees them.
    glow->maker = gun;
    effect_play(&e, EFFECT_MODE_LOOP);
}

void auto_glow_release(auto_glow* glow, const void* gun)
{
    // A gun whose glow has since been set up for another gun fails this test, so putting it away
    // late can't switch off the newer gun's glow.
    if (gun == nullptr || glow->maker != gun) return;
    free_emitters(glow);
    glow->obj.flags &= ~(EFFECT_PLAYING | EFFECT_VISIBLE);
}

bool auto_glow_held_by(const auto_glow* glow, const void* gun) { return gun != nullptr && glow->maker == gun; }

void auto_glow_frame(auto_glow* glow)
{
    if (glow->obj.effect != nullptr && glow->maker != nullptr) effect_frame(&glow->obj);
}

void auto_glow_render(auto_glow* glow, character_instance* model, int32_t tag, const vector3* pos,
                      const matrix3* orient)
{
    if (glow->maker == nullptr || model == nullptr || tag < 0) return;
    character_instance_get_tag_world(model, tag, orient, pos, &glow->obj.head.orientation, &glow->obj.head.position);
    effect_render(&glow->obj);
}

void auto_set_chrome(character_instance* model)
{
    // The flag goes on the base character, not on this instance, so other instances of the same
    // base get it too.
    if (model != nullptr && model->base != nullptr) model->base->flags |= BASE_CHARACTER_CHROME;
}

void auto_sync_twin_clip(entity* holder, int32_t twin_type, int32_t* clip, bool give)
{
    if (holder == nullptr || twin_type < 0) return;
    // The cast gives null both when the holder has no gun of that type and when that gun shares no
    // clip; either way the clip is left as it was.
    auto* twin = dynamic_cast<auto_twin*>(entity_find_weapon(holder, twin_type));
    if (twin == nullptr) return;
    if (give) twin->set_twin_clip(*clip);
    else *clip = twin->twin_clip();
}

bool auto_gun::gun_get_muzzle_transform(vector3* p, matrix3* o)
{
    *p = fam->muzzle_pos;
    *o = fam->muzzle_orient;
    return true;
}

bool auto_gun::gun_get_grip_transform(vector3* p, matrix3* o)
{
    *p = fam->grip_pos;
    *o = fam->grip_orient;
    return true;
}

int32_t auto_gun::gun_get_item_type() const { return item_type_for_weapon(fam->weapon_type); }

void auto_gun::gun_add_reserve(int32_t n) { family_add_reserve(holder(), fam->ammo_type, n, gun_get_max_reserve()); }

void auto_gun::gun_fp_load_muzzle_flash(int32_t)
{
    // Loads only into an empty slot, so a bitmap chosen earlier by the family is kept.
    if (muzzle_flash_bitmap == -1) muzzle_flash_bitmap = bm_load("muzzleflash01.tga");
    gun_fp_restart_animation(0);
}

void auto_gun::auto_set_angles(int32_t which, float a, float b, float c)
{
    // Stored in the family, not the gun, so a change moves each gun of that family.
    fam->fp_angles[which][0] = a;
    fam->fp_angles[which][1] = b;
    fam->fp_angles[which][2] = c;
}

void auto_gun::auto_get_angles(int32_t which, float* a, float* b, float* c)
{
    // Callers may pass null for an angle they do not need.
    if (a != nullptr) *a = fam->fp_angles[which][0];
    if (b != nullptr) *b = fam->fp_angles[which][1];
    if (c != nullptr) *c = fam->fp_angles[which][2];
}

void auto_gun::create_models(mem_group* memory, bool preloaded)
{
    if (preloaded)
        fpgun_load_models_preloaded(this, memory, fam->fp_package, fam->fp_model, fam->fp_skeleton, fam->second_model,
                                    fam->second_skeleton, fam->effect_names, fam->effect_count);
    else
        fpgun_load_models(this, memory, fam->fp_package, fam->fp_model, fam->fp_skeleton, fam->second_model,
                          fam->second_skeleton, fam->effect_names, fam->effect_count);
    // Runs after the load because it searches the freshly made view_model, and does nothing if
    // that is null.
    auto_find_fp_tags(fam, view_model, 0);
    // A dual form's second gun takes the arms' place.
    if (gun_class_has_flag(GUN_CLASS_DUAL)) auto_find_fp_tags(fam, arm_model, 1);
    // The family's hook runs before the default flash is loaded, so a family can fill
    // muzzle_flash_bitmap with its own, as the assault rifle does, and the next line then leaves
    // it alone.
    models_created();
    if (muzzle_flash_bitmap == -1) muzzle_flash_bitmap = bm_load("muzzleflash01.tga");
    gun_fp_restart_animation(2);
}
