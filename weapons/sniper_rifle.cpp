// The sniper rifle: one round every two seconds while the trigger is held, exact for a player
// who is not zoomed, a casing thrown 1.3 s after the shot, and a scope on the secondary control
// whose centre drifts while the player turns. The shape it shares with the other bullet guns
// comes first.
#include "weapons/sniper_rifle.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/random.h"
#include "effects/glare.h"
#include "entities/ai_cover.h"
#include "entities/ai_seams.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/motion.h"
#include "entities/perception.h"
#include "gameplay/foley.h"
#include "gameplay/game_table.h"
#include "gameplay/gameplay.h"
#include "gameplay/ingame_frame.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "interface/hud.h"
#include "models/character.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "multiplayer/match_settings.h"
#include "player_weapons/camera.h"
#include "player_weapons/hitscan.h"
#include "player_weapons/player.h"
#include "player_weapons/player_rumble.h"
#include "weapons/hand_held.h"

namespace {
// Holds the state machine that the bullet guns inherit, then one gun built on it. gun_process runs
// each update: it calls the family's hooks around a switch on the state, and set_state makes every
// change, starting the animation and letting entering refuse or redirect it. A gun begins put away
// and must be drawn before it can fire. For the scoped gun, fire reads scope_drift, while
// gun_render_targeting both draws the scope and advances that drift, so the drawing feeds back
// into the accuracy of the next shot.
constexpr float DEG = 3.14159265f / 180.0f;
constexpr float PI = 3.14159265f;

}  // namespace

// ---- The shape of the bullet guns ----

void rifle_family_load(auto_family* f, const char* glare, float elasticity, float friction)
{
    auto_family_load(f);
    f->glare = glare_type_find(glare);
    f->casing.elasticity = elasticity;
    f->casing.friction = friction;
}

bool rifle_list_fp_files(const auto_family* f, const char* flash, fp_file_list* list)
{
    fp_file_list_add(list, f->fp_model, FP_FILE_CHARACTER);
    fp_file_list_add(list, f->second_model, FP_FILE_CHARACTER);
    fp_file_list_add(list, f->fp_package, FP_FILE_PEG);
    // A family may pass no flash bitmap, and the list then goes without one.
    if (flash != nullptr) fp_file_list_add(list, flash, FP_FILE_BITMAP);
    const std::string arms = f->second_model;
    // The arm's package name comes from its model name: "fp_arm_2.zqc" is cut at the last dot and
    // becomes "fp_arm_2_kcm.peg". A name without a dot would be kept whole.
    fp_file_list_add(list, (arms.substr(0, arms.rfind('.')) + "_kcm.peg").c_str(), FP_FILE_PEG);
    for (int32_t i = 0; i < f->effect_count; ++i) fp_file_list_add(list, f->effect_names[i], FP_FILE_EFFECT);
    return true;
}

// The match setting matters only in a match. When this is false set_state fills the clip at once
// instead of playing a reload.
bool rifle_reloads_allowed() { return !family_multiplayer() || multi_settings.reloads; }

// Picks the direction of one round by who fires, first match wins: a player gets the caller's
// cone, a holder marked as never missing gets the exact aim, a bot in a match gets a cone from its
// accuracy, and anyone else the family's AI cone. The cones are given as cosines, so 1 means no
// spread. A negative rumble plays none.
void rifle_direction(entity* holder, const matrix3* aim, float player_cos, const auto_family* f, int32_t rumble,
                     vector3* out)
{
    if (obj_is_player(&holder->head)) {
        vector_random_in_cone(out, &aim->forward, player_cos);
        if (holder->owner != nullptr && rumble >= 0) ffb_play(holder->owner, rumble);
    } else if (holder->entity_flags & EF_NEVER_MISSES) {
        *out = aim->forward;
    } else if (family_multiplayer() && holder->bot != nullptr) {
        vector_random_in_cone(out, &aim->forward, auto_bot_cone_cos(bot_accuracy_percent(holder), f->bot_degrees));
    } else {
        vector_random_in_cone(out, &aim->forward, f->cone.ai_cos);
    }
}

// Leaves the gun put away with a full clip, so gun_draw has to come before any other action. The
// instance flags 13 are 8 + 4 + 1: SCOPE_INSTANCE_NORMAL (4) is set and SCOPE_INSTANCE_ZOOMED (2)
// is not.
void rifle_gun::start(auto_family* family)
{
    fam = family;
    clip = fam->clip_size;
    display_flags = 0;
    view_model = nullptr;
    auto_load_bitmaps(fam);
    instance_flags = 13;
    state = GUN_PUT_AWAY;
}

void rifle_gun::gun_add_rounds(int32_t n)
{
    clip = family_add_rounds(holder(), fam->ammo_type, clip, fam->clip_size, n, gun_get_max_reserve());
}

// Accepted from idle only; gun_process returns the gun to idle when the throw has played.
bool rifle_gun::gun_begin_offhand_throw()
{
    if (state != GUN_IDLE) return false;
    set_state(GUN_OFFHAND_WAIT);
    return true;
}

// True means the request was taken. Where reloads are switched off the clip is already full on
// return and the gun is still idle.
bool rifle_gun::gun_reload(int32_t)
{
    if (!reload_allowed() || clip >= fam->clip_size || gun_get_reserve() <= 0 || state != GUN_IDLE) return false;
    set_state(GUN_RELOADING);
    return true;
}

// 0 when holstering begins, -1 when the gun is busy; the request is not remembered, so the caller
// has to ask again.
int32_t rifle_gun::gun_holster()
{
    if (state != GUN_IDLE) return -1;
    set_state(GUN_HOLSTERING);
    return 0;
}

void rifle_gun::gun_draw()
{
    if (auto_draw_refused(holder()) || state != GUN_PUT_AWAY) return;
    set_state(GUN_DRAWING);
    gun_leave_zoom();
}

// The secondary mode has no single shot and answers -1. Any other mode answers 0 even if the press
// was refused; the flag makes firing_frame release the trigger by itself.
int32_t rifle_gun::gun_fire_once(int32_t mode, int32_t)
{
    if (mode == 1) return -1;
    if (gun_fire_pressed(0)) gun_flags |= GF_AUTO_RELEASE;
    return 0;
}

// Stops an idle variation that is playing and puts the next one 15000 to 30000 ms away. set_state
// calls this on each change, so variations come only after a long quiet spell.
void rifle_gun::gun_fp_restart_animation(int32_t)
{
    if (shown() && view_model != nullptr && current_animation != nullptr)
        character_instance_stop(view_model, current_animation, nullptr);
    if (display_flags & FPF_IDLE_VARIATIONS) timestamp_set(idle_timer, 15000 + zq2::rand() % 15001);
}

void rifle_gun::gun_fp_load_muzzle_flash(int32_t)
{
    if (muzzle_flash_bitmap == -1) muzzle_flash_bitmap = bm_load(flash_bitmap_name());
    gun_fp_restart_animation(0);
}

void rifle_gun::models_created()
{
    if (muzzle_flash_bitmap == -1) muzzle_flash_bitmap = bm_load(flash_bitmap_name());
}

void rifle_gun::gun_render_ammo_hud()
{
    hud_draw_ammo(holder(), fam->ammo_type, fam->clip_size, clip, -1, -1, -1);
}

// The old count is kept so the counter can roll from it to the new one; holders without a player
// have no counter to roll.
void rifle_gun::finish_reload()
{
    entity* e = holder();
    const int32_t old = clip;
    clip = family_finish_reload(e, fam->ammo_type, clip, fam->clip_size, gun_get_max_reserve());
    if (e != nullptr && e->owner != nullptr) player_hud_ammo_roll(e->owner, old, clip, reload_roll_ms());
}

// Does nothing without a holder or when the state is already the wanted one. The new state is
// stored last, so entering still sees the old one. entering may put -1 in to, which keeps whatever
// state stands then, including one that it set itself.
void rifle_gun::set_state(int32_t next)
{
    entity* e = holder();
    if (next == state || e == nullptr) return;
    gun_fp_restart_animation(0);
    int32_t to = next;
    switch (next) {
    case GUN_RELOADING:
        // The reload collapses into a refill: the state goes to idle, with no animation and no
        // taking cover. entering is still told GUN_RELOADING, so its work for idle does not run
        // here.
        if (!rifle_reloads_allowed()) {
            finish_reload();
            to = GUN_IDLE;
            break;
        }
        // A shown gun is timed by its view model's animation, any other by the holder's body
        // action. gun_process tests the matching one to learn when the state is over.
        if (shown()) {
            if (view_model != nullptr) character_instance_clear_actions(view_model);
            fpgun_play_anim(this, "reload", nullptr);
            gun_leave_zoom();
        } else {
            entity_start_action(e, EA_RELOAD, 1.0f, 0, true);
        }
        ai_reload_take_cover(e, fam->take_cover_ms);
        break;
    case GUN_HOLSTERING:
        if (shown() && view_model != nullptr) {
            character_instance_clear_actions(view_model);
            fpgun_play_anim(this, "holster", "1");
        }
        if (shown()) gun_leave_zoom();
        break;
    case GUN_DRAWING:
        if (shown() && view_model != nullptr) {
            character_instance_clear_actions(view_model);
            fpgun_play_anim(this, "draw", nullptr);
            // Steps the new animation by 34 ms at once instead of leaving it at its start until
            // the next update.
            character_instance_process_anims(view_model, 0.034f);
        } else if (!shown() && draw_waits_for_action()) {
            entity_start_action(e, EA_UNHOLSTER, 1.0f, 0, true);
        }
        break;
    case GUN_OFFHAND_WAIT:
        if (shown()) fpgun_play_anim(this, "offhand_wait", nullptr);
        break;
    default:
        break;
    }
    entering(next, &to);
    // Negative means that entering refused the change or made its own.
    if (to >= 0) state = to;
}

// The muzzle position is not needed by these guns and is dropped. False means there is no usable
// origin, and callers test it before taking a round from the clip.
bool rifle_gun::shot_origin(entity* e, vector3* start, matrix3* aim)
{
    vector3 muzzle;
    return auto_round_origin(e, shown(), fam, 0, start, aim, &muzzle);
}

void rifle_gun::throw_casing(entity* e, float speed)
{
    vector3 at;
    // The offset is relative to the eye: it is turned into the world by the eye's orientation,
    // then moved to the eye's position.
    vector_mul_matrix(&fam->fp_offset[0], &at, &e->eye_orientation);
    vector_add_in_place(&at, &e->eye_position);
    family_throw_casing(e, view_model, fam->tag_eject[0], &at, &e->eye_orientation, speed, 0.992f, &fam->casing);
}

// Only for a holder with a player: rolls the chosen ammo counter and kicks the camera.
void rifle_gun::shot_feedback(entity* e, int32_t from, int32_t to, float roll_ms, int32_t counter)
{
    if (e->owner == nullptr) return;
    player_hud_ammo_roll(e->owner, from, to, roll_ms, counter);
    if (e->owner->camera != nullptr) camera_kick(e->owner->camera, 1.0f, 0.6f);
}

// One update of the gun. The base step runs even without a holder, and everything after it needs
// one. before_states and after_states run in every state, which is why cones and casing timers are
// handled there and not in firing_frame.
void rifle_gun::gun_process()
{
    fpgun_process_base(this);
    entity* e = holder();
    if (e == nullptr) return;
    // Keeps the flash for the render frame of the shot, even if several updates fall into it, and
    // drops it afterwards.
    if (last_shot_frame != Render_frame_number) gun_flags &= ~GF_MUZZLE_FLASH;
    before_states(e);
    const bool fp = shown() && view_model != nullptr;
    switch (state) {
    case GUN_IDLE:
        // An empty clip takes precedence over idle variations.
        if (wants_reload()) {
            set_state(GUN_RELOADING);
        } else if (fp && (display_flags & FPF_IDLE_VARIATIONS) && timestamp_valid(idle_timer) &&
                   timestamp_elapsed(idle_timer)) {
            current_animation = Fp_anim_names[6 + zq2::rand() % 3];
            // Also sets idle_timer again. Without that the elapsed timer would start another
            // variation in each update.
            gun_fp_restart_animation(0);
            fpgun_play_anim(this, current_animation, nullptr);
        }
        break;
    case GUN_RELOADING:
        // A shown gun whose model is not there yet keeps waiting; the clip is filled only when the
        // animation or body action has ended, so leaving the state earlier gains no rounds.
        if (shown() ? (view_model != nullptr && !family_anim_running(view_model, "reload"))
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
        // When drawing does not wait for a body action, a gun that is not shown becomes idle in
        // its next update.
        if (shown() ? (view_model != nullptr && !family_anim_running(view_model, "draw"))
                    : (!draw_waits_for_action() || !entity_action_playing(e, EA_UNHOLSTER)))
            set_state(GUN_IDLE);
        break;
    case GUN_OFFHAND_WAIT:
        if (shown() ? (view_model != nullptr && !family_anim_running(view_model, "offhand_wait"))
                    : !entity_action_playing(e, EA_OFFHAND_THROW))
            set_state(GUN_IDLE);
        break;
    default:
        break;
    }
    after_states(e);
    if (fp) family_fp_animate(this, e, true, anim_speed());
}

void rifle_gun::gun_render_first_person(const vector3* eye, const matrix3* view, float heading_sway,
                                        float pitch_sway)
{
    // A zoomed view hides the gun, as the scope overlay takes its place.
    if (scope.zoomed || view_model == nullptr || state == GUN_PUT_AWAY) return;
    if (state == GUN_DRAWING && character_instance_anim_time(view_model, "draw", nullptr) >= 1000.0f) return;
    entity* e = holder();
    // The scene's field of view, needed to restore the camera afterwards; 90 stands in when none
    // is set.
    const float view_fov = View_fov > 0.0f ? View_fov : 90.0f;
    // The gun is drawn with its family's own field of view, so a zoom or a wider view does not
    // distort it.
    gr_setup_3d(view, eye, static_cast<float>(fam->fp_fov), false, 0, false, false);
    mesh_queue_begin();
    const auto_fp_draw d{view_model,        fam->tag_pivot[0], fam->tag_muzzle[0], &fam->fp_offset[0],
                         fam->fp_angles[0], (gun_flags & GF_MUZZLE_FLASH) != 0, muzzle_flash_bitmap,
                         nullptr};
    vector3 pos;
    matrix3 orient;
    // Fills pos and orient, which the arm and render_after_model then use, so it has to come
    // first.
    auto_render_fp_model(d, e, eye, view, heading_sway, pitch_sway, &pos, &orient);
    if (arm_model != nullptr) {
        family_fp_queue_model(e, arm_model, eye, 0.25f, &pos, &orient);
    }
    render_after_model(&pos, &orient);
    // The queued meshes must be drawn before the scene's camera is put back below, or they would
    // get the wrong field of view.
    mesh_queue_draw();
    gr_setup_3d(view, eye, view_fov, false, 0, false, false);
}

void rifle_gun::gun_render_muzzle_flash()
{
    if (state == GUN_PUT_AWAY) return;
    auto_render_third_person(fam, holder(), &hand_position, &hand_orientation, (gun_flags & GF_MUZZLE_FLASH) != 0);
}

// ---- The sniper rifle ----

namespace {

// Milliseconds between shots. Each slow figure is the normal one divided by 2.2: 2000 / 2.2 is 909
// and 5000 / 2.2 is 2272.
constexpr int32_t WAIT_MS = 2000, WAIT_SLOW_MS = 909;
constexpr int32_t AI_WAIT_MS = 5000, AI_WAIT_SLOW_MS = 2272;
constexpr float ZOOM_FOV = 15.0f;
constexpr float LOOK_FACTOR = 0.333f;

auto_family Sniper{
    .name = "sniper rifle",
    .weapon_type = WT_SNIPER_RIFLE,
    .twin_type = -1,
    .ammo_type = AT_MEDIUM_ROUNDS,
    .class_mask = 16878,
    .min_burst_ms = 0,
    .offhand_delay_ms = 300,
    .take_cover_ms = 3000,
    .growth = 0.0f,
    .recovery = 0.0f,
    .bot_degrees = 1.0f,
    .sp_damage = 250.0f,
    .mp_damage = 250.0f,
    .world_mesh = "wep_sniperfle.zqm",
    .fp_model = "fp_sniper_rifle.zqc",
    .fp_package = "fp_sniper_rifle_kcm.peg",
    .fp_skeleton = "Sniper_Rifle",
    .second_model = "fp_arm_2.zqc",
    .second_skeleton = "Offhand Grenade Throw",
    .eject_tag = "shell_eject_1",
    .fire_rows = {"Sniper Fire", nullptr},
    .release_row = nullptr,
    .casing_mesh = "fp_asslt_shell.zqm",
    .bitmap_names = {"reticle_sniper.tga", "reticle_sniper_e.tga", "ws_sniper.tga", "mws_sniper.tga"},
    .effect_names = nullptr,
    .effect_count = 0,
};
// The figure for shooters outside a match who are not the player: 100 in place of the family's
// 250. fire makes the choice.
const float Ai_damage = 100.0f;
const int32_t Ammo_word = AT_MEDIUM_ROUNDS;
const shot_info Ai_shot{&Ai_damage, &Ammo_word, -1};

// The scope bitmaps: mask, ticks, arrows, arc, centre.
const char* const Scope_names[5] = {"sniper_mask.tga", "sniper_ticks.tga", "sniper_arrows.tga", "sniper_arc.tga",
                                    "sniper_center.tga"};
int32_t Scope_bitmaps[5] = {-1, -1, -1, -1, -1};

// scope_heading and scope_pitch hold the eye angles, in radians, from the last drawn scope frame.
// scope_arc is how far the ticks and arcs have moved, in steps from -1 to 1. scope_drift, also -1
// to 1, shifts the centre mark and widens a zoomed shot.
struct sniper_gun : rifle_gun {
    float scope_heading = 0.0f;
    float scope_pitch = 0.0f;
    float scope_arc = 0.0f;
    float scope_drift = 0.0f;

    void family_init()
    {
        rifle_init();
        scope_heading = scope_pitch = scope_arc = scope_drift = 0.0f;
    }

    // For the secondary this tells whether the control is held, not whether the gun is zoomed.
    bool gun_is_firing(int32_t mode) const override { return mode == 1 ? scope.press : state == GUN_FIRING; }
    // Like reloading, throwing has to wait until the pause after a shot is over.
    bool gun_begin_offhand_throw() override { return !refire_running() && rifle_gun::gun_begin_offhand_throw(); }
    bool reload_allowed() const override { return !refire_running(); }
    void gun_adjust_view_fov(float* fov) override { scope_adjust_fov(&scope, ZOOM_FOV, fov); }
    void gun_scale_look_rates(float* a, float* b) override { scope_scale_look_rates(&scope, LOOK_FACTOR, a, b); }
    void gun_render_targeting() override;

    bool gun_fire_pressed(int32_t mode) override
    {
        entity* e = holder();
        if (mode == 1 && e != nullptr && entity_is_player(e)) {
            // Changing the view is barred while the gun is being reloaded, holstered or drawn, but
            // allowed between shots. The secondary of a holder who is not a player skips this
            // block and fires.
            if (state == GUN_RELOADING || state == GUN_HOLSTERING || state == GUN_DRAWING) return false;
            if (!scope_press(&scope, this, e)) return false;
            // The press may have entered or left the scope. On entering, the drift starts from
            // zero and the present angles are stored; otherwise the first drawn frame would take
            // the whole turn since the last zoom for a movement.
            if (scope.zoomed) {
                scope_drift = 0.0f;
                float bank;
                matrix_get_angles(&e->eye_orientation, &scope_pitch, &bank, &scope_heading);
            }
            return true;
        }
        if (state != GUN_IDLE) return false;
        if (gun_get_total_ammo() <= 0) {
            family_dry_fire(e);
            return false;
        }
        set_state(GUN_FIRING);
        // Reads the state back because entering refuses an empty clip. With 0 loaded and 5 carried
        // the ammo test passes, yet the answer is false.
        return state == GUN_FIRING;
    }
    bool gun_fire_released(int32_t mode) override
    {
        if (mode == 1) {
            scope_release_press(&scope);
            return false;
        }
        if (state != GUN_FIRING) return false;
        // The gun remains in the firing state until its wait is over, so letting go and pressing
        // again does not shorten it.
        if (refire_running()) gun_flags |= GF_STOP_AFTER_SHOT;
        else set_state(GUN_IDLE);
        return true;
    }
    void entering(int32_t next, int32_t* to) override
    {
        if (next == GUN_IDLE) gun_flags &= ~GF_STOP_AFTER_SHOT;
        if (next != GUN_FIRING) return;
        if (clip < 1) {
            *to = -1;  // an empty clip refuses the firing state
            return;
        }
        // A wait that is still running is kept; only otherwise is the first shot due at once.
        if (!refire_running()) timestamp_set(refire_timer, 0);
    }
    int32_t wait_ms(entity* e) const
    {
        const bool slow = family_multiplayer() && entity_powerup_active(e, 3);
        if (entity_is_player(e)) return slow ? WAIT_SLOW_MS : WAIT_MS;
        return slow ? AI_WAIT_SLOW_MS : AI_WAIT_MS;
    }
    void firing_frame(entity* e) override
    {
        if (timestamp_valid(refire_timer) && timestamp_elapsed(refire_timer)) {
            // Reached when the wait is over: a noted release ends firing here, a held trigger
            // fires again. If fire refuses, the release path takes the gun to idle, where an empty
            // clip leads to a reload.
            if (gun_flags & GF_STOP_AFTER_SHOT) set_state(GUN_IDLE);
            else if (fire()) timestamp_set(refire_timer, wait_ms(e));
            else gun_fire_released(0);
        }
        // For a single shot this follows the shot, so the release normally finds the new wait
        // running and only marks the stop.
        if (gun_flags & GF_AUTO_RELEASE) {
            gun_fire_released(0);
            gun_flags &= ~GF_AUTO_RELEASE;
        }
    }
    void after_states(entity* e) override
    {
        // Independent of the state, so the casing also falls when the trigger was let go during
        // its 1300 ms.
        if (!timestamp_valid(casing_timer) || !timestamp_elapsed(casing_timer)) return;
        if (shown()) throw_casing(e, 4.0f);
        timestamp_invalidate(casing_timer);
    }
    bool fire();
};

// Spends one round and sends one bullet. All refusals come first, so a false answer leaves the
// clip as it was. Zoom decides the spread, and the kind of shooter decides the damage.
bool sniper_gun::fire()
{
    entity* e = holder();
    if (e == nullptr || clip < 1) return false;
    if (shown() && !entity_is_player(e)) return false;
    vector3 start;
    matrix3 aim;
    if (!shot_origin(e, &start, &aim)) return false;
    // Comes on top of the ordinary kick in shot_feedback, so a zoomed shot moves the camera more.
    if (shown() && scope.zoomed && e->owner != nullptr && e->owner->camera != nullptr)
        camera_kick(e->owner->camera, 5.0f, 0.7f);
    const int32_t old = clip;
    --clip;
    shot_feedback(e, old, clip, 200.0f, 0);
    gun_flags |= GF_MUZZLE_FLASH;
    last_shot_frame = Render_frame_number;
    vector3 dir;
    if (scope.zoomed) {
        // The cone grows with the drift in either direction, up to 0.25 degrees: a drift of 0.4
        // gives 0.1 degrees, and 0 gives a cosine of 1, an exact shot.
        vector_random_in_cone(&dir, &aim.forward, std::cos(std::fabs(scope_drift) * 0.25f * DEG));
        // rifle_direction is not called on this path, so its rumble is played here.
        if (e->owner != nullptr) ffb_play(e->owner, 13);
    } else {
        rifle_direction(e, &aim, 1.0f, &Sniper, 13, &dir);
    }
    matrix3 shot;
    matrix_from_forward(&shot, &dir);
    object_handle player_body = OBJ_HANDLE_NONE;
    // Any shooter in a match, or the player outside one, uses the full damage.
    const bool full = family_multiplayer() || obj_get_player_entity(&e->head, &player_body);
    gun_fire_bullet(this, &start, &shot, e, full ? &Sniper.sp_shot : &Ai_shot, true);
    ai_alert_nearby(&e->head, &start, Game_table.alert_weapon_fire, 1);
    if (shown()) {
        gun_fp_restart_animation(0);
        fpgun_play_anim(this, "fire", nullptr);
        timestamp_set(casing_timer, 1300);
        foley_play(Sniper.fire_sounds[0]);
    } else {
        foley_play_on_object(Sniper.fire_sounds[0], &start, true);
    }
    if (e->head.character != nullptr && entity_in_motion_state(e, 1)) entity_play_fire_action(e, 0);
    // The last round takes the view out of the scope, since a reload follows. Where reloads are
    // switched off the clip is refilled without one and the zoom stays.
    if (clip == 0 && rifle_reloads_allowed()) gun_leave_zoom();
    return true;
}

// Sizes of a bitmap in pixels: halved in split views, else from the virtual screen.
void scope_size(int32_t bm, bool split, int32_t* w, int32_t* h)
{
    *w = *h = 0;
    // A bitmap that was not loaded has size 0, which the callers can test.
    if (bm < 0) return;
    bm_get_size(bm, w, h);
    if (split) {
        *w /= 2;
        *h /= 2;
        return;
    }
    // The scaling call wants a position too; only the width and height matter here.
    int32_t x = 0, y = 0;
    gr_scale_coords(&x, &y, w, h, true);
}

// Draws from back to front: blur, mask, numbers, centre mark, ticks, arrows, arcs. It also
// measures how the eye turned since the last drawn frame and updates the arc and drift, so both
// change only in frames where the scope is drawn.
void sniper_gun::gun_render_targeting()
{
    fpgun_draw_target_info(this);
    // Both the scope and the instance flag must say zoomed before the overlay appears.
    if (!scope.zoomed || !(instance_flags & SCOPE_INSTANCE_ZOOMED)) return;
    entity* e = holder();
    const bool split = scope_view_count() > 1;
    const int32_t cw = gr_clip_width(), ch = gr_clip_height();
    const int32_t cx = cw / 2, cy = ch / 2;
    int32_t centre_w, centre_h, tick_w, tick_h, arrow_w, arrow_h, mask_w, mask_h;
    scope_size(Scope_bitmaps[4], split, &centre_w, &centre_h);
    scope_size(Scope_bitmaps[1], split, &tick_w, &tick_h);
    scope_size(Scope_bitmaps[2], split, &arrow_w, &arrow_h);
    scope_size(Scope_bitmaps[0], split, &mask_w, &mask_h);
    scope_draw_blur(e);
    const int32_t qh = cy;
    // qw is 0 when the mask could not be drawn, which also leaves out the ticks.
    const int32_t qw = scope_draw_mask(Scope_bitmaps[0], {0, 0, 0, 166}, true);
    if (!split) {
        gr_set_color(0, 0, 0, 255);
        const int32_t xs[6] = {125, 158, 190, 312, 345, 375};
        const char* const labels[6] = {"20", "15", "10", "10", "15", "20"};
        for (int i = 0; i < 6; ++i) gr_string(xs[i], 253, labels[i], -1, GR_MODE_2D_BITMAP, true);
    }
    gr_set_color(255, 255, 255, 255);
    // d is the centre mark's travel for a full drift: at 28, a drift of 0.5 moves it 14 units to
    // the right before scaling.
    int32_t dx = 0, dy = 0, d = split ? 14 : 28, dh = 0;
    gr_scale_coords(&dx, &dy, &d, &dh, true);
    if (Scope_bitmaps[4] >= 0)
        gr_bitmap_ex(Scope_bitmaps[4], static_cast<int32_t>(cx - centre_w / 2 + 1 + d * scope_drift), cy - centre_h / 2 + 1,
                     centre_w, centre_h, 0, 0, centre_w, centre_h, false, false, GR_MODE_2D_BITMAP, false);
    if (Scope_bitmaps[1] >= 0 && qw > 0 && tick_w > 0) {
        int32_t ox, oy, ow, oh;
        gr_get_clip(&ox, &oy, &ow, &oh);
        // Sizes are fractions of a 256 by 224 quarter, so they follow the mask at any resolution.
        // With qw 256 and qh 224 the window is 161 by 16 and starts 12 below the centre.
        // Multiplying before dividing keeps the whole-number division from losing the value.
        const int32_t win_w = qw * 161 / 256, win_h = qh * 16 / 224;
        const int32_t win_y = oy + cy + qh * 12 / 224;
        // The clip's origin is added because cx is counted from the clip's edge, while gr_set_clip
        // is given positions that include the origin.
        const int32_t lefts[2] = {ox + (cx - qw) + qw * 51 / 256, ox + cx + qw * 45 / 256};
        int32_t tw = 0, th = 0;
        bm_get_size(Scope_bitmaps[1], &tw, &th);
        for (int32_t left : lefts) {
            gr_set_clip(left, win_y, win_w, win_h, false);
            // The row begins one tick to the left of the window, so a scope_arc of up to 1 slides
            // it right without baring the left edge.
            for (int i = 0; i < 12; ++i)
                gr_bitmap_ex(Scope_bitmaps[1], static_cast<int32_t>((i - 1 + scope_arc) * tick_w), 0, tick_w, tick_h,
                             0, 0, tw, th, false, false, GR_MODE_2D_BITMAP, false);
        }
        // Puts the old clip back; otherwise the arrows and arcs would be cut to the second window.
        gr_set_clip(ox, oy, ow, oh, false);
    }
    // The rest needs the holder's eye.
    if (e == nullptr) return;
    float pitch, bank, heading;
    matrix_get_angles(&e->eye_orientation, &pitch, &bank, &heading);
    const float pitch_rate = std::clamp((pitch - scope_pitch) * 10.0f, -0.1f, 0.1f);
    scope_pitch = pitch;
    // Grows with the square of the tilt and is full at 45 degrees: 22.5 degrees gives 0.5, squared
    // 0.25.
    const float tilt = std::fabs(pitch) * 4.0f / PI;
    const float pitch_fraction = std::clamp(tilt * tilt, 0.0f, 1.0f);
    // The wrap keeps a turn across the half circle small: from 3.13 to -3.13 the raw difference is
    // 6.26, which wraps to about -0.023 and gives a rate of about -0.07.
    const float heading_rate = std::clamp(scope_wrap_pi(scope_heading - heading) * 3.0f, -0.1f, 0.1f);
    scope_heading = heading;
    scope_arc += heading_rate;
    // Ticks and arcs repeat after one step, so going back to 0 past a whole step hardly shows, and
    // the value stays in the range the tick row covers.
    if (scope_arc < -1.0f || scope_arc > 1.0f) scope_arc = 0.0f;
    if (Scope_bitmaps[2] >= 0) {
        int32_t aw = 0, ah = 0;
        bm_get_size(Scope_bitmaps[2], &aw, &ah);
        // The arrows move apart as the view tilts up or down, each by at most 56/256 of the
        // quarter width. The right one is the same bitmap mirrored.
        const int32_t a = static_cast<int32_t>(static_cast<float>(qw * 56 / 256) * pitch_fraction);
        const int32_t y = qh * 227 / 224;
        gr_bitmap_ex(Scope_bitmaps[2], cx - qw + qw * 172 / 256 - a, y, arrow_w, arrow_h, 0, 0, aw, ah, false, false,
                     GR_MODE_2D_BITMAP, false);
        gr_bitmap_ex(Scope_bitmaps[2], cx + qw * 40 / 256 + a, y, arrow_w, arrow_h, 0, 0, aw, ah, true, false,
                     GR_MODE_2D_BITMAP, false);
    }
    // A paused game neither adds to the drift nor lets it settle.
    if (!gameplay_is_paused()) {
        if (pitch_rate != 0.0f || heading_rate != 0.0f)
            scope_drift = std::clamp(scope_drift + heading_rate * 5.0f, -1.0f, 1.0f);
        // The drift fades by three quarters of its size per second: a 0.02 s frame multiplies it
        // by 0.985. At 0.05 or less it snaps to 0, so a steady view becomes exact again and very
        // slow turns leave no drift.
        if (std::fabs(scope_drift) > 0.05f) scope_drift *= 1.0f - Frametime * 0.75f;
        else scope_drift = 0.0f;
    }
    if (Scope_bitmaps[3] >= 0) {
        // The circle's radius is three quarters of the quarter's height.
        const float r = static_cast<float>(qh) * 168.0f / 224.0f;
        for (int i = 0; i < 6; ++i) {
            // Six arcs, 60 degrees apart, turned together by scope_arc. The sine is subtracted
            // below because screen y runs downward.
            const float a = (static_cast<float>(i) + scope_arc) * PI / 3.0f;
            gr_bitmap_rotated(Scope_bitmaps[3], static_cast<int32_t>(cx + r * std::cos(a)),
                              static_cast<int32_t>(cy - r * std::sin(a)), split ? 1.0f : 2.0f, -a, GR_MODE_2D_BITMAP,
                              false);
        }
    }
}

family_pool<sniper_gun, 32> Pool;

// Turns a plain gun into this type only if it is a record of this pool that is in use; other guns
// and freed records give null.
sniper_gun* as_sniper(const gun* g)
{
    for (sniper_gun& r : Pool.pool.records)
        if (&r == g && (r.gun_flags & GF_IN_USE)) return &r;
    return nullptr;
}

}  // namespace

void sniper_rifle_load()
{
    Pool.clear();
    // These guns throw their casings with their own elasticity and friction instead of the
    // defaults the other families take.
    rifle_family_load(&Sniper, "Sniper Muzzle Flash", 0.45f, 0.18f);
}

void sniper_rifle_level_start() { auto_family_level_start(&Sniper, 6, {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f}); }

gun* sniper_rifle_alloc(bool load_model)
{
    gun* g = auto_alloc(Pool, &Sniper, load_model);
    if (g == nullptr) return nullptr;
    // Done only after a gun was really handed out, so a full pool loads nothing.
    scope_load_bitmaps(Scope_names, Scope_bitmaps, 5);
    return g;
}

void sniper_rifle_free(gun* g)
{
    // A zoomed gun gives its capture back.
    if (sniper_gun* s = as_sniper(g)) s->gun_leave_zoom();
    // Must follow the zoom being left, as as_sniper finds the gun only while its record is in use.
    Pool.give_back(g);
}

bool sniper_rifle_list_fp_files(fp_file_list* list)
{
    return rifle_list_fp_files(&Sniper, nullptr, list);
}

sniper_rifle_view sniper_rifle_inspect(const gun* g)
{
    const sniper_gun* s = as_sniper(g);
    if (s == nullptr) return {};
    // The zoom and press bits come from the scope's own fields and are merged into the gun flags
    // only for this answer.
    return {s->gun_flags | scope_flags(&s->scope), s->scope_drift, s->scope_arc, s->scope.holds_capture,
            timestamp_valid(s->casing_timer)};
}

void sniper_rifle_set_drift(gun* g, float drift)
{
    // Stored as given, without a clamp; the scope itself works within -1 to 1.
    if (sniper_gun* s = as_sniper(g)) s->scope_drift = drift;
}
