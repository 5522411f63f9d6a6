// Stand-ins for the hand-held weapon families until their own modules land: each family has
// its fixed pool, its name, property mask and first-person files, and hands out first-person
// guns put away (state 4). A press of the primary trigger fires one bullet of the family's
// damage through the hit-scan path from a clip of 12 that the reload key, or emptying it,
// refills from the owner's reserve; drawing and holstering finish at once.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

#include "entities/entity.h"
#include "entities/perception.h"
#include "gameplay/game_table.h"
#include "graphics/bitmap.h"
#include "interface/hud.h"
#include "models/character.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "objects/item.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/gun.h"
#include "player_weapons/hitscan.h"
#include "weapons/hand_held.h"

namespace {

// Eight of the ten rows at the end name this as their second model. The dual and the shared
// loading code treat that slot alike, so it must always be filled.
constexpr const char* ARMS = "fp_arm_2.zqc";
constexpr const char* ARMS_SKELETON = "Offhand Grenade Throw";
// Sets the ceiling on fire rate: 60000 / 150 gives at most 400 rounds a minute, however fast the
// trigger is pressed.
constexpr int32_t REFIRE_MS = 150;
constexpr int32_t STAND_IN_CLIP = 12;
constexpr int32_t STAND_IN_RESERVE = 240;
constexpr int32_t RELOAD_MS = 900;

// One row of constants for a family, filled by position from the table at the end. Several
// neighbouring fields are plain strings, so swapping two of them still compiles and loads the
// wrong files; change the order here and in each row together.
struct family_spec {
    const char* name;
    uint32_t mask;
    const char* model;       // the view model
    const char* skeleton;    // its skeleton
    const char* second;      // arms, or the second gun of a dual family
    const char* bitmaps[2];  // muzzle flashes
    const char* effects[2];
    float damage;
    int32_t ammo;
};

// The second model's package: its name with the extension replaced by "_kcm.peg".
std::string package_of(const char* model)
{
    // The last dot marks the extension: "fp_glock.zqc" becomes "fp_glock_kcm.peg". A name without
    // a dot keeps its whole length and only gains the suffix, while a null name must not reach
    // here.
    std::string name = model;
    const size_t dot = name.rfind('.');
    return name.substr(0, dot) + "_kcm.peg";
}

// The state field drives the gun: a press moves idle or drawing to firing, the release returns it
// to idle, and a reload holds it in reloading until gun_process sees the timer run out. The family
// constants are read through spec without a check, so a gun needs its spec before any of these
// methods runs.
struct stand_in_gun : fpgun {
    const family_spec* spec = nullptr;
    int32_t clip = 0;  // the reserve is the owner's count of the family's ammunition
    timestamp reload_timer;

    // Points straight into the owner's ammunition count, so guns that use the same ammunition
    // share one reserve. It is null when the owner handle no longer resolves, and callers must
    // test for that.
    int32_t* reserve_slot() const
    {
        entity* e = entity_from_handle(owner);
        return e != nullptr ? &e->ammo[spec->ammo] : nullptr;
    }
    const char* gun_get_name() const override { return spec->name; }
    // The range test comes first because shifting a 32-bit mask by a negative amount or by 32 and
    // more is undefined. With mask 17902, bit 1 is set and bit 0 is clear.
    bool gun_class_has_flag(int32_t bit) const override { return bit >= 0 && bit < 32 && (spec->mask >> bit & 1u); }
    int32_t gun_get_ammo_type() const override { return spec->ammo; }
    // Dropped, it becomes the pickup that gives its weapon.
    int32_t gun_get_item_type() const override { return item_type_for_weapon(weapon_type); }
    int32_t gun_get_clip() const override { return clip; }
    int32_t gun_get_clip_size() const override { return STAND_IN_CLIP; }
    float gun_get_clip_fraction() const override { return static_cast<float>(clip) / STAND_IN_CLIP; }
    void gun_set_clip_fraction(float fraction) override
    {
        // Rounds to the nearest round and keeps the result within the clip: 0.3 of 12 is 3.6,
        // which loads 4, and a fraction above 1 loads 12.
        clip = std::clamp(static_cast<int32_t>(std::lround(fraction * STAND_IN_CLIP)), 0, STAND_IN_CLIP);
    }
    int32_t gun_get_reserve() const override
    {
        const int32_t* r = reserve_slot();
        return r != nullptr ? *r : 0;
    }
    int32_t gun_get_max_reserve() const override { return STAND_IN_RESERVE; }
    int32_t gun_get_total_ammo() const override { return clip + gun_get_reserve(); }
    void gun_add_reserve(int32_t count) override
    {
        // A negative count takes rounds away, which is how a finished reload pays for what it
        // loaded. The sum stays within 0 to 240, so adding 10 to 235 keeps 240 and drops the rest;
        // without an owner nothing changes.
        if (int32_t* r = reserve_slot()) *r = std::clamp(*r + count, 0, STAND_IN_RESERVE);
    }
    // Rounds that come with the gun load the clip first.
    void gun_add_rounds(int32_t count) override
    {
        // With 5 in the clip and 20 arriving, 7 fill the clip and 13 go to the reserve. The lower
        // bound of 0 keeps a negative count from emptying the clip; it falls on the reserve
        // instead.
        const int32_t loaded = std::clamp(count, 0, STAND_IN_CLIP - clip);
        clip += loaded;
        gun_add_reserve(count - loaded);
    }
    void gun_render_ammo_hud() override
    {
        hud_draw_ammo(entity_from_handle(owner), spec->ammo, STAND_IN_CLIP, clip, -1, -1, -1);
    }
    bool gun_reload(int32_t) override
    {
        // Only an idle gun with room in its clip and rounds in reserve starts a reload. No rounds
        // move yet; they change hands when the timer ends.
        if (state != GUN_IDLE || clip >= STAND_IN_CLIP || gun_get_reserve() <= 0) return false;
        state = GUN_RELOADING;
        timestamp_set(reload_timer, RELOAD_MS);
        return true;
    }
    void finish_reload()
    {
        // Loads what fits or what is left, whichever is less: clip 3 with 5 in reserve ends at 8
        // and 0. The reserve is read again here because it may have changed since the reload
        // began.
        const int32_t loaded = std::min(STAND_IN_CLIP - clip, gun_get_reserve());
        clip += loaded;
        gun_add_reserve(-loaded);
        state = GUN_IDLE;
    }
    int32_t gun_get_reticle_bitmap() override
    {
        // Loaded on the first call and then shared by all the guns of this type, whatever their
        // family.
        static const int32_t bm = bm_load("reticle.tga");
        return bm;
    }
    int32_t gun_get_enemy_reticle_bitmap() override
    {
        static const int32_t bm = bm_load("reticle_e.tga");
        return bm;
    }

    bool gun_fire_pressed(int32_t trigger) override
    {
        // The firing state refuses a second press until the release, so holding the trigger gives
        // one round. A reloading gun refuses too, but one still being drawn may fire, which ends
        // the draw.
        if (trigger != 0 || (state != GUN_IDLE && state != GUN_DRAWING) || clip <= 0) return false;
        // A release does not clear this timer: pressing again 50 ms after a shot is refused until
        // the full 150 ms have passed.
        if (timestamp_valid(refire_timer) && !timestamp_elapsed(refire_timer)) return false;
        entity* e = entity_from_handle(owner);
        if (e == nullptr) return false;
        vector3 start = e->eye_position;
        // Holds pointers into the family's row, not copies, so the row must stay in place during
        // the call.
        const shot_info info{&spec->damage, &spec->ammo, OBJ_HANDLE_NONE};
        gun_fire_bullet(this, &start, &e->eye_orientation, e, &info, true);
        ai_alert_nearby(&e->head, &start, Game_table.alert_weapon_fire, 1);
        --clip;
        state = GUN_FIRING;
        timestamp_set(refire_timer, REFIRE_MS);
        fpgun_play_anim(this, "fire", nullptr);
        fpgun_play_anim_second(this, "fire", nullptr);
        return true;
    }
    bool gun_fire_released(int32_t trigger) override
    {
        if (trigger != 0 || state != GUN_FIRING) return false;
        // Idle has to be set before the reload below, since gun_reload refuses any other state.
        // With no reserve it refuses as well, and the gun stays idle and empty.
        state = GUN_IDLE;
        if (clip == 0) gun_reload(0);  // an empty clip reloads itself
        return true;
    }
    int32_t gun_fire_once(int32_t, int32_t) override
    {
        // Press and release run back to back, so the gun does not stay in firing, and a shot that
        // empties the clip starts its reload at once.
        const bool fired = gun_fire_pressed(0);
        gun_fire_released(0);
        return fired ? 1 : 0;
    }
    void gun_process() override
    {
        fpgun_process_base(this);
        if (state == GUN_DRAWING) state = GUN_IDLE;
        if (state == GUN_HOLSTERING) state = GUN_PUT_AWAY;
        // The state is tested first, so the timer counts only during a reload.
        if (state == GUN_RELOADING && timestamp_elapsed(reload_timer)) finish_reload();
        for (character_instance* ci : {view_model, arm_model})
            if (ci != nullptr) character_instance_process_anims(ci, Frametime);
    }
    void gun_fp_create_models_preloaded(mem_group* memory) override { create(memory, true); }
    void gun_fp_create_models(mem_group* memory) override { create(memory, false); }
    void create(mem_group* memory, bool preloaded)
    {
        // A gun that already has its view model keeps it, so a repeated call loads nothing twice.
        if (view_model != nullptr) return;
        // Counts effects from the front: a second name means 2, only a first means 1, none means
        // 0. A row with one effect must put it first.
        const int32_t n = spec->effects[1] != nullptr ? 2 : spec->effects[0] != nullptr ? 1 : 0;
        const std::string package = package_of(spec->model);
        if (preloaded)
            fpgun_load_models_preloaded(this, memory, package.c_str(), spec->model, spec->skeleton, spec->second,
                                        ARMS_SKELETON, spec->effects, n);
        else
            fpgun_load_models(this, memory, package.c_str(), spec->model, spec->skeleton, spec->second, ARMS_SKELETON,
                              spec->effects, n);
        fpgun_play_anim(this, "idle", nullptr);
        fpgun_play_anim_second(this, "idle", nullptr);
    }
    // The view model is built in view space: it sits at the eye, turned with the view.
    void gun_render_first_person(const vector3* eye, const matrix3* view, float heading_offset,
                                 float pitch_offset) override
    {
        if (view_model == nullptr || !(display_flags & 1u)) return;
        matrix3 sway, orient;
        // The sway becomes a small rotation of its own, combined with the view so that the model
        // turns slightly apart from the camera.
        matrix_from_angles(&sway, pitch_offset, 0.0f, heading_offset);
        matrix_multiply(view, &orient, &sway);
        entity* e = entity_from_handle(owner);
        // Both models are queued between this call and mesh_queue_draw, so they are drawn
        // together.
        mesh_queue_begin();
        for (character_instance* ci : {view_model, arm_model}) {
            if (ci == nullptr) continue;
            mesh_render_params params;
            mesh_render_params_init(&params);
            fpgun_prepare_render(e, eye, 0.0f, 1, 1, &params);
            character_instance_queue_render(ci, eye, &orient, &params);
            fpgun_render_model(e, &params);
        }
        mesh_queue_draw();
    }
};

// Owns the family's row and a fixed pool of N guns. Each gun points back at the row, so the object
// must outlive them; the macro below makes it a static.
template <int N>
struct stand_in_family {
    family_spec spec;
    gun_pool<stand_in_gun, N> pool;

    void load() { pool.clear(); }
    gun* alloc()
    {
        stand_in_gun* g = pool.take();
        // With no record to hand out, the caller gets null and must cope without a gun.
        if (g == nullptr) return nullptr;
        gun_reset_record(g);
        gun_construct(g);
        g->instance_flags |= 0x4;  // the normal view: no scope covers the HUD
        g->clip = 0;
        timestamp_invalidate(g->reload_timer);
        g->spec = &spec;
        return g;
    }
    void free(gun* g)
    {
        // Looks the gun up by address, so one from another family's pool is left alone. Its models
        // are released before the record goes back for reuse.
        for (stand_in_gun& r : pool.records)
            if (&r == g) {
                fpgun_release(&r);
                pool.give_back(g);
            }
    }
    bool list(fp_file_list* list)
    {
        for (const char* model : {spec.model, spec.second}) fp_file_list_add(list, model, FP_FILE_CHARACTER);
        for (const char* model : {spec.model, spec.second})
            fp_file_list_add(list, package_of(model).c_str(), FP_FILE_PEG);
        for (const char* bitmap : spec.bitmaps) fp_file_list_add(list, bitmap, FP_FILE_BITMAP);
        for (const char* effect : spec.effects) fp_file_list_add(list, effect, FP_FILE_EFFECT);
        return true;
    }
};

}  // namespace

// Builds a family's static object and its free functions from one row. The preprocessor splits the
// braced pairs at their commas, and the variadic part puts them back together; size is the pool's
// length and is not part of the row.
#define STAND_IN_FAMILY(prefix, size, ...)                                     \
    namespace {                                                                \
    stand_in_family<size> prefix##_family{{__VA_ARGS__}, {}};                  \
    }                                                                          \
    void prefix##_load() { prefix##_family.load(); }                           \
    void prefix##_level_start() {}                                             \
    gun* prefix##_alloc(bool) { return prefix##_family.alloc(); }              \
    void prefix##_free(gun* g) { prefix##_family.free(g); }                    \
    bool prefix##_list_fp_files(fp_file_list* list) { return prefix##_family.list(list); }

// name, mask, view model and skeleton, second model, muzzle bitmaps, effect files, damage, ammo.
STAND_IN_FAMILY(glock_dual, 32, "glock dual", 116718, "fp_glock.zqc", "fp_glock", "fp_glock_2.zqc",
                {"muzzleflash01.tga", nullptr}, {nullptr, nullptr}, 10.0f, AT_SMALL_ROUNDS)
STAND_IN_FAMILY(shotgun, 64, "shotgun", 17902, "fp_shotgun.zqc", "fp_shotgun", ARMS, {"muzzleflash03.tga", nullptr},
                {nullptr, nullptr}, 20.0f, AT_SHELLS)
STAND_IN_FAMILY(grenade_launcher, 32, "grenade launcher", 25086, "fp_newgl.zqc", "fp_newgl", ARMS,
                {"muzzleflash01.tga", nullptr}, {"grenade_glow.zqe", nullptr}, 25.0f, AT_GRENADES)
STAND_IN_FAMILY(sniper_rifle, 32, "sniper rifle", 16878, "fp_sniper_rifle.zqc", "fp_sniper_rifle", ARMS,
                {nullptr, nullptr}, {nullptr, nullptr}, 60.0f, AT_LARGE_ROUNDS)
STAND_IN_FAMILY(silenced_smg, 32, "silenced smg", 23022, "fp_silenced_smg.zqc", "fp_silenced_smg", ARMS,
                {"muzzleflashS.tga", nullptr}, {nullptr, nullptr}, 8.0f, AT_SMALL_ROUNDS)
STAND_IN_FAMILY(assault, 64, "assault", 155118, "fp_assault.zqc", "fp_assault", ARMS, {"muzzleflash03.tga", nullptr},
                {nullptr, nullptr}, 12.0f, AT_MEDIUM_ROUNDS)
STAND_IN_FAMILY(stinger, 32, "stinger", 25086, "fp_rlauncher2.zqc", "fp_rlauncher2", ARMS,
                {"muzzleflash02.tga", nullptr}, {nullptr, nullptr}, 50.0f, AT_ROCKETS)
STAND_IN_FAMILY(oicw, 32, "oicw", 24046, "fp_nicw.zqc", "fp_nicw", ARMS, {"muzzleflash04.tga", "muzzleflash01.tga"},
                {"nicw_glow.zqe", nullptr}, 12.0f, AT_MEDIUM_ROUNDS)
STAND_IN_FAMILY(needle_gun, 12, "needle gun", 49646, "fp_needlerifle.zqc", "fp_needlerifle", ARMS,
                {"muzzleflash01.tga", nullptr}, {"needlenanoglow.zqe", nullptr}, 15.0f, AT_SLUGS)
STAND_IN_FAMILY(anti_personnel, 32, "anti personnel", 26090, "fp_antipers.zqc", "fp_antipers", ARMS,
                {nullptr, nullptr}, {"antipers_glow.zqe", nullptr}, 30.0f, AT_GRENADES)

// The scoped families' answers: never zoomed until their families land.
bool needle_gun_is_zoomed(gun*) { return false; }
// Stays at -1 for any gun, in step with the zoom answer above, which is always false.
int32_t needle_gun_scope_target(gun*) { return -1; }
