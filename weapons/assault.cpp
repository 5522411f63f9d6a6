// The assault rifle: hit-scan rounds in two modes. A primary press fires one burst (rounds every
// 150 ms for 400 ms, so three) and the control must be let go before the next; the secondary
// fires automatically while held, at least 100 ms a press, and only that fire opens the player's
// cone. The fire sound runs for the whole firing and the release sound ends it. Built on the
// machine pistol's gun: states, reloads, holster, draw and drawing are the same.
#include "entities/ai_seams.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/perception.h"
#include "gameplay/foley.h"
#include "gameplay/game_table.h"
#include "gameplay/gameplay.h"
#include "gameplay/ingame_frame.h"
#include "graphics/bitmap.h"
#include "models/character.h"
#include "effects/glare.h"
#include "player_weapons/player.h"
#include "weapons/assault.h"
#include "weapons/hand_held.h"
#include "weapons/mp.h"

namespace {

constexpr int32_t BURST_MS = 400;
constexpr float MIN_AUTOMATIC_MS = 100.0f;
constexpr int32_t TRACER_EVERY = 5;
constexpr int32_t RUMBLE_BURST = 9, RUMBLE_AUTOMATIC = 8;
constexpr uint32_t IF_BURST = 0x10;  // instance flag: the firing is a burst
const char* const TEXTURES[9] = {"fp-assaultrfl-01.tga", "fp-assaultrfl-02.tga", "fp-assaultrfl-03.tga",
                                 "fp-assaultrfl-04.tga", "fp-assaultrfl-05.tga", "fp-assaultrfl-06.tga",
                                 "FPARM_SG01.tga",       "FPARM_SG02.tga",       "FPARM_SG03.tga"};
int32_t Textures[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};

auto_family Assault{
    .name = "assault",
    .weapon_type = WT_ASSAULT,
    .twin_type = -1,
    .ammo_type = AT_MEDIUM_ROUNDS,
    .class_mask = 155118,
    .min_burst_ms = 0,
    .offhand_delay_ms = 400,
    .take_cover_ms = 3300,
    .growth = 0.5f,    // narrowest to widest in 2 s of automatic fire
    .recovery = 1.0f,  // and back in 1 s
    .bot_degrees = 4.0f,
    .sp_damage = 25.0f,
    .mp_damage = 15.0f,
    .world_mesh = "wep_assaultrfl.zqm",
    .fp_model = "fp_assault.zqc",
    .fp_package = "fp_assault_kcm.peg",
    .fp_skeleton = "Assault_Rifle",
    .second_model = "fp_arm_2.zqc",
    .second_skeleton = "Offhand Grenade Throw",
    .eject_tag = "shell_eject_1",
    .fire_rows = {"Assault Fire", "Assault Fire 2"},  // a player's, everyone else's
    .release_row = "Assault Release",
    .casing_mesh = "fp_asslt_shell.zqm",
    .bitmap_names = {"reticle_assault.tga", "reticle_assault_e.tga", "ws_assault.tga", "mws_assault.tga"},
    .effect_names = nullptr,
    .effect_count = 0,
    .flash_bitmaps = {"muzzleflash03.tga", nullptr},
};

struct assault_gun : mp_gun {
    bool burst_latched = false;  // set by a burst, cleared by every primary release
    timestamp burst_timer;       // the end of the running burst
    float fire_time_ms = 0.0f;   // how long the firing state has lasted

    void family_init()
    {
        mp_gun::family_init();
        burst_latched = false;
        timestamp_invalidate(burst_timer);
        fire_time_ms = 0.0f;
    }
    bool automatic() const { return state == GUN_FIRING && !(gun_flags & GF_PRIMARY_FIRE); }

    bool gun_is_firing(int32_t secondary) const override
    {
        return secondary ? automatic() && fire_time_ms >= MIN_AUTOMATIC_MS : burst_latched;
    }
    bool gun_fire_pressed(int32_t secondary) override;
    bool gun_fire_released(int32_t secondary) override;
    void gun_fp_load_muzzle_flash(int32_t) override
    {
        if (muzzle_flash_bitmap == -1) muzzle_flash_bitmap = bm_load("muzzleflash03.tga");
        gun_fp_restart_animation(0);
    }
    void models_created() override
    {
        if (muzzle_flash_bitmap == -1) muzzle_flash_bitmap = bm_load("muzzleflash03.tga");
    }
    // Only automatic fire opens the cone: never a burst.
    bool cone_opening() const override
    {
        return state == GUN_FIRING && !burst_latched && !timestamp_valid(burst_timer);
    }
    void entering_state(int32_t next) override;
    void play_release(entity* e) override
    {
        if (entity_is_player(e)) auto_play_release(fam->release_sound, e, 0.0f);
    }
    bool instant_third_person_moves() const override { return true; }
    void firing_frame(entity* e) override;
    bool fire_round();
};

family_pool<assault_gun, 64> Pool;

bool assault_gun::gun_fire_pressed(int32_t secondary)
{
    if (state != GUN_IDLE) return false;
    entity* e = holder();
    if (e == nullptr) return false;
    if (gun_get_total_ammo() <= 0 && e->owner != nullptr) {
        family_dry_fire(e);
        return false;
    }
    if (clip == 0) return false;  // the idle update starts the reload
    if (secondary) {
        burst_latched = false;
        fire_time_ms = 0.0f;
        gun_flags &= ~GF_PRIMARY_FIRE;
    } else {
        if (burst_latched) return false;
        gun_flags |= GF_PRIMARY_FIRE;
        timestamp_set(burst_timer, BURST_MS);
        burst_latched = true;
    }
    set_state(GUN_FIRING);
    return true;
}

bool assault_gun::gun_fire_released(int32_t secondary)
{
    if (!secondary) {
        burst_latched = false;
        return state == GUN_FIRING && (gun_flags & GF_PRIMARY_FIRE) && timestamp_valid(burst_timer);
    }
    if (!gun_is_firing(1)) return false;
    set_state(GUN_IDLE);
    return true;
}

void assault_gun::entering_state(int32_t next)
{
    switch (next) {
    case GUN_IDLE:
        gun_flags &= ~GF_PRIMARY_FIRE;
        // A burst ended by an empty clip leaves its timer behind; the next automatic fire
        // would read it as a burst that has run out and stop before its first round.
        timestamp_invalidate(burst_timer);
        break;
    case GUN_FIRING:
        if (gun_flags & GF_PRIMARY_FIRE) {
            if (shown() && view_model != nullptr) {
                character_instance_clear_actions(view_model);
                fpgun_play_anim(this, "fire", nullptr);  // once for the burst
            }
            instance_flags |= IF_BURST;
        } else {
            instance_flags &= ~IF_BURST;
            if (view_model != nullptr) character_instance_set_phase(view_model, 0.0f, true);
        }
        break;
    default:
        break;
    }
}

void assault_gun::firing_frame(entity* e)
{
    fire_time_ms += Frametime * 1000.0f;
    if (timestamp_valid(burst_timer) && timestamp_elapsed(burst_timer)) {
        set_state(GUN_IDLE);
    } else if (timestamp_valid(refire_timer) && timestamp_elapsed(refire_timer)) {
        timestamp_set(refire_timer, auto_round_interval(e));
        round_done(fire_round());
    }
    release_if_ordered();
}

bool assault_gun::fire_round()
{
    entity* e = holder();
    if (e == nullptr || clip < 1) return false;
    vector3 start, muzzle;
    matrix3 aim;
    if (!auto_round_origin(e, shown(), fam, 0, &start, &aim, &muzzle)) return false;
    const int32_t old = clip;
    --clip;
    auto_player_round_feedback(e, old, clip, 0);
    const bool player = entity_is_player(e);
    auto_start_fire_sound(&fire_sound, fam->fire_sounds[player ? 0 : 1], e, 0.0f, &start);
    vector3 dir;
    auto_round_direction(e, &aim, spread_cos, fam, &dir, burst_latched ? RUMBLE_BURST : RUMBLE_AUTOMATIC);
    matrix3 shot;
    matrix_from_forward(&shot, &dir);
    vector3 from = start;
    auto_trace_round(this, &family_words[1], e, &from, &shot, fam);
    ai_alert_nearby(&e->head, &start, Game_table.alert_weapon_fire, 1);
    if (shown()) {
        gun_fp_restart_animation(0);
        family_throw_casing(e, view_model, fam->tag_eject[0], &muzzle, &e->eye_orientation, 4.0f, 0.992f,
                            &fam->casing);
    } else {
        auto_count_tracer(&fam->tracer_count[0], e, &start, &aim, TRACER_EVERY, 1);
    }
    if (e->head.character != nullptr && entity_in_motion_state(e, 1)) entity_play_fire_action(e, 0);
    return true;
}

}  // namespace

void assault_load_world_model() { auto_load_world_model(&Assault); }

void assault_load()
{
    Pool.clear();
    auto_family_load(&Assault);
    Assault.glare = glare_type_find("Assault Muzzle Flash");
    for (int i = 0; i < 9; ++i) Textures[i] = bm_load(TEXTURES[i]);
}

void assault_level_start() { auto_family_level_start(&Assault, 48, {0.5f, 0.5f, 3.0f, 2.0f, 9.0f, 4.0f}); }

gun* assault_alloc(bool load_model) { return auto_alloc(Pool, &Assault, load_model); }

void assault_free(gun* g) { auto_free(Pool, g); }

bool assault_list_fp_files(fp_file_list* list) { return auto_list_fp_files(&Assault, list); }

int32_t assault_pool_used() { return Pool.used(); }

float assault_spread_cos(const gun* g)
{
    for (const assault_gun& r : Pool.pool.records)
        if (&r == g) return r.spread_cos;
    return 1.0f;
}

float assault_widest_cos() { return Assault.cone.min_cos; }
