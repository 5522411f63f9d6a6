/*
 * Checks the player's item inventory: adding, using, removing, cycling and giving everything at
 * once. Each test starts from an emptied inventory on the main player, makes the calls, then reads
 * back the packed list of type and count pairs, the index of the selected pair and, in some tests,
 * the queued HUD messages. Selection is an index and not a type, so the order in which a test adds
 * items decides the numbers it expects. The gore setting and the cheat are globals, put back after
 * each test.
 */
#include <cstring>
#include <string>

#include "core/localize.h"
#include "player_weapons/cheat.h"
#include "player_weapons/gun.h"
#include "player_fixture.h"

namespace {

struct Inventory : player_fixture {
    entity* e = nullptr;
    player* p = nullptr;
    void SetUp() override
    {
        player_fixture::SetUp();
        e = body({0, 0, 0});
        p = main_with(e);
        player_clear_inventory(p);
    }
    void TearDown() override
    {
        // Resetting the globals here and not in the tests that set them also covers a test that an
        // ASSERT ends early.
        Reduced_gore = 0;
        Cheats[2]->active = 0;
        // player_give_all leaves guns on the body, so they are freed while the body still exists,
        // before the base fixture is torn down.
        free_guns(e);
        player_fixture::TearDown();
    }
    // The spawn inventory: health kits, frag grenades, satchel charges.
    void spawn_kit()
    {
        // The order matters: health kits take index 0 but cannot be used, so the selection moves
        // on to the frag grenade at index 1, and the satchel charge lands at index 2.
        player_add_item(p, HEALTH_KIT, 3, true);
        player_add_item(p, FRAG, 1, true);
        player_add_item(p, SATCHEL, 1, true);
    }
};

TEST_F(Inventory, AddingClampsToTheMaximumAndAFullStackFails)
{
    EXPECT_TRUE(player_add_item(p, FRAG, 48, true));
    // 48 + 5 would be 53: the count stops at 50, and the add still succeeds because part of it
    // fitted.
    EXPECT_TRUE(player_add_item(p, FRAG, 5, true));
    EXPECT_EQ(player_get_item_count(p, FRAG), 50);
    player_add_item(p, SATCHEL, 1, true);
    // Selects the satchel charge by hand, so that a refused add of frags that moved the selection
    // to index 0 would show.
    p->inventory_selected = 1;
    EXPECT_FALSE(player_add_item(p, FRAG, 1, true));
    EXPECT_EQ(player_get_item_count(p, FRAG), 50);
    EXPECT_EQ(p->inventory_selected, 1) << "a refused add keeps the selection";
    EXPECT_EQ(p->inventory_count, 2) << "no second pair of one type";
    EXPECT_FALSE(player_add_item(p, -1, 1, true));
    EXPECT_EQ(player_get_item_count(p, -1), 0);
    EXPECT_EQ(player_get_item_count(p, EMP), 0);
}

TEST_F(Inventory, TheFortyFifthKindIsRefused)
{
    // Fills every place with a type of its own from 100 up, so that the frag grenade finds no pair
    // to join and would need a new one.
    for (int32_t i = 0; i < PLAYER_INVENTORY_SIZE; ++i) p->inventory[i] = {100 + i, 1};
    p->inventory_count = PLAYER_INVENTORY_SIZE;
    EXPECT_FALSE(player_add_item(p, FRAG, 1, true));
    EXPECT_EQ(p->inventory_count, PLAYER_INVENTORY_SIZE);
}

TEST_F(Inventory, SelectionFollowsTheFirstUsableItem)
{
    player_add_item(p, HEALTH_KIT, 3, true);
    EXPECT_EQ(p->inventory_selected, 0) << "the first pair selects index 0, usable or not";
    player_add_item(p, FRAG, 5, true);
    EXPECT_EQ(p->inventory_selected, 1);
    player_add_item(p, SATCHEL, 3, true);
    EXPECT_EQ(p->inventory_selected, 1) << "a usable selection stays";
}

TEST_F(Inventory, IncendiariesBecomeFragsWithoutGore)
{
    // The swap happens on adding: the four incendiaries are counted as four frags, and no
    // incendiary pair is left behind.
    Reduced_gore = 1;
    player_add_item(p, INCIN, 4, true);
    EXPECT_EQ(player_get_item_count(p, INCIN), 0);
    EXPECT_EQ(player_get_item_count(p, FRAG), 4);
}

TEST_F(Inventory, UsingTheLastOfAnItemPacksThePairs)
{
    spawn_kit();
    ASSERT_EQ(p->inventory_selected, 1);
    // The emptied pair is dropped and the satchel charge slides from index 2 to 1. The selected
    // index stays 1 and so names the satchel charge now.
    player_use_item(p);  // the last frag grenade
    EXPECT_EQ(p->inventory_count, 2);
    EXPECT_EQ(p->inventory[1].type, SATCHEL) << "the satchel charges moved into the place";
    EXPECT_EQ(p->inventory_selected, 1);
    // Emptied first, so that the message count below speaks for the next use alone.
    hud_clear_all_queues();
    player_use_item(p);  // the last satchel charge: only health kits are left
    EXPECT_EQ(p->inventory_count, 1);
    EXPECT_EQ(player_get_item_count(p, HEALTH_KIT), 3);
    EXPECT_EQ(p->hud_messages.count, 0) << "no usable item to cycle to";
    player_use_item(p);  // answered by the beep only
    EXPECT_EQ(player_get_item_count(p, HEALTH_KIT), 3);
}

TEST_F(Inventory, UnlimitedGrenadesTakeNothingAway)
{
    Cheats[2]->active = 1;
    player_add_item(p, FRAG, 1, true);
    player_use_item(p);
    EXPECT_EQ(player_get_item_count(p, FRAG), 1);
}

TEST_F(Inventory, RemovingUsesTheItemAndKeepsAnEmptiedPair)
{
    player_add_item(p, EXPLOSIVES, 1, true);
    hud_clear_all_queues();
    // Unlike player_use_item, this leaves the pair in the list with a count of 0, so the list
    // keeps its length of 1.
    EXPECT_TRUE(player_remove_item(p, EXPLOSIVES));
    EXPECT_EQ(p->inventory_count, 1);
    EXPECT_EQ(player_get_item_count(p, EXPLOSIVES), 0);
    EXPECT_EQ(hud_last_message(p), "Used inven_Explosives");
    EXPECT_FALSE(player_remove_item(p, FRAG)) << "not held";
}

TEST_F(Inventory, CyclingStepsOverUnusableItemsAndWraps)
{
    player_add_item(p, FRAG, 1, true);
    player_add_item(p, HEALTH_KIT, 1, true);
    player_add_item(p, SATCHEL, 1, true);
    ASSERT_EQ(p->inventory_selected, 0);
    // The usable items sit at 0 and 2 with the health kit between them: forwards goes 0, 2, 0 and
    // backwards 2, 0, so both directions skip index 1 and wrap.
    const struct {
        bool backwards;
        int32_t selected;
    } steps[] = {{false, 2}, {false, 0}, {true, 2}, {true, 0}};
    for (const auto& s : steps) {
        player_cycle_item(p, s.backwards);
        EXPECT_EQ(p->inventory_selected, s.selected);
    }
    EXPECT_EQ(hud_last_message(p), "inven_FragGrenade Selected");
    // One usable item, selected past index 0 with a count: nothing moves.
    player_clear_inventory(p);
    player_add_item(p, HEALTH_KIT, 1, true);
    player_add_item(p, FRAG, 1, true);
    hud_clear_all_queues();
    player_cycle_item(p, false);
    EXPECT_EQ(p->inventory_selected, 1);
    EXPECT_EQ(p->hud_messages.count, 0);
}

TEST_F(Inventory, GiveAllFillsTheInventoryAndTheGuns)
{
    player_give_all(false);
    // Indexed by item type, 0 to 6.
    const int32_t counts[] = {10, 1, 50, 3, 50, 50, 50};
    for (int32_t type = 0; type < 7; ++type) EXPECT_EQ(player_get_item_count(p, type), counts[type]) << type;
    int32_t guns = 0;
    for (gun* g : e->guns)
        if (g != nullptr) {
            ++guns;
            EXPECT_EQ(g->gun_get_clip(), g->gun_get_clip_size()) << g->weapon_type;
            // Guns of one ammunition share its reserve: the last one filled caps it at its own maximum,
            // a two-weapon gun's second ammunition included (filled after its first).
            int32_t cap = g->gun_get_max_reserve();
            // The walk follows slot order and includes g itself. Each match overwrites cap, so the
            // last match wins even when its maximum is the smaller one.
            for (gun* other : e->guns) {
                if (other == nullptr) continue;
                if (other->gun_get_ammo_type() == g->gun_get_ammo_type()) cap = other->gun_get_max_reserve();
                if (other->gun_get_alt_ammo_type() == g->gun_get_ammo_type()) cap = other->gun_get_alt_max_reserve();
            }
            EXPECT_EQ(g->gun_get_reserve(), cap) << g->weapon_type;
        }
    EXPECT_EQ(guns, 16);
    EXPECT_FALSE(player_give_gun(p, -1, 10, 0));
}

}  // namespace
