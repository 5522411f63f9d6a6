// The object drawing passes, the per-type queueing and draw callback, entity queueing with the
// guns placed in hand, and the glare line-of-sight cache.
#include "objects/object_draw.h"

#include "core/fatal_error.h"
#include "core/timer.h"
#include "effects/effect.h"
#include "effects/glare.h"
#include "entities/entity.h"
#include "gameplay/cutscene.h"
#include "gameplay/gameplay.h"
#include "gameplay/trigger.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "multiplayer/multi.h"
#include "objects/clutter.h"
#include "objects/collide.h"
#include "objects/corpse.h"
#include "objects/item.h"
#include "objects/mover.h"
#include "objects/object_frame.h"
#include "objects/room_draw.h"
#include "player_weapons/camera.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/projectile.h"
#include "player_weapons/weapon.h"
#include "player_weapons/weapon_core.h"
#include "world/level_file.h"
#include "world/portal.h"

namespace {

// Hands the level's objects to the portal renderer and draws them when it calls back.
// obj_render_by_type picks by type whether an object is queued and whether it is sorted, and queue
// marks what the renderer accepted with OBJ_FRAME_QUEUED. The early, late and entity passes skip
// marked objects, so one object does not go in twice in a frame. When the renderer calls
// obj_draw_handle, the handle is resolved again and obj_draw_by_type picks the kind's own drawing.
// glare_visible_cached stands apart and keeps its answer in the glare itself.
constexpr uint32_t GLARE_LINE_FLAGS = 0xC9;
constexpr float GLARE_PULL = 0.1f;
constexpr int32_t GUN_CLASS_TWO_HANDED = 9;

entity* as_entity(game_object* obj) { return reinterpret_cast<entity*>(obj); }

// Seen in a mirror: the renderer draws the viewer's own body.
bool third_person_override() {
    // With the excluding bit set a mirror view follows the rules of the plain view, so the
    // viewer's own body is left out again.
    return (Portal_render_flags & PORTAL_RENDER_MIRROR) && !(Portal_render_flags & PORTAL_RENDER_MIRROR_EXCLUDING);
}

// The entity of the player whose view is drawn, seen from its own eyes.
bool is_viewers_own_body(entity* e) {
    player* viewer = Render_view_player;
    if (viewer == nullptr || player_entity_handle(viewer) != e->head.handle) return false;
    // A first-person camera follows the body itself: only another followed object shows the body.
    const player_camera* c = viewer->camera;
    // Without a camera, or with one in another mode, the body counts as seen from outside and is
    // drawn.
    if (c == nullptr || camera_get_mode(c) != CAMERA_FIRST_PERSON) return false;
    const object_handle target = camera_get_target(c);
    return target == OBJ_HANDLE_NONE || target == e->head.handle;
}

// Glares and bolts are queued by their own indices, which are no object handles: only an object
// queued here is marked, or a low index would mark the object in that slot as drawn already.
bool queue(game_object* obj, bool sorted) {
    // A refused object stays unmarked, so a later pass of the same frame can offer it again.
    if (!portal_add_object(obj->handle, &obj->position, &obj->position, obj->radius, obj_draw_handle, sorted, 0, 1, 0))
        return false;
    obj->frame_state |= OBJ_FRAME_QUEUED;
    return true;
}

// Puts the gun's grip, not its origin, on the hand: the grip offset is negated, turned by the prop
// point's orientation and added to the hand's position. With an unturned hand at (1, 2, 3) and a
// grip at (0, 0, 0.2) the gun goes to (1, 2, 2.8).
void place_in_hand(entity* e, gun* g, int32_t prop_point, bool second) {
    vector3 at, grip;
    matrix3 prop, grip_orientation;
    entity_get_prop_point(e, prop_point, &at, &prop);
    if (!gun_get_grip_transform(g, &grip, &grip_orientation)) grip = {0, 0, 0};
    vector_negate(&grip);
    vector3 turned;
    vector_mul_matrix(&grip, &turned, &prop);
    vector_add_in_place(&at, &turned);
    if (second) gun_set_second_hand_transform(g, &at, &prop);
    else gun_set_hand_transform(g, &at, &prop);
}

// A carried gun draws through its own callback, at the hand the body's queueing placed it in.
void draw_carried_gun(int32_t handle, g_solid*) {
    game_object* obj = obj_from_handle(handle);
    // The type is tested before the cast, because current_gun exists only in an entity's record.
    if (obj != nullptr && obj->type == OBJ_ENTITY && !(obj->flags & OF_DELETED)) gun_render_callback(as_entity(obj)->current_gun);
}

void queue_entity_glares(entity* e) {
    for (int32_t i = 0; i < e->glare_count && i < ENTITY_MAX_GLARES; ++i) {
        glare* g = e->glares[i];
        if (g == nullptr || !(g->flags & GLARE_ON)) continue;
        const bool sorted = glare_type_is_sorted(g);
        // Only a sorted glare is given a draw callback. The queued mark goes on the glare, not on
        // the entity, and only when the renderer accepted it.
        if (portal_add_object(glare_pool_index(g), &g->position, &g->position, g->draw_radius,
                              sorted ? glare_draw_callback : nullptr, sorted, 0, 1, 1))
            g->flags |= GLARE_QUEUED;
    }
}

bool passes_skipped() { return Gameplay_skip_draw || cutscene_is_playing(); }

bool is_queued(const game_object* obj) { return (obj->frame_state & OBJ_FRAME_QUEUED) != 0; }

// Whether a host up the chain moved this frame. The walk stops after the attachment limit, so
// that a cycle of hosts ends like a chain whose hosts stayed put.
bool host_chain_moved(const game_object* obj) {
    // The late pass runs before attachment, so an object whose host moved still has last frame's
    // pose there and must not be drawn from it.
    const game_object* host = obj_from_handle_live(obj->host);
    for (int32_t n = 0; host != nullptr && n < OBJ_ATTACH_MAX_HOSTS; ++n) {
        if (host->flags & OF_MOVED) return true;
        host = obj_from_handle_live(host->host);
    }
    return false;
}

}  // namespace

bool obj_render_by_type(game_object* obj) {
    if (obj == nullptr) return false;
    const bool translucent = (obj->flags & OF_TRANSLUCENT) != 0;
    switch (obj->type) {
    case OBJ_ENTITY: {
        entity* e = as_entity(obj);
        // The glares are queued even when the body is refused, as for a hidden entity; the result
        // speaks for the body alone.
        const bool queued = obj_entity_add_to_render(e);
        queue_entity_glares(e);
        return queued;
    }
    case OBJ_ITEM: {
        auto* item = reinterpret_cast<item_object*>(obj);
        // An item shown as an icon in multiplayer is sorted even when it is not flagged
        // translucent.
        return queue(obj, (Multiplayer_active && Item_icons && item_has_icon(item)) || translucent);
    }
    case OBJ_WEAPON:
    case OBJ_CLUTTER:
    case OBJ_EFFECT: return queue(obj, translucent);
    // Corpses are sorted by their fading state; OF_TRANSLUCENT is not looked at for them.
    case OBJ_CORPSE: return queue(obj, corpse_is_fading(reinterpret_cast<corpse_object*>(obj)));
    default: return false;  // triggers, movers, mover brushes and cameras are not queued
    }
}

void obj_draw_handle(int32_t handle, g_solid*) {
    // An object destroyed between queueing and drawing no longer resolves, so nothing is drawn for
    // it.
    if (game_object* obj = obj_from_handle(handle)) obj_draw_by_type(obj);
}

void obj_draw_by_type(game_object* obj) {
    // A deleted object still resolves until the frame destroys it, so the flag has to be tested as
    // well.
    if (obj->flags & OF_DELETED) return;
    gr_set_color(255, 255, 255, 255);
    if (obj_is_hidden(obj)) return;
    switch (obj->type) {
    case OBJ_ENTITY: entity_render(as_entity(obj)); break;
    case OBJ_ITEM: item_draw(reinterpret_cast<item_object*>(obj)); break;
    case OBJ_WEAPON: proj_render(proj_from_head(obj)); break;
    case OBJ_CLUTTER: clutter_draw(reinterpret_cast<clutter_object*>(obj)); break;
    case OBJ_TRIGGER: trigger_draw_debug(reinterpret_cast<trigger_object*>(obj)); break;
    case OBJ_CORPSE: corpse_draw(reinterpret_cast<corpse_object*>(obj)); break;
    case OBJ_MOVER: mover_debug_draw(reinterpret_cast<mover_object*>(obj)); break;
    case OBJ_MOVER_BRUSH: break;
    case OBJ_EFFECT: effect_render(reinterpret_cast<effect_object*>(obj)); break;
    default: fatal_error("obj_draw_by_type: bad object type %d", obj->type);
    }
}

// Decides about the gun in hand, not the body. The cutscene and vehicle tests come before the
// mirror test, so they hold in mirrors too.
bool obj_entity_visible(entity* e) {
    if (cutscene_targets_object(&e->head)) return false;
    game_object* host = obj_from_handle(e->head.host);
    if (host != nullptr && host->type == OBJ_ENTITY && entity_is_vehicle(as_entity(host))) return false;
    if (third_person_override()) return true;
    return !is_viewers_own_body(e);
}

bool obj_entity_add_to_render(entity* e) {
    game_object* obj = &e->head;
    if (obj_is_hidden(obj)) return false;
    if (!third_person_override() && is_viewers_own_body(e)) return false;
    if (obj->character == nullptr && obj->uid == OBJ_UID_LOCAL_PLAYER) return false;
    // The gun is queued only for a visible entity, but the body below is queued either way: a
    // rider in a vehicle goes in without a gun.
    if (obj_entity_visible(e) && e->current_gun != nullptr) {
        place_in_hand(e, e->current_gun, entity_weapon_prop_point(e), false);
        if (gun_class_has_flag(e->current_gun, GUN_CLASS_TWO_HANDED)) place_in_hand(e, e->current_gun, 1, true);
        // The gun goes in under the entity's handle and position, so the radius must cover both: a
        // body of 1.0 and a gun of 0.6 give 1.6. It bypasses queue on purpose, since the mark
        // belongs to the body.
        portal_add_object(obj->handle, &obj->position, &obj->position, e->current_gun->gun_get_render_radius() + obj->radius,
                          draw_carried_gun, 0, 0, 1, 1);
    }
    return queue(obj, (obj->flags & OF_TRANSLUCENT) != 0);
}

void obj_draw_pass_early() {
    if (passes_skipped()) return;
    // Mover brushes draw here only, never through obj_render_by_type.
    portal_render_visible_rooms(Level_state.static_solid);
    for (int32_t i = 0; i < Render_queue_count; ++i) {
        game_object* obj = obj_from_handle(Render_queue[i]);
        // Objects picked for physics or already moved do not have their final pose yet; they are
        // left to the later passes.
        if (obj == nullptr || is_queued(obj) || (obj->frame_state & OBJ_FRAME_PHYSICS_MOVED) || (obj->flags & OF_MOVED)) continue;
        obj_render_by_type(obj);
    }
}

void obj_draw_pass_late() {
    if (passes_skipped()) return;
    for (int32_t i = 0; i < Render_queue_count; ++i) {
        game_object* obj = obj_from_handle(Render_queue[i]);
        if (obj == nullptr || is_queued(obj) || host_chain_moved(obj)) continue;
        // An object still marked as moved waits for its room update, which may link it elsewhere.
        // One with a fixed room has nothing to wait for.
        if (!(obj->flags & OF_MOVED) || (obj->flags & OF_FIXED_ROOM)) obj_render_by_type(obj);
    }
}

void obj_draw_pass_entity(game_object* obj) {
    // This pass does not walk Render_queue, so OF_IN_VIEW has to tell whether the entity is in
    // view.
    if (passes_skipped() || obj == nullptr || is_queued(obj) || !(obj->flags & OF_IN_VIEW)) return;
    obj_render_by_type(obj);
}

bool glare_visible_cached(glare* g, const vector3* eye, const vector3* position) {
    if (gr_detail_get(GR_DETAIL_CORONAS) == 0) return false;
    // While the timer runs the last answer stands, even if the eye has since gone out of range.
    if (timestamp_unpaused_valid(g->retest) && !timestamp_unpaused_elapsed(g->retest))
        return (g->flags & GLARE_VISIBLE) != 0;
    // The setting is compared with a squared distance: a glare 30 units away passes only when the
    // setting is at least 900. This return leaves the flag and the timer as they were.
    if (vector_distance_squared(eye, position) > gr_detail_get_float(GR_DETAIL_CORONA_RANGE)) return false;
    vector3 toward;
    vector_sub(&toward, &gr_view.camera_copy, position);
    vector_normalize_safe(&toward);
    // The line ends 0.1 short of the glare, on the camera's side, so that the surface the glare
    // sits on does not block it.
    const vector3 target = {position->x + toward.x * GLARE_PULL, position->y + toward.y * GLARE_PULL,
                            position->z + toward.z * GLARE_PULL};
    collide_hit hit{};
    hit.fraction = 1.0f;
    const bool visible = !collide_line(eye, &target, GLARE_LINE_FLAGS, &hit);
    if (visible) g->flags |= GLARE_VISIBLE;
    else g->flags &= ~GLARE_VISIBLE;
    // The next test falls at a random time between half and twice the period, which spreads the
    // line tests of many glares over frames: 200 gives 100 to 400. Below 1 no answer is kept.
    const int32_t period = static_cast<int32_t>(gr_detail_get(GR_DETAIL_CORONA_MS));
    if (period < 1) timestamp_unpaused_clear(g->retest);
    else timestamp_unpaused_set_random(g->retest, period / 2, period * 2);
    return visible;
}
