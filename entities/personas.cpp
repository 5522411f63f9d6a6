// Voices: personas.tbl, the chatter throttle that every AI voice shares, speech on the eye, and
// the pain, death, delayed and idle lines.
#include "entities/persona.h"

#include <cstring>
#include <strings.h>

#include "audio_input/game_sound.h"
#include "core/cfile.h"
#include "core/random.h"
#include "core/table_parser.h"
#include "core/timer.h"
#include "entities/ai_seams.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "gameplay/foley.h"
#include "graphics/gr_view.h"
#include "multiplayer/multi.h"

persona Personas[PERSONA_MAX];
int32_t Persona_count;

// The order is the file format: personas_load demands these keys one after another for each
// persona, and a key's index is its line kind, so "$Pain:" at 15 is PERSONA_PAIN. Moving or
// inserting a key shifts the enum values and the ranges in chatty() with it.
const char* const Persona_line_keys[PERSONA_LINES] = {
    "$Alert:", "$Cower:", "$Flee:", "$Use Good:", "$Use Bad:", "$Timeout:", "$AI Solo VS Player Solo:",
    "$AI Group VS Player Solo:", "$AI Solo VS Player Group:", "$AI Group VS Player Group:", "$Flush Out Target:",
    "$React To Friendly Death:", "$Congratulate:", "$Panic:", "$Bomb:", "$Pain:", "$Death:", "$Fall Scream:",
    "$Alert Above:", "$Alert Below:", "$Alert Right:", "$Alert Left:", "$Teammate Advance:", "$Teammate Retreat:",
    "$Team Advance:", "$Team Retreat:", "$Acknowledge:", "$Throw Grenade:", "$Grenade Alert:",
};

namespace {

constexpr int32_t PAIN_MS = 2000;
constexpr int32_t PROCESSED_OWN_PAIN_MS = 4000;
constexpr float REMARK_RANGE = 2.0f;

// One timer for the whole game rather than one per entity: a chatty line from one speaker silences
// the chatty lines of the others until it runs out.
timestamp Chatter_timer;
timestamp Processed_pain_timer;

// Kinds outside this set, such as pain (15), death (16) and grenade alert (28), neither wait for
// the chatter timer nor re-arm it.
bool chatty(int32_t kind)
{
    return kind == 0 || kind == 1 || kind == 2 || (kind >= 5 && kind <= 12) || (kind >= 18 && kind <= 21) ||
           kind == 27;
}

// A timer that is not set is not running.
bool running(timestamp t) { return timestamp_valid(t) && !timestamp_elapsed(t); }

// An entity without a persona, a stale index and an unknown kind all give -1, the same answer as a
// persona with no such line, so callers test for one value only.
int32_t line_of(const entity* e, int32_t kind)
{
    if (e->persona < 0 || e->persona >= Persona_count || kind < 0 || kind >= PERSONA_LINES) return -1;
    return Personas[e->persona].lines[kind];
}

}  // namespace

void personas_reset_timers()
{
    timestamp_clear(Chatter_timer);
    timestamp_clear(Processed_pain_timer);
}

void entity_pain_timer_reset() { timestamp_clear(Processed_pain_timer); }

void personas_load()
{
    // Filling with 0xFF bytes makes each int32_t read -1, so slots the table never reaches hold
    // "no line" rather than row 0.
    for (persona& p : Personas) std::memset(p.lines, 0xFF, sizeof p.lines);
    Persona_count = 0;
    parse_state p;
    parse_init(&p);
    parse_open_required(&p, "personas.tbl", FILE_PATH_DEFAULT);
    parse_required_string(&p, "#Personas");
    int32_t seen = 0;
    while (!parse_optional_string(&p, "#End")) {
        // The count is checked before the slot is touched: a 64th persona makes seen 64 and ends
        // the loop before Personas[63], one past the end, could be written. The rest of the table
        // is then left unread.
        if (++seen > PERSONA_MAX) break;
        persona& r = Personas[Persona_count];
        parse_required_string(&p, "$Name:");
        parse_string(&p, r.name, sizeof r.name);
        for (int32_t k = 0; k < PERSONA_LINES; ++k) {
            parse_required_string(&p, Persona_line_keys[k]);
            char row[FOLEY_NAME_SIZE];
            parse_string(&p, row, sizeof row);
            r.lines[k] = foley_find(row);
        }
        ++Persona_count;
    }
    parse_close(&p);
    parse_destroy(&p);
}

int32_t persona_find(const char* name)
{
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < Persona_count; ++i)
        if (strcasecmp(Personas[i].name, name) == 0) return i;
    return -1;
}

// Asking has a side effect: a chatty kind that passes arms the timer whether or not the caller
// plays the row, so ask only when about to speak. A missing row returns before the timer is looked
// at and costs the others nothing.
int32_t entity_persona_line(entity* e, int32_t kind)
{
    const int32_t row = line_of(e, kind);
    if (row < 0 || !chatty(kind)) return row;
    if (running(Chatter_timer)) return -1;
    timestamp_set_random(Chatter_timer, 2000, 4000);
    return row;
}

void persona_hold_speech(int32_t sound)
{
    // Seconds to milliseconds: a sound of 3.2 s holds chatter back for 3200 ms, in place of
    // whatever time was left.
    timestamp_set(Chatter_timer, static_cast<int>(snd_length(sound) * 1000.0f));
}

int32_t entity_say(entity* e, int32_t sound, bool move_mouth)
{
    // This comes before the stop below, so a line that was throttled or missing (-1) does not cut
    // off what the entity is already saying.
    if (sound < 0 || entity_is_dead(e)) return -1;
    entity_stop_speech(e);
    if (move_mouth && e->head.character != nullptr && !Multiplayer_active) {
        const entity_class* c = e->cls;
        if (c == nullptr || c->lod_count == 0 || gr_lod_distance(&e->head.position) < c->lod_distances[0]) {
            timestamp_set(e->mouth_timer, 0);
            e->mouth_value = 0.0f;
        }
    }
    e->speech = snd_play_3d(sound, &e->eye_position, 1.0f, 0, 0);
    return e->speech;
}

int32_t entity_say_row(entity* e, int32_t row, bool move_mouth)
{
    return entity_say(e, foley_pick_sound(row), move_mouth);
}

bool entity_is_speaking(const entity* e) { return snd_is_playing(e->speech); }

void entity_stop_speech(entity* e)
{
    if (e->speech >= 0) snd_stop(e->speech);
    // Forgetting the handle makes a second stop do nothing.
    e->speech = -1;
}

void entity_voice_hurt(entity* e)
{
    if (entity_is_player(e) && (!Multiplayer_active || multi_local_player_count() == 1) &&
        !(e->entity_flags4 & EF4_FALL_SCREAM))
        return;
    if (e->head.life <= 0.0f) {
        // A persona without a death line leaves here, so it gives no fall scream either.
        // EF_DEATH_CRY keeps further hits on the body from crying again.
        if (line_of(e, PERSONA_DEATH) < 0 || (e->entity_flags & EF_DEATH_CRY)) return;
        int32_t row = -1;
        if (e->entity_flags4 & EF4_FALL_SCREAM) {
            row = line_of(e, PERSONA_FALL_SCREAM);
            e->entity_flags4 &= ~EF4_FALL_SCREAM;
        } else if (!(e->entity_flags & EF_GIB_ON_DEATH)) {
            row = line_of(e, PERSONA_DEATH);
        }
        if (row >= 0) foley_play_on_object(row, &e->head.position, true);
        // Set even when no row was chosen: a death with EF_GIB_ON_DEATH is silent but still counts
        // as having cried.
        e->entity_flags |= EF_DEATH_CRY;
        return;
    }
    if ((entity_is_player(e) && entity_is_dead(e)) || e->ai_mode == 1 || e->ai_mode == 17 || running(e->pain_timer))
        return;
    const bool processed = e->cls != nullptr && (e->cls->flags & ECF_PROCESSED);
    // Entities of an ECF_PROCESSED class share one pain timer on top of their own. If A cries at 0
    // s, B stays silent at 1 s and may cry from 2 s, while A itself waits until 4 s. Other classes
    // only wait out their own 2 s.
    if (processed && running(Processed_pain_timer)) return;
    if (processed) {
        timestamp_set(Processed_pain_timer, PAIN_MS);
        timestamp_set(e->pain_timer, PROCESSED_OWN_PAIN_MS);
    } else {
        timestamp_set(e->pain_timer, PAIN_MS);
    }
    const int32_t row = entity_persona_line(e, PERSONA_PAIN);
    // Pain keeps its own handle apart from e->speech, so a cry neither stops the entity's speech
    // nor overlaps an earlier cry.
    if (row >= 0 && !snd_is_playing(e->pain_sound)) e->pain_sound = foley_play_on_object(row, &e->head.position, true);
}

void entity_delayed_voice_check(entity* e)
{
    // A muted entity leaves with its timer still set, so the pending line comes once the mute is
    // lifted.
    if (Multiplayer_active || !timestamp_valid(e->voice_timer) || !timestamp_elapsed(e->voice_timer) ||
        (e->entity_flags2 & EF2_MUTE))
        return;
    timestamp_clear(e->voice_timer);
    constexpr uint32_t CONGRATULATE = 0x20000000u, FRIEND_DIED = 0x40000000u;
    // The flag is cleared before the line is asked for, so a line the throttle refuses is dropped,
    // not retried. With both flags set only the congratulation is handled; the other flag stays
    // until voice_timer is set and runs out again.
    if (e->ai_flags & CONGRATULATE) {
        e->ai_flags &= ~CONGRATULATE;
        entity_say_row(e, entity_persona_line(e, PERSONA_CONGRATULATE), true);
    } else if (e->ai_flags & FRIEND_DIED) {
        e->ai_flags &= ~FRIEND_DIED;
        entity_say_row(e, entity_persona_line(e, PERSONA_REACT_TO_FRIENDLY_DEATH), true);
    }
}

void entity_idle_remark(entity* e)
{
    entity* p = Local_player_entity;
    if (p == nullptr || !entity_is_humanoid(e) || entity_is_dead(e) || entity_is_player(e) || entity_is_speaking(e) ||
        (e->entity_flags2 & EF2_MUTE) || (e->ai_mode != AI_MODE_WAIT && e->ai_mode != AI_MODE_FOLLOW_WAYPOINTS) ||
        !entity_weapon_holstered(p))
        return;
    const bool near = vector_distance(&p->head.position, &e->head.position) < REMARK_RANGE;
    // The remark takes two visits: the first with the player near starts a wait of 6 to 10 s, and
    // the one after it runs out speaks only if the player is near then. Stepping away in between
    // goes unnoticed.
    if (!timestamp_valid(e->remark_timer)) {
        if (near) timestamp_set_random(e->remark_timer, 6000, 10000);
        return;
    }
    if (!timestamp_elapsed(e->remark_timer)) return;
    timestamp_clear(e->remark_timer);
    if (!near) return;
    entity_stop_idle_action(e);
    vector3 toward;
    vector_sub(&toward, &p->eye_position, &e->eye_position);
    if (vector_normalize_safe_get_length(&toward) > 0.0f) matrix_from_unit_forward(&e->eye_orientation, &toward);
    // Picked here and not through entity_say_row, because a row can hold several sounds and the
    // wait below needs the length of the very one played. A 2 s remark holds the walker at its
    // waypoint for 2500 ms.
    const int32_t sound = foley_pick_sound(entity_persona_line(e, PERSONA_TIMEOUT));
    entity_say(e, sound, true);
    if (e->ai_mode == AI_MODE_FOLLOW_WAYPOINTS && sound >= 0)
        timestamp_set(e->ai.waypoint_wait_timer, static_cast<int>((snd_length(sound) + 0.5f) * 1000.0f));
}

float entity_say_length(int32_t row)
{
    // The longest sound of the row, so that whichever is picked the line holds its speaker.
    if (row < 0 || row >= Foley_row_count) return 0.0f;
    float longest = 0.0f;
    const foley_row& r = Foley_rows[row];
    for (int32_t i = 0; i < r.count; ++i) {
        const float length = snd_length(r.sounds[i]);
        if (length > longest) longest = length;
    }
    return longest;
}
