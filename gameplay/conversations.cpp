// Conversations: the records, the active list and the per-frame step of each running one.
#include "gameplay/conversation.h"

#include <cstring>

#include "audio_input/game_sound.h"
#include "audio_input/sound_core.h"
#include "entities/ai.h"
#include "entities/entity.h"
#include "entities/motion.h"
#include "entities/persona.h"
#include "gameplay/event.h"
#include "gameplay/trigger.h"
#include "interface/hud.h"
#include "models/character.h"
#include "objects/mover.h"
#include "objects/object.h"
#include "player_weapons/gun.h"
#include "world/level_file.h"

namespace {

// Runs scripted conversations from a fixed table, with a packed list of pointers to those in
// progress. conversation_start only binds speakers and puts the conversation on the list;
// conversation_process_all then steps each one, which waits for the current voice, then for the
// line's delay, fires the end link and starts the next line. Links can activate events, other
// conversations, triggers or movers, so the list may change in the middle of a step. A
// conversation leaves the list after its last line, when it is stopped, or when a world speaker is
// lost.
conversation Records[CONVERSATION_MAX];
int32_t Record_count;
conversation* Active[CONVERSATION_MAX];
int32_t Active_count;

// Rounds to the nearest millisecond and turns negative times into 0: 1.5 gives 1500, -1 gives 0.
int32_t hold_ms(float seconds) {
    const float ms = seconds * 1000.0f + 0.5f;
    return ms > 0.0f ? static_cast<int32_t>(ms) : 0;
}

bool world_line(const level_conversation_line& l) { return l.persona < 0; }

int32_t active_index(const conversation* c) {
    for (int32_t i = 0; i < Active_count; ++i)
        if (Active[i] == c) return i;
    return -1;
}

// Silences the lines and takes the conversation off the active list; one that is not on the list
// only has its voices stopped.
void stop_voices(conversation* c) {
    for (int32_t k = 0; k < c->record.line_count; ++k) {
        conversation_line_state& s = c->lines[k];
        if (s.voice != -1) snd_stop(s.voice);
        s.voice = -1;
        s.playing = false;
    }
    const int32_t i = active_index(c);
    if (i < 0) return;
    // Closes the gap and keeps the start order: with 5 active and i = 1, the 3 pointers behind it
    // move down by one.
    std::memmove(&Active[i], &Active[i + 1], sizeof Active[0] * static_cast<size_t>(Active_count - i - 1));
    --Active_count;
}

// The line's voice: an entity says it in the world, or its persona over the radio.
void speak(conversation* c, int32_t index, entity* speaker) {
    level_conversation_line& l = c->record.lines[index];
    conversation_line_state& s = c->lines[index];
    // A line without text gets no voice, but start_line still marks it as playing, so its delay
    // and links run as usual.
    if (l.text[0] == '\0') return;
    snd_set_min_distance(l.sound, c->record.value);
    if (world_line(l)) {
        if (speaker != nullptr && speaker->ai_mode != AI_BERSERK) {
            s.voice = entity_say(speaker, l.sound, true);
            persona_hold_speech(l.sound);
        }
    } else {
        s.voice = hud_play_persona_message(l.text, l.persona, l.sound, nullptr);
    }
}

// Starts the voice, animation, start link and look-at of one line, then makes it the current one
// for process to wait on.
void start_line(conversation* c, int32_t index) {
    level_conversation_line& l = c->record.lines[index];
    conversation_line_state& s = c->lines[index];
    entity* speaker = world_line(l) ? entity_from_uid(l.speaker) : nullptr;
    speak(c, index, speaker);
    s.playing = true;
    const float length = l.sound != -1 ? snd_length(l.sound) : 0.0f;
    // The look-at lasts for the voice plus the line's delay, with 2 seconds standing in for a
    // missing length: a delay of 0.5 and a voice of 3 seconds give 3500 ms.
    const int32_t hold = hold_ms(l.value + (length > 0.0f ? length : 2.0f));
    if (l.name[0] != '\0' && speaker != nullptr && speaker->head.character != nullptr)
        character_instance_play(speaker->head.character, l.name, 1.0f, false, entity_anim_group(speaker, -1));
    if (l.values[1] != -1) conversation_fire_link(l.values[1]);
    // Only a waiting speaker is turned to its target; one in another AI mode keeps what it is
    // doing.
    if (l.values[0] != -1 && speaker != nullptr && speaker->ai_mode == AI_WAIT)
        if (entity* target = entity_from_uid(l.values[0])) {
            speaker->ai.look_at_target = target->head.handle;
            ai_set_mode(speaker, AI_LOOK_AT);
            timestamp_set(speaker->ai.mode_timer, hold);
        }
    c->current_line = index;
}

// One step: checks the speakers, finishes the current line if its time is over, then starts the
// next or ends the conversation.
void process(conversation* c) {
    level_conversation& r = c->record;
    for (int32_t k = 0; k < r.line_count; ++k) {
        if (!world_line(r.lines[k])) continue;
        entity* speaker = entity_from_handle(c->lines[k].speaker);
        // Losing any world speaker, even one whose line is already over, ends the whole
        // conversation. The check also catches null, which the idle timer access below relies on.
        if (conversation_speaker_dead(speaker)) {
            stop_voices(c);
            return;
        }
        // Pushed 30 to 60 seconds ahead on each step, so the idle timer does not run out while the
        // speaker is in a conversation.
        timestamp_set_random(speaker->ai.idle_timer, 30000, 60000);
    }
    if (c->current_line >= 0) {
        level_conversation_line& l = r.lines[c->current_line];
        conversation_line_state& s = c->lines[c->current_line];
        // The delay is armed once, on the step that finds the voice finished. A delay of 0.5 waits
        // 500 ms, or 2500 ms with the sound off.
        if (s.playing && !snd_is_playing(s.voice)) {
            s.playing = false;
            timestamp_set(s.timer, hold_ms(l.value + (Snd_sound_off ? 2.0f : 0.0f)));
        }
        if (s.playing || !timestamp_elapsed(s.timer)) return;
        if (l.values[2] != -1) {
            const int32_t link = l.values[2];
            l.values[2] = -1;  // an end link fires once in a level
            conversation_fire_link(link);
        }
    }
    const int32_t next = c->current_line + 1;
    if (next >= r.line_count) {
        c->current_line = -1;
        stop_voices(c);
        return;
    }
    start_line(c, next);
}

level_conversation* alloc_for_reader() { return conversation_alloc(); }

// Lets the reader check a link: gives the uid back if a conversation has it, otherwise -1.
int32_t conversation_id(int32_t uid) { return conversation_find(uid) != nullptr ? uid : -1; }

}  // namespace

// Resets only the counts; conversation_alloc wipes each record when it hands it out again.
void conversation_clear_all() {
    Record_count = 0;
    Active_count = 0;
}

level_conversation* conversation_alloc() {
    if (Record_count >= CONVERSATION_MAX) return nullptr;
    conversation& c = Records[Record_count++];
    c = conversation{};
    c.current_line = -1;
    for (conversation_line_state& s : c.lines) s = {-1, -1, {}, false};
    return &c.record;
}

conversation* conversation_find(int32_t uid) {
    for (int32_t i = 0; i < Record_count; ++i)
        if (Records[i].record.uid == uid) return &Records[i];
    return nullptr;
}

void conversation_start(conversation* c) {
    if (c == nullptr) return;
    for (int32_t k = 0; k < c->record.line_count; ++k) {
        conversation_line_state& s = c->lines[k];
        timestamp_invalidate(s.timer);
        s.voice = -1;
        s.playing = false;
        entity* e = world_line(c->record.lines[k]) ? entity_from_uid(c->record.lines[k].speaker) : nullptr;
        s.speaker = e != nullptr ? e->head.handle : -1;
    }
    c->current_line = -1;
    // A conversation already on the list keeps its place and is not entered twice.
    if (active_index(c) < 0 && Active_count < CONVERSATION_MAX) Active[Active_count++] = c;
}

void conversation_stop(conversation* c) {
    if (c == nullptr) return;
    c->current_line = -1;
    // The HUD call names no conversation, so one radio line is enough to make it, and it is made
    // once.
    for (int32_t k = 0; k < c->record.line_count; ++k)
        if (!world_line(c->record.lines[k])) {
            hud_stop_persona_message();
            break;
        }
    stop_voices(c);
}

void conversation_process_all() {
    // A step may take its conversation off the list, so walk a copy.
    conversation* running[CONVERSATION_MAX];
    // The count is taken first, so a conversation that a link adds during the walk gets its first
    // step on the next call. The list check below skips those that an earlier step has stopped.
    const int32_t n = Active_count;
    std::memcpy(running, Active, sizeof running[0] * static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        if (active_index(running[i]) >= 0) process(running[i]);
}

bool conversation_is_running(const conversation* c) { return c != nullptr && active_index(c) >= 0; }

int32_t conversation_active_count() { return Active_count; }

// Null and deleted entities count as dead, and so does one that flees without a gun.
bool conversation_speaker_dead(const entity* e) {
    if (e == nullptr || (e->head.flags & OF_DELETED) || entity_is_dead(e)) return true;
    return e->ai_mode == AI_FLEE && e->current_gun == nullptr;
}

// The first match wins, in the order event, conversation, object. A trigger is only enabled here,
// not fired.
void conversation_fire_link(int32_t uid) {
    if (event_base* e = event_find_by_uid(uid)) {
        event_activate_by_index(event_get_handle(e), -1, -1);
        return;
    }
    if (conversation* c = conversation_find(uid)) {
        conversation_start(c);
        return;
    }
    if (game_object* obj = obj_find_by_uid(uid)) {
        if (obj->type == OBJ_TRIGGER) trigger_enable(reinterpret_cast<trigger_object*>(obj));
        else if (obj->type == OBJ_MOVER) mover_activate(obj->handle, -1, -1);
    }
}

void conversation_install_level_calls() {
    Level_scripting_calls.conversation_alloc = alloc_for_reader;
    Level_scripting_calls.hud_find_persona = hud_find_persona;
    Level_link_lookups.conversation_id = conversation_id;
}
