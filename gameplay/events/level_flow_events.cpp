// Level flow events.
#include "gameplay/events/level_flow_events.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "audio_input/game_sound.h"
#include "core/console.h"
#include "core/fatal_error.h"
#include "core/game_state.h"
#include "entities/entity.h"
#include "entities/persona.h"
#include "gameplay/cutscene.h"
#include "gameplay/events/event_local.h"
#include "gameplay/gameplay.h"
#include "gameplay/level_lifecycle.h"
#include "gameplay/level_messages.h"
#include "gameplay/objective.h"
#include "interface/hud.h"
#include "interface/screens/endgame.h"
#include "objects/object_frame.h"
#include "objects/object_pool.h"
#include "player_weapons/player.h"
#include "world/level_file.h"
#include "world/level_scripting.h"

namespace {

// Files before this version give Objective_Create no difficulty enables.
constexpr int32_t OBJECTIVE_ENABLES_SINCE = 286;

// One class serves the flow types that need no more than a few values. The type decides what
// value_1 and value_2 mean, so turn_on, turn_off and level_flow_event_fill must agree on it. Level
// changes and objectives have classes of their own.
struct level_flow_event : event_base {
    void turn_on() override;
    void turn_off() override;
    int32_t value_1 = 0;  // message index, pitch range, hint number, x
    int32_t value_2 = 0;  // speaker uid, yaw range, y
    int32_t persona = -1;
    int32_t sound = -1;
    int32_t time_ms = 0;
    char text[LEVEL_MESSAGE_TEXT_SIZE] = {};
};

// An argument past the end yields a shared zero entry instead of null, so callers can read any
// field without checking the count.
const level_event_arg* arg(const level_event_record* r, int32_t i) {
    static const level_event_arg none{'I', 0, 0.0f, ""};
    return i < r->arg_count ? &r->args[i] : &none;
}
int32_t arg_i(const level_event_record* r, int32_t i) { return arg(r, i)->i; }
float arg_f(const level_event_record* r, int32_t i) { return arg(r, i)->f; }
const char* arg_s(const level_event_record* r, int32_t i) {
    const char* s = arg(r, i)->s;
    return s != nullptr ? s : "";
}

// AI modes in which an entity may be made to speak a level message.
bool may_speak(const entity* e) {
    switch (e->ai_mode) {
    case 1: case 2: case 4: case 9: case 13: case 14: return true;
    default: return false;
    }
}

// Takes one of three routes: with no speaker uid and no persona the sound is simply played, with a
// persona it goes to the HUD if there is text, and with a speaker uid the entity says it. A
// speaker that is missing, dead or in an unsuitable AI mode drops the message; it does not fall
// back to the HUD.
void speak_message(const level_flow_event& m) {
    if (m.value_2 <= 0) {
        if (m.persona < 0)
            snd_play(m.sound, 0, 0.0f, 1.0f);
        else if (m.text[0] != '\0')
            hud_play_persona_message(m.text, m.persona, m.sound, nullptr);
        return;
    }
    entity* speaker = entity_from_uid(m.value_2);
    if (speaker == nullptr || entity_is_dead(speaker) || !may_speak(speaker) || m.sound == -1) return;
    entity_say(speaker, m.sound, true);
    persona_hold_speech(m.sound);
}

// Handed to player_start_blackout as its callback, so the demo state is requested from there and
// not by the event itself.
void demo_end_done(player*) { gamestate_set(GS_DEMO, false); }

// Difficulty 1 reads enabled[1], which came from record argument 3. A difficulty outside 0 to 2
// counts as not enabled and keeps the index inside the array.
bool enabled_now(const objective_event& o) {
    const int32_t d = gameplay_get_difficulty();
    return d >= 0 && d < 3 && o.enabled[d] != 0;
}

// Relies on the objective types being numbered without gaps. Objective_Clear_All lies in the range
// too but is a level_flow_event, so callers that cast to objective_event must exclude it.
bool is_objective_type(int32_t type) {
    return type >= EVENT_OBJECTIVE_CREATE && type <= EVENT_WHEN_OBJECTIVE_FAILED;
}

}  // namespace

void level_flow_event::turn_on() {
    switch (type) {
    case EVENT_MESSAGE: speak_message(*this); break;
    // The event's own uid selects the cutscene.
    case EVENT_CUTSCENE_START: cutscene_start(uid); break;
    case EVENT_ENDGAME: gameplay_end_campaign(); break;
    case EVENT_DEMO_END:
        if (Main_player != nullptr && Local_player_entity != nullptr) {
            player_start_blackout(Main_player, 1.0f, demo_end_done);
            Main_player->flags |= PF_PLAYER_BLACKOUT_HOLD;
        }
        break;
    case EVENT_ENABLE_CUTSCENE_CONTROL: cutscene_set_control(true, value_1, value_2); break;
    case EVENT_HINT: hud_show_hint(value_1); break;
    case EVENT_OBJECTIVE_CLEAR_ALL: objective_clear_all(); break;
    case EVENT_DRAW_STRING: hud_set_center_message(text, value_1, value_2, time_ms); break;
    default: break;
    }
}

void level_flow_event::turn_off() {
    if (type == EVENT_ENABLE_CUTSCENE_CONTROL) cutscene_set_control(false, value_1, value_2);
}

// Starts the move to another level. The checks, and level_set_next with them, come before the
// player or Level_transfer is touched, so a refused change leaves both as they were.
void load_level_event::turn_on() {
    entity* e = Local_player_entity;
    if (!usable || endgame_is_set() || e == nullptr || (e->head.flags & OF_DELETED)) return;
    const size_t length = std::strlen(level);
    // Does nothing when the named level is the one running. For "dock.zql" the first 4 characters
    // are compared and the current name must then have a dot at index 4, so "dock2.zql" is not
    // taken for it. The length test keeps the subtraction from wrapping.
    if (length >= 4 && strncasecmp(level, Level_file_name, length - 4) == 0 && Level_file_name[length - 4] == '.') return;
    if (!level_set_next(level)) return;
    if (entity_is_in_vehicle(e))
        if (game_object* vehicle = obj_from_handle(e->head.host)) obj_hide(vehicle);
    for (player* p : Local_players)
        if (p != nullptr && (p->flags & PF_PLAYER_ON_TURRET)) p->flags |= PF_PLAYER_LEAVE_TURRET_ON_LOAD;
    std::snprintf(Level_transfer.marker, sizeof Level_transfer.marker, "%s", marker);
    obj_update_room(&e->head);
    e->head.flags |= OF_PERSISTENT;
    // Stored relative to this event, not as a world position: a player at x 12 with the event at x
    // 10 gives 2.
    Level_transfer.offset = {e->head.position.x - position.x, e->head.position.y - position.y,
                             e->head.position.z - position.z};
    obj_free_mesh_instance(&e->head);
    Level_transfer.keep_position = keep_position;
    gamestate_set(GS_LEVEL_EXIT, true);
    // An empty movie name leaves whatever Level_transfer.movie already holds.
    if (movie[0] != '\0') std::snprintf(Level_transfer.movie, sizeof Level_transfer.movie, "%s", movie);
}

void objective_event::turn_on() {
    if (objective == nullptr) return;
    switch (type) {
    case EVENT_OBJECTIVE_CREATE:
        // The mask keeps the low byte of the kind, so 257 is passed as 1.
        if (enabled_now(*this)) objective_add(objective, add_kind & 0xFF);
        break;
    case EVENT_OBJECTIVE_DELETE: objective_remove(objective); break;
    case EVENT_OBJECTIVE_CHANGE:
        if (replacement != nullptr) objective_replace(objective, replacement);
        break;
    case EVENT_OBJECTIVE_SUCCEED:
        if (enabled_now(*this)) {
            objective_succeed(objective);
            // Karma goes with the difficulty enable and is changed on every enabled on, whether or
            // not the objective had succeeded before.
            player_change_karma(karma);
        }
        break;
    case EVENT_OBJECTIVE_FAIL: objective_fail(objective); break;
    case EVENT_OBJECTIVE_HAS_SUCCEEDED:
        // This is a test made at the moment of the signal: the links fire if the objective has
        // succeeded by now, and otherwise the signal ends here. event_forwards_links returns false
        // for this type so that the links do not fire regardless.
        if (objective_has_succeeded(objective)) event_fire_links(this, -1, -1, true);
        break;
    case EVENT_OBJECTIVE_HAS_FAILED:
        if (objective_has_failed(objective)) event_fire_links(this, -1, -1, true);
        break;
    default: break;
    }
}

// The When types need no signal, as they check their objective on each step. The links are fired
// again on every step on which the test holds and the event is not disabled.
void objective_event::process() {
    event_base::process();
    if ((flags & EVENT_FLAG_DISABLED) || objective == nullptr) return;
    if (type == EVENT_WHEN_OBJECTIVE_SUCCEEDED && objective_has_succeeded(objective))
        event_fire_links(this, -1, -1, true);
    if (type == EVENT_WHEN_OBJECTIVE_FAILED && objective_has_failed(objective)) event_fire_links(this, -1, -1, true);
}

// event_class_memory returns null for anything above 512 bytes, so a class that outgrew the slot
// would otherwise fail only when a level creates it.
static_assert(sizeof(level_flow_event) <= 512 && sizeof(load_level_event) <= 512 && sizeof(objective_event) <= 512,
              "a level flow event fits one slot of the events' level memory");

// The class chosen here must match the cast level_flow_event_fill makes for the same type.
event_base* level_flow_event_new(int32_t type) {
    switch (type) {
    case EVENT_MESSAGE:
    case EVENT_CUTSCENE_START:
    case EVENT_ENDGAME:
    case EVENT_DEMO_END:
    case EVENT_ENABLE_CUTSCENE_CONTROL:
    case EVENT_HINT:
    case EVENT_DRAW_STRING:
    case EVENT_OBJECTIVE_CLEAR_ALL: return event_make<level_flow_event>();
    case EVENT_LOAD_LEVEL: return event_make<load_level_event>();
    default: return is_objective_type(type) && type != EVENT_OBJECTIVE_CLEAR_ALL ? event_make<objective_event>() : nullptr;
    }
}

// Returns false in one case, an Objective_Create whose objective is not found.
bool level_flow_event_fill(event_base* e, const level_event_record* r) {
    if (e->type == EVENT_LOAD_LEVEL) {
        auto* l = static_cast<load_level_event*>(e);
        std::snprintf(l->marker, sizeof l->marker, "%s", arg_s(r, 3));
        const char* name = arg_s(r, 0);
        const bool has_extension = strcasestr(name, ".zql") != nullptr;
        const int32_t written = std::snprintf(l->level, sizeof l->level, "%s%s", name, has_extension ? "" : ".zql");
        // snprintf returns the length it wanted to write, so a value of the buffer size or more
        // means the name was cut. turn_on ignores an event marked unusable.
        l->usable = written >= 0 && written < static_cast<int32_t>(sizeof l->level);
        if (!l->usable) {
            console_printf("Load_Level: level name too long: %s\n", name);
            l->level[0] = '\0';
        }
        std::snprintf(l->movie, sizeof l->movie, "%s", arg_s(r, 1));
        l->keep_position = arg(r, 2)->i != 0;
        return true;
    }
    if (is_objective_type(e->type) && e->type != EVENT_OBJECTIVE_CLEAR_ALL) {
        auto* o = static_cast<objective_event*>(e);
        const char* name = arg_s(r, 0);
        o->objective = objective_find(name);
        // Succeed stops the game on an unknown name, whereas the types not tested here keep a null
        // objective and do nothing in turn_on and process.
        if (e->type == EVENT_OBJECTIVE_SUCCEED && o->objective == nullptr) fatal_error("%s not in objectives .tbl file", name);
        if (e->type == EVENT_OBJECTIVE_CREATE && o->objective == nullptr) return false;
        if (e->type == EVENT_OBJECTIVE_CHANGE) o->replacement = objective_find(arg_s(r, 1));
        if (e->type == EVENT_OBJECTIVE_CREATE || e->type == EVENT_OBJECTIVE_SUCCEED) {
            if (e->type == EVENT_OBJECTIVE_CREATE) o->add_kind = arg_i(r, 1);
            else o->karma = arg_i(r, 1);
            const bool old = e->type == EVENT_OBJECTIVE_CREATE && Level_state.version < OBJECTIVE_ENABLES_SINCE;
            // The three enables are arguments 2 to 4, one per difficulty, and a missing one reads
            // as 0, disabled. An Objective_Create from a version 285 level has all three set to 1
            // instead.
            for (int32_t k = 0; k < 3; ++k) o->enabled[k] = old ? 1 : arg_i(r, 2 + k);
        }
        return true;
    }
    // The remaining types take no arguments and keep their defaults.
    if (e->type != EVENT_MESSAGE && e->type != EVENT_ENABLE_CUTSCENE_CONTROL && e->type != EVENT_HINT &&
        e->type != EVENT_DRAW_STRING)
        return true;
    auto* f = static_cast<level_flow_event*>(e);
    switch (e->type) {
    case EVENT_MESSAGE: {
        f->value_1 = arg_i(r, 0);
        // Text and sound are looked up now from the message index, so turn_on works from the
        // stored copies.
        level_get_message(f->value_1, f->text, sizeof f->text, &f->sound);
        const char* persona = arg_s(r, 1);
        f->persona = persona[0] != '\0' ? hud_find_persona(persona) : -1;
        f->value_2 = arg_i(r, 2);
        break;
    }
    case EVENT_ENABLE_CUTSCENE_CONTROL:
        f->value_1 = arg_i(r, 0);
        f->value_2 = arg_i(r, 1);
        break;
    case EVENT_HINT: f->value_1 = arg_i(r, 0); break;
    case EVENT_DRAW_STRING:
        // The limit of 64 is lower than the field's own size, so at most 63 characters are kept.
        std::snprintf(f->text, 64, "%s", arg_s(r, 0));
        f->time_ms = static_cast<int32_t>(arg_f(r, 1) * 1000.0f);
        f->value_1 = arg_i(r, 2);
        f->value_2 = arg_i(r, 3);
        break;
    default: break;
    }
    return true;
}

// The pointer leads into the event itself, so it is good only until the event memory is reset.
const char* event_marker_name(const event_base* e) {
    return e != nullptr && e->type == EVENT_LOAD_LEVEL ? static_cast<const load_level_event*>(e)->marker : nullptr;
}
