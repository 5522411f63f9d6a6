// Object, mover and world events, and the level start's pre-cut holes.
#include "gameplay/events/world_events.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

#include "core/matrix.h"
#include "effects/carvex_fx.h"
#include "effects/effect_table.h"
#include "entities/ai.h"
#include "entities/entity.h"
#include "gameplay/events/event_local.h"
#include "gameplay/gameplay.h"
#include "models/character.h"
#include "objects/dest_brush.h"
#include "objects/item.h"
#include "objects/mover.h"
#include "objects/object.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "player_weapons/player.h"
#include "world/face.h"
#include "world/fast_renderer.h"
#include "world/level_file.h"
#include "world/level_region.h"
#include "world/level_scripting.h"
#include "world/path_node.h"
#include "world/room.h"
#include "world/vertex.h"

namespace {

// Carries out the events that act on objects, movers, rooms, liquids and brushes, and starts the
// holes cut before play. world_event_new picks the class for a type number and world_event_fill
// reads its arguments from the level record, so the two must agree on the class behind each type.
// Turning an event on or off then acts on its links, its position or its filled fields. Most of
// this happens at once, but a liquid depth change is spread over later process calls. Links whose
// kind or target does not fit are generally skipped.
constexpr uint32_t OF_KEEPS_PHYSICS = 0x2000000;  // Turn_Off_Physics passes it by
constexpr int32_t LIQUID_VERTICES_MAX = 1024;

// The live objects of the event's object links, in link order, stale ones skipped.
template <typename F>
void for_each_object(const event_base* e, F&& act) {
    for (int32_t k = 0; k < e->link_count; ++k) {
        if (e->links[k].kind != EVENT_LINK_OBJECT) continue;
        if (game_object* obj = event_link_object(e->links[k].target)) act(obj);
    }
}

// Linked objects that are not movers are passed over, so a mixed link list does no harm.
template <typename F>
void for_each_mover(const event_base* e, F&& act) {
    for_each_object(e, [&](game_object* obj) {
        if (mover_object* m = mover_from_handle(obj->handle)) act(m);
    });
}

template <typename F>
void for_each_other_uid(const event_base* e, F&& act) {
    for (int32_t k = 0; k < e->link_count; ++k)
        if (e->links[k].kind == EVENT_LINK_OTHER_UID) act(e->links[k].target);
}

// The targets are region uids, looked up each time; one that matches no region is skipped.
void set_region_state(const event_base* e, uint8_t enabled) {
    for_each_other_uid(e, [&](int32_t uid) {
        if (level_region* r = level_find_region_by_uid(uid)) r->enabled = enabled;
    });
}

// The item flag is a prohibition, so allowing pickup clears the bit and forbidding it sets the
// bit. Linked objects that are not items are left alone.
void set_pickup_state(const event_base* e, bool can_pick_up) {
    for_each_object(e, [&](game_object* obj) {
        item_object* it = item_from_handle(obj->handle);
        if (it == nullptr) return;
        if (can_pick_up) it->item_flags &= ~static_cast<uint32_t>(ITEM_CANNOT_PICKUP);
        else it->item_flags |= ITEM_CANNOT_PICKUP;
    });
}

// The target is an index into the path node table, not a handle, so it is checked against the
// table's bounds before use.
void set_navpoints(const event_base* e, bool open) {
    for (int32_t k = 0; k < e->link_count; ++k) {
        const event_link& l = e->links[k];
        if (l.kind != EVENT_LINK_NAV_POINT || l.target < 0 || l.target >= Path_node_table.count) continue;
        path_node_set_enabled(Path_node_table.nodes[l.target], open);
    }
}

entity* host_entity(const game_object* obj) { return obj->host != OBJ_HANDLE_NONE ? entity_from_handle(obj->host) : nullptr; }

// An entity riding a host entity is taken off it before it is moved. The new orientation goes into
// the object and its physics alike, so the two do not disagree.
void teleport_object(game_object* obj, const vector3* position, const matrix3* orientation) {
    if (entity* host = host_entity(obj)) {
        if (obj->type == OBJ_ENTITY) entity_detach_rider(host, reinterpret_cast<entity*>(obj), false);
    }
    obj_set_position(obj, position);
    // Triggers test the path from the previous position to the current one. Without this line the
    // jump would count as a straight move and could set off triggers lying in between.
    obj->previous_position = *position;
    obj->orientation = obj->physics.orientation = *orientation;
    if (obj->type != OBJ_ENTITY) return;
    auto* e = reinterpret_cast<entity*>(obj);
    e->eye_orientation = *orientation;
    float pitch = 0.0f, bank = 0.0f, heading = 0.0f;
    matrix_get_angles(orientation, &pitch, &bank, &heading);
    // The view's pitch has the opposite sign to the one matrix_get_angles returns, and the order
    // differs too: pitch, heading, bank here against pitch, bank, heading there.
    e->view_angles = {-pitch, heading, bank};
    // The movement frame turns the body from its own angles: they take the new heading too.
    e->body_angles = {0.0f, heading, 0.0f};
    if (obj->character != nullptr) character_instance_clear_actions(obj->character);
    // This follows the change of position because the floor and the navigation node must be found
    // at the new place. Entities that are not walking keep the exact height given.
    if (entity_is_walking(e)) obj_snap_to_floor(obj);
    ai_enter_wait(e);
    entity_find_nav_node(e);
}

// Every corner of the liquid's surface moves up by dy once (corners are shared between faces),
// then the faces' planes and the room's face tree follow.
bool move_liquid_surface(g_room* liquid, float dy) {
    g_vertex* moved[LIQUID_VERTICES_MAX];
    int32_t count = 0;
    for (g_face* f = liquid->faces; f != nullptr; f = f->next) {
        g_face_vertex* first = f->ring;
        if (first == nullptr) continue;
        g_face_vertex* c = first;
        do {
            g_vertex* v = c->vertex;
            // A corner is moved only when it is not yet in the list; otherwise one shared by four
            // faces would rise by four times dy. The count check keeps the list from running past
            // its fixed size.
            if (std::find(moved, moved + count, v) == moved + count && count < LIQUID_VERTICES_MAX) {
                moved[count++] = v;
                v->position.y += dy;
            }
            c = c->next;
        } while (c != first);
    }
    if (count == 0) return false;
    // The planes are recomputed after all the corners have moved, because a face shares its
    // corners with its neighbours. The tree is rebuilt last, once the faces and the room's bounds
    // are at their new height.
    for (g_face* f = liquid->faces; f != nullptr; f = f->next) g_face_compute_plane(f, nullptr);
    liquid->bbox_min.y += dy;
    liquid->bbox_max.y += dy;
    g_room_build_bbox_tree(liquid);
    liquid_surface_set_height(liquid, moved[0]->position.y);
    return true;
}

bool below(const vector3* p, const plane* surface) { return g_face_classify_point(p, surface) == 3; }

// Body and eye are tested separately, so a player can stand in the liquid with the eye still above
// it.
void mark_local_players(const plane* surface) {
    for (player* p : Local_players) {
        if (p == nullptr) continue;
        entity* e = entity_from_handle(p->entity_handle);
        if (e == nullptr) continue;
        if (below(&e->head.position, surface)) e->head.flags |= OF_IN_LIQUID;
        else e->head.flags &= ~static_cast<uint32_t>(OF_IN_LIQUID);
        // Read before the flag is changed, so night vision goes off only at the moment the eye
        // dips under and not on each later call.
        const bool was_under = (e->entity_flags & EF_EYE_UNDER_LIQUID) != 0;
        if (below(&e->eye_position, surface)) {
            e->entity_flags |= EF_EYE_UNDER_LIQUID;
            if (!was_under) player_night_vision_off(p);
        } else {
            e->entity_flags &= ~static_cast<uint32_t>(EF_EYE_UNDER_LIQUID);
        }
    }
}

// Brushes are the child rooms of the room at the event's position, and those whose bounding box
// contains that position are changed. Hiding sets G_ROOM_BROKEN and showing clears it. Points on
// the box's edge count as inside.
void set_brushes_hidden(const event_base* e, bool hidden) {
    g_room* room = world_event_room_at(&e->position);
    if (room == nullptr) return;
    const vector3& p = e->position;
    for (int32_t i = 0, n = g_room_list_count(&room->child_rooms); i < n; ++i) {
        g_room* b = g_room_list_get(&room->child_rooms, i);
        // The list may hold a brush that belongs to another room, which is skipped; one without a
        // parent is accepted.
        if (b == nullptr || (b->parent_room != nullptr && b->parent_room != room)) continue;
        const bool inside = p.x >= b->bbox_min.x && p.x <= b->bbox_max.x && p.y >= b->bbox_min.y &&
                            p.y <= b->bbox_max.y && p.z >= b->bbox_min.z && p.z <= b->bbox_max.z;
        if (!inside) continue;
        if (hidden) b->flags |= G_ROOM_BROKEN;
        else b->flags &= ~static_cast<uint32_t>(G_ROOM_BROKEN);
    }
}

// Returns 0 for an index out of range or a path without keys, so a mover with no current path
// accepts any new path whose first key is at time 0 or later.
int32_t last_key_time(int32_t path) {
    if (path < 0 || path >= Level_spline_path_count) return 0;
    const level_spline_path& p = Level_spline_paths[path];
    return p.key_count > 0 && p.positions != nullptr ? p.positions[p.key_count - 1].time : 0;
}

}  // namespace

g_room* world_event_room_at(const vector3* position) {
    g_solid* solid = Level_state.static_solid;
    return solid != nullptr ? g_solid_find_room(solid, nullptr, position, position) : nullptr;
}

// An object link deletes its object, while an event link merely disables the event, which stays in
// the table.
void remove_object_event::turn_on() {
    for (int32_t k = 0; k < link_count; ++k) {
        const event_link& l = links[k];
        if (l.kind == EVENT_LINK_OBJECT) {
            if (game_object* obj = obj_from_handle(l.target)) obj_delete(obj);
        } else if (l.kind == EVENT_LINK_EVENT) {
            event_disable(event_from_index(l.target));
        }
    }
}

// The linked objects all go to the event's own position and orientation; types other than
// entities, items and clutter stay where they are.
void teleport_event::turn_on() {
    for_each_object(this, [&](game_object* obj) {
        if (obj->type == OBJ_ENTITY || obj->type == OBJ_ITEM || obj->type == OBJ_CLUTTER)
            teleport_object(obj, &position, &orientation);
    });
}

// The clamp applies to the hole alone; the explosion effect and its damage get the radius as the
// level gives it.
void explode_event::turn_on() {
    if (carve) {
        const vector3 normal = {1, 0, 0};
        carvex_fx_start(std::clamp(radius, EXPLODE_CARVE_MIN, EXPLODE_CARVE_MAX), -1, nullptr, &position, &normal, 0,
                        CARVEX_NO_DEBRIS);
    }
    const matrix3 identity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    gameplay_play_explosion_fx(effect_row, nullptr, 0, &position, damage, radius, -1, &identity, shake_radius);
}

void set_gravity_event::turn_on() { physics_set_gravity(gravity); }

void push_region_state_event::turn_on() { set_region_state(this, 1); }
void push_region_state_event::turn_off() { set_region_state(this, 0); }

void item_pickup_state_event::turn_on() { set_pickup_state(this, true); }
void item_pickup_state_event::turn_off() { set_pickup_state(this, false); }

// Players are never detached this way. The host handle is cleared even when the host is not an
// entity, in which case no rider has to be taken off.
void detach_event::turn_on() {
    for_each_object(this, [](game_object* obj) {
        if (!obj_is_live(obj) || obj_is_player(obj)) return;
        entity* host = host_entity(obj);
        if (host != nullptr && obj->type == OBJ_ENTITY) entity_detach_rider(host, reinterpret_cast<entity*>(obj), true);
        obj->host = OBJ_HANDLE_NONE;
    });
}

// Objects with the keep flag are passed over when stopping, but turn_off wakes every live linked
// object without asking for it.
void turn_off_physics_event::turn_on() {
    for_each_object(this, [](game_object* obj) {
        if (obj_is_live(obj) && !(obj->flags & OF_KEEPS_PHYSICS)) physics_stop(obj);
    });
}

void turn_off_physics_event::turn_off() {
    for_each_object(this, [](game_object* obj) {
        if (obj_is_live(obj)) physics_wake(obj);
    });
}

void modify_rotating_mover_event::turn_on() {
    for_each_mover(this, [&](mover_object* m) { mover_scale_speed(m, increase != 0, percent); });
}

void enable_navpoint_event::turn_on() { set_navpoints(this, true); }
void enable_navpoint_event::turn_off() { set_navpoints(this, false); }

void mover_pause_event::turn_on() {
    for_each_mover(this, [](mover_object* m) { mover_lock(m->head.handle); });
}

void mover_pause_event::turn_off() {
    for_each_mover(this, [](mover_object* m) { mover_unlock(m->head.handle); });
}

// Idle movers are left alone. A level argument of 0 is stored as direction_match 1 and reverses
// movers running forward; any other argument is stored as 0 and reverses those running backward.
void reverse_mover_event::turn_on() {
    for_each_mover(this, [&](mover_object* m) {
        if (mover_is_idle(m)) return;
        const bool forward = (m->mover_flags & MOVER_FORWARD) != 0;
        if (forward == (direction_match != 0)) mover_reverse(m);
    });
}

// Finds the room and starts the clock; the surface itself moves in process. Turning the event on
// again during a run starts a full new change from the height reached so far.
void liquid_depth_event::turn_on() {
    room = world_event_room_at(&position);
    running = 1;
    timestamp_set(timer, duration_ms);
    progress_ms = 0;
}

void liquid_depth_event::process() {
    event_base::process();
    // A disabled event leaves the surface and its recorded progress as they are.
    if ((flags & EVENT_FLAG_DISABLED) || !running) return;
    g_room* liquid = room != nullptr ? room->liquid_room : nullptr;
    if (liquid == nullptr || liquid->faces == nullptr) {
        running = 0;
        return;
    }
    int32_t progress = duration_ms;
    if (duration_ms > 0) {
        const int32_t left = timestamp_time_left(timer);
        // The clamp keeps a late step from overshooting: once the time left falls to zero or
        // below, progress stops at the full duration and this becomes the last step.
        progress = std::clamp(duration_ms - left, 0, duration_ms);
        if (left <= 0) running = 0;
    } else {
        running = 0;
    }
    // Only the share gained since the last step is applied. With a duration of 2000 ms, going from
    // 500 to 600 gives 100 / 2000 = 0.05 of the depth change, and the shares add up to 1 over the
    // run. A duration of zero or less applies the whole change in one step.
    const float fraction = duration_ms > 0 ? static_cast<float>(progress - progress_ms) / static_cast<float>(duration_ms) : 1.0f;
    progress_ms = progress;
    if (fraction != 0.0f && !move_liquid_surface(liquid, depth_change * fraction)) return;
    // Players are marked again even when the surface did not move in this step, since they may
    // have moved themselves. The first face's plane stands for the whole surface.
    mark_local_players(&liquid->faces->plane);
}

void unhide_brush_event::turn_on() { set_brushes_hidden(this, false); }
void unhide_brush_event::turn_off() { set_brushes_hidden(this, true); }

void destroy_brush_event::turn_on() {
    for (int32_t k = 0; k < link_count; ++k) dest_brush_destroy(links[k].target, nullptr);
}

// The mover is found by uid and the path by its own uid; if either is missing, nothing changes.
// The new path is only queued as the next one, so the current path is not cut short here.
void change_mover_spline_event::turn_on() {
    mover_object* m = mover_list_first();
    while (m != nullptr && m->head.uid != mover_uid) m = mover_list_next(m);
    const int32_t path = level_spline_path_find(static_cast<uint32_t>(path_uid));
    if (m == nullptr || path < 0) return;
    const level_spline_path& p = Level_spline_paths[path];
    const int32_t first = p.key_count > 0 && p.positions != nullptr ? p.positions[0].time : 0;
    // The new path must begin no earlier than the current one ends. If the last key is at 5000, a
    // path starting at 5000 is taken and one starting at 4000 is ignored.
    if (first >= last_key_time(m->camera_path)) m->next_camera_path = path;
}

// The room was looked up when the event was filled; an event placed outside all rooms has none and
// does nothing.
void hide_room_event::turn_on() {
    if (room != nullptr) room->flags |= G_ROOM_BROKEN;
}

void hide_room_event::turn_off() {
    if (room != nullptr) room->flags &= ~static_cast<uint32_t>(G_ROOM_BROKEN);
}

// Gives null for types that are not handled here. A new type needs a case here and, if it takes
// arguments, another in world_event_fill.
event_base* world_event_new(int32_t type) {
    switch (type) {
    case EVENT_REMOVE_OBJECT: return event_make<remove_object_event>();
    case EVENT_TELEPORT: return event_make<teleport_event>();
    case 9: return event_make<explode_event>();
    case 25: return event_make<set_light_state_event>();
    case 36: return event_make<set_gravity_event>();
    case 41: return event_make<push_region_state_event>();
    case 43: return event_make<item_pickup_state_event>();
    case 47: return event_make<detach_event>();
    case 50: return event_make<turn_off_physics_event>();
    case EVENT_MODIFY_ROTATING_MOVER: return event_make<modify_rotating_mover_event>();
    case EVENT_ENABLE_NAVPOINT: return event_make<enable_navpoint_event>();
    case 57: return event_make<mover_pause_event>();
    case EVENT_REVERSE_MOVER: return event_make<reverse_mover_event>();
    case 89: return event_make<liquid_depth_event>();
    case 90: return event_make<unhide_brush_event>();
    case 91: return event_make<destroy_brush_event>();
    case 93: return event_make<change_mover_spline_event>();
    case 104: return event_make<hide_room_event>();
    case EVENT_CARVEX_PREGAME: return event_make<carvex_pregame_event>();
    default: return nullptr;
    }
}

// The casts trust e->type, so the event must come from world_event_new for that same type. Types
// without a case keep the fields they were made with.
void world_event_fill(event_base* e, const level_event_record* r) {
    switch (e->type) {
    case 9: {
        auto* x = static_cast<explode_event*>(e);
        x->carve = event_arg_i(r, 0) != 0 ? 1 : 0;
        x->radius = event_arg_f(r, 1);
        x->damage = event_arg_f(r, 2);
        x->shake_radius = event_arg_f(r, 3);
        // snprintf cuts a long name to fit the buffer and ends it properly, and the lookup then
        // uses the stored name. With no name the row is -1.
        std::snprintf(x->effect_name, sizeof x->effect_name, "%s", event_arg_s(r, 4));
        x->effect_row = x->effect_name[0] != '\0' ? effect_tbl_find(x->effect_name) : -1;
        break;
    }
    case 36: static_cast<set_gravity_event*>(e)->gravity = event_arg_f(r, 0); break;
    case EVENT_MODIFY_ROTATING_MOVER: {
        auto* m = static_cast<modify_rotating_mover_event*>(e);
        // The comparison ignores case, and any word other than Increase means a decrease.
        m->increase = strcasecmp(event_arg_s(r, 0), "Increase") == 0 ? 1 : 0;
        m->percent = event_arg_f(r, 1);
        break;
    }
    case EVENT_REVERSE_MOVER: static_cast<reverse_mover_event*>(e)->direction_match = event_arg_i(r, 0) == 0 ? 1 : 0; break;
    case 89: {
        auto* l = static_cast<liquid_depth_event*>(e);
        l->depth_change = event_arg_f(r, 0);
        // Seconds become whole milliseconds with the rest cut off: 2.5 gives 2500.
        l->duration_ms = static_cast<int32_t>(event_arg_f(r, 1) * 1000.0f);
        break;
    }
    case 93: {
        auto* c = static_cast<change_mover_spline_event*>(e);
        c->mover_uid = event_arg_i(r, 0);
        c->path_uid = event_arg_i(r, 1);
        break;
    }
    // The lookup uses the event's position, which must therefore be set before this call.
    case 104: static_cast<hide_room_event*>(e)->room = world_event_room_at(&e->position); break;
    case EVENT_CARVEX_PREGAME: static_cast<carvex_pregame_event*>(e)->radius = event_arg_f(r, 0); break;
    default: break;
    }
}

// Walks the whole event table for pregame carves and starts them without turning the events on.
// The drain comes once, after all the holes have been started, and is left out when there are
// none.
void event_start_pregame_carves() {
    const vector3 normal = {1, 0, 0};
    bool any = false;
    for (int32_t i = 0; i < Events.count; ++i) {
        event_base* e = Events.table[i];
        if (e->type != EVENT_CARVEX_PREGAME) continue;
        carvex_fx_start(static_cast<carvex_pregame_event*>(e)->radius, -1, nullptr, &e->position, &normal, 0,
                        CARVEX_NO_DEBRIS);
        any = true;
    }
    if (any) carvex_fx_drain();
}
