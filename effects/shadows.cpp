// The caster side of the entity shadows: the candidates of a view's drawn rooms, the three
// nearest of them drawn, each through a pyramid volume whose upward faces (level, touching rooms
// and mover brushes) are clipped and given shadow-image coordinates and a fading alpha.
#include "effects/shadow.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/intersect.h"
#include "core/timer.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "gameplay/gameplay.h"
#include "graphics/gr_view.h"
#include "graphics/render_stats.h"
#include "models/character.h"
#include "objects/corpse.h"
#include "objects/mover_brush.h"
#include "objects/object.h"
#include "player_weapons/camera.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon.h"
#include "world/face.h"
#include "world/poly_clip.h"
#include "world/portal.h"
#include "world/room.h"
#include "world/room_tree_walk.h"
#include "world/solid.h"
#include "world/world_brush.h"

bool Shadows;
bool Shadows_debug;
bool Shadow_soft = true;
int32_t Shadow_soft_size = 128;
int32_t Shadow_stat_count;
int64_t Shadow_stat_cycles;

CONSOLE_BOOL(Cmd_shadows, "shadows", Shadows);
CONSOLE_BOOL(Cmd_shadows_debug, "shadows_debug", Shadows_debug);

namespace {

// With FLOOR_DEPTH this makes the volume 4.5 radii from light to floor cap; the alpha and texture
// scale below follow from that ratio.
constexpr float LIGHT_HEIGHT = 3.0f;   // radii above the caster's centre
constexpr float FLOOR_DEPTH = 1.5f;    // radii below it
constexpr float TEXTURE_SCALE = 0.9f;
// Least y of a face normal, which admits slopes up to about 84 degrees.
constexpr float UPWARD_MIN = 0.1f;
constexpr int32_t SECOND_HAND_POINT = 1;

// Refilled by each shadow_render_rooms call. When more than three were collected, the drawn ones
// are taken out, so the list afterwards holds the rest.
shadow_candidate Candidates[SHADOW_CANDIDATES_MAX];
int32_t Candidate_count;

void soft_shadows()
{
    if (!Console_run) return;
    Shadow_soft = !Shadow_soft;
    Shadow_soft_size = Shadow_soft ? 128 : shadow_target_size();
    console_printf(Shadow_soft ? "Soft shadows enabled\n" : "Soft shadows disabled\n");
}

// Strict comparisons: boxes that merely touch do not overlap, while a flat box, such as that of a
// level portal, still counts when it lies inside the other.
bool boxes_overlap(const vector3& min_a, const vector3& max_a, const vector3& min_b, const vector3& max_b)
{
    return min_a.x < max_b.x && max_a.x > min_b.x && min_a.y < max_b.y && max_a.y > min_b.y && min_a.z < max_b.z &&
           max_a.z > min_b.z;
}

vector3 plus(const vector3& a, const vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vector3 minus(const vector3& a, const vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

bool first_person(const player* p)
{
    return p != nullptr && p->camera != nullptr && camera_get_mode(p->camera) == CAMERA_FIRST_PERSON;
}

// Decides whether an entity may cast in this view. The viewer's own body casts none, nor does a
// vehicle the viewer drives in first person, turrets excepted.
bool entity_is_candidate(entity* e)
{
    const game_object& obj = e->head;
    player* viewer = Render_view_player;
    if (viewer != nullptr && player_entity_handle(viewer) == obj.handle) return false;
    if (viewer != nullptr && entity_is_vehicle(e) && !entity_is_turret(e) && obj_get_player(&obj) == viewer &&
        first_person(viewer))
        return false;
    if (!(obj.flags & OF_IN_VIEW) || obj_is_hidden(&obj) || (obj.flags & OF_DELETED)) return false;
    // Other vehicles end here, so the first-person rule above matters just for those that pass as
    // humanoid or mech.
    if (!entity_is_humanoid(e) && !entity_is_mech(e)) return false;
    return !(e->entity_flags & EF_CLOAKED);
}

// Does not check for a full list: the loop in shadow_collect_casters stops at
// SHADOW_CANDIDATES_MAX.
void add_candidate(entity* e, corpse_object* c, g_room* room, float fade, float distance_squared)
{
    Candidates[Candidate_count++] = {e, c, room, fade, distance_squared};
}

void draw_candidate(const shadow_candidate& c)
{
    shadow_caster caster;
    if (c.caster_corpse != nullptr) shadow_caster_from_corpse(c.caster_corpse, &caster);
    else shadow_caster_from_entity(c.caster_entity, &caster);
    shadow_draw_caster(c.room, &caster, c.fade, c.distance_squared);
}

// Places the weapon so that its grip point falls on the hand tag: the grip offset is turned by the
// tag's orientation and taken from the tag's position. A tag at z 0.4 and a grip at z 0.1,
// unturned, put the weapon at 0.3. Without a grip its origin sits on the tag.
void place_weapon(character_instance* ci, int32_t tag, gun* g, model* world_model, shadow_weapon* out)
{
    matrix3 at;
    vector3 position;
    character_instance_get_tag(ci, tag, &position, &at);
    vector3 grip{0, 0, 0};
    matrix3 grip_orientation;
    if (!gun_get_grip_transform(g, &grip, &grip_orientation)) grip = {0, 0, 0};
    vector3 turned;
    vector_mul_matrix(&grip, &turned, &at);
    out->world_model = world_model;
    out->position = minus(position, turned);
    out->orientation = at;
}

// One clipped upward face: level faces stay in world space, brush faces are turned back into it.
bool project_face(const shadow_caster*, const shadow_volume* volume, const g_face* face, const vector3* brush_position,
                  const matrix3* brush_orientation, bool level)
{
    if (face->portal_id > 0 || (face->flags & (G_FACE_LIQUID | G_FACE_SORTED))) return false;
    // Tested for level faces alone; brush faces come with level false and skip it.
    if (level && (face->flags & G_FACE_NOT_TOUCHING)) return false;
    if (face->plane.normal.y < UPWARD_MIN || face->ring == nullptr) return false;
    vector3 in[SHADOW_POLY_MAX];
    int32_t n = 0;
    const g_face_vertex* c = face->ring;
    do {
        // A face with more than 31 corners gets no shadow, rather than a cut-off outline.
        if (n == SHADOW_POLY_MAX) return false;
        in[n++] = c->vertex->position;
        c = c->next;
    } while (c != nullptr && c != face->ring);
    vector3 out[POLY_CLIP_MAX_VERTICES];
    // The face and the planes must be in the same space: world for level faces, the brush's own
    // for brush faces. Fewer than three points left means the face lies outside the volume.
    const int32_t count = poly_clip_planes(n, in, out, volume->planes, 6);
    if (count < 3 || count > SHADOW_POLY_MAX) return false;

    const float drop = volume->light.y - volume->floor.y;
    // The divisor is the pyramid's full width at the floor cap. The mapping uses just the sideways
    // offset from the light, so the image keeps one size at whatever depth the face lies.
    const float k = volume->texture_scale / (drop * volume->tan_half * 2.0f);
    float u[SHADOW_POLY_MAX], v[SHADOW_POLY_MAX], alpha[SHADOW_POLY_MAX];
    for (int32_t i = 0; i < count; ++i) {
        vector3& p = out[i];
        const vector3 d = minus(p, volume->light);
        // Along the frame's right and forward' rows, which keeps the image's axes on a turned brush.
        u[i] = vector_dot(&d, &volume->frame.right) * k + 0.5f;
        // The forward row points away from the silhouette's image up, because v grows downwards in
        // a texture.
        v[i] = vector_dot(&d, &volume->frame.forward) * k + 0.5f;
        // Fades with depth to 0 at the floor cap. At the centre's height, 3 of the 4.5 radii down,
        // it is 1/3, and one radius lower 0.11, before the distance fade.
        alpha[i] = (1.0f - (volume->light.y - p.y) / drop) * volume->fade;
        // Done last, since the coordinates and alpha above need the point in the volume's space. A
        // caller that passes an orientation must pass a position too.
        if (brush_orientation != nullptr) {
            vector3 world;
            vector_mul_matrix(&p, &world, brush_orientation);
            p = plus(world, *brush_position);
        }
    }
    shadow_build_polygons(count, out, u, v, alpha);
    return true;
}

// Projects onto the level faces of one room. Tree nodes whose box misses the volume's box are
// skipped, and the null brush leaves the points in world space.
void walk_room(g_room* room, const shadow_caster* caster, const shadow_volume* volume)
{
    // The shared walk bounds its stack: a tree too deep for it falls back to the room's face list.
    g_room_tree_walk(
        room, [&](const g_bbox* node) { return boxes_overlap(node->min, node->max, volume->bbox_min, volume->bbox_max); },
        [&](g_face* f) {
            project_face(caster, volume, f, nullptr, nullptr, true);
            return false;
        });
}

}  // namespace

CONSOLE_COMMAND(Cmd_soft_shadows, "soft_shadows", "Enable/Disable soft shadows", soft_shadows);

void shadow_stats_take(int64_t total_cycles, char* line, int32_t size)
{
    render_stats_share_line("SHADOWS", &Shadow_stat_count, &Shadow_stat_cycles, total_cycles, line, size);
}

int32_t shadow_candidate_list(const shadow_candidate** list)
{
    *list = Candidates;
    return Candidate_count;
}

void shadow_render_frame()
{
    if (!Shadows) return;
    g_room* rooms[PORTAL_VISIBLE_ROOMS_MAX];
    shadow_render_rooms(rooms, portal_get_visible_rooms(rooms));
}

// Collects candidates in drawing order and draws at most three. Once 16 are held, the remaining
// objects and rooms are not looked at, even if they are nearer.
void shadow_render_rooms(g_room* const* rooms, int32_t n)
{
    if (!Shadows) return;
    const int start = timer_read_cycles();
    Candidate_count = 0;
    for (int32_t i = 0; i < n && Candidate_count < SHADOW_CANDIDATES_MAX; ++i) shadow_collect_casters(rooms[i]);
    if (Candidate_count <= SHADOW_DRAWN_MAX) {
        for (int32_t i = 0; i < Candidate_count; ++i) draw_candidate(Candidates[i]);
    } else {
        // Picks the nearest three times over. The strict comparison lets the earlier candidate win
        // at equal distance.
        for (int32_t drawn = 0; drawn < SHADOW_DRAWN_MAX; ++drawn) {
            int32_t nearest = 0;
            for (int32_t i = 1; i < Candidate_count; ++i)
                if (Candidates[i].distance_squared < Candidates[nearest].distance_squared) nearest = i;
            // Copied, because closing the gap overwrites its slot.
            const shadow_candidate chosen = Candidates[nearest];
            for (int32_t i = nearest; i + 1 < Candidate_count; ++i) Candidates[i] = Candidates[i + 1];
            --Candidate_count;
            draw_candidate(chosen);
        }
    }
    // Unsigned 32-bit subtraction survives a wrap of the counter: from 0xFFFFFFF0 to 0x10 counts
    // 32.
    Shadow_stat_cycles += static_cast<uint32_t>(timer_read_cycles()) - static_cast<uint32_t>(start);
}

void shadow_collect_casters(g_room* room)
{
    const obj_room_rings* rings = obj_room_rings_of(room);
    if (rings == nullptr) return;
    game_object* obj = rings->objects;
    // Bounded by the count as well as by null, because the list is a ring and its last link need
    // not be null.
    for (int32_t k = 0; k < rings->object_count && obj != nullptr && Candidate_count < SHADOW_CANDIDATES_MAX;
         ++k, obj = obj->room_next) {
        float fade, distance_squared;
        if (obj->type == OBJ_ENTITY) {
            entity* e = reinterpret_cast<entity*>(obj);
            if (entity_is_candidate(e) && shadow_distance_fade(&obj->position, &fade, &distance_squared))
                add_candidate(e, nullptr, room, fade, distance_squared);
        } else if (obj->type == OBJ_CORPSE) {
            auto* c = reinterpret_cast<corpse_object*>(obj);
            if (!(obj->flags & OF_IN_VIEW) || obj_is_hidden(obj) || !(c->corpse_flags & CORPSE_HUMANOID) ||
                !shadow_distance_fade(&obj->position, &fade, &distance_squared))
                continue;
            // A fading corpse loses its shadow as its timer runs from 1 to 0: at 0.4 the distance
            // fade is multiplied by 0.4.
            if (corpse_is_fading(c)) fade *= c->timer < 1.0f ? (c->timer > 0.0f ? c->timer : 0.0f) : 1.0f;
            add_candidate(nullptr, c, room, fade, distance_squared);
        }
    }
}

// Full strength within 6 units of the camera, then falling linearly in the squared distance to 0
// at 15 units. A squared distance of 100 gives 1 - 64/189 = 0.66. On false the outputs are not
// written.
bool shadow_distance_fade(const vector3* position, float* fade, float* distance_squared)
{
    const vector3 d = minus(*position, gr_view.camera_copy);
    const float d2 = vector_dot(&d, &d);
    if (d2 >= SHADOW_FAR_SQUARED) return false;
    *distance_squared = d2;
    *fade = d2 < SHADOW_FULL_SQUARED ? 1.0f : 1.0f - (d2 - SHADOW_FULL_SQUARED) * SHADOW_FADE_PER_UNIT;
    return true;
}

// Starts from a cleared caster, so a return before the weapons are placed leaves both world models
// null, meaning none.
void shadow_caster_from_entity(entity* e, shadow_caster* out)
{
    game_object& obj = e->head;
    *out = shadow_caster{};
    out->radius = obj.radius;
    out->character = obj.character;
    out->root_bone = e->root_bone;
    // The render offset is included so that the shadow sits under the place where the entity is
    // drawn.
    out->origin = plus(obj.position, e->render_offset);
    out->orientation = obj.orientation;
    gun* g = e->current_gun;
    if (g == nullptr || obj.character == nullptr || e->cls == nullptr || !(obj.frame_state & OBJ_FRAME_QUEUED)) return;
    model* world_model = g->gun_get_world_model();
    if (world_model == nullptr) return;
    const int32_t hand = entity_weapon_prop_point(e);
    // The weapon point is an index into the class's table, so it is checked against the count, as
    // the second hand's is below.
    if (hand >= 0 && hand < e->cls->weapon_point_count)
        place_weapon(obj.character, e->cls->weapon_points[hand], g, world_model, &out->weapons[0]);
    if (gun_class_has_flag(g, GUN_CLASS_DUAL) && SECOND_HAND_POINT < e->cls->weapon_point_count)
        place_weapon(obj.character, e->cls->weapon_points[SECOND_HAND_POINT], g, world_model, &out->weapons[1]);
}

void shadow_caster_from_corpse(corpse_object* c, shadow_caster* out)
{
    game_object& obj = c->head;
    *out = shadow_caster{};
    out->radius = obj.radius;
    out->character = obj.character;
    out->root_bone = character_instance_root_bone(obj.character);
    out->origin = plus(obj.position, c->offset);
    out->orientation = obj.orientation;
}

// Builds the pyramid in world space around the caster's root bone: apex at the light, caps at the
// floor depth and at the centre's height. With radius 1 and the centre at y 10, the light is at 13
// and the floor cap at 8.5.
bool shadow_volume_build(const shadow_caster* caster, float fade, shadow_volume* out)
{
    const float r = caster->radius;
    // Written as a negation so that a NaN radius is refused as well.
    if (!(r > 0.0f)) return false;
    vector3 root{0, 0, 0};
    if (caster->character != nullptr && caster->root_bone >= 0) {
        matrix3 root_orientation;
        character_instance_get_tag(caster->character, caster->root_bone, &root, &root_orientation);
    }
    vector3 b;
    // The bone position is in model space and has to be turned into the world before the origin is
    // added.
    vector_mul_matrix(&root, &b, &caster->orientation);
    const vector3 centre = plus(caster->origin, b);
    const vector3 light = {centre.x, centre.y + LIGHT_HEIGHT * r, centre.z};
    const vector3 floor = {centre.x, centre.y - FLOOR_DEPTH * r, centre.z};
    float circle, angle, offset;
    if (!math_sphere_view_cone(&light, &centre, r, &circle, &angle, &offset)) return false;

    shadow_volume& v = *out;
    v.light = light;
    v.centre = centre;
    v.floor = floor;
    const vector3& right = caster->orientation.right;
    v.frame.right = right;
    v.frame.up = {0, 1, 0};
    // The caster's right turned a quarter in the level plane: (1, 0, 0) gives (0, 0, -1). This
    // matches the image layout set up in shadow_draw_entities, and changing one means changing the
    // other.
    v.frame.forward = {right.z, 0, -right.x};
    const float t = std::tan(angle * 0.5f);
    // Half the pyramid's side at the floor cap.
    const float h = (light.y - floor.y) * t;
    auto turned = [&](float x, float y, float z) {
        vector3 local = {x, y, z}, world;
        vector_mul_matrix(&local, &world, &v.frame);
        return world;
    };
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    v.bbox_min = {floor.x, floor.y, floor.z};
    // The box ends at the centre's height, not at the light, as the top cap cuts off whatever is
    // higher.
    v.bbox_max = {floor.x, centre.y, floor.z};
    for (int32_t i = 0; i < 4; ++i) {
        v.corners[i] = plus(floor, turned(signs[i][0] * h, 0, signs[i][1] * h));
        v.bbox_min.x = std::min(v.bbox_min.x, v.corners[i].x);
        v.bbox_min.z = std::min(v.bbox_min.z, v.corners[i].z);
        v.bbox_max.x = std::max(v.bbox_max.x, v.corners[i].x);
        v.bbox_max.z = std::max(v.bbox_max.z, v.corners[i].z);
    }
    v.planes[0] = {{0, -1, 0}, floor.y};
    // Outward normals of sides that pass through the light. For the first, a point 4.5 below the
    // light and 4.5t to the left gives 4.5t - 4.5t = 0, and one straight below gives -4.5t, which
    // is behind and so inside.
    const float sides[4][3] = {{-1, t, 0}, {0, t, 1}, {1, t, 0}, {0, t, -1}};
    for (int32_t i = 0; i < 4; ++i) {
        vector3 n = turned(sides[i][0], sides[i][1], sides[i][2]);
        vector_normalize(&n);
        v.planes[1 + i] = {n, -vector_dot(&n, &light)};
    }
    v.planes[5] = {{0, 1, 0}, -centre.y};
    v.cone_angle = angle;
    v.tan_half = v.tan_half_copy = t;
    // 4.5 / 3 * 0.9 = 1.35. At the centre's height the pyramid's edge then falls at u = 0.95,
    // which leaves a margin around the image.
    v.texture_scale = (light.y - floor.y) / (light.y - centre.y) * TEXTURE_SCALE;
    v.fade = fade;
    return true;
}

// Moves the volume into a brush's own space in place, so the caller passes a copy. The transposed
// turn undoes the orientation, which holds for a pure rotation.
void shadow_volume_to_local(shadow_volume* v, const vector3* position, const matrix3* orientation)
{
    auto point = [&](vector3* p) {
        const vector3 d = minus(*p, *position);
        vector_mul_matrix_transpose(&d, p, orientation);
    };
    auto direction = [&](vector3* p) {
        const vector3 d = *p;
        vector_mul_matrix_transpose(&d, p, orientation);
    };
    for (vector3* p : {&v->light, &v->centre, &v->floor, &v->corners[0], &v->corners[1], &v->corners[2], &v->corners[3]})
        point(p);
    v->bbox_min = {v->corners[0].x, std::min(v->floor.y, v->centre.y), v->corners[0].z};
    v->bbox_max = {v->corners[0].x, std::max(v->floor.y, v->centre.y), v->corners[0].z};
    for (const vector3& c : v->corners) {
        v->bbox_min.x = std::min(v->bbox_min.x, c.x);
        v->bbox_min.z = std::min(v->bbox_min.z, c.z);
        v->bbox_max.x = std::max(v->bbox_max.x, c.x);
        v->bbox_max.z = std::max(v->bbox_max.z, c.z);
    }
    direction(&v->frame.right);
    direction(&v->frame.up);
    direction(&v->frame.forward);
    // The distance is moved with the world normal, so it has to come before the normal is turned.
    // A floor cap with d = 2 and a brush at height 5 gives -3, the same floor seen from the brush.
    for (plane& p : v->planes) {
        // n·x + d = 0 with x = the brush's turn of x' plus its position.
        p.d += vector_dot(&p.normal, position);
        direction(&p.normal);
    }
    v->fade = 1.0f;
}

// Draws one shadow from start to end. The silhouette comes first because it switches the render
// target; the polygons then have to fall between shadow_begin_pass and shadow_end_pass.
void shadow_draw_caster(g_room* room, const shadow_caster* caster, float fade, float distance_squared)
{
    ++Shadow_stat_count;
    shadow_volume volume;
    if (!shadow_volume_build(caster, fade, &volume)) return;
    shadow_render_caster(caster, &volume);
    shadow_begin_pass(distance_squared);
    shadow_project_room(room, caster, &volume, nullptr, nullptr);
    world_brush* brushes[WORLD_ROOM_BRUSHES_MAX];
    const int32_t count = mover_brush_room_list(room, brushes);
    for (int32_t i = 0; i < count; ++i) {
        const world_brush* b = brushes[i];
        if (b->solid == nullptr || b->position == nullptr || b->orientation == nullptr) continue;
        // A fresh copy for each brush, since the conversion changes the volume in place.
        shadow_volume local = volume;
        shadow_volume_to_local(&local, b->position, b->orientation);
        // The solid's bounds are in the brush's space, so the test has to follow the conversion.
        if (boxes_overlap(local.bbox_min, local.bbox_max, b->solid->bounds_min, b->solid->bounds_max))
            shadow_project_brush_faces(caster, &local, b->solid->faces, b->position, b->orientation);
    }
    // Shadows reach one portal deep: rooms that directly adjoin this one, through portals whose
    // box meets the volume's.
    for (int32_t i = 0; i < room->portal_count && i < G_ROOM_MAX_PORTALS; ++i) {
        const g_portal* p = room->portals[i];
        if (p == nullptr || !boxes_overlap(p->bbox_min, p->bbox_max, volume.bbox_min, volume.bbox_max)) continue;
        g_room* other = p->room_a == room ? p->room_b : p->room_a;
        if (other != nullptr) shadow_project_room(other, caster, &volume, nullptr, nullptr);
    }
    shadow_end_pass();
}

// Covers the room and its direct child rooms. The two brush parameters are ignored, as room faces
// are already in world space.
void shadow_project_room(g_room* room, const shadow_caster* caster, const shadow_volume* volume, const vector3*,
                         const matrix3*)
{
    if (room == nullptr) return;
    walk_room(room, caster, volume);
    for (int32_t i = 0, n = g_room_list_count(&room->child_rooms); i < n; ++i) {
        g_room* sub = g_room_list_get(&room->child_rooms, i);
        if (sub != nullptr && !(sub->flags & (G_ROOM_BROKEN | G_ROOM_ALL_FACES_UNTOUCHABLE))) walk_room(sub, caster, volume);
    }
}

// Follows the next_in_bbox links and applies the level-face rules, unlike
// shadow_project_brush_faces, which follows next and skips the touching test.
void shadow_project_faces(const shadow_caster* caster, const shadow_volume* volume, g_face* first,
                          const vector3* brush_position, const matrix3* brush_orientation)
{
    for (const g_face* f = first; f != nullptr; f = f->next_in_bbox)
        project_face(caster, volume, f, brush_position, brush_orientation, true);
}

// The volume must already be in the brush's space; the position and orientation serve to turn the
// clipped points back into the world.
void shadow_project_brush_faces(const shadow_caster* caster, const shadow_volume* volume, g_face* first,
                                const vector3* brush_position, const matrix3* brush_orientation)
{
    for (const g_face* f = first; f != nullptr; f = f->next)
        project_face(caster, volume, f, brush_position, brush_orientation, false);
}
