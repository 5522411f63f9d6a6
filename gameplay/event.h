// Level events: the typed records a level is scripted with, their table (475), creation from the
// level file, link binding, signal delivery (limit, disabled, delay, pass-through) and the
// per-step process. Signals run synchronously; nesting deeper than EVENT_MAX_DEPTH is dropped so
// a loop of links cannot exhaust the stack, and a signal or an event step that has spent its
// budget of activations goes no further, so links that fan out and loop back (a storm) cannot
// hold a frame for ever. Events live in the events' level memory, reset with
// the table at each level initialisation. Main thread only; event_init runs once at start-up.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/timer.h"
#include "core/vector.h"

constexpr int32_t EVENT_MAX = 475;
constexpr int32_t EVENT_MAX_LINKS = 8;
constexpr int32_t EVENT_TYPE_COUNT = 123;
constexpr int32_t EVENT_MAX_DEPTH = 64;  // nested activations before a signal is dropped
// Activations one signal may cause, and all signals between two event steps; far above what a
// level's chains need, far below what a frame can afford.
constexpr int32_t EVENT_SIGNAL_BUDGET = 1024;
constexpr int32_t EVENT_STEP_BUDGET = 4096;

enum event_link_kind : int32_t {
    EVENT_LINK_UNRESOLVED = -1,
    EVENT_LINK_EVENT = 0,
    EVENT_LINK_CONVERSATION = 1,
    EVENT_LINK_OBJECT = 2,
    EVENT_LINK_OTHER_UID = 3,
    EVENT_LINK_NAV_POINT = 4,
};

struct event_link {
    int32_t target;
    int32_t kind;
};

enum : uint32_t {
    EVENT_FLAG_DISABLED = 0x1,
    EVENT_FLAG_DONE = 0x2,
};

// The types this code names; the rest are known by number and name only.
enum : int32_t {
    EVENT_REMOVE_OBJECT = 2,
    EVENT_INVERT = 3,
    EVENT_TELEPORT = 4,
    EVENT_SHOOT_AT = 8,
    EVENT_WHEN_DEAD = 14,
    EVENT_CONTINUOUS_DAMAGE = 15,
    EVENT_CYCLIC_TIMER = 18,
    EVENT_LOAD_LEVEL = 19,
    EVENT_DROP_POINT_MARKER = 21,
    EVENT_SWITCH = 26,
    EVENT_GOAL_CREATE = 28,
    EVENT_GOAL_CHECK = 29,
    EVENT_GOAL_SET = 30,
    EVENT_ALARM = 37,
    EVENT_GO_UNDERCOVER = 38,
    EVENT_DELAY = 39,
    EVENT_WHEN_HIT = 42,
    EVENT_MODIFY_ROTATING_MOVER = 52,
    EVENT_ENABLE_NAVPOINT = 54,
    EVENT_PLAY_EXPLOSION = 55,
    EVENT_COUNTDOWN_BEGIN = 58,
    EVENT_COUNTDOWN_END = 59,
    EVENT_WHEN_COUNTDOWN_OVER = 60,
    EVENT_WHEN_ENTER_VEHICLE = 61,
    EVENT_WHEN_TRY_EXIT_VEHICLE = 62,
    EVENT_WHEN_COUNTDOWN_REACHES = 66,
    EVENT_WHEN_LIFE_REACHES = 68,
    EVENT_WHEN_ARMOR_REACHES = 69,
    EVENT_REVERSE_MOVER = 70,
    EVENT_AND = 71,
    EVENT_WHEN_REACT_TO_PLAYER = 74,
    EVENT_OBJECTIVE_HAS_SUCCEEDED = 82,
    EVENT_OBJECTIVE_HAS_FAILED = 83,
    EVENT_WHEN_GOAL_SATISFIED = 86,
    EVENT_ENTITY_RESPAWN = 88,
    EVENT_DRIP_GENERATOR = 92,
    EVENT_DEBUG_MESSAGE = 97,
    EVENT_RAIN = 87,
    EVENT_CARVEX_PREGAME = 108,
    EVENT_UNHIDE_WHEN_DEAD = 117,
};

// The base of the event classes. The four operations keep their slot order: a no-op, turn-on,
// turn-off and the per-step process (derived processes run the base step first).
struct event_base {
    virtual void event_noop() {}
    virtual void turn_on();
    virtual void turn_off();
    virtual void process();

    int32_t uid = 0;
    int32_t type = 0;
    int32_t id = 0;
    float delay = 0.0f;
    int32_t activation_limit = -1;
    int32_t activations = 0;
    timestamp delay_timer;
    int32_t link_count = 0;
    event_link links[EVENT_MAX_LINKS] = {};
    int32_t activator = -1;
    int32_t source = -1;
    uint32_t flags = 0;
    uint8_t pending_signal = 0;
    vector3 position = {0, 0, 0};
    matrix3 orientation = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

// Start-up and level initialisation.
void event_init();
void event_clear_all();

// A new event of the type 0..122 at the position, stored at the end of the table while it has
// room (else created and never run); none for any other type or when the level memory is full.
event_base* event_create(const vector3* position, int32_t type);
event_base* event_new_of_type(int32_t type);
event_base* event_from_index(int32_t id);
event_base* event_find_by_uid(int32_t uid);
event_base* event_find_by_name(const char* name);
int32_t event_count();
// The id that event links hold (-1 for none).
int32_t event_get_handle(const event_base* e);
// The event type of a type name as the level file stores it (0..122, any case), -1 when unknown.
int32_t event_type_from_name(const char* name);
const char* event_type_name(int32_t type);
// False for the eleven types that signal their links themselves.
bool event_forwards_links(int32_t type);

// Signals: on (1) or off (0), with the sending trigger or mover, the causing object and the
// sender's uid (-1 none).
void event_activate(event_base* e, int32_t source, int32_t activator, int32_t sender_uid, int32_t on);
void event_activate_by_index(int32_t id, int32_t source, int32_t activator);
void event_fire_links(event_base* e, int32_t source, int32_t activator, bool on);
// One link's signal; a mover takes an off signal only when `stop_movers` (the Invert form).
void event_send_on_link(const event_link* link, int32_t sender_uid, int32_t source, int32_t activator);
void event_send_off_link(const event_link* link, int32_t sender_uid, int32_t source, int32_t activator,
                         bool stop_movers = false);
// Signals dropped for nesting too deep since the level began.
int32_t event_dropped_signals();
// Signals dropped since the level began because their signal's or the step's budget was spent.
int32_t event_stormed_signals();
// Milliseconds by which the delayed event whose links are being sent fired late (0 otherwise).
int32_t event_lateness_ms();

void event_process_all();
// The level start's holes: a carve at every Carvex_Pregame event, in table order, cut at once.
void event_start_pregame_carves();
void event_disable(event_base* e);
void event_enable(event_base* e);
void event_draw(event_base* e);
void event_draw_all();

// Every event link naming the uid is bound to the handle again (link kind 2).
void event_rebind_links(int32_t uid, int32_t handle);
// The binding pass over every event's links, in table order (the level reader's fix-up).
void event_bind_all();

// Console switches.
extern bool Render_events;
extern bool No_respawn;
