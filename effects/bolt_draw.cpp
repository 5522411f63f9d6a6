// A bolt's arcs handed to the 3D outputs: plain lines without a bitmap, else a strip of two
// triangles a piece, its brightness and width jittered unless steady.
#include "effects/bolt.h"

#include "core/random.h"
#include "graphics/gr_3d.h"
#include "graphics/sprite_batch.h"

#include <cmath>

// Walks each live arc as a polyline of its start, inner points and end, and sends the pieces to
// the batch functions of Gr_3d_outputs. Without a bitmap all arcs go out as lines in one batch, in
// the bolt's own colour. With one, each piece is a quad in a batch of its own, turned to the eye
// by bolt_segment_build. Brightness and width are chosen once per arc, so its pieces match; the
// bolt itself is only read.
void gr_3d_bolt(const bolt* b, const vector3* eye, bool steady)
{
    if (gr_screen.renderer != GR_RENDERER_D3D)
        return;
    bool additive = b->flags & BOLT_FLAG_ADDITIVE;
    // The polyline of an arc: its start, the jittered points, its end.
    auto inner_count = [](const bolt_arc& arc) { return arc.points && arc.point_count > 0 ? arc.point_count : 0; };
    auto point_at = [&](const bolt_arc& arc, int32_t i) -> const vector3& {
        if (i == 0)
            return arc.start;
        if (i <= inner_count(arc))
            return arc.points[i - 1];
        return arc.end;
    };
    if (b->bitmap < 0) {
        Gr_3d_outputs.batch_begin(additive ? 0x410000u : 0u, -1, 1);
        uint32_t c = sprbatch_rgba(b->colour.r, b->colour.g, b->colour.b, b->colour.a);
        for (const bolt_arc& arc : b->arcs)
            for (int32_t i = 0; arc.life > 0.0f && i <= inner_count(arc); ++i)
                Gr_3d_outputs.batch_add_lines(&point_at(arc, i), &point_at(arc, i + 1), c);
        Gr_3d_outputs.batch_end();
        return;
    }
    gr_mode mode = additive ? GR_MODE_CLAMP_ADD_ZTEST : GR_MODE_CLAMP_ZTEST;
    for (const bolt_arc& arc : b->arcs) {
        if (arc.life <= 0.0f)
            continue;
        // The steady width factor 0.75 is the middle of the random range 0.5 to 1.0 below.
        float brightness = 0.5f;
        float w = b->width * 0.75f;
        if (!steady) {
            brightness = rand_float(0.1f, 1.0f);
            // The fade is linear: with 0.05 s left the factor is 0.5.
            if ((b->flags & BOLT_FLAG_FADE) && arc.life < 0.1f)
                brightness *= arc.life * 10.0f;
            w = b->width * rand_float(0.5f, 1.0f);
        }
        auto scaled = [brightness](uint8_t v) {
            float s = std::ceil(static_cast<float>(v) * brightness);
            return static_cast<uint8_t>(s > 255.0f ? 255.0f : s);
        };
        uint32_t c = sprbatch_rgba(scaled(b->colour.r), scaled(b->colour.g), scaled(b->colour.b), b->colour.a);

        // Both corners begin at the arc's start, so the strip opens from a point and the second
        // triangle of the first piece has no area. Later pieces reuse the previous corners, which
        // leaves no gap where the arc bends.
        vector3 prev_1 = arc.start, prev_2 = arc.start;
        for (int32_t i = 0; i <= inner_count(arc); ++i) {
            const vector3& from = point_at(arc, i);
            const vector3& to = point_at(arc, i + 1);
            vector3 dir;
            vector_sub(&dir, &to, &from);
            vector_normalize_safe(&dir);
            vector3 side_1, side_2;
            bolt_segment_build(eye, &side_1, &side_2, &dir, &to, w);
            const vector3 first[3] = {prev_2, side_2, side_1};
            const float first_u[3] = {1.0f, 1.0f, 0.0f}, first_v[3] = {0.0f, 1.0f, 1.0f};
            const vector3 second[3] = {prev_2, side_1, prev_1};
            const float second_u[3] = {1.0f, 0.0f, 0.0f}, second_v[3] = {0.0f, 1.0f, 0.0f};
            Gr_3d_outputs.batch_begin(mode, b->bitmap, 1);
            Gr_3d_outputs.batch_add_indexed(first, first_u, first_v, c);
            Gr_3d_outputs.batch_add_indexed(second, second_u, second_v, c);
            Gr_3d_outputs.batch_end();
            prev_1 = side_1;
            prev_2 = side_2;
        }
    }
}
