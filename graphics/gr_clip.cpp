// The clip-vertex pool and the line and polygon clipper against the side planes of the view.

#include "graphics/gr_clip.h"

#include <cstddef>
#include <initializer_list>

namespace {

gr_vertex Clip_pool[GR_CLIP_POOL_SIZE];
// A stack of available records: the first Clip_free_count entries are valid and the top one is
// handed out next.
gr_vertex* Clip_free[GR_CLIP_POOL_SIZE];
int32_t Clip_free_count;
int32_t Clip_used;

constexpr uint8_t PLANE_BITS[4] = {GR_CODE_LEFT, GR_CODE_RIGHT, GR_CODE_BOTTOM, GR_CODE_TOP};

// The address test comes first, so a caller's vertex is never taken for a pool record whatever its
// flags hold. A record already given back has its flag cleared and fails too.
bool from_pool(const gr_vertex* v)
{
    return v >= Clip_pool && v < Clip_pool + GR_CLIP_POOL_SIZE && (v->flags & GR_VERTEX_TEMPORARY);
}

// One plane: the output in out, its count returned; -1 when the pool ran dry.
int32_t clip_plane(uint8_t bit, gr_vertex** in, int32_t n, gr_vertex** out, uint8_t* codes_or, uint8_t* codes_and,
                   uint32_t attributes)
{
    // Outside pool vertices are given back only after the pass: later steps still read them
    // as neighbours, and a record reused too early would change under them.
    gr_vertex* release[GR_CLIP_LIST_SIZE];
    int32_t release_count = 0;
    // Two wrapped entries give every vertex both neighbours without index arithmetic, so the array
    // needs room for n + 2 pointers. Vertex 0 is handled last, as in[n], which shifts the starting
    // point but keeps the winding.
    in[n] = in[0];
    in[n + 1] = in[1];
    int32_t k = 0;
    uint8_t all_or = 0, all_and = 0xFF;
    bool failed = false;
    for (int32_t i = 1; i <= n && !failed; ++i) {
        gr_vertex* p = in[i - 1];
        gr_vertex* v = in[i];
        gr_vertex* nx = in[i + 1];
        if (!(v->codes & bit)) {
            out[k++] = v;
            all_or |= v->codes;
            all_and &= v->codes;
            continue;
        }
        // An outside vertex is replaced by one cut for each inside neighbour, previous first to
        // keep the order. A triangle with one vertex outside becomes a quad; with two outside,
        // each contributes one cut and it stays a triangle.
        for (gr_vertex* from : {p, nx}) {
            if (from->codes & bit)
                continue;
            gr_vertex* cut = gr_clip_edge_vertex(bit, from, v, attributes);
            if (!cut) {
                failed = true;
                break;
            }
            out[k++] = cut;
            all_or |= cut->codes;
            all_and &= cut->codes;
        }
        if (from_pool(v))
            release[release_count++] = v;
    }
    for (int32_t i = 0; i < release_count; ++i)
        gr_clip_free(release[i]);
    // On failure every pool record of both lists is returned. Kept vertices appear in both, but
    // the second free does nothing because the first cleared the flag.
    if (failed) {
        for (int32_t i = 0; i < k; ++i)
            gr_clip_free(out[i]);
        for (int32_t i = 0; i < n; ++i)
            gr_clip_free(in[i]);
        *codes_or = 0xFF;
        *codes_and = 0xFF;
        return -1;
    }
    *codes_or = all_or;
    *codes_and = k > 0 ? all_and : 0xFF;
    return k;
}

}  // namespace

// Takes back every record at once, so pointers obtained earlier must no longer be used. The
// reversed fill makes Clip_pool[0] the first one handed out.
void gr_clip_reset()
{
    for (int32_t i = 0; i < GR_CLIP_POOL_SIZE; ++i) {
        Clip_pool[i].flags = 0;
        Clip_free[i] = &Clip_pool[GR_CLIP_POOL_SIZE - 1 - i];
    }
    Clip_free_count = GR_CLIP_POOL_SIZE;
    Clip_used = 0;
}

gr_vertex* gr_clip_alloc()
{
    // Both counters are zero only while the free stack has never been filled.
    if (Clip_free_count == 0 && Clip_used == 0)
        gr_clip_reset();  // before the first view set-up
    if (Clip_used >= GR_CLIP_MAX_IN_USE)
        return nullptr;
    gr_vertex* v = Clip_free[--Clip_free_count];
    ++Clip_used;
    v->flags = GR_VERTEX_TEMPORARY;
    return v;
}

void gr_clip_free(gr_vertex* v)
{
    // Null, caller-owned and already freed vertices are ignored, so clipping code can free any
    // vertex without checking where it came from.
    if (!v || !from_pool(v) || Clip_used <= 0)
        return;
    v->flags = 0;
    Clip_free[Clip_free_count++] = v;
    --Clip_used;
}

int32_t gr_clip_in_use() { return Clip_used; }

// The ends must lie on opposite sides of the plane, which keeps the divisor for t away from zero.
// The caller owns the returned record.
gr_vertex* gr_clip_edge_vertex(uint8_t plane_bit, const gr_vertex* inside, const gr_vertex* outside,
                               uint32_t attributes)
{
    gr_vertex* out = gr_clip_alloc();
    if (!out)
        return nullptr;
    bool horizontal = plane_bit == GR_CODE_LEFT || plane_bit == GR_CODE_RIGHT;
    float s = (plane_bit == GR_CODE_LEFT || plane_bit == GR_CODE_BOTTOM) ? -1.0f : 1.0f;
    float c0 = horizontal ? inside->x : inside->y;
    float c1 = horizontal ? outside->x : outside->y;
    float e = s * c0 - inside->z;
    // For the right plane, x = 0, z = 10 inside and x = 20, z = 10 outside give distances -10 and
    // 10, so t = 0.5 and the cut is at x = 10, z = 10.
    float t = e / (e - (s * c1 - outside->z));

    // Attributes not asked for come from the inside end rather than a stale pool record.
    *out = *inside;
    out->flags = GR_VERTEX_TEMPORARY;
    out->x = inside->x + t * (outside->x - inside->x);
    out->y = inside->y + t * (outside->y - inside->y);
    // Depth is taken from the plane equation instead of being interpolated, so rounding cannot
    // leave the new point slightly off the plane.
    out->z = s * (horizontal ? out->x : out->y);
    if (attributes & GR_CLIP_UV) {
        out->u = inside->u + t * (outside->u - inside->u);
        out->v = inside->v + t * (outside->v - inside->v);
    }
    if (attributes & GR_CLIP_UV2) {
        out->u2 = inside->u2 + t * (outside->u2 - inside->u2);
        out->v2 = inside->v2 + t * (outside->v2 - inside->v2);
    }
    auto mix = [t](uint8_t a, uint8_t b) {
        return static_cast<uint8_t>(static_cast<int32_t>(static_cast<float>(a) + t * (static_cast<float>(b) - a)));
    };
    if (attributes & GR_CLIP_RGB) {
        out->r = mix(inside->r, outside->r);
        out->g = mix(inside->g, outside->g);
        out->b = mix(inside->b, outside->b);
    }
    if (attributes & GR_CLIP_ALPHA)
        out->a = mix(inside->a, outside->a);
    // The copied codes belong to the inside end; the new point may still be outside another plane,
    // and later passes depend on knowing that.
    gr_code_vertex(out);
    return out;
}

// Replaces outside ends through the caller's pointers; the caller frees the results. If the pool
// runs dry it returns with codes still set, which the caller must check before projecting.
void gr_clip_line(gr_vertex** a, gr_vertex** b, uint8_t codes_or)
{
    uint8_t mask = codes_or;
    for (uint8_t bit : PLANE_BITS) {
        if (!(mask & bit))
            continue;
        bool a_out = (*a)->codes & bit;
        bool b_out = (*b)->codes & bit;
        if (a_out == b_out)
            continue;  // both outside: the caller finds the codes left and draws nothing
        gr_vertex** out_end = a_out ? a : b;
        const gr_vertex* in_end = a_out ? *b : *a;
        gr_vertex* cut = gr_clip_edge_vertex(bit, in_end, *out_end, 0);
        if (!cut)
            return;
        gr_clip_free(*out_end);
        *out_end = cut;
        mask = (*a)->codes | (*b)->codes;
    }
}

// The result may be in either array, since they swap after each plane used, so only the returned
// pointer is valid. A count of 0 or a nonzero codes_and means nothing is visible, and any vertices
// left are still the caller's to free.
gr_vertex** gr_clip_polygon(gr_vertex** list, gr_vertex** other, int32_t* count, uint8_t* codes_or,
                            uint8_t* codes_and, uint32_t attributes)
{
    if (*count < 1 || *count > GR_CLIP_MAX_POLY) {
        *count = 0;
        *codes_and = 0xFF;
        return list;
    }
    for (uint8_t bit : PLANE_BITS) {
        // The codes are refreshed by each pass, so planes that no remaining vertex crosses are
        // skipped.
        if (!(*codes_or & bit))
            continue;
        int32_t n = clip_plane(bit, list, *count, other, codes_or, codes_and, attributes);
        gr_vertex** swap = list;
        list = other;
        other = swap;
        *count = n < 0 ? 0 : n;
        if (*codes_and != 0)
            break;
    }
    return list;
}
