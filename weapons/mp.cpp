// The machine pistol: automatic, one round every 150 ms while the trigger is held and for at
// least 333 ms after a press, a fire sound that is not restarted while it plays, a release sound
// when firing ends, a player's cone that opens while firing; it shares its clip with the dual
// form. The nano machine pistol and the heavy machine gun are built on the same gun.
#include "weapons/mp.h"

#include <algorithm>

#include "audio_input/game_sound.h"
#include "core/random.h"
#include "entities/ai_cover.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/motion.h"
#include "entities/perception.h"
#include "gameplay/game_table.h"
#include "gameplay/ingame_frame.h"
#include "graphics/bitmap.h"
#include "graphics/gr_view.h"
#include "interface/hud.h"
#include "models/character.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "multiplayer/match_settings.h"
#include "objects/item.h"
#include "player_weapons/player.h"
#include "player_weapons/player_rumble.h"
#include "weapons/hand_held.h"

namespace {

}  // namespace

// Drives an automatic gun as a state machine: the trigger, reload, holster and draw calls ask
// set_state for a new state, and gun_process leaves it again when the matching animation or body
// action has ended. While firing, firing_frame asks the burst whether a round is due, fire spends
// and traces it, and round_done stops the firing after a failed shot or the last round. Constants
// come from the family record and differences between families from virtual hooks. start must come
// first, since the other methods read fam; it leaves a full gun put away, which gun_draw then
// brings out.
void mp_gun::start(auto_family* family)
{
    fam = family;
    clip = fam->clip_size;
    display_flags = 0;
    view_model = nullptr;
    spread_cos = fam->cone.max_cos;
    auto_load_bitmaps(fam);
    instance_flags = 13;
    state = GUN_PUT_AWAY;
}

void mp_gun::gun_add_rounds(int32_t n)
{
    clip = family_add_rounds(holder(), fam->ammo_type, clip, fam->clip_size, n, gun_get_max_reserve());
}
void mp_gun::gun_stop_sounds() { auto_stop_sound(&fire_sound); }

// Starts a burst but shoots nothing itself; rounds leave from gun_process. The dry-fire click
// needs clip and reserve both empty: with clip 0 and 40 in reserve the press is refused silently.
bool mp_gun::gun_fire_pressed(int32_t mode)
{
    if (state != GUN_IDLE || mode == 1) return false;
    entity* e = holder();
    if (gun_get_total_ammo() <= 0) {
        family_dry_fire(e);
        return false;
    }
    if (clip == 0) return false;  // the idle update starts the reload
    auto_burst_press(&burst);
    if (e == nullptr) return false;
    // One alert for the whole burst: the rounds raise none of their own.
    ai_alert_nearby(&e->head, &e->head.position, Game_table.alert_weapon_fire, 1);
    set_state(GUN_FIRING);
    return true;
}

bool mp_gun::gun_fire_released(int32_t mode)
{
    if (mode == 1 || state != GUN_FIRING) return false;
    // When the minimum burst is not over the gun stays in the firing state and firing_frame ends
    // it later. True is returned in both cases: the release was accepted, not necessarily carried
    // out.
    if (auto_burst_release(&burst, fam->min_burst_ms)) set_state(GUN_IDLE);
    return true;
}

bool mp_gun::gun_begin_offhand_throw()
{
    if (state != GUN_IDLE) return false;
    set_state(GUN_OFFHAND_WAIT);
    return true;
}

bool mp_gun::gun_reload(int32_t)
{
    if (clip == fam->clip_size || gun_get_reserve() == 0 || state != GUN_IDLE) return false;
    // Comes before the state change so that a family can prepare; the heavy machine gun starts its
    // belt timer here.
    reload_starting();
    set_state(GUN_RELOADING);
    return true;
}

// Returns 0 even when the press was refused; -1 means only that mode 1 is not supported. The
// release flag is set after an accepted press alone, so a refused order leaves nothing behind.
int32_t mp_gun::gun_fire_once(int32_t mode, int32_t)
{
    if (mode == 1) return -1;
    if (gun_fire_pressed(0)) gun_flags |= GF_AUTO_RELEASE;
    return 0;
}

int32_t mp_gun::gun_holster()
{
    if (state != GUN_IDLE) return -1;
    // The shared clip is synchronised with the twin before the gun goes away, and again in
    // gun_draw before it comes out, with the opposite argument.
    gun_sync_twin_clip(true);
    set_state(GUN_HOLSTERING);
    return 0;
}

void mp_gun::gun_draw()
{
    if (auto_draw_refused(holder())) return;
    if (state != GUN_PUT_AWAY) return;
    gun_sync_twin_clip(false);
    set_state(GUN_DRAWING);
}

void mp_gun::gun_fp_restart_animation(int32_t)
{
    if (shown() && view_model != nullptr && current_animation != nullptr)
        character_instance_stop(view_model, current_animation, nullptr);
    // Puts the next idle variation off by 15000 to 30000 ms: a remainder of 0 gives the shortest
    // wait, 15000 the longest.
    if (display_flags & FPF_IDLE_VARIATIONS) timestamp_set(idle_timer, 15000 + zq2::rand() % 15001);
}

void mp_gun::gun_fp_release_models()
{
    // The handle stays: a later start tests it and finds it no longer playing.
    if (stops_fire_sound_on_release()) snd_stop(fire_sound);
    fpgun_release_models(this);
    models_released();
}

void mp_gun::gun_render_ammo_hud()
{
    hud_draw_ammo(holder(), fam->ammo_type, fam->clip_size, clip, -1, -1, -1);
}

// Does nothing when the state is unchanged or the gun has no holder. During the switch the field
// still holds the old state, which the cases and entering_state may rely on; it is overwritten on
// the last line.
void mp_gun::set_state(int32_t next)
{
    entity* e = holder();
    if (next == state || e == nullptr) return;
    gun_fp_restart_animation(0);
    switch (next) {
    case GUN_IDLE:
        if (view_model != nullptr) character_instance_clear_actions(view_model);
        // The release is played only when coming from firing, so returning to idle from a reload
        // or a draw stays silent.
        if (state == GUN_FIRING) {
            auto_stop_sound(&fire_sound);
            play_release(e);
        }
        break;
    case GUN_RELOADING:
        // With reloads switched off in a match the clip is filled at once. next is changed to
        // idle, so the gun never enters the reloading state and entering_state is told idle.
        if (family_multiplayer() && !multi_settings.reloads) {
            finish_reload();
            next = GUN_IDLE;
            break;
        }
        // gun_process waits for this same animation, or for this same body action when the gun is
        // not shown. The names used in both places must match, or the state would end at once.
        if (shown()) fpgun_play_anim(this, reload_anim(), nullptr);
        else entity_start_action(e, EA_RELOAD, 1.0f, 0, true);
        ai_reload_take_cover(e, fam->take_cover_ms);
        break;
    case GUN_FIRING:
        timestamp_set(refire_timer, 0);  // the first round leaves in the next update
        break;
    case GUN_HOLSTERING:
        if (shown() && view_model != nullptr) {
            character_instance_clear_actions(view_model);
            fpgun_play_anim(this, "holster", "1");
        }
        break;
    case GUN_DRAWING:
        if (shown() && view_model != nullptr) {
            character_instance_clear_actions(view_model);
            fpgun_play_anim(this, "draw", nullptr);
            character_instance_process_anims(view_model, 0.034f);
        } else if (!shown() && !instant_third_person_moves()) {
            entity_start_action(e, EA_UNHOLSTER, 1.0f, 0, true);
        }
        break;
    case GUN_OFFHAND_WAIT:
        if (shown()) fpgun_play_anim(this, "offhand_wait", nullptr);
        else entity_start_action(e, EA_OFFHAND_THROW, 1.0f, 0, true);
        break;
    default:
        break;
    }
    entering_state(next);
    state = next;
}

// Fires one round and reports whether it left. The clip is lowered after the origin has been
// found, so a refused shot costs no ammunition.
bool mp_gun::fire()
{
    entity* e = holder();
    if (e == nullptr || clip < 1) return false;
    vector3 start, muzzle;
    matrix3 aim;
    if (!auto_round_origin(e, shown(), fam, 0, &start, &aim, &muzzle)) return false;
    const int32_t old = clip;
    --clip;
    auto_player_round_feedback(e, old, clip, 0);
    auto_start_fire_sound(&fire_sound, fam->fire_sounds[0], e, 0.0f, &start);
    gun_flags |= GF_MUZZLE_FLASH;
    last_shot_frame = Render_frame_number;
    // Must come before the direction is worked out; the heavy machine gun switches muzzles here.
    before_round_direction();
    vector3 dir;
    auto_round_direction(e, &aim, spread_cos, fam, &dir);
    matrix3 shot;
    matrix_from_forward(&shot, &dir);
    // The trace gets a copy, so the tracer below still begins at the origin found above.
    vector3 from = start;
    auto_trace_round(this, &family_words[1], e, &from, &shot, fam);
    if (shown()) {
        gun_fp_restart_animation(2);
        if (casing_allowed())
            family_throw_casing(e, view_model, fam->tag_eject[0], &muzzle, &e->eye_orientation, 4.0f, 0.992f,
                                &fam->casing);
    } else {
        auto_count_tracer(&fam->tracer_count[0], e, &start, &aim);
    }
    // Holders without a body skip this, and a family can refuse it: the heavy machine gun allows
    // it in one motion state only.
    if (e->head.character != nullptr && fire_action_allowed(e)) entity_play_fire_action(e, 0);
    return true;
}

void mp_gun::finish_reload()
{
    entity* e = holder();
    // The old count is kept so that a player's display can roll from it to the new one, for
    // example from 5 to 32.
    const int32_t old = clip;
    clip = family_finish_reload(e, fam->ammo_type, clip, fam->clip_size, gun_get_max_reserve());
    if (e != nullptr && e->owner != nullptr) player_hud_ammo_roll(e->owner, old, clip, 333.33f);
}

// One update of the gun. Without a holder just the base processing runs. The cone is moved before
// the switch, so it opens or closes by the state the gun had when the update began.
void mp_gun::gun_process()
{
    fpgun_process_base(this);
    entity* e = holder();
    if (e == nullptr) return;
    frame_start();
    auto_move_cone(&spread_cos, fam, cone_opening(), Frametime);
    // Clears the flash of an earlier frame before the switch, so a round fired below keeps its
    // flash for drawing.
    if (last_shot_frame != Render_frame_number) gun_flags &= ~GF_MUZZLE_FLASH;
    const bool fp = shown() && view_model != nullptr;
    switch (state) {
    case GUN_IDLE:
        if (family_idle_frame(this, 0, clip, gun_get_reserve(), &idle_timer, &current_animation)) {
            reload_starting();
            set_state(GUN_RELOADING);
        }
        break;
    case GUN_RELOADING:
        // The clip is filled when the motion has ended, not when it starts. A shown gun without a
        // view model keeps waiting, because there is no animation to judge by.
        if (shown() ? (view_model != nullptr && !family_anim_running(view_model, reload_anim()))
                    : !entity_action_playing(e, EA_RELOAD)) {
            finish_reload();
            set_state(GUN_IDLE);
        }
        break;
    case GUN_FIRING:
        firing_frame(e);
        break;
    case GUN_HOLSTERING:
        if (fp && !family_anim_running(view_model, "holster")) set_state(GUN_PUT_AWAY);
        break;
    case GUN_DRAWING:
        // Not shown, a family with instant moves goes idle in the first update; the others wait
        // for the body action.
        if (shown() ? (view_model != nullptr && !family_anim_running(view_model, "draw"))
                    : (instant_third_person_moves() || !entity_action_playing(e, EA_UNHOLSTER)))
            set_state(GUN_IDLE);
        break;
    case GUN_OFFHAND_WAIT:
        if (shown() ? (view_model != nullptr && !family_anim_running(view_model, "offhand_wait"))
                    : (instant_third_person_moves() || !entity_action_playing(e, EA_OFFHAND_THROW)))
            set_state(GUN_IDLE);
        break;
    default:
        break;
    }
    // Stops a player's rumble in each update outside firing, so it ends however the firing was
    // left.
    if (shown() && state != GUN_FIRING && e->owner != nullptr) ffb_stop_untimed_entity(e->owner);
    if (fp) family_fp_animate(this, e, false);
}

void mp_gun::firing_frame(entity* e)
{
    const auto_step step = auto_burst_step(&burst, &refire_timer, e, Frametime);
    // The burst is over, including one whose trigger was let go before the minimum time.
    if (step == AUTO_STEP_END) {
        set_state(GUN_IDLE);
        return;
    }
    if (step == AUTO_STEP_ROUND) round_done(fire());
    // Runs after the round, so a single order gets its first shot before the trigger is released.
    // The machine pistol's 333 ms minimum then still lets about three rounds go, near 0, 150 and
    // 300 ms.
    release_if_ordered();
}

void mp_gun::round_done(bool fired)
{
    if (fired) {
        gun_flags |= GF_MUZZLE_FLASH;
        last_shot_frame = Render_frame_number;
    }
    // Clearing the burst's end timer keeps it from carrying over into the next press. With clip 0
    // the gun goes idle, and the idle update starts the reload if there is a reserve.
    if (!fired || clip == 0) {
        if (view_model != nullptr) character_instance_clear_actions(view_model);
        timestamp_invalidate(burst.burst_end_timer);
        set_state(GUN_IDLE);  // stops the fire sound and plays the release
    }
}

void mp_gun::release_if_ordered()
{
    if (gun_flags & GF_AUTO_RELEASE) {
        gun_fire_released(0);
        // Dropped even when the release was refused, for instance because the last round already
        // made the gun idle; otherwise it would cut off a later burst.
        gun_flags &= ~GF_AUTO_RELEASE;
    }
}

void mp_gun::gun_render_first_person(const vector3* eye, const matrix3* view, float heading_sway, float pitch_sway)
{
    if (view_model == nullptr || state == GUN_PUT_AWAY) return;
    if (state == GUN_DRAWING && character_instance_anim_time(view_model, "draw", nullptr) >= 1000.0f) return;
    entity* e = holder();
    // Remembered because the model is drawn with the family's own field of view; the last call
    // puts this one back. 90 stands in when none is set.
    const float view_fov = View_fov > 0.0f ? View_fov : 90.0f;
    gr_setup_3d(view, eye, static_cast<float>(fam->fp_fov), false, 0, false, false);
    mesh_queue_begin();
    const auto_fp_draw d{view_model,        fam->tag_pivot[0], fp_muzzle_tag(), &fam->fp_offset[0],
                         fam->fp_angles[0], (gun_flags & GF_MUZZLE_FLASH) != 0, fp_flash_bitmap(),
                         fp_textures()};
    vector3 pos;
    matrix3 orient;
    // Fills pos and orient, which the arm model and the family's extra meshes need, so it has to
    // be the first thing queued.
    auto_render_fp_model(d, e, eye, view, heading_sway, pitch_sway, &pos, &orient);
    if (arm_model != nullptr) {
        family_fp_queue_model(e, arm_model, eye, 0.25f, &pos, &orient);
    }
    // Must queue its meshes before the draw below. render_done follows the draw, because the heavy
    // machine gun resets its replacement texture there and the pass still needs it.
    render_after_model(&pos, &orient);
    mesh_queue_draw();
    render_done();
    gr_setup_3d(view, eye, view_fov, false, 0, false, false);
}

void mp_gun::gun_render_muzzle_flash()
{
    if (state == GUN_PUT_AWAY) return;
    auto_render_third_person(fam, holder(), &hand_position, &hand_orientation, (gun_flags & GF_MUZZLE_FLASH) != 0);
}

// ---- The machine pistol family ----

namespace {

// The order decides which replacement entry each file fills. The length 6 is repeated in
// Mp_textures and in the loop of mp_load; change all three together.
const char* const MP_TEXTURES[6] = {"MachinePistol-1st02.tga", "MachinePistol-1st03.tga", "MachinePistol-1st04.tga",
                                    "FPARM_SG01.tga",          "FPARM_SG03.tga",          "MachinePistol-1st01.tga"};
int32_t Mp_textures[6] = {-1, -1, -1, -1, -1, -1};

// Shared by all guns of the family, since start stores a pointer to it: a change made at level
// start reaches guns that already exist. The null second fire row goes with having a single gun.
auto_family Mp{
    .name = "mp",
    .weapon_type = WT_MP,
    .twin_type = WT_MP_DUAL,
    .ammo_type = AT_SMALL_ROUNDS,
    .class_mask = 23022,
    .min_burst_ms = 333,
    .offhand_delay_ms = 100,
    .take_cover_ms = 2000,
    .growth = 0.5f,
    .recovery = 1.0f,
    .bot_degrees = 4.0f,
    .sp_damage = 10.0f,
    .mp_damage = 10.0f,
    .world_mesh = "wep_machpistol.zqm",
    .fp_model = "fp_mp.zqc",
    .fp_package = "fp_mp_kcm.peg",
    .fp_skeleton = "MP_Right",
    .second_model = "fp_arm_2.zqc",
    .second_skeleton = "Offhand Grenade Throw",
    .eject_tag = "shell_eject_1",
    .fire_rows = {"MP fire right", nullptr},
    .release_row = "MP Release",
    .casing_mesh = "fp_pistol_shell.zqm",
    .bitmap_names = {"reticle_mp.tga", "reticle_mp_e.tga", "ws_mpistol.tga", "mws_mpistol.tga"},
    .effect_names = nullptr,
    .effect_count = 0,
};

family_pool<mp_gun, 64> Pool;

}  // namespace

// The array is static and mp_load rewrites it in place, so a kept pointer stays valid; its entries
// are -1 until the first load.
const int32_t* mp_fp_texture_handles() { return Mp_textures; }

void mp_load()
{
    // Emptying the pool first means that guns handed out before a load must not be used after it.
    Pool.clear();
    auto_family_load(&Mp);
    for (int i = 0; i < 6; ++i) Mp_textures[i] = bm_load(MP_TEXTURES[i]);
}

void mp_level_start() { auto_family_level_start(&Mp, 32, {1.0f, 1.0f, 2.0f, 2.5f, 6.0f, 4.0f}); }

gun* mp_alloc(bool load_model) { return auto_alloc(Pool, &Mp, load_model); }

void mp_free(gun* g) { auto_free(Pool, g); }

bool mp_list_fp_files(fp_file_list* list) { return auto_list_fp_files(&Mp, list); }

int32_t mp_pool_used() { return Pool.used(); }
