// Cheats: off in multiplayer, the offered switches, the refills, the unlock actions and the
// WinGame messages.
#include <cstring>
#include <set>
#include <string>

#include "core/localize.h"
#include "interface/popup.h"
#include "player_fixture.h"
#include "player_weapons/cheat.h"
#include "player_weapons/profile.h"

namespace {

// Switches cheats on through the profile, the table or their actions, and checks what
// cheat_is_active, the player's inventory, the profile and the popup show afterwards. The fixture
// goes by the name Cheats, which hides the global table of cheats, so the tests reach the table as
// ::Cheats. Reduced gore and the language decide how many cheats are offered. Both are globals, so
// TearDown resets them and clears the switches before the base fixture is taken down.
struct Cheats_fixture : player_fixture {
    void TearDown() override
    {
        Reduced_gore = 0;
        lang_set(LANG_ENGLISH);
        cheat_clear_all();
        player_fixture::TearDown();
    }
};
using Cheats = Cheats_fixture;

TEST_F(Cheats, EveryCheatReadsOffInMultiplayer)
{
    for (cheat* c : ::Cheats) c->active = 1;
    for (int32_t i = 0; i < CHEAT_COUNT; ++i) EXPECT_TRUE(cheat_is_active(i)) << i;
    Multiplayer_active = 1;
    // The active fields are still 1 here, so the answer is masked when it is read and nothing is
    // switched off by entering a match.
    for (int32_t i = 0; i < CHEAT_COUNT; ++i) EXPECT_FALSE(cheat_is_active(i)) << i;
    Multiplayer_active = 0;
    cheat_clear_all();
    for (int32_t i = 0; i < CHEAT_SWITCHES; ++i) EXPECT_FALSE(cheat_is_active(i)) << i;
    // cheat_clear_all is checked for the switches alone, so the entries after them are put back by
    // hand for later tests.
    for (int32_t i = CHEAT_SWITCHES; i < CHEAT_COUNT; ++i) ::Cheats[i]->active = 0;
    // An index one below or one past the table must answer false instead of reading outside it.
    EXPECT_FALSE(cheat_is_active(-1));
    EXPECT_FALSE(cheat_is_active(CHEAT_COUNT));
}

TEST_F(Cheats, CodesUseThePadLettersAndNoneRepeats)
{
    std::set<std::string> codes;
    for (const cheat* c : ::Cheats) {
        const std::string code = c->code;
        EXPECT_EQ(code.find_first_not_of("xstc"), std::string::npos) << c->name;
        // Several cheats may have no code, so empty ones stay out of the check for repeats.
        if (!code.empty()) {
            EXPECT_TRUE(codes.insert(code).second) << c->name;
        }
        // The difference of pointers is an index only because the cheats lie in one array, in
        // table order. Entries before CHEAT_SWITCHES must have no action, and those from it on
        // must have one.
        EXPECT_EQ(c->action != nullptr, c - ::Cheats[0] >= CHEAT_SWITCHES) << c->name;
    }
    EXPECT_STREQ(::Cheats[CHEAT_WIN_GAME]->code, "tctc");
    EXPECT_STREQ(::Cheats[CHEAT_ALL_WEAPONS]->code, "");
}

TEST_F(Cheats, TheProfileSwitchesOnlyWhatTheScreenOffers)
{
    uint8_t on[CHEAT_SWITCHES];
    std::memset(on, 1, sizeof on);
    cheat_set_from_profile(on);
    // The profile asks for everything, yet only the first 12 may come on.
    for (int32_t i = 0; i < CHEAT_SWITCHES; ++i) EXPECT_EQ(cheat_is_active(i), i < 12) << i;

    Reduced_gore = 1;
    // Not just a limit on new cheats: entries 7 to 11 were on a moment ago and must now go off.
    cheat_set_from_profile(on);
    for (int32_t i = 0; i < CHEAT_SWITCHES; ++i) EXPECT_EQ(cheat_is_active(i), i < 7) << i;
    // Reduced gore is lifted first, so the count of 7 comes from the German language alone.
    Reduced_gore = 0;
    lang_set(LANG_GERMAN);
    EXPECT_EQ(cheat_offered_count(), 7);

    std::memset(on, 0, sizeof on);
    cheat_set_from_profile(on);
    for (int32_t i = 0; i < CHEAT_SWITCHES; ++i) EXPECT_FALSE(cheat_is_active(i)) << i;
}

TEST_F(Cheats, SwitchingOnTheAmmoAndGrenadeCheatsRefills)
{
    entity* e = body({0, 0, 0});
    player* p = main_with(e);
    player_clear_inventory(p);
    ASSERT_TRUE(player_give_gun(p, 3, 10, 0));
    gun* g = e->guns[0];
    ASSERT_NE(g, nullptr);
    const int32_t full = g->gun_get_clip_size() + g->gun_get_max_reserve();
    // A gun that is already full would make the refill below impossible to see.
    ASSERT_LT(g->gun_get_total_ammo(), full);
    uint8_t on[CHEAT_SWITCHES] = {};
    on[CHEAT_UNLIMITED_AMMO] = 1;
    cheat_set_from_profile(on);
    EXPECT_EQ(g->gun_get_total_ammo(), full);
    // With the reserve emptied, the total equals what is in the clip. A second refill would bring
    // it back to full.
    e->ammo[g->gun_get_ammo_type()] = 0;
    cheat_set_from_profile(on);  // already on: no second refill
    EXPECT_EQ(g->gun_get_total_ammo(), g->gun_get_clip());

    Reduced_gore = 1;
    on[CHEAT_UNLIMITED_GRENADES] = 1;
    cheat_set_from_profile(on);
    // With reduced gore the refill gives 50 of three kinds and leaves INCIN at 0.
    EXPECT_EQ(player_get_item_count(p, FRAG), 50);
    EXPECT_EQ(player_get_item_count(p, SATCHEL), 50);
    EXPECT_EQ(player_get_item_count(p, EMP), 50);
    EXPECT_EQ(player_get_item_count(p, INCIN), 0);
    free_guns(e);
}

TEST_F(Cheats, UnlockEverythingOpensTheWholeProfile)
{
    player_profile& prof = Profile_slots[0];
    profile_make_named("cheater", &prof);
    cheat_unlock_levels();
    for (int s = 1; s < PROFILE_LEVELS; ++s) EXPECT_EQ(prof.levels[s].unlocked, 1) << s;
    // Unlocking the levels must not mark them as beaten: the best difficulty keeps its -1.
    EXPECT_EQ(prof.best_difficulty[0], -1);

    // Starts from a fresh profile, so the first action's unlocks cannot stand in for those of the
    // second.
    profile_make_named("cheater", &prof);
    Reduced_gore = 1;
    ::Cheats[CHEAT_UNLOCK_EVERYTHING]->action();
    for (int i = 0; i < CHEAT_SWITCHES; ++i) EXPECT_EQ(prof.cheats_unlocked[i], i < 7) << i;
    for (int i = 0; i < PROFILE_LEVELS; ++i) EXPECT_EQ(prof.best_difficulty[i], 2) << i;
    for (int i = 0; i < PROFILE_OBJECTIVES; ++i) EXPECT_EQ(prof.objective_best[i], 2) << i;
    for (int i = 0; i < PROFILE_EXTRAS; ++i) EXPECT_EQ(prof.extras[i], 1) << i;
    EXPECT_EQ(prof.levels[44].unlocked, 1);
    // Unlocking makes a cheat available in the profile but does not turn it on.
    EXPECT_EQ(prof.cheats_on[0], 0);
}

TEST_F(Cheats, WinGameCyclesItsMessagesInEnglishOnly)
{
    const char* expected[] = {
        "Congratulations, you won the game!",
        "You already won, what more do you want?",
        "Seriously, I think it is time for you to take a break",
        "Naked cheat activated",
        "I heard Wyrmcall 2 is a stellar game, you should go buy it",
        "UUDDLRLRBA Start",
        "Follow the white rabbit",
    };
    // The cycle carries on from earlier entries: find where it stands.
    popup_reset();
    cheat_win_game();
    // The position in the cycle outlives a test, so the first message shown is looked up. If it is
    // not in the list, start ends at 7 and the assertion stops the test.
    int start = 0;
    while (start < 7 && std::strcmp(Popup.text, expected[start]) != 0) ++start;
    ASSERT_LT(start, 7);
    // Seven steps come back to the first message and the eighth goes one past it, which proves the
    // wrap. With start = 5, i = 2 gives index 0.
    for (int i = 1; i <= 8; ++i) {
        // The popup shows one message at a time: the last one is answered first.
        popup_reset();
        cheat_win_game();
        EXPECT_TRUE(popup_query(POPUP_OK)) << i;
        EXPECT_STREQ(Popup.text, expected[(start + i) % 7]) << i;
        EXPECT_STREQ(Popup.title, "CHEAT");
    }
    // Closes the last English popup, which would otherwise answer for the French call.
    popup_reset();
    lang_set(LANG_FRENCH);
    cheat_win_game();
    EXPECT_FALSE(popup_query(99));
}

}  // namespace
