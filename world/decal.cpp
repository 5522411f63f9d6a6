// Decals: projection onto faces through the rooms' bbox trees, clipping and folding, ageing,
// recycling, and the hand-over of polygons when faces are replaced.
#include "world/decal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/bbox.h"
#include "core/console.h"
#include "core/fatal_error.h"
#include "core/fixed_pool.h"
#include "core/intersect.h"
#include "core/timer.h"
#include "world/poly_clip.h"
#include "world/bbox_tree.h"
#include "world/dynamic_chunk.h"
#include "world/face.h"
#include "world/material.h"
#include "world/portal.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"
#include "world/world_game_calls.h"

// Projects a box onto nearby level and brush faces and keeps the clipped pieces as polygons until
// they age out, are recycled or lose their face. Each record sits on one of two circular lists, in
// use or free, whose heads are plain sentinels. decal_project takes a record, gathers bounding-box
// trees and brushes, and clip_to_face cuts each face against the box's six planes. Each resulting
// polygon joins two rings, its decal's and its face's, and must leave both when freed.
// decal_do_frame ages and fades the records; decal_unlink_face moves polygons to replacement
// faces.
decal Decal_in_use;
int32_t Decal_in_use_count;
bool Decal_boxes;

CONSOLE_BOOL(Cmd_d_show_box, "d_show_box", Decal_boxes);

namespace {

// A face of more corners than this is not clipped; each of the box's six cuts adds at most one
// corner to a convex ring, and the buffers hold twice the limit.
constexpr int32_t DECAL_CLIP_MAX_CORNERS = 31;
constexpr int32_t DECAL_CLIP_CAPACITY = 2 * DECAL_CLIP_MAX_CORNERS;

decal Records[DECAL_POOL_SIZE];
// The head's next stays null until decal_init runs; decal_project uses that to initialise on first
// use.
decal Free_list;
fixed_pool<decal_polygon, DECAL_POLY_POOL_SIZE> Poly_pool("Decal poly pool");
int32_t Class_counts[3];  // 0x800, 0x1000, 0x2000
// Half the diagonal of a cube of side 1, about 0.866. Multiplied by the largest extent it gives a
// sphere that holds the decal's box however it is turned: extents 2, 1, 1 give a radius of 1.732.
constexpr float RADIUS_FACTOR = 0.5f * 1.73205f;

void show_poly_pool() {
    char line[160];
    console_printf("%s\n", fixed_pool_format_stats(&Poly_pool, line, sizeof line));
}
CONSOLE_COMMAND(Cmd_decal_poly_pool, "decal_poly_pool", "Shows decal pool stats", show_poly_pool);

vector3 add(const vector3& a, const vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vector3 sub(const vector3& a, const vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vector3 scale(const vector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(const vector3& a, const vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vector3 cross(const vector3& a, const vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
vector3 unit(const vector3& a) {
    float l = std::sqrt(dot(a, a));
    return l > 0.0f ? scale(a, 1.0f / l) : a;
}
// Row vector times the matrix (brush space to world rotation) and times its transpose.
vector3 rotate(const vector3& v, const matrix3& m) {
    return add(add(scale(m.right, v.x), scale(m.up, v.y)), scale(m.forward, v.z));
}
vector3 unrotate(const vector3& v, const matrix3& m) { return {dot(v, m.right), dot(v, m.up), dot(v, m.forward)}; }

// The first matching class wins, so a decal counts in one class at most, and -1 means it is not
// counted. The same flags are read again when the decal is freed, so class bits must not change
// while it is in use.
int32_t class_index(uint32_t flags) {
    return (flags & DECAL_CLASS_SCORCH) ? 0 : (flags & DECAL_CLASS_1000) ? 1 : (flags & DECAL_CLASS_2000) ? 2 : -1;
}

// Leaves d's own links stale, so a list_append has to follow. Loops that may free a decal read its
// next pointer beforehand for the same reason.
void list_unlink(decal* d) {
    d->prev->next = d->next;
    d->next->prev = d->prev;
}
// Adds at the tail, which keeps the in-use list in creation order and makes the free list hand out
// the longest-freed record first.
void list_append(decal* head, decal* d) {
    d->prev = head->prev;
    d->next = head;
    head->prev->next = d;
    head->prev = d;
}

// Boxes that merely touch count as overlapping.
bool boxes_overlap(const vector3& amin, const vector3& amax, const vector3& bmin, const vector3& bmax) {
    return amin.x <= bmax.x && amax.x >= bmin.x && amin.y <= bmax.y && amax.y >= bmin.y && amin.z <= bmax.z &&
           amax.z >= bmin.z;
}

// The oldest decal the test accepts (smallest creation time), null when none.
template <typename test>
decal* oldest(test accept) {
    decal* best = nullptr;
    for (decal* d = Decal_in_use.next; d != &Decal_in_use; d = d->next) {
        // The strict comparison keeps the earlier list entry when two decals share a creation
        // time.
        if (accept(d) && (best == nullptr || d->created < best->created)) best = d;
    }
    return best;
}

// A class_flag of 0 accepts every class. Only the flag is set here; decal_do_frame lowers the
// alpha and frees the decal. Decals already fading are passed over, so repeated calls reach
// successively younger ones.
void start_fading_oldest(uint32_t class_flag) {
    decal* d = oldest([class_flag](const decal* c) {
        return !(c->flags & (DECAL_LEVEL | DECAL_FADING)) && (class_flag == 0 || (c->flags & class_flag));
    });
    if (d != nullptr) d->flags |= DECAL_FADING;
}

bool face_has_decal(const g_face* face, const decal* d) {
    const decal_polygon* p = face->decals;
    if (p == nullptr) return false;
    do {
        if (p->owner == d) return true;
        p = p->next_in_face;
    } while (p != face->decals);
    return false;
}

// Turns the corners about the line where the face plane meets the decal plane, so that the
// face's plane becomes the decal's.
void fold(vector3* corners, int32_t count, const plane& face, const vector3& f, const vector3& pos) {
    // For unit normals the cross product's length is the sine of the angle between the planes and
    // the dot product below is its cosine. Nearly parallel planes have no usable meeting line, so
    // the corners stay as they are.
    vector3 axis = cross(face.normal, f);
    float s = std::sqrt(dot(axis, axis));
    if (s < 1e-6f) return;
    // A face plane satisfies normal · p + d = 0, hence the minus sign. h1 and h2 are the two
    // planes' distances along their normals, from which the next step finds a point lying on both.
    float h1 = -face.d, h2 = dot(f, pos);
    vector3 on_line = scale(add(scale(cross(f, axis), h1), scale(cross(axis, face.normal), h2)), 1.0f / dot(axis, axis));
    vector3 k = scale(axis, 1.0f / s);
    float c = dot(face.normal, f);
    // Rodrigues' rotation about the unit axis k, applied relative to a point on the meeting line,
    // so corners on that line do not move.
    for (int32_t i = 0; i < count; ++i) {
        vector3 v = sub(corners[i], on_line);
        vector3 r = add(add(scale(v, c), scale(cross(k, v), s)), scale(k, dot(k, v) * (1.0f - c)));
        corners[i] = add(on_line, r);
    }
}

// Texture coordinates are stored with 4096 as 1.0, so 0.5 becomes 2048. Non-finite input, such as
// from a zero extent, becomes 0 because clamping would let a NaN through to the integer cast.
int16_t fixed(float x) {
    if (!std::isfinite(x)) x = 0.0f;
    return static_cast<int16_t>(std::clamp(x, 0.0f, 1.0f) * 4096.0f);
}

bool clip_to_face(decal* d, g_face* face, world_brush* brush, bool forced, bool brush_space);

// Brings the decal's centre into the brush's frame and compares it with the solid's bounds grown
// by the decal's radius. A sphere looks the same in both frames, so the decal's box need not be
// turned. The faces are then tried one by one, without a tree.
void offer_brush(decal* d, world_brush* b) {
    if (b->solid == nullptr) return;
    vector3 local = unrotate(sub(d->pos, *b->position), *b->orientation);
    float r = std::max({d->extents.x, d->extents.y, d->extents.z}) * RADIUS_FACTOR;
    if (!box_expanded_contains_point(&local, r, &b->solid->bounds_min, &b->solid->bounds_max)) return;
    for (g_face* f = b->solid->faces; f != nullptr; f = f->next) clip_to_face(d, f, b, false, true);
}

// Room trees are only collected here, while brush faces are clipped at once, so brush polygons
// come before those from the trees.
void gather_room(decal* d, g_room* room, std::vector<g_bbox*>& trees) {
    for (int32_t i = 0, n = g_room_list_count(&room->child_rooms); i < n; ++i) {
        g_room* child = g_room_list_get(&room->child_rooms, i);
        if (child != nullptr && !(child->flags & G_ROOM_BROKEN) && child->bbox_tree != nullptr)
            trees.push_back(child->bbox_tree);
    }
    // Level decals stop at the child rooms, since decal_face_accepts only lets them onto faces of
    // G_ROOM_DETAIL rooms.
    if (d->flags & DECAL_LEVEL) return;
    if (room->bbox_tree != nullptr) trees.push_back(room->bbox_tree);
    world_for_each_room_brush(room, [&](world_brush* b) { offer_brush(d, b); });
}

// A polygon from the pool; at 1200 the oldest ordinary decals give theirs back first.
decal_polygon* take_poly(const decal* d, bool forced) {
    while (Poly_pool.in_use >= DECAL_POLY_POOL_SIZE) {
        // A forced clip comes from decal_unlink_face, which holds a list of decals still to be
        // placed; it goes without a polygon rather than strip another decal.
        if (forced) return nullptr;
        // The victim must own polygons, so each round frees at least one and the loop ends. It
        // stays in the in-use list, empty, until the sweep at the end of decal_project frees it.
        decal* victim = oldest([d](const decal* c) { return c != d && !(c->flags & DECAL_LEVEL) && c->polys != nullptr; });
        if (victim == nullptr) return nullptr;
        decal_free_polygons(victim);
    }
    decal_polygon* p = fixed_pool_take(&Poly_pool);
    if (p == nullptr) fatal_error("Pool exceeded: %s", "Decal poly pool");
    return p;
}

// Adds at most one polygon of d to the face and returns whether it did. With brush_space the
// face's corners are in the brush's frame and are turned to world space for clipping. Forced skips
// decal_face_accepts only; the overlap, facing and corner limits still apply.
bool clip_to_face(decal* d, g_face* face, world_brush* brush, bool forced, bool brush_space) {
    if (!forced && !decal_face_accepts(face, d)) return false;
    // The same face can be offered twice, for example when two portals lead to the same
    // neighbouring room.
    if (face_has_decal(face, d)) return false;
    plane world = face->plane;
    vector3 bmin = d->bbox_min, bmax = d->bbox_max;
    if (brush_space && brush != nullptr) {
        world.normal = rotate(face->plane.normal, *brush->orientation);
        // Moving a plane by the brush's position shifts d by the normal's share of the move:
        // normal (0, 0, 1) with d -5 and a brush at z 10 gives d -15, the plane z = 15.
        world.d = face->plane.d - dot(world.normal, *brush->position);
        bmin = sub(bmin, *brush->position);
        bmax = sub(bmax, *brush->position);
    }
    if (!boxes_overlap(face->bounds_min, face->bounds_max, bmin, bmax)) return false;
    if (!box_straddles_plane(&d->bbox_min, &d->bbox_max, &world)) return false;
    const vector3& f = d->orient.forward;
    float facing = dot(world.normal, f);
    // The decal's stored forward points back against the projection, so a face must turn towards
    // it: 0.25 allows about 75 degrees between unit normals. Sorted faces take decals from either
    // side.
    if ((face->flags & G_FACE_SORTED) ? std::fabs(facing) < 0.25f : facing < 0.25f) return false;

    vector3 a[DECAL_CLIP_CAPACITY], b[DECAL_CLIP_CAPACITY];
    int32_t n = 0;
    for (const g_face_vertex* c = face->ring; c != nullptr; c = c->next) {
        // decal_face_accepts already refuses 32 corners, but a forced clip has skipped it, so the
        // buffer limit is checked here too.
        if (n == DECAL_CLIP_MAX_CORNERS) return false;  // more corners than the clipper takes
        vector3 p = c->vertex->position;
        a[n++] = brush_space && brush != nullptr ? add(rotate(p, *brush->orientation), *brush->position) : p;
        if (c->next == face->ring) break;
    }
    vector3* in = a;
    vector3* out = b;
    for (const plane& cut : d->planes) {
        // The buffers swap after each cut, so in holds the newest ring once the loop ends. A ring
        // that has grown past 31 corners is dropped before the next cut: 31 corners gaining one
        // makes 32, which becomes 0 and is refused.
        n = n <= DECAL_CLIP_MAX_CORNERS ? poly_clip_plane(n, in, out, &cut, DECAL_CLIP_CAPACITY) : 0;
        if (n < 3) return false;
        std::swap(in, out);
    }
    if (n > DECAL_POLY_MAX_CORNERS) return false;
    // The polygon is taken only after the geometric tests have passed, so no later return can
    // leave one taken but unlinked.
    decal_polygon* poly = take_poly(d, forced);
    if (poly == nullptr) return false;

    vector3 folded[DECAL_POLY_MAX_CORNERS];
    std::copy(in, in + n, folded);
    // Folding affects the texture coordinates only; the stored corners come from the unfolded
    // ring. It keeps the image from stretching on slanted faces, while DECAL_FLAT projects
    // straight on.
    if (!(d->flags & DECAL_FLAT)) fold(folded, n, world, f, d->pos);
    // Mirroring replaces a coordinate t with 1 - t. At a quarter of the width right of centre, u
    // is 0.75 and is stored as 3072; mirrored, (0.75 - 1) * -1 gives 0.25, stored as 1024.
    const float su = (d->flags & DECAL_MIRROR_U) ? -1.0f : 1.0f, cu = (d->flags & DECAL_MIRROR_U) ? -1.0f : 0.0f;
    const float sv = (d->flags & DECAL_MIRROR_V) ? -1.0f : 1.0f, cv = (d->flags & DECAL_MIRROR_V) ? -1.0f : 0.0f;
    poly->count = static_cast<int16_t>(n);
    for (int32_t i = 0; i < n; ++i) {
        vector3 rel = sub(folded[i], d->pos);
        poly->u[i] = fixed((dot(rel, d->orient.right) / d->extents.x + 0.5f + cu) * su);
        poly->v[i] = fixed((0.5f + cv - dot(rel, d->orient.up) / d->extents.y) * sv);
        // Corners go back into the brush's frame so that the polygon stays attached when the brush
        // moves.
        poly->corners[i] = brush_space && brush != nullptr ? unrotate(sub(in[i], *brush->position), *brush->orientation) : in[i];
    }
    poly->brush = brush;
    poly->face = face;
    poly->owner = d;
    // The first polygon sets the decal's colour to the average of its face's corner colours; later
    // polygons leave it alone. A decal that lost all its polygons takes its colour anew from the
    // next face it lands on.
    if (d->polys == nullptr && !(d->flags & DECAL_KEEP_COLOR)) {
        int32_t sum[3] = {0, 0, 0}, count = 0;
        for (const g_face_vertex* c = face->ring; c != nullptr; c = c->next) {
            sum[0] += c->r;
            sum[1] += c->g;
            sum[2] += c->b;
            ++count;
            if (c->next == face->ring) break;
        }
        if (count > 0) {
            d->r = static_cast<uint8_t>(sum[0] / count);
            d->g = static_cast<uint8_t>(sum[1] / count);
            d->b = static_cast<uint8_t>(sum[2] / count);
        }
    }
    // Appends to a circular ring through member pointers, so one routine serves both the decal's
    // ring and the face's. The head's prev is the tail.
    auto link = [poly](decal_polygon** head, decal_polygon* decal_polygon::*next, decal_polygon* decal_polygon::*prev) {
        if (*head == nullptr) {
            poly->*next = poly->*prev = poly;
            *head = poly;
        } else {
            decal_polygon* last = (*head)->*prev;
            poly->*prev = last;
            poly->*next = *head;
            last->*next = poly;
            (*head)->*prev = poly;
        }
    };
    link(&d->polys, &decal_polygon::next_in_decal, &decal_polygon::prev_in_decal);
    link(&face->decals, &decal_polygon::next_in_face, &decal_polygon::prev_in_face);
    if (face->room != nullptr) dynamic_chunk_invalidate_room_decals(face->room);
    else dynamic_chunk_invalidate_brush_decals(brush);
    return true;
}

void walk_trees(decal* d, const std::vector<g_bbox*>& trees) {
    std::vector<g_bbox*> stack;  // grows with the tree's depth
    for (g_bbox* root : trees) {
        stack.push_back(root);
        while (!stack.empty()) {
            g_bbox* node = stack.back();
            stack.pop_back();
            // Children are pushed only after this test, so a rejected node drops its whole
            // subtree; each node's box must therefore enclose its children.
            if (!boxes_overlap(node->min, node->max, d->bbox_min, d->bbox_max)) continue;
            for (g_bbox* child : {node->straddle, node->first, node->second}) {
                if (child != nullptr) stack.push_back(child);
            }
            for (g_face* f = node->faces; f != nullptr; f = f->next_in_bbox) clip_to_face(d, f, nullptr, false, false);
        }
    }
}

// Returns null when no face took the decal, with the record already freed. DECAL_RESTRICTED limits
// the search to the given room's own tree and the given brush; otherwise it covers the room, its
// children and brushes, and the rooms behind portals the decal touches.
decal* decal_project(g_room* room, world_brush* brush, const vector3& pos, const matrix3& orient,
                     const vector3& extents, int32_t bitmap, uint8_t alpha, uint32_t flags) {
    if ((flags & DECAL_RESTRICTED) && room == nullptr && brush == nullptr) return nullptr;
    if (Free_list.next == nullptr) decal_init();
    if (Decal_in_use_count >= DECAL_POOL_SIZE) {
        // The list is in creation order, so the first match is the oldest. If every decal is
        // protected, nothing is freed and the empty free list below is fatal.
        for (decal* d = Decal_in_use.next; d != &Decal_in_use; d = d->next) {
            if (!(d->flags & (DECAL_LEVEL | DECAL_SURVIVES_RESET))) {
                decal_free(d);
                break;
            }
        }
    }
    // Fading starts well before the pool's limit so that take_poly seldom has to strip a visible
    // decal at once.
    if (Poly_pool.in_use > 1000) start_fading_oldest(0);
    // The decal being made counts: the 75th starts the oldest one's fade.
    if (Decal_in_use_count + 1 >= 75) start_fading_oldest(0);
    if ((flags & DECAL_CLASS_SCORCH) && Class_counts[0] >= 128) start_fading_oldest(DECAL_CLASS_SCORCH);
    else if ((flags & DECAL_CLASS_1000) && Class_counts[1] >= 256) start_fading_oldest(DECAL_CLASS_1000);
    if (Free_list.next == &Free_list) fatal_error("Hit limit of %d decals on carvex/alpha faces", DECAL_POOL_SIZE);

    decal* d = Free_list.next;
    list_unlink(d);
    list_append(&Decal_in_use, d);
    ++Decal_in_use_count;
    d->pos = pos;
    d->orient = orient;
    // Stored reversed, pointing from the surface back along the projection; the facing test and
    // fold depend on this.
    d->orient.forward = scale(orient.forward, -1.0f);
    d->extents = extents;
    d->bitmap = bitmap;
    d->r = d->g = d->b = 128;
    d->alpha = alpha;
    d->flags = flags;
    d->created = Level_time;
    d->polys = nullptr;
    const bool match = World_game_calls.multiplayer_active && World_game_calls.multiplayer_active();
    // Seconds until fading starts. The 0 for level decals never counts down, because
    // decal_do_frame leaves their life alone.
    d->life = (flags & DECAL_LEVEL) ? 0.0f : match ? 20.0f : 3000.0f;
    float r = std::max({extents.x, extents.y, extents.z}) * RADIUS_FACTOR;
    d->bbox_min = {pos.x - r, pos.y - r, pos.z - r};
    d->bbox_max = {pos.x + r, pos.y + r, pos.z + r};
    if (flags & DECAL_RANDOM_ROLL) {
        vector3 random;
        vector_random_on_sphere(&random);
        vector3 right = cross(random, d->orient.forward);
        // A random direction almost parallel to forward gives no usable right vector, so the given
        // orientation stays. The roll has to be settled before the planes below are built from
        // these axes.
        if (dot(right, right) > 1e-8f) {
            d->orient.right = unit(right);
            d->orient.up = cross(d->orient.forward, d->orient.right);
        }
    }
    int32_t k = class_index(flags);
    if (k >= 0) ++Class_counts[k];

    const vector3* axes[3] = {&d->orient.up, &d->orient.right, &d->orient.forward};
    const float halves[3] = {extents.y * 0.5f, extents.x * 0.5f, extents.z * 0.5f};
    for (int i = 0; i < 3; ++i) {
        const vector3& a = *axes[i];
        // Each axis gives two planes with outward normals, so points inside the box come out at or
        // below zero. With the centre at 0 and half width 2 on x, both planes get d = -2: x = 3
        // gives 1 against the far one, and x = -3 gives 1 against the near one.
        vector3 far = add(pos, scale(a, halves[i])), near = sub(pos, scale(a, halves[i]));
        d->planes[i * 2] = {a, -dot(a, far)};
        d->planes[i * 2 + 1] = {scale(a, -1.0f), dot(a, near)};
    }

    std::vector<g_bbox*> trees;
    if (!(flags & DECAL_RESTRICTED)) {
        if (room != nullptr) {
            gather_room(d, room, trees);
            for (int32_t i = 0; i < room->portal_count; ++i) {
                const g_portal* portal = room->portals[i];
                g_room* other = portal->room_a == room ? portal->room_b : portal->room_a;
                if (other != nullptr && other != room &&
                    boxes_overlap(portal->bbox_min, portal->bbox_max, d->bbox_min, d->bbox_max))
                    gather_room(d, other, trees);
            }
        }
    } else if (room != nullptr && room->bbox_tree != nullptr) {
        trees.push_back(room->bbox_tree);
    }
    walk_trees(d, trees);
    if ((flags & DECAL_RESTRICTED) && brush != nullptr && brush->solid != nullptr) {
        for (g_face* f = brush->solid->faces; f != nullptr; f = f->next) clip_to_face(d, f, brush, false, false);
    }
    // Read before the sweep, which frees every decal without polygons: this one if it hit nothing,
    // and any that take_poly emptied.
    bool kept = d->polys != nullptr;
    for (decal* c = Decal_in_use.next; c != &Decal_in_use;) {
        decal* next = c->next;
        if (c->polys == nullptr) decal_free(c);
        c = next;
    }
    return kept ? d : nullptr;
}

}  // namespace

void decal_info_init(decal_info* info) {
    *info = decal_info{};
    matrix_identity(&info->orient);
    info->bitmap = -1;
    info->alpha = 255;
}

decal* decal_create(const decal_info* info) {
    return decal_project(info->room, info->brush, info->pos, info->orient, info->extents, info->bitmap, info->alpha,
                         info->flags);
}

// Tries the centre first, then the box's eight corners, so a decal whose centre lies just inside a
// wall can still find a room. Extents are full widths, hence the halves. Null when no point is in
// a room.
g_room* decal_find_room(g_solid* level, const vector3* pos, const matrix3* o, const vector3* extents) {
    if (level == nullptr) return nullptr;
    static const float signs[8][3] = {{-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1},
                                      {-1, -1, 1}, {-1, 1, 1}, {1, 1, 1},   {1, -1, 1}};
    vector3 points[9];
    points[0] = *pos;
    for (int i = 0; i < 8; ++i) {
        points[i + 1] = add(add(add(*pos, scale(o->right, signs[i][0] * extents->x * 0.5f)),
                                scale(o->up, signs[i][1] * extents->y * 0.5f)),
                            scale(o->forward, signs[i][2] * extents->z * 0.5f));
    }
    for (const vector3& p : points) {
        if (g_room* room = g_solid_find_room(level, nullptr, &p, &p)) return room;
    }
    return nullptr;
}

bool decal_face_accepts(const g_face* face, const decal* d) {
    if ((face->flags & 0x2000000u) && (d->flags & DECAL_CLASS_SCORCH)) return false;
    if (face->flags & (0x1u | 0x8000u | G_FACE_LIQUID | 0x80u | G_FACE_NOT_TOUCHING)) return false;
    if (face->portal_id != 0) return false;
    if (material_from_bitmap(face->texture) == 3) return false;
    // Flag 0x10000 lifts the refusal that either 0x20 or 0x4000000 causes.
    if ((face->flags & (0x20u | 0x4000000u)) && !(face->flags & 0x10000u)) return false;
    const g_room* room = face->room;
    constexpr uint32_t ROOM_FLAG_40000 = 0x40000;  // kept by detail rooms only; takes no decals
    if (room != nullptr && (room == Portal_sky_room || (room->flags & (ROOM_FLAG_40000 | G_ROOM_BROKEN)))) return false;
    if (d->flags & DECAL_LEVEL) {
        if (room == nullptr || !(room->flags & G_ROOM_DETAIL) || !(room->flags & (0x40u | G_ROOM_CARVABLE)))
            return false;
    }
    // Matches DECAL_CLIP_MAX_CORNERS, so a face passed here fits the clip buffers.
    return g_face_vertex_count(face) < 32;
}

void decal_do_frame() {
    for (decal* d = Decal_in_use.next; d != &Decal_in_use; d = d->next) {
        if (d->flags & DECAL_FADING) {
            // Whole alpha steps: a 0.1 second frame gives 19, so 255 falls to 8 after 13 frames
            // and the 14th marks the decal for freeing.
            int32_t step = static_cast<int32_t>(Frametime * 191.25f);
            if (step > d->alpha) {
                d->alpha = 0;
                d->flags |= DECAL_TO_FREE;
            } else {
                d->alpha = static_cast<uint8_t>(d->alpha - step);
            }
        }
        if (!(d->flags & DECAL_LEVEL)) {
            d->life -= Frametime;
            // The fade step above has already run for this decal, so its alpha starts to fall on
            // the next frame.
            if (d->life <= 0.0f) d->flags |= DECAL_FADING;
        }
    }
    for (decal* d = Decal_in_use.next; d != &Decal_in_use;) {
        decal* next = d->next;
        if (d->flags & DECAL_TO_FREE) decal_free(d);
        d = next;
    }
}

// Points both heads at themselves, which means empty, then puts every record on the free list.
// Poly_pool is left alone, so no decal may hold polygons when this is called.
void decal_init() {
    Decal_in_use.next = Decal_in_use.prev = &Decal_in_use;
    Free_list.next = Free_list.prev = &Free_list;
    for (decal& d : Records) {
        d = decal{};
        list_append(&Free_list, &d);
    }
    Decal_in_use_count = 0;
    for (int32_t& c : Class_counts) c = 0;
}

void decal_level_reset() {
    for (decal* d = Decal_in_use.next; d != &Decal_in_use;) {
        decal* next = d->next;
        if (!(d->flags & DECAL_SURVIVES_RESET)) decal_free(d);
        d = next;
    }
    for (int32_t& c : Class_counts) c = 0;
}

void decal_shutdown() {
    // A null next means decal_init never ran, and the loop would follow it.
    if (Decal_in_use.next == nullptr) return;
    for (decal* d = Decal_in_use.next; d != &Decal_in_use;) {
        decal* next = d->next;
        decal_free(d);
        d = next;
    }
}

// Returns one polygon to the pool after taking it out of both rings. The owner stays in use even
// when this was its last polygon, so callers decide whether to free it.
void decal_poly_free(decal_polygon* p) {
    if (p == nullptr) return;
    p->count = 0;
    // Has to come before face is cleared below, since the face decides whether a room or a brush
    // is invalidated.
    if (p->face != nullptr && p->face->room != nullptr) dynamic_chunk_invalidate_room_decals(p->face->room);
    else dynamic_chunk_invalidate_brush_decals(p->brush);
    auto unlink = [p](decal_polygon** head, decal_polygon* decal_polygon::*next, decal_polygon* decal_polygon::*prev) {
        if (head == nullptr) return;
        if (p->*next == p) {
            if (*head == p) *head = nullptr;
        } else {
            (p->*prev)->*next = p->*next;
            (p->*next)->*prev = p->*prev;
            // Moving the head on lets callers free a whole ring by repeatedly freeing its head; a
            // ring of one sets the head to null and ends the loop.
            if (*head == p) *head = p->*next;
        }
        p->*next = p->*prev = nullptr;
    };
    unlink(p->owner != nullptr ? &p->owner->polys : nullptr, &decal_polygon::next_in_decal, &decal_polygon::prev_in_decal);
    unlink(p->face != nullptr ? &p->face->decals : nullptr, &decal_polygon::next_in_face, &decal_polygon::prev_in_face);
    p->face = nullptr;
    p->owner = nullptr;
    fixed_pool_give(&Poly_pool, p);
}

void decal_free_polygons(decal* d) {
    while (d->polys != nullptr) decal_poly_free(d->polys);
}

// Only for a decal in use: freeing it twice would lower the in-use count twice. The flags are
// cleared last because the class count needs them.
void decal_free(decal* d) {
    if (d == nullptr) return;
    list_unlink(d);
    list_append(&Free_list, d);
    --Decal_in_use_count;
    int32_t k = class_index(d->flags);
    // decal_level_reset zeroes the counts while decals with DECAL_SURVIVES_RESET stay in use, so
    // freeing one later must not take a count below zero.
    if (k >= 0 && Class_counts[k] > 0) --Class_counts[k];
    decal_free_polygons(d);
    d->flags = 0;
}

int32_t decal_poly_in_use() { return Poly_pool.in_use; }
int32_t decal_class_count(uint32_t class_flag) {
    int32_t k = class_index(class_flag);
    return k >= 0 ? Class_counts[k] : 0;
}

// Works in three passes: free the old face's polygons, clip their decals onto the replacements,
// then free decals left with nothing. Replacements may contain null entries.
void decal_unlink_face(g_face* face, g_face** replacements, int count) {
    if (face == nullptr || face->decals == nullptr) return;
    struct affected {
        decal* d;
        world_brush* brush;
    };
    std::vector<affected> decals;  // every decal on the face, however many
    while (face->decals != nullptr) {
        decal_polygon* p = face->decals;
        // Owner and brush are noted first because decal_poly_free clears the owner. A decal has at
        // most one polygon per face, so none is listed twice.
        decals.push_back({p->owner, p->brush});
        decal_poly_free(p);
    }
    for (const affected& a : decals) {
        for (int i = 0; i < count; ++i) {
            if (replacements[i] != nullptr) clip_to_face(a.d, replacements[i], a.brush, true, a.brush != nullptr);
        }
    }
    for (const affected& a : decals) {
        if (a.d->polys == nullptr && a.d->next != nullptr && a.d->flags != 0) {
            bool in_use = false;
            // Confirms the record is still on the in-use list, as decal_free requires.
            for (decal* c = Decal_in_use.next; c != &Decal_in_use; c = c->next) in_use |= c == a.d;
            if (in_use) decal_free(a.d);
        }
    }
}

// With a count of 0 the null array is never read; decals with no polygons elsewhere are freed.
void decal_remove_from_face(g_face* face) { decal_unlink_face(face, nullptr, 0); }

void decal_remove_from_room(g_room* room) {
    if (room == nullptr) return;
    for (g_face* f = room->faces; f != nullptr; f = f->next) decal_remove_from_face(f);
}

void decal_remove_from_brush(world_brush* brush) {
    if (brush == nullptr || brush->solid == nullptr) return;
    for (g_face* f = brush->solid->faces; f != nullptr; f = f->next) decal_remove_from_face(f);
}
