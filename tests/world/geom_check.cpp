/*
 * Checks a solid's linked structure against the rules that it must keep and returns the faults as
 * text, which is empty when none is found. The check gathers the solid's vertices first, since
 * each face's corners are tested against that set, then goes through the solid's own faces, the
 * rooms with their faces and trees, and the portals. A single reporter is passed through every
 * step, so one call can show several faults. Two small builders at the end make vertices and
 * closed box rooms to run such checks on.
 */
#include "geom_check.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "world/bbox_tree.h"
#include "world/face.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

namespace {

// Counts every fault but writes out the first eight only, so that one broken link does not flood
// the test output. A line longer than the buffer is cut short by snprintf.
struct reporter {
    std::string text;
    int count = 0;
    void operator()(const char* what, const void* where) {
        if (++count > 8) return;
        char line[160];
        std::snprintf(line, sizeof line, "%s (%p)\n", what, where);
        text += line;
    }
};

// slack widens the box on every side. With 0 the borders still count as inside, but nothing beyond
// them does.
bool inside(const vector3& p, const vector3& lo, const vector3& hi, float slack) {
    return p.x >= lo.x - slack && p.y >= lo.y - slack && p.z >= lo.z - slack && p.x <= hi.x + slack &&
           p.y <= hi.y + slack && p.z <= hi.z + slack;
}

// Follows the ring once, checking links and use lists while it adds up the normal, then compares
// the result with the stored plane. The next and prev links must not be null, as they are followed
// without a test.
void check_face(reporter& bad, const g_face* f, const std::set<const g_vertex*>& vertices) {
    const g_face_vertex* first = f->ring;
    if (first == nullptr) {
        bad("face without corners", f);
        return;
    }
    vector3 n = {0, 0, 0}, sum = {0, 0, 0};
    int corners = 0;
    const g_face_vertex* c = first;
    do {
        if (c->next->prev != c || c->prev->next != c) bad("broken ring link", c);
        if (c->face != f) bad("corner not linked to its face", c);
        if (!vertices.count(c->vertex)) bad("corner vertex not in the solid", c);
        // A corner must stand exactly once in its vertex's use list, and no other corner of the
        // same face may use that vertex.
        int listed = 0;
        for (const g_face_vertex* e = c->vertex->uses; e != nullptr; e = e->next_use) {
            listed += e == c;
            if (e != c && e->face == f) bad("two corners of one face on a vertex", c);
        }
        if (listed != 1) bad("corner missing from its vertex's use list", c);
        if (!inside(c->vertex->position, f->bounds_min, f->bounds_max, 0.0f)) bad("corner outside face bounds", c);
        const vector3& pi = c->vertex->position;
        const vector3& pj = c->next->vertex->position;
        // Newell's method: each edge adds its share, so no three corners have to be picked and
        // polygons of any corner count work. The sum's length is twice the area. The square (0,0),
        // (1,0), (1,1), (0,1) at z = 0 gives (0, 0, 2).
        n.x += (pi.y - pj.y) * (pi.z + pj.z);
        n.y += (pi.z - pj.z) * (pi.x + pj.x);
        n.z += (pi.x - pj.x) * (pi.y + pj.y);
        sum.x += pi.x;
        sum.y += pi.y;
        sum.z += pi.z;
        ++corners;
        c = c->next;
        // A damaged ring can loop without ever coming back to its first corner. This bound ends
        // the walk.
        if (corners > 100000) {
            bad("ring does not close", f);
            return;
        }
    } while (c != first);
    if (corners != f->corner_count) bad("face corner count", f);
    float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A face without area has no direction, and the division below would be by zero.
    if (len == 0.0f) {
        bad("degenerate face", f);
        return;
    }
    vector3 unit = {n.x / len, n.y / len, n.z / len};
    // Points on the plane satisfy n . p + d = 0, so d is minus the mean of n . p over the corners.
    float d = -(unit.x * sum.x + unit.y * sum.y + unit.z * sum.z) / corners;
    float dot = unit.x * f->plane.normal.x + unit.y * f->plane.normal.y + unit.z * f->plane.normal.z;
    // A dot product of 0.9999 allows about 0.8 degrees of tilt. A plane facing the other way fails
    // too, as its dot product is negative.
    if (dot < 0.9999f || std::fabs(d - f->plane.d) > 0.001f) bad("stored plane differs from Newell plane", f);
}

// Recurses through the straddling child and both halves, counting in filed how often each face
// turns up. The caller uses those counts to find faces filed twice or not at all.
void check_tree(reporter& bad, const g_bbox* node, std::map<const g_face*, int>& filed) {
    if (node == nullptr) return;
    int n = 0;
    for (const g_face* f = node->faces; f != nullptr; f = f->next_in_bbox) {
        ++n;
        filed[f] += 1;
        if (f->bbox_node != node) bad("face names another bbox node", f);
    }
    if (n != node->face_count) bad("bbox node face count", node);
    check_tree(bad, node->straddle, filed);
    check_tree(bad, node->first, filed);
    check_tree(bad, node->second, filed);
}

}  // namespace

// closed_rooms turns on the test that each room is sealed. may_be_open can exempt single rooms
// from it, and null exempts none.
std::string geom_check(const g_solid* solid, bool closed_rooms, bool (*may_be_open)(const g_room*)) {
    reporter bad;
    std::set<const g_vertex*> vertices;
    int nv = 0;
    for (const g_vertex* v = solid->vertices; v != nullptr; v = v->next, ++nv) vertices.insert(v);
    if (nv != solid->vertex_count) bad("solid vertex count", solid);
    for (const g_vertex* v : vertices) {
        for (const g_face_vertex* e = v->uses; e != nullptr; e = e->next_use) {
            if (e->vertex != v) bad("use-list entry on another vertex", e);
            // Looks the vertex up again from the face's side; it must lead back to this same
            // entry. The null test comes first because the lookup needs a face.
            if (e->face == nullptr || g_face_find_vertex(e->face, v) != e) bad("use-list entry not in its face", e);
        }
    }
    int nf = 0;
    for (const g_face* f = solid->faces; f != nullptr; f = f->next, ++nf) {
        if (f->room != nullptr) bad("face with a room in the solid's own list", f);
        // The first face must have no prev, and every later one must have a prev whose next is
        // this face.
        if (nf == 0 ? f->prev != nullptr : (f->prev == nullptr || f->prev->next != f)) {
            bad("broken back link in the solid's face list", f);
        }
        check_face(bad, f, vertices);
    }
    if (nf != solid->face_count) bad("solid face count", solid);
    int nr = 0, nreg = 0, ndet = 0;
    // Regular and detail rooms are chained through links of their own, so their counts are checked
    // apart from the list of all rooms.
    for (const g_room* r = solid->regular_rooms; r != nullptr; r = r->next_regular) ++nreg;
    for (const g_room* r = solid->detail_rooms; r != nullptr; r = r->next_detail) ++ndet;
    if (nreg != solid->regular_count || ndet != solid->detail_count) bad("room list counts", solid);
    for (const g_room* r = solid->rooms; r != nullptr; r = r->next, ++nr) {
        int count = 0;
        std::map<std::pair<const g_vertex*, const g_vertex*>, int> edges;
        for (const g_face* f = r->faces; f != nullptr; f = f->next, ++count) {
            if (f->room != r) bad("face names another room", f);
            if (count == 0 ? f->prev != nullptr : (f->prev == nullptr || f->prev->next != f)) {
                bad("broken back link in the room's face list", f);
            }
            check_face(bad, f, vertices);
            if (!inside(f->bounds_min, r->bbox_min, r->bbox_max, 0.0f) ||
                !inside(f->bounds_max, r->bbox_min, r->bbox_max, 0.0f)) {
                bad("face outside its room's box", f);
            }
            if (const g_face_vertex* first = f->ring) {
                const g_face_vertex* c = first;
                do {
                    // Edges are kept with their direction, from this corner to the next, and are
                    // told apart by vertex pointer, not by position.
                    edges[{c->vertex, c->next->vertex}] += 1;
                    c = c->next;
                } while (c != first);
            }
        }
        if (count != r->face_count) bad("room face count", r);
        if (closed_rooms && !(may_be_open != nullptr && may_be_open(r))) {
            // In a sealed room two neighbouring faces run along their shared edge in opposite
            // directions, so A to B and B to A must each occur once. A missing face leaves an edge
            // without its reverse, and a flipped one gives the same direction twice.
            for (const auto& [edge, n] : edges) {
                auto back = edges.find({edge.second, edge.first});
                if (n != 1 || back == edges.end() || back->second != 1) bad("room is not closed at an edge", r);
            }
        }
        if (r->bbox_tree != nullptr) {
            std::map<const g_face*, int> filed;
            check_tree(bad, r->bbox_tree, filed);
            for (const g_face* f = r->faces; f != nullptr; f = f->next) {
                // Liquid faces are not required to be in the tree. Looking up a face that was
                // never filed yields 0, so it is reported just like one filed twice.
                if ((f->flags & G_FACE_LIQUID) == 0 && filed[f] != 1) bad("face not filed once in the tree", f);
            }
        }
    }
    if (nr != solid->room_count) bad("solid room count", solid);
    int np = 0;
    for (const g_portal* p = solid->portals; p != nullptr; p = p->next, ++np) {}
    if (np != solid->portal_count) bad("solid portal count", solid);
    return bad.text;
}

// Goes through the solid's find-or-add, so asking again for a position can give back a vertex that
// is already there.
g_vertex* geom_vertex(g_solid* solid, float x, float y, float z) {
    vector3 p = {x, y, z};
    return g_solid_find_or_add_vertex(solid, &p, nullptr);
}

g_room* geom_box_room(g_solid* solid, const vector3& lo, const vector3& hi) {
    g_room* room = g_room_alloc_box(solid, &lo, &hi);
    vector3 centre = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    // The order is floor, ceiling, low x, high x, low z, high z. As listed, each quad's Newell
    // normal points out of the box, so every shared edge is run once in each direction. Changing
    // the corner order of one quad would break that.
    const vector3 quads[6][4] = {
        {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}},
        {{lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}},
        {{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}},
        {{hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}},
        {{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}},
        {{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}},
    };
    for (const auto& q : quads) kit_solid_face(solid, room, q, 4, &centre);
    g_solid_update_box(solid);
    // Comes after the six faces have been added, since the tree files the faces that the room has
    // by then.
    g_room_build_bbox_tree(room);
    return room;
}
