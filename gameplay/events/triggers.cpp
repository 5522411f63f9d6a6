// Triggers: creation from the level file, the activation rules in their order, offers by
// movement, use, shots and explosions, firing with its link sends, and the per-step pass.
#include "gameplay/trigger.h"

#include <cmath>
#include <cstring>

#include "core/intersect.h"
#include "core/localize.h"
#include "entities/entity.h"
#include "gameplay/events/event_local.h"
#include "gameplay/foley.h"
#include "gameplay/gameplay.h"
#include "gameplay/level.h"
#include "graphics/gr_3d.h"
#include "graphics/gr_mode.h"
#include "graphics/gr_screen.h"
#include "interface/hud.h"
#include "multiplayer/multi.h"
#include "objects/clutter.h"
#include "objects/collide.h"
#include "objects/collision_pairs.h"
#include "objects/item.h"
#include "objects/mover.h"
#include "objects/object_pool.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "world/level_file.h"
#include "world/level_objects.h"
#include "world/room.h"

namespace {

// Keeps the level's triggers in a ring closed by a sentinel and decides when they go off. The
// level reader creates triggers whose links hold uids, and a later binding pass swaps these for
// handles; until then trigger_send_links passes the links by. An offer runs from trigger_try_all
// to trigger_try_activate, which asks the refusing rules, then the shape, then the inside delay,
// and ends in trigger_fire. Explosions and the level start skip the refusing rules and call
// trigger_fire directly. Firing sends the links and sets the count, the reset timer and the fired
// flag, which trigger_process_all clears again.
trigger_object Sentinel;
int32_t Count;
// Host uids wait here between creation and the binding pass.
int32_t Host_uids[OBJ_MAX_OBJECTS];

constexpr int32_t GUN_CLASS_PROPERTY_13 = 13;
constexpr int32_t AI_MODE_COMBAT = 3;
constexpr int32_t MECH_LEVEL_TRIGGER_UID = 20436;

// An empty ring is the sentinel pointing at itself, so linking and unlinking need no special case
// at either end. Triggers still in the ring are dropped from it without being touched.
void list_reset() {
    Sentinel.next = Sentinel.prev = &Sentinel;
    Count = 0;
}

void add_scaled(vector3* v, const vector3* d, float s) {
    v->x += d->x * s;
    v->y += d->y * s;
    v->z += d->z * s;
}

// The strict player test, used by the player kind, use key and key item rules. The non-player,
// vehicle and shot rules use the wider is_or_carries_player.
bool players_entity(const game_object* obj) { return obj_is_entity(obj) && obj_is_player(obj); }
bool is_or_carries_player(const game_object* obj) { return obj_get_player_entity(obj, nullptr); }
const entity* as_entity(const game_object* obj) {
    return obj_is_entity(obj) ? reinterpret_cast<const entity*>(obj) : nullptr;
}

// The low 16 bits of the handle index Host_uids: handle 0x00030012 gives slot 0x12, which is 18.
int32_t slot_of(const trigger_object* t) { return t->head.handle & 0xFFFF; }

// The kind is compared as well as the target, because other link kinds keep indices or uids in the
// same field and one could equal a handle by chance.
bool lists(const trigger_object* t, object_handle handle) {
    for (int32_t k = 0; k < t->link_count; ++k)
        if (t->links[k].kind == EVENT_LINK_OBJECT && t->links[k].target == handle) return true;
    return false;
}

// A weapon that still has to be tested is judged by its parent, the object that fired it. Anything
// other than a weapon passes only when the caller has already tested the hit, so walking into a
// shot trigger does not set it off.
bool shot_allowed(const game_object* a, bool already_tested) {
    if (a->type == OBJ_WEAPON) {
        const game_object* owner = already_tested ? a : obj_from_handle(a->parent);
        return is_or_carries_player(owner);
    }
    return already_tested && is_or_carries_player(a);
}

// The item is asked of the player's entity alone; other activators pass. A negative key_item means
// that no item is needed, and a player's entity with no player record counts as lacking it.
bool lacks_key_item(const trigger_object* t, const game_object* a) {
    if (t->key_item < 0 || !players_entity(a)) return false;
    const player* p = obj_get_player(a);
    return p == nullptr || player_item_count(p, t->key_item) <= 0;
}

bool mech_level() { return std::strstr(Level_file_name, "l10s1c") != nullptr; }

// The path since the last position is tested rather than the end point, so a fast object cannot
// jump over a thin trigger between two steps. The one-way flag matters for boxes only, since
// spheres are decided first.
bool inside_shape(const trigger_object* t, const game_object* a) {
    if (t->shape == 0) return trigger_segment_hits_sphere(t, &a->previous_position, &a->position);
    if (t->flags & TRIGGER_ONE_WAY) return trigger_crosses_front_face(t, &a->previous_position, &a->position);
    return trigger_segment_hits_box(t, &a->previous_position, &a->position);
}

void play_row(const char* name, game_object* on) {
    const int32_t row = foley_find(name);
    if (row < 0) return;
    if (on != nullptr) foley_play_on_object(row, on);
    else foley_play(row);
}

// The object's type decides what a link does: entities are unhidden, flagged clutter acts as a
// switch, triggers are enabled and movers are started.
void send_object_link(trigger_object* t, game_object* obj, object_handle activator) {
    switch (obj->type) {
    case OBJ_ENTITY: obj_unhide(obj); break;
    case OBJ_CLUTTER: {
        auto* c = reinterpret_cast<clutter_object*>(obj);
        if (c->type == nullptr || !(c->type->flags & CLUTTER_NO_BULLET_DAMAGE)) break;
        clutter_toggle_skin(obj->handle);
        play_row("Button Pressed", obj);
        // The links go out before trigger_fire raises the count, hence the + 1. With a limit of 2
        // and a count of 0, 1 < 2 leaves a firing and the markers restart; with a count of 1, 2 <
        // 2 fails and they are removed.
        const bool firings_left = t->max_activations == -1 || t->activation_count + 1 < t->max_activations;
        for (int32_t k = 0; k < t->link_count; ++k) {
            game_object* linked = obj_from_handle(t->links[k].kind == EVENT_LINK_OBJECT ? t->links[k].target : -1);
            if (linked == nullptr || linked->type != OBJ_CLUTTER) continue;
            if (firings_left) hud_restart_marker(linked->handle, t->reset_delay_ms);
            else hud_remove_marker(linked->handle);
        }
        break;
    }
    case OBJ_TRIGGER: trigger_enable(reinterpret_cast<trigger_object*>(obj)); break;
    case OBJ_MOVER: mover_activate(obj->handle, t->head.handle, activator); break;
    default: break;
    }
}

// The level reader's creator: the object, then its uid, links and off flag.
trigger_object* create_for_reader(const level_trigger_record* r, int32_t uid, const level_link* links, int32_t count) {
    // The parent and clutter uids are stored by trigger_create_from_level; the links are added
    // here as unresolved uids, cut to TRIGGER_MAX_LINKS so that the fixed array cannot overflow.
    trigger_object* t = trigger_create_from_level(r);
    if (t == nullptr) return nullptr;
    t->head.uid = uid;
    t->link_count = count < TRIGGER_MAX_LINKS ? count : TRIGGER_MAX_LINKS;
    for (int32_t k = 0; k < t->link_count; ++k) t->links[k] = {links[k].value, EVENT_LINK_UNRESOLVED};
    if (t->flags & TRIGGER_OFF) trigger_disable(t);
    return t;
}

// Copies each trigger's links into the reader's own link type, lets the callback rewrite them with
// the host and the required clutter, and copies the results back. Host_uids is set to -1
// afterwards, so a second pass has no old uid to bind.
void visit_links(void (*fix)(level_link* links, int32_t count, int32_t* parent, int32_t* second)) {
    for (trigger_object* t = trigger_first(); t != nullptr; t = trigger_next(t)) {
        level_link slots[TRIGGER_MAX_LINKS];
        for (int32_t k = 0; k < t->link_count; ++k) slots[k] = {t->links[k].target, t->links[k].kind};
        int32_t host = Host_uids[slot_of(t)];
        int32_t clutter = t->required_clutter;
        fix(slots, t->link_count, &host, &clutter);
        for (int32_t k = 0; k < t->link_count; ++k) t->links[k] = {slots[k].value, slots[k].kind};
        t->required_clutter = clutter;
        Host_uids[slot_of(t)] = -1;
        // Only a host that resolves to a live object is attached, and then with no offset and an
        // identity rotation relative to it.
        if (obj_from_handle(host) != nullptr) {
            t->head.host = host;
            t->head.host_offset_position = {0, 0, 0};
            matrix_identity(&t->head.host_offset_orientation);
        }
    }
}

}  // namespace

// The level reader reaches this code through these calls, so this has to run before a level is
// read.
void trigger_init() {
    list_reset();
    Level_object_calls.trigger_exists_for_settings = trigger_exists_for_settings;
    Level_object_calls.trigger_create_from_level = create_for_reader;
    Level_object_calls.trigger_visit_links = visit_links;
}

// The record must carry the bit of the current difficulty and that of the current language. On
// hard in French it needs both TRIGGER_HARD and TRIGGER_FRENCH. A setting without a case leaves
// its mask at 0, which any flags satisfy.
bool trigger_exists_for_settings(uint32_t flags) {
    uint32_t difficulty = 0, language = 0;
    switch (gameplay_get_difficulty()) {
    case 0: difficulty = TRIGGER_EASY; break;
    case 1: difficulty = TRIGGER_MEDIUM; break;
    case 2: difficulty = TRIGGER_HARD; break;
    default: break;
    }
    switch (lang_current()) {
    case LANG_ENGLISH: language = TRIGGER_ENGLISH; break;
    case LANG_GERMAN: language = TRIGGER_GERMAN; break;
    case LANG_FRENCH: language = TRIGGER_FRENCH; break;
    default: break;
    }
    return (flags & difficulty) == difficulty && (flags & language) == language;
}

// Shape 0 is a sphere and shape 1 a box; other values create nothing. The box extents are full
// edge lengths, so extents of 2, 3 and 6 have a diagonal of 7 and give a collision radius of 3.5.
trigger_object* trigger_create_from_level(const level_trigger_record* r) {
    if (r->shape != 0 && r->shape != 1) return nullptr;
    // A null next means the ring was never set up, so a trigger created before trigger_init still
    // finds a valid list.
    if (Sentinel.next == nullptr) list_reset();
    obj_create_info info;
    obj_create_info_init(&info);
    info.position = r->position;
    info.orientation = r->shape == 1 ? r->orientation : matrix3{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // A box reaches the pairs' sphere tests by its half diagonal.
    info.radius = r->shape == 0 ? r->radius : 0.5f * vector_length(&r->extents);
    info.physics_flags = PF_COLLIDE;
    info.create_flags = OBJ_CREATE_NO_MESH;
    g_room* room = Level_state.static_solid != nullptr
                       ? g_solid_find_room(Level_state.static_solid, nullptr, &r->position, &r->position)
                       : nullptr;
    game_object* obj = obj_create(OBJ_TRIGGER, 0, OBJ_HANDLE_NONE, &info, 0, room);
    if (obj == nullptr) return nullptr;
    auto* t = reinterpret_cast<trigger_object*>(obj);
    t->shape = r->shape;
    t->reset_delay_ms = r->reset_ms;
    t->max_activations = r->activation_limit;
    t->activation_count = 0;
    t->last_activation_time = -1.0f;
    t->flags = r->flags;
    t->activation_kind = r->button;
    t->inside_delay = r->values[1];
    t->switch_rearm_delay = r->values[0];
    t->team = static_cast<int16_t>(r->value);
    // Still a uid at this point, as is required_clutter below; visit_links turns both into
    // handles. The refusing rules look required_clutter up as a handle and so depend on that pass.
    Host_uids[slot_of(t)] = r->parent_uid;
    t->required_clutter = r->second_uid;
    t->key_item = r->item_name[0] != '\0' ? item_find_type(r->item_name) : -1;
    t->box_size = r->shape == 1 ? r->extents : vector3{0, 0, 0};
    t->link_count = 0;
    // A delay of zero makes the reset timer count as elapsed, so rule 4 does not hold back the
    // first activation. The inside timer is cleared instead, which marks the wait as not yet
    // begun.
    timestamp_set(t->reset_timer, 0);
    timestamp_clear(t->inside_timer);
    // Linked in just before the sentinel, at the tail, so walks visit triggers in the order of
    // their creation.
    t->prev = Sentinel.prev;
    t->next = &Sentinel;
    Sentinel.prev->next = t;
    Sentinel.prev = t;
    ++Count;
    obj_collidable_set(obj);
    return t;
}

// A null next marks a trigger that is not in the ring, so a second call does nothing and Count is
// lowered once. The links are dropped too, leaving nothing to send.
void trigger_unlink(trigger_object* t) {
    if (t == nullptr || t->next == nullptr) return;
    t->prev->next = t->next;
    t->next->prev = t->prev;
    t->next = t->prev = nullptr;
    t->link_count = 0;
    --Count;
}

int32_t trigger_count() { return Count; }
// Null when the ring is empty and also before it has been set up. Together with trigger_next it
// hides the sentinel from callers, who must not treat it as a real trigger.
trigger_object* trigger_first() { return Sentinel.next != nullptr && Sentinel.next != &Sentinel ? Sentinel.next : nullptr; }
trigger_object* trigger_next(const trigger_object* t) { return t->next != &Sentinel ? t->next : nullptr; }

// Returns the number of the first rule that refuses the activator, or 0 when none does. The order
// decides which number is reported when several rules apply. The shape and the inside delay are
// not looked at here.
int32_t trigger_refusing_rule(trigger_object* t, game_object* a, bool use_key, bool already_tested) {
    if (a == nullptr) return 1;
    // An attached trigger whose host is gone counts as switched off, although its flag stays
    // unchanged.
    if ((t->flags & TRIGGER_OFF) || ((t->flags & TRIGGER_ATTACHED) && obj_from_handle(t->head.host) == nullptr))
        return 1;
    // Set by trigger_fire and cleared by trigger_process_all, so several offers in between cannot
    // fire the trigger twice.
    if (t->flags & TRIGGER_FIRED) return 2;
    // A limit of -1 means unlimited. Level start and explosion triggers are refused here because
    // trigger_fire_all_at_start and trigger_notify_explosion fire them.
    if ((t->max_activations != -1 && t->activation_count >= t->max_activations) ||
        (t->flags & TRIGGER_LEVEL_START) || t->activation_kind == TRIGGER_KIND_EXPLOSION)
        return 3;
    if (!timestamp_elapsed(t->reset_timer)) return 4;
    const entity* e = as_entity(a);
    switch (t->activation_kind) {
    case TRIGGER_KIND_PLAYER:
        // The shot flag lets other objects past this rule, because the activator may be the weapon
        // in flight; rule 10 then checks who fired it.
        if (!players_entity(a) && !(t->flags & TRIGGER_SHOT)) return 5;
        break;
    case TRIGGER_KIND_NON_PLAYER:
        if (is_or_carries_player(a)) return 6;
        if ((t->flags & TRIGGER_COMBAT_ONLY) && !(e != nullptr && entity_ai_mode(e) == AI_MODE_COMBAT)) return 6;
        if ((t->flags & TRIGGER_GUN_PROPERTY) &&
            !(e != nullptr && e->current_gun != nullptr && e->current_gun->gun_class_has_flag(GUN_CLASS_PROPERTY_13)))
            return 6;
        break;
    case TRIGGER_KIND_VEHICLE:
        if (e == nullptr || !entity_is_vehicle(e) || !is_or_carries_player(a)) return 7;
        break;
    case TRIGGER_KIND_LISTED:
        if (!lists(t, a->handle)) return 8;
        break;
    default: break;
    }
    // Asked of the player's entity alone: other activators set off a use trigger without the key.
    if ((t->flags & TRIGGER_USE) && players_entity(a) && !use_key) return 9;
    if ((t->flags & TRIGGER_SHOT) && !shot_allowed(a, already_tested)) return 10;
    if ((t->flags & TRIGGER_VEHICLE) && !(e != nullptr && entity_is_in_vehicle(e))) return 11;
    if (t->required_clutter != -1 && obj_from_handle(t->required_clutter) == nullptr) return 12;
    // A negative team leaves the trigger open to all teams, and activators that are not entities
    // are not held to it.
    if (Multiplayer_active && e != nullptr && t->team >= 0 && a->team != t->team) return 13;
    if (lacks_key_item(t, a)) return 14;
    return 0;
}

bool trigger_can_activate(trigger_object* t, game_object* a, bool use_key, bool already_tested) {
    return trigger_refusing_rule(t, a, use_key, already_tested) == 0;
}

// Returns true once an offer gets through the rules, the shape and the delay. With already_tested
// the caller vouches for the hit and the shape test is skipped.
bool trigger_try_activate(trigger_object* t, game_object* a, bool use_key, bool already_tested) {
    if (t == nullptr) return false;
    if (!trigger_can_activate(t, a, use_key, already_tested) || (!already_tested && !inside_shape(t, a))) {
        // A refused offer or one outside the shape drops the running wait, so the next accepted
        // offer starts the delay from the beginning.
        if (t->inside_delay > 0.0f) timestamp_clear(t->inside_timer);
        return false;
    }
    // One trigger of one level works only while the local player's entity is hosted by a mech. The
    // level name is checked as well because a uid is unique only within its own level.
    if (t->head.uid == MECH_LEVEL_TRIGGER_UID && mech_level() && Local_player_entity != nullptr) {
        const entity* host = entity_from_handle(Local_player_entity->head.host);
        if (host == nullptr || !entity_is_mech(host)) return false;
    }
    if (t->inside_delay > 0.0f) {
        // The first accepted offer starts the wait and is turned down, and later ones are turned
        // down until it has elapsed. The delay is rounded to the nearest millisecond: 1.25 seconds
        // gives 1250.
        if (!timestamp_valid(t->inside_timer)) {
            timestamp_set(t->inside_timer, static_cast<int>(t->inside_delay * 1000.0f + 0.5f));
            return false;
        }
        if (!timestamp_elapsed(t->inside_timer)) return false;
        timestamp_clear(t->inside_timer);
    }
    if (!trigger_fire(t, a->handle) && use_key) play_row("Negative Beep", nullptr);
    return true;
}

bool trigger_try_all(game_object* activator, bool use_key) {
    bool any = false;
    for (trigger_object* t = trigger_first(); t != nullptr;) {
        trigger_object* next = trigger_next(t);  // firing may delete it, never unlink it at once
        // The call stands before the || so that it runs even when any is already true; the other
        // way round, the first success would keep the remaining triggers from being offered.
        any = trigger_try_activate(t, activator, use_key, false) || any;
        t = next;
    }
    return any;
}

// Checks just the kind, the off flag and the volume. For a sphere of radius 5, an explosion offset
// by 3, 4 and 0 gives 25 <= 25 and still counts as a hit.
bool trigger_notify_explosion(const vector3* position) {
    bool any = false;
    for (trigger_object* t = trigger_first(); t != nullptr; t = trigger_next(t)) {
        if (t->activation_kind != TRIGGER_KIND_EXPLOSION || (t->flags & TRIGGER_OFF)) continue;
        bool hit;
        if (t->shape == 0) {
            vector3 d;
            vector_sub(&d, position, &t->head.position);
            hit = vector_dot(&d, &d) <= t->head.radius * t->head.radius;
        } else {
            hit = obox_contains_point(position, &t->head.position, &t->head.orientation, &t->box_size);
        }
        if (!hit) continue;
        if (trigger_fire(t, OBJ_HANDLE_NONE)) any = true;
        // An explosion trigger works once and stays off until something enables it again.
        t->flags |= TRIGGER_OFF;
    }
    return any;
}

bool trigger_fire(trigger_object* t, object_handle activator) {
    if (t == nullptr) return false;
    const game_object* by = obj_from_handle(activator);
    // In an arena match a hidden entity cannot set off a trigger. The check comes before the links
    // are sent, so a refusal changes nothing.
    if (Multiplayer_active && multi_is_arena() && obj_is_entity(by) && obj_is_hidden(by)) return false;
    trigger_send_links(t, activator);
    t->activation_count += 1;
    // Level start triggers are kept even when their count reaches the limit. The lines below still
    // write to the trigger after obj_delete, so they rely on the deletion not freeing it at once.
    if (t->max_activations != -1 && t->activation_count >= t->max_activations && !(t->flags & TRIGGER_LEVEL_START))
        obj_delete(&t->head);
    if (t->reset_delay_ms > 0) timestamp_set(t->reset_timer, t->reset_delay_ms);
    t->last_activation_time = Level_time;
    player* p = obj_get_player(by);
    if (p != nullptr && t->key_item >= 0 && (t->flags & TRIGGER_USE_KEY_ITEM)) {
        // Searched from the end, so the item of that type nearest the end of the inventory is
        // used, and the break limits it to one. It is selected first because player_use_item is
        // given the player and no item.
        for (int32_t i = p->inventory_count - 1; i >= 0; --i) {
            if (p->inventory[i].type != t->key_item) continue;
            p->inventory_selected = i;
            player_use_item(p);
            break;
        }
    }
    t->flags |= TRIGGER_FIRED;
    return true;
}

// Links go out in their stored order. The meaning of the target follows from the kind: an event
// index, a conversation, an object handle or an ambient's uid. Other kinds, including unresolved
// links, are passed over.
void trigger_send_links(trigger_object* t, object_handle activator) {
    for (int32_t k = 0; k < t->link_count; ++k) {
        const event_link& l = t->links[k];
        switch (l.kind) {
        case EVENT_LINK_EVENT: event_activate_by_index(l.target, t->head.handle, activator); break;
        case EVENT_LINK_CONVERSATION: link_conversation_start(l.target); break;
        case EVENT_LINK_OBJECT:
            if (game_object* obj = event_link_object(l.target)) send_object_link(t, obj, activator);
            break;
        case EVENT_LINK_OTHER_UID: ambient_start_by_uid(l.target); break;
        default: break;
        }
    }
}

void trigger_fire_all_at_start() {
    for (trigger_object* t = trigger_first(); t != nullptr; t = trigger_next(t))
        if ((t->flags & TRIGGER_LEVEL_START) && !(t->flags & TRIGGER_OFF)) trigger_fire(t, OBJ_HANDLE_NONE);
}

// Reopens the triggers for another firing, then lets those hosted by a living entity follow its
// visibility. For these the off flag is rewritten on every pass, so an enable or disable from
// elsewhere lasts only until the next one.
void trigger_process_all() {
    for (trigger_object* t = trigger_first(); t != nullptr; t = trigger_next(t)) {
        t->flags &= ~TRIGGER_FIRED;
        const entity* host = entity_from_handle(t->head.host);
        if (host == nullptr || entity_is_dead(host)) continue;
        if (obj_is_hidden(&host->head)) trigger_disable(t);
        else trigger_enable(t);
    }
}

trigger_object* trigger_from_handle(object_handle handle) {
    game_object* obj = obj_from_handle(handle);
    return obj != nullptr && obj->type == OBJ_TRIGGER ? reinterpret_cast<trigger_object*>(obj) : nullptr;
}

// The uid -1 finds nothing, so triggers that carry -1 as their uid cannot be picked by accident.
// With duplicates the earliest created one wins.
trigger_object* trigger_find_by_uid(int32_t uid) {
    if (uid == -1) return nullptr;
    for (trigger_object* t = trigger_first(); t != nullptr; t = trigger_next(t))
        if (t->head.uid == uid) return t;
    return nullptr;
}

void trigger_enable(trigger_object* t) {
    if (t != nullptr) t->flags &= ~TRIGGER_OFF;
}
void trigger_disable(trigger_object* t) {
    if (t != nullptr) t->flags |= TRIGGER_OFF;
}
bool trigger_is_shoot_activated(const trigger_object* t) { return (t->flags & TRIGGER_SHOT) != 0; }

bool trigger_segment_hits_sphere(const trigger_object* t, const vector3* start, const vector3* end) {
    vector3 hit;
    return intersect_segment_sphere(&hit, start, end, &t->head.position, t->head.radius);
}

// The end point is tested first, so an object standing still or moving wholly inside the box
// counts without relying on the segment test.
bool trigger_segment_hits_box(const trigger_object* t, const vector3* start, const vector3* end) {
    if (obox_contains_point(end, &t->head.position, &t->head.orientation, &t->box_size)) return true;
    vector3 hit;
    return intersect_segment_obox(&t->head.position, &t->head.orientation, &t->box_size, start, end, &hit);
}

// True when the path leaves through the front face, moving along the forward axis from behind the
// face to beyond it. Entering from the front does not count.
bool trigger_crosses_front_face(const trigger_object* t, const vector3* start, const vector3* end) {
    const matrix3& m = t->head.orientation;
    vector3 back;
    vector_sub(&back, start, end);
    // The vector points from the end back to the start, so a dot product of zero or more means
    // moving backwards or sideways. The length check rejects an object that has hardly moved.
    if (vector_length(&back) <= 0.00001f || vector_dot(&back, &m.forward) >= 0.0f) return false;
    // The front face: half the depth ahead of the centre, spanned by the right and up axes.
    vector3 face = t->head.position;
    add_scaled(&face, &m.forward, t->box_size.z * 0.5f);
    vector3 a, b;
    vector_sub(&a, start, &face);
    vector_sub(&b, end, &face);
    const float da = vector_dot(&a, &m.forward), db = vector_dot(&b, &m.forward);
    // These are signed distances from the face, with positive values ahead of it. The start must
    // lie on or behind the face and the end on or ahead of it.
    if (da > 0.0f || db < 0.0f) return false;
    // The fraction of the path at which the face is met: with da = -1 and db = 3 it is -1 / -4 =
    // 0.25. Equal distances would divide by zero, so the start is taken instead.
    const float s = da == db ? 0.0f : da / (da - db);
    vector3 p = {a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s};
    return std::fabs(vector_dot(&p, &m.right)) <= t->box_size.x * 0.5f &&
           std::fabs(vector_dot(&p, &m.up)) <= t->box_size.y * 0.5f;
}

int32_t trigger_activation_kind(const trigger_object* t) { return t->activation_kind; }
uint32_t trigger_flags(const trigger_object* t) { return t->flags; }
bool trigger_lists_object(const trigger_object* t, object_handle obj) { return lists(t, obj); }
int32_t trigger_shape(const trigger_object* t) { return t->shape; }
float trigger_radius(const trigger_object* t) { return t->head.radius; }
vector3 trigger_box_size(const trigger_object* t) { return t->box_size; }

// A sphere is drawn only if there is a view player and the line from the eye to its centre is
// clear. A one-way box also gets a thin white slab on its front face, the one
// trigger_crosses_front_face tests.
void trigger_draw_debug(trigger_object* t) {
    gr_set_color(0, 0, 255, 150);
    if (t->shape == 0) {
        vector3 eye;
        matrix3 orient;
        if (Render_view_player == nullptr) return;
        player_get_view_camera(Render_view_player, &eye, &orient);
        collide_hit hit;
        hit.fraction = 1.0f;
        if (!collide_line(&eye, &t->head.position, LINE_FIRST_HIT | LINE_CLASS_20, &hit))
            gr_3d_sphere(&t->head.position, t->head.radius, GR_MODE_FLAT);
        return;
    }
    gr_3d_box(&t->head.position, &t->head.orientation, &t->box_size, GR_MODE_FLAT);
    if (t->flags & TRIGGER_ONE_WAY) {
        vector3 face = t->head.position;
        add_scaled(&face, &t->head.orientation.forward, t->box_size.z * 0.5f);
        const vector3 thin = {t->box_size.x, t->box_size.y, 0.0001f};
        gr_set_color(255, 255, 255, 150);
        gr_3d_box(&face, &t->head.orientation, &thin, GR_MODE_FLAT);
    }
}

void trigger_bind_all() { level_objects_fixup_triggers(); }
