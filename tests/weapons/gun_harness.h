// The gun harness the family tests share: an owner entity on the small test level (an AI
// body, or the main player's), the test clock stepped a frame at a time with the render-frame
// counter, and the controls polled as the player's control handling polls them: every frame a
// held control is pressed again, a released one is released while the gun reports firing.
// Each frame records what it did: the bullets the owner traced, the tracers launched and, once a
// test listens, every sound-set row that started (with its pan) on the sound system's loopback.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "audio_input/sound_test_support.h"
#include "entities/ai.h"
#include "entities/entity.h"
#include "gameplay/foley.h"
#include "player_weapons/tracer.h"
#include "tools/kit/sound_set_writer.h"
#include "models/static_mesh.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/player_fixture.h"
#include "player_weapons/weapon_core.h"

struct gun_harness : player_fixture_on<testing::Test> {
    entity* owner = nullptr;
    gun* g = nullptr;
    k3d_mesh hand{};  // a body without tags: third-person shots start at the owner
    bool down[2] = {false, false};
    int32_t frame_ms = 10;
    int32_t frame_count = 0;

    // What the frames did, by frame number (counted from 1).
    struct sound_play {
        std::string row;
        float pan;
        int32_t frame;
    };
    std::vector<int32_t> traced;   // a bullet traced by the owner
    std::vector<int32_t> tracers;  // a tracer launched
    std::vector<sound_play> sounds;
    std::vector<std::string> rows;  // listened to; each row plays its own sound
    uint32_t sequences[SND_MAX_INSTANCES] = {};

    void SetUp() override
    {
        player_fixture_on<testing::Test>::SetUp();
        weapon_init();
        weapon_level_reset();
    }
    void TearDown() override
    {
        if (owner != nullptr) free_guns(owner);
        if (!rows.empty()) {
            snd_reset_module();
            snddrv_set_open_hook(nullptr);
            snd_set_file_source(nullptr);
            foley_reset();
        }
        player_fixture_on<testing::Test>::TearDown();
    }

    // Starts the sound system on the loopback device with the sound-set rows given, each one a
    // tone of its own lasting seconds, and starts the weapon families again so that they find
    // them. Call before hold().
    void listen(std::initializer_list<const char*> names, float seconds = 0.5f)
    {
        sound_test::Files() = sound_test::memory_files{};
        snd_set_file_source(&sound_test::Memory_source);
        snddrv_set_open_hook(sound_test::open_loopback);
        std::vector<kit_bank_sound> bank;
        std::vector<kit_sound_set> sets;
        for (const char* name : names) {
            const std::string file = "row" + std::to_string(rows.size()) + ".wav";
            const auto wav = sound_test::tone_wav(seconds, 22050, 400.0f + 50.0f * rows.size());
            sound_test::add_file(file, wav);
            bank.push_back(kit_bank_sound_for_wav(file, wav, 0));
            sets.push_back({name, "", false, {{file}}});
            rows.push_back(name);
        }
        for (const char* file : {"greyfinch.btz", "greyfinch_german.btz", "greyfinch_french.btz"})
            sound_test::add_file(file, kit_sound_bank(bank));
        snd_startup();
        ASSERT_TRUE(snd_is_started());
        vector3 at{0, 1, 0};
        matrix3 facing;
        matrix_identity(&facing);
        snd_set_listeners(&at, &facing, 1);
        foley_reset();
        foley_load_table_text(kit_sound_set_table_text(sets).c_str(), "foley.tbl");
        weapon_init();
        weapon_level_reset();
        for (int32_t slot = 0; slot < SND_MAX_INSTANCES; ++slot) sequences[slot] = Snd_instances[slot].sequence;
    }
    // The rows started so far, in order.
    std::vector<std::string> played() const
    {
        std::vector<std::string> names;
        for (const sound_play& s : sounds) names.push_back(s.row);
        return names;
    }
    int32_t plays_of(const char* row) const
    {
        int32_t n = 0;
        for (const sound_play& s : sounds) n += s.row == row;
        return n;
    }
    void record_sounds()
    {
        for (int32_t slot = 0; slot < SND_MAX_INSTANCES && !rows.empty(); ++slot) {
            const sound_instance& in = Snd_instances[slot];
            if (in.sequence == sequences[slot]) continue;
            sequences[slot] = in.sequence;
            for (const std::string& row : rows)
                if (foley_get_sound(foley_find(row.c_str()), 0) == in.handle) sounds.push_back({row, in.pan, frame_count});
        }
    }

    // The owner holding a drawn gun of the type with the reserve given; as_player makes it the
    // main player's body.
    gun* hold(int32_t type, int32_t reserve, bool as_player = false)
    {
        owner = body({0, 0, 0});
        owner->head.mesh = &hand;
        if (as_player) {
            owner->head.flags |= OF_PLAYER;
            main_with(owner);
        }
        g = gun_alloc(type, owner->head.handle, -1, false, -1);
        EXPECT_NE(g, nullptr);
        owner->guns[0] = g;
        owner->current_gun = g;
        owner->ammo[g->gun_get_ammo_type()] = reserve;
        g->gun_draw();
        frames(2);
        return g;
    }

    // One frame: the clock, the render-frame counter, the controls (only under a script: the
    // AI does not poll them), then the gun's update.
    void frame(bool controls = false)
    {
        timestamp_advance_clocks(frame_ms, frame_ms);
        Frametime = frame_ms / 1000.0f;
        ++Render_frame_number;
        ++frame_count;
        owner->entity_flags4 &= ~EF4_FIRED_THIS_FRAME;
        const int32_t tracers_before = tracer_live_count();
        for (int32_t t = 0; controls && t < 2; ++t) {
            if (down[t]) g->gun_fire_pressed(t);
            else if (g->gun_is_firing(t)) g->gun_fire_released(t);
        }
        g->gun_process();
        if (owner->entity_flags4 & EF4_FIRED_THIS_FRAME) traced.push_back(frame_count);
        for (int32_t n = tracer_live_count() - tracers_before; n > 0; --n) tracers.push_back(frame_count);
        record_sounds();
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) frame();
    }
    // A control script: "#" a frame with the primary control down, "." a frame with it up,
    // "s" a frame with the secondary down, "b" with both. The clip counts after each frame.
    std::string play(const char* script)
    {
        std::string clips;
        for (const char* c = script; *c; ++c) {
            down[0] = *c == '#' || *c == 'b';
            down[1] = *c == 's' || *c == 'b';
            frame(true);
            clips += std::to_string(g->gun_get_clip()) + " ";
        }
        down[0] = down[1] = false;
        return clips;
    }
};
