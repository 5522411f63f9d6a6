// Sound, music, effect and environment events: sounds and speech at a point, the music, blasts
// and effects, lightning bolts, glares, the level fog, the turning sky, rain, dripping water and
// slow motion. Not for other modules; the debug overlay reaches the drips through event.h.
#pragma once

#include <cstdint>

#include "core/timer.h"
#include "gameplay/event.h"

struct level_event_record;
struct k3d_mesh;
struct effect_object;

constexpr int32_t DRIP_MAX_DROPS = 3;
constexpr float DRIP_NO_FLOOR = -10000.0f;
constexpr int32_t AI_MODE_BERSERK = 17;

struct play_sound_event : event_base {
    void turn_on() override;
    void turn_off() override;
    void process() override;
    char sound_name[64] = {};
    int32_t sound = -1;
    int32_t instance = -1;
    float min_distance = 0.0f;  // 0: without position
    float duration = 0.0f;      // seconds; 0 or less: no limit
    uint8_t playing = 0;
    timestamp duration_timer;
    int32_t speaker_uid = 0;    // above 0: that entity says the sound
};

struct music_start_event : event_base {
    void turn_on() override;
    void turn_off() override {}
    char song[64] = {};
    uint8_t effects_volume = 0;
};

struct music_stop_event : event_base {
    void turn_on() override;
    void turn_off() override {}
    float fade_seconds = 0.0f;
};

struct bolt_state_event : event_base {
    void turn_on() override;
    void turn_off() override;
};

struct fog_state_event : event_base {
    void turn_on() override;
    void turn_off() override;
};

struct skybox_state_event : event_base {
    void turn_on() override;
    void turn_off() override {}
    char axis = 0;
    float rate = 0.0f;  // degrees per second
};

struct play_explosion_event : event_base {
    void turn_on() override;
    void turn_off() override {}
    char effect_name[64] = {};
    int32_t effect_row = -1;
};

// The weather of a rainy level: prepared with the event, started by its on and stopped by its off.
struct rain_event : event_base {
    void turn_on() override;
    void turn_off() override;
};

// Up to three drops in the air at once, falling from the event to the floor below it, where
// each splashes; the drops fall in the drawing pass.
struct drip_generator_event : event_base {
    void turn_on() override { active = 1; }
    void turn_off() override { active = 0; }
    void process() override;
    float drop_size = 0.0f;
    int32_t drop_bitmap = -1;
    k3d_mesh* drop_mesh = nullptr;
    float mean_interval = 0.0f;
    float interval_spread = 0.0f;
    int32_t splash_sound = -1;
    effect_object* splash_effect = nullptr;
    uint8_t active = 0;
    timestamp drop_timer;
    int32_t drop_count = 0;
    float drop_heights[DRIP_MAX_DROPS] = {};
    int32_t drop_start_ms[DRIP_MAX_DROPS] = {};
    float floor_height = DRIP_NO_FLOOR;
};

struct vfx_state_event : event_base {
    void turn_on() override;
    void turn_off() override;
};

struct kill_glare_event : event_base {
    void turn_on() override;
    void turn_off() override {}
};

struct slow_mo_event : event_base {
    void turn_on() override;
    void turn_off() override;
    float factor = 1.0f;
};

// The class of a type of this family, null for the others; its fields and creation steps from
// the level record.
event_base* environment_event_new(int32_t type);
void environment_event_fill(event_base* e, const level_event_record* r);
// The drops' fall to now (their heights), then their drawing in the current view when there is one.
void drip_generator_fall(drip_generator_event* d, int32_t now_ms);
void drip_generator_draw(drip_generator_event* d);
