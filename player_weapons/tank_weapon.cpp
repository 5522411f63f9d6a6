// The tank weapon: triggers, the per-frame state machine, the turret drawing and the hull
// read-out.
#include "player_weapons/tank_weapon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "player_weapons/player_rumble.h"
#include "audio_input/game_sound.h"
#include "effects/effect.h"
#include "entities/entity.h"
#include "entities/perception.h"
#include "gameplay/foley.h"
#include "gameplay/game_table.h"
#include "gameplay/gameplay.h"
#include "gameplay/level.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "interface/hud.h"
#include "models/character.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "objects/clutter.h"
#include "objects/item.h"
#include "objects/object_pool.h"
#include "player_weapons/camera.h"
#include "player_weapons/hitscan.h"
#include "player_weapons/player.h"
#include "player_weapons/projectile.h"
#include "player_weapons/vehicle_gun.h"
#include "player_weapons/weapon_core.h"

namespace {

// Runs the one tank gun, which has two weapons on a single state: a machine gun on the main
// trigger and a shell cannon on the alternate one. Trigger calls set flags and the state,
// gun_process fires, ends bursts and finishes draw and holster, and tank_set_state prepares timers
// and animations. Drawing is part of the control path: gun_render_first_person copies the player's
// turret angles and lets the cannon trail them, and fire_cannon shoots along that result.
// tank_alloc has to come before tank_attach_hull, because it clears the hull handle and the
// bullet's ignore entry.
constexpr float PI = 3.14159265f;
// Marks a value as not given, in gun_set_fp_angles and as the cannon's pitch until
// tank_attach_hull supplies one.
constexpr float UNSET_PITCH = 3.4028235e38f;
constexpr uint32_t CLASS_MASK = (1u << 1) | (1u << 2) | (1u << 9) | (1u << 10) | (1u << 11);
constexpr uint32_t FLASH_MODE = 0x6008822u;

tank_gun Instance;
enum { SOUND_LOOP, SOUND_RELEASE, SOUND_MOVE, SOUND_CANNON, SOUND_SERVO, SOUND_COUNT };
const char* const Sound_names[SOUND_COUNT] = {"Tank Gun Loop", "Tank Gun Release", "Tank Move", "Tank Cannon",
                                              "Tank Servo"};
int32_t Sounds[SOUND_COUNT] = {-1, -1, -1, -1, -1};
int32_t Servo_instance = -1, Move_instance = -1;
int32_t Reticle = -1, Enemy_reticle = -1, Health_frame = -1, Health_bar = -1;
bool Bitmaps_loaded = false;
int32_t Hull_type = -1;
int32_t Mg_muzzle_tag = -1, Mg_eject_tag = -1, Cannon_muzzle_tag = -1;
int32_t Muzzle_effect_row = -1;
float Damage = 40.0f;
int32_t Ammo = AT_HUGE_ROUNDS;
// Points at Damage and Ammo instead of holding their values. tank_attach_hull fills ignore with
// the hull, so that bullets skip the tank they come from.
shot_info Bullet = {&Damage, &Ammo, OBJ_HANDLE_NONE};
float Spread_cosine = 1.0f;
timestamp Move_timer;
vector3 Move_last = {0, 0, 0};

// Brings an angle into the range above -PI up to and including PI, so that a difference of
// headings is the short way round: 3.5 becomes 3.5 - 6.283 = -2.783. std::remainder can return -PI
// itself, which is moved to PI.
float wrap_pi(float a)
{
    a = std::remainder(a, 2.0f * PI);
    return a <= -PI ? a + 2.0f * PI : a;
}

// The host the owner rides: its position and orientation, or the origin and identity.
void host_pose(const entity* owner, vector3* position, matrix3* orientation)
{
    const game_object* host = owner != nullptr ? obj_from_handle(owner->head.host) : nullptr;
    if (host == nullptr) {
        *position = {0, 0, 0};
        matrix_identity(orientation);
        return;
    }
    *position = host->position;
    *orientation = host->orientation;
}

// A model's placement: the host pose with the offset, turned by the heading and then the pitch.
void model_pose(const entity* owner, const vector3* offset, float heading, float pitch, vector3* position,
                matrix3* orientation)
{
    vector3 host_pos;
    matrix3 host_orient;
    host_pose(owner, &host_pos, &host_orient);
    vector3 turned;
    vector_mul_matrix(offset, &turned, &host_orient);
    vector_add(&host_pos, position, &turned);
    // The turret angles run against the view heading (see vehicle_gun_aim_view): the models turn
    // with the view.
    matrix3 turn;
    matrix_from_angles(&turn, pitch, 0.0f, -heading);
    matrix_multiply(&host_orient, orientation, &turn);
}

// A tag of a model in world space, the model's placement when it has no such tag.
void tag_world(character_instance* ci, int32_t tag, const vector3* position, const matrix3* orientation,
               vector3* out, matrix3* out_orient)
{
    if (ci != nullptr && tag >= 0) {
        character_instance_get_tag_world(ci, tag, orientation, position, out_orient, out);
        return;
    }
    *out = *position;
    *out_orient = *orientation;
}

// A missing model counts as ended, so a draw or holster is not held up by a model that did not
// load.
bool anim_ended(character_instance* ci, const char* name)
{
    return ci == nullptr || character_instance_anim_time(ci, name, nullptr) == 0.0f;
}

void play_on_models(tank_gun* g, const char* anim, float advance)
{
    for (character_instance* ci : {g->view_model, g->arm_model}) {
        if (ci == nullptr) continue;
        character_instance_clear_actions(ci);
        character_instance_play(ci, anim, 1.0f, false, nullptr);
        if (advance > 0.0f) character_instance_process_anims(ci, advance);
    }
}

void muzzle_flash_sprite(tank_gun* g, const vector3* at, float size)
{
    gr_set_bitmaps(g->muzzle_flash_bitmap, -1);
    gr_set_color(128, 128, 128, 128);
    flash_spawn_sprite(at, size, FLASH_MODE, true, true);
}

// Fires one shell along the cannon as last placed, which may trail the view. The shot uses up the
// request, so the next shell needs a new press as well as a finished reload. A failed proj_create
// still costs the reload.
void fire_cannon(tank_gun* g, entity* owner, player* p)
{
    ffb_play(p, 14);
    fpgun_play_anim_second(g, "fire", nullptr);
    if (Sounds[SOUND_CANNON] >= 0) foley_play(Sounds[SOUND_CANNON]);
    ai_alert_nearby(&owner->head, &owner->head.position, Game_table.alert_weapon_fire, 0);
    g->tank_flags |= TANK_CANNON_FLASH;
    // Keeps the frame of the last shell, which gun_process compares to end the cannon flash;
    // last_shot_frame serves the machine gun.
    g->family_words[0] = Render_frame_number;
    vector3 position, muzzle;
    matrix3 orientation, muzzle_orient;
    model_pose(owner, &g->cannon_offset, g->cannon_heading, g->cannon_pitch, &position, &orientation);
    tag_world(g->arm_model, Cannon_muzzle_tag, &position, &orientation, &muzzle, &muzzle_orient);
    muzzle.y += 1.0f;
    gun_fix_muzzle_pos(owner, &muzzle);
    g->cannon_flash_effect =
        effect_tbl_play(Muzzle_effect_row, owner->head.room, &muzzle, &muzzle_orient, false, -1, -1, owner->head.handle);
    if (Main_player != nullptr) camera_shake(Main_player->camera, 0.001f, 0.1f);
    projectile* shell = proj_create(PROJ_WEAPON, owner->head.room, owner->head.handle, &muzzle, &muzzle_orient);
    if (shell != nullptr) {
        wproj_set_kind(shell, 7);
        shell->head.physics.velocity = muzzle_orient.forward;
        vector_scale_in_place(&shell->head.physics.velocity, 150.0f);
        shell->proj_start_effects();
    }
    // An invalid timer tells gun_fire_released that the shell has left. With the timer still
    // valid, the call below would take the path for a cancelled shot and start no reload.
    timestamp_invalidate(g->cannon_timer);
    g->gun_fire_released(1);
}

void fire_machine_gun(tank_gun* g, entity* owner, player* p)
{
    // Adds up how long the burst has lasted, on every call and not just on shots, for the minimum
    // length checked in gun_fire_released.
    g->burst_ms += Frametime * 1000.0f;
    if (timestamp_valid(g->refire_timer) && timestamp_elapsed(g->refire_timer)) {
        // A steady cadence: the overshoot of this frame comes off the next interval.
        timestamp_set(g->refire_timer, TANK_MG_REFIRE_MS - timestamp_time_since(g->refire_timer));
        // Bullets start at the eye and spread around the view, while the flash is drawn at the
        // model's muzzle.
        vector3 start = owner->eye_position;
        matrix3 aim;
        vehicle_spread(&owner->eye_orientation, Spread_cosine, &aim);
        gun_fire_bullet(g, &start, &aim, owner, &Bullet, true);
        g->mg_loop_instance = vehicle_loop_sound(Sounds[SOUND_LOOP], g->mg_loop_instance);
        ai_alert_nearby(&owner->head, &owner->head.position, Game_table.alert_weapon_fire, 0);
        ffb_play(p, 8);
        g->tank_flags |= TANK_MG_FLASH;
        g->last_shot_frame = Render_frame_number;
    }
}

// gun_process calls this on each firing update in which the machine gun is not held, so with no
// loop playing it just forgets the handle; otherwise the release sound would repeat while a cannon
// request waits.
void stop_loop_with_release(tank_gun* g)
{
    if (g->mg_loop_instance == -1 || !snd_is_playing(g->mg_loop_instance)) {
        g->mg_loop_instance = -1;
        return;
    }
    vehicle_stop_sound(&g->mg_loop_instance);
    if (Sounds[SOUND_RELEASE] >= 0) foley_play(Sounds[SOUND_RELEASE]);
}

}  // namespace

bool tank_gun::gun_class_has_flag(int32_t bit) const { return bit >= 0 && bit < 32 && ((CLASS_MASK >> bit) & 1u); }
int32_t tank_gun::gun_get_item_type() const { return item_type_for_weapon(WT_TANK); }
int32_t tank_gun::gun_get_max_reserve() const { return weapon_max_reserve(AT_HUGE_ROUNDS, false); }
// The two weapons share state, so the cannon's own answer comes from its request flag.
int32_t tank_gun::gun_get_state(int32_t alt) const
{
    if (alt != 0) return (tank_flags & TANK_CANNON_REQUESTED) ? GUN_FIRING : GUN_IDLE;
    return state;
}
int32_t tank_gun::gun_get_ammo_type() const { return AT_HUGE_ROUNDS; }
int32_t tank_gun::gun_get_reserve() const { return vehicle_gun_rounds(this, AT_HUGE_ROUNDS); }
bool tank_gun::gun_is_firing(int32_t alt) const
{
    return (tank_flags & (alt != 0 ? TANK_CANNON_REQUESTED : TANK_MG_HELD)) != 0;
}
void tank_gun::gun_set_state(int32_t new_state, int32_t) { tank_set_state(this, new_state); }
void tank_gun::gun_add_reserve(int32_t count)
{
    entity* e = vehicle_gun_owner(this);
    if (e == nullptr) return;
    e->ammo[AT_HUGE_ROUNDS] = std::min(e->ammo[AT_HUGE_ROUNDS] + count, gun_get_max_reserve());
}

// Returns true even when nothing starts; false means that no player is at the gun. A cannon press
// during the reload is dropped, not queued. The machine gun starts from idle alone, whereas the
// cannon can be requested during a burst, where tank_set_state has nothing to change and the flag
// is enough.
bool tank_gun::gun_fire_pressed(int32_t alt)
{
    if (vehicle_gun_player(this) == nullptr) return false;
    if (alt != 0) {
        if (timestamp_valid(cannon_timer) && timestamp_elapsed(cannon_timer)) {
            tank_flags |= TANK_CANNON_REQUESTED;
            tank_set_state(this, GUN_FIRING);
        }
    } else if (state == GUN_IDLE && !(tank_flags & TANK_MG_RELEASE_PENDING)) {
        // Set before the state change, because tank_set_state reads it to tell a burst from a
        // cannon shot.
        tank_flags |= TANK_MG_HELD;
        tank_set_state(this, GUN_FIRING);
    }
    return true;
}

bool tank_gun::gun_fire_released(int32_t alt)
{
    if (alt != 0) {
        if (!(tank_flags & TANK_CANNON_REQUESTED)) return false;
        tank_flags &= ~TANK_CANNON_REQUESTED;
        if (timestamp_valid(cannon_timer)) {
            // Let go before the shell left: no shot, and the firing state is not left hanging.
            if (!(tank_flags & TANK_MG_HELD) && state == GUN_FIRING) tank_set_state(this, GUN_IDLE);
            return true;
        }
        tank_set_state(this, GUN_IDLE);
        timestamp_set(cannon_timer, TANK_CANNON_RELOAD_MS);
        return true;
    }
    if (!(tank_flags & TANK_MG_HELD)) return false;
    if (timestamp_valid(burst_timer)) {
        tank_flags |= TANK_MG_RELEASE_PENDING;
        return true;
    }
    // A burst let go too early runs on to its minimum length: 60 ms short sets the timer to 60 ms
    // and leaves the held flag set, so bullets keep coming until gun_process calls this method
    // again. A further release in that time is just marked pending.
    if (burst_ms < TANK_MIN_BURST_MS) {
        timestamp_set(burst_timer, static_cast<int>(std::lround(TANK_MIN_BURST_MS - burst_ms)));
        return true;
    }
    stop_loop_with_release(this);
    burst_ms = 0.0f;
    tank_flags &= ~(TANK_MG_HELD | TANK_MG_RELEASE_PENDING);
    // A waiting cannon request still needs the firing state, or gun_process would skip it.
    if (!(tank_flags & TANK_CANNON_REQUESTED)) tank_set_state(this, GUN_IDLE);
    return true;
}

void tank_gun::gun_process()
{
    entity* owner = vehicle_gun_owner(this);
    player* p = owner != nullptr ? owner->owner : nullptr;
    if (p == nullptr) return;
    vehicle_gun_aim_view(owner);
    if (last_shot_frame != Render_frame_number) tank_flags &= ~TANK_MG_FLASH;
    if (family_words[0] != Render_frame_number) tank_flags &= ~TANK_CANNON_FLASH;
    // About every 100 ms the position is compared with that of the last check, and more than 0.01
    // units of travel keeps the movement loop going.
    if (timestamp_elapsed(Move_timer)) {
        timestamp_set(Move_timer, 100);
        const bool moved = vector_distance(&owner->head.position, &Move_last) > 0.01f;
        Move_last = owner->head.position;
        if (moved) Move_instance = vehicle_loop_sound(Sounds[SOUND_MOVE], Move_instance);
        else vehicle_stop_sound(&Move_instance);
    }
    // The timer is invalidated and burst_ms raised to the minimum before the release, since either
    // one left alone could make gun_fire_released put the end off again. Doing this ahead of the
    // firing block means that no bullet follows in this update.
    if (timestamp_valid(burst_timer) && timestamp_elapsed(burst_timer)) {
        timestamp_invalidate(burst_timer);
        burst_ms = TANK_MIN_BURST_MS;
        gun_fire_released(0);
    }
    if (state == GUN_FIRING) {
        if ((tank_flags & TANK_CANNON_REQUESTED) && timestamp_valid(cannon_timer) && timestamp_elapsed(cannon_timer))
            fire_cannon(this, owner, p);
        if (tank_flags & TANK_MG_HELD) fire_machine_gun(this, owner, p);
        else stop_loop_with_release(this);
    }
    if (state == GUN_HOLSTERING && anim_ended(view_model, "holster") && anim_ended(arm_model, "holster"))
        tank_set_state(this, GUN_PUT_AWAY);
    else if (state == GUN_DRAWING && anim_ended(view_model, "draw") && anim_ended(arm_model, "draw"))
        tank_set_state(this, GUN_IDLE);
    if (state != GUN_FIRING && (display_flags & 1u)) ffb_stop_untimed_entity(p);
    if (state != GUN_PUT_AWAY)
        for (character_instance* ci : {view_model, arm_model})
            if (ci != nullptr) character_instance_process_anims(ci, Frametime);
    // Comes last, because everything above still uses the owner, which is deleted once the hull is
    // gone.
    if (vehicle_hull_gone(hull_handle)) obj_delete(&owner->head);
}

int32_t tank_gun::gun_holster()
{
    if (state != GUN_IDLE) return -1;
    tank_set_state(this, GUN_HOLSTERING);
    return 0;
}

void tank_gun::gun_draw()
{
    if (state == GUN_PUT_AWAY) tank_set_state(this, GUN_DRAWING);
}

int32_t tank_gun::gun_get_reticle_bitmap() { return Reticle; }
int32_t tank_gun::gun_get_enemy_reticle_bitmap() { return Enemy_reticle; }

void tank_gun::gun_set_fp_angles(float a, float b, float c)
{
    // Any of the three may be left out (given as the largest float).
    if (a != UNSET_PITCH) mg_angles.x = a;
    if (b != UNSET_PITCH) mg_angles.y = b;
    if (c != UNSET_PITCH) mg_angles.z = c;
}
void tank_gun::gun_get_fp_angles(float* a, float* b, float* c)
{
    if (a != nullptr) *a = mg_angles.x;
    if (b != nullptr) *b = mg_angles.y;
    if (c != nullptr) *c = mg_angles.z;
}
void tank_gun::gun_set_fp_angles_second(float a, float b, float c) { cannon_angles = {a, b, c}; }
void tank_gun::gun_get_fp_angles_second(float* a, float* b, float* c)
{
    *a = cannon_angles.x;
    *b = cannon_angles.y;
    *c = cannon_angles.z;
}

// Turns the cannon towards the view heading the short way round. The speed is full from a gap of
// 0.15 radians up and falls with the gap below that, so 0.075 gives half the rate. A gap no larger
// than the step is closed exactly, which avoids swinging past.
void tank_gun::follow_view(float heading, float frame_time)
{
    const float d = wrap_pi(heading - cannon_heading);
    const float step = std::clamp(std::fabs(d) * 6.6666665f, 0.0f, 1.0f) * frame_time * TANK_CANNON_RATE;
    if (std::fabs(d) > step) {
        cannon_heading += d > 0.0f ? step : -step;
        const float behind = wrap_pi(heading - cannon_heading);
        // A fast turn can outrun the cannon, so the gap is capped at TANK_CANNON_LAG on whichever
        // side it trails.
        if (behind > TANK_CANNON_LAG) cannon_heading = heading - TANK_CANNON_LAG;
        else if (behind < -TANK_CANNON_LAG) cannon_heading = heading + TANK_CANNON_LAG;
    } else {
        cannon_heading = heading;
    }
}

void tank_gun::gun_render_first_person(const vector3*, const matrix3*, float, float)
{
    if (state == GUN_PUT_AWAY) return;
    entity* owner = vehicle_gun_owner(this);
    player* p = owner != nullptr ? owner->owner : nullptr;
    if (p == nullptr) return;
    // The tank models are drawn with the gun's own field of view, so the current view is saved
    // here and put back at the end; the early returns above leave it untouched.
    gr_view_save();
    const vector3 camera = gr_view.camera;
    const matrix3 view = gr_view.orient;
    gr_setup_3d(&view, &camera, static_cast<float>(fov), true, 1, false, false);
    mesh_queue_begin();
    // mg_heading still holds the yaw of the last drawn frame, so this has to run before it is
    // overwritten. Exact comparison works because the value is copied, not computed.
    if (mg_heading == p->turret_yaw) vehicle_stop_sound(&Servo_instance);
    else Servo_instance = vehicle_loop_sound(Sounds[SOUND_SERVO], Servo_instance);
    mg_pitch = cannon_pitch = p->turret_pitch;
    mg_heading = p->turret_yaw;
    follow_view(mg_heading, Frametime);
    vector3 mg_pos, cannon_pos;
    matrix3 mg_orient, cannon_orient;
    model_pose(owner, &mg_offset, mg_heading, mg_pitch, &mg_pos, &mg_orient);
    model_pose(owner, &cannon_offset, cannon_heading, cannon_pitch, &cannon_pos, &cannon_orient);
    const struct {
        character_instance* ci;
        const vector3* pos;
        const matrix3* orient;
        uint32_t flags;
    } models[2] = {{view_model, &mg_pos, &mg_orient, 0u}, {arm_model, &cannon_pos, &cannon_orient, 0x20u}};
    for (const auto& m : models) {
        if (m.ci == nullptr) continue;
        mesh_render_params params;
        mesh_render_params_init(&params);
        params.flags |= m.flags;
        fpgun_prepare_render(owner, m.pos, 0.25f, 1, 1, &params);
        character_instance_queue_render(m.ci, m.pos, m.orient, &params);
        fpgun_render_model(owner, &params);
    }
    mesh_queue_draw();
    vector3 mg_muzzle, cannon_muzzle;
    matrix3 tag_orient;
    tag_world(view_model, Mg_muzzle_tag, &mg_pos, &mg_orient, &mg_muzzle, &tag_orient);
    // A flash effect may have ended since it was started, in which case the handle finds nothing.
    // A live one is moved to where the muzzle is now.
    if (effect_object* fx = effect_from_handle(mg_flash_effect)) fx->head.position = mg_muzzle;
    tag_world(arm_model, Cannon_muzzle_tag, &cannon_pos, &cannon_orient, &cannon_muzzle, &tag_orient);
    if (effect_object* fx = effect_from_handle(cannon_flash_effect)) fx->head.position = cannon_muzzle;
    // No flash is added while the game is paused. The cannon's effect was already started in
    // fire_cannon, so here it gets just the sprite, whereas the machine gun gets its effect and
    // its sprite.
    if (!gameplay_is_paused()) {
        if (tank_flags & TANK_MG_FLASH) {
            mg_flash_effect =
                effect_tbl_play(Fpgun_muzzle_effect, owner->head.room, &mg_muzzle, &mg_orient, false, -1, -1, owner->head.handle);
            muzzle_flash_sprite(this, &mg_muzzle, 0.4f);
        }
        if (tank_flags & TANK_CANNON_FLASH) muzzle_flash_sprite(this, &cannon_muzzle, 3.0f);
    }
    flash_render();
    gr_view_restore();
}

void tank_gun::gun_fp_load_muzzle_flash(int32_t)
{
    if (muzzle_flash_bitmap < 0) muzzle_flash_bitmap = bm_load("muzzleflash04.tga");
    gun_fp_restart_animation(2);
    tank_set_state(this, GUN_PUT_AWAY);
}

void tank_gun::create_models(mem_group* memory)
{
    if (view_model == nullptr)
        fpgun_load_models_preloaded(this, memory, "fp_tank_kcm.peg", "fp_tank.zqc", "Tank_mg", "fp_tank_2.zqc",
                                    "Tank_cannon", nullptr, 0);
    Mg_muzzle_tag = view_model != nullptr ? character_instance_find_tag(view_model, "muzzle_1") : -1;
    Mg_eject_tag = view_model != nullptr ? character_instance_find_tag(view_model, "shell_eject_1") : -1;
    Cannon_muzzle_tag = arm_model != nullptr ? character_instance_find_tag(arm_model, "muzzle_1") : -1;
    Muzzle_effect_row = effect_tbl_find("muz_tank");
    if (muzzle_flash_bitmap < 0) muzzle_flash_bitmap = bm_load("muzzleflash04.tga");
    gun_fp_restart_animation(2);
}

// Shows the hull's remaining life, not rounds, as a framed bar and a percentage; without a hull
// nothing is drawn.
void tank_gun::gun_render_ammo_hud()
{
    const game_object* hull = obj_from_handle(hull_handle);
    if (hull == nullptr) return;
    int32_t x = 0, y = 0;
    hud_layout_position(30, &x, &y);
    gr_set_color(255, 255, 255, 255);
    gr_bitmap(Health_frame, x, y, GR_MODE_2D_BITMAP, true);
    const float f = vehicle_hull_fraction(hull->life);
    int32_t w = 0, h = 0;
    if (Health_bar >= 0 && bm_get_info(Health_bar, &w, &h, nullptr, nullptr)) {
        int32_t cx, cy, cw, ch;
        gr_get_clip(&cx, &cy, &cw, &ch);
        // The bar is cut by a clip window, not stretched: at half life a bitmap 128 wide gets a
        // window 64 wide before scaling. A fraction above 1 is capped at the full width.
        int32_t sx = x, sy = y, sw = static_cast<int32_t>(static_cast<float>(w) * std::min(f, 1.0f)), sh = h;
        gr_scale_coords(&sx, &sy, &sw, &sh, true);
        gr_set_clip(cx + sx, cy + sy, sw, sh, false);
        // Drawn at 0, 0 because positions count from the corner of the clip window just set; the
        // old clip is put back before the text.
        if (sw > 0) gr_bitmap(Health_bar, 0, 0, GR_MODE_2D_BITMAP, false);
        gr_set_clip(cx, cy, cw, ch, false);
    }
    char text[16];
    std::snprintf(text, sizeof text, "%03d", vehicle_hull_percent(f));
    gr_set_color(156, 231, 33, 255);
    gr_string(58, 52, text, -1, GR_MODE_2D_BITMAP, true);
    gr_set_color(255, 255, 255, 255);
}

void tank_load()
{
    Instance.tank_flags = 0;
    for (int32_t i = 0; i < SOUND_COUNT; ++i) Sounds[i] = foley_find(Sound_names[i]);
    Hull_type = clutter_find_type("FP_Tank");
}

void tank_level_start()
{
    Move_instance = -1;
    // Kept as a cosine: one degree gives about 0.99985.
    Spread_cosine = std::cos(1.0f * PI / 180.0f);
    timestamp_set(Move_timer, 0);
}

gun* tank_alloc(bool)
{
    if (Instance.tank_flags & TANK_IN_USE) return nullptr;
    tank_gun* g = &Instance;
    gun_reset_record(g);
    gun_construct(g);
    g->tank_flags = TANK_IN_USE;
    g->view_model = g->arm_model = nullptr;
    g->display_flags = 0;
    g->mg_pitch = g->mg_heading = g->cannon_heading = 0.0f;
    // Must be valid as well as elapsed, since gun_fire_pressed refuses the cannon on an invalid
    // timer.
    timestamp_set(g->cannon_timer, 0);
    timestamp_invalidate(g->burst_timer);
    g->cannon_pitch = UNSET_PITCH;
    timestamp_invalidate(g->spare_timer);
    g->burst_ms = 0.0f;
    g->mg_loop_instance = -1;
    g->hull_handle = OBJ_HANDLE_NONE;
    g->mg_flash_effect = g->cannon_flash_effect = OBJ_HANDLE_NONE;
    Bullet.ignore = OBJ_HANDLE_NONE;
    if (!Bitmaps_loaded) {
        Reticle = bm_load("reticle_tank.tga");
        Enemy_reticle = bm_load("reticle_tank_e.tga");
        Health_frame = bm_load("health_tank.tga");
        Health_bar = bm_load("health_tank2.tga");
        Bitmaps_loaded = true;
    }
    g->muzzle_flash_bitmap = bm_load("muzzleflash04.tga");
    g->instance_flags = 0x1 | 0x4;
    g->state = GUN_PUT_AWAY;
    return g;
}

void tank_free(gun* g)
{
    if (g != &Instance) return;
    vehicle_stop_sound(&Instance.mg_loop_instance);
    Instance.tank_flags &= ~TANK_IN_USE;
    fpgun_release(&Instance);
}

bool tank_list_fp_files(fp_file_list* list)
{
    fp_file_list_add(list, "fp_tank.zqc", FP_FILE_CHARACTER);
    fp_file_list_add(list, "fp_tank_2.zqc", FP_FILE_CHARACTER);
    fp_file_list_add(list, "fp_tank_kcm.peg", FP_FILE_PEG);
    fp_file_list_add(list, "muzzleflash04.tga", FP_FILE_BITMAP);
    fp_file_list_add(list, "fp_tank_2_kcm.peg", FP_FILE_PEG);
    return true;
}

// Ignores a gun other than the tank's. The cannon starts at pitch_min; once it has a pitch of its
// own, a later call leaves that alone.
void tank_attach_hull(gun* g, float hull_life, float pitch_min)
{
    if (g != &Instance) return;
    Instance.hull_handle = vehicle_hull_attach(Hull_type, hull_life);
    Bullet.ignore = Instance.hull_handle;
    Instance.pitch_floor = pitch_min;
    if (Instance.cannon_pitch == UNSET_PITCH) Instance.cannon_pitch = pitch_min;
}

// Returns early without an owner or when the state stays the same, so timers and clips restart on
// a real change alone. base must be a tank gun, as the cast is unchecked.
void tank_set_state(gun* base, int32_t new_state)
{
    auto* g = static_cast<tank_gun*>(base);
    entity* owner = vehicle_gun_owner(g);
    if (owner == nullptr || g->state == new_state) return;
    g->state = new_state;
    switch (new_state) {
    case GUN_IDLE: ffb_stop_untimed_entity(owner->owner); break;
    case GUN_FIRING:
        if (!(g->tank_flags & TANK_MG_HELD)) {
            g->instance_flags |= 0x10;
        } else {
            // A zero interval lets the first bullet leave at the next firing update. The burst
            // timer is dropped below so that one left from before cannot end the new burst.
            timestamp_set(g->refire_timer, 0);
            g->instance_flags &= ~0x10u;
            if (!(g->tank_flags & TANK_MG_RELEASE_PENDING)) timestamp_invalidate(g->burst_timer);
        }
        break;
    case GUN_HOLSTERING: play_on_models(g, "holster", 0.0f); break;
    case GUN_DRAWING: play_on_models(g, "draw", 0.034f); break;
    default: break;
    }
}
