// The events that give orders to the characters of a level.
#include "gameplay/events/ai_events.h"

#include <cstdio>
#include <cstring>

#include "core/random.h"
#include "entities/ai.h"
#include "entities/ai_flee.h"
#include "entities/ai_path.h"
#include "entities/ai_scripted.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/motion.h"
#include "entities/movemode.h"
#include "entities/perception.h"
#include "gameplay/cutscene.h"
#include "gameplay/events/event_fields.h"
#include "gameplay/events/event_local.h"
#include "models/animation.h"
#include "models/character.h"
#include "objects/object_pool.h"
#include "player_weapons/gun.h"
#include "player_weapons/weapon_core.h"
#include "world/level_objects.h"
#include "world/level_scripting.h"

namespace {

// Creates the character orders from their type numbers, fills them from the level record and
// carries them out on the linked entities. ai_event_new picks the class and ai_event_fill then
// casts by the event's type, so the two switches must agree. Later the signal code calls turn_on
// and turn_off, which write modes, targets, timers and flags into the entities, mostly through
// event_each_entity. Two classes override process instead: they watch their linked entities and
// fire their own links when a condition is met.
constexpr int32_t PATH_ORDER_BITS = PATH_FACE_PLAYER | PATH_TARGET_PLAYER_AT_END | PATH_OBLIVIOUS | PATH_RUN;

// Once its path request is made: following starts, or a request that failed is tried again in
// 1 to 1.5 s.
void start_path(entity* e, bool requested)
{
    // The flag is set whether or not the request succeeded; only a failed one also gets the retry
    // timer.
    e->ai_flags |= AIF_RETRY_NAMED_PATH;
    if (requested) ai_start_path_following(e);
    else timestamp_set_random(e->ai.named_path_retry_timer, 1000, 1500);
}

void reset_ai(entity* e) { ai_reset(e, 0); }

}  // namespace

entity* event_link_entity(const event_base* ev, int32_t k)
{
    // An index out of range and a link of another kind both give null, so callers can loop over
    // the links and test only the result.
    if (ev == nullptr || k < 0 || k >= ev->link_count || ev->links[k].kind != EVENT_LINK_OBJECT) return nullptr;
    return entity_from_handle(ev->links[k].target);
}

// A type moved to another class here needs the matching cast in ai_event_fill, or the fill writes
// to fields the object does not have. Types without arguments need no case there.
event_base* ai_event_new(int32_t type)
{
    switch (type) {
    case 5: return event_make<goto_event>();
    case 6: return event_make<goto_player_event>();
    case 7: return event_make<look_at_event>();
    case EVENT_SHOOT_AT: return event_make<shoot_at_event>();
    case 10: return event_make<play_animation_event>();
    case 22: return event_make<follow_waypoints_event>();
    case 24: return event_make<set_friendliness_event>();
    case 27: return event_make<set_ai_mode_event>();
    case 31: return event_make<attack_event>();
    case 32: return event_make<attack_player_event>();
    case EVENT_ALARM: return event_make<alarm_event>();
    case EVENT_GO_UNDERCOVER: return event_make<ai_inert_event>();
    case 51: return event_make<holster_weapon_event>();
    case 63: return event_make<never_leave_vehicle_event>();
    case 64: return event_make<drop_weapon_event>();
    case EVENT_WHEN_REACT_TO_PLAYER: return event_make<when_react_to_player_event>();
    case 75: return event_make<always_face_target_event>();
    case 96: return event_make<when_search_fails_event>();
    case 102: return event_make<vel_mult_event>();
    case 114: return event_make<mouth_move_start_event>();
    case 115: return event_make<mouth_move_stop_event>();
    case 118: return event_make<set_weapon_event>();
    default: return nullptr;
    }
}

void ai_event_fill(event_base* ev, const level_event_record* r)
{
    switch (ev->type) {
    case 5: {
        auto* g = static_cast<goto_event*>(ev);
        g->face_player = event_arg_int(r, 0) != 0;
        g->run = event_arg_int(r, 1) != 0;
        // This argument and the next count only when exactly 1, while the two above accept any
        // nonzero value: a 2 sets run but not oblivious.
        g->target_at_end = event_arg_int(r, 2) == 1;
        g->oblivious = event_arg_int(r, 3) == 1;
        break;
    }
    case 6: static_cast<goto_player_event*>(ev)->walk = event_arg_int(r, 0) != 0; break;
    case 7: {
        auto* l = static_cast<look_at_event*>(ev);
        l->target_uid = event_arg_int(r, 0);
        l->seconds = event_arg_float(r, 1);
        break;
    }
    case EVENT_SHOOT_AT: {
        auto* s = static_cast<shoot_at_event*>(ev);
        s->seconds = event_arg_float(r, 0);
        s->target = event_arg_int(r, 1);  // the uid, a handle once the level's binding has run
        s->continuous = event_arg_int(r, 2) != 0 ? 1 : 0;
        break;
    }
    case 10: {
        auto* p = static_cast<play_animation_event*>(ev);
        std::snprintf(p->name, sizeof p->name, "%s", event_arg_text(r, 0));
        p->anim = p->name[0] != '\0' ? anim_find(p->name) : nullptr;
        // An unknown animation leaves both the name and the pointer empty, and turn_on then does
        // nothing.
        if (p->anim == nullptr) p->name[0] = '\0';
        p->hold = event_arg_int(r, 1) != 0;
        break;
    }
    case 22: {
        auto* f = static_cast<follow_waypoints_event*>(ev);
        // The field holds 15 characters and the terminator; a longer path name is cut and would be
        // looked up in its cut form.
        std::snprintf(f->path_name, sizeof f->path_name, "%s", event_arg_text(r, 0));
        f->path_mode = level_path_mode_from_name(event_arg_text(r, 1));
        f->face_player = event_arg_int(r, 2) != 0;
        f->run = event_arg_int(r, 3) != 0;
        break;
    }
    case 24: static_cast<set_friendliness_event*>(ev)->team = event_arg_int(r, 0); break;
    case 27: {
        auto* s = static_cast<set_ai_mode_event*>(ev);
        s->known = level_ai_mode_from_number(event_arg_int(r, 0), &s->mode) ? 1 : 0;
        break;
    }
    case 31: static_cast<attack_event*>(ev)->attacker_uid = event_arg_int(r, 0); break;
    case 102: static_cast<vel_mult_event*>(ev)->factor = event_arg_float(r, 0); break;
    case 118: static_cast<set_weapon_event*>(ev)->weapon_type = weapon_type_from_name(event_arg_text(r, 0)); break;
    default: break;
    }
}

// Much the same order as goto_player_event, but it also unhides the entity, and it leaves the
// face-target flag and the current action alone.
void alarm_event::turn_on()
{
    event_each_entity(this, [](entity* e) {
        obj_unhide(&e->head);
        timestamp_set(e->ai.submode_timer, 0);
        ai_set_mode(e, AI_GOTO_PLAYER);
        ai_set_submode(e, 8, 0);
        entity_set_speed_mode(e, SPEED_NORMAL);
    });
}

void goto_event::turn_on()
{
    // One slot per possible link, so the list cannot overflow. Disabled nodes are left out before
    // the draw, which gives each enabled link about the same chance.
    int32_t enabled[EVENT_MAX_LINKS];
    int32_t count = 0;
    for (int32_t k = 0; k < link_count; ++k)
        if (links[k].kind == EVENT_LINK_NAV_POINT && path_node_enabled(nav_node_at(links[k].target)))
            enabled[count++] = links[k].target;
    // Also keeps the remainder below from dividing by zero.
    if (count == 0) return;
    // Drawn once per signal, so all linked entities go to the same node. With nodes 12, 15 and 20
    // linked and 15 disabled, the list is 12, 20; a random 7 gives 7 % 2 = 1, node 20.
    const int32_t chosen = enabled[zq2::rand() % count];
    int32_t bits = 0;
    if (face_player) bits |= PATH_FACE_PLAYER;
    if (target_at_end) bits |= PATH_TARGET_PLAYER_AT_END;
    if (oblivious) bits |= PATH_OBLIVIOUS;
    if (run) bits |= PATH_RUN;
    event_each_entity(this, [&](entity* e) {
        // Only the four order bits (0x78 together) are replaced and the other path bits stay.
        // Flags of 0x52 with a run order become 0x02 | 0x40 = 0x42.
        e->ai.path_flags = (e->ai.path_flags & ~PATH_ORDER_BITS) | bits;
        e->ai.goal_node = chosen;
        start_path(e, ai_request_path(e, nav_node_at(chosen), true));
    });
}

void goto_player_event::turn_on()
{
    event_each_entity(this, [&](entity* e) {
        // Ends an always_face_target order that may still be in force on this entity.
        e->ai_flags &= ~(AIF_FACE_TARGET | 0x40u);
        timestamp_set(e->ai.submode_timer, 0);
        ai_set_mode(e, AI_GOTO_PLAYER);
        ai_set_submode(e, 8, 0);
        entity_stop_action(e);
        entity_set_speed_mode(e, walk ? SPEED_SLOW : SPEED_NORMAL);
    });
}

void look_at_event::turn_on()
{
    event_each_entity(this, [&](entity* e) {
        // Only a waiting entity obeys; one that is busy in another mode is left undisturbed.
        if (e->ai_mode != AI_WAIT) return;
        if (target_uid == 0) {
            // The field otherwise holds an object handle; here it takes this event's table id.
            e->ai.look_at_target = id;  // the AI looks at this event's position
        } else {
            const game_object* o = obj_find_by_uid(target_uid);
            // Leaves only the lambda, before anything on the entity has changed, so a missing
            // target makes the order do nothing.
            if (o == nullptr) return;
            e->ai.look_at_target = o->handle;
        }
        ai_set_mode(e, AI_LOOK_AT);
        timestamp_set(e->ai.mode_timer, static_cast<int32_t>(seconds * 1000.0f));
        entity_stop_action(e);
    });
}

// Makes no mode test, so an off signal also resets an entity that ignored the on signal.
void look_at_event::turn_off()
{
    event_each_entity(this, [](entity* e) {
        reset_ai(e);
        e->ai.look_at_target = -1;
    });
}

void shoot_at_event::turn_on()
{
    event_each_entity(this, [&](entity* e) {
        e->ai_target = OBJ_HANDLE_NONE;
        ai_set_mode(e, AI_SHOOT_AT);
        ai_leave_mode(e);
        // The same field look_at_event uses, so a later order of either kind replaces the target
        // of the earlier one.
        e->ai.look_at_target = target;
        if (continuous == 1) {
            // The shoot-at mode reads a running timer as the end of the order and the flag bit
            // the order would set as a grenade throw: no timer keeps it shooting.
            timestamp_invalidate(e->ai.mode_timer);
        } else {
            e->ai_flags |= AIF_WEAPON_READY;
            timestamp_set(e->ai.mode_timer, static_cast<int32_t>(seconds * 1000.0f));
        }
    });
}

void shoot_at_event::turn_off()
{
    event_each_entity(this, [](entity* e) {
        reset_ai(e);
        // Resetting the AI is paired with letting go of the gun's triggers, so the off signal ends
        // the firing as well as the aiming.
        event_release_triggers(e->current_gun);
        e->ai.look_at_target = -1;
    });
}

void play_animation_event::turn_on()
{
    if (anim == nullptr) return;
    event_each_entity(this, [&](entity* e) {
        character_instance* ci = e->head.character;
        // Dead and fleeing entities keep what they are doing, and an entity without a character
        // has nothing to animate.
        if (entity_is_dead(e) || e->ai_mode == AI_FLEE || ci == nullptr) return;
        if (!character_instance_has_anim(ci, name)) return;
        timestamp_set(e->ai.idle_timer, 0);
        if (gun* g = e->current_gun) g->gun_set_clip_fraction(1.0f);
        // A state animation becomes the entity's lasting stance at full weight; any other is
        // played as an action, once or held.
        if (anim->flags & ANIM_STATE) {
            character_instance_clear_actions(ci);
            character_instance_set_weight(ci, name, 1.0f, nullptr);
            e->ai.custom_stance_anim = name;
            e->entity_flags |= EF_COWERING;
            e->entity_flags4 |= EF4_CUSTOM_STANCE;
        } else {
            if (hold) character_instance_stop_states(ci, cutscene_is_playing());
            character_instance_clear_actions(ci);
            const char* group = e->current_gun != nullptr ? e->current_gun->gun_get_name() : nullptr;
            // For "speak" the entity's class name replaces the gun's name as the group, even when
            // a gun is in hand.
            if (e->cls != nullptr && std::strcmp(name, "speak") == 0) group = e->cls->name;
            character_instance_play(ci, name, 1.0f, hold != 0, group);
            // A held action stays as the entity's custom animation until an order stops it.
            e->ai.custom_anim = name;
        }
        // A step of almost no time makes the change take effect now without moving the animation
        // forward noticeably.
        character_instance_process_anims(ci, 0.0000001f);
    });
}

void follow_waypoints_event::turn_on()
{
    // The path mode shares one word with the order bits: a mode of 2 with run gives 0x42. Unlike
    // goto_event, this replaces all of the entity's path flags.
    int32_t flags = path_mode;
    if (face_player) flags |= PATH_FACE_PLAYER;
    if (run) flags |= PATH_RUN;
    event_each_entity(this, [&](entity* e) {
        e->ai.path_flags = flags;
        // Every on signal starts the path again from its first waypoint.
        e->ai.waypoint_index = 0;
        start_path(e, ai_follow_named_path(e, path_name, flags));
    });
}

// Walks the links itself because a team can be set on any kind of object, not only on entities.
void set_friendliness_event::turn_on()
{
    for (int32_t k = 0; k < link_count; ++k) {
        if (links[k].kind != EVENT_LINK_OBJECT) continue;
        game_object* o = obj_from_handle_live(links[k].target);
        if (o != nullptr && !(o->flags & OF_DELETED)) obj_set_team(o, team);
    }
}

void set_ai_mode_event::turn_on()
{
    if (!known) return;  // a level number outside the table leaves every mode as it is
    event_each_entity(this, [&](entity* e) {
        // Must come before the mode changes, since the old mode is what shows that the entity is
        // riding.
        if (e->ai_mode == AI_RIDE) ai_dismount(e);
        // The companion flag follows the mode: any order other than following the player takes it
        // away.
        if (mode == AI_FOLLOW_PLAYER) e->entity_flags2 |= EF2_COMPANION;
        else e->entity_flags2 &= ~EF2_COMPANION;
        if (mode == AI_BERSERK) ai_go_berserk(e, 10.0f, 0, 0);
        ai_set_mode(e, mode);
        for (int32_t f = 0; f < e->ai.squad_count; ++f) {
            entity* follower = entity_from_handle(e->ai.squad[f]);
            // Followers get only the new mode, without the dismount or the companion flag. One
            // that has an owner is passed over.
            if (follower != nullptr && follower->owner == nullptr) ai_set_mode(follower, mode);
        }
    });
}

// The roles are turned round here: the uid argument names the attacker and the links name its
// victims. The first linked object still alive becomes the target. The attacker turns alert even
// when none is found.
void attack_event::turn_on()
{
    entity* attacker = entity_from_uid(attacker_uid);
    if (attacker == nullptr) return;
    ai_become_alert(attacker);
    for (int32_t k = 0; k < link_count; ++k) {
        if (links[k].kind != EVENT_LINK_OBJECT) continue;
        const game_object* o = obj_from_handle_live(links[k].target);
        if (o == nullptr || (o->flags & OF_DELETED)) continue;
        entity_set_target(attacker, o->handle);
        break;
    }
}

void attack_event::turn_off()
{
    entity* attacker = entity_from_uid(attacker_uid);
    if (attacker == nullptr) return;
    entity_set_target(attacker, OBJ_HANDLE_NONE);
    reset_ai(attacker);
}

// Here the linked entities are the attackers and the player is the target; without a player the
// order does nothing.
void attack_player_event::turn_on()
{
    entity* p = Local_player_entity;
    if (p == nullptr) return;
    event_each_entity(this, [&](entity* e) {
        entity_set_target(e, p->head.handle);
        ai_become_alert(e);
    });
}

void attack_player_event::turn_off()
{
    event_each_entity(this, [](entity* e) {
        entity_set_target(e, OBJ_HANDLE_NONE);
        reset_ai(e);
    });
}

void holster_weapon_event::turn_on()
{
    event_each_entity(this, [](entity* e) {
        if (gun* g = e->current_gun) g->gun_holster();
    });
}

void never_leave_vehicle_event::turn_on()
{
    event_each_entity(this, [](entity* e) { e->entity_flags |= EF_MECH_OR_SUB; });
}

void never_leave_vehicle_event::turn_off()
{
    event_each_entity(this, [](entity* e) { e->entity_flags &= ~EF_MECH_OR_SUB; });
}

void drop_weapon_event::turn_on()
{
    event_each_entity(this, [](entity* e) {
        // The gun in hand is dropped first, while current_gun still points to it. The remaining
        // slots are freed after that.
        if (e->current_gun != nullptr) {
            event_release_triggers(e->current_gun);
            entity_drop_weapon(e, false);
        }
        for (gun*& g : e->guns) {
            if (g != nullptr) gun_free(g);
            g = nullptr;
        }
        // Cleared last, as it could otherwise still point to a gun just freed.
        e->current_gun = nullptr;
    });
}

void when_react_to_player_event::process()
{
    event_base::process();
    // Tested again because the return inside the base step leaves only that step, and a delayed
    // signal sent there may have disabled this event.
    if (flags & EVENT_FLAG_DISABLED) return;
    for (int32_t k = 0; k < link_count; ++k) {
        const entity* e = event_link_entity(this, k);
        if (e == nullptr || e->ai_mode != AI_COMBAT) continue;
        event_fire_links(this, -1, -1, true);
        // The first linked entity found in combat fires the links once; disabling the event keeps
        // it from firing again in every later step.
        event_disable(this);
        return;
    }
}

// Unlike most orders, this one reaches only the first link that leads to an entity.
void always_face_target_event::turn_on()
{
    for (int32_t k = 0; k < link_count; ++k)
        if (entity* e = event_link_entity(this, k)) {
            e->ai_flags |= AIF_FACE_TARGET;
            return;
        }
}

void always_face_target_event::turn_off()
{
    for (int32_t k = 0; k < link_count; ++k)
        if (entity* e = event_link_entity(this, k)) {
            e->ai_flags &= ~AIF_FACE_TARGET;
            return;
        }
}

void when_search_fails_event::process()
{
    event_base::process();
    // The watch rests while a delayed signal is waiting, and ends for good once it has fired,
    // since nothing in this class clears the mark.
    if ((flags & EVENT_FLAG_DISABLED) || timestamp_valid(delay_timer) || fired) return;
    bool any = false;
    event_each_entity(this, [&](entity* e) {
        if (!(e->ai_flags & AIF_SEARCH_DONE)) return;
        // The mark is taken from every linked entity before the links fire, so several searches
        // that fail together give one signal.
        e->ai_flags &= ~AIF_SEARCH_DONE;
        any = true;
    });
    if (!any) return;
    fired = 1;
    event_fire_links(this, -1, -1, true);
}

void vel_mult_event::turn_on()
{
    event_each_entity(this, [&](entity* e) {
        e->speed_factor = factor;
        // The speed mode itself does not change; setting it again applies the new factor to the
        // current speed.
        entity_set_speed_mode(e, e->speed_mode);
    });
}

void vel_mult_event::turn_off()
{
    event_each_entity(this, [](entity* e) {
        // Off returns to the normal factor of 1, not to one that an earlier event may have set.
        e->speed_factor = 1.0f;
        entity_set_speed_mode(e, e->speed_mode);
    });
}

// Its off signal does nothing, so the forced mouth movement lasts until a mouth_move_stop_event
// clears the flag.
void mouth_move_start_event::turn_on()
{
    event_each_entity(this, [](entity* e) {
        e->entity_flags4 |= EF4_MOUTH_FORCED;
        timestamp_set(e->mouth_timer, 0);
    });
}

void mouth_move_stop_event::turn_on()
{
    event_each_entity(this, [](entity* e) {
        e->entity_flags4 &= ~EF4_MOUTH_FORCED;
        if (e->head.character != nullptr) character_instance_stop(e->head.character, "speak", nullptr);
        timestamp_invalidate(e->mouth_timer);
    });
}

void set_weapon_event::turn_on()
{
    event_each_entity(this, [&](entity* e) {
        // A type of -1 is the order to disarm: all weapons go and nothing is given.
        if (weapon_type == -1) {
            entity_free_weapons(e);
            return;
        }
        if (gun* g = e->current_gun) {
            // The old gun is let go and silenced while it is still the current one; after the
            // selection below, current_gun may be another.
            event_release_triggers(e->current_gun);
            g->gun_stop_sounds();
        }
        entity_give_weapon(e, weapon_type, 1000, false);
        // Selecting comes after giving, so that the entity already owns the weapon it is told to
        // take in hand.
        entity_select_weapon(e, weapon_type);
    });
}
