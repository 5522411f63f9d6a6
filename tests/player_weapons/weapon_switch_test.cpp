/*
 * Follows a weapon switch from the request, through holstering the old gun, to drawing the new
 * one, and checks which weapon is picked by number key, by preference and through the player's
 * controls. A request fills the player's incoming gun or, while one is loading, a single queued
 * gun, and player_switch_progress moves it on once the old gun is put away. No animations run
 * here, so the helpers write the gun states that a finished animation would leave, and they must
 * be called in the same order as the game's steps.
 */
#include <tuple>

#include "player_weapons/gun.h"
#include "player_weapons/weapon_core.h"
#include "fp_fixture.h"

namespace {

// The base fixture gives the world and this one adds a player with the default weapon order. The
// guns are freed before the base teardown, while the entity that lists them still exists.
struct WeaponSwitch : fp_fixture {
    entity* e = nullptr;
    player* p = nullptr;
    void SetUp() override
    {
        fp_fixture::SetUp();
        e = body({0, 0, 0});
        p = main_with(e);
        player_settings_default_weapon_order(&p->settings);
    }
    void TearDown() override
    {
        free_guns(e);
        fp_fixture::TearDown();
    }
    gun* give(int32_t type, int32_t rounds = 10)
    {
        // The give call's own result is not used. The gun is looked up by type in the entity's
        // slots, and null is returned if it is not there.
        player_give_gun(p, type, rounds, 0);
        for (gun* g : e->guns)
            if (g != nullptr && g->weapon_type == type) return g;
        return nullptr;
    }
    // A gun's state as if its animation had run to the end; a pair keeps one a hand.
    static void put(gun* g, int32_t state)
    {
        // A pair keeps a state for each hand besides the common one, so all three are written.
        // Setting just the common one would leave the hands in their old states.
        g->state = state;
        if (g->weapon_type == WT_GLOCK_DUAL || g->weapon_type == WT_MP_DUAL || g->weapon_type == WT_NANO_MP_DUAL)
            for (int32_t hand : {0, 1}) g->gun_set_state(state, hand);
    }
    // The current gun ready in the hand.
    void wield(int32_t type)
    {
        // A failed assertion returns from this helper only, not from the test that called it.
        ASSERT_TRUE(player_select_weapon(p, type, true, true, true, false));
        put(e->current_gun, GUN_IDLE);
    }
    // The player update's switch step, with the old gun's holster finished.
    void finish_switch()
    {
        // The current gun can be null when an earlier request dropped it at once, and then there
        // is nothing to put away. One progress call is one step, so a queued switch needs this
        // helper twice.
        if (e->current_gun != nullptr) put(e->current_gun, GUN_PUT_AWAY);
        player_switch_progress(p);
    }
};

TEST_F(WeaponSwitch, ATimedSwitchHolstersLoadsAndDraws)
{
    gun* glock = give(WT_GLOCK);
    gun* shotgun = give(WT_SHOTGUN);
    wield(WT_GLOCK);
    EXPECT_TRUE(player_select_weapon(p, WT_SHOTGUN, false, false, false, false));
    EXPECT_EQ(p->switch_state, 1);
    EXPECT_EQ(glock->state, GUN_HOLSTERING);
    EXPECT_EQ(p->incoming_fp_gun, shotgun);
    EXPECT_EQ(p->switch_from_type, WT_GLOCK);
    EXPECT_EQ(p->switch_to_type, WT_SHOTGUN);
    // The fields are read each time it is called, so the same helper shows the box before and
    // after the switch.
    const auto box = [this] {
        return std::tuple(p->hud_ammo.box_state, p->hud_ammo.from_type, p->hud_ammo.to_type);
    };
    EXPECT_EQ(box(), std::tuple(1, WT_GLOCK, WT_SHOTGUN)) << "the ammo box shrinks away from the pistol";
    // The old gun is still in its holstering state, so this step must change nothing. The new gun
    // is drawn only after finish_switch() marks the old one as put away.
    player_switch_progress(p);
    EXPECT_EQ(e->current_gun, glock) << "still holstering";
    finish_switch();
    EXPECT_EQ(e->current_gun, shotgun);
    EXPECT_EQ(shotgun->state, GUN_DRAWING);
    EXPECT_EQ(box(), std::tuple(3, WT_GLOCK, WT_SHOTGUN)) << "and grows to the shotgun";
    EXPECT_FALSE(timestamp_valid(p->hud_ammo.timer)) << "its transition starts afresh";
    EXPECT_EQ(p->switch_state, 3);
    EXPECT_EQ(p->incoming_fp_gun, nullptr);
    EXPECT_EQ(player_current_weapon_type(p), WT_SHOTGUN);
}

TEST_F(WeaponSwitch, ARequestWhileLoadingIsQueuedOneDeep)
{
    give(WT_GLOCK);
    give(WT_SHOTGUN);
    gun* mp = give(WT_MP);
    gun* smg = give(WT_SILENCED_SMG);
    wield(WT_GLOCK);
    // The shotgun becomes the incoming gun. Asking for it again succeeds without queuing anything,
    // then the MP takes the queue slot and the SMG replaces it.
    player_select_weapon(p, WT_SHOTGUN, false, false, false, false);
    EXPECT_TRUE(player_select_weapon(p, WT_SHOTGUN, false, false, false, false)) << "the loading type";
    EXPECT_TRUE(player_select_weapon(p, WT_MP, false, false, false, false));
    EXPECT_TRUE(player_select_weapon(p, WT_SILENCED_SMG, false, false, false, false));
    EXPECT_EQ(p->queued_fp_gun, smg) << "a later request replaces the queued one";
    // The first step moves the queued SMG into the incoming slot and counts the switch as coming
    // from the shotgun, though that gun was never in use. The second step puts the SMG in the
    // hand.
    finish_switch();
    EXPECT_EQ(p->incoming_fp_gun, smg);
    EXPECT_EQ(p->queued_fp_gun, nullptr);
    EXPECT_EQ(p->switch_from_type, WT_SHOTGUN);
    EXPECT_EQ(p->switch_to_type, WT_SILENCED_SMG);
    finish_switch();
    EXPECT_EQ(e->current_gun, smg);
    EXPECT_NE(e->current_gun, mp);
}

TEST_F(WeaponSwitch, RefusedRequestsChangeNothing)
{
    gun* glock = give(WT_GLOCK);
    give(WT_SHOTGUN);
    wield(WT_GLOCK);
    EXPECT_TRUE(player_select_weapon(p, WT_GLOCK, false, false, false, false)) << "already current";
    EXPECT_FALSE(player_select_weapon(p, WT_RAILGUN, false, false, false, false)) << "not held";
    // The reload is set directly, and it blocks a switch unless the last argument allows
    // cancelling it, as the request further down does.
    glock->state = GUN_RELOADING;
    EXPECT_FALSE(player_select_weapon(p, WT_SHOTGUN, false, false, false, false));
    EXPECT_EQ(p->incoming_fp_gun, nullptr);
    EXPECT_EQ(e->current_gun, glock);
    EXPECT_TRUE(player_select_weapon(p, WT_SHOTGUN, false, false, false, true)) << "may cancel the reload";
    // This comes last because without an entity every query fails: the selection returns false and
    // both weapon lookups give -1.
    p->entity_handle = -1;
    EXPECT_FALSE(player_select_weapon(p, WT_SHOTGUN, false, false, false, false));
    EXPECT_EQ(player_find_best_weapon(p), -1);
    EXPECT_EQ(player_current_weapon_type(p), -1);
}

TEST_F(WeaponSwitch, ABusyHandDropsTheGunAtOnce)
{
    gun* glock = give(WT_GLOCK);
    give(WT_SHOTGUN);
    wield(WT_GLOCK);
    glock->state = GUN_RELOADING;
    // The fourth argument makes the switch immediate even during a reload. The old gun is put away
    // and leaves the hand, so the switch begins in state 2 and skips the holstering of state 1.
    EXPECT_TRUE(player_select_weapon(p, WT_SHOTGUN, false, true, false, false));
    EXPECT_EQ(e->current_gun, nullptr);
    EXPECT_EQ(glock->state, GUN_PUT_AWAY);
    EXPECT_EQ(p->switch_state, 2);
}

TEST_F(WeaponSwitch, NumberKeysToggleThePairs)
{
    give(WT_GLOCK);
    give(WT_GLOCK_DUAL);
    give(WT_SHOTGUN);
    wield(WT_SHOTGUN);
    const struct {
        int32_t action;
        int32_t current_after;
    } presses[] = {{27, WT_GLOCK_DUAL}, {27, WT_GLOCK}, {27, WT_GLOCK_DUAL}, {30, WT_SHOTGUN}};
    for (const auto& press : presses) {
        EXPECT_TRUE(player_select_weapon_by_number(p, press.action)) << press.action;
        finish_switch();
        EXPECT_EQ(player_current_weapon_type(p), press.current_after) << press.action;
        // The gun just drawn is set idle so that the next press starts from a ready weapon.
        put(e->current_gun, GUN_IDLE);
    }
    EXPECT_FALSE(player_select_weapon_by_number(p, 36)) << "no railgun held";
    EXPECT_FALSE(player_select_weapon_by_number(p, 26)) << "not a weapon number";
}

TEST_F(WeaponSwitch, TheSinglePistolWhenThePairIsMissing)
{
    give(WT_GLOCK);
    give(WT_SHOTGUN);
    wield(WT_SHOTGUN);
    // The same key that prefers the pair falls back to the single pistol when the pair is not
    // held.
    EXPECT_TRUE(player_select_weapon_by_number(p, 27));
    finish_switch();
    EXPECT_EQ(player_current_weapon_type(p), WT_GLOCK);
}

TEST_F(WeaponSwitch, TheBestWeaponFollowsThePreferenceOrder)
{
    // The pistol and the shotgun are left without rounds, so only the launcher and the MP can
    // count as loaded.
    give(WT_GLOCK, 0);
    gun* shotgun = give(WT_SHOTGUN, 0);
    // A shotgun comes with both clips loaded: empty them.
    shotgun->gun_set_clip_fraction(0.0f);
    shotgun->gun_set_alt_clip_fraction(0.0f);
    give(WT_GRENADE_LAUNCHER, 5);
    give(WT_MP, 5);
    // The default order is blanked so that the three entries below are the whole list.
    for (int32_t& type : p->settings.weapon_order) type = -1;
    p->settings.weapon_order[0] = WT_GRENADE_LAUNCHER;
    p->settings.weapon_order[1] = WT_SHOTGUN;
    p->settings.weapon_order[2] = WT_MP;
    EXPECT_EQ(player_find_best_weapon(p), WT_GRENADE_LAUNCHER);
    // The launcher is passed over for being explosive and the shotgun for being empty, which
    // leaves the third entry.
    p->settings.options[PLAYER_OPTION_AVOID_EXPLOSIVES] = 1;
    EXPECT_EQ(player_find_best_weapon(p), WT_MP) << "the explosive one only as a fall-back";
    for (gun* g : e->guns)
        if (g != nullptr && g->weapon_type == WT_MP) gun_free(g);
    for (gun*& g : e->guns)
        if (g != nullptr && g->weapon_type == WT_MP) g = nullptr;
    // With the MP gone, no other listed gun has rounds, so the launcher is chosen although the
    // option is on.
    EXPECT_EQ(player_find_best_weapon(p), WT_GRENADE_LAUNCHER);
    // The list now names just the empty shotgun and an MP that is no longer held. The pistol is
    // the answer even though it is not in the list and has no rounds.
    p->settings.weapon_order[0] = -1;
    EXPECT_EQ(player_find_best_weapon(p), WT_GLOCK) << "every gun empty";
}

}  // namespace

#include "player_weapons/controls.h"

namespace {

TEST_F(WeaponSwitch, TheControlsReachTheSelectionAndTheInventory)
{
    give(WT_GLOCK);
    give(WT_SHOTGUN);
    wield(WT_GLOCK);
    // Action 30 is the number key used for the shotgun above, now sent through the general action
    // handler.
    player_handle_action(p, 30, true);
    finish_switch();
    EXPECT_EQ(player_current_weapon_type(p), WT_SHOTGUN);
    player_add_item(p, FRAG, 2, true);
    player_add_item(p, SATCHEL, 1, true);
    // Action 22 moves the selection from the first item to the second, and action 24 throws what
    // is selected. The satchel is used up and the two frags stay, so the throw follows the
    // selection and not the first item.
    player_handle_action(p, 22, true);
    EXPECT_EQ(p->inventory_selected, 1) << "next grenade";
    player_handle_action(p, 24, true);
    EXPECT_EQ(player_get_item_count(p, SATCHEL), 0) << "the throw uses the selected item";
    EXPECT_EQ(player_get_item_count(p, FRAG), 2);
    // The gun is made idle again first, so the weapon strip is asked for with a ready weapon in
    // the hand.
    e->current_gun->state = GUN_IDLE;
    player_handle_action(p, 7, true);
    EXPECT_EQ(p->weapon_strip_open, 1);
}

}  // namespace
