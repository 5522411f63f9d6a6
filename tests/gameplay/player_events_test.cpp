// The events that act on the player: shake caps, the blackout and its way back, the one attached
// effect, items given by name, the vehicle watchers, and karma.
#include <gtest/gtest.h>

#include "core/console.h"
#include "core/memory.h"
#include "effects/effect_object.h"
#include "effects/effect_pool.h"
#include "effects/effect_table.h"
#include "effects/particles.h"
#include "gameplay/event.h"
#include "gameplay/events/player_events.h"
#include "tests/effects/effect_files.h"
#include "tests/gameplay/event_family_scene.h"
#include "tests/player_weapons/player_fixture.h"

namespace {

// Gives a fresh player a body, a camera and the local player role, then lets the tests make events
// from numbered records and look at what they do to the player's fields. The last argument of
// event_activate is 1 for on and 0 for off. Watchers are not activated by hand: they react when
// frame() processes the events.
struct PlayerEvents : player_fixture {
    entity* me = nullptr;
    player* p = nullptr;

    void SetUp() override
    {
        obj_init();
        obj_set_started(true);  // effects are made only while the object system runs
        player_fixture::SetUp();
        console_set_output_hook([](const char*) {});
        event_init();
        me = body({0, 1, 0});
        p = main_with(me);
        camera_attach_player(p);
        Local_player_entity = me;
    }
    // The events and the global pointer go before the base class tears down, so nothing keeps hold
    // of this test's body afterwards.
    void TearDown() override
    {
        event_clear_all();
        Local_player_entity = nullptr;
        player_fixture::TearDown();
    }
    // The clocks move before the events run, so the events see the new time.
    static void frame()
    {
        timestamp_advance_clocks(17, 17);
        event_process_all();
    }
};

TEST_F(PlayerEvents, ShakeIsCappedAtATenthAndANegativeAmplitudeDoesNotShake)
{
    ASSERT_NE(p->camera, nullptr);
    struct row {
        float amplitude;  // hundredths
        float shaken;
    } rows[] = {{5.0f, 0.05f}, {50.0f, 0.1f}, {-3.0f, 0.0f}};
    for (const row& r : rows) {
        // Cleared for each row, since the negative row would otherwise read the 0.1 that the
        // capped row left behind. In hundredths, 5 becomes 0.05, while 50 would be 0.5 and stops
        // at 0.1.
        p->camera->shake_amplitude = 0.0f;
        event_base* shake = event_from_record(16, {arg_float(r.amplitude), arg_float(2.0f)});
        event_activate(shake, -1, -1, -1, 1);
        EXPECT_FLOAT_EQ(p->camera->shake_amplitude, r.shaken) << r.amplitude;
    }
}

TEST_F(PlayerEvents, ABlackoutOfNoLengthTakesOneAndAHalfSecondsBothWays)
{
    event_base* black = event_from_record(49, {arg_int(0), arg_int(1), arg_float(0.0f)});
    event_activate(black, -1, -1, -1, 1);
    EXPECT_FLOAT_EQ(p->blackout_seconds, 1.5f);
    EXPECT_GT(p->blackout_progress, 0.0f);
    EXPECT_TRUE(p->flags & PF_PLAYER_BLACKOUT_HOLD);
    EXPECT_FALSE(p->flags & PF_PLAYER_FADE_DELETE_ENTITY);
    EXPECT_TRUE(p->flags & PF_PLAYER_FADE_END_GAME);
    // A value the event never uses, so the 1.5 checked after the off must have been written by the
    // off itself and cannot be left from the on.
    p->blackout_seconds = 9.0f;
    event_activate(black, -1, -1, -1, 0);
    EXPECT_FLOAT_EQ(p->blackout_seconds, 1.5f) << "the value its on stored";
    // The way back starts from 249.9, not from the progress the on had reached.
    EXPECT_FLOAT_EQ(p->blackout_progress, 249.9f);
    EXPECT_TRUE(p->flags & PF_PLAYER_BLACKOUT_REVERSE);

    // This event was never switched on. Its record has length 0 like the first, so the 6 seconds
    // cannot come from the record.
    event_base* later = event_from_record(49, {arg_int(0), arg_int(0), arg_float(0.0f)});
    event_activate(later, -1, -1, -1, 0);
    EXPECT_FLOAT_EQ(p->blackout_seconds, 6.0f) << "an off before any on comes back over 6 s";
}

TEST_F(PlayerEvents, EveryAttachedEffectEventPlaysTheEffectMadeLast)
{
    mem_heaps_init();
    particle_pool_init();
    vfx_pool_init();
    effect_system_reset();
    effect_tbl_load_text("#Start\n"
                         "$Effect Name: \"aura_a\" $VFX: \"a.vfx\"\n"
                         "$Effect Name: \"aura_b\" $VFX: \"b.vfx\"\n"
                         "#End\n",
                         "effects.tbl");
    emitter_file fa, fb;
    vfx_entry* a = pool_entry("a.zqe", fa);
    vfx_entry* b = pool_entry("b.zqe", fb);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    event_base* first = event_from_record(116, {arg_text("aura_a")});
    event_base* second = event_from_record(116, {arg_text("aura_b")});
    // Made last on purpose: a name the table lacks must not take the place of aura_b as the
    // attached effect.
    event_from_record(116, {arg_text("no such effect")});  // makes nothing
    effect_object* fx = effect_from_handle(player_events_attached_effect());
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->effect, b);
    EXPECT_FLOAT_EQ(fx->head.radius, 10.0f);
    // This event was made for aura_a, yet fx, which holds b, is what starts playing. All the
    // events of this kind share one effect object.
    event_activate(first, -1, -1, -1, 1);
    EXPECT_EQ(fx->head.host, me->head.handle);
    EXPECT_TRUE(fx->flags & EFFECT_PLAYING);
    EXPECT_EQ(fx->mode, EFFECT_MODE_LOOP);
    event_activate(second, -1, -1, -1, 0);
    EXPECT_FALSE(fx->flags & EFFECT_PLAYING) << "either one stops it";
    effect_tbl_load_text("#Start\n#End\n", "effects.tbl");
}

TEST_F(PlayerEvents, ItemsByNameVehicleWatchersAndKarma)
{
    // An unknown item gives nothing; a known one ends up carried.
    event_from_record(17, {arg_text("no such item")});
    // Made before any activation, so the kit is event 1 and the unknown item event 0.
    event_base* kit = event_from_record(17, {arg_text("inven_HealthKit")});
    // The unknown name still made an event. It has index 0 because SetUp initialised the events
    // and nothing else was made since.
    event_activate(event_from_index(0), -1, -1, -1, 1);
    EXPECT_EQ(p->inventory_count, 0);
    event_activate(kit, -1, -1, -1, 1);
    EXPECT_EQ(player_item_count(p, HEALTH_KIT), 1);
    // Deleted items may still be found on this walk, so the check is on their flag and not on an
    // empty list.
    for (item_object* i = item_list_first(); i != nullptr; i = item_list_next(i))
        EXPECT_TRUE(i->head.flags & OF_DELETED) << "a given item does not stay behind in the pool";

    // The entry watcher fires once per entry: the bit is used up.
    event_base* entered = event_from_record(EVENT_WHEN_ENTER_VEHICLE, {});
    event_base* told = event_from_record(EVENT_DELAY, {});
    // The watcher's firing is counted through the event linked to it.
    link_event(entered, told);
    // A frame without the flag comes first, so the single activation below can be put down to the
    // flag.
    frame();
    EXPECT_EQ(told->activations, 0);
    p->flags |= PF_PLAYER_ENTERED_VEHICLE;
    frame();
    frame();
    EXPECT_EQ(told->activations, 1);
    EXPECT_FALSE(p->flags & PF_PLAYER_ENTERED_VEHICLE);

    // The change is measured from the present karma, whatever the player starts with.
    const int32_t karma = p->karma;
    event_activate(event_from_record(121, {arg_int(250)}), -1, -1, -1, 1);
    EXPECT_EQ(p->karma, karma + 250);
}

}  // namespace
