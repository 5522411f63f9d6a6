// The helicopter turret: chin gun, missile pods, target cycle and lock, and the gunship display.
#include "player_weapons/heli_turret.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio_input/game_sound.h"
#include "core/console.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/skill.h"
#include "gameplay/foley.h"
#include "gameplay/gameplay.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "models/character.h"
#include "objects/clutter.h"
#include "objects/object_pool.h"
#include "player_weapons/camera.h"
#include "player_weapons/hitscan.h"
#include "player_weapons/player.h"
#include "player_weapons/projectile.h"
#include "player_weapons/rocket.h"
#include "player_weapons/weapon_core.h"
#include "world/room.h"

// Runs the single helicopter turret gun, which helicopter_turret_alloc hands out while it is free.
// Loading finds the sounds and the hull type, level start sets the aim cones, and attaching the
// hull finds the rocket tags, so they must come in that order. Per frame, gun_process moves the
// zoom, drops a lost lock and steps the chin gun. A target is picked by
// helicopter_turret_scan_targets, but the lock itself completes in helicopter_turret_draw_lock, so
// it advances as the targeting display is drawn. Missiles home on the target once that lock is
// set.
bool Heli_slowmo = true;
CONSOLE_BOOL(Cmd_heli_slowmo, "heli_slowmo", Heli_slowmo);

namespace {

constexpr float PI = 3.14159265f;
constexpr float DEGREE = 0.017453292f;
// Half the scan line period in pixels. draw_display spells out the same 3 and 6, so the two places
// must change together or the pattern jumps when the offset wraps.
constexpr float SCAN_BAND = 3.0f;

helicopter_turret_gun Instance;
int32_t Fire_row = -1, Release_sound = -1, Missile_row = -1, Flight_row = -1, Servo_row = -1;
int32_t Lock_scan_row = -1, Lock_on_row = -1, Servo_instance = -1;
int32_t Hull_type = -1;
float Damage = 150.0f;
int32_t Ammo = AT_GUNSHIP;
// Holds pointers to Damage and Ammo, so those must stay alive as long as shots use it; the ignored
// object is filled in when the hull is attached.
shot_info Bullet = {&Damage, &Ammo, OBJ_HANDLE_NONE};
// Cosines of the spread angles, not angles: 1.0 means no spread, and smaller values mean a wider
// cone. helicopter_turret_level_start sets them.
float Player_cone = 1.0f, Ai_cone = 1.0f;
int32_t Missile_side = 0;  // 0: the next missile leaves the left pod
// Indexed by side (0 left, 1 right) and rocket number less one; -1 marks a tag that is not known.
// Launches use the first rocket of a side.
int32_t Rocket_tags[2][6];
// Handles instead of pointers, because clutter can go away after the list is built; the scan
// resolves each entry again and skips those that are gone.
object_handle Lockable[HELI_LOCKABLE_MAX];
int32_t Lockable_count = 0;
bool Lockable_rebuild = true;

enum {
    BM_BRACKET, BM_HSCROLL_T, BM_VSCROLL_T, BM_ZOOM_NUM, BM_ZOOM_ICON, BM_HSCROLL, BM_VSCROLL, BM_READY, BM_FAR_RIGHT,
    BM_ZOOM, BM_H_LINE, BM_VFX, BM_TARG_ON, BM_TARG_OFF, BM_POD1_ON, BM_POD1_OFF, BM_POD2_ON, BM_POD2_OFF,
    BM_HEALTH_R, BM_HEALTH_G, BM_RET_OUTER, BM_RET_INNER, BM_RET, BM_COUNT
};
// Must stay in the order of the enum above, because the bitmaps are loaded and drawn by the same
// index.
const char* const Bitmap_names[BM_COUNT] = {
    "GHUD_bracket.tga",   "GHUD_HscrollT.tga",  "GHUD_VscrollT.tga",  "GHUD_zoom_num.tga",  "GHUD_zoom_icon.tga",
    "GHUD_Hscroll.tga",   "GHUD_Vscroll.tga",   "GHUD_ready_icon.tga", "GHUD_far_right.tga", "GHUD_zoom.tga",
    "GHUD_h_line.tga",    "GHUD_vfx-32.tga",    "GHUD_targ_on.tga",   "GHUD_targ_off.tga",  "GHUD_pod1_on.tga",
    "GHUD_pod1_off.tga",  "GHUD_pod2_on.tga",   "GHUD_pod2_off.tga",  "GHUD_health_r.tga",  "GHUD_health_g.tga",
    "GHUD_ret_outer.tga", "GHUD_ret_inner.tga", "GHUD_ret.tga",
};
int32_t Bitmaps[BM_COUNT];
bool Bitmaps_loaded = false;

const color RED = {166, 14, 0, 255}, GREEN = {156, 231, 33, 255}, YELLOW = {232, 228, 25, 255};

float wrap_pi(float a)
{
    // std::remainder gives a value from -pi to pi, and the next line moves -pi to pi so that one
    // direction has one value. For example, 3.5 becomes 3.5 - 6.283 = -2.783.
    a = std::remainder(a, 2.0f * PI);
    return a <= -PI ? a + 2.0f * PI : a;
}

int32_t bitmap_w(int32_t bm)
{
    int32_t w = 0, h = 0;
    return bm >= 0 && bm_get_info(bm, &w, &h, nullptr, nullptr) ? w : 0;
}
int32_t bitmap_h(int32_t bm)
{
    int32_t w = 0, h = 0;
    return bm >= 0 && bm_get_info(bm, &w, &h, nullptr, nullptr) ? h : 0;
}

// A HUD bitmap at its own size, in virtual units, optionally mirrored.
void blit(int32_t which, int32_t x, int32_t y, bool flip_x = false, bool flip_y = false, int32_t h = -1)
{
    const int32_t bm = Bitmaps[which];
    if (bm < 0) return;
    const int32_t w = bitmap_w(bm), bh = bitmap_h(bm);
    // The source rectangle covers the whole bitmap whatever h is, so a given height stretches the
    // image and does not crop it.
    gr_bitmap_ex(bm, x, y, w, h < 0 ? bh : h, 0, 0, w, bh, flip_x, flip_y, GR_MODE_2D_BITMAP, true);
}

void set_color(const color& c) { gr_set_color(c.r, c.g, c.b, c.a); }

bool alive_on_screen(const game_object* obj, float* sx, float* sy)
{
    // On false the screen coordinates may not have been written, so callers must test the result
    // before using them.
    return obj != nullptr && obj->life > 0.0f && gr_project_point(&obj->position, sx, sy);
}

void rebuild_lockable()
{
    Lockable_count = 0;
    for (clutter_object* c = clutter_list_first(); c != nullptr; c = clutter_list_next(c)) {
        if (c->type == nullptr || !(c->type->flags & CLUTTER_STINGER_TARGET)) continue;
        // The list holds 26; more lockable clutter than that is not offered.
        if (Lockable_count >= HELI_LOCKABLE_MAX) break;
        Lockable[Lockable_count++] = c->head.handle;
    }
}

bool tried(const helicopter_turret_gun* g, object_handle h)
{
    // Entries from tried_count on are not part of the current cycle and are not looked at.
    for (int32_t i = 0; i < g->tried_count; ++i)
        if (g->tried_targets[i] == h) return true;
    return false;
}

void stop_lock_sounds(helicopter_turret_gun* g)
{
    vehicle_stop_sound(&g->lock_scan_instance);
    vehicle_stop_sound(&g->lock_on_instance);
}

void launch_missile(helicopter_turret_gun* g, entity* owner, int32_t side)
{
    vector3 base, offset;
    // The view offset is relative to the eye, so it is turned into world axes before being added
    // to the eye position.
    vector_mul_matrix(&g->view.offset, &offset, &owner->eye_orientation);
    vector_add(&owner->eye_position, &base, &offset);
    vector3 at = base;
    matrix3 tag_orient = owner->eye_orientation;
    const int32_t tag = Rocket_tags[side][0];
    // Without a view model or a rocket tag the missile starts from the offset point computed
    // above.
    if (g->view_model != nullptr && tag >= 0)
        character_instance_get_tag_world(g->view_model, tag, &owner->eye_orientation, &base, &tag_orient, &at);
    // The tag decides where the missile starts, but its heading is the eye's, so it flies along
    // the line of sight and not along the pod.
    projectile* missile = proj_create(PROJ_ROCKET, owner->head.room, owner->head.handle, &at, &owner->eye_orientation);
    if (missile == nullptr) return;
    missile->head.physics.velocity = owner->eye_orientation.forward;
    vector_scale_in_place(&missile->head.physics.velocity, 50.0f);
    rocket_set_kind(missile, 1);
    missile->proj_play_sound(Flight_row);
    missile->proj_start_effects();
    missile->head.physics.flags &= ~PF_GRAVITY;
    // A target that is picked but not yet locked does not count: the missile then gets no homing
    // target and flies unguided.
    const bool homing = g->locked && g->lock_target >= 0;
    proj_set_homing_target(missile, homing ? g->lock_target : OBJ_HANDLE_NONE);
    rocket_set_drop_timer(missile, HELI_MISSILE_DROP_MS);
}

}  // namespace

bool helicopter_turret_gun::gun_get_muzzle_transform(vector3* position, matrix3* orientation)
{
    vehicle_pistol_tag("muzzle_1", position, orientation);
    return true;
}
bool helicopter_turret_gun::gun_get_grip_transform(vector3* position, matrix3* orientation)
{
    vehicle_pistol_tag("grip_1", position, orientation);
    return true;
}
int32_t helicopter_turret_gun::gun_get_ammo_type() const { return AT_GUNSHIP; }
float helicopter_turret_gun::gun_get_fov() const { return static_cast<float>(fpgun_use_alt_view() ? alt_fov : fov); }
// The conditional picks which of the two fields is assigned, the same one gun_get_fov reads. The
// fraction is cut off, so 54.9 is stored as 54.
void helicopter_turret_gun::gun_set_fov(float value) { (fpgun_use_alt_view() ? alt_fov : fov) = static_cast<int32_t>(value); }
bool helicopter_turret_gun::gun_is_firing(int32_t alt) const
{
    // The secondary counts as firing while missile_timer is invalid, the state between
    // gun_fire_pressed clearing it and gun_fire_released setting the reload time.
    return alt != 0 ? !timestamp_valid(missile_timer) : state == GUN_FIRING;
}
void helicopter_turret_gun::gun_set_state(int32_t new_state, int32_t) { helicopter_turret_set_state(this, new_state); }
void helicopter_turret_gun::gun_stop_sounds() { vehicle_stop_sound(&fire_loop_instance); }

bool helicopter_turret_gun::gun_fire_pressed(int32_t alt)
{
    if (alt == 0) return press_primary();
    // A timer that is valid but not elapsed means the reload is still running. An invalid timer
    // does not block the launch.
    if (timestamp_valid(missile_timer) && !timestamp_elapsed(missile_timer)) return false;
    // Kept before the toggle below, so that the sound and the launch use the same pod while the
    // display already points to the other one.
    const int32_t side = Missile_side;
    if (shown() && Missile_row >= 0) foley_play_at(Missile_row, side == 0 ? -0.5f : 0.5f);
    Missile_side ^= 1;
    if (entity* owner = vehicle_gun_owner(this)) launch_missile(this, owner, side);
    // gun_fire_released starts the reload when it finds the timer invalid. Without this the
    // elapsed timer would stay in place and the next missile could follow at once.
    timestamp_invalidate(missile_timer);
    gun_fire_released(1);
    return true;
}

bool helicopter_turret_gun::gun_fire_released(int32_t alt)
{
    if (alt != 0) {
        // The check keeps a later button release from restarting a reload that is already running.
        if (!timestamp_valid(missile_timer)) timestamp_set(missile_timer, HELI_MISSILE_RELOAD_MS);
        return true;
    }
    if (state != GUN_FIRING) return false;
    // A valid burst timer means an earlier release has already arranged the end of the burst, so
    // it is not set again.
    if (timestamp_valid(burst_timer)) return true;
    // A short tap still fires for the minimum burst: the state stays firing and the timer gets the
    // milliseconds that are left. A burst that has lasted long enough goes idle right away.
    if (burst_ms < HELI_MIN_BURST_MS) timestamp_set(burst_timer, static_cast<int>(std::lround(HELI_MIN_BURST_MS - burst_ms)));
    else helicopter_turret_set_state(this, GUN_IDLE);
    return true;
}

void helicopter_turret_gun::gun_process()
{
    entity* owner = vehicle_gun_owner(this);
    // With no owner nothing below advances, including the zoom and the animations.
    if (owner == nullptr) return;
    vehicle_gun_aim_view(owner);
    // The flag is raised at level start. helicopter_turret_scan_targets makes the same check, so
    // whichever runs first builds the list.
    if (Lockable_rebuild) {
        Lockable_rebuild = false;
        rebuild_lockable();
    }
    // The zoom runs on unscaled time: slow motion does not slow it.
    if ((heli_flags & HELI_ZOOMING_IN) && zoom < 1.0f) {
        // A full zoom in takes half a second, and the faster zoom out below takes a quarter.
        zoom += Frametime_unscaled * 2.0f;
        if (zoom >= 1.0f) {
            zoom = 1.0f;
            heli_flags &= ~HELI_ZOOMING_IN;
            vehicle_stop_sound(&Servo_instance);
        }
    }
    if ((heli_flags & HELI_ZOOMING_OUT) && zoom > 0.0f) {
        zoom -= Frametime_unscaled * 4.0f;
        if (zoom <= 0.0f) {
            zoom = 0.0f;
            heli_flags &= ~HELI_ZOOMING_OUT;
            vehicle_stop_sound(&Servo_instance);
        }
    }
    // Concerns a completed lock: it is lost when the target is gone, has no room, or stands in a
    // room that is not marked as drawn. A target still being tracked is checked in
    // helicopter_turret_draw_lock.
    if (locked) {
        const game_object* target = obj_from_handle(lock_target);
        if (target == nullptr || target->room == nullptr || !(target->room->flags & G_ROOM_DRAWN))
            helicopter_turret_set_target(this, OBJ_HANDLE_NONE);
    }
    if (state == GUN_FIRING) fire_step(HELI_REFIRE_MS, &heli_flags, HELI_SINGLE_SHOT, helicopter_turret_fire);
    else finish_state_anims();
    advance_anims(owner);
    // The pattern moves 33 pixels a second and repeats after 6. From 5.9, a frame of 0.01 s gives
    // 6.23, which wraps to 0.23. std::fmod keeps the sign, so a negative result is lifted back
    // into range.
    scan_offset = std::fmod(scan_offset + 33.0f * Frametime, 2.0f * SCAN_BAND);
    if (scan_offset < 0.0f) scan_offset += 2.0f * SCAN_BAND;
    // Kept last, because it deletes the owner that the steps above still use.
    if (vehicle_hull_gone(hull_handle)) obj_delete(&owner->head);
}

int32_t helicopter_turret_gun::gun_fire_once(int32_t mode, int32_t)
{
    return fire_once(mode, &heli_flags, HELI_SINGLE_SHOT);
}

int32_t helicopter_turret_gun::gun_special_button(int32_t which, bool pressed)
{
    // Both buttons act on the press, and the release is ignored.
    if (!pressed) return 0;
    if (which == 1) {
        helicopter_turret_scan_targets(this);
    } else if (which == 0) {
        // HELI_ZOOMED is the wanted end state and the other two bits are the movement towards it.
        // Clearing the opposite movement lets a press in mid-zoom reverse from the current value:
        // at 0.4 on the way in, zooming out takes 0.1 s.
        if (heli_flags & HELI_ZOOMED) {
            heli_flags = (heli_flags & ~(HELI_ZOOMED | HELI_ZOOMING_IN)) | HELI_ZOOMING_OUT;
        } else {
            heli_flags = (heli_flags & ~HELI_ZOOMING_OUT) | HELI_ZOOMED | HELI_ZOOMING_IN;
        }
        Servo_instance = vehicle_loop_sound(Servo_row, Servo_instance);
    }
    return 0;
}

void helicopter_turret_gun::gun_draw()
{
    // Goes through the turret's own transition, so unlike the base version it does no twin clip
    // sync.
    if (state == GUN_PUT_AWAY) helicopter_turret_set_state(this, GUN_DRAWING);
}

int32_t helicopter_turret_gun::gun_get_reticle_bitmap()
{
    // The crosshair is drawn here and -1 is returned, so the caller gets no bitmap to draw itself.
    draw_crosshair(locked != 0);
    return -1;
}
int32_t helicopter_turret_gun::gun_get_enemy_reticle_bitmap()
{
    draw_crosshair(true);
    return -1;
}

void helicopter_turret_gun::draw_crosshair(bool red)
{
    const int32_t bm = Bitmaps[BM_RET];
    if (bm < 0) return;
    const int32_t w = bitmap_w(bm), h = bitmap_h(bm);
    const int32_t cw = gr_clip_width_virtual(), ch = gr_clip_height_virtual();
    set_color(red ? RED : GREEN);
    // The bitmap is one half of the crosshair. On a width of 512 with a 32 wide bitmap, the right
    // half starts at 256 and its mirror image at 224, so they meet in the centre.
    gr_bitmap_ex(bm, cw / 2, ch / 2 - h / 2, w, h, 0, 0, w, h, false, false, GR_MODE_2D_BITMAP, true);
    gr_bitmap_ex(bm, cw / 2 - w, ch / 2 - h / 2, w, h, 0, 0, w, h, true, false, GR_MODE_2D_BITMAP, true);
}


void helicopter_turret_gun::gun_render_first_person(const vector3* eye, const matrix3* view_orient, float, float)
{
    if (view_model == nullptr || state == GUN_PUT_AWAY) return;
    if (state == GUN_DRAWING && character_instance_anim_time(view_model, "draw", nullptr) == 1000.0f) return;
    turret_view_draw(this, &view, eye, view_orient, HELI_ZOOM_FOV, &mg_flash_effect);
    draw_display();
}

void helicopter_turret_gun::draw_display()
{
    const int32_t W = gr_clip_width_virtual(), H = gr_clip_height_virtual();
    // Scan lines, in pixels.
    const int32_t full_w = gr_clip_width(), full_h = gr_clip_height();
    // Starts one period above the top, because the offset shifts the bands down by up to 6 pixels.
    // With an offset of 4 the first band begins at -2; starting at 0 would leave a gap at the top.
    for (int32_t y = -6; y < full_h; y += 6) {
        const int32_t top = y + static_cast<int32_t>(scan_offset);
        gr_set_color(200, 255, 255, 8);
        gr_rect(0, top, full_w, 3, GR_MODE_2D_FLAT, false);
        gr_set_color(200, 255, 255, 0);
        gr_rect(0, top + 3, full_w, 3, GR_MODE_2D_FLAT, false);
    }
    // The tapes follow the view's pitch and heading.
    float pitch = 0.0f, bank = 0.0f, heading = 0.0f;
    const entity* owner = vehicle_gun_owner(this);
    player* p = owner != nullptr ? owner->owner : nullptr;
    if (p != nullptr && p->camera != nullptr) {
        matrix3 orient;
        camera_get_orient(p->camera, &orient);
        matrix_get_angles(&orient, &pitch, &bank, &heading);
    }
    // The change in pitch is limited to 0.1 per draw, which is 2.5 units of tape: a change of
    // 0.005 radians adds 0.05, while 0.02 would add 0.2 and is cut to 0.1. A sudden turn of the
    // view thus does not make the tape leap.
    tape_pitch_offset += std::clamp((pitch - tape_pitch) * 10.0f, -0.1f, 0.1f);
    // The difference is wrapped so that crossing the back does not spin the tape. From 3.1 to -3.1
    // the raw difference is 6.2, but the wrapped one is about -0.08.
    tape_heading_offset -= std::clamp(wrap_pi(tape_heading - heading) * 3.0f, -0.1f, 0.1f);
    tape_pitch = pitch;
    tape_heading = heading;
    gr_set_color(255, 255, 255, 255);
    blit(BM_BRACKET, 318, 0, false, false, H / 2);
    blit(BM_BRACKET, 318, H / 2, false, true, H / 2);
    blit(BM_BRACKET, 96, 0, true, false, H / 2);
    blit(BM_BRACKET, 96, H / 2, true, true, H / 2);
    int32_t cx, cy, cw, ch;
    // The clip is saved because clip_to places its windows relative to it. It is restored after
    // each window, since later drawing uses coordinates relative to the current clip.
    gr_get_clip(&cx, &cy, &cw, &ch);
    auto clip_to = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        gr_scale_coords(&x, &y, &w, &h, true);
        gr_set_clip(cx + x, cy + y, w, h, false);
    };
    clip_to(142, 45, 227, 14);
    // The tiles repeat every 25 units, so the remainder is enough to place them: an offset of 1.2
    // gives -30, then -5. The clamp comes before the cast, because converting a float outside the
    // int32_t range is undefined.
    const int32_t x0 = static_cast<int32_t>(std::clamp(tape_heading_offset * -25.0f, -1e8f, 1e8f)) % 25;
    for (int32_t i = 0; i < 12; ++i) blit(BM_HSCROLL_T, x0 + 25 * i, 0);
    gr_set_clip(cx, cy, cw, ch, false);
    clip_to(30, 127, 16, 193);
    const int32_t y0 = static_cast<int32_t>(std::clamp(tape_pitch_offset * -25.0f, -1e8f, 1e8f)) % 25;
    for (int32_t i = 0; i < 11; ++i) blit(BM_VSCROLL_T, 0, y0 + 25 * i);
    gr_set_clip(cx, cy, cw, ch, false);
    clip_to(434, 280, 32, 86);
    // z is 1 at the full zoom field of view and 0 when the view is 40 wider, as 0.025 is 1/40. The
    // number strip then moves from 2 to -128 and the icon from 70 to 0.
    const float z = 1.0f - (zoomed_fov - HELI_ZOOM_FOV) * 0.025f;
    blit(BM_ZOOM_NUM, 7, static_cast<int32_t>(2.0f - 130.0f * z));
    blit(BM_ZOOM_ICON, 0, static_cast<int32_t>(70.0f - 70.0f * z));
    gr_set_clip(cx, cy, cw, ch, false);
    blit(BM_HSCROLL, 256, 37);
    blit(BM_HSCROLL, 128, 37, true);
    const int32_t vh = bitmap_h(Bitmaps[BM_VSCROLL]);
    blit(BM_VSCROLL, 22, H / 2 - vh);
    blit(BM_VSCROLL, 22, H / 2, false, true);
    for (int32_t y : {93, 116, 140, 162}) blit(BM_READY, 452, y);
    blit(BM_FAR_RIGHT, 464, 79, false, false, 340);
    blit(BM_ZOOM, 434, 262);
    blit(BM_H_LINE, 389, 43);
    blit(BM_VFX, 62, 33);
    blit(locked ? BM_TARG_ON : BM_TARG_OFF, 204, 80);
    // Reloading takes precedence over a lock, so the pods stay yellow until the next missile is
    // ready even when they would otherwise be red.
    set_color(timestamp_valid(missile_timer) && !timestamp_elapsed(missile_timer) ? YELLOW : locked ? RED : GREEN);
    const int32_t py = H / 2 - bitmap_h(Bitmaps[BM_POD1_ON]) / 2;
    const bool left_next = helicopter_turret_next_pod() == 0;
    blit(left_next ? BM_POD1_ON : BM_POD1_OFF, 99, py);
    blit(left_next ? BM_POD2_OFF : BM_POD2_ON, 388, py);
    // Leaves the colour white, so the pod colour does not tint what is drawn next.
    gr_set_color(255, 255, 255, 255);
    (void)W;
}

// Can be repeated for the same gun: the model, tags and flash bitmap are fetched when missing, but
// the animation restarts on each call.
void helicopter_turret_gun::create_models(mem_group* memory)
{
    if (view_model == nullptr)
        fpgun_load_models_preloaded(this, memory, "fp_turret_guns_kcm.peg", "fp_turret_guns.zqc", "Chopper_Turret",
                                    nullptr, nullptr, nullptr, 0);
    if (view.muzzle_tags[0] < 0) turret_view_find_tags(this, &view);
    if (muzzle_flash_bitmap < 0) muzzle_flash_bitmap = bm_load("muzzleflash01.tga");
    gun_fp_restart_animation(2);
}

void helicopter_turret_gun::gun_adjust_view_fov(float* value)
{
    *value -= (*value - HELI_ZOOM_FOV) * zoom;
    // Kept for the zoom tape in draw_display, which shows the field of view in use and not the
    // wanted one.
    zoomed_fov = *value;
}

void helicopter_turret_gun::gun_scale_look_rates(float* a, float* b)
{
    // Tests the wanted state and not the zoom's progress, so look rates halve as soon as zooming
    // in begins and return to full as soon as zooming out begins.
    if (!(heli_flags & HELI_ZOOMED)) return;
    *a *= 0.5f;
    *b *= 0.5f;
}

void helicopter_turret_gun::gun_render_ammo_hud()
{
    const game_object* hull = obj_from_handle(hull_handle);
    if (hull == nullptr) return;
    gr_set_color(255, 255, 255, 255);
    blit(BM_HEALTH_R, 423, 8);
    const float f = vehicle_hull_fraction(hull->life);
    const int32_t bm = Bitmaps[BM_HEALTH_G];
    if (bm >= 0) {
        const int32_t w = bitmap_w(bm), h = bitmap_h(bm);
        // The bar drains from the top: with a height of 40 and a fraction of 0.25, the lowest 10
        // rows are drawn, 30 rows down in both the bitmap and the screen. Capping the fraction at
        // 1 keeps the source inside the bitmap.
        const int32_t part = static_cast<int32_t>(static_cast<float>(h) * std::min(f, 1.0f));
        if (part > 0)
            gr_bitmap_ex(bm, 423, 8 + (h - part), w, part, 0, h - part, w, part, false, false, GR_MODE_2D_BITMAP, true);
    }
    char text[16];
    // Padded to three digits, so 7 shows as 007 and the number keeps its width.
    std::snprintf(text, sizeof text, "%03d", vehicle_hull_percent(f));
    set_color(GREEN);
    gr_string(458, 52, text, -1, GR_MODE_2D_BITMAP, true);
    gr_set_color(255, 255, 255, 255);
}

void helicopter_turret_gun::gun_render_targeting()
{
    fpgun_draw_target_info(this);
    // The lock reticles over the picked target.
    if (lock_target != OBJ_HANDLE_NONE) helicopter_turret_draw_lock(this);
}

void helicopter_turret_load()
{
    Instance.heli_flags = 0;
    // The tapes are cleared here and not in helicopter_turret_alloc, so their offsets carry over
    // from one use of the turret to the next.
    Instance.tape_heading = Instance.tape_heading_offset = Instance.tape_pitch = Instance.tape_pitch_offset = 0.0f;
    Fire_row = foley_find("CTurret Fire");
    const int32_t release = foley_find("CTurret Release");
    // One sound is picked from the row here and used for the end of every burst, while -1 leaves
    // the burst without a release sound.
    Release_sound = release >= 0 ? foley_pick_sound(release) : -1;
    Missile_row = foley_find("Gunship Missle");
    Flight_row = foley_find("Projectile Loop");
    Servo_row = foley_find("Tank Servo");
    Lock_scan_row = foley_find("lock scan");
    Lock_on_row = foley_find("lock on");
    Hull_type = clutter_find_type("FP_Chopper");
}

void helicopter_turret_level_start()
{
    vehicle_pistol_model_release();
    Missile_side = 0;
    // The handles of the previous level are dropped now, and the list is built again on first
    // need.
    Lockable_rebuild = true;
    Lockable_count = 0;
    const int32_t d = gameplay_get_difficulty();
    Player_cone = std::cos(2.0f * DEGREE);
    // The base angle is 6 degrees, scaled by the difficulty's spread. A difficulty outside 0 to 2
    // uses the first entry of the table, so the index stays in range.
    Ai_cone = std::cos(Ai_spread_scale[d >= 0 && d < 3 ? d : 0] * 6.0f * DEGREE);
}

gun* helicopter_turret_alloc(bool load_model)
{
    // There is one turret, so a second request gets null until helicopter_turret_free is called.
    if (Instance.heli_flags & HELI_IN_USE) return nullptr;
    helicopter_turret_gun* g = &Instance;
    gun_reset_record(g);
    gun_construct(g);
    // An assignment, not an or: it also clears the zoom, single shot and fired bits left by the
    // previous use.
    g->heli_flags = HELI_IN_USE;
    g->view_model = nullptr;
    g->display_flags = 0;
    g->hull_handle = g->lock_target = OBJ_HANDLE_NONE;
    g->scan_offset = 0.0f;
    g->zoom = 0.0f;
    g->locked = 0;
    g->tried_count = 0;
    for (object_handle& h : g->tried_targets) h = OBJ_HANDLE_NONE;
    // -1 means no sound is playing. Old numbers must not survive, or stopping them later could hit
    // a sound that is not the turret's.
    g->fire_loop_instance = g->lock_scan_instance = g->lock_on_instance = -1;
    g->mg_flash_effect = OBJ_HANDLE_NONE;
    g->view = turret_view{};
    g->view.offset = {0.0f, -0.011f, 0.531f};
    g->view.flash_size = 0.12f;
    // The tags belong to a view model, so they are forgotten with it and found again by
    // helicopter_turret_attach_hull.
    for (auto& side : Rocket_tags)
        for (int32_t& t : side) t = -1;
    Bullet.ignore = OBJ_HANDLE_NONE;
    timestamp_invalidate(g->burst_timer);
    timestamp_invalidate(g->lock_timer);
    if (load_model) vehicle_pistol_model_load();
    // The display bitmaps are shared by later uses and loaded once; helicopter_turret_free leaves
    // them in place.
    if (!Bitmaps_loaded) {
        for (int32_t i = 0; i < BM_COUNT; ++i) Bitmaps[i] = bm_load(Bitmap_names[i]);
        Bitmaps_loaded = true;
    }
    g->instance_flags = 0x1 | 0x4 | 0x8;
    g->state = GUN_PUT_AWAY;
    // Set to run out at once, so the first missile needs no wait. An invalid timer would also
    // allow the launch, but gun_is_firing would then report the secondary as firing.
    timestamp_set(g->missile_timer, 0);
    return g;
}

void helicopter_turret_free(gun* g)
{
    // A gun that is not the turret is ignored, and so is null.
    if (g != &Instance) return;
    Instance.gun_stop_sounds();
    stop_lock_sounds(&Instance);
    Instance.heli_flags &= ~HELI_IN_USE;
    fpgun_release(&Instance);
}

bool helicopter_turret_list_fp_files(fp_file_list* list)
{
    // These are the names create_models loads, so a change there has to be made here too.
    fp_file_list_add(list, "fp_turret_guns.zqc", FP_FILE_CHARACTER);
    fp_file_list_add(list, "fp_turret_guns_kcm.peg", FP_FILE_PEG);
    fp_file_list_add(list, "muzzleflash01.tga", FP_FILE_BITMAP);
    return true;
}

void helicopter_turret_attach_hull(gun* g, float hull_life)
{
    if (g != &Instance) return;
    Instance.hull_handle = vehicle_hull_attach(Hull_type, hull_life);
    // Makes the turret's own hull the object its bullets ignore.
    Bullet.ignore = Instance.hull_handle;
    // The view model has to exist by now, because create_models does not look for the rocket tags.
    // If it is missing, the tags stay -1 and missiles start from the view offset.
    if (Instance.view_model == nullptr) return;
    for (int32_t n = 1; n <= 6; ++n) {
        char name[24];
        std::snprintf(name, sizeof name, "rocket_0%d_left", n);
        // The names count from 1 and the table from 0, so rocket_03_left goes to
        // Rocket_tags[0][2].
        Rocket_tags[0][n - 1] = character_instance_find_tag(Instance.view_model, name);
        std::snprintf(name, sizeof name, "rocket_0%d_right", n);
        Rocket_tags[1][n - 1] = character_instance_find_tag(Instance.view_model, name);
    }
}

// Returns the number of targets tried in this cycle, or -1 when the target is dropped. Either way
// the lock is lost, its sounds stop, and the inner reticle goes back to the centre of the screen.
int32_t helicopter_turret_set_target(gun* base, object_handle target)
{
    auto* g = static_cast<helicopter_turret_gun*>(base);
    g->lock_target = target;
    g->locked = 0;
    g->lock_x = gr_clip_width() / 2;
    g->lock_y = gr_clip_height() / 2;
    stop_lock_sounds(g);
    // A drop, or a cycle that has used up its list, starts a new cycle.
    if (target < 0 || g->tried_count >= HELI_TRIED_MAX) {
        g->tried_count = 0;
        for (object_handle& h : g->tried_targets) h = OBJ_HANDLE_NONE;
        if (target < 0) return -1;
    }
    // The count was reset above if the list was full, so the write stays inside the array and the
    // new target becomes the first of the next cycle.
    g->tried_targets[g->tried_count++] = target;
    return g->tried_count;
}

void helicopter_turret_scan_targets(gun* base)
{
    auto* g = static_cast<helicopter_turret_gun*>(base);
    // Dropping a dead target also empties the tried list, so the scan below starts from the
    // nearest target again.
    if (const game_object* current = obj_from_handle(g->lock_target); current != nullptr && current->life <= 0.0f)
        helicopter_turret_set_target(g, OBJ_HANDLE_NONE);
    if (Lockable_rebuild) {
        Lockable_rebuild = false;
        rebuild_lockable();
    }
    vector3 from = g->hand_position;
    if (const entity* owner = vehicle_gun_owner(g)) from = owner->eye_position;
    object_handle best = OBJ_HANDLE_NONE;
    float best_d2 = 0.0f;
    auto consider = [&](const game_object* obj) {
        float sx, sy;
        // The current target is in the tried list, so a further press moves on to the next
        // nearest. With two targets A and B, A being nearer, the presses give A, B, none, and then
        // A again, because the empty result clears the list.
        if (!(obj->flags & OF_IN_VIEW) || !alive_on_screen(obj, &sx, &sy) || tried(g, obj->handle)) return;
        const float d2 = vector_distance_squared(&obj->position, &from);
        // Squared distances are enough for comparing and save the square root; on a tie the one
        // found first stays.
        if (best == OBJ_HANDLE_NONE || d2 < best_d2) best = obj->handle, best_d2 = d2;
    };
    for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) {
        // Entities are filtered here, while clutter was already filtered when the list was built.
        if (e->cls == nullptr || !(e->cls->flags & ECF_STINGER_TARGET) || (e->entity_flags & EF_FRIENDLY)) continue;
        consider(&e->head);
    }
    for (int32_t i = 0; i < Lockable_count; ++i)
        if (const game_object* c = obj_from_handle(Lockable[i])) consider(c);
    // Equal when there was no target before and none is found now, in which case there is nothing
    // to reset.
    if (best != g->lock_target) helicopter_turret_set_target(g, best);
    if (best != OBJ_HANDLE_NONE) {
        vehicle_stop_sound(&g->lock_scan_instance);
        g->lock_scan_instance = Lock_scan_row >= 0 ? foley_play(Lock_scan_row) : -1;
        g->lock_x = gr_clip_width() / 2;
        g->lock_y = gr_clip_height() / 2;
        // The earliest moment of the lock. The reticle must also have reached the target, which
        // helicopter_turret_draw_lock checks.
        timestamp_set(g->lock_timer, HELI_LOCK_MS);
    }
}

void helicopter_turret_draw_lock(gun* base)
{
    auto* g = static_cast<helicopter_turret_gun*>(base);
    const game_object* target = obj_from_handle(g->lock_target);
    float tx = 0.0f, ty = 0.0f;
    // A target that dies, disappears or no longer projects onto the screen is dropped together
    // with the tried list, so the next scan starts afresh.
    if (!alive_on_screen(target, &tx, &ty)) {
        helicopter_turret_set_target(g, OBJ_HANDLE_NONE);
        return;
    }
    set_color(RED);
    const bool paused = gameplay_is_paused();
    // One full turn per second, standing still while the game is paused.
    if (!paused) g->reticle_angle += Frametime * 2.0f * PI;
    const int32_t outer = Bitmaps[BM_RET_OUTER], inner = Bitmaps[BM_RET_INNER];
    // Converts pixels to the 512 by 448 virtual screen, so the chase speed and lock distance are
    // the same at any resolution. The lower bound of 1 avoids a division by zero.
    const float to_virtual_x = 512.0f / std::max(1, gr_clip_width());
    const float to_virtual_y = 448.0f / std::max(1, gr_clip_height());
    if (g->locked) {
        // Once locked, the reticle sits on the target without delay, and both parts are drawn
        // upright.
        g->lock_x = static_cast<int32_t>(tx);
        g->lock_y = static_cast<int32_t>(ty);
        int32_t ow = bitmap_w(outer), oh = bitmap_h(outer);
        gr_scale_coords(nullptr, nullptr, &ow, &oh, true);
        const int32_t x = g->lock_x - ow / 2, y = g->lock_y - oh / 2;
        if (outer >= 0) gr_bitmap(outer, x, y, GR_MODE_2D_BITMAP, false);
        if (inner >= 0) gr_bitmap(inner, x, y, GR_MODE_2D_BITMAP, false);
    } else {
        // The outer ring marks the target itself and turns against the inner one, which is still
        // on its way there.
        if (outer >= 0) gr_bitmap_rotated(outer, static_cast<int32_t>(tx), static_cast<int32_t>(ty), 1.0f, -g->reticle_angle,
                                          GR_MODE_2D_BITMAP, false);
        if (!paused) {
            const float dx = (tx - static_cast<float>(g->lock_x)) * to_virtual_x;
            const float dy = (ty - static_cast<float>(g->lock_y)) * to_virtual_y;
            const float d2 = dx * dx + dy * dy;
            // Locks within 20 virtual units, as 400 is 20 squared, and not before the lock timer
            // has run out. Until both hold, the reticle goes on following.
            if (d2 < 400.0f && timestamp_elapsed(g->lock_timer)) {
                g->locked = 1;
                timestamp_invalidate(g->lock_timer);
                vehicle_stop_sound(&g->lock_scan_instance);
                g->lock_on_instance = Lock_on_row >= 0 ? foley_play(Lock_on_row) : -1;
            } else {
                if (g->lock_scan_instance == -1 || !snd_is_playing(g->lock_scan_instance))
                    g->lock_scan_instance = Lock_scan_row >= 0 ? foley_play(Lock_scan_row) : -1;
                const float d = std::sqrt(d2);
                const float step = 400.0f * Frametime;
                if (d > 0.0f) {
                    // Moves 400 virtual units a second, but no further than the target. At a
                    // distance of 100 and a frame of 0.016 s the step is 6.4, so k is 0.064; on a
                    // screen 1024 wide a purely horizontal move is 12.8 pixels, rounded to 13.
                    const float k = std::min(step, d) / d;
                    g->lock_x += static_cast<int32_t>(std::lround(dx * k / to_virtual_x));
                    g->lock_y += static_cast<int32_t>(std::lround(dy * k / to_virtual_y));
                }
            }
        }
        // The lock may have been set a few lines up, so the colour and position are chosen from
        // the new state, and the reticle jumps the last stretch in the same frame.
        set_color(g->locked ? RED : GREEN);
        const int32_t x = g->locked ? static_cast<int32_t>(tx) : g->lock_x;
        const int32_t y = g->locked ? static_cast<int32_t>(ty) : g->lock_y;
        if (inner >= 0) gr_bitmap_rotated(inner, x, y, 1.0f, g->reticle_angle, GR_MODE_2D_BITMAP, false);
    }
    // A line from the reticle's edge to the crosshair's, once it is off the centre.
    const int32_t reticle = g->locked ? outer : inner;
    int32_t rw = bitmap_w(reticle), rh = bitmap_h(reticle), cw = bitmap_w(Bitmaps[BM_RET]), ch = bitmap_h(Bitmaps[BM_RET]);
    gr_scale_coords(nullptr, nullptr, &rw, &rh, true);
    gr_scale_coords(nullptr, nullptr, &cw, &ch, true);
    const float mx = gr_clip_width() * 0.5f, my = gr_clip_height() * 0.5f;
    const float ox = static_cast<float>(g->lock_x) - mx, oy = static_cast<float>(g->lock_y) - my;
    const float len = std::sqrt(ox * ox + oy * oy);
    // The length exceeds a positive width here, so the division below cannot be by zero.
    if (rw > 0 && len > static_cast<float>(rw)) {
        const float ux = ox / len, uy = oy / len;
        // Both ends are pulled in by half a bitmap. With the reticle 100 pixels right of the
        // centre, a reticle width of 40 and a crosshair width of 32, the line runs from 80 to 16.
        gr_line(g->lock_x - ux * rw * 0.5f, g->lock_y - uy * rh * 0.5f, mx + ux * cw * 0.5f, my + uy * ch * 0.5f,
                GR_MODE_2D_FLAT, false);
    }
}

bool helicopter_turret_fire(gun* base)
{
    auto* g = static_cast<helicopter_turret_gun*>(base);
    entity* owner = vehicle_gun_owner(g);
    vector3 start;
    matrix3 aim;
    if (!turret_shot_start(g, owner, Player_cone, Ai_cone, &start, &aim)) return false;
    // The loop is started when it is not already playing, so successive shots share one sound. It
    // is played for a player's turret and not for one the AI fires.
    if (Fire_row >= 0 && obj_is_player(&owner->head) &&
        (g->fire_loop_instance == -1 || !snd_is_playing(g->fire_loop_instance)))
        g->fire_loop_instance = foley_play(Fire_row);
    g->heli_flags |= HELI_FIRED;
    g->shoot(&start, &aim, owner, &Bullet);
    return true;
}

void helicopter_turret_set_state(gun* base, int32_t new_state)
{
    auto* g = static_cast<helicopter_turret_gun*>(base);
    int32_t old = 0;
    // When enter_state refuses the change, no sound is touched.
    if (!g->enter_state(new_state, &old)) return;
    // Going from firing to idle ends the loop and plays the release sound; other transitions leave
    // both alone.
    if (new_state == GUN_IDLE && old == GUN_FIRING) {
        g->gun_stop_sounds();
        if (Release_sound >= 0) snd_play(Release_sound, 0, 0.0f, 1.0f);
    }
}

// The pod the next missile will leave, which has already changed by the time a launch returns.
int32_t helicopter_turret_next_pod() { return Missile_side; }
int32_t helicopter_turret_lockable_count() { return Lockable_count; }
