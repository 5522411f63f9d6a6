// The dual machine pistols: two automatic pistols in one gun, the primary control working the
// right one and the secondary the left, each firing as the machine pistol does (367 ms minimum
// burst each), heard right and left; the right clip is shared with the single machine pistol.
#include "weapons/mp_dual.h"

#include <algorithm>

#include "audio_input/game_sound.h"
#include "core/random.h"
#include "entities/ai_cover.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/motion.h"
#include "entities/perception.h"
#include "gameplay/foley.h"
#include "gameplay/game_table.h"
#include "gameplay/ingame_frame.h"
#include "graphics/bitmap.h"
#include "graphics/gr_view.h"
#include "interface/hud.h"
#include "models/character.h"
#include "models/mesh_queue.h"
#include "multiplayer/match_settings.h"
#include "objects/item.h"
#include "player_weapons/camera.h"
#include "player_weapons/player.h"
#include "player_weapons/player_rumble.h"
#include "weapons/hand_held.h"

namespace {

// Tables for the two hands, indexed by w: 0 for the first gun and 1 for the second, as in clip_of,
// state_of and model_of. A press arms bursts[w] and puts that gun into firing, gun_process steps
// it through hand_frame and firing_frame, and fire sends each round out with the pan and flash bit
// found here. The order of the entries has to match in all the tables.
constexpr float PAN[2] = {0.5f, -0.5f};  // right, left
constexpr uint32_t FLASH[2] = {GF_MUZZLE_FLASH, GF_SECOND_MUZZLE_FLASH};
// Set by gun_fire_once and cleared by firing_frame, one bit a gun, so that a single shot from one
// gun does not release the other.
constexpr uint32_t AUTO_RELEASE[2] = {GF_AUTO_RELEASE_FIRST, GF_AUTO_RELEASE_SECOND};

}  // namespace

// Prepares the gun for its family with both clips full. The family pointer is stored first because
// the clip size, the cones and the bitmaps are read through it.
void mp_dual_gun::start(auto_family* family)
{
    fam = family;
    clip = second_clip = fam->clip_size;
    spread[0] = spread[1] = fam->cone.max_cos;
    display_flags = 0;
    view_model = arm_model = nullptr;
    auto_load_bitmaps(fam);
    instance_flags = 13;
    second_state = GUN_IDLE;
    // gun_draw tests the first gun's state alone, so put away here is what lets the first draw
    // through; the draw then moves both guns to the same state.
    first_state = GUN_PUT_AWAY;
}

// Fills the first clip, then the second, and sends what is left to the reserve. With a clip size
// of 30, clips of 20 and 25 and n = 40, the first takes 10, the second 5 and the reserve is
// offered 25.
void mp_dual_gun::gun_add_rounds(int32_t n)
{
    for (int32_t* c : {&clip, &second_clip}) {
        // The upper bound of max(n, 0) keeps a negative n from draining the clips; such an n
        // reaches the reserve call unchanged.
        const int32_t taken = std::clamp(fam->clip_size - *c, 0, std::max(n, 0));
        *c += taken;
        n -= taken;
    }
    family_add_reserve(holder(), fam->ammo_type, n, gun_get_max_reserve());
}

void mp_dual_gun::gun_stop_sounds()
{
    for (int32_t& s : fire_sounds) auto_stop_sound(&s);
}

// Moves one gun to a new state and starts what belongs to it. st is a reference to the stored
// state and is written last, so the cases below still see the state being left, and a case may
// replace next before it is stored.
void mp_dual_gun::set_one_hand_state(int32_t w, int32_t next)
{
    entity* e = holder();
    int32_t& st = state_of(w);
    // Entering the current state again does nothing, so an animation is not restarted and a
    // running refire timer is not set back.
    if (st == next) return;
    gun_fp_restart_animation(w);
    character_instance* model = model_of(w);
    switch (next) {
    case GUN_IDLE:
        if (model != nullptr) character_instance_clear_actions(model);
        // Only a gun that was firing has a fire sound to end, so going idle after a reload or a
        // draw plays no release.
        if (st == GUN_FIRING) {
            auto_stop_sound(&fire_sounds[w]);
            auto_play_release(fam->release_sound, e, PAN[w]);
        }
        break;
    case GUN_RELOADING:
        // In a match with reloads off the clip is filled at once and the gun goes to idle, with no
        // animation or wait.
        if (family_multiplayer() && !multi_settings.reloads) {
            finish_reload(w);
            next = GUN_IDLE;
            break;
        }
        // A shown gun reloads on its first-person model, any other through the holder's action.
        // hand_frame makes the same choice when it waits for the end, so the two tests must stay
        // alike.
        if (shown()) {
            if (model != nullptr) character_instance_clear_actions(model);
            if (w == 0) fpgun_play_anim(this, "reload", nullptr);
            else fpgun_play_anim_second(this, "reload", nullptr);
        } else {
            entity_start_action(e, EA_RELOAD, 1.0f, 0, true);
        }
        ai_reload_take_cover(e, fam->take_cover_ms);
        break;
    case GUN_FIRING:
        timestamp_set(refire_of(w), 0);  // the first round leaves in the next update
        break;
    case GUN_HOLSTERING:
        // The first gun's call plays the animation on both models. The call for the second gun
        // follows from set_hand_state and only stores the state.
        if (w == 0 && shown()) {
            fpgun_play_anim(this, "holster", nullptr);
            fpgun_play_anim_second(this, "holster", nullptr);
        }
        break;
    case GUN_DRAWING:
        if (w != 0) break;
        if (shown()) {
            fpgun_play_anim(this, "draw", nullptr);
            fpgun_play_anim_second(this, "draw", nullptr);
            // Moves the models 0.034 s into the draw right away, ahead of the next gun_process.
            for (character_instance* m : {view_model, arm_model})
                if (m != nullptr) character_instance_process_anims(m, 0.034f);
        } else {
            entity_start_action(e, EA_UNHOLSTER, 1.0f, 0, true);
        }
        break;
    default:
        break;
    }
    st = next;
}

// Applies a state to the first gun, the second or both; a value other than 0 or 1 means both, the
// first going first. Without a holder nothing changes. The call is virtual, so a derived gun can
// alter what each hand does.
void mp_dual_gun::set_hand_state(int32_t which, int32_t next)
{
    if (holder() == nullptr) return;
    if (which != 1) set_one_hand_state(0, next);
    if (which != 0) set_one_hand_state(1, next);
}

// Starts one gun firing if it is idle and has a round in its own clip. The round itself leaves
// later, from firing_frame. Both refusals for lack of rounds are heard only when the holder has an
// owner.
bool mp_dual_gun::gun_fire_pressed(int32_t which)
{
    entity* e = holder();
    if (e == nullptr) return false;
    // The total covers both clips and the reserve, so the dry fire is for a gun that has nothing
    // left at all; one empty clip gets the beep below instead.
    if (gun_get_total_ammo() <= 0 && e->owner != nullptr) {
        family_dry_fire(e);
        return false;
    }
    const int32_t w = which == 1 ? 1 : 0;
    if (clip_of(w) == 0) {
        if (e->owner != nullptr) player_negative_beep();
        return false;
    }
    if (state_of(w) != GUN_IDLE) return false;
    // The burst is armed before the state changes, since firing_frame reads it as soon as the gun
    // counts as firing.
    auto_burst_press(&bursts[w]);
    ai_alert_nearby(&e->head, &e->head.position, Game_table.alert_weapon_fire, 1);
    set_hand_state(w, GUN_FIRING);
    return true;
}

// Ends the burst now if auto_burst_release allows it. Otherwise the gun stays in firing and
// firing_frame stops it when auto_burst_step reports the end. True means the release was accepted,
// not that the gun has stopped.
bool mp_dual_gun::gun_fire_released(int32_t which)
{
    const int32_t w = which == 1 ? 1 : 0;
    if (state_of(w) != GUN_FIRING) return false;
    if (auto_burst_release(&bursts[w], fam->min_burst_ms)) set_hand_state(w, GUN_IDLE);
    return true;
}

// Starts a reload of one gun or both and tells whether any began. If both are asked for while the
// left is firing and the right is idle with 12 of 30 rounds, only the right reloads and the result
// is true.
bool mp_dual_gun::gun_reload(int32_t which)
{
    if (gun_get_reserve() == 0) return false;
    const auto reloadable = [&](int32_t w) { return state_of(w) == GUN_IDLE && clip_of(w) != fam->clip_size; };
    if (which == 0 || which == 1) {
        if (!reloadable(which)) return false;
        set_hand_state(which, GUN_RELOADING);
        return true;
    }
    // Both: each idle gun whose clip is not full; a gun that is busy is left alone.
    bool any = false;
    for (int32_t w = 0; w < 2; ++w)
        if (reloadable(w)) {
            set_hand_state(w, GUN_RELOADING);
            any = true;
        }
    return any;
}

int32_t mp_dual_gun::gun_fire_once(int32_t which, int32_t)
{
    // The flag is set only for an accepted press; left over from a refused one, it would cut short
    // a later burst.
    if (gun_fire_pressed(which)) gun_flags |= AUTO_RELEASE[which == 0 ? 0 : 1];
    return 0;
}

// Puts both guns away together, and refuses with -1 unless both are idle, so a burst or reload is
// never broken off from here.
int32_t mp_dual_gun::gun_holster()
{
    if (first_state != GUN_IDLE || second_state != GUN_IDLE) return -1;
    // The twin clip is synchronised before the state changes, with true here and false in
    // gun_draw.
    gun_sync_twin_clip(true);
    set_hand_state(2, GUN_HOLSTERING);
    return 0;
}

void mp_dual_gun::gun_draw()
{
    if (auto_draw_refused(holder())) return;
    if (first_state != GUN_PUT_AWAY) return;
    gun_sync_twin_clip(false);
    set_hand_state(2, GUN_DRAWING);
}

// Stops the tracked animation on one or both models and puts off the next idle variation. The
// delay is 15000 plus 0 to 15000, so the two guns, drawing separate numbers, seldom move at the
// same moment.
void mp_dual_gun::gun_fp_restart_animation(int32_t which)
{
    const bool variations = (display_flags & FPF_IDLE_VARIATIONS) != 0;
    if (which == 0 || which == 2) {
        if (shown() && view_model != nullptr && current_animation != nullptr)
            character_instance_stop(view_model, current_animation, nullptr);
        if (variations) timestamp_set(idle_timer, 15000 + zq2::rand() % 15001);
    }
    if (which == 1 || which == 2) {
        if (shown() && arm_model != nullptr && second_fp_anim != nullptr)
            character_instance_stop(arm_model, second_fp_anim, nullptr);
        if (variations) timestamp_set(second_idle_timer, 15000 + zq2::rand() % 15001);
    }
}

void mp_dual_gun::gun_fp_release_models()
{
    // The numbers are passed by value, unlike in gun_stop_sounds, which hands over each handle's
    // address.
    for (int32_t s : fire_sounds) snd_stop(s);  // the handles stay
    fpgun_release_models(this);
    // Called last, so a derived gun lets go of what it tied to the models after they are released.
    models_released();
}

void mp_dual_gun::gun_render_ammo_hud()
{
    hud_draw_ammo(holder(), fam->ammo_type, fam->clip_size, clip, second_clip, -1, -1);
}

// Sends one round out with its sound, trace and either casing or tracer. Both early returns come
// before any effect, so a false result leaves nothing to undo; firing_frame then ends the burst
// and keeps the round.
bool mp_dual_gun::fire(int32_t w)
{
    entity* e = holder();
    if (e == nullptr) return false;
    vector3 start, muzzle;
    matrix3 aim;
    if (!auto_round_origin(e, shown(), fam, w, &start, &aim, &muzzle)) return false;
    if (e->owner != nullptr && e->owner->camera != nullptr) camera_shake(e->owner->camera, 0.00005f, 0.01f);
    auto_start_fire_sound(&fire_sounds[w], fam->fire_sounds[w], e, PAN[w], &start);
    vector3 dir;
    auto_round_direction(e, &aim, spread[w], fam, &dir);
    matrix3 shot;
    matrix_from_forward(&shot, &dir);
    // The trace works on its own copy, so start still holds the origin for the tracer count below.
    vector3 from = start;
    auto_trace_round(this, &family_words[1], e, &from, &shot, fam);
    character_instance* model = model_of(w);
    if (shown()) {
        // Both models are restarted, not just the one that fired, because each may be in an idle
        // variation.
        gun_fp_restart_animation(2);
        if (casing_allowed())
            family_throw_casing(e, model, fam->tag_eject[w], &muzzle, &e->eye_orientation, 4.0f, 0.992f,
                                &fam->casing);
    } else {
        // One count per first-person model; a gun without them counts every round on the first.
        auto_count_tracer(&fam->tracer_count[w == 1 && model != nullptr ? 1 : 0], e, &start, &aim);
    }
    if (e->head.character != nullptr) entity_play_fire_action(e, w);
    return true;
}

// Moves rounds from the reserve into one clip. c refers to the stored clip, so the old count is
// saved first for the ammo display to roll from.
void mp_dual_gun::finish_reload(int32_t w)
{
    entity* e = holder();
    int32_t& c = clip_of(w);
    const int32_t old = c;
    c = family_finish_reload(e, fam->ammo_type, c, fam->clip_size, gun_get_max_reserve());
    if (e != nullptr && e->owner != nullptr) player_hud_ammo_roll(e->owner, old, c, 333.33f, w);
    family_add_reserve(e, fam->ammo_type, 0, gun_get_max_reserve());
}

// Runs one update of one gun in the states it can be in on its own. The states both guns share are
// handled in gun_process and fall through to the default here.
void mp_dual_gun::hand_frame(int32_t w, entity* e)
{
    character_instance* model = model_of(w);
    int32_t& c = clip_of(w);
    switch (state_of(w)) {
    case GUN_IDLE:
        // Each gun passes its own timer and animation slot by address. A true result starts a
        // reload of the guns that dry_reload_hands picks, which a derived gun may widen.
        if (family_idle_frame(this, w, c, gun_get_reserve(), w ? &second_idle_timer : &idle_timer,
                              w ? &second_fp_anim : &current_animation))
            set_hand_state(dry_reload_hands(w, e), GUN_RELOADING);
        break;
    case GUN_RELOADING:
        if (shown() ? (model != nullptr && !family_anim_running(model, "reload")) : !entity_action_playing(e, EA_RELOAD)) {
            finish_reload(w);
            set_hand_state(w, GUN_IDLE);
        }
        break;
    case GUN_FIRING:
        firing_frame(w, e);
        break;
    default:
        break;
    }
}

// Asks the burst whether to wait, stop or fire, and does the clip, flash and display work for a
// round. A burst also stops when the clip runs out or the round cannot be fired.
void mp_dual_gun::firing_frame(int32_t w, entity* e)
{
    character_instance* model = model_of(w);
    int32_t& c = clip_of(w);
    const auto_step step = auto_burst_step(&bursts[w], &refire_of(w), e, Frametime);
    if (step == AUTO_STEP_END) {
        set_hand_state(w, GUN_IDLE);
        return;
    }
    if (step != AUTO_STEP_ROUND) return;
    // An empty clip is tested first, so fire is not called without a round to spend.
    const bool fired = c > 0 && fire(w);
    if (fired) {
        // The round is taken only after fire succeeded. With one round left, old is 1 and c
        // becomes 0, the display rolls from 1 to 0, and the test below ends the burst in this same
        // update.
        const int32_t old = c--;
        // The frame number is stored with the flash bit; gun_process clears the bit once the
        // number is no longer the current frame. The second gun keeps its number in
        // family_words[0].
        gun_flags |= FLASH[w];
        (w ? family_words[0] : last_shot_frame) = Render_frame_number;
        if (e->owner != nullptr) player_hud_ammo_roll(e->owner, old, c, 166.66f, w);
    }
    if (!fired || c == 0) {
        if (model != nullptr) character_instance_clear_actions(model);
        timestamp_invalidate(bursts[w].burst_end_timer);
        set_hand_state(w, GUN_IDLE);  // stops the fire sound and plays the release
    }
    // Reached only on a round step, so a press from gun_fire_once is released after its first
    // round has had its chance, not before.
    if (gun_flags & AUTO_RELEASE[w]) {
        gun_fire_released(w);
        gun_flags &= ~AUTO_RELEASE[w];
    }
}

// One update of the whole gun: cones and flashes first, then the states, then the animations. The
// first gun's state drives the moves both share, and each gun runs its own frame otherwise. When a
// draw ends both become idle, and the second gun already gets its idle frame in this update while
// the first waits for the next.
void mp_dual_gun::gun_process()
{
    fpgun_process_base(this);
    entity* e = holder();
    if (e == nullptr) return;
    frame_start();
    for (int32_t w = 0; w < 2; ++w) auto_move_cone(&spread[w], fam, state_of(w) == GUN_FIRING, Frametime);
    if (last_shot_frame != Render_frame_number) gun_flags &= ~GF_MUZZLE_FLASH;
    if (family_words[0] != Render_frame_number) gun_flags &= ~GF_SECOND_MUZZLE_FLASH;
    // True when at least one model exists and none still plays the animation. With no models it is
    // false, so missing models do not count as a finished move.
    const auto finished = [&](const char* anim) {
        bool any = false;
        for (character_instance* m : {view_model, arm_model}) {
            if (m == nullptr) continue;
            any = true;
            if (family_anim_running(m, anim)) return false;
        }
        return any;
    };
    switch (first_state) {
    case GUN_HOLSTERING:
        if (shown() && finished("holster")) set_hand_state(2, GUN_PUT_AWAY);
        break;
    case GUN_DRAWING:
        if (shown() ? finished("draw") : !entity_action_playing(e, EA_UNHOLSTER)) set_hand_state(2, GUN_IDLE);
        break;
    case GUN_PUT_AWAY:
        break;
    default:
        hand_frame(0, e);
        break;
    }
    // Holstering, put away and drawing follow the first gun alone.
    if (second_state != GUN_HOLSTERING && second_state != GUN_PUT_AWAY && second_state != GUN_DRAWING)
        hand_frame(1, e);
    // The rumble has no end time of its own, so it is stopped here, and only when neither gun
    // fires; one gun's release must not silence the other's.
    if (shown() && first_state != GUN_FIRING && second_state != GUN_FIRING && e->owner != nullptr)
        ffb_stop_untimed_entity(e->owner);
    if (shown() && first_state != GUN_PUT_AWAY) {
        // With this powerup in a match the models advance by unscaled time, so a change of game
        // speed does not alter their pace.
        const bool real = family_multiplayer() && entity_powerup_active(e, 3);
        for (character_instance* m : {view_model, arm_model})
            if (m != nullptr) character_instance_process_anims(m, real ? Frametime_unscaled : Frametime);
    }
}

// Draws both models under the family's own field of view and sets the view's back at the end,
// since later drawing depends on it.
void mp_dual_gun::gun_render_first_person(const vector3* eye, const matrix3* view, float heading_sway,
                                          float pitch_sway)
{
    if (first_state == GUN_PUT_AWAY) return;
    entity* e = holder();
    const float view_fov = View_fov > 0.0f ? View_fov : 90.0f;
    gr_setup_3d(view, eye, static_cast<float>(fam->fp_fov), false, 0, false, false);
    mesh_queue_begin();
    vector3 pos[2]{};
    matrix3 orient[2]{};
    bool drawn[2] = {false, false};
    for (int32_t w = 0; w < 2; ++w) {
        character_instance* model = model_of(w);
        if (model == nullptr) continue;
        // A model skipped here leaves drawn[w] false, which tells the hook below that its position
        // and orientation were not filled in.
        if (first_state == GUN_DRAWING && character_instance_anim_time(model, "draw", nullptr) >= 1000.0f) continue;
        const auto_fp_draw d{model,
                             fam->tag_pivot[w],
                             fam->tag_muzzle[w],
                             &fam->fp_offset[w],
                             fam->fp_angles[w],
                             (gun_flags & FLASH[w]) != 0,
                             muzzle_flash_bitmap,
                             nullptr};
        auto_render_fp_model(d, e, eye, view, heading_sway, pitch_sway, &pos[w], &orient[w]);
        drawn[w] = true;
    }
    // Runs once both transforms are known and before the queue is drawn.
    render_after_models(pos, orient, drawn);
    mesh_queue_draw();
    gr_setup_3d(view, eye, view_fov, false, 0, false, false);
}

void mp_dual_gun::gun_render_muzzle_flash()
{
    if (first_state == GUN_PUT_AWAY) return;
    entity* e = holder();
    auto_render_third_person(fam, e, &hand_position, &hand_orientation, (gun_flags & GF_MUZZLE_FLASH) != 0);
    auto_render_third_person(fam, e, &second_hand_position, &second_hand_orientation,
                             (gun_flags & GF_SECOND_MUZZLE_FLASH) != 0);
}

// ---- The dual machine pistol family ----

namespace {

// fire_rows has one entry a gun, while the release sound is shared and told apart by its pan.
// effect_count must agree with effect_names, here none.
auto_family Mp_dual{
    .name = "mp dual",
    .weapon_type = WT_MP_DUAL,
    .twin_type = WT_MP,
    .ammo_type = AT_SMALL_ROUNDS,
    .class_mask = 24558,
    .min_burst_ms = 367,
    .offhand_delay_ms = 100,
    .take_cover_ms = 2000,
    .growth = 2.0f / 3.0f,
    .recovery = 1.0f,
    .bot_degrees = 6.0f,
    .sp_damage = 10.0f,
    .mp_damage = 10.0f,
    .world_mesh = "wep_machpistol.zqm",
    .fp_model = "fp_mp.zqc",
    .fp_package = "fp_mp_kcm.peg",
    .fp_skeleton = "MP_Right",
    .second_model = "fp_mp_2.zqc",
    .second_skeleton = "MP_Left",
    .eject_tag = "shell_eject_1",
    .fire_rows = {"MP fire right", "MP fire left"},
    .release_row = "MP Release",
    .casing_mesh = "fp_pistol_shell.zqm",
    .bitmap_names = {"reticle_mp.tga", "reticle_mp_e.tga", "ws_dmpistol.tga", "mws_dmpistol.tga"},
    .effect_names = nullptr,
    .effect_count = 0,
};

family_pool<mp_dual_gun, 64> Pool;

}  // namespace

void mp_dual_load()
{
    Pool.clear();
    auto_family_load(&Mp_dual);
}

void mp_dual_level_start() { auto_family_level_start(&Mp_dual, 32, {1.5f, 1.0f, 4.5f, 2.0f, 9.0f, 6.0f}); }

gun* mp_dual_alloc(bool load_model) { return auto_alloc(Pool, &Mp_dual, load_model); }

// A gun has to go back to the pool that auto_alloc took it from.
void mp_dual_free(gun* g) { auto_free(Pool, g); }

bool mp_dual_list_fp_files(fp_file_list* list) { return auto_list_fp_files(&Mp_dual, list); }
