// In-level cut-scenes: while one plays, its per-frame driver replaces the in-game frame of
// state 12 (the state table asks cutscene_is_playing every frame).
#pragma once

#include <cstdint>

bool cutscene_is_playing();
// Ends the cut-scene that plays, if any.
void cutscene_end();
void cutscene_level_reset();
// What the playing test's stand-in answers (tests set it).
extern bool Cutscene_stand_in_playing;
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
