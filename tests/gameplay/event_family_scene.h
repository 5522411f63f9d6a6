// The event family tests' scene: kit guards in a closed room, events made from level records the
// way the level reader hands them over (the creator's arguments in order), linked by hand, and the
// event step at 1/60 s.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core/console.h"
#include "core/random.h"
#include "core/timer.h"
#include "entities/ai.h"
#include "entities/entity.h"
#include "gameplay/event.h"
#include "multiplayer/multi.h"
#include "tests/entities/humanoid_scene.h"
#include "world/level_scripting.h"

inline level_event_arg arg_int(int32_t v) { return {'I', v, 0.0f, nullptr}; }
inline level_event_arg arg_float(float v) { return {'F', 0, v, nullptr}; }
inline level_event_arg arg_text(const char* v) { return {'S', 0, 0.0f, v}; }

// An event of the type made through the level's creator, with the arguments and the uid.
inline event_base* event_from_record(int32_t type, const std::vector<level_event_arg>& args, int32_t uid = 0)
{
    static level_event_record r;
    r = level_event_record{};
    r.type = type;
    r.uid = uid;
    r.second_value = 0xFFFFFFFFu;  // no activation limit
    for (const level_event_arg& a : args) r.args[r.arg_count++] = a;
    return Level_scripting_calls.event_create(&r);
}

inline void link_object(event_base* e, const game_object* o) { e->links[e->link_count++] = {o->handle, EVENT_LINK_OBJECT}; }
inline void link_event(event_base* e, const event_base* to) { e->links[e->link_count++] = {to->id, EVENT_LINK_EVENT}; }

struct event_family_scene : humanoid_scene {
    void SetUp() override
    {
        humanoid_scene::SetUp();
        if (HasFatalFailure()) return;
        console_set_output_hook([](const char*) {});
        load({kit_guard_class()});
        event_init();
        Multiplayer_active = 0;
        No_respawn = false;
        Local_player_entity = nullptr;
        Frametime = Frametime_unscaled = 1.0f / 60.0f;
        zq2::srand(11);
    }
    void TearDown() override
    {
        event_clear_all();
        Local_player_entity = nullptr;
        No_respawn = false;
        humanoid_scene::TearDown();
    }
    entity* guard(vector3 at = {0, 1.0f, 0}, int32_t team = 1)
    {
        entity* e = create(0, at);
        if (e != nullptr) obj_set_team(&e->head, team);
        return e;
    }
    // Frames of 1/60 s: the clocks, then every event's step.
    static void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            timestamp_advance_clocks(17, 17);
            event_process_all();
        }
    }
    static void seconds(float s) { frames(static_cast<int>(s * 60.0f + 0.5f)); }
};
