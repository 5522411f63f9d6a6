// Lightning bolts: the emitters of the level's bolt table made into bolts, their strikes and
// drifting arcs, the rooms they are drawn and advanced with, the crackle, and the zap command.
#include "effects/bolt.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio_input/game_sound.h"
#include "core/console.h"
#include "core/curves.h"
#include "core/random.h"
#include "core/timer.h"
#include "gameplay/ambient.h"
#include "gameplay/foley.h"
#include "gameplay/gameplay.h"
#include "graphics/bitmap.h"
#include "graphics/gr_view.h"
#include "objects/object.h"
#include "objects/room_draw.h"
#include "player_weapons/player.h"
#include "world/level_file.h"
#include "world/level_scripting.h"
#include "world/room.h"

// Runs each bolt from its emitter to the screen. bolt_emitter_retarget describes an emitter,
// constructs the bolt in the slot of the same index, resolves its end object and finds its room.
// bolt_frame_all then steps the bolts whose room was drawn in the frame: a due timer starts an
// idle arc, and live arcs get new ends, control points and remaining life. bolt_room_render queues
// a room's bolts, and the callback leads to bolt_render, which jitters points along each curve
// before gr_3d_bolt draws them. The strike timer and the arcs' life are the state that links these
// steps.
bool Bolts_enabled = true;
bolt Bolts[BOLT_TABLE_MAX];

CONSOLE_BOOL(Cmd_bolts, "bolts", Bolts_enabled);

namespace {

int32_t Arc_sound_row = -1;
int32_t Arc_sound = -1;  // the last "Bolt Arc", shared by every bolt

// An end object by its uid; the zap command names the player's entity by its handle instead.
game_object* end_lookup(int32_t uid) {
    // The uid is tried before the handle, so a handle is used only when no object has that number
    // as its uid.
    if (uid == -1) return nullptr;
    if (game_object* o = obj_find_by_uid(uid)) return o;
    return obj_from_handle_live(uid);
}

game_object* live(int32_t handle) { return handle == -1 ? nullptr : obj_from_handle_live(handle); }

vector3 scaled(const vector3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
vector3 plus(const vector3& a, const vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

void random_offset(const vector3& jitter, float length, bool fixed, vector3* offset, vector3* drift) {
    // A fixed offset is the whole jitter vector and does not drift. Otherwise offset and drift get
    // separate random directions: with length 4 the arc is thrown 0 to 4 units out and moves 2 to
    // 4 units per second.
    if (fixed) {
        *offset = jitter;
        *drift = {0, 0, 0};
        return;
    }
    vector3 u;
    vector_random_unit(&u);
    *offset = scaled(u, rand_float(0.0f, length));
    vector_random_unit(&u);
    *drift = scaled(u, rand_float(length * 0.5f, length));
}

void arm(bolt* b) {
    // The intervals are in seconds and the timer takes milliseconds, so 0.2 to 1.0 becomes 200 to
    // 1000.
    timestamp_set_random(b->strike_timer, static_cast<int>(b->interval_min * 1000.0f),
                         static_cast<int>(b->interval_max * 1000.0f));
}

// A jitter vector of the length across the axis.
vector3 across(const vector3& axis, float length) {
    vector3 a = axis, side;
    vector_normalize_safe(&a);
    // An axis close to vertical is crossed with x instead of y, since a cross product of nearly
    // parallel vectors is too short to give a reliable direction. For the axis (0, 0, 1) and
    // length 2 the result is (-2, 0, 0).
    const vector3 up = std::fabs(a.y) < 0.9f ? vector3{0, 1, 0} : vector3{1, 0, 0};
    vector_cross(&a, &side, &up);
    vector_normalize_safe(&side);
    return scaled(side, length);
}

// What an emitter of the level file means: values 1 to 3 are the strip width, the point jitter
// and the spread of the arcs' inner control points; value 4 the points per arc, value 5 the
// flags; the two ranges the strike interval and the arc life. With an end object the direction
// is taken in that object's own frame.
void describe(const level_bolt_emitter* e, bolt_description* d) {
    std::memset(d, 0, sizeof *d);
    d->uid = e->uid;
    d->start_point = e->position;
    d->end_point = e->target_uid != -1 ? e->direction : plus(e->position, e->direction);
    d->start_jitter = d->end_jitter = across(e->direction, e->values[2]);
    d->width = e->values[0];
    d->point_jitter = e->values[1];
    d->points_per_arc = e->value_4;
    d->interval_min = e->range_1[0];
    d->interval_max = e->range_1[1];
    d->life_min = e->range_2[0];
    d->life_max = e->range_2[1];
    d->colour = {e->color[0], e->color[1], e->color[2], e->color[3]};
    d->flags = e->value_5;
    d->bitmap = -1;
    d->frame_count = 1;
    const size_t n = std::strlen(e->bitmap);
    // Only a name with something before the .kbm ending loads with a frame count. An empty name
    // leaves the bitmap at -1, which draws plain lines.
    if (n > 4 && strcasecmp(e->bitmap + n - 4, ".kbm") == 0) {
        int32_t rate = 0;
        d->bitmap = bm_load_with_frames(e->bitmap, &d->frame_count, &rate);
    } else if (n > 0) {
        d->bitmap = bm_load(e->bitmap);
    }
}

void zap_handler() {
    if (Console_help) console_printf("Usage: zap <num_segs> <jitter> <use_bitmap> <thickness>\n");
    if (!Console_run) return;
    bolt_description d{};
    console_get_arg(CONSOLE_ARG_INT);
    d.points_per_arc = Console_arg_int;
    console_get_arg(CONSOLE_ARG_FLOAT | CONSOLE_ARG_INT);
    d.point_jitter = Console_arg_float;
    const bool bitmap = (console_get_arg(CONSOLE_ARG_TRUE | CONSOLE_ARG_FALSE) & CONSOLE_ARG_TRUE) != 0;
    d.bitmap = -1;
    d.frame_count = 1;
    d.width = 0.1f;
    if (bitmap) {
        int32_t rate = 0;
        d.bitmap = bm_load_with_frames("bolt.tga", &d.frame_count, &rate);
        // The thickness is read only when a bitmap is asked for; plain lines keep the 0.1 set
        // above.
        console_get_arg(CONSOLE_ARG_FLOAT | CONSOLE_ARG_INT);
        d.width = Console_arg_float;
    }
    if (Main_player == nullptr) return;
    vector3 eye;
    matrix3 orient;
    player_get_view_camera(Main_player, &eye, &orient);
    d.uid = -1;
    d.start_point = eye;
    d.start_jitter = scaled(orient.forward, 5.0f);
    // The end point is in the frame of the player's entity, one unit along its up axis, because
    // the bolt is constructed with that entity as its end object.
    d.end_point = {0, 1, 0};
    d.end_jitter = {3, 0, 0};
    d.interval_min = 0.2f;
    d.interval_max = 1.0f;
    d.life_min = 0.25f;
    d.life_max = 1.5f;
    // 15 sets the four lowest flags: strike at once, fade, additive and fixed start. The fixed
    // start makes the forward vector above the exact offset of the first control point.
    d.flags = 15;
    d.colour = {240, 248, 255, 255};
    // The room check comes before the copy because the new bolt's slot is the emitter count after
    // it, less one. The record only claims that slot; the bolt is made from the description.
    if (Level_bolt_emitter_count >= BOLT_TABLE_MAX) return;
    level_bolt_emitter record{};
    record.uid = -1;
    record.target_uid = -1;
    if (!level_copy_bolt_emitter(&record)) return;
    bolt* b = &Bolts[Level_bolt_emitter_count - 1];
    bolt_construct(b, -1, player_entity_handle(Main_player), &d, true);
    bolt_retarget(b);
    ambient_create(-1, "electric_arc_01.wav", &eye, 5.0f, 1.0f, 1.0f, 0);
}

}  // namespace

CONSOLE_COMMAND(Cmd_zap, "zap", "generates a lightning bolt", zap_handler);

void bolt_construct(bolt* b, int32_t start_object, int32_t end_object_uid, const bolt_description* d, bool enabled) {
    // Zeroing leaves every arc idle with life 0, so a bolt constructed again loses its live arcs.
    std::memset(static_cast<void*>(b), 0, sizeof *b);
    b->uid = d->uid;
    b->start_object = start_object;
    b->end_object_uid = end_object_uid;
    b->end_object = -1;
    b->start_point = d->start_point;
    b->start_jitter = d->start_jitter;
    b->end_point = d->end_point;
    b->end_jitter = d->end_jitter;
    b->width = d->width;
    b->interval_min = d->interval_min;
    b->interval_max = d->interval_max;
    b->life_min = d->life_min;
    b->life_max = d->life_max;
    b->point_jitter = d->point_jitter;
    b->flags = d->flags;
    b->bitmap = d->bitmap;
    b->frame_count = d->frame_count;
    b->colour = d->colour;
    b->start_jitter_length = vector_length(&b->start_jitter);
    b->end_jitter_length = vector_length(&b->end_jitter);
    // Points per arc from a file or the console may be 0, negative or huge.
    int32_t inner = d->points_per_arc - 1;
    // An arc of 8 points per arc gets 7 inner points and is drawn as 8 pieces; 0 or 1 gives a
    // single straight piece from start to end.
    inner = inner < 0 ? 0 : inner > BOLT_INNER_POINTS_MAX ? BOLT_INNER_POINTS_MAX : inner;
    for (int32_t k = 0; k < BOLT_ARC_COUNT; ++k) {
        b->arcs[k].point_count = inner;
        // The arcs point into the bolt's own storage, so a bolt copied by assignment would still
        // write to the points of the original.
        b->arcs[k].points = b->point_storage[k];
    }
    b->enabled = enabled;
    b->constructed = true;
    timestamp_clear(b->strike_timer);
    bolt_find_room(b);
    if (b->flags & BOLT_FLAG_STRIKE_AT_ONCE) bolt_strike(b);
    else arm(b);
}

void bolt_destruct(bolt* b) {
    if (b == nullptr) return;
    for (bolt_arc& arc : b->arcs) {
        // Nothing is freed, as the points lie inside the bolt. Clearing the constructed flag below
        // is what keeps the slot out of drawing and stepping until it is constructed again.
        arc.life = 0.0f;
        arc.points = nullptr;
        arc.point_count = 0;
    }
    b->constructed = false;
    b->enabled = false;
    b->room = nullptr;
}

bolt* bolt_of_emitter(const level_bolt_emitter* e) {
    // The distance from the start of the emitter table is the slot, so emitter 3 owns Bolts[3].
    // The pointer must therefore point into that table, not to a copy of an emitter.
    const ptrdiff_t i = e - Level_bolt_emitters;
    return i >= 0 && i < BOLT_TABLE_MAX ? &Bolts[i] : nullptr;
}

void bolt_emitter_retarget(level_bolt_emitter* e) {
    bolt* b = bolt_of_emitter(e);
    if (b == nullptr) return;
    // The reader's pass after the level file makes each emitter's bolt afresh.
    bolt_description d;
    describe(e, &d);
    bolt_construct(b, -1, e->target_uid, &d, e->on);
    bolt_retarget(b);
}

void bolt_retarget(bolt* b) {
    // When the lookup finds nothing, the earlier handle and room stay as they were.
    game_object* o = end_lookup(b->end_object_uid);
    if (o == nullptr) return;
    b->end_object = o->handle;
    // The room found during construction took the end point as a world position; now that it moves
    // with the object, the middle of the bolt may lie in another room.
    bolt_find_room(b);
}

void bolt_end_world(const bolt* b, bool start, vector3* out) {
    const vector3& p = start ? b->start_point : b->end_point;
    const game_object* o = live(start ? b->start_object : b->end_object);
    if (o == nullptr) {
        *out = p;
        return;
    }
    // The point is turned by the object's orientation before its position is added; the other
    // order would swing the position about the world origin as well.
    vector_mul_matrix(&p, out, &o->orientation);
    vector_add_in_place(out, &o->position);
}

void bolt_find_room(bolt* b) {
    g_solid* level = Level_state.static_solid;
    b->room = nullptr;
    if (level == nullptr) return;
    vector3 a, z;
    bolt_end_world(b, true, &a);
    bolt_end_world(b, false, &z);
    const vector3 mid = scaled(plus(a, z), 0.5f);
    // The middle decides the room: ends at x = 0 and x = 10 are looked up at x = 5. If no room
    // holds that point, the start's room is taken.
    b->room = g_solid_find_room(level, nullptr, &mid, &mid);
    if (b->room == nullptr) b->room = g_solid_find_room(level, nullptr, &a, &a);
}

void bolt_turn_on(bolt* b) {
    b->enabled = true;
    // A timer of 0 makes the strike due at once rather than after an interval.
    timestamp_set(b->strike_timer, 0);
}

void bolt_segments_reset(bolt* b) {
    // The bolt stays constructed, so bolt_turn_on can start it again.
    b->enabled = false;
    for (bolt_arc& arc : b->arcs) arc.life = 0.0f;
}

void bolt_strike(bolt* b) {
    if (!Bolts_enabled) return;
    // Returning before the timer is armed leaves it elapsed, so the strike is tried again in the
    // next step until the end object exists.
    if (b->end_object_uid != -1 && end_lookup(b->end_object_uid) == nullptr) return;
    for (bolt_arc& arc : b->arcs) {
        // One strike starts one arc, in the first idle slot. With all four alive none is added,
        // but the timer is still armed for the next strike.
        if (arc.life > 0.0f) continue;
        random_offset(b->start_jitter, b->start_jitter_length, b->flags & BOLT_FLAG_FIXED_START, &arc.start_offset,
                      &arc.start_drift);
        random_offset(b->end_jitter, b->end_jitter_length, b->flags & BOLT_FLAG_FIXED_END, &arc.end_offset,
                      &arc.end_drift);
        arc.start = b->start_point;
        arc.end = b->end_point;
        arc.life = rand_float(b->life_min, b->life_max);
        break;
    }
    arm(b);
    // A bolt without a resolved end object makes no sound, which includes a strike made during
    // construction. One sound is shared, so a strike stays silent while the last one still plays.
    if (b->end_object == -1 || Arc_sound_row < 0 || (Arc_sound >= 0 && snd_is_playing(Arc_sound))) return;
    // Between the ends as they stand: an end held by an object is stored in its frame.
    vector3 a, z;
    bolt_end_world(b, true, &a);
    bolt_end_world(b, false, &z);
    const vector3 mid = scaled(plus(a, z), 0.5f);
    Arc_sound = foley_play_on_object(Arc_sound_row, &mid, true);
}

void bolt_frame(bolt* b) {
    // The strike comes before the loop so that a new arc gets its world ends and control points in
    // the same step.
    if (b->enabled && timestamp_valid(b->strike_timer) && timestamp_elapsed(b->strike_timer)) bolt_strike(b);
    const float dt = Frametime;
    const game_object* from = live(b->start_object);
    const game_object* to = live(b->end_object);
    for (bolt_arc& arc : b->arcs) {
        if (arc.life <= 0.0f) continue;
        arc.start_offset = plus(arc.start_offset, scaled(arc.start_drift, dt));
        arc.end_offset = plus(arc.end_offset, scaled(arc.end_drift, dt));
        bolt_end_world(b, true, &arc.start);
        bolt_end_world(b, false, &arc.end);
        vector3 so = arc.start_offset, eo = arc.end_offset;
        // The turned offset goes to a local copy. The stored one stays in the object's frame;
        // writing it back would add the object's rotation again on each step.
        if (from != nullptr && (b->flags & BOLT_FLAG_FIXED_START)) vector_mul_matrix(&arc.start_offset, &so, &from->orientation);
        if (to != nullptr && (b->flags & BOLT_FLAG_FIXED_END)) vector_mul_matrix(&arc.end_offset, &eo, &to->orientation);
        arc.control[0] = plus(arc.start, so);
        arc.control[1] = plus(arc.end, eo);
        arc.life -= dt;
    }
}

void bolt_render(bolt* b, const vector3* eye) {
    if (!b->constructed || !b->enabled) return;
    const bool paused = gameplay_is_paused();
    // While paused the points keep their last jitter and gr_3d_bolt is told to hold brightness and
    // width, so the bolt stands still.
    if (!paused)
        for (bolt_arc& arc : b->arcs) {
            if (arc.life <= 0.0f) continue;
            bezier_curve curve;
            bezier_init(&curve, &arc.start, &arc.control[0], &arc.control[1], &arc.end);
            const float n = static_cast<float>(arc.point_count);
            for (int32_t i = 0; i < arc.point_count; ++i) {
                vector3 at, u;
                bezier_evaluate(&curve, &at, static_cast<float>(i + 1) / (n + 2.0f));
                vector_random_unit(&u);
                // Each inner point moves by exactly the jitter distance in a random direction. The
                // two ends are not jittered, so the arc stays attached to them.
                arc.points[i] = plus(at, scaled(u, b->point_jitter));
            }
        }
    gr_3d_bolt(b, eye, paused);
}

void bolt_draw_callback(int32_t index, g_solid*) {
    if (index < 0 || index >= BOLT_TABLE_MAX) return;
    bolt_render(&Bolts[index], &gr_view.camera_copy);
}

void bolt_room_render(g_room* room) {
    for (int32_t i = 0; i < Level_bolt_emitter_count && i < BOLT_TABLE_MAX; ++i) {
        bolt* b = &Bolts[i];
        if (!b->constructed || !b->enabled || b->room != room) continue;
        // With its end object gone, bolt_end_world would return the stored point unchanged, and an
        // offset in the object's frame would pass for a world position.
        if (b->end_object_uid != -1 && live(b->end_object) == nullptr) continue;
        vector3 a, z;
        bolt_end_world(b, true, &a);
        bolt_end_world(b, false, &z);
        const vector3 mid = scaled(plus(a, z), 0.5f);
        // The radius reaches from the middle to an end: 5 for ends 10 units apart. The slot index
        // is passed along and comes back to bolt_draw_callback.
        portal_add_object(i, &mid, &mid, vector_distance(&mid, &a), bolt_draw_callback, 1, 0, 1, 1);
    }
}

void bolt_frame_all() {
    for (int32_t i = 0; i < Level_bolt_emitter_count && i < BOLT_TABLE_MAX; ++i) {
        bolt* b = &Bolts[i];
        // Bolts of rooms not drawn in this frame wait, timers and arcs alike.
        if (b->constructed && b->room != nullptr && b->room->frame_stamp == Render_frame_number) bolt_frame(b);
    }
}

void bolt_init_sound() {
    // A negative row means the sound was not found, and bolt_strike then plays none.
    Arc_sound_row = foley_find("Bolt Arc");
    Level_scripting_calls.bolt_emitter_retarget = bolt_emitter_retarget;
}

void bolts_level_reset() { Arc_sound = -1; }

void bolts_level_unload() {
    // The whole table is walked, whatever the emitter count is at that time.
    for (bolt& b : Bolts) bolt_destruct(&b);
}

// A unit step turns a zero vector into (1, 0, 0).
void bolt_segment_build(const vector3* eye, vector3* side_1, vector3* side_2, const vector3* direction,
                        const vector3* point, float width) {
    vector3 to_eye, side;
    vector_sub(&to_eye, eye, point);
    vector_normalize_safe(&to_eye);
    // The side is at right angles to both the piece and the line to the eye, so the strip shows
    // its full width. When the piece points straight at the eye the product is zero, and the safe
    // normalise gives the world x axis instead.
    vector_cross(direction, &side, &to_eye);
    vector_normalize_safe(&side);
    // Half the width goes to each side of the point: a width of 0.2 puts the corners 0.1 away.
    const float h = width / 2.0f;
    *side_1 = {point->x + side.x * h, point->y + side.y * h, point->z + side.z * h};
    *side_2 = {point->x - side.x * h, point->y - side.y * h, point->z - side.z * h};
}
