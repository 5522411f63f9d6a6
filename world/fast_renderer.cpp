// The fast static-geometry renderer: section 0x7900, the per-level render settings, texture
// scrolling, the frame's chunk selection and drawing, and the liquid surfaces.
#include "world/fast_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "core/console.h"
#include "core/memory.h"
#include "core/stream_reader.h"
#include "core/table_parser.h"
#include "graphics/sprite_batch.h"
#include "graphics/bitmap.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_state_cache.h"
#include "graphics/gr_d3d_view.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_vertex.h"
#include "graphics/gr_view.h"
#include "world/dynamic_chunk.h"
#include "world/face.h"
#include "world/level_file.h"
#include "world/mirror.h"
#include "world/portal.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"
#include "world/world_game_calls.h"

// Loads a level's static meshes from its file section, sets the render switches that depend on the
// level's name, and draws the meshes each frame. A section is read whole into temporaries and
// checked before it replaces the tables here, after which rooms and brushes point into those
// tables. Drawing turns the visible rooms into one shared draw list, which is sorted, drawn and
// emptied for each pass. Liquid surfaces use the same list but are drawn by a pass of their own,
// moved by the difference between their starting height and their present plane.
bool Sky_chunks_off;
bool Level_switch_target_info;
bool Level_switch_character;
bool Level_switch_sky_split;
bool Level_switch_fog_clear;
bool Level_switch_small_sky;
bool Level_switch_remove_guards;
bool Level_switch_sky_vision;
bool Level_switch_grate;
bool Level_switch_fog_alpha;
bool Level_switch_particle_offset;
int32_t Level_particle_offset = -1;
bool Level_switch_grey_sky;
int32_t Level_grate_bitmap = -1;
bool No_fast_renderer;
// Set only once a section has been read and kept in full; fast_geometry_free clears it, so a
// failed reload leaves nothing to draw.
bool Fast_geometry_loaded;
// The built-in records come first and the file's follow, so file record i sits at
// FAST_SCROLL_BUILT_IN + i.
texture_scroll_record Texture_scrolls[FAST_SCROLL_BUILT_IN + FAST_SCROLL_FILE_MAX];
int32_t Texture_scroll_file_count;
level_far_clip_record Level_far_clip_records[LEVEL_FAR_CLIP_RECORDS_MAX];
int32_t Level_far_clip_record_count;
// Entry i shares its index with Liquid_start_heights and Liquid_has_height, and only the first
// Liquid_surface_count entries count.
liquid_surface Liquid_surfaces[FAST_LIQUID_SURFACES_MAX];
int32_t Liquid_surface_count;
char Fast_geometry_trace[256];

CONSOLE_BOOL(Cmd_no_fast_renderer, "no_fast_renderer", No_fast_renderer);

namespace {

struct texture_entry {
    char name[FAST_TEXTURE_NAME_MAX + 1];
    int32_t bitmap;
};

// The level's meshes; their chunks live in one table, read whole before anything is kept.
std::vector<fast_mesh> Meshes;
// Each mesh holds a pointer into this table, and rooms and brushes hold pointers into Meshes.
// Neither vector may grow or shrink while a level is loaded, or those pointers would dangle.
std::vector<fast_chunk> Chunks;
std::vector<texture_entry> Textures;
float Liquid_start_heights[FAST_LIQUID_SURFACES_MAX];
bool Liquid_has_height[FAST_LIQUID_SURFACES_MAX];
bool Release_registered;

// Called when the memory registered with mem_on_release goes. Clearing the flag lets the next
// fast_geometry_read register the callback again.
void release_for_arena(void*) {
    Release_registered = false;
    fast_geometry_free();
}

// Each message replaces the one before it, and one longer than the buffer is cut.
void trace(const char* text) { std::snprintf(Fast_geometry_trace, sizeof Fast_geometry_trace, "%s", text); }

// The chunk structs do not free their own arrays, so this must run before a vector of chunks that
// owns any is cleared or dropped. Nulling the pointers makes a second call harmless.
void free_chunk_arrays(std::vector<fast_chunk>& chunks) {
    for (fast_chunk& c : chunks) {
        std::free(c.positions);
        std::free(c.triangles);
        c.positions = nullptr;
        c.triangles = nullptr;
    }
}

// The draw list of one pass.
enum : uint16_t { ENTRY_ALPHA = 0x1, ENTRY_SKY = 0x2, ENTRY_CHILD = 0x4, ENTRY_BRUSH = 0x8 };
// One queued chunk. The chunk and brush are borrowed, so the list has to be drawn before the
// geometry is freed; brush is used only when ENTRY_BRUSH is set.
struct draw_entry {
    uint16_t vb;
    uint16_t flags;
    const fast_chunk* chunk;
    world_brush* brush;
};
draw_entry Draw_list[FAST_DRAW_LIST_MAX];
// Sorting moves these pointers and leaves the entries where they were queued.
draw_entry* Draw_order[FAST_DRAW_LIST_MAX];
int32_t Draw_count;
bool Mirror_pass;

// Draws what is queued but does not empty the list; callers set Draw_count to 0 afterwards. With
// keep_order the opaque entries go first and the alpha ones after, each group still in queue
// order. Otherwise entries are grouped by vertex buffer, then opaque before alpha, then by bitmap,
// which keeps buffer switches few.
void draw_list(bool keep_order) {
    for (int32_t i = 0; i < Draw_count; ++i) Draw_order[i] = &Draw_list[i];
    if (keep_order) {
        std::stable_partition(Draw_order, Draw_order + Draw_count,
                              [](const draw_entry* e) { return !(e->flags & ENTRY_ALPHA); });
    } else {
        std::sort(Draw_order, Draw_order + Draw_count, [](const draw_entry* a, const draw_entry* b) {
            if (a->vb != b->vb) return a->vb < b->vb;
            if ((a->flags & ENTRY_ALPHA) != (b->flags & ENTRY_ALPHA)) return !(a->flags & ENTRY_ALPHA);
            return a->chunk->bitmap < b->chunk->bitmap;
        });
    }
    // No 16-bit buffer number equals -1, so the first entry always selects its buffer.
    int32_t previous = -1;
    for (int32_t i = 0; i < Draw_count; ++i) {
        const draw_entry* e = Draw_order[i];
        if (e->vb != previous) level_vb_select(e->vb);
        previous = e->vb;
        if (e->flags & ENTRY_BRUSH) gr_d3d_set_world_transform(e->brush->position, e->brush->orientation);
        level_chunk_draw(e->chunk, (e->flags & ENTRY_SKY) != 0, (e->flags & ENTRY_CHILD) != 0);
        // The world transform goes back to identity at once, because the next entry may be a room
        // chunk whose positions need no transform.
        if (e->flags & ENTRY_BRUSH) gr_d3d_set_world_identity();
    }
}

// Compares squared lengths, with the square of the box's full diagonal taken off the squared
// distance to its centre. With a clip of 400, a centre 500 away and a diagonal of 100 give 250000
// - 10000 = 240000, over 160000, so the chunk is dropped; a diagonal of 310 gives 153900 and it
// stays.
bool beyond_far_clip(const fast_chunk* c) {
    vector3 centre = {(c->bbox_min.x + c->bbox_max.x) * 0.5f - gr_view.camera.x,
                      (c->bbox_min.y + c->bbox_max.y) * 0.5f - gr_view.camera.y,
                      (c->bbox_min.z + c->bbox_max.z) * 0.5f - gr_view.camera.z};
    vector3 size = {c->bbox_max.x - c->bbox_min.x, c->bbox_max.y - c->bbox_min.y, c->bbox_max.z - c->bbox_min.z};
    float d2 = centre.x * centre.x + centre.y * centre.y + centre.z * centre.z;
    float s2 = size.x * size.x + size.y * size.y + size.z * size.z;
    return d2 - s2 > Level_far_clip * Level_far_clip;
}

// A full list is drawn and emptied, so nothing queued is lost.
void queue_chunk(const fast_mesh* mesh, const fast_chunk* chunk, uint16_t flags, world_brush* brush) {
    bool sky = (flags & ENTRY_SKY) != 0;
    if (sky && Sky_chunks_off) return;
    // Sky and brush chunks skip both tests, as does everything while Mirror_pass is set. A brush's
    // box is in the brush's own space, before its position and orientation are applied, so testing
    // it against the camera would mean nothing.
    if (!Mirror_pass && !sky && !(flags & ENTRY_BRUSH) &&
        (gr_cull_bbox(&chunk->bbox_min, &chunk->bbox_max) || beyond_far_clip(chunk)))
        return;
    if (Draw_count == FAST_DRAW_LIST_MAX) {
        // Sky entries depend on their queue order, so the early draw keeps it for them just as the
        // final one does.
        draw_list(sky);
        Draw_count = 0;
    }
    Draw_list[Draw_count++] = {static_cast<uint16_t>(mesh->vb_index), flags, chunk, brush};
}

// Queues every chunk of a mesh; a null mesh, as a room or brush without geometry has, queues
// nothing. Sky chunks go by their own alpha flag, while elsewhere additive and subtractive chunks
// count as alpha too and are drawn after the opaque ones of their buffer.
void queue_mesh(const fast_mesh* mesh, bool sky, world_brush* brush, bool child) {
    if (mesh == nullptr) return;
    for (int32_t i = 0; i < mesh->chunk_count; ++i) {
        const fast_chunk* c = &mesh->chunks[i];
        bool alpha = sky ? (c->flags & FAST_CHUNK_SKY_ALPHA) != 0
                         : (c->flags & (FAST_CHUNK_ALPHA | FAST_CHUNK_ADDITIVE | FAST_CHUNK_SUBTRACTIVE)) != 0;
        uint16_t flags = static_cast<uint16_t>((alpha ? ENTRY_ALPHA : 0) | (sky ? ENTRY_SKY : 0) |
                                               (brush != nullptr ? ENTRY_BRUSH : 0) | (child ? ENTRY_CHILD : 0));
        queue_chunk(mesh, c, flags, brush);
    }
}

// The parent test keeps a listed room from being drawn under a room that is not its parent.
// Mirror, broken and untouchable rooms are left out, and a null child is simply refused.
bool contained_child(const g_room* child, const g_room* room) {
    return child != nullptr && child->parent_room == room &&
           !(child->flags & (G_ROOM_MIRROR | G_ROOM_BROKEN | G_ROOM_ALL_FACES_UNTOUCHABLE)) && child->fast_mesh != nullptr;
}

void queue_contained(g_room* room, bool sky) {
    for (int32_t i = 0, n = g_room_list_count(&room->child_rooms); i < n; ++i) {
        g_room* child = g_room_list_get(&room->child_rooms, i);
        if (contained_child(child, room)) queue_mesh(static_cast<fast_mesh*>(child->fast_mesh), sky, nullptr, true);
    }
}

// Looks at child 0 alone: when that one does not qualify, no later child takes its place.
void queue_first_contained(g_room* room, bool sky) {
    g_room* child = g_room_list_count(&room->child_rooms) > 0 ? g_room_list_get(&room->child_rooms, 0) : nullptr;
    if (contained_child(child, room)) queue_mesh(static_cast<fast_mesh*>(child->fast_mesh), sky, nullptr, true);
}

void queue_brushes(g_room* room) {
    world_for_each_room_brush(room, [](world_brush* b) { queue_mesh(b->mesh, false, b, false); });
}

// Draws one view: the sky rooms first, then everything else over a cleared depth buffer. A mirror
// pass leaves out the sky and the choice of mirror. The vision mode is pushed only when one was
// chosen, and the same flag decides the pop, so the two stay matched.
void fast_renderer_draw_frame(uint32_t render_flags) {
    std::memset(Render_triangle_counts, 0, sizeof Render_triangle_counts);
    Mirror_pass = (render_flags & PORTAL_RENDER_MIRROR) != 0;
    gr_frame_cap_request = 0;  // the viewing player's night vision; no player record yet
    int32_t vision = -1;
    bool pushed = world_choose_render_mode(1, 1, &vision) && vision != -1;
    if (pushed) gr_vision_mode_push(vision);
    level_vb_begin_pass();

    static g_room* rooms[PORTAL_VISIBLE_ROOMS_MAX];
    int32_t count = portal_get_visible_rooms(rooms);
    if (!Mirror_pass) {
        level_sky_pass_begin();
        Draw_count = 0;
        bool cleared = false;
        for (int32_t i = 0; i < count; ++i) {
            g_room* room = rooms[i];
            if (!(room->flags & G_ROOM_SKY)) continue;
            // Depth is cleared once, before the first sky room, and not at all here when no sky
            // room is visible.
            if (!cleared) gr_clear_depth(true);
            cleared = true;
            queue_mesh(static_cast<fast_mesh*>(room->fast_mesh), true, nullptr, false);
            queue_contained(room, true);
            // A split sky draws each room at once and then its first contained room again on top.
            // Without the split, all sky rooms share the one list drawn after the loop.
            if (Level_switch_sky_split) {
                draw_list(true);
                Draw_count = 0;
                queue_first_contained(room, true);
                draw_list(true);
                Draw_count = 0;
            }
        }
        draw_list(true);
        Draw_count = 0;
        level_sky_pass_end();
    }
    // The sky's depth is thrown away so that the world covers it however near the sky geometry
    // lies.
    gr_clear_depth(true);
    if (!Mirror_pass) {
        // The vertex buffer pass is closed around the mirror choice and opened again, so the begin
        // and end calls stay paired.
        level_vb_end_pass();
        if (mirror_pick(rooms, count) == 0) mirror_clear_current();
        level_vb_begin_pass();
    }
    Draw_count = 0;
    for (int32_t i = 0; i < count; ++i) {
        g_room* room = rooms[i];
        if (room->flags & G_ROOM_MIRROR) continue;
        queue_brushes(room);
        // The sky room still gives its brushes to this pass, but its own mesh and contained rooms
        // are left out.
        if (room != Portal_sky_room) {
            queue_contained(room, false);
            queue_mesh(static_cast<fast_mesh*>(room->fast_mesh), false, nullptr, false);
        }
    }
    draw_list(false);
    Draw_count = 0;
    level_vb_end_pass();
    dynamic_chunk_draw_all();
    if (pushed) gr_vision_mode_pop();
}

// The section body, read whole into these before anything is kept.
struct section_read {
    std::vector<texture_entry> textures;
    std::vector<int32_t> uids;
    std::vector<int32_t> chunk_counts;
    // These chunks own their malloc'd arrays until the vector is moved into Chunks; before that,
    // every failing exit has to go through fail to free them.
    std::vector<fast_chunk> chunks;
    int32_t scroll_count = 0;
    float periods[FAST_SCROLL_FILE_MAX][2] = {};
};

// Always returns false, so a caller can record the reason, free the partial chunks and leave in
// one statement.
bool fail(section_read* r, const char* what, stream_reader* s) {
    char text[256];
    std::snprintf(text, sizeof text, "Fast geometry of %s not loaded: %s\n", stream_get_name(s), what);
    trace(text);
    free_chunk_arrays(r->chunks);
    return false;
}

// Fills one chunk that is already in r->chunks, so whatever it had allocated when it fails is
// freed by fail. On false, why is set to the reason.
bool read_chunk(stream_reader* s, section_read* r, fast_chunk* c, const char** why) {
    c->vertex_count = stream_read_int(s);
    c->triangle_count = stream_read_int(s);
    int32_t texture = stream_read_int(s);
    c->scroll = stream_read_int(s);
    c->flags = static_cast<uint32_t>(stream_read_int(s));
    // The sizes are worked out in 64 bits. A position takes 12 bytes, the box 24 and a triangle
    // 88: three indices, nine colour values, six texture coordinates, one alpha and three unused
    // floats. Four vertices and two triangles thus need 48 + 24 + 176 = 248 bytes, and counts that
    // ask for more than is left are refused before any memory is allocated.
    const int64_t V = c->vertex_count, N = c->triangle_count;
    if (stream_error(s) != 0 || V < 0 || N < 0 || V >= LEVEL_VB_MAX_VERTICES || N > 0x100000 ||
        V * 12 + 24 + N * 88 > level_file_chunk_left(s)) {
        *why = "a chunk's counts do not fit the section";
        return false;
    }
    if (texture < 0 || texture >= static_cast<int32_t>(r->textures.size())) {
        *why = "a chunk names a texture the section does not have";
        return false;
    }
    // -1 is allowed beside the file's own records and means no scroll record from the section.
    if (c->scroll < -1 || c->scroll >= r->scroll_count) {
        *why = "a chunk names a scroll record the section does not have";
        return false;
    }
    c->bitmap = texture;  // the texture's bitmap once the section is known to be sound
    // At least one element is asked for, since malloc of zero bytes may return null and an empty
    // chunk would then pass for a lack of memory.
    c->positions = static_cast<vector3*>(std::malloc(sizeof(vector3) * static_cast<size_t>(V > 0 ? V : 1)));
    c->triangles = static_cast<fast_triangle*>(std::malloc(sizeof(fast_triangle) * static_cast<size_t>(N > 0 ? N : 1)));
    if (c->positions == nullptr || c->triangles == nullptr) {
        *why = "out of memory";
        return false;
    }
    for (int64_t v = 0; v < V; ++v) stream_read_vector(s, &c->positions[v], 0);
    // The stored box replaces the one the positions give.
    stream_read_vector(s, &c->bbox_min, 0);
    stream_read_vector(s, &c->bbox_max, 0);
    for (int64_t t = 0; t < N; ++t) {
        fast_triangle& tri = c->triangles[t];
        for (int32_t& i : tri.index) {
            i = stream_read_int(s);
            // Checked as read, so later code can index positions without a test; in a chunk with
            // no vertices, any triangle fails here.
            if (i < 0 || i >= V) {
                *why = "a triangle names a vertex outside its chunk";
                return false;
            }
        }
        for (int k = 0; k < 3; ++k) {
            // Colours are stored as full integers and clamped before narrowing: 300 becomes 255,
            // where a bare cast would wrap it to 44.
            tri.r[k] = static_cast<uint8_t>(std::clamp(stream_read_int(s), 0, 255));
            tri.g[k] = static_cast<uint8_t>(std::clamp(stream_read_int(s), 0, 255));
            tri.b[k] = static_cast<uint8_t>(std::clamp(stream_read_int(s), 0, 255));
        }
        for (int k = 0; k < 3; ++k) {
            tri.u[k] = stream_read_float(s, 0, 0.0f);
            tri.v[k] = stream_read_float(s, 0, 0.0f);
        }
        tri.alpha = static_cast<uint8_t>(std::clamp(stream_read_int(s), 0, 255));
        // Three floats that are not kept, read to bring the stream to the next triangle.
        for (int k = 0; k < 3; ++k) stream_read_float(s, 0, 0.0f);
    }
    if (stream_error(s) != 0 || level_file_chunk_left(s) < 0) {
        *why = "the section ends inside a chunk";
        return false;
    }
    return true;
}

// The liquid room's entry, -1 when it has none.
int32_t liquid_index(const g_room* liquid_room) {
    for (int32_t i = 0; i < Liquid_surface_count; ++i) {
        if (Liquid_surfaces[i].liquid_room == liquid_room) return i;
    }
    return -1;
}

}  // namespace

// i counts the file's records alone; outside that range the result is null, so the built-in ones
// cannot be reached from here.
const texture_scroll_record* texture_scroll_file_record(int32_t i) {
    if (i < 0 || i >= Texture_scroll_file_count) return nullptr;
    return &Texture_scrolls[FAST_SCROLL_BUILT_IN + i];
}

int32_t fast_geometry_mesh_count() { return static_cast<int32_t>(Meshes.size()); }
fast_mesh* fast_geometry_mesh(int32_t i) {
    return i >= 0 && i < static_cast<int32_t>(Meshes.size()) ? &Meshes[static_cast<size_t>(i)] : nullptr;
}

// Returns true in every case, so bad geometry does not fail the level: an older version is skipped
// silently, a newer one leaves a message, and a damaged body leaves Fast_geometry_loaded false.
bool fast_geometry_read_section(stream_reader* s) {
    int32_t version = stream_read_int(s);
    if (stream_error(s) != 0 || version < FAST_GEOMETRY_VERSION) return true;
    if (version > FAST_GEOMETRY_VERSION) {
        trace("Error:  Level is too new!  Make sure that you have the latest version of the game.\n");
        return true;
    }
    if (fast_geometry_read(s)) Fast_geometry_loaded = true;
    return true;
}

namespace {
// One name of the texture list, cut as the reader cuts it; false when it runs past the section.
bool read_texture_name(stream_reader* s, char* name) {
    int32_t kept = 0;
    for (;;) {
        if (level_file_chunk_left(s) < 1) return false;
        char c = static_cast<char>(stream_read_byte(s));
        if (c == '\0') break;
        // Characters past the limit are dropped but still consumed, so the next name starts in the
        // right place.
        if (kept < FAST_TEXTURE_NAME_MAX) name[kept++] = c;
    }
    name[kept] = '\0';
    return true;
}
}  // namespace

// Lists the section's textures without loading anything. Names are appended to what the vector
// holds, and those read before a failure stay in it.
bool fast_geometry_texture_names(stream_reader* s, std::vector<std::string>* names) {
    const int32_t version = stream_read_int(s);
    if (stream_error(s) != 0 || version != FAST_GEOMETRY_VERSION) return true;  // a section the reader skips
    const int32_t T = stream_read_int(s);
    // The mesh count, which stands between the texture count and the names and is not needed here.
    stream_read_int(s);
    if (stream_error(s) != 0 || T < 0 || !level_file_count_fits(s, T, 1)) return false;
    char name[FAST_TEXTURE_NAME_MAX + 1];
    for (int32_t i = 0; i < T; ++i) {
        if (!read_texture_name(s, name)) return false;
        names->emplace_back(name);
    }
    return true;
}

void fast_geometry_fixed_bitmap_names(void (*add)(const char* bitmap, void* context), void* context) {
    add(LEVEL_VB_CRACK_BITMAP, context);
    add(LEVEL_VB_ORANGE_SKY_BITMAP, context);
    // Depends on fast_renderer_level_settings having run for this level, as that sets the switch.
    if (Level_switch_grey_sky) add(LEVEL_VB_GREY_SKY_BITMAP, context);
}

// Expects the stream just past the version number. The order is read, check, keep, then attach to
// rooms and brushes and build the buffers; no failure is possible once the plan has passed. The
// old geometry is freed first, so a failed read leaves none.
bool fast_geometry_read(stream_reader* s) {
    fast_geometry_free();
    section_read r;
    int32_t T = stream_read_int(s);
    int32_t M = stream_read_int(s);
    // Each count is held to the smallest size its items can have: one byte for a name's
    // terminator, eight for a mesh's uid and chunk count. This stops a wild count from causing a
    // huge resize.
    if (stream_error(s) != 0 || T < 0 || M < 0 || !level_file_count_fits(s, T, 1) || !level_file_count_fits(s, M, 8))
        return fail(&r, "bad texture or mesh count", s);
    r.textures.resize(static_cast<size_t>(T));
    for (texture_entry& t : r.textures)
        if (!read_texture_name(s, t.name)) return fail(&r, "a texture name runs past the section", s);
    r.scroll_count = stream_read_int(s);
    if (stream_error(s) != 0 || r.scroll_count < 0 || r.scroll_count > FAST_SCROLL_FILE_MAX ||
        !level_file_count_fits(s, r.scroll_count, 8))
        return fail(&r, "bad scroll count", s);
    for (int32_t i = 0; i < r.scroll_count; ++i) {
        r.periods[i][0] = stream_read_float(s, 0, 0.0f);
        r.periods[i][1] = stream_read_float(s, 0, 0.0f);
    }
    r.uids.resize(static_cast<size_t>(M));
    for (int32_t& uid : r.uids) uid = stream_read_int(s);
    for (int32_t m = 0; m < M; ++m) {
        int32_t K = stream_read_int(s);
        // An empty chunk still takes 44 bytes: five integers and its box.
        if (stream_error(s) != 0 || K < 0 || !level_file_count_fits(s, K, 44))
            return fail(&r, "bad chunk count", s);
        r.chunk_counts.push_back(K);
        for (int32_t k = 0; k < K; ++k) {
            // Added before it is read, so that fail finds its arrays. The pointer to it is used
            // only until the next push_back, which may move the vector.
            r.chunks.push_back(fast_chunk{});
            const char* why = nullptr;
            if (!read_chunk(s, &r, &r.chunks.back(), &why)) return fail(&r, why, s);
        }
    }
    // Built only after all chunks are in, because growth of r.chunks would have moved them. Each
    // mesh takes the next run of the flat table: counts 2, 0 and 3 start at 0, 2 and 2.
    std::vector<fast_mesh> meshes(static_cast<size_t>(M));
    size_t at = 0;
    for (int32_t m = 0; m < M; ++m) {
        meshes[static_cast<size_t>(m)] = {r.chunks.data() + at, r.chunk_counts[static_cast<size_t>(m)],
                                          r.uids[static_cast<size_t>(m)], 0};
        at += static_cast<size_t>(r.chunk_counts[static_cast<size_t>(m)]);
    }
    int32_t vertices[2];
    int64_t indices;
    if (!level_vb_plan(M, meshes.data(), nullptr, vertices, &indices))
        return fail(&r, "the meshes do not fit two vertex buffers", s);

    // Sound: keep it. Bitmaps are named only now, so a damaged section loads none.
    for (texture_entry& t : r.textures) t.bitmap = bm_load(t.name);
    // Until now bitmap held the index of a texture, which read_chunk checked against the list.
    for (fast_chunk& c : r.chunks) c.bitmap = r.textures[static_cast<size_t>(c.bitmap)].bitmap;
    Textures = std::move(r.textures);
    // The move leaves r.chunks empty, so the arrays have one owner and are not freed twice.
    Chunks = std::move(r.chunks);
    Meshes = std::move(meshes);
    at = 0;
    for (fast_mesh& mesh : Meshes) {
        mesh.chunks = Chunks.data() + at;
        at += static_cast<size_t>(mesh.chunk_count);
    }
    Texture_scroll_file_count = r.scroll_count;
    for (int32_t i = 0; i < r.scroll_count; ++i)
        Texture_scrolls[FAST_SCROLL_BUILT_IN + i] = {r.periods[i][0], r.periods[i][1], 0.0f, 0.0f};

    g_solid* solid = Level_state.static_solid;
    std::vector<bool> taken(Meshes.size(), false);
    if (solid != nullptr) {
        for (g_room* room = solid->rooms; room != nullptr; room = room->next) {
            for (size_t m = 0; m < Meshes.size(); ++m) {
                // A room takes the first mesh with its uid. A mesh no room has claimed is offered
                // to a brush below, and if that finds none it stays in the table unattached.
                if (Meshes[m].uid == room->uid) {
                    room->fast_mesh = &Meshes[m];
                    taken[m] = true;
                    break;
                }
            }
        }
    }
    for (size_t m = 0; m < Meshes.size(); ++m) {
        if (taken[m]) continue;
        world_brush* brush = World_game_calls.brush_of_uid != nullptr ? World_game_calls.brush_of_uid(Meshes[m].uid) : nullptr;
        if (brush != nullptr) brush->mesh = &Meshes[m];
    }
    const float built_in[FAST_SCROLL_BUILT_IN] = {1.0f, 1.35f, 1.5f, 1.25f};
    // The u period of 0 holds u still, so these scroll along v only.
    for (int32_t i = 0; i < FAST_SCROLL_BUILT_IN; ++i) Texture_scrolls[i] = {0.0f, built_in[i], 0.0f, 0.0f};

    dynamic_chunk_vb_cache_init();
    if (solid != nullptr) {
        for (g_room* room = solid->detail_rooms; room != nullptr; room = room->next_detail) dynamic_chunk_build_room(room);
    }
    level_vb_build(static_cast<int32_t>(Meshes.size()), Meshes.data());
    sprbatch_create_buffers();
    if (Level_file_hooks.effect_tuning_select) Level_file_hooks.effect_tuning_select(stream_get_name(s));
    // Registered once and not on every load; the flag stays false if registration fails, so the
    // next load tries again.
    if (!Release_registered) Release_registered = mem_on_release(release_for_arena, nullptr, 2) != nullptr;
    return true;
}

// Can be called with nothing loaded. Room pointers are cleared first, while the bounds of Meshes
// can still tell this table's meshes from others, such as those of rooms built elsewhere, which
// keep theirs.
void fast_geometry_free() {
    if (g_solid* solid = Level_state.static_solid) {
        for (g_room* room = solid->rooms; room != nullptr; room = room->next) {
            auto* mesh = static_cast<fast_mesh*>(room->fast_mesh);
            if (!Meshes.empty() && mesh >= Meshes.data() && mesh < Meshes.data() + Meshes.size()) room->fast_mesh = nullptr;
        }
    }
    free_chunk_arrays(Chunks);
    Chunks.clear();
    Meshes.clear();
    Textures.clear();
    Texture_scroll_file_count = 0;
    level_vb_on_device_reset();
    Fast_geometry_loaded = false;
}

// False means only that no geometry is loaded. With No_fast_renderer set it draws nothing and
// still returns true.
bool fast_renderer_draw(uint32_t render_flags) {
    if (No_fast_renderer) return true;
    if (!Fast_geometry_loaded) return false;
    fast_renderer_draw_frame(render_flags);
    return true;
}

// Each record is a "$" followed by level name, far clip, sky flag and fog start, in that order. If
// the file does not open, the records already held stay as they are.
void level_far_clip_read_table() {
    parse_state p;
    parse_init(&p);
    if (parse_open_file(&p, "level_far_clip.tbl") == 0) {
        int32_t count = 0;
        while (parse_optional_string(&p, "$")) {
            level_far_clip_record r = {};
            parse_string(&p, r.level, sizeof r.level);
            r.far_clip = parse_float(&p);
            r.sky = parse_int(&p) != 0;
            r.fog_start = parse_float(&p);
            // Records past the table's size are read and dropped.
            if (count < LEVEL_FAR_CLIP_RECORDS_MAX) Level_far_clip_records[count++] = r;
        }
        Level_far_clip_record_count = count;
        parse_close(&p);
    }
    parse_destroy(&p);
}

// Sets the switches for the named level, ignoring case. They are assigned whether or not the name
// matches, so none carries over from the previous level. The far clip records must have been read
// beforehand.
void fast_renderer_level_settings(const char* name) {
    auto is = [name](const char* level) { return strcasecmp(name, level) == 0; };
    Level_fog_start = -1.0f;
    Level_switch_target_info = is("l01s5.zql");
    Level_switch_character = is("l01s2.zql");
    Level_switch_sky_split = is("l09s1.zql");
    Level_switch_fog_clear = is("l03s4.zql") || is("l09s2.zql");
    Level_switch_small_sky = is("dmc11.zql");
    Level_switch_remove_guards = is("l00s1.zql");
    Level_switch_sky_vision = is("l05s1.zql") || is("l05s2.zql") || is("l05s3.zql") || is("l05s4.zql");
    Level_switch_grate = is("l05s1.zql");
    if (Level_switch_grate) Level_grate_bitmap = bm_load("mtl_013grate01.tga");
    Level_switch_fog_alpha = is("l09s2.zql") || is("l09s3.zql") || is("l09s4.zql");
    Level_switch_particle_offset = false;
    Level_particle_offset = -1;
    if (is("l11s2.zql")) {
        char table[GR_DETAIL_VFX_TABLE_SIZE];
        gr_detail_get_vfx_table(table, sizeof table);
        // Any other table gives 0, which turns the switch off and leaves the offset at its default
        // of -1.
        int32_t value = strcasecmp(table, "effects_low.tbl") == 0      ? -4
                        : strcasecmp(table, "effects_medium.tbl") == 0 ? -2
                        : strcasecmp(table, "effects.tbl") == 0        ? 2
                                                                        : 0;
        Level_switch_particle_offset = value != 0;
        Level_particle_offset = value != 0 ? value : -1;
    }
    Level_switch_grey_sky = is("dmpc99.zql");

    Level_far_clip = 400.0f;
    Sky_chunks_off = false;
    const float s = gr_detail_get_float(GR_DETAIL_FAR_CLIPPING_SCALAR);
    for (int32_t i = 0; i < Level_far_clip_record_count; ++i) {
        const level_far_clip_record& r = Level_far_clip_records[i];
        if (!is(r.level)) continue;
        // A record can only bring the clip nearer. For a record of 150, a scalar of 0 gives 150,
        // 0.5 gives 300 and 1 leaves 400; a record of 250 at 0.5 doubles to 500 and is clamped to
        // 400.
        if (r.far_clip < Level_far_clip) {
            if (s == 0.0f) Level_far_clip = r.far_clip;
            else if (s > 0.0f && s < 1.0f) Level_far_clip = 2.0f * r.far_clip;
            Level_far_clip = std::clamp(Level_far_clip, 0.0f, 400.0f);
            if (s < 1.0f) Level_switch_fog_clear = true;
        }
        if (gr_detail_get(GR_DETAIL_ALWAYS_USE_SKY) == 0 && !r.sky) Sky_chunks_off = true;
        if (r.fog_start > 0.0f) {
            if (s == 0.0f) Level_fog_start = r.fog_start;
            else if (s > 0.0f && s < 1.0f) Level_fog_start = 2.0f * r.fog_start;
            // Worked out after the clip, since fog has to start at least one unit before it: with
            // a clip of 150 and a scalar of 0, a start of 200 becomes 149.
            Level_fog_start = std::clamp(Level_fog_start, 0.0f, std::max(0.0f, Level_far_clip - 1.0f));
        }
    }
}

// Advances each offset by dt / period and keeps the fraction, so one period covers the texture
// once. From 0.9, a dt of 0.5 with period 2 gives 1.15, stored as 0.15; a negative period runs
// backwards and floor still brings the result up from below zero.
void texture_scroll_update(float dt) {
    auto step = [dt](float offset, float period) {
        // Avoids the division and also puts the offset back to 0.
        if (period == 0.0f) return 0.0f;
        float x = offset + dt / period;
        x -= std::floor(x);  // wraps a tiny period as surely as a large one
        // An overflowing quotient ends as infinity minus infinity, which is not a number; without
        // this it would stay in the offset for good.
        return std::isfinite(x) ? x : 0.0f;
    };
    auto update = [&](texture_scroll_record& r) {
        r.u_offset = step(r.u_offset, r.u_period);
        r.v_offset = step(r.v_offset, r.v_period);
    };
    for (int32_t i = 0; i < Texture_scroll_file_count; ++i) update(Texture_scrolls[FAST_SCROLL_BUILT_IN + i]);
    for (int32_t i = 0; i < FAST_SCROLL_BUILT_IN; ++i) update(Texture_scrolls[i]);
}

// Needed between levels, because liquid_surfaces_build adds to the entries already there and the
// old ones point at the old level's rooms.
void fast_renderer_level_reset() { Liquid_surface_count = 0; }

// The first loop makes one entry for each liquid room, however many regular rooms share it; a
// liquid room without faces gets none. The second records the starting height, the y of the first
// corner of the first face.
void liquid_surfaces_build() {
    const g_solid* solid = Level_state.static_solid;
    if (solid == nullptr) return;
    for (g_room* room = solid->regular_rooms; room != nullptr; room = room->next_regular) {
        g_room* liquid = room->liquid_room;
        if (liquid == nullptr || liquid->faces == nullptr || liquid_index(liquid) >= 0) continue;
        if (Liquid_surface_count == FAST_LIQUID_SURFACES_MAX) continue;  // the table is full
        Liquid_surfaces[Liquid_surface_count] = {liquid, liquid->faces->plane};
        Liquid_has_height[Liquid_surface_count] = false;
        ++Liquid_surface_count;
    }
    for (g_room* room = solid->regular_rooms; room != nullptr; room = room->next_regular) {
        int32_t i = room->liquid_room != nullptr ? liquid_index(room->liquid_room) : -1;
        if (i < 0) continue;
        const g_face* first = room->liquid_room->faces;
        Liquid_start_heights[i] = first != nullptr && first->ring != nullptr ? first->ring->vertex->position.y : 0.0f;
        Liquid_has_height[i] = true;
    }
}

// Returns false and leaves height untouched when the room has no entry or no recorded height.
bool liquid_surface_start_height(const g_room* liquid_room, float* height) {
    int32_t i = liquid_index(liquid_room);
    if (i < 0 || !Liquid_has_height[i]) return false;
    *height = Liquid_start_heights[i];
    return true;
}

// Moves the entry's plane and keeps its normal; the room's faces are not touched. The new plane
// passes through the old one's point nearest the origin with its y replaced by h. For a level
// surface with normal (0,1,0) this is d = -h, so h = 5 gives -5.
void liquid_surface_set_height(g_room* liquid_room, float h) {
    int32_t i = liquid_index(liquid_room);
    if (i < 0) return;
    plane& p = Liquid_surfaces[i].plane;
    const vector3 n = p.normal;
    p.d = -(n.x * (-p.d * n.x) + n.y * h + n.z * (-p.d * n.z));
}

// Draws each liquid surface at its present height. The viewport, Mirror_pass and world transform
// are all put back, so nothing may return early after the viewport is changed.
void fast_renderer_draw_bsp_pass() {
    if (Liquid_surface_count == 0 || gr_d3d_device.device == nullptr) return;
    d3d_viewport saved;
    d3d8_device_get_viewport(gr_d3d_device.device, &saved);
    d3d_viewport vp = saved;
    vp.min_z = 0.0f;
    d3d8_device_set_viewport(gr_d3d_device.device, &vp);
    level_vb_begin_pass();
    gr_d3d_set_cull_mode(D3DCULL_NONE);
    const bool was_mirror_pass = Mirror_pass;
    Mirror_pass = true;  // a moved surface is drawn whole, without the culls
    for (int32_t i = 0; i < Liquid_surface_count; ++i) {
        const liquid_surface& l = Liquid_surfaces[i];
        if (!Liquid_has_height[i]) continue;
        // Element 13 is the shift along y. A surface that began at 2 and now has d = -5 gets -(2 -
        // 5) = 3, and so is drawn at 5.
        float move[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -(Liquid_start_heights[i] + l.plane.d), 0, 1};
        gr_d3d_set_transform(D3DTS_WORLD, move);
        if (auto* mesh = static_cast<fast_mesh*>(l.liquid_room->fast_mesh)) {
            level_vb_select(mesh->vb_index);
            Draw_count = 0;
            // Queued without ENTRY_BRUSH, since draw_list would then replace this transform. The
            // list is drawn before the next surface, as its entries do not record the move.
            queue_mesh(mesh, false, nullptr, false);
            draw_list(false);
            Draw_count = 0;
        } else {
            g_face* faces[FAST_LIQUID_FACES_MAX];
            int32_t n = 0;
            // A liquid room without a mesh is drawn from its faces; those past the array's size
            // are left out.
            for (g_face* f = l.liquid_room->faces; f != nullptr && n < FAST_LIQUID_FACES_MAX; f = f->next) faces[n++] = f;
            level_face_list_draw(n, faces, 0, 0);
        }
        gr_d3d_set_world_identity();
    }
    Mirror_pass = was_mirror_pass;
    level_vb_end_pass();
    d3d8_device_set_viewport(gr_d3d_device.device, &saved);
}
