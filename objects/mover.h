// Movers and mover keyframes: the mover record begins with its object head and the mover list
// links. Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

#include "objects/object.h"

enum : uint32_t {
    MOVER_NON_SOLID_WHILE_MOVING = 0x1000,
};

struct mover_object {
    game_object head;
    mover_object* next;
    mover_object* prev;
    uint32_t mover_flags;
};
OBJ_KIND_RECORD(mover_object);

void mover_init();
void mover_destroy(mover_object* mover);
// The mover whose brush list holds that level uid, or null.
mover_object* mover_find_by_brush(int32_t uid);

void mover_do_frame(mover_object* mover);
// The mover's own local offset and axis rotation, applied to what it carries.
void mover_local_pose(const mover_object* mover, vector3* position, matrix3* orientation);
// The movers whose flags hold 0x80000008 take their physics position (late frame).
void mover_late_frame(mover_object* mover);

// The mover's own draw (its debug view).
void mover_draw(mover_object* mover);
