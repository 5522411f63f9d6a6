// The submarine weapon: its pool, the tubes and their reload, the underwater view and the
// cockpit drawing.
#include "player_weapons/sub_weapon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "player_weapons/player_rumble.h"
#include "core/random.h"
#include "effects/screen_waves.h"
#include "graphics/sprite_batch.h"
#include "entities/entity.h"
#include "entities/motion.h"
#include "entities/perception.h"
#include "entities/skill.h"
#include "gameplay/foley.h"
#include "gameplay/game_table.h"
#include "gameplay/gameplay.h"
#include "gameplay/level.h"
#include "graphics/bitmap.h"
#include "graphics/gr_3d.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "models/character.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "objects/item.h"
#include "player_weapons/cockpit.h"
#include "player_weapons/player.h"
#include "player_weapons/projectile.h"
#include "player_weapons/weapon_core.h"

namespace {

// Serves torpedo launchers from a fixed pool and, for a gun whose cockpit is shown, draws that
// cockpit with its hull read-out and reload lamps. Trigger calls record flags and move the state;
// gun_process does the launching, so a press takes effect at the next update. refire_timer links
// the two halves: submarine_weapon_fire starts it, the trigger and update code wait on it, and the
// drawing code retires it once it has run out. Tags, bitmaps, cockpit effects and the wave slot
// are shared by the whole pool.
constexpr float DEGREE = 0.017453292f;
constexpr uint32_t CLASS_MASK = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 7) | (1u << 13) | (1u << 18);
constexpr int32_t WPROJ_TORPEDO = 9;
constexpr float TORPEDO_SPEED_FACTOR = 3.75f;

submarine_gun Pool[SUB_POOL_SIZE];
effect_object Cockpit_objects[SUB_COCKPIT_EFFECTS];
cockpit_effect_set Cockpit_effects{Cockpit_objects, SUB_COCKPIT_EFFECTS, {}};
cockpit_family Cockpit{{0.003f, -0.102f, 1.0877f}, {0.316f, 0.013f, 0.0f}, &Cockpit_effects};
float Player_cone = 1.0f, Ai_cone = 1.0f;
// Slot of the one timed wave, with -1 meaning that the view has no waves yet. Level start, model
// creation and gun_fp_load_muzzle_flash put it back to -1, so the next change to idle of a
// player's gun starts them again.
int32_t Wave_slot = -1;
bool Reticles_loaded = false;

int32_t Torpedo_loop = -1, Launch_sound = -1, Reload_sound = -1;
int32_t Reticle = -1, Reticle_enemy = -1, Dot_kbm = -1, Health_icon = -1, Segment_bitmap = -1;
int32_t Digits[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

const char* const Effect_names[SUB_COCKPIT_EFFECTS] = {
    "SUBholo03.zqe", "SUBholo04.zqe",    "SUBring01.zqe", "SUBholo23.zqe", "SUBholo20.zqe",
    "SUBindioff01.zqe", "SUBindion01.zqe", "SUBindioff.zqe", "SUBindion.zqe",
};
// Runs parallel to Effect_names, so both must change together. Entries 5 and 6 share one tag and 7
// and 8 another, because an off lamp and its on version take the same place and just one of the
// two is drawn.
const char* const Effect_tags[SUB_COCKPIT_EFFECTS] = {
    "effect_3", "effect_4", "effect_5", "effect_24", "effect_21", "effect_6", "effect_6", "effect_8", "effect_8",
};
// Indices into the two tables above. Each on lamp must directly follow its off lamp, since the
// drawing code gets from one to the other by adding 1.
enum { FX_LEFT_OFF = 5, FX_LEFT_ON = 6, FX_RIGHT_OFF = 7, FX_RIGHT_ON = 8 };

enum { TAG_MUZZLE, TAG_SHELL, TAG_PIVOT, TAG_LIFE_GRAPHIC, TAG_DOT, TAG_SEGMENT_0, TAG_DIGIT_0 = TAG_SEGMENT_0 + 10,
       TAG_COUNT = TAG_DIGIT_0 + 3 };
int32_t Tags[TAG_COUNT];

entity* owner_of(const submarine_gun* g) { return entity_from_handle(g->owner); }
// An invalid timer counts as no reload, so the drawing code may invalidate it after the ready
// sound without blocking the next shot.
bool reload_running(const submarine_gun* g) { return timestamp_valid(g->refire_timer) && !timestamp_elapsed(g->refire_timer); }

}  // namespace

// Turns the life share into a whole percentage and hands it out ten points a segment: full
// segments get 255, the one holding the remainder a value in between, the rest 64. At a share of
// 0.75, n starts at 75, segments 0 to 6 are full, segment 7 sees n at 5 and gets 5 * 19.1 + 64 =
// 159 after truncation, and segments 8 and 9 get 64.
void sub_hull_display(float life, float max_life, sub_hull_readout* out)
{
    float f;
    if (!cockpit_health_fraction(life, max_life, &f)) f = 0.01f;
    int32_t n = static_cast<int32_t>(100.0f * f);
    for (int32_t i = 0; i < 10; ++i) {
        if (n >= 10) out->segment_alpha[i] = 255;
        else if (n >= 1) out->segment_alpha[i] = static_cast<int32_t>(static_cast<float>(n) * 19.1f + 64.0f);
        else out->segment_alpha[i] = 64;
        if (n >= 1) n -= 10;
    }
    cockpit_health_digits(f, out->digits);
}

void submarine_weapon_load()
{
    for (submarine_gun& g : Pool) g.torpedo_flags = 0;
    Torpedo_loop = foley_find("Torpedo Loop");
    Launch_sound = foley_find("Sub Launch");
    Reload_sound = foley_find("mech reload");
    Dot_kbm = bm_load("SUBdotKBM.kbm");
    Health_icon = bm_load("m_health_icon.tga");
    Segment_bitmap = bm_load("SUBholo01.tga");
    Reticles_loaded = false;
}

void submarine_weapon_level_start()
{
    Wave_slot = -1;
    const int32_t d = gameplay_get_difficulty();
    Player_cone = 1.0f;
    // The cone is kept as the cosine of its angle: a scale of 1 gives cos(2.5 degrees), about
    // 0.999. A difficulty outside 0 to 2 uses the first scale.
    Ai_cone = std::cos(Ai_spread_scale[d >= 0 && d < 3 ? d : 0] * 2.5f * DEGREE);
}

// Hands out the first free slot, or null when all sixteen are taken. The gun starts put away, so
// it has to be drawn before a trigger can fire it.
gun* submarine_weapon_alloc(bool)
{
    for (submarine_gun& g : Pool) {
        if (g.torpedo_flags & SUB_IN_USE) continue;
        gun_reset_record(&g);
        gun_construct(&g);
        g.torpedo_flags = SUB_IN_USE;
        g.display_flags = 0;
        if (!Reticles_loaded) {
            Reticle = bm_load("reticle_sub.tga");
            Reticle_enemy = bm_load("reticle_sub_e.tga");
            Reticles_loaded = true;
        }
        g.muzzle_flash_bitmap = -1;
        g.instance_flags = 0x1 | 0x4 | 0x8;
        g.state = GUN_PUT_AWAY;
        g.tube_side = SUB_TUBE_RIGHT;
        timestamp_set(g.refire_timer, 0);
        return &g;
    }
    return nullptr;
}

void submarine_weapon_free(gun* base)
{
    for (submarine_gun& g : Pool)
        if (&g == base && (g.torpedo_flags & SUB_IN_USE)) {
            g.torpedo_flags = 0;
            g.cockpit_release();
        }
}

bool submarine_weapon_list_fp_files(fp_file_list* list)
{
    fp_file_list_add(list, "fp_subcockpit.zqc", FP_FILE_CHARACTER);
    fp_file_list_add(list, nullptr, FP_FILE_CHARACTER);
    fp_file_list_add(list, "fp_subcockpit_kcm.peg", FP_FILE_PEG);
    for (const char* name : Effect_names) fp_file_list_add(list, name, FP_FILE_EFFECT);
    return true;
}

// The launcher, not the owner, supplies position, room and aim. A failed proj_create still starts
// the reload and returns true, so false means just a missing owner.
bool submarine_weapon_fire(submarine_gun* g)
{
    entity* owner = owner_of(g);
    if (owner == nullptr) return false;
    // 1.
    entity* launcher = cockpit_launcher(owner);
    // Marks the shot for the current frame; gun_process drops the flag at the first update with a
    // different frame number.
    g->torpedo_flags |= SUB_FIRED;
    g->last_shot_frame = Render_frame_number;
    if (obj_is_player(&launcher->head) && launcher->owner != nullptr) ffb_play(launcher->owner, 14);
    ai_alert_nearby(&launcher->head, &launcher->head.position, Game_table.alert_weapon_fire, 0);
    vector3 point = launcher->eye_position;
    matrix3 aim = launcher->eye_orientation;
    if (g->shown()) {
        // 2. Both triggers alternate the tubes.
        const bool primary = (g->torpedo_flags & SUB_PRIMARY_HELD) != 0;
        const bool secondary = (g->torpedo_flags & SUB_SECONDARY_HELD) != 0;
        // With both triggers held the side flips between 1 (right) and 0 (left). A new gun starts
        // on the right, so its first such torpedo leaves on the left and the next on the right.
        if (primary && secondary) g->tube_side ^= 1;
        else if (primary) g->tube_side = SUB_TUBE_RIGHT;
        else if (secondary) g->tube_side = SUB_TUBE_LEFT;
        const float side = g->tube_side == SUB_TUBE_RIGHT ? 0.5f : -0.5f;
        const vector3& right = launcher->head.orientation.right;
        point = {point.x + side * right.x, point.y + side * right.y, point.z + side * right.z};
        vector3 hit;
        // The tube sits half a unit beside the eye, so a torpedo sent parallel to the view would
        // pass beside the aimed point. Aiming from the tube at the point found corrects this;
        // without one the eye orientation is kept.
        if (cockpit_level_aim(&launcher->eye_position, &launcher->eye_orientation.forward, &hit)) {
            vector3 d;
            vector_sub(&d, &hit, &point);
            matrix_from_forward(&aim, &d);
        }
        foley_play(Launch_sound);
    } else {
        // 3.
        vector3 direction = launcher->head.orientation.forward;
        vector_random_in_cone(&direction, &launcher->head.orientation.forward, Ai_cone);
        matrix_from_forward(&aim, &direction);
        foley_play_on_object(Launch_sound, &launcher->eye_position, true);
        entity_play_fire_action(launcher, 0);
    }
    // 4.
    if (projectile* p = proj_create(PROJ_WEAPON, launcher->head.room, launcher->head.handle, &point, &aim)) {
        wproj_set_kind(p, WPROJ_TORPEDO);
        p->proj_play_sound(Torpedo_loop);
        p->proj_start_effects();
        p->head.physics.flags &= ~PF_GRAVITY;
        vector_scale_in_place(&p->head.physics.velocity, TORPEDO_SPEED_FACTOR);
    }
    // 5.
    object_handle rider = OBJ_HANDLE_NONE;
    // A player at the controls reloads in 875 ms, half the 1750 ms of the others. rider is filled
    // by the call and not read afterwards.
    timestamp_set(g->refire_timer,
                  obj_get_player_entity(&launcher->head, &rider) ? SUB_PLAYER_RELOAD_MS : SUB_OTHER_RELOAD_MS);
    return true;
}

void submarine_weapon_start_waves()
{
    screenwave_stop_all();
    Wave_slot = screenwave_start(0, 0, 256, 224, 1.0f, 10.0f, true);
    const int32_t lefts[] = {0, 85, 170, 256}, tops[] = {0, 75, 149, 224};
    // Sixteen more than the slots left: the last finds none and is not started.
    for (int32_t left : lefts)
        for (int32_t top : tops) screenwave_start(left, top, 256, 224, 1.0f, 10.0f, false);
}

// A repeated state or a missing owner changes nothing, so a caller that needs to know reads state
// afterwards, as gun_fire_pressed does. The idle clip is stopped before the new state's own
// animation starts.
void submarine_weapon_set_state(submarine_gun* g, int32_t state)
{
    entity* owner = owner_of(g);
    if (owner == nullptr || g->state == state) return;
    g->gun_fp_restart_animation(2);
    g->state = state;
    switch (state) {
    case GUN_IDLE:
        g->torpedo_flags &= ~(SUB_TRIGGER_HELD | SUB_RELEASE_PENDING);
        // The waves are the view of the player at the tubes, not of every submarine.
        if (Wave_slot == -1 && owner->owner != nullptr) submarine_weapon_start_waves();
        break;
    case GUN_HOLSTERING:
        if (g->shown()) cockpit_play_anim(g, "holster", 0.0f);
        break;
    case GUN_DRAWING:
        if (owner->owner == nullptr) entity_start_action(owner, entity_action_from_name("unholster"), 1.0f, 0, true);
        if (g->shown()) cockpit_play_anim(g, "draw", 0.034f);
        break;
    default: break;
    }
}

bool submarine_gun::gun_class_has_flag(int32_t bit) const { return bit >= 0 && bit < 32 && ((CLASS_MASK >> bit) & 1u); }
int32_t submarine_gun::gun_get_item_type() const { return item_type_for_weapon(WT_SUB); }

bool submarine_gun::gun_fire_pressed(int32_t trigger)
{
    // Recorded even when the press is then refused: pressing the second trigger while firing
    // returns false but still makes submarine_weapon_fire alternate the tubes.
    torpedo_flags |= trigger != 0 ? SUB_SECONDARY_HELD : SUB_PRIMARY_HELD;
    if (state != GUN_IDLE || reload_running(this)) return false;
    torpedo_flags |= SUB_TRIGGER_HELD;
    submarine_weapon_set_state(this, GUN_FIRING);
    return state == GUN_FIRING;
}

// While the other trigger is held, the release just drops its own flag and firing goes on. When
// the last one goes during a reload, the release is left pending for gun_process; with no reload
// running a firing gun returns to idle at once, so a press and release between two updates launch
// nothing.
bool submarine_gun::gun_fire_released(int32_t trigger)
{
    torpedo_flags &= ~(trigger != 0 ? SUB_SECONDARY_HELD : SUB_PRIMARY_HELD);
    const uint32_t other = trigger != 0 ? SUB_PRIMARY_HELD : SUB_SECONDARY_HELD;
    if ((torpedo_flags & other) || (torpedo_flags & SUB_RELEASE_PENDING)) return true;
    if (!(torpedo_flags & SUB_TRIGGER_HELD)) return false;
    if (!reload_running(this)) {
        if (state != GUN_FIRING) return false;
        submarine_weapon_set_state(this, GUN_IDLE);
        return true;
    }
    torpedo_flags |= SUB_RELEASE_PENDING;
    return true;
}

bool submarine_gun::gun_begin_offhand_throw()
{
    if (state != GUN_IDLE) return false;
    state = GUN_OFFHAND_WAIT;
    return true;
}

void submarine_gun::gun_process()
{
    entity* owner = owner_of(this);
    if (owner == nullptr) return;
    // 1.
    cockpit_effects_frame(&Cockpit_effects);
    if (last_shot_frame != Render_frame_number) torpedo_flags &= ~SUB_FIRED;
    switch (state) {
    case GUN_IDLE:
        // 2.
        if (shown() && (display_flags & 2u) && view_model != nullptr && timestamp_valid(idle_timer) &&
            timestamp_elapsed(idle_timer)) {
            static const char* const idles[] = {"idle_1", "idle_2", "idle_3"};
            // The clip is chosen before the restart call, so that call stops an earlier run of the
            // same clip and sets the next wait, 15 to 30 seconds.
            current_animation = idles[zq2::rand() % 3];
            gun_fp_restart_animation(2);
            if (character_instance_has_anim(view_model, current_animation))
                character_instance_play(view_model, current_animation, 1.0f, false, nullptr);
        }
        break;
    case GUN_FIRING:
        // 3.
        if (torpedo_flags & SUB_SINGLE_SHOT) {
            if (!reload_running(this)) {
                submarine_weapon_fire(this);
                // A single shot has no button to let go, so it releases itself. The reload just
                // started makes that a pending release, and the gun goes idle when the reload is
                // over.
                gun_fire_released(0);
                torpedo_flags &= ~SUB_SINGLE_SHOT;
            }
        } else if (!reload_running(this)) {
            // Tested before the held flag, which a pending release leaves set; the other order
            // would launch one more torpedo.
            if (torpedo_flags & SUB_RELEASE_PENDING) submarine_weapon_set_state(this, GUN_IDLE);
            else if (torpedo_flags & SUB_TRIGGER_HELD) {
                if (!submarine_weapon_fire(this)) submarine_weapon_set_state(this, GUN_IDLE);
            } else {
                submarine_weapon_set_state(this, GUN_IDLE);
            }
        }
        break;
    case GUN_HOLSTERING:
        // 4.
        if (shown() && cockpit_anim_ended(this, "holster")) submarine_weapon_set_state(this, GUN_PUT_AWAY);
        break;
    case GUN_DRAWING:
        if (owner->owner == nullptr) {
            if (!entity_action_playing(owner, entity_action_from_name("unholster")))
                submarine_weapon_set_state(this, GUN_IDLE);
        } else if (!shown() || cockpit_anim_ended(this, "draw")) {
            // A player's gun drawn without its cockpit (split screen) is ready at once.
            submarine_weapon_set_state(this, GUN_IDLE);
        }
        break;
    default: break;
    }
    // 5.
    if (shown() && view_model != nullptr) character_instance_process_anims(view_model, Frametime);
}

int32_t submarine_gun::gun_fire_once(int32_t mode, int32_t)
{
    if (mode == 1) return -1;
    if (gun_fire_pressed(0)) torpedo_flags |= SUB_SINGLE_SHOT;
    return 0;
}

int32_t submarine_gun::gun_holster()
{
    if (state != GUN_IDLE) return -1;
    submarine_weapon_set_state(this, GUN_HOLSTERING);
    return 0;
}

void submarine_gun::gun_draw()
{
    if (state == GUN_PUT_AWAY) submarine_weapon_set_state(this, GUN_DRAWING);
}

int32_t submarine_gun::gun_get_reticle_bitmap() { return Reticle; }
int32_t submarine_gun::gun_get_enemy_reticle_bitmap() { return Reticle_enemy; }

void submarine_gun::gun_fp_restart_animation(int32_t)
{
    if (shown() && view_model != nullptr && current_animation != nullptr)
        character_instance_stop(view_model, current_animation, nullptr);
    if (display_flags & 2u) timestamp_set_random(idle_timer, 15000, 30000);
}

cockpit_family* submarine_gun::family() const { return &Cockpit; }

void submarine_gun::gun_fp_load_muzzle_flash(int32_t)
{
    Wave_slot = -1;
    gun_fp_restart_animation(2);
}

void submarine_gun::gun_fp_create_models_preloaded(mem_group* memory)
{
    fpgun_load_models_preloaded(this, memory, nullptr, "fp_subcockpit.zqc", "sub", nullptr, nullptr, Effect_names,
                                SUB_COCKPIT_EFFECTS);
    auto find = [this](const char* name) { return view_model != nullptr ? character_instance_find_tag(view_model, name) : -1; };
    Tags[TAG_MUZZLE] = find("muzzle_1");
    Tags[TAG_SHELL] = find("shell_eject_1");
    Tags[TAG_PIVOT] = find("pivot_1");
    Tags[TAG_LIFE_GRAPHIC] = find("lifeGraphic");
    Tags[TAG_DOT] = find("effect_25");
    char name[32];
    for (int32_t i = 0; i < 10; ++i) {
        std::snprintf(name, sizeof name, "effect_1%d", i);
        Tags[TAG_SEGMENT_0 + i] = find(name);
    }
    for (int32_t i = 0; i < 3; ++i) {
        std::snprintf(name, sizeof name, "life_0%d", i + 1);
        Tags[TAG_DIGIT_0 + i] = find(name);
    }
    for (int32_t i = 0; i < 10; ++i) {
        std::snprintf(name, sizeof name, "mech_font_%d.tga", i);
        Digits[i] = bm_load(name);
    }
    cockpit_effects_start(&Cockpit_effects, this, Effect_tags);
    Wave_slot = -1;
    gun_fp_restart_animation(2);
}

void submarine_gun::gun_render_first_person(const vector3* eye, const matrix3* view, float heading_offset,
                                            float pitch_offset)
{
    // 1.
    cockpit_pose pose;
    if (!cockpit_begin(state == GUN_PUT_AWAY, state == GUN_DRAWING, Tags[TAG_PIVOT], eye, view, heading_offset,
                       pitch_offset, 50.0f, &pose))
        return;
    entity* owner = pose.owner;
    const vector3& position = pose.position;
    const matrix3& orientation = pose.orientation;
    // 2.
    gr_set_color(0, 0, 0, 255);
    // Placed on a 640 by 480 grid and scaled to the screen: at 1280 by 960 the black backing
    // starts at 400, 750 and measures 480 by 200. It is drawn before the model so that the cockpit
    // goes over it.
    gr_rect(200 * gr_screen.width / 640, 375 * gr_screen.height / 480, 240 * gr_screen.width / 640,
            100 * gr_screen.height / 480, 0x6000000u, false);
    // 3.
    cockpit_draw_model(&pose);
    for (int32_t i = 0; i < 5; ++i) cockpit_effect_render(&Cockpit_effects, i, view_model, &position, &orientation);
    // 4. The host's hull.
    sprbatch_coloured_sprites = true;
    entity* host = cockpit_launcher(owner);
    sub_hull_readout hull;
    sub_hull_display(host->head.life, entity_max_life(host), &hull);
    for (int32_t i = 0; i < 10; ++i) {
        gr_set_color(255, 255, 255, hull.segment_alpha[i]);
        const vector3 at = cockpit_model_tag(view_model, Tags[TAG_SEGMENT_0 + i], &position, &orientation);
        cockpit_draw_bitmap(Segment_bitmap, &at, 0.013f);
    }
    gr_set_color(106, 171, 212, 255);
    const vector3 icon_at = cockpit_model_tag(view_model, Tags[TAG_LIFE_GRAPHIC], &position, &orientation);
    float sx, sy;
    if (gr_project_point(&icon_at, &sx, &sy))
        gr_bitmap(Health_icon, static_cast<int32_t>(sx), static_cast<int32_t>(sy), 0x6018c42u, false);
    for (int32_t i = 0; i < 3; ++i) {
        const vector3 at = cockpit_model_tag(view_model, Tags[TAG_DIGIT_0 + i], &position, &orientation);
        cockpit_draw_bitmap(Digits[hull.digits[i]], &at, 0.02f);
    }
    // 5.
    gr_set_color(255, 255, 255, 255);
    // Invalidating the timer makes the ready sound play once per reload, and the lamp below goes
    // out by the same step.
    if (timestamp_valid(refire_timer) && timestamp_elapsed(refire_timer)) {
        timestamp_invalidate(refire_timer);
        foley_play(Reload_sound);
    }
    int32_t left_fx = FX_LEFT_OFF, right_fx = FX_RIGHT_OFF;
    // A timer still valid here means the reload is running, and tube_side names the tube of the
    // last shot, so that side's lamp goes from 5 to 6 or from 7 to 8.
    if (timestamp_valid(refire_timer)) (tube_side == SUB_TUBE_LEFT ? left_fx : right_fx) += 1;
    cockpit_effect_render(&Cockpit_effects, left_fx, view_model, &position, &orientation);
    cockpit_effect_render(&Cockpit_effects, right_fx, view_model, &position, &orientation);
    // 6.
    const vector3 dot_at = cockpit_model_tag(view_model, Tags[TAG_DOT], &position, &orientation);
    cockpit_draw_bitmap(Dot_kbm, &dot_at, 0.02f);
    sprbatch_flush();
    sprbatch_coloured_sprites = false;
    gr_setup_3d(view, eye, pose.default_fov, false, 0, false, false);
}
