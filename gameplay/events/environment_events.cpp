// Sound, music, effect and environment events.
#include "gameplay/events/environment_events.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "audio_input/game_sound.h"
#include "audio_input/music.h"
#include "effects/bolt.h"
#include "effects/effect_object.h"
#include "effects/effect_pool.h"
#include "effects/effect_table.h"
#include "effects/glare.h"
#include "effects/weather.h"
#include "entities/entity.h"
#include "entities/persona.h"
#include "gameplay/events/event_local.h"
#include "gameplay/gameplay.h"
#include "gameplay/level_lifecycle.h"
#include "graphics/bitmap.h"
#include "graphics/gr_3d.h"
#include "graphics/gr_mode.h"
#include "graphics/gr_screen.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "models/static_mesh.h"
#include "objects/collide.h"
#include "objects/object.h"
#include "player_weapons/player.h"
#include "world/level_file.h"
#include "world/level_scripting.h"

namespace {

// Runs the level events that act on sound, music, effects, weather, fog, sky and game speed.
// environment_event_new picks the class for a type, and environment_event_fill then copies the
// level record into its fields, which turn_on, turn_off and process work from. Bolts and glares
// are reached through uid links, effects through object handles. Fog, sky rotation and time scale
// are single shared values, so the last event to write one decides it. Drips split their work:
// process releases and lands drops, while the drawing pass moves them.
constexpr float DROP_GRAVITY = 9.8f;

void copy_name(char* out, size_t size, const char* in) { std::snprintf(out, size, "%s", in); }

// Targets are handed on as plain uids, so the callback has to cope with a uid that names nothing,
// and a uid linked twice is acted on twice.
template <typename F>
void for_each_other_uid(const event_base* e, F&& act) {
    for (int32_t k = 0; k < e->link_count; ++k)
        if (e->links[k].kind == EVENT_LINK_OTHER_UID) act(e->links[k].target);
}

// Handles are resolved at the moment of the call, and a link whose object is not an effect, or no
// longer resolves, is passed over.
template <typename F>
void for_each_effect(const event_base* e, F&& act) {
    for (int32_t k = 0; k < e->link_count; ++k) {
        if (e->links[k].kind != EVENT_LINK_OBJECT) continue;
        if (effect_object* fx = effect_from_handle(e->links[k].target)) act(fx);
    }
}

int32_t register_sound(const char* name, float min_distance) {
    return name[0] != '\0' ? snd_register(name, min_distance, 1.0f, 1.0f, true, 1) : -1;
}

// The song a level names, as the music table keys it: without a trailing dot or its extension.
void song_name(char* out, size_t size, const char* file) {
    copy_name(out, size, file);
    // Trailing dots go first because the next step cuts at the last dot: "theme.ogg." becomes
    // "theme.ogg" and then "theme". Without this loop the result would be "theme.ogg".
    size_t n = std::strlen(out);
    while (n > 0 && out[n - 1] == '.') out[--n] = '\0';
    if (char* dot = std::strrchr(out, '.')) *dot = '\0';
}

bool contains_no_case(const char* text, const char* part) {
    const size_t n = std::strlen(part);
    for (const char* p = text; *p != '\0'; ++p)
        if (strncasecmp(p, part, n) == 0) return true;
    return false;
}

void drip_create(drip_generator_event* d, const level_event_record* r) {
    const char* drop = event_arg_s(r, 0);
    const char* sound = event_arg_s(r, 1);
    const char* splash = event_arg_s(r, 2);
    d->drop_size = event_arg_f(r, 3);
    d->mean_interval = event_arg_f(r, 4);
    d->interval_spread = event_arg_f(r, 5);
    // Drawing tries the bitmap before the mesh, so a mesh drop must leave drop_bitmap at -1. With
    // an empty name neither is set: the drops are not drawn but still fall and splash.
    if (contains_no_case(drop, ".k3d")) {
        d->drop_mesh = k3d_load(drop, 1, nullptr, 0, 0);
        d->drop_bitmap = -1;
    } else if (drop[0] != '\0') {
        d->drop_bitmap = bm_load(drop);
    }
    // The floor is searched for once, straight down from the event, and kept. A brush that moves
    // under the generator later does not change floor_height.
    const vector3 down = {d->position.x, DRIP_NO_FLOOR, d->position.z};
    collide_hit hit{};
    hit.fraction = 1.0f;
    d->floor_height = collide_line(&d->position, &down, LINE_FIRST_HIT, &hit) ? hit.hit_point.y : DRIP_NO_FLOOR;
    d->splash_sound = sound[0] != '\0' ? snd_register(sound, 5.0f, 1.0f, 1.0f, false, 0) : -1;
    if (splash[0] != '\0' && vfx_load(splash, 0, -1) != nullptr) {
        const vector3 at = {d->position.x, d->floor_height, d->position.z};
        const matrix3 identity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        d->splash_effect = effect_create(splash, OBJ_HANDLE_NONE, nullptr, &at, &identity, 1.0f, false);
    }
}

// Moves both arrays down together so that a height stays paired with its start time. Removing drop
// 0 of 3 copies 1 to 0 and 2 to 1 and leaves a count of 2, so the caller must look at index i
// again.
void drip_remove(drip_generator_event* d, int32_t i) {
    for (int32_t k = i; k + 1 < d->drop_count; ++k) {
        d->drop_heights[k] = d->drop_heights[k + 1];
        d->drop_start_ms[k] = d->drop_start_ms[k + 1];
    }
    --d->drop_count;
}

}  // namespace

void play_sound_event::turn_on() {
    sound = register_sound(sound_name, min_distance);
    if (sound < 0) return;
    // Speech goes through the entity and leaves instance and playing alone, so the duration limit
    // does not apply to it. A uid that finds no entity, or one in berserk mode, gives silence, not
    // the sound at the event's position.
    if (speaker_uid > 0) {
        game_object* obj = obj_find_by_uid(speaker_uid);
        entity* speaker = obj != nullptr && obj->type == OBJ_ENTITY ? reinterpret_cast<entity*>(obj) : nullptr;
        if (speaker != nullptr && speaker->ai_mode != AI_MODE_BERSERK) {
            entity_say(speaker, sound, true);
            persona_hold_speech(sound);
        }
        return;
    }
    // A second on restarts the sound instead of laying another copy over it.
    if (instance >= 0 && snd_is_playing(instance)) snd_stop(instance);
    instance = min_distance != 0.0f ? snd_play_3d(sound, &position, 1.0f, 0, 0) : snd_play(sound, 0, 0.0f, 1.0f);
    if (duration > 0.0f) timestamp_set(duration_timer, static_cast<int>(duration * 1000.0f));
    // Set even when the play just failed: playing with a negative instance is what tells process
    // to try again.
    playing = 1;
}

void play_sound_event::turn_off() {
    if (instance >= 0 && snd_is_playing(instance)) {
        timestamp_invalidate(duration_timer);
        snd_stop(instance);
    }
    instance = -1;
    playing = 0;
}

void play_sound_event::process() {
    event_base::process();
    if ((flags & EVENT_FLAG_DISABLED) || !playing) return;
    // There is one retry per on, since a second failure clears playing. The retry does not restart
    // the duration timer, so a limit still counts from turn_on.
    if (instance < 0) {
        // The last play failed: try once more, from a fresh registration when that failed too.
        if (sound < 0) sound = register_sound(sound_name, min_distance);
        if (sound < 0) {
            playing = 0;
            return;
        }
        instance = min_distance != 0.0f ? snd_play_3d(sound, &position, 1.0f, 0, 0) : snd_play(sound, 0, 0.0f, 1.0f);
        if (instance < 0) {
            playing = 0;
            return;
        }
    }
    if (min_distance != 0.0f) snd_set_position(instance, &position, 0, 1.0f);
    // The timer is tested for validity first because a sound without a limit leaves it unset.
    if (timestamp_valid(duration_timer) && timestamp_elapsed(duration_timer)) turn_off();
}

void music_start_event::turn_on() { music_play(song, effects_volume != 0); }

void music_stop_event::turn_on() {
    // Adding a half rounds to the nearest millisecond: 1.9996 s gives 1999.6, then 2000.1, and is
    // cut to 2000 instead of 1999.
    music_fade_out(static_cast<int32_t>(fade_seconds * 1000.0f + 0.5f));
    music_playlist_clear();
}

void bolt_state_event::turn_on() {
    for_each_other_uid(this, [](int32_t uid) {
        level_bolt_emitter* emitter = level_find_bolt_by_uid(uid);
        if (emitter == nullptr) return;
        // Retargeting comes before the look-up of the bolt, so it also happens for an emitter that
        // has no bolt at present.
        bolt_emitter_retarget(emitter);
        if (bolt* b = bolt_of_emitter(emitter)) bolt_turn_on(b);
    });
}

void bolt_state_event::turn_off() {
    for_each_other_uid(this, [](int32_t uid) {
        level_bolt_emitter* emitter = level_find_bolt_by_uid(uid);
        if (bolt* b = emitter != nullptr ? bolt_of_emitter(emitter) : nullptr) bolt_segments_reset(b);
    });
}

void fog_state_event::turn_on() { Level_state.fog_far = Level_state.fog_far_default; }

// A far distance of -1 marks fog as off. Turning off at 120 stores 120 as the default and sets -1,
// and the next on brings 120 back.
void fog_state_event::turn_off() {
    // Only a fog that is on is remembered, so a second off keeps the level's distance.
    if (Level_state.fog_far == -1.0f) return;
    Level_state.fog_far_default = Level_state.fog_far;
    Level_state.fog_far = -1.0f;
}

void skybox_state_event::turn_on() {
    Level_sky_rotation.axis = axis;
    Level_sky_rotation.rate = rate;
}

void play_explosion_event::turn_on() {
    if (effect_row >= 0) effect_tbl_play(effect_row, nullptr, &position, &orientation, false, OBJ_HANDLE_NONE, -1, OBJ_HANDLE_NONE);
}

void rain_event::turn_on() { weather_is_active(); }
void rain_event::turn_off() { weather_stop(); }

// Landing is outside the active test, so drops already in the air still splash after an off. A
// disabled event neither releases nor lands any.
void drip_generator_event::process() {
    event_base::process();
    if (flags & EVENT_FLAG_DISABLED) return;
    if (active) {
        if (!timestamp_valid(drop_timer)) {
            // A spread wider than the mean cannot make a wait shorter than none.
            const int lo = std::max(0, static_cast<int>((mean_interval - interval_spread) * 1000.0f));
            // With a mean of 2 and a spread of 0.5 the wait is 1500 to 2500 ms; with 1 and 3 it is
            // 0 to 4000. The lower bound on hi keeps the range in order when the spread is
            // negative.
            const int hi = std::max(lo, static_cast<int>((mean_interval + interval_spread) * 1000.0f));
            timestamp_set_random(drop_timer, lo, hi);
        }
        // With three drops in the air the elapsed timer is left as it is, so the next drop leaves
        // as soon as a place is free. The limit also keeps the index inside the arrays. Over a
        // bottomless place no drop is removed, so such a generator releases three in all.
        if (timestamp_elapsed(drop_timer) && drop_count < DRIP_MAX_DROPS) {
            timestamp_invalidate(drop_timer);
            drop_heights[drop_count] = position.y;
            drop_start_ms[drop_count] = timer_get(1000);
            ++drop_count;
        }
    }
    // Over a bottomless place the drops fall for ever.
    if (floor_height <= DRIP_NO_FLOOR) return;
    for (int32_t i = 0; i < drop_count;) {
        // Heights are those drip_generator_fall last wrote. The index advances only past a drop
        // that stays, because drip_remove moves the next one into the freed place.
        if (drop_heights[i] >= floor_height) {
            ++i;
            continue;
        }
        if (splash_sound >= 0) snd_play(splash_sound, 0, 0.0f, 1.0f);
        if (splash_effect != nullptr) effect_play(splash_effect, 1);
        drip_remove(this, i);
    }
}

// Works each height out afresh from the time since release, so frame rate and repeated calls make
// no difference. now_ms must come from the same millisecond clock as drop_start_ms. After 500 ms a
// drop is 9.8 * 0.25 = 2.45 below the event.
void drip_generator_fall(drip_generator_event* d, int32_t now_ms) {
    for (int32_t i = 0; i < d->drop_count; ++i) {
        const float t = static_cast<float>(now_ms - d->drop_start_ms[i]) * 0.001f;
        d->drop_heights[i] = d->position.y - DROP_GRAVITY * t * t;
    }
}

void drip_generator_draw(drip_generator_event* d) {
    // This comes before the view check so that drops go on falling, and can land, while there is
    // no view to draw.
    drip_generator_fall(d, timer_get(1000));
    if (Render_view_player == nullptr) return;
    vector3 eye;
    matrix3 orient;
    player_get_view_camera(Render_view_player, &eye, &orient);
    for (int32_t i = 0; i < d->drop_count; ++i) {
        const vector3 at = {d->position.x, d->drop_heights[i], d->position.z};
        collide_hit hit{};
        hit.fraction = 1.0f;
        // A drop is skipped when something lies on the line between the eye and it.
        if (collide_line(&eye, &at, LINE_FIRST_HIT | LINE_CLASS_20, &hit)) continue;
        if (d->drop_bitmap >= 0) {
            gr_set_color(255, 255, 255, 255);
            gr_set_bitmaps(d->drop_bitmap, -1);
            gr_3d_bitmap(&at, nullptr, d->drop_size, GR_MODE_TEX_VERTEX_ALPHA);
        } else if (d->drop_mesh != nullptr) {
            const matrix3 identity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            mesh_render_params params;
            mesh_render_params_init(&params);
            k3d_queue_render(d->drop_mesh, &at, &identity, &params, -1);
        }
    }
}

void vfx_state_event::turn_on() {
    for_each_effect(this, [](effect_object* fx) { effect_play(fx, fx->mode); });
}

void vfx_state_event::turn_off() {
    for_each_effect(this, [](effect_object* fx) { effect_stop(fx, false); });
}

void kill_glare_event::turn_on() {
    for_each_other_uid(this, [](int32_t uid) {
        if (glare* g = glare_type_get(uid)) glare_turn_off(g);
    });
}

void slow_mo_event::turn_on() { frametime_set_scale(factor); }
// Returns to normal speed, not to the scale in force before the on, so with two of these events
// running the first off ends both effects.
void slow_mo_event::turn_off() { frametime_set_scale(1.0f); }

// The bare numbers are positions in Event_type_names, for example 33 for Music_Start and 95 for
// VFX_State. Null for a foreign type lets event_new_of_type go on to the next family.
event_base* environment_event_new(int32_t type) {
    switch (type) {
    case 0: return event_make<play_sound_event>();
    case 33: return event_make<music_start_event>();
    case 34: return event_make<music_stop_event>();
    case 35: return event_make<bolt_state_event>();
    case 46: return event_make<fog_state_event>();
    case 48: return event_make<skybox_state_event>();
    case EVENT_PLAY_EXPLOSION: return event_make<play_explosion_event>();
    case EVENT_RAIN: return event_make<rain_event>();
    case EVENT_DRIP_GENERATOR: return event_make<drip_generator_event>();
    case 95: return event_make<vfx_state_event>();
    case 103: return event_make<kill_glare_event>();
    case 110: return event_make<slow_mo_event>();
    default: return nullptr;
    }
}

// The casts trust e->type, which must be the type the event was made for. The position has to be
// set beforehand, since the rain and the drip floor search read it here.
void environment_event_fill(event_base* e, const level_event_record* r) {
    switch (e->type) {
    case 0: {
        auto* s = static_cast<play_sound_event*>(e);
        copy_name(s->sound_name, sizeof s->sound_name, event_arg_s(r, 0));
        s->min_distance = event_arg_f(r, 1);
        s->duration = event_arg_f(r, 2);
        s->speaker_uid = event_arg_i(r, 4);
        s->sound = register_sound(s->sound_name, s->min_distance);
        break;
    }
    case 33: {
        auto* m = static_cast<music_start_event*>(e);
        song_name(m->song, sizeof m->song, event_arg_s(r, 0));
        m->effects_volume = event_arg_i(r, 1) != 0 ? 1 : 0;
        break;
    }
    case 34: static_cast<music_stop_event*>(e)->fade_seconds = event_arg_f(r, 0); break;
    case 48: {
        auto* s = static_cast<skybox_state_event*>(e);
        // A missing argument reads as an empty string, so the axis is then the zero character.
        s->axis = event_arg_s(r, 0)[0];
        s->rate = event_arg_f(r, 1);
        break;
    }
    case EVENT_PLAY_EXPLOSION: {
        auto* x = static_cast<play_explosion_event*>(e);
        copy_name(x->effect_name, sizeof x->effect_name, event_arg_s(r, 0));
        x->effect_row = x->effect_name[0] != '\0' ? effect_tbl_find(x->effect_name) : -1;
        break;
    }
    case EVENT_RAIN: weather_start_follow(&e->position); break;
    case EVENT_DRIP_GENERATOR: drip_create(static_cast<drip_generator_event*>(e), r); break;
    case 110: static_cast<slow_mo_event*>(e)->factor = event_arg_f(r, 0); break;
    default: break;
    }
}
