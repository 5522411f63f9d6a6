// In-level cut-scenes: while one plays, its per-frame driver replaces the in-game frame of
// state 12 (the state table asks cutscene_is_playing every frame).
#pragma once

#include <cstdint>

bool cutscene_is_playing();
// Ends the cut-scene that plays, if any.
void cutscene_end();
void cutscene_level_reset();
void cutscene_run_frame(int argument);

void cutscene_init();

struct vector3;
struct matrix3;
// The position and orientation of the current cut-scene shot.
void cutscene_get_camera_pos(vector3* out);
void cutscene_get_camera_orient(matrix3* out);
struct game_object;
// True while a cut-scene runs whose target has the object's uid.
bool cutscene_targets_object(const game_object* obj);

// Whether the playing cut-scene drives the view's camera.
bool cutscene_camera_active();
// Starts the level's cut-scene of that uid (nothing when there is none or it has no shots).
void cutscene_start(int32_t uid);
// The cut-scene camera control of the Enable_Cutscene_Control event: ranges in degrees.
void cutscene_set_control(bool enabled, int32_t pitch_range, int32_t yaw_range);
bool cutscene_control_enabled();

#include "core/matrix.h"
#include "core/timer.h"
#include "core/vector.h"

// The driver's state: the playing cut-scene (index into the level's table, -1 none), its phase
// 0-4 with a fade value each, the running shot and the view it gives.
struct cutscene_state {
    int32_t index = -1;
    int32_t phase = 0;
    float fade[5] = {};
    int32_t shot = 0;
    int32_t camera_index = -1;
    timestamp shot_timer, path_delay_timer, move_timer;
    int32_t path = -1;  // index into the level's spline paths
    vector3 camera_position = {0, 0, 0};
    matrix3 camera_orientation = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float move_time = 0.0f;
    float elapsed = 0.0f;
    bool moving = false;
    bool control_enabled = false;
    int32_t pitch_range = 0, yaw_range = 0;
    char saved_song[64] = {};
};
extern cutscene_state Cutscene;

// The movie table (cutscene.tbl): display names and composed movie paths; nothing looks them up.
constexpr int32_t CUTSCENE_MOVIES_MAX = 19;
struct cutscene_movie {
    char display_name[128];
    char path[40];
};
extern cutscene_movie Cutscene_movies[CUTSCENE_MOVIES_MAX];
extern int32_t Cutscene_movie_count;
// Reads the movie table from a text (tests and tools).
void cutscene_load_table_text(const char* text);

void cutscene_start_shot(int32_t index);
int32_t cutscene_find_camera_index(int32_t uid);
struct level_spline_path;
const level_spline_path* level_find_spline_path(int32_t uid);
// Starts the song in the effects volume group, remembering the stream that played.
void cutscene_play_music(const char* song);
// The clock that bounds the wait for the song's stream (milliseconds; tests replace it).
extern int32_t (*Cutscene_sound_steps_clock)();
