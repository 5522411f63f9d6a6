// Mirrors. The load match accepts either facing of the plane; the per-frame pick only the
// stored one, so a mirror stored back to front stays dark.
#include "world/mirror.h"

#include <algorithm>
#include <cmath>

#include "core/bbox.h"
#include "core/console.h"
#include "core/matrix.h"
#include "core/stream_reader.h"
#include "graphics/sprite_batch.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_view.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "platform/d3d8/d3d8.h"
#include "world/face.h"
#include "world/level_file.h"
#include "world/level_solid.h"
#include "world/portal.h"
#include "world/room.h"
#include "world/world_game_calls.h"

mirror_record Mirrors[MIRROR_MAX];
int32_t Mirror_count;

namespace {

// int, string, vector, orientation, string, bool, vector, float, byte, float, bool.
constexpr int64_t MIRROR_RECORD_MIN_BYTES = 4 + 2 + 12 + 36 + 2 + 1 + 12 + 4 + 1 + 4 + 1;

const mirror_record* Current;
const mirror_record* Drawn;

void skip_string(stream_reader* s) {
    char ignored[64];
    stream_read_string(s, ignored, sizeof ignored, 0, "");
}

}  // namespace

bool level_file_read_mirrors(stream_reader* s) {
    int32_t count = stream_read_int_v(s, 0, 0);
    if (!level_file_count_fits(s, count, MIRROR_RECORD_MIN_BYTES)) {
        console_printf("Level %s: mirrors have a bad count %d\n", stream_get_name(s), count);
        Mirror_count = 0;
        return true;
    }
    Mirror_count = 0;
    for (int32_t i = 0; i < count && Mirror_count < MIRROR_MAX; ++i) {
        stream_read_int_v(s, 0, 0);
        skip_string(s);
        vector3 ignored_v;
        matrix3 ignored_m;
        stream_read_vector(s, &ignored_v, 0);
        stream_read_matrix(s, &ignored_m, 0);
        skip_string(s);
        stream_read_bool(s, 0, false);
        mirror_record m{};
        stream_read_vector(s, &m.normal, 0);
        m.distance = stream_read_float(s, 0, 0.0f);
        m.reflectivity = stream_read_byte(s) / 128.0f;
        float depth = stream_read_float(s, 0, 0.0f);
        m.depth = 1.0f / depth;
        m.flag = stream_read_bool(s, 0, false) ? 1 : 0;
        if (stream_error(s) != 0 || level_file_chunk_left(s) < 0) break;
        Mirrors[Mirror_count++] = m;
    }
    return true;
}

void mirror_match_rooms(g_solid* solid) {
    int32_t kept = 0;
    for (int32_t i = 0; i < Mirror_count; ++i) {
        mirror_record m = Mirrors[i];
        const plane p = {m.normal, m.distance};
        g_room* room = solid != nullptr ? level_mirror_find_room(solid, &p) : nullptr;
        if (room == nullptr) continue;
        m.room = room;
        // The box reaches the file depth along the normal: the helper takes its reciprocal.
        level_mirror_room_box(room, &p, m.depth, &m.bbox_min, &m.bbox_max);
        Mirrors[kept++] = m;
    }
    Mirror_count = kept;
}

const mirror_record* mirror_current() { return Current; }
const mirror_record* mirror_drawn() { return Drawn; }
void mirror_clear_current() { Current = nullptr; }

void mirror_level_unload() {
    Mirror_count = 0;
    Current = nullptr;
    Drawn = nullptr;
}

uint8_t mirror_face_alpha(float reflectivity) {
    const float a = std::clamp((1.0f - reflectivity) * 1.25f, 0.0f, 1.0f);
    return static_cast<uint8_t>(a * 255.0f);
}

int32_t mirror_pick(g_room** rooms, int32_t count) {
    Current = nullptr;
    g_room* room = nullptr;
    for (int32_t i = 0; i < count && Current == nullptr; ++i) {
        g_room* r = rooms[i];
        if (r->mirror_face_count == 0 || r->mirror_face_start >= LEVEL_MIRROR_FACE_MAX) continue;
        const g_face* face = Level_mirror_faces[r->mirror_face_start];
        if (face == nullptr) continue;
        for (int32_t m = 0; m < Mirror_count; ++m) {
            const mirror_record& mr = Mirrors[m];
            if (std::fabs(mr.distance - face->plane.d) <= 0.001f && vector_dot(&mr.normal, &face->plane.normal) > 0.999f) {
                Current = &mr;
                room = r;
                break;
            }
        }
    }
    if (room == nullptr || Current == nullptr) return 0;

    const uint8_t alpha = gr_detail_get(GR_DETAIL_REFLECTIVE_FLOORS) ? mirror_face_alpha(Current->reflectivity) : 255;
    const int32_t end = std::min<int32_t>(room->mirror_face_start + room->mirror_face_count, LEVEL_MIRROR_FACE_MAX);
    for (int32_t i = room->mirror_face_start; i < end; ++i) {
        g_face* f = Level_mirror_faces[i];
        if (f == nullptr || f->ring == nullptr) continue;
        g_face_vertex* c = f->ring;
        do {
            c->a = alpha;
            c = c->next;
        } while (c != f->ring);
    }
    if (gr_d3d_device.device != nullptr) d3d8_device_set_render_state(gr_d3d_device.device, D3DRS_ZBIAS, 0);
    int32_t drawn = 0;
    for (int32_t i = room->mirror_face_start; i < end; ++i) {
        g_face* f = Level_mirror_faces[i];
        if (f == nullptr) continue;
        if (sprbatch_begin(MIRROR_FACE_MODE, f->texture, 1)) {
            sprbatch_add_face(f);
            sprbatch_end();
        }
        ++drawn;
    }
    sprbatch_flush();
    return drawn;
}

void mirror_render(player* p, g_solid* solid, int32_t) {
    const world_game_calls& calls = World_game_calls;
    if (Current == nullptr || !calls.player_view_camera) return;
    vector3 c;
    matrix3 q;
    calls.player_view_camera(p, &c, &q);
    const vector3 n = Current->normal;
    const float d = Current->distance;

    // R = I - 2 n nT, from a frame whose forward row is n: the sum of the outer products of the
    // frame's rows with the forward one's sign reversed.
    matrix3 m;
    matrix_from_unit_forward(&m, &n);
    const vector3* rows[3] = {&m.right, &m.up, &m.forward};
    const float sign[3] = {1.0f, 1.0f, -1.0f};
    float r[3][3] = {};
    for (int k = 0; k < 3; ++k) {
        const float v[3] = {rows[k]->x, rows[k]->y, rows[k]->z};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r[i][j] += sign[k] * v[i] * v[j];
    }
    const float along = vector_dot(&n, &c) + d;
    vector3 pos = {c.x - 2.0f * along * n.x, c.y - 2.0f * along * n.y, c.z - 2.0f * along * n.z};
    pos.x = -pos.x;
    // The device mirrors the world in x while the mirror flag is set, so each camera row is
    // reflected in the mirror and then mirrored in x: rows Q R S, R with its first column
    // negated. (Negating R's first row instead, S R, tilts the view for mirrors that do not
    // face along an axis.) matrix_multiply gives out = b.a.
    matrix3 rs;
    rs.right = {-r[0][0], r[0][1], r[0][2]};
    rs.up = {-r[1][0], r[1][1], r[1][2]};
    rs.forward = {-r[2][0], r[2][1], r[2][2]};
    matrix3 view;
    matrix_multiply(&rs, &view, &q);

    Gr_mirror_view = 1;
    gr_setup_3d(&view, &pos, 90.0f, false, 1, true, true);
    Drawn = Current;

    const bool own_view = calls.player_view_letterboxed && calls.player_view_letterboxed(p);
    if (own_view) {
        const int32_t w = gr_screen_width();
        const int32_t h = w * 9 / 16;
        gr_set_clip(0, (gr_screen_height() - h) / 2, w, h, false);
    } else {
        gr_reset_clip();  // the player's own view rectangle
    }
    g_solid* level = solid != nullptr ? solid : Level_state.static_solid;
    portal_render_world(level, nullptr, Current->flag ? PORTAL_RENDER_MIRROR : PORTAL_RENDER_MIRROR | PORTAL_RENDER_MIRROR_EXCLUDING, nullptr);
    portal_render_end_frame(level);
    Gr_mirror_view = 0;
}
