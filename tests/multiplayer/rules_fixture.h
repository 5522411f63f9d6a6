// A match on the object tests' small level for the game-type rules: local players and bot slots
// holding plain bodies, the match flags of a running match, a recording announcer and the test
// clocks.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "multiplayer/announcer.h"
#include "multiplayer/match_core.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/match_stats.h"
#include "tests/player_weapons/player_fixture.h"

inline std::vector<int32_t> Rules_lines;
inline bool Rules_line_playing;

struct rules_fixture : player_fixture {
    multi_announcer_sound_calls kept_sound{};

    void SetUp() override
    {
        player_fixture::SetUp();
        entity_ring_reset();
        kept_sound = Multi_announcer_sound;
        Multi_announcer_sound = {[](int32_t handle, int32_t, float, float) {
                                     Rules_lines.push_back(handle);
                                     return 1;
                                 },
                                 [](int32_t) {}, [](int32_t) { return Rules_line_playing; }};
        for (int32_t line = 0; line < MULTI_ANNOUNCER_LINES; ++line) Multi_announcer[line] = {line, -1, 0};
        Rules_lines.clear();
        Rules_line_playing = false;
        multi_settings_defaults();
        for (multi_bot_slot& b : multi_bot_slots) {
            b = {};
            b.entity_handle = -1;
        }
        Multi_bots_in_play = 0;
        Multi_match_over = Multi_start_pending = 0;
        Multiplayer_active = 1;
    }
    void TearDown() override
    {
        Multi_announcer_sound = kept_sound;
        Multiplayer_active = Multi_start_pending = Multi_match_over = 0;
        Multi_bots_in_play = 0;
        player_fixture::TearDown();
    }

    // A local player of the team holding a body at the position.
    player* local(int32_t team, const vector3& at, const char* name)
    {
        player* p = player_create(true);
        if (Main_player == nullptr) Main_player = p;
        entity* e = body(at);
        p->entity_handle = e->head.handle;
        e->owner = p;
        p->team = team;
        std::snprintf(p->name, sizeof p->name, "%s", name);
        multi_settings.num_players = player_get_local_index(p) + 1;
        return p;
    }
    // A bot slot of the team holding a body at the position (after the local players).
    int32_t bot(int32_t team, const vector3& at, const char* name)
    {
        const int32_t j = Multi_bots_in_play++;
        multi_bot_slot& b = multi_bot_slots[j];
        b.team = team;
        b.entity_handle = body(at)->head.handle;
        std::snprintf(b.persona.name, sizeof b.persona.name, "%s", name);
        multi_settings.num_bots = Multi_bots_in_play;
        return j;
    }
    static entity* of(const player* p) { return player_get_entity(p); }
    static entity* of_bot(int32_t j) { return entity_from_handle(multi_bot_slots[j].entity_handle); }
    static bool line_played(int32_t line)
    {
        for (int32_t l : Rules_lines)
            if (l == line) return true;
        return false;
    }
};
