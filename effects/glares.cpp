// Glares: the type table, the pool and its two lists, the room and host chains, the corona pass
// with its per-view fades and blinding, the beams, and the one-shot draw of weapon flashes.
#include "effects/glare.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/fixed_pool.h"
#include "core/random.h"
#include "core/table_parser.h"
#include "entities/entity_eye.h"
#include "gameplay/gameplay.h"
#include "gameplay/ingame_frame.h"
#include "graphics/bitmap.h"
#include "graphics/gr_3d.h"
#include "graphics/gr_d3d_view.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_view.h"
#include "graphics/render_stats.h"
#include "graphics/sprite_batch.h"
#include "objects/object.h"
#include "objects/object_draw.h"
#include "objects/room_draw.h"
#include "player_weapons/player.h"
#include "world/level_file.h"
#include "world/level_scripting.h"
#include "world/portal.h"
#include "world/room.h"

// Glares come from one fixed pool and point into the type table, whose front holds the table
// file's types and whose rest is refilled per level. Level glares hang on a room chain as well as
// on a list, while glares on objects sit only in the world list and die with their host. Coronas
// are drawn by glare_render_all, which steps a stored fade for each view; beams are queued by
// glare_room_render and drawn later through glare_draw_callback. glare_render_one draws straight
// from a type, with no pool entry and no stored fade.
glare_type Glare_types[GLARE_TYPE_MAX];
int32_t Glare_type_count;
int32_t Glare_table_count;
bool Disable_glares;
int32_t Glare_stat_count;
int64_t Glare_stat_cycles;

CONSOLE_BOOL(Cmd_glares_off, "glares_off", Disable_glares);

namespace {

fixed_pool<glare, GLARE_POOL_SIZE> Glare_pool("Glare pool");
// Rings with a sentinel each; new glares go in at the tail.
glare World_list = {&World_list, &World_list, nullptr, {}, {}, {}, {}, nullptr, 0.0f, -1, 0, {}};
// The sentinels are never drawn or freed; a walk ends when it comes back to its own sentinel.
glare Sky_list = {&Sky_list, &Sky_list, nullptr, {}, {}, {}, {}, nullptr, 0.0f, -1, 0, {}};

constexpr float RAD_TO_DEG = 57.29578f;

void list_empty(glare* head) { head->next = head->prev = head; }

void list_append(glare* head, glare* g) {
    g->prev = head->prev;
    g->next = head;
    head->prev->next = g;
    head->prev = g;
}

// Null links mean that the glare is on no list, as after take_glare, so unlinking it then does
// nothing.
void list_unlink(glare* g) {
    if (g->next == nullptr || g->prev == nullptr) return;
    g->prev->next = g->next;
    g->next->prev = g->prev;
    g->next = g->prev = nullptr;
}

void parse_entry(parse_state* p, glare_type* t) {
    std::memset(t, 0, sizeof *t);
    t->corona_bitmap = t->volumetric_bitmap = GLARE_NO_BITMAP;
    // The table has no key for the alpha scale, so table types keep 1; level types overwrite it
    // from their record.
    t->volumetric_alpha_scale = 1.0f;
    t->level_uid = -1;
    parse_string(p, t->name, sizeof t->name);
    parse_required_string(p, "$Light Color:");
    uint8_t rgba[4] = {0, 0, 0, 255};
    parse_color(p, rgba);
    t->light_color = {rgba[0], rgba[1], rgba[2], rgba[3]};
    char bitmap[128];
    if (parse_optional_string(p, "$Corona Bitmap:")) {
        parse_string(p, bitmap, sizeof bitmap);
        t->corona_bitmap = bm_load(bitmap);
        parse_required_string(p, "$Cone Angle:");
        // The table gives the full cone and the type keeps half of it, because the tests compare
        // it with an angle from the axis: 90 is stored as 45.
        t->half_cone = parse_float(p) * 0.5f;
        parse_required_string(p, "$Intensity:");
        t->intensity = parse_float(p);
        parse_required_string(p, "$Radius Distance Factor:");
        t->radius_distance = parse_float(p);
        parse_required_string(p, "$Radius Scale Factor:");
        t->radius_scale = parse_float(p);
        parse_required_string(p, "$Diminish Distance:");
        t->diminish = parse_float(p);
    }
    if (parse_optional_string(p, "$Volumetric Bitmap:")) {
        parse_string(p, bitmap, sizeof bitmap);
        t->volumetric_bitmap = bm_load(bitmap);
        parse_required_string(p, "$Volumetric Height:");
        t->volumetric_height = parse_float(p);
        parse_required_string(p, "$Volumetric Length:");
        t->volumetric_length = parse_float(p);
    }
}

void parse_table(parse_state* p) {
    Glare_type_count = 0;
    parse_required_string(p, "#Glares");
    while (parse_optional_string(p, "$Name:")) {
        parse_entry(p, &Glare_types[Glare_type_count]);
        // The table holds 16 types; what follows the 16th is not read.
        if (++Glare_type_count == GLARE_TABLE_MAX) break;
    }
    // With all 16 entries read the parser may be standing before a further entry instead of the
    // end marker, so the marker is demanded only from shorter tables.
    if (Glare_type_count < GLARE_TABLE_MAX) parse_required_string(p, "#End");
    Glare_table_count = Glare_type_count;
}

void empty_all() {
    list_empty(&World_list);
    list_empty(&Sky_list);
    fixed_pool_rebuild(&Glare_pool);
}

// The type index is checked before the pool is touched, so a bad index costs no slot. The zero
// fill leaves the links null and the fades at 0; host must then be set to -1, because that value
// marks a glare without a host.
glare* take_glare(int32_t type) {
    if (type < 0 || type >= Glare_type_count) return nullptr;
    glare* g = fixed_pool_take(&Glare_pool);
    if (g == nullptr) return nullptr;
    std::memset(static_cast<void*>(g), 0, sizeof *g);
    g->type = &Glare_types[type];
    g->host = -1;
    g->flags = GLARE_ON;
    timestamp_unpaused_clear(g->retest);
    return g;
}

void reader_create(const vector3* position, const vector3* forward, int32_t type, int32_t uid, bool sky,
                   const bool flags[3]) {
    // The uid is stored on the type, not on the glare: glare_create ignores its uid parameter and
    // glare_type_get searches by the type's level_uid.
    if (type >= 0 && type < Glare_type_count) Glare_types[type].level_uid = uid;
    glare_create(position, forward, type, uid, sky, flags[0], flags[1], flags[2]);
}

// The live host, null for level glares; a host that no longer resolves frees its glare.
bool host_gone(glare* g, game_object** host) {
    *host = nullptr;
    if (g->host == -1) return false;
    *host = obj_from_handle_live(g->host);
    if (*host != nullptr) return false;
    // This unlinks the glare and clears its links, so a loop over the list must have read next
    // before calling host_gone.
    glare_free(g);
    return true;
}

// A host's glare is skipped when its room was not stamped with the current frame number. No host,
// or a host without a room, counts as seen.
bool host_room_unseen(const game_object* host) {
    if (host == nullptr) return false;
    const g_room* room = obj_get_room(host);
    return room != nullptr && room->frame_stamp != Render_frame_number;
}

int32_t view_index() {
    for (int32_t i = 0; i < GLARE_VIEWS && i < MAX_LOCAL_PLAYERS; ++i)
        if (Local_players[i] != nullptr && Local_players[i] == Render_view_player) return i;
    return 0;
}

// Pushes the pass's vision mode when it differs; true when one was pushed.
bool push_vision() {
    int32_t mode = -1;
    if (!gameplay_choose_render_mode(0, 1, &mode)) return false;
    gr_vision_mode_push(mode);
    return true;
}

// n runs from the camera to the glare, so its negated dot product with the axis is the cosine of
// the angle at which the camera sits off the axis. The result is 0 straight in front and 90 at the
// side; the clamp at 0 makes every position behind the glare count as 90 too.
float axis_angle(const vector3* n, const vector3* axis) {
    float c = -vector_dot(n, axis);
    c = c < 0.0f ? 0.0f : c > 1.0f ? 1.0f : c;
    const float a = std::acos(c) * RAD_TO_DEG;
    return std::isnan(a) ? 0.0f : a;
}

float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

glare_view camera_view() {
    glare_view v;
    v.camera = gr_view.camera_copy;
    v.forward = gr_view.orient_copy.forward;
    v.half_fov = (View_fov > 0.0f ? View_fov : 90.0f) * 0.5f;
    v.range_squared = gr_detail_get_float(GR_DETAIL_CORONA_RANGE);
    return v;
}

// Runs one glare through placement, visibility, fade step, blinding and the sprite draw. A glare
// that is turned off or culled is still stepped, with visible false, so that its corona fades out
// instead of vanishing at once.
void draw_corona(glare* g, int32_t view, bool sky) {
    const glare_type& t = *g->type;
    if (t.corona_bitmap == GLARE_NO_BITMAP) return;
    // Counted before the visibility tests, so the statistic includes coronas that end up not being
    // drawn.
    ++Glare_stat_count;
    game_object* host = g->host != -1 ? obj_from_handle_live(g->host) : nullptr;
    if (host_room_unseen(host)) return;
    const glare_view v = camera_view();
    vector3 p = g->position;
    if (sky) {
        vector3 lo, hi;
        portal_get_sky_room_box(&lo, &hi);
        // The offset from the centre of the sky room's box is carried over to the camera, which
        // keeps sky glares at a fixed distance as the camera moves. With a box from 0 to 100 on x,
        // a glare at 80 and the camera at 500, it is drawn at 530.
        p = {v.camera.x + g->position.x - (lo.x + hi.x) * 0.5f, v.camera.y + g->position.y - (lo.y + hi.y) * 0.5f,
             v.camera.z + g->position.z - (lo.z + hi.z) * 0.5f};
    }
    bool visible = false;
    if ((g->flags & GLARE_ON) && !gr_cull_sphere(&p, 0.001f))
        visible = (g->flags & GLARE_UNOCCLUDED) || glare_visible_cached(g, &v.camera, &p);
    glare_corona c;
    if (!glare_corona_step(g, view, &v, &p, visible, sky, &c)) return;
    if (c.blind > 0 && Render_view_player != nullptr)
        player_add_screen_flash(Render_view_player, t.light_color.r, t.light_color.g, t.light_color.b, c.blind);
    const bool night = gr_vision_mode_get() == 2;
    gr_mode mode = gr_mode_make(1, night ? 1 : 2, 3, 2, (g->flags & GLARE_UNOCCLUDED) ? 1 : 0, 3);
    // Under vision mode 2 the alpha is raised eightfold up to the cap: 20 becomes 160, and 32 or
    // more becomes 255. The sprite call below then halves the alpha in either mode.
    int32_t a = night ? (c.alpha * 8 > 255 ? 255 : c.alpha * 8) : c.alpha;
    if (!Gr_3d_outputs.batch_begin(mode, t.corona_bitmap, 1)) return;
    // The flag is shared by the sprite batch code, so the earlier value is put back once this
    // sprite has been added.
    const bool coloured = sprbatch_coloured_sprites;
    sprbatch_coloured_sprites = true;
    Gr_3d_outputs.batch_add_sprite(p.x, p.y, p.z, c.size, static_cast<uint8_t>(a / 2), t.light_color.r,
                                   t.light_color.g, t.light_color.b, 0.0f, 0.0f, &gr_view.orient_copy, nullptr,
                                   nullptr, nullptr);
    sprbatch_coloured_sprites = coloured;
    Gr_3d_outputs.batch_end();
}

// The additive clamped mode of beams and flashes.
constexpr gr_mode BEAM_MODE = gr_mode_make(2, 2, 3, 2, 1, 3);

// The strip runs from the origin along the axis for the type's length. Its vertex colour is always
// white, so light_color tints coronas but not beams.
void draw_beam(const vector3* from, const vector3* axis, const glare_type& t, float alpha) {
    const vector3 to = {from->x + axis->x * t.volumetric_length, from->y + axis->y * t.volumetric_length,
                        from->z + axis->z * t.volumetric_length};
    const int32_t a = static_cast<int32_t>(clampf(alpha * 255.0f, 0.0f, 255.0f));
    if (!Gr_3d_outputs.batch_begin(BEAM_MODE, t.volumetric_bitmap, 1)) return;
    Gr_3d_outputs.batch_add_strip(from, &to, t.volumetric_height, sprbatch_rgba(255, 255, 255, a));
    Gr_3d_outputs.batch_end();
}

// Runs when the depth-sorted queue reaches the glare, so the state is checked again here rather
// than trusted from the time of queueing. A glare that is turned off loses its beam at once,
// unlike its corona.
void draw_instance(glare* g) {
    if (Disable_glares || !(g->flags & GLARE_ON)) return;
    game_object* host;
    if (host_gone(g, &host) || host_room_unseen(host)) return;
    const glare_type& t = *g->type;
    const bool pushed = push_vision();
    if (t.volumetric_bitmap != GLARE_NO_BITMAP) {
        const float alpha = glare_beam_alpha(g, &gr_view.camera_copy);
        g->draw_radius = t.volumetric_height > t.volumetric_length ? t.volumetric_height : t.volumetric_length;
        if (alpha >= GLARE_BEAM_MIN_ALPHA) {
            gameplay_setup_fog(false, false, true, 4.0f);
            draw_beam(&g->position, &g->direction, t, alpha);
            // Puts the fog back for whatever is drawn next; it has to stay paired with the setup
            // before the beam.
            gameplay_setup_fog(false, false, false, 1.0f);
        }
    }
    if (pushed) gr_vision_mode_pop();
}

}  // namespace

// Moves the view's stored alpha and size one step per call, not per unit of time. A visible glare
// goes halfway to its target, so from 0 towards 1 the alpha runs 0.5, 0.75, 0.875. A hidden one
// shrinks until it is cut to 0. Each view must pass its own index, or two cameras would pull at
// the same fade.
bool glare_corona_step(glare* g, int32_t view, const glare_view* v, const vector3* p, bool visible, bool sky,
                       glare_corona* out) {
    const glare_type& t = *g->type;
    out->alpha = 0;
    out->size = 0.0f;
    out->blind = 0;
    vector3 n;
    vector_sub(&n, p, &v->camera);
    // A camera on the glare itself would divide by zero below.
    const float d = std::fmax(vector_normalize_safe_get_length(&n), 0.001f);
    const float a = axis_angle(&n, &g->direction);
    float& alpha = g->corona_alpha[view];
    float& size = g->corona_size[view];
    float fade = 1.0f;
    if (visible) {
        const float d2 = d * d;
        const float m = v->range_squared;
        // The distance fade covers the last fifth of the squared range. With a squared range of
        // 10000 it is 1 up to 8000, 0.5 at 9000 and 0 from 10000 on. A range of 0 gives 0 and
        // avoids the division. The fade scales only the output, not the stored alpha.
        if (d2 > 0.8f * m) fade = m > 0.0f ? clampf(1.0f - (d2 - 0.8f * m) / (0.2f * m), 0.0f, 1.0f) : 0.0f;
        float fc = vector_dot(&v->forward, &n);
        fc = clampf(fc, 0.0f, 1.0f);
        float off = std::acos(fc) * RAD_TO_DEG;
        if (std::isnan(off)) off = 0.0f;
        const float h = v->half_fov > 0.0f ? v->half_fov : 45.0f;
        const float s = (h - off) / h;
        // k is the weight of the position on screen. With a half field of view of 45 degrees it is
        // 1 at the centre, 0.5 at 45 degrees off and 0 at 90.
        const float k = (s + 1.0f) * 0.5f;
        const float c = t.half_cone;
        // In the centre of the view and at intensity 1, the target is full up to a distance of 40
        // and half at 80. Each degree outside the cone takes away a tenth, so it reaches 0 at 10
        // degrees beyond the edge.
        float target = 40.0f / d * k;
        if (a > c) target *= 1.0f - (a - c) * 0.1f;
        target = clampf(target * t.intensity, 0.0f, 1.0f);
        if (sky) target *= target;
        alpha = (target + alpha) * 0.5f;
        // The size grows with the square root of the distance, less the diminish value. With a
        // distance factor of 1, a diminish of 4 and a scale of 1, a centred glare has size 0 at
        // distance 16 and 6 at distance 100. Beyond the cone it loses a twentieth per degree.
        float z = k * (std::sqrt(d) * t.radius_distance - t.diminish) * t.radius_scale;
        if (a > c) z *= 1.0f - (a - c) * 0.05f;
        if (z < 0.0f) z = 0.0f;
        size = (z + size) * 0.5f;
        if (!(g->flags & GLARE_NO_BLIND)) {
            // Blinding needs a distance below 12, the glare within the half field of view and, for
            // a type with a cone, the camera inside that cone. In the centre and on the axis at
            // intensity 1, distance 6 gives b = 1 and a flash of 64; distance 8 gives b = 0.5 and,
            // through the square, 16.
            float b = (12.0f - d) / d * t.intensity * std::fmax(s, 0.0f);
            if (c != 0.0f) b *= std::fmax((c - a) / c, 0.0f);
            b = clampf(b, 0.0f, 1.0f);
            const bool black = t.light_color.r == 0 && t.light_color.g == 0 && t.light_color.b == 0;
            if (b * b > 0.0f && !black) out->blind = static_cast<int32_t>(b * b * t.intensity * 64.0f);
        }
    } else {
        if (!(alpha > 0.0f) || !(size > 0.0f)) return false;
        // The size falls faster than the alpha, so it usually ends the fade: from 1 and 1 the size
        // is 0.078 after five hidden steps and 0.047 after the sixth, which clears both. Clearing
        // both makes the next hidden call leave at the test above.
        alpha *= 0.8f;
        size *= 0.6f;
        if (alpha < 0.05f || size < 0.05f) {
            alpha = size = 0.0f;
            return false;
        }
    }
    out->alpha = static_cast<int32_t>(clampf(fade * alpha * 255.0f, 0.0f, 255.0f));
    out->size = size;
    // The radius is only ever raised here, so it covers the largest corona of all views so far.
    if (g->draw_radius < size) g->draw_radius = size;
    return true;
}

// A beam is faintest when looked at along its axis and strongest from the side. With a half cone
// of 25 degrees and a scale of 1, an eye on the axis gets 0, one at 25 degrees 0.5 and one at 50
// or more 1.
float glare_beam_alpha(const glare* g, const vector3* eye) {
    const glare_type& t = *g->type;
    vector3 n;
    vector_sub(&n, &g->position, eye);
    vector_normalize_safe(&n);
    const float a = axis_angle(&n, &g->direction);
    const float s = clampf((a - t.half_cone) * 0.04f, -1.0f, 1.0f);
    return (s + 1.0f) * t.volumetric_alpha_scale * 0.5f;
}

namespace {
void load_table(const char* text) {
    parse_state p;
    parse_init(&p);
    if (text != nullptr) parse_open_memory(&p, text);
    else parse_open_required(&p, "glares_game.tbl");
    parse_table(&p);
    parse_close(&p);
    parse_destroy(&p);
}
}  // namespace

void glare_tbl_load() { load_table(nullptr); }
void glare_tbl_load_text(const char* text) { load_table(text); }

void glare_lists_init() {
    list_empty(&World_list);
    list_empty(&Sky_list);
    glare_tbl_load();
    empty_all();
    // The detail setting can only switch glares off here; a Disable_glares that is already true is
    // left alone.
    if (gr_detail_get(GR_DETAIL_CORONAS) == 0) Disable_glares = true;
    // The index returned by glare_type_alloc is meant for reader_create. A failed allocation's -1
    // may be passed on, since reader_create skips the uid store and take_glare refuses it.
    Level_scripting_calls.glare_type_alloc = glare_type_alloc;
    Level_scripting_calls.glare_create = reader_create;
}

// Glares go together with the level types, because a surviving glare would point at a type entry
// that the next level overwrites.
void glare_level_reset() {
    empty_all();
    Glare_type_count = Glare_table_count;
}

// Level types get no name; they are known by the level_uid that reader_create fills in afterwards.
// The index returned stays valid until glare_level_reset cuts the count back.
int32_t glare_type_alloc(const level_glare_type* src) {
    if (src == nullptr || Glare_type_count >= GLARE_TYPE_MAX) return -1;
    glare_type& t = Glare_types[Glare_type_count];
    std::memset(&t, 0, sizeof t);
    t.light_color = {src->color[0], src->color[1], src->color[2], src->color[3]};
    t.corona_bitmap = t.volumetric_bitmap = GLARE_NO_BITMAP;
    t.level_uid = -1;
    if (src->corona[0] != '\0') {
        t.corona_bitmap = bm_load(src->corona);
        t.half_cone = src->corona_values[0] * 0.5f;
        t.intensity = src->corona_values[1];
        // The record holds the scale before the distance factor, the reverse of the table file's
        // order.
        t.radius_scale = src->corona_values[2];
        t.radius_distance = src->corona_values[3];
        t.diminish = src->corona_values[4];
    }
    t.volumetric_alpha_scale = 1.0f;
    if (src->second[0] != '\0') {
        t.volumetric_bitmap = bm_load(src->second);
        t.volumetric_height = src->second_values[0];
        t.volumetric_length = src->second_values[1];
        t.volumetric_alpha_scale = src->second_values[2];
    }
    return Glare_type_count++;
}

glare* glare_create(const vector3* position, const vector3* direction, int32_t type, int32_t, bool sky,
                    bool unoccluded, bool lit_faces, bool no_blind) {
    glare* g = take_glare(type);
    if (g == nullptr) return nullptr;
    if (unoccluded) g->flags |= GLARE_UNOCCLUDED;
    if (lit_faces) g->flags |= GLARE_LIT_FACES;
    if (no_blind) g->flags |= GLARE_NO_BLIND;
    g->position = *position;
    g->direction = *direction;
    // The room chain is how glare_render_all and glare_room_render reach level glares, the world
    // list being walked there only for hosted ones. New glares go in at the head, so a chain runs
    // from newest to oldest.
    if (g_solid* level = Level_state.static_solid) {
        if (g_room* room = g_solid_find_room(level, nullptr, position, position)) {
            g->host_next = room->glares;
            room->glares = g;
            ++room->glare_count;
        }
    }
    list_append(sky ? &Sky_list : &World_list, g);
    const int32_t period = static_cast<int32_t>(gr_detail_get(GR_DETAIL_CORONA_MS));
    // A random first delay spreads the line-of-sight tests of glares made together over the
    // period, instead of letting them all fall due at once.
    if (period > 0) timestamp_unpaused_set_random(g->retest, 0, period);
    return g;
}

glare* glare_create_on_object(int32_t type, game_object* obj, int32_t prop_point) {
    if (obj == nullptr) return nullptr;
    glare* g = take_glare(type);
    if (g == nullptr) return nullptr;
    // Position and orientation start as the object's own, and obj_get_tag_world is handed both to
    // fill in for the prop point.
    matrix3 orientation = obj->orientation;
    g->position = obj->position;
    obj_get_tag_world(obj, prop_point, &obj->orientation, &obj->position, &orientation, &g->position);
    g->direction = orientation.forward;
    // The host is kept as a handle, not a pointer, so that host_gone can tell when the object no
    // longer exists.
    g->host = obj->handle;
    const glare_type& t = *g->type;
    g->draw_radius = t.volumetric_height > t.volumetric_length ? t.volumetric_height : t.volumetric_length;
    list_append(&World_list, g);
    return g;
}

// Takes the glare off its list and returns it to the pool, but leaves any room chain alone. A
// level glare must therefore be out of its room's host_next chain before it is freed; host_gone
// frees only hosted glares, which are on no such chain.
void glare_free(glare* g) {
    if (g == nullptr) return;
    list_unlink(g);
    fixed_pool_give(&Glare_pool, g);
}

void glare_turn_on(glare* g) {
    if (g != nullptr) g->flags |= GLARE_ON;
}

void glare_turn_off(glare* g) {
    if (g != nullptr) g->flags &= ~GLARE_ON;
}

int32_t glare_type_find(const char* name) {
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < Glare_type_count; ++i)
        if (strcasecmp(Glare_types[i].name, name) == 0) return i;
    return -1;
}

glare* glare_type_get(int32_t uid) {
    for (glare* g = World_list.next; g != &World_list; g = g->next)
        if (g->type->level_uid == uid) return g;
    return nullptr;
}

// Three groups are drawn in turn: hosted glares from the world list, level glares through the
// chains of the visible rooms, then the sky list. The vision mode and fog set at the start hold
// for all three and are undone at the end.
void glare_render_all() {
    if (Disable_glares) return;
    const bool pushed = push_vision();
    const int32_t view = view_index();
    gameplay_setup_fog(false, false, true, 2.0f);
    const int start = timer_read_cycles();
    for (glare* g = World_list.next; g != &World_list;) {
        // Read first, because host_gone may free g and null its links.
        glare* next = g->next;
        game_object* host;
        if (g->host != -1 && !host_gone(g, &host)) {
            if (g->flags & GLARE_QUEUED) {
                draw_corona(g, view, false);
                // The request lasts for one pass, so the glare must be queued again before the
                // next one. A hosted glare that was not queued has its fade for this view cleared
                // and will build up from 0 when it returns.
                g->flags &= ~GLARE_QUEUED;
            } else {
                g->corona_alpha[view] = g->corona_size[view] = 0.0f;
            }
        }
        g = next;
    }
    static g_room* rooms[PORTAL_VISIBLE_ROOMS_MAX];
    const int32_t n = portal_get_visible_rooms(rooms);
    for (int32_t r = 0; r < n; ++r)
        for (glare* g = rooms[r]->glares; g != nullptr; g = g->host_next) draw_corona(g, view, false);
    for (glare* g = Sky_list.next; g != &Sky_list; g = g->next) draw_corona(g, view, true);
    // The batched coronas are flushed before the fog is put back, so that they are drawn under the
    // fog set for this pass.
    Gr_3d_outputs.batch_flush();
    gameplay_setup_fog(false, false, false, 1.0f);
    // The cycle counter wraps: the difference is taken modulo 2^32.
    Glare_stat_cycles += static_cast<uint32_t>(timer_read_cycles()) - static_cast<uint32_t>(start);
    if (pushed) gr_vision_mode_pop();
}

void glare_room_render(g_room* room) {
    if (room == nullptr) return;
    for (glare* g = room->glares; g != nullptr; g = g->host_next) {
        const glare_type& t = *g->type;
        if (t.volumetric_bitmap == GLARE_NO_BITMAP || !(t.volumetric_alpha_scale > 0.0f)) continue;
        if (!(t.volumetric_length > 0.0f) && !(t.volumetric_height > 0.0f)) continue;
        // The pool index travels as the handle and comes back to glare_draw_callback when the
        // sorted objects are drawn.
        portal_add_object(glare_pool_index(g), &g->position, &g->position, t.volumetric_length, glare_draw_callback,
                          1, 0, 1, 1);
    }
}

void glare_draw_callback(int32_t glare_index, g_solid*) {
    // The glare may have been freed between queueing and drawing, so the slot is tested before it
    // is used.
    if (!fixed_pool_is_taken(&Glare_pool, glare_index)) return;
    draw_instance(&Glare_pool.elements[glare_index]);
}

bool glare_type_is_sorted(const glare* g) {
    return g != nullptr && g->type != nullptr && g->type->volumetric_bitmap != GLARE_NO_BITMAP;
}

int32_t glare_pool_index(const glare* g) { return fixed_pool_index_of(&Glare_pool, g); }

void glare_render_one(int32_t type, const vector3* position, const matrix3* orientation, float rotation) {
    if (gameplay_is_paused() || type < 0 || type >= Glare_type_count) return;
    const glare_type& t = Glare_types[type];
    const glare_view v = camera_view();
    glare_flash f;
    glare_flash_look(&t, &v, position, &orientation->forward, &f);
    if (t.volumetric_bitmap != GLARE_NO_BITMAP) draw_beam(position, &orientation->forward, t, f.beam_alpha);
    if (t.corona_bitmap == GLARE_NO_BITMAP) return;
    const bool night = gr_vision_mode_get() == 2;
    const gr_mode mode = night ? (BEAM_MODE & ~(GR_MODE_FIELD_MASK << GR_MODE_COLOR_OP)) | 1u << GR_MODE_COLOR_OP
                               : BEAM_MODE;
    if (!Gr_3d_outputs.batch_begin(mode, t.corona_bitmap, 1)) return;
    // The roll is applied to a copy, as the view's own orientation is still needed by later draws.
    matrix3 storage = gr_view.orient_copy;
    if (rotation != 0.0f) matrix_rotate_heading(&storage, rotation);
    const bool coloured = sprbatch_coloured_sprites;
    sprbatch_coloured_sprites = true;
    Gr_3d_outputs.batch_add_sprite(position->x, position->y, position->z, f.size, static_cast<uint8_t>(f.alpha),
                                   t.light_color.r, t.light_color.g, t.light_color.b, 0.0f, 0.0f, &storage, nullptr,
                                   nullptr, nullptr);
    sprbatch_coloured_sprites = coloured;
    Gr_3d_outputs.batch_end();
}

// Works like the corona step and the beam alpha, but from the type alone: there is no distance
// fade, the size does not depend on distance, and the type's volumetric_alpha_scale is not
// applied.
void glare_flash_look(const glare_type* t, const glare_view* v, const vector3* position, const vector3* forward,
                      glare_flash* out) {
    vector3 n;
    vector_sub(&n, position, &v->camera);
    const float d = std::fmax(vector_normalize_safe_get_length(&n), 0.001f);
    float a = std::acos(clampf(-vector_dot(&n, forward), -1.0f, 1.0f)) * RAD_TO_DEG;
    if (std::isnan(a)) a = 0.0f;
    // Angles past 90 are folded back, 120 becoming 60, so a flash looks the same from in front and
    // from behind. axis_angle instead holds every rear view at 90.
    if (a > 90.0f) a = 180.0f - a;
    const float c = t->half_cone;
    out->beam_alpha = (clampf((a - c) * 0.04f, -1.0f, 1.0f) + 1.0f) * 0.5f;
    float off = std::acos(clampf(vector_dot(&v->forward, &n), -1.0f, 1.0f)) * RAD_TO_DEG;
    if (std::isnan(off)) off = 0.0f;
    const float h = v->half_fov > 0.0f ? v->half_fov : 45.0f;
    // The angle is not limited to 90 here, so k can go negative: 135 degrees off with a half field
    // of view of 45 gives -0.5. The clamps below then turn alpha and size into 0.
    const float k = ((h - off) / h + 1.0f) * 0.5f;
    const float alpha = clampf(40.0f / d * k * (a > c ? 1.0f - (a - c) * 0.1f : 1.0f) * t->intensity, 0.0f, 1.0f);
    out->alpha = static_cast<int32_t>(alpha * 255.0f);
    const float size = k * t->radius_scale * (a > c ? 1.0f - (a - c) * 0.05f : 1.0f);
    out->size = size < 0.0f ? 0.0f : size;
}

glare* glare_room_first(const g_room* room) { return room != nullptr ? room->glares : nullptr; }
int32_t glare_room_count(const g_room* room) { return room != nullptr ? room->glare_count : 0; }
glare* glare_world_first() { return World_list.next != &World_list ? World_list.next : nullptr; }
glare* glare_sky_first() { return Sky_list.next != &Sky_list ? Sky_list.next : nullptr; }

// Testing against both sentinels lets one function serve either list; an unlinked glare has a null
// next and also ends the walk.
glare* glare_list_next(const glare* g) {
    if (g == nullptr || g->next == &World_list || g->next == &Sky_list) return nullptr;
    return g->next;
}

int32_t glare_pool_in_use() { return Glare_pool.in_use; }

void glare_stats_take(int64_t total_cycles, char* line, int32_t size) {
    render_stats_share_line("GLARES", &Glare_stat_count, &Glare_stat_cycles, total_cycles, line, size);
}

namespace {
// Flips each glare's own flag, so ones that were off come on. Sky glares are not touched, whereas
// Disable_glares stops the whole corona pass.
void toggle_glares() {
    for (glare* g = World_list.next; g != &World_list; g = g->next) g->flags ^= GLARE_ON;
}
}  // namespace

CONSOLE_COMMAND(Cmd_glares_toggle, "glares_toggle", "toggle glares", toggle_glares);
