// The weapon strip driven by the player's keys and wheel: slides, cancels, wrap, the wheel's
// instant step, the quiet timeout, the confirm with its fire block, and a weapon taken away or
// given while the strip is open.
#include <gtest/gtest.h>

#include "audio_input/bindings.h"
#include "audio_input/keyboard.h"
#include "audio_input/mouse.h"
#include "interface/hud.h"
#include "player_weapons/controls.h"
#include "player_weapons/player_fixture.h"

namespace {

struct WeaponStrip : player_fixture_on<testing::Test> {
    entity* e = nullptr;
    player* p = nullptr;
    control_config* cfg = nullptr;

    void SetUp() override
    {
        player_fixture_on<testing::Test>::SetUp();
        weapon_init();
        key_init(0);
        mouse_init(640, 480);
        e = body({0, 0, 0});
        e->head.flags |= OF_PLAYER;
        p = main_with(e);
        cfg = &p->settings.controls;
        binding_init(cfg);
    }
    void TearDown() override
    {
        free_guns(e);
        key_reset_module();
        mouse_reset_module();
        player_fixture_on<testing::Test>::TearDown();
    }
    // The body carries the types, in the player's weapon order, and holds the first.
    void carry(std::initializer_list<int32_t> types)
    {
        int slot = 0;
        for (int32_t t : types) {
            gun* g = gun_alloc(t, e->head.handle, -1, false, -1);
            g->state = GUN_IDLE;
            e->guns[slot++] = g;
        }
        e->current_gun = e->guns[0];
        int i = 0;
        for (int32_t t : types) p->settings.weapon_order[i++] = t;
        while (i < PLAYER_WEAPON_ORDER_SIZE) p->settings.weapon_order[i++] = -1;
        player_open_weapon_strip(p);
    }
    void frame()
    {
        timestamp_advance_clocks(10, 10);
        Frametime = 0.01f;
        if (p->weapon_strip_open) hud_cycle_weapon_strip(p, false);
    }
    void press(int action) { key_event(binding_key(cfg, action, 0), true, 0); }
    void release(int action) { key_event(binding_key(cfg, action, 0), false, 0); }
    // A key held for one frame, then frames until the strip is at rest (or closed).
    void tap(int action)
    {
        press(action);
        frame();
        release(action);
        for (int i = 0; i < 100 && p->weapon_strip_open && hud_weapon_strip_state(p).target != 0.0f; ++i) frame();
    }
    int32_t current_type() const
    {
        const hud_weapon_strip_view v = hud_weapon_strip_state(p);
        return v.count > 0 ? v.types[v.current] : -1;
    }
};

constexpr int NEXT = 7, PREV = 8, FIRE = 0, ALT_FIRE = 1;

TEST_F(WeaponStrip, OpensOnTheCurrentWeaponAndSlidesOneEntryAPress)
{
    carry({WT_GLOCK, WT_MP, WT_SHOTGUN, WT_SNIPER_RIFLE, WT_HMG});
    ASSERT_TRUE(p->weapon_strip_open);
    EXPECT_EQ(hud_weapon_strip_state(p).count, 5);
    EXPECT_EQ(current_type(), WT_GLOCK);
    tap(NEXT);
    EXPECT_EQ(current_type(), WT_MP);
    tap(PREV);
    tap(PREV);
    EXPECT_EQ(current_type(), WT_HMG) << "backwards past the first wraps to the last";
    for (int i = 0; i < 10; ++i) tap(NEXT);
    EXPECT_EQ(current_type(), WT_HMG) << "ten slides round five entries";
    EXPECT_TRUE(p->weapon_strip_open);
}

TEST_F(WeaponStrip, PreviousBeforeTheSlideEndsCancelsIt)
{
    carry({WT_GLOCK, WT_MP, WT_SHOTGUN});
    press(NEXT);
    frame();
    release(NEXT);
    frame();
    EXPECT_LT(hud_weapon_strip_state(p).target, 0.0f);
    EXPECT_LT(hud_weapon_strip_state(p).offset, 0.0f);
    press(PREV);
    frame();
    release(PREV);
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(current_type(), WT_GLOCK);
    EXPECT_EQ(hud_weapon_strip_state(p).target, 0.0f);
}

TEST_F(WeaponStrip, OneWeaponNeverSlides)
{
    carry({WT_GLOCK});
    press(NEXT);
    frame();
    EXPECT_EQ(hud_weapon_strip_state(p).target, 0.0f);
    EXPECT_EQ(hud_weapon_strip_state(p).offset, 0.0f);
    release(NEXT);
    EXPECT_EQ(current_type(), WT_GLOCK);
}

// The wheel steps at once, and the other way from the key of the same action.
TEST_F(WeaponStrip, TheWheelStepsAtOnceTheOtherWay)
{
    carry({WT_GLOCK, WT_MP, WT_SHOTGUN});
    binding_set_mouse(cfg, NEXT, MOUSE_WHEEL_UP);
    mouse_button_event(MOUSE_WHEEL_UP, true);
    mouse_poll();
    frame();
    mouse_button_event(MOUSE_WHEEL_UP, false);
    mouse_poll();
    EXPECT_EQ(current_type(), WT_SHOTGUN);
    EXPECT_EQ(hud_weapon_strip_state(p).offset, 0.0f);
    EXPECT_EQ(hud_weapon_strip_state(p).target, 0.0f);
}

TEST_F(WeaponStrip, ClosesThreeQuietSecondsAfterTheLastPress)
{
    carry({WT_GLOCK, WT_MP});
    tap(NEXT);
    for (int i = 0; i < 270; ++i) frame();  // with the slide, under 3 s since the press
    EXPECT_TRUE(p->weapon_strip_open);
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_FALSE(p->weapon_strip_open);
    EXPECT_EQ(e->current_gun, e->guns[0]) << "no change";
}

TEST_F(WeaponStrip, SecondaryFireClosesWithoutAChangeAndBlocksFire)
{
    carry({WT_GLOCK, WT_MP});
    tap(NEXT);
    press(ALT_FIRE);
    frame();
    release(ALT_FIRE);
    EXPECT_FALSE(p->weapon_strip_open);
    EXPECT_EQ(e->current_gun, e->guns[0]);
    EXPECT_TRUE(timestamp_valid(p->refire_time));
    EXPECT_FALSE(timestamp_elapsed(p->refire_time));
}

TEST_F(WeaponStrip, FireConfirmsTheChoice)
{
    carry({WT_GLOCK, WT_MP});
    tap(NEXT);
    press(FIRE);
    frame();
    release(FIRE);
    frame();
    EXPECT_FALSE(p->weapon_strip_open);
    EXPECT_TRUE(timestamp_valid(p->refire_time)) << "the confirming press does not fire";
    EXPECT_EQ(p->switch_to_type, WT_MP);
}

// A weapon taken from the body while the strip is open is found missing, not read.
TEST_F(WeaponStrip, AWeaponTakenAwayWhileOpenClosesTheStrip)
{
    carry({WT_GLOCK, WT_MP});
    tap(NEXT);
    gun_free(e->guns[1]);
    e->guns[1] = nullptr;
    press(FIRE);
    frame();
    release(FIRE);
    frame();
    EXPECT_FALSE(p->weapon_strip_open);
    EXPECT_EQ(e->current_gun, e->guns[0]);
}

// Giving a gun while the strip is open rebuilds it with the new gun in its place of the weapon
// order, the choice staying on the type chosen (not going back to the gun in hand).
TEST_F(WeaponStrip, AGunGivenWhileOpenJoinsItAndTheChoiceStays)
{
    carry({WT_GLOCK, WT_SHOTGUN});
    p->settings.weapon_order[0] = WT_MP;
    p->settings.weapon_order[1] = WT_GLOCK;
    p->settings.weapon_order[2] = WT_SHOTGUN;
    tap(NEXT);
    ASSERT_EQ(current_type(), WT_SHOTGUN);
    entity_give_weapon(e, WT_MP, 10, false);
    const hud_weapon_strip_view v = hud_weapon_strip_state(p);
    ASSERT_EQ(v.count, 3) << "the new gun in the strip";
    EXPECT_EQ(v.types[0], WT_MP);
    EXPECT_EQ(current_type(), WT_SHOTGUN);
    EXPECT_EQ(e->current_gun, e->guns[0]) << "nothing changes hands";
    // Closed, a gift leaves it closed.
    press(ALT_FIRE);
    frame();
    release(ALT_FIRE);
    entity_give_weapon(e, WT_HMG, 10, false);
    EXPECT_FALSE(p->weapon_strip_open);
}

TEST_F(WeaponStrip, NoWeaponsNoStrip)
{
    carry({});
    EXPECT_FALSE(p->weapon_strip_open);
}

}  // namespace
