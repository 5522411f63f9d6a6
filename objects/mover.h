// Movers: the moving parts of a level (lifts, platforms, sliding and swinging doors, objects
// flying a camera path). A mover is made from a level record with up to four keyframes, stands
// still until activated, then travels keyframe to keyframe with ramps and pauses, or swings
// about its up axis as a door, and reports its arrivals to the events. Its brushes and hosted
// objects take their pose from its physics pose. Main thread only; created by the level reader.
#pragma once

#include <cstdint>

#include "core/timer.h"
#include "objects/object.h"

struct g_room;
struct level_mover_record;
struct mover_keyframe;

constexpr int32_t MOVER_MAX_KEYFRAMES = 4;

// Mover flags (mover_object::mover_flags).
enum : uint32_t {
    MOVER_WAITING = 0x1,
    MOVER_AUTO_RETURN = 0x2,
    MOVER_DOOR = 0x4,
    MOVER_POSE_CHANGED = 0x8,
    MOVER_SPEEDING_UP = 0x10,
    MOVER_SLOWING_DOWN = 0x20,
    MOVER_DOOR_RAMPS = 0x40,
    MOVER_LOCKED = 0x80,
    MOVER_STARTS_BACKWARD = 0x100,  // stored only
    MOVER_SPEEDS = 0x400,           // travel values are speeds
    MOVER_NON_SOLID_WHILE_MOVING = 0x1000,
    MOVER_FORWARD = 0x2000,
    MOVER_HAS_MOVED = 0x4000,
    MOVER_TWO_WAY = 0x8000,
    MOVER_CAMERA_PATH = 0x10000,
    MOVER_HAS_DOOR_ROOM = 0x20000,
    MOVER_CLOSE_SOUND_PLAYED = 0x40000,
    MOVER_COMMIT_POSE = 0x80000000,
};

// Room flags the movers keep on their door rooms.
enum : uint32_t {
    MOVER_ROOM_CLOSED = 0x1,         // the collision exit search passes it by
    MOVER_ROOM_CONTROLLED = 0x10000000,
};

enum mover_sound : int32_t { MOVER_SOUND_START, MOVER_SOUND_LOOP, MOVER_SOUND_STOP, MOVER_SOUND_CLOSE };

struct mover_object {
    game_object head;
    mover_object* next;  // the mover list, in creation order
    mover_object* prev;
    mover_object* active_next;  // the active ring (null while off it)
    mover_object* active_prev;
    uint32_t mover_flags;
    uint8_t index;
    int32_t keyframe_count;
    mover_keyframe* keyframes[MOVER_MAX_KEYFRAMES];
    int32_t sounds[4];          // mover_sound order; -1 none
    int32_t sound_instances[4];
    int32_t end_mode;           // 1..5
    g_room* door_room;
    int32_t camera_path;        // spline path index, -1 none
    int32_t next_camera_path;
    float angle;                // door angle now, radians
    float speed;
    float swing;
    int32_t current;
    int32_t next_keyframe;      // -1 standing
    float elapsed;              // seconds in this leg (the path time of a camera mover)
    float travelled;
    float ramp_time;
    int32_t stop_at;            // -1 none
    timestamp pause_timer;
    object_handle activator;
    vector3 base_position;
    matrix3 base_orientation;
    vector3 offset;
    matrix3 rotation;
};
OBJ_KIND_RECORD(mover_object);

// Start-up and level start: empty lists and counts (the reset also empties the breakable-brush
// ring). The level unload has nothing to do.
void mover_init();
void mover_level_reset();
void mover_level_unload();

mover_object* mover_create(const level_mover_record* record);
void mover_destroy(mover_object* mover);
void mover_do_frame(mover_object* mover);
// After the frame: a mover without host whose pose changed is placed at its physics pose.
void mover_commit_pose(mover_object* mover);
void mover_follow_path(mover_object* mover);
void mover_activate(object_handle mover, object_handle activator, object_handle other);
void mover_snap_doors();
void mover_stop(object_handle mover);
void mover_lock(object_handle mover);
void mover_unlock(object_handle mover);
// A mover travelling between two keyframes turns back the way it came; a standing one stays.
void mover_reverse(mover_object* mover);
// Keyframe 0's travel times shrink (faster) or grow by percent × 0.01 of themselves.
void mover_scale_speed(mover_object* mover, bool faster, float percent);

mover_object* mover_from_handle(object_handle handle);
mover_object* mover_find_by_brush(int32_t uid);
bool mover_is_idle(const mover_object* mover);
bool mover_is_door(const mover_object* mover);
bool mover_is_two_way(const mover_object* mover);
bool mover_is_auto_return(const mover_object* mover);
bool mover_is_open(const mover_object* mover);
// What hosted objects add to the mover's physics pose; the physics pose already carries the
// mover's offset and rotation, so nothing.
void mover_local_pose(const mover_object* mover, vector3* position, matrix3* orientation);

// The mover list (creation order) and the active ring.
mover_object* mover_list_first();
mover_object* mover_list_next(const mover_object* mover);
int32_t mover_count();
int32_t mover_active_count();
bool mover_is_active(const mover_object* mover);

void mover_debug_draw(const mover_object* mover);
void mover_debug_draw_all();

// What a moving mover asks of the rest of the game; tests give their own (null restores).
struct mover_services {
    int32_t (*play_3d)(int32_t sound, const vector3* position);  // an instance, -1 none
    void (*stop)(int32_t instance);
    void (*move)(int32_t instance, const vector3* position);
    void (*event)(int32_t event_uid, object_handle mover);
};
void mover_set_services(const mover_services* services);
// The pose of the level's spline path (index) at the time in seconds (keys tick at 4800 a second).
void spline_path_pose(int32_t path, float seconds, vector3* position, matrix3* orientation);
