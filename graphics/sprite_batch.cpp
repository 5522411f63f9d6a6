// The sprite batch: one pair of dynamic buffers appended to through the frame with no-overwrite
// locks, a queue of draw records merged by bitmap, render mode and kind, and the ten primitives.

#include "graphics/sprite_batch.h"

#include "core/fatal_error.h"
#include "core/timer.h"
#include "graphics/bitmap.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_d3d_state_cache.h"
#include "graphics/gr_d3d_texture.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_mode.h"
#include "graphics/render_stats.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "core/memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Turns sprites, beams, triangles and lines into vertices on the CPU and hands them to Direct3D in
// few draw calls. A begin names the bitmap and render mode, opens or continues a record and locks
// the buffers; a primitive then selects its kind, checks for room, writes behind the last
// committed vertex and commits. A record gets its counts when the next one opens or the queue is
// drawn. All steps share the one state B, so nothing else may write between a room check and its
// commit. Drawing keeps the buffer position for more appending, while a flush or frame reset
// returns it to zero.
bool Sprbatch_subtractive = false;
bool sprbatch_coloured_sprites = false;

namespace {

// vertex_count and index_count are positions from the start of the whole buffers, but the vertices
// and indices pointers begin at the lock bases. Every write must therefore subtract the base, as
// vertex_at and put_index do.
sprite_batch B;

// Room rules: the counts at which each family of primitives is refused.
constexpr int32_t QUAD_VERTEX_LIMIT = 65531, QUAD_INDEX_LIMIT = 119994;
// Counts must be strictly below these limits, which leaves room for the whole primitive: a
// triangle accepted at vertex 65531 ends at 65534, and one accepted at index 119996 ends at
// 119999.
constexpr int32_t TRIANGLE_VERTEX_LIMIT = 65532, TRIANGLE_INDEX_LIMIT = 119997;
constexpr int32_t LINE_VERTEX_LIMIT = 65533;

// Swaps the lowest and third bytes and keeps green and alpha: r 0x11, g 0x22, b 0x33, a 0xFF
// arrive as 0xFF332211 and leave as 0xFF112233.
uint32_t argb(uint32_t rgba) { return (rgba & 0xFF00FF00u) | (rgba & 0xFFu) << 16 | (rgba >> 16 & 0xFFu); }
uint32_t rgba_of(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return r | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(a) << 24;
}
// The ARGB word a colour is written with, scaled while the subtractive flag is set.
uint32_t shaded(uint32_t rgba) { return argb(Sprbatch_subtractive ? sprbatch_color_scale(rgba) : rgba); }

// For counts of 0 or more: 10 with step 4 gives 12, and 12 stays 12.
int32_t round_up(int32_t n, int32_t step) { return (n + step - 1) / step * step; }

// The vertex pointer is null when there is no buffer or no vertex space left to lock, so
// primitives then do nothing even though their begin returned true.
bool ready() { return B.enabled && B.mode == 2 && B.locked && B.vertices != nullptr; }

// Room for n vertices and k indices of a primitive family with these limits.
bool room_for(int32_t vertex_limit, int32_t index_limit) { return B.vertex_count < vertex_limit && B.index_count < index_limit; }

void lock_buffers()
{
    B.segment_indices = B.segment_vertices = 0;
    B.lock_base_index = round_up(B.index_count, 16);
    // The position moves up to the aligned base, leaving a small unused gap: after 10 vertices and
    // 18 indices the next lock starts at vertex 12 and index 32. queue_batch predicts the same
    // rounding, so both must use the same steps.
    B.lock_base_vertex = round_up(B.vertex_count, 4);
    B.index_count = B.lock_base_index;
    B.vertex_count = B.lock_base_vertex;
    B.vertices = nullptr;
    B.indices = nullptr;
    if (B.vb_handle < 0 || B.ib_handle < 0 || B.lock_base_vertex >= SPRBATCH_MAX_VERTICES) return;
    uint8_t* v = nullptr;
    uint8_t* i = nullptr;
    // At position 0 the driver may hand out fresh memory, since the old contents are given up.
    // Further on, no-overwrite promises that vertices already submitted stay untouched, so the GPU
    // need not be waited for; writing below the base would break that promise.
    const uint32_t vflags = B.lock_base_vertex == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE;
    gr_d3d_vb_lock(B.vb_handle, B.lock_base_vertex * SPRBATCH_VERTEX_SIZE,
                   (SPRBATCH_MAX_VERTICES - B.lock_base_vertex) * SPRBATCH_VERTEX_SIZE, &v, vflags);
    // With no index space left the vertex lock still goes ahead: lines need no indices, and the
    // indexed primitives are refused by their own room checks.
    if (B.index_mode && B.lock_base_index < SPRBATCH_MAX_INDICES) {
        const uint32_t iflags = B.lock_base_index == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE;
        gr_d3d_ib_lock(B.ib_handle, B.lock_base_index * 2, (SPRBATCH_MAX_INDICES - B.lock_base_index) * 2, &i, iflags);
    }
    B.vertices = reinterpret_cast<sprbatch_vertex*>(v);
    B.indices = reinterpret_cast<uint16_t*>(i);
    B.locked = 1;
}

void unlock_buffers()
{
    if (!B.locked) return;
    if (B.vb_handle >= 0) gr_d3d_vb_unlock(B.vb_handle);
    if (B.ib_handle >= 0 && B.indices != nullptr) gr_d3d_ib_unlock(B.ib_handle);
    B.locked = 0;
    B.vertices = nullptr;
    B.indices = nullptr;
}

// Until this runs, the last record's counts are 0 and it would be skipped when drawing. A record
// opened at vertex 12 and closed at 20 gets 8 vertices. It must run before the position moves for
// another record or lock.
void close_last_record()
{
    if (B.queue_count == 0) return;
    sprbatch_record& r = B.queue[B.queue_count - 1];
    r.vertex_count = B.vertex_count - r.first_vertex;
    r.index_count = B.index_count - r.first_index;
}

// Continues the last record when it matches, else opens a new one; a full queue is drawn first
// so that the new record always has a slot.
void queue_batch(int32_t bitmap, uint32_t mode, int32_t kind, uint32_t flags)
{
    if (B.queue_count > 0) {
        const sprbatch_record& last = B.queue[B.queue_count - 1];
        if (last.bitmap == bitmap && last.mode == mode && last.kind == kind) return;
    }
    // Drawing empties the queue and unlocks the buffers, so the close below finds nothing to do
    // and the new record becomes the first. The caller has to lock again afterwards, which both
    // callers do by testing B.locked.
    if (B.queue_count >= SPRBATCH_QUEUE_SIZE) sprbatch_draw();
    close_last_record();
    sprbatch_record& r = B.queue[B.queue_count++];
    r.bitmap = bitmap;
    r.mode = mode;
    r.kind = kind;
    r.flags = flags;
    // When the buffers are unlocked, the next lock will round the position up, so the first record
    // already takes the rounded start. With the plain count, a record opened at 10 would include
    // the gap vertices 10 and 11.
    r.first_vertex = B.queue_count == 1 && !B.locked ? round_up(B.vertex_count, 4) : B.vertex_count;
    r.first_index = B.queue_count == 1 && !B.locked ? round_up(B.index_count, 16) : B.index_count;
    r.vertex_count = r.index_count = 0;
}

// Writes vertex n of the running primitive (0 = the next free one).
sprbatch_vertex* vertex_at(int32_t n) { return &B.vertices[B.vertex_count - B.lock_base_vertex + n]; }
void put_vertex(int32_t n, const vector3& p, uint32_t color, float u, float v) { *vertex_at(n) = {p.x, p.y, p.z, color, u, v}; }

// The vertex number counts from the start of the buffer, not from the lock base, because the
// indices are bound with a base vertex of 0.
void put_index(int32_t n, int32_t vertex)
{
    if (B.indices != nullptr) B.indices[B.index_count - B.lock_base_index + n] = static_cast<uint16_t>(vertex);
}

// Call this last: vertex_at and put_index address from the uncommitted position, so an earlier
// commit would shift the remaining writes.
void commit(int32_t vertices, int32_t indices)
{
    B.vertex_count += vertices;
    B.index_count += indices;
    B.segment_vertices += vertices;
    B.segment_indices += indices;
}

// Four vertices written from the next free one become two triangles 0-1-2, 0-2-3.
void commit_quad()
{
    const int32_t v = B.vertex_count;
    const int32_t order[6] = {0, 1, 2, 0, 2, 3};
    for (int32_t k = 0; k < 6; ++k) put_index(k, v + order[k]);
    commit(4, 6);
}

// Selecting the kind comes before the ready test because a change of kind can draw the queue and
// lock the buffers anew.
bool start_triangles()
{
    sprbatch_set_kind(SPRBATCH_KIND_TRIANGLES, -1.0f);
    return ready();
}

void camera_axes(vector3* right, vector3* up)
{
    vector3 eye;
    matrix3 o;
    gr_get_view(&eye, &o);
    *right = o.right;
    *up = o.up;
}

vector3 plus(const vector3& p, float a, const vector3& x, float b, const vector3& y)
{
    return {p.x + a * x.x + b * y.x, p.y + a * x.y + b * y.y, p.z + a * x.z + b * y.z};
}

// For SPRBATCH_BITMAP_CALLER no texture call is made, so the caller's binding survives. Other
// negative bitmaps clear both textures. The look is remembered so that the draw loop can skip
// records that share it.
void set_device_look(int32_t bitmap, uint32_t mode)
{
    if (bitmap >= 0) {
        gr_d3d_set_texture(bitmap, 0, 0, nullptr, nullptr);
    } else if (bitmap != SPRBATCH_BITMAP_CALLER) {
        gr_d3d_set_texture(-1, 0, 0, nullptr, nullptr);
        gr_d3d_set_texture(-1, 0, 1, nullptr, nullptr);
    }
    gr_d3d_set_render_mode(mode);
    B.current_bitmap = bitmap;
    B.current_mode = mode;
}

void point_sprites(bool on)
{
    if (gr_d3d_device.device != nullptr) d3d8_device_set_render_state(gr_d3d_device.device, D3DRS_POINTSPRITEENABLE, on);
}

// Direct3D takes float render states as the raw bits in a 32-bit word, so 1.0f must be passed as
// 0x3F800000, not converted to the integer 1.
uint32_t float_bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

}  // namespace

const sprite_batch* sprbatch_state() { return &B; }

namespace {
// Runs the set-up during static initialisation, so that the buffer handles hold -1 for "none"; the
// 0 of a zeroed static would pass the handle tests.
[[maybe_unused]] const bool Initialised = (sprbatch_init(), true);
}  // namespace

void sprbatch_init()
{
    for (sprbatch_record& r : B.queue) r.bitmap = -1;
    B.locked = 0;
    B.index_mode = 1;
    B.queue_count = 0;
    B.vb_handle = B.ib_handle = -1;
    sprbatch_reset();
}

// Mode 0 makes the next begin run sprbatch_frame_reset, which sets mode 2. Until then primitives
// and draws do nothing.
void sprbatch_reset()
{
    unlock_buffers();
    B.current_bitmap = gr_screen.current_bitmap[0];
    B.current_mode = -1;
    B.bitmap_w = B.bitmap_h = -1;
    B.kind = SPRBATCH_KIND_NONE;
    B.mode = 0;
    B.enabled = 1;
    B.index_mode = 1;
    B.vertex_count = B.index_count = 0;
    B.segment_vertices = B.segment_indices = 0;
    B.lock_base_vertex = B.lock_base_index = 0;
    B.queue_count = 0;
    B.point_size = -1.0f;
    B.drawing = 0;
}

void sprbatch_enable() { B.enabled = 1; }
// Disabling does not empty the queue: begin, draw and flush return at once until the batch is
// enabled again.
void sprbatch_disable() { B.enabled = 0; }

// Records still queued are dropped without being drawn, so flush first if they should appear.
// Position 0 makes the next lock a discarding one.
void sprbatch_frame_reset()
{
    if (!B.enabled) return;
    unlock_buffers();
    Sprbatch_subtractive = false;
    B.current_mode = -1;
    B.current_bitmap = Gr_d3d_default_bitmaps[0];
    B.vertex_count = B.index_count = 0;
    B.segment_vertices = B.segment_indices = 0;
    B.lock_base_vertex = B.lock_base_index = 0;
    B.point_size = -1.0f;
    B.queue_count = 0;
    B.mode = 2;
}

namespace {
void release_on_reset(void*) { sprbatch_release_buffers(); }
}  // namespace

void sprbatch_create_buffers()
{
    // Releasing first keeps a second call from losing the old handles. The release function can be
    // called repeatedly, since it sets both handles to -1.
    sprbatch_release_buffers();
    if (gr_d3d_device.device == nullptr) return;  // nothing draws without a device (tools, tests)
    const uint32_t usage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
    if (gr_d3d_vb_create(SPRBATCH_MAX_VERTICES * SPRBATCH_VERTEX_SIZE, usage, SPRBATCH_FVF, false, &B.vb_handle) !=
            D3D_OK ||
        gr_d3d_ib_create(SPRBATCH_MAX_INDICES * 2, usage, D3DFMT_INDEX16, false, &B.ib_handle) != D3D_OK)
        fatal_error("Couldn't create the sprite batch buffers");
    mem_on_release(release_on_reset, nullptr, MEM_TYPE_ARENA_2);
}

void sprbatch_release_buffers()
{
    unlock_buffers();
    if (B.vb_handle >= 0) gr_d3d_vb_release(B.vb_handle);
    if (B.ib_handle >= 0) gr_d3d_ib_release(B.ib_handle);
    B.vb_handle = B.ib_handle = -1;
    B.vertex_count = B.index_count = 0;
    B.queue_count = 0;
}

// Direct3D divides the point size by the square root of A + B x distance + C x distance squared.
// With 0, 0 and 1 that is the distance itself, so a sprite twice as far away appears half as
// large.
void sprbatch_point_states()
{
    d3d8_device* d = gr_d3d_device.device;
    if (d == nullptr) return;
    d3d8_device_set_render_state(d, D3DRS_POINTSCALEENABLE, 1);
    d3d8_device_set_render_state(d, D3DRS_POINTSCALE_A, float_bits(0.0f));
    d3d8_device_set_render_state(d, D3DRS_POINTSCALE_B, float_bits(0.0f));
    d3d8_device_set_render_state(d, D3DRS_POINTSCALE_C, float_bits(1.0f));
}

bool sprbatch_begin(uint32_t mode, int32_t bitmap, int32_t kind)
{
    if (!B.enabled) return false;
    // Each begin on an enabled batch clears the flag, so a caller that wants subtractive colours
    // has to set it after this call.
    Sprbatch_subtractive = false;
    if (B.mode == 0) sprbatch_frame_reset();
    B.bitmap_w = B.bitmap_h = -1;
    if (bitmap >= 0) bm_get_size(bitmap, &B.bitmap_w, &B.bitmap_h);
    if (B.mode != 2) return false;
    // Geometry waiting in the other batch is submitted first, so that it stays in front of these
    // sprites in drawing order.
    if (Gr_d3d_batch.open) gr_d3d_flush();
    B.begin_bitmap = bitmap;
    B.begin_mode = mode;
    B.begin_kind = kind;
    // The kind is not yet known after a flush, so triangles are assumed. If lines or points follow
    // instead, this record stays empty and is skipped when drawing.
    queue_batch(bitmap, mode, B.kind == SPRBATCH_KIND_NONE ? SPRBATCH_KIND_TRIANGLES : B.kind,
                static_cast<uint32_t>(kind));
    if (!B.locked) lock_buffers();
    return true;
}

// Nothing is drawn here. The record stays open, so a following begin with the same bitmap, mode
// and kind extends it.
void sprbatch_end() {}

void sprbatch_set_kind(int32_t kind, float point_size)
{
    if (!B.enabled || (kind == B.kind && point_size == B.point_size)) return;
    bool drew = false;
    // Point size and point sprites are device states set at once below, so whatever is queued must
    // be drawn under the old ones first. This also applies when points merely change size.
    // Alternating between quads and lines therefore costs a draw call at each switch.
    if (B.locked && B.kind != SPRBATCH_KIND_NONE && (kind != B.kind || kind == SPRBATCH_KIND_POINTS)) {
        sprbatch_draw();
        drew = true;
    }
    if (kind == SPRBATCH_KIND_POINTS) {
        if (gr_d3d_device.device != nullptr)
            d3d8_device_set_render_state(gr_d3d_device.device, D3DRS_POINTSIZE, float_bits(point_size));
        point_sprites(true);
    } else if (B.kind == SPRBATCH_KIND_POINTS) {
        point_sprites(false);
    }
    B.kind = kind;
    B.point_size = point_size;
    // The primitives that follow go into a record of their own kind.
    if (B.mode == 2 && (drew || B.queue_count > 0)) {
        queue_batch(B.begin_bitmap, B.begin_mode, kind, static_cast<uint32_t>(B.begin_kind));
        if (!B.locked) lock_buffers();
    }
}

// The vertex and index positions are kept, so the next lock appends behind the data just submitted
// instead of overwriting it.
void sprbatch_draw()
{
    if (!B.enabled || B.mode != 2) return;
    sprbatch_draw_queued();
    B.queue_count = 0;
    B.segment_indices = B.segment_vertices = 0;
    B.lock_base_index = B.lock_base_vertex = 0;
}

void sprbatch_flush()
{
    // A call made while the queue is being drawn is ignored, as it would clear the records that
    // the draw loop is using.
    if (!B.enabled || B.drawing) return;
    if (B.mode == 2 && B.locked) sprbatch_draw();
    unlock_buffers();
    B.vertex_count = B.index_count = 0;
    B.lock_base_index = B.lock_base_vertex = 0;
    B.segment_indices = B.segment_vertices = 0;
    B.queue_count = 0;
    B.point_size = -1.0f;
    if (B.kind == SPRBATCH_KIND_POINTS) point_sprites(false);
    B.kind = SPRBATCH_KIND_NONE;
}

// Unlocking comes first because Direct3D cannot draw from a locked buffer. After a successful draw
// the queue is still filled; sprbatch_draw empties it, so a direct caller would otherwise submit
// the same records twice.
void sprbatch_draw_queued()
{
    unlock_buffers();
    close_last_record();
    d3d8_device* device = gr_d3d_device.device;
    if (B.queue_count == 0 || device == nullptr || B.vb_handle < 0) {
        B.queue_count = 0;
        return;
    }
    gr_d3d_set_stream_source(0, B.vb_handle, SPRBATCH_VERTEX_SIZE);
    gr_d3d_set_vertex_shader(SPRBATCH_FVF);
    gr_d3d_set_indices(B.ib_handle, 0);
    gr_d3d_set_lighting(0);
    Gr_d3d_batch.stream_bound = 0;  // the 2D bodies bind their own buffers again
    B.drawing = 1;
    set_device_look(B.queue[0].bitmap, B.queue[0].mode);

    sprbatch_record* order[SPRBATCH_QUEUE_SIZE];
    int32_t n = 0;
    for (int32_t i = 0; i < B.queue_count; ++i)
        if (B.queue[i].vertex_count > 0) order[n++] = &B.queue[i];
    // Without accurate sorting, records are grouped by bitmap to save texture changes, and the
    // stable sort keeps the queued order within one bitmap. With it, the queued order is kept
    // throughout, which matters for blended sprites that overlap.
    if (!gr_detail_get(GR_DETAIL_ACCURATE_ZSORT_ALPHA))
        std::stable_sort(order, order + n, [](const sprbatch_record* a, const sprbatch_record* b) { return a->bitmap < b->bitmap; });

    for (int32_t i = 0; i < n; ++i) {
        const sprbatch_record& r = *order[i];
        if (r.bitmap != B.current_bitmap || static_cast<int64_t>(r.mode) != B.current_mode) set_device_look(r.bitmap, r.mode);
        const uint32_t first = static_cast<uint32_t>(r.first_vertex), count = static_cast<uint32_t>(r.vertex_count);
        if (r.kind == SPRBATCH_KIND_POINTS) {
            d3d8_device_draw_primitive(device, D3DPT_POINTLIST, first, count);
        } else if (r.kind == SPRBATCH_KIND_LINES) {
            // Two vertices make one line, so 6 vertices draw 3 lines.
            if (count >= 2) d3d8_device_draw_primitive(device, D3DPT_LINELIST, first, count / 2);
        } else if (r.index_count >= 3) {
            d3d8_device_draw_indexed_primitive(device, D3DPT_TRIANGLELIST, first, count,
                                               static_cast<uint32_t>(r.first_index),
                                               static_cast<uint32_t>(r.index_count / 3));
            Render_triangle_counts[RENDER_TRIANGLES_PARTICLE] += r.index_count / 3;
        }
    }
    B.drawing = 0;
}

uint32_t sprbatch_color_scale(uint32_t rgba)
{
    int32_t a = static_cast<int32_t>(rgba >> 24);
    // Alpha acts as a brightness factor of a/128, so 128 leaves colours unchanged. Without
    // blend-operation support it is first tripled, up to 255: at alpha 64 a channel of 200 becomes
    // 100 with support, but 200 x 192 / 128 = 300, clamped to 255, without. The clamp keeps a
    // channel from spilling into its neighbour, and the raised alpha is also returned.
    if (!(gr_d3d_device.caps.primitive_misc_caps & D3DPMISCCAPS_BLENDOP)) a = std::min(a * 3, 255);
    auto scale = [a](uint32_t c) { return static_cast<uint32_t>(static_cast<int32_t>(c) * a / 128); };
    const uint32_t r = std::min(scale(rgba & 0xFF), 255u), g = std::min(scale(rgba >> 8 & 0xFF), 255u),
                   b = std::min(scale(rgba >> 16 & 0xFF), 255u);
    return r | g << 8 | b << 16 | static_cast<uint32_t>(a) << 24;
}

void sprbatch_add_quad(const vector3* p, float half_extent, uint8_t alpha)
{
    if (!start_triangles() || !room_for(QUAD_VERTEX_LIMIT, QUAD_INDEX_LIMIT)) return;
    vector3 right, up;
    camera_axes(&right, &up);
    const uint32_t c = shaded(rgba_of(255, 255, 255, alpha));
    const float h = half_extent;
    // The corners run round the rectangle from the upper left, as the two triangles of commit_quad
    // require. A half extent of 2 gives a square with sides of 4.
    put_vertex(0, plus(*p, -h, right, h, up), c, 0, 0);
    put_vertex(1, plus(*p, h, right, h, up), c, 1, 0);
    put_vertex(2, plus(*p, h, right, -h, up), c, 1, 1);
    put_vertex(3, plus(*p, -h, right, -h, up), c, 0, 1);
    commit_quad();
}

void sprbatch_add_sprite(float x, float y, float z, float size, uint8_t alpha, uint8_t r, uint8_t g, uint8_t b,
                         float width, float height, const matrix3* orient, const void*, const void*, const void*)
{
    if (!start_triangles() || !room_for(QUAD_VERTEX_LIMIT, QUAD_INDEX_LIMIT)) return;
    vector3 right, up;
    if (orient != nullptr) {
        right = orient->right;
        up = orient->up;
    } else {
        camera_axes(&right, &up);
    }
    float hw, hh;
    // Both sizes must be positive; if just one is, it is ignored and the bitmap's aspect is used.
    // A 128 x 64 bitmap with size 3 gives hw = 3 x 128 / 64 = 6 and hh = 3, a rectangle of 12 x 6.
    // Without a bitmap the sprite is square.
    if (width > 0 && height > 0) {
        hw = width / 2;
        hh = height / 2;
    } else {
        hw = hh = size;
        if (B.bitmap_w > 0 && B.bitmap_h > 0) {
            if (B.bitmap_w > B.bitmap_h)
                hw = size * static_cast<float>(B.bitmap_w) / static_cast<float>(B.bitmap_h);
            else
                hh = size * static_cast<float>(B.bitmap_h) / static_cast<float>(B.bitmap_w);
        }
    }
    const uint32_t c = sprbatch_coloured_sprites ? shaded(rgba_of(r, g, b, alpha)) : shaded(rgba_of(255, 255, 255, alpha));
    const vector3 p = {x, y, z};
    put_vertex(0, plus(p, -hw, right, hh, up), c, 0, 0);
    put_vertex(1, plus(p, hw, right, hh, up), c, 1, 0);
    put_vertex(2, plus(p, hw, right, -hh, up), c, 1, 1);
    put_vertex(3, plus(p, -hw, right, -hh, up), c, 0, 1);
    commit_quad();
}

void sprbatch_add_line(const vector3* a, const vector3* b, const vector3* tail, uint8_t alpha)
{
    if (!start_triangles() || !room_for(QUAD_VERTEX_LIMIT, QUAD_INDEX_LIMIT)) return;
    // The streak fades from white to black at the tail. These colours skip the subtractive scale,
    // so that flag has no effect here.
    const uint32_t head = argb(rgba_of(255, 255, 255, alpha)), dark = argb(rgba_of(0, 0, 0, alpha));
    const vector3 mid = {(a->x + tail->x) / 2, (a->y + tail->y) / 2, (a->z + tail->z) / 2};
    put_vertex(0, *b, head, 0, 1);
    put_vertex(1, *a, head, 0, 0);
    put_vertex(2, mid, head, 1, 0);
    put_vertex(3, *tail, dark, 1, 1);
    commit_quad();
}

void sprbatch_add_beam(const vector3* p0, const vector3* p1, float width, uint32_t color)
{
    if (!start_triangles() || !room_for(QUAD_VERTEX_LIMIT, QUAD_INDEX_LIMIT)) return;
    vector3 eye;
    gr_get_view(&eye, nullptr);
    vector3 axis, to_eye, across;
    vector_sub(&axis, p1, p0);
    vector_sub(&to_eye, &eye, p0);
    // The result goes into the middle argument. It is perpendicular to both the beam and the
    // direction to the eye, so the strip turns about its own length to face the camera. A width of
    // 4 moves the edges 2 to each side.
    vector_cross(&axis, &across, &to_eye);
    vector_normalize_safe(&across);
    const float h = width / 2;
    const uint32_t c = shaded(color);
    const vector3 zero = {0, 0, 0};
    put_vertex(0, plus(*p0, h, across, 0, zero), c, 0, 0);
    put_vertex(1, plus(*p0, -h, across, 0, zero), c, 1, 0);
    put_vertex(2, plus(*p1, -h, across, 0, zero), c, 1, 1);
    put_vertex(3, plus(*p1, h, across, 0, zero), c, 0, 1);
    commit_quad();
}

void sprbatch_add_triangle(const vector3 points[3], const uint32_t colors[3])
{
    // An invisible triangle leaves before the kind is selected, so it cannot cause the queue to be
    // drawn.
    if ((colors[2] >> 24) == 0) return;
    if (!start_triangles() || !room_for(TRIANGLE_VERTEX_LIMIT, TRIANGLE_INDEX_LIMIT)) return;
    const uint32_t c = shaded(colors[2]);
    for (int32_t k = 0; k < 3; ++k) {
        put_vertex(k, points[k], c, 0, 0);
        put_index(k, B.vertex_count + k);
    }
    commit(3, 3);
}

void sprbatch_add_uv_triangle(const vector3 points[3], const float u[3], const float v[3], uint32_t color)
{
    if ((color >> 24) == 0) return;
    if (!start_triangles() || !room_for(TRIANGLE_VERTEX_LIMIT, TRIANGLE_INDEX_LIMIT)) return;
    const uint32_t c = shaded(color);
    for (int32_t k = 0; k < 3; ++k) {
        put_vertex(k, points[k], c, u[k], v[k]);
        put_index(k, B.vertex_count + k);
    }
    commit(3, 3);
}

void sprbatch_add_lines(const vector3* p0, const vector3* p1, uint32_t color)
{
    if ((color >> 24) == 0) return;
    sprbatch_set_kind(SPRBATCH_KIND_LINES, -1.0f);
    // Lines use no indices, so a full index buffer does not stop them.
    if (!ready() || B.vertex_count >= LINE_VERTEX_LIMIT) return;
    const uint32_t c = argb(color);
    put_vertex(0, *p0, c, 0, 0);
    put_vertex(1, *p1, c, 0, 0);
    commit(2, 0);
}

void sprbatch_add_transformed(const sprbatch_vertex_set* set, uint8_t r, uint8_t g, uint8_t b, uint8_t alpha,
                              const vector3* position, const matrix3* orientation, const vector3* scale)
{
    if (set == nullptr || alpha == 0 || !start_triangles()) return;
    const int32_t n = set->vertex_count, k = set->triangle_count * 3;
    // Room is needed for the whole set, including triangles that may be dropped later. With 100
    // vertices the set is refused from position 65435 on.
    if (n <= 0 || B.vertex_count >= SPRBATCH_MAX_VERTICES - n || B.index_count >= SPRBATCH_MAX_INDICES - k) return;
    const uint32_t c = argb(rgba_of(r, g, b, alpha));
    for (int32_t i = 0; i < n; ++i) {
        // The order is scale, rotate, then move, so the scale acts along the set's own axes and
        // the position is not scaled.
        vector3 s = {set->positions[i].x * scale->x, set->positions[i].y * scale->y, set->positions[i].z * scale->z};
        vector3 p;
        vector_mul_matrix(&s, &p, orientation);
        put_vertex(i, {p.x + position->x, p.y + position->y, p.z + position->z}, c, 0, 0);
    }
    // Triangles name their corners' texture coordinates; a corner index outside the set is dropped.
    const int32_t base = B.vertex_count;
    int32_t written = 0;
    for (int32_t t = 0; t < set->triangle_count; ++t) {
        const sprbatch_set_triangle& tri = set->triangles[t];
        bool ok = true;
        for (int32_t j = 0; j < 3; ++j) ok &= tri.index[j] >= 0 && tri.index[j] < n;
        if (!ok) continue;
        for (int32_t j = 0; j < 3; ++j) {
            sprbatch_vertex* v = vertex_at(tri.index[j]);
            // Coordinates belong to triangle corners but are stored per vertex, so a shared vertex
            // keeps those of the last triangle that names it.
            v->u = tri.u[j];
            v->v = tri.v[j];
            put_index(written++, base + tri.index[j]);
        }
    }
    // All n vertices are committed, but just the indices written: 10 triangles with one dropped
    // commit 27, leaving no unwritten indices in the record.
    commit(n, written);
}

bool sprbatch_start_triangles() { return start_triangles(); }
// Ask after sprbatch_start_triangles, since a new lock can move the position up and change the
// answer.
bool sprbatch_quad_room() { return room_for(QUAD_VERTEX_LIMIT, QUAD_INDEX_LIMIT); }
// The colour is stored as given, so convert it with sprbatch_argb or sprbatch_shaded first.
void sprbatch_put_vertex(int32_t n, const vector3& p, uint32_t color, float u, float v) { put_vertex(n, p, color, u, v); }
// Add the vertex_count of sprbatch_state to a corner's own number, because indices count from the
// start of the buffer.
void sprbatch_put_index(int32_t n, int32_t vertex) { put_index(n, vertex); }
void sprbatch_commit(int32_t vertices, int32_t indices) { commit(vertices, indices); }
void sprbatch_commit_quad() { commit_quad(); }
uint32_t sprbatch_argb(uint32_t rgba) { return argb(rgba); }
uint32_t sprbatch_shaded(uint32_t rgba) { return shaded(rgba); }
uint32_t sprbatch_rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return rgba_of(r, g, b, a); }
