// A level face drawn through the sprite batch, as a fan of its corners in their own colours.
#include "graphics/sprite_batch.h"
#include "world/face.h"
#include "world/vertex.h"

// Appends one face to the sprite batch: it checks both buffer limits first, writes the corners
// while walking the ring, then the indices, and commits last. A null face, negative texture,
// missing ring or fewer than three corners adds nothing.
void sprbatch_add_face(const g_face* face)
{
    if (face == nullptr || face->texture < 0 || face->ring == nullptr || !sprbatch_start_triangles()) return;
    const int32_t n = face->corner_count;
    const sprite_batch& batch = *sprbatch_state();
    if (n < 3 || batch.vertex_count >= SPRBATCH_MAX_VERTICES - n ||
        batch.index_count >= SPRBATCH_MAX_INDICES - 3 * (n - 2))
        return;
    const g_face_vertex* c = face->ring;
    for (int32_t k = 0; k < n && c != nullptr; ++k, c = c->next) {
        const vector3& p = c->vertex->position;
        sprbatch_put_vertex(k, p, sprbatch_shaded(sprbatch_rgba(c->r, c->g, c->b, c->a)), c->u, c->v);
    }
    const int32_t v = batch.vertex_count;
    // Every triangle shares corner 0, so four corners give (0,1,2) and (0,2,3), six indices
    // counted from v.
    for (int32_t k = 1; k + 1 < n; ++k) {
        sprbatch_put_index(3 * (k - 1), v);
        sprbatch_put_index(3 * (k - 1) + 1, v + k);
        sprbatch_put_index(3 * (k - 1) + 2, v + k + 1);
    }
    sprbatch_commit(n, 3 * (n - 2));
}
