// 3D primitives: world-space lines and debug shapes through the clipper and the line body,
// camera-facing geometry through the sprite batch, and screen extents of polygons and boxes.

#include "graphics/gr_3d.h"

#include "core/console.h"
#include "core/random.h"
#include "core/scalar.h"
#include "graphics/sprite_batch.h"
#include "graphics/gr_clip.h"
#include "graphics/gr_draw.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"

#include <cmath>

bool Gr_render_level_faces = true;
CONSOLE_BOOL(Cmd_render_level_faces, "render_level_faces", Gr_render_level_faces);

// The entries are positional, so their order must follow the fields of gr_3d_outputs:
// sprbatch_add_beam fills batch_add_strip and sprbatch_add_uv_triangle fills batch_add_indexed,
// although the names differ.
const gr_3d_outputs GR_3D_DEFAULT_OUTPUTS = {
    gr_d3d_line,        gr_d3d_set_render_mode, sprbatch_begin, sprbatch_add_sprite, sprbatch_add_beam,
    sprbatch_add_lines, sprbatch_add_uv_triangle, sprbatch_end,   sprbatch_flush,
};
gr_3d_outputs Gr_3d_outputs = GR_3D_DEFAULT_OUTPUTS;

namespace {

bool renderer_ok() { return gr_screen.renderer == GR_RENDERER_D3D; }

// Red lands in the lowest byte and alpha in the highest, so opaque red (255, 0, 0, 255) becomes
// 0xFF0000FF.
uint32_t packed(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
           static_cast<uint32_t>(a) << 24;
}

uint32_t current_color_packed()
{
    const color& c = gr_screen.current_color;
    return packed(c.r, c.g, c.b, c.a);
}

vector3 add_scaled(const vector3& p, float s, const vector3& d) { return {p.x + s * d.x, p.y + s * d.y, p.z + s * d.z}; }

// Corner i of a box: bit 0 of the box-corner layout picks x, bit 1 y (0 and 3 low, 1 and 2
// high), bit 2 z; the 12 edges are the min-z face, the max-z face and the four joining them.
const int BOX_EDGES[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                              {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// Corners in the layout above (not the core box layout, whose faces run the other way).
void box_corner(vector3* out, int i, const vector3* min, const vector3* max)
{
    // The low two bits walk round a face instead of counting in binary, so consecutive corners
    // share an edge. Corner 6 gives k = 2 and i >= 4, which is max x, max y, max z; corner 7
    // differs from it only in x.
    int k = i & 3;
    *out = {k == 1 || k == 2 ? max->x : min->x, k >= 2 ? max->y : min->y, i >= 4 ? max->z : min->z};
}

// The corners must be in the order BOX_EDGES expects. Results of the single lines are dropped, so
// edges out of view simply do not appear.
void draw_box_edges(const vector3 corners[8], gr_mode mode)
{
    for (const auto& e : BOX_EDGES)
        gr_3d_line(&corners[e[0]], &corners[e[1]], mode);
}

bool bitmap_sprite(const vector3* pos, const matrix3* orient, float size, float width, float height, gr_mode mode)
{
    if (!renderer_ok())
        return false;
    // The low five bits of the mode are replaced by the value 2 and the rest are kept; 0x45, for
    // example, becomes 0x42.
    gr_mode textured = (mode & 0xFFFFFFE2u) | 0x2u;
    const color& c = gr_screen.current_color;
    Gr_3d_outputs.batch_begin(textured, gr_screen.current_bitmap[0], 1);
    Gr_3d_outputs.batch_add_sprite(pos->x, pos->y, pos->z, size, c.a, c.r, c.g, c.b, width, height, orient, nullptr,
                                   nullptr, nullptr);
    Gr_3d_outputs.batch_end();
    // The batch is flushed within the same call, whereas gr_3d_beam ends its batch without a
    // flush.
    Gr_3d_outputs.batch_flush();
    return true;
}

// The view's orientation turned by angle, or null (facing the camera) for 0.
const matrix3* turned_view(float angle, matrix3* storage)
{
    if (angle == 0.0f)
        return nullptr;
    *storage = gr_view.orient_copy;
    matrix_rotate_heading(storage, angle);
    return storage;
}

void free_temporaries(gr_vertex** list, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        gr_clip_free(list[i]);
}

}  // namespace

// Uncut ends are projected in place, so the caller's own vertices change. Cut ends are pool
// records that replace only the local pointers, which is why they are given back here and not by
// the caller.
bool gr_3d_line_vertices(gr_vertex* a, gr_vertex* b, gr_mode mode)
{
    if (!renderer_ok())
        return false;
    // A shared bit means both ends lie beyond the same plane, so no part of the line can be
    // visible.
    if (a->codes & b->codes)
        return false;
    if (a->codes | b->codes) {
        gr_clip_line(&a, &b, a->codes | b->codes);
        // Codes can survive clipping when the line passes outside a corner of the view, or when
        // the vertex pool had no record left. Either way there is nothing valid to project.
        if (a->codes || b->codes) {
            gr_clip_free(a);
            gr_clip_free(b);
            return false;
        }
    }
    gr_project_vertex(a);
    gr_project_vertex(b);
    Gr_3d_outputs.line(a, b, mode);
    gr_clip_free(a);
    gr_clip_free(b);
    return true;
}

bool gr_3d_line(const vector3* p0, const vector3* p1, gr_mode mode)
{
    if (!renderer_ok())
        return false;
    // Zeroed flags mark these stack vertices as not temporary, so the frees in gr_3d_line_vertices
    // pass over them.
    gr_vertex a{}, b{};
    gr_rotate_vertex(&a, p0);
    gr_rotate_vertex(&b, p1);
    return gr_3d_line_vertices(&a, &b, mode);
}

// Draws the shaft and two head strokes that meet at p1. The current colour is left at r, g, b with
// full alpha; a caller that needs the old one must restore it, as gr_3d_axes does.
void gr_3d_arrow(float x0, float y0, float z0, float x1, float y1, float z1, int32_t r, int32_t g, int32_t b)
{
    if (!renderer_ok())
        return;
    vector3 p0 = {x0, y0, z0}, p1 = {x1, y1, z1};
    vector3 d;
    vector_sub(&d, &p1, &p0);
    float length = vector_length(&d);
    if (length < 0.00001f)
        return;
    gr_vertex v0{}, v1{};
    gr_rotate_vertex(&v0, &p0);
    gr_rotate_vertex(&v1, &p1);
    // Such a shaft runs along the view's forward axis, where the cross product below would be zero
    // and give the head no direction.
    if (v0.x == v1.x && v0.y == v1.y)
        return;  // seen end-on
    gr_set_color(r, g, b, 255);
    gr_3d_line(&p0, &p1, 0);
    // d is not normalised, so 0.9 is a fraction of the whole shaft. With a length of 16 the head
    // starts 14.4 along and its strokes begin 1 unit to either side.
    vector3 base = add_scaled(p0, 0.9f, d);
    vector3 side;
    // Being perpendicular to both the shaft and the viewing direction, side spreads the head
    // across the screen, so it stays visible from any angle that gets this far.
    vector_cross(&gr_view.orient_copy.forward, &side, &d);
    vector_normalize(&side);
    float h = length / 16.0f;
    vector3 left = add_scaled(base, h, side);
    vector3 right = add_scaled(base, -h, side);
    gr_3d_line(&left, &p1, 0);
    gr_3d_line(&right, &p1, 0);
}

void gr_3d_axes(const vector3* pos, const matrix3* orient, float length)
{
    if (!renderer_ok())
        return;
    // Each arrow overwrites the current colour, so it is saved here and put back after the loop.
    color saved = gr_screen.current_color;
    const vector3* rows[3] = {&orient->right, &orient->up, &orient->forward};
    static const int32_t COLOURS[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int i = 0; i < 3; ++i) {
        vector3 tip = add_scaled(*pos, length, *rows[i]);
        gr_3d_arrow(pos->x, pos->y, pos->z, tip.x, tip.y, tip.z, COLOURS[i][0], COLOURS[i][1], COLOURS[i][2]);
    }
    gr_set_color(saved.r, saved.g, saved.b, saved.a);
}

// Draws three circles round the centre, one perpendicular to each world axis, plus the diameter
// along that axis. The result is true once the renderer check passes, even if every line is
// clipped away.
bool gr_3d_sphere(const vector3* centre, float radius, gr_mode mode)
{
    if (!renderer_ok())
        return false;
    Gr_3d_outputs.set_render_mode(mode);
    gr_vertex c{};
    gr_rotate_vertex(&c, centre);
    // Behind the eye the size is negative or not a number: the fewest segments.
    float size = gr_projected_size(&c, &radius);
    // The segment count follows the size on screen, held between 5 and 32: a size of 12.7 gives 12
    // segments and 100 gives 32. A size that is not a number fails both comparisons and keeps the
    // 5.
    int32_t n = 5;
    if (size >= 32.0f)
        n = 32;
    else if (size > 5.0f)
        n = static_cast<int32_t>(size);
    float step = MATH_TWO_PI / static_cast<float>(n);
    static const vector3 AXES[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const vector3& axis : AXES) {
        matrix3 basis;
        matrix_from_unit_forward(&basis, &axis);
        vector3 previous = add_scaled(*centre, radius, basis.up);
        for (int32_t i = 1; i <= n; ++i) {
            // The last point reuses the exact starting expression instead of the cosine and sine
            // of a full turn, so rounding cannot leave a gap in the circle.
            float a = step * static_cast<float>(i);
            vector3 point = i == n ? add_scaled(*centre, radius, basis.up)
                                   : add_scaled(add_scaled(*centre, radius * std::cos(a), basis.up), radius * std::sin(a),
                                                basis.right);
            gr_3d_line(&previous, &point, mode);
            previous = point;
        }
        vector3 from = add_scaled(*centre, -radius, axis);
        vector3 to = add_scaled(*centre, radius, axis);
        gr_3d_line(&from, &to, mode);
    }
    return true;
}

bool gr_3d_box(const vector3* centre, const matrix3* orient, const vector3* size, gr_mode mode)
{
    if (!renderer_ok())
        return false;
    // size holds full extents, so a width of 4 reaches 2 units either way from the centre along
    // orient->right.
    vector3 h = {size->x / 2.0f, size->y / 2.0f, size->z / 2.0f};
    vector3 corners[8];
    for (int i = 0; i < 8; ++i) {
        // These tests repeat the corner layout of box_corner, which BOX_EDGES relies on; changing
        // one means changing all three.
        float sx = (i & 3) == 1 || (i & 3) == 2 ? h.x : -h.x;
        float sy = (i & 3) >= 2 ? h.y : -h.y;
        float sz = i >= 4 ? h.z : -h.z;
        corners[i] = add_scaled(add_scaled(add_scaled(*centre, sx, orient->right), sy, orient->up), sz, orient->forward);
    }
    draw_box_edges(corners, mode);
    return true;
}

bool gr_3d_bbox(const vector3* min, const vector3* max, gr_mode mode)
{
    if (!renderer_ok())
        return false;
    vector3 corners[8];
    for (int i = 0; i < 8; ++i)
        box_corner(&corners[i], i, min, max);
    draw_box_edges(corners, mode);
    return true;
}

// The size is passed with -1 for both width and height; gr_3d_bitmap_wh does the reverse, giving 0
// as the size with real extents.
bool gr_3d_bitmap(const vector3* pos, const matrix3* orient, float size, gr_mode mode)
{
    return bitmap_sprite(pos, orient, size, -1.0f, -1.0f, mode);
}

bool gr_3d_bitmap_angle(const vector3* pos, float angle, float size, gr_mode mode)
{
    matrix3 storage;
    return bitmap_sprite(pos, turned_view(angle, &storage), size, -1.0f, -1.0f, mode);
}

bool gr_3d_bitmap_wh(const vector3* pos, float angle, float width, float height, gr_mode mode)
{
    matrix3 storage;
    return bitmap_sprite(pos, turned_view(angle, &storage), 0.0f, width, height, mode);
}

bool gr_3d_beam(const vector3* p0, const vector3* p1, float width, gr_mode mode)
{
    // A negative bitmap handle means there is no texture to draw with, so no batch is opened.
    if (!renderer_ok() || gr_screen.current_bitmap[0] < 0)
        return false;
    Gr_3d_outputs.batch_begin(mode, gr_screen.current_bitmap[0], 1);
    Gr_3d_outputs.batch_add_strip(p0, p1, width, current_color_packed());
    Gr_3d_outputs.batch_end();
    return true;
}

// Projects the visible part of a polygon. The caller's pointer array is left alone, but its
// vertices that survive clipping are projected in place, so pass copies if they are to be used
// again.
int32_t gr_clip_project_poly(int32_t count, gr_vertex** list, vector2* points)
{
    if (!renderer_ok() || count < 1 || count > GR_CLIP_MAX_POLY)
        return 0;
    uint8_t codes_or = 0, codes_and = 0xFF;
    for (int32_t i = 0; i < count; ++i) {
        codes_or |= list[i]->codes;
        codes_and &= list[i]->codes;
    }
    // One plane has every vertex outside it, so the polygon is rejected without using the pool.
    if (codes_and)
        return 0;
    gr_vertex* lists[2][GR_CLIP_LIST_SIZE];
    for (int32_t i = 0; i < count; ++i)
        lists[0][i] = list[i];
    gr_vertex** result = lists[0];
    int32_t n = count;
    if (codes_or) {
        // The clipper writes wrap-around entries past the end and alternates between the two
        // arrays, hence the local copy and the need to continue with the returned pointer. Only
        // positions matter here, so no attributes are requested.
        result = gr_clip_polygon(lists[0], lists[1], &n, &codes_or, &codes_and, 0);
        if (n == 0 || codes_and) {
            free_temporaries(result, n);
            return 0;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        gr_project_vertex(result[i]);
        points[i] = {result[i]->sx, result[i]->sy};
    }
    // Pool records go back only after their screen positions have been copied out; vertices owned
    // by the caller are skipped.
    free_temporaries(result, n);
    return n;
}

// Clips each face and takes the extent of all resulting points, because corners outside the view
// cannot simply be projected: the edge of the rectangle may come from a cut point. The four
// outputs are written only when the result is true.
bool gr_bbox_screen_rect(const vector3* min, const vector3* max, float* x0, float* y0, float* x1, float* y1)
{
    if (!renderer_ok())
        return false;
    gr_vertex corners[8];
    uint8_t codes_and = 0xFF;
    for (int i = 0; i < 8; ++i) {
        vector3 p;
        box_corner(&p, i, min, max);
        corners[i] = {};
        codes_and &= gr_rotate_vertex(&corners[i], &p);
    }
    if (codes_and)
        return false;
    static const int FACES[6][4] = {{3, 2, 1, 0}, {4, 5, 6, 7}, {7, 6, 2, 3},
                                    {0, 1, 5, 4}, {1, 2, 6, 5}, {4, 7, 3, 0}};
    bool any = false;
    for (const auto& face : FACES) {
        gr_vertex* list[4];
        // Each face starts from unprojected copies, so no projection leaks between faces.
        gr_vertex copies[4];
        for (int i = 0; i < 4; ++i) {
            copies[i] = corners[face[i]];
            list[i] = &copies[i];
        }
        vector2 points[GR_CLIP_LIST_SIZE];
        int32_t n = gr_clip_project_poly(4, list, points);
        for (int32_t i = 0; i < n; ++i) {
            // The first visible point seeds both ends of the range, so the outputs need no
            // starting value. Points at x = 100, 40 and 200 then leave x0 = 40 and x1 = 200.
            if (!any) {
                *x0 = *x1 = points[i].x;
                *y0 = *y1 = points[i].y;
                any = true;
                continue;
            }
            if (points[i].x < *x0)
                *x0 = points[i].x;
            if (points[i].x > *x1)
                *x1 = points[i].x;
            if (points[i].y < *y0)
                *y0 = points[i].y;
            if (points[i].y > *y1)
                *y1 = points[i].y;
        }
    }
    return any;
}
