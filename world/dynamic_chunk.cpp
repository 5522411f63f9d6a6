// Dynamic render chunks: builds from faces and decal polygons, the chunk pool with its
// compaction, the vertex-buffer cache and the per-frame drawing of the visible rooms' chunks.
#include "world/dynamic_chunk.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/fatal_error.h"
#include "core/fixed_pool.h"
#include "core/memory.h"
#include "graphics/sprite_batch.h"
#include "core/timer.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_d3d_state_cache.h"
#include "graphics/gr_d3d_view.h"
#include "graphics/gr_detail.h"
#include "world/decal.h"
#include "world/face.h"
#include "world/fast_renderer.h"
#include "world/level_file.h"
#include "world/level_vb.h"
#include "world/portal.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"
#include "world/world_game_calls.h"

// Builders turn room faces or decal polygons into chunks, each holding the triangles of one
// bitmap, and hang them on circular lists owned by rooms and brushes. Drawing walks those lists
// and sends each chunk through a vertex-buffer slot that keeps its upload between frames, or
// through one shared buffer refilled for every batch. A slot and its chunk point at each other, so
// freeing, evicting, releasing and resetting must undo the link. dynamic_chunk_vb_cache_frame has
// to run before a frame's draws and dynamic_chunk_vb_cache_end_frame after them, because slot
// reuse depends on the drawn and idle marks they maintain.
chunk_vb_cache Chunk_vb_cache;

namespace {

fixed_pool<pc_render_dynamic_chunk, DYNAMIC_CHUNK_POOL_SIZE> Chunk_pool("pc_render_dynamic_chunk");
bool Cache_release_registered;

// Clearing the flag lets the next dynamic_chunk_vb_cache_init register this callback again.
void cache_release_for_arena(void*) {
    Cache_release_registered = false;
    dynamic_chunk_vb_cache_release();
}

const float Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

uint32_t packed(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

// Three vertices per triangle from triangle first on, into out.
void write_vertices(const pc_render_dynamic_chunk* chunk, int32_t first, int32_t count, level_vertex* out) {
    for (int32_t t = 0; t < count; ++t) {
        const chunk_triangle& tri = chunk->triangles[first + t];
        for (int k = 0; k < 3; ++k) {
            // One vertex takes 24 bytes: 12 for the position, 4 for the packed colour and 8 for u
            // and v. The lock and create calls use that number directly, so a change to
            // level_vertex must be carried into them.
            out[t * 3 + k] = {tri.p[k].x, tri.p[k].y, tri.p[k].z, packed(tri.alpha, tri.r[k], tri.g[k], tri.b[k]),
                              tri.u[k], tri.v[k]};
        }
    }
}

// Picks the render mode and depth bias for one draw, and returns false when the mode has no
// texture field, in which case nothing is drawn. A given mode replaces the chunk's own, but the
// bias still comes from alpha and decal_flags. A decal chunk with both DECAL_ADDITIVE and
// DECAL_CLASS_SCORCH gets the additive mode and bias 4, since the class flags are tested first for
// the bias.
bool chunk_mode(const pc_render_dynamic_chunk* chunk, bool alpha, const gr_mode* given, gr_mode* mode,
                uint32_t* bias) {
    if (given != nullptr) {
        *mode = *given;
    } else if (!alpha) {
        *mode = 0x418c81u;
    } else if (chunk->decal_flags & DECAL_ADDITIVE) {
        *mode = 0x6108043u;
    } else if (chunk->decal_flags & DECAL_SUBTRACTIVE) {
        *mode = 0x6130043u;
        if (!(gr_d3d_device.caps.primitive_misc_caps & D3DPMISCCAPS_BLENDOP)) *mode |= 0x8000u;
    } else {
        *mode = 0x118c83u;
    }
    // The vision mode is read at draw time and changes only the colour operation, so cached
    // vertices stay valid when it switches. Only colour ops 2 and 4 combined with blend 3 are
    // touched: vision 1 turns them into 4, vision 2 into 1.
    int32_t vision = gr_vision_mode_get();
    uint32_t op = gr_mode_field(*mode, GR_MODE_COLOR_OP);
    if ((vision == 1 || vision == 2) && (op == 2 || op == 4) && gr_mode_field(*mode, GR_MODE_BLEND) == 3) {
        *mode = (*mode & ~(GR_MODE_FIELD_MASK << GR_MODE_COLOR_OP)) | (vision == 1 ? 4u : 1u) << GR_MODE_COLOR_OP;
    }
    *bias = !alpha ? 0 : (chunk->decal_flags & 0x3800) ? 4 : (chunk->decal_flags & 0x600) ? 3 : 2;
    return gr_mode_field(*mode, GR_MODE_TEXTURE) != 0;
}

// Returns false when there is no device, less than one triangle, or the draw call fails. The
// triangle statistics count successful draws only, so a caller may retry by another route without
// counting twice.
bool draw_buffer(int32_t vb, int32_t vertices, gr_mode mode, int32_t bitmap, uint32_t bias) {
    d3d8_device* device = gr_d3d_device.device;
    if (device == nullptr || vertices < 3) return false;
    gr_d3d_set_mode_textures(mode, bitmap, -1);
    d3d8_device_set_render_state(device, D3DRS_ZBIAS, bias);
    gr_d3d_set_stream_source(0, vb, sizeof(level_vertex));
    gr_d3d_set_vertex_shader(LEVEL_VERTEX_FVF);
    if (d3d8_device_draw_primitive(device, D3DPT_TRIANGLELIST, 0, static_cast<uint32_t>(vertices / 3)) != D3D_OK)
        return false;
    Render_triangle_counts[RENDER_TRIANGLES_DYNAMIC_LEVEL] += vertices / 3;
    return true;
}

// Through the shared buffer, a batch of at most CHUNK_SHARED_VERTICES vertices at a time.
void draw_shared(const pc_render_dynamic_chunk* chunk, gr_mode mode, uint32_t bias) {
    // 12288 vertices make 4096 triangles a batch, so a chunk of 5000 triangles goes out as 4096
    // and then 904.
    constexpr int32_t per_batch = CHUNK_SHARED_VERTICES / 3;
    for (int32_t first = 0; first < chunk->triangle_count; first += per_batch) {
        int32_t count = std::min(per_batch, chunk->triangle_count - first);
        uint8_t* p = nullptr;
        // Discarding hands back fresh memory, so the buffer can be refilled while the device still
        // reads the previous batch. A failed lock drops the rest of the chunk.
        if (gr_d3d_vb_lock(Chunk_vb_cache.shared_vb, 0, count * 3 * 24, &p, D3DLOCK_DISCARD) != D3D_OK) return;
        write_vertices(chunk, first, count, reinterpret_cast<level_vertex*>(p));
        gr_d3d_vb_unlock(Chunk_vb_cache.shared_vb);
        ++Chunk_vb_cache.uploads;
        draw_buffer(Chunk_vb_cache.shared_vb, count * 3, mode, chunk->bitmap, bias);
    }
}

void free_room_chunks(g_room* room, bool geometry, bool decals) {
    if (geometry) dynamic_chunk_list_free(&room->geometry_chunks);
    if (decals) dynamic_chunk_list_free(&room->decal_chunks);
}

// Every room not drawn this frame gives its chunks back.
void compact() {
    // Called when the pool has run dry. Whatever is freed here is also marked stale, which tells
    // the owner's next build to make it again.
    const g_solid* solid = Level_state.static_solid;
    if (solid == nullptr) return;
    for (g_room* room = solid->rooms; room != nullptr; room = room->next) {
        // Only the outer room's stamp is checked; its brushes and child rooms follow its verdict.
        if (room->frame_stamp == Render_frame_number) continue;
        // The room itself gives up only its decal chunks, while its child rooms below also give up
        // their geometry chunks.
        free_room_chunks(room, false, true);
        room->flags |= G_ROOM_DECAL_CHUNKS_STALE;
        world_for_each_room_brush(room, [](world_brush* b) {
            if (b->solid == nullptr) return;
            dynamic_chunk_list_free(&b->decal_chunks);
            b->chunk_rebuild = 1;
        });
        for (int32_t i = 0, n = g_room_list_count(&room->child_rooms); i < n; ++i) {
            g_room* child = g_room_list_get(&room->child_rooms, i);
            // Locked child rooms keep their chunks even when the pool is empty.
            if (child == nullptr || (child->flags & G_ROOM_CHUNKS_LOCKED)) continue;
            free_room_chunks(child, true, true);
            child->flags |= G_ROOM_CHUNKS_STALE | G_ROOM_DECAL_CHUNKS_STALE;
        }
    }
}

// Polygons sorted by bitmap become one chunk per run, filled as fans.
void build_decal_chunks(pc_render_dynamic_chunk** head, std::vector<const decal_polygon*>& polys, bool room_flags) {
    // The sort must be stable: polygons arrive in the order of the in-use list, oldest decal
    // first, so within one bitmap newer decals are still drawn over older ones.
    std::stable_sort(polys.begin(), polys.end(),
                     [](const decal_polygon* a, const decal_polygon* b) { return a->owner->bitmap < b->owner->bitmap; });
    // Where the device has no depth bias, the corners are moved 0.05 along the face normal
    // instead, which keeps the decal from fighting with its face in the depth buffer.
    float bias = (gr_d3d_device.caps.raster_caps & D3DPRASTERCAPS_ZBIAS) ? 0.0f : 0.05f;
    size_t i = 0;
    while (i < polys.size()) {
        const decal* first = polys[i]->owner;
        size_t end = i;
        // A polygon of n corners yields n - 2 triangles, and none below three corners. This total
        // sizes the allocation, so it must agree with the fan loop that fills it.
        int32_t triangles = 0;
        while (end < polys.size() && polys[end]->owner->bitmap == first->bitmap) triangles += std::max(0, polys[end++]->count - 2);
        // Runs without a bitmap or without triangles are stepped over before a chunk is taken from
        // the pool.
        if (first->bitmap < 0 || triangles == 0) {
            i = end;
            continue;
        }
        pc_render_dynamic_chunk* chunk = dynamic_chunk_alloc();
        chunk->bitmap = first->bitmap;
        // The whole run takes the flags of its first polygon's decal, and these choose the blend
        // mode and depth bias. Brush chunks get 0 and therefore draw with the ordinary alpha mode
        // and bias 2.
        chunk->decal_flags = room_flags ? first->flags : 0;
        chunk->triangles = static_cast<chunk_triangle*>(std::malloc(sizeof(chunk_triangle) * static_cast<size_t>(triangles)));
        if (chunk->triangles == nullptr) fatal_error("Out of memory for a render chunk of %d triangles.", triangles);
        for (; i < end; ++i) {
            const decal_polygon* p = polys[i];
            const decal* d = p->owner;
            uint8_t r = d->r, g = d->g, b = d->b;
            // For these two blends the colour itself is scaled by the decal's alpha: red 200 at
            // alpha 128 becomes 25600 / 255 = 100. Fading such a decal thus changes the vertex
            // colours, which are only renewed by a rebuild.
            if (d->flags & (DECAL_ADDITIVE | DECAL_SUBTRACTIVE)) {
                r = static_cast<uint8_t>(r * d->alpha / 255);
                g = static_cast<uint8_t>(g * d->alpha / 255);
                b = static_cast<uint8_t>(b * d->alpha / 255);
            }
            const vector3& n = p->face->plane.normal;
            // The fan turns around corner 0, so five corners give the triangles 0-1-2, 0-2-3 and
            // 0-3-4.
            for (int32_t k = 1; k + 1 < p->count; ++k) {
                chunk_triangle& t = chunk->triangles[chunk->triangle_count++];
                const int32_t corner[3] = {0, k, k + 1};
                for (int c = 0; c < 3; ++c) {
                    const vector3& q = p->corners[corner[c]];
                    t.p[c] = {q.x + n.x * bias, q.y + n.y * bias, q.z + n.z * bias};
                    // Texture coordinates are fixed point with 4096 as 1.0, so 2048 becomes 0.5.
                    t.u[c] = p->u[corner[c]] / 4096.0f;
                    t.v[c] = p->v[corner[c]] / 4096.0f;
                    t.r[c] = r;
                    t.g[c] = g;
                    t.b[c] = b;
                }
                t.alpha = d->alpha;
            }
        }
        dynamic_chunk_list_append(head, chunk);
    }
}

}  // namespace

int32_t dynamic_chunk_slot_capacity(int32_t i) {
    if (i < 0 || i >= CHUNK_CACHE_SLOTS) return 0;
    // The last two slots hold 3000 vertices each. Below them the sizes climb from 40 at slot 0 to
    // 647 at slot 225, so any cached chunk above 647 vertices competes for those two.
    if (i >= 226) return CHUNK_CACHE_SLOT_MAX_VERTICES;
    // The factor is rounded to single precision and the product taken wider, so slot 113's
    // exact 305 comes out just below and truncates to 304.
    const float factor = 1.0f / 226.0f;
    return 40 + static_cast<int32_t>(static_cast<double>(610 * i) * static_cast<double>(factor));
}

// Hands out an empty chunk with no bitmap, no cache slot and no list; the caller supplies the
// triangle block and appends the chunk. Compaction may run in here and free the chunks of rooms
// not drawn this frame, so pointers to such chunks must not be held across the call. If compaction
// yields nothing, the exhausted pool is a fatal error.
pc_render_dynamic_chunk* dynamic_chunk_alloc() {
    if (Chunk_pool.free_count == 0) compact();
    pc_render_dynamic_chunk* chunk = fixed_pool_take(&Chunk_pool);
    if (chunk == nullptr) fatal_error("Pool exceeded: %s", "pc_render_dynamic_chunk");
    *chunk = pc_render_dynamic_chunk{nullptr, nullptr, 0, nullptr, -1, 0, -1};
    return chunk;
}

// Does not unlink the chunk from its list, so the caller must drop the whole list or repair the
// neighbours.
void dynamic_chunk_free(pc_render_dynamic_chunk* chunk) {
    if (chunk == nullptr) return;
    // Eviction comes first, while chunk->slot is still valid; otherwise the slot would go on
    // pointing at a chunk returned to the pool.
    dynamic_chunk_vb_cache_evict(chunk);
    std::free(chunk->triangles);
    chunk->triangles = nullptr;
    chunk->triangle_count = 0;
    fixed_pool_give(&Chunk_pool, chunk);
}

int32_t dynamic_chunk_pool_in_use() { return Chunk_pool.in_use; }

// The head's prev is the last chunk, so appending needs no walk. A single chunk points to itself
// both ways.
void dynamic_chunk_list_append(pc_render_dynamic_chunk** head, pc_render_dynamic_chunk* chunk) {
    if (*head == nullptr) {
        chunk->next = chunk->prev = chunk;
        *head = chunk;
        return;
    }
    pc_render_dynamic_chunk* last = (*head)->prev;
    chunk->prev = last;
    chunk->next = *head;
    last->next = chunk;
    (*head)->prev = chunk;
}

// The owner's head is cleared before anything is freed, so it never refers to a chunk already
// given back.
void dynamic_chunk_list_free(pc_render_dynamic_chunk** head) {
    pc_render_dynamic_chunk* first = *head;
    *head = nullptr;
    if (first == nullptr) return;
    pc_render_dynamic_chunk* c = first;
    do {
        // The link is read before the chunk goes back to the pool. The first chunk is gone after
        // one step, and from then on its address only serves to end the loop.
        pc_render_dynamic_chunk* next = c->next;
        dynamic_chunk_free(c);
        c = next;
    } while (c != first);
}

// Rebuilds the room's geometry chunks from its current face list, one chunk per texture. The old
// list goes first, so calling it again is harmless.
void dynamic_chunk_build_room(g_room* room) {
    if (room == nullptr) return;
    dynamic_chunk_list_free(&room->geometry_chunks);
    // The mark is cleared before the early return, so a room that needs no chunks ends with an
    // empty list and does not stay stale.
    room->flags &= ~G_ROOM_CHUNKS_STALE;
    if ((room->flags & G_ROOM_ALL_FACES_UNTOUCHABLE) || !(room->flags & (0x40u | G_ROOM_CARVABLE | G_ROOM_MIRROR)))
        return;
    std::vector<const g_face*> faces;
    for (const g_face* f = room->faces; f != nullptr; f = f->next) {
        if (f->flags & G_FACE_NOT_TOUCHING) continue;
        if ((room->flags & 0x40u) && (f->flags & G_FACE_SORTED)) continue;  // drawn sorted instead
        faces.push_back(f);
    }
    // Sorting by texture puts equal bitmaps side by side, so that each run below becomes one
    // chunk.
    std::stable_sort(faces.begin(), faces.end(), [](const g_face* a, const g_face* b) { return a->texture < b->texture; });
    size_t i = 0;
    while (i < faces.size()) {
        int32_t bitmap = faces[i]->texture;
        size_t end = i;
        int32_t triangles = 0;
        while (end < faces.size() && faces[end]->texture == bitmap) triangles += std::max(0, g_face_vertex_count(faces[end++]) - 2);
        if (bitmap < 0 || triangles == 0) {
            i = end;
            continue;
        }
        pc_render_dynamic_chunk* chunk = dynamic_chunk_alloc();
        chunk->bitmap = bitmap;
        chunk->triangles = static_cast<chunk_triangle*>(std::malloc(sizeof(chunk_triangle) * static_cast<size_t>(triangles)));
        if (chunk->triangles == nullptr) fatal_error("Out of memory for a render chunk of %d triangles.", triangles);
        dynamic_chunk_list_append(&room->geometry_chunks, chunk);
        for (; i < end; ++i) {
            const g_face_vertex* first = faces[i]->ring;
            if (first == nullptr) continue;
            // Walks the vertex ring as a fan around its first vertex. A ring of one or two
            // vertices stops at once, which matches the zero triangles counted for it above.
            for (const g_face_vertex* a = first->next; a->next != first; a = a->next) {
                chunk_triangle& t = chunk->triangles[chunk->triangle_count++];
                const g_face_vertex* corner[3] = {first, a, a->next};
                for (int k = 0; k < 3; ++k) {
                    t.p[k] = corner[k]->vertex->position;
                    t.u[k] = corner[k]->u;
                    t.v[k] = corner[k]->v;
                    t.r[k] = corner[k]->r;
                    t.g[k] = corner[k]->g;
                    t.b[k] = corner[k]->b;
                }
                // Geometry triangles are written fully opaque.
                t.alpha = 255;
            }
        }
        dynamic_chunk_vb_cache_evict(chunk);
    }
}

// Collects the room's polygons by walking every decal in use, so the cost grows with all live
// decals and not just those in this room.
void dynamic_chunk_build_room_decals(g_room* room) {
    if (room == nullptr) return;
    dynamic_chunk_list_free(&room->decal_chunks);
    room->flags &= ~G_ROOM_DECAL_CHUNKS_STALE;
    if (room->flags & G_ROOM_ALL_FACES_UNTOUCHABLE) return;
    std::vector<const decal_polygon*> polys;
    // The list ends at the sentinel; the null test also covers a sentinel that has not been linked
    // yet.
    for (decal* d = Decal_in_use.next; d != nullptr && d != &Decal_in_use; d = d->next) {
        const decal_polygon* p = d->polys;
        if (p == nullptr) continue;
        do {
            // One decal can lie on faces of several rooms, so the room is checked per polygon and
            // not per decal.
            if (p->face != nullptr && p->face->room == room) polys.push_back(p);
            p = p->next_in_decal;
        } while (p != d->polys);
    }
    build_decal_chunks(&room->decal_chunks, polys, true);
}

void dynamic_chunk_build_brush_decals(world_brush* brush) {
    if (brush == nullptr) return;
    dynamic_chunk_list_free(&brush->decal_chunks);
    brush->chunk_rebuild = 0;
    std::vector<const decal_polygon*> polys;
    for (decal* d = Decal_in_use.next; d != nullptr && d != &Decal_in_use; d = d->next) {
        const decal_polygon* p = d->polys;
        if (p == nullptr) continue;
        do {
            // Brush polygons with 15 or 16 corners are left out; the room build has no such limit.
            if (p->brush == brush && p->count <= 14) polys.push_back(p);
            p = p->next_in_decal;
        } while (p != d->polys);
    }
    build_decal_chunks(&brush->decal_chunks, polys, false);
}

void dynamic_chunk_invalidate_room(g_room* room) {
    if (room == nullptr) return;
    room->flags |= G_ROOM_CHUNKS_STALE;
    // A locked room keeps its old chunks, which can still be drawn, and the stale mark records
    // that they need rebuilding.
    if (!(room->flags & G_ROOM_CHUNKS_LOCKED)) dynamic_chunk_list_free(&room->geometry_chunks);
}

void dynamic_chunk_invalidate_room_decals(g_room* room) {
    if (room == nullptr) return;
    room->flags |= G_ROOM_DECAL_CHUNKS_STALE;
    if (!(room->flags & G_ROOM_CHUNKS_LOCKED)) dynamic_chunk_list_free(&room->decal_chunks);
}

void dynamic_chunk_invalidate_brush_decals(world_brush* brush) {
    if (brush == nullptr) return;
    brush->chunk_rebuild = 1;
    dynamic_chunk_list_free(&brush->decal_chunks);
}

namespace {

void draw_list(pc_render_dynamic_chunk* head, bool alpha) {
    pc_render_dynamic_chunk* c = head;
    if (c == nullptr) return;
    do {
        dynamic_chunk_draw_cached(c, alpha, nullptr, true);
        c = c->next;
    } while (c != head);
}

// A child is drawn only through the room that is its parent, so one that appears in another room's
// list is not drawn from there as well.
bool child_drawn_from(const g_room* child, const g_room* room) {
    return child != nullptr && child->parent_room == room &&
           !(child->flags & (G_ROOM_ALL_FACES_UNTOUCHABLE | G_ROOM_BROKEN));
}

}  // namespace

// Draws for the visible rooms in two passes: first brush decals and child room geometry, then room
// decals. Sprite batching is switched off and pending work flushed beforehand, because this code
// sets streams and states directly; batching is enabled again at the end.
void dynamic_chunk_draw_all() {
    if (gr_d3d_device.device == nullptr || !Chunk_vb_cache.ready) return;
    sprbatch_disable();
    gr_d3d_flush();
    gr_d3d_set_stream_source(0, Chunk_vb_cache.shared_vb, sizeof(level_vertex));
    gr_d3d_set_vertex_shader(LEVEL_VERTEX_FVF);
    gr_d3d_set_lighting(0);
    gr_d3d_set_mip_filter(1);

    static g_room* rooms[PORTAL_VISIBLE_ROOMS_MAX];
    int32_t count = portal_get_visible_rooms(rooms);
    for (int32_t r = 0; r < count; ++r) {
        g_room* room = rooms[r];
        if (room->flags & G_ROOM_MIRROR) continue;
        world_for_each_room_brush(room, [](world_brush* b) {
            if (b->decal_chunks == nullptr) return;
            // Brush decal corners are in brush space, so the brush's placement is set for its list
            // and the identity restored straight after, since room chunks are in world space.
            gr_d3d_set_world_transform(b->position, b->orientation);
            draw_list(b->decal_chunks, true);
            gr_d3d_set_world_identity();
        });
        for (int32_t i = 0, n = g_room_list_count(&room->child_rooms); i < n; ++i) {
            g_room* child = g_room_list_get(&room->child_rooms, i);
            if (child_drawn_from(child, room) && !(child->flags & G_ROOM_MIRROR)) draw_list(child->geometry_chunks, false);
        }
    }
    // Room decals wait until the geometry of all visible rooms is down, so they blend over
    // finished surfaces. The detail setting switches off this pass only; brush decals are drawn
    // regardless.
    if (gr_detail_get(GR_DETAIL_RENDER_DYNAMIC_DECALS) == 1) {
        for (int32_t r = 0; r < count; ++r) {
            g_room* room = rooms[r];
            draw_list(room->decal_chunks, true);
            for (int32_t i = 0, n = g_room_list_count(&room->child_rooms); i < n; ++i) {
                g_room* child = g_room_list_get(&room->child_rooms, i);
                if (child_drawn_from(child, room)) draw_list(child->decal_chunks, true);
            }
        }
    }
    gr_d3d_set_cull_mode(D3DCULL_NONE);
    sprbatch_enable();
    gr_d3d_set_mip_filter(0);
}

// A chunk that already has a slot is drawn from it without an upload. Otherwise it takes a slot
// from the free list, and the shared buffer serves chunks above 3000 vertices, those with keep
// false, and those for which no slot was found or the slot's draw failed.
void dynamic_chunk_draw_cached(pc_render_dynamic_chunk* chunk, bool alpha, const gr_mode* given, bool keep) {
    chunk_vb_cache& cache = Chunk_vb_cache;
    if (chunk == nullptr || chunk->triangle_count <= 0 || !cache.ready) return;
    // A mirrored view reverses the winding of triangles, so the culled side is swapped. Decals are
    // drawn from both sides.
    gr_d3d_set_cull_mode(alpha ? D3DCULL_NONE : Gr_mirror_view ? D3DCULL_CW : D3DCULL_CCW);
    gr_mode mode;
    uint32_t bias;
    if (!chunk_mode(chunk, alpha, given, &mode, &bias)) return;
    const int64_t vertices = 3 * static_cast<int64_t>(chunk->triangle_count);
    if (vertices <= CHUNK_CACHE_SLOT_MAX_VERTICES && keep) {
        chunk_cache_slot* slot = chunk->slot >= 0 ? &cache.slots[chunk->slot] : nullptr;
        if (slot == nullptr) {
            for (int32_t i = 0; i < cache.free_count; ++i) {
                chunk_cache_slot& s = cache.slots[cache.free_list[i]];
                // The list is in ascending capacity, so the first fit is the tightest: 20
                // triangles need 60 vertices, slot 7 holds 58 and slot 8 holds 61. A listed slot
                // may have been drawn by its old chunk since the frame began, and must then be
                // left alone.
                if (s.capacity < vertices || (s.in_use && s.drawn)) continue;
                int32_t index = cache.free_list[i];
                std::copy(cache.free_list + i + 1, cache.free_list + cache.free_count, cache.free_list + i);
                --cache.free_count;
                // The previous chunk loses its slot and uploads again the next time it is drawn.
                if (s.chunk != nullptr) s.chunk->slot = -1;
                s.chunk = nullptr;
                s.vertex_count = 0;
                uint8_t* p = nullptr;
                if (gr_d3d_vb_lock(s.vb, 0, static_cast<int32_t>(vertices) * 24, &p, D3DLOCK_DISCARD) != D3D_OK) {
                    // The slot has already left the free list; with in_use cleared,
                    // dynamic_chunk_vb_cache_frame lists it again next frame.
                    s.in_use = 0;
                    if (s.drawn) return;
                    break;
                }
                write_vertices(chunk, 0, chunk->triangle_count, reinterpret_cast<level_vertex*>(p));
                gr_d3d_vb_unlock(s.vb);
                ++cache.uploads;
                s.chunk = chunk;
                s.vertex_count = static_cast<int32_t>(vertices);
                s.alpha = alpha;
                s.mode = mode;
                s.mode_given = given != nullptr;
                s.depth_bias = bias;
                s.in_use = 1;
                chunk->slot = index;
                slot = &s;
                break;
            }
        }
        // Uses the mode worked out for this call, so a change of mode needs no new upload.
        if (slot != nullptr && draw_buffer(slot->vb, slot->vertex_count, mode, chunk->bitmap, bias)) {
            slot->frame_triangles += chunk->triangle_count;
            slot->drawn = 1;
            return;
        }
    }
    draw_shared(chunk, mode, bias);
}

// Draws the queued chunks in order and empties the queue. Entries without a given mode pass null,
// so the chunk's own mode applies.
void dynamic_chunk_draw_list(chunk_vb_cache* cache) {
    for (int32_t i = 0; i < cache->deferred_count; ++i) {
        const chunk_vb_cache::deferred& d = cache->deferred_list[i];
        dynamic_chunk_draw_cached(d.chunk, d.alpha, d.mode_given ? &d.mode : nullptr, true);
    }
    cache->deferred_count = 0;
}

void dynamic_chunk_vb_cache_init() {
    // Releasing first means a repeated init does not leak the earlier buffers.
    dynamic_chunk_vb_cache_release();
    if (gr_d3d_device.device == nullptr) return;  // no device: the chunks are built, never drawn
    chunk_vb_cache& cache = Chunk_vb_cache;
    for (int32_t i = 0; i < CHUNK_CACHE_SLOTS; ++i) {
        chunk_cache_slot& s = cache.slots[i];
        s = chunk_cache_slot{};
        s.capacity = dynamic_chunk_slot_capacity(i);
        if (gr_d3d_vb_create(s.capacity * 24, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, LEVEL_VERTEX_FVF, false, &s.vb) != D3D_OK)
            fatal_error("Unable to create the render chunk vertex buffers.");
        cache.free_list[i] = i;
    }
    cache.free_count = CHUNK_CACHE_SLOTS;
    if (gr_d3d_vb_create(CHUNK_SHARED_VERTICES * 24, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, LEVEL_VERTEX_FVF, false,
                         &cache.shared_vb) != D3D_OK)
        fatal_error("Unable to create the render chunk vertex buffers.");
    cache.deferred_count = 0;
    cache.uploads = 0;
    cache.ready = true;
    if (!Cache_release_registered) Cache_release_registered = mem_on_release(cache_release_for_arena, nullptr, 2) != nullptr;
}

// Breaks the link from both sides. The slot becomes available through the free list that
// dynamic_chunk_vb_cache_frame builds, and its buffer is kept.
void dynamic_chunk_vb_cache_evict(pc_render_dynamic_chunk* chunk) {
    if (chunk == nullptr || chunk->slot < 0) return;
    chunk_cache_slot& s = Chunk_vb_cache.slots[chunk->slot];
    // The slot is cleared only if it still belongs to this chunk, so another chunk's upload is not
    // lost.
    if (s.chunk == chunk) {
        s.chunk = nullptr;
        s.in_use = 0;
        s.vertex_count = 0;
    }
    chunk->slot = -1;
}

void dynamic_chunk_vb_cache_frame() {
    chunk_vb_cache& cache = Chunk_vb_cache;
    if (!cache.ready) return;
    cache.free_count = 0;
    for (int32_t i = 0; i < CHUNK_CACHE_SLOTS; ++i) {
        chunk_cache_slot& s = cache.slots[i];
        s.frame_triangles = 0;
        s.drawn = 0;
        // Slots drawn in the last frame have idle 0 and are held back. One that missed a frame is
        // listed but keeps its contents, so its chunk can still draw from it until another chunk
        // takes it.
        if (!s.in_use || s.idle > 0) cache.free_list[cache.free_count++] = i;  // capacities ascend with i
    }
    cache.deferred_count = 0;
}

// Counts the frames each occupied slot went undrawn. A slot used in frame 1 and skipped in frame 2
// ends frame 2 with idle 1 and is up for reuse in frame 3; drawing it again sets the count back to
// 0.
void dynamic_chunk_vb_cache_end_frame() {
    chunk_vb_cache& cache = Chunk_vb_cache;
    if (!cache.ready) return;
    for (chunk_cache_slot& s : cache.slots) {
        if (!s.in_use) {
            s.drawn = 0;
            s.idle = 0;
        } else if (s.drawn) {
            s.idle = 0;
        } else if (s.idle >= 0x80000000u) {
            s.in_use = 0;
            s.idle = 0;
        } else {
            ++s.idle;
        }
    }
}

void dynamic_chunk_vb_cache_release() {
    chunk_vb_cache& cache = Chunk_vb_cache;
    if (!cache.ready) return;
    for (chunk_cache_slot& s : cache.slots) {
        // Chunks outlive the cache, so their slot numbers are cleared; a stale one would index a
        // slot that no longer holds their vertices.
        if (s.chunk != nullptr) s.chunk->slot = -1;
        if (s.vb >= 0) gr_d3d_vb_release(s.vb);
        s = chunk_cache_slot{};
        s.vb = -1;
    }
    if (cache.shared_vb >= 0) gr_d3d_vb_release(cache.shared_vb);
    cache.shared_vb = -1;
    cache.free_count = 0;
    cache.ready = false;
}

// Keeps the buffers and their capacities but forgets all contents, so each chunk uploads again at
// its next draw. The free list is refilled in index order to keep capacities ascending.
void dynamic_chunk_vb_cache_on_reset() {
    chunk_vb_cache& cache = Chunk_vb_cache;
    if (!cache.ready) return;
    for (int32_t i = 0; i < CHUNK_CACHE_SLOTS; ++i) {
        chunk_cache_slot& s = cache.slots[i];
        if (s.chunk != nullptr) s.chunk->slot = -1;
        s.chunk = nullptr;
        s.in_use = 0;
        s.drawn = 0;
        s.idle = 0;
        s.vertex_count = 0;
        cache.free_list[i] = i;
    }
    cache.free_count = CHUNK_CACHE_SLOTS;
}

// Draws the faces through the sprite batcher instead of chunks, skipping those without a texture
// or vertex ring. A vision mode is pushed only when world_choose_render_mode supplies one, and
// popped under the same condition.
void level_face_list_draw(int32_t count, g_face** faces, uint8_t, uint8_t no_depth_write) {
    int32_t vision = -1;
    bool pushed = world_choose_render_mode(1, 1, &vision) && vision != -1;
    if (pushed) gr_vision_mode_push(vision);
    gr_mode mode = gr_vision_mode_get() == 2 ? 0x118c21u : 0x118c81u;
    // With no_depth_write at 0, mode 0x118c81 becomes 0x418c81, the mode chunk_mode uses for
    // opaque chunks.
    if (no_depth_write == 0) mode = (mode & ~0x1b00000u) | 0x400000u;
    for (int32_t i = 0; i < count; ++i) {
        g_face* f = faces[i];
        if (f == nullptr || f->texture < 0 || f->ring == nullptr) continue;
        gr_mode m = mode;
        if (Level_switch_grate && f->texture == Level_grate_bitmap) m = (m & ~(GR_MODE_FIELD_MASK << GR_MODE_ALPHA_OP)) | 2u << GR_MODE_ALPHA_OP;
        if (sprbatch_begin(m, f->texture, 1)) {
            sprbatch_add_face(f);
            sprbatch_end();
        }
    }
    gr_d3d_set_mip_filter(1);
    // The flush must come before the pop, so that faces still queued are drawn under the pushed
    // vision mode.
    sprbatch_flush();
    if (pushed) gr_vision_mode_pop();
}

// Direct3D multiplies row vectors from the left, so a local point becomes x * right + y * up + z *
// forward + position; (0, 0, 2) lands two forward vectors from the position. The transform stays
// set until replaced, so callers restore the identity afterwards.
void gr_d3d_set_world_transform(const vector3* position, const matrix3* o) {
    const float m[16] = {o->right.x,   o->right.y,   o->right.z,   0, o->up.x,      o->up.y,      o->up.z,      0,
                         o->forward.x, o->forward.y, o->forward.z, 0, position->x, position->y, position->z, 1};
    gr_d3d_set_transform(D3DTS_WORLD, m);
}

void gr_d3d_set_world_identity() { gr_d3d_set_transform(D3DTS_WORLD, Identity); }
