// Events from the level file and the binding of their links: the creator and walk the level
// reader calls, the uid look-up of the binding order, and the rebinding at the player's spawn.
#include <cstring>

#include "gameplay/conversation.h"
#include "gameplay/event.h"
#include "entities/entity.h"
#include "gameplay/events/ai_events.h"
#include "gameplay/events/entity_state_events.h"
#include "gameplay/events/environment_events.h"
#include "gameplay/events/event_local.h"
#include "gameplay/events/level_flow_events.h"
#include "gameplay/events/logic_events.h"
#include "gameplay/events/player_events.h"
#include "gameplay/events/world_events.h"
#include "world/level_file.h"
#include "world/level_scripting.h"

namespace {

// For these types create_from_level copies the record's orientation into the event; for the rest
// it leaves what event_create set.
bool keeps_orientation(int32_t type) {
    return type == EVENT_TELEPORT || type == EVENT_ALARM || type == EVENT_PLAY_EXPLOSION ||
           type == EVENT_DROP_POINT_MARKER;
}

// Runs the fill functions one after another on the same event, whatever its type.
// entity_state_event_fill falls through to an empty default for types it does not handle, so the
// chain needs no dispatch here.
event_base* create_from_level(const level_event_record* r) {
    event_base* e = event_create(&r->position, r->type);
    if (e == nullptr) return nullptr;
    // An objective event naming no objective keeps its slot and never acts: no uid, no links.
    if (!level_flow_event_fill(e, r)) return e;
    logic_event_fill(e, r);
    ai_event_fill(e, r);
    entity_state_event_fill(e, r);
    player_event_fill(e, r);
    world_event_fill(e, r);
    environment_event_fill(e, r);
    e->delay = r->delay;
    e->activation_limit = static_cast<int32_t>(r->second_value);
    e->activations = 0;
    e->uid = r->uid;
    if (keeps_orientation(r->type)) e->orientation = r->orientation;
    // Links beyond EVENT_MAX_LINKS are dropped, which keeps the writes inside the event's fixed
    // array.
    const int32_t count = r->link_count < EVENT_MAX_LINKS ? r->link_count : EVENT_MAX_LINKS;
    // Each link starts out as a raw uid of kind EVENT_LINK_UNRESOLVED.
    // entity_respawn_bind_template and event_rebind_links both look for that kind.
    for (int32_t k = 0; k < count; ++k) e->links[k] = {r->links[k].value, EVENT_LINK_UNRESOLVED};
    e->link_count = count;
    return e;
}

// Copies each event's links into level_link slots, lets fix rewrite them in place, then writes
// values and kinds back.
void visit_links(void (*fix)(int32_t type, level_link* links, int32_t count, int32_t* uids)) {
    for (int32_t i = 0; i < Events.count; ++i) {
        event_base* e = Events.table[i];
        // Has to run before the slots are filled: it searches the links while they are still uids,
        // and it shortens link_count when it takes a template out.
        if (e->type == EVENT_ENTITY_RESPAWN) entity_respawn_bind_template(static_cast<entity_respawn_event*>(e));
        level_link slots[EVENT_MAX_LINKS];
        for (int32_t k = 0; k < e->link_count; ++k) slots[k] = {e->links[k].target, e->links[k].kind};
        // The uids a type keeps beside its links become handles with them.
        int32_t uids[2] = {-1, -1};
        // At most one of the two pointers is set, since both depend on the event's single type. An
        // unused uid slot stays -1.
        auto* shoot = e->type == EVENT_SHOOT_AT ? static_cast<shoot_at_event*>(e) : nullptr;
        auto* unhide = e->type == EVENT_UNHIDE_WHEN_DEAD ? static_cast<unhide_when_dead_event*>(e) : nullptr;
        if (shoot != nullptr) uids[0] = shoot->target;
        if (unhide != nullptr) uids[0] = unhide->watched, uids[1] = unhide->shown;
        // fix gets a null uids pointer for types that keep no uid outside their links.
        fix(e->type, slots, e->link_count, shoot != nullptr || unhide != nullptr ? uids : nullptr);
        if (shoot != nullptr) shoot->target = uids[0];
        if (unhide != nullptr) unhide->watched = uids[0], unhide->shown = uids[1];
        for (int32_t k = 0; k < e->link_count; ++k) e->links[k] = {slots[k].value, slots[k].kind};
    }
}

int32_t event_id_of_uid(int32_t uid) { return event_get_handle(event_find_by_uid(uid)); }

// Gives -1 when no entity has the uid.
int32_t entity_handle_of_uid(int32_t uid) {
    const entity* e = entity_from_uid(uid);
    return e != nullptr ? e->head.handle : -1;
}

}  // namespace

// An index below zero or past arg_count reads as 0, so a record with fewer arguments than its type
// expects still fills every field.
int32_t event_arg_i(const level_event_record* r, int32_t i) { return i >= 0 && i < r->arg_count ? r->args[i].i : 0; }
float event_arg_f(const level_event_record* r, int32_t i) { return i >= 0 && i < r->arg_count ? r->args[i].f : 0.0f; }
// A null string becomes "" as well, so callers can compare the result without a null test.
const char* event_arg_s(const level_event_record* r, int32_t i) {
    const char* s = i >= 0 && i < r->arg_count ? r->args[i].s : nullptr;
    return s != nullptr ? s : "";
}

// The creator, the walk and the uid look-ups have internal linkage, so the level code reaches them
// through these pointers. They must be set before a level is read.
void event_install_level_calls() {
    Level_scripting_calls.event_type_from_name = event_type_from_name;
    Level_scripting_calls.event_create = create_from_level;
    Level_scripting_calls.event_visit_links = visit_links;
    Level_scripting_calls.entity_from_uid = entity_handle_of_uid;
    Level_link_lookups.event_handle = event_id_of_uid;
    conversation_install_level_calls();
}

void event_bind_all() { level_scripting_fixup_events(); }

// Turns links that still hold the uid into object links with the given handle. For uid 12, a link
// {12, unresolved} becomes {handle, object}.
void event_rebind_links(int32_t uid, int32_t handle) {
    for (int32_t i = 0; i < Events.count; ++i) {
        event_base* e = Events.table[i];
        for (int32_t k = 0; k < e->link_count; ++k) {
            event_link& l = e->links[k];
            // The kind is tested because a bound link holds a handle, which may happen to equal
            // the uid and must then stay as it is.
            const bool by_uid = l.kind == EVENT_LINK_UNRESOLVED || l.kind == EVENT_LINK_OTHER_UID;
            if (by_uid && l.target == uid) l = {handle, EVENT_LINK_OBJECT};
        }
    }
}

