// The mech weapon: its pool, the two arms' states and cadence, the pods, boarding and leaving
// through the cockpit's fades, and the cockpit drawing.
#include "player_weapons/mech_weapon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "player_weapons/player_rumble.h"
#include "audio_input/game_sound.h"
#include "core/memory.h"
#include "core/random.h"
#include "effects/effect.h"
#include "effects/glare.h"
#include "graphics/sprite_batch.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/entity_eye.h"
#include "entities/motion.h"
#include "entities/perception.h"
#include "entities/skill.h"
#include "gameplay/foley.h"
#include "gameplay/game_table.h"
#include "gameplay/gameplay.h"
#include "gameplay/level.h"
#include "graphics/bitmap.h"
#include "graphics/gr_3d.h"
#include "graphics/gr_draw.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "models/character.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "models/static_mesh.h"
#include "objects/collide.h"
#include "objects/item.h"
#include "player_weapons/camera.h"
#include "player_weapons/cockpit.h"
#include "player_weapons/hitscan.h"
#include "player_weapons/player.h"
#include "player_weapons/projectile.h"
#include "player_weapons/weapon_core.h"
#include "player_weapons/weapon_projectile.h"

namespace {

constexpr float DEGREE = 0.017453292f;
// Top barrel speed in radians a second, about 2.33 turns.
constexpr float SPIN_MAX = 14.6587f;
constexpr uint32_t CLASS_MASK = 15798;
constexpr uint32_t NEVER_MISSES = 0x4000000u;
constexpr uint32_t BLIND_ROCKETS = 0x80;  // the launcher's AI flag byte: rockets skip the line test
constexpr int32_t WPROJ_INCENDIARY = 4, WPROJ_MECH_ROCKET = 11;

// A fixed pool: a slot is taken while MECH_IN_USE is set, and its guns are handed out by address,
// so the array must not move.
mech_gun Pool[MECH_POOL_SIZE];
effect_object Cockpit_objects[MECH_COCKPIT_EFFECTS];
// One effect set serves whichever mech cockpit is on screen; it is not kept per gun.
cockpit_effect_set Cockpit_effects{Cockpit_objects, MECH_COCKPIT_EFFECTS, {}};
// Both fade timers are shared by the whole family. gun_holster and gun_draw each start one and
// invalidate the other, so the two fades cannot run together.
timestamp Holster_timer, Draw_timer;
cockpit_family Cockpit{{-0.003f, -0.167f, 0.4879f}, {0.224f, -0.009f, 0.247f}, &Cockpit_effects};
const float Bullet_damage = 100.0f;
const int32_t Bullet_ammo = AT_HUGE_ROUNDS;
// shot_info holds pointers, so the damage and the ammunition it points to are file constants that
// outlive each shot.
const shot_info Bullet{&Bullet_damage, &Bullet_ammo, OBJ_HANDLE_NONE};
// Cones are cosines of the half angle, so 1.0 means no spread.
float Player_cone = 1.0f, Ai_cone = 1.0f;
// Index 0 is the right arm and 1 the left. The values belong to the cockpit drawing, not to a
// single gun.
float Spin_rate[2], Spin_angle[2];
k3d_mesh* Gatling_barrels = nullptr;
k3d_mesh* Gatling_body_left = nullptr;
k3d_mesh* Gatling_body_right = nullptr;

// The order must match Sound_names, since mech_load fills Sounds by position.
enum { SND_LOOP, SND_ATTACK, SND_RELEASE, SND_ROCKET, SND_GRENADE, SND_PROJECTILE_LOOP, SND_RELOAD, SND_COUNT };
const char* const Sound_names[SND_COUNT] = {"Mech Turret Left", "Mech Turret Attack", "Mech Release", "Mech Rocket",
                                            "Mech Grenade",     "Projectile Loop",    "mech reload"};
int32_t Sounds[SND_COUNT] = {-1, -1, -1, -1, -1, -1, -1};
int32_t Reticle = -1, Reticle_enemy = -1, Muzzle_bitmap = -1, Healthbar = -1, Range_kbm = -1, Text_kbm = -1;
int32_t Digits[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int32_t Glare = -1;

// The shared tag caches (looked up on the first owner that needs them) and the alternation.
int32_t Muzzle_tags[2] = {-1, -1};
// Entries 0 and 1 are the rocket pods, 2 and 3 the grenade pods. Like the muzzle tags they are
// kept for the family, so one lookup serves each launcher.
int32_t Pod_tags[4] = {-1, -1, -1, -1};
// Which pod of the pair fires next, 0 or 1: the first entry for rockets, the second for grenades.
int32_t Next_pod[2];
// Shots since the last tracer, modulo 5: index 0 right, 1 left, shared by the mechs of the level.
int32_t Tracer_counters[2];

const char* const Effect_names[MECH_COCKPIT_EFFECTS] = {
    "MECHpit_holo1.zqe",  "MECHpit_holo2.zqe",     "MECHpit_holo3.zqe",  "MECHpit_holo4.zqe",
    "MECHpit_holo5.zqe",  "MECHpit_holo6.zqe",     "MECHpit_holo7.zqe",  "MECHpit_bank01.zqe",
    "MECHpit_bank01off.zqe", "MECHpit_bank02.zqe", "MECHpit_bank02off.zqe",
};
// Parallel to Effect_names. The ready and loading effects of a bank share one tag, because just
// one of the two is drawn at a time.
const char* const Effect_tags[MECH_COCKPIT_EFFECTS] = {
    "effect_1", "effect_2", "effect_3", "effect_4", "effect_5", "Holo_graphanimate",
    "effect_1", "bank_1",   "bank_1",   "bank_2",   "bank_2",
};
// Positions in Effect_names; reordering that table means changing these too.
enum { FX_GRENADE_READY = 7, FX_GRENADE_LOADING = 8, FX_ROCKET_READY = 9, FX_ROCKET_LOADING = 10 };

// The cockpit tags of the current model.
enum {
    // The order must match Tag_names. draw_health reaches the life and bar tags by adding 0 to 2
    // and 0 to 3 to the first one, so those runs must stay together.
    TAG_RIGHT_MUZZLE, TAG_LEFT_MUZZLE, TAG_PIVOT, TAG_RIGHT_BARRELS, TAG_LEFT_BARRELS, TAG_LIFE_1, TAG_LIFE_2,
    TAG_LIFE_3, TAG_BAR_0, TAG_BAR_1, TAG_BAR_2, TAG_BAR_3, TAG_RANGE, TAG_TEXT, TAG_COUNT
};
const char* const Tag_names[TAG_COUNT] = {
    "right_muzzle_point", "left_muzzle_point", "pivot_1",  "right_gunbarrels", "left_gunbarrels",
    "life_numbers1",      "life_numbers2",     "life_numbers3", "life_bar",    "life_bar1",
    "life_bar2",          "life_bar3",         "Holo_rangenumber1", "Holo_animated_text",
};
// Filled when the cockpit model is created; -1 marks a tag the model lacks.
int32_t Tags[TAG_COUNT];

entity* owner_of(const mech_gun* g) { return entity_from_handle(g->owner); }
bool is_player(const entity* e) { return e != nullptr && e->owner != nullptr; }
// The player whose entity is, or rides, the object.
player* player_of(game_object* obj)
{
    object_handle h = OBJ_HANDLE_NONE;
    if (!obj_get_player_entity(obj, &h)) return nullptr;
    entity* e = entity_from_handle(h);
    return e != nullptr ? e->owner : nullptr;
}

void find_tag(game_object* obj, int32_t* cache, const char* format, int32_t number)
{
    // A found tag is looked up once. A failed lookup leaves -1 in the cache, so it is tried again
    // on the next call.
    if (*cache != -1) return;
    char name[32];
    std::snprintf(name, sizeof name, format, number);
    *cache = obj_find_tag(obj, name);
}

void tag_world(game_object* obj, int32_t tag, vector3* position, matrix3* orientation)
{
    matrix3 o;
    obj_get_tag_world(obj, tag, &obj->orientation, &obj->position, orientation != nullptr ? orientation : &o,
                      position);
}

// The spin-up lasts as long as the attack sound: 0.8 seconds gives 800. A missing sound or length
// gives 0, which is a timer that elapses at once.
int32_t spinup_ms()
{
    const int32_t sound = foley_get_sound(Sounds[SND_ATTACK], 0);
    if (sound < 0) return 0;
    const float seconds = snd_length(sound);
    return seconds > 0.0f ? static_cast<int32_t>(seconds * 1000.0f) : 0;
}

// The handle is reset to -1 so that a second call does not stop a sound that has since taken over
// the same instance.
void stop_loop(int32_t* instance)
{
    if (*instance != -1) snd_stop(*instance);
    *instance = -1;
}

void random_timer(timestamp& t, int lo, int hi) { timestamp_set(t, static_cast<int>(rand_float(lo, hi))); }

// An invalid timer is one that is not running, so it does not count as run out. The burst, reload
// and fade logic depend on that difference.
bool timer_ran_out(const timestamp& t) { return timestamp_valid(t) && timestamp_elapsed(t); }

// One arm's step of the frame: its burst, its cadence and the put-away and drawing states.
void arm_frame(mech_gun* g, entity* owner, int32_t arm)
{
    const bool left = arm == MECH_ARM_LEFT;
    // A reference, but the branch is chosen once: an arm that goes idle inside the firing branch
    // does nothing more until the next frame.
    int32_t& arm_state = left ? g->left_state : g->right_state;
    if (arm_state == GUN_FIRING) {
        (left ? g->left_burst_ms : g->right_burst_ms) += Frametime * 1000.0f;
        timestamp& burst = left ? g->left_burst_timer : g->right_burst_timer;
        timestamp& cadence = left ? g->left_shot_timer : g->refire_timer;
        // This timer runs when the trigger was let go before the minimum burst. It is cleared
        // first because gun_fire_released returns early while it is valid, which would leave the
        // arm firing. No shot is fired on the frame it runs out.
        if (timer_ran_out(burst)) {
            timestamp_invalidate(burst);
            g->gun_fire_released(arm);
        } else if (timer_ran_out(cadence)) {
            // The cadence restarts before the shot is tried, so a call that mech_fire refuses
            // during spin-up also waits a full interval before the next try.
            timestamp_set(cadence, MECH_SHOT_MS);
            vector3 offset = Cockpit.offset;
            if (mech_fire(g, arm, &offset)) {
                // The flash flag is set together with the frame number of the shot; gun_process
                // compares the two to drop the flash on a later frame. The left arm keeps its
                // number in family_words[0].
                g->mech_flags |= left ? MECH_LEFT_FLASH : MECH_RIGHT_FLASH;
                (left ? g->family_words[0] : g->last_shot_frame) = Render_frame_number;
                if (!is_player(owner)) entity_start_action(owner, entity_action_from_name("fire_stand"), 1.0f, 0, false);
            }
        }
        const uint32_t single = left ? MECH_LEFT_SINGLE : MECH_RIGHT_SINGLE;
        // A single shot releases the trigger from here. The minimum burst still applies, so the
        // arm may go on firing until its burst timer runs out.
        if (g->mech_flags & single) {
            g->gun_fire_released(arm);
            g->mech_flags &= ~single;
        }
    } else if (arm_state == GUN_HOLSTERING && g->shown()) {
        // The end of the animation moves the arms to put away, and entering that state takes the
        // owner out of the vehicle.
        if (cockpit_anim_ended(g, "holster")) mech_set_state(g, MECH_ARM_BOTH, GUN_PUT_AWAY, false);
    } else if (arm_state == GUN_DRAWING) {
        // With the cockpit shown, its animation decides when drawing ends. A hidden AI mech has no
        // such animation, so its body action does.
        if (g->shown()) {
            if (cockpit_anim_ended(g, "draw")) mech_set_state(g, MECH_ARM_BOTH, GUN_IDLE, false);
        } else if (!is_player(owner) &&
                   !entity_action_playing(owner, entity_action_from_name("unholster"))) {
            mech_set_state(g, MECH_ARM_BOTH, GUN_IDLE, false);
        }
    }
}

void draw_gatling(k3d_mesh* body, float angle, const vector3* at, const matrix3* orientation, entity* owner)
{
    mesh_render_params params;
    mesh_render_params_init(&params);
    params.flags |= 0x80;
    for (int32_t i = 0; i < 3; ++i) params.rig_color[i] = owner->body_colour[i];
    if (body != nullptr) k3d_queue_render(body, at, orientation, &params, -1);
    if (Gatling_barrels != nullptr) {
        // The barrels turn about their forward axis on a copy, so the body and the caller's matrix
        // stay unrotated.
        matrix3 spun = *orientation;
        matrix_rotate_bank(&spun, angle);
        k3d_queue_render(Gatling_barrels, at, &spun, &params, -1);
    }
}

// The corners go round the outline from the top left, matching the texture corners in uv. The
// points are already in screen space, so sw is 1 and the vertices are marked as projected.
void screen_quad(const float corners[4][2], uint32_t flags, gr_mode mode)
{
    gr_vertex v[4];
    gr_vertex* list[4];
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int32_t i = 0; i < 4; ++i) {
        v[i] = {};
        v[i].sx = corners[i][0];
        v[i].sy = corners[i][1];
        v[i].sw = 1.0f;
        v[i].flags = GR_VERTEX_PROJECTED;
        v[i].u = uv[i][0];
        v[i].v = uv[i][1];
        list[i] = &v[i];
    }
    gr_poly(4, list, flags, mode);
}

// Step 8 of the cockpit: the host's health bar and its percentage digits.
void draw_health(mech_gun* g, entity* owner, const vector3* position, const matrix3* orientation)
{
    entity* host = cockpit_launcher(owner);
    float f;
    int32_t digits[3];
    if (!mech_health_readout(host->head.life, entity_max_life(host), &f, digits)) return;
    float points[4][2];
    bool projected = true;
    for (int32_t i = 0; i < 4; ++i) {
        // One missing or unprojectable corner drops the whole bar, while the digits below are
        // still drawn.
        if (Tags[TAG_BAR_0 + i] < 0) projected = false;
        const vector3 at = cockpit_model_tag(g->view_model, Tags[TAG_BAR_0 + i], position, orientation);
        if (!gr_project_point(&at, &points[i][0], &points[i][1])) projected = false;
    }
    mech_health_bar bar;
    if (projected && mech_health_bar_shape(points, f, &bar)) {
        // The dark background goes down first and the textured fill is drawn over it.
        gr_set_color(70, 25, 1, 255);
        screen_quad(bar.background, 0, 0x6018000u);
        gr_set_color(196, 196, 196, 255);
        gr_set_bitmaps(Healthbar, -1);
        screen_quad(bar.filled, GR_POLY_TEXTURED, 0x6018822u);
    }
    gr_set_color(84, 124, 40, 255);
    for (int32_t i = 0; i < 3; ++i) {
        const vector3 at = cockpit_model_tag(g->view_model, Tags[TAG_LIFE_1 + i], position, orientation);
        cockpit_draw_bitmap(Digits[digits[i]], &at, 0.008f);
    }
}

}  // namespace

// While set, gun_draw goes straight to idle without fade or animation. mech_level_start clears it.
bool Mech_skip_draw = false;

bool mech_health_readout(float life, float max_life, float* f, int32_t digits[3])
{
    if (!cockpit_health_fraction(life, max_life, f)) return false;
    cockpit_health_digits(*f, digits);
    return true;
}

// Cuts the bar's outline to the health fraction with a slanted right edge. The corners run top
// left, top right, bottom right, bottom left, and the slant puts the bottom corner 7 pixels behind
// the top one.
bool mech_health_bar_shape(const float p[4][2], float f, mech_health_bar* out)
{
    const float lower = p[2][0] - p[3][0];
    // A lower edge under one pixel would make the division below blow up. The negated test also
    // turns away a width that is not a number.
    if (!(std::fabs(lower) >= 1.0f)) return false;
    f = std::clamp(f, 0.0f, 1.0f);
    // The slant as a share of the lower edge. With a width of 70, k is 0.1; at half health the top
    // ends at 0.5 and the bottom at 0.4, while the background's bottom ends at 0.9.
    const float k = 7.0f / lower;
    auto along = [](const float a[2], const float b[2], float t, float o[2]) {
        o[0] = a[0] + (b[0] - a[0]) * t;
        o[1] = a[1] + (b[1] - a[1]) * t;
    };
    float q[2], top[2], bottom[2];
    along(p[3], p[2], 1.0f - k, q);
    along(p[0], p[1], f, top);
    // When f is below k the bottom would pass the left end, so it stops there and the fill becomes
    // a triangle: f = 0.05 with k = 0.1 gives 0.
    along(p[3], p[2], std::max(0.0f, f - k), bottom);
    const float* background[4] = {p[0], p[1], q, p[3]};
    const float* filled[4] = {p[0], top, bottom, p[3]};
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t c = 0; c < 2; ++c) {
            out->background[i][c] = background[i][c];
            out->filled[i][c] = filled[i][c];
        }
    return true;
}

void mech_load()
{
    for (mech_gun& g : Pool) {
        g.mech_flags = 0;
        // -1 is the value stop_loop reads as no sound.
        g.spare_instances[0] = g.spare_instances[1] = -1;
    }
    for (int32_t i = 0; i < SND_COUNT; ++i) Sounds[i] = foley_find(Sound_names[i]);
    Reticle = bm_load("MECHret05.tga");
    Reticle_enemy = bm_load("MECHret05_e.tga");
    Muzzle_bitmap = bm_load("mechmuzzle01.tga");
    Healthbar = bm_load("mech_healthbar.tga");
    Range_kbm = bm_load("mechkbm.kbm");
    Text_kbm = bm_load("mechkbm2.kbm");
    for (int32_t i = 0; i < 10; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "mech_font_%d.tga", i);
        Digits[i] = bm_load(name);
    }
    Glare = glare_type_find("mech muzzle flash");
    for (int32_t& t : Muzzle_tags) t = -1;
    for (int32_t& t : Pod_tags) t = -1;
    Next_pod[0] = Next_pod[1] = 0;
    Tracer_counters[0] = Tracer_counters[1] = 0;
}

void mech_level_start()
{
    // The meshes are held for one level. Clearing the pointers lets mech_alloc load them for the
    // next one and keeps them from being released twice.
    for (k3d_mesh** m : {&Gatling_barrels, &Gatling_body_left, &Gatling_body_right}) {
        if (*m != nullptr) k3d_release(*m, false);
        *m = nullptr;
    }
    Mech_skip_draw = false;
    Spin_rate[0] = Spin_rate[1] = Spin_angle[0] = Spin_angle[1] = 0.0f;
    const int32_t d = gameplay_get_difficulty();
    Player_cone = 1.0f;
    // The spread in degrees becomes a cosine once per level: 2 degrees gives about 0.9994. A
    // difficulty outside 0 to 2 uses the first entry.
    Ai_cone = std::cos(Ai_spread_scale[d >= 0 && d < 3 ? d : 0] * 1.0f * DEGREE);
    // Tag numbers belong to a model, so those found on the last level's launchers are dropped.
    for (int32_t& t : Muzzle_tags) t = -1;
    for (int32_t& t : Pod_tags) t = -1;
}

// Takes the first free slot and gives null when the pool is full. The gun comes out put away,
// which is the state gun_draw starts from.
gun* mech_alloc(bool)
{
    for (mech_gun& g : Pool) {
        if (g.mech_flags & MECH_IN_USE) continue;
        gun_reset_record(&g);
        gun_construct(&g);
        g.mech_flags = MECH_IN_USE;
        g.display_flags = 0;
        g.scan_offset = 0.0f;
        // A timer of 0 has elapsed at once, so both pods are ready. An invalid timer would not do,
        // since gun_special_button refuses it.
        timestamp_set(g.rocket_timer, 0);
        timestamp_set(g.grenade_timer, 0);
        k3d_load_for_level(&Gatling_barrels, "fp_gatlinggun.zqm");
        k3d_load_for_level(&Gatling_body_left, "fp_gat_body_l.zqm");
        k3d_load_for_level(&Gatling_body_right, "fp_gat_body_r.zqm");
        g.muzzle_flash_bitmap = -1;
        g.instance_flags = 0x1 | 0x4 | 0x8;
        g.left_state = g.right_state = g.state = GUN_PUT_AWAY;
        g.right_loop_instance = g.left_loop_instance = -1;
        g.mg_flash_effect = g.left_flash_effect = OBJ_HANDLE_NONE;
        g.right_burst_ms = g.left_burst_ms = 0.0f;
        // The two AI timers start invalid so that mech_fire picks their first delay when the mech
        // begins to shoot.
        for (timestamp* t : {&g.right_burst_timer, &g.left_burst_timer, &g.left_shot_timer, &g.right_spinup_timer,
                             &g.left_spinup_timer, &g.ai_rocket_timer, &g.ai_grenade_timer})
            timestamp_invalidate(*t);
        timestamp_set(g.refire_timer, 0);
        return &g;
    }
    return nullptr;
}

// Matching by address and flag means a gun of another family, or a slot already freed, is ignored.
// The loops are stopped while the slot still holds their handles.
void mech_free(gun* base)
{
    for (mech_gun& g : Pool)
        if (&g == base && (g.mech_flags & MECH_IN_USE)) {
            g.gun_stop_sounds();
            g.mech_flags = 0;
            g.cockpit_release();
        }
}

bool mech_list_fp_files(fp_file_list* list)
{
    fp_file_list_add(list, "fp_mechckpt.zqc", FP_FILE_CHARACTER);
    fp_file_list_add(list, nullptr, FP_FILE_CHARACTER);
    fp_file_list_add(list, "fp_mechckpt_kcm.peg", FP_FILE_PEG);
    fp_file_list_add(list, "mechmuzzle01.tga", FP_FILE_BITMAP);
    // The cockpit character and these effect names are the ones gun_fp_create_models_preloaded
    // passes on, so both places change together.
    for (const char* name : Effect_names) fp_file_list_add(list, name, FP_FILE_EFFECT);
    return true;
}

// Moves one arm or both to a state and runs what entering it needs. An arm already in that state
// is skipped, so entry actions do not repeat. Without an owner nothing changes.
void mech_set_state(mech_gun* g, int32_t arm, int32_t state, bool with_sounds)
{
    entity* owner = owner_of(g);
    if (owner == nullptr) return;
    if (arm == MECH_ARM_BOTH) g->state = state;
    const bool player_owner = is_player(owner);
    if ((arm == MECH_ARM_RIGHT || arm == MECH_ARM_BOTH) && g->right_state != state) {
        const int32_t before = g->right_state;
        g->gun_fp_restart_animation(0);
        g->right_state = state;
        switch (state) {
        case GUN_IDLE:
            if (g->view_model != nullptr) character_instance_clear_actions(g->view_model);
            // The firing loop ends here with the release sound, panned to the arm's side. Callers
            // that pass no sounds must stop the loops themselves, as gun_holster does.
            if (with_sounds && before == GUN_FIRING) {
                stop_loop(&g->right_loop_instance);
                if (player_owner) foley_play_at(Sounds[SND_RELEASE], 0.5f);
            }
            break;
        // A zero timer makes the first try at a shot due on the next arm_frame; the spin-up inside
        // mech_fire then holds it back.
        case GUN_FIRING: timestamp_set(g->refire_timer, 0); break;
        case GUN_HOLSTERING:
            if (g->shown()) cockpit_play_anim(g, "holster", 0.0f);
            break;
        case GUN_PUT_AWAY: entity_exit_vehicle(owner); break;
        case GUN_DRAWING:
            if (g->shown() && g->view_model != nullptr) cockpit_play_anim(g, "draw", 0.034f);
            else if (!player_owner) entity_start_action(owner, entity_action_from_name("unholster"), 1.0f, 0, true);
            break;
        default: break;
        }
    }
    // The left arm starts no holster or draw animation of its own: both arms are one model, and
    // the right arm's part above has started it.
    if ((arm == MECH_ARM_LEFT || arm == MECH_ARM_BOTH) && g->left_state != state) {
        const int32_t before = g->left_state;
        g->gun_fp_restart_animation(1);
        g->left_state = state;
        if (state == GUN_FIRING) timestamp_set(g->left_shot_timer, 0);
        if (state == GUN_PUT_AWAY) entity_exit_vehicle(owner);
        if (state == GUN_IDLE && with_sounds && before == GUN_FIRING) {
            stop_loop(&g->left_loop_instance);
            if (player_owner) foley_play_at(Sounds[SND_RELEASE], -0.5f);
        }
    }
    // The shared state follows the arms when they agree. While one fires and the other idles it
    // keeps its earlier value, so per-arm code must read the arm states.
    if (g->left_state == g->right_state) g->state = g->right_state;
}

// Tries one shot of an arm and gives true when it was fired. A false result tells arm_frame to
// show no flash and start no firing action.
bool mech_fire(mech_gun* g, int32_t arm, const vector3* muzzle_offset)
{
    entity* owner = owner_of(g);
    if (owner == nullptr) return false;
    const bool left = arm == MECH_ARM_LEFT;
    player* p = owner->owner;
    entity* launcher = cockpit_launcher(owner);
    // 1.
    vector3 muzzle;
    // This point is where a tracer starts. The bullet itself leaves from the eye, so it goes where
    // the owner looks whichever arm fires.
    if (g->shown() && p != nullptr) {
        vector_mul_matrix(muzzle_offset, &muzzle, &owner->eye_orientation);
        vector_add_in_place(&muzzle, &owner->eye_position);
    } else {
        find_tag(&launcher->head, &Muzzle_tags[left ? 1 : 0], "muzzle_%d", left ? 2 : 1);
        tag_world(&launcher->head, Muzzle_tags[left ? 1 : 0], &muzzle, nullptr);
    }
    // 2.
    if (p != nullptr && p->camera != nullptr) camera_shake(p->camera, 0.00005f, 0.01f);
    // 3. The barrels spin up before the first shot.
    timestamp& spinup = left ? g->left_spinup_timer : g->right_spinup_timer;
    // The call that finds the spin-up over still refuses and clears the timer, so the first shot
    // comes one cadence later.
    if (timestamp_valid(spinup)) {
        if (timestamp_elapsed(spinup)) timestamp_invalidate(spinup);
        return false;
    }
    // 4.
    int32_t& loop = left ? g->left_loop_instance : g->right_loop_instance;
    // A player hears one loop per arm, panned left or right. An AI mech starts a loop just when
    // the other arm has none, so two copies do not sound from one place.
    const int32_t other_loop = left ? g->right_loop_instance : g->left_loop_instance;
    if (!snd_is_playing(loop)) {
        if (p != nullptr) loop = foley_play_at(Sounds[SND_LOOP], left ? -0.5f : 0.5f);
        else if (!snd_is_playing(other_loop)) loop = foley_play_on_object(Sounds[SND_LOOP], &owner->head.position, true);
    }
    // 5.
    vector3 direction = owner->eye_orientation.forward;
    // A player's shots follow the eye exactly and rumble the controller; an AI shot is scattered
    // in Ai_cone unless its entity never misses.
    if (p != nullptr) ffb_play(p, 5);
    else if (!(owner->entity_flags & NEVER_MISSES))
        vector_random_in_cone(&direction, &owner->eye_orientation.forward, Ai_cone);
    matrix3 aim;
    matrix_from_forward(&aim, &direction);
    // 6. An AI mech hits with every third shot.
    bool bullet = true;
    if (p == nullptr) {
        // The count belongs to the gun, so both arms share it. It runs 1, 2, 0 and a bullet leaves
        // on 0; the other two shots still make sound and flash.
        g->family_words[1] = (g->family_words[1] + 1) % 3;
        bullet = g->family_words[1] == 0;
    }
    if (bullet) {
        // A local copy, because gun_fire_bullet moves the start as the bullet passes through
        // things.
        vector3 start = owner->eye_position;
        gun_fire_bullet(g, &start, &aim, owner, &Bullet, true);
    }
    // 7.
    if (g->shown()) {
        g->gun_fp_restart_animation(arm);
        return true;
    }
    Tracer_counters[left ? 1 : 0] = (Tracer_counters[left ? 1 : 0] + 1) % 5;
    // Every fifth shot of an arm shows a tracer. A full projectile pool just leaves it out.
    if (Tracer_counters[left ? 1 : 0] == 0)
        if (projectile* t = proj_create(PROJ_TRACER, launcher->head.room, owner->head.handle, &muzzle,
                                        &owner->eye_orientation))
            tracer_set_kind(t, 0);
    // 8.
    if (p == nullptr) {
        // The first rocket waits longer the farther the target is: 20 ms per unit plus 500, so 50
        // units give 1500 ms. Without a target the wait is random.
        if (!timestamp_valid(g->ai_rocket_timer)) {
            entity* target = entity_from_handle(owner->ai_target);
            if (target != nullptr)
                timestamp_set(g->ai_rocket_timer,
                              static_cast<int>(20.0f * vector_distance(&owner->head.position, &target->eye_position)) +
                                  500);
            else
                random_timer(g->ai_rocket_timer, 3000, 6000);
        }
        if (!timestamp_valid(g->ai_grenade_timer)) random_timer(g->ai_grenade_timer, 4000, 8000);
        // The result of the launch is ignored: a blocked or reloading pod also waits for the next
        // random delay before another try.
        if (timestamp_elapsed(g->ai_rocket_timer)) {
            g->gun_special_button(0, true);
            random_timer(g->ai_rocket_timer, 3000, 6000);
        }
        if (timestamp_elapsed(g->ai_grenade_timer)) {
            g->gun_special_button(1, true);
            random_timer(g->ai_grenade_timer, 4000, 8000);
        }
    }
    return true;
}

// Turns a parent link to the vehicle into a rider link at the same tag. The vehicle is looked up
// before the link is cleared, and without one nothing changes.
bool mech_seat_callback(player* p)
{
    entity* e = p != nullptr ? player_get_entity(p) : nullptr;
    entity* vehicle = e != nullptr ? entity_from_handle(e->head.parent) : nullptr;
    if (vehicle == nullptr) return false;
    e->head.parent = OBJ_HANDLE_NONE;
    return entity_attach_rider(vehicle, e, e->head.host_tag, true);
}

// Drops the result so that the function fits the callback of player_start_blackout.
void mech_seat_blackout_done(player* p) { mech_seat_callback(p); }

// The range test comes first, since shifting a 32-bit value by a negative count or by 32 and more
// is undefined.
bool mech_gun::gun_class_has_flag(int32_t bit) const { return bit >= 0 && bit < 32 && ((CLASS_MASK >> bit) & 1u); }

bool mech_gun::gun_get_muzzle_transform(vector3* position, matrix3* orientation)
{
    // A fixed transform that nothing ever sets.
    *position = {};
    *orientation = {};
    return true;
}
bool mech_gun::gun_get_grip_transform(vector3* position, matrix3* orientation)
{
    return gun_get_muzzle_transform(position, orientation);
}
int32_t mech_gun::gun_get_item_type() const { return item_type_for_weapon(WT_MECH); }

// Writes the states directly. No animation, sound or vehicle exit follows, unlike in
// mech_set_state.
void mech_gun::gun_set_state(int32_t new_state, int32_t hand)
{
    state = new_state;
    (hand != 0 ? left_state : right_state) = new_state;
}

void mech_gun::gun_stop_sounds()
{
    stop_loop(&right_loop_instance);
    stop_loop(&left_loop_instance);
    stop_loop(&spare_instances[0]);
    stop_loop(&spare_instances[1]);
}

// Starts an idle arm and refuses any other, so a held trigger cannot restart the spin-up. Nearby
// AI is alerted here, once per press and not per shot.
bool mech_gun::gun_fire_pressed(int32_t trigger)
{
    const bool left = trigger != 0;
    if ((left ? left_state : right_state) != GUN_IDLE) return false;
    entity* owner = owner_of(this);
    if (owner == nullptr) return false;
    (left ? left_burst_ms : right_burst_ms) = 0.0f;
    // A burst timer left over from an earlier press would end the new burst early.
    timestamp_invalidate(left ? left_burst_timer : right_burst_timer);
    timestamp_set(left ? left_spinup_timer : right_spinup_timer, spinup_ms());
    ai_alert_nearby(&owner->head, &owner->head.position, Game_table.alert_weapon_fire, 0);
    mech_set_state(this, left ? MECH_ARM_LEFT : MECH_ARM_RIGHT, GUN_FIRING, true);
    return true;
}

// Ends a burst, but not before it has lasted MECH_MIN_BURST_MS. True means the arm was firing,
// even if it goes on for a while.
bool mech_gun::gun_fire_released(int32_t trigger)
{
    const bool left = trigger != 0;
    if ((left ? left_state : right_state) != GUN_FIRING) return false;
    timestamp& burst = left ? left_burst_timer : right_burst_timer;
    // A release is already pending, so a repeated call must not move its end.
    if (timestamp_valid(burst)) return true;
    const float fired = left ? left_burst_ms : right_burst_ms;
    if (fired < MECH_MIN_BURST_MS) {
        // If 40 ms have been fired, the timer gets the minimum less 40. arm_frame calls this
        // function again when it runs out.
        timestamp_set(burst, static_cast<int>(MECH_MIN_BURST_MS - fired));
        return true;
    }
    mech_set_state(this, left ? MECH_ARM_LEFT : MECH_ARM_RIGHT, GUN_IDLE, true);
    if (Main_player != nullptr) ffb_stop_untimed_entity(Main_player);
    return true;
}

void mech_gun::gun_process()
{
    entity* owner = owner_of(this);
    if (owner == nullptr) return;
    if (fpgun_is_shown()) cockpit_effects_frame(&Cockpit_effects);
    // The flash flags are cleared before the arms are stepped, so a shot of this frame sets its
    // flag anew and the drawing still sees it.
    if (last_shot_frame != Render_frame_number) mech_flags &= ~MECH_RIGHT_FLASH;
    if (family_words[0] != Render_frame_number) mech_flags &= ~MECH_LEFT_FLASH;
    arm_frame(this, owner, MECH_ARM_RIGHT);
    arm_frame(this, owner, MECH_ARM_LEFT);
    if (right_state != GUN_FIRING && left_state != GUN_FIRING && shown() && timer_ran_out(rocket_timer) &&
        owner->owner != nullptr)
        ffb_stop_untimed_entity(owner->owner);
    if (shown() && right_state != GUN_PUT_AWAY && view_model != nullptr)
        character_instance_process_anims(view_model, Frametime);
    // The scan lines drift 21 pixels a second. Their spacing is also 6, so the wrap falls on the
    // next line and cannot be seen.
    if (!gameplay_is_paused()) scan_offset = std::fmod(scan_offset + 21.0f * Frametime, 6.0f);
}

void mech_gun::gun_render_muzzle_flash()
{
    entity* owner = owner_of(this);
    if (owner == nullptr) return;
    entity* launcher = cockpit_launcher(owner);
    for (int32_t arm = 0; arm < 2; ++arm) {
        if (!(mech_flags & (arm == 0 ? MECH_RIGHT_FLASH : MECH_LEFT_FLASH))) continue;
        find_tag(&launcher->head, &Muzzle_tags[arm], "muzzle_%d", arm + 1);
        vector3 at;
        matrix3 o;
        tag_world(&launcher->head, Muzzle_tags[arm], &at, &o);
        flash_spawn_glare(Glare, &at, &o, true);
    }
}

// Presses both triggers and ignores which were asked for. An arm that is not idle is unaffected,
// and the result is 0 either way.
int32_t mech_gun::gun_fire_once(int32_t, int32_t)
{
    gun_fire_pressed(1);
    gun_fire_pressed(0);
    return 0;
}

// Launches a rocket for button 0 and a grenade for any other. 0 means launched and -1 refused; a
// refusal leaves the reload and the pod order untouched.
int32_t mech_gun::gun_special_button(int32_t which, bool pressed)
{
    if (!pressed) return -1;
    entity* owner = owner_of(this);
    if (owner == nullptr) return -1;
    // 1.
    object_handle rider = OBJ_HANDLE_NONE;
    const bool players = obj_get_player_entity(&owner->head, &rider);
    if (players && Main_player != nullptr) {
        entity* main = player_get_entity(Main_player);
        // The state is read from the main player's own gun, so a rider cannot launch while its
        // cockpit fades in or out, even if this gun belongs to the vehicle.
        const int32_t s = main != nullptr && main->current_gun != nullptr ? main->current_gun->gun_get_state(0) : -1;
        if (s == GUN_HOLSTERING || s == GUN_DRAWING) return -1;
    }
    entity* launcher = cockpit_launcher(owner);
    player* launcher_player = player_of(&launcher->head);
    // 2.
    const bool rocket = which == 0;
    timestamp& reload = rocket ? rocket_timer : grenade_timer;
    // The timer must be running and elapsed. An invalid one refuses, although the cockpit drawing
    // shows that as ready.
    if (!timer_ran_out(reload)) return -1;
    int32_t& next = Next_pod[rocket ? 0 : 1];
    // Rockets use pods 0 and 1, grenades 2 and 3. The tags count from 1, so the second grenade pod
    // is "rocket_4".
    const int32_t pod = (rocket ? 0 : 2) + next;
    find_tag(&launcher->head, &Pod_tags[pod], "rocket_%d", pod + 1);
    vector3 from;
    tag_world(&launcher->head, Pod_tags[pod], &from, nullptr);
    // 3.
    matrix3 aim = launcher->eye_orientation;
    if (launcher_player != nullptr || players) {
        vector3 hit;
        // The pod sits away from the eye, so the shot is turned to meet the point the eye looks
        // at. Within 4 units that turn would be sharp, and the eye's direction is kept.
        if (cockpit_level_aim(&launcher->eye_position, &launcher->eye_orientation.forward, &hit) &&
            vector_distance(&hit, &launcher->eye_position) > 4.0f) {
            vector3 d;
            vector_sub(&d, &hit, &from);
            matrix_from_forward(&aim, &d);
        }
    } else {
        vector3 at;
        if (entity* target = entity_from_handle(launcher->ai_target)) {
            at = target->eye_position;
        } else {
            at = from;
            // With no target the AI aims 100 units ahead of the pod along its eye direction.
            const vector3& f = launcher->eye_orientation.forward;
            at.x += 100.0f * f.x;
            at.y += 100.0f * f.y;
            at.z += 100.0f * f.z;
        }
        // The AI holds back when the way from the pod to the aim point is blocked. The flag lifts
        // the test for rockets alone; grenades are still tested.
        if (!(rocket && (launcher->ai_flags & BLIND_ROCKETS))) {
            collide_hit hit{};
            hit.fraction = 1.0f;
            hit.object = OBJ_HANDLE_NONE;
            if (collide_line(&from, &at, 33, &hit)) return -1;
        }
        vector3 d;
        vector_sub(&d, &at, &from);
        matrix_from_forward(&aim, &d);
    }
    // The pods alternate between 0 and 1. The switch comes after the last refusal, so a blocked
    // pod is the one tried next.
    next ^= 1;
    if (launcher_player != nullptr && launcher_player->camera != nullptr)
        camera_kick(launcher_player->camera, 1.0f, 0.6f);
    // 4. A full pool still sounds the launch and reloads.
    if (projectile* p = proj_create(PROJ_WEAPON, launcher->head.room, launcher->head.handle, &from, &aim)) {
        wproj_set_kind(p, rocket ? WPROJ_MECH_ROCKET : WPROJ_INCENDIARY);
        // The forward axis has unit length, so scaling it sets the launch speed: 70 for a rocket,
        // 30 for a grenade.
        p->head.physics.velocity = aim.forward;
        vector_scale_in_place(&p->head.physics.velocity, rocket ? 70.0f : 30.0f);
        if (rocket) p->proj_play_sound(Sounds[SND_PROJECTILE_LOOP]);
        p->proj_start_effects();
    }
    // 5.
    foley_play(Sounds[rocket ? SND_ROCKET : SND_GRENADE]);
    const int32_t reload_ms = rocket ? MECH_ROCKET_RELOAD_MS : MECH_GRENADE_RELOAD_MS;
    timestamp_set(reload, reload_ms);
    if (players && Main_player != nullptr) {
        if (rocket) ffb_play(Main_player, 15);
        // The rider's own gun draws the pods, so it keeps the same reload.
        entity* main = player_get_entity(Main_player);
        // The weapon type is checked before the casts, because the rider's gun could be of another
        // family. This gun is left out, as its timer was set above.
        if (main != nullptr && main->current_gun != nullptr && main->current_gun != this &&
            gun_weapon_type(main->current_gun) == WT_MECH)
            timestamp_set(rocket ? static_cast<mech_gun*>(main->current_gun)->rocket_timer
                                 : static_cast<mech_gun*>(main->current_gun)->grenade_timer,
                          reload_ms);
    }
    return 0;
}

// Both arms must be idle, so a firing mech cannot be left. The holster fade takes 1000 ms, after
// which the drawing code starts the blackout.
int32_t mech_gun::gun_holster()
{
    if (left_state != GUN_IDLE || right_state != GUN_IDLE) return -1;
    timestamp_set(Holster_timer, 1000);
    timestamp_invalidate(Draw_timer);
    gun_fire_released(0);
    gun_fire_released(1);
    gun_stop_sounds();
    ffb_stop_untimed();
    mech_set_state(this, MECH_ARM_BOTH, GUN_HOLSTERING, false);
    return 0;
}

void mech_gun::gun_draw()
{
    // This path works from any state and touches neither the fade timers nor the blackout.
    if (Mech_skip_draw) {
        mech_set_state(this, MECH_ARM_BOTH, GUN_IDLE, false);
        return;
    }
    if (right_state != GUN_PUT_AWAY) return;
    if (Main_player != nullptr) {
        Main_player->blackout_seconds = 0.3f;
        Main_player->flags |= PF_PLAYER_BLACKOUT_REVERSE;
        // Boarding ends here, so the vehicle the player rides can be damaged from now on.
        if (entity* e = player_get_entity(Main_player))
            if (entity* host = entity_from_handle(e->head.host)) host->head.flags &= ~OF_INVULNERABLE;
    }
    // The scan lines stay off for these 1400 ms. The arms go idle when the draw animation ends,
    // which is tested apart from this timer.
    timestamp_set(Draw_timer, 1400);
    timestamp_invalidate(Holster_timer);
    mech_set_state(this, MECH_ARM_BOTH, GUN_DRAWING, false);
}

int32_t mech_gun::gun_get_reticle_bitmap() { return Reticle; }
int32_t mech_gun::gun_get_enemy_reticle_bitmap() { return Reticle_enemy; }

// The arm is ignored because both arms belong to one model. Without that model, or with the
// display bit off, there is nothing to restart.
void mech_gun::gun_fp_restart_animation(int32_t)
{
    if (view_model == nullptr || !(display_flags & 1u)) return;
    if (character_instance_has_anim(view_model, "idle")) character_instance_play(view_model, "idle", 1.0f, false, nullptr);
}

cockpit_family* mech_gun::family() const { return &Cockpit; }

void mech_gun::gun_fp_load_muzzle_flash(int32_t)
{
    // The bitmap loaded by mech_load is reused; if that failed, the load is tried again here.
    if (muzzle_flash_bitmap < 0) muzzle_flash_bitmap = Muzzle_bitmap >= 0 ? Muzzle_bitmap : bm_load("mechmuzzle01.tga");
    gun_fp_restart_animation(0);
}

void mech_gun::gun_fp_create_models_preloaded(mem_group* memory)
{
    fpgun_load_models_preloaded(this, memory, nullptr, "fp_mechckpt.zqc", "mech", nullptr, nullptr, Effect_names,
                                MECH_COCKPIT_EFFECTS);
    // The tags are looked up anew for each model and shared by the family. They must be ready
    // before the first draw, which places muzzles, barrels and read-outs by them.
    for (int32_t i = 0; i < TAG_COUNT; ++i)
        Tags[i] = view_model != nullptr ? character_instance_find_tag(view_model, Tag_names[i]) : -1;
    cockpit_effects_start(&Cockpit_effects, this, Effect_tags);
    gun_fp_load_muzzle_flash(0);
}

// Draws the cockpit from back to front, so the order of the steps matters. It also drives the
// holster blackout and the reload sound, which therefore depend on the cockpit being drawn.
void mech_gun::gun_render_first_person(const vector3* eye, const matrix3* view, float heading_offset,
                                       float pitch_offset)
{
    // 1.
    cockpit_pose pose;
    if (!cockpit_begin(left_state == GUN_PUT_AWAY || right_state == GUN_PUT_AWAY,
                       left_state == GUN_DRAWING || right_state == GUN_DRAWING, Tags[TAG_PIVOT], eye, view,
                       heading_offset, pitch_offset, 70.0f, &pose))
        return;
    entity* owner = pose.owner;
    const vector3& position = pose.position;
    const matrix3& orientation = pose.orientation;
    const bool paused = gameplay_is_paused();
    // 2. The right arm's flash replaces the live ones; the left arm's only when the right made none.
    bool right_flashed = false;
    for (int32_t arm = 0; arm < 2; ++arm) {
        const vector3 at = cockpit_model_tag(view_model, Tags[arm == 0 ? TAG_RIGHT_MUZZLE : TAG_LEFT_MUZZLE], &position,
                                     &orientation);
        object_handle& fx = arm == 0 ? mg_flash_effect : left_flash_effect;
        // A flash effect from an earlier shot is moved to the muzzle each frame, so it stays on
        // the gun while the view turns. A dead handle is skipped.
        if (game_object* obj = obj_from_handle(fx)) obj->position = at;
        // While paused the flags stay set, so without this test a new effect would be created
        // every frame.
        if (!(mech_flags & (arm == 0 ? MECH_RIGHT_FLASH : MECH_LEFT_FLASH)) || paused) continue;
        fx = effect_tbl_play(Fpgun_muzzle_effect, owner->head.room, &at, &orientation, false, OBJ_HANDLE_NONE, -1,
                             owner->head.handle);
        gr_set_bitmaps(muzzle_flash_bitmap, -1);
        gr_set_color(128, 128, 128, 128);
        flash_spawn_sprite(&at, 0.5f, 0x6008822u, true, arm == 0 || !right_flashed);
        if (arm == 0) right_flashed = true;
    }
    flash_render();
    // 3.
    if (!paused)
        for (int32_t arm = 0; arm < 2; ++arm) {
            const bool firing = (arm == 0 ? right_state : left_state) == GUN_FIRING;
            // Firing brings the barrels to full speed in a quarter of a second, and letting go
            // stops them in one. A frame of 0.05 s adds about 2.9 while firing.
            Spin_rate[arm] = std::clamp(Spin_rate[arm] + (firing ? 4.0f : -1.0f) * SPIN_MAX * Frametime, 0.0f, SPIN_MAX);
            Spin_angle[arm] = std::fmod(Spin_angle[arm] + Spin_rate[arm] * Frametime, 6.2831855f);
        }
    // 4.
    mesh_queue_begin();
    for (int32_t arm = 0; arm < 2; ++arm) {
        const int32_t tag = Tags[arm == 0 ? TAG_RIGHT_BARRELS : TAG_LEFT_BARRELS];
        vector3 at = position;
        matrix3 o = orientation;
        // Without the tag the gun is drawn at the cockpit's own position and orientation.
        if (tag >= 0) character_instance_get_tag_world(view_model, tag, &orientation, &position, &o, &at);
        draw_gatling(arm == 0 ? Gatling_body_right : Gatling_body_left, Spin_angle[arm], &at, &o, owner);
    }
    mesh_queue_draw();
    // 5. Scan lines, left out while the fades run; the holster fade's end starts the blackout.
    const bool drawing = right_state == GUN_DRAWING || left_state == GUN_DRAWING;
    const bool holstering = right_state == GUN_HOLSTERING || left_state == GUN_HOLSTERING;
    const bool holster_out = holstering && timer_ran_out(Holster_timer);
    if (!(drawing && !timer_ran_out(Draw_timer)) && !holster_out) {
        gr_set_color(125, 150, 78, 16);
        for (float y = scan_offset; y < static_cast<float>(gr_screen.height); y += 6.0f)
            gr_rect(0, static_cast<int32_t>(y), gr_screen.width, 3, GR_MODE_2D_FLAT, false);
    }
    if (holster_out && Main_player != nullptr && player_get_entity(Main_player) != nullptr) {
        // The timer is cleared first so that the blackout starts once. Its callback then attaches
        // the player to the vehicle as a rider, out of the cockpit's sight.
        timestamp_invalidate(Holster_timer);
        Main_player->flags |= PF_PLAYER_BLACKOUT_HOLD;
        player_start_blackout(Main_player, 0.3f, mech_seat_blackout_done);
    }
    // 6.
    cockpit_draw_model(&pose);
    // 7.
    if (!drawing && !holstering) {
        // The first seven effects are the holograms; the bank effects follow in the loop below,
        // one per pod.
        for (int32_t i = 0; i < 7; ++i) cockpit_effect_render(&Cockpit_effects, i, view_model, &position, &orientation);
        struct pod {
            timestamp* reload;
            int32_t ready, loading;
        } pods[2] = {{&grenade_timer, FX_GRENADE_READY, FX_GRENADE_LOADING},
                     {&rocket_timer, FX_ROCKET_READY, FX_ROCKET_LOADING}};
        for (pod& p : pods) {
            // Clearing the elapsed timer makes the reload sound play once. From then on the
            // invalid timer selects the ready effect, and a running one the loading effect.
            if (timer_ran_out(*p.reload)) {
                timestamp_invalidate(*p.reload);
                foley_play(Sounds[SND_RELOAD]);
            }
            cockpit_effect_render(&Cockpit_effects, timestamp_valid(*p.reload) ? p.loading : p.ready, view_model,
                                  &position, &orientation);
        }
    }
    // 8-9. The read-outs draw in their own colours.
    sprbatch_coloured_sprites = true;
    if (!paused) draw_health(this, owner, &position, &orientation);
    // draw_health leaves its green colour set, which would tint the two bitmaps below.
    gr_set_color(255, 255, 255, 255);
    const vector3 range_at = cockpit_model_tag(view_model, Tags[TAG_RANGE], &position, &orientation);
    cockpit_draw_bitmap(Range_kbm, &range_at, 0.015f);
    const vector3 text_at = cockpit_model_tag(view_model, Tags[TAG_TEXT], &position, &orientation);
    cockpit_draw_bitmap(Text_kbm, &text_at, 0.042f);
    // Queued sprites are drawn while the coloured mode is still on; clearing the flag first would
    // change how they draw.
    sprbatch_flush();
    sprbatch_coloured_sprites = false;
    // The cockpit uses its own field of view, so the default one is put back for whatever draws
    // next.
    gr_setup_3d(view, eye, pose.default_fov, false, 0, false, false);
}
