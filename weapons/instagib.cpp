// The instagib rail: the rail of the one-shot match. Held, seen and heard like the railgun, it
// never runs dry, has no clip, reload or scope, and its plain trace passes glass and live glass
// movers and stops at the first character or solid, which takes 1000 damage.
#include <cmath>

#include "effects/effect.h"
#include "effects/line_effects.h"
#include "entities/ai.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/motion.h"
#include "entities/perception.h"
#include "gameplay/foley.h"
#include "gameplay/game_table.h"
#include "gameplay/ingame_frame.h"
#include "objects/dest_brush.h"
#include "objects/mover_brush.h"
#include "player_weapons/camera.h"
#include "player_weapons/player.h"
#include "player_weapons/statistics.h"
#include "player_weapons/weapon_core.h"
#include "weapons/hand_held.h"
#include "weapons/railgun.h"
#include "world/face.h"
#include "world/room.h"

namespace {

// Runs a rail gun that needs no ammunition: a press moves it from idle to firing, and gun_process
// then shoots whenever refire_timer has elapsed, so the trigger itself launches nothing. fire
// works out the aim, hands it to instagib_trace for the damage and draws the beam to the point
// that trace returns. A release ends the firing state only once the timer has run out, which keeps
// the wait between rounds from being cut short. The guns come from a fixed pool and share one
// family record, which instagib_load and instagib_level_start complete before play.
constexpr float DEG = 3.14159265f / 180.0f;
constexpr int32_t REFIRE_MS = 2000, REFIRE_SLOW_MS = 909;

rail_family Instagib{
    .name = "instagib",
    .weapon_type = WT_INSTAGIB,
    .class_mask = 49638,
    .preferred_range = 10.0f,
    .min_range = 0.0f,
    .max_range = 100.0f,
    .offhand_delay_ms = 100,
    .bitmap_names = {"reticle_rail.tga", "reticle_rail_e.tga", nullptr, nullptr},
};

const float Damage = 1000.0f;
const int32_t Ammo_type = AT_SLUGS;
// Holds the addresses of Damage and Ammo_type, so both must outlive it; that is why they are named
// constants and not literals.
const shot_info Shot{&Damage, &Ammo_type, -1};

vector3 along(const vector3& p, const vector3& d, float t) { return {p.x + d.x * t, p.y + d.y * t, p.z + d.z * t}; }

struct instagib_gun : rail_gun {
    void family_init() {}

    int32_t gun_get_ammo_type() const override { return 0; }
    int32_t gun_get_max_reserve() const override { return 0; }
    // These answers are constants and do not add up: the total is 100 although clip and reserve
    // are 0. A caller that tests the total for ammunition therefore finds some, and no shot lowers
    // it.
    int32_t gun_get_total_ammo() const override { return 100; }
    int32_t gun_get_clip() const override { return 0; }
    int32_t gun_get_reserve() const override { return 0; }
    // Fixed at 1.0; dividing the clip by the clip size would give 0 / 1 = 0, an empty gun.
    float gun_get_clip_fraction() const override { return 1.0f; }
    int32_t gun_get_clip_size() const override { return 1; }
    void gun_add_rounds(int32_t) override {}
    void gun_add_reserve(int32_t) override {}
    // True from the press until the return to idle, so also during the wait between two rounds.
    bool gun_is_firing(int32_t mode) const override { return mode == 0 && state == GUN_FIRING; }
    // Returns true whenever the gun was firing, even if it has to stay in that state. With 500 ms
    // left on the timer nothing changes; once it has elapsed the gun goes idle and the timer is
    // cleared.
    bool gun_fire_released(int32_t) override
    {
        if (state != GUN_FIRING) return false;
        if (timestamp_valid(refire_timer) && timestamp_elapsed(refire_timer)) {
            set_state(GUN_IDLE);
            timestamp_invalidate(refire_timer);
        }
        return true;
    }
    bool gun_fire_pressed(int32_t trigger) override
    {
        if (trigger != 0 || state != GUN_IDLE) return false;
        set_state(GUN_FIRING);
        return true;
    }
    bool gun_reload(int32_t) override { return false; }
    int32_t gun_fire_once(int32_t mode, int32_t) override
    {
        if (state != GUN_IDLE || mode != 0) return -1;
        if (gun_fire_pressed(0)) gun_flags |= GF_AUTO_RELEASE;
        return 0;
    }
    // Refused with -1 outside idle, so the gun cannot be put away while it waits out its refire
    // time.
    int32_t gun_holster() override
    {
        if (state != GUN_IDLE) return -1;
        set_state(GUN_HOLSTERING);
        return 0;
    }
    void gun_draw() override
    {
        if (state == GUN_PUT_AWAY) set_state(GUN_DRAWING);
    }
    void gun_render_ammo_hud() override {}
    void gun_process() override;
    void set_state(int32_t next) override
    {
        // A refusal by begin_state leaves the state as it was. The new state is stored last, so
        // state_animations still finds the old one in the field.
        if (!begin_state(next)) return;
        if (next == GUN_FIRING) {
            // Zero makes the round due in the next gun_process. A timer still running is kept, so
            // entering the firing state again cannot shorten the wait.
            if (!timestamp_valid(refire_timer) || timestamp_elapsed(refire_timer)) timestamp_set(refire_timer, 0);
        } else {
            state_animations(next);
        }
        state = next;
    }
    bool fire();
};

family_pool<instagib_gun, 12> Pool;

// Returns false, with nothing traced or played, when there is no owner or no starting point for
// the shot. Damage is traced from trace_start while the visible beam leaves from beam_start; both
// use the same direction matrix.
bool instagib_gun::fire()
{
    entity* e = owner_entity();
    if (e == nullptr) return false;
    vector3 trace_start, beam_start;
    matrix3 aim;
    if (!shot_start(e, &trace_start, &beam_start, &aim)) return false;
    if (e->owner != nullptr && e->owner->camera != nullptr) camera_kick(e->owner->camera, 1.0f, 0.6f);
    gun_flags |= GF_MUZZLE_FLASH;
    last_shot_frame = Render_frame_number;
    vector3 dir;
    shot_direction(e, &aim, &dir);
    matrix3 shot;
    matrix_from_forward(&shot, &dir);
    // The trace comes before the beam because its result is the beam's far end.
    const vector3 end = instagib_trace(this, &trace_start, &shot, e, &Shot);
    linefx_spawn(e->head.handle, &beam_start, &shot, 100.0f, &end);
    ai_alert_nearby(&e->head, &trace_start, Game_table.alert_weapon_fire, 1);
    if (shown()) {
        gun_fp_restart_animation(0);
        fpgun_play_anim(this, "fire", nullptr);
        foley_play(fam->fire_row);
    } else {
        foley_play_on_object(fam->fire_row, &trace_start, true);
    }
    if (e->head.character != nullptr) entity_play_fire_action(e, 0);
    return true;
}

void instagib_gun::gun_process()
{
    if (!process_head()) return;
    entity* e = owner_entity();
    if (state == GUN_FIRING) {
        if (timestamp_valid(refire_timer) && timestamp_elapsed(refire_timer)) {
            if (fire()) {
                // In multiplayer an active powerup 3 shortens the wait from 2000 to 909 ms, about
                // 2.2 times the rate of fire.
                const bool slow = family_multiplayer() && entity_powerup_active(e, 3);
                timestamp_set(refire_timer, slow ? REFIRE_SLOW_MS : REFIRE_MS);
            } else {
                // After a failed shot the timer is still elapsed, so this release takes the gun
                // straight back to idle instead of trying again in each update.
                gun_fire_released(0);
            }
        }
        if (gun_flags & GF_AUTO_RELEASE) {
            gun_fire_released(0);
            gun_flags &= ~GF_AUTO_RELEASE;
        }
    } else {
        process_common_states(e);
    }
    process_tail(e);
}

}  // namespace

// Follows the line in steps: glass is damaged and passed, and the first other thing hit ends the
// loop and is dealt with below it. Returns where the beam should end. A null shooter skips the
// statistics and the miss test; a null info means zero damage.
vector3 instagib_trace(gun* g, const vector3* start, const matrix3* orientation, entity* shooter,
                       const shot_info* info)
{
    const vector3& f = orientation->forward;
    const float damage = info != nullptr && info->damage != nullptr ? *info->damage : 0.0f;
    // E is the end returned when nothing stops the shot: the full sweep at first, then the place
    // of the last glass passed.
    vector3 E = along(*start, f, RAIL_SWEEP_LENGTH);
    if (shooter != nullptr) {
        if (weapon_stats* s = shot_stats_of(shooter)) stats_count_shot(s);
        shooter->entity_flags4 |= EF4_FIRED_THIS_FRAME;
    }
    vector3 P = *start;
    // Declared outside the loop because the code after it reads the hit that stopped the shot.
    collide_hit hit{};
    g_solid* solid = nullptr;
    bool stopped = false;
    // Panes and glass movers: every one on the line breaks, at most 64 a shot.
    for (int32_t surfaces = 0; surfaces < RAIL_MAX_SURFACES; ++surfaces) {
        vector3 end;
        gun_trace_shot(g, shooter, &P, orientation, &hit, &solid, &end, RAIL_SWEEP_LENGTH,
                       info != nullptr ? info->ignore : OBJ_HANDLE_NONE);
        if (hit.face == nullptr && hit.object == OBJ_HANDLE_NONE) break;
        mover_brush_object* brush = hit.object != OBJ_HANDLE_NONE ? mover_brush_from_handle(hit.object) : nullptr;
        // A mover whose life is already 0 or less is not passed; it falls through and stops the
        // shot.
        if (brush != nullptr && brush->head.life > 0.0f) {
            E = brush->head.position;
            // The shot goes on whether or not the mover breaks: with 1000 damage, a life of 1500
            // drops to 500 and shows an impact, a life of 800 shatters.
            brush->head.life -= damage;
            if (brush->head.life <= 0.0f) glass_shatter_mover(brush, hit.face, &hit.hit_point, &f, damage);
            else gun_shot_impact_fx(g, &hit, solid, info);
            // Starts the next trace a little beyond the surface, so that it does not meet the same
            // one again.
            P = along(hit.hit_point, f, RAIL_STEP);
            continue;
        }
        if (hit.object == OBJ_HANDLE_NONE && g_face_is_glass(hit.face)) {
            g_room* pane = hit.face->room;
            // Life is kept on the pane's room, not on the face, so hits on any face of that room
            // add up.
            pane->life -= damage;
            gun_shot_impact_fx(g, &hit, solid, info);
            if (pane->life <= 0.0f) glass_shatter_face(hit.face, &hit.hit_point, &f, damage);
            E = hit.hit_point;
            P = along(hit.hit_point, f, RAIL_STEP);
            continue;
        }
        stopped = true;
        break;
    }
    // Reached with stopped false when nothing more was hit or the surface limit ran out; nothing
    // beyond the last glass is harmed.
    if (!stopped) return E;
    mover_brush_object* brush = hit.object != OBJ_HANDLE_NONE ? mover_brush_from_handle(hit.object) : nullptr;
    if (hit.face != nullptr && hit.object == OBJ_HANDLE_NONE) {
        g_room* room = hit.face->room;
        const object_handle source = shooter != nullptr ? shooter->head.handle : OBJ_HANDLE_NONE;
        // A brush this shot destroys keeps no mark.
        if (rail_destructible_standing(room) && dest_brush_apply_damage(room, damage, source)) return hit.hit_point;
        gun_shot_impact_fx(g, &hit, solid, info);
        return hit.hit_point;
    }
    if (brush != nullptr) {
        gun_shot_impact_fx(g, &hit, solid, info);
        return hit.hit_point;
    }
    game_object* target = obj_from_handle_live(hit.object);
    if (target == nullptr) return E;
    // For an object the beam ends at its position, not at the point of impact.
    E = target->position;
    // A shot judged a miss plays the near-miss sound and does no damage, yet the beam still runs
    // to the target.
    if (shooter != nullptr && ai_shot_misses(shooter, target)) {
        foley_play_on_object(Instagib.miss_row, &shooter->eye_position, true);
        return E;
    }
    // A copy goes to the hit routine; whatever it writes there does not change the returned E.
    vector3 end = hit.hit_point;
    gun_shot_hit_object(g, &hit, solid, &end, orientation, info);
    if (player* p = obj_get_player(target); p != nullptr && shot_marks_player(target, shooter))
        player_mark_hit_direction(p, &f);
    return E;
}

void instagib_load()
{
    Pool.clear();
    rail_family_load(&Instagib);
    Instagib.miss_row = foley_find("Energy Near Miss");
}

void instagib_level_start()
{
    rail_family_level_start(&Instagib);
    // Stored as a cosine, about 0.991, so a larger value means a narrower cone. Set after the
    // shared level start so that this value is the one that stays.
    Instagib.ai_cone_cos = std::cos(7.5f * DEG);
}

// Returns null when the pool has no gun to give, so callers must check.
gun* instagib_alloc(bool load_model)
{
    instagib_gun* g = Pool.take();
    if (g == nullptr) return nullptr;
    rail_gun_start(g, &Instagib, load_model);
    return g;
}

void instagib_free(gun* g) { Pool.give_back(g); }

bool instagib_list_fp_files(fp_file_list* list) { return rail_list_fp_files(list); }

// The mask keeps the index at 0 or 1 for any argument; 2 gives glow 0.
const auto_glow* instagib_glow(int32_t which) { return &Instagib.glows[which & 1]; }
