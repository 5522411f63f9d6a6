// The dual pistols: a pistol in each hand, the primary control working the right one and the
// secondary the left, each semi-automatic like the single pistol (one shot a press, the next
// press taken 20 ms after the release), heard on its own side, with its own clip, cone, model
// and flash. The two-gun bookkeeping (hand states, clips, reloads, holster and draw of both,
// both models drawn) is the dual machine pistols'; the right clip is shared with the pistol.
#include <initializer_list>

#include "entities/combat.h"
#include "entities/ai_seams.h"
#include "entities/entity.h"
#include "entities/perception.h"
#include "entities/skill.h"
#include "gameplay/foley.h"
#include "gameplay/game_table.h"
#include "gameplay/gameplay.h"
#include "gameplay/ingame_frame.h"
#include "graphics/bitmap.h"
#include "models/character.h"
#include "player_weapons/camera.h"
#include "player_weapons/player.h"
#include "player_weapons/player_rumble.h"
#include "effects/glare.h"
#include "weapons/glock_dual.h"
#include "weapons/hand_held.h"
#include "weapons/mp_dual.h"

namespace {

constexpr float PAN[2] = {0.5f, -0.5f};  // right, left
constexpr uint32_t FLASH[2] = {GF_MUZZLE_FLASH, GF_SECOND_MUZZLE_FLASH};
constexpr uint32_t AUTO_RELEASE[2] = {GF_AUTO_RELEASE_FIRST, GF_AUTO_RELEASE_SECOND};
constexpr float AI_DEGREES = 6.0f;

auto_family Dual{
    .name = "glock dual",
    .weapon_type = WT_GLOCK_DUAL,
    .twin_type = WT_GLOCK,
    .ammo_type = AT_SMALL_ROUNDS,
    .class_mask = 116718,
    .min_burst_ms = 0,
    .offhand_delay_ms = 100,
    .take_cover_ms = 2000,
    .growth = 0.0f,    // a shot widens the cone, not the time spent firing
    .recovery = 0.2f,  // of (widest - narrowest) a second at rest
    .bot_degrees = AI_DEGREES,
    .sp_damage = 10.0f,
    .mp_damage = 10.0f,
    .world_mesh = "wep_pistol.zqm",
    .fp_model = "fp_glock.zqc",
    .fp_package = "fp_glock_kcm.peg",
    .fp_skeleton = "12mm handgun",
    .second_model = "fp_glock_2.zqc",
    .second_skeleton = "12mm handgun left",
    .eject_tag = "shell_eject_1",
    .fire_rows = {"Handgun Fire", "Handgun Fire"},
    .release_row = "",
    .casing_mesh = "fp_pistol_shell.zqm",
    .bitmap_names = {"reticle_glock.tga", "reticle_glock_e.tga", "ws_dpistol.tga", "mws_dpistol.tga"},
    .effect_names = nullptr,
    .effect_count = 0,
};

struct glock_dual_gun : mp_dual_gun {
    void start(auto_family* family)
    {
        mp_dual_gun::start(family);
        timestamp_set(refire_timer, 0);
        timestamp_set(second_refire_timer, 0);
    }

    bool gun_fire_pressed(int32_t which) override;
    bool gun_fire_released(int32_t which) override;
    void gun_process() override;
    void gun_fp_load_muzzle_flash(int32_t) override
    {
        if (muzzle_flash_bitmap == -1) muzzle_flash_bitmap = bm_load("muzzleflash01.tga");
        gun_fp_restart_animation(2);
        first_state = second_state = GUN_PUT_AWAY;
    }
    // Firing and going idle start nothing of their own: the shot plays "fire" on its model.
    void set_one_hand_state(int32_t which, int32_t next) override
    {
        if (next != GUN_IDLE && next != GUN_FIRING) {
            mp_dual_gun::set_one_hand_state(which, next);
            return;
        }
        int32_t& st = state_of(which);
        if (st == next) return;
        gun_fp_restart_animation(which);
        st = next;
    }
    void firing_frame(int32_t which, entity* e) override;
    // A player reloads the pistol that ran dry; any other holder reloads both.
    int32_t dry_reload_hands(int32_t which, const entity* e) const override
    {
        return entity_is_player(e) ? which : 2;
    }
    bool fire_pistol(int32_t which);
};

family_pool<glock_dual_gun, 32> Pool;

bool glock_dual_gun::gun_fire_pressed(int32_t which)
{
    entity* e = holder();
    if (e == nullptr || first_state == GUN_PUT_AWAY) return false;
    const int32_t w = which == 1 ? 1 : 0;
    const timestamp& t = refire_of(w);
    if (!timestamp_valid(t) || !timestamp_elapsed(t)) return false;
    if (gun_get_total_ammo() <= 0 && e->owner != nullptr) {
        family_dry_fire(e);
        return false;
    }
    if (state_of(w) != GUN_IDLE) return false;
    set_hand_state(w, GUN_FIRING);
    return true;
}

bool glock_dual_gun::gun_fire_released(int32_t which)
{
    const int32_t w = which == 1 ? 1 : 0;
    if (state_of(w) != GUN_FIRING) return false;
    set_hand_state(w, GUN_IDLE);
    entity* e = holder();
    const bool slow = e != nullptr && family_multiplayer() && entity_powerup_active(e, 3);
    timestamp_set(refire_of(w), slow ? 9 : 20);
    return true;
}

void glock_dual_gun::firing_frame(int32_t w, entity* e)
{
    int32_t& c = clip_of(w);
    timestamp& t = refire_of(w);
    if (c > 0) {
        if (timestamp_valid(t) && timestamp_elapsed(t)) {
            timestamp_invalidate(t);
            if (fire_pistol(w)) {
                const int32_t old = c--;
                gun_flags |= FLASH[w];
                (w ? family_words[0] : last_shot_frame) = Render_frame_number;
                if (e->owner != nullptr) player_hud_ammo_roll(e->owner, old, c, 166.66f, w);
            }
        }
    } else if (entity_is_player(e)) {
        player_negative_beep();  // not restarted while it plays
    }
    if (gun_flags & AUTO_RELEASE[w]) {
        gun_fire_released(w);
        gun_flags &= ~AUTO_RELEASE[w];
    }
}

bool glock_dual_gun::fire_pistol(int32_t w)
{
    entity* e = holder();
    if (e == nullptr) return false;
    vector3 start, muzzle;
    matrix3 aim;
    if (!auto_round_origin(e, shown(), fam, w, &start, &aim, &muzzle)) return false;
    if (e->owner != nullptr && e->owner->camera != nullptr) camera_shake(e->owner->camera, 0.00005f, 0.01f);
    vector3 dir;
    if (!obj_is_player(&e->head) && !(e->entity_flags & EF_NEVER_MISSES) && family_multiplayer() && e->bot != nullptr)
        vector_random_in_cone(&dir, &aim.forward, auto_bot_cone_cos(bot_accuracy_percent(e), AI_DEGREES));
    else
        family_shot_direction(e, &aim, &spread[w], &fam->cone, &dir);
    if (obj_is_player(&e->head) && e->owner != nullptr) ffb_play(e->owner, 4);
    matrix3 shot;
    matrix_from_forward(&shot, &dir);
    gun_fire_bullet(this, &start, &shot, e, family_multiplayer() ? &fam->mp_shot : &fam->sp_shot, true);
    ai_alert_nearby(&e->head, &start, Game_table.alert_weapon_fire, 1);
    if (entity_is_player(e)) foley_play_at(fam->fire_sounds[w], PAN[w]);
    else foley_play_on_object(fam->fire_sounds[w], &start, true);
    if (shown()) {
        if (w == 0) fpgun_play_anim(this, "fire", nullptr);
        else fpgun_play_anim_second(this, "fire", nullptr);
        family_throw_casing(e, model_of(w), fam->tag_eject[w], &muzzle, &e->eye_orientation, 4.0f, 0.992f,
                            &fam->casing);
    }
    if (e->head.character != nullptr) entity_play_fire_action(e, w);
    return true;
}

void glock_dual_gun::gun_process()
{
    // The pistols have no arm loops (no class flag 11): without their own "idle" under the
    // one-shots, a model with nothing playing has no pose and vanishes from the view.
    if (shown() && first_state != GUN_PUT_AWAY)
        for (character_instance* m : {view_model, arm_model})
            if (m != nullptr && !family_anim_running(m, "idle")) character_instance_play(m, "idle", 1.0f, false, nullptr);
    mp_dual_gun::gun_process();
}

}  // namespace

void glock_dual_load_world_model() { auto_load_world_model(&Dual); }

void glock_dual_load()
{
    Pool.clear();
    auto_family_load(&Dual);
    Dual.glare = glare_type_find("Glock Muzzle Flash");
    Dual.casing.elasticity = 0.5f;
    Dual.casing.friction = 0.8f;
}

void glock_dual_level_start()
{
    auto_family_level_start(&Dual, 16, {1.0f, 1.0f, 2.0f, 2.0f, AI_DEGREES, AI_DEGREES});
    Dual.cone.step = (Dual.cone.min_cos - Dual.cone.max_cos) / 8.0f;
}

gun* glock_dual_alloc(bool load_model) { return auto_alloc(Pool, &Dual, load_model); }

void glock_dual_free(gun* g) { auto_free(Pool, g); }

bool glock_dual_list_fp_files(fp_file_list* list) { return auto_list_fp_files(&Dual, list); }

int32_t glock_dual_pool_used() { return Pool.used(); }

float glock_dual_spread_cos(const gun* g, int32_t which)
{
    for (const glock_dual_gun& r : Pool.pool.records)
        if (&r == g) return r.spread[which == 1 ? 1 : 0];
    return 1.0f;
}

float glock_dual_widest_cos() { return Dual.cone.min_cos; }
