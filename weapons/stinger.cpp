// The stinger: a rocket as soon as the trigger is pulled and another each time the long re-fire
// delay runs out while it stays down. Outside matches each press of the secondary control picks
// the nearest lockable character on screen not picked since the last reset; a spinning marker
// slides from the screen centre onto it, and once it sits there after a short delay the lock
// holds and the next rocket homes on the target. Unguided rockets fall after 4 s.
#include "weapons/stinger.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "audio_input/game_sound.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "gameplay/foley.h"
#include "gameplay/gameplay.h"
#include "gameplay/ingame_frame.h"
#include "graphics/bitmap.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "models/character.h"
#include "player_weapons/hitscan.h"
#include "player_weapons/projectile.h"
#include "player_weapons/rocket.h"
#include "weapons/grenade_launcher.h"
#include "weapons/hand_held.h"
#include "world/room.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr int32_t LOCK_DELAY_MS = 250;
constexpr float LOCK_RADIUS_SQ = 400.0f;  // 20 pixels
constexpr float MARKER_SPEED = 400.0f;    // pixels a second
constexpr float ROCKET_SPEED = 45.0f;
constexpr float PULL_BACK = 0.4f;
constexpr int32_t DROP_MS = 4000;
constexpr int32_t SIGHT = 7;         // the sight screen's place in the texture list
constexpr int32_t SIGHT_LOCKED = 11;  // its locked picture
// The order matters: set_lock_target and render_lock_on swap entry 7 for entry 11 by index, and
// each gun copies the list in this order. A name inserted in the middle would shift SIGHT and
// SIGHT_LOCKED.
constexpr const char* TEXTURE_NAMES[12] = {
    "fp-rcktlaunch-05.tga", "fp-rcktlaunch-01.tga", "fp-rcktlaunch-02.tga", "fp-rcktlaunch-03.tga",
    "fp-rcktlaunch-04.tga", "fp-rcktlaunch-06.tga", "fp-rcktlaunch-07.tga", "fp-rcktlaunch-08.tga",
    "FPARM02.tga",          "FPARM03.tga",          "FPARM01.tga",          "fp-rcktlaunch-08a.tga"};
const color SEEKING = {255, 192, 1, 255}, LOCKED = {166, 14, 0, 255};

int32_t Textures[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int32_t Outer = -1, Inner = -1, Centre = -1;
int32_t Scan_row = -1, Lock_row = -1;

launcher_family Stinger{
    .name = "stinger",
    .weapon_type = WT_STINGER,
    .ammo_type = AT_ROCKETS,
    .class_mask = 25086,
    .splash_radius = 7.0f,
    .splash_radius_mp = 8.0f,
    .offhand_delay_ms = 300,
    .match_item = "wep_Stinger",
    .player_delay_ms = 2000,
    .player_slow_delay_ms = 909,
    .other_delay_ms = 4000,
    .ai_degrees = 5.0f,
    .ai_degrees_mp = 2.0f,
    .bot_degrees = 5.0f,
    .world_meshes = {"wep_rcktlaunch.zqm", nullptr},
    .fp_model = "fp_rlauncher2.zqc",
    .fp_package = "fp_rlauncher2_kcm.peg",
    .fp_skeleton = "Rocket_Launcher",
    .eject_tag = "shell_eject_1",
    .glow_tag = nullptr,
    .glow_effect = nullptr,
    .flash_bitmap = "muzzleflash02.tga",
    .flash_sprite = false,
    .third_person_unholster = true,
    .fp_offset = {0.0f, 0.0f, 0.0f},  // the kit's models sit at the view (see the grenade launcher)
    .bitmap_names = {"reticle_stinger01.tga", "ret_stinger01_E.tga", "ws_stinger.tga", "mws_stinger.tga"},
    .fire_row = "Rocket Launch",
    .alt_row = nullptr,
    .glare_name = "Railgun Muzzle Flash",
    .primary_bit = GLF_LAUNCH,
    .default_clip_size = 6,
};

// Gives 0 for a negative handle or when the bitmap's details can't be read, so a missing picture
// counts as having no size; render_lock_on allows for this before it divides.
int32_t bitmap_size(int32_t bm, bool height)
{
    int32_t w = 0, h = 0;
    if (bm < 0 || !bm_get_info(bm, &w, &h, nullptr, nullptr)) return 0;
    return height ? h : w;
}

void set_color(const color& c) { gr_set_color(c.r, c.g, c.b, c.a); }

void stop(int32_t* instance)
{
    if (*instance >= 0) snd_stop(*instance);
    *instance = -1;
}

}  // namespace

// Whether a character may be locked: seen this frame, of a lockable class, not friendly, alive
// and on screen (its screen point out).
bool stinger_lockable(const entity* e, float* sx, float* sy)
{
    // The projection comes last and is what writes sx and sy: when this returns false they may be
    // unset and must not be read. A character without a class is refused before its class flags
    // are looked at.
    return (e->head.flags & OF_IN_VIEW) && e->cls != nullptr && (e->cls->flags & ECF_STINGER_TARGET) &&
           !(e->entity_flags & EF_FRIENDLY) && e->head.life > 0.0f && gr_project_point(&e->head.position, sx, sy);
}

// A lock runs through several methods. gun_fire_pressed turns a fresh secondary press into
// lock_scan, which picks a target and starts the delay; render_lock_on, reached through
// stinger_visit_targets, moves the marker and sets locked; fire then reads locked and lock_target.
// Resets after setup go through set_lock_target with OBJ_HANDLE_NONE, which puts the sounds, the
// sight texture and the history back together.
struct stinger_gun : launcher_gun {
    timestamp lock_delay_timer;
    object_handle lock_target = OBJ_HANDLE_NONE;
    object_handle lock_history[STINGER_HISTORY];
    int32_t lock_history_count = 0;
    bool locked = false;
    int32_t marker_x = 0, marker_y = 0;
    int32_t lock_scan_sound = -1, lock_on_sound = -1;
    float marker_spin = 0.0f;
    int32_t last_scan_frame = -2;  // the render frame of the last secondary press
    bool drop_pending = false;     // a release dropped the target: the next update resets
    int32_t textures[CHARACTER_TEXTURE_OVERRIDES];

    void family_init()
    {
        timestamp_invalidate(lock_delay_timer);
        lock_target = OBJ_HANDLE_NONE;
        for (object_handle& h : lock_history) h = OBJ_HANDLE_NONE;
        lock_history_count = 0;
        locked = false;
        marker_spin = 0.0f;
        lock_scan_sound = lock_on_sound = -1;
        // Starts at -2 so that a press in frame 0 counts as new: with -1, frame 0 would look like
        // the next frame of a held press.
        last_scan_frame = -2;
        drop_pending = false;
        // Slots past the twelve loaded textures stay at -1, and the copy gives this gun its own
        // sight entry to swap.
        std::fill(std::begin(textures), std::end(textures), -1);
        std::copy(std::begin(Textures), std::end(Textures), textures);
    }

    void set_lock_target(object_handle target)
    {
        lock_target = target;
        locked = false;
        marker_x = gr_clip_width() / 2;
        marker_y = gr_clip_height() / 2;
        textures[SIGHT] = Textures[SIGHT];
        stop(&lock_scan_sound);
        stop(&lock_on_sound);
        // A real target joins the history, which is how lock_scan passes on to the next character.
        // OBJ_HANDLE_NONE falls through and wipes the history. When all 16 entries are used the
        // target is still taken but not recorded.
        if (target >= 0) {
            if (lock_history_count < STINGER_HISTORY) lock_history[lock_history_count++] = target;
            return;
        }
        lock_history_count = 0;
        for (object_handle& h : lock_history) h = OBJ_HANDLE_NONE;
    }
    bool picked(object_handle h) const
    {
        for (int32_t i = 0; i < lock_history_count; ++i)
            if (lock_history[i] == h) return true;
        return false;
    }

    void lock_scan()
    {
        // A dead target clears the whole history, so characters picked earlier can be picked again
        // by this very scan.
        if (const game_object* t = obj_from_handle(lock_target); t != nullptr && t->life <= 0.0f)
            set_lock_target(OBJ_HANDLE_NONE);
        object_handle best = OBJ_HANDLE_NONE;
        // A full history is a scan with nothing left: the lock resets and the next press starts
        // again with the nearest.
        if (lock_history_count < STINGER_HISTORY) {
            float best_d2 = 0.0f;
            for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) {
                float sx, sy;
                // With A nearer than B, the first press picks A, the second skips A and picks B,
                // the third finds nobody and resets, and the fourth picks A again.
                if (!stinger_lockable(e, &sx, &sy) || picked(e->head.handle)) continue;
                const float d2 = vector_distance_squared(&e->head.position, &hand_position);
                if (best == OBJ_HANDLE_NONE || d2 < best_d2) best = e->head.handle, best_d2 = d2;
            }
        }
        if (best != lock_target) set_lock_target(best);
        if (lock_target == OBJ_HANDLE_NONE) return;
        stop(&lock_scan_sound);
        lock_scan_sound = foley_play(Scan_row);
        marker_x = gr_clip_width() / 2;
        marker_y = gr_clip_height() / 2;
        timestamp_set(lock_delay_timer, LOCK_DELAY_MS);
    }

    void render_lock_on()
    {
        const game_object* t = obj_from_handle(lock_target);
        float sx = 0.0f, sy = 0.0f;
        // The target may have gone, died or left the projection since the scan; each of these ends
        // the lock before anything is drawn.
        if (t == nullptr || t->life <= 0.0f || !gr_project_point(&t->position, &sx, &sy)) {
            set_lock_target(OBJ_HANDLE_NONE);
            return;
        }
        const bool paused = gameplay_is_paused();
        const color* c = &LOCKED;
        if (!paused) marker_spin += Frametime * 2.0f * PI;
        const int32_t tx = static_cast<int32_t>(sx), ty = static_cast<int32_t>(sy);
        int32_t last = Inner;
        // A held lock keeps the marker exactly on the target and draws both bitmaps unrotated,
        // centred by hand. Half sizes round up, so a 33-pixel bitmap starts 17 pixels left of the
        // point.
        if (locked) {
            marker_x = tx;
            marker_y = ty;
            for (int32_t bm : {Outer, Inner})
                if (bm >= 0)
                    gr_bitmap(bm, tx - (bitmap_size(bm, false) + 1) / 2, ty - (bitmap_size(bm, true) + 1) / 2,
                              GR_MODE_2D_BITMAP, false);
            last = Outer;
        } else {
            if (Outer >= 0) gr_bitmap_rotated(Outer, tx, ty, 1.0f, -marker_spin, GR_MODE_2D_BITMAP, false);
            c = &SEEKING;
            if (!paused) {
                const float dx = static_cast<float>(tx - marker_x), dy = static_cast<float>(ty - marker_y);
                const float q = dx * dx + dy * dy;
                // Both conditions are needed: within 20 pixels and past the delay. At 400 pixels a
                // second a target 500 pixels from the centre is in reach after about 1.2 s, while
                // one 60 pixels away is in reach after 0.1 s but waits for the 250 ms.
                if (q < LOCK_RADIUS_SQ && timestamp_valid(lock_delay_timer) && timestamp_elapsed(lock_delay_timer)) {
                    locked = true;
                    timestamp_invalidate(lock_delay_timer);
                    textures[SIGHT] = Textures[SIGHT_LOCKED];
                    stop(&lock_scan_sound);
                    lock_on_sound = foley_play(Lock_row);
                    c = &LOCKED;
                    marker_x = tx;
                    marker_y = ty;
                } else {
                    if (lock_scan_sound < 0 || !snd_is_playing(lock_scan_sound)) lock_scan_sound = foley_play(Scan_row);
                    // A step that would reach the target takes it: no division by a zero
                    // distance, no overshoot on a long frame.
                    const float step = Frametime * MARKER_SPEED;
                    const float d = std::sqrt(q);
                    if (d <= step) {
                        marker_x = tx;
                        marker_y = ty;
                    } else {
                        // Splits the step along the direction to the target. At 50 frames a second
                        // a step is 8 pixels; with the target 300 across and 400 down, d is 500
                        // and the marker moves 4 across and 6 down, since the casts drop
                        // fractions.
                        marker_x += static_cast<int32_t>(step * dx / d);
                        marker_y += static_cast<int32_t>(step * dy / d);
                    }
                }
            }
            if (Inner >= 0) gr_bitmap_rotated(Inner, marker_x, marker_y, 1.0f, marker_spin, GR_MODE_2D_BITMAP, false);
        }
        set_color(*c);
        const float cx = gr_clip_width() * 0.5f, cy = gr_clip_height() * 0.5f;
        const float ox = marker_x - cx, oy = marker_y - cy;
        const float w = static_cast<float>(bitmap_size(last, false)), h = static_cast<float>(bitmap_size(last, true));
        const float len2 = ox * ox + oy * oy;
        // No line while the marker is within one bitmap width of the centre. The second test
        // covers a missing bitmap of width 0, where a marker exactly at the centre would otherwise
        // divide by zero below.
        if (len2 <= w * w || len2 <= 0.0f) return;
        const float len = std::sqrt(len2), ux = ox / len, uy = oy / len;
        const float cw = static_cast<float>(bitmap_size(Centre, false)), ch = static_cast<float>(bitmap_size(Centre, true));
        // The line stops half a bitmap short at each end. With the marker 100 pixels right of the
        // centre, a 32-pixel marker bitmap and a 16-pixel centre one, it runs from 84 to 8 pixels
        // right of the centre.
        gr_line(marker_x - w * ux * 0.5f, marker_y - h * uy * 0.5f, cx + cw * ux * 0.5f, cy + ch * uy * 0.5f,
                GR_MODE_2D_FLAT, false);
    }

    bool gun_is_firing(int32_t) const override
    {
        // Outside the firing state a held lock target makes the gun report itself as firing; in
        // the firing state the primary flag alone decides.
        return state == GUN_FIRING ? (gun_flags & GF_PRIMARY_FIRE) != 0 : lock_target != OBJ_HANDLE_NONE;
    }
    bool gun_fire_pressed(int32_t trigger) override
    {
        if (state != GUN_IDLE) return false;
        entity* e = owner_entity();
        if (trigger != 0) {
            // The controls press a held control again every frame: a scan is one per press.
            const bool new_press = Render_frame_number != last_scan_frame + 1 && Render_frame_number != last_scan_frame;
            // Updated on held frames as well, or a hold would count as a new press two frames
            // after it began.
            last_scan_frame = Render_frame_number;
            if (!family_multiplayer() && new_press && e != nullptr && entity_is_player(e)) lock_scan();
            return false;
        }
        if (gun_get_total_ammo() > 0) {
            gun_flags |= GF_PRIMARY_FIRE;
            set_state(GUN_FIRING);
            return true;
        }
        if (e != nullptr && e->owner != nullptr) family_dry_fire(e);
        return false;
    }
    // The lock ends with a release after the delay; the next frame resets it.
    void released() override
    {
        // Clears the target alone, so fire and the reticle see no lock at once, while locked, the
        // sounds and the history stay until frame_start sees drop_pending.
        lock_target = OBJ_HANDLE_NONE;
        drop_pending = true;
    }
    int32_t gun_holster() override
    {
        if (state != GUN_IDLE) return -1;
        set_lock_target(OBJ_HANDLE_NONE);
        set_state(GUN_HOLSTERING);
        return 0;
    }
    int32_t gun_get_reticle_bitmap() override { return lock_target != OBJ_HANDLE_NONE ? fam->bitmaps[1] : fam->bitmaps[0]; }
    const int32_t* fp_textures() const override { return textures; }
    void frame_start() override
    {
        // Also a seeking lock: left as it was, its history would keep the one target it held
        // from ever being picked again.
        if (drop_pending) {
            // Runs before the check of locked below, which released may have left set with no
            // target behind it.
            drop_pending = false;
            set_lock_target(OBJ_HANDLE_NONE);
        }
        if (locked) {
            const game_object* t = obj_from_handle(lock_target);
            if (t == nullptr || t->room == nullptr || !(t->room->flags & G_ROOM_DRAWN)) set_lock_target(OBJ_HANDLE_NONE);
        }
        if (state == GUN_RELOADING && lock_target != OBJ_HANDLE_NONE) set_lock_target(OBJ_HANDLE_NONE);
    }
    void render_after_model(const vector3*, const matrix3*) override {}

    // launch_begin supplies the muzzle and aim and may refuse; then the round is taken and the
    // rocket made. The round is spent and the re-fire delay armed even if proj_create gives no
    // projectile.
    bool fire() override
    {
        entity* e = owner_entity();
        vector3 muzzle;
        matrix3 aim;
        if (!launch_begin(e, &muzzle, &aim, false)) return false;
        take_round(e, 333.33f);
        vector3 dir;
        launch_direction(e, &aim.forward, fam->player_cos, 15, &dir);
        matrix3 orient;
        matrix_from_forward(&orient, &dir);
        vector3 start = muzzle;
        // The player's rocket starts 0.4 units further back along its own path. orient was already
        // built from dir, so the heading is unchanged, and gun_fix_muzzle_pos then works on the
        // moved point.
        if (obj_is_player(&e->head)) {
            vector3 back = dir;
            vector_scale_in_place(&back, -PULL_BACK);
            vector_add_in_place(&start, &back);
        }
        gun_fix_muzzle_pos(e, &start);
        projectile* p = proj_create(PROJ_ROCKET, e->head.room, e->head.handle, &start, &orient);
        if (p != nullptr) {
            rocket_set_kind(p, 0);
            p->proj_play_sound(fam->loop_sound);
            launcher_send(p, &dir, ROCKET_SPEED);
            p->head.physics.flags &= ~PF_GRAVITY;
            // Both are tested because a release clears lock_target before locked; a target still
            // being sought doesn't guide the rocket either.
            if (locked && lock_target != OBJ_HANDLE_NONE) {
                proj_set_homing_target(p, lock_target);
            } else {
                proj_set_homing_target(p, OBJ_HANDLE_NONE);
                rocket_set_drop_timer(p, DROP_MS);
            }
        }
        arm_refire(e);
        return true;
    }
};

namespace {

family_pool<stinger_gun, 32> Pool;

// Finds the record by address instead of casting, so null, another kind of gun or a record no
// longer in use gives null. The functions below lean on this to do nothing for a gun that isn't a
// stinger.
stinger_gun* as_stinger(const gun* g)
{
    for (stinger_gun& r : Pool.pool.records)
        if (&r == g && (r.gun_flags & GF_IN_USE)) return &r;
    return nullptr;
}

}  // namespace

// Has to run before the first stinger_alloc: guns copy Textures when they are set up, so one made
// earlier would carry -1 in its slots.
void stinger_load()
{
    Pool.clear();
    launcher_family_load(&Stinger);
    for (int32_t i = 0; i < 12; ++i) Textures[i] = bm_load(TEXTURE_NAMES[i]);
}

void stinger_level_start() { launcher_family_level_start(&Stinger); }

gun* stinger_alloc(bool load_model)
{
    stinger_gun* g = Pool.take();
    if (g == nullptr) return nullptr;
    // Looked up with the first stinger made and shared afterwards; a handle that is still negative
    // is asked for again with the next gun.
    if (Outer < 0) Outer = bm_load("ret_sting_outer.tga");
    if (Inner < 0) Inner = bm_load("ret_sting_inner.tga");
    if (Centre < 0) Centre = bm_load("reticle_stinger01.tga");
    if (Scan_row < 0) Scan_row = foley_find("lock scan");
    if (Lock_row < 0) Lock_row = foley_find("lock on");
    g->marker_x = gr_clip_width() / 2;
    g->marker_y = gr_clip_height() / 2;
    return launcher_alloc(g, &Stinger, load_model);
}

void stinger_free(gun* g)
{
    if (stinger_gun* s = as_stinger(g)) {
        // The sounds are stopped while their handles can still be reached; launcher_free gets the
        // gun in either case.
        stop(&s->lock_scan_sound);
        stop(&s->lock_on_sound);
    }
    launcher_free(Pool, g);
}

bool stinger_list_fp_files(fp_file_list* list)
{
    // The launcher model, its package and the flash bitmap repeat names in the Stinger record, so
    // the two have to change together.
    fp_file_list_add(list, "fp_rlauncher2.zqc", FP_FILE_CHARACTER);
    fp_file_list_add(list, "fp_arm_2.zqc", FP_FILE_CHARACTER);
    fp_file_list_add(list, "fp_rlauncher2_kcm.peg", FP_FILE_PEG);
    fp_file_list_add(list, "muzzleflash02.tga", FP_FILE_BITMAP);
    fp_file_list_add(list, "fp_arm_2_kcm.peg", FP_FILE_PEG);
    return true;
}

void stinger_set_lock_target(gun* g, object_handle target)
{
    if (stinger_gun* s = as_stinger(g)) s->set_lock_target(target);
}

void stinger_lock_scan(gun* g)
{
    if (stinger_gun* s = as_stinger(g)) s->lock_scan();
}

void stinger_render_lock_on(gun* g)
{
    if (stinger_gun* s = as_stinger(g)) s->render_lock_on();
}

void stinger_visit_targets(gun* g)
{
    stinger_gun* s = as_stinger(g);
    if (s == nullptr) return;
    const bool far_limit = fpgun_level_has_far_lock_limit(Level_file_name);
    for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) {
        // Tested on each step because render_lock_on can drop the lock in the middle of the walk.
        if (s->lock_target == OBJ_HANDLE_NONE) break;
        // Comes before stinger_lockable, which itself refuses a character not in view: placed
        // after it, this drop could not be reached.
        if (e->head.handle == s->lock_target && !(e->head.flags & OF_IN_VIEW)) {
            s->set_lock_target(OBJ_HANDLE_NONE);
            break;
        }
        float sx, sy;
        if (!stinger_lockable(e, &sx, &sy)) continue;
        if (e->head.handle == s->lock_target) s->render_lock_on();
        if (far_limit && vector_distance_squared(&e->head.position, &gr_view.camera) > 3600.0f)
            s->set_lock_target(OBJ_HANDLE_NONE);
    }
}

void stinger_drop_lock(entity* holder)
{
    if (holder == nullptr || holder->current_gun == nullptr || holder->current_gun->weapon_type != WT_STINGER) return;
    stinger_set_lock_target(holder->current_gun->gun_get_fp_part(), OBJ_HANDLE_NONE);
}

bool stinger_lock_state(const gun* g, stinger_lock_view* out)
{
    const stinger_gun* s = as_stinger(g);
    if (s == nullptr) return false;
    *out = {s->lock_target, s->locked, s->marker_x, s->marker_y, s->marker_spin, s->lock_history_count,
            s->textures[SIGHT]};
    return true;
}

int32_t stinger_sight_bitmap(bool locked) { return Textures[locked ? SIGHT_LOCKED : SIGHT]; }
