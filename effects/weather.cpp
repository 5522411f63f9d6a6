// Weather: the follow-me rain, the rain floor effects tested in turn near the player, and the
// sky lightning's strikes, flash and thunder.
#include "effects/weather.h"

#include <strings.h>

#include <initializer_list>

#include "audio_input/game_sound.h"
#include "core/console.h"
#include "core/fatal_error.h"
#include "core/random.h"
#include "core/timer.h"
#include "effects/effect.h"
#include "effects/effect_object.h"
#include "effects/effect_pool.h"
#include "entities/entity.h"
#include "gameplay/foley.h"
#include "objects/object_pool.h"
#include "player_weapons/player.h"
#include "world/level_file.h"
#include "world/solid.h"

// Keeps a looping rain effect hosted on the local player's entity, a list of floor effects
// switched by distance, and timed lightning strikes. The expected order is weather_start_follow to
// create the effects, weather_is_active to start them, weather_player_frame on each frame, then
// weather_stop. Effects are held as handles and looked up again at each use, so the per-frame work
// skips one that no longer resolves. The floor list has its own life: rain_register_effect fills
// it and rain_reset empties it, whatever the active state.
bool Perf;
CONSOLE_BOOL(Cmd_perf, "Perf", Perf);

namespace {

const char* const RAIN_FILE = "rain_followme.zqe";
const char* const LIGHTNING_FILE = "lightning_01.zqe";
constexpr float RAIN_NEAR_SQUARED = 225.0f;  // 15 units
constexpr int FLASH_MS = 100;
constexpr int STRIKE_MIN_MS = 2000, STRIKE_MAX_MS = 20000;

int32_t Rain_effect = -1;
int32_t Lightning_effect = -1;
bool Active = false;
int32_t Floor_effects[RAIN_FLOOR_EFFECTS_MAX];
int32_t Floor_count = 0;
int32_t Floor_index = 0;

timestamp Strike_timer;
timestamp Flash_timer;
int32_t Flash_state = 0;
int32_t Thunder = -1;
int32_t Thunder_row = -1;

effect_object* effect_of(int32_t handle) { return handle == -1 ? nullptr : effect_from_handle(handle); }

effect_object* make_effect(const char* file, const vector3* position) {
    matrix3 identity;
    matrix_identity(&identity);
    return effect_create(file, OBJ_HANDLE_NONE, nullptr, position, &identity, 1.0f, false);
}

// Goes through the whole list at once, not 15 entries per call. The handles stay registered, so
// the distance checks can start the same effects again if the weather is turned back on.
void stop_floor_effects() {
    for (int32_t i = 0; i < Floor_count; ++i) {
        effect_object* e = effect_of(Floor_effects[i]);
        if (e == nullptr) continue;
        effect_stop(e, true);
        obj_hide(&e->head);
    }
}

}  // namespace

bool rain_is_floor_effect(const char* file_name) {
    if (file_name == nullptr) return false;
    for (const char* name : {"rain_floor10.zqe", "rain_floor3X1.zqe", "rain_floor5.zqe", "rain_strip4.zqe",
                             "rain_strip8.zqe"})
        if (strcasecmp(file_name, name) == 0) return true;
    return false;
}

bool rain_register_effect(int32_t handle) {
    if (Floor_count >= RAIN_FLOOR_EFFECTS_MAX) return false;
    Floor_effects[Floor_count++] = handle;
    return true;
}

void rain_reset() {
    Floor_count = 0;
    Floor_index = 0;
}

int32_t rain_floor_effect_count() { return Floor_count; }
int32_t rain_floor_index() { return Floor_index; }

void rain_update_floor_effects() {
    if (Floor_count == 0 || Main_player == nullptr) return;
    vector3 eye;
    matrix3 orient;
    player_get_view_camera(Main_player, &eye, &orient);
    rain_update_floor_effects_from(&eye);
}

// Floor_index carries over between calls, so checking resumes where the last call stopped; a full
// list of 256 needs 18 calls. A short list is gone round repeatedly: with 4 effects, the 15 checks
// visit three of them four times and one three times. A handle that no longer resolves still uses
// up a check.
void rain_update_floor_effects_from(const vector3* eye_position) {
    const vector3& eye = *eye_position;
    for (int32_t n = 0; Floor_count > 0 && n < RAIN_FLOOR_CHECKS_PER_CALL; ++n) {
        if (Floor_index >= Floor_count) Floor_index = 0;
        effect_object* e = effect_of(Floor_effects[Floor_index++]);
        if (e == nullptr) continue;
        const bool near = vector_distance_squared(&eye, &e->head.position) < RAIN_NEAR_SQUARED;
        // Testing idleness as well as distance keeps a running loop from being restarted and a
        // stopped one from being stopped again. At exactly 15 units the effect counts as far,
        // since 225 is not below 225.
        if (near && effect_is_idle(e)) {
            effect_play(e, EFFECT_MODE_LOOP);
            obj_unhide(&e->head);
        } else if (!near && !effect_is_idle(e)) {
            effect_stop(e, false);
            obj_hide(&e->head);
        }
    }
}

void weather_start_follow(const vector3* position) {
    vfx_load(RAIN_FILE, 0, -1);
    effect_object* rain = make_effect(RAIN_FILE, position);
    if (rain == nullptr) fatal_error("Couldn't create VFX: %s\nMake sure file exists.", RAIN_FILE);
    Rain_effect = rain->head.handle;
    rain->head.radius = 10.0f;
    effect_object* lightning = make_effect(LIGHTNING_FILE, position);
    // Unlike the rain, the lightning may be missing: with -1 here a strike shows no bolt but still
    // flashes and thunders.
    Lightning_effect = lightning != nullptr ? lightning->head.handle : -1;
    if (lightning != nullptr) lightning->head.radius = 25.0f;
}

void weather_is_active() {
    entity* e = Local_player_entity;
    // Without a local player nothing is marked active, so a later call can try again. Once Active
    // is set, further calls do nothing.
    if (e == nullptr || Active) return;
    Active = true;
    effect_object* rain = effect_of(Rain_effect);
    if (rain == nullptr) return;
    rain->head.host = e->head.handle;
    rain->head.host_tag = -1;
    rain->head.host_offset_position = {0, 0, 0};
    matrix_identity(&rain->head.host_offset_orientation);
    effect_set_camera_follower(Rain_effect);
    effect_play(rain, EFFECT_MODE_LOOP);
}

void weather_stop() {
    if (!Active) return;
    Active = false;
    effect_stop(effect_of(Rain_effect), true);
    stop_floor_effects();
    sky_lightning_reset();
}

bool weather_active() { return Active; }

void weather_level_reset() {
    // Drops the handles without stopping the effects, and leaves the floor list to rain_reset.
    Rain_effect = Lightning_effect = -1;
    Active = false;
}

void weather_player_frame(player*) {
    if (!Active) return;
    rain_update_floor_effects();
    sky_lightning_frame();
}

void sky_lightning_init() {
    Thunder_row = foley_find("Sky Lightning");
    timestamp_clear(Flash_timer);
}

void sky_lightning_reset() {
    timestamp_clear(Strike_timer);
    Thunder = -1;
    Flash_state = 0;
}

void sky_lightning_frame() {
    // An unset timer only schedules the first strike, so lightning comes 2 to 20 seconds after the
    // weather starts, not on its first frame.
    if (!timestamp_valid(Strike_timer)) {
        timestamp_set_random(Strike_timer, STRIKE_MIN_MS, STRIKE_MAX_MS);
        return;
    }
    if (timestamp_valid(Flash_timer) && timestamp_elapsed(Flash_timer)) {
        Flash_state = 0;
        timestamp_clear(Flash_timer);
    }
    if (!timestamp_elapsed(Strike_timer)) return;
    entity* e = Main_player != nullptr ? player_get_entity(Main_player) : nullptr;
    // Strike_timer stays expired here, so the strike is tried again next frame.
    if (e == nullptr) return;
    const float r = rand_float(50.0f, 100.0f);
    const float u = rand_float(0.0f, 1.0f);
    const float sx = (Render_frame_number & 1) ? 1.0f : -1.0f;
    const float sz = (Render_frame_number & 2) ? 1.0f : -1.0f;
    const g_solid* level = Level_state.static_solid;
    const float y = (level != nullptr ? level->bounds_min.y : 0.0f) + 25.0f;
    // The x and z offsets share r between them, and two bits of the frame number pick the
    // quadrant. With r = 80 and u = 0.25 the bolt is 20 units off in x and 60 in z, about 63 away
    // on the level plane.
    const vector3 at = {e->head.position.x + sx * u * r, y, e->head.position.z + sz * (1.0f - u) * r};
    ++Flash_state;
    timestamp_set(Flash_timer, FLASH_MS);
    if (effect_object* lightning = effect_of(Lightning_effect)) {
        lightning->head.position = at;
        effect_play(lightning, EFFECT_MODE_STOP);
    }
    // Strikes can be 2 seconds apart, so thunder still playing is left to finish and no second one
    // is started over it. A negative row means no thunder.
    if (Thunder_row >= 0 && (Thunder < 0 || !snd_is_playing(Thunder))) Thunder = foley_play(Thunder_row);
    timestamp_set_random(Strike_timer, STRIKE_MIN_MS, STRIKE_MAX_MS);
}

int32_t sky_lightning_state() { return Flash_state; }

// The weather draws through its effect objects; the frame's call has nothing left to do.
void rain_draw_stub() {}
