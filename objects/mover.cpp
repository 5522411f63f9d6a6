// Movers: creation from the level record, activation, the translating and door frames, the
// camera path, and the queries.
#include "objects/mover.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "audio_input/game_sound.h"
#include "core/fatal_error.h"
#include "core/intersect.h"
#include "entities/entity.h"
#include "gameplay/event.h"
#include "graphics/font.h"
#include "graphics/gr_3d.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "gameplay/gameplay.h"
#include "gameplay/trigger.h"
#include "models/keyframe.h"
#include "objects/corpse.h"
#include "objects/dest_brush.h"
#include "objects/mover_brush.h"
#include "objects/object_pool.h"
#include "player_weapons/player.h"
#include "world/level_file.h"
#include "world/level_objects.h"
#include "world/level_scripting.h"
#include "world/room.h"
#include "world/solid.h"

namespace {

constexpr float TWO_PI = 6.28318530718f;
// Floor for the speed in translate_frame, so a leg that ramps up from rest or brakes towards zero
// still gets to its end. The cap at the leg's full speed is applied after it, so a leg slower than
// 0.4 keeps its own speed.
constexpr float MIN_SPEED = 0.4f;
// A leg time below this counts as none: translate_frame then avoids dividing by it and treats the
// leg as finished at once.
constexpr float NO_TIME = 1e-6f;
constexpr uint32_t MOVER_OBJECT_FLAG = 0x1;
constexpr uint32_t DOOR_OBJECT_FLAGS = 0x5000000;

// Two separate lists run through the movers. This one is a plain null-ended list in creation
// order; the active one is a ring, where a null active_next means the mover is not on it.
mover_object* List_head;
mover_object* List_tail;
int32_t Count;
mover_object* Active_head;
int32_t Active_count;
bool Snap_doors;

int32_t default_play(int32_t sound, const vector3* position) { return snd_play_3d(sound, position, 1.0f, 0, 0); }
void default_stop(int32_t instance) { snd_stop(instance); }
void default_move(int32_t instance, const vector3* position) { snd_set_position(instance, position, 0, 1.0f); }
// A keyframe names its event by level uid; the mover is both the sender and the activator.
void default_event(int32_t uid, object_handle mover) {
    if (uid < 0) return;
    if (event_base* e = event_find_by_uid(uid)) event_activate_by_index(event_get_handle(e), mover, mover);
}
constexpr mover_services Default_services = {default_play, default_stop, default_move, default_event};
// The sound and event calls go through this table, so mover_set_services can replace them; passing
// null there restores the defaults.
mover_services Services = Default_services;

// Keyframe values in the reader's order.
float pause_time(const mover_keyframe* k) { return k->values[0]; }
float forward_time(const mover_keyframe* k) { return k->values[1]; }
float return_time(const mover_keyframe* k) { return k->values[2]; }
float accel_time(const mover_keyframe* k) { return k->values[3]; }
float decel_time(const mover_keyframe* k) { return k->values[4]; }
// The uid is held as a float among the timings and cast back here; a negative one fires nothing in
// default_event.
int32_t event_uid(const mover_keyframe* k) { return static_cast<int32_t>(k->values[5]); }

bool forward(const mover_object* m) { return (m->mover_flags & MOVER_FORWARD) != 0; }
void set_forward(mover_object* m, bool on) {
    m->mover_flags = on ? m->mover_flags | MOVER_FORWARD : m->mover_flags & ~MOVER_FORWARD;
}
int32_t last(const mover_object* m) { return m->keyframe_count - 1; }

// Appends at the ring's tail, just before the head. A mover already on the ring is left where it
// is, so activating twice neither links nor counts it twice.
void active_add(mover_object* m) {
    if (m->active_next != nullptr) return;
    if (Active_head == nullptr) {
        m->active_next = m->active_prev = m;
        Active_head = m;
    } else {
        m->active_next = Active_head;
        m->active_prev = Active_head->active_prev;
        Active_head->active_prev->active_next = m;
        Active_head->active_prev = m;
    }
    ++Active_count;
}

// Safe to call for a mover that is off the ring. A lone mover points at itself, which is the case
// that empties the ring; clearing both links afterwards is what marks the mover as inactive.
void active_remove(mover_object* m) {
    if (m->active_next == nullptr) return;
    if (m->active_next == m) {
        Active_head = nullptr;
    } else {
        m->active_prev->active_next = m->active_next;
        m->active_next->active_prev = m->active_prev;
        if (Active_head == m) Active_head = m->active_next;
    }
    m->active_next = m->active_prev = nullptr;
    --Active_count;
}

// Writes the physics pose only; mover_commit_pose copies it to the object's own pose later. Hosted
// movers are skipped, and so are camera paths, whose physics pose mover_follow_path writes
// directly.
void compose_pose(mover_object* m) {
    if (m->head.host != OBJ_HANDLE_NONE || (m->mover_flags & MOVER_CAMERA_PATH)) return;
    vector_add(&m->base_position, &m->head.physics.position, &m->offset);
    matrix_multiply(&m->base_orientation, &m->head.physics.orientation, &m->rotation);  // rotation · base
}

// The door rotation: keyframe 0's rows turned about its axis by the angle.
void rebuild_rotation(mover_object* m) {
    // Each row is turned afresh from the keyframe by the whole angle instead of adding a small
    // turn to m->rotation, so rounding does not build up in the matrix from frame to frame. The
    // rows are directions, hence the pivot at zero.
    const mover_keyframe* k = m->keyframes[0];
    const vector3 pivot = {0, 0, 0};
    vector_rotate_about_axis(&m->rotation.right, &k->orientation.right, m->angle, &pivot, &k->axis);
    vector_rotate_about_axis(&m->rotation.up, &k->orientation.up, m->angle, &pivot, &k->axis);
    vector_rotate_about_axis(&m->rotation.forward, &k->orientation.forward, m->angle, &pivot, &k->axis);
    compose_pose(m);
}

void play_start_sounds(mover_object* m) {
    const bool door = m->mover_flags & MOVER_DOOR;
    // Closing means a door swinging back, or a one-way auto-return mover that is not a door
    // heading for keyframe 0. The test reads next_keyframe and the direction, so both must be set
    // before this is called.
    const bool closing = (door && !forward(m)) || ((m->mover_flags & MOVER_AUTO_RETURN) &&
                                                   !(m->mover_flags & MOVER_TWO_WAY) && !door && m->next_keyframe == 0);
    const int32_t which = closing ? MOVER_SOUND_CLOSE : MOVER_SOUND_START;
    // door_frame reads this flag to tell whether a door on its way back still owes its closing
    // sound.
    if (closing) m->mover_flags |= MOVER_CLOSE_SOUND_PLAYED;
    else m->mover_flags &= ~MOVER_CLOSE_SOUND_PLAYED;
    if (m->sounds[which] >= 0) m->sound_instances[which] = Services.play_3d(m->sounds[which], &m->head.position);
    // The loop starts only when no instance is held, so repeated calls during one movement do not
    // stack loops. play_stop_sound puts the instance back to -1 and so allows the next one.
    if (m->sounds[MOVER_SOUND_LOOP] >= 0 && m->sound_instances[MOVER_SOUND_LOOP] < 0)
        m->sound_instances[MOVER_SOUND_LOOP] = Services.play_3d(m->sounds[MOVER_SOUND_LOOP], &m->head.position);
}

void play_stop_sound(mover_object* m) {
    if (m->sound_instances[MOVER_SOUND_LOOP] >= 0) {
        Services.stop(m->sound_instances[MOVER_SOUND_LOOP]);
        m->sound_instances[MOVER_SOUND_LOOP] = -1;
    }
    if (m->sounds[MOVER_SOUND_STOP] >= 0)
        m->sound_instances[MOVER_SOUND_STOP] = Services.play_3d(m->sounds[MOVER_SOUND_STOP], &m->head.position);
}

void loop_follows(mover_object* m) {
    if (m->sound_instances[MOVER_SOUND_LOOP] >= 0)
        Services.move(m->sound_instances[MOVER_SOUND_LOOP], &m->head.physics.position);
}

// The flag is cleared first and then set if wanted, so the room matches the argument whatever its
// state was. Movers without a door room do nothing here.
void set_door_room_closed(mover_object* m, bool closed) {
    if (m->door_room == nullptr) return;
    m->door_room->flags &= ~MOVER_ROOM_CLOSED;
    if (closed) m->door_room->flags |= MOVER_ROOM_CLOSED;
}

// Shape 1 is tested as an oriented box; any other shape is a sphere, whose surface itself counts
// as outside.
bool in_volume(const trigger_object* t, const vector3* p) {
    if (trigger_shape(t) == 1) {
        const vector3 size = trigger_box_size(t);
        return obox_contains_point(p, &t->head.position, &t->head.orientation, &size);
    }
    return vector_distance(p, &t->head.position) < trigger_radius(t);
}

// Whether the activating trigger's volume holds a visible entity (collidable when asked); with
// corpses, a corpse inside counts too and starts fading.
bool volume_holds(const mover_object* m, bool collidable, bool corpses) {
    // If the activator is not a trigger there is no volume to look in, so nothing can hold the
    // mover.
    trigger_object* t = trigger_from_handle(m->activator);
    if (t == nullptr) return false;
    for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) {
        if (obj_is_hidden(&e->head) || (collidable && !obj_is_collidable(&e->head))) continue;
        // The first entity found settles the answer, so corpses are not looked at, and do not
        // start fading, while an entity is inside.
        if (in_volume(t, &e->head.position)) return true;
    }
    if (!corpses) return false;
    bool held = false;
    // Unlike the entity loop this one runs to the end, so that each corpse inside starts to fade
    // and not just the first.
    for (game_object* o = obj_list_first(); o != nullptr; o = obj_list_next(o)) {
        if (o->type != OBJ_CORPSE || !in_volume(t, &o->position)) continue;
        corpse_start_fade(reinterpret_cast<corpse_object*>(o));
        held = true;
    }
    return held;
}

// Both times of a leg sit on the keyframe it leaves when run forward. Between keyframes 0 and 1,
// going out uses keyframe 0's forward time and coming back uses keyframe 0's return time. With
// MOVER_SPEEDS set, translate_frame takes the result as a speed.
float leg_time(const mover_object* m, const mover_keyframe* from, const mover_keyframe* to) {
    return forward(m) ? forward_time(from) : return_time(to);
}

// Turns a mover round in the middle of its movement. One at rest has no next keyframe and is left
// alone. Two-way doors are handled by time, the others by distance along the leg.
void reverse(mover_object* m) {
    if (m->next_keyframe < 0) return;
    if (m->mover_flags & MOVER_TWO_WAY) {
        // A door standing exactly at its full swing is already open, so there is nothing to turn
        // back to.
        if (m->angle == m->swing) return;
        const mover_keyframe* k = m->keyframes[0];
        set_forward(m, !forward(m));
        m->stop_at = -1;
        // The time already spent becomes the time still to go. With both swings at 3 s and the
        // door 1 s into closing, elapsed becomes 3 - 1 = 2, which leaves 1 s of opening.
        m->elapsed = (forward(m) ? forward_time(k) : return_time(k)) - m->elapsed;
        return;
    }
    const mover_keyframe* from = m->keyframes[m->current];
    const mover_keyframe* to = m->keyframes[m->next_keyframe];
    const float d = vector_distance(&from->position, &to->position);
    // travelled is measured from the keyframe being left, and the ends are about to swap, so it
    // becomes the rest of the leg: 3 of 10 units done turns into 7 of 10. The offset stays as it
    // is, so the mover does not jump.
    float left = d - m->travelled;
    m->travelled = left < 0.0f ? 0.0f : left > d ? d : left;
    // Zero elapsed time and speed make the next frame treat this as the start of a leg, with its
    // ramp if it has one.
    m->elapsed = 0.0f;
    m->speed = 0.0f;
    m->head.physics.velocity = {0, 0, 0};
    const int32_t c = m->current;
    m->current = m->next_keyframe;
    m->next_keyframe = c;
    set_forward(m, !forward(m));
}

// Past the end of the keyframe list: what the end mode does.
void end_of_list(mover_object* m) {
    // Called when the next step would leave the list in either direction. A list with one keyframe
    // has nowhere to go, so it stops whatever the mode.
    const int32_t l = last(m);
    const bool fwd = forward(m);
    m->current = fwd ? l : 0;
    if (l == 0) {
        m->next_keyframe = -1;
        return;
    }
    switch (m->end_mode) {
    case 2:
        // Mode 2 turns back once and stops at the opposite end. With four keyframes, running
        // forward off keyframe 3 gives next 2 and stop 0.
        m->next_keyframe = fwd ? l - 1 : 1;
        m->stop_at = fwd ? 0 : l;
        set_forward(m, !fwd);
        break;
    case 3:
        // Mode 3 turns round at each end and sets no stop keyframe, so it goes back and forth
        // until something else stops it.
        m->next_keyframe = fwd ? l - 1 : 1;
        set_forward(m, !fwd);
        break;
    case 4:
        // Mode 4 keeps its direction, wraps to the other end of the list and stops there: forward
        // from keyframe 3 of four, it makes the closing leg to 0 and rests.
        m->next_keyframe = fwd ? 0 : l;
        m->stop_at = fwd ? 0 : l;
        break;
    case 5:
        // Mode 5 wraps the same way but clears the stop keyframe, so it circles on.
        m->next_keyframe = fwd ? 0 : l;
        m->stop_at = -1;
        break;
    default:
        // The remaining mode rests here with the direction turned, so the next activation runs
        // back the way it came.
        m->next_keyframe = -1;
        set_forward(m, !fwd);
        break;
    }
}

// One frame of a mover that slides between keyframes. It works out the leg's speed and adds this
// frame's step to travelled, then either sits out a pause, moves the offset along the leg, or
// handles the arrival and picks the next keyframe. next_keyframe is -1 at rest, and while pausing
// it equals current.
void translate_frame(mover_object* m) {
    m->head.physics.velocity = {0, 0, 0};
    // The room is closed only while the mover rests at keyframe 0; any movement or other resting
    // place opens it.
    set_door_room_closed(m, m->next_keyframe == -1 && m->current == 0);
    if (m->next_keyframe == -1) {
        // Whatever stops the mover just sets next_keyframe to -1; it leaves the active ring here,
        // on its following frame.
        active_remove(m);
        m->head.flags &= ~OF_MOVED;
        return;
    }
    m->head.flags |= OF_MOVED;
    m->mover_flags |= MOVER_HAS_MOVED | MOVER_POSE_CHANGED;
    loop_follows(m);
    const mover_keyframe* from = m->keyframes[m->current];
    const mover_keyframe* to = m->keyframes[m->next_keyframe];
    const float d = vector_distance(&from->position, &to->position);
    const float t = leg_time(m, from, to);
    // Full speed for the leg: the value itself with MOVER_SPEEDS, otherwise distance over time, so
    // 6 units in 3 s give 2 units per second.
    const float v = (m->mover_flags & MOVER_SPEEDS) ? t : t < NO_TIME ? 0.0f : d / t;
    float a = 0.0f;
    // A ramp of no time is no ramp.
    if (accel_time(from) > 0.0f && m->elapsed <= accel_time(from)) a = v / accel_time(from);
    // Braking evenly from v to zero covers v times the time over 2, so the ramp begins that far
    // from the end. At 2 units per second with 1 s of braking, that is the last 1 unit. It is
    // tested second, so it overrides a ramp up that is still running.
    if (decel_time(from) > 0.0f && m->travelled >= d - v * decel_time(from) / 2.0f) a = -v / decel_time(from);
    // The else branch is the first frame of a leg without a ramp up, which takes full speed at
    // once. Later frames with no ramp add zero and keep the speed they have.
    if (a != 0.0f || m->elapsed > 0.0f) {
        m->speed += a * Frametime;
        if (m->speed < MIN_SPEED) m->speed = MIN_SPEED;
        if (m->speed > v) m->speed = v;
    } else {
        m->speed = v;
    }
    m->elapsed += Frametime;
    // Arrival is judged by the distance before this step. If 4.9 of 5 units becomes 5.1, this
    // frame puts the mover exactly on the keyframe, and the next one, starting from 5.1, runs the
    // arrival code.
    const float before = m->travelled;
    m->travelled += m->speed * Frametime;

    const bool waiting = m->mover_flags & MOVER_WAITING;
    if (waiting) {
        if (!timestamp_elapsed(m->pause_timer)) return;
        // An auto-return mover that is still occupied starts its whole pause again, so it stays
        // out until its trigger's volume is clear for a check. Corpses hold it too, but start
        // fading and so do not count on it for good.
        if ((m->mover_flags & MOVER_AUTO_RETURN) && forward(m) && m->end_mode != 1 && volume_holds(m, false, true)) {
            timestamp_set(m->pause_timer, static_cast<int>(std::lround(pause_time(to) * 1000.0f)));
            return;
        }
    }
    // The end of a pause also counts as arriving: the code below then runs a second time for the
    // same keyframe, and waiting tells the two passes apart.
    const bool arrived = t < NO_TIME || waiting || before >= d;
    if (!arrived) {
        // On the way back to keyframe 0, a collidable entity in the trigger's volume sends the
        // mover out again. Corpses are not considered here.
        if ((m->mover_flags & MOVER_AUTO_RETURN) && m->next_keyframe == 0 && m->end_mode != 1 &&
            volume_holds(m, true, false)) {
            reverse(m);
            return;
        }
        if (m->travelled >= d) {
            // The last step lands on the keyframe itself, so overshoot and the rounding of the
            // summed steps are dropped.
            m->offset = to->position;
        } else {
            vector3 dir;
            vector_sub(&dir, &to->position, &from->position);
            vector_normalize(&dir);
            vector_scale_in_place(&dir, m->speed * Frametime);
            vector_add_in_place(&m->offset, &dir);
        }
        compose_pose(m);
        return;
    }
    const int32_t n = m->next_keyframe;
    m->offset = to->position;
    m->speed = 0.0f;
    m->travelled = 0.0f;
    m->current = n;
    compose_pose(m);
    // The keyframe's event fires once, on arriving; not again when its pause ends.
    if (!waiting) Services.event(event_uid(to), m->head.handle);
    // Returning here leaves next_keyframe at n, so the same keyframe is handled again when the
    // timer runs out. That second pass skips this block, or the pause would never end.
    if (!waiting && pause_time(to) > 0.0f) {
        m->mover_flags |= MOVER_WAITING;
        timestamp_set(m->pause_timer, static_cast<int>(std::lround(pause_time(to) * 1000.0f)));
        play_stop_sound(m);
        return;
    }
    if (n == m->stop_at) {
        m->next_keyframe = -1;
        m->elapsed = 0.0f;
        // If there was a pause, the stop sound already played when it began.
        if (!waiting) play_stop_sound(m);
        // A pause that ended at the stop keyframe is over: the next activation starts afresh.
        m->mover_flags &= ~MOVER_WAITING;
        // At rest the direction points back into the list. With a single keyframe both tests hold
        // and the second one wins, leaving it forward.
        if (n == last(m)) set_forward(m, false);
        if (n == 0) set_forward(m, true);
        return;
    }
    // The next leg follows straight on. Start sounds play again only after a pause, since without
    // one the stop sound was not played and the loop is still running.
    const int32_t step = forward(m) ? n + 1 : n - 1;
    if (step < 0 || step > last(m)) end_of_list(m);
    else m->next_keyframe = step;
    if (waiting) {
        m->mover_flags &= ~MOVER_WAITING;
        if (m->next_keyframe != -1) play_start_sounds(m);
    }
    m->elapsed = 0.0f;
}

// One frame of a door, which has its whole swing in keyframe 0 and moves its angle between 0 and
// m->swing. next_keyframe is 0 while it works and -1 at rest, and the forward flag means opening.
// Time, not angle, decides when a swing is over.
void door_frame(mover_object* m) {
    const mover_keyframe* k = m->keyframes[0];
    // The direction is turned at the end of each swing, so a door at rest with forward set is one
    // whose next movement is to open: it is shut.
    set_door_room_closed(m, m->next_keyframe == -1 && forward(m));
    if (m->next_keyframe != -1) loop_follows(m);
    if (m->next_keyframe == -1) {
        active_remove(m);
        m->head.flags &= ~OF_MOVED;
        return;
    }
    if ((m->mover_flags & MOVER_WAITING) && !timestamp_elapsed(m->pause_timer)) {
        m->head.flags &= ~OF_MOVED;
        return;
    }
    if (m->mover_flags & MOVER_WAITING) {
        play_start_sounds(m);
        m->mover_flags &= ~MOVER_WAITING;
    }
    // A two-way door that is closing opens again when a collidable entity is in the trigger's
    // volume.
    if ((m->mover_flags & MOVER_TWO_WAY) && !forward(m) && volume_holds(m, true, false)) reverse(m);
    // Covers a door that began to close without a pause and so had no start sounds.
    // play_start_sounds sets the flag, which keeps this from repeating each frame.
    if (!(m->mover_flags & (MOVER_CLOSE_SOUND_PLAYED | MOVER_FORWARD))) play_start_sounds(m);
    m->mover_flags |= MOVER_HAS_MOVED | MOVER_POSE_CHANGED;
    m->head.flags |= DOOR_OBJECT_FLAGS;

    const float t = forward(m) ? forward_time(k) : return_time(k);
    m->elapsed += Frametime;
    // In mode 5 the time wraps before it can reach t, so the door turns on and on and the
    // end-of-swing code is not reached. The test on t keeps fmod from dividing by zero.
    if (m->end_mode == 5 && t > 0.0f) m->elapsed = std::fmod(m->elapsed, t);
    m->ramp_time += Frametime;
    float f = 1.0f;
    if (m->mover_flags & MOVER_SPEEDING_UP) {
        // The factor grows from 0 to 1 over the ramp: 0.5 s into a 2 s ramp gives a quarter of
        // full speed. With no ramp time the door is at full speed at once.
        f = accel_time(k) > 0.0f ? m->ramp_time / accel_time(k) : 1.0f;
        if (f >= 1.0f) {
            f = 1.0f;
            m->mover_flags &= ~MOVER_SPEEDING_UP;
        }
    } else if (m->mover_flags & MOVER_SLOWING_DOWN) {
        // The same ramp run downwards: 0.5 s into 2 s gives 0.75. At zero the door stops at
        // whatever angle it has reached, and the next frame takes it off the active ring.
        f = decel_time(k) > 0.0f ? 1.0f - m->ramp_time / decel_time(k) : 0.0f;
        if (f <= 0.0f) {
            f = 0.0f;
            m->next_keyframe = -1;
            m->ramp_time = 0.0f;
            m->mover_flags &= ~MOVER_SLOWING_DOWN;
            return;
        }
    }
    if (m->elapsed < t) {
        // Full rate is the swing spread over t, so 1.5 radians in 2 s is 0.75 radians per second,
        // negative when closing. A negative swing turns the door the other way without further
        // cases.
        m->angle += (forward(m) ? 1.0f : -1.0f) * f / t * m->swing * Frametime;
        m->angle = std::fmod(m->angle, TWO_PI);
        rebuild_rotation(m);
        return;
    }
    play_stop_sound(m);
    // The end angle is set outright, so whatever the frame steps added up to, the door finishes
    // exactly open or exactly shut.
    m->angle = forward(m) ? m->swing : 0.0f;
    m->current = m->next_keyframe;
    rebuild_rotation(m);
    Services.event(event_uid(k), m->head.handle);
    m->elapsed = 0.0f;
    m->ramp_time = 0.0f;
    // A two-way door that has opened waits and then closes by itself. Setting stop_at to 0 makes
    // the end of that closing swing match current, which leads to the final rest below.
    if ((m->mover_flags & MOVER_TWO_WAY) && forward(m) && pause_time(k) > 0.0f) {
        m->mover_flags |= MOVER_WAITING;
        timestamp_set(m->pause_timer, static_cast<int>(std::lround(pause_time(k) * 1000.0f)));
        m->stop_at = 0;
        set_forward(m, false);
        return;
    }
    // A door's current is 0 after a swing, so this holds while stop_at is -1, which means no last
    // swing has been set. Mode 1 rests after each swing, modes 2 and 4 mark the swing back as the
    // last, and the others keep swinging.
    if (m->current != m->stop_at) {
        set_forward(m, !forward(m));
        if (pause_time(k) > 0.0f) {
            m->mover_flags |= MOVER_WAITING;
            timestamp_set(m->pause_timer, static_cast<int>(std::lround(pause_time(k) * 1000.0f)));
        }
        switch (m->end_mode) {
        case 1: m->next_keyframe = -1; break;
        case 2:
        case 4: m->stop_at = 0; break;
        default: break;
        }
        return;
    }
    // The last swing is done. Clearing stop_at and turning the direction leave the door ready for
    // a new activation.
    m->next_keyframe = -1;
    m->stop_at = -1;
    m->head.physics.velocity = {0, 0, 0};
    set_forward(m, !forward(m));
}

// Hosts the record's members on the mover, as their offsets from it.
void host_members(mover_object* m, const level_mover_record* r) {
    // Runs after mover_create because the members store the mover's handle as host and parent.
    const bool moving = r->settings[0] || r->settings[2];
    for (int32_t i = 0; i < r->member_count; ++i) {
        game_object* obj = r->members[i].object;
        // The handle must lead back to this same object; a member that has gone, or whose place
        // another object has taken, is skipped.
        if (obj == nullptr || obj_from_handle(obj->handle) != obj) continue;
        obj->host = obj->parent = m->head.handle;
        obj->host_tag = -1;
        obj->host_offset_position = r->members[i].position;
        obj->host_offset_orientation = r->members[i].orientation;
        // Brushes already marked as moving are left out, so one is not moved over twice.
        if (obj->type == OBJ_MOVER_BRUSH && moving && !(obj->flags & OF_MOVING_BRUSH))
            obj_move_brush_to_moving(reinterpret_cast<mover_brush_object*>(obj));
    }
}

mover_object* create_from_level(const level_mover_record* r) {
    mover_object* m = mover_create(r);
    if (m != nullptr) host_members(m, r);
    return m;
}

void set_parent(mover_object* m, int32_t handle) { m->head.parent = handle; }


}  // namespace

void mover_set_services(const mover_services* services) { Services = services != nullptr ? *services : Default_services; }

// Fills in the level loader's call table, so records are turned into movers through
// create_from_level and set_parent.
void mover_init() {
    mover_level_reset();
    Level_object_calls.mover_create = create_from_level;
    Level_object_calls.mover_set_parent = set_parent;
    Level_object_calls.dest_brush_link_rooms = dest_brush_link_rooms;
}

// Forgets the lists without freeing the movers or clearing their links. The closing loop ends
// because each unlink takes the current head off the breakable list.
void mover_level_reset() {
    List_head = List_tail = nullptr;
    Count = 0;
    Active_head = nullptr;
    Active_count = 0;
    while (mover_brush_object* b = mover_brush_breakable_head()) mover_brush_breakable_unlink(b);
}

void mover_level_unload() {}

// Builds a resting mover from a record and appends it to the list. A missing record, one without
// keyframes, or a failed object creation gives null. The keyframe pointers are taken over from the
// record, and mover_destroy frees them.
mover_object* mover_create(const level_mover_record* r) {
    if (r == nullptr || r->keyframe_count <= 0) return nullptr;
    obj_create_info info;
    obj_create_info_init(&info);
    info.create_flags = OBJ_CREATE_NO_MESH;
    info.mass = 1.0f;
    info.radius = -1.0f;
    info.position = r->base_position;
    info.orientation = r->base_orientation;
    game_object* obj = obj_create(OBJ_MOVER, 0, OBJ_HANDLE_NONE, &info, MOVER_OBJECT_FLAG, nullptr);
    if (obj == nullptr) return nullptr;
    auto* m = reinterpret_cast<mover_object*>(obj);
    m->keyframe_count = r->keyframe_count < MOVER_MAX_KEYFRAMES ? r->keyframe_count : MOVER_MAX_KEYFRAMES;
    for (int32_t i = 0; i < m->keyframe_count; ++i) m->keyframes[i] = r->keyframes[i];
    obj->uid = m->keyframes[0]->uid;
    // Types outside 1 to 5 become mode 1, which stops at the end.
    m->end_mode = r->type >= 1 && r->type <= 5 ? r->type : 1;
    m->base_position = r->base_position;
    m->base_orientation = r->base_orientation;
    // MOVER_COMMIT_POSE makes the first mover_commit_pose go through even though nothing has moved
    // yet.
    m->mover_flags = r->flags | MOVER_COMMIT_POSE;
    m->swing = (m->mover_flags & MOVER_DOOR) ? r->angle : 0.0f;
    m->camera_path = (m->mover_flags & MOVER_CAMERA_PATH) ? r->spline_path : -1;
    m->next_camera_path = (m->mover_flags & MOVER_CAMERA_PATH) ? r->second_spline_path : -1;
    for (int32_t i = 0; i < 4; ++i) {
        m->sounds[i] = r->sounds[i];
        m->sound_instances[i] = -1;
    }
    if ((m->mover_flags & MOVER_HAS_DOOR_ROOM) && Level_state.static_solid != nullptr) {
        m->door_room = g_solid_room_by_uid(Level_state.static_solid, m->keyframes[0]->uid);
        if (m->door_room != nullptr) m->door_room->flags |= MOVER_ROOM_CONTROLLED;
    }
    matrix_identity(&m->rotation);
    m->current = r->keyframe_index >= 0 && r->keyframe_index < m->keyframe_count ? r->keyframe_index : 0;
    m->next_keyframe = -1;
    m->stop_at = -1;
    m->activator = OBJ_HANDLE_NONE;
    timestamp_clear(m->pause_timer);
    // A camera path takes its first pose here because compose_pose passes it by; a sliding mover
    // starts at its current keyframe's offset.
    if (m->mover_flags & MOVER_CAMERA_PATH) {
        spline_path_pose(m->camera_path, 0.0f, &obj->physics.position, &obj->physics.orientation);
    } else if (!(m->mover_flags & MOVER_DOOR)) {
        m->offset = m->keyframes[m->current]->position;
    }
    m->index = static_cast<uint8_t>(Count++);
    m->prev = List_tail;
    m->next = nullptr;
    if (List_tail != nullptr) List_tail->next = m;
    else List_head = m;
    List_tail = m;
    // The physics pose has to be composed before it is copied to the object's position and
    // orientation.
    compose_pose(m);
    obj_set_position(obj, &obj->physics.position);
    obj->orientation = obj->physics.orientation;
    set_door_room_closed(m, true);
    return m;
}

// Takes the mover off both lists and frees its keyframes; the object itself is not released here.
// The ring comes first, so no active neighbour keeps a pointer to it.
void mover_destroy(mover_object* m) {
    active_remove(m);
    for (int32_t i = 0; i < m->keyframe_count; ++i) mover_keyframe_free(m->keyframes[i]);
    m->keyframe_count = 0;
    // Checking the head and tail against m means a mover that is no longer listed, as after
    // mover_level_reset, does not disturb the lists.
    if (m->prev != nullptr) m->prev->next = m->next;
    else if (List_head == m) List_head = m->next;
    if (m->next != nullptr) m->next->prev = m->prev;
    else if (List_tail == m) List_tail = m->prev;
    m->next = m->prev = nullptr;
    if (Count > 0) --Count;
}

// A locked mover is not advanced at all, but it keeps its leg, speed and place on the active ring,
// so it carries on once unlocked.
void mover_do_frame(mover_object* m) {
    if (m->keyframe_count == 0 || (m->mover_flags & MOVER_LOCKED)) return;
    if (m->mover_flags & MOVER_CAMERA_PATH) mover_follow_path(m);
    else if (m->mover_flags & MOVER_DOOR) door_frame(m);
    else translate_frame(m);
}

// Until this runs, the object's pose is the old one and the physics pose the new one. A hosted
// mover keeps the pose it has, but its flags are cleared as well.
void mover_commit_pose(mover_object* m) {
    if (!(m->mover_flags & (MOVER_POSE_CHANGED | MOVER_COMMIT_POSE))) return;
    if (m->head.host == OBJ_HANDLE_NONE) {
        obj_set_position(&m->head, &m->head.physics.position);
        m->head.orientation = m->head.physics.orientation;
    }
    m->mover_flags &= ~(MOVER_POSE_CHANGED | MOVER_COMMIT_POSE);
}

namespace {

}  // namespace

// The spline path's pose at the time: its position keys as a keyframe track and its rotation
// keys' quaternions with their ease.
void spline_path_pose(int32_t path, float seconds, vector3* position, matrix3* orientation) {
    // Set first, so a path that does not exist or has no rotation keys yields identity. The
    // position is left untouched for a path that cannot be read.
    matrix_identity(orientation);
    if (path < 0 || path >= Level_spline_path_count) return;
    const level_spline_path& p = Level_spline_paths[path];
    if (p.key_count <= 0 || p.positions == nullptr) return;
    // Keys past the 64th are ignored; path_end_seconds uses the same limit, so the end time
    // belongs to the last key evaluated.
    constexpr int32_t MAX_KEYS = 64;
    keyframe_position_key positions[MAX_KEYS];
    keyframe_rotation_key rotations[MAX_KEYS];
    const int32_t n = p.key_count < MAX_KEYS ? p.key_count : MAX_KEYS;
    for (int32_t i = 0; i < n; ++i) {
        positions[i] = {p.positions[i].time, p.positions[i].position, p.positions[i].tangent_in,
                        p.positions[i].tangent_out};
        if (p.rotations != nullptr)
            rotations[i] = {p.rotations[i].time, p.rotations[i].rotation, static_cast<int8_t>(p.rotations[i].ease_in),
                            static_cast<int8_t>(p.rotations[i].ease_out)};
    }
    keyframe_track track{static_cast<uint16_t>(n), static_cast<uint16_t>(p.rotations != nullptr ? n : 0), positions,
                         rotations};
    // Key times are in ticks of 1/4800 s: 0.5 s is tick 2400.
    const int32_t ticks = static_cast<int32_t>(seconds * 4800.0f);
    keyframe_eval_position(&track, position, ticks);
    if (track.rotation_count > 0) keyframe_eval_rotation(&track, orientation, ticks);
}

namespace {

// Does not check the index or the positions; mover_follow_path has done so before calling.
float path_end_seconds(int32_t path) {
    const level_spline_path& p = Level_spline_paths[path];
    const int32_t n = p.key_count < 64 ? p.key_count : 64;
    return n > 0 ? static_cast<float>(p.positions[n - 1].time) / 4800.0f : 0.0f;
}

float path_start_seconds(int32_t path) {
    return static_cast<float>(Level_spline_paths[path].positions[0].time) / 4800.0f;
}

}  // namespace

// Moves a camera path on by one frame, and only while there is a living player with an entity.
// When the time passes the last key it fires the path's uid, then goes to the second path,
// repeats, or ends.
void mover_follow_path(mover_object* m) {
    if (Main_player == nullptr || player_is_dead(Main_player) || player_has_no_entity(Main_player)) return;
    const int32_t path = m->camera_path;
    if (path < 0 || path >= Level_spline_path_count || Level_spline_paths[path].key_count <= 0 ||
        Level_spline_paths[path].positions == nullptr ||
        (timestamp_valid(m->pause_timer) && !timestamp_elapsed(m->pause_timer))) {
        active_remove(m);
        return;
    }
    loop_follows(m);
    m->mover_flags |= MOVER_HAS_MOVED | MOVER_POSE_CHANGED;
    m->head.flags |= OF_MOVED;
    m->elapsed += Frametime;
    spline_path_pose(path, m->elapsed, &m->head.physics.position, &m->head.physics.orientation);
    if (m->elapsed <= path_end_seconds(path)) return;
    const level_spline_path& p = Level_spline_paths[path];
    // All bits set means there is nothing to fire. A trigger with the uid is preferred, and an
    // event is looked up only when there is none.
    if (p.value_uid != 0xFFFFFFFFu) {
        const int32_t uid = static_cast<int32_t>(p.value_uid);
        if (trigger_object* t = trigger_find_by_uid(uid)) trigger_fire(t, m->head.handle);
        else if (event_base* e = event_find_by_uid(uid)) event_activate(e, -1, -1, -1, 1);
    }
    // The second path is used up by clearing it. After that a path with its flag set repeats, and
    // one without it becomes -1, which takes the mover off the ring next frame.
    if (m->next_camera_path >= 0) {
        m->camera_path = m->next_camera_path;
        m->next_camera_path = -1;
    } else if (!p.flag) {
        m->camera_path = -1;
    }
    // The clock restarts at the first key's time rather than at zero, so a path whose first key is
    // at tick 2400 begins at 0.5 s.
    if (m->camera_path >= 0) m->elapsed = path_start_seconds(m->camera_path);
}

// Sets a resting mover going: picks the target keyframe, plays the start sounds and puts it on the
// active ring. The object held responsible is other if it exists, else the activator, and a hidden
// one is ignored.
void mover_activate(object_handle mover, object_handle activator, object_handle other) {
    mover_object* m = mover_from_handle(mover);
    if (m == nullptr || m->keyframe_count == 0) return;
    game_object* by = obj_from_handle(other);
    if (by == nullptr) by = obj_from_handle(activator);
    if (obj_is_hidden(by)) return;
    // An event that ran late starts the path further in, so 250 ms of lateness skips the first
    // 0.25 s.
    if (m->mover_flags & MOVER_CAMERA_PATH) m->elapsed += static_cast<float>(event_lateness_ms()) / 1000.0f;
    game_object* other_obj = obj_from_handle(other);
    if (other_obj != nullptr && other_obj->type == OBJ_ENTITY && !obj_is_player(other_obj) && !mover_is_open(m))
        entity_remember_mover(reinterpret_cast<entity*>(other_obj), m->head.handle);
    // A mover under way or pausing ignores a new activation; reversing is left to the frame code
    // and mover_reverse.
    if (m->next_keyframe != -1) return;
    if (m->mover_flags & MOVER_DOOR) {
        // A two-way door picks its swing by the side the object stands on: in front of the base's
        // forward direction gives the positive angle, behind it the negative. This is done only
        // when opening, so closing undoes the same swing.
        if ((m->mover_flags & MOVER_TWO_WAY) && forward(m)) {
            if (by == nullptr) fatal_error("Mover UID %d isn't activated by object", m->head.uid);
            vector3 to;
            vector_sub(&to, &by->position, &m->base_position);
            const float angle = m->keyframes[m->current]->angle;
            m->swing = vector_dot(&to, &m->base_orientation.forward) > 0.0f ? angle : -angle;
        }
        m->next_keyframe = 0;
        if (m->mover_flags & MOVER_DOOR_RAMPS) {
            m->elapsed = 0.0f;
            m->ramp_time = 0.0f;
            m->mover_flags = (m->mover_flags | MOVER_SPEEDING_UP) & ~MOVER_SLOWING_DOWN;
        }
    } else {
        const int32_t l = last(m);
        // Steps past either end wrap round. With last index 3, forward from 3 goes to 0 and
        // backward from 0 goes to 3.
        if (forward(m)) m->next_keyframe = m->current + 1 > l ? 0 : m->current + 1;
        else m->next_keyframe = m->current - 1 < 0 ? l : m->current - 1;
        // Mode 1 runs to the far end in its direction, and translate_frame stops it there.
        if (m->end_mode == 1) m->stop_at = forward(m) ? l : 0;
    }
    m->mover_flags |= MOVER_POSE_CHANGED;
    // A mode 1 door can come to rest with its waiting flag still set, since door_frame starts the
    // pause before it stops the door. Left set, it could delay this new swing.
    if (m->end_mode == 1) m->mover_flags &= ~MOVER_WAITING;
    play_start_sounds(m);
    if (obj_is_player(other_obj)) ai_alert_nearby(other_obj, &m->head.position, game_tbl_door_open_radius(), 0);
    active_add(m);
    // volume_holds later looks up this handle as a trigger to see whether the mover is occupied.
    m->activator = activator;
}

void mover_snap_doors() { Snap_doors = false; }

// A door with ramps slows down and stops in door_frame; anything else loses its target at once and
// leaves the ring on its next frame.
void mover_stop(object_handle mover) {
    mover_object* m = mover_from_handle(mover);
    if (m == nullptr) return;
    if ((m->mover_flags & MOVER_DOOR) && (m->mover_flags & MOVER_DOOR_RAMPS)) {
        m->ramp_time = 0.0f;
        m->mover_flags = (m->mover_flags | MOVER_SLOWING_DOWN) & ~MOVER_SPEEDING_UP;
    } else {
        m->next_keyframe = -1;
    }
    m->speed = 0.0f;
}

void mover_lock(object_handle mover) {
    if (mover_object* m = mover_from_handle(mover)) m->mover_flags |= MOVER_LOCKED;
}

void mover_unlock(object_handle mover) {
    if (mover_object* m = mover_from_handle(mover)) m->mover_flags &= ~MOVER_LOCKED;
}

void mover_reverse(mover_object* m) {
    if (m != nullptr) reverse(m);
}

// Changes keyframe 0's forward and return values in place, so repeated calls compound. At 25
// percent faster, a 4 s time becomes 3 s, and a second call makes it 2.25 s.
void mover_scale_speed(mover_object* m, bool faster, float percent) {
    if (m == nullptr || m->keyframe_count == 0) return;
    mover_keyframe* k = m->keyframes[0];
    const float by = percent * 0.01f;
    for (float* t : {&k->values[1], &k->values[2]}) *t += (faster ? -by : by) * *t;
}

// The type is checked before the cast, so handles of other objects give null just as unresolved
// ones do.
mover_object* mover_from_handle(object_handle handle) {
    game_object* obj = obj_from_handle(handle);
    return obj != nullptr && obj->type == OBJ_MOVER ? reinterpret_cast<mover_object*>(obj) : nullptr;
}

// Matches the uid of any keyframe, not just the first, and returns the earliest created mover that
// has it.
mover_object* mover_find_by_brush(int32_t uid) {
    for (mover_object* m = List_head; m != nullptr; m = m->next)
        for (int32_t i = 0; i < m->keyframe_count; ++i)
            if (m->keyframes[i]->uid == uid) return m;
    return nullptr;
}

// A pausing mover counts as idle here, though mover_activate still refuses it because its
// next_keyframe is set.
bool mover_is_idle(const mover_object* m) { return m->next_keyframe == -1 || (m->mover_flags & MOVER_WAITING); }
bool mover_is_door(const mover_object* m) { return (m->mover_flags & MOVER_DOOR) != 0; }
bool mover_is_two_way(const mover_object* m) { return (m->mover_flags & MOVER_TWO_WAY) != 0; }
bool mover_is_auto_return(const mover_object* m) { return (m->mover_flags & MOVER_AUTO_RETURN) != 0; }

// Only one-way auto-return movers can be shut by this test: they are open when idle at keyframe 1.
// All others count as open, so entities do not remember them in mover_activate.
bool mover_is_open(const mover_object* m) {
    if (!mover_is_auto_return(m) || mover_is_two_way(m)) return true;
    return mover_is_idle(m) && m->current == 1;
}

void mover_local_pose(const mover_object*, vector3* position, matrix3* orientation) {
    *position = {0, 0, 0};
    matrix_identity(orientation);
}

mover_object* mover_list_first() { return List_head; }
mover_object* mover_list_next(const mover_object* m) { return m->next; }
int32_t mover_count() { return Count; }
int32_t mover_active_count() { return Active_count; }
// A lone active mover points to itself, so the test holds for a ring of one as well.
bool mover_is_active(const mover_object* m) { return m->active_next != nullptr; }

// Debug drawing: keyframe spheres (the next yellow, the current blue, others green), magenta
// lines between them, a cyan sphere at the mover with its uid, and keyframe 0's axes.
void mover_debug_draw(const mover_object* m) {
    if (m == nullptr || m->keyframe_count == 0) return;
    vector3 points[MOVER_MAX_KEYFRAMES];
    for (int32_t i = 0; i < m->keyframe_count; ++i) {
        // Keyframe positions are offsets along the world axes from the base.
        points[i] = m->base_position;
        vector_add_in_place(&points[i], &m->keyframes[i]->position);
    }
    for (int32_t i = 0; i + 1 < m->keyframe_count; ++i) {
        gr_set_color(255, 0, 255, 255);
        gr_3d_line(&points[i], &points[i + 1], GR_MODE_FLAT);
    }
    for (int32_t i = 0; i < m->keyframe_count; ++i) {
        // The next keyframe is tested first, so during a pause, when next and current are the
        // same, the sphere is yellow.
        if (i == m->next_keyframe) gr_set_color(255, 255, 0, 255);
        else if (i == m->current) gr_set_color(0, 0, 255, 255);
        else gr_set_color(0, 255, 0, 255);
        gr_3d_sphere(&points[i], 0.1f, GR_MODE_FLAT);
    }
    gr_set_color(0, 255, 255, 255);
    gr_3d_sphere(&m->head.position, 0.4f, GR_MODE_FLAT);
    float sx, sy;
    if (gr_project_point(&m->head.position, &sx, &sy)) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", m->head.uid);
        gr_string(static_cast<int32_t>(sx), static_cast<int32_t>(sy), text, -1, GR_MODE_BITMAP_FOG, false);
    }
    matrix3 axes;
    matrix_multiply(&m->base_orientation, &axes, &m->keyframes[0]->orientation);
    gr_3d_axes(&m->base_position, &axes, 1.0f);
}

void mover_debug_draw_all() {
    for (mover_object* m = List_head; m != nullptr; m = m->next) mover_debug_draw(m);
}
