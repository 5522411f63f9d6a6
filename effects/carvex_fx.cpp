// Carve effects: the cutter table, the request queue, the five-frame machine around the carve
// engine, the crater memory, the geometry reclaim and the `no_carvex_effects` switch.
#include "effects/carvex_fx.h"

#include <strings.h>

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "core/console.h"
#include "effects/debris.h"
#include "gameplay/foley.h"
#include "gameplay/level.h"
#include "graphics/bitmap.h"
#include "multiplayer/multi.h"
#include "objects/dest_brush.h"
#include "objects/object.h"
#include "objects/object_pool.h"
#include "world/bbox_tree.h"
#include "world/carve.h"
#include "world/decal.h"
#include "world/dynamic_chunk.h"
#include "world/face.h"
#include "world/level_file.h"
#include "world/level_solid.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

// Turns each accepted request for a hole into a carve of the level solid that runs over several
// frames. carvex_fx_start checks a request and copies it into the queue; carvex_fx_frame first
// gives the geometry reclaim a turn, then either copies the oldest request into Current or runs
// one step of the carve in hand. The steps prepare the effects and candidate rooms, start the
// engine, run it until it is done, and clean up. All state is file-wide, so one carve runs at a
// time. Requests are refused until carvex_hole_load has built the cutter.
bool No_carvex_effects = false;

namespace {

constexpr uint32_t OBJ_IN_LIQUID = 0x20000;
// A squared distance, so no root is needed: 0.04 means craters within 0.2 units count as the same
// spot.
constexpr float CRATER_SAME_SQ = 0.04f;

// The reclaim keeps at least this much of each pool free.
constexpr int32_t RECLAIM_FACES = 650;
constexpr int32_t RECLAIM_FACE_VERTICES = 3000;
constexpr int32_t RECLAIM_VERTICES = 3000;
constexpr int32_t RECLAIM_BBOXES = 100;

// Both radii are measured from the cutter's own origin before scaling: inner to the nearest point
// of a face, outer to the farthest vertex.
struct carvex_hole {
    char name[16];
    g_solid* cutter;
    float inner_radius;
    float outer_radius;
};
carvex_hole Hole;
int32_t Hole_count = 0;

// Slot 0 is the oldest request; taking it shifts the rest down by one.
carvex_request Queue[CARVEX_QUEUE_MAX];
int32_t Queue_count = 0;

struct current_carve {
    carvex_request request;
    bool make_debris;
    bool make_decal;
    bool underwater;
    const g_solid* cutter;
    float inner_radius, outer_radius;
    // World radius of the hole cut down to a whole number; the decal, the debris, the candidate
    // test and the clean-up share it.
    int32_t radius;
    int32_t step;
    g_room* candidates[CARVEX_MAX_CANDIDATES];
    int32_t candidate_count;
};
current_carve Current;
int32_t Machine = -1;

// Used as a ring: once full, each new crater overwrites the oldest one.
carvex_crater Craters[CARVEX_CRATER_MAX];
// Keeps counting past the array size, so it is the total recorded since the last init, not the
// number of valid entries.
int32_t Crater_count = 0;

int32_t Flash_bitmap = -1;
int32_t Sound_carvex = -1;
int32_t Sound_underwater = -1;
bool Sounds_found = false;
// Set when an emptied room did not lift the pools back: no further room goes until a carve ends.
bool Reclaim_held = false;

// Filled by position, so the order must match the fields of carvex_engine.
const carvex_engine Real_engine = {boolean_start, boolean_step, g_solid_room_island_count, g_solid_room_island_remove};
const carvex_engine* Engine = &Real_engine;

g_solid* level() { return Level_state.static_solid; }

// One pool below its reserve is enough to call for a reclaim.
bool pools_short() {
    return g_face_pool_free_count() < RECLAIM_FACES || g_face_vertex_pool_free_count() < RECLAIM_FACE_VERTICES ||
           g_vertex_pool_free_count() < RECLAIM_VERTICES || g_bbox_pool_free_count() < RECLAIM_BBOXES;
}

bool in_liquid(int32_t source) {
    const game_object* obj = obj_from_handle(source);
    return obj != nullptr && (obj->flags & OBJ_IN_LIQUID);
}

// Copies the request, because the caller then shifts the queue over its slot. No step runs yet;
// the first one comes on the next frame.
void carvex_fx_begin(const carvex_request& r) {
    Current.request = r;
    Current.make_debris = !(r.flags & CARVEX_REQUEST_NO_DEBRIS);
    Current.make_decal = !(r.flags & CARVEX_REQUEST_NO_DECAL);
    Current.underwater = in_liquid(r.source);
    Current.cutter = carvex_hole_get(r.cutter, &Current.inner_radius, &Current.outer_radius);
    Current.candidate_count = 0;
    Current.step = 0;
}

void crater_decal(int32_t r) {
    const carvex_request& q = Current.request;
    if (multi_over_two_local_players() || !Current.make_decal) return;
    // A zero normal is what carvex_fx_start stores when the caller gave none; it has no direction
    // to project the decal along.
    if (q.normal.x == 0.0f && q.normal.y == 0.0f && q.normal.z == 0.0f) return;
    decal_info d{};
    d.pos = q.position;
    d.bitmap = Flash_bitmap;
    d.room = q.room;
    // The decal reaches well past the hole: a radius of 3 gives extents of 7.5.
    const float e = 2.0f * static_cast<float>(r) + 1.5f;
    d.extents = {e, e, e};
    d.flags = 0x800;
    d.alpha = 255;
    // The decal faces into the surface, so its forward axis is the reversed normal.
    const vector3 back = {-q.normal.x, -q.normal.y, -q.normal.z};
    matrix_from_unit_forward(&d.orient, &back);
    decal_create(&d);
}

// Only child rooms of the request's room can be cut, and only those marked carvable and not yet
// broken. Without a room the list stays empty, and past 32 matches the remaining rooms are left
// uncut.
void gather_candidates(float r) {
    const carvex_request& q = Current.request;
    Current.candidate_count = 0;
    const int32_t n = q.room != nullptr ? g_room_list_count(&q.room->child_rooms) : 0;
    for (int32_t i = 0; i < n && Current.candidate_count < CARVEX_MAX_CANDIDATES; ++i) {
        g_room* sub = g_room_list_get(&q.room->child_rooms, i);
        if (sub == nullptr || (sub->flags & G_ROOM_BROKEN) || !(sub->flags & G_ROOM_CARVABLE)) continue;
        const vector3& p = q.position;
        // Tests the position against the room's box grown by r on each side. With bbox_min.x at 10
        // and r at 3, x = 7 still passes and x = 6.9 does not.
        if (p.x < sub->bbox_min.x - r || p.x > sub->bbox_max.x + r || p.y < sub->bbox_min.y - r ||
            p.y > sub->bbox_max.y + r || p.z < sub->bbox_min.z - r || p.z > sub->bbox_max.z + r)
            continue;
        Current.candidates[Current.candidate_count++] = sub;
    }
}

// True when the spot was carved before: the carve then cuts nothing.
bool crater_known_or_record() {
    const carvex_request& q = Current.request;
    const int32_t number = q.room != nullptr ? q.room->index : -1;
    // Before the ring has wrapped only the first Crater_count slots hold data; afterwards all of
    // them do.
    const int32_t recorded = Crater_count < CARVEX_CRATER_MAX ? Crater_count : CARVEX_CRATER_MAX;
    for (int32_t i = 0; i < recorded; ++i) {
        const carvex_crater& c = Craters[i];
        const float dx = c.position.x - q.position.x, dy = c.position.y - q.position.y, dz = c.position.z - q.position.z;
        // The room must match as well as the place. Offsets of 0.1 on each axis give 0.03 and
        // count as known; 0.2 and 0.1 on two axes give 0.05 and make a new crater.
        if (c.room_number == number && dx * dx + dy * dy + dz * dz <= CRATER_SAME_SQ) return true;
    }
    // The 1025th crater is recorded with a count of 1024 and so lands in slot 0.
    Craters[Crater_count % CARVEX_CRATER_MAX] = {number, q.position};
    ++Crater_count;
    return false;
}

// Decides how much of the carve happens. The decal comes before the candidate search, so it
// appears even where nothing can be cut.
void step_prepare() {
    const carvex_request& q = Current.request;
    // The cast drops the fraction, so a scaled radius of 3.7 works as 3 from here on.
    Current.radius = static_cast<int32_t>(q.scale * Current.outer_radius);
    const float r = static_cast<float>(Current.radius);
    crater_decal(Current.radius);
    gather_candidates(r);
    if (Current.candidate_count == 0) {
        // Jumps to the finish instead of ending here, so objects and glass shards near the blast
        // are still cleaned up.
        Current.step = 3;
        return;
    }
    if (Current.make_debris) carvex_debris_spawn(&q.position, r, &q.normal, q.room, Current.underwater);
    // Every projectile class answers "Carvex" for its carve sound.
    foley_play_on_object(Current.underwater ? Sound_underwater : Sound_carvex, &q.position, true);
    // Asked after debris and sound, so a repeated blast still shows and sounds and only the
    // cutting is left out. Spots without candidates never get recorded.
    if (crater_known_or_record()) {
        // These rooms were neither locked nor counted as carved, so the finish must not visit
        // them.
        Current.candidate_count = 0;
        Current.step = 3;
        return;
    }
    Current.step = 1;
}

// The lock keeps these rooms out of the reclaim's scoring while the engine works on them over
// several frames; the raised carve_count later feeds that score.
void step_start() {
    const carvex_request& q = Current.request;
    for (int32_t i = 0; i < Current.candidate_count; ++i) {
        Current.candidates[i]->flags |= G_ROOM_CHUNKS_LOCKED;
        ++Current.candidates[i]->carve_count;
    }
    Engine->start(level(), Current.candidate_count, Current.candidates, Current.cutter, &q.position, &q.orientation,
                  q.scale, static_cast<int16_t>(Level_state.carve_texture), Current.inner_radius,
                  Current.outer_radius);
    Current.step = 2;
}

// Removes the pieces the cut left loose, unlocks the rooms and has their chunks and decals
// rebuilt, then clears what the hole caught.
void step_finish() {
    const carvex_request& q = Current.request;
    obj_box boxes[CARVEX_MAX_ISLAND_BOXES];
    int32_t box_count = 0;
    for (int32_t i = 0; i < Current.candidate_count; ++i) {
        g_room* room = Current.candidates[i];
        const int32_t islands = Engine->island_count(level(), room);
        for (int32_t k = 0; k < islands; ++k) {
            vector3 lo, hi;
            if (!Engine->island_remove(level(), room, k, &lo, &hi)) continue;
            // Past 32 boxes an island is still removed, but its box is no longer passed to the
            // object clean-up. Stored boxes are half a unit larger on each side.
            if (box_count < CARVEX_MAX_ISLAND_BOXES)
                boxes[box_count++] = {{lo.x - 0.5f, lo.y - 0.5f, lo.z - 0.5f}, {hi.x + 0.5f, hi.y + 0.5f, hi.z + 0.5f}};
        }
        room->flags &= ~G_ROOM_CHUNKS_LOCKED;
        dynamic_chunk_invalidate_room(room);
        dynamic_chunk_invalidate_room_decals(room);
    }
    const float r = static_cast<float>(Current.radius);
    obj_carve_cleanup(&q.position, r, boxes, box_count);
    glass_remove_shards_near(&q.position, r);
    Current.step = -1;
    // The end of a carve gives a held reclaim another try.
    Reclaim_held = false;
}

// True when the carve finished with this call.
bool carvex_fx_step() {
    // Runs one step per call. Any step outside 0 to 3 reports finished, so the machine returns to
    // idle.
    switch (Current.step) {
    case 0: step_prepare(); return false;
    case 1: step_start(); return false;
    case 2:
        // The engine returns true while it has work left, so this step repeats for as many frames
        // as it needs.
        if (!Engine->step()) Current.step = 3;
        return false;
    case 3: step_finish(); return true;
    default: return true;
    }
}

// Strips a room of its geometry but leaves the room itself in the level's list, marked broken so
// it is not carved or scored again.
void empty_room(g_solid* solid, g_room* room) {
    for (g_face* f = room->faces; f != nullptr;) {
        g_face* next = f->next;
        g_face_clear_vertices(f);
        f = next;
    }
    room->faces = nullptr;
    room->face_count = 0;
    // Only the three subtrees are freed. The root box stays, emptied, so room->bbox_tree remains a
    // usable pointer.
    if (g_bbox* root = room->bbox_tree) {
        g_bbox_free_tree(root->straddle);
        g_bbox_free_tree(root->first);
        g_bbox_free_tree(root->second);
        root->straddle = root->first = root->second = nullptr;
        root->faces = nullptr;
        root->face_count = 0;
    }
    room->flags |= G_ROOM_BROKEN;
    // Its render chunks were built from the faces just freed.
    dynamic_chunk_invalidate_room(room);
    dynamic_chunk_invalidate_room_decals(room);
    // The emptied faces leave their vertices unused; they go back to the pool too.
    g_solid_free_unused_vertices(solid);
}

}  // namespace

CONSOLE_BOOL(Cmd_no_carvex_effects, "no_carvex_effects", No_carvex_effects);

void carvex_hole_load() {
    Hole_count = 0;
    carvex_hole_add("Holey01.k3d");
}

// Returns the cutter's index, which can only be 0, or -1 for a null name or a full table. The same
// name in another case finds the existing entry. If the solid cannot be built the slot is still
// taken, and carvex_hole_get then yields null, so requests for it are refused.
int32_t carvex_hole_add(const char* name) {
    if (name == nullptr) return -1;
    if (Hole_count > 0 && strcasecmp(Hole.name, name) == 0) return 0;
    if (Hole_count >= 1) return -1;  // room for one cutter
    std::snprintf(Hole.name, sizeof Hole.name, "%s", name);
    Hole.cutter = g_solid_create_builtin_hole(name);
    Hole.inner_radius = FLT_MAX;
    Hole.outer_radius = 0.0f;
    if (Hole.cutter != nullptr) {
        const vector3 origin = {0, 0, 0};
        // Measures to the closest point of each face, since the middle of a face can be nearer
        // than its corners. A cube reaching 1 unit each way gives an inner radius of 0.9999 and an
        // outer one of about 1.7321.
        for (g_face* f = Hole.cutter->faces; f != nullptr; f = f->next) {
            g_face_compute_plane(f, nullptr);
            vector3 near;
            g_face_closest_point(f, &origin, &near);
            const float d = std::sqrt(near.x * near.x + near.y * near.y + near.z * near.z) - 0.0001f;
            if (d < Hole.inner_radius) Hole.inner_radius = d;
        }
        for (const g_vertex* v = Hole.cutter->vertices; v != nullptr; v = v->next) {
            const float d = vector_length(&v->position) + 0.0001f;
            if (d > Hole.outer_radius) Hole.outer_radius = d;
        }
    }
    return Hole_count++;
}

// The radii are unscaled. With a bad index the outputs are left untouched, so callers must test
// the result or preset them.
const g_solid* carvex_hole_get(int32_t index, float* inner_radius, float* outer_radius) {
    if (index < 0 || index >= Hole_count) return nullptr;
    if (inner_radius != nullptr) *inner_radius = Hole.inner_radius;
    if (outer_radius != nullptr) *outer_radius = Hole.outer_radius;
    return Hole.cutter;
}

// Forgets craters and queued requests and sets the machine idle; the cutter table is left alone.
void carvex_fx_init() {
    Flash_bitmap = bm_load("bdec_rflash01.tga");
    Current.step = -1;
    Current.candidate_count = 0;
    Crater_count = 0;
    // Repeated calls skip the sound lookup, since the handles are kept.
    if (!Sounds_found) {
        Sound_carvex = foley_find("Carvex");
        Sound_underwater = foley_find("Carvex Underwater");
        Sounds_found = true;
    }
    Machine = -1;
    Queue_count = 0;
    Reclaim_held = false;
}

bool carvex_fx_start(float radius, int32_t source, g_room* room, const vector3* position, const vector3* normal,
                     int32_t cutter, int32_t flags) {
    if (position == nullptr) return false;
    // Applied before the minimum is tested, so 0.7 becomes 1.05 and passes in multiplayer but is
    // refused otherwise.
    if (Multiplayer_active) radius *= 1.5f;
    if (room == nullptr) {
        if (level() == nullptr) return false;
        room = g_solid_find_room(level(), nullptr, position, position);
        if (room == nullptr) return false;
    }
    float inner = 0.0f, outer = 0.0f;
    // Written as a negated comparison so that a NaN radius is refused too.
    if (carvex_hole_get(cutter, &inner, &outer) == nullptr || !(radius >= 1.0f)) return false;

    carvex_request r{};
    r.cutter = cutter;
    r.room = room;
    r.source = source;
    r.position = *position;
    r.normal = normal != nullptr ? *normal : vector3{0, 0, 0};
    // Scales the cutter so its farthest vertex lands at the radius: radius 5 with an outer radius
    // of 2 gives 2.5. With CARVEX_MODEL_SIZE the radius only has to pass the minimum above.
    r.scale = (flags & CARVEX_MODEL_SIZE) ? 1.0f : radius / outer;
    if (flags & CARVEX_SOURCE_ORIENTATION) {
        const game_object* obj = obj_from_handle(source);
        if (obj != nullptr) r.orientation = obj->orientation;
        else matrix_identity(&r.orientation);
    } else {
        matrix_random_orientation(&r.orientation);
    }
    // The switch is read at queueing time, so changing it does not affect requests already
    // waiting.
    if ((flags & CARVEX_NO_DEBRIS) || No_carvex_effects) r.flags |= CARVEX_REQUEST_NO_DEBRIS;
    if ((flags & CARVEX_NO_DECAL) || No_carvex_effects) r.flags |= CARVEX_REQUEST_NO_DECAL;

    // Crowding: the five oldest stay, the newest takes the sixth place.
    if (Queue_count > CARVEX_QUEUE_KEEP) {
        // With six waiting the count drops to five, the loop has nothing to move, and the new
        // request overwrites slot 5. The one replaced was already reported as accepted.
        --Queue_count;
        for (int32_t i = CARVEX_QUEUE_KEEP; i < Queue_count; ++i) Queue[i] = Queue[i + 1];
    }
    if (Queue_count < CARVEX_QUEUE_MAX) Queue[Queue_count++] = r;
    return true;
}

bool carvex_fx_frame(float) {
    if (level() == nullptr) {
        Queue_count = 0;
        return false;
    }
    // Runs before the machine, and also while it is idle, so room is made before the next carve
    // starts.
    carvex_fx_reclaim_geometry();
    if (Machine < 0) {
        if (Queue_count == 0) return false;
        carvex_fx_begin(Queue[0]);
        // Taking the request uses a frame of its own. With an engine that finishes in one step, a
        // carve lasts five frames: this one plus steps 0 to 3.
        Machine = 1;
        --Queue_count;
        for (int32_t i = 0; i < Queue_count; ++i) Queue[i] = Queue[i + 1];
        return true;
    }
    ++Machine;
    if (carvex_fx_step()) Machine = -1;
    return true;
}

// Works because the frame that ends a carve still returns true, so the next call can fetch the
// next request.
void carvex_fx_drain() {
    while (carvex_fx_frame(0.03f)) {
    }
}

// Rooms of destroyed brushes that still have faces go first, in list order and without a score.
// Otherwise the carved, unlocked room with the highest score is chosen.
g_room* carvex_fx_reclaim_pick(const g_solid* solid) {
    if (solid == nullptr) return nullptr;
    for (g_room* r = solid->rooms; r != nullptr; r = r->next) {
        const dest_brush_record* brush = dest_brush_of_room(r);
        if (brush != nullptr && brush->destroyed && r->faces != nullptr) return r;
    }
    g_room* best = nullptr;
    int64_t best_score = 0;
    for (g_room* r = solid->rooms; r != nullptr; r = r->next) {
        if ((r->flags & (G_ROOM_BROKEN | G_ROOM_CHUNKS_LOCKED)) || !(r->flags & G_ROOM_CARVABLE) || r->carve_count < 1)
            continue;
        // A stamp ahead of the current frame would give a negative age, so the whole frame number
        // is used instead.
        const int64_t age = Render_frame_number >= r->frame_stamp ? int64_t{Render_frame_number} - r->frame_stamp
                                                                  : int64_t{Render_frame_number};
        // Each carve weighs as much as 500 frames of age: three carves at age 200 score 1700 and
        // beat one carve at age 1000, which scores 1500. On a tie the earlier room in the list
        // stays.
        const int64_t score = age + 500 * int64_t{r->carve_count};
        if (best == nullptr || score > best_score) {
            best = r;
            best_score = score;
        }
    }
    return best;
}

// Empties at most one room per call. If the pools are still short afterwards it holds back, so
// rooms are not stripped one after another for no gain.
bool carvex_fx_reclaim_geometry() {
    if (!pools_short() || Reclaim_held) return false;
    g_room* room = carvex_fx_reclaim_pick(level());
    if (room == nullptr) return false;
    empty_room(level(), room);
    if (pools_short()) Reclaim_held = true;
    return true;
}

// Keeps the pointer, not a copy, so the table must outlive its use.
void carvex_fx_set_engine(const carvex_engine* engine) { Engine = engine != nullptr ? engine : &Real_engine; }

int32_t carvex_fx_queue_count() { return Queue_count; }
// The pointer is into the live queue; a later frame or request can put another request in that
// slot.
const carvex_request* carvex_fx_queued(int32_t i) { return i >= 0 && i < Queue_count ? &Queue[i] : nullptr; }
int32_t carvex_fx_machine_state() { return Machine; }
int32_t carvex_fx_step_state() { return Current.step; }
int32_t carvex_fx_crater_count() { return Crater_count; }
int32_t carvex_fx_candidate_count() { return Current.candidate_count; }
