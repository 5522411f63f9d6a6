// Glass shatter: the pending panes, the smash, the jittered cut into shards, the release of what
// rested on the glass, the brush shatter and the pane removal.
#include "effects/glass_shatter.h"

#include "audio_input/game_sound.h"
#include "core/intersect.h"
#include "core/random.h"
#include "effects/glass_shards.h"
#include "gameplay/foley.h"
#include "graphics/gr_3d.h"
#include "graphics/gr_screen.h"
#include "objects/mover_brush.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "player_weapons/projectile.h"
#include "world/bsp.h"
#include "world/carve.h"
#include "world/decal.h"
#include "world/face.h"
#include "world/level_file.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

#include <algorithm>
#include <cmath>

// Breaks four-cornered glass panes into shards and lets go of whatever rested on them. A pane of
// the level is marked pending, cut and sounded at once, but its room stays in the solid until
// glass_flush_pending removes it. A pane on a mover brush is cut and its brush deleted in the same
// call. Both ways read the face's corners, fill the one shared grid with build_grid and turn its
// cells into shards with cut_cells, so a grid must be used before the next cut overwrites it.
glass_grid_vertex Glass_grid[GLASS_GRID_SIZE][GLASS_GRID_SIZE];
int32_t Glass_grid_columns, Glass_grid_rows;
// Handle of the last smash sound, which glass_play_smash tests before starting another.
int32_t Glass_last_smash = -1;

namespace {

constexpr float PI = 3.14159265358979f;
constexpr uint32_t FACE_BRUSH_GLASS = 0x40;
constexpr uint32_t ROOM_GLASS_MARKS = G_ROOM_GLASS | G_ROOM_LIFE_GONE;
// Below this a side has no length to cut along (and no direction for the frame).
constexpr float DEGENERATE_SIDE = 0.001f;

// Rooms of broken panes waiting for removal, the first Pending_count entries being valid. The
// pointers must stay good until the flush.
g_room* Pending[GLASS_MAX_PENDING];
int32_t Pending_count;
int32_t Smash_row = -1;

// A shift of under half a grid step either way. Two neighbouring inner points stay at least a
// tenth of a step apart (1.45 against 1.55), so cells never fold over.
float jitter() { return rand_float(-0.45f, 0.45f); }

// The corners Q0..Q3 of a four-cornered face in ring order from its first, with the texture
// coordinates at Q0 and Q2.
struct pane_corners {
    vector3 q[4];
    float s0, t0, s2, t2;
};

bool read_corners(const g_face* face, pane_corners* c)
{
    // Only closed four-cornered faces can be cut, because the grid is spanned from one corner and
    // its two sides.
    if (face == nullptr || face->corner_count != 4 || face->ring == nullptr) return false;
    const g_face_vertex* v = face->ring;
    for (int k = 0; k < 4; ++k, v = v->next) {
        if (v == nullptr || v->vertex == nullptr) return false;
        c->q[k] = v->vertex->position;
        if (k == 0) c->s0 = v->u, c->t0 = v->v;
        // Q0 and Q2 lie diagonally opposite, so these two pairs are enough to interpolate s across
        // the pane and t along it.
        if (k == 2) c->s2 = v->u, c->t2 = v->v;
    }
    return true;
}

// Fills the grid over the face in the face's own space: x along Q3 − Q0, y along Q1 − Q0, each
// inner line jittered. False for a face too thin to cut.
bool build_grid(const g_face* face, const pane_corners& c, bool shift_texture, matrix3* frame)
{
    vector3 across, along;
    vector_sub(&across, &c.q[3], &c.q[0]);
    vector_sub(&along, &c.q[1], &c.q[0]);
    const float a = vector_length(&across), b = vector_length(&along);
    // Written as a negated test so that a side whose length is not a number is refused too.
    if (!(a >= DEGENERATE_SIDE && b >= DEGENERATE_SIDE)) return false;
    vector3 forward, up = along;
    vector_negated_copy(&face->plane.normal, &forward);
    vector_normalize_safe(&up);
    // Up follows the side Q0 to Q1 and forward points against the face normal. The grid is laid
    // out along this frame's right and up from Q0, so the face is treated as a rectangle.
    matrix_from_forward_up(frame, &forward, &up);
    // Number of grid lines, about four cells per unit of length and at least the two edges. A side
    // of 1.0 gives 6 lines and 5 cells, unless GLASS_GRID_SIZE caps it; a side of 0.2 gives 2
    // lines and a single cell.
    const int32_t nx = std::min(GLASS_GRID_SIZE, static_cast<int32_t>(std::floor(4.0f * a)) + 2);
    const int32_t ny = std::min(GLASS_GRID_SIZE, static_cast<int32_t>(std::floor(4.0f * b)) + 2);
    // With only two lines there are no inner points, so the step is never used and stays zero.
    const float dx = nx > 2 ? a / static_cast<float>(nx - 1) : 0.0f;
    const float dy = ny > 2 ? b / static_cast<float>(ny - 1) : 0.0f;
    float s_min = 0.0f, t_min = 0.0f;
    bool s_out = false, t_out = false;
    for (int32_t i = 0; i < nx; ++i) {
        for (int32_t j = 0; j < ny; ++j) {
            // Edge points keep their exact place across the edge and may only slide along it, so
            // the shards together still fill the pane's outline.
            const bool edge_x = i == 0 || i == nx - 1, edge_y = j == 0 || j == ny - 1;
            float x = i == 0 ? 0.0f : a, y = j == 0 ? 0.0f : b;
            if (!edge_x) x = (static_cast<float>(i) + jitter()) * dx;
            if (!edge_y) y = (static_cast<float>(j) + jitter()) * dy;
            glass_grid_vertex& g = Glass_grid[i][j];
            // Texture coordinates follow the jittered position, so the picture on the glass is
            // continuous over neighbouring shards.
            g.s = c.s0 + x / a * (c.s2 - c.s0);
            g.t = c.t0 + y / b * (c.t2 - c.t0);
            g.position = {c.q[0].x + x * frame->right.x + y * frame->up.x,
                          c.q[0].y + x * frame->right.y + y * frame->up.y,
                          c.q[0].z + x * frame->right.z + y * frame->up.z};
            // The very first point seeds both minima; starting from zero would hide that all
            // coordinates lie above 1.
            s_min = (i | j) ? std::min(s_min, g.s) : g.s;
            t_min = (i | j) ? std::min(t_min, g.t) : g.t;
            s_out |= g.s < 0.0f || g.s > 1.0f;
            t_out |= g.t < 0.0f || g.t > 1.0f;
        }
    }
    // Large texture coordinates come back near 0..1, where the glass bitmap is drawn plainly.
    if (shift_texture && (s_out || t_out)) {
        // Only whole numbers are subtracted, and only on an axis that left 0..1. Coordinates from
        // 3.25 to 4.25 become 0.25 to 1.25, and a minimum of -0.5 moves up to 0.5.
        const float ds = s_out ? std::floor(s_min) : 0.0f, dt = t_out ? std::floor(t_min) : 0.0f;
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t j = 0; j < ny; ++j) Glass_grid[i][j].s -= ds, Glass_grid[i][j].t -= dt;
    }
    // The counts are set only on success, so a refused face leaves the earlier grid and its size
    // in step.
    Glass_grid_columns = nx;
    Glass_grid_rows = ny;
    return true;
}

// What one cut needs besides the grid. The point and direction are borrowed from the caller and
// read only during cut_cells. Value initialisation leaves sub_room and brush false, the plain case
// of a pane in the level.
struct cut_setup {
    g_room* room;          // the owner, or the room the owners are looked up from
    bool sub_room;
    vector3 pane_centre;
    matrix3 frame;         // the shards' frame in the world
    const vector3* point;
    const vector3* direction;  // null: radial
    float damage;
    bool brush;            // shards of a mover brush: moving from the next frame, shorter lives
    vector3 brush_velocity;
};

// Makes one shard per cell, so 6 by 6 lines give 25. Grid positions and the frame must already be
// in world space.
void cut_cells(const cut_setup& c)
{
    for (int32_t i = 0; i + 1 < Glass_grid_columns; ++i) {
        for (int32_t j = 0; j + 1 < Glass_grid_rows; ++j) {
            glass_shard* s = nullptr;
            // The result is ignored on purpose: a stolen shard serves as well as a fresh one. Null
            // means no shard can be had at all, so the remaining cells are given up.
            glass_shard_alloc(&s, c.room);
            if (s == nullptr) return;
            // The corners run round the cell in the same order as Q0 to Q3 round the face, so the
            // quad does not cross itself.
            const glass_grid_vertex* v[4] = {&Glass_grid[i][j], &Glass_grid[i][j + 1], &Glass_grid[i + 1][j + 1],
                                             &Glass_grid[i + 1][j]};
            vector3 centre = {0, 0, 0};
            for (const glass_grid_vertex* g : v) vector_add_in_place(&centre, &g->position);
            vector_scale_in_place(&centre, 0.25f);
            s->centre = centre;
            s->orientation = c.frame;
            s->owner = c.room;
            // The pane may border several rooms, so the owner is looked up for each shard from its
            // own centre.
            if (c.sub_room) s->owner = g_solid_find_room(Level_state.static_solid, c.room, &c.pane_centre, &centre);
            if (s->owner == nullptr || !glass_shard_attach(s)) {
                // The shard is in no ring here and goes straight back to the pool. The loop goes
                // on, since the next cell may belong to a room that can take it.
                s->owner = nullptr;
                glass_shard_free(s);
                continue;
            }
            for (int k = 0; k < 4; ++k) {
                s->corners[k].offset = v[k]->position;
                // Stored relative to the centre and in the shard's frame, so that the starting
                // orientation puts each corner back exactly on its grid point.
                vector_world_to_local_point(&s->corners[k].offset, &centre, &c.frame);
                s->corners[k].s = v[k]->s;
                s->corners[k].t = v[k]->t;
            }
            vector_random_unit(&s->spin_axis);
            // Between half a turn and one full turn per second.
            s->spin_speed = rand_float(PI, 2.0f * PI);
            if (c.direction != nullptr) glass_shard_launch_directed(s, c.point, c.direction, c.damage);
            else glass_shard_launch_radial(s, c.point, c.damage);
            if (c.brush) {
                // Replaces any hanging delay the directed launch chose. A shard it left at rest
                // then moves with the brush's velocity alone.
                timestamp_set(s->start_delay, 0);
                vector_add_in_place(&s->velocity, &c.brush_velocity);
                // 495 to 1006 ms, with no delay to add.
                s->life_ms = 495 + (zq2::rand() & 511);
                timestamp_set(s->death, s->life_ms);
            } else {
                // Has to follow the launch, which sets the start delay that the life is extended
                // by.
                glass_shard_set_life(s);
            }
        }
    }
}

// Child lists hang on the parent rooms, so every room of the solid is searched for one that lists
// this room.
bool listed_as_sub_room(const g_solid* solid, const g_room* room)
{
    for (const g_room* r = solid->rooms; r != nullptr; r = r->next)
        if (g_room_list_count_room(&r->child_rooms, room) > 0) return true;
    return false;
}

void cut_pane(g_face* face, const vector3* point, const vector3* direction, g_room* room, float damage)
{
    pane_corners corners;
    cut_setup c{};
    if (!read_corners(face, &corners) || !build_grid(face, corners, true, &c.frame)) return;
    c.room = room;
    // When the pane's centre lies in the pane's own room, every shard simply belongs to that room.
    // The lookup per shard is needed only when the pane is a child room inside another.
    c.sub_room = face->room != room && listed_as_sub_room(Level_state.static_solid, face->room);
    c.pane_centre = {(face->bounds_min.x + face->bounds_max.x) * 0.5f, (face->bounds_min.y + face->bounds_max.y) * 0.5f,
                     (face->bounds_min.z + face->bounds_max.z) * 0.5f};
    c.point = point;
    c.direction = direction;
    c.damage = damage;
    cut_cells(c);
}

void grow(vector3* lo, vector3* hi, float by)
{
    *lo = {lo->x - by, lo->y - by, lo->z - by};
    *hi = {hi->x + by, hi->y + by, hi->z + by};
}

void release_projectiles(const vector3& lo, const vector3& hi)
{
    for (projectile* p = Proj_ring_head; p != nullptr; p = proj_ring_next(p))
        if (intersect_box_box(&p->head.physics.box_min, &p->head.physics.box_max, &lo, &hi)) proj_support_removed(p);
}

// The characters and bodies lying on a glass floor fall once it breaks.
void wake_riders(const g_room* room, const vector3& lo, const vector3& hi)
{
    // A room without rings or with an empty object ring has nobody to wake.
    const obj_room_rings* rings = obj_room_rings_of(room);
    if (rings == nullptr || rings->objects == nullptr) return;
    game_object* o = rings->objects;
    int32_t n = 0;
    do {
        // The ring is walked from its head until it comes round again, with the object limit as a
        // second bound. Hidden objects and other types are left alone.
        if (!obj_is_hidden(o) && (o->type == OBJ_ENTITY || o->type == OBJ_CORPSE) &&
            intersect_box_box(&o->physics.box_min, &o->physics.box_max, &lo, &hi))
            physics_wake(o);
        o = o->room_next;
    } while (o != rings->objects && ++n < OBJ_MAX_OBJECTS);
}

void shatter_pane(g_face* face, const vector3* point, const vector3* direction, float damage)
{
    g_solid* solid = Level_state.static_solid;
    if (solid == nullptr) return;
    // Copies, because the box is widened below while the face keeps its own bounds.
    vector3 lo = face->bounds_min, hi = face->bounds_max;
    const vector3 centre = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    g_room* room = g_solid_find_room(solid, nullptr, &centre, &centre);
    // No room at the centre means no shards and no release, yet the pane stays pending and is
    // still removed at the flush.
    if (room == nullptr) return;
    cut_pane(face, point, direction, room, damage);
    // The margin lets things that only touch the glass count as overlapping it.
    grow(&lo, &hi, 0.1f);
    release_projectiles(lo, hi);
    const float sx = hi.x - lo.x, sy = hi.y - lo.y, sz = hi.z - lo.z;
    // A pane whose height is its smallest extent is a floor or ceiling. The margin adds 0.2 to all
    // three sizes and does not change the comparison: 4 by 0.1 by 3 becomes 4.2 by 0.3 by 3.2.
    if (sy < sx && sy < sz) wake_riders(room, lo, hi);
}

// Takes the room out of every list of the solid that can name it: all rooms, regular, detail and
// the child lists. It must be complete before g_room_free, or a list would keep a dangling
// pointer. Walking by link address removes a head like any other entry, and the counts drop only
// when the room was found.
void unlink_room(g_solid* solid, g_room* room)
{
    for (g_room** link = &solid->rooms; *link != nullptr; link = &(*link)->next)
        if (*link == room) {
            *link = room->next;
            break;
        }
    for (g_room** link = &solid->regular_rooms; *link != nullptr; link = &(*link)->next_regular)
        if (*link == room) {
            *link = room->next_regular;
            solid->regular_count -= 1;
            break;
        }
    for (g_room** link = &solid->detail_rooms; *link != nullptr; link = &(*link)->next_detail)
        if (*link == room) {
            *link = room->next_detail;
            solid->detail_count -= 1;
            break;
        }
    for (g_room* r = solid->rooms; r != nullptr; r = r->next) g_room_list_remove_room(&r->child_rooms, room);
}

// Order matters: decals, faces, shards and list entries all refer to the room, so the room is
// freed last.
void remove_pane(g_room* room)
{
    g_solid* solid = Level_state.static_solid;
    if (solid == nullptr) return;
    decal_remove_from_room(room);
    // Every face goes, however many the room holds: none may outlive its room.
    while (g_face* f = room->faces) {
        bsp_find_face_leaf(solid, f);
        // The loop ends only because this call takes the face off room->faces.
        g_solid_remove_face(solid, f);
    }
    // Shards the room itself owned would never be drawn again.
    for (int32_t i = 0; i < Glass_room_list_count; ++i) {
        glass_room_list& l = Glass_room_lists[i];
        if (l.room != room) continue;
        // Unlinking moves the head on, so taking the first shard again and again empties the ring.
        // Shards owned by neighbouring rooms fly on.
        while (glass_shard* s = l.first) {
            glass_shard_unlink(s);
            glass_shard_free(s);
        }
        // No pointer to the freed room stays in the table. The slot remains counted, and with its
        // ring empty glass_shard_attach can give it to another room once all slots are taken.
        l.room = nullptr;
    }
    unlink_room(solid, room);
    g_room_free(room);
}

// The first glass face of a brush's solid: its loose faces, then those of its rooms.
g_face* brush_glass_face(const mover_brush_object* brush)
{
    if (brush->world.solid == nullptr) return nullptr;
    for (g_face* f = brush->world.solid->faces; f != nullptr; f = f->next)
        if (f->flags & FACE_BRUSH_GLASS) return f;
    for (const g_room* r = brush->world.solid->rooms; r != nullptr; r = r->next)
        for (g_face* f = r->faces; f != nullptr; f = f->next)
            if (f->flags & FACE_BRUSH_GLASS) return f;
    return nullptr;
}

void to_world(vector3* p, const mover_brush_object* brush)
{
    vector_local_to_world_point(p, &brush->head.position, &brush->head.orientation);
}

// The face's box in the brush's space carried into the world: the box of its eight corners.
void brush_face_box(const g_face* face, const mover_brush_object* brush, vector3* lo, vector3* hi)
{
    // The lowest three bits of k pick the maximum over the minimum on x, y and z: k = 5 is maximum
    // x, minimum y, maximum z. All eight are needed because the brush may be turned.
    for (int k = 0; k < 8; ++k) {
        vector3 p = {(k & 1) ? face->bounds_max.x : face->bounds_min.x, (k & 2) ? face->bounds_max.y : face->bounds_min.y,
                     (k & 4) ? face->bounds_max.z : face->bounds_min.z};
        to_world(&p, brush);
        // The first corner starts the box, whatever lo and hi held before.
        if (k == 0) *lo = *hi = p;
        *lo = {std::min(lo->x, p.x), std::min(lo->y, p.y), std::min(lo->z, p.z)};
        *hi = {std::max(hi->x, p.x), std::max(hi->y, p.y), std::max(hi->z, p.z)};
    }
}

void cut_brush(mover_brush_object* brush, g_face* face, const vector3* point, const vector3* direction, float damage)
{
    pane_corners corners;
    matrix3 frame;
    // A brush in no room, or with a face that cannot be cut, gives no shards; glass_shatter_mover
    // still removes it.
    if (brush->head.room == nullptr || !read_corners(face, &corners) || !build_grid(face, corners, false, &frame))
        return;
    // The grid was built in the brush's own space and is moved to the world in place, before
    // cut_cells reads it.
    for (int32_t i = 0; i < Glass_grid_columns; ++i)
        for (int32_t j = 0; j < Glass_grid_rows; ++j) to_world(&Glass_grid[i][j].position, brush);
    cut_setup c{};
    matrix_multiply(&brush->head.orientation, &c.frame, &frame);  // each face row turned by the brush
    c.room = brush->head.room;
    c.point = point;
    c.direction = direction;
    c.damage = damage;
    c.brush = true;
    // Copied now, because the caller deletes the brush right after the cut.
    c.brush_velocity = brush->head.physics.velocity;
    cut_cells(c);
}

}  // namespace

void glass_shatter_level_start()
{
    // Entries are dropped without removing their rooms; glass_init calls this when it resets the
    // shards.
    Pending_count = 0;
    Glass_last_smash = -1;
    Smash_row = foley_find("Glass Smash");
}

int32_t glass_pending_count() { return Pending_count; }

bool glass_pane_is_pending(const g_room* room)
{
    return room != nullptr && std::find(Pending, Pending + Pending_count, room) != Pending + Pending_count;
}

// Claims the pane for breaking. A second hit before the flush fails here, and so does a pane that
// finds the list full, so neither one makes sound or shards.
bool glass_mark_pane(g_face* face)
{
    if (face == nullptr || face->room == nullptr || face->corner_count != 4) return false;
    if (glass_pane_is_pending(face->room) || Pending_count >= GLASS_MAX_PENDING) return false;
    Pending[Pending_count++] = face->room;
    return true;
}

void glass_play_smash(const vector3* position)
{
    // While one smash is heard no other starts, so a blast that breaks five panes gives one sound.
    if (snd_is_playing(Glass_last_smash)) return;
    Glass_last_smash = foley_play_on_object(Smash_row, position, true);
}

bool glass_shatter_face(g_face* face, const vector3* point, const vector3* direction, float damage)
{
    if (!glass_mark_pane(face)) return false;
    glass_play_smash(point);
    shatter_pane(face, point, direction, damage);
    return true;
}

bool glass_shatter_face_radial(g_face* face, const vector3* point, float damage)
{
    if (!glass_mark_pane(face)) return false;
    glass_play_smash(point);
    // The null direction makes cut_cells launch the shards radially, away from the point.
    shatter_pane(face, point, nullptr, damage);
    return true;
}

void glass_shatter_radius(const vector3* position, const vector3* box_min, const vector3* box_max, float damage,
                          float radius)
{
    if (g_solid* solid = Level_state.static_solid; solid != nullptr && radius > 0.0f) {
        for (g_room* r = solid->rooms; r != nullptr; r = r->next) {
            // Takes rooms that have the glass flag and lack G_ROOM_LIFE_GONE.
            if ((r->flags & ROOM_GLASS_MARKS) != G_ROOM_GLASS) continue;
            if (!intersect_box_box(&r->bbox_min, &r->bbox_max, box_min, box_max)) continue;
            const vector3 centre = {(r->bbox_min.x + r->bbox_max.x) * 0.5f, (r->bbox_min.y + r->bbox_max.y) * 0.5f,
                                    (r->bbox_min.z + r->bbox_max.z) * 0.5f};
            // Full damage at the centre, falling evenly to none at the radius. With radius 4 and
            // the pane's middle 1 away h is 0.75, so damage 40 costs 30 life.
            const float h = (radius - vector_distance(position, &centre)) / radius;
            if (h <= 0.0f) continue;
            r->life -= damage * h;
            // A life of exactly zero still holds. The broken room stays in solid->rooms until the
            // flush, so this walk can go on.
            if (r->life < 0.0f && r->faces != nullptr) glass_shatter_face_radial(r->faces, position, damage);
        }
    }
    for (mover_brush_object* b = mover_brush_list_first(); b != nullptr;) {
        // Read first, because glass_shatter_mover unlinks b.
        mover_brush_object* next = mover_brush_list_next(b);
        // Brushes have no life or falloff here: a glass brush whose box meets the blast box breaks
        // with the full damage.
        if (intersect_box_box(&b->head.physics.box_min, &b->head.physics.box_max, box_min, box_max)) {
            if (g_face* face = brush_glass_face(b)) {
                vector3 away;
                vector_sub(&away, &b->head.position, position);
                vector_normalize_safe(&away);
                glass_shatter_mover(b, face, position, &away, damage);
            }
        }
        b = next;
    }
}

// Needs no pending entry, since the brush goes away within the call. The result is true on every
// path, a null brush included.
bool glass_shatter_mover(mover_brush_object* brush, g_face* face, const vector3* point, const vector3* direction,
                         float damage)
{
    if (brush == nullptr) return true;
    glass_play_smash(point);
    // Without a face or solid, the brush's whole box decides which projectiles are released.
    vector3 lo = brush->head.physics.box_min, hi = brush->head.physics.box_max;
    if (face != nullptr && brush->world.solid != nullptr) {
        // Must come before the deletion: the cut and the box read the brush's solid, place and
        // velocity.
        cut_brush(brush, face, point, direction, damage);
        brush_face_box(face, brush, &lo, &hi);
    }
    obj_delete(&brush->head);
    if (brush->world.solid != nullptr) {
        // The decals go before the solid they lie on is freed.
        decal_remove_from_brush(&brush->world);
        g_solid_free(brush->world.solid);
        brush->world.solid = nullptr;
    }
    mover_brush_list_unlink(brush);
    mover_brush_breakable_unlink(brush);
    grow(&lo, &hi, 0.1f);
    release_projectiles(lo, hi);
    return true;
}

void glass_flush_pending()
{
    // Rooms must not vanish under a running boolean. The list is kept, so a later call removes the
    // panes.
    if (boolean_in_progress()) return;
    for (int32_t i = 0; i < Pending_count; ++i) remove_pane(Pending[i]);
    Pending_count = 0;
}

void glass_draw_web()
{
    gr_set_color(255, 255, 0, 255);
    // Shows the grid of the last successful cut, first the lines along the second index, then
    // those along the first. With no grid yet both counts are zero and nothing is drawn.
    for (int32_t i = 0; i < Glass_grid_columns; ++i)
        for (int32_t j = 0; j + 1 < Glass_grid_rows; ++j)
            gr_3d_line(&Glass_grid[i][j].position, &Glass_grid[i][j + 1].position, GR_MODE_FLAT);
    for (int32_t i = 0; i + 1 < Glass_grid_columns; ++i)
        for (int32_t j = 0; j < Glass_grid_rows; ++j)
            gr_3d_line(&Glass_grid[i][j].position, &Glass_grid[i + 1][j].position, GR_MODE_FLAT);
}
