// The mesh render queue: entries are drawn in the order added, each kind inside its own
// render-state bracket.
#include "models/mesh_queue.h"

#include "models/character.h"
#include "models/mesh_render.h"
#include "models/static_mesh.h"

#include <cstring>

gr_mode Gr_mesh_mode = 0x418C41;

namespace {

struct queue_level {
    int32_t count;
    mesh_queue_entry entries[MESH_QUEUE_CAPACITY];
};

queue_level Levels[MESH_QUEUE_LEVELS];
// Index of the open level; -1 means none is open.
int32_t Current = -1;

// Copies the position, orientation and parameters, so the caller's may go at once. Returns null
// when no level is open, the nesting is too deep or the level is full; the entry is then dropped.
mesh_queue_entry* append(const vector3* position, const matrix3* orientation, const mesh_render_params* params,
                         uint8_t kind, uint8_t flag)
{
    if (Current < 0 || Current >= MESH_QUEUE_LEVELS)
        return nullptr;
    queue_level& level = Levels[Current];
    if (level.count >= MESH_QUEUE_CAPACITY)
        return nullptr;
    mesh_queue_entry* e = &level.entries[level.count++];
    // Slots are reused from earlier fills. Clearing leaves the pointers of the other kind null.
    std::memset(e, 0, sizeof *e);
    e->params = *params;
    e->position = *position;
    e->orientation = *orientation;
    e->kind = kind;
    e->flag = flag;
    return e;
}

} // namespace

void mesh_render_params_init(mesh_render_params* params)
{
    std::memset(params, 0, sizeof *params);
    params->lod_index = -1;
    params->alpha = 255;
    params->texture_overrides = nullptr;
    matrix_identity(&params->rig_orientation);
}

// A third begin opens no level of its own: its adds are dropped and its draw only closes it.
void mesh_queue_begin()
{
    ++Current;
    if (Current < MESH_QUEUE_LEVELS)
        Levels[Current].count = 0;
}

// The slot and instance are kept as pointers and must live until the draw. A null result means
// nothing was queued.
mesh_queue_entry* mesh_queue_add_character(character_lod_slot* slot, character_instance* instance,
                                           const vector3* position, const matrix3* orientation,
                                           const mesh_render_params* params, uint8_t flag)
{
    mesh_queue_entry* e = append(position, orientation, params, MESH_QUEUE_CHARACTER, flag);
    if (e != nullptr) {
        e->slot = slot;
        e->instance = instance;
    }
    return e;
}

// The mesh and LOD are kept by pointer too, but the draw uses only the LOD.
mesh_queue_entry* mesh_queue_add_k3d(k3d_mesh* mesh, k3d_lod* lod, const vector3* position,
                                     const matrix3* orientation, const mesh_render_params* params, uint8_t flag)
{
    mesh_queue_entry* e = append(position, orientation, params, MESH_QUEUE_STATIC, flag);
    if (e != nullptr) {
        e->mesh = mesh;
        e->lod = lod;
    }
    return e;
}

// Draws the innermost open level in order, then closes it, which makes the enclosing level current
// again with its entries intact.
void mesh_queue_draw()
{
    if (Current < 0)
        return;   // a draw with no level open closes nothing
    if (Current >= MESH_QUEUE_LEVELS) {
        --Current;
        return;
    }
    queue_level& level = Levels[Current];
    for (int32_t i = 0; i < level.count; ++i) {
        mesh_queue_entry* e = &level.entries[i];
        // For a character the first LOD supplies only the test for geometry and the sphere centre;
        // character_render gets the slot itself. An entry without geometry is skipped.
        k3d_lod* lod = e->kind == MESH_QUEUE_CHARACTER ? (e->slot != nullptr ? e->slot->first_lod : nullptr) : e->lod;
        if (lod == nullptr || lod->geometry == nullptr)
            continue;
        vector3 position = e->position;
        // Without this flag the sphere centre, turned by the orientation, is added to the
        // position: a centre of (0, 1, 0) under an unturned orientation moves (10, 0, 0) to (10,
        // 1, 0).
        if (!(e->params.flags & MESH_RENDER_KEEP_POSITION)) {
            vector3 centre;
            vector_mul_matrix(&lod->geometry->sphere_centre, &centre, &e->orientation);
            vector_add(&centre, &position, &e->position);
        }
        if (e->kind == MESH_QUEUE_CHARACTER) {
            character_render_begin();
            character_render(e->slot, e->instance, &position, &e->orientation, &e->params);
            character_render_end();
        } else {
            k3d_render_begin();
            k3d_render(lod, &position, &e->orientation, &e->params, Gr_mesh_mode);
            k3d_render_end();
        }
    }
    // Emptied only after the loop, as the count bounds it.
    level.count = 0;
    --Current;
}

int32_t mesh_queue_level() { return Current; }
// Gives 0 when no level is open or the nesting is too deep, which also makes mesh_queue_entry_at
// return null for every index.
int32_t mesh_queue_count() { return Current >= 0 && Current < MESH_QUEUE_LEVELS ? Levels[Current].count : 0; }

// The pointer leads into the level's own storage, so its contents last only until that slot is
// filled again.
const mesh_queue_entry* mesh_queue_entry_at(int32_t index)
{
    if (index < 0 || index >= mesh_queue_count()) return nullptr;
    return &Levels[Current].entries[index];
}
