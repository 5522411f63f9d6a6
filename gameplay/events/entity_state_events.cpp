// Entity state, health and spawning events.
#include "gameplay/events/entity_state_events.h"

#include <cstring>
#include <strings.h>

#include "core/localize.h"
#include "core/matrix.h"
#include "core/random.h"
#include "effects/effect_object.h"
#include "effects/effect_table.h"
#include "effects/glare.h"
#include "entities/ai.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/entity_death.h"
#include "entities/motion.h"
#include "gameplay/cutscene.h"
#include "gameplay/events/ai_events.h"
#include "gameplay/events/event_fields.h"
#include "gameplay/events/event_local.h"
#include "models/character.h"
#include "multiplayer/multi.h"
#include "objects/collide.h"
#include "objects/damage.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "world/level_scripting.h"

namespace {

// Dealt through obj_apply_damage, so that the victim dies by the damage path instead of just
// vanishing.
constexpr float LETHAL = 100000.0f;
constexpr uint32_t EF4_COUNTED = 0x4;          // counts toward a population cap
constexpr uint32_t EF4_PIERCED = 0x4000;       // hurt through protection in a match
constexpr uint32_t EF4_DOSED_TO_DEATH = 0x80000;
constexpr uint32_t EF2_RIGGED = 0x800000;
constexpr int32_t PLAYER_TEAM = 2;
// Pause between two passes of unhide_event::process over its objects.
constexpr int32_t RETRY_MS = 500;


// Every live object an object link names.
template <typename F>
void each_object(const event_base* ev, F&& f)
{
    for (int32_t k = 0; k < ev->link_count; ++k) {
        // The kind decides what target means: only an object link holds an object handle, while an
        // unresolved one still holds a uid.
        if (ev->links[k].kind != EVENT_LINK_OBJECT) continue;
        game_object* o = event_link_object(ev->links[k].target);
        if (o != nullptr && !(o->flags & OF_DELETED)) f(o);
    }
}

// The respawners the event's event links name.
template <typename F>
void each_linked_respawner(const event_base* ev, F&& f)
{
    for (int32_t k = 0; k < ev->link_count; ++k) {
        if (ev->links[k].kind != EVENT_LINK_EVENT) continue;
        event_base* other = event_from_index(ev->links[k].target);
        // The type test makes the cast valid, because entity_state_event_new builds an
        // entity_respawn_event for this type.
        if (other != nullptr && other->type == EVENT_ENTITY_RESPAWN) f(static_cast<entity_respawn_event*>(other));
    }
}

float clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// The local player's eye sees the point (nothing in the way).
bool player_sees(const vector3* point)
{
    // With no local player nothing counts as seen, so the respawner is not held back by this test.
    if (Local_player_entity == nullptr) return false;
    vector3 eye;
    entity_get_eye_position(Local_player_entity, &eye);
    collide_hit hit{};
    hit.fraction = 1.0f;
    // Only obstruction is tested, not the direction of view: a point behind the player counts as
    // seen when the line to it is clear.
    return !collide_line(&eye, point, LINE_FIRST_HIT | LINE_CLASS_20, &hit);
}

// Characters shown that count toward a population cap.
int32_t counted_population()
{
    // Hidden characters are left out, so those still waiting to be shown do not use up the cap
    // they are waiting for.
    int32_t n = 0;
    for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e))
        if ((e->entity_flags4 & EF4_COUNTED) && !(e->head.flags & OF_HIDDEN)) ++n;
    return n;
}

void slay(game_object* o, int32_t death_action)
{
    // Cleared before the hit so that protection cannot stop it. The flag is not put back.
    o->flags &= ~static_cast<uint32_t>(OF_INVULNERABLE);
    // These three types die through damage; an object of another type is deleted outright.
    if (o->type == OBJ_ENTITY || o->type == OBJ_ITEM || o->type == OBJ_CLUTTER) {
        // The chosen death plays instead of one the hit would pick.
        if (o->type == OBJ_ENTITY && death_action >= 0) reinterpret_cast<entity*>(o)->death_action_preset = death_action;
        obj_apply_damage(o->handle, LETHAL, OBJ_HANDLE_NONE, -1, nullptr, -1);
    } else {
        obj_delete(o);
    }
}

// Points every object link of the events the respawner links to that names one of the handles
// at the replacement.
void relink(entity_respawn_event* r, const object_handle* from, int32_t count, object_handle to)
{
    for (int32_t k = 0; k < r->link_count; ++k) {
        // Only event links are followed. The respawner's own object links, if it has some, are not
        // changed.
        if (r->links[k].kind != EVENT_LINK_EVENT) continue;
        event_base* other = event_from_index(r->links[k].target);
        if (other == nullptr) continue;
        for (int32_t j = 0; j < other->link_count; ++j) {
            event_link& l = other->links[j];
            // Other kinds are skipped, since an event link or a uid could hold the same number as
            // one of the handles.
            if (l.kind != EVENT_LINK_OBJECT) continue;
            for (int32_t i = 0; i < count; ++i)
                if (l.target == from[i]) l.target = to;
        }
    }
}

// A random skin of the class without " low" or " hi" in its name; the template's own when the
// class has none such.
const char* respawn_skin(const entity* tmpl, bool random)
{
    const entity_class* c = tmpl->cls;
    if (c == nullptr) return nullptr;
    if (random) {
        // Collects the indices that pass first, so that one random pick is enough. If only skins 0
        // and 2 of three pass, eligible is {0, 2} and n is 2; a remainder of 1 picks skin 2.
        int32_t eligible[ENTITY_CLASS_MAX_SKINS];
        int32_t n = 0;
        for (int32_t i = 0; i < c->skin_count && i < ENTITY_CLASS_MAX_SKINS; ++i)
            if (std::strstr(c->skins[i].name, " low") == nullptr && std::strstr(c->skins[i].name, " hi") == nullptr)
                eligible[n++] = i;
        if (n > 0) return c->skins[eligible[zq2::rand() % n]].name;
    }
    // A template skin outside the class's range, such as -1, gives null instead of a name.
    return tmpl->skin >= 0 && tmpl->skin < c->skin_count ? c->skins[tmpl->skin].name : nullptr;
}

// What the new character takes from its template: the settings the level's entity section gives.
void copy_from_template(entity* n, const entity* t)
{
    // The limit is the new character's own maximum: a template life of 250 against a maximum of
    // 100 gives 100.
    const float max_life = entity_max_life(n);
    n->head.life = clamp(t->head.life, 0.0f, max_life);
    obj_set_team(&n->head, t->head.team);
    n->entity_flags = t->entity_flags;
    n->entity_flags2 = t->entity_flags2;
    n->ai_flags = t->ai_flags;
    n->entity_flags4 = t->entity_flags4;
    // Bits that describe one object's present state, which the new character keeps as its own.
    // OF_HIDDEN matters most here: entity_respawn_bind_template hides the template, so copying
    // that bit would hide every character made from it. Whether one starts hidden is decided by
    // creation_flags instead.
    constexpr uint32_t RUNTIME = OF_DELETED | OF_IN_VIEW | OF_HIDDEN | OF_CREATED_HIDDEN | OF_IN_LIQUID | OF_DAMAGED |
                                 OF_LIVE | OF_ATTACH_DONE | OF_FORCE_MOVED | OF_MOVED | OF_FIXED_ROOM |
                                 OF_MOVING_BRUSH | OF_PLAYER;
    n->head.flags = (n->head.flags & RUNTIME) | (t->head.flags & ~RUNTIME);
    n->persona = t->persona;
    n->karma = t->karma;
    n->armour = t->armour;
    n->speed_factor = t->speed_factor;
    n->view_cone = t->view_cone;
    n->ai.named_path = t->ai.named_path;
    n->ai.named_path_flags = t->ai.named_path_flags;
    n->ai.path_flags = t->ai.path_flags;
    n->ai.sight_range = t->ai.sight_range;
    n->ai.hearing_range = t->ai.hearing_range;
    n->ai.combat_style = t->ai.combat_style;
    n->ai.follow_distance_sq = t->ai.follow_distance_sq;
    n->ai.alarm_event = t->ai.alarm_event;
    n->ai.alarm_event_uid = t->ai.alarm_event_uid;
    n->ai.camera_owner = t->ai.camera_owner;
    n->ai.camera_owner_uid = t->ai.camera_owner_uid;
    n->ai.board_vehicle_uid = t->ai.board_vehicle_uid;
    n->death_action_preset = t->death_action_preset;
    ai_set_default_mode(n, t->ai_default_mode, t->ai_default_submode);
    ai_reset(n, 1);
    // Empties the inventory first, so that the character ends up with just the weapon the template
    // holds in its hand. Other weapons of the template are not copied, and an empty-handed
    // template gives an unarmed character.
    entity_free_weapons(n);
    if (const gun* held = t->current_gun) {
        entity_give_weapon(n, held->weapon_type, 0, false);
        // Filling and drawing work on current_gun, so they wait until the selection has succeeded
        // and the pointer is set.
        if (entity_select_weapon(n, held->weapon_type) && n->current_gun != nullptr) {
            n->current_gun->gun_fill_ammo();
            n->current_gun->gun_draw();
        }
    }
}

// One row per flag event type. A new type needs a row here and a case in entity_state_event_new;
// without the row its event does nothing when turned on or off.
struct flag_rule {
    int32_t type;
    int32_t word;    // 1, 2 or 4
    uint32_t bit;
    bool on_sets;    // on sets the bit (off clears it), else on clears it
};
constexpr flag_rule Flag_rules[] = {
    {53, 1, EF_END_GAME, false},         {99, 2, EF2_ALWAYS_SIMULATE, false}, {100, 2, 0x1000000u, true},
    {119, 4, 0x10000u, true},            {122, 1, EF_OCCUPIED, false},
};

// A word other than 1 or 2 selects entity_flags4.
uint32_t* flag_word(entity* e, int32_t word)
{
    return word == 1 ? &e->entity_flags : word == 2 ? &e->entity_flags2 : &e->entity_flags4;
}

// Finds the rows for the event's type and changes their bit in each linked entity. One function
// serves both directions, so turning off writes the opposite value; it does not restore what the
// bit was before.
void apply_flag_rule(event_base* ev, bool on)
{
    for (const flag_rule& r : Flag_rules) {
        if (r.type != ev->type) continue;
        event_each_entity(ev, [&](entity* e) {
            uint32_t* w = flag_word(e, r.word);
            // The bit is set when both values agree. Type 53 has on_sets false: turning on clears
            // EF_END_GAME, turning off sets it. Type 100 works the other way round.
            if (on == r.on_sets) *w |= r.bit;
            else *w &= ~r.bit;
        });
    }
}

}  // namespace

event_base* entity_state_event_new(int32_t type)
{
    switch (type) {
    case 1: return event_make<slay_object_event>();
    case 11: return event_make<heal_event>();
    case 12: return event_make<armor_event>();
    case EVENT_CONTINUOUS_DAMAGE: return event_make<continuous_damage_event>();
    case 20: return event_make<make_invulnerable_event>();
    case 40: return event_make<unhide_event>();
    // These five share one class because they differ only in their row of Flag_rules, which is
    // looked up by the event's type.
    case 53:
    case 99:
    case 100:
    case 119:
    case 122: return event_make<entity_flag_event>();
    case EVENT_ENTITY_RESPAWN: return event_make<entity_respawn_event>();
    case 98: return event_make<set_alpha_event>();
    case 101: return event_make<enable_rigged_explosives_event>();
    case 105: return event_make<ignite_entity_event>();
    case 109: return event_make<entity_effects_off_event>();
    case 113: return event_make<entity_shock_event>();
    case EVENT_UNHIDE_WHEN_DEAD: return event_make<unhide_when_dead_event>();
    default: return nullptr;
    }
}

// The casts rely on entity_state_event_new having built the class that belongs to the same type
// number, so the two switches must be kept in step. Types without arguments, and those of other
// families, reach the default and stay unchanged.
void entity_state_event_fill(event_base* ev, const level_event_record* r)
{
    switch (ev->type) {
    case 1: static_cast<slay_object_event*>(ev)->death_action = entity_action_from_name(event_arg_text(r, 0)); break;
    case 11: static_cast<heal_event*>(ev)->amount = event_arg_int(r, 0); break;
    case 12: static_cast<armor_event*>(ev)->amount = event_arg_int(r, 0); break;
    case EVENT_CONTINUOUS_DAMAGE: {
        auto* d = static_cast<continuous_damage_event*>(ev);
        d->per_second = event_arg_int(r, 0);
        d->damage_type = event_arg_int(r, 1);
        d->make_flee = event_arg_int(r, 2) != 0;
        d->piercing = event_arg_int(r, 3) != 0;
        break;
    }
    case 20: static_cast<make_invulnerable_event*>(ev)->seconds = event_arg_float(r, 0); break;
    case 40: {
        auto* u = static_cast<unhide_event*>(ev);
        u->population_cap = event_arg_int(r, 0);
        u->forced = event_arg_int(r, 1) != 0;
        // A wait of zero, so that the first show or hide order is not held up by the retry pause.
        timestamp_set(u->retry, 0);
        break;
    }
    case EVENT_ENTITY_RESPAWN: {
        auto* s = static_cast<entity_respawn_event*>(ev);
        s->max_alive = event_arg_int(r, 0);
        s->max_spawns = event_arg_int(r, 1);
        // Stays a uid for good: entity_respawn_event::process looks the event up by uid when it is
        // needed.
        s->done_uid = event_arg_int(r, 2);
        s->population_cap = event_arg_int(r, 3);
        s->mean_delay = event_arg_float(r, 4);
        s->delay_spread = event_arg_float(r, 5);
        s->random_skin = event_arg_int(r, 6) != 0;
        break;
    }
    case 98: {
        auto* a = static_cast<set_alpha_event*>(ev);
        a->start_alpha = event_arg_int(r, 0);
        a->end_alpha = event_arg_int(r, 1);
        a->duration = event_arg_float(r, 2);
        a->current = a->start_alpha;
        break;
    }
    case EVENT_UNHIDE_WHEN_DEAD: {
        auto* u = static_cast<unhide_when_dead_event*>(ev);
        u->watched = event_arg_int(r, 0);  // uids, handles once the level's binding has run
        u->shown = event_arg_int(r, 1);
        break;
    }
    default: break;
    }
}

void slay_object_event::turn_on()
{
    each_object(this, [&](game_object* o) { slay(o, death_action); });
    // A linked respawner stands for the characters it has made. Its list is left alone here; its
    // own process takes the dead out.
    each_linked_respawner(this, [&](entity_respawn_event* r) {
        for (int32_t i = 0; i < r->alive_count; ++i)
            if (entity* e = entity_from_handle(r->alive[i]); e != nullptr && !(e->head.flags & OF_DELETED))
                slay(&e->head, death_action);
    });
}

void heal_event::turn_on()
{
    each_object(this, [&](game_object* o) {
        // A negative amount is turned into damage: -30 deals 30 points of damage type 3.
        if (amount < 0) obj_apply_damage(o->handle, static_cast<float>(-amount), OBJ_HANDLE_NONE, 3, nullptr, -1);
        else obj_add_life(o, static_cast<float>(amount));
        // Only entities have a maximum to respect; the life of other objects is left as the call
        // above made it.
        if (o->type == OBJ_ENTITY)
            o->life = clamp(o->life, 0.0f, entity_max_life(reinterpret_cast<entity*>(o)));
    });
}

void armor_event::turn_on()
{
    event_each_entity(this, [&](entity* e) {
        // Holds the result between zero and the class maximum: armour 80 plus 50 with a maximum of
        // 100 gives 100, and a negative amount cannot take it below 0.
        e->armour = clamp(e->armour + static_cast<float>(amount), 0.0f, entity_class_max_armour(e->class_index));
    });
}

void continuous_damage_event::turn_on()
{
    // The share of a single frame: 20 per second at a frame time of 0.05 is 1 point. The rate
    // therefore holds only while the event is turned on every frame.
    const float dose = static_cast<float>(per_second) * Frametime;
    each_object(this, [&](game_object* o) { obj_apply_damage(o->handle, dose, OBJ_HANDLE_NONE, damage_type, nullptr, -1); });
    // The activator is hurt in addition to the linked objects, unless it is gone, dead or riding
    // in a vehicle.
    entity* a = entity_from_handle(activator);
    if (a == nullptr || entity_is_dead(a) || entity_is_in_vehicle(a)) return;
    if (make_flee) {
        ai_set_mode(a, AI_FLEE);
        ai_set_submode(a, 1, 0);
    }
    const bool through = multi_game_active() || piercing;
    // Remembers whether the activator was invulnerable, so that the flag can be lifted for this
    // one hit and put back after it. When it was not set, the restore adds nothing.
    const uint32_t kept_flags = a->head.flags & OF_INVULNERABLE;
    if (through) a->head.flags &= ~static_cast<uint32_t>(OF_INVULNERABLE);
    if (multi_game_active()) a->entity_flags4 |= EF4_PIERCED;
    obj_apply_damage(a->head.handle, dose, OBJ_HANDLE_NONE, damage_type, nullptr, -1);
    if (through) a->head.flags |= kept_flags;
    // Strictly below zero, so a life of exactly 0 does not get the mark.
    if (a->head.life < 0.0f) a->entity_flags4 |= EF4_DOSED_TO_DEATH;
    // An activator without an owner may be carrying a player: the owner of its first rider is
    // taken then.
    player* p = a->owner;
    if (p == nullptr)
        if (entity* rider = entity_from_handle(entity_first_rider(a))) p = rider->owner;
    if (p != nullptr) p->flags |= PF_PLAYER_HIT_ALL;
}

void make_invulnerable_event::turn_on()
{
    each_object(this, [](game_object* o) { o->flags |= OF_INVULNERABLE; });
    // Rounds to the nearest millisecond: 1.5 seconds gives 1500. With zero or less no timer is
    // started.
    if (seconds > 0.0f) timestamp_set(expiry, static_cast<int32_t>(seconds * 1000.0f + 0.5f));
}

void make_invulnerable_event::turn_off()
{
    each_object(this, [](game_object* o) { o->flags &= ~static_cast<uint32_t>(OF_INVULNERABLE); });
}

void make_invulnerable_event::process()
{
    event_base::process();
    // The validity test comes first because a timer that was never set must not count as expired.
    // Without a duration the protection lasts until the event is turned off.
    if ((flags & EVENT_FLAG_DISABLED) || !timestamp_valid(expiry) || !timestamp_elapsed(expiry)) return;
    turn_off();
}

// turn_on and turn_off only mark a request; the work is done here, in passes at least RETRY_MS
// apart, until the request is met.
void unhide_event::process()
{
    event_base::process();
    if (flags & EVENT_FLAG_DISABLED) return;
    // Showing and hiding share the retry timer. If both are pending, the show pass restarts it,
    // and the hide pass has to wait for the next round.
    if (show_pending && timestamp_elapsed(retry)) {
        timestamp_set(retry, RETRY_MS);
        // Counted once per pass and then kept up to date by offer. With a cap of 5 and 4 present,
        // the first counted character is shown and the next one has to wait.
        int32_t population = population_cap != -1 ? counted_population() : 0;
        bool all_done = true;
        // Characters appear only where the player cannot see them appear, unless they are the
        // player's own, a cut-scene plays or the order forces them.
        auto offer = [&](object_handle h) {
            game_object* o = obj_from_handle_live(h);
            if (o == nullptr || (o->flags & OF_DELETED)) return;
            // Without a local player there is nobody to hide the appearance from, so the object is
            // shown at once and the cap is not applied.
            if (Local_player_entity == nullptr) {
                obj_unhide(o);
                return;
            }
            const bool counted = o->type == OBJ_ENTITY && (reinterpret_cast<entity*>(o)->entity_flags4 & EF4_COUNTED);
            // A full cap holds back every linked object, including those that do not count toward
            // it.
            const bool room = population_cap == -1 || population < population_cap;
            const bool may = o->type != OBJ_ENTITY || o->team == PLAYER_TEAM || cutscene_is_playing() ||
                             (Main_player != nullptr && player_host_mover_flag(Main_player)) || forced ||
                             !player_sees(&o->position);
            if (room && may) {
                obj_unhide(o);
                if (counted) ++population;
            } else {
                // One refusal keeps show_pending set, so the whole list is offered again after the
                // pause.
                all_done = false;
            }
        };
        for (int32_t k = 0; k < link_count; ++k)
            if (links[k].kind == EVENT_LINK_OBJECT) offer(links[k].target);
        each_linked_respawner(this, [&](entity_respawn_event* r) {
            for (int32_t i = 0; i < r->alive_count; ++i) offer(r->alive[i]);
        });
        if (all_done) show_pending = 0;
    }
    // Hiding has no conditions on sight or population, so a single pass completes it.
    if (hide_pending && timestamp_elapsed(retry)) {
        timestamp_set(retry, RETRY_MS);
        each_object(this, [](game_object* o) { obj_hide(o); });
        each_linked_respawner(this, [](entity_respawn_event* r) {
            for (int32_t i = 0; i < r->alive_count; ++i) obj_hide(obj_from_handle_live(r->alive[i]));
        });
        hide_pending = 0;
    }
}

void entity_respawn_bind_template(entity_respawn_event* r)
{
    // The index moves on only when a link is kept. After a removal the next link has slid into
    // slot k and must be looked at as well.
    for (int32_t k = 0; k < r->link_count;) {
        // A uid that names no entity, such as one of an event, stays in the list for the binding
        // that follows.
        entity* e = r->links[k].kind == EVENT_LINK_UNRESOLVED ? entity_from_uid(r->links[k].target) : nullptr;
        if (e == nullptr) {
            ++k;
            continue;
        }
        r->template_entity = e->head.handle;
        r->class_index = e->class_index;
        // Read before obj_hide below: afterwards the template is hidden in any case, and every
        // spawned character would be created hidden.
        r->creation_flags = ((e->head.flags & OF_HIDDEN) ? ENTITY_CREATE_HIDDEN : 0) |
                            ((e->head.flags & OF_PLAYER_PASSES) ? ENTITY_CREATE_PLAYER_PASSES : 0);
        obj_hide(&e->head);
        for (int32_t j = k; j + 1 < r->link_count; ++j) r->links[j] = r->links[j + 1];
        --r->link_count;
    }
}

// Takes at most one dead character off the list per call, then checks for the end of the run, the
// limits and the delay before it creates at most one replacement. Events linked to the respawner
// are kept pointing at a current character, or at the template while a replacement is awaited.
void entity_respawn_event::process()
{
    event_base::process();
    if ((flags & EVENT_FLAG_DISABLED) || No_respawn || !active) return;
    entity* tmpl = entity_from_handle(template_entity);
    if (tmpl == nullptr) return;
    // 1: the live entries ahead of the first dead one; that one leaves the list.
    int32_t live = 0;
    for (int32_t i = 0; i < alive_count; ++i) {
        entity* e = entity_from_handle(alive[i]);
        // An entry is dead when its entity is gone, is flagged deleted or has a life below zero.
        if (e != nullptr && !(e->head.flags & OF_DELETED) && e->head.life >= 0.0f) {
            ++live;
            continue;
        }
        // Sends links to the dead character back to the template. The next spawn replaces the
        // template's handle too, so these links will find the new character. It must happen before
        // the shift below overwrites alive[i].
        relink(this, &alive[i], 1, template_entity);
        for (int32_t j = i; j + 1 < alive_count; ++j) alive[j] = alive[j + 1];
        --alive_count;
        break;
    }
    const int32_t population = population_cap != -1 ? counted_population() : 0;
    // An unlimited respawner never gets here, since max_spawns is -1 and spawned counts up from 0.
    // Going inactive keeps the done event from being activated again on the next call.
    if (live == 0 && spawned == max_spawns && done_uid != -1) {
        if (event_base* done = event_find_by_uid(done_uid)) event_activate(done, -1, -1, done_uid, 1);
        active = 0;
        return;
    }
    // For max_spawns and population_cap -1 means no limit; max_alive has no such value, and 0
    // stops all spawning.
    if (live >= max_alive || (max_spawns != -1 && spawned >= max_spawns) ||
        (population_cap != -1 && population >= population_cap))
        return;
    // An invalid timer means that no wait is running, so one is started and the call ends. A mean
    // of 5 with a spread of 2 waits 3000 to 7000 ms; a mean of 1 with the same spread has its
    // lower bound raised from -1000 to 0.
    if (!timestamp_valid(spawn_timer)) {
        const float lo = (mean_delay - delay_spread) * 1000.0f, hi = (mean_delay + delay_spread) * 1000.0f;
        timestamp_set_random(spawn_timer, lo > 0.0f ? static_cast<int32_t>(lo) : 0,
                             hi > 0.0f ? static_cast<int32_t>(hi) : 0);
        return;
    }
    if (!timestamp_elapsed(spawn_timer)) return;
    // Done before the sight test, so a spawn the player would see is put off by a whole new delay
    // instead of being tried again on the next call.
    timestamp_invalidate(spawn_timer);
    if (player_sees(&tmpl->head.position)) return;  // respawns happen out of the player's sight
    const char* skin = respawn_skin(tmpl, random_skin != 0);
    entity* n = entity_create(class_index, tmpl->name, OBJ_HANDLE_NONE, &tmpl->head.position,
                              &tmpl->head.orientation, skin, creation_flags, nullptr);
    if (n == nullptr) return;
    if (alive_count < RESPAWN_ALIVE_MAX) alive[alive_count++] = n->head.handle;
    copy_from_template(n, tmpl);
    ++spawned;
    // The handles to replace are the characters on the list ahead of the new one, plus the
    // template, hence the extra slot. With A and B alive and N just added, links to A, B or the
    // template all move to N.
    object_handle earlier[RESPAWN_ALIVE_MAX + 1];
    int32_t count = 0;
    for (int32_t i = 0; i + 1 < alive_count; ++i) earlier[count++] = alive[i];
    earlier[count++] = template_entity;
    relink(this, earlier, count, n->head.handle);
    // Comes after relink, so that the linked events already name the new character when they fire.
    event_fire_links(this, -1, -1, true);
}

void set_alpha_event::turn_on()
{
    // Turning the event on during a fade starts it again from start_alpha.
    running = 1;
    elapsed = 0.0f;
    current = start_alpha;
}

void set_alpha_event::process()
{
    event_base::process();
    if ((flags & EVENT_FLAG_DISABLED) || !running) return;
    elapsed += Frametime;
    // A fade of no length is at its end at once.
    float value = static_cast<float>(end_alpha);
    // The added 0.5 rounds the later cast. From 255 to 0 over 2 seconds, at 0.5 seconds: 0.25 *
    // -255 + 255 + 0.5 = 191.75, stored as 191.
    if (duration > 0.0f && elapsed < duration)
        value = elapsed / duration * static_cast<float>(end_alpha - start_alpha) + static_cast<float>(start_alpha) + 0.5f;
    current = static_cast<int32_t>(clamp(value, 0.0f, 255.0f));
    // running stays set at the end of the fade, so the final opacity is written on each call until
    // the event is turned off.
    event_each_entity(this, [&](entity* e) { e->opacity = current; });
}

void unhide_when_dead_event::process()
{
    event_base::process();
    if ((flags & EVENT_FLAG_DISABLED) || fired) return;
    // The object looked for is already flagged deleted but still has to be readable, since its
    // place and orientation are passed on below.
    const game_object* dead = obj_from_handle(watched);
    if (dead == nullptr || watched == OBJ_HANDLE_NONE || !(dead->flags & OF_DELETED)) return;
    // Set before the look-up, so the event is spent even when the entity to show no longer exists.
    fired = 1;
    entity* e = entity_from_handle(shown);
    if (e == nullptr) return;
    // Read only after the type test below has confirmed that the dead object is an entity.
    const auto* w = reinterpret_cast<const entity*>(dead);
    obj_set_position(&e->head, &dead->position);
    // Moved along with the position, so that the jump does not look like a movement from the old
    // place.
    e->head.previous_position = dead->position;
    e->head.orientation = dead->orientation;
    if (dead->type == OBJ_ENTITY) e->eye_orientation = w->eye_orientation;
    else e->eye_orientation = dead->orientation;
    float pitch, bank, heading;
    matrix_get_angles(&e->head.orientation, &pitch, &bank, &heading);
    // The order differs from that of matrix_get_angles: pitch with its sign turned, then heading,
    // then bank.
    e->view_angles = {-pitch, heading, bank};
    if (e->head.character != nullptr) character_instance_clear_actions(e->head.character);
    if (entity_is_walking(e)) obj_snap_to_floor(&e->head);
    ai_enter_wait(e);
    entity_find_nav_node(e);
    // Left to the end, so that the entity appears only once its place, pose and AI state are
    // ready.
    obj_unhide(&e->head);
}

void entity_flag_event::turn_on() { apply_flag_rule(this, true); }
void entity_flag_event::turn_off() { apply_flag_rule(this, false); }

void enable_rigged_explosives_event::turn_on()
{
    event_each_entity(this, [](entity* e) {
        if (!(e->entity_flags2 & EF2_RIGGED) || e->cls == nullptr) return;
        // Only the first attached effect is hidden; it stays in the list and the explosion is
        // added after it.
        if (e->attached_effect_count > 0) obj_hide(obj_from_handle(e->attached_effects[0]));
        // -1 stands for a class without effect points.
        const int32_t point = e->cls->effect_point_count > 0 ? e->cls->effect_points[0] : -1;
        const object_handle fx = effect_tbl_play(e->cls->explode_effect, e->head.room, &e->head.position,
                                                 &e->head.orientation, true, e->head.handle, point, e->head.handle);
        // A full list leaves the effect playing but unrecorded, and switch_entity_effects will
        // then not reach it.
        if (fx != OBJ_HANDLE_NONE && e->attached_effect_count < ENTITY_MAX_EFFECTS)
            e->attached_effects[e->attached_effect_count++] = fx;
    });
}

void ignite_entity_event::turn_on()
{
    event_each_entity(this, [](entity* e) {
        // In these two cases the entity is killed by plain damage and never set on fire.
        if (Reduced_gore || lang_current() == 1) obj_apply_damage(e->head.handle, LETHAL, OBJ_HANDLE_NONE, -1, nullptr, -1);
        else entity_ignite(e, nullptr);
    });
}

namespace {

// Works through both kinds of attachment an entity holds, effects and glares. Both loops stop at
// the array size as well as at the count, and slots whose effect or glare is gone are passed over.
void switch_entity_effects(const event_base* ev, bool on)
{
    event_each_entity(ev, [&](entity* e) {
        for (int32_t i = 0; i < e->attached_effect_count && i < ENTITY_MAX_EFFECTS; ++i) {
            effect_object* fx = effect_from_handle(e->attached_effects[i]);
            if (fx == nullptr) continue;
            if (on) fx->flags |= EFFECT_PLAYING | EFFECT_VISIBLE;
            else fx->flags &= ~(EFFECT_PLAYING | EFFECT_VISIBLE);
        }
        for (int32_t i = 0; i < e->glare_count && i < ENTITY_MAX_GLARES; ++i) {
            if (e->glares[i] == nullptr) continue;
            if (on) glare_turn_on(e->glares[i]);
            else glare_turn_off(e->glares[i]);
        }
    });
}

}  // namespace

// The sense is reversed: turning this event on switches the effects off, and turning it off brings
// them back.
void entity_effects_off_event::turn_on() { switch_entity_effects(this, false); }
void entity_effects_off_event::turn_off() { switch_entity_effects(this, true); }

void entity_shock_event::turn_on()
{
    event_each_entity(this, [](entity* e) { entity_apply_emp(e); });
}

void entity_shock_event::turn_off()
{
    event_each_entity(this, [](entity* e) {
        // Ends the effect early for entities that have an owner; for others nothing is undone
        // here.
        if (e->owner != nullptr) timestamp_invalidate(e->owner->emp_time);
    });
}
