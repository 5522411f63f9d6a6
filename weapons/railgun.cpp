// The railgun: one slug a shot that no wall stops. A short pass through the level breaks glass,
// wears destructible brushes and marks both sides of walls thin enough for what is left of it;
// a long sweep then hits everything in every room the line crosses. The secondary control
// toggles a scope that narrows the view and shows living humanoids as rings through walls.
// Also what the instagib rail shares with it (railgun.h).
#include "weapons/railgun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "audio_input/game_sound.h"
#include "core/intersect.h"
#include "core/localize.h"
#include "core/random.h"
#include "effects/effect.h"
#include "effects/effect_object.h"
#include "effects/effect_table.h"
#include "effects/glare.h"
#include "effects/line_effects.h"
#include "effects/screen_waves.h"
#include "entities/ai.h"
#include "entities/ai_cover.h"
#include "entities/ai_seams.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/motion.h"
#include "entities/perception.h"
#include "entities/skill.h"
#include "gameplay/foley.h"
#include "gameplay/game_table.h"
#include "gameplay/gameplay.h"
#include "gameplay/ingame_frame.h"
#include "gameplay/level.h"
#include "gameplay/trigger.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_3d.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "interface/hud.h"
#include "interface/ui/menu_colors.h"
#include "models/character.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "models/static_mesh.h"
#include "multiplayer/announcer.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/multi.h"
#include "objects/clutter.h"
#include "objects/collide.h"
#include "objects/dest_brush.h"
#include "objects/item.h"
#include "objects/mover_brush.h"
#include "player_weapons/camera.h"
#include "player_weapons/cheat.h"
#include "player_weapons/player.h"
#include "player_weapons/player_rumble.h"
#include "player_weapons/projectile.h"
#include "player_weapons/statistics.h"
#include "player_weapons/weapon_core.h"
#include "weapons/hand_held.h"
#include "world/face.h"
#include "world/level_file.h"
#include "world/material.h"
#include "world/room.h"
#include "world/solid.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr float DEG = PI / 180.0f;
constexpr int32_t AMMO = AT_SLUGS;
constexpr const char* FP_MODEL = "fp_rail_driver.zqc";
constexpr const char* FP_PACKAGE = "fp_rail_driver_kcm.peg";
constexpr const char* FP_SKELETON = "Rail_Driver";
constexpr const char* ARMS = "fp_arm_2.zqc";
constexpr const char* ARMS_SKELETON = "Offhand Grenade Throw";
constexpr const char* FLASH_BITMAP = "muzzleflash02.tga";
constexpr const char* const GLOW_FILES[2] = {"rail_glow_f.zqe", "rail_glow.zqe"};
constexpr const char* const GLOW_TAGS[2] = {"AnimGlow", "GlowProp"};
constexpr uint32_t FLASH_MODE = 0x06008822u;
constexpr float FLASH_SIZE = 0.25f;
constexpr uint32_t TINT_MODE = 0x06040000u;
constexpr uint32_t RING_MODE = 0x06010c42u;
// Milliseconds between shots, picked in gun_process with the rapid cheat tested first. Going by
// the numbers, 909 is less than half of the normal 2000, so the powerup that selects it makes the
// gun fire faster.
constexpr int32_t REFIRE_MS = 2000, REFIRE_SLOW_MS = 909, REFIRE_RAPID_MS = 100;
constexpr uint32_t EF4_FIRED = EF4_FIRED_THIS_FRAME;
constexpr int32_t MATERIAL_LIQUID = 3;
constexpr int32_t MAX_SWEEP_HITS = 1024;  // as many as there can be objects
const char* const MULTI_KILL_TEXTS[3] = {"DOUBLE RAIL!", "TRIPLE RAIL!", "UNBELIEVABLE!"};

// Tag indices are shared by the guns of this file rather than kept per gun: create_models looks
// them up once, on the first view model that loads, which holds because they all load FP_MODEL. -1
// means not looked up or not found, so Tag_muzzle is tested before use.
int32_t Tag_muzzle = -1, Tag_pivot = -1, Tag_glow[2] = {-1, -1};

rail_family Rail{
    .name = "railgun",
    .weapon_type = WT_RAILGUN,
    .class_mask = 16878,
    .preferred_range = 16.0f,
    .min_range = 4.0f,
    .max_range = 1000.0f,
    .offhand_delay_ms = 300,
    .bitmap_names = {"reticle_rail.tga", "reticle_rail_e.tga", "ws_rail.tga", "mws_rail.tga"},
};

// Clip size and x-ray reach for the current level, both set again by railgun_level_start: 3 rounds
// and 900 (30 units squared) in single player, 6 and 10000 (100 units squared) in a match.
int32_t Clip_size = 3;
float Reach_squared = 900.0f;
// The one hum instance for the whole family, -1 when there is none. render_extras starts it during
// the draw and gun_holster stops it.
int32_t Loop_instance = -1;
// The shot_info records below hold pointers to this value and to Ammo_type, so both must live as
// long as the program. The single-player and match records carry the same values.
const float Damage = 500.0f;
const int32_t Ammo_type = AMMO;
const shot_info Shot_sp{&Damage, &Ammo_type, -1}, Shot_mp{&Damage, &Ammo_type, -1};

// t is a distance only when d has unit length, which is why callers pass forward vectors.
vector3 along(const vector3& p, const vector3& d, float t) { return {p.x + d.x * t, p.y + d.y * t, p.z + d.z * t}; }

bool split_screen() { return family_multiplayer() && Local_player_count > 1; }

// Fills the family's model pointer and the muzzle and grip transforms that go with it. The flame
// bitmap is loaded just once, since the level start clears only the model pointer.
void load_world_model(rail_family* f)
{
    f->world_model = k3d_load_for_level(&f->world_model, "wep_raildriver.zqm");
    family_world_tags(f->world_model, &f->muzzle_pos, &f->muzzle_orient, &f->grip_pos, &f->grip_orient);
    if (f->flame_bitmap < 0) f->flame_bitmap = bm_load("Flame01_02.tga");
}

}  // namespace

// ---- What both rails share ----

entity* rail_gun::owner_entity() const { return entity_from_handle(owner); }

// Tests one bit of the family's class mask; a bit outside 0..31 gives false before the shift,
// which would be undefined there. With the mask 16878, bit 5 is set (16878 >> 5 is 527, odd) and
// bit 4 is not (1054, even).
bool rail_gun::gun_class_has_flag(int32_t bit) const
{
    return bit >= 0 && bit < 32 && ((fam->class_mask >> bit) & 1u);
}

// The transform belongs to the family and is filled when the world model loads, so guns of one
// family give the same answer whoever holds them.
bool rail_gun::gun_get_muzzle_transform(vector3* p, matrix3* o)
{
    *p = fam->muzzle_pos;
    *o = fam->muzzle_orient;
    return true;
}

bool rail_gun::gun_get_grip_transform(vector3* p, matrix3* o)
{
    *p = fam->grip_pos;
    *o = fam->grip_orient;
    return true;
}

int32_t rail_gun::gun_get_item_type() const { return item_type_for_weapon(fam->weapon_type); }

// A throw may begin only from idle and with no refire wait running. The wait state is left again
// in process_common_states, once the throw animation or the owner's throw action has ended.
bool rail_gun::gun_begin_offhand_throw()
{
    if (state != GUN_IDLE || (timestamp_valid(refire_timer) && !timestamp_elapsed(refire_timer))) return false;
    set_state(GUN_OFFHAND_WAIT);
    return true;
}

// Stops the animation recorded as current and re-arms the idle timer for 15000 to 30000 ms ahead,
// so an idle variation plays only after that long without another restart. The argument is
// ignored, so the values that callers pass make no difference.
void rail_gun::gun_fp_restart_animation(int32_t)
{
    if (shown() && view_model != nullptr && current_animation != nullptr)
        character_instance_stop(view_model, current_animation, nullptr);
    if (display_flags & FPF_IDLE_VARIATIONS) timestamp_set(idle_timer, 15000 + zq2::rand() % 15001);
}

// The angles are stored in the family, so setting them on one gun changes the others that share
// it. The first-person draw adds element 1 to the heading sway and element 0 to the pitch sway.
void rail_gun::gun_set_fp_angles(float a, float b, float c)
{
    fam->fp_angles[0] = a;
    fam->fp_angles[1] = b;
    fam->fp_angles[2] = c;
}

void rail_gun::gun_get_fp_angles(float* a, float* b, float* c)
{
    if (a != nullptr) *a = fam->fp_angles[0];
    if (b != nullptr) *b = fam->fp_angles[1];
    if (c != nullptr) *c = fam->fp_angles[2];
}

void rail_gun::gun_fp_load_muzzle_flash(int32_t)
{
    if (muzzle_flash_bitmap == -1) muzzle_flash_bitmap = bm_load(FLASH_BITMAP);
    gun_fp_restart_animation(0);
}

// Both loaders receive the same file list. The glows live in the family and are bound to the
// effects of this gun only while it is the shown one; an effect slot that is missing or null
// leaves its glow alone.
void rail_gun::create_models(mem_group* memory, bool preloaded)
{
    if (preloaded)
        fpgun_load_models_preloaded(this, memory, FP_PACKAGE, FP_MODEL, FP_SKELETON, ARMS, ARMS_SKELETON, GLOW_FILES, 2);
    else
        fpgun_load_models(this, memory, FP_PACKAGE, FP_MODEL, FP_SKELETON, ARMS, ARMS_SKELETON, GLOW_FILES, 2);
    if (view_model != nullptr && Tag_muzzle < 0) {
        Tag_muzzle = character_instance_find_tag(view_model, "muzzle_1");
        Tag_pivot = character_instance_find_tag(view_model, "pivot_1");
        for (int i = 0; i < 2; ++i) Tag_glow[i] = character_instance_find_tag(view_model, GLOW_TAGS[i]);
    }
    if (fpgun_is_shown())
        for (int i = 0; i < 2; ++i)
            if (i < effect_count && effects[i] != nullptr) auto_glow_setup(&fam->glows[i], this, effects[i]);
    if (muzzle_flash_bitmap == -1) muzzle_flash_bitmap = bm_load(FLASH_BITMAP);
    gun_fp_restart_animation(0);
}

void rail_gun::gun_fp_release_models()
{
    fpgun_release_models(this);
    // Only the gun that made the glows gives their emitters back.
    for (auto_glow& glow : fam->glows) auto_glow_release(&glow, this);
}

// The gate that set_state passes first: a change to the current state, or one on a gun without an
// owner, is refused and nothing is touched. So asking for a reload during a reload does not start
// it over. On acceptance the running first-person animation is stopped before the new state starts
// its own.
bool rail_gun::begin_state(int32_t next)
{
    if (next == state || owner_entity() == nullptr) return false;
    gun_fp_restart_animation(2);
    return true;
}

// Plays the first-person animation of the entered state. Process code later polls the same
// animation names to learn when the state is over, so the names here and in process_common_states
// must match.
void rail_gun::state_animations(int32_t next)
{
    if (!shown() || view_model == nullptr) return;
    switch (next) {
    case GUN_HOLSTERING:
        character_instance_clear_actions(view_model);
        fpgun_play_anim(this, "holster", "1");
        break;
    case GUN_DRAWING:
        character_instance_clear_actions(view_model);
        fpgun_play_anim(this, "draw", nullptr);
        // Steps the draw animation by 34 ms at once, so the model has taken on its pose before the
        // next regular animation update.
        character_instance_process_anims(view_model, 0.034f);
        break;
    case GUN_OFFHAND_WAIT:
        fpgun_play_anim(this, "offhand_wait", nullptr);
        break;
    default:
        break;
    }
}

// The first part of a process call. Without an owner it returns false and the caller must stop
// there, since the states that follow use the owner.
bool rail_gun::process_head()
{
    fpgun_process_base(this);
    if (owner_entity() == nullptr) return false;
    if (fpgun_is_shown())
        for (auto_glow& glow : fam->glows)
            if (auto_glow_held_by(&glow, this)) auto_glow_frame(&glow);
    // The flash lasts for the render frame of the shot. fire runs later in the same process call
    // and records the frame number, so the flag is cleared here on the first process call in a
    // later frame.
    if (last_shot_frame != Render_frame_number) gun_flags &= ~GF_MUZZLE_FLASH;
    return true;
}

// The states that need no ammunition logic. Each one ends when its animation does, and a gun that
// is not shown has no animation to wait for, so it holsters or draws at once.
void rail_gun::process_common_states(entity* e)
{
    const bool fp = shown() && view_model != nullptr;
    switch (state) {
    case GUN_IDLE:
        if (fp && (display_flags & FPF_IDLE_VARIATIONS) && timestamp_valid(idle_timer) && timestamp_elapsed(idle_timer)) {
            // Picks one of the names at indices 6 to 8. The restart that follows also re-arms the
            // idle timer; without it the elapsed timer would start a new variation on each process
            // call.
            current_animation = Fp_anim_names[6 + zq2::rand() % 3];
            gun_fp_restart_animation(0);
            fpgun_play_anim(this, current_animation, nullptr);
        }
        break;
    case GUN_HOLSTERING:
        if (!fp || !family_anim_running(view_model, "holster")) set_state(GUN_PUT_AWAY);
        break;
    case GUN_DRAWING:
        // A shown gun whose view model is not there yet stays in the drawing state, unlike
        // holstering, which ends at once in that case.
        if (!shown() || (view_model != nullptr && !family_anim_running(view_model, "draw"))) set_state(GUN_IDLE);
        break;
    case GUN_OFFHAND_WAIT:
        // In third person the wait follows the owner's own throw action in place of the view
        // model's animation.
        if (shown() ? (view_model != nullptr && !family_anim_running(view_model, "offhand_wait"))
                    : !entity_action_playing(e, EA_OFFHAND_THROW))
            set_state(GUN_IDLE);
        break;
    default:
        break;
    }
}

void rail_gun::process_tail(entity* e)
{
    if (shown()) family_fp_animate(this, e, true);
}

// Finds two starting points: where damage is traced from and where the visible beam begins. For a
// shown gun these are the eye and the muzzle tag, so hits follow the crosshair while the beam
// leaves the barrel; otherwise both are the muzzle in the hand. On false, fire gives up before it
// spends a round.
bool rail_gun::shot_start(entity* e, vector3* trace_start, vector3* beam_start, matrix3* aim)
{
    if (shown()) {
        if (!entity_is_player(e)) return false;
        *trace_start = e->eye_position;
        *aim = e->eye_orientation;
        *beam_start = e->eye_position;
        if (view_model != nullptr && Tag_muzzle >= 0) {
            float sway[2] = {0.0f, 0.0f};
            if (e->owner != nullptr) {
                sway[0] = e->owner->fp_sway[0];
                sway[1] = e->owner->fp_sway[1];
            }
            vector3 pos;
            matrix3 orient, tag_orient;
            // Rebuilds the view model's transform from the eye and the owner's current sway,
            // because the tag's world position depends on where the model hangs in front of the
            // camera.
            family_fp_transform(view_model, Tag_pivot, &e->eye_position, &e->eye_orientation, &fam->fp_offset,
                                sway[0], sway[1], &pos, &orient);
            character_instance_get_tag_world(view_model, Tag_muzzle, &orient, &pos, &tag_orient, beam_start);
        }
        return true;
    }
    if (!family_hand_muzzle(e, &fam->muzzle_pos, trace_start, aim)) return false;
    *beam_start = *trace_start;
    return true;
}

// The order of the tests matters: a player and an entity that never misses shoot straight along
// the aim, a bot in a match scatters by its accuracy, and the rest use the family cone. The cone
// is given as a cosine, so a smaller value means a wider scatter.
void rail_gun::shot_direction(entity* e, const matrix3* aim, vector3* dir)
{
    if (obj_is_player(&e->head)) {
        *dir = aim->forward;
        if (e->owner != nullptr) ffb_play(e->owner, 12);
    } else if (e->entity_flags & EF_NEVER_MISSES) {
        *dir = aim->forward;
    } else if (family_multiplayer() && e->bot != nullptr) {
        vector_random_in_cone(dir, &aim->forward, auto_bot_cone_cos(bot_accuracy_percent(e), 7.5f));
    } else {
        vector_random_in_cone(dir, &aim->forward, fam->ai_cone_cos);
    }
}

void rail_gun::gun_render_muzzle_flash()
{
    if (state == GUN_PUT_AWAY) return;
    // The level start cleared the pointer, so the model is loaded again on the first draw that
    // needs it. If loading fails, nothing is drawn.
    if (fam->world_model == nullptr) load_world_model(fam);
    if (fam->world_model == nullptr) return;
    family_render_carried(owner_entity(), fam->world_model, &hand_position, &hand_orientation,
                          (gun_flags & GF_MUZZLE_FLASH) != 0, fam->glare, &fam->muzzle_pos, &fam->muzzle_orient);
}

// Draws the view model with its own field of view. While the scope is on, render_hidden makes this
// return early, which also skips render_extras.
void rail_gun::gun_render_first_person(const vector3* eye, const matrix3* view, float heading_sway, float pitch_sway)
{
    if (view_model == nullptr || render_hidden() || state == GUN_PUT_AWAY) return;
    // While the gun is being drawn, nothing is shown as long as the draw animation's time reads
    // 1000 or more.
    if (state == GUN_DRAWING && character_instance_anim_time(view_model, "draw", nullptr) >= 1000.0f) return;
    entity* e = owner_entity();
    vector3 pos;
    matrix3 orient;
    family_fp_transform(view_model, Tag_pivot, eye, view, &fam->fp_offset, fam->fp_angles[1] + heading_sway,
                        fam->fp_angles[0] + pitch_sway, &pos, &orient);
    // The scene's field of view is kept aside to restore it at the end; 90 stands in when the
    // global holds no positive value.
    const float view_fov = View_fov > 0.0f ? View_fov : 90.0f;
    gr_setup_3d(view, eye, static_cast<float>(fam->fp_fov), false, 0, false, false);
    mesh_queue_begin();
    // Without a muzzle tag the model's own position serves as the muzzle for the extras.
    vector3 muzzle = pos;
    if (Tag_muzzle >= 0) {
        matrix3 muzzle_orient;
        character_instance_get_tag_world(view_model, Tag_muzzle, &orient, &pos, &muzzle_orient, &muzzle);
    }
    render_extras(&muzzle);
    if (Tag_muzzle >= 0 && (gun_flags & GF_MUZZLE_FLASH) && !gameplay_is_paused() && fpgun_is_shown()) {
        gr_set_bitmaps(muzzle_flash_bitmap, -1);
        gr_set_color(128, 128, 128, 128);
        flash_spawn_sprite(&muzzle, FLASH_SIZE, FLASH_MODE, true, true);
    }
    flash_render();
    for (character_instance* ci : {view_model, arm_model}) family_fp_queue_model(e, ci, eye, 0.0f, &pos, &orient);
    mesh_queue_draw();
    if (fpgun_is_shown())
        for (int i = 0; i < 2; ++i)
            if (auto_glow_held_by(&fam->glows[i], this))
                auto_glow_render(&fam->glows[i], view_model, Tag_glow[i], &pos, &orient);
    // Puts the scene's field of view back. Without this, whatever is drawn next would be projected
    // with the gun's.
    gr_setup_3d(view, eye, view_fov, false, 0, false, false);
}

void rail_family_load(rail_family* f)
{
    f->fire_row = foley_find("Rail Fire");
    f->loop_row = foley_find("Rail Loop");
    f->glare = glare_type_find("Railgun Muzzle Flash");
}

void rail_family_level_start(rail_family* f)
{
    f->world_model = nullptr;  // the level arena that held it is gone
}

// Prepares a record from the pool for use. The gun begins put away, the one state from which
// gun_draw accepts it, and the refire timer is invalid, which counts as ready to fire.
void rail_gun_start(rail_gun* g, rail_family* f, bool load_world_model_now)
{
    g->fam = f;
    g->display_flags = 0;
    g->view_model = nullptr;
    timestamp_invalidate(g->refire_timer);
    if (load_world_model_now && f->world_model == nullptr) load_world_model(f);
    // The interface bitmaps belong to the family: a slot below 0 is loaded once and later guns
    // reuse it.
    for (int i = 0; i < 4; ++i)
        if (f->bitmaps[i] < 0 && f->bitmap_names[i] != nullptr) f->bitmaps[i] = bm_load(f->bitmap_names[i]);
    // 13 is bits 8, 4 and 1: bit 4 set and bit 2 clear, the same pair that gun_leave_zoom leaves
    // behind.
    g->instance_flags = 13;
    g->state = GUN_PUT_AWAY;
}

bool rail_list_fp_files(fp_file_list* list)
{
    fp_file_list_add(list, FP_MODEL, FP_FILE_CHARACTER);
    fp_file_list_add(list, ARMS, FP_FILE_CHARACTER);
    fp_file_list_add(list, FP_PACKAGE, FP_FILE_PEG);
    fp_file_list_add(list, FLASH_BITMAP, FP_FILE_BITMAP);
    const std::string arms = ARMS;
    // The arms' package name is built from the model name by replacing its extension:
    // "fp_arm_2.zqc" gives "fp_arm_2_kcm.peg".
    fp_file_list_add(list, (arms.substr(0, arms.rfind('.')) + "_kcm.peg").c_str(), FP_FILE_PEG);
    for (const char* effect : GLOW_FILES) fp_file_list_add(list, effect, FP_FILE_EFFECT);
    return true;
}

// True only for a room that is flagged destructible, has a record and is not destroyed yet. A null
// room or a missing record gives false.
bool rail_destructible_standing(g_room* room)
{
    if (room == nullptr || !(room->flags & DEST_ROOM_DESTRUCTIBLE)) return false;
    const dest_brush_record* r = dest_brush_of_room(room);
    return r != nullptr && !r->destroyed;
}

// ---- The rail trace ----

namespace {

struct sweep_hit {
    object_handle object;
    vector3 point;
};
// One static buffer serves every trace. railgun_trace fills it during the walk and reads it back
// in the damage loop, so one trace has to finish before another begins.
sweep_hit Sweep_hits[MAX_SWEEP_HITS];

// A missing shot_info or damage pointer counts as no damage.
float damage_of(const shot_info* info) { return info != nullptr && info->damage != nullptr ? *info->damage : 0.0f; }

void count_shot(entity* shooter)
{
    if (shooter == nullptr) return;
    if (weapon_stats* s = shot_stats_of(shooter)) stats_count_shot(s);
    shooter->entity_flags4 |= EF4_FIRED;
}

// A hit on a mover belongs to the mover's own solid; anything else belongs to the level's static
// solid. Impact marks need the right one.
g_solid* solid_of(const collide_hit& hit)
{
    mover_brush_object* brush = hit.object != OBJ_HANDLE_NONE ? mover_brush_from_handle(hit.object) : nullptr;
    return brush != nullptr ? brush->world.solid : Level_state.static_solid;
}

// The level pass: P moves through what the first 25 units of the shot meet.
void level_pass(gun* g, entity* shooter, vector3* P, const vector3& f, const shot_info* info)
{
    const float damage = damage_of(info);
    const object_handle source = shooter != nullptr ? shooter->head.handle : OBJ_HANDLE_NONE;
    // The part of the 25-unit budget already spent on open air, wall thickness and movers. The
    // loop ends when it is used up, when the line meets nothing more, or at the surface limit.
    float traveled = 0.0f;
    vector3 end = along(*P, f, RAIL_PASS_LENGTH);
    collide_hit hit{};
    hit.object = OBJ_HANDLE_NONE;
    bool got = collide_line(P, &end, SHOT_LINE_FLAGS, &hit);
    // A hit at distance 0 or a mover of radius 0 spends no budget: the surfaces are counted.
    for (int32_t surfaces = 0; got && traveled < RAIL_PASS_LENGTH && surfaces < RAIL_MAX_SURFACES; ++surfaces) {
        traveled += vector_approx_distance(P, &hit.hit_point);
        const float remaining = RAIL_PASS_LENGTH - traveled;
        mover_brush_object* brush = hit.object != OBJ_HANDLE_NONE ? mover_brush_from_handle(hit.object) : nullptr;
        g_solid* solid = solid_of(hit);
        // Level glass loses life by the damage and shatters at 0 or below; glass that holds only
        // gets an impact mark. The shot goes on in both cases and pays just for the way to the
        // pane.
        if (brush == nullptr && hit.face != nullptr && g_face_is_glass(hit.face)) {
            g_room* pane = hit.face->room;
            pane->life -= damage;
            if (pane->life <= 0.0f) glass_shatter_face(hit.face, &hit.hit_point, &f, damage);
            else gun_shot_impact_fx(g, &hit, solid, info);
            *P = along(hit.hit_point, f, RAIL_STEP);
        } else if (brush == nullptr) {
            gun_shot_impact_fx(g, &hit, solid, info);
            g_room* room = hit.face != nullptr ? hit.face->room : nullptr;
            // Tested before the damage is dealt, so a brush that is already destroyed takes no
            // more.
            if (rail_destructible_standing(room)) dest_brush_apply_damage(room, damage, source);
            collide_hit exit{};
            exit.object = OBJ_HANDLE_NONE;
            exit.fraction = remaining;
            // Looks for the far side of the wall within the remaining budget. Example: a hit after
            // 10 units leaves 15; a wall 4 thick brings the total to 14, is marked on its far
            // side, and the next line is 11 long. A wall of 15 or more ends the pass.
            const float thickness = remaining > 0.0f ? collide_find_exit(&hit.hit_point, &f, &exit) : remaining;
            if (remaining > 0.0f && thickness < remaining) {
                traveled += thickness;
                // The mark on the far side faces along the shot, out of the wall.
                exit.normal = f;
                gun_shot_impact_fx(g, &exit, solid_of(exit), info);
                *P = along(exit.hit_point, f, RAIL_STEP);
            } else {
                traveled = RAIL_PASS_LENGTH;
            }
        } else if (brush->head.life > 0.0f) {
            brush->head.life = 0.0f;
            glass_shatter_mover(brush, hit.face, &hit.hit_point, &f, damage);
            *P = along(hit.hit_point, f, RAIL_STEP);
        } else {
            gun_shot_impact_fx(g, &hit, solid, info);
            // A mover's thickness is estimated from its radius and not traced: with radius 10 it
            // costs 6 units. The shot resumes just past the surface that was hit, and a cost that
            // reaches the remaining budget ends the pass.
            const float cost = 0.6f * brush->head.radius;
            if (remaining > 0.0f && cost < remaining) {
                traveled += cost;
                *P = along(hit.hit_point, f, RAIL_STEP);
            } else {
                traveled = RAIL_PASS_LENGTH;
            }
        }
        if (traveled >= RAIL_PASS_LENGTH) break;
        end = along(*P, f, RAIL_PASS_LENGTH - traveled);
        // The record is cleared before each line so that no face or object of the previous surface
        // is carried over.
        hit = collide_hit{};
        hit.object = OBJ_HANDLE_NONE;
        got = collide_line(P, &end, SHOT_LINE_FLAGS, &hit);
    }
}

// Where the segment meets the object, by its kind; false for no hit.
bool sweep_object(game_object* obj, entity* shooter, const vector3& s0, const vector3& s1, vector3* point)
{
    collide_hit h{};
    vector3 end = s1;
    switch (obj->type) {
    case OBJ_ENTITY: {
        auto* e = reinterpret_cast<entity*>(obj);
        // Hidden and dead entities let the slug through, and the shooter cannot hit himself
        // although the line starts at him.
        if (obj_is_hidden(obj) || entity_is_dead(e) || e == shooter) return false;
        vector3 lo, hi;
        entity_stance_box(e, &lo, &hi);
        if (!shot_segment_box(lo, hi, s0, &end, &h)) return false;
        // These classes are hit only where the line meets their mesh.
        if (e->cls != nullptr && (e->cls->flags & ECF_WEP_SPHERE_COLLIDE)) {
            // The box test received end by pointer and may have changed it, so the mesh test
            // starts again from the full segment.
            end = s1;
            if (!shot_segment_mesh(obj, s0, &end, &h)) return false;
        }
        break;
    }
    case OBJ_WEAPON:
        if (!shot_segment_box(obj->physics.box_min, obj->physics.box_max, s0, &end, &h)) return false;
        break;
    case OBJ_CLUTTER:
        if (!shot_segment_box(obj->physics.box_min, obj->physics.box_max, s0, &end, &h)) return false;
        // The box is only a first filter for clutter that has a mesh; without a mesh the box hit
        // stands.
        if (obj->mesh != nullptr) {
            end = s1;
            if (!shot_segment_mesh(obj, s0, &end, &h)) return false;
        }
        break;
    case OBJ_TRIGGER: {
        auto* t = reinterpret_cast<trigger_object*>(obj);
        // Only a player's shot can set off a trigger, and only one that reacts to shooting. It is
        // activated here during the walk and reported as no hit, so it never reaches the damage
        // loop.
        if (shooter == nullptr || !obj_is_player(&shooter->head) || !trigger_is_shoot_activated(t)) return false;
        const bool crossed = trigger_shape(t) == 0 ? trigger_segment_hits_sphere(t, &s0, &s1)
                                                   : trigger_segment_hits_box(t, &s0, &s1);
        if (crossed) trigger_try_activate(t, &shooter->head, false, true);
        return false;
    }
    default:
        return false;
    }
    *point = h.hit_point;
    return true;
}

// Plays the liquid hit effect for the ammunition at the surface crossing, falling back to slugs
// when no type is given. Nothing plays if the segment misses the surface or the material has no
// effect for it.
void splash(g_room* room, const vector3& s0, const vector3& s1, const shot_info* info)
{
    g_face* face = nullptr;
    vector3 point;
    if (!g_room_segment_hit_face(room->liquid_room, &s0, &s1, &face, &point)) return;
    const int32_t effect = material_get_hit_effect(MATERIAL_LIQUID, info != nullptr && info->ammunition != nullptr
                                                                          ? *info->ammunition
                                                                          : AMMO);
    if (effect < 0) return;
    // Lifted slightly above the surface so that the effect does not start level with it.
    point.y += 0.05f;
    matrix3 identity;
    matrix_identity(&identity);
    effect_tbl_play(effect, room, &point, &identity, false, OBJ_HANDLE_NONE, -1, OBJ_HANDLE_NONE);
}

// Announces several kills made by one shot of a player in a match. The step is capped: 2 kills
// play announcement 28, 3 play 29, and 4 or more play 30.
void announce_kills(entity* shooter, int32_t kills)
{
    if (kills < 2 || shooter == nullptr || !entity_is_player(shooter) || !family_multiplayer()) return;
    const int32_t step = std::min(kills, 4) - 2;
    multi_announce(28 + step, false, true);
    if (shooter->owner != nullptr)
        hud_add_message(railgun_multi_kill_text(kills), shooter->owner, 4, 1000, &Hud_teamblue_color);
}

}  // namespace

bool railgun_trace(gun* g, const vector3* start, const matrix3* orientation, entity* shooter, const shot_info* info)
{
    const vector3& f = orientation->forward;
    count_shot(shooter);
    vector3 P = *start;
    // Must run before the sweep is set up, because it moves P to where the level pass ended and
    // the sweep's far end is measured from there.
    level_pass(g, shooter, &P, f, info);

    // The sweep walks the level's rooms directly, in list order: no list to outgrow.
    const vector3 s0 = *start;
    // The sweep starts at the original start, not at P, so objects standing before or between the
    // walls are hit as well. No wall limits it.
    const vector3 s1 = along(P, f, RAIL_SWEEP_LENGTH);
    int32_t hits = 0;
    bool splashed = false;
    if (g_solid* level = Level_state.static_solid) {
        for (g_room* room = level->rooms; room != nullptr; room = room->next) {
            vector3 entry;
            // The room's box is a cheap filter; objects are tested only in rooms whose box the
            // segment touches.
            if (!intersect_segment_box(&room->bbox_min, &room->bbox_max, &s0, &s1, &entry)) continue;
            // One splash a shot at most: the first room in list order whose liquid is crossed,
            // which need not be the one nearest to the shooter.
            if (!splashed && room->liquid_room != nullptr && g_room_liquid_crossing(room, &s0, &s1, nullptr) != 0) {
                splashed = true;
                splash(room, s0, s1, info);
            }
            obj_room_rings* rings = obj_room_rings_of(room);
            if (rings == nullptr || rings->objects == nullptr) continue;
            game_object* first = rings->objects;
            game_object* obj = first;
            // The room's objects form a ring, so the walk ends on returning to the first one; a
            // null link ends it too.
            do {
                vector3 point;
                // Hits are only recorded here. Dealing damage during the walk could change the
                // very rings being followed.
                if ((obj->flags & OF_LIVE) && hits < MAX_SWEEP_HITS && sweep_object(obj, shooter, s0, s1, &point))
                    Sweep_hits[hits++] = {obj->handle, point};
                obj = obj->room_next;
            } while (obj != nullptr && obj != first);
        }
    }

    // The damage, after the walk: what died or went meanwhile is skipped.
    int32_t kills = 0;
    for (int32_t i = 0; i < hits; ++i) {
        game_object* target = obj_from_handle_live(Sweep_hits[i].object);
        if (target == nullptr) continue;
        // A shot judged to miss plays the near miss sound and spares this target alone; the loop
        // goes on with the others on the line.
        if (shooter != nullptr && ai_shot_misses(shooter, target)) {
            foley_play_on_object(foley_find("Near Miss"), &shooter->eye_position, true);
            continue;
        }
        // Noted before the damage is dealt, so that a target already dead or deleted is not
        // counted as a kill. Afterwards a kill is a candidate whose life fell below 0.
        const bool candidate = family_multiplayer() && target->type == OBJ_ENTITY &&
                               !entity_is_dead(reinterpret_cast<entity*>(target)) && !(target->flags & OF_DELETED);
        collide_hit hit{};
        hit.hit_point = Sweep_hits[i].point;
        hit.object = target->handle;
        hit.material = target->material;
        // The sweep has no surface normal, so the hit is given one that points back at the
        // shooter.
        vector_negated_copy(&f, &hit.normal);
        gun_shot_hit_object(g, &hit, nullptr, &Sweep_hits[i].point, orientation, info);
        if (candidate && target->life < 0.0f) ++kills;
        if (player* p = obj_get_player(target); p != nullptr && shot_marks_player(target, shooter))
            player_mark_hit_direction(p, &f);
    }
    announce_kills(shooter, kills);
    return true;
}

// Clamps the count to 2..4, so 2 kills read text 678 and 5 kills read 680, the same as 4. The
// table above supplies the English fallback.
const char* railgun_multi_kill_text(int32_t kills)
{
    const int32_t step = std::clamp(kills, 2, 4) - 2;
    return lang_text_or(678 + step, MULTI_KILL_TEXTS[step]);
}

// ---- The railgun ----

struct railgun_gun : rail_gun {
    int32_t clip = 0;
    // The humanoid nearest to the middle of the view, chosen afresh on each overlay draw. The
    // handle keeps its last value while the scope is off.
    object_handle scope_target = OBJ_HANDLE_NONE;
    float scope_pulse = 0.0f;
    float ring_angles[3] = {0, 0, 0};
    // Squared pixel distance of scope_target from the view's middle; it means something only once
    // a target was found in the current draw.
    float scope_best_dist = 0.0f;
    int32_t scope_target_x = 0, scope_target_y = 0;
    // Where the pointers stand now, in pixels. They chase scope_target_x and scope_target_y by
    // small steps.
    int32_t pointer_x = 0, pointer_y = 0;
    // Handle of the screen distortion from the last shot, -1 for none. It has to be stopped and
    // not just overwritten, as it holds the screen capture.
    int32_t screen_wave = -1;
    int32_t mask_bitmap = -1, mask2_bitmap = -1, pointer_top_bitmap = -1, pointer_side_bitmap = -1, ring_bitmap = -1;

    void family_init() {}
    bool zoomed() const { return (gun_flags & RAIL_ZOOMED) != 0; }

    int32_t gun_get_max_reserve() const override { return family_max_reserve(AMMO); }
    int32_t gun_get_ammo_type() const override { return AMMO; }
    int32_t gun_get_total_ammo() const override { return clip + gun_get_reserve(); }
    int32_t gun_get_clip() const override { return clip; }
    int32_t gun_get_reserve() const override { return family_reserve(owner_entity(), AMMO); }
    float gun_get_clip_fraction() const override { return static_cast<float>(clip) / Clip_size; }
    int32_t gun_get_clip_size() const override { return Clip_size; }
    void gun_add_rounds(int32_t n) override
    {
        clip = family_add_rounds(owner_entity(), AMMO, clip, Clip_size, n, gun_get_max_reserve());
    }
    void gun_add_reserve(int32_t n) override { family_add_reserve(owner_entity(), AMMO, n, gun_get_max_reserve()); }
    // Adding one half rounds to the nearest round: a fraction of 0.5 with a clip of 3 gives 1.5 +
    // 0.5, so 2 rounds.
    void gun_set_clip_fraction(float f) override { clip = static_cast<int32_t>(f * Clip_size + 0.5f); }
    bool gun_is_firing(int32_t mode) const override
    {
        // For the secondary control this reports the button being held, not whether the scope is
        // on.
        return mode != 0 ? (gun_flags & RAIL_SCOPE_PRESS) != 0 : state == GUN_FIRING;
    }
    bool gun_fire_released(int32_t trigger) override;
    bool gun_fire_pressed(int32_t trigger) override;
    void gun_process() override;
    // Refused during the refire wait, with a full clip, with an empty reserve, or in any state but
    // idle. gun_process starts a reload without this call when the clip runs empty.
    bool gun_reload(int32_t) override
    {
        if (timestamp_valid(refire_timer) && !timestamp_elapsed(refire_timer)) return false;
        if (clip == Clip_size || gun_get_reserve() == 0 || state != GUN_IDLE) return false;
        set_state(GUN_RELOADING);
        return true;
    }
    int32_t gun_fire_once(int32_t secondary, int32_t) override
    {
        if (secondary) return -1;
        // Presses the trigger and leaves the release to gun_process, which drops it right after
        // the next attempt to fire, so one call gives one shot at most.
        if (gun_fire_pressed(0)) gun_flags |= GF_AUTO_RELEASE;
        return 0;
    }
    // Only an idle gun can be put away; otherwise the caller gets -1 and nothing changes. The hum
    // is stopped here because nothing later in the holstering does it.
    int32_t gun_holster() override
    {
        if (state != GUN_IDLE) return -1;
        if (Loop_instance >= 0) snd_stop(Loop_instance);
        Loop_instance = -1;
        set_state(GUN_HOLSTERING);
        return 0;
    }
    void gun_draw() override
    {
        if (state != GUN_PUT_AWAY) return;
        set_state(GUN_DRAWING);
        gun_leave_zoom();
    }
    void gun_adjust_view_fov(float* fov) override
    {
        if (zoomed()) *fov = 30.0f;
    }
    void gun_scale_look_rates(float* a, float* b) override
    {
        if (!zoomed()) return;
        *a *= 0.5f;
        *b *= 0.5f;
    }
    void gun_render_targeting() override;
    void gun_render_ammo_hud() override { hud_draw_ammo(owner_entity(), AMMO, Clip_size, clip, -1, -1, -1); }
    void gun_leave_zoom() override
    {
        // Bits 2 and 4 of instance_flags change places together with the zoom flag: 2 while the
        // scope is on, 4 while it is off. gun_render_targeting needs bit 2 to draw the overlay.
        gun_flags &= ~RAIL_ZOOMED;
        instance_flags = (instance_flags & ~0x2u) | 0x4u;
    }
    bool render_hidden() const override { return zoomed(); }
    void render_extras(const vector3* muzzle) override;

    void set_state(int32_t next) override;
    void finish_reload();
    bool fire();
    void draw_overlay();
};

namespace {

family_pool<railgun_gun, 16> Pool;

// Finds the gun by comparing addresses with the pool's records, so null or a gun of another family
// gives null. This lets the public functions accept a pointer to any gun.
railgun_gun* as_railgun(const gun* g)
{
    for (railgun_gun& r : Pool.pool.records)
        if (&r == g) return &r;
    return nullptr;
}

}  // namespace

// Runs the entry work of the new state and stores it last. A case that returns leaves the old
// state in place, and one may replace next before it is stored.
void railgun_gun::set_state(int32_t next)
{
    if (!begin_state(next)) return;
    entity* e = owner_entity();
    switch (next) {
    case GUN_IDLE:
        gun_flags &= ~RAIL_STOP_AFTER_SHOT;
        break;
    case GUN_RELOADING:
        // In a match with reloads off, the clip is filled at once and the gun lands in idle. The
        // idle case is not run on this path, so its flag is cleared here as well.
        if (family_multiplayer() && !multi_settings.reloads) {
            finish_reload();
            next = GUN_IDLE;
            gun_flags &= ~RAIL_STOP_AFTER_SHOT;
            break;
        }
        if (shown()) {
            fpgun_play_anim(this, "reload", nullptr);
            gun_leave_zoom();
        } else {
            entity_start_action(e, EA_RELOAD, 1.0f, 0, true);
        }
        ai_reload_take_cover(e, 3000);
        break;
    case GUN_FIRING:
        // With an empty clip the gun stays in its old state. From idle, the next process call then
        // starts a reload if there is a reserve.
        if (clip <= 0) return;
        // A timer that is unset or has run out is set to 0 so that the shot is due at once. One
        // still running is kept, so entering this state again cannot shorten the wait between
        // shots.
        if (!timestamp_valid(refire_timer) || timestamp_elapsed(refire_timer)) timestamp_set(refire_timer, 0);
        break;
    default:
        state_animations(next);
        break;
    }
    state = next;
}

void railgun_gun::finish_reload()
{
    entity* e = owner_entity();
    const int32_t old = clip;
    clip = family_finish_reload(e, AMMO, clip, Clip_size, gun_get_max_reserve());
    if (e != nullptr && e->owner != nullptr) player_hud_ammo_roll(e->owner, old, clip, 333.33f);
}

bool railgun_gun::gun_fire_pressed(int32_t trigger)
{
    entity* e = owner_entity();
    if (trigger != 0) {
        // The press flag stays up until the release, so holding the control toggles the scope just
        // once.
        if ((gun_flags & RAIL_SCOPE_PRESS) || state == GUN_RELOADING || state == GUN_HOLSTERING ||
            state == GUN_DRAWING)
            return false;
        if (zoomed()) {
            gun_leave_zoom();
        } else {
            gun_flags |= RAIL_ZOOMED;
            instance_flags = (instance_flags & ~0x4u) | 0x2u;
            if (e != nullptr && e->owner != nullptr) player_night_vision_off(e->owner);
            // The view model is hidden while zoomed, so render_extras would no longer move the
            // wave along with the muzzle.
            if (screen_wave != -1) screenwave_stop(&screen_wave);
        }
        gun_flags |= RAIL_SCOPE_PRESS;
        return true;
    }
    if (state != GUN_IDLE) return false;
    // Only a player with no ammunition at all gets the dry click. With an empty clip and some
    // reserve, set_state declines to fire and the idle state starts the reload, though the press
    // still returns true.
    if (gun_get_total_ammo() > 0 || e == nullptr || e->owner == nullptr) {
        set_state(GUN_FIRING);
        return true;
    }
    family_dry_fire(e);
    return false;
}

bool railgun_gun::gun_fire_released(int32_t trigger)
{
    if (trigger != 0) {
        gun_flags &= ~RAIL_SCOPE_PRESS;
        return false;
    }
    // The release was already noted and waits for the timer.
    if (gun_flags & RAIL_STOP_AFTER_SHOT) return true;
    if (state != GUN_FIRING) return false;
    // A release during the refire wait is only flagged: the gun stays in the firing state until
    // the timer runs out and goes idle then. Tapping the trigger therefore fires no faster than
    // holding it.
    if (timestamp_valid(refire_timer)) {
        if (timestamp_elapsed(refire_timer)) {
            set_state(GUN_IDLE);
            timestamp_invalidate(refire_timer);
        } else {
            gun_flags |= RAIL_STOP_AFTER_SHOT;
        }
    }
    return true;
}

// Fires one slug. Everything that can refuse comes before the round is taken, so a false return
// costs nothing; gun_process sets the refire timer on true and goes idle on false.
bool railgun_gun::fire()
{
    entity* e = owner_entity();
    if (e == nullptr || clip < 1) return false;
    vector3 trace_start, beam_start;
    matrix3 aim;
    if (!shot_start(e, &trace_start, &beam_start, &aim)) return false;
    const bool rapid = Cheats[CHEAT_RAPID_RAILS]->active;
    // The rapid cheat spends no rounds.
    if (!rapid) --clip;
    if (e->owner != nullptr) {
        player_hud_ammo_roll(e->owner, clip + 1, clip, 333.33f);
        if (e->owner->camera != nullptr) camera_kick(e->owner->camera, 1.0f, 0.6f);
    }
    gun_flags |= GF_MUZZLE_FLASH;
    last_shot_frame = Render_frame_number;
    vector3 dir;
    shot_direction(e, &aim, &dir);
    matrix3 shot;
    matrix_from_forward(&shot, &dir);
    // Damage is traced from the trace start and the beam is drawn from its own start, both along
    // the same scattered direction.
    railgun_trace(this, &trace_start, &shot, e, family_multiplayer() ? &Shot_mp : &Shot_sp);
    // The beam is drawn at full sweep length whatever it crosses, in keeping with a slug that
    // walls do not stop.
    const vector3 beam_end = along(beam_start, dir, RAIL_SWEEP_LENGTH);
    linefx_spawn(e->head.handle, &beam_start, &shot, 100.0f, &beam_end);
    if (auto_glow_held_by(&fam->glows[0], this)) effect_play(&fam->glows[0].obj, EFFECT_MODE_LOOP);
    ai_alert_nearby(&e->head, &trace_start, Game_table.alert_weapon_fire, 1);
    if (shown()) {
        gun_fp_restart_animation(0);
        fpgun_play_anim(this, "fire", nullptr);
        foley_play(fam->fire_row);
        // A wave still running from the last shot goes first, or its hold on the capture stays.
        if (screen_wave != -1) screenwave_stop(&screen_wave);
        float sx = 0.0f, sy = 0.0f;
        // The distortion is left out with the scope on, on a split screen, and when the muzzle
        // does not project onto the screen.
        if (!zoomed() && !split_screen() && gr_project_point(&beam_start, &sx, &sy)) {
            // These globals are set right before screenwave_start, since another effect could have
            // left its own values in them.
            Screenwave_amplitude_u = 0.05f;
            Screenwave_amplitude_v = 0.01f;
            Screenwave_speed_u_min = 4.0f * PI;
            Screenwave_speed_u_max = 8.0f * PI;
            Screenwave_speed_v_min = PI;
            Screenwave_speed_v_max = 2.5f * PI;
            // The 128 by 96 area is placed by its corner: a muzzle at 320, 240 gives 264, 208 up
            // to 392, 304. render_extras uses the same offsets when it moves the wave.
            screen_wave = screenwave_start(static_cast<int32_t>(sx) - 56, static_cast<int32_t>(sy) - 32, 128, 96, 0.5f,
                                           3.0f, true);
        }
    } else {
        foley_play_on_object(fam->fire_row, &beam_start, true);
    }
    if (e->head.character != nullptr) entity_play_fire_action(e, 0);
    // The last round drops the scope, as a reload follows. With reloads off in a match the refill
    // is immediate, so the player keeps it.
    if (clip <= 0 && !(family_multiplayer() && !multi_settings.reloads)) gun_leave_zoom();
    return true;
}

void railgun_gun::gun_process()
{
    if (!process_head()) return;
    entity* e = owner_entity();
    switch (state) {
    case GUN_IDLE:
        // An empty clip with some reserve reloads without a key press.
        if (clip == 0 && gun_get_reserve() > 0) set_state(GUN_RELOADING);
        else process_common_states(e);
        break;
    case GUN_RELOADING:
        // The reload lasts as long as its animation, or the owner's reload action in third person.
        // A shown gun that has lost its view model finishes at once and does not wait forever.
        if (shown() ? (view_model == nullptr || !family_anim_running(view_model, "reload"))
                    : !entity_action_playing(e, EA_RELOAD)) {
            finish_reload();
            set_state(GUN_IDLE);
        }
        break;
    case GUN_FIRING:
        // Nothing is due until the timer has run out. On a fresh press set_state has put it at 0;
        // after a shot it holds the refire time.
        if (!timestamp_valid(refire_timer) || !timestamp_elapsed(refire_timer)) break;
        if (gun_flags & RAIL_STOP_AFTER_SHOT) {
            set_state(GUN_IDLE);
            break;
        }
        if (fire()) {
            const int32_t ms = Cheats[CHEAT_RAPID_RAILS]->active                            ? REFIRE_RAPID_MS
                               : family_multiplayer() && entity_powerup_active(e, 3) ? REFIRE_SLOW_MS
                                                                                     : REFIRE_MS;
            timestamp_set(refire_timer, ms);
        } else {
            // Reached, for example, when the trigger is held past the last round: the release
            // clears the expired timer, the gun goes idle, and the idle state starts the reload.
            gun_fire_released(0);
            set_state(GUN_IDLE);
        }
        // Ends a shot asked for by gun_fire_once. After a successful shot the refire timer is
        // running, so the release is flagged and the gun turns idle when that time is over.
        if (gun_flags & GF_AUTO_RELEASE) {
            gun_fire_released(0);
            gun_flags &= ~GF_AUTO_RELEASE;
        }
        break;
    default:
        process_common_states(e);
        break;
    }
    process_tail(e);
}

void railgun_gun::render_extras(const vector3* muzzle)
{
    // The hum starts while the gun is being drawn, in single player only, and is not started twice
    // because a playing instance is checked first.
    if (state == GUN_DRAWING && !family_multiplayer() && !snd_is_playing(Loop_instance))
        Loop_instance = foley_play(fam->loop_row);
    float sx = 0.0f, sy = 0.0f;
    if (screen_wave == -1 || !gr_project_point(muzzle, &sx, &sy)) return;
    int32_t slot = screen_wave;
    screenwave_move(&screen_wave, static_cast<int32_t>(sx) - 56, static_cast<int32_t>(sy) - 32, 128, 96);
    // An ended wave is stopped, so that its hold on the screen capture goes with it.
    if (screen_wave == -1) screenwave_stop(&slot);
}

// ---- The x-ray scope ----

int32_t railgun_ring_alpha(float q, float reach_squared, int32_t fade_ms_left)
{
    // q is a squared distance, so the ring stays bright for long and falls off quickly near the
    // reach. With a reach of 900, q = 450 gives 1 - 0.25 = 0.75, or 191; at or beyond 900 it is 0.
    // A fade with 500 ms left halves the result, to 95.
    if (reach_squared <= 0.0f) return 0;
    const float c = std::clamp(q, 0.0f, reach_squared) / reach_squared;
    float a = 1.0f - c * c;
    if (fade_ms_left > 0) a *= 1.0f - static_cast<float>(fade_ms_left) * 0.001f;
    return static_cast<int32_t>(std::clamp(a * 255.0f, 0.0f, 255.0f));
}

int32_t railgun_pointer_step(int32_t from, int32_t to)
{
    // Within 5 the pointer lands exactly on the goal, which keeps it from jittering around it:
    // from 0 to 12 it goes 5, 10, 12. The step counts per call, not per unit of time.
    if (std::abs(to - from) <= 5) return to;
    return from + (to > from ? 5 : -5);
}

namespace {

// Virtual units to pixels along x and y.
int32_t px_x(float v) { return static_cast<int32_t>(v * gr_screen_width() / std::max(1, gr_virtual_width())); }
// Takes at least 1 as the virtual height, so a height of 0 cannot cause a division by zero.
int32_t px_y(float v) { return static_cast<int32_t>(v * gr_screen_height() / std::max(1, gr_virtual_height())); }

// Returns false with both sizes 0 for an unloaded bitmap, so callers can skip the drawing.
bool bitmap_size(int32_t bm, int32_t* w, int32_t* h)
{
    *w = *h = 0;
    if (bm < 0) return false;
    bm_get_info(bm, w, h, nullptr, nullptr);
    return *w > 0 && *h > 0;
}

// Bitmap sizes count as virtual units and are scaled to pixels here, while x and y must be pixels
// already.
void blit(int32_t bm, int32_t x, int32_t y, bool flip_x, bool flip_y)
{
    int32_t w, h;
    if (!bitmap_size(bm, &w, &h)) return;
    gr_bitmap_ex(bm, x, y, px_x(static_cast<float>(w)), px_y(static_cast<float>(h)), 0, 0, w, h, flip_x, flip_y,
                 GR_MODE_2D_BITMAP, false);
}

}  // namespace

void railgun_gun::draw_overlay()
{
    entity* e = owner_entity();
    if (e == nullptr) return;
    int32_t clip_x, clip_y, clip_w, clip_h;
    gr_get_clip(&clip_x, &clip_y, &clip_w, &clip_h);
    const int32_t cx = clip_w / 2, cy = clip_h / 2;
    const bool split = split_screen();
    const bool two = family_multiplayer() && Local_player_count == 2;
    const bool paused = gameplay_is_paused();

    gr_set_color(64, 115, 128, 255);
    gr_rect(0, 0, clip_w, clip_h, TINT_MODE, false);
    if (!paused) {
        // The pulse grows by the frame time and drops by 0.5 on passing 1, so after its first rise
        // it cycles between about 0.5 and 1.
        scope_pulse += Frametime;
        if (scope_pulse > 1.0f) scope_pulse -= 0.5f;
        for (float& a : ring_angles) a = 0.0f;
    }

    scope_target = OBJ_HANDLE_NONE;
    const bool match = family_multiplayer();
    for (entity* t = entity_ring_first(); t != nullptr; t = entity_ring_next(t)) {
        if (t == e || obj_is_hidden(&t->head) || t->head.life <= 0.0f || !entity_is_humanoid(t)) continue;
        character_instance* ci = t->head.character;
        if (ci == nullptr) continue;
        vector3 point = t->head.position;
        const int32_t chest = character_instance_find_tag(ci, "Chest");
        // The ring sits on the chest tag when the skeleton has one, otherwise on the entity's
        // position.
        if (chest >= 0) {
            matrix3 o;
            character_instance_get_tag_world(ci, chest, &t->head.orientation, &t->head.position, &o, &point);
        }
        float sx, sy;
        if (!gr_project_point(&point, &sx, &sy)) continue;
        // In single player only entities whose low two team bits are 0 can draw the pointers,
        // though the others still get their rings. In a match anyone can.
        if (match || (t->head.team & 3) == 0) {
            // The projected point is in screen pixels, so the clip's origin is taken off before
            // comparing with the middle of the clip. The distance stays squared, as it is only
            // compared.
            const float dx = sx - static_cast<float>(clip_x) - static_cast<float>(cx);
            const float dy = sy - static_cast<float>(clip_y) - static_cast<float>(cy);
            const float d = dx * dx + dy * dy;
            if (scope_target == OBJ_HANDLE_NONE || d < scope_best_dist) {
                scope_target = t->head.handle;
                scope_best_dist = d;
                scope_target_x = static_cast<int32_t>(std::lround(sx));
                scope_target_y = static_cast<int32_t>(std::lround(sy));
            }
        }
        const float q = vector_distance_squared(&e->head.position, &point);
        const int32_t A = railgun_ring_alpha(q, Reach_squared, 0);
        gr_set_bitmaps(ring_bitmap, -1);
        const float p = scope_pulse;
        // Three rings at full, half and quarter size, the smaller ones more opaque. With a pulse
        // of 0.5 and A = 200 the sizes are 0.5, 0.25 and 0.125 and the alphas 100, 150 and 175.
        const float sizes[3] = {p, p * 0.5f, p * 0.25f};
        for (int i = 0; i < 3; ++i) {
            gr_set_color(255, 255, 255, static_cast<int32_t>((1.0f - sizes[i]) * static_cast<float>(A)));
            gr_3d_bitmap_wh(&point, ring_angles[i], sizes[i], sizes[i], RING_MODE);
        }
    }

    // The mask: the bitmap is the top-left quadrant; a mask with no size is skipped.
    int32_t mw, mh;
    if (bitmap_size(mask_bitmap, &mw, &mh)) {
        gr_set_color(255, 255, 255, 255);
        // With two local players the mask takes the middle half of the width so that it is not
        // stretched: in a clip 640 wide it covers 160 to 480, and the bands at both sides are
        // filled below.
        const int32_t qw = two ? clip_w / 4 : clip_w / 2, qh = clip_h / 2;
        const int32_t x0 = two ? clip_w / 4 : 0;
        gr_bitmap_ex(mask_bitmap, x0, 0, qw, qh, 0, 0, mw, mh, false, false, GR_MODE_2D_BITMAP, false);
        gr_bitmap_ex(mask_bitmap, x0 + qw, 0, qw, qh, 0, 0, mw, mh, true, false, GR_MODE_2D_BITMAP, false);
        gr_bitmap_ex(mask_bitmap, x0 + qw, qh, qw, qh, 0, 0, mw, mh, true, true, GR_MODE_2D_BITMAP, false);
        gr_bitmap_ex(mask_bitmap, x0, qh, qw, qh, 0, 0, mw, mh, false, true, GR_MODE_2D_BITMAP, false);
        if (two) {
            gr_set_color(19, 4, 0, 230);
            gr_rect(0, 0, clip_w / 4, clip_h, GR_MODE_2D_BITMAP, false);
            gr_rect(clip_w - clip_w / 4, 0, clip_w / 4, clip_h, GR_MODE_2D_BITMAP, false);
        }
    }
    gr_set_color(255, 255, 255, 255);
    if (!split) {
        blit(mask2_bitmap, px_x(341), px_y(80), false, false);
        blit(mask2_bitmap, px_x(341), px_y(321), false, true);
    }

    // With no target the pointers drift back to the middle.
    if (scope_target == OBJ_HANDLE_NONE) {
        scope_target_x = cx;
        scope_target_y = cy;
    }
    // The pointers stand still while the game is paused, though the limits below still apply.
    if (!paused) {
        pointer_x = railgun_pointer_step(pointer_x, scope_target_x);
        pointer_y = railgun_pointer_step(pointer_y, scope_target_y);
    }
    const float shift = two ? static_cast<float>(gr_clip_width_virtual()) / 4.0f : 0.0f;
    // Keeps the pointers within the travel given in virtual units, about half as large on a split
    // screen. With two players the shift moves it right by a quarter of the clip's width, to match
    // the mask.
    pointer_x = std::clamp(pointer_x, px_x((split ? 85.0f : 171.0f) + shift), px_x((split ? 167.0f : 334.0f) + shift));
    pointer_y = std::clamp(pointer_y, px_y(split ? 77.0f : 154.0f), px_y(split ? 146.0f : 293.0f));
    // One pointer bitmap drawn twice and mirrored: the top and bottom pair follows the target's x,
    // the left and right pair its y.
    blit(pointer_top_bitmap, pointer_x, px_y(split ? 47.0f : 94.0f), false, false);
    blit(pointer_top_bitmap, pointer_x, px_y(split ? 173.0f : 346.0f), false, true);
    blit(pointer_side_bitmap, px_x((split ? 22.0f : 44.0f) + shift), pointer_y, false, false);
    blit(pointer_side_bitmap, px_x((split ? 226.0f : 452.0f) + shift), pointer_y, true, false);

    if (!split) {
        char text[24];
        gr_set_color(255, 192, 0, 255);
        // The readouts show the target's pixel position, or the middle of the clip when there is
        // no target.
        std::snprintf(text, sizeof text, "v%d", scope_target_y);
        gr_string(394, 83, text, -1, GR_MODE_2D_BITMAP, true);
        std::snprintf(text, sizeof text, "h%d", scope_target_x);
        gr_string(394, 348, text, -1, GR_MODE_2D_BITMAP, true);
    }
}

void railgun_gun::gun_render_targeting()
{
    fpgun_draw_target_info(this);
    if (zoomed() && (instance_flags & 0x2u)) draw_overlay();
}

// ---- The family statics ----

void railgun_load()
{
    // Empties the pool, then sets the fields that should start from known values; the pointers
    // begin in the middle of the view.
    Pool.clear();
    for (railgun_gun& r : Pool.pool.records) {
        r.gun_flags = 0;
        r.scope_best_dist = 0.0f;
        r.pointer_x = gr_clip_width() / 2;
        r.pointer_y = gr_clip_height() / 2;
    }
    rail_family_load(&Rail);
    Rail.miss_row = foley_find("Near Miss");
    Loop_instance = -1;
}

void railgun_level_start()
{
    // Must run before guns are allocated for the level, because railgun_alloc fills the clip from
    // Clip_size.
    rail_family_level_start(&Rail);
    const bool match = family_multiplayer(true);
    Clip_size = match ? 6 : 3;
    Reach_squared = match ? 10000.0f : 900.0f;
    const int32_t skill = std::clamp(gameplay_get_difficulty(), 0, 2);
    // The scatter half-angle starts from 7.5 degrees: used as it is in a match, scaled by
    // difficulty in single player. It is stored as a cosine, the form vector_random_in_cone takes.
    Rail.ai_cone_cos = std::cos((match ? 7.5f : Ai_spread_scale[skill] * 7.5f) * DEG);
}

// Takes one of the pool's 16 records and returns null when none is free. The gun starts with a
// full clip.
gun* railgun_alloc(bool load_model)
{
    railgun_gun* g = Pool.take();
    if (g == nullptr) return nullptr;
    rail_gun_start(g, &Rail, load_model);
    g->clip = Clip_size;
    g->screen_wave = -1;
    g->scope_target = OBJ_HANDLE_NONE;
    g->mask_bitmap = bm_load("rail_mask.tga");
    g->mask2_bitmap = bm_load("rail_mask2.tga");
    g->pointer_top_bitmap = bm_load("rail_pointer_top.tga");
    g->pointer_side_bitmap = bm_load("rail_pointer_side.tga");
    g->ring_bitmap = bm_load("YellowShock.tga");
    return g;
}

void railgun_free(gun* g)
{
    railgun_gun* r = as_railgun(g);
    if (r == nullptr) return;
    // The wave is stopped before the record goes back, since afterwards nothing would know its
    // handle.
    if (r->screen_wave != -1) screenwave_stop(&r->screen_wave);
    Pool.give_back(g);
}

bool railgun_list_fp_files(fp_file_list* list) { return rail_list_fp_files(list); }

// A gun that is null or not from this pool counts as not zoomed.
bool railgun_is_zoomed(gun* fp_part)
{
    const railgun_gun* r = as_railgun(fp_part);
    return r != nullptr && r->zoomed();
}

int32_t railgun_scope_target(gun* fp_part)
{
    const railgun_gun* r = as_railgun(fp_part);
    return r != nullptr ? r->scope_target : OBJ_HANDLE_NONE;
}

// Copies the gun's state for callers that cannot see the type. For a foreign gun it returns false
// and leaves out as it was.
bool railgun_read(const gun* g, railgun_view* out)
{
    const railgun_gun* r = as_railgun(g);
    if (r == nullptr) return false;
    *out = {r->clip,           r->gun_flags,      r->screen_wave, r->scope_pulse, r->scope_target_x,
            r->scope_target_y, r->pointer_x,      r->pointer_y,   r->scope_target};
    return true;
}

int32_t railgun_clip_size() { return Clip_size; }
float railgun_xray_reach_squared() { return Reach_squared; }
int32_t railgun_loop_instance() { return Loop_instance; }

// Only the lowest bit of the index counts, so the access stays within the two glows: 2 reads the
// first and 3 the second.
const auto_glow* railgun_glow(int32_t which) { return &Rail.glows[which & 1]; }
