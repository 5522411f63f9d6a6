// The first-person turret: triggers, zoom, shots, the per-frame state machine and drawing.
#include "player_weapons/fp_turret.h"

#include <algorithm>
#include <cmath>

#include "player_weapons/player_rumble.h"
#include "audio_input/game_sound.h"
#include "core/random.h"
#include "entities/entity.h"
#include "entities/skill.h"
#include "gameplay/foley.h"
#include "gameplay/gameplay.h"
#include "graphics/bitmap.h"
#include "models/character.h"
#include "player_weapons/camera.h"
#include "player_weapons/hitscan.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon_core.h"

namespace {

// Radians in one degree, pi / 180.
constexpr float DEGREE = 0.017453292f;

// The one turret gun. The FP_TURRET_IN_USE bit in its flags tells whether it is handed out, so two
// turrets cannot be held at once.
fp_turret_gun Instance;
// In these indices and handles -1 stands for nothing found or nothing playing.
int32_t Fire_row = -1, Release_sound = -1, Servo_row = -1, Servo_instance = -1;
int32_t Reticle = -1, Enemy_reticle = -1;
bool Reticles_loaded = false;
float Damage = 100.0f;
int32_t Ammo = AT_HUGE_ROUNDS;
// Holds the addresses of Damage and Ammo, which is why those are file-level variables and not
// locals.
shot_info Bullet = {&Damage, &Ammo, OBJ_HANDLE_NONE};
// Cosines of the spread angles, not angles: 1.0 means no spread, and fp_turret_level_start sets
// the real values.
float Player_cone = 1.0f, Ai_cone = 1.0f;

void play_release()
{
    if (Release_sound >= 0) snd_play(Release_sound, 0, 0.0f, 1.0f);
}

// Each loop plays while the trigger is held: 2D for the player, else at the muzzle.
void keep_loop(int32_t* instance, bool player_owner, const vector3* muzzle)
{
    // A loop that is still playing is left alone, so calling this on every shot keeps one copy
    // running and restarts it only once it has ended.
    if (*instance != -1 && snd_is_playing(*instance)) return;
    if (Fire_row < 0) return;
    *instance = player_owner ? foley_play(Fire_row) : foley_play_on_object(Fire_row, muzzle, true);
}

}  // namespace

bool fp_turret_gun::gun_get_muzzle_transform(vector3* position, matrix3* orientation)
{
    vehicle_pistol_tag("muzzle_1", position, orientation);
    return false;
}
bool fp_turret_gun::gun_get_grip_transform(vector3* position, matrix3* orientation)
{
    vehicle_pistol_tag("grip_1", position, orientation);
    return false;
}
int32_t fp_turret_gun::gun_get_ammo_type() const { return AT_HUGE_ROUNDS; }
float fp_turret_gun::gun_get_fov() const { return fpgun_use_alt_view() ? static_cast<float>(alt_fov) : draw_fov; }
// The value is truncated to a whole number, so 54.9 is stored as 54. A new base value reaches
// draw_fov when gun_adjust_view_fov next runs.
void fp_turret_gun::gun_set_fov(float value)
{
    (fpgun_use_alt_view() ? alt_fov : base_fov) = static_cast<int32_t>(value);
}
bool fp_turret_gun::gun_is_firing(int32_t alt) const { return alt != 0 ? (turret_flags & FP_TURRET_ZOOM_HELD) != 0 : true; }
void fp_turret_gun::gun_set_state(int32_t new_state, int32_t) { fp_turret_set_state(this, new_state); }
void fp_turret_gun::gun_stop_sounds()
{
    vehicle_stop_sound(&fire_loop_instance);
    vehicle_stop_sound(&second_loop_instance);
}

// The secondary trigger toggles the zoom and does not fire. A press sets only a direction bit;
// gun_process then moves the zoom over the following frames.
bool fp_turret_gun::gun_fire_pressed(int32_t alt)
{
    if (alt != 0) {
        // Armed is cleared by the first press and set again by the release, so holding the trigger
        // toggles the zoom once and not every frame.
        if (turret_flags & FP_TURRET_ZOOM_ARMED) {
            // The direction depends on a zoom resting at either end. A press while it is between 0
            // and 1 sets no new direction, and the movement under way continues.
            if (zoom >= 1.0f) turret_flags |= FP_TURRET_ZOOMING_OUT;
            else if (zoom <= 0.0f) turret_flags |= FP_TURRET_ZOOMING_IN;
            turret_flags &= ~FP_TURRET_ZOOM_ARMED;
            Servo_instance = vehicle_loop_sound(Servo_row, Servo_instance);
        }
        turret_flags |= FP_TURRET_ZOOM_HELD;
        return true;
    }
    return press_primary();
}

bool fp_turret_gun::gun_fire_released(int32_t alt)
{
    if (alt != 0) {
        turret_flags &= ~FP_TURRET_ZOOM_HELD;
        turret_flags |= FP_TURRET_ZOOM_ARMED;
        return true;
    }
    if (state != GUN_FIRING) return false;
    // While the burst timer runs, the release is accepted but the gun stays in GUN_FIRING, with
    // its loops and rumble untouched.
    if (timestamp_valid(burst_timer)) return true;
    // Leaving GUN_FIRING this way also stops the fire loops and plays the release sound, through
    // fp_turret_set_state.
    fp_turret_set_state(this, GUN_IDLE);
    ffb_stop_untimed();
    return true;
}

void fp_turret_gun::gun_process()
{
    entity* owner = vehicle_gun_owner(this);
    if (owner == nullptr) return;
    vehicle_gun_aim_view(owner);
    // Uses unscaled time, so slow motion does not slow the zoom. At 4 units per second the full
    // travel takes a quarter of a second, about 15 frames at 60 per second.
    const float zoom_step = 4.0f * Frametime_unscaled;
    if (turret_flags & FP_TURRET_ZOOMING_IN) {
        zoom += zoom_step;
        if (zoom >= 1.0f) {
            // Clamping to exactly 1 matters beyond the view: gun_fire_pressed compares against the
            // ends to choose the next direction.
            zoom = 1.0f;
            turret_flags &= ~FP_TURRET_ZOOMING_IN;
            vehicle_stop_sound(&Servo_instance);
        }
    }
    if (turret_flags & FP_TURRET_ZOOMING_OUT) {
        zoom -= zoom_step;
        if (zoom <= 0.0f) {
            zoom = 0.0f;
            turret_flags &= ~FP_TURRET_ZOOMING_OUT;
            vehicle_stop_sound(&Servo_instance);
        }
    }
    if (state == GUN_FIRING) fire_step(FP_TURRET_REFIRE_MS, &turret_flags, FP_TURRET_SINGLE_SHOT, fp_turret_fire);
    finish_state_anims();
    // Rumble has no end time of its own here, so it is stopped in any frame where the gun is shown
    // but not firing and a player owns the entity.
    if (shown() && state != GUN_FIRING && owner->owner != nullptr) ffb_stop_untimed_entity(owner->owner);
    advance_anims(owner);
    // A zoomed view runs at normal speed whatever slows the game.
    if (zoom > 0.0f) frametime_set_scale(1.0f);
}

int32_t fp_turret_gun::gun_fire_once(int32_t mode, int32_t)
{
    return fire_once(mode, &turret_flags, FP_TURRET_SINGLE_SHOT);
}

// Acts only on a gun that is put away, so a repeated draw cannot reset a zoom in use.
void fp_turret_gun::gun_draw()
{
    if (state != GUN_PUT_AWAY) return;
    zoom = 0.0f;
    // Allocation leaves this bit clear, so without arming it here the first secondary press would
    // not start the zoom.
    turret_flags |= FP_TURRET_ZOOM_ARMED;
    fp_turret_set_state(this, GUN_IDLE);
}

int32_t fp_turret_gun::gun_get_reticle_bitmap() { return Reticle; }
int32_t fp_turret_gun::gun_get_enemy_reticle_bitmap() { return Enemy_reticle; }


void fp_turret_gun::gun_render_first_person(const vector3* eye, const matrix3* view_orient, float, float)
{
    turret_view_draw(this, &view, eye, view_orient, gun_get_fov(), &mg_flash_effect);
}

void fp_turret_gun::create_models(mem_group* memory)
{
    // The model is loaded only once, while the tags are looked up and the animation restarted on
    // every call.
    if (view_model == nullptr)
        fpgun_load_models_preloaded(this, memory, "fp_groundturret_kcm.peg", "fp_groundturret.zqc", "Ground_Turret",
                                    nullptr, nullptr, nullptr, 0);
    turret_view_find_tags(this, &view);
    if (muzzle_flash_bitmap < 0) muzzle_flash_bitmap = bm_load("muzzleflash01.tga");
    gun_fp_restart_animation(2);
}

void fp_turret_gun::gun_adjust_view_fov(float* fov)
{
    *fov -= (*fov - FP_TURRET_ZOOM_FOV) * zoom;
    // Computed afresh from base_fov each time, so the gun's own field of view does not drift over
    // repeated calls.
    draw_fov = static_cast<float>(base_fov) - (static_cast<float>(base_fov) - FP_TURRET_ZOOM_FOV) * zoom;
}

// Halves both look rates while firing, which makes the turret turn more slowly under fire; in
// other states they pass unchanged.
void fp_turret_gun::gun_scale_look_rates(float* a, float* b)
{
    if (state != GUN_FIRING) return;
    *a *= 0.5f;
    *b *= 0.5f;
}

void fp_turret_load()
{
    Instance.turret_flags = 0;
    Fire_row = foley_find("Auto Turret Fire");
    const int32_t release = foley_find("Auto Turret Release");
    Release_sound = release >= 0 ? foley_pick_sound(release) : -1;
    Servo_row = foley_find("Tank Servo");
}

void fp_turret_level_start()
{
    vehicle_pistol_model_release();
    const int32_t d = gameplay_get_difficulty();
    // The player's cone is 2.5 degrees at every difficulty, a cosine of about 0.99905; only the AI
    // cone follows the difficulty.
    Player_cone = std::cos(2.5f * DEGREE);
    // A difficulty outside 0 to 2 falls back to the first scale, keeping the index inside the
    // table.
    Ai_cone = std::cos(Ai_spread_scale[d >= 0 && d < 3 ? d : 0] * 1.0f * DEGREE);
}

// Returns null while the turret is in use. Otherwise it resets the shared instance and hands it
// out put away, so gun_draw must run before it reaches GUN_IDLE.
gun* fp_turret_alloc(bool load_model)
{
    if (Instance.turret_flags & FP_TURRET_IN_USE) return nullptr;
    fp_turret_gun* g = &Instance;
    // The reset and construction come first, as the assignments below set values on top of them.
    gun_reset_record(g);
    gun_construct(g);
    g->turret_flags = FP_TURRET_IN_USE;
    g->view_model = nullptr;
    g->display_flags = 0;
    g->zoom = 0.0f;
    g->draw_fov = static_cast<float>(g->base_fov);
    // Neither loop has played: a free or a stop must touch no other sound.
    g->fire_loop_instance = g->second_loop_instance = -1;
    g->mg_flash_effect = OBJ_HANDLE_NONE;
    g->view = turret_view{};
    g->view.offset = {0.0f, -0.345f, 1.39f};
    g->view.flash_size = 0.325f;
    timestamp_invalidate(g->burst_timer);
    if (load_model) vehicle_pistol_model_load();
    // The reticles are loaded on the first allocation and kept for later ones.
    if (!Reticles_loaded) {
        Reticle = bm_load("reticle_turret.tga");
        Enemy_reticle = bm_load("reticle_turret_e.tga");
        Reticles_loaded = true;
    }
    g->instance_flags = 0x1 | 0x4 | 0x8;
    g->state = GUN_PUT_AWAY;
    return g;
}

// Any gun other than the shared instance is ignored. Sounds are stopped before the release, while
// the loop handles are still held.
void fp_turret_free(gun* g)
{
    if (g != &Instance) return;
    Instance.gun_stop_sounds();
    Instance.turret_flags &= ~FP_TURRET_IN_USE;
    fpgun_release(&Instance);
    frametime_set_scale(1.0f);
}

// These names must stay the same as the ones create_models loads, or the preload would read the
// wrong files. The bitmap is listed, but fp_file_load does nothing for that kind.
bool fp_turret_list_fp_files(fp_file_list* list)
{
    fp_file_list_add(list, "fp_groundturret.zqc", FP_FILE_CHARACTER);
    fp_file_list_add(list, "fp_groundturret_kcm.peg", FP_FILE_PEG);
    fp_file_list_add(list, "muzzleflash01.tga", FP_FILE_BITMAP);
    return true;
}

bool fp_turret_fire(gun* base)
{
    auto* g = static_cast<fp_turret_gun*>(base);
    entity* owner = vehicle_gun_owner(g);
    vector3 start;
    matrix3 aim;
    // If no shot can be started, nothing else happens: no shake, sound, rumble or fired flag.
    if (!turret_shot_start(g, owner, Player_cone, Ai_cone, &start, &aim)) return false;
    player* p = owner->owner;
    if (p != nullptr) camera_shake(p->camera, 0.00005f, 0.01f);
    const bool player_owner = obj_is_player(&owner->head);
    // Both loops play the same foley row but keep separate handles, so each is restarted and
    // stopped on its own.
    keep_loop(&g->fire_loop_instance, player_owner, &start);
    keep_loop(&g->second_loop_instance, player_owner, &start);
    g->turret_flags |= FP_TURRET_FIRED;
    if (p != nullptr) ffb_play(p, 5);
    g->shoot(&start, &aim, owner, &Bullet);
    return true;
}

void fp_turret_set_state(gun* base, int32_t new_state)
{
    auto* g = static_cast<fp_turret_gun*>(base);
    int32_t old = 0;
    // When enter_state refuses the change, the sounds are left as they are.
    if (!g->enter_state(new_state, &old)) return;
    // The release sound plays only when firing ends in idle and a loop had been started, so a
    // trigger pull that never produced a shot ends silently.
    if (new_state == GUN_IDLE && old == GUN_FIRING && (g->fire_loop_instance != -1 || g->second_loop_instance != -1)) {
        g->gun_stop_sounds();
        play_release();
    }
}
