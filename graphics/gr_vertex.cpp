// Vertex rotation, clip codes and projection in the current view, and the view frustum with the
// sphere and box culls against it.

#include "graphics/gr_vertex.h"

#include "core/bbox.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"

#include <cfloat>

namespace {

// Turns points into view-space vertices by subtracting the camera and dotting with the scaled rows
// of gr_view.view_matrix, after which visibility is just a comparison of x and y with z.
// Projection is a separate, later step that a flag keeps from running twice. The cull planes are
// built apart from this, from the unscaled orientation and camera_copy, so they stay in world
// space while gr_view_push_local moves the vertex path into a local frame. A view has to be set up
// first, since both paths read its scales.
bool renderer_ok() { return gr_screen.renderer == GR_RENDERER_D3D; }

// Comparisons with the sides are strict, so a point exactly on x == z counts as inside. With z
// negative the side tests overlap: x = 0, z = -1 sets both LEFT and RIGHT, along with BEHIND.
uint8_t codes_of(float x, float y, float z)
{
    uint8_t codes = 0;
    if (x < -z)
        codes |= GR_CODE_LEFT;
    if (x > z)
        codes |= GR_CODE_RIGHT;
    if (y < -z)
        codes |= GR_CODE_BOTTOM;
    if (y > z)
        codes |= GR_CODE_TOP;
    if (z <= 0.0f)
        codes |= GR_CODE_BEHIND;
    return codes;
}

void set_plane(gr_view_plane* out, int32_t code, const vector3* a, const vector3* b, const vector3* c)
{
    plane p;
    plane_from_points(&p, a, b, c);
    out->code = code;
    out->normal = p.normal;
    out->d = p.d;
    box_plane_corners(&out->normal, &out->near_corner, &out->far_corner);
}

const int32_t SIDE_CODES[4] = {GR_CODE_LEFT, GR_CODE_RIGHT, GR_CODE_BOTTOM, GR_CODE_TOP};

}  // namespace

uint8_t gr_rotate_vertex(gr_vertex* v, const vector3* p)
{
    if (!renderer_ok())
        return 0;
    vector3 d;
    vector_sub(&d, p, &gr_view.camera);
    v->x = vector_dot(&d, &gr_view.view_matrix.right);
    v->y = vector_dot(&d, &gr_view.view_matrix.up);
    v->z = vector_dot(&d, &gr_view.view_matrix.forward);
    // Clearing the flags drops GR_VERTEX_PROJECTED, so a reused vertex gets projected again from
    // its new position.
    v->flags = 0;
    v->codes = codes_of(v->x, v->y, v->z);
    return v->codes;
}

uint8_t gr_code_vertex(gr_vertex* v)
{
    if (!renderer_ok())
        return 0;
    v->codes = codes_of(v->x, v->y, v->z);
    return v->codes;
}

// Returns the flags, not the clip codes, and leaves an already projected vertex as it is. Code
// that changes x, y or z afterwards must clear GR_VERTEX_PROJECTED to get new screen values.
uint8_t gr_project_vertex(gr_vertex* v)
{
    if (!renderer_ok())
        return 0;
    if (v->flags & GR_VERTEX_PROJECTED)
        return v->flags;
    v->flags |= GR_VERTEX_PROJECTED;
    v->sw = v->z == 0.0f ? FLT_MAX : 1.0f / v->z;
    // x / z runs from -1 to 1 across the clip rectangle: with half_w 320 and clip_x 0, x / z = 0.5
    // lands at 480. The y line subtracts instead, because screen y grows downwards.
    v->sx = static_cast<float>(gr_screen.clip_x) + gr_view.half_w * (1.0f + v->sw * v->x);
    v->sy = static_cast<float>(gr_screen.clip_y) + gr_view.half_h * (1.0f - v->sw * v->y);
    return v->flags;
}

void gr_build_frustum()
{
    const vector3& p = gr_view.camera_copy;
    const matrix3& o = gr_view.orient;
    // These ratios undo the depth scale and leave the tangents of the half angles, which are the
    // window's half extents at distance 1 ahead of the camera.
    float tx = gr_view.z_scale / gr_view.x_scale;
    float ty = gr_view.z_scale / gr_view.y_scale;

    // K[i][j]: the view-window corner at i, j in {-1, +1} (index 0 = -1, 1 = +1).
    vector3 k[2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            float si = i ? tx : -tx;
            float sj = j ? ty : -ty;
            k[i][j] = {p.x + o.forward.x + si * o.right.x + sj * o.up.x,
                       p.y + o.forward.y + si * o.right.y + sj * o.up.y,
                       p.z + o.forward.z + si * o.right.z + sj * o.up.z};
        }
    // Second and third points of each side plane; a mirrored (left-handed) orientation takes
    // them from the other side so that the normals still point out of the view.
    static const int CORNERS[2][4][4] = {
        {{0, 0, 0, 1}, {1, 1, 1, 0}, {1, 0, 0, 0}, {0, 1, 1, 1}},
        {{1, 0, 1, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 1, 0, 1}},
    };
    const int(*c)[4] = CORNERS[gr_view.mirror ? 1 : 0];
    for (int s = 0; s < 4; ++s)
        set_plane(&gr_view.planes[s], SIDE_CODES[s], &p, &k[c[s][0]][c[s][1]], &k[c[s][2]][c[s][3]]);

    // The near plane passes through the camera itself and faces backwards, so it rejects only what
    // lies behind the eye.
    gr_view_plane& near_plane = gr_view.planes[4];
    near_plane.code = GR_CODE_BEHIND;
    vector_negate_into(&o.forward, &near_plane.normal);
    near_plane.d = -vector_dot(&near_plane.normal, &p);
    box_plane_corners(&near_plane.normal, &near_plane.near_corner, &near_plane.far_corner);

    gr_view.plane_count = GR_VIEW_PLANE_COUNT;
    gr_view.far_view = gr_view.far_distance * gr_view.z_scale;
}

// The near plane and plane_count stay as the last full build left them. x0 must be less than x1
// and y0 less than y1, because the order of the corners decides which way the normals point.
void gr_frustum_from_rect(bool full, float x0, float y0, float x1, float y1)
{
    if (full) {
        gr_build_frustum();
        return;
    }
    line rays[4];
    gr_unproject(&rays[0], x0, y0);
    gr_unproject(&rays[1], x1, y0);
    gr_unproject(&rays[2], x0, y1);
    gr_unproject(&rays[3], x1, y1);
    vector3 pt[4];
    for (int i = 0; i < 4; ++i)
        vector_add(&rays[i].origin, &pt[i], &rays[i].dir);
    // Left: bottom-left then top-left, as the full build walks its corners; y0 is the top.
    static const int ORDER[4][2] = {{2, 0}, {1, 3}, {3, 2}, {0, 1}};
    const vector3& eye = gr_view.camera_copy;
    for (int s = 0; s < 4; ++s) {
        const vector3* b = &pt[ORDER[s][0]];
        const vector3* c = &pt[ORDER[s][1]];
        if (gr_view.mirror)
            set_plane(&gr_view.planes[s], SIDE_CODES[s], &eye, c, b);
        else
            set_plane(&gr_view.planes[s], SIDE_CODES[s], &eye, b, c);
    }
}

// The normals have unit length, so the sum is a signed distance and a sphere that just touches a
// plane is kept. False does not prove visibility: a shape near a frustum edge can be outside
// without being wholly beyond one plane. No plane limits the far distance.
bool gr_cull_sphere(const vector3* centre, float radius)
{
    for (int32_t i = 0; i < gr_view.plane_count; ++i) {
        const gr_view_plane& p = gr_view.planes[i];
        if (vector_dot(&p.normal, centre) + p.d > radius)
            return true;
    }
    return false;
}

bool gr_cull_bbox(const vector3* min, const vector3* max)
{
    for (int32_t i = 0; i < gr_view.plane_count; ++i) {
        const gr_view_plane& p = gr_view.planes[i];
        vector3 corner;
        // One corner per plane is enough: near_corner is taken as the one reaching furthest
        // inwards, so if it is outside, the rest of the box is too.
        box_get_corner(&corner, p.near_corner, min, max);
        if (vector_dot(&p.normal, &corner) + p.d > 0.0f)
            return true;
    }
    return false;
}

bool gr_cull_oriented_box(const matrix3* orient, const vector3* pos, const vector3* min, const vector3* max)
{
    for (int32_t i = 0; i < gr_view.plane_count; ++i) {
        const gr_view_plane& p = gr_view.planes[i];
        // Moves the plane into the box's own axes instead of turning eight corners into world
        // space. min and max are therefore local to the box, and the corner index is found again
        // because it depends on the turned normal.
        vector3 n = {vector_dot(&p.normal, &orient->right), vector_dot(&p.normal, &orient->up),
                     vector_dot(&p.normal, &orient->forward)};
        float d = vector_dot(&p.normal, pos) + p.d;
        int near_corner = 0, far_corner = 0;
        box_plane_corners(&n, &near_corner, &far_corner);
        vector3 corner;
        box_get_corner(&corner, near_corner, min, max);
        if (vector_dot(&n, &corner) + d > 0.0f)
            return true;
    }
    return false;
}

bool gr_camera_in_front_of_plane(const plane* p)
{
    return vector_dot(&p->normal, &gr_view.camera_copy) + p->d > 0.0f;
}

void vector_negate_into(const vector3* src, vector3* dst) { *dst = {-src->x, -src->y, -src->z}; }

void vector_scale_into(vector3* out, float s, const vector3* v) { *out = {s * v->x, s * v->y, s * v->z}; }

// The points must not lie on one line, or the cross product is zero and has no direction. For a =
// (0,0,5), b = (1,0,5), c = (1,1,5) the normal is (0,0,1) and d is -5.
void plane_from_points(plane* out, const vector3* a, const vector3* b, const vector3* c)
{
    vector3 ab, bc;
    vector_sub(&ab, b, a);
    vector_sub(&bc, c, b);
    vector_cross(&ab, &out->normal, &bc);
    vector_normalize(&out->normal);
    out->d = -vector_dot(&out->normal, a);
}

// The normal is stored as given, so it must already be unit length if the plane is to yield
// distances.
void plane_from_normal_point(plane* out, const vector3* normal, const vector3* p)
{
    out->normal = *normal;
    out->d = -vector_dot(normal, p);
}
