// Hit-scan shots and melee strikes.
#include "player_weapons/hitscan.h"

#include <algorithm>
#include <cmath>

#include "core/intersect.h"
#include "core/localize.h"
#include "effects/effect.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/ai_seams.h"
#include "gameplay/foley.h"
#include "gameplay/game_table.h"
#include "gameplay/trigger.h"
#include "models/mesh_collide.h"
#include "multiplayer/multi.h"
#include "objects/clutter.h"
#include "objects/collide.h"
#include "objects/damage.h"
#include "objects/dest_brush.h"
#include "objects/mover_brush.h"
#include "player_weapons/camera.h"
#include "player_weapons/cheat.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/projectile.h"
#include "player_weapons/statistics.h"
#include "player_weapons/weapon_core.h"
#include "world/collide.h"
#include "world/decal.h"
#include "world/face.h"
#include "world/level_file.h"
#include "world/material.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

// Traces instant shots and melee strikes and applies what they do to the thing they meet. A shot
// runs from gun_fire_bullet through gun_trace_shot, which first finds the nearest level surface
// and then lets objects on the shortened ray replace it. The result goes to gun_shot_impact_fx for
// surfaces or gun_shot_hit_object for bodies, clutter and projectiles; gun_melee_strike uses the
// same trace with a short reach. A hit with a face alone is level geometry, a face with an object
// is a mover brush, and an object without a face is a solid object. Shared throttle timers limit
// how often decals, effects and flesh hits appear.
shot_ray Shot_rays[SHOT_RAY_SLOTS];
int32_t Shot_ray_next = 0;

namespace {

constexpr int32_t MATERIAL_LIQUID = 3;
constexpr int32_t DAMAGE_KIND_BULLET = 1;
constexpr uint32_t EF4_FIRED_THIS_FRAME = 0x2000;
constexpr uint32_t ECF_MELEE_SHAKES = 0x4000000;
constexpr uint32_t TRIGGER_SHOT = 0x2;
constexpr uint32_t FACE_NO_DECAL = 0x2;
constexpr uint32_t FACE_COUNTS_HIT = 0x2000;
constexpr uint32_t FACE_COUNT_OFF = 0x80;
constexpr uint32_t DECAL_ON_LEVEL = 0x41004;
constexpr uint32_t DECAL_ON_BRUSH = 0x40004;
constexpr float IN_FRONT_OF_CAMERA = 0.3f;

// The result lies t units away only when d has unit length, and the trace's range and step
// distances rely on that.
vector3 along(const vector3& start, const vector3& d, float t) { return {start.x + d.x * t, start.y + d.y * t, start.z + d.z * t}; }

bool is_players(const entity* e) { return e != nullptr && (e->head.flags & OF_PLAYER) != 0; }


// The shot info and the pointers inside it are both optional; a missing one reads as ammunition 0
// here and as zero damage in damage_of.
int32_t ammo_of(const shot_info* info) { return info != nullptr && info->ammunition != nullptr ? *info->ammunition : 0; }
float damage_of(const shot_info* info) { return info != nullptr && info->damage != nullptr ? *info->damage : 0.0f; }

// Finds the shooter through the gun's owner handle, not through the shooter argument given to the
// firing functions. With a null gun the effect code therefore sees no shooter.
entity* shooter_of(const gun* g) { return g != nullptr ? entity_from_handle(g->owner) : nullptr; }

// Single player only: whether the point lies more than 0.3 in front of the main camera.
bool in_front_of_main_camera(const vector3& point)
{
    // Multiplayer, or a main player without a camera, counts every point as in front, so callers
    // never suppress effects in those cases.
    if (Multiplayer_active || Main_player == nullptr || Main_player->camera == nullptr) return true;
    vector3 eye;
    matrix3 orient;
    camera_get_pos(Main_player->camera, &eye);
    camera_get_orient(Main_player->camera, &orient);
    // The distance is measured along the view direction, not in a straight line: a point 5 to the
    // side but 0.2 ahead fails, and so does everything behind the eye.
    return vector_dot_difference(&point, &orient.forward, &eye) > IN_FRONT_OF_CAMERA;
}

void alert_around(const gun* g, const vector3& point)
{
    // A missing shooter does not cancel the alert; the nearby AI is still told about the point,
    // just with no source object.
    entity* shooter = shooter_of(g);
    ai_alert_nearby(shooter != nullptr ? &shooter->head : nullptr, &point, Game_table.alert_projectile_collision, 0);
}



bool trigger_on_segment(trigger_object* t, const vector3& p0, const vector3& p1)
{
    const game_object& o = t->head;
    // Shape 0 is a sphere, tested directly in world space; other shapes are treated as an oriented
    // box.
    if (trigger_shape(t) == 0) {
        vector3 point;
        return intersect_segment_sphere(&point, &p0, &p1, &o.position, trigger_radius(t));
    }
    // The segment is moved into the trigger's own frame so that a turned box can be tested as an
    // axis-aligned one centred on the origin. A size of 4 on an axis gives bounds of -2 and 2.
    vector3 a = p0, b = p1, point;
    vector_world_to_local_point(&a, &o.position, &o.orientation);
    vector_world_to_local_point(&b, &o.position, &o.orientation);
    const vector3 size = trigger_box_size(t);
    const vector3 hi{size.x * 0.5f, size.y * 0.5f, size.z * 0.5f}, lo{-hi.x, -hi.y, -hi.z};
    return intersect_segment_box(&lo, &hi, &a, &b, &point);
}

// Whether the object can stop this shooter's bullet at all.
bool entity_shootable(const entity* target, const entity* shooter)
{
    // Returning false makes the ray pass through the target rather than stop at it, so hidden and
    // dead entities give no cover to what stands behind them.
    if (obj_is_hidden(&target->head) || entity_is_dead(target)) return false;
    if (is_players(target) && entity_is_in_vehicle(target)) return false;
    if (shooter != nullptr) {
        // Besides the shooter itself, the object hosting the shooter is skipped, so a shot from
        // inside a host does not strike that host.
        if (target == shooter || target->head.handle == shooter->head.host) return false;
        // The team exemptions hold in single player only: team 0 shots pass through team 0, and
        // team 2 shots pass through players. In multiplayer team mates do stop bullets, and
        // shot_marks_player settles the hit marking afterwards.
        if (!Multiplayer_active) {
            if (shooter->head.team == 0 && target->head.team == 0) return false;
            if (shooter->head.team == 2 && is_players(target)) return false;
        }
    }
    return true;
}

// Tests the objects of one room against the current segment [p0, *p1].
void object_pass(g_room* room, entity* shooter, object_handle ignore, const vector3& p0, vector3* p1, collide_hit* hit)
{
    obj_room_rings* rings = obj_room_rings_of(room);
    if (rings == nullptr || rings->objects == nullptr) return;
    // The room's objects form a circular list, so the walk ends on coming back to the first one.
    game_object* first = rings->objects;
    game_object* obj = first;
    do {
        // The next link is read before the object is handled, so the walk does not depend on the
        // object's link after a trigger has been activated.
        game_object* next = obj->room_next;
        if (obj->handle != ignore && (obj->flags & OF_LIVE)) {
            collide_hit h{};
            // Each test works on its own copy of the segment end. The shared end moves only once a
            // hit is confirmed, so a failed test cannot shorten the ray.
            vector3 end = *p1;
            bool got = false;
            switch (obj->type) {
            case OBJ_ENTITY: {
                auto* e = reinterpret_cast<entity*>(obj);
                if (!entity_shootable(e, shooter)) break;
                vector3 lo, hi;
                entity_stance_box(e, &lo, &hi);
                got = shot_segment_box(lo, hi, p0, &end, &h);
                // For classes with this flag the box is just a quick first test and the mesh
                // decides. The end is put back to the full segment first, because the box test cut
                // it at the box surface and the mesh lies beyond that. A flagged entity without a
                // mesh cannot be hit.
                if (got && e->cls != nullptr && (e->cls->flags & ECF_WEP_SPHERE_COLLIDE)) {
                    end = *p1;
                    got = shot_segment_mesh(obj, p0, &end, &h);
                }
                break;
            }
            case OBJ_WEAPON: {
                projectile* proj = proj_from_head(obj);
                // Projectiles can be shot only while in state 2.
                if (proj != nullptr && proj_state(proj) == 2) got = shot_segment_box(obj->physics.box_min, obj->physics.box_max, p0, &end, &h);
                break;
            }
            case OBJ_CLUTTER: {
                auto* c = reinterpret_cast<clutter_object*>(obj);
                if (obj_is_hidden(obj) || c->type == nullptr || !(c->type->flags & (CLUTTER_COLLIDE_WEAPON | CLUTTER_COLLIDE_OBJECT))) break;
                got = shot_segment_box(obj->physics.box_min, obj->physics.box_max, p0, &end, &h);
                // Clutter with a mesh must be hit on the mesh itself; without one, the box hit
                // stands.
                if (got && obj->mesh != nullptr) {
                    end = *p1;
                    got = shot_segment_mesh(obj, p0, &end, &h);
                }
                break;
            }
            case OBJ_TRIGGER: {
                auto* t = reinterpret_cast<trigger_object*>(obj);
                // A trigger never sets got, so it neither stops nor shortens the bullet. It is
                // tested against the segment as cut so far, which keeps triggers behind the wall
                // from going off. The player check also guarantees a non-null shooter for the
                // activation.
                if (is_players(shooter) && (trigger_flags(t) & TRIGGER_SHOT) && trigger_on_segment(t, p0, *p1))
                    trigger_try_activate(t, &shooter->head, false, false);
                break;
            }
            default:
                break;
            }
            // Each accepted hit pulls the end in, so later objects must be nearer to replace it,
            // and the nearest wins whatever the list order. Clearing the face tells callers that
            // this is an object, not a surface, and the material now comes from the object.
            if (got) {
                *p1 = end;
                hit->hit_point = h.hit_point;
                hit->normal = h.normal;
                hit->object = obj->handle;
                hit->face = nullptr;
                hit->material = obj->material;
            }
        }
        obj = next;
    } while (obj != nullptr && obj != first);
}

// Fills a fixed ring: once all slots are used, the oldest ray is overwritten even if it has not
// expired.
void store_ray(const vector3& a, const vector3& b)
{
    shot_ray& r = Shot_rays[Shot_ray_next];
    r.start = a;
    r.end = b;
    timestamp_set(r.expires, 1000);
    Shot_ray_next = (Shot_ray_next + 1) % SHOT_RAY_SLOTS;
}

void play_at(int32_t row, const vector3& position) { foley_play_on_object(row, &position, true); }


// A mover brush that takes damage: the surface effects while it stands, broken at 0.
void damage_brush(gun* g, mover_brush_object* brush, const collide_hit* hit, const vector3& forward,
                  const shot_info* info, g_solid* solid)
{
    // Life is lowered before the test, so a brush with life 10 that takes 10 damage reaches 0 and
    // shatters on this hit.
    brush->head.life -= damage_of(info);
    if (brush->head.life > 0.0f) gun_shot_impact_fx(g, hit, solid, info);
    else glass_shatter_mover(brush, hit->face, &hit->hit_point, &forward, damage_of(info));
}

bool is_glass(const g_face* face) { return face != nullptr && g_face_is_glass(face); }

// The brush is handed out even when its life is already 0 and the result is false. gun_fire_bullet
// needs that to treat a spent brush as an ordinary surface.
bool breakable_brush(const collide_hit& hit, mover_brush_object** out)
{
    mover_brush_object* b = hit.object != OBJ_HANDLE_NONE ? mover_brush_from_handle(hit.object) : nullptr;
    *out = b;
    return b != nullptr && b->head.life > 0.0f;
}

}  // namespace

// A bot's own statistics come before those of an owning player. Entities with neither give null,
// which callers must check.
weapon_stats* shot_stats_of(entity* e)
{
    if (e == nullptr) return nullptr;
    if (e->bot != nullptr) return bot_stats(e);
    return e->owner != nullptr ? &e->owner->level_stats : nullptr;
}

// The nearest hit of the segment on an axis box; shortens the segment.
bool shot_segment_box(const vector3& min, const vector3& max, const vector3& p0, vector3* p1, collide_hit* hit)
{
    // On a miss neither the hit record nor the segment end is written here, so the caller's values
    // stay usable.
    vector3 point, normal;
    float t = 1.0f;
    if (!intersect_segment_box_face(&min, &max, &p0, p1, &point, &normal, &t)) return false;
    hit->hit_point = point;
    hit->normal = normal;
    *p1 = point;
    return true;
}

bool shot_segment_mesh(game_object* obj, const vector3& p0, vector3* p1, collide_hit* hit)
{
    // An object without a mesh counts as missed, so callers wanting a box fallback must check for
    // the mesh themselves.
    if (obj->mesh == nullptr) return false;
    collide_query q{};
    q.frame_origin = obj->position;
    q.frame_orientation = obj->orientation;
    q.start = p0;
    // The query takes a start and a movement vector rather than two end points; the fraction of 1
    // set below stands for the whole movement.
    vector_sub(&q.movement, p1, &p0);
    collide_hit mesh_hit{};
    mesh_hit.fraction = 1.0f;
    if (!k3d_collide(obj->mesh, &q, &mesh_hit, true, -1)) return false;
    // The mesh answers in its own frame.
    hit->hit_point = mesh_hit.hit_point;
    // The point needs the object's position and rotation, while the normal is a direction and is
    // only rotated.
    vector_local_to_world_point(&hit->hit_point, &obj->position, &obj->orientation);
    vector_mul_matrix(&mesh_hit.normal, &hit->normal, &obj->orientation);
    *p1 = hit->hit_point;
    return true;
}

// The team rule of a hit on a player's body: no mark between team mates without friendly fire.
bool shot_marks_player(const game_object* target, const entity* shooter)
{
    // Outside team games, with friendly fire on, or with no known shooter, the hit is always
    // marked. The team comparison matters only after all of these.
    if (!Multiplayer_active || !multi_is_team_game() || multi_friendly_fire() || shooter == nullptr) return true;
    return target->team != shooter->head.team;
}

float shot_shell_damage(float d, bool sp_player_shooter)
{
    const float close = sp_player_shooter ? 35.0f : 20.0f;
    if (d <= 2.0f) return close;
    if (d >= 15.0f) return 10.0f;
    return 10.0f - (d - 15.0f) * (close - 10.0f) / 13.0f;
}

int32_t shot_death_direction(const entity* e, const vector3* shot_forward)
{
    // The height is dropped so that steep shots are still sorted by their compass direction.
    vector3 flat{shot_forward->x, 0.0f, shot_forward->z};
    vector_normalize_safe(&flat);
    const matrix3& o = e->head.orientation;
    const float d = vector_dot(&flat, &o.forward);
    // 0.7071 is the cosine of 45 degrees, which splits the directions into four quarters. A shot
    // travelling the way the entity faces, so striking its back, gives 4, and one into its front
    // gives 5. Of the side shots, one travelling towards its right gives 6 and the other 7.
    if (d > 0.7071f) return 4;
    if (d < -0.7071f) return 5;
    return vector_dot(&flat, &o.right) > 0.0f ? 6 : 7;
}

// Returns true even when nothing was struck, so callers must look at the hit's face and object.
// The orientation's forward must be a unit vector for the range to hold, and end comes back as the
// hit point or the full range.
bool gun_trace_shot(gun* g, entity* shooter, const vector3* start, const matrix3* orientation, collide_hit* hit,
                    g_solid** solid, vector3* end, float range, object_handle ignore)
{
    (void)g;
    const vector3& forward = orientation->forward;
    *hit = {};
    hit->object = OBJ_HANDLE_NONE;
    *solid = nullptr;
    *end = along(*start, forward, range);
    // The level pass, stepped so that near walls end the ray after one short query.
    vector3 seg_start = *start;
    // The distance grows by one step per query and is clamped to the range on the last, so a range
    // shorter than a step takes a single query.
    for (float d = SHOT_SEGMENT;; d += SHOT_SEGMENT) {
        const bool last = d >= range;
        if (last) d = range;
        const vector3 seg_end = along(*start, forward, d);
        collide_hit h{};
        h.object = OBJ_HANDLE_NONE;
        if (collide_line(&seg_start, &seg_end, SHOT_LINE_FLAGS, &h)) {
            *hit = h;
            *end = h.hit_point;
            // A mover brush brings its own solid; any other level hit belongs to the static one.
            mover_brush_object* brush = h.object != OBJ_HANDLE_NONE ? mover_brush_from_handle(h.object) : nullptr;
            *solid = brush != nullptr ? brush->world.solid : Level_state.static_solid;
            break;
        }
        if (last) break;
        // Each query starts slightly before the last one ended, so a surface lying right at the
        // join is not missed.
        seg_start = along(*start, forward, d - SHOT_SEGMENT_OVERLAP);
    }
    // The object pass over the rooms the ray crosses.
    g_solid* level = Level_state.static_solid;
    if (level != nullptr) {
        g_room* rooms[SHOT_MAX_ROOMS];
        int32_t n = 0;
        for (g_room* r = level->rooms; r != nullptr && n < SHOT_MAX_ROOMS; r = r->next) {
            vector3 entry;
            // The end is already cut at the wall, so rooms wholly beyond it are left out. Rooms
            // come in list order, not by distance, and those past the array's size are not
            // searched for objects.
            if (intersect_segment_box(&r->bbox_min, &r->bbox_max, start, end, &entry)) rooms[n++] = r;
        }
        bool liquid_done = false;
        const int32_t ammo = g != nullptr ? g->gun_get_ammo_type() : 0;
        for (int32_t i = 0; i < n; ++i) {
            g_room* r = rooms[i];
            // Each shot makes at most one liquid splash. Liquid does not stop the ray: neither the
            // hit nor the end is changed.
            if (!liquid_done && r->liquid_room != nullptr) {
                g_face* face = nullptr;
                vector3 point;
                if (g_room_segment_hit_face(r->liquid_room, start, end, &face, &point)) {
                    liquid_done = true;
                    // The splash is lifted a little so that it sits above the liquid surface.
                    point.y += 0.05f;
                    matrix3 m;
                    matrix_from_forward(&m, &face->plane.normal);
                    effect_tbl_play(material_get_hit_effect(MATERIAL_LIQUID, ammo), r, &point, &m, false,
                                    OBJ_HANDLE_NONE, -1, OBJ_HANDLE_NONE);
                }
            }
            const object_handle before = hit->object;
            object_pass(r, shooter, ignore, *start, end, hit);
            // The solid described the level hit, so it is dropped once an object nearer than the
            // wall takes its place.
            if (hit->object != before) *solid = nullptr;
        }
    }
    if (hit->object != OBJ_HANDLE_NONE || hit->face != nullptr) *end = hit->hit_point;
    if (Show_bullet_rays) store_ray(*start, *end);
    return true;
}

bool gun_fire_bullet(gun* g, vector3* start, const matrix3* orientation, entity* shooter, const shot_info* info,
                     bool count_shot)
{
    // An uncounted shot clears the fired flag rather than leaving it, so it also removes a flag
    // set by a counted shot just before it.
    if (shooter != nullptr) {
        if (count_shot) {
            shooter->entity_flags4 |= EF4_FIRED_THIS_FRAME;
            if (weapon_stats* s = shot_stats_of(shooter)) stats_count_shot(s);
        } else {
            shooter->entity_flags4 &= ~EF4_FIRED_THIS_FRAME;
        }
    }
    const vector3& forward = orientation->forward;
    // The start moves forward after each pane, so the first origin is kept to measure progress
    // along the whole ray. The caller's start vector is changed by this too.
    const vector3 origin = *start;
    float previous = -1.0f;  // how far along the ray the last pass began
    // Each pass ends at the nearest hit. Breakable brushes and glass let the bullet go on to
    // another pass, and everything else returns. The pass limit bounds how many layers one bullet
    // can pierce.
    for (int32_t pass = 0; pass < SHOT_MAX_PASSES; ++pass) {
        collide_hit hit;
        g_solid* solid = nullptr;
        vector3 end;
        gun_trace_shot(g, shooter, start, orientation, &hit, &solid, &end, SHOT_RANGE,
                       info != nullptr ? info->ignore : OBJ_HANDLE_NONE);
        if (hit.face == nullptr && hit.object == OBJ_HANDLE_NONE) return true;
        // A hit that is not beyond where this pass began would start the same pass again.
        const float along_ray = vector_dot_difference(&hit.hit_point, &forward, &origin);
        if (along_ray <= previous) return true;
        mover_brush_object* brush = nullptr;
        const bool brush_hit = breakable_brush(hit, &brush);
        // Glass here means static level glass; a mover brush is handled through its own life
        // instead.
        const bool glass = !brush_hit && hit.object == OBJ_HANDLE_NONE && is_glass(hit.face);
        if (brush_hit || glass) {
            if (brush_hit) {
                damage_brush(g, brush, &hit, forward, info, solid);
            } else {
                g_room* pane = hit.face->room;
                // Panes keep their life in the room that holds the face. A pane that survives
                // shows an impact and is still pierced, with the bullet's damage unreduced for the
                // next pass.
                pane->life -= damage_of(info);
                gun_shot_impact_fx(g, &hit, solid, info);
                if (pane->life <= 0.0f) glass_shatter_face(hit.face, &hit.hit_point, &forward, damage_of(info));
            }
            // The next pass begins just past the surface, otherwise it would meet the same face
            // again.
            previous = along_ray;
            *start = along(hit.hit_point, forward, SHOT_PASS_STEP);
            continue;
        }
        // This covers static walls and mover brushes whose life is already spent.
        if (hit.face != nullptr && (hit.object == OBJ_HANDLE_NONE || brush != nullptr)) {
            g_room* room = hit.face->room;
            // When the destructible brush accepts the damage the shot ends here, without the
            // ordinary impact effect or the hit count below.
            if (room != nullptr && dest_brush_of_room(room) != nullptr &&
                dest_brush_apply_damage(room, damage_of(info), shooter != nullptr ? shooter->head.handle : -1))
                return true;
            if ((hit.face->flags & FACE_COUNTS_HIT) && !(hit.face->flags & FACE_COUNT_OFF) && is_players(shooter))
                if (weapon_stats* s = shot_stats_of(shooter)) stats_count_body_hit(s);
            gun_shot_impact_fx(g, &hit, solid, info);
            return true;
        }
        game_object* target = obj_from_handle(hit.object);
        if (target == nullptr || !(target->flags & OF_LIVE)) return true;
        // The miss is decided after the trace has found the target: the AI's bullet is then
        // dropped with a near-miss sound and does no damage. Player shots never go through this.
        if (shooter != nullptr && !is_players(shooter) && ai_shot_misses(shooter, target)) {
            const bool rail = shooter->current_gun != nullptr && gun_weapon_type(shooter->current_gun) == WT_RAILGUN;
            play_at(Weapon_hit_sounds[rail ? HIT_ENERGY_NEAR_MISS : HIT_NEAR_MISS], shooter->eye_position);
            return true;
        }
        gun_shot_hit_object(g, &hit, solid, &end, orientation, info);
        if (player* p = obj_get_player(target); p != nullptr && shot_marks_player(target, shooter))
            player_mark_hit_direction(p, damage_of(info), &forward);
        return true;
    }
    return true;
}

void gun_shot_impact_fx(gun* g, const collide_hit* hit, g_solid* solid, const shot_info* info)
{
    (void)solid;
    // The alert comes before every early return, so a shot is noticed even when no decal or effect
    // is drawn.
    alert_around(g, hit->hit_point);
    const g_face* face = hit->face;
    if (face == nullptr) return;
    entity* shooter = shooter_of(g);
    mover_brush_object* brush = hit->object != OBJ_HANDLE_NONE ? mover_brush_from_handle(hit->object) : nullptr;
    // Past this point there is either a face room or a brush, which the room choice for the effect
    // below depends on.
    if (face->room == nullptr && brush == nullptr) return;
    const int32_t ammo = ammo_of(info);
    const int32_t material = hit->material;
    // Player shots leave decals without waiting. Others share one 250 ms timer, which player shots
    // do not restart, so many AI guns together add at most about four decals a second.
    const bool decal_allowed = is_players(shooter) || timestamp_elapsed(Impact_decal_throttle);
    const int32_t bitmap = material_get_hit_decal(material, ammo);
    if (!(face->flags & FACE_NO_DECAL) && decal_allowed && bitmap >= 0) {
        if (!is_players(shooter)) timestamp_set(Impact_decal_throttle, 250);
        decal_info d;
        decal_info_init(&d);
        vector3 into;
        // The decal must face into the surface, hence the reversed normal.
        vector_negated_copy(&hit->normal, &into);
        matrix_from_forward(&d.orient, &into);
        const float size = material_get_hit_decal_size(material, ammo);
        d.extents = {size, size, size};
        d.bitmap = bitmap;
        d.pos = hit->hit_point;
        if (brush != nullptr) {
            // Decals on a mover brush are stored in its own frame, position and axes alike, so
            // that they follow the brush as it moves.
            vector_world_to_local_point(&d.pos, &brush->head.position, &brush->head.orientation);
            vector_mul_matrix_transpose_inplace(&d.orient.right, &brush->head.orientation);
            vector_mul_matrix_transpose_inplace(&d.orient.up, &brush->head.orientation);
            vector_mul_matrix_transpose_inplace(&d.orient.forward, &brush->head.orientation);
            d.brush = &brush->world;
            d.flags = DECAL_ON_BRUSH;
        } else {
            d.room = face->room;
            d.flags = DECAL_ON_LEVEL;
        }
        decal_create(&d);
    }
    // This timer, unlike the decal one, applies to player shots as well. It is restarted only when
    // an effect really plays, so a hit behind the camera does not use it up.
    if (!timestamp_unscaled_elapsed(Impact_surface_throttle)) return;
    if (!in_front_of_main_camera(hit->hit_point)) return;
    matrix3 m;
    // The first edge of the face fixes the roll of the effect around the normal; a face without
    // two linked corners falls back to the x axis.
    vector3 edge{1, 0, 0};
    if (face->ring != nullptr && face->ring->next != nullptr)
        vector_sub(&edge, &face->ring->next->vertex->position, &face->ring->vertex->position);
    matrix_from_forward_right(&m, &hit->normal, &edge);
    g_room* room = face->room != nullptr ? face->room : brush->head.room;
    effect_tbl_play(material_get_hit_effect(material, ammo), room, &hit->hit_point, &m, false, OBJ_HANDLE_NONE, -1,
                    OBJ_HANDLE_NONE);
    timestamp_unscaled_set(Impact_surface_throttle, 125);
}

void gun_shot_hit_object(gun* g, const collide_hit* hit, g_solid* solid, const vector3* end,
                         const matrix3* orientation, const shot_info* info)
{
    (void)solid;
    (void)end;
    alert_around(g, hit->hit_point);
    game_object* target = obj_from_handle(hit->object);
    if (target == nullptr) return;
    entity* shooter = shooter_of(g);
    const int32_t ammo = ammo_of(info);
    const bool shell = ammo == AT_SHELLS || ammo == AT_PHOSPHOR_SHELLS;
    // Without a shooter the distance is treated as huge, so shells do their minimum of 10 and the
    // close-range rules below do not apply.
    const float d2 = shooter != nullptr ? vector_distance_squared(&shooter->head.position, &hit->hit_point) : 1e30f;
    float damage = damage_of(info);
    // For shells the distance-based damage replaces the amount in the shot info.
    if (shell) damage = shot_shell_damage(std::sqrt(d2), is_players(shooter) && !Multiplayer_active);
    // Damage must come before the reactions below, because the death direction depends on the life
    // left after this hit.
    obj_apply_damage(target->handle, damage, shooter != nullptr ? shooter->head.handle : -1, DAMAGE_KIND_BULLET, hit, -1);
    const vector3& forward = orientation->forward;
    if (target->type == OBJ_ENTITY) {
        auto* e = reinterpret_cast<entity*>(target);
        // The throttle covers cheats, sound and blood, not damage. It is restarted only when blood
        // is spawned, so hits on friendlies or out of view do not start it.
        if (timestamp_unscaled_elapsed(Impact_flesh_throttle)) {
            const bool sp = !Multiplayer_active;
            if (sp && !is_players(e) && is_players(shooter)) {
                if (cheat_is_active(CHEAT_BULLET_GIBS) && entity_is_humanoid(e)) entity_gib(e, true);
                else if (cheat_is_active(CHEAT_FIRE_BULLETS)) entity_ignite(e, shooter);
            }
            int32_t sound = HIT_GUN_FLESH;
            // The first match wins: the shooter's powerups outrank the target's material, and that
            // outranks the ammunition type.
            if (shooter != nullptr && entity_powerup_active(shooter, 0)) sound = HIT_LEECH_FLESH;
            else if (!sp && shooter != nullptr && entity_powerup_active(shooter, 1)) sound = HIT_DAMP_FLESH;
            else if (target->material == 2) sound = HIT_GUN_METAL;
            else if (ammo == AT_GUNSHIP || ammo == AT_HUGE_ROUNDS) sound = HIT_GS_GUN_FLESH;
            foley_play_on_object(Weapon_hit_sounds[sound], target);
            const bool friendly = sp && is_players(shooter) && entity_is_humanoid(e) && (e->entity_flags & EF_FRIENDLY);
            // The view test limits blood in single player only, and a player's shots draw none
            // from friendly humanoids.
            if (!(sp && !in_front_of_main_camera(hit->hit_point)) && !friendly) {
                matrix3 back;
                vector3 reverse;
                vector_negated_copy(&forward, &reverse);
                matrix_from_forward(&back, &reverse);
                entity_spawn_blood_splat(e, &hit->hit_point, &back);
                if (sp && is_players(shooter) && entity_is_humanoid(e) && !Reduced_gore)
                    entity_spawn_blood_hit(0, &shooter->head.position, &hit->hit_point, e, &forward);
                timestamp_unscaled_set(Impact_flesh_throttle, 150);
            }
        }
        // The distance is squared, so 64 means closer than 8 units.
        const bool close = d2 < 64.0f;
        if (entity_has_character(e) && e->head.life <= 0.0f &&
            (cheat_is_active(CHEAT_WACKY_DEATHS) || ammo == AT_GUNSHIP || ammo == AT_HUGE_ROUNDS || (shell && close)))
            entity_set_death_direction(e, shot_death_direction(e, &forward));
        // This stands outside the flesh throttle, so each close phosphor hit can set the target
        // alight.
        if (ammo == AT_PHOSPHOR_SHELLS && close && !Reduced_gore) entity_ignite(e, shooter);
        return;
    }
    // Other object types get their damage and the alert but no effect here.
    if (target->type != OBJ_CLUTTER && target->type != OBJ_WEAPON) return;
    if (!timestamp_unscaled_elapsed(Impact_object_throttle)) return;
    if (!Multiplayer_active && !in_front_of_main_camera(hit->hit_point)) return;
    // The effect is set 0.05 back along the shot so that it appears on the shooter's side of the
    // surface.
    const vector3 at = along(hit->hit_point, forward, -0.05f);
    vector3 reverse;
    vector_negated_copy(&forward, &reverse);
    matrix3 m;
    matrix_from_forward(&m, &reverse);
    effect_tbl_play(material_get_hit_effect(target->material, ammo), target->room, &at, &m, false, OBJ_HANDLE_NONE, -1,
                    OBJ_HANDLE_NONE);
    timestamp_unscaled_set(Impact_object_throttle, 200);
}

// Makes one trace over the given reach, with no piercing and no shot counting. It returns true
// even when nothing was struck, so the result does not tell whether the blow landed.
bool gun_melee_strike(gun* g, const vector3* start, const matrix3* orientation, entity* striker,
                      const shot_info* info, float reach)
{
    collide_hit hit;
    g_solid* solid = nullptr;
    vector3 end;
    gun_trace_shot(g, striker, start, orientation, &hit, &solid, &end, reach, OBJ_HANDLE_NONE);
    game_object* target = hit.object != OBJ_HANDLE_NONE ? obj_from_handle(hit.object) : nullptr;
    mover_brush_object* brush = target != nullptr && target->type == OBJ_MOVER_BRUSH ? mover_brush_from_handle(hit.object) : nullptr;
    // The sound is chosen before any damage is done, and an entity's material outranks the face
    // test.
    if (target != nullptr && target->type == OBJ_ENTITY) {
        foley_play_on_object(Weapon_hit_sounds[target->material == 2 ? HIT_MELEE_METAL : HIT_MELEE_FLESH], target);
    } else if (hit.face != nullptr) {
        const bool metal = hit.material == 1 || hit.material == 2;
        play_at(Weapon_hit_sounds[metal ? HIT_MELEE_METAL : HIT_MELEE_DEFAULT], hit.hit_point);
    }
    const vector3& forward = orientation->forward;
    if (hit.face != nullptr && (target == nullptr || brush != nullptr)) {
        g_room* room = hit.face->room;
        // A brush that still has life takes damage here; the cases after it see a brush only when
        // its life is spent.
        if (brush != nullptr && brush->head.life > 0.0f) {
            damage_brush(g, brush, &hit, forward, info, solid);
            return true;
        }
        if (brush != nullptr && is_glass(hit.face)) {
            // Life is set well below zero, so the pane counts as broken however little damage the
            // strike carries.
            hit.face->room->life = -100.0f;
            glass_shatter_face(hit.face, &hit.hit_point, &forward, damage_of(info));
            return true;
        }
        if (room != nullptr && dest_brush_of_room(room) != nullptr &&
            dest_brush_apply_damage(room, damage_of(info), striker != nullptr ? striker->head.handle : -1))
            return true;
        gun_shot_impact_fx(g, &hit, solid, info);
        return true;
    }
    // Only live objects without a face get this far, so surfaces never reach the body code.
    if (target == nullptr || !(target->flags & OF_LIVE)) return true;
    gun_shot_hit_object(g, &hit, solid, &end, orientation, info);
    player* p = obj_get_player(target);
    if (p == nullptr || !shot_marks_player(target, striker)) return true;
    player_mark_hit_direction(p, damage_of(info), &forward);
    if (striker != nullptr && striker->cls != nullptr && (striker->cls->flags & ECF_MELEE_SHAKES)) {
        camera_shake(p->camera, 0.01f, 0.5f);
        // A mech shakes the camera a second time, on top of the shake above, and adds its own
        // sound.
        if (entity_is_mech(striker)) {
            camera_shake(p->camera, 0.01f, 0.5f);
            foley_play_on_object(Weapon_hit_sounds[HIT_MECH_MELEE], target);
        }
    }
    return true;
}

// If level geometry lies between the eye and the muzzle, the shot starts at the eye instead.
// Otherwise a gun held through a thin wall would fire from its far side. A null entity leaves the
// point as it is.
void gun_fix_muzzle_pos(entity* e, vector3* point)
{
    if (e == nullptr) return;
    vector3 eye;
    entity_get_eye_position(e, &eye);
    collide_hit hit{};
    if (collide_line(&eye, point, SHOT_LINE_FLAGS, &hit)) *point = eye;
}
