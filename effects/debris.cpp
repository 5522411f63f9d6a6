// Debris chunks: the pool and its rings, the carve rocks and gibs, the move with its bounces,
// water, glass and blood splats, the collision with the level, and the per-room draw.
#include "effects/debris.h"

#include <algorithm>
#include <cmath>

#include "audio_input/game_sound.h"
#include "core/random.h"
#include "effects/effect.h"
#include "effects/trails.h"
#include "gameplay/foley.h"
#include "gameplay/gameplay.h"
#include "graphics/bitmap.h"
#include "graphics/gr_vertex.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "models/static_mesh.h"
#include "objects/collide.h"
#include "objects/mover_brush.h"
#include "objects/physics.h"
#include "world/collide.h"
#include "world/decal.h"
#include "world/face.h"
#include "world/level_file.h"
#include "world/room.h"
#include "world/solid.h"

// Runs short-lived debris chunks from a fixed pool: creation, flight with bounces, fading and
// drawing. A chunk in use sits on the active ring and on its room's ring, otherwise on the free
// ring, and its room pointer tells the two states apart. debris_do_frame walks the active ring and
// frees or moves each chunk; the move asks debris_collide for a hit and answers it with a bounce,
// a blood splat or broken glass. debris_render_room draws from the room's ring. debris_init must
// run before chunks can be created, and debris_level_reset clears the pool and the room heads
// together.
debris_info Carvex_debris_info[DEBRIS_ROCK_KINDS];
int32_t Gib_splat_bitmap = -1;
int32_t Gib_trail_small = -1, Gib_trail_large = -1;
debris_stats Debris_stats;

namespace {

constexpr float TWO_PI = 6.2831853f;
constexpr float WATER_GRAVITY = 1.25f;
constexpr float WATER_SLOWDOWN = 0.4f;
// A limit on vertical velocity, not height: a chunk falling faster than this is freed.
constexpr float FALL_LIMIT = -100.0f;
constexpr int32_t IMPACT_SOUND_MS = 90;
constexpr int32_t SPLAT_MS = 150;

debris_chunk Chunks[DEBRIS_MAX];
debris_chunk* Free_ring = nullptr;
debris_chunk* Active_ring = nullptr;
int32_t Active_count = 0;
// One timer for all chunks, so a shower of rocks makes at most one impact sound per 90 ms.
timestamp Impact_sound_timer;

// Rings are circular; the head pointer is null when empty. The active and free rings share the
// chunk's next/prev pair, since a chunk is on exactly one of them.
void ring_append(debris_chunk** head, debris_chunk* c) {
    if (*head == nullptr) {
        c->next = c->prev = c;
        *head = c;
        return;
    }
    // The head's prev is the tail, so appending needs no walk. New chunks go last, which keeps the
    // head the oldest; debris_create relies on that when it recycles.
    debris_chunk* tail = (*head)->prev;
    c->prev = tail;
    c->next = *head;
    tail->next = c;
    (*head)->prev = c;
}

// The chunk must be on the ring that head belongs to, or the wrong head is changed. A chunk whose
// next is itself was the last one, so the ring becomes empty.
void ring_remove(debris_chunk** head, debris_chunk* c) {
    if (c->next == c) {
        *head = nullptr;
    } else {
        c->prev->next = c->next;
        c->next->prev = c->prev;
        if (*head == c) *head = c->next;
    }
    c->next = c->prev = nullptr;
}

// Uses its own pair of links, so a chunk can be on this ring and the active ring at once. The
// caller sets c->room.
void room_ring_append(g_room* room, debris_chunk* c) {
    if (room->debris == nullptr) {
        c->room_next = c->room_prev = c;
        room->debris = c;
        return;
    }
    debris_chunk* tail = room->debris->room_prev;
    c->room_prev = tail;
    c->room_next = room->debris;
    tail->room_next = c;
    room->debris->room_prev = c;
}

// Finds the ring through c->room and leaves that field set; the caller must then change or clear
// it.
void room_ring_remove(debris_chunk* c) {
    g_room* room = c->room;
    if (room == nullptr) return;
    if (c->room_next == c) {
        room->debris = nullptr;
    } else {
        c->room_prev->room_next = c->room_next;
        c->room_next->room_prev = c->room_prev;
        if (room->debris == c) room->debris = c->room_next;
    }
    c->room_next = c->room_prev = nullptr;
}

// The removal must come first, while c->room still names the old room.
void debris_set_room(debris_chunk* c, g_room* room) {
    room_ring_remove(c);
    c->room = room;
    if (room != nullptr) room_ring_append(room, c);
}

// Puts every chunk on the free ring. Room heads are not touched, so rooms that still point at
// chunks must be cleared by the caller.
void debris_pool_reset() {
    Free_ring = Active_ring = nullptr;
    Active_count = 0;
    for (debris_chunk& c : Chunks) {
        c = debris_chunk{};
        // Marks that there is no trail; debris_move treats 0 and up as a live one.
        c.trail = -1;
        ring_append(&Free_ring, &c);
    }
}

// Reads the first detail level of the first submesh only, and falls back to 0.1 when any part of
// that path is absent.
float mesh_radius(const k3d_mesh* mesh) {
    if (mesh == nullptr || mesh->submesh_count < 1 || mesh->submeshes == nullptr) return 0.1f;
    const k3d_submesh& s = mesh->submeshes[0];
    if (s.lod_count < 1 || s.lods[0] == nullptr || s.lods[0]->geometry == nullptr) return 0.1f;
    return s.lods[0]->geometry->sphere_radius;
}

float length(const vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
vector3 scaled(const vector3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
vector3 plus(const vector3& a, const vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vector3 minus(const vector3& a, const vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const vector3& a, const vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void segment_box(const vector3& a, const vector3& b, vector3* lo, vector3* hi) {
    *lo = {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)};
    *hi = {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)};
}

// Works out the fraction of the path flown from distances: from x = 0 to x = 4 with a hit at x = 1
// gives 0.25. A path of no length counts as a hit at its start.
debris_hit hit_of(const vector3& from, const vector3& to, const vector3& point, const vector3& normal, g_face* face) {
    const float whole = length(minus(to, from));
    const float f = whole > 0.0f ? std::clamp(length(minus(point, from)) / whole, 0.0f, 1.0f) : 0.0f;
    return {f, normal, point, face};
}

void blood_splat(debris_chunk* c, const debris_hit& hit) {
    decal_info d{};
    d.pos = hit.point;
    const vector3 back = scaled(hit.normal, -1.0f);
    matrix_from_unit_forward(&d.orient, &back);
    const float size = rand_float(0.25f, 0.5f);
    d.extents = {size, size, size};
    d.bitmap = Gib_splat_bitmap;
    d.room = c->room;
    // Splats fade with the time since the first touch: at 0.25 the alpha is 191. Before any touch
    // they are fully opaque.
    d.alpha = (c->flags & DEBRIS_TOUCHED) ? static_cast<uint8_t>(std::clamp((1.0f - c->contact_time) * 255.0f, 0.0f, 255.0f))
                                          : 255;
    d.flags = 0x42004;
    decal_create(&d);
    ++Debris_stats.splats;
    // Holds back this chunk's next splat for 150 ms.
    timestamp_set(c->event_time, SPLAT_MS);
}

// Splits the velocity into a part along the surface and a part into it. Friction takes a fixed
// amount off the first; the second is reversed and scaled by elasticity.
void bounce(debris_chunk* c, const debris_hit& hit, bool first_pass, float t, float g) {
    vector3 v = c->velocity;
    // debris_move took off gravity for the whole step before the flight. With t = 0.1, g = 10 and
    // a fraction of 0.25, 0.75 is given back. Later passes must not repeat this.
    if (first_pass) v.y += (1.0f - hit.fraction) * t * g;  // the unflown part's gravity comes back
    const vector3& n = hit.normal;
    const float vn = dot(v, n);
    const vector3 vt = minus(v, scaled(n, vn));
    const float vt_len = length(vt);
    vector3 out = {0, 0, 0};
    // Below the friction speed along the surface the chunk stops altogether, the rebound included.
    // Otherwise, moving (3, -4, 0) onto a floor with both factors at 0.5 leaves (2.5, 2, 0).
    if (vt_len >= c->friction) {
        const vector3 along = vt_len > 0.0f ? scaled(vt, c->friction / vt_len) : vector3{0, 0, 0};
        out = minus(minus(vt, along), scaled(n, vn * c->elasticity));
    }
    const float speed = length(out);
    // Turns the rebound in a random direction around its path at the same speed. Chunks that also
    // touched something last frame are left alone, and the speed test guards the division.
    if ((c->flags & DEBRIS_SCATTERS) && !(c->flags & DEBRIS_TOUCHED_LAST_FRAME) && speed > 0.0f) {
        const vector3 axis = scaled(out, 1.0f / speed);
        vector3 dir;
        vector_random_in_cone(&dir, &axis, 0.866f);
        c->velocity = scaled(dir, speed);
    } else {
        c->velocity = out;
    }
    // Uses the direction before scattering. A chunk slower than about 0.32 comes to rest unless it
    // was heading down, as it would on a steep face it can still fall from.
    const bool level_or_up = speed <= 0.0f || out.y / speed >= 0.0f;
    if (dot(c->velocity, c->velocity) < 0.1f && level_or_up) c->flags |= DEBRIS_AT_REST;
    if (c->flags & DEBRIS_SPINS) {
        vector_random_on_sphere(&c->spin_axis);
        // Each hit slows the spin; the carve rocks, with elasticity 0.25, keep 0.1875 of it.
        c->spin_speed *= c->elasticity * 0.75f;
    }
}

}  // namespace

// Gives callers a neutral description to adjust; the impact sound of -1 means silent.
void debris_info_init(debris_info* info) {
    info->elasticity = 0.5f;
    info->friction = 0.5f;
    info->impact_sound = -1.0f;
    info->mesh = nullptr;
    info->colour = {128, 128, 128, 255};
    info->flags = 0;
}

// Fills one description per rock mesh and empties the pool, so chunks alive at the call are lost.
void debris_init() {
    static const char* const Meshes[DEBRIS_ROCK_KINDS] = {"carvex_debris01.k3d", "carvex_debris02.k3d",
                                                          "carvex_debris03.k3d"};
    const int32_t sound = foley_find("Rock Impact");
    for (int32_t k = 0; k < DEBRIS_ROCK_KINDS; ++k) {
        debris_info& info = Carvex_debris_info[k];
        debris_info_init(&info);
        info.elasticity = 0.25f;
        info.friction = 0.3f;
        info.mesh = k3d_load(Meshes[k], 1, nullptr, 0, 0);
        info.impact_sound = static_cast<float>(sound);
        info.flags = DEBRIS_INFO_SPIN | DEBRIS_INFO_SCATTER | DEBRIS_INFO_BREAKS_GLASS;
    }
    debris_pool_reset();
}

void gib_init() {
    Gib_splat_bitmap = bm_load("BloodSplat-Drop.tga");
    Gib_trail_small = trail_type_find("gib_small");
    Gib_trail_large = trail_type_find("gib_large");
}

void debris_level_reset() {
    debris_pool_reset();
    // The pool reset has already unlinked the chunks, so a room head left set would point into the
    // free ring. Only rooms of the level loaded at the time of the call are cleared.
    if (g_solid* level = Level_state.static_solid)
        for (g_room* r = level->rooms; r != nullptr; r = r->next) r->debris = nullptr;
    timestamp_set(Impact_sound_timer, 0);
    Debris_stats = {};
}

// Returns a chunk to the free ring and stops its trail. A second call on the same chunk does
// nothing, because its room is already null.
void debris_free(debris_chunk* c) {
    if (c == nullptr || c->room == nullptr) return;  // only chunks in use have a room
    // Needs c->room, so it must run before that field is cleared below.
    room_ring_remove(c);
    ring_remove(&Active_ring, c);
    --Active_count;
    trail_stop(c->trail);
    c->trail = -1;
    c->room = nullptr;
    ring_append(&Free_ring, c);
}

// Takes a chunk from the free ring and sets it up from the description. Nothing is created when no
// room is given and none is found at the position.
void debris_create(const vector3* position, const matrix3* orientation, g_room* room, float vx, float vy, float vz,
                   const debris_info* info) {
    if (position == nullptr || info == nullptr) return;
    // With the pool used up, the oldest chunk gives way. This comes before the room lookup, so it
    // is lost even if that lookup then fails.
    if (Free_ring == nullptr && Active_ring != nullptr) debris_free(Active_ring);
    if (room == nullptr && Level_state.static_solid != nullptr)
        room = g_solid_find_room(Level_state.static_solid, nullptr, position, position);
    if (room == nullptr || Free_ring == nullptr) return;
    debris_chunk* c = Free_ring;
    ring_remove(&Free_ring, c);
    ring_append(&Active_ring, c);
    ++Active_count;
    c->room = room;
    room_ring_append(room, c);

    c->flags = 0;
    vector3 velocity = {vx, vy, vz};
    if (info->flags & DEBRIS_INFO_IN_WATER) {
        c->flags |= DEBRIS_IN_WATER;
        // Starting in water costs speed at once: 6 becomes 2.4.
        velocity = scaled(velocity, WATER_SLOWDOWN);
    }
    c->position = *position;
    if (orientation != nullptr) c->orientation = *orientation;
    else matrix_identity(&c->orientation);
    c->velocity = velocity;
    c->elasticity = info->elasticity;
    c->friction = info->friction;
    c->mesh = info->mesh;
    c->impact_sound = static_cast<int32_t>(info->impact_sound);
    c->colour = info->colour;
    timestamp_set(c->event_time, 0);
    c->trail = -1;
    c->contact_time = 0.0f;
    c->radius = mesh_radius(info->mesh);
    if (info->flags & DEBRIS_INFO_SPIN) {
        c->flags |= DEBRIS_SPINS;
        vector_random_on_sphere(&c->spin_axis);
        c->spin_angle = 0.0f;
        // One to three turns per second in air, at most one and a half in water. The water flag
        // must already be set above.
        c->spin_speed = (c->flags & DEBRIS_IN_WATER) ? rand_float(TWO_PI, 1.5f * TWO_PI) : rand_float(TWO_PI, 3.0f * TWO_PI);
    }
    // Copies the bits unchanged, so these two description flags must have the same values as
    // DEBRIS_SCATTERS and DEBRIS_BREAKS_GLASS.
    c->flags |= info->flags & (DEBRIS_INFO_SCATTER | DEBRIS_INFO_BREAKS_GLASS);
    if (info->flags & DEBRIS_INFO_SHORT_LIVED) {
        c->flags |= DEBRIS_SHORT_LIVED;
        timestamp_set(c->life, 400);
    } else {
        // Longer than the 4500 ms fade in debris_alpha, so a chunk stays fully opaque for its
        // first 500 to 1500 ms.
        timestamp_set_random(c->life, 5000, 6000);
    }
    if (info->flags & DEBRIS_INFO_GIB) {
        c->flags |= DEBRIS_GIB;
        // Chosen by mesh radius, which must be set by now; a chunk without a usable mesh has 0.1
        // and gets the small trail.
        const int32_t type = c->radius < 0.2f ? Gib_trail_small : Gib_trail_large;
        c->trail = type >= 0 ? trail_start(type, position) : -1;
    }
}

// One and a half rocks per cubic unit of a sphere, at most ten: radius 1 gives 6.28 and so 6
// rocks, while radius 2 already reaches the limit.
int32_t carvex_debris_count(float radius) {
    const float n = radius * radius * radius * 4.1887903f * 1.5f;
    return n >= 10.0f ? 10 : n <= 0.0f ? 0 : static_cast<int32_t>(n);
}

// Throws rocks outward at speed 6 from random points within half the radius. True means the
// arguments were usable, even if the count came to none.
bool carvex_debris_spawn(const vector3* position, float radius, const vector3*, g_room* room, bool underwater) {
    if (room == nullptr || position == nullptr) return false;
    const int32_t n = carvex_debris_count(radius);
    for (int32_t i = 0; i < n; ++i) {
        vector3 d;
        vector_random_unit(&d);
        const vector3 start = plus(*position, scaled(d, rand_float(0.0f, 0.5f) * radius));
        vector3 out = minus(start, *position);
        vector_normalize_safe(&out);
        vector3 dir;
        vector_random_in_cone(&dir, &out, 0.5f);
        const vector3 v = scaled(dir, 6.0f);
        // Dropping the fraction gives 0, 1 or 2 with almost equal chance; the clamp keeps the
        // index inside the table.
        const int32_t k = std::clamp(static_cast<int32_t>(rand_float(0.0f, 2.9999f)), 0, DEBRIS_ROCK_KINDS - 1);
        debris_info& info = Carvex_debris_info[k];
        // The description is shared by all carves, so the water bit must be set or cleared each
        // time, or the last blast's setting would carry over.
        if (underwater) info.flags |= DEBRIS_INFO_IN_WATER;
        else info.flags &= ~DEBRIS_INFO_IN_WATER;
        matrix3 identity;
        matrix_identity(&identity);
        debris_create(&start, &identity, room, v.x, v.y, v.z, &info);
    }
    return true;
}

// Looks for a hit in a fixed order: child rooms, the water surface, the chunk's own room, then
// mover brushes. The first hit found is returned without comparing distances with later groups. It
// also changes the chunk: crossing water can slow it, and a portal can move it to another room. A
// fraction of 1 means no hit.
debris_hit debris_collide(debris_chunk* c, const vector3* target) {
    debris_hit none = {1.0f, {0, 0, 0}, *target, nullptr};
    // Short-lived chunks fly through everything and make no splash.
    if (c->flags & DEBRIS_SHORT_LIVED) return none;
    const vector3 from = c->position;
    vector3 lo, hi;
    segment_box(from, *target, &lo, &hi);
    const vector3 segment[2] = {from, *target};

    g_room* room = c->room;
    const int32_t subs = g_room_list_count(&room->child_rooms);
    for (int32_t i = 0; i < subs; ++i) {
        g_room* sub = g_room_list_get(&room->child_rooms, i);
        if (sub == nullptr || (sub->flags & (G_ROOM_BROKEN | 0x20000000u | 0x40000u))) continue;
        collide_room_face out;
        if (collide_segment_room_first(sub, &lo, &hi, segment, &out))
            return hit_of(from, *target, out.point, out.normal, out.face);
    }

    // The flag limits each chunk to one splash in its life.
    if (!(c->flags & DEBRIS_ENTERED_WATER)) {
        g_face* surface = nullptr;
        if (g_room_liquid_crossing(room, &from, target, &surface) != 0 && surface != nullptr) {
            const vector3 d = minus(*target, from);
            const float across = dot(surface->plane.normal, d);
            // Solves the plane equation for the crossing point. Falling from y = 3 to y = 1
            // through a surface at y = 2 gives t = 0.5; the splash is then raised to 2.05, just
            // above the water.
            const float t = across != 0.0f ? -(dot(surface->plane.normal, from) + surface->plane.d) / across : 0.0f;
            vector3 at = plus(from, scaled(d, std::clamp(t, 0.0f, 1.0f)));
            at.y += 0.05f;
            matrix3 identity;
            matrix_identity(&identity);
            effect_tbl_play(effect_tbl_find("Small Splash"), room, &at, &identity, false, -1, -1, -1);
            ++Debris_stats.splashes;
            // A chunk created in water was slowed at creation, so it is not slowed again here.
            if (!(c->flags & DEBRIS_IN_WATER)) {
                c->flags |= DEBRIS_IN_WATER;
                c->velocity = scaled(c->velocity, WATER_SLOWDOWN);
            }
            c->flags |= DEBRIS_ENTERED_WATER;
        }
    }

    collide_room_face out;
    if (collide_segment_room_first(room, &lo, &hi, segment, &out)) {
        // Ids from 1 up mark portal faces; any other face, or a hit without one, stops the chunk.
        if (out.face == nullptr || out.face->portal_id < 1) return hit_of(from, *target, out.point, out.normal, out.face);
        // Through a portal into the room behind; a face naming no portal is no hit either.
        const g_solid* level = Level_state.static_solid;
        // The id stored on a face is two above the number the portal lookup takes.
        const g_portal* portal = level != nullptr ? g_solid_find_portal(level, out.face->portal_id - 2) : nullptr;
        if (portal != nullptr) {
            g_room* other = portal->room_a == room ? portal->room_b : portal->room_a;
            // Only the chunk's room changes. The rest of this path is tested against movers but
            // not against the new room's faces, which count from the next call.
            if (other != nullptr) debris_set_room(c, other);
        }
    }

    for (mover_brush_object* b = mover_brush_list_first(); b != nullptr; b = mover_brush_list_next(b)) {
        if (b->world.solid == nullptr) continue;
        const game_object& o = b->head;
        // Skips brushes whose box does not meet the path's box, before the costlier sphere query.
        if (hi.x < o.physics.box_min.x || lo.x > o.physics.box_max.x || hi.y < o.physics.box_min.y ||
            lo.y > o.physics.box_max.y || hi.z < o.physics.box_min.z || lo.z > o.physics.box_max.z)
            continue;
        // The brush's solid is tested in its own frame, so the query carries the brush's position
        // and orientation.
        collide_query q = {};
        q.frame_origin = o.position;
        q.frame_orientation = o.orientation;
        q.start = from;
        q.movement = minus(*target, from);
        collide_result r = {};
        r.fraction = 1.0f;
        collide_sphere_level(b->world.solid, &q, &r, true);
        if (r.hit_count <= 0) continue;
        vector3 normal, point;
        // The result comes back in brush space: the normal is only turned, while the point is
        // turned and then moved by the brush's position.
        vector_mul_matrix(&r.normal, &normal, &o.orientation);
        vector_mul_matrix(&r.hit_point, &point, &o.orientation);
        point = plus(point, o.position);
        return {std::clamp(r.fraction, 0.0f, 1.0f), normal, point, r.face};
    }
    return none;
}

// Applies gravity, then flies the chunk through the frame, handling up to three hits. It may free
// the chunk, so callers must not use it afterwards.
void debris_move(debris_chunk* c, float dt) {
    const float g = (c->flags & DEBRIS_IN_WATER) ? WATER_GRAVITY : physics_get_gravity();
    c->velocity.y -= g * dt;
    if (c->velocity.y < FALL_LIMIT) {
        debris_free(c);
        return;
    }
    // Counts the time since the first touch; blood splats fade with it and stop once it reaches 1.
    if (c->flags & DEBRIS_TOUCHED) c->contact_time += dt;
    bool hit_now = false;
    float t = dt;
    // Each pass flies only the time left: a hit halfway through 0.03 leaves 0.015. After three
    // hits the remaining time is dropped, which bounds the work in tight corners.
    for (int32_t pass = 0; pass < 3 && t > 0.0f && c->room != nullptr; ++pass) {
        const vector3 target = plus(c->position, scaled(c->velocity, t));
        const debris_hit hit = debris_collide(c, &target);
        if (hit.fraction >= 1.0f) {
            c->position = target;
            break;
        }
        hit_now = true;
        // Must come before DEBRIS_TOUCHED is set below, so that the first splat is fully opaque.
        if ((c->flags & DEBRIS_GIB) && timestamp_elapsed(c->event_time) && c->contact_time < 1.0f) blood_splat(c, hit);
        // Only glass in a detail room breaks. The chunk is not bounced then, and flies on from the
        // hit point with its velocity unchanged.
        const bool glass = (c->flags & DEBRIS_BREAKS_GLASS) && hit.face != nullptr && g_face_is_glass(hit.face) &&
                           hit.face->room != nullptr && (hit.face->room->flags & G_ROOM_DETAIL);
        if (glass) {
            vector3 dir = c->velocity;
            vector_normalize_safe(&dir);
            glass_shatter_face(hit.face, &hit.point, &dir, 20.0f);
        } else {
            bounce(c, hit, pass == 0, t, g);
        }
        c->position = hit.point;
        c->flags |= DEBRIS_TOUCHED;
        t = (1.0f - hit.fraction) * t;
    }
    // Sounds only on a new contact, so a chunk sliding along a floor stays quiet, as do chunks in
    // water.
    if (!(c->flags & DEBRIS_IN_WATER) && hit_now && !(c->flags & DEBRIS_TOUCHED_LAST_FRAME) && c->impact_sound >= 0 &&
        timestamp_elapsed(Impact_sound_timer)) {
        const int32_t sound = foley_pick_sound(c->impact_sound);
        if (sound >= 0) snd_play_3d(sound, &c->position, 1.0f, 0, 0);
        ++Debris_stats.impact_sounds;
        timestamp_set(Impact_sound_timer, IMPACT_SOUND_MS);
    }
    // Turns only in free flight; in a frame with a hit the orientation is left as it was.
    if ((c->flags & DEBRIS_SPINS) && !hit_now) {
        c->spin_angle += dt * c->spin_speed;
        matrix_from_axis_angle(&c->orientation, &c->spin_axis, c->spin_angle);
    }
    if (c->trail >= 0) trail_set_position(c->trail, &c->position);
    // Updated last, because the bounce and the impact sound above still need the previous frame's
    // value.
    if (hit_now) c->flags |= DEBRIS_TOUCHED_LAST_FRAME;
    else c->flags &= ~DEBRIS_TOUCHED_LAST_FRAME;
}

// Goes once around the active ring, with the count at entry as an upper bound.
void debris_do_frame() {
    debris_chunk* c = Active_ring;
    for (int32_t left = Active_count; left > 0 && c != nullptr; --left) {
        debris_chunk* next = c->next;
        // Worked out before the chunk can be freed. Freeing the head makes next the new head, and
        // a later test would then end the walk too early.
        const bool last = next == Active_ring;
        // Expiry comes first, so chunks at rest are freed too, and so are expired ones while the
        // game is paused.
        if (timestamp_elapsed(c->life)) debris_free(c);
        else if (!gameplay_is_paused() && !(c->flags & DEBRIS_AT_REST)) debris_move(c, Frametime);
        if (last || Active_ring == nullptr) break;
        c = next;
    }
}

// Opaque until the fade begins, then falling evenly to 0: with 2250 of 4500 ms left the alpha is
// 128.
int32_t debris_alpha(const debris_chunk* c) {
    const int32_t fade = (c->flags & DEBRIS_SHORT_LIVED) ? 200 : 4500;
    const int32_t left = timestamp_time_left(c->life);
    if (left > fade) return 255;
    return std::clamp(static_cast<int32_t>(static_cast<float>(left) / static_cast<float>(fade) * 255.0f + 0.5f), 0, 255);
}

void debris_render_room(g_room* room) {
    if (room == nullptr || room->debris == nullptr) return;
    mesh_queue_begin();
    debris_chunk* c = room->debris;
    // The ring is known to hold a chunk, so the body runs before the test; coming back to the head
    // ends it.
    do {
        if (c->mesh != nullptr && !gr_cull_sphere(&c->position, c->radius)) {
            mesh_render_params params;
            mesh_render_params_init(&params);
            params.flags |= 0x80;
            params.alpha = debris_alpha(c);
            params.rig_color[0] = c->colour.r;
            params.rig_color[1] = c->colour.g;
            params.rig_color[2] = c->colour.b;
            k3d_queue_render(c->mesh, &c->position, &c->orientation, &params, -1);
        }
        c = c->room_next;
    } while (c != room->debris);
    mesh_queue_draw();
}

debris_chunk* debris_first() { return Active_ring; }
// Gives null after the last chunk instead of going round again. Fetch the next chunk before
// freeing this one, since freeing moves it to the free ring.
debris_chunk* debris_next(const debris_chunk* c) {
    return c == nullptr || c->next == Active_ring ? nullptr : c->next;
}
int32_t debris_count() { return Active_count; }
debris_chunk* debris_room_first(const g_room* room) { return room != nullptr ? room->debris : nullptr; }
// Follows the ring of the chunk's current room, so a chunk that changes room during a walk leads
// into the other ring.
debris_chunk* debris_room_next(const debris_chunk* c) {
    return c == nullptr || c->room == nullptr || c->room_next == c->room->debris ? nullptr : c->room_next;
}
