// Force feedback of the players: effect types to motor rumbles and per-player blocking.
#include "player_weapons/player_rumble.h"

#include "audio_input/bindings.h"
#include "audio_input/force_feedback.h"
#include "core/console.h"
#include "core/timer.h"
#include "entities/entity.h"
#include "multiplayer/multi.h"
#include "objects/object.h"
#include "player_weapons/player.h"
#include "player_weapons/player_controls.h"

// Turns a rumble type into a duration and strength, starts it on the player's controller and keeps
// further requests out while it runs. ffb_play_effect does the filtering, finds the slot, asks
// kind_of for the numbers and marks the slot as running. ffb_frame has to be called regularly,
// since it alone frees a slot when its blocking time is over; an endless rumble holds its slot
// until one of the stop functions or the reset clears it. Controller, options and entity are read
// through Services, which can be replaced.
bool Force_feedback = true;

static console_command Cmd_force_feedback_record;
// The lambda runs during static initialisation, which registers the switch without a call from
// elsewhere; the pointer exists only to trigger it.
[[maybe_unused]] static console_command* const Cmd_force_feedback = [] {
    console_command* c = console_register_bool(&Cmd_force_feedback_record, "force_feedback", &Force_feedback, "Force_feedback");
    Cmd_force_feedback_record.help = "Toggle force feedback";
    return c;
}();

// While running is set, a valid timestamp means a timed rumble and an invalid one an endless
// rumble. ffb_frame and ffb_stop_untimed_entity tell the two apart by this alone.
struct ffb_slot {
    timestamp_unpaused rumble;
    bool running;
};
static ffb_slot Slots[MAX_LOCAL_PLAYERS];

// Outside multiplayer any non-null player maps to slot 0. In multiplayer the slot is the player's
// index among the local players, and a player who is not local gets -1, which callers take as no
// rumble.
int ffb_player_slot(player* p)
{
    if (!p) return -1;
    if (!Multiplayer_active) return 0;
    int n = multi_local_player_count();
    if (n > MAX_LOCAL_PLAYERS) n = MAX_LOCAL_PLAYERS;
    for (int i = 0; i < n; ++i)
        if (Local_players[i] == p) return i;
    return -1;
}

static int default_controller(player* p)
{
    control_config* config = player_get_controls(p);
    return config ? config->controller : -1;
}

static const ffb_player_services Default_services = {default_controller, player_option_byte, player_entity_handle};
static ffb_player_services Services = Default_services;

// The table is copied, so the caller's structure need not outlive the call.
void ffb_set_player_services(const ffb_player_services* services) { Services = services ? *services : Default_services; }

static int player_controller(player* p) { return Services.controller(p); }

void ffb_play(player* p, int type) { ffb_play_effect(p, type, 1.0f); }
void ffb_play_scaled(player* p, int type, float strength) { ffb_play_effect(p, type, strength); }

struct ffb_kind {
    int ms;         // 0 endless
    int magnitude;  // fixed magnitude, or the base of a strength-scaled one
    int scaled;     // added times strength squared (0 for fixed)
    // The block may outlast the rumble: type 2 shakes for 500 ms but keeps the slot closed for 800
    // ms.
    int block_ms;   // 0 endless (no timestamp)
};

// Type 0 plays whatever the options say, types 4 to 15 need option_a, and types 1, 2, 3, 16 and 17
// need option_b. False means that nothing is to be played, either because the option is off or the
// type is unknown.
static bool kind_of(int type, uint8_t option_a, uint8_t option_b, ffb_kind* k)
{
    if (type == 0) {
        *k = {100, 255, 0, 100};
        return true;
    }
    if (option_a && type >= 4 && type <= 15) {
        switch (type) {
        case 4:
        case 13: *k = {50, 230, 0, 50}; return true;
        case 5: *k = {0, 170, 0, 0}; return true;
        case 6: *k = {50, 180, 0, 50}; return true;
        case 7:
        case 12: *k = {80, 255, 0, 80}; return true;
        case 8:
        case 10: *k = {0, 200, 0, 0}; return true;
        case 9: *k = {120, 200, 0, 120}; return true;
        default: *k = {120, 210, 0, 120}; return true;  // 11, 14, 15
        }
    }
    if (option_b) {
        switch (type) {
        case 1: *k = {500, 128, 127, 500}; return true;
        case 2: *k = {500, 128, 127, 800}; return true;
        case 3: *k = {500, 210, 0, 500}; return true;
        case 16: *k = {500, 100, 155, 500}; return true;
        case 17: *k = {120, 200, 0, 120}; return true;
        default: break;
        }
    }
    return false;
}

void ffb_play_effect(player* p, int type, float strength)
{
    if (!Force_feedback || !p) return;
    if (p == Main_player && Last_input_was_kbm) return;
    if (multi_is_arena()) {
        object_handle h = Services.entity(p);
        if (entity_from_handle(h) && obj_is_hidden(obj_from_handle(h))) return;
    }
    int slot = ffb_player_slot(p);
    // A request that arrives during a running rumble is dropped, not queued, even if it is
    // stronger.
    if (slot < 0 || Slots[slot].running) return;
    // Not-a-number counts as no strength.
    float s = strength > 0.0f ? (strength < 1.0f ? strength : 1.0f) : 0.0f;
    ffb_kind k;
    if (!kind_of(type, Services.option(p, 1), Services.option(p, 2), &k)) return;
    // Squaring keeps weak hits faint: type 1 at strength 0.5 gives 128 + 127 * 0.25, cut to 159,
    // while full strength gives 255.
    int magnitude = k.magnitude + static_cast<int>(static_cast<float>(k.scaled) * s * s);
    int controller = player_controller(p);
    if (k.ms > 0) {
        ffb_rumble(controller, 0, k.ms, magnitude);
        timestamp_unpaused_set(Slots[slot].rumble, k.block_ms);
    } else {
        ffb_rumble_endless(controller, false, magnitude);
        // Without a valid timestamp ffb_frame never frees this slot, so whoever starts an endless
        // type must also see that it is stopped.
        timestamp_unpaused_invalidate(Slots[slot].rumble);
    }
    Slots[slot].running = true;
}

static int slot_count() { return Multiplayer_active ? MAX_LOCAL_PLAYERS : 1; }

void ffb_frame()
{
    for (int i = 0; i < slot_count(); ++i) {
        ffb_slot& s = Slots[i];
        if (timestamp_unpaused_valid(s.rumble) && timestamp_unpaused_elapsed(s.rumble)) {
            timestamp_unpaused_invalidate(s.rumble);
            s.running = false;
        }
    }
    ffb_purge_finished();
}

// Frees the slot and silences the motor with an endless rumble of magnitude 0. player_update calls
// this on each update while the player has no living entity, so repeated calls must stay harmless.
void ffb_stop_entity(player* p)
{
    int slot = ffb_player_slot(p);
    if (slot < 0) return;
    Slots[slot].running = false;
    ffb_rumble_endless(player_controller(p), false, 0);
}

template <typename F> static void for_local_players(F f)
{
    if (Multiplayer_active) {
        for (int i = 0; i < MAX_LOCAL_PLAYERS; ++i)
            if (Local_players[i]) f(Local_players[i]);
    } else if (Main_player) {
        f(Main_player);
    }
}

void ffb_stop_all_players()
{
    for_local_players([](player* p) { ffb_stop_entity(p); });
}

void ffb_stop_untimed_entity(player* p)
{
    int slot = ffb_player_slot(p);
    if (slot >= 0 && !timestamp_unpaused_valid(Slots[slot].rumble)) ffb_stop_entity(p);
}

void ffb_stop_untimed()
{
    for_local_players([](player* p) { ffb_stop_untimed_entity(p); });
}

bool ffb_slot_running(int slot) { return slot >= 0 && slot < MAX_LOCAL_PLAYERS && Slots[slot].running; }

// Returns the slots and the switch to their starting state but keeps the installed services;
// ffb_set_player_services with null restores those.
void ffb_reset_module()
{
    ffb_stop_all(true);
    for (ffb_slot& s : Slots) {
        timestamp_unpaused_invalidate(s.rumble);
        s.running = false;
    }
    Force_feedback = true;
}
