// The object frame in its fixed order, the per-type dispatch, the simulate rules, attachment
// (cycle-guarded), room updates with liquid crossings, and one object moved for a given time.
#include "objects/object_frame.h"

#include <initializer_list>

#include "core/fatal_error.h"
#include "core/timer.h"
#include "effects/effect.h"
#include "entities/entity.h"
#include "graphics/gr_view.h"
#include "models/character.h"
#include "multiplayer/multi.h"
#include "objects/clutter.h"
#include "objects/collision_pairs.h"
#include "objects/contact.h"
#include "objects/corpse.h"
#include "objects/damage.h"
#include "objects/item.h"
#include "objects/mover.h"
#include "objects/mover_brush.h"
#include "objects/object_draw.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "player_weapons/camera.h"
#include "player_weapons/player.h"
#include "player_weapons/projectile.h"
#include "world/face.h"
#include "world/level_file.h"
#include "world/room.h"

// Runs one frame for the objects of the level in a fixed order. obj_do_frame moves the movers,
// runs each object's type frame while collecting the moving set, uses up that set's time in
// sub-steps, and then settles attachments, rooms and late updates, with the drawing passes in
// between. The steps talk through marks on the object: OF_MOVED asks for the room update that
// clears it, and PF_MOVING stands while a body is being simulated. The moving set and the walk's
// next object are shared state that obj_frame_forget repairs when an object goes away in
// mid-frame. obj_move_for_time takes a single object through similar steps.
obj_frame_hooks Obj_frame_hooks;
obj_frame_stats Obj_frame_stats;

namespace {

constexpr uint32_t PF_FRAME_SCRATCH = 0x4000000;
constexpr uint32_t ENTITY_ALWAYS_SIMULATE = 0x20000;  // second flag word
constexpr uint32_t ENTITY_RIDING = 0x20000000;        // second flag word
constexpr uint32_t ENTITY_START_FALLING = 0x2;        // first flag word
constexpr uint32_t PLAYER_SHOWN_IN_ARENA = 0x400;
constexpr int32_t POWERUP_SLOWMO = 3;
constexpr int32_t MOVEMODE_WALK = 1;
constexpr int32_t MOVEMODE_FALL = 3;
constexpr int32_t NETGAME_SIMULATED = 0x2;
constexpr float STUCK_SPEED = 0.05f;
constexpr float EYE_DROP = 0.067f;
constexpr float SPLASH_FALL_SPEED = -8.0f;

// These are plain pointers, not handles, so an object must be taken out through obj_frame_forget
// before its memory is reused.
game_object* Moving[OBJ_MOVING_SET_SIZE];
int32_t Moving_count;
game_object* Walk_next;  // the object walk's next object, advanced when it is freed
// The objects whose hosts are being resolved at this moment, outermost first; a host found in here
// closes a cycle.
game_object* Attach_stack[OBJ_ATTACH_MAX_HOSTS];
int32_t Attach_depth;

void watch(obj_frame_step step, game_object* obj) {
    if (Obj_frame_hooks.watch != nullptr) Obj_frame_hooks.watch(step, obj);
}

entity* as_entity(game_object* obj) { return reinterpret_cast<entity*>(obj); }

bool is_players_entity(const game_object* obj) {
    return obj_is_entity(obj) && (obj_is_player(obj) || obj_has_player(obj));
}

// A player's entity hidden in an arena game still counts as present.
bool arena_shown_player(game_object* obj) {
    if (!is_players_entity(obj) || !Multiplayer_active || !multi_is_arena()) return false;
    player* p = obj_get_player(obj);
    return p != nullptr && (player_flags(p) & PLAYER_SHOWN_IN_ARENA);
}

// An entity decides by its own powerup, or by being a hidden arena player. Any other object
// follows its parent, so it runs on the same clock as the entity it belongs to.
bool uses_unscaled_time(game_object* obj) {
    if (obj->type == OBJ_ENTITY)
        return entity_powerup_active(as_entity(obj), POWERUP_SLOWMO) || (obj_is_hidden(obj) && arena_shown_player(obj));
    game_object* parent = obj_from_handle_live(obj->parent);
    return obj_is_entity(parent) && entity_powerup_active(as_entity(parent), POWERUP_SLOWMO);
}

// Step 5's choice for one live object: the moving set, and the collidable mark.
void choose_motion(game_object* obj) {
    const bool player_related = obj_get_player_entity(obj, nullptr);
    if (obj_should_simulate(obj)) {
        obj_collidable_set(obj);
        obj->physics.flags |= PF_MOVING;
        // When the set is full the object is not added, so the sub-steps do not touch it this
        // frame.
        if (Moving_count < OBJ_MOVING_SET_SIZE) Moving[Moving_count++] = obj;
        obj->frame_state |= OBJ_FRAME_PHYSICS_MOVED;
    } else if (!player_related) {
        obj_collidable_clear(obj);
    }
    // An object tied to a player stays collidable and marked as moving even when it is not
    // simulated; the branch above spares it from losing the collidable mark.
    if (player_related) {
        obj->physics.flags |= PF_MOVING;
        obj_collidable_set(obj);
    }
}

void integrate(game_object* obj) {
    watch(OBJ_STEP_INTEGRATE, obj);
    // Only a free entity moves by its movement mode. One with a host goes through the plain
    // integrator like any other body.
    if (obj->type == OBJ_ENTITY && obj->host == OBJ_HANDLE_NONE) entity_move_step(as_entity(obj));
    else physics_integrate(obj);
}

void advance(game_object* obj) {
    watch(OBJ_STEP_ADVANCE, obj);
    if (obj->type == OBJ_ENTITY) physics_do_frame(as_entity(obj));
    else physics_advance_to_contact(obj);
}

// A falling entity that barely moved in a long pass is stuck: it loses its velocity.
void stuck_test(game_object* obj) {
    if (obj->type != OBJ_ENTITY || entity_movemode(as_entity(obj)) != MOVEMODE_FALL) return;
    if (Frametime <= 0.0f) return;
    // This is the squared gap between the object and its physics position over the frame time, not
    // a plain speed. At 0.05 s a gap of 0.04 gives 0.0016 / 0.05 = 0.032 and counts as stuck,
    // while 0.06 gives 0.072 and does not.
    if (vector_distance_squared(&obj->position, &obj->physics.position) / Frametime < STUCK_SPEED)
        obj->physics.velocity = {0, 0, 0};
}

void finish_motion(game_object* obj) {
    watch(OBJ_STEP_LEAVE_SET, obj);
    // The copy keeps the argument from pointing into the object that is being changed.
    vector3 p = obj->position;
    obj_set_position(obj, &p);
    obj->physics.flags &= ~PF_MOVING;
}

template <typename Fn>
void for_each_of_type(int32_t type, Fn&& fn) {
    for (game_object* o = obj_list_first(); o != nullptr;) {
        // The next object is read first, so fn may free the object it is given. It must not free
        // the one after it, as this walk is not covered by obj_frame_forget.
        game_object* next = obj_list_next(o);
        if (o->type == type) fn(o);
        o = next;
    }
}

void update_room_if_moved(game_object* obj) {
    if ((obj->flags & OF_MOVED) && !(obj->flags & OF_FIXED_ROOM)) {
        watch(OBJ_STEP_ROOM, obj);
        obj_update_room(obj);
    }
}

// Step 11.2 for one entity: its ground step, room and post-move update.
void entity_room_step(entity* e) {
    game_object* obj = &e->head;
    if (obj_is_hidden(obj) && !arena_shown_player(obj)) return;
    // An entity that is not collidable has no motion of its own to follow up; it goes on only when
    // its host moved.
    if (!(obj->flags & OF_COLLIDABLE)) {
        game_object* host = obj_from_handle(obj->host);
        if (host == nullptr || !(host->flags & OF_MOVED)) return;
    }
    if ((obj->flags & OF_MOVED) && !(obj->flags & OF_FIXED_ROOM)) {
        bool moved = false;
        // A forced move counts once, even when the position is unchanged.
        if (obj->flags & OF_FORCE_MOVED) {
            obj->flags &= ~OF_FORCE_MOVED;
            moved = true;
        } else if (!vector_nearly_equal(&obj->previous_position, &obj->position)) {
            obj->flags |= OF_MOVED;
            moved = true;
        }
        // Picks the ground step. A walker is probed only without a host, and only if it moved,
        // stands on an object that could move beneath it, or belongs to a player; others standing
        // still save the probe.
        if (entity_flags(e) & ENTITY_START_FALLING) {
            entity_start_falling(e, false);
        } else if (entity_is_falling(e)) {
            entity_ground_probe(e);
        } else if (entity_movemode(e) == MOVEMODE_WALK && obj->host == OBJ_HANDLE_NONE &&
                   (moved || (obj->physics.flags & PF_ON_OBJECT) || is_players_entity(obj))) {
            entity_ground_probe(e);
        }
        watch(OBJ_STEP_ROOM, obj);
        // Clears OF_MOVED, so it has to follow the tests above. The post-move step then sees the
        // new room.
        obj_update_room(obj);
        entity_post_move(e);
    }
    // Reached by entities that did not move as well; the pass itself drops those already queued.
    obj_draw_pass_entity(obj);
}

void attach_resolve(game_object* obj) {
    if (obj->flags & OF_ATTACH_DONE) return;
    game_object* host = obj_from_handle_live(obj->host);
    if (host != nullptr) {
        // A chain at the depth limit is treated like a cycle, which also keeps the push below
        // inside the array. With A on B and B on A, resolving A reaches B, finds A on the stack
        // and leaves B where it is; A is then placed on B if B moved.
        bool cycle = Attach_depth >= OBJ_ATTACH_MAX_HOSTS;
        for (int32_t i = 0; i < Attach_depth && !cycle; ++i) cycle = Attach_stack[i] == host;
        if (cycle) {
            // Broken at the repeat: this object stays where it is for the frame.
            obj->flags |= OF_ATTACH_DONE;
            return;
        }
        Attach_stack[Attach_depth++] = obj;
        // The host is resolved first, so in a chain each link is placed on a final pose, whatever
        // order the object list has.
        attach_resolve(host);
        --Attach_depth;
        // The mark is handed down the chain, so a move at the top reaches the last object. An
        // object that moved by itself is put back on its host too.
        if (host->flags & OF_MOVED) obj->flags |= OF_MOVED;
        if (obj->flags & OF_MOVED) {
            watch(OBJ_STEP_ATTACH, obj);
            obj_attach_update(obj, host);
        }
    }
    obj->flags |= OF_ATTACH_DONE;
}

// Runs the sub-step loop for the moving set; at most ten passes, four in a normal frame.
void run_substeps() {
    for (int32_t n = 0; Moving_count > 0; ++n) {
        ++Obj_frame_stats.substeps;
        // All bodies get their target before any pair is tested, because a pair test needs both
        // ends of the motion. The world sweep follows, and only then does each body advance, with
        // its contacts known.
        for (int32_t i = 0; i < Moving_count; ++i) integrate(Moving[i]);
        watch(OBJ_STEP_PAIRS, nullptr);
        obj_collide_pairs_process();
        for (int32_t i = 0; i < Moving_count; ++i) {
            if (Moving[i]->physics.flags & PF_COLLIDE_WORLD) {
                watch(OBJ_STEP_WORLD, Moving[i]);
                obj_collide_world(Moving[i]);
            }
        }
        for (int32_t i = 0; i < Moving_count;) {
            game_object* obj = Moving[i];
            advance(obj);
            const float t = obj->physics.time_left;
            bool done = t <= 0.0f;
            // Passes count from 0. A body with 0.1 s left is dropped after its fifth pass, one
            // with 0.3 s left runs on, and after the eleventh any rest is given up. This bounds
            // the loop for a body that keeps hitting things.
            if (!done && ((n > 3 && t < 0.25f) || n > 9)) {
                stuck_test(obj);
                done = true;
            }
            if (!done) {
                ++i;
                continue;
            }
            finish_motion(obj);
            // Closing the gap keeps the order of the set. The index stays put, since the next body
            // now sits in this place.
            for (int32_t k = i + 1; k < Moving_count; ++k) Moving[k - 1] = Moving[k];
            --Moving_count;
        }
    }
}

}  // namespace

void obj_frame_forget(game_object* obj) {
    // Needs the object to be still linked in the list, so this must be called before
    // obj_list_remove.
    if (Walk_next == obj) Walk_next = obj_list_next(obj);
    for (int32_t i = 0; i < Moving_count; ++i) {
        if (Moving[i] != obj) continue;
        for (int32_t k = i + 1; k < Moving_count; ++k) Moving[k - 1] = Moving[k];
        --Moving_count;
        break;
    }
}

void obj_do_type_frame(game_object* obj) {
    obj->flags &= ~OF_DAMAGED;
    // The kind's frame may free the object, so the handle is kept outside it. A reused slot has a
    // new sequence number, so comparing the resolved pointer cannot mistake a newcomer for this
    // object.
    const object_handle handle = obj->handle;
    bool push = true;
    switch (obj->type) {
    case OBJ_ENTITY: entity_type_frame(as_entity(obj)); break;
    case OBJ_ITEM: item_do_type_frame(reinterpret_cast<item_object*>(obj)); break;
    case OBJ_WEAPON: proj_frame(proj_from_head(obj)); break;
    case OBJ_CLUTTER: clutter_do_frame(reinterpret_cast<clutter_object*>(obj)); break;
    case OBJ_TRIGGER:
    // Movers have already run in step 3 of the frame, and triggers do nothing here.
    case OBJ_MOVER: push = false; break;
    case OBJ_CORPSE: corpse_do_frame(reinterpret_cast<corpse_object*>(obj)); push = false; break;
    case OBJ_MOVER_BRUSH: mover_brush_follow(reinterpret_cast<mover_brush_object*>(obj)); push = false; break;
    case OBJ_EFFECT: effect_frame(reinterpret_cast<effect_object*>(obj)); push = false; break;
    default: fatal_error("obj_do_type_frame: bad object type %d", obj->type);
    }
    // A kind's frame may have destroyed its own object.
    if (obj_from_handle(handle) == obj) watch(OBJ_STEP_TYPE_FRAME, obj);
    if (push && obj_from_handle(handle) == obj) obj_push_regions(obj, false);
}

// The order of the tests carries the rules: an inactive or hidden body rests first, dead and
// burning entities and players then run regardless of distance, and only the remaining ones are
// judged by room and camera.
bool obj_should_simulate(game_object* obj) {
    physics_info& ph = obj->physics;
    if (!(ph.flags & PF_ACTIVE)) return false;
    if (obj_is_hidden(obj) && !arena_shown_player(obj)) return false;
    const bool is_entity = obj->type == OBJ_ENTITY;
    entity* e = as_entity(obj);
    if (is_entity && (entity_is_dead(e) || entity_is_burning(e))) return true;
    const bool controlled = obj_is_player_controlled(obj);
    // Such an object takes its pose from its host in attachment, so simulating it would work
    // against that.
    if (obj->host != OBJ_HANDLE_NONE && !(obj->flags & OF_KEEP_ORIENTATION) && controlled) return false;
    if (controlled || (obj->flags & OF_PLAYER)) return true;
    // Asking uses up the mark, so a second call in the same frame may answer differently.
    // Player-controlled objects have returned above and keep theirs.
    if (ph.flags & PF_SKIP_FRAME) {
        ph.flags &= ~PF_SKIP_FRAME;
        return false;
    }
    // Without a room there is nothing to judge visibility by, and the tests below read the room's
    // flags.
    if (obj->room == nullptr) return true;
    const bool always = is_entity && (entity_flags2(e) & ENTITY_ALWAYS_SIMULATE);
    // In a room that was not drawn, things with life left rest, except weapons and some entities.
    // A living entity alone in a single-player game goes on only in AI mode 11, or in modes 3 and
    // 6 while some route remains.
    if (!(obj->room->flags & G_ROOM_DRAWN) && obj->type != OBJ_WEAPON && obj->life > 0.0f) {
        if (!is_entity) return false;
        if (Multiplayer_active || always) return true;
        const int32_t mode = entity_ai_mode(e);
        return ((mode == 3 || mode == 6) && entity_route_length(e) > 0) || mode == 11;
    }
    if (!is_entity || always) return true;
    vector3 camera;
    if (!camera_main_position(&camera)) return true;
    const float far = gr_get_far_clip();
    // Beyond the far clip distance an entity rests even in a drawn room; the squares are compared
    // to save the root.
    return vector_distance_squared(&obj->position, &camera) <= far * far;
}

void physics_frame_start(game_object* obj, bool unscaled) {
    physics_info& ph = obj->physics;
    ph.time_left = unscaled ? Frametime_unscaled : Frametime;
    // A fraction of 1 stands for no contact. The late updates take anything below it as a hit.
    ph.contact.fraction = 1.0f;
    ph.contact.face = nullptr;
    ph.contact.object = OBJ_HANDLE_NONE;
    // A resting body keeps both contact marks until it is woken: ground-only pushes rely on them.
    if (ph.flags & PF_ACTIVE) {
        // Moves this frame's contact mark into the previous-frame mark. The old mark is cleared
        // first and the current one last, or the state would be lost or carried on for ever.
        ph.flags &= ~PF_WAS_IN_CONTACT;
        if (ph.flags & PF_IN_CONTACT) ph.flags |= PF_WAS_IN_CONTACT;
        ph.flags &= ~PF_IN_CONTACT;
    }
    ph.flags &= ~(PF_INTEGRATED | PF_FRAME_SCRATCH | PF_MOVING);
}

void obj_do_frame() {
    const bool networked = netgame_is_networked();
    // 1-2. Network begin hooks; previous positions.
    if (networked)
        for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) netgame_object_pre_move(&e->head);
    for (game_object* o = obj_list_first(); o != nullptr; o = obj_list_next(o)) {
        // Taken before anything moves, because the room search and the liquid test later work on
        // the path from here to the final position.
        if (o->flags & OF_LIVE) o->previous_position = o->position;
        o->flags &= ~OF_ATTACH_DONE;
    }
    // 3. Movers first: bodies touching them see their new pose.
    for_each_of_type(OBJ_MOVER, [](game_object* o) {
        watch(OBJ_STEP_MOVER, o);
        mover_do_frame(reinterpret_cast<mover_object*>(o));
    });
    // 4-5. Per-type frames, deletion, and the moving set.
    entity_reset_frame_stats();
    Moving_count = 0;
    game_object* local_entity = Main_player != nullptr ? obj_from_handle(player_entity_handle(Main_player)) : nullptr;
    for (game_object* obj = obj_list_first(); obj != nullptr; obj = Walk_next) {
        Walk_next = obj_list_next(obj);
        obj->frame_state &= ~OBJ_FRAME_QUEUED;
        // In a network game this walk passes over the local player's entity: it gets no type frame
        // here and does not enter the moving set.
        if (networked && obj == local_entity) continue;
        // On a client, a networked entity that is not marked as simulated gets no type frame and
        // no physics from this walk.
        if (networked && netgame_is_client() && obj->type == OBJ_ENTITY && netgame_object_has_network_id(obj) &&
            !(netgame_object_sync_flags(obj) & NETGAME_SIMULATED))
            continue;
        const object_handle handle = obj->handle;
        obj_do_type_frame(obj);
        // Must come before any further read through obj, which may already be freed.
        if (obj_from_handle(handle) != obj) continue;  // destroyed in its own frame
        // Deletion is carried out here rather than where it was asked for, so objects marked
        // during a type frame stay readable until their turn.
        if (obj->flags & OF_DELETED) {
            watch(OBJ_STEP_DESTROYED, obj);
            obj_destroy(obj);
            continue;
        }
        if (!(obj->flags & OF_LIVE)) continue;
        physics_frame_start(obj, uses_unscaled_time(obj));
        choose_motion(obj);
    }
    // Outside the walk there is no next object for obj_frame_forget to advance.
    Walk_next = nullptr;
    // 6. Entities' frame-wide step and the early drawing pass.
    entity_frame_all();
    watch(OBJ_STEP_EARLY_PASS, nullptr);
    obj_draw_pass_early();
    // 7-8. Physics.
    Obj_frame_stats = {Moving_count, 0};
    // The sub-step loop does not run for an empty set, but the pairs are still processed once in
    // the frame.
    if (Moving_count == 0) {
        watch(OBJ_STEP_PAIRS, nullptr);
        obj_collide_pairs_process();
    }
    run_substeps();
    // 9-10. Late pass, glass, attachment.
    watch(OBJ_STEP_LATE_PASS, nullptr);
    obj_draw_pass_late();
    glass_flush_pending();
    // After the sub-steps, so that hosts moved by physics are in place before anything is put on
    // them.
    for (game_object* o = obj_list_first(); o != nullptr; o = obj_list_next(o)) obj_attach_resolve(o);
    // 11. Rooms: brushes before the entities that stand on them.
    for (mover_brush_object* b = mover_brush_list_first(); b != nullptr; b = mover_brush_list_next(b))
        update_room_if_moved(&b->head);
    for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) entity_room_step(e);
    for (int32_t type : {OBJ_WEAPON, OBJ_ITEM, OBJ_CLUTTER, OBJ_CORPSE, OBJ_TRIGGER})
        for_each_of_type(type, [](game_object* o) { update_room_if_moved(o); });
    // 12. Kinds' late updates.
    for_each_of_type(OBJ_MOVER, [](game_object* o) {
        watch(OBJ_STEP_LATE, o);
        mover_commit_pose(reinterpret_cast<mover_object*>(o));
    });
    for_each_of_type(OBJ_CLUTTER, [](game_object* o) {
        // A body that is not active but carries a contact was hit while at rest; its kind is told
        // here.
        if (o->physics.contact.fraction < 1.0f && !(o->physics.flags & PF_ACTIVE)) {
            watch(OBJ_STEP_LATE, o);
            clutter_contact(reinterpret_cast<clutter_object*>(o));
        }
    });
    for_each_of_type(OBJ_ITEM, [](game_object* o) {
        if (o->physics.contact.fraction < 1.0f && !(o->physics.flags & PF_ACTIVE)) {
            watch(OBJ_STEP_LATE, o);
            item_contact(reinterpret_cast<item_object*>(o));
        }
    });
    for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) {
        game_object* o = &e->head;
        // In a network game only locally simulated entities get the full late frame. The other
        // simulated ones just have their stance spheres brought up to date, which needs a
        // character.
        if (!networked || (o->flags & OF_LOCAL_SIM)) {
            watch(OBJ_STEP_LATE, o);
            entity_frame(e);
        } else if ((netgame_object_sync_flags(o) & NETGAME_SIMULATED) && o->character != nullptr) {
            entity_update_stance_spheres(e);
        }
    }
    for_each_of_type(OBJ_WEAPON, [](game_object* o) { proj_late_frame(proj_from_head(o)); });
    // 13. Network end hooks.
    if (networked)
        for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) netgame_object_post_move(&e->head);
    // 14. The players' eyes.
    if (Multiplayer_active) {
        player* p = Player_ring_head;
        // The ring may end in null or come back to its head; both stop the walk.
        while (p != nullptr) {
            if (entity* e = entity_from_handle(player_entity_handle(p)); e != nullptr) entity_lower_eye(e, EYE_DROP);
            p = player_ring_next(p);
            if (p == Player_ring_head) break;
        }
    } else if (Main_player != nullptr) {
        entity* e = entity_from_handle(player_entity_handle(Main_player));
        if (e != nullptr && !entity_is_in_vehicle(e)) entity_lower_eye(e, EYE_DROP);
    }
}

void obj_attach_resolve(game_object* obj) {
    // Each call starts a new chain, so it must not be made from inside a running resolve.
    Attach_depth = 0;
    attach_resolve(obj);
}

void obj_attach_update(game_object* obj, game_object* host) {
    vector3 host_point = host->physics.position;
    // Offsets count from an entity's eye or from a corpse's shifted point, not from the bare
    // position. The tag branch below does not use this point.
    if (host->type == OBJ_ENTITY) {
        vector3 eye;
        entity_eye_offset(as_entity(host), &eye);
        vector_add_in_place(&host_point, &eye);
    } else if (host->type == OBJ_CORPSE) {
        vector3 offset;
        corpse_offset(reinterpret_cast<corpse_object*>(host), &offset);
        vector_add_in_place(&host_point, &offset);
    }
    vector3 world;
    matrix3 world_orientation;
    // With no tag, or no character to look it up on, the stored offset is turned by the host's
    // orientation. Otherwise the tag's world pose is taken as it is.
    if (obj->host_tag == -1 || host->character == nullptr) {
        vector3 local = obj->host_offset_position;
        matrix3 local_orientation = obj->host_offset_orientation;
        // A mover has a pose of its own inside its orientation. The offset is shifted and turned
        // by that local pose first and only then by the host, so a rider follows the moving part.
        if (host->type == OBJ_MOVER) {
            vector3 offset, turned;
            matrix3 axis, composed;
            mover_local_pose(reinterpret_cast<mover_object*>(host), &offset, &axis);
            vector_add_in_place(&local, &offset);
            vector_mul_matrix(&local, &turned, &axis);
            local = turned;
            matrix_multiply(&axis, &composed, &local_orientation);  // local · axis
            local_orientation = composed;
        }
        vector_mul_matrix(&local, &world, &host->physics.orientation);
        vector_add_in_place(&world, &host_point);
        matrix_multiply(&host->physics.orientation, &world_orientation, &local_orientation);  // local · host
    } else {
        character_instance_get_tag_world(host->character, obj->host_tag, &host->orientation, &host->physics.position,
                                         &world_orientation, &world);
    }
    // Has to come before the position is set, since the distance ridden is measured from the old
    // place: 1.5 units give 0.5.
    if (obj->type == OBJ_ENTITY && (entity_flags2(as_entity(obj)) & ENTITY_RIDING))
        entity_ride_animate(as_entity(obj), vector_distance(&obj->position, &world) / 3.0f);
    obj_set_position(obj, &world);
    // With the flag set the object follows its host's position but keeps its own facing.
    if (!(obj->flags & OF_KEEP_ORIENTATION)) {
        obj->orientation = world_orientation;
        if (obj->flags & OF_LIVE) obj->physics.orientation = world_orientation;
        if (obj->type == OBJ_ENTITY) entity_update_positions(as_entity(obj));
    }
}

void obj_update_room(game_object* obj) {
    g_solid* level = Level_state.static_solid;
    bool searched = false;
    // A search is skipped while the object is still where it was linked; an object without a room
    // is searched for each time.
    if (level != nullptr && (obj->room == nullptr || !vector_nearly_equal(&obj->position, &obj->room_link_position))) {
        searched = true;
        g_room* found = g_solid_find_room(level, nullptr, &obj->previous_position, &obj->position);
        // When no room is found the object stays linked to its old one instead of dropping out of
        // the level.
        if (found != nullptr && found != obj->room) {
            // Unlinking may change the object's room, and the pair update needs both the old and
            // the new one.
            g_room* old = obj->room;
            obj->room_link_position = obj->position;
            obj_room_unlink(obj);
            obj_room_link(obj, found);
            obj_collide_pairs_update(obj, old, found);
        }
    }
    if (searched && obj->room != nullptr) {
        g_face* face = nullptr;
        // Tested against the room just entered. Result 1 marks the object as in liquid, 2 takes
        // the mark off, and others leave it alone.
        int32_t kind = g_room_liquid_crossing(obj->room, &obj->previous_position, &obj->position, &face);
        if (kind == 1) {
            obj->flags |= OF_IN_LIQUID;
            // Only a player's entity falling faster than 8 units a second makes the splash.
            if (is_players_entity(obj) && obj->physics.velocity.y < SPLASH_FALL_SPEED) {
                vector3 at = obj->position;
                if (face != nullptr) {
                    float d0 = vector_dot(&face->plane.normal, &obj->previous_position) + face->plane.d;
                    float d1 = vector_dot(&face->plane.normal, &obj->position) + face->plane.d;
                    // Finds where the path cut the surface from the signed distances of both ends.
                    // From 3 above to 1 below, d0 = 3 and d1 = -1 give t = 3 / 4 = 0.75. Equal
                    // distances would divide by zero, so the start point is used.
                    float t = d0 != d1 ? d0 / (d0 - d1) : 0.0f;
                    vector3 d;
                    vector_sub(&d, &obj->position, &obj->previous_position);
                    at = {obj->previous_position.x + d.x * t, obj->previous_position.y + d.y * t,
                          obj->previous_position.z + d.z * t};
                }
                effect_tbl_play(effect_tbl_find("Big Splash"), obj->room, &at, &Physics_identity_orientation, false,
                                OBJ_HANDLE_NONE, -1, OBJ_HANDLE_NONE);
            }
        } else if (kind == 2) {
            obj->flags &= ~OF_IN_LIQUID;
        }
    }
    // Cleared even when no search was needed, so whatever reads the mark must run before this.
    obj->flags &= ~OF_MOVED;
}

void obj_clear_frame_flags() {
    for (game_object* o = obj_list_first(); o != nullptr; o = obj_list_next(o)) {
        o->flags &= ~OF_IN_VIEW;
        // choose_motion only sets the physics mark. If it were not cleared here, the early pass
        // would go on skipping an object that has come to rest.
        o->frame_state &= ~(OBJ_FRAME_QUEUED | OBJ_FRAME_PHYSICS_MOVED);
    }
}

int32_t obj_move_for_time(game_object* obj, float time, bool skip_type_frame, bool skip_physics) {
    const float saved_frametime = Frametime;
    // The code called below reads the global frame time, so it is swapped for the given time; each
    // way out has to put it back.
    Frametime = time;
    netgame_object_pre_move(obj);
    const object_handle handle = obj->handle;
    if (!skip_type_frame && !skip_physics) obj_do_type_frame(obj);
    if (obj_from_handle(handle) != obj) {
        Frametime = saved_frametime;
        // The object was destroyed in its own frame, so neither it nor its network end hook may be
        // touched.
        return 0;
    }
    obj_push_regions(obj, false);
    obj->flags &= ~OF_DAMAGED;
    if (obj->type == OBJ_ENTITY) entity_clear_motion_rates(as_entity(obj));
    physics_frame_start(obj, false);
    obj->physics.time_left = time;
    obj->physics.flags |= PF_MOVING;
    if (obj->flags & OF_LIVE) obj->previous_position = obj->position;
    obj->flags &= ~OF_ATTACH_DONE;
    // The collidable mark as in the frame, but this object moves on its own below.
    const int32_t saved_count = Moving_count;
    choose_motion(obj);
    Moving_count = saved_count;
    // Set again because this object is moved whatever obj_should_simulate answered.
    obj->physics.flags |= PF_MOVING;
    if (!skip_physics) {
        for (int32_t n = 0; n < 10 && obj->physics.time_left > 0.0f; ++n) {
            // A body with 0.1 s left after its fifth pass has the stuck test run on it below at n
            // = 4, and the loop stops here at n = 5. With 0.25 s or more left it can go on to the
            // tenth pass, where the test runs as well.
            if (n > 4 && obj->physics.time_left < 0.25f) break;
            integrate(obj);
            obj_collide_pairs_process();
            if (obj->physics.flags & PF_COLLIDE_WORLD) obj_collide_world(obj);
            if (obj->type == OBJ_ENTITY) physics_do_frame(as_entity(obj));
            else physics_advance_to_contact(obj);
            const float t = obj->physics.time_left;
            if (t > 0.0f && ((n > 3 && t < 0.25f) || n >= 9)) stuck_test(obj);
        }
        vector3 p = obj->position;
        obj_set_position(obj, &p);
        obj->physics.flags &= ~PF_MOVING;
    }
    // Includes the entity's drawing pass, so moving an entity this way can also queue it.
    if (obj->type == OBJ_ENTITY) entity_room_step(as_entity(obj));
    else update_room_if_moved(obj);
    const int32_t result = netgame_object_post_move(obj);
    Frametime = saved_frametime;
    return result;
}
