// The object frame: once per frame every object's per-type update, deferred destruction, the
// choice of bodies that move, the physics sub-steps with object-object and world contact,
// attachment to hosts, room changes and the kinds' late updates, in one fixed order. Also the
// same steps for one object over a given time (network updates). The moving set holds at most
// 1024 bodies. Main thread only.
#pragma once

#include <cstdint>

#include "objects/object.h"

struct mover_brush_object;

constexpr int32_t OBJ_MOVING_SET_SIZE = 1024;
constexpr int32_t OBJ_ATTACH_MAX_HOSTS = 16;

// The steps the frame reports to its watcher, in the order they run.
enum obj_frame_step : int32_t {
    OBJ_STEP_MOVER,         // a mover's frame
    OBJ_STEP_TYPE_FRAME,    // the end of an object's per-type frame (the watcher may delete or destroy)
    OBJ_STEP_DESTROYED,     // a flagged object destroyed after its type frame
    OBJ_STEP_EARLY_PASS,
    OBJ_STEP_PAIRS,         // the pair walk (obj null)
    OBJ_STEP_INTEGRATE,
    OBJ_STEP_WORLD,
    OBJ_STEP_ADVANCE,
    OBJ_STEP_LEAVE_SET,     // a body finished its motion
    OBJ_STEP_LATE_PASS,
    OBJ_STEP_ATTACH,        // an attached object placed on its host
    OBJ_STEP_ROOM,          // a room update (before the step)
    OBJ_STEP_LATE,          // a kind's late update
};

// What tests and tools may watch of the frame; null watches nothing.
struct obj_frame_hooks {
    void (*watch)(obj_frame_step step, game_object* obj);
};
extern obj_frame_hooks Obj_frame_hooks;

struct obj_frame_stats {
    int32_t moving;     // bodies in the moving set at the start of the sub-steps
    int32_t substeps;   // passes of the sub-step loop
};
extern obj_frame_stats Obj_frame_stats;

void obj_do_frame();
void obj_do_type_frame(game_object* obj);
bool obj_should_simulate(game_object* obj);
void physics_frame_start(game_object* obj, bool unscaled);
void obj_attach_resolve(game_object* obj);
void obj_attach_update(game_object* obj, game_object* host);
void obj_update_room(game_object* obj);
void obj_clear_frame_flags();
int32_t obj_move_for_time(game_object* obj, float time, bool skip_type_frame, bool skip_physics);

// The object core tells the frame that a record is being freed, so that the walk and the
// moving set never reach it again.
void obj_frame_forget(game_object* obj);
