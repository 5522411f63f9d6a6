// In-level cut-scenes: while one plays, its per-frame driver replaces the in-game frame of
// state 12 (the state table asks cutscene_is_playing every frame).
#pragma once

bool cutscene_is_playing();
// Ends the cut-scene that plays, if any.
void cutscene_end();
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
